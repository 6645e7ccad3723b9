// The stored forms of the wide-area slots: the manager's binary block
// (form 700, and the older 6-699 block still read), the slot's 692-byte
// block and its older 564-byte and legacy 656-byte blocks, the 1216-byte
// entry record and the QemWaLine XML element.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_sections.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/layer_disp_record.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_wai_io.h"
#include "engine/web/qem_waline.h"
#include "platform/core/code_page.h"
#include "util/core/zu_path.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

namespace {

// Turns wide-area slots and their manager into bytes or XML and back. Writing puts out a head or
// table with blank places first, then the sections or slot blocks, and goes back to fill in the
// offsets and lengths it has learned. Reading tries the newest head first; when its size or
// version does not match, it seeks back to the start and hands over to the next older reader, so
// no reader may change held state before it has accepted its head. Stored offsets count from the
// start of the block that holds them.
constexpr int kManagerHead = 544;
constexpr int kManagerLegacyHead = 656;
constexpr int kSlotHead = 692;
constexpr int kSlotOlderHead = 564;
constexpr int kSlotLegacyHead = 656;
constexpr int kDescAt = 52;
// One display record in the slot's section is 4 leading bytes plus the stored record, so record 1
// begins at 124 and its data at 128. The entry record packs the same data without the leading
// bytes.
constexpr int kDispBlockRecord = 124;
constexpr int kDispBlock = 4 * kDispBlockRecord;
constexpr int kScaleRecord = 12;
constexpr int kLegacyDisp = kOldLayerDispRecordSize;

bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Goes through an integer and memcpy, since the bytes may stand at an address not aligned for a
// float and a pointer cast would break the aliasing rules.
float F32(const uint8_t* p)
{
    const uint32_t w = GetU32(p);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

void PutF32(uint8_t* p, float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    PutU32(p, w);
}

// Fills exactly kScaleRecord bytes: the control word at 0 and the two denominators at 4 and 8.
// LoadScale must keep the same places.
void StoreScale(const ScaleDispControl& s, uint8_t* out)
{
    PutI32(out, s.Ctrl);
    PutF32(out + 4, s.MinDenomi);
    PutF32(out + 8, s.MaxDenomi);
}

ScaleDispControl LoadScale(const uint8_t* in)
{
    return ScaleDispControl{GetI32(in), F32(in + 4), F32(in + 8)};
}

// Takes the bytes up to the first zero or to the end of the room, whichever comes first, so a
// field filled to its last byte needs no terminator.
QString AnsiField(const uint8_t* bytes, int room)
{
    int n = 0;
    while (n < room && bytes[n]) ++n;
    return CodePage::Decode(CodePage::kAcp, QByteArrayView(bytes, n));
}

// Refuses zero and negative counts, so a true result also means there is something to read. The
// division keeps count * size within 32 bits: with 1216-byte records the highest count let through
// is 1766022.
bool RecordsFit(CFile* file, uint64_t base, int64_t offset, int64_t count, int64_t size)
{
    return count > 0 && count <= INT32_MAX / size && WaiIo::Inside(file, base, offset, count * size);
}

// Entries read so far by one manager read. Slot blocks may share bytes (two
// table entries naming one block), so each is bounded by its own bytes
// only; the whole read may hold no more entries than the file has bytes
// for, or a small file could fill memory.
class EntryBudget {
public:
    // A length below zero counts as an empty file. A file of 12160 bytes gives room for 10
    // entries.
    explicit EntryBudget(CFile* file) : room_(std::max<int64_t>(WaiIo::Length(file), 0) / kLayerInfoSize) {}
    bool Take(int count)
    {
        // The room stays reduced after a refusal. From 10, taking 6 leaves 4 and succeeds; taking
        // 6 more leaves -2 and fails, and so does any later call that takes zero or more. Using up
        // the room exactly still succeeds.
        room_ -= count;
        return room_ >= 0;
    }

private:
    int64_t room_;
};

}  // namespace

// Lays the entry out as four words, four counts from 16, the scale at 32, four display records
// from 44 and the frame at 524. LoadLayerInfo reads the same places, so the two must change
// together.
void StoreLayerInfo(const _QemLayerInfoSt& e, uint8_t* out)
{
    // Clears the whole record first, so bytes that no field covers go to the file as zeros and not
    // as leftovers of the caller's buffer.
    std::memset(out, 0, kLayerInfoSize);
    PutI32(out, e.Status);
    PutI32(out + 4, e.TitleId);
    PutI32(out + 8, e.PathId);
    PutI32(out + 12, e.Flags);
    for (int k = 0; k < 4; ++k) PutI32(out + 16 + 4 * k, e.Count[k]);
    StoreScale(e.Scale, out + 32);
    for (int k = 0; k < 4; ++k) StoreLayerDispRecord(e.Disp[k], out + 44 + kLayerDispRecordSize * k);
    e.Frame.Store(out + 524);
}

// The two text ids come back as they were in the writer's pool. They mean nothing in the reading
// slot's pool until the caller replaces them, as both slot readers that call this do.
void LoadLayerInfo(const uint8_t* in, _QemLayerInfoSt& e)
{
    e.Status = GetI32(in);
    e.TitleId = GetI32(in + 4);
    e.PathId = GetI32(in + 8);
    e.Flags = GetI32(in + 12);
    for (int k = 0; k < 4; ++k) e.Count[k] = GetI32(in + 16 + 4 * k);
    e.Scale = LoadScale(in + 32);
    for (int k = 0; k < 4; ++k) LoadLayerDispRecord(in + 44 + kLayerDispRecordSize * k, e.Disp[k]);
    e.Frame.Load(in + 524);
}

// ---------------------------------------------------------------- slot

int QemWvecSlot::WriteBinary(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        uint8_t head[kSlotHead] = {};
        QemSectionDesc desc[16];
        // Builds the head from the fields and from whatever the descriptors hold at the time of
        // the call. It runs once before the sections and once after them.
        auto fill = [&] {
            std::memset(head, 0, sizeof head);
            PutI32(head, kSlotHead);
            PutI32(head + 4, IsVisible() ? 1 : 0);
            PutI32(head + 8, attrInq_);
            PutI32(head + 12, option_);
            // ReadBinaryOlder takes a nonzero word at this place as the mark of wide texts;
            // ReadBinary does not look at it.
            PutI32(head + 16, 1);
            PutI32(head + 20, order_);
            head[32] = uint8_t(noTextAlign_);
            head[33] = uint8_t(textInScreen_);
            head[34] = uint8_t(layerSlave_);
            for (int i = 0; i < 16; ++i) desc[i].Store(head + kDescAt + QemSectionDesc::kSize * i);
        };
        fill();
        file->Write(head, sizeof head);
        const QString title = GetTitle();
        WriteStringSection(file, desc[0], &title, start, 0);
        const int n = GetLayerCount();
        // Without entries, descriptors 1 and 2 stay empty, and the reader skips both sections
        // because the count is 0.
        if (n > 0) {
            std::vector<uint8_t> records(size_t(n) * kLayerInfoSize);
            std::vector<uint32_t> ids(size_t(n) * 2);
            for (int i = 0; i < n; ++i) {
                StoreLayerInfo(entries_[size_t(i)], records.data() + size_t(i) * kLayerInfoSize);
                // Path first, then title, the reverse of their order in the record. With three
                // entries there are six ids, and entry 2 has its path at 4 and its title at 5.
                // ReadBinary picks them up by the same rule.
                ids[size_t(2 * i)] = uint32_t(entries_[size_t(i)].PathId);
                ids[size_t(2 * i + 1)] = uint32_t(entries_[size_t(i)].TitleId);
            }
            WriteSection(file, desc[1], records.data(), kLayerInfoSize, n, start, 0);
            // The pool decides how many bytes it writes, so the section's length is measured from
            // the file position before and after.
            const uint64_t at = file->GetPosition();
            pool_->Write(file, ids.data(), 2 * n, nullptr);
            // The count is that of the ids, two for each entry, and ReadBinary drops the texts if
            // it is anything else.
            desc[2] = {2 * n, 0, int64_t(file->GetPosition() - at), int64_t(at - start)};
        }
        uint8_t scale[kScaleRecord];
        StoreScale(scale_, scale);
        WriteSection(file, desc[3], scale, kScaleRecord, 1, start, 0);
        // The block starts zeroed, which gives the 4 bytes ahead of each display record their
        // value.
        std::vector<uint8_t> disp(kDispBlock, 0);
        for (int k = 0; k < 4; ++k) StoreLayerDispRecord(disp_[k], disp.data() + kDispBlockRecord * k + 4);
        WriteSection(file, desc[4], disp.data(), kDispBlock, 1, start, 0);
        fill();
        WriteBack(file, start, head, sizeof head);
    } catch (...) {
        return 0;
    }
    // Reached only when the sections and the final head are written; after an exception the
    // modified flag stays as it was.
    QemBase::SetModified(false);
    return 1;
}

// Once the head is accepted the result is 1, even if a section is missing or does not fit. Such a
// section is skipped: the entries are then empty, while title, scale and display settings keep the
// values the slot held.
int QemWvecSlot::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kSlotHead];
    // The first word is the head's own size and tells the forms apart. A short read counts as a
    // mismatch too, so a small older block near the end of the file still reaches the older
    // readers.
    if (WaiIo::Read(file, head, kSlotHead) != kSlotHead || GetI32(head) != kSlotHead) {
        WaiIo::SeekTo(file, start);
        return ReadBinaryOlder(file, code, progress);
    }
    QemSectionDesc desc[16];
    for (int i = 0; i < 16; ++i) desc[i] = QemSectionDesc::Load(head + kDescAt + QemSectionDesc::kSize * i);
    // Comes after the head check, so a block that is refused leaves the held entries in place.
    ClearLayerInfos();
    SetVisible(GetI32(head + 4));
    attrInq_ = GetI32(head + 8);
    option_ = GetI32(head + 12);
    order_ = GetI32(head + 20);
    noTextAlign_ = head[32];
    textInScreen_ = head[33];
    layerSlave_ = head[34];
    QString title;
    if (ReadStringSection(file, desc[0], title, start, 0)) SetTitle(&title);
    const int n = desc[1].count;
    // The stored length must be exactly n records and must lie inside the file before memory is
    // taken for it.
    if (n > 0 && desc[1].length == int64_t(n) * kLayerInfoSize &&
        RecordsFit(file, start, desc[1].offset, n, kLayerInfoSize)) {
        std::vector<uint8_t> records(size_t(n) * kLayerInfoSize);
        if (ReadSection(file, desc[1], records.data(), kLayerInfoSize, n, start, 0)) {
            // The ids start at 0, so if the text section is absent or does not match, the entries
            // get 0 and not the ids of the writer's pool.
            std::vector<uint32_t> ids(size_t(n) * 2, 0);
            pool_->Reset();
            // RecordsFit has already limited n, so 2 * n cannot overflow. The upper limit on the
            // length leaves room for the 256 added in the Grow call.
            if (desc[2].count == 2 * n && desc[2].length > 0 && desc[2].length < INT32_MAX - 256 &&
                WaiIo::SeekInside(file, start, desc[2].offset, desc[2].length)) {
                pool_->Grow(uint32_t(desc[2].length + 256));
                pool_->Read(file, ids.data(), 2 * n, nullptr);
            }
            entries_.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                _QemLayerInfoSt& e = entries_[size_t(i)];
                LoadLayerInfo(records.data() + size_t(i) * kLayerInfoSize, e);
                // Overwrites the ids that LoadLayerInfo took from the record with those the pool
                // filled in for this slot.
                e.PathId = int32_t(ids[size_t(2 * i)]);
                e.TitleId = int32_t(ids[size_t(2 * i + 1)]);
            }
        }
    }
    uint8_t scale[kScaleRecord];
    if (desc[3].count == 1 && ReadSection(file, desc[3], scale, kScaleRecord, 1, start, 0))
        scale_ = LoadScale(scale);
    std::vector<uint8_t> disp(kDispBlock);
    if (desc[4].count == 1 && ReadSection(file, desc[4], disp.data(), kDispBlock, 1, start, 0))
        for (int k = 0; k < 4; ++k) LoadLayerDispRecord(disp.data() + kDispBlockRecord * k + 4, disp_[k]);
    formatVersion_ = 700;
    QemBase::SetModified(false);
    return 1;
}

// Reads the 564-byte head, whose descriptors have another stored size. The entry records are those
// of the current form, but their text ids are byte offsets into a stored pool image, so the texts
// are taken out and added to this slot's pool.
int QemWvecSlot::ReadBinaryOlder(CFile* file, int* code, ZuProgress* progress)
{
    const uint64_t start = file->GetPosition();
    uint8_t head[kSlotOlderHead];
    if (WaiIo::Read(file, head, kSlotOlderHead) != kSlotOlderHead || GetI32(head) != kSlotOlderHead) {
        WaiIo::SeekTo(file, start);
        return ReadBinaryLegacy(file, code, progress);
    }
    QemSectionDesc16 desc[16];
    for (int i = 0; i < 16; ++i)
        desc[i] = QemSectionDesc16::Load(head + kDescAt + QemSectionDesc16::kSize * i);
    ClearLayerInfos();
    SetVisible(GetI32(head + 4));
    attrInq_ = GetI32(head + 8);
    option_ = GetI32(head + 12);
    // Says how the texts in the pool image are encoded: 16-bit units when nonzero, ANSI bytes when
    // zero.
    const bool wide = GetI32(head + 16) != 0;
    noTextAlign_ = head[32];
    textInScreen_ = head[33];
    layerSlave_ = head[34];
    QString title;
    if (ReadStringSection16(file, desc[0], title, start, 0)) SetTitle(&title);
    bool converted = false;
    const int n = desc[1].count;
    // RecordsFit has checked the whole extent, so the seek with length 0 is there to set the
    // position for the read of the records.
    if (n > 0 && RecordsFit(file, start, desc[1].offset, n, kLayerInfoSize) &&
        WaiIo::SeekInside(file, start, desc[1].offset, 0)) {
        std::vector<uint8_t> records(size_t(n) * kLayerInfoSize);
        QByteArray pool;
        // The records must be read before the pool is looked for, because the seek to the pool
        // moves the file position away from them.
        if (WaiIo::Read(file, records.data(), int64_t(records.size())) == int64_t(records.size())) {
            if (desc[2].length > 0 && WaiIo::SeekInside(file, start, desc[2].offset, desc[2].length)) {
                pool.resize(desc[2].length);
                // A pool that is cut short is dropped whole. The entries are still loaded, with
                // empty paths and titles.
                if (WaiIo::Read(file, pool.data(), desc[2].length) != desc[2].length) pool.clear();
            }
            // The texts of the pool as it stood in memory, by byte offset;
            // ANSI texts before the wide form.
            auto text = [&](int32_t id) -> QString {
                // Offset 0 means no text, and an offset outside the image gives an empty text as
                // well.
                if (id <= 0 || id >= pool.size()) return QString();
                const auto* p = reinterpret_cast<const uint8_t*>(pool.constData()) + id;
                const int room = int(pool.size()) - id;
                if (!wide) return AnsiField(p, room);
                // A unit counts only if both its bytes lie in the room. With 5 bytes left and no
                // zero unit, two units are taken and the odd last byte is left out.
                int units = 0;
                while (2 * units + 1 < room && (p[2 * units] | p[2 * units + 1])) ++units;
                QString s(units, QChar());
                for (int u = 0; u < units; ++u) s[u] = QChar(char16_t(GetU16(p + 2 * u)));
                return s;
            };
            // The pool is emptied just before the entries are replaced; the texts come from the
            // local image, so nothing still needed is lost.
            pool_->Reset();
            entries_.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                _QemLayerInfoSt& e = entries_[size_t(i)];
                LoadLayerInfo(records.data() + size_t(i) * kLayerInfoSize, e);
                // Both texts are fetched while the entry still holds the stored offsets; the two
                // assignments below replace these with ids of the new pool.
                const QString path = text(e.PathId);
                const QString t = text(e.TitleId);
                e.PathId = AddText(path);
                e.TitleId = AddText(t);
            }
            // Texts converted from ANSI leave the slot marked as modified, since its content now
            // differs in form from the file. Wide texts do not.
            converted = !wide;
        }
    }
    uint8_t scale[kScaleRecord];
    // This form is checked by the section's length, not by a count of 1, and a longer section is
    // accepted with its first 12 bytes used.
    if (desc[3].length >= kScaleRecord && WaiIo::SeekInside(file, start, desc[3].offset, kScaleRecord) &&
        WaiIo::Read(file, scale, kScaleRecord) == kScaleRecord)
        scale_ = LoadScale(scale);
    std::vector<uint8_t> disp(kDispBlock);
    if (desc[4].length >= kDispBlock && WaiIo::SeekInside(file, start, desc[4].offset, kDispBlock) &&
        WaiIo::Read(file, disp.data(), kDispBlock) == kDispBlock)
        for (int k = 0; k < 4; ++k) LoadLayerDispRecord(disp.data() + kDispBlockRecord * k + 4, disp_[k]);
    // Recorded for any block with the 564-byte head, whether its texts were wide or ANSI.
    formatVersion_ = 600;
    QemBase::SetModified(converted);
    return 1;
}

// Fills all but the two texts, which need a pool and are added by AddLegacyEntries. The record
// runs: status, four counts from 4, title at 20 (256 bytes), path at 276 (512 bytes), scale at
// 788, display records from 800, frame at 1408.
void _QemLayerInfoSt::FromLegacy(const uint8_t* r)
{
    *this = _QemLayerInfoSt();
    Status = GetI32(r);
    for (int k = 0; k < 4; ++k) Count[k] = GetI32(r + 4 + 4 * k);
    Scale = LoadScale(r + 788);
    for (int k = 0; k < 4; ++k) ConvertOldLayerDisp(Disp[k], r + 800 + kLegacyDisp * k);
    // The old frame record is first converted into the current stored form in this buffer and then
    // loaded like any current one.
    uint8_t frame[CoordInfoRecord::kSize] = {};
    ConvertCoordRecord420(frame, r + 1408, nullptr);
    Frame.Load(frame);
}

// Appends to the entries already held and never clears them; that is left to the caller. The
// caller must also have made sure that count whole records are present.
void QemWvecSlot::AddLegacyEntries(const uint8_t* records, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = records + size_t(i) * kLegacyLayerInfoSize;
        _QemLayerInfoSt e;
        e.FromLegacy(r);
        e.TitleId = AddText(AnsiField(r + 20, 256));
        e.PathId = AddText(AnsiField(r + 276, 512));
        entries_.push_back(e);
    }
}

// The last reader in the slot's chain: a head that is not 656 bytes gives 0 with the file position
// restored. The manager's legacy reader also calls it directly, with keepEntries set for the first
// slot.
int QemWvecSlot::ReadBinaryLegacy(CFile* file, int*, ZuProgress*, bool keepEntries)
{
    const uint64_t start = file->GetPosition();
    uint8_t head[kSlotLegacyHead];
    if (WaiIo::Read(file, head, kSlotLegacyHead) != kSlotLegacyHead || GetI32(head) != kSlotLegacyHead) {
        WaiIo::SeekTo(file, start);
        return 0;
    }
    if (!keepEntries) ClearLayerInfos();
    SetVisible(GetI32(head + 4));
    attrInq_ = GetI32(head + 8);
    // The head holds pairs of 32-bit count and offset from byte 16 on. Pair 3, for example, has
    // its count at 40 and its offset at 44.
    auto pair = [&](int k, int32_t& count, int32_t& offset) {
        count = GetI32(head + 16 + 8 * k);
        offset = GetI32(head + 20 + 8 * k);
    };
    int32_t count = 0, offset = 0;
    pair(0, count, offset);
    // For the title the count is a number of bytes. If it is 0, 4096 or more, or the bytes are not
    // there, the held title stays.
    if (count > 0 && count < 4096 && WaiIo::SeekInside(file, start, offset, count)) {
        QByteArray bytes(count, 0);
        if (WaiIo::Read(file, bytes.data(), count) == count)
            SetTitle(AnsiField(reinterpret_cast<const uint8_t*>(bytes.constData()), count));
    }
    pair(1, count, offset);
    if (RecordsFit(file, start, offset, count, kLegacyLayerInfoSize) &&
        WaiIo::SeekInside(file, start, offset, 0)) {
        std::vector<uint8_t> records(size_t(count) * kLegacyLayerInfoSize);
        if (WaiIo::Read(file, records.data(), int64_t(records.size())) == int64_t(records.size()))
            AddLegacyEntries(records.data(), count);
    }
    pair(2, count, offset);
    // The scale section begins with 4 bytes that are skipped; the 12 bytes after them have the
    // current layout.
    uint8_t scale[4 + kScaleRecord];
    if (count > 0 && WaiIo::SeekInside(file, start, offset, sizeof scale) &&
        WaiIo::Read(file, scale, sizeof scale) == int64_t(sizeof scale))
        scale_ = LoadScale(scale + 4);
    pair(3, count, offset);
    // One word with the option value, then four old display records that are converted one by one.
    std::vector<uint8_t> disp(4 + 4 * kLegacyDisp);
    if (count > 0 && WaiIo::SeekInside(file, start, offset, int64_t(disp.size())) &&
        WaiIo::Read(file, disp.data(), int64_t(disp.size())) == int64_t(disp.size())) {
        option_ = GetI32(disp.data());
        for (int k = 0; k < 4; ++k) ConvertOldLayerDisp(disp_[k], disp.data() + 4 + kLegacyDisp * k);
    }
    // These three flags stand at 144 to 146 here, not at 32 to 34 as in the two later heads.
    noTextAlign_ = head[144];
    textInScreen_ = head[145];
    layerSlave_ = head[146];
    formatVersion_ = 500;
    QemBase::SetModified(false);
    return 1;
}

// The XML keeps less than the binary block: for an entry only status, path and scale are written,
// not its title, counts, display records or frame. OnXmlLoaded calls RefreshLayerInfos after such
// a load.
int QemWvecSlot::WriteXml(ZuXmlWriter* writer, int n, ZuProgress*)
{
    if (!writer) return 0;
    writer->Printf(n, u"<QemWvecSlot>");
    writer->WriteLine(n + 1, QStringLiteral("<Title>%1</Title>").arg(ZuXml::Escape(GetTitle(), true)));
    writer->Printf(n + 1, u"<Status>%d</Status>", IsVisible() ? 1 : 0);
    // The slot's scale control is reduced to 0 or 1 and only the lowest bit of attrInq_ is
    // written, so a value of 3 goes out as 1. The entries below write their own scale control
    // unchanged.
    writer->WriteLine(n + 1,
                      QStringLiteral("<Flags ScaleCtrl=\"%1\" ScaleMinDenomi=\"%2\" ScaleMaxDenomi=\"%3\" "
                                     "NoAttrInq=\"%4\" NoTextAlign=\"%5\" TextInScreen=\"%6\"  "
                                     "LayerSlave=\"%7\"/>")
                          .arg(scale_.Ctrl != 0 ? 1 : 0)
                          .arg(ZuXml::FormatDouble(scale_.MinDenomi))
                          .arg(ZuXml::FormatDouble(scale_.MaxDenomi))
                          .arg(attrInq_ & 1)
                          .arg(noTextAlign_)
                          .arg(textInScreen_)
                          .arg(layerSlave_));
    const QString base = ProjectFilePath();
    for (const _QemLayerInfoSt& e : entries_) {
        const QString path = ZuPath::LocateFile(GetText(e.PathId), base);
        writer->WriteLine(n + 1, QStringLiteral("<WvecLayerInfo Status=\"%1\" Path=\"%2\" ScaleCtrl=\"%3\" "
                                                "ScaleMinDenomi=\"%4\" ScaleMaxDenomi=\"%5\" />")
                                     .arg(e.Status)
                                     .arg(ZuXml::Escape(path, true))
                                     .arg(e.Scale.Ctrl)
                                     .arg(ZuXml::FormatDouble(e.Scale.MinDenomi))
                                     .arg(ZuXml::FormatDouble(e.Scale.MaxDenomi)));
    }
    writer->Printf(n, u"</QemWvecSlot>");
    return 1;
}

// Handles one child element at a time and returns 1 for a name it knows, 0 for any other or for a
// null element.
int QemWvecSlot::ReadXmlElement(ZuXmlElement* e, QemBaseParser* parser)
{
    if (!e) return 0;
    const QString name = e->GetName();
    // The end of the slot's own element; OnXmlLoaded follows.
    if (Is(name, "QemWvecSlot")) return 1;
    if (Is(name, "Title")) {
        const QString title = ZuXml::ElementString(e);
        SetTitle(&title);
        return 1;
    }
    // Accepted so that it does not count as unknown; its value is not used.
    if (Is(name, "Index")) return 1;
    if (Is(name, "Status")) {
        SetVisible(ZuXml::ElementInt(e));
        return 1;
    }
    if (Is(name, "Flags")) {
        // Attributes may come in any order, and one that is absent leaves its field unchanged.
        for (int i = 0; i < e->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = e->GetAttribute(i);
            const QString key = a->GetName();
            if (Is(key, "ScaleCtrl"))
                scale_.Ctrl = ZuXml::AttrInt(a);
            else if (Is(key, "ScaleMinDenomi"))
                scale_.MinDenomi = float(ZuXml::AttrDouble(a));
            else if (Is(key, "ScaleMaxDenomi"))
                scale_.MaxDenomi = float(ZuXml::AttrDouble(a));
            else if (Is(key, "NoAttrInq"))
                attrInq_ = ZuXml::AttrInt(a);
            else if (Is(key, "NoTextAlign"))
                noTextAlign_ = ZuXml::AttrInt(a);
            else if (Is(key, "TextInScreen"))
                textInScreen_ = ZuXml::AttrInt(a);
            else if (Is(key, "LayerSlave"))
                layerSlave_ = ZuXml::AttrInt(a);
        }
        return 1;
    }
    if (Is(name, "WvecLayerInfo")) {
        _QemLayerInfoSt r;
        QString path;
        for (int i = 0; i < e->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = e->GetAttribute(i);
            const QString key = a->GetName();
            if (Is(key, "Status"))
                r.Status = ZuXml::AttrInt(a);
            else if (Is(key, "ScaleMinDenomi"))
                r.Scale.MinDenomi = float(ZuXml::AttrDouble(a));
            else if (Is(key, "ScaleMaxDenomi"))
                r.Scale.MaxDenomi = float(ZuXml::AttrDouble(a));
            else if (Is(key, "ScaleCtrl"))
                r.Scale.Ctrl = ZuXml::AttrInt(a);
            else if (Is(key, "Path")) {
                const QString stored = ZuXml::AttrString(a);
                // Without a parser, or when it cannot give a full path, the text is used just as
                // it was stored.
                if (!parser || !parser->GetFullPath(path, stored)) path = stored;
            }
        }
        // An entry without a path is accepted but not added.
        if (path.isEmpty()) return 1;
        // The path is put into the pool after the attribute loop, because the entry refers to it
        // by id and must be complete when it is handed to PutLayerInfo.
        r.PathId = AddText(path);
        PutLayerInfo(r);
        return 1;
    }
    return 0;
}

void QemWvecSlot::OnXmlLoaded(QemBaseParser*)
{
    // The refresh comes before the flag is cleared, so changes made while loading or refreshing do
    // not leave the slot marked as modified.
    RefreshLayerInfos();
    QemBase::SetModified(false);
}

// ---------------------------------------------------------------- manager

int QemWaLine::WriteBinary(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        uint8_t head[kManagerHead] = {};
        PutI32(head, kManagerHead);
        PutI32(head + 4, 700);
        PutI32(head + 16, GetTotalLayerCount());
        PutI32(head + 20, capacity_);
        PutI32(head + 24, GetSlotCount());
        PutI32(head + 28, layerOrder_);
        file->Write(head, sizeof head);
        const int n = GetSlotCount();
        std::vector<uint8_t> table(size_t(n) * QemSectionDesc::kSize, 0);
        // Holds the table's room with zeros; the slots must follow it, and their places are known
        // only after each is written.
        if (n > 0) WriteFileBytes(file, table.data(), int64_t(table.size()));
        for (int i = 0; i < n; ++i) {
            QemWvecSlot& slot = *slots_[size_t(i)];
            // Counts from the manager's start, while the offsets inside a slot block count from
            // that slot's start. The length below relies on the slot leaving the file at the end
            // of its block after rewriting its head.
            const int64_t offset = int64_t(file->GetPosition() - start);
            if (!slot.WriteBinary(file, nullptr, nullptr)) return 0;
            const int64_t length = int64_t(file->GetPosition() - start) - offset;
            QemSectionDesc entry{slot.GetLayerCount(), 0, length, offset};
            entry.Store(table.data() + size_t(i) * QemSectionDesc::kSize);
        }
        if (n > 0) WriteBack(file, start + kManagerHead, table.data(), unsigned(table.size()));
    } catch (...) {
        return 0;
    }
    SetModified(false);
    return 1;
}

int QemWaLine::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kManagerHead];
    // Form 700 and the older one have the same head size, so the version word decides between
    // them.
    if (WaiIo::Read(file, head, kManagerHead) != kManagerHead || GetI32(head) != kManagerHead ||
        GetI32(head + 4) < 700) {
        WaiIo::SeekTo(file, start);
        return ReadBinaryOlder(file, code, progress);
    }
    const int n = GetI32(head + 24);
    // The count must be 0 to 65536 and the table must lie inside the file. This is checked before
    // anything is cleared, so a damaged head leaves the held slots alone.
    if (n < 0 || n > 0x10000 ||
        !WaiIo::Inside(file, start, kManagerHead, int64_t(n) * QemSectionDesc::kSize)) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    ClearCache();
    capacity_ = std::max(1, GetI32(head + 20));
    layerOrder_ = GetI32(head + 28);
    std::vector<uint8_t> table(size_t(n) * QemSectionDesc::kSize);
    WaiIo::Read(file, table.data(), int64_t(table.size()));
    // Slots are gathered apart and then replace the held ones as a whole. A skipped block leaves
    // no gap: the slots after it move up by one.
    std::vector<std::unique_ptr<QemWvecSlot>> read;
    EntryBudget budget(file);
    for (int i = 0; i < n; ++i) {
        const QemSectionDesc d = QemSectionDesc::Load(table.data() + size_t(i) * QemSectionDesc::kSize);
        auto slot = std::make_unique<QemWvecSlot>();
        slot->SetOwner(this);
        if (QemBase* project = GetProjectObject()) slot->SetProject(project);
        // A slot whose block does not read is not added.
        if (!WaiIo::SeekInside(file, start, d.offset, 1) || !slot->ReadBinary(file, nullptr, progress))
            continue;
        // The slot that goes over the budget is dropped and reading stops there, but the slots
        // read before it are kept and the result is still 1.
        if (!budget.Take(slot->GetLayerCount())) break;
        read.push_back(std::move(slot));
    }
    slots_ = std::move(read);
    formatVersion_ = 700;
    QemBase::SetModified(false);
    if (code) *code = 0;
    return 1;
}

int QemWaLine::ReadBinaryOlder(CFile* file, int* code, ZuProgress* progress)
{
    const uint64_t start = file->GetPosition();
    uint8_t head[kManagerHead];
    if (WaiIo::Read(file, head, kManagerHead) != kManagerHead || GetI32(head) != kManagerHead ||
        GetI32(head + 4) < 6 || GetI32(head + 4) > 699) {
        WaiIo::SeekTo(file, start);
        return ReadBinaryLegacy(file, code, progress);
    }
    const int n = GetI32(head + 24);
    if (n < 0 || n > 0x10000 ||
        !WaiIo::Inside(file, start, kManagerHead, int64_t(n) * QemSectionDesc16::kSize)) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    ClearCache();
    capacity_ = std::max(1, GetI32(head + 20));
    std::vector<uint8_t> table(size_t(n) * QemSectionDesc16::kSize);
    WaiIo::Read(file, table.data(), int64_t(table.size()));
    // Slots by position: those held are read in place, further ones added.
    EntryBudget budget(file);
    for (int i = 0; i < n; ++i) {
        // The offset is taken straight from byte 8 of the table entry; its other fields are not
        // needed.
        const int64_t offset = GetI64(table.data() + size_t(i) * QemSectionDesc16::kSize + 8);
        if (!WaiIo::SeekInside(file, start, offset, 1)) continue;
        if (i < GetSlotCount()) {
            QemWvecSlot& slot = *slots_[size_t(i)];
            // The result is not needed here: a block whose head is refused leaves the slot's
            // entries as they were, and these are then counted like read ones.
            slot.ReadBinary(file, nullptr, progress);
            if (budget.Take(slot.GetLayerCount())) continue;
            slot.ClearLayerInfos();
            break;
        }
        // The slot count is asked anew on each turn. With two slots held, entry 2 is added as slot
        // 2; if its block does not read, entry 3 takes that place.
        auto slot = std::make_unique<QemWvecSlot>();
        slot->SetOwner(this);
        if (QemBase* project = GetProjectObject()) slot->SetProject(project);
        if (!slot->ReadBinary(file, nullptr, progress)) continue;
        if (!budget.Take(slot->GetLayerCount())) break;
        slots_.push_back(std::move(slot));
    }
    formatVersion_ = 600;
    QemBase::SetModified(false);
    if (code) *code = 0;
    return 1;
}

// This form starts with an id record, followed by the 656-byte head. The block can hold a list of
// entries of its own as well as a table of slot blocks, and the own list goes to the first slot.
int QemWaLine::ReadBinaryLegacy(CFile* file, int* code, ZuProgress* progress)
{
    const uint64_t start = file->GetPosition();
    uint8_t id[kLegacyFileIdSize];
    uint8_t head[kManagerLegacyHead];
    if (WaiIo::Read(file, id, kLegacyFileIdSize) != kLegacyFileIdSize || !CheckLegacyFileId(id) ||
        GetI32(id + 4) != kLegacyKindWideAreaSlots || id[32] < 5 ||
        WaiIo::Read(file, head, kManagerLegacyHead) != kManagerLegacyHead ||
        GetI32(head) != kManagerLegacyHead || GetI32(head + 4) > 5) {
        WaiIo::SeekTo(file, start);
        return ReadBinaryLayerList(file, code, progress);
    }
    // Offsets count from the id record.
    auto pair = [&](int k, int32_t& count, int32_t& offset) {
        count = GetI32(head + 16 + 8 * k);
        offset = GetI32(head + 20 + 8 * k);
    };
    ClearCache();
    capacity_ = std::max(1, GetI32(head + 12));
    if (slots_.empty()) NewSlot();
    // What the block stores replaces what the first slot held.
    slots_.front()->ClearLayerInfos();
    int32_t count = 0, offset = 0;
    // The own list is read before the slot table, because the first slot's block then adds its
    // entries after these.
    pair(1, count, offset);
    if (RecordsFit(file, start, offset, count, kLegacyLayerInfoSize) &&
        WaiIo::SeekInside(file, start, offset, 0)) {
        std::vector<uint8_t> records(size_t(count) * kLegacyLayerInfoSize);
        if (WaiIo::Read(file, records.data(), int64_t(records.size())) == int64_t(records.size()))
            slots_.front()->AddLegacyEntries(records.data(), count);
    }
    pair(0, count, offset);
    if (count >= 1 && count <= 255 && WaiIo::SeekInside(file, start, offset, 4 * int64_t(count))) {
        std::vector<uint8_t> table(4 * size_t(count));
        if (WaiIo::Read(file, table.data(), int64_t(table.size())) == int64_t(table.size())) {
            while (GetSlotCount() < count) NewSlot();
            EntryBudget budget(file);
            // Counts the own list before the loop, so that the loop takes only what the slot
            // blocks add.
            budget.Take(slots_.front()->GetLayerCount());
            for (int i = 0; i < count; ++i) {
                if (!WaiIo::SeekInside(file, start, GetI32(table.data() + 4 * i), 1)) continue;
                // The first slot keeps the entries of the block's own list.
                QemWvecSlot& slot = *slots_[size_t(i)];
                // For the first slot the entries already counted are left out. If the own list
                // gave 3 and the block adds 2, the slot holds 5 and 2 are taken.
                const int before = i == 0 ? slot.GetLayerCount() : 0;
                slot.ReadBinaryLegacy(file, nullptr, progress, i == 0);
                if (budget.Take(slot.GetLayerCount() - before)) continue;
                slot.ClearLayerInfos();
                break;
            }
        }
    }
    formatVersion_ = 500;
    QemBase::SetModified(false);
    if (code) *code = 0;
    return 1;
}

// The end of the manager's chain, so an unknown head is reported as a bad version here. The layers
// follow the head one after another with no table of offsets: a 16-byte record, then the layer's
// own block.
int QemWaLine::ReadBinaryLayerList(CFile* file, int* code, ZuProgress* progress)
{
    constexpr int kListHead = 1024, kLayerRecord = 16;
    const uint64_t start = file->GetPosition();
    uint8_t head[kListHead];
    if (WaiIo::Read(file, head, kListHead) != kListHead || GetI32(head) != kListHead ||
        GetI32(head + 4) != 1) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoBadVersion);
        return 0;
    }
    const int n = GetI32(head + 8);
    if (n < 0) {
        WaiIo::SeekTo(file, start);
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    ClearCache();
    capacity_ = std::max(1, GetI32(head + 12));
    if (slots_.empty()) NewSlot();
    QemWvecSlot& first = *slots_.front();
    first.ClearLayerInfos();
    QemMgr* project = first.GetProject();
    // Each layer takes at least its record's bytes, so the count cannot
    // keep the loop past the end of the file.
    for (int i = 0; i < n; ++i) {
        uint8_t record[kLayerRecord];
        // A record that is short or has the wrong size ends the list; the layers added so far stay
        // and the read still succeeds.
        if (WaiIo::Read(file, record, kLayerRecord) != kLayerRecord || GetI32(record) != kLayerRecord) break;
        auto layer = std::make_shared<QemLayer>();
        if (project) {
            // The password has to be set before the layer reads its block.
            const QString password = project->GetPassword();
            layer->SetPassword(&password, 0);
        }
        int layerCode = 0;
        // The next record is expected right where this layer stops reading, so after a layer that
        // fails there is no known place to go on from.
        if (!layer->ReadBinary(file, &layerCode, progress)) break;
        const int index = first.AddLayer(layer, 0);
        // The status belongs to the list's record, not to the layer's block, so it is set once the
        // entry exists.
        if (_QemLayerInfoSt* e = first.GetLayerInfo(index)) e->Status = GetI32(record + 4);
    }
    formatVersion_ = 400;
    QemBase::SetModified(false);
    if (code) *code = 0;
    return 1;
}

int QemWaLine::WriteXml(ZuXmlWriter* writer, int n, ZuProgress* progress)
{
    if (!writer) return 0;
    // Empty slots after the last filled one are left out, but those before it are written to keep
    // positions. With layer counts 0, 2, 0, 1, 0 the slots 0 to 3 are written; with no layers at
    // all nothing is written and the result is 1.
    int last = -1;
    for (int i = 0; i < GetSlotCount(); ++i)
        if (slots_[size_t(i)]->GetLayerCount() > 0) last = i;
    if (last < 0) return 1;
    writer->Printf(n, u"<QemWaLine>");
    writer->Printf(n + 1, u"<Cache Num=\"%d\" />", capacity_);
    writer->Printf(n + 1, u"<LayerOrder Flag=\"%d\" />", layerOrder_);
    for (int i = 0; i <= last; ++i) slots_[size_t(i)]->WriteXml(writer, n + 1, progress);
    writer->Printf(n, u"</QemWaLine>");
    return 1;
}

// Makes the slot and gives it to the parser as the current object, so that the elements inside are
// read by the slot. The manager keeps ownership.
void QemWaLine::OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || !parser || !Is(element->GetName(), "QemWvecSlot")) return;
    // The stored slots replace those held: the writer wrote them from
    // position 0, so positions stay and the project does not grow.
    if (!xmlReplacing_) {
        ClearCache();
        slots_.clear();
        // Set at the first slot element, so the following ones add to the new list and do not
        // clear it again.
        xmlReplacing_ = true;
    }
    parser->PushObject(NewSlot());
}

int QemWaLine::ReadXmlElement(ZuXmlElement* element, QemBaseParser*)
{
    if (!element) return 0;
    const QString name = element->GetName();
    if (Is(name, "QemWaLine")) {
        QemBase::SetModified(false);
        return 1;
    }
    if (Is(name, "Cache")) {
        // The value goes through the setter, and a missing attribute leaves the capacity as it is.
        if (ZuXmlAttribute* a = element->FindAttribute(u"Num", Qt::CaseInsensitive))
            SetCacheCapacity(ZuXml::AttrInt(a));
        return 1;
    }
    if (Is(name, "LayerOrder")) {
        if (ZuXmlAttribute* a = element->FindAttribute(u"Flag", Qt::CaseInsensitive))
            SetLayerOrderFlag(ZuXml::AttrInt(a));
        return 1;
    }
    if (Is(name, "QemWvecSlot")) return 1;
    return 0;
}

void QemWaLine::OnXmlLoaded(QemBaseParser*)
{
    // Empty slots after the stored ones, as a new manager has.
    if (xmlReplacing_) {
        // A new manager serves as the model for the number of slots and their titles. If it has
        // four and two were stored, slots 2 and 3 are added with its titles for those positions.
        QemWaLine fresh;
        while (GetSlotCount() < fresh.GetSlotCount()) {
            QemWvecSlot* slot = NewSlot();
            const QString title = fresh.GetSlot(GetSlotCount() - 1)->GetTitle();
            slot->SetTitle(&title);
        }
    }
    // Reset so that the next load replaces the slots again.
    xmlReplacing_ = false;
    ClearModified();
}
