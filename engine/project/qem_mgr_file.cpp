// Project files by extension (load and save), the choice between the
// ordinary and the server-linked binary form, and duplicates of a project
// made by writing it and reading it back.

#include <deque>

#include <QtCore/QFile>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_file_header.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser_ex.h"

namespace {

// Parses a document without keeping any of it: every element is dropped
// as soon as it is complete.
class WholeDocumentCheck : public ZuXmlParserEx {
protected:
    bool OnElement(ZuXmlElement*, int) override { return true; }
};

enum class Form { Binary, Enciphered, Xml, Cmb, NetLinked };

Form FormOf(const QString& path)
{
    const QString ext = ZuSplitPath(path).extension.toLower();
    if (ext == u".qems") return Form::Enciphered;
    if (ext == u".qemex" || ext == u".pseax" || ext == u".fgdex") return Form::Xml;
    if (ext == u".cmb") return Form::Cmb;
    if (ext == u".qeml") return Form::NetLinked;
    return Form::Binary;
}

// Applies the pairs (stored path, replacement) in list order; a replacement
// can be replaced again by a later pair.
void ReplacePath(QemBase& object, const QStringList& pairs)
{
    if (object.GetPathName().isEmpty()) return;
    for (qsizetype j = 0; j + 1 < pairs.size(); j += 2) {
        if (object.GetPathName().compare(pairs[j], Qt::CaseInsensitive) != 0) continue;
        const QString to = pairs[j + 1];
        object.SetPathName(&to);
    }
}

// Restores the password, its mode and the modified flag when it ends.
class KeepState {
public:
    explicit KeepState(QemMgr& project)
        : p_(project),
          password_(project.GetPassword()),
          mode_(project.GetPasswordMode()),
          modified_(project.QemBase::IsModified())
    {
        const QString none;
        p_.SetPassword(&none, 0);
    }
    ~KeepState()
    {
        p_.SetPassword(&password_, mode_);
        p_.QemBase::SetModified(modified_);
    }
    KeepState(const KeepState&) = delete;
    KeepState& operator=(const KeepState&) = delete;

private:
    QemMgr& p_;
    QString password_;
    int mode_;
    bool modified_;
};

// A path and modified flag to put back after a write.
struct SavedPath {
    QemBase* object;
    QString path;
    bool modified;
};

template <class T>
void PreparePaths(QemFolder<T>* folder, bool embedLinked, const QString& base, std::vector<SavedPath>& saved)
{
    std::vector<T*> items;
    folder->CollectItems(items);
    for (T* item : items) {
        saved.push_back({item, item->GetPathName(), item->IsModified()});
        if (embedLinked) {
            if (item->GetLoadState() == 1) item->LoadDeferred(0, nullptr);
            const QString none;
            item->SetPathName(&none);
        } else if (!item->GetPathName().isEmpty() && !base.isEmpty()) {
            const QString absolute = ZuPath::MakeAbsolute(item->GetPathName(), base);
            item->SetPathName(&absolute);
        }
    }
}

// Copies of a folder tree's items in memory, arranged in the same folders
// (names and extras passes written and read back).
template <class T, class DupFn>
std::unique_ptr<QemFolder<T>> DupFolder(QemFolder<T>* source, QemMgr* owner, DupFn dup)
{
    std::vector<T*> items;
    source->CollectItems(items);
    std::deque<T*> copies;
    for (T* item : items) {
        std::unique_ptr<T> copy = dup(*item);
        if (copy) {
            const QString title = item->GetTitle();
            copy->SetTitle(&title);
        }
        copies.push_back(copy.release());
    }
    const std::vector<T*> made(copies.begin(), copies.end());
    auto folder = std::make_unique<QemFolder<T>>(0);
    ZuMemFile names, extras;
    try {
        source->WriteTree(&names);
        source->WriteExtras(&extras);
        names.SeekToBegin();
        extras.SeekToBegin();
        const bool was = source->IsModified(QemFolder<T>::kWholeTree);
        folder->ReadTree(&names, copies);
        folder->ReadExtras(&extras);
        source->SetModified(was ? 1 : 0, 0, -1);
    } catch (...) {
    }
    for (T* copy : made) {
        if (!copy || folder->FindById(copy->GetId())) continue;
        if (!folder->Add(copy)) delete copy;
    }
    const QString title = source->GetTitle();
    folder->SetTitle(title);
    folder->SetOwner(owner);
    folder->SetOwnsItems(1, QemFolder<T>::kWholeTree);
    folder->SetModified(0, 0, QemFolder<T>::kWholeTree);
    return folder;
}

}  // namespace

int QemMgr::ImportCmb(const QString&, int*) { return 0; }

int QemMgr::Load(const QString& path, int* code, ZuProgress* progress)
{
    switch (FormOf(path)) {
        case Form::Cmb: {
            const int r = ImportCmb(path, code);
            const ZuSplitPath split(path);
            const QString target = split.drive + split.folder + split.name + QStringLiteral(".qem");
            SetPathName(&target);
            if (r) SetSystemPaletteObject(RenderParams::LoadSystemPalette().release());
            return r;
        }
        case Form::Xml: {
            // A document that does not parse whole (cut or damaged) is
            // refused before any of it is taken into the project.
            WholeDocumentCheck check;
            if (!check.ParseFile(path)) {
                QemSetCode(code, QFile::exists(path) ? kQemIoDamaged : kQemIoCannotRead);
                return 0;
            }
            const int r = LoadXmlFile(path, 0, progress, nullptr);
            QemSetCode(code, r ? 0 : kQemIoDamaged);
            // What the project names by path is found beside its file.
            if (r) SetLoadedPath(path);
            return r;
        }
        default:
            break;
    }
    const int r = QemBase::Load(path, code, progress);
    const QStringList& pairs = GetReadPathReplacements();
    if (r && !pairs.isEmpty()) {
        // Replacements locate linked inputs only: the project's own path,
        // which a later save writes to, is never taken from the file.
        std::vector<QemLayer*> layers;
        GetLayerFolder()->CollectItems(layers);
        for (QemLayer* layer : layers) ReplacePath(*layer, pairs);
        std::vector<QemDb*> dbs;
        GetDbFolder()->CollectItems(dbs);
        for (QemDb* db : dbs) ReplacePath(*db, pairs);
    }
    return r;
}

int QemMgr::Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress)
{
    const Form form = FormOf(path);
    if (form == Form::Xml) return SaveXmlFile(path, code, progress, 0);
    const QString password = GetPassword();
    const int mode = GetPasswordMode();
    // The enciphered form (".qems", or asked for by flag bit 0 under
    // another name) keeps the password; every plain file is written
    // without one.
    const bool enciphered = form == Form::Enciphered || (flags & 1);
    if (form == Form::Enciphered) flags |= 1;
    if (!enciphered) {
        const QString none;
        SetPassword(&none, 0);
    }
    // The file written is a temporary beside the target: the form follows
    // the target's name.
    saveTarget_ = path;
    const int r = QemBase::Save(path, backup, flags, code, progress);
    saveTarget_.clear();
    if (!enciphered) SetPassword(&password, mode);
    return r;
}

int QemMgr::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    const QString target = saveTarget_.isEmpty() ? file->GetFilePath() : saveTarget_;
    if (FormOf(target) == Form::NetLinked && HasNetConnectParams())
        return _WriteNetLinked(file, code, progress, 0);
    return _Write(file, code, progress, 0xFFFFFFFF);
}

int QemMgr::WriteForDup(CFile* file, int embedLinked, uint32_t mask)
{
    std::vector<SavedPath> saved;
    const QString base = GetPathName();
    if (mask & 0x1) PreparePaths(GetLayerFolder(), embedLinked != 0, base, saved);
    if (mask & 0x2) PreparePaths(GetDbFolder(), embedLinked != 0, base, saved);
    int r = 0;
    {
        const KeepState keep(*this);
        r = _Write(file, nullptr, nullptr, mask);
    }
    for (const SavedPath& s : saved) {
        s.object->SetPathName(&s.path);
        s.object->SetModified(s.modified);
    }
    return r;
}

std::unique_ptr<QemMgr> QemMgr::DupThroughFile(CFile* file, uint32_t mask, int mode)
{
    if (!file) return nullptr;
    int ok = 0;
    {
        const KeepState keep(*this);
        ok = WriteForDup(file, mode & 1, mask);
    }
    if (!ok) return nullptr;
    // The copy is independent: it owns the databases it reads.
    auto copy = std::make_unique<QemMgr>(1);
    file->SeekToBegin();
    int code = 0;
    // A copy that does not read back whole is no copy. A project without
    // layers (or written without them) reads whole with code 1010.
    if (!copy->ReadBinary(file, &code, nullptr) && code != 1010) return nullptr;

    if ((mode & 2) && !(mask & 0x1)) {
        auto layers =
            DupFolder(GetLayerFolder(), copy.get(), [](QemLayer& layer) { return layer.Dup(1 | 0x8000); });
        copy->layers_ = std::move(layers);
        copy->RebuildLayerIdList();
    }
    if ((mode & 2) && !(mask & 0x2)) {
        auto dbs = DupFolder(GetDbFolder(), copy.get(), [](QemDb& db) { return db.Dup(1); });
        copy->dbs_ = std::move(dbs);
    }
    copy->SetModified(true);
    return copy;
}

std::unique_ptr<QemMgr> QemMgr::Dup(uint32_t mask, int mode)
{
    std::unique_ptr<ZuFile> temp = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    if (temp) {
        std::unique_ptr<QemMgr> copy = DupThroughFile(temp.get(), mask, mode);
        const QString name = temp->TempName();
        CloseFile(*temp);
        temp.reset();
        if (copy) return copy;
        ZuLog::Print("QemMgr::Dup(%s)(%s) failed & retry.", GetTitle(), name);
    } else {
        ZuLog::Print("QemMgr::Dup(%s) OpenTemp(%s) failed & retry.", GetTitle(), QString());
    }
    ZuMemFile memory;
    std::unique_ptr<QemMgr> copy = DupThroughFile(&memory, mask, mode);
    if (!copy) ZuLog::Print("QemMgr::Dup(%s) failed [ZuMemFile]", GetTitle());
    return copy;
}

std::unique_ptr<QemMgr> QemMgr::CreateNew()
{
    QemMgr* system = GetSystemProject();
    if (!IsAlive(system)) return std::make_unique<QemMgr>(0);
    std::unique_ptr<QemMgr> project = system->Dup(0x30, 2);
    if (!project) return nullptr;
    project->CopyDispMode(system->GetDispMode());
    const QString title = DefaultTitle(project->GetId());
    project->SetTitle(&title);
    // Its background image manager with the cache size of the settings now.
    project->MakeWai();
    return project;
}
