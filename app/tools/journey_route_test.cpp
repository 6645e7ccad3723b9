// A route planned on the chart in plan mode: drawn with the route tool
// waypoint by waypoint, shown in its information dialog, painted, written
// to the route file and read back, designated through the dialog reached
// from the context menu, and followed by the guidance in navigation mode.
#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidget>

#include "app/nav/route_prop_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/qem_track_draw_route.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_popup_menu.h"
#include "app/tools/testing/journey.h"

using namespace journey;

namespace {

// Answers what the program opens, one step per tick: each step is tried
// until it says it is done.
class Answers {
public:
    explicit Answers(std::vector<std::function<bool()>> steps) : steps_(std::move(steps))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_]()) ++next_;
        });
        timer_.start(30);
    }
    bool Done() const { return next_ == steps_.size(); }

private:
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    QTimer timer_;
};

CRoutePropDlg* OpenRouteDialog() { return qobject_cast<CRoutePropDlg*>(QApplication::activeModalWidget()); }

QMenu* VisiblePopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
}

// Chooses the item by its text in a shown popup (or one of its submenus)
// with the keys, as a user without the mouse would.
bool ChooseFromPopup(const QString& text)
{
    QMenu* menu = VisiblePopup();
    if (!menu) return false;
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            if (!a->isEnabled()) return false;
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
        if (QMenu* sub = a->menu()) {
            for (QAction* b : sub->actions())
                if (b->text() == text) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Right);
                    if (!sub->isVisible()) sub->popup(menu->mapToGlobal(menu->actionGeometry(a).topRight()));
                    if (!b->isEnabled()) return false;
                    sub->setActiveAction(b);
                    QTest::keyClick(sub, Qt::Key_Return);
                    return true;
                }
        }
    }
    return false;
}

// Opens the route dialog's options menu. The menu runs a loop of its own:
// it is clicked once this answer has returned.
bool OpenRouteOptions()
{
    CRoutePropDlg* dialog = OpenRouteDialog();
    if (!dialog) return false;
    auto* options = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, CRoutePropDlg::kOptions));
    QTimer::singleShot(0, options, &QAbstractButton::click);
    return true;
}

// Closes the route dialog with OK once its menu has gone.
bool CloseRouteDialog()
{
    CRoutePropDlg* dialog = OpenRouteDialog();
    if (!dialog || VisiblePopup()) return false;
    qobject_cast<QAbstractButton*>(GetDlgItem(dialog, 1))->click();
    return true;
}

}  // namespace

TEST_F(JourneyTest, ARoutePlannedOnTheChartIsFollowedInNavigationMode)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(frame_->SendCommand(42401));
    auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
    ASSERT_NE(parts, nullptr);
    RouteStore& store = parts->Data().Routes();
    const int routesBefore = store.GetRouteCount();
    // Across the mouth of the bay and down the Uraga channel, in open water
    // (the first leg east of the channel's stream station, whose arrow a
    // later step reads and which a route drawn over it would hide).
    const _FPOINT points[] = {{139.80, 35.22}, {139.80, 35.15}, {139.74, 35.08}};
    for (const _FPOINT& p : points) ASSERT_FALSE(OnLand(source_->land, p.x, p.y));

    ASSERT_TRUE(frame_->SendCommand(42501));
    auto* tool = dynamic_cast<QemTrackDrawRoute*>(ZuTrack::GetActive());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(StatusPane(0), QStringLiteral("新規ルート作成 左：最初のWPを指定    ESC:キャンセル"));
    ASSERT_TRUE(tool->SupportBar() && tool->SupportBar()->isVisible());
    for (const _FPOINT& p : points) {
        QTest::mouseMove(&View(), ToScreen(p));
        QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(p));
        Run(50);
    }
    ASSERT_EQ(tool->Points().size(), 3u);
    EXPECT_EQ(StatusPane(0), QStringLiteral("新規ルート作成 左：次のWPを指定  右：確定  ESC:キャンセル"));

    // The right click confirms; the information dialog shows the legs and
    // is closed with OK, as the user reads it.
    closer_->stop();
    std::vector<QString> rows;
    QString shownName;
    {
        Answers answers({[&] {
            CRoutePropDlg* dialog = OpenRouteDialog();
            if (!dialog) return false;
            shownName = dialog->route.name;
            QTreeWidget* legs = dialog->LegList();
            for (int r = 0; r < legs->topLevelItemCount(); ++r) {
                rows.push_back(legs->topLevelItem(r)->text(3));
                // The position whole, the bearing with its tenths and sign.
                EXPECT_GE(legs->columnWidth(2),
                          legs->fontMetrics().horizontalAdvance(legs->topLevelItem(r)->text(2)));
            }
            EXPECT_TRUE(legs->topLevelItem(0)->text(6).endsWith(QStringLiteral("°")));
            qobject_cast<QAbstractButton*>(GetDlgItem(dialog, 1))->click();
            return true;
        }});
        QTest::mouseClick(&View(), Qt::RightButton, {}, ToScreen(points[2]));
        ASSERT_TRUE(SpinUntil([&] { return answers.Done() && !ZuTrack::GetActive(); }, 5000));
    }
    closer_->start(50);
    ASSERT_EQ(store.GetRouteCount(), routesBefore + 1);
    const int index = store.GetRouteCount() - 1;
    const KivRoute& route = store.routes[index];
    EXPECT_EQ(route.name, shownName);
    ASSERT_EQ(route.wayPoints.size(), 3u);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("累計"))) << rows[2].toStdString();
    EXPECT_EQ(store.wayPoints[route.wayPoints[0] - 1].name, QStringLiteral("WP%1-1").arg(index + 1));

    // Painted: the route's red over the sea at the middle of its first leg.
    const _FPOINT middle((points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2);
    const QImage picture = Picture();
    const QPoint m = ToScreen(middle);
    int reddish = 0;
    for (int y = m.y() - 3; y <= m.y() + 3; ++y)
        for (int x = m.x() - 3; x <= m.x() + 3; ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) > qBlue(c) + 40 && qRed(c) > qGreen(c) + 40) ++reddish;
        }
    EXPECT_GT(reddish, 2);

    // Written to the route file within seconds, without a save or a
    // close, and read back the same.
    EXPECT_TRUE(
        SpinUntil([] { return !Doc().GetNavigation()->RoutesModified(); }, CKiv2Doc::kAutoSaveMs + 3000));
    RouteStore read;
    ASSERT_EQ(read.LoadFile(Doc().GetRoutePath()), 1);
    ASSERT_GE(read.GetRouteCount(), 1);
    const KivRoute& back = read.routes[read.GetRouteCount() - 1];
    EXPECT_EQ(back.name, route.name);
    ASSERT_EQ(back.wayPoints.size(), 3u);
    const RouteWayPoint& last = store.wayPoints[route.wayPoints[2] - 1];
    EXPECT_NEAR(read.wayPoints[back.wayPoints[2] - 1].pos.x, last.pos.x, 1e-9);
    EXPECT_NEAR(read.wayPoints[back.wayPoints[2] - 1].pos.y, last.pos.y, 1e-9);
    // Where it was clicked, within a pixel.
    EXPECT_NEAR(last.pos.x, points[2].x, 0.002);
    EXPECT_NEAR(last.pos.y, points[2].y, 0.002);

    // The context menu on the route's waypoint opens its information; the
    // options menu designates it.
    closer_->stop();
    {
        const QPoint at = ToScreen(points[1]);
        Answers answers({[] { return ChooseFromPopup(QStringLiteral("ルート情報...")); }, OpenRouteOptions,
                         [] { return ChooseFromPopup(QStringLiteral("このルートを指定航路に設定")); },
                         CloseRouteDialog});
        QTest::mousePress(&View(), Qt::RightButton, {}, at);
        QTest::mouseRelease(&View(), Qt::RightButton, {}, at);
        ASSERT_TRUE(SpinUntil([&] { return answers.Done() && !OpenRouteDialog(); }, 8000));
    }
    closer_->start(50);
    EXPECT_EQ(store.navRoute, index);

    // Navigation mode: a ship on the first leg is guided to the second
    // waypoint. The receiver is started as a user does, and left as found.
    ASSERT_TRUE(frame_->SendCommand(40108));
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    const bool wasGps = gps->IsGpsMode();
    const RouteWayPoint& first = store.wayPoints[route.wayPoints[0] - 1];
    const RouteWayPoint& second = store.wayPoints[route.wayPoints[1] - 1];
    // Nearer the second waypoint: the track it leaves stays clear of the
    // stream station too.
    StartFeed(_FPOINT(first.pos.x * 0.3 + second.pos.x * 0.7, first.pos.y * 0.3 + second.pos.y * 0.7), 8,
              165);
    sayYes_ = true;
    if (!wasGps) QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
    sayYes_ = false;
    CToolDialogBar3* bar = frame_->GetToolDialogBar3();
    ASSERT_NE(bar, nullptr);
    auto nextWayPoint = [bar] {
        auto* label = bar->Label(CToolDialogBar3::kNextWayPoint);
        return label ? label->text() : QString();
    };
    EXPECT_TRUE(SpinUntil([&] { return nextWayPoint() == QStringLiteral("次のWP: ") + second.name; }, 8000))
        << nextWayPoint().toStdString();
    StopFeed();
    sayYes_ = true;
    if (!wasGps) QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
    sayYes_ = false;
    ASSERT_TRUE(frame_->SendCommand(40108));  // plan mode again

    // Back in port the designation is released through the route's
    // information (42509 of the route menu: the route picked above).
    closer_->stop();
    {
        Answers answers({OpenRouteOptions,
                         [] { return ChooseFromPopup(QStringLiteral("このルートの指定航路から解除")); },
                         CloseRouteDialog});
        ASSERT_TRUE(frame_->SendCommand(42509));
        ASSERT_TRUE(SpinUntil([&] { return answers.Done() && !OpenRouteDialog(); }, 8000));
    }
    closer_->start(50);
    EXPECT_EQ(store.navRoute, -1);
    ASSERT_EQ(ZuTrack::GetActive(), nullptr);
}
