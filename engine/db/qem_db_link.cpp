// Linked-record lookup: the partner of a record in the linked database by
// an equal key, through the field's lookup array when it is right, else by
// a scan; the run of consecutive partners for links with several.

#include <cstring>

#include "engine/db/qem_db.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_profile.h"

namespace {

// QemSystem/DbLinkIndexMode: 1 means an empty lookup entry has no partner.
int32_t LinkIndexMode()
{
    static const int32_t mode =
        ZuProfile::GetInt(QStringLiteral("QemSystem"), QStringLiteral("DbLinkIndexMode"), 0);
    return mode;
}

// A key value of class 0 (text), 1 (int32) or 3 (int64).
struct Key {
    int cls = -1;
    int64_t number = 0;
    QStringView text;
};

Key MakeKey(int cls, const void* value)
{
    Key k;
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

// A text read as a number of the other side's class; false when it holds
// no number at all (so "abc" never matches the key 0).
bool TextNumber(QStringView text, int cls, int64_t& out)
{
    qsizetype end = 0;
    out = cls == 3 ? CrtParse::ToInt64(text, &end) : CrtParse::ToLong(text, &end);
    return end > 0;
}

// 1 equal, 0 different, -1 classes that never compare.
int KeysEqual(const Key& a, const Key& b)
{
    const bool an = a.cls == 1 || a.cls == 3, bn = b.cls == 1 || b.cls == 3;
    if (an && bn) return a.number == b.number ? 1 : 0;
    if (a.cls == 0 && b.cls == 0) return a.text == b.text ? 1 : 0;
    int64_t v;
    if (a.cls == 0 && bn) return TextNumber(a.text, b.cls, v) && v == b.number ? 1 : 0;
    if (an && b.cls == 0) return TextNumber(b.text, a.cls, v) && v == a.number ? 1 : 0;
    return -1;
}

int StorageClass(const QemDbField* field)
{
    return field->HasDerivedValue() ? field->GetBaseType() : field->GetStorageType();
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
    if (field->linkLookup.empty() || r < 0 || r >= static_cast<int32_t>(field->linkLookup.size()))
        return FindLinkedRecordFrom(f, r, 1, next);
    const int32_t p = field->linkLookup[static_cast<size_t>(r)];
    QemDb* linked = FromId(field->linkedDbId);
    // The entry names a record of the linked database: bounded by its
    // count, and confirmed by one comparison before it is trusted.
    if (linked && p >= 1 && p <= linked->GetCount(0)) {
        int32_t run = 0;
        const int32_t q = FindLinkedRecordFrom(f, r, p, next ? &run : nullptr);
        if (q == p) {
            if (next) *next = p + 1;
            return p;
        }
        DropLinkLookup(f);
        return FindLinkedRecordFrom(f, r, 1, next);
    }
    if (LinkIndexMode() == 1) return 0;
    return FindLinkedRecordFrom(f, r, 1, next);
}

int32_t QemDb::FindLinkedRecordFrom(int32_t f, int32_t r, int32_t start, int32_t* next)
{
    QemDbField* field = GetField(f);
    if (!field || field->link.Status != 2 || r < kFirstScratch || r > count_) return 0;
    QemDb* linked = FromId(field->linkedDbId);
    if (!linked) return 0;
    if (linked->GetLoadState() == 1) linked->LoadDeferred(0, nullptr);
    const bool virtualLink = (field->link.Mode & 1) != 0;
    const int32_t ownKey = virtualLink ? field->refIndex : f;
    const int32_t n = linked->GetCount(0);
    int32_t next2 = 0;
    int32_t m = FindKeyMatch(ownKey, field->keyIndex, r, start, n, &next2, linked);
    if (m >= 1 && virtualLink) {
        for (const QemDbKeyPair& pair : field->keyPairs) {
            if (!pair.used) continue;
            m = FindKeyMatch(pair.index, pair.linkedIndex, r, m, next2 - 1, &next2, linked);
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
    QString keyText;
    Key key = MakeKey(ownClass, value);
    if (ownClass == 0) {
        keyText = key.text.left(2047).toString();
        key.text = keyText;
    }
    const int otherClass = StorageClass(other);
    const bool derived = other->HasDerivedValue();
    if (otherClass == 0 && !derived && other->GetValueSize() > 0 && !other->GetStringPool()) return 0;
    // 1 match, 0 no match, -1 no candidate value, -2 classes never compare.
    const auto candidate = [&](int32_t i) {
        const void* v = derived ? linked->GetValuePtr(b, i) : other->GetValuePtr(i);
        if (!v) return -1;
        const int eq = KeysEqual(key, MakeKey(otherClass, v));
        return eq < 0 ? -2 : eq;
    };
    for (int32_t i = std::max(first, 1); i <= last; ++i) {
        const int c = candidate(i);
        if (c == -2) return 0;
        if (c != 1 || !linked->IsRecordLive(i)) continue;
        if (next) {
            int32_t j = i + 1;
            while (j <= last && candidate(j) != 0) ++j;
            *next = j;
        }
        return i;
    }
    return 0;
}
