#pragma once
// The decode budget on a libjpeg decompressor: libjpeg calls the progress
// monitor for every row it gives and, for multi-scan files, for every row
// of every scan it takes in before the first, so a decode past the time
// budget ends there through the error manager's exit (which must not
// return). The size is checked by the caller against the pixel budget once
// the header is read.

#include <cstdio>

#include <jpeglib.h>

#include "platform/gfx/decode_budget.h"

struct JpegBudget {
    jpeg_progress_mgr pub{};
    DecodeBudget::Clock clock;
    // Set when the time budget ended the decode.
    bool expired = false;
    // Rows reported so far.
    unsigned calls = 0;

    // After jpeg_create_decompress; the object must outlive the decode.
    void Install(j_decompress_ptr info);
};
