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

// Contour lines over the painted cells, then the painted pixels into the image.
void FinishCells(BITMAPINFOHEADER* image, const HMeshColorScale& scale, int interval, CellGrid& g,
                 HMeshWorkImage& work)
{
    if (interval != 0)
        DrawContourLines(interval, g.gc, g.gr, g.pw, g.ph, g.h.data(), g.st.data(),
                         scale.LightAzimuth + scale.ViewAzimuth - 180, scale.ContourColorA,
                         scale.ContourColorB, work, g.downX, g.downY, g.range, g.cw);
    BlitOpaquePixels(image, g.v.px0, g.v.Ht - g.v.py0 - g.ph, g.pw, g.ph, work, 0, 0);
}

void PaintBlock(HMeshWorkImage& work, const CellGrid& g, int k, int l, uint8_t r, uint8_t gr, uint8_t b,
                uint8_t fourth)
{
    const int x0 = g.X0(k), x1 = g.X1(k);
    for (int y = g.Y0(l); y < g.Y1(l); ++y)
        FillPixelSpan(work.pixels.data(), work.Stride(), work.width, work.height, x0, x1 - 1, y, r, gr, b,
                      fourth);
}

void ReservedColour(const HMeshColorScale& scale, uint8_t state, uint8_t& r, uint8_t& g, uint8_t& b,
                    uint8_t& fourth)
{
    const uint32_t c = state == 2 ? scale.WaterColor : scale.NoDataColor;
    Bytes(c, r, g, b);
    fourth = FourthOf(c);
}

}  // namespace

int QemHMesh::RenderRelief(BITMAPINFOHEADER* image, const FRect& window, BvView* view,
                           const HMeshColorScale* scale, const QemHMeshMgr* project, int interval,
                           ZuProgress* progress) const
{
    CellGrid g;
    if (!scale || !PrepareCells(*this, image, window, view, *scale, project, interval, true, progress, g))
        return 0;
    HMeshWorkImage work(g.pw, g.ph);
    const int defaultShade = Trunc(scale->Ambient * 255);
    static constexpr int kNeighbours[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {-1, -1},
                                              {1, -1}, {0, 1}, {-1, 1}, {1, 1}};
    for (int l = 1; l <= g.gr - 2; ++l) {
        for (int k = 1; k <= g.gc - 2; ++k) {
            const size_t i = g.At(k, l);
            uint8_t r = 0, gn = 0, b = 0, fourth = 0;
            if (g.st[i] == 1) {
                scale->GetColor(g.h[i], r, gn, b);
                if (g.shaded && g.h[i] >= scale->ShadeMinHeight) {
                    int s = g.shade.At(k, l);
                    for (int n = 0; s == kShadeUnset && n < 8; ++n) {
                        const int kk = k + kNeighbours[n][0], ll = l + kNeighbours[n][1];
                        if (kk >= 0 && kk < g.gc && ll >= 0 && ll < g.gr) s = g.shade.At(kk, ll);
                    }
                    if (s == kShadeUnset) s = defaultShade;
                    r = uint8_t(r * s / 255), gn = uint8_t(gn * s / 255), b = uint8_t(b * s / 255);
                }
            } else {
                ReservedColour(*scale, g.st[i], r, gn, b, fourth);
            }
            PaintBlock(work, g, k, l, r, gn, b, fourth);
        }
        if (progress && progress->SetPos(g.base + l, g.total)) return 0;
    }
    FinishCells(image, *scale, interval, g, work);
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
    HMeshWorkImage work(g.pw, g.ph);
    for (int m = 1; m <= g.gr - 2; ++m) {
        for (int k = 1; k <= g.gc - 2; ++k) {
            uint8_t r = 0, gn = 0, b = 0, fourth = 0;
            bool full = true;
            for (int a = -1; a <= 1 && full; ++a)
                for (int c = -1; c <= 1 && full; ++c) full = g.st[g.At(k + c, m + a)] == 1;
            if (!full) {
                ReservedColour(*scale, g.st[g.At(k, m)], r, gn, b, fourth);
            } else {
                // The 3 x 3 kernel: the difference of the outer columns (rows)
                // over three rows (columns), each two steps apart.
                double U = 0, V = 0;
                for (int a = -1; a <= 1; ++a) {
                    U += g.h[g.At(k - 1, m + a)] - g.h[g.At(k + 1, m + a)];
                    V += g.h[g.At(k + a, m - 1)] - g.h[g.At(k + a, m + 1)];
                }
                const double gx = U / 6 / stepX, gy = V / 6 / stepY;
                const double slope = std::atan(std::sqrt(gx * gx + gy * gy)) * 180 / kPi;
                if (classes && scale->GetStopCount() > 0) {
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
                if (g.shaded) {
                    const int s = g.shade.At(k, m) == kShadeUnset ? 255 : g.shade.At(k, m);
                    r = uint8_t(r * s / 256), gn = uint8_t(gn * s / 256), b = uint8_t(b * s / 256);
                }
            }
            PaintBlock(work, g, k, m, r, gn, b, fourth);
        }
        if (progress && progress->SetPos(g.base + m, g.total)) return 0;
    }
    // The slope colours are painted; bands only shape the contour lines.
    if (interval > 0) BandHeights(g.h, g.st, interval);
    FinishCells(image, *scale, interval, g, work);
    return 1;
}
