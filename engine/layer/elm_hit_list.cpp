#include "engine/layer/elm_hit_list.h"

#include <algorithm>

namespace {

bool SameElement(const ElmHitRecord& h, const _ITEMID& id, int extra)
{
    return h.element == id.item && h.layer == id.layer && h.type == id.type && h.extra == extra;
}

}  // namespace

bool ElmHitList::GetHit(int i, _ITEMID* id, double* distance, _FPOINT* point, int* extra) const
{
    if (i < 0 || i >= GetCount()) return false;
    const ElmHitRecord& h = hits_[static_cast<size_t>(i)];
    if (id) {
        id->type = static_cast<uint8_t>(h.type);
        id->layer = h.layer;
        id->item = h.element;
    }
    if (distance) *distance = h.distance;
    if (point) *point = h.point;
    if (extra) *extra = h.extra;
    return true;
}

void ElmHitList::AddHit(const _ITEMID& id, double distance, const _FPOINT& point, int extra)
{
    if (!hits_.empty() && SameElement(hits_.back(), id, extra)) {
        if (distance > hits_.back().distance) return;
        hits_.back().distance = distance;
        hits_.back().point = point;
        return;
    }
    hits_.push_back({id.item, id.layer, id.type, extra, GetCount(), distance, point});
}

bool ElmHitList::AddNearest(const _ITEMID& id, double distance, const _FPOINT& point, int extra)
{
    const double best = hits_.empty() ? 1e30 : hits_.front().distance;
    if (distance > best + best * kTie) return false;
    if (best > distance + distance * kTie) hits_.clear();
    if (!hits_.empty() && std::all_of(hits_.begin(), hits_.end(), [&](const ElmHitRecord& h) {
            return SameElement(h, id, extra) && h.point.x == point.x && h.point.y == point.y;
        }))
        return false;
    hits_.push_back({id.item, id.layer, id.type, extra, GetCount(), distance, point});
    return true;
}

int ElmHitList::AddHits(const ElmHitList& other)
{
    for (const ElmHitRecord& h : other.hits_) {
        _ITEMID id;
        id.type = static_cast<uint8_t>(h.type);
        id.layer = h.layer;
        id.item = h.element;
        AddHit(id, h.distance, h.point, h.extra);
    }
    return other.GetCount();
}

void ElmHitList::SortByDistance()
{
    if (hits_.size() >= 2) std::sort(hits_.begin(), hits_.end(), LessByDistance);
}

int ElmHitList::GetNearestCount() const
{
    if (hits_.empty()) return 0;
    const double d = hits_.front().distance;
    int n = 0;
    while (n < GetCount() && hits_[static_cast<size_t>(n)].distance <= d + d * kTie) ++n;
    return n;
}

int ElmHitList::GetItemIds(ItemIdArray& ids, int flags) const
{
    const int n = (flags & 1) ? GetCount() : GetNearestCount();
    for (int i = 0; i < n; ++i) {
        _ITEMID id;
        GetHit(i, &id, nullptr, nullptr, nullptr);
        ids.Add(id);
    }
    return n;
}
