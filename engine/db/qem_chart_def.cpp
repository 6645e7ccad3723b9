// The chart definition's block: the head's scalars described once; the
// three lists placed by the offsets of its directory.

#include "engine/db/qem_chart_def.h"

#include <algorithm>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"

using namespace QemBytes;

namespace {

// Each row ties a member to its byte offset in the head, and both QemWrite and QemRead go through
// this table, so a changed offset moves reading and writing together and no longer fits blocks
// already stored. Rows marked U8 take one byte each, which is how four int32_t members fit at 144
// to 147.
constexpr QemField kChartFields[] = {
    QemF<&QemChartDef::ChartKind>("ChartKind", 4),
    QemF<&QemChartDef::ValueOffset>("ValueOffset", 8),
    QemF<&QemChartDef::ValueScale>("ValueScale", 16),
    QemF<&QemChartDef::ScaleControl>("ScaleControl", 24, kScaleDispControlFile),
    QemF<&QemChartDef::ValueTransform>("ValueTransform", 36),
    QemF<&QemChartDef::Depth>("Depth", 40),
    QemF<&QemChartDef::ShadeRatio>("ShadeRatio", 48),
    QemF<&QemChartDef::OutlineOn>("OutlineOn", 56),
    QemF<&QemChartDef::OutlineColor>("OutlineColor", 60),
    QemF<&QemChartDef::OutlineWidth>("OutlineWidth", 64),
    QemF<&QemChartDef::PieStartAngle>("PieStartAngle", 128),
    QemF<&QemChartDef::PieTilt>("PieTilt", 136),
    QemF<&QemChartDef::BarHorizontal>("BarHorizontal", 144).As(QemStore::U8),
    QemF<&QemChartDef::spareSwitch>("SpareSwitch", 145).As(QemStore::U8),
    QemF<&QemChartDef::BarStyle>("BarStyle", 146).As(QemStore::U8),
    QemF<&QemChartDef::PieFixedSize>("PieFixedSize", 147).As(QemStore::U8),
    QemF<&QemChartDef::BarStacked>("BarStacked", 148),
    QemF<&QemChartDef::BarWidth>("BarWidth", 152),
    QemF<&QemChartDef::BarGap>("BarGap", 160),
};
constexpr QemLayout<QemChartDef> kChartHead{"ChartDef", QemChartDef::kHeadSize, kChartFields};

// This head byte tells ReadBlock whether the stored colours carry their own alpha or need 255 put
// back.
constexpr int kAlphaFlag = 168;
// Each directory entry is a pair of 32-bit values: the list's offset from the start of the block,
// then its count four bytes later, so the names use 424 and 428.
constexpr int kNamesAt = 424, kIndexesAt = 432, kColorsAt = 440;

bool ReadAll(CFile* file, void* out, uint64_t size)
{
    // Read takes an unsigned length, so a larger size is refused here instead of being cut by the
    // cast.
    return size <= UINT32_MAX && file->Read(out, unsigned(size)) == size;
}

// Lists whose entries would run past the file are cut to what is there.
uint64_t Fitting(CFile* file, uint64_t at, uint64_t count, uint64_t each)
{
    const uint64_t length = file->GetLength();
    // The test against length comes first because the subtraction is unsigned and would wrap. With
    // a 560-byte file, a list at 552 and 4-byte entries, (560 - 552) / 4 leaves room for 2
    // entries, whatever larger count the head claims.
    return at >= length ? 0 : std::min(count, (length - at) / each);
}

}  // namespace

// The head is written twice: first as zeros to reserve its 552 bytes, then again at the end, once
// the offsets of the lists are known. Offsets count from p, the position on entry, so the block
// may sit anywhere in a larger file.
int QemChartDef::WriteBlock(CFile* file)
{
    const uint64_t p = file->GetPosition();
    uint8_t head[kHeadSize] = {};
    file->Write(head, kHeadSize);
    PutI32(head, kHeadSize);
    QemWrite(kChartHead, *this, head);
    PutI32(head, kHeadSize);
    // An empty list leaves its offset and count at zero, which ReadBlock takes as no list.
    if (!FieldNames.empty()) {
        const uint64_t table = file->GetPosition();
        // The table is reserved before the strings because their positions are known only as they
        // are written. Entries count from the start of the table, not of the block: two names make
        // an 8-byte table, so the first entry is 8.
        std::vector<uint8_t> entries(FieldNames.size() * 4, 0);
        file->Write(entries.data(), unsigned(entries.size()));
        for (size_t i = 0; i < FieldNames.size(); ++i) {
            PutI32(entries.data() + 4 * i, int32_t(file->GetPosition() - table));
            WriteStringData(file, FieldNames[i], 0);
        }
        const uint64_t end = file->GetPosition();
        file->Seek(int64_t(table), CFile::begin);
        file->Write(entries.data(), unsigned(entries.size()));
        // Back to the end of the strings, or the next list would overwrite them.
        file->Seek(int64_t(end), CFile::begin);
        PutI32(head + kNamesAt, int32_t(table - p));
        PutI32(head + kNamesAt + 4, int32_t(FieldNames.size()));
    }
    if (!FieldIndexes.empty()) {
        PutI32(head + kIndexesAt, int32_t(file->GetPosition() - p));
        PutI32(head + kIndexesAt + 4, int32_t(FieldIndexes.size()));
        std::vector<uint8_t> bytes(FieldIndexes.size() * 4);
        for (size_t i = 0; i < FieldIndexes.size(); ++i) PutI32(bytes.data() + 4 * i, FieldIndexes[i]);
        file->Write(bytes.data(), unsigned(bytes.size()));
    }
    if (!Colors.empty()) {
        // Opaque colours are stored without their alpha byte.
        const bool allOpaque =
            std::all_of(Colors.begin(), Colors.end(), [](uint32_t c) { return (c >> 24) == 255; });
        // One flag covers the whole list: a single colour with alpha below 255 makes every colour
        // keep its alpha byte.
        head[kAlphaFlag] = allOpaque ? 0 : 1;
        PutI32(head + kColorsAt, int32_t(file->GetPosition() - p));
        PutI32(head + kColorsAt + 4, int32_t(Colors.size()));
        std::vector<uint8_t> bytes(Colors.size() * 4);
        for (size_t i = 0; i < Colors.size(); ++i)
            PutU32(bytes.data() + 4 * i, allOpaque ? Colors[i] & 0xFFFFFF : Colors[i]);
        file->Write(bytes.data(), unsigned(bytes.size()));
    }
    const uint64_t end = file->GetPosition();
    file->Seek(int64_t(p), CFile::begin);
    file->Write(head, kHeadSize);
    // The file is left just past the block, so a caller can go on writing after it.
    file->Seek(int64_t(end), CFile::begin);
    return 1;
}

// Returns 0 for a short head, a first value other than 552, or a file exception; the length
// argument is not used. On an exception, members read before it keep their new values.
int QemChartDef::ReadBlock(CFile* file, int64_t)
{
    try {
        const uint64_t p = file->GetPosition();
        uint8_t head[kHeadSize];
        if (!ReadAll(file, head, kHeadSize) || GetI32(head) != kHeadSize) return 0;
        QemRead(kChartHead, head, *this);
        const auto list = [&](int at, uint64_t each, uint64_t& start) {
            const int32_t offset = GetI32(head + at), count = GetI32(head + at + 4);
            // start is set only when both values are positive, so callers test the returned count
            // before they use start.
            if (offset <= 0 || count <= 0) return uint64_t(0);
            start = p + uint64_t(offset);
            return Fitting(file, start, uint64_t(count), each);
        };
        uint64_t start = 0;
        const uint64_t names = list(kNamesAt, 4, start);
        // The list gets its final size before anything is read, so old names are dropped and a
        // name that can't be read stays empty in its own place.
        FieldNames.assign(size_t(names), QString());
        if (names > 0) {
            std::vector<uint8_t> entries(size_t(names) * 4);
            file->Seek(int64_t(start), CFile::begin);
            if (ReadAll(file, entries.data(), entries.size()))
                for (size_t i = 0; i < names; ++i) {
                    const int64_t at = int64_t(start) + GetI32(entries.data() + 4 * i);
                    // A bad entry is skipped, not removed, since names and colours are paired by
                    // position.
                    if (at < 0 || uint64_t(at) >= file->GetLength()) continue;
                    file->Seek(at, CFile::begin);
                    ReadStringData(file, FieldNames[i], 0);
                }
        }
        const uint64_t indexes = list(kIndexesAt, 4, start);
        FieldIndexes.assign(size_t(indexes), 0);
        if (indexes > 0) {
            std::vector<uint8_t> bytes(size_t(indexes) * 4);
            file->Seek(int64_t(start), CFile::begin);
            if (ReadAll(file, bytes.data(), bytes.size()))
                for (size_t i = 0; i < indexes; ++i) FieldIndexes[i] = GetI32(bytes.data() + 4 * i);
        }
        const uint64_t colors = list(kColorsAt, 4, start);
        Colors.assign(size_t(colors), 0);
        if (colors > 0) {
            std::vector<uint8_t> bytes(size_t(colors) * 4);
            file->Seek(int64_t(start), CFile::begin);
            if (ReadAll(file, bytes.data(), bytes.size()))
                for (size_t i = 0; i < colors; ++i) {
                    const uint32_t c = GetU32(bytes.data() + 4 * i);
                    // Without the flag, a stored 0x0000FF comes back as 0xFF0000FF.
                    Colors[i] = head[kAlphaFlag] ? c : (c | 0xFF000000u);
                }
        }
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

// Only counts are compared, not the index values: two names, two colours and the indexes 1 and -1
// still give 2.
int QemChartDef::Validate() const
{
    if (ChartKind != 1 && ChartKind != 2) return 0;
    if (FieldNames.empty() || Colors.empty() || FieldNames.size() != Colors.size()) return 0;
    return FieldIndexes.size() == FieldNames.size() ? 2 : 1;
}

bool ChartDefFromBytes(const QByteArray& bytes, QemChartDef& out)
{
    if (bytes.isEmpty()) return false;
    ZuMemFile file;
    file.Write(bytes.constData(), unsigned(bytes.size()));
    // Writing leaves the position at the end, and ReadBlock starts from the current position.
    file.SeekToBegin();
    return out.ReadBlock(&file, bytes.size()) != 0;
}

QByteArray ChartDefToBytes(QemChartDef& def)
{
    ZuMemFile file;
    def.WriteBlock(&file);
    QByteArray out(qsizetype(file.GetLength()), '\0');
    file.SeekToBegin();
    file.Read(out.data(), unsigned(out.size()));
    return out;
}
