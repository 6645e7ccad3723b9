// Display modes of earlier engines, read only: version 6 (the older common
// header, then the sections of the current form), version 5 and version 4
// (texts in code page 932), and the 640-byte layer block of version 6. The
// next save writes the current form.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/layer/layer_disp_record.h"
#include "engine/style/disp_mode_older.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/style_file_io.h"
#include "util/core/zu_str_codepage.h"

using namespace QemBytes;
using namespace StyleFileIo;

namespace {

constexpr int32_t kParams = DispModeParams::kSize;
// After its first 16 bytes the version 5 table has room for (144 - 16) / 8 = 16 entries of 8
// bytes, a size and an offset each; ReadBinary5 uses the first three.
constexpr int kTable5Size = 144, kTable5EntriesAt = 16;
constexpr int kLayer5Size = 2796, kLayer4Size = 2532, kFieldEntrySize = 272;
constexpr int kHead4Size = 528;
constexpr int kBlock640 = 640;

// The 272-byte field entry of versions 5 and 4.
struct OldFieldEntry {
    // The name may fill all 256 bytes without a terminating zero, so it has to go through
    // AnsiField before it is used as a string.
    uint8_t Name[256] = {};
    uint8_t DispKeyF = 0, DispKeyB = 0, RenderKey = 0;
    uint16_t Type = 0, Order = 0;
};
constexpr QemField kOldFieldEntryFields[] = {
    QemF<&OldFieldEntry::Name>("Name", 0),           QemF<&OldFieldEntry::DispKeyF>("DispKeyF", 256),
    QemF<&OldFieldEntry::DispKeyB>("DispKeyB", 257), QemF<&OldFieldEntry::RenderKey>("RenderKey", 258),
    QemF<&OldFieldEntry::Type>("Type", 260),         QemF<&OldFieldEntry::Order>("Order", 262),
};
constexpr QemLayout<OldFieldEntry> kOldFieldEntry{"OldFieldEntry", kFieldEntrySize, kOldFieldEntryFields};

// The version 5 layer record (2796 bytes); the version 4 one is widened
// into it first.
struct OldLayerRecord {
    // Holds just the fields that are converted one by one. The display records in the middle of
    // the file record have no member here; ConvertOldLayerRecord takes them from the raw bytes.
    int32_t LayerId = 0;
    uint8_t Title[256] = {};
    uint8_t RenderTitles[4 * 256] = {};
    uint8_t BkDisp = 0, BkLevel = 0, Status = 0;
    int32_t FieldCounts[4] = {};
    uint8_t PolFillLevel = 0, NoTextAlign = 0, TextInScreen = 0;
    ScaleDispControl ScaleCtrl;
};
constexpr QemField kOldLayerRecordFields[] = {
    QemF<&OldLayerRecord::LayerId>("LayerId", 0),
    QemF<&OldLayerRecord::Title>("LayerTitle", 8),
    QemF<&OldLayerRecord::RenderTitles>("RenderTitles", 264),
    QemF<&OldLayerRecord::BkDisp>("Disp", 2504),
    QemF<&OldLayerRecord::BkLevel>("Level", 2505),
    QemF<&OldLayerRecord::Status>("LayerStatus", 2506),
    QemF<&OldLayerRecord::FieldCounts>("FieldCounts", 2508),
    QemF<&OldLayerRecord::PolFillLevel>("PolFillLevel", 2540),
    QemF<&OldLayerRecord::NoTextAlign>("NoTextAlign", 2541),
    QemF<&OldLayerRecord::TextInScreen>("TextInScreen", 2542),
    QemF<&OldLayerRecord::ScaleCtrl>("ScaleDispControl", 2544, kScaleDispControlFile),
};
constexpr QemLayout<OldLayerRecord> kOldLayerRecord{"OldLayerRecord", kLayer5Size, kOldLayerRecordFields};
// The display records begin where the four render titles end, 264 + 4 * 256 = 1288. Four kinds of
// 304 bytes each then reach 2504, the offset of the Disp field.
constexpr int kOldDispsAt = 1288;

// What a version 4 record gives the version 5 form: the titles, the two
// switches and the field counts; everything else stays zero.
constexpr QemField kLayer4Fields[] = {
    QemF<&OldLayerRecord::Title>("LayerTitle", 0),
    QemF<&OldLayerRecord::RenderTitles>("RenderTitles", 256),
    QemF<&OldLayerRecord::BkDisp>("Disp", 2496),
    QemF<&OldLayerRecord::BkLevel>("Level", 2497),
    QemF<&OldLayerRecord::FieldCounts>("FieldCounts", 2500),
};
// Maps the version 4 offsets onto the same struct. They lie 8 bytes lower than in version 5, as
// the title starts at 0 instead of 8: the field counts are at 2500 here and at 2508 there.
constexpr QemLayout<OldLayerRecord> kOldLayerRecord4{"OldLayerRecord4", kLayer4Size, kLayer4Fields};

// Copies the fixed-size field and adds a zero behind it, so the conversion stops inside the copy
// even when the text fills the whole field.
QString AnsiField(const uint8_t* field, int room)
{
    std::vector<char> bytes(reinterpret_cast<const char*>(field),
                            reinterpret_cast<const char*>(field) + room);
    bytes.push_back(0);
    return ZuStr::AnsiToCString(bytes.data());
}

uint64_t Position(CFile* file) { return file->GetPosition(); }

// The field entries of kinds 0..3 behind a layer record: false when the
// file does not hold them (checked before anything is allocated).
bool ReadFieldEntries(CFile* file, const OldLayerRecord& record, std::array<std::vector<uint8_t>, 4>& entries)
{
    for (int k = 0; k < 4; ++k) {
        // Cleared before the count is looked at, because callers reuse the array from record to
        // record; otherwise a kind with no entries would keep those of the previous layer.
        entries[size_t(k)].clear();
        const int32_t n = record.FieldCounts[k];
        if (n < 1) continue;
        // The product is formed in 64 bits, since a damaged count could overflow 32: 8,000,000
        // entries already make 2,176,000,000 bytes.
        const int64_t bytes = int64_t{n} * kFieldEntrySize;
        if (!Inside(file, Position(file), 0, bytes)) return false;
        entries[size_t(k)].resize(size_t(bytes));
        if (!ReadExact(file, entries[size_t(k)].data(), bytes)) return false;
    }
    return true;
}

int Older(QemDispMode* mode, CFile* file, int, int* code)
{
    // Whichever way the current reader came here, the older header says
    // which form this is: a version 6 file must not go to version 5.
    return mode->ReadBinary6Ex(file, code, QemDispMode::kAll);
}

int OlderBlock(LayerDispMode* entry, CFile* file, int64_t length)
{
    return entry->ReadBlock640(file, length);
}

}  // namespace

// Builds a record in the current layout from zeros and the byte ranges taken over from the old
// one, then loads it into target. Whatever the layout reads outside those ranges becomes zero
// instead of keeping target's earlier value.
void ConvertOldParams(DispModeParams& target, const uint8_t* source)
{
    uint8_t r[kParams] = {};
    PutI32(r, GetI32(source) == kParams ? kParams : 0);
    PutI32(r + 4, 6);
    auto copy = [&](int from, int to) { std::memcpy(r + from, source + from, size_t(to - from)); };
    // The end is exclusive: this copies bytes 16 to 25, and bytes 26 and 27 stay zero.
    copy(16, 26);
    copy(28, 35);
    copy(48, 96);
    copy(96, 264);
    QemRead(kDispModeParamsLayout, r, target);
}

// Appends to the list without clearing it, which is left to the caller. entries must hold count *
// 272 bytes.
void ConvertOldFieldEntries(std::vector<LayerDispField>& list, const uint8_t* entries, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        OldFieldEntry old;
        QemRead(kOldFieldEntry, entries + size_t(i) * kFieldEntrySize, old);
        LayerDispField f;
        f.Name = AnsiField(old.Name, sizeof old.Name);
        f.DispKeyF = old.DispKeyF;
        f.DispKeyB = old.DispKeyB;
        f.RenderKey = old.RenderKey;
        // The old entry has no such field.
        f.RenderSubKey = 0;
        f.Type = old.Type;
        f.Order = old.Order;
        list.push_back(std::move(f));
    }
}

// record must be a full 2796-byte version 5 record; a version 4 one has to be widened first.
// fields holds the raw field entries of the four kinds, as ReadFieldEntries delivers them.
void ConvertOldLayerRecord(LayerDispMode& entry, const uint8_t* record,
                           const std::array<std::vector<uint8_t>, 4>& fields)
{
    OldLayerRecord old;
    QemRead(kOldLayerRecord, record, old);
    entry.LayerId = old.LayerId;
    entry.LayerTitle = AnsiField(old.Title, 256);
    for (int k = 0; k < 4; ++k) {
        entry.RenderTitles[size_t(k)] = AnsiField(old.RenderTitles + 256 * k, 256);
        // Each kind owns two neighbouring places in Disps, so kind 3 fills 6 and 7. In the record,
        // the pair of kind 1 starts at 1288 + 304 = 1592.
        for (int b = 0; b < 2; ++b)
            ConvertOldLayerDisp(entry.Disps[size_t(2 * k + b)],
                                record + kOldDispsAt + 304 * k + kOldLayerDispRecordSize * b);
        entry.Fields[size_t(k)].clear();
        // The count comes from the bytes really read, not from the record's own count: 544 bytes
        // give 2 entries, and an empty vector gives none.
        ConvertOldFieldEntries(entry.Fields[size_t(k)], fields[size_t(k)].data(),
                               int32_t(fields[size_t(k)].size() / kFieldEntrySize));
    }
    entry.BkImage.Disp = old.BkDisp;
    entry.BkImage.Level = old.BkLevel;
    entry.Status = old.Status;
    entry.PolFillLevel = old.PolFillLevel;
    entry.NoTextAlign = old.NoTextAlign;
    entry.TextInScreen = old.TextInScreen;
    entry.ScaleCtrl = old.ScaleCtrl;
}

// Has to run before older files are opened, as ReadBinaryEx reaches the readers in this file only
// through the pointer set here.
void InstallDispModeOlderForms()
{
    QemDispMode::SetOlderFormReader(&Older);
    LayerDispMode::SetOlderBlockReader(&OlderBlock);
}

int QemDispMode::ReadBinary6(CFile* file, int* code)
{
    ProgressLevelScope silent(0);
    return ReadBinary6Ex(file, code, kAll);
}

// Tries the version 6 header first and goes back to the start for versions 5 and 4 if it does not
// match. Once the header has matched, a failure in the sections is final and the other forms are
// not tried.
int QemDispMode::ReadBinary6Ex(CFile* file, int* code, int flags)
{
    if (!file) return 0;
    try {
        const uint64_t start = Position(file);
        auto older = [&] {
            QemSetCode(code, kQemIoReadError);
            SeekTo(file, start);
            if (!ReadBinary45(file, code)) return 0;
            // ReadBinary45 can succeed through version 4 with the error of the version 5 attempt
            // still in code, so success has to clear it.
            QemSetCode(code, 0);
            return 1;
        };
        QemFileHeader6 header;
        if (!header.Read(file)) return older();
        if (header.type != kQemFileDispModes || header.version < 0x600) return older();
        if (!ReadSections(file, start, code, flags)) return 0;
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoReadError);
    }
    // Set only on the version 6 path; a file read through older() has already returned with 500 or
    // 400 in place.
    formatVersion_ = 600;
    return 1;
}

// Version 5 can be recognised by its file id, while version 4 has little more than a size word to
// check, so the stricter test goes first. When both fail, code still tells why version 5 was
// refused.
int QemDispMode::ReadBinary45(CFile* file, int* code)
{
    if (!file) return 0;
    try {
        const uint64_t start = Position(file);
        if (ReadBinary5(file, code)) return 1;
        SeekTo(file, start);
        return ReadBinary4(file);
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoReadError);
    }
}

// The checks that return 0 all come before the first change to the mode, so ReadBinary4 can start
// afterwards from untouched values. From the title on, a section that cannot be read is passed
// over and the result is 1.
int QemDispMode::ReadBinary5(CFile* file, int* code)
{
    if (!file) return 0;
    const uint64_t start = Position(file);
    uint8_t id[kLegacyFileIdSize];
    if (!ReadExact(file, id, kLegacyFileIdSize)) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    // The version byte is compared as a signed number, so values from 0x80 up count as negative
    // and are refused too.
    if (!CheckLegacyFileId(id) || GetI32(id + 4) != kLegacyKindDispModes || int8_t(id[32]) < 5) {
        QemSetCode(code, kQemIoBadVersion);
        return 0;
    }
    uint8_t table[kTable5Size];
    if (!ReadExact(file, table, kTable5Size)) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    if (GetI32(table) != kTable5Size) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    struct Entry {
        int32_t size;
        int32_t offset;
    };
    // Entry k stands at 16 + 8 * k, size first: the layer list, entry 2, has its size at 32 and
    // its offset at 36.
    auto entry = [&](int k) {
        return Entry{GetI32(table + kTable5EntriesAt + 8 * k), GetI32(table + kTable5EntriesAt + 8 * k + 4)};
    };

    if (const Entry t = entry(0); t.size > 0 && Inside(file, start, t.offset, t.size)) {
        // The extra zeroed byte ends the text even if the file stores none: a size of 300 gives
        // 301 bytes, and a size of 10 gives 261.
        std::vector<uint8_t> bytes(size_t(std::max(t.size, 260)) + 1, 0);
        if (SeekTo(file, start + uint64_t(t.offset)) && ReadExact(file, bytes.data(), t.size))
            SetTitle(ZuStr::AnsiToCString(reinterpret_cast<const char*>(bytes.data())));
    }
    if (const Entry p = entry(1); p.size == kParams && Inside(file, start, p.offset, kParams)) {
        uint8_t record[kParams];
        if (SeekTo(file, start + uint64_t(p.offset)) && ReadExact(file, record, kParams))
            ConvertOldParams(params_, record);
    }
    // The layer list's size field counts its records.
    if (const Entry l = entry(2); l.size > 0 && l.offset >= 0 && Inside(file, start, l.offset, 0) &&
                                  SeekTo(file, start + uint64_t(l.offset))) {
        // The list is replaced only when its entry is usable; otherwise the mode keeps the layers
        // it had.
        layers_.clear();
        std::vector<uint8_t> record(kLayer5Size);
        std::array<std::vector<uint8_t>, 4> fields;
        for (int32_t i = 0; i < l.size; ++i) {
            // Records vary in length because their field entries follow directly, so the next one
            // cannot be found after a failed read. The loop ends there and keeps the layers read
            // so far.
            if (!ReadExact(file, record.data(), kLayer5Size)) break;
            // Decoded here just for the field counts that ReadFieldEntries needs;
            // ConvertOldLayerRecord decodes the record again.
            OldLayerRecord old;
            QemRead(kOldLayerRecord, record.data(), old);
            if (!ReadFieldEntries(file, old, fields)) break;
            LayerDispMode mode;
            ConvertOldLayerRecord(mode, record.data(), fields);
            layers_.push_back(std::move(mode));
        }
    }
    drawOrder_.clear();
    SetModified(false);
    formatVersion_ = 500;
    return 1;
}

// Accepts a file by its first 528 bytes and the size word in them. After that nothing returns 0: a
// layer list that ends early keeps the records already converted.
int QemDispMode::ReadBinary4(CFile* file)
{
    if (!file) return 0;
    uint8_t head[kHead4Size];
    if (!ReadExact(file, head, kHead4Size) || GetI32(head) != kHead4Size) return 0;
    layers_.clear();
    const QString title = AnsiField(head + 8, 256);
    QemBase::SetTitle(&title);
    uint8_t r[kParams];
    // Starts from the mode's present parameters, so bytes the old head does not supply keep their
    // values, unlike in ConvertOldParams, where they become zero.
    QemWrite(kDispModeParamsLayout, params_, r);
    std::memcpy(r + 16, head + 432, 8);
    r[24] = head[496];  // GridCoord
    r[25] = head[497];  // GridAuto
    r[28] = head[500];
    r[29] = head[501];  // HideBpos
    r[30] = head[502];  // Union
    std::memcpy(r + 48, head + 448, 48);
    // This run and the next are adjacent on both sides: 264 + 84 = 348 in the head and 96 + 84 =
    // 180 in the record. Together they fill bytes 96 to 263, which version 5 copies in one piece.
    std::memcpy(r + 96, head + 264, 84);
    std::memcpy(r + 180, head + 348, 84);
    QemRead(kDispModeParamsLayout, r, params_);

    // A zero or negative count skips the loop and leaves the layer list empty.
    const int32_t n = GetI32(head + 440);
    std::vector<uint8_t> record4(kLayer4Size);
    std::array<std::vector<uint8_t>, 4> fields;
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadExact(file, record4.data(), kLayer4Size)) break;
        OldLayerRecord old;
        QemRead(kOldLayerRecord4, record4.data(), old);
        // Widening means reading with the version 4 offsets and writing with those of version 5,
        // so the title moves from 0 to 8. The zeros stand in for the fields version 4 does not
        // have, such as the layer id.
        std::vector<uint8_t> record5(kLayer5Size, 0);
        QemWrite(kOldLayerRecord, old, record5.data());
        if (!ReadFieldEntries(file, old, fields)) break;
        LayerDispMode mode;
        ConvertOldLayerRecord(mode, record5.data(), fields);
        // The form keeps no display records that this program knows how to
        // read: applying the entry leaves the layer's own.
        mode.HasDisps = false;
        layers_.push_back(std::move(mode));
    }
    drawOrder_.clear();
    formatVersion_ = 400;
    return 1;
}

// Descriptor offsets count from the block's first byte. Only a short head or a wrong size word
// gives 0; parts whose descriptors point outside the block are passed over.
int LayerDispMode::ReadBlock640(CFile* file, int64_t length)
{
    if (!file) return 0;
    const uint64_t start = Position(file);
    uint8_t head[kBlock640];
    if (!ReadExact(file, head, kBlock640) || GetI32(head) != kBlock640) return 0;
    // The head's fields stand where they stand in the current block.
    QemRead(kLayerDispModeHead, head, kBlock640, *this);
    // Without a given length, the block may extend to the end of the file.
    const int64_t extent = length > 0 ? length : int64_t(file->GetLength() - start);
    auto descAt = [&](int at) { return QemSectionDesc16::Load(head + at); };
    auto within = [&](const QemSectionDesc16& d) {
        // Subtracting instead of adding offset and length keeps a huge offset from overflowing.
        // With an extent of 1000 and an offset of 900, a length of 100 fits and 101 does not.
        return d.offset >= 0 && d.length >= 0 && d.offset <= extent && d.length <= extent - d.offset;
    };
    auto text = [&](int at, QString& out) {
        const QemSectionDesc16 d = descAt(at);
        out.clear();
        if (within(d)) ReadStringSection16(file, d, out, start, 0);
    };
    text(64, LayerTitle);
    // The render titles' descriptors stand at 80, 96, 112 and 128, between the layer title's at 64
    // and the background image's at 144.
    for (int k = 0; k < 4; ++k) text(80 + 16 * k, RenderTitles[size_t(k)]);
    if (const QemSectionDesc16 d = descAt(144); within(d)) ReadBlockSection16Old(file, d, &BkImage, start, 0);

    const QemSectionDesc16 disps = descAt(160);
    // Counts kinds, not records: 3 kinds mean the six records for Disps 0 to 5. The upper limit of
    // 4 keeps the index within 0 to 7 whatever the file says.
    const int kinds = std::clamp(disps.count, 0, 4);
    if (kinds > 0 && disps.offset >= 0 && disps.offset <= extent &&
        SeekTo(file, start + uint64_t(disps.offset)))
        for (int i = 0; i < 2 * kinds; ++i) Disps[size_t(i)].ReadBlock(file, LayerDisp::kBlockSize);
    for (int k = 0; k < 4; ++k) {
        std::vector<LayerDispField>& list = Fields[size_t(k)];
        list.clear();
        const QemSectionDesc16 d = descAt(320 + 16 * k);
        if (d.count <= 0 || d.offset < 0 || d.offset > extent || !SeekTo(file, start + uint64_t(d.offset)))
            continue;
        // Each entry needs at least its head, so the space left in the block limits the count; a
        // damaged value cannot keep the loop running far beyond the data.
        const int64_t count = std::min<int64_t>(d.count, (extent - d.offset) / LayerDispField::kHeadSize);
        for (int64_t i = 0; i < count; ++i) {
            LayerDispField f;
            if (f.ReadBlock(file, 0)) list.push_back(std::move(f));
        }
    }
    return 1;
}
