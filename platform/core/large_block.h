#pragma once

// Memory for stores that fill many megabytes at once (a document tree of
// a large file): blocks of whole 2 MB pages are mapped on a 2 MB border
// and asked for in huge pages where the system has them, so filling them
// costs a fault per 2 MB instead of per 4 KB. Other sizes come from the
// ordinary heap.

#include <cstddef>

namespace LargeBlock {

inline constexpr size_t kHugePage = size_t(2) * 1024 * 1024;

// True when a block of this size is mapped rather than taken from the heap.
bool IsMapped(size_t size);

// A block of at least `size` bytes, or nullptr when there is no memory.
void* Allocate(size_t size);

// Gives back a block from Allocate; `size` is the size it was asked with.
void Free(void* block, size_t size);

}  // namespace LargeBlock
