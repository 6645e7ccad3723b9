// The drawing records of an enhanced metafile: lines and shapes, regions,
// text, bitmaps and gradients, each read field by field inside its record.
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/emf_player_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include "platform/core/code_page.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/device_pixel.h"

namespace emf_player {

namespace {

constexpr UINT kEtoGlyphIndex = 0x0010;
constexpr UINT kEtoNoRect = 0x0100;
constexpr UINT kEtoSmallChars = 0x0200;
constexpr UINT kEtoPdy = 0x2000;

// Largest bitmap a record may make us expand (pixels): its rows must be in
// the record anyway, but one bit per pixel grows 32 times as an image.
constexpr int64_t kMaxDibPixels = int64_t(1) << 26;
constexpr int kMaxDibSide = 1 << 16;

// The points of a record (the caller has checked they lie inside it); none
// when one of them is out of range.
std::vector<POINT> Points(const Rec& r, uint32_t off, uint32_t count, bool small)
{
    std::vector<POINT> pts(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (small) {
            const uint8_t* p = r.d + off + 4 * i;
            pts[i] = POINT{static_cast<int16_t>(EmfU16(p)), static_cast<int16_t>(EmfU16(p + 2))};
        } else {
            pts[i] = r.Pt(off + 8 * i);
            if (!InRange(pts[i])) return {};
        }
    }
    return pts;
}

// Boxes of shapes are stored inclusive of both edges; the context's shapes
// leave out their right and bottom edge.
RECT Exclusive(RECT b)
{
    (b.right >= b.left ? b.right : b.left) += 1;
    (b.bottom >= b.top ? b.bottom : b.top) += 1;
    return b;
}

}  // namespace

// ---------------------------------------------------------------- lines and shapes

void Player::Poly(const Rec& r, bool small)
{
    // Bounds, count, points.
    if (!r.Has(0, 28)) return;
    const uint32_t n = r.U(24);
    if (!r.Has(28, uint64_t(n) * (small ? 4 : 8))) return;
    const std::vector<POINT> pts = Points(r, 28, n, small);
    if (pts.size() != n) return;
    const int count = static_cast<int>(n);
    switch (small ? r.type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : r.type) {
        case EMR_POLYBEZIER:
            dc_->PolyBezier(pts.data(), count);
            break;
        case EMR_POLYGON:
            dc_->Polygon(pts.data(), count);
            break;
        case EMR_POLYLINE:
            dc_->Polyline(pts.data(), count);
            break;
        case EMR_POLYBEZIERTO:
            dc_->PolyBezierTo(pts.data(), count);
            break;
        case EMR_POLYLINETO:
            dc_->PolylineTo(pts.data(), count);
            break;
        default:
            break;
    }
}

void Player::PolyPoly(const Rec& r, bool small)
{
    // Bounds, number of polygons, number of points, the counts, the points.
    if (!r.Has(0, 32)) return;
    const uint32_t polys = r.U(24);
    const uint32_t n = r.U(28);
    if (!r.Has(32, uint64_t(polys) * 4)) return;
    const uint64_t ptsOff = 32 + uint64_t(polys) * 4;
    if (!r.Has(ptsOff, uint64_t(n) * (small ? 4 : 8))) return;
    std::vector<DWORD> counts(polys);
    uint64_t total = 0;
    for (uint32_t i = 0; i < polys; ++i) total += counts[i] = r.U(32 + 4 * i);
    if (total > n) return;
    const std::vector<POINT> pts = Points(r, static_cast<uint32_t>(ptsOff), n, small);
    if (pts.size() != n) return;
    const DWORD kind = small ? r.type - (EMR_POLYPOLYLINE16 - EMR_POLYPOLYLINE) : r.type;
    if (kind == EMR_POLYPOLYLINE) {
        dc_->PolyPolyline(pts.data(), counts.data(), static_cast<int>(polys));
    } else {
        const std::vector<int> ic(counts.begin(), counts.end());
        dc_->PolyPolygon(pts.data(), ic.data(), static_cast<int>(polys));
    }
}

void Player::PolyDraw(const Rec& r, bool small)
{
    // Bounds, count, points, then one type byte per point.
    if (!r.Has(0, 28)) return;
    const uint32_t n = r.U(24);
    const uint64_t ptsBytes = uint64_t(n) * (small ? 4 : 8);
    if (!r.Has(28, ptsBytes + n)) return;
    const std::vector<POINT> pts = Points(r, 28, n, small);
    if (pts.size() != n) return;
    const uint8_t* types = r.d + 28 + ptsBytes;
    POINT start = dc_->GetCurrentPosition();
    for (uint32_t i = 0; i < n; ++i) {
        BYTE t = types[i];
        switch (t & ~PT_CLOSEFIGURE) {
            case PT_MOVETO:
                dc_->MoveTo(pts[i].x, pts[i].y);
                start = pts[i];
                break;
            case PT_LINETO:
                dc_->LineTo(pts[i].x, pts[i].y);
                break;
            case PT_BEZIERTO:
                if (i + 2 >= n || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                    (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
                    return;  // a curve needs two control points and an end
                dc_->PolyBezierTo(&pts[i], 3);
                i += 2;
                t = types[i];
                break;
            default:
                return;  // a damaged type ends the figure list
        }
        if (t & PT_CLOSEFIGURE) {
            if (!dc_->CloseFigure()) dc_->LineTo(start.x, start.y);
        }
    }
}

void Player::Box(const Rec& r)
{
    if (!r.Has(0, r.type == EMR_ROUNDRECT ? 32 : 24)) return;
    if (!InRange(r.Rc(8)) || (r.type == EMR_ROUNDRECT && !InRange(r.Pt(24)))) return;
    const RECT b = Exclusive(r.Rc(8));
    if (r.type == EMR_RECTANGLE)
        dc_->Rectangle(b.left, b.top, b.right, b.bottom);
    else if (r.type == EMR_ELLIPSE)
        dc_->Ellipse(b.left, b.top, b.right, b.bottom);
    else
        dc_->RoundRect(b.left, b.top, b.right, b.bottom, r.I(24), r.I(28));
}

void Player::ArcLike(const Rec& r)
{
    // Box, start point, end point.
    if (!r.Has(0, 40)) return;
    if (!InRange(r.Rc(8)) || !InRange(r.Pt(24)) || !InRange(r.Pt(32))) return;
    const RECT b = Exclusive(r.Rc(8));
    const POINT s = r.Pt(24), e = r.Pt(32);
    switch (r.type) {
        case EMR_ARC:
            dc_->Arc(b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
            break;
        case EMR_ARCTO:
            dc_->ArcTo(b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
            break;
        case EMR_CHORD:
            dc_->Chord(b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
            break;
        case EMR_PIE:
            dc_->Pie(b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
            break;
        default:
            break;
    }
}

void Player::Regions(const Rec& r)
{
    // Bounds and region size first; a brush index for filling and framing,
    // a stroke size for framing; then the region, in reference pixels.
    if (!r.Has(0, 28)) return;
    const uint32_t cb = r.U(24);
    const uint32_t off = r.type == EMR_FRAMERGN ? 40 : r.type == EMR_FILLRGN ? 32 : 28;
    if (!r.Has(0, off)) return;
    RegionObj rgn;
    if (!ReadRegion(r, off, cb, rgn.region)) return;
    HBRUSH brush = nullptr;
    if (r.type == EMR_FILLRGN || r.type == EMR_FRAMERGN) {
        HGDIOBJ o = Object(r.U(28));
        if (!o || o->kind != GdiKind::Brush) return;
        brush = static_cast<HBRUSH>(o);
    }
    switch (r.type) {
        case EMR_FILLRGN:
            dc_->FillRgn(&rgn, brush);
            break;
        case EMR_FRAMERGN: {
            // The stroke is in logical units; the context frames in pixels.
            const QTransform t = dc_->LogicalToDevice();
            const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
            const double w = std::min(1e4, std::abs(double(r.I(32))) * sx),
                         h = std::min(1e4, std::abs(double(r.I(36))) * sy);
            dc_->FrameRgn(&rgn, brush, std::max(1, static_cast<int>(std::lround(w))),
                          std::max(1, static_cast<int>(std::lround(h))));
            break;
        }
        case EMR_INVERTRGN:
            dc_->InvertRgn(&rgn);
            break;
        case EMR_PAINTRGN:
            dc_->PaintRgn(&rgn);
            break;
        default:
            break;
    }
}

void Player::FloodFill(const Rec& r)
{
    // Start point, colour, mode: spread from the start over pixels other than
    // the border colour, or over pixels of the surface colour, within the
    // clip, and paint what was reached with the brush. Needs pixels to read.
    if (!r.Has(0, 24) || !InRange(r.Pt(8)) || !dc_->CanReadBack()) return;
    const QSize size = dc_->DeviceSize();
    // A world transform may put the point anywhere, or make no number of it.
    const std::optional<QPoint> at = DevicePixelOf(dc_->LogicalToDevice(), r.I(8), r.I(12));
    if (!at || !QRect(QPoint(0, 0), size).contains(*at) || !dc_->PtVisible(r.I(8), r.I(12))) return;
    const QPoint start = *at;
    const QImage img = dc_->GrabImage(QRect(QPoint(0, 0), size));
    if (img.isNull()) return;
    RegionObj clip;
    const bool clipped = dc_->GetClipRgn(&clip) == 1;
    const QRgb colour = qRgb(GetRValue(r.U(16)), GetGValue(r.U(16)), GetBValue(r.U(16))) & 0xFFFFFF;
    const bool surface = r.U(20) == 1;
    const int w = size.width(), h = size.height();
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    const auto fillable = [&](int x, int y) {
        if (seen[static_cast<size_t>(y) * w + x]) return false;
        const bool same = (img.pixel(x, y) & 0xFFFFFF) == colour;
        return (surface ? same : !same) && (!clipped || clip.region.contains(QPoint(x, y)));
    };
    // Spans filled row by row from a stack of seeds.
    std::vector<QRect> spans;
    std::vector<QPoint> stack{start};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        if (!fillable(p.x(), p.y())) continue;
        int l = p.x(), rr = p.x();
        while (l > 0 && fillable(l - 1, p.y())) --l;
        while (rr + 1 < w && fillable(rr + 1, p.y())) ++rr;
        std::fill(seen.begin() + static_cast<ptrdiff_t>(p.y()) * w + l,
                  seen.begin() + static_cast<ptrdiff_t>(p.y()) * w + rr + 1, 1);
        spans.emplace_back(QPoint(l, p.y()), QPoint(rr, p.y()));
        for (const int ny : {p.y() - 1, p.y() + 1}) {
            if (ny < 0 || ny >= h) continue;
            for (int x = l; x <= rr; ++x)
                if (fillable(x, ny) && (x == l || !fillable(x - 1, ny))) stack.emplace_back(x, ny);
        }
    }
    if (spans.empty()) return;
    // Each span is a band of one row: sorted, they are the banded list a region keeps.
    std::sort(spans.begin(), spans.end(),
              [](const QRect& a, const QRect& b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    RegionObj rgn;
    rgn.region.setRects(spans.data(), static_cast<int>(spans.size()));
    dc_->FillRgn(&rgn, dc_->GetCurrentBrush());
}

// ---------------------------------------------------------------- text
// ---------------------------------------------------------------- text

QString Player::Decode8(const uint8_t* s, uint32_t n, const int* dx, std::vector<int>& dxOut) const
{
    // 8-bit text is in the code page of the selected font's character set.
    const HFONT font = dc_->GetCurrentFont();
    const bool sjis = font && font->lf.lfCharSet == SHIFTJIS_CHARSET;
    QString text;
    dxOut.clear();
    if (sjis) {
        // One character at a time, so a double-byte character's two advances
        // become the one advance of its character.
        for (uint32_t i = 0; i < n;) {
            const uint32_t len = (i + 1 < n && CodePage::IsLeadByte(CodePage::kShiftJis, s[i])) ? 2 : 1;
            const QString c = CodePage::Decode(CodePage::kShiftJis,
                                               QByteArrayView(reinterpret_cast<const char*>(s + i), len));
            text += c;
            if (dx)
                for (qsizetype k = 0; k < c.size(); ++k)
                    dxOut.push_back(k ? 0 : dx[i] + (len == 2 ? dx[i + 1] : 0));
            i += len;
        }
        return text;
    }
    static const bool cp1252 = CodePage::IsSupported(1252);
    const QByteArrayView bytes(reinterpret_cast<const char*>(s), n);
    text = cp1252 ? CodePage::Decode(1252, bytes) : QString::fromLatin1(bytes);
    if (text.size() != static_cast<qsizetype>(n)) text = QString::fromLatin1(bytes);
    if (dx) dxOut.assign(dx, dx + n);
    return text;
}

bool Player::GlyphsFit() const
{
    // Glyphs are rasterised whole: a font mapped to tens of thousands of
    // pixels would cost memory and time for nothing that fits on a target.
    // Measured by the mapping's largest stretch (its larger singular value),
    // so a squeezed or sheared mapping cannot hide a glyph stretched another
    // way; a mapping that squeezes a thousandfold more one way than another
    // leaves glyphs no rasteriser draws.
    constexpr double kMaxEm = 2048;
    const HFONT f = dc_->GetCurrentFont();
    const double em = f && f->lf.lfHeight ? std::abs(double(f->lf.lfHeight)) : 16.0;
    const double w = f ? std::abs(double(f->lf.lfWidth)) : 0.0;
    const QTransform t = dc_->LogicalToDevice();
    const double sum = t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const double det = std::abs(t.determinant());
    const double big = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
    if (!(big > 0) || !(det / big * 1000 >= big)) return false;
    return std::max(em, w) * big <= kMaxEm;
}

bool Player::BeginUpright(uint32_t graphicsMode, POINT ref, RECT* rect)
{
    // The records play in the advanced mode; text recorded in the compatible
    // one follows the device context's rule for such text.
    if (graphicsMode != GM_COMPATIBLE) return false;
    const QTransform t = dc_->LogicalToDevice();
    const std::optional<QTransform> up = UprightTextMapping(t, QPointF(ref.x, ref.y));
    if (!up) return false;
    bool ok = false;
    const QTransform back = up->inverted(&ok);
    if (!ok) return false;
    if (rect) {
        // The rectangle stays where the records' mapping puts it.
        const QRectF m = back.mapRect(
            t.mapRect(QRectF(QPointF(rect->left, rect->top), QPointF(rect->right, rect->bottom))));
        *rect = RECT{ToInt(m.left()), ToInt(m.top()), ToInt(m.right()), ToInt(m.bottom())};
    }
    const XFORM xf{
        static_cast<float>(up->m11()), 0, 0, static_cast<float>(up->m22()), static_cast<float>(up->dx()),
        static_cast<float>(up->dy())};
    return dc_->SetWorldTransform(xf);
}

void Player::Text(const Rec& r, uint32_t off, bool wide, uint32_t graphicsMode)
{
    // Reference point, character count, string offset, options, the clip or
    // opaque rectangle (left out with ETO_NO_RECT), advances offset.
    if (!r.Has(off, 24)) return;
    const POINT ref = r.Pt(off);
    const uint32_t n = r.U(off + 8);
    const uint32_t offString = r.U(off + 12);
    const UINT options = r.U(off + 16);
    const bool hasRect = !(options & kEtoNoRect);
    if (!r.Has(off, hasRect ? 40 : 24)) return;
    const RECT rect = hasRect ? r.Rc(off + 20) : RECT{};
    if (!InRange(ref) || !InRange(rect)) return;
    const uint32_t offDx = r.U(off + (hasRect ? 36 : 20));
    // Glyph indexes belong to the recording font's own tables.
    if (options & kEtoGlyphIndex) return;
    if (n && !r.Has(offString, uint64_t(n) * (wide ? 2 : 1))) return;
    std::vector<int> dx;
    const uint64_t step = options & kEtoPdy ? 2 : 1;
    if (n && offDx && r.Has(offDx, uint64_t(n) * 4 * step)) {
        dx.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            dx[i] = std::clamp(r.I(offDx + static_cast<uint32_t>(4 * step * i)), -kMaxCoord, kMaxCoord);
    }
    QString text;
    std::vector<int> adv;
    if (wide) {
        text.resize(n);
        for (uint32_t i = 0; i < n; ++i) text[i] = QChar(EmfU16(r.d + offString + 2 * i));
        adv = std::move(dx);
    } else {
        text = Decode8(r.d + offString, n, dx.empty() ? nullptr : dx.data(), adv);
    }
    if (!GlyphsFit()) return;
    const UINT drawOptions = hasRect ? options & (ETO_OPAQUE | ETO_CLIPPED) : 0;
    RECT box = rect;
    const bool upright = BeginUpright(graphicsMode, ref, hasRect ? &box : nullptr);
    dc_->ExtTextOut(ref.x, ref.y, drawOptions, hasRect ? &box : nullptr, text,
                    adv.size() == static_cast<size_t>(text.size()) && !adv.empty() ? adv.data() : nullptr);
    if (upright) ApplyTransform();
}

void Player::ExtTextOut(const Rec& r, bool wide)
{
    // Bounds, graphics mode, scales, then the text block.
    if (!r.Has(0, 36)) return;
    Text(r, 36, wide, r.U(24));
}

void Player::PolyTextOut(const Rec& r, bool wide)
{
    // Bounds, graphics mode, scales, string count, then the text blocks.
    if (!r.Has(0, 40)) return;
    const uint32_t n = r.U(36);
    if (!r.Has(40, uint64_t(n) * 40)) return;
    for (uint32_t i = 0; i < n; ++i) Text(r, 40 + 40 * i, wide, r.U(24));
}

void Player::SmallTextOut(const Rec& r)
{
    // Reference point, count, options, graphics mode, scales, the rectangle
    // unless ETO_NO_RECT, then the characters (8-bit with ETO_SMALL_CHARS).
    if (!r.Has(0, 36)) return;
    const uint32_t n = r.U(16);
    const UINT options = r.U(20);
    if (options & kEtoGlyphIndex) return;
    const bool hasRect = !(options & kEtoNoRect);
    const uint32_t textOff = hasRect ? 52 : 36;
    const bool small = options & kEtoSmallChars;
    if (!r.Has(textOff, uint64_t(n) * (small ? 1 : 2))) return;
    const RECT rect = hasRect ? r.Rc(36) : RECT{};
    if (!InRange(r.Pt(8)) || !InRange(rect)) return;
    QString text(static_cast<qsizetype>(n), Qt::Uninitialized);
    for (uint32_t i = 0; i < n; ++i)
        text[i] = QChar(small ? r.d[textOff + i] : EmfU16(r.d + textOff + 2 * i));
    if (!GlyphsFit()) return;
    RECT box = rect;
    const bool upright = BeginUpright(r.U(24), r.Pt(8), hasRect ? &box : nullptr);
    dc_->ExtTextOut(r.I(8), r.I(12), hasRect ? options & (ETO_OPAQUE | ETO_CLIPPED) : 0,
                    hasRect ? &box : nullptr, text);
    if (upright) ApplyTransform();
}

// ---------------------------------------------------------------- bitmaps

std::vector<uint8_t> Dib::Packed() const
{
    const BITMAPINFOHEADER& h = Header();
    const size_t table = h.biCompression == BI_BITFIELDS ? 12 : 4 * static_cast<size_t>(DibColorCount(h));
    std::vector<uint8_t> out(40 + table + bits.size());
    std::memcpy(out.data(), info.data(), 40 + table);
    std::memcpy(out.data() + 40 + table, bits.data(), bits.size());
    return out;
}

bool Player::ReadDib(const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                     UINT usage, Dib& out, int scans) const
{
    if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return false;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
    const uint32_t hsize = r.U(offBmi);
    if (hsize < 40 || hsize > cbBmi) return false;
    BITMAPINFOHEADER h;
    h.biWidth = r.I(offBmi + 4);
    h.biHeight = r.I(offBmi + 8);
    h.biPlanes = 1;
    h.biBitCount = EmfU16(r.d + offBmi + 14);
    h.biCompression = r.U(offBmi + 16);
    h.biXPelsPerMeter = r.I(offBmi + 24);
    h.biYPelsPerMeter = r.I(offBmi + 28);
    const uint32_t used = r.U(offBmi + 32);
    const int64_t w = h.biWidth, hh = std::abs(int64_t(h.biHeight));
    if (w <= 0 || w > kMaxDibSide || hh == 0 || hh > kMaxDibSide || w * hh > kMaxDibPixels ||
        !DecodeBudget::Fits(w, hh))
        return false;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // Compressed rows (RLE, JPEG, PNG) are not played.
    if (!(h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))))
        return false;

    std::vector<uint32_t> table;
    if (h.biCompression == BI_BITFIELDS) {
        // The masks follow a 40-byte header and are the first fields past 40 of a longer one.
        if (cbBmi < 52) return false;
        for (uint32_t i = 0; i < 3; ++i) table.push_back(r.U(offBmi + 40 + 4 * i));
    } else if (bpp <= 8) {
        const uint32_t full = 1u << bpp;
        const uint32_t n = used && used < full ? used : full;
        const uint32_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
        if (uint64_t(n) * entry > cbBmi - hsize) return false;
        const uint8_t* p = r.d + offBmi + hsize;
        const HPALETTE pal = dc_->GetCurrentPalette();
        for (uint32_t i = 0; i < n; ++i) {
            if (usage == DIB_RGB_COLORS) {
                table.push_back(EmfU32(p + 4 * i) & 0xFFFFFF);
            } else {
                // Indexes into the selected palette.
                const uint16_t k = EmfU16(p + 2 * i);
                PALETTEENTRY e;
                if (pal && k < pal->entries.size()) e = pal->entries[k];
                table.push_back(uint32_t(e.peBlue) | uint32_t(e.peGreen) << 8 | uint32_t(e.peRed) << 16);
            }
        }
        h.biClrUsed = n;
    }
    const int64_t rows = scans >= 0 ? std::min<int64_t>(scans, hh) : hh;
    const uint64_t need = uint64_t(DibStride(static_cast<int>(w), bpp)) * uint64_t(rows);
    if (need > cbBits) return false;

    out.info.assign(10 + std::max<size_t>(table.size(), 1), 0);
    std::memcpy(out.info.data(), &h, sizeof h);
    std::copy(table.begin(), table.end(), out.info.begin() + 10);
    out.bits.assign(r.d + offBits, r.d + offBits + need);
    out.rows = static_cast<int>(rows);
    return true;
}

HBITMAP Player::DibSection(const Dib& dib) const
{
    void* p = nullptr;
    HBITMAP bmp = CreateDIBSection(dib.Bmi(), DIB_RGB_COLORS, &p);
    if (!bmp || !p) {
        if (bmp) DeleteObject(bmp);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = dib.Header();
    const size_t size =
        static_cast<size_t>(DibStride(h.biWidth, h.biBitCount)) * static_cast<size_t>(std::abs(h.biHeight));
    std::memcpy(p, dib.bits.data(), std::min(size, dib.bits.size()));
    return bmp;
}

HBITMAP Player::MonoBitmap(const Dib& dib) const
{
    const BITMAPINFOHEADER& h = dib.Header();
    if (h.biBitCount != 1) return nullptr;
    const int w = h.biWidth, hh = std::abs(h.biHeight);
    const qsizetype stride = DibStride(w, 1);
    const int dst = ((w + 15) / 16) * 2;  // device-dependent rows are padded to 2 bytes
    std::vector<uint8_t> bits(static_cast<size_t>(dst) * hh);
    for (int y = 0; y < hh; ++y) {
        const int src = h.biHeight > 0 ? hh - 1 - y : y;
        std::memcpy(&bits[static_cast<size_t>(y) * dst], &dib.bits[static_cast<size_t>(src * stride)],
                    static_cast<size_t>(dst));
    }
    return CreateBitmap(w, hh, 1, 1, bits.data());
}

bool Player::BlitFits(const QPolygonF& logical) const
{
    // The context scales a bitmap to its whole destination before clipping:
    // destinations beyond this many device pixels are not drawn.
    const QRectF d = dc_->LogicalToDevice().map(logical).boundingRect();
    return d.width() * d.height() <= double(kMaxDibPixels);
}

namespace {

// A memory context holding a record's source bitmap for the blits.
struct Source {
    std::unique_ptr<CDC> dc;
    HBITMAP bmp = nullptr;
    ~Source()
    {
        dc.reset();
        if (bmp) DeleteObject(bmp);
    }
};

// The source rectangle through the source context's transform of the
// record, while that keeps the axes.
QRect SourceRect(const Rec& r, uint32_t xformOff, int x, int y, int w, int h)
{
    const QTransform t(r.F(xformOff), r.F(xformOff + 4), r.F(xformOff + 8), r.F(xformOff + 12),
                       r.F(xformOff + 16), r.F(xformOff + 20));
    const bool ok = std::isfinite(t.m11()) && std::isfinite(t.m22()) && std::isfinite(t.dx()) &&
                    std::isfinite(t.dy()) && t.type() <= QTransform::TxScale && t.isInvertible();
    if (!ok || t.isIdentity()) return QRect(x, y, w, h);
    const QRectF m = t.mapRect(QRectF(x, y, w, h));
    return QRect(ToInt(m.left()), ToInt(m.top()), ToInt(m.width()), ToInt(m.height()));
}

// A source rectangle no larger than a bitmap may be: the context walks it.
bool SourceFits(const QRect& s)
{
    return int64_t(std::abs(int64_t(s.width()))) * std::abs(int64_t(s.height())) <= kMaxDibPixels;
}

}  // namespace

void Player::Blt(const Rec& r)
{
    // Bounds, destination, raster operation (the blend or transparent colour
    // for those two), source origin, source transform, background colour,
    // usage, the bitmap (offsets and sizes), and the source size unless a
    // plain BitBlt.
    if (!r.Has(0, 100)) return;
    const int x = r.I(24), y = r.I(28), cx = r.I(32), cy = r.I(36);
    const DWORD rop = r.U(40);
    if (!InRange(x, y, cx, cy) || !InRange(r.I(44), r.I(48), 0, 0) || !BlitFits(QRectF(x, y, cx, cy))) return;
    if (r.type == EMR_BITBLT && r.U(88) == 0) {
        dc_->PatBlt(x, y, cx, cy, rop);
        return;
    }
    const bool sized = r.type != EMR_BITBLT;
    if (sized && (!r.Has(0, 108) || !InRange(r.I(44), r.I(48), r.I(100), r.I(104)))) return;
    const QRect s = SourceRect(r, 52, r.I(44), r.I(48), sized ? r.I(100) : cx, sized ? r.I(104) : cy);
    if (!SourceFits(s)) return;
    Dib dib;
    if (!ReadDib(r, r.U(84), r.U(88), r.U(92), r.U(96), r.U(80), dib)) return;
    Source src;
    src.bmp = DibSection(dib);
    if (!src.bmp) return;
    src.dc = CDC::CompatibleWith(dc_);
    if (!src.dc->SelectObject(src.bmp)) return;
    switch (r.type) {
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
            dc_->StretchBlt(x, y, cx, cy, src.dc.get(), s.x(), s.y(), s.width(), s.height(), rop);
            break;
        case EMR_ALPHABLEND: {
            const BLENDFUNCTION bf{r.d[40], r.d[41], r.d[42], r.d[43]};
            dc_->AlphaBlend(x, y, cx, cy, src.dc.get(), s.x(), s.y(), s.width(), s.height(), bf);
            break;
        }
        case EMR_TRANSPARENTBLT:
            dc_->TransparentBlt(x, y, cx, cy, src.dc.get(), s.x(), s.y(), s.width(), s.height(),
                                rop & 0xFFFFFF);
            break;
        default:
            break;
    }
}

void Player::StretchDIBits(const Rec& r)
{
    // Bounds, destination origin, source origin and size, the bitmap
    // (offsets and sizes), usage, raster operation, destination size.
    if (!r.Has(0, 80)) return;
    const int x = r.I(24), y = r.I(28), cx = r.I(72), cy = r.I(76);
    const DWORD rop = r.U(68);
    if (!InRange(x, y, cx, cy) || !InRange(r.I(32), r.I(36), r.I(40), r.I(44)) ||
        !BlitFits(QRectF(x, y, cx, cy)))
        return;
    if (r.U(52) == 0) {
        dc_->PatBlt(x, y, cx, cy, rop);  // no bitmap: the operation needs none
        return;
    }
    Dib dib;
    if (!ReadDib(r, r.U(48), r.U(52), r.U(56), r.U(60), r.U(64), dib)) return;
    dc_->StretchDIBits(x, y, cx, cy, r.I(32), r.I(36), r.I(40), r.I(44), dib.bits.data(), dib.Bmi(),
                       DIB_RGB_COLORS, rop);
}

void Player::SetDIBitsToDevice(const Rec& r)
{
    // Bounds, destination, source origin and size, the bitmap (offsets and
    // sizes), usage, first scan line and the number of lines held.
    if (!r.Has(0, 76)) return;
    const uint32_t scans = r.U(72);
    if (scans == 0 || scans > uint32_t(kMaxDibSide) || r.U(68) > uint32_t(kMaxDibSide)) return;
    Dib dib;
    if (!ReadDib(r, r.U(48), r.U(52), r.U(56), r.U(60), r.U(64), dib, static_cast<int>(scans))) return;
    const int cx = r.I(40), cy = r.I(44);
    if (cx <= 0 || cy <= 0 || !InRange(r.I(24), r.I(28), cx, cy) || !InRange(r.I(32), r.I(36), cx, cy) ||
        !BlitFits(QRectF(r.I(24), r.I(28), cx, cy)))
        return;
    dc_->SetDIBitsToDevice(r.I(24), r.I(28), static_cast<DWORD>(cx), static_cast<DWORD>(cy), r.I(32), r.I(36),
                           r.U(68), static_cast<UINT>(dib.rows), dib.bits.data(), dib.Bmi(), DIB_RGB_COLORS);
}

void Player::MaskBlt(const Rec& r)
{
    // As a BitBlt, then the mask's origin, usage and bitmap.
    if (!r.Has(0, 128)) return;
    const int x = r.I(24), y = r.I(28), cx = r.I(32), cy = r.I(36);
    if (!InRange(x, y, cx, cy) || !InRange(r.I(44), r.I(48), cx, cy) ||
        !InRange(r.I(100), r.I(104), cx, cy) || !BlitFits(QRectF(x, y, cx, cy)))
        return;
    Source src;
    QRect s(r.I(44), r.I(48), cx, cy);
    if (r.U(88)) {
        Dib dib;
        if (!ReadDib(r, r.U(84), r.U(88), r.U(92), r.U(96), r.U(80), dib)) return;
        s = SourceRect(r, 52, s.x(), s.y(), cx, cy);
        if (!SourceFits(s)) return;
        src.bmp = DibSection(dib);
        if (!src.bmp) return;
        src.dc = CDC::CompatibleWith(dc_);
        if (!src.dc->SelectObject(src.bmp)) return;
    }
    HBITMAP mask = nullptr;
    // The context builds a mask image the size of the destination.
    if (r.U(116) && cx > 0 && cy > 0 && int64_t(cx) * cy <= kMaxDibPixels) {
        Dib m;
        if (ReadDib(r, r.U(112), r.U(116), r.U(120), r.U(124), r.U(108), m)) mask = MonoBitmap(m);
    }
    dc_->MaskBlt(x, y, cx, cy, src.dc.get(), s.x(), s.y(), mask, r.I(100), r.I(104), r.U(40));
    if (mask) DeleteObject(mask);
}

void Player::PlgBlt(const Rec& r)
{
    // Bounds, three destination corners, source rectangle and transform,
    // background colour, the source bitmap, then the mask's origin and bitmap.
    if (!r.Has(0, 140)) return;
    const POINT pts[3] = {r.Pt(24), r.Pt(32), r.Pt(40)};
    if (!InRange(pts[0]) || !InRange(pts[1]) || !InRange(pts[2]) ||
        !InRange(r.I(48), r.I(52), r.I(56), r.I(60)) || !InRange(r.I(112), r.I(116), r.I(56), r.I(60)))
        return;
    // The fourth corner completes the parallelogram.
    const QPointF p0(pts[0].x, pts[0].y), p1(pts[1].x, pts[1].y), p2(pts[2].x, pts[2].y);
    if (!BlitFits(QPolygonF({p0, p1, p2, p1 + p2 - p0}))) return;
    Dib dib;
    if (!ReadDib(r, r.U(96), r.U(100), r.U(104), r.U(108), r.U(92), dib)) return;
    const QRect s = SourceRect(r, 64, r.I(48), r.I(52), r.I(56), r.I(60));
    if (!SourceFits(s)) return;
    Source src;
    src.bmp = DibSection(dib);
    if (!src.bmp) return;
    src.dc = CDC::CompatibleWith(dc_);
    if (!src.dc->SelectObject(src.bmp)) return;
    HBITMAP mask = nullptr;
    if (r.U(128) && int64_t(std::abs(s.width())) * std::abs(s.height()) <= kMaxDibPixels) {
        Dib m;
        if (ReadDib(r, r.U(124), r.U(128), r.U(132), r.U(136), r.U(120), m)) mask = MonoBitmap(m);
    }
    dc_->PlgBlt(pts, src.dc.get(), s.x(), s.y(), s.width(), s.height(), mask, r.I(112), r.I(116));
    if (mask) DeleteObject(mask);
}

// ---------------------------------------------------------------- gradients

void Player::GradientFill(const Rec& r)
{
    // Bounds, vertex count, shape count, mode; vertices (x, y and 16-bit
    // red, green, blue, alpha), then the shapes as vertex indexes.
    if (!r.Has(0, 36)) return;
    const uint32_t nv = r.U(24), ns = r.U(28), mode = r.U(32);
    if (mode > 2) return;
    const uint64_t shapeSize = mode == 2 ? 12 : 8;
    if (!r.Has(36, uint64_t(nv) * 16) || !r.Has(36 + uint64_t(nv) * 16, uint64_t(ns) * shapeSize)) return;
    struct Vertex {
        QPointF p;
        QColor c;
    };
    std::vector<Vertex> v(nv);
    for (uint32_t i = 0; i < nv; ++i) {
        const uint8_t* p = r.d + 36 + 16 * i;
        if (!InRange(EmfI32(p)) || !InRange(EmfI32(p + 4))) return;
        v[i] = Vertex{QPointF(EmfI32(p), EmfI32(p + 4)),
                      QColor(EmfU16(p + 8) >> 8, EmfU16(p + 10) >> 8, EmfU16(p + 12) >> 8)};
    }
    const uint32_t shapes = 36 + nv * 16;
    const QTransform toDevice = dc_->LogicalToDevice();
    QPainter* p = dc_->LockPainter();
    if (!p) return;
    const QTransform painterBase = p->transform();
    const QSize devSize = dc_->DeviceSize();
    // Shading works pixel by pixel: a record may shade the target's area some
    // dozens of times over, not without bound.
    int64_t budget = 64 * int64_t(std::max(1, devSize.width())) * std::max(1, devSize.height());
    for (uint32_t k = 0; k < ns; ++k) {
        const uint32_t i0 = r.U(shapes + static_cast<uint32_t>(shapeSize) * k);
        const uint32_t i1 = r.U(shapes + static_cast<uint32_t>(shapeSize) * k + 4);
        if (i0 >= nv || i1 >= nv) continue;
        if (mode < 2) {
            // A rectangle between two corners, shaded across x or down y.
            const QPointF a = v[i0].p, b = v[i1].p;
            QLinearGradient g(mode == 0 ? QPointF(a.x(), 0) : QPointF(0, a.y()),
                              mode == 0 ? QPointF(b.x(), 0) : QPointF(0, b.y()));
            g.setColorAt(0, v[i0].c);
            g.setColorAt(1, v[i1].c);
            p->setTransform(toDevice * painterBase);
            p->fillRect(QRectF(a, b).normalized(), g);
            continue;
        }
        const uint32_t i2 = r.U(shapes + 12 * k + 8);
        if (i2 >= nv) continue;
        // A triangle shaded by its corners' colours, pixel by pixel in device
        // space over the part of its box on the target.
        const QPointF a = toDevice.map(v[i0].p), b = toDevice.map(v[i1].p), c = toDevice.map(v[i2].p);
        const double det = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
        if (!(std::abs(det) > 1e-9)) continue;
        const QRectF box = QPolygonF({a, b, c}).boundingRect();
        const QRect area =
            QRect(QPoint(static_cast<int>(std::floor(std::max(0.0, box.left()))),
                         static_cast<int>(std::floor(std::max(0.0, box.top())))),
                  QPoint(static_cast<int>(std::ceil(std::min<double>(devSize.width(), box.right()))) - 1,
                         static_cast<int>(std::ceil(std::min<double>(devSize.height(), box.bottom()))) - 1));
        if (area.isEmpty()) continue;
        budget -= int64_t(area.width()) * area.height();
        if (budget < 0) break;
        QImage img(area.size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int yy = 0; yy < area.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
            const double py = area.top() + yy + 0.5;
            for (int xx = 0; xx < area.width(); ++xx) {
                const double px = area.left() + xx + 0.5;
                const double wb = ((px - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (py - a.y())) / det;
                const double wc = ((b.x() - a.x()) * (py - a.y()) - (px - a.x()) * (b.y() - a.y())) / det;
                const double wa = 1 - wb - wc;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const auto mix = [&](int ca, int cb, int cc) {
                    return std::clamp(static_cast<int>(std::lround(wa * ca + wb * cb + wc * cc)), 0, 255);
                };
                line[xx] = qRgb(mix(v[i0].c.red(), v[i1].c.red(), v[i2].c.red()),
                                mix(v[i0].c.green(), v[i1].c.green(), v[i2].c.green()),
                                mix(v[i0].c.blue(), v[i1].c.blue(), v[i2].c.blue()));
            }
        }
        p->setTransform(painterBase);
        p->drawImage(area.topLeft(), img);
    }
    dc_->UnlockPainter();
}

}  // namespace emf_player
