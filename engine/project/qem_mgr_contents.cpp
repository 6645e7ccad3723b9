// The contents of a project: layers and the current layer, the drawing
// order, databases, drawing parameters and the system palette, display
// modes, background projects, the link refresh and the full extent.

#include <algorithm>

#include "engine/base/coord_info.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/base/qem_xml_records.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"

namespace {

// Passed wherever a count or title search has to cover sub folders as well as the top level.
constexpr int kAll = QemFolder<QemBase>::kWholeTree;

// Larger sort keys first.
bool LayerSortKeyLess(const QemLayer* a, const QemLayer* b) { return a->GetSortKey() > b->GetSortKey(); }

}  // namespace

// ---- Layers ----

int QemMgr::GetLayerCount() { return layers_->GetCount(kAll); }

// A negative position stands for the current layer, so this lookup can rewrite curLayerId_ through
// GetCurLayer.
QemLayer* QemMgr::GetLayerAt(int position)
{
    return position < 0 ? GetCurLayer() : layers_->GetAtPosition(position);
}

QemLayer* QemMgr::GetLayerById(int32_t id) const { return layers_->FindById(id); }

// Key convention shared by the layer methods below: with byIndex set, key is a position and a
// negative one picks the current layer; otherwise key is a layer id.
QemLayer* QemMgr::GetLayer(int32_t key, int byIndex) { return byIndex ? GetLayerAt(key) : GetLayerById(key); }

QemLayer* QemMgr::FindLayerByTitle(const QString& title) const { return layers_->FindByTitle(title, kAll); }

// The name is tried as a folder path first, and only when that finds nothing as a plain title
// anywhere in the tree.
QemLayer* QemMgr::FindLayer(const QString& name)
{
    if (QemLayer* layer = layers_->FindByPath(name)) return layer;
    return FindLayerByTitle(name);
}

QString QemMgr::GetLayerObjectPath(int32_t layerId) { return layers_->GetObjectPath(layerId); }

int QemMgr::CountLayerSubFolders(int depth) { return layers_->CountFolders(depth); }

// Returns the layer's id, or 0 on failure. A layer that is already in the project's tree counts as
// attached and yields its id again. The modified flag and the id list are left alone; AddLayer
// takes care of those.
int32_t QemMgr::AttachLayer(QemMgr* project, QemLayer* layer)
{
    if (!project || !layer) return 0;
    layer->SetProject(project);
    // Another object under the same id is refused; the caller keeps it.
    if (!project->layers_->Add(layer) && project->layers_->FindById(layer->GetId()) != layer) return 0;
    return layer->GetId();
}

int32_t QemMgr::AddLayer(QemLayer* layer)
{
    // Stricter than AttachLayer: an id already in the tree is refused even when it belongs to this
    // very layer.
    if (!layer || layers_->FindById(layer->GetId())) return 0;
    const int32_t id = AttachLayer(layer);
    if (id) {
        SetModified(true);
        RebuildLayerIdList();
    }
    return id;
}

int QemMgr::DetachLayer(int32_t key, int byIndex, int deleteLayer)
{
    QemLayer* layer = GetLayer(key, byIndex);
    if (!layer) return 0;
    // Id and holding folder are both read before the removal, because afterwards the layer may be
    // deleted and is no longer found in the tree. The folder is needed only when the current layer
    // is the one leaving.
    const int32_t id = layer->GetId();
    QemFolder<QemLayer>* holder = id == GetCurLayerId() ? layers_->FindObjectFolder(id) : nullptr;
    // The project link is cut while the object surely still exists; RemoveById may delete it.
    layer->SetProject(nullptr);
    const int removed = layers_->RemoveById(id, deleteLayer);
    // Picks a new current layer as close as possible to the removed one: the first layer of its
    // own folder, else of the parent folder, and so on up to the root. If none has a layer,
    // curLayerId_ keeps the old id until GetCurLayerId resets it to 0.
    for (QemFolder<QemLayer>* f = holder; f; f = f->GetParent()) {
        if (QemLayer* first = f->GetFirst()) {
            curLayerId_ = first->GetId();
            break;
        }
    }
    return removed;
}

// DetachLayer plus the bookkeeping: the modified flag and the id list are updated only when
// something was really removed.
int QemMgr::RemoveLayer(int32_t key, int byIndex, int deleteLayer)
{
    const int removed = DetachLayer(key, byIndex, deleteLayer);
    if (removed) {
        SetModified(true);
        RebuildLayerIdList();
    }
    return removed;
}

int QemMgr::SetCurLayer(int32_t key, int byIndex)
{
    QemLayer* layer = GetLayer(key, byIndex);
    if (!layer) return 0;
    // Choosing the layer that is already current succeeds with 1 but neither loads anything nor
    // marks the project modified.
    if (layer->GetId() != curLayerId_) {
        layer->LoadDeferred(0, nullptr);
        curLayerId_ = layer->GetId();
        SetModified(true);
        RebuildLayerIdList();
    }
    return 1;
}

bool QemMgr::IsCurLayer(int32_t key, int byIndex)
{
    QemLayer* layer = GetLayer(key, byIndex);
    return layer && layer->GetId() == curLayerId_;
}

// Repairs the stored id as a side effect: if it resolves to no layer, the first layer of the tree
// becomes current. Without any layer the result is null and the id stays as it is.
QemLayer* QemMgr::GetCurLayer()
{
    QemLayer* layer = QemLayer::FromId(curLayerId_);
    if (!layer) layer = layers_->GetFirst();
    if (layer) curLayerId_ = layer->GetId();
    return layer;
}

// Here the id has to be found in this project's own tree. Otherwise the first layer replaces it,
// or 0 when the tree is empty.
int32_t QemMgr::GetCurLayerId()
{
    QemLayer* layer = layers_->FindById(curLayerId_);
    if (!layer) layer = layers_->GetFirst();
    curLayerId_ = layer ? layer->GetId() : 0;
    return curLayerId_;
}

int QemMgr::GetCurLayerPos() { return layers_->IndexOfId(GetCurLayerId()); }

void QemMgr::RebuildLayerIdList()
{
    // Called for its side effect: a stale current id is replaced before the list is built.
    GetCurLayerId();
    std::vector<QemLayer*> layers;
    layers_->CollectItems(layers);
    for (QemLayer* layer : layers) layer->SetProject(this);
    // Sorting is needed only if two neighbours differ in sort key. The sort is stable, so equal
    // keys keep their tree order: keys 5, 5, 9, 5 become 9, 5, 5, 5 with the three fives in their
    // former sequence.
    const bool mixed =
        std::adjacent_find(layers.begin(), layers.end(), [](const QemLayer* a, const QemLayer* b) {
            return a->GetSortKey() != b->GetSortKey();
        }) != layers.end();
    if (mixed) std::stable_sort(layers.begin(), layers.end(), LayerSortKeyLess);
    layerIds_.resize(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) layerIds_[i] = layers[i]->GetId();
}

int QemMgr::GetLayerIdList(std::vector<int32_t>& array)
{
    // Only the count is compared. A change that keeps the number of layers, such as a new sort
    // key, shows up here only after RebuildLayerIdList has run.
    if (static_cast<int>(layerIds_.size()) != GetLayerCount()) RebuildLayerIdList();
    array = layerIds_;
    return static_cast<int>(array.size());
}

// ---- Databases ----

int QemMgr::GetDbCount() const { return dbs_->GetCount(kAll); }
QemDb* QemMgr::GetDbAt(int position) const { return dbs_->GetAtPosition(position); }
QemDb* QemMgr::GetDb(int32_t key, int byIndex) const { return dbs_->GetItem(key, byIndex); }
QemDb* QemMgr::FindDbByTitle(const QString& title) { return dbs_->FindByTitle(title, kAll); }

// Same order as FindLayer: path first, then title.
QemDb* QemMgr::FindDb(const QString& name)
{
    if (QemDb* db = dbs_->FindByPath(name)) return db;
    return FindDbByTitle(name);
}

// ---- Drawing parameters ----

int QemMgr::GetRenderParamsCount(const QemMgr* project)
{
    return project ? project->renderParams_->GetCount(kAll) : 0;
}

RenderParams* QemMgr::GetRenderParams(int32_t key, int byIndex)
{
    // Key -1 means the system palette whatever byIndex says; the palette is held apart from the
    // renderParams_ tree.
    if (key == -1) return GetSystemPalette();
    return renderParams_->GetItem(key, byIndex);
}

RenderParams* QemMgr::GetRenderParamsAt(int position)
{
    return position == -1 ? GetSystemPalette() : renderParams_->GetAtPosition(position);
}

RenderParams* QemMgr::FindRenderParamsByTitle(const QString& title) const
{
    return renderParams_->FindByTitle(title, kAll);
}

RenderParams* QemMgr::FindRenderParams(const QString& name) const
{
    if (RenderParams* params = renderParams_->FindByPath(name)) return params;
    return FindRenderParamsByTitle(name);
}

int QemMgr::AddRenderParams(RenderParams* params)
{
    if (!params || !renderParams_->Add(params)) return 0;
    SetModified(true);
    return 1;
}

int QemMgr::RemoveRenderParams(int32_t key, int byIndex, int deleteParams)
{
    RenderParams* params = GetRenderParams(key, byIndex);
    if (!params) return 0;
    // The folder is told only to unlink. The object is deleted below, and only after the removal
    // succeeded, so a refused removal leaves it intact.
    const int removed = renderParams_->RemoveById(params->GetId(), 0);
    if (removed) {
        if (deleteParams) delete params;
        SetModified(true);
    }
    return removed;
}

int QemMgr::RemoveAllRenderParams(int deleteParams)
{
    // Takes out item 0 again and again until a removal returns 0. The method's own result is 0 in
    // every case, not a count.
    while (RemoveRenderParams(0, 1, deleteParams)) {
    }
    return 0;
}

// Creates the palette on first use and tops it up on later calls. The sources are tried in order:
// a copy from the system project, then the built-in palette. The result stays owned by this
// project.
RenderParams* QemMgr::GetSystemPalette()
{
    QemMgr* system = GetSystemProject();
    const bool isSystem = system == this;
    // The isSystem test keeps the system project from asking itself for a palette, which would
    // recurse without end.
    if (!sysPalette_ && !isSystem && system && IsAlive(system)) {
        if (RenderParams* theirs = system->GetSystemPalette()) {
            // A duplicate is taken because sysPalette_ owns its object; sharing the pointer would
            // have two projects delete it.
            sysPalette_ = RenderParams::Dup(theirs);
            if (sysPalette_) sysPalette_->SetProject(this);
        }
    }
    // The system project tops up from the built-in palette, every other
    // project from the system project's (or the built-in one without it).
    if (sysPalette_) RenderParams::MergeSystemPalette(sysPalette_.get(), isSystem ? 1 : 0);
    // Reached by the system project on its first call, and by other projects when no copy could be
    // made.
    if (!sysPalette_) {
        sysPalette_ = RenderParams::LoadSystemPalette();
        if (sysPalette_) sysPalette_->SetProject(this);
    }
    return sysPalette_.get();
}

void QemMgr::SetSystemPaletteObject(RenderParams* params)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
    // dangling pointer. Any other params passes into the project's ownership.
    if (params == sysPalette_.get()) return;
    sysPalette_.reset(params);
    if (params) params->SetProject(this);
    SetModified(true);
}

void QemMgr::SetIndexImage(std::unique_ptr<QemBase> image)
{
    // If the caller's pointer wraps the object already held here, two owners exist for it. The
    // caller's one is released, or the object would be deleted when the argument goes out of
    // scope.
    if (image && image.get() == indexImage_.get()) {
        (void)image.release();
        return;
    }
    indexImage_ = std::move(image);
    // The object stands for the section from now on.
    rawSections_.erase(11);
    SetModified(true);
}

// A null tin is allowed: it drops the held object, and the raw section goes with it.
void QemMgr::SetTin(std::unique_ptr<QemBase> tin)
{
    if (tin && tin.get() == tin_.get()) {
        (void)tin.release();
        return;
    }
    tin_ = std::move(tin);
    if (tin_) tin_->SetProject(this);
    rawSections_.erase(17);
    SetModified(true);
}

void QemMgr::SetHMeshMgr(std::unique_ptr<QemBase> mgr)
{
    // The same double ownership guard as in SetIndexImage.
    if (mgr && mgr.get() == hmesh_.get()) {
        (void)mgr.release();
        return;
    }
    hmesh_ = std::move(mgr);
    if (hmesh_) hmesh_->SetProject(this);
    rawSections_.erase(15);
    SetModified(true);
}

// ---- Display modes ----

int QemMgr::GetDispModeCount() const { return dispModes_->GetCount(kAll); }

QemDispMode* QemMgr::GetDispModeItem(int32_t key, int byIndex) const
{
    // Key -1 is the project's active mode, which lives in dispMode_ and not in the dispModes_
    // tree.
    if (key == -1) return dispMode_.get();
    return dispModes_->GetItem(key, byIndex);
}

QemDispMode* QemMgr::GetDispModeAt(int position) const
{
    return position == -1 ? dispMode_.get() : dispModes_->GetAtPosition(position);
}

int QemMgr::AddDispMode(QemDispMode* mode, int syncWithLayers)
{
    if (!mode) return 0;
    // Filled from the project before it joins the tree, so the stored mode already reflects the
    // present layers.
    if (syncWithLayers) mode->InitFromProject(this, 0);
    mode->SetProject(this);
    if (!dispModes_->Add(mode)) return 0;
    SetModified(true);
    return 1;
}

int QemMgr::RemoveDispMode(int32_t key, int byIndex, int deleteMode)
{
    QemBase* mode = GetDispModeItem(key, byIndex);
    // The active mode, reachable through key -1, can't be removed: dispMode_ owns it, and other
    // methods here use it without a null check.
    if (!mode || mode == dispMode_.get()) return 0;
    const int removed = dispModes_->RemoveById(mode->GetId(), 0);
    if (removed) {
        if (deleteMode) delete mode;
        SetModified(true);
    }
    return removed;
}

int QemMgr::RemoveAllDispModes(int deleteMode)
{
    while (RemoveDispMode(0, 1, deleteMode)) {
    }
    return 0;
}

// Copies the contents into the active mode by writing to a memory file and reading back, so
// dispMode_ remains the same object and pointers to it stay valid. A failed write, a failed read
// or an exception all give 0.
int QemMgr::CopyDispMode(QemDispMode* mode)
{
    if (!mode || mode == dispMode_.get()) return 0;
    ZuMemFile file;
    int code = 0;
    try {
        // The whole form, layer list and draw order with the switches.
        if (!mode->WriteBinaryEx(&file, QemDispMode::kAll)) return 0;
        // Writing leaves the position at the end of the data; reading has to start from the
        // beginning.
        file.Seek(0, CFile::begin);
        if (!dispMode_->ReadBinary(&file, &code, nullptr)) return 0;
    } catch (...) {
        return 0;
    }
    SetModified(true);
    return 1;
}

// ---- Background projects ----

int QemMgr::GetBkProjectCount() const { return bkProjects_->GetCount(kAll); }
QemMgr* QemMgr::GetBkProject(int position) const { return bkProjects_->GetAtPosition(position); }
QemMgr* QemMgr::GetBkProjectItem(int32_t key, int byIndex) const
{
    return bkProjects_->GetItem(key, byIndex);
}

int QemMgr::AddBkProject(QemMgr* project)
{
    if (!project || project == this) return 0;
    // Links are refreshed before the project joins the tree. The result is ignored, so a project
    // that is busy refreshing is still added.
    RefreshLinks(project);
    if (!bkProjects_->Add(project)) return 0;
    SetModified(true);
    return 1;
}

void QemMgr::SetBkScaleControl(const QemScaleCtrl& control)
{
    bkScale_ = control;
    SetModified(true);
}

// ---- System environment ----

void QemMgr::SetSysEnv(QemSysEnv& env)
{
    // Passing the project's own environment skips the copy but still marks the project modified,
    // which covers edits made in place.
    if (&env != sysEnv_.get()) sysEnv_->CopyFrom(env);
    SetModified(true);
}

double QemMgr::GetApertureSize() const { return sysEnv_->ApertureSize; }

// At least 2 whatever the setting holds, so a value of 0 or below can't switch the cache off.
int QemMgr::GetPictureCacheLimit() const { return std::max(sysEnv_->PictureCacheCount, 2); }

// ---- Pictures ----

int QemMgr::GetPictureCount() const { return pictures_->GetCount(kAll); }

QemPicture* QemMgr::GetPicture(int32_t key, int byIndex) const { return pictures_->GetItem(key, byIndex); }

int QemMgr::AddPicture(QemPicture* picture) { return picture ? pictures_->Add(picture) : 0; }

// Rough memory cost of a loaded picture, in MiB for images and as a fixed figure for the other
// types. CachePicture adds these up against its weight limit.
int QemMgr::PictureCacheWeight(QemPicture* picture)
{
    if (!picture) return 0;
    switch (picture->GetPictureType()) {
        case QemPicture::kImage: {
            QemBase* image = picture->GetImage();
            auto* side = dynamic_cast<QemSideImage*>(image);
            if (!side) return 0;
            BITMAPINFOHEADER header;
            if (!side->GetSideImageHeader(header)) return 1;
            // Rows are padded to whole 32-bit words, and the widening comes before the
            // multiplication to avoid overflow. An image of 4000 by 3000 at 24 bits has a stride
            // of 12000, thus 36000000 bytes, and weighs 34 + 1 = 35.
            const int64_t stride = ((int64_t(header.biWidth) * header.biBitCount + 31) / 32) * 4;
            // biHeight is negative for top-down bitmaps, hence the absolute value.
            const int64_t bytes = stride * std::abs(int64_t(header.biHeight));
            return int(std::min<int64_t>(bytes / 1048576 + 1, INT32_MAX));
        }
        case QemPicture::kMetafile:
        case QemPicture::kPalette:
            return 1;
        case QemPicture::kProject:
            return 16;
        default:
            return 4;
    }
}

// Loads the picture's object and keeps the ids of loaded pictures in pictureCache_, least recently
// used at the front. Older pictures are released when either the weight or the count limit is
// reached.
int QemMgr::CachePicture(QemPicture* picture)
{
    if (!picture) return 0;
    // Mode 0 pictures bypass the cache: they are loaded but not listed, and evict does not release
    // them.
    if (picture->GetMemFixMode() == 0) return picture->EnsureObject();
    const int32_t id = picture->GetId();
    for (auto it = pictureCache_.rbegin(); it != pictureCache_.rend(); ++it) {
        if (*it != id) continue;
        // Converts the reverse iterator to a forward one on the same element. The erase
        // invalidates the loop's iterators, which is fine only because the method returns right
        // after.
        pictureCache_.erase(std::next(it).base());
        pictureCache_.push_back(id);
        return picture->EnsureObject();
    }
    const int limit = GetPictureCacheLimit();
    // 64 per allowed picture, capped at 1024: a limit of 2 gives 128, a limit of 16 or more gives
    // 1024.
    const int weightLimit = std::min(64 * limit, 1024);
    auto total = [&](bool registry) {
        int sum = 0;
        for (int32_t held : pictureCache_)
            sum += PictureCacheWeight(registry ? QemPicture::FromId(held) : GetPicture(held, 0));
        return sum;
    };
    // The oldest id leaves the list even if its object is kept, so such a picture no longer counts
    // towards the weight.
    auto evict = [&] {
        const int32_t oldest = pictureCache_.front();
        pictureCache_.erase(pictureCache_.begin());
        QemPicture* held = GetPicture(oldest, 0);
        // A picture whose object holds changes not yet saved keeps it.
        if (held && held != picture && held->GetMemFixMode() != 0 && !held->IsModified())
            held->ReleaseObject();
    };
    // The weight is summed anew after each eviction. The requested picture is not in the sum, as
    // it is not listed yet.
    for (int sum = total(false); sum > weightLimit && !pictureCache_.empty(); sum = total(true)) evict();
    // Makes room for one more entry. With limit 2 and ids 7, 9 listed, asking for 12 evicts 7 and
    // leaves 9, 12.
    if (int(pictureCache_.size()) >= limit && !pictureCache_.empty()) evict();
    const int ok = picture->EnsureObject();
    // Listed only after a successful load; a failure returns 0, though evictions already made
    // stand.
    if (ok) pictureCache_.push_back(id);
    return ok;
}

// ---- Links and extent ----

int QemMgr::RefreshLinks(QemMgr* project)
{
    // The busy flag ends cycles among background projects. If A holds B and B holds A, refreshing
    // A reaches B, whose call for A returns 0 at once.
    if (!project || !IsAlive(project) || project->refreshBusy_) return 0;
    project->refreshBusy_ = 1;
    std::vector<QemLayer*> layers;
    project->layers_->CollectItems(layers);
    for (QemLayer* layer : layers) layer->RecalcAll(0xFFFF);
    std::vector<QemDb*> dbs;
    project->dbs_->CollectItems(dbs);
    project->dbRefs_->CollectItems(dbs);
    for (QemDb* db : dbs) db->Refresh(0xFFFF);
    std::vector<QemMgr*> bk;
    project->bkProjects_->CollectItems(bk);
    for (QemMgr* p : bk) RefreshLinks(p);
    // Done last, so that the active mode is set up from layers, databases and background projects
    // already refreshed.
    project->dispMode_->InitFromProject(project, 0);
    project->refreshBusy_ = 0;
    return 1;
}

namespace {

// 1 plane rectangular with a zone, 2 degrees, 3 paper, 4 a plane system
// without a zone, 0 other.
int ViewKind(const CoordInfo& frame)
{
    // The first matching test wins, so the order decides for a frame that answers to more than
    // one.
    if (frame.IsPlaneRect(true)) return 1;
    if (frame.IsDegree()) return 2;
    if (frame.IsPaper()) return 3;
    if (frame.IsLocal()) return 4;
    return 0;
}

// The layer's corner brought into the current layer's frame; false when
// the pair of frames has no conversion.
bool ConvertCorner(QemLayer& layer, QemLayer& current, int kind, const _FPOINT& in, _FPOINT& out)
{
    // from is the kind of the layer's own frame, while kind is that of the current layer and
    // selects the target branch.
    const int from = ViewKind(layer);
    _FPOINT deg;
    switch (kind) {
        case 2:
            // The comma expression copies the corner and then returns true; no conversion is
            // needed within the same kind.
            if (from == 2) return (out = in), true;
            if (from == 4) return layer.ProjectedToDeg(in, out) != 0;
            if (from == 1) return layer.RectToDegEx(in, out) != 0;
            return false;
        case 1: {
            // Starts as the current layer's zone and is compared again after DegToRect: a corner
            // whose zone comes out different is rejected.
            int32_t zone = current.Rec().RectKei;
            if (from == 2)
                return DegToRect(in, zone, out, layer.IsJgd()) != 0 && zone == current.Rec().RectKei;
            if (from == 4)
                return layer.ProjectedToDeg(in, deg) && DegToRect(deg, zone, out, layer.IsJgd()) &&
                       zone == current.Rec().RectKei;
            if (from == 1) {
                // Equal zones share one frame, so the corner is copied; otherwise it is converted
                // into the current layer's zone.
                if (layer.Rec().RectKei == current.Rec().RectKei) return (out = in), true;
                return layer.ConvertZone(in, current.Rec().RectKei, out) != 0;
            }
            return false;
        }
        case 4:
            // Every corner goes into the current layer's own projection.
            if (from == 2) return current.DegToProjected(in, out) != 0;
            // Goes through degrees, since the two projections may differ. If the first step fails,
            // the second is not tried.
            if (from == 4) return layer.ProjectedToDeg(in, deg) && current.DegToProjected(deg, out);
            if (from == 1) return layer.RectToDegEx(in, deg) && current.DegToProjected(deg, out);
            return false;
        case 3:
            if (layer.GetCoordType() == 1 || layer.GetCoordType() == 3) return (out = in), true;
            return false;
        default:
            // No conversion leads into an unknown frame.
            return false;
    }
}

}  // namespace

// Writes centre x, centre y, width, height and 0 to out, in the current layer's frame. Without a
// project or any layer it returns 0 and leaves out untouched.
int QemMgr::GetFullExtent(QemMgr* project, double out[5])
{
    if (!project) return 0;
    QemLayer* current = project->GetCurLayer();
    if (!current) return 0;
    FRect box;
    current->GetExtent(box);
    // The extent's corners may come in either order, so they are sorted first. This box is the
    // starting value, which gives a result even if no corner can be converted.
    double x0 = std::min(box.x0, box.x1), x1 = std::max(box.x0, box.x1);
    double y0 = std::min(box.y0, box.y1), y1 = std::max(box.y0, box.y1);
    const int kind = ViewKind(*current);
    std::vector<QemLayer*> layers;
    project->layers_->CollectItems(layers);
    for (QemLayer* layer : layers) {
        // The current layer takes part even when hidden; others drop out when invisible or when
        // their @NoViewFit value is above 0.
        if (layer != current &&
            (!layer->IsVisible() || layer->GetKeyPairInt(QStringLiteral("@NoViewFit"), 0) > 0))
            continue;
        _FPOINT quad[4];
        layer->GetQuad(quad);
        // All four corners are converted one by one, because a box may turn or skew in another
        // frame. A corner without a conversion is skipped while the layer's others still count.
        for (const _FPOINT& corner : quad) {
            _FPOINT p;
            if (!ConvertCorner(*layer, *current, kind, corner, p)) continue;
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    // With x from 100 to 300 and y from 50 to 150 the result is 200, 100, 200, 100, 0.
    out[0] = (x0 + x1) / 2;
    out[1] = (y0 + y1) / 2;
    out[2] = x1 - x0;
    out[3] = y1 - y0;
    out[4] = 0;
    return 1;
}
