#include "util/gfx/zu_dib_gray.h"

#include <gtest/gtest.h>

#include "util/core/zu_progress.h"

namespace {

// A 3 x 2 24-bit DIB: red, green, blue on the bottom row; white, black,
// grey 128 on the top row.
ZuDibPtr Sample()
{
    ZuDibPtr dib = ZuDib::Alloc(3, 2, 24, 0);
    uint8_t* p = ZuDib::Bits(dib.get());
    const uint8_t rows[2][9] = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 128, 128, 128}};
    const int64_t stride = ZuDib::RowBytes(dib.get());
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 9; ++i) p[r * stride + i] = rows[r][i];
    return dib;
}

TEST(ZuDibGray, EightAndFourBitCopiesByTheOneRule)
{
    ZuDibPtr dib = Sample();
    dib->biXPelsPerMeter = 3937;
    int code = -1;
    ZuDibPtr g8 = ZuDib::ToGray(dib.get(), 8, nullptr, &code);
    ASSERT_TRUE(g8);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g8->biClrUsed, 256u);
    EXPECT_EQ(g8->biXPelsPerMeter, 3937);
    const uint8_t* p = ZuDib::Bits(g8.get());
    const int64_t stride = ZuDib::RowBytes(g8.get());
    EXPECT_EQ(p[0], 76);
    EXPECT_EQ(p[1], 150);
    EXPECT_EQ(p[2], 28);
    EXPECT_EQ(p[stride], 255);
    EXPECT_EQ(p[stride + 1], 0);
    EXPECT_EQ(p[stride + 2], 128);

    // Four bits: even columns in the high nibble, the table in steps of 17.
    ZuDibPtr g4 = ZuDib::ToGray(dib.get(), 4, nullptr, &code);
    ASSERT_TRUE(g4);
    EXPECT_EQ(g4->biClrUsed, 16u);
    EXPECT_EQ(ZuDib::Colors(g4.get())[15].rgbRed, 255);
    const uint8_t* q = ZuDib::Bits(g4.get());
    EXPECT_EQ(q[0], (76 >> 4) << 4 | (150 >> 4));
    EXPECT_EQ(q[1] >> 4, 28 >> 4);
    // Too shallow a source gives nothing and leaves the code alone.
    ZuDibPtr one = ZuDib::Alloc(4, 4, 1, 2);
    code = 5;
    EXPECT_EQ(ZuDib::ToGray(one.get(), 4, nullptr, &code), nullptr);
    EXPECT_EQ(code, 5);
}

class StopNow : public ZuProgress {
public:
    unsigned GetUpdateMask(unsigned) override { return 0; }
    int SetPos(int, int) override { return 1; }
};

TEST(ZuDibGray, AStopAtARowReportEndsWithCodeNine)
{
    // Mask 0 reports no row ((i AND 0) is never 1): the copy completes.
    ZuDibPtr dib = Sample();
    StopNow never;
    int code = -1;
    EXPECT_TRUE(ZuDib::ToGray(dib.get(), 8, &never, &code));

    class StopAtRowOne : public StopNow {
    public:
        unsigned GetUpdateMask(unsigned) override { return 1; }
    } stop;
    EXPECT_EQ(ZuDib::ToGray(dib.get(), 8, &stop, &code), nullptr);
    EXPECT_EQ(code, 9);
}

}  // namespace
