#pragma once
// Key matching for linked-record lookups: key values by class and their
// comparison, and the search of a linked database's key column for one key,
// by a scan or through an index of the column's values. Internal to the
// attribute database.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <QtCore/QStringView>

#include "engine/db/qem_db.h"

// A key value of class 0 (text), 1 (int32) or 3 (int64).
struct DbKey {
    int cls = -1;
    int64_t number = 0;
    QStringView text;
};

inline DbKey MakeDbKey(int cls, const void* value)
{
    DbKey k;
    k.cls = cls;
    if (cls == 0) {
        k.text = QStringView(static_cast<const char16_t*>(value));
    } else if (cls == 1) {
        int32_t v;
        std::memcpy(&v, value, 4);
        k.number = v;
    } else if (cls == 3) {
        std::memcpy(&k.number, value, 8);
    }
    return k;
}

inline bool IsNumberKeyClass(int cls) { return cls == 1 || cls == 3; }

// A text read as a number of class `cls` (1 or 3); false when it holds no
// number at all (so "abc" never matches the key 0).
bool TextNumber(QStringView text, int cls, int64_t& out);

// 1 equal, 0 different, -1 classes that never compare.
inline int KeysEqual(const DbKey& a, const DbKey& b)
{
    const bool an = IsNumberKeyClass(a.cls), bn = IsNumberKeyClass(b.cls);
    if (an && bn) return a.number == b.number ? 1 : 0;
    if (a.cls == 0 && b.cls == 0) return a.text == b.text ? 1 : 0;
    int64_t v;
    if (a.cls == 0 && bn) return TextNumber(a.text, b.cls, v) && v == b.number ? 1 : 0;
    if (an && b.cls == 0) return TextNumber(b.text, a.cls, v) && v == a.number ? 1 : 0;
    return -1;
}

// The records of one key column grouped by value: numbers by the number,
// texts by a hash of the text (a group may then hold other texts too, so a
// candidate is always compared). Records from 1 to the column's slot count.
class DbKeyIndex {
public:
    // The values read as the column's storage class (0, 1 or 3). Throws
    // std::bad_alloc when memory runs out.
    explicit DbKeyIndex(const QemDbField& column);
    // The group's records from `first` on, ascending.
    std::span<const int32_t> From(uint64_t code, int32_t first) const;
    // The first live record of first..last in the group of a number key of
    // a number column (whose every record holds the key); 0 for none.
    int32_t FirstNumber(int64_t key, int32_t first, int32_t last, const QemDb& linked) const
    {
        const Slot* slot = Find(static_cast<uint64_t>(key));
        if (!slot) return 0;
        if (slot->count == 1)
            return slot->record >= first && slot->record <= last && linked.IsRecordLive(slot->record)
                       ? slot->record
                       : 0;
        return FirstInGroup(*slot, first, last, linked);
    }
    // Starts fetching the slot of a number key that a lookup will soon ask for.
    void Prefetch(int64_t key) const { __builtin_prefetch(&slots_[Home(static_cast<uint64_t>(key))]); }
    // A key's group code; false when no value of a column of class
    // `columnClass` can equal the key.
    static bool Code(const DbKey& key, int columnClass, uint64_t& code);
    // Built from these values (the column's value stamp) read as this class.
    bool IsFor(uint64_t stamp, int keyClass) const { return stamp_ == stamp && class_ == keyClass; }

private:
    // One slot of an open-addressed table (linear probing, at most half
    // full): a group of one record keeps the record in the slot, so a
    // unique key costs one memory access; a larger group keeps where its
    // records start in records_.
    struct Slot {
        uint64_t code = 0;
        int32_t record = 0;  // the only record, or the group's start
        uint32_t count = 0;  // 0: an empty slot
    };
    size_t Home(uint64_t code) const
    {
        // Fibonacci hashing spreads keys that step evenly (1, 4, 7, ...).
        return static_cast<size_t>((code * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    const Slot* Find(uint64_t code) const
    {
        for (size_t s = Home(code);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.count == 0) return nullptr;
            if (slot.code == code) return &slot;
        }
    }

    int32_t FirstInGroup(const Slot& slot, int32_t first, int32_t last, const QemDb& linked) const;
    std::span<const int32_t> GroupFrom(const Slot& slot, int32_t first) const;

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 63;
    std::vector<int32_t> records_;
    uint64_t stamp_ = 0;
    int class_ = -1;
};

// One key held against the key column `field` of the linked database.
class DbKeySearch {
public:
    // A shorter range (a composite key's run, the check of a lookup entry)
    // costs less to walk than an index does to reach.
    static constexpr int64_t kShortRange = 16;

    DbKeySearch(QemDb& linked, int32_t field, const QemDbField& column, int columnClass, const DbKey& key)
        : linked_(linked),
          field_(field),
          column_(column),
          columnClass_(columnClass),
          derived_(column.HasDerivedValue()),
          key_(key)
    {
    }
    // 1 match, 0 no match, -1 record without a value, -2 classes that never
    // compare.
    int Candidate(int32_t i) const
    {
        const void* v = derived_ ? linked_.GetValuePtr(field_, i) : column_.GetValuePtr(i);
        if (!v) return -1;
        const int eq = KeysEqual(key_, MakeDbKey(columnClass_, v));
        return eq < 0 ? -2 : eq;
    }
    // The first live record of first..last whose value matches; 0 for none.
    int32_t Find(int32_t first, int32_t last) const
    {
        return int64_t{last} - first < kShortRange ? Scan(first, last) : FindLong(first, last);
    }
    // Find by walking the records, and through an index of the column
    // (only when Indexable()).
    int32_t Scan(int32_t first, int32_t last) const
    {
        for (int32_t i = std::max(first, 1); i <= last; ++i) {
            const int c = Candidate(i);
            if (c == -2) return 0;
            if (c == 1 && linked_.IsRecordLive(i)) return i;
        }
        return 0;
    }
    bool Indexable() const;
    int32_t Indexed(const DbKeyIndex& index, int32_t first, int32_t last) const;
    // The record after the run of matching records that starts at i (records
    // without a value count as matching), at most last + 1.
    int32_t RunEnd(int32_t i, int32_t last) const;

private:
    int32_t FindLong(int32_t first, int32_t last) const;

    QemDb& linked_;
    int32_t field_;
    const QemDbField& column_;
    int columnClass_;
    bool derived_;
    DbKey key_;
};
