// The binary form of a display mode (file type 13): the common header, a
// 272-byte table of sixteen 16-byte section descriptors, then the title,
// the 520-byte parameter record, the layer list (a sub-table of one
// descriptor per entry, then the entries' blocks) and the draw order.
// Offsets count from the first byte of the header, so the form can sit
// inside a larger file.

#include <algorithm>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/style_file_io.h"

using namespace QemBytes;
using namespace StyleFileIo;

namespace {

// 16 bytes before the descriptors plus sixteen of 16 bytes: 16 + 16 * 16 = 272. The same number
// goes into the table's first four bytes, and ReadSections checks it there.
constexpr int kTableSize = 272;
constexpr int kDescriptorsAt = 16;
constexpr int kTitleDesc = 0;
constexpr int kParamsDesc = 1;
constexpr int kLayersDesc = 2;
constexpr int kDrawOrderDesc = 3;
// Headers of this version and below are the older forms'.
constexpr int32_t kLastOlderVersion = 0x6FF;

// Shared by every display mode; while it is null, ReadBinaryEx answers 0 for a file it takes for
// an older form.
QemDispMode::OlderFormReader g_olderReader = nullptr;

QemSectionDesc16 DescAt(const uint8_t* table, int i)
{
    return QemSectionDesc16::Load(table + kDescriptorsAt + QemSectionDesc16::kSize * i);
}

}  // namespace

void QemDispMode::SetOlderFormReader(OlderFormReader reader) { g_olderReader = reader; }

// ---- writing ----

int QemDispMode::WriteBinary(CFile* file, int* code, ZuProgress*)
{
    if (WriteBinaryEx(file, kAll)) return 1;
    QemSetCode(code, kQemIoWriteError);
    return 0;
}

// Works in two passes: a table with empty descriptors holds the place, the sections follow, and
// the finished table is written over it once their offsets are known. A file exception or lack of
// memory gives 0 and leaves the modified flag as it was.
int QemDispMode::WriteBinaryEx(CFile* file, int flags)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader header(kQemFileDispModes);
        if (!header.Write(file)) return 0;
        const uint64_t tableAt = file->GetPosition();
        uint8_t table[kTableSize] = {};
        PutI32(table, kTableSize);
        file->Write(table, kTableSize);

        QemSectionDesc16 desc[16];
        const QString title = GetTitle();
        WriteStringSection16(file, desc[kTitleDesc], &title, start, 0);
        uint8_t record[DispModeParams::kSize];
        QemWrite(kDispModeParamsLayout, params_, record);
        // Length, count and offset. The offset is taken before the record is written, so it points
        // at the record's first byte; the reader accepts the record only when the length is
        // exactly this size.
        desc[kParamsDesc] = {DispModeParams::kSize, DispModeParams::kSize,
                             int64_t(file->GetPosition() - start)};
        file->Write(record, DispModeParams::kSize);

        if ((flags & kLayerList) && !layers_.empty()) {
            const uint64_t subAt = file->GetPosition();
            std::vector<uint8_t> sub(layers_.size() * QemSectionDesc16::kSize);
            // Zeros keep the sub-table's place, because the descriptor of an entry is complete
            // only after its block has been written.
            file->Write(sub.data(), unsigned(sub.size()));
            for (size_t i = 0; i < layers_.size(); ++i) {
                QemSectionDesc16 d;
                WriteBlockSection16(file, d, &layers_[i], start, 0);
                d.Store(sub.data() + QemSectionDesc16::kSize * i);
            }
            const uint64_t end = file->GetPosition();
            SeekTo(file, subAt);
            file->Write(sub.data(), unsigned(sub.size()));
            SeekTo(file, end);
            // The length spans the sub-table and the blocks behind it, so the reader sizes the
            // sub-table by the count instead: 3 entries mean 48 bytes.
            desc[kLayersDesc] = {int32_t(end - subAt), int32_t(layers_.size()), int64_t(subAt - start)};
        }
        if ((flags & kDrawOrder) && !drawOrder_.empty()) {
            std::vector<uint8_t> bytes(drawOrder_.size() * 4);
            for (size_t i = 0; i < drawOrder_.size(); ++i)
                QemWrite(kDrawOrderLayout, drawOrder_[i], bytes.data() + 4 * i);
            desc[kDrawOrderDesc] = {int32_t(bytes.size()), int32_t(drawOrder_.size()),
                                    int64_t(file->GetPosition() - start)};
            file->Write(bytes.data(), unsigned(bytes.size()));
        }

        const uint64_t end = file->GetPosition();
        for (int i = 0; i < 16; ++i) desc[i].Store(table + kDescriptorsAt + QemSectionDesc16::kSize * i);
        SeekTo(file, tableAt);
        file->Write(table, kTableSize);
        // Leaves the position behind the last section rather than behind the table, so that what a
        // caller writes next does not land on the sections.
        SeekTo(file, end);
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    SetModified(false);
    return 1;
}

// ---- reading ----

int QemDispMode::ReadBinary(CFile* file, int* code, ZuProgress*)
{
    ProgressLevelScope silent(0);
    return ReadBinaryEx(file, code, kAll);
}

int QemDispMode::ReadBinaryEx(CFile* file, int* code, int flags)
{
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        // An older form: handed over from the start, its success clearing
        // the error.
        auto older = [&](int form) {
            // The error is set before the hand-over, so it stands if no reader is installed; a
            // reader that fails may replace it with its own code.
            QemSetCode(code, kQemIoReadError);
            SeekTo(file, start);
            if (!g_olderReader || !g_olderReader(this, file, form, code)) return 0;
            QemSetCode(code, 0);
            return 1;
        };
        QemFileHeader header;
        if (!header.Read(file)) return older(6);
        // Version 0x6FF still goes to the older forms and 0x700 is the first one read here. A
        // header with another file type takes the same way out.
        if (header.type != kQemFileDispModes || header.version <= kLastOlderVersion) return older(5);
        formatVersion_ = 700;
        return ReadSections(file, start, code, flags);
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoReadError);
    }
}

// Expects the position right behind the header, and start at the header's first byte. A table that
// is short or has the wrong size word fails the read; a parameter, layer or draw order section
// that does not fit in the file is passed over and the result is still 1.
int QemDispMode::ReadSections(CFile* file, uint64_t start, int* code, int flags)
{
    try {
        uint8_t table[kTableSize];
        if (!ReadExact(file, table, kTableSize)) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        if (GetI32(table) != kTableSize) {
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
        QString title;
        ReadStringSection16Ex(file, DescAt(table, kTitleDesc), title, start, 0);
        SetTitle(title);

        // When the record is passed over, params_ keeps the values it had before the read.
        const QemSectionDesc16 params = DescAt(table, kParamsDesc);
        if (params.length == DispModeParams::kSize &&
            Inside(file, start, params.offset, DispModeParams::kSize) &&
            SeekTo(file, start + uint64_t(params.offset))) {
            uint8_t record[DispModeParams::kSize];
            if (ReadExact(file, record, DispModeParams::kSize))
                QemRead(kDispModeParamsLayout, record, params_);
        }

        // Emptied even when flags leave the section out or its descriptor is unusable, so no entry
        // from before the read survives it.
        layers_.clear();
        const QemSectionDesc16 layers = DescAt(table, kLayersDesc);
        // The sub-table must lie in the file before it is read.
        if ((flags & kLayerList) && layers.count > 0 &&
            Inside(file, start, layers.offset, int64_t{layers.count} * QemSectionDesc16::kSize) &&
            SeekTo(file, start + uint64_t(layers.offset))) {
            std::vector<uint8_t> sub(size_t(layers.count) * QemSectionDesc16::kSize);
            // Entries' blocks are apart from each other, so together they
            // fit in the file; that bounds what damaged descriptors make us
            // read.
            int64_t budget = int64_t(file->GetLength() - start);
            if (ReadExact(file, sub.data(), int64_t(sub.size())))
                for (int32_t i = 0; i < layers.count; ++i) {
                    const auto d = QemSectionDesc16::Load(sub.data() + QemSectionDesc16::kSize * size_t(i));
                    // With a budget of 1000 bytes and two entries claiming 600 each, the first
                    // leaves 400 and the second is skipped.
                    if (d.length <= 0 || d.length > budget) continue;
                    budget -= d.length;
                    LayerDispMode entry;
                    // A block that does not read is left out, so later entries move up and a
                    // position in layers_ need not equal the one in the sub-table.
                    if (ReadBlockSection16(file, d, &entry, start, 0)) layers_.push_back(std::move(entry));
                }
        }

        drawOrder_.clear();
        const QemSectionDesc16 order = DescAt(table, kDrawOrderDesc);
        // A count the file cannot hold leaves the draw order empty.
        if ((flags & kDrawOrder) && order.count > 0 &&
            Inside(file, start, order.offset, int64_t{order.count} * 4) &&
            SeekTo(file, start + uint64_t(order.offset))) {
            std::vector<uint8_t> bytes(size_t(order.count) * 4);
            if (ReadExact(file, bytes.data(), int64_t(bytes.size()))) {
                // Resized only once the bytes are in memory, so a failed read leaves the draw
                // order empty instead of full of default entries.
                drawOrder_.resize(size_t(order.count));
                for (size_t i = 0; i < drawOrder_.size(); ++i)
                    QemRead(kDrawOrderLayout, bytes.data() + 4 * i, drawOrder_[i]);
            }
        }
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoReadError);
    }
    // Cleared after the title and the sections have been set, so that loading does not itself
    // leave the mode marked as changed.
    SetModified(false);
    return 1;
}
