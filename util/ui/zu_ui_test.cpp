#include <gtest/gtest.h>

#include <cmath>

#include "util/ui/zu_popup.h"
#include "platform/ui/testing/widget_environment.h"
#include "util/ui/zu_regexp.h"

namespace {

const auto* const kApp = ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment("kiv_util_ui_test"));

TEST(ZuRegExp, FirstMatchMultilineByDefault)
{
    ZuRegExp re;
    EXPECT_TRUE(re.IsCreated());
    re.SetPattern(QStringLiteral("^港\\S*"));  // \w is ASCII only, as in VBScript
    const QString text = QStringLiteral("東京\n港区 港南\n港町");
    EXPECT_TRUE(re.Test(text));
    auto m = re.Execute(text);
    ASSERT_EQ(m.size(), 1);  // Global off
    EXPECT_EQ(m[0].value, QStringLiteral("港区"));
    EXPECT_EQ(m[0].index, 3);
    re.SetGlobal(true);
    m = re.Execute(text);
    ASSERT_EQ(m.size(), 2);  // "^" at each line start
    EXPECT_EQ(m[1].value, QStringLiteral("港町"));
    re.SetMultiline(false);
    EXPECT_EQ(re.Execute(text).size(), 0);

    ZuRegExp sub;
    sub.SetPattern(QStringLiteral("(\\d+)-(\\d+)"));
    EXPECT_EQ(sub.Replace(QStringLiteral("a 1-2 b 3-4"), QStringLiteral("$2:$1 [$&] $$")),
              QStringLiteral("a 2:1 [1-2] $ b 3-4"));
    sub.SetGlobal(true);
    EXPECT_EQ(sub.Replace(QStringLiteral("1-2,3-4"), QStringLiteral("$2$1")), QStringLiteral("21,43"));
    sub.SetIgnoreCase(true);
    sub.SetPattern(QStringLiteral("abc"));
    EXPECT_TRUE(sub.Test(QStringLiteral("xABCx")));
    sub.SetPattern(QStringLiteral("(unclosed"));
    EXPECT_FALSE(sub.IsValid());
    EXPECT_FALSE(sub.Test(QStringLiteral("(unclosed")));
    EXPECT_EQ(sub.Replace(QStringLiteral("x"), QStringLiteral("y")), QStringLiteral("x"));
}

TEST(ZuPopup, PlacementOnOneMonitor)
{
    const std::vector<RECT> mons = {RECT{0, 0, 1920, 1080}};
    const RECT virt{0, 0, 1920, 1080};
    const RECT win{0, 0, 200, 100};
    const struct {
        POINT pt;
        POINT want;
    } cases[] = {
        {{100, 100}, {100, 100}},
        {{1800, 100}, {1600, 100}},
        {{100, 1000}, {100, 900}},
        {{1800, 1000}, {1600, 900}},
        // Ending exactly on the right edge still fits below-right.
        {{1720, 100}, {1720, 100}},
        // Flipped up past the top: raised to the area's top.
        {{1800, 1050}, {1600, 950}},
    };
    for (const auto& c : cases) {
        const POINT p = PlacePopupOnMonitors(c.pt, win, nullptr, kPopupUseMonitors, mons, virt);
        EXPECT_EQ(p.x, c.want.x) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(p.y, c.want.y) << c.pt.x << "," << c.pt.y;
    }
    // With an offset.
    const SIZE off{10, 20};
    POINT p = PlacePopupOnMonitors(POINT{1800, 1000}, win, &off, kPopupUseMonitors, mons, virt);
    EXPECT_EQ(p.x, 1590);
    EXPECT_EQ(p.y, 880);
    // A tall window near the top-left: clamped to (left, top).
    p = PlacePopupInArea(POINT{10, 1000}, RECT{0, 0, 50, 1200}, nullptr, virt);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 0);
}

TEST(ZuPopup, MonitorsAndTheVirtualScreen)
{
    // Two monitors side by side; the second starts at x = 1920.
    const std::vector<RECT> mons = {RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3840, 1080}};
    const RECT virt{0, 0, 3840, 1080};
    const RECT win{0, 0, 200, 100};
    // Near the right edge of the left monitor: flipped within that monitor.
    POINT p = PlacePopupOnMonitors(POINT{1800, 100}, win, nullptr, kPopupUseMonitors, mons, virt);
    EXPECT_EQ(p.x, 1600);
    // On the virtual screen it would simply spill onto the next monitor.
    p = PlacePopupOnMonitors(POINT{1800, 100}, win, nullptr, 0, mons, virt);
    EXPECT_EQ(p.x, 1800);
    // A point on no monitor is placed on the virtual screen.
    p = PlacePopupOnMonitors(POINT{5000, 100}, win, nullptr, kPopupUseMonitors, mons, virt);
    EXPECT_EQ(p.x, 4800);
    // Option 2 passes over a monitor the flipped corner would leave.
    p = PlacePopupOnMonitors(POINT{1930, 1050}, RECT{0, 0, 2000, 100}, nullptr,
                             kPopupUseMonitors | kPopupSkipUnfitMonitor, mons, virt);
    EXPECT_EQ(p.x, 0);  // virtual screen: flipped left and clamped
    EXPECT_EQ(p.y, 950);
}

TEST(ZuPopup, UsesTheApplicationScreens)
{
    const RECT v = GetVirtualScreenRect();
    ASSERT_GT(v.right - v.left, 300);
    ASSERT_GT(v.bottom - v.top, 200);
    const RECT win{0, 0, 100, 50};
    const POINT p = PlacePopup(POINT{v.right - 10, v.bottom - 10}, win, nullptr);
    EXPECT_EQ(p.x, v.right - 110);
    EXPECT_EQ(p.y, v.bottom - 60);
}

}  // namespace
