// The field record: a 3076-byte fixed part described once below, then the
// present variable blocks in block order. Hand-written beside the tables:
// the size tag and the colour word (one word holding two members), the
// block table and the blocks' counted arrays.

#include <algorithm>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/base/qem_record.h"
#include "engine/db/qem_chart_def.h"
#include "engine/db/qem_db_field.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// Each entry ties a member to its byte offset in the file, so moving one changes the format. The
// four names take 512 bytes each: 8 + 4 * 512 = 2056, the size given to kLink.
constexpr QemField kLinkFields[] = {
    QemF<&QemDbFieldLink::Status>("Status", 0),        QemF<&QemDbFieldLink::Mode>("Mode", 4),
    QemF<&QemDbFieldLink::RefField>("RefField", 8),    QemF<&QemDbFieldLink::DbName>("DbName", 520),
    QemF<&QemDbFieldLink::KeyField>("KeyField", 1032), QemF<&QemDbFieldLink::MapField>("MapField", 1544),
};
constexpr QemLayout<QemDbFieldLink> kLink{"DataBaseLink", 2056, kLinkFields};

// Two ints, two 512-byte names and two more ints make 1040 bytes. Block 7 is a run of these with
// no count of its own; the reader derives the number from the block size.
constexpr QemField kKeyPairFields[] = {
    QemF<&QemDbKeyPair::used>("Used", 0),      QemF<&QemDbKeyPair::spare>("Spare", 4),
    QemF<&QemDbKeyPair::field>("Field", 8),    QemF<&QemDbKeyPair::linkedField>("LinkedField", 520),
    QemF<&QemDbKeyPair::index>("Index", 1032), QemF<&QemDbKeyPair::linkedIndex>("LinkedIndex", 1036),
};
constexpr QemLayout<QemDbKeyPair> kKeyPair{"KeyPair", 1040, kKeyPairFields};

// The rank head's count (offset 516) and pointer slot (540) are written by
// hand from the entries.
constexpr QemField kRankFields[] = {
    QemF<&QemDbRankDef::refField>("RefField", 0),
    QemF<&QemDbRankDef::refIndex>("RefIndex", 512),
};
constexpr QemLayout<QemDbRankDef> kRank{"FieldRank", 544, kRankFields};

// The two ranges start at 8 and 16, which gives a stride of 24. Entries follow the 544-byte rank
// head directly, so entry 1 begins at 568 within its block.
constexpr QemField kRankEntryFields[] = {
    QemF<&QemDbRankEntry::Rank>("Rank", 0),
    QemF<&QemDbRankEntry::spare>("Spare", 4),
    QemF<&QemDbRankEntry::Range0>("Range0", 8),
    QemF<&QemDbRankEntry::Range1>("Range1", 16),
};
constexpr QemLayout<QemDbRankEntry> kRankEntry{"Rank", 24, kRankEntryFields};

constexpr QemField kLabelFields[] = {
    QemF<&QemDbEnumLabel::value>("Value", 0),
    QemF<&QemDbEnumLabel::spare>("Spare", 4),
    QemF<&QemDbEnumLabel::text>("Text", 8),
};
constexpr QemLayout<QemDbEnumLabel> kLabel{"Label", 520, kLabelFields};
// The label block opens with a 28-byte head whose first four bytes hold the count. The writer
// leaves the other 24 bytes zero and the reader does not look at them.
constexpr int32_t kLabelHead = 28;

// Offsets missing here are not all free: the size tag at 0, the colour word at 4 and the block
// table at 2948 are handled by WriteRecord and ReadRecord. calcKind and calcOff are stored as
// single bytes. The nested link spans 716 to 2771, so no other entry may fall in that range.
constexpr QemField kFieldFields[] = {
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
    QemF<&QemDbField::cmyk>("CMYK", 713),
    QemF<&QemDbField::spare2>("Spare2", 714),
    QemF<&QemDbField::link>("DataBaseLink", 716, kLink),
    QemF<&QemDbField::calcKind>("CalcKind", 2792).As(QemStore::U8),
    QemF<&QemDbField::calcOff>("CalcOff", 2793).As(QemStore::U8),
    QemF<&QemDbField::spareInt>("SpareInt", 2796),
    QemF<&QemDbField::showLevel>("ShowLevel", 2816),
    QemF<&QemDbField::spare44b>("Spare44b", 2817),
    QemF<&QemDbField::spare44Int>("Spare44Int", 2820),
    QemF<&QemDbField::protectedValues>("Protect", 2824),
    QemF<&QemDbField::replaceBlanks>("ReplaceBlanks", 2825),
    QemF<&QemDbField::spareByte>("SpareByte", 2826),
    QemF<&QemDbField::replaceChar>("ReplaceChar", 2828),
    QemF<&QemDbField::optionBits>("Option", 2832),
};

constexpr int kColorWord = 4;
// Nine entries of eight bytes, size first and then offset, run from 2948 to 3019, inside the fixed
// part.
constexpr int kBlockTable = 2948;
// Serves both as the length of the calculation head and as the tag in its first four bytes.
constexpr int32_t kCalcHead = 32;

// No terminator is written, so the block size alone tells the length. Empty text gives an empty
// block, which the record treats as absent.
QByteArray TextBytes(const QString& text)
{
    QByteArray out(text.size() * 2, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i) PutU16(p + 2 * i, text.at(i).unicode());
    return out;
}

// An odd trailing byte is dropped: 5 bytes give 2 units. The caller must have checked that p holds
// that many bytes; with a length of 0 it is not read.
QString BytesText(const uint8_t* p, int64_t bytes)
{
    QString text(static_cast<qsizetype>(bytes / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(GetU16(p + 2 * i));
    return text;
}

// The buffer starts as zeros, so bytes that no layout entry covers, such as the rank head's
// pointer slot, have the same value on each write.
QByteArray RecordBytes(const QemLayoutBase& layout, const void* record)
{
    QByteArray out(layout.size, '\0');
    QemStoreFields(layout, record, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

// A block's index is its identity: it selects the entry in the block table and the place in the
// file, so indexes must match those in ReadRecord. An element left empty is recorded with size 0
// and takes no space.
std::array<QByteArray, QemDbField::kBlockCount> BuildBlocks(const QemDbField& f)
{
    std::array<QByteArray, QemDbField::kBlockCount> blocks;
    if (f.calc && !f.calc->text.isEmpty()) {
        QByteArray head(kCalcHead, '\0');
        PutI32(reinterpret_cast<uint8_t*>(head.data()), kCalcHead);
        // Counts UTF-16 units, not bytes; the reader doubles it.
        PutI32(reinterpret_cast<uint8_t*>(head.data()) + 16, static_cast<int32_t>(f.calc->text.size()));
        blocks[0] = head + TextBytes(f.calc->text);
    }
    if (f.rank && !f.rank->entries.empty()) {
        QByteArray head = RecordBytes(kRank, f.rank.get());
        // Filled in after RecordBytes because the layout has no entry for offset 516. The reader
        // needs this count to be at least 1 to create a rank.
        PutI32(reinterpret_cast<uint8_t*>(head.data()) + 516, static_cast<int32_t>(f.rank->entries.size()));
        for (const QemDbRankEntry& e : f.rank->entries) head += RecordBytes(kRankEntry, &e);
        blocks[1] = head;
    }
    // A chart definition is stored only while it can be drawn. A note
    // definition is stored even while its text field is unresolved (a new
    // one names its fields before the database resolves them; renaming a
    // field must not lose the rest of it).
    if (const QemRawBlock* def = f.chart.get(); def && !def->bytes.isEmpty()) {
        // The parsed chart only decides whether to store the block. What goes out is the original
        // bytes, so nothing is lost through parsing and rebuilding.
        QemChartDef chart;
        if (ChartDefFromBytes(def->bytes, chart) && chart.Validate() != 0) blocks[2] = def->bytes;
    }
    if (f.note) blocks[3] = NoteDefToBytes(*f.note);
    blocks[4] = TextBytes(f.spareText1);
    // Two labels of 32 units make 64 + 64 bytes, true label first. This block is written even when
    // the labels are still the defaults.
    QByteArray boolLabels(128, '\0');
    auto* b = reinterpret_cast<uint8_t*>(boolLabels.data());
    for (int i = 0; i < 32; ++i) {
        PutU16(b + 2 * i, f.trueLabel[i]);
        PutU16(b + 64 + 2 * i, f.falseLabel[i]);
    }
    blocks[5] = boolLabels;
    if (f.labels && !f.labels->empty()) {
        QByteArray head(kLabelHead, '\0');
        PutI32(reinterpret_cast<uint8_t*>(head.data()), static_cast<int32_t>(f.labels->size()));
        for (const QemDbEnumLabel& l : *f.labels) head += RecordBytes(kLabel, &l);
        blocks[6] = head;
    }
    // Unused pairs are written too, so that a pair keeps its index when read back.
    QByteArray pairs;
    for (const QemDbKeyPair& p : f.keyPairs) pairs += RecordBytes(kKeyPair, &p);
    blocks[7] = pairs;
    blocks[8] = TextBytes(f.spareText2);
    return blocks;
}

// Copies `bytes` of a label part into a zeroed 32-unit label and ends the
// part read with a terminator.
void ReadLabel(char16_t (&label)[32], const uint8_t* p, int64_t bytes)
{
    std::fill(std::begin(label), std::end(label), u'\0');
    // Rounds up, so an odd byte count still yields a last unit with a zero high byte. ReadRecord
    // caps a part at 64 bytes, which is exactly 32 units; a larger count would overrun the label.
    const int64_t units = (bytes + 1) / 2;
    for (int64_t i = 0; i < units; ++i) {
        const uint8_t lo = p[2 * i];
        const uint8_t hi = 2 * i + 1 < bytes ? p[2 * i + 1] : 0;
        label[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    // The last unit read is overwritten, so a full 64-byte part keeps at most 31 characters.
    if (units > 0) label[units - 1] = 0;
}

}  // namespace

constexpr QemLayout<QemDbField> kFieldRecord{"QemDbField", QemDbField::kRecordSize, kFieldFields};

// Returns 1 on success and 0 for a null file or a CFileException; a failed write may leave part of
// the record in the file. The blocks are built first because the fixed part, which goes out ahead
// of them, holds their sizes.
int QemDbField::WriteRecord(CFile* file) const
{
    if (!file) return 0;
    const auto blocks = BuildBlocks(*this);
    uint8_t fixed[kRecordSize];
    QemWrite(kFieldRecord, *this, fixed);
    PutI32(fixed, kRecordSize);
    // The top byte carries colorSet and the lower 24 bits the colour: a set colour of 0x123456 is
    // stored as 0x01123456.
    PutU32(fixed + kColorWord, (uint32_t{colorSet} << 24) | (color & 0xFFFFFF));
    // Offsets count from the start of the record, not of the file. With just blocks 5 and 7
    // present they are 3076 and 3076 + 128 = 3204.
    int64_t offset = kRecordSize;
    for (int k = 0; k < kBlockCount; ++k) {
        const int32_t size = static_cast<int32_t>(blocks[static_cast<size_t>(k)].size());
        PutI32(fixed + kBlockTable + 8 * k, size);
        PutI32(fixed + kBlockTable + 8 * k + 4, size > 0 ? static_cast<int32_t>(offset) : 0);
        offset += size;
    }
    try {
        // The blocks must follow in index order with no gaps, since ReadRecord takes them one
        // after another and ignores the stored offsets.
        file->Write(fixed, kRecordSize);
        for (const QByteArray& block : blocks)
            if (!block.isEmpty()) file->Write(block.constData(), static_cast<unsigned>(block.size()));
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

// Returns 1 with the file positioned after the last block, ready for the next record, or 0 on
// failure. Members are overwritten as the read proceeds, so after a 0 the field may hold a mixture
// of old and new values and should be discarded.
int QemDbField::ReadRecord(CFile* file)
{
    if (!file) return 0;
    uint8_t fixed[kRecordSize];
    if (file->Read(fixed, kRecordSize) != static_cast<unsigned>(kRecordSize)) return 0;
    if (GetI32(fixed) != kRecordSize) return 0;
    QemRead(kFieldRecord, fixed, *this);
    const uint32_t word = GetU32(fixed + kColorWord);
    colorSet = static_cast<uint8_t>(word >> 24);
    // An unset colour becomes white whatever the low bits hold, so such a record is written back
    // with 0x00FFFFFF.
    color = colorSet ? (word & 0xFFFFFF) : 0xFFFFFF;
    // linkLookup is not part of the record, so it is emptied rather than kept from before the
    // read.
    linkLookup.clear();

    // Each present block is taken whole; one that runs past the end of the
    // file fails the read rather than leave the next field misplaced.
    std::array<QByteArray, kBlockCount> blocks;
    for (int k = 0; k < kBlockCount; ++k) {
        const int32_t size = GetI32(fixed + kBlockTable + 8 * k);
        // Zero and negative sizes both mean an absent block, and the file position stays where it
        // is.
        if (size < 1) continue;
        const uint64_t at = file->GetPosition(), length = file->GetLength();
        // Testing at > length first keeps the unsigned subtraction from wrapping. The check comes
        // before the allocation, so a size such as 0x7FFFFFF0 in a small file is refused without
        // reserving memory.
        if (at > length || static_cast<uint64_t>(size) > length - at) return 0;
        QByteArray bytes(size, '\0');
        if (file->Read(bytes.data(), static_cast<unsigned>(size)) != static_cast<unsigned>(size)) return 0;
        blocks[static_cast<size_t>(k)] = std::move(bytes);
    }
    auto data = [&](int k) {
        return reinterpret_cast<const uint8_t*>(blocks[static_cast<size_t>(k)].constData());
    };
    auto size = [&](int k) { return static_cast<int64_t>(blocks[static_cast<size_t>(k)].size()); };

    calc.reset();
    if (size(0) > 0) {
        // A wrong calculation head fails the whole read, whereas a rank or label block that is too
        // short is simply ignored.
        if (size(0) < kCalcHead || GetI32(data(0)) != kCalcHead) return 0;
        // The stored count is limited to what the block can hold: 52 bytes leave room for (52 -
        // 32) / 2 = 10 units. A zero or negative count leaves calc null.
        const int64_t length = std::min<int64_t>(GetI32(data(0) + 16), (size(0) - kCalcHead) / 2);
        if (length >= 1) {
            QString text = BytesText(data(0) + kCalcHead, length * 2);
            // Text ends at the first zero unit, even if the count reaches further.
            if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
            calc = std::make_unique<QemDbCalcRecord>();
            calc->text = text;
        }
    }

    rank.reset();
    if (size(1) >= kRank.size) {
        const int32_t count = GetI32(data(1) + 516);
        if (count >= 1) {
            rank = std::make_unique<QemDbRankDef>();
            QemRead(kRank, data(1), *rank);
            // The count is trusted only as far as whole entries fit: a 592-byte block holds (592 -
            // 544) / 24 = 2 entries even if it claims 5. With no room for one, the rank exists
            // with an empty list.
            const int64_t n = std::min<int64_t>(count, (size(1) - kRank.size) / kRankEntry.size);
            rank->entries.resize(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i)
                QemRead(kRankEntry, data(1) + kRank.size + i * kRankEntry.size,
                        rank->entries[static_cast<size_t>(i)]);
        }
    }

    // A definition whose block does not read is dropped.
    chart.reset();
    // Readability is the sole test here. A chart that reads but does not validate stays in memory
    // with its raw bytes, and is left out when the field is next written.
    if (QemChartDef check; size(2) > 0 && ChartDefFromBytes(blocks[2], check)) {
        chart = std::make_unique<QemRawBlock>();
        chart->bytes = blocks[2];
    }
    note.reset();
    // The definition is filled in a separate object and moved in after a successful read, so a
    // half-read one never becomes the field's note.
    if (auto def = std::make_unique<QemNoteDef>(); size(3) > 0 && NoteDefFromBytes(blocks[3], *def))
        note = std::move(def);

    spareText1 = BytesText(data(4), size(4));
    spareText2 = BytesText(data(8), size(8));

    if (size(5) > 0) {
        // Halves are capped at 64 bytes: 100 bytes split into 50 and 50, while 200 give 64 and 64,
        // the second starting at byte 64. Without this block the labels the field already had
        // remain.
        const int64_t t = std::min<int64_t>(size(5) / 2, 64);
        const int64_t f = std::min<int64_t>(size(5) - t, 64);
        ReadLabel(trueLabel, data(5), t);
        ReadLabel(falseLabel, data(5) + t, f);
    }

    labels.reset();
    if (size(6) >= kLabelHead) {
        const int32_t count = GetI32(data(6));
        if (count >= 1) {
            // As with ranks, the count is cut to the whole labels that fit after the 28-byte head.
            const int64_t n = std::min<int64_t>(count, (size(6) - kLabelHead) / kLabel.size);
            labels = std::make_unique<std::vector<QemDbEnumLabel>>(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i)
                QemRead(kLabel, data(6) + kLabelHead + i * kLabel.size, (*labels)[static_cast<size_t>(i)]);
        }
    }

    // Resetting first means pairs beyond the end of a short block come out as defaults, not as
    // leftovers. Extra pairs in a longer block are ignored past the fourth.
    keyPairs.fill(QemDbKeyPair{});
    const int64_t pairs = std::min<int64_t>(size(7) / kKeyPair.size, 4);
    for (int64_t i = 0; i < pairs; ++i)
        QemRead(kKeyPair, data(7) + i * kKeyPair.size, keyPairs[static_cast<size_t>(i)]);
    return 1;
}
