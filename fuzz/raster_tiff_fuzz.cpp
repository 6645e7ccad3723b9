// Damaged TIFF files never crash the libtiff image reader nor make it ask
// for more memory than the picture could fill: the whole-image read, region
// reads at three scales, and the side files of plain rasters (world files
// and MapInfo tables). The first byte picks what the rest is: 0-5 a TIFF,
// 6 a world file, 7 a MapInfo table.
// Seeds: fuzz/seeds/raster_tiff (the TIFF fixtures of engine/raster).
// Run with -malloc_limit_mb=2048.

#include <cstdint>

#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int kind = data[0] % 8;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (kind == 6 || kind == 7) {
        QemImage image;
        image.Create(40, 30, 8, 0, nullptr, 0);
        const QString side = fuzz::WriteScratch(
            kind == 6 ? QStringLiteral("in.pgw") : QStringLiteral("in.tab"), data + 1, size - 1);
        const QString png = side.left(side.size() - 4) + QStringLiteral(".png");
        if (kind == 6)
            image.ReadWorldFile(&png, 0);
        else
            ApplyTabFile(png, nullptr, &image);
        return 0;
    }
    QemWTiff tiff;
    if (!tiff.OpenMemory(bytes, QStringLiteral("in.tif"))) return 0;
    if (kind < 3) {
        QemImage image;
        tiff.ReadImage(&image, kind, nullptr, nullptr);
        return 0;
    }
    static const double kScales[3] = {1.0, 0.25, 0.01};
    RECT rect{3, 2, 5000, 5000};
    tiff.ReadRegion(rect, kScales[kind - 3]);
    return 0;
}
