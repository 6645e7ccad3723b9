// The chart search of the hazard checks: a degree layer's points, arcs and
// polygon classes found in a fan.

#include "app/shell/chart_hazard_search.h"

#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"

namespace {

TEST(ChartHazardSearch, PointsAndArcsOfADegreeLayerInsideTheAreaAreFound)
{
    QemLayer layer;
    // The record is changed as a copy and put back. With the degree type the search takes the area
    // as it is, without conversion.
    CoordInfoRecord r = layer.Rec();
    r.Type = CoordInfo::kDegree;
    r.JGD = 1;
    layer.SetRecord(r);
    // At longitude 139.705 the area reaches from 35.2975 to 35.3025, so 35.3005 is inside; 139.69
    // lies west of its tip at 139.7.
    const _FPOINT inside(139.705, 35.3005), outside(139.69, 35.3);
    layer.AddPnt(1, &inside, -999);
    layer.AddPnt(1, &outside, -999);
    // Both ends lie outside the area and only the stretch between crosses it, so the arc is found
    // by its line and not by a vertex.
    const _FPOINT crossing[] = {{139.705, 35.29}, {139.705, 35.31}};
    const _FPOINT away[] = {{139.60, 35.20}, {139.61, 35.21}};
    ASSERT_GT(layer.AddArc(crossing, 2, -999), 0);
    ASSERT_GT(layer.AddArc(away, 2, -999), 0);
    const std::vector<_FPOINT> area = {
        {139.7, 35.3}, {139.71, 35.305}, {139.712, 35.3}, {139.71, 35.295}, {139.7, 35.3}};
    ChartHazardSearch search;
    std::vector<std::vector<_FPOINT>> lines;
    std::vector<_FPOINT> points;
    // One point and one arc, counted together.
    EXPECT_EQ(search.Obstacles(layer, area, lines, points), 2);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].x, inside.x);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].front().y, 35.29);
    // A layer without a class field has no depth class.
    std::vector<int> codes{7};
    // The 7 put in beforehand must go, which shows that the codes are cleared even when the search
    // ends early.
    search.PolygonCodes(layer, area, codes);
    EXPECT_TRUE(codes.empty());
}

TEST(ChartHazardSearch, ClassesOfThePolygonsTheAreaMeets)
{
    QemLayer layer;
    CoordInfoRecord r = layer.Rec();
    r.Type = CoordInfo::kDegree;
    r.JGD = 1;
    layer.SetRecord(r);
    auto* db = new QemDb;
    db->AddField(kFieldInteger, 0, 0);
    db->GetField(0)->SetName(QStringLiteral("分類"));
    layer.SetElmDb(kElmPol, db, 1);
    // Makes a closed ring of one arc and a polygon from it. The code goes into the row numbered
    // like the polygon, which is where PolygonCodes reads it.
    auto ring = [&](double x0, double y0, double x1, double y1, int code) {
        const _FPOINT pts[] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
        const int32_t arc = layer.AddArc(pts, 5, -999);
        const int32_t pol = layer.AddPol(&arc, 1, -999, 0);
        db->SetValueInt(0, pol, code);
    };
    ring(139.6, 35.2, 139.8, 35.4, 3);       // around the whole area
    ring(139.705, 35.29, 139.72, 35.31, 5);  // across its edge
    ring(139.9, 35.5, 139.95, 35.55, 9);     // apart
    ring(139.65, 35.25, 139.75, 35.35, 3);   // around it too: one code
    const std::vector<_FPOINT> area = {
        {139.7, 35.3}, {139.71, 35.305}, {139.712, 35.3}, {139.71, 35.295}, {139.7, 35.3}};
    ChartHazardSearch search;
    std::vector<int> codes;
    search.PolygonCodes(layer, area, codes);
    // The comparison is ordered: 3 comes from the first ring and 5 from the second, and the fourth
    // ring's 3 adds nothing.
    EXPECT_EQ(codes, (std::vector<int>{3, 5}));
}

}  // namespace
