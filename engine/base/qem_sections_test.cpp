/*
 * Writes arrays, texts and blocks through the section helpers into a memory file, then reads them
 * back by the descriptors the writers filled in. The first test puts both descriptor forms after a
 * 10-byte prefix, so offsets must count from the base, and mixes plain and scrambled sections. The
 * second feeds descriptors and text counts that don't fit the file and checks the result and what
 * happens to the destination.
 */
#include "engine/base/qem_sections.h"

#include <gtest/gtest.h>

#include "engine/base/qem_block_data.h"
#include "engine/base/qem_bytes.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// A block of one int32 and a text, to see the helpers call through.
class TestBlock : public QemBlockData {
public:
    int32_t value = 0;
    // Stays -1 until ReadBlock runs, so a check on it also proves the call came through.
    int64_t lengthSeen = -1;
    int WriteBlock(CFile* file) override
    {
        uint8_t b[4];
        PutI32(b, value);
        file->Write(b, 4);
        return 1;
    }
    int ReadBlock(CFile* file, int64_t length) override
    {
        // Keeps the length handed in, which for a scrambled section must still be that of the
        // plain block.
        lengthSeen = length;
        uint8_t b[4];
        if (file->Read(b, 4) != 4) return 0;
        value = GetI32(b);
        return 1;
    }
};

TEST(Sections, ArraysTextsAndBlocksBothForms)
{
    ZuMemFile file;
    const uint8_t pad[10] = {};
    file.Write(pad, 10);  // the record starts at 10
    const uint64_t base = 10;
    const int32_t array[3] = {1, -2, 3};
    const QString text = QStringLiteral("テキスト");
    TestBlock block;
    block.value = 0x12345678;

    QemSectionDesc a, t, b, s, none;
    QemSectionDesc16 a16, t16, b16;
    WriteSection(&file, a, array, 4, 3, base, 0);
    WriteStringSection(&file, t, &text, base, 0);
    WriteBlockSection(&file, b, &block, base, 0);
    WriteBlockSection(&file, s, &block, base, kQemSectionScrambled);
    // Null data with a count of 3 must leave the descriptor absent.
    WriteSection(&file, none, nullptr, 4, 3, base, 0);
    WriteSection16(&file, a16, array, 4, 3, base, kQemSectionScrambled);
    WriteStringSection16(&file, t16, &text, base, kQemSectionScrambled);
    WriteBlockSection16(&file, b16, &block, base, 0);

    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.length, 12);
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(t.count, 4);
    // A text section holds its 4-byte count and then the code units: 4 + 4 * 2 = 12.
    EXPECT_EQ(t.length, 12);
    // The array took bytes 0 to 11 after the base, so the text follows at 12, not at file position
    // 22.
    EXPECT_EQ(t.offset, 12);
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(b.length, 4);
    EXPECT_TRUE(none.IsAbsent());
    EXPECT_EQ(a16.length, 12);
    EXPECT_EQ(a16.count, 3);
    // The count of a scrambled text stays plain.
    EXPECT_EQ(GetI32(file.GetBuffer() + base + t16.offset), 4);
    // Skips the count and compares the 8 bytes of the four code units, which would be equal if
    // scrambling had not happened.
    EXPECT_NE(std::memcmp(file.GetBuffer() + base + t16.offset + 4, text.utf16(), 8), 0);
    uint8_t stored[16];
    a16.Store(stored);
    // The 16-byte form stores the length before the count, the reverse of the 24-byte form.
    EXPECT_EQ(GetI32(stored), 12);
    EXPECT_EQ(GetI32(stored + 4), 3);

    int32_t back[3] = {};
    QString backText;
    TestBlock backBlock;
    EXPECT_EQ(ReadSection(&file, a, back, 4, 3, base, 0), 1);
    EXPECT_EQ(back[1], -2);
    EXPECT_EQ(ReadStringSection(&file, t, backText, base, 0), 1);
    EXPECT_EQ(backText, text);
    EXPECT_EQ(ReadBlockSection(&file, b, &backBlock, base, 0), 1);
    EXPECT_EQ(backBlock.value, 0x12345678);
    // Cleared so that the value left by the plain read can't satisfy the scrambled one.
    backBlock.value = 0;
    EXPECT_EQ(ReadBlockSection(&file, s, &backBlock, base, kQemSectionScrambled), 1);
    EXPECT_EQ(backBlock.value, 0x12345678);
    EXPECT_EQ(backBlock.lengthSeen, 4);
    std::fill(back, back + 3, 0);
    EXPECT_EQ(ReadSection16Ex(&file, a16, back, 4, 3, base, kQemSectionScrambled), 1);
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(ReadStringSection16Ex(&file, t16, backText, base, kQemSectionScrambled), 1);
    EXPECT_EQ(backText, text);
    EXPECT_EQ(ReadBlockSection16(&file, b16, &backBlock, base, 0), 1);
    // The older key gives other bytes, without an error.
    EXPECT_EQ(ReadStringSection16(&file, t16, backText, base, kQemSectionScrambled), 1);
    EXPECT_NE(backText, text);
}

TEST(Sections, MismatchesAndBoundsLeaveOrZeroTheDestination)
{
    ZuMemFile file;
    const int32_t array[2] = {5, 6};
    QemSectionDesc d;
    WriteSection(&file, d, array, 4, 2, 0, 0);

    int32_t out[2] = {9, 9};
    EXPECT_EQ(ReadSection(&file, d, out, 4, 3, 0, 0), 0);  // count differs: untouched
    EXPECT_EQ(out[0], 9);
    QemSectionDesc beyond = d;
    // Far past the 8 bytes written; count and length still match, so only the bounds check can
    // refuse it.
    beyond.offset = 1 << 30;
    EXPECT_EQ(ReadSection(&file, beyond, out, 4, 2, 0, 0), 0);  // outside: zeroed
    EXPECT_EQ(out[0], 0);
    QemSectionDesc negative = d;
    negative.offset = -4;
    EXPECT_EQ(ReadSection(&file, negative, out, 4, 2, 0, 0), 0);

    // Text counts outside 1..0x4000000, or longer than the file.
    for (int32_t n : {0, -1, 0x4000001, 100}) {
        ZuMemFile t;
        uint8_t b[8];
        PutI32(b, n);
        PutI32(b + 4, 0x00410041);
        t.Write(b, 8);
        t.SeekToBegin();
        // Old content makes it visible that a refused count empties the text.
        QString text = QStringLiteral("old");
        EXPECT_EQ(ReadStringData(&t, text, 0), 0) << n;
        EXPECT_TRUE(text.isEmpty()) << n;
    }
    QString text;
    // The length lies within the file here, so the zero count alone has to cause the refusal.
    QemSectionDesc zeroCount{0, 0, 8, 0};
    EXPECT_EQ(ReadStringSection(&file, zeroCount, text, 0, 0), 0);
    EXPECT_EQ(ReadBlockSection(&file, d, nullptr, 0, 0), 0);
    TestBlock block;
    // Claims 2^40 bytes in an 8-byte file; the size must be refused before a buffer is allocated
    // for descrambling.
    QemSectionDesc hugeBlock{1, 0, int64_t{1} << 40, 0};
    EXPECT_EQ(ReadBlockSection(&file, hugeBlock, &block, 0, kQemSectionScrambled), 0);
}

}  // namespace
