#pragma once
// The elements a pick found near a point: for each hit the element, its
// distance, the nearest point on it and one extra value. The caller sets
// the pick tolerances, hands the list to the layers' hit tests, sorts it
// and reads the hits. One add keeps every hit (consecutive offers for one
// element collapse into the nearest), the other only the nearest hits and
// their near-ties.

#include <cstdint>
#include <vector>

#include "util/core/zu_item_id.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

struct ElmHitRecord {
    int32_t element = 0;
    int32_t layer = 0;
    int32_t type = 0;  // the _ITEMID type byte
    int32_t extra = 0;
    int32_t insertion = 0;  // hits held when this one came: the sort's tie-break
    double distance = 0;
    _FPOINT point;
};

// The framework array of element references: the utility array's
// operations serve it (GetItemIds appends through ItemIdArray::Add;
// ItemIdArray::SetAtGrow stores at an index, growing the array).
using ItemIdArray = ZuArray<_ITEMID>;

class ElmHitList {
public:
    // Relative slack within which hits count as equally near.
    static constexpr double kTie = 0.001;

    ElmHitList() = default;

    void Clear() { hits_.clear(), hits_.shrink_to_fit(); }
    void SetTolerance(double x, double y)
    {
        tolX_ = x;
        tolY_ = y;
    }
    double GetToleranceX() const { return tolX_; }
    double GetToleranceY() const { return tolY_; }
    int GetCount() const { return static_cast<int>(hits_.size()); }
    // Writes type, layer and element into `id` (its other fields stay);
    // false for an index beyond the hits.
    bool GetHit(int i, _ITEMID* id, double* distance, _FPOINT* point, int* extra) const;

    void AddHit(const _ITEMID& id, double distance, const _FPOINT& point, int extra);
    bool AddNearest(const _ITEMID& id, double distance, const _FPOINT& point, int extra);
    int AddHits(const ElmHitList& other);

    void SortByDistance();
    static bool LessByDistance(const ElmHitRecord& a, const ElmHitRecord& b)
    {
        return a.distance < b.distance || (a.distance == b.distance && a.insertion < b.insertion);
    }
    int GetNearestCount() const;
    // Flags bit 0: every hit; else only the nearest ones.
    int GetItemIds(ItemIdArray& ids, int flags) const;

    const std::vector<ElmHitRecord>& Hits() const { return hits_; }

private:
    double tolX_ = 3.0;
    double tolY_ = 3.0;
    std::vector<ElmHitRecord> hits_;
};
