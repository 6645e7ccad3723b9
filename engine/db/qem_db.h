#pragma once
// The attribute database: an ordered set of typed fields (QemDbField) over
// records numbered 1 to N. A vector layer owns one database per element kind
// (record i belongs to element i); a project keeps stand-alone databases in
// its folders. Values are stored column by column: every field that stores
// values has record slots 0 to S - 1 plus one cell (slot 0 is the template
// record) and 16 scratch records -1 to -16 held apart.
//
// Databases register by numeric id (FromId finds them for link steps). The
// owner layer and the project are reached through the interfaces of
// qem_db_owner.h. User-interface thread only; the id registry has its own
// lock.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_base.h"
#include "engine/db/calc/field_calc_polish.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_owner.h"
#include "platform/core/value_types.h"

// One entry of the record-status list: 24 bytes stored.
struct QemDbRecordInfo {
    uint8_t status = 0;  // 1 live, anything else not live
    uint8_t spare[7]{};
    uint32_t time = 0;  // seconds since 1970 (UTC), low 32 bits
    uint32_t spare2 = 0;
    int64_t recordId = 0;
};
static_assert(sizeof(QemDbRecordInfo) == 24);

class QemDb;
class DbSearchCore;
class ZuXmlElement;

// External data-source links (stored with the database; nothing in this
// system opens them). The ADO mode chooses: non-zero an ADO link, 0 DAO.
struct QemDbDaoLink {
    int32_t Mode = 0;
    QString Title, Path, Connect, SQL, TableName, QueryName;
};
struct QemDbAdoLink {
    int32_t Mode = 0;
    int32_t second = 0;
    QString Connect, User, third, TableName, SQL, ProcName;
};

// A connection string without its password parts ("Password=...",
// "PWD=...", any case): what the file forms store.
QString StripConnectPassword(const QString& connect);

// The value cell a (field, record) resolves into.
struct QemDbCell {
    QemDb* db = nullptr;
    QemDbField* field = nullptr;
    const void* value = nullptr;
    uint8_t isNull = 0;
    int32_t record = 0;
    int32_t fieldIndex = -1;
};

class QemDb : public QemBase {
public:
    static constexpr int32_t kFirstScratch = -16;
    static constexpr int32_t kSlotStep = 257;

    QemDb();
    ~QemDb() override;

    QString GetRuntimeClass() const override { return QStringLiteral("QemDb"); }
    static std::unique_ptr<QemBase> CreateObject();

    // Registry.
    static QemDb* FromId(int32_t id);
    // Appends every live database (ascending ids); answers the count.
    static int32_t GetAll(std::vector<QemDb*>& out);
    // Non-null and registered under its own id.
    static bool IsAlive(const QemDb* db);

    // Owner layer and element kind (0 for a stand-alone database).
    void SetOwner(QemDbOwnerLayer* layer, int32_t elementType);
    QemDbOwnerLayer* GetParent() const { return owner_; }
    int32_t GetElmType() const { return elmType_; }

    void SetLockField(int32_t value);
    int32_t GetLockField() const { return lockField_; }
    void SetDispMode(int32_t value) { dispMode_ = value; }
    // External data-source link: switched on, and its table-mode flag.
    void SetExternalLinkState(int32_t on, int32_t mode1) { extLinkOn_ = on, extLinkMode1_ = mode1; }
    int32_t HasExternalLink() const { return extLinkOn_; }
    bool HasAdoLink() const { return extLinkOn_ != 0 && ado_.Mode != 0; }
    bool HasDaoLink() const { return extLinkOn_ != 0 && !HasAdoLink(); }
    bool IsAdoLinkDefined() const { return extLinkDefined_ != 0 && ado_.Mode != 0; }
    bool IsDaoLinkDefined() const { return extLinkDefined_ != 0 && !IsAdoLinkDefined(); }
    void GetDaoLink(QemDbDaoLink& out) const { out = dao_; }
    void GetAdoLink(QemDbAdoLink& out) const { out = ado_; }
    void SetDaoLink(const QemDbDaoLink& link, int32_t active, int32_t defined);
    void SetAdoLink(const QemDbAdoLink& link, int32_t active, int32_t defined);
    // 1 when the link reads a whole named table (Mode 1), its name copied.
    int GetDaoTableName(QString* out) const;
    int GetAdoTableName(QString* out) const;
    int32_t GetTableModeFlag() const { return extLinkMode1_; }
    int32_t GetDispMode() const { return dispMode_; }
    void GetFont(LOGFONTW& out) const { out = font_; }
    void SetFont(const LOGFONTW& font) { font_ = font; }

    // Values the binary form keeps (header, font block and status block).
    int32_t GetByteOption() const { return byteOption_; }
    void SetByteOption(int32_t v) { byteOption_ = v; }
    int32_t GetKeptInt100() const { return int100_; }
    void SetKeptInt100(int32_t v) { int100_ = v < 1 ? 100 : v; }
    int32_t GetStatusByte() const { return binaryInt29_; }
    void SetStatusByte(int32_t v) { binaryInt29_ = v; }
    std::array<int32_t, 3>& GetFontInts() { return binaryInts_; }
    std::array<int64_t, 2>& GetStatusInt64s() { return binaryInt64s_; }
    std::map<int64_t, int32_t>& GetKeyMap() { return keyMap_; }
    QByteArray& GetKeptBytes() { return keptBytes_; }
    DbSearchCore& GetSearchCore() { return *search_; }

    // Binary form at the file's position (io/qem_db_binary.cpp). Masks:
    static constexpr uint32_t kMaskValues = 0x01, kMaskMarked = 0x02, kMaskLookups = 0x04, kMaskSearch = 0x08,
                              kMaskScratch = 0x10, kMaskObject = 0x20, kMaskScript = 0x40;
    static constexpr uint32_t kMaskAll = 0xFFFFFFFF, kMaskHeaderOnly = 0xFFFFFFFE,
                              kMaskStructure = 0xFFFFFFE8;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress, uint32_t mask);
    int ReadBinary(CFile* file, int* code, ZuProgress* progress, uint32_t mask);
    // Everything but the record values, then "@ReadInfo" set to 1.
    int ReadHeaderInfo(CFile* file, int* code);
    // Older forms (before version 0x700) are handed here; until a reader
    // is installed they answer 0 with code 1002.
    using OlderFormReader = int (*)(QemDb& db, CFile* file, int* code, ZuProgress* progress, uint32_t mask);
    static void SetOlderFormReader(OlderFormReader reader);
    // The older forms (io/qem_db_older.cpp, io/qem_db_oldest.cpp), read
    // only, each from the file's position: version 6, handing what it does
    // not recognise to version 5, which hands it to the oldest form. 1, or
    // 0 with a code: 9 cancelled, 90 no record slots, 102 short, 1002 not
    // this form, 1003 damaged. The fields read replace the database's.
    int ReadBinaryV6(CFile* file, int* code, ZuProgress* progress, uint32_t mask);
    int ReadBinaryOld(CFile* file, int* code, ZuProgress* progress, uint32_t mask);
    int ReadOldestForm(CFile* file, int* code, ZuProgress* progress);
    int AddFieldFromOldDefinition(const struct QemDbOldDefinition& definition);

    // Files (io/qem_db_file.cpp): by extension, ".ndvex" XML, else binary.
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    int Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress) override;
    int ReadInfoFile(const QString& path, int* code);
    int LoadDeferred(int flag, ZuProgress* progress) override;
    // Moves the link stamp: lookups into a database waiting to load load it.
    void SetLoadState(int state) override;
    // Mode 0 structure only, 1 everything; the caller owns the copy.
    std::unique_ptr<QemDb> Dup(int mode);
    std::unique_ptr<QemDb> DupThrough(int mode, CFile* file);
    // Keeps records whose flag (index = record, from 1) is 1; records above
    // n go. Null bytes, change bytes and status entries move with them.
    int PackRecords(const uint8_t* keep, int32_t n);
    // The imports of other forms install themselves; without them such a
    // file answers 0 with code 1002 and leaves the database as it was.
    using ImportHook = int (*)(QemDb& db, const QString& path, int* code, ZuProgress* progress);
    static void SetImporters(ImportHook csv, ImportHook dbf);

    // Imports (io/qem_db_import.cpp) into a new, empty database; neither
    // writes a file. 1 when the table was read (a DBF field cut short sets
    // code 102 and goes on), else 0 with the code: 100 unreadable file, 102
    // damaged, 1010 no field. The title becomes the file's name part.
    int ImportDbf(const QString& path, int* out, ZuProgress* progress);
    // `header` non-zero takes the first line as field names.
    int ImportCsv(const QString& path, int header, int* out, ZuProgress* progress);
    // The same over memory files; `types` (may be null) is the column-type
    // file. A stop through the progress object keeps the records read.
    int ImportCsvData(CFile* data, CFile* types, int header, int* out, ZuProgress* progress);

    // On-demand reading (io/qem_db_on_demand.cpp).
    int OpenOnDemand(const QString& path, int* code);
    int FetchRecord(int32_t record);
    bool IsOnDemand() const { return onDemand_ != nullptr; }

    // XML form (io/qem_db_xml.cpp).
    int WriteXml(ZuXmlWriter* writer, int level, ZuProgress* progress) override;
    int ReadXml(ZuXmlElement* element, QemBaseParser* parser);
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override
    {
        return ReadXml(element, parser);
    }
    void OnXmlLoaded(QemBaseParser* parser) override;

    // QemBase behaviour.
    void SetId(int32_t id) override;
    void SetModified(bool flag) override;
    void SetVisible(int flag) override;
    bool IsShowable(uint8_t level) const override;
    bool IsEditable(uint8_t level) const override;
    bool HasAccessLevel0(uint8_t level) const override;
    bool HasAccessLevel1(uint8_t level) const override;
    bool HasAccessLevel2(uint8_t level) const override;
    bool HasAccessLevel3(uint8_t level) const override;
    // HasAccessLevel0 and IsShowable together, the owners found once.
    bool IsReadable(uint8_t level) const;

    // Fields.
    int32_t GetFieldCount() const { return static_cast<int32_t>(fields_.size()); }
    QemDbField* GetField(int32_t index) const
    {
        return index >= 0 && index < GetFieldCount() ? fields_[static_cast<size_t>(index)].get() : nullptr;
    }
    // First field whose name equals `name` ignoring case; -1 for none.
    int32_t FindField(const QString* name) const;
    int32_t FindField(const QString& name) const { return FindField(&name); }
    int SetFieldName(int32_t index, const QString* name);
    int SetFieldCharSize(int32_t index, int32_t value);
    int AddField(int32_t type, int32_t align, int32_t charSize);
    int AddNamedField(int32_t type, const QString& name, int32_t align, int32_t charSize);
    int AddFieldFromDef(const QemDbFieldDescriptor& descriptor);
    int AddFieldClone(const QemDbField* field);
    int32_t GetVirtualLinkStatus(int32_t index) const;
    bool IsFieldDerived(int32_t index) const;
    // Calculated fields compiled, rank references and links resolved,
    // chart and note field names resolved, auto numbers checked.
    int PrepareField(int32_t index);
    // Resolves one field's link against `linked`; answers the new Status.
    int LinkField(QemDb* linked, int32_t index);
    // Fills the cell's database, field and index. 0 bad index, 1 the value
    // is the field's own, 2 it follows the link.
    int ResolveFieldLink(int32_t index, QemDbCell* cell, int32_t depth);
    // The type code (base type with `base`) of the field the resolution
    // reaches; -1 for a bad index.
    int32_t GetFieldTypeEx(int32_t index, int base, int32_t depth);
    int32_t GetFieldDispType(int32_t index);
    // Per field of this database: 0 no match (or derived/virtual), j + 1 the
    // field j of `other` with the same storage type, -(j + 1) another type.
    int MatchFields(const QemDb* other, std::vector<int32_t>& map) const;
    // Appends per field of this database, derived ones too: 0 when `other`
    // has no field of that name, j + 1 for its field j of the same name
    // (exact first, then ignoring case) and type code, ~j when the type
    // differs. True when the map is not empty.
    bool MapFieldsFrom(const QemDb* other, std::vector<int32_t>& map) const;
    // Brings every derived setting up to date. Bit 0x10000000 of `flags`
    // leaves the fields unprepared.
    void Refresh(uint32_t flags);

    // The database found by a link name in all live databases: the match
    // modes 1 to 4 in order (1 to 6 with flags bit 0), the first hit wins;
    // null when none matches or no search is installed.
    static QemDb* FindByName(const QString& name, int32_t excludedId, int flags);
    // One match mode; the project's lookup installs the search, since the
    // paths it compares live in the projects' folder trees.
    static QemDb* FindByNameMode(int mode, const QString& name, int32_t excludedId);
    using FindByNameModeHook = QemDb* (*)(int mode, const QString& name, int32_t excludedId);
    static void SetFindByNameModeHook(FindByNameModeHook hook);

    // Records and slots.
    int SetRecordCount(int32_t n);
    int EnsureSlots(int32_t n);
    int ReserveRecords(int32_t k) { return EnsureSlots(count_ + k); }
    // 0 N, 1 marked, 2 live, 3 S, 4 stored count, 5 change bytes, 6 set
    // change bytes from 1, 7 any change byte from 1 set; else 0.
    int32_t GetCount(int32_t kind);
    static int32_t GetCount(QemDb* db, int32_t kind) { return db ? db->GetCount(kind) : 0; }
    int32_t GetStoredCount() const { return storedCount_; }
    void SetStoredCount(int32_t n) { storedCount_ = n; }
    bool IsRecordInRange(int32_t r) const { return r >= kFirstScratch && r < slots_; }

    // Rows: records -16 to S - 1 unless said otherwise.
    int ClearRecord(int32_t r);
    // Copies one row inside the database; with `flag` auto-number fields
    // are copied and then get the next free numbers, without it they are
    // left alone. A source outside the records clears the destination.
    int CopyRecordEx(int32_t dst, int32_t src, int flag);
    // Flags bit 0: only fields with AttachKey; bit 1: time-stamp fields
    // named by the "@<field>@Date@" key pairs get the local time.
    int CopyRecord(int32_t dst, int32_t src, int flags);
    // Field by field position from `other`; fields whose storage differs
    // are left alone.
    int CopyRecordFrom(int32_t dst, int32_t src, QemDb* other);
    // Through a MatchFields map: j + 1 raw value of field j, -(j + 1) its
    // text, 0 skipped; 0 at the first field without an entry.
    int CopyRecordByMap(int32_t dst, int32_t src, QemDb* other, const std::vector<int32_t>& map);
    int AppendRecords(int32_t n, int32_t templ);
    // Copies n rows (overlap-safe) and marks the destination rows changed.
    int32_t MoveRecords(int32_t dst, int32_t src, int32_t n);
    int CompareRecords(int32_t a, int32_t b);
    int CompareRecordsByFields(int32_t a, int32_t b, const std::vector<int32_t>& fields);
    int IsRecordNonEmpty(int32_t r);
    void RenumberSerials();
    // A clone of the field with another type, converting its values; or a
    // new field when none has the name. Answers the field's index.
    int32_t EnsureField(const QString& name, int32_t type, int32_t align, int32_t charSize);
    int ReplaceField(int32_t index, const QemDbField& definition, class ZuProgress* progress);
    // Flags bit 0 keeps the undo history.
    int DeleteField(int32_t index, int flags);

    // Live records.
    // Inline for the common database of neither a layer nor record states,
    // whose every record is live: link lookups ask it of every partner.
    int IsRecordLive(int32_t r) const { return owner_ || IsRecordStatusMode() ? IsRecordLiveIn(r) : 1; }
    int GetLiveRecord(int32_t i, int32_t* out) const;
    int GetSelectedRecord(int32_t i, int32_t* out) const { return GetLiveRecord(i, out); }

    // Marked list (sorted, unique) and its change counter.
    int32_t GetMarkedCount() const { return static_cast<int32_t>(marked_.size()); }
    int GetMarked(int32_t i, int32_t* out) const;
    int IsMarked(int32_t r) const;
    int MarkRecord(int32_t r, int sort);
    void SetMarked(const std::vector<int32_t>& records);
    void ClearMarked();
    void SortMarked();
    const std::vector<int32_t>& GetMarkedList() const { return marked_; }
    int32_t GetMarkedSerial() const { return markedSerial_; }
    // The layer's names: the selection handed over as the marked list; and
    // both lists emptied with the serial advanced.
    void SetResultList(const std::vector<int32_t>& records) { SetMarked(records); }
    void ClearResults();

    // Record-status mode: on while either switch is non-zero.
    bool IsRecordStatusMode() const { return statusSwitch1_ != 0 || statusSwitch2_ != 0; }
    int32_t KeepsRecordInfo() const { return statusSwitch1_; }
    int32_t GetRecordStatusSwitch2() const { return statusSwitch2_; }
    void SetRecordStatusSwitches(int32_t first, int32_t second);
    QemDbRecordInfo* GetRecordInfo(int32_t r);
    std::vector<QemDbRecordInfo>& GetRecordInfoList() { return status_; }
    int64_t TakeRecordId() { return nextRecordId_++; }
    int64_t GetNextRecordId() const { return nextRecordId_; }
    void SetNextRecordId(int64_t id) { nextRecordId_ = id; }
    // The live list becomes records 1..N whose status is 1; marked entries
    // of other records are dropped. Answers the live list's length.
    int32_t RebuildLiveList(std::vector<int32_t>& live, std::vector<int32_t>& marked) const;

    // Change bytes (bit 0: changed).
    const std::vector<uint8_t>& GetChangeBytes() const { return changes_; }
    uint8_t GetChangeByte(int32_t r) const;

    // Value access (records -16 to S - 1). GetCell answers 0 for a bad
    // field or record, 1 when a link could not be followed (the cell holds
    // this database's own value), 2 when the cell holds the value reached.
    // Computed values live in the database's result ring until R further
    // computed reads: callers copy them at once.
    int GetCell(int32_t field, int32_t record, QemDbCell* cell, int32_t depth);
    int GetCells(int32_t field, int32_t record, std::vector<QemDbCell>& cells, int32_t depth);
    const void* GetValuePtr(int32_t field, int32_t record, int follow = 0, QemDbField** fieldOut = nullptr);
    // Plain text; follow: links with depth 10. 1, or 0 with an empty text.
    int GetValueText(int32_t field, int32_t record, char16_t* buffer, int size, int follow);
    QString GetValueText(int32_t field, int32_t record, int follow);
    // Display text, all partners joined by the separator (a blank for null).
    int GetValueTextMulti(int32_t field, int32_t record, char16_t* buffer, int size, int follow,
                          const char16_t* separator);
    int32_t GetValueInt(int32_t field, int32_t record, int32_t depth = 1);
    double GetValueDouble(int32_t field, int32_t record, int32_t depth = 1);
    uint32_t GetValueColor(int32_t field, int32_t record, int32_t depth = 1);
    int32_t ComputeRank(int32_t field, int32_t record);
    bool ResolveRankRef(int32_t field);
    void PrepareCalcRing();
    int RingStoreDecimal(const QString& text);
    // The calculator's answer for one record: 2 with a text result in
    // `text`, another non-zero answer with a number in *x, 0 failed.
    int EvalFieldCalc(int32_t field, int32_t record, double* x, char16_t* text, int32_t room);

    // The field calculator installs itself here (compiling expressions
    // when a field is prepared, evaluating them when a value is read);
    // without it a calculated field reads as 0.
    struct Calculator {
        int (*compile)(QemDb& db, int32_t field) = nullptr;
        int (*evaluate)(QemDb& db, int32_t field, int32_t record, double* x, char16_t* text,
                        int32_t room) = nullptr;
    };
    static void SetCalculator(const Calculator& calculator);
    // Compiles a calculated field through the installed calculator; 0
    // without one.
    int CompileFieldCalc(int32_t field);
    // The field calculator (calc/): the expression compiled into `out`
    // (emptied first) in dialect 0 (field numbers in [ ], names in < >) or
    // 1 (names in [ ], comparison operators); 1 when it holds a token.
    int CompileExpr(const QString& text, std::vector<FieldCalcPolish>* out, int dialect1);
    // One record's evaluation with a pool buffer: 0 failed, 1 a number,
    // 2 a text (copied into `text`, room characters with terminator).
    int EvalPolish(int32_t field, int32_t record, double* x, char16_t* text, char16_t* buffer, int32_t room);
    // The key pair's value on the database, its layer or its project, the
    // first non-empty one; 0 when all are empty.
    int GetCalcKeyValue(const QString& key, char16_t* buffer, int size);
    bool IsFieldCalculated(int32_t index) const;

    // Linked-record lookup: the partner record in the linked database, 0
    // when none; `next` receives the record after the last partner.
    int32_t FindLinkedRecord(int32_t field, int32_t record, int32_t* next = nullptr);
    int32_t FindLinkedRecordFrom(int32_t field, int32_t record, int32_t start, int32_t* next = nullptr);
    int32_t FindKeyMatch(int32_t ownKey, int32_t linkedKey, int32_t record, int32_t first, int32_t last,
                         int32_t* next, QemDb* linked);
    QemDbField* DropLinkLookup(int32_t field);

    // Value setting. Options: 0x1 record an undo step, 0x10 join the
    // current step, 0x1000 every record of the element's union.
    static constexpr int kSetUndo = 0x1, kSetJoinUndo = 0x10, kSetUnion = 0x1000;
    // Raw value: a UTF-16 text for text fields, an attachment block for
    // BLOB and DbInDb fields (refused unless `dataSize` holds it, when
    // given), else cell-size bytes. 1 when stored, 0 unchanged or failed.
    int SetValue(int32_t field, int32_t record, const void* data, int flags, int32_t dataSize = -1);
    // 1 stored or already equal, 0 failed (the cell is then unchanged).
    int SetValueText(int32_t field, int32_t record, const QString* text, int flags);
    int SetValueText(int32_t field, int32_t record, const QString& text, int flags = 0)
    {
        return SetValueText(field, record, &text, flags);
    }
    // The same for a text of Latin-1 characters (as a parsed file holds
    // them): numbers are read from the bytes, other values from their text.
    int SetValueLatin1(int32_t field, int32_t record, QByteArrayView text, int flags = 0);
    int SetValueInt(int32_t field, int32_t record, int32_t value);
    int SetValueDouble(int32_t field, int32_t record, double value);
    int32_t GetUnionMembers(int32_t record, std::vector<int32_t>& list) const;

    // Undo history of single cells, and record images for the project's
    // undo stack.
    void RecordUndo(int32_t field, int32_t record, int join);
    void DropLastUndo();
    void ClearUndo();
    // {6221, size, record, count, items {field, length, bytes}}; null for a
    // bad record or when every listed value is empty.
    QByteArray MakeRecordImage(int32_t record, const std::vector<int32_t>* fields) const;
    struct UndoEntry {
        int32_t kind = 1, field = 0, record = 0, spare = 0;
        int32_t tag = 0;  // 1 text (UTF-16 with terminator), 2 cell bytes
        std::vector<uint8_t> bytes;
    };
    const std::vector<UndoEntry>& GetUndoEntries() const { return undo_; }
    const std::vector<int32_t>& GetUndoGroups() const { return undoGroups_; }
    void SetUndoDepth(int32_t depth);

    // Change marks.
    void MarkRecordChanged(int32_t record);
    void ClearChangeCount() { recordChangeCount_ = 0; }
    int32_t GetRecordChangeCount() const { return recordChangeCount_; }
    void SetRecordChangeSuppressed(int32_t flag) { suppressRecordChange_ = flag; }
    // Seconds since 1970 that record changes are stamped with (status
    // times, the owner's element times, "@TimeStamp@") while a run of them
    // is made as one, as a layer's append does: reading the clock for each
    // cost as much as the change. 0: the clock at each change.
    void SetChangeTime(int64_t seconds) { changeClock_ = seconds; }
    int64_t GetChangeTime() const { return changeClock_; }
    int AppendStatusRecords(int32_t n, int32_t templ);

private:
    void AppendField(std::unique_ptr<QemDbField> field);
    void NumberAutoField(QemDbField& field);
    bool GrowSlots(int32_t n);
    void ClearSlotsFrom(int32_t first);
    void RebuildLayerLiveList();
    int StoreRaw(int32_t dstField, int32_t dst, const QemDbField& from, int32_t src);
    void GiveNextNumber(QemDbField& field, int32_t f, int32_t dst);
    int SetValueOne(int32_t field, int32_t record, const void* data, int flags, int32_t dataSize);
    // The cell a setter writes (its field through `field`), or null when the
    // field, the record or the cell is not there.
    uint8_t* WritableCell(int32_t f, int32_t r, QemDbField** field);
    int SetValueTextOne(int32_t field, int32_t record, const QString& text, int flags);
    // Stores `bytes` unless they equal the cell (and the null flag already
    // says `nullFlag`; -1 leaves the null flag alone); 1.
    int ChangeCell(QemDbField* field, int32_t f, int32_t r, const void* bytes, size_t size, int nullFlag,
                   int flags);
    // An integer or real cell from the number its text gave (empty: the
    // text was empty, the value null); the real null for "NUL"/"NULL".
    int StoreTextNumber(QemDbField* field, int32_t f, int32_t r, double value, bool integer, bool empty,
                        int flags);
    int StoreNullReal(QemDbField* field, int32_t f, int32_t r, int flags);
    template <class R>
    int StoreParsed(int32_t field, int32_t record, int flags, bool ok, const R& parsed);
    int KeyClass(const QemDbField* field, bool own, int32_t record, int32_t index);
    // FindLinkedRecord through the field's lookup array (r within it), in a
    // function of its own so that the other lookups need none of its
    // set-up.
    int32_t FindThroughLookup(QemDbField& field, int32_t f, int32_t r, int32_t* next);
    // The partner of record r (0 to the count) through the field's link
    // plan; -1 when the plan does not hold (then the search decides).
    int32_t FindPlannedPartner(const QemDbField& field, int32_t r) const;
    // The linked database of the field's link plan while the plan holds
    // (the index of the key column aside), else null.
    const QemDb* HeldLinkPlan(const QemDbField& field) const;
    int IsRecordLiveIn(int32_t r) const;
    // FindLinkedRecordFrom for a key-linked field and a record already
    // checked.
    int32_t FindPartner(const QemDbField& field, int32_t f, int32_t r, int32_t start, int32_t* next);
    // The partner search of FindLinkedRecordFrom over linked records first
    // to last, the field and its linked database already found.
    int32_t SearchLinked(const QemDbField& field, int32_t f, QemDb& linked, int32_t r, int32_t first,
                         int32_t last, int32_t* next);
    // Whether linked record p (within the count) is record r's partner: the
    // search held to record p finds it.
    bool IsLinkPartner(const QemDbField& field, int32_t f, QemDb& linked, int32_t r, int32_t p);
    bool OwnerAccess(bool (QemBase::*check)(uint8_t) const, uint8_t level) const
    {
        return OwnerAccess(check, level, GetProjectObject());
    }
    // With the project already found.
    bool OwnerAccess(bool (QemBase::*check)(uint8_t) const, uint8_t level, const QemBase* project) const;
    bool Showable(uint8_t level, const QemBase* project) const;

    QemDbOwnerLayer* owner_ = nullptr;
    int32_t elmType_ = 0;
    std::vector<std::unique_ptr<QemDbField>> fields_;
    int32_t lockField_ = 0;
    int32_t count_ = 0;  // N
    int32_t slots_ = 1;  // S
    int32_t storedCount_ = 0;
    int32_t dispMode_ = 0;
    int32_t byteOption_ = 0;
    std::array<COLORREF, 3> colors_{0xFFFFFF, 0x800000, 0xFF00FF};
    LOGFONTW font_{};
    std::array<int32_t, 3> binaryInts_{};
    std::vector<int32_t> marked_;
    std::vector<int32_t> live_;
    std::vector<uint8_t> changes_;
    int32_t linkGuard_ = 0;
    int32_t undoDepth_ = 50;
    int32_t undoEnabled_ = 1;
    int32_t int100_ = 100;
    int32_t markedSerial_ = 0;
    int32_t loadedRecord_ = -9999;
    int32_t suppressRecordChange_ = 0;
    int32_t recordChangeCount_ = 0;
    int64_t changeClock_ = 0;
    int32_t statusSwitch1_ = 0;
    int32_t binaryInt29_ = 0;
    std::vector<QemDbRecordInfo> status_;
    int64_t nextRecordId_ = 0;
    int32_t statusSwitch2_ = 0;
    std::array<int64_t, 2> binaryInt64s_{};
    std::vector<UndoEntry> undo_;
    std::vector<int32_t> undoGroups_;
    std::vector<UndoEntry> redo_;
    std::vector<int32_t> redoGroups_;
    int32_t ringIndex_ = 0;
    std::vector<uint8_t> ringNumbers_;
    std::vector<char16_t> ringTextA_;
    // Per slot of ringTextA_: the units from which on it holds zeros.
    std::vector<int32_t> ringUsedA_;
    std::vector<char16_t> ringTextB_;
    int32_t extLinkOn_ = 0;
    int32_t extLinkDefined_ = 0;
    int32_t extLinkMode1_ = 0;
    QemDbDaoLink dao_;
    QemDbAdoLink ado_;
    std::map<int64_t, int32_t> keyMap_;
    QByteArray keptBytes_;
    std::unique_ptr<DbSearchCore> search_;
    // On-demand reading: the file's bytes and each field's column start.
    std::unique_ptr<CFile> onDemand_;
    std::vector<uint64_t> onDemandColumns_;
    std::vector<uint64_t> onDemandNulls_;
    std::vector<uint8_t> onDemandRawCircle_;
    bool readingOnDemand_ = false;
};

// Compares two raw values of one base type: -1, 0, 1; -2 for a null
// pointer or a type that does not compare.
int CompareValues(int32_t baseType, const void* a, const void* b);

// Reads "RGB(r,g,b)" or "r:g:b" into a COLORREF; 1, or 0 with out 0.
int ParseRgbText(const QString& text, uint32_t& out);

// Registers "QemDb" with the class registry and installs what the project
// hands the database (its lookup by link name). Called once at start-up.
struct QemDbServices {
    QemDb::FindByNameModeHook findByNameMode = nullptr;
    // The system project, through which the calculator reaches every open
    // project from a database that belongs to none.
    QemDbProject* (*systemProject)() = nullptr;
};
void InstallEngineDbServices(const QemDbServices& services);
