#pragma once
// Small networks for the tests: points and triangle slots set directly,
// and the frames the tests put them in.

#include <initializer_list>
#include <vector>

#include "engine/base/testing/frame_checks.h"
#include "engine/relief/qem_tin.h"

// Replaces the points (or appends them) as numbers 1..n.
inline void FillPoints(QemTin& tin, const std::vector<_FPOINT>& points, bool append = false)
{
    if (!append) tin.PointCount = 0;
    for (const _FPOINT& p : points) tin.AddPoint(p.x, p.y, p.z);
}

// A slot appended as it is, box and centroid completed.
inline void AppendTriangle(QemTin& tin, int32_t id, std::initializer_list<int32_t> v,
                           std::initializer_list<int32_t> n)
{
    tin.ReserveTriangles(1);
    TinTriangle& t = tin.Triangles[++tin.TriangleCount];
    t = TinTriangle{};
    t.Id = id;
    std::copy(v.begin(), v.end(), t.V);
    std::copy(n.begin(), n.end(), t.N);
    if (id > 0) tin.CompleteTriangle(t);
    if (id > tin.NextTriangleId) tin.NextTriangleId = id;
}

// JGD2000 degrees around Tokyo Bay.
inline void MakeDegreeFrame(CoordInfo& frame, int datum = 1)
{
    CoordInfoRecord r;
    frame.GetRecord(r);
    r.Type = CoordInfo::kDegree;
    r.JGD = static_cast<uint8_t>(datum);
    r.DegQP[0] = {139.5, 35.0};
    r.DegQP[2] = {140.0, 35.5};
    r.DegScaleDenomi = 25000;
    frame.SetRecord(r);
}

// Plane rectangular metres of a zone.
inline void MakePlaneFrame(CoordInfo& frame, int zone = 9, int datum = 1)
{
    QemTesting::SetPlaneFrame(frame, zone, datum, -1000, -1000, 1000, 1000, 2500);
}
