// The mesh's own binary record: the 212-byte header, the title, the heights
// (raw or one zlib stream) and the cell table. Offsets count from the first
// byte of the header.

#include <bit>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "engine/relief/qem_hmesh.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_str_codepage.h"
#include "util/gfx/zu_compress.h"

// Saves a mesh as one record at the file's current position and reads it back, together with two
// older record layouts. Section offsets are relative to the record's start, so a record can lie
// anywhere inside a larger file. WriteBinary puts the header down first, appends the title, the
// heights and the cell table, then rewrites the header once their offsets and lengths are known.
// The readers take the fixed part first, fill the mesh's fields from it, check the grid against
// the cap and the file's length, and only then allocate heights. The heights are moved as plain
// memory images, which is why byte order is asserted here.
static_assert(std::endian::native == std::endian::little, "heights are stored as they lie in memory");

namespace {

constexpr QemField kHMeshFileHeaderFields[] = {
    QemF<&HMeshFileHeader::Size>("Size", 0),
    QemF<&HMeshFileHeader::Width>("Width", 4),
    QemF<&HMeshFileHeader::Height>("Height", 8),
    QemF<&HMeshFileHeader::CoordType>("CoordType", 12),
    QemF<&HMeshFileHeader::Min>("Min", 16),
    QemF<&HMeshFileHeader::Max>("Max", 20),
    QemF<&HMeshFileHeader::PackedLength>("PackedLength", 24),
    QemF<&HMeshFileHeader::Rect>("Rect", 32),
    QemF<&HMeshFileHeader::HeightFactor>("HeightFactor", 64),
    QemF<&HMeshFileHeader::UPP>("UPP", 72),
    QemF<&HMeshFileHeader::KEI>("KEI", 80),
    QemF<&HMeshFileHeader::UtmZone>("UtmZone", 81),
    QemF<&HMeshFileHeader::JGD>("JGD", 82),
    QemF<&HMeshFileHeader::PROJECTION>("PROJECTION", 83),
};

// Slots of the descriptor table behind the header fields. The fourth slot has no name: it is
// stored as constructed and loaded again, but no section is read through it. ReadBinary6 uses the
// first three indices for its own, smaller descriptors.
enum : int { kTitleDesc = 0, kHeightDesc = 1, kDbDesc = 2, kDescCount = 4 };

// zlib's deflate cannot shrink data by more than about 1032 to 1: a stream
// said to hold more heights than that is refused before any allocation.
constexpr int64_t kMaxInflateRatio = 1032;

// The mesh records of older project files (version 6: 280 bytes with four
// 16-byte descriptors at 211; version 5: 336 bytes, the title at 208 and
// the heights right behind).
struct OldMeshRecord {
    int32_t Size = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t CoordType = 0;
    int32_t PackedLength = 0;  // 0 or less: raw
    int32_t Min = 0;
    int32_t Max = 0;
    // In the order x0, y0, x1, y1, as TakeOldRecord hands them to FRect.
    double Rect[4] = {};
    double HeightFactor = 0;
    double UPP = 0;
    uint8_t KEI = 0;
    uint8_t UtmZone = 0;
    uint8_t JGD = 0;
};
// One table serves versions 5 and 6, whose fields lie at the same offsets up to byte 178. The two
// differ in total size and in what follows: descriptors from 211, or title text from 208.
constexpr QemField kOldMeshRecordFields[] = {
    QemF<&OldMeshRecord::Size>("Size", 0),
    QemF<&OldMeshRecord::Width>("Width", 4),
    QemF<&OldMeshRecord::Height>("Height", 8),
    QemF<&OldMeshRecord::CoordType>("CoordType", 12),
    QemF<&OldMeshRecord::PackedLength>("PackedLength", 16),
    QemF<&OldMeshRecord::Min>("Min", 20),
    QemF<&OldMeshRecord::Max>("Max", 24),
    QemF<&OldMeshRecord::Rect>("Rect", 128),
    QemF<&OldMeshRecord::HeightFactor>("HeightFactor", 160),
    QemF<&OldMeshRecord::UPP>("UPP", 168),
    QemF<&OldMeshRecord::KEI>("KEI", 176),
    QemF<&OldMeshRecord::UtmZone>("UtmZone", 177),
    QemF<&OldMeshRecord::JGD>("JGD", 178),
};
// Three descriptors of 16 bytes from 211 end at 259, within the 280 bytes. The version 5 title has
// the 128 bytes from 208 to the record's end.
constexpr int kRecord6Size = 280, kRecord6DescAt = 211, kRecord5Size = 336, kRecord5TitleAt = 208;
const QemLayout<OldMeshRecord> kMeshRecord6Layout{"HMeshRecord6", kRecord6Size, kOldMeshRecordFields};
const QemLayout<OldMeshRecord> kMeshRecord5Layout{"HMeshRecord5", kRecord5Size, kOldMeshRecordFields};

// The record's size fields into the mesh; false when the grid is empty.
bool TakeOldRecord(const OldMeshRecord& r, QemHMesh& m)
{
    // The fields are taken over before the grid is judged, so the mesh has changed even when this
    // returns false.
    m.Width = r.Width;
    m.Height = r.Height;
    m.CoordType = r.CoordType;
    m.Min = r.Min;
    m.Max = r.Max;
    m.Rect = FRect(r.Rect[0], r.Rect[1], r.Rect[2], r.Rect[3]);
    m.HeightFactor = r.HeightFactor;
    m.UPP = r.UPP;
    m.KEI = r.KEI;
    m.UtmZone = r.UtmZone;
    m.JGD = r.JGD;
    // A record that names neither a KEI nor a UtmZone gets KEI 9. ReadBinary applies the same
    // rule, so a mesh reads alike from each of the three layouts.
    if (m.KEI < 1 && m.UtmZone < 1) {
        m.KEI = 9;
        m.UtmZone = 0;
    }
    // Both sides are tested, not their product: two negative sides would multiply to a positive
    // count.
    return m.Width > 0 && m.Height > 0;
}

// The heights of an older record at `at`: `packed` > 0 bytes of one zlib
// stream that must give the whole grid, else the raw grid, which must be
// complete. Sizes are checked against the cap and the file before allocating.
bool ReadOldHeights(CFile* file, uint64_t at, int64_t packed, QemHMesh& m)
{
    const int64_t cells = m.CellCount();
    // The cap comes before the multiplication by 4 and the cast to size_t, so both work on a
    // bounded number.
    if (cells > QemHMesh::kMaxCells) return false;
    const int64_t rawBytes = cells * 4;
    const uint64_t length = file->GetLength();
    // Must precede the subtraction, which is unsigned: a start of 500 in a file of 400 bytes would
    // wrap to a huge remainder instead of a negative one.
    if (at > length) return false;
    const auto available = static_cast<int64_t>(length - at);
    // For 1000 x 1000 cells, rawBytes is 4,000,000. A stream of 3876 bytes could just hold that
    // (3876 * 1032 = 4,000,032), while one of 3875 bytes is refused.
    if (packed > 0 ? (packed > available || rawBytes > packed * kMaxInflateRatio) : rawBytes > available)
        return false;
    std::vector<int32_t> heights(static_cast<size_t>(cells));
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    if (packed > 0) {
        std::vector<uint8_t> stream(static_cast<size_t>(packed));
        if (ReadFileBytes(file, stream.data(), packed) != packed) return false;
        if (ZuCompress::UncompressMemory(heights.data(), stream.data(), static_cast<uint64_t>(packed),
                                         static_cast<uint64_t>(rawBytes)) != static_cast<uint64_t>(rawBytes))
            return false;
    } else if (ReadFileBytes(file, heights.data(), rawBytes) != rawBytes) {
        return false;
    }
    // Handed over only when complete, so a failed read leaves the mesh's previous heights in
    // place.
    m.Heights = std::move(heights);
    return true;
}

// The cell table at `offset` from the record's start replaces the mesh's;
// one that does not read leaves the mesh without a table.
void ReadCellTable(CFile* file, uint64_t start, int64_t offset, QemHMesh& m)
{
    m.CellDb.reset();
    const uint64_t length = file->GetLength();
    // The cast turns a negative offset into a huge number, so this one comparison refuses it too.
    // An offset equal to the remaining length is refused as well, since no byte of a table could
    // follow.
    if (start > length || static_cast<uint64_t>(offset) >= length - start) return;
    file->Seek(static_cast<int64_t>(start) + offset, CFile::begin);
    auto table = std::make_unique<QemDb>();
    int code = 0;
    // The outcome is not reported: a mesh whose table is damaged still counts as read.
    if (table->ReadBinary(file, &code, nullptr)) m.CellDb = std::move(table);
}

// Runs one whole read or write: a file error, or a size too damaged to
// allocate, fails it with 0 instead of escaping to the caller.
template <class Work>
int Guarded(Work&& work)
{
    // Nothing is rolled back on a 0: bytes already written and mesh fields already set stay as
    // they are.
    try {
        return work();
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

const QemLayout<HMeshFileHeader> kHMeshFileHeaderLayout{"HMeshFileHeader", HMeshFileHeader::kSize,
                                                        kHMeshFileHeaderFields};

// Returns 1 once the whole record is down, else 0. A nonzero storeRaw skips the compression;
// otherwise raw storage is the fallback when the coder fails.
int QemHMesh::WriteBinary(CFile* file, int storeRaw)
{
    // The raw write takes CellCount() * 4 bytes straight from the vector, so a shorter vector
    // would be read past its end.
    if (!file || Width < 1 || Height < 1 || static_cast<int64_t>(Heights.size()) != CellCount()) return 0;
    return Guarded([&]() -> int {
        const uint64_t start = file->GetPosition();
        HMeshFileHeader h;
        h.Width = Width;
        h.Height = Height;
        h.CoordType = CoordType;
        h.Min = Min;
        h.Max = Max;
        h.Rect[0] = Rect.x0;
        h.Rect[1] = Rect.y0;
        h.Rect[2] = Rect.x1;
        h.Rect[3] = Rect.y1;
        h.HeightFactor = HeightFactor;
        h.UPP = UPP;
        // These four go into one byte each, so only values from 0 to 255 come back unchanged.
        h.KEI = static_cast<uint8_t>(KEI);
        h.UtmZone = static_cast<uint8_t>(UtmZone);
        h.JGD = static_cast<uint8_t>(JGD);
        h.PROJECTION = static_cast<uint8_t>(PROJECTION);
        uint8_t bytes[HMeshFileHeader::kSize];
        QemWrite(kHMeshFileHeaderLayout, h, bytes);
        // This first copy mainly holds the place, so that the sections can follow directly.
        // PackedLength and the descriptors are not known yet.
        file->Write(bytes, HMeshFileHeader::kSize);

        QemSectionDesc d[kDescCount];
        WriteStringSection(file, d[kTitleDesc], &Title, start, 0);
        const uint64_t at = file->GetPosition();
        const int64_t rawBytes = CellCount() * 4;
        // 0 stands for raw heights, here and in the stored header. It stays 0 when storeRaw is set
        // and is put back to 0 when the coder reports a status.
        uint32_t packed = 0;
        if (!storeRaw) {
            ZuFileDevice device(file);
            int status = 0;
            packed = ZuCompress::DeflateMemoryToFile(Heights.data(), static_cast<uint64_t>(rawBytes), &device,
                                                     nullptr, &status);
            if (status != 0) packed = 0;
        }
        if (packed == 0) {
            // The coder may have moved the position, so the raw heights start again where its
            // output began and overwrite it.
            file->Seek(static_cast<int64_t>(at), CFile::begin);
            WriteFileBytes(file, Heights.data(), rawBytes);
            // A coder that stopped midway may have left bytes behind.
            if (file->GetLength() > file->GetPosition()) file->SetLength(file->GetPosition());
        }
        h.PackedLength = packed;
        // The count is in cells and the length in bytes as stored: a raw 10 x 10 grid gives 100
        // and 400, a packed one 100 and the size of its stream.
        d[kHeightDesc].count = static_cast<int32_t>(CellCount());
        d[kHeightDesc].length = static_cast<int64_t>(file->GetPosition() - at);
        d[kHeightDesc].offset = static_cast<int64_t>(at - start);
        // Without a table the descriptor keeps its initial state. ReadBinary looks for a table
        // only when count and offset are both above 0.
        if (CellDb) {
            const uint64_t dbAt = file->GetPosition();
            int code = 0;
            if (!CellDb->WriteBinary(file, &code, nullptr)) return 0;
            d[kDbDesc].count = 1;
            d[kDbDesc].offset = static_cast<int64_t>(dbAt - start);
            d[kDbDesc].length = static_cast<int64_t>(file->GetPosition() - dbAt);
        }
        // Encoded again because PackedLength is set only now. The descriptors are stored into the
        // buffer after it, and the finished header then replaces the first copy at start.
        QemWrite(kHMeshFileHeaderLayout, h, bytes);
        for (int k = 0; k < kDescCount; ++k)
            d[k].Store(bytes + HMeshFileHeader::kDescAt + k * QemSectionDesc::kSize);
        WriteBack(file, start, bytes, HMeshFileHeader::kSize);
        return 1;
    });
}

// With withData 0 only the header fields and the title are read, and Heights and CellDb stay as
// they were. The header fields replace the mesh's own before the grid is checked, so a 0 can leave
// them changed.
int QemHMesh::ReadBinary(CFile* file, int withData)
{
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    return Guarded([&]() -> int {
        const uint64_t start = file->GetPosition();
        uint8_t bytes[HMeshFileHeader::kSize];
        // The leading size doubles as the record's signature. The older layouts begin with 280 or
        // 336, so each reader accepts only its own kind.
        if (ReadFileBytes(file, bytes, HMeshFileHeader::kSize) != HMeshFileHeader::kSize ||
            QemBytes::GetI32(bytes) != HMeshFileHeader::kSize)
            return 0;
        HMeshFileHeader h;
        QemRead(kHMeshFileHeaderLayout, bytes, h);
        Width = h.Width;
        Height = h.Height;
        CoordType = h.CoordType;
        Rect = FRect(h.Rect[0], h.Rect[1], h.Rect[2], h.Rect[3]);
        HeightFactor = h.HeightFactor;
        UPP = h.UPP;
        Min = h.Min;
        Max = h.Max;
        KEI = h.KEI;
        UtmZone = h.UtmZone;
        JGD = h.JGD;
        PROJECTION = h.PROJECTION;
        if (KEI < 1 && UtmZone < 1) {
            KEI = 9;
            UtmZone = 0;
        }
        if (Width <= 0 || Height <= 0) return 0;
        QemSectionDesc d[kDescCount];
        for (int k = 0; k < kDescCount; ++k)
            d[k] = QemSectionDesc::Load(bytes + HMeshFileHeader::kDescAt + k * QemSectionDesc::kSize);
        ReadStringSection(file, d[kTitleDesc], Title, start, 0);
        if (!withData) return 1;

        // The size in 64 bits against the cap and the bytes the file holds.
        const int64_t cells = CellCount();
        if (cells > kMaxCells) return 0;
        const int64_t rawBytes = cells * 4;
        const uint64_t length = file->GetLength();
        const int64_t offset = d[kHeightDesc].offset;
        // An offset equal to the rest of the file passes here but leaves nothing available, and
        // the size checks below then refuse it, as a grid needs at least 4 bytes.
        if (offset < 0 || start > length || static_cast<uint64_t>(offset) > length - start) return 0;
        const int64_t available = static_cast<int64_t>(length - start - static_cast<uint64_t>(offset));
        // PackedLength picks the branch and bounds the grid before the allocation. The inflater is
        // not given it, which is why its result is checked separately.
        if (h.PackedLength != 0) {
            if (h.PackedLength < 0 || h.PackedLength > available ||
                rawBytes > h.PackedLength * kMaxInflateRatio)
                return 0;
        } else if (rawBytes > available) {
            return 0;
        }
        std::vector<int32_t> heights(static_cast<size_t>(cells));
        file->Seek(static_cast<int64_t>(start) + offset, CFile::begin);
        if (h.PackedLength != 0) {
            ZuFileDevice device(file);
            int status = 0;
            const uint32_t got = ZuCompress::InflateFileToMemory(
                &device, heights.data(), static_cast<uint64_t>(rawBytes), nullptr, &status);
            // Exactly the grid: a short stream would leave cells undefined,
            // a long one belongs to another grid.
            if (status != 0 || got != static_cast<uint64_t>(rawBytes)) return 0;
        } else if (ReadFileBytes(file, heights.data(), rawBytes) != rawBytes) {
            return 0;
        }
        // As in ReadOldHeights, the old heights give way only to a complete grid.
        Heights = std::move(heights);

        if (d[kDbDesc].count > 0 && d[kDbDesc].offset > 0)
            ReadCellTable(file, start, d[kDbDesc].offset, *this);
        return 1;
    });
}

// Follows the steps of ReadBinary with 16-byte descriptors. The record has no PROJECTION, so the
// mesh keeps the one it had.
int QemHMesh::ReadBinary6(CFile* file)
{
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    return Guarded([&]() -> int {
        const uint64_t start = file->GetPosition();
        uint8_t bytes[kRecord6Size];
        if (ReadFileBytes(file, bytes, kRecord6Size) != kRecord6Size ||
            QemBytes::GetI32(bytes) != kRecord6Size)
            return 0;
        OldMeshRecord r;
        QemRead(kMeshRecord6Layout, bytes, r);
        if (!TakeOldRecord(r, *this)) return 0;
        QemSectionDesc16 d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = QemSectionDesc16::Load(bytes + kRecord6DescAt + k * QemSectionDesc16::kSize);
        ReadStringSection16Ex(file, d[kTitleDesc], Title, start, 0);
        // The sign is tested first because the cast and the addition are unsigned: a negative
        // offset would wrap to a place before the record.
        if (d[kHeightDesc].offset < 0 ||
            !ReadOldHeights(file, start + static_cast<uint64_t>(d[kHeightDesc].offset), r.PackedLength,
                            *this))
            return 0;
        if (d[kDbDesc].count > 0 && d[kDbDesc].offset > 0)
            ReadCellTable(file, start, d[kDbDesc].offset, *this);
        return 1;
    });
}

// This layout has no descriptors: the title sits inside the record, the heights follow it, and no
// cell table is looked for.
int QemHMesh::ReadBinary5(CFile* file)
{
    if (!file) return 0;
    return Guarded([&]() -> int {
        uint8_t bytes[kRecord5Size + 1] = {};
        if (ReadFileBytes(file, bytes, kRecord5Size) != kRecord5Size ||
            QemBytes::GetI32(bytes) != kRecord5Size)
            return 0;
        OldMeshRecord r;
        QemRead(kMeshRecord5Layout, bytes, r);
        if (!TakeOldRecord(r, *this)) return 0;
        // Zero-terminated within the record (the extra byte ends it at worst).
        Title = ZuStr::AnsiToCString(reinterpret_cast<const char*>(bytes + kRecord5TitleAt));
        // The position still stands right behind the 336 bytes just read, and that is where the
        // heights begin. A read or seek added above would shift them.
        if (!ReadOldHeights(file, file->GetPosition(), r.PackedLength, *this)) return 0;
        return 1;
    });
}
