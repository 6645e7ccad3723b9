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

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_record.h"
#include "util/core/zu_types.h"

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
class QemLayer;

// Point in triangle A, B, C or on its border within the tolerance (negative:
// 1e-10): 1 or 0.
int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, double tolerance);
// Parameter t of the point of S-E whose x (kind 1), y (2) or z (3) equals
// the value; out = S + t (E - S). Other kinds: t = 0, out = S.
inline double InterpolateOnSegment(const _FPOINT& s, const _FPOINT& e, double value, int kind, _FPOINT& out)
{
    double from = 0, to = 0;
    switch (kind) {
        case 1:
            from = s.x, to = e.x;
            break;
        case 2:
            from = s.y, to = e.y;
            break;
        case 3:
            from = s.z, to = e.z;
            break;
        default:
            out = s;
            return 0;
    }
    if (to == from) {
        // No point of the segment has the value alone: no parameter.
        out = s;
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double t = (value - from) / (to - from);
    out = _FPOINT(s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z));
    return t;
}
double Distance2D(const _FPOINT& a, const _FPOINT& b);
// -1, 0, 1 by x, then y, then z, exact.
inline int ComparePointXYZ(const _FPOINT& p, const _FPOINT& q)
{
    if (p.x != q.x) return p.x < q.x ? -1 : 1;
    if (p.y != q.y) return p.y < q.y ? -1 : 1;
    if (p.z != q.z) return p.z < q.z ? -1 : 1;
    return 0;
}
// The mean of three corners. In a degree frame it keeps full precision;
// otherwise (and without a frame) each coordinate is rounded half away from
// zero to a whole unit, as stored networks in metre frames carry it.
void TriangleCentroid(const _FPOINT& p, const _FPOINT& q, const _FPOINT& r, _FPOINT& out,
                      const CoordInfo* frame = nullptr);
// Unit normal of the plane through A, B, C; a degree frame converts the
// corners to UTM metres first (no frame: no conversion).
void TriangleNormalIn(CoordInfo* frame, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, _FPOINT& out);
// Helpers of the flat-triangle stage: the point rectangle test of a
// segment (0 inside or on the border), the nearest point of a segment and of
// a polyline with its height and distance, and the meeting point of two
// lines with its height along the first (0 when parallel).
int InSegmentBox(const _FPOINT& point, const _FPOINT& s1, const _FPOINT& s2);
double SegmentFoot(const _FPOINT& p, const _FPOINT& s1, const _FPOINT& s2, _FPOINT& out);
double NearestOnPolyline(const _FPOINT* vertices, int32_t count, const _FPOINT& position, _FPOINT& out,
                         int32_t& segment);
int LineIntersection3D(const _FPOINT& s1, const _FPOINT& s2, const _FPOINT& g, const _FPOINT& l,
                       _FPOINT& out);
// A polygon that cannot be a triangle: flag 1 on it, 4 on its arcs.
void MarkBadPolygon(QemLayer* layer, int32_t polygon);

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
    int CompareTol(double a, double b, double allowance) const
    {
        if (std::fabs(a - b) < GetTolerance() + allowance) return 0;
        return a > b ? 1 : -1;
    }
    bool SamePoint2D(const _FPOINT& p, const _FPOINT& q, double allowance) const
    {
        return CompareTol(p.x, q.x, allowance) == 0 && CompareTol(p.y, q.y, allowance) == 0;
    }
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
    // Bounding box and centroid of a slot from its corners; the height
    // lookup's index, which holds the boxes, is rebuilt on its next miss.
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
    // The lookup's index of triangle boxes and corners is rebuilt on the
    // next miss; the table's own operations and a slot's box made anew drop
    // it, and code that changes a slot's corners in place calls this (ids
    // are read afresh on every lookup).
    void DropHeightIndex() { heightIndex_.valid = false; }
    int Contains(const _FPOINT& position, const TinTriangle& t) const;
    int TriangleHeightAt(const _FPOINT& position, const TinTriangle& t, double& height) const;
    int TriangleHeight(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                       double& height) const;

    // ---- Building from a layer ----
    // Source mode 0 arc vertices, 1 point elements, 2 both; option 1 fills
    // flat triangles (with the flat limit), 2 makes the arcs' segments edges
    // (both ignored in mode 1). 1 built; 0 with the network emptied when
    // there is no layer, a step failed or the user cancelled.
    int BuildFromLayer(QemLayer* layer, int sourceMode, int options, double flatLimit, ZuProgress* progress);
    int LoadSourcePoints();
    int LoadArcVertices();
    int LoadPointElements();
    // Sorted by x, y, z; of points on one position the lowest stays.
    void SortPoints();
    int GetPointExtent(FRect& out) const;
    int BuildGrid();
    // The cell of a position (clamped); non-zero when it lies in the grid.
    int CellOf(double x, double y, int& column, int& row) const;
    // The cell of point i (1..PointCount), as CellOf of its position.
    int CellOfPoint(int32_t i, int& column, int& row) const;
    FRect CellRect(int column, int row) const;
    // Null outside the grid.
    const std::vector<int32_t>* GetCell(int column, int row) const;
    // The core: the network of empty-circle triangles, re-entered as the
    // triangle layer leaves it. TriangulateBySweeps grows the same network
    // from seed edges through the grid and the triangle layer, edge by edge
    // (quadratic on the hull); it is kept as the check on the core.
    int Triangulate();
    int TriangulateBySweeps();
    int SeedPass();
    struct Candidate {
        int32_t point;
        double d2;
    };
    void SetSearchStrip(int32_t a, int32_t b);
    bool InSearchStrip(const _FPOINT& point) const;
    // The cells of the strip's box corners, lower column and row first.
    void StripCellRange(int& column0, int& row0, int& column1, int& row1) const;
    int StripCandidates(int32_t a, int32_t b, std::vector<Candidate>& out, int limit);
    int GrowEdge(int32_t a, int32_t b, const Candidate* candidates, int n, std::vector<int32_t>* output);
    bool IsCircleEmpty(int32_t a, int32_t b, int32_t c, const _FPOINT& centre, double radius) const;
    bool CrossesEdges(int32_t a, int32_t b, int32_t c) const;
    int GrowSweep(const std::vector<TinEdge>& list, bool discLimit, std::vector<TinEdge>& next);
    // 0 when the user cancelled.
    int ProgressTick(int64_t position);
    // Ten problem counters when asked for; 1 rebuilt, 0 refused (or cancelled).
    int RebuildFromTriangleLayer(QemLayer* layer, ZuProgress* progress, int32_t* counters);
    // Every point a node, every distinct edge an arc, every triangle slot a
    // polygon; null without triangles, memory or on a cancel. The caller owns it.
    std::unique_ptr<QemLayer> ToTriangleLayer(ZuProgress* progress);
    std::unique_ptr<QemLayer> ToTriangleLayerByEdges(ZuProgress* progress);
    // Option 1: 1, or 0 for an empty table or a cancel.
    int FillFlatTriangles();
    int ContourHeight(const TinTriangle& triangle, _FPOINT& out) const;
    // Option 2: one pass, 1 when it flipped a pair.
    int EnforceArcs();
    int FlipPair(const TinTriangle& a, const TinTriangle& b, int32_t first[3], int32_t second[3]) const;

    QemLayer* SourceLayer = nullptr;  // not owned; read by the build only
    int SourceMode = 0;
    double FlatLimit = 0;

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

    void BeginStage(int64_t total);
    void EndStage();
    // Passes of EnforceArcs until one changes nothing, a bound is reached or
    // a pass repeats an earlier network; 1 when any pass flipped a pair.
    int EnforceArcsUntilSettled();

    struct TinGrid {
        int32_t columns = 0;
        int32_t rows = 0;
        double originX = 0;
        double originY = 0;
        double width = 0;
        double height = 0;
        double cellWidth = 0;
        double cellHeight = 0;
        std::vector<std::vector<int32_t>> cells;
    };
    struct SearchStrip {
        int32_t a = 0;
        int32_t b = 0;
        _FPOINT mid;
        double theta = 0;
        _FPOINT corners[4];
        FRect box;
        FRect turnedBox;
    };
    TinGrid grid_;
    SearchStrip strip_;
    ZuProgress* progress_ = nullptr;
    int stageCount_ = 1;
    int stageIndex_ = 0;
    int64_t stageTotal_ = 0;
    uint64_t checkMask_ = 0;

    // The triangle slots whose box may hold a position, bucketed on a grid
    // over the boxes, each cell's positions ascending: a miss of
    // LastTriangle looks only at its cell (and the few boxes too wide for
    // the grid), so the first containing slot in table order still answers.
    struct HeightIndex {
        bool valid = false;
        const TinTriangle* table = nullptr;  // the table it was built over
        int32_t count = 0;
        int32_t columns = 0;
        int32_t rows = 0;
        double x0 = 0;
        double y0 = 0;
        double x1 = 0;
        double y1 = 0;
        double perX = 0;  // cells per unit
        double perY = 0;
        // A slot with its box from the lower-left corner, widened to floats,
        // and its corners: a cell's candidates are tested in one run of
        // memory, and only a slot that contains the position is read.
        struct Item {
            int32_t position;
            float x0, y0, x1, y1;
            int32_t v[3];
        };
        std::vector<int32_t> start;  // cell c holds items[start[c] .. start[c + 1])
        std::vector<Item> items;
        std::vector<int32_t> wide;
    };
    mutable HeightIndex heightIndex_;
    int BuildHeightIndex();
    // The first live slot in table order that holds the position, `known`
    // (a slot found not to, or 0) skipped; 0 none.
    int32_t FindContainingTriangle(const _FPOINT& position, int32_t known);

    bool xmlBadCorners_ = false;
    // Box (and in degree frames x/y of it) after a read; 0 when a corner is
    // out of range.
    int FinishRead(int* code);
};
