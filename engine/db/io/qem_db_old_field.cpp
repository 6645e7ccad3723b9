// Field definitions of the older database forms: the 3124-byte record with
// UTF-16 texts (version 6) and the 1764-byte record with code page 932
// texts (version 5), each with its blocks, and the cell sizes of values in
// those forms. Read only.

#include <algorithm>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/base/qem_record.h"
#include "engine/db/io/qem_db_old.h"
#include "engine/db/qem_chart_def.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_note_def.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_str_codepage.h"

using namespace QemBytes;

namespace {

// Offsets count from the start of the link, not of the record. The four texts lie 512 bytes apart,
// and kRecord6 places the whole link at 716, so RefField sits at 716 + 8 = 724 in the file record.
constexpr QemField kOldLinkFields[] = {
    QemF<&QemDbFieldLink::Status>("Status", 0),        QemF<&QemDbFieldLink::Mode>("Mode", 4),
    QemF<&QemDbFieldLink::RefField>("RefField", 8),    QemF<&QemDbFieldLink::DbName>("DbName", 520),
    QemF<&QemDbFieldLink::KeyField>("KeyField", 1032), QemF<&QemDbFieldLink::MapField>("MapField", 1544),
};
// The size closes the table: the last text starts at 1544 and takes 512 bytes, giving 2056.
constexpr QemLayout<QemDbFieldLink> kOldLink{"DataBaseLink", 2056, kOldLinkFields};

// The 3124-byte record; the size word, the colour word and the block table
// are read by hand.
constexpr QemField kRecord6Fields[] = {
    QemF<&QemDbField::Name>("Name", 16),
    QemF<&QemDbField::Head>("Head", 528),
    QemF<&QemDbField::Tail>("Tail", 592),
    QemF<&QemDbField::Type>("Type", 656),
    QemF<&QemDbField::Align>("Align", 660),
    QemF<&QemDbField::flags>("Flags", 664),
    QemF<&QemDbField::ModeEx>("ModeEx", 668),
    QemF<&QemDbField::CharSize>("CharSize", 672),
    QemF<&QemDbField::FieldSize>("FieldSize", 676),
    QemF<&QemDbField::Disp1>("Disp1", 680),
    QemF<&QemDbField::Disp2>("Disp2", 684),
    QemF<&QemDbField::DispKeyF>("DispKeyF", 688),
    QemF<&QemDbField::DispKeyB>("DispKeyB", 689),
    QemF<&QemDbField::RenderKey>("RenderKey", 690),
    QemF<&QemDbField::RenderSubKey>("RenderSubKey", 691),
    QemF<&QemDbField::AttachKey>("AttachKey", 692),
    QemF<&QemDbField::headHidden>("HeadHide", 693),
    QemF<&QemDbField::tailHidden>("TailHide", 694),
    QemF<&QemDbField::SearchKey>("SearchKey", 695),
    QemF<&QemDbField::DateTimeType>("DateTimeType", 696),
    QemF<&QemDbField::blankMode>("BlankMode", 697),
    QemF<&QemDbField::autoNumber>("AutoNumber", 698),
    QemF<&QemDbField::showEmpty>("ShowEmpty", 699),
    QemF<&QemDbField::hide>("Hide", 700),
    QemF<&QemDbField::Lock>("Lock", 708),
    QemF<&QemDbField::Qdisp>("Qdisp", 709),
    QemF<&QemDbField::DateTimeTypeEx>("DateTimeTypeEx", 710),
    QemF<&QemDbField::renderOption>("RenderOption", 711),
    QemF<&QemDbField::spare44>("Spare44", 712),
    QemF<&QemDbField::link>("DataBaseLink", 716, kOldLink),
    QemF<&QemDbField::calcKind>("CalcKind", 2840),
    QemF<&QemDbField::spareInt>("SpareInt", 2844),
};
// The offsets are file positions in the 3124-byte record and have nothing to do with the order of
// the members in QemDbField. Changing one shifts what is read from existing databases.
constexpr QemLayout<QemDbField> kRecord6{"QemDbField6", QemDbField::kOldRecordSize, kRecord6Fields};

// The numbers of the 1764-byte record; its texts are code page 932 and
// converted by hand.
constexpr QemField kRecord5Fields[] = {
    QemF<&QemDbField::Type>("Type", 336),
    QemF<&QemDbField::Align>("Align", 340),
    QemF<&QemDbField::flags>("Flags", 344),
    QemF<&QemDbField::ModeEx>("ModeEx", 348),
    QemF<&QemDbField::CharSize>("CharSize", 352),
    QemF<&QemDbField::FieldSize>("FieldSize", 356),
    QemF<&QemDbField::Disp1>("Disp1", 360),
    QemF<&QemDbField::Disp2>("Disp2", 364),
    QemF<&QemDbField::DispKeyF>("DispKeyF", 368),
    QemF<&QemDbField::DispKeyB>("DispKeyB", 369),
    QemF<&QemDbField::RenderKey>("RenderKey", 370),
    QemF<&QemDbField::RenderSubKey>("RenderSubKey", 371),
    QemF<&QemDbField::AttachKey>("AttachKey", 372),
    QemF<&QemDbField::headHidden>("HeadHide", 373),
    QemF<&QemDbField::tailHidden>("TailHide", 374),
    QemF<&QemDbField::SearchKey>("SearchKey", 375),
    QemF<&QemDbField::DateTimeType>("DateTimeType", 376),
    QemF<&QemDbField::hide>("Hide", 380),
    QemF<&QemDbField::Lock>("Lock", 388),
    QemF<&QemDbField::Qdisp>("Qdisp", 389),
    QemF<&QemDbField::calcKind>("CalcKind", 1488),
};
// From Type to Qdisp the offsets are those of kRecord6 less 320, because the three leading texts
// take half the room here: 256 + 32 + 32 bytes instead of 512 + 64 + 64. Members without a place
// in this form, such as blankMode, are not listed.
constexpr QemLayout<QemDbField> kRecord5{"QemDbField5", QemDbField::kOldAnsiRecordSize, kRecord5Fields};

// Four entries of 8 bytes, in the order calc, rank, chart, note. Only the int32 at the start of an
// entry is used, so the sizes come from 2996, 3004, 3012 and 3020.
constexpr int kBlockTable6 = 2996;
// Same 8-byte step as in version 6, but just two entries are used: calc at 1636 and rank at 1644.
constexpr int kBlockTable5 = 1636;
// Directly behind the last link text, which starts at 1180 and takes 256 bytes.
constexpr int kMarkerAt = 1436;
constexpr int32_t kLookupMarker = 0x024B19BD;
// Head of a version-6 rank block: 256 UTF-16 units of text in the first 512 bytes, then the index
// at 512 and the entry count at 516.
constexpr int kRankHead = 544;

// A short read counts as failure, and an exception from the file becomes false, so callers need no
// handler of their own. The upper bound keeps the cast to unsigned from cutting a larger count.
// After a failure the buffer may be partly filled.
bool ReadExactly(CFile* file, void* out, int64_t n)
{
    try {
        return n >= 0 && n <= 0x7FFFFFFF && file->Read(out, unsigned(n)) == unsigned(n);
    } catch (...) {
        return false;
    }
}

// A block of `size` bytes at the file's position, checked against the file
// before anything is allocated.
bool ReadBlock(CFile* file, int32_t size, QByteArray& out)
{
    out.clear();
    // A size of zero or less is a success with an empty result, and the file position does not
    // move.
    if (size < 1) return true;
    try {
        const uint64_t at = file->GetPosition(), length = file->GetLength();
        // The position is compared first, because length - at would wrap to a huge number if the
        // position lay past the end.
        if (at > length || uint64_t(size) > length - at) return false;
    } catch (...) {
        return false;
    }
    out.resize(size);
    return ReadExactly(file, out.data(), size);
}

// Takes the units up to the first zero unit, or all of them when there is none. The caller must
// have 2 * units bytes behind p, since the whole range is copied before the text is cut.
QString Utf16Units(const uint8_t* p, int64_t units)
{
    QString text(qsizetype(units), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(GetU16(p + 2 * i));
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
    return text;
}

// A rank definition of `count` 24-byte entries.
std::unique_ptr<QemDbRankDef> RankFrom(const QString& ref, int32_t index, const QByteArray& entries,
                                       int32_t count)
{
    auto def = std::make_unique<QemDbRankDef>();
    SetSlotText(def->refField, ref);
    def->refIndex = index;
    // Both callers pass a count of at least 1 and a buffer of exactly count * 24 bytes; the loop
    // below relies on that and does no check of its own.
    def->entries.resize(size_t(count));
    const auto* e = reinterpret_cast<const uint8_t*>(entries.constData());
    for (int32_t i = 0; i < count; ++i, e += 24)
        def->entries[size_t(i)] = {GetI32(e), GetI32(e + 4), LoadRecord<double>(e + 8),
                                   LoadRecord<double>(e + 16)};
    return def;
}

}  // namespace

// A slot filled to its last byte has no terminator, so the search stops at the slot's end and the
// whole slot is converted. A slot that begins with a zero byte gives an empty text.
QString OldAnsiText(const uint8_t* p, int slot)
{
    const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(slot)));
    const int n = end ? int(end - p) : slot;
    QString out;
    if (n > 0) ZuStr::AnsiToCStringN(reinterpret_cast<const char*>(p), n, out);
    return out;
}

// Reads the fixed record, then the blocks that follow it in the file in table order, so a block
// has to be consumed before the next can be found. Returns 0 when the record, calc or rank cannot
// be read; the members may be partly overwritten by then, so callers should read into a fresh
// field. Trouble in chart or note still returns 1.
int QemDbField::ReadOldRecord(CFile* file)
{
    if (!file) return 0;
    uint8_t fixed[kOldRecordSize];
    // The record starts with its own size, which is the only sign that the position really is at a
    // field record.
    if (!ReadExactly(file, fixed, kOldRecordSize) || GetI32(fixed) != kOldRecordSize) return 0;
    QemRead(kRecord6, fixed, *this);
    const uint32_t word = GetU32(fixed + 4);
    colorSet = uint8_t(word >> 24);
    // The top byte is the switch and the low 24 bits the colour: 0x01FF8040 gives colorSet 1 and
    // 0xFF8040, while 0x00123456 gives colorSet 0 and the colour 0xFFFFFF whatever was stored.
    color = colorSet ? (word & 0xFFFFFF) : 0xFFFFFF;
    linkLookup.clear();
    int32_t sizes[4];
    for (int k = 0; k < 4; ++k) sizes[k] = GetI32(fixed + kBlockTable6 + 8 * k);

    calc.reset();
    // The table's size only tells that the block exists. Its real length comes from the unit count
    // in the 32-byte head; with a count of zero or less nothing but the head is consumed and calc
    // stays null.
    if (sizes[0] > 0) {
        uint8_t head[32];
        if (!ReadExactly(file, head, 32) || GetI32(head) != 32) return 0;
        const int32_t units = GetI32(head + 16);
        if (units > 0) {
            QByteArray text;
            if (!ReadBlock(file, int32_t(std::min<int64_t>(int64_t(units) * 2, 0x7FFFFFFE)), text)) return 0;
            calc = std::make_unique<QemDbCalcRecord>();
            calc->text = Utf16Units(reinterpret_cast<const uint8_t*>(text.constData()), units);
        }
    }
    rank.reset();
    if (sizes[1] > 0) {
        uint8_t head[kRankHead];
        if (!ReadExactly(file, head, kRankHead)) return 0;
        const int32_t count = GetI32(head + 516);
        if (count >= 1) {
            QByteArray entries;
            // The 64-bit product is tested first, so count * 24 cannot overflow when it is passed
            // on. The largest count let through is 89478485, which makes 2147483640 bytes.
            if (int64_t(count) * 24 > 0x7FFFFFFF || !ReadBlock(file, count * 24, entries)) return 0;
            rank = RankFrom(Utf16Units(head, 256), GetI32(head + 512), entries, count);
        }
    }
    chart.reset();
    if (sizes[2] > 0) {
        QByteArray bytes;
        // Unlike calc and rank, the table's size is the block's full length here. If the file
        // cannot supply it, the field is kept without a chart and the note is not read.
        if (!ReadBlock(file, sizes[2], bytes)) return 1;
        // The parsed definition is only a test and is dropped; the field keeps the raw bytes.
        // Bytes that do not parse leave chart null, but they have been consumed, so the note is
        // still read from the right place.
        if (QemChartDef check; ChartDefFromBytes(bytes, check)) {
            chart = std::make_unique<QemRawBlock>();
            chart->bytes = bytes;
        }
    }
    note.reset();
    if (sizes[3] > 0) {
        auto def = std::make_unique<QemNoteDef>();
        // The note is handed over only after a full read, so a failed one leaves the member null
        // instead of half filled.
        if (def->ReadBlock(file, sizes[3])) note = std::move(def);
    }
    return 1;
}

// The version-5 counterpart of ReadOldRecord. It returns 0 only when the fixed record fails; a
// calc or rank that cannot be read is left out and the field is kept. The flag behind storedLookup
// is cleared first, so it is false on failure too, and the pointer may be null.
int QemDbField::ReadOldAnsiRecord(CFile* file, bool* storedLookup)
{
    if (storedLookup) *storedLookup = false;
    if (!file) return 0;
    uint8_t fixed[kOldAnsiRecordSize];
    if (!ReadExactly(file, fixed, kOldAnsiRecordSize) || GetI32(fixed) != kOldAnsiRecordSize) return 0;
    QemRead(kRecord5, fixed, *this);
    SetSlotText(Name, OldAnsiText(fixed + 16, 256));
    SetSlotText(Head, OldAnsiText(fixed + 272, 32));
    SetSlotText(Tail, OldAnsiText(fixed + 304, 32));
    if (DateTimeType == 0) DateTimeType = 0x12;
    // The link is taken apart by hand because its texts are single-byte slots of 256 bytes, which
    // kOldLink with its 512-byte steps does not fit.
    link.Status = GetI32(fixed + 396);
    link.Mode = GetI32(fixed + 400);
    SetSlotText(link.RefField, OldAnsiText(fixed + 412, 256));
    SetSlotText(link.DbName, OldAnsiText(fixed + 668, 256));
    SetSlotText(link.KeyField, OldAnsiText(fixed + 924, 256));
    SetSlotText(link.MapField, OldAnsiText(fixed + 1180, 256));
    // The marker says the database stores the field's lookup array; it is
    // a flag for the database reader, never an array of the field's.
    linkLookup.clear();
    if (storedLookup) *storedLookup = GetI32(fixed + kMarkerAt) == kLookupMarker;
    const int32_t calcSize = GetI32(fixed + kBlockTable5);
    const int32_t rankSize = GetI32(fixed + kBlockTable5 + 8);

    calc.reset();
    if (calcSize > 0) {
        uint8_t head[24];
        if (!ReadExactly(file, head, 24)) return 1;
        // This length counts bytes, where the version-6 head counts UTF-16 units.
        const int32_t bytes = GetI32(head + 20);
        QByteArray text;
        if (bytes > 0 && ReadBlock(file, bytes, text)) {
            calc = std::make_unique<QemDbCalcRecord>();
            calc->text = OldAnsiText(reinterpret_cast<const uint8_t*>(text.constData()), bytes);
        }
    }
    rank.reset();
    if (rankSize > 0) {
        uint8_t head[288];
        if (!ReadExactly(file, head, 288)) return 1;
        // The 256-byte text puts the index at 256 and the count at 260, against 512 and 516 in
        // version 6. The entries have the same 24-byte form, so RankFrom serves both.
        const int32_t count = GetI32(head + 260);
        QByteArray entries;
        if (count > 0 && int64_t(count) * 24 <= 0x7FFFFFFF && ReadBlock(file, count * 24, entries)) {
            rank = RankFrom(OldAnsiText(head, 256), GetI32(head + 256), entries, count);
        }
    }
    // No chart or note is read from this form, so whatever the field held before the call is
    // dropped.
    chart.reset();
    note.reset();
    return 1;
}

namespace {

int32_t OldCellSizeOf(const QemDbField& f, bool ansi)
{
    // A calculated field or a virtual link has no cells in the file. The width 0 tells the readers
    // to consume nothing for it.
    if (f.calcKind != 0 || f.IsVirtualLink()) return 0;
    // The old codes 19 to 21 (numbers) left the type table since.
    const int32_t storage = f.Type >= 19 && f.Type <= 21 && !f.link.Status ? f.Type : f.GetStorageType();
    switch (storage) {
        case 0: {
            // A size no cell could have (from a damaged record) stores
            // nothing.
            const int64_t chars = f.CharSize;
            if (chars < 0 || chars > 0x3FFFFFF0 / 2) return 0;
            // The text is rounded up to a multiple of 4 with room for the terminator. A CharSize
            // of 10 gives (10 + 4) & ~3 = 12 bytes in version 5 and (20 + 4) & ~3 = 24 in version
            // 6.
            return int32_t(ansi ? ((chars + 4) & ~3) : ((2 * chars + 4) & ~3));
        }
        case 1:
        case 2:
        case 12:
        case 15:
        case 19:
        case 20:
            return 4;
        case 3:
        case 4:
        case 6:
        case 16:
        case 21:
        case 23:
            return 8;
        case 5:
        case 14:
            return 1;
        case 11:
            return ansi ? 68 : 108;
        case 13:
            return ansi ? 32 : 40;
        case 17:
            return ansi ? 320 : 1528;
        case 18:
            return ansi ? 104 : 140;
        case 22:
        case 26:
            return ansi ? 68 : 104;
        case 24:
            return 12;
        case 25:
            return ansi ? 232 : 316;
        case 27:
            return 0;
        default:
            // A code not listed counts as 16 bytes and not as 0, so readers that go through cells
            // back to back still step over it.
            return 16;
    }
}

}  // namespace

// Width of one cell in the UTF-16 form; OldCellSizeAnsi gives the code page 932 form. They must
// not be mixed: storage type 11, for one, takes 108 bytes here and 68 there.
int32_t QemDbField::OldCellSize() const { return OldCellSizeOf(*this, false); }
int32_t QemDbField::OldCellSizeAnsi() const { return OldCellSizeOf(*this, true); }
