#pragma once
// Generated marks of a print frame template: degree ticks along the four
// sides of the map frame (the layer "@DegTick"), with degree labels at the
// first and last tick of each side, and the magnetic-north arrow and the
// true-north line with its star (the layer "@MDeg"). The marks are plain
// elements of those layers, so the template's drawing parameters style them.

#include <vector>

#include <QtCore/QString>

#include "util/core/zu_types.h"

class CoordInfo;
class QemLayer;
class QemMgr;

namespace DegreeTicks {

// One tick: its base on the frame's side and its label anchor, whose z is
// the tick's value in degrees.
struct Tick {
    _FPOINT base;
    _FPOINT anchor;
};

// Flag bit 0 of FormatLabel and of the label flags: degrees and minutes.
constexpr int kMinutesOnly = 1;

// The ticks of the template's "@DegTick" layer for the print view (in the
// printed project's data coordinates); 0 without the layer.
int Build(QemMgr& templ, QemMgr* printed, const ZuRotRect& view);
// The x between xFrom and xTo at which the longitude of (x, y) is `lon`;
// 0 when it lies outside the longitudes at the two ends.
int SolveOnRow(CoordInfo& frame, double xFrom, double xTo, double y, double lon, double& x);
int SolveOnColumn(CoordInfo& frame, double yFrom, double yTo, double x, double lat, double& y);
// Labels at the first and last tick of a side, and every tick's arc from
// its base to its anchor. `acrossSide`: the top or bottom side.
void AddLabels(QemLayer& layer, std::vector<Tick>& side, int alignment, double angle, int flags,
               bool acrossSide);
// "35°40′" (with kMinutesOnly, after a blank) or "35°40′00″", full width.
QString FormatLabel(double degrees, int decimals, int flags);

}  // namespace DegreeTicks

namespace NorthMarks {

// The marks of the template's "@MDeg" layer from the printed project's
// declination ("地磁気偏角") and true-north switch ("真北"); the layer is
// hidden when neither is drawn. 0 without the layer.
int Build(QemMgr& templ, QemMgr* printed);
// A five-pointed star about (0, 0): outer and inner points alternating from
// straight up, closed by an eleventh point equal to the first.
void MakeStar(std::vector<_FPOINT>& points, double outer, double inner);

}  // namespace NorthMarks
