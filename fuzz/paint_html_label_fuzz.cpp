// HTML label texts come from chart data: any bytes, read as UTF-8, are
// measured and drawn by the HTML drawer (tables with callouts, turned
// texts), never crash it and never reach a file or the network (resources
// are refused). The first byte picks the alignment and whether the text is
// turned.

#include <cstdint>
#include <memory>

#include <QtGui/QImage>

#include "engine/paint/pp_html_drawer.h"
#include "engine/paint/text_painter.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 20000) return 0;
    const int flags = data[0];
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
    LOGFONTW font{};
    font.lfHeight = -10;
    SetLogFontFaceName(font, QStringLiteral("IPAGothic"));
    HFONT f = CreateFontIndirectW(font);
    dc->SelectObject(f);

    TextPainter painter;
    painter.SetTableAnchor(flags & 1, 10, 10);
    TextRun run;
    run.anchor = POINT{48, 32};
    run.text = html;
    run.font = font;
    run.alignment = flags & 15;
    run.angle = (flags & 16) ? 30 : 0;
    run.htmlMode = 3;
    POINT corners[4];
    painter.RenderText(dc.get(), run, 0, corners);
    painter.RenderText(dc.get(), run, 1, nullptr);

    CPPHtmlDrawer drawer;
    drawer.SetDpi((flags & 32) ? 300 : 96);
    drawer.DrawHtml(dc.get(), html, RECT{0, 0, 96, 64}, CPPHtmlDrawer::kDraw);

    dc->SelectObject(HFONT(nullptr));
    DeleteObject(f);
    return 0;
}
