// The imported GPS track drawn over the chart: a log taken in through the
// File menu's command is painted in the track's colour along its points,
// and clearing it leaves the chart as it was.
#include <vector>

#include <QtWidgets/QLineEdit>

#include "app/shell/gps_log_dlg.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "platform/ui/dialog_item.h"
#include "app/tools/testing/journey.h"

using namespace journey;

namespace {

// The share of the track's screen points that have its colour within a
// pixel or two.
double ShareInColour(const QImage& picture, const std::vector<QPoint>& points, QRgb colour)
{
    int on = 0, seen = 0;
    const QRect screen = picture.rect();
    for (const QPoint& p : points) {
        if (!screen.adjusted(2, 2, -2, -2).contains(p)) continue;
        ++seen;
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy)
            for (int dx = -2; dx <= 2 && !found; ++dx)
                found = Near(picture.pixel(p.x() + dx, p.y() + dy), colour, 40);
        on += found;
    }
    return seen ? double(on) / seen : 0;
}

}  // namespace

TEST_F(JourneyTest, AnImportedLogIsDrawnInBlueAlongItsTrack)
{
    QemQShape* shapes = Doc().GetQemMgr()->GetQShape();
    ASSERT_NE(shapes, nullptr);
    const int before = shapes->GetCount();
    answer_ = [](QDialog* box) {
        auto* dlg = qobject_cast<CGpsLog2VecDlg*>(box);
        if (!dlg) return false;
        qobject_cast<QLineEdit*>(GetDlgItem(dlg, CGpsLog2VecDlg::kPathEdit))
            ->setText(QStringLiteral(KIV_TESTDATA "/gps_day.log"));
        dlg->accept();
        return true;
    };
    const bool imported = frame_->SendCommand(42482);
    answer_ = nullptr;
    ASSERT_TRUE(imported);
    ASSERT_EQ(shapes->GetCount(), before + 1);
    const auto* line = dynamic_cast<const QShapeV*>(shapes->GetShape(shapes->GetCount()));
    ASSERT_NE(line, nullptr);
    const QShapeV track = *line;  // the shape itself goes with the clearing
    const QRgb blue = Rgb(COLORREF(track.Color) & 0xFFFFFF);
    ASSERT_EQ(blue, qRgb(0, 0, 255)) << "the track's colour";

    std::vector<QPoint> along;
    for (int i = 0; i < track.Points.GetSize(); ++i) along.push_back(ToScreen(track.Points[i]));
    ASSERT_TRUE(WaitForPaint());
    const QImage drawn = Picture();
    EXPECT_GT(ShareInColour(drawn, along, blue), 0.9) << "the track is not drawn along its points";

    // Cleared: the blue is gone from along the track.
    ASSERT_TRUE(frame_->SendCommand(42483));
    EXPECT_LE(shapes->GetCount(), before);  // the clearing takes every track
    ASSERT_TRUE(WaitForPaint());
    EXPECT_LT(ShareInColour(Picture(), along, blue), 0.1);
    ASSERT_TRUE(frame_->SendCommand(42101));  // the whole chart again
}
