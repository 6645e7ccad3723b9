#pragma once
// For the tests that georeference through a coordinate frame: a plane
// rectangular frame over two corners.

#include "engine/base/coord_info.h"

namespace QemTesting {

// Makes `frame` a plane rectangular frame of the zone on the datum over
// (x0, y0)-(x1, y1), the other two corners following, no UTM zone; the
// scale denominator set when one is given.
inline void SetPlaneFrame(CoordInfo& frame, int zone, int datum, double x0, double y0, double x1, double y1,
                          double scaleDenominator = 0)
{
    CoordInfoRecord r;
    frame.GetRecord(r);
    r.Type = CoordInfo::kPlane;
    r.JGD = static_cast<uint8_t>(datum);
    r.RectKei = zone;
    r.UtmZone = 0;
    r.RectCornerMode = 0;
    r.CornersFixed = 0;
    r.RectQP[0] = _FPOINT(x0, y0, 0);
    r.RectQP[2] = _FPOINT(x1, y1, 0);
    if (scaleDenominator > 0) r.RectScaleDenomi = scaleDenominator;
    frame.SetRecord(r);
}

}  // namespace QemTesting
