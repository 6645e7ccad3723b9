// The overlap control of line symbols' repeat parts: marks of the shapes
// each part placed, the push along the line while they overlap, and the
// shifted start of "BP" segments.
#include <algorithm>
#include <cmath>

#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_overlap.h"
#include "common/sym/symbol_records.h"

namespace {

// The mark's ranges held within the list's counts: a list drawn and
// emptied on the way (it grew past its limit) leaves nothing to check.
struct Ranges {
    // Half-open index ranges into the shape store, the end not included: l for lines, c for
    // circles, f for polygons. A range whose end is not above its start runs no loop, so an empty
    // range needs no special case.
    int32_t l0, l1, c0, c1, f0, f1;
};

Ranges Within(const PartMark& m, SymbolElementStore& s)
{
    // With LineFirst 5, LineEnd 8 and only 2 lines left in the store, both ends clamp to 2 and the
    // line loops run zero times instead of indexing past the list.
    const auto lim = [](int32_t v, int32_t n) { return std::clamp(v, 0, n); };
    const int32_t nl = s.GetLineCount(), nc = s.GetCircleCount(), nf = s.GetPolygonCount();
    return {lim(m.LineFirst, nl), lim(m.LineEnd, nl),      lim(m.CircleFirst, nc),
            lim(m.CircleEnd, nc), lim(m.PolygonFirst, nf), lim(m.PolygonEnd, nf)};
}

FRect Union(const FRect& a, const FRect& b)
{
    return FRect(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1));
}

}  // namespace

// Has to run before the part draws: the counts at this moment become the first indices of whatever
// the part adds. A null mark selects defaultMark_, as in the other mark methods.
void LineSymbolEngine::BeginMark(int32_t code, const LinePosition& pos, PartMark* mark)
{
    PartMark& m = mark ? *mark : defaultMark_;
    // Field by field: the whole record assigned at once costs a string store.
    const SymbolElementStore* s = GetBinding().Shapes;
    m.Code = code;
    m.Value = 0;
    m.LineFirst = s ? s->GetLineCount() : 0;
    m.CircleFirst = s ? s->GetCircleCount() : 0;
    m.PolygonFirst = s ? s->GetPolygonCount() : 0;
    // Ends of 0 leave the mark covering nothing until AvoidOverlap sets them from the counts after
    // the part has drawn.
    m.LineEnd = m.CircleEnd = m.PolygonEnd = 0;
    m.Bounds = FRect();
    m.X = pos.x, m.Y = pos.y, m.Segment = pos.Segment;
}

void LineSymbolEngine::MarkBounds(PartMark* mark)
{
    PartMark& m = mark ? *mark : defaultMark_;
    SymbolElementStore* s = GetBinding().Shapes;
    m.Bounds = FRect();
    if (!s) return;
    const double unit = ToUnits(1.0);
    const Ranges r = Within(m, *s);
    // The first box replaces the default rectangle instead of being merged with it, which would
    // stretch the bounds towards a place no shape covers.
    bool first = true;
    const auto add = [&](const FRect& b) {
        m.Bounds = first ? b : Union(m.Bounds, b);
        first = false;
    };
    // Each shape's own box is computed anew before it is merged, because ShiftMarked moves the
    // points and leaves the boxes as they were.
    for (int32_t i = r.l0; i < r.l1; ++i) ShapeLineBounds(s->Line(i), unit), add(s->Line(i).Bounds);
    for (int32_t i = r.c0; i < r.c1; ++i) ShapeCircleBounds(s->Circle(i), unit), add(s->Circle(i).Bounds);
    for (int32_t i = r.f0; i < r.f1; ++i) ShapePolygonBounds(s->Polygon(i)), add(s->Polygon(i).Bounds);
}

// Moves x and y of the marked points and keeps z. Neither the shapes' boxes nor mark Bounds
// follow, so MarkBounds has to run before the next overlap test.
void LineSymbolEngine::ShiftMarked(double dx, double dy, PartMark* mark)
{
    PartMark& m = mark ? *mark : defaultMark_;
    SymbolElementStore* s = GetBinding().Shapes;
    if (!s) return;
    const Ranges r = Within(m, *s);
    const auto shift = [dx, dy](_FPOINT* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i) p[i].x += dx, p[i].y += dy;
    };
    for (int32_t i = r.l0; i < r.l1; ++i) shift(ShapeLinePoints(s->Line(i), 0), s->Line(i).PointCount);
    for (int32_t i = r.c0; i < r.c1; ++i) shift(ShapeCirclePoints(s->Circle(i), 0), s->Circle(i).CenterCount);
    for (int32_t i = r.f0; i < r.f1; ++i)
        shift(ShapePolygonPoints(s->Polygon(i), 0), s->Polygon(i).VertexCount);
}

void LineSymbolEngine::DropMarked(PartMark* mark)
{
    PartMark& m = mark ? *mark : defaultMark_;
    // Needs just the first indices, so it also works on a mark whose ends were never set, such as
    // the trial mark in FindSegmentShift.
    if (SymbolElementStore* s = GetBinding().Shapes) s->DropFrom(m.LineFirst, m.CircleFirst, m.PolygonFirst);
}

int LineSymbolEngine::OverlapsMarks(const SLINE& stroke, const ShapeLine& line, const LinePosition& pos,
                                    const PartMark& mark)
{
    const int32_t chk = ChkOf(stroke);
    // Bit 0x2 asks for clearance from parts already recorded, bit 0x4 for clearance from the base
    // line. With both set, either overlap is enough to go on pushing.
    if ((chk & 0x2) && OverlapsEarlierMarks(mark)) return 1;
    if ((chk & 0x4) && OverlapsBaseLine(line, pos, mark)) return 1;
    return 0;
}

int LineSymbolEngine::OverlapsEarlierMarks(const PartMark& mark)
{
    SymbolElementStore* s = GetBinding().Shapes;
    if (!s) return 0;
    const double m = ToUnitsStretched(1.0), g = UnitGrain();
    const Ranges a = Within(mark, *s);
    // Goes from the newest mark back. The mark under test is not in this list yet, as AvoidOverlap
    // records it after its pushing ends, so a part is not compared with itself.
    for (int32_t k = s->GetCheckCount() - 1; k >= 0; --k) {
        const PartMark& e = s->Check(k);
        // The cheap box test spares most pairs the shape-by-shape tests below, and it relies on
        // mark.Bounds being current.
        if (RectsDisjoint(mark.Bounds, e.Bounds)) continue;
        const Ranges b = Within(e, *s);
        for (int32_t i = a.l0; i < a.l1; ++i) {
            const ShapeLine& l = s->Line(i);
            for (int32_t j = b.l0; j < b.l1; ++j)
                if (PolylinesOverlap(l, s->Line(j), nullptr, m, g)) return 1;
            for (int32_t j = b.c0; j < b.c1; ++j)
                if (PolylineTouchesCircles(l, s->Circle(j), m)) return 1;
            for (int32_t j = b.f0; j < b.f1; ++j)
                if (PolylineOverlapsFill(l, s->Polygon(j), nullptr, m, g)) return 1;
        }
        for (int32_t i = a.c0; i < a.c1; ++i) {
            const ShapeCircle& c = s->Circle(i);
            for (int32_t j = b.l0; j < b.l1; ++j)
                if (CirclesTouchPolyline(c, s->Line(j), m)) return 1;
            for (int32_t j = b.c0; j < b.c1; ++j)
                if (CirclesOverlap(c, s->Circle(j), m)) return 1;
            for (int32_t j = b.f0; j < b.f1; ++j)
                if (CirclesInFill(c, s->Polygon(j))) return 1;
        }
        for (int32_t i = a.f0; i < a.f1; ++i) {
            const ShapePolygon& f = s->Polygon(i);
            for (int32_t j = b.l0; j < b.l1; ++j)
                if (FillOverlapsPolyline(f, s->Line(j), nullptr, m, g)) return 1;
            for (int32_t j = b.c0; j < b.c1; ++j)
                if (FillContainsCircles(f, s->Circle(j))) return 1;
            for (int32_t j = b.f0; j < b.f1; ++j)
                if (FillsOverlap(f, s->Polygon(j), nullptr, g)) return 1;
        }
    }
    return 0;
}

int LineSymbolEngine::OverlapsBaseLine(const ShapeLine& line, const LinePosition& pos, const PartMark& mark)
{
    SymbolElementStore* s = GetBinding().Shapes;
    if (!s) return 0;
    const double m = ToUnitsStretched(1.0), g = UnitGrain();
    // The part's own position is handed to the line test as a point to leave out, so a tick that
    // starts on the line does not count as overlapping it. Circles and fills get no such
    // exception: a circle centred on the line touches it.
    const _FPOINT at(pos.x, pos.y, 0);
    const Ranges a = Within(mark, *s);
    for (int32_t i = a.l0; i < a.l1; ++i)
        if (PolylinesOverlap(s->Line(i), line, &at, m, g)) return 1;
    for (int32_t i = a.c0; i < a.c1; ++i)
        if (CirclesTouchPolyline(s->Circle(i), line, m)) return 1;
    for (int32_t i = a.f0; i < a.f1; ++i)
        if (FillOverlapsPolyline(s->Polygon(i), line, nullptr, m, g)) return 1;
    return 0;
}

// Returns 1 when the part was pushed and kept. 0 stands for the other outcomes: unchecked, nothing
// placed, already clear, or dropped. pos is changed in place, so the next repeat goes on from
// where the pushing ended, also after a drop.
int LineSymbolEngine::AvoidOverlap(const SLINE& stroke, const PART& part, LinePosition& pos,
                                   const ShapeLine& line, PartMark* mark, int32_t sinDev)
{
    const int32_t chk = ChkOf(stroke);
    if (chk == 0) return 0;
    SymbolElementStore* s = GetBinding().Shapes;
    if (!s) return 0;
    PartMark& m = mark ? *mark : defaultMark_;
    const auto setEnds = [&] {
        m.LineEnd = s->GetLineCount(), m.CircleEnd = s->GetCircleCount(), m.PolygonEnd = s->GetPolygonCount();
    };
    // Nothing placed (a positioning part), or the list was drawn and
    // emptied under the part.
    if (s->GetLineCount() <= m.LineFirst && s->GetCircleCount() <= m.CircleFirst &&
        s->GetPolygonCount() <= m.PolygonFirst)
        return 0;
    setEnds();
    MarkBounds(&m);
    int moved = 0;
    // The first recorded part is not pushed, not even for the base line bit, since there is no
    // earlier mark. Bit 0x1 skips the push as well, yet the part is still recorded below, which
    // gives the next segment's trial something to test against.
    if (s->GetCheckCount() > 0 && !(chk & 0x1)) {
        const double step = ToUnits(kPushStepMm);
        for (int32_t n = 0; OverlapsMarks(stroke, line, pos, m); ++n) {
            // WalkLine overwrites pos, so the old position is kept to work out the shift and to
            // notice a change of segment.
            const LinePosition before = pos;
            bool ok = n < kMaxPushSteps && step > 0 && WalkLine(line, pos, step);
            // Close to a vertex two more steps are added to the one just made: steps of 0.1 become
            // 0.3 there.
            if (ok && NearVertex(line, pos)) ok = WalkLine(line, pos, 2 * step);
            if (!ok) {
                DropMarked(&m);
                return 0;
            }
            if (pos.Segment == before.Segment) {
                ShiftMarked(pos.x - before.x, pos.y - before.y, &m);
            } else {
                // Past a vertex the part is made afresh, turned to the new
                // segment.
                DropMarked(&m);
                // Dropping took the store back to the mark's first indices, so the new shapes
                // begin at the same places and just the ends have to be set again. The part index
                // passed is -1.
                ExecPart(stroke, part, pos, line, -1, -1, sinDev);
                setEnds();
            }
            MarkBounds(&m);
            moved = 1;
        }
    }
    if (PartMark* kept = s->MarkAt(-1)) *kept = m;
    return moved;
}

int LineSymbolEngine::FindSegmentShift(const SLINE& stroke, const _FPOINT& start, const _FPOINT& end,
                                       _FPOINT& newStart, int32_t sinDev)
{
    newStart = start;
    if (!(stroke.CHK_F & 0x1)) return 0;
    SymbolElementStore* s = GetBinding().Shapes;
    if (!s) return 1;
    const int32_t keep = trialChk_;
    // Bit 0x1 is taken out because AvoidOverlap would not push with it set. CHK_F 5 gives 4 and 7
    // gives 6, while 1 alone falls back to 2, clearance from earlier parts.
    trialChk_ = (stroke.CHK_F & 0x6) ? (stroke.CHK_F & ~0x1) : 0x2;
    LinePosition pos;
    pos.x = start.x, pos.y = start.y, pos.Segment = 0;
    PartMark trial;
    BeginMark(0, pos, &trial);
    ShapeLine seg;
    if (_FPOINT* p = ShapeLinePoints(seg, 2)) {
        p[0] = _FPOINT(start.x, start.y, 1);
        p[1] = _FPOINT(end.x, end.y, 2);
        ShapeLineBounds(seg, 1);
        const auto run = [&](const std::vector<int32_t>& list) {
            for (int32_t i : list)
                if (i >= 0 && size_t(i) < stroke.Parts.size())
                    ExecPart(stroke, stroke.Parts[size_t(i)], pos, seg, -1, -1, sinDev);
        };
        run(stroke.LIN);
        run(stroke.STP);
        // The first repeat part that had to be pushed decides the shift. With circles needing 0.8
        // clearance, one at (3, 0) and a segment starting at (3.5, 0), a push of 0.6 leaves 0.78
        // and 0.7 leaves 0.86, so the new start is (3.5, 0.7).
        for (int32_t i : stroke.RPT) {
            if (i < 0 || size_t(i) >= stroke.Parts.size()) continue;
            const PART& part = stroke.Parts[size_t(i)];
            PartMark second;
            BeginMark(part.Code, pos, &second);
            const LinePosition from = pos;
            ExecPart(stroke, part, pos, seg, -1, -1, sinDev);
            if (AvoidOverlap(stroke, part, pos, seg, &second, sinDev) == 1) {
                newStart = _FPOINT(start.x + pos.x - from.x, start.y + pos.y - from.y, start.z);
                break;
            }
        }
    }
    ShapeLineFree(seg);
    // The trial's shapes go, and so do all marks, including those of earlier segments that the
    // trial was tested against. The real parts of this segment then start with an empty list.
    DropMarked(&trial);
    s->ClearChecks();
    trialChk_ = keep;
    return 1;
}

void LineSymbolEngine::PrepareSegment(const SLINE& stroke, const _FPOINT& a, const _FPOINT& b,
                                      ShapeLine& segment, int32_t sinDev)
{
    _FPOINT start;
    // The trial runs before the point count is looked at, so the marks are emptied for a segment
    // without points too.
    if (!FindSegmentShift(stroke, a, b, start, sinDev) || segment.PointCount < 1) return;
    _FPOINT* p = ShapeLinePoints(segment, 0);
    p[0].x = start.x, p[0].y = start.y;
}
