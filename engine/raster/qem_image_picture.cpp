// Pictures whose bytes came from elsewhere than a file of this machine: a
// project's network source or a downloaded address. Every decoder is one of
// the image readers, with their bounds on what a stream may ask for.

#include "engine/raster/geotiff_kit.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/zu_wic.h"
#include "util/core/zu_file.h"

namespace {

const uint8_t* Data(const QByteArray& bytes) { return reinterpret_cast<const uint8_t*>(bytes.constData()); }

bool Is(const QString& kind, const char* name)
{
    return kind.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

}  // namespace

int QemImage::DecodeSideImage(const QByteArray& bytes, const QString& kind, const QString& path,
                              int32_t* pngTransparent)
{
    if (pngTransparent) *pngTransparent = 0;
    if (bytes.isEmpty()) return 0;
    ZuDibPtr dib;
    const size_t size = size_t(bytes.size());
    auto png = [&] {
        ImageKit::PngExtras extras;
        if (ImageKit::DecodePngEx(Data(bytes), size, dib, &extras) != ImageKit::kOk) return false;
        if (pngTransparent) *pngTransparent = extras.transparent;
        return true;
    };
    auto jpeg = [&] { return ImageKit::DecodeJpeg(Data(bytes), size, dib) == ImageKit::kOk; };
    if (Is(kind, ".rez")) {
        // The engine's own image file: a temporary image reads it and hands
        // its pixels over.
        QByteArray copy = bytes;
        ZuMemFile in(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(copy.size()), 0, false);
        QemImage reader;
        int code = 0;
        if (!reader.ReadBinary(&in, &code, nullptr)) return 0;
        dib = reader.DetachDib();
    } else if (Is(kind, ".png")) {
        png();
    } else if (Is(kind, ".jpg") || Is(kind, ".jpeg")) {
        jpeg();
    } else if (kind.isEmpty()) {
        if (!png() && !jpeg() && !path.isEmpty()) {
            int compression = 0, dpi = 0;
            if (GeoTiffKitReader(path, dib, nullptr, &compression, &dpi, nullptr) != 0) dib.reset();
            if (!dib) dib = ZuWIC::Decode(path);
        }
    }
    if (!dib) return 0;
    AttachDib(std::move(dib));
    return 1;
}
