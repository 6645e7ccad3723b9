#include "app/shell/plane_zone.h"

#include <gtest/gtest.h>

#include "app/shell/testing/zone_test_layer.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_res_modules.h"

namespace {

// The test's zone areas are compiled in under :/shelltest (testdata/zones:
// rough boxes around zones II, IX and XIV).
class PlaneZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlaneZoneLayer();
        SetPlaneZoneLayerReader(nullptr);
    }
    void TearDown() override
    {
        ResetPlaneZoneLayer();
        SetPlaneZoneLayerReader(nullptr);
        ZuResModules::Instance().FreeAll();
    }
};

std::unique_ptr<PlaneZoneLayer> Unreadable(ZuMemFile&) { return nullptr; }

}  // namespace

TEST_F(PlaneZoneTest, NoLayerGivesZoneZero)
{
    EXPECT_EQ(GetPlaneZoneLayer(), nullptr);  // no reader
    EXPECT_EQ(FindPlaneZone(139.69, 35.69), 0);
    SetPlaneZoneLayerReader(&ZoneTestLayer::Read);
    EXPECT_EQ(GetPlaneZoneLayer(), nullptr);  // no resource
    SetPlaneZoneLayerReader(&Unreadable);
    ZuResModules::Instance().AddModuleRoot(QStringLiteral(":/shelltest"));
    EXPECT_EQ(GetPlaneZoneLayer(), nullptr);  // bytes that are no layer
}

TEST_F(PlaneZoneTest, ZonesOfKnownPlaces)
{
    ZuResModules::Instance().AddModuleRoot(QStringLiteral(":/shelltest"));
    SetPlaneZoneLayerReader(&ZoneTestLayer::Read);
    PlaneZoneLayer* layer = GetPlaneZoneLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(GetPlaneZoneLayer(), layer);  // read once, kept
    struct Case {
        const char* place;
        double lon, lat;
        int zone;
    };
    const Case cases[] = {
        {"Tokyo", 139.69, 35.69, 9},
        {"Nagasaki", 129.87, 32.75, 2},
        {"Chichijima", 142.19, 27.09, 14},
        {"Pacific, outside every zone", 145.0, 30.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FindPlaneZone(c.lon, c.lat), c.zone) << c.place;
}

TEST_F(PlaneZoneTest, FailedReadIsTriedAgain)
{
    SetPlaneZoneLayerReader(&ZoneTestLayer::Read);
    EXPECT_EQ(FindPlaneZone(139.69, 35.69), 0);
    ZuResModules::Instance().AddModuleRoot(QStringLiteral(":/shelltest"));
    EXPECT_EQ(FindPlaneZone(139.69, 35.69), 9);
}

// The program's reader takes the engine's own binary layer: polygon n is
// zone n. Two boxes written by the layer writer, read back.
TEST_F(PlaneZoneTest, BinaryLayerPolygonsAreTheZones)
{
    QemLayer layer;
    const std::vector<std::vector<_FPOINT>> rings = {
        {{129, 30}, {129, 34}, {132, 34}, {132, 30}, {129, 30}},
        {{138, 34}, {138, 37}, {141, 37}, {141, 34}, {138, 34}},
    };
    for (const auto& ring : rings) {
        const int32_t arc = layer.AddArc(ring.data(), int32_t(ring.size()), 0);
        ASSERT_GT(arc, 0);
        ASSERT_GT(layer.AddPol(&arc, 1, 0, 0), 0);
    }
    ZuMemFile file;
    ASSERT_EQ(layer.WriteBinary(&file, nullptr, nullptr, -1), 1);
    std::unique_ptr<PlaneZoneLayer> zones = ReadQemZoneLayer(file);
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->FindPolAt(_FPOINT(130.5, 32)), 1);
    EXPECT_EQ(zones->FindPolAt(_FPOINT(139.7, 35.7)), 2);
    EXPECT_EQ(zones->FindPolAt(_FPOINT(135, 35)), 0);

    // Bytes that are no layer, and a layer without areas, give none.
    ZuMemFile junk;
    junk.Write("not a layer at all, only text", 29);
    EXPECT_EQ(ReadQemZoneLayer(junk), nullptr);
    QemLayer empty;
    ZuMemFile bare;
    ASSERT_EQ(empty.WriteBinary(&bare, nullptr, nullptr, -1), 1);
    EXPECT_EQ(ReadQemZoneLayer(bare), nullptr);
}
