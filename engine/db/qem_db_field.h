#pragma once
// One column of an attribute database: its name, type, display, link,
// calculation, rank, chart and note settings, and the column's value
// storage. The settings travel as a 3076-byte field record followed by up
// to nine variable blocks (WriteRecord/ReadRecord).
//
// Types are a closed set of 27 codes; each has a base type (its storage
// class), and the storage class fixes the cell size. Fields without stored
// values answer 97 (rank), 98 (calculated) or 99 (virtual link) as their
// storage type.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/qem_record.h"
#include "engine/db/calc/field_calc_polish.h"
#include "engine/db/qem_note_def.h"

class CFile;
class DbKeyIndex;
class QemBlockData;
class QemDb;
class QemRawBlock;
class QemStringPool;
class QemDbField;
// The fixed part of the field record; its field names are also the
// attribute names of the field's XML form.
extern const QemLayout<QemDbField> kFieldRecord;

// Field type codes.
enum QemFieldType : int32_t {
    kFieldString = 0,
    kFieldInteger = 1,
    kFieldIntegerZeroForward = 2,
    kFieldInteger64 = 3,
    kFieldReal = 4,
    kFieldBool = 5,
    kFieldDegree = 6,
    kFieldDecimal = 8,
    kFieldNumeric = 9,
    kFieldAlpha = 10,
    kFieldFontFace = 11,
    kFieldColor = 12,
    kFieldTextSize = 13,
    kFieldMask = 14,
    kFieldTextAlign = 15,
    kFieldRotation = 16,
    kFieldCircle = 17,
    kFieldArcArrow = 18,
    kFieldTextBox = 22,
    kFieldDateTime = 23,
    kFieldScaleCtrl = 24,
    kFieldTextAttrib = 25,
    kFieldChart = 26,
    kFieldTextAttribB = 27,
    kFieldBlob = 30,
    kFieldDbInDb = 31,
    kFieldEnum = 32,
};

// Storage types of fields without stored values of their own.
constexpr int32_t kStorageRank = 97;
constexpr int32_t kStorageCalculated = 98;
constexpr int32_t kStorageVirtualLink = 99;

// One row of the type table, in table order.
struct QemFieldTypeRow {
    const char16_t* name;  // display name
    const char* key;       // XML and column-type-file key
    int32_t code;
    int32_t base;
};
// The 27 rows in their stored order.
const std::array<QemFieldTypeRow, 27>& FieldTypeTable();

// Type code of a key (case-insensitive); 0 for an unknown key.
int32_t FieldTypeFromKey(const QString& key);
// Key of a code; empty for an unknown code.
QString FieldTypeKey(int32_t code);
// Bytes of one cell of a storage class; 16 for a class outside the table.
constexpr int32_t FieldCellSize(int32_t storageType)
{
    switch (storageType) {
        case 0:
        case 1:
        case 12:
        case 15:
        case 30:
        case 31:
            return 4;
        case 3:
        case 4:
        case 16:
            return 8;
        case 5:
            return 1;
        case 8:
            return 16;
        case 11:
            return 108;
        case 13:
            return 40;
        case 17:
            return 1528;
        case 18:
            return 140;
        case 22:
        case 26:
            return 104;
        case 24:
            return 12;
        case 25:
            return 316;
        case 27:
            return 0;
        default:
            return 16;
    }
}
// The base type of each code 0 to 32 as the type table gives it (0 for a
// code outside it), kept here because every value read asks for it.
inline constexpr std::array<int8_t, 33> kFieldBaseTypeByCode{0,  1,  1,  3,  4,  5,  4,  0,  8,  0,  4,
                                                             11, 12, 13, 5,  15, 16, 17, 18, 0,  0,  0,
                                                             22, 4,  24, 25, 26, 27, 0,  0,  30, 31, 1};
// Fraction values (type 7): {numerator, denominator}, the denominator
// kept positive.
struct DbFraction {
    int32_t numerator = 0;
    int32_t denominator = 0;
    double ToDouble() const { return denominator > 0 ? double(numerator) / denominator : 0.0; }
    void SetInt(int32_t v) { numerator = v, denominator = 1; }
    void SetDouble(double x);
    void Set(int32_t n, int32_t d);
};
constexpr int32_t kFieldFraction = 7;

// Replaces every U+0020 and U+3000 in place by `c`.
void ReplaceBlanks(QString& text, char16_t c);
// The printf format of head, the value right-aligned in `width` and tail.
QString MakeWidthFormat(int32_t width);

// Fixed text slots of N units, terminator included: the text up to its
// terminator, and a text stored cut to the room (never inside a pair).
QString SlotText(const char16_t* slot, int units);
void SetSlotText(char16_t* slot, int units, const QString& text);
// The same into a slot whose units from `nonZero` on are zero already; the
// units the text takes.
int PutSlotText(char16_t* slot, int units, QStringView text, int nonZero);
template <int N>
QString SlotText(const char16_t (&slot)[N])
{
    return SlotText(slot, N);
}
template <int N>
void SetSlotText(char16_t (&slot)[N], const QString& text)
{
    SetSlotText(slot, N, text);
}

// Moves with every change of what a key link's lookup plan rests on: the
// settings below (QemDbLinkSetting), the fields a database holds, its
// on-demand file and load state, and the registry of databases. A plan made
// at one value holds while the stamp keeps it, so each lookup makes one
// comparison instead of checking every setting again.
class QemDbLinkStamp {
public:
    static uint64_t Now() { return changes_.load(std::memory_order_acquire); }
    static void Move() { changes_.fetch_add(1, std::memory_order_acq_rel); }

private:
    static inline std::atomic<uint64_t> changes_{0};
};

// A field setting a link lookup's plan rests on: read as the plain number;
// a write that changes it moves QemDbLinkStamp, whoever makes it.
class QemDbLinkSetting {
public:
    constexpr explicit QemDbLinkSetting(int32_t value = 0) : value_(value) {}
    QemDbLinkSetting(const QemDbLinkSetting& other) : value_(other.value_) {}
    QemDbLinkSetting& operator=(const QemDbLinkSetting& other) { return *this = other.value_; }
    QemDbLinkSetting& operator=(int32_t value)
    {
        if (value != value_) {
            value_ = value;
            QemDbLinkStamp::Move();
        }
        return *this;
    }
    operator int32_t() const { return value_; }

private:
    int32_t value_;
};

// Stored as the 32-bit number it reads as; a value read in goes through the
// assignment, so it moves the stamp like any other write.
template <>
struct QemCustomValue<QemDbLinkSetting> {
    static constexpr QemStore kStore = QemStore::I32;
    static int64_t Get(const QemDbLinkSetting& s) { return int32_t{s}; }
    static void Set(QemDbLinkSetting& s, int64_t v) { s = static_cast<int32_t>(v); }
};

// Link settings (XML element "DataBaseLink").
struct QemDbFieldLink {
    QemDbLinkSetting Status{0};  // 0 none, 1 defined, 2 resolved
    QemDbLinkSetting Mode{0};    // bit 0: virtual link (key taken from RefField)
    char16_t RefField[256]{};
    char16_t DbName[256]{};
    char16_t KeyField[256]{};
    char16_t MapField[256]{};
};

// One extra key pair of a composite link key: 1040 bytes stored.
struct QemDbKeyPair {
    int32_t used = 0;
    int32_t spare = 0;
    char16_t field[256]{};
    char16_t linkedField[256]{};
    int32_t index = 0;
    int32_t linkedIndex = 0;
};

struct QemDbRankEntry {
    int32_t Rank = 0;
    int32_t spare = 0;
    double Range0 = 0;
    double Range1 = 0;
};

// Rank definition (XML "FieldRank"): the 544-byte head and its entries.
struct QemDbRankDef {
    char16_t refField[256]{};
    int32_t refIndex = 0;
    std::vector<QemDbRankEntry> entries;
};

struct QemDbEnumLabel {
    int32_t value = 0;
    int32_t spare = 0;
    char16_t text[256]{};
};

// Calculation record: the expression text and the number of compiled
// tokens (the compiler fills them when the field is prepared).
struct QemDbCalcRecord {
    QString text;
    int32_t tokenCount = 0;
    // Shared so that an evaluation keeps its tokens while a nested read
    // prepares the field again.
    std::shared_ptr<const std::vector<FieldCalcPolish>> tokens;
};

// The descriptor other subsystems build fields from.
struct QemDbFieldDescriptor {
    const QString* name = nullptr;
    const QString* head = nullptr;
    const QString* tail = nullptr;
    int32_t Type = 0, Align = 0;
    uint32_t flags = 0;
    int32_t ModeEx = 0, CharSize = 16, FieldSize = 64, Disp1 = 8, Disp2 = 1;
    uint8_t DispKeyF = 0, DispKeyB = 0, RenderKey = 0, AttachKey = 0, Lock = 0, Qdisp = 0;
    uint8_t hide[8]{};
    int32_t Status = 0, Mode = 0;
    const QString* RefField = nullptr;
    const QString* DbName = nullptr;
    const QString* KeyField = nullptr;
    const QString* MapField = nullptr;
    const QString* calcText = nullptr;
};

class QemDbField {
public:
    static constexpr int32_t kRecordSize = 3076;
    static constexpr int kBlockCount = 9;
    static constexpr int kScratchCells = 20;  // records -1 to -16 use the first 16
    static constexpr int kScratchRecords = 16;

    // Flag word bits.
    static constexpr uint32_t kRelation = 1, kExponent = 2, kIGC = 4, kHEX = 8, kCurrency = 16;

    QemDbField();
    explicit QemDbField(int32_t type);
    ~QemDbField();
    QemDbField(const QemDbField&) = delete;
    QemDbField& operator=(const QemDbField&) = delete;

    void Init(int32_t type);
    void Release();
    void SetFromDescriptor(const QemDbFieldDescriptor& d);
    std::unique_ptr<QemDbField> Clone() const;

    // The field record and its blocks at the file's position. 1 on
    // success, 0 on failure (short or wrongly sized record, bad
    // calculation head, a write the file refused).
    int WriteRecord(CFile* file) const;
    int ReadRecord(CFile* file);

    // The field records of older database forms (io/qem_db_old_field.cpp),
    // read only: the 3124-byte record with UTF-16 texts and the 1764-byte
    // one with code page 932 texts, each with its blocks. 1 when read, 0
    // when the record is short or wrongly sized (the field is then as it
    // was) or, for the first, its calculation head is not 32 bytes.
    // `storedLookup` tells whether the database stores the field's link
    // lookup array.
    static constexpr int32_t kOldRecordSize = 3124;
    static constexpr int32_t kOldAnsiRecordSize = 1764;
    int ReadOldRecord(CFile* file);
    int ReadOldAnsiRecord(CFile* file, bool* storedLookup = nullptr);
    // Bytes of one value of the field in those forms (0: none stored).
    int32_t OldCellSize() const;
    int32_t OldCellSizeAnsi() const;

    // Type table.
    static QString GetTypeName(int32_t code);
    static int32_t GetBaseTypeOf(int32_t code)
    {
        return code >= 0 && code < static_cast<int32_t>(kFieldBaseTypeByCode.size())
                   ? kFieldBaseTypeByCode[static_cast<size_t>(code)]
                   : 0;
    }
    static QString GetTextAlignName(int32_t value);
    static QString GetBoolLabel(const QemDbField* field, int32_t value);

    int32_t GetBaseType() const { return GetBaseTypeOf(Type); }
    int32_t GetStorageType() const
    {
        if ((link.Mode & 1) && link.Status) return kStorageVirtualLink;
        if (IsCalculated()) return kStorageCalculated;
        if (calcKind == 2) return kStorageRank;
        if (link.Status) return Type == 0 ? 0 : 1;
        return GetBaseTypeOf(Type);
    }
    int32_t GetStorageCode() const;
    int32_t GetValueSize() const
    {
        if (HasDerivedValue() || IsVirtualLink()) return 0;
        return FieldCellSize(GetStorageType());
    }
    static int32_t GetValueSize(const QemDbField* field) { return field ? field->GetValueSize() : 0; }

    bool HasDerivedValue() const { return calcKind != 0 && calcOff == 0; }
    bool IsCalculated() const { return (calcKind == 1 || calcKind == 3) && calcOff == 0; }
    bool IsCalculationOff() const { return (calcKind == 1 || calcKind == 3) && calcOff != 0; }
    bool IsRankField() const { return calcKind == 2; }
    bool UsesDialect1() const { return calcKind == 3; }
    bool HasCalculation() const;
    bool HasRankDefinition() const { return calcKind == 2 && rank && !rank->entries.empty(); }
    int32_t IsVirtualLink() const { return (link.Mode & 1) ? link.Status : 0; }
    int32_t IsKeyLink() const { return (link.Mode & 1) ? 0 : link.Status; }
    bool IsNullable() const { return (optionBits & 1) != 0; }

    QString GetName() const { return SlotText(Name); }
    // The name where it is stored, for comparing without a copy.
    QStringView GetNameView() const
    {
        return QStringView(Name, std::find(std::begin(Name), std::end(Name), u'\0'));
    }
    void SetName(const QString& name) { SetSlotText(Name, name); }
    QString GetHead() const { return SlotText(Head); }
    QString GetTail() const { return SlotText(Tail); }

    // Value storage. Records run from -16 to S - 1 (the database checks the
    // range); negative records live in the scratch column.
    // (Re)allocates the value column for `slotCount` record slots (S + 1 cells
    // zeroed), the scratch column and, for a nullable field, the null
    // flags. Fields without cells get none. False when memory runs out.
    bool AllocateColumns(int32_t slotCount);
    // Resizes to `slotCount` slots keeping the common cells; new cells zero.
    bool ResizeColumns(int32_t slotCount);
    void FreeColumns();
    // Zeroes the cells, null bytes and link lookup entries of slots first
    // to last (both within 0..S).
    void ZeroSlots(int32_t first, int32_t last);
    // Creates the empty pool a text field (string pool) or a BLOB or DbInDb
    // field (blob pool) keeps its values in.
    void EnsurePools();
    // Rebuilds the string pool from the texts every cell refers to (all
    // slots and the scratch records), dropping replaced texts; false when
    // memory runs out (the pool is then unchanged).
    bool CompactStringPool();
    // Takes over the other field's value and scratch columns, null bytes
    // and pools (the other field is left without them).
    void TakeColumns(QemDbField& other);
    int32_t GetSlotCount() const { return slots_; }
    uint8_t* GetCellPtr(int32_t record);
    const uint8_t* GetCellPtr(int32_t record) const { return CellAt(record, GetStorageType()); }
    // The cell itself for numbers and other fixed cells; a text (never
    // null) or a block for the pooled classes.
    const void* GetValuePtr(int32_t record, int32_t* size = nullptr) const
    {
        const int32_t storage = GetStorageType();
        const uint8_t* cell = CellAt(record, storage);
        if (!cell) return nullptr;
        if (storage == kFieldString || storage == kFieldBlob || storage == kFieldDbInDb)
            return PooledValue(cell, storage, size);
        return cell;
    }
    // A record's stored number key when `storage` (the field's storage
    // class) is 1 or 3; false for other classes and records without a cell.
    bool GetNumberKey(int32_t record, int32_t storage, int64_t& key) const
    {
        const uint8_t* cell = storage == 1 || storage == 3 ? CellAt(record, storage) : nullptr;
        if (!cell) return false;
        if (storage == 3) {
            std::memcpy(&key, cell, 8);
        } else {
            int32_t v;
            std::memcpy(&v, cell, 4);
            key = v;
        }
        return true;
    }
    // GetNumberKey for a field known to store its number keys of class
    // `storage` (1 or 3) in cells, as a link plan knows it: only the record
    // is checked.
    bool GetStoredNumberKey(int32_t record, int32_t storage, int64_t& key) const
    {
        if (record < 0 || record > slots_ || values_.empty()) return false;
        if (storage == 3) {
            std::memcpy(&key, values_.data() + size_t(record) * 8, 8);
        } else {
            int32_t v;
            std::memcpy(&v, values_.data() + size_t(record) * 4, 4);
            key = v;
        }
        return true;
    }
    // Starts fetching the cell GetStoredNumberKey will read; records
    // outside the cells are let be.
    void PrefetchStoredNumberKey(int32_t record, int32_t storage) const
    {
        if (record >= 0 && record <= slots_ && !values_.empty())
            __builtin_prefetch(values_.data() + size_t(record) * (storage == 3 ? 8 : 4));
    }
    int32_t GetValueByteSize(int32_t record) const;
    int GetNull(int32_t record) const;
    void SetNull(int32_t record, int flag);
    int SetText(int32_t record, const QString* text);
    int SetBlob(int32_t record, const void* data, int32_t size);
    QString GetText(int32_t record) const;
    QemStringPool* GetStringPool() const { return strings_.get(); }
    QemStringPool* GetBlobPool() const { return blobs_.get(); }
    // Moves with every change of the cells, null bytes or pools (handing out
    // a writable cell counts as one), so what is derived from the values
    // knows when it is stale.
    uint64_t GetValueStamp() const { return valueStamp_; }
    // The index of the stored text or number values for linked-record
    // lookups (qem_db_key_search.h). Null for other columns, while the values
    // still change between lookups, or when memory runs out: the caller
    // scans instead.
    const DbKeyIndex* GetKeyIndex() const;
    // The index as it was last built, current or not (DbKeyIndex::IsFor
    // tells).
    const DbKeyIndex* GetKeptKeyIndex() const { return valueIndex_.get(); }

    // Display text of a value (labels, inquiry, attribute tables): settings
    // from this field, the type from `source`. Plain text: the exchange
    // form by this field's type. Both write at most size - 1 units and a
    // terminator; a null value gives the empty text.
    void FormatDisplayText(const QemDbField* source, const void* value, char16_t* out, int size) const;
    void FormatValue(const void* value, char16_t* out, int size) const;
    QString DisplayText(const QemDbField* source, const void* value) const;
    QString ValueText(const void* value) const;
    // The short description of a BLOB or DbInDb value comes from the
    // attachment reader, which installs it; without one only the block's
    // head is looked at ("VPAT", "blob??", "db??", "db?"). `size` is the
    // stored blob's, -1 when the block is not one of the field's.
    using AttachmentSummaryHook = QString (*)(int32_t type, const void* block, int64_t size);
    static void SetAttachmentSummaryHook(AttachmentSummaryHook hook);
    // 1 when the level's low byte reaches the field's show level.
    int IsShownAtLevel(int32_t level) const { return (level & 0xFF) >= showLevel ? 1 : 0; }

    void SetCalcText(const QString* text);
    QString GetCalcText() const { return calc ? calc->text : QString(); }
    void SetRankDefinition(const QemDbRankDef& def);
    void SetChartDef(const QemRawBlock* def);
    // A copy of the definition replaces the field's (null: none).
    void SetNoteDef(const QemNoteDef* def);
    const QemRawBlock* GetChartDef() const { return chart.get(); }
    const QemNoteDef* GetNoteDef() const { return note.get(); }
    QemNoteDef* GetNoteDef() { return note.get(); }

    // Settings, in stored order.
    char16_t Name[256]{};
    char16_t Head[32]{};
    char16_t Tail[32]{};
    QemDbLinkSetting Type{0};
    int32_t Align = 0;  // 0 left, 1 centre, 2 right
    uint32_t flags = 0;
    int32_t ModeEx = 0;
    int32_t CharSize = 16;
    int32_t spareInt = 0;
    int32_t FieldSize = 64;
    int32_t Disp1 = 8;
    int32_t Disp2 = 1;
    uint8_t DateTimeType = 0x12;
    uint8_t DateTimeTypeEx = 0;
    uint8_t DispKeyF = 0, DispKeyB = 0, RenderKey = 0, RenderSubKey = 0, AttachKey = 0, SearchKey = 0;
    uint8_t headHidden = 1, tailHidden = 1;
    uint8_t Lock = 0, Qdisp = 0;
    uint8_t hide[8]{};  // HideWin, HideInq, HideMenu, HideSrch, four spare
    QemDbFieldLink link;
    // Resolved link state: never stored.
    std::vector<int32_t> linkLookup;
    int32_t refIndex = 0;
    QemDbLinkSetting keyIndex{0};
    int32_t mapIndex = 0;
    QemDbLinkSetting linkedDbId{0};
    // A plain key link between stored number keys as the last lookup found
    // it (qem_db_link.cpp): the linked database and key column, and the
    // link stamp they were found at.
    struct LinkPlan {
        QemDb* linked = nullptr;             // null: no plan
        uint64_t stamp = 0;                  // QemDbLinkStamp
        int32_t ownClass = 0, keyClass = 0;  // the classes of the two fields' keys
        const QemDbField* column = nullptr;
    };
    mutable LinkPlan linkPlan;
    std::array<QemDbKeyPair, 4> keyPairs{};
    QemDbLinkSetting calcKind{0};  // 0 none, 1 calculated, 2 rank, 3 calculated (dialect 1)
    QemDbLinkSetting calcOff{0};
    std::unique_ptr<QemDbRankDef> rank;
    std::unique_ptr<QemDbCalcRecord> calc;
    std::unique_ptr<QemRawBlock> chart;  // until the chart definition class exists
    std::unique_ptr<QemNoteDef> note;
    std::unique_ptr<std::vector<QemDbEnumLabel>> labels;
    uint8_t blankMode = 0;
    uint8_t autoNumber = 0;
    uint8_t showEmpty = 0;
    uint8_t renderOption = 0;
    uint8_t cmyk = 0;
    uint8_t spare2[2]{};
    // Kept in the record only: the binary form stores texts in the clear
    // and the XML form leaves the values out.
    uint8_t protectedValues = 0;
    uint8_t replaceBlanks = 0;
    int32_t replaceChar = 0;
    uint8_t spareByte = 0;
    uint8_t colorSet = 0;
    uint32_t color = 0xFFFFFF;
    uint8_t spare44 = 0;
    uint8_t showLevel = 0;
    uint8_t spare44b[3]{};
    int32_t spare44Int = 0;
    QString spareText1, spareText2;
    char16_t trueLabel[32]{};
    char16_t falseLabel[32]{};
    uint8_t optionBits = 0;
    std::array<int32_t, 4> finalInts{};

private:
    int32_t CellBytes() const { return GetValueSize(); }
    // GetCellPtr with the storage type already known.
    const uint8_t* CellAt(int32_t record, int32_t storage) const
    {
        const auto cell =
            HasDerivedValue() || IsVirtualLink() ? size_t{0} : static_cast<size_t>(FieldCellSize(storage));
        if (cell == 0 || values_.empty()) return nullptr;
        if (record < 0) {
            const int32_t k = -record - 1;
            if (k >= kScratchRecords || scratch_.empty()) return nullptr;
            return scratch_.data() + static_cast<size_t>(k) * cell;
        }
        if (record > slots_) return nullptr;
        return values_.data() + static_cast<size_t>(record) * cell;
    }
    const void* PooledValue(const uint8_t* cell, int32_t storage, int32_t* size) const;
    bool HasCells() const;
    void Touch() { ++valueStamp_; }

    int32_t slots_ = 0;
    std::vector<uint8_t> values_;   // (slots_ + 1) cells
    std::vector<uint8_t> scratch_;  // kScratchCells cells
    std::vector<uint8_t> nulls_;    // slots_ + 1 bytes, nullable fields only
    std::array<uint8_t, kScratchCells> scratchNulls_{};
    std::unique_ptr<QemStringPool> strings_;
    std::unique_ptr<QemStringPool> blobs_;
    uint64_t valueStamp_ = 0;
    mutable std::unique_ptr<DbKeyIndex> valueIndex_;
    // The stamp a lookup last found without a current index.
    mutable uint64_t valueIndexAsked_ = UINT64_MAX;
};
