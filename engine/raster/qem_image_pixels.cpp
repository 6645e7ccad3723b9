// Pixel operations of images: block copies with and without a key colour,
// crops, quarter turns and flips, the quadrilateral warp, drawing into a
// device context, and the control-point array.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/raster/qem_image.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"

namespace {

// Rows are padded to 32-bit words: 10 pixels of 1 bit make 10 + 31 = 41, 41 / 32 = 1 word, 4
// bytes. The 64-bit width keeps the product from overflowing.
int64_t RowBytes(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The pixels of a packed DIB: header, then biClrUsed table entries of 4 bytes, then the rows. The
// count is taken literally, so a biClrUsed of 0 means that no table lies between.
const uint8_t* BitsOf(const BITMAPINFOHEADER* dib)
{
    return reinterpret_cast<const uint8_t*>(dib + 1) + 4 * int64_t{dib->biClrUsed};
}

const RGBQUAD* TableOf(const BITMAPINFOHEADER* dib) { return reinterpret_cast<const RGBQUAD*>(dib + 1); }

// The colour of an index, white past the table.
RGBQUAD Entry(const BITMAPINFOHEADER* dib, uint32_t index)
{
    if (index < dib->biClrUsed) return TableOf(dib)[index];
    return RGBQUAD{255, 255, 255, 0};
}

// Compares against a COLORREF, which holds red in the low byte and blue in the third, the reverse
// of the byte order of DIB pixels. The top byte of the key is not looked at.
bool Matches(uint8_t b, uint8_t g, uint8_t r, COLORREF key)
{
    return r == (key & 0xFF) && g == ((key >> 8) & 0xFF) && b == ((key >> 16) & 0xFF);
}

bool Matches(const RGBQUAD& c, COLORREF key) { return Matches(c.rgbBlue, c.rgbGreen, c.rgbRed, key); }

// Reads a pixel's table index. The leftmost pixel sits in the high bits of its byte: for 1 bit, x
// = 10 is bit 5 of byte 1; for 4 bits, even x is the high nibble.
uint32_t IndexAt(const uint8_t* row, int x, int bits)
{
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default:
            return row[x];
    }
}

// The counterpart of IndexAt. Below 8 bits it changes only the pixel's own bits, since
// neighbouring pixels share the byte, and it cuts v down to the depth.
void SetIndex(uint8_t* row, int x, int bits, uint32_t v)
{
    switch (bits) {
        case 1: {
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            if (v & 1)
                row[x >> 3] |= bit;
            else
                row[x >> 3] &= static_cast<uint8_t>(~bit);
            break;
        }
        case 4:
            if (x & 1)
                row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
            else
                row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
            break;
        default:
            row[x] = static_cast<uint8_t>(v);
    }
}

// Copies one pixel by the table of the block copies. `keyOn` with `key`;
// `keyTable` the table whose entry gives an index's colour for the key test
// of indexed destinations (the source's for CopyBlock, the destination's for
// CopyBlockKeyed).
inline void CopyPixel(const BITMAPINFOHEADER* dst, uint8_t* drow, int dx, const BITMAPINFOHEADER* src,
                      const uint8_t* srow, int sx, bool keyOn, COLORREF key, bool copyZeroAlpha,
                      const BITMAPINFOHEADER* keyTable)
{
    // Relies on IsDibCopyCompatible having passed: an indexed or 16-bit destination then has a
    // source of its own depth, and a true-colour one has a source of 8, 24 or 32 bits.
    const int db = dst->biBitCount, sb = src->biBitCount;
    if (db <= 8) {
        const uint32_t i = IndexAt(srow, sx, sb);
        // The index is copied as it is and the tables are not reconciled, so the same index may
        // show another colour in the destination. The key test looks the index up in keyTable
        // only.
        if (keyOn && Matches(Entry(keyTable, i), key)) return;
        SetIndex(drow, dx, db, i);
        return;
    }
    // 16-bit pixels are copied as raw bytes; the key is not applied to them.
    if (db == 16) {
        drow[2 * dx] = srow[2 * sx];
        drow[2 * dx + 1] = srow[2 * sx + 1];
        return;
    }
    const int dsize = db / 8;
    uint8_t* d = drow + static_cast<int64_t>(dx) * dsize;
    if (sb == 8) {
        const RGBQUAD c = Entry(src, srow[sx]);
        if (keyOn && Matches(c, key)) return;
        d[0] = c.rgbBlue;
        d[1] = c.rgbGreen;
        d[2] = c.rgbRed;
        return;
    }
    const uint8_t* s = srow + static_cast<int64_t>(sx) * (sb / 8);
    // A pixel of alpha 0 counts as absent and leaves the destination alone, unless the caller asks
    // for it. This comes before the key test and holds for 24-bit and 32-bit destinations alike.
    if (sb == 32 && s[3] == 0 && !copyZeroAlpha) return;
    if (keyOn && Matches(s[0], s[1], s[2], key)) return;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    // Alpha moves only between two 32-bit images. From an 8-bit or 24-bit source a 32-bit
    // destination keeps the fourth byte it had.
    if (db == 32 && sb == 32) d[3] = s[3];
}

}  // namespace

// Says whether CopyPixel can handle the pair. The header must be the plain 40 bytes, because the
// colour table is looked for directly behind it. True colour takes 8, 24 or 32 bits; other depths
// take only their own, so 1-bit into 24-bit is refused. The order of the arguments matters: 8 into
// 24 passes, 24 into 8 does not.
int IsDibCopyCompatible(const BITMAPINFOHEADER* dst, const BITMAPINFOHEADER* src)
{
    if (!dst || !src || dst->biSize != 40 || src->biSize != 40) return 0;
    const int db = dst->biBitCount, sb = src->biBitCount;
    if (db == 24 || db == 32) return (sb == 8 || sb == 24 || sb == 32) ? 1 : 0;
    return (db == sb && (db == 1 || db == 4 || db == 8 || db == 16)) ? 1 : 0;
}

// Copies a block whose positions count from the top left, clipped to both images. Bit 31 of `key`
// turns the key colour on, and its low 24 bits are the COLORREF to skip; bit 0 of `flags` also
// copies 32-bit pixels of alpha 0. The result is 1 even when clipping leaves nothing to copy; 0
// means no image or formats that do not fit.
int QemImage::CopyBlock(int x, int y, int width, int height, const BITMAPINFOHEADER* src,
                        const uint8_t* srcBits, int sx, int sy, uint32_t key, int flags)
{
    if (!dib_ || !IsDibCopyCompatible(dib_.get(), src)) return 0;
    // Without separate bits the source is taken as a packed DIB with its pixels behind the table.
    if (!srcBits) srcBits = BitsOf(src);
    const bool keyOn = (key & 0x80000000u) != 0;
    const COLORREF k = key & 0xFFFFFF;
    const int dw = dib_->biWidth, dh = dib_->biHeight, sw = src->biWidth, shh = src->biHeight;
    const int64_t drb = GetRowBytes(), srb = RowBytes(sw, src->biBitCount);
    uint8_t* dbits = GetBits();
    // Rows run from the last to the first, so a block moved down within one image reads each row
    // before it is overwritten.
    for (int n = height - 1; n >= 0; --n) {
        const int64_t dy = int64_t{y} + n, syy = int64_t{sy} + n;
        // With n falling, a row above either image means that the remaining ones are above it too,
        // so the loop ends; a row below may still be followed by one inside. At y = -1 and height
        // 6 on a 5-row image, n = 5 to 1 land on rows 4 to 0 and n = 0 stops.
        if (dy < 0 || syy < 0) break;
        if (dy >= dh || syy >= shh) continue;
        uint8_t* drow = dbits + (dh - 1 - dy) * drb;
        const uint8_t* srow = srcBits + (shh - 1 - syy) * srb;
        for (int i = 0; i < width; ++i) {
            // The sums are 64-bit so that extreme positions are clipped instead of overflowing.
            const int64_t dx = int64_t{x} + i, sxx = int64_t{sx} + i;
            if (dx < 0 || sxx < 0) continue;
            if (dx >= dw || sxx >= sw) break;
            CopyPixel(dib_.get(), drow, static_cast<int>(dx), src, srow, static_cast<int>(sxx), keyOn, k,
                      (flags & 1) != 0, src);
        }
    }
    SetModified(true);
    return 1;
}

int QemImage::CopyBlockFromImage(int x, int y, int width, int height, const QemImage* src, int sx, int sy,
                                 uint32_t key, int flags)
{
    if (!src || !src->dib_) return 0;
    return CopyBlock(x, y, width, height, src->dib_.get(), src->GetBits(), sx, sy, key, flags);
}

// Here the key has no switch bit: a value up to 0xFFFFFF is the colour to skip, and a larger one
// means copying without a key. 0x00FF00FF skips magenta, 0x01FF00FF copies it too.
int QemImage::CopyBlockKeyed(int x, int y, int width, int height, const QemImage* src, int sx, int sy,
                             uint32_t key)
{
    if (!src || !src->dib_ || !dib_) return 0;
    // Flag 1 makes the unkeyed copy complete, pixels of alpha 0 included; the keyed copy below
    // leaves those out.
    if (key >= 0x1000000u) return CopyBlockFromImage(x, y, width, height, src, sx, sy, 0, 1);
    if (dib_->biBitCount == 16) return CopyBlockFromImage(x, y, width, height, src, sx, sy, 0, 0);
    const BITMAPINFOHEADER* s = src->dib_.get();
    if (!IsDibCopyCompatible(dib_.get(), s)) return 0;
    const int dw = dib_->biWidth, dh = dib_->biHeight, sw = s->biWidth, shh = s->biHeight;
    const int64_t drb = GetRowBytes(), srb = src->GetRowBytes();
    uint8_t* dbits = GetBits();
    const uint8_t* sbits = src->GetBits();
    // Indexed destinations judge an index by their own table.
    const BITMAPINFOHEADER* keyTable = dib_->biBitCount <= 8 ? dib_.get() : s;
    // This loop runs from the top down, so a row above the images is passed over and a row below
    // them ends it, the reverse of CopyBlock.
    for (int n = 0; n < height; ++n) {
        const int64_t dy = int64_t{y} + n, syy = int64_t{sy} + n;
        if (dy < 0 || syy < 0) continue;
        if (dy >= dh || syy >= shh) break;
        uint8_t* drow = dbits + (dh - 1 - dy) * drb;
        const uint8_t* srow = sbits + (shh - 1 - syy) * srb;
        for (int i = 0; i < width; ++i) {
            const int64_t dx = int64_t{x} + i, sxx = int64_t{sx} + i;
            if (dx < 0 || sxx < 0) continue;
            if (dx >= dw || sxx >= sw) break;
            CopyPixel(dib_.get(), drow, static_cast<int>(dx), s, srow, static_cast<int>(sxx), true, key,
                      false, keyTable);
        }
    }
    SetModified(true);
    return 1;
}

// Cuts out a rectangle whose corners both belong to it, and crops the coordinate frame to match.
// Crop(2, 1, 6, 5) gives 5 by 5 pixels. Because x0 must be less than x1 and y0 less than y1, a
// result is at least 2 pixels wide and high.
std::unique_ptr<QemImage> QemImage::Crop(int x0, int y0, int x1, int y1) const
{
    if (x0 >= x1 || y0 >= y1 || !dib_) return nullptr;
    std::unique_ptr<QemImage> out = NewResult();
    if (!out) return nullptr;
    // Computed in 64 bits so that the side limit is tested on the true size before narrowing to
    // int.
    const int64_t w = int64_t{x1} - x0 + 1, h = int64_t{y1} - y0 + 1;
    if (w > kMaxSide || h > kMaxSide ||
        !out->Create(static_cast<int>(w), static_cast<int>(h), dib_->biBitCount,
                     static_cast<int>(dib_->biClrUsed), GetColorTable(), 0))
        return nullptr;
    // Flag 1 carries pixels of alpha 0 over as well, so a 32-bit crop keeps its fully transparent
    // parts.
    out->CopyBlockFromImage(0, 0, static_cast<int>(w), static_cast<int>(h), this, x0, y0, 0, 1);
    const double W = GetWidth(), H = GetHeight();
    // The crop of the frame is done in rectangle form; a paper frame is converted for it and
    // converted back afterwards.
    const bool paper = out->IsPaper();
    if (paper) out->ConvertToRect(0);
    // The frame is cut by fractions, with the vertical one counted from the bottom. For 9 by 8
    // pixels and Crop(2, 1, 6, 5) they are 2/9 to 7/9 across and 0.25 to 0.875 up; the + 1 takes
    // in the far edge of the last pixel.
    out->CoordInfo::Crop(x0 / W, 1 - (y1 + 1) / H, (x1 + 1) / W, 1 - y0 / H);
    if (paper) out->ConvertToPaper();
    out->SetDpi(Resolution);
    // The block copy marked the result as modified; a fresh crop starts unmodified.
    out->SetModified(false);
    return out;
}

// Turns or mirrors into a new image: 0 clockwise, 1 counterclockwise, 2 half turn, 3 top to
// bottom, 4 left to right. Another kind, or an image without pixels, gives null while the code
// stays kDone, so success must be read from the pointer; kNoMemory and kCancelled explain the
// other null results they accompany.
std::unique_ptr<QemImage> QemImage::Rotate(int kind, int* code, ZuProgress* progress) const
{
    if (code) *code = kDone;
    if (kind < 0 || kind > 4 || !dib_) return nullptr;
    std::unique_ptr<QemImage> out = NewResult();
    if (!out) return nullptr;
    const int W = GetWidth(), H = GetHeight(), bits = GetBitCount();
    // The quarter turns swap width and height.
    const bool swap = kind <= 1;
    if (!out->CreateDib(swap ? H : W, swap ? W : H, bits, GetColorsUsed(), GetColorTable(), 0, -1)) {
        if (code) *code = kNoMemory;
        return nullptr;
    }
    const int OW = out->GetWidth(), OH = out->GetHeight();
    const int64_t srb = GetRowBytes(), drb = out->GetRowBytes();
    const uint8_t* sbits = GetBits();
    uint8_t* dbits = out->GetBits();
    const int bytes = bits / 8;
    QemImageProgress steps(progress, static_cast<unsigned>(H));
    for (int y = 0; y < H; ++y) {
        // Cancelling drops the unfinished result; the source is const and stays as it was.
        if (steps.Step(static_cast<unsigned>(y))) {
            if (code) *code = kCancelled;
            return nullptr;
        }
        const uint8_t* srow = sbits + static_cast<int64_t>(H - 1 - y) * srb;
        // Kinds 2 to 4 keep each source row within one target row, so from 8 bits up a row can be
        // handled at once. Below 8 bits pixels share bytes and take the general loop.
        if (!swap && bits >= 8) {
            // Whole rows: flips move a row or reverse its pixels.
            const int ty = kind == 4 ? y : H - 1 - y;
            uint8_t* drow = dbits + static_cast<int64_t>(OH - 1 - ty) * drb;
            if (kind == 3) {
                // Both images have the same width and depth here, so the source's row length fits
                // the target row, padding included.
                std::memcpy(drow, srow, static_cast<size_t>(srb));
            } else {
                for (int x = 0; x < W; ++x)
                    std::memcpy(drow + static_cast<int64_t>(W - 1 - x) * bytes,
                                srow + static_cast<int64_t>(x) * bytes, static_cast<size_t>(bytes));
            }
            continue;
        }
        // Reached by quarter turns of every depth and by the other kinds below 8 bits.
        for (int x = 0; x < W; ++x) {
            int tx = 0, ty = 0;
            switch (kind) {
                case 0:
                    // In a 10 by 3 image turned clockwise, the top left pixel (0, 0) goes to (2,
                    // 0), the top right of the 3 by 10 result.
                    tx = H - 1 - y;
                    ty = x;
                    break;
                case 1:
                    tx = y;
                    ty = W - 1 - x;
                    break;
                case 2:
                    tx = W - 1 - x;
                    ty = H - 1 - y;
                    break;
                case 3:
                    tx = x;
                    ty = H - 1 - y;
                    break;
                default:
                    tx = W - 1 - x;
                    ty = y;
                    break;
            }
            // The target row is found anew for each pixel, because in a quarter turn it changes
            // with x.
            uint8_t* drow = dbits + static_cast<int64_t>(OH - 1 - ty) * drb;
            if (bits < 8)
                SetIndex(drow, tx, bits, IndexAt(srow, x, bits));
            else
                std::memcpy(drow + static_cast<int64_t>(tx) * bytes, srow + static_cast<int64_t>(x) * bytes,
                            static_cast<size_t>(bytes));
        }
    }
    (void)OW;
    // Only quarter turns change the coordinate frame; flips and the half turn do not call this.
    // The argument is true for the counterclockwise turn.
    if (kind <= 1) out->Rotate90(kind == 1);
    out->NormalizeFormat(false, 0);
    out->SetModified(false);
    return out;
}

// Maps a quadrilateral of the source onto a width by height rectangle. For each target pixel it
// works out the matching source point and takes the pixel there, without blending, so indexed
// images keep valid indices. The corners run top left, top right, bottom right, bottom left.
// `margins` adds left, top, right and bottom borders, and null means none.
std::unique_ptr<QemImage> QemImage::WarpQuad(int width, int height, const _FPOINT source[4],
                                             const int* margins, int* code, ZuProgress* progress) const
{
    if (code) *code = kDone;
    if (width <= 0 || height <= 0 || !dib_ || !source) return nullptr;
    // The background colour comes from the profile, white by default, and shows wherever the
    // mapping leaves the source.
    const COLORREF back =
        ZuProfile::GetColor(QStringLiteral("QemImageImpl"), QStringLiteral("BackColor"), 0xFFFFFF) & 0xFFFFFF;
    const int left = margins ? margins[0] : 0, top = margins ? margins[1] : 0;
    const int right = margins ? margins[2] : 0, bottom = margins ? margins[3] : 0;
    // The sums are 64-bit so the limits see the true size: 8 wide with margins 1 and 3 gives 12. A
    // result only one pixel wide or high is refused.
    const int64_t OW = int64_t{width} + left + right, OH = int64_t{height} + top + bottom;
    if (OW <= 1 || OH <= 1 || OW > kMaxSide || OH > kMaxSide) return nullptr;
    std::unique_ptr<QemImage> out = NewResult();
    if (!out) return nullptr;
    // The whole target is filled with the background first, because the loop skips pixels that
    // have no source. The top byte is set so that a 32-bit background is opaque.
    if (!out->CreateDib(static_cast<int>(OW), static_cast<int>(OH), GetBitCount(), GetColorsUsed(),
                        GetColorTable(), 1, static_cast<int32_t>(back | 0xFF000000u))) {
        if (code) *code = kNoMemory;
        return nullptr;
    }
    const int W = GetWidth(), H = GetHeight(), bits = GetBitCount(), bytes = bits / 8;
    const int64_t srb = GetRowBytes(), drb = out->GetRowBytes();
    const uint8_t* sbits = GetBits();
    uint8_t* dbits = out->GetBits();
    QemImageProgress steps(progress, static_cast<unsigned>(OH), 63);
    for (int64_t i = 0; i < OH; ++i) {
        if (steps.Step(static_cast<unsigned>(i))) {
            if (code) *code = kCancelled;
            return nullptr;
        }
        // Half a pixel is added to sample at pixel centres. In the margins v falls below 0 or
        // above 1, so the quadrilateral's edges are extended: with top 2 and height 6, row 0 has v
        // = -0.25. A margin therefore shows source pixels where the extension still meets the
        // picture.
        const double v = (i + 0.5 - top) / height;
        // The ends of this row's line through the source: one on the side from corner 0 to corner
        // 3, the other on the side from corner 1 to corner 2.
        const double lx = source[0].x * (1 - v) + source[3].x * v,
                     ly = source[0].y * (1 - v) + source[3].y * v;
        const double rx = source[1].x * (1 - v) + source[2].x * v,
                     ry = source[1].y * (1 - v) + source[2].y * v;
        uint8_t* drow = dbits + (OH - 1 - i) * drb;
        for (int64_t j = 0; j < OW; ++j) {
            const double u = (j + 0.5 - left) / width;
            // floor, not a plain cast: -0.3 must become -1 and be rejected, while a cast would
            // turn it into column 0 and smear the edge.
            const double fx = std::floor(lx * (1 - u) + rx * u), fy = std::floor(ly * (1 - u) + ry * u);
            // Written as a negated condition so that a NaN coordinate, which fails each
            // comparison, is skipped before the cast to int.
            if (!(fx >= 0 && fy >= 0 && fx < W && fy < H)) continue;
            const int sx = static_cast<int>(fx), sy = static_cast<int>(fy);
            const uint8_t* srow = sbits + static_cast<int64_t>(H - 1 - sy) * srb;
            if (bits < 8)
                SetIndex(drow, static_cast<int>(j), bits, IndexAt(srow, sx, bits));
            else
                std::memcpy(drow + j * bytes, srow + static_cast<int64_t>(sx) * bytes,
                            static_cast<size_t>(bytes));
        }
    }
    out->NormalizeFormat(false, 0);
    // The result starts with the four corners only, their status cleared.
    out->ResetControlPoints();
    out->SetModified(false);
    return out;
}

// Draws the image stretched to cx by cy. A `transparent` above 0xFFFFFF means no key colour, and
// the result is then 1 only if exactly cy lines were drawn. Otherwise the picture is first
// stretched into a temporary bitmap and drawn from there with that colour left out, so the key is
// compared with pixels after scaling.
int QemImage::DrawToDC(CDC* dc, int x, int y, int cx, int cy, COLORREF transparent) const
{
    if (!dib_ || !dc) return 0;
    if (transparent > 0xFFFFFF) {
        const int lines = ZuDib::StretchDraw(dc, x, y, cx, cy, 0, 0, dib_->biWidth, dib_->biHeight, GetBits(),
                                             dib_.get(), DIB_RGB_COLORS, SRCCOPY);
        return lines == cy ? 1 : 0;
    }
    std::unique_ptr<CDC> mem = CDC::CompatibleWith(dc);
    if (!mem) return 0;
    // Compatible with the device, not with the memory context (whose first
    // bitmap is monochrome).
    HBITMAP bitmap = CreateCompatibleBitmap(dc, cx, cy);
    if (!bitmap) return 0;
    HBITMAP old = mem->SelectObject(bitmap);
    ZuDib::StretchDraw(mem.get(), 0, 0, cx, cy, 0, 0, dib_->biWidth, dib_->biHeight, GetBits(), dib_.get(),
                       DIB_RGB_COLORS, SRCCOPY);
    // The bitmap has to leave the memory context before it is used elsewhere and deleted: GDI
    // selects a bitmap into one context at a time and does not delete a selected one.
    mem->SelectObject(old);
    // Bit 31 marks the key as present, the same convention as in CopyBlock.
    const int result = ZuDib::DrawBitmapTiled(dc, bitmap, x, y, cx, cy, transparent | 0x80000000u);
    DeleteObject(bitmap);
    return result;
}

// ---- control points ----

void QemImage::ResetControlPoints()
{
    // The corners lose only their status; their other values stay.
    for (int i = 0; i < 4 && i < static_cast<int>(points_.size()); ++i)
        points_[static_cast<size_t>(i)].status = 0;
    // Added points beyond the corners are dropped; keep their slots zero.
    for (size_t i = 4; i < points_.size(); ++i) points_[i] = QemImageControlPoint{};
    pointCount_ = 4;
}

// Makes room for `count` more points with at least one zero slot left behind them. Growth at least
// doubles the array: from empty and a count of 1 it goes to 257 entries. Above 2^24 entries, or
// when memory runs out, it returns 0 and the points stay as they were.
int QemImage::GrowControlPoints(int count)
{
    const int64_t capacity = static_cast<int64_t>(points_.size());
    if (int64_t{pointCount_} + count + 1 < capacity) return 1;
    const int64_t grown = int64_t{count} + 2 * capacity + 256;
    if (count < 0 || grown > (1 << 24)) return 0;
    try {
        // Every new entry is zero, those at the old capacity included.
        points_.resize(static_cast<size_t>(grown));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Returns an existing point, or appends one when the index is negative or is a corner not yet
// counted. The new point goes to slot pointCount_ whatever the index said: with 4 points, -1 gives
// slot 4 and the count becomes 5. An index from 4 up that is not in use gives null. The pointer
// goes stale once the array grows.
QemImageControlPoint* QemImage::GetControlPoint(int index)
{
    if (index >= 0 && index < pointCount_) return &points_[static_cast<size_t>(index)];
    if (index >= 0 && index > 3) return nullptr;
    if (!GrowControlPoints(1)) return nullptr;
    QemImageControlPoint& p = points_[static_cast<size_t>(pointCount_)];
    p = QemImageControlPoint{};
    // A new point has weight field W at 1 and everything else zero.
    p.W = 1.0;
    ++pointCount_;
    return &p;
}

// The four corners cannot be deleted. Later points move down one slot, so their indices change:
// deleting 5 of 7 points moves point 6 to slot 5, clears slot 6 and leaves 6.
int QemImage::DeleteControlPoint(int index)
{
    if (index < 4 || index >= pointCount_) return 0;
    std::copy(points_.begin() + index + 1, points_.begin() + pointCount_, points_.begin() + index);
    points_[static_cast<size_t>(pointCount_ - 1)] = QemImageControlPoint{};
    --pointCount_;
    return 1;
}

// The limit is the allocated array, not pointCount_, and the count does not change. A point
// written past the count stays uncounted, and the next append overwrites its slot if it lies
// there.
int QemImage::SetControlPoint(int index, const QemImageControlPoint& point)
{
    if (index < 0 || index >= static_cast<int>(points_.size())) return 0;
    points_[static_cast<size_t>(index)] = point;
    return 1;
}

int QemImage::AddControlPoint(const QemImageControlPoint& point)
{
    if (!GrowControlPoints(1)) return 0;
    QemImageControlPoint& p = points_[static_cast<size_t>(pointCount_)];
    p = point;
    // An added point is marked with status 1 whatever status the caller passed.
    p.status = 1;
    ++pointCount_;
    return 1;
}
