// Damaged engine image files never crash the readers: every form (the
// current one and the versions 600, 500 and 400 it falls back to), every
// sub-image index, the header-only read and the sub-image count. The first
// byte picks the index; the rest is the file.
// Seeds: fuzz/seeds/raster_image (our own files of every form). Run with
// -malloc_limit_mb so that a file asking for more memory than it could
// fill shows up as a fault.

#include <cstdint>
#include <vector>

#include "engine/raster/qem_image.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int index = data[0] % 6;
    std::vector<uint8_t> bytes(data + 1, data + size);
    bytes.push_back(0);  // never an empty buffer
    {
        ZuMemFile file(bytes.data(), bytes.size() - 1, 0, false);
        QemImage image;
        int code = 0;
        image.ReadBinaryAt(&file, index, &code, nullptr);
    }
    {
        ZuMemFile file(bytes.data(), bytes.size() - 1, 0, false);
        QemImage image;
        BITMAPINFOHEADER header;
        image.ReadRezHeader(&file, &header);
    }
    ZuMemFile file(bytes.data(), bytes.size() - 1, 0, false);
    RezSubImageCount(&file);
    return 0;
}
