/*
 * Turns an icon's href into a packed DIB and remembers the outcome. DrawingIconCache calls its
 * loader on the first request for an href; LoadDrawingIcon reads the bytes and DecodeDrawingIcon
 * tries BMP, PNG and JPEG in turn. Failures end as null, not as exceptions.
 */
#include "engine/overlay/drawing_icon.h"

#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image_file.h"
#include "util/core/zu_file.h"

ZuDibPtr DecodeBmpBytes(const QByteArray& bytes)
{
    if (!bytes.startsWith("BM")) return nullptr;
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                   static_cast<uint64_t>(bytes.size()), 0, false);
    int code = 0;
    try {
        return ReadBmpFile(&file, &code, nullptr);
    } catch (...) {
        return nullptr;
    }
}

ZuDibPtr DecodeDrawingIcon(const QByteArray& bytes)
{
    ZuDibPtr dib = DecodeBmpBytes(bytes);
    if (dib) return dib;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto size = static_cast<size_t>(bytes.size());
    if (ImageKit::DecodePng(data, size, dib) == ImageKit::kOk && dib) return dib;
    // A failed PNG attempt may leave something in dib, so it is emptied before the JPEG attempt.
    dib.reset();
    if (ImageKit::DecodeJpeg(data, size, dib) == ImageKit::kOk && dib) return dib;
    return nullptr;
}

ZuDibPtr LoadDrawingIcon(const QString& href)
{
    if (href.isEmpty()) return nullptr;
    const int colon = href.indexOf(u':');
    // "C:..." is a drive letter of a path written on Windows, no scheme.
    if (colon > 1) {
        const QString scheme = href.left(colon).toLower();
        if (scheme != u"http" && scheme != u"https") return nullptr;
    }
    try {
        std::unique_ptr<CFile> file = ZuFile::LoadToMemory(href);
        if (!file) return nullptr;
        const uint64_t length = file->GetLength();
        // The limit is 256 * 1048576 = 268435456 bytes, so the casts of the length below lose
        // nothing.
        if (length == 0 || length > (256u << 20)) return nullptr;
        QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
        file->SeekToBegin();
        const unsigned got = file->Read(bytes.data(), static_cast<unsigned>(length));
        // A short read leaves the tail uninitialized, so it is cut off before decoding.
        bytes.truncate(got);
        return DecodeDrawingIcon(bytes);
    } catch (...) {
        return nullptr;
    }
}

const BITMAPINFOHEADER* DrawingIconCache::Get(const QString& href)
{
    auto it = images_.find(href);
    // A null result is stored too, which is what stops a second attempt. Map entries do not move,
    // so pointers handed out earlier outlast later insertions.
    if (it == images_.end()) it = images_.emplace(href, loader_ ? loader_(href) : nullptr).first;
    return it->second.get();
}
