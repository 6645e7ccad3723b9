/*
 * Checks the path functions on two levels: string rules under WinPath, and lookups under
 * NativePath that read real temporary folders. The string tests mostly run tables of inputs and
 * expected results, so a new rule is usually one more row. The NativePath tests create entries
 * with a known spelling, ask for them in another case and compare whole native paths. Drive and
 * share mappings are process-wide, so the test that sets them clears them before and after. The
 * case-variant test needs a file system that keeps names differing only in case apart.
 */
#include "platform/core/win_path.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// Expected values from Python's ntpath (Windows path rules on any system):
// ntpath.normpath / ntpath.relpath / ntpath.isabs.
TEST(WinPathTest, FullPathFoldsLikeNtpathNormpath)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // A root stops the folding: in C:\..\..\x both ".." have nothing to remove, and in
    // \\srv\share\..\..\y the share itself is the root, so y lands directly below it.
    const Case cases[] = {
        {u"C:\\a\\..\\b", u"C:\\b"},
        {u"c:/a/./b//c\\", u"C:\\a\\b\\c\\"},
        {u"C:\\..\\..\\x", u"C:\\x"},
        {u"\\\\srv\\share\\x\\..\\y.png", u"\\\\srv\\share\\y.png"},
        {u"\\\\srv\\share\\..\\..\\y", u"\\\\srv\\share\\y"},
        {u"\\\\?\\C:\\long\\.\\p", u"C:\\long\\p"},
        {u"\\\\?\\UNC\\srv\\s\\f", u"\\\\srv\\s\\f"},
        {u"/home/u/../v/./w", u"/home/v/w"},
        {u"\\data\\x.kiv", u"/data/x.kiv"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // input tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(WinPath::FullPath(QStringView(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
    EXPECT_EQ(WinPath::FullPath(u"rel\\x.txt"), QDir::currentPath() + QStringLiteral("/rel/x.txt"));
    // An empty path stays empty instead of becoming the current folder. The comparison does not
    // tell a null QString from an empty one.
    EXPECT_EQ(WinPath::FullPath(u""), QString());
}

TEST(WinPathTest, RelativeTests)
{
    EXPECT_TRUE(WinPath::IsRelative(u"a\\b"));
    EXPECT_TRUE(WinPath::IsRelative(u"..\\b"));
    EXPECT_TRUE(WinPath::IsRelative(u""));
    EXPECT_FALSE(WinPath::IsRelative(u"C:\\a"));
    // A drive letter with no separator after it already counts as not relative.
    EXPECT_FALSE(WinPath::IsRelative(u"c:a"));
    EXPECT_FALSE(WinPath::IsRelative(u"\\\\srv\\s"));
    EXPECT_FALSE(WinPath::IsRelative(u"\\a"));
    EXPECT_FALSE(WinPath::IsRelative(u"/home"));
    EXPECT_TRUE(WinPath::IsUnc(u"//srv/s"));
    // Two separators with no server name behind them do not make a UNC path.
    EXPECT_FALSE(WinPath::IsUnc(u"\\\\"));
    EXPECT_TRUE(WinPath::SamePath(u"C:\\Data/X.kiv", u"c:/data\\x.KIV"));
}

TEST(WinPathTest, RelativePathToMatchesNtpathRelpath)
{
    struct Case {
        const char16_t* from;
        // Decides whether the last component of `from` is a level of its own; `to` is passed as a
        // file in every row.
        bool fromFolder;
        const char16_t* to;
        const char16_t* out;
    };
    // From the file C:\a\p.qem the count starts at C:\a, so the target needs no step up and gets
    // ".\". From the folder C:\a\b\c three steps up reach C:\, giving ..\..\..\d. The trailing
    // slash of /home/u/prj/ adds no level, so one ".." is enough.
    const Case cases[] = {
        {u"C:\\a", true, u"C:\\a\\b\\c.txt", u".\\b\\c.txt"},  // ntpath: b\c.txt
        {u"C:\\a\\x", true, u"c:\\A\\b", u"..\\b"},
        {u"C:\\a\\p.qem", false, u"C:\\a\\q\\r.nav", u".\\q\\r.nav"},
        {u"C:\\a\\b\\c", true, u"C:\\d", u"..\\..\\..\\d"},
        {u"\\\\srv\\s\\p", true, u"\\\\SRV\\s\\q", u"..\\q"},
        {u"C:\\a", true, u"D:\\a", u""},
        {u"/home/u/prj/", true, u"/home/u/data/01.kiv", u"..\\data\\01.kiv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinPath::RelativePathTo(c.from, c.fromFolder, c.to, false), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.to).toStdString();
}

TEST(NativePathTest, MappingAndCaseInsensitiveResolution)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Data/Shiomi/2024")));
    {
        QFile f(dir.filePath(QStringLiteral("Data/Index_map.kiv")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A mapping for C: left by an earlier test in the same process would break the unmapped check
    // that follows.
    NativePath::ClearMappings();
    EXPECT_EQ(NativePath::ToNative(u"C:\\x\\y"), QString());  // unmapped drive
    NativePath::SetDriveRoot(u'c', dir.path());
    // The share is registered as SRV\Charts and asked for as srv\charts below, so its names must
    // match without regard to case. Its root is the Data folder, hence a.kiv maps to Data/a.kiv
    // although no such file exists: ToNative does not need one.
    NativePath::SetShareRoot(QStringLiteral("SRV"), QStringLiteral("Charts"),
                             dir.path() + QStringLiteral("/Data"));
    EXPECT_EQ(NativePath::ToNative(u"C:\\Data\\x"), dir.path() + QStringLiteral("/Data/x"));
    EXPECT_EQ(NativePath::ToNative(u"\\\\?\\C:\\Data"), dir.path() + QStringLiteral("/Data"));
    EXPECT_EQ(NativePath::ToNative(u"\\\\srv\\charts\\a.kiv"), dir.path() + QStringLiteral("/Data/a.kiv"));
    EXPECT_EQ(NativePath::ToNative(u"\\\\other\\charts\\a.kiv"), QString());
    EXPECT_EQ(NativePath::ToNative(u"sub\\file.txt"), QStringLiteral("sub/file.txt"));

    EXPECT_EQ(NativePath::Resolve(u"c:\\DATA\\index_MAP.KIV"),
              dir.path() + QStringLiteral("/Data/Index_map.kiv"));
    // The trailing separator must survive the lookup as a slash.
    EXPECT_EQ(NativePath::Resolve(u"C:\\data\\SHIOMI\\2024\\"),
              dir.path() + QStringLiteral("/Data/Shiomi/2024/"));
    // A missing component stops the search; the rest is kept as given.
    EXPECT_EQ(NativePath::Resolve(u"C:\\data\\Missing\\X.txt"),
              dir.path() + QStringLiteral("/Data/Missing/X.txt"));
    // The roots point into the temporary folder, which is removed when `dir` goes out of scope.
    NativePath::ClearMappings();
}

TEST(NativePathTest, SeveralCaseVariantsResolveToTheFirstInCodeUnitOrder)
{
    QTemporaryDir dir;
    // Made in an order the folder need not list them in; hidden entries
    // count as any other.
    for (const char* name : {"b.tfw", "B.TFW", "B.tfw", ".Side.TAB", "\xC3\x84rea.wld", "\xE2\x84\xAA.tab"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The same from one listing: each lookup but the first takes the kept
    // names.
    for (const bool oneListing : {false, true}) {
        SCOPED_TRACE(oneListing ? "one listing" : "a listing per lookup");
        // The optional lets the listing scope exist in the second pass only and still last to the
        // end of the loop body; declared inside the `if`, it would end before the first lookup.
        std::optional<NativePath::FolderListingScope> scope;
        if (oneListing) scope.emplace();
        // Letters beyond ASCII fold as Qt folds them, the Kelvin sign to "k".
        EXPECT_EQ(NativePath::Resolve(QString(dir.path() + QString::fromUtf8("/\xC3\xA4REA.WLD"))),
                  dir.path() + QString::fromUtf8("/\xC3\x84rea.wld"));
        EXPECT_EQ(NativePath::Resolve(QString(dir.path() + QStringLiteral("/K.TAB"))),
                  dir.path() + QString::fromUtf8("/\xE2\x84\xAA.tab"));
        // Three entries match b.Tfw. "B" (0x42) sorts before "b" (0x62) and "T" (0x54) before "t"
        // (0x74), so B.TFW comes first.
        EXPECT_EQ(NativePath::Resolve(QString(dir.path() + QStringLiteral("/b.Tfw"))),
                  dir.path() + QStringLiteral("/B.TFW"));
        EXPECT_EQ(NativePath::Resolve(QString(dir.path() + QStringLiteral("/.side.tab"))),
                  dir.path() + QStringLiteral("/.Side.TAB"));
        // An exact name wins over the order: b.tfw is returned although B.TFW sorts before it.
        EXPECT_EQ(NativePath::Resolve(QString(dir.path() + QStringLiteral("/b.tfw"))),
                  dir.path() + QStringLiteral("/b.tfw"));
        EXPECT_EQ(NativePath::Resolve(QString(dir.path() + QStringLiteral("/c.tfw"))),
                  dir.path() + QStringLiteral("/c.tfw"));
    }
}

TEST(NativePathTest, OneListingKeepsEachFolderApartUntilItsScopeEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    // Returns the result of open so that the caller can assert on it, since ASSERT macros cannot
    // be used in a function that returns a value. The file is closed on return.
    const auto touch = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(touch("a/X.TFW"));
    ASSERT_TRUE(touch("b/Y.TAB"));
    const auto resolve = [&](const char* name) {
        return NativePath::Resolve(QString(dir.path() + u'/' + QString::fromLatin1(name)));
    };
    const auto in = [&](const char* name) { return dir.path() + u'/' + QString::fromLatin1(name); };
    {
        const NativePath::FolderListingScope outer;
        EXPECT_EQ(resolve("a/x.tfw"), in("a/X.TFW"));
        EXPECT_EQ(resolve("b/y.tab"), in("b/Y.TAB"));
        // Both folders are listed by now. Y.TAB exists only in b, so names pooled across folders
        // would wrongly give a/Y.TAB here.
        EXPECT_EQ(resolve("a/y.tab"), in("a/y.tab"));
        // Made after the folder was listed: the kept names do not have it,
        // also once an inner scope has ended.
        ASSERT_TRUE(touch("a/Z.TAB"));
        {
            const NativePath::FolderListingScope inner;
        }
        EXPECT_EQ(resolve("a/z.tab"), in("a/z.tab"));
    }
    // With the outermost scope gone the folder is read again, and Z.TAB is found.
    EXPECT_EQ(resolve("a/z.tab"), in("a/Z.TAB"));
}

TEST(NativePathTest, AFolderThatHasSettledIsSeenAfreshOnceItsEntriesChange)
{
    QTemporaryDir dir;
    const auto in = [&](const char* name) { return dir.path() + u'/' + QString::fromLatin1(name); };
    // The temporary QFile is destroyed at the end of the statement, which leaves an empty, closed
    // file.
    ASSERT_TRUE(QFile(in("Old.TFW")).open(QIODevice::WriteOnly));
    // Listings of a folder that last changed seconds before are kept for
    // later lookups; the changes below must still be seen at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    // This lookup has to come before the changes, so that a listing can already be kept when they
    // happen.
    EXPECT_EQ(NativePath::Resolve(in("old.tfw")), in("Old.TFW"));
    EXPECT_EQ(NativePath::Resolve(in("new.tab")), in("new.tab"));
    ASSERT_TRUE(QFile(in("New.TAB")).open(QIODevice::WriteOnly));
    EXPECT_EQ(NativePath::Resolve(in("new.tab")), in("New.TAB"));
    ASSERT_TRUE(QFile::remove(in("Old.TFW")));
    // A stale listing would still answer Old.TFW; with the entry gone, the spelling asked for
    // comes back.
    EXPECT_EQ(NativePath::Resolve(in("old.tfw")), in("old.tfw"));
}

}  // namespace
