// Vector symbols that pass the blob check, with any coordinates (NaN,
// huge, empty extents) and any number of segments, draw and give their
// region without a crash or a hang, at a point and as a symbol pen along a
// polyline. The first 16 bytes choose the size, rotation and inner offset,
// the pen's factors, options, phase and polyline; the rest is the symbol.

#include <cstdint>
#include <cstring>
#include <memory>

#include <QtGui/QImage>

#include "engine/base/qem_style_file.h"
#include "engine/style/point_symbol.h"
#include "engine/style/symbol_pen.h"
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

    // The symbol as a pen: factors from tiny to huge, any options, a phase,
    // and up to 16 points from a small generator, some far off the image.
    static const double kFactors[] = {1e-9, 0.01, 0.1, 1, 3, 50, 1e6, 1e300};
    const double along = kFactors[data[7] % 8], across = kFactors[(data[7] >> 3) % 8];
    const uint32_t mode = uint32_t(data[8]) | uint32_t(data[9] & 3) << 8;
    SetSymbolPenFitSegEx(data[9] >> 7);
    double phase = data[10] / 64.0 - 1;
    const int count = 2 + data[11] % 15;
    uint32_t seed = uint32_t(data[12]) | uint32_t(data[13]) << 8 | uint32_t(data[14]) << 16;
    POINT line[16];
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int spread = (data[15] & 1) ? 2000000000 : 200;
        line[i] = {int((seed >> 8) % uint32_t(spread)) - spread / 4,
                   int((seed >> 4) % uint32_t(spread)) - spread / 4};
        if ((data[15] & 2) && i == count - 1) line[i] = line[0];  // a ring
    }
    const StyleBlob& blob = pattern.PatternData;
    DrawPatternAlongPolyline(nullptr, dc.get(), &blob, line, count, along, across, 96, &phase, mode);
    phase = 0;
    DrawPatternAlongPolyline(nullptr, dc.get(), &blob, line, count, along, across, 0, &phase, mode);
    SetSymbolPenFitSegEx(0);
    return 0;
}
