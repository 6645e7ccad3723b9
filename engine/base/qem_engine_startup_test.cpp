/*
 * Writes pairs of settings into a temporary profile and checks the limits ReadDecodeLimits derives
 * from them, covering absent, valid, too small and too large values.
 */
#include "engine/base/qem_engine_startup.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "util/core/zu_profile.h"

TEST(QemEngineStartup, DecodeBudgetComesFromTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ZuProfile::SetFileName(dir.filePath(QStringLiteral("kiv2.ini")));
    struct Case {
        const char* pixels;  // null: no key
        const char* seconds;
        int64_t wantPixels, wantMilliseconds;
    } const cases[] = {
        {nullptr, nullptr, 256'000'000, 20'000},
        {"64", "5", 64'000'000, 5'000},
        {"0", "-3", 256'000'000, 20'000},
        {"99999999", "100000", 256'000'000, 20'000},
    };
    const QString section = QStringLiteral("SystemEnvMgr");
    // Both keys are written in every round, so no value of the preceding case stays in force. In
    // the last case 99999999 exceeds 1'000'000 and 100000 exceeds 86'400.
    for (const Case& c : cases) {
        ZuProfile::WriteString(section, QStringLiteral("DecodeMaxMegaPixels"),
                               c.pixels ? QString::fromLatin1(c.pixels) : QString());
        ZuProfile::WriteString(section, QStringLiteral("DecodeMaxSeconds"),
                               c.seconds ? QString::fromLatin1(c.seconds) : QString());
        const DecodeLimits limits = ReadDecodeLimits();
        EXPECT_EQ(limits.maxPixels, c.wantPixels) << (c.pixels ? c.pixels : "none");
        EXPECT_EQ(limits.maxMilliseconds, c.wantMilliseconds) << (c.seconds ? c.seconds : "none");
    }
    // The file name is process-wide and the temporary folder goes away with dir.
    ZuProfile::SetFileName(QStringLiteral("@None"));
}
