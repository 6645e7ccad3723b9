#include "platform/core/large_block.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace LargeBlock {

namespace {

#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it
#endif

struct Kept {
    void* block;
    size_t size;
};

// Blocks given back, newest last; shared by every thread.
struct Cache {
    std::mutex lock;
    std::vector<Kept> blocks;
    size_t bytes = 0;
    size_t limit = kDefaultCacheLimit;
};

Cache& TheCache()
{
    static Cache* cache = new Cache;  // never destroyed: blocks may come back during exit
    return *cache;
}

std::atomic<bool> canPopulate{true};

void* MapAligned(size_t size)
{
    // Mapped with room to start on a 2 MB border; the rest goes back.
    const size_t span = size + kHugePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    if (aligned > start) munmap(m, aligned - start);
    if (aligned + size < start + span)
        munmap(reinterpret_cast<void*>(aligned + size), start + span - aligned - size);
    // Only advice: without transparent huge pages the block still works.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Gives back kept blocks, oldest first, until at most `keep` bytes are kept.
void TrimTo(Cache& c, size_t keep)
{
    std::vector<Kept> gone;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        size_t i = 0;
        while (i < c.blocks.size() && c.bytes > keep) {
            c.bytes -= c.blocks[i].size;
            gone.push_back(c.blocks[i++]);
        }
        c.blocks.erase(c.blocks.begin(), c.blocks.begin() + static_cast<ptrdiff_t>(i));
    }
    for (const Kept& k : gone) munmap(k.block, k.size);
}
#endif

}  // namespace

bool IsMapped(size_t size)
{
#if defined(__linux__)
    return size >= kHugePage && size % kHugePage == 0;
#else
    (void)size;
    return false;
#endif
}

void* Allocate(size_t size, bool* fresh)
{
    if (fresh) *fresh = true;
#if defined(__linux__)
    if (IsMapped(size)) {
        Cache& c = TheCache();
        {
            std::lock_guard<std::mutex> guard(c.lock);
            // The newest kept block of the size: its pages are the likeliest still there.
            for (size_t i = c.blocks.size(); i-- > 0;) {
                if (c.blocks[i].size != size) continue;
                void* block = c.blocks[i].block;
                c.blocks.erase(c.blocks.begin() + static_cast<ptrdiff_t>(i));
                c.bytes -= size;
                if (fresh) *fresh = false;
                return block;
            }
        }
        return MapAligned(size);
    }
#endif
    return std::malloc(size);
}

void Free(void* block, size_t size)
{
    if (!block) return;
#if defined(__linux__)
    if (IsMapped(size)) {
        Cache& c = TheCache();
        {
            std::lock_guard<std::mutex> guard(c.lock);
            if (c.bytes + size <= c.limit) {
                // Kept filled; the system may take the pages back when short of
                // memory (a later write then gets a fresh page, as any would).
                madvise(block, size, MADV_FREE);
                c.blocks.push_back({block, size});
                c.bytes += size;
                return;
            }
        }
        munmap(block, size);
        return;
    }
#endif
    std::free(block);
}

void Prepare(void* p, size_t n)
{
#if defined(__linux__)
    if (!p || n == 0 || !canPopulate.load(std::memory_order_relaxed)) return;
    // The range must start on a page; what it covers of a partial page is faulted anyway.
    const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(4095);
    const uintptr_t end = reinterpret_cast<uintptr_t>(p) + n;
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        canPopulate.store(false, std::memory_order_relaxed);
#else
    (void)p;
    (void)n;
#endif
}

void SetCacheLimit(size_t bytes)
{
#if defined(__linux__)
    Cache& c = TheCache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.limit = bytes;
    }
    TrimTo(c, bytes);
#else
    (void)bytes;
#endif
}

size_t CachedBytes()
{
#if defined(__linux__)
    Cache& c = TheCache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.bytes;
#else
    return 0;
#endif
}

void Trim()
{
#if defined(__linux__)
    TrimTo(TheCache(), 0);
#endif
}

}  // namespace LargeBlock
