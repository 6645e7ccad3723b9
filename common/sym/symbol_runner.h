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

#include <cstdint>
#include <vector>

#include "util/gfx/zu_types.h"

class CLineSymbol;
class CoordInfo;
class QemLayer;
class SymbolShapeList;
struct ShapeLine;
struct SYMDEF;
struct SYMLIST;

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

    explicit SymbolRunner(Kind kind) : kind_(kind) {}
    virtual ~SymbolRunner() = default;
    SymbolRunner(const SymbolRunner&) = delete;
    SymbolRunner& operator=(const SymbolRunner&) = delete;

    Kind GetKind() const { return kind_; }
    void Bind(const SymbolBinding& binding) { binding_ = binding; }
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
    // 1 and the frame of the point symbol at the point (its parts run into
    // the shape list, nothing drawn); 0 and an empty rectangle otherwise.
    int GetFrameAtPoint(CLineSymbol& owner, int32_t ref, const _FPOINT& point, FRect& out);

protected:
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

private:
    // The definition a reference names, with the
    // object's current colours taken from it; null when none.
    const SYMDEF* Find(CLineSymbol& owner, int32_t ref, const SYMLIST** list) const;

    Kind kind_;
    SymbolBinding binding_;
};
