#include "app/shell/plane_zone.h"

#include <gtest/gtest.h>

#include "app/shell/testing/zone_test_layer.h"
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
