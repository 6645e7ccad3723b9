// Polygon labels fitted to the shape: the visible pieces of the polygon
// each get a label, laid along a straight stretch of an edge that holds the
// text (along-edge mode) or set on a point inside the piece and outside its
// holes (inside mode); a label that fits nowhere is shrunk or cut at a
// hyphen.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/db/qem_db.h"
#include "engine/geo/line_generalise.h"
#include "engine/geo/poly_mask.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/polygon_fit.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/resolved_label.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Points in the raw outline, counted before simplification. FitLabelAlongEdge tests each long edge
// against the whole ring, so its cost grows with the square of the count: 200 points already mean
// up to some 40,000 intersection tests per attempt.
constexpr int kMaxFittedOutline = 200;

double Degrees(double radians) { return radians * 180 / kPi; }

// A ring with its closing point.
std::vector<_FPOINT> Closed(std::vector<_FPOINT> ring)
{
    // Callers walk rings as pairs k, k + 1 without wrapping round, so the last edge exists only if
    // the first point is repeated. The comparison is exact, and a ring already closed comes back
    // unchanged.
    if (ring.size() >= 2) {
        const _FPOINT& a = ring.front();
        const _FPOINT& b = ring.back();
        if (a.x != b.x || a.y != b.y) ring.push_back(a);
    }
    return ring;
}

double Length(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

_FPOINT Along(const _FPOINT& a, const _FPOINT& b, double t)
{
    return _FPOINT(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0);
}

// PointInPolygonBuf is read here as 1 for strictly inside and 0 for on the boundary, so a point
// that merely touches a hole's edge passes. Holes with fewer than three points are ignored.
bool StrictlyInsideAny(const _FPOINT& p, const std::vector<std::vector<_FPOINT>>& holes)
{
    for (const auto& h : holes)
        if (h.size() >= 3 && ZuGeom::PointInPolygonBuf(p, h.data(), int(h.size())) == 1) return true;
    return false;
}

bool InsideOrOn(const _FPOINT& p, const std::vector<_FPOINT>& ring)
{
    return ZuGeom::PointInPolygonBuf(p, ring.data(), int(ring.size())) >= 0;
}

// Whether segment PQ crosses a hole edge strictly inside both segments.
bool CrossesHole(const _FPOINT& p, const _FPOINT& q, const std::vector<std::vector<_FPOINT>>& holes)
{
    for (const auto& h : holes)
        for (size_t k = 0; k + 1 < h.size(); ++k) {
            // The strict bounds let a line touch a hole's corner or end on its edge. A segment
            // lying wholly within a hole crosses nothing and is not reported, which is why
            // FitLabelAlongEdge also tests its end points with StrictlyInsideAny.
            double t = 0, u = 0;
            if (LineIntersectParams(p, q, h[k], h[k + 1], t, u) && t > 0 && t < 1 && u > 0 && u < 1)
                return true;
        }
    return false;
}

// Two consecutive points of one ring matching two consecutive points of the
// other, either way round, within 0.1 pixel per axis.
bool SharesEdge(const std::vector<_FPOINT>& a, const std::vector<_FPOINT>& b)
{
    const auto same = [](const _FPOINT& p, const _FPOINT& q) {
        return std::abs(p.x - q.x) <= 0.1 && std::abs(p.y - q.y) <= 0.1;
    };
    for (size_t i = 0; i + 1 < a.size(); ++i)
        for (size_t j = 0; j + 1 < b.size(); ++j)
            if ((same(a[i], b[j]) && same(a[i + 1], b[j + 1])) ||
                (same(a[i], b[j + 1]) && same(a[i + 1], b[j])))
                return true;
    return false;
}

std::vector<_FPOINT> Simplified(const std::vector<_FPOINT>& ring, double tolerance)
{
    // The buffer has room for one point more than the input. When the simplifier returns no points
    // the ring is handed back as it was, so callers never get an empty result from a ring that had
    // points.
    std::vector<_FPOINT> out(ring.size() + 1);
    const int n = SimplifyBySector(ring.data(), int32_t(ring.size()), tolerance, out.data());
    if (n <= 0) return ring;
    out.resize(size_t(n));
    return out;
}

// The text cut at its hyphen (the last, or the first with cut mode bit 1),
// the hyphen kept unless cut mode bit 2; empty when there is none.
QString CutAtHyphen(const QString& text, int cutMode)
{
    // With "A-12-7", mode 0 gives "A-12-", mode 1 "A-", mode 2 "A-12" and mode 3 "A". A leading
    // hyphen cut with bit 2 also gives an empty string, which callers treat like a text without a
    // hyphen.
    const qsizetype at = (cutMode & 1) ? text.indexOf(u'-') : text.lastIndexOf(u'-');
    if (at < 0) return QString();
    return text.left((cutMode & 2) ? at : at + 1);
}

}  // namespace

// Solves a + t(b - a) = c + u(d - c) for the infinite lines; callers limit t and u themselves.
// Returns 0 for parallel lines or a zero-length segment and then leaves t and u untouched. For
// (0,0)-(10,0) against (4,-2)-(4,2), den is 40, t is 16/40 = 0.4 and u is 20/40 = 0.5.
int LineIntersectParams(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, double& t,
                        double& u)
{
    const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    if ((rx == 0 && ry == 0) || (sx == 0 && sy == 0)) return 0;
    const double den = rx * sy - ry * sx;
    if (den == 0) return 0;
    const double qx = c.x - a.x, qy = c.y - a.y;
    t = (qx * sy - qy * sx) / den;
    u = (qx * ry - qy * rx) / den;
    return 1;
}

// The side depends on the direction from a to b: for an edge heading towards larger x, a positive
// distance moves it to smaller y and a negative one to larger y. A zero-length segment has no
// normal and is copied unmoved.
void OffsetSegment(const _FPOINT& a, const _FPOINT& b, double distance, _FPOINT& a2, _FPOINT& b2)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len == 0) {
        a2 = a;
        b2 = b;
        return;
    }
    const double ox = dy / len * distance, oy = -dx / len * distance;
    a2 = _FPOINT(a.x + ox, a.y + oy, 0);
    b2 = _FPOINT(b.x + ox, b.y + oy, 0);
}

// Sorts largest first. Areas are compared without sign, so the winding of a piece does not affect
// its rank.
bool LargerAbsArea(const std::vector<_FPOINT>& a, const std::vector<_FPOINT>& b)
{
    return std::abs(ZuGeom::PolygonAreaV(a)) > std::abs(ZuGeom::PolygonAreaV(b));
}

// Each edge at least W long proposes a baseline parallel to itself; the candidates are then scored
// against each other. start and end are written only when 1 is returned, and they keep the
// direction of the ring's edge, which may run against the reading direction.
int QemPaint::FitLabelAlongEdge(const std::vector<_FPOINT>& ringIn, double W, double H, _FPOINT& start,
                                _FPOINT& end, int bandMode,
                                const std::vector<std::vector<_FPOINT>>& holes) const
{
    const std::vector<_FPOINT> ring = Closed(ringIn);
    const int n = int(ring.size());
    // A closed triangle has four points, hence the minimum. Writing the size tests as !(W > 0)
    // also turns away NaN, and zero sizes from a failed measurement end here as "no fit".
    if (n < 4 || !(W > 0) || !(H > 0)) return 0;
    const double nearK = bandMode ? settings_.OVMARGIN1 : settings_.VMARGIN;
    const double farK = bandMode ? settings_.OVMARGIN2 : 1 + settings_.VMARGIN;
    struct Candidate {
        _FPOINT a, b;
    };
    std::vector<Candidate> found;
    std::vector<double> params;
    for (int j = 0; j + 1 < n; ++j) {
        const _FPOINT& p = ring[size_t(j)];
        const _FPOINT& q = ring[size_t(j + 1)];
        if (Length(p, q) < W) continue;
        _FPOINT n0, n1, f0, f1;
        OffsetSegment(p, q, -H * nearK, n0, n1);
        OffsetSegment(p, q, -H * farK, f0, f1);
        if (CrossesHole(n0, n1, holes) || CrossesHole(f0, f1, holes)) continue;
        params.clear();
        // Finds where the far line enters and leaves the ring. t is left unbounded because a
        // crossing beyond the edge's ends still opens or closes an interval; only u must lie on
        // the ring edge.
        for (int k = 0; k + 1 < n; ++k) {
            if (k == j) continue;
            double t = 0, u = 0;
            if (LineIntersectParams(f0, f1, ring[size_t(k)], ring[size_t(k + 1)], t, u) && u >= 0 && u <= 1)
                params.push_back(t);
        }
        std::sort(params.begin(), params.end());
        double best0 = 0, best1 = 0, bestLength = -1;
        // Once sorted, the crossings pair up as stretches inside the ring, and the longest is
        // taken. From -0.5, 0.2, 0.4, 1.3 the pairs measure 0.7 and 0.9, so the second wins and is
        // clamped below to 0.4 to 1, the part alongside the edge.
        for (size_t i = 0; i + 1 < params.size(); i += 2)
            if (params[i + 1] - params[i] > bestLength) {
                bestLength = params[i + 1] - params[i];
                best0 = params[i];
                best1 = params[i + 1];
            }
        if (bestLength < 0) continue;
        best0 = std::clamp(best0, 0.0, 1.0);
        best1 = std::clamp(best1, 0.0, 1.0);
        // The stretch was found on the far line but is applied to the near one, the label's
        // baseline. Both lines are offsets of the same edge, so equal parameters lie opposite each
        // other.
        const _FPOINT a = Along(n0, n1, best0), b = Along(n0, n1, best1);
        if (Length(a, b) < W || StrictlyInsideAny(a, holes) || StrictlyInsideAny(b, holes)) continue;
        _FPOINT a2, b2;
        // Checks the two corners one text height from the baseline. In band mode 1 the far line
        // need not be at that distance, so this is a separate test from the crossings above.
        OffsetSegment(a, b, -H, a2, b2);
        if (!InsideOrOn(a2, ring) || !InsideOrOn(b2, ring)) continue;
        found.push_back(Candidate{a, b});
    }
    if (found.empty()) return 0;
    size_t winner = 0;
    if (found.size() > 1) {
        // Ranges for scaling position and spare length to 0..1 among the candidates. A range of
        // zero width is skipped in the scoring, which avoids a division by zero.
        double minY = found[0].a.y, maxY = minY, minX = found[0].a.x, maxX = minX;
        double minSlack = Length(found[0].a, found[0].b) - W, maxSlack = minSlack;
        for (const Candidate& c : found) {
            minY = std::min(minY, c.a.y), maxY = std::max(maxY, c.a.y);
            minX = std::min(minX, c.a.x), maxX = std::max(maxX, c.a.x);
            const double slack = Length(c.a, c.b) - W;
            minSlack = std::min(minSlack, slack), maxSlack = std::max(maxSlack, slack);
        }
        double bestScore = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            const Candidate& c = found[i];
            double score = 0;
            // Small y, small x, a flat angle and spare length earn at most 7 + 6 + 8 + 7 = 28
            // points. The 30 for an edge heading within 30 degrees of rightwards therefore
            // outweighs them all against an edge with no direction bonus. On equal scores the
            // earlier edge in the ring stays.
            if (maxY > minY) score += 7 * (maxY - c.a.y) / (maxY - minY);
            if (maxX > minX) score += 6 * (maxX - c.a.x) / (maxX - minX);
            const double dx = c.b.x - c.a.x, dy = -(c.b.y - c.a.y);
            score += 8 * (90 - std::abs(Degrees(ZuGeom::LineAngleHalfPi(dx, dy)))) / 90;
            if (maxSlack > minSlack) score += 7 * (Length(c.a, c.b) - W - minSlack) / (maxSlack - minSlack);
            const double d = Degrees(ZuGeom::Atan2(dx, dy));
            if (d > -30 && d < 30)
                score += 30;
            else if (d > -45 && d < 45)
                score += 20;
            if (i == 0 || score > bestScore) winner = i, bestScore = score;
        }
    }
    const Candidate& w = found[winner];
    // Only the winner's midpoint is tested, and a failure here reports no fit without turning to
    // the other candidates.
    if (!InsideOrOn(Along(w.a, w.b, 0.5), ring)) return 0;
    start = w.a;
    end = w.b;
    return 1;
}

// Returns the DrawLabel results of the pieces combined with OR, -1 as soon as one draw fails, or 0
// when the polygon, its label or the label size cannot be had. Mode 2 places inside; other modes
// try the edges first.
int QemPaint::PlacePolygonLabel(PolygonPass& pass, int32_t row, const _FPOINT& at,
                                const LabelTextSource& source, int mode)
{
    const LayerDispFields& d = *pass.disp;
    QemLayer* layer = pass.layer;
    const LayerPol* polygon = layer ? layer->GetPol(row) : nullptr;
    if (!polygon) return 0;
    ElmStyleCache roles = pass.roles;
    roles.align = -1;
    const int highlight = (polygon->Flag & 0x10000000) ? 1 : 0;
    ResolvedLabel label;
    if (!ResolveLabel(pass.db, row, &at, roles, pass.separator, d.Font, d.SizeFix, d.LDAttrib[5], highlight,
                      pass.params, 1, pass.noAlign, d.NoGdiplus, nullptr, source, label))
        return 0;
    LabelRequest& r = label.request;

    std::vector<_FPOINT> outline;
    layer->GetPolOutlineVec(row, outline, 0);
    // Too few points to fit, or too many for edge fitting: the label is drawn once, unfitted, with
    // alignment 5. The upper limit applies to mode 1 only.
    if (outline.size() < 3 || (mode == 1 && int(outline.size()) > kMaxFittedOutline)) {
        r.alignment = 5;
        return DrawLabel(r);
    }

    // Device outline and holes, simplified so that the fitting sees the
    // shape and not its digitising noise.
    std::vector<_FPOINT> device(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) MapToDeviceF(outline[i], device[i]);
    std::vector<std::vector<_FPOINT>> holes;
    layer->GetHoleRingsVec(row, holes, 0);
    for (auto& h : holes)
        for (_FPOINT& p : h) {
            // The copy keeps the input intact while the result is written over the same point.
            const _FPOINT m = p;
            MapToDeviceF(m, p);
        }
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    if (settings_.CCTH > 0) {
        // CCTH is in millimetres on the device: 0.5 at 96 dpi gives 96 * 0.5 / 25.4, about 1.9
        // pixels.
        const double t = dpi * settings_.CCTH / 25.4;
        std::vector<_FPOINT> s = Simplified(device, t);
        if (s.size() > 2) {
            // Once more from another start, so the first vertex is not kept
            // just for being first.
            s.erase(s.begin());
            // A closed ring A B C D A becomes B C D A B, still closed but starting at B.
            s.push_back(s.front());
            s = Simplified(s, t);
        }
        // A shape that collapses under the tolerance is not used; the unsimplified device outline
        // then stays in place.
        if (s.size() >= 3 && std::abs(ZuGeom::PolygonAreaV(s)) >= 1) device = s;
        for (auto& h : holes) h = Closed(Simplified(h, t));
    }

    // Label size: full and reduced.
    LabelPixelSize size;
    if (!LabelSize(r, size)) return 0;
    const double sfont = settings_.SFONT;
    const auto measure = [&](const QString& text, double k, double& w, double& h) {
        LOGFONTW lf = r.font;
        lf.lfHeight = RoundToInt(size.height * k);
        lf.lfWidth = RoundToInt(size.width * k);
        // Measured unrotated, so the box around the four corners is the text's true width and
        // height. Without a device context both stay 0, and edge fitting then finds nothing.
        lf.lfEscapement = lf.lfOrientation = 0;
        w = h = 0;
        if (!dc_) return;
        HFONT font = CreateFontIndirectW(lf);
        HFONT previous = dc_->SelectObject(font);
        TextRun run;
        run.text = text;
        run.font = lf;
        run.htmlMode = r.htmlMode;
        POINT c[4] = {};
        textPainter_->RenderText(dc_, run, 0, c);
        // The font must be deselected before it is deleted, since GDI does not delete an object
        // that is still selected into a device context.
        dc_->SelectObject(previous);
        DeleteObject(font);
        int x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (const POINT& p : c)
            x0 = std::min(x0, int(p.x)), x1 = std::max(x1, int(p.x)), y0 = std::min(y0, int(p.y)),
            y1 = std::max(y1, int(p.y));
        w = x1 - x0;
        h = y1 - y0;
    };
    double W1 = 0, H1 = 0, W2 = 0, H2 = 0;
    measure(r.text, 1, W1, H1);
    measure(r.text, sfont, W2, H2);
    // Side room proportional to the text height, truncated to whole pixels: height 17 with HMARGIN
    // 0.5 adds 8.
    W1 += int(H1 * settings_.HMARGIN);
    W2 += int(H2 * settings_.HMARGIN);

    // Visible pieces: the outline with its holes bridged in, cut by the view.
    std::vector<_FPOINT> bridged = device;
    // Each hole is walked from the outline's first point and back to it, which makes one
    // continuous line for the clipper. The link is travelled both ways and so encloses no area,
    // provided outline and holes are closed.
    for (size_t i = holes.size(); i-- > 0;) {
        bridged.insert(bridged.end(), holes[i].begin(), holes[i].end());
        bridged.push_back(device.front());
    }
    const FRect view(device_.x0 + 1, device_.y0 + 1, device_.x1 - 2, device_.y1 - 2);
    std::vector<std::vector<_FPOINT>> pieces;
    ZuGeom::ClipPolylineToRect(bridged.data(), int(bridged.size()), view, pieces);
    std::stable_sort(pieces.begin(), pieces.end(), LargerAbsArea);
    PolyMask mask;
    // Runs from the smallest piece down to index 1, so erasing does not disturb the indices still
    // to come, and the largest piece stays at 0 to collect the holes.
    for (size_t i = pieces.size(); i-- > 1;) {
        _FPOINT inner;
        if (mask.FindLabelPoint(pieces[i].data(), int32_t(pieces[i].size()), inner) &&
            ZuGeom::PointInPolygonBuf(inner, pieces[0].data(), int(pieces[0].size())) == 1) {
            // A piece inside the first is one of its holes.
            pieces[0].insert(pieces[0].end(), pieces[i].begin(), pieces[i].end());
            pieces[0].push_back(pieces[0].front());
            pieces.erase(pieces.begin() + std::ptrdiff_t(i));
            continue;
        }
        // A piece that shares an edge with a larger one is dropped so that it gets no label of its
        // own. The break is needed because index i no longer names the same piece after the erase.
        for (size_t j = 0; j < i; ++j)
            if (SharesEdge(pieces[i], pieces[j])) {
                pieces.erase(pieces.begin() + std::ptrdiff_t(i));
                break;
            }
    }

    const QString fullText = r.text;
    const int noCut = settings_.AANoCut;
    const int cutMode = settings_.AACutMode;
    const LOGFONTW fullFont = r.font;
    const DbTextSizeRecord fullSize = label.size;
    // Always scales from the saved full size, not from the current one, so the reduction cannot
    // build up from piece to piece.
    const auto reduceFont = [&] {
        r.font.lfHeight = int32_t(fullFont.lfHeight * sfont);
        r.font.lfWidth = int32_t(fullFont.lfWidth * sfont);
        if (r.textSize) {
            label.size.H = float(fullSize.H * sfont);
            label.size.W = float(fullSize.W * sfont);
            label.size.P = float(fullSize.P * sfont);
        }
    };
    int result = 0;
    for (const std::vector<_FPOINT>& piece : pieces) {
        const double area = std::abs(ZuGeom::PolygonAreaV(piece));
        if (piece.size() <= 3 || area < 1) continue;
        // The same request serves every piece, so text, font, size, angle and alignment changed
        // for the previous one are put back first.
        r.text = fullText;
        r.font = fullFont;
        label.size = fullSize;
        r.angle = 0;
        r.alignment = 5;
        _FPOINT point;
        ZuGeom::PolygonCentroid(piece, &point);
        _FPOINT inner;
        const bool hasInner = mask.FindLabelPoint(piece.data(), int32_t(piece.size()), inner) != 0;
        _FPOINT mapPoint;
        DeviceToMap(point, mapPoint);
        const int32_t there = layer->FindPolAt(mapPoint, 0, 0);
        // The centroid of a concave piece can fall on a neighbouring polygon; the inner point
        // replaces it then. If no polygon is found there, the centroid stands.
        if (there > 0 && there != row) {
            if (!hasInner) continue;
            point = inner;
        }
        if (mode == 2) {
            _FPOINT centre;
            // The polygon's own CP is preferred, but only in the piece that strictly contains it.
            // Other pieces use their inner point, which must map back to this very row.
            if (polygon->CP.z > 0 && MapToDeviceF(polygon->CP, centre) &&
                ZuGeom::PointInPolygonBuf(centre, piece.data(), int(piece.size())) == 1) {
                point = centre;
            } else {
                _FPOINT innerMap;
                if (!hasInner) continue;
                DeviceToMap(inner, innerMap);
                if (layer->FindPolAt(innerMap, 0, 0) != row) continue;
                point = inner;
            }
        } else {
            if (!hasInner) continue;
            _FPOINT a, b;
            bool fitted = false, reduced = false;
            double fitHeight = H1;
            // Order of preference: full size in the normal band, reduced in the normal band,
            // reduced in the alternative band. Full size is never tried in the alternative band.
            const auto attempts = [&](double w1, double h1, double w2, double h2) {
                if (FitLabelAlongEdge(piece, w1, h1, a, b, 0, holes)) {
                    fitHeight = h1;
                    return true;
                }
                if (FitLabelAlongEdge(piece, w2, h2, a, b, 0, holes) ||
                    FitLabelAlongEdge(piece, w2, h2, a, b, 1, holes)) {
                    fitHeight = h2;
                    reduced = true;
                    return true;
                }
                return false;
            };
            fitted = attempts(W1, H1, W2, H2);
            // Cutting comes after all attempts with the whole text, so a reduced complete label is
            // preferred to a full-size shortened one.
            if (!fitted && !noCut) {
                const QString cut = CutAtHyphen(fullText, cutMode);
                if (!cut.isEmpty()) {
                    double cw1, ch1, cw2, ch2;
                    measure(cut, 1, cw1, ch1);
                    measure(cut, sfont, cw2, ch2);
                    // The cut text gets a fixed side margin of about three quarters of its height
                    // in integer steps, not HMARGIN: height 17 gives 8 * 3 / 2 = 12.
                    cw1 += ((int(ch1) / 2) * 3) / 2;
                    cw2 += ((int(ch2) / 2) * 3) / 2;
                    fitted = attempts(cw1, ch1, cw2, ch2);
                    if (fitted) r.text = cut;
                }
            }
            if (fitted) {
                if (reduced) reduceFont();
                // Device y is negated so that angles grow anticlockwise. An edge from (100,100) to
                // (60,60) has direction 135 but folded angle -45; they differ, so the text starts
                // at b and uses alignment 8, which keeps it from reading backwards.
                const double dx = b.x - a.x, dy = -(b.y - a.y);
                const double folded = Degrees(ZuGeom::LineAngleHalfPi(dx, dy));
                const double direction = Degrees(ZuGeom::Atan2(dx, dy));
                _FPOINT from = a, to = b;
                if (std::abs(direction - folded) <= 0.01) {
                    r.alignment = 0;
                } else {
                    from = b, to = a;
                    r.alignment = 8;
                }
                const double len = Length(from, to);
                // Moves the anchor a quarter of the text height along the baseline: height 20 on a
                // 100 pixel stretch gives t = 0.05, or 5 pixels.
                point = len > 0 ? Along(from, to, fitHeight / 4 / len) : from;
                r.angle = folded;
                // The direction is the device's: the view's turn is in it.
                r.noViewRotation = 1;
            } else if (!noCut) {
                // No edge holds the text, so it stays level at the chosen point in reduced size.
                // It is also cut if its reduced box is larger than the piece, say 60 x 12 = 720
                // against an area of 500. With noCut set it keeps its full text and size.
                if (W2 * H2 > area) {
                    const QString cut = CutAtHyphen(fullText, cutMode);
                    if (!cut.isEmpty()) r.text = cut;
                }
                reduceFont();
            }
        }
        point.z = 1;
        // The request points at a variable of this iteration, so it has to be drawn before the
        // iteration ends.
        r.position = &point;
        r.devicePosition = 1;
        const int drawn = DrawLabel(r);
        if (drawn < 0) return -1;
        result |= drawn;
        // Undoes the setting made for a fitted label, so the next piece starts with the layer's
        // own value.
        r.noViewRotation = d.LDAttrib[5];
    }
    return result;
}
