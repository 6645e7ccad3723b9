#include "engine/raster/zu_wic.h"

#include <cstdlib>
#include <cstring>

#include <QtCore/QFile>
#include <QtGui/QImageReader>

#include "engine/raster/qem_image.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/hd_photo_codec.h"
#include "util/core/zu_native_path.h"

namespace {

QString Native(const QString& path) { return QFile::decodeName(ZuNativeName(path)); }

ZuDibPtr FromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return nullptr;
    auto* block = static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(bytes.size())));
    if (!block) return nullptr;
    std::memcpy(block, bytes.constData(), static_cast<size_t>(bytes.size()));
    return ZuDibPtr(block);
}

}  // namespace

ZuDibPtr ZuWIC::Decode(const QString& path, int* cmyk)
{
    if (cmyk) *cmyk = 0;
    const QString native = Native(path);
    if (native.isEmpty()) return nullptr;
    QImageReader reader(native);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > QemImage::kMaxSide || size.height() > QemImage::kMaxSide ||
                           int64_t(size.width()) * size.height() * 4 > QemImage::kMaxPixelBytes))
        return nullptr;
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    // Qt hands CMYK pictures over already converted to RGB.
    if (cmyk) *cmyk = 0;
    const bool alpha = image.hasAlphaChannel();
    image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return FromBytes(ImageToPackedDib(image, alpha ? 32 : 24));
}

ZuDibPtr ZuWIC::DecodeHdPhoto(const QString& path)
{
    QFile file(Native(path));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    int w = 0, h = 0;
    std::vector<uint8_t> rows;
    if (!HdPhoto::Decode(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                         uint64_t(QemImage::kMaxPixelBytes), w, h, rows))
        return nullptr;
    ZuDibPtr dib = ZuDib::Alloc(w, h, 24, 0);
    if (!dib) return nullptr;
    // The coder gives the top row first; a DIB keeps it last.
    const int64_t stride = DibStride(w, 24);
    auto* bits = reinterpret_cast<uint8_t*>(dib.get() + 1);
    for (int y = 0; y < h; ++y)
        std::memcpy(bits + (h - 1 - y) * stride, rows.data() + y * stride, static_cast<size_t>(stride));
    return dib;
}

int ZuWIC::EncodeHdPhoto(const BITMAPINFOHEADER* dib, const QString& path, double quality)
{
    if (!dib || !ZuDib::IsValidHeader(dib)) return 0;
    ZuDibPtr converted;
    if (dib->biBitCount != 24) {
        converted = ZuDib::To24Bit(dib, 0);
        if (!converted) return 0;
        dib = converted.get();
    }
    const int w = dib->biWidth, h = dib->biHeight;
    const int64_t stride = DibStride(w, 24);
    const auto* bits = reinterpret_cast<const uint8_t*>(dib + 1);
    std::vector<uint8_t> rows(static_cast<size_t>(stride * h));
    for (int y = 0; y < h; ++y)
        std::memcpy(rows.data() + y * stride, bits + (h - 1 - y) * stride, static_cast<size_t>(stride));
    const QByteArray coded = HdPhoto::Encode(rows.data(), w, h, stride, quality);
    if (coded.isEmpty()) return 0;
    QFile file(Native(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    return file.write(coded) == coded.size() && file.flush() ? 1 : 0;
}
