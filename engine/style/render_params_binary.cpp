// The binary form of the drawing parameters (file type 10): the common
// header, a 1040-byte main block of 32 section descriptors, then the title,
// the five tables (a pointer table and the entries each), the frame, the
// palette block, the spare values and the object's string map, XML object
// and key pairs. Offsets count from the object's first byte (P0), so the
// form may sit inside a larger file.

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entry_io.h"
#include "engine/style/style_services.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// The main block is a 16-byte prefix (its own size, version 7, the caption-extension flag and four
// zero bytes), then the section descriptors from byte 16. The size leaves 1040 - 16 = 1024 bytes
// for them. The reader rejects a block whose size or version differs, so changing either constant
// makes existing files unreadable.
constexpr int kMainBlockSize = 1040;
constexpr int kMainBlockVersion = 7;
constexpr int kDescriptorsAt = 16;
// Bytes per pointer-table entry: a 4-byte entry size, a 4-byte 1 that ReadTable does not look at,
// and an 8-byte offset from P0.
constexpr int kPointerSize = 16;
constexpr int kSpareBlockSize = 64;
// Limits on the counts ReadPaletteBlock accepts. 9999 references still pass, but the width limit
// is exclusive: 999 widths are read and 1000 are skipped.
constexpr int32_t kMaxPaletteRefs = 9999;
constexpr int32_t kMaxColumnWidths = 1000;
// The first version of the current header.
constexpr int32_t kFirstCurrentVersion = 1792;

// Slot numbers in the main block's descriptor array. They are part of the file format: a new
// section needs a free slot, and renumbering would make existing files read the wrong sections.
enum Descriptor : int {
    kTitle = 0,
    kArcPens = 1,
    kPolBrushes = 2,
    kPntPats = 3,
    kArcArrows = 4,
    kTextBoxes = 5,
    kFrame = 10,
    kPalette = 11,
    kSpare = 12,
    kStringMap = 13,
    kXmlObject = 14,
    kKeyPairs = 15,
};

// Set through SetOlderFormReader. While it is null, ReadBinaryEx answers 0 for a file whose header
// is not the current one.
RenderParams::OlderFormReader g_olderReader = nullptr;

void Write(CFile* file, const QByteArray& bytes)
{
    if (!bytes.isEmpty()) file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
}

// Reads exactly `size` bytes at the current position.
bool ReadExact(CFile* file, void* out, int64_t size)
{
    // Read takes a 32-bit count, so larger sizes are refused before the cast: 4294967296 would
    // otherwise turn into a request for 0 bytes. A short read counts as failure.
    return size >= 0 && size <= UINT32_MAX && file->Read(out, static_cast<unsigned>(size)) == uint64_t(size);
}

// Leaves v unchanged when fewer than four bytes can be read.
bool ReadI32(CFile* file, int32_t& v)
{
    uint8_t b[4];
    if (!ReadExact(file, b, 4)) return false;
    v = GetI32(b);
    return true;
}

// True only when the file really ends up at the requested position.
bool SeekTo(CFile* file, uint64_t position)
{
    return file->Seek(static_cast<int64_t>(position), CFile::begin) == position;
}

// One table: a pointer table of {entry bytes, 1, offset from P0}, then the
// entries; the descriptor covers both.
template <class Entry, class WriteEntry>
void WriteTable(CFile* file, QemSectionDesc& desc, const std::vector<Entry>& table, uint64_t p0,
                WriteEntry write)
{
    // An empty table writes no bytes and leaves its descriptor untouched.
    if (table.empty()) return;
    const uint64_t start = file->GetPosition();
    // Entry sizes and offsets are known only after the entries are written, so a zeroed pointer
    // table reserves the space first and is overwritten at the end. With two entries of 100 and
    // 120 bytes and a table at P0 + 2000, the pointers take 32 bytes, the entries start at offsets
    // 2032 and 2132, and the descriptor gets count 2, length 252 and offset 2000.
    QByteArray pointers(static_cast<qsizetype>(table.size() * kPointerSize), '\0');
    Write(file, pointers);
    auto* p = reinterpret_cast<uint8_t*>(pointers.data());
    for (size_t i = 0; i < table.size(); ++i) {
        const uint64_t at = file->GetPosition();
        // The true asks for the caption extension. It must agree with the flag WriteBody stores at
        // byte 8 of the main block, which tells the reader how to parse each entry.
        const QByteArray entry = write(RecordOf(table[i]), true);
        Write(file, entry);
        PutI32(p + kPointerSize * i, static_cast<int32_t>(entry.size()));
        PutI32(p + kPointerSize * i + 4, 1);
        PutI64(p + kPointerSize * i + 8, static_cast<int64_t>(at - p0));
    }
    // Taken before WriteBack moves about in the file, since the descriptor's length runs from the
    // pointer table to the end of the last entry.
    const uint64_t end = file->GetPosition();
    WriteBack(file, start, pointers.constData(), static_cast<unsigned>(pointers.size()));
    desc.count = static_cast<int32_t>(table.size());
    desc.length = static_cast<int64_t>(end - start);
    desc.offset = static_cast<int64_t>(start - p0);
}

// Reads a table's entries; those that do not read are left out.
template <class Entry, class ReadEntry>
void ReadTable(CFile* file, const QemSectionDesc& desc, std::vector<Entry>& table, uint64_t p0,
               bool extension, ReadEntry read)
{
    // The old entries go first, so a section that turns out to be unusable leaves an empty table,
    // not the previous content.
    table.clear();
    if (desc.count <= 0 || desc.offset < 0) return;
    const uint64_t length = file->GetLength();
    const uint64_t start = p0 + uint64_t(desc.offset);
    if (start >= length || !SeekTo(file, start)) return;
    // The descriptor's count is capped by the pointers that fit in the rest of the file, so a
    // damaged count cannot cause a huge allocation. With 100 bytes left and a count of 10, six
    // pointers are read.
    const uint64_t fits = (length - start) / kPointerSize;
    const size_t count = size_t(std::min<uint64_t>(uint64_t(desc.count), fits));
    std::vector<uint8_t> pointers(count * kPointerSize);
    if (!ReadExact(file, pointers.data(), int64_t(pointers.size()))) return;
    table.resize(count);
    size_t kept = 0;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pointers.data() + kPointerSize * i;
        const int64_t size = GetI32(p);
        const int64_t offset = GetI64(p + 8);
        // The offset is checked before it is subtracted; otherwise the unsigned difference could
        // wrap round and let an entry beyond the end of the file through.
        if (size <= 0 || offset < 0 || uint64_t(offset) > length - p0 ||
            uint64_t(size) > length - p0 - uint64_t(offset))
            continue;
        bytes.resize(size_t(size));
        if (!SeekTo(file, p0 + uint64_t(offset)) || !ReadExact(file, bytes.data(), size)) continue;
        // A fresh entry per round keeps half-filled data from a failed read out of the table. Good
        // entries are packed to the front through `kept`, so file order survives but positions
        // after a dropped entry move down.
        Entry entry;
        if (!read(bytes.data(), size, extension, RecordOf(entry))) continue;
        table[kept++] = std::move(entry);
    }
    table.resize(kept);
}

}  // namespace

void RenderParams::SetOlderFormReader(OlderFormReader reader) { g_olderReader = reader; }

// ---- writing ----

int RenderParams::WriteBinary(CFile* file, int* code, ZuProgress*)
{
    return WriteBinaryEx(file, code, kSelectAll);
}

// Clears the modified flag only after a complete write; after a failure the object still counts as
// modified.
int RenderParams::WriteBinaryEx(CFile* file, int* code, int flags)
{
    if (!WriteBody(file, code, flags)) return 0;
    SetModified(false);
    return 1;
}

// Writes from the current position, which becomes P0. Exceptions from the file or the section
// writers end here and become a 0 result through QemWriteFailure. A null file gives 0 without
// setting a code.
int RenderParams::WriteBody(CFile* file, int* code, int flags)
{
    if (!file) return 0;
    try {
        const uint64_t p0 = file->GetPosition();
        QemFileHeader header(kQemFileRenderParams);
        if (!header.Write(file)) throw CFileException();
        // The main block goes out now without descriptors, to hold its place, and is written again
        // at blockAt once each section's offset is known.
        const uint64_t blockAt = file->GetPosition();
        uint8_t block[kMainBlockSize] = {};
        PutI32(block, kMainBlockSize);
        PutI32(block + 4, kMainBlockVersion);
        PutI32(block + 8, 1);  // entries carry the caption extension
        file->Write(block, kMainBlockSize);

        QemSectionDesc desc[QemFileHeader::kSectionCount];
        const QString title = GetTitle();
        WriteStringSection(file, desc[kTitle], &title, p0, 0);
        if (flags & kSelectArcPens) WriteTable(file, desc[kArcPens], arcPens_, p0, WriteArcPenEntry);
        if (flags & kSelectPolBrushes)
            WriteTable(file, desc[kPolBrushes], polBrushes_, p0, WritePolBrushEntry);
        if (flags & kSelectPntPats) WriteTable(file, desc[kPntPats], pntPats_, p0, WritePntPatEntry);
        if (flags & kSelectArcArrows) WriteTable(file, desc[kArcArrows], arcArrows_, p0, WritePntPatEntry);
        if (flags & kSelectTextBoxes) WriteTable(file, desc[kTextBoxes], textBoxes_, p0, WritePntPatEntry);
        if (flags & kSelectFrame) {
            uint8_t record[CoordInfoRecord::kSize];
            Rec().Store(record);
            // The initialiser's order is count, an unused 0, length, offset. The reader only tests
            // that the count is above 0, so the record size serves as the count here and 1 does
            // for the palette block.
            desc[kFrame] = {CoordInfoRecord::kSize, 0, CoordInfoRecord::kSize,
                            int64_t(file->GetPosition() - p0)};
            file->Write(record, CoordInfoRecord::kSize);
        }
        if (flags & kSelectPalette) {
            const uint64_t at = file->GetPosition();
            WritePaletteBlock(file);
            desc[kPalette] = {1, 0, int64_t(file->GetPosition() - at), int64_t(at - p0)};
            // The spare block starts with its own size, which the reader checks, and holds spareB_
            // at byte 16 before spareA_ at byte 20. It is written and read under the palette's
            // selection bit.
            uint8_t spare[kSpareBlockSize] = {};
            PutI32(spare, kSpareBlockSize);
            PutI32(spare + 16, spareB_);
            PutI32(spare + 20, spareA_);
            desc[kSpare] = {kSpareBlockSize, 0, kSpareBlockSize, int64_t(file->GetPosition() - p0)};
            file->Write(spare, kSpareBlockSize);
        }
        // These three sections do not depend on the selection flags. The string map is always
        // written, the XML object and the key pairs only when there are some.
        WriteStringMapSection(file, desc[kStringMap], p0);
        if (GetXmlObject()) WriteXmlObjectSection(file, desc[kXmlObject], p0);
        if (!GetKeyPairs().empty()) WriteKeyPairSection(file, desc[kKeyPairs], p0);

        for (int k = 0; k < QemFileHeader::kSectionCount; ++k)
            desc[k].Store(block + kDescriptorsAt + QemSectionDesc::kSize * k);
        WriteBack(file, blockAt, block, kMainBlockSize);
    } catch (...) {
        return QemWriteFailure(code);
    }
    return 1;
}

// Layout: reference count, references, width count, widths, window block, with no padding. Three
// references and two widths take 8 + 4 * 5 = 28 bytes before the window. ReadPaletteBlock walks
// the same order, so both must change together.
void RenderParams::WritePaletteBlock(CFile* file)
{
    QByteArray bytes;
    bytes.reserve(
        static_cast<qsizetype>(8 + 4 * (idList_.size() + columnWidth_.size()) + PaletteWindow::kSize));
    auto put = [&bytes](int32_t v) {
        uint8_t b[4];
        PutI32(b, v);
        bytes.append(reinterpret_cast<const char*>(b), 4);
    };
    put(static_cast<int32_t>(idList_.size()));
    for (int32_t ref : idList_) put(ref);
    put(static_cast<int32_t>(columnWidth_.size()));
    for (int32_t w : columnWidth_) put(w);
    uint8_t window[PaletteWindow::kSize];
    PaletteWindowToBytes(paletteWindow_, window);
    bytes.append(reinterpret_cast<const char*>(window), PaletteWindow::kSize);
    Write(file, bytes);
}

// ---- reading ----

int RenderParams::ReadBinary(CFile* file, int* code, ZuProgress*)
{
    ProgressLevelScope silent(0);
    return ReadBinaryEx(file, code, kSelectAll);
}

// Reads from the current position as P0. After the header and main block are accepted the answer
// is 1, even if single sections or entries could not be read; those are left out. Tables that are
// not selected, or whose descriptor count is not above 0, are not touched.
int RenderParams::ReadBinaryEx(CFile* file, int* code, int flags)
{
    if (!file) return 0;
    const uint64_t p0 = file->GetPosition();
    QemFileHeader header;
    int headerCode = 0;
    if (!header.Read(file, &headerCode) || header.type != kQemFileRenderParams ||
        header.version < kFirstCurrentVersion) {
        // The code is set before the older reader runs, so it stands when no such reader is
        // installed. The file goes back to P0 because older forms are parsed from the object's
        // start.
        QemSetCode(code, kQemIoBadVersion);
        SeekTo(file, p0);
        return g_olderReader ? g_olderReader(this, file, code) : 0;
    }
    uint8_t block[kMainBlockSize];
    if (!ReadExact(file, block, kMainBlockSize)) {
        QemSetCode(code, kMainBlockShort);
        return 0;
    }
    if (GetI32(block) != kMainBlockSize || GetI32(block + 4) != kMainBlockVersion) {
        QemSetCode(code, kMainBlockWrong);
        return 0;
    }
    // Passed to each entry reader, so entries written without the caption extension are parsed in
    // their shorter form.
    const bool extension = GetI32(block + 8) >= 1;
    QemSectionDesc desc[QemFileHeader::kSectionCount];
    for (int k = 0; k < QemFileHeader::kSectionCount; ++k)
        desc[k] = QemSectionDesc::Load(block + kDescriptorsAt + QemSectionDesc::kSize * k);

    QString title;
    if (ReadStringSection(file, desc[kTitle], title, p0, 0)) {
        // The title comes with the file; it does not make the object modified.
        const bool was = IsModified();
        // SetTitle may mark the object modified, so an object that was unmodified before is set
        // back. The call names the QemBase version and thereby bypasses this class's own
        // SetModified.
        SetTitle(title);
        if (!was) QemBase::SetModified(false);
    }
    if ((flags & kSelectArcPens) && desc[kArcPens].count > 0) {
        ReadTable(file, desc[kArcPens], arcPens_, p0, extension, ReadArcPenEntry);
        SortArcPens();
    }
    if ((flags & kSelectPolBrushes) && desc[kPolBrushes].count > 0) {
        ReadTable(file, desc[kPolBrushes], polBrushes_, p0, extension, ReadPolBrushEntry);
        SortPolBrushes();
    }
    if ((flags & kSelectPntPats) && desc[kPntPats].count > 0) {
        ReadTable(file, desc[kPntPats], pntPats_, p0, extension, ReadPntPatEntry);
        SortPntPats();
    }
    if ((flags & kSelectArcArrows) && desc[kArcArrows].count > 0) {
        ReadTable(file, desc[kArcArrows], arcArrows_, p0, extension, ReadPntPatEntry);
        SortArcArrows();
    }
    if ((flags & kSelectTextBoxes) && desc[kTextBoxes].count > 0) {
        ReadTable(file, desc[kTextBoxes], textBoxes_, p0, extension, ReadPntPatEntry);
        SortTextBoxes();
    }
    if ((flags & kSelectFrame) && desc[kFrame].count > 0 && desc[kFrame].offset >= 0 &&
        SeekTo(file, p0 + uint64_t(desc[kFrame].offset))) {
        uint8_t record[CoordInfoRecord::kSize];
        if (ReadExact(file, record, CoordInfoRecord::kSize)) {
            // Recalc follows the load so that what CoordInfo derives from the record matches the
            // new frame.
            Rec().Load(record);
            Recalc();
        }
    }
    // Cleared only after the tables are read and sorted, and whatever the flags say. Without the
    // palette bit, or without a palette section, the list stays empty and is not rebuilt here.
    // With one, ReadPaletteBlock needs the final tables to check the references against.
    idList_.clear();
    columnWidth_.clear();
    if ((flags & kSelectPalette) && desc[kPalette].count > 0 && desc[kPalette].offset >= 0 &&
        SeekTo(file, p0 + uint64_t(desc[kPalette].offset)))
        ReadPaletteBlock(file, desc[kPalette].length);
    if ((flags & kSelectPalette) && desc[kSpare].count > 0 && desc[kSpare].offset >= 0 &&
        SeekTo(file, p0 + uint64_t(desc[kSpare].offset))) {
        uint8_t spare[kSpareBlockSize];
        if (ReadExact(file, spare, kSpareBlockSize) && GetI32(spare) == kSpareBlockSize) {
            spareB_ = GetI32(spare + 16);
            spareA_ = GetI32(spare + 20);
        }
    }
    if (desc[kStringMap].count > 0) ReadStringMapSection(file, desc[kStringMap], p0);
    if (desc[kXmlObject].count > 0) ReadXmlObjectSection(file, desc[kXmlObject], p0);
    if (desc[kKeyPairs].count > 0) ReadKeyPairSection(file, desc[kKeyPairs], p0);
    return 1;
}

// Fills the palette list, column widths and window from the current position. The list is used
// only if it has exactly as many references as the tables have entries and each resolves;
// otherwise ResetPaletteList builds a new one. The section length is not used; the counts in the
// block steer the reading.
void RenderParams::ReadPaletteBlock(CFile* file, int64_t)
{
    const uint64_t length = file->GetLength();
    // Steps over n values of a list that is not wanted, so that the next field is still read from
    // its right place. The product is formed in 64 bits and cut off at the end of the file; zero
    // or negative counts move nothing.
    auto skip = [&](int32_t n) {
        if (n > 0)
            file->Seek(std::min<int64_t>(int64_t{n} * 4, int64_t(length - file->GetPosition())),
                       CFile::current);
    };
    const int64_t total = int64_t(arcPens_.size()) + int64_t(polBrushes_.size()) + int64_t(pntPats_.size()) +
                          int64_t(arcArrows_.size()) + int64_t(textBoxes_.size());
    int32_t n = 0;
    if (ReadI32(file, n)) {
        // A list longer than the tables cannot be right. If ten entries were written and listed
        // but one was dropped on reading, n is 10 and total is 9, so the list is skipped and
        // rebuilt below.
        if (n < 1 || n > kMaxPaletteRefs || n > total) {
            skip(n);
        } else {
            int32_t ref;
            for (int32_t i = 0; i < n && ReadI32(file, ref); ++i) idList_.push_back(ref);
        }
        int32_t m = 0;
        if (ReadI32(file, m)) {
            if (m > 0 && m < kMaxColumnWidths) {
                int32_t w;
                for (int32_t i = 0; i < m && ReadI32(file, w); ++i) columnWidth_.push_back(w);
            } else {
                skip(m);
            }
            uint8_t window[PaletteWindow::kSize];
            if (ReadExact(file, window, PaletteWindow::kSize))
                PaletteWindowFromBytes(window, PaletteWindow::kSize, paletteWindow_);
        }
    }
    // Also catches a list cut short by the end of the file, since its size then falls below total.
    bool valid = !idList_.empty() && int64_t(idList_.size()) == total;
    for (int i = 0; valid && i < GetPaletteCount(); ++i) valid = bool(GetPaletteEntry(i));
    if (!valid) ResetPaletteList();
}

// ---- copies and the system palette ----

std::unique_ptr<RenderParams> RenderParams::Dup(RenderParams* source)
{
    if (!source) return nullptr;
    auto copy = std::make_unique<RenderParams>();
    // Written without touching the source's modified flag or change serial.
    ZuMemFile memory;
    // WriteBody is used, not WriteBinaryEx, which would call SetModified(false) on the source.
    // Either half failing gives null, never a partly filled copy.
    if (!source->WriteBody(&memory, nullptr, kSelectAll)) return nullptr;
    memory.SeekToBegin();
    if (!copy->ReadBinary(&memory, nullptr, nullptr)) return nullptr;
    copy->SetUntitled(1);
    return copy;
}

namespace {

// The built-in palette's bytes, loaded once per installation of services.
const QByteArray* SystemPaletteBytes()
{
    static int generation = -1;
    static QByteArray bytes;
    static bool found = false;
    if (generation != QemStyleServicesGeneration()) {
        generation = QemStyleServicesGeneration();
        std::unique_ptr<ZuMemFile> file =
            QemLoadStyleResource(QStringLiteral("SystemPalette"), QStringLiteral("RenderParams-CPZ"));
        if (!file)
            file = QemLoadStyleResource(QStringLiteral("SystemPalette"), QStringLiteral("RenderParams"));
        // A resource that exists but cannot be read counts as found with empty bytes.
        // LoadSystemPalette then tries to read those and does not answer with the empty set meant
        // for a missing resource.
        found = file != nullptr;
        bytes.clear();
        if (file) {
            file->SeekToBegin();
            bytes.resize(static_cast<qsizetype>(file->GetLength()));
            if (!ReadExact(file.get(), bytes.data(), bytes.size())) bytes.clear();
        }
    }
    return found ? &bytes : nullptr;
}

}  // namespace

std::unique_ptr<RenderParams> RenderParams::LoadSystemPalette()
{
    const QByteArray* bytes = SystemPaletteBytes();
    auto palette = std::make_unique<RenderParams>();
    if (!bytes) return palette;
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes->constData())), uint64_t(bytes->size()),
                   0, false);
    ProgressLevelScope silent(0);
    int code = 0;
    // No palette bit, so this set has no palette list; arc arrows, text boxes and the frame are
    // not taken from the resource either.
    if (!palette->ReadBinaryEx(&file, &code, kSelectArcPens | kSelectPolBrushes | kSelectPntPats))
        return nullptr;
    return palette;
}

namespace {

// The built-in palette read once per installation of services (and per
// thread, painters run on several): every paint tops the project's palette
// up from it, and reading its bytes again each time cost a pan frame more
// than the merge itself.
const RenderParams* BuiltInPalette()
{
    thread_local int generation = -1;
    thread_local std::unique_ptr<RenderParams> palette;
    // The generation is stored even when loading gave null, so a damaged resource is not tried
    // again by this thread until the services change. The returned pointer belongs to the thread's
    // cache and is valid until that reload.
    if (generation != QemStyleServicesGeneration()) {
        palette = RenderParams::LoadSystemPalette();
        generation = QemStyleServicesGeneration();
    }
    return palette.get();
}

}  // namespace

void RenderParams::MergeSystemPalette(RenderParams* target, int flags)
{
    if (!target) return;
    const RenderParams* source = nullptr;
    RenderParamsHost* host = QemStyleHost();
    if (!(flags & 1) && host && host->GetSystemProject())
        source = host->GetSystemPalette(host->GetSystemProject());
    // The target may itself be the system project's palette. Merging it into itself would append
    // to a table while looping over it, so the built-in palette steps in, as it does when the host
    // offers none.
    if (!source || source == target) source = BuiltInPalette();
    if (!source) return;
    const bool wasModified = target->IsModified();

    std::set<int32_t> brought;  // range starts of the pens brought in
    for (const ArcPenEntry& e : source->arcPens_) {
        // Only the start of the source range is tested. With a target pen covering 100 to 199, a
        // source pen starting at 150 is skipped and one starting at 200 is added. Pens added in
        // earlier rounds count as well.
        if (target->FindArcPenIndex(e.Pen.Range0) >= 0) continue;
        target->AddArcPens(&e.Pen, 1, false);
        brought.insert(e.Pen.Range0);
    }
    // Sorting once after all additions is enough, and the pass below depends on it because it
    // compares neighbours only.
    target->SortArcPens();
    // Only pens brought in here give way to an equal neighbour: the
    // project's own stacked pens (same range, other stroke order) stay.
    for (int i = target->GetArcPenCount() - 1; i >= 1; --i) {
        const ArcPen& a = target->arcPens_[size_t(i)].Pen;
        const ArcPen& b = target->arcPens_[size_t(i - 1)].Pen;
        if (a.Range0 != b.Range0 || a.Range1 != b.Range1 || a.Order != b.Order) continue;
        if (brought.count(a.Range0)) target->RemoveArcPen(i);
    }
    // Brushes and point patterns are appended in source order under the same start test, without a
    // sort or a neighbour pass.
    for (const PolBrushEntry& e : source->polBrushes_)
        if (target->FindPolBrushIndex(e.Brush.Range0) < 0) target->AddPolBrushes(&e.Brush, 1, false);
    for (const PntPatEntry& e : source->pntPats_)
        if (target->FindPntPatIndex(e.Pattern.Range0) < 0) target->AddPntPats(&e.Pattern, 1, false);
    // Each Add call marks the target modified. Topping up is not a user's edit, so a target that
    // was unmodified is set back.
    if (!wasModified) target->SetModified(false);
}
