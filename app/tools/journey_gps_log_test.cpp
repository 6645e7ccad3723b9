// The GPS day logs in the running program: a log played back through the
// replay window moves the ship as a receiver would, and a log imported
// through the File menu's command becomes a track of the chart's quick
// shapes, kept in the data folder, that the view is fitted to. The log
// was written by gpsbabel (testdata/make_gps_log_fixture.sh), whose own
// reading of it (unicsv) is what the log reader must agree with.
#include <QtCore/QFile>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

#include "app/nav/nav_gps_sources.h"
#include "app/shell/gps_log_dlg.h"
#include "app/shell/gps_track.h"
#include "app/shell/system_data.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "platform/ui/dialog_item.h"
#include "app/tools/testing/journey.h"

using namespace journey;

namespace {

const QString kLog = QStringLiteral(KIV_TESTDATA "/gps_day.log");

// gpsbabel's positions of the log, each once (it repeats the first).
std::vector<_FPOINT> GpsbabelTrack()
{
    std::vector<_FPOINT> out;
    QFile f(QStringLiteral(KIV_TESTDATA "/gps_day_gpsbabel.csv"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    f.readLine();
    while (!f.atEnd()) {
        const QList<QByteArray> cells = f.readLine().split(',');
        if (cells.size() < 3) continue;
        const _FPOINT p(cells[2].toDouble(), cells[1].toDouble());
        if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(GpsLogJudge, TheLogReaderFindsTheTrackGpsbabelFinds)
{
    // gpsbabel's reading gives each position the time of the fix after it
    // (its first position twice), so its list lacks the log's last fix.
    const std::vector<_FPOINT> expected = GpsbabelTrack();
    ASSERT_GT(expected.size(), 170u);
    NavGpsSources parser;
    std::vector<_FPOINT> points;
    QDateTime first;
    ASSERT_EQ(ReadGpsLog(kLog, points, &first, false, &parser), int(expected.size()) + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-6) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-6) << i;
    }
    // The last sentence pair: 3511.469 N, 13947.919 E.
    EXPECT_NEAR(points.back().y, 35 + 11.469 / 60, 1e-9);
    EXPECT_NEAR(points.back().x, 139 + 47.919 / 60, 1e-9);
    EXPECT_EQ(first, QDateTime(QDate(2026, 7, 14), QTime(1, 0, 0)));
}

TEST_F(JourneyTest, ALogPlayedBackMovesTheShipAlongIt)
{
    const std::vector<_FPOINT> track = GpsbabelTrack();
    ASSERT_FALSE(track.empty());
    ASSERT_TRUE(frame_->SendCommand(40108));  // navigation mode
    ASSERT_EQ(app_->GetNaviMode(), 1);
    StopFeed();
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    // Shift and the GPS button open the replay window.
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton, Qt::ShiftModifier);
    CGpsLogPlayDlg* replay = CGpsLogPlayDlg::Current();
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->windowTitle(), QStringLiteral("GPSログからのプレイバック"));
    replay->PathEdit()->setText(kLog);
    replay->SpeedSlider()->setValue(29);
    QTest::mouseClick(replay->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(replay->IsOpen());
    EXPECT_TRUE(SpinUntil([&] { return CGpsLogPlayDlg::IsPlaying(); }, 2000));
    EXPECT_TRUE(gps->IsGpsMode());
    // Halfway through the file the ship is on the log's track.
    ASSERT_TRUE(
        SpinUntil([&] { return replay->FileBar()->value() > replay->FileBar()->maximum() / 2; }, 10000));
    Run(300);
    const QImage picture = Picture();
    bool onTrack = false;
    for (size_t i = 0; i < track.size() && !onTrack; i += 4) onTrack = ShipDrawnNear(picture, track[i], 10);
    EXPECT_TRUE(onTrack) << "the ship is not on the log's track";
    // The end of the file: the replay stops by itself.
    ASSERT_TRUE(SpinUntil([&] { return !replay->IsOpen(); }, 10000));
    EXPECT_FALSE(CGpsLogPlayDlg::IsPlaying());
    // The same button closes the window again.
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton, Qt::ShiftModifier);
    Run(100);
    EXPECT_EQ(CGpsLogPlayDlg::Current(), nullptr);
    ASSERT_TRUE(frame_->SendCommand(40108));  // plan mode again
    EXPECT_EQ(app_->GetNaviMode(), 0);
}

TEST_F(JourneyTest, AnImportedLogBecomesATrackTheViewShowsAndClearingRemovesIt)
{
    QemQShape* shapes = Doc().GetQemMgr()->GetQShape();
    ASSERT_NE(shapes, nullptr);
    const int before = shapes->GetCount();
    // The shapes that are no track: the day log, written in the data folder
    // while the receiver was in use, is one of the tracks.
    auto others = [&] {
        int n = 0;
        for (int i = 1; i <= shapes->GetCount(); ++i) {
            const auto* v = dynamic_cast<const QShapeV*>(shapes->GetShape(i));
            n += !(v && IsTrackText(v->MemoText));
        }
        return n;
    };
    const int kept = others();
    answer_ = [](QDialog* box) {
        auto* dlg = qobject_cast<CGpsLog2VecDlg*>(box);
        if (!dlg) return false;
        qobject_cast<QLineEdit*>(GetDlgItem(dlg, CGpsLog2VecDlg::kPathEdit))->setText(kLog);
        qobject_cast<QLineEdit*>(GetDlgItem(dlg, CGpsLog2VecDlg::kRemark))
            ->setText(QStringLiteral("浦賀水道"));
        dlg->accept();
        return true;
    };
    const bool imported = frame_->SendCommand(42482);
    answer_ = nullptr;
    ASSERT_TRUE(imported);
    ASSERT_EQ(shapes->GetCount(), before + 1);
    const auto* line = dynamic_cast<const QShapeV*>(shapes->GetShape(shapes->GetCount()));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Points.GetSize(), 180);
    EXPECT_TRUE(
        line->MemoText.startsWith(QStringLiteral("航跡(GPS)ログ\r\ngps_day\r\n浦賀水道\r\n総行程距離 : ")))
        << line->MemoText.toStdString();
    EXPECT_TRUE(QFile::exists(GetDataFolder() + QStringLiteral("gpsline.qshp")));
    // The view is fitted to the track: both its ends are on the screen.
    const QRect screen = View().rect();
    EXPECT_TRUE(screen.contains(ToScreen(line->Points[0])));
    EXPECT_TRUE(screen.contains(ToScreen(line->Points[179])));
    // Clearing takes the track away and saves that.
    ASSERT_TRUE(frame_->SendCommand(42483));
    EXPECT_EQ(shapes->GetCount(), kept);
    EXPECT_EQ(others(), kept);
    ASSERT_TRUE(frame_->SendCommand(42101));  // the whole chart again
}
