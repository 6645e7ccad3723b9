/*
 * Connects the raster library to hooks that the engine base layer offers, so that base code can
 * make images, load and save side pictures, write image PDFs and count pages without depending on
 * this library. InstallEngineRasterServices does all the connecting; the objects it hands over are
 * function statics, whose addresses stay valid after it returns. Side pictures travel as packed
 * DIB bytes in a QByteArray and pass through a temporary QemImage in each direction.
 */
#include "engine/raster/raster_services.h"

#include <cstring>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_file_pages.h"
#include "engine/base/qem_side_image.h"
#include "engine/raster/geo_pdf_writer.h"
#include "engine/raster/geotiff_kit.h"
#include "engine/raster/qem_image.h"

namespace {

// Pictures beside XML documents through the image's own readers and
// writers, so they open and save as every other raster file does.
class ImageSideCodec : public QemSideImageCodec {
public:
    QByteArray Load(const QString& path) override
    {
        QemImage image;
        if (!image.LoadFile(path, nullptr, 4, nullptr) || !image.GetDib()) return {};
        const BITMAPINFOHEADER* dib = image.GetDib();
        ZuDibPtr wide;
        // Depths of 1, 24 and 32 bits pass as they are; others, such as 8, are widened to 24. The
        // new block is held by `wide`, which has to live until the bytes are copied out below.
        if (dib->biBitCount != 1 && dib->biBitCount != 24 && dib->biBitCount != 32) {
            wide = ZuDib::To24Bit(dib, 0);
            if (!wide) return {};
            dib = wide.get();
        }
        const int64_t size = DibTotalSize(dib);
        return size > 0 ? QByteArray(reinterpret_cast<const char*>(dib), qsizetype(size)) : QByteArray();
    }

    int Save(const QByteArray& dib, const QString& path, int tiffCompress) override
    {
        const qsizetype size = QemDibTotalSize(dib);
        if (size <= 0) return 0;
        // The image takes ownership of its block through ZuDibPtr, so it needs a copy of its own
        // and not the QByteArray's memory.
        auto* block = static_cast<BITMAPINFOHEADER*>(std::malloc(size_t(size)));
        if (!block) return 0;
        std::memcpy(block, dib.constData(), size_t(size));
        QemImage image;
        image.AttachDib(ZuDibPtr(block));
        image.SetTiffCompress(tiffCompress);
        return image.Save(path, nullptr, nullptr);
    }
};

// Turns the kit's 0 for success into the 1 that page counters return for success.
int TiffPages(const QString& path, int* count) { return GeoTiffKitPageCount(path, count) == 0 ? 1 : 0; }

int RezPages(const QString& path, int* count)
{
    *count = QemImage::CountRezPages(path);
    // A count of zero or less is reported as failure, though it is still stored in *count.
    return *count > 0 ? 1 : 0;
}

}  // namespace

QemSideImageCodec* QemImageSideCodec()
{
    static ImageSideCodec codec;
    return &codec;
}

void InstallEngineRasterServices()
{
    QemClassRegistry::Register(QStringLiteral("QemImage"), 1, &QemImage::CreateObject);
    QemSetSideImageCodec(QemImageSideCodec());
    static GeoPdfImageService pdf;
    QemSetImagePdfService(&pdf);
    QemFilePages::SetCounters(&TiffPages, &RezPages);
}
