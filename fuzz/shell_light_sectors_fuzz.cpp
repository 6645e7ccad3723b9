// Any sector text of a light (a chart attribute): at most 15 entries, each
// with a sweep in 0..360 and the angles of two bearings of a circle.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QtCore/QString>

#include "app/shell/kiv2_qem_paint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<Kiv2QemPaint::LightSector> sectors;
    const int n = Kiv2QemPaint::ParseLightSectors(text, sectors);
    if (n < 0 || n > 15 || n != static_cast<int>(sectors.size())) std::abort();
    for (const Kiv2QemPaint::LightSector& s : sectors) {
        if (!(s.sweep >= 0 && s.sweep <= 360)) std::abort();
        if (s.u > 270 || s.u < -90 || s.v > 270 || s.v < -90) std::abort();
    }
    Kiv2QemPaint::LightColor(n, n & 1);
    return 0;
}
