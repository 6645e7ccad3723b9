#include "platform/core/keyring.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/testing/judges.h"

namespace {

// libsecret's own tool: its standard output, or the exit code's text.
QString SecretTool(const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess tool;
    if (!KivTesting::StartJudge(tool, QStringLiteral("secret-tool"), args)) return QStringLiteral("(none)");
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000)) return QStringLiteral("(hung)");
    if (tool.exitCode() != 0) return QStringLiteral("(exit %1)").arg(tool.exitCode());
    return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace

// A real Secret Service: this test runs itself again on a private session
// bus (dbus-run-session), with a home of its own, where it starts GNOME
// Keyring unlocked; what the keyring keeps, libsecret's own tool finds
// under the same attributes, and a cleared entry is gone for both.
TEST(KeyringTest, TheSecretServiceKeepsWhatSecretToolFinds)
{
    if (qEnvironmentVariableIsEmpty("KIV_KEYRING_CHILD")) {
        QTemporaryDir home;
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("run"))));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KIV_KEYRING_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        ASSERT_TRUE(KivTesting::StartJudge(
            child, QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
             QStringLiteral("--gtest_filter=KeyringTest.TheSecretServiceKeepsWhatSecretToolFinds")}));
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.constData();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
        return;
    }
    // On the private bus: the keyring daemon, unlocked with a password of
    // its own, tells where it listens.
    QProcess daemon;
    ASSERT_TRUE(KivTesting::StartJudge(daemon, QStringLiteral("gnome-keyring-daemon"),
                                       {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")}));
    daemon.write("test password");
    daemon.closeWriteChannel();
    ASSERT_TRUE(daemon.waitForFinished(30000));
    for (const QByteArray& line : daemon.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) qputenv(line.left(eq).constData(), line.mid(eq + 1));
    }
    Keyring& keyring = TheKeyring();
    ASSERT_TRUE(keyring.Available());
    const QString file = QStringLiteral("/home/sailor/kiv2.ini");
    ASSERT_TRUE(
        keyring.Store(file, QStringLiteral("Proxy"), QStringLiteral("Passwd"), QStringLiteral("海 harbour")));
    const QStringList where = {QStringLiteral("settings"), file,
                               QStringLiteral("section"),  QStringLiteral("Proxy"),
                               QStringLiteral("key"),      QStringLiteral("Passwd")};
    EXPECT_EQ(SecretTool(QStringList{QStringLiteral("lookup")} + where), QStringLiteral("海 harbour"));
    EXPECT_EQ(keyring.Lookup(file, QStringLiteral("Proxy"), QStringLiteral("Passwd")),
              std::optional<QString>(QStringLiteral("海 harbour")));
    // Another key, another settings file: not this entry.
    EXPECT_FALSE(keyring.Lookup(file, QStringLiteral("Proxy"), QStringLiteral("PasswdE")).has_value());
    EXPECT_FALSE(
        keyring.Lookup(QStringLiteral("/other.ini"), QStringLiteral("Proxy"), QStringLiteral("Passwd"))
            .has_value());
    // Kept again: replaced, not doubled.
    ASSERT_TRUE(
        keyring.Store(file, QStringLiteral("Proxy"), QStringLiteral("Passwd"), QStringLiteral("new")));
    EXPECT_EQ(SecretTool(QStringList{QStringLiteral("lookup")} + where), QStringLiteral("new"));
    ASSERT_TRUE(keyring.Clear(file, QStringLiteral("Proxy"), QStringLiteral("Passwd")));
    EXPECT_FALSE(keyring.Lookup(file, QStringLiteral("Proxy"), QStringLiteral("Passwd")).has_value());
    EXPECT_EQ(SecretTool(QStringList{QStringLiteral("lookup")} + where), QStringLiteral("(exit 1)"));
}
