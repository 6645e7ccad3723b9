/*
 * Opens TIFF files or in-memory bytes through libtiff and decodes pictures to RGBA rows. Both ways
 * of opening meet in OpenWith, which registers the GeoTIFF tags first and then passes the
 * allocation bound and message handlers as open options, so they already hold while the header is
 * read. The TiffFile object is the handlers' user pointer and, for memory, also the stream, so it
 * must outlive its libtiff handle; Close or the destructor ends that handle. ReadTiffRgbaTopDown
 * works on a bare handle and checks the time budget between bands.
 */
#include "platform/gfx/tiff_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>

#include <QtCore/QFile>
#include <tiffio.h>

#include "platform/gfx/decode_budget.h"

namespace {

// The six GeoTIFF tags; the counts are 32-bit so that no value list is cut.
TIFFFieldInfo kGeoFields[] = {
    {33550, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoPixelScale")},
    {34264, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoTransformationMatrix")},
    {33922, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoTiePoints")},
    {34735, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SHORT, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoKeyDirectory")},
    {34736, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoDoubleParams")},
    {34737, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
     const_cast<char*>("GeoASCIIParams")},
};

// The extender installed before ours, or null. It is set inside the call_once below, and
// GeoTiffExtender calls it after merging our tags.
TIFFExtendProc g_parentExtender = nullptr;
std::once_flag g_extenderOnce;

void GeoTiffExtender(TIFF* tif)
{
    MergeGeoTiffFields(tif);
    if (g_parentExtender) g_parentExtender(tif);
}

QString Format(const char* module, const char* fmt, va_list ap)
{
    // Longer messages are cut to 1023 bytes; vsnprintf still ends the text with a null.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    QString text = QString::fromLocal8Bit(buffer);
    if (module && *module) text = QString::fromLocal8Bit(module) + QStringLiteral(": ") + text;
    return text;
}

// Messages of a handle being opened go to the object; 1 keeps them from
// the process-wide handlers.
int ErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    static_cast<TiffFile*>(user)->AddMessage(Format(module, fmt, ap));
    return 1;
}

// Warnings (unknown tags, odd values) say nothing the reader acts on.
int WarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// Reads of a file held in memory.
struct TiffMemoryIo {
    static tmsize_t Read(thandle_t h, void* buf, tmsize_t size)
    {
        auto* f = static_cast<TiffFile*>(h);
        // Seek may leave the position past the end, so the remainder is clamped to zero. With 100
        // bytes and the position at 90, a request for 20 copies 10, and the next one returns 0.
        const int64_t left = std::max<int64_t>(0, f->bytes_.size() - f->pos_);
        const int64_t n = std::min<int64_t>(left, size);
        if (n > 0) std::memcpy(buf, f->bytes_.constData() + f->pos_, static_cast<size_t>(n));
        f->pos_ += n;
        return static_cast<tmsize_t>(n);
    }
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
    static toff_t Seek(thandle_t h, toff_t off, int whence)
    {
        auto* f = static_cast<TiffFile*>(h);
        int64_t base = 0;
        if (whence == SEEK_CUR) base = f->pos_;
        if (whence == SEEK_END) base = f->bytes_.size();
        // The offset type is unsigned, so a backward seek arrives as a huge number and the cast
        // makes it negative again: -4 from the end of 100 bytes gives 96. A target before the
        // start fails and leaves the position unchanged.
        const int64_t to = base + static_cast<int64_t>(off);
        if (to < 0) return static_cast<toff_t>(-1);
        f->pos_ = to;
        return static_cast<toff_t>(to);
    }
    // Nothing is released here because the bytes belong to the TiffFile.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return static_cast<toff_t>(static_cast<TiffFile*>(h)->bytes_.size()); }
    // Zero reports that no mapping exists, so the data goes through Read.
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

void MergeGeoTiffFields(TIFF* tif)
{
    TIFFMergeFieldInfo(tif, kGeoFields, sizeof(kGeoFields) / sizeof(kGeoFields[0]));
}

void RegisterGeoTiffTagExtender()
{
    std::call_once(g_extenderOnce, [] { g_parentExtender = TIFFSetTagExtender(GeoTiffExtender); });
}

TiffFile::~TiffFile()
{
    if (tif_) TIFFClose(tif_);
}

void TiffFile::AddMessage(const QString& text)
{
    if (!messages_.contains(text)) messages_.append(text);
}

bool TiffFile::IsBigTiff() const { return tif_ && TIFFIsBigTIFF(tif_); }

int TiffFile::Close()
{
    if (!tif_) return 0;
    // A read-only handle has nothing to flush and counts as success. For a written file the flush
    // is a separate step because TIFFClose returns no result that could report a failed write.
    const int flushed = TIFFGetMode(tif_) == O_RDONLY ? 1 : TIFFFlush(tif_);
    TIFFClose(tif_);
    // Keeps the destructor from closing the handle again; a second Close returns 0.
    tif_ = nullptr;
    return flushed ? 1 : 0;
}

std::unique_ptr<TiffFile> TiffFile::OpenWith(const QString& name, const char* mode, QStringList* messages,
                                             const QByteArray* bytes)
{
    RegisterGeoTiffTagExtender();
    // Created before the open because the handlers and memory callbacks need its address, which
    // stays the same when the unique_ptr is moved to the caller.
    std::unique_ptr<TiffFile> file(new TiffFile);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxSingleAlloc));
    TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, file.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, file.get());
    const QByteArray native = QFile::encodeName(name);
    if (bytes) {
        // Holds its own reference to the data for as long as the handle reads from it. The mode
        // argument is not used on this branch; the "m" in "rm" turns memory mapping off.
        file->bytes_ = *bytes;
        file->tif_ = TIFFClientOpenExt(native.constData(), "rm", file.get(), TiffMemoryIo::Read,
                                       TiffMemoryIo::Write, TiffMemoryIo::Seek, TiffMemoryIo::Close,
                                       TiffMemoryIo::Size, TiffMemoryIo::Map, TiffMemoryIo::Unmap, options);
    } else {
        file->tif_ = TIFFOpenExt(native.constData(), mode, options);
    }
    TIFFOpenOptionsFree(options);
    if (!file->tif_) {
        // Copied now because the failed object, and its message list with it, is destroyed on
        // return.
        if (messages) *messages = file->messages_;
        return nullptr;
    }
    return file;
}

std::unique_ptr<TiffFile> TiffFile::Open(const QString& path, const char* mode, QStringList* messages)
{
    if (path.isEmpty() || !mode) return nullptr;
    return OpenWith(path, mode, messages, nullptr);
}

bool ReadTiffRgbaTopDown(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster)
{
    // Bands turn within themselves: a file stored in another orientation
    // is read whole.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    const DecodeBudget::Clock clock;
    // This path is a single libtiff call, so the clock is not consulted during it.
    if (orientation != ORIENTATION_TOPLEFT)
        return TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 0) != 0;
    char message[1024] = {};
    TIFFRGBAImage rgba;
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&rgba, tif, 0, message)) return false;
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    constexpr uint32_t kBand = 64;
    bool read = true;
    // A height of 150 gives bands at rows 0, 64 and 128 with 64, 64 and 22 rows. When a band fails
    // or time runs out, the rows already decoded stay in the raster but the result is false.
    for (uint32_t row = 0; read && row < height; row += kBand) {
        rgba.row_offset = int(row);
        rgba.col_offset = 0;
        read = !clock.Expired() && TIFFRGBAImageGet(&rgba, raster + size_t(row) * width, width,
                                                    std::min(kBand, height - row)) != 0;
    }
    TIFFRGBAImageEnd(&rgba);
    return read;
}

std::unique_ptr<TiffFile> TiffFile::OpenMemory(const QByteArray& bytes, QStringList* messages)
{
    return OpenWith(QStringLiteral("memory"), "r", messages, &bytes);
}
