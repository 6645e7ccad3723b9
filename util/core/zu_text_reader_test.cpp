/*
 * Runs the reader and the whole-file conversion on in-memory files and fixtures, comparing results
 * byte for byte or character for character. The helpers wrap bytes in a rewound memory file and
 * collect lines until the reader returns 0, so most line tests reduce to one comparison. The write
 * tests also depend on when buffered bytes reach the file: at destruction, Detach, Flush or a full
 * buffer.
 */
#include "util/core/zu_text_reader.h"

#include <cstring>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "util/core/zu_file.h"

namespace {

// Rewound because writing leaves the position at the end, while the reader looks for a mark at
// position 0 only. A plain literal stops at its first NUL when it becomes a QByteArray, so input
// with NULs is passed with its length.
std::unique_ptr<CFile> MemoryOf(const QByteArray& bytes)
{
    auto f = std::make_unique<ZuMemFile>(true);
    f->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    f->SeekToBegin();
    return f;
}

// Keeps the return code beside the text, which tells an empty line (1, "") from the end (0, "").
// The limit of ten calls stops a reader that never reports the end.
std::vector<std::pair<int, QByteArray>> NarrowLines(const QByteArray& bytes, int size)
{
    ZuTextReader r(MemoryOf(bytes));
    std::vector<std::pair<int, QByteArray>> out;
    std::vector<char> buf(static_cast<size_t>(size));
    for (int i = 0; i < 10; ++i) {
        const int rc = r.ReadLineA(buf.data(), size);
        out.emplace_back(rc, QByteArray(buf.data()));
        if (rc == 0) break;
    }
    return out;
}

// The call that returns 0 adds nothing, so the list holds real lines only.
QStringList WideLines(std::unique_ptr<CFile> file)
{
    ZuTextReader r(std::move(file));
    QStringList out;
    QString line;
    while (r.ReadLine(line)) out << line;
    return out;
}

// A fixture that cannot be opened gives an empty array, so the comparison fails instead of the
// helper.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ZuTextReader, NarrowLines)
{
    using L = std::vector<std::pair<int, QByteArray>>;
    EXPECT_EQ(NarrowLines("ab\r\ncd", 100), (L{{1, "ab"}, {1, "cd"}, {0, ""}}));
    // Ctrl-Z after the last line end is not a line.
    EXPECT_EQ(NarrowLines("ab\n\x1a", 100), (L{{1, "ab"}, {0, ""}}));
    // With two Ctrl-Z bytes stored, the test for exactly one does not apply, and they come back as
    // a line.
    EXPECT_EQ(NarrowLines("ab\n\x1a\x1a", 100), (L{{1, "ab"}, {1, "\x1a\x1a"}, {0, ""}}));
    // A long line comes in pieces of size - 1 bytes.
    EXPECT_EQ(NarrowLines("0123456789\r\nx", 4),
              (L{{1, "012"}, {1, "345"}, {1, "678"}, {1, "9"}, {1, "x"}, {0, ""}}));
    EXPECT_EQ(NarrowLines("\n\n", 100), (L{{1, ""}, {1, ""}, {0, ""}}));
    EXPECT_EQ(NarrowLines("", 100), (L{{0, ""}}));
}

TEST(ZuTextReader, MarksAndEncodings)
{
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow, and the letter a is one. The length 8 is the 2-byte mark plus three 2-byte units.
    EXPECT_EQ(WideLines(MemoryOf(QByteArray("\xFF\xFE"
                                            "a\0\r\0\n\0",
                                            8))),
              QStringList{u"a"_qs});
    EXPECT_EQ(WideLines(MemoryOf(QByteArray("\xFE\xFF"
                                            "\0a\0\r\0\n",
                                            8))),
              QStringList{u"a"_qs});
    // E6 B5 B7 carries the bits 6, 35 and 37 (hex), which join to U+6D77.
    EXPECT_EQ(WideLines(MemoryOf("\xEF\xBB\xBF\xE6\xB5\xB7\n")), QStringList{u"海"_qs});
    // CP932 made by iconv; a UTF-8 file without a mark that is not valid
    // CP932 is still read as UTF-8.
    EXPECT_EQ(WideLines(MemoryOf(Fixture("lines_cp932.txt"))), (QStringList{u"東京湾"_qs, u"水深,12.5"_qs}));
    EXPECT_EQ(WideLines(MemoryOf(Fixture("lines_utf8_nomark.txt"))),
              (QStringList{u"日本語,12.5"_qs, u"depth"_qs}));

    ZuTextReader empty(MemoryOf(""));
    EXPECT_EQ(empty.EncodingMode(), ZuTextReader::kAnsi);
    char16_t buf[8];
    EXPECT_EQ(empty.ReadLine(buf, 8), 0);
    // A two-byte mark that is not one leaves the file at its start.
    ZuTextReader notMark(MemoryOf("\xEF\xBBx\n"));
    EXPECT_EQ(notMark.EncodingMode(), ZuTextReader::kAnsi);
    // Three bytes were read before the mismatch showed, so position 0 proves the rewind.
    EXPECT_EQ(notMark.GetPosition(), 0u);
}

TEST(ZuTextReader, PositionReadBytesAndSeek)
{
    ZuTextReader r(MemoryOf("line1\r\nline2\r\nline3\r\n"));
    char buf[32];
    ASSERT_EQ(r.ReadLineA(buf, 32), 1);
    // The whole 21-byte file is already in the buffer here, so 7 comes from subtracting the 14
    // unread bytes.
    EXPECT_EQ(r.GetPosition(), 7u);
    EXPECT_EQ(r.ReadBytes(buf, 3), 1);
    EXPECT_EQ(std::string(buf, 3), "lin");
    // The request is larger than buf, but only 21 - 10 = 11 bytes are left to copy before the end
    // is reported.
    EXPECT_EQ(r.ReadBytes(buf, 100), 0);
    EXPECT_EQ(r.Seek(14, CFile::begin), 14u);
    ASSERT_EQ(r.ReadLineA(buf, 32), 1);
    EXPECT_STREQ(buf, "line3");
}

TEST(ZuTextReader, WritesCp932OrUtf8WithoutMarkOrLineEnd)
{
    QTemporaryDir dir;
    const QString name = dir.path() + u"/out.txt"_qs;
    {
        // The inner block ends the writer's life, which flushes and closes the file before QFile
        // reads it.
        auto f = ZuFile::CreateNew(name);
        ZuTextReader w(std::move(f));
        EXPECT_EQ(w.WriteLine(QString()), 0);
        EXPECT_EQ(w.WriteLine(u""_qs), 1);
        EXPECT_EQ(w.WriteLine(u"東京湾\r\n"_qs), 1);
        EXPECT_EQ(w.WriteTextA("\x90\x85\x90\x5b,12.5\r\n"), 1);
        // Three 2-byte characters and CR LF make 8 bytes, the raw line adds 11, and the null and
        // empty texts add none. The 19 bytes are still pending, so the position must include them.
        EXPECT_EQ(w.GetPosition(), 19u);
    }
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Fixture("lines_cp932.txt"));

    // A file that began with a UTF-8 mark is continued in UTF-8.
    ZuTextReader u(MemoryOf("\xEF\xBB\xBF"));
    // Moves behind the mark and empties the buffer before the switch to writing.
    u.Seek(0, CFile::end);
    u.WriteLine(u"海"_qs);
    auto back = u.Detach();
    back->SeekToBegin();
    char bytes[8] = {};
    // Eight bytes are asked for and six exist: the 3-byte mark and one 3-byte character, which
    // Detach had to flush.
    EXPECT_EQ(back->Read(bytes, 8), 6u);
    EXPECT_EQ(QByteArray(bytes, 6), QByteArray("\xEF\xBB\xBF\xE6\xB5\xB7"));

    // Output larger than the buffer is written as it fills.
    ZuTextReader big(std::make_unique<ZuMemFile>(true));
    const QByteArray chunk(1000, 'x');
    for (int i = 0; i < 300; ++i) big.WriteTextA(chunk.constData());
    // Of the 300000 bytes, one full buffer of 262144 has been written; the other 37856 wait for
    // Flush.
    EXPECT_EQ(big.File()->GetLength(), static_cast<uint64_t>(ZuTextReader::kBufferSize));
    big.Flush();
    EXPECT_EQ(big.File()->GetLength(), 300000u);
}

TEST(ZuTextReader, ConvertToWideByMarkOrDeclaration)
{
    struct Case {
        const char* fixture;
        QString expected;
    } cases[] = {
        {"xml_utf8.xml", u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>日本語の海図</a>\n"_qs},
        {"xml_sjis.xml", u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<a>日本語の海図～</a>\n"_qs},
        {"xml_eucjp.xml", u"<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<a>日本語の海図</a>\n"_qs},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CFile> src = MemoryOf(Fixture(c.fixture));
        std::unique_ptr<CFile> wide(ZuFile::ConvertToWide(src.get()));
        ASSERT_TRUE(wide) << c.fixture;
        // A conversion must yield a separate object, since src and wide each delete what they
        // hold.
        ASSERT_NE(wide.get(), src.get());
        const uint64_t n = wide->GetLength();
        std::vector<char16_t> units(n / 2);
        wide->Read(units.data(), static_cast<unsigned>(n));
        // The zero unit at the end is also what stops fromUtf16 below, which is given no length.
        ASSERT_EQ(units.back(), 0) << c.fixture;
        EXPECT_EQ(QString::fromUtf16(units.data()), c.expected) << c.fixture;
    }
    // UTF-16 BE with a mark is swapped; UTF-16 LE is returned as it is.
    std::unique_ptr<CFile> be = MemoryOf(QByteArray("\xFE\xFF\0<\0a", 6));
    std::unique_ptr<CFile> wide(ZuFile::ConvertToWide(be.get()));
    char16_t units[3] = {};
    // The two swapped units and the terminator fill exactly these 6 bytes.
    wide->Read(units, 6);
    EXPECT_EQ(QString::fromUtf16(units), u"<a"_qs);
    std::unique_ptr<CFile> le = MemoryOf(QByteArray("\xFF\xFE<\0", 4));
    // The result is compared and not wrapped, because le still owns the file. It comes back
    // positioned behind its 2-byte mark.
    EXPECT_EQ(ZuFile::ConvertToWide(le.get()), le.get());
    EXPECT_EQ(le->GetPosition(), 2u);
    std::unique_ptr<CFile> one = MemoryOf("x");
    // One byte is too short for a mark, so the same file is returned, again without a new owner.
    EXPECT_EQ(ZuFile::ConvertToWide(one.get()), one.get());
    EXPECT_EQ(ZuFile::ConvertToWide(nullptr), nullptr);

    EXPECT_TRUE(ZuFile::LoadXmlAsWide(QStringLiteral(KIV_TESTDATA "/xml_sjis.xml")));
    EXPECT_FALSE(ZuFile::LoadXmlAsWide(QStringLiteral(KIV_TESTDATA "/none.xml")));
}
