// Circle-type attribute values of any bytes (a wrong size word, huge or
// negative widths, unknown patterns and modes) are read and drawn as the
// renderer's styled ellipse, through the device context and through the
// anti-aliased drawing object, without a crash or a hang. The first byte
// chooses the ellipse's size; the rest is the value.

#include <cstdint>
#include <memory>

#include <QtGui/QImage>

#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::StartGui();
    CircleValue value;
    if (!ReadCircleValue(data + 1, int64_t(size - 1), value)) return 0;
    static QemMgr project{1};
    ZuGdiManager::GetInstance()->Start();
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc.get()));
    const int r = data[0] % 80;
    for (ZuGdi* surface : {static_cast<ZuGdi*>(nullptr), gdi.get()}) {
        QemPaint paint;
        ZuRotRect view;
        view.Set(32, 32, 64, 64);
        const FRect device(0, 0, 64, 64);
        paint.BeginPaint(surface, dc.get(), &project, &view, &device, &device, 0, 96, 25000);
        paint.DrawStyledEllipse(32 - r, 32 - r, 32 + r, 32 + r, &value.brush, &value.pen);
    }
    return 0;
}
