#include "engine/style/style_gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/base/qem_style_xml.h"
#include "engine/style/point_symbol.h"
#include "engine/style/vector_symbol.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"

namespace {

constexpr int kDashMax = 12;
constexpr int kPenGeometricPattern = 1;  // BITMAP
constexpr int kBrushBitmap = 1;
constexpr int kBrushHollow = 8;
constexpr int kBrushSymbol = 9;
constexpr int kBrushAurora = 63;
constexpr int kModeTransparent = 1;

int DpiOr96(int dpi) { return dpi > 0 ? dpi : 96; }

// Pattern codes 2-7 to the GDI hatches; -1 for other codes.
int HatchOf(int pattern)
{
    static constexpr int kHatch[6] = {HS_BDIAGONAL, HS_CROSS,      HS_DIAGCROSS,
                                      HS_FDIAGONAL, HS_HORIZONTAL, HS_VERTICAL};
    return pattern >= 2 && pattern <= 7 ? kHatch[pattern - 2] : -1;
}

// The dash multiplier of a pen: 1, or the width when the pen's dash rule
// is on and the width is not positive. A width below zero would turn every
// dash negative and the pen would not be made: its size is used.
double DashScale(const ArcPen& pen)
{
    if ((pen.ArcPenFlags & 1) && pen.Width <= 0) return std::fabs(double(pen.Width));
    return 1.0;
}

}  // namespace

const uint8_t kStyleDitherThresholds[64] = {
    1,   128, 32,  160, 8,   136, 40,  168,  //
    192, 64,  224, 96,  200, 72,  232, 104,  //
    48,  176, 16,  144, 56,  184, 24,  152,  //
    240, 112, 208, 80,  248, 120, 216, 88,   //
    12,  140, 44,  172, 4,   132, 36,  164,  //
    204, 76,  232, 108, 196, 68,  228, 100,  //
    60,  188, 28,  156, 52,  180, 20,  148,  //
    252, 124, 220, 92,  244, 116, 212, 84,
};

// ---- pens ----

std::vector<DWORD> ArcPenDeviceDashes(const ArcPen& pen, int dpi)
{
    dpi = DpiOr96(dpi);
    const int n = pen.DashCount;
    if (n <= 0 || (pen.Style & 0xF) != PS_USERSTYLE) return {};
    const double k = DashScale(pen);
    std::vector<DWORD> entries;
    int passed = std::min(n, kDashMax) & ~1;
    for (int i = 0; i < n && i < kDashMax; ++i) {
        const float d = pen.DashStyle[i];
        int e = d <= 0 ? 0 : RoundToInt(d * k / 25.4 * dpi);
        if (d > 0 && e <= 0) e = 1;
        entries.push_back(DWORD(e));
        // A pair of empty entries ends the list.
        if (i / 2 + 1 < kDashMax && pen.DashStyle[i / 2] <= 0 && pen.DashStyle[i / 2 + 1] <= 0) {
            passed = i & ~1;
            break;
        }
    }
    entries.resize(size_t(passed));
    return entries;
}

HPEN CreatePenFromArcPen(const ArcPen& pen, int dpi)
{
    dpi = DpiOr96(dpi);
    const int w = pen.Width > 0 ? RoundToInt(pen.Width / 25.4 * dpi + 0.1) : 0;
    DWORD s = DWORD(pen.Style);
    // A wide plain pen of a broken style needs the geometric form for its
    // dashes; SOLID and NULL stay plain (round ends).
    if (w > 1 && !(s & PS_GEOMETRIC)) {
        s &= 0xF;
        if (s != PS_SOLID && s != PS_NULL) s |= PS_GEOMETRIC;
    }
    // Only a geometric pen carries its own dashes: a thin USERSTYLE pen
    // made plain would not be made at all.
    if ((s & 0xF) == PS_USERSTYLE) s |= PS_GEOMETRIC;
    if (!(s & PS_GEOMETRIC)) {
        if (HPEN plain = CreatePen(int(s & 0xF), w, pen.Color)) return plain;
        return CreatePen(PS_SOLID, w, pen.Color);
    }

    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = pen.Color;
    if (pen.Pattern == kPenGeometricPattern && pen.BitmapPattern.IsDib()) {
        lb.lbStyle = BS_DIBPATTERNPT;
        lb.lbColor = DIB_RGB_COLORS;
        lb.lbHatch = reinterpret_cast<uintptr_t>(pen.BitmapPattern.Data());
    } else if (HatchOf(pen.Pattern) >= 0) {
        lb.lbStyle = BS_HATCHED;
        lb.lbHatch = uintptr_t(HatchOf(pen.Pattern));
    }
    const std::vector<DWORD> dashes = ArcPenDeviceDashes(pen, dpi);
    if (!dashes.empty())
        s = (s & ~DWORD(0xF)) | PS_USERSTYLE;
    else if ((s & 0xF) == PS_USERSTYLE)
        s = (s & ~DWORD(0xF)) | PS_SOLID;
    HPEN made = ExtCreatePen(s, DWORD(w > 0 ? w : 1), lb, DWORD(dashes.size()),
                             dashes.empty() ? nullptr : dashes.data());
    // A pen the device refuses is drawn plain rather than not at all.
    if (!made) made = CreatePen((s & 0xF) == PS_USERSTYLE ? PS_SOLID : int(s & 0xF), w, pen.Color);
    return made;
}

// ---- brushes ----

int PolBrushToLogBrush(const PolBrush& brush, LOGBRUSH& out)
{
    out = LOGBRUSH();
    out.lbStyle = BS_SOLID;
    out.lbColor = brush.Color;
    if (brush.Pattern == kBrushBitmap && brush.PatternData.IsDib()) {
        out.lbStyle = BS_DIBPATTERNPT;
        out.lbColor = DIB_RGB_COLORS;
        out.lbHatch = reinterpret_cast<uintptr_t>(brush.PatternData.Data());
    } else if (HatchOf(brush.Pattern) >= 0) {
        out.lbStyle = BS_HATCHED;
        out.lbHatch = uintptr_t(HatchOf(brush.Pattern));
    } else if (brush.Pattern == kBrushHollow) {
        out.lbStyle = BS_NULL;
    }
    return 1;
}

namespace {

// The hatch painted on white at 8 x 8 and magnified a times, as a packed
// DIB pattern brush.
HBRUSH ScaledHatchBrush(const LOGBRUSH& lb, int a)
{
    CDC screen;
    auto small = CDC::CompatibleWith(&screen);
    auto large = CDC::CompatibleWith(&screen);
    HBITMAP tile = CreateCompatibleBitmap(&screen, 8, 8);
    HBITMAP big = CreateCompatibleBitmap(&screen, 8 * a, 8 * a);
    HBRUSH hatch = CreateBrushIndirect(lb);
    HBRUSH result = nullptr;
    if (small && large && tile && big && hatch) {
        HBITMAP oldSmall = small->SelectObject(tile);
        small->PatBlt(0, 0, 8, 8, WHITENESS);
        HBRUSH oldBrush = small->SelectObject(hatch);
        small->PatBlt(0, 0, 8, 8, PATCOPY);
        small->SelectObject(oldBrush);
        HBITMAP oldLarge = large->SelectObject(big);
        large->StretchBlt(0, 0, 8 * a, 8 * a, small.get(), 0, 0, 8, 8, SRCCOPY);
        large->SelectObject(oldLarge);
        small->SelectObject(oldSmall);

        std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + size_t(8 * a) * size_t(8 * a) * 4);
        auto* info = reinterpret_cast<BITMAPINFO*>(dib.data());
        info->bmiHeader = BITMAPINFOHEADER();
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biBitCount = 32;
        if (GetDIBits(&screen, big, 0, UINT(8 * a), dib.data() + sizeof(BITMAPINFOHEADER), info,
                      DIB_RGB_COLORS)) {
            LOGBRUSH pattern;
            pattern.lbStyle = BS_DIBPATTERNPT;
            pattern.lbColor = DIB_RGB_COLORS;
            pattern.lbHatch = reinterpret_cast<uintptr_t>(dib.data());
            result = CreateBrushIndirect(pattern);
        }
    }
    if (hatch) DeleteObject(hatch);
    if (tile) DeleteObject(tile);
    if (big) DeleteObject(big);
    return result;
}

// A solid colour as an ordered dither of the eight pure colours.
HBRUSH DitherBrush(COLORREF colour)
{
    uint8_t bits[8 * 8 * 4];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t t = kStyleDitherThresholds[8 * x + y];
            uint8_t* p = bits + 4 * (8 * y + x);
            p[0] = GetBValue(colour) < t ? 0 : 255;
            p[1] = GetGValue(colour) < t ? 0 : 255;
            p[2] = GetRValue(colour) < t ? 0 : 255;
            p[3] = 0;
        }
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, bits);
    if (!bitmap) return nullptr;
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return brush;
}

}  // namespace

HBRUSH CreateBrushFromPolBrush(const PolBrush* brush, int flags, double scale)
{
    if (!brush) return nullptr;
    LOGBRUSH lb;
    PolBrushToLogBrush(*brush, lb);
    if (!(flags & 1) || lb.lbStyle != BS_SOLID) {
        if ((flags & 2) && scale >= 2 && brush->Mode == 0 && HatchOf(brush->Pattern) >= 0) {
            const int a = RoundToInt(scale);
            if (a > 1)
                if (HBRUSH scaled = ScaledHatchBrush(lb, a)) return scaled;
        }
        return CreateBrushIndirect(lb);
    }
    return DitherBrush(brush->Color);
}

int64_t PolBrushPatternSize(const PolBrush& brush, int dpi, _FPOINT* size)
{
    dpi = DpiOr96(dpi);
    const int kind = PolBrushGetKind(brush) & 0xF;
    if (kind == 1 && brush.PatternData.Size() >= 40) {
        const uint8_t* h = brush.PatternData.Data();
        const int32_t width = int32_t(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24);
        const int32_t height = int32_t(h[8] | h[9] << 8 | h[10] << 16 | uint32_t(h[11]) << 24);
        if (size) *size = _FPOINT(width, height, 1.0);
        return int64_t(uint32_t(width)) | int64_t(uint64_t(uint32_t(height)) << 32);
    }
    if (kind == 2 && brush.PatternData.Size() >= 56) {
        // The symbol's extent (x0, y0, x1, y1) follows its head size and count.
        double e[4];
        std::memcpy(e, brush.PatternData.Data() + 8, sizeof e);
        const double w = (e[2] - e[0]) * dpi / 25.4, h = (e[3] - e[1]) * dpi / 25.4;
        if (size) *size = _FPOINT(w, h, 1.0);
        return int64_t(uint32_t(RoundToInt(w))) | int64_t(uint64_t(uint32_t(RoundToInt(h))) << 32);
    }
    if (size) *size = _FPOINT();
    return 0;
}

// ---- area fills ----

namespace {

// Frames from the outside in, from the first colour to the second.
void FillAurora(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const RECT& r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int steps = std::min(w, h) / 4 + 1;
    int a0 = brush.Alpha, a1 = brush.Alpha2;
    if (a0 == 0 && a1 == 0) a0 = a1 = 255;
    const int smoothing = gdi ? gdi->GetSmoothingMode() : 0;
    if (gdi && (brush.GdiplusFlag & 2)) gdi->SetSmoothingMode(3);
    for (int c = 0; c <= steps; ++c) {
        const double f = double(c) / steps;
        auto mix = [f](int from, int to) { return int(from * (1 - f) + to * f); };
        const int red = mix(GetRValue(brush.Color), GetRValue(brush.ColorTP));
        const int green = mix(GetGValue(brush.Color), GetGValue(brush.ColorTP));
        const int blue = mix(GetBValue(brush.Color), GetBValue(brush.ColorTP));
        const int opacity = mix(a0, a1);
        const int L = r.left, T = r.top, R = r.right, B = r.bottom;
        if (gdi) {
            const POINT ring[11] = {{L + c, T + c},         {L + c, B - c - 1},     {R - c - 1, B - c - 1},
                                    {R - c - 1, T + c},     {L + c, T + c},         {L + c + 1, T + c + 1},
                                    {R - c - 2, T + c + 1}, {R - c - 2, B - c - 2}, {L + c + 1, B - c - 2},
                                    {L + c + 1, T + c + 1}, {L + c, T + c}};
            Gdiplus::Brush* solid = gdi->CreateSolidBrush(Gdiplus::ARGB(
                uint32_t(opacity) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue)));
            gdi->FillPolygonWith(solid, ring, 11);
            ZuGdi::DeleteBrush(solid);
        } else {
            // A frame past the middle is empty (a region would turn the
            // reversed rectangle round and paint it).
            if (R - c - 1 <= L + c || B - c - 1 <= T + c) continue;
            HRGN outer = CreateRectRgn(L + c, T + c, R - c - 1, B - c - 1);
            HRGN inner = CreateRectRgn(L + c + 1, T + c + 1, R - c - 2, B - c - 2);
            if (R - c - 2 > L + c + 1 && B - c - 2 > T + c + 1) CombineRgn(outer, outer, inner, RGN_DIFF);
            HBRUSH solid = CreateSolidBrush(RGB(red, green, blue));
            dc->FillRgn(outer, solid);
            DeleteObject(solid);
            DeleteObject(inner);
            DeleteObject(outer);
        }
    }
    if (gdi && (brush.GdiplusFlag & 2)) gdi->SetSmoothingMode(smoothing);
}

// The anti-aliased fill, with the gradient geometry of the brush's mode;
// false when the drawing object makes no brush of it.
bool FillWithGdi(ZuGdi* gdi, const PolBrush& brush, const RECT& r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<POINT> outline;
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (brush.Mode == 4 || brush.Mode == 5) {
        outline = {
            {r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
    } else if (brush.Mode >= 2) {
        // The square around the circle through the rectangle's corners.
        const double radius = std::sqrt(double(w + 1) * (w + 1) + double(h + 1) * (h + 1)) / 2 + 1;
        const int L = RoundToInt(centre.x - radius), R = RoundToInt(centre.x + radius);
        const int T = RoundToInt(centre.y - radius), B = RoundToInt(centre.y + radius);
        outline = {{L, T}, {L, B}, {R, B}, {R, T}, {L, T}};
    }
    const bool withCentre = brush.Mode == 3 || brush.Mode == 5;
    Gdiplus::Brush* b = gdi->CreateBrushFromStyle(brush, 0, outline.empty() ? nullptr : outline.data(),
                                                  int(outline.size()), withCentre ? &centre : nullptr, 0);
    if (!b) return false;
    gdi->FillRectangleWith(b, Gdiplus::Rect{r.left, r.top, w, h});
    ZuGdi::DeleteBrush(b);
    return true;
}

// Tiles of the brush's symbol from the rectangle's corner, each the
// symbol's size times the brush's factor, clipped to the rectangle; with
// an opacity they are drawn off screen and blended.
void FillWithSymbol(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const RECT& r)
{
    if ((PolBrushGetKind(brush) & 0xF) != 2) return;
    const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
    _FPOINT size;
    PolBrushPatternSize(brush, dpi, &size);
    const double f = brush.Factor != 0 ? brush.Factor : 1.0;
    const double dx = size.x * f, dy = size.y * f;
    if (dx <= 0.1 || dy <= 0.1) return;
    PntPat tile;
    tile.PatternData = brush.PatternData;
    tile.PatternSize = brush.PatternSize;
    tile.Factor = float(f);
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto place = [&](ZuGdi* surface, CDC* target, double x0, double y0, double x1, double y1) {
        for (int j = 0;; ++j) {
            const double y = y0 + j * dy;
            for (int i = 0;; ++i) {
                const double x = x0 + i * dx;
                if (surface && (ZuGdi::UseForLines() || ZuGdi::UseForFills())) {
                    const _FPOINT at(x, y, 0);
                    DrawVSymbolEx(surface, target, &tile, &at, dx * 25.4 / dpi, 0, nullptr, nullptr, dpi,
                                  dy * 25.4 / dpi, 0, 1);
                } else {
                    PointSymbolRenderer(surface, target, &tile, RoundToInt(x), RoundToInt(y), 1, dpi, 0, 1,
                                        -1, 0);
                }
                if (x > x1) break;
            }
            if (y > y1) break;
        }
    };
    if (brush.Alpha == 0 || brush.Alpha == 255) {
        HRGN clip = CreateRectRgn(r.left, r.top, r.right - 1, r.bottom - 1);
        dc->SelectClipRgn(clip);
        const bool gdiClip = gdi && (ZuGdi::UseForLines() || ZuGdi::UseForFills());
        if (gdiClip) gdi->SetClipRect(Gdiplus::Rect{r.left, r.top, w - 1, h - 1}, 0);
        place(gdi, dc, r.left, r.top, r.right, r.bottom);
        if (gdiClip) gdi->ResetClip();
        dc->SelectClipRgn(nullptr);
        DeleteObject(clip);
        return;
    }
    auto memory = CDC::CompatibleWith(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w + 1, h + 1);
    if (memory && bitmap) {
        HBITMAP old = memory->SelectObject(bitmap);
        memory->PatBlt(0, 0, w + 1, h + 1, WHITENESS);
        place(nullptr, memory.get(), 0, 0, w + 1, h + 1);
        AlphaBlendCopy(gdi, dc, r.left, r.top, w + 1, h + 1, memory.get(), 0, 0, brush.Alpha);
        memory->SelectObject(old);
    }
    if (bitmap) DeleteObject(bitmap);
}

}  // namespace

void FillRectWithPolBrush(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const RECT& rect)
{
    if (!dc) return;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (brush.Pattern == kBrushAurora) {
        FillAurora(gdi, dc, brush, rect);
        return;
    }
    if (brush.Pattern == kBrushSymbol) {
        FillWithSymbol(gdi, dc, brush, rect);
        return;
    }
    if (gdi && ZuGdi::CanUseBrushStyle(brush) && FillWithGdi(gdi, brush, rect)) return;

    const bool transparent = brush.Mode == kModeTransparent;
    HBRUSH made = CreateBrushFromPolBrush(&brush, transparent ? 1 : 0, 0);
    if (!made) return;
    if (transparent && w > 0 && h > 0) {
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        auto memory = CDC::CompatibleWith(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        if (memory && bitmap) {
            HBITMAP old = memory->SelectObject(bitmap);
            // The hatch's gaps keep the key colour, which the copy leaves out.
            memory->SetBkMode(TRANSPARENT);
            HBRUSH key = CreateSolidBrush(brush.ColorTP);
            HBRUSH oldBrush = memory->SelectObject(key);
            memory->PatBlt(0, 0, w, h, PATCOPY);
            memory->SelectObject(made);
            memory->PatBlt(0, 0, w, h, PATCOPY);
            memory->SelectObject(oldBrush);
            memory->SelectObject(old);
            DeleteObject(key);
            ZuDib::DrawBitmapTiled(dc, bitmap, rect.left, rect.top, w, h, brush.ColorTP | 0x80000000u);
        }
        if (bitmap) DeleteObject(bitmap);
        dc->SetBkMode(oldMode);
    } else {
        HBRUSH old = dc->SelectObject(made);
        dc->PatBlt(rect.left, rect.top, w, h, PATCOPY);
        dc->SelectObject(old);
    }
    DeleteObject(made);
}

void AlphaBlendCopy(ZuGdi* gdi, CDC* dest, int x, int y, int width, int height, CDC* src, int sx, int sy,
                    int alpha)
{
    if (!dest || !src) return;
    if (gdi) {
        // The source's bitmap is taken out of it while GDI+ reads it.
        HBITMAP placeholder = CreateBitmap(1, 1, 1, 1, nullptr);
        HBITMAP bitmap = placeholder ? src->SelectObject(placeholder) : nullptr;
        Gdiplus::Bitmap* image = bitmap ? gdi->CreateBitmap(bitmap, nullptr) : nullptr;
        const int drawn = image && gdi->DrawBitmap(image, Gdiplus::Rect{x, y, width, height}, sx, sy, width,
                                                   height, alpha, 0);
        delete image;
        if (bitmap) src->SelectObject(bitmap);
        if (placeholder) DeleteObject(placeholder);
        if (drawn) return;
    }
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    blend.SourceConstantAlpha = BYTE(std::clamp(alpha, 0, 255));
    blend.AlphaFormat = 0;
    dest->AlphaBlend(x, y, width, height, src, sx, sy, width, height, blend);
}

// ---- ellipses ----

namespace {

// Ellipses far larger than any device are cut to this radius and centre, so
// the box's corners (left + width) stay inside int.
constexpr double kMaxEllipseExtent = 1 << 28;

double ClampExtent(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, -kMaxEllipseExtent, kMaxEllipseExtent);
}

void EllipseOutline(double cx, double cy, double rx, double ry, int steps, std::vector<POINT>& points)
{
    points.clear();
    const int m = std::clamp(steps, 16, 180);
    for (int i = 0; i <= m; ++i) {
        const double angle = i * 2 * M_PI / m;
        const POINT p{RoundToInt(cx + rx * std::cos(angle)), RoundToInt(cy + ry * std::sin(angle))};
        if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
    }
}

}  // namespace

void MakeEllipsePolygon(const POINT& p0, const POINT& p1, int* left, int* top, int* width, int* height,
                        std::vector<POINT>* points, double ratio)
{
    const double d = ClampExtent(std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y));
    const int rx = std::max(1, int(d + 0.5)), ry = std::max(1, int(ClampExtent(d * ratio) + 0.5));
    const int cx = int(ClampExtent(p0.x)), cy = int(ClampExtent(p0.y));
    if (left) *left = cx - rx;
    if (top) *top = cy - ry;
    if (width) *width = 2 * rx + 1;
    if (height) *height = 2 * ry + 1;
    if (points) EllipseOutline(cx, cy, rx, ry, rx, *points);
}

void MakeEllipsePolygon(const _FPOINT& p0, const _FPOINT& p1, int* left, int* top, int* width, int* height,
                        std::vector<POINT>* points, double ratio)
{
    const double r = ClampExtent(std::hypot(p1.x - p0.x, p1.y - p0.y)), ry = ClampExtent(r * ratio);
    const double cx = ClampExtent(p0.x), cy = ClampExtent(p0.y);
    if (left) *left = RoundToInt(cx - r);
    if (top) *top = RoundToInt(cy - ry);
    if (width) *width = RoundToInt(2 * r) + 1;
    if (height) *height = RoundToInt(2 * ry) + 1;
    if (points) EllipseOutline(cx, cy, r, ry, RoundToInt(r), *points);
}
