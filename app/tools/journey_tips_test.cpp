// The journey's step for the attribute tips: the sailor rests the mouse on
// a lighthouse of the chart and reads its light-list entry in the tip.
#include "app/tools/testing/journey.h"
#include "util/ui/zu_tool_tip.h"

using namespace journey;

TEST_F(JourneyTest, RestingTheMouseOnALighthouseShowsItsLightInATip)
{
    ASSERT_EQ(app_->GetNaviMode(), 0);
    View().CenterOn(kKannonzaki, 0);
    ASSERT_TRUE(WaitForPaint());
    ZuToolTip* tip = View().GetAttrToolTip();
    ASSERT_NE(tip, nullptr);
    // The mouse comes in from the sea and rests on the light.
    const QPoint light = ToScreen(kKannonzaki);
    QTest::mouseMove(&View(), light + QPoint(60, 40));
    QTest::mouseMove(&View(), light + QPoint(1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->IsShowing(); }, 5000)) << "no tip over the light";
    const QString text = tip->Document().toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("観音埼灯台"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("群閃白光"))) << text.toStdString();
    // Beside the light, not over the chart's far side.
    const QPoint anchor = View().mapFromGlobal(tip->pos() + tip->AnchorTip());
    EXPECT_LE((anchor - light).manhattanLength(), 4);
    // The sailor moves on: the tip goes.
    QTest::mouseMove(&View(), light + QPoint(80, 80));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->IsShowing(); }, 2000));
    EXPECT_FALSE(View().HasActiveTool());
}
