/*
 * Checks the record view against bytes packed outside C++, so a field read at a wrong offset gives
 * a wrong value, then tries refused input and leader counts outside the range.
 */
#include "engine/paint/text_box_value.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

namespace {

// Written by python3's struct module, independently of our layout:
// struct.pack('<iiIIfifi4f4fiIfBBBBfBBBBff8x', 104, 8, 0, 0xFF, 0.5, -2**31, 1.5, 7,
//             1, 2, 3, 4, -1, -2, -3, -4, 0, 0xFF00, 0.25, 1, 3, 1, 0, 2.0, 200, 5, 1, 9, 3.0, 0.75)
const char kRecordHex[] =
    "680000000800000000000000ff0000000000003f000000800000c03f070000000000803f000000400000404000008040"
    "000080bf000000c0000040c0000080c00000000000ff00000000803e0103010000000040c8050109000040400000403f"
    "0000000000000000";

// Each call decodes a new array, so a test may alter its bytes.
QByteArray Record() { return QByteArray::fromHex(kRecordHex); }

}  // namespace

TEST(TextBoxValue, ReadsEveryFieldAtItsOffset)
{
    const QByteArray bytes = Record();
    // fromHex skips characters that are not hex digits, so a damaged literal shows up here as a
    // wrong length.
    ASSERT_EQ(bytes.size(), 104);
    TextBoxValue v;
    ASSERT_TRUE(TextBoxValue::Read(bytes.constData(), int(bytes.size()), v));
    EXPECT_EQ(v.Size(), 104);
    EXPECT_EQ(v.Kind(), 8);
    EXPECT_EQ(v.PenStyle(), 0u);
    EXPECT_EQ(v.PenColor(), 0xFFu);
    EXPECT_FLOAT_EQ(v.PenWidth(), 0.5f);
    // The packed -2**31 has only the top bit set, hence the unsigned comparison.
    EXPECT_EQ(uint32_t(v.FillColor()), 0x80000000u);
    EXPECT_FLOAT_EQ(v.Gap(), 1.5f);
    EXPECT_EQ(v.RawLeaderCount(), 7);
    EXPECT_EQ(v.LeaderCount(), 4) << "the record holds four offsets";
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v.OffsetX(i), float(i + 1));
        EXPECT_FLOAT_EQ(v.OffsetY(i), -float(i + 1));
    }
    EXPECT_EQ(v.LeaderPenStyle(), 0);
    EXPECT_EQ(v.LeaderColor(), 0xFF00u);
    EXPECT_FLOAT_EQ(v.LeaderWidth(), 0.25f);
    EXPECT_EQ(v.FixedSize(), 1);
    EXPECT_EQ(v.TextFlags(), 3);
    // Not a byte of its own: it is 1 because the text flags, 3, are nonzero.
    EXPECT_EQ(v.Pinned(), 1);
    EXPECT_EQ(v.Square(), 1);
    EXPECT_FLOAT_EQ(v.Margin(), 2.0f);
    EXPECT_EQ(v.FillAlpha(), 200);
    EXPECT_EQ(v.ArrowKind(), 5);
    EXPECT_EQ(v.ArrowAtAnchor(), 1);
    EXPECT_FLOAT_EQ(v.ArrowSize(), 3.0f);
    EXPECT_FLOAT_EQ(v.LeaderGap(), 0.75f);
}

TEST(TextBoxValue, RefusesShortOrWronglyTaggedValues)
{
    QByteArray bytes = Record();
    TextBoxValue v;
    EXPECT_FALSE(TextBoxValue::Read(bytes.constData(), 103, v)) << "nothing reads past a short cell";
    EXPECT_FALSE(TextBoxValue::Read(nullptr, 104, v));
    // The low byte of the little-endian tag: 104 becomes 108 while the size stays 104, so only the
    // tag check can refuse.
    bytes[0] = char(108);
    EXPECT_FALSE(TextBoxValue::Read(bytes.constData(), int(bytes.size()), v));
    EXPECT_FALSE(v.IsValid()) << "a refused read leaves the value unset";
}

TEST(TextBoxValue, NegativeLeaderCountMeansNoLeader)
{
    DbTextBoxRecord r;
    r.tag = 104;
    r.p14 = -3;
    EXPECT_EQ(TextBoxValue(r).LeaderCount(), 0);
    // A count within 0..4 passes unchanged; with -3 giving 0 here and 7 giving 4 above, each
    // branch of the clamp is run.
    r.p14 = 2;
    EXPECT_EQ(TextBoxValue(r).LeaderCount(), 2);
}
