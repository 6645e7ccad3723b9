#include "engine/geo/tky2jgd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QtCore/QTemporaryDir>

#include "engine/geo/datum_shift.h"
#include "engine/geo/testing/geodesy_data.h"
#include "util/core/testing/recording_wait_ui.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A millimetre in degrees of latitude, a little less in longitude.
constexpr double kMm = 1e-3 / 111000;

struct ParNode {
    int64_t code;
    double dLatSec;
    double dLonSec;
};

// Writes a parameter file the way the survey publishes it: a header line,
// a heading line and 8 + 10 + 10 columns, CR LF line ends, Ctrl-Z at the end.
void WritePar(const std::string& path, const std::vector<ParNode>& nodes,
              const std::string& header = "JGD2000-TokyoDatum Ver.2.1.1")
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << "\r\n"
        << "MeshCode   dB(sec)   dL(sec)\r\n";
    char line[64];
    for (const ParNode& n : nodes) {
        std::snprintf(line, sizeof line, "%8lld%10.5f%10.5f\r\n", static_cast<long long>(n.code), n.dLatSec,
                      n.dLonSec);
        out << line;
    }
    out << "\x1a\r\n";
}

// Smooth shifts over a block of squares whose south-west square holds the
// given point: about +11.6" in latitude and -11.8" in longitude, varying by
// a few hundredths of a second per square as the real grid does.
std::vector<ParNode> SmoothBlock(double lon, double lat, int columns, int rows)
{
    MeshCodeParts sw;
    MeshCodeParts::FromLonLat(lon, lat, sw);
    std::vector<ParNode> nodes;
    MeshCodeParts rowStart = sw;
    for (int j = 0; j < rows; ++j) {
        MeshCodeParts at = rowStart;
        for (int i = 0; i < columns; ++i) {
            nodes.push_back(
                {at.Code(), 11.6 + 0.03 * i - 0.02 * j + 0.001 * i * j, -11.8 + 0.015 * j + 0.01 * i});
            at.StepEast();
        }
        rowStart.StepNorth();
    }
    return nodes;
}

class Tky2JgdFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }
};

// --- three-parameter shift -------------------------------------------------

// PROJ's Helmert translation between the two ellipsoids (cs2cs with the
// same towgs84), height 0 on input. The forward agrees to well below a
// millimetre. PROJ's reverse keeps the GRS80 surface point (its Bessel
// height is some hundred metres), ours projects onto the Bessel surface
// along the ellipsoid normal: the two differ by that height times the small
// angle between the normals, up to 13 mm around Japan and 5 cm on the far
// side of the earth.
TEST(Tky2JgdThreeParamTest, AgreesWithProj)
{
    const auto rows = ReadGeodesyTable(KIV_TESTDATA "/tky2jgd_3param_proj.txt");
    ASSERT_EQ(rows.size(), 104u);
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2]);
        const double lon = GeodesyNumber(r[1]), lat = GeodesyNumber(r[2]);
        double latOut = 0, lonOut = 0;
        if (r[0] == "fwd") {
            EXPECT_EQ(TokyoToJgd2000By3Params(lat, lon, latOut, lonOut), 1);
            EXPECT_NEAR(lonOut, GeodesyNumber(r[3]), 0.1 * kMm);
            EXPECT_NEAR(latOut, GeodesyNumber(r[4]), 0.1 * kMm);
        } else {
            EXPECT_EQ(Jgd2000ToTokyoBy3Params(lat, lon, latOut, lonOut), 1);
            const double tol = lon > 119 && lon < 155 ? 15 * kMm : 60 * kMm;
            EXPECT_NEAR(lonOut, GeodesyNumber(r[3]), tol);
            EXPECT_NEAR(latOut, GeodesyNumber(r[4]), tol);
        }
    }
}

// The reverse undoes the forward on the Bessel surface.
TEST(Tky2JgdThreeParamTest, ReverseUndoesForward)
{
    for (double lat : {20.0, 33.3, 45.9})
        for (double lon : {122.0, 139.7, 153.9}) {
            double jLat = 0, jLon = 0, tLat = 0, tLon = 0;
            TokyoToJgd2000By3Params(lat, lon, jLat, jLon);
            Jgd2000ToTokyoBy3Params(jLat, jLon, tLat, tLon);
            EXPECT_NEAR(tLat, lat, 0.5 * kMm);
            EXPECT_NEAR(tLon, lon, 0.5 * kMm);
        }
}

TEST(Tky2JgdThreeParamTest, GeocentricRoundTripAndPolarAxis)
{
    for (int ell : {0, 1})
        for (double latDeg : {-89.0, -35.0, 0.0, 35.68, 89.9}) {
            const double phi = latDeg * kPi / 180, lambda = 139.77 * kPi / 180, h = 1234.5;
            _FPOINT xyz;
            GeodeticToGeocentric(phi, lambda, h, xyz, ell);
            double phi2 = 0, lambda2 = 0, h2 = 0;
            ASSERT_EQ(GeocentricToGeodetic(xyz, phi2, lambda2, h2, ell), 1);
            EXPECT_NEAR(phi2, phi, 1e-11);
            EXPECT_NEAR(lambda2, lambda, 1e-12);
            EXPECT_NEAR(h2, h, 1e-4);
        }
    double phi = 7, lambda = 8, h = 9;
    EXPECT_EQ(GeocentricToGeodetic(_FPOINT(0, 0, 6356752.0), phi, lambda, h, 1), 0);
    EXPECT_EQ(phi, 7);
    EXPECT_EQ(lambda, 8);
    EXPECT_EQ(h, 9);
}

// --- grid square codes -----------------------------------------------------

TEST(MeshCodePartsTest, CodesFractionsAndSteps)
{
    MeshCodeParts parts;
    double a = -1, b = -1;
    // Tokyo station lies in square 5339-46-11.
    EXPECT_EQ(MeshCodeParts::FromLonLat(139.7671, 35.6812, parts, &a, &b), 53394611);
    EXPECT_NEAR(a, 0.368, 1e-9);
    EXPECT_NEAR(b, 0.744, 1e-9);
    // The south-west corner of a square has the fractions 0.
    MeshCodeParts::FromLonLat(139.5, 35.0, parts, &a, &b);
    EXPECT_EQ(parts.Code(), 52394400);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);

    struct Step {
        int64_t from;
        int64_t north, east, south, west;
    } steps[] = {
        {53394611, 53394621, 53394612, 53394601, 53394610},
        {53394699, 53395609, 53394790, 53394689, 53394698},  // r 9 -> q + 1, w 9 -> v + 1
        {53397799, 54390709, 53407090, 53397789, 53397798},  // q 7 -> p + 1, v 7 -> u + 1
        {53390000, 53390010, 53390001, 52397090, 53380709},  // borrows down to p - 1, u - 1
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        MeshCodeParts p{static_cast<int32_t>(s.from / 1000000),   static_cast<int32_t>(s.from / 10000 % 100),
                        static_cast<int32_t>(s.from / 1000 % 10), static_cast<int32_t>(s.from / 100 % 10),
                        static_cast<int32_t>(s.from / 10 % 10),   static_cast<int32_t>(s.from % 10)};
        ASSERT_EQ(p.Code(), s.from);
        MeshCodeParts n = p, e = p, so = p, w = p;
        EXPECT_EQ(n.StepNorth(), s.north);
        EXPECT_EQ(e.StepEast(), s.east);
        EXPECT_EQ(so.StepSouth(), s.south);
        EXPECT_EQ(w.StepWest(), s.west);
        EXPECT_EQ(so.StepNorth(), s.from);
        EXPECT_EQ(w.StepEast(), s.from);
    }
}

// --- reading the grid ------------------------------------------------------

TEST_F(Tky2JgdFileTest, ReadsSortsAndIndexes)
{
    const std::string path = Path("TKY2JGD.par");
    WritePar(path, {{53394612, 11.5, -11.9},
                    {53394611, 11.6, -11.8},
                    {29990001, 1.0, 2.0},  // first level outside the index
                    {46303582, 12.79799, -8.13354}});
    Tky2JgdNodes nodes;
    QString version;
    ASSERT_EQ(Tky2JgdReadPar(Q(path), nodes, version), 4);
    EXPECT_EQ(version, QStringLiteral(" Ver.2.1.1"));
    for (int i = 1; i < nodes.GetCount(); ++i) EXPECT_LT(nodes[i - 1].code, nodes[i].code);

    __DPARAM rec;
    ASSERT_EQ(Tky2JgdGet(46303582, rec, nodes), 1);
    EXPECT_DOUBLE_EQ(rec.dLat, 12.79799 / 3600);
    EXPECT_DOUBLE_EQ(rec.dLon, -8.13354 / 3600);
    EXPECT_EQ(nodes[Tky2JgdFind(nodes, 53394611)].code, 53394611);
    EXPECT_EQ(Tky2JgdFind(nodes, 53394613), -1);
    EXPECT_EQ(Tky2JgdFind(nodes, 29990001), -1);  // stored, not indexed
    EXPECT_EQ(Tky2JgdFind(nodes, 70000001), -1);
    EXPECT_EQ(Tky2JgdFind(Tky2JgdNodes(), 53394611), -1);
}

// A file that fails in any way leaves the grid in use and its version alone.
TEST_F(Tky2JgdFileTest, FailedReadKeepsTheGrid)
{
    const std::string good = Path("good.par");
    WritePar(good, {{53394611, 11.6, -11.8}});
    Tky2JgdNodes nodes;
    QString version;
    ASSERT_EQ(Tky2JgdReadPar(Q(good), nodes, version), 1);
    const uint64_t identity = nodes.Identity();

    const std::string wrongHeader = Path("wrong.par");
    WritePar(wrongHeader, {{53394612, 1, 1}}, "JGD2011-TokyoDatum Ver.1");
    const std::string noNodes = Path("empty.par");
    WritePar(noNodes, {});
    const std::string shortHeader = Path("short.par");
    WritePar(shortHeader, {{53394612, 1, 1}}, "JGD2000-Tokyo");
    for (const std::string& bad : {wrongHeader, noNodes, shortHeader, Path("missing.par")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Tky2JgdReadPar(Q(bad), nodes, version), 0);
        EXPECT_EQ(nodes.GetCount(), 1);
        EXPECT_EQ(nodes.Identity(), identity);
        EXPECT_EQ(version, QStringLiteral(" Ver.2.1.1"));
    }
}

// Shifts that are no number of seconds a datum could differ by ("inf",
// "nan", 1e308, damage in the columns) leave their line out: they threw
// converted points off the globe, where no square number fits an int.
TEST_F(Tky2JgdFileTest, DamagedShiftsAreLeftOut)
{
    const std::string path = Path("damaged.par");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "JGD2000-TokyoDatum Ver.2.1.1\r\nMeshCode   dB(sec)   dL(sec)\r\n"
            << "53395600       inf -11.33670\r\n"
            << "53395610  11.84650       nan\r\n"
            << "53395601     1e308 -11.33740\r\n"
            << "53395611  11.84620    -4e303\r\n"
            << "53395700  11.84580 -11.33600\r\n";
    }
    Tky2JgdNodes nodes;
    QString version;
    ASSERT_EQ(Tky2JgdReadPar(Q(path), nodes, version), 1);
    EXPECT_EQ(nodes[0].code, 53395700);
    for (const _FPOINT& p : {_FPOINT(139.75, 35.75), _FPOINT(139.9, 35.76), _FPOINT(1e300, -1e300)}) {
        _FPOINT jgd, tokyo;
        TokyoToJgd2000(p, jgd, nodes);
        Jgd2000ToTokyo(p, tokyo, nodes);
        EXPECT_TRUE(std::isfinite(jgd.x) && std::isfinite(jgd.y) && std::isfinite(tokyo.x) &&
                    std::isfinite(tokyo.y))
            << p.x << ' ' << p.y;
    }
    double dLon = 0, dLat = 0;
    EXPECT_EQ(Tky2JgdShiftAt(_FPOINT(1e300, 35.75), nodes, dLon, dLat), 0);
}

// --- interpolation ------------------------------------------------------------

// One square 5339-56-00 with corner shifts SW, NW, NE, SE (seconds); each
// case removes some corners and checks the code and the shift at a point
// given by its in-square position. Its south-west corner (139.75, 35.75) is
// exact in binary, so a = 0 and b = 0 come out exactly there.
TEST_F(Tky2JgdFileTest, CornerRulesAndCodes)
{
    const ParNode sw{53395600, 10, -10}, nw{53395610, 12, -11}, ne{53395611, 16, -13}, se{53395601, 11, -14};
    const double lon0 = 139.75, lat0 = 35.75;
    enum { SW = 1, NW = 2, NE = 4, SE = 8 };
    // Bilinear value over (SW, NW, NE, SE) values of one component.
    auto bilinear = [](const double c[4], double a, double b) {
        return (1 - b) * ((1 - a) * c[0] + a * c[3]) + b * ((1 - a) * c[1] + a * c[2]);
    };
    struct Case {
        int present;
        double a, b;
        int code;
        int copyTo, copyFrom;  // corner replaced for the three-corner cases
    } cases[] = {
        {SW | NW | NE | SE, 0, 0, 1, -1, -1},  // exact SW corner: that node's shift
        {SW | NW | NE | SE, 0.5, 0.5, 1, -1, -1},
        {SW | NW | NE | SE, 0.3, 0.7, 1, -1, -1},
        {SW | NW | NE, 0.6, 0, 2, 3, 0},  // SE missing: the south edge is SW
        {SW | NW | NE, 0.3, 0.7, 2, 3, 0},
        {SW | NW | SE, 0.3, 0.7, 2, 2, 1},  // NE missing: NE := NW
        {SW | NE | SE, 0.3, 0.7, 2, 1, 0},  // NW missing: NW := SW
        {NW | NE | SE, 0.3, 0.7, 2, 0, 1},  // SW missing: SW := NW
        {NE | SE, 0.2, 0.2, 3, -1, 2},      // two corners: NE comes first
        {NW | SE, 0.9, 0.9, 3, -1, 1},
        {SE, 0.9, 0.1, 3, -1, 3},
    };
    const ParNode all[4] = {sw, nw, ne, se};

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        std::vector<ParNode> nodes;
        double lat[4], lon[4];
        for (int i = 0; i < 4; ++i) {
            if (c.present & (1 << i)) nodes.push_back(all[i]);
            lat[i] = all[i].dLatSec;
            lon[i] = all[i].dLonSec;
        }
        double wantLat = 0, wantLon = 0;
        if (c.code == 3) {
            wantLat = lat[c.copyFrom];
            wantLon = lon[c.copyFrom];
        } else {
            if (c.copyTo >= 0) {
                lat[c.copyTo] = lat[c.copyFrom];
                lon[c.copyTo] = lon[c.copyFrom];
            }
            wantLat = bilinear(lat, c.a, c.b);
            wantLon = bilinear(lon, c.a, c.b);
        }
        const std::string path = Path(("c" + std::to_string(n++) + ".par").c_str());
        WritePar(path, nodes);
        Tky2JgdNodes grid;
        QString version;
        ASSERT_GT(Tky2JgdReadPar(Q(path), grid, version), 0);
        double dLon = 0, dLat = 0;
        const _FPOINT p(lon0 + c.a / 80, lat0 + c.b / 120);
        ASSERT_EQ(Tky2JgdShiftAt(p, grid, dLon, dLat), c.code);
        EXPECT_NEAR(dLat * 3600, wantLat, 1e-9);
        EXPECT_NEAR(dLon * 3600, wantLon, 1e-9);
        if (c.a == 0 && c.b == 0) {
            EXPECT_EQ(dLat, sw.dLatSec / 3600);
            EXPECT_EQ(dLon, sw.dLonSec / 3600);
        }
        // A second lookup in the same square comes from the cache.
        double dLon2 = 0, dLat2 = 0;
        EXPECT_EQ(Tky2JgdShiftAt(p, grid, dLon2, dLat2), c.code);
        EXPECT_EQ(dLat2, dLat);
        EXPECT_EQ(dLon2, dLon);

        _FPOINT jgd;
        EXPECT_EQ(TokyoToJgd2000(_FPOINT(p.x, p.y, 7), jgd, grid), c.code);
        EXPECT_EQ(jgd.x, p.x + dLon);
        EXPECT_EQ(jgd.y, p.y + dLat);
        EXPECT_EQ(jgd.z, 7);
    }
}

TEST_F(Tky2JgdFileTest, OutsideTheGridFallsBackToThreeParams)
{
    const std::string path = Path("TKY2JGD.par");
    WritePar(path, SmoothBlock(139.7, 35.6, 4, 4));
    Tky2JgdNodes nodes;
    QString version;
    ASSERT_GT(Tky2JgdReadPar(Q(path), nodes, version), 0);

    // West of the grid area, and inside the area but away from every node.
    for (const _FPOINT& p : {_FPOINT(119.9, 35.0, 3), _FPOINT(135.0, 34.0, 3)}) {
        _FPOINT jgd, tokyo;
        EXPECT_EQ(TokyoToJgd2000(p, jgd, nodes), 0);
        double lat = 0, lon = 0;
        TokyoToJgd2000By3Params(p.y, p.x, lat, lon);
        EXPECT_EQ(jgd.x, lon);
        EXPECT_EQ(jgd.y, lat);
        EXPECT_EQ(jgd.z, 3);
        EXPECT_EQ(Jgd2000ToTokyo(p, tokyo, nodes), 0);
        Jgd2000ToTokyoBy3Params(p.y, p.x, lat, lon);
        EXPECT_EQ(tokyo.x, lon);
        EXPECT_EQ(tokyo.y, lat);
    }
    double dLon = 0, dLat = 0;
    EXPECT_EQ(Tky2JgdShiftAt(_FPOINT(139.75, 35.65), Tky2JgdNodes(), dLon, dLat), 0);
}

// Tokyo -> JGD2000 -> Tokyo through the grid returns the start within a
// millimetre where the shifts vary as smoothly as the real ones.
TEST_F(Tky2JgdFileTest, GridRoundTrip)
{
    const std::string path = Path("TKY2JGD.par");
    WritePar(path, SmoothBlock(139.6, 35.5, 12, 12));
    Tky2JgdNodes nodes;
    QString version;
    ASSERT_EQ(Tky2JgdReadPar(Q(path), nodes, version), 144);
    for (double lon = 139.66; lon < 139.68; lon += 0.0031)
        for (double lat = 35.56; lat < 35.58; lat += 0.0027) {
            _FPOINT jgd, back;
            ASSERT_EQ(TokyoToJgd2000(_FPOINT(lon, lat), jgd, nodes), 1);
            EXPECT_GT(jgd.y - lat, 11.5 / 3600);
            ASSERT_EQ(Jgd2000ToTokyo(jgd, back, nodes), 1);
            EXPECT_NEAR(back.x, lon, kMm);
            EXPECT_NEAR(back.y, lat, kMm);
        }
}

// More squares than the corner cache holds, twice over: answers after the
// cache has wrapped equal the first ones, and two grids over the same
// squares never see each other's entries.
TEST_F(Tky2JgdFileTest, CacheWrapsAndKeepsGridsApart)
{
    const std::string path = Path("TKY2JGD.par");
    WritePar(path, SmoothBlock(139.0, 35.0, 60, 50));
    Tky2JgdNodes a, b;
    QString version;
    ASSERT_EQ(Tky2JgdReadPar(Q(path), a, version), 3000);
    std::vector<ParNode> shifted = SmoothBlock(139.0, 35.0, 60, 50);
    for (ParNode& n : shifted) n.dLatSec += 1;
    WritePar(path, shifted);
    ASSERT_EQ(Tky2JgdReadPar(Q(path), b, version), 3000);
    EXPECT_NE(a.Identity(), b.Identity());

    std::vector<_FPOINT> pts;
    for (int j = 0; j < 49; ++j)
        for (int i = 0; i < 59; ++i) pts.emplace_back(139.0 + (i + 0.4) / 80, 35.0 + (j + 0.6) / 120);
    std::vector<double> first;
    for (const _FPOINT& p : pts) {
        double dLon = 0, dLat = 0;
        ASSERT_EQ(Tky2JgdShiftAt(p, a, dLon, dLat), 1);
        first.push_back(dLat);
    }
    for (size_t k = 0; k < pts.size(); ++k) {
        double dLon = 0, dLat = 0, dLonB = 0, dLatB = 0;
        ASSERT_EQ(Tky2JgdShiftAt(pts[k], a, dLon, dLat), 1);
        EXPECT_EQ(dLat, first[k]);
        ASSERT_EQ(Tky2JgdShiftAt(pts[k], b, dLonB, dLatB), 1);
        EXPECT_NEAR((dLatB - dLat) * 3600, 1, 1e-9);
        EXPECT_EQ(dLonB, dLon);
    }
}

// --- the program's converter --------------------------------------------------

uint64_t g_ticks = 0;
uint64_t FakeTicks() { return g_ticks; }

class Convert2000Test : public Tky2JgdFileTest {
protected:
    void SetUp() override
    {
        g_ticks = 100000;
        Convert2000::SetTickSource(FakeTicks);
        Convert2000::ClearFailure();
    }
    void TearDown() override
    {
        Convert2000::SetTickSource(nullptr);
        Convert2000::ClearFailure();
    }
    const std::filesystem::file_time_type start = std::filesystem::file_time_type::clock::now();
    void SetWriteTime(const std::string& path, int secondsAgo) const
    {
        std::filesystem::last_write_time(path, start - std::chrono::seconds(secondsAgo));
    }
    static double ShiftLatSec(Convert2000& c)
    {
        _FPOINT jgd;
        EXPECT_EQ(c.TokyoToJgd2000(_FPOINT(139.75, 35.75), jgd), 3);  // one corner
        return (jgd.y - 35.75) * 3600;
    }
};

// An unchanged file is not read again; a new modification time makes the
// next call reload it, and the corner cache of the old grid is not used.
// Only a real read shows the wait cursor.
TEST_F(Convert2000Test, ReloadsOnlyWhenTheFileChanges)
{
    const std::string path = Path("TKY2JGD.par");
    WritePar(path, {{53395600, 10, -10}});
    SetWriteTime(path, 100);
    RecordingWaitUi ui;
    Convert2000 c;
    ASSERT_EQ(c.LoadParameters(Q(path)), 1);
    EXPECT_EQ(ui.cursorShown, 1);
    EXPECT_FALSE(ui.cursor);
    EXPECT_EQ(c.GetVersion(), QStringLiteral(" Ver.2.1.1"));
    EXPECT_NEAR(ShiftLatSec(c), 10, 1e-9);

    WritePar(path, {{53395600, 20, -10}});
    SetWriteTime(path, 100);  // same time as before: not read
    EXPECT_EQ(c.LoadParameters(Q(path)), 1);
    EXPECT_NEAR(ShiftLatSec(c), 10, 1e-9);
    EXPECT_EQ(ui.cursorShown, 1);

    SetWriteTime(path, 50);
    EXPECT_EQ(c.LoadParameters(Q(path)), 1);
    EXPECT_NEAR(ShiftLatSec(c), 20, 1e-9);
}

// A failed load blocks further attempts for five seconds and keeps the grid.
TEST_F(Convert2000Test, FailedLoadBlocksForFiveSeconds)
{
    const std::string good = Path("good.par");
    WritePar(good, {{53395600, 10, -10}});
    const std::string bad = Path("bad.par");
    WritePar(bad, {{53395600, 30, -10}}, "Something else");
    Convert2000 c;
    ASSERT_EQ(c.LoadParameters(Q(good)), 1);

    EXPECT_EQ(c.LoadParameters(Q(bad)), 0);
    EXPECT_EQ(c.GetPath(), Q(good));
    EXPECT_NEAR(ShiftLatSec(c), 10, 1e-9);

    WritePar(bad, {{53395600, 30, -10}});  // now readable
    g_ticks += 3000;
    EXPECT_EQ(c.LoadParameters(Q(bad)), 0);  // not even tried
    EXPECT_NEAR(ShiftLatSec(c), 10, 1e-9);
    g_ticks += 3000;
    EXPECT_EQ(c.LoadParameters(Q(bad)), 1);
    EXPECT_NEAR(ShiftLatSec(c), 30, 1e-9);
}

// Without a grid the converter still converts, by the three parameters.
TEST_F(Convert2000Test, WithoutGridUsesThreeParams)
{
    Convert2000& c = Convert2000::Instance();
    EXPECT_EQ(c.LoadParameters(Q(Path("nowhere.par"))), 0);
    _FPOINT jgd, tokyo;
    EXPECT_EQ(c.TokyoToJgd2000(_FPOINT(139.75, 35.75), jgd), 0);
    EXPECT_EQ(c.Jgd2000ToTokyo(jgd, tokyo), 0);
    EXPECT_NEAR(tokyo.x, 139.75, kMm);
    EXPECT_NEAR(tokyo.y, 35.75, kMm);
}

}  // namespace
