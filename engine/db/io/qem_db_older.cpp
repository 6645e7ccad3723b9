// The version-6 and version-5 database forms, read only. The current
// reader hands a file without a version-7 header here; what is not the
// version-6 form goes on to the version-5 reader and from there to the
// oldest form.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_style_file.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/io/qem_db_old.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"

using namespace QemBytes;

// Declared outside the unnamed namespace on purpose: inside it, the line would declare a separate
// function local to this file. ReadBinaryOld uses the link only when the result is not 0.
int ParseOldDaoBlock(const QByteArray& bytes, QemDbDaoLink& link);

namespace {

// The header ends with its section table: 604 + 64 entries of 16 bytes = 1628. The version-5
// header has the same start but 8-byte entries, so 604 + 512 = 1116.
constexpr int kHeader6 = 1628;
constexpr int kTable6 = 604;
constexpr int kHeader5 = 1116;
constexpr int kTable5 = 604;
constexpr int kCircle6 = 444;
// Reported when the progress object answers SetPos with a nonzero value.
constexpr int kCancelled = 9;
// Reported when EnsureSlots cannot provide room for the records.
constexpr int kNoSlots = 90;

// Gives back 0, the readers' failure result, so a caller can set the code and leave in one
// statement.
int Fail(int* code, int value)
{
    QemSetCode(code, value);
    return 0;
}

uint64_t FileLength(CFile* file)
{
    try {
        return file->GetLength();
    } catch (...) {
        // A length of 0 makes the range checks built on it turn sections down, so a file that
        // cannot tell its length is not read blindly.
        return 0;
    }
}

// First style record of a version-6 circle (224 bytes) into the 784-byte
// pen of the cell, second (188) into the 712-byte brush.
void V6PenToCell(const uint8_t* r, uint8_t* out)
{
    std::memset(out, 0, 784);
    // Copies 63 units of the text; the 64th and the rest up to byte 524 stay zero from the memset,
    // so the text is always terminated. Everything after the text moves by 396 bytes, for example
    // 128 to 524 and 212 to 608. Bytes of the old record that are not copied, such as 154, are
    // zero in the cell.
    for (int i = 0; i < 63; ++i) std::memcpy(out + 2 * i, r + 2 * i, 2);
    std::memcpy(out + 524, r + 128, 24);
    out[548] = r[152];
    out[549] = r[153];
    out[551] = r[155];
    std::memcpy(out + 552, r + 156, 48);
    std::memcpy(out + 600, r + 204, 4);
    std::memcpy(out + 608, r + 212, 12);
}

void V6BrushToCell(const uint8_t* r, uint8_t* out)
{
    std::memset(out, 0, 712);
    for (int i = 0; i < 63; ++i) std::memcpy(out + 2 * i, r + 2 * i, 2);
    // The same shift of 396 as in the pen. The pieces are copied one by one so that the gaps
    // between them, such as 145 to 147, stay zero in the cell instead of taking over old bytes.
    std::memcpy(out + 524, r + 128, 16);
    out[540] = r[144];
    std::memcpy(out + 544, r + 148, 4);
    std::memcpy(out + 548, r + 152, 4);
    std::memcpy(out + 556, r + 160, 4);
    std::memcpy(out + 560, r + 164, 3);
    std::memcpy(out + 564, r + 168, 4);
    std::memcpy(out + 572, r + 176, 12);
}

void V6CircleToCell(const uint8_t* r, uint8_t* cell)
{
    std::memset(cell, 0, QemDbForm::kCircleCellSize);
    // A record that does not start with its size, 444, leaves the cell zeroed, without even the
    // size word that a converted cell begins with.
    if (GetI32(r) != kCircle6) return;
    PutI32(cell, QemDbForm::kCircleCellSize);
    V6PenToCell(r + 4, cell + 4);
    // Source and target run in step: the size word, the pen (224 bytes to 784), then the brush
    // (188 to 712). The brush thus starts at 4 + 224 = 228 in the record and at 4 + 784 = 788 in
    // the cell.
    V6BrushToCell(r + 228, cell + 788);
    std::memcpy(cell + 1500, r + 416, 8);
    std::memcpy(cell + 1508, r + 424, 4);
}

// A version-6 value's width: its old cell size, but a Circle is stored as
// the 444-byte circle record.
int V6Width(const QemDbField& field)
{
    // A circle whose old size is 0, such as a calculated one, must stay at 0, because it has no
    // cells in the file. Code that walks version-6 cells has to use this width and not
    // OldCellSize, or it loses its place after a circle.
    return field.GetStorageType() == kFieldCircle && field.OldCellSize() > 0 ? kCircle6 : field.OldCellSize();
}

QString Utf16Cell(const uint8_t* p, int bytes)
{
    const int units = bytes / 2;
    QString text(units, Qt::Uninitialized);
    int n = 0;
    // Stops at the first zero unit or at the end of the cell, so a full cell without a terminator
    // is not read past its end.
    while (n < units && GetU16(p + 2 * n)) {
        text[n] = QChar(GetU16(p + 2 * n));
        ++n;
    }
    text.truncate(n);
    return text;
}

// One version-6 cell of a field into record r (a scratch record when
// negative).
void StoreV6Cell(QemDb& db, int32_t f, int32_t r, const uint8_t* cell, int width)
{
    QemDbField* field = db.GetField(f);
    const int32_t storage = field->GetStorageType();
    if (storage == kFieldString) {
        const QString text = Utf16Cell(cell, width);
        // Strings go through SetValue because their stored width is that of the file; the other
        // kinds are written straight into the field's cell. Slots and record count must be set
        // before, and a null cell pointer skips the value.
        db.SetValue(f, r, text.utf16(), 0);
    } else if (storage == kFieldCircle) {
        if (uint8_t* c = field->GetCellPtr(r)) V6CircleToCell(cell, c);
    } else if (storage == kFieldBlob || storage == kFieldDbInDb) {
        // 16-byte cells of references this form cannot resolve: empty.
    } else if (uint8_t* c = field->GetCellPtr(r)) {
        // Copies no more than both sides hold. If the old cell is the shorter one, the tail of the
        // present cell keeps its bytes.
        std::memcpy(c, cell, size_t(std::min(width, field->GetValueSize())));
    }
}

// A nested link table of version 6 into the database's DAO or ADO link.
void ReadLink6(CFile* file, const QemSectionDesc16& d, uint64_t base, bool ado, QemDb& db)
{
    // The nested table must be exactly 16 descriptors of 16 bytes. A missing or unreadable link is
    // passed over without an error, and the database keeps the link it has.
    if (d.count <= 0 || d.length != 256) return;
    uint8_t table[256];
    if (!QemDbOld::Seek(file, base + uint64_t(d.offset)) || !QemDbOld::Read(file, table, 256)) return;
    QemSectionDesc16 sub[16];
    for (int i = 0; i < 16; ++i) sub[i] = QemSectionDesc16::Load(table + 16 * i);
    int32_t mode = 0;
    ReadSection16(file, sub[0], &mode, 4, 1, base, 0);
    QString t[6];
    for (int i = 0; i < 6; ++i) {
        // Tells which texts are stored scrambled. For ADO these are Connect, User, third and SQL;
        // for DAO just Connect and SQL. The index is that of t, and text i comes from descriptor i
        // + 1, as descriptor 0 holds the mode.
        const int scrambled = ado ? (i == 0 || i == 1 || i == 2 || i == 4) : (i == 2 || i == 3);
        if (sub[i + 1].count > 0) ReadStringSection16(file, sub[i + 1], t[i], base, scrambled);
    }
    if (ado) {
        QemDbAdoLink link;
        link.Mode = mode;
        link.Connect = StripConnectPassword(t[0]);
        link.User = t[1];
        link.third = t[2];
        link.TableName = t[3];
        link.SQL = t[4];
        link.ProcName = t[5];
        db.SetAdoLink(link, 1, 1);
    } else {
        QemDbDaoLink link;
        link.Mode = mode;
        link.Title = t[0];
        link.Path = t[1];
        link.Connect = StripConnectPassword(t[2]);
        link.SQL = t[3];
        link.TableName = t[4];
        link.QueryName = t[5];
        db.SetDaoLink(link, 1, 1);
    }
}

}  // namespace

// Reads the common header, the version-6 header with its 64 sections, then the sections that the
// mask asks for. Once the common header names a database of version 0x600 or later, the file is
// taken for this form and later errors are final; only before that does control pass to
// ReadBinaryOld. A failure may leave fields and some values already replaced.
int QemDb::ReadBinaryV6(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file) return 0;
    ProgressLevelScope silent(0);
    uint64_t base = 0;
    // Section offsets count from this position and not from the start of the file, so a database
    // that begins further inside a file can be read.
    if (!QemDbOld::Position(file, base)) return Fail(code, kQemIoReadError);
    const auto older = [&](int why) {
        QemSetCode(code, why);
        // The header read has moved the file, and the version-5 reader takes its own base from the
        // current position, so it must be put back first. The code set above stands only if that
        // fails.
        if (!QemDbOld::Seek(file, base)) return 0;
        int inner = 0;
        const int result = ReadBinaryOld(file, &inner, progress, mask);
        QemSetCode(code, result ? 0 : inner);
        return result;
    };
    QemFileHeader6 common;
    int headerCode = 0;
    if (!common.Read(file, &headerCode)) return older(headerCode ? headerCode : kQemIoBadHeader);
    if (common.type != kQemFileDatabase || common.version < 0x600) return older(kQemIoBadVersion);
    uint8_t h[kHeader6];
    if (!QemDbOld::Read(file, h, kHeader6)) return Fail(code, kQemIoReadError);
    if (GetI32(h) != kHeader6) return Fail(code, kQemIoDamaged);
    QemSectionDesc16 d[64];
    for (int i = 0; i < 64; ++i) d[i] = QemSectionDesc16::Load(h + kTable6 + 16 * i);
    const uint64_t length = FileLength(file);
    const auto inside = [&](const QemSectionDesc16& s, uint64_t bytes) {
        // The start is checked before the subtraction, which could wrap otherwise. With base 100,
        // offset 800 and length 1000 there are 100 bytes left: a request for 100 passes, one for
        // 101 does not.
        return s.offset >= 0 && base + uint64_t(s.offset) <= length &&
               bytes <= length - base - uint64_t(s.offset);
    };

    QString title;
    if (d[0].count > 0) ReadStringSection16(file, d[0], title, base, 0);
    SetTitle(title);

    if (d[1].count > 0) {
        // The fields replace those the database has: a header-only read
        // followed by the full one must not hold every field twice.
        ClearUndo();
        fields_.clear();
        std::vector<int64_t> at;
        // Section 17 may list a 64-bit position for each field. It is used only if its count
        // matches the number of fields; without it, or when it cannot be read, at stays empty and
        // the records are read back to back.
        if (d[17].count == d[1].count && d[17].offset != 0 && inside(d[17], uint64_t(d[17].count) * 8)) {
            at.resize(size_t(d[17].count));
            std::vector<uint8_t> bytes(at.size() * 8);
            if (QemDbOld::Seek(file, base + uint64_t(d[17].offset)) &&
                QemDbOld::Read(file, bytes.data(), int64_t(bytes.size())))
                for (size_t i = 0; i < at.size(); ++i) at[i] = GetI64(bytes.data() + 8 * i);
            else
                at.clear();
        }
        if (inside(d[1], 0) && QemDbOld::Seek(file, base + uint64_t(d[1].offset))) {
            for (int32_t i = 0; i < d[1].count; ++i) {
                if (!at.empty() &&
                    (at[size_t(i)] < 0 || !QemDbOld::Seek(file, base + uint64_t(at[size_t(i)]))))
                    break;
                QemDbField field;
                // The first record that fails ends the loop, and the fields before it are kept.
                // That is why the code below goes by GetFieldCount and not by the count in the
                // section.
                if (!field.ReadOldRecord(file)) break;
                AddFieldClone(&field);
            }
        }
    }
    const int32_t fieldCount = GetFieldCount();
    for (int32_t i = 0; i < fieldCount; ++i)
        if (GetFieldDispType(i) == kFieldTextSize) GetField(i)->RenderSubKey = 0;
    if (progress) progress->SetMessage(file->GetFilePath());

    // A form without a values section (offset 0) holds no records.
    if ((mask & kMaskValues) && d[2].count >= 0 && d[2].offset > 0) {
        const int32_t n = d[2].count;
        int64_t rowBytes = 0;
        for (int32_t i = 0; i < fieldCount; ++i) rowBytes += V6Width(*GetField(i));
        // Turns down a record count the file could never hold before slots are made for it. With
        // 1000 bytes and 30 bytes a row, 33 records pass and 34 do not. Testing rowBytes first
        // avoids a division by zero when no field has cells.
        if (!inside(d[2], uint64_t(fieldCount) * 8) ||
            (rowBytes > 0 && uint64_t(n) >= length / uint64_t(rowBytes) + 1))
            return Fail(code, kQemIoDamaged);
        if (!EnsureSlots(n)) return Fail(code, kNoSlots);
        SetRecordCount(n);
        std::vector<uint8_t> table(size_t(fieldCount) * 8);
        if (!QemDbOld::Seek(file, base + uint64_t(d[2].offset)) ||
            !QemDbOld::Read(file, table.data(), int64_t(table.size())))
            return Fail(code, kQemIoReadError);
        std::vector<uint8_t> column;
        for (int32_t i = 0; i < fieldCount; ++i) {
            const int width = V6Width(*GetField(i));
            if (width > 0) {
                const int64_t entry = GetI64(table.data() + 8 * i);
                // A column holds rows 0 to n, so it has one cell more than there are records: with
                // 3 records and 8-byte cells it takes 32 bytes.
                const uint64_t bytes = uint64_t(n + 1) * uint64_t(width);
                // The position table has an entry for fields of width 0 too, hence the index i. A
                // column that does not fit into the file fails the whole read, unlike the optional
                // sections further down.
                if (entry < 0 || base + uint64_t(entry) > length || bytes > length - base - uint64_t(entry))
                    return Fail(code, kQemIoReadError);
                column.resize(size_t(bytes));
                if (!QemDbOld::Seek(file, base + uint64_t(entry)) ||
                    !QemDbOld::Read(file, column.data(), int64_t(bytes)))
                    return Fail(code, kQemIoReadError);
                for (int32_t r = 0; r <= n; ++r)
                    StoreV6Cell(*this, i, r, column.data() + size_t(r) * width, width);
            }
            if (progress && progress->SetPos(i + 1, fieldCount)) return Fail(code, kCancelled);
        }
    }
    if ((mask & kMaskScratch) && d[3].count > 0 && inside(d[3], 0) &&
        QemDbOld::Seek(file, base + uint64_t(d[3].offset))) {
        std::vector<uint8_t> cells;
        for (int32_t i = 0; i < fieldCount; ++i) {
            const int width = V6Width(*GetField(i));
            if (width <= 0) continue;
            cells.assign(size_t(width) * 16, 0);
            // The scratch cells have no position table: 16 cells of one field follow those of the
            // field before. When one field cannot be read, the place of the next is unknown, so
            // the loop ends, still without an error.
            if (QemDbOld::Remaining(file) < cells.size() ||
                !QemDbOld::Read(file, cells.data(), int64_t(cells.size())))
                break;
            for (int k = 0; k < 16; ++k)
                StoreV6Cell(*this, i, -1 - k, cells.data() + size_t(k) * width, width);
        }
    }
    ReadLink6(file, d[4], base, false, *this);
    // The arrays have a number for each record, so they are read only together with the values,
    // after the record count is set.
    if ((mask & kMaskValues) && (mask & kMaskLookups) && d[5].count > 0 &&
        inside(d[5], uint64_t(fieldCount) * 16)) {
        std::vector<uint8_t> table(size_t(fieldCount) * 16);
        if (QemDbOld::Seek(file, base + uint64_t(d[5].offset)) &&
            QemDbOld::Read(file, table.data(), int64_t(table.size()))) {
            const int32_t n = GetCount(0);
            for (int32_t i = 0; i < fieldCount; ++i) {
                const QemSectionDesc16 e = QemSectionDesc16::Load(table.data() + 16 * i);
                // Each field has its own position here, so a missing or bad array costs only that
                // field its lookup.
                if (e.count <= 0 || !inside(e, uint64_t(n + 1) * 4)) continue;
                QemDbField* field = GetField(i);
                std::vector<uint8_t> bytes(size_t(n + 1) * 4);
                if (!QemDbOld::Seek(file, base + uint64_t(e.offset)) ||
                    !QemDbOld::Read(file, bytes.data(), int64_t(bytes.size())))
                    continue;
                // Sized by the slots and not by the records, and zero filled, so entries past the
                // last record read as 0. The loop below keeps to the smaller of both.
                field->linkLookup.assign(size_t(field->GetSlotCount()) + 1, 0);
                for (int32_t r = 0; r <= n && size_t(r) < field->linkLookup.size(); ++r)
                    field->linkLookup[size_t(r)] = GetI32(bytes.data() + 4 * r);
            }
        }
    }
    if ((mask & kMaskMarked) && d[6].count > 0 && inside(d[6], uint64_t(d[6].count) * 4)) {
        std::vector<uint8_t> bytes(size_t(d[6].count) * 4);
        if (QemDbOld::Seek(file, base + uint64_t(d[6].offset)) &&
            QemDbOld::Read(file, bytes.data(), int64_t(bytes.size()))) {
            std::vector<int32_t> marked(size_t(d[6].count));
            for (size_t k = 0; k < marked.size(); ++k) marked[k] = GetI32(bytes.data() + 4 * k);
            SetMarked(marked);
        }
    }
    if (mask & kMaskObject) {
        if (d[8].count > 0) ReadBlobByIdSection16(file, d[8], base);
        if (d[9].count > 0) ReadBlobByNameSection16(file, d[9], base);
    }
    if (d[10].length == QemDbForm::kFontBlockSize && inside(d[10], QemDbForm::kFontBlockSize)) {
        uint8_t block[QemDbForm::kFontBlockSize];
        if (QemDbOld::Seek(file, base + uint64_t(d[10].offset)) &&
            QemDbOld::Read(file, block, QemDbForm::kFontBlockSize) &&
            GetI32(block) == QemDbForm::kFontBlockSize) {
            LOGFONTW font;
            StoredForm::Read(block + 16, StoredForm::kLogFontWSize, font);
            // A height of 0 marks the stored font as not usable here: the database keeps its
            // present font, and binaryInts_[0] stays untouched too.
            if (font.lfHeight != 0) {
                font_ = font;
                binaryInts_[0] = GetI32(block + 4) & 1;
            }
        }
    }
    if ((mask & kMaskScript) && d[11].count > 0 && inside(d[11], 0) &&
        QemDbOld::Seek(file, base + uint64_t(d[11].offset))) {
        QString scriptFile;
        ReadScriptBlock(file, nullptr, &scriptFile);
    }
    if (d[12].count > 0) ReadKeyPairSection16(file, d[12], base);
    ReadLink6(file, d[13], base, true, *this);
    if (d[14].count > 0) {
        QString memo;
        // The memo is replaced only by one that was read, whereas the title above is set even when
        // it is empty.
        if (ReadStringSection16(file, d[14], memo, base, 0)) SetMemo(memo);
    }
    if (d[15].count > 0) {
        QemSectionDesc wide;
        // ReadXmlObjectSection takes the wider descriptor, so the 16-byte one is converted first.
        ConvertSectionDesc16(d[15], wide);
        ReadXmlObjectSection(file, wide, base);
    }
    if ((mask & kMaskObject) && d[16].count > 0) ReadStringMapSection16(file, d[16], base);

    lockField_ = GetI32(h + 16);
    dispMode_ = GetI32(h + 20);
    // The qualified call picks the base class's own version, even if QemDb has one of the same
    // name.
    QemBase::SetAccessFlags(0xFF, GetI32(h + 24));
    extLinkOn_ = GetI32(h + 28);
    SetKeptInt100(GetI32(h + 32));
    // Comes after the sections and settings, so that what was set while loading does not leave the
    // database marked as changed.
    SetModified(false);
    QemSetCode(code, 0);
    return 1;
}

// Takes a file only if the legacy id, the kind, the version byte and the header size all fit;
// otherwise the oldest form gets its turn from the same start. Sections are then read leniently:
// apart from an impossible record count, missing slots or a cancel, a damaged one is skipped or
// read as far as it goes.
int QemDb::ReadBinaryOld(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file) return 0;
    ProgressLevelScope silent(0);
    uint64_t base = 0;
    if (!QemDbOld::Position(file, base)) return Fail(code, kQemIoReadError);
    const auto oldest = [&](int why) {
        QemSetCode(code, why);
        // The file goes back to the start position, as ReadOldestForm has to see the id again. If
        // that form also answers kQemIoBadVersion, the code given in why is the one that remains.
        if (!QemDbOld::Seek(file, base)) return 0;
        int inner = 0;
        const int result = ReadOldestForm(file, &inner, progress);
        // The oldest form's own failure (cancelled, damaged...) says more
        // than "not this form" once it knew the file for its own.
        if (result || inner != kQemIoBadVersion) QemSetCode(code, inner);
        return result;
    };
    uint8_t id[kLegacyFileIdSize];
    if (!QemDbOld::Read(file, id, kLegacyFileIdSize)) return oldest(kQemIoReadError);
    // The version byte is compared as a signed number, so one of 0x80 or more counts as negative
    // and goes to the oldest form too.
    if (!CheckLegacyFileId(id) || GetI32(id + 4) != kLegacyKindDatabase || int8_t(id[32]) < 5)
        return oldest(kQemIoBadVersion);
    uint8_t h[kHeader5];
    if (!QemDbOld::Read(file, h, kHeader5) || GetI32(h) != kHeader5) return oldest(kQemIoReadError);
    static constexpr uint8_t k5227[4] = {5, 2, 2, 7};
    // Compares the four bytes at 304 from left to right: 5, 2, 1, 9 comes before 5, 2, 2, 7, while
    // 5, 2, 2, 7 itself does not. For earlier files Qdisp is filled from DispKeyF below.
    const bool before5227 = std::lexicographical_compare(id + 304, id + 308, k5227, k5227 + 4);
    // Entry i: {int32 size or count, int32 offset from the base position}.
    struct Sec {
        int32_t size = 0;
        uint64_t at = 0;
        bool set = false;
    } sec[64];
    for (int i = 0; i < 64; ++i) {
        const int32_t off = GetI32(h + kTable5 + 8 * i + 4);
        // A negative offset is raised to 0 before the cast, which would otherwise turn it into a
        // huge position. An offset of zero or less leaves at on the base with set false.
        sec[i] = {GetI32(h + kTable5 + 8 * i), base + uint64_t(std::max(off, 0)), off > 0};
    }
    const uint64_t length = FileLength(file);
    // Expects a position with the base already added, as in sec[i].at. Callers must test the
    // result, because after a failed read the buffer has its size but not its contents.
    const auto read = [&](uint64_t at, QByteArray& out, uint64_t bytes) {
        out.clear();
        if (at > length || bytes > length - at || bytes > 0x7FFFFFFF) return false;
        out.resize(qsizetype(bytes));
        return QemDbOld::Seek(file, at) && QemDbOld::Read(file, out.data(), int64_t(bytes));
    };
    const auto text = [](const QByteArray& b) {
        return OldAnsiText(reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()));
    };

    QByteArray bytes;
    if (sec[0].size > 0 && read(sec[0].at, bytes, uint64_t(sec[0].size))) SetTitle(text(bytes));

    std::vector<int32_t> storedLookups;
    if (sec[1].size > 0 && QemDbOld::Seek(file, sec[1].at)) {
        // As in version 6: the fields read replace the database's.
        ClearUndo();
        fields_.clear();
        for (int32_t i = 0; i < sec[1].size; ++i) {
            QemDbField field;
            bool stored = false;
            if (!field.ReadOldAnsiRecord(file, &stored)) break;
            // Must come before AddFieldClone: the count at this moment is the index the new field
            // is about to get.
            if (stored) storedLookups.push_back(GetFieldCount());
            if (before5227) field.Qdisp = field.DispKeyF;
            AddFieldClone(&field);
        }
    }
    const int32_t fieldCount = GetFieldCount();
    if (progress) progress->SetMessage(file->GetFilePath());

    bool cellsRead = false;
    if ((mask & kMaskValues) && sec[2].size >= 0 && sec[2].set) {
        const int32_t n = sec[2].size;
        int64_t rowBytes = 0;
        for (int32_t i = 0; i < fieldCount; ++i) rowBytes += GetField(i)->OldCellSizeAnsi();
        if (rowBytes > 0 && uint64_t(n) >= length / uint64_t(rowBytes) + 1) return Fail(code, kQemIoDamaged);
        if (!EnsureSlots(n)) return Fail(code, kNoSlots);
        SetRecordCount(n);
        cellsRead = true;
        QByteArray table;
        if (read(sec[2].at, table, uint64_t(fieldCount) * 4)) {
            std::vector<uint8_t> cell, column;
            for (int32_t i = 0; i < fieldCount; ++i) {
                QemDbField* field = GetField(i);
                const int d = field->OldCellSizeAnsi();
                const int32_t storage = field->GetStorageType();
                if (d > 0 && storage == kFieldString) {
                    cell.resize(size_t(d));
                    for (int32_t r = 0; r <= n; ++r) {
                        // A string column has no seek: its cells are taken from where the table or
                        // the column before it ended, and its table entry is not used. The fields
                        // must therefore be visited in file order, and nothing may move the file
                        // in between.
                        if (!QemDbOld::Read(file, cell.data(), d)) break;
                        const QString value = OldAnsiText(cell.data(), d);
                        SetValue(i, r, value.utf16(), 0);
                    }
                } else if (d > 0) {
                    const uint64_t at =
                        base + uint64_t(uint32_t(std::max(
                                   GetI32(reinterpret_cast<const uint8_t*>(table.constData()) + 4 * i), 0)));
                    const uint64_t want = uint64_t(n + 1) * uint64_t(d);
                    const uint64_t have = at <= length ? std::min(want, length - at) : 0;
                    QByteArray col;
                    // A column cut off by the end of the file is read as far as whole cells go,
                    // where version 6 would give up. With 8-byte cells and 30 bytes left, 30 - 6 =
                    // 24 bytes are read and 3 cells are filled.
                    if (have > 0 && read(at, col, have - have % uint64_t(d))) {
                        const auto* p = reinterpret_cast<const uint8_t*>(col.constData());
                        const int32_t whole = int32_t(col.size() / d);
                        for (int32_t r = 0; r < whole && r <= n; ++r)
                            if (uint8_t* c = field->GetCellPtr(r))
                                OldValueToCell(storage, c, p + size_t(r) * d);
                    }
                }
                if (progress && progress->SetPos(i + 1, fieldCount)) return Fail(code, kCancelled);
            }
        }
    }
    if ((mask & kMaskScratch) && sec[3].size > 0 && sec[3].set && QemDbOld::Seek(file, sec[3].at)) {
        cellsRead = true;
        // The section's size is the number of scratch records stored for a field, of which at most
        // 16 are read, into records -1 to -16.
        const int32_t count = std::min(sec[3].size, 16);
        std::vector<uint8_t> cell;
        for (int32_t i = 0; i < fieldCount; ++i) {
            QemDbField* field = GetField(i);
            const int d = field->OldCellSizeAnsi();
            if (d <= 0) continue;
            cell.resize(size_t(d));
            for (int32_t k = 0; k < count; ++k) {
                if (!QemDbOld::Read(file, cell.data(), d)) break;
                if (field->GetStorageType() == kFieldString) {
                    const QString value = OldAnsiText(cell.data(), d);
                    SetValue(i, -1 - k, value.utf16(), 0);
                } else if (uint8_t* c = field->GetCellPtr(-1 - k)) {
                    OldValueToCell(field->GetStorageType(), c, cell.data());
                }
            }
        }
    }
    if (cellsRead)
        for (int32_t i = 0; i < fieldCount; ++i) {
            QemDbField* field = GetField(i);
            const int d = field->OldCellSizeAnsi();
            // Has to wait until values and scratch cells are read, since OldCellSizeAnsi works
            // from CharSize. A CharSize of 10 gives 12-byte cells; once it is set to 12 the same
            // call gives 16, and later reads would lose their place.
            if (d > 0 && field->GetStorageType() == kFieldString) field->CharSize = d;
        }
    if (sec[4].size > 0 && read(sec[4].at, bytes, uint64_t(sec[4].size))) {
        QemDbDaoLink link;
        if (ParseOldDaoBlock(bytes, link)) SetDaoLink(link, 1, 1);
    }
    if ((mask & kMaskValues) && (mask & kMaskLookups) && !storedLookups.empty() &&
        QemDbOld::Seek(file, sec[5].at)) {
        const int32_t n = GetCount(0);
        std::vector<uint8_t> array(size_t(n + 1) * 4);
        for (int32_t f : storedLookups) {
            // The arrays lie back to back in field order, only for the fields that carried the
            // marker. After a failed read the rest cannot be located, so the loop ends.
            if (!QemDbOld::Read(file, array.data(), int64_t(array.size()))) break;
            QemDbField* field = GetField(f);
            field->linkLookup.assign(size_t(field->GetSlotCount()) + 1, 0);
            for (int32_t r = 0; r <= n && size_t(r) < field->linkLookup.size(); ++r)
                field->linkLookup[size_t(r)] = GetI32(array.data() + 4 * r);
        }
    }
    // The size is a count of int32 numbers here and not of bytes, and it is widened before the
    // multiplication so that the product cannot overflow.
    if ((mask & kMaskMarked) && sec[6].size > 0 && read(sec[6].at, bytes, uint64_t(sec[6].size) * 4)) {
        std::vector<int32_t> marked(size_t(sec[6].size));
        for (size_t k = 0; k < marked.size(); ++k)
            marked[k] = GetI32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 4 * k);
        SetMarked(marked);
    }
    SetLockField(GetI32(h + 16));
    SetShowable(255, GetI32(h + 20));
    LOGFONTA a;
    StoredForm::Read(h + 32, StoredForm::kLogFontASize, a);
    LOGFONTW w;
    // The header holds the font in its single-byte form, while font_ is the wide one. It is taken
    // over without the height test that version 6 makes.
    LogFontAToW(&a, &w);
    font_ = w;
    // The order differs from the version-6 header, which has dispMode_ at 20 and extLinkOn_ at 28;
    // here they are at 28 and 24.
    extLinkOn_ = GetI32(h + 24);
    dispMode_ = GetI32(h + 28);
    SetModified(false);
    QemSetCode(code, 0);
    return 1;
}

namespace {

// A plain function whose address can be registered. It enters at version 6, and the readers pass
// the file down from there themselves, so the older forms need no entry of their own.
int ReadOlderForms(QemDb& db, CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    return db.ReadBinaryV6(file, code, progress, mask);
}

}  // namespace

// Has to run before a file of an older form is opened, because this call is what makes these
// readers known to QemDb.
void InstallDbOlderForms() { QemDb::SetOlderFormReader(&ReadOlderForms); }
