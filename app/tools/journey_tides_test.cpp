// The journey's steps for the sample data set's own tide tables: the
// stations the start-up load put on the chart, and the tide curve of a
// station opened through the main window, its drawn curve read against its
// grid and judged against the station's table of the day.
#include <QtCore/QDir>
#include <QtWidgets/QComboBox>
#include <cmath>

#include "app/nav/tide_data.h"
#include "app/nav/tide_dlg.h"
#include "app/nav/tide_tables.h"
#include "app/shell/system_data.h"
#include "app/tools/testing/journey.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/time_values.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

const QString kTokyo = QStringLiteral("東京");

QString TideFolder()
{
    const QString folder = GetActiveDoc()->GetTidalStreams()->DataFolder();
    return folder.isEmpty() ? GetDataFolder() : folder;
}

// The station's place as its list gives it.
bool StationAt(const QString& name, bool streams, _FPOINT& at)
{
    const QDate today = QDate::currentDate();
    std::vector<TideStation> stations;
    const QString list = TideYearFolder(TideFolder(), today.year()) +
                         (streams ? QStringLiteral("Ctiten.txt") : QStringLiteral("point_tbl.txt"));
    if (!ReadStationList(list, streams, stations)) return false;
    for (const TideStation& s : stations)
        if (s.name == name) {
            at = s.position;
            return true;
        }
    return false;
}

// Rows (or, turned, columns) of a picture that are mostly the grid's grey.
std::vector<int> GridLines(const QImage& picture, bool rows)
{
    std::vector<int> out;
    const int lines = rows ? picture.height() : picture.width();
    const int along = rows ? picture.width() : picture.height();
    for (int i = 0; i < lines; ++i) {
        int grey = 0;
        for (int j = 0; j < along; ++j)
            grey += Near(rows ? picture.pixel(j, i) : picture.pixel(i, j), Rgb(GraphCtrl::kGridColour), 30);
        if (grey * 2 > along) out.push_back(i);
    }
    return out;
}

int HalfAwayFromZero(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

// The start-up load filled both station layers of the chart from this
// year's lists, and the stream stations show the stream of this hour from
// their tables.
TEST_F(JourneyTest, TheSampleTideStationsAreOnTheChartWithThisHoursStream)
{
    QemMgr* project = Doc().GetQemMgr();
    ASSERT_NE(project, nullptr);
    QemLayer* tides = project->FindLayerByTitle(TideData::TideLayerTitle());
    QemLayer* streams = project->FindLayerByTitle(TideData::StreamLayerTitle());
    ASSERT_NE(tides, nullptr);
    ASSERT_NE(streams, nullptr);
    EXPECT_GE(tides->GetLivePntCount(), 3);
    ASSERT_GE(streams->GetLivePntCount(), 1);
    QemDb* db = streams->GetElmDb(kElmPnt);
    const int32_t type = db->FindField(QStringLiteral("Type"));
    const int32_t direction = db->FindField(QStringLiteral("方向"));
    ASSERT_GE(type, 0);
    ASSERT_GE(direction, 0);
    // What the layer shows is the stream of the hour it was last given.
    QDateTime shown;
    ASSERT_TRUE(
        TimeValues::OleDateToDateTime(db->GetValueDouble(db->FindField(QStringLiteral("日時")), 0), shown));
    for (int32_t r = 1; r <= db->GetCount(0); ++r) {
        const QString name = db->GetValueText(0, r, 0);
        std::vector<StreamDayRecord> table;
        ASSERT_EQ(TidalStreamTableFile(name, shown.date().year(), table, TideFolder()), 1)
            << name.toStdString();
        int dir = 0;
        double knots = 0;
        DecodeStreamValue(table[size_t(shown.date().dayOfYear() - 1)].hourly[size_t(shown.time().hour() + 2)],
                          dir, knots);
        EXPECT_EQ(db->GetValueInt(type, r), 1) << name.toStdString();
        EXPECT_EQ(db->GetValueInt(direction, r), dir) << name.toStdString();
    }
}

// 潮汐カーブ表示, then a click on the station 東京: the day's table in the
// dialog, and the curve drawn through the table's heights at every hour,
// read off the curve's own grid (50 cm a line, one line an hour).
TEST_F(JourneyTest, TheTideCurveOfASampleStationIsDrawnThroughItsTable)
{
    closer_->stop();
    _FPOINT tokyo;
    ASSERT_TRUE(StationAt(kTokyo, false, tokyo));
    const QDate today = QDate::currentDate();
    std::vector<TideDayRecord> table;
    ASSERT_EQ(TideTableFile(kTokyo, today.year(), table, TideFolder()), 1);
    const TideDayRecord day = table[size_t(today.dayOfYear() - 1)];
    ASSERT_NE(day.dayKey, 0);

    View().SetScale(300000, 0, 0);
    View().CenterOn(tokyo, 0);
    ASSERT_TRUE(WaitForPaint());
    ASSERT_TRUE(frame_->SendCommand(42444));
    EXPECT_EQ(StatusPane(0), QStringLiteral("潮位・月出没・日出没地点情報照会中..."));

    auto judge = [&](CTideTableDlg* dialog) {
        Run(100);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("潮汐情報 東京"));
        for (int k = 0; k <= 24; ++k)
            EXPECT_EQ(dialog->FieldText(CTideTableDlg::kFirstHour + k),
                      QString::asprintf("%3d cm", HalfAwayFromZero(day.hourly[size_t(k + 2)] / 100.0)))
                << k << "時";
        int slot = 0;
        for (int32_t value : day.events) {
            TideEvent e;
            if (!DecodeTideEvent(value, e)) continue;
            EXPECT_EQ(dialog->FieldText(CTideTableDlg::kFirstEvent + 2 * slot),
                      QString::asprintf("%02d:%02d", e.hour, e.minute));
            EXPECT_EQ(dialog->FieldText(CTideTableDlg::kFirstEvent + 2 * slot + 1),
                      QString::asprintf("%3d cm", e.heightCm));
            ++slot;
        }
        EXPECT_EQ(dialog->FieldText(CTideTableDlg::kTideName), day.TideName());

        // The curve as it is painted, read against its own grid.
        GraphCtrl* graph = dialog->Graph();
        const QImage curve = graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::vector<int> rows = GridLines(curve, true), columns = GridLines(curve, false);
        ASSERT_GE(rows.size(), 11u) << "the 50 cm lines";
        ASSERT_GE(columns.size(), 24u) << "the hour lines";
        // The top line is 500 cm, each line below 50 cm less; the first
        // column line is 00:00, each next an hour later.
        const double rowsPer50 = double(rows.back() - rows.front()) / double(rows.size() - 1);
        auto rowOf = [&](double cm) { return rows.front() + (500.0 - cm) / 50.0 * rowsPer50; };
        const int marker = dialog->hour * 60 + dialog->minute;
        int judged = 0;
        for (int k = 0; k < 24; ++k) {
            if (std::abs(marker - k * 60) < 30) continue;  // the time marker covers the curve there
            const int x = columns[size_t(k)] + 1;
            double sum = 0;
            int n = 0;
            for (int y = 0; y < curve.height(); ++y)
                if (Near(curve.pixel(x, y), Rgb(GraphCtrl::kCurveColour), 70)) sum += y, ++n;
            ASSERT_GT(n, 0) << "no curve at " << k << ":00";
            EXPECT_NEAR(sum / n, rowOf(day.hourly[size_t(k + 2)] / 100.0), 2.5) << k << ":00";
            ++judged;
        }
        EXPECT_GE(judged, 22);
    };
    bool seen = false;
    WhenShown<CTideTableDlg>(
        [&](CTideTableDlg& dialog) {
            judge(&dialog);
            dialog.reject();
        },
        &seen);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(tokyo));
    ASSERT_TRUE(SpinUntil([&] { return seen && !QApplication::activeModalWidget(); }, 8000));
    EXPECT_TRUE(seen) << "no tide table dialog for 東京";
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    closer_->start(50);
}
