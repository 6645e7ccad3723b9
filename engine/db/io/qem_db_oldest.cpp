// The oldest database form (engines of version 4 and 5), read only, and
// the conversion of old value cells and field records that the version-5
// reader shares.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_style_file.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/io/qem_db_old.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"

using namespace QemBytes;

namespace QemDbOld {

// Succeeds only when exactly n bytes arrive. Exceptions of the file become false, so callers have
// one failure path, but after a short read the buffer may be partly filled.
bool Read(CFile* file, void* out, int64_t n)
{
    // The upper bound keeps the cast to unsigned exact, and a negative count would turn into a
    // huge one.
    if (n < 0 || n > 0x7FFFFFFF) return false;
    try {
        return file->Read(out, unsigned(n)) == unsigned(n);
    } catch (...) {
        return false;
    }
}

bool Seek(CFile* file, uint64_t at)
{
    try {
        // A position equal to the length is allowed and leaves nothing to read; one beyond it is
        // refused before the cast to a signed offset.
        if (at > file->GetLength()) return false;
        file->Seek(int64_t(at), CFile::begin);
        return true;
    } catch (...) {
        return false;
    }
}

// On failure the output keeps its old value, so callers set it to 0 beforehand.
bool Position(CFile* file, uint64_t& at)
{
    try {
        at = file->GetPosition();
        return true;
    } catch (...) {
        return false;
    }
}

uint64_t Remaining(CFile* file)
{
    try {
        const uint64_t at = file->GetPosition(), length = file->GetLength();
        // The comparison keeps the unsigned subtraction from wrapping when the position is at or
        // past the end.
        return at < length ? length - at : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace QemDbOld

namespace {

void CopyBytes(uint8_t* to, const uint8_t* from, int n) { std::memcpy(to, from, size_t(n)); }

// {size 68, int32, LOGFONTA} -> {size 108, int32, 8 zero bytes, LOGFONTW}.
void OldFontFaceToCell(uint8_t* cell, const uint8_t* old)
{
    // The size word doubles as a validity mark: 8 + 60 bytes of LOGFONTA give 68, and 16 + 92
    // bytes of LOGFONTW give 108. Another size stores 0, while the remaining members are still
    // converted.
    PutI32(cell, GetI32(old) == 68 ? 108 : 0);
    CopyBytes(cell + 4, old + 4, 4);
    LOGFONTA a;
    StoredForm::Read(old + 8, StoredForm::kLogFontASize, a);
    LOGFONTW w;
    LogFontAToW(&a, &w);
    const QByteArray bytes = StoredForm::Write(w);
    CopyBytes(cell + 16, reinterpret_cast<const uint8_t*>(bytes.constData()), StoredForm::kLogFontWSize);
}

// {size 32, int32, 3 doubles} -> {size 40, int32, 8 zero bytes, 3 doubles}.
void OldTextSizeToCell(uint8_t* cell, const uint8_t* old)
{
    // The three doubles move from offset 8 to 16, hence 32 becomes 40. Bytes 8 to 15 are not
    // written, so the caller has to pass a zeroed cell.
    PutI32(cell, GetI32(old) == 32 ? 40 : 0);
    CopyBytes(cell + 4, old + 4, 4);
    CopyBytes(cell + 16, old + 8, 24);
}

// Spreads the packed old members over the wider cell and leaves the gaps between them alone; they
// keep whatever the caller put there.
void OldTextBoxToCell(uint8_t* cell, const uint8_t* old)
{
    PutI32(cell, GetI32(old) == 68 ? 104 : 0);
    CopyBytes(cell + 4, old + 4, 24);
    // This word has no source in the old record and is set to 1 for every text box.
    PutI32(cell + 28, 1);
    CopyBytes(cell + 32, old + 28, 4);
    CopyBytes(cell + 48, old + 32, 4);
    CopyBytes(cell + 64, old + 36, 4);
    CopyBytes(cell + 68, old + 40, 4);
    CopyBytes(cell + 72, old + 44, 4);
    cell[76] = old[48];
    cell[77] = old[49];
    CopyBytes(cell + 80, old + 52, 4);
    cell[84] = old[56];
}

// Converts a compound value whose font, size and box parts are themselves old cells with their own
// size words. The old parts begin at 16, 88 and 120. Widened to 108, 40 and 104 bytes, they begin
// at 16, 128 and 168, and the box ends at 272, where the remaining members follow.
void OldTextAttribToCell(uint8_t* cell, const uint8_t* old)
{
    PutI32(cell, GetI32(old) == 232 ? 316 : 0);
    CopyBytes(cell + 8, old + 8, 4);
    OldFontFaceToCell(cell + 16, old + 16);
    CopyBytes(cell + 124, old + 84, 4);
    OldTextSizeToCell(cell + 128, old + 88);
    OldTextBoxToCell(cell + 168, old + 120);
    CopyBytes(cell + 272, old + 188, 12);
    CopyBytes(cell + 284, old + 200, 8);
    CopyBytes(cell + 292, old + 208, 4);
    cell[296] = old[212];
}

// {size 320, 160-byte pen, 124-byte brush, double, int32} -> 1528-byte cell.
void OldCircleToCell(uint8_t* cell, const uint8_t* old)
{
    // Unlike the other converters, this one writes nothing at all when the size is wrong. The cell
    // then stays as the caller prepared it, which is zero in ReadOldestForm.
    if (GetI32(old) != 320) return;
    PutI32(cell, QemDbForm::kCircleCellSize);
    ArcPen pen;
    // Pen and brush go through their in-memory types, because their old and current layouts differ
    // by more than moved members. The old offsets follow from the sizes: 4 + 160 = 164 for the
    // brush and 164 + 124 = 288 for the double.
    ArcPenFromOldRecord(old + 4, pen);
    QemWrite(QemDbForm::kCirclePenCell, pen, cell + QemDbForm::kCirclePenAt);
    PolBrush brush;
    PolBrushFromV5Record(old + 164, brush);
    QemWrite(QemDbForm::kCircleBrushCell, brush, cell + QemDbForm::kCircleBrushAt);
    CopyBytes(cell + 1500, old + 288, 8);
    CopyBytes(cell + 1508, old + 296, 4);
}

void OldArcArrowToCell(uint8_t* cell, const uint8_t* old)
{
    PutI32(cell, GetI32(old) == 104 ? 140 : 0);
    // Each 28-byte part goes to the start of a 40-byte slot, so part 1 moves from offset 32 to 44
    // and part 2 from 60 to 84. The last 12 bytes of a slot are not written.
    for (int part = 0; part < 3; ++part) CopyBytes(cell + 4 + 40 * part, old + 4 + 28 * part, 28);
}

}  // namespace

// Chooses the conversion by storage type. The cell must be zeroed and have the full current width,
// since several branches write just some of its bytes. Text, storage 0, is not handled here;
// ReadOldestForm passes it to SetValue.
void OldValueToCell(int32_t storage, uint8_t* cell, const uint8_t* old)
{
    switch (storage) {
        // Plain values of 4, 8, 1 or 12 bytes are the same in both forms and are copied as they
        // are.
        case 1:
        case 2:
        case 12:
        case 15:
        case 19:
        case 20:
            CopyBytes(cell, old, 4);
            break;
        case 3:
        case 21:
        case 4:
        case 6:
        case 16:
        case 23:
            CopyBytes(cell, old, 8);
            break;
        case 5:
        case 14:
            cell[0] = old[0];
            break;
        case 11:
            OldFontFaceToCell(cell, old);
            break;
        case 13:
            OldTextSizeToCell(cell, old);
            break;
        case 17:
            OldCircleToCell(cell, old);
            break;
        case 18:
            OldArcArrowToCell(cell, old);
            break;
        case 22:
        case 26:
            OldTextBoxToCell(cell, old);
            break;
        case 24:
            CopyBytes(cell, old, 12);
            break;
        case 25:
            OldTextAttribToCell(cell, old);
            break;
        default:
            break;  // 7 to 10 and 27 on: not converted
    }
}

// Brings a cell of the oldest form up to the later old form and then passes it to OldValueToCell.
// The source must be writable, because arrow cells are adjusted in place.
void OldestValueToCell(int32_t storage, uint8_t* cell, uint8_t* old)
{
    if (storage == 17) {
        // 304 bytes {pen 160 at 4, brush 108 at 164, double at 272, int32
        // at 280} widened to the 320-byte form.
        uint8_t wide[320] = {};
        // A size other than 304 becomes 0 here, which makes OldCircleToCell leave the cell
        // untouched.
        PutI32(wide, GetI32(old) == 304 ? 320 : 0);
        CopyBytes(wide + 4, old + 4, 160);
        CopyBytes(wide + 164, old + 164, 108);
        PutI32(wide + 272, 0);
        // The old brush ends at 164 + 108 = 272, 16 bytes short of the wider one. That gap is
        // filled with a zero word, 1.0f and eight zero bytes, and the double moves from 272 to
        // 288.
        const float one = 1.0f;
        std::memcpy(wide + 276, &one, 4);
        CopyBytes(wide + 288, old + 272, 8);
        CopyBytes(wide + 296, old + 280, 4);
        OldValueToCell(storage, cell, wide);
        return;
    }
    if (storage == 18) {
        // Reduces the first word of the second part, for example 250 to 50. This has to come
        // before the loop: 200 becomes 0, and the loop then clears that part's float as well.
        PutI32(old + 32, GetI32(old + 32) % 100);
        for (int part = 0; part < 3; ++part)
            if (GetI32(old + 4 + 28 * part) == 0) {
                const float zero = 0.0f;
                std::memcpy(old + 4 + 28 * part + 8, &zero, 4);
            }
    }
    OldValueToCell(storage, cell, old);
}

// The descriptor holds pointers to the texts of this object, so it is valid only while the
// definition lives and stays unchanged.
QemDbFieldDescriptor QemDbOldDefinition::Descriptor() const
{
    QemDbFieldDescriptor d;
    d.name = &name;
    d.head = &head;
    d.tail = &tail;
    d.Type = Type;
    d.Align = Align;
    d.flags = flags;
    d.ModeEx = ModeEx;
    d.CharSize = CharSize;
    d.FieldSize = FieldSize;
    d.Disp1 = Disp1;
    d.Disp2 = Disp2;
    d.DispKeyF = DispKeyF;
    d.DispKeyB = DispKeyB;
    d.RenderKey = RenderKey;
    d.AttachKey = AttachKey;
    d.hide[0] = HideWin;
    d.Status = Status;
    d.Mode = Mode;
    d.RefField = &refField;
    d.DbName = &dbName;
    d.KeyField = &keyField;
    d.MapField = &mapField;
    d.calcText = &calcText;
    return d;
}

namespace {

// The two record sizes share this layout up to byte 1400. They differ in where the hide byte lies,
// which the caller passes as hideAt.
void OldFieldRecordToDef(QemDbOldDefinition& def, const uint8_t* r, int hideAt)
{
    // Clears what an earlier record may have left. This matters for calcText, which the 1424-byte
    // form does not fill.
    def = QemDbOldDefinition{};
    def.name = OldAnsiText(r, 256);
    def.head = OldAnsiText(r + 256, 32);
    def.tail = OldAnsiText(r + 288, 32);
    def.Type = GetI32(r + 320);
    def.Align = GetI32(r + 324);
    def.flags = GetU32(r + 328);
    def.ModeEx = GetI32(r + 332);
    def.CharSize = GetI32(r + 336);
    def.FieldSize = GetI32(r + 340);
    def.Disp1 = GetI32(r + 344);
    def.Disp2 = GetI32(r + 348);
    def.DispKeyF = r[352];
    def.DispKeyB = r[353];
    def.RenderKey = r[354];
    def.AttachKey = r[355];
    def.HideWin = r[hideAt];
    def.Status = GetI32(r + 368);
    def.Mode = GetI32(r + 372);
    def.refField = OldAnsiText(r + 376, 256);
    def.dbName = OldAnsiText(r + 632, 256);
    def.keyField = OldAnsiText(r + 888, 256);
    def.mapField = OldAnsiText(r + 1144, 256);
}

constexpr int kHeaderSize = 1376;
constexpr int kRecord1 = 1424, kRecord2 = 1820;

// Sets the code and returns 0, so that a failing reader can leave in one statement.
int Fail(int* code, int value)
{
    QemSetCode(code, value);
    return 0;
}

// A DAO link block: int32 28, int32 Mode, six NUL-ended texts.
bool ParseDaoBlock(const QByteArray& bytes, QemDbDaoLink& link)
{
    // Eight bytes of numbers and six lone terminators make 14, so a block of that size or less
    // carries no text and is refused. The output link is still unchanged at this point.
    if (bytes.size() <= 14 || GetI32(reinterpret_cast<const uint8_t*>(bytes.constData())) != 28) return false;
    link = QemDbDaoLink{};
    link.Mode = GetI32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 4);
    QString* texts[] = {&link.Title, &link.Path, &link.Connect, &link.SQL, &link.TableName, &link.QueryName};
    qsizetype at = 8;
    for (QString* t : texts) {
        // A block that ends early is accepted, and the texts not reached keep their empty
        // defaults.
        if (at >= bytes.size()) break;
        const int room = int(bytes.size() - at);
        *t = OldAnsiText(reinterpret_cast<const uint8_t*>(bytes.constData()) + at, room);
        const qsizetype nul = bytes.indexOf('\0', at);
        // Steps past the terminator to the next text. Without a terminator the current text takes
        // the rest of the block and the loop ends.
        at = nul < 0 ? bytes.size() : nul + 1;
    }
    // The connection's password is not kept (the file forms never store
    // it).
    link.Connect = StripConnectPassword(link.Connect);
    return true;
}

}  // namespace

void OldFieldRecord1424ToDef(QemDbOldDefinition& def, const uint8_t* record)
{
    OldFieldRecordToDef(def, record, 358);
}

void OldFieldRecord1820ToDef(QemDbOldDefinition& def, const uint8_t* record)
{
    OldFieldRecordToDef(def, record, 360);
    // The calculation text exists only in the longer record, where it occupies bytes 1436 to 1691.
    def.calcText = OldAnsiText(record + 1436, 256);
}

int QemDb::AddFieldFromOldDefinition(const QemDbOldDefinition& definition)
{
    // The descriptor points into the definition, which the caller keeps alive for the length of
    // this call.
    return AddFieldFromDef(definition.Descriptor());
}

int ParseOldDaoBlock(const QByteArray& bytes, QemDbDaoLink& link)
{
    return ParseDaoBlock(bytes, link) ? 1 : 0;
}

// Reads the id, header, field records and value columns in file order, then the sections by their
// stored positions. Fields are appended to those already present, and a failure or cancel does not
// remove what was added. A null file returns 0 without touching the code.
int QemDb::ReadOldestForm(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    uint8_t id[kLegacyFileIdSize];
    if (!QemDbOld::Read(file, id, kLegacyFileIdSize)) return Fail(code, kQemIoReadError);
    // A foreign id gives the version code rather than the damage code, so a file of another kind
    // can be told from a broken database.
    if (!CheckLegacyFileId(id) || GetI32(id + 4) != kLegacyKindDatabase) return Fail(code, kQemIoBadVersion);
    uint8_t h[kHeaderSize];
    if (!QemDbOld::Read(file, h, kHeaderSize)) return Fail(code, kQemIoReadError);
    if (GetI32(h) != kHeaderSize) return Fail(code, kQemIoDamaged);
    const int32_t recordSize = GetI32(h + 272);
    if (recordSize != kRecord1 && recordSize != kRecord2) return Fail(code, kQemIoDamaged);
    const int32_t fieldCount = GetI32(h + 264);
    // Every field record must be in the file before any is made.
    if (fieldCount < 0 || uint64_t(fieldCount) * uint64_t(recordSize) > QemDbOld::Remaining(file))
        return Fail(code, fieldCount < 0 ? kQemIoDamaged : kQemIoReadError);
    struct Sec {
        int32_t size, at;
    } sec[11];
    // Eleven pairs of size and file position start at byte 804 of the header. Sizes are bytes,
    // except for section 10, which counts 4-byte numbers.
    for (int i = 0; i < 11; ++i) sec[i] = {GetI32(h + 804 + 8 * i), GetI32(h + 808 + 8 * i)};

    std::vector<uint8_t> record(static_cast<size_t>(recordSize));
    for (int32_t i = 0; i < fieldCount; ++i) {
        if (!QemDbOld::Read(file, record.data(), recordSize)) return Fail(code, kQemIoReadError);
        QemDbOldDefinition def;
        if (recordSize == kRecord1)
            OldFieldRecord1424ToDef(def, record.data());
        else
            OldFieldRecord1820ToDef(def, record.data());
        // The old number codes have current ones; the type table has no
        // 19 to 21.
        if (def.Type == 19 || def.Type == 20) def.Type = kFieldInteger;
        if (def.Type == 21) def.Type = kFieldInteger64;
        AddFieldFromOldDefinition(def);
        // The size test has to come first: a 1424-byte record ends exactly where this word would
        // begin.
        if (recordSize == kRecord2 && GetI32(record.data() + 1424) != 0)
            GetField(GetFieldCount() - 1)->calcKind = 1;
    }
    // Index of the first field added by this call; the value loops start there and leave earlier
    // fields alone.
    const int32_t first = GetFieldCount() - fieldCount;

    const int32_t n = GetI32(h + 276);
    if (progress) progress->SetMessage(file->GetFilePath());
    // Stored values are read only when there is no DAO link block, and a negative count also skips
    // them without an error.
    if (n >= 0 && sec[1].size <= 0) {
        // A count the file cannot hold (each stored record takes a byte at
        // least) is damage, found before the slots are grown.
        int64_t rowBytes = 0;
        for (int32_t i = first; i < GetFieldCount(); ++i) rowBytes += GetField(i)->OldCellSizeAnsi();
        // Dividing avoids an overflow in the product, and the 1 added makes the bound slightly
        // generous. With 20 bytes a row and 100 bytes left the limit is 6, so a count of 7 is
        // refused.
        if (rowBytes > 0 && uint64_t(n) > QemDbOld::Remaining(file) / uint64_t(rowBytes) + 1)
            return Fail(code, kQemIoDamaged);
        if (!EnsureSlots(n)) return Fail(code, 90);
        SetRecordCount(n);
        // Starts at 320 bytes and only grows, so the fixed offsets of the converters stay inside
        // the buffer however narrow the stored cell is.
        std::vector<uint8_t> old(320);
        for (int32_t i = first; i < GetFieldCount(); ++i) {
            QemDbField* field = GetField(i);
            const int32_t width = field->OldCellSizeAnsi();
            if (width > 0) {
                const int32_t storage = field->GetStorageType();
                if (old.size() < size_t(width)) old.resize(size_t(width));
                // Values lie column by column, and a column holds n + 1 cells because row 0 is
                // stored ahead of the records.
                for (int32_t r = 0; r <= n; ++r) {
                    std::fill(old.begin(), old.end(), 0);
                    if (!QemDbOld::Read(file, old.data(), width)) break;
                    if (storage == 0) {
                        const QString text = OldAnsiText(old.data(), width);
                        SetValue(i, r, text.utf16(), 0);
                    } else if (uint8_t* cell = field->GetCellPtr(r)) {
                        // The converters skip gaps and unknown types, so old contents of the cell
                        // would otherwise show through.
                        std::memset(cell, 0, size_t(field->GetValueSize()));
                        OldestValueToCell(storage, cell, old.data());
                    }
                }
                // Set after the loop, since the stored width was worked out from the earlier
                // CharSize.
                if (storage == 0) field->CharSize = width;
            }
            // Asked once per column. A nonzero answer ends the read with code 9, and the columns
            // read so far stay in place.
            if (progress && progress->SetPos(i - first + 1, fieldCount)) return Fail(code, 9);
        }
    }
    // Fetches an optional section by its position. Absent, negative or out-of-range entries give
    // false, which callers treat as nothing stored rather than as an error.
    const auto section = [&](int k, QByteArray& out, int unit) {
        out.clear();
        const uint64_t bytes = uint64_t(std::max(sec[k].size, 0)) * uint64_t(unit);
        if (bytes == 0 || sec[k].at < 0 || bytes > 0x7FFFFFFF) return false;
        // The seek must come before Remaining, which measures from the current position.
        if (!QemDbOld::Seek(file, uint64_t(sec[k].at)) || bytes > QemDbOld::Remaining(file)) return false;
        out.resize(qsizetype(bytes));
        return QemDbOld::Read(file, out.data(), int64_t(bytes));
    };
    QByteArray bytes;
    if (section(0, bytes, 1))
        SetTitle(OldAnsiText(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size())));
    if (section(1, bytes, 1)) {
        QemDbDaoLink link;
        if (ParseDaoBlock(bytes, link)) SetDaoLink(link, 1, 1);
    }
    // Sections may lie in any order, so the furthest position seen here and after sections 9 and
    // 10 is kept. The file is left there at the end, behind the data that was read.
    uint64_t end = 0;
    QemDbOld::Position(file, end);
    // The stored path (section 9) of the writer's machine is passed over:
    // a path from the file must not choose where saving writes.
    section(9, bytes, 1);
    if (uint64_t at = 0; QemDbOld::Position(file, at)) end = std::max(end, at);
    if (section(10, bytes, 4)) {
        std::vector<int32_t> marked(size_t(sec[10].size));
        for (size_t k = 0; k < marked.size(); ++k)
            marked[k] = GetI32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 4 * k);
        SetMarked(marked);
    }
    if (uint64_t at = 0; QemDbOld::Position(file, at)) end = std::max(end, at);
    QemDbOld::Seek(file, end);
    SetLockField(GetI32(h + 268));
    SetShowable(255, GetI32(h + 280));
    LOGFONTA a;
    // The font fills the last 60 bytes of the header: 1316 + 60 = 1376.
    StoredForm::Read(h + 1316, StoredForm::kLogFontASize, a);
    LOGFONTW w;
    LogFontAToW(&a, &w);
    SetFont(w);
    extLinkOn_ = GetI32(h + 284);
    dispMode_ = GetI32(h + 288);
    // Comes after the setters above, so that a database just read counts as unmodified.
    SetModified(false);
    QemSetCode(code, 0);
    return 1;
}
