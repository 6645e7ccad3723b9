// Linked-record lookup: the partner of a record in the linked database by
// an equal key, through the field's lookup array when it is right, else by
// a search of the linked key column; the run of consecutive partners for
// links with several.

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_key_search.h"
#include "util/core/zu_profile.h"

namespace {

// QemSystem/DbLinkIndexMode: 1 means an empty lookup entry has no partner.
int32_t LinkIndexMode()
{
    static const int32_t mode =
        ZuProfile::GetInt(QStringLiteral("QemSystem"), QStringLiteral("DbLinkIndexMode"), 0);
    return mode;
}

int StorageClass(const QemDbField* field)
{
    return field->HasDerivedValue() ? field->GetBaseType() : field->GetStorageType();
}

// The class (1 or 3) of a field's stored number keys; 0 for texts, values
// computed or reached through a link, and the other classes. Inline: it is
// on the path of every lookup.
[[gnu::always_inline]] inline int StoredNumberClass(const QemDbField& field)
{
    if (field.HasDerivedValue()) return 0;
    const int32_t storage = field.GetStorageType();
    return IsNumberKeyClass(storage) ? storage : 0;
}

// The linked key column of a plain key link between stored number keys,
// the common case, which needs none of the search's set-up; null for any
// other link.
const QemDbField* PlainNumberColumn(const QemDbField& field, bool ownOnDemand, QemDb& linked)
{
    if (ownOnDemand || linked.IsOnDemand() || !StoredNumberClass(field)) return nullptr;
    const QemDbField* column = linked.GetField(field.keyIndex);
    return column && StoredNumberClass(*column) ? column : nullptr;
}

// The lookups of all records go through the plan from now on, until the
// link stamp moves on from `stamp`.
void MakeLinkPlan(const QemDbField& field, QemDb& linked, const QemDbField& column, int ownClass,
                  int keyClass, uint64_t stamp)
{
    QemDbField::LinkPlan& plan = field.linkPlan;
    plan.linked = &linked;
    plan.stamp = stamp;
    plan.ownClass = ownClass;
    plan.keyClass = keyClass;
    plan.column = &column;
}

// Callers mostly walk the records in order (labels, attribute tables): the
// memory a lookup this many records ahead needs is asked for now, and
// arrives while this lookup and the next run.
constexpr int32_t kAhead = 16;

// The partner of record r (not a scratch record) over linked records first
// to last (a long range) through the index of the linked key column, the
// search's answer without its set-up; -1 when the link is not a plain
// number link or the column has no index yet (the search then decides).
int32_t FindNumberPartner(const QemDbField& field, bool ownOnDemand, QemDb& linked, int32_t r, int32_t first,
                          int32_t last, int32_t* next, uint64_t stamp)
{
    // Both classes are read once, before the calls below, which the
    // compiler cannot see through.
    if (ownOnDemand || linked.IsOnDemand()) return -1;
    const int ownClass = StoredNumberClass(field);
    const QemDbField* column = ownClass ? linked.GetField(field.keyIndex) : nullptr;
    const int columnClass = column ? StoredNumberClass(*column) : 0;
    if (!columnClass) return -1;
    if (next) *next = 0;
    int64_t key = 0;
    if (!field.GetNumberKey(r, ownClass, key)) return 0;
    const DbKeyIndex* index = column->GetKeyIndex();
    if (!index) return -1;
    if (first == 1) MakeLinkPlan(field, linked, *column, ownClass, columnClass, stamp);
    const int32_t p = index->FirstNumber(key, first, last, linked);
    if (next && p) {
        DbKey k;
        k.cls = ownClass;
        k.number = key;
        *next = DbKeySearch(linked, field.keyIndex, *column, columnClass, k).RunEnd(p, last);
    }
    return p;
}

}  // namespace

QemDbField* QemDb::DropLinkLookup(int32_t f)
{
    QemDbField* field = GetField(f);
    if (!field) return nullptr;
    field->linkLookup.clear();
    field->linkLookup.shrink_to_fit();
    return field;
}

int32_t QemDb::FindLinkedRecord(int32_t f, int32_t r, int32_t* next)
{
    QemDbField* field = GetField(f);
    if (!field || field->link.Status != 2 || r < kFirstScratch || r > count_) return 0;
    if (field->linkLookup.empty() || r < 0 || r >= static_cast<int32_t>(field->linkLookup.size())) {
        if (!next && r >= 0)
            if (const int32_t p = FindPlannedPartner(*field, r); p >= 0) return p;
        return FindPartner(*field, f, r, 1, next);
    }
    return FindThroughLookup(*field, f, r, next);
}

// Inline: it is on the path of every planned lookup.
[[gnu::always_inline]] inline const QemDb* QemDb::HeldLinkPlan(const QemDbField& field) const
{
    // Everything the search reads to reach the linked key column moves the
    // link stamp when it changes (the databases, their fields and the
    // fields' settings): the plan holds while the stamp is the one it was
    // made at, and a database gone since is never read.
    const QemDbField::LinkPlan& plan = field.linkPlan;
    return plan.stamp == QemDbLinkStamp::Now() ? plan.linked : nullptr;
}

// Inline: it is the whole of a lookup through the index.
[[gnu::always_inline]] inline int32_t QemDb::FindPlannedPartner(const QemDbField& field, int32_t r) const
{
    const QemDb* linked = HeldLinkPlan(field);
    if (!linked) return -1;
    const QemDbField::LinkPlan& plan = field.linkPlan;
    const int32_t last = linked->count_;
    if (int64_t{last} - 1 < DbKeySearch::kShortRange) return -1;
    const DbKeyIndex* index = plan.column->GetKeptKeyIndex();
    if (!index || !index->IsFor(plan.column->GetValueStamp(), plan.keyClass)) return -1;
    int64_t ahead = 0;
    if (r <= count_ - kAhead && field.GetStoredNumberKey(r + kAhead, plan.ownClass, ahead))
        index->Prefetch(ahead);
    int64_t key = 0;
    if (!field.GetStoredNumberKey(r, plan.ownClass, key)) return 0;
    return index->FirstNumber(key, 1, last, *linked);
}

int32_t QemDb::FindThroughLookup(QemDbField& field, int32_t f, int32_t r, int32_t* next)
{
    const std::vector<int32_t>& lookup = field.linkLookup;
    const int32_t p = lookup[static_cast<size_t>(r)];
    // A plain number link whose plan holds: the entry is right when the two
    // keys are equal and the partner is live, which is all the search held
    // to that one record would find out. Anything else is left to it.
    if (const QemDb* planned = HeldLinkPlan(field); planned && p >= 1 && p <= planned->count_) {
        const QemDbField::LinkPlan& plan = field.linkPlan;
        if (static_cast<size_t>(r) + kAhead < lookup.size())
            plan.column->PrefetchStoredNumberKey(lookup[static_cast<size_t>(r) + kAhead], plan.keyClass);
        int64_t own = 0, key = 0;
        if (field.GetStoredNumberKey(r, plan.ownClass, own) &&
            plan.column->GetStoredNumberKey(p, plan.keyClass, key) && own == key &&
            planned->IsRecordLive(p)) {
            if (next) *next = p + 1;
            return p;
        }
    }
    // Read before the lookup by id, so that a plan made from its answer is
    // never newer than the answer.
    const uint64_t stamp = QemDbLinkStamp::Now();
    QemDb* linked = FromId(field.linkedDbId);
    // The entry names a record of the linked database: bounded by its
    // count, and trusted once the search held to that one record finds it.
    if (linked && p >= 1 && p <= linked->count_) {
        if (linked->GetLoadState() == 1) linked->LoadDeferred(0, nullptr);
        if (p <= linked->count_ && IsLinkPartner(field, f, *linked, r, p)) {
            if (const QemDbField* column = PlainNumberColumn(field, IsOnDemand(), *linked))
                MakeLinkPlan(field, *linked, *column, StoredNumberClass(field), StoredNumberClass(*column),
                             stamp);
            if (next) *next = p + 1;
            return p;
        }
        DropLinkLookup(f);
        return FindPartner(field, f, r, 1, next);
    }
    if (LinkIndexMode() == 1) return 0;
    return FindPartner(field, f, r, 1, next);
}

int32_t QemDb::FindLinkedRecordFrom(int32_t f, int32_t r, int32_t start, int32_t* next)
{
    const QemDbField* field = GetField(f);
    if (!field || field->link.Status != 2 || r < kFirstScratch || r > count_) return 0;
    return FindPartner(*field, f, r, start, next);
}

int32_t QemDb::FindPartner(const QemDbField& field, int32_t f, int32_t r, int32_t start, int32_t* next)
{
    // Read before the lookup by id, so that a plan made from its answer is
    // never newer than the answer.
    const uint64_t stamp = QemDbLinkStamp::Now();
    QemDb* linked = FromId(field.linkedDbId);
    if (!linked) return 0;
    if (linked->GetLoadState() == 1) linked->LoadDeferred(0, nullptr);
    const int32_t last = linked->count_;
    if (r >= 0 && int64_t{last} - start >= DbKeySearch::kShortRange) {
        const int32_t p = FindNumberPartner(field, IsOnDemand(), *linked, r, start, last, next, stamp);
        if (p >= 0) return p;
    }
    return SearchLinked(field, f, *linked, r, start, last, next);
}

bool QemDb::IsLinkPartner(const QemDbField& field, int32_t f, QemDb& linked, int32_t r, int32_t p)
{
    // A plain number link needs one comparison of two cells.
    if (const QemDbField* column = PlainNumberColumn(field, IsOnDemand(), linked)) {
        int64_t own = 0, cell = 0;
        return field.GetNumberKey(r, StoredNumberClass(field), own) &&
               column->GetNumberKey(p, StoredNumberClass(*column), cell) && own == cell &&
               linked.IsRecordLive(p);
    }
    return SearchLinked(field, f, linked, r, p, p, nullptr) == p;
}

int32_t QemDb::SearchLinked(const QemDbField& field, int32_t f, QemDb& linked, int32_t r, int32_t first,
                            int32_t last, int32_t* next)
{
    const bool virtualLink = (field.link.Mode & 1) != 0;
    const int32_t ownKey = virtualLink ? field.refIndex : f;
    // The run's end is worked out only for the caller or the key pairs.
    int32_t next2 = 0;
    int32_t* run = next || virtualLink ? &next2 : nullptr;
    int32_t m = FindKeyMatch(ownKey, field.keyIndex, r, first, last, run, &linked);
    if (m >= 1 && virtualLink) {
        for (const QemDbKeyPair& pair : field.keyPairs) {
            if (!pair.used) continue;
            m = FindKeyMatch(pair.index, pair.linkedIndex, r, m, next2 - 1, &next2, &linked);
            if (m == 0) break;
        }
    }
    if (next) *next = next2;
    return m;
}

int QemDb::KeyClass(const QemDbField* field, bool own, int32_t record, int32_t index)
{
    if (!own) return StorageClass(field);
    if (field->HasDerivedValue() || record < 0) return field->GetBaseType();
    if ((field->link.Mode & 1) && field->link.Status) {
        QemDbCell cell;
        if (GetCell(index, record, &cell, 10) && cell.field) return StorageClass(cell.field);
    }
    return field->GetStorageType();
}

int32_t QemDb::FindKeyMatch(int32_t a, int32_t b, int32_t r, int32_t first, int32_t last, int32_t* next,
                            QemDb* linked)
{
    if (next) *next = 0;
    QemDbField* own = GetField(a);
    QemDbField* other = linked ? linked->GetField(b) : nullptr;
    // Of an on-demand database only the first column is complete.
    if (!own || !other || (linked->IsOnDemand() && b != 0)) return 0;
    const void* value = nullptr;
    if (IsOnDemand() && a != 0 && r >= 0) {
        QemDbCell cell;
        if (GetCell(a, r, &cell, 1)) value = cell.value;
    } else if (own->HasDerivedValue() || r < 0) {
        value = GetValuePtr(a, r, 1);
    } else if ((own->link.Mode & 1) && own->link.Status) {
        QemDbCell cell;
        if (GetCell(a, r, &cell, 10)) value = cell.value;
    } else {
        value = own->GetValuePtr(r);
    }
    if (!value) return 0;
    const int ownClass = KeyClass(own, true, r, a);
    DbKey key = MakeDbKey(ownClass, value);
    const int otherClass = StorageClass(other);
    const bool derived = other->HasDerivedValue();
    if (otherClass == 0 && !derived && other->GetValueSize() > 0 && !other->GetStringPool()) return 0;
    QString keyText;
    if (ownClass == 0) {
        key.text = key.text.left(2047);
        // Values computed for the candidates may reuse the key's storage.
        if (derived) {
            keyText = key.text.toString();
            key.text = keyText;
        }
    }
    const DbKeySearch search(*linked, b, *other, otherClass, key);
    const int32_t i = search.Find(first, last);
    if (i >= 1 && next) *next = search.RunEnd(i, last);
    return i;
}
