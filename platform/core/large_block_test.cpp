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

TEST(LargeBlock, GivenBackBlocksAreKeptUpToTheLimitAndComeBackFilled)
{
    const size_t size = 2 * LargeBlock::kHugePage;
    LargeBlock::Trim();
    LargeBlock::SetCacheLimit(size);
    bool fresh = false;
    auto* a = static_cast<unsigned char*>(LargeBlock::Allocate(size, &fresh));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(fresh);
    // Asking for pages ahead of filling them changes nothing of the block.
    LargeBlock::Prepare(a + 100, 70000);
    std::memset(a, 0x5A, size);
    auto* b = static_cast<unsigned char*>(LargeBlock::Allocate(size));
    ASSERT_NE(b, nullptr);
    LargeBlock::Free(a, size);
    EXPECT_EQ(LargeBlock::CachedBytes(), size);
    // Past the limit a block goes back to the system.
    LargeBlock::Free(b, size);
    EXPECT_EQ(LargeBlock::CachedBytes(), size);
    // Another size is not served from the kept one.
    auto* other = static_cast<unsigned char*>(LargeBlock::Allocate(LargeBlock::kHugePage, &fresh));
    EXPECT_TRUE(fresh);
    LargeBlock::Free(other, LargeBlock::kHugePage);
    auto* again = static_cast<unsigned char*>(LargeBlock::Allocate(size, &fresh));
    EXPECT_EQ(again, a);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(LargeBlock::CachedBytes(), 0u);
    std::memset(again, 0x3C, size);
    EXPECT_EQ(again[size - 1], 0x3C);
    LargeBlock::Free(again, size);
    // Trim and a smaller limit give the kept blocks back.
    LargeBlock::SetCacheLimit(0);
    EXPECT_EQ(LargeBlock::CachedBytes(), 0u);
    LargeBlock::SetCacheLimit(LargeBlock::kDefaultCacheLimit);
    LargeBlock::Free(LargeBlock::Allocate(size), size);
    EXPECT_EQ(LargeBlock::CachedBytes(), size);
    LargeBlock::Trim();
    EXPECT_EQ(LargeBlock::CachedBytes(), 0u);
}
