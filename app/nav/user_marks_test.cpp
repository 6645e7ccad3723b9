/*
 * Checks the user-mark file format from both sides: the exact bytes the writer gives, and what the
 * reader makes of complete, partial and broken XML. Most checks work in memory; the last test goes
 * through a real file to cover saving, the modified flag and the load status.
 */
#include "app/nav/user_marks.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>

namespace {

// Also checks that the writer reports success, so callers can look at the bytes alone.
QByteArray Written(const CUserMarks& marks)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(UserMarkFileWriter(marks, buffer), 1);
    return buffer.data();
}

UserMark Mark(int valid, const QString& name)
{
    UserMark m;
    m.valid = valid;
    m.symbol = 24;
    m.name = name;
    m.x = 139.5;
    m.y = 35.25;
    return m;
}

// Three marks are written, shown, hidden and deleted, and the first two are read back. Fields with
// markup characters, CR LF and an empty text go through the same trip.
TEST(UserMarks, WritesEveryMarkAndReadsTheLiveOnes)
{
    CUserMarks marks;
    UserMark shown = Mark(1, QStringLiteral("港 & <泊地>"));
    shown.tel = QStringLiteral("03-1234");
    shown.oil = 1;
    shown.water = 2;
    shown.shower = 1;
    shown.dust = 2;
    shown.dangerspot = 1;
    shown.memo = QStringLiteral("line 1\r\nline 2");
    shown.alarmHit = 1;
    marks.Add(shown);
    marks.Add(Mark(2, QStringLiteral("hidden")));
    marks.Add(Mark(0, QStringLiteral("deleted")));
    const QByteArray text = Written(marks);
    EXPECT_EQ(text.count("<UserMark>"), 3);
    EXPECT_TRUE(
        text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<UserMarks>\r\n <UserMark>\r\n"
                        "  <valid>1</valid>\r\n  <symbol>24</symbol>\r\n"));
    EXPECT_TRUE(text.contains("  <coord>139.5000000000 35.2500000000</coord>\r\n </UserMark>\r\n"));
    EXPECT_TRUE(text.contains("<tel/>"));  // the hidden mark's empty tel

    CUserMarks back;
    // Reading appends, so this mark stays at index 0 and the file's marks follow: 1 + 2 = 3.
    back.Add(Mark(1, QStringLiteral("already here")));
    ASSERT_EQ(back.ReadFromMemory(text), 1);
    ASSERT_EQ(back.GetCount(), 3);
    const UserMark& m = back.GetAt(1);
    EXPECT_EQ(m.name, shown.name);
    EXPECT_EQ(m.tel, shown.tel);
    EXPECT_EQ(m.memo, shown.memo);  // CR LF survives the round trip
    EXPECT_EQ(m.oil, 1);
    EXPECT_EQ(m.water, 2);
    EXPECT_EQ(m.shower, 1);
    EXPECT_EQ(m.dust, 2);
    EXPECT_EQ(m.dangerspot, 1);
    // It was set to 1 before writing; the file does not carry it.
    EXPECT_EQ(m.alarmHit, 0);
    // 139.5 is exact in binary and in ten decimals, so equality holds without a tolerance.
    EXPECT_EQ(m.x, 139.5);
    EXPECT_EQ(back.GetAt(2).valid, 2);
}

// The rows cover a mark below unknown elements with a third number that is ignored, a single
// number that leaves y at 0, a missing valid, and a valid that is not a number. The last two count
// as deleted, yet the parse itself succeeds.
TEST(UserMarks, ReaderTable)
{
    struct Case {
        const char* text;
        int count;
        double x, y;
    } cases[] = {
        {"<a><b><UserMark><valid>1</valid><coord>1 2 3</coord></UserMark></b></a>", 1, 1, 2},
        {"<UserMarks><UserMark><valid>1</valid><coord>5</coord></UserMark></UserMarks>", 1, 5, 0},
        {"<UserMarks><UserMark><coord>5 6</coord></UserMark></UserMarks>", 0, 0, 0},
        {"<UserMarks><UserMark><valid>x</valid></UserMark></UserMarks>", 0, 0, 0},
    };
    for (const Case& c : cases) {
        CUserMarks marks;
        ASSERT_EQ(marks.ReadFromMemory(c.text), 1) << c.text;
        ASSERT_EQ(marks.GetCount(), c.count) << c.text;
        if (!c.count) continue;
        EXPECT_EQ(marks.GetAt(0).x, c.x);
        EXPECT_EQ(marks.GetAt(0).y, c.y);
    }
    CUserMarks marks;
    // XML that ends too early reports 0 and adds no mark.
    EXPECT_EQ(marks.ReadFromMemory("<UserMarks><UserMark>"), 0);
    EXPECT_EQ(marks.GetCount(), 0);
}

TEST(UserMarks, EmptyListAndSave)
{
    CUserMarks marks;
    const QByteArray text = Written(marks);
    EXPECT_TRUE(
        text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<UserMarks/>\r\n<!-- Generated on "));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usermarks.uxml"));
    marks.Add(Mark(1, QStringLiteral("a")));
    marks.modified = 1;
    ASSERT_EQ(marks.SaveFile(path), 1);
    EXPECT_EQ(marks.modified, 0);
    CUserMarks back;
    NavFileStatus status;
    ASSERT_EQ(back.LoadFile(path, &status), 1);
    EXPECT_EQ(status, NavFileStatus::kLoaded);
    EXPECT_EQ(back.GetCount(), 1);
    // An address that is not a local path is refused, which the status tells apart from a file
    // that could not be read.
    EXPECT_EQ(back.LoadFile(QStringLiteral("https://example.com/usermarks.uxml"), &status), 0);
    EXPECT_EQ(status, NavFileStatus::kRefused);
}

}  // namespace
