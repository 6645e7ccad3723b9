#include "platform/core/large_block.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace LargeBlock {

bool IsMapped(size_t size)
{
#if defined(__linux__)
    return size >= kHugePage && size % kHugePage == 0;
#else
    (void)size;
    return false;
#endif
}

void* Allocate(size_t size)
{
#if defined(__linux__)
    if (IsMapped(size)) {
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
#endif
    return std::malloc(size);
}

void Free(void* block, size_t size)
{
    if (!block) return;
#if defined(__linux__)
    if (IsMapped(size)) {
        munmap(block, size);
        return;
    }
#endif
    std::free(block);
}

}  // namespace LargeBlock
