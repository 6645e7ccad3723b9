#include <algorithm>

#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "util/core/zu_profile.h"

void QemPaint::SetDefaultDrawOrder(std::vector<_QemPaintDrawOrder>& order)
{
    order.clear();
    CompleteDrawOrder(order);
}

void QemPaint::LoadDrawOrder(QemMgr* project)
{
    if (!project) return;
    dispMode_ = project->GetDispMode();
    dispModeExplicit_ = 0;
    if (!dispMode_) return;
    // Large projects keep the stored entries: rebuilding walks every layer.
    if (project->GetLayerCount() < 100) dispMode_->InitFromProject(project, 1);
    drawOrder_ = dispMode_->GetDrawOrder();
    CompleteDrawOrder(drawOrder_);
}

void QemPaint::SetDispMode(QemDispMode* mode)
{
    if (!mode) return;
    dispMode_ = mode;
    dispModeExplicit_ = 1;
    drawOrder_ = mode->GetDrawOrder();
    CompleteDrawOrder(drawOrder_);
    if (!project_) return;
    layerModes_.clear();
    if (ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("NoLayerDispMode"), 0) != 0) return;
    // Walked backwards with the first insertion kept, so of two entries for
    // one layer the later one wins.
    for (int i = mode->GetLayerDispModeCount() - 1; i >= 0; --i) {
        const LayerDispMode* entry = mode->GetLayerDispMode(i);
        if (!entry) continue;
        QemLayer* layer = project_->FindLayer(entry->LayerTitle);
        if (!layer) continue;
        layerModes_.emplace(layer->GetId(), entry->Status == 1 ? 1 : 0);
    }
}

int QemPaint::BuildLayerList(QemMgr* project, std::vector<PaintLayerEntry>& out,
                             const PaintLayerModeMap* modes)
{
    out.clear();
    if (!project) return 0;
    std::vector<int32_t> ids;
    project->GetLayerIdList(ids);
    for (const int32_t id : ids) {
        PaintLayerEntry entry;
        entry.layer = project->GetLayerById(id);
        if (entry.layer) {
            const bool on = entry.layer->IsVisible();
            const auto it = modes ? modes->find(entry.layer->GetId()) : PaintLayerModeMap::const_iterator();
            if (modes && it != modes->end())
                entry.mode = (it->second < 0 && !on) ? 0 : it->second;
            else
                entry.mode = on ? -1 : 0;
        }
        out.push_back(entry);
    }
    return int(out.size());
}

void QemPaint::BuildDrawOrderMap()
{
    drawOrderMap_.clear();
    for (size_t i = 0; i < drawOrder_.size(); ++i)
        if (drawOrder_[i].Skip == 0) drawOrderMap_.emplace(drawOrder_[i].ID, int(i));
}

int QemPaint::SortByDrawOrder(std::vector<int>& codes) const
{
    std::vector<__DRAWORDERST> records;
    records.reserve(codes.size());
    for (const int code : codes) {
        const auto it = drawOrderMap_.find(code);
        records.push_back({code, it == drawOrderMap_.end() ? 0 : it->second});
    }
    std::sort(records.begin(), records.end(),
              [](const __DRAWORDERST& a, const __DRAWORDERST& b) { return a.position < b.position; });
    for (size_t i = 0; i < records.size(); ++i) codes[i] = records[i].code;
    return int(codes.size());
}
