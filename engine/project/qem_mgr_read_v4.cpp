// Version-4 project files, read only: the 496-byte id record, a 1548-byte
// main block whose directory holds absolute file positions, the layer
// records right after it and the sections. Every offset and count is
// checked against the file before it is used; a member that does not read
// is left out (layers and databases leave an empty place, so the folder
// trees still give each later member its folder).

#include <algorithm>
#include <deque>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_old_reader.h"
#include "engine/project/qem_picture.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"

namespace {

// The directory fills the main block to its end: 524 + 128 entries of 8 bytes = 1548. A change to
// one of these three constants has to agree with the other two.
constexpr int kMainBlockSize = 1548;
constexpr int kDirectoryAt = 524;
constexpr int kDirectorySize = 128;
constexpr int kMemberRecordSize = 496;
constexpr int kPictureRecordSize = 488;
// In a layer record the name starts at byte 8, so it ends at 368, where the inline flag sits. In
// database and picture records it starts at 4 and the flag is at 364.
constexpr int kNameBytes = 360;
constexpr int kAttachmentHead = 60;
constexpr int kAttachmentRow = 160;
constexpr int32_t kAttachmentBlobId = 0xF100;
// Error code for a read that was asked for layers and ended with none in the layer tree.
constexpr int kNoLayer = 1010;

using QemBytes::GetI32;

// One directory pair, stored in the file as the size followed by the offset. An offset here is a
// position in the file itself, with no base to add.
struct Entry {
    int32_t size = 0;
    int32_t offset = 0;
};

// One version-4 read: the file, the directory and the members read so far.
class V4Reader : public QemProjectIo::OldFileReader {
public:
    V4Reader(QemMgr& project, CFile* file, int* code, ZuProgress* progress)
        : OldFileReader(project, file, code, progress, 0)
    {
    }

    // A size of 0 or less means the section is absent. Sections 11 and 13 are the exception: there
    // 0 marks an inline object, so _ReadV4 tests their offset instead.
    bool Present(int i) const { return dir_[static_cast<size_t>(i)].size > 0; }
    // The section's text of `size` ANSI bytes.
    QString Text(int i)
    {
        const Entry& e = dir_[static_cast<size_t>(i)];
        if (!Present(i) || !SeekAbs(e.offset)) return {};
        // A size that runs past the end of the file is cut to the bytes left, so a damaged length
        // gives a shorter text.
        return ReadName(std::min<int64_t>(e.size, static_cast<int64_t>(Left())));
    }
    static QString Name(const uint8_t* at)
    {
        // One byte longer than the field and zeroed, so a name that fills all 360 bytes still ends
        // in a zero.
        char name[kNameBytes + 1] = {};
        std::copy(at, at + kNameBytes, name);
        return ZuStr::AnsiToCString(name);
    }
    // Places the list through the tree of section `tree` (1003 when it does
    // not read) or into the root in order; what the tree leaves goes to the
    // root, so nothing read is lost.
    template <class T>
    bool Place(int tree, QemFolder<T>* root, std::vector<T*>& list)
    {
        // Takes over the pointers in the list, also when it returns false: by then they have been
        // offered to the root, so a caller must not free them afterwards.
        bool ok = true;
        if (Present(tree)) {
            // The tree refers to members by their place in the list, so the empty places go in
            // with the rest. ReadTree works on this copy, and the full list stays at hand for the
            // pass below.
            std::deque<T*> items(list.begin(), list.end());
            ok = SeekAbs(dir_[static_cast<size_t>(tree)].offset) && root->ReadTree(file_, items);
        }
        // Runs after a failed tree as well. An item whose id is found in the root counts as
        // placed; the others are added to the root itself.
        for (T* item : list) {
            if (!item || root->FindById(item->GetId())) continue;
            // When an owning root refuses an item, nothing else would free it, so it is deleted
            // here.
            if (!root->Add(item) && root->GetOwnsItems()) delete item;
        }
        if (!ok) QemSetCode(code_, kQemIoDamaged);
        return ok;
    }

    // Of the members below, those that return bool end the whole read with false. The void ones
    // leave out what does not read and let the next section go on.
    bool Layers(int32_t count, int32_t current);
    bool RenderParamsList();
    void DispModes();
    bool Databases();
    void Pictures();
    void Image(int index);
    void Relief(int index);

    // Filled by _ReadV4 before a section is read. Until then each entry is zero, so no section
    // counts as present.
    std::vector<Entry> dir_ = std::vector<Entry>(kDirectorySize);
};

// Reads from the file's current position, which must be the end of the main block. The records
// have no table of positions: each one starts where the record before it, with its inline layer if
// it has one, ended.
bool V4Reader::Layers(int32_t count, int32_t current)
{
    std::vector<QemLayer*> list;
    // The count is held to what the file could contain before anything is read. With 10000 bytes
    // left at most 20 records of 496 fit, so a count of 21 is a read error. A negative count
    // becomes 0 and gives an empty list.
    const int32_t n = static_cast<int32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(std::max(count, 0)), Left() / kMemberRecordSize));
    if (count > n) {
        QemSetCode(code_, kQemIoReadError);
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        uint8_t rec[kMemberRecordSize];
        if (!ReadExact(rec, sizeof rec) || GetI32(rec) != kMemberRecordSize) {
            const int why = GetI32(rec) == kMemberRecordSize ? kQemIoReadError : kQemIoDamaged;
            DropAll(list);
            QemSetCode(code_, why);
            return false;
        }
        const int32_t visible = GetI32(rec + 4);
        const int32_t lockMode = GetI32(rec + 372);
        auto layer = std::make_unique<QemLayer>();
        int code = 0;
        bool kept = false;
        if (GetI32(rec + 368) != 0) {
            // The inline layer follows its record directly, and the next record is read from
            // wherever this call leaves the file.
            kept = ReadEmbeddedLayer(*layer, visible, &code);
        } else {
            const QString stored = Name(rec + 8);
            const QString resolved = Resolve(stored);
            // The position of the next record, kept so that the loop can go on from it whatever
            // loading the named file did to the position.
            const uint64_t next = file_->GetPosition();
            kept = LoadNamed(*layer, resolved, code);
            // Not found beside the project: from its data source, if any
            // (no lock then, and not counted as found).
            bool fetched = false;
            if (!kept && code != kCancelled && p_.HasNetSource()) {
                // A new object, so nothing that the failed local load left in the first layer
                // carries over into the fetched one.
                auto other = std::make_unique<QemLayer>();
                fetched = kept = FetchNamed(*other, stored, 0, nullptr, &code);
                if (fetched) layer = std::move(other);
            }
            int lockResult = 0;
            if (kept) {
                layer->SetVisible(visible);
                if (!fetched) lockResult = LockStep(*layer, lockMode);
            }
            // A cancelled load gets no status entry, since the cancel ends the whole read just
            // below.
            if (code != kCancelled)
                AddStatus(1, kept && !fetched, kept ? 0 : code, stored, resolved,
                          kept && !fetched ? lockMode : 0, lockResult);
            file_->Seek(static_cast<int64_t>(next), CFile::begin);
        }
        if (!kept && code == kCancelled) {
            // The layers read so far are held by bare pointers and are in no folder yet, so they
            // have to be dropped before leaving.
            DropAll(list);
            return false;
        }
        // With three records of which the second fails, the list is {first, null, third}, and the
        // tree's reference to the third still finds it.
        list.push_back(kept ? layer.release() : nullptr);
    }
    for (QemLayer* layer : list)
        if (layer) layer->SetProject(&p_);
    if (!Place(30, p_.GetLayerFolder(), list)) return false;
    // The stored value is a position in the folder, not an id, so it can be turned into an id only
    // once Place has filled the folder.
    p_.SetCurLayer(p_.GetLayerFolder()->GetIdAtPosition(current), 0);
    p_.RebuildLayerIdList();
    p_.GetLayerFolder()->SetTitle(p_.GetTitle());
    p_.GetLayerFolder()->SetModified(0, 0, QemFolder<QemLayer>::kWholeTree);
    return true;
}

// Returns false only when the folder tree is damaged. An unreadable head gives true with nothing
// added, so the rest of the project still loads.
bool V4Reader::RenderParamsList()
{
    uint8_t head[72];
    if (!SeekAbs(dir_[1].offset) || !ReadExact(head, sizeof head)) return true;
    const int32_t count = GetI32(head + 4);
    std::vector<RenderParams*> list;
    // A version-4 palette window is not this version's: each takes a fresh one.
    PaletteWindow window;
    RenderParams().GetPaletteWindow(window);
    for (int32_t i = 0; i < count && Left() > 0; ++i) {
        auto params = std::make_unique<RenderParams>();
        // The objects lie back to back without positions. After one that fails, the start of the
        // next is unknown, so the list ends there, keeping what was read.
        if (!params->ReadBinary(file_, nullptr, nullptr)) break;
        params->SetPaletteWindow(window);
        params->SetProject(&p_);
        // Cleared after the two setters, so that setting the window and the project does not leave
        // the object marked as changed.
        params->SetModified(false);
        list.push_back(params.release());
    }
    if (!Place(32, p_.GetRenderParamsFolder(), list)) return false;
    p_.GetRenderParamsFolder()->SetTitle(p_.GetTitle());
    p_.GetRenderParamsFolder()->SetModified(0, 0, QemFolder<RenderParams>::kWholeTree);
    return true;
}

void V4Reader::DispModes()
{
    uint8_t head[136];
    if (!SeekAbs(dir_[2].offset) || !ReadExact(head, sizeof head)) return;
    const int32_t count = GetI32(head + 4);
    for (int32_t i = 0; i < count && Left() > 0; ++i) {
        auto mode = std::make_unique<QemDispMode>();
        // As with the render parameters, the modes lie back to back and the first failure ends the
        // list. So i == 0 in the next line is also the first mode that reads.
        if (!mode->ReadBinary(file_, nullptr, nullptr)) break;
        QemProjectIo::AdoptReadDispMode(p_, std::move(mode), i == 0);
    }
    // Reached after a list cut short or a count of 0 too, but not when the head itself could not
    // be read.
    QemProjectIo::SettleDispModes(p_);
}

bool V4Reader::Databases()
{
    uint8_t head[136];
    // A missing or wrong head means no databases, not a failed project, hence true.
    if (!SeekAbs(dir_[5].offset) || !ReadExact(head, sizeof head) || GetI32(head) != 136) return true;
    const int32_t count = GetI32(head + 4);
    std::vector<QemDb*> list;
    for (int32_t i = 0; i < count && Left() >= kMemberRecordSize; ++i) {
        uint8_t rec[kMemberRecordSize];
        if (!ReadExact(rec, sizeof rec) || GetI32(rec) != kMemberRecordSize) continue;
        std::unique_ptr<ZuMemFile> attachment;
        if (GetI32(rec + 372) != 0) {
            uint8_t ahead[kAttachmentHead];
            // The row count is checked in 64 bits against the bytes left before memory is taken
            // for it, so a huge count cannot wrap round to a small size.
            if (ReadExact(ahead, sizeof ahead) && GetI32(ahead) == kAttachmentHead && GetI32(ahead + 4) > 0 &&
                static_cast<uint64_t>(GetI32(ahead + 4)) * kAttachmentRow <= Left()) {
                const int64_t rows = int64_t{GetI32(ahead + 4)} * kAttachmentRow;
                std::vector<uint8_t> bytes(static_cast<size_t>(rows));
                if (ReadExact(bytes.data(), rows)) {
                    // The blob keeps the head in front of the rows: 3 rows give 60 + 3 x 160 = 540
                    // bytes. It is wound back so that its reader starts at the head.
                    attachment = std::make_unique<ZuMemFile>(true);
                    attachment->Write(ahead, sizeof ahead);
                    attachment->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
                    attachment->SeekToBegin();
                }
            }
        }
        auto db = std::make_unique<QemDb>();
        db->SetLoadedPath(p_.GetLoadedPath());
        db->SetProject(&p_);
        if (attachment) db->SetBlob(kAttachmentBlobId, std::move(attachment));
        // Only the value 2 hides the table. With another value it keeps the visibility it was
        // loaded with.
        const bool hidden = GetI32(rec + 376) == 2;
        int code = 0;
        bool kept = false;
        if (GetI32(rec + 364) != 0) {
            kept = db->ReadBinary(file_, &code, nullptr) != 0;
            // An inline table has no file of its own, so it is marked untitled.
            if (kept) db->SetUntitled(1);
        } else {
            const QString stored = Name(rec + 4);
            const QString resolved = Resolve(stored);
            const uint64_t next = file_->GetPosition();
            kept = LoadNamed(*db, resolved, code);
            bool fetched = false;
            if (!kept && p_.HasNetSource()) {
                // The fetched table does not take the record's attachment.
                auto other = std::make_unique<QemDb>();
                other->SetLoadedPath(p_.GetLoadedPath());
                other->SetProject(&p_);
                fetched = kept = FetchNamed(*other, stored, 0, nullptr, &code);
                if (fetched) db = std::move(other);
            }
            const int32_t lockMode = GetI32(rec + 368);
            const int lockResult = kept && !fetched ? LockStep(*db, lockMode) : 0;
            AddStatus(2, kept && !fetched, kept ? 0 : code, stored, resolved, kept && !fetched ? lockMode : 0,
                      lockResult);
            file_->Seek(static_cast<int64_t>(next), CFile::begin);
        }
        if (kept && hidden) db->SetVisible(0);
        list.push_back(kept ? db.release() : nullptr);
    }
    if (!Place(31, p_.GetDbFolder(), list)) return false;
    p_.GetDbFolder()->SetTitle(p_.GetTitle());
    p_.GetDbFolder()->SetModified(0, 0, QemFolder<QemDb>::kWholeTree);
    return true;
}

void V4Reader::Image(int index)
{
    // Called for sections 7 and 14. The flag tells ReadImage which of the two it is, and the
    // callback supplies the version-4 format.
    if (!SeekAbs(dir_[static_cast<size_t>(index)].offset)) return;
    ReadImage(index == 14, [this](QemSideImage& image, int* code) {
        return image.ReadBinaryV4(file_, code, progress_) != 0;
    });
}

// Sections 11 (the elevation project) and 13 (the network): at the offset
// the file name, of the section's size, or the object inline when the size
// is 0. Never fetched from a data server.
void V4Reader::Relief(int index)
{
    const Entry& e = dir_[static_cast<size_t>(index)];
    if (e.size < 0 || !SeekAbs(e.offset)) return;
    QString stored;
    if (e.size > 0) {
        stored = ReadName(e.size);
        // An empty name must stop here: ReadRelief gets an empty name for the inline form and
        // would take the bytes of the name section for an object.
        if (stored.isEmpty()) return;
    }
    ReadRelief(index == 13, stored, false, 0, false);
}

void V4Reader::Pictures()
{
    uint8_t head[72];
    if (!SeekAbs(dir_[12].offset) || !ReadExact(head, sizeof head) || GetI32(head) != 72) return;
    const int32_t count = GetI32(head + 4);
    // The table takes 4 bytes per picture; it has to fit in the file before it is allocated.
    if (count <= 0 || static_cast<uint64_t>(count) * 4 > Left()) return;
    std::vector<uint8_t> table(static_cast<size_t>(count) * 4);
    if (!ReadExact(table.data(), static_cast<int64_t>(table.size()))) return;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t rec[kPictureRecordSize];
        // Each picture has its own absolute position, so one that fails does not disturb those
        // after it, unlike the back-to-back lists above.
        if (!SeekAbs(GetI32(&table[static_cast<size_t>(i) * 4])) || !ReadExact(rec, sizeof rec) ||
            GetI32(rec) != kPictureRecordSize)
            continue;
        auto picture = std::make_unique<QemPicture>();
        picture->SetProject(&p_);
        if (GetI32(rec + 364) != 0) {
            if (!picture->ReadV4(file_, nullptr, nullptr)) continue;
            picture->SetUntitled(1);
        } else {
            const QString stored = Name(rec + 4);
            const QString resolved = Resolve(stored);
            int code = 0;
            const bool loaded = LoadNamed(*picture, resolved, code);
            AddStatus(1, loaded, loaded ? 0 : code, stored, resolved, 0, 1);
            if (!loaded) continue;
        }
        // The pointer is given up only after AddPicture accepts it; a refused picture is freed
        // here.
        if (p_.AddPicture(picture.get())) picture.release();
    }
}

}  // namespace

// The common last step of the version-4 and version-5 reads: the layer check, the modified mark
// and the stored version, 400 or 500.
int QemMgr::_SettleOldRead(int* code, uint32_t mask, int version)
{
    RebuildLayerIdList();
    // Counts the whole tree, so one layer in a subfolder is enough. A read without the layer bit
    // in its mask skips the check.
    if ((mask & 0x1) && GetLayerFolder()->GetCount(QemFolder<QemLayer>::kWholeTree) < 1) {
        QemSetCode(code, kNoLayer);
        return 0;
    }
    SetModified(false);
    SetStoredVersion(version);
    return 1;
}

// Fills both buffers from the current position and, on success, leaves the file right behind the
// main block, where the layer records begin. The buffers must hold kLegacyFileIdSize and 1548
// bytes.
int QemMgr::_ReadV4Head(CFile* file, uint8_t* idRecord, uint8_t* mainBlock, int* code)
{
    if (!file || !idRecord || !mainBlock) return 0;
    try {
        if (file->Read(idRecord, kLegacyFileIdSize) != kLegacyFileIdSize) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
        int why = 0;
        if (!CheckLegacyFileId(idRecord, &why, nullptr)) {
            QemSetCode(code, why);
            return 0;
        }
        if (GetI32(idRecord + 4) != kLegacyKindProject) {
            QemSetCode(code, kQemIoBadVersion);
            return 0;
        }
        if (file->Read(mainBlock, kMainBlockSize) != kMainBlockSize) {
            QemSetCode(code, kQemIoReadError);
            return 0;
        }
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    // The block starts with its own size; another value there means this is not a version-4 main
    // block.
    if (GetI32(mainBlock) != kMainBlockSize) {
        QemSetCode(code, kQemIoDamaged);
        return 0;
    }
    return 1;
}

// Reads the parts chosen by the bits of `mask` and returns 1, or 0 with the reason in `code`.
// Members already placed stay in the project when a later section fails.
int QemMgr::_ReadV4(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    uint8_t id[kLegacyFileIdSize];
    uint8_t block[kMainBlockSize];
    if (!_ReadV4Head(file, id, block, code)) return 0;
    // A path that the caller has already set stays, as for a project read from inside another
    // file.
    if (GetLoadedPath().isEmpty()) SetLoadedPath(file->GetFilePath());
    SetLockModeValue(GetI32(block + 4));
    V4Reader r(*this, file, code, progress);
    for (int i = 0; i < kDirectorySize; ++i) {
        // Entry 5, the databases, has its size at 524 + 40 = 564 and its offset at 568.
        r.dir_[static_cast<size_t>(i)].size = GetI32(block + kDirectoryAt + 8 * i);
        r.dir_[static_cast<size_t>(i)].offset = GetI32(block + kDirectoryAt + 8 * i + 4);
    }
    try {
        // The layer records follow the main block.
        if ((mask & 0x1) && !r.Layers(GetI32(block + 8), GetI32(block + 12))) return 0;
        if (r.Present(0)) {
            const QString title = r.Text(0);
            QemBase::SetTitle(&title);
            // Layers ran before the title was read and gave its folder the earlier one. The
            // folders filled further down already get the new title.
            GetLayerFolder()->SetTitle(title);
            GetLayerFolder()->SetModified(0, 0, QemFolder<QemLayer>::kWholeTree);
        }
        if ((mask & 0x4) && r.Present(1) && !r.RenderParamsList()) return 0;
        if ((mask & 0x8) && r.Present(2)) r.DispModes();
        if ((mask & 0x2) && r.Present(5) && !r.Databases()) return 0;
        if ((mask & 0x80) && r.Present(7)) r.Image(7);
        if ((mask & 0x10000) && r.Present(14)) r.Image(14);
        if ((mask & 0x100) && r.Present(8) && GetWai() && r.SeekAbs(r.dir_[8].offset)) {
            GetWai()->ReadBinary(file, nullptr, progress);
            GetWai()->SetProject(this);
        }
        if ((mask & 0x200) && r.Present(9) && GetWaLine() && r.SeekAbs(r.dir_[9].offset)) {
            GetWaLine()->ReadBinary(file, nullptr, progress);
            GetWaLine()->SetProject(this);
        }
        if ((mask & 0x400) && r.Present(10)) SetMemo(r.Text(10));
        // The offset decides here, not Present: a size of 0 is valid and means the object is
        // stored inline.
        if ((mask & 0x800) && r.dir_[11].offset > 0) r.Relief(11);
        if ((mask & 0x1000) && r.Present(12)) r.Pictures();
        if ((mask & 0x2000) && r.dir_[13].offset > 0) r.Relief(13);
    } catch (...) {
        // Takes any exception out of the sections, file errors and failed allocations alike, and
        // turns it into a code and a failed return.
        return QemIoFailure(code, kQemIoReadError, kQemIoDamaged);
    }
    return _SettleOldRead(code, mask, 400);
}

// With `entry` set, the file may be a link to a project on a server, and that path reads with
// every mask bit set; `mask` applies to the plain read only. Both paths pass a file that is not of
// version 5 on to the version-4 reader.
int QemProjectIo::ReadOlderThanV6(QemMgr& project, CFile* file, uint64_t start, int* code,
                                  ZuProgress* progress, uint32_t mask, bool entry)
{
    try {
        // Both readers take the file's position as the start of the project, so it has to be put
        // back there first.
        file->Seek(static_cast<int64_t>(start), CFile::begin);
    } catch (const CFileException&) {
        return QemIoFailure(code, kQemIoReadError, kQemIoReadError);
    }
    return entry ? project._ReadV5Linked(file, code, progress) : project._ReadV5(file, code, progress, mask);
}
