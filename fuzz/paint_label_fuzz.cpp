// Label values and texts from attribute data never crash the text painter.
// The first 104 bytes are a decoration value (read as the TextBox field
// reader does, whatever its leader count); the rest is a UTF-16 label text
// (line feeds, CR, TAB, lone surrogates, any length), measured and drawn
// plain, spaced and in fixed pitch, with and without the decoration.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QtGui/QImage>

#include "engine/paint/text_box_value.h"
#include "engine/paint/text_painter.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/device_context.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    TextBoxValue box;
    const bool hasBox = TextBoxValue::Read(data, int(std::min<size_t>(size, 104)), box);
    const size_t head = size >= 104 ? 104 : 0;
    // A text of at most 5,000 units, so a run stays short.
    const size_t units = std::min<size_t>((size - head) / 2, 5000);
    std::vector<char16_t> text(units);
    if (units) std::memcpy(text.data(), data + head, units * 2);
    const QString label = QString::fromUtf16(text.data(), qsizetype(units));

    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
    LOGFONTW font{};
    font.lfHeight = -8;
    HFONT f = CreateFontIndirectW(font);
    dc->SelectObject(f);
    TextPainter painter;
    painter.SetClipRect(RECT{-100, -100, 200, 200});
    const int flags = int(data[0]);
    for (int variant = 0; variant < 3; ++variant) {
        painter.DrawText(dc.get(), POINT{32, 24}, label, font, 3, 1, variant > 0, variant == 2, flags * 3.0,
                         flags & 15, hasBox ? &box : nullptr, nullptr, 1, variant != 1, flags,
                         int(data[1]) << 24, 0, 1, 1, 0, flags / 64.0, 0, nullptr);
    }
    dc.reset();
    DeleteObject(f);
    return 0;
}
