/*
 * Checks search order, choice of write folder and handling of a relative XDG_CONFIG_HOME on a
 * throwaway folder tree. The fixture points both the environment and the program's folder
 * overrides into that tree before each test and puts them back afterwards. Tests then create files
 * or move the overrides to steer the outcome.
 */
#include "app/shell/program_files.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Leaves an empty file, with its parent folders made as needed. A failed ASSERT here ends only
// this helper, not the calling test.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Lays out bin, share/kiv2 and config under one temporary root, the same relation an installed
// tree has, so "../share" from bin stays inside it.
class ProgramFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", root_.filePath(QStringLiteral("config")).toUtf8());
        program_ = root_.filePath(QStringLiteral("bin")) + u'/';
        data_ = root_.filePath(QStringLiteral("share/kiv2")) + u'/';
        // Only bin is made now: WritePath needs an existing, writable folder, while the others
        // appear when a test needs them.
        QDir().mkpath(program_);
        ProgramFiles::SetFolders(program_, data_);
    }
    void TearDown() override
    {
        // The overrides are static and outlive the fixture, so they must be cleared before its
        // temporary folder goes.
        ProgramFiles::SetFolders(QString(), QString());
        // A null array means the variable was unset, which differs from set but empty.
        if (savedConfig_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig_);
    }

    QTemporaryDir root_;
    QByteArray savedConfig_;
    QString program_, data_;
};

}  // namespace

TEST_F(ProgramFilesTest, UserFolderThenProgramThenData)
{
    const QString user = root_.filePath(QStringLiteral("config/KIV/"));
    EXPECT_EQ(ProgramFiles::UserFolder(), user);
    EXPECT_EQ(ProgramFiles::SearchFolders(), (QStringList{user, program_, data_}));
    EXPECT_TRUE(ProgramFiles::FindFile(QStringLiteral("kiv2.ini")).isEmpty());
    // Files are added from the last folder searched to the first, so each new one must hide those
    // before it.
    Touch(data_ + QStringLiteral("kiv2.ini"));
    EXPECT_EQ(ProgramFiles::FindFile(QStringLiteral("kiv2.ini")), data_ + QStringLiteral("kiv2.ini"));
    Touch(program_ + QStringLiteral("kiv2.ini"));
    EXPECT_EQ(ProgramFiles::FindFile(QStringLiteral("kiv2.ini")), program_ + QStringLiteral("kiv2.ini"));
    Touch(user + QStringLiteral("kiv2.ini"));
    EXPECT_EQ(ProgramFiles::FindFile(QStringLiteral("kiv2.ini")), user + QStringLiteral("kiv2.ini"));
    // A folder of that name is no file.
    QDir().mkpath(program_ + QStringLiteral("Kiv21.chm"));
    EXPECT_TRUE(ProgramFiles::FindFile(QStringLiteral("Kiv21.chm")).isEmpty());
}

TEST_F(ProgramFilesTest, WritesBesideTheProgramOnlyWhereItCan)
{
    // Bin is writable and there is no desktop entry yet, so the program's folder is chosen.
    EXPECT_EQ(ProgramFiles::WritePath(QStringLiteral("kiv2.ini")), program_ + QStringLiteral("kiv2.ini"));
    // An installed program's folder that cannot be written (here: one that
    // is not there): the user's folder, made on the way.
    ProgramFiles::SetFolders(root_.filePath(QStringLiteral("no/such/bin")), data_);
    const QString path = ProgramFiles::WritePath(QStringLiteral("kiv2.ini"));
    EXPECT_EQ(path, root_.filePath(QStringLiteral("config/KIV/kiv2.ini")));
    EXPECT_TRUE(QDir(root_.filePath(QStringLiteral("config/KIV"))).exists());

    // An installed program's folder that root could write: still the user's.
    ProgramFiles::SetFolders(program_, data_);
    Touch(root_.filePath(QStringLiteral("share/applications/kiv2.desktop")));
    EXPECT_EQ(ProgramFiles::WritePath(QStringLiteral("kiv2.wks")),
              root_.filePath(QStringLiteral("config/KIV/kiv2.wks")));
}

TEST_F(ProgramFilesTest, RelativeConfigHomeIsIgnored)
{
    // TearDown restores the variable, so the change stays within this test.
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(ProgramFiles::UserFolder(), qEnvironmentVariable("HOME") + QStringLiteral("/.config/KIV/"));
}
