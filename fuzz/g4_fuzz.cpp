// Damaged Group 4 streams never crash the decoder: as a stored bitmap with
// its header, and as bare rows of a size the first bytes choose.

#include <cstdint>
#include <vector>

#include "util/core/zu_file.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_g4_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    std::vector<uint8_t> bytes(data + 3, data + size);
    bytes.push_back(0);  // never an empty buffer
    {
        ZuMemFile file(bytes.data(), bytes.size() - 1, 0, false);
        ZuDibPtr dib;
        int status = 0;
        ZuG4Coder::DecodeFileToDib(&file, dib, nullptr, &status);
    }
    // Widths up to 2,047 (odd ones included) and up to 63 rows.
    const int width = (data[0] | (data[1] << 8)) & 0x7FF;
    const int height = data[2] & 0x3F;
    std::vector<uint8_t> rows(static_cast<size_t>(ZuG4Coder::RowStride(width)) * height + 1);
    ZuMemFile file(bytes.data(), bytes.size() - 1, 0, false);
    int status = 0;
    ZuG4Coder::DecodeFileToRows(&file, rows.data(), width, height, nullptr, &status);
    return 0;
}
