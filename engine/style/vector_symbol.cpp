/*
 * Draws a point pattern's vector symbol through GDI or GDI+, builds the region it covers, and
 * reads, recolours or creates its blob. Drawing and region building share one path: IsSymbol
 * admits the pattern, a Placement fixes scale, turn and anchor for the call, and ForEachShape
 * walks the segments and hands over a Shape already in device points. The colour functions walk
 * the same segment chain but touch only the pen or brush bytes. MakeVSymbolData writes the layout
 * that the others read, so an offset changed in one place must change in all of them.
 */
#include "engine/style/vector_symbol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/style_entries.h"
#include "engine/style/style_gdi.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_offset.h"

using namespace QemBytes;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kPenNull = 5;
constexpr int kBrushHollow = 8;
constexpr int kPolyline = 1;
constexpr int kPolygon = 2;
// A flag above the kind's four bits, so the two combine: 0x12 is kind 2, a polygon, marked as a
// circle.
constexpr uint32_t kCircle = 0x10;
constexpr double kFar = 1 << 24;  // device units

// Copies the bytes instead of casting the pointer, so a double may start at an unaligned offset in
// the blob.
double ReadDouble(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// The gate for the functions that read the blob: they call it before taking any head field. Only
// the low four bits of the pattern's kind are compared, and a null pattern gives false.
bool IsSymbol(const PntPat* p)
{
    return p && (PntPatGetKind(*p) & 0xF) == 2 && VPatIsValid(p->PatternData.Data(), p->PatternData.Size());
}

// Symbol units to device points for one call.
struct Placement {
    double sx = 1, sy = 1, aspect = 1;
    double cos = 1, sin = 0;
    bool rotated = false;
    double spotX = 0, spotY = 0, x = 0, y = 0;

    // The scale starts from the pattern's factor: at 254 dpi and factor 1 a symbol unit is 10
    // pixels. A positive width replaces it on both axes, so width 20 over a frame 10 wide gives 20
    // / 10 * 254 / 25.4 = 20 pixels per unit. A positive height then replaces the vertical scale
    // alone. A frame with no extent on an axis keeps the earlier scale there, which also avoids a
    // division by zero.
    Placement(const PntPat& p, const _FPOINT& at, double width, double height, double rotation, int dpi)
    {
        const uint8_t* h = p.PatternData.Data();
        const double x0 = ReadDouble(h + 8), y0 = ReadDouble(h + 16), x1 = ReadDouble(h + 24),
                     y1 = ReadDouble(h + 32);
        sx = sy = dpi / 25.4 * p.Factor;
        if (width > 0 && x1 != x0) sx = sy = width / (x1 - x0) * dpi / 25.4;
        if (height > 0 && y1 != y0) sy = height / (y1 - y0) * dpi / 25.4;
        aspect = height > 0 && width > 0 ? height / width : 1.0;
        // The angle comes from the argument alone; the rotation stored in the head is not read
        // here. It is negated because Map turns points after flipping y: for a quarter turn cos is
        // 0 and sin is -1, so an offset of (1, 0) becomes (0, -1), which is up on the screen.
        if (rotation != 0) {
            cos = std::cos(-rotation);
            sin = std::sin(-rotation);
            rotated = true;
        }
        spotX = p.Spot.x;
        spotY = p.Spot.y;
        x = at.x;
        y = at.y;
    }

    _FPOINT Map(const uint8_t* point) const
    {
        // The spot is subtracted before scaling, so the symbol point at the spot lands exactly on
        // the anchor whatever the size or turn.
        const double dx = (ReadDouble(point) - spotX) * sx, dy = -(ReadDouble(point + 8) - spotY) * sy;
        if (!rotated) return _FPOINT(x + dx, y + dy);
        return _FPOINT(x + dx * cos - dy * sin, y + dx * sin + dy * cos);
    }
};

// One segment's points on the device.
struct Shape {
    uint32_t flags = 0;
    const uint8_t* body = nullptr;
    // Both hold the same points: real unrounded, for a circle's centre and radius, and kept
    // rounded with repeats dropped, for lines, polygons and offsets. The indices of the two
    // therefore need not match.
    std::vector<_FPOINT> real;
    std::vector<POINT> kept;
    bool circle = false;
    int left = 0, top = 0, w = 0, h = 0;

    int Kind() const { return int(flags & 0xF); }
    // The ellipse of a circle's centre and rim point: its edges rounded on
    // either side of the centre, so that it keeps the centre the other
    // shapes are drawn around. w and h span the box (the GDI+ bounds); the
    // device context's ellipse takes one more.
    bool Box(double aspect)
    {
        if (!circle || real.size() < 2) return false;
        // Bounding every term by 2^28 keeps sums such as cx + r within 2^29, which fits an int.
        // The vertical radius needs it most, since a large aspect can stretch it far beyond the
        // limit set on the points.
        auto clamp = [](double v) {
            return std::isnan(v) ? 0.0 : std::clamp(v, -double(1 << 28), double(1 << 28));
        };
        const double r = clamp(std::hypot(real[1].x - real[0].x, real[1].y - real[0].y));
        const double ry = clamp(r * aspect), cx = clamp(real[0].x), cy = clamp(real[0].y);
        // Both edges are rounded separately and the width is their difference: centre 10 and
        // radius 3.4 give left 7, right 13 and w 6. A circle smaller than a pixel still gets a
        // width and height of 1.
        left = RoundToInt(cx - r);
        top = RoundToInt(cy - ry);
        w = std::max(1, RoundToInt(cx + r) - left);
        h = std::max(1, RoundToInt(cy + ry) - top);
        return true;
    }
};

// Calls `each` for every segment with its points mapped: polylines keep
// the first, changed middle points and the last; polygons every changed one.
template <class Each>
void ForEachShape(const PntPat& p, const Placement& place, Each each)
{
    const uint8_t* data = p.PatternData.Data();
    const uint8_t* end = data + p.PatternData.Size();
    const int count = GetI32(data + 44);
    const uint8_t* segment = data + kVPatHeadSize;
    // One Shape serves all segments so that its vectors keep their storage. The callback must not
    // hold on to it or its points after returning, because the next segment overwrites them.
    Shape shape;
    for (int i = 0; i < count && segment; ++i) {
        // The end of the segment is found before its count and points are read. A null result ends
        // the walk, and the shapes already handed over stand.
        const uint8_t* next = VPatSegmentNext(segment, end);
        if (!next) break;
        shape.flags = GetU32(segment);
        shape.body = segment + 8;
        shape.circle = (shape.flags & kCircle) != 0;
        const int n = GetI32(segment + 4);
        shape.real.clear();
        shape.kept.clear();
        bool drawable = true;
        for (int k = 0; k < n && drawable; ++k) {
            const _FPOINT q = place.Map(segment + kVPatSegmentHead + kVPatPointSize * k);
            // Far beyond any device (or not a number): the shape is left out
            // rather than rasterised at that size.
            drawable =
                std::isfinite(q.x) && std::isfinite(q.y) && std::fabs(q.x) < kFar && std::fabs(q.y) < kFar;
            shape.real.push_back(q);
            const POINT r{RoundToInt(q.x), RoundToInt(q.y)};
            const bool changed =
                shape.kept.empty() || r.x != shape.kept.back().x || r.y != shape.kept.back().y;
            // A polyline's last point is kept even when it repeats the one before. Rounded points
            // 0, 0, 0 leave two entries, so a line of two or more points never shrinks to a single
            // one; a polygon in the same case keeps one.
            const bool last = k + 1 == n && shape.Kind() == kPolyline;
            if (changed || last) shape.kept.push_back(r);
        }
        // Segments of another kind are stepped over without being reported, as are those with a
        // point out of range.
        if (drawable && (shape.Kind() == kPolyline || shape.Kind() == kPolygon)) each(shape);
        segment = next;
    }
}

// The kept points moved d pixels sideways (d < 0: inward); empty when the
// offset collapses.
std::vector<POINT> Offset(const std::vector<POINT>& pts, int d)
{
    PointArray out;
    // Fewer than two points or a zero distance give the same empty result as a collapsed offset,
    // so callers need only test for empty.
    if (pts.size() < 2 || d == 0 || !OffsetPolylineInt(pts.data(), int(pts.size()), d, d, out, 0)) return {};
    return std::vector<POINT>(out.GetData(), out.GetData() + out.GetSize());
}

// The box of a circle's integer centre and rim, which its inner copy
// shrinks on every side; spanned as the circle's own box is.
bool InnerCircle(const Shape& s, double aspect, int& left, int& top, int& w, int& h)
{
    if (s.kept.size() < 2) return false;
    // Works from the rounded points, unlike Box, which uses the unrounded ones. The box is not yet
    // shrunk: callers apply the distance themselves.
    MakeEllipsePolygon(s.kept[0], s.kept[1], &left, &top, &w, &h, nullptr, aspect);
    --w;
    --h;
    return true;
}

}  // namespace

int DrawVSymbolEx(ZuGdi* gdi, CDC* dc, const PntPat* pattern, const _FPOINT* point, double width,
                  double rotation, const ArcPen* penOverride, const PolBrush* brushOverride, int dpi,
                  double height, double innerOffset, double penFactor)
{
    // A missing device context, point or symbol gives 0 before anything is selected or created.
    // Past this line the result is 1, even if every segment is skipped.
    if (!dc || !point || !IsSymbol(pattern)) return 0;
    const PntPat& p = *pattern;
    const int smoothing = gdi ? gdi->GetSmoothingMode() : 0;
    if (dpi < 1) dpi = dc->GetDeviceCaps(LOGPIXELSX);
    const Placement place(p, *point, width, height, rotation, dpi);
    // Pen widths follow the factor and penFactor only. An explicit width or height resizes the
    // shapes but leaves their lines as thick as before.
    const double penScale = p.Factor * penFactor;
    // Negative means inward, and the cast cuts toward zero: 1 mm at 96 dpi gives -3, while 0.2 mm
    // gives 0 and so no inner copy.
    const int d = innerOffset > 0 ? int(-innerOffset / 25.4 * dpi) : 0;

    // Selecting stock objects here yields the caller's pen and brush, which are put back at the
    // end.
    HPEN keptPen = dc->SelectObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
    HBRUSH keptBrush = dc->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    Gdiplus::Pen* gdiPenOverride = nullptr;
    Gdiplus::Brush* gdiBrushOverride = nullptr;
    HPEN penOverrideGdi = nullptr;
    HBRUSH brushOverrideGdi = nullptr;
    // The override pen and brush are made once, for whichever of the two back ends is in use, and
    // shared by all segments. The callback must not delete them; that happens after the walk.
    if (penOverride) {
        ArcPen scaled;
        ScaleArcPenCopy(*penOverride, penScale, scaled);
        if (gdi)
            gdiPenOverride = gdi->CreatePenFromStyle(scaled, dpi, 1);
        else
            penOverrideGdi = CreatePenFromArcPen(scaled, dpi);
    }
    if (brushOverride) {
        if (gdi)
            gdiBrushOverride = gdi->CreateBrushFromStyle(*brushOverride, 0, nullptr, 0, nullptr, 0);
        else
            brushOverrideGdi = CreateBrushFromPolBrush(brushOverride, 0, 0);
    }

    ForEachShape(p, place, [&](Shape& s) {
        const bool box = s.Box(place.aspect);
        const std::vector<POINT> inner = d ? Offset(s.kept, d) : std::vector<POINT>();
        int il = 0, it = 0, iw = 0, ih = 0;
        // For a circle the offset of its centre-to-rim line is not drawn; it only decides whether
        // there is an inner copy. The copy itself is the box shrunk by the distance: with d = -3 a
        // box 20 wide starts 3 further right and is 14 wide.
        const bool innerBox = d && s.circle && !inner.empty() && InnerCircle(s, place.aspect, il, it, iw, ih);
        const int w1 = s.w + 1 < 2 ? 2 : s.w + 1, h1 = s.h + 1 < 2 ? 2 : s.h + 1;
        if (s.Kind() == kPolyline) {
            // Tested on the segment's own pen even under an override, so a line stored as
            // invisible stays invisible.
            if ((GetI32(s.body + 40) & 0xF) == kPenNull) return;
            ArcPen pen;
            if (!penOverride) {
                CompactPen compact;
                std::memcpy(compact.bytes, s.body, CompactPen::kSize);
                ArcPenFromSymbolItem(compact, penScale, pen);
                // The pattern's alpha replaces whatever the unpacked pen carries. An override pen
                // skips this and keeps its own.
                pen.Alpha = p.Alpha;
            }
            if (gdi) {
                // Needed for each line, because a polygon drawn before it leaves the mode at 3.
                gdi->SetSmoothingMode(smoothing);
                Gdiplus::Pen* made = penOverride ? nullptr : gdi->CreatePenFromStyle(pen, dpi, 1);
                gdi->SetPen(penOverride ? gdiPenOverride : made);
                if (box)
                    gdi->DrawEllipse(Gdiplus::Rect{s.left, s.top, s.w, s.h});
                else
                    gdi->DrawLines(s.kept.data(), int(s.kept.size()));
                if (innerBox)
                    gdi->DrawEllipse(Gdiplus::Rect{il - d, it - d, iw + 2 * d, ih + 2 * d});
                else if (!inner.empty())
                    gdi->DrawLines(inner.data(), int(inner.size()));
                // The pen is detached before it is deleted, so gdi is not left pointing at a
                // destroyed object.
                gdi->SetPen(nullptr);
                if (made) ZuGdi::DeleteObject(made);
                return;
            }
            HPEN made = penOverride ? nullptr : CreatePenFromArcPen(pen, dpi);
            HPEN use = penOverride ? penOverrideGdi : made;
            // If no pen could be made the line still shows, in the stock black pen. Fills differ:
            // without a brush they take the null brush and paint nothing.
            HPEN old = dc->SelectObject(use ? use : static_cast<HPEN>(GetStockObject(BLACK_PEN)));
            // GDI's Ellipse also fills with the selected brush, so a null brush is needed to leave
            // only the outline.
            HBRUSH oldBrush = dc->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
            if (box)
                dc->Ellipse(s.left, s.top, s.left + w1, s.top + h1);
            else
                dc->Polyline(s.kept.data(), int(s.kept.size()));
            if (innerBox)
                dc->Ellipse(il - d, it - d, il + iw + d + 1, it + ih + d + 1);
            else if (!inner.empty())
                dc->Polyline(inner.data(), int(inner.size()));
            // The old objects go back first, since a GDI object must not be deleted while it is
            // selected in a device context.
            dc->SelectObject(oldBrush);
            dc->SelectObject(old);
            if (made) DeleteObject(made);
            return;
        }
        // Polygons: white ones keep their white under a brush override.
        PolBrush brush;
        CompactBrush compact;
        std::memcpy(compact.bytes, s.body, CompactBrush::kSize);
        PolBrushFromCompact(compact, brush);
        brush.Alpha = p.Alpha;
        // The segment's stored colour decides, with the top byte ignored: 0x00FFFFFF keeps its own
        // brush, 0x00FFFFFE takes the override.
        const bool overridden = brushOverride && (brush.Color & 0xFFFFFF) != kWhite;
        if (gdi) {
            gdi->SetSmoothingMode(3);
            Gdiplus::Brush* made = nullptr;
            if (!overridden) {
                // The brush is first requested with the shape's outline, for which a circle needs
                // a polygon built from its centre and rim. If that yields no brush, one is
                // requested without an outline.
                std::vector<POINT> outline;
                if (box)
                    MakeEllipsePolygon(s.real[0], s.real[1], nullptr, nullptr, nullptr, nullptr, &outline,
                                       place.aspect);
                const std::vector<POINT>& shape = box ? outline : s.kept;
                made = gdi->CreateBrushFromStyle(brush, 0, shape.data(), int(shape.size()), nullptr, 0);
                if (!made) made = gdi->CreateBrushFromStyle(brush, 0, nullptr, 0, nullptr, 0);
            }
            gdi->SetBrush(overridden ? gdiBrushOverride : made);
            if (box)
                gdi->FillEllipse(Gdiplus::Rect{s.left, s.top, s.w, s.h});
            else
                gdi->FillPolygon(s.kept.data(), int(s.kept.size()));
            if (innerBox)
                gdi->FillEllipse(Gdiplus::Rect{il - d, it - d, iw + 2 * d, ih + 2 * d});
            else if (!inner.empty())
                gdi->FillPolygon(inner.data(), int(inner.size()));
            gdi->SetBrush(nullptr);
            if (made) ZuGdi::DeleteBrush(made);
            return;
        }
        HBRUSH made = overridden ? nullptr : CreateBrushFromPolBrush(&brush, 0, 0);
        HBRUSH use = overridden ? brushOverrideGdi : made;
        HBRUSH old = dc->SelectObject(use ? use : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        // Without a null pen, GDI would trace an outline around the fill.
        HPEN oldPen = dc->SelectObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
        // In transparent mode GDI leaves the gaps of a hatched brush unpainted, so what lies below
        // stays visible.
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        if (box)
            dc->Ellipse(s.left, s.top, s.left + w1, s.top + h1);
        else
            dc->Polygon(s.kept.data(), int(s.kept.size()));
        if (innerBox)
            dc->Ellipse(il - d, it - d, il + iw + d + 1, it + ih + d + 1);
        else if (!inner.empty())
            dc->Polygon(inner.data(), int(inner.size()));
        dc->SetBkMode(oldMode);
        dc->SelectObject(oldPen);
        dc->SelectObject(old);
        if (made) DeleteObject(made);
    });

    if (gdi) {
        // The last segment may have been a polygon, so the mode found on entry is set again for
        // the caller.
        gdi->SetSmoothingMode(smoothing);
        if (gdiPenOverride) ZuGdi::DeleteObject(gdiPenOverride);
        if (gdiBrushOverride) ZuGdi::DeleteBrush(gdiBrushOverride);
    }
    // This has to come before the override handles are deleted, and it returns the device context
    // as the caller had it.
    dc->SelectObject(keptPen);
    dc->SelectObject(keptBrush);
    if (penOverrideGdi) DeleteObject(penOverrideGdi);
    if (brushOverrideGdi) DeleteObject(brushOverrideGdi);
    return 1;
}

int DrawPntPatAt(ZuGdi* gdi, CDC* dc, const PntPat* pattern, int x, int y, double width, double rotation,
                 const ArcPen* penOverride, const PolBrush* brushOverride, int dpi, double height,
                 double innerOffset, double penFactor)
{
    const _FPOINT point(x, y, 0);
    return DrawVSymbolEx(gdi, dc, pattern, &point, width, rotation, penOverride, brushOverride, dpi, height,
                         innerOffset, penFactor);
}

HRGN UnionRegions(HRGN a, HRGN b)
{
    // Accepting null on either side lets a caller start from a null region and add to it, and a
    // shape whose region could not be made leaves the sum unchanged. The arguments must not be
    // used afterwards: each is either the result or deleted.
    if (!a) return b;
    if (!b) return a;
    // CombineRgn writes into an existing region, so an empty one is created to receive the union.
    HRGN joined = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(joined, a, b, RGN_OR);
    DeleteObject(a);
    DeleteObject(b);
    return joined;
}

HRGN CreateVSymbolRegion(const PntPat* pattern, const _FPOINT* point, double width, double rotation, int dpi,
                         double height, double innerOffset)
{
    if (!point || !IsSymbol(pattern)) return nullptr;
    // There is no device context to ask here, so the fallback is a fixed 96. To match a drawing on
    // another device, pass the dpi used there.
    if (dpi < 1) dpi = 96;
    const Placement place(*pattern, *point, width, height, rotation, dpi);
    const int d = innerOffset > 0 ? int(-innerOffset / 25.4 * dpi) : 0;
    HRGN region = nullptr;
    ForEachShape(*pattern, place, [&](Shape& s) {
        if (s.Box(place.aspect)) {
            const int w1 = s.w + 1 < 2 ? 2 : s.w + 1, h1 = s.h + 1 < 2 ? 2 : s.h + 1;
            region = UnionRegions(region, CreateEllipticRgn(s.left, s.top, s.left + w1, s.top + h1));
        } else if (!s.kept.empty()) {
            // A polygon region is closed by nature, so an open polyline contributes the area
            // between its ends too. The alternate rule leaves holes where one outline overlaps
            // itself, but separate segments are joined, so one never cuts a hole in another.
            region = UnionRegions(region, CreatePolygonRgn(s.kept.data(), int(s.kept.size()), ALTERNATE));
        }
        if (!d) return;
        const std::vector<POINT> inner = Offset(s.kept, d);
        if (inner.empty()) return;
        int il = 0, it = 0, iw = 0, ih = 0;
        if (s.circle && InnerCircle(s, place.aspect, il, it, iw, ih))
            region =
                UnionRegions(region, CreateEllipticRgn(il - d, it - d, il + iw + d + 1, it + ih + d + 1));
        else
            region = UnionRegions(region, CreatePolygonRgn(inner.data(), int(inner.size()), ALTERNATE));
    });
    return region;
}

COLORREF VSymbolMainColor(const PntPat* pattern, COLORREF colour)
{
    if (!IsSymbol(pattern)) return colour;
    const uint8_t* data = pattern->PatternData.Data();
    const uint8_t* end = data + pattern->PatternData.Size();
    const uint8_t* segment = data + kVPatHeadSize;
    // Each visible segment overwrites the colour, so the last one wins: a red line followed by a
    // hollow polygon gives red. If none is visible, the argument comes back unchanged.
    for (int i = 0; i < GetI32(data + 44) && segment; ++i) {
        const uint8_t* next = VPatSegmentNext(segment, end);
        if (!next) break;
        const uint8_t* body = segment + 8;
        const int kind = int(GetU32(segment) & 0xF);
        // Pens and brushes are laid out differently: a pen has its style at 40 and its colour at
        // 48, a brush has its colour at 40 and its style byte at 48.
        if (kind == kPolyline && (GetI32(body + 40) & 0xF) != kPenNull) colour = GetU32(body + 48);
        if (kind == kPolygon && body[48] != kBrushHollow) colour = GetU32(body + 40);
        segment = next;
    }
    return colour;
}

bool TurnVSymbolColours(PntPat& pattern, COLORREF (*turn)(COLORREF))
{
    if (!turn || !IsSymbol(&pattern)) return false;
    // The edits go to a copy, which data() detaches from any shared storage, and reach the pattern
    // only through Set at the end. The size never changes, so the pointers into the copy stay
    // valid.
    QByteArray bytes = pattern.PatternData.Bytes();
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    const uint8_t* end = data + bytes.size();
    uint8_t* segment = data + kVPatHeadSize;
    for (int i = 0; i < GetI32(data + 44) && segment; ++i) {
        const uint8_t* next = VPatSegmentNext(segment, end);
        if (!next) break;
        uint8_t* body = segment + 8;
        const int kind = int(GetU32(segment) & 0xF);
        if (kind == kPolyline) {
            CompactPen compact;
            std::memcpy(compact.bytes, body, CompactPen::kSize);
            ArcPen pen;
            // Unpacked without any scale, because the pen is packed again and its width must not
            // pick up the factor.
            ArcPenFromCompact(compact, pen);
            pen.Color = turn(pen.Color);
            ArcPenToCompact(pen, compact);
            std::memcpy(body, compact.bytes, CompactPen::kSize);
        } else if (kind == kPolygon) {
            CompactBrush compact;
            std::memcpy(compact.bytes, body, CompactBrush::kSize);
            PolBrush brush;
            PolBrushFromCompact(compact, brush);
            brush.Color = turn(brush.Color);
            brush.ColorTP = turn(brush.ColorTP);
            PolBrushToCompact(brush, compact);
            std::memcpy(body, compact.bytes, CompactBrush::kSize);
        }
        // The next segment comes back as a pointer to const, so its offset is applied to the
        // writable base instead.
        segment = data + (next - data);
    }
    pattern.PatternData.Set(bytes);
    return true;
}

QByteArray MakeVSymbolData(const std::vector<VSymbolShape>& shapes, float lineWidth, const double* frame,
                           float rotation)
{
    QByteArray data(kVPatHeadSize, '\0');
    // Starting from zero keeps the anchor inside the extent: points from (2, 3) to (5, 7) give 0,
    // 0, 5, 7. With no shapes the extent is empty, and Placement then ignores an explicit width or
    // height.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const VSymbolShape& shape : shapes) {
        QByteArray segment(kVPatSegmentHead + kVPatPointSize * int(shape.points.size()), '\0');
        auto* s = reinterpret_cast<uint8_t*>(segment.data());
        PutU32(s, shape.kind);
        PutI32(s + 4, int32_t(shape.points.size()));
        if ((shape.kind & 0xF) == kPolyline) {
            ArcPen pen;
            pen.Color = shape.colour;
            pen.Width = lineWidth;
            pen.Style = shape.penStyle;
            CompactPen compact;
            ArcPenToCompact(pen, compact);
            std::memcpy(s + 8, compact.bytes, CompactPen::kSize);
        } else {
            // Every kind other than a polyline is stored with a brush, although ForEachShape
            // reports only kinds 1 and 2.
            PolBrush brush;
            brush.Color = shape.colour;
            CompactBrush compact;
            PolBrushToCompact(brush, compact);
            std::memcpy(s + 8, compact.bytes, CompactBrush::kSize);
        }
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const auto [x, y] = shape.points[i];
            // x and y fill the first 16 bytes of the point's record; anything beyond them keeps
            // the zero fill.
            std::memcpy(s + kVPatSegmentHead + kVPatPointSize * i, &x, 8);
            std::memcpy(s + kVPatSegmentHead + kVPatPointSize * i + 8, &y, 8);
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        data += segment;
    }
    // The pointer is taken only now, because appending segments may have moved the buffer. The
    // count and total size are also known only at this point.
    auto* h = reinterpret_cast<uint8_t*>(data.data());
    PutI32(h, kVPatHeadSize);
    const double extent[4] = {x0, y0, x1, y1};
    // Four doubles fill bytes 8 to 39, where Placement reads them back as x0, y0, x1, y1. A given
    // frame must therefore hold four values, and it is stored without being checked against the
    // points.
    std::memcpy(h + 8, frame ? frame : extent, sizeof extent);
    std::memcpy(h + 40, &rotation, 4);
    PutI32(h + 44, int32_t(shapes.size()));
    PutI32(h + 48, int32_t(data.size() - kVPatHeadSize));
    return data;
}
