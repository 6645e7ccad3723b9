// The screen overlays of one paint: the lists the painter draws over the
// finished map before its notice and credit text.
#include "engine/paint/qem_paint.h"

void QemPaint::AddScreenOverlays(const ScreenOverlayList& list)
{
    for (ScreenOverlayItem* item : list)
        if (item) screenOverlays_.push_back(item);
}

void QemPaint::DrawScreenOverlays(const FRect& rect)
{
    if (creditsOff_) return;
    const double factor = logPixels_ / 96.0;
    for (const ScreenOverlayList* list :
         {projectOverlays_, static_cast<const ScreenOverlayList*>(&screenOverlays_)}) {
        if (!list) continue;
        for (size_t i = list->size(); i-- > 0;) {
            ScreenOverlayItem* item = (*list)[i];
            if (item && item->IsOn() && item->IsShownAt(scale_)) item->Draw(dc_, gdi_, rect, factor, this);
        }
    }
}
