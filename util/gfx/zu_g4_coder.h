#pragma once
// ITU-T T.6 (CCITT Group 4) coding of 1-bit images.
//
// Rows: one bit per pixel, the leftmost pixel in the most significant bit,
// 1 = white and 0 = black (the palette is not consulted), each row padded
// to whole 32-bit words: stride = ((width + 31) / 32) × 4 bytes, as in DIBs.
// Stream: the codes of every row back to back (no end-of-line codes, no
// fill, no byte alignment), then the end-of-facsimile-block code and zero
// bits to the next byte boundary.
//
// Files are read and written from their current position. Results: the
// bytes written or the bytes of the decoded image, 0 on failure. The status
// (when asked for) is the coder's result: 1 all rows done; 0 nothing to do,
// stopped by the progress object, or a file error; -1 the I/O buffer could
// not be made; DecodeFileToDib adds -1 (short header), -2 (not a 1-bit
// bitmap header of 40 bytes with sizes in range) and -3 (the image cannot
// be allocated).

#include <cstdint>

#include "platform/core/value_types.h"
#include "util/gfx/zu_dib.h"

class CFile;
class ZuProgress;

class ZuG4Coder {
public:
    // Row order flag of EncodeDibToFile: code the rows from the last in
    // memory to the first (a bottom-up bitmap coded top row first).
    static constexpr int kLastRowFirst = 1;

    static int64_t RowStride(int width) { return ((static_cast<int64_t>(width) + 31) / 32) * 4; }

    // The rows of a packed 1-bit DIB; no header is written.
    static int64_t EncodeDibToFile(const BITMAPINFOHEADER* dib, CFile* file, int rowOrder,
                                   int* status = nullptr);
    // Header, palette and the rows of a packed 1-bit DIB in memory order;
    // the result counts the header and palette too.
    static int64_t EncodeDibToFileProgress(const BITMAPINFOHEADER* dib, CFile* file, ZuProgress* progress,
                                           int* status = nullptr);
    static int64_t EncodeRows(const void* bits, int width, int height, CFile* file, ZuProgress* progress,
                              int* status = nullptr);
    // Reads what EncodeDibToFileProgress writes into a new packed DIB.
    static int64_t DecodeFileToDib(CFile* file, ZuDibPtr& dib, ZuProgress* progress, int* status = nullptr);
    // Decodes `height` rows into `bits` (height × stride bytes); returns
    // height × stride. Rows the stream does not reach stay black.
    static int64_t DecodeFileToRows(CFile* file, void* bits, int width, int height, ZuProgress* progress,
                                    int* status = nullptr);
};
