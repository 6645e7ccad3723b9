/*
 * Saves a DIB as a one-page little-endian TIFF, with GeoTIFF tags if its frame allows, and reads a
 * TIFF back as a DIB, a bare header or a page count. The writer lays out the file itself: it
 * reserves the front with zeros, appends the strips, and fills in the directory when their offsets
 * are known. libtiff serves it just to code single strips in memory. The readers share a check of
 * the first eight bytes before libtiff opens the file, and the pixels are decoded by QemWTiff.
 * Results are status codes, kOk for success.
 */
#include "engine/raster/geotiff_kit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QtCore/QFile>

#include <tiffio.h>

#include "engine/base/coord_info.h"
#include "engine/base/zu_geotiff.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "platform/core/safe_save.h"
#include "platform/gfx/tiff_file.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"

using namespace GeoTiffKit;

namespace {

// The wanted size of a strip before coding. An image that fits becomes a single strip, and a row
// longer than this gets a strip of its own.
constexpr int kStripBytes = 16384;
// The directory area follows the 8-byte header. Its places are relative to kDirStart and adjoin: 8
// bytes for each resolution, 8 for the sample depths, 16 for the document name, 64 for the
// software and 128 for the page name, so 494 + 128 = 622. The directory has the first 390 bytes,
// room for 2 + 32 * 12 + 4, that is 32 entries. Moving one place means moving its neighbours.
constexpr uint32_t kDirArea = 622;
constexpr uint32_t kDirStart = 8;
// Places of the fixed values in the directory area.
constexpr uint32_t kXResAt = 390, kYResAt = 398, kBitsAt = 406, kDocNameAt = 414, kSoftwareAt = 430,
                   kPageNameAt = 494;

// The form of a path, long-path prefix included, in which it is handed to QFile, SafeSave and
// TiffFile.
QString Native(const QString& path) { return QFile::decodeName(ZuNativeName(ZuPath::ToLongPath(path))); }

// ---- a TIFF in memory, for libtiff's strip coders ----

struct MemoryTiff {
    std::vector<uint8_t> bytes;
    // May lie past the end after a seek: a read there gives nothing, a write fills the gap with
    // zeros.
    uint64_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* m = static_cast<MemoryTiff*>(h);
    // Reads past the end are cut short, and the smaller count tells libtiff so.
    const uint64_t left = m->pos < m->bytes.size() ? m->bytes.size() - m->pos : 0;
    const uint64_t take = std::min<uint64_t>(uint64_t(n), left);
    std::memcpy(buf, m->bytes.data() + m->pos, size_t(take));
    m->pos += take;
    return tmsize_t(take);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* m = static_cast<MemoryTiff*>(h);
    // Grows the buffer to the end of this write and never shrinks it, so libtiff can go back and
    // patch the header. With 50 bytes held, writing 8 at position 100 makes it 108.
    if (m->pos + uint64_t(n) > m->bytes.size()) m->bytes.resize(size_t(m->pos + uint64_t(n)));
    std::memcpy(m->bytes.data() + m->pos, buf, size_t(n));
    m->pos += uint64_t(n);
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<MemoryTiff*>(h);
    // SEEK_SET needs no line of its own, as off is then already the position.
    if (whence == SEEK_CUR) off += m->pos;
    if (whence == SEEK_END) off += m->bytes.size();
    m->pos = off;
    return off;
}
// Nothing to free: the MemoryTiff belongs to CodeStrip, which opens the same bytes again after the
// first close.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryTiff*>(h)->bytes.size(); }
// 0 says the data cannot be mapped, so libtiff goes through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// The coded bytes of one strip of `rows` rows through libtiff's coder of
// `code`; empty on failure.
QByteArray CodeStrip(const uint8_t* data, tmsize_t size, uint32_t width, uint32_t rows, int bits, int samples,
                     int code, int photometric)
{
    // libtiff codes strips through an open TIFF, so the strip is written as a whole one-strip file
    // in memory. That file is then reopened and its raw strip taken out without decoding.
    MemoryTiff m;
    TIFF* t =
        TIFFClientOpen("strip", "w", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, samples > 1 ? 8 : bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    // Palette (3) and separated (5) would call for further tags that this short-lived file does
    // not have. The value does not change the coded bytes, and the real one goes into the
    // directory of the saved file.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric == 3 || photometric == 5 ? 1 : photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, code);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    const bool ok = TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(data), size) >= 0;
    // Closing writes out the directory that the second open needs, and must happen on failure too,
    // so the result is tested afterwards.
    TIFFClose(t);
    if (!ok) return {};
    m.pos = 0;
    TIFF* r =
        TIFFClientOpen("strip", "r", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    if (!r) return {};
    QByteArray out;
    uint64_t* counts = nullptr;
    if (TIFFGetField(r, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) {
        // The counts belong to libtiff and are not freed here. There is one strip, hence index 0.
        out.resize(qsizetype(counts[0]));
        // A short read must not pass for a coded strip, so it gives the empty result that callers
        // take as failure.
        if (TIFFReadRawStrip(r, 0, out.data(), tmsize_t(out.size())) != tmsize_t(out.size())) out.clear();
    }
    TIFFClose(r);
    return out;
}

// ---- the directory ----

struct Entry {
    // Together the four fields make the 12 bytes of a directory entry. The value field holds the
    // data if it takes 4 bytes or less, and otherwise its place in the file.
    uint16_t tag, type;
    uint32_t count;
    uint32_t value;  // the value itself (left-justified) or its offset
};

void Put16(std::vector<uint8_t>& b, uint32_t at, uint32_t v)
{
    // Low byte first, whatever the machine, to match the "II" in the header: 42 becomes 2A 00.
    // Bits above the sixteenth are dropped.
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void PutDouble(std::vector<uint8_t>& b, uint32_t at, double v)
{
    uint64_t u;
    // Copies the bit pattern, which is then written low byte first like the integers.
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(u >> (8 * i));
}

bool IsGreyRamp(const RGBQUAD* t, int n, int bits)
{
    // A shorter table is no ramp, since a reader without a colour map assumes all 2^bits greys.
    // For 4 bits the steps are 255 / 15 = 17: 0, 17, 34 up to 255. The ramp must start at black.
    if (n != (1 << bits)) return false;
    for (int i = 0; i < n; ++i) {
        const int v = i * 255 / (n - 1);
        if (t[i].rgbRed != v || t[i].rgbGreen != v || t[i].rgbBlue != v) return false;
    }
    return true;
}

// Brightness times 1000, so white is 255000. It is used for comparing two colours, which needs no
// division.
int Luma(const RGBQUAD& c) { return 299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue; }

// The kit's progress: asked once for the mask, then at the masked rows.
class KitProgress {
public:
    KitProgress(ProgressCallback cb, int total, void* context) : cb_(cb), total_(total), context_(context)
    {
        // A call with -1 asks the callback how often it wants to hear.
        if (cb_) mask_ = cb_(-1, total_, context_);
    }
    // With a mask of 15 the callback is asked at rows 1, 17, 33 and so on. A mask of 0 can never
    // give 1, so it is then not called again. A result other than 0 stops the save.
    bool Stop(int row) { return cb_ && (row & mask_) == 1 && cb_(row, total_, context_) != 0; }

private:
    ProgressCallback cb_;
    int total_;
    void* context_;
    int mask_ = 0;
};

}  // namespace

int GeoTiffKitSaveDib(const QString& path, const BITMAPINFOHEADER* dib, ProgressCallback progress, int flags,
                      int dpi, const CoordInfo* frame, int userDefined, const QString& title, void* context)
{
    // The writer below takes the pixels as plain rows behind a 40-byte header and does not test
    // for that itself, so other headers and compressed DIBs are turned away here.
    if (!dib || dib->biSize != 40) return kBadArea;
    if (dib->biCompression != BI_RGB) return kCompressedDib;
    return GeoTiffKitWriter(path, dib, progress, flags, dpi, frame, userDefined, title, context);
}

// Works in fixed steps: check the input, choose coder and colours, measure the layout, write zeros
// and strips, then fill in the front. The strips have to come before the directory because coded
// sizes are not known in advance.
int GeoTiffKitWriter(const QString& path, const BITMAPINFOHEADER* dib, ProgressCallback progress, int flags,
                     int dpi, const CoordInfo* frame, int userDefined, const QString& title, void* context)
{
    if (!dib) return kBadArea;
    // Kept in 64 bits, so that products of width, height and depth below do not overflow.
    const int64_t w = dib->biWidth, h = dib->biHeight;
    const int bits = dib->biBitCount;
    // This also refuses top-down DIBs, which have a negative height. The row arithmetic below
    // counts from the bottom.
    if (w <= 0 || h <= 0 || w >= kMaxEdge || h >= kMaxEdge) return kBadArea;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kBadDepth;

    // The page text is given before the tags are made and is used again for the page name. A frame
    // that yields no tags is no error: geo stays false and the result is an ordinary TIFF.
    ZuGeoTiffInfo info;
    info.Reset();
    info.FromCoordInfo(frame, int(w), int(h));
    info.MakeCitation(userDefined);
    QString page = title;
    // Added if not yet there, so that a title read from such a file does not collect a second
    // suffix when saved again.
    if (frame && frame->Rec().ProjectionFlag == 1 && !page.contains(QStringLiteral("@Pseudo-Mercator")))
        page += QStringLiteral("@Pseudo-Mercator");
    info.pageText = page;
    ZuGeoTiffTags tags;
    const bool geo = info.IsGeoreferenced() && info.MakeTags(int(w), int(h), tags);

    // The low byte of the flags is an index into kCodes.
    int index = flags & 0xFF;
    // The bilevel coders cannot take deeper images, which are then saved uncompressed instead of
    // being refused. An LZW request for a 1-bit image, in contrast, ends in kUnsupported below.
    if (bits != 1 && index >= 3 && index <= 5) index = 0;
    if (index < 0 || index > 5) return kUnsupported;
    static const int kCodes[6] = {COMPRESSION_NONE,     COMPRESSION_LZW,      COMPRESSION_PACKBITS,
                                  COMPRESSION_CCITTRLE, COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX4};
    const int code = kCodes[index];
    const bool allowed =
        bits == 1    ? code != COMPRESSION_LZW
        : bits == 16 ? code == COMPRESSION_NONE
                     : code == COMPRESSION_NONE || code == COMPRESSION_LZW || code == COMPRESSION_PACKBITS;
    if (!allowed) return kUnsupported;

    const RGBQUAD* table = ZuDib::Colors(dib);
    const int colours = bits <= 8 ? int(dib->biClrUsed ? dib->biClrUsed : 1u << bits) : 0;
    const bool ccitt = code == COMPRESSION_CCITTRLE || code == COMPRESSION_CCITTFAX4;
    // TIFF's numbers: 0 white is zero, 1 black is zero, 2 RGB, 3 palette, 5 separated. The value 1
    // remains for grey ramps and 16-bit images.
    int photometric = 1;
    bool colourMap = false;
    bool invert = false;
    if (bits >= 24) {
        photometric = 2;
    } else if (ccitt) {
        // With a table of black, then white, Luma gives 0 < 255000, so the bits are inverted and
        // white pixels become 0. No colour map is written, so two other colours end up as white
        // and black.
        photometric = 0;
        // WhiteIsZero: a 0 bit must be the lighter colour.
        invert = colours >= 2 && Luma(table[0]) < Luma(table[1]);
    } else if (bits == 1 && colours >= 2) {
        // For 1-bit images without a fax coder. Exactly white, then black needs no map, while any
        // other pair, black then white included, keeps its colours through one.
        const bool whiteBlack = table[0].rgbRed == 255 && table[0].rgbGreen == 255 &&
                                table[0].rgbBlue == 255 && table[1].rgbRed == 0 && table[1].rgbGreen == 0 &&
                                table[1].rgbBlue == 0;
        photometric = whiteBlack ? 0 : 3;
        colourMap = !whiteBlack;
    } else if ((bits == 4 || bits == 8) && !IsGreyRamp(table, colours, bits)) {
        photometric = 3;
        colourMap = true;
    }
    // The flag overrides whatever depth and colours have chosen.
    if (flags & kCmyk) photometric = 5;

    const int samples = bits == 32 ? 4 : bits == 24 ? 3 : 1;
    // TIFF rows end at a full byte and DIB rows at a multiple of four, so this differs from the
    // stride below. Ten 24-bit pixels take 30 bytes here and 32 there.
    const int64_t rowBytes = (int64_t(bits) * w + 7) / 8;
    // For 600 x 400 pixels at 24 bits a row has 1800 bytes, so 9 rows go into a strip, and 400
    // rows make 45 strips. The minimum of 1 covers rows longer than kStripBytes.
    const int64_t rowsPerStrip =
        rowBytes * h <= kStripBytes ? h : std::max<int64_t>(1, kStripBytes / rowBytes);
    const int64_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    // ColorMap holds all 2^bits entries (libtiff refuses fewer).
    const uint32_t mapValues = colourMap ? 3u << bits : 0;
    // Per strip 4 bytes for the offset and 4 for the count, and for the map twice the 2 bytes that
    // each value takes. An 8-bit map has 3 * 256 = 768 values, which adds 3072 bytes. This must be
    // settled now, since the strips start right behind it.
    const uint32_t extraSize = uint32_t(256 + 8 * strips + 4 * mapValues + (geo ? 1024 : 0));
    const uint32_t extraAt = kDirStart + kDirArea;
    // 64 bits wide, so that passing the 4 GiB limit can be seen before it is cut to an offset.
    uint64_t stripAt = uint64_t(extraAt) + extraSize;

    // The file is laid out in a temporary beside the target that replaces
    // it at the end: a failed export leaves the old file whole. A path that
    // is itself such a temporary (the image save's) is written as it is.
    const QString native = Native(path);
    FileSystem::SafeSave save;
    if (!FileSystem::SafeSave::IsHeld(native) && !save.Begin(native)) return kCannotCreate;
    QFile file(save.IsActive() ? save.TemporaryPath() : native);
    if (!file.open(QIODevice::WriteOnly)) return kCannotCreate;
    // From here until the file is closed, failures leave through this. The file is closed first
    // because some systems do not remove an open one.
    auto fail = [&](int status) {
        file.close();
        // The image save's temporary is its own to remove.
        if (save.IsActive()) save.Discard();
        return status;
    };
    // Zeros keep the place of the front part and bring the file position to stripAt, where the
    // first strip goes.
    if (file.write(QByteArray(qsizetype(stripAt), '\0')) != qsizetype(stripAt)) return fail(kWriteFailed);

    std::vector<uint32_t> offsets, counts;
    const int64_t stride = ((w * bits + 31) / 32) * 4;
    const auto* pixels = reinterpret_cast<const uint8_t*>(table + (bits <= 8 ? dib->biClrUsed : 0));
    // One buffer for all strips. The last may have fewer rows, so lengths are taken from rows and
    // not from the buffer's size.
    std::vector<uint8_t> strip(size_t(rowBytes * rowsPerStrip));
    KitProgress report(progress, int(h), context);
    for (int64_t s = 0; s < strips; ++s) {
        // With 400 rows in strips of 9, the last begins at row 396 and has 4.
        const int64_t first = s * rowsPerStrip, rows = std::min(rowsPerStrip, h - first);
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t y = first + r;
            // A stop by the user counts as a failed write, and the old file stays.
            if (report.Stop(int(y))) return fail(kWriteFailed);
            // TIFF wants the top row first, and in the DIB that is the last one.
            const uint8_t* src = pixels + (h - 1 - y) * stride;
            uint8_t* dst = strip.data() + r * rowBytes;
            std::memcpy(dst, src, size_t(rowBytes));
            // DIB pixels are blue, green, red, and TIFF's RGB wants red first, so bytes 0 and 2
            // change places. A fourth byte stays where it is. kKeepSampleOrder applies to 32-bit
            // images alone.
            if (bits >= 24 && !(bits == 32 && (flags & kKeepSampleOrder)))
                for (int64_t x = 0; x < w; ++x) std::swap(dst[samples * x], dst[samples * x + 2]);
            if (invert)
                for (int64_t i = 0; i < rowBytes; ++i) dst[i] = uint8_t(~dst[i]);
        }
        QByteArray coded;
        if (code == COMPRESSION_NONE) {
            coded = QByteArray(reinterpret_cast<const char*>(strip.data()), qsizetype(rows * rowBytes));
        } else {
            coded = CodeStrip(strip.data(), tmsize_t(rows * rowBytes), uint32_t(w), uint32_t(rows), bits,
                              samples, code, photometric);
            if (coded.isEmpty()) return fail(kUnsupported);
        }
        // Offsets in this form of TIFF have 32 bits, so the end of each strip is tested before it
        // is written.
        if (stripAt + uint64_t(coded.size()) > UINT32_MAX) return fail(kBadArea);
        if (file.write(coded) != coded.size()) return fail(kWriteFailed);
        // Noted before stripAt moves on, so it is the start of this strip.
        offsets.push_back(uint32_t(stripAt));
        counts.push_back(uint32_t(coded.size()));
        stripAt += uint64_t(coded.size());
    }

    // Header, directory area and extra area.
    std::vector<uint8_t> head(size_t(extraAt) + extraSize, 0);
    head[0] = 'I', head[1] = 'I';
    Put16(head, 2, 42);
    Put32(head, 4, kDirStart);
    // Anything outside 1 to 32767 becomes 300. A resolution is a fraction, written with the
    // denominator 1.
    const uint32_t res = dpi > 0 && dpi < 32768 ? uint32_t(dpi) : 300;
    Put32(head, kDirStart + kXResAt, res), Put32(head, kDirStart + kXResAt + 4, 1);
    Put32(head, kDirStart + kYResAt, res), Put32(head, kDirStart + kYResAt + 4, 1);
    // Four places, of which a 24-bit image uses three through the count of its entry.
    for (int i = 0; i < 4; ++i) Put16(head, kDirStart + kBitsAt + 2 * i, 8);
    std::memcpy(head.data() + kDirStart + kDocNameAt, "QEM-Atlas", 9);

    uint32_t extra = extraAt;
    // Hands out room in the extra area, rounded up because TIFF values begin at even offsets: 5
    // bytes take up 6.
    auto reserve = [&](uint32_t bytes) {
        const uint32_t at = extra;
        extra += (bytes + 1) & ~1u;
        return at;
    };
    // TIFF requires entries in ascending order of their tags, and nothing sorts them later. A new
    // tag has to be pushed at its place among these.
    std::vector<Entry> e;
    // A SHORT ends at 65535, so larger edges need a LONG.
    const bool large = w >= 65536 || h >= 65536;
    e.push_back({254, TIFF_LONG, 1, 0});
    e.push_back({255, TIFF_SHORT, 1, 1});
    e.push_back({256, uint16_t(large ? TIFF_LONG : TIFF_SHORT), 1, uint32_t(w)});
    e.push_back({257, uint16_t(large ? TIFF_LONG : TIFF_SHORT), 1, uint32_t(h)});
    // Three or four SHORTs are 6 or 8 bytes, too many for the entry, so it points to the depths in
    // the directory area.
    if (samples > 1)
        e.push_back({258, TIFF_SHORT, uint32_t(samples), kDirStart + kBitsAt});
    else
        e.push_back({258, TIFF_SHORT, 1, uint32_t(bits)});
    e.push_back({259, TIFF_SHORT, 1, uint32_t(code)});
    e.push_back({262, TIFF_SHORT, 1, uint32_t(photometric)});
    if (bits == 1 && strips == 1)
        e.push_back({266, TIFF_SHORT, 1, 1});
    else
        e.push_back({269, TIFF_ASCII, 16, kDirStart + kDocNameAt});
    // One value per strip: in the entry itself for a single strip, else in
    // a table of the extra area.
    const auto perStrip = [&](uint16_t tag, const std::vector<uint32_t>& values) {
        // A single LONG fits the entry, and by TIFF's rule it must then stand there and not behind
        // an offset.
        if (strips == 1) {
            e.push_back({tag, TIFF_LONG, 1, values[0]});
            return;
        }
        const uint32_t at = reserve(4 * uint32_t(strips));
        for (size_t i = 0; i < values.size(); ++i) Put32(head, at + 4 * uint32_t(i), values[i]);
        e.push_back({tag, TIFF_LONG, uint32_t(strips), at});
    };
    perStrip(273, offsets);
    e.push_back({277, TIFF_SHORT, 1, uint32_t(samples)});
    e.push_back({278, TIFF_LONG, 1, uint32_t(rowsPerStrip)});
    perStrip(279, counts);
    e.push_back({282, TIFF_RATIONAL, 1, kDirStart + kXResAt});
    e.push_back({283, TIFF_RATIONAL, 1, kDirStart + kYResAt});
    e.push_back({284, TIFF_SHORT, 1, 1});
    // 127 bytes and the closing zero fill the 128 bytes kept for the name.
    QByteArray pageName = ZuStr::WideToAnsi(info.pageText).left(127);
    if (!pageName.isEmpty()) {
        std::memcpy(head.data() + kDirStart + kPageNameAt, pageName.constData(), size_t(pageName.size()));
        // A count of 4 or less would make readers look for the text inside the entry. So a name
        // like "AB" is counted as 5, the rest being zeros already in the area.
        e.push_back({285, TIFF_ASCII, uint32_t(std::max<qsizetype>(pageName.size() + 1, 5)),
                     kDirStart + kPageNameAt});
    }
    e.push_back({296, TIFF_SHORT, 1, 2});
    if (geo) {
        const QByteArray software = tags.software.left(63);
        std::memcpy(head.data() + kDirStart + kSoftwareAt, software.constData(), size_t(software.size()));
        const uint32_t n = uint32_t(software.size() + 1);
        // Short text goes into the entry itself, first letter in the lowest byte: "ab" gives
        // 0x6261, which Put32 writes as 61 62 00 00.
        if (n <= 4) {
            uint32_t v = 0;
            for (qsizetype i = 0; i < software.size(); ++i) v |= uint32_t(uint8_t(software[i])) << (8 * i);
            e.push_back({305, TIFF_ASCII, n, v});
        } else {
            e.push_back({305, TIFF_ASCII, n, kDirStart + kSoftwareAt});
        }
    }
    // Predictor 1: the rows were coded as they are, without differences between pixels.
    if (code == COMPRESSION_LZW) e.push_back({317, TIFF_SHORT, 1, 1});
    if (colourMap) {
        // The map holds all reds, then all greens, then all blues. With 8 bits, green starts at
        // value 256 and blue at 512. If the table has fewer colours, the remaining entries stay
        // black.
        const int n = 1 << bits;
        const uint32_t at = reserve(2 * mapValues);
        for (int i = 0; i < colours && i < n; ++i) {
            // x 257: 255 becomes 65535, as 16-bit readers expect white.
            Put16(head, at + 2 * i, table[i].rgbRed * 257u);
            Put16(head, at + 2 * (n + i), table[i].rgbGreen * 257u);
            Put16(head, at + 2 * (2 * n + i), table[i].rgbBlue * 257u);
        }
        e.push_back({320, TIFF_SHORT, mapValues, at});
    }
    if (geo) {
        auto doubles = [&](uint16_t tag, const std::vector<double>& values) {
            // An empty list writes no tag, so the entries follow whatever MakeTags has filled in.
            if (values.empty()) return;
            const uint32_t at = reserve(8 * uint32_t(values.size()));
            for (size_t i = 0; i < values.size(); ++i) PutDouble(head, at + 8 * uint32_t(i), values[i]);
            e.push_back({tag, TIFF_DOUBLE, uint32_t(values.size()), at});
        };
        doubles(33550, tags.pixelScale);
        doubles(33922, tags.tiePoints);
        doubles(34264, tags.transformation);
        if (!tags.keyDirectory.empty()) {
            const uint32_t at = reserve(2 * uint32_t(tags.keyDirectory.size()));
            for (size_t i = 0; i < tags.keyDirectory.size(); ++i)
                Put16(head, at + 2 * uint32_t(i), tags.keyDirectory[i]);
            e.push_back({34735, TIFF_SHORT, uint32_t(tags.keyDirectory.size()), at});
        }
        doubles(34736, tags.doubleParams);
        if (!tags.asciiParams.isEmpty()) {
            QByteArray ascii = tags.asciiParams;
            // TIFF counts the closing zero as part of the text, so it has to be there before the
            // size is taken.
            if (!ascii.endsWith('\0')) ascii += '\0';
            const uint32_t at = reserve(uint32_t(ascii.size()));
            std::memcpy(head.data() + at, ascii.constData(), size_t(ascii.size()));
            e.push_back({34737, TIFF_ASCII, uint32_t(ascii.size()), at});
        }
    }
    if (extra > extraAt + extraSize || 2 + 12 * e.size() + 4 > kXResAt) return fail(kWriteFailed);
    Put16(head, kDirStart, uint32_t(e.size()));
    for (size_t i = 0; i < e.size(); ++i) {
        // Entry 0 lies at 8 + 2 = 10, behind the count, and the next at 22. The four bytes after
        // the last entry stay zero, which says that no further directory follows.
        const uint32_t at = kDirStart + 2 + 12 * uint32_t(i);
        Put16(head, at, e[i].tag);
        Put16(head, at + 2, e[i].type);
        Put32(head, at + 4, e[i].count);
        // A SHORT value sits in the first two bytes of the field.
        if (e[i].type == TIFF_SHORT && e[i].count == 1)
            Put16(head, at + 8, e[i].value);
        else
            Put32(head, at + 8, e[i].value);
    }
    // The directory area is written last, over the place kept for it.
    if (!file.seek(0) ||
        file.write(reinterpret_cast<const char*>(head.data()), qsizetype(head.size())) !=
            qsizetype(head.size()) ||
        !file.flush())
        return fail(kWriteFailed);
    // Closed before Commit, so that all bytes are out when the temporary takes the target's place.
    // Without an active save there is nothing to commit, and the file belongs to the caller.
    file.close();
    if (save.IsActive() && !save.Commit()) return kWriteFailed;
    return kOk;
}

// ---------------------------------------------------------------- reading

namespace {

// The first eight bytes: "II" or "MM", 42. BigTIFF is not the kit's.
int CheckHeader(const QString& path)
{
    QFile file(Native(path));
    // Keeps a file that cannot be opened apart from one that opens but is no TIFF, which libtiff's
    // null result would not do.
    if (!file.open(QIODevice::ReadOnly)) return kCannotOpen;
    const QByteArray b = file.read(8);
    if (b.size() < 8) return kNotTiff;
    if ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
        (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42))
        return kOk;
    return kNotTiff;
}

// Translates TIFF's codes into the kit's own. Coders without a class there, such as Deflate, also
// give kNone, so that result does not prove the strips are uncompressed.
int CompressionClass(int code)
{
    switch (code) {
        case COMPRESSION_PACKBITS:
            return kPackBits;
        case COMPRESSION_CCITTRLE:
            return kHuffman;
        case COMPRESSION_CCITTFAX3:
            return kGroup3;
        case COMPRESSION_CCITTFAX4:
            return kGroup4;
        case COMPRESSION_LZW:
            return kLzw;
        default:
            return kNone;
    }
}

// The starting values stand where the file has no such tag; a file without a resolution counts as
// 72 dpi.
struct FirstDirectory {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 1, compression = 1, format = 1;
    bool tiled = false;
    int dpi = 72;
};

int ReadFirstDirectory(TIFF* t, FirstDirectory& d)
{
    // Without a width and a height there is no image to describe, so these two have no default.
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height))
        return kNotTiff;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &d.format);
    // A missing photometric is guessed from the coder: the fax codes 2 to 4 mean white is zero,
    // everything else black is zero.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &d.photometric))
        d.photometric = d.compression >= 2 && d.compression <= 4 ? 0 : 1;
    d.tiled = TIFFIsTiled(t) != 0;
    float x = 72;
    uint16_t unit = 2;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Unit 3 is the centimetre: 118.11 a centimetre * 2.54 + 0.5 is cut to 300 dpi. Other units
    // are read as inches.
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && x > 0) d.dpi = int(unit == 3 ? x * 2.54 + 0.5 : x + 0.5);
    if (d.bits == 0 || d.bits > 16 || d.samples == 0 || d.samples > 4) return kNotTiff;
    // Images are refused rather than cut.
    if (d.width >= uint32_t(kMaxEdge) || d.height >= uint32_t(kMaxEdge)) return kBadArea;
    if (d.format == SAMPLEFORMAT_IEEEFP) return kUnsupported;
    return kOk;
}

// The smallest DIB depth that holds a pixel: 2 bits go to 4, 3 samples of 8 to 24. Three samples
// of 16 are 48 bits, more than any depth listed, and end at 32.
int DepthOf(const FirstDirectory& d)
{
    const int n = d.bits * d.samples;
    for (int b : {1, 4, 8, 16, 24, 32})
        if (n <= b) return b;
    return 32;
}

// A ZuProgress over the kit's callback, for the libtiff reader.
class CallbackProgress : public ZuProgress {
public:
    CallbackProgress(ProgressCallback cb, void* context) : cb_(cb), context_(context) {}
    unsigned GetUpdateMask(unsigned count) override
    {
        // The same question with -1 that KitProgress asks. Without a callback the mask is 0, and
        // SetPos answers 0, which means go on.
        return cb_ ? unsigned(cb_(-1, int(count), context_)) : 0;
    }
    int SetPos(int pos, int total) override { return cb_ ? cb_(pos, total, context_) : 0; }

private:
    ProgressCallback cb_;
    void* context_;
};

// Opens the file and reads its first directory: 0, or the status that ends
// the call.
int OpenFirstDirectory(const QString& path, std::unique_ptr<TiffFile>& file, FirstDirectory& d)
{
    // The header goes first, so BigTIFF and foreign files are refused before libtiff sees them. On
    // success the file stays open for the caller to read more tags from.
    if (const int status = CheckHeader(path)) return status;
    file = TiffFile::Open(Native(path), "r");
    if (!file) return kNotTiff;
    return ReadFirstDirectory(file->Handle(), d);
}

}  // namespace

int GeoTiffKitReader(const QString& path, ZuDibPtr& out, ProgressCallback progress, int* compression,
                     int* dpi, ZuGeoTiffKeys* keys, void* context)
{
    // The image and the keys are cleared before anything can fail, so no old result survives an
    // error. The compression and dpi are set on success alone.
    out.reset();
    if (keys) keys->Reset();
    std::unique_ptr<TiffFile> file;
    FirstDirectory d;
    if (const int status = OpenFirstDirectory(path, file, d)) return status;
    // JPEG in strips: the platform's decoder takes those.
    if (d.compression == COMPRESSION_JPEG && !d.tiled) return kJpegStrips;
    // Tags are read while this handle is open. It is closed before LoadImage, which gets the path
    // and not the handle.
    if (keys) ReadGeoTiffTags(file->Handle(), keys);
    file.reset();
    QemImage image;
    CallbackProgress report(progress, context);
    if (!QemWTiff::LoadImage(path, &image, nullptr, 1, progress ? &report : nullptr) || !image.GetDib())
        return kUnsupported;
    // Takes the pixels out of the local image, which is about to go, and hands them to the caller.
    out = image.ReplaceDib(nullptr);
    if (compression) {
        *compression = CompressionClass(d.compression);
        // Added on top of the class, so callers have to mask it off before they compare classes.
        if (d.bits == 8 && d.samples == 4 && d.photometric == PHOTOMETRIC_SEPARATED) *compression |= kCmyk;
    }
    if (dpi) *dpi = d.dpi;
    return kOk;
}

// Takes everything from the first directory and decodes no pixels. JPEG strips, which the reader
// turns away, are therefore still described here. Each output may be null.
int GeoTiffKitInfo(const QString& path, BITMAPINFOHEADER* header, int* dpi, ZuGeoTiffKeys* keys, int* flags)
{
    if (keys) keys->Reset();
    std::unique_ptr<TiffFile> file;
    FirstDirectory d;
    if (const int status = OpenFirstDirectory(path, file, d)) return status;
    if (keys) ReadGeoTiffTags(file->Handle(), keys);
    if (header) {
        *header = BITMAPINFOHEADER{};
        header->biSize = 40;
        header->biWidth = LONG(d.width);
        header->biHeight = LONG(d.height);
        header->biPlanes = 1;
        // The depth comes from DepthOf and can differ from the file's own: a 2-bit image is
        // announced as 4-bit.
        header->biBitCount = WORD(DepthOf(d));
    }
    if (dpi) *dpi = d.dpi;
    if (flags) *flags = d.bits == 8 && d.samples == 4 && d.photometric == PHOTOMETRIC_SEPARATED ? 512 : 0;
    return kOk;
}

int GeoTiffKitPageCount(const QString& path, int* count)
{
    // Set first, so a failure leaves 0 pages.
    if (count) *count = 0;
    if (const int status = CheckHeader(path)) return status;
    std::unique_ptr<TiffFile> file = TiffFile::Open(Native(path), "r");
    if (!file) return kNotTiff;
    // Opening has already read the first directory, so the loop counts it before asking for the
    // next. A file with three pages runs through three times. Reading stops at the end of the
    // chain and at a broken link alike, and after two or more pages the count so far is returned.
    int n = 0;
    do {
        ++n;
    } while (TIFFReadDirectory(file->Handle()));
    // A chain that ends in an offset past the file is damaged.
    if (!file->Messages().isEmpty() && n == 1 && !TIFFLastDirectory(file->Handle())) return kNotTiff;
    if (count) *count = n;
    return kOk;
}
