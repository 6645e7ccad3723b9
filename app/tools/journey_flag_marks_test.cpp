// The journey's step for the flag marks: the light the point inquiry
// finds is marked on the chart with the red selection square, and the
// mark is gone again once the inquiry ends.
#include "app/tools/testing/journey.h"
#include "util/ui/zu_track.h"

using namespace journey;

TEST_F(JourneyTest, TheInquiryMarksTheFoundLight)
{
    View().CenterOn(kKannonzaki, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    ASSERT_TRUE(frame_->SendCommand(42441));
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    const QImage before = Picture();
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(kKannonzaki));
    Run(300);
    ASSERT_EQ(Doc().GetFlagMarks().size(), 1u);
    const _FPOINT light = Doc().GetFlagMarks()[0].point;
    const QPoint at = ToScreen(light);
    const int unmarked = RedNear(before, at);
    EXPECT_GT(RedNear(Picture(), at), unmarked + 12) << "the mark stands on the light";

    ASSERT_TRUE(frame_->SendCommand(42441));
    WaitUntil([] { return Doc().GetFlagMarks().empty(); });
    EXPECT_TRUE(Doc().GetFlagMarks().empty());
    EXPECT_LE(RedNear(Picture(), at), unmarked + 2) << "and goes with the inquiry";
}
