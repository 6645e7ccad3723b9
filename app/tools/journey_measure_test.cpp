// The journey's steps of the measuring tools: F9 measures from 観音埼 to
// the 浦賀水道 and the read-out gives the ellipsoidal distance; a range
// circle laid on the chart stays drawn until the marks are cleared.

#include "app/tools/qem_track_circle.h"
#include "app/tools/qem_track_range_op.h"
#include "app/tools/testing/journey.h"
#include "engine/base/geodesic.h"
#include "util/ui/zu_tip_window.h"
#include "util/ui/zu_track.h"

using namespace journey;

TEST_F(JourneyTest, MeasuresFromKannonzakiAcrossTheChannel)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    ASSERT_TRUE(frame_->SendCommand(42442));  // 距離計測 (F9)
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    auto* tool = dynamic_cast<QemTrackRangeOp*>(ZuTrack::GetActive());
    ASSERT_NE(tool, nullptr) << "距離計測 started no measuring tool";
    ASSERT_NE(tool->GetReadout(), nullptr);
    EXPECT_TRUE(tool->GetReadout()->isVisible());
    EXPECT_EQ(StatusPane(0), QStringLiteral("図上計測  最初の点を指定  右（終了）"));

    const QPoint a = ToScreen(kKannonzaki), b = ToScreen(kUragaChannel);
    auto WorldAt = [](const QPoint& p) {
        _FPOINT w;
        EXPECT_TRUE(View().DeviceToWorld(_FPOINT(p.x(), p.y()), w));
        return w;
    };
    QTest::mouseClick(&View(), Qt::LeftButton, {}, a);
    QTest::mouseMove(&View(), b);
    Run(100);
    // The leg in whole metres, as GeodSolve gives it between the clicked places.
    const _FPOINT from = WorldAt(a), to = WorldAt(b);
    const double metres = EllipsoidDistance(from.y, from.x, to.y, to.x);
    const QString leg = tool->GetReadout()->RowValue(0);
    // Nautical miles first, then the metres.
    const double shown =
        leg.section(QStringLiteral("   "), 1).section(QStringLiteral(" m"), 0, 0).remove(',').toDouble();
    EXPECT_NEAR(shown, metres, 1.0) << leg.toStdString();
    // 観音埼 to 浦賀水道: 12,782 m on the ellipsoid, within the clicks' pixels.
    EXPECT_NEAR(shown, 12782, 400) << leg.toStdString();
    // The rubber band runs between the two places.
    EXPECT_GT(ChangedAround(before, Picture(), (a + b) / 2, 3), 0);

    // A right click ends this measurement, another ends the tool.
    QTest::mouseClick(&View(), Qt::RightButton, {}, b);
    Run(50);
    EXPECT_EQ(tool->GetState(), 0);
    QTest::mouseClick(&View(), Qt::RightButton, {}, b);
    Run(100);
    ZuTrack::FlushDeleted();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(JourneyTest, LaysARangeCircleAndClearsIt)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(WaitForPaint());
    CKiv2Doc& doc = Doc();
    const size_t circles = doc.BearingLines().size();
    const QImage before = Picture();
    ASSERT_TRUE(frame_->SendCommand(42447));
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    auto* tool = dynamic_cast<QemTrackCircle*>(ZuTrack::GetActive());
    ASSERT_NE(tool, nullptr) << "VRM/EBL started no range circle tool";
    // The prompt tells the next point, and Shift's snap.
    EXPECT_EQ(StatusPane(0),
              tool->GetState() == 0 ? QemTrackCircle::kCentrePrompt : QemTrackCircle::kEdgePrompt);
    QPoint centre = ToScreen(kUragaChannel);
    if (tool->GetState() == 0) {
        QTest::mouseClick(&View(), Qt::LeftButton, {}, centre);
    } else {
        centre = ToScreen(tool->centre);  // around the own ship
    }
    const QPoint edge = centre + QPoint(90, 0);
    QTest::mouseMove(&View(), edge);
    ASSERT_TRUE(WaitForPaint());
    // The circle follows the pointer: its far side and the label.
    const QImage during = Picture();
    EXPECT_GT(ChangedAround(before, during, centre - QPoint(90, 0), 2), 0);
    ASSERT_NE(tool->GetLabel(), nullptr);
    EXPECT_TRUE(tool->GetLabel()->IsShown());
    EXPECT_TRUE(tool->GetLabel()->GetText().contains(QStringLiteral(" nm\r\n")));
    QTest::mouseClick(&View(), Qt::LeftButton, {}, edge);
    Run(300);
    ZuTrack::FlushDeleted();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    ASSERT_EQ(doc.BearingLines().size(), circles + 1);
    // The chart shows the kept range from the centre to the edge.
    const QImage kept = Picture();
    EXPECT_GT(ChangedAround(before, kept, (centre + edge) / 2, 3), 0);

    // VRM/EBL clearing takes it off the chart again.
    ASSERT_TRUE(frame_->SendCommand(42448));
    ASSERT_TRUE(WaitForPaint());
    EXPECT_TRUE(doc.BearingLines().empty());
    EXPECT_EQ(ChangedAround(before, Picture(), (centre + edge) / 2, 3), 0);
}
