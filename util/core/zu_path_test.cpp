/*
 * Checks the path functions in two halves: text operations against tables of expected results,
 * then file operations against real temporary folders. The file tests mostly map a drive letter to
 * such a folder, lay out files by their native names and call the functions with the stored
 * "D:\..." form, so the mapping is exercised on the way. Drive roots and the module path are state
 * kept outside the test objects, and each test that sets one clears it again. Every mapping test
 * here has a letter of its own, so a remembered drive answer does not carry over between them.
 */
#include "util/core/zu_path.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "util/core/zu_native_path.h"

namespace {

// Takes a native path, not a drive text, and makes the missing parent folders first, since opening
// a file does not create them. A failed ASSERT leaves only this helper; the calling test runs on.
void Touch(const QString& native, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(native).path());
    QFile f(native);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A drive letter rooted in a fresh folder, so stored "C:\..." texts reach it.
struct MappedDrive {
    QTemporaryDir dir;
    QChar letter;
    explicit MappedDrive(QChar l) : letter(l) { NativePath::SetDriveRoot(letter, dir.path()); }
    // This body runs before the member dir is destroyed, so the letter is unmapped while its
    // folder still exists.
    ~MappedDrive() { NativePath::SetDriveRoot(letter, {}); }
    // Expects the part after the drive, with its leading separator: "\t\img.png" becomes the
    // folder's path plus "/t/img.png". The copy is needed because replace() changes its string in
    // place.
    QString Native(const QString& rest) const { return dir.path() + QString(rest).replace(u'\\', u'/'); }
};

}  // namespace

// Drive, folder and name agree with Python's ntpath.splitdrive/split/
// splitext (its folder lacks the trailing separator we keep).
TEST(ZuPathSplit, Parts)
{
    // Two rows are easy to misread. In "\\srv\share" no separator follows the share, so "share" is
    // taken as the name and only "\\srv" as the drive. ".profile" is all extension, which leaves
    // the name empty.
    struct Case {
        const char16_t* path;
        const char16_t* drive;
        const char16_t* folder;
        const char16_t* name;
        const char16_t* ext;
    } cases[] = {
        {u"C:\\a\\b.c.txt", u"C:", u"\\a\\", u"b.c", u".txt"},
        {u"a/b\\c", u"", u"a/b\\", u"c", u""},
        {u"\\\\srv\\share\\x\\y.png", u"\\\\srv\\share", u"\\x\\", u"y", u".png"},
        {u"C:\\dir.d\\file", u"C:", u"\\dir.d\\", u"file", u""},
        {u"C:\\x\\.profile", u"C:", u"\\x\\", u"", u".profile"},
        {u"\\\\srv\\share", u"\\\\srv", u"\\", u"share", u""},
        {u"/home/u/01.kiv", u"", u"/home/u/", u"01", u".kiv"},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        QString d, f, n, e;
        ZuPath::Split(QString::fromUtf16(c.path), &d, &f, &n, &e);
        EXPECT_EQ(d, QString::fromUtf16(c.drive)) << QString::fromUtf16(c.path).toStdString();
        EXPECT_EQ(f, QString::fromUtf16(c.folder)) << QString::fromUtf16(c.path).toStdString();
        EXPECT_EQ(n, QString::fromUtf16(c.name)) << QString::fromUtf16(c.path).toStdString();
        EXPECT_EQ(e, QString::fromUtf16(c.ext)) << QString::fromUtf16(c.path).toStdString();
    }
    // Without a drive output the share becomes the first folder.
    QString f;
    // The server part is not handed out at all in this form, so a caller that wants to rebuild the
    // path must ask for the drive as well.
    ZuPath::Split(u"\\\\srv\\share\\x\\y.png"_qs, nullptr, &f, nullptr, nullptr);
    EXPECT_EQ(f, u"\\share\\x\\"_qs);
    // The runtime split keeps a network name in the folder.
    QString d;
    ZuPath::SplitCrt(u"\\\\srv\\share\\x\\y.png"_qs, &d, &f, nullptr, nullptr);
    EXPECT_EQ(d, u""_qs);
    EXPECT_EQ(f, u"\\\\srv\\share\\x\\"_qs);

    // The folder keeps its last separator, so the parts join again by plain concatenation.
    ZuSplitPath sp(u"C:\\a\\b.txt"_qs);
    EXPECT_EQ(sp.GetFileName(), u"b.txt"_qs);
    EXPECT_EQ(sp.GetFolder(), u"C:\\a\\"_qs);
    EXPECT_EQ(sp.WithExtension(u".bak"_qs), u"C:\\a\\b.bak"_qs);
    EXPECT_EQ(sp.WithExtension({}), u"C:\\a\\b"_qs);
    // A surrogate pair in a name is never taken for a dot or separator.
    ZuPath::Split(u"C:\\\U0001F600.x"_qs, nullptr, nullptr, &d, &f);
    // The variables d and f serve here as the name and extension outputs.
    EXPECT_EQ(d, u"\U0001F600"_qs);
    EXPECT_EQ(f, u".x"_qs);
}

TEST(ZuPathSplit, Segments)
{
    struct Case {
        const char16_t* folder;
        std::vector<QString> segments;
    } cases[] = {
        {u"\\a\\b\\", {u"\\a"_qs, u"\\b"_qs, u"\\"_qs}},
        {u"..\\data\\", {u".."_qs, u"\\data"_qs, u"\\"_qs}},
        // Linux folders split at slashes too.
        {u"/home/u/", {u"/home"_qs, u"/u"_qs, u"/"_qs}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        // The stale entry must be gone afterwards: SplitSegments replaces what the array held,
        // also for an empty folder.
        std::vector<QString> out{u"stale"_qs};
        ZuPath::SplitSegments(QString::fromUtf16(c.folder), out);
        EXPECT_EQ(out, c.segments) << QString::fromUtf16(c.folder).toStdString();
    }
    std::vector<QString> folders{u"keep"_qs};
    // Unlike SplitSegments, the separator at the end leaves no entry of its own, so the last one
    // is "b".
    EXPECT_EQ(ZuPath::SplitFolders(u"C:\\a\\\\b\\"_qs, folders), 4);
    EXPECT_EQ(folders.back(), u"b"_qs);
}

TEST(ZuPathText, LongPathAndFullPath)
{
    EXPECT_EQ(ZuPath::ToLongPath(u"C:\\a\\..\\b"_qs), u"C:\\b"_qs);
    EXPECT_EQ(ZuPath::ToLongPath(u"/x/./y/../z"_qs), u"/x/z"_qs);
    EXPECT_EQ(ZuPath::ToLongPath(u""_qs), u""_qs);
    // A path that already has the prefix comes back unchanged rather than getting a second one.
    EXPECT_EQ(ZuPath::ToLongPath(u"\\\\?\\C:\\x"_qs), u"\\\\?\\C:\\x"_qs);
    // Three characters and 300 more make 303, which is past the limit of 260.
    const QString longDrive = u"C:\\"_qs + QString(300, u'a');
    EXPECT_EQ(ZuPath::ToLongPath(longDrive), u"\\\\?\\"_qs + longDrive);
    const QString longUnc = u"\\\\srv\\s\\"_qs + QString(300, u'f');
    // For a network path the prefix takes the place of the two leading backslashes, so "\\srv"
    // turns into "\\?\UNC\srv".
    EXPECT_EQ(ZuPath::ToLongPath(longUnc), u"\\\\?\\UNC\\srv\\s\\"_qs + QString(300, u'f'));
    // A relative name goes under the working folder.
    EXPECT_EQ(ZuPath::ToLongPath(u"rel/x.txt"_qs), QDir::currentPath() + u"/rel/x.txt"_qs);
}

TEST(ZuPathText, SchemesAndBackslash)
{
    EXPECT_EQ(ZuPath::UrlScheme(u""_qs), 0);
    EXPECT_EQ(ZuPath::UrlScheme(u"HTTP://a"_qs), 2);
    EXPECT_EQ(ZuPath::UrlScheme(u"https://a"_qs), 1);  // "https:" does not begin with "http:"
    EXPECT_EQ(ZuPath::UrlScheme(u"http:"_qs), 1);      // only longer than the prefix
    EXPECT_EQ(ZuPath::UrlScheme(u"ftp://x"_qs), 3);
    EXPECT_EQ(ZuPath::UrlScheme(u"file:///x"_qs), 4);
    EXPECT_EQ(ZuPath::UrlScheme(u"C:\\x"_qs), 1);
    QString s = u"C:\\a"_qs;
    // The result tells whether a separator was added, so the second call gives 0 and leaves the
    // text alone.
    EXPECT_EQ(ZuPath::AddBackslash(s), 1);
    EXPECT_EQ(ZuPath::AddBackslash(s), 0);
    EXPECT_EQ(s, u"C:\\a\\"_qs);
    QString empty;
    // An empty text stays empty; a separator added to it would turn "no folder" into the root.
    EXPECT_EQ(ZuPath::AddBackslashBuf(empty), 0);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(ZuPathText, RelativeAndAbsolute)
{
    // Figures agree with Python's ntpath.relpath and normpath(join(...)).
    EXPECT_EQ(ZuPath::MakeRelative(u"C:\\a"_qs, true, u"C:\\a\\b\\c.txt"_qs, false), u"b\\c.txt"_qs);
    // The start is a file, so its name is dropped and the way begins at C:\a\b. Two steps up reach
    // C:\, the only part shared, and x\y\c.txt follows.
    EXPECT_EQ(ZuPath::MakeRelative(u"C:\\a\\b\\p.qem"_qs, false, u"C:\\x\\y\\c.txt"_qs, false),
              u"..\\..\\x\\y\\c.txt"_qs);
    // Folders are compared without regard to case, but the result keeps the target's own spelling.
    EXPECT_EQ(ZuPath::MakeRelative(u"C:\\A"_qs, true, u"c:\\a\\B.txt"_qs, false), u"B.txt"_qs);
    // No relative path leads from one drive to another, so the target comes back whole. An empty
    // start has the same effect.
    EXPECT_EQ(ZuPath::MakeRelative(u"C:\\a"_qs, true, u"D:\\b\\c.txt"_qs, false), u"D:\\b\\c.txt"_qs);
    EXPECT_EQ(ZuPath::MakeRelative(u""_qs, true, u"D:\\b"_qs, false), u"D:\\b"_qs);
    // Native paths work as well, yet the relative result is written with backslashes.
    EXPECT_EQ(ZuPath::MakeRelative(u"/home/u/proj/p.qem"_qs, false, u"/home/u/img/x.png"_qs, false),
              u"..\\img\\x.png"_qs);

    // The base ends in a separator, so "q" counts as a folder and is what ".." cancels.
    EXPECT_EQ(ZuPath::MakeAbsolute(u"..\\d\\x.png"_qs, u"\\\\srv\\share\\p\\q\\"_qs),
              u"\\\\srv\\share\\p\\d\\x.png"_qs);
    // Without that separator the last part is a file: "a.qem" is dropped first, and ".." then
    // cancels "q".
    EXPECT_EQ(ZuPath::MakeAbsolute(u"..\\d\\x.png"_qs, u"C:\\p\\q\\a.qem"_qs), u"C:\\p\\d\\x.png"_qs);
    EXPECT_EQ(ZuPath::MakeAbsolute(u"../img/x.png"_qs, u"/home/u/proj/a.qem"_qs), u"/home/u/img/x.png"_qs);
    // The result follows the base's separators, so the backslash in the name becomes a slash here.
    EXPECT_EQ(ZuPath::MakeAbsolute(u"img\\x.png"_qs, u"/home/u/proj/"_qs), u"/home/u/proj/img/x.png"_qs);
    EXPECT_EQ(ZuPath::MakeAbsolute(u"img\\x.png"_qs, u"\\\\srv\\s\\p\\"_qs), u"\\\\srv\\s\\p\\img\\x.png"_qs);
    // A path that is already absolute ignores the base, even one of the other style.
    EXPECT_EQ(ZuPath::MakeAbsolute(u"C:\\abs.png"_qs, u"/home/u/"_qs), u"C:\\abs.png"_qs);
    EXPECT_EQ(ZuPath::MakeAbsolute(u"x.png"_qs, u""_qs), u"x.png"_qs);
    EXPECT_EQ(ZuPath::MakeAbsolute(u""_qs, u"C:\\"_qs), u""_qs);
}

TEST(ZuPathText, Wildcards)
{
    // "*" also runs across dots, so "*.gz" takes "x.tar.gz", while "?" stands for one character
    // and "a?.c" refuses "abc.c". A pattern ending in ".*" accepts a name without any dot: "x"
    // matches "x.*".
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"a.txt", u"*.*", true},
        {u"README", u"*.*", true},
        {u"MAP$2.QEM", u"map$*.qem", true},
        {u"map.qem", u"map$*.qem", false},
        {u"ab.c", u"a?.C", true},
        {u"abc.c", u"a?.c", false},
        {u"x", u"x.*", true},
        {u"x.tar.gz", u"*.gz", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuPath::MatchesWildcard(QString::fromUtf16(c.name), QString::fromUtf16(c.pattern)), c.match)
            << QString::fromUtf16(c.name).toStdString() << " ~ "
            << QString::fromUtf16(c.pattern).toStdString();
}

TEST(ZuPathFiles, DriveMappingExistenceAndCase)
{
    MappedDrive c(u'C');
    Touch(c.Native(u"\\Data\\Index_map.kiv"_qs));
    EXPECT_EQ(ZuPath::PathExists(u"C:\\Data\\Index_map.kiv"_qs), 1);
    // Written on a case-blind system: found without regard to case.
    EXPECT_EQ(ZuPath::PathExists(u"c:\\DATA\\INDEX_MAP.KIV"_qs), 1);
    // The folder "sub" does not exist. The path is found all the same, so ".." has to be folded in
    // the text before the disk is asked.
    EXPECT_EQ(ZuPath::PathExists(u"C:\\Data\\sub\\..\\Index_map.kiv"_qs), 1);
    EXPECT_EQ(ZuPath::IsDirectory(u"C:\\Data\\"_qs), 1);
    EXPECT_EQ(ZuPath::IsDirectory(u"C:\\Data"_qs), 1);
    EXPECT_EQ(ZuPath::IsDirectory(u"C:\\Data\\Index_map.kiv"_qs), 0);
    // An unmapped drive and a network name are absent, never guessed.
    EXPECT_EQ(ZuPath::IsDriveReady(u"Q:\\x"_qs), 0);
    EXPECT_EQ(ZuPath::PathExists(u"Q:\\Data\\Index_map.kiv"_qs), 0);
    EXPECT_EQ(ZuPath::PathExists(u"\\\\srv\\share\\x"_qs), 0);
    // A relative path names no drive that could be missing, so it counts as ready; an empty one
    // does not.
    EXPECT_EQ(ZuPath::IsDriveReady(u"rel\\x"_qs), 1);
    EXPECT_EQ(ZuPath::IsDriveReady(u""_qs), 0);
}

TEST(ZuPathFiles, DriveReadyIsCachedForOneSecond)
{
    // Held by pointer so that the folder can be deleted in the middle of the test while the letter
    // stays mapped to it.
    auto dir = std::make_unique<QTemporaryDir>();
    const QString root = dir->path();
    NativePath::SetDriveRoot(u'R', root);
    EXPECT_EQ(ZuPath::IsDriveReady(u"R:\\"_qs), 1);
    dir.reset();
    // The answer stands for a second, so a search over many names asks the
    // drive itself at most once.
    EXPECT_EQ(ZuPath::IsDriveReady(u"r:\\x"_qs), 1);
    // Waits just past the second, after which the drive is asked again and the deleted folder
    // shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(ZuPath::IsDriveReady(u"r:\\x"_qs), 0);
    NativePath::SetDriveRoot(u'R', {});
}

TEST(ZuPathFiles, CreateMoveDeleteFind)
{
    MappedDrive d(u'D');
    EXPECT_EQ(ZuPath::CreateDirectories(u"D:\\t\\a\\b"_qs), 1);
    // Folders that are already there count as success, so callers need not check first.
    EXPECT_EQ(ZuPath::CreateDirectories(u"D:\\t\\a\\b"_qs), 1);
    EXPECT_EQ(ZuPath::CreateDirectories(u""_qs), 0);
    Touch(d.Native(u"\\t\\img.png"_qs));
    // "img.png" is taken, so a five-digit number starting at 00000 is added. The free name on the
    // next line gets no number.
    EXPECT_EQ(ZuPath::MakeUniqueName(u"D:\\t\\"_qs, u"img"_qs, u".png"_qs), u"D:\\t\\img00000.png"_qs);
    EXPECT_EQ(ZuPath::MakeUniqueName(u"D:\\t\\"_qs, u"new"_qs, u".png"_qs), u"D:\\t\\new.png"_qs);
    Touch(d.Native(u"\\t\\00000.tmp"_qs));
    // With no base name and no extension the name is the number alone with ".tmp". 00000 is in
    // use, so 00001 comes next.
    EXPECT_EQ(ZuPath::MakeUniqueName(u"D:\\t\\"_qs, {}, {}), u"D:\\t\\00001.tmp"_qs);

    EXPECT_EQ(ZuPath::MoveFile(u"D:\\t\\img.png"_qs, u"D:\\t\\a\\moved.png"_qs), 1);
    EXPECT_FALSE(QFile::exists(d.Native(u"\\t\\img.png"_qs)));
    EXPECT_TRUE(QFile::exists(d.Native(u"\\t\\a\\moved.png"_qs)));
    EXPECT_EQ(ZuPath::MoveFile(u""_qs, u"D:\\x"_qs), 0);

    // B.txt is made before A.txt, so the sorted result below cannot come from the order of
    // creation.
    Touch(d.Native(u"\\t\\a\\B.txt"_qs));
    Touch(d.Native(u"\\t\\a\\b\\deep.txt"_qs));
    Touch(d.Native(u"\\t\\a\\A.txt"_qs));
    std::vector<QString> found;
    EXPECT_EQ(ZuPath::FindFiles(u"D:\\t\\a\\*.txt"_qs, found, 0), 2);
    EXPECT_EQ(found, (std::vector<QString>{u"D:\\t\\a\\A.txt"_qs, u"D:\\t\\a\\B.txt"_qs}));
    found.clear();
    // Deeper levels are appended first, folders are listed with the files,
    // and the count is of this level only.
    EXPECT_EQ(ZuPath::FindFiles(u"D:\\t\\a\\*.*"_qs, found, 1), 4);
    // Five paths for a count of 4, as deep.txt belongs to the level below. Upper-case names sort
    // before lower-case ones, which puts "B.txt" ahead of the folder "b".
    EXPECT_EQ(found,
              (std::vector<QString>{u"D:\\t\\a\\b\\deep.txt"_qs, u"D:\\t\\a\\A.txt"_qs, u"D:\\t\\a\\B.txt"_qs,
                                    u"D:\\t\\a\\b"_qs, u"D:\\t\\a\\moved.png"_qs}));

    // A read-only file only goes with the force flag.
    const QString ro = d.Native(u"\\t\\ro.txt"_qs);
    Touch(ro);
    ::chmod(QFile::encodeName(ro).constData(), 0444);
    // On Linux the right to remove a file comes from its folder, so a bare unlink would succeed
    // here. The refusal has to come from DeleteFile looking at the file's own mode.
    EXPECT_EQ(ZuPath::DeleteFile(u"D:\\t\\ro.txt"_qs, 0), 0);
    EXPECT_TRUE(QFile::exists(ro));
    EXPECT_EQ(ZuPath::DeleteFile(u"D:\\t\\ro.txt"_qs, ZuPath::kDeleteForce), 1);
    EXPECT_FALSE(QFile::exists(ro));
    EXPECT_EQ(ZuPath::DeleteFile(u"D:\\t\\missing.txt"_qs, 0), 0);
    EXPECT_EQ(ZuPath::DeleteFile(u""_qs, 0), 0);
}

TEST(ZuPathFiles, TimesAndFindData)
{
    MappedDrive e(u'E');
    Touch(e.Native(u"\\f.bin"_qs), "12345");
    ZuFindData fd;
    ASSERT_EQ(ZuPath::GetFindData(u"E:\\f.bin"_qs, &fd), 1);
    EXPECT_EQ(fd.fileSize, 5u);
    EXPECT_EQ(fd.fileName, u"f.bin"_qs);
    EXPECT_EQ(ZuPath::GetFindData(u"E:\\none.bin"_qs, nullptr), 0);

    // 2020-01-01 00:00:00 UTC as a FILETIME.
    const uint64_t t = (1577836800ULL + 11644473600ULL) * 10000000ULL;
    // FILETIME counts steps of 100 nanoseconds from 1601, so t is 132223104000000000. It is split
    // here into the low half, which is the first member, and the high half.
    FILETIME when{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
    // Null stands for a time to leave alone; likewise a null output of GetFileTimes is skipped.
    ASSERT_EQ(ZuPath::SetFileTimes(u"E:\\f.bin"_qs, nullptr, &when, &when), 1);
    FILETIME w, a;
    ASSERT_EQ(ZuPath::GetFileTimes(u"E:\\f.bin"_qs, nullptr, &a, &w), 1);
    EXPECT_EQ(w, when);
    EXPECT_EQ(a, when);
    // Reads the time back through Qt, so an error made alike in setting and getting would still
    // show.
    EXPECT_EQ(QFileInfo(e.Native(u"\\f.bin"_qs)).lastModified().toSecsSinceEpoch(), 1577836800);
    // Earlier by a single 100-nanosecond step. The low half is not zero for this date, so taking 1
    // away does not wrap. The comparison is strict: a file written exactly at the given time is
    // not "after" it.
    FILETIME earlier{when.dwLowDateTime - 1, when.dwHighDateTime};
    EXPECT_EQ(ZuPath::IsModifiedAfter(u"E:\\f.bin"_qs, earlier), 1);
    EXPECT_EQ(ZuPath::IsModifiedAfter(u"E:\\f.bin"_qs, when), 0);
    EXPECT_EQ(ZuPath::IsModifiedAfter(u""_qs, earlier), 0);
    EXPECT_EQ(ZuPath::GetFileTimes(u"E:\\none"_qs, nullptr, nullptr, &w), 0);
}

TEST(ZuPathFiles, ModuleAndTempFolders)
{
    // The path set here replaces the real program's: an empty name keeps its "kiv2", a given name
    // replaces it, and the folder stays in both cases. The third argument set to true goes round
    // it.
    ZuPath::SetModulePath(u"/opt/kiv/bin/kiv2"_qs);
    EXPECT_EQ(ZuPath::MakeModulePath({}, u".ini"_qs), u"/opt/kiv/bin/kiv2.ini"_qs);
    EXPECT_EQ(ZuPath::MakeModulePath(u"other"_qs, u".wks"_qs), u"/opt/kiv/bin/other.wks"_qs);
    EXPECT_NE(ZuPath::MakeModulePath({}, u".ini"_qs, true), u"/opt/kiv/bin/kiv2.ini"_qs);
    ZuPath::SetModulePath({});
    // With the override cleared the real program's name returns, so this line depends on the test
    // program being called kiv_util_core_test.
    EXPECT_TRUE(ZuPath::MakeModulePath({}, u".ini"_qs).endsWith(u"/kiv_util_core_test.ini"_qs));

    const QString temp = ZuPath::TempFolder();
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_TRUE(temp.endsWith(u'/'));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(temp).constData(), &st), 0);
    // The mask 077 picks the rights of group and others, and none of them may be set.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the temporary folder must be private";
    // Either of two signs is enough: lying under the temporary folder, whatever the extension, or
    // ending in ".tmp" in any case, wherever the file is.
    EXPECT_EQ(ZuPath::IsTempPath(temp + u"x.dat"_qs), 1);
    EXPECT_EQ(ZuPath::IsTempPath(u"C:\\data\\x.TMP"_qs), 1);
    EXPECT_EQ(ZuPath::IsTempPath(u"C:\\data\\x.dat"_qs), 0);
    EXPECT_EQ(ZuPath::IsTempPath(u""_qs), 0);
    const QString unique = ZuPath::MakeUniqueTempName(u"QEM"_qs, u".png"_qs);
    EXPECT_TRUE(unique.startsWith(temp));
}
