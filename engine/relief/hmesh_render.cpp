// Relief and slope images of one mesh: a grid of heights sampled at no more
// than one sample per output pixel (plus a margin for the shading and the
// slope kernel), coloured through the project's colour scale, shaded by the
// view's light, with contour lines, painted into a private work image whose
// painted pixels alone go into the project's image.
#include "engine/relief/hmesh_render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "engine/geo/transverse_mercator.h"
#include "engine/relief/bv_view.h"
#include "engine/relief/hmesh_color_scale.h"
#include "engine/relief/qem_hmesh.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/relief/relief_bands.h"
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

// Shades of grid row g (columns 0 to gc - 2) into `out`, kShadeUnset where
// the triangle lacks a corner or a plane. The arithmetic runs over the
// whole row first, without branches, so that it goes two cells at a time,
// and with one division a cell: the normal's components times the inverse
// of its length rather than divided by it. That shade lies within far less
// than `margin` of BvView::Shade's before rounding, so a shade whose
// rounding no value within the margin would change is BvView::Shade's;
// the few others (near a half, negative, huge or no number) are shaded
// again through BvView itself.
// The shade of each cell of a row before its states are looked at (see
// ShadeRow); machines with AVX2 take four cells at a time. Without FMA, as
// every other build of it: the same values.
__attribute__((target_clones("avx2", "default"))) void ShadeCells(const BvView& view, double factor,
                                                                  double margin, const double* X, double Y,
                                                                  double Y1, const double* h0,
                                                                  const double* h1, int count, double* len,
                                                                  int32_t* val)
{
    for (int n = 0; n < count; ++n) {
        // The corners (X[n], Y, h0[n]), (X[n], Y1, h1[n]) and (X[n + 1], Y1, h1[n + 1]).
        const _FPOINT e1(X[n] - X[n], Y1 - Y, h1[n] - h0[n]);
        const _FPOINT e2(X[n + 1] - X[n], Y1 - Y1, h1[n + 1] - h1[n]);
        const _FPOINT c = BvView::ScaledNormal(e1, e2, factor);
        len[n] = std::sqrt(BvView::Dot(c, c));
        const double inverse = 1 / len[n];
        const double shade = view.ShadeOfLit(view.Lit(_FPOINT(c.x * inverse, c.y * inverse, c.z * inverse)));
        const bool plain = shade >= margin && shade <= 1e6;
        const double s = plain ? shade + 0.5 : 0.0;
        const auto below = int32_t(s - margin), above = int32_t(s + margin);
        val[n] = plain && below == above ? below : -1;
    }
}

struct ShadeRow {
    std::vector<double> length;
    std::vector<int32_t> value;
    explicit ShadeRow(int gc) : length(size_t(gc)), value(size_t(gc)) {}
    void Compute(const BvView& view, const double* X, double Y, double Y1, const double* h0, const double* h1,
                 const uint8_t* s0, const uint8_t* s1, int count, uint16_t* out)
    {
        const double factor = view.NormalFactor();
        // 1e-7 of the shade's scale (255 x |1 - ambient|, and 1): the two
        // ways differ by some 1e-13 of it.
        const double margin = 1e-7 * (1 + std::fabs(view.ShadeOfLit(1) - view.ShadeOfLit(0)) / 255);
        double* len = length.data();
        int32_t* val = value.data();
        ShadeCells(view, factor, margin, X, Y, Y1, h0, h1, count, len, val);
        for (int n = 0; n < count; ++n) {
            if (s0[n] != 1 || s1[n] != 1 || s1[n + 1] != 1 || !(len[n] > 0)) continue;
            if (val[n] >= 0) {
                out[n] = uint16_t(val[n] & 0xFF);
                continue;
            }
            const _FPOINT corners[3] = {_FPOINT(X[n], Y, h0[n]), _FPOINT(X[n], Y1, h1[n]),
                                        _FPOINT(X[n + 1], Y1, h1[n + 1])};
            _FPOINT normal;
            if (view.PolygonNormal(corners, 3, normal)) out[n] = uint16_t(view.Shade(normal) & 0xFF);
        }
    }
};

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
    // A copy the loops' stores cannot alias.
    const BvView light = view;
    bool stopped = false;
    InBands(gr - 1, gc, progress, [&](int first, int end) {
        ShadeRow row(gc);
        for (int g = first; g < end && !stopped; ++g) {
            const double Y = metres.y0 + double(g) / gr * (metres.y1 - metres.y0);
            const double Y1 = metres.y0 + double(g + 1) / gr * (metres.y1 - metres.y0);
            row.Compute(light, X.data(), Y, Y1, &h[idx(0, g)], &h[idx(0, g + 1)], &st[idx(0, g)],
                        &st[idx(0, g + 1)], gc - 1, &out.shade[idx(0, g)]);
            if (progress && progress->SetPos(g + 1, total)) stopped = true;
        }
    });
    if (stopped) return false;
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
    // The columns' nearest and blended cells are the same in every row.
    struct Column {
        int32_t cn, ca, cb;
        double u;
    };
    std::vector<Column> across(static_cast<size_t>(columns));
    for (int j = 0; j < columns; ++j) {
        Column& c = across[size_t(j)];
        c.cn = j == columns - 1 ? c1 : std::min(int32_t(std::round(c0 + j * ax)), c1);
        const double fx = std::min(c0 + j * ax, double(c1));
        c.ca = int32_t(std::floor(fx)), c.cb = int32_t(std::ceil(fx));
        c.u = fx - c.ca;
    }
    const double factor = HeightFactor;
    InBands(rows, columns, nullptr, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const int32_t rn = i == rows - 1 ? r1 : std::min(int32_t(std::round(r0 + i * ay)), r1);
            const double fy = std::min(r0 + i * ay, double(r1));
            const auto ra = int32_t(std::floor(fy)), rb = int32_t(std::ceil(fy));
            if (ra < 0 || rb < 0) continue;
            const double v = fy - ra;
            const int32_t* nearestRow = &Heights[size_t(int64_t{rn} * Width)];
            const int32_t* rowA = &Heights[size_t(int64_t{ra} * Width)];
            const int32_t* rowB = &Heights[size_t(int64_t{rb} * Width)];
            double* out = values + i * rowStride;
            uint8_t* state = states + i * rowStride;
            for (int j = 0; j < columns; ++j) {
                const Column& c = across[size_t(j)];
                const int32_t nearest = nearestRow[c.cn];
                if (nearest == HeightNoData || nearest == HeightWater) {
                    out[j] = 0;
                    state[j] = nearest == HeightWater ? 2 : 0;
                    continue;
                }
                double raw = nearest;
                if (c.ca != c.cb || ra != rb) {
                    const int32_t A = rowA[c.ca], B = rowA[c.cb], C = rowB[c.ca], D = rowB[c.cb];
                    if (!IsReservedHeight(A) && !IsReservedHeight(B) && !IsReservedHeight(C) &&
                        !IsReservedHeight(D)) {
                        const double u = c.u;
                        raw = (1 - v) * (A * (1 - u) + B * u) + v * (C * (1 - u) + D * u);
                    }
                }
                out[j] = raw * factor;
                state[j] = out[j] < -30000 ? 2 : 1;
            }
        }
    });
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

// ---- relief and slope -----------------------------------------------------------------

namespace {

// The sampled cells of the visible part of a mesh, at no more than one
// sample a pixel, with their shading and the pixel mapping of their blocks.
struct CellGrid {
    Visible v{};
    int pw = 0, ph = 0;
    HMeshCellRange range;
    HMeshCellWindow cw;
    int gc = 0, gr = 0;
    bool downX = false, downY = false;
    double ax = 1, ay = 1;  // cells a sample step
    std::vector<double> h;
    std::vector<uint8_t> st;
    bool shaded = false;
    ShadeGrid shade;
    int total = 0, base = 0;  // progress
    double sx = 1, ox = 0, sy = 1, oy = 0;
    size_t At(int k, int l) const { return size_t(int64_t{l} * gc + k); }
    int X0(int k) const { return Trunc((k - 1 - ox) * sx); }
    int X1(int k) const { return k == gc - 2 ? pw : Trunc((k - ox) * sx); }
    int Y0(int l) const { return Trunc((l - 1 - oy) * sy); }
    int Y1(int l) const { return l == gr - 2 ? ph : Trunc((l - oy) * sy); }
};

// false: nothing visible, a grid not allowed, or a cancel.
bool PrepareCells(const QemHMesh& mesh, const BITMAPINFOHEADER* image, const FRect& window, BvView* view,
                  const HMeshColorScale& scale, const QemHMeshMgr* project, int interval, bool bandFirst,
                  ZuProgress* progress, CellGrid& g)
{
    if (!mesh.HasGrid() || !TargetPart(image, window, g.v)) return false;
    const Visible& v = g.v;
    g.pw = int(std::floor(v.Wt * v.vx1)) - v.px0, g.ph = int(std::floor(v.Ht * v.vy1)) - v.py0;
    if (g.pw <= 0 || g.ph <= 0) return false;
    const int32_t W = mesh.Width, H = mesh.Height;
    g.range.c0 = std::max(int32_t(std::floor(W * v.ux0)), 0);
    g.range.c1 = std::min(int32_t(std::floor(W * v.ux1)), W - 1);
    g.range.r0 = std::max(int32_t(std::floor(H * v.uy0)), 0);
    g.range.r1 = std::min(int32_t(std::floor(H * v.uy1)), H - 1);
    const int cellsX = g.range.c1 - g.range.c0 + 1, cellsY = g.range.r1 - g.range.r0 + 1;
    int gc = std::min(g.pw, cellsX), gr = std::min(g.ph, cellsY);
    if (gc <= 1) gc = 2;
    if (gr <= 1) gr = 2;
    g.ax = double(cellsX - 1) / (gc - 1), g.ay = double(cellsY - 1) / (gr - 1);
    g.downX = g.pw < cellsX, g.downY = g.ph < cellsY;
    g.gc = gc + 2, g.gr = gr + 2;
    g.cw = HMeshCellWindow{W * v.ux0, H * v.uy0, W * v.ux1, H * v.uy1};
    if (std::fabs(g.cw.x0 - g.cw.x1) < 0.001 || std::fabs(g.cw.y0 - g.cw.y1) < 0.001) return false;
    if (!mesh.BuildRenderGrid(g.gc, g.gr, g.range, g.h, g.st)) return false;
    if (bandFirst && interval > 0) BandHeights(g.h, g.st, interval);
    // The shading shows only on continuous colours (interval below 1).
    g.shaded = view && interval < 1;
    g.total = g.shaded ? 2 * g.gr - 2 : g.gr - 1;
    g.base = g.shaded ? g.gr - 1 : 0;
    if (g.shaded) {
        const FRect m = MetresOf(mesh.Rect, project);
        const FRect visible(m.x0 + (m.x1 - m.x0) * v.ux0, m.y0 + (m.y1 - m.y0) * v.uy0,
                            m.x0 + (m.x1 - m.x0) * v.ux1, m.y0 + (m.y1 - m.y0) * v.uy1);
        if (!ComputeShade(*view, scale, visible, g.gc, g.gr, g.h, g.st, g.shade, progress, g.total))
            return false;
    }
    g.sx = g.downX ? double(g.pw) / (g.gc - 2) : g.pw / (g.cw.x1 - g.cw.x0);
    g.ox = g.downX ? 0 : g.cw.x0 - g.range.c0;
    g.sy = g.downY ? double(g.ph) / (g.gr - 2) : g.ph / (g.cw.y1 - g.cw.y0);
    g.oy = g.downY ? 0 : g.cw.y0 - g.range.r0;
    return true;
}

// One grid row's colours, a block a column: blue, green and red in the
// low bytes, the fourth byte on top.
struct RowColours {
    std::vector<uint32_t> bgra;
    explicit RowColours(int gc) : bgra(size_t(gc), 0xFFFFFFFFu) {}
    static uint32_t Of(uint8_t r, uint8_t g, uint8_t b, uint8_t fourth)
    {
        return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | uint32_t{fourth} << 24;
    }
};

// The colour of a water (state 2) or no-data cell.
uint32_t ReservedColour(const HMeshColorScale& scale, uint8_t state)
{
    const uint32_t c = state == 2 ? scale.WaterColor : scale.NoDataColor;
    uint8_t r = 0, g = 0, b = 0;
    Bytes(c, r, g, b);
    return RowColours::Of(r, g, b, FourthOf(c));
}

// Paints the cells' pixel blocks row by row: into the work image, or
// straight into the project's image when nothing reads the work image
// again (no contour lines over it, no cancel that must leave the image as
// it was). The blocks of neighbouring cells never share a pixel, so a
// see-through block that is skipped here leaves what the copy of the work
// image would have left.
class BlockPainter {
public:
    BlockPainter(BITMAPINFOHEADER* image, const CellGrid& g, bool direct)
        : image_(image), g_(g), x0_(size_t(g.gc)), x1_(size_t(g.gc))
    {
        if (!direct) work_ = std::make_unique<HMeshWorkImage>(g.pw, g.ph);
        // Straight into the image: each block's columns within both images.
        const int from = std::max(0, -g.v.px0), to = std::min(g.pw, g.v.Wt - g.v.px0);
        for (int k = 1; k <= g.gc - 2; ++k) {
            x0_[size_t(k)] = direct ? std::max(g.X0(k), from) : g.X0(k);
            x1_[size_t(k)] = direct ? std::min(g.X1(k), to) : g.X1(k);
        }
    }
    void PaintRow(int l, const RowColours& row) const
    {
        const int y0 = g_.Y0(l), y1 = g_.Y1(l), last = g_.gc - 2;
        const int* x0 = x0_.data();
        const int* x1 = x1_.data();
        const uint32_t* colour = row.bgra.data();
        for (int y = y0; y < y1; ++y) {
            if (work_) {
                for (int k = 1; k <= last; ++k) {
                    const uint32_t c = colour[k];
                    FillPixelSpan(work_->pixels.data(), work_->Stride(), work_->width, work_->height, x0[k],
                                  x1[k] - 1, y, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c),
                                  uint8_t(c >> 24));
                }
                continue;
            }
            // The work image's row y is the target's row py0 + y from the bottom.
            const int target = g_.v.py0 + y;
            if (y < 0 || y >= g_.ph || target < 0 || target >= g_.v.Ht) continue;
            uint8_t* bits =
                ZuDib::Bits(image_) + int64_t{target} * ZuDib::RowBytes(image_) + int64_t{g_.v.px0} * 3;
            for (int k = 1; k <= last; ++k) {
                const uint32_t c = colour[k];
                if (c >> 24) continue;
                const auto b = uint8_t(c), gn = uint8_t(c >> 8), r = uint8_t(c >> 16);
                uint8_t* p = bits + int64_t{x0[k]} * 3;
                for (int x = x0[k]; x < x1[k]; ++x, p += 3) p[0] = b, p[1] = gn, p[2] = r;
            }
        }
    }
    // Contour lines over the painted cells, then the painted pixels into the image.
    void Finish(const HMeshColorScale& scale, int interval, CellGrid& g)
    {
        if (!work_) return;
        if (interval != 0)
            DrawContourLines(interval, g.gc, g.gr, g.pw, g.ph, g.h.data(), g.st.data(),
                             scale.LightAzimuth + scale.ViewAzimuth - 180, scale.ContourColorA,
                             scale.ContourColorB, *work_, g.downX, g.downY, g.range, g.cw);
        BlitOpaquePixels(image_, g.v.px0, g.v.Ht - g.v.py0 - g.ph, g.pw, g.ph, *work_, 0, 0);
    }

private:
    BITMAPINFOHEADER* image_;
    const CellGrid& g_;
    std::unique_ptr<HMeshWorkImage> work_;
    std::vector<int> x0_, x1_;
};

// A colour darkened by a shade: each byte x shade / divisor (whole numbers).
uint32_t Darkened(uint8_t r, uint8_t g, uint8_t b, int shade, int divisor)
{
    if (shade >= 0 && shade <= 255) {
        // The common shades: unsigned arithmetic, the same quotients.
        const auto s = unsigned(shade), d = unsigned(divisor);
        return RowColours::Of(uint8_t(r * s / d), uint8_t(g * s / d), uint8_t(b * s / d), 0);
    }
    return RowColours::Of(uint8_t(r * shade / divisor), uint8_t(g * shade / divisor),
                          uint8_t(b * shade / divisor), 0);
}

// The first set shade of the cell's neighbours (west, east, south, the
// southern corners, north, the northern corners), or the default.
int NeighbourShade(const CellGrid& g, int k, int l, int defaultShade)
{
    static constexpr int kNeighbours[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {-1, -1},
                                              {1, -1}, {0, 1}, {-1, 1}, {1, 1}};
    for (const auto& n : kNeighbours) {
        const int kk = k + n[0], ll = l + n[1];
        if (kk >= 0 && kk < g.gc && ll >= 0 && ll < g.gr && g.shade.At(kk, ll) != kShadeUnset)
            return g.shade.At(kk, ll);
    }
    return defaultShade;
}

}  // namespace

int QemHMesh::RenderRelief(BITMAPINFOHEADER* image, const FRect& window, BvView* view,
                           const HMeshColorScale* scale, const QemHMeshMgr* project, int interval,
                           ZuProgress* progress) const
{
    CellGrid g;
    if (!scale || !PrepareCells(*this, image, window, view, *scale, project, interval, true, progress, g))
        return 0;
    BlockPainter painter(image, g, !progress && interval == 0);
    const int defaultShade = Trunc(scale->Ambient * 255);
    const double shadeMin = scale->ShadeMinHeight;
    const uint32_t reserved[2] = {ReservedColour(*scale, 0), ReservedColour(*scale, 2)};
    bool stopped = false;
    InBands(g.gr - 2, g.gc, progress, [&](int first, int end) {
        RowColours row(g.gc);
        uint32_t* out = row.bgra.data();
        for (int l = first + 1; l <= end && !stopped; ++l) {
            const double* h = &g.h[g.At(0, l)];
            const uint8_t* st = &g.st[g.At(0, l)];
            const uint16_t* shade = g.shaded ? &g.shade.shade[g.At(0, l)] : nullptr;
            for (int k = 1; k <= g.gc - 2; ++k) {
                if (st[k] != 1) {
                    out[k] = reserved[st[k] == 2];
                    continue;
                }
                uint8_t r = 0, gn = 0, b = 0;
                scale->GetColor(h[k], r, gn, b);
                if (!shade || !(h[k] >= shadeMin)) {
                    out[k] = RowColours::Of(r, gn, b, 0);
                    continue;
                }
                const int s = shade[k] != kShadeUnset ? shade[k] : NeighbourShade(g, k, l, defaultShade);
                out[k] = Darkened(r, gn, b, s, 255);
            }
            painter.PaintRow(l, row);
            if (progress && progress->SetPos(g.base + l, g.total)) stopped = true;
        }
    });
    if (stopped) return 0;
    painter.Finish(*scale, interval, g);
    return 1;
}

int QemHMesh::RenderSlope(BITMAPINFOHEADER* image, const FRect& window, BvView* view,
                          const HMeshColorScale* scale, const QemHMeshMgr* project, int interval, int classes,
                          ZuProgress* progress) const
{
    CellGrid g;
    if (!scale || !PrepareCells(*this, image, window, view, *scale, project, interval, false, progress, g))
        return 0;
    // Ground size of a cell: degree meshes through the metres of a small
    // step at their centre, in the UTM zone of its longitude.
    double mw = Rect.x1 - Rect.x0, mh = Rect.y1 - Rect.y0;
    if (CoordType == 2) {
        TransverseMercator tm;
        double dx = 0, dy = 0;
        const double lon = (Rect.x0 + Rect.x1) / 2;
        tm.DegreeStepToMetres(lon, (Rect.y0 + Rect.y1) / 2, 0.001, &dx, &dy, &lon);
        mw *= 1000 * dx, mh *= 1000 * dy;
    }
    // Metres between neighbouring samples.
    const double stepX = mw / Width * g.ax, stepY = mh / Height * g.ay;
    if (!(stepX > 0) || !(stepY > 0)) return 0;
    int n = scale->GetStopCount();
    for (int i = scale->GetStopCount() - 1; i >= 0; --i)
        if (scale->GetStop(i)->Value > 0) {
            n = i + 1;
            break;
        }
    BlockPainter painter(image, g, !progress && interval == 0);
    const bool byClass = classes && scale->GetStopCount() > 0;
    const uint32_t reserved[2] = {ReservedColour(*scale, 0), ReservedColour(*scale, 2)};
    bool stopped = false;
    InBands(g.gr - 2, g.gc, progress, [&](int first, int end) {
        RowColours row(g.gc);
        uint32_t* out = row.bgra.data();
        std::vector<double> slopes(size_t(g.gc));
        double* tangent = slopes.data();
        for (int m = first + 1; m <= end && !stopped; ++m) {
            // The kernel's three rows.
            const double *hs = &g.h[g.At(0, m - 1)], *h = &g.h[g.At(0, m)], *hn = &g.h[g.At(0, m + 1)];
            const uint8_t *ss = &g.st[g.At(0, m - 1)], *st = &g.st[g.At(0, m)], *sn = &g.st[g.At(0, m + 1)];
            const uint16_t* shade = g.shaded ? &g.shade.shade[g.At(0, m)] : nullptr;
            // The 3 x 3 kernel, the difference of the outer columns (rows)
            // over three rows (columns), each two steps apart, over the whole
            // row first, without branches, so that it goes two cells at a time.
            for (int k = 1; k <= g.gc - 2; ++k) {
                double U = 0, V = 0;
                U += hs[k - 1] - hs[k + 1];
                V += hs[k - 1] - hn[k - 1];
                U += h[k - 1] - h[k + 1];
                V += hs[k] - hn[k];
                U += hn[k - 1] - hn[k + 1];
                V += hs[k + 1] - hn[k + 1];
                const double gx = U / 6 / stepX, gy = V / 6 / stepY;
                tangent[k] = std::sqrt(gx * gx + gy * gy);
            }
            for (int k = 1; k <= g.gc - 2; ++k) {
                const bool full = (ss[k - 1] == 1) & (ss[k] == 1) & (ss[k + 1] == 1) & (st[k - 1] == 1) &
                                  (st[k] == 1) & (st[k + 1] == 1) & (sn[k - 1] == 1) & (sn[k] == 1) &
                                  (sn[k + 1] == 1);
                if (!full) {
                    out[k] = reserved[st[k] == 2];
                    continue;
                }
                const double slope = std::atan(tangent[k]) * 180 / kPi;
                uint8_t r = 0, gn = 0, b = 0;
                if (byClass) {
                    int pick = n - 1;
                    for (int s = 0; s < n - 1; ++s)
                        if (scale->GetStop(s)->Value >= slope) {
                            pick = s;
                            break;
                        }
                    Bytes(scale->GetStop(pick)->Color, r, gn, b);
                } else {
                    scale->GetColor(slope, r, gn, b);
                }
                out[k] = shade ? Darkened(r, gn, b, shade[k] == kShadeUnset ? 255 : shade[k], 256)
                               : RowColours::Of(r, gn, b, 0);
            }
            painter.PaintRow(m, row);
            if (progress && progress->SetPos(g.base + m, g.total)) stopped = true;
        }
    });
    if (stopped) return 0;
    // The slope colours are painted; bands only shape the contour lines.
    if (interval > 0) BandHeights(g.h, g.st, interval);
    painter.Finish(*scale, interval, g);
    return 1;
}
