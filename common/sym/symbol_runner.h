#pragma once
// A symbol runner: executes one line-symbol definition along a polyline, at
// a point or over a polygon and appends the shapes it makes to the bound
// shape list. The line-symbol object owns three (line, point, area) and
// binds them before each run.
//
// Here: the binding, the paper-to-symbol conversion, the checks that every
// run makes first and the definition lookup. The part routines that turn a
// found definition into shapes are the Execute* overrides of the runner
// classes; the base runner has none, so it reports every definition as not
// run and the painters draw such elements the ordinary way.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/sym/symbol_shapes.h"
#include "util/core/zu_types.h"

class CLineSymbol;
class CoordInfo;
class QemLayer;
class SymbolShapeList;
struct PART;
struct SLINE;
struct SYMDEF;
struct SYMLIST;

// A position on a line: the point and the index of the vertex that starts
// the segment holding it; State is the runners' own.
struct LineCursor {
    double x = 0;
    double y = 0;
    int32_t Segment = 0;
    int32_t State = 0;
};

// The squared distance from p to its foot on the segment a-b (written to
// *foot when given).
double NearestPointOnSegment(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, _FPOINT* foot);
// The stroke is run by the stroke runner below ("C_CALC").
bool IsCalcStroke(const SLINE& stroke);

// The drawing state handed to a runner before a run.
struct SymbolBinding {
    QemLayer* Layer = nullptr;         // none in a legend sample
    const CoordInfo* Frame = nullptr;  // the layer's coordinate frame
    double PixelsPerMmX = 1.0;
    double PixelsPerMmY = 1.0;
    SymbolShapeList* Shapes = nullptr;
    FRect Clip;           // map units of the layer; cleared in a sample
    int32_t DegMode = 0;  // "LineSymbol"/"DegMode"
};

class SymbolRunner {
public:
    enum class Kind { Line, Point, Area };

    // Strokes with the same DIR and LEN share one offset line, one per
    // stroke position.
    static constexpr int kMaxStrokes = 100;

    // Reads "LineSymbol"/"SearchRange".
    explicit SymbolRunner(Kind kind);
    virtual ~SymbolRunner();
    SymbolRunner(const SymbolRunner&) = delete;
    SymbolRunner& operator=(const SymbolRunner&) = delete;

    Kind GetKind() const { return kind_; }
    virtual void Bind(const SymbolBinding& binding) { binding_ = binding; }
    const SymbolBinding& GetBinding() const { return binding_; }

    // Millimetres on paper as symbol units: the larger of the x and y data
    // lengths in the bound frame, the sign kept; without a frame the
    // millimetres themselves.
    double PaperToSymbol(double mm) const;

    // Each returns the definition that ran, or null (nothing appended).
    // Fewer than two points, or a line whose bounds are a single point,
    // gives nothing.
    const SYMDEF* RunAlongLine(CLineSymbol& owner, const ShapeLine& line, int32_t ref);
    // frame: the symbol's frame polygon (five points); rect: its RECT
    // moved to the point; each optional.
    const SYMDEF* RunAtPoint(CLineSymbol& owner, int32_t ref, const _FPOINT& point, double directionDeg,
                             std::vector<_FPOINT>* frame, FRect* rect);
    // placements: the offsets at which the pattern is to be drawn.
    const SYMDEF* RunOverPolygon(CLineSymbol& owner, int32_t ref, int32_t polygon, double directionDeg,
                                 std::vector<_FPOINT>& placements, std::vector<_FPOINT>& frame);
    // The symbol run once for a rectangle (centre and size, symbol units)
    // with no inside test: the offsets at which its pattern repeats over it
    // (a legend sample of an area symbol).
    const SYMDEF* RunOverArea(CLineSymbol& owner, int32_t ref, double cx, double cy, double width,
                              double height, std::vector<_FPOINT>& offsets);
    // 1 and the frame of the point symbol at the point (its parts run into
    // the shape list, nothing drawn); 0 and an empty rectangle otherwise.
    int GetFrameAtPoint(CLineSymbol& owner, int32_t ref, const _FPOINT& point, FRect& out);

    // ---- the stroke machinery of line symbols ----
    // Segments searched on either side of a cursor's own (0 or less: all).
    int32_t GetSearchRange() const { return searchRange_; }
    void SetSearchRange(int32_t range) { searchRange_ = range; }
    double GetStretch() const { return stretch_; }
    // Millimetres as symbol units, times the stretch of the current repeats.
    double ScaledLength(double mm) const { return PaperToSymbol(mm) * stretch_; }
    static double LineLength(const ShapeLine& line);
    // The segment of the line nearest to the cursor's point (within the
    // search range of its segment), with the foot point in out; its index.
    int FindNearestSegment(const LineCursor& cursor, const ShapeLine& line, LineCursor& out) const;
    // The line between the positions nearest to the two cursors (none: its
    // start, its end), in the stretch buffer, valid until the next call;
    // null when the buffer cannot grow.
    const ShapeLine* ExtractStretch(const LineCursor* from, const LineCursor* to, const ShapeLine& line);
    // Moves the cursor along the line by the length (backwards when
    // negative); 0 when the line ends first (the cursor then stands at its
    // end). The marker -1.0 leaves the cursor where it is.
    int AdvanceCursor(const ShapeLine& line, LineCursor& cursor, double length) const;
    // The repeats of a stroke on the line: the length left for them (the
    // line less STP_LEN and EDP_LEN), their count and the remainder; the
    // stretch factor that makes "KAHEN" repeats fill it exactly, else 1. A
    // repeat length of -1.0 sets neither count nor remainder.
    double RepeatLayout(const ShapeLine& line, const SLINE& stroke, double repeatLength, double* available,
                        double* remainder, int32_t* count) const;
    // A head of the first length, the body and a tail of the second length
    // measured from the end; false when the two do not fit on the line. An
    // empty head or tail has no points.
    static bool SplitLine(const ShapeLine& line, double head, double tail, ShapeLine& body,
                          ShapeLine& headOut, ShapeLine& tailOut);
    // Copies the line as the source line of the run; 1.
    int SetSourceLine(const ShapeLine& line);
    const ShapeLine& GetSourceLine() const { return source_; }
    // The offset line of a stroke position (0 <= index < kMaxStrokes).
    ShapeLine& OffsetLine(int index)
    {
        offsetsReached_ = std::max(offsetsReached_, index + 1);
        return offsets_[size_t(index)];
    }

    // Runs one part of a line list at the cursor; 0 when a cursor part
    // could not move.
    int RunLinePart(const SLINE& stroke, const PART& part, LineCursor& cursor, const ShapeLine& source,
                    const ShapeLine& offset, int32_t strokeIndex, int32_t sinDev);
    // The plain line under a piece of the line, in the width of the last
    // line part of the repeats.
    void AddBaseLine(const ShapeLine& piece, const ShapeLine& offset, const SLINE& stroke);
    // All parts of one stroke: LIN and STP, the repeats with their spacing,
    // EDP and ETC.
    void RunStroke(const ShapeLine& line, const ShapeLine& offset, const SLINE& stroke, int32_t strokeIndex,
                   int32_t sinDev);
    // A "C_CALC" stroke on the source line, or segment by segment for "BP".
    void RunStrokeCalc(int32_t strokeIndex, const SLINE& stroke, int32_t sinDev);

    // The colour (COLORREF, -1 none) and end caps (-1 none) the parts set
    // for the shapes that follow; a run starts without them.
    int32_t GetColorState() const { return colorState_; }
    int32_t GetCapState() const { return capState_; }
    void ClearPartState() { colorState_ = -1, capState_ = -1; }

protected:
    void SetStretch(double stretch) { stretch_ = stretch; }
    // The repeat list `count` times from the cursor on the body, each part
    // between the repeat-part hooks; stops at the first part that returns 0.
    template <typename Run>
    void RunRepeats(const SLINE& stroke, int32_t count, LineCursor& at, const ShapeLine& body, Run&& run)
    {
        ForEachRepeatPart(stroke, count, [&](const auto& part, int32_t i) {
            BeginRepeatPart(part.Code, at);
            if (!run(part, i)) return false;
            EndRepeatPart(stroke, part, at, body);
            return true;
        });
    }
    // Each valid index of the repeat list, `count` times over, while `step`
    // (part, index) returns true.
    template <typename Stroke, typename Step>
    static void ForEachRepeatPart(const Stroke& stroke, int32_t count, Step&& step);
    // Frees and zeroes every offset line handed out since the last reset.
    void ResetOffsetLines();
    void SetPartState(int32_t colour, int32_t cap) { colorState_ = colour, capState_ = cap; }
    SymbolBinding& MutableBinding() { return binding_; }

    // The figure of a line-list part (codes 11 to 21): at a position of the
    // offset line, or along a stretch of it with an empty stroke. Runners
    // that draw figures append their shapes here; the base runner has none.
    virtual void RunFigure(const SLINE* stroke, const PART& part, const LineCursor* at,
                           const ShapeLine* stretch, int32_t strokeIndex, int32_t sinDev)
    {
        (void)stroke, (void)part, (void)at, (void)stretch, (void)strokeIndex, (void)sinDev;
    }
    // The bookkeeping around each repeat part (CHK records) and the
    // preparation of a segment of a "BP" stroke.
    virtual void BeginRepeatPart(int32_t code, LineCursor& cursor) { (void)code, (void)cursor; }
    virtual void EndRepeatPart(const SLINE& stroke, const PART& part, LineCursor& cursor,
                               const ShapeLine& body)
    {
        (void)stroke, (void)part, (void)cursor, (void)body;
    }
    virtual void PrepareSegment(const SLINE& stroke, const _FPOINT& a, const _FPOINT& b, ShapeLine& segment,
                                int32_t sinDev)
    {
        (void)stroke, (void)a, (void)b, (void)segment, (void)sinDev;
    }

    // Run the found definition's parts into the bound shape list; false
    // when it was not run.
    virtual bool ExecuteAlongLine(CLineSymbol&, const SYMLIST&, const SYMDEF&, const ShapeLine&)
    {
        return false;
    }
    virtual bool ExecuteAtPoint(CLineSymbol&, const SYMLIST&, const SYMDEF&, const _FPOINT&, double)
    {
        return false;
    }
    virtual bool ExecuteOverPolygon(CLineSymbol&, const SYMLIST&, const SYMDEF&, int32_t, double,
                                    std::vector<_FPOINT>&)
    {
        return false;
    }
    virtual bool ExecuteOverArea(CLineSymbol&, const SYMLIST&, const SYMDEF&, const FRect&,
                                 std::vector<_FPOINT>&)
    {
        return false;
    }

private:
    // The definition a reference names, with the
    // object's current colours taken from it; null when none.
    const SYMDEF* Find(CLineSymbol& owner, int32_t ref, const SYMLIST** list) const;

    Kind kind_;
    SymbolBinding binding_;
    int32_t searchRange_ = -1;
    double stretch_ = 1.0;
    int32_t colorState_ = -1;
    int32_t capState_ = -1;
    ShapeLine source_;
    std::array<ShapeLine, kMaxStrokes> offsets_{};
    // Offset lines below this index may hold points; those above are zero.
    int32_t offsetsReached_ = 0;
    // The stretch buffer: points of its own capacity.
    std::vector<_FPOINT> stretchPoints_;
    ShapeLine stretchLine_;
};

template <typename Stroke, typename Step>
void SymbolRunner::ForEachRepeatPart(const Stroke& stroke, int32_t count, Step&& step)
{
    for (int32_t r = 0; r < count; ++r)
        for (int32_t i : stroke.RPT)
            if (i >= 0 && size_t(i) < stroke.Parts.size() && !step(stroke.Parts[size_t(i)], i)) return;
}
