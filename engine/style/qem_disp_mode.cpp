/*
 * Registers each display mode under an id, announces changes of its modified state and carries
 * layer looks between a project and the mode's own list. InitFromProject fills that list by layer
 * position and stores a layer's folder path as the entry's title. ApplyToProject and
 * FindLayerDispMode later match by that title, not by the layer id. The grid accessors translate
 * between separate fields of the parameter record and one GridParams.
 */
#include "engine/style/qem_disp_mode.h"

#include <algorithm>
#include <cstring>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_notify.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_sys.h"

namespace {

QemIdRegistry<QemDispMode>& Registry()
{
    static QemIdRegistry<QemDispMode> registry;
    return registry;
}

}  // namespace

QemDispMode::QemDispMode()
{
    QemBase::SetId(Registry().Add(this));
    QemBase::SetTitle(ZuSys::IsJapanese() ? QStringLiteral(u"標準") : QStringLiteral("Standard"));
    QemBase::SetModified(false);
    // Set last, so the title and flag calls above cannot send a notification for an object still
    // being built.
    constructed_ = true;
}

QemDispMode::~QemDispMode() { Registry().RemoveObject(GetId(), this); }

std::unique_ptr<QemBase> QemDispMode::CreateObject() { return std::make_unique<QemDispMode>(); }

void QemDispMode::SetModified(bool flag)
{
    if (GetSuppressModified()) return;
    const bool before = IsModified();
    QemBase::SetModified(flag);
    // Comparing the state before and after keeps repeated calls with the same flag silent.
    if (constructed_ && before != IsModified()) QemNotify(13, GetId(), GetProjectId(), 1);
}

// ---- grids ----

int QemDispMode::GetGridParams(int kind, GridParams* out) const
{
    if (!out) return 0;
    if (kind == 1) {
        *out = params_.Grid2;
        return 1;
    }
    GridParams g;
    g.On = params_.Grid;
    g.Cross = params_.GridCross;
    g.Coord = params_.GridCoord;
    g.Auto = params_.GridAuto;
    g.Type = params_.GridType;
    g.DrawnType = params_.GridDrawnType;
    std::memcpy(g.Options, params_.GridOptions, sizeof g.Options);
    g.Space = params_.GridSpace;
    g.DrawnSpace = params_.GridDrawnSpace;
    *out = g;
    return 1;
}

int QemDispMode::SetGridParams(int kind, const GridParams* in)
{
    if (!in) return 0;
    if (kind == 1) {
        params_.Grid2 = *in;
        return 1;
    }
    params_.Grid = in->On;
    params_.GridCross = in->Cross;
    params_.GridCoord = in->Coord;
    params_.GridAuto = in->Auto;
    params_.GridType = in->Type;
    params_.GridDrawnType = in->DrawnType;
    std::memcpy(params_.GridOptions, in->Options, sizeof params_.GridOptions);
    params_.GridSpace = in->Space;
    params_.GridDrawnSpace = in->DrawnSpace;
    return 1;
}

// ---- the layer list ----

LayerDispMode* QemDispMode::GetLayerDispMode(int index)
{
    return index >= 0 && index < GetLayerDispModeCount() ? &layers_[size_t(index)] : nullptr;
}

void QemDispMode::InitFromProject(QemDispModeProject* project, int visibleOnly)
{
    layers_.clear();
    if (!project) return;
    const int count = std::max(0, project->GetLayerCount());
    // Sized in advance so that entry i stays at layer position i: if the second of three layers is
    // skipped, entry 1 remains a new entry and entry 2 still belongs to the third layer.
    layers_.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        QemLayer* layer = project->GetLayer(i, 1);
        if (!layer || (visibleOnly && !layer->IsVisible())) continue;
        LayerDispMode& entry = layers_[size_t(i)];
        if (entry.FromLayer(layer)) entry.LayerTitle = project->GetLayerObjectPath(layer->GetId());
    }
}

void QemDispMode::ApplyToProject(QemDispModeProject* project, int rebuildOrder)
{
    if (!project) return;
    for (const LayerDispMode& entry : layers_) {
        QemLayer* layer = project->FindLayer(entry.LayerTitle);
        // Then by shorter and shorter tails of the path.
        for (QString tail = entry.LayerTitle; !layer;) {
            // For \A\B the tails tried are A\B and then B; once no backslash is left, the entry is
            // passed over.
            const qsizetype cut = tail.indexOf(u'\\');
            if (cut < 0) break;
            tail = tail.mid(cut + 1);
            layer = project->FindLayer(tail);
        }
        if (layer && entry.ApplyToLayer(layer)) layer->RecalcAll(0x1000FFFF);
    }
    if (rebuildOrder && project->CountLayerSubFolders(0) == 0) project->RebuildLayerIdList();
}

LayerDispMode* QemDispMode::FindLayerDispMode(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    for (LayerDispMode& e : layers_)
        if (e.LayerTitle == path) return &e;
    if (path.startsWith(u'\\')) return nullptr;
    for (LayerDispMode& e : layers_)
        if (!e.LayerTitle.isEmpty() && QStringView(e.LayerTitle).mid(1) == path) return &e;
    // B finds \A\B here, and when several titles end in the same part the first in the list wins.
    // A title without a backslash gives cut -1 and is compared whole.
    for (LayerDispMode& e : layers_) {
        const qsizetype cut = e.LayerTitle.lastIndexOf(u'\\');
        if (QStringView(e.LayerTitle).mid(cut + 1) == path) return &e;
    }
    return nullptr;
}
