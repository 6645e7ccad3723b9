// The route check: the corridor's width judged through PROJ's cs2cs in UTM
// metres, and what a check finds in a small chart judged by shapely's
// intersects on the same geometry.

#include "app/nav/route_check.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/base/qem_base.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/testing/judges.h"

namespace {

constexpr int32_t kIntegerField = 1;

// The output of a tool fed the input; empty when it could not run.
QString RunTool(const QString& program, const QStringList& args, const QByteArray& input)
{
    // Each way this can fail gives an empty string, so callers compare the number of result lines
    // with the number of inputs before they use any of them.
    QProcess process;
    KivTesting::StartJudge(process, program, args);
    if (!process.waitForStarted(5000)) return QString();
    process.write(input);
    // The tool reads its input to the end; with the channel left open it would wait for more and
    // the run would end in the 20 second timeout.
    process.closeWriteChannel();
    // Output printed before a non-zero exit is dropped, so half a result is never taken for a
    // verdict.
    if (!process.waitForFinished(20000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Easting and northing in UTM zone 54 (GRS80) of each point, through cs2cs.
std::vector<_FPOINT> ToUtm54(const QString& cs2cs, const std::vector<_FPOINT>& points)
{
    // Longitude goes first, as the longlat side of cs2cs expects. Ten decimals of a degree are
    // about 0.01 mm on the ground, far below the 0.5 m the test allows.
    QByteArray input;
    for (const _FPOINT& p : points)
        input += QByteArray::number(p.x, 'f', 10) + ' ' + QByteArray::number(p.y, 'f', 10) + '\n';
    const QString out = RunTool(
        cs2cs,
        {"-f", "%.4f", "+proj=longlat", "+ellps=GRS80", "+to", "+proj=utm", "+zone=54", "+ellps=GRS80"},
        input);
    std::vector<_FPOINT> utm;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // cs2cs separates its columns with tabs or spaces and may add a height, so the line is
        // split on any white space and the first two numbers are taken.
        const QStringList v = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (v.size() >= 2) utm.emplace_back(v[0].toDouble(), v[1].toDouble());
    }
    return utm;
}

// The shortest distance from p to the line's segments. The foot of the perpendicular is clamped to
// the segment: for (0,0)-(10,0) and p = (13,4), t is 1.3, cut to 1, and the distance is hypot(3,4)
// = 5. Neighbouring vertices must differ, as the squared length is a divisor. A line of fewer than
// two vertices gives 1e300.
double DistanceToPolyline(const _FPOINT& p, const std::vector<_FPOINT>& line)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
        const double t =
            std::clamp(((p.x - line[i].x) * dx + (p.y - line[i].y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - line[i].x - t * dx, p.y - line[i].y - t * dy));
    }
    return best;
}

// The ring is made by RouteCorridor in degrees and measured by an independent projection in
// metres, so an error in the offset cannot cancel itself out.
TEST(RouteCorridor, EveryVertexLiesAtTheHalfWidthInMetresAlongALongNorthSouthRoute)
{
    const QString cs2cs = KivTesting::FindJudge(QStringLiteral("cs2cs"));
    if (cs2cs.isEmpty()) GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    // From 34 N to 35.6 N: a degree of longitude is 92 km at one end and
    // 90.6 km at the other, so a width fixed in degrees would be off.
    const std::vector<_FPOINT> route = {{139.70, 34.00}, {139.72, 35.50}, {139.95, 35.60}};
    // A corridor a tenth of a nautical mile wide, 185.2 m, so 92.6 m on either side.
    const double half = 0.1 * 1852 / 2;
    const std::vector<_FPOINT> corridor = RouteCorridor(route, half);
    // Three route points with a vertex on either side make six, and the repeated first vertex
    // closes the ring as the seventh.
    ASSERT_GE(corridor.size(), 7u);
    EXPECT_DOUBLE_EQ(corridor.front().x, corridor.back().x);
    EXPECT_DOUBLE_EQ(corridor.front().y, corridor.back().y);
    const std::vector<_FPOINT> line = ToUtm54(cs2cs, route);
    const std::vector<_FPOINT> ring = ToUtm54(cs2cs, corridor);
    // A failed run of cs2cs shows up here as a wrong count, before the distances are taken.
    ASSERT_EQ(line.size(), route.size());
    ASSERT_EQ(ring.size(), corridor.size());
    // UTM's grid scale (0.9996 near the central meridian) is within 0.1 m here.
    int atHalf = 0;
    // With half = 92.6 each vertex must lie between 92.1 and 138.9 m from the route, and those
    // between 92.1 and 93.1 m are counted as exact.
    for (const _FPOINT& p : ring) {
        const double d = DistanceToPolyline(p, line);
        EXPECT_GT(d, half - 0.5);
        EXPECT_LT(d, half * 1.5);  // the corner of the bend reaches a little farther
        if (std::fabs(d - half) < 0.5) ++atHalf;
    }
    // Up to two vertices may miss the exact width, which leaves room for the corners at the one
    // bend of the route.
    EXPECT_GE(atHalf, int(ring.size()) - 2);
    // Too short for a corridor.
    EXPECT_TRUE(RouteCorridor({{139.7, 35.0}}, half).empty());
    // A width of zero gives no ring even for a route that has enough points.
    EXPECT_TRUE(RouteCorridor(route, 0).empty());
}

// A higher safe-depth code adds classes and takes none away: 145 to 147 join at 1, 148 and 149 at
// 2. The rows 140, 151 and 0 must stay out at every code.
TEST(RouteCheck, ShallowClassesAtEachSafeDepthCode)
{
    const struct {
        int code;
        bool at0, at1, at2;
    } cases[] = {{150, true, true, true},    {175, true, true, true},    {141, true, true, true},
                 {144, true, true, true},    {145, false, true, true},   {146, false, true, true},
                 {147, false, true, true},   {148, false, false, true},  {149, false, false, true},
                 {140, false, false, false}, {151, false, false, false}, {0, false, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ShallowClassTaken(c.code, 0), c.at0) << c.code;
        EXPECT_EQ(ShallowClassTaken(c.code, 1), c.at1) << c.code;
        EXPECT_EQ(ShallowClassTaken(c.code, 2), c.at2) << c.code;
    }
}

// Gives each test an empty project of its own. The project lookup is shared by the whole process,
// so it is set before the project is made and cleared only after the project is gone.
class RouteCheckChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        // Drops a system project an earlier test may have left set, as this too is shared state.
        QemMgr::SetSystemProject(nullptr);
        project_ = std::make_unique<QemMgr>(1);
    }
    void TearDown() override
    {
        project_.reset();
        QemBase::SetProjectLookup(nullptr);
    }
    // Adds a layer under the title the check looks for, in degrees like the corridor. The record
    // is copied, two fields are changed and it is set back, so the rest keeps the layer's
    // defaults.
    QemLayer& Layer(const QString& title)
    {
        auto* layer = new QemLayer;
        layer->SetTitle(title);
        CoordInfoRecord r = layer->Rec();
        r.Type = CoordInfo::kDegree;
        r.JGD = 1;
        layer->SetRecord(r);
        project_->AttachLayer(layer);
        return *layer;
    }
    // The first corner is repeated at the end, since both the arc behind a polygon and a WKT ring
    // have to be closed.
    static std::vector<_FPOINT> Square(double lon, double lat, double size)
    {
        return {{lon, lat}, {lon + size, lat}, {lon + size, lat + size}, {lon, lat + size}, {lon, lat}};
    }
    // Writes the same coordinates the chart is given as WKT for shapely. A single point becomes a
    // POINT whatever ring says; a ring must come in closed.
    static QString Wkt(const std::vector<_FPOINT>& points, bool ring)
    {
        QStringList parts;
        for (const _FPOINT& p : points)
            parts << QString::number(p.x, 'f', 10) + ' ' + QString::number(p.y, 'f', 10);
        if (points.size() == 1) return QStringLiteral("POINT (%1)").arg(parts[0]);
        return ring ? QStringLiteral("POLYGON ((%1))").arg(parts.join(", "))
                    : QStringLiteral("LINESTRING (%1)").arg(parts.join(", "));
    }

    std::unique_ptr<QemMgr> project_;
};

TEST_F(RouteCheckChart, FindingsAgreeWithShapelyIntersects)
{
    ASSERT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("shapely")}));
    const QString python = KivTesting::PythonJudge();

    // 500 m on either side of a straight track that climbs 0.05 degrees of latitude over 0.1 of
    // longitude, so at 139.75 it passes 35.225.
    const std::vector<_FPOINT> corridor = RouteCorridor({{139.70, 35.20}, {139.80, 35.25}}, 500);
    ASSERT_GE(corridor.size(), 4u);

    struct Element {
        QString title;
        std::vector<_FPOINT> points;
        bool ring;
        int code;
    };
    // Keep the points in the order the layers are searched, as the found points are compared by
    // index further down. The arc from (139.73, 35.20) to (139.74, 35.26) crosses the track with
    // both ends outside the corridor, so testing vertices alone would miss it.
    const std::vector<Element> elements = {
        {"海岸線等深線等", Square(139.749, 35.223, 0.004), true, 146},    // on the track
        {"海岸線等深線等", Square(139.719, 35.208, 0.004), true, 148},    // on the track
        {"海岸線等深線等", Square(139.760, 35.228, 0.003), true, 200},    // on the track, not shallow
        {"海岸線等深線等", Square(139.700, 35.300, 0.010), true, 150},    // well off
        {"海岸線等深線等", Square(139.7745, 35.2330, 0.002), true, 141},  // near the edge
        // A wide shoal whose edge the track crosses: only the edge near
        // the track is drawn, never its far outline.
        {"海岸線等深線等",
         {{139.60, 35.10}, {139.90, 35.10}, {139.90, 35.205}, {139.60, 35.205}, {139.60, 35.10}},
         true,
         150},
        {"障害物", {{139.75, 35.225}}, false, 0},
        {"障害物", {{139.75, 35.24}}, false, 0},
        {"航行危険障害物", {{139.7801, 35.2402}}, false, 0},
        {"航路標識点", {{139.73, 35.20}, {139.74, 35.26}}, false, 0},
        {"航路標識点", {{139.60, 35.10}, {139.61, 35.12}}, false, 0},
        {"航路標識点", {{139.79, 35.246}}, false, 0},
    };
    std::map<QString, QemLayer*> layers;
    for (const Element& e : elements) {
        // A reference into the map: a new title starts as null and the layer made for it is stored
        // in place, so later elements of the title share it and the class field is added once.
        QemLayer*& layer = layers[e.title];
        if (!layer) {
            layer = &Layer(e.title);
            if (e.ring) {
                ASSERT_TRUE(
                    layer->GetElmDb(kElmPol)->AddNamedField(kIntegerField, QStringLiteral("分類"), 0, 16));
            }
        }
        if (e.points.size() == 1) {
            ASSERT_GT(layer->AddPnt(1, &e.points[0], 0), 0);
        } else {
            // An area is built from one closed arc, and its class goes into the polygon's own
            // database row. Other elements with several points stay plain arcs.
            const int32_t arc = layer->AddArc(e.points.data(), int32_t(e.points.size()), 0);
            ASSERT_GT(arc, 0);
            if (e.ring) {
                const int32_t pol = layer->AddPol(&arc, 1, 0, 0);
                ASSERT_GT(pol, 0);
                QemDb* db = layer->GetElmDb(kElmPol);
                db->SetValueInt(db->FindField(QStringLiteral("分類")), pol, e.code);
            }
        }
    }
    // Done once, after the last polygon is in and before the search reads the layers.
    for (auto& [title, layer] : layers) layer->RebuildArcPolLinks(false);

    QString script =
        QStringLiteral("from shapely import wkt\nc = wkt.loads('%1')\n").arg(Wkt(corridor, true));
    // Each element: whether the corridor meets it, and for an area the
    // length of its outline inside the corridor.
    for (const Element& e : elements)
        script += QStringLiteral(
                      "g = wkt.loads('%1')\n"
                      "print(1 if c.intersects(g) else 0, %2)\n")
                      .arg(Wkt(e.points, e.ring),
                           e.ring ? QStringLiteral("'%.12f' % c.intersection(g.exterior).length")
                                  : QStringLiteral("0"));
    QStringList verdicts, inside;
    // The argument "-" makes Python read the script from standard input. Each output line holds
    // the verdict and, after a space, the outline length.
    for (const QString& line : RunTool(python, {"-"}, script.toUtf8()).split(u'\n', Qt::SkipEmptyParts)) {
        verdicts << line.section(u' ', 0, 0);
        inside << line.section(u' ', 1, 1);
    }
    // If Python or shapely fails the output is empty, and the script is printed to be run by hand.
    ASSERT_EQ(verdicts.size(), qsizetype(elements.size())) << script.toStdString();

    std::vector<int> shallowAt;
    for (int safeDepth : {0, 1, 2}) {
        SCOPED_TRACE(safeDepth);
        int shallow = 0, obstacles = 0, aids = 0;
        double shallowLength = 0;
        std::vector<_FPOINT> points;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (verdicts[qsizetype(i)] != QStringLiteral("1")) continue;
            const Element& e = elements[i];
            if (e.ring) {
                // The expected count leans on ShallowClassTaken itself, whose table has a test of
                // its own; this test is about the geometry.
                if (!ShallowClassTaken(e.code, safeDepth)) continue;
                ++shallow;
                shallowLength += inside[qsizetype(i)].toDouble();
            } else if (e.title == QStringLiteral("航路標識点")) {
                ++aids;
            } else {
                ++obstacles;
            }
            // Only single points are collected, in element order. A found arc is counted as an
            // obstacle or aid but comes back among the lines.
            if (!e.ring && e.points.size() == 1) points.push_back(e.points[0]);
        }
        // By the element list code 0 takes the areas 141 and the wide 150, code 1 adds 146 and
        // code 2 adds 148, so shallow runs 2, 3, 4.
        ChartCourseSearch search;
        const RouteCheckResult r = RunRouteCheck(*project_, corridor, safeDepth, search);
        EXPECT_EQ(r.shallow, shallow);
        EXPECT_EQ(r.obstacles, obstacles);
        EXPECT_EQ(r.aids, aids);
        // A marker on each shallow area first, then the points found.
        ASSERT_EQ(r.points.size(), size_t(r.shallow) + points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_DOUBLE_EQ(r.points[size_t(r.shallow) + i].x, points[i].x);
        // The shallow areas' outlines as far as they lie in the corridor,
        // then one line for each arc found.
        const size_t arcs = size_t(r.aids + r.obstacles) - points.size();
        // Arc lines come last, so all lines before the final arcs entries are outline pieces. The
        // three points among two obstacles and two aids leave one arc.
        ASSERT_GE(r.lines.size(), arcs);
        double drawn = 0;
        for (size_t k = 0; k + arcs < r.lines.size(); ++k)
            for (size_t i = 1; i < r.lines[k].size(); ++i)
                drawn +=
                    std::hypot(r.lines[k][i].x - r.lines[k][i - 1].x, r.lines[k][i].y - r.lines[k][i - 1].y);
        // Both lengths are plain distances in degrees, and 1e-9 is about 0.1 mm. The sum catches a
        // piece that is missing, drawn twice or not cut at the corridor.
        EXPECT_NEAR(drawn, shallowLength, 1e-9);
        // Keeps the comparison from passing on a fixture in which nothing is found.
        EXPECT_GE(r.obstacles, 1);
        EXPECT_GE(r.aids, 1);
        shallowAt.push_back(r.shallow);
    }
    // The fixture has something on the track at each code: 146 from 1, 148 from 2.
    EXPECT_LT(shallowAt[0], shallowAt[1]);
    EXPECT_LT(shallowAt[1], shallowAt[2]);
}

// A search that answers from lists, standing for a layer of the chart.
class ListedSearch : public CourseSearch {
public:
    // Answers with the whole list and ignores the corridor, so the test sees only what
    // RunRouteCheck does with the classes.
    void Polygons(QemLayer&, const std::vector<_FPOINT>&, std::vector<CoursePolygon>& out) override
    {
        out.insert(out.end(), polygons.begin(), polygons.end());
    }
    int PointsAndArcs(QemLayer& layer, const std::vector<_FPOINT>&, std::vector<std::vector<_FPOINT>>&,
                      std::vector<_FPOINT>& points) override
    {
        // Notes the order of the calls. The fixed answer of one find makes each group's count
        // equal the number of its layers searched.
        searched << layer.GetTitle();
        points.push_back({139.7, 35.2});
        return 1;
    }
    std::vector<CoursePolygon> polygons;
    QStringList searched;
};

TEST_F(RouteCheckChart, TheGroupsAreSearchedInOrderAndCountedInTheMessage)
{
    // Each layer is given a point, since a layer with nothing of its own is looked up in the
    // wide-area slot, which this search leaves at the default that visits nothing.
    for (const char16_t* title : {u"海岸線等深線等", u"障害物", u"航行危険障害物", u"航路標識点"}) {
        QemLayer& layer = Layer(QString::fromUtf16(title));
        const _FPOINT p(139.7, 35.2);
        layer.AddPnt(1, &p, 0);
    }
    ListedSearch search;
    // At code 1 the classes 146 and 150 count and 148 does not, hence two shallow areas below.
    search.polygons = {{146, {{1, 1}}}, {148, {{2, 2}}}, {150, {{3, 3}}}};
    const RouteCheckResult r = RunRouteCheck(*project_, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 1, search);
    // "投錨注意障害物" is not in this chart: it counts nothing.
    EXPECT_EQ(search.searched, (QStringList{"障害物", "航行危険障害物", "航路標識点"}));
    EXPECT_EQ(r.shallow, 2);
    // The two obstacle layers are added up under one count, one find from each.
    EXPECT_EQ(r.obstacles, 2);
    EXPECT_EQ(r.aids, 1);
    EXPECT_EQ(r.CountText(), QStringLiteral("2件の浅所危険域\r\n2件の障害物\r\n1件の航路標識点\r\n"));
    // Counts of zero leave no line in the text, not even an empty one.
    RouteCheckResult none;
    none.aids = 3;
    EXPECT_EQ(none.CountText(), QStringLiteral("3件の航路標識点\r\n"));
}

}  // namespace
