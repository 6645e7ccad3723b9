/*
 * Keeps one database column: its definition, its cells and the pools behind them. The type table
 * maps each type code to a base type, and the storage type decides how a cell is read. Cells have
 * a fixed size; text and blob cells hold only an offset or handle into a pool, so cells and pools
 * must be moved or rebuilt together. The definition has to be set before the columns are
 * allocated, since it decides whether there are cells and how large they are. Negative record
 * numbers address a few scratch records beside the normal ones.
 */
#include "engine/db/qem_db_field.h"

#include <algorithm>
#include <cstring>

#include "engine/base/qem_print_blocks.h"
#include "engine/base/qem_string_pool.h"
#include "engine/db/qem_db_key_search.h"
#include "util/core/zu_file.h"

namespace {

// Columns are display name, key, type code and base type: a DateTime (23) has the base type of a
// Real (4), a Mask (14) that of a BOOL (5). Rows are not in code order, so look them up through
// RowOf. A new row also needs the array sizes and kFieldBaseTypeByCode brought into line.
constexpr std::array<QemFieldTypeRow, 27> kTypes{{
    {u"文字型", "String", 0, 0},
    {u"整数型", "Integer", 1, 1},
    {u"整数型(先行ゼロ）", "IntegerZeroForward", 2, 1},
    {u"長整数型", "Integer64", 3, 3},
    {u"実数型", "Real", 4, 4},
    {u"BOOL型", "BOOL", 5, 5},
    {u"度分秒型", "Degree", 6, 4},
    {u"フォント型", "FontFace", 11, 11},
    {u"カラー型", "Color", 12, 12},
    {u"文字サイズ型", "TextSize", 13, 13},
    {u"マスク型", "Mask", 14, 5},
    {u"文字整列型", "TextAlign", 15, 15},
    {u"回転角度型", "Rotation", 16, 16},
    {u"サークル表示型", "Circle", 17, 17},
    {u"アーク矢印型", "ArcArrow", 18, 18},
    {u"日付時刻型", "DateTime", 23, 4},
    {u"文字ボックス型", "TextBox", 22, 22},
    {u"縮尺表示制御", "ScaleCtrl", 24, 24},
    {u"注記属性", "TextAttrib", 25, 25},
    {u"チャート型", "Chart", 26, 26},
    {u"注記属性B", "TextAttrib-B", 27, 27},
    {u"BLOB型", "BLOB", 30, 30},
    {u"DECIMAL型", "Decimal", 8, 8},
    {u"数値型", "Numeric", 9, 0},
    {u"アルファ型", "Alpha", 10, 4},
    {u"データベース型", "DbInDb", 31, 31},
    {u"列挙型", "Enum", 32, 1},
}};

// Row positions by code (codes run from 0 to 32 with gaps; -1 for none):
// the type of a value is asked on every read.
constexpr std::array<int8_t, 33> kRowByCode = [] {
    std::array<int8_t, 33> rows{};
    rows.fill(-1);
    // Runs at compile time, so a code above 32 would index past the array and stop the build.
    for (size_t i = 0; i < kTypes.size(); ++i)
        rows[static_cast<size_t>(kTypes[i].code)] = static_cast<int8_t>(i);
    return rows;
}();

constexpr const QemFieldTypeRow* RowOf(int32_t code)
{
    // Codes may come from outside the table: 7 falls in a gap and 40 is past the end, and both
    // give null.
    if (code < 0 || code >= static_cast<int32_t>(kRowByCode.size())) return nullptr;
    const int8_t row = kRowByCode[static_cast<size_t>(code)];
    return row < 0 ? nullptr : &kTypes[static_cast<size_t>(row)];
}

constexpr bool BaseTypesAgree()
{
    for (int32_t code = 0; code < static_cast<int32_t>(kFieldBaseTypeByCode.size()); ++code) {
        const QemFieldTypeRow* row = RowOf(code);
        // A code without a row must have base type 0 in kFieldBaseTypeByCode.
        if (kFieldBaseTypeByCode[static_cast<size_t>(code)] != (row ? row->base : 0)) return false;
    }
    return true;
}
static_assert(BaseTypesAgree(), "kFieldBaseTypeByCode must follow the type table");

bool IsTextClass(int32_t storage) { return storage == 0; }
bool IsBlobClass(int32_t storage) { return storage == kFieldBlob || storage == kFieldDbInDb; }

}  // namespace

const std::array<QemFieldTypeRow, 27>& FieldTypeTable() { return kTypes; }

int32_t FieldTypeFromKey(const QString& key)
{
    for (const QemFieldTypeRow& row : kTypes)
        if (key.compare(QLatin1String(row.key), Qt::CaseInsensitive) == 0) return row.code;
    // An unknown key cannot be told from "String", whose code is also 0.
    return 0;
}

QString FieldTypeKey(int32_t code)
{
    const QemFieldTypeRow* row = RowOf(code);
    return row ? QString::fromLatin1(row->key) : QString();
}

// Replaces the ASCII space and the full-width space U+3000 one for one, so the length of the text
// stays the same.
void ReplaceBlanks(QString& text, char16_t c)
{
    for (QChar& ch : text)
        if (ch == u' ' || ch == u'\u3000') ch = QChar(c);
}

// The doubled percent signs survive as single ones: width 10 gives "%s%10s%s".
QString MakeWidthFormat(int32_t width) { return QString::asprintf("%%s%%%ds%%s", width); }

// The unit limit also ends the scan, so a slot filled to its last unit without a terminator is
// read safely within its bounds.
QString SlotText(const char16_t* slot, int units)
{
    int n = 0;
    while (n < units && slot[n]) ++n;
    return QString::fromUtf16(slot, n);
}

// Passing units as the last argument zeroes the whole rest of the slot, so nothing of a longer
// earlier text remains.
void SetSlotText(char16_t* slot, int units, const QString& text) { PutSlotText(slot, units, text, units); }

// Writes at most units - 1 characters plus a terminator and returns the number written; units must
// be at least 1. Zeros run up to nonZero: "ABC" in 8 units with nonZero 5 clears units 3 and 4 and
// leaves 5 to 7 as they were.
int PutSlotText(char16_t* slot, int units, QStringView text, int nonZero)
{
    int n = std::min<int>(static_cast<int>(text.size()), units - 1);
    // A cut must not split a surrogate pair. With 4 units, "AB" and one emoji make 4 units of
    // text; n starts at 3, finds the high half at index 2 and drops to 2.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
    // memmove allows the text to be a view into the slot itself.
    if (n > 0) std::memmove(slot, text.utf16(), static_cast<size_t>(n) * 2);
    std::fill(slot + n, slot + std::clamp(nonZero, n + 1, units), u'\0');
    return n;
}

QemDbField::QemDbField() { Init(0); }

QemDbField::QemDbField(int32_t type) { Init(type); }

QemDbField::~QemDbField()
{
    Release();
    // A lookup plan may name this field as its key column: a field that is
    // gone, or another made in its place, never passes for it.
    QemDbLinkStamp::Move();
}

// Puts the definition back to its defaults but leaves cells and pools alone; Release frees those.
void QemDbField::Init(int32_t type)
{
    Touch();
    std::fill(std::begin(Name), std::end(Name), u'\0');
    std::fill(std::begin(Head), std::end(Head), u'\0');
    std::fill(std::begin(Tail), std::end(Tail), u'\0');
    Type = type;
    Align = 0;
    flags = 0;
    ModeEx = 0;
    spareInt = 0;
    CharSize = 16;
    FieldSize = 64;
    Disp1 = 8;
    Disp2 = 1;
    DateTimeType = 0x12;
    DateTimeTypeEx = 0;
    DispKeyF = DispKeyB = RenderKey = RenderSubKey = AttachKey = SearchKey = 0;
    headHidden = tailHidden = 1;
    Lock = Qdisp = 0;
    std::fill(std::begin(hide), std::end(hide), 0);
    link = QemDbFieldLink{};
    linkLookup.clear();
    refIndex = keyIndex = mapIndex = linkedDbId = 0;
    keyPairs.fill(QemDbKeyPair{});
    calcKind = calcOff = 0;
    rank.reset();
    calc.reset();
    chart.reset();
    note.reset();
    labels.reset();
    blankMode = autoNumber = showEmpty = renderOption = cmyk = 0;
    spare2[0] = spare2[1] = 0;
    protectedValues = replaceBlanks = 0;
    replaceChar = 0;
    spareByte = 0;
    colorSet = 0;
    color = 0xFFFFFF;
    spare44 = showLevel = 0;
    std::fill(std::begin(spare44b), std::end(spare44b), 0);
    spare44Int = 0;
    spareText1.clear();
    spareText2.clear();
    SetSlotText(trueLabel, QStringLiteral("On"));
    SetSlotText(falseLabel, QStringLiteral("Off"));
    optionBits = 0;
    finalInts.fill(0);
}

// Frees the cells, pools and attached definitions, while plain members such as Type and Name keep
// their values until Init.
void QemDbField::Release()
{
    FreeColumns();
    linkLookup.clear();
    linkLookup.shrink_to_fit();
    calc.reset();
    rank.reset();
    labels.reset();
    chart.reset();
    note.reset();
    strings_.reset();
    blobs_.reset();
    spareText1.clear();
    spareText2.clear();
}

void QemDbField::SetFromDescriptor(const QemDbFieldDescriptor& d)
{
    // Old cells cannot outlive a change of type, since their size and meaning depend on it.
    // Columns must be allocated again afterwards.
    Release();
    Init(0);
    auto text = [](const QString* t) { return t ? *t : QString(); };
    SetSlotText(Name, text(d.name));
    SetSlotText(Head, text(d.head));
    SetSlotText(Tail, text(d.tail));
    Type = d.Type;
    Align = d.Align;
    flags = d.flags;
    ModeEx = d.ModeEx;
    CharSize = d.CharSize;
    FieldSize = d.FieldSize;
    Disp1 = d.Disp1;
    Disp2 = d.Disp2;
    DispKeyF = d.DispKeyF;
    DispKeyB = d.DispKeyB;
    // The descriptor packs two settings into one value: 2 means RenderKey 0 with RenderSubKey 1.
    // For other values RenderSubKey stays 0 from Init.
    if (d.RenderKey == 2) {
        RenderKey = 0;
        RenderSubKey = 1;
    } else {
        RenderKey = d.RenderKey;
    }
    AttachKey = d.AttachKey;
    Lock = d.Lock;
    Qdisp = d.Qdisp;
    std::copy(std::begin(d.hide), std::end(d.hide), std::begin(hide));
    headHidden = Head[0] == 0 ? 1 : 0;
    tailHidden = Tail[0] == 0 ? 1 : 0;
    link.Status = d.Status;
    link.Mode = d.Mode;
    SetSlotText(link.RefField, text(d.RefField));
    SetSlotText(link.DbName, text(d.DbName));
    SetSlotText(link.KeyField, text(d.KeyField));
    SetSlotText(link.MapField, text(d.MapField));
    // An empty text still creates a calc record but leaves calcKind at 0. Even with text,
    // HasCalculation stays false until tokens have been made.
    if (d.calcText) {
        SetCalcText(d.calcText);
        if (!d.calcText->isEmpty()) calcKind = 1;
    }
}

// Copies by writing the field record to memory and reading it back, so the copy gets what that
// record carries; the two finalInts are set by hand afterwards. Gives null if either step fails.
std::unique_ptr<QemDbField> QemDbField::Clone() const
{
    auto copy = std::make_unique<QemDbField>();
    ZuMemFile memory;
    if (!WriteRecord(&memory)) return nullptr;
    memory.Seek(0, CFile::begin);
    if (!copy->ReadRecord(&memory)) return nullptr;
    copy->finalInts[0] = finalInts[0];
    copy->finalInts[1] = finalInts[1];
    return copy;
}

QString QemDbField::GetTypeName(int32_t code)
{
    const QemFieldTypeRow* row = RowOf(code);
    return row ? QString::fromUtf16(row->name) : QString();
}

QString QemDbField::GetTextAlignName(int32_t value)
{
    switch (value) {
        case 1:
            return QStringLiteral("中上");
        case 2:
            return QStringLiteral("右上");
        case 4:
            return QStringLiteral("左中");
        case 5:
            return QStringLiteral("中中");
        case 6:
            return QStringLiteral("右中");
        case 8:
            return QStringLiteral("左下");
        case 9:
            return QStringLiteral("中下");
        case 10:
            return QStringLiteral("右下");
        case 15:
            return QStringLiteral("非表示");
        case 16:
            return QStringLiteral("特殊整列1");
        case 20:
            return QStringLiteral("特殊整列2");
        case 32:
            return QStringLiteral("特殊整列4");
        default:
            return QStringLiteral("左上");
    }
}

QString QemDbField::GetBoolLabel(const QemDbField* field, int32_t value)
{
    // Values other than 0 and 1 show as "***" instead of passing for On.
    if (value != 0 && value != 1) return QStringLiteral("***");
    if (!field) return value ? QStringLiteral("On") : QStringLiteral("Off");
    return value ? SlotText(field->trueLabel) : SlotText(field->falseLabel);
}

// The order of the tests decides when several apply. A linked Real field gives the virtual link
// code if bit 0 of Mode is set; with Mode 2, and no calculation or rank, it gives 1, while a
// linked text field gives 0.
int32_t QemDbField::GetStorageCode() const
{
    if ((link.Mode & 1) && link.Status) return kStorageVirtualLink;
    if (IsCalculated()) return kStorageCalculated;
    if (calcKind == 2) return kStorageRank;
    if (link.Status) return Type == 0 ? 0 : 1;
    return Type;
}

bool QemDbField::HasCalculation() const
{
    // SetCalcText sets tokenCount to 0, so a field with fresh text does not count as having a
    // calculation yet.
    return (calcKind == 1 || calcKind == 3) && calc && calc->tokenCount > 0;
}

bool QemDbField::HasCells() const { return GetValueSize() > 0 && Type != kFieldTextAttribB; }

// The pools stay, so a caller that wants them gone as well must use Release.
void QemDbField::FreeColumns()
{
    Touch();
    valueIndex_.reset();
    values_.clear();
    values_.shrink_to_fit();
    scratch_.clear();
    scratch_.shrink_to_fit();
    nulls_.clear();
    nulls_.shrink_to_fit();
    scratchNulls_.fill(0);
    slots_ = 0;
}

// Both ends are inclusive and are clamped to the existing slots. With 4-byte cells, slots 2 to 3
// clear bytes 8 to 15. Pool contents are not touched.
void QemDbField::ZeroSlots(int32_t first, int32_t last)
{
    Touch();
    first = std::max(first, 0);
    const size_t cell = static_cast<size_t>(CellBytes());
    if (cell > 0 && !values_.empty()) {
        const int32_t end = std::min(last, slots_);
        if (first <= end)
            std::fill(values_.begin() + static_cast<ptrdiff_t>(first * cell),
                      values_.begin() + static_cast<ptrdiff_t>((end + 1) * cell), 0);
    }
    const auto zero = [first, last](auto& v) {
        // Each vector is clamped to its own size; an empty one gives an end of -1 and is skipped.
        const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(v.size()) - 1);
        if (first <= end) std::fill(v.begin() + first, v.begin() + end + 1, 0);
    };
    zero(nulls_);
    zero(linkLookup);
}

void QemDbField::EnsurePools()
{
    Touch();
    const int32_t storage = GetStorageType();
    if (IsTextClass(storage) && !strings_) strings_ = std::make_unique<QemStringPool>();
    if (IsBlobClass(storage) && !blobs_) blobs_ = std::make_unique<QemStringPool>(QemStringPool::BlobKind{});
}

// Rebuilds the pool from the texts that cells still use and gives each cell its new offset.
// Offsets read before the call are void afterwards. Returns false when memory runs out, with the
// field as it was.
bool QemDbField::CompactStringPool()
{
    if (!IsTextClass(GetStorageType()) || !strings_) return true;
    const size_t cell = static_cast<size_t>(CellBytes());
    try {
        auto fresh = std::make_unique<QemStringPool>();
        const auto rewrite = [this, &fresh](std::vector<uint8_t>& column, size_t cellSize) {
            for (size_t at = 0; at + cellSize <= column.size(); at += cellSize) {
                uint32_t offset;
                std::memcpy(&offset, column.data() + at, 4);
                const char16_t* text = offset ? strings_->GetAt(offset) : nullptr;
                const uint32_t moved = text && *text ? fresh->Add(text) : 0;
                // Offset 0 stands for no text here, so a 0 for a text that has characters can only
                // be taken as a failed add.
                if (text && *text && moved == 0) throw std::bad_alloc();
                std::memcpy(column.data() + at, &moved, 4);
            }
        };
        // Works on copies, because a failure halfway would otherwise leave some cells pointing
        // into the new pool and others into the old one.
        std::vector<uint8_t> values = values_, scratch = scratch_;
        rewrite(values, cell);
        // Scratch cells hold offsets into the same pool and would go stale if they were left out.
        rewrite(scratch, cell);
        values_.swap(values);
        scratch_.swap(scratch);
        strings_ = std::move(fresh);
        Touch();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Cells and pools move together because the offsets only mean something in their own pool. Type is
// not moved, so both fields must already have the same storage and cell size.
void QemDbField::TakeColumns(QemDbField& other)
{
    Touch();
    values_ = std::move(other.values_);
    scratch_ = std::move(other.scratch_);
    nulls_ = std::move(other.nulls_);
    scratchNulls_ = other.scratchNulls_;
    strings_ = std::move(other.strings_);
    blobs_ = std::move(other.blobs_);
    slots_ = other.slots_;
    other.FreeColumns();
}

// Unlike ResizeColumns, this drops all present values first, and a negative count is a success
// that allocates nothing.
bool QemDbField::AllocateColumns(int32_t slotCount)
{
    FreeColumns();
    if (slotCount < 0 || !HasCells()) return true;
    return ResizeColumns(slotCount);
}

bool QemDbField::ResizeColumns(int32_t slotCount)
{
    if (slotCount < 0) return false;
    Touch();
    if (!HasCells()) {
        FreeColumns();
        return true;
    }
    const size_t cell = static_cast<size_t>(CellBytes());
    try {
        // One row more than slotCount, as the last index is slotCount itself: 100 slots of 8 bytes
        // take 808 bytes. Existing values stay and added rows start as zero.
        values_.resize((static_cast<size_t>(slotCount) + 1) * cell, 0);
        if (scratch_.empty()) scratch_.assign(kScratchCells * cell, 0);
        if (IsNullable())
            nulls_.resize(static_cast<size_t>(slotCount) + 1, 0);
        else
            nulls_.clear();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set last, so that a failed growth keeps the old count, which the arrays still cover.
    slots_ = slotCount;
    return true;
}

uint8_t* QemDbField::GetCellPtr(int32_t record)
{
    // The caller may write through it.
    Touch();
    return const_cast<uint8_t*>(static_cast<const QemDbField*>(this)->GetCellPtr(record));
}

// Text never comes back as null, only as an empty string, whereas a missing blob gives null and
// size 0. For other storage the cell itself is the value. Only blobs set the size.
const void* QemDbField::PooledValue(const uint8_t* cell, int32_t storage, int32_t* size) const
{
    if (IsTextClass(storage)) {
        uint32_t offset;
        // Cells sit in a byte vector, so the offset is copied out instead of being read through a
        // cast pointer.
        std::memcpy(&offset, cell, 4);
        const char16_t* text = strings_ ? strings_->GetAt(offset) : nullptr;
        return text ? text : u"";
    }
    if (IsBlobClass(storage)) {
        int32_t handle;
        std::memcpy(&handle, cell, 4);
        int32_t n = 0;
        const uint8_t* block = blobs_ ? blobs_->GetBlob(handle, &n) : nullptr;
        if (size) *size = block ? n : 0;
        return block;
    }
    return cell;
}

QString QemDbField::GetText(int32_t record) const
{
    if (!IsTextClass(GetStorageType())) return {};
    const uint8_t* cell = GetCellPtr(record);
    if (!cell || !strings_) return {};
    uint32_t offset;
    std::memcpy(&offset, cell, 4);
    return strings_->GetText(offset);
}

// Text counts its terminator, so "AB" gives 6 and an empty text 2; a blob without data gives 0.
// MakeRecordImage copies this many bytes from GetValuePtr, so the two must agree.
int32_t QemDbField::GetValueByteSize(int32_t record) const
{
    const int32_t storage = GetStorageType();
    if (IsTextClass(storage)) return static_cast<int32_t>((GetText(record).size() + 1) * 2);
    if (IsBlobClass(storage)) {
        int32_t n = 0;
        GetValuePtr(record, &n);
        return n;
    }
    return CellBytes();
}

// Record -1 maps to scratch index 0, -2 to index 1 and so on. Records outside either range read as
// not null.
int QemDbField::GetNull(int32_t record) const
{
    if (!IsNullable() || nulls_.empty()) return 0;
    if (record < 0)
        return -record - 1 < kScratchRecords ? scratchNulls_[static_cast<size_t>(-record - 1)] : 0;
    return record <= slots_ ? nulls_[static_cast<size_t>(record)] : 0;
}

void QemDbField::SetNull(int32_t record, int flag)
{
    Touch();
    if (!IsNullable() || nulls_.empty()) return;
    const uint8_t v = flag ? 1 : 0;
    if (record < 0) {
        if (-record - 1 < kScratchRecords) scratchNulls_[static_cast<size_t>(-record - 1)] = v;
    } else if (record <= slots_) {
        nulls_[static_cast<size_t>(record)] = v;
    }
}

// A null text is stored like an empty one. The old text is not removed from the pool here;
// CompactStringPool drops what no cell uses.
int QemDbField::SetText(int32_t record, const QString* text)
{
    uint8_t* cell = GetCellPtr(record);
    if (!cell || !IsTextClass(GetStorageType())) return 0;
    if (!strings_) strings_ = std::make_unique<QemStringPool>();
    const uint32_t offset = text ? strings_->Add(*text) : strings_->Add(u"");
    std::memcpy(cell, &offset, 4);
    return offset > 0 ? 1 : 0;
}

// Null data or a size below 1 stores handle 0, which clears the cell and still counts as success.
int QemDbField::SetBlob(int32_t record, const void* data, int32_t size)
{
    uint8_t* cell = GetCellPtr(record);
    if (!cell || !IsBlobClass(GetStorageType())) return 0;
    if (!blobs_) blobs_ = std::make_unique<QemStringPool>(QemStringPool::BlobKind{});
    const int32_t handle = data && size > 0 ? blobs_->AddBlob(data, size) : 0;
    std::memcpy(cell, &handle, 4);
    return 1;
}

// Null removes the calc record. New text makes the old tokens void, hence the count of 0; calcKind
// is left to the caller.
void QemDbField::SetCalcText(const QString* text)
{
    if (!text) {
        calc.reset();
        return;
    }
    if (!calc) calc = std::make_unique<QemDbCalcRecord>();
    calc->text = *text;
    calc->tokenCount = 0;
}

void QemDbField::SetRankDefinition(const QemDbRankDef& def) { rank = std::make_unique<QemDbRankDef>(def); }

namespace {

// The bytes are copied, so the field does not depend on how long the caller's block lives. A null
// block clears the definition.
std::unique_ptr<QemRawBlock> CopyBlock(const QemRawBlock* def)
{
    if (!def) return nullptr;
    auto copy = std::make_unique<QemRawBlock>();
    copy->bytes = def->bytes;
    return copy;
}

}  // namespace

void QemDbField::SetChartDef(const QemRawBlock* def) { chart = CopyBlock(def); }

void QemDbField::SetNoteDef(const QemNoteDef* def)
{
    if (!def) {
        note.reset();
        return;
    }
    // Copies go through the block, as stored copies do.
    auto copy = std::make_unique<QemNoteDef>();
    QemNoteDef source = *def;
    // If the bytes do not read back, the present note stays, because it is replaced only after a
    // full round trip.
    if (!NoteDefFromBytes(NoteDefToBytes(source), *copy)) return;
    note = std::move(copy);
}
