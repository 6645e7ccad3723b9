/*
 * Checks the day log of CKiv2App from folder setting to bytes on disk. The tests set a folder,
 * directly or through the stored settings, write lines, then read the dated file back or provoke a
 * failed open. Failures are watched through a teller that collects the messages in a list instead
 * of opening a box. Environment variables belong to the whole process, so the tests that change
 * them put them back or unset them at their end.
 */
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "app/shell/kiv2_app.h"
#include "app/shell/program_files.h"
#include "app/shell/system_data.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/shell/testing/shell_sandbox.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_path.h"
#include "platform/core/testing/judges.h"

namespace {

QString TodayLog(const QString& folder)
{
    // The folder is joined as it stands, so callers pass it with its trailing separator. The
    // single quotes keep "newkiv" and ".log" from being read as date format letters.
    return folder + QDate::currentDate().toString(QStringLiteral("'newkiv'yyyy-MM-dd'.log'"));
}

}  // namespace

TEST(CKiv2AppLog, NoFolderNoLine)
{
    CKiv2App app;
    // A new application has an empty log folder, and WriteLogText returns 0 for that before it
    // touches a file.
    EXPECT_EQ(app.WriteLog(u"%s", u"x"), 0);
    app.SetLogFolder(QString());
    EXPECT_TRUE(app.GetLogFolder().isEmpty());
    EXPECT_EQ(app.WriteLogText(QStringLiteral("x")), 0);
}

TEST(CKiv2AppLog, FolderFromEnvironmentIsExpandedAndCreated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("KIV_TEST_LOGROOT", dir.path().toUtf8());
    CKiv2App app;
    app.SetLogFolder(QStringLiteral("%KIV_TEST_LOGROOT%/a/b"));
    // Only the variable is replaced and the forward slashes stay. The added separator is a
    // backslash on every platform, which WriteLogText resolves to a native path before it opens
    // the file.
    EXPECT_EQ(app.GetLogFolder(), dir.path() + QStringLiteral("/a/b\\"));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/a/b")).exists());
    qunsetenv("KIV_TEST_LOGROOT");
}

TEST(CKiv2AppLog, EnvironmentExpansion)
{
    qputenv("KIV_TEST_A", "alpha");
    qunsetenv("KIV_TEST_UNSET");
    struct Case {
        const char* in;
        const char* out;
    };
    // A name that is not set keeps its text, and its closing percent sign may open the next name:
    // in the fifth case "%KIV_TEST_UNSET" stays, then "%KIV_TEST_A%" becomes "alpha".
    const Case cases[] = {
        {"%KIV_TEST_A%/x", "alpha/x"},
        {"%kiv_test_unset%/x", "%kiv_test_unset%/x"},  // unknown: kept
        {"100%", "100%"},
        {"%%KIV_TEST_A%", "%alpha"},
        {"a%KIV_TEST_UNSET%KIV_TEST_A%b", "a%KIV_TEST_UNSETalphab"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandEnvironmentText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    qunsetenv("KIV_TEST_A");
    // TEMP is rarely set on Linux: the user's private temporary folder.
    const QByteArray saved = qgetenv("TEMP");
    qunsetenv("TEMP");
    QString temp = ZuPath::TempFolder();
    // The temporary folder comes with a trailing separator, while the text below brings its own
    // backslash after %TEMP%.
    temp.chop(1);
    EXPECT_EQ(ExpandEnvironmentText(QStringLiteral("%TEMP%\\kiv")), temp + QStringLiteral("\\kiv"));
    // A null value means TEMP was not set before, so it then stays unset rather than becoming
    // empty.
    if (!saved.isNull()) qputenv("TEMP", saved);
}

TEST(CKiv2AppLog, LinesAreCp932ThatIconvReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CKiv2App app;
    app.SetLogFolder(dir.path());
    ASSERT_EQ(app.WriteLog(u"システム起動完了 %sモード", u"計画"), 1);
    ASSERT_EQ(app.WriteLog(u"GPS %d", 7), 1);
    const QString path = TodayLog(dir.path() + u'/');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    // Code page 932, not UTF-8: "シ" is 0x83 0x56.
    EXPECT_TRUE(bytes.contains("\x83\x56"));
    // The byte check above runs in any case; only the decoding by an outside program is skipped
    // when iconv is absent.
    const QString iconv = KivTesting::FindJudge(QStringLiteral("iconv"));
    if (iconv.isEmpty()) GTEST_SKIP() << "iconv is not installed";
    QProcess p;
    KivTesting::StartJudge(
        p, iconv,
        {QStringLiteral("-f"), QStringLiteral("CP932"), QStringLiteral("-t"), QStringLiteral("UTF-8"), path});
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Each call appends one line with its own line feed, so the second call must not have replaced
    // the first.
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} : "));
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" : システム起動完了 計画モード")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" : GPS 7")));
}

TEST(CKiv2AppLog, UnwritableFolderLosesTheLineAndSaysSoOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CKiv2App app;
    QStringList told;
    app.SetLogTroubleTeller([&told](const QString& text) { told << text; });
    app.SetLogFolder(dir.path());
    // The log's name taken by a folder: the file cannot be opened.
    const QString taken = TodayLog(dir.path() + u'/');
    // The folder itself stays writable, so each lost line goes through all 20 attempts with waits
    // of 1 to 64 ms, at most about 1.3 seconds.
    ASSERT_TRUE(QDir().mkpath(taken));
    EXPECT_EQ(app.WriteLogText(QStringLiteral("lost")), 0);
    EXPECT_EQ(app.WriteLogText(QStringLiteral("lost again")), 0);
    // The second failure finds the same folder already remembered as told and returns before the
    // teller.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("診断ログを書き込めません。"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(dir.path()))) << told[0].toStdString();
    // Written again, a later failure is news again.
    ASSERT_TRUE(QDir().rmdir(taken));
    // A successful open clears the remembered folder, which is what lets the next failure be told.
    EXPECT_EQ(app.WriteLogText(QStringLiteral("kept")), 1);
    // The line just kept left a real file, which must go before a folder can take its name.
    ASSERT_TRUE(QFile::remove(taken));
    ASSERT_TRUE(QDir().mkpath(taken));
    EXPECT_EQ(app.WriteLogText(QStringLiteral("lost")), 0);
    EXPECT_EQ(told.size(), 2);
}

// The log is ticked by default: without a folder of its own it goes where
// the GPS log goes, the data folder, from the program's first line; a folder
// that cannot be made is told once; unticked, nothing is written.
TEST(CKiv2AppLog, ATickedLogWithoutFolderWritesToTheDataFolderFromTheStart)
{
    const ShellSandbox sandbox;
    const QString log = TodayLog(GetDataFolder());
    {
        CKiv2App app;
        app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
        // The loader answers 1, data loaded, so the start-up needs no real charts.
        app.SetSystemDataLoader([](const QStringList&) { return 1; });
        QStringList told;
        app.SetLogTroubleTeller([&told](const QString& text) { told << text; });
        ASSERT_TRUE(app.InitInstance());
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        EXPECT_TRUE(file.readAll().contains(" : ")) << "the start-up's lines";
        file.close();

        // Below a file no folder can be made, whoever runs the program.
        const QString blocked = sandbox.Root() + QStringLiteral("a-file");
        QFile block(blocked);
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
        block.close();
        ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("DebugLogFolder"),
                               blocked + QStringLiteral("/logs"));
        // The stored folder takes effect only through this call. It is kept as the log folder
        // although it cannot be created, so the writes below fail at their single attempt instead
        // of ending early as with no folder.
        app.ApplyDebugLogSetting();
        EXPECT_EQ(app.WriteLogText(QStringLiteral("lost")), 0);
        EXPECT_EQ(app.WriteLogText(QStringLiteral("lost")), 0);
        // One message in all also shows that the start-up's own lines raised none.
        EXPECT_EQ(told.size(), 1);

        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DebugLog"), 0);
        app.ApplyDebugLogSetting();
        EXPECT_TRUE(app.GetLogFolder().isEmpty());
        app.ExitInstance();
    }
    // The first run's file must go, or the last check would find it. DebugLog stays 0 in the
    // settings for the second start-up.
    ASSERT_TRUE(QFile::remove(log));
    {
        CKiv2App app;
        app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
        app.SetSystemDataLoader([](const QStringList&) { return 1; });
        ASSERT_TRUE(app.InitInstance());
        app.ExitInstance();
    }
    EXPECT_FALSE(QFile::exists(log)) << "unticked, no log";
}
