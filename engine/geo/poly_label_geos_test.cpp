// Label and interior points of coastline-like polygons, holes included,
// checked by GEOS (through shapely): every point must lie strictly inside
// its polygon and never in a hole. The algorithms differ from GEOS's own,
// so only that property is compared, not coordinates.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/geo/poly_mask.h"
#include "engine/geo/poly_mask_ex.h"
#include "platform/core/testing/judges.h"

namespace {

// Builds random polygons from a fixed seed, asks PolyMask and PolyMaskToPnt for a point in each,
// and collects every answer as a text line in one Probe. Float rings go straight to the finders,
// while rings with holes are first rounded to the integer grid and joined into one array. Nothing
// is judged inside the loop: the lines are written to a temporary file once it ends, and a single
// Python run checks them all. The count kept beside the lines must match the total the judge
// reports.
constexpr double kPi = std::numbers::pi;

// A star-shaped ring about (cx, cy): radius r(t) with a few lobes and
// noise, so it is simple but far from convex.
std::vector<_FPOINT> NoisyRing(std::mt19937& rng, double cx, double cy, double r, int n, double minFactor)
{
    // With noise at most 0.15 and lobes at most 0.35, the factor lies between 0.5 and 1.5 before
    // the floor is applied. The draws from rng happen in a fixed order, so adding or moving one
    // changes every later polygon.
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    std::uniform_int_distribution<int> lobes(2, 7);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    const int k = lobes(rng);
    const double ph = phase(rng);
    std::vector<_FPOINT> ring;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n;
        const double f = std::max(minFactor, 1 + 0.35 * std::sin(k * t + ph) + noise(rng));
        ring.push_back(_FPOINT(cx + r * f * std::cos(t), cy + r * f * std::sin(t), 0));
    }
    return ring;
}

// WKT rings must end on their first vertex, so the loop runs one step past the end and the modulo
// wraps it: 3 vertices give 4 pairs. The ring must not be empty, or the modulo divides by zero.
std::string RingWkt(const std::vector<_FPOINT>& ring)
{
    std::string s = "(";
    for (size_t i = 0; i <= ring.size(); ++i) {
        const _FPOINT& p = ring[i % ring.size()];
        s += (i ? "," : "") + std::to_string(p.x) + " " + std::to_string(p.y);
    }
    return s + ")";
}

struct Probe {
    std::string lines;
    int count = 0;

    // One probe per line, as label;wkt;x y, so neither label nor wkt may contain a semicolon or a
    // line break.
    void Add(const std::string& label, const std::string& wkt, const _FPOINT& p)
    {
        char xy[80];
        // 17 significant digits bring a double back exactly, so a point close to an edge is not
        // moved by the printing.
        std::snprintf(xy, sizeof xy, "%.17g %.17g", p.x, p.y);
        lines += label + ";" + wkt + ";" + xy + "\n";
        ++count;
    }
};

std::vector<POINT> ToGrid(const std::vector<_FPOINT>& ring)
{
    std::vector<POINT> g;
    for (const _FPOINT& p : ring)
        g.push_back(POINT{static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))});
    return g;
}

// Lets the WKT be built from the rounded vertices, so the judge sees the same polygon as the grid
// functions.
std::vector<_FPOINT> FromGrid(const std::vector<POINT>& g)
{
    std::vector<_FPOINT> r;
    for (const POINT& p : g) r.push_back(_FPOINT(p.x, p.y, 0));
    return r;
}

TEST(PolygonLabelPoints, InsideAndNeverInAHoleByGeos)
{
    std::mt19937 rng(1217);
    Probe probe;
    PolyMask mask;
    PolyMaskToPnt toPnt;

    for (int poly = 0; poly < 60; ++poly) {
        // Units like a plane frame in metres far from the origin.
        const double cx = 30000 + 100 * poly, cy = -120000 + 37 * poly;
        // Sizes grow with poly: 40 vertices at radius 500 first, 217 at radius 1680 last.
        const std::vector<_FPOINT> outer = NoisyRing(rng, cx, cy, 500 + 20 * poly, 40 + 3 * poly, 0.4);
        const std::string wkt = "POLYGON(" + RingWkt(outer) + ")";
        const int32_t n = static_cast<int32_t>(outer.size());
        for (int32_t code : {0, 2, 5, 9}) {
            _FPOINT p;
            mask.SetPlacement(code, poly % 3);
            if (mask.FindLabelPoint(outer.data(), n, p) == 1)
                probe.Add("FindLabelPoint code " + std::to_string(code), wkt, p);
            else
                ADD_FAILURE() << "FindLabelPoint failed on polygon " << poly;
        }
        for (int32_t code : {0, 5, 10}) {
            _FPOINT p;
            toPnt.SetPrecisionLevel(poly % 11);
            if (toPnt.FindInteriorPoint(outer.data(), n, code, p, 0, 0) == 1)
                probe.Add("FindInteriorPoint code " + std::to_string(code), wkt, p);
            else
                ADD_FAILURE() << "FindInteriorPoint failed on polygon " << poly;
        }

        // On the device grid with a hole about the same centre, given as a
        // second ring behind a separator entry.
        const std::vector<POINT> gOuter = ToGrid(NoisyRing(rng, 1000, 1000, 700, 50 + poly, 0.7));
        // The hole reaches at most 300 * 1.5 = 450 from the centre, while outer vertices stay at
        // least 700 * 0.7 = 490 away, so the rings never meet.
        const std::vector<POINT> gHole = ToGrid(NoisyRing(rng, 1000, 1000, 300, 20 + poly, 0.3));
        std::vector<POINT> pts = gOuter;
        std::vector<uint8_t> flags(pts.size(), 0);
        pts.push_back(POINT{0, 0});
        flags.push_back(1);
        pts.insert(pts.end(), gHole.begin(), gHole.end());
        // Flags must stay parallel to pts. For polygon 0 that is 50 outer entries, the separator
        // at index 50 and 20 hole entries, 71 in all.
        flags.resize(pts.size(), 0);
        const std::string gwkt =
            "POLYGON(" + RingWkt(FromGrid(gOuter)) + "," + RingWkt(FromGrid(gHole)) + ")";
        const int32_t gn = static_cast<int32_t>(pts.size());
        for (int32_t code : {0, 5, 8}) {
            _FPOINT p;
            mask.SetPlacement(code, 0);
            if (mask.LabelPointOnGrid(pts.data(), flags.data(), gn, p) == 1)
                probe.Add("LabelPointOnGrid code " + std::to_string(code), gwkt, p);
            else
                ADD_FAILURE() << "LabelPointOnGrid failed on polygon " << poly;
        }
        const int32_t w = 2100, h = 2100;
        std::vector<uint8_t> bits(static_cast<size_t>(PolyMask::MaskStride(w)) * h, 0);
        _FPOINT p;
        if (mask.RasterizeMask(pts.data(), flags.data(), gn, w, h, bits.data(), &p, nullptr) == 1)
            probe.Add("RasterizeMask", gwkt, p);
        else
            ADD_FAILURE() << "RasterizeMask painted nothing on polygon " << poly;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("probes.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(probe.lines.c_str(), static_cast<qint64>(probe.lines.size()));
    // Closing flushes the probes to disk before the judge opens the file.
    f.close();

    ASSERT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("shapely")}));
    QProcess python;
    KivTesting::StartJudge(python, KivTesting::PythonJudge(), {KIV_TESTDATA "/check_inside.py", file});
    ASSERT_TRUE(python.waitForFinished(120000)) << "python3 with shapely is needed (scripts/install-deps.sh)";
    const QString out = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // With every call successful the count is 60 * (4 + 3 + 3 + 1) = 660. Comparing the whole text
    // also catches a judge that read fewer lines than were written.
    EXPECT_EQ(out, QString("checked %1 failed 0").arg(probe.count)) << out.toStdString();
}

}  // namespace
