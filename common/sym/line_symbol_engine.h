#pragma once
// The line runner of line symbols: builds a working line per stroke (the
// input line shifted by the stroke's LEN), lays each stroke's parts out
// along it and turns every figure part into shapes of the bound shape
// list. Also the conversions from paper millimetres into symbol units that
// every runner uses, and the plane frame in which lines of degree layers
// are worked when "LineSymbol"/"DegMode" asks for it.
//
// Not reentrant: one run at a time, on the painting thread.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "common/sym/symbol_geometry.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "util/core/zu_array.h"

class LineSymbolEngine : public SymbolRunner {
public:
    // Bounds on the work of one run, whatever a definition asks.
    static constexpr int32_t kMaxRepeats = 100000;
    static constexpr int32_t kMaxWavePoints = 200000;
    static constexpr int32_t kMaxWalkPoints = 1000;

    explicit LineSymbolEngine(Kind kind = Kind::Line);
    ~LineSymbolEngine() override;

    // The state every engine starts from: no binding, list or overrides,
    // stretch 1, not projected, no zone.
    void InitCommon();
    // Runs the symbol along the line (its bounds computed) into the bound
    // list; the definition that ran, or null (nothing appended).
    const SYMDEF* DrawLine(CLineSymbol& owner, const ShapeLine& line, int32_t ref);

    // Takes the binding; the plane frame is chosen afresh each time (on
    // only for a degree layer with DegMode 1) and the clip rectangle is
    // mapped into it.
    void Bind(const SymbolBinding& binding) override;
    void ResetZone();
    bool IsProjected() const { return projected_; }
    int32_t GetZone() const { return zone_; }

    // Paper millimetres as symbol units, the sign kept: one length (the
    // larger of its x and y lengths, or its plane length), the lengths along
    // x and y, and an offset; the stretched forms times the repeat stretch.
    double ToUnits(double mm) const { return GetBinding().Frame ? FrameUnits(mm) : mm; }
    double ToUnitsStretched(double mm) const { return ToUnits(mm) * GetStretch(); }
    std::pair<double, double> AxisUnits(double mm) const;
    std::pair<double, double> AxisUnitsStretched(double mm) const;
    std::pair<double, double> AxisOffset(double dx, double dy) const;
    std::pair<double, double> AxisOffsetStretched(double dx, double dy) const;

    // Between the layer's data frame and the plane frame (copies outside
    // projected mode); 0 without a layer or points, or when a point cannot
    // be mapped.
    int PointsToPlaneFrame(int32_t n, const _FPOINT* in, _FPOINT* out) const;
    int ToPlaneFrame(const ShapeLine& in, ShapeLine& out) const;
    int FromPlaneFrame(int32_t n, const _FPOINT* in, _FPOINT* out) const;
    static int32_t PartKind(const PART& part) { return (part.FLAG & 0x2) ? 3 : 1; }

    // The shapes a part appends; the colour and style the parts set are
    // carried. Points are in the working frame and mapped back; false (no
    // shape) without points or a layer's mapping.
    ShapeLine* AddPolylineFrom(const PART& part, double width, int32_t style, int32_t partIndex,
                               int32_t lineIndex, std::span<const _FPOINT> points);
    ShapeCircle* AddCircleFrom(const PART& part, double width, double rx, double ry, int32_t partIndex,
                               int32_t lineIndex, std::span<const _FPOINT> centres);
    ShapePolygon* AddFillFrom(const PART& part, int32_t partIndex, int32_t lineIndex,
                              std::span<const _FPOINT> points);
    // The same for points written in place.
    ShapeLine* AddPolylineFrom(const PART& part, double width, int32_t style, int32_t partIndex,
                               int32_t lineIndex, std::initializer_list<_FPOINT> points)
    {
        return AddPolylineFrom(part, width, style, partIndex, lineIndex,
                               std::span(points.begin(), points.size()));
    }
    ShapeCircle* AddCircleFrom(const PART& part, double width, double rx, double ry, int32_t partIndex,
                               int32_t lineIndex, std::initializer_list<_FPOINT> centres)
    {
        return AddCircleFrom(part, width, rx, ry, partIndex, lineIndex,
                             std::span(centres.begin(), centres.size()));
    }

    // The shapes with room for n points (none with 0), carrying the part's
    // kind, the colour and the style the parts set.
    ShapeLine* AddPolyline(const PART& part, double width, int32_t style, int32_t partIndex,
                           int32_t lineIndex);
    _FPOINT* AddPolylinePoints(const PART& part, double width, int32_t style, int32_t partIndex,
                               int32_t lineIndex, int32_t n);
    ShapeCircle* AddCircle(const PART& part, double width, double rx, double ry, int32_t partIndex,
                           int32_t lineIndex);
    _FPOINT* AddCirclePoints(const PART& part, double width, double rx, double ry, int32_t partIndex,
                             int32_t lineIndex, int32_t n);
    ShapePolygon* AddFill(const PART& part, int32_t partIndex, int32_t lineIndex);
    _FPOINT* AddFillPoints(const PART& part, int32_t partIndex, int32_t lineIndex, int32_t n);
    // Room for n scratch points, kept between parts; null when it cannot
    // grow (the old block stays).
    _FPOINT* ScratchPoints(int32_t n);
    // Turns every point and centre in the list about the centre.
    void RotateElements(double angle, const _FPOINT& centre);

    void SetColourOverride(uint32_t value) { SetPartState(int32_t(value & 0x7FFFFFFF), GetCapState()); }
    void ClearColourOverride() { SetPartState(-1, GetCapState()); }
    void SetStyleOverride(int32_t value) { SetPartState(GetColorState(), value & 0x7FFFFFFF); }
    void ClearStyleOverride() { SetPartState(GetColorState(), -1); }

    // Local samples of a sine wave of length hl (x from -hl/2) and of a
    // zigzag (x from 0), millimetres.
    static std::vector<_FPOINT> WaveSamples(double vl, double cicle, double hl, double sang, int32_t n);
    static std::vector<_FPOINT> VWaveSamples(double vl, double cicle, double hl, double sang);
    // The sine wave (n steps) and the zigzag of a wave part of length HL
    // laid along the chord from the position to the point HL on, as one
    // polyline of the list; in projected mode the chord is in the plane
    // frame and the points are mapped back like every shape's.
    void WaveSamplesToList(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                           int32_t li, int32_t n);
    void VWaveSamplesToList(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                            int32_t li);
    // The runs of points whose consecutive pairs are not both beyond one
    // side of the clip (out codes sharing no bit), each of at least three
    // points, as polylines.
    void EmitRuns(const PART& part, double width, int32_t partIndex, int32_t lineIndex,
                  const std::vector<_FPOINT>& points, const std::vector<int>& codes);

    // ---- the run ----
    // The working line of a stroke (empty until built in a run).
    const ShapeLine& WorkLine(int index) { return OffsetLine(index); }
    void BuildWorkLines(const ShapeLine& line, const SYMDEF& def);
    void RunSymbol(const SYMDEF& def, int32_t sinDev);
    void RunLineBySegment(int32_t index, const SLINE& stroke, int32_t sinDev);
    void RunLine(const ShapeLine& line, const SLINE& stroke, int32_t index, int32_t sinDev);
    // The length left for repeats, the remainder and the count of repeats
    // (each set only when there are repeats), and the stretch of "KAHEN"
    // repeats (1 otherwise). A pitch of -1, or one that is no length in
    // symbol units, means no repeat.
    double RepeatCount(const ShapeLine& line, const SLINE& stroke, double pitchMm, double* available,
                       double* remainder, int32_t* count) const;
    // The same for a line of the given length.
    double RepeatCountOf(double length, const SLINE& stroke, double pitchMm, double* available,
                         double* remainder, int32_t* count) const;
    void DrawPlainRest(const ShapeLine& piece, const SLINE& stroke);
    // The line cut into a head of length a, the middle and a tail of
    // length b (each a copy of the line's record with points of its own,
    // repeated points dropped, fewer than two points none); true when the
    // middle has two points. SplitPoints does it on the points.
    static bool SplitLine(const ShapeLine& line, double a, double b, ShapeLine& middle, ShapeLine& head,
                          ShapeLine& tail);
    static bool SplitPoints(int32_t n, const _FPOINT* points, double a, double b, std::vector<_FPOINT>& head,
                            std::vector<_FPOINT>& middle, std::vector<_FPOINT>& tail);
    // SplitPoints of points whose length (PointListLength) is known.
    static bool SplitPointsOf(int32_t n, const _FPOINT* points, double length, double a, double b,
                              std::vector<_FPOINT>& head, std::vector<_FPOINT>& middle,
                              std::vector<_FPOINT>& tail);
    // One part at the position; 0 when a positioning part ran off the line.
    int ExecPart(const SLINE& stroke, const PART& part, LinePosition& position, const ShapeLine& line,
                 int32_t partIndex, int32_t lineIndex, int32_t sinDev);

    // ---- the figure parts ----
    void DrawLinePart(const SLINE& stroke, const PART& part, const ShapeLine& line, int32_t pi, int32_t li);
    void DrawLineLength(const PART& part, LinePosition& position, const ShapeLine& line, int32_t pi,
                        int32_t li);
    void DrawSideLine(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                      int32_t li);
    void DrawCross(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                   int32_t li);
    void DrawCircle(const PART& part, const LinePosition& position, int32_t pi, int32_t li);
    void DrawTriangle(const SLINE& stroke, const PART& part, const LinePosition& position,
                      const ShapeLine& line, int32_t pi, int32_t li);
    void DrawBox(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                 int32_t li);
    void DrawWave(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                  int32_t li, int32_t sinDev);
    void DrawWaveSpan(const SLINE& stroke, const PART& part, const ShapeLine& line, int32_t pi, int32_t li,
                      int32_t sinDev);
    void DrawVWave(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                   int32_t li);
    void DrawVWaveSpan(const SLINE& stroke, const PART& part, const ShapeLine& line, int32_t pi, int32_t li);
    void DrawArcPart(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                     int32_t li);
    void DrawUserPhase(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                       int32_t li);
    void DrawNormalLine(const PART& part, const LinePosition& position, const ShapeLine& line, int32_t pi,
                        int32_t li);
    // A vertex lies within a grain of the position in x and in y.
    bool NearVertex(const ShapeLine& line, const LinePosition& position) const;
    // The working units that the vertex and crossing tests take as one: 1
    // in metric frames (a metre); elsewhere (degrees, a sample's
    // millimetres) the length of kUnitGrainMm on paper.
    static constexpr double kUnitGrainMm = 0.04;
    double UnitGrain() const;

    // ---- overlap control of repeat parts (CHK_F) ----
    // The push of a part that overlaps: a step in millimetres, so that it
    // means the same on paper in every frame; a part pushed more steps than
    // kMaxPushSteps is dropped.
    static constexpr double kPushStepMm = 0.1;
    static constexpr int32_t kMaxPushSteps = 10000;
    // Starts a mark (the engine's own when none is given) at the list's
    // current counts.
    void BeginMark(int32_t code, const LinePosition& position, PartMark* mark = nullptr);
    void MarkBounds(PartMark* mark = nullptr);
    void ShiftMarked(double dx, double dy, PartMark* mark = nullptr);
    // Removes the marked shapes (and any after them) from the list.
    void DropMarked(PartMark* mark = nullptr);
    // After a repeat part: pushes it along the line while it overlaps and
    // records its mark; 1 when it moved. A part that cannot be pushed clear
    // before the line ends is dropped.
    int AvoidOverlap(const SLINE& stroke, const PART& part, LinePosition& position, const ShapeLine& line,
                     PartMark* mark, int32_t sinDev);
    // Before a segment of a "BP" stroke with CHK_F bit 1: a trial run of its
    // first repeats says how far the segment's start must move; 1 when the
    // bit is set (newStart then the moved start), else 0 and the start.
    int FindSegmentShift(const SLINE& stroke, const _FPOINT& start, const _FPOINT& end, _FPOINT& newStart,
                         int32_t sinDev);
    // Whether the mark's shapes meet earlier marks (CHK_F bit 2) or the
    // line away from the position (bit 4).
    int OverlapsMarks(const SLINE& stroke, const ShapeLine& line, const LinePosition& position,
                      const PartMark& mark);
    int OverlapsEarlierMarks(const PartMark& mark);
    int OverlapsBaseLine(const ShapeLine& line, const LinePosition& position, const PartMark& mark);
    const PartMark& GetDefaultMark() const { return defaultMark_; }

    // ---- point mode: a point or area symbol's parts about one anchor ----
    // CLN strokes at most (one every tenth of a degree).
    static constexpr int32_t kMaxRadialStrokes = 3600;
    // The symbol at the map point turned by the direction (counter-
    // clockwise); the box of its shapes as a closed outline of five points
    // and as a rectangle when asked. The definition, or null.
    const SYMDEF* DrawAtPoint(CLineSymbol& owner, int32_t ref, const _FPOINT& point, double directionDeg,
                              std::vector<_FPOINT>* outline, FRect* bounds);
    // The map rectangle of the unturned symbol at the point: its shapes'
    // box, or the definition's RECT (millimetres) when it makes none; the
    // definition itself is never changed. 0 and an empty rectangle when the
    // symbol is missing.
    int PointExtent(CLineSymbol& owner, int32_t ref, const _FPOINT& point, FRect& out);
    // 5 and the union of the shapes' boxes; 0 (outputs untouched) without
    // shapes. The mask width takes no part.
    int StoreBounds(std::vector<_FPOINT>* outline, FRect* bounds, double maskWidth) const;
    // One part about the anchor (working frame); OFF sets the offset
    // (millimetres) that the later parts add.
    void ExecPointPart(const PART& part, const _FPOINT& anchor, _FPOINT& offset, int32_t pi, int32_t sinDev);
    void DrawPointLine(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                       int32_t li);
    void DrawPointCircle(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                         int32_t li);
    void DrawPointTriangle(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                           int32_t li);
    void DrawPointBox(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi, int32_t li);
    void DrawPointWave(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi, int32_t li,
                       int32_t sinDev);
    void DrawPointVWave(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                        int32_t li);
    void DrawPointArc(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi, int32_t li);
    void DrawRadialLines(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                         int32_t li);
    void DrawTriangleSpikes(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                            int32_t li);
    void DrawBoxSpikes(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                       int32_t li);
    void DrawEllipsePart(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                         int32_t li);
    // The corner k of a spiked triangle (centroid at the origin) or box
    // and the end of its spike of length l, away from the centre.
    static std::pair<_FPOINT, _FPOINT> TriangleSpike(int32_t k, double hl, double vl, double l);
    static std::pair<_FPOINT, _FPOINT> BoxSpike(int32_t k, double hl, double vl, double l);
    // An arc of radius r about the origin from s to e (radians; an end
    // before the start is taken a turn later) in ArcSteps steps, appended
    // without repeating the point before.
    static void ArcPoints(double r, double s, double e, std::vector<_FPOINT>& out);
    // An elliptic arc about the centre, its major axis to majorEnd, the
    // minor one ratio times as long, from s to e (radians), in the steps
    // given (8 or more) or 17 to 361 by its size; a closed one ends on its
    // first point. Appended; the list's size.
    static int32_t EllipseArcPoints(const _FPOINT& centre, const _FPOINT& majorEnd, double ratio,
                                    int32_t steps, double s, double e, std::vector<_FPOINT>& out);

    // ---- area patterns: copies of a point-mode symbol over a polygon ----
    // Bounds on the work of one pattern, whatever a definition asks: the
    // lattice points tried (smaller steps are refused), the placements of
    // one polygon or rectangle (of a random one), and of one paint pass.
    static constexpr int64_t kMaxPatternLattice = 250000;
    static constexpr int32_t kMaxPatternPoints = 20000;
    static constexpr int32_t kMaxRandomPoints = 5000;
    static constexpr int64_t kMaxPaintPlacements = 1000000;
    // The public linear congruential generator with the C library's range
    // (0 to 32767), the same sequence on every platform.
    struct PatternRandom {
        uint32_t x;
        explicit PatternRandom(uint32_t seed) : x(seed) {}
        int32_t Next()
        {
            x = x * 214013u + 2531011u;
            return int32_t((x >> 16) & 0x7FFF);
        }
    };
    // The symbol built about the origin and turned, placed over the
    // layer's polygon by its MATMODE and DXY: the placement points, and
    // the symbol's box as a closed outline when asked. Null when missing
    // or nothing could be placed (the shapes stay).
    const SYMDEF* PolygonPattern(CLineSymbol& owner, int32_t ref, int32_t polygon, double directionDeg,
                                 std::vector<_FPOINT>& points, std::vector<_FPOINT>* outline);
    // The same over a rectangle (centre and size, working units) without an
    // inside test: a legend sample. Null also when nothing could be placed.
    const SYMDEF* RectPattern(CLineSymbol& owner, int32_t ref, double cx, double cy, double width,
                              double height, std::vector<_FPOINT>& points);
    int32_t PatternPointsInPolygon(const FRect& extent, int32_t polygon, double dx, double dy,
                                   int32_t matMode, std::vector<_FPOINT>& points);
    int32_t PatternPointsInRect(const FRect& extent, const FRect& rect, double dx, double dy, int32_t matMode,
                                std::vector<_FPOINT>& points);
    // The symbol's box at the point lies inside the polygon (its four
    // corners strictly inside, holes outside).
    int FitsInPolygon(const FRect& extent, const _FPOINT& point, int32_t polygon);
    // The point is at least the box's diagonal from every point placed.
    static int KeepsDistance(const FRect& extent, const std::vector<_FPOINT>& points, const _FPOINT& point);
    // A paint pass begins: its placement budget is full again.
    void BeginPaint() { paintPlacements_ = 0; }

    // Local outlines (millimetres): four points of a triangle of base a and
    // height b grown by c, five of an a by b box grown by c; d places them.
    static std::array<_FPOINT, 4> TriangleOutline(double a, double b, double c, double d);
    static std::array<_FPOINT, 5> BoxOutline(double a, double b, double c, double d);
    // Steps of a wave cycle or an arc: trunc(|2 r sweep| / (4 pi)) within
    // 16 to 1440.
    static int32_t ArcSteps(double r, double from, double to);

protected:
    void BeginRepeatPart(int32_t code, LineCursor& cursor) override { BeginMark(code, cursor); }
    void EndRepeatPart(const SLINE& stroke, const PART& part, LineCursor& cursor,
                       const ShapeLine& body) override
    {
        AvoidOverlap(stroke, part, cursor, body, nullptr, sinDev_);
    }
    void PrepareSegment(const SLINE& stroke, const _FPOINT& a, const _FPOINT& b, ShapeLine& segment,
                        int32_t sinDev) override;
    bool ExecuteAlongLine(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def,
                          const ShapeLine& line) override;
    bool ExecuteOverPolygon(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def, int32_t polygon,
                            double directionDeg, std::vector<_FPOINT>& placements) override;
    bool ExecuteOverArea(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def, const FRect& rect,
                         std::vector<_FPOINT>& placements) override;
    // The point mode's run: the parts about the point, turned, boxes made.
    bool ExecuteAtPoint(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def, const _FPOINT& point,
                        double directionDeg) override;
    void RunFigure(const SLINE* stroke, const PART& part, const LineCursor* at, const ShapeLine* stretch,
                   int32_t strokeIndex, int32_t sinDev) override;

private:
    // Millimetres on the x and y axes as data lengths (0 when the frame
    // cannot say).
    std::pair<double, double> DataLengths(double mm) const;
    double PlaneDistanceFromCentre(double dx, double dy) const;
    int32_t WaveDivisions(double cicle, int32_t sinDev) const;
    // Without a frame a millimetre is a unit on both axes.
    std::pair<double, double> Scale() const
    {
        return GetBinding().Frame ? AxisUnitsStretched(1.0) : std::pair(GetStretch(), GetStretch());
    }
    // ToUnits in a bound frame.
    double FrameUnits(double mm) const;
    // The parts of a point or area definition about the anchor (data
    // frame), from a cleared list; false when the anchor cannot be worked.
    bool RunPointParts(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def, const _FPOINT& anchor);
    _FPOINT FigureCentre(const _FPOINT& anchor, const _FPOINT& offset) const;
    void PlaceFill(const PART& part, const std::vector<_FPOINT>& local, const _FPOINT& centre, double angle,
                   int32_t pi, int32_t li);
    // An arc's points stroked in W when it is above 0, else filled closed.
    void AddArcShape(const PART& part, double w, int32_t pi, int32_t li, std::vector<_FPOINT>& pts);
    // The corner spikes of a triangle (3) or box (4) about the centre.
    void DrawSpikes(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi, int32_t li,
                    int32_t count, std::pair<_FPOINT, _FPOINT> (*spike)(int32_t, double, double, double));
    // Candidates drawn from the generator seeded with 1 over the box from
    // `from` by the steps, accepted while n are wanted, until more than 20
    // in a row are refused.
    void PlaceAtRandom(std::vector<_FPOINT>& points, int64_t n, const _FPOINT& from, double stepX,
                       double stepY, const std::function<bool(const _FPOINT&)>& accept);
    void ChordSamplesToList(const PART& part, const std::vector<_FPOINT>& local, const LinePosition& position,
                            const ShapeLine& line, int32_t pi, int32_t li);

    int32_t ChkOf(const SLINE& stroke) const { return trialChk_ >= 0 ? trialChk_ : stroke.CHK_F; }

    bool projected_ = false;
    PartMark defaultMark_;
    // CHK_F of a segment's trial run in place of the stroke's (-1 none).
    int32_t trialChk_ = -1;
    int32_t sinDev_ = -1;
    // The rings of the polygon a pattern is placed in (GetPolPointsEx).
    int32_t patternPolygon_ = -1;
    ZuArray<_FPOINT> patternRings_;
    ZuArray<int32_t> patternEnds_;
    int64_t paintPlacements_ = 0;
    // The symbol's box about the origin, built in the layer's own frame.
    bool PatternExtent(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def, double angle,
                       FRect& extent);
    bool LoadPatternPolygon(int32_t polygon);
    // Adds the point while the polygon's and the paint's budgets last.
    bool AddPlacement(std::vector<_FPOINT>& points, const _FPOINT& p);
    // Mutable: the first mapping of a run chooses the zone.
    mutable int32_t zone_ = 0;
    const SYMLIST* list_ = nullptr;
    ShapeLine plane_;
    std::vector<_FPOINT> scratch_;
    // The working line RunLine runs on and its length, measured once for
    // the repeat count, the cut and a LIN part over the whole line.
    const ShapeLine* measured_ = nullptr;
    double measuredLength_ = 0;
    double LengthOf(const ShapeLine& line) const;
    // The cut of RunLine: head, middle and tail, and the points they are
    // made from, kept so that their storage serves the next run.
    bool SplitInto(const ShapeLine& line, double length, double a, double b);
    ShapeLine head_, body_, tail_;
    std::vector<_FPOINT> headPoints_, bodyPoints_, tailPoints_;
};
