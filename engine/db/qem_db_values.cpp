// Value access: (field, record) resolved into a value cell through rank
// classes, calculated fields and database links, and the cell turned into
// a number, a colour or a text.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_text_forms.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_decimal.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"

namespace {

// What a field without cells of its own (derived, or a virtual link not
// followed) reads: zeros as long as the longest value any type lays out
// (1528 bytes), since its value is read as its type.
const uint8_t kZeroValue[2048] = {};

// One calculator serves the whole process, not one per database. While its function pointers are
// empty, compiling and evaluating answer 0.
QemDb::Calculator g_calculator;

// Fixes the size of the ring blocks. Both numbers are also used as strides and as the wrap limit,
// so they must not change while a database holds ring buffers.
struct RingSize {
    int32_t textLength;  // L: characters of one text slot
    int32_t slotCount;   // R
};

// Read once per process. L = DbCalcStrLen + 1 within 128..16384; R =
// DbCalcRoundNum within 1..256 (0 slots would divide by zero).
const RingSize& Ring()
{
    // Initialised on the first call, so a setting changed later has no effect until the process
    // restarts. With the defaults a text slot holds 1023 + 1 = 1024 characters and the ring has 64
    // slots.
    static const RingSize size = [] {
        const QString env = QStringLiteral("SystemEnvMgr");
        // Widened to 64 bits before 1 is added, so a setting of 2147483647 ends at the upper limit
        // instead of overflowing.
        const int64_t length = int64_t{ZuProfile::GetInt(env, QStringLiteral("DbCalcStrLen"), 1023)} + 1;
        const int32_t count = ZuProfile::GetInt(env, QStringLiteral("DbCalcRoundNum"), 64);
        return RingSize{static_cast<int32_t>(std::clamp<int64_t>(length, 128, 16384)),
                        std::clamp(count, 1, 256)};
    }();
    return size;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. Results outside int32 give
// INT32_MIN.
int32_t RoundHalfAway(double x)
{
    // The shift by 0.5 has to go away from zero; floor(x + 0.5) alone would turn -2.5 into -2.
    const double r = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    // Written as a negated range test so that NaN, which fails both comparisons, is caught before
    // the cast.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// The record's own cell of a field with cells or a link.
QemDbCell OwnCell(QemDb* db, QemDbField* field, int32_t f, int32_t r)
{
    // Follows no link and evaluates nothing. The value points into the field's storage, or at the
    // shared zeros when the field has no cells.
    QemDbCell own;
    own.db = db;
    own.field = field;
    own.fieldIndex = f;
    own.record = r;
    own.value = field->GetValueSize() > 0 ? field->GetValuePtr(r) : kZeroValue;
    own.isNull = static_cast<uint8_t>(field->GetNull(r));
    return own;
}

// Room counts char16_t units including the terminator and must be above 0. The buffer starts
// zeroed, so a formatter that writes nothing leaves an empty text.
QString CellText(const QemDbField* field, const void* value, int room)
{
    std::vector<char16_t> buffer(static_cast<size_t>(room));
    field->FormatValue(value, buffer.data(), room);
    return QString::fromUtf16(buffer.data());
}

}  // namespace

// Replaces the calculator of every database at once; passing an empty one switches evaluation off.
void QemDb::SetCalculator(const Calculator& calculator) { g_calculator = calculator; }

// Answers 0 without calling out when no compile function is set or the field does not exist.
int QemDb::CompileFieldCalc(int32_t f)
{
    return g_calculator.compile && GetField(f) ? g_calculator.compile(*this, f) : 0;
}

// Clears both outputs before any check, so a caller that gets 0 still finds 0 and an empty text.
// GetCell reads the answer as 0 for a failure, 2 for a text result and otherwise a number.
int QemDb::EvalFieldCalc(int32_t f, int32_t r, double* x, char16_t* text, int32_t room)
{
    if (x) *x = 0;
    if (text && room > 0) text[0] = 0;
    if (!g_calculator.evaluate || !GetField(f)) return 0;
    return g_calculator.evaluate(*this, f, r, x, text, room);
}

// Allocates on the first computed read and does nothing afterwards. The blocks are not resized
// here again, so pointers handed out in cells keep pointing into live memory.
void QemDb::PrepareCalcRing()
{
    if (!ringNumbers_.empty()) return;
    const RingSize& ring = Ring();
    // 16 bytes per slot, the size of a DECIMAL, the widest value put here. Plain numbers step by 8
    // bytes and so stay within the first half.
    ringNumbers_.assign(static_cast<size_t>(ring.slotCount) * 16, 0);
    const size_t chars = static_cast<size_t>(ring.slotCount + 1) * static_cast<size_t>(ring.textLength);
    ringTextA_.assign(chars, 0);
    // Remembers how many characters of each block A slot are in use, so the next text has to clear
    // no more than its predecessor left.
    ringUsedA_.assign(static_cast<size_t>(ring.slotCount + 1), 0);
    ringTextB_.assign(chars, 0);
}

// Writes at the current ring position without moving it; the caller advances the ring. The 16
// bytes are stored even when the text does not parse, and the answer tells which case it was.
int QemDb::RingStoreDecimal(const QString& text)
{
    PrepareCalcRing();
    DECIMAL d{};
    const int ok = ZuDecimal::FromStr(text, &d) == kS_OK ? 1 : 0;
    std::memcpy(ringNumbers_.data() + static_cast<size_t>(ringIndex_) * 16, &d, 16);
    return ok;
}

// Caches the index of the field named by the rank definition. ComputeRank reads the cached index
// alone, so this has to run again when that field moves or is renamed. An unknown name leaves a
// negative index, which ranks as 0.
bool QemDb::ResolveRankRef(int32_t f)
{
    QemDbField* field = GetField(f);
    if (!field || !field->IsRankField() || !field->rank) return false;
    field->rank->refIndex = FindField(SlotText(field->rank->refField));
    return field->rank->refIndex >= 0;
}

// Classifies the value of the referenced field. The first matching entry wins, so the order of
// entries matters. No match, an unresolved reference or a field that refers to itself gives 0.
int32_t QemDb::ComputeRank(int32_t f, int32_t r)
{
    const QemDbField* field = GetField(f);
    if (!field || !field->HasRankDefinition()) return 0;
    const int32_t g = field->rank->refIndex;
    if (g < 0 || g >= GetFieldCount() || g == f) return 0;
    // Depth 10 follows links, so a field can be ranked by a value that lives in another database.
    const double v = GetValueDouble(g, r, 10);
    const auto& entries = field->rank->entries;
    for (size_t k = 0; k < entries.size(); ++k) {
        const QemDbRankEntry& e = entries[k];
        const bool last = k + 1 == entries.size();
        // Ranges exclude their upper bound, except for the last entry in the list. With 0..10 as
        // rank 1 and 10..20 as rank 2, 10 gives 2, 20 gives 2 and 20.5 gives 0. NaN fails the
        // comparisons and gives 0.
        if (e.Range0 <= v && (v < e.Range1 || (last && v <= e.Range1))) return e.Rank;
    }
    return 0;
}

// Answers 0 when there is no cell, 2 when the value asked for was reached, and 1 when a link could
// not be followed and the cell holds the last own value. d limits the depth: each field with cells
// of its own uses up one level. The pointer in the cell is borrowed: a computed value is
// overwritten once the ring comes round, an on-demand value by the next fetch, so copy what must
// last.
int QemDb::GetCell(int32_t f, int32_t r, QemDbCell* cell, int32_t d)
{
    QemDbField* field = GetField(f);
    if (!field || !cell || !IsRecordInRange(r)) return 0;
    const int32_t s = field->GetValueSize();
    cell->db = this;
    cell->field = field;
    cell->fieldIndex = f;
    cell->record = r;
    cell->value = s > 0 ? field->GetValuePtr(r) : kZeroValue;
    cell->isNull = static_cast<uint8_t>(field->GetNull(r));
    // Row 0 is the landing place for fetched records, so value and null flag are taken from there
    // again after the fetch. Field 0 is exempt and keeps reading its own row.
    if (s > 0 && r >= 0 && f != 0 && IsOnDemand()) {
        // The record's values come from the file into row 0.
        if (!FetchRecord(r)) {
            cell->value = nullptr;
            return 0;
        }
        cell->value = field->GetValuePtr(0);
        cell->isNull = static_cast<uint8_t>(field->GetNull(0));
    }
    if (field->IsRankField() && field->calcOff == 0) {
        PrepareCalcRing();
        // Ranked before the slot address is taken, because reading the referenced field may itself
        // use a ring slot and move the index.
        const int32_t rank = ComputeRank(f, r);
        uint8_t* slot = ringNumbers_.data() + static_cast<size_t>(ringIndex_) * 8;
        std::memcpy(slot, &rank, 4);
        cell->value = slot;
        ringIndex_ = (ringIndex_ + 1) % Ring().slotCount;
        return 2;
    }
    if (field->IsCalculated()) {
        PrepareCalcRing();
        const RingSize& ring = Ring();
        const size_t textAt = static_cast<size_t>(ringIndex_) * static_cast<size_t>(ring.textLength);
        char16_t* t = ringTextB_.data() + textAt;
        double x = 0;
        const int k = EvalFieldCalc(f, r, &x, t, ring.textLength);
        // Ends the text inside the slot even if the evaluator filled it completely; the length
        // search below relies on it.
        t[ring.textLength - 1] = 0;
        // Read where it lies: the slot is written again only after its
        // last reading below.
        const QString text = k == 2 ? QString::fromRawData(reinterpret_cast<const QChar*>(t),
                                                           std::char_traits<char16_t>::length(t))
                                    : QString();
        const int32_t b = GetFieldTypeEx(f, 1, 0);
        // Only the number kinds below take a text result's number.
        const bool numberKind = b == 1 || b == 12 || b == 15 || b == 4 || b == 16 || b == 3 || b == 5;
        // A colour text is first tried as three parts, so "255:0:0" gives 255; other texts are
        // read as one number.
        if (k == 2 && numberKind) {
            uint32_t color = 0;
            x = b == kFieldColor && ParseRgbText(text, color) ? static_cast<double>(color)
                                                              : ZuStr::ToDouble(text);
        }
        uint8_t* number = ringNumbers_.data() + static_cast<size_t>(ringIndex_) * 8;
        char16_t* a = ringTextA_.data() + textAt;
        const auto putRecord = [&](const void* record, size_t size, bool fits) {
            // A record longer than a text slot goes to block A's slot.
            char16_t* slot = fits ? t : a;
            std::memcpy(slot, record, size);
            cell->value = slot;
            if (!fits) {
                int32_t& used = ringUsedA_[static_cast<size_t>(ringIndex_)];
                used = std::max(used, static_cast<int32_t>((size + 1) / 2));
            }
        };
        switch (b) {
            case 1:
            case 12:
            case 15: {
                const int32_t v = RoundHalfAway(x);
                std::memcpy(number, &v, 4);
                cell->value = number;
                break;
            }
            case 4:
            case 16:
                std::memcpy(number, &x, 8);
                cell->value = number;
                break;
            case 3: {
                // Cuts towards zero, so 2.7 gives 2. The bound lies just below 2^63, beyond which
                // the cast would be undefined; such values, infinities and NaN give 0.
                const int64_t v = std::isfinite(x) && std::fabs(x) < 9.2e18 ? static_cast<int64_t>(x) : 0;
                std::memcpy(number, &v, 8);
                cell->value = number;
                break;
            }
            case 5: {
                // Also cuts towards zero, with a bound just below the int32 limit: -1.9 gives -1
                // and 3e9 gives 0.
                const int32_t v = std::isfinite(x) && std::fabs(x) < 2.1e9 ? static_cast<int32_t>(x) : 0;
                std::memcpy(number, &v, 4);
                cell->value = number;
                break;
            }
            case 8:
                RingStoreDecimal(text);
                cell->value = ringNumbers_.data() + static_cast<size_t>(ringIndex_) * 16;
                break;
            case 11: {
                DbFontFaceRecord rec;
                // A text that is no complete font description is taken as a bare face name, put
                // into the database's own font.
                if (!ParseFontFaceText(text, rec)) {
                    rec = DbFontFaceRecord{};
                    rec.tag = 108;
                    rec.font = font_;
                    // Cleared whole, so a shorter name leaves no tail of the old one behind. The
                    // cut at 31 keeps room for the terminator.
                    std::fill(std::begin(rec.font.lfFaceName), std::end(rec.font.lfFaceName), u'\0');
                    SetSlotText(rec.font.lfFaceName, text.left(31));
                }
                putRecord(&rec, sizeof rec, true);
                break;
            }
            case 13: {
                DbTextSizeRecord rec;
                ParseTextSizeText(text, rec);
                putRecord(&rec, sizeof rec, true);
                break;
            }
            case 24: {
                DbScaleCtrlRecord rec;
                ParseScaleCtrlText(text, rec);
                putRecord(&rec, sizeof rec, true);
                break;
            }
            case 22: {
                DbTextBoxRecord rec;
                ParseTextBoxText(text, rec);
                putRecord(&rec, sizeof rec, ring.textLength > 104);
                break;
            }
            case 25: {
                DbTextAttribRecord rec;
                ParseTextAttribText(text, rec);
                putRecord(&rec, sizeof rec, ring.textLength > 316);
                break;
            }
            default: {
                // A text result is shown as it is, a number with 15 digits. Testing for 0 first
                // also turns -0.0 into a plain "0".
                const QString shown = k == 2   ? text
                                      : x == 0 ? QStringLiteral("0")
                                               : ZuStr::FormatDouble(x, 15);
                int32_t& used = ringUsedA_[static_cast<size_t>(ringIndex_)];
                used = PutSlotText(a, ring.textLength, shown, used);
                cell->value = a;
                break;
            }
        }
        // A failed evaluation is no value: a depth that reads 0 on a chart
        // would be taken for data.
        cell->isNull = k == 0 ? 1 : 0;
        // A failed evaluation has x = 0 and was just written as "0"; emptying it serves readers
        // that do not look at isNull.
        if (k == 0 && cell->value == a) a[0] = 0;
        // Moves on last, so the value just handed out stays until the ring has gone round once
        // more.
        ringIndex_ = (ringIndex_ + 1) % ring.slotCount;
        return 2;
    }
    // The own cell uses up one level: d = 1 stops at the key itself. A field without cells pays
    // nothing here, so with d = 1 its link is still followed.
    if (s > 0) --d;
    if (d <= 0 || field->link.Status == 0) return 2;
    // The guard is set while this database is already following a link. Coming back here through a
    // cycle therefore ends with the own value instead of recursing on.
    if (linkGuard_ || field->link.Status != 2) return 1;
    QemDb* linked = FromId(field->linkedDbId);
    if (!linked) return 1;
    const int32_t p = FindLinkedRecord(f, r);
    if (p <= 0) return 1;
    linkGuard_ = 1;
    const int answer = linked->GetCell(field->mapIndex, p, cell, d);
    linkGuard_ = 0;
    return answer;
}

// Appends to cells without clearing it. Where GetCell takes the first partner, this gathers the
// partners of the whole run, each through the same depth and guard rules.
int QemDb::GetCells(int32_t f, int32_t r, std::vector<QemDbCell>& cells, int32_t d)
{
    QemDbField* field = GetField(f);
    if (!field || !IsRecordInRange(r)) return 0;
    if (field->HasDerivedValue()) {
        QemDbCell cell;
        const int answer = GetCell(f, r, &cell, d);
        if (answer) {
            cell.isNull = 0;
            cells.push_back(cell);
        }
        return answer;
    }
    const QemDbCell own = OwnCell(this, field, f, r);
    if (field->GetValueSize() > 0) --d;
    const auto ownOnly = [&](int answer) {
        cells.push_back(own);
        return answer;
    };
    if (d <= 0 || field->link.Status == 0) return ownOnly(2);
    if (linkGuard_ || field->link.Status != 2) return ownOnly(1);
    QemDb* linked = FromId(field->linkedDbId);
    if (!linked) return ownOnly(1);
    // Answers 1 without adding a cell, so callers must test for an empty list as well as for 0.
    if (!IsAlive(linked)) return 1;
    int32_t next = 0;
    const int32_t p = FindLinkedRecord(f, r, &next);
    if (p <= 0) return ownOnly(1);
    int answer = 0;
    // The run is half open: p = 4 and next = 7 read records 4, 5 and 6.
    for (int32_t q = p; q < next; ++q) {
        linkGuard_ = 1;
        answer = std::max(answer, linked->GetCells(field->mapIndex, q, cells, d));
        linkGuard_ = 0;
        // The run starts at a live record but may hold dead ones further on; their cell is taken
        // out again.
        if (!cells.empty() && !cells.back().db->IsRecordLive(cells.back().record)) cells.pop_back();
    }
    return answer;
}

// Follows the reference field within the same database, not the link: for a virtual link it gives
// the key, not the partner's value. fieldOut names the field whose type the bytes have.
const void* QemDb::GetValuePtr(int32_t f, int32_t r, int follow, QemDbField** fieldOut)
{
    QemDbField* field = GetField(f);
    if (!field || !IsRecordInRange(r)) return nullptr;
    if (fieldOut) *fieldOut = field;
    if (field->GetValueSize() > 0) return field->GetValuePtr(r);
    if (field->HasDerivedValue()) {
        QemDbCell cell;
        return GetCell(f, r, &cell, 0) ? cell.value : nullptr;
    }
    if (follow && (field->link.Mode & 1)) {
        const int32_t g = field->refIndex;
        // A field that refers to itself would recurse without end.
        if (g == f || !GetField(g)) return nullptr;
        return GetValuePtr(g, r, 1, fieldOut);
    }
    return nullptr;
}

// A null value answers 1 with an empty text; 0 means the cell could not be reached.
int QemDb::GetValueText(int32_t f, int32_t r, char16_t* buffer, int size, int follow)
{
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    QemDbCell cell;
    if (!GetCell(f, r, &cell, follow ? 10 : 1)) return 0;
    if (!cell.isNull) cell.field->FormatValue(cell.value, buffer, size);
    return 1;
}

// Longer texts are limited to this buffer, 2559 characters and the terminator.
QString QemDb::GetValueText(int32_t f, int32_t r, int follow)
{
    char16_t buffer[2560];
    GetValueText(f, r, buffer, 2560, follow);
    return QString::fromUtf16(buffer);
}

// Joins the texts of all partners. The asking field does the formatting, even when the value
// belongs to a field of the linked database. Null and empty values are left out together with
// their separator.
int QemDb::GetValueTextMulti(int32_t f, int32_t r, char16_t* buffer, int size, int follow,
                             const char16_t* separator)
{
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    QemDbField* field = GetField(f);
    if (!field) return 0;
    const auto show = [field, buffer, size](const QemDbCell& cell) {
        if (!cell.isNull) field->FormatDisplayText(cell.field, cell.value, buffer, size);
    };
    if (!follow) {
        QemDbCell cell;
        if (!GetCell(f, r, &cell, 1)) return 0;
        show(cell);
        return 1;
    }
    // Without a link the record's own cell is all GetCells would gather.
    if (!field->HasDerivedValue() && field->link.Status == 0) {
        if (!IsRecordInRange(r)) return 0;
        show(OwnCell(this, field, f, r));
        return 1;
    }
    std::vector<QemDbCell> cells;
    if (!GetCells(f, r, cells, 10) || cells.empty()) return 0;
    if (cells.size() == 1) {
        show(cells[0]);
        return 1;
    }
    const QString sep = separator ? QString::fromUtf16(separator) : QStringLiteral(" ");
    QString joined;
    std::vector<char16_t> work(8192);
    for (const QemDbCell& cell : cells) {
        if (cell.isNull) continue;
        field->FormatDisplayText(cell.field, cell.value, work.data(), 8192);
        if (work[0] == 0) continue;
        if (!joined.isEmpty()) joined += sep;
        joined += QString::fromUtf16(work.data());
    }
    // Cut to what the caller's buffer holds, keeping one unit for the terminator.
    const int n = std::min<int>(static_cast<int>(joined.size()), size - 1);
    std::memcpy(buffer, joined.utf16(), static_cast<size_t>(n) * 2);
    buffer[n] = 0;
    return 1;
}

// Goes by the type of the cell's field, which after a link may differ from the type of field f.
// The null flag is not consulted; unreachable cells read 0.
int32_t QemDb::GetValueInt(int32_t f, int32_t r, int32_t depth)
{
    QemDbCell cell;
    if (!GetCell(f, r, &cell, depth) || !cell.value) return 0;
    switch (cell.field->GetBaseType()) {
        case 1:
        case 12:
            return LoadRecord<int32_t>(cell.value);
        case 3:
            return static_cast<int32_t>(LoadRecord<int64_t>(cell.value));
        case 4: {
            const double v = LoadRecord<double>(cell.value);
            // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
            const double t = std::trunc(v > 0 ? v + 0.5 : v - 0.5);
            // NaN (a NULL real) and values outside int32 give the null pattern.
            if (!(t >= -2147483648.0 && t <= 2147483647.0)) return INT32_MIN;
            return static_cast<int32_t>(t);
        }
        case 8: {
            int32_t v = 0;
            return ZuDecimal::ToI4(LoadRecord<DECIMAL>(cell.value), &v) == kS_OK ? v : 0;
        }
        default:
            // Other types go through their text, read up to the first character that is no digit:
            // "1,234.5" gives 1.
            return CrtParse::ToLong(CellText(cell.field, cell.value, 100));
    }
}

// Like GetValueInt, goes by the cell's own field and reads 0 where no cell is reached.
double QemDb::GetValueDouble(int32_t f, int32_t r, int32_t depth)
{
    QemDbCell cell;
    if (!GetCell(f, r, &cell, depth) || !cell.value) return 0;
    switch (cell.field->GetBaseType()) {
        case 1:
        case 12:
            return LoadRecord<int32_t>(cell.value);
        case 3:
            return static_cast<double>(LoadRecord<int64_t>(cell.value));
        case 4:
            return LoadRecord<double>(cell.value);
        case 8: {
            double v = 0;
            return ZuDecimal::ToR8(LoadRecord<DECIMAL>(cell.value), &v) == kS_OK ? v : 0;
        }
        case 13:
            // A text size record stands for the double at byte 16: "H:2.00 W:1.00 P:0.50 F:1"
            // reads as 2.0.
            return LoadRecord<double>(static_cast<const uint8_t*>(cell.value) + 16);
        default:
            return ZuStr::ToDouble(CellText(cell.field, cell.value, 512));
    }
}

// Gives a colour word with red in the lowest byte; a colour field marked as CMYK is converted on
// the way out.
uint32_t QemDb::GetValueColor(int32_t f, int32_t r, int32_t depth)
{
    QemDbCell cell;
    if (!GetCell(f, r, &cell, depth) || !cell.value) return 0;
    switch (cell.field->GetBaseType()) {
        case 1:
            return LoadRecord<uint32_t>(cell.value);
        case 12: {
            const uint32_t word = LoadRecord<uint32_t>(cell.value);
            return cell.field->cmyk ? CmykToColorRef(word) : word;
        }
        case 3:
            return static_cast<uint32_t>(LoadRecord<int64_t>(cell.value));
        case 4: {
            const double v = LoadRecord<double>(cell.value);
            // Negative values, NaN and values from 2^32 up give 0, since casting them would be
            // undefined.
            return v >= 0 && v < 4294967296.0 ? static_cast<uint32_t>(v) : 0;
        }
        default:
            return static_cast<uint32_t>(CrtParse::ToLong(CellText(cell.field, cell.value, 100)));
    }
}

// Takes three parts in red, green, blue order: "RGB(255,0,0)" and "255:0:0" both give 255. Fewer
// than three parts answer 0 and leave out at 0; anything after the third is ignored.
int ParseRgbText(const QString& text, uint32_t& out)
{
    out = 0;
    const QStringView view = QStringView(text).left(4095);
    // Skips a run of separators as one, so "1,,2" splits like "1,2". A part is empty only when the
    // text has ended.
    const auto next = [&view](qsizetype& i, QStringView seps) -> QStringView {
        while (i < view.size() && seps.contains(view[i])) ++i;
        const qsizetype start = i;
        while (i < view.size() && !seps.contains(view[i])) ++i;
        return view.mid(start, i - start);
    };
    qsizetype i = 0;
    const QStringView first = next(i, u"RGB(,:)");
    const QStringView second = next(i, u"(,:)");
    const QStringView third = next(i, u"(,:)");
    if (first.isEmpty() || second.isEmpty() || third.isEmpty()) return 0;
    // Keeps the low eight bits, so 256 becomes 0 and 300 becomes 44.
    const auto byte = [](QStringView t) { return static_cast<uint32_t>(CrtParse::ToLong(t) & 0xFF); };
    out = byte(first) | byte(second) << 8 | byte(third) << 16;
    return 1;
}
