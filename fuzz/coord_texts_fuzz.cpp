// Coordinate and sheet-code texts typed by the user or found in files never
// crash their parsers. A sheet code that parses names a sheet whose own code
// (made again from a point inside it) parses to the same sheet; a position
// that parses to a place on the globe reads back from its own text.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/base/coord_info.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_sheet_code.h"

namespace {

[[noreturn]] void Fail(const char* what, const QString& text, const QString& detail)
{
    std::fprintf(stderr, "%s: '%s' %s\n", what, text.toUtf8().constData(), detail.toUtf8().constData());
    std::abort();
}

void SheetCodes(const QString& text)
{
    RECT rect;
    int zone = 0, scale = 0;
    if (!SheetCode::ParseRect(text, &rect, &zone, &scale)) return;
    QString code;
    const int32_t x = static_cast<int32_t>((int64_t(rect.left) + rect.right) / 2);
    const int32_t y = static_cast<int32_t>((int64_t(rect.top) + rect.bottom) / 2);
    if (!SheetCode::FromPoint(zone, x, y, scale, code))
        Fail("no code for the sheet's own centre", text, code);
    RECT again;
    int zone2 = 0, scale2 = 0;
    if (!SheetCode::ParseRect(code, &again, &zone2, &scale2) || zone2 != zone || scale2 != scale ||
        again.left != rect.left || again.top != rect.top || again.right != rect.right ||
        again.bottom != rect.bottom)
        Fail("the sheet's own code names another sheet", text, code);
}

void Positions(const QString& text)
{
    double lon = 0, lat = 0;
    ZuStr::ParseLatLon(text, &lon, &lat);
    if (std::isfinite(lon) && std::isfinite(lat) && std::fabs(lon) <= 180 && std::fabs(lat) <= 90) {
        // Two decimals of a second: within 0.005", and a little for rounding.
        const QString written = QString::fromUtf16(ZuStr::FormatLatLon(lon, lat, 2));
        double lon2 = 0, lat2 = 0;
        ZuStr::ParseLatLon(written, &lon2, &lat2);
        const double tolerance = 0.0051 / 3600;
        const bool wrapped = std::fabs(std::fabs(lon) - 180) < tolerance;  // E180 and W180 are one meridian
        if ((!wrapped && std::fabs(lon2 - lon) > tolerance) || std::fabs(lat2 - lat) > tolerance)
            Fail("a position does not read back from its own text", text,
                 written + QStringLiteral(" %1 %2 -> %3 %4")
                               .arg(lon, 0, 'g', 17)
                               .arg(lat, 0, 'g', 17)
                               .arg(lon2, 0, 'g', 17)
                               .arg(lat2, 0, 'g', 17));
    }
    ZuStr::ParseAngle(text);
    _FPOINT corners[4] = {};
    ParseRectQP(text, corners);
    ParseDegPair(text, corners);
}

void MeshCodes(const QString& text)
{
    bool ok = false;
    const int32_t code = text.trimmed().toInt(&ok);
    if (!ok) return;
    double lon = 0, lat = 0;
    MeshCode::Decode(code, &lon, &lat);
    FRect cell;
    if (MeshCode::GetBounds(code, &cell)) {
        const double cx = (cell.x0 + cell.x1) / 2, cy = (cell.y0 + cell.y1) / 2;
        MeshCode::FromLonLat2(cx, cy);
        MeshCode::FromLonLat3(cx, cy);
        MeshCode::FromLonLatHalf(cx, cy);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SheetCodes(text);
    Positions(text);
    MeshCodes(text);
    return 0;
}
