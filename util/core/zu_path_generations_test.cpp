/*
 * Checks the numbered copies of a file, first on real files in a temporary folder, then on path
 * texts and on bare find data. The files get fixed write times that run against their numbers, so
 * sorting by time and picking by number give different answers and cannot be mixed up unnoticed.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include "util/core/zu_path.h"

namespace {

// Creates an empty file, or empties an existing one, and sets its time while it is still open, as
// setFileTime needs an open file.
void TouchAt(const QString& path, qint64 secs)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.setFileTime(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC), QFileDevice::FileModificationTime);
}

}  // namespace

TEST(ZuPathGenerations, ListNextAndNumberedNames)
{
    QTemporaryDir dir;
    const QString map = dir.path() + u"/map.qem"_qs;
    TouchAt(map, 1000);
    TouchAt(dir.path() + u"/map$5.qem"_qs, 2000);
    TouchAt(dir.path() + u"/map$2.qem"_qs, 3000);
    // Not generations: number 0, no number, another base name, a folder.
    TouchAt(dir.path() + u"/map$0.qem"_qs, 1);
    TouchAt(dir.path() + u"/map$abc.qem"_qs, 1);
    TouchAt(dir.path() + u"/mapx$3.qem"_qs, 1);
    QDir().mkdir(dir.path() + u"/map$9.qem"_qs);

    // Starts with a stale entry to show that the list is replaced, not added to.
    std::vector<ZuFindData> files{ZuFindData{}};
    ASSERT_EQ(ZuPath::ListNumberedFiles(map, files), 2);
    // Oldest first by write time.
    EXPECT_EQ(files[0].fileName, u"map$5.qem"_qs);
    EXPECT_EQ(files[1].fileName, u"map$2.qem"_qs);

    EXPECT_EQ(ZuPath::NextGenerationNumber(map), 6u);
    EXPECT_EQ(ZuPath::NextGenerationNumber(dir.path() + u"/other.qem"_qs), 1u);
    // $3 and $4 are missing, so the search climbs to $5. Starting at 6 finds nothing below the
    // next number and falls back to the plain path.
    EXPECT_EQ(ZuPath::MakeNumberedName(map, 3, true), dir.path() + u"/map$5.qem"_qs);
    EXPECT_EQ(ZuPath::MakeNumberedName(map, 6, true), map);
    EXPECT_EQ(ZuPath::MakeNumberedName(map, 3, false), dir.path() + u"/map$3.qem"_qs);
    EXPECT_EQ(ZuPath::MakeNumberedName(map, 0, true), map);
    EXPECT_EQ(ZuPath::MakeNumberedName(u""_qs, 3, true), u""_qs);
}

TEST(ZuPathGenerations, SuffixAndStrip)
{
    struct Case {
        const char16_t* path;
        uint32_t suffix;
        const char16_t* stripped;
    } cases[] = {
        {u"dir\\map$12.qem", 12, u"dir\\map.qem"},     {u"dir\\$5.qem", 5, u"dir\\$5.qem"},
        {u"dir\\map$x.qem", 0, u"dir\\map$x.qem"},     {u"dir\\map$3abc.qem", 3, u"dir\\map.qem"},
        {u"C:\\a$1\\map.qem", 0, u"C:\\a$1\\map.qem"}, {u"", 0, u""},
    };
    for (const Case& c : cases) {
        const QString p = QString::fromUtf16(c.path);
        EXPECT_EQ(ZuPath::GetNumberSuffix(p), c.suffix) << p.toStdString();
        EXPECT_EQ(ZuPath::StripNumber(p), QString::fromUtf16(c.stripped)) << p.toStdString();
    }
}

TEST(ZuPathGenerations, CompareFileTimesFallsBackToName)
{
    ZuFindData a, b;
    a.fileName = u"B"_qs;
    b.fileName = u"a"_qs;
    EXPECT_EQ(ZuPath::CompareFileTimes(a, b), -1);  // 'B' < 'a' in code units
    // Each step below sets a field that outranks the one before: access time, then creation time,
    // then write time. The zero on the other side is the earlier time.
    b.lastAccessTime.dwLowDateTime = 1;
    EXPECT_EQ(ZuPath::CompareFileTimes(a, b), -1);
    a.creationTime.dwLowDateTime = 1;
    EXPECT_EQ(ZuPath::CompareFileTimes(a, b), 1);
    b.lastWriteTime.dwHighDateTime = 1;
    EXPECT_EQ(ZuPath::CompareFileTimes(a, b), -1);
}
