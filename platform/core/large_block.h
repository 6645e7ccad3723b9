#pragma once

// Memory for stores that fill many megabytes at once (a document tree of
// a large file): blocks of whole 2 MB pages are mapped on a 2 MB border
// and asked for in huge pages where the system has them, so filling them
// costs a fault per 2 MB instead of per 4 KB. Other sizes come from the
// ordinary heap.
//
// Where the system gives no huge pages, fresh memory is the dear part of a
// large store: every 4 KB page is faulted in and cleared. So mapped blocks
// given back are kept for the next store, up to a limit (their pages stay
// filled, and the system may still take them back when it runs short), and
// a store asks for the pages it is about to fill in one call instead of a
// fault each (Prepare).

#include <cstddef>

namespace LargeBlock {

inline constexpr size_t kHugePage = size_t(2) * 1024 * 1024;
// Bytes of given-back blocks kept for reuse unless SetCacheLimit says else.
inline constexpr size_t kDefaultCacheLimit = size_t(128) * 1024 * 1024;

// True when a block of this size is mapped rather than taken from the heap.
bool IsMapped(size_t size);

// A block of at least `size` bytes, or nullptr when there is no memory.
// *fresh (when given) is true when its pages are yet to be faulted in, false
// when the block is a kept one whose pages are there already.
void* Allocate(size_t size, bool* fresh = nullptr);

// Gives back a block from Allocate; `size` is the size it was asked with.
void Free(void* block, size_t size);

// Faults in the pages of [p, p + n) of a mapped block now, in one call; only
// advice: where the system cannot, the pages come on first touch as usual.
void Prepare(void* p, size_t n);

// The most bytes of given-back blocks kept for reuse; 0 keeps none (and
// gives back what is kept above the new limit).
void SetCacheLimit(size_t bytes);
size_t CachedBytes();
// Gives every kept block back to the system.
void Trim();

}  // namespace LargeBlock
