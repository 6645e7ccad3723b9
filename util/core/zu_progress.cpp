/*
 * Resets the stop state for each operation and widens count / divisor to an all-ones mask, 8128 /
 * 127 = 64 giving 127.
 */
#include "util/core/zu_progress.h"

#include <bit>

int ZuProgress::Begin(int flags, int, int, int, int)
{
    stop_ = 0;
    confirmStop_ = (flags & 16) ? 1 : 0;
    return 0;
}

unsigned ZuProgress::UpdateMaskFor(unsigned count, unsigned divisor, unsigned minimum)
{
    const unsigned q = count / divisor;
    if (q < minimum) return minimum;
    const unsigned top = std::bit_floor(q);
    return top | (top - 1);
}
