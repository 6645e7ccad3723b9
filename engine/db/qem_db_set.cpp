// Value setting: raw bytes, texts, integers and reals, each compared with
// what is stored and marked as a change only when it differs. Texts are
// read without the process locale, and a text that does not parse never
// half-writes a cell.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/db/calc/ole_date.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_text_forms.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_decimal.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"

namespace {

// An attachment block opens with this value, and AttachmentSize refuses a block whose first four
// bytes differ.
constexpr uint32_t kAttachmentMagic = 0x017E2FA7u;

// Half away from zero; NaN and values outside int32 give the integer null
// pattern, as the processor's conversion does.
int32_t RoundToInt(double x)
{
    // Shifting by one half and then cutting towards the shift rounds ties outward: 2.5 becomes
    // floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3.
    const double r = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    // Written as a negated range test because a comparison with NaN is false, so NaN takes this
    // return too. Testing for "too small or too large" would let NaN reach the cast, which is
    // undefined for it.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Rounds as RoundToInt does, with INT64_MIN as the answer for NaN and for values out of range.
int64_t RoundToInt64(double x)
{
    const double r = std::trunc(x > 0 ? x + 0.5 : x - 0.5);
    // The upper bound is exclusive, unlike the int32 one: the largest int64 has no exact double,
    // and the literal is 2 to the power 63, already one too many.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// Every NaN bit pattern counts, not just the all-ones one that StoreNullReal writes.
bool IsNan(const uint8_t* cell) { return std::isnan(LoadRecord<double>(cell)); }

// "NUL" or "NULL" in any case: a real cell's null. Compared in place, as a
// copy per value cost a table load dearly.
char16_t UnitOf(QChar c) { return c.unicode(); }
// The step through uint8_t keeps bytes above 0x7F from being sign-extended, so a Latin-1 byte
// gives the same unit as the QChar overload.
char16_t UnitOf(char c) { return static_cast<uint8_t>(c); }

// Works on both UTF-16 and Latin-1 views through UnitOf, so SetValueTextOne and SetValueLatin1
// recognise the same words.
template <class View>
bool IsNullWord(View text)
{
    if (text.size() != 3 && text.size() != 4) return false;
    static const char kWord[] = "NULL";
    // Setting bit 0x20 folds ASCII case, so 'N' (0x4E) and 'n' (0x6E) both give 0x6E. A text of
    // three letters is compared with the first three of the word only.
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((UnitOf(text[i]) | 0x20) != (kWord[i] | 0x20)) return false;
    return true;
}

// The size of an attachment block from its head; 0 when it is not one
// (or does not fit in `available` bytes, when that is known).
int32_t AttachmentSize(const void* data, int32_t available)
{
    // A negative `available` means the length is unknown. The caller must then supply at least 12
    // readable bytes, as the head is read without a length check.
    if (!data || (available >= 0 && available < 12)) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    if (LoadRecord<uint32_t>(p) != kAttachmentMagic) return 0;
    const int32_t payload = LoadRecord<int32_t>(p + 8);
    // The upper limit keeps payload + 12 from overflowing int32 in the next test and in the
    // result.
    if (payload <= 0 || payload > INT32_MAX - 12) return 0;
    // The size counts the 12-byte head: a payload of 100 needs 112 bytes, so with 111 available
    // the block is refused.
    if (available >= 0 && payload + 12 > available) return 0;
    return payload + 12;
}

// Splits at runs of the Circle and ArcArrow separators.
std::vector<QStringView> Tokens(const QString& text, int room, int limit)
{
    // The pieces are views that own no characters, so they must be used while the text behind them
    // is alive.
    return SplitDbText(text, room, u" (,)[];:hwp", limit);
}

// Narrows with saturation, since casting a double beyond float's range is undefined: 1e300 and
// infinity both become the largest float. NaN is passed on before the clamp.
float ToFloat(double x)
{
    if (std::isnan(x)) return static_cast<float>(x);
    return static_cast<float>(std::clamp(x, -3.4028234663852886e38, 3.4028234663852886e38));
}

// The type of v decides how many bytes are written, and the caller keeps at + sizeof v within the
// cell. Copying bytes allows offsets that are not aligned for T, such as the double at 1500 in
// ParseCircle.
template <class T>
void Put(std::vector<uint8_t>& cell, int at, T v)
{
    std::memcpy(cell.data() + at, &v, sizeof v);
}

// Builds the whole 1528-byte record in a separate buffer from 9 to 18 pieces. SetValueTextOne
// copies it to the cell only after this succeeds and the size matches the field's.
bool ParseCircle(const QString& text, std::vector<uint8_t>& cell)
{
    const auto t = Tokens(text, 255, 18);
    if (t.size() < 9) return false;
    // Zero filling matters beyond tidiness: optional pieces that are absent, and bytes that no
    // piece describes, end up as zero.
    cell.assign(1528, 0);
    Put<int32_t>(cell, 0, 1528);
    // The three readers count pieces from 1, so i(1) reads t[0], and callers must check the piece
    // count first.
    const auto i = [&t](size_t k) { return CrtParse::ToLong(t[k - 1]); };
    const auto r = [&t](size_t k) { return CrtParse::ToDouble(t[k - 1]); };
    const auto b = [&t](size_t k) { return static_cast<uint8_t>(CrtParse::ToLong(t[k - 1])); };
    Put(cell, 536, i(1));
    Put(cell, 540, i(2));
    Put(cell, 544, i(3));
    Put(cell, 548, ToFloat(r(4)));
    Put(cell, 1320, i(5));
    cell[1332] = b(6);
    Put(cell, 1324, i(7));
    cell[1328] = b(8);
    Put(cell, 1500, r(9));
    if (t.size() >= 10) Put(cell, 1508, i(10));
    // Pieces 11 to 16 do not land in ascending order: piece 11 goes to byte 1349, piece 12 to 1333
    // and piece 16 to 1350. Each is stored only if the text reaches that far.
    const int byteAt[] = {1349, 1333, 1334, 1335, 1348, 1350};
    for (size_t k = 11; k <= 16 && k <= t.size(); ++k) cell[static_cast<size_t>(byteAt[k - 11])] = b(k);
    if (t.size() >= 17) Put(cell, 1352, ToFloat(r(17)));
    if (t.size() >= 18) cell[555] = b(18);
    return true;
}

// Builds a 140-byte record: its own size in the first four bytes, then three parts of 40 bytes.
// The first 18 pieces are required, six for each part.
bool ParseArcArrow(const QString& text, std::vector<uint8_t>& cell)
{
    const auto t = Tokens(text, 511, 22);
    if (t.size() < 18) return false;
    cell.assign(140, 0);
    Put<int32_t>(cell, 0, 140);
    for (int part = 0; part < 3; ++part) {
        // Part 1, for example, starts at byte 44 and takes t[6] to t[11].
        const int at = 4 + 40 * part;
        const auto k = static_cast<size_t>(6 * part);
        Put(cell, at, CrtParse::ToLong(t[k]));
        Put(cell, at + 4, CrtParse::ToLong(t[k + 1]));
        Put(cell, at + 8, ToFloat(CrtParse::ToDouble(t[k + 2])));
        // The text order differs from the record order here: the fourth piece goes to offset 16
        // and the fifth to offset 12.
        cell[static_cast<size_t>(at + 16)] = static_cast<uint8_t>(CrtParse::ToLong(t[k + 3]));
        Put(cell, at + 12, ToFloat(CrtParse::ToDouble(t[k + 4])));
        Put(cell, at + 20, ToFloat(CrtParse::ToDouble(t[k + 5])));
    }
    // The last three pieces are taken together or not at all, so a text with 19 or 20 pieces
    // leaves all three bytes zero. With 21, part 2 puts t[20] at byte 101.
    if (t.size() >= 21)
        for (int part = 0; part < 3; ++part)
            cell[static_cast<size_t>(4 + 40 * part + 17)] =
                static_cast<uint8_t>(CrtParse::ToLong(t[static_cast<size_t>(18 + part)]));
    return true;
}

// Both pointers must be non-null and end in a zero unit. Lengths are compared first, so the second
// step never reads past the shorter text.
bool TextEquals(const char16_t* stored, const char16_t* text)
{
    return std::char_traits<char16_t>::length(stored) == std::char_traits<char16_t>::length(text) &&
           std::char_traits<char16_t>::compare(stored, text, std::char_traits<char16_t>::length(text)) == 0;
}

// The writer of one cell: stores `size` bytes unless they stand there
// already (or `always`), the record then marked changed; 1.
template <class Mark>
auto CellStore(uint8_t* cell, Mark mark)
{
    // The answer is 1 even when nothing was written, as the cell then holds the wanted value.
    // Callers pass `always` where they have already compared by value or want the change marked
    // regardless. The cell pointer is captured, so use the writer before anything can move the
    // field's storage.
    return [cell, mark](const void* bytes, size_t size, bool always) {
        if (!always && std::memcmp(cell, bytes, size) == 0) return 1;
        std::memcpy(cell, bytes, size);
        mark();
        return 1;
    };
}

}  // namespace

// Without an owner, or for a record in no union, this returns 0 and leaves the list as it was.
int32_t QemDb::GetUnionMembers(int32_t record, std::vector<int32_t>& list) const
{
    if (!owner_) return 0;
    const int32_t u = owner_->FindUnionOf(elmType_, record, nullptr);
    if (u <= 0) return 0;
    owner_->GetUnionMembers(elmType_, u, list);
    return static_cast<int32_t>(list.size());
}

// Entry point for raw values. With kSetUnion the value goes to every member of the record's union,
// otherwise to this record alone. The flag is removed before SetValueOne is called.
int QemDb::SetValue(int32_t f, int32_t r, const void* data, int flags, int32_t dataSize)
{
    if (!GetField(f) || !IsRecordInRange(r)) return 0;
    if (flags & kSetUnion) {
        std::vector<int32_t> members;
        // A union with a single member needs no spreading and falls through to the plain call
        // below.
        if (GetUnionMembers(r, members) > 1) {
            int answer = 0;
            // The answers are combined with OR, so 1 means that at least one member changed, not
            // that all did.
            for (int32_t m : members) answer |= SetValueOne(f, m, data, flags & ~kSetUnion, dataSize);
            return answer;
        }
    }
    return SetValueOne(f, r, data, flags & ~kSetUnion, dataSize);
}

// Gives null for a bad field or record and for a field whose values have no size. It may also be
// null when the field keeps no cells, so callers test the pointer before using `field`.
uint8_t* QemDb::WritableCell(int32_t f, int32_t r, QemDbField** field)
{
    *field = GetField(f);
    if (!*field || !IsRecordInRange(r) || (*field)->GetValueSize() == 0) return nullptr;
    return (*field)->GetCellPtr(r);
}

// Reads `data` according to the storage type: zero-ended UTF-16 for strings, an attachment block
// for blobs, and exactly GetValueSize() bytes for the rest. It returns 0 both for a refusal and
// for a value already stored.
int QemDb::SetValueOne(int32_t f, int32_t r, const void* data, int flags, int32_t dataSize)
{
    QemDbField* field = nullptr;
    uint8_t* cell = WritableCell(f, r, &field);
    if (!cell) return 0;
    const int32_t storage = field->GetStorageType();
    if (storage == kFieldString) {
        const auto* text = static_cast<const char16_t*>(data);
        const auto* stored = static_cast<const char16_t*>(field->GetValuePtr(r));
        // Equal texts leave before the undo step is recorded, so setting the same text twice adds
        // nothing to undo.
        if (stored && text && TextEquals(stored, text)) return 0;
        // Recorded before the write, while the cell still holds the old value.
        if (flags & kSetUndo) RecordUndo(f, r, flags & kSetJoinUndo);
        // This makes a copy of the characters, so the retry after compaction still has its text
        // even if `data` pointed into the pool being rebuilt.
        const QString value = text ? QString::fromUtf16(text) : QString();
        if (!field->SetText(r, &value) && text) {
            // The pool is full of replaced texts: rebuild it and try again.
            if (!field->CompactStringPool() || !field->SetText(r, &value)) {
                // The write did not happen, so its undo step is taken back; otherwise a later undo
                // would meet a step with no change behind it.
                if (flags & kSetUndo) DropLastUndo();
                return 0;
            }
        }
        MarkRecordChanged(r);
        return 1;
    }
    if (storage == kFieldBlob || storage == kFieldDbInDb) {
        if (flags & kSetUndo) RecordUndo(f, r, flags & kSetJoinUndo);
        // Data that is not a valid block gives size 0, and SetBlob then receives null. Blobs are
        // not compared with the stored one, so this path marks the record each time.
        const int32_t size = AttachmentSize(data, dataSize);
        field->SetBlob(r, size > 0 ? data : nullptr, size);
        MarkRecordChanged(r);
        return 1;
    }
    const auto size = static_cast<size_t>(field->GetValueSize());
    // Fixed-size values are compared byte by byte. `dataSize` is not consulted, so the caller must
    // supply the field's full value size.
    if (!data || std::memcmp(cell, data, size) == 0) return 0;
    if (flags & kSetUndo) RecordUndo(f, r, flags & kSetJoinUndo);
    std::memcpy(cell, data, size);
    MarkRecordChanged(r);
    return 1;
}

// Spreads over a union as SetValue does. A null pointer is refused, while an empty text is a real
// input that number fields store as zero with the null flag set.
int QemDb::SetValueText(int32_t f, int32_t r, const QString* text, int flags)
{
    if (!GetField(f) || !IsRecordInRange(r) || !text) return 0;
    if (flags & kSetUnion) {
        std::vector<int32_t> members;
        if (GetUnionMembers(r, members) > 1) {
            int answer = 0;
            for (int32_t m : members) answer |= SetValueTextOne(f, m, *text, flags & ~kSetUnion);
            return answer;
        }
    }
    return SetValueTextOne(f, r, *text, flags & ~kSetUnion);
}

// Common end for texts parsed into a local record: a failed parse leaves the cell, the undo list
// and the change mark alone. A successful one is stored without comparison, and R must be no
// larger than the field's cell.
template <class R>
int QemDb::StoreParsed(int32_t f, int32_t r, int flags, bool ok, const R& parsed)
{
    if (!ok) return 0;
    if (flags & kSetUndo) RecordUndo(f, r, flags & kSetJoinUndo);
    std::memcpy(GetField(f)->GetCellPtr(r), static_cast<const void*>(&parsed), sizeof parsed);
    MarkRecordChanged(r);
    return 1;
}

// Picks the parser by storage code. Unlike SetValueOne, it answers 1 when the value is already
// there, and 0 when the text or the field is refused.
int QemDb::SetValueTextOne(int32_t f, int32_t r, const QString& text, int flags)
{
    QemDbField* field = GetField(f);
    if (!field || field->GetValueSize() == 0) return 0;
    uint8_t* cell = field->GetCellPtr(r);
    if (!cell) return 0;
    // The null flag handed to ChangeCell: 1 for an empty text, 0 for any other. Types that pass -1
    // leave the flag untouched.
    const int e = text.isEmpty() ? 1 : 0;
    const auto change = [&](const void* bytes, size_t size, int nullFlag) {
        return ChangeCell(field, f, r, bytes, size, nullFlag, flags);
    };
    switch (field->GetStorageCode()) {
        case kFieldString:
        case kFieldNumeric: {
            const auto* stored = static_cast<const char16_t*>(field->GetValuePtr(r));
            // Checked here because SetValueOne would answer 0 for an equal text, and this method
            // owes 1.
            if (stored && TextEquals(stored, reinterpret_cast<const char16_t*>(text.utf16()))) return 1;
            return SetValueOne(f, r, text.utf16(), flags, -1) ? 1 : 0;
        }
        case kFieldInteger:
        case kFieldIntegerZeroForward:
        case kFieldEnum:
            // Integers are read as a real and then rounded, so "2.5" stores 3.
            return StoreTextNumber(field, f, r, ZuStr::ToDouble(text), true, e != 0, flags);
        case kFieldInteger64: {
            // Read straight as an integer: a double is exact only up to 2 to the power 53 and
            // would lose 9007199254740993.
            const int64_t p = CrtParse::ToInt64(text);
            return change(&p, 8, e);
        }
        case kFieldReal:
        case kFieldAlpha:
        case kFieldRotation: {
            // The null word has to be tried before the number reader, which would treat it as an
            // ordinary text.
            if (IsNullWord(QStringView(text))) return StoreNullReal(field, f, r, flags);
            const double p =
                (field->flags & QemDbField::kHEX) ? ZuStr::ParseAngle(text) : ZuStr::ToDouble(text);
            return StoreTextNumber(field, f, r, p, false, e != 0, flags);
        }
        case kFieldBool: {
            qsizetype end = 0;
            int32_t p = CrtParse::ToLong(text, &end);
            // A result of 0 may mean a text that is no number. One starting with '0' is left as 0;
            // otherwise a first letter T or Y, or the word "on", gives 1, and anything else stays
            // 0.
            if (p == 0 && !text.startsWith(u'0')) {
                const QChar c = text.isEmpty() ? QChar() : text.at(0);
                if (c == u'T' || c == u't' || c == u'Y' || c == u'y' ||
                    text.compare(QStringLiteral("on"), Qt::CaseInsensitive) == 0)
                    p = 1;
            }
            if (int32_t{cell[0]} == p) return 1;
            const auto b = static_cast<uint8_t>(p);
            return change(&b, 1, -1);
        }
        case kFieldDegree: {
            const double p = ZuStr::ParseAngle(text);
            // Compared by value, so a stored -0.0 counts as equal to 0.0 although the bytes
            // differ.
            if (LoadRecord<double>(cell) == p) return 1;
            return change(&p, 8, -1);
        }
        case kFieldFraction: {
            // Only a cell that holds the whole pair takes a fraction.
            if (field->GetValueSize() < 8) return 0;
            const int64_t p = ZuStr::ParseFraction(text);
            return change(&p, 8, -1);
        }
        case kFieldDecimal: {
            DECIMAL p{};
            // Bad input never becomes data: only the empty text stands for
            // the zero (and null) value.
            // Grouping commas of the integer part are read as the system's
            // own decimal conversion reads them.
            QString plain = text;
            const qsizetype point = plain.indexOf(u'.');
            // Walks backwards so that a removal does not shift the positions still to visit:
            // "1,234,567.5" becomes "1234567.5". A comma after the point is left for FromStr to
            // judge.
            for (qsizetype k = (point < 0 ? plain.size() : point) - 1; k >= 0; --k)
                if (plain[k] == u',') plain.remove(k, 1);
            // An empty text skips the parser and stores the zeroed DECIMAL with the null flag set.
            if (!e && ZuDecimal::FromStr(plain, &p) != kS_OK) return 0;
            return change(&p, 16, e);
        }
        case kFieldMask:
        case kFieldTextAlign: {
            const auto p = static_cast<uint8_t>(CrtParse::ToLong(text));
            return change(&p, 1, -1);
        }
        case kFieldDateTime: {
            const double p = OleDate::Parse(text, field->DateTimeTypeEx);
            if (LoadRecord<double>(cell) == p) return 1;
            return change(&p, 8, -1);
        }
        case kFieldFontFace: {
            DbFontFaceRecord rec;
            // The record is passed by reference, so it does not matter in which order the
            // arguments are evaluated: StoreParsed reads it after the parse has filled it.
            return StoreParsed(f, r, flags, ParseFontFaceText(text, rec) != 0, rec);
        }
        case kFieldColor: {
            // Starts from the stored colour, so anything the parser does not assign keeps its
            // present value.
            uint32_t value = LoadRecord<uint32_t>(cell);
            return StoreParsed(f, r, flags, ParseColorText(text, value, field->cmyk) != 0, value);
        }
        case kFieldTextSize: {
            DbTextSizeRecord rec;
            return StoreParsed(f, r, flags, ParseTextSizeText(text, rec) != 0, rec);
        }
        case kFieldTextBox:
        case kFieldChart: {
            DbTextBoxRecord rec;
            return StoreParsed(f, r, flags, ParseTextBoxText(text, rec) != 0, rec);
        }
        case kFieldScaleCtrl: {
            DbScaleCtrlRecord rec;
            return StoreParsed(f, r, flags, ParseScaleCtrlText(text, rec) != 0, rec);
        }
        case kFieldTextAttrib: {
            DbTextAttribRecord rec;
            return StoreParsed(f, r, flags, ParseTextAttribText(text, rec) != 0, rec);
        }
        case kFieldCircle:
        case kFieldArcArrow: {
            std::vector<uint8_t> parsed;
            const bool ok = field->GetStorageCode() == kFieldCircle ? ParseCircle(text, parsed)
                                                                    : ParseArcArrow(text, parsed);
            // The size test guards the copy below, which would otherwise overrun a cell smaller
            // than the parsed record.
            if (!ok || parsed.size() != static_cast<size_t>(field->GetValueSize())) return 0;
            if (flags & kSetUndo) RecordUndo(f, r, flags & kSetJoinUndo);
            std::memcpy(cell, parsed.data(), parsed.size());
            MarkRecordChanged(r);
            return 1;
        }
        default:
            return 0;
    }
}

// Writes a cell and its null flag as one change with one undo step. A nullFlag of -1 means that
// the flag is neither compared nor set. The field must have a cell for the record.
int QemDb::ChangeCell(QemDbField* field, int32_t f, int32_t r, const void* bytes, size_t size, int nullFlag,
                      int flags)
{
    uint8_t* cell = field->GetCellPtr(r);
    // The flag counts as part of the value: a null integer holding 0 that receives the text "0"
    // has equal bytes, yet goes on so that its flag is cleared.
    if (std::memcmp(cell, bytes, size) == 0 && (nullFlag < 0 || field->GetNull(r) == nullFlag)) return 1;
    if (flags & kSetUndo) RecordUndo(f, r, flags & kSetJoinUndo);
    std::memcpy(cell, bytes, size);
    if (nullFlag >= 0) field->SetNull(r, nullFlag);
    MarkRecordChanged(r);
    return 1;
}

// Shared by the QString and Latin-1 paths, so both round, compare and set the null flag alike.
int QemDb::StoreTextNumber(QemDbField* field, int32_t f, int32_t r, double p, bool integer, bool empty,
                           int flags)
{
    const int e = empty ? 1 : 0;
    if (integer) {
        const int32_t v = RoundToInt(p);
        return ChangeCell(field, f, r, &v, 4, e, flags);
    }
    const uint8_t* cell = field->GetCellPtr(r);
    // A comparison by value comes before the byte comparison in ChangeCell, so replacing -0.0 with
    // 0.0 is no change if the null flag also agrees.
    if (!IsNan(cell) && LoadRecord<double>(cell) == p && field->GetNull(r) == e) return 1;
    return ChangeCell(field, f, r, &p, 8, e, flags);
}

// The null of a real cell is a NaN in the cell itself, so the separate null flag is left as it is.
int QemDb::StoreNullReal(QemDbField* field, int32_t f, int32_t r, int flags)
{
    if (IsNan(field->GetCellPtr(r))) return 1;
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return ChangeCell(field, f, r, ones, 8, -1, flags);
}

// Shortcut for loading plain numbers without building a QString. Whatever it cannot handle,
// including union writes, bad records and other storage types, goes through SetValueText.
int QemDb::SetValueLatin1(int32_t f, int32_t r, QByteArrayView text, int flags)
{
    QemDbField* field = GetField(f);
    // The number readers of texts strip commas, divide at a slash and read
    // at most 990 characters: such texts take the general path.
    const bool plainNumber = field && !(flags & kSetUnion) && IsRecordInRange(r) &&
                             field->GetValueSize() > 0 && text.size() <= 990 && !text.contains(',') &&
                             !text.contains('/');
    if (plainNumber && field->GetCellPtr(r)) {
        switch (field->GetStorageCode()) {
            case kFieldInteger:
            case kFieldIntegerZeroForward:
            case kFieldEnum:
                return StoreTextNumber(field, f, r, ZuXml::ParseDouble(text), true, text.isEmpty(), flags);
            case kFieldReal:
            case kFieldAlpha:
            case kFieldRotation:
                // These fields read their text as an angle, which only the general path does.
                if (field->flags & QemDbField::kHEX) break;
                if (IsNullWord(text)) return StoreNullReal(field, f, r, flags);
                return StoreTextNumber(field, f, r, ZuXml::ParseDouble(text), false, text.isEmpty(), flags);
            default:
                break;
        }
    }
    return SetValueText(f, r, QString::fromLatin1(text), flags);
}

// Takes no flags, so it records no undo step and does not spread over a union. The integer is
// converted to the cell's own layout before being stored.
int QemDb::SetValueInt(int32_t f, int32_t r, int32_t i)
{
    QemDbField* field = nullptr;
    uint8_t* cell = WritableCell(f, r, &field);
    if (!cell) return 0;
    const auto store = CellStore(cell, [this, r] { MarkRecordChanged(r); });
    switch (field->GetStorageCode()) {
        case kFieldString:
        case kFieldNumeric: {
            const QString text = QString::number(i);
            return SetValue(f, r, text.utf16(), 0);
        }
        case kFieldInteger:
        case kFieldIntegerZeroForward:
        case kFieldTextAlign:
        case kFieldEnum:
            return store(&i, 4, false);
        case kFieldInteger64: {
            // Widened first, as the writer copies raw bytes: passing &i with size 8 would read
            // beyond the int.
            const int64_t v = i;
            return store(&v, 8, false);
        }
        case kFieldReal:
        case kFieldAlpha:
        case kFieldRotation:
        case kFieldDegree:
        case kFieldDateTime: {
            const double v = i;
            return store(&v, 8, false);
        }
        case kFieldBool: {
            if (int32_t{cell[0]} == i) return 1;
            const auto b = static_cast<uint8_t>(i);
            // `always` is set since the comparison has just been made on the line above.
            return store(&b, 1, true);
        }
        case kFieldMask: {
            const auto b = static_cast<uint8_t>(i);
            return store(&b, 1, false);
        }
        case kFieldFraction: {
            if (field->GetValueSize() < 8) return 0;
            DbFraction v;
            v.SetInt(i);
            // Compared by value, so a stored pair that already amounts to i is kept as written
            // instead of being replaced by another form of it.
            if (LoadRecord<DbFraction>(cell).ToDouble() == i) return 1;
            return store(&v, 8, true);
        }
        case kFieldDecimal: {
            DECIMAL v{};
            ZuDecimal::FromI4(i, &v);
            return store(&v, 16, false);
        }
        case kFieldColor:
            return store(&i, 4, true);
        default:
            return 0;
    }
}

// The counterpart of SetValueInt for reals, also without undo or union. Whole-number fields go
// through the rounding helpers, so 2.5 stores 3 and NaN stores the integer null pattern.
int QemDb::SetValueDouble(int32_t f, int32_t r, double x)
{
    QemDbField* field = nullptr;
    uint8_t* cell = WritableCell(f, r, &field);
    if (!cell) return 0;
    const auto store = CellStore(cell, [this, r] { MarkRecordChanged(r); });
    switch (field->GetStorageCode()) {
        case kFieldString: {
            const QString text = ZuStr::FormatDouble(x, 3);
            return SetValue(f, r, text.utf16(), 0);
        }
        case kFieldNumeric: {
            const QString text = ZuStr::FormatDouble(x, field->Disp2);
            return SetValue(f, r, text.utf16(), 0);
        }
        case kFieldInteger:
        case kFieldIntegerZeroForward:
        case kFieldTextAlign:
        case kFieldEnum: {
            const int32_t v = RoundToInt(x);
            return store(&v, 4, false);
        }
        case kFieldInteger64: {
            const int64_t v = RoundToInt64(x);
            return store(&v, 8, false);
        }
        case kFieldReal:
        case kFieldAlpha:
        case kFieldRotation:
        case kFieldDegree:
            // NaN equals nothing, itself included, so setting NaN writes and marks the record even
            // if the cell already holds one.
            if (LoadRecord<double>(cell) == x) return 1;
            return store(&x, 8, true);
        case kFieldBool: {
            const int32_t v = RoundToInt(x);
            if (int32_t{cell[0]} == v) return 1;
            const auto b = static_cast<uint8_t>(v);
            return store(&b, 1, true);
        }
        case kFieldMask: {
            const auto b = static_cast<uint8_t>(RoundToInt(x));
            return store(&b, 1, false);
        }
        case kFieldFraction: {
            if (field->GetValueSize() < 8) return 0;
            if (LoadRecord<DbFraction>(cell).ToDouble() == x) return 1;
            DbFraction v;
            v.SetDouble(x);
            return store(&v, 8, true);
        }
        case kFieldDecimal: {
            DECIMAL v{};
            // A value that the conversion refuses leaves the cell and the change mark untouched.
            if (ZuDecimal::FromR8(x, &v) != kS_OK) return 0;
            return store(&v, 16, false);
        }
        case kFieldColor: {
            const int32_t v = RoundToInt(x);
            return store(&v, 4, true);
        }
        case kFieldTextSize: {
            // The whole record is replaced, so only the tag and H come from here and other members
            // take what the record's construction gives them.
            DbTextSizeRecord rec;
            rec.tag = 40;
            rec.H = x;
            return store(&rec, sizeof rec, true);
        }
        case kFieldDateTime:
            return store(&x, 8, true);
        default:
            return 0;
    }
}
