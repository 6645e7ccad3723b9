/*
 * Compares HostFacts with what the machine itself reports through command-line tools,
 * /proc/meminfo, QLocale and the C clock, since the right answers differ from host to host. Only
 * the reported Windows version and the starting DPI are checked against constants.
 */
#include "platform/core/host_facts.h"
#include "platform/core/testing/judges.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Gives an empty string when the program exits with an error or takes over ten seconds; callers
// then skip the comparison, so a machine without the tool does not fail the test.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Against the system's own tools: id -un and hostname -s.
TEST(HostFactsTest, NamesAgreeWithTheSystemTools)
{
    QString id = run(QStringLiteral("id"), {QStringLiteral("-un")});
    if (!id.isEmpty()) {
        EXPECT_EQ(HostFacts::UserName(), id);
    }
    EXPECT_FALSE(HostFacts::UserName().isEmpty());
    QString host = run(QStringLiteral("hostname"), {});
    if (!host.isEmpty()) {
        // The tool runs without arguments, so a full domain name is cut at its first dot here, as
        // ComputerName does.
        EXPECT_EQ(HostFacts::ComputerName(), host.section(u'.', 0, 0));
    }
    EXPECT_FALSE(HostFacts::ComputerName().contains(u'.'));
}

TEST(HostFactsTest, MemoryStatusIsConsistent)
{
    HostFacts::MemoryStatus m;
    ASSERT_TRUE(HostFacts::QueryMemoryStatus(m));
    // 64 << 20 is 64 MiB in bytes; a figure left in kB would be likely to fall below it.
    EXPECT_GT(m.totalPhys, uint64_t(64) << 20);
    EXPECT_LE(m.availPhys, m.totalPhys);
    EXPECT_EQ(m.availVirtual, m.availPhys);
    EXPECT_GE(m.totalVirtual, m.totalPhys);
    EXPECT_LE(m.memoryLoad, 100u);
    // Close to what free(1) reads from the same file.
    QFile f(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray first = f.readLine().simplified();  // "MemTotal: N kB"
    // Relies on MemTotal being the first line of the file.
    EXPECT_EQ(m.totalPhys, first.split(' ')[1].toULongLong() * 1024);
}

TEST(HostFactsTest, ReportedVersionIsWindows10Desktop)
{
    HostFacts::OsVersion v = HostFacts::ReportedOsVersion();
    EXPECT_EQ(v.major, 10u);
    EXPECT_EQ(v.minor, 0u);
    EXPECT_EQ(v.platformId, 2u);
    EXPECT_EQ(v.productType, 1u);
}

TEST(HostFactsTest, DpiLanguageAndTime)
{
    // The DPI is shared by the whole process: this expects that no earlier test changed it, and
    // the 96 set further down restores it for later ones.
    EXPECT_EQ(HostFacts::ScreenDpi(), 96);
    HostFacts::SetScreenDpi(144);
    EXPECT_EQ(HostFacts::ScreenDpi(), 144);
    HostFacts::SetScreenDpi(0);  // refused
    EXPECT_EQ(HostFacts::ScreenDpi(), 144);
    HostFacts::SetScreenDpi(96);
    EXPECT_EQ(HostFacts::IsJapaneseUser(), QLocale::system().language() == QLocale::Japanese);
    EXPECT_FALSE(HostFacts::UserTimePattern().contains(QLatin1String("AP")));
    // The two clocks are read one after the other, so a second may tick over between them.
    EXPECT_NEAR(static_cast<double>(HostFacts::UnixTimeNow()), static_cast<double>(std::time(nullptr)), 2.0);
}

}  // namespace
