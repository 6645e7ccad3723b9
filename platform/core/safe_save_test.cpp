/*
 * Checks that a save leaves either the whole old file or the whole new one at its path and clears
 * up its temporaries. Each test gets its own temporary folder, writes the starting content
 * directly, saves through FileSystem, then reads back the target, the backup and any leftovers.
 * Kills happen in forked children while the parent inspects the folder; injected failures happen
 * in this process. The check callbacks restore the starting state between runs, so each
 * interrupted step starts from the old file.
 */
#include "platform/core/safe_save.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/testing/interrupted_save.h"

namespace {

using KivTesting::Content;
using KivTesting::Temporaries;

class SafeSaveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name = "route.xml") const { return dir.filePath(QLatin1String(name)); }
    // Writes in place without the save code, so the starting state does not depend on what is
    // tested. The bytes are flushed when f closes on return.
    void put(const QString& file, const QByteArray& bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The contents differ in length as well as text, 50 * 12 = 600 bytes against 70 * 16 = 1120,
    // so a cut or mixed file equals neither.
    const QByteArray oldBytes = QByteArray("old content\n").repeated(50);
    const QByteArray newBytes = QByteArray("the new content\n").repeated(70);
};

TEST_F(SafeSaveTest, KilledAtEveryStepLeavesOldOrNewAndTheNextSaveClearsTemporaries)
{
    const QString target = path();
    put(target, oldBytes);
    bool sawNew = false;
    const int killed = KivTesting::KillAtEveryStep([&] { FileSystem::SaveBytes(target, newBytes); },
                                                   [&](int k) {
                                                       // Content gives a marker text for a file it cannot
                                                       // open, so a moment with nothing at the path fails
                                                       // here too.
                                                       const QByteArray now = Content(target);
                                                       EXPECT_TRUE(now == oldBytes || now == newBytes)
                                                           << "killed before call " << k;
                                                       // The finished run is left in place for the checks
                                                       // after the loop and does not count towards sawNew.
                                                       if (k == 0) return;
                                                       sawNew = sawNew || now == newBytes;
                                                       put(target, oldBytes);
                                                   });
    EXPECT_GE(killed, 4);  // create, write, sync, rename at least
    EXPECT_TRUE(sawNew);   // killed after the rename: the new file stands
    EXPECT_EQ(Content(target), newBytes);
    EXPECT_EQ(Temporaries(dir.path()), QStringList());
}

TEST_F(SafeSaveTest, FailedCallsKeepTheOldFileAndRemoveTheirTemporary)
{
    const QString target = path();
    put(target, oldBytes);
    // The save object is destroyed when the lambda returns, before the check looks for
    // temporaries. Runs 1 to 6 each fail one file call; run 7 meets no failure, is reported as k =
    // 0 and is not counted.
    const int failed = KivTesting::FailAtEveryStep(
        [&] {
            FileSystem::SafeSave save;
            return save.Begin(target) && save.Write(newBytes) && save.Commit(path("route$1.xml"));
        },
        [&](int k, bool ok) {
            EXPECT_EQ(ok, k == 0 || k == 6) << k;  // the folder sync is not a failure
            EXPECT_EQ(Temporaries(dir.path()), QStringList()) << k;
            if (ok) {
                EXPECT_EQ(Content(target), newBytes) << k;
                EXPECT_EQ(Content(path("route$1.xml")), oldBytes) << k;
                put(target, oldBytes);
                QFile::remove(path("route$1.xml"));
            } else {
                EXPECT_EQ(Content(target), oldBytes) << k;
                EXPECT_FALSE(QFile::exists(path("route$1.xml"))) << k;
            }
        });
    EXPECT_EQ(failed, 6);
}

TEST_F(SafeSaveTest, BackupNeverLeavesThePathEmpty)
{
    const QString target = path();
    const QString backup = path("route$3.xml");
    put(target, oldBytes);
    KivTesting::KillAtEveryStep(
        [&] {
            FileSystem::SafeSave save;
            if (save.Begin(target) && save.Write(newBytes)) save.Commit(backup);
        },
        [&](int k) {
            const QByteArray now = Content(target);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << k;
            // Once the new content is visible, the old must already be under the backup name, so
            // the backup has to come before the replacement. While the old content stands, either
            // state of the backup is accepted.
            if (now == newBytes) {
                EXPECT_EQ(Content(backup), oldBytes) << k;
            }
            if (k == 0) return;
            put(target, oldBytes);
            QFile::remove(backup);
        });
    EXPECT_EQ(Content(backup), oldBytes);
    EXPECT_EQ(Temporaries(dir.path()), QStringList());

    // A backup name that is taken is replaced by a copy.
    put(target, "third");
    // The backup name still holds oldBytes from the finished run, so this commit meets a taken
    // name.
    FileSystem::SafeSave save;
    ASSERT_TRUE(save.Begin(target));
    ASSERT_TRUE(save.Write("fourth"));
    ASSERT_TRUE(save.Commit(backup));
    EXPECT_EQ(Content(backup), "third");
    EXPECT_EQ(Content(target), "fourth");
}

// Two processes save the same target at once. The pipes fix the order: the child reports on ready
// after its Begin, then holds its temporary until a byte arrives on release.
TEST_F(SafeSaveTest, TemporariesOfLiveSavesAreKeptStaleOnesRemoved)
{
    const QString target = path();
    put(target, oldBytes);
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileSystem::SafeSave save;
        const char c = save.Begin(target) ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        char x;
        n = ::read(release[0], &x, 1);
        ::_exit(0);  // the temporary stays behind, unlocked
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // Another save of the same target runs beside the live one.
    FileSystem::SafeSave mine;
    ASSERT_TRUE(mine.Begin(target));
    EXPECT_EQ(Temporaries(dir.path()).size(), 2);
    // Both owners are alive, so nothing counts as stale, not even the temporary held by the
    // calling process.
    EXPECT_EQ(FileSystem::RemoveStaleTemporaries(target), 0);
    EXPECT_TRUE(QFile::exists(mine.TemporaryPath()));

    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child must have been waited for, since its lock lasts as long as the process. The 1
    // removed is the child's; mine must survive for the Commit below.
    EXPECT_EQ(FileSystem::RemoveStaleTemporaries(target), 1);
    ASSERT_TRUE(mine.Write("mine"));
    ASSERT_TRUE(mine.Commit());
    EXPECT_EQ(Content(target), "mine");
    EXPECT_EQ(Temporaries(dir.path()), QStringList());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(SafeSaveTest, NamesModesAndErrors)
{
    struct Case {
        const char* name;
        bool temporary;
    };
    // A match needs the exact target name, the marker and six letters or digits: Ab12Cd passes,
    // while five or seven characters or an underscore fail.
    const Case cases[] = {
        {"a.ini.kivnew-Ab12Cd", true},  {"a.ini.kivnew-Ab12C", false},  {"a.ini.kivnew-Ab12Cd7", false},
        {"a.ini.kivnew-Ab_2Cd", false}, {"b.ini.kivnew-Ab12Cd", false}, {"a.ini.backup", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::IsSaveTemporaryOf(QLatin1String(c.name), QStringLiteral("a.ini")), c.temporary)
            << c.name;

    const QString target = path("mode.ini");
    put(target, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(FileSystem::SaveBytes(target, "y"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_TRUE(FileSystem::SaveBytes(path("private.json"), "{}", 0600));
    ASSERT_EQ(::stat(QFile::encodeName(path("private.json")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    int error = 0;
    EXPECT_FALSE(FileSystem::SaveBytes(path("missing/x.ini"), "y", FileSystem::SafeSave::kKeepMode, &error));
    EXPECT_EQ(error, 2);  // not found
    EXPECT_FALSE(FileSystem::SaveBytes(dir.path(), "y"));
}

// A settings file kept elsewhere by a link stays linked; names from outside
// replace the link rather than write where it points.
TEST_F(SafeSaveTest, SymbolicLinks)
{
    const QString real = path("real.ini");
    const QString link = path("link.ini");
    put(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(FileSystem::SaveBytes(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Content(real), "new");

    FileSystem::SafeSave save;
    // Set before Begin receives the path. The link itself is then replaced, and real keeps what
    // the earlier save wrote.
    save.SetFollowLinks(false);
    ASSERT_TRUE(save.Begin(link));
    ASSERT_TRUE(save.Write("own"));
    ASSERT_TRUE(save.Commit());
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Content(link), "own");
    EXPECT_EQ(Content(real), "new");
}

}  // namespace
