#include "app/tools/sample_chart/sample_settings.h"

#include "util/core/zu_profile.h"

void WriteSampleSettings(const QString& settingsFile, const QString& dataFolder, const QString& password)
{
    // A value that cannot be a setting's tells a missing key from an empty one.
    const QString missing = QStringLiteral("\x01");
    auto setUnlessSet = [&](const QString& section, const QString& key, const QString& value) {
        if (ZuProfile::GetString(section, key, missing, settingsFile) == missing)
            ZuProfile::WriteString(section, key, value, settingsFile);
    };
    QString folder = dataFolder;
    if (!folder.endsWith(u'/')) folder += u'/';
    setUnlessSet(QStringLiteral("App"), QStringLiteral("DefFolder"), folder);
    setUnlessSet(QStringLiteral("App"), QStringLiteral("DataSetPassword"), password);
    // The lights' labels (name, characteristic and range) at every
    // information level; the program's own default leaves them off.
    for (int level = 0; level < 3; ++level)
        setUnlessSet(QStringLiteral("SystemEnvMgr"), QStringLiteral("Slot%1-10").arg(level),
                     QStringLiteral("1"));
    // Labels that would print over each other are moved apart until none
    // do (as many rounds as their number allows); the default's one round
    // leaves the lights' labels at the harbour mouths over each other.
    setUnlessSet(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignLevel"), QStringLiteral("-1"));
}
