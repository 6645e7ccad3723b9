// A map notice of any text (placeholders open or unclosed, huge names,
// surrogates), flags, position and font height is expanded and drawn into
// a small image without a crash or a hang. The first four bytes choose the
// flags, position, font height and resolution; the rest is UTF-16 text.

#include <cstdint>
#include <cstring>
#include <memory>

#include <QtGui/QImage>

#include "engine/paint/print_text.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/paint_fuzz_support.h"
#include "platform/gfx/device_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    fuzz::StartGui();
    QString text((qsizetype(size) - 4) / 2, Qt::Uninitialized);
    std::memcpy(text.data(), data + 4, size_t(text.size()) * 2);
    static QemMgr project{1};
    QemSysEnv& env = *project.GetSysEnv();
    env.CreditText = text;
    env.CreditFlags = data[0];
    env.CreditPosition = int8_t(data[1]);
    env.CreditFont.lfHeight = int8_t(data[2]);
    ExpandPrintText(text, &project, data[3] * 1000.0);

    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    QemPaint paint;
    fuzz::BindSmallPicture(paint, dc.get(), project, 48 + (data[3] & 0x7F) * 2);
    paint.SetPrintMode(data[3] >> 7);
    paint.SetCreditMargin((data[1] >> 4) * 3.0);
    paint.DrawCredits(nullptr);
    return 0;
}
