// Vector symbols that pass the blob check, with any coordinates (NaN,
// huge, empty extents) and any number of segments, draw and give their
// region without a crash or a hang. The first 16 bytes choose the size,
// rotation and inner offset; the rest is the symbol.

#include <cstdint>
#include <cstring>
#include <memory>

#include <QtGui/QImage>

#include "engine/base/qem_style_file.h"
#include "engine/style/point_symbol.h"
#include "engine/style/vector_symbol.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/device_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16 + kVPatHeadSize) return 0;
    fuzz::StartGui();
    const uint8_t* symbol = data + 16;
    const int64_t length = int64_t(size - 16);
    if (!VPatIsValid(symbol, length)) return 0;
    PntPat pattern;
    pattern.PatternData.Set(QByteArray(reinterpret_cast<const char*>(symbol), qsizetype(length)));
    pattern.PatternSize = int32_t(length);
    pattern.Factor = 1 + data[0] % 4;
    pattern.Factor2 = data[1] % 3;
    pattern.Options = 1;
    const double width = data[2] % 40, height = data[3] % 40, rotation = data[4] / 40.0;
    const double inner = data[5] % 4;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    const _FPOINT at(32, 32);
    DrawVSymbolEx(nullptr, dc.get(), &pattern, &at, width, rotation, nullptr, nullptr, 96, height, inner, 1);
    PointSymbolRenderer(nullptr, dc.get(), &pattern, 32, 32, 1, 96, data[6] & 1, 1, 0xFF, 0);
    if (HRGN region = CreateVSymbolRegion(&pattern, &at, width, rotation, 96, height, inner))
        DeleteObject(region);
    return 0;
}
