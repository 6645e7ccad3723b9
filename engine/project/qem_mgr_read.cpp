// The reader of the binary project file. Every offset read from the file is
// checked to lie inside [START, end of file) before it is used, counts are
// bounded by the bytes left, and nesting through area maps (inline or
// linked) and background projects is counted, so a damaged or hostile file
// gives an error code and a partly filled project, never a crash.

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <deque>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bookmark.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_link_record.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_qshape.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_old_reader.h"
#include "engine/project/qem_project_records.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_zlib_block.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"

using namespace QemProjectFile;

namespace QemProjectIo {

// One counter for the whole process, shared by nested readers of any project. AreaMap and
// ReadBkProjectRecordV6 compare it with kMaxAreaMapDepth before they go deeper and hold it raised
// while they read. It is handed out by reference so that Raise can change it in place.
int& AreaMapReadDepth()
{
    static int depth = 0;
    return depth;
}

// Nonzero while some BkProjects call is running. A project read from inside that call finds it set
// and leaves its own section 29 alone, so background projects do not pull in further background
// projects.
int& BkListFlag()
{
    static int flag = 0;
    return flag;
}

}  // namespace QemProjectIo

namespace {

// The code a load leaves when the user cancels. Layers and Databases give up the whole read on it;
// the other sections only keep it out of the status list and go on.
constexpr int kCancelled = 9;
// Set by Body when the mask asked for layers and the finished layer tree holds none.
constexpr int kNoLayer = 1010;
// Linked files above this size are not opened.
constexpr int64_t kMaxLinkedFileBytes = int64_t{16} << 30;

// The key pair under which the project may hold the title of the one database to keep. Databases
// looks it up before section 33 of the same pass is read, so the value has to be in the project
// beforehand.
const QString kDbSelectionKey = QStringLiteral("_@tmpdbsel@_");

// A raised counter, lowered with the scope.
class Raise {
public:
    // The scope form matters because the readers have many early returns and may throw: the
    // destructor lowers the counter on each of those ways out, so one damaged file cannot leave
    // the depth raised for the next read.
    explicit Raise(int& counter) : counter_(counter) { ++counter_; }
    ~Raise() { --counter_; }
    Raise(const Raise&) = delete;
    Raise& operator=(const Raise&) = delete;

private:
    // The counter belongs to someone else and must outlive this object; here it is a
    // function-local static.
    int& counter_;
};

// A linked file is opened only when it is a regular local file of a sane
// size: a project file never makes the program fetch an address, and a
// device or pipe named by a file would block or never end.
bool IsLoadableFile(const QString& path, int& code)
{
    // The failure code is set first and cleared only on the last line, so each early return below
    // already carries it.
    code = kQemIoCannotRead;
    if (path.isEmpty() || ZuPath::UrlScheme(path) >= 2) return false;
    // stat follows symbolic links, so a link is judged by the file it points to.
    const QByteArray native = ZuNativeName(ZuPath::ToLongPath(path));
    struct stat st {};
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0) return false;
    // The limit itself still passes: 16 << 30 is 17179869184 bytes, and a file one byte larger is
    // refused.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxLinkedFileBytes) return false;
    code = 0;
    return true;
}

// The one way by which linked objects of every kind are loaded by path. A path that fails the
// check never reaches Load; its code goes out and the result is 0. Otherwise both the result and
// the code are those of the object's own Load.
template <class T>
int LoadLinked(T& object, const QString& path, int* code, ZuProgress* progress)
{
    int why = 0;
    if (!IsLoadableFile(path, why)) {
        QemSetCode(code, why);
        return 0;
    }
    return object.Load(path, code, progress);
}

// The numbered form of a layer's or database's stored path: the project's
// $-number applied beside the project file (a relative path keeps its form).
QString NumberedPath(const QString& read, uint32_t number, const QString& projectFile)
{
    // Number 0 means that no numbered name is in use, and an empty path has nothing to number.
    if (number == 0 || read.isEmpty()) return read;
    const QString absolute = ZuPath::MakeAbsolute(read, projectFile);
    const QString numbered = ZuPath::MakeNumberedName(absolute, number, true);
    if (numbered == absolute) return read;
    // Only the file name is taken from the numbered absolute path. Drive and folder come from the
    // path as it was stored, which is why a relative path does not turn absolute here.
    const ZuSplitPath r(read);
    return r.drive + r.folder + ZuSplitPath(numbered).GetFileName();
}

QString FolderOf(const QString& path)
{
    const ZuSplitPath split(path);
    return split.GetFolder();
}

// The 12-byte scale control of a background project at the file's position.
void ReadScaleCtrl(CFile* file, QemMgr& bk)
{
    uint8_t s[kScaleCtrlSize];
    // A short read leaves the scale control that the background project already has.
    if (file->Read(s, sizeof s) != sizeof s) return;
    QemScaleCtrl scale;
    QemRead(kScaleCtrl, s, scale);
    bk.SetBkScaleControl(scale);
}

// A background project's display-mode table at the file's position (16-byte
// entries, offsets from the record at `at`): they replace its own, the first
// becoming the current one.
void ReadBkDispModes(CFile* file, uint64_t at, int32_t count, QemMgr& bk)
{
    // The position must be at the first table entry on entry, while the offsets inside the entries
    // count from `at`. These are two different bases, so the caller has to supply both.
    const uint64_t end = file->GetLength();
    const uint64_t pos = file->GetPosition();
    const uint64_t room = end > pos ? (end - pos) / QemSectionDesc16::kSize : 0;
    // The count is held to what the file can still contain, and a negative count becomes 0. With a
    // count of 5 and 40 bytes left, room is 40 / 16 = 2 and two entries are read.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max(count, 0)), room));
    std::vector<uint8_t> table(n * QemSectionDesc16::kSize);
    if (!n || file->Read(table.data(), static_cast<unsigned>(table.size())) != table.size()) return;
    // The old modes go only after the table has been read whole; an empty or cut table returned
    // above and left them in place.
    bk.RemoveAllDispModes(1);
    for (size_t i = 0; i < n; ++i) {
        const QemSectionDesc16 entry = QemSectionDesc16::Load(&table[i * QemSectionDesc16::kSize]);
        // Reading a mode moves the file position, so each entry is reached by its own seek and not
        // by reading on. A bad entry is skipped and the ones behind it are still tried.
        if (entry.offset <= 0 || at + static_cast<uint64_t>(entry.offset) >= end ||
            file->Seek(static_cast<int64_t>(at) + entry.offset, CFile::begin) == CFile::kSeekFailed)
            continue;
        auto mode = std::make_unique<QemDispMode>();
        if (!mode->ReadBinary(file, nullptr, nullptr)) continue;
        // The first mode is copied into the project, so the local object is freed at the end of
        // the turn. Later ones are handed over, and release is called only when AddDispMode took
        // the mode. The test is on the index: if entry 0 does not read, entry 1 does not take its
        // place as the current mode.
        if (i == 0) {
            mode->ApplyToProject(&bk, 0);
            bk.CopyDispMode(mode.get());
        } else if (bk.AddDispMode(mode.get(), 0)) {
            mode.release();
        }
    }
    // Loading is not an edit, so the marks set by the additions above are cleared again.
    bk.GetDispModeFolder()->SetModified(0, 0, QemDispModeFolder::kWholeTree);
    bk.GetDispMode()->SetModified(false);
}

// One read of a project: the file, START, the block and the child progress.
class ProjectReader {
public:
    // Must be built while the file stands at the project's header, because that position becomes
    // the base of all its offsets. The loaded path is copied here as well, so a caller that wants
    // links resolved against a certain path has to set it on the project first.
    ProjectReader(QemMgr& project, CFile* file, int* code, ZuProgress* progress, uint32_t mask)
        : p_(project), file_(file), code_(code), progress_(progress), mask_(mask)
    {
        start_ = file->GetPosition();
        end_ = file->GetLength();
        ioPath_ = project.GetLoadedPath();
    }

    // Whether a START-relative offset lies inside the file; seeks there.
    bool SeekRel(int64_t offset)
    {
        // Offset 0 stands for an absent part and is refused, as is one that points just behind the
        // last byte. With start 100 and end 500, offset 399 is accepted and 400 is not.
        if (offset <= 0 || static_cast<uint64_t>(offset) >= end_ - start_) return false;
        return file_->Seek(static_cast<int64_t>(start_) + offset, CFile::begin) != CFile::kSeekFailed;
    }
    // The index is not checked; callers pass the fixed section numbers below kSectionCount.
    const QemSectionDesc& Desc(int i) const { return block_.desc[static_cast<size_t>(i)]; }
    // A section counts as stored only when both its count and its offset are positive.
    bool Present(int i) const { return Desc(i).count > 0 && Desc(i).offset > 0; }
    // Every section the block names ends inside the file: a cut file fails
    // whole, before anything of it is taken.
    bool SectionsInsideFile() const
    {
        // Room is measured from the project's start, as the offsets are, and not from the start of
        // the file.
        const uint64_t room = end_ > start_ ? end_ - start_ : 0;
        for (int i = 0; i < kSectionCount; ++i) {
            if (!Present(i)) continue;
            const QemSectionDesc& d = Desc(i);
            const auto offset = static_cast<uint64_t>(d.offset);
            // Some sections carry no length; for them only the start can be checked here, and
            // their readers bound the rest.
            const uint64_t length = d.length > 0 ? static_cast<uint64_t>(d.length) : 0;
            // The subtraction comes after the test on offset and cannot wrap, while a sum of
            // offset and length might. With room 1000 and offset 900, a length of 100 passes and
            // 101 fails.
            if (offset >= room || length > room - offset) return false;
        }
        return true;
    }
    uint64_t Left() const
    {
        // Counts to the end of the file, not to the end of the section, and gives 0 when the
        // position is at or past the end.
        const uint64_t pos = file_->GetPosition();
        return end_ > pos ? end_ - pos : 0;
    }
    // The entry table at a section's offset, bounded by the bytes left;
    // version-6 tables hold 16-byte entries, handed out in the 24-byte form.
    std::vector<QemSectionDesc> Entries(const QemSectionDesc& desc, int64_t skip = 0)
    {
        std::vector<QemSectionDesc> out;
        // `skip` jumps over a record that stands before the table, as the layer list has. The
        // position afterwards is behind the table, so callers seek to each entry before reading
        // it.
        if (desc.count <= 0 || !SeekRel(desc.offset + skip)) return out;
        const int size = v6_ ? QemSectionDesc16::kSize : QemSectionDesc::kSize;
        // A table is cut to the whole entries that fit. With a count of 10 and 100 bytes left, a
        // version-6 table gives 100 / 16 = 6 entries and a later one 100 / 24 = 4. This also keeps
        // a damaged count from asking for a huge buffer.
        const uint64_t room = Left() / static_cast<uint64_t>(size);
        const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(desc.count), room));
        std::vector<uint8_t> bytes(n * static_cast<size_t>(size));
        if (n && file_->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) return out;
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* at = &bytes[i * static_cast<size_t>(size)];
            if (v6_)
                ConvertSectionDesc16(QemSectionDesc16::Load(at), out[i]);
            else
                out[i] = QemSectionDesc::Load(at);
        }
        return out;
    }
    template <class R>
    bool ReadRecord(const QemLayout<R>& layout, R& record)
    {
        uint8_t bytes[kRecordSize];
        // After a good read the position is directly behind the record, where callers expect the
        // path string or the embedded data.
        if (file_->Read(bytes, sizeof bytes) != sizeof bytes) return false;
        QemRead(layout, bytes, record);
        // A record begins with its own size, and one that states another size is refused. The
        // fields are filled before this test, so a false result does not mean that the record was
        // left untouched.
        return QemBytes::GetI32(bytes) == kRecordSize;
    }
    QByteArray ReadBytes(int64_t count)
    {
        // The length is compared with the bytes left before the buffer is allocated. An empty
        // array is the only sign of failure, so a length of 0 and an unreadable block look the
        // same to the callers, and they treat both as nothing stored.
        if (count <= 0 || static_cast<uint64_t>(count) > Left() || count > INT32_MAX) return {};
        QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
        if (file_->Read(bytes.data(), static_cast<unsigned>(count)) != static_cast<unsigned>(count))
            return {};
        return bytes;
    }

    void AddStatus(int32_t type, int32_t found, int32_t code, const QString& stored = {},
                   const QString& resolved = {}, int32_t lockMode = 0, int32_t lockResult = 0)
    {
        QemProjectIo::AddFileStatus(p_, type, found, code, stored, resolved, lockMode, lockResult);
    }

    QString Resolve(const QString& stored) const
    {
        // With a network source the stored name is what the source is asked for, so it must not be
        // turned into a local path.
        return p_.HasNetSource() ? stored : ZuPath::LocateFile(stored, ioPath_);
    }
    // Returns 1 when the lock was obtained. With a mode, the lock is kept and the mode is noted on
    // the object even if locking failed, unless keepMode is false. With mode 0 the lock is taken
    // and dropped at once, which only finds out whether it could be had.
    static int LockStep(QemBase& object, int32_t mode, bool keepMode = true)
    {
        if (mode != 0) {
            const int r = object.Lock(mode) ? 1 : 0;
            if (keepMode) object.SetLockModeValue(mode);
            return r;
        }
        const int r = object.Lock(1) ? 1 : 0;
        object.Lock(0);
        return r;
    }

    // A version-6 linked member: loaded whole, the lock probed, the path
    // kept as stored; recorded as `type`.
    template <class T>
    bool LoadLinkedV6(T& object, int32_t type, int32_t visible, int32_t lockMode, int& code)
    {
        // The file has to stand right behind the item's record, where the path string begins.
        QString read;
        ReadStringData(file_, read, 0);
        const QString stored = NumberedPath(read, static_cast<uint32_t>(p_.GetBackupNumber()), ioPath_);
        const QString resolved = Resolve(stored);
        // A local file is loaded in full here even when the item is hidden; the info-only reading
        // of the later form does not apply to version 6.
        const bool kept = LoadLinked(object, resolved, &code, child_.get()) != 0;
        int lockResult = 0;
        if (kept) {
            object.SetVisible(visible);
            lockResult = LockStep(object, lockMode, false);
        }
        // A cancelled load is not listed, since the caller abandons the whole read. For a failed
        // load the lock mode and result are both reported as 0.
        if (code != kCancelled)
            AddStatus(type, kept ? 1 : 0, kept ? 0 : code, stored, resolved, kept ? lockMode : 0, lockResult);
        return kept;
    }

    bool Layers();
    bool Databases();
    void RenderParamsList();
    void DispModes();
    void SystemPalette();
    void SysEnv();
    void Memo();
    void ExtraParams();
    void PathPairs();
    void Script();
    void AreaMap();
    void QShapes();
    void Pictures();
    void BkProjects();
    void NetSource();
    void LinkBlock();
    void DbRefs();
    void NetSourceV6();
    // After the block: the title and the sections, the folders settled;
    // the read's result (1010 without layers when they were asked for).
    int Body();
    // The sections the mask asks for, in the stored order; false when a
    // layer or database list failed (cancelled).
    bool Sections();
    void Raw(int index, bool list);
    // The object of class `name` that a section holds, made through the
    // class registry; null (the section then stays bytes) without the class
    // or when the bytes do not read as one.
    std::unique_ptr<QemBase> ObjectSection(int index, const QString& name);
    // The elevation project's or the network's section: its object record,
    // the scale control into `scale` and the object, embedded or linked.
    std::unique_ptr<QemBase> ReliefSection(int index, const QString& name, QemScaleCtrl& scale);
    void IndexImage();
    void Tin();
    void HMesh();
    void Wai();
    void WaLine();
    void Cjbk();
    void EShape();

    // Hands the items to their folder as the stored tree arranges them. The list is in stored
    // order and may hold nulls for items that did not load. Ownership of the items passes to the
    // folder here, so callers must not touch or free the list afterwards.
    template <class T>
    void Tree(int index, QemFolder<T>* root, std::vector<T*>& list, bool extras)
    {
        // Version-6 trees were written with the names pass only.
        if (v6_) extras = false;
        std::deque<T*> items(list.begin(), list.end());
        if (Present(index) && SeekRel(Desc(index).offset)) {
            // The extras follow the names pass directly in the file, so they can be read only when
            // ReadTree succeeded and left the position at their start. A count above 1 says that
            // they were stored.
            if (root->ReadTree(file_, items) && extras && Desc(index).count > 1) root->ReadExtras(file_);
        }
        // Items the tree did not place (counts that add up to fewer, or a
        // tree that could not be read) go to the root folder; none is lost.
        for (T* item : list) {
            // Looks for each item in the whole folder by its id, so an item that the tree did
            // place is not added a second time.
            if (!item || root->FindById(item->GetId())) continue;
            // An item that the root refuses has no other holder; it is deleted when the folder is
            // one that owns its items.
            if (!root->Add(item) && root->GetOwnsItems()) delete item;
        }
    }

    QemMgr& p_;
    // Borrowed from the caller, who closes it. Linked files are opened separately, so this
    // position moves only through reads and seeks on the project file itself.
    CFile* file_;
    // This and progress_ may be null; several callers in this file pass neither.
    int* code_;
    ZuProgress* progress_;
    // Exists only when the caller gave a progress, hence the test before each use.
    std::unique_ptr<ZuProgress> child_;
    // One bit for each group of sections, tested in Sections. Bit 0x1 also makes Body insist on at
    // least one layer.
    uint32_t mask_;
    // The position of the project's header. An embedded project starts in the middle of its
    // parent's file, so this is often not 0.
    uint64_t start_ = 0;
    uint64_t end_ = 0;
    QString ioPath_;
    Block block_;
    // A version-6 body: 16-byte descriptors and entries, kept as read in
    // desc16_ for the readers of that form (block_ holds them converted).
    bool v6_ = false;
    std::array<QemSectionDesc16, kSectionCount> desc16_{};
    // The options of the version-6 block, kept until NetSourceV6 stores them as flags in the
    // connection parameters.
    int32_t v6Options_ = 0;
};

// False is returned only on cancel; a layer that fails for another reason costs just that layer.
// The layers are held as plain pointers in `list` until Tree gives them to the folder, so a return
// before that point has to free them.
bool ProjectReader::Layers()
{
    std::vector<QemLayer*> list;
    // Keeps its default values when the section is missing; CurLayerPos is still used after the
    // loop.
    LayerListHead head;
    if (SeekRel(Desc(1).offset) && ReadRecord(kLayerListHead, head)) {
        // The table follows the head.
        const std::vector<QemSectionDesc> entries = Entries(Desc(1), kRecordSize);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (progress_) progress_->SetPos(static_cast<int>(i), static_cast<int>(entries.size()));
            if (child_) child_->Begin(17, 1, -1, -1, -1);
            LayerItem rec;
            if (!SeekRel(entries[i].offset) || !ReadRecord(kLayerItem, rec)) {
                if (child_) child_->End();
                continue;
            }
            auto layer = std::make_unique<QemLayer>();
            if (!v6_) {
                // The password has to be on the layer before its data is read. Version-6 layers
                // are given none.
                const QString password = p_.GetPassword();
                layer->SetPassword(&password, p_.GetPasswordMode());
            }
            int code = 0;
            bool kept = false;
            // No path means that the layer's own data follows the record in this file; otherwise
            // the path string follows it.
            if (rec.PathLength <= 0) {
                kept = layer->ReadBinary(file_, &code, child_.get()) != 0;
                if (kept)
                    layer->SetUntitled(1);
                else if (code != kCancelled && !v6_)
                    AddStatus(2, 0, code);
            } else if (v6_) {
                kept = LoadLinkedV6(*layer, 1, rec.Visible, rec.LockMode, code);
            } else {
                QString read;
                ReadStringData(file_, read, 0);
                const QString stored =
                    NumberedPath(read, static_cast<uint32_t>(p_.GetBackupNumber()), ioPath_);
                const QString resolved = Resolve(stored);
                int lockResult = 0;
                // With this option a hidden layer is not loaded. Only its info is read from the
                // linked file, the path is set by hand, and load state 1 marks it as such. The
                // layer still takes its place in the tree.
                if (p_.GetLayerReadOption() && rec.Visible == 0) {
                    int why = 0;
                    kept = IsLoadableFile(resolved, why) && layer->ReadInfoFile(resolved, 0, &code) != 0;
                    // Set only when the path check refused the file; ReadInfoFile did not run
                    // then, so its code would still be 0 and the status would show no reason.
                    if (why) code = why;
                    if (kept) {
                        layer->SetVisible(rec.Visible);
                        layer->SetPathName(&read);
                        lockResult = LockStep(*layer, rec.LockMode);
                        layer->SetLoadState(1);
                    }
                } else {
                    kept = LoadLinked(*layer, resolved, &code, child_.get()) != 0;
                    if (kept) {
                        layer->SetVisible(rec.Visible);
                        lockResult = LockStep(*layer, rec.LockMode);
                        // Without the path option, paths inside the loaded layer are made absolute
                        // against the folder of the project file.
                        if (!p_.GetPathOption()) {
                            const QString folder = FolderOf(ioPath_);
                            layer->MakePathAbsolute(&folder);
                        }
                    }
                }
                if (code != kCancelled)
                    AddStatus(2, kept ? 1 : 0, kept ? 0 : code, stored, resolved, kept ? rec.LockMode : 0,
                              lockResult);
            }
            if (code == kCancelled) {
                if (child_) child_->End();
                // No folder holds these layers yet, since Tree has not run, so they are freed
                // here. The current one is still in its unique_ptr, and deleting the null entries
                // does nothing.
                for (QemLayer* l : list) delete l;
                QemSetCode(code_, kCancelled);
                return false;
            }
            if (kept) {
                // The record in the project decides visibility and access, over whatever the
                // layer's own data said. For embedded layers this is the first place where
                // visibility is set.
                layer->SetVisible(rec.Visible);
                layer->SetAccessFlags(255, rec.AccessFlags);
                layer->SetSpareValue(rec.Spare);
                list.push_back(layer.release());
            } else {
                // Null keeps the place of a layer that did not load, so the layers behind it do
                // not move up in the list that ReadTree is given.
                list.push_back(nullptr);
            }
            if (child_) child_->End();
        }
    }
    for (QemLayer* layer : list)
        if (layer) layer->SetProject(&p_);
    Tree(2, p_.GetLayerFolder(), list, true);
    // Has to come after Tree: before it the project's folder does not hold these layers and the
    // position would not find them.
    p_.SetCurLayer(head.CurLayerPos, 1);
    p_.RebuildLayerIdList();
    // Body reads the title before it calls Sections, so this is already the title from the file.
    const QString title = p_.GetTitle();
    p_.GetLayerFolder()->SetTitle(title);
    p_.GetLayerFolder()->SetModified(0, 0, QemFolder<QemLayer>::kWholeTree);
    return true;
}

// Works like Layers, including the cancel path. The differences are the view info to be skipped,
// the project set before the read instead of after it, and the optional selection by title.
bool ProjectReader::Databases()
{
    std::vector<QemDb*> list;
    const QString selection = v6_ ? QString() : p_.GetKeyPair(kDbSelectionKey);
    const std::vector<QemSectionDesc> entries = Entries(Desc(8));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (progress_) progress_->SetPos(static_cast<int>(i), static_cast<int>(entries.size()));
        if (child_) child_->Begin(17, 1, -1, -1, -1);
        DbItem rec;
        if (!SeekRel(entries[i].offset) || !ReadRecord(kDbItem, rec)) {
            if (child_) child_->End();
            continue;
        }
        if (rec.ViewInfoLength > 0) {
            // The view info stands between the record and the path or data. It is stepped over,
            // not read; a length beyond the end of the file would leave no data behind it, so the
            // entry is dropped.
            if (static_cast<uint64_t>(rec.ViewInfoLength) > Left()) {
                if (child_) child_->End();
                continue;
            }
            file_->Seek(rec.ViewInfoLength, CFile::current);
        }
        auto db = std::make_unique<QemDb>();
        // Set before the read, so that the database knows the project file's path while its own
        // data comes in.
        db->SetLoadedPath(ioPath_);
        if (!v6_) {
            const QString password = p_.GetPassword();
            db->SetPassword(&password, p_.GetPasswordMode());
        }
        db->SetProject(&p_);
        if (!selection.isEmpty()) db->SetKeyPair(kDbSelectionKey, selection);
        int code = 0;
        bool kept = false;
        if (rec.PathLength <= 0) {
            kept = db->ReadBinary(file_, &code, child_.get()) != 0;
            if (kept)
                db->SetUntitled(1);
            else if (code != kCancelled && !v6_)
                AddStatus(3, 0, code);
        } else if (v6_) {
            kept = LoadLinkedV6(*db, 3, rec.Visible, rec.LockMode, code);
        } else {
            QString read;
            ReadStringData(file_, read, 0);
            const QString stored = NumberedPath(read, static_cast<uint32_t>(p_.GetBackupNumber()), ioPath_);
            const QString resolved = Resolve(stored);
            int lockResult = 0;
            // As for layers: a hidden database gets its info only, and load state 1.
            if (p_.GetDbReadOption() && rec.Visible == 0) {
                int why = 0;
                kept = IsLoadableFile(resolved, why) && db->ReadInfoFile(resolved, &code) != 0;
                if (why) code = why;
                if (kept) {
                    db->SetVisible(rec.Visible);
                    db->SetPathName(&stored);
                    lockResult = LockStep(*db, rec.LockMode);
                    db->SetLoadState(1);
                }
            } else {
                kept = LoadLinked(*db, resolved, &code, child_.get()) != 0;
                if (kept) {
                    db->SetVisible(rec.Visible);
                    lockResult = LockStep(*db, rec.LockMode);
                    if (!p_.GetPathOption()) {
                        const QString folder = FolderOf(ioPath_);
                        db->MakePathAbsolute(&folder);
                    }
                }
            }
            if (code != kCancelled)
                AddStatus(3, kept ? 1 : 0, kept ? 0 : code, stored, resolved, kept ? rec.LockMode : 0,
                          lockResult);
        }
        if (code == kCancelled) {
            if (child_) child_->End();
            for (QemDb* d : list) delete d;
            QemSetCode(code_, kCancelled);
            return false;
        }
        // With a selection only the database of that title stays.
        if (kept && !selection.isEmpty() && db->GetTitle() != selection) kept = false;
        if (kept) {
            db->SetVisible(rec.Visible);
            db->SetAccessFlags(255, rec.AccessFlags);
            list.push_back(db.release());
        } else {
            // The unique_ptr frees a database that was read but not selected.
            list.push_back(nullptr);
        }
        if (child_) child_->End();
    }
    Tree(9, p_.GetDbFolder(), list, true);
    p_.GetDbFolder()->SetModified(0, 0, QemFolder<QemDb>::kWholeTree);
    return true;
}

void ProjectReader::RenderParamsList()
{
    std::vector<RenderParams*> list;
    const std::vector<QemSectionDesc> entries = Entries(Desc(3));
    // The entry's count tells how the parameters are stored: 1 means inline at the offset, 2 means
    // a path to a linked file. Any other value gives a null in the list.
    for (const QemSectionDesc& entry : entries) {
        if (!SeekRel(entry.offset)) {
            list.push_back(nullptr);
            continue;
        }
        auto params = std::make_unique<RenderParams>();
        int code = 0;
        bool kept = false;
        if (entry.count == 1) {
            kept = params->ReadBinary(file_, &code, nullptr) != 0;
            if (!kept && code != kCancelled) AddStatus(10, 0, code);
        } else if (entry.count == 2) {
            QString stored;
            ReadStringData(file_, stored, 0);
            const QString resolved = Resolve(stored);
            kept = LoadLinked(*params, resolved, &code, nullptr) != 0;
            if (v6_) {
                // Neither reported, probed nor made absolute.
            } else if (kept) {
                // A linked file that was found exactly where the stored path said is not listed;
                // only a moved one or a failure is. The lock is probed with mode 0 and so is not
                // kept.
                if (resolved != stored) {
                    const int probe = LockStep(*params, 0);
                    AddStatus(10, 1, 0, stored, resolved, 0, probe);
                }
                if (!p_.GetPathOption()) {
                    const QString folder = FolderOf(ioPath_);
                    params->MakePathAbsolute(&folder);
                }
            } else if (code != kCancelled) {
                AddStatus(10, 0, code, stored, resolved);
            }
        }
        if (kept) {
            // Set after the read, and the modified mark is cleared last so that neither the read
            // nor the change of project shows up as an edit.
            params->SetProject(&p_);
            params->SetModified(false);
            list.push_back(params.release());
        } else {
            list.push_back(nullptr);
        }
    }
    // The folder objects of the extras pass are read too: they were written.
    Tree(4, p_.GetRenderParamsFolder(), list, true);
    const QString title = p_.GetTitle();
    p_.GetRenderParamsFolder()->SetTitle(title);
    p_.GetRenderParamsFolder()->SetModified(0, 0, QemFolder<RenderParams>::kWholeTree);
}

void ProjectReader::DispModes()
{
    const std::vector<QemSectionDesc> entries = Entries(Desc(5));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!SeekRel(entries[i].offset)) continue;
        auto mode = std::make_unique<QemDispMode>();
        int code = 0;
        bool kept = false;
        // The first entry is always read inline, whatever its count says, and so is each entry of
        // version 6. Only later entries with count 2 are links.
        if (i == 0 || entries[i].count != 2 || v6_) {
            kept = mode->ReadBinary(file_, &code, nullptr) != 0;
        } else {
            QString stored;
            ReadStringData(file_, stored, 0);
            const QString resolved = Resolve(stored);
            kept = LoadLinked(*mode, resolved, &code, nullptr) != 0;
            if (!kept && code != kCancelled) AddStatus(13, 0, code, stored, resolved);
        }
        // No tree refers to display modes by place, so a failed one is dropped without a null in
        // its stead.
        if (!kept) continue;
        // The last argument marks the mode of the first entry, and ownership moves with the call.
        QemProjectIo::AdoptReadDispMode(p_, std::move(mode), i == 0);
    }
    // Runs even when there are no entries or none of them could be read.
    QemProjectIo::SettleDispModes(p_);
}

void ProjectReader::SystemPalette()
{
    if (!SeekRel(Desc(6).offset)) return;
    auto palette = std::make_unique<RenderParams>();
    if (!palette->ReadBinary(file_, nullptr, nullptr)) return;
    // A palette with too few entries is discarded and the project keeps the one it has. Version 6
    // needs at least four polygon brushes; later files need at least one arc pen, one polygon
    // brush and one point pattern, so counts of 1, 1 and 0 are refused.
    if (v6_ ? palette->GetPolBrushCount() < 4
            : (palette->GetArcPenCount() < 1 || palette->GetPolBrushCount() < 1 ||
               palette->GetPntPatCount() < 1))
        return;
    palette->SetModified(false);
    p_.SetSystemPaletteObject(palette.release());
}

// Raw stores the section's bytes in the project first, and the object is then read from a copy in
// memory. Each failure below can therefore simply return null: the bytes are already kept.
std::unique_ptr<QemBase> ProjectReader::ObjectSection(int index, const QString& name)
{
    Raw(index, false);
    auto& raw = p_.GetRawSections();
    const auto it = raw.find(index);
    if (it == raw.end()) return nullptr;
    std::unique_ptr<QemBase> object = QemClassRegistry::Create(name);
    if (!object) return nullptr;
    // The copy shares its data until data() is called for writing, which detaches it, so nothing
    // done through the memory file can change the stored section. It must also outlive `file`,
    // which works on its buffer.
    QByteArray bytes = it->second.Data;
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    int code = 0;
    if (!object->ReadBinary(&file, &code, nullptr)) return nullptr;
    object->SetModified(false);
    return object;
}

// The image class is registered by the image library when installed; until
// then, or when the image does not read, the section stays bytes and is
// written back unchanged.
void ProjectReader::IndexImage()
{
    if (Desc(11).count <= 0 || Desc(11).offset <= 0) return;
    // The file's image replaces the one held.
    if (p_.GetIndexImage()) p_.SetIndexImage(nullptr);
    if (std::unique_ptr<QemBase> image = ObjectSection(11, QStringLiteral("QemImage")))
        p_.SetIndexImage(std::move(image));
}

// Our earlier files hold the object's own bytes alone (they start with the
// common header's 96, never the record's 64): read as they are, with no
// scale control.
std::unique_ptr<QemBase> ProjectReader::ReliefSection(int index, const QString& name, QemScaleCtrl& scale)
{
    Raw(index, false);
    auto& raw = p_.GetRawSections();
    const auto it = raw.find(index);
    if (it == raw.end()) return nullptr;
    QByteArray bytes = it->second.Data;
    const auto* head = reinterpret_cast<const uint8_t*>(bytes.constData());
    ObjectItem rec;
    int64_t at = 0;
    // Only data that begins with the record's size and is long enough for record and scale control
    // is taken in the newer form. The object or path then starts at 64 + 12 = 76; in the bare form
    // it starts at 0 and the record keeps its defaults.
    if (bytes.size() >= kRecordSize + kScaleCtrlSize && QemBytes::GetI32(head) == kRecordSize) {
        QemRead(kObjectItem, head, rec);
        QemRead(kScaleCtrl, head + kRecordSize, scale);
        at = kRecordSize + kScaleCtrlSize;
    }
    std::unique_ptr<QemBase> object = QemClassRegistry::Create(name);
    if (!object) return nullptr;
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    file.Seek(at, CFile::begin);
    int code = 0;
    if (rec.PathLength > 0) {
        QString stored;
        ReadStringData(&file, stored, 0);
        // A network source delivers the object as a stream that knows no path, so the stored path
        // is set by hand after the read. A local link goes through LoadLinked and its file check.
        if (p_.HasNetSource()) {
            std::unique_ptr<CFile> in(p_.OpenNetFile(&stored, 1, nullptr));
            if (!in) return nullptr;
            in->SeekToBegin();
            if (!object->ReadBinary(in.get(), &code, nullptr)) return nullptr;
            object->SetPathName(&stored);
        } else if (!LoadLinked(*object, Resolve(stored), &code, nullptr)) {
            return nullptr;
        }
    } else if (!object->ReadBinary(&file, &code, nullptr)) {
        return nullptr;
    }
    object->SetModified(false);
    return object;
}

// The network, likewise through the relief library's class.
void ProjectReader::Tin()
{
    if (Desc(17).count <= 0 || Desc(17).offset <= 0) return;
    // As for the index image, the old network goes before the new one is read.
    if (p_.GetTin()) p_.SetTin(nullptr);
    if (std::unique_ptr<QemBase> tin = ReliefSection(17, QStringLiteral("QemTin"), p_.GetTinScaleControl()))
        p_.SetTin(std::move(tin));
}

// The elevation project, likewise.
void ProjectReader::HMesh()
{
    if (Desc(15).count <= 0 || Desc(15).offset <= 0) return;
    if (p_.GetHMeshMgr()) p_.SetHMeshMgr(nullptr);
    if (std::unique_ptr<QemBase> mgr =
            ReliefSection(15, QStringLiteral("QemHMeshMgr"), p_.GetHMeshScaleControl()))
        p_.SetHMeshMgr(std::move(mgr));
}

// The project's own manager reads itself in place (its older forms too);
// its result is not checked. Without the class the section stays bytes.
void ProjectReader::Wai()
{
    QemBase* wai = p_.GetWai();
    if (!wai) {
        Raw(12, false);
        return;
    }
    if (!Present(12) || !SeekRel(Desc(12).offset)) return;
    wai->ReadBinary(file_, nullptr, progress_);
    wai->SetProject(&p_);
}

// The wide-area slots, read in place like the background images.
void ProjectReader::WaLine()
{
    QemBase* waLine = p_.GetWaLine();
    if (!waLine) {
        Raw(13, false);
        return;
    }
    if (!Present(13) || !SeekRel(Desc(13).offset)) return;
    waLine->ReadBinary(file_, nullptr, progress_);
    waLine->SetProject(&p_);
}

// The tile base map, read in place like the background images.
void ProjectReader::Cjbk()
{
    QemBase* cjbk = p_.GetCjbk();
    if (!cjbk) {
        Raw(44, false);
        return;
    }
    if (!Present(44) || !SeekRel(Desc(44).offset)) return;
    cjbk->ReadBinary(file_, nullptr, progress_);
    cjbk->SetProject(&p_);
}

// The drawing overlay: a fresh one reads the stored document and replaces
// the project's; when reading fails the project keeps the one it had.
void ProjectReader::EShape()
{
    // Without an overlay object to replace, the section is kept as raw bytes.
    if (!p_.GetEShape()) {
        Raw(38, false);
        return;
    }
    if (!Present(38) || !SeekRel(Desc(38).offset)) return;
    ObjectItem rec;
    // The record decides between the two forms, and a path wins over embedded data. With neither
    // there is nothing to read and the overlay held stays.
    if (!ReadRecord(kObjectItem, rec)) return;
    std::unique_ptr<QemBase> overlay = QemClassRegistry::Create(QStringLiteral("QemEShape"));
    if (!overlay) return;
    if (rec.PathLength > 0) {
        QString stored;
        ReadStringData(file_, stored, 0);
        int code = 0;
        if (!LoadLinked(*overlay, Resolve(stored), &code, nullptr)) return;
    } else if (rec.DataLength > 0) {
        // Inflated in memory: the document never passes through a file.
        const QByteArray packed = ReadBytes(rec.DataLength);
        if (packed.isEmpty()) return;
        int status = 0;
        QByteArray xml = ZuZlib::Inflate(packed.constData(), packed.size(), &status);
        // An inflate error and an empty result are treated alike: the overlay is given up and the
        // old one stays.
        if (status != 0 || xml.isEmpty()) return;
        ZuMemFile memory(reinterpret_cast<uint8_t*>(xml.data()), uint64_t(xml.size()), 0, false);
        if (!overlay->ReadBinary(&memory, nullptr, nullptr)) return;
    } else {
        return;
    }
    // The only place where the project's overlay changes, so each return above leaves it as it
    // was.
    p_.SetEShape(std::move(overlay));
}

void ProjectReader::SysEnv()
{
    if (!SeekRel(Desc(7).offset)) return;
    // Filled in a local object first, so a block that does not read leaves the project's
    // environment unchanged.
    QemSysEnv env;
    if (env.ReadBlock(file_, Desc(7).length)) p_.SetSysEnv(env);
}

void ProjectReader::Memo()
{
    QString memo;
    if (ReadStringSection(file_, Desc(14), memo, start_, 0)) p_.SetMemo(memo);
}

void ProjectReader::ExtraParams()
{
    // There is no tree for these parameters, so unreadable entries are left out without a
    // placeholder.
    for (const QemSectionDesc& entry : Entries(Desc(19))) {
        if (!SeekRel(entry.offset)) continue;
        auto params = std::make_unique<RenderParams>();
        if (params->ReadBinary(file_, nullptr, nullptr))
            p_.GetExtraRenderParams().push_back(std::move(params));
    }
}

void ProjectReader::PathPairs()
{
    if (Desc(20).count <= 0 || !SeekRel(Desc(20).offset)) return;
    // Each pair takes at least two counts.
    const int64_t pairs = std::min<int64_t>(Desc(20).count, static_cast<int64_t>(Left() / 8));
    for (int64_t i = 0; i < pairs; ++i) {
        QString from, to;
        ReadStringData(file_, from, 0);
        ReadStringData(file_, to, 0);
        // One flat list: each path to be replaced is followed directly by its replacement.
        p_.GetReadPathReplacements() << from << to;
    }
}

void ProjectReader::Script()
{
    if (!SeekRel(Desc(24).offset)) return;
    if (v6_) {
        // No script file is looked for, nor fetched from a source.
        p_.ReadScriptBlock(file_, nullptr, nullptr);
        return;
    }
    // Empty with a network source, because there is no local project folder beside which a script
    // could lie.
    const QString base = p_.HasNetSource() ? QString() : FolderOf(ioPath_);
    QString name;
    const int found = p_.ReadScriptBlock(file_, &base, &name);
    // Only a script kept in a file of its own can be missing, so an embedded one adds no status.
    if (p_.GetScriptInFile() && !name.isEmpty())
        AddStatus(21, found ? 1 : 0, 0, name, p_.GetScriptFile(), 0, 1);
}

void ProjectReader::AreaMap()
{
    int& depth = QemProjectIo::AreaMapReadDepth();
    // At the limit the area map is left out without an error, and the rest of the project is still
    // read.
    if (depth >= QemProjectIo::kMaxAreaMapDepth || !SeekRel(Desc(25).offset)) return;
    ObjectItem rec;
    if (!ReadRecord(kObjectItem, rec)) return;
    auto area = std::make_unique<QemMgr>(1);
    // Has to be raised before either read below: the nested project may hold an area map too, and
    // its AreaMap call must see the higher depth. It is lowered again on each return.
    const Raise nested(depth);
    if (rec.PathLength <= 0) {
        // An embedded area map has no file of its own, so its links are resolved against the path
        // of the project that contains it. This must precede ReadBinary, whose reader copies the
        // path when it is built.
        area->SetLoadedPath(ioPath_);
        // The position behind the record becomes the start of the nested project, and the offsets
        // in it count from there.
        if (!area->ReadBinary(file_, nullptr, child_.get())) return;
    } else {
        QString stored;
        ReadStringData(file_, stored, 0);
        const QString resolved = Resolve(stored);
        int code = 0;
        const bool loaded = LoadLinked(*area, resolved, &code, child_.get()) != 0;
        AddStatus(1, loaded ? 1 : 0, loaded ? 0 : code, stored, resolved, 0, loaded ? 1 : 0);
        if (!loaded) return;
    }
    area->GetDbFolder()->SetOwnsItems(1, QemFolder<QemDb>::kWholeTree);
    p_.SetAreaMap(area.release());
}

void ProjectReader::QShapes()
{
    if (!Present(28) || !SeekRel(Desc(28).offset)) return;
    ObjectItem rec;
    // As in EShape, a path wins over embedded data, and a record with neither leaves the project's
    // shapes alone.
    if (!ReadRecord(kObjectItem, rec)) return;
    auto shapes = std::make_unique<QemQShape>();
    if (rec.PathLength > 0) {
        QString stored;
        ReadStringData(file_, stored, 0);
        if (p_.HasNetSource()) {
            // The source's copy; when the source has none the fresh, empty
            // container stands.
            std::unique_ptr<CFile> in(p_.OpenNetFile(&stored, 1, nullptr));
            if (in) {
                in->SeekToBegin();
                if (!shapes->ReadBinary(in.get(), nullptr, nullptr)) return;
            }
            shapes->SetPathName(&stored);
        } else {
            int code = 0;
            if (!LoadLinked(*shapes, Resolve(stored), &code, nullptr)) return;
        }
    } else if (rec.DataLength > 0) {
        QByteArray bytes = ReadBytes(rec.DataLength);
        if (bytes.isEmpty()) return;
        // Shapes that cannot be read are dropped whole; the project's own are replaced only by the
        // call at the end.
        if (!QemProjectIo::ReadHeldCopy(*shapes, bytes)) return;
    } else {
        return;
    }
    QemProjectIo::AdoptReadQShape(p_, std::move(shapes));
}

void ProjectReader::Pictures()
{
    std::vector<QemPicture*> list;
    for (const QemSectionDesc& entry : Entries(Desc(16))) {
        if (!SeekRel(entry.offset)) continue;
        auto picture = std::make_unique<QemPicture>();
        picture->SetProject(&p_);
        bool kept = false;
        // Here a count of 1 means a linked file, whereas in the render parameter list it means
        // inline data.
        if (entry.count == 1) {
            QString stored;
            ReadStringData(file_, stored, 0);
            const QString resolved = Resolve(stored);
            // Set before the load, so that a picture whose file is missing still knows where it
            // belongs.
            picture->SetPathName(&resolved);
            if (p_.HasNetSource()) {
                std::unique_ptr<CFile> in(p_.OpenNetFile(&stored, 1, nullptr));
                if (in) {
                    in->SeekToBegin();
                    kept = picture->ReadBinary(in.get(), nullptr, nullptr) != 0;
                }
            } else {
                // Listed with its path even when the file does not load.
                int code = 0;
                LoadLinked(*picture, resolved, &code, nullptr);
                kept = true;
            }
        } else if (v6_) {
            kept = picture->ReadBinary(file_, nullptr, nullptr) != 0;
        } else {
            kept = picture->ReadBody(file_, nullptr, nullptr, ioPath_) != 0;
        }
        if (kept) list.push_back(picture.release());
    }
    // Without pictures and without a stored tree the folder is not touched. A stored tree is read
    // even when no picture came, since it may hold folders.
    if (list.empty() && !Present(41)) return;
    // Version 6 has no picture tree (descriptor 41 is not read): all go to the root.
    Tree(41, p_.GetPictureFolder(), list, true);
    p_.GetPictureFolder()->SetModified(0, 0, QemFolder<QemPicture>::kWholeTree);
}

void ProjectReader::BkProjects()
{
    int& flag = QemProjectIo::BkListFlag();
    // Set when this project is itself being read as part of a background list; its own list is
    // then skipped.
    if (flag != 0) return;
    const Raise listing(flag);
    std::vector<QemMgr*> list;
    for (const QemSectionDesc& entry : Entries(Desc(29))) {
        if (!SeekRel(entry.offset)) continue;
        QemFileStatus status;
        QemMgr* bk = v6_ ? p_.ReadBkProjectRecordV6(file_, status) : p_.ReadBkProjectRecord(file_);
        // The status is recorded for null results too, so a version-6 background project that
        // could not be opened still shows up in the list.
        if (v6_) p_.GetFileStatus().push_back(status);
        if (bk) {
            bk->SetProject(&p_);
            list.push_back(bk);
        }
    }
    // Background project trees have no extras pass here, hence the false.
    Tree(30, p_.GetBkProjectFolder(), list, false);
    const QString title = p_.GetTitle();
    p_.GetBkProjectFolder()->SetTitle(title);
    p_.GetBkProjectFolder()->SetModified(0, 0, QemFolder<QemMgr>::kWholeTree);
}

void ProjectReader::NetSource()
{
    if (Desc(31).count <= 0) return;
    // Damaged parameters leave the ones held before.
    NetConnectParams params;
    // Read into a local object and copied as a whole, so a section that fails halfway cannot mix
    // old and new values.
    if (ReadBlockSection(file_, Desc(31), &params, start_, 0)) *p_.GetNetConnectParams(1) = params;
}

// Version 6 stores the two connections as strings: section 31 a data
// source over HTTP, section 32 a data server (its parameters win when both
// are there). The credentials go into the parameters only.
void ProjectReader::NetSourceV6()
{
    if (desc16_[31].count > 0 && SeekRel(desc16_[31].offset)) {
        NetConnectParams* params = p_.GetNetConnectParams(1);
        // The strings have no offsets of their own; each begins where the one before it ended, so
        // the order of these reads is fixed.
        ReadStringData16(file_, params->serviceAddress, 0);
        ReadStringData16(file_, params->user, kQemSectionScrambled);
        ReadStringData16(file_, params->password, kQemSectionScrambled);
        ReadStringData16(file_, params->referencePath, kQemSectionScrambled);
        params->flags = v6Options_;
    }
    if (desc16_[32].count > 0 && SeekRel(desc16_[32].offset)) {
        NetConnectParams* params = p_.GetNetConnectParams(1);
        ReadStringData16(file_, params->serverHost, 0);
        ReadStringData16(file_, params->serverKey, kQemSectionScrambled);
        // When both sections are stored, this replaces the reference path taken from section 31.
        ReadStringData16(file_, params->referencePath, kQemSectionScrambled);
        QString port;
        ReadStringData(file_, port, 0);
        // The port is stored as text. Spaces around it are dropped, and text that is not a number
        // gives 0.
        params->serverPort = port.trimmed().toInt();
    }
}

void ProjectReader::LinkBlock()
{
    if (!SeekRel(Desc(37).offset)) return;
    auto link = std::make_unique<GLLinkBase>();
    // Version 6 has its own form of the block. One that does not read is freed and the project
    // keeps its present link block.
    if (v6_ ? link->ReadOld(file_) : link->Read(file_)) p_.SetLinkBlock(link.release());
}

void ProjectReader::DbRefs()
{
    // These entries point straight at a path string, with no record before it. A file that cannot
    // be loaded is passed over without a status.
    for (const QemSectionDesc& entry : Entries(Desc(40))) {
        if (!SeekRel(entry.offset)) continue;
        QString stored;
        ReadStringData(file_, stored, 0);
        const QString resolved = p_.HasNetSource() ? stored : ZuPath::LocateFile(stored, ioPath_);
        auto db = std::make_unique<QemDb>();
        int why = 0;
        if (!IsLoadableFile(resolved, why)) continue;
        int code = 0;
        // The table reads itself (its binary reader by path).
        if (db->Load(resolved, &code, nullptr) && p_.GetDbRefFolder()->Add(db.get())) db.release();
    }
}

// Keeps a section as plain bytes in the project's raw sections, either as one block or as a list
// of items. An unreadable section adds nothing and leaves any entry already held under that index.
void ProjectReader::Raw(int index, bool list)
{
    const QemSectionDesc& desc = Desc(index);
    if (desc.count <= 0 || desc.offset <= 0) return;
    QemRawSection raw;
    // A version-6 tree holds the names pass only: its count never asks
    // for the extras.
    raw.Count = v6_ && index == 23 ? std::min(desc.count, 1) : desc.count;
    raw.IsList = list;
    if (list) {
        for (const QemSectionDesc& entry : Entries(desc)) {
            QemRawSection::Item item;
            item.Count = entry.count;
            // An entry with count and offset both 0 is an empty slot and is kept without data. Any
            // other entry must yield bytes or it is dropped.
            if (entry.count != 0 || entry.offset != 0) {
                if (!SeekRel(entry.offset)) continue;
                item.Data = ReadBytes(entry.length);
                if (item.Data.isEmpty()) continue;
            }
            raw.Items.push_back(std::move(item));
        }
        if (raw.Items.empty()) return;
    } else {
        if (!SeekRel(desc.offset)) return;
        int64_t length = desc.length;
        if (length <= 0 && (index == 28 || index == 38)) {
            // These carry no length: the record tells what follows it.
            ObjectItem rec;
            if (!ReadRecord(kObjectItem, rec)) return;
            // A path is stored as a 4-byte count and 2 bytes per character, so a PathLength of 10
            // gives 64 + 4 + 20 = 88 bytes. DataLength counts only when there is no path.
            length = kRecordSize + (rec.PathLength > 0 ? 4 + 2 * int64_t{rec.PathLength}
                                                       : std::max<int64_t>(0, rec.DataLength));
            // ReadRecord has moved behind the record, which is itself part of the bytes to keep.
            SeekRel(desc.offset);
        }
        raw.Data = ReadBytes(length);
        if (raw.Data.isEmpty()) return;
    }
    p_.GetRawSections()[index] = std::move(raw);
}

int ProjectReader::Body()
{
    // Comes before the title and the sections, so a cut file returns with the project still
    // untouched and the file back at its start.
    if (!SectionsInsideFile()) {
        QemSetCode(code_, kQemIoDamaged);
        file_->Seek(static_cast<int64_t>(start_), CFile::begin);
        return 0;
    }
    try {
        QString title;
        if (ReadStringSection(file_, Desc(0), title, start_, 0)) {
            // The qualified name calls the base class's SetTitle directly, whatever QemMgr may
            // define itself.
            p_.QemBase::SetTitle(&title);
            if (progress_ && !title.isEmpty()) progress_->SetMessage(title);
        }
        // Layers or Databases has set the code already.
        if (!Sections()) return 0;
        // Runs after all sections, when both the objects and the raw bytes are in place.
        p_.AdoptCarriedSections();
    } catch (...) {
        // Anything thrown while reading, such as a failed allocation, ends here as an error code.
        // What was read up to then stays in the project.
        return QemIoFailure(code_, kQemIoReadError, kQemIoDamaged);
    }
    p_.RebuildLayerIdList();
    // Counted over the whole tree, so layers in subfolders are enough. By now everything else has
    // been read: this result of 0 comes with a filled project, which sets it apart from a damaged
    // file.
    if ((mask_ & 0x1) && p_.GetLayerFolder()->GetCount(QemFolder<QemLayer>::kWholeTree) < 1) {
        QemSetCode(code_, kNoLayer);
        return 0;
    }
    // Last, because the steps above may mark the project as modified.
    p_.SetModified(false);
    return 1;
}

// The mask bit picks the group, and the presence test sits either here or inside the method
// called. Sections without a mask bit are read in every pass, even with mask 0.
bool ProjectReader::Sections()
{
    const uint32_t mask = mask_;
    CFile* file = file_;
    const uint64_t base = start_;
    const auto& d16 = desc16_;
    if ((mask & 0x1) && !Layers()) return false;
    if (mask & 0x4) RenderParamsList();
    if (mask & 0x8) DispModes();
    if ((mask & 0x10) && Present(6)) SystemPalette();
    if ((mask & 0x20) && Present(7)) SysEnv();
    if ((mask & 0x2) && Desc(8).offset > 0 && !Databases()) return false;
    if (mask & 0x80) IndexImage();
    if (mask & 0x100) Wai();
    if (mask & 0x200) WaLine();
    if (mask & 0x400) Memo();
    if (mask & 0x800) HMesh();
    if (mask & 0x1000) Pictures();
    if (mask & 0x2000) Tin();
    if (mask & 0x10000) Raw(18, false);
    if (mask & 0x4000) ExtraParams();
    // Not tied to a mask bit, so a project read in several passes meets this section in each of
    // them.
    PathPairs();
    if (mask & 0x20000) {
        Raw(22, true);
        Raw(23, false);
    }
    if ((mask & 0x40000) && Present(24)) Script();
    if ((mask & 0x80000) && Present(25)) AreaMap();
    // The version-6 readers take the 16-byte descriptor as it stood in the file, which is why
    // desc16_ is kept beside the converted one.
    if ((mask & 0x100000) && Present(26))
        v6_ ? p_.ReadBlobByIdSection16(file, d16[26], base) : p_.ReadBlobByIdSection(file, Desc(26), base);
    if ((mask & 0x100000) && Present(27))
        v6_ ? p_.ReadBlobByNameSection16(file, d16[27], base)
            : p_.ReadBlobByNameSection(file, Desc(27), base);
    if (mask & 0x400000) QShapes();
    if (mask & 0x800000) BkProjects();
    // Read whatever the mask says; the first pass of _ReadNetLinked uses mask 0 and needs it. It
    // comes after the layers and databases, so parameters stored in this file were not yet there
    // when those resolved their paths.
    if (v6_)
        NetSourceV6();
    else
        NetSource();
    if ((mask & 0x400) && Present(33))
        v6_ ? p_.ReadKeyPairSection16(file, d16[33], base) : p_.ReadKeyPairSection(file, Desc(33), base);
    if ((mask & 0x100000) && Present(34))
        v6_ ? p_.ReadStringMapSection16(file, d16[34], base) : p_.ReadStringMapSection(file, Desc(34), base);
    if ((mask & 0x400) && Present(35)) p_.ReadXmlObjectSection(file, Desc(35), base);
    if ((mask & 0x1000000) && Present(36))
        v6_ ? p_.GetBookMarks()->ReadSection16(file, d16[36], base)
            : p_.GetBookMarks()->ReadBinary(file, Desc(36), base);
    if ((mask & 0x2000000) && Present(37)) LinkBlock();
    // What follows is not in version-6 files (their descriptors are cleared).
    if (mask & 0x4000000) EShape();
    if (mask & 0x8000000) Raw(39, true);
    if ((mask & 0x2) && Present(40)) DbRefs();
    // Also read without a mask bit, so it is taken in each pass.
    if (Present(42)) p_.ReadAccessDigestBlock(file, Desc(42), base);
    if (mask & 0x8000000) {
        Raw(43, true);
        Cjbk();
        Raw(45, true);
    }
    if (mask & 0x100000) Raw(46, true);
    if (mask & 0x8000000) Raw(47, true);
    return true;
}

}  // namespace

bool QemProjectIo::LinkedFileLoadable(const QString& path, int& code) { return IsLoadableFile(path, code); }

int QemMgr::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    return _ReadHead(file, code, progress);
}

int QemMgr::_ReadHead(CFile* file, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    // Kept because the header is read more than once: each later reader begins again at this
    // position.
    const uint64_t start = file->GetPosition();
    QemFileHeader header;
    int headerCode = 0;
    // Not the current form, so the file goes back to its start and the encrypted and older forms
    // are tried.
    if (!header.Read(file, &headerCode) || header.type != kQemFileProject ||
        header.version < QemFileHeader::kVersion) {
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        // A cut header that no other form reads either is a read error.
        int other = 0;
        const int read = _ReadCryptOrV6(file, &other, progress);
        // A code from the other reader wins. Only when it failed without a code and the header was
        // cut does the header's code go out. If it failed without a code and the header was merely
        // of another kind, the code stays 0: not a project, rather than a damaged one.
        QemSetCode(code, read || other || headerCode != kQemIoReadError ? other : headerCode);
        return read;
    }
    uint8_t bytes[kBlockSize];
    Block block;
    // A cut block is a read error; a block of another size is no project.
    if (file->Read(bytes, sizeof bytes) != sizeof bytes) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    // Returns 0 with the code still 0, unlike the cut block above.
    if (!block.Load(bytes, sizeof bytes)) return 0;
    // The block was read only to learn its kind and lock mode; _Read takes in header and block
    // again from the start.
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    int ok = 0;
    // Kind 0 holds the whole project and kind 1 only points to a network source. Any other kind is
    // not read and gives 0.
    if (block.head.Kind == 0) {
        ok = _Read(file, code, progress, 0xFFFFFFFF);
        if (!ok) file->Seek(static_cast<int64_t>(start), CFile::begin);
    } else if (block.head.Kind == 1) {
        ok = _ReadNetLinked(file, code, progress);
    }
    if (!ok) return 0;
    // Set only after a successful read, so a failed one leaves the loaded time and the lock mode
    // as they were.
    SetLoadedTime(static_cast<int64_t>(std::time(nullptr)));
    SetLockModeValue(block.head.LockMode);
    return 1;
}

// Reads into the same project up to three times: the local file for its source, the project from
// that source, and again the local file for what it overrides. The file must stand at the header,
// as `start` is used to return to it.
int QemMgr::_ReadNetLinked(CFile* file, int* code, ZuProgress* progress)
{
    const uint64_t start = file->GetPosition();
    // The local file: its network source and the sections kept outside any mask.
    if (!_Read(file, code, nullptr, 0)) return 0;
    std::unique_ptr<CFile> source(OpenNetFile(nullptr, 0, progress));
    if (!source) {
        QemSetCode(code, kQemIoReadError);
        return 0;
    }
    // The full mask includes the layers, so a source that delivers none makes the whole read fail.
    const int ok = _Read(source.get(), code, progress, 0xFFFFFFFF);
    source.reset();
    if (!ok) return 0;
    // The local overrides: display modes, thumbnail, attached files and
    // texts, overlays, quick shapes, bookmarks and drawing overlay. The
    // reader adds display modes to those held, so the source's go first
    // when the local file brings its own.
    if (!IsNetSourceComplete()) {
        // A scratch project finds out whether the local file has display modes at all. Reading
        // them straight into this project would add to the source's modes, and removing those
        // first would lose them when the local file has none.
        QemMgr local(1);
        if (file->Seek(static_cast<int64_t>(start), CFile::begin) != CFile::kSeekFailed &&
            local._Read(file, nullptr, nullptr, 0x8) && local.GetDispModeCount() > 0)
            RemoveAllDispModes(1);
        // The mask is 0x8 for display modes, 0x10000 for section 18, 0x100000 for sections 26, 27,
        // 34 and 46, 0x400000 for quick shapes, 0x1000000 for bookmarks and 0x4000000 for the
        // drawing overlay. The result is not used: if this pass fails, the project from the source
        // stands.
        if (file->Seek(static_cast<int64_t>(start), CFile::begin) != CFile::kSeekFailed)
            _Read(file, nullptr, nullptr, 0x05510008);
    }
    ClearModified();
    return 1;
}

int QemMgr::_Read(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file) return 0;
    // Built before the header is read, because it takes the current position as the base of all
    // offsets.
    ProjectReader r(*this, file, code, progress, mask);
    try {
        QemFileHeader header;
        int headerCode = 0;
        // Callers may come here directly, without _ReadHead, so the form is checked again and
        // older files are passed on with the same mask.
        if (!header.Read(file, &headerCode) || header.type != kQemFileProject ||
            header.version < QemFileHeader::kVersion) {
            file->Seek(static_cast<int64_t>(r.start_), CFile::begin);
            // A cut header that no older form reads either is a read error.
            int older = 0;
            const int read = _ReadV6(file, &older, progress, mask);
            QemSetCode(code, read || older || headerCode != kQemIoReadError ? older : headerCode);
            return read;
        }
        if (progress) r.child_ = QemProjectIo::CreateChildProgress(progress);
        uint8_t bytes[kBlockSize];
        if (file->Read(bytes, sizeof bytes) != sizeof bytes || !r.block_.Load(bytes, sizeof bytes)) {
            QemSetCode(code, kQemIoReadError);
            file->Seek(static_cast<int64_t>(r.start_), CFile::begin);
            return 0;
        }
        // Must come before Body: the layer, database and render parameter readers ask the project
        // for these options.
        SetReadOptions(r.block_.head.LayerReadOption, r.block_.head.DbReadOption, r.block_.head.PathOption);
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoDamaged);
    }
    return r.Body();
}

int QemMgr::_ReadV6(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file) return 0;
    ProjectReader r(*this, file, code, progress, mask);
    // Set before Body, which then reads 16-byte tables and takes the version-6 branches in the
    // section methods.
    r.v6_ = true;
    try {
        QemFileHeader6 header;
        if (!header.Read(file, nullptr) || header.type != kQemFileProject ||
            header.version < QemProjectFile::kV6VersionLow ||
            header.version > QemProjectFile::kV6VersionHigh) {
            // Neither this version nor a later one. The start goes along because the header read
            // has moved the file.
            return QemProjectIo::ReadOlderThanV6(*this, file, r.start_, code, progress, mask, false);
        }
        if (progress) r.child_ = QemProjectIo::CreateChildProgress(progress);
        BlockV6 block;
        uint8_t bytes[kBlockSizeV6];
        if (file->Read(bytes, sizeof bytes) != sizeof bytes || !block.Load(bytes, sizeof bytes)) {
            QemSetCode(code, kQemIoReadError);
            file->Seek(static_cast<int64_t>(r.start_), CFile::begin);
            return 0;
        }
        // Both forms are filled: desc16_ for the readers that need the original descriptors,
        // block_ for the code shared with later files.
        r.desc16_ = block.desc;
        r.v6Options_ = block.head.Options;
        // Descriptors 10, 21 and 38 on are not this version's.
        for (int i = 0; i < kSectionCount; ++i) {
            // Cleared before the conversion, so both forms show these sections as absent and the
            // shared code passes over them.
            if (i == 10 || i == 21 || i >= 38) r.desc16_[static_cast<size_t>(i)] = {};
            ConvertSectionDesc16(r.desc16_[static_cast<size_t>(i)], r.block_.desc[static_cast<size_t>(i)]);
        }
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoDamaged);
    }
    if (!r.Body()) return 0;
    // Only after success, so a failed read does not change the stored version.
    SetStoredVersion(600);
    return 1;
}

// Reads one background project from the record at the current position. The first descriptor in
// use decides where it comes from: 0 a network source of its own, 1 a path, 4 data embedded here.
// Scale control and display modes are then laid over it. The caller owns the result; null means
// there is nothing to list.
QemMgr* QemMgr::ReadBkProjectRecord(CFile* file)
{
    if (!file) return nullptr;
    const uint64_t at = file->GetPosition();
    const uint64_t end = file->GetLength();
    uint8_t bytes[kBkRecordSize];
    BkRecord rec;
    if (file->Read(bytes, sizeof bytes) != sizeof bytes || !rec.Load(bytes, sizeof bytes)) return nullptr;
    auto seek = [&](int64_t offset) {
        // Offsets in this record count from the record itself and not from the start of the
        // project.
        if (offset <= 0 || at + static_cast<uint64_t>(offset) >= end) return false;
        return file->Seek(static_cast<int64_t>(at) + offset, CFile::begin) != CFile::kSeekFailed;
    };
    std::unique_ptr<QemMgr> bk;
    // A project read from a network source; null when no file comes.
    auto fromSource = [](NetConnectParams& source, const QString* path) -> std::unique_ptr<QemMgr> {
        std::unique_ptr<CFile> in = source.OpenFile(path, 0, nullptr);
        if (!in) return nullptr;
        auto project = std::make_unique<QemMgr>(1);
        int code = 0;
        // The mask leaves out only 0x800000, the background projects. A read that fails gives null
        // when a path was asked for; without a path the project is returned as far as it was
        // filled.
        if (!project->_Read(in.get(), &code, nullptr, 0xFF7FFFFF) && path) return nullptr;
        return project;
    };
    if (rec.desc[0].count >= 1) {
        NetConnectParams source;
        if (!ReadBlockSection16(file, rec.desc[0], &source, at, 0)) return nullptr;
        bk = fromSource(source, nullptr);
        if (!bk) return nullptr;
        *bk->GetNetConnectParams(1) = source;
    } else if (rec.desc[1].count > 0) {
        QString path;
        ReadStringSection16Ex(file, rec.desc[1], path, at, 0);
        const QString resolved = HasNetSource() ? path : ZuPath::LocateFile(path, GetLoadedPath());
        // The parent's connection also serves its background projects that are stored by path.
        if (HasNetConnectParams()) {
            bk = fromSource(*netConnect_, &resolved);
            if (!bk) return nullptr;
            bk->SetPathName(&resolved);
        } else {
            bk = std::make_unique<QemMgr>(1);
            int code = 0;
            // The result decides only about the modified mark. The project is listed either way,
            // so its path is not lost when the file is absent.
            const int ok = LoadLinked(*bk, resolved, &code, nullptr);
            bk->SetPathName(&resolved);
            // A placeholder that keeps its path and is never reported modified.
            if (!ok) bk->SetSuppressModified(1);
        }
    } else if (rec.desc[4].count > 0 && seek(rec.desc[4].offset)) {
        bk = std::make_unique<QemMgr>(1);
        // Set before the read, since links in embedded data are resolved against the parent's
        // file.
        bk->SetLoadedPath(GetLoadedPath());
        bk->ReadBinary(file, nullptr, nullptr);
    }
    if (!bk) return nullptr;
    // After the project itself, so the values in the record win over those its own data brought.
    // Each part has its own offset and seek, because the reads before it left the position
    // elsewhere.
    if (rec.desc[2].count > 0 && seek(rec.desc[2].offset)) ReadScaleCtrl(file, *bk);
    if (rec.desc[3].count > 0 && seek(rec.desc[3].offset)) ReadBkDispModes(file, at, rec.desc[3].count, *bk);
    bk->SetProject(this);
    bk->GetDbFolder()->SetOwnsItems(1, QemFolder<QemDb>::kWholeTree);
    bk->SetVisible(rec.head.Visible);
    bk->SetModified(false);
    return bk.release();
}

QemMgr* QemMgr::ReadBkProjectRecordV6(CFile* file, QemFileStatus& status)
{
    // Reset first: the caller files this status whatever comes back, including for the early
    // returns below.
    status = QemFileStatus{};
    status.type = 1;
    if (!file) return nullptr;
    // A background project counts against the nesting limit of area maps.
    int& depth = QemProjectIo::AreaMapReadDepth();
    // Each nested read of this kind raises the same counter, so area maps and background projects
    // that contain one another stop at one common limit.
    if (depth >= QemProjectIo::kMaxAreaMapDepth) return nullptr;
    const Raise nested(depth);
    const uint64_t at = file->GetPosition();
    const uint64_t end = file->GetLength();
    uint8_t bytes[BkRecordV6::kStoredSize];
    BkRecordV6 rec;
    if (file->Read(bytes, sizeof bytes) != sizeof bytes || !rec.Load(bytes, sizeof bytes)) return nullptr;
    auto seek = [&](int64_t offset) {
        if (offset <= 0 || at + static_cast<uint64_t>(offset) >= end) return false;
        return file->Seek(static_cast<int64_t>(at) + offset, CFile::begin) != CFile::kSeekFailed;
    };
    auto readText = [&](int i, QString& text, int flags) {
        ReadStringSection16(file, rec.desc[static_cast<size_t>(i)], text, at, flags);
    };
    // Background projects read no background projects of their own.
    constexpr uint32_t kMask = 0xFF7FFFFF;
    std::unique_ptr<QemMgr> bk;
    uint64_t afterStrings = 0;
    if (rec.head.Kind == 1) {
        auto source = std::make_unique<NetConnectParams>();
        readText(0, source->serviceAddress, 0);
        readText(1, source->user, kQemSectionScrambled);
        readText(2, source->password, kQemSectionScrambled);
        readText(3, source->referencePath, kQemSectionScrambled);
        // The display mode table has no offset of its own; it begins right behind the last string,
        // so this position is kept for the seek further down.
        afterStrings = file->GetPosition();
        // The status shows the address and the reference path with a space between them. User and
        // password are left out of it.
        status.storedPath = source->serviceAddress + QStringLiteral(" ") + source->referencePath;
        status.resolvedPath = status.storedPath;
        bk = std::make_unique<QemMgr>(1);
        *bk->GetNetConnectParams(1) = *source;
        std::unique_ptr<CFile> in = source->OpenFile(nullptr, 0, nullptr);
        // Without a stream there is no project and null is returned. A stream that opens but does
        // not read still gives a project, with the code in the status.
        if (!in) {
            status.code = kQemIoCannotRead;
            return nullptr;
        }
        bk->SetProject(this);
        int code = 0;
        if (bk->_Read(in.get(), &code, nullptr, kMask))
            status.found = 1;
        else
            status.code = code;
    } else {
        QString path;
        readText(0, path, 0);
        afterStrings = file->GetPosition();
        const QString resolved = HasNetSource() ? path : ZuPath::LocateFile(path, GetLoadedPath());
        status.storedPath = path;
        status.resolvedPath = resolved;
        bk = std::make_unique<QemMgr>(1);
        bk->SetProject(this);
        int code = 0;
        if (HasNetConnectParams()) {
            std::unique_ptr<CFile> in = netConnect_->OpenFile(&resolved, 0, nullptr);
            if (!in) {
                status.code = kQemIoCannotRead;
                return nullptr;
            }
            *bk->GetNetConnectParams(1) = *netConnect_;
            if (bk->_Read(in.get(), &code, nullptr, kMask))
                status.found = 1;
            else
                status.code = code;
        } else {
            int why = 0;
            // The file check comes first, so the whole file is brought into memory only when it is
            // a regular one within the size limit.
            std::unique_ptr<CFile> in =
                IsLoadableFile(resolved, why) ? ZuFile::LoadToMemory(resolved) : nullptr;
            if (in) {
                // Before _Read, because its reader copies the loaded path when it is built and
                // resolves links against it.
                bk->SetLoadedPath(resolved);
                if (bk->_Read(in.get(), &code, nullptr, kMask))
                    status.found = 1;
                else
                    status.code = code;
            } else {
                // Kept, empty, under its path.
                status.code = kQemIoCannotRead;
                bk->SetPathName(&resolved);
            }
        }
    }
    // Back to the end of the strings, where the table starts; the offsets inside the table count
    // from `at`.
    if (rec.head.DispModeCount > 0 &&
        file->Seek(static_cast<int64_t>(afterStrings), CFile::begin) != CFile::kSeekFailed)
        ReadBkDispModes(file, at, rec.head.DispModeCount, *bk);
    if (rec.head.ScaleOffset > 0 && seek(rec.head.ScaleOffset)) ReadScaleCtrl(file, *bk);
    bk->SetProject(this);
    bk->GetDbFolder()->SetOwnsItems(1, QemFolder<QemDb>::kWholeTree);
    bk->SetVisible(rec.head.Visible);
    // Cleared last, after scale control, display modes and visibility have been set, so that none
    // of them counts as an edit.
    bk->SetModified(false);
    return bk.release();
}
