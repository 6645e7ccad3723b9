// The layer's binary form (version 7): a chain of fixed-size blocks that
// point at their sections through 24-byte descriptors, offsets counted from
// the layer's common header. The writer leaves room for the descriptors
// and rewrites each block, the header last; the reader trusts only the
// descriptors and checks every count, size and offset against the file
// before it allocates or reads.

#include <bit>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_document_path.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_db_form.h"
#include "engine/layer/layer_file_records.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_sys.h"

// Saves a layer to an open file and loads it back. The public write and read calls turn exceptions
// into return codes and pass the work to a body method, whose flag bits choose elements (0x1),
// databases (0x2), background image (0x4), arc extensions (0x8) and blobs with the string map
// (0x10). Element lists are stored end to end without offsets of their own, so the writer's loops
// and ReadElements must visit records in the same order and by the same conditions. A file that
// names a server layer is filled from that server, and one with an older header goes to a
// registered older reader.
static_assert(std::endian::native == std::endian::little, "lists are stored as they lie in memory");
// Arc points are copied as raw 24-byte items and cells as raw 8-byte items, with those numbers
// written out in the code below. A change to either type would shift what follows in the file, so
// it has to stop the build here.
static_assert(sizeof(_FPOINT) == 24 && sizeof(LayerCell) == 8);

using namespace LayerFile;
using QemBytes::GetI32;
using QemBytes::PutI32;

namespace {

// Upper bound, exclusive, that ReadElements sets on the stored list area.
constexpr int64_t kFourGiB = int64_t{1} << 32;
// Records converted per write or read call of a table.
constexpr int32_t kTableChunk = 65536;

// The write raises the file's exceptions; the caller absorbs them.
bool SeekTo(CFile* file, uint64_t position)
{
    // A seek counts as failed both when it throws and when it lands somewhere else, so callers
    // have one test. The position is cast to a signed offset because that is what CFile takes.
    try {
        return file->Seek(static_cast<int64_t>(position), CFile::begin) == position;
    } catch (const CFileException&) {
        return false;
    }
}

uint64_t Position(CFile* file) { return file->GetPosition(); }

// Gathers small writes (the lists of single elements) into large ones.
class ListWriter {
public:
    explicit ListWriter(CFile* file) : file_(file) { buffer_.reserve(kBuffer); }
    // The destructor does not flush. After a cancelled write the buffered bytes are simply
    // dropped; on the normal path the caller has to call Flush before it takes the file position
    // for anything that follows.
    ~ListWriter() = default;
    void Add(const void* data, uint64_t size)
    {
        if (size == 0) return;
        // Flushing before a direct write keeps the lists in order. With the 1 MiB buffer (1048576
        // bytes), two lists of 600000 bytes do not fit together, so the first is written out
        // before the second is buffered; a list of 1 MiB or more bypasses the buffer after what
        // came before it has gone out.
        if (buffer_.size() + size > kBuffer) Flush();
        if (size >= kBuffer) {
            WriteFileBytes(file_, data, size);
        } else {
            const auto* p = static_cast<const uint8_t*>(data);
            buffer_.insert(buffer_.end(), p, p + size);
        }
        // Counts bytes handed in, buffered or not, so Written gives the size of the whole list
        // area, not just of the part already in the file.
        written_ += size;
    }
    void Flush()
    {
        if (!buffer_.empty()) WriteFileBytes(file_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    int64_t Written() const { return static_cast<int64_t>(written_); }

private:
    static constexpr size_t kBuffer = 1 << 20;
    CFile* file_;
    std::vector<uint8_t> buffer_;
    uint64_t written_ = 0;
};

// Records 0..n of a table in their file form, written in chunks.
template <class R>
void WriteTable(CFile* file, const QemLayout<R>& layout, const LayerRecords<R>& records, int32_t n)
{
    // Record 0 is stored too, so n used records take n + 1 places. For n = 70000 that is 70001
    // records, written as one chunk of 65536 and one of 4465; the buffer is sized for the larger
    // of them and a small table gets a small one.
    const int32_t size = layout.size;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(n + 1, kTableChunk)) * static_cast<size_t>(size));
    for (int32_t first = 0; first <= n; first += kTableChunk) {
        const int32_t count = std::min(kTableChunk, n + 1 - first);
        // The buffer is reused between chunks. Clearing it means that any byte the layout does not
        // fill goes out as zero and not as a remnant of an earlier record.
        std::memset(chunk.data(), 0, static_cast<size_t>(count) * static_cast<size_t>(size));
        for (int32_t i = 0; i < count; ++i)
            QemWrite(layout, records[static_cast<size_t>(first + i)],
                     chunk.data() + static_cast<size_t>(i) * size);
        WriteFileBytes(file, chunk.data(), static_cast<uint64_t>(count) * static_cast<uint64_t>(size));
    }
}

QemSectionDesc DescAt(const uint8_t* block, int at) { return QemSectionDesc::Load(block + at); }

// A table descriptor as the form allows it: N records 1..N stored with
// record 0, inside the file.
bool TableDescOk(const QemSectionDesc& d, int32_t recordSize, uint64_t base, uint64_t fileLength)
{
    // An empty table is accepted whatever its other fields hold, because the readers skip it on
    // its count alone.
    if (d.count == 0) return true;
    if (d.count < 0 || d.offset < 0) return false;
    // The product is formed in 64 bits, so a huge count cannot wrap. For 100 records of 40 bytes
    // the length must be exactly 101 * 40 = 4040. The INT32_MAX limit also guarantees that count +
    // 1 fits an int32_t, which the table readers rely on.
    const int64_t bytes = (int64_t{d.count} + 1) * recordSize;
    if (bytes > INT32_MAX || d.length != bytes) return false;
    return base + static_cast<uint64_t>(d.offset) + static_cast<uint64_t>(bytes) <= fileLength;
}

uint64_t FileLength(CFile* file)
{
    // A length that cannot be had is reported as 0, which makes the later range checks refuse
    // sections instead of letting them through.
    try {
        return file->GetLength();
    } catch (const CFileException&) {
        return 0;
    }
}

}  // namespace

// ---- Writing ----

int QemLayer::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    // The flags value -1 has every bit set, so this form saves all the optional parts.
    return WriteBinary(file, code, progress, -1);
}

int QemLayer::WriteBinary(CFile* file, int* code, ZuProgress* progress, int flags)
{
    // The code is cleared first and set only on failure. A body that returns 0 without naming a
    // reason is reported as a write error, so a failed write does not leave the caller with code
    // 0.
    if (code) *code = 0;
    int failure = 0;
    int result = 0;
    if (!file) {
        failure = kQemIoWriteError;
    } else {
        try {
            result = WriteBinaryBody(file, failure, progress, flags);
        } catch (const CFileException&) {
            failure = kQemIoWriteError;
        } catch (const std::bad_alloc&) {
            failure = kQemIoWriteError;
        }
    }
    if (!result && code) *code = failure ? failure : kQemIoWriteError;
    return result;
}

int QemLayer::WriteBinaryBody(CFile* file, int& code, ZuProgress* progress, int flags)
{
    // An embedded image that this program could not read would be lost:
    // such a layer is not written over.
    if (embeddedImageUnread_) {
        code = kQemIoWriteError;
        return 0;
    }
    // Taken before the common header is written. Each descriptor offset is a distance from here,
    // so a layer can lie in the middle of a larger file and still be found.
    const uint64_t base = Position(file);
    int64_t total = 0;
    for (int kind : {int{kElmNode}, int{kElmArc}, int{kElmPol}, int{kElmPnt}, 21, 22, 23, 24})
        total += GetUsedCount(kind);
    // Elements are stepped through once for their lists and once for their table records, so the
    // goal is doubled: 500 elements give 1000 steps. It is an estimate, since the pnts have no
    // list pass.
    total *= 2;
    const int t = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
    unsigned mask = 0;
    if (progress) {
        mask = progress->GetUpdateMask(static_cast<unsigned>(t));
        progress->RestartClock(0);
        progress->SetMessage(GetTitle());
    }
    int64_t r = 0;
    auto cancelled = [&]() {
        // Code 9 is the cancel result. Both counters are cut to INT32_MAX because the progress
        // object takes ints while the count is kept in 64 bits.
        if (progress && progress->SetPos(static_cast<int>(std::min<int64_t>(r, INT32_MAX)), t)) {
            code = 9;
            return true;
        }
        return false;
    };

    QemFileHeader common(kQemFileLayer);
    if (!common.Write(file)) {
        code = kQemIoWriteError;
        return 0;
    }

    // The header, first with empty descriptors.
    const uint64_t headerAt = Position(file);
    // This block stays in memory for the whole save, and descriptors are collected in it as the
    // sections are placed. Until the final rewrite the file holds the version without them, so a
    // save that breaks off leaves a header with no main section, which ReadBinaryBody reports as
    // damaged.
    std::vector<uint8_t> header(kHeaderSize, 0);
    HeaderFields fixed;
    fixed.Id = GetId();
    fixed.AccessFlags = GetAccessFlags();
    fixed.SortKey = sortKey_;
    fixed.LinkWord = linkWord_;
    fixed.LinkFlag = linkFlag_;
    QemWrite(kHeader, fixed, header.data());
    WriteFileBytes(file, header.data(), header.size());
    // Changes only the copy in memory; nothing reaches the file until the header is rewritten.
    auto setHeaderDesc = [&](int slot, const QemSectionDesc& d) {
        d.Store(&header[kHeaderDescAt + 24 * slot]);
    };
    // Goes back to a block already written, replaces it in full and returns to the end, so that
    // the next section is appended and does not overwrite data. A failed seek throws, which ends
    // the save through the handler in WriteBinary.
    auto rewriteAt = [&](uint64_t at, const std::vector<uint8_t>& block) {
        const uint64_t end = Position(file);
        if (!SeekTo(file, at)) throw CFileException(CFileException::badSeek, 0);
        WriteFileBytes(file, block.data(), block.size());
        if (!SeekTo(file, end)) throw CFileException(CFileException::badSeek, 0);
    };

    QemSectionDesc d;
    const QString title = GetTitle();
    WriteStringSection(file, d, &title, base, 0);
    setHeaderDesc(kSlotTitle, d);

    // For a server layer the file holds just the title and the address of the layer, and the
    // method ends here without a main block. The block goes out first to hold its place; host and
    // layer name follow it, and only then are their descriptors known.
    if (IsServerLayer()) {
        std::vector<uint8_t> block(kServerBlockSize, 0);
        ServerBlockFields server;
        server.Port = ServerPort;
        const uint64_t at = Position(file);
        QemWrite(kServerBlock, server, block.data());
        WriteFileBytes(file, block.data(), block.size());
        setHeaderDesc(kSlotServer, {1, 0, kServerBlockSize, static_cast<int64_t>(at - base)});
        WriteStringSection(file, d, &ServerHost, base, 0);
        d.Store(&block[kServerHostAt]);
        WriteStringSection(file, d, &ServerLayer, base, 0);
        d.Store(&block[kServerNameAt]);
        rewriteAt(at, block);
        rewriteAt(headerAt, header);
        if (!IsModified()) return 1;
        // The server is told, but its commit takes no layer data: the
        // changes stay in memory, and the save says so.
        CommitToServer(0);
        code = kQemIoWriteError;
        return 0;
    }

    // The main block.
    std::vector<uint8_t> main(kMainSize, 0);
    // The switches are copied to a field record once, but fillMain may run a second time, after
    // the list offset and size have been added to the same record.
    MainFields switches;
    switches.PolType = static_cast<uint8_t>(PolType);
    switches.PolCPosType = static_cast<uint8_t>(PolCPosType);
    switches.Spare = static_cast<uint8_t>(SpareSwitch);
    switches.PolFillLevel = PolFillLevel;
    switches.NoTextAlign = static_cast<uint8_t>(NoTextAlign);
    switches.TextInScreen = static_cast<uint8_t>(TextInScreen);
    switches.NoAttrInq = static_cast<uint8_t>(NoAttrInq);
    // Two switches share one byte: bit 0 for NoQDisp and bit 1 for NoQDispBk. With only the second
    // set the byte is 2, and the reader splits it again with the same bits.
    switches.QDisp = static_cast<uint8_t>((NoQDisp ? 1 : 0) | (NoQDispBk ? 2 : 0));
    CoordInfoRecord frame;
    GetRecord(frame);
    // Fills the fields only: the descriptors placed so far stay.
    auto fillMain = [&]() {
        QemStoreFields(kMain, &switches, main.data());
        frame.Store(&main[4]);
    };
    // The first fill happens before the elements are placed, so that even a save without flag 0x1
    // has a complete block with switches and frame; its table descriptors then stay zero.
    fillMain();
    const uint64_t mainAt = Position(file);
    WriteFileBytes(file, main.data(), main.size());
    setHeaderDesc(kSlotMain, {1, 0, kMainSize, static_cast<int64_t>(mainAt - base)});
    auto setMainDesc = [&](int slot, const QemSectionDesc& desc) {
        desc.Store(&main[kMainDescAt + 24 * slot]);
    };

    if (flags & 0x1) {
        // The records carry no list offsets. The file stores only where the area starts and how
        // long it is, and the reader finds each list by adding up the counts in the order used
        // here: nodes, arcs, pols, unions.
        switches.ListOffset = static_cast<int64_t>(Position(file) - base);
        ListWriter lists(file);
        for (int32_t i = 1; i <= nodes_.used; ++i) {
            // The mask thins out the progress calls, so that the check for a cancel does not run
            // for each record.
            if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(r), mask) && cancelled()) return 0;
            ++r;
            const LayerNode& n = nodes_.rec[static_cast<size_t>(i)];
            if (IsLiveRecord(n) && n.Count > 0 && n.A) lists.Add(n.A, 4 * static_cast<uint64_t>(n.Count));
        }
        for (int32_t i = 1; i <= arcs_.used; ++i) {
            if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(r), mask) && cancelled()) return 0;
            ++r;
            const LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
            if (IsLiveRecord(a) && a.Count > 0 && a.AP) lists.Add(a.AP, 24 * static_cast<uint64_t>(a.Count));
        }
        // This loop starts at 0, unlike its neighbours: pol record 0 can have a child list
        // although it has no boundary list. It is visited even when no pol is used, so the
        // capacity test guards a table without storage.
        for (int32_t i = 0; i <= pols_.used && i < pols_.Capacity(); ++i) {
            if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(r), mask) && cancelled()) return 0;
            ++r;
            const LayerPol& p = pols_.rec[static_cast<size_t>(i)];
            if (i != 0 && !IsLiveRecord(p)) continue;
            if (i != 0 && p.BoundaryCount > 0 && p.PBA)
                lists.Add(p.PBA, 4 * static_cast<uint64_t>(p.BoundaryCount));
            // For one pol the boundary list precedes the child list. ReadElements takes them in
            // that order, so swapping the two would exchange their contents.
            if (p.ChildCount > 0 && p.PCH) lists.Add(p.PCH, 4 * static_cast<uint64_t>(p.ChildCount));
        }
        for (const auto& table : unions_) {
            if (table.used <= 0) continue;
            for (int32_t i = 1; i <= table.used; ++i) {
                const LayerUnion& u = table.rec[static_cast<size_t>(i)];
                if (IsLiveRecord(u) && u.Count > 0 && u.Members)
                    lists.Add(u.Members, 4 * static_cast<uint64_t>(u.Count));
            }
            r += table.used;
            if (cancelled()) return 0;
        }
        // The lists must be in the file before the first table descriptor is made, because that
        // descriptor takes its offset from the current file position.
        lists.Flush();
        switches.ListSize = lists.Written();

        // Writes one table and puts its descriptor in the main block; an empty table leaves the
        // descriptor zero. The position is taken before the records go out, and the length counts
        // record 0, as TableDescOk demands. The result is false only after a cancel.
        auto table = [&](int slot, const auto& layout, const auto& t, bool step) {
            const int32_t n = t.used;
            if (n <= 0) return true;
            setMainDesc(slot,
                        {n, 0, (int64_t{n} + 1) * layout.size, static_cast<int64_t>(Position(file) - base)});
            WriteTable(file, layout, t.rec, n);
            if (!step) return true;
            r += n;
            return !cancelled();
        };
        // The slot numbers are part of the format and match the kind and size arrays in
        // ReadBinaryBody. Slot 4 takes no progress step because its records are not in the total;
        // the four union tables fill slots 5 to 8.
        if (!table(0, kNode, nodes_, true) || !table(1, kArc, arcs_, true) || !table(2, kPol, pols_, true) ||
            !table(3, kPnt, pnts_, true) || !table(4, kNrmPnt, nrmPnts_, false))
            return 0;
        for (int slot = 0; slot < 4; ++slot)
            if (!table(5 + slot, kUnion, unions_[static_cast<size_t>(slot)], true)) return 0;
        // Now that the list offset and size are known the fields are stored again, and the block
        // goes back to its place with the table descriptors.
        fillMain();
        rewriteAt(mainAt, main);
    }

    // A type of 0 means that there is no second frame. Its descriptor then stays zero and the
    // reader leaves SecondFrame as it is.
    if (SecondFrame.Type != 0) {
        std::vector<uint8_t> bytes(kFrameSize);
        SecondFrame.Store(bytes.data());
        setMainDesc(kMainFrameSlot, {1, 0, kFrameSize, static_cast<int64_t>(Position(file) - base)});
        WriteFileBytes(file, bytes.data(), bytes.size());
        rewriteAt(mainAt, main);
    }

    if (flags & 0x2) {
        std::vector<uint8_t> block(kDbBlockSize, 0);
        // The block starts with its own size, followed by one title byte per database from byte 4
        // and the descriptors from byte 20. For slot 2 these are byte 6 and byte 20 + 48 = 68.
        PutI32(block.data(), kDbBlockSize);
        const uint64_t at = Position(file);
        setHeaderDesc(kSlotDbs, {5, 0, kDbBlockSize, static_cast<int64_t>(at - base)});
        WriteFileBytes(file, block.data(), block.size());
        for (int slot = 0; slot < 5; ++slot) {
            QemDb* db = dbs_[static_cast<size_t>(slot)];
            // A slot without a database, or one whose writing produced no bytes, keeps a zero
            // descriptor, and the reader passes over it.
            if (!db) continue;
            const uint64_t start = Position(file);
            int dbCode = 0;
            if (!WriteLayerDb(*db, file, &dbCode, progress)) {
                // The database's own code is passed on where it gives one, so that the caller
                // learns the more exact reason.
                code = dbCode ? dbCode : kQemIoWriteError;
                return 0;
            }
            const int64_t bytes = static_cast<int64_t>(Position(file) - start);
            if (bytes > 0)
                QemSectionDesc{db->GetCount(0), 0, bytes, static_cast<int64_t>(start - base)}.Store(
                    &block[20 + 24 * slot]);
            db->SetModified(false);
            block[static_cast<size_t>(4 + slot)] = keepDbTitle_[static_cast<size_t>(slot)];
        }
        rewriteAt(at, block);
    }

    {
        const uint64_t start = Position(file);
        // The blocks follow each other with no descriptors of their own. The count of 5 stands for
        // pairs: for each of them the reader loads blocks 2 * slot and 2 * slot + 1.
        for (auto& disp : disps_) disp.WriteBlock(file);
        setHeaderDesc(kSlotDisps, {5, 0, static_cast<int64_t>(Position(file) - start),
                                   static_cast<int64_t>(start - base)});
    }

    if (flags & 0x4) {
        std::vector<uint8_t> block(kImageBlockSize, 0);
        PutI32(block.data(), kImageBlockSize);
        const uint64_t at = Position(file);
        setHeaderDesc(kSlotImage, {1, 0, kImageBlockSize, static_cast<int64_t>(at - base)});
        WriteFileBytes(file, block.data(), block.size());
        WriteBlockSection(file, d, &bkImage_, base, 0);
        d.Store(&block[16]);
        if (image_ && image_->HasDib()) {
            QemBase* image = image_->GetImageBase();
            // An image kept outside the layer is saved to its own path only when it was changed;
            // an unchanged one needs nothing beyond the path already stored in the block.
            if (bkImage_.Embedded == 0 && !bkImage_.ImagePath.isEmpty() && image->IsModified()) {
                // The path came from a file: it is written only inside the
                // layer's folder or a data folder, else the image is kept
                // inside the layer.
                bool saved = false;
                QString document = GetPathName();
                if (document.isEmpty()) document = GetLoadedPath();
                if (QemDocumentPath::IsAllowed(bkImage_.ImagePath, document)) {
                    ZuFile::PushDeleteFlags(1);
                    int imageCode = 0;
                    saved = image_->SaveImage(bkImage_.ImagePath, &imageCode, nullptr) != 0;
                    ZuFile::PopDeleteFlags();
                }
                if (!saved) bkImage_.Embedded = 1;
            }
            if (bkImage_.Embedded == 1 || bkImage_.ImagePath.isEmpty()) {
                // The length 1 is a mark that an image follows, not its size. ReadBkImage tests it
                // for being above zero and takes only the offset from the descriptor.
                QemSectionDesc{1, 0, 1, static_cast<int64_t>(Position(file) - base)}.Store(&block[16 + 24]);
                int imageCode = 0;
                image->WriteBinary(file, &imageCode, nullptr);
            }
        }
        rewriteAt(at, block);
    }

    {
        std::vector<uint8_t> block(kTitlesBlockSize, 0);
        PutI32(block.data(), kTitlesBlockSize);
        const uint64_t at = Position(file);
        setHeaderDesc(kSlotTitles, {5, 0, kTitlesBlockSize, static_cast<int64_t>(at - base)});
        WriteFileBytes(file, block.data(), block.size());
        // Each of the five titles gets a descriptor, at byte 16 + 24 * slot, so the last one lies
        // at byte 112. The reader restores them by the same positions.
        for (int slot = 0; slot < 5; ++slot) {
            WriteStringSection(file, d, &renderTitles_[static_cast<size_t>(slot)], base, 0);
            d.Store(&block[16 + 24 * slot]);
        }
        rewriteAt(at, block);
    }

    const QString path = GetPathName();
    WriteStringSection(file, d, &path, base, 0);
    setHeaderDesc(kSlotPath, d);
    const QString memo = GetMemo();
    WriteStringSection(file, d, &memo, base, 0);
    setHeaderDesc(kSlotMemo, d);
    {
        uint8_t scale[12] = {};
        QemWrite(kScaleDispControlFile, scaleCtrl_, scale);
        WriteSection(file, d, scale, 12, 1, base, 0);
        setHeaderDesc(kSlotScale, d);
    }

    // Arc extensions are stored only together with the elements, since they would have no arcs to
    // belong to in a file saved without them.
    if ((flags & 0x1) && (flags & 0x8) && arcs_.used > 0 && arcExts_->GetCount() > 0) {
        const uint64_t start = Position(file);
        const int32_t count = arcExts_->GetCount();
        arcExts_->Write(file);
        setHeaderDesc(kSlotArcExts, {count, 0, static_cast<int64_t>(Position(file) - start),
                                     static_cast<int64_t>(start - base)});
    }

    if (flags & 0x10) {
        WriteBlobByIdSection(file, d, base);
        setHeaderDesc(kSlotBlobsById, d);
        WriteBlobByNameSection(file, d, base);
        setHeaderDesc(kSlotBlobsByName, d);
    }
    // Key pairs and the XML object are written whatever the flags say, while the blobs and the
    // string map around them need 0x10.
    WriteKeyPairSection(file, d, base);
    setHeaderDesc(kSlotKeyPairs, d);
    if (flags & 0x10) {
        WriteStringMapSection(file, d, base);
        setHeaderDesc(kSlotStringMap, d);
    }
    WriteXmlObjectSection(file, d, base);
    setHeaderDesc(kSlotXmlObject, d);

    // The cells have no descriptor for their records: the header points at the block, and the
    // records must follow it directly, because the reader finds them at the block's offset plus
    // its size. Record 0 is left out here, in contrast to the element tables.
    if (HasLiveCells()) {
        std::vector<uint8_t> block(kCellBlockSize, 0);
        CellBlockFields cells;
        cells.Columns = gridColumns_;
        cells.Rows = gridRows_;
        cells.Count = cells_.used;
        QemWrite(kCellBlock, cells, block.data());
        setHeaderDesc(kSlotCells, {1, 0, kCellBlockSize, static_cast<int64_t>(Position(file) - base)});
        WriteFileBytes(file, block.data(), block.size());
        WriteFileBytes(file, &cells_.rec[1], 8 * static_cast<uint64_t>(cells_.used));
    }

    WriteAccessDigestBlock(file, d, base);
    setHeaderDesc(kSlotAccess, d);

    // A first value of 0 means that no link is set, and the section is omitted. The nine values
    // are stored as one single value and two groups of four, values 1 to 4 and 5 to 8.
    if (link_.values[0] != 0) {
        std::vector<uint8_t> block(kLinkBlockSize, 0);
        LinkBlockFields link;
        link.Value0 = link_.values[0];
        for (int i = 0; i < 4; ++i) {
            link.Values1to4[i] = link_.values[1 + i];
            link.Values5to8[i] = link_.values[5 + i];
        }
        std::memcpy(link.Bytes, link_.bytes, sizeof link.Bytes);
        QemWrite(kLinkBlock, link, block.data());
        setHeaderDesc(kSlotLink, {1, 0, kLinkBlockSize, static_cast<int64_t>(Position(file) - base)});
        WriteFileBytes(file, block.data(), block.size());
    }

    // This is the step that makes the new sections reachable. It throws if it fails, so the layer
    // is marked unmodified and given a saved time only after the header is in place.
    rewriteAt(headerAt, header);
    SetModified(false);
    SetSavedTime(ZuSys::Time());
    return 1;
}

// ---- Reading ----

int QemLayer::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    // The starting position is remembered so that a failed read can put the file back where the
    // caller had it. A file that cannot even give its position is reported as a read error at
    // once.
    uint64_t start = 0;
    if (file) {
        try {
            start = Position(file);
        } catch (const CFileException&) {
            if (code) *code = kQemIoReadError;
            return 0;
        }
    }
    // Flags of -1 ask for all the optional parts. Only this form rewinds on failure; the one with
    // explicit flags leaves the file wherever the read stopped.
    const int result = ReadBinary(file, code, progress, -1);
    if (!result) {
        if (file) SeekTo(file, start);
        return 0;
    }
    SetLoadedTime(ZuSys::Time());
    return 1;
}

int QemLayer::ReadBinary(CFile* file, int* code, ZuProgress* progress, int flags)
{
    if (code) *code = 0;
    if (!file) return 0;
    int failure = 0;
    int result = 0;
    // Running out of memory ends the read with result 0 and code 0, while a file error gives
    // kQemIoReadError. Callers must therefore test the result and not the code. A null file gives
    // the same pair of zeros.
    try {
        result = ReadBinaryBody(file, failure, progress, flags);
    } catch (const CFileException&) {
        failure = kQemIoReadError;
    } catch (const std::bad_alloc&) {
        failure = 0;
    }
    if (!result && code) *code = failure;
    return result;
}

int QemLayer::ReadBinaryV6(CFile* file, int* code, ZuProgress* progress, int flags)
{
    // Reading the older form is a service that the program may register. Where none is registered,
    // such a file is refused as a bad version.
    const QemLayerOlderReaderFn reader = GetLayerServices().olderReader;
    if (reader) return reader(*this, file, code, progress, flags);
    if (code) *code = kQemIoBadVersion;
    return 0;
}

int QemLayer::ReadBinaryBody(CFile* file, int& code, ZuProgress* progress, int flags)
{
    const uint64_t base = Position(file);
    const uint64_t fileLength = FileLength(file);
    {
        QemFileHeader common(kQemFileLayer);
        int headerCode = 0;
        // Anything that is not a layer header of at least 0x700 is tried as the older form. That
        // reader needs the file at the very beginning of the layer, hence the seek back to base,
        // and its code replaces the one set here.
        if (!common.Read(file, &headerCode) || common.type != kQemFileLayer || common.version < 0x700) {
            code = kQemIoBadVersion;
            if (!SeekTo(file, base)) return 0;
            int older = 0;
            const int result = ReadBinaryV6(file, &older, progress, flags);
            code = result ? 0 : older;
            return result;
        }
    }

    std::vector<uint8_t> header(kHeaderSize);
    if (ReadFileBytes(file, header.data(), kHeaderSize) != kHeaderSize) {
        code = kQemIoReadError;
        return 0;
    }
    HeaderFields fixed;
    QemRead(kHeader, header.data(), fixed);
    // The block states its own size. A mismatch means that the descriptors would be read from
    // wrong places, so nothing is taken from it.
    if (fixed.Size != kHeaderSize) {
        code = kQemIoDamaged;
        return 0;
    }
    auto headerDesc = [&](int slot) { return DescAt(header.data(), kHeaderDescAt + 24 * slot); };
    // A descriptor's data must lie inside the file.
    auto inside = [&](const QemSectionDesc& d, int64_t bytes) {
        return d.offset >= 0 && bytes >= 0 &&
               base + static_cast<uint64_t>(d.offset) + static_cast<uint64_t>(bytes) <= fileLength;
    };
    // Checks the range first and moves the file only if it holds. With 0 bytes only the starting
    // point is tested, which is what sections of unknown length use.
    auto seekDesc = [&](const QemSectionDesc& d, int64_t bytes) {
        return inside(d, bytes) && SeekTo(file, base + static_cast<uint64_t>(d.offset));
    };

    // The qualified calls go straight to the base class, past any override in the layer, for the
    // access flags here and for the title below.
    QemBase::SetAccessFlags(255, fixed.AccessFlags);
    sortKey_ = fixed.SortKey;
    linkWord_ = fixed.LinkWord;
    linkFlag_ = fixed.LinkFlag;
    QString title;
    // The result is not tested: a title that cannot be read does not end the load.
    ReadStringSection(file, headerDesc(kSlotTitle), title, base, 0);
    QemBase::SetTitle(&title);
    if (progress && !title.isEmpty()) progress->SetMessage(title);

    // A readable server block ends the file read here, and the layer is filled from the server
    // under the stored host, port and name. An unreadable one falls through to the main block,
    // which this writer does not put into server files, so the read then ends as damaged.
    if (const QemSectionDesc d = headerDesc(kSlotServer); d.count > 0) {
        std::vector<uint8_t> block(kServerBlockSize);
        if (seekDesc(d, kServerBlockSize) &&
            ReadFileBytes(file, block.data(), kServerBlockSize) == kServerBlockSize &&
            GetI32(block.data()) == kServerBlockSize) {
            ServerBlockFields server;
            QemRead(kServerBlock, block.data(), server);
            QString host, name;
            ReadStringSection(file, DescAt(block.data(), kServerHostAt), host, base, 0);
            ReadStringSection(file, DescAt(block.data(), kServerNameAt), name, base, 0);
            return ReadFromServer(host, server.Port, name, server.Request, &code);
        }
    }

    const QemSectionDesc mainDesc = headerDesc(kSlotMain);
    std::vector<uint8_t> main(kMainSize);
    // Three things must hold: there is a main section, it can be read, and it names its own size.
    // The table descriptors come from this block, so no element is touched before this test.
    if (mainDesc.length <= 0 || !ReadSection(file, mainDesc, main.data(), kMainSize, 1, base, 0) ||
        GetI32(main.data()) != kMainSize) {
        code = kQemIoDamaged;
        return 0;
    }
    MainFields switches;
    QemRead(kMain, main.data(), switches);
    {
        CoordInfoRecord frame;
        frame.Load(&main[4]);
        SetRecord(frame);
    }
    PolType = switches.PolType;
    PolCPosType = switches.PolCPosType;
    SpareSwitch = switches.Spare;
    PolFillLevel = switches.PolFillLevel;
    NoTextAlign = switches.NoTextAlign;
    TextInScreen = switches.TextInScreen;
    NoAttrInq = switches.NoAttrInq;
    NoQDisp = switches.QDisp & 1;
    NoQDispBk = (switches.QDisp >> 1) & 1;

    // Index for index, these give the kind and record size of the table in each main block slot.
    // Slots 5 and 6 hold kinds 22 and 21, in that order; sorting the list would give the counts to
    // the wrong kinds.
    static constexpr int kTableKinds[9] = {kElmNode, kElmArc, kElmPol, kElmPnt, kElmNrmPnt, 22, 21, 23, 24};
    static constexpr int32_t kTableSizes[9] = {kNodeSize,  kArcSize,   kPolSize,   kPntSize,  kNrmPntSize,
                                               kUnionSize, kUnionSize, kUnionSize, kUnionSize};
    // All nine descriptors are checked before any table is reserved, so one bad table stops the
    // load before the others are read. The counts are passed on even without flag 0x1, which gives
    // a header-only read its element counts.
    QemSectionDesc tables[9];
    int64_t total = 0;
    for (int slot = 0; slot < 9; ++slot) {
        tables[slot] = DescAt(main.data(), kMainDescAt + 24 * slot);
        // Counts and sizes beyond the form's limits, or tables outside the
        // file, make the whole file suspect.
        if (!TableDescOk(tables[slot], kTableSizes[slot], base, fileLength)) {
            code = kQemIoDamaged;
            return 0;
        }
        SetHeaderCount(kTableKinds[slot], tables[slot].count);
        total += tables[slot].count;
    }

    if ((flags & 0x1) && !ReadElements(file, code, progress, base, fileLength, switches, tables, total))
        return 0;

    if (const QemSectionDesc d = DescAt(main.data(), kMainDescAt + 24 * kMainFrameSlot); d.count > 0) {
        std::vector<uint8_t> bytes(kFrameSize);
        if (!ReadSection(file, d, bytes.data(), kFrameSize, 1, base, 0)) {
            code = kQemIoReadError;
            return 0;
        }
        SecondFrame.Load(bytes.data());
    }

    if (const QemSectionDesc d = headerDesc(kSlotDbs); d.length > 0) {
        std::vector<uint8_t> block(kDbBlockSize);
        // Without flag 0x2 the databases are still visited, but with bit 0 of the mask cleared;
        // the mask is handed to ReadLayerDb.
        const uint32_t dbMask = (flags & 0x2) ? 0xFFFFFFFFu : 0xFFFFFFFEu;
        if (seekDesc(d, kDbBlockSize) && ReadFileBytes(file, block.data(), kDbBlockSize) == kDbBlockSize &&
            GetI32(block.data()) == kDbBlockSize) {
            for (int slot = 0; slot < 5; ++slot) {
                const QemSectionDesc dbDesc = DescAt(block.data(), 20 + 24 * slot);
                QemDb* db = dbs_[static_cast<size_t>(slot)];
                if (dbDesc.length <= 0 || !db) continue;
                // Attributes that do not read would be written back damaged
                // by the next save: the layer is not read.
                int dbCode = 0;
                if (!seekDesc(dbDesc, dbDesc.length) || !ReadLayerDb(*db, file, &dbCode, dbMask)) {
                    // A cancel (9) and a plain read error keep their codes; any other failure,
                    // including a descriptor that points outside the file, is reported as damage.
                    code = dbCode == 9 || dbCode == kQemIoReadError ? dbCode : kQemIoDamaged;
                    return 0;
                }
                db->SetModified(false);
                keepDbTitle_[static_cast<size_t>(slot)] = block[static_cast<size_t>(4 + slot)];
            }
            // Runs after the last database has been loaded, for arcs, nodes, pols and pnts.
            for (int kind : {kElmArc, kElmNode, kElmPol, kElmPnt}) SyncSelectionToDb(kind);
        }
    }

    if (const QemSectionDesc d = headerDesc(kSlotDisps); d.count > 0 && seekDesc(d, 0)) {
        // A larger count in the file is cut to 5 pairs, so that the index 2 * slot + 1 goes no
        // higher than 9.
        const int n = std::min(d.count, 5);
        for (int slot = 0; slot < n; ++slot) {
            disps_[static_cast<size_t>(2 * slot)].ReadBlock(file, LayerDisp::kBlockSize);
            disps_[static_cast<size_t>(2 * slot + 1)].ReadBlock(file, LayerDisp::kBlockSize);
        }
    }

    // This comes before the stored path is applied below. ReadBkImage therefore judges the image
    // path against the path the layer already had, not against one that the file states about
    // itself.
    if (const QemSectionDesc d = headerDesc(kSlotImage); d.length > 0 && (flags & 0x4)) {
        std::vector<uint8_t> block(kImageBlockSize);
        if (ReadSection(file, d, block.data(), kImageBlockSize, 1, base, 0) &&
            GetI32(block.data()) == kImageBlockSize &&
            ReadBlockSection(file, DescAt(block.data(), 16), &bkImage_, base, 0))
            ReadBkImage(file, base, DescAt(block.data(), 16 + 24));
    }

    if (const QemSectionDesc d = headerDesc(kSlotTitles); d.length > 0) {
        std::vector<uint8_t> block(kTitlesBlockSize);
        if (seekDesc(d, kTitlesBlockSize) &&
            ReadFileBytes(file, block.data(), kTitlesBlockSize) == kTitlesBlockSize &&
            GetI32(block.data()) == kTitlesBlockSize)
            for (int slot = 0; slot < 5; ++slot) {
                QString text;
                ReadStringSection(file, DescAt(block.data(), 16 + 24 * slot), text, base, 0);
                renderTitles_[static_cast<size_t>(slot)] = text;
            }
    }

    if (const QemSectionDesc d = headerDesc(kSlotPath); d.length > 0) {
        QString path;
        // The path is replaced only when its string was read; otherwise the layer keeps the one it
        // had. The memo below is treated in the same way.
        if (ReadStringSection(file, d, path, base, 0)) SetPathName(path);
    }
    if (const QemSectionDesc d = headerDesc(kSlotMemo); d.length > 0) {
        QString memo;
        if (ReadStringSection(file, d, memo, base, 0)) SetMemo(memo);
    }
    if (const QemSectionDesc d = headerDesc(kSlotScale); d.length > 0) {
        uint8_t scale[12];
        if (ReadSection(file, d, scale, 12, 1, base, 0)) QemRead(kScaleDispControlFile, scale, scaleCtrl_);
    }

    if (const QemSectionDesc d = headerDesc(kSlotArcExts);
        d.length > 0 && d.count > 0 && (flags & 0x1) && (flags & 0x8) && seekDesc(d, 0)) {
        arcExts_->Read(file);
        arcExts_->Purge();
    }

    // These sections are optional extras: the calls are made only for a count above zero, and no
    // result of theirs ends the load.
    if ((flags & 0x10) && headerDesc(kSlotBlobsById).count > 0)
        ReadBlobByIdSection(file, headerDesc(kSlotBlobsById), base);
    if ((flags & 0x10) && headerDesc(kSlotBlobsByName).count > 0)
        ReadBlobByNameSection(file, headerDesc(kSlotBlobsByName), base);
    if (headerDesc(kSlotKeyPairs).count > 0) ReadKeyPairSection(file, headerDesc(kSlotKeyPairs), base);
    if ((flags & 0x10) && headerDesc(kSlotStringMap).count > 0)
        ReadStringMapSection(file, headerDesc(kSlotStringMap), base);
    if (headerDesc(kSlotXmlObject).count > 0) ReadXmlObjectSection(file, headerDesc(kSlotXmlObject), base);

    if (const QemSectionDesc d = headerDesc(kSlotCells); d.count > 0) {
        std::vector<uint8_t> block(kCellBlockSize);
        if (!seekDesc(d, kCellBlockSize) ||
            ReadFileBytes(file, block.data(), kCellBlockSize) != kCellBlockSize) {
            code = kQemIoReadError;
            return 0;
        }
        CellBlockFields cells;
        QemRead(kCellBlock, block.data(), cells);
        // The cell records start right behind the block. The count is tested against the file
        // length before memory is reserved for it, so a small file cannot ask for a huge grid.
        const uint64_t at = base + static_cast<uint64_t>(d.offset) + kCellBlockSize;
        if (cells.Count < 0 || at + 8 * static_cast<uint64_t>(cells.Count) > fileLength) {
            code = kQemIoDamaged;
            return 0;
        }
        // The cells are read into a fresh array, and the layer's own cells, count and grid size
        // change only after all bytes have arrived. Reading starts at index 1, in line with the
        // writer.
        LayerRecords<LayerCell> fresh;
        if (!fresh.Grow(static_cast<size_t>(cells.Count) + 4)) return 0;
        if (ReadFileBytes(file, &fresh[1], 8 * int64_t{cells.Count}) != 8 * int64_t{cells.Count}) {
            code = kQemIoReadError;
            return 0;
        }
        cells_.rec = std::move(fresh);
        cells_.used = cells.Count;
        gridColumns_ = cells.Columns;
        gridRows_ = cells.Rows;
    }

    if (headerDesc(kSlotAccess).count > 0) ReadAccessDigestBlock(file, headerDesc(kSlotAccess), base);

    if (const QemSectionDesc d = headerDesc(kSlotLink); d.count > 0) {
        std::vector<uint8_t> block(kLinkBlockSize);
        // A link block that fails one of these tests is passed over, and the link values stay as
        // they were; the load goes on.
        if (seekDesc(d, kLinkBlockSize) &&
            ReadFileBytes(file, block.data(), kLinkBlockSize) == kLinkBlockSize &&
            GetI32(block.data()) == kLinkBlockSize) {
            LinkBlockFields link;
            QemRead(kLinkBlock, block.data(), link);
            link_.values[0] = link.Value0;
            for (int i = 0; i < 4; ++i) {
                link_.values[1 + i] = link.Values1to4[i];
                link_.values[5 + i] = link.Values5to8[i];
            }
            std::memcpy(link_.bytes, link.Bytes, sizeof link_.bytes);
        }
    }

    // Runs once the parts are in place, before the optional compaction and before the change marks
    // are cleared.
    Recalc();
    // A header-only read has no elements to compact (and compacting would
    // first complete the layer from its file).
    if (compactOnLoad_ == 1 && (flags & 0x1)) Compact();
    // What the compaction changed in the databases is not a change of the
    // layer just read.
    ClearModified();
    SetLoadedTime(ZuSys::Time());
    return 1;
}

void QemLayer::ReadBkImage(CFile* file, uint64_t base, const QemSectionDesc& embedded)
{
    // Either sign of an embedded image is enough, the switch or the descriptor, because a save can
    // decide to embed after the block with the switch was written. The old image is dropped first.
    if (bkImage_.Embedded || embedded.length > 0) {
        image_.reset();
        const QemLayerImageMaker maker = GetLayerServices().imageMaker;
        if (!maker) {
            // Without an image maker the embedded data cannot be kept. The mark makes
            // WriteBinaryBody refuse to save this layer, so the picture is not lost by writing
            // over the file.
            embeddedImageUnread_ = true;
        } else if (SeekTo(file, base + static_cast<uint64_t>(std::max<int64_t>(embedded.offset, 0)))) {
            image_ = maker();
            int imageCode = 0;
            if (image_) image_->GetImageBase()->ReadBinary(file, &imageCode, nullptr);
        }
    }
    // A path read from the file is followed only inside the layer's folder
    // and the data folders.
    if (bkImage_.Embedded == 0 && !bkImage_.ImagePath.isEmpty()) {
        QString document = GetPathName();
        if (document.isEmpty()) document = GetLoadedPath();
        const QString path = QemDocumentPath::Resolve(bkImage_.ImagePath, document);
        const QemLayerImageMaker maker = GetLayerServices().imageMaker;
        // The linked image is loaded into a separate object, and image_ is replaced only if that
        // works. A path that does not resolve, or a file that does not load, leaves the present
        // image alone.
        std::unique_ptr<QemLayerImage> loaded = maker && !path.isEmpty() ? maker() : nullptr;
        int imageCode = 0;
        if (loaded && loaded->LoadImage(path, &imageCode, nullptr)) {
            // Loading is no change by the user. If the mark stayed, the next save would write the
            // picture back to its path, since it tests IsModified.
            loaded->GetImageBase()->ClearModified();
            image_ = std::move(loaded);
        }
    }
}

bool QemLayer::ReadElements(CFile* file, int& code, ZuProgress* progress, uint64_t base, uint64_t fileLength,
                            const LayerFile::MainFields& main, const QemSectionDesc* tables, int64_t total)
{
    LayerFile::ReadSteps step(progress, total, code);
    // The negative test comes first because the values are converted to unsigned for the range sum
    // below, where a negative size would turn into a very large number.
    if (main.ListSize < 0 || main.ListOffset < 0) {
        code = kQemIoDamaged;
        return false;
    }
    if (main.ListSize >= kFourGiB) {
        code = kQemIoReadError;
        return false;
    }
    if (base + static_cast<uint64_t>(main.ListOffset) + static_cast<uint64_t>(main.ListSize) > fileLength) {
        code = kQemIoReadError;
        return false;
    }

    // Tables first: their counts say how the lists are laid out.
    auto readTable = [&](const QemSectionDesc& d, const auto& layout, auto& table, auto reserve) {
        const int32_t n = d.count;
        if (n <= 0) return true;
        if (!(this->*reserve)(n + 16)) return false;
        std::vector<uint8_t> chunk(static_cast<size_t>(std::min(n + 1, kTableChunk)) * layout.size);
        if (!SeekTo(file, base + static_cast<uint64_t>(d.offset))) {
            code = kQemIoReadError;
            return false;
        }
        for (int32_t first = 0; first <= n; first += kTableChunk) {
            const int32_t count = std::min(kTableChunk, n + 1 - first);
            const int64_t bytes = int64_t{count} * layout.size;
            if (ReadFileBytes(file, chunk.data(), bytes) != bytes) {
                code = kQemIoReadError;
                return false;
            }
            for (int32_t i = 0; i < count; ++i) {
                auto& record = table.rec[static_cast<size_t>(first + i)];
                QemRead(layout, chunk.data() + static_cast<size_t>(i) * layout.size, record);
            }
        }
        table.used = n;
        return true;
    };
    // The unions share one reserve method that also needs the kind, so the slot is bound into a
    // function of the count alone.
    auto reserveUnions = [this](int slot) {
        return [this, slot](int32_t n) { return ReserveUnions(DbSlotToElmType(slot), n); };
    };
    // A false from step ends the read, just as a table that cannot be loaded does.
    if (!readTable(tables[0], kNode, nodes_, &QemLayer::ReserveNodes) || !step(tables[0].count)) return false;
    if (!readTable(tables[1], kArc, arcs_, &QemLayer::ReserveArcs) || !step(tables[1].count)) return false;
    if (!readTable(tables[2], kPol, pols_, &QemLayer::ReservePols) || !step(tables[2].count)) return false;
    if (!readTable(tables[3], kPnt, pnts_, &QemLayer::ReservePnts) || !step(tables[3].count)) return false;
    if (!readTable(tables[4], kNrmPnt, nrmPnts_, &QemLayer::ReserveNrmPnts)) return false;
    for (int slot = 0; slot < 4; ++slot) {
        const QemSectionDesc& d = tables[5 + slot];
        if (d.count <= 0) continue;
        const auto reserve = reserveUnions(slot);
        if (!reserve(d.count + 16)) return false;
        LayerTable<LayerUnion>& table = unions_[static_cast<size_t>(slot)];
        // Union tables are read in one piece. TableDescOk has already shown that the length is
        // exactly (count + 1) * kUnionSize and at most INT32_MAX, so the loop below stays inside
        // this buffer.
        std::vector<uint8_t> bytes(static_cast<size_t>(d.length));
        if (!SeekTo(file, base + static_cast<uint64_t>(d.offset)) ||
            ReadFileBytes(file, bytes.data(), d.length) != d.length) {
            code = kQemIoReadError;
            return false;
        }
        for (int32_t i = 0; i <= d.count; ++i)
            QemRead(kUnion, bytes.data() + static_cast<size_t>(i) * kUnionSize,
                    table.rec[static_cast<size_t>(i)]);
        table.used = d.count;
        if (!step(d.count)) return false;
    }

    // No list comes from the file: counts of records that take none are
    // cleared, so that no record claims a list it does not have.
    for (int32_t i = 0; i <= nodes_.used && i < nodes_.Capacity(); ++i)
        nodes_.rec[static_cast<size_t>(i)].A = nullptr;
    for (int32_t i = 0; i <= arcs_.used && i < arcs_.Capacity(); ++i)
        arcs_.rec[static_cast<size_t>(i)].AP = nullptr;
    for (int32_t i = 0; i <= pols_.used && i < pols_.Capacity(); ++i) {
        pols_.rec[static_cast<size_t>(i)].PBA = nullptr;
        pols_.rec[static_cast<size_t>(i)].PCH = nullptr;
    }
    // With the pointers cleared in every table first, a read that stops halfway leaves null lists
    // in the records it did not reach, not stale addresses.
    for (auto& table : unions_)
        for (int32_t i = 0; i <= table.used && i < table.Capacity(); ++i)
            table.rec[static_cast<size_t>(i)].Members = nullptr;

    // The list area, read whole into the bulk block. Point lists follow
    // the node lists; the area is placed so that they are 8-byte aligned.
    int64_t nodeBytes = 0;
    // Adds up the node lists by the same test that is used later to hand them out. Their sum is
    // the distance from the start of the area to the first arc point.
    for (int32_t i = 1; i <= nodes_.used; ++i) {
        const LayerNode& n = nodes_.rec[static_cast<size_t>(i)];
        if (IsLiveRecord(n) && n.Count > 0) nodeBytes += 4 * int64_t{n.Count};
    }
    // Node entries have 4 bytes, so the shift is 0 or 4. Three entries make 12 bytes and a shift
    // of 4: the points then begin at byte 16 of the block, a multiple of 8. Without it they would
    // begin at byte 12.
    const size_t shift = static_cast<size_t>(nodeBytes % 8);
    const int64_t size = main.ListSize;
    uint8_t* area = nullptr;
    if (size > 0) {
        // The extra 1024 bytes leave room for the shift. If this allocation fails the read goes
        // on, and take fetches each list into memory of its own.
        void* block = std::malloc(static_cast<size_t>(size) + 1024);
        if (block) {
            area = static_cast<uint8_t*>(block) + shift;
            if (!SeekTo(file, base + static_cast<uint64_t>(main.ListOffset)) ||
                ReadFileBytes(file, area, size) != size) {
                std::free(block);
                code = kQemIoReadError;
                return false;
            }
            // From here on the block belongs to the layer and is not freed in this method, not
            // even when a later list turns out to be damaged. Before this call a failed read frees
            // it.
            SetBulkBlock(block, size + 1024, 0);
        }
    }
    // The lists are handed out in the writer's order; a list that would
    // run past the area makes the file damaged.
    int64_t cursor = 0;
    // Gives a record the next part of the list area and moves the cursor on. With 100 bytes in
    // all, node lists of 3 and 5 entries bring the cursor to 32; an arc with 3 points then needs
    // 72 bytes, but only 68 are left, so the file is damaged.
    auto take = [&](auto*& list, int32_t count, int64_t unit) {
        using T = std::remove_reference_t<decltype(*list)>;
        list = nullptr;
        if (count <= 0) return true;
        const int64_t bytes = int64_t{count} * unit;
        // Comparing with the remainder avoids adding to the cursor before the test. The cursor
        // stays at or below size, so the difference cannot be negative.
        if (bytes > size - cursor) {
            code = kQemIoDamaged;
            return false;
        }
        if (area) {
            // The list points into the bulk block, so it must not be freed by itself. Only the
            // lists of the other branch have an allocation of their own.
            list = reinterpret_cast<T*>(area + cursor);
        } else {
            void* own = std::malloc(static_cast<size_t>(bytes));
            if (!own) return false;
            if (!SeekTo(file, base + static_cast<uint64_t>(main.ListOffset + cursor)) ||
                ReadFileBytes(file, own, bytes) != bytes) {
                std::free(own);
                code = kQemIoReadError;
                return false;
            }
            list = static_cast<T*>(own);
        }
        cursor += bytes;
        return true;
    };

    for (int32_t i = 1; i <= nodes_.used; ++i) {
        LayerNode& n = nodes_.rec[static_cast<size_t>(i)];
        // A record that is not live had no list written. It takes nothing, the cursor stays where
        // it is, and its count is cleared to match its null pointer.
        if (IsLiveRecord(n) && n.Count >= 1) {
            if (!take(n.A, n.Count, 4)) return false;
        } else {
            n.Count = 0;
        }
    }
    // Every arc keeps its place (a live arc without points stays live), and
    // a dead arc claims no points.
    for (int32_t i = 1; i <= arcs_.used; ++i) {
        LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
        if (a.Count <= 0 || !IsLiveRecord(a)) {
            // A negative count becomes 0 for a live arc too, so later code can use Count as a
            // length.
            a.Count = std::max(a.Count, 0);
            if (!IsLiveRecord(a)) a.Count = 0;
            continue;
        }
        if (!take(a.AP, a.Count, 24)) return false;
    }
    for (int32_t i = 0; i <= pols_.used && i < pols_.Capacity(); ++i) {
        LayerPol& p = pols_.rec[static_cast<size_t>(i)];
        // Record 0 is exempt from the live test, as in the writer, because its child list is in
        // the file too. The capacity test in the loop covers the case where no pol storage was
        // reserved.
        if (i != 0 && !IsLiveRecord(p)) {
            p.BoundaryCount = 0;
            p.ChildCount = 0;
            continue;
        }
        // Record 0 goes this way whatever count it carries, since no boundary list was written for
        // it. Taking one here would shift the lists of all later records.
        if (i == 0 || p.BoundaryCount < 1) {
            p.Status = 0;
            p.BoundaryCount = 0;
        } else if (!take(p.PBA, p.BoundaryCount, 4)) {
            return false;
        }
        if (p.ChildCount > 0) {
            if (!take(p.PCH, p.ChildCount, 4)) return false;
        } else {
            p.ChildCount = 0;
        }
    }
    for (auto& table : unions_)
        for (int32_t i = 1; i <= table.used; ++i) {
            LayerUnion& u = table.rec[static_cast<size_t>(i)];
            if (IsLiveRecord(u) && u.Count > 0) {
                // Union lists come last, in slot order and from record 1 up, the order in which
                // they were written.
                if (!take(u.Members, u.Count, 4)) return false;
            } else {
                u.Count = 0;
            }
        }
    // Bytes left in the area after the last list are not treated as an error; only a list that
    // needs more than remains is.
    return true;
}
