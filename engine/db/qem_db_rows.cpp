// Rows across all columns: clearing, copying, appending and moving records
// (every value stored through the setters), comparison, emptiness, serial
// numbers; and the field operations that convert values (replace, ensure,
// delete).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "util/core/zu_decimal.h"
#include "util/core/zu_progress.h"

namespace {

// Locale comparison and memcmp promise only the sign of their result, so it is folded to -1, 0 or
// 1 here. CompareRecordsByFields tests for exactly -1 and 1 and would pass over any other value.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Needs nothing but operator<. Two values of which neither is less count as equal, which for
// doubles includes a NaN against any number.
template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// The size tag that marks a structured cell as set, by base type.
int32_t StructuredSize(int32_t base)
{
    // A result of 0 means the storage has no size tag. CompareValues then reports it as not
    // comparable, and IsRecordNonEmpty does not count it as a value.
    switch (base) {
        case 11:
        case 13:
        case 17:
        case 18:
        case 22:
        case 25:
        case 26:
            return FieldCellSize(base);
        default:
            return 0;
    }
}

// The autoNumber mark alone is not enough; the type must be one that can be counted up.
// GiveNextNumber and RenumberSerials rely on this, because their last branch reads the cell as a
// 32-bit integer without testing the type again.
bool IsAutoType(const QemDbField& f)
{
    return f.autoNumber && (f.Type == kFieldInteger || f.Type == kFieldIntegerZeroForward ||
                            f.Type == kFieldInteger64 || f.Type == kFieldReal || f.Type == kFieldDecimal);
}

}  // namespace

// Returns -1, 0 or 1 for an order and -2 when the values cannot be compared, either because a
// pointer is null or because the storage has no rule here. Callers must keep -2 apart from "less".
int CompareValues(int32_t base, const void* a, const void* b)
{
    if (!a || !b) return -2;
    switch (base) {
        case 0:
            return Sign(QString::localeAwareCompare(QStringView(static_cast<const char16_t*>(a)),
                                                    QStringView(static_cast<const char16_t*>(b))));
        case 1:
        case 12:
            return Order(LoadRecord<int32_t>(a), LoadRecord<int32_t>(b));
        case 3:
            return Order(LoadRecord<int64_t>(a), LoadRecord<int64_t>(b));
        case 4:
        case 16:
            return Order(LoadRecord<double>(a), LoadRecord<double>(b));
        case 5:
            return Order(LoadRecord<int8_t>(a), LoadRecord<int8_t>(b));
        // Cmp answers 0, 1 or 2 for less, equal and greater, so taking one off gives the usual
        // signs. 1.50 against 1.5 gives 1 - 1 = 0, as the scale does not matter.
        case 8:
            return ZuDecimal::Cmp(LoadRecord<DECIMAL>(a), LoadRecord<DECIMAL>(b)) - 1;
        case 15:
            return Order(LoadRecord<uint32_t>(a), LoadRecord<uint32_t>(b));
        // The twelve bytes are ordered as raw bytes. This tells equal from different, but it is
        // not a numeric order: on a little-endian machine a leading integer 256 sorts before 1.
        case 24:
            return Sign(std::memcmp(a, b, 12));
        default: {
            const int32_t size = StructuredSize(base);
            if (!size) return -2;
            // A structured cell is set when its first four bytes hold its own size. Two unset
            // cells are equal whatever their other bytes hold, and a set cell is greater than an
            // unset one.
            const bool setA = LoadRecord<int32_t>(a) == size, setB = LoadRecord<int32_t>(b) == size;
            if (!setA || !setB) return setA == setB ? 0 : setA ? 1 : -1;
            return Sign(std::memcmp(a, b, static_cast<size_t>(size)));
        }
    }
}

// Accepts scratch records, which have negative numbers, as well as ordinary ones. A record out of
// range changes nothing and returns 0.
int QemDb::ClearRecord(int32_t r)
{
    if (!IsRecordInRange(r)) return 0;
    // A zero text reference reads as the empty text and a zero block
    // handle as no block, so zeroing empties every kind of cell without
    // growing the pools.
    for (auto& field : fields_)
        if (uint8_t* cell = field->GetCellPtr(r))
            std::memset(cell, 0, static_cast<size_t>(field->GetValueSize()));
    // Scratch records have no change byte. For an ordinary row the byte is reset to 0, so a
    // cleared row does not count as changed.
    if (r >= 0 && r < static_cast<int32_t>(changes_.size())) changes_[static_cast<size_t>(r)] = 0;
    SetModified(true);
    return 1;
}

// The raw value of `from`'s record `src` stored into (dstField, dst).
int QemDb::StoreRaw(int32_t dstField, int32_t dst, const QemDbField& from, int32_t src)
{
    int32_t size = -1;
    const void* value = from.GetValuePtr(src, &size);
    const int32_t storage = from.GetStorageType();
    // Only the two block storages pass on their byte length; for every other storage SetValue gets
    // -1 as the size.
    if (storage != kFieldBlob && storage != kFieldDbInDb) size = -1;
    return SetValue(dstField, dst, value, 0, size);
}

// Stores the greatest number in the column plus one. The scan starts at row 0, so scratch rows do
// not count, and it runs to count_ + 1, because AppendRecords fills that row before raising
// count_. The old value of dst takes part as well: with rows numbered 1 to 8, renumbering row 4
// gives 9, not 4.
void QemDb::GiveNextNumber(QemDbField& field, int32_t f, int32_t dst)
{
    const int32_t last = std::min(count_ + 1, slots_);
    if (field.Type == kFieldDecimal) {
        // The decimal search starts from zero, so a column with no positive number continues with
        // 1. The integer branches start from the lowest value of their type instead.
        DECIMAL most{};
        for (int32_t i = 0; i <= last; ++i)
            if (const uint8_t* c = field.GetCellPtr(i);
                c && ZuDecimal::Cmp(LoadRecord<DECIMAL>(c), most) == kVARCMP_GT)
                most = LoadRecord<DECIMAL>(c);
        DECIMAL one{}, next{};
        ZuDecimal::FromI4(1, &one);
        // When the sum does not fit a DECIMAL nothing is stored, and dst keeps the number it held.
        if (ZuDecimal::Add(most, one, &next) == kS_OK) SetValue(f, dst, &next, 0);
        return;
    }
    if (field.Type == kFieldInteger64) {
        int64_t most = INT64_MIN;
        for (int32_t i = 0; i <= last; ++i)
            if (const uint8_t* c = field.GetCellPtr(i)) most = std::max(most, LoadRecord<int64_t>(c));
        // At the top of the range the number stays where it is, because adding one would be signed
        // overflow.
        const int64_t next = most == INT64_MAX ? most : most + 1;
        SetValue(f, dst, &next, 0);
    } else if (field.Type == kFieldReal) {
        double most = -HUGE_VAL;
        for (int32_t i = 0; i <= last; ++i)
            if (const uint8_t* c = field.GetCellPtr(i); c && LoadRecord<double>(c) > most)
                most = LoadRecord<double>(c);
        // Fractions are dropped before counting on, so a greatest value of 7.9 is followed by 8.
        const double next = std::trunc(most) + 1;
        SetValue(f, dst, &next, 0);
    } else {
        int32_t most = INT32_MIN;
        for (int32_t i = 0; i <= last; ++i)
            if (const uint8_t* c = field.GetCellPtr(i)) most = std::max(most, LoadRecord<int32_t>(c));
        const int32_t next = most == INT32_MAX ? most : most + 1;
        SetValue(f, dst, &next, 0);
    }
}

// With flag set, dst gets fresh serial numbers; without it, dst keeps the ones it has. Copying a
// record onto itself returns 1 at once and gives no new number even with the flag.
int QemDb::CopyRecordEx(int32_t dst, int32_t src, int flag)
{
    if (dst == src) return 1;
    if (!IsRecordInRange(dst)) return 0;
    // Slot S, the spare row every column keeps, holds no values.
    if (src < kFirstScratch || src > slots_) return ClearRecord(dst);
    for (int32_t f = 0; f < GetFieldCount(); ++f) {
        QemDbField& field = *fields_[static_cast<size_t>(f)];
        // Calculated fields are not stored into. With flag set an auto-number field is copied like
        // the others, and its number is replaced further down.
        if (field.IsCalculated() || (!flag && IsAutoType(field))) continue;
        StoreRaw(f, dst, field, src);
    }
    // The state of the source row is taken over as it is. Scratch records are left out on both
    // sides, since a negative number would index before the start of changes_.
    if (dst >= 0 && src >= 0 && src < static_cast<int32_t>(changes_.size()) &&
        dst < static_cast<int32_t>(changes_.size()))
        changes_[static_cast<size_t>(dst)] = changes_[static_cast<size_t>(src)];
    // Must follow the copy loop, which has just put the source's serial into dst; run earlier, the
    // new number would be overwritten. A serial copied from a scratch record also counts towards
    // the maximum here.
    if (flag)
        for (int32_t f = 0; f < GetFieldCount(); ++f)
            if (IsAutoType(*fields_[static_cast<size_t>(f)]))
                GiveNextNumber(*fields_[static_cast<size_t>(f)], f, dst);
    return 1;
}

// Bit 1 of flags limits the copy to fields with an AttachKey, and bit 2 also writes the time of
// the copy. Unlike CopyRecordEx, both records must be in range, serial numbers are copied as plain
// values, and null flags are carried over.
int QemDb::CopyRecord(int32_t dst, int32_t src, int flags)
{
    if (!IsRecordInRange(src) || !IsRecordInRange(dst)) return 0;
    if (dst == src) return 1;
    QString now;
    // The clock is read once before the loop, so all fields stamped by one copy show the same
    // local time.
    if (flags & 2) {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        now = QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    for (int32_t f = 0; f < GetFieldCount(); ++f) {
        QemDbField& field = *fields_[static_cast<size_t>(f)];
        if (((flags & 1) && field.AttachKey == 0) || field.IsCalculated()) continue;
        StoreRaw(f, dst, field, src);
        if (flags & 2) {
            // The key pair "@<field name>@Date@" names the field that receives the stamp. A
            // missing pair or an unknown name means no stamp, and so does a field skipped above,
            // because the loop never gets this far for it.
            const QString target =
                GetKeyPair(QStringLiteral("@") + field.GetName() + QStringLiteral("@Date@"));
            const int32_t stamp = target.isEmpty() ? -1 : FindField(target);
            if (stamp >= 0) SetValueText(stamp, dst, now, 0);
        }
        // Set after the value, so that the flag ends up as the source's whatever the store did to
        // it.
        if (field.IsNullable()) field.SetNull(dst, field.GetNull(src));
    }
    if (dst >= 0 && src >= 0) changes_[static_cast<size_t>(dst)] = changes_[static_cast<size_t>(src)];
    return 1;
}

// Fields are paired by position, not by name. When the databases have different field counts the
// surplus fields of this one keep their values, as do fields whose storage class differs.
int QemDb::CopyRecordFrom(int32_t dst, int32_t src, QemDb* other)
{
    if (!other || !other->IsRecordInRange(src) || !IsRecordInRange(dst)) return 0;
    const int32_t n = std::min(GetFieldCount(), other->GetFieldCount());
    for (int32_t f = 0; f < n; ++f) {
        const QemDbField& from = *other->GetField(f);
        // Bytes of another storage class would be read as this field's.
        if (from.GetStorageType() != GetField(f)->GetStorageType()) continue;
        StoreRaw(f, dst, from, src);
    }
    return 1;
}

// The map has one entry per field of this database: 0 for no source, n for field n - 1 of the
// other database as a raw value, and -n for the same field by way of text. With the map 0, -1, 0,
// 0 an Integer 77 in the other's field 0 arrives in field 1 as the text "77".
int QemDb::CopyRecordByMap(int32_t dst, int32_t src, QemDb* other, const std::vector<int32_t>& map)
{
    if (!other || !other->IsRecordInRange(src) || !IsRecordInRange(dst)) return 0;
    for (int32_t f = 0; f < GetFieldCount(); ++f) {
        // The map must cover every field. A shorter one ends the copy with 0, and the fields
        // before the gap have already been stored by then.
        if (f >= static_cast<int32_t>(map.size())) return 0;
        const int32_t entry = map[static_cast<size_t>(f)];
        const QemDbField* from = other->GetField(std::abs(entry) - 1);
        if (entry == 0 || !from) continue;
        // A positive entry only asks for the raw copy. If the storage classes differ it goes
        // through text too, since the bytes would mean something else in this field.
        if (entry > 0 && from->GetStorageType() == GetField(f)->GetStorageType()) {
            StoreRaw(f, dst, *from, src);
        } else {
            std::vector<char16_t> text(8193);
            other->GetValueText(std::abs(entry) - 1, src, text.data(), 8193, 0);
            SetValueText(f, dst, QString::fromUtf16(text.data()), 0);
        }
    }
    return 1;
}

// Adds the rows one by one, each a copy of templ with new serial numbers or, without a usable
// template, an empty row. Returns 0 when n is below 1 or the room cannot be reserved.
int QemDb::AppendRecords(int32_t n, int32_t templ)
{
    if (n < 1) return 0;
    if (IsRecordStatusMode()) return AppendStatusRecords(n, templ);
    // Taken before the columns grow, so that templ must name a slot that existed before this call.
    // A negative templ, scratch records included, gives empty rows.
    const int32_t slots0 = slots_;
    if (!ReserveRecords(n)) return 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t r = count_ + 1;
        // CopyRecordEx skips calculated fields, so their cells in the new row would keep whatever
        // the slot held before.
        for (auto& field : fields_) field->ZeroSlots(r, r);
        if (templ >= 0 && templ < slots0)
            CopyRecordEx(r, templ, 1);
        else
            ClearRecord(r);
        // Raised after each row and not once at the end, because GiveNextNumber looks only as far
        // as count_ + 1. Two rows appended where the greatest serial is 5 get 6 and 7.
        count_ = r;
    }
    SetModified(true);
    return 1;
}

// Works like memmove on rows: the ranges may overlap, and source rows that are not overwritten
// keep their values. Returns the number of rows moved, 0 when refused, and n itself when n is
// below 1. The record count is not raised here, even if the destination lies past it.
int32_t QemDb::MoveRecords(int32_t dst, int32_t src, int32_t n)
{
    if (dst < 0 || src < 0 || dst == src) return 0;
    if (n < 1) return n;
    if (!EnsureSlots(std::max(dst, src) + n)) return 0;
    for (int32_t f = 0; f < GetFieldCount(); ++f) {
        QemDbField& field = *fields_[static_cast<size_t>(f)];
        if (field.GetValueSize() <= 0) continue;
        for (int32_t k = 0; k < n; ++k) {
            // Overlapping rows must be read before they are overwritten. Moving 3 rows from 5 to 6
            // therefore runs backwards, 7 to 8, 6 to 7, 5 to 6; forwards, row 5 would end up in
            // all three places.
            const int32_t i = dst < src ? k : n - 1 - k;
            StoreRaw(f, dst + i, field, src + i);
            field.SetNull(dst + i, field.GetNull(src + i));
        }
    }
    // The rows that changed are the destinations.
    for (int32_t k = 0; k < n; ++k) changes_[static_cast<size_t>(dst + k)] |= 1;
    SetModified(true);
    return n;
}

int QemDb::CompareRecords(int32_t a, int32_t b)
{
    std::vector<int32_t> all(static_cast<size_t>(GetFieldCount()));
    for (int32_t f = 0; f < GetFieldCount(); ++f) all[static_cast<size_t>(f)] = f;
    return CompareRecordsByFields(a, b, all);
}

// The first field in the list that differs decides. A result of 0 means equal, but it is also the
// answer for a record out of range and for a list in which nothing can be compared.
int QemDb::CompareRecordsByFields(int32_t a, int32_t b, const std::vector<int32_t>& list)
{
    if (!IsRecordInRange(a) || !IsRecordInRange(b) || a == b) return 0;
    for (int32_t f : list) {
        const QemDbField* field = GetField(f);
        if (!field || field->IsVirtualLink() || field->HasDerivedValue() || field->GetValueSize() <= 0)
            continue;
        // By storage class: a key-link field holds its key, not its type.
        const int c = CompareValues(field->GetStorageType(), field->GetValuePtr(a), field->GetValuePtr(b));
        // A -2 falls through to the next field, so a BLOB in the list has no say in the order.
        if (c == -1 || c == 1) return c;
    }
    return 0;
}

// Stops at the first field that holds a value. What counts as a value depends on the storage
// class; derived and linked fields are left out because they store nothing of the record's own.
int QemDb::IsRecordNonEmpty(int32_t r)
{
    if (!IsRecordInRange(r)) return 0;
    for (const auto& field : fields_) {
        if (field->IsVirtualLink() || field->HasDerivedValue()) continue;
        const uint8_t* cell = field->GetCellPtr(r);
        if (!cell) continue;
        const int32_t storage = field->GetStorageType();
        bool set = false;
        switch (storage) {
            case 0: {
                const auto* text = static_cast<const char16_t*>(field->GetValuePtr(r));
                set = text && text[0] != 0;
                break;
            }
            // For storage 24 only the first four bytes of the cell are looked at.
            case 1:
            case 24:
                set = LoadRecord<int32_t>(cell) != 0;
                break;
            case 3:
                set = LoadRecord<int64_t>(cell) != 0;
                break;
            case 4: {
                const double v = LoadRecord<double>(cell);
                // A DateTime outside these inclusive bounds counts as no value, so 2958466 leaves
                // the record empty. Any other type in this storage needs only to differ from zero.
                set = field->Type == kFieldDateTime ? (v != 0 && v >= -693959 && v <= 2958465) : v != 0;
                break;
            }
            case 16:
                set = LoadRecord<double>(cell) != 0;
                break;
            // These storages have no state that means empty, so a cell counts even when it is
            // zero. One Bool column is enough to make each record non-empty.
            case 5:
            case 12:
            case 15:
                set = true;
                break;
            case 8: {
                const auto d = LoadRecord<DECIMAL>(cell);
                // Only the 96-bit magnitude is tested; a zero is empty whatever its sign and
                // scale.
                set = d.Hi32 != 0 || d.Lo64 != 0;
                break;
            }
            case 30:
            case 31:
                set = field->GetValuePtr(r) != nullptr;
                break;
            default:
                if (const int32_t size = StructuredSize(storage)) set = LoadRecord<int32_t>(cell) == size;
                break;
        }
        if (set) return 1;
    }
    return 0;
}

// Gives a new number to each record whose serial is zero or repeats an earlier one; the first
// holder of a number keeps it. New numbers continue from the greatest in the column: 0, 5, 5, 0
// becomes 6, 5, 7, 8.
void QemDb::RenumberSerials()
{
    bool changed = false;
    const int32_t last = std::min(count_ + 1, slots_);
    for (auto& fp : fields_) {
        QemDbField& field = *fp;
        if (!IsAutoType(field) || !field.GetCellPtr(0)) continue;
        const auto repair = [&](auto zero, auto read, auto write, auto less, auto plusOne) {
            auto most = read(field.GetCellPtr(0));
            // The maximum is complete before the first number is given, and it includes row 0 and
            // the row after the last record. Otherwise a new number could equal one further down.
            for (int32_t i = 1; i <= last; ++i)
                if (const uint8_t* c = field.GetCellPtr(i); c && less(most, read(c))) most = read(c);
            std::vector<decltype(most)> seen;
            for (int32_t r = 1; r <= count_; ++r) {
                uint8_t* c = field.GetCellPtr(r);
                const auto v = read(c);
                // Equality is built from less, since DECIMAL has no operator==; 2 and 2.0 are
                // therefore duplicates. Each record is checked against all numbers kept so far, so
                // the cost grows with the square of the record count.
                const bool duplicate = std::any_of(seen.begin(), seen.end(),
                                                   [&](const auto& s) { return !less(s, v) && !less(v, s); });
                if ((!less(v, zero) && !less(zero, v)) || duplicate) {
                    most = plusOne(most);
                    write(c, most);
                    changed = true;
                } else {
                    // Numbers given above need no entry here: as long as the maximum can still
                    // grow, they are greater than anything read from the column.
                    seen.push_back(v);
                }
            }
        };
        const auto writeAs = [](uint8_t* c, const auto& v) { std::memcpy(c, &v, sizeof v); };
        if (field.Type == kFieldDecimal) {
            repair(
                DECIMAL{}, [](const uint8_t* c) { return LoadRecord<DECIMAL>(c); }, writeAs,
                [](const DECIMAL& x, const DECIMAL& y) { return ZuDecimal::Cmp(x, y) == kVARCMP_LT; },
                [](const DECIMAL& x) {
                    DECIMAL one{}, sum{};
                    ZuDecimal::FromI4(1, &one);
                    return ZuDecimal::Add(x, one, &sum) == kS_OK ? sum : x;
                });
        } else if (field.Type == kFieldInteger64) {
            repair(
                int64_t{0}, [](const uint8_t* c) { return LoadRecord<int64_t>(c); }, writeAs,
                std::less<int64_t>(), [](int64_t x) { return x == INT64_MAX ? x : x + 1; });
        } else if (field.Type == kFieldReal) {
            repair(
                0.0, [](const uint8_t* c) { return LoadRecord<double>(c); }, writeAs, std::less<double>(),
                [](double x) { return std::trunc(x) + 1; });
        } else {
            repair(
                int32_t{0}, [](const uint8_t* c) { return LoadRecord<int32_t>(c); }, writeAs,
                std::less<int32_t>(), [](int32_t x) { return x == INT32_MAX ? x : x + 1; });
        }
    }
    if (changed) SetModified(true);
}

// Returns the index of the field, which for a new one is the field count before adding. If the
// field already has the type, align and charSize are ignored; otherwise its values are converted
// by ReplaceField.
int32_t QemDb::EnsureField(const QString& name, int32_t type, int32_t align, int32_t charSize)
{
    const int32_t index = FindField(name);
    if (index < 0) {
        const int32_t count = GetFieldCount();
        AddNamedField(type, name, align, charSize);
        return count;
    }
    QemDbField* field = GetField(index);
    if (field->Type == type) return index;
    std::unique_ptr<QemDbField> copy = field->Clone();
    if (!copy) return index;
    copy->Type = type;
    copy->Align = align;
    copy->CharSize = charSize;
    ReplaceField(index, *copy, nullptr);
    return index;
}

// Puts a clone of definition at index, in one of two ways. If the stored form changes, the values
// are converted through text into a new column; if not, the new field takes over the old columns
// untouched.
int QemDb::ReplaceField(int32_t index, const QemDbField& definition, ZuProgress* progress)
{
    QemDbField* old = GetField(index);
    if (!old) return 0;
    const bool convert =
        !(old->GetValueSize() == 0 && definition.GetValueSize() == 0) &&
        (old->GetStorageType() != definition.GetStorageType() ||
         old->GetValueSize() != definition.GetValueSize() || old->IsNullable() != definition.IsNullable());
    std::unique_ptr<QemDbField> fresh = definition.Clone();
    if (!fresh) return 0;
    if (convert) {
        // Old and new columns must exist side by side while values are converted, so the new field
        // waits at the end. The pointer old stays valid, because fields_ owns its fields through
        // pointers.
        AppendField(std::move(fresh));
        const int32_t added = GetFieldCount() - 1;
        const int32_t storageCode = old->GetStorageCode();
        if (storageCode >= 0 && storageCode <= 89) old->Type = storageCode;
        const unsigned mask =
            progress ? progress->GetUpdateMask(static_cast<unsigned>(std::max(count_, 0))) : 0;
        const int follow = old->GetValueSize() == 0 ? 1 : 0;
        std::vector<char16_t> text(8193);
        for (int32_t k = kFirstScratch; k <= count_; ++k) {
            // A stop request ends only the conversion. The new field still takes the old one's
            // place, and the rows not reached keep their initial cells.
            if (progress && k > 0 && ZuProgress::IsReportRow(static_cast<unsigned>(k), mask) &&
                progress->SetPos(k, count_))
                break;
            GetValueText(index, k, text.data(), 8193, follow);
            SetValueText(added, k, QString::fromUtf16(text.data()), 0);
        }
        // Moving the last field into this place destroys the old one and leaves an empty pointer
        // at the end, which pop_back removes. The field count is then the same as before.
        fields_[static_cast<size_t>(index)] = std::move(fields_.back());
        fields_.pop_back();
        QemDbField* now = GetField(index);
        if (now->RenderKey) {
            const int32_t t = GetFieldDispType(index);
            if (t != 1 && t != 4 && t != 16 && t != 12 && t != 7 && t != 8 && t != 9 && t != 10)
                now->RenderKey = 0;
        }
        // Kept across Refresh and written back afterwards, so that the refresh cannot change it.
        const uint8_t key = now->RenderKey;
        Refresh(0xFFFF);
        now->RenderKey = key;
        SetModified(true);
        return 1;
    }
    // Both colour flags are worked out before the swap, because the old field is destroyed when
    // fresh takes its place.
    const bool cmykChange = old->Type == kFieldColor && fresh->Type == kFieldColor &&
                            old->GetValueSize() > 0 && (old->cmyk != 0) != (fresh->cmyk != 0);
    const bool wasCmyk = old->cmyk != 0;
    fresh->TakeColumns(*old);
    fields_[static_cast<size_t>(index)] = std::move(fresh);
    PrepareField(index);
    SetModified(true);
    // The column was taken over as it was, so its words are still in the old colour model. Scratch
    // rows are converted too.
    if (cmykChange)
        for (int32_t k = kFirstScratch; k <= count_; ++k) {
            const auto word = static_cast<uint32_t>(GetValueInt(index, k, 1));
            const uint32_t converted = wasCmyk ? CmykToColorRef(word) : ColorRefToCmyk(word);
            SetValueInt(index, k, static_cast<int32_t>(converted));
        }
    return 1;
}

// References held in text-attribute cells are corrected before the field is erased, while index
// and count still describe the same numbering. With field 2 deleted, a reference to 4 becomes 3, 2
// becomes -1 and 1 stays.
int QemDb::DeleteField(int32_t index, int flags)
{
    if (!GetField(index)) return 0;
    const int32_t count = GetFieldCount();
    // A reference to the deleted field refers to no field afterwards.
    const auto remap = [index](int32_t i) { return i < index ? i : i == index ? -1 : i - 1; };
    for (auto& field : fields_) {
        if (field->GetStorageCode() != kFieldTextAttrib) continue;
        const auto fix = [&](int32_t r) {
            if (uint8_t* cell = field->GetCellPtr(r)) {
                const int32_t ref = LoadRecord<int32_t>(cell + 8);
                // The reference lies 8 bytes into the cell. One that names no existing field, such
                // as -1, is left as it is.
                if (ref >= 0 && ref < count) {
                    const int32_t moved = remap(ref);
                    std::memcpy(cell + 8, &moved, 4);
                }
            }
        };
        for (int32_t r = 0; r <= count_; ++r) fix(r);
        // Scratch rows hold references too and would otherwise point at the wrong field after the
        // delete.
        for (int32_t r = -1; r >= kFirstScratch; --r) fix(r);
    }
    fields_.erase(fields_.begin() + index);
    Refresh(0xFFFF);
    SetModified(true);
    // Bit 1 of flags keeps the undo entries; without it they are dropped along with the field.
    if (!(flags & 1)) ClearUndo();
    return 1;
}
