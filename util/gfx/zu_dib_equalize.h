#pragma once
// Histogram equalisation of packed DIBs.

#include <cstddef>

namespace ZuDib {

// Equalises the histogram of an 8-bit DIB, or of each channel of a 24-bit
// one, in place (`size` bytes from the header on); bits 8 or 24 restricts
// it to that depth. 0 for other depths or a block shorter than its rows.
int EqualizeHistogram(void* dib, size_t size, int onlyBits = 0);

}  // namespace ZuDib
