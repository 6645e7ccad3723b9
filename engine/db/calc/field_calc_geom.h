#pragma once
// The calculator's answers about the element a record describes: its
// position, end points and directions, neighbouring nodes and polygons and
// polygon nesting, read from the owning layer. Every routine answers 0 for
// a missing layer, an element type that does not fit or an element that is
// not live.
#include <cstdint>

#include "engine/db/qem_db_owner.h"
#include "util/core/zu_types.h"

namespace FieldCalcGeom {

// The point as reported: in paper millimetres for a paper frame, else as
// stored.
_FPOINT OutputPoint(QemDbOwnerLayer* layer, const _FPOINT& in, _FPOINT* out = nullptr);
// X is the second stored coordinate in a plane rectangular frame (whose
// first axis points north), else the first; Z always the third. The paper
// conversion is applied first.
double PointX(QemDbOwnerLayer* layer, const _FPOINT& point);
double PointY(QemDbOwnerLayer* layer, const _FPOINT& point);
double PointZ(QemDbOwnerLayer* layer, const _FPOINT& point);
// Coordinate 0 X, 1 Y, 2 Z of point `index` (clamped to the arc's points).
double ArcPointCoord(QemDbOwnerLayer* layer, int32_t arc, int coordinate, int32_t index);
// The same of the polygon's start point: the first point of its first
// boundary arc, or that arc's last point when the arc runs backwards.
double PolStartCoord(QemDbOwnerLayer* layer, int32_t pol, int coordinate);
// Queries 0 the only boundary arc, 1 children, 2 nesting level, 3 parent.
int32_t PolInfo(int32_t type, int32_t id, QemDbOwnerLayer* layer, int query);
// Query 0 the first arc starting at the node, 1 the first ending there.
double NodeArcId(int32_t type, int32_t id, QemDbOwnerLayer* layer, int query);
// Queries 0, 1 end nodes; 2, 3 arcs at them; 4-7, 10, 11 end directions
// in degrees; 8, 9 right and left polygons.
double ArcInfo(int32_t type, int32_t id, QemDbOwnerLayer* layer, int query);
// $PosX..$PosZ (18-20), $PosX2..$PosZ2 (51-53), $CPosX, $CPosY (54, 55).
double ElementPos(int code, QemDbOwnerLayer* layer, int32_t type, int32_t id);
// The direction in degrees of the segment from `from` to `to`, factors of
// the frame applied: range 0 -90..90, 1 0..360, 2 -180..180.
double SegmentDegrees(QemDbOwnerLayer* layer, const _FPOINT& from, const _FPOINT& to, int range);

}  // namespace FieldCalcGeom
