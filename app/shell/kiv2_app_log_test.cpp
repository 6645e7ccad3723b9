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
#include "util/core/zu_path.h"
#include "platform/core/testing/judges.h"

namespace {

QString TodayLog(const QString& folder)
{
    return folder + QDate::currentDate().toString(QStringLiteral("'newkiv'yyyy-MM-dd'.log'"));
}

}  // namespace

TEST(CKiv2AppLog, NoFolderNoLine)
{
    CKiv2App app;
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
    temp.chop(1);
    EXPECT_EQ(ExpandEnvironmentText(QStringLiteral("%TEMP%\\kiv")), temp + QStringLiteral("\\kiv"));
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
    const QString iconv = KivTesting::FindJudge(QStringLiteral("iconv"));
    if (iconv.isEmpty()) GTEST_SKIP() << "iconv is not installed";
    QProcess p;
    KivTesting::StartJudge(
        p, iconv,
        {QStringLiteral("-f"), QStringLiteral("CP932"), QStringLiteral("-t"), QStringLiteral("UTF-8"), path});
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} : "));
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" : システム起動完了 計画モード")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" : GPS 7")));
}

TEST(CKiv2AppLog, UnwritableFolderLosesTheLineAndSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CKiv2App app;
    app.SetLogFolder(dir.path());
    // The log's name taken by a folder: the file cannot be opened.
    ASSERT_TRUE(QDir().mkpath(TodayLog(dir.path() + u'/')));
    EXPECT_EQ(app.WriteLogText(QStringLiteral("lost")), 0);
}
