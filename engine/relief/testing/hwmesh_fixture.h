#pragma once
// The tiled height mesh fixture the tests read.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include "engine/base/coord_info.h"
#include "engine/relief/qem_hwmesh.h"

// "hwmesh_tiles.bin" with a plane frame (zone IX) of 3000 x 2000 m from
// (0, 0), of datum `jgd` (-1: the frame's default); empty when unreadable.
inline QByteArray TiledMeshFile(int jgd = -1)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/hwmesh_tiles.bin"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    CoordInfo frame;
    CoordInfoRecord r;
    frame.GetRecord(r);
    r.Type = CoordInfo::kPlane;
    if (jgd >= 0) r.JGD = jgd;
    r.RectKei = 9;
    r.RectQP[0] = {0, 0};
    r.RectQP[1] = {0, 2000};
    r.RectQP[2] = {3000, 2000};
    r.RectQP[3] = {3000, 0};
    frame.SetRecord(r);
    frame.Rec().Store(reinterpret_cast<uint8_t*>(bytes.data()) + HWMeshFileHeader::kFrameAt);
    return bytes;
}
