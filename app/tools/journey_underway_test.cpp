// Under way in the running program: a GPS log replayed from the File
// menu is the one position source and draws its own track, a lost fix
// leaves the ship greyed where it was last known, man overboard is at the
// top of the tool pane and on a key and leads back to its mark, and the
// trip's track and the ship's area outlast plan mode.
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

#include "app/nav/user_marks.h"
#include "app/shell/gps_log_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"

using namespace journey;

namespace {

const QString kLog = QStringLiteral(KIV_TESTDATA "/gps_day.log");
// Open water of the steps' own, whose track and day log stay on the chart
// (the later steps judge the sea at the journey's other places).
const _FPOINT kWestSagami(139.28, 35.02);

// The positions of the log (its RMC sentences).
std::vector<_FPOINT> LogTrack()
{
    std::vector<_FPOINT> out;
    QFile f(kLog);
    if (!f.open(QIODevice::ReadOnly)) return out;
    auto degrees = [](const QByteArray& v, const QByteArray& hemisphere, int digits) {
        const double d = v.left(digits).toDouble() + v.mid(digits).toDouble() / 60;
        return hemisphere == "S" || hemisphere == "W" ? -d : d;
    };
    while (!f.atEnd()) {
        const QList<QByteArray> c = f.readLine().trimmed().split(',');
        if (c.size() > 6 && c[0].endsWith("RMC"))
            out.emplace_back(degrees(c[5], c[6], 3), degrees(c[3], c[4], 2));
    }
    return out;
}

double MetresBetween(const _FPOINT& a, const _FPOINT& b)
{
    const double dy = (a.y - b.y) * 111000, dx = (a.x - b.x) * 111000 * std::cos(a.y * M_PI / 180);
    return std::hypot(dx, dy);
}

double NearestMetres(const std::vector<_FPOINT>& track, const _FPOINT& p)
{
    double best = 1e12;
    for (const _FPOINT& t : track) best = std::min(best, MetresBetween(t, p));
    return best;
}

double SailedMetres() { return ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0); }

// Dark track pixels within r of a point.
int TrackInkNear(const QImage& picture, const QPoint& c, int r = 3)
{
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            n += picture.valid(x, y) && qRed(picture.pixel(x, y)) < 90 && qGreen(picture.pixel(x, y)) < 90 &&
                 qBlue(picture.pixel(x, y)) < 90;
    return n;
}

// The steps' helpers, with the journey's program (the steps themselves are
// the journey's, in its one run).
struct Underway : JourneyTest {
    static CToolDialogBar1& Gps() { return *frame_->GetToolDialogBar1(); }
    static QAction* FileMenuItem(const QString& text)
    {
        for (QAction* top : frame_->menuBar()->actions())
            if (top->menu() && top->text().startsWith(QStringLiteral("ファイル")))
                for (QAction* a : top->menu()->actions())
                    if (a->text().startsWith(text)) return a;
        return nullptr;
    }
    // Navigation mode with the receiver in use and a fix shown.
    static void UnderWay(const _FPOINT& from, double knots, double course)
    {
        if (app_->GetNaviMode() == 0) {
            ASSERT_TRUE(frame_->SendCommand(40108));
        }
        ASSERT_EQ(app_->GetNaviMode(), 1);
        StartFeed(from, knots, course);
        if (!Gps().IsSourceOpen()) {
            sayYes_ = true;
            QTest::mouseClick(Gps().Button(2308), Qt::LeftButton);
            sayYes_ = false;
        }
        ASSERT_TRUE(SpinUntil([] { return frame_->GetToolDialogBar2()->IsFixIconShown(); }, 5000));
        ASSERT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000));
    }
    static void PlanMode()
    {
        StopFeed();
        if (app_->GetNaviMode() == 1) {
            ASSERT_TRUE(frame_->SendCommand(40108));
        }
        EXPECT_EQ(app_->GetNaviMode(), 0);
    }
};

}  // namespace

TEST_F(JourneyTest, TheFileMenuReplaysALogAsTheOneSourceWithItsOwnTrack)
{
    const std::vector<_FPOINT> log = LogTrack();
    ASSERT_GT(log.size(), 100u);
    // The receiver is in use, well away from the log's waters.
    Underway::UnderWay(kWestSagami, 6, 0);
    Underway::PlanMode();
    QAction* item = Underway::FileMenuItem(QStringLiteral("GPSログからのプレイバック"));
    ASSERT_NE(item, nullptr) << "no replay in the File menu";
    item->trigger();
    WaitUntil([] { return app_->GetNaviMode() == 1 && CGpsLogPlayDlg::Current() != nullptr; });
    // The choice takes the program to navigation mode, where the ship shows.
    EXPECT_EQ(app_->GetNaviMode(), 1);
    StartFeed(ship_, 6, 0);
    CGpsLogPlayDlg* replay = CGpsLogPlayDlg::Current();
    ASSERT_NE(replay, nullptr);
    replay->PathEdit()->setText(kLog);
    replay->SpeedSlider()->setValue(25);
    QTest::mouseClick(replay->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([] { return Underway::Gps().IsReplayFeeding(); }, 3000));
    const double sailed = SailedMetres();
    // Every position the ship takes is the log's, none the receiver's.
    int samples = 0, offLog = 0;
    QElapsedTimer played;
    played.start();
    bool paused = false;
    while (replay->IsOpen() && played.elapsed() < 60000) {
        Run(250);
        _FPOINT pos;
        double speed = 0, course = 0;
        // (The receiver's again once the log has ended.)
        if (!Underway::Gps().IsReplayFeeding() || !Underway::Gps().GetLastFix(pos, speed, course)) continue;
        ++samples;
        if (NearestMetres(log, pos) > 30) ++offLog;
        EXPECT_DOUBLE_EQ(SailedMetres(), sailed) << "replayed miles were counted";
        // Halfway a pause of six seconds: no fix failure, the ship stays.
        if (!paused && replay->FileBar()->value() > replay->FileBar()->maximum() / 2) {
            paused = true;
            QTest::mouseClick(replay->PauseButton(), Qt::LeftButton);
            Run(6000);
            EXPECT_FALSE(AlarmRaised(kAlarmFixFailure)) << "a pause is a fix failure";
            EXPECT_TRUE(ShipDrawnNear(Picture(), pos)) << "the paused ship is gone";
            // The replay's own track lies along the log behind the ship.
            std::vector<_FPOINT> track;
            ASSERT_TRUE(Underway::Gps().GetTrack(track));
            EXPECT_GE(track.size(), 2u);
            const QImage picture = Picture();
            int inked = 0, judged = 0;
            for (size_t i = 1; i < track.size(); ++i) {
                const _FPOINT mid((track[i - 1].x + track[i].x) / 2, (track[i - 1].y + track[i].y) / 2);
                if (!View().rect().contains(ToScreen(mid))) continue;
                ++judged;
                inked += TrackInkNear(picture, ToScreen(mid)) > 0;
                EXPECT_LT(NearestMetres(log, track[i]), 30) << "a track point off the log";
            }
            EXPECT_GT(judged, 0);
            EXPECT_GE(inked * 10, judged * 8) << inked << " of " << judged << " legs drawn";
            QTest::mouseClick(replay->PauseButton(), Qt::LeftButton);
        }
    }
    EXPECT_TRUE(paused);
    EXPECT_GT(samples, 10);
    EXPECT_EQ(offLog, 0) << "the receiver moved the ship during the replay";
    EXPECT_FALSE(replay->IsOpen()) << "the replay did not end";
    // The end of the log: the receiver is the ship again.
    Run(300);
    EXPECT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000)) << "the receiver's ship";
    replay->OnClose();
    Run(100);
    EXPECT_EQ(CGpsLogPlayDlg::Current(), nullptr);
    Underway::PlanMode();
}

TEST_F(JourneyTest, ALostFixLeavesTheShipGreyWhereItWasLastKnown)
{
    Underway::UnderWay(kUragaChannel, 6, 0);
    StopFeed();
    ASSERT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmFixFailure); }, 8000));
    ASSERT_TRUE(WaitForPaint());
    const QImage lost = Picture();
    EXPECT_FALSE(ShipDrawnNear(lost, ship_)) << "the lost ship looks like a fix";
    const QPoint c = ToScreen(ship_);
    int grey = 0;
    for (int y = c.y() - 12; y <= c.y() + 12; ++y)
        for (int x = c.x() - 12; x <= c.x() + 12; ++x)
            grey += lost.valid(x, y) && Near(lost.pixel(x, y), qRgb(0x80, 0x80, 0x80), 20);
    EXPECT_GT(grey, 20) << "no greyed ship at the last position";
    // Fixes again: the ship as it was.
    StartFeed(ship_, 6, 0);
    EXPECT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000));
    EXPECT_TRUE(SpinUntil([] { return !AlarmRaised(kAlarmFixFailure); }, 5000));
    Underway::PlanMode();
}

TEST_F(JourneyTest, ManOverboardIsOnTopAndOnAKeyAndLeadsBackToItsMark)
{
    // make run's window.
    const QSize size = frame_->size();
    frame_->resize(1200, 750);
    Underway::UnderWay(kUragaChannel, 6, 0);
    // Until the receiver has a fix (the mark is set at it).
    ASSERT_TRUE(WaitUntil([] {
        _FPOINT pos;
        double speed = 0, course = 0;
        return Underway::Gps().GetLastFix(pos, speed, course);
    }));
    // The button shows whole in the pane without scrolling.
    QPushButton* mob = Underway::Gps().Button(2317);
    ASSERT_NE(mob, nullptr);
    QWidget* pane = mob->parentWidget();
    while (pane && !qobject_cast<QScrollArea*>(pane) && pane != &Underway::Gps()) pane = pane->parentWidget();
    QWidget* port =
        qobject_cast<QScrollArea*>(pane) ? qobject_cast<QScrollArea*>(pane)->viewport() : &Underway::Gps();
    const QRect shown(mob->mapTo(port, QPoint(0, 0)), mob->size());
    EXPECT_TRUE(port->rect().contains(shown)) << "MOB lies below the pane's fold";
    EXPECT_TRUE(mob->isVisible());

    // F8, as a sailor hits it.
    const int before = ZuProfile::GetInt(QStringLiteral("MOB"), QStringLiteral("ID"), 0);
    const _FPOINT overboard = ship_;
    QTest::keyClick(frame_, Qt::Key_F8);
    WaitUntil([&] { return ZuProfile::GetInt(QStringLiteral("MOB"), QStringLiteral("ID"), 0) > before; });
    const QString name = QStringLiteral("MOB-%1").arg(before + 1);
    ASSERT_EQ(ZuProfile::GetInt(QStringLiteral("MOB"), QStringLiteral("ID"), 0), before + 1);
    CToolDialogBar1::KivText* readout = frame_->GetToolDialogBar3()->Label(CToolDialogBar3::kMob);
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->isVisible());
    EXPECT_TRUE(readout->text().startsWith(name)) << readout->text().toStdString();
    // Sailing north on: the mark falls astern, the read-out says so.
    Run(6000);
    const QString text = readout->text();
    const QRegularExpression form(
        QStringLiteral("^MOB-\\d+  (\\d{3})°  (\\d+\\.\\d\\d) nm\\n経過 (\\d+):(\\d\\d):(\\d\\d)  "
                       "\\((\\d\\d:\\d\\d:\\d\\d)\\)$"));
    const QRegularExpressionMatch m = form.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_NEAR(m.captured(1).toInt(), 180, 5) << "the mark is astern";
    const double nm = MetresBetween(overboard, ship_) / 1852;
    EXPECT_NEAR(m.captured(2).toDouble(), nm, 0.01 + nm * 0.3);
    EXPECT_GE(m.captured(5).toInt() + 60 * m.captured(4).toInt(), 5);
    // Local time of the mark.
    const QTime set = QTime::fromString(m.captured(6), QStringLiteral("HH:mm:ss"));
    // (within a day either way: the mark may be set before midnight and read after)
    EXPECT_LE(std::fabs(std::remainder(set.secsTo(QTime::currentTime()), 86400.0)), 15);

    // The mark itself, at the ship's place.
    CUserMarks& marks = dynamic_cast<NavDocParts*>(Doc().GetNavigation())->Data().UserMarks();
    int index = -1;
    for (int i = 0; i < marks.GetCount(); ++i)
        if (marks.GetAt(i).name == name && marks.GetAt(i).valid > 0) index = i;
    ASSERT_GE(index, 0);
    EXPECT_LT(MetresBetween(_FPOINT(marks.GetAt(index).x, marks.GetAt(index).y), overboard), 60);
    marks.GetAt(index).valid = 0;
    WaitUntil([&] { return !readout->isVisible(); });
    EXPECT_FALSE(readout->isVisible()) << "the read-out outlives its mark";
    Underway::PlanMode();
    frame_->resize(size);
}

TEST_F(JourneyTest, TheTripsTrackAndTheShipsAreaOutlastPlanMode)
{
    // Fast across open water, close in: a leg a second is some pixels long.
    // South-west, away from the track's leg from where the steps before
    // left the ship (east of here), which would lie beside the first legs.
    Underway::UnderWay(kWestSagami, 30, 225);
    View().SetScale(10000, 0, 0);
    std::vector<_FPOINT> track;
    ASSERT_TRUE(Underway::Gps().GetTrack(track));
    // Some legs on: each fix taken adds one.
    const size_t before = track.size();
    EXPECT_TRUE(SpinUntil(
        [&] { return Underway::Gps().GetTrack(track) && track.size() >= std::max<size_t>(before + 8, 4); },
        30000));
    ASSERT_GE(track.size(), 4u);
    const _FPOINT last = ship_;
    Underway::PlanMode();
    ASSERT_TRUE(WaitForPaint());
    // Plan mode: the view is where the ship was, the track drawn on it and
    // nothing beside it.
    EXPECT_TRUE(View().rect().contains(ToScreen(last))) << "plan mode shows another place";
    const QImage picture = Picture();
    int inked = 0, judged = 0, beside = 0;
    for (size_t i = 1; i < track.size(); ++i) {
        const QPoint a = ToScreen(track[i - 1]), b = ToScreen(track[i]);
        if ((a - b).manhattanLength() < 6 || !View().rect().adjusted(20, 20, -20, -20).contains(a)) continue;
        const QPoint mid = (a + b) / 2;
        ++judged;
        inked += TrackInkNear(picture, mid) > 0;
        // 15 pixels across the leg.
        const QPoint across(-(b - a).y(), (b - a).x());
        const double n = std::hypot(across.x(), across.y());
        beside +=
            TrackInkNear(picture, mid + QPoint(int(15 * across.x() / n), int(15 * across.y() / n)), 1) > 0;
    }
    EXPECT_GE(judged, 3);
    EXPECT_GE(inked * 10, judged * 8) << inked << " of " << judged << " legs drawn in plan mode";
    EXPECT_LE(beside, judged / 5) << "ink beside the legs as well";
    // Navigation mode again: the same track, carried on by the next fixes.
    Underway::UnderWay(ship_, 30, 225);
    std::vector<_FPOINT> again;
    ASSERT_TRUE(Underway::Gps().GetTrack(again));
    ASSERT_GE(again.size(), track.size());
    EXPECT_DOUBLE_EQ(again[0].x, track[0].x);
    EXPECT_DOUBLE_EQ(again[0].y, track[0].y);
    Underway::PlanMode();
    ASSERT_TRUE(frame_->SendCommand(42101));  // the whole chart again
}
