#pragma once
// Shared by the painter fuzz targets: a painter bound over a small picture.

#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"

namespace fuzz {

// Binds the painter over a 64 x 48 picture's device context, one map unit
// to the pixel, at `dpi` and 1:25,000.
inline void BindSmallPicture(QemPaint& paint, CDC* dc, QemMgr& project, int dpi = 96)
{
    ZuRotRect view;
    view.Set(32, 24, 64, 48);
    const FRect device(0, 0, 64, 48);
    paint.BeginPaint(nullptr, dc, &project, &view, &device, &device, 0, dpi, 25000);
}

}  // namespace fuzz
