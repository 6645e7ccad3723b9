/*
 * Builds and tears down a project, and answers for it as a whole: identity, title, modified state,
 * change serial, access rights and deferred loading. Each project enters a process-wide registry
 * when constructed and leaves it first thing when destroyed; the lookups by id and the liveness
 * test rest on that. The aggregate methods ask or change the project's own base state and then
 * walk the folders and single members. Members made by class name can be null and are tested
 * before use, while the main folders exist from construction on.
 */
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_qshape.h"

#include <algorithm>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bookmark.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_link_record.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_undo_stack.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/base/qem_class_registry.h"
#include "util/core/zu_sys.h"

namespace {

// Being a local static, the registry is made on first use, so a project constructed during static
// initialisation finds it ready.
QemIdRegistry<QemMgr>& Registry()
{
    static QemIdRegistry<QemMgr> registry;
    return registry;
}

// Not owned. The destructor of the project it names sets it back to null.
QemMgr* g_systemProject = nullptr;

}  // namespace

QString QemMgr::DefaultTitle(int32_t id)
{
    const QString word = ZuSys::IsJapanese() ? QStringLiteral("プロジェクト") : QStringLiteral("Project");
    return QStringLiteral("%1-%2").arg(word).arg(id);
}

QemMgr::QemMgr(int ownsDatabases)
{
    // The base method is called on purpose. The override would find the new id already registered,
    // by this very object, and return without storing it. The id must be set before the default
    // title is made from it.
    QemBase::SetId(Registry().Add(this));
    const QString title = DefaultTitle(GetId());
    QemBase::SetTitle(&title);
    QemBase::SetModified(false);

    layers_ = std::make_unique<QemFolder<QemLayer>>(0);
    layers_->SetTitle(title);
    dispModes_ = std::make_unique<QemDispModeFolder>(0);
    dispMode_ = std::make_unique<QemDispMode>();
    dispMode_->SetProject(this);
    dbs_ = std::make_unique<QemFolder<QemDb>>(0);
    dbs_->SetTitle(title);
    dbs_->SetOwnsItems(ownsDatabases, 0);
    dbRefs_ = std::make_unique<QemFolder<QemDb>>(0);
    renderParams_ = std::make_unique<QemFolder<RenderParams>>(0);
    renderParams_->SetTitle(title);
    bkProjects_ = std::make_unique<QemFolder<QemMgr>>(1);
    layers_->SetOwner(this);
    dispModes_->SetOwner(this);
    dbs_->SetOwner(this);
    dbRefs_->SetOwner(this);
    renderParams_->SetOwner(this);
    bkProjects_->SetOwner(this);
    pictures_ = std::make_unique<QemFolder<QemPicture>>(0);
    pictures_->SetTitle(title);
    pictures_->SetOwner(this);
    // A new project's folders start unmodified.
    layers_->SetModified(0, 0, -1);
    dbs_->SetModified(0, 0, -1);
    renderParams_->SetModified(0, 0, -1);
    pictures_->SetModified(0, 0, -1);

    sysEnv_ = std::make_unique<QemSysEnv>();
    // Called for its effect, with the result unused: the palette is made now and not at the first
    // request.
    GetSystemPalette();
    undo_[0] = std::make_unique<QemUndoStack>(this, 0);
    undo_[1] = std::make_unique<QemUndoStack>(this, 1);
    bookmarks_ = std::make_unique<QemBookMarkList>();
    qshape_ = std::make_unique<QemQShape>();
    qshape_->SetProject(this);
    // The class may not be registered; SetEShape then stores null and stops.
    SetEShape(QemClassRegistry::Create(QStringLiteral("QemEShape")));
    printInfo_ = MakePrintLayout();
    // Without the layout class both the single layout and the folder of layouts stay null, so
    // other methods test each of them.
    if (printInfo_) {
        printInfo_->SetProject(this);
        printInfo_->SetModified(false);
        printInfos_ = std::make_unique<QemFolder<QemPrintLayout>>(0);
        printInfos_->SetOwner(this);
        printInfos_->SetModified(0, 0, -1);
    }
    MakeWai();
}

void QemMgr::SetEShape(std::unique_ptr<QemBase> overlay)
{
    eshape_ = std::move(overlay);
    if (!eshape_) return;
    eshape_->SetProject(this);
    // Cleared after the project is set, so that attaching the overlay cannot count as a change.
    eshape_->ClearModified();
}

// The three objects are independent: a class that is missing leaves its own slot null and does not
// stop the others from being made.
void QemMgr::MakeWai()
{
    // The wide-area slots are made with the background images, by the
    // same library.
    waLine_ = QemClassRegistry::Create(QStringLiteral("QemWaLine"));
    if (waLine_) {
        waLine_->SetProject(this);
        waLine_->ClearModified();
    }
    cjbk_ = QemClassRegistry::Create(QStringLiteral("QemCJBK"));
    if (cjbk_) {
        cjbk_->SetProject(this);
        cjbk_->ClearModified();
    }
    wai_ = QemClassRegistry::Create(QStringLiteral("QemWai"));
    if (!wai_) return;
    wai_->SetProject(this);
    wai_->ClearModified();
}

// Unregisters first, so that FromId and IsAlive no longer answer with a project whose members are
// going away. The resets then fix the order, layers before databases for instance; members not
// named here follow after the body, in reverse order of declaration.
QemMgr::~QemMgr()
{
    Registry().RemoveObject(GetId(), this);
    if (g_systemProject == this) g_systemProject = nullptr;
    areaMap_.reset();
    layers_.reset();
    dispMode_.reset();
    dispModes_.reset();
    dbs_.reset();
    dbRefs_.reset();
    renderParams_.reset();
    bkProjects_.reset();
    sysEnv_.reset();
    sysPalette_.reset();
    undo_[0].reset();
    undo_[1].reset();
    qshape_.reset();
    pictures_.reset();
    bookmarks_.reset();
    extraParams_.clear();
    linkBlock_.reset();
}

std::unique_ptr<QemBase> QemMgr::CreateObject() { return std::make_unique<QemMgr>(0); }

QemMgr* QemMgr::GetSystemProject() { return g_systemProject; }
void QemMgr::SetSystemProject(QemMgr* project) { g_systemProject = project; }
// The null test matters while no system project is set: two null pointers would otherwise compare
// equal.
bool QemMgr::IsSystemProject(const QemMgr* project) { return project && project == g_systemProject; }

bool QemMgr::IsAlive(const QemMgr* project)
{
    // The pointer is compared, never read: it may name a deleted project.
    if (!project) return false;
    // A lookup by id would have to read the id from the object, so the whole list is searched for
    // the address instead.
    std::vector<QemMgr*> all;
    Registry().GetAll(all);
    return std::find(all.begin(), all.end(), project) != all.end();
}

QemMgr* QemMgr::FromId(int32_t id) { return Registry().Find(id); }

int QemMgr::GetAllProjects(std::vector<QemMgr*>& array)
{
    Registry().GetAll(array);
    return static_cast<int>(array.size());
}

// A refusal is silent: if 7 is taken, a project with id 3 stays 3, and a caller who needs to know
// must compare GetId afterwards. The old entry is removed before the new one is added, so the
// object is never listed under two ids.
void QemMgr::SetId(int32_t id)
{
    if (id == GetId()) return;
    // Two live projects under one id would make FromId answer the wrong one.
    if (Registry().Find(id)) return;
    Registry().RemoveObject(GetId(), this);
    Registry().AddAs(id, this);
    QemBase::SetId(id);
}

void QemMgr::SetTitle(const QString* text)
{
    QemBase::SetTitle(text);
    RenameFolders(text ? *text : QString());
}

// Folder titles follow the project's title, but this is no change to the folders: each one's
// modified state is taken before the renaming and put back after it. A null title reaches here as
// an empty one.
void QemMgr::RenameFolders(const QString& title)
{
    const auto rename = [&title](auto* folder) {
        if (!folder) return;
        const bool was = folder->IsModified(QemFolder<QemBase>::kWholeTree);
        folder->SetTitle(title);
        folder->SetModified(was ? 1 : 0, 0, QemFolder<QemBase>::kWholeTree);
    };
    rename(layers_.get());
    rename(dbs_.get());
    rename(renderParams_.get());
    rename(dispModes_.get());
    rename(pictures_.get());
}

// While suppression is on the answer is false, whatever the members say. A member asked here must
// also be cleared in ClearModified, or the project would still count as modified after clearing.
bool QemMgr::IsModified() const
{
    if (GetSuppressModified()) return false;
    constexpr int kAll = QemFolder<QemBase>::kWholeTree;
    return QemBase::IsModified() || layers_->IsModified(kAll) || dbs_->IsModified(kAll) ||
           renderParams_->IsModified(kAll) || (dispMode_ && dispMode_->IsModified()) ||
           dispModes_->IsModified(kAll) || pictures_->IsModified(kAll) ||
           (qshape_ && qshape_->IsModified()) || bkProjects_->IsModified(-1) ||
           (wai_ && wai_->IsModified()) || (waLine_ && waLine_->IsModified()) ||
           (cjbk_ && cjbk_->IsModified()) || (eshape_ && eshape_->IsModified()) ||
           (printInfo_ && printInfo_->IsModified()) || (printInfos_ && printInfos_->IsModified(kAll));
}

// Suppression blocks both directions: the flag can be neither set nor cleared.
void QemMgr::SetModified(bool flag)
{
    if (GetSuppressModified()) return;
    QemBase::SetModified(flag);
}

void QemMgr::ClearModified()
{
    SetModified(false);
    layers_->ClearModified();
    dbs_->ClearModified();
    renderParams_->ClearModified();
    if (dispMode_) dispMode_->ClearModified();
    dispModes_->ClearModified();
    pictures_->ClearModified();
    if (qshape_) qshape_->ClearModified();
    bkProjects_->ClearModified();
    if (wai_) wai_->ClearModified();
    if (waLine_) waLine_->ClearModified();
    if (cjbk_) cjbk_->ClearModified();
    if (eshape_) eshape_->ClearModified();
    if (printInfo_) printInfo_->ClearModified();
    if (printInfos_) printInfos_->ClearModified();
}

// The highest serial among the project and the objects visited: with 5 for the project, 9 for a
// layer and 7 for a database the result is 9. Pictures and background projects are not visited.
uint32_t QemMgr::GetChangeSerial() const
{
    uint32_t serial = QemBase::GetChangeSerial();
    const auto take = [&serial](const QemBase* object) {
        if (object) serial = std::max(serial, object->GetChangeSerial());
    };
    std::vector<QemLayer*> layers;
    layers_->CollectItems(layers);
    for (const QemLayer* layer : layers) take(layer);
    std::vector<QemDb*> dbs;
    dbs_->CollectItems(dbs);
    for (const QemDb* db : dbs) take(db);
    std::vector<RenderParams*> params;
    renderParams_->CollectItems(params);
    for (const RenderParams* p : params) take(p);
    take(dispMode_.get());
    std::vector<QemDispMode*> modes;
    dispModes_->CollectItems(modes);
    for (const QemDispMode* m : modes) take(m);
    take(qshape_.get());
    return serial;
}

namespace {

// Runs the operation on every layer and every database of the project.
template <class Op>
void ForLayersAndDbs(QemFolder<QemLayer>& layers, QemFolder<QemDb>& dbs, Op op)
{
    // The pointers are collected before the operation runs, so the loop does not walk the tree
    // itself. The operation must not delete the objects listed.
    std::vector<QemLayer*> layerList;
    layers.CollectItems(layerList);
    for (QemLayer* layer : layerList) op(static_cast<QemBase&>(*layer));
    std::vector<QemDb*> dbList;
    dbs.CollectItems(dbList);
    for (QemDb* db : dbList) op(static_cast<QemBase&>(*db));
}

}  // namespace

// The project's own level decides first, and a refusal there leaves layers and databases
// untouched. Past that point the result is the project's alone; what a layer or database answers
// is dropped.
bool QemMgr::SetShowable(uint8_t level, int value)
{
    if (!HasAccessLevel1(level)) return false;
    const bool done = QemBase::SetShowable(level, value);
    ForLayersAndDbs(*layers_, *dbs_, [&](QemBase& o) { o.SetShowable(level, value); });
    return done;
}

bool QemMgr::SetEditable(uint8_t level, int value)
{
    if (!HasAccessLevel2(level)) return false;
    const bool done = QemBase::SetEditable(level, value);
    ForLayersAndDbs(*layers_, *dbs_, [&](QemBase& o) { o.SetEditable(level, value); });
    return done;
}

void QemMgr::SetAccessFlags(uint8_t level, int flags)
{
    if (!HasAccessLevel3(level)) return;
    QemBase::SetAccessFlags(level, flags);
    ForLayersAndDbs(*layers_, *dbs_, [&](QemBase& o) { o.SetAccessFlags(level, flags); });
}

// Goes through layers and then databases, each from last to first, and does not stop early.
// Results are joined bit by bit, so one non-zero answer makes the total non-zero.
int QemMgr::LoadDeferred(int ignored, ZuProgress* progress)
{
    int result = 0;
    std::vector<QemLayer*> layers;
    layers_->CollectItems(layers);
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        result |= (*it)->LoadDeferred(ignored, progress);
    std::vector<QemDb*> dbs;
    dbs_->CollectItems(dbs);
    for (auto it = dbs.rbegin(); it != dbs.rend(); ++it) result |= (*it)->LoadDeferred(ignored, progress);
    return result;
}

// The aliases are a flat list of pairs, written name first and matched path second. With a.dat and
// C:/x/a.dat as a pair, c:/X/A.dat gives a.dat. The first match wins, and a last entry without a
// partner is passed over.
QString QemMgr::MapWritePath(const QString& path) const
{
    if (path.isEmpty()) return QString();
    for (qsizetype i = 0; i + 1 < writeAliases_.size(); i += 2)
        if (writeAliases_[i + 1].compare(path, Qt::CaseInsensitive) == 0) return writeAliases_[i];
    return path;
}

void QemMgr::SetAreaMap(QemMgr* project)
{
    // Without this test, resetting to the pointer already held would delete the project and keep
    // its address. The same holds for the two setters below.
    if (project == areaMap_.get()) return;
    areaMap_.reset(project);
    if (project) RefreshLinks(project);
    SetModified(true);
}

void QemMgr::SetQShape(QemQShape* shapes)
{
    if (shapes == qshape_.get()) return;
    qshape_.reset(shapes);
    if (shapes) shapes->SetProject(this);
    SetModified(true);
}

void QemMgr::SetLinkBlock(GLLinkBase* block)
{
    if (block != linkBlock_.get()) linkBlock_.reset(block);
}
