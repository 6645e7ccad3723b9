#include "engine/paint/label_space.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCell = 64;

int CellOf(int v) { return int(std::floor(v / double(kCell))); }

bool Within(const RECT& r, const RECT& o, int pad)
{
    return r.left <= o.right + pad && o.left <= r.right + pad && r.top <= o.bottom + pad &&
           o.top <= r.bottom + pad;
}

RECT Box(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace

template <class Each>
void BoxGrid::ForCells(const RECT& r, Each each)
{
    for (int cy = CellOf(r.top - 4); cy <= CellOf(r.bottom + 4); ++cy)
        for (int cx = CellOf(r.left - 4); cx <= CellOf(r.right + 4); ++cx)
            each((int64_t(cx) << 32) ^ int64_t(uint32_t(cy)));
}

void BoxGrid::Add(int owner, const RECT& r)
{
    ForCells(r, [&](int64_t key) { cells_[key].push_back({owner, r}); });
}

bool BoxGrid::Hits(const RECT& r, int pad, int skip) const
{
    bool hit = false;
    ForCells(r, [&](int64_t key) {
        if (hit) return;
        const auto found = cells_.find(key);
        if (found == cells_.end()) return;
        for (const auto& [owner, o] : found->second)
            if (owner != skip && Within(r, o, pad)) {
                hit = true;
                return;
            }
    });
    return hit;
}

std::vector<int> BoxGrid::Near(const RECT& r, int pad) const
{
    std::vector<int> owners;
    ForCells(r, [&](int64_t key) {
        const auto found = cells_.find(key);
        if (found == cells_.end()) return;
        for (const auto& [owner, o] : found->second)
            if (Within(r, o, pad) && std::find(owners.begin(), owners.end(), owner) == owners.end())
                owners.push_back(owner);
    });
    return owners;
}

void BoxGrid::Remove(int owner, const RECT& r)
{
    ForCells(r, [&](int64_t key) {
        const auto found = cells_.find(key);
        if (found == cells_.end()) return;
        auto& list = found->second;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == owner; }),
                   list.end());
    });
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
