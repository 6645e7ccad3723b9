#include "engine/paint/label_space.h"

#include <algorithm>
#include <cstdint>

namespace {

// Cells of 64 pixels: v >> 6 is floor(v / 64), negative v included.
constexpr int kCellShift = 6;
// The flat table's bound (about 16,000 x 16,000 pixels); cells past it go
// to the map.
constexpr int64_t kMaxFlatCells = int64_t(1) << 16;

int CellOf(int v) { return v >> kCellShift; }

bool Within(const RECT& r, const RECT& o, int pad)
{
    return r.left <= o.right + pad && o.left <= r.right + pad && r.top <= o.bottom + pad &&
           o.top <= r.bottom + pad;
}

bool BoxBefore(const RECT& a, const RECT& b)
{
    if (a.left != b.left) return a.left < b.left;
    if (a.top != b.top) return a.top < b.top;
    if (a.right != b.right) return a.right < b.right;
    return a.bottom < b.bottom;
}

RECT Box(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace

template <class Each>
void BoxGrid::ForCells(const RECT& r, Each each)
{
    const int cy1 = CellOf(r.bottom + 4), cx0 = CellOf(r.left - 4), cx1 = CellOf(r.right + 4);
    for (int cy = CellOf(r.top - 4); cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx)
            if (each(cx, cy)) return;
}

const BoxGrid::Cell* BoxGrid::Find(int cx, int cy) const
{
    const unsigned x = unsigned(cx - x0_), y = unsigned(cy - y0_);
    if (x < unsigned(nx_) && y < unsigned(ny_)) return &flat_[size_t(y) * size_t(nx_) + x];
    if (outside_.empty()) return nullptr;
    const auto found = outside_.find(Key(cx, cy));
    return found == outside_.end() ? nullptr : &found->second;
}

BoxGrid::Cell& BoxGrid::At(int cx, int cy)
{
    const unsigned x = unsigned(cx - x0_), y = unsigned(cy - y0_);
    if (x < unsigned(nx_) && y < unsigned(ny_)) return flat_[size_t(y) * size_t(nx_) + x];
    return outside_[Key(cx, cy)];
}

void BoxGrid::Cover(int cx0, int cy0, int cx1, int cy1)
{
    if (nx_ && cx0 >= x0_ && cy0 >= y0_ && cx1 < x0_ + nx_ && cy1 < y0_ + ny_) return;
    int64_t ax0 = cx0, ay0 = cy0, ax1 = cx1, ay1 = cy1;
    if (nx_) {
        ax0 = std::min<int64_t>(ax0, x0_), ay0 = std::min<int64_t>(ay0, y0_);
        ax1 = std::max<int64_t>(ax1, int64_t(x0_) + nx_ - 1),
        ay1 = std::max<int64_t>(ay1, int64_t(y0_) + ny_ - 1);
    }
    // Room to spare, so that a paint's boxes widen the table a few times at
    // most; without it when the bound allows only the boxes themselves.
    const auto cells = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
        return (a1 - a0 + 1) * (b1 - b0 + 1);
    };
    const int64_t sx = std::max<int64_t>(4, (ax1 - ax0 + 1) / 2),
                  sy = std::max<int64_t>(4, (ay1 - ay0 + 1) / 2);
    if (cells(ax0 - sx, ax1 + sx, ay0 - sy, ay1 + sy) <= kMaxFlatCells) {
        ax0 -= sx, ax1 += sx, ay0 -= sy, ay1 += sy;
    } else if (cells(ax0, ax1, ay0, ay1) > kMaxFlatCells) {
        return;
    }
    if (ax0 < INT32_MIN || ay0 < INT32_MIN || ax1 > INT32_MAX || ay1 > INT32_MAX) return;
    std::vector<Cell> flat(size_t(cells(ax0, ax1, ay0, ay1)));
    const int nx = int(ax1 - ax0 + 1);
    for (int y = 0; y < ny_; ++y)
        for (int x = 0; x < nx_; ++x)
            flat[size_t(y0_ + y - ay0) * size_t(nx) + size_t(x0_ + x - ax0)] =
                std::move(flat_[size_t(y) * size_t(nx_) + size_t(x)]);
    for (auto it = outside_.begin(); it != outside_.end();) {
        const int64_t cx = int32_t(it->first >> 32), cy = int32_t(uint32_t(it->first));
        if (cx >= ax0 && cx <= ax1 && cy >= ay0 && cy <= ay1) {
            flat[size_t(cy - ay0) * size_t(nx) + size_t(cx - ax0)] = std::move(it->second);
            it = outside_.erase(it);
        } else {
            ++it;
        }
    }
    flat_ = std::move(flat);
    x0_ = int(ax0), y0_ = int(ay0), nx_ = nx, ny_ = int(ay1 - ay0 + 1);
}

void BoxGrid::Add(int owner, const RECT& r)
{
    Cover(CellOf(r.left - 4), CellOf(r.top - 4), CellOf(r.right + 4), CellOf(r.bottom + 4));
    ForCells(r, [&](int cx, int cy) {
        At(cx, cy).push_back(Entry{owner, r});
        return false;
    });
}

bool BoxGrid::Hits(const RECT& r, int pad, int skip) const
{
    bool hit = false;
    ForCells(r, [&](int cx, int cy) {
        if (const Cell* cell = Find(cx, cy))
            for (const Entry& e : *cell)
                if (e.owner != skip && Within(r, e.box, pad)) return hit = true;
        return false;
    });
    return hit;
}

std::vector<int> BoxGrid::Near(const RECT& r, int pad) const
{
    std::vector<int> owners;
    ForCells(r, [&](int cx, int cy) {
        if (const Cell* cell = Find(cx, cy))
            for (const Entry& e : *cell)
                if (Within(r, e.box, pad) && std::find(owners.begin(), owners.end(), e.owner) == owners.end())
                    owners.push_back(e.owner);
        return false;
    });
    return owners;
}

void BoxGrid::Collect(const RECT& area, int pad, int skip, std::vector<RECT>& out) const
{
    const size_t from = out.size();
    ForCells(area, [&](int cx, int cy) {
        if (const Cell* cell = Find(cx, cy))
            for (const Entry& e : *cell)
                if (e.owner != skip && Within(area, e.box, pad))
                    out.push_back(
                        RECT{e.box.left - pad, e.box.top - pad, e.box.right + pad, e.box.bottom + pad});
        return false;
    });
    // A box lies in every cell it spans.
    std::sort(out.begin() + std::ptrdiff_t(from), out.end(), BoxBefore);
    out.erase(std::unique(out.begin() + std::ptrdiff_t(from), out.end()), out.end());
}

void BoxGrid::Remove(int owner, const RECT& r)
{
    ForCells(r, [&](int cx, int cy) {
        if (Find(cx, cy)) {
            Cell& list = At(cx, cy);
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.owner == owner; }),
                list.end());
        }
        return false;
    });
}

void BoxGrid::Clear()
{
    x0_ = y0_ = nx_ = ny_ = 0;
    flat_.clear();
    outside_.clear();
}

void LabelSpace::Index(int i)
{
    const Drawn& d = drawn_[size_t(i)];
    (d.kind == Kind::kSymbol ? symbols_ : labels_).Add(i, d.box);
}

void LabelSpace::AddSymbol(const RECT& box)
{
    if (box.right <= box.left || box.bottom <= box.top) return;
    drawn_.push_back(Drawn{box, Kind::kSymbol, QString()});
    Index(int(drawn_.size()) - 1);
}

void LabelSpace::AddLabel(const RECT& box, const QString& text)
{
    if (box.right <= box.left || box.bottom <= box.top) return;
    drawn_.push_back(Drawn{box, Kind::kLabel, text});
    Index(int(drawn_.size()) - 1);
}

bool LabelSpace::Hits(const RECT& r) const { return labels_.Hits(r, kLabelPad) || symbols_.Hits(r, -1); }

void LabelSpace::Collect(const RECT& area, std::vector<RECT>& out) const
{
    labels_.Collect(area, kLabelPad, -1, out);
    symbols_.Collect(area, -1, -1, out);
}

bool LabelSpace::FirstFree(const std::vector<RECT>& places, const RECT* clip, RECT& out) const
{
    for (const RECT& r : places) {
        if (clip &&
            (r.left < clip->left || r.top < clip->top || r.right > clip->right || r.bottom > clip->bottom))
            continue;
        if (Hits(r)) continue;
        out = r;
        return true;
    }
    return false;
}

std::vector<RECT> LabelSpace::PlacesAround(const RECT& o, int w, int h, int gap)
{
    std::vector<RECT> places;
    const int cy = (o.top + o.bottom) / 2, cx = (o.left + o.right) / 2;
    for (int ring = 0; ring < 4; ++ring) {
        const int g = gap + ring * std::max(h, 1);
        places.push_back(Box(o.right + g, cy - h / 2, w, h));
        places.push_back(Box(o.right + g, o.top - g - h, w, h));
        places.push_back(Box(o.right + g, o.bottom + g, w, h));
        places.push_back(Box(o.left - g - w, cy - h / 2, w, h));
        places.push_back(Box(o.left - g - w, o.top - g - h, w, h));
        places.push_back(Box(o.left - g - w, o.bottom + g, w, h));
        places.push_back(Box(cx - w / 2, o.top - g - h, w, h));
        places.push_back(Box(cx - w / 2, o.bottom + g, w, h));
    }
    return places;
}

void LabelSpace::Shift(int dx, int dy)
{
    if (!dx && !dy) return;
    labels_.Clear();
    symbols_.Clear();
    for (int i = 0; i < int(drawn_.size()); ++i) {
        RECT& b = drawn_[size_t(i)].box;
        b = RECT{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
        Index(i);
    }
}

void LabelSpace::Merge(const LabelSpace& other)
{
    for (const Drawn& d : other.drawn_) {
        drawn_.push_back(d);
        Index(int(drawn_.size()) - 1);
    }
    leftOut_.insert(leftOut_.end(), other.leftOut_.begin(), other.leftOut_.end());
}

void LabelSpace::Clear()
{
    drawn_.clear();
    leftOut_.clear();
    labels_.Clear();
    symbols_.Clear();
}
