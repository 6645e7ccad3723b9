// On-demand databases: the structure, settings, scratch rows and the first
// column are read at opening; the other values stay in a memory copy of the
// file and one record at a time is fetched into row 0 of each column.
// Null bytes are fetched with their record, so nullable fields read right
// for every record.

#include <algorithm>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_string_pool.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file.h"

using namespace QemDbForm;

// Checks the headers, lets ReadBinary build everything but the values, then notes where each
// column's block starts. The memory copy is handed to onDemand_ only at the end, so after a failed
// opening FetchRecord returns 0.
int QemDb::OpenOnDemand(const QString& path, int* code)
{
    ProgressLevelScope silent(0);
    onDemand_.reset();
    QemDbLinkStamp::Move();
    onDemandColumns_.clear();
    onDemandNulls_.clear();
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    try {
        QemFileHeader common;
        if (!common.Read(file.get(), nullptr)) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        // Older versions are refused here, because fetching relies on the section table of the
        // current form.
        if (common.type != kQemFileDatabase || common.version < QemFileHeader::kVersion) {
            QemSetCode(code, kQemIoBadVersion);
            return 0;
        }
        uint8_t header[kHeaderSize];
        if (file->Read(header, kHeaderSize) != kHeaderSize) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        if (QemBytes::GetI32(header) != kHeaderSize) {
            QemSetCode(code, kQemIoDamaged);
            return 0;
        }
        QemSectionDesc d[kSectionCount];
        for (int i = 0; i < kSectionCount; ++i) d[i] = QemSectionDesc::Load(header + kTableAt + 24 * i);

        // Everything but the record values, as a header-first read does.
        file->SeekToBegin();
        readingOnDemand_ = true;
        // ReadBinary starts again from the common header, hence the rewind above.
        const int read = ReadBinary(file.get(), code, nullptr, kMaskHeaderOnly);
        readingOnDemand_ = false;
        if (!read) return 0;

        const Bounds b{0, file->GetLength()};
        const QemSectionDesc& vd = d[kValues];
        const int32_t fieldCount = GetFieldCount();
        std::vector<int64_t> entries;
        if (vd.count >= 0 && !vd.IsAbsent()) {
            if (!ReadOffsetTable(file.get(), b, vd, fieldCount, entries)) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            const int32_t n = vd.count;
            // Every stored cell takes at least a byte: a count beyond the
            // section is damage, not a reason to allocate.
            bool anyCells = false;
            for (const auto& f : fields_) anyCells |= f->GetValueSize() > 0 && f->Type != kFieldTextAttribB;
            // A section with n + 1 rows of at least one byte must be longer than n: with 100
            // bytes, 99 can pass and 100 is refused. Without stored cells the length proves
            // nothing, so a fixed limit applies.
            if (anyCells ? uint64_t(n) >= uint64_t(std::max<int64_t>(vd.length, 0))
                         : n > kMaxRecordsWithoutCells) {
                QemSetCode(code, kQemIoDamaged);
                return 0;
            }
            if (!EnsureSlots(n) || !SetRecordCount(n)) {
                QemSetCode(code, 90);
                return 0;
            }
            const std::vector<uint64_t> limits = BlockLimits(entries, 0, b.End(vd));
            onDemandColumns_.assign(size_t(fieldCount), 0);
            onDemandRawCircle_.assign(size_t(fieldCount), 0);
            for (int32_t i = 0; i < fieldCount; ++i) {
                // An entry of 0 or less means no stored block; the position stays 0 and
                // FetchRecord passes over the field.
                if (entries[size_t(i)] <= 0) continue;
                onDemandColumns_[size_t(i)] = uint64_t(entries[size_t(i)]);
                // Circles are stored either as whole cells or as shorter records, and the block
                // length tells which. With n = 2, a block of exactly 3 * 1528 = 4584 bytes holds
                // whole cells.
                onDemandRawCircle_[size_t(i)] =
                    limits[size_t(i)] - uint64_t(entries[size_t(i)]) == uint64_t(n + 1) * kCircleCellSize;
            }
            QemDbField* first = fieldCount > 0 ? fields_[0].get() : nullptr;
            // The first column is loaded for all rows, which is why FetchRecord starts at field 1.
            if (first && first->GetValueSize() > 0 && entries[0] > 0) {
                file->Seek(entries[0], CFile::begin);
                if (!ReadColumnBlock(file.get(), *first, false, n + 1, n + 1, limits[0]))
                    QemSetCode(code, kQemIoReadError);
            }
            const QemSectionDesc& nd = d[kNulls];
            // The entries vector is reused, which is fine because the column positions were copied
            // out above. An unusable null table is not an error; the positions simply stay unset.
            if (nd.count >= 0 && nd.offset > 0 && ReadOffsetTable(file.get(), b, nd, fieldCount, entries)) {
                onDemandNulls_.assign(size_t(fieldCount), 0);
                for (int32_t i = 0; i < fieldCount; ++i) {
                    const int64_t e = entries[size_t(i)];
                    // The block needs one byte for each of the n + 1 rows before the section ends;
                    // otherwise this field goes without stored null flags.
                    if (e <= 0 || uint64_t(n) + 1 > b.End(nd) - uint64_t(e)) continue;
                    onDemandNulls_[size_t(i)] = uint64_t(e);
                    // Null bytes are applied to all rows only for the first column, whose values
                    // are in memory too. Other fields get theirs with the fetched record.
                    if (i != 0) continue;
                    std::vector<uint8_t> bytes(size_t(n) + 1);
                    file->Seek(e, CFile::begin);
                    if (file->Read(bytes.data(), unsigned(bytes.size())) == bytes.size())
                        for (int32_t r = 0; r <= n; ++r) first->SetNull(r, bytes[size_t(r)]);
                }
            }
        }
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, 90);
    }
    SetModified(false);
    SetPathName(&path);
    // No valid record number is negative, so the first fetch cannot be mistaken for a record
    // already loaded.
    loadedRecord_ = -9999;
    onDemand_ = std::move(file);
    // Lookups into or from a database read on demand take the search.
    QemDbLinkStamp::Move();
    return 1;
}

// Brings record r into row 0 of the columns after the first and returns 1, or 0 when it cannot.
// Row 0 is shared by successive fetches, so a caller must use or copy the values before fetching
// another record.
int QemDb::FetchRecord(int32_t r)
{
    if (!onDemand_ || fields_.empty() || r < 0 || r > count_) return 0;
    // Asking for the same record again reads nothing, so changes made to row 0 in between are not
    // undone.
    if (r == loadedRecord_) return 1;
    CFile* file = onDemand_.get();
    try {
        for (size_t i = 1; i < fields_.size(); ++i) {
            QemDbField& f = *fields_[i];
            const int32_t size = f.GetValueSize();
            const uint64_t column = i < onDemandColumns_.size() ? onDemandColumns_[i] : 0;
            if (size <= 0 || f.Type == kFieldTextAttribB || column == 0) continue;
            uint8_t* row0 = f.GetCellPtr(0);
            if (!row0) continue;
            const int32_t storage = f.GetStorageType();
            // The pool readers below take the record number and start from the beginning of the
            // block; the other branches seek again to the exact cell.
            file->Seek(int64_t(column), CFile::begin);
            if (storage == 0) {
                f.EnsurePools();
                const uint32_t ref = f.GetStringPool()->ReadAt(file, r);
                // The cell of a text field holds a 4-byte pool reference, not the text itself.
                std::memcpy(row0, &ref, 4);
            } else if (storage == 30 || storage == 31) {
                f.EnsurePools();
                const int32_t handle = f.GetBlobPool()->ReadBlobAt(file, r);
                std::memcpy(row0, &handle, 4);
            } else if (storage == kFieldCircle && !onDemandRawCircle_[i]) {
                uint8_t record[kCircleRecordSize];
                file->Seek(int64_t(column + uint64_t(r) * kCircleRecordSize), CFile::begin);
                if (file->Read(record, kCircleRecordSize) != kCircleRecordSize) return 0;
                CircleRecordToCell(record, row0);
            } else {
                // Cells of fixed width are found by multiplication: record 5 of a 4-byte column
                // starts 20 bytes into its block.
                file->Seek(int64_t(column + uint64_t(r) * uint64_t(size)), CFile::begin);
                if (file->Read(row0, unsigned(size)) != unsigned(size)) return 0;
            }
            if (i < onDemandNulls_.size() && onDemandNulls_[i] > 0) {
                uint8_t flag = 0;
                file->Seek(int64_t(onDemandNulls_[i] + uint64_t(r)), CFile::begin);
                // The flag belongs to record r but is set on row 0, where the fetched value now
                // is.
                if (file->Read(&flag, 1) == 1) f.SetNull(0, flag);
            }
        }
    } catch (const CFileException&) {
        return 0;
    }
    loadedRecord_ = r;
    return 1;
}
