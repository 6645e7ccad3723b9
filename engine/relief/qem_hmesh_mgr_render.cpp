// The elevation project's image of a map window: the window snapped to the
// project's cells, an image size chosen for it (bounded, and halved against
// an explicit memory budget since Linux overcommit never fails the
// allocation itself), a background gradient and every mesh through the
// relief or slope renderer, several meshes resampled into one first.
#include <algorithm>
#include <cmath>

#include "engine/db/qem_db.h"
#include "engine/relief/hmesh_render.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "util/core/zu_sys.h"
#include "util/gfx/zu_geom.h"

namespace {

// Fractions of a rectangle against the window (0 left or bottom, 1 right or top).
FRect Fractions(const FRect& r, const FRect& w)
{
    // The window must have a width and a height, as both are divisors. A window from 100 to 300
    // and a rectangle from 150 to 350 give 0.25 to 1.25; results below 0 or above 1 mean that the
    // rectangle reaches past the window.
    const double dx = w.x1 - w.x0, dy = w.y1 - w.y0;
    return FRect((r.x0 - w.x0) / dx, (r.y0 - w.y0) / dy, (r.x1 - w.x0) / dx, (r.y1 - w.y0) / dy);
}

// The comparisons are strict, so a rectangle that only touches the window's edge still counts as
// inside.
bool FractionsOutside(const FRect& f) { return f.x0 > 1 || f.y0 > 1 || f.x1 < 0 || f.y1 < 0; }

void PaintBackground(BITMAPINFOHEADER* dib, const HMeshColorScale& scale)
{
    const int w = dib->biWidth, h = dib->biHeight;
    // DIB rows are padded to four bytes, so rows are reached by the stride and not by three times
    // the width.
    const int64_t stride = ZuDib::RowBytes(dib);
    uint8_t* bits = ZuDib::Bits(dib);
    const uint32_t top = scale.BackColorTop, bottom = scale.BackColorBottom;
    for (int r = 0; r < h; ++r) {
        // A single row shows the bottom colour.
        const double t = h > 1 ? double(r) / (h - 1) : 0.0;
        uint8_t c[3];
        for (int k = 0; k < 3; ++k) {
            const int a = int((top >> (8 * k)) & 0xFF), b = int((bottom >> (8 * k)) & 0xFF);
            c[k] = a == b ? uint8_t(a) : uint8_t(int(a * t + b * (1 - t) + 0.5));
        }
        uint8_t* p = bits + int64_t{r} * stride;
        // The colour's low byte is red while the DIB stores blue, green, red, hence the reversed
        // order.
        for (int x = 0; x < w; ++x, p += 3) p[0] = c[2], p[1] = c[1], p[2] = c[0];
    }
}

}  // namespace

// Maps the progress of one part onto the parent's range of 256. With four parts, part 2 at 50 of
// 100 has a share of 128, and (512 + 128) / 4 gives 160. Without a parent it answers 0, which
// means go on.
int _MProgress::SetPos(int done, int total)
{
    if (!Parent) return 0;
    const int64_t share = total > 0 ? int64_t{done} * 256 / total : 0;
    const auto value = static_cast<int32_t>((int64_t{CurrentPart} * 256 + share) / PartCount);
    // An unchanged value is not passed on, which spares the parent repeated calls. The answer is
    // then 0 even after a stop, so callers look at Stopped, which keeps it.
    if (value == LastValue) return 0;
    LastValue = value;
    const int answer = Parent->SetPos(value, 256);
    if (answer) Stopped = 1;
    return answer;
}

// Builds one mesh for the window out of several, on a grid no finer than the cells of the finest
// mesh. columns and rows come in as the wanted size and go out as the size used. They may have
// changed even when the result is null.
std::unique_ptr<QemHMesh> QemHMeshMgr::ResampleWindow(const FRect& window, int& columns, int& rows)
{
    if (meshes_.size() < 2 || !SortMeshes(nullptr)) return nullptr;
    // SortMeshes puts the finest mesh last, so back() is valid and finest only after it has
    // succeeded.
    const QemHMesh& finest = *meshes_.back();
    const double rw = finest.Rect.x1 - finest.Rect.x0, rh = finest.Rect.y1 - finest.Rect.y0;
    if (!(rw > 0) || !(rh > 0) || columns < 1 || rows < 1) return nullptr;
    const double cellsX = std::trunc((window.x1 - window.x0) / rw * finest.Width + 0.5);
    const double cellsY = std::trunc((window.y1 - window.y0) / rh * finest.Height + 0.5);
    // The negated comparisons also turn away NaN, and the upper bound keeps the later conversions
    // to int in range.
    if (!(cellsX >= 1) || !(cellsY >= 1) || cellsX > 2e9 || cellsY > 2e9) return nullptr;
    // Limits the grid to one column and row per cell while keeping the image's proportions. For
    // 800 by 600 over 400 by 400 cells, sx = 2 and sy = 1.5 become 1 and 0.75, which gives 400 by
    // 300.
    double sx = columns / cellsX, sy = rows / cellsY;
    if (sx > 1) sy /= sx, sx = 1;
    if (sy > 1) sx /= sy, sy = 1;
    columns = int(cellsX * sx + 0.5);
    rows = int(cellsY * sy + 0.5);
    const int64_t n = int64_t{columns} * rows;
    // Rounding can bring a side down to 0, so the product is tested at both ends before the grid
    // is allocated.
    if (n <= 0 || n > 1600000000 || n > QemHMesh::kMaxCells) return nullptr;
    // Cells that no mesh reaches keep this no-data value.
    std::vector<double> grid(size_t(n), kGridNoData);
    for (const auto& m : meshes_) {
        const FRect f = Fractions(m->Rect, window);
        if (FractionsOutside(f)) continue;
        m->ResampleInto(grid.data(), nullptr, columns, rows,
                        FRect(f.x0 * columns, f.y0 * rows, f.x1 * columns, f.y1 * rows), 0);
    }
    auto out = std::make_unique<QemHMesh>();
    if (!out->SetFromGrid(finest.CoordType, window, finest.HeightFactor, finest.UPP, grid.data(), columns,
                          rows, nullptr))
        return nullptr;
    out->SetZones(Rec().RectKei, Rec().UtmZone);
    out->JGD = Rec().JGD;
    return out;
}

// Answers 0 for an unusable image, a missing colour scale or a cancelled run, and 1 otherwise,
// also when there was nothing to draw. Mode 0 draws relief, 1 and 2 draw slope, and a higher mode
// leaves just the background.
int QemHMeshMgr::RenderToDib(BITMAPINFOHEADER* dib, const FRect* window, HMeshColorScale* colours,
                             BvView* view, int interval, int mode, ZuProgress* progress)
{
    if (!dib || dib->biBitCount != 24 || dib->biWidth <= 0 || dib->biHeight <= 0) return 0;
    SortMeshes(nullptr);
    FRect W;
    if (window)
        W = *window;
    else if (!GetExtent(W))
        return 1;
    HMeshColorScale* scale = colours ? colours : GetColorScale(0);
    if (!scale) return 0;
    // Painted before the window is tested, so an empty window still gives a filled image. The test
    // after it protects the divisions in Fractions.
    PaintBackground(dib, *scale);
    if (!(W.x1 > W.x0) || !(W.y1 > W.y0)) return 1;
    if (mode < 0) mode = 0;
    if (mode > 2) return 1;

    QemHMesh* single = GetSingleMesh();
    const int parts = single ? 1 : GetMeshCount() + GetTiledMeshCount();
    _MProgress sub(progress, parts);
    ZuProgress* pass = progress ? &sub : nullptr;
    BvView fromSettings;
    if (!view && mode != 2) view = &fromSettings;

    // A mesh outside the window answers 1 without being drawn. Callers ignore the answer and learn
    // of a cancellation through sub.Stopped.
    const auto paint = [&](const QemHMesh& mesh) {
        const FRect f = Fractions(mesh.Rect, W);
        if (FractionsOutside(f)) return 1;
        if (mode == 0) return mesh.RenderRelief(dib, f, view, scale, this, interval, pass);
        return mesh.RenderSlope(dib, f, view, scale, this, interval, mode == 2, pass);
    };
    const uint32_t noData = scale->NoDataColor;
    // The high bit marks a see-through no-data colour. One pass is enough then, since no-data
    // cells hide nothing beneath them.
    const int passes = (noData & 0x80000000u) ? 1 : 2;
    std::unique_ptr<QemHMesh> resampled;
    // Holds the tiled meshes' windows from the first pass so that the second draws the same ones
    // without fetching them again. The resampled mesh is kept outside the loop for the same
    // reason.
    std::vector<std::unique_ptr<_HWMesh>> windows(static_cast<size_t>(GetTiledMeshCount()));
    bool cancelled = false;
    for (int p = 0; p < passes && !cancelled; ++p) {
        // The second pass paints no-data cells see-through, so they show
        // their colour only where no mesh has data.
        if (p == 1) scale->NoDataColor = 0x80000000u;
        const auto stopped = [&] { return sub.Stopped != 0; };
        if (single) {
            sub.CurrentPart = 0;
            paint(*single);
        } else {
            FRect extent;
            if (GetExtent(extent) && !FractionsOutside(Fractions(extent, W))) {
                if (p == 0 && GetMeshCount() > 1) {
                    int c = dib->biWidth, r = dib->biHeight;
                    resampled = ResampleWindow(W, c, r);
                }
                sub.CurrentPart = GetTiledMeshCount();
                if (resampled) paint(*resampled);
                for (int i = GetTiledMeshCount() - 1; i >= 0 && !stopped(); --i) {
                    QemHWMesh* tiled = GetTiledMesh(i);
                    FRect te;
                    if (!tiled || !tiled->CoordInfo::GetExtent(te) || FractionsOutside(Fractions(te, W)))
                        continue;
                    if (p == 0) {
                        int cw = dib->biWidth, ch = dib->biHeight;
                        windows[size_t(i)] = tiled->GetMeshForRect(W, cw, ch, 0);
                    }
                    sub.CurrentPart = i;
                    if (windows[size_t(i)]) paint(*windows[size_t(i)]);
                }
            }
        }
        cancelled = stopped();
        // The scale belongs to the caller or the project, so its colour is put back at the end of
        // each pass. The loop body has no early exit, and a cancelled pass comes through here too.
        scale->NoDataColor = noData;
    }
    return cancelled ? 0 : 1;
}

// window is changed to the area actually drawn, snapped outwards to whole cells and then cut to
// the project's extent. The result is null when nothing overlaps, the cell size is unusable or no
// image can be allocated.
ZuDibPtr QemHMeshMgr::RenderWindow(FRect& window, double& scaleOut, int width, int height,
                                   HMeshColorScale* colours, int mode)
{
    FRect E;
    if (!GetExtent(E) || ZuGeom::RectOutside(window, E) || !SortMeshes(nullptr)) return nullptr;
    double cw = 0, ch = 0;
    // A project with tiled meshes takes its cell size from the first of them, otherwise the finest
    // plain mesh sets it.
    if (GetTiledMeshCount() == 0) {
        const QemHMesh& finest = *meshes_.back();
        cw = (finest.Rect.x1 - finest.Rect.x0) / finest.Width;
        ch = (finest.Rect.y1 - finest.Rect.y0) / finest.Height;
    } else {
        const QemHWMesh* first = GetTiledMesh(0);
        FRect te;
        if (!first || !first->CoordInfo::GetExtent(te) || first->MeshWidth <= 0 || first->MeshHeight <= 0)
            return nullptr;
        cw = (te.x1 - te.x0) / first->MeshWidth;
        ch = (te.y1 - te.y0) / first->MeshHeight;
    }
    if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) return nullptr;
    // With cells of 10, a window from 13 to 47 becomes 10 to 50. If the extent ends at 45, the
    // next step cuts it to 10 to 45.
    FRect w(std::floor(window.x0 / cw) * cw, std::floor(window.y0 / ch) * ch, std::ceil(window.x1 / cw) * cw,
            std::ceil(window.y1 / ch) * ch);
    w = FRect(std::max(w.x0, E.x0), std::max(w.y0, E.y0), std::min(w.x1, E.x1), std::min(w.y1, E.y1));
    window = w;
    const double cellsX = std::trunc((w.x1 - w.x0) / cw + 0.5), cellsY = std::trunc((w.y1 - w.y0) / ch + 0.5);
    if (!(cellsX >= 1) || !(cellsY >= 1) || cellsX > 1e9 || cellsY > 1e9) return nullptr;
    int64_t I = int64_t(cellsX), J = int64_t(cellsY), Wd = 0, Hd = 0;
    // No size was asked for, so the cells are scaled by a whole number towards 2048. 300 by 500
    // cells give t = min(6, 4) = 4 and an image of 1200 by 2000. Above 2048 they are divided
    // instead: 5000 by 3000 gives d = 2 and 2500 by 1500.
    if (width < 1 || height < 1) {
        const int64_t t = std::min(2048 / I, 2048 / J);
        if (t > 0) {
            Wd = I * t, Hd = J * t;
        } else {
            const int64_t d = std::max<int64_t>(std::max(I / 2048, J / 2048), 1);
            Wd = I / d, Hd = J / d;
        }
    } else {
        // For few cells the size follows the wanted proportions, with 256 on one side and at most
        // 1024 on the other. 100 by 200 cells and a wanted 800 by 600 give 256 by 192.
        if (I < 256 || J < 256) {
            if (I < J)
                I = 256, J = int64_t{height} * 256 / width;
            else
                J = 256, I = int64_t{width} * 256 / height;
            if (I > 1024)
                J = J * 1024 / I, I = 1024;
            else if (J > 1024)
                I = I * 1024 / J, J = 1024;
        }
        Wd = std::min<int64_t>(width, I), Hd = std::min<int64_t>(height, J);
    }
    if (Wd <= 0 || Hd <= 0 || I <= 0) return nullptr;
    scaleOut = double(Wd) / double(I);
    if (Wd * 3 * Hd > 0x8000000) {
        // Reached only above 128 MiB of pixels. The image may take a quarter of the budget: 10000
        // by 10000 needs 300 million bytes, so with 800 million available it is halved once to
        // 5000 by 5000. Halving stops when both sides are under 2048.
        const uint64_t avail = imageBudget_ ? imageBudget_ : ZuSys::GetAvailVirtualMemory();
        while (uint64_t(Wd * 3 * Hd) > avail / 4 && (Wd >= 2048 || Hd >= 2048)) Wd /= 2, Hd /= 2;
    }
    ZuDibPtr dib;
    // Sides over the limit are halved without trying to allocate, and so is a size whose
    // allocation fails. The lower bound on both sides ends the loop.
    while (true) {
        if (Wd < 2 || Hd <= 1) return nullptr;
        if (Wd <= ZuDib::kMaxSide && Hd <= ZuDib::kMaxSide) dib = ZuDib::Alloc(int(Wd), int(Hd), 24, 0);
        if (dib) break;
        Wd /= 2, Hd /= 2;
    }
    RenderToDib(dib.get(), &window, colours, nullptr, 0, mode, nullptr);
    return dib;
}
