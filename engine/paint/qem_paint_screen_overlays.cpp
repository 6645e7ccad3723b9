// The screen overlays of one paint: the lists the painter draws over the
// finished map before its notice and credit text.
#include "engine/paint/qem_paint.h"

#include "engine/project/qem_mgr.h"

void QemPaint::AddScreenOverlays(const ScreenOverlayList& list)
{
    for (ScreenOverlayItem* item : list)
        if (item) screenOverlays_.push_back(item);
}

void QemPaint::ForEachShownScreenOverlay(const std::function<void(ScreenOverlayItem&)>& act) const
{
    if (creditsOff_) return;
    // Without a list handed in, the painted project's own overlays (blocks
    // of a class above this library that draw through the item interface).
    ScreenOverlayList own;
    const ScreenOverlayList* projectList = projectOverlays_;
    if (!projectList && project_) {
        std::vector<QemBlockData*> blocks;
        project_->GetScreenOverlays(blocks);
        for (QemBlockData* block : blocks)
            if (auto* item = dynamic_cast<ScreenOverlayItem*>(block)) own.push_back(item);
        projectList = &own;
    }
    for (const ScreenOverlayList* list :
         {projectList, static_cast<const ScreenOverlayList*>(&screenOverlays_)}) {
        if (!list) continue;
        for (size_t i = list->size(); i-- > 0;) {
            ScreenOverlayItem* item = (*list)[i];
            if (item && item->IsOn() && item->IsShownAt(scale_)) act(*item);
        }
    }
}

void QemPaint::DrawScreenOverlays(const FRect& rect)
{
    const double factor = logPixels_ / 96.0;
    const ScreenOverlayItem::ColourLook look = IsNightLook() ? &QemPaint::NightLookColour : nullptr;
    ForEachShownScreenOverlay(
        [&](ScreenOverlayItem& item) { item.Draw(dc_, gdi_, rect, factor, this, look); });
}

std::vector<FRect> QemPaint::ScreenOverlayBoxes(const FRect& rect) const
{
    std::vector<FRect> boxes;
    const double factor = logPixels_ / 96.0;
    ForEachShownScreenOverlay([&](ScreenOverlayItem& item) {
        FRect box;
        if (item.Bounds(rect, factor, box)) boxes.push_back(box);
    });
    return boxes;
}
