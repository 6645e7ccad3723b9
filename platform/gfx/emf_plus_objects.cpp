// Objects of EMF+ records: each is decoded against its own size and comes
// back empty when a field does not fit, so a damaged object leaves its slot
// as it was and the records that use it draw nothing.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QLinearGradient>

#include "platform/gfx/decode_budget.h"
#include "platform/gfx/emf_plus_internal.h"
#include "platform/gfx/emf_plus_player.h"
#include "platform/gfx/smooth_graphics.h"

namespace emfplus {

// Goes through U32, so the bytes are put together little-endian whatever the host's order: 00 00
// 80 3F gives 0x3F800000, which is 1.0f. A read past the end gives 0.0f, as the bits are then
// zero. NaN and infinity pass through here; Real() is the one that refuses them.
float Reader::F32()
{
    const uint32_t u = U32();
    float f;
    // Copying the bits keeps to the aliasing rules, which a pointer cast from uint32_t to float
    // would break.
    std::memcpy(&f, &u, sizeof f);
    return f;
}

float Reader::Real()
{
    const float f = F32();
    if (!std::isfinite(f)) {
        // Clearing ok_ makes each later Take() fail as well, so the fields after a bad float read
        // as zero and one ok() check at the end of the record covers them.
        ok_ = false;
        return 0;
    }
    return f;
}

// The six floats are taken in file order and handed to QTransform's affine constructor as m11,
// m12, m21, m22, dx, dy. One bad element fails the reader, and the matrix returned then must not
// be used.
QTransform Reader::Matrix()
{
    float m[6];
    for (float& v : m) v = Real();
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

QRectF Reader::RectF()
{
    // Declarators are evaluated left to right, so the fields come off the reader in file order.
    // Written as arguments of the QRectF call, the four reads would have no fixed order. Negative
    // widths and heights are kept; a caller that needs a proper rectangle normalises it.
    const float x = Real(), y = Real(), w = Real(), h = Real();
    return QRectF(x, y, w, h);
}

// World, display and pixel units count as one pixel whatever the dpi. At 96 dpi a point is 96 / 72
// = 1.33 pixels, a document unit 0.32 and a millimetre about 3.78.
double PixelsPerUnit(uint32_t unit, double dpi)
{
    switch (unit) {
        case kUnitWorld:
        case kUnitDisplay:
        case kUnitPixel:
            return 1;
        case kUnitPoint:
            return dpi / 72.0;
        case kUnitInch:
            return dpi;
        case kUnitDocument:
            return dpi / 300.0;
        case kUnitMillimeter:
            return dpi / 25.4;
        default:
            // Units are stored unchecked by the pen and font parsers, so a value outside the enum
            // can arrive here; the caller has to handle the 0.
            return 0;
    }
}

namespace {

// Relative coordinates: 7-bit values in one byte (top bit clear) or 15-bit
// values in two (top bit of the first byte set, high bits first).
int ReadRelative(Reader& r)
{
    const uint8_t b0 = r.U8();
    // Bit 6 is the sign of the short form: 0x05 is 5, 0x7F is 127 - 128 = -1 and 0x40 is -64.
    if (!(b0 & 0x80)) return (b0 & 0x40) ? int(b0) - 0x80 : int(b0);
    // The first byte gives the upper seven bits: 81 00 is 256. Bit 14 is the sign, so FF FF is
    // 0x7FFF - 0x8000 = -1. If the second byte is not there, the reader is failed and the caller's
    // ok() check drops the value.
    const int v = ((b0 & 0x7F) << 8) | r.U8();
    return (v & 0x4000) ? v - 0x8000 : v;
}

constexpr uint32_t kPathCompressed = 0x4000, kPathRle = 0x1000, kPathRelative = 0x0800;
constexpr uint8_t kPointStart = 0, kPointBezier = 3, kPointClose = 0x80;

// Turns parallel point and type arrays into a Qt path. The low three bits of a type say what the
// point is and 0x80 closes the figure after it. Types 0, 3, 3, 0x83 give a moveTo, one cubicTo
// over the next three points, then a close.
QPainterPath BuildPath(const std::vector<QPointF>& pts, const std::vector<uint8_t>& types)
{
    QPainterPath path;
    const size_t n = std::min(pts.size(), types.size());
    bool open = false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t t = types[i];
        const uint8_t kind = t & 0x07;
        // A point that follows a closed figure starts a new one even when its type says line or
        // curve, so no segment is drawn from the closed figure to it.
        if (kind == kPointStart || !open) {
            path.moveTo(pts[i]);
            open = true;
        } else if (kind == kPointBezier && i + 2 < n) {
            path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            i += 2;
            // The close flag of a curve sits on its end point, so the type is reloaded after
            // stepping over the two control points; the test below would otherwise look at the
            // first control point. A curve with fewer than three points left falls through to
            // straight lines.
            t = types[i];
        } else {
            path.lineTo(pts[i]);
        }
        if (t & kPointClose) {
            path.closeSubpath();
            open = false;
        }
    }
    return path;
}

// Pairs positions with colours, clamps positions to 0..1 and puts them in rising order. The
// shorter list sets the number of stops, so two empty lists give no stops and ParseLinear falls
// back to its two end colours.
QGradientStops BlendStops(const std::vector<float>& pos, const std::vector<QColor>& colors)
{
    QGradientStops stops;
    for (size_t i = 0; i < pos.size() && i < colors.size(); ++i)
        stops.push_back({std::clamp<qreal>(pos[i], 0, 1), colors[i]});
    // The sort is stable because two stops may share a position to make a hard edge: red at 0.5
    // followed by blue at 0.5 must stay in that order, or the edge would change sides.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    return stops;
}

// Blends each channel, alpha included, on its own and rounds to the nearest integer: from 0 to 200
// at t = 0.25 gives 50. Clamping t keeps channels between those of a and b, so QColor gets values
// in range.
QColor Mix(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()),
                  m(a.alpha(), b.alpha()));
}

// Preset colours (positions and colours) or blend factors (positions and
// the share of the end colour at each); false when they do not fit.
bool ReadPreset(Reader& r, std::vector<float>& pos, std::vector<QColor>& colors)
{
    const uint32_t n = r.U32();
    // Each entry takes eight bytes, a float and a colour. The test comes before the resize so that
    // a count from the file cannot ask for more memory than the record's own size allows.
    if (!r.Has(n, 8)) return false;
    pos.resize(n);
    colors.resize(n);
    // The arrays lie one after the other, all positions and then all colours, so the two loops
    // cannot be merged.
    for (float& p : pos) p = r.Real();
    for (QColor& c : colors) c = r.Argb();
    return r.ok();
}

// Laid out like a preset, with a float factor where the colour would be. Each factor is turned
// into a colour at once, so ParseLinear handles both forms alike: factor 0 is the start colour, 1
// the end colour.
bool ReadFactors(Reader& r, const QColor& start, const QColor& end, std::vector<float>& pos,
                 std::vector<QColor>& colors)
{
    const uint32_t n = r.U32();
    if (!r.Has(n, 8)) return false;
    pos.resize(n);
    colors.resize(n);
    for (float& p : pos) p = r.Real();
    for (QColor& c : colors) c = Mix(start, end, r.Real());
    return r.ok();
}

constexpr uint32_t kBrushPath = 0x01, kBrushTransform = 0x02, kBrushPreset = 0x04, kBrushBlendH = 0x08,
                   kBrushBlendV = 0x10, kBrushFocus = 0x40;

// Declared ahead because a texture brush holds a serialised image, while the image code stands
// further down.
std::optional<Image> ParseImage(Reader& r);

// Fields must be read in file order, with the optional matrix before the colours. Preset colours
// win over blend factors. Anything left unread behind the factors does no harm, since a brush is
// the last thing read from its object, also inside a pen.
bool ParseLinear(Reader& r, Brush& b)
{
    const uint32_t flags = r.U32();
    b.wrap = r.U32();
    b.rect = r.RectF();
    const QColor start = r.Argb(), end = r.Argb();
    r.Skip(8);
    if (flags & kBrushTransform) b.transform = r.Matrix();
    std::vector<float> pos;
    std::vector<QColor> colors;
    if (flags & kBrushPreset) {
        if (!ReadPreset(r, pos, colors)) return false;
    } else if (flags & (kBrushBlendH | kBrushBlendV)) {
        // Only the horizontal factors shape a linear gradient; vertical
        // ones alone are taken in their place.
        if (!ReadFactors(r, start, end, pos, colors)) return false;
    }
    b.stops = BlendStops(pos, colors);
    // A gradient needs two stops. No preset or factors, or a list of a single entry, leaves a
    // plain run from start to end.
    if (b.stops.size() < 2) b.stops = {{0, start}, {1, end}};
    return r.ok();
}

// Decodes the centre, the surround colours and the boundary, then builds the brush object that
// does the shading. The boundary comes as a nested path or as a plain list of float points. The
// transform stays in b.transform and is not set on the brush object.
bool ParsePathGradient(Reader& r, Brush& b)
{
    const uint32_t flags = r.U32();
    b.wrap = r.U32();
    const QRgb centre = r.U32();
    const float cx = r.Real(), cy = r.Real();
    const uint32_t nColors = r.U32();
    if (!r.Has(nColors, 4)) return false;
    std::vector<Gdiplus::ARGB> surround(nColors);
    for (auto& c : surround) c = r.U32();
    std::vector<Gdiplus::PointF> ring;
    if (flags & kBrushPath) {
        const int32_t size = r.I32();
        if (size < 0) return false;
        // The nested path gets a reader of its own size, so it cannot run into the fields behind
        // it, and r goes on at the declared end however much of it ParsePath used. A size that
        // does not fit gives a failed reader, which ParsePath turns into nullopt.
        Reader sub = r.Sub(size_t(size));
        const std::optional<QPainterPath> path = ParsePath(sub);
        if (!path) return false;
        // Curves are flattened to line segments here, and the first subpath alone becomes the
        // boundary. An empty path leaves the ring empty and is refused by the size test below.
        const QList<QPolygonF> polys = path->toSubpathPolygons();
        if (!polys.isEmpty())
            for (const QPointF& p : polys.first()) ring.push_back({float(p.x()), float(p.y())});
    } else {
        const int32_t n = r.I32();
        if (n < 0 || !r.Has(uint32_t(n), 8)) return false;
        for (int32_t i = 0; i < n; ++i) {
            const float x = r.Real(), y = r.Real();
            ring.push_back({x, y});
        }
    }
    if (flags & kBrushTransform) b.transform = r.Matrix();
    // Shading costs a pass over the boundary per pixel: longer boundaries
    // than any drawing program writes are refused.
    if (!r.ok() || ring.size() < 2 || ring.size() > kMaxGradientBoundary) return false;
    Gdiplus::GraphicsPath gp;
    gp.AddLines(ring.data(), int(ring.size()));
    auto brush = std::make_shared<Gdiplus::PathGradientBrush>(&gp);
    if (brush->GetLastStatus() != Gdiplus::Ok) return false;
    brush->SetCenterColor(centre);
    brush->SetCenterPoint(Gdiplus::PointF{cx, cy});
    // The cast needs a value within the enum, so larger numbers from the file are brought down to
    // clamp. b.wrap itself keeps the number as read.
    brush->SetWrapMode(Gdiplus::WrapMode(std::min<uint32_t>(b.wrap, Gdiplus::WrapModeClamp)));
    if (!surround.empty()) {
        // More surround colours than boundary points may be in the record; the surplus is dropped.
        // The count is passed by pointer, hence the local variable.
        int n = int(std::min(surround.size(), brush->Boundary().size()));
        brush->SetSurroundColors(surround.data(), &n);
    }
    b.pathGradient = std::move(brush);
    return true;
}

// The image follows the optional matrix directly and is parsed from the same reader. A metafile is
// refused as a texture, because ParseImage leaves its bitmap null.
bool ParseTexture(Reader& r, Brush& b)
{
    const uint32_t flags = r.U32();
    b.wrap = r.U32();
    if (flags & kBrushTransform) b.transform = r.Matrix();
    if (!r.ok()) return false;
    std::optional<Image> img = ParseImage(r);
    if (!img || img->bitmap.isNull()) return false;
    QImage tex = img->bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Mirrored wrap modes tile a picture made of the image and its mirror.
    const bool fx = b.wrap == Gdiplus::WrapModeTileFlipX || b.wrap == Gdiplus::WrapModeTileFlipXY;
    const bool fy = b.wrap == Gdiplus::WrapModeTileFlipY || b.wrap == Gdiplus::WrapModeTileFlipXY;
    // The limit is tested against four times the area even when one axis alone is mirrored. A
    // picture too large for that keeps its plain, unmirrored tile.
    if ((fx || fy) && int64_t(tex.width()) * tex.height() * 4 <= kMaxImagePixels) {
        QImage big(tex.width() * (fx ? 2 : 1), tex.height() * (fy ? 2 : 1), tex.format());
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x) {
                // Columns and rows past the original are read backwards from its far edge. With a
                // width of 3, x = 3, 4, 5 take columns 2, 1, 0, so the edge column appears twice
                // and the seam is smooth.
                int sx = x, sy = y;
                if (sx >= tex.width()) sx = 2 * tex.width() - 1 - sx;
                if (sy >= tex.height()) sy = 2 * tex.height() - 1 - sy;
                big.setPixel(x, y, tex.pixel(sx, sy));
            }
        tex = big;
    }
    b.texture = tex;
    return true;
}

// ---- images

constexpr int32_t kPf1Indexed = 0x00030101, kPf4Indexed = 0x00030402, kPf8Indexed = 0x00030803,
                  kPf555 = 0x00021005, kPf565 = 0x00021006, kPf1555 = 0x00061007, kPf24 = 0x00021808,
                  kPf32Rgb = 0x00022009, kPf32Argb = 0x0026200A, kPf32Pargb = 0x000E200B;

// The depth is held in the second byte of the format number: 0x00021808 gives 0x18 = 24 and
// 0x0026200A gives 0x20 = 32.
int BitsPerPixel(int32_t format) { return (format >> 8) & 0xFF; }

// Unpacks raw rows into a 32-bit QImage, or returns a null image when the format, palette, stride
// or data do not fit. The caller must have checked w and h to be positive and within the size
// limits, as neither is tested here.
QImage DecodePixels(Reader& r, int w, int h, int stride, int32_t format)
{
    const int bpp = BitsPerPixel(format);
    std::vector<QRgb> palette;
    if (format == kPf1Indexed || format == kPf4Indexed || format == kPf8Indexed) {
        r.U32();  // palette style flags
        const uint32_t n = r.U32();
        if (n > 256 || !r.Has(n, 4)) return {};
        for (uint32_t i = 0; i < n; ++i) palette.push_back(r.U32());
    } else if (format != kPf555 && format != kPf565 && format != kPf1555 && format != kPf24 &&
               format != kPf32Rgb && format != kPf32Argb && format != kPf32Pargb) {
        return {};
    }
    // Bits are rounded up to whole bytes: 10 pixels of 1 bit need 2. A stride below this, and so a
    // zero or negative one, is refused; this keeps the column reads below within their row.
    const int64_t rowBytes = (int64_t(w) * bpp + 7) / 8;
    if (stride < rowBytes || !r.Has(uint64_t(h), uint64_t(stride))) return {};
    const uint8_t* bits = r.Take(size_t(h) * size_t(stride));
    if (!bits) return {};
    // Palette entries are stored with an alpha byte, so an indexed picture with a palette needs an
    // alpha format even though its pixels hold none.
    const bool alpha = format == kPf32Argb || format == kPf32Pargb || format == kPf1555 || !palette.empty();
    QImage img(w, h,
               format == kPf32Pargb ? QImage::Format_ARGB32_Premultiplied
               : alpha              ? QImage::Format_ARGB32
                                    : QImage::Format_RGB32);
    if (img.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bits + size_t(y) * size_t(stride);
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb c = 0;
            switch (bpp) {
                case 1:
                case 4:
                case 8: {
                    // Pixels are packed from the high bits down. At 4 bits, x = 0 shifts by 4 and
                    // x = 1 by 0; at 1 bit, x = 10 reads byte 1 shifted by 5.
                    const int shift = 8 - bpp - (x * bpp) % 8;
                    const int i = (s[(x * bpp) / 8] >> shift) & ((1 << bpp) - 1);
                    // The file may hold fewer palette entries than the pixel depth can address; an
                    // index past them becomes transparent black.
                    c = size_t(i) < palette.size() ? palette[size_t(i)] : 0;
                    break;
                }
                case 16: {
                    // Channels are widened to 8 bits so that full scale maps to 255: 31 * 255 / 31
                    // = 255, and 16 gives 131. The top bit is alpha in the 1555 format, while 555
                    // ignores it and is opaque.
                    const int v = s[2 * x] | s[2 * x + 1] << 8;
                    if (format == kPf565)
                        c = qRgb((v >> 11) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31);
                    else
                        c = qRgba(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31,
                                  (v & 31) * 255 / 31, format == kPf1555 ? ((v & 0x8000) ? 255 : 0) : 255);
                    break;
                }
                case 24:
                    c = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
                    break;
                default:
                    // The format list above leaves 32-bit pixels for this case. They are stored
                    // blue, green, red, alpha; the fourth byte of the RGB format carries no alpha
                    // and is replaced by 255.
                    c = qRgba(s[4 * x + 2], s[4 * x + 1], s[4 * x], format == kPf32Rgb ? 255 : s[4 * x + 3]);
                    // In premultiplied pixels no channel may exceed alpha, and Qt's blending
                    // relies on it. A pixel of 200, 100, 0 with alpha 50 gets alpha 200.
                    if (format == kPf32Pargb && qAlpha(c) < std::max({qRed(c), qGreen(c), qBlue(c)}))
                        c = qRgba(qRed(c), qGreen(c), qBlue(c), std::max({qRed(c), qGreen(c), qBlue(c)}));
                    break;
            }
            d[x] = c;
        }
    }
    return img;
}

// Takes all that is left of the record as one encoded picture and lets Qt find the format. PNG
// data has its chunks checked before Qt sees it. The result keeps whatever pixel format Qt's
// decoder chose.
QImage DecodeCompressed(Reader& r)
{
    const size_t n = r.left();
    const uint8_t* bytes = r.Take(n);
    if (!bytes || n == 0) return {};
    if (n >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1A\n", 8) == 0 && !DecodeBudget::PngChunksFit(bytes, n))
        return {};
    // fromRawData shares the record's bytes without copying, and the buffer points at this array.
    // Both must outlive the reader, which the order of declaration ensures.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(n));
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The limit is in megabytes: 2^25 pixels at 4 bytes is 128. Qt holds this setting for the
    // whole process, so it also applies to other image readers.
    reader.setAllocationLimit(int(kMaxImagePixels * 4 / (1024 * 1024)));
    // Asks for the size from the header, so that an oversized picture is refused before its pixels
    // are decoded. Some formats cannot tell their size in advance; the pixel count is therefore
    // tested again after read().
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
                           int64_t(size.width()) * size.height() > kMaxImagePixels ||
                           !DecodeBudget::Fits(size.width(), size.height())))
        return {};
    QImage img = reader.read();
    if (img.isNull() || int64_t(img.width()) * img.height() > kMaxImagePixels) return {};
    return img;
}

// Decodes either a bitmap (type 1) or a metafile (type 2), filling one of the two members of Image
// and leaving the other empty. ParseTexture and ParseObject both come here.
std::optional<Image> ParseImage(Reader& r)
{
    r.U32();  // version
    const uint32_t type = r.U32();
    Image out;
    if (type == 1) {
        const int32_t w = r.I32(), h = r.I32(), stride = r.I32();
        const int32_t format = r.I32();
        const uint32_t kind = r.U32();
        if (!r.ok()) return std::nullopt;
        if (kind == 1) {
            // Compressed data brings its own size, so the width, height, stride and format fields
            // are not used for it, and the bounds below are taken from the decoded picture.
            out.bitmap = DecodeCompressed(r);
        } else if (w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
                   int64_t(w) * h <= kMaxImagePixels && DecodeBudget::Fits(w, h)) {
            out.bitmap = DecodePixels(r, w, h, stride, format);
        }
        if (out.bitmap.isNull()) return std::nullopt;
        out.bounds = QRectF(0, 0, out.bitmap.width(), out.bitmap.height());
        return out;
    }
    if (type == 2) {
        const uint32_t kind = r.U32();
        const uint32_t size = r.U32();
        // Only enhanced metafiles (plain, EMF+ only, EMF+ dual) are played.
        if (kind < 3 || kind > 5 || !r.Has(size, 1)) return std::nullopt;
        const uint8_t* bytes = r.Take(size);
        HENHMETAFILE mf = SetEnhMetaFileBits(size, bytes);
        if (!mf) return std::nullopt;
        // Bounds and bytes are taken before the handle is deleted, since both come from the object
        // it points to.
        out.bounds = EnhMetaFileFramePixels(mf->header);
        out.metafile = mf->bytes;
        DeleteEnhMetaFile(mf);
        if (!out.bounds.isValid()) return std::nullopt;
        // The frame's offset is dropped and its size kept, so source coordinates start at 0, 0 as
        // they do for a bitmap.
        out.bounds.moveTo(0, 0);
        return out;
    }
    return std::nullopt;
}

// ---- pens

constexpr uint32_t kPenTransform = 0x1, kPenStartCap = 0x2, kPenEndCap = 0x4, kPenJoin = 0x8,
                   kPenMiter = 0x10, kPenLineStyle = 0x20, kPenDashCap = 0x40, kPenDashOffset = 0x80,
                   kPenDashes = 0x100, kPenAlignment = 0x200, kPenCompound = 0x400, kPenCustomStart = 0x800,
                   kPenCustomEnd = 0x1000;

// Optional fields are present when their flag is set and follow one another without tags. The
// tests must stay in this order, and a field that is not used must still be read or skipped, or
// the fields after it and the brush at the end would be read from the wrong place.
std::optional<Pen> ParsePen(Reader& r)
{
    Pen pen;
    r.U32();  // version
    r.U32();  // type
    const uint32_t flags = r.U32();
    pen.unit = r.U32();
    pen.width = r.Real();
    if (flags & kPenTransform) {
        const double det = r.Matrix().determinant();
        // The matrix is reduced to one factor, the square root of its area scale: stretching by 2
        // and by 8 gives sqrt(16) = 4. Mirroring makes the determinant negative, hence the fabs. A
        // singular matrix leaves the factor at 1.
        if (std::isfinite(det) && det != 0) pen.transformScale = float(std::sqrt(std::fabs(det)));
    }
    if (flags & kPenStartCap) pen.startCap = r.I32();
    if (flags & kPenEndCap) pen.endCap = r.I32();
    if (flags & kPenJoin) pen.join = r.U32();
    if (flags & kPenMiter) pen.miterLimit = r.Real();
    if (flags & kPenLineStyle) pen.lineStyle = r.I32();
    if (flags & kPenDashCap) pen.dashCap = r.I32();
    if (flags & kPenDashOffset) pen.dashOffset = r.Real();
    if (flags & kPenDashes) {
        const uint32_t n = r.U32();
        if (!r.Has(n, 4)) return std::nullopt;
        for (uint32_t i = 0; i < n; ++i) pen.dashes.push_back(r.Real());
    }
    if (flags & kPenAlignment) r.I32();
    if (flags & kPenCompound) {
        const uint32_t n = r.U32();
        if (!r.Has(n, 4)) return std::nullopt;
        r.Skip(size_t(n) * 4);
    }
    for (uint32_t custom : {kPenCustomStart, kPenCustomEnd})
        if (flags & custom) {
            // A custom cap is preceded by its size in bytes, which is enough to step over it
            // without decoding it.
            const int32_t n = r.I32();
            if (n < 0 || !r.Skip(size_t(n))) return std::nullopt;
        }
    if (!r.ok()) return std::nullopt;
    std::optional<Brush> brush = ParseBrush(r);
    if (!brush) return std::nullopt;
    pen.brush = std::move(*brush);
    return pen;
}

// ---- regions

constexpr uint32_t kNodeAnd = 1, kNodeOr = 2, kNodeXor = 3, kNodeExclude = 4, kNodeComplement = 5,
                   kNodeRect = 0x10000000, kNodePath = 0x10000001, kNodeEmpty = 0x10000002,
                   kNodeInfinite = 0x10000003;

// Infinity stands for a square far outside any picture when it must be
// combined with finite areas.
QPainterPath Everything()
{
    QPainterPath p;
    p.addRect(QRectF(-4.0e6, -4.0e6, 8.0e6, 8.0e6));
    return p;
}

// `budget` counts nodes down: combining areas costs more than reading them,
// so a region of more nodes than drawings use is refused.
bool ParseNode(Reader& r, Region& out, int depth, int& budget)
{
    // Recursion is held to 33 levels, the root being 0, which bounds stack use. The budget is
    // shared by reference through the whole tree, so wide trees are bounded too.
    if (depth > 32 || --budget < 0) return false;
    const uint32_t type = r.U32();
    if (!r.ok()) return false;
    switch (type) {
        case kNodeRect: {
            const QRectF rc = r.RectF();
            // addRect gets a normalised rectangle, so one stored with a negative width or height
            // covers the same area as its positive form.
            out.path.addRect(rc.normalized());
            return r.ok();
        }
        case kNodePath: {
            const int32_t size = r.I32();
            if (size < 0) return false;
            Reader sub = r.Sub(size_t(size));
            const std::optional<QPainterPath> p = ParsePath(sub);
            if (!p) return false;
            out.path = *p;
            return true;
        }
        case kNodeEmpty:
            return true;
        case kNodeInfinite:
            out.infinite = true;
            return true;
        case kNodeAnd:
        case kNodeOr:
        case kNodeXor:
        case kNodeExclude:
        case kNodeComplement: {
            Region a, b;
            // Operands follow their operator, first a and then b, each perhaps a whole subtree.
            // The || keeps that order and stops at the first bad one.
            if (!ParseNode(r, a, depth + 1, budget) || !ParseNode(r, b, depth + 1, budget)) return false;
            const QPainterPath pa = a.infinite ? Everything() : a.path;
            const QPainterPath pb = b.infinite ? Everything() : b.path;
            switch (type) {
                case kNodeAnd:
                    out.infinite = a.infinite && b.infinite;
                    // An infinite operand leaves the other unchanged, so the intersection and its
                    // cost are avoided and the finite outline stays exact.
                    if (!out.infinite) out.path = a.infinite ? pb : b.infinite ? pa : pa.intersected(pb);
                    break;
                case kNodeOr:
                    out.infinite = a.infinite || b.infinite;
                    if (!out.infinite) out.path = pa.united(pb);
                    break;
                case kNodeXor:
                    // The result is marked finite even when an operand was infinite; the large
                    // square then stands in for the unbounded part. Infinite xor a circle is that
                    // square with a round hole.
                    out.path = pa.united(pb).subtracted(pa.intersected(pb));
                    break;
                case kNodeExclude:
                    out.path = pa.subtracted(pb);
                    break;
                default:
                    // Complement is exclude with the operands swapped: what lies in b and not in
                    // a.
                    out.path = pb.subtracted(pa);
                    break;
            }
            return true;
        }
        default:
            return false;
    }
}

std::optional<Region> ParseRegion(Reader& r)
{
    r.U32();  // version
    r.U32();  // node count: the tree itself says where it ends
    Region region;
    int budget = 4096;
    if (!ParseNode(r, region, 0, budget)) return std::nullopt;
    return region;
}

// The length counts UTF-16 units, two bytes each and without a terminator. Has() fails on a failed
// reader, so this one test also covers the fields before it; the size is compared as !(x > 0) to
// refuse zero and negative values. An empty family name is accepted.
std::optional<Font> ParseFont(Reader& r)
{
    Font f;
    r.U32();  // version
    f.emSize = r.Real();
    f.unit = r.U32();
    f.style = r.I32();
    r.U32();
    const uint32_t n = r.U32();
    if (!r.Has(n, 2) || !(f.emSize > 0)) return std::nullopt;
    const uint8_t* s = r.Take(size_t(n) * 2);
    for (uint32_t i = 0; i < n; ++i) f.family += QChar(char16_t(s[2 * i] | s[2 * i + 1] << 8));
    return f;
}

std::optional<StringFormat> ParseStringFormat(Reader& r)
{
    StringFormat f;
    r.U32();  // version
    f.flags = r.U32();
    r.U32();  // language
    f.align = r.U32();
    f.lineAlign = r.U32();
    r.Skip(16);  // digit substitution and language, first tab offset, hot-key prefix
    const float lead = r.Real(), trail = r.Real();
    if (!r.ok()) return std::nullopt;
    // Both margins are replaced by the file's values, so the default sixth of an em does not
    // survive in a parsed format. Negative margins become 0 and huge ones are held to 10 ems.
    f.leadingMargin = std::clamp(lead, 0.0f, 10.0f);
    f.trailingMargin = std::clamp(trail, 0.0f, 10.0f);
    return f;
}

}  // namespace

// Relative wins when both flags are set. Every form tests the count against the bytes left before
// reserving memory. A count of 0 gives an empty list with the reader still good, so callers tell
// damage by ok() and not by emptiness.
std::vector<QPointF> ReadPoints(Reader& r, uint32_t count, bool compressed, bool relative)
{
    std::vector<QPointF> pts;
    if (relative) {
        // At least two bytes a point.
        if (!r.Has(count, 2)) {
            // Has() tests without failing the reader. Asking for one byte more than is left is
            // what marks it failed, so the caller sees the error.
            r.Take(r.left() + 1);
            return {};
        }
        pts.reserve(count);
        QPointF at;
        // Two bytes a point is the least a point can take; two-byte coordinates can still run past
        // the end, hence the test of ok() on each turn.
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            const int dx = ReadRelative(r);
            const int dy = ReadRelative(r);
            // Each offset counts from the point before, the first from the origin: (10, 5) then
            // (-3, 2) gives (10, 5) and (7, 7).
            at += QPointF(dx, dy);
            pts.push_back(at);
        }
    } else if (compressed) {
        if (!r.Has(count, 4)) {
            r.Take(r.left() + 1);
            return {};
        }
        pts.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const int x = r.I16();
            const int y = r.I16();
            pts.emplace_back(x, y);
        }
    } else {
        if (!r.Has(count, 8)) {
            r.Take(r.left() + 1);
            return {};
        }
        pts.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const float x = r.Real();
            const float y = r.Real();
            pts.emplace_back(x, y);
        }
    }
    if (!r.ok()) return {};
    return pts;
}

std::vector<QRectF> ReadRects(Reader& r, uint32_t count, bool compressed)
{
    std::vector<QRectF> rects;
    // A rectangle is four fields, of 2 bytes compressed or 4 as floats. On a bad count the next
    // line fails the reader, as in ReadPoints.
    if (!r.Has(count, compressed ? 8 : 16)) {
        r.Take(r.left() + 1);
        return {};
    }
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (compressed) {
            const int x = r.I16(), y = r.I16(), w = r.I16(), h = r.I16();
            rects.emplace_back(x, y, w, h);
        } else {
            rects.push_back(r.RectF());
        }
    }
    if (!r.ok()) return {};
    return rects;
}

// Reads the points first and then one type per point, plain or run-length coded, and joins them in
// BuildPath. It serves path objects as well as the paths nested in regions and gradient brushes.
std::optional<QPainterPath> ParsePath(Reader& r)
{
    r.U32();  // version
    const uint32_t count = r.U32();
    const uint32_t flags = r.U32();
    if (!r.ok()) return std::nullopt;
    const std::vector<QPointF> pts = ReadPoints(r, count, flags & kPathCompressed, flags & kPathRelative);
    if (!r.ok()) return std::nullopt;
    std::vector<uint8_t> types;
    types.reserve(count);
    if (flags & kPathRle) {
        while (types.size() < count) {
            // Little-endian 16 bits: the point type, then the Bezier bit
            // (0x80) and the run count (0x3F) above it.
            uint8_t type = r.U8();
            const uint8_t head = r.U8();
            if (!r.ok()) return std::nullopt;
            // Swaps the kind for Bezier and keeps the other bits, among them the close flag. Bytes
            // 01 85 mean five points of type 3.
            if (head & 0x80) type = uint8_t((type & ~0x07) | kPointBezier);
            // A run longer than the points still without a type is cut to fit, so types ends with
            // exactly count entries.
            const size_t run = std::min<size_t>(head & 0x3F, count - types.size());
            types.insert(types.end(), run, type);
            // An empty run would add nothing, and the loop would go on through the rest of the
            // record without progress.
            if (run == 0) return std::nullopt;
        }
    } else {
        if (!r.Has(count, 1)) return std::nullopt;
        const uint8_t* t = r.Take(count);
        types.assign(t, t + count);
    }
    return BuildPath(pts, types);
}

std::optional<Brush> ParseBrush(Reader& r)
{
    Brush b;
    r.U32();  // version
    const uint32_t type = r.U32();
    if (!r.ok()) return std::nullopt;
    bool ok = false;
    switch (type) {
        case 0:
            b.kind = Brush::kSolid;
            b.color = r.Argb();
            ok = r.ok();
            break;
        case 1:
            b.kind = Brush::kHatch;
            b.hatchStyle = int(r.U32());
            b.fore = r.Argb();
            b.back = r.Argb();
            // The style was converted from unsigned, so a huge number may turn negative; the lower
            // bound refuses that as well.
            ok = r.ok() && b.hatchStyle >= Gdiplus::HatchStyleMin && b.hatchStyle <= Gdiplus::HatchStyleMax;
            break;
        case 2:
            b.kind = Brush::kTexture;
            ok = ParseTexture(r, b);
            break;
        case 3:
            b.kind = Brush::kPathGradient;
            ok = ParsePathGradient(r, b);
            break;
        case 4:
            b.kind = Brush::kLinearGradient;
            ok = ParseLinear(r, b);
            break;
        default:
            break;
    }
    if (!ok) return std::nullopt;
    return b;
}

// The reader is taken by value, so parsing does not move the caller's position. Types that are
// recognised but not kept return Ignored without reading their data, which sets them apart from an
// unknown type or a damaged object.
std::optional<Object> ParseObject(uint32_t type, Reader r)
{
    auto wrap = [](auto v) -> std::optional<Object> {
        if (!v) return std::nullopt;
        return Object(std::move(*v));
    };
    switch (type) {
        case kObjectBrush:
            return wrap(ParseBrush(r));
        case kObjectPen:
            return wrap(ParsePen(r));
        case kObjectPath:
            return wrap(ParsePath(r));
        case kObjectRegion:
            return wrap(ParseRegion(r));
        case kObjectImage:
            return wrap(ParseImage(r));
        case kObjectFont:
            return wrap(ParseFont(r));
        case kObjectStringFormat:
            return wrap(ParseStringFormat(r));
        case kObjectImageAttributes:
        case kObjectCustomLineCap:
            return Object(Ignored{});
        default:
            return std::nullopt;
    }
}

}  // namespace emfplus
