// Tracing the dark pixels of a 1-bit image into the arcs of a layer. Each
// chain is followed once, its pixels cleared as they are passed, and
// reduced on the fly by an angular window: a vertex is kept where the
// directions from the last vertex that pass within the tolerance of every
// pixel since run out.
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/layer/qem_layer.h"
#include "engine/raster/image_trace.h"
#include "engine/raster/qem_image.h"
#include "util/core/zu_array.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_geom.h"

namespace {

// Directions as steps, x the column and y the row from the bottom.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Indices into kDx and kDy in the order FollowChain tries them: up the column first, whatever way
// the chain is running. The step opposite to c is (c + 4) % 8, so the tables must keep opposites
// four apart.
constexpr int kNextOrder[8] = {4, 5, 6, 7, 0, 1, 2, 3};
constexpr double kTwoPi = 2 * M_PI;
constexpr double kEps = 1e-12;

int ColourSum(const RGBQUAD& c) { return c.rgbBlue + c.rgbGreen + c.rgbRed; }

double Wrap(double a)
{
    while (a < 0) a += kTwoPi;
    while (a >= kTwoPi) a -= kTwoPi;
    return a;
}

// A window with lo above hi runs through zero, so passing either limit is enough there: with lo
// 6.2 and hi 0.1, an angle of 0.05 is inside and 3 is outside.
bool InWindow(double a, double lo, double hi)
{
    if (lo <= hi) return a >= lo - kEps && a <= hi + kEps;
    return a >= lo - kEps || a <= hi + kEps;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Half the angle, seen from a distance r, of a disc of radius tolerance.
double HalfWindow(double r, double tolerance)
{
    // This equals the arcsine of tolerance / r. Below r = tolerance the root would be of a
    // negative number, so callers test r first. At r 2 and tolerance 1 the result is 30 degrees.
    return std::atan2(tolerance, std::sqrt(r * r - tolerance * tolerance));
}

}  // namespace

ImageTracer::ImageTracer() = default;
ImageTracer::~ImageTracer() = default;

std::unique_ptr<QemLayer> ImageTracer::TakeLayer() { return std::move(layer_); }

int ImageTracer::Trace(const QemImage& source, int mode, double minimumLength, double tolerance,
                       ZuProgress* progress)
{
    layer_.reset();
    if (source.GetBitCount() != 1 || !source.GetDib() || !source.GetColorTable()) return 0;
    const QemImage* image = &source;
    std::unique_ptr<QemImage> framed;
    mode &= 0xF;
    if (mode == kFramedOutlines) {
        // One background column on the left and one row on the top.
        framed = std::make_unique<QemImage>();
        if (!framed->Create(source.GetWidth() + 1, source.GetHeight() + 1, 1, source.GetColorsUsed(),
                            source.GetColorTable(), 1) ||
            !framed->CopyBlockFromImage(1, 1, source.GetWidth(), source.GetHeight(), &source, 0, 0, 0, 0))
            return 0;
        image = framed.get();
    }
    layer_ = std::make_unique<QemLayer>();
    CoordInfoRecord record;
    layer_->SetRecord(source.GetRecord(record));
    // Following uses half the caller's length and 0.3 of its tolerance; TraceToLayer simplifies
    // with the full tolerance afterwards.
    minimumLength_ = minimumLength / 2;
    tolerance_ = tolerance * 0.3;
    w_ = image->GetWidth();
    h_ = image->GetHeight();
    try {
        vx_.assign(1000, 0);
        vy_.assign(1000, 0);
        state_.assign(size_t(w_) * size_t(h_), 0);
    } catch (const std::bad_alloc&) {
        layer_.reset();
        return 0;
    }
    // Set bits are the dark colour when entry 1 is the darker one.
    const RGBQUAD* table = image->GetColorTable();
    const bool setIsDark = image->GetColorsUsed() >= 2 && ColourSum(table[1]) < ColourSum(table[0]);
    const uint8_t* bits = image->GetBits();
    const int64_t stride = image->GetRowBytes();
    for (int y = 0; y < h_; ++y) {
        const uint8_t* row = bits + y * stride;
        // The leftmost pixel is the top bit of its byte: x 10 is byte 1 shifted right by 5. The
        // state starts as 1 for dark and 0 for light.
        for (int x = 0; x < w_; ++x)
            At(x, y) = uint8_t((((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) == setIsDark);
    }
    const int ok = mode == kCentreLines ? TraceCentreLines(progress) : TraceOutlines(progress);
    state_.clear();
    state_.shrink_to_fit();
    if (!ok) return 0;
    layer_->RebuildNodeLinks(0, nullptr);
    return 1;
}

// ---- the angular window ----

void ImageTracer::AddVertex(int x, int y)
{
    if (count_ + 1 > int(vx_.size())) {
        vx_.resize(size_t(count_) + 1000);
        vy_.resize(size_t(count_) + 1000);
    }
    vx_[size_t(count_)] = x;
    vy_[size_t(count_)] = y;
    ++count_;
}

// One point gives no direction, so fresh_ leaves the opening of the window to the next Feed.
void ImageTracer::Begin(int x, int y)
{
    count_ = 0;
    AddVertex(x, y);
    fresh_ = true;
}

// Opens the window from the last vertex towards (x, y). A pixel within the tolerance of the vertex
// rules out no direction; whole_ records that, and lo_ and hi_ mean nothing until Feed sets them.
// A tolerance near zero leaves the single direction a.
void ImageTracer::Restart(int x, int y)
{
    const double dx = x - vx_[size_t(count_ - 1)], dy = y - vy_[size_t(count_ - 1)];
    const double r = std::hypot(dx, dy);
    const double a = ZuGeom::Angle2Pi(dx, dy);
    whole_ = false;
    if (tolerance_ < 0.0001) {
        lo_ = hi_ = a;
    } else if (r <= tolerance_) {
        whole_ = true;
    } else {
        const double h = HalfWindow(r, tolerance_);
        lo_ = Wrap(a - h);
        hi_ = Wrap(a + h);
    }
    farthest_ = r;
    fresh_ = false;
}

// Takes the chain's next pixel. With tolerance_ 0.5 and a vertex at (0, 0), pixel (1, 0) opens a
// window of 30 degrees either side, (2, 0) narrows it to 14.5, and (3, 1), at 18.4 degrees, falls
// outside. So (2, 0) becomes a vertex and the window reopens from it towards (3, 1).
void ImageTracer::Feed(int x, int y)
{
    if (fresh_) {
        Restart(x, y);
    } else {
        const double ax = vx_[size_t(count_ - 1)], ay = vy_[size_t(count_ - 1)];
        const double dx = x - ax, dy = y - ay, r = std::hypot(dx, dy);
        const double a = ZuGeom::Angle2Pi(dx, dy);
        // Falling back from the farthest distance by more than the tolerance also ends the
        // segment, since a pixel on the way back can still lie inside the window.
        if (farthest_ - r > tolerance_ || (!whole_ && !InWindow(a, lo_, hi_))) {
            AddVertex(px_, py_);
            Restart(x, y);
        } else if (r > tolerance_) {
            double plo = a, phi = a;
            if (tolerance_ >= 0.0001) {
                const double h = HalfWindow(r, tolerance_);
                plo = Wrap(a - h);
                phi = Wrap(a + h);
            }
            if (whole_) {
                lo_ = plo, hi_ = phi, whole_ = false;
            } else {
                // Both limits are tested against the old window, so changing lo_ cannot affect the
                // test for hi_. A limit outside the old window leaves the tighter old one
                // standing.
                const double l = lo_, hh = hi_;
                if (InWindow(plo, l, hh)) lo_ = plo;
                if (InWindow(phi, l, hh)) hi_ = phi;
            }
            farthest_ = std::max(farthest_, r);
        } else {
            farthest_ = std::max(farthest_, r);
        }
    }
    px_ = x;
    py_ = y;
}

double ImageTracer::ChainLength() const
{
    double total = 0;
    for (int i = 1; i < count_; ++i)
        total += std::hypot(double(vx_[size_t(i)] - vx_[size_t(i - 1)]),
                            double(vy_[size_t(i)] - vy_[size_t(i - 1)]));
    return total;
}

int32_t ImageTracer::StoreChain()
{
    if (count_ < 2) return 0;
    ZuArray<_FPOINT> points;
    points.SetSize(count_);
    for (int i = 0; i < count_; ++i) points[i] = _FPOINT(vx_[size_t(i)], vy_[size_t(i)], 0);
    // QemLayer::NewArc (AddArcFromArray) and UpdateArcExtent.
    const int32_t arc = layer_->AddArcFromArray(points, -999);
    if (arc > 0) layer_->UpdateArcExtent(layer_->GetArc(arc));
    return arc;
}

// ---- centre lines ----

int ImageTracer::TraceCentreLines(ZuProgress* progress)
{
    // The state becomes the number of dark neighbours, capped at 3: 1 is an end, 2 a pixel along a
    // line, 3 a junction. Writing in place does not disturb later counts, which only ask for
    // non-zero; a pixel set to 0 had no dark neighbour.
    for (int y = 0; y < h_; ++y) {
        if (progress && progress->SetPos(y, 3 * h_)) return 0;
        for (int x = 0; x < w_; ++x) {
            if (!State(x, y)) continue;
            int n = 0;
            for (int c = 0; c < 8; ++c) n += State(x + kDx[c], y + kDy[c]) != 0;
            At(x, y) = uint8_t(std::min(3, n));
        }
    }
    // Ends and junctions go first, with a chain for each dark neighbour. If middle pixels were
    // taken first, an open line would be cut where the scan happened to meet it.
    for (int y = 0; y < h_; ++y) {
        if (progress && progress->SetPos(h_ + y, 3 * h_)) return 0;
        for (int x = 0; x < w_; ++x) {
            const uint8_t s = State(x, y);
            if (s != 1 && s != 3) continue;
            for (int c = 0; c < 8; ++c)
                if (State(x + kDx[c], y + kDy[c])) FollowChain(x, y, c);
        }
    }
    // The pixels of state 2 still left lie on closed loops, so a single direction leads all the
    // way round.
    for (int y = 0; y < h_; ++y) {
        if (progress && progress->SetPos(2 * h_ + y, 3 * h_)) return 0;
        for (int x = 0; x < w_; ++x) {
            if (State(x, y) != 2) continue;
            for (int c = 0; c < 8; ++c)
                if (State(x + kDx[c], y + kDy[c])) {
                    FollowChain(x, y, c);
                    break;
                }
        }
    }
    return 1;
}

// Clears only the pixels of state 2 that it passes. Ends and junctions stay for other chains to
// stop at, and the start stays so that a loop can recognise it.
void ImageTracer::FollowChain(int sx, int sy, int c)
{
    Begin(sx, sy);
    int x = sx, y = sy, steps = 0, reason = -1;  // -1 edge, -2 closed, else the end's state
    int ex = sx, ey = sy;
    for (;;) {
        const int nx = x + kDx[c], ny = y + kDy[c];
        if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) {
            ex = x, ey = y, reason = -1;
            break;
        }
        // This has to precede the state test: a loop's start has state 2 itself and would be
        // passed as one more pixel.
        if (nx == sx && ny == sy) {
            ex = sx, ey = sy, reason = -2;
            break;
        }
        const uint8_t s = State(nx, ny);
        if (s != 2) {
            ex = nx, ey = ny, reason = s;
            break;
        }
        At(nx, ny) = 0;
        Feed(nx, ny);
        ++steps;
        // This matters on the first step, where the start is still set and would be picked as the
        // next pixel. Later predecessors have been cleared.
        const int back = (c + 4) % 8;
        int next = -1;
        for (const int d : kNextOrder)
            if (d != back && State(nx + kDx[d], ny + kDy[d])) {
                next = d;
                break;
            }
        x = nx, y = ny;
        if (next < 0) {
            ex = nx, ey = ny, reason = 0;
            break;
        }
        c = next;
    }
    // The end is held against the window too, so that the last turn before
    // it stays a vertex.
    if (steps > 0 && !(ex == px_ && ey == py_)) Feed(ex, ey);
    AddVertex(ex, ey);
    const bool shortPair = count_ == 2 && std::abs(vx_[0] - vx_[1]) < 2 && std::abs(vy_[0] - vy_[1]) < 2;
    // A chain stopping on an end pixel is dropped when it is a single step or shorter than
    // minimumLength_. One that stops at a junction or closes is stored at any length.
    if (reason == 1 && (shortPair || ChainLength() < minimumLength_)) return;
    if (reason == -1 && (steps == 0 || shortPair)) return;
    StoreChain();
}

// ---- outlines ----

int ImageTracer::TraceOutlines(ZuProgress* progress)
{
    // State 2 marks a dark pixel with no dark pixel to its left. Outlines start from these marks,
    // and NextOnOutline sets a mark back to 1 on passing it, so the pixel does not start another.
    for (int y = 0; y < h_; ++y) {
        if (progress && progress->SetPos(y, 2 * h_)) return 0;
        for (int x = 0; x < w_; ++x)
            if (State(x, y) == 1 && !State(x - 1, y)) At(x, y) = 2;
    }
    for (int y = 0; y < h_; ++y) {
        if (progress && progress->SetPos(h_ + y, 2 * h_)) return 0;
        for (int x = 0; x < w_; ++x)
            if (State(x, y) == 2) {
                At(x, y) = 1;
                FollowOutline(x, y);
            }
    }
    return 1;
}

// Searches counter-clockwise from a quarter turn past the way back, ending with the way back
// itself so that a dead end turns round. Arriving by (1, 0), it tries (0, -1), (1, -1), (1, 0),
// (1, 1), (0, 1), (-1, 1) and last (-1, 0). The outputs change only when a pixel is found.
bool ImageTracer::NextOnOutline(int x, int y, int& dx, int& dy, int& nx, int& ny)
{
    int u = -dx, v = -dy;
    auto turn = [&] {
        const int a = Sign(u - v), b = Sign(u + v);
        u = a, v = b;
    };
    turn();
    for (int i = 0; i < 7; ++i) {
        turn();
        const uint8_t s = State(x + u, y + v);
        if (!s) continue;
        nx = x + u, ny = y + v, dx = u, dy = v;
        if (s == 2) At(nx, ny) = 1;
        return true;
    }
    return false;
}

void ImageTracer::FollowOutline(int sx, int sy)
{
    // With this starting direction the one neighbour not tried is (-1, 0), which is known to be
    // empty because the start was marked for it.
    int dx = 1, dy = -1, s2x = 0, s2y = 0;
    if (!NextOnOutline(sx, sy, dx, dy, s2x, s2y)) return;
    bool open = false;
    // The arc that began at S, when the outline's first piece did.
    int32_t first = 0;
    // Closes the open piece at (x, y). It is dropped if it is a single point, or if both its
    // segment count and its length are small.
    auto end = [&](int x, int y) {
        if (count_ > 0 && !(x == px_ && y == py_) &&
            !(x == vx_[size_t(count_ - 1)] && y == vy_[size_t(count_ - 1)]))
            Feed(x, y);
        AddVertex(x, y);
        const double length = ChainLength();
        const bool loopOfOne = count_ == 2 && vx_[0] == vx_[1] && vy_[0] == vy_[1];
        if (loopOfOne || (count_ - 1 <= minimumLength_ && length < minimumLength_)) {
            open = false;
            return;
        }
        const bool startsAtS = vx_[0] == sx && vy_[0] == sy;
        const bool endsAtS = x == sx && y == sy;
        const LayerArc* head = first ? layer_->GetArc(first) : nullptr;
        // The copy begins at AP + 1 because S is already the last vertex of this piece.
        if (endsAtS && !startsAtS && head && head->AP) {
            // An outline cut by the border: its last piece runs on into the
            // first, which began at S, so the two are one line.
            std::vector<_FPOINT> rest(head->AP + 1, head->AP + head->Count);
            for (const _FPOINT& p : rest) AddVertex(int(p.x), int(p.y));
            layer_->DeleteArc(first);
            first = 0;
        }
        const int32_t arc = StoreChain();
        if (startsAtS && !first) first = arc;
        open = false;
    };
    // Border pixels do not open a piece; if S is one, the loop below opens the first piece further
    // on.
    if (!OnBorder(sx, sy)) {
        Begin(sx, sy);
        open = true;
    }
    int x = s2x, y = s2y, prevX = sx, prevY = sy;
    // An outline passes each pixel at most four times.
    const int64_t limit = 8 * int64_t(w_) * int64_t(h_) + 16;
    for (int64_t n = 0; n < limit; ++n) {
        int nx = 0, ny = 0, ndx = dx, ndy = dy;
        const bool found = NextOnOutline(x, y, ndx, ndy, nx, ny);
        // Reaching S alone is no reason to stop, as a thin part can lead the outline through S
        // more than once. It is complete when S is about to be left for the same second pixel.
        if (x == sx && y == sy && found && nx == s2x && ny == s2y) {
            if (open) end(sx, sy);
            return;
        }
        if (OnBorder(x, y)) {
            if (open) end(prevX, prevY);
        } else if (!open) {
            Begin(x, y);
            open = true;
        } else {
            Feed(x, y);
        }
        if (!found) break;
        prevX = x, prevY = y;
        x = nx, y = ny, dx = ndx, dy = ndy;
    }
    if (open) end(x, y);
}

// ---- the image's entry points ----

std::unique_ptr<QemLayer> QemImage::TraceToLayer(int mode, double b, double c, double d, int e, double f,
                                                 double g, bool toMap, ZuProgress* progress) const
{
    ImageTracer tracer;
    if (!tracer.Trace(*this, mode & 0xF, c, b, progress)) return nullptr;
    std::unique_ptr<QemLayer> layer = tracer.TakeLayer();
    QemLayer& l = *layer;
    const int kind = mode & 0xF;
    // Outlines, and centre lines with 0x1000, get this short clean-up. Other centre lines take the
    // longer path, where 0x2000 leaves out the splitting at crossings.
    if (kind != ImageTracer::kCentreLines || (mode & 0x1000)) {
        l.SimplifyArcs(e, b, 0, 0, 0, progress);
        l.RemoveDuplicateArcs(0, 0, progress);
        l.CleanArcs(0, 0, progress);
    } else {
        l.CollapseShortArcs(c);
        l.CleanArcs(0, 0, progress);
        l.SimplifyArcs(e, b, 0, 0, 0, progress);
        l.CleanArcs(0, 0, progress);
        if (!(mode & 0x2000)) {
            // QemLayer::SplitArcsAtCrossings (mode 3): the layer's noding,
            // which runs IntersectArcs over every pair.
            int32_t found = 0;
            l.NodeArcs(3, 0x2, nullptr, nullptr, &found, progress);
            l.CleanArcs(0, 0, progress);
        }
        // QemLayer::SnapNodes (mode 2).
        l.MergeNearNodes(2, d, 0, 0, nullptr, progress);
        l.CleanArcs(0, 0, progress);
        // f and g are factors of the tolerance b: f 2 with b 1.5 passes 3. Zero or less skips the
        // step.
        if (f > 0) {
            // QemLayer::FixJunctions: the stems of T junctions squared.
            if (e == 2) l.SquareTNodes(f * b, 0);
            l.SquareTNodes(f * b, 1);
        }
        // QemLayer::SharpenCorners.
        if (g > 0) l.SquareArcCorners(g * b);
        l.CleanArcs(0, 0, progress);
        // QemLayer::DissolvePseudoNodes (mode 2).
        l.JoinArcsAtNodes(0, 0, nullptr, 2, 0, nullptr, nullptr);
        l.CleanArcs(0, 0, progress);
        // QemLayer::SetArcFlags: the working mark (4) off every arc.
        for (int32_t i = 1; i <= l.GetArcCountEx(); ++i)
            if (LayerArc* arc = l.GetArc(i)) arc->Flag &= ~uint32_t(4);
    }
    // Cancelling is tested after the clean-up, so a layer left half-finished by it is discarded.
    if (progress && progress->IsCancelled()) return nullptr;
    if (toMap) LayerPixelsToMap(l);
    return layer;
}

// Converts in place, so a second call would read map coordinates as pixels. Nodes hold their own
// positions and are converted as well as the arcs; extents follow once the points have moved.
int QemImage::LayerPixelsToMap(QemLayer& layer) const
{
    CoordInfoRecord record;
    layer.SetRecord(GetRecord(record));
    const int h = GetHeight();
    // Layer y counts up from the bottom, while the row passed on counts down: with h 560, y 0
    // becomes 560. A point that fails to convert keeps its pixel position.
    auto convert = [&](_FPOINT& p) {
        _FPOINT out;
        if (PixelToMap(std::round(p.x), h - std::round(p.y), out)) p = _FPOINT(out.x, out.y, p.z);
    };
    for (int32_t i = 1; i <= layer.GetArcCountEx(); ++i)
        if (LayerArc* arc = layer.GetArc(i); arc && arc->AP)
            for (int32_t k = 0; k < arc->Count; ++k) convert(arc->AP[k]);
    for (int32_t i = 1; i <= layer.GetNodeCountEx(); ++i)
        if (LayerNode* node = layer.GetNode(i)) convert(node->P);
    // QemLayer::UpdateExtents: the arcs' extents, then the polygons'.
    for (int32_t i = 1; i <= layer.GetArcCountEx(); ++i)
        if (LayerArc* arc = layer.GetArc(i)) layer.UpdateArcExtent(arc);
    layer.UpdateAllExtents();
    return 1;
}
