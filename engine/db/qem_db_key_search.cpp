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
    // Two passes: the groups' sizes, then each record into its group in
    // record order, so every group is sorted without a sort.
    const int32_t last = column.GetSlotCount();
    std::vector<uint64_t> codes(static_cast<size_t>(last) + 1);
    groups_.reserve(static_cast<size_t>(last));
    for (int32_t i = 1; i <= last; ++i)
        if (const void* v = column.GetValuePtr(i)) {
            codes[size_t(i)] = ValueCode(MakeDbKey(class_, v));
            ++groups_[codes[size_t(i)]].count;
        }
    uint32_t at = 0;
    for (auto& [code, group] : groups_) {
        group.begin = at;
        at += group.count;
        group.count = 0;
    }
    records_.resize(at);
    for (int32_t i = 1; i <= last; ++i)
        if (column.GetValuePtr(i)) {
            Group& group = groups_.find(codes[size_t(i)])->second;
            if (group.count == 0) group.only = i;
            records_[group.begin + group.count++] = i;
        }
}

std::span<const int32_t> DbKeyIndex::From(uint64_t code, int32_t first) const
{
    const auto it = groups_.find(code);
    if (it == groups_.end()) return {};
    if (it->second.count == 1) {
        if (it->second.only < first) return {};
        return {&it->second.only, 1};
    }
    const int32_t* begin = records_.data() + it->second.begin;
    const int32_t* end = begin + it->second.count;
    return {std::lower_bound(begin, end, first), end};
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
    const bool exact = IsNumberKeyClass(columnClass_);
    for (const int32_t i : index.From(code, first)) {
        if (i > last) break;
        if ((exact || Candidate(i) == 1) && linked_.IsRecordLive(i)) return i;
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
