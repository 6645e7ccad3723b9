// Line extraction of bilevel images: the ink thinned to one-pixel lines
// (Zhang and Suen's two sub-iteration thinning), traced into polylines and
// put into the image's frame. Snapping uses it on small crops.
#include <algorithm>
#include <cmath>

#include "engine/raster/qem_image.h"

namespace {

// The ink's palette index of a 1-bit image: the darker of its two colours.
int InkIndex(const QemImage& image)
{
    const RGBQUAD* table = image.GetColorTable();
    if (!table || image.GetColorsUsed() < 2) return 0;
    auto luma = [](const RGBQUAD& c) { return (c.rgbBlue * 117 + c.rgbGreen * 601 + c.rgbRed * 306) / 1024; };
    return luma(table[0]) < luma(table[1]) ? 0 : 1;
}

// The image's pixels as ink flags, rows from the top, with a blank border
// of one pixel so that every pixel has eight neighbours.
class InkGrid {
public:
    explicit InkGrid(const QemImage& image) : w_(image.GetWidth()), h_(image.GetHeight())
    {
        cells_.assign(size_t(w_ + 2) * size_t(h_ + 2), 0);
        const int ink = InkIndex(image);
        const uint8_t* bits = image.GetBits();
        const int64_t stride = image.GetRowBytes();
        for (int y = 0; y < h_; ++y) {
            const uint8_t* row = bits + (h_ - 1 - y) * stride;  // bottom-up rows
            for (int x = 0; x < w_; ++x) At(x, y) = ((row[x >> 3] >> (7 - (x & 7))) & 1) == ink;
        }
    }
    int Width() const { return w_; }
    int Height() const { return h_; }
    uint8_t& At(int x, int y) { return cells_[size_t(y + 1) * size_t(w_ + 2) + size_t(x + 1)]; }
    uint8_t Get(int x, int y) const
    {
        return x < -1 || y < -1 || x > w_ || y > h_ ? 0
                                                    : cells_[size_t(y + 1) * size_t(w_ + 2) + size_t(x + 1)];
    }
    void Store(QemImage& image) const
    {
        const int ink = InkIndex(image);
        uint8_t* bits = image.GetBits();
        const int64_t stride = image.GetRowBytes();
        for (int y = 0; y < h_; ++y) {
            uint8_t* row = bits + (h_ - 1 - y) * stride;
            for (int x = 0; x < w_; ++x) {
                const bool on = (Get(x, y) != 0) == (ink == 1);
                const uint8_t mask = uint8_t(0x80 >> (x & 7));
                row[x >> 3] = on ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
            }
        }
    }

private:
    int w_, h_;
    std::vector<uint8_t> cells_;
};

// Neighbours clockwise from north: P2 .. P9 of the thinning's notation.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

void Thin(InkGrid& grid)
{
    std::vector<std::pair<int, int>> remove;
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            remove.clear();
            for (int y = 0; y < grid.Height(); ++y)
                for (int x = 0; x < grid.Width(); ++x) {
                    if (!grid.Get(x, y)) continue;
                    int p[8], count = 0, rises = 0;
                    for (int k = 0; k < 8; ++k) count += p[k] = grid.Get(x + kDx[k], y + kDy[k]);
                    for (int k = 0; k < 8; ++k) rises += !p[k] && p[(k + 1) % 8];
                    if (count < 2 || count > 6 || rises != 1) continue;
                    // P2 P4 P6 / P4 P6 P8 in the first pass, P2 P4 P8 / P2 P6 P8 in the second.
                    const bool a = pass == 0 ? !(p[0] && p[2] && p[4]) : !(p[0] && p[2] && p[6]);
                    const bool b = pass == 0 ? !(p[2] && p[4] && p[6]) : !(p[0] && p[4] && p[6]);
                    if (a && b) remove.emplace_back(x, y);
                }
            for (const auto& [x, y] : remove) grid.At(x, y) = 0;
            changed = changed || !remove.empty();
        }
    }
}

// The 8-connected groups that a pixel's ink neighbours form among
// themselves (two orthogonal neighbours touch across their corner).
int NeighbourGroups(const int p[8])
{
    int group[8];
    for (int k = 0; k < 8; ++k) group[k] = k;
    auto find = [&](int k) {
        while (group[k] != k) k = group[k];
        return k;
    };
    auto join = [&](int a, int b) { group[find(a)] = find(b); };
    for (int k = 0; k < 8; ++k) {
        if (p[k] && p[(k + 1) % 8]) join(k, (k + 1) % 8);
        if (k % 2 == 0 && p[k] && p[(k + 2) % 8]) join(k, (k + 2) % 8);
    }
    int n = 0;
    for (int k = 0; k < 8; ++k) n += p[k] && find(k) == k;
    return n;
}

// Thinned diagonals keep the inner corner of every step, where a pixel
// then touches three others and a traced line would break. Such a corner
// goes when its neighbours stay one connected group without it.
void DropStairCorners(InkGrid& grid)
{
    for (int y = 0; y < grid.Height(); ++y)
        for (int x = 0; x < grid.Width(); ++x) {
            if (!grid.Get(x, y)) continue;
            int p[8], count = 0;
            for (int k = 0; k < 8; ++k) count += p[k] = grid.Get(x + kDx[k], y + kDy[k]);
            if (count < 2 || NeighbourGroups(p) != 1) continue;
            for (int k = 0; k < 8; k += 2)
                if (p[k] && p[(k + 2) % 8]) {
                    grid.At(x, y) = 0;
                    break;
                }
        }
}

int Degree(const InkGrid& grid, int x, int y)
{
    int n = 0;
    for (int k = 0; k < 8; ++k) n += grid.Get(x + kDx[k], y + kDy[k]);
    return n;
}

double SegmentDistance(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Douglas and Peucker's simplification within the tolerance.
void Simplify(const std::vector<_FPOINT>& in, double tolerance, std::vector<_FPOINT>& out)
{
    if (in.size() < 3) {
        out = in;
        return;
    }
    std::vector<char> keep(in.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<size_t, size_t>> stack{{0, in.size() - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        double worst = -1;
        size_t at = i;
        for (size_t k = i + 1; k < j; ++k)
            if (const double d = SegmentDistance(in[k], in[i], in[j]); d > worst) worst = d, at = k;
        if (worst > tolerance) {
            keep[at] = 1;
            stack.push_back({i, at});
            stack.push_back({at, j});
        }
    }
    out.clear();
    for (size_t k = 0; k < in.size(); ++k)
        if (keep[k]) out.push_back(in[k]);
}

}  // namespace

int QemImage::PrepareLines(int rows)
{
    // Crops are small: the whole image is one window, whatever the rows.
    (void)rows;
    if (GetBitCount() != 1 || GetWidth() <= 0 || GetHeight() <= 0) return 0;
    InkGrid grid(*this);
    Thin(grid);
    DropStairCorners(grid);
    grid.Store(*this);
    SetModified(true);
    return 1;
}

std::unique_ptr<QemImageLines> QemImage::Vectorize(int mode, double threshold1, double threshold2,
                                                   double threshold3) const
{
    (void)mode, (void)threshold2, (void)threshold3;
    if (GetBitCount() != 1 || GetWidth() <= 0 || GetHeight() <= 0) return nullptr;
    InkGrid grid(*this);
    const int w = grid.Width(), h = grid.Height();
    std::vector<uint8_t> used(size_t(w) * size_t(h), 0);
    auto isUsed = [&](int x, int y) -> uint8_t& { return used[size_t(y) * size_t(w) + size_t(x)]; };
    auto isNode = [&](int x, int y) { return Degree(grid, x, y) != 2; };
    auto centre = [](int x, int y) { return _FPOINT(x + 0.5, y + 0.5); };
    auto lines = std::make_unique<QemImageLines>();
    const double tolerance = threshold1 > 0 ? threshold1 : 0.5;
    auto addLine = [&](const std::vector<_FPOINT>& path) {
        if (path.size() < 2) return;
        std::vector<_FPOINT> simple;
        Simplify(path, tolerance, simple);
        lines->lines.push_back(std::move(simple));
    };
    // Follows the line from (x, y) through (nx, ny) until a node, an end
    // or a pixel already taken.
    auto walk = [&](int x, int y, int nx, int ny, std::vector<_FPOINT>& path) {
        path = {centre(x, y)};
        int px = x, py = y;
        for (;;) {
            path.push_back(centre(nx, ny));
            if (isNode(nx, ny) || isUsed(nx, ny)) break;
            isUsed(nx, ny) = 1;
            int qx = -1, qy = -1;
            for (int k = 0; k < 8; ++k) {
                const int ax = nx + kDx[k], ay = ny + kDy[k];
                if ((ax == px && ay == py) || !grid.Get(ax, ay)) continue;
                if (!isNode(ax, ay) && isUsed(ax, ay)) continue;
                qx = ax, qy = ay;
                break;
            }
            if (qx < 0) break;
            px = nx, py = ny, nx = qx, ny = qy;
        }
    };
    std::vector<_FPOINT> path;
    // Lines from every end and junction.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!grid.Get(x, y) || !isNode(x, y)) continue;
            for (int k = 0; k < 8; ++k) {
                const int nx = x + kDx[k], ny = y + kDy[k];
                if (!grid.Get(nx, ny)) continue;
                if (isNode(nx, ny)) {
                    // Two nodes side by side: one short line, once.
                    if (ny > y || (ny == y && nx > x)) addLine({centre(x, y), centre(nx, ny)});
                    continue;
                }
                if (isUsed(nx, ny)) continue;
                walk(x, y, nx, ny, path);
                addLine(path);
            }
        }
    // Closed rings of plain line pixels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!grid.Get(x, y) || isNode(x, y) || isUsed(x, y)) continue;
            isUsed(x, y) = 1;
            for (int k = 0; k < 8; ++k) {
                const int nx = x + kDx[k], ny = y + kDy[k];
                if (!grid.Get(nx, ny) || isUsed(nx, ny)) continue;
                walk(x, y, nx, ny, path);
                path.push_back(centre(x, y));
                addLine(path);
                break;
            }
        }
    if (lines->lines.empty()) return nullptr;
    return lines;
}

int QemImage::LinesToFrame(QemImageLines& lines) const
{
    for (std::vector<_FPOINT>& line : lines.lines)
        for (_FPOINT& p : line) {
            _FPOINT out;
            if (!PixelToMap(p.x, p.y, out)) return 0;
            p = _FPOINT(out.x, out.y);
        }
    return 1;
}
