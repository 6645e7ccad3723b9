// The journey's steps of the sailor's own figures and finds: the position
// read-out follows the pointer whatever tool is active; the distance tool
// and the range circles give the geodesic bearing GeographicLib gives; the
// search lists a light once and shows it at a chart's scale; the inquiry
// on a light reads its codes as words with their units; the route check
// marks the shoal where the route meets it and nothing else; and marks and
// routes survive the program being killed.
#include <QtCore/QDir>
#include <QtCore/QDateTime>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include "app/nav/route_check.h"
#include "app/nav/route_prop_dlg.h"
#include "app/shell/system_env_mgr.h"
#include "app/tools/attr_inq_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/qem_track_circle.h"
#include "app/tools/qem_track_draw_route.h"
#include "app/tools/qem_track_range_op.h"
#include "app/tools/search_all_dlg.h"
#include "app/tools/testing/journey.h"
#include "engine/base/testing/run_tool.h"
#include "platform/ui/dialog_item.h"
#include "util/gfx/zu_geom.h"
#include "util/ui/zu_tip_window.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

// The lights as the sample's light list places them.
const _FPOINT kKannonLight(139 + 44 / 60.0 + 43 / 3600.0, 35 + 15 / 60.0 + 22 / 3600.0);
const _FPOINT kSunosakiLight(139 + 45 / 60.0 + 27.2 / 3600.0, 34 + 58 / 60.0 + 31.1 / 3600.0);
const _FPOINT kTsurugiLight(139 + 40 / 60.0 + 38 / 3600.0, 35 + 8 / 60.0 + 25 / 3600.0);

_FPOINT WorldAt(CKiv2View& view, const QPoint& p)
{
    _FPOINT w;
    EXPECT_TRUE(view.DeviceToWorld(_FPOINT(p.x(), p.y()), w));
    return w;
}

void EndTools()
{
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
}

// GeographicLib's answer for a leg: bearing 0..360 and metres (GRS80, the
// chart's ellipsoid).
bool GeodSolve(const _FPOINT& a, const _FPOINT& b, double& bearing, double& metres)
{
    int exit = -1;
    const QString line = QStringLiteral("%1 %2 %3 %4")
                             .arg(a.y, 0, 'f', 9)
                             .arg(a.x, 0, 'f', 9)
                             .arg(b.y, 0, 'f', 9)
                             .arg(b.x, 0, 'f', 9);
    const QStringList out =
        QemTesting::RunTool(QStringLiteral("GeodSolve"),
                            {"-i", "-e", "6378137", "1/298.257222101", "-p", "6", "--input-string", line},
                            &exit)
            .split(u' ', Qt::SkipEmptyParts);
    if (exit != 0 || out.size() < 3) return false;
    bearing = out[0].toDouble();
    if (bearing < 0) bearing += 360;
    metres = out[2].toDouble();
    return true;
}

QString Row(CAttrInqDlg& dialog, const QString& name)
{
    QTableWidget* list = dialog.List();
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0) && list->item(r, 0)->text() == name) return list->item(r, 1)->text();
    return QString();
}

int Changed(const QImage& a, const QImage& b, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

QStringList Panes(CMainFrame* frame)
{
    QStringList panes;
    for (int i = 0; i < 8; ++i)
        panes << (frame->GetStatusBar() ? frame->GetStatusBar()->GetPaneText(i) : QString());
    return panes;
}

}  // namespace

TEST_F(JourneyTest, TheCursorReadOutFollowsThePointerInEveryTool)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    EndTools();
    View().CenterOn(kUragaChannel, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QPoint a = ToScreen(kUragaChannel), b = a + QPoint(120, 80);
    // Without a tool: which pane reads the pointer's position.
    QTest::mouseMove(&View(), a);
    Run(50);
    const QStringList atA = Panes(frame_);
    QTest::mouseMove(&View(), b);
    Run(50);
    const QStringList atB = Panes(frame_);
    int pane = -1;
    for (int i = 0; i < atA.size(); ++i)
        if (atA[i] != atB[i] && !atA[i].isEmpty()) pane = i;
    ASSERT_GE(pane, 0) << "no pane follows the pointer: " << atA.join(" | ").toStdString();

    const struct {
        unsigned command;
        const char* tool;
    } tools[] = {{42501, "新規ルート作成"}, {42463, "ユーザーマーク追加"}, {42442, "距離計測"}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.tool);
        ASSERT_TRUE(frame_->SendCommand(t.command));
        ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
        ASSERT_NE(ZuTrack::GetActive(), nullptr);
        QTest::mouseMove(&View(), a);
        WaitUntil([&] { return StatusPane(pane) == atA[pane]; });
        EXPECT_EQ(StatusPane(pane), atA[pane]);
        QTest::mouseMove(&View(), b);
        WaitUntil([&] { return StatusPane(pane) == atB[pane]; });
        EXPECT_EQ(StatusPane(pane), atB[pane]) << "the read-out stood still";
        EndTools();
        WaitForPaint();
    }
}

TEST_F(JourneyTest, TheDistanceToolAndTheRangeCirclesGiveTheGeodesicBearing)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    EndTools();
    // Both lights in view, a pixel a few tens of metres.
    View().CenterOn(_FPOINT((kKannonLight.x + kSunosakiLight.x) / 2, (kKannonLight.y + kSunosakiLight.y) / 2),
                    0);
    View().SetScale(300000, 0, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QPoint a = ToScreen(kKannonLight), b = ToScreen(kSunosakiLight);
    ASSERT_TRUE(View().rect().contains(a) && View().rect().contains(b));
    const _FPOINT from = WorldAt(View(), a), to = WorldAt(View(), b);
    double judgeBearing = 0, judgeMetres = 0;
    ASSERT_TRUE(GeodSolve(from, to, judgeBearing, judgeMetres))
        << "GeodSolve (geographiclib-tools) did not answer";

    ASSERT_TRUE(frame_->SendCommand(42442));  // 距離計測 (F9)
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    auto* tool = dynamic_cast<QemTrackRangeOp*>(ZuTrack::GetActive());
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->GetReadout(), nullptr);
    QTest::mouseMove(&View(), a);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, a);
    QTest::mouseMove(&View(), b);
    Run(100);
    // Nautical miles as the route's legs, then metres; the true bearing.
    const QString leg = tool->GetReadout()->RowValue(0);
    ASSERT_TRUE(leg.contains(QStringLiteral(" NM"))) << leg.toStdString();
    EXPECT_NEAR(leg.section(QStringLiteral(" NM"), 0, 0).toDouble(), judgeMetres / 1852, 0.0006)
        << leg.toStdString();
    EXPECT_NEAR(leg.section(QStringLiteral("   "), 1).section(u' ', 0, 0).remove(u',').toDouble(),
                judgeMetres, 1)
        << leg.toStdString();
    const QString bearing = tool->GetReadout()->RowValue(2);
    EXPECT_NEAR(bearing.section(QChar(0x00B0), 0, 0).toDouble(), judgeBearing, 0.05) << bearing.toStdString();
    // Light to light within the pixels clicked: 177.94 (GeodSolve).
    EXPECT_NEAR(bearing.section(QChar(0x00B0), 0, 0).toDouble(), 177.94, 0.15) << bearing.toStdString();
    EndTools();
    Run(50);

    // The range circle from the same light to the same place: the same
    // bearing, in whole degrees as its label shows it.
    ASSERT_TRUE(frame_->SendCommand(42447));
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    auto* circle = dynamic_cast<QemTrackCircle*>(ZuTrack::GetActive());
    ASSERT_NE(circle, nullptr);
    // Without a ship on the chart it starts where the user clicks; with
    // one, at the ship.
    _FPOINT centre = from;
    QPoint edge = b;
    if (circle->GetState() == 0) {
        QTest::mouseMove(&View(), a);
        QTest::mouseClick(&View(), Qt::LeftButton, {}, a);
    } else {
        centre = circle->centre;
        View().CenterOn(centre, 0);
        Doc().RefreshView(1);
        ASSERT_TRUE(WaitForPaint());
        edge = ToScreen(centre) + QPoint(150, 100);
    }
    QTest::mouseMove(&View(), edge);
    Run(100);
    double circleBearing = 0, circleMetres = 0;
    ASSERT_TRUE(GeodSolve(centre, WorldAt(View(), edge), circleBearing, circleMetres));
    ASSERT_NE(circle->GetLabel(), nullptr);
    EXPECT_TRUE(
        circle->GetLabel()->GetText().endsWith(QStringLiteral("%1 deg").arg(std::lround(circleBearing))))
        << circle->GetLabel()->GetText().toStdString() << " against " << circleBearing;
    EndTools();
    WaitForPaint();
}

TEST_F(JourneyTest, TheSearchListsALightOnceAndShowsItAtAChartScale)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    EndTools();
    ASSERT_TRUE(frame_->SendCommand(42446));
    Run(100);
    CSearchAllDlg* search = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CSearchAllDlg*>(widget); d && d->isVisible()) search = d;
    ASSERT_NE(search, nullptr);
    search->TextBox()->setEditText(QStringLiteral("洲埼"));
    QTest::mouseClick(dynamic_cast<QPushButton*>(GetDlgItem(search, CSearchAllDlg::kSearch)), Qt::LeftButton);
    for (int i = 0; i < 100 && search->IsSearching(); ++i) Run(20);
    // The light is one row, though its name and its chart label both hold
    // the name; no element is listed twice.
    QStringList rows;
    for (int r = 0; r < search->List()->rowCount(); ++r)
        rows << search->List()->item(r, 0)->text() + u'|' + search->List()->item(r, 1)->text();
    int row = -1, lights = 0;
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].endsWith(QStringLiteral("|沿岸灯台"))) row = r, ++lights;
    EXPECT_EQ(lights, 1) << rows.join(u',').toStdString();
    // Its aid to navigation, at the same place under the same name, is the
    // same light.
    EXPECT_EQ(rows.filter(QStringLiteral("洲埼灯台")).size(), 1) << rows.join(u',').toStdString();
    const std::vector<InqElement>& found = search->Results();
    for (size_t i = 0; i < found.size(); ++i)
        for (size_t j = i + 1; j < found.size(); ++j)
            EXPECT_FALSE(found[i] == found[j]) << rows.join(u',').toStdString();
    ASSERT_GE(row, 0);
    search->List()->clearSelection();
    search->List()->selectRow(row);
    QTest::mouseClick(dynamic_cast<QPushButton*>(GetDlgItem(search, CSearchAllDlg::kShow)), Qt::LeftButton);
    Run(200);
    // Centred on the light, at a scale with water around it to read.
    FRect shown;
    View().GetViewBounds(shown);
    EXPECT_NEAR(shown.CenterX(), kSunosakiLight.x, 1e-3);
    EXPECT_NEAR(shown.CenterY(), kSunosakiLight.y, 1e-3);
    EXPECT_GE(Scale(), CSearchAllDlg::kFoundScale * 0.99) << "1/" << Scale();

    // A search with one hit shows it at once, at the same scale.
    View().ZoomToFullExtent();
    search->TextBox()->setEditText(QStringLiteral("剱埼"));
    QTest::mouseClick(dynamic_cast<QPushButton*>(GetDlgItem(search, CSearchAllDlg::kSearch)), Qt::LeftButton);
    for (int i = 0; i < 100 && search->IsSearching(); ++i) Run(20);
    ASSERT_EQ(search->List()->rowCount(), 1);
    Run(200);
    View().GetViewBounds(shown);
    EXPECT_NEAR(shown.CenterX(), kTsurugiLight.x, 1e-3);
    EXPECT_NEAR(shown.CenterY(), kTsurugiLight.y, 1e-3);
    EXPECT_GE(Scale(), CSearchAllDlg::kFoundScale * 0.99) << "1/" << Scale();
    search->close();
    WaitForPaint();
}

TEST_F(JourneyTest, TheInquiryOnALightReadsItsCodesInWordsWithUnits)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    EndTools();
    View().CenterOn(kTsurugiLight, 0);
    View().SetScale(50000, 0, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    ASSERT_TRUE(frame_->SendCommand(42441));
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    // A click on the light's dot: the light, not the place name beside it.
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(kTsurugiLight));
    WaitUntil([] {
        const auto shown = FindAttrInqDialogs();
        return !shown.empty() && shown[0]->List()->rowCount() > 0;
    });
    ASSERT_FALSE(FindAttrInqDialogs().empty());
    CAttrInqDlg& dialog = *FindAttrInqDialogs().at(0);
    EXPECT_EQ(Row(dialog, QStringLiteral("名称")), QStringLiteral("剱埼灯台"));
    EXPECT_EQ(Row(dialog, QStringLiteral("灯色")), QStringLiteral("白"));
    EXPECT_EQ(Row(dialog, QStringLiteral("形状分類")), QStringLiteral("灯台"));
    EXPECT_EQ(Row(dialog, QStringLiteral("明弧/分弧")), QStringLiteral("白 207\u00B0\uFF5E075\u00B0"));
    EXPECT_EQ(Row(dialog, QStringLiteral("光達距離")).trimmed(), QStringLiteral("18.0 海里"));
    ASSERT_TRUE(frame_->SendCommand(42441));
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(JourneyTest, TheRouteCheckMarksTheShoalWhereTheRouteMeetsIt)
{
    // The route check is a planning tool: the route dialog offers it in plan
    // mode, whatever mode the steps before left.
    if (app_->GetNaviMode() == 1) {
        ASSERT_TRUE(frame_->SendCommand(40108));
    }
    ASSERT_EQ(app_->GetNaviMode(), 0);
    ASSERT_TRUE(frame_->SendCommand(42101));
    EndTools();
    ASSERT_TRUE(frame_->SendCommand(42448));  // earlier marks off the chart
    // From the Uraga channel west across the Miura peninsula to Sagami Bay.
    const _FPOINT points[] = {{139.78, 35.24}, {139.55, 35.24}};
    for (const _FPOINT& p : points) ASSERT_FALSE(OnLand(source_->land, p.x, p.y));
    View().CenterOn(_FPOINT(139.665, 35.20), 0);
    View().SetScale(200000, 0, 0);
    Doc().RefreshView(1);
    WaitForPaint();

    ASSERT_TRUE(frame_->SendCommand(42501));
    for (const _FPOINT& p : points) {
        QTest::mouseMove(&View(), ToScreen(p));
        QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(p));
        Run(50);
    }
    // The right click confirms; the route's dialog runs the check; its
    // message is read; OK closes the dialog.
    closer_->stop();
    QString told;
    bool opened = false, checked = false;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&] {
        // The options menu: its route check item, chosen with the keys.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu || !menu->isVisible()) continue;
            bool offered = false;
            for (QAction* a : menu->actions()) {
                if (a->text() != QStringLiteral("ルートチェック(障害物等）")) continue;
                offered = true;
                if (checked) continue;
                checked = true;
                menu->setActiveAction(a);
                // Out of this tick: what follows runs loops of its own.
                QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Return); });
                return;
            }
            // A menu without the item would wait for ever: closed, and told.
            if (!offered) {
                ADD_FAILURE() << "the options menu offers no route check";
                menu->close();
                return;
            }
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            told = box->text();
            box->accept();
        } else if (auto* dialog = qobject_cast<CRoutePropDlg*>(modal)) {
            auto* options = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, CRoutePropDlg::kOptions));
            auto* ok = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, 1));
            if (!opened && options) {
                opened = true;
                QTimer::singleShot(0, options, [options] { options->click(); });
            } else if (!told.isEmpty() && ok) {
                QTimer::singleShot(0, ok, [ok] { ok->click(); });
            }
        }
    });
    timer->start(50);
    QTest::mouseClick(&View(), Qt::RightButton, {}, ToScreen(points[1]));
    SpinUntil([&] { return checked && !told.isEmpty() && !QApplication::activeModalWidget(); }, 8000);
    delete timer;
    closer_->start(50);
    EndTools();
    EXPECT_TRUE(told.contains(QStringLiteral("件の浅所危険域"))) << told.toStdString();

    // What the check drew lies in the route's corridor: the coasts where
    // the route crosses them, with a marker on each shoal there.
    const double halfWidth = SystemEnvMgr::GetCourseWidth() * 1852 / 2;
    // The route as drawn: its waypoints where the clicks put them.
    auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
    ASSERT_NE(parts, nullptr);
    RouteStore& store = parts->Data().Routes();
    ASSERT_GE(store.GetRouteCount(), 1);
    std::vector<_FPOINT> drawn;
    for (const int32_t n : store.routes.back().wayPoints) drawn.push_back(store.wayPoints[size_t(n) - 1].pos);
    ASSERT_EQ(drawn.size(), 2u);
    const std::vector<_FPOINT> corridor = RouteCorridor(drawn, halfWidth);
    FRect box;
    ASSERT_TRUE(ZuGeom::PointsBounds(corridor, box));
    ASSERT_FALSE(Doc().CheckLines().empty());
    ASSERT_FALSE(Doc().CheckPoints().empty());
    const double slack = 1e-6;
    for (const FPointLine& line : Doc().CheckLines())
        for (const _FPOINT& p : line)
            EXPECT_TRUE(p.x > box.x0 - slack && p.x < box.x1 + slack && p.y > box.y0 - slack &&
                        p.y < box.y1 + slack)
                << p.x << "," << p.y << " lies off the route";
    const _FPOINT marker = Doc().CheckPoints().front();
    EXPECT_TRUE(marker.x > box.x0 && marker.x < box.x1 && marker.y > box.y0 && marker.y < box.y1);
    ASSERT_TRUE(WaitForPaint());
    const QImage checkedPicture = Picture();
    // Cleared, the check's drawing is what goes: the marker on the route,
    // and nothing at the coast of 剱埼, far from it.
    ASSERT_TRUE(frame_->SendCommand(42448));
    EXPECT_TRUE(Doc().CheckLines().empty());
    ASSERT_TRUE(WaitForPaint());
    const QImage cleared = Picture();
    const QPoint at = ToScreen(marker), far = ToScreen(kTsurugiLight);
    EXPECT_GT(Changed(checkedPicture, cleared, QRect(at - QPoint(14, 14), QSize(28, 28))), 20)
        << "no marker where the route meets the shoal";
    ASSERT_TRUE(View().rect().contains(far));
    EXPECT_EQ(Changed(checkedPicture, cleared, QRect(far - QPoint(40, 40), QSize(80, 80))), 0)
        << "the check drew on a coast far from the route";
}

TEST_F(JourneyTest, AMarkARouteAndAnUndoSurviveTheProgramBeingKilled)
{
    // A run of the program of its own, on a copy of the chart folder.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString charts = root.path() + QStringLiteral("/charts/");
    QDirIterator files(GetDataFolder(), QDir::Files);
    ASSERT_TRUE(QDir().mkpath(charts));
    while (files.hasNext()) {
        const QString file = files.next();
        const QString name = QFileInfo(file).fileName();
        if (name == QStringLiteral("usermarks.uxml") || name == QStringLiteral("userroute.rxml")) continue;
        ASSERT_TRUE(QFile::copy(file, charts + name)) << name.toStdString();
    }
    for (const char* sub : {"config", "runtime"}) QDir().mkpath(root.path() + u'/' + QLatin1String(sub));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The settings file the program picks itself: its name with ".ini" in
    // its folder.
    const QString ini = root.path() + QStringLiteral("/kiv_journey_child.ini");
    auto set = [&](const char* section, const char* key, const QString& value) {
        ZuProfile::WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value, ini);
    };
    set("App", "DefFolder", charts);
    set("App", "DataSetPassword", kPassword);
    set("App", "First", QStringLiteral("0"));
    set("GpsMonitor", "Port", QStringLiteral("0"));
    set("Kiv2App", "NaviMode", QStringLiteral("0"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/runtime"));
    // A sanitized child that is killed has no report to give.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    // Adds through the main window, says so, then is killed a few seconds
    // later, as a crash or a flat battery would end it.
    auto addThenKill = [&](const QStringList& args) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(KIV_JOURNEY_CHILD), QStringList{ini} + args);
        if (!child.waitForStarted(10000)) return QStringLiteral("did not start");
        QByteArray out;
        for (int i = 0; i < 600 && !out.contains("added\n") && child.state() == QProcess::Running; ++i) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        if (!out.contains("added\n"))
            return QStringLiteral("never added (exit %1): ").arg(child.exitCode()) +
                   QString::fromUtf8(out + child.readAllStandardError()).replace(u'\n', u' ');
        // Killed once the program has written the change of its own accord
        // (a few seconds after it), before any exit could.
        const QString store = charts + (args[0] == QStringLiteral("mark") ? QStringLiteral("usermarks.uxml")
                                                                          : QStringLiteral("userroute.rxml"));
        const QDateTime was = QFileInfo(store).lastModified();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QFileInfo now(store);
            if (now.exists() && (!was.isValid() || now.lastModified() != was)) break;
            if (waited.elapsed() > 6 * CKiv2Doc::kAutoSaveMs + 10000 || child.state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
        child.kill();  // SIGKILL: nothing runs at exit
        child.waitForFinished(10000);
        return child.exitStatus() == QProcess::CrashExit ? QString() : QStringLiteral("not killed");
    };
    const QString mark = addThenKill({"mark", "沖の錨地", QString::number(kUragaChannel.x, 'f', 6),
                                      QString::number(kUragaChannel.y, 'f', 6)});
    EXPECT_TRUE(mark.isEmpty()) << mark.toStdString();
    const QString route = addThenKill({"route", "浦賀水道航路", "139.78", "35.22", "139.80", "35.15"});
    EXPECT_TRUE(route.isEmpty()) << route.toStdString();
    // A waypoint moved onto land, written, then the move undone: the undo
    // is saved as the move was.
    const _FPOINT water(139.76, 35.08);
    ASSERT_FALSE(OnLand(source_->land, 139.79, 35.12));
    ASSERT_FALSE(OnLand(source_->land, water.x, water.y));
    ASSERT_TRUE(OnLand(source_->land, kBosoInland.x, kBosoInland.y));
    const QString undone =
        addThenKill({"undo", "戻した航路", "139.79", "35.12", QString::number(water.x, 'f', 6),
                     QString::number(water.y, 'f', 6), QString::number(kBosoInland.x, 'f', 6),
                     QString::number(kBosoInland.y, 'f', 6)});
    EXPECT_TRUE(undone.isEmpty()) << undone.toStdString();

    // Started again, the program has both.
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(QStringLiteral(KIV_JOURNEY_CHILD), {ini, QStringLiteral("list")});
    ASSERT_TRUE(again.waitForFinished(60000));
    const QString listed = QString::fromUtf8(again.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QStringLiteral("mark 沖の錨地\n"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("route 浦賀水道航路\n"))) << listed.toStdString();
    // The undone route's second waypoint is back at sea where it was drawn.
    const QStringList lines = listed.split(u'\n');
    const qsizetype at = lines.indexOf(QStringLiteral("route 戻した航路"));
    ASSERT_GE(at, 0) << listed.toStdString();
    ASSERT_GT(lines.size(), at + 2);
    const QStringList second = lines[at + 2].split(u' ');
    ASSERT_EQ(second.size(), 3) << lines[at + 2].toStdString();
    EXPECT_NEAR(second[1].toDouble(), water.x, 0.01) << listed.toStdString();
    EXPECT_NEAR(second[2].toDouble(), water.y, 0.01) << listed.toStdString();
}
