/*
 * Checks the header and the white fill for several requested depths, then the refusal of an empty
 * size.
 */
#include "util/gfx/dib_section.h"

#include <gtest/gtest.h>

TEST(MakeDibSection, HeaderAndWhitePixelsByDepth)
{
    struct Case {
        int bits, depth;
        DWORD size;  // rows of 10 pixels, 3 high
    };
    // Rows are padded to four bytes: 10 pixels take 30 bytes at 24 bits, stored as 32; 10 at 8
    // bits, stored as 12; 2 at 1 bit, stored as 4.
    const Case cases[] = {{24, 24, 3 * 32}, {32, 24, 3 * 32}, {8, 8, 3 * 12}, {1, 1, 3 * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Room for the colour table at 8 bits or less, as the caller gives.
        struct {
            BITMAPINFO info;
            // BITMAPINFO already holds one entry, so 255 more make the 256 of an 8-bit table.
            RGBQUAD rest[255];
        } block{};
        BITMAPINFO& info = block.info;
        void* pixels = nullptr;
        HBITMAP section = MakeDibSection(nullptr, 10, 3, c.bits, &info, &pixels);
        ASSERT_NE(section, nullptr);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(info.bmiHeader.biSize, 40u);
        EXPECT_EQ(info.bmiHeader.biWidth, 10);
        EXPECT_EQ(info.bmiHeader.biHeight, 3);
        EXPECT_EQ(info.bmiHeader.biPlanes, 1);
        EXPECT_EQ(info.bmiHeader.biBitCount, c.depth);
        EXPECT_EQ(info.bmiHeader.biCompression, BI_RGB);
        EXPECT_EQ(info.bmiHeader.biSizeImage, c.size);
        if (c.depth == 24) {
            const auto* p = static_cast<const uint8_t*>(pixels);
            // Covers the pixels of one row and stops before its two padding bytes.
            for (int i = 0; i < 30; ++i) EXPECT_EQ(p[i], 0xFF) << i;
        }
        DeleteObject(section);
    }
    BITMAPINFO info;
    // Starts non-null, so the check proves that a failed call clears it.
    void* pixels = &info;
    EXPECT_EQ(MakeDibSection(nullptr, 0, 3, 24, &info, &pixels), nullptr);
    EXPECT_EQ(pixels, nullptr);
}
