#include "app/tools/sample_chart/sample_settings.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "util/core/zu_profile.h"

namespace {

// make sample-data's settings: written where missing, a user's own kept.
TEST(SampleSettings, WrittenWhereMissingAndTheUsersOwnKept)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("kiv2.ini"));
    ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), QStringLiteral("/charts/"),
                           ini);
    ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("Slot1-10"), QStringLiteral("0"),
                           ini);
    WriteSampleSettings(ini, QStringLiteral("/opt/sample"), QStringLiteral("KivSampl"));
    auto get = [&](const char* section, const char* key) {
        return ZuProfile::GetString(QLatin1String(section), QLatin1String(key), QStringLiteral("-"), ini);
    };
    EXPECT_EQ(get("App", "DefFolder"), QStringLiteral("/charts/"));
    EXPECT_EQ(get("App", "DataSetPassword"), QStringLiteral("KivSampl"));
    EXPECT_EQ(get("SystemEnvMgr", "Slot0-10"), QStringLiteral("1"));
    EXPECT_EQ(get("SystemEnvMgr", "Slot1-10"), QStringLiteral("0"));
    EXPECT_EQ(get("SystemEnvMgr", "Slot2-10"), QStringLiteral("1"));

    // A fresh file: the folder with its separator.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    WriteSampleSettings(fresh, QStringLiteral("/opt/sample"), QStringLiteral("KivSampl"));
    EXPECT_EQ(ZuProfile::GetString(QStringLiteral("App"), QStringLiteral("DefFolder"), QString(), fresh),
              QStringLiteral("/opt/sample/"));
}

}  // namespace
