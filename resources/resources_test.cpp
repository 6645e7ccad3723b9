#include <gtest/gtest.h>

#include "platform/ui/testing/widget_environment.h"
#include "resources/kiv_resources.h"
#include "util/ui/zu_res_modules.h"

namespace {

const auto* const kApp = ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment("kiv_resources_test"));

TEST(KivResources, TheProgramsStringTableIsTheLastModule)
{
    KivInitResources();
    ZuResModules res;
    EXPECT_EQ(res.LoadString(100),
              QString::fromUtf8(
                  "OLE の初期化に失敗しました。OLE ライブラリのバージョンが正しいことを確認してください。"));
    EXPECT_EQ(res.LoadString(1), QString());
    // The zoom tool's prompts.
    EXPECT_EQ(res.LoadString(53990), QString::fromUtf8("拡大処理中..."));
    EXPECT_EQ(res.LoadString(54210), QString::fromUtf8("拡大処理（範囲指定中）  　　ESC(キャンセル）"));
}

TEST(KivResources, CursorsLoadWithTheirHotSpots)
{
    KivInitResources();
    ZuResModules res;
    struct Case {
        int id;
        QPoint hot;
    };
    // The magnifiers point with the lens centre, the zone arrows with their tip.
    const Case cases[] = {{9301, {12, 12}}, {9302, {12, 12}}, {9303, {15, 15}}, {9305, {16, 18}},
                          {9312, {16, 2}},  {9318, {16, 28}}, {9314, {2, 16}},  {9316, {28, 16}}};
    for (const Case& c : cases) {
        const std::optional<QCursor> cursor = res.LoadCursor(ZuResId(c.id));
        ASSERT_TRUE(cursor.has_value()) << c.id;
        EXPECT_EQ(cursor->shape(), Qt::BitmapCursor) << c.id;
        EXPECT_EQ(cursor->hotSpot(), c.hot) << c.id;
        const QImage image = cursor->pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(32, 32)) << c.id;
        // Transparent corners: only the figure covers the chart.
        EXPECT_EQ(qAlpha(image.pixel(0, 31)), 0) << c.id;
    }
    // Every zone but the centre has its arrow.
    for (int zone : {1, 2, 3, 4, 6, 7, 8, 9})
        EXPECT_TRUE(res.LoadCursor(ZuResId(9310 + zone)).has_value()) << zone;
}

}  // namespace
