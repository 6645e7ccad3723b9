// Damaged PDF bytes never crash the georeference scan: the viewport, GPTS
// and LPTS lists, the WKT names and the inflating of small deflated
// streams, nor the frame it gives a page image. No Ghostscript runs here.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>

#include "engine/raster/geo_pdf_reader.h"
#include "engine/raster/qem_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    GeoPdfGeorefScan scan;
    GeoPdf::ScanWithStreams(bytes, true, scan);
    if (scan.kind) {
        auto image = std::make_unique<QemImage>();
        const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        if (image->Create(32, 24, 1, 2, table, 1)) GeoPdf::ApplyGeoref(scan, image, size & 1);
    }
    return 0;
}
