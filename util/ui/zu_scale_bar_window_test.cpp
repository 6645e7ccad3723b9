#include "util/ui/zu_scale_bar_window.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include "util/core/zu_profile.h"

namespace {

class ScaleBarWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        ZuProfile::WriteString(QStringLiteral("ScaleBar"), QStringLiteral("LineColor"),
                               QStringLiteral("255,0,0"));
        ZuProfile::WriteString(QStringLiteral("ScaleBar"), QStringLiteral("BkColor"),
                               QStringLiteral("RGB(255,255,255)"));
        map_.resize(800, 500);
    }
    void TearDown() override { ZuProfile::SetFileName(QStringLiteral("@None")); }
    QTemporaryDir dir_;
    QWidget map_;
};

TEST_F(ScaleBarWindowTest, ResizesKeepingBottomAndCentre)
{
    ZuScaleBarWindow bar(&map_);
    bar.setGeometry(300, 400, 200, 40);  // bottom 439, centre 399
    bar.SetScale(2.0);                   // 200 px: 400 m, 4 divisions of 100 m
    EXPECT_EQ(bar.Bar().GetDivisions(), 4);
    EXPECT_EQ(bar.geometry().bottom(), 439);
    EXPECT_NEAR(bar.geometry().center().x(), 399, 1);
    EXPECT_GT(bar.width(), 216);  // 200 + 16 + the width of "km"
    const int h = bar.height();
    bar.SetScale(7.0);  // 1400 m: ten divisions of 100 m, 142 px
    EXPECT_EQ(bar.Bar().GetDivisions(), 10);
    EXPECT_LT(bar.width(), 216);
    EXPECT_EQ(bar.height(), h);
    EXPECT_EQ(bar.geometry().bottom(), 439);

    // The painted bar: the line colour along the middle, on the background.
    const QImage shot = bar.grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) red += shot.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 130);
    EXPECT_EQ(shot.pixel(1, 1), qRgb(255, 255, 255));

    // Not on the top or left edge of the map.
    ZuScaleBarWindow corner(&map_);
    corner.setGeometry(0, 0, 10, 10);
    corner.SetScale(2.0);
    EXPECT_EQ(corner.x(), 0);
    EXPECT_EQ(corner.y(), 0);
}

TEST_F(ScaleBarWindowTest, DraggedWithTheLeftButtonOnly)
{
    map_.show();
    ZuScaleBarWindow bar(&map_);
    bar.setGeometry(100, 100, 200, 40);
    bar.SetScale(2.0);
    bar.show();
    const QPoint start = bar.pos();
    QTest::mousePress(&bar, Qt::RightButton, {}, QPoint(20, 10));
    QTest::mouseMove(&bar, QPoint(60, 30));
    QTest::mouseRelease(&bar, Qt::RightButton, {}, QPoint(60, 30));
    EXPECT_EQ(bar.pos(), start);
    EXPECT_FALSE(bar.IsDragging());

    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(bar.IsDragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 40), bar.mapToGlobal(QPointF(70, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &move);
    EXPECT_EQ(bar.pos(), start + QPoint(50, 30));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(70, 40));
    EXPECT_FALSE(bar.IsDragging());
}

TEST_F(ScaleBarWindowTest, WritesPreferredLengthWhenDestroyed)
{
    {
        ZuScaleBarWindow bar(&map_);
        EXPECT_EQ(bar.Bar().GetPreferredLength(), 200);
        bar.Bar().SetPreferredLength(260);
    }
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("ScaleBar"), QStringLiteral("HLen"), 0), 260);
    ZuScaleBarWindow again(&map_);
    EXPECT_EQ(again.Bar().GetPreferredLength(), 260);
}

}  // namespace
