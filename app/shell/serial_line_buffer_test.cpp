#include "app/shell/serial_line_buffer.h"

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <cstring>

namespace {

// Feeds chunks as a port would hand them over and collects the non-empty lines.
QList<QByteArray> Feed(SerialLineBuffer& b, const QList<QByteArray>& chunks)
{
    QList<QByteArray> lines;
    for (QByteArray chunk : chunks) {
        while (!chunk.isEmpty()) {
            const int n = std::min<int>(b.FreeCount(), static_cast<int>(chunk.size()));
            std::memcpy(b.FreeSpace(), chunk.constData(), static_cast<size_t>(n));
            b.Commit(n);
            chunk.remove(0, n);
            QByteArray line;
            while (b.TakeLine(line))
                if (!line.isEmpty()) lines << line;
        }
    }
    return lines;
}

TEST(SerialLineBuffer, Lines)
{
    const struct {
        const char* name;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
    } cases[] = {
        {"split across reads", {"!AIVDM,1,1,,A,1", "5M67,0*5C\r\n"}, {"!AIVDM,1,1,,A,15M67,0*5C"}},
        {"CR LF runs", {"a\r\n\r\nb\n\rc\r"}, {"a", "b", "c"}},
        {"no line end yet", {"abc"}, {}},
        {"non-printables dropped",
         {QByteArray("a\x01\x7f"
                     "b\x00"
                     "c\xff\n",
                     9)},
         {"abc"}},
        {"CR then LF in the next read", {"x\r", "\ny\n"}, {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialLineBuffer b;
        EXPECT_EQ(Feed(b, c.chunks), c.lines);
    }
}

TEST(SerialLineBuffer, LimitsAndOverflow)
{
    SerialLineBuffer b;
    // A line of 2,000 characters keeps its first 1,023.
    QList<QByteArray> lines = Feed(b, {QByteArray(2000, 'x') + "\n"});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QByteArray(SerialLineBuffer::kMaxLine, 'x'));
    // 4,096 bytes without a line end are dropped; the next line is whole.
    lines = Feed(b, {QByteArray(SerialLineBuffer::kSize, 'g'), "good\n"});
    EXPECT_EQ(lines, QList<QByteArray>{"good"});
    EXPECT_EQ(b.Count(), 0);
    // More garbage than fits, in one read.
    lines = Feed(b, {QByteArray(10000, 'g') + "\nok\n"});
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "ok");
}

}  // namespace
