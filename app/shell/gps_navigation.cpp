// What the GPS monitor bar does with a complete position input: the shown
// fix, the throttled acceptance that moves the ship, the view following it,
// the sense area with its hazard checks, the route guidance and the sailed
// distance.

#include <algorithm>
#include <cmath>

#include "app/shell/doc_navigation.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "engine/base/geodesic.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_profile.h"
#include "app/shell/wa_line_slots.h"
#include "util/gfx/zu_geom.h"

namespace {

const QString kGpsMonitor = QStringLiteral("GpsMonitor");
constexpr double kPi = 3.14159265358979323846;
constexpr double kNauticalMile = 1852;
// Course-up and the sense area need this speed (km/h).
constexpr double kSteadySpeed = 5;
// The parser's result for a completed GSV group: no part of a fix.
constexpr int kGsvComplete = 256;

int SecondsOfDay(uint32_t hhmmss)
{
    return int(hhmmss / 10000) * 3600 + int(hhmmss / 100 % 100) * 60 + int(hhmmss % 100);
}

// Seconds from one time of day to a later one; a fix after midnight
// follows one before it.
int ElapsedSeconds(uint32_t from, uint32_t to)
{
    int d = SecondsOfDay(to) - SecondsOfDay(from);
    if (d < 0) d += 86400;
    return d;
}

QDateTime UtcOf(int year, int month, int day, uint32_t hhmmss)
{
    return QDateTime(QDate(year, month, day),
                     QTime(int(hhmmss / 10000), int(hhmmss / 100 % 100), int(hhmmss % 100)), Qt::UTC);
}

double UtmDistance(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

uint32_t CToolDialogBar1::ThrottleInterval(int interval)
{
    switch (interval) {
        case 1:
            return 1900;
        case 2:
            return 2900;
        case 3:
            return 3900;
        case 4:
            return 4900;
        case 5:
            return 9900;
        default:
            return 900;
    }
}

bool CToolDialogBar1::ThrottleAccepts() const
{
    const int interval = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Interval"), 2);
    return uint32_t(Ticks() - lastTick_) > ThrottleInterval(interval);
}

void CToolDialogBar1::Accept(const _FPOINT& pos, double speed, double course, uint32_t time, bool fromDevice,
                             const QDate& date, int quality)
{
    lastTick_ = Ticks();
    const bool moved = acceptedCount_ == 0 || pos.x != lastPos_.x || pos.y != lastPos_.y;
    // Counted before the ship moves: the repaint it asks for reads this fix
    // as the last one, or the first fix would draw no ship.
    lastPos_ = pos;
    lastSpeed_ = speed;
    lastCourse_ = course;
    lastTime_ = time;
    ++acceptedCount_;
    if (moved) {
        shipPos_ = pos;
        if (fromDevice) {
            shipSpeed_ = speed;
            shipCourse_ = course;
            fix_.pos = pos;
            fix_.speed = speed;
            fix_.course = course;
            fix_.time = time;
            if (date.isValid()) {
                fix_.year = date.year();
                fix_.month = date.month();
                fix_.day = date.day();
            }
            if (quality >= 0) fix_.quality = quality;
        }
        track_.push_back(shipPos_);
        OnShipMoved();
    }
}

// ---- the four inputs ----

void CToolDialogBar1::ProcessNmea(const char* sentence, int verify)
{
    // Nothing is pumped here: a message handled in the middle of a fix
    // would work on this very record and line buffer.
    if (!sources_) return;
    // A receiver sends each fix as a cycle of sentences of one time stamp,
    // in its own order (GGA then RMC, RMC then GGA, GGA then VTG, ...): the
    // cycle is one fix, with the speed and course of whichever of its
    // sentences carries them. Read onto a copy first, to tell whether the
    // sentence opens the next cycle.
    GpsFixRecord next = fix_;
    const int result = sources_->ParseNmea(sentence, verify, next);
    if (result <= 0 || result == kGsvComplete) return;
    const uint32_t kind = uint32_t(result);
    const bool position = kind == GpsFixRecord::kGga || kind == GpsFixRecord::kGgk ||
                          kind == GpsFixRecord::kGll || kind == GpsFixRecord::kRmc;
    // A position of another time stamp starts the next cycle; so does a
    // second one of its kind when the receiver gives no time (an empty
    // field), the one case where the stamp cannot tell. Talkers of one
    // receiver (GPGGA and GAGGA) share their cycle's stamp. Speed and date
    // sentences carry no stamp of their own and join the open cycle.
    const bool nextCycle =
        position && (cycle_.stamped ? next.time != cycle_.time || next.timeMs != cycle_.timeMs
                                    : next.timeMs < 0 && (cycle_.kinds & kind) != 0);
    if (nextCycle) {
        EndFixCycle();
        next = fix_;
        sources_->ParseNmea(sentence, verify, next);
    }
    fix_ = next;
    cycle_.kinds |= kind;
    if (position && !cycle_.stamped && fix_.timeMs >= 0) {
        cycle_.stamped = true;
        cycle_.time = fix_.time;
        cycle_.timeMs = fix_.timeMs;
    }
    if (fix_.HasVelocity()) cycle_.velocity = true;
    if (cycle_.made) {
        // Speed and course after the cycle's fix was made: shown with it.
        if (fix_.HasVelocity() && fixShown_) ShowFix(lastShown_, fix_.speed, fix_.course);
        return;
    }
    if (!fix_.HasFix()) return;
    // A receiver that sends speed and course is waited for within the cycle;
    // one that sends none has its fix at once.
    if (fix_.HasVelocity() || !receiverVelocity_)
        CompleteFix();
    else
        timers_.Set(kTimerFixCycle, kFixCycleWaitMs);
}

void CToolDialogBar1::EndFixCycle()
{
    if (!cycle_.made && fix_.HasFix()) CompleteFix();
    // What the receiver sends is learnt from its last cycle with a position.
    if (cycle_.kinds & (GpsFixRecord::kGga | GpsFixRecord::kGgk | GpsFixRecord::kGll | GpsFixRecord::kRmc))
        receiverVelocity_ = cycle_.velocity;
    cycle_ = FixCycle();
    fix_.BeginFix();
}

void CToolDialogBar1::ResetFixCycle()
{
    timers_.Kill(kTimerFixCycle);
    cycle_ = FixCycle();
    fix_.BeginFix();
}

void CToolDialogBar1::CompleteFix()
{
    timers_.Kill(kTimerFixCycle);
    cycle_.made = true;
    if (!fix_.HasVelocity()) {
        double speed = 0, course = 0;
        if (acceptedCount_ > 0 && fix_.time == lastTime_) {
            // The same fix from another sentence (receivers send RMC and GGA
            // each second): its speed and course are the accepted fix's, not
            // zero, or the read-out would drop to 0.0 kt every other line.
            speed = lastSpeed_;
            course = lastCourse_;
        } else if (acceptedCount_ > 0) {
            const int seconds = ElapsedSeconds(lastTime_, fix_.time);
            const double metres = GreatCircleDistance(lastPos_.y, lastPos_.x, fix_.pos.y, fix_.pos.x);
            if (seconds > 0) speed = metres / 1000 / (seconds / 3600.0);
            if (metres > 0) course = GreatCircleAzimuth(lastPos_.y, lastPos_.x, fix_.pos.y, fix_.pos.x);
        }
        fix_.speed = speed;
        fix_.course = course;
    }
    lastShown_ = fix_.pos;
    ShowFix(fix_.pos, fix_.speed, fix_.course);
    if (ThrottleAccepts()) Accept(fix_.pos, fix_.speed, fix_.course, fix_.time, false, QDate(), -1);
    // A refused fix leaves no speed or course behind for the next cycle.
    fix_.BeginFix();
}

void CToolDialogBar1::ApplyGarminFix(const QByteArray& packet)
{
    GarminFix g;
    if (!sources_ || !sources_->GarminPvtFix(packet, g)) return;
    ShowFix(g.pos, g.speed, g.course);
    if (g.fixKind < 2) RaiseFixFailure();
    if (ThrottleAccepts()) {
        const int quality = g.fixKind > 3 ? 2 : g.fixKind >= 2 ? 1 : 0;
        Accept(g.pos, g.speed, g.course, g.time, true, QDate(g.year, g.month, g.day), quality);
        if (gpsLog_ && !replay_) WriteGpsLog(QString::fromLatin1(sources_->GarminPvtText(packet)));
    }
}

void CToolDialogBar1::ApplyLocationFix(const char* line)
{
    if (line) {
        // A GPS-log line: "@1,lon,lat,alt,speed,course,hhmmss,yyyymmdd".
        QList<QByteArray> fields;
        for (const QByteArray& f : QByteArray(line).split(','))
            if (!f.isEmpty() && fields.size() < 10) fields.append(f);
        if (fields.size() < 8) return;
        _FPOINT pos(fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble());
        double speed = fields[4].toDouble();
        double course = fields[5].toDouble();
        const uint32_t time = fields[6].toUInt();
        const uint32_t date = fields[7].toUInt();
        const QDateTime when = UtcOf(int(date / 10000), int(date / 100 % 100), int(date % 100), time);
        if (lastLocationTime_.isValid() && when.isValid() && acceptedCount_ > 0) {
            const qint64 seconds = lastLocationTime_.secsTo(when);
            if (seconds >= 1 && seconds <= 30) {
                const double metres = GreatCircleDistance(lastPos_.y, lastPos_.x, pos.y, pos.x);
                speed = metres / double(seconds) * 3600 / 1000;
                course = GreatCircleAzimuth(lastPos_.y, lastPos_.x, pos.y, pos.x);
            }
        }
        ShowFix(pos, speed, course);
        ++shownReports_;
        locationReport_.flags = LocationReport::kHasTime;
        if (ThrottleAccepts()) {
            Accept(pos, speed, course, time, true, when.date(), -1);
            lastLocationTime_ = when;
        }
        return;
    }

    // The location poll: the report copied at its arrival, used once.
    LocationReport& report = locationReport_;
    QDateTime fixTime;
    qint64 elapsed = -1;
    if (report.flags & LocationReport::kHasTime) {
        fixTime = report.time.toUTC();
        if (timedReports_ > 0 && lastLocationTime_.isValid()) elapsed = lastLocationTime_.secsTo(fixTime);
        ++timedReports_;
    } else {
        fixTime = Now().toUTC();
        if (lastLocationTime_.isValid()) {
            if (timedReports_ > 0 && lastLocationTime_.msecsTo(fixTime) < 1000) return;
            elapsed = lastLocationTime_.secsTo(fixTime);
        }
    }
    const uint32_t both = LocationReport::kHasLatitude | LocationReport::kHasLongitude;
    if ((report.flags & both) != both) return;
    const _FPOINT pos(report.longitude, report.latitude, report.altitude);
    double speed = 0, course = 0;
    if (shownReports_ > 0 && elapsed >= 1 && elapsed <= 30 && acceptedCount_ > 0) {
        const double metres = GreatCircleDistance(lastPos_.y, lastPos_.x, pos.y, pos.x);
        speed = metres / double(elapsed) * 3600 / 1000;
        course = GreatCircleAzimuth(lastPos_.y, lastPos_.x, pos.y, pos.x);
    }
    ShowFix(pos, speed, course);
    ++shownReports_;
    report.flags = 0;
    if (ThrottleAccepts()) {
        const QTime t = fixTime.time();
        const uint32_t hhmmss = uint32_t(t.hour() * 10000 + t.minute() * 100 + t.second());
        const QDate d = fixTime.date();
        Accept(pos, speed, course, hhmmss, true, d, -1);
        lastLocationTime_ = fixTime;
        if (gpsLog_)
            WriteGpsLog(TextFormat(u"@1,%.9f,%.9f,%.1f,%.1f,%.1f,%d,%d", pos.x, pos.y, pos.z, speed, course,
                                   int(hhmmss), d.year() * 10000 + d.month() * 100 + d.day()));
    }
}

// ---- the navigation step ----

void CToolDialogBar1::OnShipMoved()
{
    CKiv2View* view = View();
    ViewDocument* document = view ? view->GetDocument() : nullptr;
    QemMgr* project = document ? document->GetQemMgr() : nullptr;
    if (!project) return;
    if (QemDispMode* mode = project->GetDispMode()) mode->GetParams()->IndirectDraw = 1;

    const bool device = garmin_ || location_;
    const _FPOINT ship = device ? shipPos_ : fix_.pos;
    if (ship.x < 100 || ship.x > 160 || ship.y < 10 || ship.y > 60) return;

    const int rotate = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Rotate"), 0);
    const int trustDir =
        fix_.HasVelocity() ? ZuProfile::GetInt(kGpsMonitor, QStringLiteral("TrustDir"), 0) : 0;
    const double scale = view->GetScale();
    // Every source that gives a speed and course may steer (Garmin fixes
    // fill the record like the others).
    const bool hasCourse = device || fix_.HasVelocity();
    bool steady = true;
    if (rotate == 1) {
        steady = hasCourse && (fix_.speed >= kSteadySpeed || trustDir);
        if (steady && ZuGeom::AngleDistance(view->GetRotation(), fix_.course) > 10)
            view->SetRotation(fix_.course);
    } else {
        view->SetRotation(0);
    }

    double tx = rotate == 1 ? ZuProfile::GetDouble(kGpsMonitor, QStringLiteral("TTX"), 0.5) : 0.5;
    double ty = rotate == 1 ? ZuProfile::GetDouble(kGpsMonitor, QStringLiteral("TTY"), 0.75) : 0.5;
    double ctt = ZuProfile::GetDouble(kGpsMonitor, QStringLiteral("CTT"), 0.1);
    if (SystemEnvMgr::GetCurPosMode() == 1 && steady) {
        if (rotate == 1) {
            ctt *= 3;
        } else {
            const double c = fix_.course * kPi / 180;
            tx = 0.5 - 0.3 * std::sin(c);
            ty = 0.5 + 0.3 * std::cos(c);
        }
    }

    FRect client;
    view->GetClientRectD(client);
    const int targetX = int((1 - tx) * client.x0 + tx * client.x1);
    const int targetY = int((1 - ty) * client.y0 + ty * client.y1);
    averagePoints_.emplace_back(targetX, targetY);
    if (averagePoints_.size() > 4) averagePoints_.erase(averagePoints_.begin());
    int64_t sumX = 0, sumY = 0;
    for (const auto& [x, y] : averagePoints_) sumX += x, sumY += y;
    const POINT smoothed{int32_t(sumX / int64_t(averagePoints_.size())),
                         int32_t(sumY / int64_t(averagePoints_.size()))};

    POINT shipPixel{};
    if (view->WorldToClient(ship, shipPixel) && client.Width() > 0 && client.Height() > 0) {
        if (std::abs(shipPixel.x - targetX) / client.Width() > ctt ||
            std::abs(shipPixel.y - targetY) / client.Height() > ctt) {
            _FPOINT under;
            ViewPos pos;
            if (view->ClientToWorld(smoothed, under) && view->GetViewPos(pos)) {
                pos.cx += ship.x - under.x;
                pos.cy += ship.y - under.y;
                view->SetViewPos(pos, 0);
                view->SetScale(scale, 0, 0);
            }
        }
    }

    const double speed = fix_.speed;
    if (hasCourse && speed >= kSteadySpeed) {
        std::vector<_FPOINT> area;
        if (BuildSenseArea(ship, speed, fix_.course, area)) {
            if (SystemEnvMgr::GetSenseWarnObject(1)) CheckAground(area);
            if (SystemEnvMgr::GetSenseWarnObject(2)) CheckObstacles(area);
            if (SystemEnvMgr::GetSenseWarnObject(3)) CheckUserMarks(area);
        }
        UpdateRouteGuidance(ship);
    }

    // A replay sails nothing: the distance is the ship's own.
    if (track_.size() > 1 && !replay_) {
        const _FPOINT& a = track_[track_.size() - 2];
        const _FPOINT& b = track_.back();
        const double total = ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0) +
                             EllipsoidDistance(a.y, a.x, b.y, b.x, GeodesicSelector::kGrs80);
        ZuProfile::WriteDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), total);
        ShowSailedDistance();
    }
    view->RedrawMoving(1);
}

void CToolDialogBar1::ShowSailedDistance()
{
    CToolDialogBar3* bar = MessageBar();
    if (!bar) return;
    const double total = ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0);
    bar->SetGuidance(CToolDialogBar3::kSailed,
                     TextFormat(u"GPS航行積算 %5.2f nm  %s", total / kNauticalMile, QString()),
                     CToolDialogBar3::kGuidance);
}

bool CToolDialogBar1::BuildSenseArea(const _FPOINT& ship, double speed, double course,
                                     std::vector<_FPOINT>& out) const
{
    out.clear();
    // The metric plane is the UTM band of the view's centre on a degree
    // chart, else the ship's own.
    double zoneLon = ship.x;
    if (CKiv2View* view = View()) {
        ViewDocument* document = view->GetDocument();
        QemMgr* project = document ? document->GetQemMgr() : nullptr;
        QemLayer* layer = project ? project->GetCurLayer() : nullptr;
        ViewPos pos;
        if (layer && layer->IsDegree() && view->GetViewPos(pos)) zoneLon = pos.cx;
    }
    TransverseMercator tm;
    tm.SetZoneFromLon(zoneLon);
    double e = 0, n = 0;
    // A view zoomed out far enough has its centre in the next band, where
    // the ship lies outside what the band can take: the ship's own band
    // gives the same few kilometres of ground.
    if (!tm.LonLatToUtm(ship.x, ship.y, e, n, false, true)) {
        tm.SetZoneFromLon(ship.x);
        if (!tm.LonLatToUtm(ship.x, ship.y, e, n, false, true)) return false;
    }
    std::vector<_FPOINT> metres;
    if (SystemEnvMgr::GetSenseAreaMode() != 0) {
        const double reach = speed * 1000 / 60 * SystemEnvMgr::GetSenseAreaRadial();
        const int half = int(SystemEnvMgr::GetSenseAreaWidthDeg()) / 2;
        metres.emplace_back(0, 0);
        for (double b : {course - half, course, course + half}) {
            const double a = (90 - b) * kPi / 180;
            metres.emplace_back(reach * std::cos(a), reach * std::sin(a));
        }
        metres.emplace_back(0, 0);
    } else {
        const double radius = SystemEnvMgr::GetSenseAreaCircle() * kNauticalMile;
        for (int k = 0; k < 64; ++k) {
            const double a = k * 2 * kPi / 64;
            metres.emplace_back(radius * std::cos(a), radius * std::sin(a));
        }
        metres.push_back(metres.front());
    }
    out.reserve(metres.size());
    for (const _FPOINT& m : metres) {
        if (m.x == 0 && m.y == 0) {
            out.push_back(_FPOINT(ship.x, ship.y));
            continue;
        }
        double lon = 0, lat = 0;
        if (!tm.UtmToLonLat(e + m.x, n + m.y, lon, lat, true)) return false;
        out.emplace_back(lon, lat);
    }
    return true;
}

void CToolDialogBar1::CheckUserMarks(const std::vector<_FPOINT>& area)
{
    CKiv2Doc* doc = Doc();
    DocNavigation* nav = doc ? doc->GetNavigation() : nullptr;
    FRect bounds;
    if (!nav || !ZuGeom::PointsBounds(area, bounds)) return;
    std::vector<OverlayUserMark> marks;
    nav->CopyUserMarks(marks);
    std::vector<int32_t> hits(marks.size(), 0);
    bool any = false;
    for (size_t i = 0; i < marks.size(); ++i) {
        const _FPOINT p(marks[i].x, marks[i].y);
        if (marks[i].valid == 1 && ZuGeom::PointOutCode(p, bounds) == 0 &&
            ZuGeom::PointInPolygonV(p, area) > 0) {
            hits[i] = 1;
            any = true;
        }
    }
    nav->SetUserMarkHits(hits);
    if (any) RaiseAlarm(kAlarmUserMark, QString());
}

QString FormatHoursMinutes(int seconds)
{
    return TextFormat(u"%2d:%02d", seconds / 3600, seconds % 3600 / 60);
}

void CToolDialogBar1::UpdateRouteGuidance(const _FPOINT& ship)
{
    CToolDialogBar3* bar = MessageBar();
    CKiv2Doc* doc = Doc();
    DocNavigation* nav = doc ? doc->GetNavigation() : nullptr;
    if (!bar || !nav) return;
    OverlayRoutes routes;
    nav->CopyRoutes(routes);
    if (routes.navRoute < 0 || routes.navRoute >= int(routes.routes.size())) return;
    const OverlayRoute& route = routes.routes[size_t(routes.navRoute)];
    if (route.valid <= 0 || route.wayPoints.empty()) return;

    // The guide line is made from the route's waypoints as they are now, so
    // an edited or freshly loaded route is followed at once.
    auto wayPointAt = [&](size_t i) -> const OverlayWayPoint* {
        const int32_t n = route.wayPoints[i];
        return n >= 1 && n <= int32_t(routes.wayPoints.size()) ? &routes.wayPoints[size_t(n - 1)] : nullptr;
    };
    TransverseMercator tm;
    const OverlayWayPoint* first = wayPointAt(0);
    tm.SetZoneFromLon(first ? first->pos.x : ship.x);
    std::vector<_FPOINT> guide(route.wayPoints.size());
    for (size_t i = 0; i < guide.size(); ++i) {
        const OverlayWayPoint* w = wayPointAt(i);
        const _FPOINT p = w ? w->pos : _FPOINT();
        tm.LonLatToUtm(p.x, p.y, guide[i].x, guide[i].y, false, true);
    }
    _FPOINT s;
    tm.LonLatToUtm(ship.x, ship.y, s.x, s.y, false, true);

    const double courseWidth = SystemEnvMgr::GetCourseWidth();
    const double half = courseWidth * kNauticalMile;
    const FRect window(s.x - half, s.y - half, s.x + half, s.y + half);
    double best = 1e10;
    int leg = -1;
    for (size_t k = 1; k < guide.size(); ++k) {
        const _FPOINT off = ZuGeom::NearestOnSegment(guide[k - 1], guide[k], window);
        if (off.x > half || off.y > half) continue;
        const double d = std::hypot(off.x, off.y);
        if (d < best) {
            best = d;
            leg = int(k);
        }
    }

    CKiv2View* view = View();
    const double arrivalScale = SystemEnvMgr::GetArrivalScaleDenomi();
    if (leg < 0) {
        if (view && arrivalScale < arrivalScale_) {
            view->SetScale(arrivalScale_, 0, 0);
            arrivalScale_ = 0;
        }
        bar->SetGuidance(CToolDialogBar3::kNextWayPoint, QStringLiteral("次のWP"), CToolDialogBar3::kGrey);
        bar->SetGuidance(CToolDialogBar3::kToNextWayPoint, QStringLiteral("次のWPまで"),
                         CToolDialogBar3::kGrey);
        bar->SetGuidance(CToolDialogBar3::kToDestination, QStringLiteral("目的地まで"),
                         CToolDialogBar3::kGrey);
    } else {
        const size_t k = size_t(leg);
        const OverlayWayPoint* next = wayPointAt(k);
        bar->SetGuidance(CToolDialogBar3::kNextWayPoint,
                         TextFormat(u"次のWP: %s", next ? next->name : QString()),
                         CToolDialogBar3::kGuidance);
        const double d = UtmDistance(s, guide[k]) / kNauticalMile;
        const double knots = fix_.speed * 1000 / kNauticalMile;
        // Without way there is no time to tell.
        const bool moving = knots > 0;
        const double t = moving ? d / knots * 3600 : 0;
        const QString unknown = QStringLiteral("--:--");
        bar->SetGuidance(
            CToolDialogBar3::kToNextWayPoint,
            TextFormat(u"次のWPまで %5.1f nm  %s", d, moving ? FormatHoursMinutes(RoundToInt(t)) : unknown),
            CToolDialogBar3::kGuidance);
        double length = 0, time = t;
        bool timed = moving;
        for (size_t j = k; j + 1 < guide.size(); ++j) {
            const double legLength = UtmDistance(guide[j], guide[j + 1]) / kNauticalMile;
            length += legLength;
            const double legSpeed = j < route.speeds.size() ? route.speeds[j] : 0;
            if (legSpeed > 0)
                time += legLength / legSpeed * 3600;
            else
                timed = false;
        }
        bar->SetGuidance(CToolDialogBar3::kToDestination,
                         TextFormat(u"目的地まで %5.1f nm  %s", d + length,
                                    timed ? FormatHoursMinutes(RoundToInt(time)) : unknown),
                         CToolDialogBar3::kGuidance);

        if (SystemEnvMgr::GetArrivalScaleDenomiEnable() && view) {
            const double margin = 50 / kNauticalMile;
            const double r = SystemEnvMgr::GetArrivalRadial() + (arrivalScale_ != 0 ? margin : -margin);
            if (r >= d) {
                if (SystemEnvMgr::GetSenseWarnObject(5)) RaiseAlarm(kAlarmWayPoint, QString());
                if (arrivalScale < view->GetScale() - 1) {
                    arrivalScale_ = view->GetScale();
                    view->SetScale(arrivalScale, 0, 0);
                    view->CenterOn(ship, 0);
                }
            } else if (k >= 1) {
                const double passed = UtmDistance(s, guide[k - 1]) / kNauticalMile;
                if (passed > r && arrivalScale < arrivalScale_) {
                    view->SetScale(arrivalScale_, 0, 0);
                    view->CenterOn(ship, 0);
                    arrivalScale_ = 0;
                }
            }
        }
    }
    if (SystemEnvMgr::GetSenseWarnObject(4) && best > courseWidth * kNauticalMile / 2)
        RaiseAlarm(kAlarmDeviation, QString());
}

// ---- chart hazards ----

namespace {
HazardSearch* g_hazardSearch = nullptr;
}  // namespace

void CToolDialogBar1::SetHazardSearch(HazardSearch* search) { g_hazardSearch = search; }

HazardSearch* CToolDialogBar1::GetHazardSearch() { return g_hazardSearch; }

int FindHazardsInArea(QemMgr& project, const QString& title, int mode, const std::vector<_FPOINT>& area,
                      std::vector<std::vector<_FPOINT>>* lines, std::vector<_FPOINT>* points,
                      HazardSearch& search)
{
    QemLayer* layer = project.FindLayerByTitle(title);
    if (!layer) return 0;
    // An empty layer stands for the wide-area slot of its title: the slot's
    // layers that meet the area are searched in its place (each held by the
    // slot walk while it is searched).
    std::vector<int> codes;
    std::vector<std::vector<_FPOINT>> foundLines;
    std::vector<_FPOINT> foundPoints;
    int n = 0;
    auto searchLayer = [&](QemLayer& l) {
        if (mode == 1)
            search.PolygonCodes(l, area, codes);
        else
            n += search.Obstacles(l, area, foundLines, foundPoints);
    };
    if (!layer->HasLiveArcs() && !layer->HasLivePnts() && !layer->HasLivePols()) {
        FRect bounds;
        if (!ZuGeom::PointsBounds(area, bounds)) return 0;
        VisitWaLineSlotLayers(project, title, bounds, searchLayer);
    } else {
        searchLayer(*layer);
    }
    if (mode == 1) return AgroundClassOfCodes(codes, SystemEnvMgr::GetSafeDepthCode());
    if (lines) lines->insert(lines->end(), foundLines.begin(), foundLines.end());
    if (points) points->insert(points->end(), foundPoints.begin(), foundPoints.end());
    return n;
}

QemMgr* CToolDialogBar1::ChartProject() const
{
    CKiv2View* view = View();
    ViewDocument* document = view ? view->GetDocument() : nullptr;
    return document ? document->GetQemMgr() : nullptr;
}

void CToolDialogBar1::CheckAground(const std::vector<_FPOINT>& area)
{
    QemMgr* project = ChartProject();
    if (!project || !g_hazardSearch) return;
    if (FindHazardsInArea(*project, QStringLiteral("海岸線等深線等"), 1, area, nullptr, nullptr,
                          *g_hazardSearch) > 0)
        RaiseAlarm(kAlarmAground, QStringLiteral("座礁注意"));
}

void CToolDialogBar1::CheckObstacles(const std::vector<_FPOINT>& area)
{
    CKiv2Doc* doc = Doc();
    QemMgr* project = ChartProject();
    if (!doc) return;
    std::vector<std::vector<_FPOINT>>& lines = doc->HazardLines();
    std::vector<_FPOINT>& points = doc->HazardPoints();
    lines.clear();
    points.clear();
    if (!project || !g_hazardSearch) return;
    const QStringList groups[] = {
        {QStringLiteral("障害物"), QStringLiteral("航行危険障害物"), QStringLiteral("投錨注意障害物")},
        {QStringLiteral("航路標識点")},
        {QStringLiteral("１本線で表わされる防波堤等")},
    };
    for (const QStringList& group : groups) {
        int found = 0;
        for (const QString& title : group)
            found += FindHazardsInArea(*project, title, 2, area, &lines, &points, *g_hazardSearch);
        if (found > 0) RaiseAlarm(kAlarmObstacle, QString());
    }
}

int AgroundClassOfCodes(const std::vector<int>& codes, int safeDepthCode)
{
    auto has = [&](std::initializer_list<int> list) {
        for (int c : list)
            if (std::find(codes.begin(), codes.end(), c) != codes.end()) return true;
        return false;
    };
    if (has({150, 151})) return 1;
    if (has({175, 176})) return 2;
    if (has({141, 142, 143, 144})) return 3;
    if (safeDepthCode >= 1 && has({145, 146, 147})) return 4;
    if (safeDepthCode >= 2 && has({148, 149})) return 5;
    return 0;
}
