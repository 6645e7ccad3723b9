// The writer of the binary project file: the common header, the project
// block with its directory of 64 section descriptors, and the sections in
// their fixed order. Offsets stored anywhere count from START, the position
// where the project's header begins, so a project embedded in another file
// (an area map, a background project) is written the same way.

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bookmark.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_link_record.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_qshape.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_project_records.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_zlib_block.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_xml_object.h"

using namespace QemProjectFile;

namespace {

void WriteBytes(CFile* file, const QByteArray& bytes)
{
    WriteFileBytes(file, bytes.constData(), bytes.size());
}

// Writes in pieces of at most 256 bytes: a count of 600 goes out as 256, 256 and 88. A count of 0
// writes nothing.
void WriteZeros(CFile* file, size_t count)
{
    static const uint8_t zeros[256] = {};
    while (count > 0) {
        const size_t n = std::min<size_t>(count, sizeof zeros);
        file->Write(zeros, static_cast<unsigned>(n));
        count -= n;
    }
}

// A table of 24-byte entries, written zeroed and again once filled.
class ItemTable {
public:
    // Reserves the table's space at the current file position, so the items written next land
    // behind it. The entries are filled in memory and reach the file in Finish; without that call
    // the table stays zero.
    ItemTable(CFile* file, size_t count) : file_(file), entries_(count)
    {
        at_ = file->GetPosition();
        WriteZeros(file, count * QemSectionDesc::kSize);
    }
    QemSectionDesc& operator[](size_t i) { return entries_[i]; }
    void Finish()
    {
        if (entries_.empty()) return;
        std::vector<uint8_t> bytes(entries_.size() * QemSectionDesc::kSize);
        for (size_t i = 0; i < entries_.size(); ++i) entries_[i].Store(&bytes[i * QemSectionDesc::kSize]);
        // Callers measure their section from the file position straight after this, so the
        // position has to be back at the end of the data by then.
        WriteBack(file_, at_, bytes.data(), static_cast<unsigned>(bytes.size()));
    }

private:
    CFile* file_;
    uint64_t at_ = 0;
    std::vector<QemSectionDesc> entries_;
};

// The child progress of a write or read: made below a pane that leaves
// room for it, deleted with the scope.
std::unique_ptr<ZuProgress> MakeChildProgress(ZuProgress* progress)
{
    // A parent on pane 0 gets a child on pane 2 with messages on pane 1, and a parent on pane 1
    // gets panes 3 and 2. From pane 2 on there is no child, so users of the result must accept
    // null.
    if (!progress || progress->GetPane() >= 2) return nullptr;
    std::unique_ptr<ZuProgress> child = progress->CreateChild();
    if (child) {
        child->SetPane(progress->GetPane() + 2);
        child->SetMessagePane(progress->GetPane() + 1);
    }
    return child;
}

}  // namespace

namespace QemProjectIo {

// One counter shared by all writers, returned by reference so that AreaMap can raise it around a
// nested write. It bounds the nesting and, through NestedWriteDepth, keeps the password out of
// nested headers.
int& AreaMapWriteDepth()
{
    static int depth = 0;
    return depth;
}

std::unique_ptr<ZuProgress> CreateChildProgress(ZuProgress* progress) { return MakeChildProgress(progress); }

}  // namespace QemProjectIo

namespace {

// One write of a project: the file, START and the block being filled.
class ProjectWriter {
public:
    // START is taken from the file position here, so the writer must be constructed before
    // anything of the project is written. The file, result code and progress belong to the caller.
    ProjectWriter(QemMgr& project, CFile* file, int* code, ZuProgress* progress)
        : p_(project), file_(file), code_(code), progress_(progress), start_(file->GetPosition())
    {
    }

    // With START at 4096 and the file at 5000 this gives 904, the value a descriptor would store.
    uint64_t Rel() const { return file_->GetPosition() - start_; }
    QemSectionDesc& Desc(int index) { return block_.desc[static_cast<size_t>(index)]; }
    // Begin and End bracket a section: the offset is the position at Begin, the length the
    // distance covered until End. A section that is skipped leaves its descriptor untouched.
    // Sections must not overlap, since both calls read the one file position.
    void Begin(int index, int32_t count)
    {
        Desc(index).count = count;
        Desc(index).offset = static_cast<int64_t>(Rel());
    }
    void End(int index) { Desc(index).length = static_cast<int64_t>(Rel()) - Desc(index).offset; }
    // The same bracket for one entry of an ItemTable; its offset also counts from START, not from
    // the table.
    void EntryBegin(QemSectionDesc& entry, int32_t count)
    {
        entry.count = count;
        entry.offset = static_cast<int64_t>(Rel());
    }
    void EntryEnd(QemSectionDesc& entry) { entry.length = static_cast<int64_t>(Rel()) - entry.offset; }

    // Writes the file header and a first copy of the project block, whose descriptors are still
    // unfilled. Kind 0 is a full project and kind 1 the network-linked form; only kind 0 carries
    // the lock mode.
    void WriteHeader(int32_t kind, bool withOptions)
    {
        QemFileHeader header(kQemFileProject);
        // Only the project being saved may carry a password in its header:
        // projects written inside it (area maps, background projects) never
        // do, so no nested password is stored in a reversible form.
        const QString password = NestedWriteDepth() == 0 ? p_.GetPassword() : QString();
        header.SetString4(&password);
        header.Write(file_);
        // Taken after the file header, so that FinishBlock rewrites the block alone and leaves the
        // header as it is.
        blockAt_ = file_->GetPosition();
        block_.head.LockMode = kind == 0 ? p_.GetLockMode(1) : 0;
        block_.head.Kind = kind;
        if (withOptions) {
            block_.head.LayerReadOption = static_cast<uint8_t>(p_.GetLayerReadOption());
            block_.head.DbReadOption = static_cast<uint8_t>(p_.GetDbReadOption());
            block_.head.PathOption = static_cast<uint8_t>(p_.GetPathOption());
        }
        WriteBlock();
    }
    void WriteBlock()
    {
        uint8_t bytes[kBlockSize];
        block_.Store(bytes);
        file_->Write(bytes, sizeof bytes);
    }
    // Puts the filled descriptors over the copy WriteHeader left. It has to run after the last
    // section, because descriptor changes made later would not reach the file.
    void FinishBlock()
    {
        const uint64_t end = file_->GetPosition();
        file_->Seek(static_cast<int64_t>(blockAt_), CFile::begin);
        WriteBlock();
        // Returning to the end matters for nested projects: the enclosing writer goes on from this
        // position and derives its lengths from it.
        file_->Seek(static_cast<int64_t>(end), CFile::begin);
    }

    void Title()
    {
        const QString title = p_.GetTitle();
        WriteStringSection(file_, Desc(0), &title, start_, 0);
    }

    // The stored form of a linked object's path.
    QString StoredPath(const QString& path, bool mapped) const
    {
        // Mapping comes first and the relative form second, so the result is relative to where the
        // mapped path points. Without the path option, or for a project with no loaded path, the
        // path stays as mapped.
        QString stored = mapped ? p_.MapWritePath(path) : path;
        if (p_.GetPathOption() && !stored.isEmpty()) {
            const QString from = p_.GetLoadedPath();
            if (!from.isEmpty()) stored = ZuPath::MakeRelative(from, false, stored, false);
        }
        return stored;
    }

    bool Layers(ZuProgress* child);
    bool Databases(ZuProgress* child);
    bool RenderParamsList();
    bool DispModes(bool allEmbedded);
    void SystemPalette();
    void SysEnv();
    void Memo();
    void ExtraParams();
    void PathPairs();
    void Script();
    void AreaMap();
    void Blobs();
    void QShapes();
    void Pictures();
    void BkProjects();
    void NetSource();
    void KeyPairsAndXml();
    void Bookmarks();
    void LinkBlock();
    void DbRefs();
    void Raw(int index);
    // The object of a section, or its carried bytes without one.
    void ObjectOrRaw(int index, QemBase* object);
    void Relief(int index, QemBase* object, const QemScaleCtrl& scale);
    void Wai();
    void WaLine();
    void Cjbk();
    void EShape();
    void ObjectSection(int index, const ObjectItem& rec, const QString& path, const QByteArray& data);
    template <class T>
    void FolderTree(int index, QemFolder<T>* folder)
    {
        // The count is 2 for the two parts that follow, the tree and its extras. It is not the
        // number of folders or items.
        Begin(index, 2);
        folder->WriteTree(file_);
        folder->WriteExtras(file_);
        End(index);
        // Clears the modified state of the whole tree, which now matches what was written.
        folder->SetModified(0, 0, QemFolder<T>::kWholeTree);
    }

    // Zero only while the outermost project is being written. Both ways of nesting count, so a
    // background project inside an area map is recognised as nested too.
    static int NestedWriteDepth() { return QemProjectIo::AreaMapWriteDepth() + BkWriteDepth(); }
    static int& BkWriteDepth()
    {
        static int depth = 0;
        return depth;
    }

    // Logs the failure, hands the code to the caller and returns 0, which lets PathOrObject turn
    // the call straight into its false result.
    int Fail(int code, const char* format, int index, const QString& title)
    {
        ZuLog::Print(format, index, title, code);
        QemSetCode(code_, code);
        return 0;
    }

    // What follows a layer's or database's record: its stored path when it
    // is linked, else the object itself (`failure` logged when that fails).
    template <class T>
    bool PathOrObject(T* object, bool linked, const QString& stored, size_t index, ZuProgress* child,
                      const char* failure)
    {
        if (linked) {
            WriteStringData(file_, stored, 0);
            return true;
        }
        int code = 0;
        if (object->WriteBinary(file_, &code, child)) return true;
        // The caller returns at once on false and skips its own End, so the child progress step is
        // closed here.
        if (child) child->End();
        return Fail(code, failure, static_cast<int>(index), object->GetTitle()) != 0;
    }

    // One item of a drawing-parameter or display-mode list: by path (count
    // 2; the object saved there first when modified) or embedded (count 1).
    template <class T>
    bool LinkedOrEmbedded(QemSectionDesc& entry, T* object, const QString& path, size_t index,
                          const char* kind)
    {
        const int i = static_cast<int>(index);
        // The path alone decides the form: an object with a path is stored as a reference, one
        // without is written whole into this file. Count 2 or 1 in the entry records which.
        if (!path.isEmpty()) {
            if (object->IsModified()) {
                int code = 0;
                if (!object->SaveAs(path, &code, nullptr))
                    ZuLog::Print("QemMgr::Save(%s) [%d] %s %s failed[%d]\n", kind, i, object->GetTitle(),
                                 path, code);
            }
            EntryBegin(entry, 2);
            // Passed without write mapping, unlike the paths of layers and databases; it can still
            // become relative.
            WriteStringData(file_, StoredPath(path, false), 0);
        } else {
            EntryBegin(entry, 1);
            int code = 0;
            if (!object->WriteBinary(file_, &code, nullptr)) {
                ZuLog::Print("QemMgr::_Write(%s) [%d] %s %u\n", kind, i, object->GetTitle(), code);
                QemSetCode(code_, code);
                // Leaves the entry without a length. The callers pass the false result up, and the
                // write ends before the block is completed.
                return false;
            }
        }
        EntryEnd(entry);
        return true;
    }

    QemMgr& p_;
    CFile* file_;
    int* code_;
    ZuProgress* progress_;
    uint64_t start_;
    uint64_t blockAt_ = 0;
    Block block_;
};

// Section 1 holds the list head, the entry table and then, for each layer, a fixed record followed
// by its path or its data. Section 2 holds the folder tree. A false result means a layer could not
// be written and the code has been set.
bool ProjectWriter::Layers(ZuProgress* child)
{
    std::vector<QemLayer*> layers;
    p_.GetLayerFolder()->CollectItems(layers);
    // The head, then the table: the descriptor names the head.
    Begin(1, static_cast<int32_t>(layers.size()));
    LayerListHead head;
    // An empty list stores -1 as the current position, whatever the project reports.
    head.CurLayerPos = layers.empty() ? -1 : p_.GetCurLayerPos();
    head.Count = static_cast<int32_t>(layers.size());
    uint8_t bytes[kRecordSize];
    QemWrite(kLayerListHead, head, bytes);
    file_->Write(bytes, sizeof bytes);
    // Must be created after the head is written, because the table takes its place from the file
    // position.
    ItemTable table(file_, layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        QemLayer* layer = layers[i];
        if (progress_) progress_->SetPos(static_cast<int>(i), static_cast<int>(layers.size()));
        if (child) child->Begin(0x11, 1, -1, -1, -1);
        EntryBegin(table[i], 1);
        LayerItem rec;
        rec.Visible = layer->IsVisible() ? 1 : 0;
        rec.AccessFlags = layer->GetAccessFlags();
        rec.Spare = layer->GetSpareValue();
        const QString path = layer->GetPathName();
        QString stored;
        // An embedded layer keeps the record's default lock mode and path length. The stored path
        // has to be worked out before the record, which precedes it in the file and carries its
        // length.
        if (!path.isEmpty()) {
            stored = StoredPath(path, true);
            rec.LockMode = layer->GetLockModeValue();
            rec.PathLength = static_cast<int32_t>(stored.size());
        }
        QemWrite(kLayerItem, rec, bytes);
        file_->Write(bytes, sizeof bytes);
        if (!PathOrObject(layer, !path.isEmpty(), stored, i, child, "QemMgr::_Write(QemLayer) [%d] %s %u\n"))
            return false;
        EntryEnd(table[i]);
        if (child) child->End();
    }
    // Writes the entries back before End takes the section's length and before the tree section
    // starts.
    table.Finish();
    End(1);
    FolderTree(2, p_.GetLayerFolder());
    return true;
}

// Like Layers, but with no list head: section 8 starts with the entry table. Section 9 holds the
// folder tree.
bool ProjectWriter::Databases(ZuProgress* child)
{
    std::vector<QemDb*> dbs;
    p_.GetDbFolder()->CollectItems(dbs);
    Begin(8, static_cast<int32_t>(dbs.size()));
    ItemTable table(file_, dbs.size());
    for (size_t i = 0; i < dbs.size(); ++i) {
        QemDb* db = dbs[i];
        if (progress_) progress_->SetPos(static_cast<int>(i), static_cast<int>(dbs.size()));
        if (child) child->Begin(0x11, 1, -1, -1, -1);
        // Readers go by the record, not by the entry's length.
        table[i].count = 1;
        table[i].offset = static_cast<int64_t>(Rel());
        DbItem rec;
        rec.Visible = db->IsVisible() ? 1 : 0;
        rec.AccessFlags = db->GetAccessFlags();
        // The view information is a blob kept in the database object. It goes between the record
        // and the path or data, so the record must state its length even when it is 0.
        ZuMemFile* view = db->GetNamedBlob(QStringLiteral("ViewInfo"));
        const uint64_t viewLength = view ? view->GetLength() : 0;
        // The record's field is 32 bits wide; a larger blob is cut to INT32_MAX, and the write
        // below uses the same limited length so the two agree.
        rec.ViewInfoLength = static_cast<int32_t>(std::min<uint64_t>(viewLength, INT32_MAX));
        const QString path = db->GetPathName();
        QString stored;
        if (!path.isEmpty()) {
            stored = StoredPath(path, true);
            rec.PathLength = static_cast<int32_t>(stored.size());
            rec.LockMode = db->GetLockModeValue();
        }
        uint8_t bytes[kRecordSize];
        QemWrite(kDbItem, rec, bytes);
        file_->Write(bytes, sizeof bytes);
        if (rec.ViewInfoLength > 0)
            file_->Write(view->GetBuffer(), static_cast<unsigned>(rec.ViewInfoLength));
        if (!PathOrObject(db, !path.isEmpty(), stored, i, child, "QemMgr::_Write(QemDb) [%d] %s %u\n"))
            return false;
        if (child) child->End();
    }
    table.Finish();
    End(8);
    FolderTree(9, p_.GetDbFolder());
    return true;
}

// Section 3 holds the items, each by path or embedded, and section 4 their folder tree. Stops at
// the first item that cannot be written.
bool ProjectWriter::RenderParamsList()
{
    std::vector<RenderParams*> list;
    p_.GetRenderParamsFolder()->CollectItems(list);
    Begin(3, static_cast<int32_t>(list.size()));
    ItemTable table(file_, list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!LinkedOrEmbedded(table[i], list[i], list[i]->GetPathName(), i, "RenderParams")) return false;
    }
    table.Finish();
    End(3);
    FolderTree(4, p_.GetRenderParamsFolder());
    return true;
}

// Stores the project's own display mode in slot 0 and the folder's modes after it. allEmbedded
// writes every mode in full, even one that has a file of its own; the network-linked form asks for
// this.
bool ProjectWriter::DispModes(bool allEmbedded)
{
    std::vector<QemDispMode*> list;
    p_.GetDispModeFolder()->CollectItems(list);
    Begin(5, static_cast<int32_t>(list.size() + 1));
    ItemTable table(file_, list.size() + 1);
    for (size_t i = 0; i <= list.size(); ++i) {
        // With three modes in the folder there are four entries, and entry 3 is list[2].
        QemDispMode* mode = i == 0 ? p_.GetDispMode() : list[i - 1];
        // Slot 0 is embedded in either form; only a folder mode can be stored by path. An empty
        // path is what makes LinkedOrEmbedded choose embedding.
        const QString path = i == 0 || allEmbedded ? QString() : mode->GetPathName();
        if (!LinkedOrEmbedded(table[i], mode, path, i, "QemDispMode")) return false;
    }
    table.Finish();
    End(5);
    // There is no FolderTree call for these modes, so the modified state is cleared here, and that
    // of the project's own mode separately.
    p_.GetDispModeFolder()->SetModified(0, 0, QemDispModeFolder::kWholeTree);
    p_.GetDispMode()->SetModified(false);
    return true;
}

void ProjectWriter::SystemPalette()
{
    // Without a palette the section is left out entirely, with no carried bytes to fall back on.
    RenderParams* palette = p_.GetSystemPaletteObject();
    if (!palette) return;
    Begin(6, 1);
    // No code is requested from the object. A failure is thrown instead, and the catch in the
    // calling write method turns it into a failed save.
    if (!palette->WriteBinary(file_, nullptr, nullptr))
        throw CFileException(CFileException::genericException, -1);
    End(6);
}

void ProjectWriter::ObjectOrRaw(int index, QemBase* object)
{
    // The carried bytes are used only when there is no live object, so an object that exists wins
    // over what was kept in raw form.
    if (!object) {
        Raw(index);
        return;
    }
    Begin(index, 1);
    if (!object->WriteBinary(file_, nullptr, nullptr))
        throw CFileException(CFileException::genericException, -1);
    End(index);
}

// The elevation project or the network: its object record, the scale
// control the project keeps for it and the object embedded; the carried
// bytes without the object.
void ProjectWriter::Relief(int index, QemBase* object, const QemScaleCtrl& scale)
{
    if (!object) {
        Raw(index);
        return;
    }
    Begin(index, 1);
    // One buffer holds two parts, the object record at 0 and the scale control at kRecordSize, so
    // both go out in a single write ahead of the object.
    uint8_t bytes[kRecordSize + kScaleCtrlSize];
    // A default record names no path: this section embeds its object in every case.
    QemWrite(kObjectItem, ObjectItem{}, bytes);
    QemWrite(kScaleCtrl, scale, bytes + kRecordSize);
    file_->Write(bytes, sizeof bytes);
    if (!object->WriteBinary(file_, nullptr, nullptr))
        throw CFileException(CFileException::genericException, -1);
    End(index);
}

// Behaves as ObjectOrRaw does, with section 12 fixed: the object when there is one, otherwise the
// carried bytes, and an exception when the object cannot be written.
void ProjectWriter::Wai()
{
    QemBase* wai = p_.GetWai();
    if (!wai) {
        Raw(12);
        return;
    }
    Begin(12, 1);
    if (!wai->WriteBinary(file_, nullptr, nullptr))
        throw CFileException(CFileException::genericException, -1);
    End(12);
}

void ProjectWriter::WaLine()
{
    QemBase* waLine = p_.GetWaLine();
    if (!waLine) {
        Raw(13);
        return;
    }
    Begin(13, 1);
    if (!waLine->WriteBinary(file_, nullptr, nullptr))
        throw CFileException(CFileException::genericException, -1);
    End(13);
}

void ProjectWriter::Cjbk()
{
    QemBase* cjbk = p_.GetCjbk();
    if (!cjbk) {
        Raw(44);
        return;
    }
    Begin(44, 1);
    if (!cjbk->WriteBinary(file_, nullptr, nullptr))
        throw CFileException(CFileException::genericException, -1);
    End(44);
}

void ProjectWriter::SysEnv()
{
    if (!p_.GetSysEnv()) return;
    Begin(7, 1);
    p_.GetSysEnv()->WriteBlock(file_);
    End(7);
}

void ProjectWriter::Memo()
{
    const QString memo = p_.GetMemo();
    WriteStringSection(file_, Desc(14), &memo, start_, 0);
}

void ProjectWriter::ExtraParams()
{
    auto& list = p_.GetExtraRenderParams();
    if (list.empty()) return;
    Begin(19, static_cast<int32_t>(list.size()));
    ItemTable table(file_, list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        table[i].count = 1;
        table[i].offset = static_cast<int64_t>(Rel());
        // A null slot writes no bytes but keeps its entry, so the later items stay at their list
        // positions.
        if (list[i]) list[i]->WriteBinary(file_, nullptr, nullptr);
    }
    table.Finish();
    End(19);
}

void ProjectWriter::PathPairs()
{
    const QStringList& aliases = p_.GetWritePathAliases();
    // Aliases are stored two strings to a pair, and an odd one at the end is dropped: five strings
    // give two pairs, and four strings are written.
    const int pairs = static_cast<int>(aliases.size() / 2);
    if (pairs < 1) return;
    Begin(20, pairs);
    for (int i = 0; i < pairs * 2; ++i) WriteStringData(file_, aliases[i], 0);
    End(20);
}

void ProjectWriter::Script()
{
    Begin(24, 1);
    p_.WriteScriptBlock(file_);
    End(24);
}

void ProjectWriter::AreaMap()
{
    QemMgr* area = p_.GetAreaMap();
    // Depths 0 to 4 may write an area map and depth 5 may not, so at most five are embedded inside
    // one another. This ends the recursion even if the maps refer to each other in a circle.
    if (!area || QemProjectIo::AreaMapWriteDepth() >= 5) return;
    Begin(25, 1);
    const QString path = area->GetPathName();
    ObjectItem rec;
    rec.PathLength = static_cast<int32_t>(path.size());
    uint8_t bytes[kRecordSize];
    QemWrite(kObjectItem, rec, bytes);
    file_->Write(bytes, sizeof bytes);
    if (!path.isEmpty()) {
        WriteStringData(file_, path, 0);
    } else {
        // The raised depth covers exactly the nested write. _Write catches its exceptions and
        // reports by result, so the counter is lowered again after a failure as well.
        ++QemProjectIo::AreaMapWriteDepth();
        int code = 0;
        // The nested write starts at the current position and takes that as its own START. The
        // full mask writes every section the area map has.
        const int ok = area->_Write(file_, &code, nullptr, 0xFFFFFFFF);
        --QemProjectIo::AreaMapWriteDepth();
        // An area map that cannot be written would leave a damaged section.
        if (!ok) throw CFileException(CFileException::genericException, -1);
    }
    End(25);
}

void ProjectWriter::QShapes()
{
    // Section 28 refers to the shapes by path when they have a file and embeds them otherwise.
    // Nothing is written when there is no container, or when it is empty, has no path and still
    // bears its default title.
    QemQShape* shapes = p_.GetQShape();
    const QString path = shapes ? shapes->GetPathName() : QString();
    // An empty container is kept when it was given a title of its own: the
    // title names the drawing parameters of the project's quick symbols
    // (the user marks' among them), which a data set carries.
    if (!shapes || (shapes->GetCount() == 0 && path.isEmpty() &&
                    shapes->GetTitle() == QemQShape::DefaultTitle(shapes->GetId())))
        return;
    Begin(28, 1);
    ObjectItem rec;
    QByteArray data;
    if (!path.isEmpty()) {
        rec.PathLength = static_cast<int32_t>(path.size());
        // The shapes' own file, brought up to date; its result is not
        // part of the project's.
        if (shapes->IsModified()) shapes->SaveAs(path, nullptr, nullptr);
    } else {
        // Built in memory because the record in front of the data must state its length.
        ZuMemFile memory(nullptr, 0, 1024, true);
        shapes->WriteBinary(&memory, nullptr, nullptr);
        const uint8_t zeros[2] = {0, 0};
        // The two zero bytes are part of the data and are counted in DataLength.
        memory.Write(zeros, 2);
        data = QByteArray(reinterpret_cast<const char*>(memory.GetBuffer()), qsizetype(memory.GetLength()));
        rec.DataLength = static_cast<int32_t>(data.size());
    }
    ObjectSection(28, rec, path, data);
}

// The object record, then the path of a linked object or the embedded
// bytes; the section keeps no length (readers go by the record).
void ProjectWriter::ObjectSection(int index, const ObjectItem& rec, const QString& path,
                                  const QByteArray& data)
{
    // The caller must have called Begin for this index, since only the end of the section is
    // handled here. PathLength and DataLength in the record tell readers what follows.
    uint8_t bytes[kRecordSize];
    QemWrite(kObjectItem, rec, bytes);
    file_->Write(bytes, sizeof bytes);
    if (!path.isEmpty())
        WriteStringData(file_, p_.MapWritePath(path), 0);
    else
        WriteBytes(file_, data);
    End(index);
    // Overrides the length End has just computed. Raw clears it for sections 28 and 38 too, so
    // both routes give the same descriptor.
    Desc(index).length = 0;
}

// The drawing overlay's document, deflated in memory. An overlay that
// cannot be written (or whose write was cancelled) fails the save rather
// than storing a truncated overlay.
void ProjectWriter::EShape()
{
    QemBase* overlay = p_.GetEShape();
    if (!overlay) {
        Raw(38);
        return;
    }
    const QString path = overlay->GetPathName();
    ObjectItem rec;
    QByteArray data;
    if (!path.isEmpty()) {
        rec.PathLength = static_cast<int32_t>(path.size());
        // A linked overlay with unsaved changes is saved to its own file first. Unlike the quick
        // shapes, a failure here fails the project's save.
        if (overlay->IsModified() && !overlay->SaveAs(path, nullptr, nullptr))
            throw CFileException(CFileException::genericException, -1);
    } else {
        ZuMemFile memory(nullptr, 0, 4096, true);
        if (!overlay->WriteBinary(&memory, nullptr, nullptr))
            throw CFileException(CFileException::genericException, -1);
        data = ZuZlib::Deflate(memory.GetBuffer(), qsizetype(memory.GetLength()));
        if (data.isEmpty()) throw CFileException(CFileException::genericException, -1);
        // This is the deflated size, the number of bytes that follow the record, not the size of
        // the document.
        rec.DataLength = static_cast<int32_t>(data.size());
    }
    // Begun only once the data is ready, so a failed overlay write or deflate leaves no started
    // section.
    Begin(38, 1);
    ObjectSection(38, rec, path, data);
}

void ProjectWriter::Pictures()
{
    QemFolder<QemPicture>* folder = p_.GetPictureFolder();
    std::vector<QemPicture*> list;
    folder->CollectItems(list);
    // Folders without a single picture still go out, because their tree in section 41 would
    // otherwise be lost.
    if (list.empty() && folder->GetChildCount() == 0) return;
    const QString from = p_.GetLoadedPath();
    const QString base = from.isEmpty() ? QString() : ZuSplitPath(from).GetFolder();
    Begin(16, static_cast<int32_t>(list.size()));
    ItemTable table(file_, list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        QemPicture* picture = list[i];
        // This changes the live picture, not a copy: its path is made relative or absolute to suit
        // the project's path option before its block is written. Without a loaded path there is no
        // base folder and the path stays as it is.
        if (!base.isEmpty() && !picture->GetPathName().isEmpty()) {
            if (p_.GetPathOption())
                picture->MakePathRelative(&base);
            else
                picture->MakePathAbsolute(&base);
        }
        // Always embedded: its own block, which names its object's file.
        EntryBegin(table[i], 2);
        // The picture's code is not passed on; a failure travels as an exception.
        int code = 0;
        if (!picture->WriteBinary(file_, &code, nullptr))
            throw CFileException(CFileException::genericException, -1);
        EntryEnd(table[i]);
    }
    table.Finish();
    End(16);
    folder->SetModified(0, 1, QemFolder<QemPicture>::kWholeTree);
    FolderTree(41, folder);
}

void ProjectWriter::Blobs()
{
    p_.WriteBlobByIdSection(file_, Desc(26), start_);
    p_.WriteBlobByNameSection(file_, Desc(27), start_);
}

// Section 29 is begun even for an empty folder and then has a count of 0, unlike most optional
// sections, which are left out.
void ProjectWriter::BkProjects()
{
    std::vector<QemMgr*> list;
    p_.GetBkProjectFolder()->CollectItems(list);
    Begin(29, static_cast<int32_t>(list.size()));
    ItemTable table(file_, list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EntryBegin(table[i], 1);
        // Offsets inside the record count from the record's own start, whereas the table entry
        // filled around it counts from START.
        p_.WriteBkProjectRecord(file_, list[i]);
        EntryEnd(table[i]);
    }
    table.Finish();
    End(29);
    p_.GetBkProjectFolder()->SetModified(0, 0, QemFolder<QemMgr>::kWholeTree);
}

void ProjectWriter::NetSource()
{
    if (!p_.HasNetConnectParams()) return;
    Begin(31, 1);
    p_.GetNetConnectParams(0)->WriteBlock(file_);
    End(31);
}

void ProjectWriter::KeyPairsAndXml()
{
    if (!p_.GetKeyPairs().empty()) p_.WriteKeyPairSection(file_, Desc(33), start_);
}

void ProjectWriter::Bookmarks()
{
    QemBookMarkList* marks = p_.GetBookMarks();
    if (marks && marks->GetCount(true) > 0) marks->WriteBinary(file_, Desc(36), start_);
}

void ProjectWriter::LinkBlock()
{
    GLLinkBase* link = p_.GetLinkBlock();
    if (!link) return;
    Begin(37, 1);
    link->Write(file_);
    End(37);
}

// Stores paths only, exactly as the databases report them, with neither write mapping nor the
// relative form. No references means no section.
void ProjectWriter::DbRefs()
{
    std::vector<QemDb*> refs;
    p_.GetDbRefFolder()->CollectItems(refs);
    if (refs.empty()) return;
    Begin(40, static_cast<int32_t>(refs.size()));
    ItemTable table(file_, refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        EntryBegin(table[i], 1);
        WriteStringData(file_, refs[i]->GetPathName(), 0);
        EntryEnd(table[i]);
    }
    table.Finish();
    End(40);
}

void ProjectWriter::Raw(int index)
{
    auto& raw = p_.GetRawSections();
    const auto it = raw.find(index);
    // Nothing was carried for this section, so its descriptor stays untouched.
    if (it == raw.end()) return;
    const QemRawSection& section = it->second;
    // A section carried as one piece goes out with its stored count. One carried as a list,
    // handled below, gets a new table, since the offsets of its items depend on where it lands in
    // this file.
    if (!section.IsList) {
        Begin(index, section.Count);
        WriteBytes(file_, section.Data);
        End(index);
        // Quick shapes and the drawing overlay carry no length (readers
        // go by their record).
        if (index == 28 || index == 38) Desc(index).length = 0;
        return;
    }
    Begin(index, static_cast<int32_t>(section.Items.size()));
    ItemTable table(file_, section.Items.size());
    for (size_t i = 0; i < section.Items.size(); ++i) {
        // Slots keep their index even around empty ones: with items 0 and 2 filled, entry 1 stays
        // zero and item 2 is still found at entry 2.
        const QemRawSection::Item& item = section.Items[i];
        // An empty slot (screen overlays) keeps an all-zero entry.
        if (item.Count == 0 && item.Data.isEmpty()) continue;
        EntryBegin(table[i], item.Count);
        WriteBytes(file_, item.Data);
        EntryEnd(table[i]);
    }
    table.Finish();
    End(index);
}

}  // namespace

// Returns 1 on success and 0 on failure. The mask selects sections, but the title, path pairs,
// network source and access digest are requested whatever it holds. On a failure the file may
// already contain part of the project, with its block unfinished.
int QemMgr::_Write(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file) return 0;
    std::unique_ptr<ZuProgress> child;
    try {
        ProjectWriter w(*this, file, code, progress);
        // Print layouts and screen overlays go out through the carried form.
        StoreCarriedSections();
        // A scope guard, not an owner: its deleter drops the stored sections and does not delete
        // the project. It covers the early returns and exceptions below as well as normal
        // completion.
        const std::unique_ptr<QemMgr, void (*)(QemMgr*)> drop(this,
                                                              [](QemMgr* p) { p->DropStoredSections(); });
        if (progress) {
            progress->SetMessage(GetTitle());
            child = MakeChildProgress(progress);
        }
        w.WriteHeader(0, true);
        w.Title();
        // A failed list ends the write here with its code already set, and FinishBlock is not
        // reached. Sections that throw end in the catch block instead.
        if ((mask & 0x1) && !w.Layers(child.get())) return 0;
        if ((mask & 0x4) && !w.RenderParamsList()) return 0;
        if ((mask & 0x8) && !w.DispModes(false)) return 0;
        if (mask & 0x10) w.SystemPalette();
        if (mask & 0x20) w.SysEnv();
        if ((mask & 0x2) && !w.Databases(child.get())) return 0;
        if (mask & 0x80) w.ObjectOrRaw(11, GetIndexImage());
        if (mask & 0x100) w.Wai();
        if (mask & 0x200) w.WaLine();
        // Bit 0x400 covers three things written at different points: the memo here, and further
        // down the key pairs and the XML object.
        if (mask & 0x400) w.Memo();
        if (mask & 0x800) w.Relief(15, GetHMeshMgr(), hmeshScale_);
        if (mask & 0x1000) w.Pictures();
        if (mask & 0x2000) w.Relief(17, GetTin(), tinScale_);
        if (mask & 0x10000) w.Raw(18);
        if (mask & 0x4000) w.ExtraParams();
        w.PathPairs();
        if (mask & 0x20000) {
            w.Raw(22);
            w.Raw(23);
        }
        if (mask & 0x40000) w.Script();
        if (mask & 0x80000) w.AreaMap();
        if (mask & 0x100000) w.Blobs();
        if (mask & 0x400000) w.QShapes();
        if (mask & 0x800000) w.BkProjects();
        w.NetSource();
        if (mask & 0x400) w.KeyPairsAndXml();
        // The string map shares bit 0x100000 with the blobs and with carried section 46, so these
        // are included or left out together.
        if (mask & 0x100000) WriteStringMapSection(file, w.Desc(34), w.start_);
        if ((mask & 0x400) && GetXmlObject()) WriteXmlObjectSection(file, w.Desc(35), w.start_);
        if (mask & 0x1000000) w.Bookmarks();
        if (mask & 0x2000000) w.LinkBlock();
        if (mask & 0x4000000) w.EShape();
        if (mask & 0x8000000) w.Raw(39);
        // Uses the same bit as the databases, so a mask without 0x2 leaves out both the database
        // list and the references.
        if (mask & 0x2) w.DbRefs();
        WriteAccessDigestBlock(file, w.Desc(42), w.start_);
        if (mask & 0x8000000) {
            w.Raw(43);
            w.Cjbk();
            w.Raw(45);
        }
        if (mask & 0x100000) w.Raw(46);
        if (mask & 0x8000000) w.Raw(47);
        // Until this call the block in the file has none of the offsets gathered above.
        w.FinishBlock();
    } catch (...) {
        return QemWriteFailure(code);
    }
    // Reached only after a complete write; a failed one leaves the project marked as modified.
    SetModified(false);
    return 1;
}

// Writes the reduced form for a project that comes from a network source: the source's parameters
// and a few local sections, with no layers or databases. It needs connection parameters and
// returns 0 without them.
int QemMgr::_WriteNetLinked(CFile* file, int* code, ZuProgress* progress, uint32_t mask)
{
    if (!file || !HasNetConnectParams()) return 0;
    try {
        ProjectWriter w(*this, file, code, progress);
        // Kind 1 without options: the lock mode is stored as 0 and the three option bytes keep
        // their defaults.
        w.WriteHeader(1, false);
        w.NetSource();
        w.Title();
        // Embeds each display mode, even one with its own file, so this form holds no path to a
        // display mode.
        if ((mask & 0x8) && !w.DispModes(true)) return 0;
        if (mask & 0x10000) w.Raw(18);
        if (mask & 0x100000) w.Blobs();
        if (mask & 0x400000) w.QShapes();
        if (mask & 0x1000000) w.Bookmarks();
        if (mask & 0x4000000) w.EShape();
        w.FinishBlock();
    } catch (...) {
        return QemWriteFailure(code);
    }
    // The project's own modified flag is not cleared here, unlike at the end of _Write.
    return 1;
}

// A background project is stored in one of three ways: connection parameters (descriptor 0), a
// path (1) or the whole project (4). Its scale control (2) and display modes (3) follow in each
// case. The record is written twice, first to reserve its place and at the end with its
// descriptors filled.
int QemMgr::WriteBkProjectRecord(CFile* file, QemMgr* bk)
{
    if (!file || !bk) return 0;
    const uint64_t pos0 = file->GetPosition();
    BkRecord rec;
    rec.head.Visible = bk->IsVisible() ? 1 : 0;
    uint8_t bytes[kBkRecordSize];
    rec.Store(bytes);
    file->Write(bytes, sizeof bytes);
    auto rel = [&] { return static_cast<int64_t>(file->GetPosition() - pos0); };

    // Tested first, so a project with connection parameters is stored through them even if it also
    // has a path.
    if (bk->HasNetConnectParams()) {
        QemSectionDesc16& d = rec.desc[0];
        d.count = 1;
        d.offset = rel();
        bk->GetNetConnectParams(0)->WriteBlock(file);
        d.length = static_cast<int32_t>(rel() - d.offset);
    } else if (bk->GetPathName().isEmpty()) {
        QemSectionDesc16& d = rec.desc[4];
        d.count = 1;
        d.offset = rel();
        // Marks the nested write, so that the header of the embedded project is written without
        // its password.
        ++ProjectWriter::BkWriteDepth();
        const int ok = bk->_Write(file, nullptr, nullptr, 0xFFFFFFFF);
        --ProjectWriter::BkWriteDepth();
        // Thrown rather than returned, because BkProjects does not look at this method's result;
        // the exception fails the whole save.
        if (!ok) throw CFileException(CFileException::genericException, -1);
        // The descriptor's length has 32 bits. An embedded project of 3,000,000,000 bytes is
        // recorded as 2,147,483,647, though all of its bytes are in the file.
        d.length = static_cast<int32_t>(std::min<int64_t>(rel() - d.offset, INT32_MAX));
    } else {
        // Relative to the file being written, where the reader resolves it.
        QString from = GetLoadedPath();
        // A project with no loaded path falls back to its current path name. If that is empty too,
        // the background project's path is stored unchanged.
        if (from.isEmpty()) from = GetPathName();
        const QString path = bk->GetPathName();
        const QString stored = from.isEmpty() ? path : ZuPath::MakeRelative(from, false, path, false);
        WriteStringSection16(file, rec.desc[1], &stored, pos0, 0);
    }

    const QemScaleCtrl& scale = bk->GetBkScaleCtrl();
    {
        QemSectionDesc16& d = rec.desc[2];
        d.count = 1;
        d.offset = rel();
        uint8_t s[kScaleCtrlSize];
        QemWrite(kScaleCtrl, scale, s);
        file->Write(s, sizeof s);
        d.length = kScaleCtrlSize;
    }

    std::vector<QemDispMode*> modes;
    bk->GetDispModeFolder()->CollectItems(modes);
    {
        QemSectionDesc16& d = rec.desc[3];
        d.count = static_cast<int32_t>(modes.size() + 1);
        d.offset = rel();
        // Marks where the entry table belongs. Its space is filled with zeros now and overwritten
        // once the modes behind it have been measured.
        const uint64_t tableAt = file->GetPosition();
        std::vector<QemSectionDesc16> entries(modes.size() + 1);
        WriteZeros(file, entries.size() * QemSectionDesc16::kSize);
        // Refreshes the background project's own display mode from the project before it is
        // written as entry 0.
        bk->GetDispMode()->InitFromProject(bk, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            QemDispMode* mode = i == 0 ? bk->GetDispMode() : modes[i - 1];
            entries[i].count = 1;
            entries[i].offset = rel();
            mode->WriteBinary(file, nullptr, nullptr);
            entries[i].length = static_cast<int32_t>(std::min<int64_t>(rel() - entries[i].offset, INT32_MAX));
        }
        // Measured while the file is still at the end of the last mode, before the table is
        // written back. The length includes the table itself.
        d.length = static_cast<int32_t>(std::min<int64_t>(rel() - d.offset, INT32_MAX));
        std::vector<uint8_t> table(entries.size() * QemSectionDesc16::kSize);
        for (size_t i = 0; i < entries.size(); ++i) entries[i].Store(&table[i * QemSectionDesc16::kSize]);
        WriteBack(file, tableAt, table.data(), static_cast<unsigned>(table.size()));
    }

    // The second store picks up the descriptors filled since the first, and the write back puts
    // them over the reserved record at pos0.
    rec.Store(bytes);
    WriteBack(file, pos0, bytes, sizeof bytes);
    // Clears the modified state for linked background projects too, although only a reference to
    // them was written here.
    bk->SetModified(false);
    bk->GetDispModeFolder()->SetModified(0, 0, QemDispModeFolder::kWholeTree);
    bk->GetDispMode()->SetModified(false);
    return 1;
}
