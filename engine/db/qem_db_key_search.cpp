// Key values, their comparison, and the search of a linked key column by
// scan or through the column's index.

#include "engine/db/qem_db_key_search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <QtCore/QHashFunctions>

#include "engine/db/qem_db.h"
#include "platform/core/crt_parse.h"

bool TextNumber(QStringView text, int cls, int64_t& out)
{
    qsizetype end = 0;
    out = cls == 3 ? CrtParse::ToInt64(text, &end) : CrtParse::ToLong(text, &end);
    return end > 0;
}

// Index.

namespace {

uint64_t ValueCode(const DbKey& value)
{
    return value.cls == 0 ? uint64_t{qHash(value.text)} : static_cast<uint64_t>(value.number);
}

}  // namespace

bool DbKeyIndex::Code(const DbKey& key, int columnClass, uint64_t& code)
{
    if (columnClass == 0) {
        if (key.cls != 0) return false;
        code = ValueCode(key);
        return true;
    }
    int64_t v = key.number;
    if (key.cls == 0 && !TextNumber(key.text, columnClass, v)) return false;
    code = static_cast<uint64_t>(v);
    return true;
}

DbKeyIndex::DbKeyIndex(const QemDbField& column)
    : stamp_(column.GetValueStamp()), class_(column.GetStorageType())
{
    const int32_t last = column.GetSlotCount();
    std::vector<uint64_t> codes(static_cast<size_t>(last) + 1);
    std::vector<uint8_t> held(static_cast<size_t>(last) + 1);
    size_t values = 0;
    for (int32_t i = 1; i <= last; ++i)
        if (const void* v = column.GetValuePtr(i)) {
            codes[size_t(i)] = ValueCode(MakeDbKey(class_, v));
            held[size_t(i)] = 1;
            ++values;
        }
    size_t size = 2;
    shift_ = 63;
    while (size < 2 * values) {
        size *= 2;
        --shift_;
    }
    slots_.resize(size);
    mask_ = size - 1;
    // Two passes: the groups' sizes, then each record into its group in
    // record order, so every group is sorted without a sort. The first
    // record of a group stays in its slot until the group is known to be
    // larger.
    const auto place = [this](uint64_t code) -> Slot& {
        size_t s = Home(code);
        while (slots_[s].count != 0 && slots_[s].code != code) s = (s + 1) & mask_;
        return slots_[s];
    };
    for (int32_t i = 1; i <= last; ++i)
        if (held[size_t(i)]) {
            Slot& slot = place(codes[size_t(i)]);
            if (slot.count++ == 0) {
                slot.code = codes[size_t(i)];
                slot.record = i;
            }
        }
    uint32_t at = 0;
    std::vector<uint32_t> filled(size);
    for (size_t s = 0; s < size; ++s)
        if (slots_[s].count > 1) {
            slots_[s].record = static_cast<int32_t>(at);
            at += slots_[s].count;
        }
    records_.resize(at);
    for (int32_t i = 1; i <= last; ++i)
        if (held[size_t(i)]) {
            Slot& slot = place(codes[size_t(i)]);
            if (slot.count > 1) records_[size_t(slot.record) + filled[size_t(&slot - slots_.data())]++] = i;
        }
}

std::span<const int32_t> DbKeyIndex::From(uint64_t code, int32_t first) const
{
    const Slot* slot = Find(code);
    return slot ? GroupFrom(*slot, first) : std::span<const int32_t>{};
}

std::span<const int32_t> DbKeyIndex::GroupFrom(const Slot& slot, int32_t first) const
{
    if (slot.count == 1) {
        if (slot.record < first) return {};
        return {&slot.record, 1};
    }
    const int32_t* begin = records_.data() + slot.record;
    const int32_t* end = begin + slot.count;
    return {std::lower_bound(begin, end, first), end};
}

int32_t DbKeyIndex::FirstInGroup(const Slot& slot, int32_t first, int32_t last, const QemDb& linked) const
{
    for (const int32_t i : GroupFrom(slot, first)) {
        if (i > last) break;
        if (linked.IsRecordLive(i)) return i;
    }
    return 0;
}

// Search.

int32_t DbKeySearch::FindLong(int32_t first, int32_t last) const
{
    if (Indexable())
        if (const DbKeyIndex* index = column_.GetKeyIndex()) return Indexed(*index, first, last);
    return Scan(first, last);
}

// Computed values are asked record by record, and a number key against
// text values would need every text read as a number: both are scanned.
bool DbKeySearch::Indexable() const
{
    if (derived_) return false;
    if (columnClass_ == 0) return key_.cls == 0;
    return IsNumberKeyClass(columnClass_) && (key_.cls == 0 || IsNumberKeyClass(key_.cls));
}

int32_t DbKeySearch::Indexed(const DbKeyIndex& index, int32_t first, int32_t last) const
{
    uint64_t code;
    if (!DbKeyIndex::Code(key_, columnClass_, code)) return 0;
    // Numbers are grouped by the number itself: a record of the group
    // holds the key. Texts are grouped by a hash and are compared.
    if (IsNumberKeyClass(columnClass_))
        return index.FirstNumber(static_cast<int64_t>(code), first, last, linked_);
    for (const int32_t i : index.From(code, first)) {
        if (i > last) break;
        if (Candidate(i) == 1 && linked_.IsRecordLive(i)) return i;
    }
    return 0;
}

int32_t DbKeySearch::RunEnd(int32_t i, int32_t last) const
{
    int32_t j = i + 1;
    while (j <= last && Candidate(j) != 0) ++j;
    return j;
}

const DbKeyIndex* QemDbField::GetKeyIndex() const
{
    if (HasDerivedValue()) return nullptr;
    const int32_t keyClass = GetStorageType();
    if (keyClass != 0 && !IsNumberKeyClass(keyClass)) return nullptr;
    if (valueIndex_ && valueIndex_->IsFor(valueStamp_, keyClass)) return valueIndex_.get();
    // Values that change between lookups are scanned, as an index would be
    // built for one lookup each time; a second lookup over the same values
    // builds it.
    if (valueIndexAsked_ != valueStamp_) {
        valueIndexAsked_ = valueStamp_;
        return nullptr;
    }
    valueIndex_.reset();
    try {
        valueIndex_ = std::make_unique<DbKeyIndex>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return valueIndex_.get();
}
