#pragma once
// The image kit's TIFF reader and writer, with the system's GeoTIFF
// extension: the georeference taken from and returned to the coordinate
// frame, the title in PageName and the frame's scale denominator in
// Software. The writer lays out its files exactly (directory area of 622
// bytes at offset 8, values at fixed places, strips of at most 16384
// bytes); strips are coded by libtiff's coders and the Group 4 coder. The
// reader takes the first directory through libtiff.
//
// Used when the setting SystemEnvMgr/LibTIFF is 0, and by the picture
// element, the height-grid export and the page count whatever it says.

#include <cstdint>

#include <QtCore/QString>

#include "util/gfx/zu_dib.h"

class CoordInfo;
class ZuGeoTiffKeys;

namespace GeoTiffKit {

// Status codes (0 success).
enum Status : int {
    kOk = 0,
    kBadArea = -1,
    kWriteFailed = -3,
    kCannotOpen = -4,
    kNotTiff = -6,
    kUnsupported = -9,
    kCannotCreate = -10,
    kCompressedDib = -12,
    kNoMemory = -14,
    kBadDepth = -26,
    kCcittOverflow = -44,
    kJpegStrips = -998,
};

// Compression indexes of the save flags (bits 0-7) and classes of a read.
enum Compression : int { kNone = 0, kLzw = 1, kPackBits = 2, kHuffman = 3, kGroup3 = 4, kGroup4 = 5 };
constexpr int kKeepSampleOrder = 0x100;  // 32-bit samples as they lie in memory
constexpr int kCmyk = 0x200;

// Called with (-1, total) once; its answer is the mask m; then with (row,
// total) for rows where (row AND m) == 1. A non-zero answer to a row stops.
using ProgressCallback = int (*)(int row, int total, void* context);

// Largest edge a kit image may have.
constexpr int kMaxEdge = 262140;

}  // namespace GeoTiffKit

// Writes a new single-image TIFF at path (replacing the file), from a DIB
// of 1, 4, 8, 16, 24 or 32 bits. flags: compression index, 0x100, 0x200.
// `frame` null or a paper frame writes no GeoTIFF tags.
int GeoTiffKitSaveDib(const QString& path, const BITMAPINFOHEADER* dib, GeoTiffKit::ProgressCallback progress,
                      int flags, int dpi, const CoordInfo* frame, int userDefined, const QString& title,
                      void* context = nullptr);
int GeoTiffKitWriter(const QString& path, const BITMAPINFOHEADER* dib, GeoTiffKit::ProgressCallback progress,
                     int flags, int dpi, const CoordInfo* frame, int userDefined, const QString& title,
                     void* context = nullptr);
// The first image of the file as a new DIB; its compression class (| 0x200
// for CMYK), resolution and GeoTIFF keys.
int GeoTiffKitReader(const QString& path, ZuDibPtr& out, GeoTiffKit::ProgressCallback progress,
                     int* compression, int* dpi, ZuGeoTiffKeys* keys, void* context = nullptr);
// The first directory only: header, resolution, keys and flags (512 CMYK).
int GeoTiffKitInfo(const QString& path, BITMAPINFOHEADER* header, int* dpi, ZuGeoTiffKeys* keys, int* flags);
int GeoTiffKitPageCount(const QString& path, int* count);
