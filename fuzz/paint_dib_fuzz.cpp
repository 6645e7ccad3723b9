// Packed DIBs of any bytes drawn by the painter's DIB routes: headers are
// checked before anything is read past them, and every route (the plain
// one, keys, blends, fades, multiply, palette edits, per-pixel alpha, turned
// and by corners, Web Mercator rows) draws or refuses without a crash. The
// first 12 bytes choose the options; the rest is the DIB, padded with zeros
// to the size its header names (at most 4 MB), as a reader allocates it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QtGui/QImage>

#include "engine/paint/image_placement.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "fuzz/dib_fuzz_support.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kOptions = 12;
    if (size < kOptions + sizeof(BITMAPINFOHEADER)) return 0;
    fuzz::StartGui();
    BITMAPINFOHEADER head;
    std::memcpy(&head, data + kOptions, sizeof head);
    ZuDibPtr dib = fuzz::PaddedDib(data + kOptions, size - kOptions, head);
    if (!dib) return 0;
    const uint8_t* o = data;

    static QemMgr project{1};
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    QemPaint paint;
    ZuRotRect view;
    view.Set(0, 0, 48, 32);
    const FRect device(0, 0, 48, 32);
    paint.BeginPaint(nullptr, dc.get(), &project, &view, &device, &device, o[0] / 40.0, 96, 25000);
    paint.SetupCurLayerTransform();

    const uint32_t colour = o[1] & 1 ? 0xFE000000u : (o[1] & 2 ? 0x00102030u : 0xFFFFFFFFu);
    int32_t planes[9] = {int32_t(o[2] | (o[3] << 8)), 0x0000FF, 0x00FF00, 0xFF0000, 0, 0, 0, 0, 0x808080};
    const int transparent = o[4];
    const int blend = o[5] & 3;
    const uint32_t alpha = o[6];
    const uint32_t flags = uint32_t(o[7] | (o[8] << 8));
    const double size1 = 1 + o[9] % 64, size2 = 1 + o[10] % 64;
    ZuRotRect place;
    place.Set(o[11] % 16 - 8.0, 0, size1, size2);
    paint.DrawImage(dib.get(), &place, colour, o[2] ? planes : nullptr, transparent, 0x102030, blend, alpha,
                    o[11] & 0x80, o[0] / 30.0, flags);
    _FPOINT corners[4] = {_FPOINT(-size1, -size2), _FPOINT(-size1 / 2, size2), _FPOINT(size1, size2 / 2),
                          _FPOINT(size1, -size2)};
    paint.DrawDib(dib.get(), corners, colour, o[2] ? planes : nullptr, transparent, 0x102030, blend, alpha,
                  flags);
    return 0;
}
