// Relief and slope images of one mesh: a grid of heights sampled at no more
// than one sample per output pixel (plus a margin for the shading and the
// slope kernel), coloured through the project's colour scale, shaded by the
// view's light, with contour lines, painted into a private work image whose
// painted pixels alone go into the project's image.
#include "engine/relief/hmesh_render.h"

#include <algorithm>
#include <cmath>

#include "engine/geo/transverse_mercator.h"
#include "engine/relief/bv_view.h"
#include "engine/relief/hmesh_color_scale.h"
#include "engine/relief/qem_hmesh.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_dib.h"

namespace {

constexpr uint16_t kShadeUnset = 0xFFFF;
constexpr double kPi = 3.14159265358979323846;

// Render grids larger than this (values and states) are refused: the relief
// grid never exceeds the visible pixels, the slope grid is the mesh's own.
constexpr int64_t kMaxGridCells = QemHMesh::kMaxCells + (int64_t{1} << 20);

int Trunc(double v) { return static_cast<int>(v); }

// The visible part of a window given as fractions of the image.
struct Visible {
    double vx0, vy0, vx1, vy1;  // fractions of the image
    double ux0, uy0, ux1, uy1;  // the same edges as fractions of the mesh
    int Wt, Ht;                 // the image's size
    int px0, py0;               // the part's first pixel column and row (from the bottom)
};

// The visible part of the window in a 24-bit image, with the image's size
// and the pixel origin of that part.
bool TargetPart(const BITMAPINFOHEADER* image, const FRect& w, Visible& v)
{
    if (!image || image->biBitCount != 24 || image->biWidth <= 0 || image->biHeight <= 0) return false;
    if (!(w.x1 > w.x0) || !(w.y1 > w.y0)) return false;
    v.vx0 = std::max(w.x0, 0.0), v.vy0 = std::max(w.y0, 0.0);
    v.vx1 = std::min(w.x1, 1.0), v.vy1 = std::min(w.y1, 1.0);
    if (!(v.vx1 > v.vx0) || !(v.vy1 > v.vy0)) return false;
    v.ux0 = (v.vx0 - w.x0) / (w.x1 - w.x0), v.ux1 = (v.vx1 - w.x0) / (w.x1 - w.x0);
    v.uy0 = (v.vy0 - w.y0) / (w.y1 - w.y0), v.uy1 = (v.vy1 - w.y0) / (w.y1 - w.y0);
    v.Wt = image->biWidth, v.Ht = image->biHeight;
    v.px0 = int(std::floor(v.Wt * v.vx0)), v.py0 = int(std::floor(v.Ht * v.vy0));
    return true;
}

void Bytes(uint32_t c, uint8_t& r, uint8_t& g, uint8_t& b)
{
    r = uint8_t(c), g = uint8_t(c >> 8), b = uint8_t(c >> 16);
}

// A see-through colour (bit 31) keeps the target's pixel.
uint8_t FourthOf(uint32_t colour) { return (colour & 0x80000000u) ? 1 : 0; }

// Shading of a grid through the view's light: one value per grid cell from
// the triangle of it, its northern and its north-eastern neighbour; the
// edges the triangles cannot reach copy their inner neighbours.
struct ShadeGrid {
    std::vector<uint16_t> shade;
    int gc = 0, gr = 0;
    uint16_t At(int k, int l) const { return shade[size_t(int64_t{l} * gc + k)]; }
};

void SetUpView(BvView& view, const HMeshColorScale& s)
{
    view.SetView(0, s.ViewElevation * kPi / 180, s.ViewAzimuth * kPi / 180, _FPOINT(0, 0), 0.1, 0.1,
                 s.Exaggeration, 1.0);
    view.SetLight(-s.LightElevation * kPi / 180, s.LightAzimuth * kPi / 180 + kPi, s.Ambient, s.DiffuseWeight,
                  1, 0);
}

// false when the progress asked to stop.
bool ComputeShade(BvView& view, const HMeshColorScale& scale, const FRect& metres, int gc, int gr,
                  const std::vector<double>& h, const std::vector<uint8_t>& st, ShadeGrid& out,
                  ZuProgress* progress, int total)
{
    SetUpView(view, scale);
    out.gc = gc, out.gr = gr;
    out.shade.assign(size_t(int64_t{gc} * gr), kShadeUnset);
    std::vector<double> X(size_t(gc) + 1);
    for (int n = 0; n <= gc; ++n) X[size_t(n)] = metres.x0 + double(n) / gc * (metres.x1 - metres.x0);
    const auto idx = [gc](int k, int l) { return size_t(int64_t{l} * gc + k); };
    for (int g = 0; g <= gr - 2; ++g) {
        const double Y = metres.y0 + double(g) / gr * (metres.y1 - metres.y0);
        const double Y1 = metres.y0 + double(g + 1) / gr * (metres.y1 - metres.y0);
        for (int n = 0; n <= gc - 2; ++n) {
            if (st[idx(n, g)] != 1 || st[idx(n, g + 1)] != 1 || st[idx(n + 1, g + 1)] != 1) continue;
            _FPOINT normal;
            if (!view.TriangleNormal(X[size_t(n)], Y, h[idx(n, g)], X[size_t(n)], Y1, h[idx(n, g + 1)],
                                     X[size_t(n) + 1], Y1, h[idx(n + 1, g + 1)], normal))
                continue;
            out.shade[idx(n, g)] = uint16_t(view.Shade(normal) & 0xFF);
        }
        if (progress && progress->SetPos(g + 1, total)) return false;
    }
    for (int n = 0; n <= gc - 2; ++n) {
        out.shade[idx(n, 0)] = out.shade[idx(n, 2)];
        out.shade[idx(n, gr - 2)] = out.shade[idx(n, gr - 3)];
    }
    for (int l = 0; l <= gr - 2; ++l) {
        out.shade[idx(0, l)] = out.shade[idx(2, l)];
        out.shade[idx(gc - 2, l)] = out.shade[idx(gc - 4, l)];
    }
    return true;
}

// The mesh's rectangle in the project's local metres (the view's units).
FRect MetresOf(const FRect& rect, const QemHMeshMgr* project)
{
    FRect metres = rect;
    if (project) project->RectToLocalMetres(rect, metres);
    return metres;
}

void BandHeights(std::vector<double>& h, const std::vector<uint8_t>& st, double interval)
{
    for (size_t i = 0; i < h.size(); ++i)
        if (st[i] == 1) h[i] = std::floor(h[i] / interval) * interval;
}

}  // namespace

// ---- pixel routines ------------------------------------------------------------------

HMeshWorkImage::HMeshWorkImage(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(size_t(int64_t{width} * height * 4), 0xFF)
{
}

void FillPixelSpan(uint8_t* pixels, int64_t stride, int width, int height, int x0, int x1, int row,
                   uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth)
{
    if (row < 0 || row >= height || x1 < 0 || x0 >= width) return;
    x0 = std::max(x0, 0);
    uint8_t* p = pixels + row * stride + int64_t{x0} * 4;
    for (int x = x0; x <= std::min(x1, width - 1); ++x, p += 4)
        p[0] = blue, p[1] = green, p[2] = red, p[3] = fourth;
}

void DrawHLine(uint8_t* pixels, int64_t stride, int width, int height, int x0, int x1, int row,
               uint32_t colour, int bytesPerPixel)
{
    if (row < 0 || row >= height || x1 < 0 || x0 >= width) return;
    x0 = std::max(x0, 0);
    uint8_t* p = pixels + row * stride + int64_t{x0} * bytesPerPixel;
    for (int x = x0; x <= std::min(x1, width - 1); ++x, p += 4)
        p[0] = uint8_t(colour >> 16), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour);
}

void DrawVLine(uint8_t* pixels, int64_t stride, int width, int height, int column, int y0, int y1,
               uint32_t colour, int bytesPerPixel)
{
    if (column < 0 || column >= width || y1 < 0 || y0 >= height) return;
    for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y) {
        uint8_t* p = pixels + y * stride + int64_t{column} * bytesPerPixel;
        p[0] = uint8_t(colour >> 16), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour);
    }
}

void BlitOpaquePixels(BITMAPINFOHEADER* target, int targetX, int targetRow, int width, int height,
                      const HMeshWorkImage& source, int sourceX, int sourceRow)
{
    if (!target || target->biBitCount != 24 || target->biWidth <= 0 || target->biHeight <= 0) return;
    const int tw = target->biWidth, th = target->biHeight;
    const int64_t tStride = ZuDib::RowBytes(target);
    uint8_t* tBits = ZuDib::Bits(target);
    for (int i = 0; i < height; ++i) {
        const int tr = targetRow + i, sr = sourceRow + i;
        if (tr < 0 || sr < 0) continue;
        if (tr >= th || sr >= source.height) break;
        uint8_t* t = tBits + int64_t{th - 1 - tr} * tStride;
        const uint8_t* s = source.pixels.data() + int64_t{source.height - 1 - sr} * source.Stride();
        for (int j = 0; j < width; ++j) {
            const int tx = targetX + j, sx = sourceX + j;
            if (tx < 0 || sx < 0 || tx >= tw || sx >= source.width) continue;
            const uint8_t* sp = s + int64_t{sx} * 4;
            if (sp[3] != 0) continue;
            uint8_t* tp = t + int64_t{tx} * 3;
            tp[0] = sp[0], tp[1] = sp[1], tp[2] = sp[2];
        }
    }
}

void DrawContourLines(int interval, int gc, int gr, int width, int height, double* h, const uint8_t* st,
                      double angle, uint32_t colourA, uint32_t colourB, HMeshWorkImage& image, bool downX,
                      bool downY, const HMeshCellRange& range, const HMeshCellWindow& window)
{
    if (interval == 0 || gc < 3 || gr < 3) return;
    const auto idx = [gc](int k, int l) { return size_t(int64_t{l} * gc + k); };
    if (interval < 0) {
        const double step = -double(interval);
        for (size_t i = 0; i < size_t(int64_t{gc} * gr); ++i)
            if (st[i] == 1) h[i] = std::floor(h[i] / step) * step;
    }
    double e = std::fmod(angle, 360.0);
    if (e < 0) e += 360;
    const int sx = (e < 5 || std::fabs(e - 180) < 5) ? 0 : (e > 180 ? 1 : -1);
    const int sy = (std::fabs(e - 90) < 5 || std::fabs(e - 270) < 5) ? 0 : ((e < 90 || e > 270) ? 1 : -1);
    const double ux = downX ? double(width) / (gc - 2) : width / (window.x1 - window.x0);
    const double tx = downX ? 0 : window.x0 - range.c0;
    const double uy = downY ? double(height) / (gr - 2) : height / (window.y1 - window.y0);
    const double ty = downY ? 0 : window.y0 - range.r0;
    const uint32_t a = colourA & 0xFFFFFF, b = colourB & 0xFFFFFF;
    for (int l = 0; l <= gr - 2; ++l) {
        for (int k = 0; k <= gc - 2; ++k) {
            if (!st[idx(k, l)] || !st[idx(k + 1, l)] || !st[idx(k, l + 1)] || !st[idx(k + 1, l + 1)])
                continue;
            const int base = Trunc(h[idx(k, l)]);
            const double right = k == gc - 2 ? width : (k - tx) * ux;
            const double top = l == gr - 2 ? height : (l - ty) * uy;
            if (sx) {
                const int d = (Trunc(h[idx(k + 1, l)]) - base) * sx;
                if (d)
                    DrawVLine(image.pixels.data(), image.Stride(), image.width, image.height,
                              Trunc(right) - 1, Trunc((l - 1 - ty) * uy), Trunc(top) - 1, d < 0 ? a : b, 4);
            }
            if (sy) {
                const int d = (Trunc(h[idx(k, l + 1)]) - base) * sy;
                if (d)
                    DrawHLine(image.pixels.data(), image.Stride(), image.width, image.height,
                              Trunc((k - 1 - tx) * ux), Trunc(right) - 1, Trunc(top), d < 0 ? a : b, 4);
            }
        }
    }
}

// ---- the sampled grid ----------------------------------------------------------------

void QemHMesh::SampleGrid(const HMeshCellRange& range, int columns, int rows, double* values, uint8_t* states,
                          int64_t rowStride) const
{
    if (!HasGrid() || columns < 1 || rows < 1) return;
    if (rowStride <= 0) rowStride = columns;
    const int32_t c0 = std::clamp(range.c0, 0, Width - 1), c1 = std::clamp(range.c1, c0, Width - 1);
    const int32_t r0 = std::clamp(range.r0, 0, Height - 1), r1 = std::clamp(range.r1, r0, Height - 1);
    const double ax = columns > 1 ? double(c1 - c0) / (columns - 1) : 1;
    const double ay = rows > 1 ? double(r1 - r0) / (rows - 1) : 1;
    for (int i = 0; i < rows; ++i) {
        const int32_t rn = i == rows - 1 ? r1 : std::min(int32_t(std::round(r0 + i * ay)), r1);
        const double fy = std::min(r0 + i * ay, double(r1));
        const auto ra = int32_t(std::floor(fy)), rb = int32_t(std::ceil(fy));
        if (ra < 0 || rb < 0) continue;
        for (int j = 0; j < columns; ++j) {
            double& out = values[i * rowStride + j];
            uint8_t& state = states[i * rowStride + j];
            const int32_t cn = j == columns - 1 ? c1 : std::min(int32_t(std::round(c0 + j * ax)), c1);
            const int32_t nearest = RawAt(cn, rn);
            if (nearest == HeightNoData || nearest == HeightWater) {
                out = 0;
                state = nearest == HeightWater ? 2 : 0;
                continue;
            }
            const double fx = std::min(c0 + j * ax, double(c1));
            const auto ca = int32_t(std::floor(fx)), cb = int32_t(std::ceil(fx));
            double raw = nearest;
            if (ca != cb || ra != rb) {
                const int32_t A = RawAt(ca, ra), B = RawAt(cb, ra), C = RawAt(ca, rb), D = RawAt(cb, rb);
                if (!IsReservedHeight(A) && !IsReservedHeight(B) && !IsReservedHeight(C) &&
                    !IsReservedHeight(D)) {
                    const double u = fx - ca, v = fy - ra;
                    raw = (1 - v) * (A * (1 - u) + B * u) + v * (C * (1 - u) + D * u);
                }
            }
            out = raw * HeightFactor;
            state = out < -30000 ? 2 : 1;
        }
    }
}

bool QemHMesh::BuildRenderGrid(int gc, int gr, const HMeshCellRange& range, std::vector<double>& values,
                               std::vector<uint8_t>& states) const
{
    const int64_t n = int64_t{gc} * gr;
    if (gc < 1 || gr < 1 || n > kMaxGridCells || !HasGrid()) return false;
    values.assign(size_t(n) + 16, 0.0);
    states.assign(size_t(n) + 16, 0);
    HMeshCellRange wide = range;
    int columns = gc, rows = gr, startX = 0, startY = 0;
    if (range.c0 > 0)
        wide.c0 = range.c0 - 1;
    else
        --columns, startX = 1;
    if (range.r0 > 0)
        wide.r0 = range.r0 - 1;
    else
        --rows, startY = 1;
    if (range.c1 < Width - 1)
        wide.c1 = range.c1 + 1;
    else
        --columns;
    if (range.r1 < Height - 1)
        wide.r1 = range.r1 + 1;
    else
        --rows;
    const int64_t at = int64_t{startY} * gc + startX;
    SampleGrid(wide, columns, rows, values.data() + at, states.data() + at, gc);
    return true;
}

// ---- relief ----------------------------------------------------------------------------

int QemHMesh::RenderRelief(BITMAPINFOHEADER* image, const FRect& window, BvView* view,
                           const HMeshColorScale* scale, const QemHMeshMgr* project, int interval,
                           ZuProgress* progress) const
{
    Visible v;
    if (!scale || !HasGrid() || !TargetPart(image, window, v)) return 0;
    const int Wt = v.Wt, Ht = v.Ht, px0 = v.px0, py0 = v.py0;
    const int pw = int(std::floor(Wt * v.vx1)) - px0, ph = int(std::floor(Ht * v.vy1)) - py0;
    if (pw <= 0 || ph <= 0) return 0;
    HMeshCellRange range;
    range.c0 = std::max(int32_t(std::floor(Width * v.ux0)), 0);
    range.c1 = std::min(int32_t(std::floor(Width * v.ux1)), Width - 1);
    range.r0 = std::max(int32_t(std::floor(Height * v.uy0)), 0);
    range.r1 = std::min(int32_t(std::floor(Height * v.uy1)), Height - 1);
    const int cellsX = range.c1 - range.c0 + 1, cellsY = range.r1 - range.r0 + 1;
    int gc = std::min(pw, cellsX), gr = std::min(ph, cellsY);
    if (gc <= 1) gc = 2;
    if (gr <= 1) gr = 2;
    const bool downX = pw < cellsX, downY = ph < cellsY;
    gc += 2, gr += 2;
    const HMeshCellWindow cw{Width * v.ux0, Height * v.uy0, Width * v.ux1, Height * v.uy1};
    if (std::fabs(cw.x0 - cw.x1) < 0.001 || std::fabs(cw.y0 - cw.y1) < 0.001) return 0;

    std::vector<double> h;
    std::vector<uint8_t> st;
    if (!BuildRenderGrid(gc, gr, range, h, st)) return 0;
    if (interval > 0) BandHeights(h, st, interval);

    // The shading shows only on continuous colours (interval below 1).
    const bool shaded = view && interval < 1;
    const int total = shaded ? 2 * gr - 2 : gr - 1;
    ShadeGrid shade;
    if (shaded) {
        const FRect metres = MetresOf(Rect, project);
        const FRect visible(
            metres.x0 + (metres.x1 - metres.x0) * v.ux0, metres.y0 + (metres.y1 - metres.y0) * v.uy0,
            metres.x0 + (metres.x1 - metres.x0) * v.ux1, metres.y0 + (metres.y1 - metres.y0) * v.uy1);
        if (!ComputeShade(*view, *scale, visible, gc, gr, h, st, shade, progress, total)) return 0;
    }
    HMeshWorkImage work(pw, ph);
    const double sx = downX ? double(pw) / (gc - 2) : pw / (cw.x1 - cw.x0);
    const double ox = downX ? 0 : cw.x0 - range.c0;
    const double sy = downY ? double(ph) / (gr - 2) : ph / (cw.y1 - cw.y0);
    const double oy = downY ? 0 : cw.y0 - range.r0;
    const int defaultShade = Trunc(scale->Ambient * 255);
    const int base = shaded ? gr - 1 : 0;
    static constexpr int kNeighbours[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {-1, -1},
                                              {1, -1}, {0, 1}, {-1, 1}, {1, 1}};
    for (int l = 1; l <= gr - 2; ++l) {
        const int y0 = Trunc((l - 1 - oy) * sy), y1 = l == gr - 2 ? ph : Trunc((l - oy) * sy);
        for (int k = 1; k <= gc - 2; ++k) {
            const int x0 = Trunc((k - 1 - ox) * sx), x1 = k == gc - 2 ? pw : Trunc((k - ox) * sx);
            const size_t i = size_t(int64_t{l} * gc + k);
            uint8_t r = 0, g = 0, b = 0, fourth = 0;
            if (st[i] == 1) {
                scale->GetColor(h[i], r, g, b);
                if (shaded && h[i] >= scale->ShadeMinHeight) {
                    int s = shade.At(k, l);
                    for (int n = 0; s == kShadeUnset && n < 8; ++n) {
                        const int kk = k + kNeighbours[n][0], ll = l + kNeighbours[n][1];
                        if (kk >= 0 && kk < gc && ll >= 0 && ll < gr) s = shade.At(kk, ll);
                    }
                    if (s == kShadeUnset) s = defaultShade;
                    r = uint8_t(r * s / 255), g = uint8_t(g * s / 255), b = uint8_t(b * s / 255);
                }
            } else {
                const uint32_t c = st[i] == 2 ? scale->WaterColor : scale->NoDataColor;
                Bytes(c, r, g, b);
                fourth = FourthOf(c);
            }
            for (int y = y0; y < y1; ++y)
                FillPixelSpan(work.pixels.data(), work.Stride(), pw, ph, x0, x1 - 1, y, r, g, b, fourth);
        }
        if (progress && progress->SetPos(base + l, total)) return 0;
    }
    if (interval != 0)
        DrawContourLines(interval, gc, gr, pw, ph, h.data(), st.data(),
                         scale->LightAzimuth + scale->ViewAzimuth - 180, scale->ContourColorA,
                         scale->ContourColorB, work, downX, downY, range, cw);
    BlitOpaquePixels(image, px0, Ht - py0 - ph, pw, ph, work, 0, 0);
    return 1;
}

// ---- slope -----------------------------------------------------------------------------

int QemHMesh::RenderSlope(BITMAPINFOHEADER* image, const FRect& window, BvView* view,
                          const HMeshColorScale* scale, const QemHMeshMgr* project, int interval, int classes,
                          ZuProgress* progress) const
{
    Visible v;
    if (!scale || !HasGrid() || !TargetPart(image, window, v)) return 0;
    const int Wt = v.Wt, Ht = v.Ht, px0 = v.px0, py0 = v.py0;
    int pw = int(std::ceil((v.vx1 - v.vx0) * Wt + 0.5)), ph = int(std::ceil((v.vy1 - v.vy0) * Ht + 0.5));
    if (pw <= 0 || ph <= 0) return 0;
    pw += 2, ph += 2;
    const int64_t gc64 = int64_t{Width} + 4, gr64 = int64_t{Height} + 4;
    if (gc64 > INT32_MAX || gr64 > INT32_MAX) return 0;
    const int gc = int(gc64), gr = int(gr64);
    std::vector<double> h;
    std::vector<uint8_t> st;
    const HMeshCellRange whole{0, 0, Width - 1, Height - 1};
    if (!BuildRenderGrid(gc, gr, whole, h, st)) return 0;

    double mw = Rect.x1 - Rect.x0, mh = Rect.y1 - Rect.y0;
    if (CoordType == 2) {
        TransverseMercator tm;
        double dx = 0, dy = 0;
        const double lon = (Rect.x0 + Rect.x1) / 2;
        tm.DegreeStepToMetres(lon, (Rect.y0 + Rect.y1) / 2, 0.001, &dx, &dy, &lon);
        mw *= 1000 * dx, mh *= 1000 * dy;
    }
    const double cx = mw / Width, cy = mh / Height;
    if (!(cx > 0) || !(cy > 0)) return 0;
    const double aspect = cx / cy;

    const bool shaded = view && interval < 1;
    const int total = shaded ? 2 * gr - 2 : gr - 1;
    ShadeGrid shade;
    if (shaded) {
        if (!ComputeShade(*view, *scale, MetresOf(Rect, project), gc, gr, h, st, shade, progress, total))
            return 0;
    }
    HMeshWorkImage work(pw, ph);
    // The whole mesh spans its own pixels; the work image holds the visible
    // part with its border, so a mesh larger than the window keeps its
    // scale instead of being squeezed into the visible pixels.
    const double hx = (window.x1 - window.x0) * Wt / Width, hy = (window.y1 - window.y0) * Ht / Height;
    const double ox = (window.x0 * Wt - px0) + 1, oy = (window.y0 * Ht - py0) + 1;
    int n = scale->GetStopCount();
    for (int i = scale->GetStopCount() - 1; i >= 0; --i)
        if (scale->GetStop(i)->Value > 0) {
            n = i + 1;
            break;
        }
    const auto idx = [gc](int k, int l) { return size_t(int64_t{l} * gc + k); };
    const int base = shaded ? gr - 1 : 0;
    for (int m = 1; m <= gr - 3; ++m) {
        const int y0 = std::max(Trunc((m - 1) * hy + oy + 0.5), 0),
                  y1 = std::min(Trunc(m * hy + oy + 0.5), ph - 1);
        if (y1 < 0 || y0 >= ph) continue;
        for (int k = 1; k <= gc - 3; ++k) {
            const int x0 = Trunc((k - 1) * hx + ox + 0.5), x1 = Trunc(k * hx + ox + 0.5);
            if (x1 < 0 || x0 >= pw) continue;
            uint8_t r = 0, g = 0, b = 0, fourth = 0;
            bool full = true;
            for (int a = 0; a < 3 && full; ++a)
                for (int c = 0; c < 3 && full; ++c) full = st[idx(k + c, m + a)] == 1;
            if (!full) {
                const uint32_t colour = st[idx(k, m)] == 2 ? scale->WaterColor : scale->NoDataColor;
                Bytes(colour, r, g, b);
                fourth = FourthOf(colour);
            } else {
                double U = 0, V = 0;
                for (int a = 0; a < 3; ++a) {
                    U += h[idx(k, m + a)] - h[idx(k + 2, m + a)];
                    V += h[idx(k + a, m)] - h[idx(k + a, m + 2)];
                }
                V *= aspect;
                const double slope = std::atan(std::sqrt(U * U + V * V) / 6 / cx) * 180 / kPi;
                if (classes && scale->GetStopCount() > 0) {
                    int pick = n - 1;
                    for (int s = 0; s < n - 1; ++s)
                        if (scale->GetStop(s)->Value >= slope) {
                            pick = s;
                            break;
                        }
                    Bytes(scale->GetStop(pick)->Color, r, g, b);
                } else {
                    scale->GetColor(slope, r, g, b);
                }
                if (shaded) {
                    const int s = shade.At(k, m) == kShadeUnset ? 255 : shade.At(k, m);
                    r = uint8_t(r * s / 256), g = uint8_t(g * s / 256), b = uint8_t(b * s / 256);
                }
            }
            for (int y = y0; y <= y1; ++y)
                FillPixelSpan(work.pixels.data(), work.Stride(), pw, ph, x0, x1, y, r, g, b, fourth);
        }
        if (progress && progress->SetPos(base + m, total)) return 0;
    }
    if (interval != 0) {
        if (interval > 0) BandHeights(h, st, interval);
        const HMeshCellWindow all{0, 0, double(Width - 1), double(Height - 1)};
        DrawContourLines(interval, gc, gr, pw, ph, h.data(), st.data(),
                         scale->LightAzimuth + scale->ViewAzimuth - 180, scale->ContourColorA,
                         scale->ContourColorB, work, true, true, whole, all);
    }
    BlitOpaquePixels(image, px0, Ht - py0 - ph + 2, pw - 2, ph - 2, work, 1, 1);
    return 1;
}
