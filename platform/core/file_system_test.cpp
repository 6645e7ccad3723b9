/*
 * Exercises the path functions, DiskFile and the error mapping against real files. The fixture
 * gives each of its tests a fresh temporary folder, so names can be reused between tests and
 * leftovers vanish with the folder. Expected failures are checked by their Windows code as well as
 * by the false result. Several tests depend on the order of their steps, since open handles hold
 * locks and later checks use files that earlier ones left behind.
 */
#include "platform/core/file_system.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "platform/core/disk_file.h"
#include "platform/core/system_error.h"

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // ASSERT_TRUE leaves this helper alone and not the test that called it. The data is written
    // out when `f` goes out of scope, so the file is complete on return.
    void put(const QString& name, const QByteArray& bytes = "x") const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(FileSystemTest, WindowsWildcards)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Beyond plain '*' and '?', the table covers the Windows special cases: "data.*" also
    // accepting "data", and "*." accepting just names without a dot. "a*b*c" needs the matcher to
    // return to an earlier star, and its "aXXbYY" twin fails because no 'c' is left.
    const Case cases[] = {
        {"*.*", "noext", true},           {"*.*", "a.b.c", true},     {"*.KIV", "01.kiv", true},
        {"*.kiv", "01.kivx", false},      {"data.*", "data", true},   {"data.*", "data.txt", true},
        {"*.", "README", true},           {"*.", "a.txt", false},     {"?.nav", "a.nav", true},
        {"?.nav", "ab.nav", false},       {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},
        {"KEI19.NAV", "kei19.nav", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::WildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)),
                  c.match)
            << c.pattern << " " << c.name;
}

TEST_F(FileSystemTest, FindListsMatchesWithoutDotEntries)
{
    put(QStringLiteral("A.kiv"));
    put(QStringLiteral("b.KIV"));
    put(QStringLiteral("c.nav"));
    QDir(dir.path()).mkdir(QStringLiteral("sub.kiv"));
    std::vector<FileSystem::FileInfo> found = FileSystem::Find(path(QStringLiteral("*.kiv")));
    QStringList names;
    // A slash marks folders, so one string comparison checks both the name and the isDirectory
    // flag.
    for (const auto& f : found) names.append(f.name + (f.isDirectory ? QStringLiteral("/") : QString()));
    // Find promises no order, so the names are sorted before they are compared.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("A.kiv"), QStringLiteral("b.KIV"), QStringLiteral("sub.kiv/")}));
    // Three files and one folder; "." and ".." would make it six.
    EXPECT_EQ(FileSystem::Find(path(QStringLiteral("*.*"))).size(), 4u);
    // There is no wildcard here, so this takes the plain comparison, which must ignore case as
    // well.
    EXPECT_EQ(FileSystem::Find(path(QStringLiteral("C.NAV"))).size(), 1u);
    EXPECT_TRUE(FileSystem::Find(path(QStringLiteral("none/*.*"))).empty());
}

TEST_F(FileSystemTest, TimesRoundTripThroughFileTime)
{
    put(QStringLiteral("t.bin"));
    // 2020-01-02T03:04:05.1234567Z in 100 ns ticks since 1601 (Python:
    // (datetime(2020,1,2,3,4,5)-datetime(1601,1,1)).total_seconds()*10**7 + 1234567).
    FILETIME w = U64ToFileTime(132224270450000000ull + 1234567);
    // Differs from the write time, so mixing up the two array slots in SetTimes would show.
    FILETIME a = U64ToFileTime(132224270450000000ull);
    ASSERT_TRUE(FileSystem::SetTimes(path(QStringLiteral("t.bin")), nullptr, &a, &w));
    FILETIME c2, a2, w2;
    ASSERT_TRUE(FileSystem::GetTimes(path(QStringLiteral("t.bin")), &c2, &a2, &w2));
    EXPECT_EQ(FileTimeToU64(w2), FileTimeToU64(w));
    EXPECT_EQ(FileTimeToU64(a2), FileTimeToU64(a));
    EXPECT_NE(FileTimeToU64(c2), 0u);  // birth time, or the write time where there is none
    int err = 0;
    // A missing file must fail and also fill in the code, even with some of the outputs null.
    EXPECT_FALSE(FileSystem::GetTimes(path(QStringLiteral("missing")), nullptr, nullptr, &w2, &err));
    EXPECT_EQ(err, SystemError::kFileNotFound);
}

TEST_F(FileSystemTest, DeleteAndReadOnlyState)
{
    put(QStringLiteral("f.txt"));
    QString p = path(QStringLiteral("f.txt"));
    ASSERT_TRUE(FileSystem::SetReadOnly(p, true));
    FileSystem::FileInfo info;
    ASSERT_TRUE(FileSystem::Stat(p, info));
    EXPECT_TRUE(info.readOnly);
    int err = 0;
    // Refused like a read-only file on Windows (by the mode bits, so root too).
    EXPECT_FALSE(FileSystem::DeleteFile(p, false, &err));
    EXPECT_EQ(err, SystemError::kAccessDenied);
    // With `force` the same file goes, although it is still read-only at this point.
    EXPECT_TRUE(FileSystem::DeleteFile(p, true));
    // The second attempt finds nothing, which proves that the previous call removed the file.
    EXPECT_FALSE(FileSystem::DeleteFile(p, false, &err));
    EXPECT_EQ(err, SystemError::kFileNotFound);
    EXPECT_FALSE(FileSystem::DeleteFile(dir.path(), true, &err));  // never a folder
}

TEST_F(FileSystemTest, MoveReplaceAndCopy)
{
    // Different contents show which file survived the move: "b" must hold "new" afterwards.
    put(QStringLiteral("a"), "new");
    put(QStringLiteral("b"), "old");
    ASSERT_TRUE(FileSystem::MoveReplace(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    QByteArray got;
    ASSERT_TRUE(FileSystem::ReadAll(path(QStringLiteral("b")), got));
    EXPECT_EQ(got, QByteArray("new"));
    EXPECT_FALSE(FileSystem::Exists(path(QStringLiteral("a"))));
    int err = 0;
    // "a" was moved away above, so this is a move from a missing source.
    EXPECT_FALSE(FileSystem::MoveReplace(path(QStringLiteral("a")), path(QStringLiteral("c")), &err));
    EXPECT_EQ(err, SystemError::kFileNotFound);

    ASSERT_TRUE(FileSystem::CopyFile(path(QStringLiteral("b")), path(QStringLiteral("c")), true));
    // "c" exists since the call before, so failIfExists must now refuse.
    EXPECT_FALSE(FileSystem::CopyFile(path(QStringLiteral("b")), path(QStringLiteral("c")), true, &err));
    EXPECT_EQ(err, SystemError::kFileExists);
    ASSERT_TRUE(FileSystem::ReadAll(path(QStringLiteral("c")), got));
    EXPECT_EQ(got, QByteArray("new"));
    // No temporary left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Across file systems rename fails with EXDEV; /dev/shm is a tmpfs on
// Linux, so a move from there to the test folder takes the copy path when
// the two differ.
TEST_F(FileSystemTest, MoveAcrossFileSystems)
{
    // Different st_dev values mean different file systems. If they are equal, rename would succeed
    // and the copy path would not run, so the test is skipped.
    struct stat a, b;
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    QTemporaryDir shm(QStringLiteral("/dev/shm/kivtest-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    QString from = shm.filePath(QStringLiteral("src"));
    {
        // The inner scope closes the file, and so writes out its data, before the move begins.
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 3145728 bytes are three times the 1 MiB copy buffer, so the copy loop has to go round
        // more than once.
        f.write(QByteArray(3 << 20, 'z'));
    }
    put(QStringLiteral("dst"), "old");
    // The target already exists, so this covers replacing as well as copying.
    ASSERT_TRUE(FileSystem::MoveReplace(from, path(QStringLiteral("dst"))));
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("dst"))).size(), 3 << 20);
}

TEST_F(FileSystemTest, PrivateTemporaryFiles)
{
    QString tmp = FileSystem::TempDirectory();
    ASSERT_FALSE(tmp.isEmpty());
    EXPECT_TRUE(tmp.endsWith(u'/'));
    // No read or write permission for group or others may remain, so the masked value must be
    // empty.
    EXPECT_EQ(QFileInfo(tmp).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    QString a = FileSystem::CreateTempFile();
    QString b = FileSystem::CreateTempFile();
    ASSERT_FALSE(a.isEmpty());
    // Two calls with the same prefix and suffix must still give two files.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(tmp + QStringLiteral("QEM")));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".tmp")));
    EXPECT_TRUE(FileSystem::Exists(a));
    EXPECT_TRUE(FileSystem::IsInTempDirectory(a));
    EXPECT_FALSE(FileSystem::IsInTempDirectory(path(QStringLiteral("x"))));  // a folder below it is not it
    // An explicit folder takes the place of the private one.
    QString c = FileSystem::CreateTempFile(QStringLiteral("img"), QStringLiteral(".png"), dir.path());
    EXPECT_TRUE(c.startsWith(dir.path() + QStringLiteral("/img")));
    // The missing folder is not created; the result is an empty name.
    EXPECT_TRUE(
        FileSystem::CreateTempFile(QStringLiteral("x"), QStringLiteral(".t"), path(QStringLiteral("nope")))
            .isEmpty());
}

TEST_F(FileSystemTest, DiskFileReadsWritesAndSeeks)
{
    DiskFile f;
    int err = 0;
    EXPECT_FALSE(f.Open(path(QStringLiteral("none")), DiskFile::Access::Read, DiskFile::Share::DenyNone,
                        DiskFile::Creation::OpenExisting, 0, &err));
    EXPECT_EQ(err, SystemError::kFileNotFound);
    // An exclusive lock is held on d.bin from here until the Close() below.
    ASSERT_TRUE(f.Open(path(QStringLiteral("d.bin")), DiskFile::Access::ReadWrite, DiskFile::Share::Exclusive,
                       DiskFile::Creation::CreateAlways));
    EXPECT_EQ(f.Write("0123456789", 10), 10);
    EXPECT_EQ(f.Write("", 0), 0);
    EXPECT_EQ(f.Seek(3, 0), 3);
    // From position 3 this would land on -2, which lseek refuses.
    EXPECT_EQ(f.Seek(-5, 1), -1);  // refused, position kept
    EXPECT_EQ(f.Position(), 3);
    char buf[100];
    // 100 bytes are asked for, but from position 3 of 10 just 7 remain. The call returns those 7,
    // and the next one reports the end with 0.
    EXPECT_EQ(f.Read(buf, 100), 7);
    EXPECT_EQ(f.Read(buf, 100), 0);  // end of file, not an error
    EXPECT_EQ(f.Length(), 10);
    EXPECT_TRUE(f.SetLength(4));
    EXPECT_EQ(f.Length(), 4);
    EXPECT_TRUE(f.Flush());
    // Needed before the next open: even in the same process the exclusive lock would turn `w`
    // away.
    f.Close();

    DiskFile w;
    ASSERT_TRUE(w.Open(path(QStringLiteral("d.bin")), DiskFile::Access::Write, DiskFile::Share::DenyNone,
                       DiskFile::Creation::OpenExisting));
    EXPECT_EQ(w.Read(buf, 4), -1);  // a handle opened for writing cannot read
    DiskFile n;
    // `w` is still open, yet the answer is "exists" and not a sharing violation, because O_EXCL
    // fails in open() before any lock is tried.
    EXPECT_FALSE(n.Open(path(QStringLiteral("d.bin")), DiskFile::Access::Write, DiskFile::Share::DenyNone,
                        DiskFile::Creation::CreateNew, 0, &err));
    EXPECT_EQ(err, SystemError::kFileExists);
}

TEST_F(FileSystemTest, DiskFileSharingAmongLockingOpeners)
{
    put(QStringLiteral("s.bin"), "keep");
    QString p = path(QStringLiteral("s.bin"));
    // flock locks belong to each separate open of a file, so handles within one process conflict
    // just as those of different processes would.
    DiskFile reader;
    ASSERT_TRUE(
        reader.Open(p, DiskFile::Access::Read, DiskFile::Share::DenyWrite, DiskFile::Creation::OpenExisting));
    DiskFile reader2;
    // Two shared locks can coexist, so a second reader that denies writing is let in.
    EXPECT_TRUE(reader2.Open(p, DiskFile::Access::Read, DiskFile::Share::DenyWrite,
                             DiskFile::Creation::OpenExisting));
    DiskFile writer;
    int err = 0;
    // A writer is kept out while readers deny writing, and a refused
    // create-always open must not have emptied the file.
    EXPECT_FALSE(writer.Open(p, DiskFile::Access::Write, DiskFile::Share::DenyNone,
                             DiskFile::Creation::CreateAlways, 0, &err));
    EXPECT_EQ(err, SystemError::kSharingViolation);
    // The four bytes of "keep" are still there, which shows that truncation waits for the lock.
    EXPECT_EQ(QFileInfo(p).size(), 4);
    // Both readers have to go: one remaining shared lock would be enough to refuse the exclusive
    // one below.
    reader.Close();
    reader2.Close();
    EXPECT_TRUE(writer.Open(p, DiskFile::Access::Write, DiskFile::Share::Exclusive,
                            DiskFile::Creation::CreateAlways));
    DiskFile late;
    // This reader denies nothing itself, but its brief shared probe still meets the writer's
    // exclusive lock.
    EXPECT_FALSE(late.Open(p, DiskFile::Access::Read, DiskFile::Share::DenyNone,
                           DiskFile::Creation::OpenExisting, 0, &err));
    EXPECT_EQ(err, SystemError::kSharingViolation);
}

TEST_F(FileSystemTest, DeleteOnClose)
{
    QString p = path(QStringLiteral("gone.tmp"));
    {
        // The scope ends without a call to Close(), so it is the destructor that has to remove the
        // file.
        DiskFile f;
        ASSERT_TRUE(f.Open(p, DiskFile::Access::ReadWrite, DiskFile::Share::Exclusive,
                           DiskFile::Creation::CreateNew, DiskFile::kDeleteOnClose));
        // The name stays visible while the file is open; it is removed at close and not at open.
        EXPECT_TRUE(FileSystem::Exists(p));
    }
    EXPECT_FALSE(FileSystem::Exists(p));
}

TEST(SystemErrorTest, MessagesAndErrnoMapping)
{
    // In Japanese, as the program speaks.
    EXPECT_EQ(SystemError::Message(2), QStringLiteral("指定されたファイルが見つかりません。\r\n"));
    // A code without a known message gives an empty string instead of some general text.
    EXPECT_TRUE(SystemError::Message(987654).isEmpty());
    EXPECT_EQ(SystemError::FromErrno(ENOENT), SystemError::kFileNotFound);
    EXPECT_EQ(SystemError::FromErrno(ENOTTY), SystemError::kInvalidHandle);  // a file that is no port
    EXPECT_EQ(SystemError::FromErrno(ENOSPC), SystemError::kDiskFull);
    // Checks that a stored code is read back unchanged.
    SystemError::SetLastError(5);
    EXPECT_EQ(SystemError::LastError(), 5);
}

}  // namespace
