// The elevation project's files: the current binary form (header type 5,
// the 656-byte block, a mesh table and its sections, offsets from where the
// form starts) and the <QemHMeshProject> element.
//
// Every count read from a file is checked against the bytes it needs
// before anything is allocated; a colour-scale or view entry for a slot
// outside 0..255 is read and set aside, so the entries after it are read
// from their own place.

#include <algorithm>
#include <ctime>
#include <new>
#include <optional>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Typed copy of the settings at the head of the version-7 block. The defaults matter on writing:
// WriteBinaryEx sets neither Size nor the two Valid bytes, so they go to the file as 656, 1 and 1,
// and ReadBinary depends on all three.
struct ProjectBlock {
    int32_t Size = 656;
    int32_t MeshCount = 0;
    int32_t Compression = 1;
    uint8_t Display = 1;
    uint8_t DisplayValid = 1;
    uint8_t Transparency = 0;
    int32_t Alpha = 0;
    uint32_t TransparentColor = 0xFFFFFF;
    uint8_t Translucency = 0;
    uint8_t TranslucencyValid = 1;

    static constexpr int kSize = 656;
    // The section descriptors start here and run to the end of the block: 656 - 272 leaves 384
    // bytes, 24 for each of the 16. They are not in the field table, so they are stored and loaded
    // separately.
    static constexpr int kDescAt = 272;
};
// These byte offsets are the file format itself, so a new member needs an unused offset and no
// existing one may move. ReadBinary6 and ReadBinary5 read the same settings at the same offsets
// with bare numbers instead of this table.
constexpr QemField kProjectBlockFields[] = {
    QemF<&ProjectBlock::Size>("Size", 0),
    QemF<&ProjectBlock::MeshCount>("MeshCount", 4),
    QemF<&ProjectBlock::Compression>("Compression", 8),
    QemF<&ProjectBlock::Display>("Display", 12),
    QemF<&ProjectBlock::DisplayValid>("DisplayValid", 13),
    QemF<&ProjectBlock::Transparency>("Transparency", 14),
    QemF<&ProjectBlock::Alpha>("Alpha", 16),
    QemF<&ProjectBlock::TransparentColor>("TransparentColor", 20),
    QemF<&ProjectBlock::Translucency>("Translucency", 24),
    QemF<&ProjectBlock::TranslucencyValid>("TranslucencyValid", 25),
};
constexpr QemLayout<ProjectBlock> kProjectBlockLayout{"HMeshProjectBlock", ProjectBlock::kSize,
                                                      kProjectBlockFields};

// Positions in the descriptor array, shared by the version-7 and version-6 blocks, so renumbering
// one changes how both forms are read. Positions without a name are still stored, with a
// descriptor left at its defaults.
enum : int { kTitle = 0, kScales = 2, kViews = 3, kFrame = 4, kMerged = 5, kTiledPaths = 6, kDescCount = 16 };

// Returns 0 so that a reader can fail in one statement. Inside a ReadGuarded callback that 0
// becomes an optional that holds a value, which is different from the empty optional that means
// success.
int Fail(int* code, int value)
{
    QemSetCode(code, value);
    return 0;
}

bool Is(QStringView name, const char* what)
{
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// The section's bytes lie inside the file.
bool Inside(CFile* file, uint64_t start, const QemSectionDesc& d)
{
    // Each subtraction comes after the test that keeps it from wrapping below zero, so the order
    // of the conditions matters. With a file of 1000 bytes and start 100, a section at offset 300
    // may be at most 600 long: 300 <= 900 holds, then 600 <= 600 holds, while 601 is refused.
    const uint64_t length = file->GetLength();
    return d.offset >= 0 && d.length >= 0 && start <= length &&
           static_cast<uint64_t>(d.offset) <= length - start &&
           static_cast<uint64_t>(d.length) <= length - start - static_cast<uint64_t>(d.offset);
}

// Chooses which of the two record types ReadSlotEntries reads after each slot number.
enum SlotEntries { kScaleEntries, kViewEntries };

// count entries from `at`: an int32 slot number, then a colour scale or a
// view block of the form (7 current, 6, 5). A record read for a slot outside
// 0..255 is set aside, so the next entry is read from its own place; the
// first entry that does not read ends the list.
void ReadSlotEntries(QemHMeshMgr& p, CFile* file, uint64_t at, int32_t count, SlotEntries kind, int form)
{
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    uint8_t slot[4];
    // A zero or negative count reads nothing. A count larger than the real list does no harm to
    // memory, because nothing is allocated from it and the first short read returns.
    for (int32_t k = 0; k < count; ++k) {
        if (ReadFileBytes(file, slot, 4) != 4) return;
        const int32_t i = QemBytes::GetI32(slot);
        // Only noted here, not acted on: the record behind the slot number has a length known only
        // to its own reader, so it must be read even when the slot is refused.
        const bool kept = i >= 0 && i < QemHMeshMgr::kSlots;
        if (kind == kScaleEntries) {
            auto scale = std::make_unique<HMeshColorScale>();
            // Colour scales changed their form between 6 and 7, so forms 6 and 5 both go through
            // Read5.
            if (!(form == 7 ? scale->Read(file) : scale->Read5(file))) return;
            if (kept) p.SetColorScale(i, std::move(scale));
        } else {
            auto view = std::make_unique<H3DParams>();
            // Views changed one form earlier than the scales: forms 7 and 6 share ReadBlock and
            // only form 5 needs ReadBlock5.
            if (!(form == 5 ? view->ReadBlock5(file) : view->ReadBlock(file, 0))) return;
            if (kept) p.SetViewParams(i, std::move(view));
        }
    }
}

void ReadFrameRecord(QemHMeshMgr& p, CFile* file, uint64_t at)
{
    uint8_t frame[CoordInfoRecord::kSize];
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    // The record is loaded only when all of its bytes arrived; a short read leaves the frame as it
    // was.
    if (ReadFileBytes(file, frame, CoordInfoRecord::kSize) == CoordInfoRecord::kSize) p.Rec().Load(frame);
}

bool Inside(CFile* file, uint64_t start, const QemSectionDesc16& d)
{
    // Widens the 16-byte descriptor so that both forms go through the one set of range checks.
    QemSectionDesc wide;
    wide.count = d.count;
    wide.length = d.length;
    wide.offset = d.offset;
    return Inside(file, start, wide);
}

// This overload and the next give both descriptor types one name, which lets ReadSettingSections
// be a single template for the two block versions.
int ReadStringSectionOf(CFile* file, const QemSectionDesc& d, QString& text, uint64_t base)
{
    return ReadStringSection(file, d, text, base, 0);
}

int ReadStringSectionOf(CFile* file, const QemSectionDesc16& d, QString& text, uint64_t base)
{
    return ReadStringSection16(file, d, text, base, 0);
}

// Runs one of the binary reads: it ends with a result of its own (a failure,
// or an older form's reader's answer), or with none when it has read the
// set, which is then settled as just loaded. A file error fails it as a read
// error, a size too damaged to allocate as a damaged file.
template <class Read>
int ReadGuarded(QemHMeshMgr& m, int* code, Read&& read)
{
    try {
        // Tests whether there is a result, not whether it is non-zero, so a failure's 0 is
        // returned as well. Returning here skips the settling below; when an older reader gave the
        // answer, its own ReadGuarded has already done that and set the code.
        if (const std::optional<int> result = read()) return *result;
        // The frame is derived from the meshes, so it can be worked out only once the callback has
        // added them.
        m.UpdateFrame();
        m.SetModified(false);
    } catch (const CFileException&) {
        return Fail(code, kQemIoReadError);
    } catch (const std::bad_alloc&) {
        return Fail(code, kQemIoDamaged);
    }
    // Set at the very end of a successful read. This also replaces the bad-version code that a
    // newer reader leaves behind when it hands the file over to this one.
    QemSetCode(code, 0);
    m.SetLoadedTime(static_cast<int64_t>(std::time(nullptr)));
    return 1;
}

// The title, colour scales, views and frame, which the version-7 and the
// version-6 block hold alike (`form` is the form of the slot entries).
template <class Desc>
void ReadSettingSections(QemHMeshMgr& p, CFile* file, uint64_t start, const Desc (&d)[kDescCount], int form)
{
    // The title starts empty and is set whatever the read answers, so a title from an earlier load
    // is not kept on purpose.
    QString title;
    ReadStringSectionOf(file, d[kTitle], title, start);
    p.SetTitle(title);
    if (d[kScales].count > 0 && Inside(file, start, d[kScales]))
        ReadSlotEntries(p, file, start + d[kScales].offset, d[kScales].count, kScaleEntries, form);
    if (d[kViews].count > 0 && Inside(file, start, d[kViews]))
        ReadSlotEntries(p, file, start + d[kViews].offset, d[kViews].count, kViewEntries, form);
    // Needs the exact record size, so a frame section of another length is passed over and the
    // present frame stays.
    if (d[kFrame].length == CoordInfoRecord::kSize && Inside(file, start, d[kFrame]))
        ReadFrameRecord(p, file, start + d[kFrame].offset);
}

}  // namespace

// ---- writing -------------------------------------------------------------------------

int QemHMeshMgr::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    // With raw at 0, the Compression setting alone decides whether heights are compressed.
    return WriteBinaryEx(file, code, progress, 0);
}

// Works in two passes: it reserves room for the block and the mesh table, writes the sections one
// after another while noting where each lies, then goes back and fills in the reserved room. Any
// failure that throws ends in the catch below, which turns it into a code and the return value.
int QemHMeshMgr::WriteBinaryEx(CFile* file, int* code, ZuProgress* progress, int raw)
{
    QemSetCode(code, 0);
    if (!file) return Fail(code, kQemIoWriteError);
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader header(kQemFileMeshProject);
        const QString password = GetPassword();
        header.SetString4(&password);
        // Thrown rather than returned, so that failures reported by a result and failures of the
        // file itself leave by the same route.
        if (!header.Write(file)) throw CFileException(CFileException::genericException, -1);
        const uint64_t blockAt = file->GetPosition();
        const int32_t n = GetMeshCount();
        // Both buffers start as zeros and are written once only to hold the place. The table
        // directly follows the block because the readers expect it there, before the first
        // section.
        std::vector<uint8_t> block(ProjectBlock::kSize),
            table(static_cast<size_t>(n) * QemSectionDesc::kSize);
        file->Write(block.data(), ProjectBlock::kSize);
        if (n > 0) WriteFileBytes(file, table.data(), static_cast<int64_t>(table.size()));

        QemSectionDesc d[kDescCount];
        // begin and end must enclose exactly the bytes of one section. Offsets count from start,
        // not from the beginning of the file, so the form can be embedded in a larger file: with
        // start 100, a section from position 1000 to 1250 gets offset 900 and length 250.
        const auto begin = [&](QemSectionDesc& s, int32_t count) {
            s.count = count;
            s.offset = static_cast<int64_t>(file->GetPosition() - start);
        };
        const auto end = [&](QemSectionDesc& s) {
            s.length = static_cast<int64_t>(file->GetPosition() - start) - s.offset;
        };
        const QString title = GetTitle();
        WriteStringSection(file, d[kTitle], &title, start, 0);

        // The count goes into the descriptor before the entries are written, and ReadSlotEntries
        // reads that many, so it must use the same test for a filled slot as the loops below.
        const auto filled = [](const auto& slotTable) {
            return static_cast<int32_t>(
                std::count_if(slotTable.begin(), slotTable.end(), [](const auto& s) { return !!s; }));
        };
        uint8_t slot[4];
        begin(d[kScales], filled(scales_));
        for (int i = 0; i < kSlots; ++i) {
            if (!scales_[static_cast<size_t>(i)]) continue;
            // Empty slots are skipped, so each entry carries its slot number; slots 0 and 4 alone
            // give a count of 2 and the numbers 0 and 4.
            QemBytes::PutI32(slot, i);
            file->Write(slot, 4);
            if (!scales_[static_cast<size_t>(i)]->Write(file))
                throw CFileException(CFileException::genericException, -1);
        }
        end(d[kScales]);
        begin(d[kViews], filled(views_));
        for (int i = 0; i < kSlots; ++i) {
            if (!views_[static_cast<size_t>(i)]) continue;
            QemBytes::PutI32(slot, i);
            file->Write(slot, 4);
            if (!views_[static_cast<size_t>(i)]->WriteBlock(file))
                throw CFileException(CFileException::genericException, -1);
        }
        end(d[kViews]);
        uint8_t frame[CoordInfoRecord::kSize];
        Rec().Store(frame);
        begin(d[kFrame], 1);
        file->Write(frame, CoordInfoRecord::kSize);
        end(d[kFrame]);
        if (mergedMesh_) {
            begin(d[kMerged], 1);
            // A merged mesh that does not write fails nothing else: count 0 makes ReadBinary pass
            // it over, since it accepts only a count of 1. The end call still covers whatever
            // bytes were written.
            if (!mergedMesh_->WriteBinary(file, 0)) d[kMerged].count = 0;
            end(d[kMerged]);
        }
        if (!tiled_.empty()) {
            const auto count = static_cast<int32_t>(tiled_.size());
            begin(d[kTiledPaths], count);
            const uint64_t pathTableAt = file->GetPosition();
            // The path section starts with its own table of descriptors, reserved here and filled
            // in after the strings. The strings' offsets count from start, like all others in this
            // form, and not from this table.
            std::vector<uint8_t> paths(static_cast<size_t>(count) * QemSectionDesc::kSize);
            WriteFileBytes(file, paths.data(), static_cast<int64_t>(paths.size()));
            for (int32_t i = 0; i < count; ++i) {
                QemSectionDesc p;
                // Only the path of a tiled mesh is stored; ReadBinary opens it again from there.
                // The qualified call takes the path as QemBase gives it, even if a derived class
                // overrides the method.
                const QString path = tiled_[static_cast<size_t>(i)]->QemBase::GetPathName();
                WriteStringSection(file, p, &path, start, 0);
                p.Store(paths.data() + static_cast<size_t>(i) * QemSectionDesc::kSize);
            }
            // The end call below and the sections after it take the current file position, so they
            // rely on WriteBack leaving it behind the last string.
            WriteBack(file, pathTableAt, paths.data(), static_cast<unsigned>(paths.size()));
            end(d[kTiledPaths]);
        }
        // Uncompressed heights are written either on the caller's request or because the project's
        // own Compression is 0.
        const bool store = raw || Compression == 0;
        for (int32_t i = 0; i < n; ++i) {
            QemSectionDesc entry;
            begin(entry, 1);
            // One mesh that does not write does not stop the rest. Its table entry stays in place
            // with count 0, which the reader skips, so the table keeps n entries.
            if (!meshes_[static_cast<size_t>(i)]->WriteBinary(file, store ? 1 : 0)) entry.count = 0;
            end(entry);
            entry.Store(table.data() + static_cast<size_t>(i) * QemSectionDesc::kSize);
            if (progress) progress->SetPos(i + 1, n);
        }

        // Filled last, when every descriptor and table entry is known. Display, TransparencySwitch
        // and TranslucencyMode are stored in one byte each, so only values from 0 to 255 come back
        // unchanged.
        ProjectBlock b;
        b.MeshCount = n;
        b.Compression = Compression;
        b.Display = static_cast<uint8_t>(Display);
        b.Transparency = static_cast<uint8_t>(TransparencySwitch);
        b.Alpha = Alpha;
        b.TransparentColor = TransparentColor;
        b.Translucency = static_cast<uint8_t>(TranslucencyMode);
        QemWrite(kProjectBlockLayout, b, block.data());
        for (int k = 0; k < kDescCount; ++k)
            d[k].Store(block.data() + ProjectBlock::kDescAt + k * QemSectionDesc::kSize);
        // Block and table lie next to each other in the file, so they are joined and written back
        // in one piece at blockAt.
        block.insert(block.end(), table.begin(), table.end());
        WriteBack(file, blockAt, block.data(), static_cast<unsigned>(block.size()));
    } catch (...) {
        return QemWriteFailure(code);
    }
    // Reached only when everything was written; after a failure the project keeps its modified
    // state.
    SetModified(false);
    return 1;
}

// ---- reading -------------------------------------------------------------------------

int QemHMeshMgr::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    return ReadGuarded(*this, code, [&]() -> std::optional<int> {
        const uint64_t start = file->GetPosition();
        QemFileHeader header;
        if (!header.Read(file, nullptr) || header.type != kQemFileMeshProject || header.version < 0x600) {
            // An older form: the next reader decides.
            QemSetCode(code, kQemIoBadVersion);
            // The header read has moved the position, and the older reader must see the same
            // header from its first byte.
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            return ReadBinary6(file, code, progress);
        }
        uint8_t bytes[ProjectBlock::kSize];
        if (ReadFileBytes(file, bytes, ProjectBlock::kSize) != ProjectBlock::kSize)
            return Fail(code, kQemIoReadError);
        if (QemBytes::GetI32(bytes) != ProjectBlock::kSize) return Fail(code, kQemIoDamaged);
        ProjectBlock b;
        QemRead(kProjectBlockLayout, bytes, b);
        // The table must fit in what follows the block.
        const uint64_t length = file->GetLength(), here = file->GetPosition();
        // The product is formed in 64 bits, so a huge count cannot wrap into a small one. A
        // negative count is reported as damage, a table longer than the rest of the file as a read
        // error.
        if (b.MeshCount < 0 || here > length ||
            static_cast<uint64_t>(b.MeshCount) * QemSectionDesc::kSize > length - here)
            return Fail(code, b.MeshCount < 0 ? kQemIoDamaged : kQemIoReadError);
        std::vector<uint8_t> table(static_cast<size_t>(b.MeshCount) * QemSectionDesc::kSize);
        if (ReadFileBytes(file, table.data(), static_cast<int64_t>(table.size())) !=
            static_cast<int64_t>(table.size()))
            return Fail(code, kQemIoReadError);
        QemSectionDesc d[kDescCount];
        for (int k = 0; k < kDescCount; ++k)
            d[k] = QemSectionDesc::Load(bytes + ProjectBlock::kDescAt + k * QemSectionDesc::kSize);

        ReadSettingSections(*this, file, start, d, 7);
        // Held aside until all AddMesh calls are done, so that nothing done while adding meshes
        // can touch it. The later assignment also clears an earlier merged mesh when the file has
        // none.
        std::unique_ptr<QemHMesh> merged;
        if (d[kMerged].count == 1 && Inside(file, start, d[kMerged])) {
            file->Seek(static_cast<int64_t>(start) + d[kMerged].offset, CFile::begin);
            auto mesh = std::make_unique<QemHMesh>();
            if (mesh->ReadBinary(file, 1)) merged = std::move(mesh);
        }
        // Besides lying inside the file, the section must be long enough for its table of
        // descriptors, which bounds the allocation below by the size of the file.
        if (d[kTiledPaths].count > 0 && Inside(file, start, d[kTiledPaths]) &&
            int64_t{d[kTiledPaths].count} * QemSectionDesc::kSize <= d[kTiledPaths].length) {
            tiled_.clear();
            std::vector<uint8_t> paths(static_cast<size_t>(d[kTiledPaths].count) * QemSectionDesc::kSize);
            file->Seek(static_cast<int64_t>(start) + d[kTiledPaths].offset, CFile::begin);
            if (ReadFileBytes(file, paths.data(), static_cast<int64_t>(paths.size())) ==
                static_cast<int64_t>(paths.size())) {
                // Stored paths are looked up with the project file's own path as the base.
                const QString base = file->GetFilePath();
                for (int32_t i = 0; i < d[kTiledPaths].count; ++i) {
                    QString path;
                    ReadStringSection(file,
                                      QemSectionDesc::Load(paths.data() + size_t(i) * QemSectionDesc::kSize),
                                      path, start, 0);
                    if (path.isEmpty()) continue;
                    auto tiled = std::make_unique<QemHWMesh>();
                    // A tiled mesh that cannot be opened is left out without failing the project,
                    // so fewer may be held afterwards than the file lists.
                    if (tiled->Open(ZuPath::LocateFile(path, base))) tiled_.push_back(std::move(tiled));
                }
            }
        }
        for (int32_t i = 0; i < b.MeshCount; ++i) {
            const QemSectionDesc entry =
                QemSectionDesc::Load(table.data() + size_t(i) * QemSectionDesc::kSize);
            // An entry with count 0 stands for a mesh that was not written. It is skipped, but the
            // progress below still counts it.
            if (entry.count != 0 && Inside(file, start, entry)) {
                file->Seek(static_cast<int64_t>(start) + entry.offset, CFile::begin);
                auto mesh = std::make_unique<QemHMesh>();
                // Meshes of another frame type than the first are left out,
                // as the other readers do.
                if (mesh->ReadBinary(file, 1)) AddMesh(mesh);
            }
            if (progress) progress->SetPos(i + 1, b.MeshCount);
        }
        mergedMesh_ = std::move(merged);
        SetModified(false);
        // A project with tiled meshes alone is accepted, unlike in the two older readers. The
        // block's settings are taken over only after this test, so a file without any mesh leaves
        // them as they were.
        if (!HasMeshes()) return Fail(code, kQemIoDamaged);
        Compression = b.Compression;
        Alpha = b.Alpha;
        TranslucencyMode = b.Translucency;
        // When the file marks its translucency byte as not valid, a positive Alpha alone switches
        // translucency on: Alpha 40 with the valid byte 0 gives mode 1, Alpha 0 keeps the stored
        // byte.
        if (b.TranslucencyValid == 0 && b.Alpha > 0) TranslucencyMode = 1;
        TransparencySwitch = b.Transparency;
        TransparentColor = b.TransparentColor;
        if (b.DisplayValid == 1) Display = b.Display;
        // The empty result tells ReadGuarded to work out the frame and report success.
        return std::nullopt;
    });
}

// ---- older forms ---------------------------------------------------------------------

namespace {

// The settings and table of a version-6 block (528 bytes, 16-byte descriptors at 272).
constexpr int kBlock6Size = 528, kBlock6DescAt = 272;
// A version-5 block (512 bytes; four {count or length, absolute offset} entries at 256).
constexpr int kBlock5Size = 512, kBlock5EntriesAt = 256;
// The file-type field of the identification record.
constexpr int kLegacyKindAt = 4;

}  // namespace

int QemHMeshMgr::ReadBinary6(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    return ReadGuarded(*this, code, [&]() -> std::optional<int> {
        const uint64_t start = file->GetPosition();
        QemFileHeader6 header;
        // The version is compared as unsigned, so a negative value counts as a very large one and
        // stays with this reader instead of going on to ReadBinary5.
        if (!header.Read(file, nullptr) || header.type != kQemFileMeshProject ||
            static_cast<uint32_t>(header.version) < 0x600u) {
            QemSetCode(code, kQemIoBadVersion);
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            return ReadBinary5(file, code, progress);
        }
        uint8_t bytes[kBlock6Size];
        if (ReadFileBytes(file, bytes, kBlock6Size) != kBlock6Size) return Fail(code, kQemIoReadError);
        if (QemBytes::GetI32(bytes) != kBlock6Size) return Fail(code, kQemIoDamaged);
        const int32_t n = QemBytes::GetI32(bytes + 4);
        const uint64_t length = file->GetLength(), here = file->GetPosition();
        if (n < 0) return Fail(code, kQemIoDamaged);
        if (here > length || static_cast<uint64_t>(n) * QemSectionDesc16::kSize > length - here)
            return Fail(code, kQemIoReadError);
        std::vector<uint8_t> table(static_cast<size_t>(n) * QemSectionDesc16::kSize);
        if (ReadFileBytes(file, table.data(), static_cast<int64_t>(table.size())) !=
            static_cast<int64_t>(table.size()))
            return Fail(code, kQemIoReadError);
        // Sixteen descriptors of 16 bytes fill the block from 272 to its end at 528.
        QemSectionDesc16 d[kDescCount];
        for (int k = 0; k < kDescCount; ++k)
            d[k] = QemSectionDesc16::Load(bytes + kBlock6DescAt + k * QemSectionDesc16::kSize);
        ReadSettingSections(*this, file, start, d, 6);
        std::unique_ptr<QemHMesh> merged;
        // Only the section's start has to lie inside the file here; its length is not consulted,
        // and the mesh's reader finds its own end. Taking the smaller of start and length keeps
        // the subtraction from wrapping.
        if (d[kMerged].count == 1 && d[kMerged].offset >= 0 &&
            static_cast<uint64_t>(d[kMerged].offset) < length - std::min(start, length)) {
            file->Seek(static_cast<int64_t>(start) + d[kMerged].offset, CFile::begin);
            auto mesh = std::make_unique<QemHMesh>();
            if (mesh->ReadBinary6(file)) merged = std::move(mesh);
        }
        for (int32_t i = 0; i < n; ++i) {
            const QemSectionDesc16 entry =
                QemSectionDesc16::Load(table.data() + size_t(i) * QemSectionDesc16::kSize);
            if (entry.count != 0 && entry.offset >= 0 &&
                static_cast<uint64_t>(entry.offset) < length - std::min(start, length)) {
                file->Seek(static_cast<int64_t>(start) + entry.offset, CFile::begin);
                auto mesh = std::make_unique<QemHMesh>();
                if (mesh->ReadBinary6(file)) AddMesh(mesh);
            }
            if (progress) progress->SetPos(i + 1, n);
        }
        mergedMesh_ = std::move(merged);
        SetModified(false);
        if (meshes_.empty()) return Fail(code, kQemIoDamaged);
        // The same offsets as in kProjectBlockFields. This form's translucency is not read, so
        // TranslucencyMode keeps its present value.
        Compression = QemBytes::GetI32(bytes + 8);
        if (bytes[13] == 1) Display = bytes[12];
        TransparencySwitch = bytes[14];
        Alpha = QemBytes::GetI32(bytes + 16);
        TransparentColor = static_cast<uint32_t>(QemBytes::GetI32(bytes + 20));
        return std::nullopt;
    });
}

int QemHMeshMgr::ReadBinary5(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    return ReadGuarded(*this, code, [&]() -> std::optional<int> {
        uint8_t id[kLegacyFileIdSize];
        if (ReadFileBytes(file, id, kLegacyFileIdSize) != kLegacyFileIdSize)
            return Fail(code, kQemIoReadError);
        // The last reader in the chain: a file it does not recognise has no further form to try,
        // so the bad-version code is final.
        if (!CheckLegacyFileId(id) || QemBytes::GetI32(id + kLegacyKindAt) != kLegacyKindMeshProject)
            return Fail(code, kQemIoBadVersion);
        uint8_t bytes[kBlock5Size];
        if (ReadFileBytes(file, bytes, kBlock5Size) != kBlock5Size) return Fail(code, kQemIoReadError);
        if (QemBytes::GetI32(bytes) != kBlock5Size) return Fail(code, kQemIoDamaged);
        const int32_t n = QemBytes::GetI32(bytes + 4);
        // Field 0 is the count or length of entry k and field 4 its offset. For example, entry(2,
        // 4) reads the colour scales' offset at byte 256 + 16 + 4 = 276.
        const auto entry = [&](int k, int field) {
            return QemBytes::GetI32(bytes + kBlock5EntriesAt + k * 8 + field);
        };
        const uint64_t length = file->GetLength();
        // Offsets in this form are absolute.
        const auto at = [&](int32_t offset, int64_t bytesThere) {
            // Offset 0 means that the part is absent. With a file of 1000 bytes, offset 900 has
            // room for 100 bytes but not for 101; asking for 0 bytes tests only the offset itself.
            return offset > 0 && static_cast<uint64_t>(offset) <= length &&
                   bytesThere <= static_cast<int64_t>(length - static_cast<uint64_t>(offset));
        };
        const int32_t titleLength = entry(0, 0), titleAt = entry(0, 4);
        if (titleLength > 0 && at(titleAt, titleLength)) {
            // The title is cut at 65536 bytes, which limits the allocation, and then shrunk to the
            // bytes that were really read.
            QByteArray text(std::min(titleLength, 65536), '\0');
            file->Seek(titleAt, CFile::begin);
            text.resize(ReadFileBytes(file, text.data(), text.size()));
            SetTitle(ZuStr::AnsiToCString(text.constData()));
        }
        // The mesh positions are plain int32 values, four bytes each. Their table must lie wholly
        // in the file before a buffer for it is allocated.
        if (n < 0 || !at(entry(1, 4), int64_t{n} * 4)) return Fail(code, kQemIoDamaged);
        std::vector<uint8_t> positions(static_cast<size_t>(n) * 4);
        file->Seek(entry(1, 4), CFile::begin);
        if (ReadFileBytes(file, positions.data(), static_cast<int64_t>(positions.size())) !=
            static_cast<int64_t>(positions.size()))
            return Fail(code, kQemIoReadError);
        // For the scales and views only the start of the list is tested; ReadSlotEntries stops by
        // itself when the file ends.
        if (at(entry(2, 4), 0)) ReadSlotEntries(*this, file, entry(2, 4), entry(2, 0), kScaleEntries, 5);
        if (at(entry(3, 4), 0)) ReadSlotEntries(*this, file, entry(3, 4), entry(3, 0), kViewEntries, 5);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t position = QemBytes::GetI32(positions.data() + size_t(i) * 4);
            if (at(position, 0)) {
                file->Seek(position, CFile::begin);
                auto mesh = std::make_unique<QemHMesh>();
                if (mesh->ReadBinary5(file)) AddMesh(mesh);
            }
            if (progress) progress->SetPos(i + 1, n);
        }
        SetModified(false);
        // Only ordinary meshes can satisfy this form, as it reads no tiled ones. Settings are
        // again taken after the test.
        if (meshes_.empty()) return Fail(code, kQemIoDamaged);
        Compression = QemBytes::GetI32(bytes + 8);
        if (bytes[13] == 1) Display = bytes[12];
        return std::nullopt;
    });
}

// ---- XML -----------------------------------------------------------------------------

int QemHMeshMgr::WriteXml(ZuXmlWriter* writer, int level, ZuProgress* /*progress*/)
{
    // Without a writer there is nothing to do, and that counts as success.
    if (!writer) return 1;
    const int l = level + 1;
    writer->Printf(level, u"<QemHMeshProject>");
    writer->WriteVersionTag(l);
    writer->Printf(l, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    CoordInfo::WriteXml(*writer, l);
    // The element holds the title, the frame and these meshes. Colour scales, views, the merged
    // and tiled meshes and the display settings are not written, so only the binary form carries
    // them.
    for (const auto& mesh : meshes_) mesh->WriteXml(writer, l);
    writer->Printf(level, u"</QemHMeshProject>\r\n");
    return 1;
}

// Returns 1 for an element it has dealt with and 0 for one that is not its own. The project
// element itself settles the load through OnXmlLoaded; the others are accepted only inside a
// QemHMeshProject element.
int QemHMeshMgr::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QStringView name = element->GetNameView();
    if (Is(name, "QemHMeshProject")) {
        OnXmlLoaded(parser);
        return 1;
    }
    if (!parser || !parser->IsInsideElement(u"QemHMeshProject", 1)) return 0;
    if (Is(name, "Title")) {
        // Setting the title during a load is not an edit, so the modified state from before is put
        // back.
        const bool wasModified = IsModified();
        SetTitle(ZuXml::ElementString(element));
        SetModified(wasModified);
        return 1;
    }
    if (Is(name, "CoordInfo")) {
        CoordInfo::ReadXml(element);
        // ReadXml fills in the frame's stored values; Recalc then brings what depends on them up
        // to date.
        Recalc();
        return 1;
    }
    if (Is(name, "QemHMesh")) {
        auto mesh = std::make_unique<QemHMesh>();
        // A mesh that does not read, or that AddMesh refuses, is deleted at the end of this block.
        // The element still counts as dealt with, so loading goes on.
        if (mesh->ReadXml(element, parser)) AddMesh(mesh);
        return 1;
    }
    return 0;
}

// Nothing is needed at the start or end of a child, since ReadXmlElement handles each child
// element as a whole.
void QemHMeshMgr::OnXmlChildBegin(ZuXmlElement*, QemBaseParser*) {}

void QemHMeshMgr::OnXmlChildEnd(ZuXmlElement*, QemBaseParser*) {}

void QemHMeshMgr::OnXmlLoaded(QemBaseParser*)
{
    SetModified(false);
    // Works out the frame from the meshes added so far, so it must not run before the QemHMesh
    // elements have been read.
    UpdateFrame();
}
