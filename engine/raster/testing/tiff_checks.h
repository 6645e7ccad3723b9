#pragma once
// Checks of the TIFF files the raster tests write: the file's bytes, the
// entries of its first directory read straight from them (little-endian
// classic TIFF), libtiff's and GDAL's tools run on it, and the plane frame
// the GeoTIFF tests georeference their images with.

#include <cstdint>
#include <map>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/testing/frame_checks.h"
#include "engine/base/testing/run_tool.h"

namespace RasterTest {

// The whole file; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline uint32_t U32(const QByteArray& b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
inline uint16_t U16(const QByteArray& b, int at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// One entry of a directory: its type, count and value field as stored.
struct TiffField {
    uint16_t type = 0;
    uint32_t count = 0, value = 0;
};
// The entries of the first directory (at offset 8) by tag.
inline std::map<int, TiffField> FirstDirectory(const QByteArray& b)
{
    std::map<int, TiffField> out;
    if (b.size() < 10) return out;
    const int n = U16(b, 8);
    for (int i = 0; i < n && 10 + 12 * (i + 1) <= b.size(); ++i) {
        const int at = 10 + 12 * i;
        out[U16(b, at)] = TiffField{U16(b, at + 2), U32(b, at + 4), U32(b, at + 8)};
    }
    return out;
}

using QemTesting::RunTool;

// A 140 x 100 m frame of the plane rectangular zone on the datum, its
// corners at (-20000, -40100) and (-19860, -40000).
inline void PlaneFrame(CoordInfo& frame, int zone, int datum)
{
    QemTesting::SetPlaneFrame(frame, zone, datum, -20000, -40100, -19860, -40000);
}

}  // namespace RasterTest
