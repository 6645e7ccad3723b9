// The binary form of an attribute database (file type 3, version 0x700):
// the common header, a 1636-byte database header with a table of 64
// section descriptors, then the sections. Every offset counts from the first
// byte of the common header (the base), so the form can sit inside a layer
// or project file. A mask chooses the sections written or read.
//
// Reading checks every count, length and offset against its section and the
// file (64-bit arithmetic) before anything is allocated or sought; a short
// column or a field record that does not read fails the read (102, 1003)
// instead of loading half a table.

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_log_font.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_string_pool.h"
#include "engine/db/db_search_core.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/qem_db.h"
#include "platform/core/code_page.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"

using namespace QemBytes;
using namespace QemDbForm;

namespace {

// Writes a whole attribute database to a file and loads it back. Writing puts down a zeroed
// header, appends the sections while noting their descriptors, and at the end writes the finished
// header over the placeholder. Reading checks the descriptors, rebuilds the fields, makes room for
// the records and then fills columns, null flags, links and the remaining parts, because columns
// need both fields and slots. The column and link helpers exist in pairs that must agree on the
// layout. A common header that does not fit hands the file to a reader registered in a variable
// shared by all databases.
QemDb::OlderFormReader g_olderReader = nullptr;

// ---- fixed records ----

struct DbHeader {
    // Written with this default and compared on reading: a header with another size is refused as
    // damaged before its section table is loaded.
    int32_t size = kHeaderSize;
    int32_t lockField = 0;
    int32_t dispMode = 0;
    int32_t accessFlags = 0;
    int32_t extLinkOn = 0;
    int32_t int100 = 0;
    int32_t byteOption = 0;
    int32_t statusByte = 0;
};
// The file offsets are fixed here, so the order of the struct members does not matter to the file.
// Bytes 4 to 15 belong to no member and stay 0 because the writer starts from a zeroed buffer. The
// last two members are int32 in memory but one byte in the file, so a value outside 0 to 255 does
// not survive a round trip.
constexpr QemField kDbHeaderFields[] = {
    QemF<&DbHeader::size>("Size", 0),
    QemF<&DbHeader::lockField>("LockField", 16),
    QemF<&DbHeader::dispMode>("DispMode", 20),
    QemF<&DbHeader::accessFlags>("AccessFlags", 24),
    QemF<&DbHeader::extLinkOn>("ExtLink", 28),
    QemF<&DbHeader::int100>("Kept100", 32),
    QemF<&DbHeader::byteOption>("ByteOption", 36).As(QemStore::U8),
    QemF<&DbHeader::statusByte>("StatusByte", 37).As(QemStore::U8),
};
constexpr QemLayout<DbHeader> kDbHeader{"DbHeader", kHeaderSize, kDbHeaderFields};

// The size member doubles as a validity mark: ReadBinary takes the font when size equals
// kFontBlockSize and the font height is not 0.
struct FontBlock {
    int32_t size = kFontBlockSize;
    int32_t flag = 0;
    int32_t second = 0;
    int32_t third = 0;
    LOGFONTW font;
};
constexpr QemField kFontBlockFields[] = {
    QemF<&FontBlock::size>("Size", 0),
    QemF<&FontBlock::flag>("Flag", 4),
    QemF<&FontBlock::second>("Second", 8),
    QemF<&FontBlock::third>("Third", 12),
    QemF<&FontBlock::font>("Font", 16, kLogFontW),
};
constexpr QemLayout<FontBlock> kFontBlock{"DbFontBlock", kFontBlockSize, kFontBlockFields};

struct StatusBlock {
    int32_t size = kStatusBlockSize;
    int32_t switch2 = 0;
    int64_t first = 0;
    int64_t second = 0;
};
// The two 64-bit values begin at 16; bytes 8 to 15 have no member and come out as 0 from the
// zeroed buffer.
constexpr QemField kStatusBlockFields[] = {
    QemF<&StatusBlock::size>("Size", 0),
    QemF<&StatusBlock::switch2>("Switch2", 4),
    QemF<&StatusBlock::first>("First", 16),
    QemF<&StatusBlock::second>("Second", 24),
};
constexpr QemLayout<StatusBlock> kStatusBlock{"DbStatusBlock", kStatusBlockSize, kStatusBlockFields};

constexpr QemField kRecordInfoFields[] = {
    QemF<&QemDbRecordInfo::status>("Status", 0),
    QemF<&QemDbRecordInfo::time>("Time", 8),
    QemF<&QemDbRecordInfo::recordId>("RecordId", 16),
};
constexpr QemLayout<QemDbRecordInfo> kRecordInfo{"DbRecordInfo", 24, kRecordInfoFields};

// ---- file helpers ----

bool SeekTo(CFile* file, uint64_t position)
{
    // Success means that the file really stands at the position asked for, so callers can test
    // this answer instead of reading from the wrong place.
    return file->Seek(static_cast<int64_t>(position), CFile::begin) == position;
}

// Read takes an unsigned count, so a 64-bit size is split into pieces of at most 1 GiB: 2.5 GiB
// becomes reads of 1, 1 and 0.5 GiB. A short piece gives false with the buffer partly filled; size
// 0 succeeds without touching the file.
bool ReadBytes(CFile* file, void* out, uint64_t size)
{
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(size, 1u << 30));
        if (file->Read(p, n) != n) return false;
        p += n;
        size -= n;
    }
    return true;
}

// The table of `count` descriptors of a section at its offset.
void StoreTable(uint8_t* out, const QemSectionDesc* descs, int count)
{
    for (int i = 0; i < count; ++i) descs[i].Store(out + QemSectionDesc::kSize * i);
}

}  // namespace

// ---- shared by the whole-table, on-demand and duplicate paths ----

namespace QemDbForm {

// Offset 0 is the common header itself, so no section can start there. The length is compared with
// what is left of the file, not added to the start, so a huge length cannot wrap around. With base
// 100, offset 50, length 20 and a file of 160 bytes, the start 150 fits but 20 exceeds the
// remaining 10, and the answer is false.
bool Bounds::Holds(const QemSectionDesc& d) const
{
    if (d.offset <= 0 || d.length < 0) return false;
    const uint64_t at = base + uint64_t(d.offset);
    return at <= fileLength && uint64_t(d.length) <= fileLength - at;
}

// Neither Start nor End checks anything; Holds must have accepted the descriptor first, because a
// negative offset would turn into a huge unsigned position.
uint64_t Bounds::Start(const QemSectionDesc& d) const { return base + uint64_t(d.offset); }
uint64_t Bounds::End(const QemSectionDesc& d) const { return Start(d) + uint64_t(d.length); }

// Turns the in-memory circle cell into its shorter file record: the size at 0, the pen at 4, the
// brush at 264 and 28 bytes copied unchanged at 452, which ends the record at 480. Pen and brush
// pass through their file forms.
void CircleCellToRecord(const uint8_t* cell, uint8_t* record)
{
    std::memset(record, 0, kCircleRecordSize);
    // A cell without the right size mark is an unset circle. Its record stays all zero, and
    // CircleRecordToCell turns that back into an all-zero cell, so unset survives the round trip.
    if (GetI32(cell) != kCircleCellSize) return;
    PutI32(record, kCircleRecordSize);
    ArcPen pen;
    QemRead(kCirclePenCell, cell + kCirclePenAt, pen);
    ArcPenFile penFile;
    ArcPenToFile(pen, penFile);
    std::memcpy(record + 4, penFile.bytes, ArcPenFile::kSize);
    PolBrush brush;
    QemRead(kCircleBrushCell, cell + kCircleBrushAt, brush);
    PolBrushFile brushFile;
    PolBrushToFile(brush, brushFile);
    std::memcpy(record + 264, brushFile.bytes, PolBrushFile::kSize);
    std::memcpy(record + 452, cell + 1500, 28);
}

// The exact reverse of CircleCellToRecord; an offset or size changed in one must change in the
// other. A record with the wrong size mark gives a zeroed cell.
void CircleRecordToCell(const uint8_t* record, uint8_t* cell)
{
    std::memset(cell, 0, kCircleCellSize);
    if (GetI32(record) != kCircleRecordSize) return;
    PutI32(cell, kCircleCellSize);
    ArcPenFile penFile;
    std::memcpy(penFile.bytes, record + 4, ArcPenFile::kSize);
    ArcPen pen;
    ArcPenFromFile(penFile, pen);
    QemWrite(kCirclePenCell, pen, cell + kCirclePenAt);
    PolBrushFile brushFile;
    std::memcpy(brushFile.bytes, record + 264, PolBrushFile::kSize);
    PolBrush brush;
    PolBrushFromFile(brushFile, brush);
    QemWrite(kCircleBrushCell, brush, cell + kCircleBrushAt);
    std::memcpy(cell + 1500, record + 452, 28);
}

// Scratch records have negative numbers: i = 3 means record -4, and first is ignored. For normal
// records first = 10 and i = 3 mean record 13. Callers must expect null.
uint8_t* CellOf(QemDbField& field, bool scratch, int32_t first, int32_t i)
{
    return field.GetCellPtr(scratch ? -1 - i : first + i);
}

// Writes cells 0 to count - 1 of one column at the current position, in one of four forms chosen
// by storage type: string pool, blob pool, circle records or raw cells. ReadColumnBlock must make
// the same choice for the same field, since the block itself carries no type.
void WriteColumnBlock(CFile* file, const QemDbField& field, bool scratch, int32_t count)
{
    const int32_t storage = field.GetStorageType();
    const int32_t size = field.GetValueSize();
    // Such fields add no bytes, yet the caller still notes an offset for them, which then equals
    // that of the next block; BlockLimits copes with equal starts.
    if (size <= 0 || field.Type == kFieldTextAttribB) return;
    // GetCellPtr is not const; the cast is for that call, and the cells are just read here.
    auto& f = const_cast<QemDbField&>(field);
    if (storage == 0 || storage == 30 || storage == 31) {
        // For pooled types a cell holds a 4-byte reference into the pool. They are gathered into
        // one array for the pool to write, with 0 where a cell has no memory.
        std::vector<uint32_t> refs(static_cast<size_t>(count), 0);
        for (int32_t i = 0; i < count; ++i)
            if (const uint8_t* c = CellOf(f, scratch, 0, i)) std::memcpy(&refs[size_t(i)], c, 4);
        if (storage == 0) {
            QemStringPool empty;
            QemStringPool* pool = field.GetStringPool() ? field.GetStringPool() : &empty;
            // Without a pool the references point at nothing, so they are cleared before the empty
            // pool writes a block of the usual form with count entries.
            if (!field.GetStringPool()) refs.assign(refs.size(), 0);
            pool->Write(file, refs.data(), count);
        } else {
            QemStringPool empty(QemStringPool::BlobKind{});
            QemStringPool* pool = field.GetBlobPool() ? field.GetBlobPool() : &empty;
            if (!field.GetBlobPool()) refs.assign(refs.size(), 0);
            pool->WriteBlobs(file, reinterpret_cast<const int32_t*>(refs.data()), count);
        }
        return;
    }
    if (storage == kFieldCircle) {
        std::vector<uint8_t> out(static_cast<size_t>(count) * kCircleRecordSize);
        static const uint8_t kZero[kCircleCellSize] = {};
        for (int32_t i = 0; i < count; ++i) {
            // A cell without memory is written as a zero record, so the block keeps exactly count
            // records and the later ones stay in step.
            const uint8_t* c = CellOf(f, scratch, 0, i);
            CircleCellToRecord(c ? c : kZero, out.data() + size_t(i) * kCircleRecordSize);
        }
        WriteFileBytes(file, out.data(), out.size());
        return;
    }
    if (scratch) {
        // Records -1 to -16 lie one after the other in the scratch column.
        const uint8_t* c = f.GetCellPtr(-1);
        if (c) WriteFileBytes(file, c, uint64_t(count) * uint64_t(size));
        return;
    }
    // Record 0 is the start of one contiguous run of cells, so the whole column goes out in a
    // single write.
    const uint8_t* c = f.GetCellPtr(0);
    if (c) WriteFileBytes(file, c, uint64_t(count) * uint64_t(size));
}

// Fills count cells from the block at the current position, which ends at limit at the latest. The
// parameter stored is the number of cells the file holds, which is larger than count when just
// record 0 is wanted. Answers 1 also for fields without a block, and 0 when the block is too short
// or malformed; cells filled by then keep their new contents.
int ReadColumnBlock(CFile* file, QemDbField& field, bool scratch, int32_t count, int32_t stored,
                    uint64_t limit)
{
    const int32_t storage = field.GetStorageType();
    const int32_t size = field.GetValueSize();
    if (size <= 0 || field.Type == kFieldTextAttribB) return 1;
    const uint64_t start = file->GetPosition();
    // Without this test the subtraction below would wrap and make the room look enormous.
    if (start > limit) return 0;
    const uint64_t room = limit - start;
    if (storage == 0 || storage == 30 || storage == 31) {
        if (room < uint64_t(kPoolHeadSize)) return 0;
        // The pool's entries have variable lengths, so the block is taken into memory whole and
        // walked there; room is bounded by the section and so by the file.
        std::vector<uint8_t> bytes(static_cast<size_t>(room));
        if (!ReadBytes(file, bytes.data(), room)) return 0;
        const uint8_t* p = bytes.data();
        if (GetI32(p) != kPoolHeadSize) return 0;
        // Within this branch the name means the entry count in the pool's own head and hides the
        // parameter. More entries than count are fine, fewer fail.
        const int32_t stored = GetI32(p + 8);
        const bool blobs = storage != 0;
        const bool wide = GetI32(p + 4) == 1;
        if (!blobs && GetI32(p + 12) != 0) {
            // A keyed table: texts this form cannot read.
            for (int32_t i = 0; i < count; ++i)
                if (uint8_t* c = CellOf(field, scratch, 0, i)) std::memset(c, 0, 4);
            return 0;
        }
        if (stored < count) return 0;
        field.EnsurePools();
        std::vector<char16_t> text;
        uint64_t at = kPoolHeadSize;
        // From here on the offset at stays no greater than room: the head fitted, and each step is
        // tested before it is taken. That is why room - at cannot wrap.
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* cell = CellOf(field, scratch, 0, i);
            uint64_t n = 0;
            if (blobs) {
                if (room - at < 4) return 0;
                const int32_t s = GetI32(p + at);
                if (s < 0) return 0;
                n = uint64_t(s);
                at += 4;
            } else {
                if (room - at < 2) return 0;
                // The length prefix counts characters, not bytes. A wide text with prefix 5 takes
                // 2 + 10 bytes, a narrow one 2 + 5.
                n = uint64_t(GetU16(p + at)) * (wide ? 2 : 1);
                at += 2;
            }
            if (room - at < n) return 0;
            if (cell) {
                if (blobs) {
                    field.SetBlob(scratch ? -1 - i : i, p + at, static_cast<int32_t>(n));
                } else if (n == 0) {
                    // Reference 0 is the empty text, so nothing is added to the pool.
                    std::memset(cell, 0, 4);
                } else if (wide) {
                    // Straight into the pool: no text object per cell.
                    const size_t units = size_t(n / 2);
                    // The stored text has no terminator, while Add gets a bare pointer, so one
                    // unit more is kept for the zero. The vector is reused from cell to cell.
                    text.resize(units + 1);
                    std::memcpy(text.data(), p + at, units * 2);
                    text[units] = 0;
                    const uint32_t ref = field.GetStringPool()->Add(text.data());
                    std::memcpy(cell, &ref, 4);
                } else {
                    const QString decoded =
                        CodePage::Decode(CodePage::kAcp, QByteArrayView(p + at, qsizetype(n)));
                    field.SetText(scratch ? -1 - i : i, &decoded);
                }
            }
            // Moves on even when the cell had no memory, otherwise the next length would be read
            // from the middle of this entry.
            at += n;
        }
        // The read above went to the end of the room; this puts the file just behind the last
        // entry used.
        SeekTo(file, start + at);
        return 1;
    }
    if (storage == kFieldCircle) {
        // The block's length tells the two stored forms apart: 480-byte
        // records from this writer, whole 1528-byte cells from older ones.
        const uint64_t records = uint64_t(count) * kCircleRecordSize;
        // Compares with stored, not count, because the form depends on what the file holds. With
        // 101 stored cells the older block is 101 * 1528 = 154328 bytes, and it is recognised even
        // when a single cell is asked for.
        if (room == uint64_t(stored) * kCircleCellSize) {
            for (int32_t i = 0; i < count; ++i) {
                uint8_t* c = CellOf(field, scratch, 0, i);
                if (!c || !ReadBytes(file, c, kCircleCellSize)) return 0;
            }
            return 1;
        }
        if (room < records) return 0;
        std::vector<uint8_t> bytes(static_cast<size_t>(records));
        if (!ReadBytes(file, bytes.data(), records)) return 0;
        for (int32_t i = 0; i < count; ++i)
            if (uint8_t* c = CellOf(field, scratch, 0, i))
                CircleRecordToCell(bytes.data() + size_t(i) * kCircleRecordSize, c);
        return 1;
    }
    // Raw cells have a fixed size, so 101 records of 8 bytes need 808 bytes and are read straight
    // into the column's memory.
    const uint64_t total = uint64_t(count) * uint64_t(size);
    if (room < total) return 0;
    uint8_t* c = scratch ? field.GetCellPtr(-1) : field.GetCellPtr(0);
    if (!c) return 0;
    return ReadBytes(file, c, total) ? 1 : 0;
}

// Finds where each block must end, as the offset table stores starts but no lengths: at the next
// larger start, or at the section's end for the last one. With base 1000, section end 4000 and
// entries 512, 0 and 1512, the limits are 2512, 4000 and 4000. The blocks need not lie in field
// order.
std::vector<uint64_t> BlockLimits(const std::vector<int64_t>& entries, uint64_t base, uint64_t sectionEnd)
{
    std::vector<uint64_t> sorted;
    for (int64_t e : entries)
        if (e > 0) sorted.push_back(base + uint64_t(e));
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint64_t> limits(entries.size(), sectionEnd);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] <= 0) continue;
        // upper_bound steps over equal starts, so a field that wrote nothing does not cut the
        // block sharing its start down to zero bytes.
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), base + uint64_t(entries[i]));
        if (next != sorted.end()) limits[i] = std::min(*next, sectionEnd);
    }
    return limits;
}

// Loads one int64 offset per field from the head of a section and refuses the table if any entry
// leaves that section. Entry 0 is allowed and means that the field has no block. Callers rely on
// this check when they subtract an entry's position from the section's end.
int ReadOffsetTable(CFile* file, const Bounds& b, const QemSectionDesc& d, int32_t fieldCount,
                    std::vector<int64_t>& entries)
{
    entries.assign(static_cast<size_t>(fieldCount), 0);
    // Comes before the test of the descriptor, so a table without fields passes whatever the
    // descriptor says.
    if (fieldCount == 0) return 1;
    if (!b.Holds(d) || uint64_t(d.length) < uint64_t(fieldCount) * 8) return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(fieldCount) * 8);
    if (!SeekTo(file, b.Start(d)) || !ReadBytes(file, bytes.data(), bytes.size())) return 0;
    const uint64_t end = b.End(d);
    for (int32_t i = 0; i < fieldCount; ++i) {
        const int64_t e = GetI64(bytes.data() + 8 * i);
        if (e < 0 || (e > 0 && (b.base + uint64_t(e) < b.Start(d) || b.base + uint64_t(e) > end))) return 0;
        entries[size_t(i)] = e;
    }
    return 1;
}

// Loads a database link and hands it to the database. A missing or odd-sized block is not an error
// and answers 1 with the link untouched; 0 is kept for a table that cannot be read. Parts that
// fail on their own are left at their defaults.
int ReadLinkBlock(CFile* file, const Bounds& b, const QemSectionDesc& d, bool ado, QemDb& db)
{
    if (d.count <= 0 || d.length != kLinkTableSize || !b.Holds(d)) return 1;
    uint8_t table[kLinkTableSize];
    if (!SeekTo(file, b.Start(d)) || !ReadBytes(file, table, kLinkTableSize)) return 0;
    QemSectionDesc sub[16];
    for (int i = 0; i < 16; ++i) sub[i] = QemSectionDesc::Load(table + QemSectionDesc::kSize * i);
    int32_t mode = 0;
    ReadSection(file, sub[0], &mode, 4, 1, b.base, 0);
    QString t[6];
    for (int i = 0; i < 6; ++i) {
        // These indexes must equal the flags in WriteLinkBlock, or scrambled text would be taken
        // as plain: texts 0, 1, 2 and 4 for ADO, 2 and 3 for DAO.
        const int scrambled = ado ? (i == 0 || i == 1 || i == 2 || i == 4) : (i == 2 || i == 3);
        if (sub[i + 1].count > 0) ReadStringSection(file, sub[i + 1], t[i], b.base, scrambled);
    }
    if (ado) {
        QemDbAdoLink link;
        link.Mode = mode;
        link.Connect = t[0];
        link.User = t[1];
        link.third = t[2];
        link.TableName = t[3];
        link.SQL = t[4];
        link.ProcName = t[5];
        // An ADO block counts 9 parts and a DAO block 8; the ninth is looked for when the count
        // says it is there.
        if (d.count > 8) ReadSection(file, sub[8], &link.second, 4, 1, b.base, 0);
        db.SetAdoLink(link, db.HasExternalLink(), 1);
    } else {
        QemDbDaoLink link;
        link.Mode = mode;
        link.Title = t[0];
        link.Path = t[1];
        link.Connect = t[2];
        link.SQL = t[3];
        link.TableName = t[4];
        link.QueryName = t[5];
        db.SetDaoLink(link, db.HasExternalLink(), 1);
    }
    return 1;
}

}  // namespace QemDbForm

// One reader serves every QemDb, and a later call replaces it. With null, ReadBinary reports the
// header's error code instead of trying an older form.
void QemDb::SetOlderFormReader(OlderFormReader reader) { g_olderReader = reader; }

// ---- writing ----

int QemDb::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    return WriteBinary(file, code, progress, kMaskAll);
}

namespace {

// Writes a table of 16 descriptors followed by the link's parts: the mode in slot 0, the six texts
// in slots 1 to 6 and numbers behind them. The part offsets count from the database's base, not
// from this table.
void WriteLinkBlock(CFile* file, QemSectionDesc& desc, uint64_t base, const QemDb& db, bool ado)
{
    const uint64_t start = file->GetPosition();
    uint8_t table[kLinkTableSize] = {};
    // Holds the place of the table, whose offsets are known when the parts have been written;
    // WriteBack below fills it in.
    file->Write(table, kLinkTableSize);
    QemSectionDesc sub[16];
    QemDbDaoLink dao;
    QemDbAdoLink adoLink;
    db.GetDaoLink(dao);
    db.GetAdoLink(adoLink);
    int32_t mode = ado ? adoLink.Mode : dao.Mode;
    WriteSection(file, sub[0], &mode, 4, 1, base, 0);
    // Connection strings are stored without their passwords, and the ADO
    // link's third text (its password) not at all: nothing here opens the
    // links, and a file must not carry credentials.
    QString texts[6];
    int scrambled[6];
    if (ado) {
        const QString t[6] = {StripConnectPassword(adoLink.Connect),
                              adoLink.User,
                              QString(),
                              adoLink.TableName,
                              adoLink.SQL,
                              adoLink.ProcName};
        const int s[6] = {1, 1, 1, 0, 1, 0};
        std::copy(t, t + 6, texts);
        std::copy(s, s + 6, scrambled);
    } else {
        const QString t[6] = {dao.Title, dao.Path,      StripConnectPassword(dao.Connect),
                              dao.SQL,   dao.TableName, dao.QueryName};
        const int s[6] = {0, 0, 1, 1, 0, 0};
        std::copy(t, t + 6, texts);
        std::copy(s, s + 6, scrambled);
    }
    for (int i = 0; i < 6; ++i)
        if (!texts[i].isEmpty()) WriteStringSection(file, sub[i + 1], &texts[i], base, scrambled[i]);
    // Slot 7 carries the mode for a link that is defined but not attached, and 0 for an attached
    // one.
    const bool definedOnly =
        ado ? (db.IsAdoLinkDefined() && !db.HasAdoLink()) : (db.IsDaoLinkDefined() && !db.HasDaoLink());
    int32_t sub7 = definedOnly ? mode : 0;
    WriteSection(file, sub[7], &sub7, 4, 1, base, 0);
    if (ado) WriteSection(file, sub[8], &adoLink.second, 4, 1, base, 0);
    StoreTable(table, sub, 16);
    WriteBack(file, start, table, kLinkTableSize);
    // The length covers the table alone, not the parts behind it; ReadLinkBlock accepts the block
    // by exactly this length.
    desc.count = ado ? 9 : 8;
    desc.length = kLinkTableSize;
    desc.offset = int64_t(start - base);
}

// A placeholder table of one int64 per field; the caller fills and rewrites.
struct OffsetTable {
    uint64_t start = 0;
    std::vector<uint8_t> bytes;
    // Reserves the table at the current position, so it must be constructed directly before the
    // blocks it lists are written. Entries left unset stay 0, which the reader takes as no block.
    OffsetTable(CFile* file, int32_t fields) : start(file->GetPosition()), bytes(size_t(fields) * 8, 0)
    {
        if (!bytes.empty()) file->Write(bytes.data(), unsigned(bytes.size()));
    }
    void Set(int32_t i, int64_t v) { PutI64(bytes.data() + 8 * i, v); }
    // Must follow the last block, because the section's length is measured from the table's start
    // to the current position. Later sections are appended where the file then stands, so
    // WriteBack has to return to the end.
    void Finish(CFile* file, QemSectionDesc& d, int32_t count, uint64_t base)
    {
        const uint64_t end = file->GetPosition();
        WriteBack(file, start, bytes.data(), unsigned(bytes.size()));
        d.count = count;
        d.length = int64_t(end - start);
        d.offset = int64_t(start - base);
    }
};

}  // namespace

// Writes the sections that mask selects; title, fields, links and several small settings go out
// whatever the mask. Success answers 1 and clears the modified flag. A cancelled write answers 0
// at once, with the placeholder header still in the file.
int QemDb::WriteBinary(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file) return 0;
    try {
        // The file may already hold other data before this point; every stored offset has this
        // position subtracted.
        const uint64_t base = file->GetPosition();
        QemFileHeader common(kQemFileDatabase);
        if (!common.Write(file)) throw CFileException(CFileException::genericException, -1);
        const uint64_t headerAt = file->GetPosition();
        DbHeader head;
        head.statusByte = binaryInt29_;
        uint8_t header[kHeaderSize] = {};
        QemWrite(kDbHeader, head, header);
        // Goes out with an all-zero section table to fix the header's place; the finished one is
        // written over it as the last step.
        file->Write(header, kHeaderSize);

        QemSectionDesc d[kSectionCount];
        const QString title = GetTitle();
        if (!title.isEmpty()) WriteStringSection(file, d[kTitle], &title, base, 0);

        // Fields: a table of one descriptor per field, then the records.
        const int32_t fieldCount = GetFieldCount();
        {
            // Field records vary in length, so a table of descriptors is reserved first and
            // rewritten once all positions are known. A descriptor reads count, 0, length, offset.
            const uint64_t start = file->GetPosition();
            std::vector<QemSectionDesc> table(static_cast<size_t>(fieldCount));
            std::vector<uint8_t> bytes(size_t(fieldCount) * QemSectionDesc::kSize, 0);
            if (!bytes.empty()) file->Write(bytes.data(), unsigned(bytes.size()));
            for (int32_t i = 0; i < fieldCount; ++i) {
                const uint64_t at = file->GetPosition();
                if (!fields_[size_t(i)]->WriteRecord(file))
                    throw CFileException(CFileException::genericException, -1);
                table[size_t(i)] = {1, 0, int64_t(file->GetPosition() - at), int64_t(at - base)};
            }
            const uint64_t end = file->GetPosition();
            StoreTable(bytes.data(), table.data(), fieldCount);
            WriteBack(file, start, bytes.data(), unsigned(bytes.size()));
            d[kFields] = {fieldCount, 0, int64_t(end - start), int64_t(start - base)};
        }

        // The record count to store. An attached link sets it to 0, so the value blocks then hold
        // record 0 alone; a link that is merely defined leaves the records in the file.
        int32_t n = count_;
        if (HasDaoLink() || IsDaoLinkDefined()) {
            WriteLinkBlock(file, d[kDao], base, *this, false);
            if (HasDaoLink()) n = 0;
        }
        if (HasAdoLink() || IsAdoLinkDefined()) {
            WriteLinkBlock(file, d[kAdo], base, *this, true);
            if (HasAdoLink()) n = 0;
        }
        if (progress) progress->SetMessage(file->GetFilePath());

        // SetPos answers non-zero when the user stops the work. Code 9 tells the caller so, and
        // the reader uses the same one.
        const auto cancelled = [&](int32_t i) {
            if (progress && progress->SetPos(i, fieldCount)) {
                QemSetCode(code, 9);
                return true;
            }
            return false;
        };
        if ((mask & kMaskValues) && slots_ > 0) {
            OffsetTable values(file, fieldCount);
            for (int32_t i = 0; i < fieldCount; ++i) {
                if (cancelled(i)) return 0;
                values.Set(i, int64_t(file->GetPosition() - base));
                // One cell more than the record count, since record 0 is stored as well: 100
                // records give 101 cells per column. ReadBinary adds the same 1 to the section's
                // count.
                WriteColumnBlock(file, *fields_[size_t(i)], false, n + 1);
            }
            values.Finish(file, d[kValues], n, base);
            OffsetTable nulls(file, fieldCount);
            for (int32_t i = 0; i < fieldCount; ++i) {
                if (cancelled(i)) return 0;
                QemDbField& f = *fields_[size_t(i)];
                // Leaves the field's entry at 0, and the reader then keeps its hands off that
                // field's null flags.
                if (!f.IsNullable()) continue;
                nulls.Set(i, int64_t(file->GetPosition() - base));
                std::vector<uint8_t> bytes(size_t(n) + 1);
                for (int32_t r = 0; r <= n; ++r) bytes[size_t(r)] = uint8_t(f.GetNull(r));
                WriteFileBytes(file, bytes.data(), bytes.size());
            }
            nulls.Finish(file, d[kNulls], n, base);
        }
        // The scratch records are a fixed number, so these two sections follow the pattern of the
        // values and nulls above without the extra cell.
        if (mask & kMaskScratch) {
            OffsetTable scratch(file, fieldCount);
            for (int32_t i = 0; i < fieldCount; ++i) {
                scratch.Set(i, int64_t(file->GetPosition() - base));
                WriteColumnBlock(file, *fields_[size_t(i)], true, QemDbField::kScratchRecords);
            }
            scratch.Finish(file, d[kScratch], QemDbField::kScratchRecords, base);
            OffsetTable nulls(file, fieldCount);
            for (int32_t i = 0; i < fieldCount; ++i) {
                QemDbField& f = *fields_[size_t(i)];
                if (!f.IsNullable()) continue;
                nulls.Set(i, int64_t(file->GetPosition() - base));
                uint8_t bytes[QemDbField::kScratchRecords];
                // Byte k belongs to record -1 - k: byte 0 is record -1 and byte 15 is record -16.
                // The reader undoes the same mapping.
                for (int k = 0; k < QemDbField::kScratchRecords; ++k) bytes[k] = uint8_t(f.GetNull(-1 - k));
                file->Write(bytes, QemDbField::kScratchRecords);
            }
            nulls.Finish(file, d[kScratchNulls], QemDbField::kScratchRecords, base);
        }
        if ((mask & kMaskValues) && slots_ > 0) {
            const uint64_t start = file->GetPosition();
            std::vector<QemSectionDesc> table(static_cast<size_t>(fieldCount));
            std::vector<uint8_t> bytes(table.size() * QemSectionDesc::kSize, 0);
            if (!bytes.empty()) file->Write(bytes.data(), unsigned(bytes.size()));
            int32_t arrays = 0;
            for (int32_t i = 0; i < fieldCount; ++i) {
                QemDbField& f = *fields_[size_t(i)];
                if (f.link.Status == 0 || f.linkLookup.empty()) continue;
                // Brings the array to exactly n + 1 entries whatever its size in memory: with n =
                // 4, three entries are followed by two zeros, and ten are cut to five.
                std::vector<int32_t> lookup(size_t(n) + 1, 0);
                std::copy_n(f.linkLookup.begin(), std::min(lookup.size(), f.linkLookup.size()),
                            lookup.begin());
                WriteSection(file, table[size_t(i)], lookup.data(), 4, n + 1, base, 0);
                ++arrays;
            }
            const uint64_t end = file->GetPosition();
            StoreTable(bytes.data(), table.data(), fieldCount);
            WriteBack(file, start, bytes.data(), unsigned(bytes.size()));
            // The count is the number of arrays written, while the table still has a slot for each
            // field, so the reader finds an array by field index.
            d[kLookups] = {arrays, 0, int64_t(end - start), int64_t(start - base)};
        }
        if ((mask & kMaskMarked) && !marked_.empty())
            WriteSection(file, d[kMarked], marked_.data(), 4, int(marked_.size()), base, 0);
        if (mask & kMaskSearch) {
            const uint64_t start = file->GetPosition();
            search_->WriteBinary(file);
            // The search is an XML document of unknown size, so its length is measured afterwards;
            // DbSearchCore::ReadBinary needs it exactly.
            d[kSearch] = {1, 0, int64_t(file->GetPosition() - start), int64_t(start - base)};
        }
        if (mask & kMaskObject) {
            WriteBlobByIdSection(file, d[kBlobsById], base);
            WriteBlobByNameSection(file, d[kBlobsByName], base);
        }
        {
            FontBlock fb;
            fb.flag = binaryInts_[0] ? 1 : 0;
            fb.second = binaryInts_[1];
            fb.third = binaryInts_[2];
            fb.font = font_;
            uint8_t bytes[kFontBlockSize] = {};
            QemWrite(kFontBlock, fb, bytes);
            WriteSection(file, d[kFont], bytes, kFontBlockSize, 1, base, 0);
        }
        if (mask & kMaskScript) {
            const uint64_t start = file->GetPosition();
            WriteScriptBlock(file);
            d[kScript] = {1, 0, int64_t(file->GetPosition() - start), int64_t(start - base)};
        }
        if (!GetKeyPairs().empty()) WriteKeyPairSection(file, d[kKeyPairs], base);
        const QString memo = GetMemo();
        if (!memo.isEmpty()) WriteStringSection(file, d[kMemo], &memo, base, 0);
        if (GetXmlObject()) WriteXmlObjectSection(file, d[kXmlObject], base);
        if (mask & kMaskObject) WriteStringMapSection(file, d[kNamedTexts], base);
        WriteAccessDigestBlock(file, d[kDigest], base);
        if (IsRecordStatusMode()) {
            std::vector<uint8_t> bytes(status_.size() * 24, 0);
            for (size_t i = 0; i < status_.size(); ++i)
                QemWrite(kRecordInfo, status_[i], bytes.data() + 24 * i);
            // The offset is taken before the bytes are written, so this line must stay ahead of
            // the write. Each entry takes 24 bytes.
            d[kStatus] = {int32_t(status_.size()), 0, int64_t(bytes.size()),
                          int64_t(file->GetPosition() - base)};
            WriteFileBytes(file, bytes.data(), bytes.size());
        }
        if (!keyMap_.empty()) {
            // Each pair takes 16 bytes: the key in the first 8, the value in the next 4, and 4
            // zero bytes to fill up.
            std::vector<uint8_t> bytes(keyMap_.size() * 16, 0);
            size_t i = 0;
            for (const auto& [key, value] : keyMap_) {
                PutI64(bytes.data() + 16 * i, key);
                PutI32(bytes.data() + 16 * i + 8, value);
                ++i;
            }
            d[kKeyMap] = {int32_t(keyMap_.size()), 0, int64_t(bytes.size()),
                          int64_t(file->GetPosition() - base)};
            WriteFileBytes(file, bytes.data(), bytes.size());
        }
        if (!keptBytes_.isEmpty()) {
            d[kKept] = {1, 0, int64_t(keptBytes_.size()), int64_t(file->GetPosition() - base)};
            WriteFileBytes(file, keptBytes_.constData(), uint64_t(keptBytes_.size()));
        }
        if (statusSwitch2_) {
            StatusBlock sb;
            sb.switch2 = statusSwitch2_;
            sb.first = binaryInt64s_[0];
            sb.second = binaryInt64s_[1];
            uint8_t bytes[kStatusBlockSize] = {};
            QemWrite(kStatusBlock, sb, bytes);
            WriteSection(file, d[kStatusSettings], bytes, kStatusBlockSize, 1, base, 0);
        }

        // Completes the header image begun at the top; statusByte is still in head from there, so
        // QemWrite renews every member.
        head.lockField = lockField_;
        head.dispMode = dispMode_;
        head.accessFlags = GetAccessFlags();
        head.extLinkOn = extLinkOn_;
        head.int100 = int100_;
        head.byteOption = byteOption_;
        QemWrite(kDbHeader, head, header);
        StoreTable(header + kTableAt, d, kSectionCount);
        WriteBack(file, headerAt, header, kHeaderSize);
    } catch (...) {
        // Catches memory and file errors alike. The modified flag is not cleared on this path, so
        // the database still counts as unsaved.
        return QemWriteFailure(code);
    }
    SetModified(false);
    return 1;
}

// ---- reading ----

int QemDb::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    return ReadBinary(file, code, progress, kMaskAll);
}

int QemDb::ReadHeaderInfo(CFile* file, int* code)
{
    const int result = ReadBinary(file, code, nullptr, kMaskHeaderOnly);
    SetKeyPairInt(QStringLiteral("@ReadInfo"), 1);
    return result;
}

// Loads the sections that mask selects into this database. Damage in the fields, values or null
// flags ends the read with 0, while optional parts such as lookups, search, font or key map are
// passed over when they do not read. Members are replaced as the read goes on, so after a failure
// the database may be partly loaded.
int QemDb::ReadBinary(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file) return 0;
    ProgressLevelScope silent(0);
    uint64_t base = 0;
    // Gives the file, back at its start, to the registered older-form reader. The reason is set
    // first and stands if there is no such reader or the seek throws; otherwise the reader's
    // outcome replaces it, with 0 for success.
    const auto older = [&](int why) {
        QemSetCode(code, why);
        try {
            SeekTo(file, base);
        } catch (const CFileException&) {
            return 0;
        }
        if (!g_olderReader) return 0;
        int inner = 0;
        const int result = g_olderReader(*this, file, &inner, progress, mask);
        QemSetCode(code, result ? 0 : inner);
        return result;
    };
    try {
        base = file->GetPosition();
        const Bounds b{base, file->GetLength()};
        QemFileHeader common;
        int headerCode = 0;
        if (!common.Read(file, &headerCode)) return older(headerCode ? headerCode : kQemIoBadHeader);
        // A readable common header with another type or a lower version is tried as an older form
        // too, before anything in the database has changed.
        if (common.type != kQemFileDatabase || common.version < QemFileHeader::kVersion)
            return older(kQemIoBadVersion);
        uint8_t header[kHeaderSize];
        if (!ReadBytes(file, header, kHeaderSize)) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        DbHeader head;
        QemRead(kDbHeader, header, head);
        if (head.size != kHeaderSize) {
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
        QemSectionDesc d[kSectionCount];
        // Each descriptor takes 24 bytes, so the 64 of them fill 1536 of the header's 1636 bytes.
        for (int i = 0; i < kSectionCount; ++i) d[i] = QemSectionDesc::Load(header + kTableAt + 24 * i);
        const auto damaged = [&] {
            QemSetCode(code, kQemIoDamaged);
            return 0;
        };
        // A section outside the file means the file was cut or damaged.
        for (int i = 0; i < kSectionCount; ++i)
            if (!d[i].IsAbsent() && (d[i].count < 0 || !b.Holds(d[i]))) return damaged();
        const auto shortRead = [&] {
            QemSetCode(code, kQemIoReadError);
            return 0;
        };

        if (!readingOnDemand_) binaryInt29_ = head.statusByte;
        QString title;
        if (d[kTitle].count > 0 && !ReadStringSection(file, d[kTitle], title, base, 0)) return shortRead();

        const QString selection = GetKeyPair(QStringLiteral("_@tmpdbsel@_"));
        // A title preset under this key picks one database among several: another title ends the
        // read with 0 and sets no code. The fields and records are still untouched here.
        if (!readingOnDemand_ && !selection.isEmpty() && selection != title) return 0;
        SetTitle(title);

        // Fields.
        const QemSectionDesc& fd = d[kFields];
        if (fd.count > 0) {
            // Dividing the length instead of multiplying the count keeps the test free of overflow
            // and bounds the allocation below by the section's size.
            if (!b.Holds(fd) || uint64_t(fd.length) / QemSectionDesc::kSize < uint64_t(fd.count))
                return damaged();
            std::vector<uint8_t> bytes(size_t(fd.count) * QemSectionDesc::kSize);
            if (!SeekTo(file, b.Start(fd)) || !ReadBytes(file, bytes.data(), bytes.size()))
                return shortRead();
            // The old fields go here, after the descriptor table has been read completely, so a
            // cut table does not cost the database its fields.
            ClearUndo();
            fields_.clear();
            for (int32_t i = 0; i < fd.count; ++i) {
                const QemSectionDesc e = QemSectionDesc::Load(bytes.data() + QemSectionDesc::kSize * i);
                if (!b.Holds(e) || !SeekTo(file, b.Start(e))) return damaged();
                QemDbField field;
                // A record may use less than its descriptor allows but not more; reading past its
                // end means that its inner lengths are wrong.
                if (!field.ReadRecord(file) || file->GetPosition() > b.End(e)) return damaged();
                AddFieldClone(&field);
            }
        }
        // A file that lists no fields stores no columns for the fields the
        // database keeps.
        const int32_t fieldCount = fd.count > 0 ? GetFieldCount() : 0;

        // Values.
        const QemSectionDesc& vd = d[kValues];
        // Keeps the count the file states, which can differ from the records loaded when the mask
        // leaves the values out.
        storedCount_ = vd.count;
        if (progress) progress->SetMessage(file->GetFilePath());
        const bool values = (mask & kMaskValues) != 0;
        // Without values just record 0 is read, so one cell per column is the least that is
        // loaded.
        int32_t cells = 1;
        if (vd.count < 0) return damaged();
        bool anyCells = false;
        for (int32_t i = 0; i < fieldCount; ++i)
            anyCells |=
                fields_[size_t(i)]->GetValueSize() > 0 && fields_[size_t(i)]->Type != kFieldTextAttribB;
        // The count leaves out record 0. With 100 records and a single one-byte column the section
        // has 8 + 101 = 109 bytes and passes, while a stated count of 109 or more is refused
        // before slots are allocated. If no field has cells there is nothing to measure against,
        // and a fixed maximum applies.
        if (values && !vd.IsAbsent()) {
            // Every stored cell takes at least a byte; a count beyond the
            // section cannot be true.
            if (anyCells ? uint64_t(vd.count) >= uint64_t(std::max<int64_t>(vd.length, 0))
                         : vd.count > kMaxRecordsWithoutCells)
                return damaged();
            cells = vd.count + 1;
        }
        // The columns are read straight into cell memory, so the slots have to exist before the
        // first block. Code 90 reports that they could not be made.
        if (!EnsureSlots(cells - 1)) {
            QemSetCode(code, 90);
            return 0;
        }
        SetRecordCount(cells - 1);
        std::vector<int64_t> entries;
        if (!vd.IsAbsent()) {
            if (!ReadOffsetTable(file, b, vd, fieldCount, entries)) return damaged();
            const std::vector<uint64_t> limits = BlockLimits(entries, base, b.End(vd));
            for (int32_t i = 0; i < fieldCount; ++i) {
                QemDbField& f = *fields_[size_t(i)];
                if (f.GetValueSize() > 0 && f.Type != kFieldTextAttribB) {
                    // The writer notes an offset for every field, so a zero entry for a field with
                    // cells is an error here, unlike in the null table.
                    if (entries[size_t(i)] <= 0 || !SeekTo(file, base + uint64_t(entries[size_t(i)])) ||
                        !ReadColumnBlock(file, f, false, cells, vd.count + 1, limits[size_t(i)]))
                        return shortRead();
                }
                if (values && progress && progress->SetPos(i + 1, fieldCount)) {
                    QemSetCode(code, 9);
                    return 0;
                }
            }
        }
        const QemSectionDesc& nd = d[kNulls];
        if (nd.count >= 0 && nd.offset > 0) {
            if (!ReadOffsetTable(file, b, nd, fieldCount, entries)) return damaged();
            for (int32_t i = 0; i < fieldCount; ++i) {
                if (entries[size_t(i)] == 0) continue;
                QemDbField& f = *fields_[size_t(i)];
                const uint64_t at = base + uint64_t(entries[size_t(i)]);
                // ReadOffsetTable has made sure that the entry does not lie behind the section's
                // end, so the subtraction cannot wrap.
                if (uint64_t(cells) > b.End(nd) - at) return shortRead();
                std::vector<uint8_t> bytes(static_cast<size_t>(cells));
                if (!SeekTo(file, at) || !ReadBytes(file, bytes.data(), bytes.size())) return shortRead();
                for (int32_t r = 0; r < cells; ++r) f.SetNull(r, bytes[size_t(r)]);
            }
        }

        // Scratch records.
        const QemSectionDesc& sd = d[kScratch];
        // Scratch records are independent of the record count: the same fixed number of cells is
        // expected however many records were loaded.
        if ((mask & kMaskScratch) && sd.count > 0) {
            if (!ReadOffsetTable(file, b, sd, fieldCount, entries)) return damaged();
            const std::vector<uint64_t> limits = BlockLimits(entries, base, b.End(sd));
            for (int32_t i = 0; i < fieldCount; ++i) {
                QemDbField& f = *fields_[size_t(i)];
                if (f.GetValueSize() <= 0 || f.Type == kFieldTextAttribB) continue;
                if (entries[size_t(i)] <= 0 || !SeekTo(file, base + uint64_t(entries[size_t(i)])) ||
                    !ReadColumnBlock(file, f, true, QemDbField::kScratchRecords, QemDbField::kScratchRecords,
                                     limits[size_t(i)]))
                    return shortRead();
            }
            const QemSectionDesc& snd = d[kScratchNulls];
            if (snd.count >= 0 && snd.offset > 0) {
                if (!ReadOffsetTable(file, b, snd, fieldCount, entries)) return damaged();
                for (int32_t i = 0; i < fieldCount; ++i) {
                    if (entries[size_t(i)] == 0) continue;
                    const uint64_t at = base + uint64_t(entries[size_t(i)]);
                    uint8_t bytes[QemDbField::kScratchRecords];
                    if (uint64_t(QemDbField::kScratchRecords) > b.End(snd) - at || !SeekTo(file, at) ||
                        !ReadBytes(file, bytes, QemDbField::kScratchRecords))
                        return shortRead();
                    for (int k = 0; k < QemDbField::kScratchRecords; ++k)
                        fields_[size_t(i)]->SetNull(-1 - k, bytes[k]);
                }
            }
        }

        // Set ahead of the link blocks, which pass HasExternalLink() on, and once more near the
        // end, so that the header's value is the one that stands.
        extLinkOn_ = head.extLinkOn;
        if (!ReadLinkBlock(file, b, d[kDao], false, *this)) return shortRead();

        // Link lookup arrays.
        const QemSectionDesc& ld = d[kLookups];
        // The arrays are optional: a bad section or array is skipped and leaves the field without
        // a lookup, and the read goes on.
        if ((mask & kMaskValues) && (mask & kMaskLookups) && ld.count > 0 && b.Holds(ld) &&
            uint64_t(ld.length) >= uint64_t(fieldCount) * QemSectionDesc::kSize) {
            std::vector<uint8_t> bytes(size_t(fieldCount) * QemSectionDesc::kSize);
            if (SeekTo(file, b.Start(ld)) && ReadBytes(file, bytes.data(), bytes.size())) {
                for (int32_t i = 0; i < fieldCount; ++i) {
                    const QemSectionDesc e = QemSectionDesc::Load(bytes.data() + QemSectionDesc::kSize * i);
                    if (e.count <= 0) continue;
                    QemDbField& f = *fields_[size_t(i)];
                    f.linkLookup.assign(size_t(slots_), 0);
                    // Takes no more entries than there are cells: with a count of 8 and 5 cells, 5
                    // are read, and the rest of the array stays 0.
                    const int32_t n = std::min(e.count, cells);
                    if (!ReadSection(file, e, f.linkLookup.data(), 4, n, base, 0)) f.linkLookup.clear();
                }
            }
        }
        const QemSectionDesc& md = d[kMarked];
        if ((mask & kMaskMarked) && md.count > 0) {
            // Four bytes per entry; the division bounds the allocation by the section's length.
            if (!b.Holds(md) || uint64_t(md.length) / 4 < uint64_t(md.count)) return damaged();
            std::vector<int32_t> marked(size_t(md.count));
            if (!ReadSection(file, md, marked.data(), 4, md.count, base, 0)) return shortRead();
            SetMarked(marked);
        }
        // The answer of the search reader is not used, because it resets itself on failure; a bad
        // search section costs the search settings, not the database.
        const QemSectionDesc& qd = d[kSearch];
        if ((mask & kMaskSearch) && qd.count > 0 && b.Holds(qd) && SeekTo(file, b.Start(qd)))
            search_->ReadBinary(file, qd.length);
        if (mask & kMaskObject) {
            if (d[kBlobsById].count > 0) ReadBlobByIdSection(file, d[kBlobsById], base);
            if (d[kBlobsByName].count > 0) ReadBlobByNameSection(file, d[kBlobsByName], base);
            if (d[kFont].length == kFontBlockSize) {
                uint8_t bytes[kFontBlockSize];
                if (ReadSection(file, d[kFont], bytes, kFontBlockSize, 1, base, 0)) {
                    FontBlock fb;
                    QemRead(kFontBlock, bytes, fb);
                    // A height of 0 marks a font that was not set, and the current font and its
                    // three numbers then stay as they are.
                    if (fb.size == kFontBlockSize && fb.font.lfHeight != 0) {
                        font_ = fb.font;
                        binaryInts_ = {fb.flag & 1, fb.second, fb.third};
                    }
                }
            }
        }
        if ((mask & kMaskScript) && d[kScript].count > 0 && b.Holds(d[kScript]) &&
            SeekTo(file, b.Start(d[kScript]))) {
            QString folder;
            // The script reader gets the drive and directory of the database's own path, or null
            // when it has no path.
            const QString path = GetPathName();
            if (!path.isEmpty()) {
                QString drive, dir;
                ZuPath::Split(path, &drive, &dir, nullptr, nullptr);
                folder = drive + dir;
            }
            QString scriptFile;
            ReadScriptBlock(file, folder.isEmpty() ? nullptr : &folder, &scriptFile);
        }
        if ((mask & kMaskObject) && d[kKeyPairs].count > 0) ReadKeyPairSection(file, d[kKeyPairs], base);
        if (!ReadLinkBlock(file, b, d[kAdo], true, *this)) return shortRead();
        if (mask & kMaskObject) {
            if (d[kMemo].count > 0) {
                QString memo;
                if (ReadStringSection(file, d[kMemo], memo, base, 0)) SetMemo(memo);
            }
            if (d[kXmlObject].count > 0) ReadXmlObjectSection(file, d[kXmlObject], base);
            if (d[kNamedTexts].count > 0) ReadStringMapSection(file, d[kNamedTexts], base);
        }
        if (d[kDigest].count > 0) ReadAccessDigestBlock(file, d[kDigest], base);

        // An on-demand database keeps no status list, key map or kept file.
        if (readingOnDemand_) d[kStatus] = d[kKeyMap] = d[kKept] = d[kStatusSettings] = QemSectionDesc{};
        const QemSectionDesc& rd = d[kStatus];
        // The count must agree with the length at 24 bytes each, so 3 entries need 72 bytes;
        // otherwise the list is left alone and the read continues.
        if (rd.count > 0 && int64_t(rd.count) == rd.length / 24 && b.Holds(rd)) {
            std::vector<uint8_t> bytes(size_t(rd.count) * 24);
            if (SeekTo(file, b.Start(rd)) && ReadBytes(file, bytes.data(), bytes.size())) {
                status_.assign(size_t(rd.count), QemDbRecordInfo{});
                for (size_t i = 0; i < status_.size(); ++i)
                    QemRead(kRecordInfo, bytes.data() + 24 * i, status_[i]);
                statusSwitch1_ = 1;
            }
        }
        const QemSectionDesc& kd = d[kKeyMap];
        if (kd.count > 0 && b.Holds(kd)) {
            // Takes the smaller of the stated count and the pairs that fit: a count of 10 in 64
            // bytes gives 4.
            const uint64_t n = std::min<uint64_t>(uint64_t(kd.count), uint64_t(kd.length) / 16);
            std::vector<uint8_t> bytes(size_t(n) * 16);
            if (SeekTo(file, b.Start(kd)) && ReadBytes(file, bytes.data(), bytes.size()))
                for (uint64_t i = 0; i < n; ++i)
                    keyMap_.emplace(GetI64(bytes.data() + 16 * i), GetI32(bytes.data() + 16 * i + 8));
        }
        const QemSectionDesc& pd = d[kKept];
        if (pd.count > 0 && b.Holds(pd)) {
            QByteArray bytes(qsizetype(pd.length), '\0');
            // The bytes are gathered in a local array, so a short read leaves the member as it
            // was.
            if (SeekTo(file, b.Start(pd)) && ReadBytes(file, bytes.data(), uint64_t(pd.length)))
                keptBytes_ = bytes;
        }
        if (d[kStatusSettings].count > 0 && d[kStatusSettings].length >= kStatusBlockSize) {
            uint8_t bytes[kStatusBlockSize];
            if (ReadSection(file, d[kStatusSettings], bytes, kStatusBlockSize, 1, base, 0)) {
                StatusBlock sb;
                QemRead(kStatusBlock, bytes, sb);
                if (sb.size == kStatusBlockSize) {
                    statusSwitch2_ = sb.switch2;
                    binaryInt64s_ = {sb.first, sb.second};
                    // Has to come after the status list, which sets the first switch to 1: with
                    // the second switch on, the first ends up 0 even if a list was loaded.
                    if (statusSwitch2_) statusSwitch1_ = 0;
                }
            }
        }

        // These header settings are applied after the sections, so a read that fails earlier
        // leaves the lock field and display mode as they were.
        lockField_ = head.lockField;
        // The qualified name calls the base class's version directly, past any override in this
        // class.
        QemBase::SetAccessFlags(0xFF, head.accessFlags);
        extLinkOn_ = head.extLinkOn;
        dispMode_ = head.dispMode;
        SetKeptInt100(head.int100);
        byteOption_ = head.byteOption;
    } catch (...) {
        // 90 is passed as the second code, the same one that a failure to make the slots reports
        // above.
        return QemIoFailure(code, kQemIoReadError, 90);
    }
    // Loading goes through ordinary setters, so the flag is cleared last; a database just read
    // counts as unchanged.
    SetModified(false);
    return 1;
}
