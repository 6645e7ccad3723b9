// Runs of the ship that the journey's steps share, in whatever receiver's
// sentence order the feed given to them starts (the journey's own feed
// when none is given): onto 観音崎
// with the hazard alarms lit, and along a designated route with its
// guidance, the waypoint approach and the deviation. Each judges what the
// message bar shows and what the alarms say, from navigation mode with the
// GPS on, and leaves the program as it found it.
#pragma once

#include <termios.h>

#include <QtWidgets/QAbstractButton>

#include "app/nav/route_list_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "engine/base/geodesic.h"
#include "platform/ui/dialog_item.h"

namespace journey {

class NavRuns : public JourneyTest {
public:
    // Starts the GPS feed at a place, speed and course; the run then steers
    // through course_.
    using Feed = std::function<void(const _FPOINT& from, double knots, double course)>;
    static void Start(const Feed& feed, const _FPOINT& from, double knots, double course)
    {
        if (feed)
            feed(from, knots, course);
        else
            StartFeed(from, knots, course);
    }

    // Navigation mode with the receiver on, as a user starts it; what was
    // before is put back by Leave.
    struct Before {
        bool planMode = false;
        bool gpsOff = false;
        ViewPos pos;
        double scale = 0;
    };
    static Before Enter()
    {
        Before b;
        View().GetViewPos(b.pos);
        b.scale = View().GetScale();
        b.planMode = app_->GetNaviMode() == 0;
        if (b.planMode) frame_->SendCommand(40108);
        CToolDialogBar1* gps = frame_->GetToolDialogBar1();
        b.gpsOff = gps && !gps->IsGpsMode();
        sayYes_ = true;
        if (b.gpsOff) QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
        sayYes_ = false;
        return b;
    }
    static void Leave(const Before& b)
    {
        StopFeed();
        CToolDialogBar1* gps = frame_->GetToolDialogBar1();
        sayYes_ = true;
        if (b.gpsOff && gps && gps->IsGpsMode()) QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
        sayYes_ = false;
        if (b.planMode && app_->GetNaviMode() == 1) frame_->SendCommand(40108);
        View().SetViewPos(b.pos, 0);
        View().SetScale(b.scale, 0, 0);
    }

    // The feed stopped, what the port had not yet read discarded, and the
    // cycle the program still holds (a fix waiting for its speed) ended:
    // no fix of the run before is taken after the next run clears its
    // alarms. True once the program has been quiet for a few event rounds.
    static bool SettleFeed()
    {
        StopFeed();
        ::tcflush(gps_->slave, TCIFLUSH);
        const CToolDialogBar1* gps = frame_->GetToolDialogBar1();
        int quiet = 0;
        return gps && SpinUntil(
                          [&] {
                              quiet = gps->Timers().IsSet(CToolDialogBar1::kTimerFixCycle) ? 0 : quiet + 1;
                              return quiet >= 20;
                          },
                          10000);
    }

    static CToolDialogBar3& Messages() { return *frame_->GetToolDialogBar3(); }
    static QString Guidance(int id)
    {
        auto* label = Messages().Label(id);
        return label ? label->text() : QString();
    }
    static bool Spoken(const QString& text) { return speech_->texts.contains(text); }
    static int Accepted() { return frame_->GetToolDialogBar1()->GetAcceptedCount(); }
    // Waits for n more fixes to move the ship.
    static bool AcceptedMore(int n, int ms = 15000)
    {
        const int from = Accepted();
        return SpinUntil([&] { return Accepted() >= from + n; }, ms);
    }
    static double Metres(const _FPOINT& a, const _FPOINT& b)
    {
        return GreatCircleDistance(a.y, a.x, b.y, b.x);
    }
    // A point metres east and north of another.
    static _FPOINT Offset(const _FPOINT& p, double east, double north)
    {
        return _FPOINT(p.x + east / (111320 * std::cos(p.y * M_PI / 180)), p.y + north / 110950);
    }

    // East of the cape at 12 knots: heading out nothing is in the sense
    // area; turned west, the land and the lighthouse ahead light "座礁注意"
    // and "衝突注意" while the ship is still at sea, and both are spoken.
    static ::testing::AssertionResult RunOntoTheCape(const Feed& feed = {})
    {
        const Before before = Enter();
        auto result = [&] {
            const _FPOINT start(kKannonzaki.x + 0.012, kKannonzaki.y);
            if (OnLand(source_->land, start.x, start.y))
                return ::testing::AssertionFailure() << "the start is on land";
            speech_->texts.clear();
            Start(feed, start, 12, 90);
            if (!AcceptedMore(2)) return ::testing::AssertionFailure() << "no fixes accepted";
            if (Messages().GetAlarmState(kAlarmAground) == 1 || Messages().GetAlarmState(kAlarmObstacle) == 1)
                return ::testing::AssertionFailure() << "an alarm heading out to open water";
            course_ = 270;
            if (!SpinUntil([] { return AlarmRaised(kAlarmAground) && AlarmRaised(kAlarmObstacle); }, 15000))
                return ::testing::AssertionFailure()
                       << "heading for the cape: aground " << Messages().GetAlarmState(kAlarmAground)
                       << ", obstacle " << Messages().GetAlarmState(kAlarmObstacle) << ", " << Accepted()
                       << " fixes accepted";
            if (OnLand(source_->land, ship_.x, ship_.y))
                return ::testing::AssertionFailure() << "lit only once on land";
            if (AlarmText(kAlarmAground) != QStringLiteral("座礁注意") ||
                AlarmText(kAlarmObstacle) != QStringLiteral("衝突注意"))
                return ::testing::AssertionFailure() << AlarmText(kAlarmAground).toStdString() << " | "
                                                     << AlarmText(kAlarmObstacle).toStdString();
            bool lighthouse = false;
            for (const _FPOINT& p : Doc().HazardPoints())
                lighthouse = lighthouse || Metres(p, kKannonzaki) < 100;
            if (!lighthouse) return ::testing::AssertionFailure() << "the lighthouse is not marked";
            if (!SpinUntil(
                    [] {
                        return Spoken(QStringLiteral("ざしょうきけん")) &&
                               Spoken(QStringLiteral("しょうとつきけん"));
                    },
                    8000))
                return ::testing::AssertionFailure() << "spoken: " << speech_->texts.join(u'|').toStdString();
            return ::testing::AssertionSuccess();
        }();
        Leave(before);
        return result;
    }

    // A route down the Uraga channel, south then west, designated through
    // the route list of the monitor's 航路選択 button. A ship on its first
    // leg at 12 knots is shown the next waypoint and the distances; opened
    // up to 24 knots it gets "WP接近" at the arrival circle (and the arrival
    // zoom), and "航路逸脱！" once it turns off the route; both are spoken.
    static ::testing::AssertionResult FollowRoute(const Feed& feed = {})
    {
        auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
        if (!parts) return ::testing::AssertionFailure() << "no route store";
        const Before before = Enter();
        const QString name = QStringLiteral("浦賀水道南下");
        const _FPOINT w1(139.790, 35.200), w2(139.790, 35.160), w3(139.760, 35.160);
        {
            RouteStore& store = parts->Data().Routes();
            const int32_t first = store.GetWayPointCount() + 1;
            const char16_t* names[] = {u"浦賀水道北", u"浦賀水道中", u"浦賀水道西"};
            int k = 0;
            for (const _FPOINT& p : {w1, w2, w3}) {
                RouteWayPoint w;
                w.valid = 1;
                w.pos = p;
                w.name = QString::fromUtf16(names[k++]);
                store.wayPoints.push_back(w);
            }
            KivRoute route;
            route.valid = 1;
            route.name = name;
            route.wayPoints = {first, first + 1, first + 2};
            route.speeds = {12, 12};
            store.routes.push_back(route);
            store.modified = 1;
        }
        bool answered = false;
        answer_ = [&](QDialog* box) {
            auto* list = qobject_cast<CUserLineSetupDlg*>(box);
            if (!list || !list->store) return false;
            for (int i = 0; i < list->store->GetRouteCount(); ++i)
                if (list->store->routes[size_t(i)].name == name) list->SelectRoutes({i});
            qobject_cast<QAbstractButton*>(GetDlgItem(list, CUserLineSetupDlg::kDesignate))->click();
            qobject_cast<QAbstractButton*>(GetDlgItem(list, 1))->click();
            answered = true;
            return true;
        };
        QTest::mouseClick(frame_->GetToolDialogBar1()->Button(2310), Qt::LeftButton);  // 航路選択
        SpinUntil([&] { return answered && !QApplication::activeModalWidget(); }, 5000);
        answer_ = nullptr;
        auto result = [&] {
            for (const _FPOINT& p : {w1, w2, w3})
                if (OnLand(source_->land, p.x, p.y))
                    return ::testing::AssertionFailure() << "a waypoint on land";
            const RouteStore& store = parts->Data().Routes();
            if (store.navRoute < 0 || store.routes[size_t(store.navRoute)].name != name)
                return ::testing::AssertionFailure() << "the route is not designated";
            speech_->texts.clear();
            // 430 m before the second waypoint, heading for it.
            Start(feed, Offset(w2, 0, 430), 12, 180);
            const QString next = QStringLiteral("次のWP: 浦賀水道中");
            if (!SpinUntil([&] { return Guidance(CToolDialogBar3::kNextWayPoint) == next; }, 20000))
                return ::testing::AssertionFailure()
                       << "next waypoint: " << Guidance(CToolDialogBar3::kNextWayPoint).toStdString();
            if (Messages().GetAlarmState(kAlarmWayPoint) == 1)
                return ::testing::AssertionFailure() << "WP接近 outside the arrival circle";
            // "次のWPまで   0.2 nm   0:01" and the rest of the route: the
            // distance, timed at the ship's 12 knots and then the leg's.
            const QStringList toNext =
                Guidance(CToolDialogBar3::kToNextWayPoint).split(u' ', Qt::SkipEmptyParts);
            const QStringList toEnd =
                Guidance(CToolDialogBar3::kToDestination).split(u' ', Qt::SkipEmptyParts);
            const double leg2 = Metres(w2, w3) / 1852;
            if (toNext.size() != 4 || toNext[0] != QStringLiteral("次のWPまで") || toNext[2] != "nm" ||
                std::fabs(toNext[1].toDouble() - 430 / 1852.0) > 0.06 ||
                toNext[3] != QStringLiteral("0:01") || toEnd.size() != 4 ||
                toEnd[0] != QStringLiteral("目的地まで") ||
                std::fabs(toEnd[1].toDouble() - (leg2 + 430 / 1852.0)) > 0.06 ||
                toEnd[3] != QStringLiteral("0:08"))
                return ::testing::AssertionFailure()
                       << Guidance(CToolDialogBar3::kToNextWayPoint).toStdString() << " | "
                       << Guidance(CToolDialogBar3::kToDestination).toStdString();
            // The arrival circle (0.2 nm, entered 50 m inside it): 110 m on,
            // the ship opened up to 24 knots once the times are read (9 s,
            // and up to a monitor's interval more).
            knots_ = 24;
            if (!SpinUntil([] { return AlarmRaised(kAlarmWayPoint); }, 30000))
                return ::testing::AssertionFailure() << "no WP接近, " << Metres(ship_, w2) << " m from it";
            const double atAlarm = Metres(ship_, w2);
            if (atAlarm > 0.2 * 1852 || atAlarm < 0.1 * 1852)
                return ::testing::AssertionFailure() << "WP接近 " << atAlarm << " m from the waypoint";
            if (AlarmText(kAlarmWayPoint) != QStringLiteral("WP接近"))
                return ::testing::AssertionFailure() << "shown " << AlarmText(kAlarmWayPoint).toStdString();
            if (std::fabs(Scale() - 5000) > 50)
                return ::testing::AssertionFailure() << "arrival at 1:" << Scale();
            if (Messages().GetAlarmState(kAlarmDeviation) == 1)
                return ::testing::AssertionFailure() << "航路逸脱！ on the leg";
            // Off the route to the east, still at 24 knots: beyond half the
            // 0.1 nm corridor.
            course_ = 90;
            if (!SpinUntil([] { return AlarmRaised(kAlarmDeviation); }, 30000))
                return ::testing::AssertionFailure() << "no 航路逸脱！";
            if (AlarmText(kAlarmDeviation) != QStringLiteral("航路逸脱！"))
                return ::testing::AssertionFailure() << AlarmText(kAlarmDeviation).toStdString();
            const double off = Metres(ship_, _FPOINT(w2.x, ship_.y));
            if (off < 0.05 * 1852) return ::testing::AssertionFailure() << "deviating " << off << " m off";
            if (!SpinUntil(
                    [] {
                        return Spoken(QStringLiteral("うぇい　ぽいんと")) &&
                               Spoken(QStringLiteral("こうろ　いつだつ"));
                    },
                    15000))
                return ::testing::AssertionFailure() << "spoken: " << speech_->texts.join(u'|').toStdString();
            return ::testing::AssertionSuccess();
        }();
        // The route goes again, as the user would delete it.
        RouteStore& store = parts->Data().Routes();
        store.navRoute = -1;
        for (int i = store.GetRouteCount() - 1; i >= 0; --i)
            if (store.routes[size_t(i)].name == name) store.DeleteRoute(i);
        store.Compact();
        Leave(before);
        return result;
    }
};

}  // namespace journey
