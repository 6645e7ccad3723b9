// The journey's steps for the chart's context menu and the marina list:
// 地点照会 chosen from the view's menu starts the inquiry (and keeps it
// running), and the marina list reads a facilities slot the chart is given
// for the step, centring the chart on the facility chosen, and the
// inquiry finds that facility in the slot.
#include <QtWidgets/QTableWidget>

#include "app/nav/route_prop_dlg.h"
#include "app/tools/attr_inq_dlg.h"
#include "app/tools/database_list_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/qem_track_circle.h"
#include "app/tools/qem_track_draw_route.h"
#include "app/tools/testing/journey.h"
#include "engine/base/geodesic.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_waline.h"
#include "platform/ui/command_ui.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_popup_menu.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

// Picks the first visible menu among the application's top-level widgets and returns null when
// none is open. The caller doesn't own the result, and should ask only while the one menu it wants
// is up, since nothing here tells two open menus apart.
ZuPopupMenu* OpenPopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<ZuPopupMenu*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
}

// The name must match exactly. The pointer goes into the source's own list, so it holds only while
// that list is unchanged, and it is null when no light has the name.
const SampleLight* LightNamed(const SampleSource& source, const QString& name)
{
    for (const SampleLight& light : source.lights)
        if (light.name == name) return &light;
    return nullptr;
}

// The values the inquiry's dialogs list.
QStringList InquiredNames()
{
    // Column 1 of all open inquiry windows is gathered into one list. Cells that were never filled
    // have no item and are passed over, and with no window open the list is empty.
    QStringList names;
    for (CAttrInqDlg* window : FindAttrInqDialogs())
        for (int r = 0; r < window->List()->rowCount(); ++r)
            if (window->List()->item(r, 1)) names << window->List()->item(r, 1)->text();
    return names;
}

}  // namespace

TEST_F(JourneyTest, TheContextMenusInquiryStaysOnAndReadsTheLight)
{
    View().CenterOn(kKannonzaki, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    // A short right click on open water opens the chart's menu.
    const QPoint water = ToScreen(kKannonzaki) + QPoint(60, 60);
    QTest::mousePress(&View(), Qt::RightButton, {}, water);
    QTest::mouseRelease(&View(), Qt::RightButton, {}, water);
    Run(100);
    ZuPopupMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    QAction* inquiry = nullptr;
    // The entry is found by its command number, so that its text can be checked on its own
    // afterwards.
    for (QAction* a : popup->actions())
        if (CommandIdOf(a) == 42441) inquiry = a;
    ASSERT_NE(inquiry, nullptr);
    EXPECT_EQ(inquiry->text(), QStringLiteral("地点照会"));
    QTest::mouseMove(popup, popup->actionGeometry(inquiry).center());
    // The pointer rests on the entry for the menu's settling time and 50 ms more, so the click
    // does not fall within that time.
    Run(ZuPopupMenu::kSettleMs + 50);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(inquiry).center());
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(StatusPane(0), QStringLiteral("地点照会中..."));
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(kKannonzaki));
    // A window can be up before its list is filled, so the wait asks for a row as well. Its result
    // is not tested here: the asserts that follow look the windows up again and report what is
    // lacking.
    WaitUntil([] {
        const auto shown = FindAttrInqDialogs();
        return !shown.empty() && shown[0]->List()->rowCount() > 0;
    });
    std::vector<CAttrInqDlg*> windows = FindAttrInqDialogs();
    ASSERT_EQ(windows.size(), 1u);
    bool named = false;
    for (int r = 0; r < windows[0]->List()->rowCount(); ++r)
        named = named || windows[0]->List()->item(r, 1)->text() == QStringLiteral("観音埼灯台");
    EXPECT_TRUE(named);
    // The command that starts the inquiry also ends it. This shows too that the inquiry stayed on
    // after the click: had it ended, the command would start a new one and a tool would still be
    // active below.
    ASSERT_TRUE(frame_->SendCommand(42441));
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(JourneyTest, TheMarinaListCentresTheChartOnAFacility)
{
    // The sample chart has no facilities slot: the step gives it one.
    QemMgr* project = Doc().GetQemMgr();
    auto* line = dynamic_cast<QemWaLine*>(project->GetWaLine());
    ASSERT_NE(line, nullptr);
    // AddSlot's result less one is the index that GetSlot takes.
    QemWvecSlot* slot = line->GetSlot(line->AddSlot(QStringLiteral("施設・境界線等")) - 1);
    auto layer = std::make_shared<QemLayer>();
    // The new layer takes the coordinate record of the chart's current layer, so the degrees given
    // below mean the same places in both.
    layer->SetRecord(project->GetCurLayer()->Rec());
    layer->SetPathName(QStringLiteral("/journey/facilities.nav"));
    QemDb* db = layer->GetElmDb(4);
    // Values are set by the place of the field in this order of adding: 0 is 分類 and 1 is 名称.
    // Swapping these two calls would put the class codes under the names.
    db->AddNamedField(1, QStringLiteral("分類"), 0, 16);
    db->AddNamedField(0, QStringLiteral("名称"), 0, 64);
    const _FPOINT marina(139.4500, 35.0500), light = kKannonzaki;  // in open water
    // AddPnt gives the number of the new point, and the same number names its record when the
    // values are set.
    const int32_t a = layer->AddPnt(1, &marina, 0);
    db->SetValueText(0, a, QStringLiteral("540"));
    db->SetValueText(1, a, QStringLiteral("試験マリーナ"));
    const int32_t b = layer->AddPnt(1, &light, 0);
    db->SetValueText(0, b, QStringLiteral("700"));  // not a marina
    db->SetValueText(1, b, QStringLiteral("灯台"));
    ASSERT_EQ(slot->AddLayer(layer, 1), 0);

    ASSERT_TRUE(Doc().IsCommandBuilt(42445));
    ASSERT_TRUE(frame_->SendCommand(42445));
    Run(200);
    CDatabaseListDlg* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CDatabaseListDlg*>(w); d && d->isVisible()) list = d;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("マリーナ、海の駅等"));
    // The slot holds two facilities, but only the one of class 540 may be listed. The lighthouse
    // of class 700 is there to show that the list selects by class.
    ASSERT_EQ(list->List()->rowCount(), 1);
    EXPECT_EQ(list->List()->item(0, 1)->text(), QStringLiteral("試験マリーナ"));
    // The item's rectangle is in the coordinates of the table's viewport, so the click goes to the
    // viewport. Sent to the table itself it would be shifted by the headers and frame.
    QTest::mouseClick(list->List()->viewport(), Qt::LeftButton, {},
                      list->List()->visualItemRect(list->List()->item(0, 1)).center());
    Run(300);
    FRect shown;
    View().GetViewBounds(shown);
    // The middle of the view may be off by a twentieth of its width: in a view 0.2 degrees wide,
    // by 0.01 degrees.
    EXPECT_NEAR((shown.x0 + shown.x1) / 2, marina.x, (shown.x1 - shown.x0) / 20);
    EXPECT_NEAR((shown.y0 + shown.y1) / 2, marina.y, (shown.y1 - shown.y0) / 20);
    // Choosing a row also sets one flag on the chart at the facility's exact position. The flag
    // belongs to the open list: once the list is closed below, no flag may be left.
    ASSERT_EQ(Doc().GetFlagMarks().size(), 1u);
    EXPECT_NEAR(Doc().GetFlagMarks()[0].point.x, marina.x, 1e-9);
    list->close();
    Run(100);
    EXPECT_TRUE(Doc().GetFlagMarks().empty());
    // The inquiry finds the facility in the slot where the chart has nothing.
    ASSERT_TRUE(frame_->SendCommand(42441));
    Run(200);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(marina));
    WaitUntil([] {
        const auto shown = FindAttrInqDialogs();
        return !shown.empty() && shown[0]->List()->rowCount() > 0;
    });
    std::vector<CAttrInqDlg*> windows = FindAttrInqDialogs();
    ASSERT_EQ(windows.size(), 1u);
    QStringList values;
    for (int r = 0; r < windows[0]->List()->rowCount(); ++r) values << windows[0]->List()->item(r, 1)->text();
    EXPECT_TRUE(values.contains(QStringLiteral("試験マリーナ"))) << values.join(u',').toStdString();
    ASSERT_TRUE(frame_->SendCommand(42441));
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    // The chart goes on without the step's slot.
    slot->ClearLayerInfos();
    Doc().RefreshView(1);
    WaitForPaint();
}

// The middle waypoint's longitude tells the stages apart: drawn at 139.79, moved over water to
// 139.78, moved onto land at 139.90, and brought back by the undo to 139.78. Each stage starts
// from what the one before left, in the store and in the saved file, so their order matters.
TEST_F(JourneyTest, AWaypointMovedOntoLandIsToldAsTheRouteCheckTellsIt)
{
    View().CenterOn(kUragaChannel, 0);
    View().SetScale(400000, 0, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
    ASSERT_NE(parts, nullptr);
    // A reference to the document's own store, not a copy: the checks below see each change the
    // tools make.
    RouteStore& store = parts->Data().Routes();
    // Two legs down the middle of the channel, clear of every coast.
    const _FPOINT points[] = {{139.80, 35.16}, {139.79, 35.12}, {139.76, 35.08}};
    for (const _FPOINT& p : points) ASSERT_FALSE(OnLand(source_->land, p.x, p.y));
    // Answers the route's property dialog by pressing its button of id 1, and returns false for
    // other dialogs. It has to be in place before the right click that ends the route.
    answer_ = [](QDialog* box) {
        auto* dialog = qobject_cast<CRoutePropDlg*>(box);
        if (!dialog) return false;
        qobject_cast<QAbstractButton*>(GetDlgItem(dialog, 1))->click();
        return true;
    };
    ASSERT_TRUE(frame_->SendCommand(42501));
    for (const _FPOINT& p : points) {
        QTest::mouseMove(&View(), ToScreen(p));
        QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(p));
        Run(50);
    }
    // The right click on the last point ends the drawing without adding a point, hence three
    // waypoints in the new route. The count is taken first so that the wait can tell when the
    // store has gained it.
    const int before = store.GetRouteCount();
    QTest::mouseClick(&View(), Qt::RightButton, {}, ToScreen(points[2]));
    ASSERT_TRUE(
        SpinUntil([&] { return store.GetRouteCount() == before + 1 && !ZuTrack::GetActive(); }, 5000));
    answer_ = nullptr;
    // A copy, so it stays good if the store's list of routes is moved in memory later.
    const KivRoute route = store.routes.back();
    ASSERT_EQ(route.wayPoints.size(), 3u);
    // Waypoint numbers start at 1: number n lies at wayPoints[n - 1], as the lookups below have
    // it.
    const int32_t middle = route.wayPoints[1];

    // WP移動 from the middle waypoint's menu, then a click where it goes.
    auto moveMiddleTo = [&](const _FPOINT& to) {
        // The position is read from the store at each call, so the second move opens its menu
        // where the first one put the waypoint.
        const QPoint at = ToScreen(store.wayPoints[size_t(middle) - 1].pos);
        QTest::mousePress(&View(), Qt::RightButton, {}, at);
        QTest::mouseRelease(&View(), Qt::RightButton, {}, at);
        Run(100);
        ZuPopupMenu* popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        // Chosen with the keys from the route submenu, as a user does.
        bool chosen = false;
        // Looks one level down, into the submenus of the menu's entries. The loops run on after
        // the choice is made, and the flag keeps a second entry with the same command from being
        // chosen as well.
        for (QAction* a : popup->actions())
            for (QAction* b : a->menu() ? a->menu()->actions() : QList<QAction*>())
                if (CommandIdOf(b) == 42512 && !chosen) {
                    ASSERT_TRUE(b->isEnabled());
                    chosen = true;
                    popup->setActiveAction(a);
                    QTest::keyClick(popup, Qt::Key_Right);
                    QMenu* sub = a->menu();
                    // If the Right key did not open the submenu, it is shown by hand beside its
                    // entry, because the Return key below is sent to the submenu.
                    if (!sub->isVisible())
                        sub->popup(popup->mapToGlobal(popup->actionGeometry(a).topRight()));
                    sub->setActiveAction(b);
                    QTest::keyClick(sub, Qt::Key_Return);
                }
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
        ASSERT_NE(dynamic_cast<QemTrackDrawRoute*>(ZuTrack::GetActive()), nullptr);
        EXPECT_EQ(StatusPane(0), QStringLiteral("WP移動 左：移動先を指定    ESC:キャンセル"));
        QTest::mouseMove(&View(), ToScreen(to));
        QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(to));
        WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
        EXPECT_EQ(ZuTrack::GetActive(), nullptr);
        // A click falls on a whole pixel, so the position is only near the one asked for. The
        // limit of 0.005 degrees is still half of the shortest move made here, 139.79 to 139.78,
        // so a waypoint that stayed put would fail.
        EXPECT_LT(std::fabs(store.wayPoints[size_t(middle) - 1].pos.x - to.x), 0.005);
    };
    // Across open water: nothing to say.
    boxes_.clear();
    moveMiddleTo({139.78, 35.11});
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'|').toStdString();
    // Onto the land of 房総: the route check's warning, and its marks on the chart.
    const _FPOINT land(139.90, 35.15);
    // The target must lie on the sample's land, just as the drawn points had to lie off it, or the
    // warning would prove nothing.
    ASSERT_TRUE(OnLand(source_->land, land.x, land.y));
    moveMiddleTo(land);
    ASSERT_TRUE(SpinUntil([] { return !boxes_.isEmpty(); }, 3000));
    // Only the fixed parts of the message are compared, so the number of places found is free to
    // vary.
    EXPECT_TRUE(boxes_.last().contains(QStringLiteral("件の浅所危険域"))) << boxes_.last().toStdString();
    EXPECT_TRUE(boxes_.last().endsWith(QStringLiteral(" を航路上に検出しました")))
        << boxes_.last().toStdString();
    EXPECT_FALSE(Doc().CheckLines().empty());

    // 前回操作を取り消し from the chart's menu: the waypoint goes back to sea,
    // the check's marks of the land go with the move, and the file keeps
    // the undo within seconds.
    ASSERT_TRUE(
        SpinUntil([] { return !Doc().GetNavigation()->RoutesModified(); }, CKiv2Doc::kAutoSaveMs + 3000));
    {
        // The move onto land has been saved by now, so the undo has to reach the file as a change
        // of its own. The menu is opened at the first waypoint, which has not been moved.
        const QPoint at = ToScreen(points[0]);
        QTest::mousePress(&View(), Qt::RightButton, {}, at);
        QTest::mouseRelease(&View(), Qt::RightButton, {}, at);
        Run(100);
        ZuPopupMenu* popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        QAction* undo = nullptr;
        QMenu* sub = nullptr;
        // The submenu is kept along with the entry, as both are needed to open it and choose with
        // the keys.
        for (QAction* a : popup->actions())
            for (QAction* b : a->menu() ? a->menu()->actions() : QList<QAction*>())
                if (CommandIdOf(b) == 42517) undo = b, sub = a->menu();
        ASSERT_NE(undo, nullptr);
        popup->setActiveAction(sub->menuAction());
        QTest::keyClick(popup, Qt::Key_Right);
        if (!sub->isVisible())
            sub->popup(popup->mapToGlobal(popup->actionGeometry(sub->menuAction()).topRight()));
        ASSERT_TRUE(undo->isEnabled());
        sub->setActiveAction(undo);
        QTest::keyClick(sub, Qt::Key_Return);
        Run(200);
    }
    // One undo takes back one move: 139.78 is where the first move ended, while the drawn 139.79
    // would be 0.01 away and fail.
    EXPECT_LT(std::fabs(store.wayPoints[size_t(middle) - 1].pos.x - 139.78), 0.005);
    EXPECT_TRUE(Doc().CheckLines().empty());
    EXPECT_TRUE(Doc().CheckPoints().empty());
    EXPECT_TRUE(
        SpinUntil([] { return !Doc().GetNavigation()->RoutesModified(); }, CKiv2Doc::kAutoSaveMs + 3000));
    // A separate store read from the route file shows what was really written, whatever the
    // document holds in memory. The count is checked first so that the index below is within the
    // list.
    RouteStore written;
    ASSERT_EQ(written.LoadFile(Doc().GetRoutePath()), 1);
    ASSERT_GE(written.GetWayPointCount(), middle);
    EXPECT_LT(std::fabs(written.wayPoints[size_t(middle) - 1].pos.x - 139.78), 0.005);

    // The route goes, as the later steps expect the store.
    store.routes.back().valid = 0;
    Doc().RefreshView(1);
    WaitForPaint();
}

TEST_F(JourneyTest, AClickOnALightsDotPicksTheLightNotThePlaceNameBesideIt)
{
    // 剱崎 is written 37 m from 剱埼灯台: at these scales its anchor lies
    // under the light's dot.
    const SampleLight* light = LightNamed(*source_, QStringLiteral("剱埼灯台"));
    ASSERT_NE(light, nullptr);
    const _FPOINT at(light->lon, light->lat);
    _FPOINT place;
    for (const SamplePlace& p : source_->places)
        if (p.name == QStringLiteral("剱崎")) place = _FPOINT(p.lon, p.lat);
    ASSERT_NE(place.x, 0);
    // The inquiry is switched on once and serves the clicks at all four scales, until the same
    // command ends it after the loop.
    ASSERT_TRUE(frame_->SendCommand(42441));
    Run(100);
    // The 37 m between the two are 0.74 mm on the chart at 1:50000 and about 0.11 mm at 1:337500,
    // so they may even share a pixel.
    for (const double scale : {50000.0, 100000.0, 200000.0, 337500.0}) {
        View().CenterOn(at, 0);
        View().SetScale(scale, 0, 0);
        Doc().RefreshView(1);
        ASSERT_TRUE(WaitForPaint());
        // The dot's middle and its edge towards the name, and the name's own anchor.
        const QPoint dot = ToScreen(at), name = ToScreen(place);
        QPoint towards = name - dot;
        if (towards.manhattanLength() == 0) towards = QPoint(-1, -1);
        // Two pixels from the middle on each axis on which the name lies off the dot: an offset of
        // (3, -1) gives (2, -2), and a zero stays zero. If both share a pixel, the (-1, -1) set
        // above gives (-2, -2), so the second click still differs from the first.
        const QPoint edge = dot + QPoint(towards.x() > 0   ? 2
                                         : towards.x() < 0 ? -2
                                                           : 0,
                                         towards.y() > 0   ? 2
                                         : towards.y() < 0 ? -2
                                                           : 0);
        for (const QPoint& click : {dot, edge}) {
            QTest::mouseClick(&View(), Qt::LeftButton, {}, click);
            Run(200);
            const QStringList names = InquiredNames();
            EXPECT_TRUE(names.contains(QStringLiteral("剱埼灯台")))
                << "1:" << scale << " at " << click.x() - dot.x() << "," << click.y() - dot.y() << ": "
                << names.join(u',').toStdString();
        }
    }
    ASSERT_TRUE(frame_->SendCommand(42441));
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(JourneyTest, AKeptRangeRingIsARingAndItsShiftClicksTakeTheLights)
{
    const SampleLight* kannon = LightNamed(*source_, QStringLiteral("観音埼灯台"));
    const SampleLight* suno = LightNamed(*source_, QStringLiteral("洲埼灯台"));
    ASSERT_TRUE(kannon && suno);
    const _FPOINT a(kannon->lon, kannon->lat), b(suno->lon, suno->lat);
    // With the view centred midway between the lights, both should be on screen: 31 km at 1:337500
    // is about 92 mm.
    View().CenterOn(_FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2), 0);
    View().SetScale(337500, 0, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    CKiv2Doc& doc = Doc();
    // The count and the picture are taken before the tool starts, so that later differences can be
    // put down to the new mark.
    const size_t kept = doc.BearingLines().size();
    const QImage before = Picture();
    ASSERT_TRUE(frame_->SendCommand(42447));
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    auto* tool = dynamic_cast<QemTrackCircle*>(ZuTrack::GetActive());
    ASSERT_NE(tool, nullptr);
    if (tool->GetState() != 0) {
        // Rings start at the ship while the earlier steps' fix is shown: a
        // centre of the user's own, as Shift with the command gives it.
        QTest::keyClick(&View(), Qt::Key_Escape);
        // An ended tool is deleted later, by the flush. From then on the old pointer must not be
        // used, until it is set again to the tool started below.
        Run(50);
        ZuTrack::FlushDeleted();
        ASSERT_EQ(ZuTrack::GetActive(), nullptr);
        ASSERT_TRUE(Doc().StartTool(QStringLiteral("QemTrackCircle"), {}, 0));
        ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
        tool = dynamic_cast<QemTrackCircle*>(ZuTrack::GetActive());
        ASSERT_NE(tool, nullptr);
    }
    ASSERT_EQ(tool->GetState(), 0);
    // Shift+click a pixel off each light's middle, as a hand does.
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::ShiftModifier, ToScreen(a) + QPoint(1, 1));
    QTest::mouseMove(&View(), ToScreen(b) + QPoint(-1, 1));
    Run(100);
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::ShiftModifier, ToScreen(b) + QPoint(-1, 1));
    Run(300);
    ZuTrack::FlushDeleted();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    ASSERT_EQ(doc.BearingLines().size(), kept + 1);
    const BearingLine mark = doc.BearingLines().back();
    // Light to light, as GeodSolve gives it: 31,173 m.
    EXPECT_NEAR(mark.x1, a.x, 1e-9);
    // A billionth of a degree is about 0.1 mm on the ground, far less than a pixel here. The
    // clicks were a pixel off, so this passes only if the mark took the light's own coordinates.
    EXPECT_NEAR(mark.y1, a.y, 1e-9);
    EXPECT_NEAR(mark.x2, b.x, 1e-9);
    EXPECT_NEAR(mark.y2, b.y, 1e-9);
    // The latitude comes before the longitude in each pair, so y is passed first.
    EXPECT_NEAR(EllipsoidDistance(mark.y1, mark.x1, mark.y2, mark.x2), 31173, 1);

    // The kept ring is drawn round the centre, not only the bearing line.
    const QImage after = Picture();
    // The ring is looked for as a circle on the screen, whose radius in pixels is the distance
    // between the two lights there.
    const QPoint c = ToScreen(a), e = ToScreen(b);
    const double r = std::hypot(double(e.x() - c.x()), double(e.y() - c.y()));
    int onRing = 0, judged = 0;
    // Thirty-six places, 10 degrees apart, are looked at round the ring.
    for (int k = 0; k < 36; ++k) {
        const double t = k * M_PI / 18;
        const QPoint p(c.x() + int(std::lround(r * std::cos(t))), c.y() + int(std::lround(r * std::sin(t))));
        // Places off the picture are not judged. The margin of 3 keeps the search of 2 pixels each
        // way inside the picture.
        if (!after.rect().adjusted(3, 3, -3, -3).contains(p)) continue;
        ++judged;
        bool changed = false;
        for (int dy = -2; dy <= 2 && !changed; ++dy)
            for (int dx = -2; dx <= 2 && !changed; ++dx)
                changed = before.pixel(p + QPoint(dx, dy)) != after.pixel(p + QPoint(dx, dy));
        onRing += changed;
    }
    // With fewer than six places in view the share below would say little. Nine tenths of them
    // must have changed: of 30 places, at least 27.
    ASSERT_GE(judged, 6);
    EXPECT_GE(onRing * 10, judged * 9) << onRing << " of " << judged << " places of the ring drawn";

    // The mark's texts keep off what the chart wrote: what the mark adds
    // away from its line and ring lands on the chart's land and sea only.
    auto chartPaper = [](QRgb colour) {
        return Near(colour, Rgb(SampleChartNames::kLandColour), 12) ||
               Near(colour, Rgb(SampleChartNames::kSeaColour), 12);
    };
    // The unit vector from the centre to the second light splits a pixel's offset into a part
    // along the line and one across it. With the lights 100 pixels apart on a level, offset (50,
    // 6) is on the line, while (50, 20) is 20 across and 54 from the centre, so it counts as text.
    const QPointF u = QPointF(e - c) / r;
    int overprinted = 0, added = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            const QPointF d = QPointF(x - c.x(), y - c.y());
            const double along = d.x() * u.x() + d.y() * u.y(),
                         across = std::fabs(d.x() * u.y() - d.y() * u.x());
            if (along > -14 && along < r + 14 && across < 7) continue;  // the line and its arrow heads
            if (std::fabs(std::hypot(d.x(), d.y()) - r) < 4) continue;  // the ring
            ++added;
            // The picture from before the mark tells what lay under the pixel: a colour near
            // neither land nor sea is taken as something the chart had written.
            if (!chartPaper(before.pixel(x, y))) ++overprinted;
        }
    // Without this, a mark that drew no text at all would pass the next check.
    EXPECT_GT(added, 20) << "no texts of the mark";
    // Up to one pixel in fifty may cover the chart's ink: 20 of 1000.
    EXPECT_LE(overprinted * 50, added) << overprinted << " of " << added << " pixels over the chart's ink";

    // This command clears all the kept marks, also those counted before the ring was drawn.
    ASSERT_TRUE(frame_->SendCommand(42448));
    Run(200);
    EXPECT_TRUE(doc.BearingLines().empty());
}
