// Record slots and counts, live records and the marked list.

#include <algorithm>
#include <new>

#include "engine/db/qem_db.h"

// Enlarges the value columns first, then the lookup arrays and change bytes, and moves slots_ only
// once all of them have succeeded. A failure therefore returns false with the old slot count still
// in force, though some columns may already be longer.
bool QemDb::GrowSlots(int32_t n)
{
    // The sums are made in 64 bits so that they cannot wrap. The first choice adds n to the
    // present size; the fallback holds just n and the step, and is used when the larger size
    // passes the limit or cannot be allocated.
    const int64_t wanted = static_cast<int64_t>(slots_) + n + kSlotStep;
    const int64_t fallback = static_cast<int64_t>(n) + kSlotStep;
    if (fallback > INT32_MAX - 1) return false;
    int32_t newSlots = wanted > INT32_MAX - 1 ? static_cast<int32_t>(fallback) : static_cast<int32_t>(wanted);
    for (auto& field : fields_) {
        if (field->GetValueSize() <= 0) continue;
        if (field->ResizeColumns(newSlots)) continue;
        if (newSlots == fallback || !field->ResizeColumns(static_cast<int32_t>(fallback))) return false;
        newSlots = static_cast<int32_t>(fallback);
    }
    try {
        for (auto& field : fields_) {
            // A field grown before the fall-back keeps its larger column.
            if (field->GetValueSize() > 0 && field->GetSlotCount() < newSlots) field->ResizeColumns(newSlots);
            // New entries are 0, which names no partner. An empty array stays empty, so
            // FindLinkedRecord keeps searching for that field.
            if (!field->linkLookup.empty()) field->linkLookup.resize(static_cast<size_t>(newSlots), 0);
        }
        changes_.resize(static_cast<size_t>(newSlots), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    slots_ = newSlots;
    // Must follow the assignment above, because ClearSlotsFrom clears up to slots_.
    ClearSlotsFrom(count_ + 1);
    return true;
}

// Zeroes every column from slot `first` to S: old values above N never
// come back as the values of new records.
void QemDb::ClearSlotsFrom(int32_t first)
{
    for (auto& field : fields_) field->ZeroSlots(first, slots_);
    if (first < static_cast<int32_t>(changes_.size()))
        std::fill(changes_.begin() + std::max(first, 0), changes_.end(), 0);
}

int QemDb::EnsureSlots(int32_t n)
{
    if (n < 0) return 0;
    // Slot 0 is not a record, and one slot beyond n is kept spare: with 100 slots, n = 98 fits but
    // n = 99 grows.
    if (static_cast<int64_t>(n) + 1 < slots_) return 1;
    return GrowSlots(n) ? 1 : 0;
}

int QemDb::SetRecordCount(int32_t n)
{
    if (n < 0 || !EnsureSlots(n)) return 0;
    // Shrinking leaves old values in place, so growth clears them: going from 10 records to 4 and
    // then to 6 zeroes slots 5 and 6.
    if (n > count_) {
        for (auto& field : fields_) field->ZeroSlots(count_ + 1, n);
        std::fill(changes_.begin() + count_ + 1, changes_.begin() + n + 1, 0);
    }
    count_ = n;
    return 1;
}

int32_t QemDb::GetCount(int32_t kind)
{
    switch (kind) {
        case 0:
            return count_;
        case 1:
            return GetMarkedCount();
        case 2:
            if (IsRecordStatusMode()) {
                int32_t live = 0;
                for (size_t i = 1; i < status_.size(); ++i) live += status_[i].status == 1 ? 1 : 0;
                // Besides refilling live_, this removes records that are no longer live from
                // marked_, so asking for the count can shorten the marked list.
                if (live != static_cast<int32_t>(live_.size())) RebuildLiveList(live_, marked_);
                return static_cast<int32_t>(live_.size());
            }
            if (!owner_) return count_;
            RebuildLayerLiveList();
            return static_cast<int32_t>(live_.size());
        case 3:
            return slots_;
        case 4:
            return storedCount_;
        case 5:
            return static_cast<int32_t>(changes_.size());
        case 6:
        case 7: {
            int32_t set = 0;
            for (size_t i = 1; i < changes_.size(); ++i) set += changes_[i] ? 1 : 0;
            return kind == 6 ? set : (set ? 1 : 0);
        }
        default:
            return 0;
    }
}

uint8_t QemDb::GetChangeByte(int32_t r) const
{
    return r >= 0 && r < static_cast<int32_t>(changes_.size()) ? changes_[static_cast<size_t>(r)] : 0;
}

void QemDb::RebuildLayerLiveList()
{
    live_.clear();
    if (owner_) owner_->ListLiveVec(elmType_, live_);
}

int QemDb::IsRecordLiveIn(int32_t r) const
{
    // With options 0 hole polygons count as live, although ListLiveVec leaves them out of live_.
    if (owner_) return owner_->IsLiveElm(elmType_, r, 0) ? 1 : 0;
    if (IsRecordStatusMode())
        return r >= 0 && r < static_cast<int32_t>(status_.size()) &&
               status_[static_cast<size_t>(r)].status == 1;
    return 1;
}

int QemDb::GetLiveRecord(int32_t i, int32_t* out) const
{
    int32_t r = i + 1;
    // Both modes read live_ as last built, so call GetCount(2) first to refresh it. Otherwise
    // records are simply numbered from 1, and i = 0 gives record 1.
    if (owner_ || IsRecordStatusMode()) {
        if (i < 0 || i >= static_cast<int32_t>(live_.size())) return 0;
        r = live_[static_cast<size_t>(i)];
        if (r > count_) return 0;
    }
    if (out) *out = r;
    return 1;
}

int QemDb::GetMarked(int32_t i, int32_t* out) const
{
    if (i < 0 || i >= GetMarkedCount()) return 0;
    const int32_t r = marked_[static_cast<size_t>(i)];
    // The list can still hold records above a count lowered since they were marked.
    if (r > count_) return 0;
    if (out) *out = r;
    return 1;
}

int QemDb::IsMarked(int32_t r) const
{
    if (r < 0 || r > count_) return 0;
    // Needs marked_ in ascending order; after MarkRecord with sort 0, SortMarked must run first.
    return std::binary_search(marked_.begin(), marked_.end(), r) ? 1 : 0;
}

// Passing sort 0 lets a caller add many records and sort once at the end.
int QemDb::MarkRecord(int32_t r, int sort)
{
    if (r < 1) return 0;
    ++markedSerial_;
    marked_.push_back(r);
    if (sort) SortMarked();
    return 1;
}

void QemDb::SetMarked(const std::vector<int32_t>& records)
{
    ++markedSerial_;
    marked_ = records;
    SortMarked();
}

void QemDb::ClearMarked()
{
    ++markedSerial_;
    marked_.clear();
}

void QemDb::SortMarked()
{
    std::sort(marked_.begin(), marked_.end());
    // unique drops only neighbouring repeats, hence the sort before it: 7, 3, 7 becomes 3, 7.
    marked_.erase(std::unique(marked_.begin(), marked_.end()), marked_.end());
}

void QemDb::ClearResults()
{
    ++markedSerial_;
    marked_.clear();
    live_.clear();
}

void QemDb::SetRecordStatusSwitches(int32_t first, int32_t second)
{
    statusSwitch1_ = first;
    statusSwitch2_ = second;
}

// The pointer leads into status_ and lasts only until that vector reallocates.
QemDbRecordInfo* QemDb::GetRecordInfo(int32_t r)
{
    return r >= 0 && r < static_cast<int32_t>(status_.size()) ? &status_[static_cast<size_t>(r)] : nullptr;
}

int32_t QemDb::RebuildLiveList(std::vector<int32_t>& live, std::vector<int32_t>& marked) const
{
    const auto isLive = [this](int32_t r) {
        return r >= 0 && r < static_cast<int32_t>(status_.size()) &&
               status_[static_cast<size_t>(r)].status == 1;
    };
    live.clear();
    for (int32_t r = 1; r <= count_; ++r)
        if (isLive(r)) live.push_back(r);
    // Runs backwards so that an erase shifts only entries already checked.
    for (size_t k = marked.size(); k-- > 0;)
        if (!isLive(marked[k])) marked.erase(marked.begin() + static_cast<ptrdiff_t>(k));
    return static_cast<int32_t>(live.size());
}
