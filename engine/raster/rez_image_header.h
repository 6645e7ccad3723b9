#pragma once
// The stored headers of engine image files: the current 1692-byte header
// and the headers of versions 400 (684 bytes), 500 (888) and 600 (1416),
// and the control point in its 76-byte and older 64-byte forms. Each is
// described once by a field table; the frame record (its own 692-byte form)
// and the section tables (arrays of descriptors) are stored beside it.

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/base/qem_control_point.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "platform/core/value_types.h"
#include "util/core/zu_file_base.h"

// Current form (file type 4, version 0x700).
struct RezImageHeader {
    static constexpr int kSize = 1692;
    static constexpr int kFrameAt = 92;
    static constexpr int kSectionsAt = 924;
    static constexpr int kSectionCount = 32;

    int32_t size = kSize;
    BITMAPINFOHEADER bmi{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int64_t dibSize = 0;
    int64_t storedSize = 0;
    uint32_t transparentColor = 0;
    int32_t transparent = 0;
    int32_t resolution = 0;
    int32_t tiffCompress = 0;
    int32_t compress = 0;
    int32_t jpegMode = 0;
    int32_t jpegQ = 0;
    uint8_t flagByte = 0;
    uint8_t cmyk = 0;
    uint8_t bigTiff = 0;
    CoordInfoRecord frame;
    double rotation = 0;
    int32_t waveletRatio = 0;
    std::array<QemSectionDesc, kSectionCount> sections{};

    void Store(uint8_t* out) const;
    void Load(const uint8_t* in);
};

// Version 400, after the 496-byte id record. Positions are file positions.
struct RezImageHeader684 {
    static constexpr int kSize = 684;
    static constexpr int kFrameAt = 72;

    int32_t size = 0;
    BITMAPINFOHEADER bmi{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t dibSize = 0;
    int32_t storedSize = 0;
    uint32_t transparentColor = 0;
    int32_t transparent = 0;
    int32_t resolution = 0;
    int32_t tiffCompress = 0;
    uint8_t flagByte = 0;
    std::array<uint8_t, 420> frame420{};
    int32_t titleSize = 0;
    int32_t titleAt = 0;
    int32_t pointBytes = 0;
    int32_t pointsAt = 0;
    int32_t maskSize = 0;
    int32_t maskAt = 0;
    int32_t secondDibSize = 0;
    int32_t secondDibAt = 0;

    void Load(const uint8_t* in);
};

// Version 500: section table of {size, position from the id record}.
struct RezImageHeader888 {
    static constexpr int kSize = 888;
    static constexpr int kFrameAt = 84;
    static constexpr int kSectionsAt = 504;

    struct Entry {
        int32_t size = 0;
        int32_t position = 0;
    };

    int32_t size = 0;
    BITMAPINFOHEADER bmi{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t dibSize = 0;
    int32_t storedSize = 0;
    uint32_t transparentColor = 0;
    int32_t transparent = 0;
    int32_t resolution = 0;
    int32_t tiffCompress = 0;
    int32_t compress = 0;
    int32_t jpegMode = 0;
    int32_t jpegQ = 0;
    uint8_t flagByte = 0;
    std::array<uint8_t, 420> frame420{};
    std::array<Entry, 32> sections{};

    void Load(const uint8_t* in);
};

// Version 600: 16-byte descriptors {first, second, position from the
// common header} (`_FILEPTR_S`).
struct RezImageHeader1416 {
    static constexpr int kSize = 1416;
    static constexpr int kFrameAt = 84;
    static constexpr int kSectionsAt = 776;

    struct Entry {
        int32_t first = 0;
        int32_t second = 0;
        int64_t position = 0;
    };

    int32_t size = 0;
    BITMAPINFOHEADER bmi{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t dibSize = 0;
    int32_t storedSize = 0;
    uint32_t transparentColor = 0;
    int32_t transparent = 0;
    int32_t resolution = 0;
    int32_t tiffCompress = 0;
    int32_t compress = 0;
    int32_t jpegMode = 0;
    int32_t jpegQ = 0;
    uint8_t flagByte = 0;
    CoordInfoRecord frame;
    std::array<Entry, 32> sections{};
    double rotation = 0;
    int32_t waveletRatio = 0;

    void Load(const uint8_t* in);
};

// Control points: 76 bytes (current and version 400), 64 bytes (500, 600:
// the pixel position as three int32).
constexpr int kControlPointSize = 76;
constexpr int kControlPointSize64 = 64;
void StoreControlPoint(const _BPOS& point, uint8_t* out);
void LoadControlPoint(const uint8_t* in, _BPOS& point);
void LoadControlPoint64(const uint8_t* in, _BPOS& point);

extern const QemLayout<BITMAPINFOHEADER> kBitmapInfoHeaderLayout;

// Reads a header of the form at the file's position: false when the file
// ends first or the header's own size is not the form's.
template <typename Header>
bool ReadStoredHeader(CFile* file, Header& h)
{
    std::vector<uint8_t> bytes(Header::kSize);
    if (file->Read(bytes.data(), Header::kSize) != Header::kSize) return false;
    h.Load(bytes.data());
    return h.size == Header::kSize;
}

// Runs a read of an image file form: a file error sets kQemIoReadError and
// a failed allocation `noMemory`, each giving 0; else the read's result.
template <typename Read>
int GuardedImageRead(int* code, int noMemory, Read read)
{
    try {
        return read();
    } catch (const CFileException&) {
        if (code) *code = kQemIoReadError;
    } catch (const std::bad_alloc&) {
        if (code) *code = noMemory;
    }
    return 0;
}
