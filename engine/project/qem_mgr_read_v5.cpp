// Version-5 project files, read only: the 496-byte id record, a 2576-byte
// main block (with a scrambled copy when the file stores a password) whose
// directory counts from the id record, and the sections. Offsets and
// counts are checked against the file; a member that does not read is left
// out, layers and databases leaving an empty place for the folder trees.
// A file that is not of version 5 goes on to the version-4 reader.

#include <algorithm>
#include <deque>
#include <vector>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_old_reader.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_print_layout.h"
#include "engine/project/qem_qshape.h"
#include "engine/project/qem_v5_parts.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_scrambler.h"
#include "util/core/zu_str_codepage.h"

namespace {

// The directory again ends with the block: 528 + 256 entries of 8 bytes = 2576.
constexpr int kMainBlockSize = 2576;
constexpr int kDirectoryAt = 528;
constexpr int kDirectorySize = 256;
constexpr int kHeadSize = 528;
constexpr int kLayerEntry = 160;
constexpr int kDbEntry = 176;
constexpr int kParamsEntry = 64;
constexpr int kSysEnvSize = 936;
// The stored password takes the last 256 bytes of the id record: 240 + 256 = 496.
constexpr int kPasswordAt = 240;
constexpr int kLinkBlockSize = 400;
constexpr int kReliefHead = 160;
constexpr int32_t kAttachmentBlobId = 0xF100;
// ReadBinaryOld can give this code together with success. The table is kept, and the code is
// passed on as a status entry.
constexpr int kDbConverted = 1012;

using QemBytes::GetI32;

// Held in 64 bits because the start of the project is added to the 32-bit offset of the file,
// which makes the position absolute.
struct Entry {
    int64_t size = 0;
    int64_t offset = 0;
};

class V5Reader : public QemProjectIo::OldFileReader {
public:
    V5Reader(QemMgr& project, CFile* file, int* code, ZuProgress* progress, uint64_t start)
        : OldFileReader(project, file, code, progress, start), start_(start)
    {
    }

    // The methods for single sections rely on this having been tested: several convert the size to
    // unsigned without looking at its sign again.
    bool Present(int i) const { return dir_[static_cast<size_t>(i)].size > 0; }
    const Entry& Dir(int i) const { return dir_[static_cast<size_t>(i)]; }
    // The collection head of section `i` and its item positions (absolute).
    bool Items(int i, std::vector<int64_t>& out, int32_t* current = nullptr, bool fromStart = false)
    {
        uint8_t head[kHeadSize];
        if (!SeekAbs(Dir(i).offset) || !ReadExact(head, sizeof head) || GetI32(head) != kHeadSize)
            return false;
        // Set before the table is looked at, so the caller gets it even when the list turns out
        // empty.
        if (current) *current = GetI32(head + 8);
        const int32_t count = GetI32(head + 4);
        if (count <= 0 || static_cast<uint64_t>(count) * 4 > Left()) return true;
        std::vector<uint8_t> table(static_cast<size_t>(count) * 4);
        if (!ReadExact(table.data(), static_cast<int64_t>(table.size()))) return true;
        // Positions count from the section's own head, but in sections 16 and 19 from the start of
        // the project. With the project at 2000 and the head at 5000, an entry of 64 means 5064 in
        // the first case and 2064 in the second.
        const int64_t base = fromStart ? static_cast<int64_t>(start_) : Dir(i).offset;
        for (int32_t k = 0; k < count; ++k) out.push_back(base + GetI32(&table[static_cast<size_t>(k) * 4]));
        return true;
    }
    // The list into the root folder through the version-5 tree of section
    // `tree`, or in order; what the tree leaves goes to the root too.
    template <class T>
    void Place(int tree, QemFolder<T>* root, std::vector<T*>& list)
    {
        for (T* item : list)
            if (item) item->SetProject(&p_);
        if (Present(tree) && SeekAbs(Dir(tree).offset)) {
            // A copy with the empty places still in it, so the tree's references by place stay
            // right for the members after a gap.
            std::deque<T*> items(list.begin(), list.end());
            root->ReadTreeV5(file_, items);
        }
        for (T* item : list) {
            if (!item || root->FindById(item->GetId())) continue;
            // If an owning root refuses the item, this is the last pointer to it, so it is
            // deleted.
            if (!root->Add(item) && root->GetOwnsItems()) delete item;
        }
        root->SetModified(0, 0, QemFolder<T>::kWholeTree);
    }
    // Layers and Databases return false only when the user cancels; a section that does not read
    // gives true.
    bool Layers();
    void RenderParamsList();
    void DispModes();
    bool Databases();
    void Pictures();
    void ExtraParams();
    void Script();
    void NamedAttachments();
    void AreaMap();
    void QShapes();
    void Attachment();
    void BkProjects();
    void Image(int index);
    void Relief(int index);
    void PrintLayouts();

    // Where the id record begins. It is not 0 when the project is stored inside another file, as
    // an inline area map is.
    uint64_t start_;
    std::vector<Entry> dir_ = std::vector<Entry>(kDirectorySize);
};

// Each layer has a 160-byte entry found through the position table, followed by its name or by the
// layer itself. As the positions are known, the file need not be put back after a load, which the
// version-4 reader must do.
bool V5Reader::Layers()
{
    std::vector<int64_t> at;
    int32_t current = -1;
    if (!Items(1, at, &current)) return true;
    std::vector<QemLayer*> list;
    for (int64_t item : at) {
        uint8_t e[kLayerEntry];
        if (!SeekAbs(item) || !ReadExact(e, sizeof e) || GetI32(e) != kLayerEntry) continue;
        const int32_t visible = GetI32(e + 4);
        const int32_t lockMode = GetI32(e + 8);
        const int32_t nameLength = GetI32(e + 16);
        auto layer = std::make_unique<QemLayer>();
        int code = 0;
        bool kept = false;
        // A name length of 0 marks a layer stored inline, right behind its entry.
        if (nameLength == 0) {
            kept = ReadEmbeddedLayer(*layer, visible, &code);
        } else {
            const QString stored = ReadName(nameLength);
            const QString resolved = Resolve(stored);
            // With a data source the local path is not tried at all, whereas the version-4 reader
            // turns to the source only after the local load has failed.
            if (p_.HasNetSource()) {
                // From the source: no lock, and not counted as found locally.
                kept = FetchNamed(*layer, stored, 0, progress_, &code);
                if (kept) layer->SetVisible(visible);
                AddStatus(2, false, kept ? 0 : code, stored, resolved, 0, 0);
            } else {
                kept = LoadNamed(*layer, resolved, code);
                int lockResult = 0;
                if (kept) {
                    layer->SetVisible(visible);
                    lockResult = LockStep(*layer, lockMode);
                }
                if (code != kCancelled)
                    AddStatus(2, kept, kept ? 0 : code, stored, resolved, kept ? lockMode : 0, lockResult);
            }
        }
        if (!kept && code == kCancelled) {
            // These layers are in no folder yet, so no one else would free them once the read is
            // given up.
            DropAll(list);
            return false;
        }
        list.push_back(kept ? layer.release() : nullptr);
    }
    Place(2, p_.GetLayerFolder(), list);
    // The stored value is handed over as it is; the version-4 reader first looks up the id for a
    // position.
    p_.SetCurLayer(current, 1);
    p_.RebuildLayerIdList();
    p_.GetLayerFolder()->SetTitle(p_.GetTitle());
    p_.GetLayerFolder()->SetModified(0, 0, QemFolder<QemLayer>::kWholeTree);
    return true;
}

void V5Reader::RenderParamsList()
{
    std::vector<int64_t> at;
    if (!Items(3, at)) return;
    std::vector<RenderParams*> list;
    for (int64_t item : at) {
        uint8_t e[kParamsEntry];
        if (!SeekAbs(item) || !ReadExact(e, sizeof e)) continue;
        auto params = std::make_unique<RenderParams>();
        bool kept = false;
        // The first number tells the two forms apart. If it is 64, this is an entry with a file
        // name behind it. With another value the bytes already belong to an inline object, so the
        // file goes back to the item's start and the object is read whole.
        if (GetI32(e) == kParamsEntry) {
            int code = 0;
            kept = LoadNamed(*params, Resolve(ReadName(GetI32(e + 4))), code);
        } else if (SeekAbs(item)) {
            kept = params->ReadBinary(file_, nullptr, nullptr) != 0;
        }
        if (kept) params->SetModified(false);
        // A failed item leaves an empty place, so the tree in section 4 still matches the later
        // ones.
        list.push_back(kept ? params.release() : nullptr);
    }
    Place(4, p_.GetRenderParamsFolder(), list);
    p_.GetRenderParamsFolder()->SetTitle(p_.GetTitle());
    p_.GetRenderParamsFolder()->SetModified(0, 0, QemFolder<RenderParams>::kWholeTree);
}

void V5Reader::DispModes()
{
    std::vector<int64_t> at;
    if (!Items(5, at)) return;
    // Stays true until a mode has been read, so when item 0 fails the next good one takes the role
    // of the first. A failure skips one item only, as each has its own position.
    bool first = true;
    for (int64_t item : at) {
        if (!SeekAbs(item)) continue;
        auto mode = std::make_unique<QemDispMode>();
        if (!mode->ReadBinary(file_, nullptr, nullptr)) continue;
        QemProjectIo::AdoptReadDispMode(p_, std::move(mode), first);
        first = false;
    }
    QemProjectIo::SettleDispModes(p_);
}

bool V5Reader::Databases()
{
    std::vector<int64_t> at;
    if (!Items(8, at)) return true;
    std::vector<QemDb*> list;
    for (int64_t item : at) {
        uint8_t e[kDbEntry];
        if (!SeekAbs(item) || !ReadExact(e, sizeof e) || GetI32(e) != kDbEntry) continue;
        // The attachment's offset counts from the end of the 176-byte entry, so the position is
        // taken before the name or the inline table moves the file. For an entry at 10000 this is
        // 10176, and an offset of 500 leads to 10676.
        const int64_t after = static_cast<int64_t>(file_->GetPosition());
        const int32_t visible = GetI32(e + 4);
        const int32_t lockMode = GetI32(e + 8);
        const int32_t nameLength = GetI32(e + 16);
        auto db = std::make_unique<QemDb>();
        // The path and the project are set before the table is read, by whichever of the three
        // ways that happens.
        db->SetLoadedPath(p_.GetLoadedPath());
        db->SetProject(&p_);
        int code = 0;
        bool kept = false;
        if (nameLength == 0) {
            kept = db->ReadBinaryOld(file_, &code, progress_, 0xFFFFFFFF) != 0;
            if (kept) {
                db->SetVisible(visible);
                db->SetUntitled(1);
                // The one case where an inline table gets a status entry: it was read, but had to
                // be converted.
                if (code == kDbConverted) AddStatus(3, true, kDbConverted, db->GetTitle(), {}, 0, 0);
            }
        } else {
            const QString stored = ReadName(nameLength);
            const QString resolved = Resolve(stored);
            if (p_.HasNetSource()) {
                kept = FetchNamed(*db, stored, 0, nullptr, &code);
                if (kept) db->SetVisible(visible);
                AddStatus(3, false, kept ? 0 : code, stored, resolved, 0, 0);
            } else {
                kept = LoadNamed(*db, resolved, code);
                int lockResult = 0;
                if (kept) {
                    db->SetVisible(visible);
                    lockResult = LockStep(*db, lockMode);
                }
                if (code != kCancelled)
                    AddStatus(3, kept, kept ? 0 : code, stored, resolved, kept ? lockMode : 0, lockResult);
            }
        }
        if (!kept && code == kCancelled) {
            DropAll(list);
            return false;
        }
        const int32_t length = GetI32(e + 36);
        // The order matters: Left counts from the file's position, so the seek must come before
        // the length is compared. Without a kept table there is nothing to attach to, and the
        // attachment is passed over.
        if (kept && GetI32(e + 32) != 0 && length > 0 && SeekAbs(after + GetI32(e + 40)) &&
            static_cast<uint64_t>(length) <= Left()) {
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            if (ReadExact(bytes.data(), length)) {
                auto blob = std::make_unique<ZuMemFile>(true);
                blob->Write(bytes.data(), static_cast<unsigned>(length));
                // Wound back after writing, so that whoever reads the blob starts at its first
                // byte.
                blob->SeekToBegin();
                db->SetBlob(kAttachmentBlobId, std::move(blob));
            }
        }
        list.push_back(kept ? db.release() : nullptr);
    }
    Place(9, p_.GetDbFolder(), list);
    return true;
}

void V5Reader::Pictures()
{
    std::vector<int64_t> at;
    // The last argument makes the positions count from the start of the project, not from this
    // section.
    if (!Items(16, at, nullptr, true)) return;
    for (int64_t item : at) {
        if (!SeekAbs(item)) continue;
        auto picture = std::make_unique<QemPicture>();
        picture->SetProject(&p_);
        // The picture is given up only if it was read and the project accepted it; in the other
        // cases it is freed here.
        if (picture->ReadV5(file_, nullptr, nullptr) && p_.AddPicture(picture.get())) picture.release();
    }
}

void V5Reader::ExtraParams()
{
    std::vector<int64_t> at;
    // Here too positions count from the start of the project. These objects go into a plain list
    // that owns them, with no folder tree.
    if (!Items(19, at, nullptr, true)) return;
    for (int64_t item : at) {
        if (!SeekAbs(item)) continue;
        auto params = std::make_unique<RenderParams>();
        if (params->ReadBinary(file_, nullptr, nullptr))
            p_.GetExtraRenderParams().push_back(std::move(params));
    }
}

// The script is stored with the project, never run.
void V5Reader::Script()
{
    uint8_t head[kHeadSize];
    if (!SeekAbs(Dir(24).offset) || !ReadExact(head, sizeof head) || GetI32(head) != kHeadSize) return;
    const uint32_t length = QemBytes::GetU32(head + 4);
    // Without a usable text the script stays unset, but the event words in the head are still
    // applied below.
    if (length > 0 && length <= Left()) {
        QByteArray bytes(static_cast<qsizetype>(length), '\0');
        if (ReadExact(bytes.data(), length)) {
            ZuMemFile source(reinterpret_cast<uint8_t*>(bytes.data()), length, 0, false);
            ZuMemFile target;
            if (ReadScriptTextV5(&source, &target, nullptr)) {
                QByteArray text(reinterpret_cast<const char*>(target.GetBuffer()),
                                static_cast<qsizetype>(target.GetLength()));
                // The converted text is not taken to end in a zero. Two are added, because the
                // conversion to a string stops at the terminator.
                text.append('\0').append('\0');
                const QString script = ZuStr::AnsiToCString(text.constData());
                p_.SetScript(&script, 0);
            }
        }
    }
    // The rest of the head behind its first 16 bytes: (528 - 16) / 4 = 128 words.
    uint32_t words[(kHeadSize - 16) / 4];
    for (size_t i = 0; i < std::size(words); ++i) words[i] = QemBytes::GetU32(head + 16 + 4 * i);
    ApplyScriptEventsV5(p_, words, static_cast<int>(std::size(words)));
}

void V5Reader::Attachment()
{
    // The section has no head; the directory's size is the length of the blob. It is compared with
    // the bytes left before that much memory is taken.
    if (!SeekAbs(Dir(10).offset) || static_cast<uint64_t>(Dir(10).size) > Left()) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(Dir(10).size));
    if (!ReadExact(bytes.data(), Dir(10).size)) return;
    auto blob = std::make_unique<ZuMemFile>(true);
    blob->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    blob->SeekToBegin();
    p_.SetBlob(kAttachmentBlobId, std::move(blob));
}

void V5Reader::NamedAttachments()
{
    // For this section the directory's size is a number of 32-byte rows, not of bytes: a size of 3
    // means a table of 96 bytes.
    const int64_t count = Dir(26).size;
    if (!SeekAbs(Dir(26).offset) || static_cast<uint64_t>(count) * 32 > Left()) return;
    std::vector<uint8_t> table(static_cast<size_t>(count) * 32);
    if (!ReadExact(table.data(), static_cast<int64_t>(table.size()))) return;
    for (int64_t k = 0; k < count; ++k) {
        const uint8_t* e = &table[static_cast<size_t>(k) * 32];
        const int32_t length = GetI32(e + 8);
        // A row holds the blob id at 0, the offset at 4 and the length at 8, the offset counting
        // from the start of the table. A bad row is skipped and the others are still read.
        if (length <= 0 || !SeekAbs(Dir(26).offset + GetI32(e + 4)) || static_cast<uint64_t>(length) > Left())
            continue;
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        if (!ReadExact(bytes.data(), length)) continue;
        auto blob = std::make_unique<ZuMemFile>(true);
        blob->Write(bytes.data(), static_cast<unsigned>(length));
        blob->SeekToBegin();
        p_.SetBlob(GetI32(e), std::move(blob));
    }
}

// Nested area maps, inline and by name alike, count against one limit.
void V5Reader::AreaMap()
{
    // A counter shared by all readers, held by reference so that the area maps and background
    // projects opened further down see the raised value.
    int& depth = QemProjectIo::AreaMapReadDepth();
    uint8_t head[kHeadSize];
    if (depth >= QemProjectIo::kMaxAreaMapDepth || !SeekAbs(Dir(25).offset) ||
        !ReadExact(head, sizeof head) || GetI32(head) != kHeadSize)
        return;
    const int32_t nameLength = GetI32(head + 4);
    auto area = std::make_unique<QemMgr>(1);
    ++depth;
    bool ok = false;
    if (nameLength > 0) {
        const QString stored = ReadName(nameLength);
        const QString resolved = Resolve(stored);
        int code = 0;
        // As with layers, a project with a data source asks the source alone, and a map from there
        // is not reported as found locally.
        ok = p_.HasNetSource() ? FetchNamed(*area, stored, 1, nullptr, &code)
                               : LoadNamed(*area, resolved, code);
        AddStatus(0, ok && !p_.HasNetSource(), ok ? 0 : code, stored, resolved, 0, 0);
    } else {
        // An inline map has no path of its own and takes that of the project around it.
        area->SetLoadedPath(p_.GetLoadedPath());
        // The file now stands right behind the head. _ReadV5Linked takes that position as the
        // start of the inner project, and the offsets inside it count from there.
        ok = area->_ReadV5Linked(file_, nullptr, nullptr) != 0;
    }
    --depth;
    if (!ok) return;
    area->GetDbFolder()->SetOwnsItems(1, QemFolder<QemDb>::kWholeTree);
    // The project takes the map over here; a map that failed has already been freed by the return
    // above.
    p_.SetAreaMap(area.release());
}

void V5Reader::Image(int index)
{
    if (!SeekAbs(Dir(index).offset)) return;
    // Called for sections 11 and 18; the flag tells ReadImage which one, and the callback supplies
    // the older binary format.
    ReadImage(index == 18, [this](QemSideImage& image, int* code) {
        return image.ReadBinaryOld(file_, code, progress_) != 0;
    });
}

// Section 15 (the elevation project, with its scale control in the head)
// or 17 (the network): a 160-byte head, then the object inline or a name.
void V5Reader::Relief(int index)
{
    uint8_t head[kReliefHead];
    if (!SeekAbs(Dir(index).offset) || !ReadExact(head, sizeof head) || GetI32(head) != kReliefHead) return;
    const bool tin = index == 17;
    // Taken from the head at once, so the scale control is set even if the elevation project
    // itself then does not load.
    if (!tin) p_.GetHMeshScaleControl() = {GetI32(head + 32), GetI32(head + 36), GetI32(head + 40)};
    const int32_t nameLength = GetI32(head + 16);
    QString stored;
    if (nameLength != 0) {
        stored = ReadName(nameLength);
        // ReadRelief gets an empty name for an inline object, so a name that could not be read
        // must not go on to it.
        if (stored.isEmpty()) return;
    }
    ReadRelief(tin, stored, true, tin ? 1 : 0, !tin);
}

// Sections 22 and 23: the print layouts, read by the printing library's
// class (not installed: left out). The first is the project's own.
void V5Reader::PrintLayouts()
{
    QemFolder<QemPrintLayout>* root = p_.GetPrintInfoFolder();
    // Without a print object or a folder in the project there is nowhere to put the layouts, and
    // both sections are passed over.
    if (!p_.GetPrintInfo() || !root) return;
    std::vector<int64_t> at;
    std::vector<QemPrintLayout*> list;
    if (Present(22) && Items(22, at)) {
        bool first = true;
        for (int64_t item : at) {
            std::unique_ptr<QemPrintLayout> layout = MakePrintLayout();
            if (!layout || !SeekAbs(item) || !layout->ReadBinaryOld(file_, nullptr, nullptr)) continue;
            // The first layout that reads goes to the project and not into the list, so the list
            // given to the tree begins with the one after it.
            if (first) {
                first = false;
                p_.SetPrintInfo(layout.get());
                p_.GetPrintInfo()->SetModified(false);
                continue;
            }
            layout->SetModified(false);
            list.push_back(layout.release());
        }
    }
    // Also runs with an empty list, when only the tree in section 23 is present.
    Place(23, root, list);
    root->SetTitle(p_.GetTitle());
    root->SetModified(0, 0, QemFolder<QemPrintLayout>::kWholeTree);
}

void V5Reader::QShapes()
{
    uint8_t head[64];
    if (!SeekAbs(Dir(27).offset) || !ReadExact(head, sizeof head) || GetI32(head) != 64) return;
    const int32_t nameLength = GetI32(head + 4);
    const int32_t inlineLength = GetI32(head + 8);
    auto shapes = std::make_unique<QemQShape>();
    // A name takes precedence over inline bytes; with neither, the section is passed over. Unlike
    // layers and databases, a named file that does not load leaves no status entry.
    if (nameLength > 0) {
        const QString stored = ReadName(nameLength);
        int code = 0;
        if (p_.HasNetSource() ? !FetchNamed(*shapes, stored, 1, nullptr, nullptr)
                              : !LoadNamed(*shapes, Resolve(stored), code))
            return;
    } else if (inlineLength > 0 && static_cast<uint64_t>(inlineLength) <= Left()) {
        QByteArray bytes(static_cast<qsizetype>(inlineLength), '\0');
        if (!ReadExact(bytes.data(), inlineLength)) return;
        if (!QemProjectIo::ReadHeldCopy(*shapes, bytes)) return;
    } else {
        return;
    }
    QemProjectIo::AdoptReadQShape(p_, std::move(shapes));
}

// The 400-byte link block at the file's position: the port and the first
// four text slots (offsets counted from `base`). False when it is short or
// of another size.
struct LinkBlock {
    // Used for the TCP form of a link only. The slots differ as well: the HTTP form has address,
    // user, password and path, the TCP form host, key and path.
    int32_t port = 0;
    QString text[4];
};

bool ReadLinkBlock(QemProjectIo::OldFileReader& r, uint64_t base, LinkBlock& out)
{
    uint8_t b[kLinkBlockSize];
    if (!r.ReadExact(b, sizeof b) || GetI32(b) != kLinkBlockSize) return false;
    out.port = GetI32(b + 4);
    // The texts lie elsewhere, so reading them moves the file. The position behind the block is
    // put back at the end, because a background project's display-mode list follows there.
    const uint64_t after = r.file_->GetPosition();
    for (int i = 0; i < 4; ++i) {
        // Each slot is a length and an offset: slot 2 has them at 32 and 36. A slot without text
        // stays empty and does not make the block fail.
        const int32_t length = GetI32(b + 16 + 8 * i);
        if (length > 0 && r.SeekAbs(static_cast<int64_t>(base) + GetI32(b + 20 + 8 * i)))
            out.text[i] = r.ReadName(length);
    }
    r.file_->Seek(static_cast<int64_t>(after), CFile::begin);
    return true;
}

// A background project's display-mode list at the file's position (offsets
// from the entry at `at`): it replaces the project's own.
void ReadBkDispModesV5(V5Reader& r, int64_t at, QemMgr& bk)
{
    uint8_t head[kHeadSize];
    if (!r.ReadExact(head, sizeof head) || GetI32(head) != kHeadSize) return;
    const int32_t count = GetI32(head + 4);
    if (count < 0 || static_cast<uint64_t>(count) * 4 > r.Left()) return;
    std::vector<uint8_t> table(static_cast<size_t>(count) * 4);
    if (!r.ReadExact(table.data(), static_cast<int64_t>(table.size()))) return;
    // The modes that came with the project go only now, after the head and the table have been
    // read, so a damaged list leaves them in place. A count of 0 is valid and does remove them.
    bk.RemoveAllDispModes(1);
    // The first mode that reads is adopted as the first, even if earlier entries of the table
    // failed.
    bool first = true;
    for (int32_t k = 0; k < count; ++k) {
        if (!r.SeekAbs(at + GetI32(&table[static_cast<size_t>(k) * 4]))) continue;
        auto mode = std::make_unique<QemDispMode>();
        if (!mode->ReadBinary(r.file_, nullptr, nullptr)) continue;
        QemProjectIo::AdoptReadDispMode(bk, std::move(mode), first);
        first = false;
    }
    QemProjectIo::SettleDispModes(bk);
}

void V5Reader::BkProjects()
{
    // Set while a list is being read. A background project that is itself opened from such a list
    // then skips its own section 28, so the lists do not nest.
    int& flag = QemProjectIo::BkListFlag();
    std::vector<int64_t> at;
    if (flag != 0 || !Items(28, at)) return;
    ++flag;
    std::vector<QemMgr*> list;
    for (int64_t item : at) {
        if (!SeekAbs(item)) continue;
        // A project that gives null leaves no empty place here, unlike a failed layer.
        if (QemMgr* bk = p_._ReadV5BkProject(file_)) list.push_back(bk);
    }
    --flag;
    Place(29, p_.GetBkProjectFolder(), list);
    p_.GetBkProjectFolder()->SetTitle(p_.GetTitle());
    p_.GetBkProjectFolder()->SetModified(0, 0, QemFolder<QemMgr>::kWholeTree);
}

}  // namespace

// Reads the entry at the file's position: 64 bytes, then a file name or a link block, then a
// display-mode list. Returns a project that the caller owns, or null when the entry is left out.
QemMgr* QemMgr::_ReadV5BkProject(CFile* file)
{
    if (!file) return nullptr;
    // The texts of the link block and the positions of the display modes count from the start of
    // this entry.
    const uint64_t at = file->GetPosition();
    V5Reader r(*this, file, nullptr, nullptr, at);
    // A background project counts against the nesting limit of area maps.
    int& depth = QemProjectIo::AreaMapReadDepth();
    // Tested before the counter is raised, so this early return has nothing to undo.
    if (depth >= QemProjectIo::kMaxAreaMapDepth) return nullptr;
    uint8_t e[64];
    if (!r.ReadExact(e, sizeof e) || GetI32(e) != 64) return nullptr;
    const int32_t nameLength = GetI32(e + 4);
    // Every bit but 0x800000, the one that makes _ReadV5 read a list of background projects.
    constexpr uint32_t kMask = 0xFF7FFFFF;
    std::unique_ptr<QemMgr> bk;
    ++depth;
    if (nameLength > 0) {
        bk = std::make_unique<QemMgr>(1);
        bk->SetProject(this);
        const QString stored = r.ReadName(nameLength);
        const QString path = r.Resolve(stored);
        const uint64_t after = file->GetPosition();
        std::unique_ptr<CFile> in;
        if (HasNetSource()) {
            in.reset(OpenNetFile(&path, 0, nullptr));
            // A project that the data source does not give is left out. A local one that does not
            // load stays as an empty project with its path, so the reference to it is not lost.
            if (!in) bk.reset();
        } else {
            int why = 0;
            // Only a regular local file: a project file never makes the
            // program fetch an address.
            if (QemProjectIo::LinkedFileLoadable(path, why)) in = ZuFile::LoadToMemory(path);
        }
        if (bk) {
            if (in) {
                in->SeekToBegin();
                bk->SetLoadedPath(path);
                bk->_ReadV5(in.get(), nullptr, nullptr, kMask);
            }
            bk->SetPathName(&path);
        }
        // Back to the end of the name, where the display-mode list of the entry starts.
        file->Seek(static_cast<int64_t>(after), CFile::begin);
    } else {
        LinkBlock link;
        if (ReadLinkBlock(r, at, link)) {
            // The new project gets a copy of these parameters, while this object opens the file.
            // If that brings nothing, the project is given up.
            auto params = std::make_unique<NetConnectParams>();
            params->serviceAddress = link.text[0];
            params->user = link.text[1];
            params->password = link.text[2];
            params->referencePath = link.text[3];
            bk = std::make_unique<QemMgr>(1);
            *bk->GetNetConnectParams(1) = *params;
            bk->SetProject(this);
            std::unique_ptr<CFile> in = params->OpenFile(nullptr, 0, nullptr);
            if (in)
                bk->_ReadV5(in.get(), nullptr, nullptr, kMask);
            else
                bk.reset();
        }
    }
    --depth;
    if (!bk) return nullptr;
    // Comes after the project's own file has been read, since the modes stored in this entry are
    // to replace those from the file.
    ReadBkDispModesV5(r, static_cast<int64_t>(at), *bk);
    bk->SetProject(this);
    bk->GetDbFolder()->SetOwnsItems(1, QemFolder<QemDb>::kWholeTree);
    bk->SetVisible(GetI32(e + 12));
    // Last, so that the settings made above do not leave the project marked as changed.
    bk->SetModified(false);
    return bk.release();
}

// Reads a file that may hold a whole project or just the link to one on a server. The head is
// checked first. Without a link the file is wound back and _ReadV5 reads it from the start; with
// one, the project is fetched and the local file adds a few sections of its own.
int QemMgr::_ReadV5Linked(CFile* file, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    auto toV4 = [&] {
        // The version-4 reader reads the id record itself, so the file has to go back to where
        // that record begins.
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        return _ReadV4(file, code, progress, 0xFFFFFFFF);
    };
    uint8_t id[kLegacyFileIdSize];
    uint8_t block[kMainBlockSize];
    try {
        if (file->Read(id, sizeof id) != sizeof id) return toV4();
        char password[1024] = {};
        const int n = GetPasswordA(password, sizeof password);
        int why = 0;
        const bool accepted = CheckLegacyFileId(id, &why, n > 0 ? password : nullptr) != 0;
        // A missing password is final. Going on to the version-4 reader would reset the code, and
        // the caller would not learn that a password is needed.
        if (!accepted && why == kQemIoNoPassword) {
            QemSetCode(code, why);
            return 0;
        }
        // The signed byte at 32 must be at least 5; anything lower is left to the version-4
        // reader.
        if (!accepted || GetI32(id + 4) != kLegacyKindProject || static_cast<int8_t>(id[32]) < 5)
            return toV4();
        if (file->Read(block, sizeof block) != sizeof block || GetI32(block) != kMainBlockSize) return toV4();
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    // Offsets of the two kinds of link block, counted from the id record; 0 means there is none.
    // If both are set, the HTTP one is used.
    const int32_t httpAt = GetI32(block + 20);
    const int32_t tcpAt = GetI32(block + 16);
    if (httpAt == 0 && tcpAt == 0) {
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        return _ReadV5(file, code, progress, 0xFFFFFFFF);
    }
    V5Reader r(*this, file, code, progress, start);
    LinkBlock link;
    if (!r.SeekAbs(static_cast<int64_t>(start) + (httpAt != 0 ? httpAt : tcpAt)) ||
        !ReadLinkBlock(r, start, link)) {
        QemSetCode(code, kQemIoBadHeader);
        return 0;
    }
    // The credentials go to the connection only.
    NetConnectParams* params = GetNetConnectParams(1);
    std::unique_ptr<CFile> fetched;
    if (httpAt != 0) {
        params->serviceAddress = link.text[0];
        params->user = link.text[1];
        params->password = link.text[2];
        params->referencePath = link.text[3];
        if (progress)
            progress->SetMessage(QStringLiteral(" Connecting to %1 : %2 ").arg(link.text[0], link.text[3]));
        fetched = params->OpenFile(nullptr, 0, progress);
    } else {
        params->serverHost = link.text[0];
        params->serverKey = link.text[1];
        params->referencePath = link.text[2];
        params->serverPort = link.port;
        if (progress)
            progress->SetMessage(QStringLiteral(" Connecting to %1 : %2 ").arg(link.text[0], link.text[2]));
        fetched.reset(OpenNetFile(nullptr, 0, progress));
    }
    if (!fetched) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    fetched->SeekToBegin();
    // The fetched file goes through the general reader, so it may be of another version than the
    // local one. Its result is what this method returns.
    const int result = _Read(fetched.get(), code, progress, 0xFFFFFFFF);
    fetched.reset();
    // The local file's own display modes, attachment and quick shapes.
    for (int i = 0; i < kDirectorySize; ++i) {
        r.dir_[static_cast<size_t>(i)].size = GetI32(block + kDirectoryAt + 8 * i);
        r.dir_[static_cast<size_t>(i)].offset =
            static_cast<int64_t>(start) + GetI32(block + kDirectoryAt + 8 * i + 4);
    }
    try {
        if (r.Present(5)) {
            // The modes of the fetched project go first, so that the local ones replace them and
            // are not added to them.
            RemoveAllDispModes(1);
            r.DispModes();
            if (GetDispMode()) GetDispMode()->ApplyToProject(this, 0);
        }
        if (r.Present(10)) r.Attachment();
        if (r.Present(27)) r.QShapes();
    } catch (...) {
    }
    // The local sections were added after the fetched project had been read, so the marks are
    // cleared once more at the end.
    ClearModified();
    GetLayerFolder()->SetModified(0, 0, QemFolder<QemLayer>::kWholeTree);
    GetDbFolder()->SetModified(0, 0, QemFolder<QemDb>::kWholeTree);
    return result;
}

// Reads the project that begins at the file's position, taking the parts chosen by `mask`. A wrong
// id record or main block sends the file to the version-4 reader with the same mask; a missing
// password or a failed comparison of the two main blocks ends the read.
int QemMgr::_ReadV5(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    auto toV4 = [&] {
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        return _ReadV4(file, code, progress, mask);
    };
    if (GetLoadedPath().isEmpty()) SetLoadedPath(file->GetFilePath());
    uint8_t id[kLegacyFileIdSize];
    uint8_t block[kMainBlockSize];
    try {
        if (file->Read(id, sizeof id) != sizeof id) return toV4();
        char password[256] = {};
        const int n = GetPasswordA(password, sizeof password);
        int why = 0;
        if (!CheckLegacyFileId(id, &why, n > 0 ? password : nullptr)) {
            if (why == kQemIoNoPassword) {
                QemSetCode(code, why);
                return 0;
            }
            // The reason in `why` is not passed on: the version-4 reader checks the same record
            // again and sets its own code.
            return toV4();
        }
        if (GetI32(id + 4) != kLegacyKindProject || static_cast<int8_t>(id[32]) < 5) return toV4();
        // The stored password opens the file; it is not kept beyond that.
        char stored[257] = {};
        std::copy(id + kPasswordAt, id + kPasswordAt + 256, stored);
        const QString storedText = ZuStr::AnsiToCString(stored);
        SetPassword(&storedText, 0);
        if (file->Read(block, sizeof block) != sizeof block || GetI32(block) != kMainBlockSize) return toV4();
        const int storedLength = static_cast<int>(std::strlen(stored));
        // The second, scrambled main block is in the file only if a password is stored. Decoded
        // with that password it must equal the plain block byte for byte; a difference is reported
        // as a bad header.
        if (storedLength > 0) {
            uint8_t pair[kMainBlockSize];
            if (file->Read(pair, sizeof pair) != sizeof pair) {
                QemSetCode(code, kQemIoBadHeader);
                return 0;
            }
            ZuScrambleDecode(pair, sizeof pair, stored, storedLength);
            if (std::memcmp(pair, block, sizeof pair) != 0) {
                QemSetCode(code, kQemIoBadHeader);
                return 0;
            }
        }
        std::fill(std::begin(stored), std::end(stored), 0);
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    V5Reader r(*this, file, code, progress, start);
    for (int i = 0; i < kDirectorySize; ++i) {
        // For a project that starts at 2000, entry 8 has its size at byte 528 + 64 = 592 of the
        // block and its offset at 596; a stored offset of 3104 becomes position 5104.
        r.dir_[static_cast<size_t>(i)].size = GetI32(block + kDirectoryAt + 8 * i);
        r.dir_[static_cast<size_t>(i)].offset =
            static_cast<int64_t>(start) + GetI32(block + kDirectoryAt + 8 * i + 4);
    }
    try {
        // The title is read before the other sections, because the folders filled below take it
        // from the project. It does not depend on the mask.
        if (r.Present(0) && r.SeekAbs(r.Dir(0).offset)) {
            const QString title =
                r.ReadName(static_cast<int32_t>(std::min<int64_t>(r.Dir(0).size, INT32_MAX)));
            QemBase::SetTitle(&title);
        }
        // The mask bits mean the same parts as for version 4, but the section numbers differ:
        // databases are bit 0x2 in both, yet section 8 here and section 5 there.
        if ((mask & 0x1) && r.Present(1) && !r.Layers()) return 0;
        if ((mask & 0x4) && r.Present(3)) r.RenderParamsList();
        if ((mask & 0x8) && r.Present(5)) r.DispModes();
        if ((mask & 0x10) && r.Present(6) && r.SeekAbs(r.Dir(6).offset)) {
            auto palette = std::make_unique<RenderParams>();
            if (palette->ReadBinary(file, nullptr, nullptr)) {
                palette->SetModified(false);
                // Given to the project only if it was read; otherwise the palette object is freed
                // and the present one stays.
                SetSystemPaletteObject(palette.release());
            }
        }
        if ((mask & 0x20) && r.Present(7) && r.SeekAbs(r.Dir(7).offset)) {
            uint8_t env[kSysEnvSize];
            if (r.ReadExact(env, sizeof env)) {
                // Starts from the project's present settings, or from the defaults when it has
                // none, so a value that the conversion does not touch is kept.
                QemSysEnv sysEnv = GetSysEnv() ? *GetSysEnv() : QemSysEnv();
                ConvertSysEnvV5(sysEnv, env);
                SetSysEnv(sysEnv);
            }
        }
        if ((mask & 0x2) && r.Present(8) && !r.Databases()) return 0;
        if ((mask & 0x40) && r.Present(10)) r.Attachment();
        if ((mask & 0x80) && r.Present(11)) r.Image(11);
        if ((mask & 0x100) && r.Present(12) && GetWai() && r.SeekAbs(r.Dir(12).offset)) {
            GetWai()->ReadBinary(file, nullptr, progress);
            GetWai()->SetProject(this);
        }
        if ((mask & 0x200) && r.Present(13) && GetWaLine() && r.SeekAbs(r.Dir(13).offset)) {
            GetWaLine()->ReadBinary(file, nullptr, progress);
            GetWaLine()->SetProject(this);
        }
        if ((mask & 0x400) && r.Present(14) && r.SeekAbs(r.Dir(14).offset))
            SetMemo(r.ReadName(static_cast<int32_t>(std::min<int64_t>(r.Dir(14).size, INT32_MAX))));
        if ((mask & 0x800) && r.Present(15)) r.Relief(15);
        if ((mask & 0x1000) && r.Present(16)) r.Pictures();
        if ((mask & 0x2000) && r.Present(17)) r.Relief(17);
        if ((mask & 0x10000) && r.Present(18)) r.Image(18);
        if ((mask & 0x4000) && r.Present(19)) r.ExtraParams();
        // Either section is enough, since the layouts and their folder tree are stored apart.
        if ((mask & 0x20000) && (r.Present(22) || r.Present(23))) r.PrintLayouts();
        if ((mask & 0x40000) && r.Present(24)) r.Script();
        if ((mask & 0x80000) && r.Present(25)) r.AreaMap();
        if ((mask & 0x100000) && r.Present(26)) r.NamedAttachments();
        if ((mask & 0x400000) && r.Present(27)) r.QShapes();
        if ((mask & 0x800000) && r.Present(28)) r.BkProjects();
    } catch (...) {
        // An exception from any section ends the read with a code; what earlier sections have put
        // into the project stays there.
        return QemIoFailure(code, kQemIoReadError, kQemIoDamaged);
    }
    return _SettleOldRead(code, mask, 500);
}
