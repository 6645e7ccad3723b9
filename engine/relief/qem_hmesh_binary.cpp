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
#include "util/gfx/zu_compress.h"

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

enum : int { kTitleDesc = 0, kHeightDesc = 1, kDbDesc = 2, kDescCount = 4 };

// zlib's deflate cannot shrink data by more than about 1032 to 1: a stream
// said to hold more heights than that is refused before any allocation.
constexpr int64_t kMaxInflateRatio = 1032;

}  // namespace

const QemLayout<HMeshFileHeader> kHMeshFileHeaderLayout{"HMeshFileHeader", HMeshFileHeader::kSize,
                                                        kHMeshFileHeaderFields};

int QemHMesh::WriteBinary(CFile* file, int storeRaw)
{
    if (!file || Width < 1 || Height < 1 || static_cast<int64_t>(Heights.size()) != CellCount()) return 0;
    try {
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
        h.KEI = static_cast<uint8_t>(KEI);
        h.UtmZone = static_cast<uint8_t>(UtmZone);
        h.JGD = static_cast<uint8_t>(JGD);
        h.PROJECTION = static_cast<uint8_t>(PROJECTION);
        uint8_t bytes[HMeshFileHeader::kSize];
        QemWrite(kHMeshFileHeaderLayout, h, bytes);
        file->Write(bytes, HMeshFileHeader::kSize);

        QemSectionDesc d[kDescCount];
        WriteStringSection(file, d[kTitleDesc], &Title, start, 0);
        const uint64_t at = file->GetPosition();
        const int64_t rawBytes = CellCount() * 4;
        uint32_t packed = 0;
        if (!storeRaw) {
            ZuFileDevice device(file);
            int status = 0;
            packed = ZuCompress::DeflateMemoryToFile(Heights.data(), static_cast<uint64_t>(rawBytes), &device,
                                                     nullptr, &status);
            if (status != 0) packed = 0;
        }
        if (packed == 0) {
            file->Seek(static_cast<int64_t>(at), CFile::begin);
            WriteFileBytes(file, Heights.data(), rawBytes);
            // A coder that stopped midway may have left bytes behind.
            if (file->GetLength() > file->GetPosition()) file->SetLength(file->GetPosition());
        }
        h.PackedLength = packed;
        d[kHeightDesc].count = static_cast<int32_t>(CellCount());
        d[kHeightDesc].length = static_cast<int64_t>(file->GetPosition() - at);
        d[kHeightDesc].offset = static_cast<int64_t>(at - start);
        if (CellDb) {
            const uint64_t dbAt = file->GetPosition();
            int code = 0;
            if (!CellDb->WriteBinary(file, &code, nullptr)) return 0;
            d[kDbDesc].count = 1;
            d[kDbDesc].offset = static_cast<int64_t>(dbAt - start);
            d[kDbDesc].length = static_cast<int64_t>(file->GetPosition() - dbAt);
        }
        QemWrite(kHMeshFileHeaderLayout, h, bytes);
        for (int k = 0; k < kDescCount; ++k)
            d[k].Store(bytes + HMeshFileHeader::kDescAt + k * QemSectionDesc::kSize);
        WriteBack(file, start, bytes, HMeshFileHeader::kSize);
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int QemHMesh::ReadBinary(CFile* file, int withData)
{
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    try {
        const uint64_t start = file->GetPosition();
        uint8_t bytes[HMeshFileHeader::kSize];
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
        if (offset < 0 || start > length || static_cast<uint64_t>(offset) > length - start) return 0;
        const int64_t available = static_cast<int64_t>(length - start - static_cast<uint64_t>(offset));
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
        Heights = std::move(heights);

        const QemSectionDesc& db = d[kDbDesc];
        if (db.count > 0 && db.offset > 0) {
            CellDb.reset();
            if (static_cast<uint64_t>(db.offset) < length - start) {
                file->Seek(static_cast<int64_t>(start) + db.offset, CFile::begin);
                auto table = std::make_unique<QemDb>();
                int code = 0;
                if (table->ReadBinary(file, &code, nullptr)) CellDb = std::move(table);
            }
        }
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
