// The pieces of a line symbol's run that lay a stroke's parts out along the
// line: start, repeat, end and extra parts with their spacing, the base
// line in the margins, strokes that restart at every vertex, and the
// geometry they use (nearest segment, stretch between two positions).

#include <algorithm>
#include <cmath>
#include <new>

#include "common/sym/symbol_records.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "util/gfx/zu_geom.h"

namespace {

using namespace SymbolDrawMode;

// Measures in the plane only: z carries a vertex mark, not a height, so it must stay out of
// lengths.
double Dist(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Compares exactly, with no tolerance, so two points a rounding error apart count as different.
bool SameXY(const _FPOINT& a, double x, double y) { return a.x == x && a.y == y; }

// Copies points into a line of its own storage.
void SetPoints(ShapeLine& line, const std::vector<_FPOINT>& points)
{
    // The old storage goes first, so an empty list leaves an empty line; RunStroke relies on that
    // when it tests a margin for two points.
    ShapeLineFree(line);
    line.PointCount = 0;
    if (points.empty()) return;
    _FPOINT* out = ShapeLinePoints(line, int32_t(points.size()));
    if (out) std::copy(points.begin(), points.end(), out);
}

// The point at distance d along the line (d within its length): the
// segment and the point.
void PointAt(const ShapeLine& line, double d, int32_t* segment, _FPOINT* at)
{
    const _FPOINT* p = ShapeLineData(line);
    double walked = 0;
    for (int32_t i = 0; i + 1 < line.PointCount; ++i) {
        const double len = Dist(p[i], p[i + 1]);
        // The last segment takes whatever distance is left, so a d that rounding pushed just past
        // the length still gives the end point. On (0,0)-(60,0)-(60,40), d = 70 passes the first
        // 60, then t = 10 / 40 gives (60,10) on segment 1.
        if (walked + len >= d || i + 2 == line.PointCount) {
            // A segment of zero length would divide by zero, so its start is taken.
            const double t = len > 0 ? std::clamp((d - walked) / len, 0.0, 1.0) : 0;
            *segment = i;
            *at = _FPOINT(p[i].x + t * (p[i + 1].x - p[i].x), p[i].y + t * (p[i + 1].y - p[i].y), 0);
            return;
        }
        walked += len;
    }
    *segment = 0;
    *at = line.PointCount > 0 ? _FPOINT(p[0].x, p[0].y, 0) : _FPOINT();
}

// The points of the line between the distances a <= b from its start; the
// vertices keep their marks, cut points have none.
std::vector<_FPOINT> Piece(const ShapeLine& line, double a, double b)
{
    std::vector<_FPOINT> out;
    // Written as a negation so that a NaN distance also gives no piece. A margin of width 0 ends
    // here and comes out empty.
    if (!(b > a)) return out;
    const _FPOINT* p = ShapeLineData(line);
    int32_t sa = 0, sb = 0;
    _FPOINT pa, pb;
    PointAt(line, a, &sa, &pa);
    PointAt(line, b, &sb, &pb);
    // A piece that starts at the line's first point takes over its mark, which RunStroke later
    // reads to tell a real line end from a cut.
    if (SameXY(p[sa], pa.x, pa.y)) pa.z = p[sa].z;
    out.push_back(pa);
    for (int32_t i = sa + 1; i <= sb; ++i)
        if (!SameXY(out.back(), p[i].x, p[i].y)) out.push_back(p[i]);
    // In the same way, a piece that reaches the line's last point keeps the mark of that end.
    if (SameXY(p[sb + 1], pb.x, pb.y)) pb.z = p[sb + 1].z;
    if (!SameXY(out.back(), pb.x, pb.y))
        out.push_back(pb);
    else
        out.back().z = pb.z;
    if (out.size() < 2) out.clear();
    return out;
}

}  // namespace

// Projects p onto the segment, clamps the foot to its ends and returns the squared distance, which
// is enough for comparing. For (0,0)-(10,0) and p = (15,3), t = 1.5 is clamped to 1, the foot is
// (10,0) and the result is 25 + 9 = 34. A segment of zero length uses a as the foot. foot may be
// null.
double NearestPointOnSegment(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, _FPOINT* foot)
{
    _FPOINT f = a;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 > 0) {
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
        f = _FPOINT(a.x + t * dx, a.y + t * dy, 0);
    }
    if (foot) *foot = f;
    return (f.x - p.x) * (f.x - p.x) + (f.y - p.y) * (f.y - p.y);
}

bool IsCalcStroke(const SLINE& stroke) { return (stroke.DRAWMODE & kCalc) != 0; }

// Frees the entries below offsetsReached_ only, so that count must cover each entry that holds
// points.
void SymbolRunner::ResetOffsetLines()
{
    for (int32_t i = 0; i < offsetsReached_; ++i) {
        ShapeLineFree(offsets_[size_t(i)]);
        offsets_[size_t(i)] = ShapeLine();
    }
    offsetsReached_ = 0;
}

double SymbolRunner::LineLength(const ShapeLine& line)
{
    const _FPOINT* p = ShapeLineData(line);
    double len = 0;
    for (int32_t i = 0; i + 1 < line.PointCount; ++i) len += Dist(p[i], p[i + 1]);
    return len;
}

// Finds the point of the line closest to the cursor and returns its segment. Only the cursor's
// position and Segment are read; out receives the foot. If there is no segment to search, out
// keeps its former values.
int SymbolRunner::FindNearestSegment(const LineCursor& cursor, const ShapeLine& line, LineCursor& out) const
{
    int32_t first = 0, end = line.PointCount - 1;  // end excluded
    // A positive range limits the search to segments near the cursor's own, which also keeps it
    // from jumping to a distant part of a line that bends back. Range 2 around segment 5 covers
    // segments 3 to 6, since the upper bound is excluded. Zero or a negative range searches the
    // whole line.
    if (searchRange_ > 0) {
        first = std::max(0, cursor.Segment - searchRange_);
        end = std::min(line.PointCount - 1, cursor.Segment + searchRange_);
    }
    const _FPOINT* p = ShapeLineData(line);
    const _FPOINT at(cursor.x, cursor.y, 0);
    double best = 0;
    for (int32_t i = first; i < end; ++i) {
        _FPOINT foot;
        const double d = NearestPointOnSegment(p[i], p[i + 1], at, &foot);
        // The strict comparison keeps the earlier segment on a tie: a cursor above the vertex
        // between segments 6 and 7 yields 6.
        if (i == first || d < best) {
            best = d;
            out.x = foot.x, out.y = foot.y, out.Segment = i;
        }
    }
    return out.Segment;
}

// Snaps both positions to the line and collects the points between them; a null position stands
// for that end of the line. The result lives in members that the next call overwrites, so callers
// must use or copy it first and must not free it. It holds a single point when both positions
// coincide.
const ShapeLine* SymbolRunner::ExtractStretch(const LineCursor* from, const LineCursor* to,
                                              const ShapeLine& line)
{
    if (line.PointCount < 2) return nullptr;
    const _FPOINT* p = ShapeLineData(line);
    LineCursor a, b;
    if (from) {
        FindNearestSegment(*from, line, a);
    } else {
        a.x = p[0].x, a.y = p[0].y, a.Segment = 0;
    }
    if (to) {
        FindNearestSegment(*to, line, b);
    } else {
        b.x = p[line.PointCount - 1].x, b.y = p[line.PointCount - 1].y, b.Segment = line.PointCount - 2;
    }
    // Room for both ends, the vertices between them and one spare. The max keeps the size valid if
    // the end lies on an earlier segment than the start.
    const size_t needed = size_t(std::max(0, b.Segment - a.Segment) + 3);
    if (stretchPoints_.size() < needed) {
        try {
            stretchPoints_.resize(needed + 256);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    _FPOINT* out = stretchPoints_.data();
    int32_t n = 0;
    // A start lying on the vertex that closes its segment is left to the loop or the end point
    // below, so it isn't written twice.
    if (!SameXY(p[a.Segment + 1], a.x, a.y)) out[n++] = _FPOINT(a.x, a.y, 0);
    for (int32_t i = a.Segment + 1; i <= b.Segment; ++i)
        if (n == 0 || !SameXY(out[n - 1], p[i].x, p[i].y)) out[n++] = _FPOINT(p[i].x, p[i].y, 0);
    if (n == 0 || !SameXY(out[n - 1], b.x, b.y)) out[n++] = _FPOINT(b.x, b.y, 0);
    stretchLine_ = ShapeLine();
    stretchLine_.HeapPoints = out;  // the buffer's own: never freed through the record
    stretchLine_.PointCount = n;
    return &stretchLine_;
}

// Walks the cursor along the line, backwards for a negative length, and returns 1 if the whole
// length was covered. If the line ends first, the cursor stays at that end and the result is 0. On
// a 100 mm line, moves of 45 reach 45 and 90; the third stops at 100 with 35 left and returns 0.
// The length -1.0 is a marker that succeeds without moving.
int SymbolRunner::AdvanceCursor(const ShapeLine& line, LineCursor& cursor, double length) const
{
    if (length == -1.0) return 1;
    if (line.PointCount < 2) return 0;
    const _FPOINT* p = ShapeLineData(line);
    // Keeps both end points of the segment inside the array, whatever the cursor held.
    int32_t seg = std::clamp(cursor.Segment, 0, line.PointCount - 2);
    _FPOINT at(cursor.x, cursor.y, 0);
    double left = std::fabs(length);
    // A move that ends within a hair of a vertex still counts as made.
    const double tolerance = 1e-9 * std::max(1.0, LineLength(line));
    if (length >= 0) {
        while (true) {
            const double d = Dist(at, p[seg + 1]);
            if (left <= d) {
                const double t = d > 0 ? left / d : 0;
                at = _FPOINT(at.x + t * (p[seg + 1].x - at.x), at.y + t * (p[seg + 1].y - at.y), 0);
                left = 0;
                break;
            }
            left -= d;
            at = p[seg + 1];
            // Leaves before seg is raised, so the stored segment always has an end point.
            if (seg + 2 >= line.PointCount) break;
            ++seg;
        }
    } else {
        while (true) {
            const double d = Dist(at, p[seg]);
            if (left <= d) {
                const double t = d > 0 ? left / d : 0;
                at = _FPOINT(at.x + t * (p[seg].x - at.x), at.y + t * (p[seg].y - at.y), 0);
                left = 0;
                break;
            }
            left -= d;
            at = p[seg];
            if (seg == 0) break;
            --seg;
        }
    }
    cursor.x = at.x, cursor.y = at.y, cursor.Segment = seg;
    return left <= tolerance ? 1 : 0;
}

// Works out how many repeats fit between the start and end lengths and returns the factor by which
// to stretch them. At 100 mm and a pitch of 30, kKahen gives 3 repeats stretched by 100/90 with
// nothing left over; the other modes give 3 at factor 1 and a remainder of 10. A return of 0 means
// there is no room.
double SymbolRunner::RepeatLayout(const ShapeLine& line, const SLINE& stroke, double repeatLength,
                                  double* available, double* remainder, int32_t* count) const
{
    const double avail = LineLength(line) - PaperToSymbol(stroke.STP_LEN) - PaperToSymbol(stroke.EDP_LEN);
    if (available) *available = avail;
    // The marker leaves count and remainder untouched, so a caller must set them beforehand.
    if (repeatLength == -1.0) return 1.0;
    const double pitch = PaperToSymbol(repeatLength);
    if (!(pitch > 0) || !(avail > 0)) {
        if (count) *count = 0;
        if (remainder) *remainder = std::max(avail, 0.0);
        return 0;
    }
    const double q = avail / pitch;
    if (stroke.DRAWMODE & kKahen) {
        double whole = std::floor(q);
        if (q - whole > 0.5) whole += 1;  // exactly one half does not round up
        // At least one repeat is made, even if it has to shrink: a pitch of 200 on 100 mm gives
        // one at factor 0.5. The upper limit keeps the conversion to int32_t defined.
        const int32_t n = int32_t(std::clamp(whole, 1.0, double(INT32_MAX)));
        if (count) *count = n;
        if (remainder) *remainder = 0;
        return avail / (pitch * n);
    }
    const double whole = std::floor(q);
    if (count) *count = int32_t(std::min(whole, double(INT32_MAX)));
    if (remainder) *remainder = (q - whole) * pitch;
    return 1.0;
}

// Cuts the line into head margin, body and tail margin. With 5 and 5 on 100 mm, they cover 0-5,
// 5-95 and 95-100. If the margins exceed the length it returns false and leaves the outputs as
// they were.
bool SymbolRunner::SplitLine(const ShapeLine& line, double head, double tail, ShapeLine& body,
                             ShapeLine& headOut, ShapeLine& tailOut)
{
    const double len = LineLength(line);
    head = std::max(head, 0.0), tail = std::max(tail, 0.0);
    if (line.PointCount < 2 || head + tail > len) return false;
    SetPoints(headOut, Piece(line, 0, head));
    SetPoints(body, Piece(line, head, len - tail));
    SetPoints(tailOut, Piece(line, len - tail, len));
    return true;
}

int SymbolRunner::SetSourceLine(const ShapeLine& line)
{
    ShapeLineAssign(source_, ShapeLineData(line), std::max(0, line.PointCount));
    source_.Bounds = line.Bounds;
    return 1;
}

// Runs one part of a stroke. The cursor moves along source, while figures are placed on offset
// through the nearest point there. The result is 0 only when a cursor move runs off the line;
// runList ignores that, but the repeats receive it.
int SymbolRunner::RunLinePart(const SLINE& stroke, const PART& part, LineCursor& cursor,
                              const ShapeLine& source, const ShapeLine& offset, int32_t strokeIndex,
                              int32_t sinDev)
{
    const _FPOINT* p = ShapeLineData(source);
    const auto toStart = [&] {
        if (source.PointCount > 0) cursor.x = p[0].x, cursor.y = p[0].y;
        cursor.Segment = 0;
    };
    // A figure along the stretch that moving on by `length` covers.
    const auto alongStretch = [&](double length) {
        // Both ends are kept as copies because the move changes the cursor. Its result is ignored,
        // so a dash that outruns the line is cut at the line's end rather than dropped.
        LineCursor before = cursor;
        AdvanceCursor(source, cursor, ScaledLength(length));
        LineCursor a = before, b = cursor;
        if (const ShapeLine* s = ExtractStretch(&a, &b, offset))
            RunFigure(nullptr, part, nullptr, s, strokeIndex, sinDev);
    };
    const auto atCursor = [&] {
        LineCursor at;
        FindNearestSegment(cursor, offset, at);
        RunFigure(&stroke, part, &at, nullptr, strokeIndex, sinDev);
    };
    const double v0 = part.Values[0];
    switch (part.Code) {
        case kLineSpc:
            // The marker is passed on unscaled, since AdvanceCursor recognises it only as exactly
            // -1.0.
            return AdvanceCursor(source, cursor, v0 == -1.0 ? -1.0 : ScaledLength(v0));
        case kLineCtp:
            toStart();
            return AdvanceCursor(source, cursor, LineLength(source) / 2 + ScaledLength(v0));
        case kLineStp:
            toStart();
            return AdvanceCursor(source, cursor, ScaledLength(v0));
        case kLineEdp:
            // Walking back needs the last segment, not the last vertex, as the start. On a 100 mm
            // line, a value of 3 lands at 97.
            if (source.PointCount > 0) {
                cursor.x = p[source.PointCount - 1].x, cursor.y = p[source.PointCount - 1].y;
                cursor.Segment = std::max(0, source.PointCount - 2);
            }
            return AdvanceCursor(source, cursor, -ScaledLength(v0));
        case kLineLin:
            if (part.Values[1] == -1.0)
                atCursor();
            else
                alongStretch(part.Values[1]);
            return 1;
        case kLineSwv:
        case kLineVwv:
            if (part.Values[2] == -1.0)
                atCursor();
            else
                alongStretch(part.Values[2]);
            return 1;
        case kLineVln:
        case kLineCrs:
        case kLineCir:
        case kLineTri:
        case kLineBox:
        case kLineArc:
        case kLineUsr:
        case kLineNln:
            // These figures leave the cursor where it is; distance between them has to come from a
            // spacing part.
            atCursor();
            return 1;
        // Draws nothing: the value stays in force for later parts, and AddBaseLine uses it as the
        // colour.
        case 22:
            colorState_ = int32_t(v0);
            return 1;
        case 23:
            capState_ = int32_t(v0);
            return 1;
        default:
            return 1;
    }
}

// Draws a plain line along offset beside the given piece of the source line, to fill a margin that
// holds no repeats. Nothing is added without a shape list or a usable width.
void SymbolRunner::AddBaseLine(const ShapeLine& piece, const ShapeLine& offset, const SLINE& stroke)
{
    if (piece.PointCount < 2 || !binding_.Shapes) return;
    double width = 0;
    // The width comes from the last line-like part in the repeat list, even if that width is 0, in
    // which case no base line is drawn.
    for (auto it = stroke.RPT.rbegin(); it != stroke.RPT.rend(); ++it) {
        if (*it < 0 || size_t(*it) >= stroke.Parts.size()) continue;
        const PART& part = stroke.Parts[size_t(*it)];
        if (part.Code == kLineLin || part.Code == kLineVln || part.Code == kLineNln) {
            width = part.Values[0];
            break;
        }
    }
    if (!(width > 0)) return;
    const _FPOINT* p = ShapeLineData(piece);
    LineCursor first, last, a, b;
    first.x = p[0].x, first.y = p[0].y;
    last.x = p[piece.PointCount - 1].x, last.y = p[piece.PointCount - 1].y;
    last.Segment = std::max(0, offset.PointCount - 2);
    FindNearestSegment(first, offset, a);
    FindNearestSegment(last, offset, b);
    const ShapeLine* stretch = ExtractStretch(&a, &b, offset);
    if (!stretch || stretch->PointCount < 1) return;
    // The shape is added only once the stretch is known, so an empty stretch leaves no record in
    // the list.
    ShapeLine* shape = binding_.Shapes->AddLine();
    if (!shape) return;
    _FPOINT* out = ShapeLinePoints(*shape, stretch->PointCount);
    if (!out) return;
    const _FPOINT* s = ShapeLineData(*stretch);
    // Copied because the stretch lies in the shared buffer that the next ExtractStretch
    // overwrites.
    for (int32_t i = 0; i < stretch->PointCount; ++i) out[i] = _FPOINT(s[i].x, s[i].y, 0);
    shape->Phase = 1;
    shape->LineIndex = -1;
    shape->PartIndex = -1;
    shape->Width = width;
    shape->PenStyle = 0x10200;
    if (colorState_ >= 0) shape->HasColor = 1, shape->Color = colorState_;
}

// Lays out one stroke in a fixed order: LIN, STP, repeats, EDP, ETC. The lists share one cursor,
// and the repeats use their own, so EDP continues from where STP left off unless a part
// repositions it.
void SymbolRunner::RunStroke(const ShapeLine& line, const ShapeLine& offset, const SLINE& stroke,
                             int32_t strokeIndex, int32_t sinDev)
{
    if (line.PointCount < 2) return;
    const _FPOINT* p = ShapeLineData(line);
    LineCursor cursor;
    cursor.x = p[0].x, cursor.y = p[0].y;
    const auto runList = [&](const std::vector<int32_t>& list, const ShapeLine& on) {
        for (int32_t i : list)
            if (i >= 0 && size_t(i) < stroke.Parts.size())
                RunLinePart(stroke, stroke.Parts[size_t(i)], cursor, on, offset, strokeIndex, sinDev);
    };
    runList(stroke.LIN, line);
    runList(stroke.STP, line);
    if (!stroke.RPT.empty()) {
        double available = 0, remainder = 0;
        int32_t count = 0;
        // Has to be set before the repeats run, because it is their scale; it is put back to 1
        // before the end parts.
        stretch_ = RepeatLayout(line, stroke, stroke.RPT_LEN, &available, &remainder, &count);
        const bool yohaku = (stroke.DRAWMODE & kYohaku) != 0;
        if (stretch_ <= 0) {
            if (yohaku) AddBaseLine(line, offset, stroke);
        } else {
            // Decides where the leftover length goes. With 10 left over, kKoteiS puts all 10 at
            // the end, kKoteiC 5 at each end and kKoteiE 10 at the start. In other modes the
            // repeats get the whole line and no margin is drawn.
            double head = 0, tail = 0;
            bool whole = false;
            if (stroke.DRAWMODE & kKoteiS)
                tail = remainder;
            else if (stroke.DRAWMODE & kKoteiC)
                head = tail = remainder / 2;
            else if (stroke.DRAWMODE & kKoteiE)
                head = remainder;
            else
                whole = true;
            ShapeLine body, headLine, tailLine;
            bool split = true;
            if (whole) {
                SetPoints(body, std::vector<_FPOINT>(p, p + line.PointCount));
            } else {
                split = SplitLine(line, head, tail, body, headLine, tailLine);
            }
            if (split && body.PointCount >= 2) {
                const bool kotei = (stroke.DRAWMODE & kKotei) != 0;
                // A margin at the input line's own end needs no base line
                // under a fixed pitch: the line ends there.
                if (headLine.PointCount >= 2 && (yohaku || (kotei && ShapeLineData(headLine)[0].z == 0)))
                    AddBaseLine(headLine, offset, stroke);
                const _FPOINT* bp = ShapeLineData(body);
                LineCursor at;
                at.x = bp[0].x, at.y = bp[0].y;
                // The repeats walk body rather than line, so a part can't run on into the tail
                // margin.
                RunRepeats(stroke, count, at, body, [&](const PART& part, int32_t) {
                    return RunLinePart(stroke, part, at, body, offset, strokeIndex, sinDev);
                });
                if (tailLine.PointCount >= 2 &&
                    (yohaku || (kotei && ShapeLineData(tailLine)[tailLine.PointCount - 1].z == 0)))
                    AddBaseLine(tailLine, offset, stroke);
            } else if (yohaku) {
                AddBaseLine(line, offset, stroke);
            }
            ShapeLineFree(body);
            ShapeLineFree(headLine);
            ShapeLineFree(tailLine);
        }
    }
    // End parts keep their true lengths: an EDP of 10 lands 10 mm before the end even after
    // stretched repeats.
    stretch_ = 1.0;
    runList(stroke.EDP, line);
    runList(stroke.ETC, line);
}

// Without kBp the stroke runs once along source_. With it, each segment of the offset line is
// treated as a line of its own, so the pattern starts afresh at every vertex.
void SymbolRunner::RunStrokeCalc(int32_t strokeIndex, const SLINE& stroke, int32_t sinDev)
{
    if (strokeIndex < 0 || strokeIndex >= kMaxStrokes) return;
    const ShapeLine& offset = offsets_[size_t(strokeIndex)];
    if (!(stroke.DRAWMODE & kBp)) {
        RunStroke(source_, offset, stroke, strokeIndex, sinDev);
        return;
    }
    const _FPOINT* p = ShapeLineData(offset);
    const FRect& clip = binding_.Clip;
    // A clip rectangle without width or height switches the view test off.
    const bool haveClip = clip.x1 - clip.x0 != 0 && clip.y1 - clip.y0 != 0;
    for (int32_t k = 0; k + 1 < offset.PointCount; ++k) {
        // A shared outcode bit puts both ends beyond the same edge, so the segment can't reach the
        // view. With a clip of 0 to 100, (-10,10)-(-10,50) is skipped. This doesn't shift the
        // other segments, as each has its own layout.
        if (haveClip && (ZuGeom::PointOutCode(p[k], clip) & ZuGeom::PointOutCode(p[k + 1], clip))) continue;
        ShapeLine segment;
        _FPOINT* s = ShapeLinePoints(segment, 2);
        // The marks 1 and 2 make both ends count as real line ends, so a fixed pitch draws no base
        // line there unless kYohaku is set.
        s[0] = _FPOINT(p[k].x, p[k].y, 1);
        s[1] = _FPOINT(p[k + 1].x, p[k + 1].y, 2);
        PrepareSegment(stroke, p[k], p[k + 1], segment, sinDev);
        RunStroke(segment, offset, stroke, strokeIndex, sinDev);
        ShapeLineFree(segment);
    }
}
