// The image object: identity, the DIB and its limits, the pixel-to-map
// mapping, copies and the clipboard.

#include "engine/raster/qem_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_engine_startup.h"
#include "engine/base/qem_id_registry.h"
#include "platform/core/host_facts.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_file.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_types.h"

namespace {

// Built at the first call, so an image constructed during static initialisation already finds it.
QemIdRegistry<QemImage>& Registry()
{
    static QemIdRegistry<QemImage> registry;
    return registry;
}

// Stores the eight bytes low byte first whatever the host's order: 15.0 is 0x402E000000000000 and
// ends in 2E 40.
void PutDouble(uint8_t* p, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Bytes of a row padded to a multiple of four: 3 pixels of 24 bits are 72 bits and take 12 bytes.
// The 64-bit width keeps the product from overflowing.
int64_t RowBytesOf(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The colour table a depth gets when a fill needs one and none was given:
// the two colours of a monochrome bitmap, the sixteen of the standard
// palette, a grey ramp for 8 bits.
void DefaultTable(int bits, RGBQUAD* table, int n)
{
    static const uint8_t kVga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // For 4 bits n must not exceed the sixteen rows of kVga; CreateDib passes 1 << bits.
    for (int i = 0; i < n; ++i) {
        uint8_t r, g, b;
        if (bits == 1) {
            r = g = b = i ? 255 : 0;
        } else if (bits == 4) {
            r = kVga[i][0];
            g = kVga[i][1];
            b = kVga[i][2];
        } else {
            r = g = b = static_cast<uint8_t>(i);
        }
        table[i] = RGBQUAD{b, g, r, 0};
    }
}

// Channel value of a masked pixel widened to 8 bits.
uint8_t MaskChannel(uint32_t pixel, uint32_t mask)
{
    // An empty mask has no lowest set bit, and the search below would not find an end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
    const uint32_t v = (pixel & mask) >> shift;
    // A wide channel keeps its top eight bits; a 10-bit 1023 gives 255.
    if (width >= 8) return static_cast<uint8_t>(v >> (width - 8));
    // Repeat the top bits so full scale stays full scale.
    uint32_t out = 0;
    // For a 5-bit channel the value is written twice, giving 10 bits, and the shift below drops 2
    // of them: 31 gives 255 and 16 gives 132.
    for (int have = 0; have < 8; have += width) out = (out << width) | v;
    return static_cast<uint8_t>(out >> ((8 / width + (8 % width ? 1 : 0)) * width - 8));
}

// 16- and 32-bit DIBs with bit fields (or compressed 16-bit ones, read as
// 5-5-5) as 24 bits: what the screen round trip of the original gives.
ZuDibPtr MaskedTo24(const BITMAPINFOHEADER* dib)
{
    const int w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
    // Red, green, blue, for 5-5-5 pixels; 32-bit pixels and explicit masks replace them below.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    const auto* table = reinterpret_cast<const uint8_t*>(dib + 1);
    // The masks are three 32-bit values right behind the header, counted by biClrUsed.
    // NormalizeFormat sets that count to 3 before calling, and the pixel offset below relies on it
    // too.
    if (dib->biCompression == BI_BITFIELDS && dib->biClrUsed >= 3)
        for (int i = 0; i < 3; ++i) masks[i] = QemBytes::GetU32(table + 4 * i);
    const int64_t dstRow = RowBytesOf(w, 24);
    const int64_t total = 40 + dstRow * h;
    auto* p = static_cast<BITMAPINFOHEADER*>(std::calloc(1, static_cast<size_t>(total)));
    if (!p) return nullptr;
    ZuDibPtr out(p);
    *p = *dib;
    // The copied header keeps size and resolution, and what describes the old depth is set anew. A
    // biClrUsed of 0 puts the pixels straight behind the header, where dst points.
    p->biBitCount = 24;
    p->biCompression = BI_RGB;
    p->biClrUsed = 0;
    p->biClrImportant = 0;
    p->biSizeImage = static_cast<DWORD>(dstRow * h);
    const int64_t srcRow = RowBytesOf(w, bits);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(dib + 1) + 4 * int64_t{dib->biClrUsed};
    uint8_t* dst = reinterpret_cast<uint8_t*>(p + 1);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * srcRow;
        uint8_t* d = dst + y * dstRow;
        for (int x = 0; x < w; ++x, d += 3) {
            const uint32_t v =
                bits == 16 ? uint32_t{s[2 * x]} | (uint32_t{s[2 * x + 1]} << 8) : QemBytes::GetU32(s + 4 * x);
            // A 24-bit DIB stores blue first, the reverse of the order of masks.
            d[0] = MaskChannel(v, masks[2]);
            d[1] = MaskChannel(v, masks[1]);
            d[2] = MaskChannel(v, masks[0]);
        }
    }
    return out;
}

}  // namespace

// ---- packed-DIB helpers ----

int64_t DibTotalSize(const BITMAPINFOHEADER* dib)
{
    // 0 stands for a null pointer or a header of another size, and callers take it as a refusal.
    // biClrUsed is taken as written: 4 by 2 pixels of 8 bits with 256 colours give 40 + 1024 + 8 =
    // 1072.
    if (!dib || dib->biSize != 40) return 0;
    return 40 + 4 * int64_t{dib->biClrUsed} +
           RowBytesOf(std::max<int64_t>(dib->biWidth, 0), dib->biBitCount) *
               std::max<int64_t>(dib->biHeight, 0);
}

ZuDibPtr DibDuplicate(const BITMAPINFOHEADER* dib)
{
    const int64_t size = DibTotalSize(dib);
    if (size <= 0) return nullptr;
    void* p = std::malloc(static_cast<size_t>(size));
    if (!p) return nullptr;
    std::memcpy(p, dib, static_cast<size_t>(size));
    return ZuDibPtr(static_cast<BITMAPINFOHEADER*>(p));
}

// Has to pass before sizes are computed from a header that came from a file. The sides are bounded
// before the product at the end is formed, and the colour count is bounded both absolutely and by
// the depth: a 4-bit DIB may name up to 16 colours, and 0 is accepted.
bool IsSaneDibHeader(const BITMAPINFOHEADER& h)
{
    if (h.biSize != 40) return false;
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > QemImage::kMaxSide ||
        h.biHeight > QemImage::kMaxSide)
        return false;
    switch (h.biBitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
        case 48:
        case 64:
            break;
        default:
            return false;
    }
    if (h.biClrUsed > 256) return false;
    if (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)) return false;
    return RowBytesOf(h.biWidth, h.biBitCount) * h.biHeight <= QemImage::kMaxPixelBytes;
}

bool DibMemoryAvailable(uint64_t bytes)
{
    // Small blocks are always fine; large ones must fit in what the system
    // says is available now, so that a file cannot make us overcommit.
    if (bytes <= (64u << 20)) return true;
    HostFacts::MemoryStatus status;
    HostFacts::QueryMemoryStatus(status);
    // Falls back to the virtual figure when no physical one is given; if both are 0 the amount is
    // unknown and the request is let through.
    const uint64_t avail = status.availPhys ? status.availPhys : status.availVirtual;
    return avail == 0 || bytes <= avail;
}

// Reads the layout WriteDibToFile produces: header, colour table, pixels. Each refusal returns
// null with the file position left where reading stopped, so a caller that wants to try another
// format has to seek back itself.
ZuDibPtr ReadDibFromFile(CFile* file)
{
    if (!file) return nullptr;
    uint8_t head[40];
    if (file->Read(head, 40) != 40) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, head, 40);
    h.biSize = QemBytes::GetU32(head);
    // The header is checked before DibTotalSize works with its fields.
    if (!IsSaneDibHeader(h) || !DecodeBudget::Fits(h.biWidth, h.biHeight)) return nullptr;
    const int64_t total = DibTotalSize(&h);
    const uint64_t pos = file->GetPosition();
    const uint64_t length = file->GetLength();
    // Compares with what is left in the file before allocating, so a short file that announces a
    // large picture costs no memory. The first test keeps the unsigned subtraction from wrapping.
    if (pos > length || static_cast<uint64_t>(total - 40) > length - pos) return nullptr;
    if (!DibMemoryAvailable(static_cast<uint64_t>(total))) return nullptr;
    auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
    if (!p) return nullptr;
    ZuDibPtr dib(reinterpret_cast<BITMAPINFOHEADER*>(p));
    std::memcpy(p, &h, 40);
    if (ReadFileChunked(*file, p + 40, 1, static_cast<uint64_t>(total - 40), nullptr) !=
        static_cast<uint64_t>(total - 40))
        return nullptr;
    return dib;
}

// Returns 0 before anything is written when there is no file or DibTotalSize refuses the header.
int WriteDibToFile(CFile* file, const BITMAPINFOHEADER* dib)
{
    const int64_t size = DibTotalSize(dib);
    if (size <= 0 || !file) return 0;
    WriteFileChunked(*file, dib, 1, static_cast<uint64_t>(size), nullptr);
    return 1;
}

// ---- progress ----

QemImageProgress::QemImageProgress(ZuProgress* progress, unsigned total, unsigned maxMask)
    : progress_(progress), total_(total)
{
    // The caller's maxMask is an upper bound on the mask derived from total. Without a progress
    // object the mask is not used, since Step returns first.
    if (progress_) mask_ = std::min(progress_->GetUpdateMask(total), maxMask);
}

// True when SetPos returned non-zero for a reported row; false on rows in between and without a
// progress object.
bool QemImageProgress::Step(unsigned i)
{
    if (!progress_ || !ZuProgress::IsReportRow(i, mask_)) return false;
    return progress_->SetPos(static_cast<int>(i), static_cast<int>(total_)) != 0;
}

// ---- the object ----

QemImage::QemImage() : points_(4)
{
    PutDouble(record160_.data() + 64, 15.0);
    PutDouble(record160_.data() + 72, 210.0);
    PutDouble(record160_.data() + 80, 210.0);
    // The title below contains the id, so the image has to be registered first.
    RegisterNew();
    const QString word = ZuSys::IsJapanese() ? QStringLiteral("ビットマップ") : QStringLiteral("Bitmap");
    SetTitle(QStringLiteral("%1-%2").arg(word).arg(GetId()));
}

QemImage::~QemImage()
{
    // The entry is removed only if it still points to this object; an id that now belongs to
    // another image stays registered.
    if (Registry().Find(GetId()) == this) Registry().Remove(GetId());
}

std::unique_ptr<QemBase> QemImage::CreateObject() { return std::make_unique<QemImage>(); }

void QemImage::RegisterNew() { QemBase::SetId(Registry().Add(this)); }

// The old entry is dropped while GetId still returns the old id, and the base class learns the new
// one last. In another order the old id would remain registered.
void QemImage::SetId(int32_t id)
{
    if (Registry().Find(GetId()) == this) Registry().Remove(GetId());
    Registry().AddAs(id, this);
    QemBase::SetId(id);
}

// The entry has to be this very object: an image whose id is registered for another one does not
// count as alive.
bool QemImage::IsAlive(const QemImage* image) { return image && Registry().Find(image->GetId()) == image; }

QemImage* QemImage::FindById(int32_t id) { return Registry().Find(id); }

// Prefers the header of the DIB held now and falls back to the kept copy, so a size can be told
// for an image without pixels. On 0 out is all zeros.
int QemImage::GetBitmapInfoHeader(BITMAPINFOHEADER& out) const
{
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    if (dib_ && dib_->biSize == 40) {
        out = *dib_;
        return 1;
    }
    if (headerCopy_.biSize == 40) {
        out = headerCopy_;
        return 1;
    }
    return 0;
}

RGBQUAD* QemImage::GetColorTable() const
{
    return dib_ ? reinterpret_cast<RGBQUAD*>(dib_.get() + 1) : nullptr;
}

// The pixels follow the colour table, so the address depends on biClrUsed: with 16 entries they
// begin 40 + 64 = 104 bytes into the block.
uint8_t* QemImage::GetBits() const
{
    return dib_ ? reinterpret_cast<uint8_t*>(dib_.get() + 1) + 4 * int64_t{dib_->biClrUsed} : nullptr;
}

int64_t QemImage::GetRowBytes() const { return dib_ ? RowBytesOf(dib_->biWidth, dib_->biBitCount) : 0; }

// Keeps the value in Resolution and, if positive, in the DIB as pixels per metre: 96 becomes 3780,
// which AttachDib turns back into 96. Without a DIB the header part is skipped.
void QemImage::SetDpi(int dpi)
{
    Resolution = dpi;
    if (dpi > 0 && dib_) {
        const int32_t ppm = RoundToInt(dpi * 1000.0 / 25.4);
        dib_->biXPelsPerMeter = ppm;
        dib_->biYPelsPerMeter = ppm;
    }
}

int QemImage::RecalcFrame()
{
    Recalc();
    return 1;
}

// A bare exchange: the previous DIB goes to the caller, and neither resolution nor format is
// adjusted. AttachDib is the variant that does both.
ZuDibPtr QemImage::ReplaceDib(ZuDibPtr dib)
{
    std::swap(dib, dib_);
    return dib;
}

ZuDibPtr QemImage::AttachDib(ZuDibPtr dib)
{
    std::swap(dib, dib_);
    // The header's resolution is taken over before NormalizeFormat, which may put a new block in
    // place of this one. A header without a resolution leaves the present value.
    if (dib_ && dib_->biXPelsPerMeter > 0) Resolution = RoundToInt(dib_->biXPelsPerMeter * 25.4 / 1000);
    NormalizeFormat(true, 1);
    return dib;
}

// The last argument becomes the flags of CreateDib, not a colour; the colour passed is -1, white
// with all bits set.
int QemImage::Create(int width, int height, int bits, int colorCount, const RGBQUAD* table, int fill)
{
    return CreateDib(width, height, bits, colorCount, table, fill, -1);
}

// Flag 1 paints the fill colour, 2 leaves palette entries beyond the given ones at zero, and 4,
// without 1, leaves the pixels unset. The new block replaces dib_ in the last step, so a failure
// returns 0 with the old picture intact.
int QemImage::CreateDib(int width, int height, int bits, int colorCount, const RGBQUAD* table, int flags,
                        int32_t fill)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 48 &&
        bits != 64)
        return 0;
    // Depths up to 8 bits get the full table whatever the caller counts, deeper ones just what was
    // asked for, up to 256. An 8-bit image with 10 given colours has n = 256 and m = 10.
    int n = bits <= 8 ? 1 << bits : std::max(colorCount, 0);
    n = std::min(n, 256);
    const int m = std::min(std::max(colorCount, 0), n);
    const int64_t r = RowBytesOf(width, bits);
    const int64_t p = r * height;
    if (p > kMaxPixelBytes) return 0;
    const uint64_t total =
        40 + 4 * static_cast<uint64_t>(n) + static_cast<uint64_t>(p) + 8 * static_cast<uint64_t>(r);
    if (!DibMemoryAvailable(total)) return 0;
    auto* block = static_cast<uint8_t*>(std::malloc(total));
    if (!block) return 0;
    ZuDibPtr dib(reinterpret_cast<BITMAPINFOHEADER*>(block));
    // Clears header and table alone; the pixels get their values from the fill below or from the
    // caller.
    std::memset(block, 0, 40 + 4 * static_cast<size_t>(n));
    BITMAPINFOHEADER& h = *dib;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(p);
    h.biClrUsed = static_cast<DWORD>(n);
    auto* tab = reinterpret_cast<RGBQUAD*>(block + 40);
    uint8_t* px = block + 40 + 4 * n;
    // The spare rows behind the pixels are there for readers that run one
    // row past; keep them defined.
    std::memset(px + p, 0, static_cast<size_t>(8 * r));
    const auto fillBytes = [&](uint8_t v) { std::memset(px, v, static_cast<size_t>(p)); };
    // Repeats the first `unit` bytes over each row (rows are padded).
    const auto fillUnits = [&](const uint8_t* unit, int size) {
        for (int64_t x = 0; x < width; ++x) std::memcpy(px + x * size, unit, static_cast<size_t>(size));
        for (int y = 1; y < height; ++y) std::memcpy(px + y * r, px, static_cast<size_t>(r));
    };
    // The fill colour has red in its low byte: 0x00FF8040 is red 0x40, green 0x80, blue 0xFF.
    const uint8_t b = static_cast<uint8_t>(fill >> 16), g = static_cast<uint8_t>(fill >> 8),
                  rr = static_cast<uint8_t>(fill);
    // Without flag 1 the fill colour plays no part: all pixel bytes become 0xFF, which is white in
    // the RGB depths and the highest index in the palettised ones.
    if (!(flags & 1)) {
        if (m > 0 && table) std::memcpy(tab, table, 4 * static_cast<size_t>(m));
        if (!(flags & 4)) fillBytes(0xFF);  // 4: the caller writes every pixel
    } else if (bits == 64) {
        // White has its own path because the one below sets just the high byte of each 16-bit
        // channel and would give 0xFF00 instead of 0xFFFF. Here the top byte of fill counts as
        // well, unlike at 48 and 24 bits.
        if (fill == -1) {
            fillBytes(0xFF);
        } else {
            uint8_t unit[8] = {0, b, 0, g, 0, rr, 0, 0};
            fillUnits(unit, 8);
        }
    } else if (bits == 48) {
        if ((fill & 0xFFFFFF) == 0xFFFFFF) {
            fillBytes(0xFF);
        } else {
            uint8_t unit[6] = {0, b, 0, g, 0, rr};
            fillUnits(unit, 6);
        }
    } else if (bits == 32) {
        if (fill == -1) {
            fillBytes(0xFF);
        } else {
            // The top byte of fill becomes the fourth byte of the pixel; the cast makes the shift
            // unsigned for negative values such as -1.
            uint8_t unit[4] = {b, g, rr, static_cast<uint8_t>(static_cast<uint32_t>(fill) >> 24)};
            fillUnits(unit, 4);
        }
    } else if (bits == 24) {
        if ((fill & 0xFFFFFF) == 0xFFFFFF) {
            fillBytes(0xFF);
        } else {
            uint8_t unit[3] = {b, g, rr};
            fillUnits(unit, 3);
        }
    } else if (bits == 16) {
        // No table and no GDI here: 5-5-5 of the colour.
        const uint16_t v = static_cast<uint16_t>(((rr >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        // The 16-bit value goes in low byte first: pure red is 0x7C00, stored as 00 7C.
        uint8_t unit[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        fillUnits(unit, 2);
    } else {
        if (table && m > 0) {
            std::memcpy(tab, table, 4 * static_cast<size_t>(m));
            // Entries beyond the given ones become greys by their index unless flag 2 asks for
            // them to stay zero.
            if (!(flags & 2))
                for (int i = m; i < n; ++i)
                    tab[i] =
                        RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        } else {
            DefaultTable(bits, tab, n);
        }
        // Takes the table entry nearest to the colour, with differences weighted 30, 59 and 11 for
        // red, green and blue. On a tie the lowest index wins. White in a default monochrome table
        // is 25500 away from entry 0 and 0 from entry 1.
        int best = 0;
        int64_t bestDist = INT64_MAX;
        for (int i = 0; i < n; ++i) {
            const int64_t d = 11 * std::abs(tab[i].rgbBlue - b) + 59 * std::abs(tab[i].rgbGreen - g) +
                              30 * std::abs(tab[i].rgbRed - rr);
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        // Spreads the index over a whole byte so that a byte fill covers all its pixels: index 9
        // at 4 bits gives 0x99, two pixels of 9, and index 1 at 1 bit gives 0xFF, eight pixels.
        const uint8_t first = bits == 8   ? static_cast<uint8_t>(best)
                              : bits == 4 ? static_cast<uint8_t>(best * 17)
                                          : static_cast<uint8_t>(best ? 0xFF : 0);
        fillBytes(first);
    }
    dib_ = std::move(dib);
    return 1;
}

int QemImage::SetFromBitmap(HBITMAP bitmap, HPALETTE palette, int bits, CDC* windowDc)
{
    if (!bitmap) return 0;
    BITMAP bm;
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return 0;
    // Without a requested depth the bitmap's own is used, planes times bits per pixel.
    if (bits <= 0) bits = bm.bmPlanes * bm.bmBitsPixel;
    int n = 0;
    if (bits < 9) {
        n = 1 << bits;
    } else {
        // Anything above 8 bits is fetched as 24 bits and has no colour table.
        bits = 24;
        palette = nullptr;
    }
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > kMaxSide || bm.bmHeight > kMaxSide) return 0;
    const int64_t r = RowBytesOf(bm.bmWidth, bits);
    if (r * bm.bmHeight > kMaxPixelBytes) return 0;
    const uint64_t total = 40 + 4 * static_cast<uint64_t>(n) + static_cast<uint64_t>(r * bm.bmHeight);
    if (!DibMemoryAvailable(total)) return 0;
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block) return 0;
    ZuDibPtr dib(reinterpret_cast<BITMAPINFOHEADER*>(block));
    BITMAPINFOHEADER& h = *dib;
    h.biSize = 40;
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    h.biClrUsed = static_cast<DWORD>(n);
    // The palette only matters to a device that has one; our devices are
    // true colour, so GetDIBits picks the table for the depth itself.
    (void)palette;
    std::unique_ptr<CDC> dc = CDC::CompatibleWith(windowDc);
    const int dpi = windowDc ? windowDc->GetDeviceCaps(LOGPIXELSX) : 96;
    if (GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(bm.bmHeight), block + 40 + 4 * n,
                  reinterpret_cast<BITMAPINFO*>(block), DIB_RGB_COLORS) <= 0)
        return 0;
    // GetDIBits can rewrite header fields. The count has to match the room left for the table,
    // because GetBits finds the pixels by it.
    h.biClrUsed = static_cast<DWORD>(n);
    h.biSizeImage = static_cast<DWORD>(r * bm.bmHeight);
    dib_ = std::move(dib);
    // Comes after the move, since SetDpi writes the resolution into the header of dib_.
    SetDpi(dpi > 0 ? dpi : 96);
    return 1;
}

// Brings the DIB to a form the other methods can work with. Level 0 leaves the pixels alone, 1
// turns 16-bit and masked 32-bit pixels into 24 bits, and 2 does so for plain 32-bit ones too; 48
// and 64 bits are kept at any level.
void QemImage::NormalizeFormat(bool recalc, int level)
{
    if (dib_ && dib_->biClrUsed == 0 && dib_->biBitCount <= 8) {
        // A DIB without an explicit count has the whole table in its block.
        dib_->biClrUsed = 1u << dib_->biBitCount;
    }
    if (dib_ && dib_->biBitCount != 48 && dib_->biBitCount != 64 && level > 0) {
        const int bits = dib_->biBitCount;
        if (bits == 16 || (bits > 24 && dib_->biCompression != BI_RGB)) {
            if (dib_->biCompression == BI_BITFIELDS) dib_->biClrUsed = 3;
            // If there is no memory for the conversion, the DIB stays in its old depth.
            if (ZuDibPtr out = MaskedTo24(dib_.get())) dib_ = std::move(out);
        } else if (bits == 32 && dib_->biCompression == BI_RGB && level > 1) {
            if (ZuDibPtr out = ZuDib::To24Bit(dib_.get(), 0)) dib_ = std::move(out);
        }
    }
    if (recalc) Recalc();
    // At these three depths a TiffCompress outside 0 to 2 goes back to 0; other depths keep
    // theirs.
    if (dib_ && (dib_->biBitCount == 4 || dib_->biBitCount == 8 || dib_->biBitCount == 24) &&
        (TiffCompress < 0 || TiffCompress > 2))
        TiffCompress = 0;
    // The cached mapper belongs to the former geometry; MapToPixel builds it again when next
    // needed.
    quadMap_.reset();
}

// ---- pixels and the map ----

int QemImage::PixelToMap(double x, double y, _FPOINT& out) const
{
    const int w = GetWidth(), h = GetHeight();
    if (w <= 0 || h <= 0) return 0;
    // Pixel rows run downwards and map y upwards, hence the 1 - y / h. In a 100 by 50 image pixel
    // (25, 10) gives u = 0.25 and v = 0.8; with an extent of 400 by 200 from the origin that is
    // the point (100, 160).
    const double u = x / w, v = 1 - y / h;
    if (Rec().CornersFixed) {
        _FPOINT q[4];
        if (!GetQuad(q)) return 0;
        // The corners are lower left, upper left, upper right, lower right. The point at u is
        // taken on the bottom and on the top edge, then the two are blended by v. Nothing is
        // clamped, so pixels outside the image are extrapolated.
        const double bx = (1 - u) * q[0].x + u * q[3].x, by = (1 - u) * q[0].y + u * q[3].y;
        const double tx = (1 - u) * q[1].x + u * q[2].x, ty = (1 - u) * q[1].y + u * q[2].y;
        out.x = (1 - v) * bx + v * tx;
        out.y = (1 - v) * by + v * ty;
    } else {
        FRect e;
        if (!GetExtent(e)) return 0;
        out.x = (1 - u) * e.x0 + u * e.x1;
        out.y = (1 - v) * e.y0 + v * e.y1;
    }
    return 1;
}

int QemImage::MapToPixel(const _FPOINT& point, double& x, double& y)
{
    const int w = GetWidth(), h = GetHeight();
    if (w <= 0 || h <= 0) return 0;
    double u = 0, v = 0;
    if (Rec().CornersFixed) {
        // Built for the first point and reused for the next ones until quadMap_ is reset, which is
        // why this method is not const.
        if (!quadMap_) {
            _FPOINT q[4];
            if (!GetQuad(q)) return 0;
            // Corner order of the mapper: P0 (0,0), P1 (0,1), P2 (1,1),
            // P3 (1,0); its u runs towards P3 and v towards P1, which is
            // our lower left, upper left, upper right, lower right.
            quadMap_ = std::make_unique<QuadBilinearMap>();
            quadMap_->SetCorners(q);
        }
        if (!quadMap_->Inverse(point.x, point.y, u, v)) return 0;
    } else {
        FRect e;
        if (!GetExtent(e)) return 0;
        const double ew = e.x1 - e.x0, eh = e.y1 - e.y0;
        // An extent without width or height cannot be inverted and would divide by zero below.
        if (ew == 0 || eh == 0) return 0;
        u = (point.x - e.x0) / ew;
        v = (point.y - e.y0) / eh;
    }
    x = u * w;
    // Undoes the flip of PixelToMap: v = 0.8 in an image 50 high gives row 10 again.
    y = (1 - v) * h;
    return 1;
}

int QemImage::MapToPixel(const _FPOINT& point, _LPOINT& out)
{
    double x = 0, y = 0;
    if (!MapToPixel(point, x, y)) return 0;
    out.x = RoundToInt(x);
    out.y = RoundToInt(y);
    return 1;
}

// ---- device bitmaps ----

HPALETTE QemImage::CreatePalette() const
{
    if (!dib_ || dib_->biClrUsed == 0) return nullptr;
    return ZuDib::CreatePalette(dib_.get());
}

// The caller owns the returned bitmap and has to delete it.
HBITMAP QemImage::CreateBitmap(CDC* dc) const
{
    if (!dib_) return nullptr;
    std::unique_ptr<CDC> mem = CDC::CompatibleWith(dc);
    if (!mem) return nullptr;
    // Compatible with the device (the screen's depth without one), not with
    // the memory context, whose first bitmap is monochrome.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, dib_->biWidth, dib_->biHeight);
    if (!bitmap) return nullptr;
    HBITMAP old = mem->SelectObject(bitmap);
    mem->StretchDIBits(0, 0, dib_->biWidth, dib_->biHeight, 0, 0, dib_->biWidth, dib_->biHeight, GetBits(),
                       reinterpret_cast<const BITMAPINFO*>(dib_.get()), DIB_RGB_COLORS, SRCCOPY);
    // Takes the bitmap out of the memory context before that is destroyed; a bitmap still selected
    // there could not be selected into another one.
    mem->SelectObject(old);
    return bitmap;
}

// ---- copies ----

std::unique_ptr<QemImage> QemImage::DupThroughFile(int copyPixels, CFile* file) const
{
    auto* self = const_cast<QemImage*>(this);
    const bool modified = IsModified();
    ZuDibPtr dib;
    std::vector<uint8_t> mask;
    const int32_t compress = Compress;
    // WriteBinary works on this object, so pixels and mask are taken out of it for the time of the
    // write and just the rest goes into the file.
    if (!copyPixels) {
        dib = std::move(self->dib_);
        mask.swap(self->mask_);
    }
    self->Compress = kCompressNone;
    int code = 0;
    const uint64_t start = file->GetPosition();
    const int written = self->WriteBinary(file, &code, nullptr);
    // Everything borrowed is put back before the result of the write is looked at, so a failed
    // write still leaves this image with its pixels, compression and modified state.
    if (!copyPixels) {
        self->dib_ = std::move(dib);
        self->mask_.swap(mask);
    }
    self->Compress = compress;
    self->SetModified(modified);
    if (!written) return nullptr;
    // Returns to where the writing began, which need not be the start of the file.
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    auto copy = std::make_unique<QemImage>();
    const int read = copy->ReadBinary(file, &code, nullptr);
    // A failed read ends the copy when pixels were wanted; in a copy without them the object is
    // kept regardless of the result.
    if (!read && copyPixels) return nullptr;
    // The file was written with kCompressNone, so the copy gets the real setting here.
    copy->Compress = Compress;
    QString path = const_cast<QemImage*>(this)->GetPathName();
    if (!path.isEmpty()) {
        QString drive, folder, name, ext;
        ZuPath::Split(path, &drive, &folder, &name, &ext);
        // The tilde between name and extension keeps the copy from carrying the path of its
        // source.
        copy->SetPathName(QStringLiteral("%1%2%3~%4").arg(drive, folder, name, ext));
    }
    copy->SetUntitled(IsUntitled() ? 1 : 0);
    copy->SetModified(false);
    return copy;
}

std::unique_ptr<QemImage> QemImage::Dup(int copyPixels) const
{
    // Settings, texts and control points travel through the binary form in
    // memory; the pixels are copied directly (never a trip through a file).
    ZuMemFile mem;
    std::unique_ptr<QemImage> copy;
    try {
        copy = DupThroughFile(0, &mem);
    } catch (...) {
        // An exception becomes a null copy and so takes the same path as an ordinary failure.
        copy.reset();
    }
    if (!copy) {
        ZuLog::Print("QemImage::Dup(%s) failed [ZuMemFile]", GetTitle());
        return nullptr;
    }
    if (copyPixels) {
        if (dib_) {
            copy->dib_ = DibDuplicate(dib_.get());
            // The copy is given up altogether when its pixels cannot be allocated, rather than
            // returned without them.
            if (!copy->dib_) return nullptr;
        }
        copy->mask_ = mask_;
    }
    copy->SetModified(false);
    return copy;
}

// An image with the settings of this one but no pixels or mask, for a caller that supplies its
// own; null when Dup fails.
std::unique_ptr<QemImage> QemImage::NewResult() const { return Dup(0); }

// The flags add up: 1 is the image information without pixels, 2 a BMP file, 4 the picture for Qt,
// 8 the full binary form. A part that fails clears *allPut, while the parts that worked are still
// returned.
std::unique_ptr<QMimeData> QemImage::MakeClipboardData(int flags, CDC* dc, bool* allPut)
{
    bool ok = true;
    if (!dib_ || flags == 0) {
        if (allPut) *allPut = false;
        return nullptr;
    }
    // Writes the resolution into the DIB header first, so the formats copied from that header
    // carry it.
    if (Resolution > 0) SetDpi(Resolution);
    auto data = std::make_unique<QMimeData>();
    const auto binary = [&](int copyPixels) -> QByteArray {
        ZuMemFile mem;
        int code = 0;
        try {
            if (copyPixels) {
                if (!WriteBinary(&mem, &code, nullptr)) return {};
            } else {
                // Goes through a copy without pixels, which leaves the DIB of this image where it
                // is while the settings are written.
                std::unique_ptr<QemImage> info = Dup(0);
                if (!info || !info->WriteBinary(&mem, &code, nullptr)) return {};
            }
        } catch (...) {
            return {};
        }
        return QByteArray(reinterpret_cast<const char*>(mem.GetBuffer()),
                          static_cast<qsizetype>(mem.GetLength()));
    };
    if (flags & 1) {
        const QByteArray bytes = binary(0);
        ok = ok && !bytes.isEmpty();
        if (!bytes.isEmpty()) data->setData(QemClipboard::MimeType(QemClipboard::kImageInfo), bytes);
    }
    if (flags & 2) {
        // CF_DIB: the block as it is, and the BMP file other programs read.
        const int64_t size = DibTotalSize(dib_.get());
        QByteArray bmp(14, '\0');
        bmp[0] = 'B';
        bmp[1] = 'M';
        const auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
        };
        // Fills the 14-byte BMP file header: the file size at 2 and the pixel offset at 10. With
        // 256 colours that offset is 14 + 40 + 1024 = 1078.
        put32(2, static_cast<uint32_t>(14 + size));
        put32(10, static_cast<uint32_t>(14 + 40 + 4 * int64_t{dib_->biClrUsed}));
        bmp.append(reinterpret_cast<const char*>(dib_.get()), static_cast<qsizetype>(size));
        data->setData(QStringLiteral("image/bmp"), bmp);
    }
    if (flags & 4) {
        // CF_BITMAP and CF_PALETTE: the picture itself.
        const QImage image = DibToImage(*dib_, GetColorTable(), GetBits(), false);
        ok = ok && !image.isNull();
        if (!image.isNull()) data->setImageData(image);
        (void)dc;
    }
    if (flags & 8) {
        const QByteArray bytes = binary(1);
        ok = ok && !bytes.isEmpty();
        if (!bytes.isEmpty()) data->setData(QemClipboard::MimeType(QemClipboard::kImage), bytes);
    }
    if (allPut) *allPut = ok;
    return data;
}

int QemImage::CopyToClipboard(int flags, CDC* dc)
{
    // A program running with a plain QCoreApplication has no clipboard, and the cast then gives
    // null.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !dib_ || flags == 0) return 0;
    bool ok = false;
    std::unique_ptr<QMimeData> data = MakeClipboardData(flags, dc, &ok);
    if (!data) return 0;
    // The clipboard takes ownership of the data, hence the release.
    QGuiApplication::clipboard()->setMimeData(data.release());
    // 0 here can also mean that some formats are on the clipboard and another one failed.
    return ok ? 1 : 0;
}
