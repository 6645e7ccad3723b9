#include "platform/core/testing/judges.h"

#include <gtest/gtest-spi.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <unistd.h>

namespace {

// PATH pointed at an empty folder for the life of the object.
class EmptyPath {
public:
    EmptyPath() : old_(qgetenv("PATH")) { qputenv("PATH", dir_.path().toLocal8Bit()); }
    ~EmptyPath() { qputenv("PATH", old_); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

TEST(Judges, AMissingJudgeFailsWithItsPackageNamed)
{
    EmptyPath empty;
    QString path;
    EXPECT_NONFATAL_FAILURE(path = KivTesting::FindJudge(QStringLiteral("xmllint")),
                            "xmllint is missing: scripts/install-deps.sh installs libxml2-utils");
    EXPECT_TRUE(path.isEmpty());
    QProcess p;
    bool started = true;
    EXPECT_NONFATAL_FAILURE(started = KivTesting::StartJudge(p, QStringLiteral("wmf2gd"), {}),
                            "wmf2gd is missing: scripts/install-deps.sh installs libwmf-bin");
    EXPECT_FALSE(started);
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = KivTesting::ExecuteJudge(QStringLiteral("/nowhere/qpdf"), {}),
                            "/nowhere/qpdf is missing: scripts/install-deps.sh installs qpdf");
    EXPECT_EQ(code, -2);
}

TEST(Judges, AProgramOffTheListIsRefusedThoughInstalled)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty());
    QProcess p;
    bool started = true;
    EXPECT_NONFATAL_FAILURE(started = KivTesting::StartJudge(p, QStringLiteral("sh"), {}),
                            "sh is not on scripts/judges.list");
    EXPECT_FALSE(started);
    EXPECT_EQ(p.state(), QProcess::NotRunning);
}

TEST(Judges, AListedJudgeRunsFromPath)
{
    EXPECT_EQ(KivTesting::JudgePackage(QStringLiteral("/usr/bin/fc-match")), QStringLiteral("fontconfig"));
    QProcess p;
    ASSERT_TRUE(KivTesting::StartJudge(p, QStringLiteral("id"), {QStringLiteral("-u")}));
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().trimmed().toUInt(), uint(getuid()));
}

// A python module the tests import as a judge is listed like a program:
// one that does not import fails the test with its package, and one off the
// list is refused.
TEST(Judges, AMissingPythonModuleFailsWithItsPackageNamed)
{
    // A shapely that cannot be imported, ahead of Debian's on python's path.
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("shapely.py")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("raise ImportError('not here')\n");
    broken.close();
    const QByteArray old = qgetenv("PYTHONPATH");
    qputenv("PYTHONPATH", QFile::encodeName(dir.path()));
    bool ok = true;
    EXPECT_NONFATAL_FAILURE(ok = KivTesting::RequirePythonModules({QStringLiteral("shapely")}),
                            "scripts/install-deps.sh installs python3-shapely");
    EXPECT_FALSE(ok);
    if (old.isNull())
        qunsetenv("PYTHONPATH");
    else
        qputenv("PYTHONPATH", old);

    EXPECT_NONFATAL_FAILURE(ok = KivTesting::RequirePythonModules({QStringLiteral("antigravity_x")}),
                            "the python module antigravity_x is not on scripts/judges.list");
    EXPECT_FALSE(ok);
    // Every module the list names imports here (install-deps installed them).
    EXPECT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("shapely"), QStringLiteral("scipy"),
                                                  QStringLiteral("numpy"), QStringLiteral("skimage"),
                                                  QStringLiteral("roman"), QStringLiteral("ephem"),
                                                  QStringLiteral("cryptography")}));
}

}  // namespace
