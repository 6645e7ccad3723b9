// Incremental Delaunay triangulation: points taken along a Hilbert curve,
// each located by a walk from the triangle made last, its cavity (the
// triangles whose circle holds it) replaced by a fan. The point 0 stands for
// the vertex at infinity, so the hull needs no special case. The two
// predicates are exact: a floating-point answer when its error bound
// allows, else the determinant in expansion arithmetic.

#include "engine/relief/qem_tin_delaunay.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tin_delaunay {
namespace {

// ---- Exact arithmetic: a value as a sum of non-overlapping doubles,
// smallest first.

using Expansion = std::vector<double>;

void TwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

void TwoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    y = std::fma(a, b, -x);
}

Expansion Difference(double a, double b)
{
    double x = 0, y = 0;
    TwoSum(a, -b, x, y);
    return {y, x};
}

// e + f: both merged by magnitude, then summed with every rounding error
// kept; zeros dropped.
Expansion Sum(const Expansion& e, const Expansion& f)
{
    Expansion merged;
    merged.reserve(e.size() + f.size());
    std::merge(e.begin(), e.end(), f.begin(), f.end(), std::back_inserter(merged),
               [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    Expansion h;
    if (merged.empty()) return h;
    h.reserve(merged.size());
    double q = merged[0];
    for (size_t i = 1; i < merged.size(); ++i) {
        double sum = 0, error = 0;
        TwoSum(q, merged[i], sum, error);
        if (error != 0) h.push_back(error);
        q = sum;
    }
    if (q != 0 || h.empty()) h.push_back(q);
    return h;
}

Expansion Negate(Expansion e)
{
    for (double& v : e) v = -v;
    return e;
}

Expansion Scale(const Expansion& e, double b)
{
    Expansion h;
    if (e.empty()) return h;
    h.reserve(2 * e.size());
    double q = 0, low = 0;
    TwoProduct(e[0], b, q, low);
    if (low != 0) h.push_back(low);
    for (size_t i = 1; i < e.size(); ++i) {
        double high = 0, part = 0, sum = 0, error = 0;
        TwoProduct(e[i], b, high, part);
        TwoSum(q, part, sum, error);
        if (error != 0) h.push_back(error);
        TwoSum(high, sum, q, error);
        if (error != 0) h.push_back(error);
    }
    if (q != 0 || h.empty()) h.push_back(q);
    return h;
}

Expansion Product(const Expansion& e, const Expansion& f)
{
    Expansion total;
    for (double v : f) total = Sum(total, Scale(e, v));
    return total;
}

int SignOf(const Expansion& e)
{
    for (auto it = e.rbegin(); it != e.rend(); ++it)
        if (*it != 0) return *it > 0 ? 1 : -1;
    return 0;
}

[[gnu::noinline]] int OrientExact(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c)
{
    const Expansion acx = Difference(a.x, c.x), bcy = Difference(b.y, c.y);
    const Expansion acy = Difference(a.y, c.y), bcx = Difference(b.x, c.x);
    return SignOf(Sum(Product(acx, bcy), Negate(Product(acy, bcx))));
}

[[gnu::noinline]] int InCircleExact(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d)
{
    const Expansion adx = Difference(a.x, d.x), ady = Difference(a.y, d.y);
    const Expansion bdx = Difference(b.x, d.x), bdy = Difference(b.y, d.y);
    const Expansion cdx = Difference(c.x, d.x), cdy = Difference(c.y, d.y);
    const auto lift = [](const Expansion& x, const Expansion& y) {
        return Sum(Product(x, x), Product(y, y));
    };
    const auto cross = [](const Expansion& px, const Expansion& py, const Expansion& qx,
                          const Expansion& qy) { return Sum(Product(px, qy), Negate(Product(py, qx))); };
    const Expansion ta = Product(lift(adx, ady), cross(bdx, bdy, cdx, cdy));
    const Expansion tb = Product(lift(bdx, bdy), cross(cdx, cdy, adx, ady));
    const Expansion tc = Product(lift(cdx, cdy), cross(adx, ady, bdx, bdy));
    return SignOf(Sum(Sum(ta, tb), tc));
}

// The floating-point sign where its error bound allows it, else the exact one.
template <class P>
inline int OrientSign(const P& a, const P& b, const P& c)
{
    const double left = (a.x - c.x) * (b.y - c.y);
    const double right = (a.y - c.y) * (b.x - c.x);
    const double det = left - right;
    const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
    if (det > bound) return 1;
    if (-det > bound) return -1;
    return OrientExact({a.x, a.y}, {b.x, b.y}, {c.x, c.y});
}

template <class P>
inline int InCircleSign(const P& a, const P& b, const P& c, const P& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double bc = bdx * cdy, cb = cdx * bdy;
    const double ca = cdx * ady, ac = adx * cdy;
    const double ab = adx * bdy, ba = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bc - cb) + blift * (ca - ac) + clift * (ab - ba);
    const double permanent = (std::fabs(bc) + std::fabs(cb)) * alift +
                             (std::fabs(ca) + std::fabs(ac)) * blift +
                             (std::fabs(ab) + std::fabs(ba)) * clift;
    const double bound = 1.1102230246251577e-15 * permanent;
    if (det > bound) return 1;
    if (-det > bound) return -1;
    return InCircleExact({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y});
}

// ---- The triangulation ----

struct XY {
    double x, y;
};

constexpr int32_t kInfinite = 0;
constexpr int32_t kNone = -1;

struct Face {
    int32_t v[3];   // counter-clockwise; kInfinite for a ghost beyond the hull
    int32_t n[3];   // n[k]: the face across the edge opposite v[k]
    uint32_t mark;  // the insertion whose cavity holds it; kDead when freed
};

constexpr int kNext[3] = {1, 2, 0};
constexpr int kPrev[3] = {2, 0, 1};

class Builder {
public:
    Builder(const _FPOINT* points, int32_t count, const std::function<bool(int32_t)>& tick)
        : source_(points), count_(count), tick_(tick)
    {
    }

    bool Run(std::vector<std::array<int32_t, 3>>& out)
    {
        if (count_ < 3) return true;
        // The points renumbered along the curve, so that neighbours in the
        // network lie near each other in memory too.
        number_ = HilbertOrder();
        number_.insert(number_.begin(), 0);
        xy_.resize(number_.size());
        for (size_t k = 1; k < number_.size(); ++k) xy_[k] = {source_[number_[k]].x, source_[number_[k]].y};
        p_ = xy_.data();
        const int32_t n = count_;
        faces_.reserve(2 * static_cast<size_t>(n) + 16);
        startAt_.assign(static_cast<size_t>(n) + 1, kNone);
        // The first three points not on one line make the first triangle.
        int32_t third = 3;
        while (third <= n && OrientSign(p_[1], p_[2], p_[third]) == 0) ++third;
        if (third > n) return true;
        Start(1, 2, third);
        for (int32_t i = 3; i <= n; ++i) {
            if (i != third) Insert(i);
            if ((i & 63) == 0 && tick_ && !tick_(i)) return false;
        }
        if (tick_ && !tick_(n)) return false;
        out.reserve(out.size() + 2 * static_cast<size_t>(n));
        for (size_t f = 0; f < faces_.size(); ++f) {
            const Face& face = faces_[f];
            if (face.mark == kDead) continue;
            if (face.v[0] == kInfinite || face.v[1] == kInfinite || face.v[2] == kInfinite) continue;
            out.push_back({number_[static_cast<size_t>(face.v[0])], number_[static_cast<size_t>(face.v[1])],
                           number_[static_cast<size_t>(face.v[2])]});
        }
        return true;
    }

private:
    static constexpr uint32_t kDead = 0xffffffffu;

    // Along a Hilbert curve over a 2^12 grid of the points' extent, so that
    // each point lands near the one before.
    std::vector<int32_t> HilbertOrder() const
    {
        const _FPOINT* p = source_;
        double x0 = p[1].x, y0 = p[1].y, x1 = x0, y1 = y0;
        for (int32_t i = 2; i <= count_; ++i) {
            x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
            y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
        }
        const double side = std::max(x1 - x0, y1 - y0);
        const double scale = side > 0 ? 4095.0 / side : 0;
        // The curve's position above, the point number below.
        std::vector<uint64_t> keyed(static_cast<size_t>(count_));
        for (int32_t i = 1; i <= count_; ++i) {
            uint32_t x = static_cast<uint32_t>((p[i].x - x0) * scale);
            uint32_t y = static_cast<uint32_t>((p[i].y - y0) * scale);
            uint64_t d = 0;
            for (uint32_t s = 1u << 11; s > 0; s >>= 1) {
                const uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
                d += uint64_t{s} * s * ((3 * rx) ^ ry);
                if (ry == 0) {
                    if (rx == 1) x = 4095 - x, y = 4095 - y;
                    std::swap(x, y);
                }
            }
            keyed[static_cast<size_t>(i - 1)] = d << 32 | static_cast<uint32_t>(i);
        }
        // Two passes of a radix sort on the 24 bits of curve position.
        std::vector<uint64_t> spare(keyed.size());
        for (int shift : {32, 44}) {
            std::vector<int32_t> start(4097, 0);
            for (uint64_t k : keyed) ++start[((k >> shift) & 4095) + 1];
            for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
            for (uint64_t k : keyed) spare[static_cast<size_t>(start[(k >> shift) & 4095]++)] = k;
            keyed.swap(spare);
        }
        std::vector<int32_t> order(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i) order[i] = static_cast<int32_t>(keyed[i] & 0xffffffffu);
        return order;
    }

    int32_t NewFace(int32_t a, int32_t b, int32_t c)
    {
        int32_t f;
        if (!free_.empty()) {
            f = free_.back();
            free_.pop_back();
        } else {
            f = static_cast<int32_t>(faces_.size());
            faces_.push_back({});
        }
        faces_[static_cast<size_t>(f)] = Face{{a, b, c}, {kNone, kNone, kNone}, 0};
        return f;
    }

    static bool IsGhost(const Face& f)
    {
        return f.v[0] == kInfinite || f.v[1] == kInfinite || f.v[2] == kInfinite;
    }

    void Start(int32_t a, int32_t b, int32_t c)
    {
        if (OrientSign(p_[a], p_[b], p_[c]) < 0) std::swap(b, c);
        const int32_t t = NewFace(a, b, c);
        // A ghost on each edge: the edge reversed, then infinity.
        const int32_t g0 = NewFace(c, b, kInfinite);  // across b-c, opposite a
        const int32_t g1 = NewFace(a, c, kInfinite);  // across c-a
        const int32_t g2 = NewFace(b, a, kInfinite);  // across a-b
        Face& f = faces_[static_cast<size_t>(t)];
        f.n[0] = g0, f.n[1] = g1, f.n[2] = g2;
        // Ghost (u, w, inf): n[2] is the real face; n[0] across w-inf, n[1] across inf-u.
        faces_[static_cast<size_t>(g0)].n[2] = t;
        faces_[static_cast<size_t>(g1)].n[2] = t;
        faces_[static_cast<size_t>(g2)].n[2] = t;
        // g0 = (c, b): across b-inf lies the ghost of a-b (g2 = (b, a)), across inf-c the ghost of c-a.
        faces_[static_cast<size_t>(g0)].n[0] = g2, faces_[static_cast<size_t>(g0)].n[1] = g1;
        faces_[static_cast<size_t>(g1)].n[0] = g0, faces_[static_cast<size_t>(g1)].n[1] = g2;
        faces_[static_cast<size_t>(g2)].n[0] = g1, faces_[static_cast<size_t>(g2)].n[1] = g0;
        last_ = t;
    }

    // Whether the point lies in the face's circle: for a ghost, beyond its
    // hull edge or on the edge's inside.
    bool Conflicts(const Face& f, int32_t q) const
    {
        for (int k = 0; k < 3; ++k) {
            if (f.v[k] != kInfinite) continue;
            const XY& u = p_[f.v[kNext[k]]];
            const XY& w = p_[f.v[kPrev[k]]];
            const int o = OrientSign(u, w, p_[q]);
            if (o != 0) return o > 0;
            const XY& x = p_[q];
            // On the line: inside the open segment.
            if (u.x != w.x) return (x.x > std::min(u.x, w.x)) && (x.x < std::max(u.x, w.x));
            return (x.y > std::min(u.y, w.y)) && (x.y < std::max(u.y, w.y));
        }
        return InCircleSign(p_[f.v[0]], p_[f.v[1]], p_[f.v[2]], p_[q]) > 0;
    }

    // A face whose circle holds the point, walking from the last one made;
    // kNone when the point is a corner already.
    int32_t Locate(int32_t q)
    {
        int32_t f = last_;
        if (IsGhost(faces_[static_cast<size_t>(f)])) f = faces_[static_cast<size_t>(f)].n[GhostSlot(f)];
        const XY& x = p_[q];
        // The edge just crossed needs no test: the point lies beyond it.
        int32_t from = kNone;
        for (bool moved = true; moved;) {
            moved = false;
            const Face& face = faces_[static_cast<size_t>(f)];
            const int base = static_cast<int>(walkTurn_++ % 3);
            for (int s = 0; s < 3 && !moved; ++s) {
                const int k = (base + s) % 3;
                const int32_t next = face.n[k];
                if (next == from || OrientSign(p_[face.v[kNext[k]]], p_[face.v[kPrev[k]]], x) >= 0) continue;
                from = f;
                f = next;
                moved = true;
            }
            if (IsGhost(faces_[static_cast<size_t>(f)])) return f;
        }
        const Face& face = faces_[static_cast<size_t>(f)];
        for (int32_t v : face.v)
            if (p_[v].x == x.x && p_[v].y == x.y) return kNone;
        return f;
    }

    int GhostSlot(int32_t f) const
    {
        const Face& face = faces_[static_cast<size_t>(f)];
        return face.v[0] == kInfinite ? 0 : face.v[1] == kInfinite ? 1 : 2;
    }

    void Insert(int32_t q)
    {
        const int32_t start = Locate(q);
        if (start == kNone) return;
        ++stamp_;
        cavity_.clear();
        boundary_.clear();
        cavity_.push_back(start);
        faces_[static_cast<size_t>(start)].mark = stamp_;
        for (size_t i = 0; i < cavity_.size(); ++i) {
            const int32_t f = cavity_[i];
            for (int k = 0; k < 3; ++k) {
                const int32_t nb = faces_[static_cast<size_t>(f)].n[k];
                Face& other = faces_[static_cast<size_t>(nb)];
                if (other.mark == stamp_) continue;
                if (Conflicts(other, q)) {
                    other.mark = stamp_;
                    cavity_.push_back(nb);
                } else {
                    const Face& face = faces_[static_cast<size_t>(f)];
                    boundary_.push_back({face.v[kNext[k]], face.v[kPrev[k]], nb, 0});
                }
            }
        }
        for (int32_t f : cavity_) {
            faces_[static_cast<size_t>(f)].mark = kDead;
            free_.push_back(f);
        }
        // The fan: a face (a, b, q) on each boundary edge a-b.
        for (Edge& e : boundary_) {
            e.made = NewFace(e.a, e.b, q);
            Face& made = faces_[static_cast<size_t>(e.made)];
            made.n[2] = e.outside;
            Face& out = faces_[static_cast<size_t>(e.outside)];
            for (int k = 0; k < 3; ++k)
                if (out.v[kNext[k]] == e.b && out.v[kPrev[k]] == e.a) out.n[k] = e.made;
        }
        // Neighbours within the fan: across b-q the face starting at b,
        // across q-a the face ending at a.
        for (const Edge& e : boundary_) startAt_[static_cast<size_t>(e.a)] = e.made;
        for (const Edge& e : boundary_) {
            const int32_t next = startAt_[static_cast<size_t>(e.b)];
            faces_[static_cast<size_t>(e.made)].n[0] = next;
            faces_[static_cast<size_t>(next)].n[1] = e.made;
        }
        last_ = boundary_.front().made;
        for (const Edge& e : boundary_)
            if (!IsGhost(faces_[static_cast<size_t>(e.made)])) {
                last_ = e.made;
                break;
            }
    }

    struct Edge {
        int32_t a, b, outside, made;
    };

    const _FPOINT* source_;
    std::vector<XY> xy_;           // by the builder's numbers
    std::vector<int32_t> number_;  // the caller's number of each
    const XY* p_ = nullptr;
    int32_t count_;
    const std::function<bool(int32_t)>& tick_;
    std::vector<Face> faces_;
    std::vector<int32_t> free_;
    std::vector<int32_t> cavity_;
    std::vector<Edge> boundary_;
    std::vector<int32_t> startAt_;  // by corner: the fan's face on the edge from it
    int32_t last_ = 0;
    uint32_t stamp_ = 0;
    uint32_t walkTurn_ = 0;
};

}  // namespace

int Orient(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) { return OrientSign(a, b, c); }

int InCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d)
{
    return InCircleSign(a, b, c, d);
}

bool Triangulate(const _FPOINT* points, int32_t count, std::vector<std::array<int32_t, 3>>& out,
                 const std::function<bool(int32_t)>& tick)
{
    for (int32_t i = 1; i <= count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    try {
        Builder builder(points, count, tick);
        if (builder.Run(out)) return true;
        out.clear();
        return false;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

}  // namespace tin_delaunay
