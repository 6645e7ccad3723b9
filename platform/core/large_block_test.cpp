#include "platform/core/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(LargeBlock, WholeHugePagesAreMappedOnTheirBorderOthersComeFromTheHeap)
{
    const struct {
        size_t size;
        bool mapped;
    } cases[] = {
        {64 * 1024, false},
        {LargeBlock::kHugePage - 8, false},
        {LargeBlock::kHugePage, true},
        {LargeBlock::kHugePage + 4096, false},
        {2 * LargeBlock::kHugePage, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LargeBlock::IsMapped(c.size), c.mapped) << c.size;
        auto* p = static_cast<unsigned char*>(LargeBlock::Allocate(c.size));
        ASSERT_NE(p, nullptr) << c.size;
        if (c.mapped) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % LargeBlock::kHugePage, 0u) << c.size;
        }
        // Every byte is there to write, first and last included.
        std::memset(p, 0xA5, c.size);
        EXPECT_EQ(p[0], 0xA5);
        EXPECT_EQ(p[c.size - 1], 0xA5);
        LargeBlock::Free(p, c.size);
    }
    LargeBlock::Free(nullptr, LargeBlock::kHugePage);
}
