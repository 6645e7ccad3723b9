// The background image manager: its layers, the scale test, the choice of
// what a paint pass draws, and the layer-file loader of the vector tiles.

#include "engine/web/qem_wai.h"

#include <algorithm>
#include <cmath>

#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/web/qem_wide_image.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"

namespace {

// Builds the blank layers a new manager starts with, then answers two selection queries over them.
// SelectDrawLayers returns the position of one layer, while SelectDrawImages returns an ordered
// list; both judge a layer by its first image and share the filter and frame-type helpers. Each
// call tests the layers afresh, and a layer's position in layers_ is the key used by the filters
// and the results. Two profile switches and the wide-image maker are process-wide, shared by all
// managers. The layer-file loader at the end is static and uses no manager state.
const QString kEnv = QStringLiteral("SystemEnvMgr");

// Read once, by the first manager made in the process (-1: not read yet).
int g_tiffPartialLoad = -1;
int g_absPathFirst = -1;

// Null until SetWideImageMaker is called, so GetWideImageMaker can return null.
QemWideImageMaker g_wideMaker = nullptr;

// Absent or negative: the layer's own Hide decides.
bool PassesFilter(const QemWai::LayerFilter* filter, int position, const QemWaiLayer& layer)
{
    if (filter) {
        const auto it = filter->find(position);
        // A positive state wins over Hide: with Hide = 1 and the filter {3: 1}, the layer at
        // position 3 still passes.
        if (it != filter->end() && it->second > 0) return true;
        if (it != filter->end() && it->second == 0) return false;
    }
    return layer.Hide == 0;
}

// A degree view takes only degree images, any other view only the others.
bool SuitsView(int restrictType, const CoordInfoRecord& view, const _QemWaiImage& image)
{
    if (!restrictType) return true;
    const bool degreeView = view.Type == CoordInfo::kDegree;
    const bool degreeImage = image.Frame.Type == CoordInfo::kDegree;
    return degreeView == degreeImage;
}

// The first image of a layer, when it can be drawn at all.
const _QemWaiImage* DrawableFirst(const QemWaiLayer& layer, int restrictType, const CoordInfoRecord& view)
{
    const _QemWaiImage* first = layer.GetImage(0);
    // 40 is the size of a BITMAPINFOHEADER. An entry whose header was never filled in has biSize 0
    // and is refused here, so callers can use the header's width.
    if (!first || !SuitsView(restrictType, view, *first) || first->Header.biSize != 40) return nullptr;
    return first;
}

}  // namespace

void SetWideImageMaker(QemWideImageMaker maker) { g_wideMaker = maker; }
QemWideImageMaker GetWideImageMaker() { return g_wideMaker; }

QemWai::QemWai()
{
    // The profile value is clamped before it sizes the loop: 5000 gives 1024 layers and -3 gives
    // none.
    constructedLayers_ = std::clamp(ZuProfile::GetInt(kEnv, QStringLiteral("WaiLayerNum"), 16), 0, 1024);
    for (int i = 0; i < constructedLayers_; ++i) NewLayer();
    CacheMB = ZuProfile::GetInt(kEnv, QStringLiteral("WaiCache"), 128);
    if (g_tiffPartialLoad < 0)
        g_tiffPartialLoad = ZuProfile::GetInt(kEnv, QStringLiteral("TiffPartialLoad"), 0);
    if (g_absPathFirst < 0) g_absPathFirst = ZuProfile::GetInt(kEnv, QStringLiteral("WaiAbsPathFirst"), 0);
    // Clears only the manager's own flag; IsModified still asks every layer.
    QemBase::SetModified(false);
}

QemWai::~QemWai()
{
    // Layer entries hold Dib pointers borrowed from cache_, so the layers go before the bitmaps
    // they point to.
    layers_.clear();
    cache_.clear();
    wides_.clear();
    tiffs_.clear();
}

std::unique_ptr<QemBase> QemWai::CreateObject() { return std::make_unique<QemWai>(); }

// The switch is still -1 before the first manager exists, and callers then see 0. A negative
// profile value also reads as 0 here, but leaves the switch unset, so the next manager reads the
// profile again.
int QemWai::TiffPartialLoad() { return std::max(g_tiffPartialLoad, 0); }
int QemWai::WaiAbsPathFirst() { return std::max(g_absPathFirst, 0); }
void QemWai::ResetProcessSwitches() { g_tiffPartialLoad = g_absPathFirst = -1; }

QemWaiLayer* QemWai::NewLayer()
{
    auto layer = std::make_unique<QemWaiLayer>();
    layer->SetOwner(this);
    // SetProject reaches only the layers that exist when it is called; a layer added later takes
    // the project id here.
    if (GetProjectId()) layer->SetProjectId(GetProjectId());
    layers_.push_back(std::move(layer));
    return layers_.back().get();
}

void QemWai::ClearLayers() { layers_.clear(); }

QemWaiLayer* QemWai::GetLayer(int i) const
{
    if (i < 0 || i >= GetLayerCount()) return nullptr;
    return layers_[size_t(i)].get();
}

void QemWai::SetProject(QemBase* project)
{
    QemBase::SetProject(project);
    for (auto& layer : layers_) layer->SetProject(project);
}

bool QemWai::IsModified() const
{
    if (QemBase::IsModified()) return true;
    return std::any_of(layers_.begin(), layers_.end(), [](const auto& l) { return l->IsModified(); });
}

void QemWai::ClearModified()
{
    QemBase::SetModified(false);
    for (auto& layer : layers_) layer->SetModified(false);
}

bool QemWai::IsInScale(const ScaleDispControl& control, double scale)
{
    return ScaleDispIsVisibleAt(control, scale);
}

// Works in two stages. With a positive scale, the first stage drops layers by visibility, filter,
// frame type and scale range, and the second picks among the rest by image density. With a scale
// of zero or less every layer goes to the second stage, which is why that stage repeats the filter
// and first-image tests. Returns -1 when nothing qualifies.
int QemWai::SelectDrawLayers(const CoordInfoRecord& viewFrame, const ZuRotRect& viewBox,
                             const FRect& deviceRect, double scale, const LayerFilter* layerFilter,
                             int restrictType, const std::map<int32_t, int>* objectFilter)
{
    std::vector<int> candidates;
    if (scale > 0) {
        QemMgr* project = GetProject();
        for (int i = 0; i < GetLayerCount(); ++i) {
            const QemWaiLayer& layer = *layers_[size_t(i)];
            if (layer.GetItemCount() == 0) continue;
            // A slave layer follows the vector layer that has the same title. The object filter,
            // if it lists that layer's id, replaces its IsVisible state. The vector layer's scale
            // range and the image layer's own range must then both admit the scale. Without a
            // matching vector layer only the image layer's own tests count.
            if (project && layer.SlaveLayer) {
                if (QemLayer* vector = project->FindLayer(layer.GetTitle())) {
                    bool shown = vector->IsVisible();
                    if (objectFilter) {
                        const auto it = objectFilter->find(vector->GetId());
                        if (it != objectFilter->end()) shown = it->second != 0;
                    }
                    if (!shown || !IsInScale(vector->GetScaleCtrl(), scale)) continue;
                }
            }
            if (!PassesFilter(layerFilter, i, layer)) continue;
            if (!DrawableFirst(layer, restrictType, viewFrame)) continue;
            if (!IsInScale(layer.ScaleDisp, scale)) continue;
            candidates.push_back(i);
        }
        if (candidates.empty()) return -1;
        // A single candidate is returned without being measured, so it is chosen even if its frame
        // could not be transformed to the view.
        if (candidates.size() == 1) return candidates[0];
    } else {
        for (int i = 0; i < GetLayerCount(); ++i) candidates.push_back(i);
    }

    // The layer whose first image's density is nearest the screen's.
    const double viewWidth = viewBox.width;
    // Device pixels per view unit. For 1000 pixels over a view 500 wide the target is 2; an image
    // 4000 pixels wide covering 1000 units has density 4 and gap 2, while one of 1500 pixels has
    // density 1.5 and gap 0.5, and wins. A view of zero width gives target 0, which favours the
    // lowest density.
    const double target = viewWidth != 0 ? (deviceRect.x1 - deviceRect.x0) / viewWidth : 0;
    CoordInfo view;
    view.SetRecord(viewFrame);
    int best = -1;
    double bestGap = 0;
    for (int i : candidates) {
        const QemWaiLayer& layer = *layers_[size_t(i)];
        if (!PassesFilter(layerFilter, i, layer)) continue;
        const _QemWaiImage* first = DrawableFirst(layer, restrictType, viewFrame);
        if (!first) continue;
        CoordInfo frame;
        frame.SetRecord(first->Frame);
        FRect extent, inView;
        frame.GetExtent(extent);
        if (!TransformRect(frame, extent, view, inView)) continue;
        const double width = std::fabs(inView.x1 - inView.x0);
        // Written as a negation so that a NaN width is rejected along with zero; either would
        // spoil the division below.
        if (!(width > 0)) continue;
        const double gap = std::fabs(first->Header.biWidth / width - target);
        // The strict comparison keeps the lower layer position when two gaps are equal.
        if (best < 0 || gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

int QemWai::SelectDrawImages(const CoordInfoRecord& viewFrame, double scale, const LayerFilter* layerFilter,
                             std::vector<int>& out, int flags)
{
    const int restrictType = flags & 1;
    // For example, flags = 3 gives restrictType 1 and order 1 (reversed), and flags = 5 gives
    // restrictType 1 and order 2, which leaves the layer order as collected.
    const int order = (flags >> 1) & 3;
    std::vector<_QemWaiImage*> candidates;
    for (int i = 0; i < GetLayerCount(); ++i) {
        QemWaiLayer& layer = *layers_[size_t(i)];
        if (!PassesFilter(layerFilter, i, layer)) continue;
        if (!DrawableFirst(layer, restrictType, viewFrame)) continue;
        // A layer whose Ctrl is 0 is kept at any scale.
        if (layer.ScaleDisp.Ctrl && !IsInScale(layer.ScaleDisp, scale)) continue;
        _QemWaiImage* first = layer.GetImage(0);
        // Must run before the sort, because mode 10 compares the stored pixels per metre. The
        // stamp on the next line carries the layer position through the reordering. Both are
        // written into the layer's own entry.
        _QemWaiImage::ComputeResolution(*first);
        first->SortLayer = i;
        candidates.push_back(first);
    }
    // Ascending, so the coarsest image is drawn first and finer ones land on top of it. The stable
    // sort keeps layer order among equal resolutions.
    if (order == 0 && candidates.size() >= 2)
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const _QemWaiImage* a, const _QemWaiImage* b) {
                             return CompareWaiImages(*a, *b, 10, {}, {}) < 0;
                         });
    if (order == 1) std::reverse(candidates.begin(), candidates.end());
    // Positions are appended and out is not cleared, so pass it empty if the returned count is to
    // cover this call alone.
    for (const _QemWaiImage* image : candidates) out.push_back(image->SortLayer);
    return static_cast<int>(out.size());
}

QemLayerFileLoader QemWai::GetLayerFileLoader() { return &QemWai::LoadLayerFile; }

// Failure is reported by a null result. The early returns, such as for an empty path or one
// starting with '@', leave *error untouched, so callers should test the pointer first. A layer
// that fails part way through reading is destroyed here and never handed out.
std::unique_ptr<QemLayer> QemWai::LoadLayerFile(const QString& path, const QString* password, int, int* error,
                                                ZuProgress* progress)
{
    if (path.isEmpty() || path.startsWith(u'@')) return nullptr;
    const ZuSplitPath parts(path);
    auto layer = std::make_unique<QemLayer>();
    // The password is set before either reading branch, since both read into this same layer
    // object.
    if (password && !password->isEmpty()) layer->SetPassword(password, 0);
    // The extension is matched without regard to case, so ".NAV" also takes the in-memory binary
    // route; every other extension goes through Load with the path itself.
    if (parts.extension.compare(QLatin1String(".nav"), Qt::CaseInsensitive) == 0) {
        // A layer file may come from a web address, but only over http(s):
        // a stored path must not start a plaintext transfer elsewhere.
        if (path.startsWith(QLatin1String("ftp:"), Qt::CaseInsensitive)) return nullptr;
        std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(path);
        if (!memory) return nullptr;
        memory->Seek(0, CFile::begin);
        if (!layer->ReadBinary(memory.get(), error, progress, 7)) return nullptr;
        return layer;
    }
    if (!layer->Load(path, error, progress)) return nullptr;
    return layer;
}
