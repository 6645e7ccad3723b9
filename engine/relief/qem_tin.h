#pragma once
// The triangulated irregular network: points with heights and the triangles
// between them, kept in 1-based arrays (element 0 is allocated and stored
// but never used; a count is the highest index in use). A project holds at
// most one; the renderer draws it and the map tools ask it for heights.
//
// The triangle table's operations keep it consistent while triangles are
// made, deleted and flipped; the edge list says which triangles stand on
// each edge and exists only while a network is built.
//
// Every count and point number read from a file is checked against the
// section's bytes, a cap and the point count before anything indexes the
// arrays: a damaged file gets a code, never a crash.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_record.h"
#include "util/gfx/zu_types.h"

// 128 bytes, stored exactly in this layout (kTinTriangleLayout).
struct TinTriangle {
    int32_t Id = 0;  // > 0 live; <= 0 an empty or deleted slot
    int32_t Reserved = 0;
    int32_t V[3] = {};  // point numbers of the corners
    int32_t N[3] = {};  // N[k]: Id across V[k]-V[(k+1) % 3], -1 none
    _FPOINT Centroid;
    _FPOINT Normal;
    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;
    double MinZ = 0;
    double MaxZ = 0;

    static constexpr int kSize = 128;
    bool IsLive() const { return Id > 0; }
};

// The older 32-byte record: Id, reserved, V, N.
struct TinTriangle32 {
    int32_t Id = 0;
    int32_t Reserved = 0;
    int32_t V[3] = {};
    int32_t N[3] = {};
    static constexpr int kSize = 32;
};

struct TinEdge {
    int32_t Lo = 0;
    int32_t Hi = 0;
    int32_t Count = 0;  // ids in Tri, 0 to 4
    int32_t Tri[4] = {};
    FRect Box;
};

extern const QemLayout<TinTriangle> kTinTriangleLayout;
extern const QemLayout<TinTriangle32> kTinTriangle32Layout;
extern const QemLayout<_FPOINT> kTinPointLayout;

// Out codes of the readers and writers.
enum TinCode : int {
    kTinCancelled = 9,
    kTinNoMemory = 90,
    kTinShortRead = 102,
    kTinWriteError = 103,
    kTinNotTin = 1002,
    kTinDamaged = 1003,
};

class CFile;
class ZuProgress;
class ZuXmlElement;
class ZuXmlWriter;
class QemBaseParser;

// Point in triangle A, B, C or on its border within the tolerance (negative:
// 1e-10): 1 or 0.
int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, double tolerance);
// Parameter t of the point of S-E whose x (kind 1), y (2) or z (3) equals
// the value; out = S + t (E - S). Other kinds: t = 0, out = S.
double InterpolateOnSegment(const _FPOINT& s, const _FPOINT& e, double value, int kind, _FPOINT& out);
double Distance2D(const _FPOINT& a, const _FPOINT& b);
// -1, 0, 1 by x, then y, then z, exact.
int ComparePointXYZ(const _FPOINT& p, const _FPOINT& q);
// The mean of three corners. In a degree frame it keeps full precision;
// otherwise (and without a frame) each coordinate is rounded half away from
// zero to a whole unit, as stored networks in metre frames carry it.
void TriangleCentroid(const _FPOINT& p, const _FPOINT& q, const _FPOINT& r, _FPOINT& out,
                      const CoordInfo* frame = nullptr);
// Unit normal of the plane through A, B, C; a degree frame converts the
// corners to UTM metres first (no frame: no conversion).
void TriangleNormalIn(CoordInfo* frame, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, _FPOINT& out);
// The capacity GrowArray moves to: old + max(min(old, 100000), request + 256).
uint32_t GrowCapacity(uint32_t old, uint32_t request);

// A .prj text: the part one character after the end of the first `key`,
// to the end of the text; empty when the key does not occur.
QByteArray PrjValueAfter(const QByteArray& text, const QByteArray& key);
// The .prj text of a frame (GEOGCS for degrees, PROJCS for plane zones);
// empty for frames that have none.
QByteArray TinPrjText(const CoordInfo& frame);
// Applies a .prj text to a frame record as the triangle import does.
void ApplyPrjText(const QByteArray& prj, CoordInfoRecord& record);

class QemTin : public QemBase, public CoordInfo {
public:
    // Counts and files beyond these are damaged.
    static constexpr int32_t kMaxPoints = 0x1000000;
    static constexpr int32_t kMaxTriangles = 0x2000000;

    QemTin();
    ~QemTin() override;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemTin"); }
    // The owning project (not owned), kept as every engine object keeps it.
    QemMgr* GetProject() const override { return QemBase::GetProject(); }
    void SetProject(QemBase* project) override { QemBase::SetProject(project); }

    // ---- Files ----
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinary7(CFile* file, int* code, ZuProgress* progress);
    // The older form (16-byte descriptors, grid-unit coordinates).
    int ReadBinary6(CFile* file, int* code, ZuProgress* progress);
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    int Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    int LoadText(const QString& path) { return ImportTriangleText(path, 0, nullptr); }
    int SaveText(const QString& path) { return ExportTriangleText(path, 0, nullptr); }
    // Flag bit 0: x before y in every corner.
    int ExportTriangleText(const QString& path, int flags, ZuProgress* progress);
    int ImportTriangleText(const QString& path, int flags, ZuProgress* progress);

    // ---- Arrays ----
    int ReservePoints(int64_t n);
    int ReserveTriangles(int64_t n);
    int ReserveEdges(int64_t n);
    // Bit 0 triangles, bit 1 points, bit 2 the build's work buffers; the
    // edge list always.
    void ReleaseArrays(int flags);

    // ---- Comparisons ----
    int CompareTol(double a, double b, double allowance) const;
    bool SamePoint2D(const _FPOINT& p, const _FPOINT& q, double allowance) const;
    static bool IsFlat(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c)
    {
        return a.z == b.z && b.z == c.z;
    }
    bool IsFlat(const TinTriangle& t) const;

    // ---- Points ----
    int AddPoint(double x, double y, double z);
    int FindPoint(const _FPOINT& point) const;

    // ---- Triangles ----
    int AddTriangle(int32_t a, int32_t b, int32_t c, bool refuseDuplicates);
    bool HasTriangle(int32_t a, int32_t b, int32_t c) const;
    int SearchTriangle(const int32_t key[3]) const;
    int DeleteTriangle(int32_t id);
    int GetTriangleById(int32_t id, TinTriangle* copy) const;
    int RelinkNeighbours();
    int CompactTriangles();
    int OrientTriangles();
    void TriangleNormal(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, _FPOINT& out);
    // Bounding box and centroid of a slot from its corners.
    void CompleteTriangle(TinTriangle& t) const;
    void CompleteTriangleBox(TinTriangle& t) const;

    // ---- Edges ----
    int SearchEdge(int32_t lo, int32_t hi) const;
    int FindEdge(int32_t a, int32_t b) const;
    void AddEdgeTriangle(int32_t a, int32_t b, int32_t id);
    void RemoveEdgeTriangle(int32_t a, int32_t b, int32_t id);
    int GetEdge(int32_t a, int32_t b, TinEdge* copy) const;
    // The edge between the points at these two positions.
    int GetEdgeAt(const _FPOINT& p, const _FPOINT& q, TinEdge* copy) const;
    int OpenEdgeAt(int32_t a, int32_t b) const;
    int CollectOpenEdges(std::vector<TinEdge>& out, int32_t& count) const;

    // 0 apart, 1 touching, -1 crossing, for P-Q and R-S.
    int SegmentRelation(const _FPOINT& p, const _FPOINT& q, const _FPOINT& r, const _FPOINT& s,
                        _FPOINT* out) const;

    // ---- Heights ----
    int GetHeightAt(const _FPOINT& position, double& height);
    int Contains(const _FPOINT& position, const TinTriangle& t) const;
    int TriangleHeightAt(const _FPOINT& position, const TinTriangle& t, double& height) const;
    int TriangleHeight(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                       double& height) const;

    // The triangles' corners lie in 1..PointCount (0..PointCount for
    // empty slots): what every reader checks before the arrays are used.
    bool CornersValid() const;

    int32_t PointCapacity = 0;
    int32_t PointCount = 0;
    std::vector<_FPOINT> Points;
    std::vector<TinTriangle> Triangles;
    int32_t TriangleCapacity = 0;
    int32_t TriangleCount = 0;
    int32_t Disp = 1;  // bit 0 edges, bit 1 flat triangles, bit 2 corner heights
    int32_t EdgeCapacity = 0;
    int32_t EdgeCount = 0;
    std::vector<TinEdge> Edges;
    int32_t NextTriangleId = 0;
    int32_t LastTriangle = -1;
    // 700; 600 after a read of the older form.
    int32_t ObjectVersion = 700;

private:
    // Points and triangles of either binary form (triangle form 0: 128-byte
    // records, 1: 32-byte ones).
    int ReadArrays(CFile* file, const struct QemSectionDesc& points, const struct QemSectionDesc& triangles,
                   int form, uint64_t start, int total, int* code, ZuProgress* progress);
    void ConvertFromGrid();

    bool xmlBadCorners_ = false;
    // Box (and in degree frames x/y of it) after a read; 0 when a corner is
    // out of range.
    int FinishRead(int* code);
};
