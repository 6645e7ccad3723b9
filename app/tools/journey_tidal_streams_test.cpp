// The journey's step for a sailor reading the tides off the chart: shown
// from the tide menu, the tide stations carry their symbol, and once
// 潮流表示設定 asks for the streams of the current time each stream station
// shows an arrow along the stream of the hour, by day and by night.
#include <QtWidgets/QRadioButton>

#include "app/nav/tide_dlg.h"
#include "app/tools/testing/journey.h"
#include "app/tools/testing/symbol_ink.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

using namespace journey;
using namespace SampleChartNames;

namespace {

// The stream display as 潮流表示設定 leaves it: one of its three choices, OK.
void ChooseStreamDisplay(CMainFrame* frame, int choice)
{
    bool seen = false;
    WhenShown<CTDSetupDlg>(
        [choice](CTDSetupDlg& dialog) {
            if (auto* radio = dynamic_cast<QRadioButton*>(GetDlgItem(&dialog, choice))) radio->click();
            Press(dialog, 1);
        },
        &seen);
    ASSERT_TRUE(frame->SendCommand(42425));
    ASSERT_TRUE(SpinUntil([&] { return seen && !QApplication::activeModalWidget(); }, 5000));
}

}  // namespace

TEST_F(JourneyTest, TheChartShowsTideStationsAndTheStreamsOfTheHourAsArrows)
{
    const OwnDialogs own(closer_);
    // The tracks of earlier sailing are cleared first, as a sailor clears
    // them to read the streams: a track drawn over a station hides the
    // arrow of the hours whose stream runs along it.
    ASSERT_TRUE(frame_->SendCommand(42483));
    QemMgr* project = Doc().GetQemMgr();
    ASSERT_NE(project, nullptr);
    QemLayer* tides = project->FindLayerByTitle(kTide);
    QemLayer* streams = project->FindLayerByTitle(kTidalStream);
    ASSERT_TRUE(tides && streams);
    const double scale = Scale();
    _FPOINT centre;
    View().DeviceToWorld(_FPOINT(View().width() / 2.0, View().height() / 2.0), centre);
    // The Uraga Channel at a coastal chart's scale: 横須賀, 油壺 and the
    // three stream stations in view.
    View().SetScale(300000, 0, 0);
    View().CenterOn(_FPOINT(139.70, 35.23), 0);

    // 潮位・月出没・日出没地点表示, unless an earlier step left them shown.
    const bool tidesShown = tides->IsVisible();
    if (!tidesShown) {
        ASSERT_TRUE(frame_->SendCommand(42426));
    }
    EXPECT_TRUE(tides->IsVisible());
    ChooseStreamDisplay(frame_, CTDSetupDlg::kNow);
    EXPECT_TRUE(streams->IsVisible());
    auto judge = [&](bool night) {
        SCOPED_TRACE(night ? "night" : "day");
        ASSERT_TRUE(WaitForPaint());
        const QImage picture = Picture();
        const COLORREF colour = night ? kNightStationColour : kStationColour;
        int tideStations = 0, arrows = 0;
        for (int32_t i = 1; i <= tides->GetPntCountEx(); ++i) {
            const LayerPnt* p = tides->GetPnt(i);
            if (!p || p->Status != 1 || !picture.rect().adjusted(14, 14, -14, -14).contains(ToScreen(p->P)))
                continue;
            ++tideStations;
            EXPECT_GT(InkNear(picture, ToScreen(p->P), colour).pixels, 15)
                << tides->GetElmDb(4)->GetValueText(0, i, 1).toStdString() << ": no tide station symbol";
        }
        QemDb* db = streams->GetElmDb(4);
        const int32_t direction = db->FindField(QStringLiteral("方向"));
        for (int32_t i = 1; i <= streams->GetPntCountEx(); ++i) {
            const LayerPnt* p = streams->GetPnt(i);
            if (!p || p->Status != 1 || !picture.rect().adjusted(14, 14, -14, -14).contains(ToScreen(p->P)))
                continue;
            ++arrows;
            const std::string name = db->GetValueText(0, i, 1).toStdString();
            const SymbolInk arrow = InkNear(picture, ToScreen(p->P), colour, 26);
            if (arrow.pixels <= 15) {
                ADD_FAILURE() << name << ": no stream arrow";
                continue;
            }
            const double stream = db->GetValueInt(direction, i, 1);
            EXPECT_LT(std::fabs(std::remainder(arrow.bearing - stream, 360)), 20)
                << name << ": the arrow points to " << arrow.bearing << "°, the stream sets " << stream
                << "°";
        }
        EXPECT_GE(tideStations, 2);
        EXPECT_GE(arrows, 3);
    };
    judge(false);
    ASSERT_TRUE(frame_->SendCommand(42415));  // 夜間表示
    judge(true);
    ASSERT_TRUE(frame_->SendCommand(42415));

    // Put away again: the arrows go.
    ChooseStreamDisplay(frame_, CTDSetupDlg::kHide);
    if (!tidesShown) {
        ASSERT_TRUE(frame_->SendCommand(42426));
        EXPECT_FALSE(tides->IsVisible());
    }
    EXPECT_FALSE(streams->IsVisible());
    ASSERT_TRUE(WaitForPaint());
    const QImage hidden = Picture();
    for (int32_t i = 1; i <= streams->GetPntCountEx(); ++i)
        if (const LayerPnt* p = streams->GetPnt(i); p && p->Status == 1) {
            EXPECT_EQ(InkNear(hidden, ToScreen(p->P), kStationColour, 26).pixels, 0);
        }
    View().SetScale(scale, 0, 0);
    View().CenterOn(centre, 0);
    WaitForPaint();
}
