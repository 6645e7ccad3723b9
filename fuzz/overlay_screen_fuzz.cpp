// Damaged screen-overlay blocks never crash their reader, and an overlay
// that reads is written again and painted into a small image.

#include <cstdint>
#include <vector>

#include <QtGui/QImage>

#include "engine/overlay/qem_screen_overlay.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui();
    std::vector<uint8_t> store(data, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), size, 0, false);
    QemScreenOverlay o;
    if (!o.ReadBlock(&file, static_cast<int64_t>(size))) return 0;
    ZuMemFile out;
    o.Write(&out);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    o.SetVisible(1);
    o.Draw(dc.get(), nullptr, FRect(0, 0, 64, 48), 1.0, nullptr);
    return 0;
}
