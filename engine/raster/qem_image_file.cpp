// Raster files by extension: the extension alone picks the reader or the
// writer. Loads collect the georeference (GeoTIFF keys, side files, the
// file name), the resolution, the transparency and EXIF key pairs; saves
// write a temporary beside the target and rename it over the target only
// when the whole file is written, so a failure never costs the old file.

#include "engine/raster/qem_image_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QtCore/QFile>

#include "engine/base/qem_file_header.h"
#include "engine/raster/geotiff_kit.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_image_exif.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/raster/zu_wic.h"
#include "platform/core/safe_save.h"
#include "platform/gfx/decode_budget.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_types.h"

namespace {

// Borrowed pointer that nothing here deletes, so the service must outlive its use. It is null
// until QemSetImagePdfService is called, and each PDF branch tests it first: without a service,
// loading and saving a PDF fail with 1009.
QemImagePdfService* g_pdf = nullptr;

// A network address (http, https, ftp): never fetched for a raster file.
bool IsAddress(const QString& path)
{
    const int scheme = ZuPath::UrlScheme(path);
    return scheme == 2 || scheme == 3;
}
// Null until QemSetWImageOpener sets it; OpenInfo then treats a ".wnai" file as unread and returns
// 0.
QemWImageOpener g_wimage = nullptr;

// Built from single bytes in little-endian order, so it works at odd offsets and does not depend
// on the byte order of the machine.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes in a row, padded to a multiple of four as a DIB requires. Five pixels of 24 bits are 120
// bits: (120 + 31) / 32 = 4 words, so 16 bytes. The product is 64-bit because width is.
int64_t Stride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

QString Native(const QString& path) { return QFile::decodeName(ZuNativeName(ZuPath::ToLongPath(path))); }

// The whole file for the kit's decoders; empty when it cannot be read.
QByteArray ReadAll(const QString& path)
{
    QFile file(Native(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // An empty file and one that cannot be opened give the same empty array. The callers do not
    // tell them apart; the decoder simply gets zero bytes.
    return file.readAll();
}

// The pointer is good only while the array lives and is not changed.
const uint8_t* Data(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

bool Is(const QString& ext, const char* what)
{
    return ext.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// Position of the lowest set bit, the shift that brings a channel down to bit 0. 0x03E0 gives 5;
// an empty mask gives 0 rather than looping.
int LowestBit(uint32_t mask)
{
    int n = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++n;
    return n;
}
int BitCount(uint32_t mask)
{
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit.
    for (; mask; mask &= mask - 1) ++n;
    return n;
}
// Position of the highest set bit: 0xFF0000 gives 23. An empty mask gives -1, which
// UnpackBitfields32 turns into a shift of 0.
int HighestBit(uint32_t mask)
{
    int n = -1;
    for (; mask; mask >>= 1) ++n;
    return n;
}

// A channel of n bits widened to 8 by repeating its bits.
uint8_t Widen(uint32_t v, int n)
{
    // A channel whose mask is empty has no bits and comes out as 0. The test is also needed for
    // the loop below, which would never end with n at 0.
    if (n <= 0) return 0;
    if (n >= 8) return uint8_t(v >> (n - 8));
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
        // With n = 5 and v = 22 (10110), two passes give 1011010110 with 10 bits filled; dropping
        // the lowest 2 leaves 10110101 = 181. Repeating the bits makes full scale exact: 31
        // becomes 255, where a plain shift by 3 would stop at 248.
        out = (out << n) | v;
        filled += n;
    }
    return uint8_t(out >> (filled - 8));
}

// Masks come in the order red, green, blue, while the output pixel is blue, green, red as in a
// 24-bit DIB, hence the index + 2 for mask[0]. The masks must be contiguous runs of bits, because
// the count of bits is taken as the width of the channel.
void UnpackBitfields16(const uint8_t* in, uint8_t* out, int width, const uint32_t mask[3])
{
    const int low[3] = {LowestBit(mask[0]), LowestBit(mask[1]), LowestBit(mask[2])};
    const int bits[3] = {BitCount(mask[0]), BitCount(mask[1]), BitCount(mask[2])};
    for (int x = 0; x < width; ++x) {
        const uint32_t v = U16(in + 2 * x);
        out[3 * x + 2] = Widen((v & mask[0]) >> low[0], bits[0]);
        out[3 * x + 1] = Widen((v & mask[1]) >> low[1], bits[1]);
        out[3 * x] = Widen((v & mask[2]) >> low[2], bits[2]);
    }
}

void UnpackBitfields32(const uint8_t* in, uint8_t* out, int width, const uint32_t mask[3])
{
    int shift[3];
    // The shift puts the highest bit of the mask on bit 7: 0xFF0000 gives 23 + 1 - 8 = 16, and a
    // 10-bit channel keeps its upper 8 bits. The clamp to 0 covers a mask that ends below bit 7
    // and an empty one.
    for (int c = 0; c < 3; ++c) shift[c] = std::max(0, HighestBit(mask[c]) + 1 - 8);
    for (int x = 0; x < width; ++x) {
        const uint32_t v = U32(in + 4 * x);
        out[3 * x + 2] = uint8_t((v & mask[0]) >> shift[0]);
        out[3 * x + 1] = uint8_t((v & mask[1]) >> shift[1]);
        out[3 * x] = uint8_t((v & mask[2]) >> shift[2]);
    }
}

// The paper frame of a raster at a resolution: its size on paper in
// millimetres and its pixels per millimetre.
void SetPaperFromResolution(QemImage* image, int width, int height, int dpi)
{
    if (dpi <= 0 || width <= 0 || height <= 0) return;
    CoordInfoRecord r;
    // The current record is read first so that the fields not set below keep their values.
    image->GetRecord(r);
    r.Type = CoordInfo::kPaper;
    r.PaperSize.width = width / double(dpi) * 25.4;
    r.PaperSize.height = height / double(dpi) * 25.4;
    r.PaperResolution[0] = r.PaperResolution[1] = dpi / 25.4;
    image->SetRecord(r);
}

// True when every entry has equal red, green and blue. A table with biClrUsed 0 also counts as
// grey, since there is nothing to contradict it.
bool HasGreyTable(const BITMAPINFOHEADER* dib)
{
    const RGBQUAD* t = ZuDib::Colors(dib);
    for (DWORD i = 0; i < dib->biClrUsed; ++i)
        if (t[i].rgbRed != t[i].rgbGreen || t[i].rgbGreen != t[i].rgbBlue) return false;
    return true;
}

// A DIB of the kit as the caller wants it: deep samples brought to 8 bits.
ZuDibPtr KitResult(ZuDibPtr dib, int keep, ZuProgress* progress)
{
    if (dib) DeepDibToDisplay(dib, keep, progress);
    return dib;
}

// The frames found beside a file: with `side` a world or TAB file, then
// (when no frame was found) a code in the name, else a paper frame from the
// resolution. Bits 1, 2 and 4 say which frame was found.
void ApplySideFrames(QemImage* image, const QString& path, bool side, int width, int height, int& bits)
{
    if (side) {
        // Stays in scope for both lookups below. The TAB file is tried only when the world file
        // gave nothing.
        const NativePath::FolderListingScope oneListing;
        if (::ReadWorldFile(path, image, 0) || ApplyTabFile(path, nullptr, image)) bits |= 1;
    }
    if (!(bits & 7) && ApplyCoordFromName(path, image)) bits |= 5;
    // Bit 0x10 says that the resolution came from the file. Without it a default or left-over
    // value would be turned into a paper size.
    if (!(bits & 7) && image->Resolution > 0 && (bits & 0x10) && image->IsPaper())
        SetPaperFromResolution(image, width, height, image->Resolution);
}

// The load's code word: bits 1, 2, 4 and 8 as 0x1000 to 0x8000.
int FoundWord(int bits) { return (bits & 0xF) << 12; }

}  // namespace

// ---------------------------------------------------------------- services

void QemSetImagePdfService(QemImagePdfService* service) { g_pdf = service; }
void QemSetWImageOpener(QemWImageOpener opener) { g_wimage = opener; }

// ---------------------------------------------------------------- BMP

ZuDibPtr ReadBmpFile(CFile* file, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return nullptr;
    const uint64_t start = file->GetPosition();
    uint8_t fh[14];
    if (file->Read(fh, 14) != 14) return QemSetCode(code, 102), nullptr;
    if (U16(fh) != 0x4D42) return QemSetCode(code, 1003), nullptr;
    const uint32_t offBits = U32(fh + 10);
    // Sized for the largest header accepted below and zero-filled; the first 40 bytes must be read
    // before the real size is known.
    uint8_t ih[124] = {};
    if (file->Read(ih, 40) != 40) return QemSetCode(code, 102), nullptr;
    const uint32_t headerSize = U32(ih);
    // Version 4 (108 bytes) and 5 (124 bytes) headers begin with the 40
    // bytes of the plain one and add the channel masks behind them.
    if (headerSize != 40 && headerSize != 108 && headerSize != 124) return QemSetCode(code, 1003), nullptr;
    if (headerSize > 40 && file->Read(ih + 40, headerSize - 40) != headerSize - 40)
        return QemSetCode(code, 102), nullptr;
    const int64_t width = int32_t(U32(ih + 4));
    const int64_t rawHeight = int32_t(U32(ih + 8));
    const bool topDown = rawHeight < 0;
    // Negated in 64 bits, so that even a height of INT32_MIN has a positive magnitude for the
    // limit check to refuse.
    const int64_t height = topDown ? -rawHeight : rawHeight;
    const int bits = U16(ih + 14);
    const uint32_t compression = U32(ih + 16);
    uint32_t colours = U32(ih + 32);
    uint32_t mask[3] = {0, 0, 0};
    // The default masks: 5 bits per channel at 16 bits, 8 per channel at 32. They stand unless a
    // longer header brings its own.
    if (bits == 16) mask[0] = 0x7C00, mask[1] = 0x03E0, mask[2] = 0x001F;
    if (bits == 32) mask[0] = 0xFF0000, mask[1] = 0x00FF00, mask[2] = 0x0000FF;
    if (compression == 3 && headerSize > 40 && (bits == 16 || bits == 32)) {
        // The newer headers carry their masks; a plain header's masks would
        // follow it and are not read.
        mask[0] = U32(ih + 40), mask[1] = U32(ih + 44), mask[2] = U32(ih + 48);
    } else if (compression != 0) {
        return QemSetCode(code, 1003), nullptr;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QemSetCode(code, 1003), nullptr;
    // The sides are bounded before any stride or size is multiplied out, so the 64-bit products
    // below cannot overflow.
    if (width <= 0 || height <= 0 || width > QemImage::kMaxSide || height > QemImage::kMaxSide ||
        !DecodeBudget::Fits(width, height))
        return QemSetCode(code, 1003), nullptr;
    // A count of 0 means a full table, so 256 entries at 8 bits. A larger count than the depth can
    // index is refused by the next line.
    if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = colours == 0 ? 1u << bits : colours;
    if (bits <= 8 && colours > (1u << bits)) return QemSetCode(code, 1003), nullptr;
    const int outBits = bits == 16 || bits == 32 ? 24 : bits;
    // Above 8 bits no table is kept, even if the header announces one; the seek to the pixel
    // offset passes over it.
    const int outColours = bits <= 8 ? int(colours) : 0;
    const int64_t outStride = Stride(width, outBits), inStride = Stride(width, bits);
    if (outStride * height > QemImage::kMaxPixelBytes) return QemSetCode(code, 1003), nullptr;
    const uint64_t total = 40 + 4 * uint64_t(outColours) + uint64_t(outStride * height);
    if (!DibMemoryAvailable(total)) return QemSetCode(code, 90), nullptr;
    // The file must hold the rows it announces before they are allocated.
    if (file->GetLength() < start + uint64_t(inStride * height)) return QemSetCode(code, 102), nullptr;
    ZuDibPtr dib(static_cast<BITMAPINFOHEADER*>(std::calloc(1, total)));
    if (!dib) return QemSetCode(code, 90), nullptr;
    BITMAPINFOHEADER& h = *dib;
    h.biSize = 40;
    h.biWidth = LONG(width);
    h.biHeight = LONG(height);
    h.biPlanes = 1;
    h.biBitCount = WORD(outBits);
    h.biSizeImage = DWORD(outStride * height);
    h.biXPelsPerMeter = LONG(U32(ih + 24));
    h.biYPelsPerMeter = LONG(U32(ih + 28));
    h.biClrUsed = DWORD(outColours);
    auto* table = reinterpret_cast<uint8_t*>(dib.get() + 1);
    if (outColours && file->Read(table, unsigned(4 * outColours)) != unsigned(4 * outColours))
        return QemSetCode(code, 102), nullptr;
    // The offset counts from where the BMP began, not from the start of the stream, so an embedded
    // BMP works too. With 0 the pixels are taken to follow directly.
    if (offBits != 0) file->Seek(int64_t(start + offBits), CFile::begin);
    uint8_t* bitsOut = table + 4 * outColours;
    // This branch runs only for 16 and 32 bits, where each row must be converted; other depths are
    // copied in large pieces further down.
    if (outBits != bits) {
        std::vector<uint8_t> row(static_cast<size_t>(inStride));
        QemImageProgress steps(progress, unsigned(height));
        for (int64_t y = 0; y < height; ++y) {
            if (steps.Step(unsigned(y))) return QemSetCode(code, 9), nullptr;
            if (file->Read(row.data(), unsigned(inStride)) != unsigned(inStride))
                return QemSetCode(code, 102), nullptr;
            // The DIB is stored bottom-up, so the rows of a top-down file go in from the far end:
            // with 10 rows, file row 0 lands in row 9.
            uint8_t* out = bitsOut + (topDown ? height - 1 - y : y) * outStride;
            if (bits == 16)
                UnpackBitfields16(row.data(), out, int(width), mask);
            else
                UnpackBitfields32(row.data(), out, int(width), mask);
        }
        return dib;
    }
    // Depth and stride are the same in the file and in memory here, so the pixels can be read as
    // one run without regard to rows.
    const uint64_t bytes = uint64_t(outStride * height);
    uint64_t done = 0;
    while (done < bytes) {
        if (progress && progress->SetPos(int(done * 100 / bytes), 100)) return QemSetCode(code, 9), nullptr;
        const unsigned piece = unsigned(std::min<uint64_t>(0x40000, bytes - done));
        const unsigned got = file->Read(bitsOut + done, piece);
        done += got;
        // A read may return less than asked and the loop goes on; only a read of 0 ends it, and
        // the test after the loop tells a short file from a complete one.
        if (got == 0) break;
    }
    if (done < bytes) return QemSetCode(code, 102), nullptr;
    // Rows are swapped in pairs from the outside in. With 5 rows, 0 changes with 4 and 1 with 3,
    // and row 2 stays.
    if (topDown) {
        std::vector<uint8_t> tmp(static_cast<size_t>(outStride));
        for (int64_t y = 0; y < height / 2; ++y) {
            uint8_t* a = bitsOut + y * outStride;
            uint8_t* b = bitsOut + (height - 1 - y) * outStride;
            std::memcpy(tmp.data(), a, size_t(outStride));
            std::memcpy(a, b, size_t(outStride));
            std::memcpy(b, tmp.data(), size_t(outStride));
        }
    }
    return dib;
}

// Reads the 14 + 40 header bytes and no more, accepting only the plain uncompressed form. The
// height is given as positive whatever the row order, and the caller's header is written only on
// success.
int ReadBmpHeader(CFile* file, BITMAPINFOHEADER* header)
{
    if (!file || !header) return 0;
    uint8_t b[54];
    if (file->Read(b, 54) != 54) return 0;
    if (U16(b) != 0x4D42 || U32(b + 14) != 40 || U32(b + 30) != 0) return 0;
    const uint8_t* ih = b + 14;
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = LONG(int32_t(U32(ih + 4)));
    // The magnitude in 64 bits: a top-down height of INT32_MIN has no positive int.
    const int64_t rawHeight = int32_t(U32(ih + 8));
    const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (height > QemImage::kMaxSide) return 0;
    h.biHeight = LONG(height);
    h.biPlanes = 1;
    h.biBitCount = WORD(U16(ih + 14));
    h.biXPelsPerMeter = LONG(U32(ih + 24));
    h.biYPelsPerMeter = LONG(U32(ih + 28));
    h.biClrUsed = U32(ih + 32);
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > QemImage::kMaxSide ||
        h.biHeight > QemImage::kMaxSide)
        return 0;
    // Makes the implied full table explicit: 4 bits with a count of 0 becomes 16 entries.
    if (h.biBitCount <= 8 && h.biClrUsed == 0) h.biClrUsed = 1u << h.biBitCount;
    // The size field holds 32 bits, so a larger product is held at the maximum instead of wrapping
    // to a small number.
    h.biSizeImage = DWORD(std::min<int64_t>(Stride(h.biWidth, h.biBitCount) * h.biHeight, UINT32_MAX));
    *header = h;
    return 1;
}

int QemImage::WriteBmp(CFile* file, int* code, ZuProgress* progress)
{
    if (!dib_ || !file) return 0;
    // A copy of the header, so that the size and density set for the file do not change the image
    // in memory.
    BITMAPINFOHEADER h = *dib_;
    const int64_t colours = h.biClrUsed;
    const int64_t pixels = GetRowBytes() * h.biHeight;
    h.biSizeImage = DWORD(pixels);
    // From dots per inch to pixels per metre: 300 dpi is 11811.02, written as 11811. Without a
    // positive Resolution the density already in the header is kept.
    if (Resolution > 0) h.biXPelsPerMeter = h.biYPelsPerMeter = RoundToInt(Resolution * 1000.0 / 25.4);
    uint8_t fh[14] = {'B', 'M'};
    const uint32_t size = uint32_t(std::min<int64_t>(pixels + 4 * colours + 54, UINT32_MAX));
    // File header, info header and table lie before the pixels: 14 + 40 + 4 * 256 = 1078 for a
    // full 8-bit table.
    const uint32_t offset = uint32_t(40 + 4 * colours + 14);
    for (int i = 0; i < 4; ++i) fh[2 + i] = uint8_t(size >> (8 * i)), fh[10 + i] = uint8_t(offset >> (8 * i));
    try {
        file->Write(fh, 14);
        file->Write(&h, 40);
        // Table and pixels lie directly behind the header in one block, so a single run of pieces
        // writes both.
        const auto* rest = reinterpret_cast<const uint8_t*>(dib_.get() + 1);
        const int64_t bytes = 4 * colours + pixels;
        for (int64_t done = 0; done < bytes;) {
            if (progress && progress->SetPos(int(done * 100 / bytes), 100)) {
                QemSetCode(code, 9);
                return 0;
            }
            const unsigned piece = unsigned(std::min<int64_t>(0x8000, bytes - done));
            file->Write(rest + done, piece);
            done += piece;
        }
    } catch (const CFileException&) {
        // A write error arrives as an exception and becomes code 103. Save relies on the return
        // value of 0 to discard the temporary.
        QemSetCode(code, 103);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- helpers

void DeepDibToDisplay(ZuDibPtr& dib, int flags, ZuProgress*)
{
    // Bit 1 of flags asks to keep the samples deep. Only 16, 48 and 64 bits per pixel count as
    // deep; other depths are left untouched.
    if (!dib || (flags & 1)) return;
    const int bits = dib->biBitCount;
    if (bits != 16 && bits != 48 && bits != 64) return;
    uint32_t reduce = 0;
    if (flags & 2) reduce |= 1;
    if (flags & 4) reduce |= 2;
    // Bits 16 to 19 of flags are added to a base depth of 8, so flags without them give 8. Bits 2
    // and 4 are passed on as 1 and 2.
    ReduceDibSampleDepth(dib, 8 + ((flags >> 16) & 15), reduce);
}

int DetectImageFileKind(CFile* file)
{
    if (!file) return 0;
    const uint64_t at = file->GetPosition();
    uint8_t b[32] = {};
    const unsigned n = file->Read(b, 32);
    // The position is put back before the bytes are judged, so the caller can hand the same file
    // to a reader whatever the answer.
    file->Seek(int64_t(at), CFile::begin);
    if (n >= 4 && b[0] == 0x42 && b[1] == 0x4D && b[2] == 0x52 && b[3] == 0x06) return 1;
    if (n >= 4 && b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return 2;
    // TIFF is recognised in both byte orders, "II" and "MM", and shares the answer 3 with JPEG, so
    // a caller cannot tell those two apart by it.
    if (n >= 4 && ((b[0] == 0x49 && b[1] == 0x49 && b[2] == 0x2A && b[3] == 0) ||
                   (b[0] == 0x4D && b[1] == 0x4D && b[2] == 0 && b[3] == 0x2A)))
        return 3;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return 3;
    if (n >= 18 && b[0] == 0x60 && b[1] == 0 && b[2] == 0 && b[3] == 0 && b[4] == 4 && b[16] == 0x1A &&
        b[17] == 0x04)
        return 9;
    return 0;
}

// ---------------------------------------------------------------- loading

int QemImage::Load(const QString& path, int* code, ZuProgress* progress)
{
    // Flags of 0 keep deep samples and let a JPEG's EXIF data be applied.
    return LoadFile(path, code, 0, progress);
}

// The extension chooses one branch; each leaves its pixels in the local dib or a reason in
// failure. The pixels, path and title are attached to the image only at the end, so a file that
// cannot be decoded does not replace the old pixels. On success code receives the word of frames
// found, not 0.
int QemImage::LoadFile(const QString& path, int* code, int flags, ZuProgress* progress)
{
    QemSetCode(code, 0);
    // The sense turns round here: bit 1 of the load flags asks for 8-bit samples, while bit 1 of
    // keep forbids the reduction.
    const int keep = (flags & 1) ? 0 : 1;
    QString name, ext;
    ZuPath::Split(path, nullptr, nullptr, &name, &ext);
    QString title = name;
    if (Is(ext, ".rez") || Is(ext, ".kvi")) {
        const int ok = QemBase::Load(path, code, progress);
        // These formats go through readers of their own and report all four frame bits as found;
        // the side files are not consulted.
        if (ok) QemSetCode(code, 0xF000);
        return ok;
    }
    if (Is(ext, ".naiex")) {
        const int ok = LoadXmlFile(path, 0, progress, nullptr);
        if (ok) QemSetCode(code, 0xF000);
        return ok;
    }
    // Local files only: a raster named in a project never starts a download.
    std::unique_ptr<CFile> file = IsAddress(path) ? nullptr : ZuFile::OpenReadRetry(path);
    if (!file) {
        QemSetCode(code, 100);
        return 0;
    }
    bool side = false;
    int bits = 0;
    ZuDibPtr dib;
    int failure = 0;
    // For decoders that report their density separately. The size is passed in because the new
    // pixels are not yet in the image, and a density of 0 or less changes nothing.
    const auto resolutionFound = [&](int dpi, int w, int h) {
        if (dpi <= 0) return;
        SetDpi(dpi);
        Resolution = dpi;
        bits |= 0x10;
        SetPaperFromResolution(this, w, h, dpi);
    };

    if (Is(ext, ".bmp") || Is(ext, ".dib")) {
        int c = 0;
        dib = ReadBmpFile(file.get(), &c, progress);
        file.reset();
        // Code 9 means progress stopped the read. It must not reach the fallback, which would
        // start decoding the same file again.
        if (!dib && c == 9) failure = 9;
        if (!dib && !failure) {
            // The other BMP layouts (run-length coded, bit fields in a plain
            // header, OS/2): Qt's reader.
            dib = ZuWIC::Decode(path);
            if (!dib) failure = c ? c : 1009;
        }
        if (dib && dib->biXPelsPerMeter > 0) {
            // From pixels per metre back to dots per inch: 11811 / 1000 * 25.4 = 299.9994, rounded
            // to 300. The rounding makes a saved value return unchanged.
            Resolution = RoundToInt(dib->biXPelsPerMeter / 1000.0 * 25.4);
            bits |= 0x10;
        }
        side = true;
    } else if (Is(ext, ".ecw") || Is(ext, ".jp2") || Is(ext, ".j2k") || Is(ext, ".sid")) {
        // No decoder of these formats exists on this system.
        file.reset();
        failure = 1009;
    } else if (Is(ext, ".hdp")) {
        file.reset();
        dib = ZuWIC::DecodeHdPhoto(path);
        if (dib) {
            side = true;
            Compress = kCompressHdPhoto;
            SetCmyk(0);
        } else {
            failure = 1009;
        }
    } else if (Is(ext, ".pdf")) {
        file.reset();
        std::unique_ptr<QemImage> page = g_pdf ? g_pdf->ReadPage(path) : nullptr;
        if (!page || !page->GetDib()) {
            failure = 1009;
        } else {
            // A page without a georeference lets the side files supply one. Otherwise the frame of
            // the page is copied, and setting bits 1, 2 and 4 keeps ApplySideFrames from replacing
            // it.
            if (page->IsPaper()) {
                side = true;
            } else {
                CoordInfoRecord r;
                SetRecord(page->GetRecord(r));
                bits |= 7;
            }
            // The pixels are moved out of the page, which is destroyed at the end of this branch.
            dib = page->ReplaceDib(nullptr);
            Compress = 6;
            Resolution = RoundToInt(dib->biXPelsPerMeter / 1000.0 * 25.4);
            QString info[6];
            if (g_pdf->DocInfo(path, info)) {
                if (!info[0].isEmpty()) title = info[0];
                static const char* const kKeys[5] = {"Author", "Creator", "Producer", "Company", "CopyRight"};
                // info[0] is the title, so the key names match the entries from 1 to 5.
                for (int i = 0; i < 5; ++i) SetKeyPair(QString::fromLatin1(kKeys[i]), info[i + 1]);
            }
        }
    } else {
        file.reset();
        int status = ImageKit::kNotTried;
        // Only the formats whose kit decoder works from memory are read whole. TIFF is opened by
        // path, and for other extensions the status stays kNotTried, which leads to ZuWIC below.
        const QByteArray bytes = Is(ext, ".gif") || Is(ext, ".pcx") || Is(ext, ".jpg") || Is(ext, ".jpeg") ||
                                         Is(ext, ".jps") || Is(ext, ".tga") || Is(ext, ".png") ||
                                         Is(ext, ".pns")
                                     ? ReadAll(path)
                                     : QByteArray();
        if (Is(ext, ".gif")) {
            int32_t transparent = -1;
            status = ImageKit::DecodeGif(Data(bytes), size_t(bytes.size()), dib, &transparent);
            if (status == 0) {
                // Only 0 to 0xFFFFFF is a colour; the initial -1 means that the GIF has no
                // transparent entry.
                const bool on = transparent >= 0 && transparent < 0x1000000;
                SetTransparent(on ? 1 : 0);
                if (on) TransparentColor = COLORREF(transparent);
            }
        } else if (Is(ext, ".tif") || Is(ext, ".tiff")) {
            status = LoadTiff(path, bits, side, title, keep, progress, dib);
        } else if (Is(ext, ".pcx")) {
            int dpi = 0;
            status = ImageKit::DecodePcx(Data(bytes), size_t(bytes.size()), dib, &dpi);
            if (status == 0) resolutionFound(dpi, dib->biWidth, dib->biHeight);
        } else if (Is(ext, ".jpg") || Is(ext, ".jpeg") || Is(ext, ".jps")) {
            status = ImageKit::DecodeJpeg(Data(bytes), size_t(bytes.size()), dib, progress);
            ImageKit::JpegExtras extras;
            ImageKit::ReadJpegExtras(Data(bytes), size_t(bytes.size()), extras);
            if (status == 0) {
                Compress = kCompressJpeg;
                JpegMode = extras.mode;
                resolutionFound(extras.dpi, dib->biWidth, dib->biHeight);
                // Bit 4 of the flags skips the EXIF data, and with it the turning of the picture.
                if (!(flags & 4)) {
                    ExifTagRecord exif;
                    const int found = exif.GdipImageTags(path);
                    if (found) {
                        // The picture as the camera meant it to be seen.
                        ZuDibPtr old = ReplaceDib(std::move(dib));
                        UndoExifOrientation(this, exif.orientation);
                        // UndoExifOrientation works on an image, so the new pixels are lent to
                        // this one for the call and then taken back, while the old pixels return
                        // to their place.
                        dib = ReplaceDib(std::move(old));
                    }
                    SetExifKeyPairs(this, exif, ExifTagBlock::kDirection, true);
                }
                side = true;
                dib = KitResult(std::move(dib), keep, progress);
                // The pixels are finished, so this status makes the common end of the branch
                // neither convert nor decode them again.
                status = ImageKit::kDecodedElsewhere;
            } else {
                int cmyk = 0;
                // The kit could not decode the JPEG, so ZuWIC is tried here, where the density
                // already read from the file can still be used and CMYK is reported.
                dib = ZuWIC::Decode(path, &cmyk);
                if (dib) {
                    SetCmyk(cmyk);
                    resolutionFound(extras.dpi, dib->biWidth, dib->biHeight);
                    ExifTagRecord exif;
                    if (ReadImageExif(path, &exif, 1)) SetExifKeyPairs(this, exif, ExifTagBlock::kGps, false);
                    side = true;
                    Compress = kCompressJpeg;
                    status = ImageKit::kDecodedElsewhere;
                }
            }
        } else if (Is(ext, ".tga")) {
            status = ImageKit::DecodeTga(Data(bytes), size_t(bytes.size()), dib);
        } else if (Is(ext, ".png") || Is(ext, ".pns")) {
            ImageKit::PngExtras extras;
            status = ImageKit::DecodePngEx(Data(bytes), size_t(bytes.size()), dib, &extras);
            if (status == 0) {
                // A negative value marks transparency as present, and the low 24 bits hold the
                // colour, or for up to 8 bits per pixel the table index: 0x80000005 is entry 5.
                // The index is checked against the table before it is used. Save packs the value
                // in the same way.
                const int32_t t = extras.transparent;
                if (t < 0 && dib->biBitCount > 8) {
                    SetTransparent(1);
                    TransparentColor = COLORREF(t & 0xFFFFFF);
                } else if (t < 0 && uint32_t(t & 0xFFFFFF) < dib->biClrUsed) {
                    const RGBQUAD c = ZuDib::Colors(dib.get())[t & 0xFFFFFF];
                    SetTransparent(1);
                    TransparentColor = RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
                }
                // Unit 0 gives only the aspect of a pixel, no resolution.
                if (extras.hasPhys && extras.physUnit == 1 && extras.physX > 0) {
                    Resolution = RoundToInt(extras.physX * 25.4 / 1000);
                    // The exact values per metre go into the header as well, since the rounded
                    // Resolution loses them and the PNG branch of Save prefers the header.
                    dib->biXPelsPerMeter = LONG(extras.physX);
                    dib->biYPelsPerMeter = LONG(extras.physY);
                }
                side = true;
            }
        }
        // Three outcomes meet here: 0 still needs the depth conversion, kDecodedElsewhere is
        // complete, and anything else gets one more attempt through ZuWIC. The kit's own reason is
        // reported only if that fails too.
        if (status == 0) {
            dib = KitResult(std::move(dib), keep, progress);
        } else if (status != ImageKit::kDecodedElsewhere) {
            int cmyk = 0;
            dib = ZuWIC::Decode(path, &cmyk);
            if (dib) {
                SetCmyk(cmyk);
                side = true;
            } else {
                failure = status == ImageKit::kNotTried ? 1009 : MapImageKitStatus(status);
            }
        }
    }

    if (!dib) {
        QemSetCode(code, failure ? failure : 1009);
        return 0;
    }
    {
        SetFileStamp(&path);
        SetPathName(&path);
        // Read before the pixels are exchanged and applied after, and only when the file itself
        // gave a resolution.
        const int dpi = Resolution;
        ReplaceDib(std::move(dib));
        if (dpi > 0 && (bits & 0x10)) SetDpi(dpi);
    }
    // Must follow ReplaceDib, since the width and height asked for here are those of the new
    // pixels.
    ApplySideFrames(this, path, side, GetWidth(), GetHeight(), bits);
    SetTitle(&title);
    NormalizeFormat(true, keep ? 0 : 1);
    QemSetCode(code, FoundWord(bits));
    return 1;
}

// Tries the kit's reader first, unless libtiff is switched on, and then libtiff. Success is
// returned as kDecodedElsewhere, because the depth and the frame are dealt with here; with any
// other status LoadFile goes on to ZuWIC.
int QemImage::LoadTiff(const QString& path, int& bits, bool& side, QString& title, int keep,
                       ZuProgress* progress, ZuDibPtr& dib)
{
    // Stands when the kit reader finds no density. Bit 0x10 is then not set, so the 72 is not
    // passed on as a resolution read from the file.
    Resolution = 72;
    ZuGeoTiffKeys keys;
    int status = ImageKit::kNotTried;
    if (!IsLibTiffEnabled()) {
        int dpi = 0, compression = TiffCompress;
        status = GeoTiffKitReader(path, dib, nullptr, &compression, &dpi, &keys);
        // The kit has left the pixels to another decoder, but the keys it read are still used to
        // place the picture.
        if (status == ImageKit::kDecodedElsewhere) {
            int cmyk = 0;
            dib = ZuWIC::Decode(path, &cmyk);
            if (dib) {
                SetCmyk(cmyk);
                side = true;
                Compress = kCompressJpeg;
                // Called after side is set, because it clears side again when the keys give a
                // frame.
                ApplyTiffKeys(keys, dib->biWidth, dib->biHeight, bits, side);
                return status;
            }
        } else if (status == 0) {
            // Bit 0x200 marks CMYK within the compression value. It is split off here, so
            // TiffCompress holds the compression alone; Save joins the two again.
            SetCmyk((compression & 0x200) ? 1 : 0);
            TiffCompress = compression & ~0x200;
            if (dpi > 0) {
                Resolution = dpi;
                bits |= 0x10;
            }
            if (!keys.pageCitation.isEmpty()) title = keys.pageCitation;
            DeepDibToDisplay(dib, keep | 6, progress);
            // Without usable keys the picture becomes a paper one sized from its resolution, and
            // side files may still place it.
            if (!ApplyTiffKeys(keys, dib->biWidth, dib->biHeight, bits, side)) {
                SetCoordType(kPaper);
                if (Resolution > 0) SetPaperFromResolution(this, dib->biWidth, dib->biHeight, Resolution);
                side = true;
            }
            return ImageKit::kDecodedElsewhere;
        }
    }
    // libtiff: into an image of its own, so that a failure leaves this one
    // as it was.
    ClearTiffErrorText();
    QemImage read;
    // The kit's attempt may have filled the keys; what it left must not mix with what libtiff
    // reads.
    keys.Reset();
    if (!QemWTiff::LoadImage(path, &read, &keys, 0, progress) || !read.GetDib())
        return status == 0 ? -6 : status;
    title = read.GetTitle();
    // The pixels move over without a copy, and the fields that belong to them follow one by one. A
    // new field filled by QemWTiff::LoadImage has to be added here, or it is lost with the local
    // image.
    dib = read.ReplaceDib(nullptr);
    Resolution = read.Resolution;
    if (Resolution > 0) bits |= 0x10;
    TiffCompress = read.TiffCompress;
    SetCmyk(read.GetCmyk());
    SetBigTiff(read.GetBigTiff());
    for (const QemKeyPair& pair : read.GetKeyPairs()) SetKeyPair(pair.Key, pair.Value);
    CoordInfoRecord r;
    SetRecord(read.GetRecord(r));
    SetRotation(read.GetRotation());
    SetUserDefinedProj(read.GetUserDefinedProj());
    // Comes after the record was copied, so that a frame from the keys replaces the copied one.
    if (!ApplyTiffKeys(keys, dib->biWidth, dib->biHeight, bits, side)) {
        if (!IsPaper()) SetCoordType(kPaper);
        if (Resolution > 0) SetPaperFromResolution(this, dib->biWidth, dib->biHeight, Resolution);
        side = true;
    }
    ExifTagRecord exif;
    if (exif.ReadJpegExifFile(path)) SetExifKeyPairs(this, exif, ExifTagBlock::kGps, false);
    return ImageKit::kDecodedElsewhere;
}

// Turns the keys into the frame of this image, starting from its current record. Returns 0 and
// changes nothing when the keys give no frame, which leaves the caller to choose the paper frame.
int QemImage::ApplyTiffKeys(ZuGeoTiffKeys& keys, int width, int height, int& bits, bool& side)
{
    CoordInfo frame;
    CoordInfoRecord r;
    GetRecord(r);
    frame.SetRecord(r);
    const int found = keys.ToCoordInfo(frame, width, height);
    if (!found) return 0;
    SetRecord(frame.GetRecord(r));
    // r now holds the new record, because GetRecord has just refilled it. The rotation is taken
    // from the keys only when neither corner mode is on.
    if (!r.RectCornerMode && !r.DegCornerMode) SetRotation(keys.GetRotation());
    // 32767 is the GeoTIFF code for a user-defined projection.
    SetUserDefinedProj(keys.projectedCsType == 32767 ? 1 : 0);
    // Bit 1 is set for any frame found, and bits 2, 4 and 8 are carried over from found: 12 gives
    // 13, reported as 0xD000.
    bits |= 1 | (found & 14);
    if (!keys.keyCitation.isEmpty()) SetKeyPair(QStringLiteral("GTCitationGeoKey"), keys.keyCitation);
    // The frame inside the file outranks a world or TAB file lying beside it.
    side = false;
    return 1;
}

// ---------------------------------------------------------------- header only

int QemImage::OpenInfo(const QString& path, BITMAPINFOHEADER* header, int* code)
{
    QemSetCode(code, 0);
    QString ext;
    ZuPath::Split(path, nullptr, nullptr, nullptr, &ext);
    bool side = false, read = false;
    int bits = 0;
    if (Is(ext, ".rez") || Is(ext, ".kvi")) {
        std::unique_ptr<CFile> file = ZuFile::OpenReadRetry(path);
        read = file && ReadRezHeader(file.get(), &headerCopy_);
        // Sets every bit, so the file's own frame is kept and 0xF000 is reported, the same word as
        // from LoadFile.
        if (read) bits = 0xFF;
    } else if (Is(ext, ".bmp")) {
        std::unique_ptr<CFile> file = ZuFile::OpenReadRetry(path);
        read = file && ReadBmpHeader(file.get(), &headerCopy_);
        side = true;
    } else if (Is(ext, ".pdf")) {
        _FPOINT corners[4];
        int zone = 0;
        if (g_pdf && g_pdf->Georef(path, corners, &zone)) {
            // The corners are set as degrees first, since ConvertToRect starts from them; it runs
            // only for a zone above 0, and Recalc comes last.
            SetJgd(1);
            SetCoordType(kDegree);
            SetQuad(corners);
            if (zone > 0) ConvertToRect(zone);
            Recalc();
            bits |= 7;
            read = true;
        }
    } else if (Is(ext, ".wnai")) {
        QemWImageInfo info;
        if (g_wimage && g_wimage(path, info)) {
            headerCopy_ = BITMAPINFOHEADER{
                40, info.width, info.height, 1, WORD(info.bitCount), 0, 0, 0, 0, DWORD(info.colorCount), 0};
            SetRecord(info.frame);
            SetCmyk(info.cmyk);
            bits = 7;
            read = true;
        }
    } else if ((Is(ext, ".tif") || Is(ext, ".tiff")) && !IsLibTiffEnabled()) {
        BITMAPINFOHEADER h{};
        int dpi = 0, kitFlags = 0;
        ZuGeoTiffKeys keys;
        if (GeoTiffKitInfo(path, &h, &dpi, &keys, &kitFlags) == 0) {
            headerCopy_ = h;
            read = true;
            if (dpi > 0) Resolution = dpi, bits |= 0x10;
            if (!keys.pageCitation.isEmpty()) SetTitle(keys.pageCitation);
            if (kitFlags & 0x200) SetCmyk(1);
            if (!ApplyTiffKeys(keys, h.biWidth, h.biHeight, bits, side)) {
                SetCoordType(kPaper);
                SetPaperFromResolution(this, h.biWidth, h.biHeight, Resolution);
                side = true;
            }
        }
    } else if (Is(ext, ".tif") || Is(ext, ".tiff")) {
        QemWTiff tiff;
        if (!tiff.Open(path)) return 0;
        headerCopy_ = tiff.GetHeader();
        Resolution = tiff.GetDpi();
        TiffCompress = tiff.GetCompression();
        read = true;
        ZuGeoTiffKeys keys;
        if (tiff.GetKeys()) keys.CopyFrom(*tiff.GetKeys());
        if (!ApplyTiffKeys(keys, headerCopy_.biWidth, headerCopy_.biHeight, bits, side)) {
            SetCoordType(kPaper);
            SetPaperFromResolution(this, headerCopy_.biWidth, headerCopy_.biHeight, Resolution);
            side = true;
        }
    }
    // The types listed here have no second way: if their header could not be read, the call
    // returns 0 without loading anything.
    if (!read &&
        !(Is(ext, ".rez") || Is(ext, ".kvi") || Is(ext, ".bmp") || Is(ext, ".pdf") || Is(ext, ".wnai"))) {
        int c = 0;
        if (!Load(path, &c, nullptr)) {
            QemSetCode(code, c);
            return 0;
        }
        // The XML form may name a pixel file that is not there: no header.
        if (!GetDib()) {
            QemSetCode(code, 1009);
            return 0;
        }
        // A copy of the header alone; the pixels stay with the image.
        headerCopy_ = *GetDib();
        side = true;
        read = true;
    }
    if (!read) return 0;
    // The header copy stands in for the pixels while the side files are sized.
    ApplySideFrames(this, path, side, headerCopy_.biWidth, headerCopy_.biHeight, bits);
    if (header) *header = headerCopy_;
    QemSetCode(code, FoundWord(bits));
    return 1;
}

// ---------------------------------------------------------------- saving

int QemImage::Save(const QString& path, int* code, ZuProgress* progress)
{
    if (path.isEmpty()) {
        QemSetCode(code, 101);
        return 0;
    }
    QString ext;
    ZuPath::Split(path, nullptr, nullptr, nullptr, &ext);
    if (Is(ext, ".naiex")) return SaveXmlFile(path, code, progress, 0);
    // The lock is released for the whole save and its mode remembered. Every return from here on
    // must call Lock(lockMode), or the image would stay unlocked.
    const int lockMode = GetLockModeValue();
    Unlock();

    FileSystem::SafeSave save;
    if (!save.Begin(Native(path))) {
        QemSetCode(code, 101);
        Lock(lockMode);
        return 0;
    }
    const QString temporary = save.TemporaryPath();
    SetLoadedPath(temporary);
    int written = 0;
    int failure = 0;
    const BITMAPINFOHEADER* dib = GetDib();
    // Common end for encoders that deliver bytes in memory: a status other than 0 is mapped to a
    // load or save code, and only a good result is written to the temporary.
    auto kit = [&](int status, const QByteArray& bytes) {
        if (status != 0) {
            failure = MapImageKitStatus(status);
            return 0;
        }
        if (!save.Write(bytes)) {
            failure = 103;
            return 0;
        }
        return 1;
    };
    // Stands before the test for pixels, so a ".rez" or ".kvi" without pixels reaches its writer.
    // A ".bmp" without them is refused by WriteBmp.
    if (Is(ext, ".rez") || Is(ext, ".kvi") || Is(ext, ".bmp")) {
        std::unique_ptr<ZuFile> file = ZuFile::CreateDefault(temporary);
        if (!file) {
            failure = 101;
        } else {
            try {
                written = Is(ext, ".bmp") ? WriteBmp(file.get(), &failure, progress)
                                          : WriteBinary(file.get(), &failure, progress);
                // Closed inside the try, because closing can fail as well, and before Commit
                // renames the file.
                file->Close();
            } catch (const CFileException&) {
                written = 0;
                failure = 103;
            }
            // A writer may return 0 without a reason, as WriteBmp does for an image without
            // pixels.
            if (!written && !failure) failure = 103;
        }
    } else if (!dib) {
        failure = 1009;
    } else if (Is(ext, ".hdp")) {
        // JpegQ is a percentage and the encoder takes a fraction: 85 becomes 0.85.
        written = ZuWIC::EncodeHdPhoto(dib, temporary, JpegQ / 100.0);
        if (!written) failure = 103;
    } else if (Is(ext, ".gif")) {
        // The transparent entry only when transparency is on.
        int index = -1;
        const RGBQUAD* t = ZuDib::Colors(dib);
        // The conditions in the loop head skip the search when transparency is off or there is no
        // table. The first matching entry wins, and without a match the index stays -1.
        for (DWORD i = 0; GetTransparent() && dib->biBitCount <= 8 && i < dib->biClrUsed; ++i)
            if (RGB(t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue) == (TransparentColor & 0xFFFFFF)) {
                index = int(i);
                break;
            }
        QByteArray bytes;
        written = kit(ImageKit::EncodeGif(dib, index, bytes), bytes);
    } else if (Is(ext, ".tif") || Is(ext, ".tiff")) {
        // A BigTIFF goes through libtiff even when libtiff is not switched on.
        if (IsLibTiffEnabled() || GetBigTiff()) {
            QemWTiff tiff;
            written = tiff.Create(temporary, GetBigTiff() ? 4 : 0) &&
                      tiff.WriteImage(this, 0, 0, GetUserDefinedProj()) == 1;
            // Close stands first so that it runs even after a failed write; behind the && it would
            // be skipped and the file left open. A failing Close also fails the save.
            written = tiff.Close() && written;
            if (!written) failure = MapImageKitStatus(-1);
        } else {
            const int kitFlags = TiffCompress | (GetCmyk() ? GeoTiffKit::kCmyk : 0);
            const int status = GeoTiffKitSaveDib(temporary, dib, nullptr, kitFlags, Resolution, this,
                                                 GetUserDefinedProj(), GetTitle());
            written = status == 0;
            if (!written) failure = MapImageKitStatus(status);
        }
    } else if (Is(ext, ".pcx")) {
        QByteArray bytes;
        written = kit(ImageKit::EncodePcx(dib, Resolution, bytes), bytes);
    } else if (Is(ext, ".jpg") || Is(ext, ".jpeg") || Is(ext, ".jps")) {
        // The density goes with the pixels per metre of the header.
        ZuDibPtr copy = DibDuplicate(dib);
        // The density is set on a duplicate, so the header of the image stays as it is.
        if (copy && Resolution > 0)
            copy->biXPelsPerMeter = copy->biYPelsPerMeter = RoundToInt(Resolution * 1000.0 / 25.4);
        QByteArray bytes;
        int status = copy ? 0 : ImageKit::kNoMemory;
        // The encoder is given 24-bit colour or 8-bit grey only. An 8-bit picture with a coloured
        // table is widened, as its indices would otherwise be taken for grey levels.
        if (copy && copy->biBitCount != 24 && !(copy->biBitCount == 8 && HasGreyTable(copy.get()))) {
            copy = ZuDib::To24Bit(copy.get(), 0);
            if (!copy) status = ImageKit::kNoMemory;
        }
        if (status == 0) status = ImageKit::EncodeJpeg(copy.get(), JpegQ, JpegMode, bytes, progress);
        written = kit(status, bytes);
        // The EXIF data goes into the finished temporary, so it has to come after the pixels and
        // before Commit.
        if (written) WriteImageExif(*this, temporary);
    } else if (Is(ext, ".tga")) {
        QByteArray bytes;
        written = kit(ImageKit::EncodeTga(dib, bytes), bytes);
    } else if (Is(ext, ".png") || Is(ext, ".pns")) {
        ZuDibPtr copy = DibDuplicate(dib);
        if (copy && Resolution > 0)
            copy->biXPelsPerMeter = copy->biYPelsPerMeter = RoundToInt(Resolution * 1000.0 / 25.4);
        // A density in the image's own header takes precedence over the one from Resolution, which
        // keeps the exact values a PNG was loaded with. A missing vertical value takes the
        // horizontal one.
        if (copy && dib->biXPelsPerMeter > 0) {
            copy->biXPelsPerMeter = dib->biXPelsPerMeter;
            copy->biYPelsPerMeter = dib->biYPelsPerMeter > 0 ? dib->biYPelsPerMeter : dib->biXPelsPerMeter;
        }
        // 0 means no transparency. The top bit marks a value as present, so entry 0, sent as
        // 0x80000000, still differs from none.
        int32_t transparent = 0;
        if (GetTransparent()) {
            if (dib->biBitCount > 8) {
                transparent = int32_t(0x80000000u | (TransparentColor & 0xFFFFFF));
            } else {
                const RGBQUAD* t = ZuDib::Colors(dib);
                for (DWORD i = 0; i < dib->biClrUsed; ++i)
                    if (RGB(t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue) == (TransparentColor & 0xFFFFFF)) {
                        transparent = int32_t(0x80000000u | i);
                        break;
                    }
            }
        }
        QByteArray bytes;
        written =
            kit(copy ? ImageKit::EncodePng(copy.get(), transparent, bytes) : ImageKit::kNoMemory, bytes);
    } else if (Is(ext, ".pdf")) {
        written = g_pdf && g_pdf->Write(temporary, *this);
        if (!written) failure = 1009;
    } else {
        // ".ecw", ".jp2", ".j2k", ".sid" and unknown types: no writer.
        failure = 1009;
    }

    // The common failure path: the temporary is dropped, the target is not touched, and 103 stands
    // in when no writer gave a reason.
    if (!written) {
        save.Discard();
        QemSetCode(code, failure ? failure : 103);
        Lock(lockMode);
        return 0;
    }
    // The target is replaced only here. Files opened on the temporary must be closed by now.
    if (!save.Commit()) {
        QemSetCode(code, 111);
        Lock(lockMode);
        return 0;
    }
    // Only after the rename does the image count as saved and take the new path; the stamp is read
    // from the target in its final state.
    ClearModified();
    SetPathName(&path);
    SetFileStamp(&path);
    Lock(lockMode);
    return 1;
}

int QemImage::SaveAs(const QString& path, int* code, ZuProgress* progress)
{
    // Save already takes any path and adopts it on success, so the two behave alike.
    return Save(path, code, progress);
}
