/*
 * Lays a symbol definition's strokes along a polyline and turns their parts into lines, circles
 * and filled polygons in the bound shape list. Bind settles the working frame first;
 * ExecuteAlongLine then checks the line, moves it into that frame, builds one offset line per
 * stroke and passes the strokes on to RunLine, which feeds their part lists to ExecPart. For a
 * layer in degrees the working frame is the metres of one zone, and finished points are mapped
 * back as shapes are added. The steps share the stretch factor, the projection flag with its zone,
 * the scratch buffer and the measured length, so their order matters. The walking position goes
 * through ExecPart by reference, which lets one part start where the previous one stopped.
 */
#include "common/sym/line_symbol_engine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <span>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_records.h"
#include "engine/base/coord_info.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
// Part angles are given in degrees and the geometry works in radians: 90 * kRad is pi / 2.
constexpr double kRad = kPi / 180;

using namespace SymbolDrawMode;

// Coordinates beyond this are damage, not a chart.
constexpr double kMaxCoordinate = 1e12;

CoordInfo* FrameOf(const SymbolBinding& b)
{
    // The zone conversions keep a cache in the frame; the frame itself is
    // not changed.
    return const_cast<CoordInfo*>(b.Frame);
}

// An index outside the line is clamped to its first or last vertex. An empty line keeps the
// default coordinates and gets segment 0, so the result can be passed on without a test, though it
// names no real point.
LinePosition AtVertex(const ShapeLine& line, int32_t i)
{
    LinePosition pos;
    if (line.PointCount > 0) {
        const _FPOINT& p = ShapeLineData(line)[std::clamp(i, 0, line.PointCount - 1)];
        pos.x = p.x, pos.y = p.y;
    }
    pos.Segment = std::max(0, std::min(i, line.PointCount - 1));
    return pos;
}

// Drops z to 0: on a line's vertices z can carry an end mark, which must not travel into a
// figure's points.
_FPOINT At(const LinePosition& pos) { return _FPOINT(pos.x, pos.y, 0); }

// The zigzag's triangle function of a phase in [0, 2 pi).
double Zig(double p, double a)
{
    // Three straight pieces: up from 0 to a, down from a to -a, and back up to 0. With a = 2,
    // phase pi gives 2 - 4 * (pi / 2) / pi = 0 and phase 3 pi / 2 gives -2. A phase outside the
    // range would run on along the first or last piece, so callers put it through Wrap first.
    if (p < kPi / 2) return p / (kPi / 2) * a;
    if (p < 3 * kPi / 2) return a - 2 * a * (p - kPi / 2) / kPi;
    return 2 * a * (p - 3 * kPi / 2) / kPi - a;
}

double Wrap(double a)
{
    // fmod keeps the sign of its argument, so a negative remainder needs one more turn: -pi / 2
    // becomes 3 pi / 2.
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

}  // namespace

LineSymbolEngine::LineSymbolEngine(Kind kind) : SymbolRunner(kind) { InitCommon(); }

// Puts the engine back to an unbound state: stretch 1, no layer, no zone and no symbol list. The
// storage of plane_, head_, body_ and tail_ is left alone; it is reused between runs and released
// by the destructor.
void LineSymbolEngine::InitCommon()
{
    SetStretch(1.0);
    list_ = nullptr;
    MutableBinding() = SymbolBinding();
    ClearPartState();
    projected_ = false;
    zone_ = 0;
    scratch_.clear();
    defaultMark_ = PartMark();
    trialChk_ = -1;
}

const SYMDEF* LineSymbolEngine::DrawLine(CLineSymbol& owner, const ShapeLine& line, int32_t ref)
{
    return RunAlongLine(owner, line, ref);
}

// These four lines own heap points but are plain records that get copied by assignment, so nothing
// releases the points unless it is done here.
LineSymbolEngine::~LineSymbolEngine()
{
    ShapeLineFree(plane_);
    ShapeLineFree(head_);
    ShapeLineFree(body_);
    ShapeLineFree(tail_);
}

// ------------------------------------------------------------------ binding

void LineSymbolEngine::Bind(const SymbolBinding& binding)
{
    SymbolRunner::Bind(binding);
    // Decided on every binding: a later metric layer, or a degree layer in
    // another zone, must not inherit the previous layer's frame.
    projected_ = binding.Layer && binding.Frame && binding.DegMode == 1 && binding.Frame->IsDegree();
    // Zone 0 means not chosen yet. The first conversion below settles it through the reference,
    // and later conversions of this binding use the same zone, which keeps their plane coordinates
    // comparable.
    zone_ = 0;
    if (!projected_) return;
    const FRect& c = binding.Clip;
    if (c.x1 - c.x0 == 0 || c.y1 - c.y0 == 0) {
        // No clip (a clip of no area clips nothing): the zone of the
        // frame's centre, not of whatever point the empty box names.
        FRect e;
        _FPOINT out;
        if (!binding.Frame->GetExtent(e) ||
            !FrameOf(binding)->DataToZoneRect(_FPOINT((e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2, 0), out, zone_)) {
            // Without a usable centre the engine works in the frame's own coordinates, as for a
            // layer that needs no projection.
            projected_ = false;
            zone_ = 0;
        }
        return;
    }
    // A rectangle in degrees does not stay a rectangle in the plane, so two opposite corners are
    // not enough. The four are converted and the box around them becomes the clip. One corner that
    // fails to convert turns projection off for the whole binding, with the clip still as it was
    // given.
    const _FPOINT corners[4] = {_FPOINT(c.x0, c.y0, 0), _FPOINT(c.x0, c.y1, 0), _FPOINT(c.x1, c.y1, 0),
                                _FPOINT(c.x1, c.y0, 0)};
    FRect box;
    for (int i = 0; i < 4; ++i) {
        _FPOINT out;
        if (!FrameOf(binding)->DataToZoneRect(corners[i], out, zone_)) {
            projected_ = false;
            zone_ = 0;
            return;
        }
        if (i == 0) {
            box = FRect(out.x, out.y, out.x, out.y);
        } else {
            box.x0 = std::min(box.x0, out.x), box.y0 = std::min(box.y0, out.y);
            box.x1 = std::max(box.x1, out.x), box.y1 = std::max(box.y1, out.y);
        }
    }
    // From here on the clip is in the same plane as the working lines, so the outcode tests
    // against it compare like with like.
    MutableBinding().Clip = box;
}

// With a layer bound the zone has to stay, because the clip has already been converted into it.
void LineSymbolEngine::ResetZone()
{
    if (!GetBinding().Layer) zone_ = 0;
}

// One paper length gives two data lengths, since a frame may scale its axes differently. An axis
// that fails to convert counts as 0, and callers see that as no length. A frame must be bound; it
// is not tested here.
std::pair<double, double> LineSymbolEngine::DataLengths(double mm) const
{
    double x = 0, y = 0;
    const CoordInfo* f = GetBinding().Frame;
    if (!f->PaperLengthToData(mm, x, true)) x = 0;
    if (!f->PaperLengthToData(mm, y, false)) y = 0;
    return {x, y};
}

// Measures a step in data units as a plane distance by converting the frame's centre and the point
// beside it. One scale, taken at the centre, therefore serves the whole chart. A failed conversion
// gives 0, which callers treat as no length.
double LineSymbolEngine::PlaneDistanceFromCentre(double dx, double dy) const
{
    CoordInfo* f = FrameOf(GetBinding());
    FRect e;
    if (!f->GetExtent(e)) return 0;
    const _FPOINT c((e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2, 0);
    _FPOINT a, b;
    if (!f->DataToZoneRect(c, a, zone_) || !f->DataToZoneRect(_FPOINT(c.x + dx, c.y + dy, 0), b, zone_))
        return 0;
    return PointDistance2D(a, b);
}

// A distance has no sign, so the length is converted as an absolute value and the sign put back
// afterwards. Parts depend on this when they walk backwards or offset to the other side. Under
// projection the x direction alone supplies the scale.
double LineSymbolEngine::FrameUnits(double mm) const
{
    if (!projected_) return PaperToSymbol(mm);
    const auto [x, y] = DataLengths(std::fabs(mm));
    const double r = PlaneDistanceFromCentre(x, 0);
    return mm < 0 ? -r : r;
}

// Returns the length once per axis, both with the sign of mm even on an axis that runs backwards.
// Without a frame, paper millimetres are the working unit and pass through unchanged.
std::pair<double, double> LineSymbolEngine::AxisUnits(double mm) const
{
    if (!GetBinding().Frame) return {mm, mm};
    auto [x, y] = DataLengths(std::fabs(mm));
    if (projected_) x = PlaneDistanceFromCentre(x, 0), y = PlaneDistanceFromCentre(0, y);
    x = std::fabs(x), y = std::fabs(y);
    return mm < 0 ? std::pair(-x, -y) : std::pair(x, y);
}

std::pair<double, double> LineSymbolEngine::AxisUnitsStretched(double mm) const
{
    const auto [x, y] = AxisUnits(mm);
    return {x * GetStretch(), y * GetStretch()};
}

std::pair<double, double> LineSymbolEngine::AxisOffset(double dx, double dy) const
{
    if (!GetBinding().Frame) return {dx, dy};
    if (projected_) {
        // Plane metres on both axes, like every other length in this mode.
        const auto [ux, uy] = AxisUnits(1.0);
        return {dx * ux, dy * uy};
    }
    // Unlike AxisUnits this keeps what the frame returns, sign included: an offset has a direction
    // on each axis, so a reversed axis must reverse it.
    double x = 0, y = 0;
    if (!GetBinding().Frame->PaperLengthToData(dx, x, true)) x = 0;
    if (!GetBinding().Frame->PaperLengthToData(dy, y, false)) y = 0;
    return {x, y};
}

std::pair<double, double> LineSymbolEngine::AxisOffsetStretched(double dx, double dy) const
{
    const auto [x, y] = AxisOffset(dx, dy);
    return {x * GetStretch(), y * GetStretch()};
}

// Returns 0 without a layer, with no points or when a point fails to convert; in the last case the
// points before it have already been written. Input and output may be the same array, as
// ToPlaneFrame uses it, because each point is read for its own conversion and nothing else.
int LineSymbolEngine::PointsToPlaneFrame(int32_t n, const _FPOINT* in, _FPOINT* out) const
{
    if (!GetBinding().Layer || n <= 0) return 0;
    if (!projected_) {
        std::copy_n(in, n, out);
        return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!FrameOf(GetBinding())->DataToZoneRect(in[i], out[i], zone_)) return 0;
        // The end marks that RunLine tests travel in z, so it is carried over by hand beside the
        // converted x and y.
        out[i].z = in[i].z;
    }
    return 1;
}

int LineSymbolEngine::ToPlaneFrame(const ShapeLine& in, ShapeLine& out) const
{
    if (!GetBinding().Layer || in.PointCount < 1) return 0;
    // Copying the whole line first brings over its record and sizes its point storage; the points
    // are then converted and the bounds recomputed for the new coordinates.
    CopyPolyline(out, in);
    if (!PointsToPlaneFrame(in.PointCount, ShapeLineData(in), ShapeLinePoints(out, 0))) return 0;
    ShapeLineBounds(out, 1.0);
    return 1;
}

// The way back for finished shapes, using the zone that the input was converted with. On a failure
// the output is partly written, and FillFrom answers that by emptying the shape.
int LineSymbolEngine::FromPlaneFrame(int32_t n, const _FPOINT* in, _FPOINT* out) const
{
    if (!GetBinding().Layer || n < 1) return 0;
    if (!projected_) {
        std::copy_n(in, n, out);
        return 1;
    }
    for (int32_t i = 0; i < n; ++i)
        if (!FrameOf(GetBinding())->ZoneRectToData(in[i], out[i], zone_)) return 0;
    return 1;
}

// ----------------------------------------------------------------- elements

ShapeLine* LineSymbolEngine::AddPolyline(const PART& part, double width, int32_t style, int32_t partIndex,
                                         int32_t lineIndex)
{
    // Without a shape list, or when the list has no shape to give, null comes back and callers
    // draw nothing. The list owns the shape; the pointer is for filling it in.
    SymbolShapeList* shapes = GetBinding().Shapes;
    ShapeLine* l = shapes ? shapes->AddLine() : nullptr;
    if (!l) return nullptr;
    l->Phase = PartKind(part);
    l->Width = width;
    l->PartIndex = partIndex;
    l->LineIndex = lineIndex;
    // A negative colour state means no override, and the shape then carries no colour of its own.
    if (GetColorState() >= 0) l->HasColor = 1, l->Color = GetColorState();
    // Style 0 is replaced by the default 0x10000. A cap override set by an earlier part then
    // replaces the style as a whole instead of being merged into it, which is why DrawPlainRest
    // sets its style once more after adding the line.
    l->PenStyle = style ? style : 0x10000;
    if (GetCapState() >= 0) l->PenStyle = GetCapState() | 0x10000;
    return l;
}

_FPOINT* LineSymbolEngine::AddPolylinePoints(const PART& part, double width, int32_t style, int32_t partIndex,
                                             int32_t lineIndex, int32_t n)
{
    // A count of zero or less is refused before the list is asked, so no empty shape is left
    // behind.
    ShapeLine* l = n > 0 ? AddPolyline(part, width, style, partIndex, lineIndex) : nullptr;
    return l ? ShapeLinePoints(*l, n) : nullptr;
}

ShapeCircle* LineSymbolEngine::AddCircle(const PART& part, double width, double rx, double ry,
                                         int32_t partIndex, int32_t lineIndex)
{
    SymbolShapeList* shapes = GetBinding().Shapes;
    ShapeCircle* c = shapes ? shapes->AddCircle() : nullptr;
    if (!c) return nullptr;
    c->Phase = PartKind(part);
    c->Width = width;
    // Radii and width are stored as given, without conversion to frame units; the centres alone go
    // through the working frame.
    c->RadiusX = rx, c->RadiusY = ry;
    c->PartIndex = partIndex;
    c->LineIndex = lineIndex;
    if (GetColorState() >= 0) c->HasColor = 1, c->Color = GetColorState();
    return c;
}

_FPOINT* LineSymbolEngine::AddCirclePoints(const PART& part, double width, double rx, double ry,
                                           int32_t partIndex, int32_t lineIndex, int32_t n)
{
    ShapeCircle* c = n > 0 ? AddCircle(part, width, rx, ry, partIndex, lineIndex) : nullptr;
    return c ? ShapeCirclePoints(*c, n) : nullptr;
}

ShapePolygon* LineSymbolEngine::AddFill(const PART& part, int32_t partIndex, int32_t lineIndex)
{
    SymbolShapeList* shapes = GetBinding().Shapes;
    ShapePolygon* f = shapes ? shapes->AddPolygon() : nullptr;
    if (!f) return nullptr;
    f->Phase = PartKind(part);
    f->PartIndex = partIndex;
    f->LineIndex = lineIndex;
    if (GetColorState() >= 0) f->HasColor = 1, f->Color = GetColorState();
    return f;
}

_FPOINT* LineSymbolEngine::AddFillPoints(const PART& part, int32_t partIndex, int32_t lineIndex, int32_t n)
{
    ShapePolygon* f = n > 0 ? AddFill(part, partIndex, lineIndex) : nullptr;
    return f ? ShapePolygonPoints(*f, n) : nullptr;
}

namespace {

// Damaged definitions (a user figure's point of "inf") make no shape.
bool AllFinite(std::span<const _FPOINT> points)
{
    return std::all_of(points.begin(), points.end(),
                       [](const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Fills a new shape's points from the working frame: copied without a
// layer, else mapped back into the layer's frame; false leaves it empty.
template <typename Count>
bool FillFrom(const LineSymbolEngine& e, _FPOINT* out, Count& count, std::span<const _FPOINT> points)
{
    if (!out) return false;
    if (!e.GetBinding().Layer) {
        std::copy(points.begin(), points.end(), out);
        return true;
    }
    if (e.FromPlaneFrame(int32_t(points.size()), points.data(), out)) return true;
    // The shape is already in the list and stays there. Emptying it keeps half-converted points
    // from being drawn, even though the caller gets null.
    count = 0;
    return false;
}

}  // namespace

ShapeLine* LineSymbolEngine::AddPolylineFrom(const PART& part, double width, int32_t style, int32_t partIndex,
                                             int32_t lineIndex, std::span<const _FPOINT> points)
{
    // The points are tested before a shape is requested, so a refused figure leaves the list
    // untouched.
    if (points.empty() || !AllFinite(points)) return nullptr;
    ShapeLine* l = AddPolyline(part, width, style, partIndex, lineIndex);
    if (!l) return nullptr;
    return FillFrom(*this, ShapeLinePoints(*l, int32_t(points.size())), l->PointCount, points) ? l : nullptr;
}

ShapeCircle* LineSymbolEngine::AddCircleFrom(const PART& part, double width, double rx, double ry,
                                             int32_t partIndex, int32_t lineIndex,
                                             std::span<const _FPOINT> centres)
{
    if (centres.empty() || !AllFinite(centres)) return nullptr;
    ShapeCircle* c = AddCircle(part, width, rx, ry, partIndex, lineIndex);
    if (!c) return nullptr;
    return FillFrom(*this, ShapeCirclePoints(*c, int32_t(centres.size())), c->CenterCount, centres) ? c
                                                                                                    : nullptr;
}

ShapePolygon* LineSymbolEngine::AddFillFrom(const PART& part, int32_t partIndex, int32_t lineIndex,
                                            std::span<const _FPOINT> points)
{
    if (points.empty() || !AllFinite(points)) return nullptr;
    ShapePolygon* f = AddFill(part, partIndex, lineIndex);
    if (!f) return nullptr;
    return FillFrom(*this, ShapePolygonPoints(*f, int32_t(points.size())), f->VertexCount, points) ? f
                                                                                                   : nullptr;
}

// Lends out one buffer shared by the whole engine: the contents are good until the next call, and
// a growing call may move them. Growth adds to the present size, so a first request for 10 points
// makes 266 and repeated small requests seldom allocate. The size ends up above n, and null means
// a negative count or no memory.
_FPOINT* LineSymbolEngine::ScratchPoints(int32_t n)
{
    if (n < 0) return nullptr;
    if (size_t(n) >= scratch_.size()) {
        try {
            scratch_.resize(scratch_.size() + size_t(n) + 256);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return scratch_.data();
}

void LineSymbolEngine::RotateElements(double angle, const _FPOINT& centre)
{
    SymbolShapeList* shapes = GetBinding().Shapes;
    if (!shapes) return;
    // Turns points where they lie, with the centre in the same coordinates as the shapes.
    // Everything in the list is turned, including shapes added by earlier parts or strokes. The
    // cached bounds are not recomputed here.
    const auto turn = [&](_FPOINT* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i) p[i] = RotateAbout(p[i], centre, angle);
    };
    for (int32_t i = 0; i < shapes->GetLineCount(); ++i)
        turn(ShapeLinePoints(shapes->Line(i), 0), shapes->Line(i).PointCount);
    for (int32_t i = 0; i < shapes->GetCircleCount(); ++i)
        turn(ShapeCirclePoints(shapes->Circle(i), 0), shapes->Circle(i).CenterCount);
    for (int32_t i = 0; i < shapes->GetPolygonCount(); ++i)
        turn(ShapePolygonPoints(shapes->Polygon(i), 0), shapes->Polygon(i).VertexCount);
}

// ---------------------------------------------------------------------- run

bool LineSymbolEngine::ExecuteAlongLine(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def,
                                        const ShapeLine& line)
{
    // One bad or huge coordinate refuses the line before any state or shape is changed, so a false
    // return leaves the shape list as it was.
    const _FPOINT* p = ShapeLineData(line);
    for (int32_t i = 0; i < line.PointCount; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || std::fabs(p[i].x) > kMaxCoordinate ||
            std::fabs(p[i].y) > kMaxCoordinate)
            return false;
    SymbolShapeList* shapes = GetBinding().Shapes;
    if (!shapes) return false;
    // Borrowed, not copied: DrawUserPhase looks figures up in this list during the run, so it must
    // outlive the run.
    list_ = &list;
    SetStretch(1.0);
    // The shape list holds the result of one run. Stretch and part overrides are reset with it, so
    // a colour or cap set for an earlier line does not leak into this one.
    shapes->Clear();
    ClearPartState();
    const ShapeLine* work = &line;
    if (projected_) {
        if (ToPlaneFrame(line, plane_))
            work = &plane_;
        else
            projected_ = false;  // for this and the later runs of this binding
    }
    // BuildWorkLines skips an offset line whose Phase is set, so the offset lines have to be reset
    // before it is called. Without that, strokes would be drawn along the previous line.
    SetSourceLine(*work);
    ResetOffsetLines();
    BuildWorkLines(*work, def);
    RunSymbol(def, owner.GetSinDev());
    // Bounds come last, when the run has added its shapes, with one unit of length converted to
    // the working frame.
    shapes->ComputeBounds(ToUnits(1.0));
    return true;
}

void LineSymbolEngine::BuildWorkLines(const ShapeLine& line, const SYMDEF& def)
{
    // Strokes beyond kMaxStrokes have no working line. The same limit in RunSymbol keeps them from
    // being run.
    const int n = std::min<int>(int(def.Strokes.size()), kMaxStrokes);
    for (int i = 0; i < n; ++i) {
        ShapeLine& w = OffsetLine(i);
        if (w.Phase) continue;  // built: the flag of a working line
        const SLINE& s = def.Strokes[size_t(i)];
        // A distance of 0 needs no offset geometry and takes a plain copy. That also covers a
        // length the frame could not convert: such a stroke runs along the line itself.
        const double d = ToUnits(s.LEN);
        if (d == 0)
            CopyPolyline(w, line);
        else
            ::OffsetLine(w, line, d, s.DIR);
        w.Phase = 1;
        // Offsetting is the costly step, so later strokes with the same side and distance get a
        // copy of this result and are marked built. With strokes at 2, 0 and 2 on one side, the
        // third is filled while the first is handled and skipped when its turn comes.
        for (int j = i + 1; j < n; ++j) {
            const SLINE& t = def.Strokes[size_t(j)];
            if (t.DIR != s.DIR || t.LEN != s.LEN) continue;
            CopyPolyline(OffsetLine(j), w);
            OffsetLine(j).Phase = 1;
        }
    }
}

void LineSymbolEngine::RunSymbol(const SYMDEF& def, int32_t sinDev)
{
    sinDev_ = sinDev;
    const int n = std::min<int>(int(def.Strokes.size()), kMaxStrokes);
    for (int i = 0; i < n; ++i) {
        const SLINE& s = def.Strokes[size_t(i)];
        // A stroke with kCalc is worked out by RunStrokeCalc; the others go through the part lists
        // of RunLine.
        if (s.DRAWMODE & kCalc)
            RunStrokeCalc(i, s, sinDev);
        else
            RunLineBySegment(i, s, sinDev);
    }
}

void LineSymbolEngine::RunLineBySegment(int32_t index, const SLINE& stroke, int32_t sinDev)
{
    const ShapeLine& w = OffsetLine(index);
    // Without kBp the stroke runs over the whole line, and its repeats carry on round the corners.
    // With kBp every segment is run as a line of its own, so the pattern starts afresh at each
    // vertex.
    if (!(stroke.DRAWMODE & kBp)) {
        RunLine(w, stroke, index, sinDev);
        return;
    }
    const _FPOINT* p = ShapeLineData(w);
    const FRect& clip = GetBinding().Clip;
    const bool haveClip = clip.x1 - clip.x0 != 0 && clip.y1 - clip.y0 != 0;
    for (int32_t k = 0; k + 1 < w.PointCount; ++k) {
        // Both ends beyond the same side of the clip means the segment cannot cross it. Ends
        // beyond different sides, such as left and above, still might, so those are kept. A clip
        // of no area skips nothing.
        if (haveClip && (ZuGeom::PointOutCode(p[k], clip) & ZuGeom::PointOutCode(p[k + 1], clip))) continue;
        ShapeLine s = w;
        // The record was copied with its pointer to the points of w. Clearing pointer and count
        // gives the segment storage of its own; otherwise ShapeLineFree below would release the
        // points of the working line.
        s.HeapPoints = nullptr;
        s.PointCount = 0;
        _FPOINT* sp = ShapeLinePoints(s, 2);
        // The ends get the marks 1 and 2 in z. RunLine, under kKotei, draws a plain rest at an end
        // whose mark is 0, so these values decide what happens to the leftover. PrepareSegment
        // gets the segment before it is run.
        sp[0] = _FPOINT(p[k].x, p[k].y, 1);
        sp[1] = _FPOINT(p[k + 1].x, p[k + 1].y, 2);
        PrepareSegment(stroke, p[k], p[k + 1], s, sinDev);
        RunLine(s, stroke, index, sinDev);
        ShapeLineFree(s);
    }
}

double LineSymbolEngine::RepeatCount(const ShapeLine& line, const SLINE& stroke, double pitchMm,
                                     double* available, double* remainder, int32_t* count) const
{
    return RepeatCountOf(PolylineLength(line), stroke, pitchMm, available, remainder, count);
}

double LineSymbolEngine::RepeatCountOf(double length, const SLINE& stroke, double pitchMm, double* available,
                                       double* remainder, int32_t* count) const
{
    // The length left between the stroke's start and end margins. It is reported even when the
    // pitch turns out unusable, and it is negative on a line shorter than its margins.
    const double avail = length - ToUnits(stroke.STP_LEN) - ToUnits(stroke.EDP_LEN);
    if (available) *available = avail;
    // A pitch of -1 stands for no fixed repeat. Count and remainder are not written on this path
    // or the next, so callers must set them beforehand, as RunLine does.
    if (pitchMm == -1) return 1.0;
    const double d = ToUnits(pitchMm);
    // A pitch that is no length here (a frame that cannot convert, or a
    // definition's damage) repeats nothing.
    if (!(d > 0) || !std::isfinite(avail)) return 1.0;
    const double q = avail / d;
    // Whole pitches that fit, and what is left over. With 47 available and a pitch of 10, h is 4
    // and the remainder 7. The remainder is taken before the modes below adjust the count.
    double h = std::floor(q);
    if (remainder) *remainder = (q - h) * d;
    // Holds the count between -1 and kMaxRepeats, so a tiny pitch on a long line cannot ask for an
    // endless run. The callers also cap the value at 1e9 before rounding, which keeps it inside
    // the integer range.
    const auto bounded = [](double v) { return int32_t(std::clamp(v, -1.0, double(kMaxRepeats))); };
    // Fits a whole number of repeats by stretching the pitch. With 26 available and a pitch of 10,
    // 2.6 rounds up to 3 and the stretch is 26 / 30, about 0.87; with 25, exactly half stays at 2
    // and the stretch is 1.25. At least one repeat is kept, so a negative length gives a negative
    // stretch, which callers reject by testing for more than 0.
    if (stroke.DRAWMODE & kKahen) {
        if (q - h > 0.5) h += 1;
        if (h <= 0) h = 1;
        if (count) *count = bounded(double(RoundToInt(std::min(h, 1e9))));
        return avail / (d * h);
    }
    // Covers the length completely at the true pitch by counting the started repeat too: 23 over a
    // pitch of 10 gives 3, and 20 gives 2.
    if (stroke.DRAWMODE & kToEnd) {
        double c = double(RoundToInt(std::min(h, 1e9)));
        if (avail > c * d) c += 1;
        if (count) *count = bounded(c);
        return 1.0;
    }
    if (count) *count = bounded(double(RoundToInt(std::min(h, 1e9))));
    return 1.0;
}

bool LineSymbolEngine::SplitPoints(int32_t n, const _FPOINT* p, double a, double b,
                                   std::vector<_FPOINT>& head, std::vector<_FPOINT>& middle,
                                   std::vector<_FPOINT>& tail)
{
    // The length is measured only for input that is a line at all; SplitPointsOf refuses the rest.
    // Callers that already know the length call that one directly.
    return SplitPointsOf(n, p, p && n >= 2 ? PointListLength(n, p) : 0, a, b, head, middle, tail);
}

bool LineSymbolEngine::SplitPointsOf(int32_t n, const _FPOINT* p, double length, double a, double b,
                                     std::vector<_FPOINT>& head, std::vector<_FPOINT>& middle,
                                     std::vector<_FPOINT>& tail)
{
    // The outputs are cleared before the tests, so a refused split leaves three empty lists rather
    // than old points. Cuts that would pass each other, with a + b longer than the line, are
    // refused.
    head.clear(), middle.clear(), tail.clear();
    if (!p || n < 2 || length < a + b) return false;
    _FPOINT A = p[0], B = p[n - 1];
    // A is the cut at distance a from the start and ia the first vertex after it; B is the cut at
    // distance b from the end and ib the last vertex before it. On (0,0), (4,0), (10,0) with a = 2
    // and b = 3, A is (2,0), B is (7,0) and both indices are 1. With both cuts inside one segment
    // ia is larger than ib, and the middle is just A and B.
    const int32_t ia = a <= 0 ? 0 : PointAtDistance(A, p, n, a, false);
    const int32_t ib = b <= 0 ? n - 2 : PointAtDistance(B, p, n, b, true);
    // A cut that falls on a vertex would put the same point in twice; repeats are dropped so that
    // no segment of zero length, which has no direction, gets in.
    const auto add = [](std::vector<_FPOINT>& to, const _FPOINT& q) {
        if (to.empty() || to.back().x != q.x || to.back().y != q.y) to.push_back(q);
    };
    // A single point is no line. This is what empties the head when a is 0 and the tail when b is
    // 0.
    const auto keep = [](std::vector<_FPOINT>& v) {
        if (v.size() < 2) v.clear();
    };
    add(middle, A);
    for (int32_t i = ia; i <= ib; ++i) add(middle, p[i]);
    add(middle, B);
    for (int32_t i = 0; i < ia; ++i) add(head, p[i]);
    add(head, A);
    add(tail, B);
    for (int32_t i = ib + 1; i < n; ++i) add(tail, p[i]);
    // In the example above this leaves head (0,0), (2,0), middle (2,0), (4,0), (7,0) and tail
    // (7,0), (10,0): neighbouring pieces share their cut point.
    keep(head), keep(middle), keep(tail);
    return !middle.empty();
}

bool LineSymbolEngine::SplitLine(const ShapeLine& line, double a, double b, ShapeLine& middle,
                                 ShapeLine& head, ShapeLine& tail)
{
    std::vector<_FPOINT> h, m, t;
    const bool ok = SplitPoints(line.PointCount, ShapeLineData(line), a, b, h, m, t);
    // Each output takes over the line's attributes, but its pointer is cleared before points are
    // requested, so that no two records own the same storage. What the output held before is
    // released first, so it must be a valid line on entry.
    const auto set = [&line](ShapeLine& out, const std::vector<_FPOINT>& pts) {
        ShapeLineFree(out);
        out = line;
        out.HeapPoints = nullptr;
        out.PointCount = 0;
        if (_FPOINT* q = pts.empty() ? nullptr : ShapeLinePoints(out, int32_t(pts.size())))
            std::copy(pts.begin(), pts.end(), q);
    };
    set(head, h), set(middle, m), set(tail, t);
    return ok;
}

// The same split as SplitLine, but into head_, body_ and tail_ and with a length the caller has
// already measured.
bool LineSymbolEngine::SplitInto(const ShapeLine& line, double length, double a, double b)
{
    const bool ok = SplitPointsOf(line.PointCount, ShapeLineData(line), length, a, b, headPoints_,
                                  bodyPoints_, tailPoints_);
    // As SplitLine makes them: copies of the line's record with points of
    // their own.
    const auto set = [&line](ShapeLine& out, const std::vector<_FPOINT>& pts) {
        // The member's own storage is put back after the record copy, so ShapeLineAssign can reuse
        // it. Taking the line's pointer over instead would lose the old storage and share the
        // line's.
        _FPOINT* heap = out.HeapPoints;
        const int32_t count = out.PointCount;
        out = line;
        out.HeapPoints = heap, out.PointCount = count;
        ShapeLineAssign(out, pts.data(), int32_t(pts.size()));
    };
    set(head_, headPoints_), set(body_, bodyPoints_), set(tail_, tailPoints_);
    return ok;
}

double LineSymbolEngine::LengthOf(const ShapeLine& line) const
{
    // The line is recognised by its address, so the cached length holds only while RunLine is
    // working on that very object and its points stay put. The repeated middle, body_, is another
    // object and is measured afresh.
    return &line == measured_ ? measuredLength_ : PolylineLength(line);
}

void LineSymbolEngine::DrawPlainRest(const ShapeLine& piece, const SLINE& stroke)
{
    double width = 0;
    // The rest is drawn as wide as the repeat's own line work: the last line, side line or normal
    // line in repeat order supplies the width. A repeat made of other figures has none, and then
    // no rest is drawn.
    for (auto it = stroke.RPT.rbegin(); it != stroke.RPT.rend(); ++it) {
        if (*it < 0 || size_t(*it) >= stroke.Parts.size()) continue;
        const PART& part = stroke.Parts[size_t(*it)];
        if (part.Code == kLineLin || part.Code == kLineVln || part.Code == kLineNln) {
            width = part.Values[0];
            break;
        }
    }
    if (!(width > 0) || piece.PointCount < 1) return;
    const _FPOINT* p = ShapeLineData(piece);
    _FPOINT* pts = ScratchPoints(piece.PointCount);
    if (!pts) return;
    // Copied to clear z, so that end marks do not get into the shape.
    for (int32_t i = 0; i < piece.PointCount; ++i) pts[i] = _FPOINT(p[i].x, p[i].y, 0);
    PART plain;
    if (ShapeLine* l =
            AddPolylineFrom(plain, width, 0x10200, -1, -1, std::span(pts, size_t(piece.PointCount))))
        l->PenStyle = 0x10200;
}

// Runs the lists in the fixed order LIN, STP, RPT, EDP, ETC. One position is shared by LIN, STP,
// EDP and ETC, so a spacing in one list moves the start of the next. The repeat has its own
// position on body_ and leaves the shared one alone.
void LineSymbolEngine::RunLine(const ShapeLine& w, const SLINE& stroke, int32_t index, int32_t sinDev)
{
    LinePosition pos = AtVertex(w, 0);
    const auto runList = [&](const std::vector<int32_t>& list, const ShapeLine& on, LinePosition& at) {
        for (int32_t i : list)
            if (i >= 0 && size_t(i) < stroke.Parts.size())
                ExecPart(stroke, stroke.Parts[size_t(i)], at, on, i, index, sinDev);
    };
    // The line is measured once for the whole run (the parts never move
    // its points); a nested run of a segment measures its own.
    const ShapeLine* outerMeasured = measured_;
    const double outerLength = measuredLength_;
    measured_ = &w;
    measuredLength_ = PolylineLength(w);
    runList(stroke.LIN, w, pos);
    runList(stroke.STP, w, pos);
    if (!stroke.RPT.empty()) {
        double available = 0, remainder = 0;
        int32_t count = 0;
        const double stretch =
            RepeatCountOf(measuredLength_, stroke, stroke.RPT_LEN, &available, &remainder, &count);
        // Set before the parts run, because their lengths are taken through the stretched
        // conversions. It goes back to 1 after the repeat, so end parts keep their true size.
        SetStretch(stretch);
        const bool yohaku = (stroke.DRAWMODE & kYohaku) != 0;
        const bool kotei = (stroke.DRAWMODE & kKotei) != 0;
        // The pieces live in members whose storage serves the next run; a
        // run without a cut has no head and no tail.
        bool cut = false, pieces = false;
        if (stretch > 0) {
            const double length = measuredLength_;
            pieces = (stroke.DRAWMODE & (kToEnd | kKotei)) != 0;
            // Decides where the leftover goes. With a remainder of 7, kKoteiS leaves 7 at the end,
            // kKoteiC leaves 3.5 at both ends and kKoteiE leaves 7 at the start. kToEnd cuts
            // nothing off, since its count already covers the leftover.
            if (stroke.DRAWMODE & kToEnd)
                cut = SplitInto(w, length, 0, 0);
            else if (stroke.DRAWMODE & kKoteiS)
                cut = SplitInto(w, length, 0, remainder);
            else if (stroke.DRAWMODE & kKoteiC)
                cut = SplitInto(w, length, remainder / 2, remainder / 2);
            else if (stroke.DRAWMODE & kKoteiE)
                cut = SplitInto(w, length, remainder, 0);
            else {
                // Just body_ is refreshed here; head_ and tail_ may still hold an earlier run's
                // pieces, and the flag set above keeps those from being drawn.
                CopyPolyline(body_, w);
                cut = true;
            }
            cut = cut && body_.PointCount >= 2;
        }
        if (cut) {
            // The leftover gets a plain line under kYohaku, or under kKotei when the outer end
            // carries no mark in z. The tail below follows the same rule with its last point.
            if (pieces && head_.PointCount > 0 && (yohaku || (kotei && ShapeLineData(head_)[0].z == 0)))
                DrawPlainRest(head_, stroke);
            LinePosition at = AtVertex(body_, 0);
            ForEachRepeatPart(stroke, count, [&](const PART& part, int32_t i) {
                BeginMark(part.Code, at);
                // A zero means a walk could not be completed. It is passed on as false, and
                // AvoidOverlap is skipped for that part.
                if (!ExecPart(stroke, part, at, body_, i, index, sinDev)) return false;
                AvoidOverlap(stroke, part, at, body_, nullptr, sinDev_);
                return true;
            });
            if (pieces && tail_.PointCount > 0 &&
                (yohaku || (kotei && ShapeLineData(tail_)[tail_.PointCount - 1].z == 0)))
                DrawPlainRest(tail_, stroke);
        } else if (yohaku) {
            // The repeat did not fit, so the whole line is treated as leftover.
            DrawPlainRest(w, stroke);
        }
    }
    SetStretch(1.0);
    runList(stroke.EDP, w, pos);
    runList(stroke.ETC, w, pos);
    // Restores what an enclosing run had measured. Keeping the address of w would leave LengthOf
    // comparing against a line that may be gone, such as the short-lived segment of
    // RunLineBySegment.
    measured_ = outerMeasured;
    measuredLength_ = outerLength;
}

// Position parts come first: they return the walk's own result, which can end a repeat, and they
// run even on a line too short to draw on. Figures return 1 even when they draw nothing, so a
// degenerate figure does not stop the parts after it.
int LineSymbolEngine::ExecPart(const SLINE& stroke, const PART& part, LinePosition& pos,
                               const ShapeLine& line, int32_t pi, int32_t li, int32_t sinDev)
{
    const auto& v = part.Values;
    switch (part.Code) {
        case kLineSpc:
            // A length of -1 is a marker and not a distance, so it goes to WalkLine instead of
            // being converted.
            if (v[0] == -1) return WalkLine(line, pos, -1);
            return WalkLength(line, pos, ToUnitsStretched(v[0]));
        case kLineCtp:
            pos = AtVertex(line, 0);
            // From the start to half the length, then on by the offset; a negative offset lands
            // before the middle. On a line of 100 units an offset worth -5 units gives 45.
            return WalkLength(line, pos, PolylineLength(line) / 2 + ToUnitsStretched(v[0]));
        case kLineStp:
            pos = AtVertex(line, 0);
            return WalkLength(line, pos, ToUnitsStretched(v[0]));
        case kLineEdp:
            pos = AtVertex(line, line.PointCount - 1);
            return WalkLength(line, pos, -ToUnitsStretched(v[0]));
        case 22:
            // Clamped before the cast, because converting a double outside the integer's range is
            // undefined: -5 becomes 0. The override then applies to the shapes added after it.
            SetColourOverride(uint32_t(std::clamp(v[0], 0.0, 4294967295.0)));
            return 1;
        case 23:
            SetStyleOverride(int32_t(std::clamp(v[0], 0.0, 2147483647.0)));
            return 1;
        default:
            break;
    }
    if (line.PointCount < 2) return 1;
    switch (part.Code) {
        case kLineLin:
            // Here and in the wave parts a length of -1 selects the form that covers the whole
            // line. Other lengths draw a piece from the current position.
            if (v[1] == -1)
                DrawLinePart(stroke, part, line, pi, li);
            else
                DrawLineLength(part, pos, line, pi, li);
            break;
        case kLineVln:
            DrawSideLine(part, pos, line, pi, li);
            break;
        case kLineCrs:
            DrawCross(part, pos, line, pi, li);
            break;
        case kLineCir:
            DrawCircle(part, pos, pi, li);
            break;
        case kLineTri:
            DrawTriangle(stroke, part, pos, line, pi, li);
            break;
        case kLineBox:
            DrawBox(part, pos, line, pi, li);
            break;
        case kLineSwv:
            if (v[2] == -1)
                DrawWaveSpan(stroke, part, line, pi, li, sinDev);
            else
                DrawWave(part, pos, line, pi, li, sinDev);
            break;
        case kLineVwv:
            if (v[2] == -1)
                DrawVWaveSpan(stroke, part, line, pi, li);
            else
                DrawVWave(part, pos, line, pi, li);
            break;
        case kLineArc:
            DrawArcPart(part, pos, line, pi, li);
            break;
        case kLineUsr:
            DrawUserPhase(part, pos, line, pi, li);
            break;
        case kLineNln:
            DrawNormalLine(part, pos, line, pi, li);
            break;
        default:
            break;
    }
    return 1;
}

void LineSymbolEngine::RunFigure(const SLINE* stroke, const PART& part, const LineCursor* at,
                                 const ShapeLine* stretch, int32_t strokeIndex, int32_t sinDev)
{
    // The index selects a working line, so it is tested before anything else.
    if (strokeIndex < 0 || strokeIndex >= kMaxStrokes) return;
    static const SLINE kNoStroke;
    const SLINE& s = stroke ? *stroke : kNoStroke;
    if (at) {
        // The part runs on a copy, so the caller's cursor stays put even when the part walks.
        LinePosition pos = *at;
        ExecPart(s, part, pos, OffsetLine(strokeIndex), -1, strokeIndex, sinDev);
        return;
    }
    if (!stretch || stretch->PointCount < 2) return;
    // A figure along a stretch: the line itself, or a wave over it.
    if (part.Code == kLineLin) {
        // The stretch is drawn end to end. DrawLinePart would take the stroke's margins off, and a
        // piece of set length might stop short.
        if (part.Values[0] == 0) return;
        AddPolylineFrom(part, part.Values[0], 0x10000, -1, strokeIndex,
                        std::span(ShapeLineData(*stretch), size_t(stretch->PointCount)));
        return;
    }
    LinePosition pos = AtVertex(*stretch, 0);
    ExecPart(s, part, pos, *stretch, -1, strokeIndex, sinDev);
}

// ------------------------------------------------------------ figure parts

void LineSymbolEngine::DrawLinePart(const SLINE& stroke, const PART& part, const ShapeLine& line, int32_t pi,
                                    int32_t li)
{
    const double w = part.Values[0];
    const double len = LengthOf(line);
    // Margins that use up the line leave nothing to draw; going on would place the end cut before
    // the start cut.
    if (w == 0 || ToUnits(stroke.STP_LEN) + ToUnits(stroke.EDP_LEN) >= len) return;
    const _FPOINT* p = ShapeLineData(line);
    _FPOINT a, b;
    const int32_t ia = PointAtDistance(a, p, line.PointCount, ToUnitsStretched(stroke.STP_LEN), false);
    const int32_t ib = PointAtDistance(b, p, line.PointCount, ToUnitsStretched(stroke.EDP_LEN), true);
    // Room for the vertices between the cuts plus the two cut points. When both cuts lie in one
    // segment ib is below ia and two points are enough.
    _FPOINT* pts = ScratchPoints(std::max(ib - ia + 1, 0) + 2);
    if (!pts) return;
    int32_t n = 0;
    pts[n++] = a;
    // A cut that falls on a vertex is not written twice.
    for (int32_t i = ia; i <= ib; ++i)
        if (pts[n - 1].x != p[i].x || pts[n - 1].y != p[i].y) pts[n++] = p[i];
    if (pts[n - 1].x != b.x || pts[n - 1].y != b.y) pts[n++] = b;
    AddPolylineFrom(part, w, 0x10000, pi, li, std::span(pts, size_t(n)));
}

void LineSymbolEngine::DrawLineLength(const PART& part, LinePosition& pos, const ShapeLine& line, int32_t pi,
                                      int32_t li)
{
    const double w = part.Values[0], l = part.Values[1];
    if (l == 0 || w == 0) return;
    _FPOINT* passed = ScratchPoints(kMaxWalkPoints);
    if (!passed) return;
    int32_t n = 0;
    // The walk moves the caller's position to the end of the piece and records the points it
    // passes, so the piece follows the line's bends and the next part starts behind it. The early
    // return above, for a width or length of 0, leaves the position where it was.
    WalkLength(line, pos, ToUnitsStretched(l), passed, kMaxWalkPoints, &n);
    // Tested before the shape is requested, so that a bad walk leaves no empty shape.
    if (n < 2 || !AllFinite(std::span(passed, size_t(n)))) return;
    ShapeLine* shape = AddPolyline(part, w, 0x10000, pi, li);
    if (shape) FillFrom(*this, ShapeLinePoints(*shape, n), shape->PointCount, std::span(passed, size_t(n)));
}

void LineSymbolEngine::DrawSideLine(const PART& part, const LinePosition& pos, const ShapeLine& line,
                                    int32_t pi, int32_t li)
{
    const double w = part.Values[0], l = part.Values[1];
    if (!(l > 0) || w == 0) return;
    const double angle = LineDirectionAt(line, pos) + part.Values[2] * kRad;
    const auto [sx, sy] = Scale();
    _FPOINT a, b;
    // The value after the length says where the stroke sits on its anchor: DrawCross passes half
    // the length to centre it, DrawNormalLine passes 0.
    StrokeEnds(At(pos), angle, l, part.Values[3], sx, sy, a, b);
    AddPolylineFrom(part, w, 0x10000, pi, li, {a, b});
}

void LineSymbolEngine::DrawCross(const PART& part, const LinePosition& pos, const ShapeLine& line, int32_t pi,
                                 int32_t li)
{
    const double hl = part.Values[0], vl = part.Values[1], w = part.Values[2];
    // Written as negated comparisons so that NaN is refused as well. A width above the shorter bar
    // would no longer look like a cross.
    if (!(hl > 0) || !(vl > 0) || !(w > 0) || w > std::min(hl, vl)) return;
    const double ang = part.Values[3] * kRad;
    const auto [sx, sy] = Scale();
    _FPOINT a, b;
    // The bars take their directions separately: the first from the line ahead of the position,
    // the second from the direction at it plus a quarter turn.
    StrokeEnds(At(pos), LineDirectionAhead(line, pos, nullptr) + ang, hl, hl / 2, sx, sy, a, b);
    AddPolylineFrom(part, w, 0x10000, pi, li, {a, b});
    StrokeEnds(At(pos), LineDirectionAt(line, pos) + ang + kPi / 2, vl, vl / 2, sx, sy, a, b);
    AddPolylineFrom(part, w, 0x10000, pi, li, {a, b});
}

void LineSymbolEngine::DrawCircle(const PART& part, const LinePosition& pos, int32_t pi, int32_t li)
{
    const double rl = part.Values[0], w = part.Values[1];
    if (!(rl > 0) || w == 0) return;
    AddCircleFrom(part, w, rl, rl, pi, li, {At(pos)});
}

std::array<_FPOINT, 4> LineSymbolEngine::TriangleOutline(double a, double b, double c, double d)
{
    // Moves the three sides of a triangle with base a and height b outwards by c, or inwards when
    // c is negative. e is the base angle; the apex rises by c / sin(half the apex angle) and each
    // base corner moves out by c / tan(e / 2). With a = 6, b = 5.196 and c = 1, h is 8.196 and the
    // base 9.464, still equilateral.
    const double e = std::atan2(b, a / 2);
    const double h = b + c + c / std::sin((kPi - 2 * e) / 2);
    const double base = a + 2 * (c / std::sin(e / 2)) * std::cos(e / 2);
    double yb = 0, ya = 0;
    // d picks the point that lies on the line: 0 the centroid, a third of the height above the
    // base, and 2 the middle of the base. 1 and the remaining values are the mirror images of
    // these, pointing the other way. The base shifts by c, so inner and outer outlines keep the
    // same anchor.
    if (d == 0)
        yb = -(b / 3 + c), ya = h - b / 3 - c;
    else if (d == 1)
        yb = b / 3 + c, ya = -(h - b / 3 - c);
    else if (d == 2)
        yb = -c, ya = h - c;
    else
        yb = c, ya = -(h - c);
    return {_FPOINT(-base / 2, yb, 0), _FPOINT(base / 2, yb, 0), _FPOINT(0, ya, 0),
            _FPOINT(-base / 2, yb, 0)};
}

std::array<_FPOINT, 5> LineSymbolEngine::BoxOutline(double a, double b, double c, double d)
{
    // Grows the box by c on each side, or shrinks it when c is negative. With a = 4, b = 2 and c =
    // 0.5 a centred box spans -2.5 to 2.5 by -1.5 to 1.5. For d = 1 it stands on the line, for d =
    // 2 it hangs below it.
    const double x = a / 2 + c;
    double y0 = -(b / 2 + c), y1 = b / 2 + c;
    if (d == 1)
        y0 = -c, y1 = b + c;
    else if (d == 2)
        y0 = c, y1 = -(b + c);
    return {_FPOINT(-x, y0, 0), _FPOINT(x, y0, 0), _FPOINT(x, y1, 0), _FPOINT(-x, y1, 0), _FPOINT(-x, y0, 0)};
}

void LineSymbolEngine::DrawTriangle(const SLINE& stroke, const PART& part, const LinePosition& pos,
                                    const ShapeLine& line, int32_t pi, int32_t li)
{
    const double hl = part.Values[0], vl = part.Values[1], w = part.Values[2];
    if (!(hl > 0) || vl == 0 || w == 0) return;
    double h = vl;
    double angle = LineDirectionAt(line, pos) + part.Values[3] * kRad;
    const bool span = vl == -1;
    if (span) {
        const _FPOINT* p = ShapeLineData(line);
        const _FPOINT& f = p[0];
        const _FPOINT& l = p[line.PointCount - 1];
        const double unit = ToUnitsStretched(1.0);
        if (unit == 0) return;
        // A height of -1 fits the triangle between the line's two ends. Their distance is turned
        // back into definition units to match the margins, and the direction follows the chord
        // instead of the segment at the position.
        h = PointDistance2D(f, l) / unit - (stroke.STP_LEN + stroke.EDP_LEN);
        angle = DirectionAngleXY(l.x, l.y, f.x, f.y) + part.Values[3] * kRad;
    }
    // The outline's width is centred on the nominal edge, half outside and half inside. In the
    // fitted form it lies wholly inside, so the figure does not reach past the ends it was fitted
    // to.
    const double c = (span || w <= 0) ? 0 : w / 2;
    const auto outer = TriangleOutline(hl, h, c, part.Values[4]);
    std::vector<_FPOINT> local;
    if (hl > w && w < h && w > 0) {
        const auto inner = TriangleOutline(hl, h, span ? -w : -w / 2, part.Values[4]);
        // One polygon makes the ring: from the inner outline over to the outer, round it, and back
        // round the inner in the opposite sense, so the fill covers just the band between them. A
        // width too large to leave a hole, or a negative one, fills the figure solid.
        local = {inner[0], outer[0], outer[1], outer[2], outer[3], inner[3], inner[2], inner[1], inner[0]};
    } else {
        local.assign(outer.begin(), outer.end());
    }
    const auto [sx, sy] = Scale();
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : local) pts.push_back(PlacePoint(q.x, q.y, At(pos), angle, sx, sy));
    AddFillFrom(part, pi, li, pts);
}

void LineSymbolEngine::DrawBox(const PART& part, const LinePosition& pos, const ShapeLine& line, int32_t pi,
                               int32_t li)
{
    const double hl = part.Values[0], vl = part.Values[1], w = part.Values[2];
    if (!(hl > 0) || !(vl > 0) || w == 0) return;
    const double c = w > 0 ? w / 2 : 0;
    const auto outer = BoxOutline(hl, vl, c, part.Values[4]);
    std::vector<_FPOINT> local;
    // The same ring as for the triangle, made when the width leaves room for a hole inside;
    // otherwise the box is solid.
    if (hl > w && w < vl && w > 0) {
        const auto inner = BoxOutline(hl, vl, -w / 2, part.Values[4]);
        local = {inner[0], outer[0], outer[1], outer[2], outer[3], outer[4],
                 inner[4], inner[3], inner[2], inner[1], inner[0]};
    } else {
        local.assign(outer.begin(), outer.end());
    }
    const double angle = LineDirectionAt(line, pos) + part.Values[3] * kRad;
    const auto [sx, sy] = Scale();
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : local) pts.push_back(PlacePoint(q.x, q.y, At(pos), angle, sx, sy));
    AddFillFrom(part, pi, li, pts);
}

int32_t LineSymbolEngine::ArcSteps(double r, double from, double to)
{
    // The number of steps grows with radius and angle and is held between 16 and 1440. A radius of
    // 10 over 360 degrees gives 7200 / (4 pi), so 572 steps; a radius of 0.2 gives 11 and is
    // raised to 16.
    const double steps = std::fabs(r * 2 * (from - to)) / (4 * kPi);
    if (!(steps >= 16)) return 16;  // NaN too
    return steps > 1440 ? 1440 : int32_t(steps);
}

int32_t LineSymbolEngine::WaveDivisions(double cicle, int32_t sinDev) const
{
    // A setting beyond the automatic bound is held to it.
    if (sinDev >= 1) return std::min(sinDev, int32_t(1440));
    return ArcSteps(cicle, 0, 360);
}

std::vector<_FPOINT> LineSymbolEngine::WaveSamples(double vl, double cicle, double hl, double sang, int32_t n)
{
    std::vector<_FPOINT> out;
    // Gives n + 1 points across hl, centred on 0, with hl / cicle full cycles and half of vl as
    // the amplitude. n therefore divides the whole width here, whereas DrawWaveSpan uses the same
    // number for a single cycle.
    for (int32_t i = 0; i <= n; ++i)
        out.emplace_back(-hl / 2 + i * hl / n, std::sin(i * (hl / cicle) * kTwoPi / n + sang) * vl / 2, 0);
    return out;
}

void LineSymbolEngine::DrawWave(const PART& part, const LinePosition& pos, const ShapeLine& line, int32_t pi,
                                int32_t li, int32_t sinDev)
{
    const double vl = part.Values[0], cicle = part.Values[1], hl = part.Values[2], w = part.Values[3];
    if (!(hl > 0) || !(w > 0) || !(vl > 0) || !(cicle > 0)) return;
    WaveSamplesToList(part, pos, line, pi, li, WaveDivisions(cicle, sinDev));
}

void LineSymbolEngine::WaveSamplesToList(const PART& part, const LinePosition& pos, const ShapeLine& line,
                                         int32_t pi, int32_t li, int32_t n)
{
    const auto& v = part.Values;
    ChordSamplesToList(part, WaveSamples(v[0], v[1], v[2], v[4] * kRad, n), pos, line, pi, li);
}

void LineSymbolEngine::VWaveSamplesToList(const PART& part, const LinePosition& pos, const ShapeLine& line,
                                          int32_t pi, int32_t li)
{
    const auto& v = part.Values;
    ChordSamplesToList(part, VWaveSamples(v[0], v[1], v[2], v[4] * kRad), pos, line, pi, li);
}

void LineSymbolEngine::ChordSamplesToList(const PART& part, const std::vector<_FPOINT>& local,
                                          const LinePosition& pos, const ShapeLine& line, int32_t pi,
                                          int32_t li)
{
    // The walk is done on a copy, so the caller's position does not move. The two positions give
    // the chord on which the samples are laid out, so the wave runs straight across a bend instead
    // of following it.
    LinePosition end = pos;
    WalkLength(line, end, ToUnitsStretched(part.Values[2]));
    const _FPOINT anchor((pos.x + end.x) / 2, (pos.y + end.y) / 2, 0);
    const double angle = DirectionAngleXY(end.x, end.y, pos.x, pos.y);
    const auto [sx, sy] = Scale();
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : local) pts.push_back(PlacePoint(q.x, q.y, anchor, angle, sx, sy));
    AddPolylineFrom(part, part.Values[3], 0x10000, pi, li, pts);
}

void LineSymbolEngine::DrawWaveSpan(const SLINE& stroke, const PART& part, const ShapeLine& line, int32_t pi,
                                    int32_t li, int32_t sinDev)
{
    const double vl = part.Values[0], cicle = part.Values[1], w = part.Values[3];
    if (!(vl > 0) || !(cicle > 0) || w == 0) return;
    double available = 0;
    // One cycle is the pitch. Under kKahen the stretch makes a whole number of cycles fit the
    // length; in the other modes it is 1.
    const double stretch = RepeatCount(line, stroke, cicle, &available, nullptr, nullptr);
    if (!(stretch > 0)) {
        SetStretch(1.0);
        return;
    }
    SetStretch(stretch);
    const int32_t n = WaveDivisions(cicle, sinDev);
    LinePosition at = AtVertex(line, 0);
    WalkLength(line, at, ToUnitsStretched(stroke.STP_LEN));
    double phase = part.Values[4] * kRad;
    // Distance along the line between samples. Each sample is placed at its own position with the
    // direction there, so this form does follow bends.
    const double step = ToUnitsStretched(cicle / n);
    const auto [sx, sy] = Scale();
    const FRect& clip = GetBinding().Clip;
    const bool haveClip = clip.x1 - clip.x0 != 0 && clip.y1 - clip.y0 != 0;
    std::vector<_FPOINT> pts;
    std::vector<int> codes;
    double covered = 0;
    while (int32_t(pts.size()) < kMaxWavePoints) {
        const _FPOINT q = PlacePoint(0, std::sin(phase) * vl / 2, At(at), LineDirectionAt(line, at), sx, sy);
        pts.push_back(q);
        codes.push_back(haveClip ? ZuGeom::PointOutCode(q, clip) : 0);
        phase += kTwoPi / n;
        if (phase > kTwoPi) phase -= kTwoPi;
        // The order matters: a point is stored first and the tests follow, so the wave reaches the
        // end of the available length and may pass it by less than one step. With 10 available and
        // a step of 4, points lie at 0, 4, 8 and 12 if the line goes that far. A walk that runs
        // out of line ends the wave, as does a step of 0.
        if (!(step > 0) || !WalkLength(line, at, step)) break;
        if (covered >= available) break;
        covered += step;
    }
    EmitRuns(part, w, pi, li, pts, codes);
    // The stretch belongs to this wave; left in place, it would scale the parts that follow.
    SetStretch(1.0);
}

void LineSymbolEngine::EmitRuns(const PART& part, double width, int32_t partIndex, int32_t lineIndex,
                                const std::vector<_FPOINT>& pts, const std::vector<int>& codes)
{
    bool split = false;
    // A pair of neighbours that share an outside bit lies wholly beyond one side of the clip. If
    // there is no such pair, the wave stays one polyline.
    for (size_t i = 0; i + 1 < pts.size(); ++i) split = split || (codes[i] & codes[i + 1]);
    if (!split) {
        AddPolylineFrom(part, width, 0x10000, partIndex, lineIndex, pts);
        return;
    }
    std::vector<_FPOINT> run;
    for (size_t i = 0; i < pts.size(); ++i) {
        // A run takes in the points on both ends of its visible segments. With codes 0, 0, 0, 1, 1
        // the first run is points 0 to 3, so the line is drawn across the clip's edge and not
        // stopped short of it. Runs of fewer than three points are not added.
        const bool visiblePair = i + 1 < pts.size() && !(codes[i] & codes[i + 1]);
        if (visiblePair || !run.empty()) run.push_back(pts[i]);
        if (!visiblePair && !run.empty()) {
            if (run.size() >= 3) AddPolylineFrom(part, width, 0x10000, partIndex, lineIndex, run);
            run.clear();
        }
    }
}

std::vector<_FPOINT> LineSymbolEngine::VWaveSamples(double vl, double cicle, double hl, double sang)
{
    const double a = vl / 2;
    const double f = Wrap(sang);
    // Start and end phases are wrapped because Zig is defined for one turn. The zigzag needs just
    // its corners: the start, the crests half a cycle apart, and the end.
    const double g = Wrap(f + kTwoPi * hl / cicle);
    std::vector<_FPOINT> local{_FPOINT(-hl / 2, Zig(f, a), 0)};
    // o is the phase of the first crest after the start: the top at pi / 2, the bottom at 3 pi /
    // 2, or the top of the next turn. With cicle 4, hl 10 and phase 0, the first crest lies a
    // quarter cycle in, at x = -4, and is a top.
    double o = kPi / 2;
    if (f >= kPi / 2 && f < 3 * kPi / 2) o = 3 * kPi / 2;
    const double m = -hl / 2 + ((f >= 3 * kPi / 2 ? o + kTwoPi : o) - f) * cicle / kTwoPi;
    bool up = o == kPi / 2;
    for (int32_t k = 0; int32_t(local.size()) < kMaxWavePoints; ++k) {
        const double x = m + k * cicle / 2;
        if (x >= hl / 2) break;
        local.emplace_back(x, up ? a : -a, 0);
        up = !up;
        if (x + cicle / 4 > -m) break;
    }
    local.emplace_back(hl / 2, Zig(g, a), 0);
    for (_FPOINT& q : local) q.x += hl / 2;
    return local;
}

void LineSymbolEngine::DrawVWave(const PART& part, const LinePosition& pos, const ShapeLine& line, int32_t pi,
                                 int32_t li)
{
    const double vl = part.Values[0], cicle = part.Values[1], hl = part.Values[2], w = part.Values[3];
    if (!(hl > 0) || !(w > 0) || !(vl > 0) || !(cicle > 0)) return;
    VWaveSamplesToList(part, pos, line, pi, li);
}

void LineSymbolEngine::DrawVWaveSpan(const SLINE& stroke, const PART& part, const ShapeLine& line, int32_t pi,
                                     int32_t li)
{
    const double vl = part.Values[0], cicle = part.Values[1], w = part.Values[3];
    if (!(vl > 0) || !(cicle > 0) || w == 0) return;
    double available = 0;
    const double stretch = RepeatCount(line, stroke, cicle, &available, nullptr, nullptr);
    if (!(stretch > 0)) {
        SetStretch(1.0);
        return;
    }
    SetStretch(stretch);
    // Plain names: a lambda may not take structured bindings everywhere.
    const std::pair<double, double> scale = Scale();
    const double sx = scale.first, sy = scale.second;
    LinePosition at = AtVertex(line, 0);
    WalkLength(line, at, ToUnitsStretched(stroke.STP_LEN));
    const double f = Wrap(part.Values[4] * kRad);
    // Takes the position by reference, so each call uses the place the last walk reached.
    const auto place = [&](double y) { return PlacePoint(0, y, At(at), LineDirectionAt(line, at), sx, sy); };
    std::vector<_FPOINT> pts{place(Zig(f, vl / 2))};
    // Corners at every quarter cycle from the first quarter phase past the
    // start: on the line at 0 and pi, at the crests at pi/2 and 3 pi/2.
    double corner = std::ceil(f / (kPi / 2) - 1e-12) * (kPi / 2);
    double walk = ToUnitsStretched((corner - f) / kTwoPi * cicle);
    const double quarter = ToUnitsStretched(cicle / 4);
    double covered = walk;
    while (int32_t(pts.size()) < kMaxWavePoints && covered <= available && quarter > 0) {
        if (walk > 0 && !WalkLength(line, at, walk)) break;
        corner = Wrap(corner);
        // A start that is itself a corner has been stored already, and this test keeps it from
        // going in twice. The corners on the line add nothing on a straight stretch but hold the
        // zigzag to the line where it bends.
        if (walk > 0 || pts.size() > 1 || corner != f) pts.push_back(place(Zig(corner, vl / 2)));
        corner += kPi / 2;
        walk = quarter;
        covered += quarter;
    }
    // The last point closes the zigzag where the available length ends,
    // with the phase the wave has there.
    LinePosition last = AtVertex(line, 0);
    // Measured again from the start, because the position above stopped at the last corner. With a
    // cycle of 8 units, 5 available and phase 0, corners lie at 0, 2 and 4; the end at 5 has phase
    // 5 pi / 4 and half the amplitude, below the line.
    WalkLength(line, last, ToUnitsStretched(stroke.STP_LEN) + std::max(available, 0.0));
    const double endPhase = Wrap(f + kTwoPi * std::max(available, 0.0) / (ToUnitsStretched(cicle)));
    const _FPOINT end = PlacePoint(0, Zig(endPhase, vl / 2), At(last), LineDirectionAt(line, last), sx, sy);
    if (pts.empty() || pts.back().x != end.x || pts.back().y != end.y) pts.push_back(end);
    if (pts.size() >= 2) AddPolylineFrom(part, w, 0x10000, pi, li, pts);
    SetStretch(1.0);
}

void LineSymbolEngine::DrawArcPart(const PART& part, const LinePosition& pos, const ShapeLine& line,
                                   int32_t pi, int32_t li)
{
    const double l = part.Values[0], w = part.Values[1];
    if (!(l > 0)) return;
    // The radius is converted here, so the points below are already in frame units and are placed
    // with scale 1. The other figures stay in definition units and are scaled as they are placed.
    // The repeat's stretch does not change an arc.
    const double r = ToUnits(l);
    if (!(r > 0)) return;
    std::vector<_FPOINT> local;
    ArcPoints(r, part.Values[2] * kRad, part.Values[3] * kRad, local);
    if (local.empty()) return;
    const double angle = LineDirectionAt(line, pos);
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : local) {
        const _FPOINT p = PlacePoint(q.x, q.y, At(pos), angle, 1, 1);
        if (!pts.empty() && pts.back().x == p.x && pts.back().y == p.y) continue;
        pts.push_back(p);
    }
    AddArcShape(part, w, pi, li, pts);
}

void LineSymbolEngine::AddArcShape(const PART& part, double w, int32_t pi, int32_t li,
                                   std::vector<_FPOINT>& pts)
{
    if (pts.empty()) return;
    // A positive width draws the arc as an open line. Otherwise it is closed by repeating its
    // first point, which joins the ends with a straight edge, and filled. The caller's list is
    // changed by that.
    if (w > 0) {
        AddPolylineFrom(part, w, 0x10000, pi, li, pts);
    } else {
        pts.push_back(pts.front());
        AddFillFrom(part, pi, li, pts);
    }
}

void LineSymbolEngine::DrawUserPhase(const PART& part, const LinePosition& pos, const ShapeLine& line,
                                     int32_t pi, int32_t li)
{
    // The value is the figure's number, rounded because values are stored as doubles. A number
    // missing from the current symbol list draws nothing.
    const USRPHASE* phase = FindUserPhase(list_, RoundToInt(part.Values[0]));
    if (!phase) return;
    const double angle = line.PointCount >= 2 ? LineDirectionAt(line, pos) : 0;
    const auto [sx, sy] = Scale();
    for (const USRLINE& u : phase->Lines) {
        // Damaged or empty elements are passed over one by one, so the rest of the figure still
        // appears.
        if (u.Points.size() < 2 || !(u.W > 0)) continue;
        std::vector<_FPOINT> pts;
        for (const _FPOINT& q : u.Points) pts.push_back(PlacePoint(q.x, q.y, At(pos), angle, sx, sy));
        AddPolylineFrom(part, u.W, 0x10000, pi, li, pts);
    }
    for (const USRCIRCLE& c : phase->Circles) {
        if (c.Points.empty() || !(c.W > 0)) continue;
        std::vector<_FPOINT> pts;
        for (const _FPOINT& q : c.Points) pts.push_back(PlacePoint(q.x, q.y, At(pos), angle, sx, sy));
        AddCircleFrom(part, c.W, c.L, c.L, pi, li, pts);
    }
}

double LineSymbolEngine::UnitGrain() const
{
    const CoordInfo* frame = GetBinding().Frame;
    // The distance within which a position counts as lying on a vertex. In a plane frame one unit
    // serves; a conversion that gives no usable length falls back to 1 as well.
    if (projected_ || (frame && !frame->IsDegree())) return 1;
    // Degrees, or a sample's millimetres: a whole unit is far more than a
    // metre; the length of a metre on a 1:25,000 chart instead.
    const double g = ToUnits(kUnitGrainMm);
    return g > 0 && std::isfinite(g) ? g : 1;
}

bool LineSymbolEngine::NearVertex(const ShapeLine& line, const LinePosition& pos) const
{
    const _FPOINT* p = ShapeLineData(line);
    const double g = UnitGrain();
    // Tests a box and not a circle, and looks at every vertex, so it also answers yes where the
    // line passes close to one of its own vertices further along.
    for (int32_t i = 0; i < line.PointCount; ++i)
        if (std::fabs(p[i].x - pos.x) < g && std::fabs(p[i].y - pos.y) < g) return true;
    return false;
}

void LineSymbolEngine::DrawNormalLine(const PART& part, const LinePosition& pos, const ShapeLine& line,
                                      int32_t pi, int32_t li)
{
    const double w = part.Values[0], l = part.Values[1];
    if (!(l > 0) || !(w > 0)) return;
    double angle = 0;
    // At a vertex two segments meet, and the perpendicular of either would lean to one side, so
    // the bisector is used. The part's third value turns it by half a turn; it is cut to an
    // integer first, so 0.5 counts as 0.
    if (NearVertex(line, pos)) {
        angle = VertexBisector(line, pos);
        if (int32_t(part.Values[2]) != 0) angle += kPi;
    } else {
        angle = LineDirectionAt(line, pos) + kPi / 2;
    }
    const auto [sx, sy] = Scale();
    _FPOINT a, b;
    // The offset 0 makes the stroke begin on the line and stand out to one side.
    StrokeEnds(At(pos), angle, l, 0, sx, sy, a, b);
    AddPolylineFrom(part, w, 0x10000, pi, li, {a, b});
}
