// Every test binary runs in a home of its own (testing/test_main.cpp): the
// folders the program keeps its settings, caches and single-instance locks
// in are fresh and private, never the user's, so a kiv2 the user has open
// cannot refuse a test's start and no test touches the user's files.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/single_instance.h"

namespace {

TEST(PrivateTestHome, HomeAndXdgFoldersAreFreshPrivateFoldersOfTheBinary)
{
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const QString userHome = QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath();
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    const QString root = QFileInfo(home).absolutePath();
    EXPECT_NE(QDir(home).canonicalPath(), userHome);
    EXPECT_FALSE(QDir(root).canonicalPath().startsWith(userHome + u'/')) << root.toStdString();
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = qEnvironmentVariable(name);
        ASSERT_FALSE(path.isEmpty()) << name;
        EXPECT_EQ(QFileInfo(path).absolutePath(), root) << name << " " << path.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
        EXPECT_EQ(st.st_uid, ::getuid()) << name;
        EXPECT_EQ(st.st_mode & 077, 0u) << name << " is open to others";
    }
    // What Qt hands the program for its settings and caches lies there too.
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
                                QStandardPaths::GenericDataLocation, QStandardPaths::RuntimeLocation})
        EXPECT_TRUE(QStandardPaths::writableLocation(location).startsWith(root + u'/'))
            << QStandardPaths::writableLocation(location).toStdString();
}

TEST(PrivateTestHome, TheProgramsSingleInstanceFolderIsTheBinarysOwn)
{
    SingleInstanceGuard guard(QStringLiteral("NewKiv V1.0"));
    EXPECT_TRUE(guard.Folder().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/'))
        << guard.Folder().toStdString();
    ASSERT_TRUE(guard.Register());
    // A kiv2 the user has open holds a lock in the user's runtime folder,
    // never in this one.
    EXPECT_EQ(guard.CountCopies(), 1);
}

}  // namespace
