// Man overboard: the mark at the ship's position and the message bar's
// read-out that leads back to it (range, bearing, the time since).

#include <cmath>

#include "app/shell/doc_navigation.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/shell_bars.h"
#include "engine/base/geodesic.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_profile.h"

namespace {

const QString kMob = QStringLiteral("MOB");
constexpr double kNauticalMile = 1852;

}  // namespace

void CToolDialogBar1::MarkManOverboard()
{
    _FPOINT ship;
    if (!GetShipFix(ship)) {
        if (messageBox_)
            messageBox_(QStringLiteral("GPS信号なし"), MB_OK);
        else
            KivMessageBox(QStringLiteral("GPS信号なし"), MB_OK, 10);
        return;
    }
    const int n = ZuProfile::GetInt(kMob, QStringLiteral("ID"), 0) + 1;
    ZuProfile::WriteInt(kMob, QStringLiteral("ID"), n);
    const QDateTime now = Now();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString memo = TextFormat(u"%d-%02d-%02d %02d-%02d-%02d", d.year(), d.month(), d.day(), t.hour(),
                                    t.minute(), t.second());
    // The read-out's clock outlives the run, as the mark does.
    ZuProfile::WriteString(kMob, QStringLiteral("Time"), now.toUTC().toString(Qt::ISODate));
    // Where the receiver puts the ship now: the throttled ship position
    // may be an interval (up to ten seconds) astern of it.
    if (!replay_) ship = shownPos_;
    if (CKiv2Doc* doc = Doc()) doc->AddUserMark(ship, TextFormat(u"MOB-%d", n), QString(), memo);
    UpdateMobReadout();
}

void CToolDialogBar1::UpdateMobReadout()
{
    CToolDialogBar3* bar = MessageBar();
    CKiv2Doc* doc = Doc();
    DocNavigation* nav = doc ? doc->GetNavigation() : nullptr;
    KivText* label = bar ? bar->Label(CToolDialogBar3::kMob) : nullptr;
    if (!label) return;
    // The last mark set, where the user left it; deleting it ends the
    // read-out.
    const int n = ZuProfile::GetInt(kMob, QStringLiteral("ID"), 0);
    const QString name = TextFormat(u"MOB-%d", n);
    const OverlayUserMark* found = nullptr;
    std::vector<OverlayUserMark> marks;
    if (nav && n > 0) {
        nav->CopyUserMarks(marks);
        for (const OverlayUserMark& m : marks)
            if (m.valid == 1 && m.name == name) found = &m;
    }
    const QDateTime set =
        QDateTime::fromString(ZuProfile::GetString(kMob, QStringLiteral("Time"), QString()), Qt::ISODate);
    if (!found) {
        timers_.Kill(kTimerMob);
        label->SetText(QString());
        label->setVisible(false);
        return;
    }
    // From where the ship really is: a replay's positions are not hers.
    _FPOINT ship;
    bool known = GetLastKnownPosition(ship);
    // The latest fix while one is shown, as the mark was set; the last
    // accepted one once the fix is lost.
    if (known && fixShown_) ship = shownPos_;
    if (replay_) {
        known = replay_->acceptedCount > 0 && (replay_->lastPos.x != 0 || replay_->lastPos.y != 0);
        ship = replay_->lastPos;
    }
    label->SetText(MobReadoutText(name, known ? &ship : nullptr, _FPOINT(found->x, found->y), set, Now()));
    label->SetTextColor(CToolDialogBar3::kAlarmRed);
    label->setVisible(true);
    if (!timers_.IsSet(kTimerMob)) timers_.Set(kTimerMob, 1000);
}

QString CToolDialogBar1::MobReadoutText(const QString& name, const _FPOINT* ship, const _FPOINT& mark,
                                        const QDateTime& set, const QDateTime& now)
{
    QString where = QStringLiteral("--- °  -.-- nm");
    if (ship) {
        const double metres = EllipsoidDistance(ship->y, ship->x, mark.y, mark.x, GeodesicSelector::kGrs80);
        int bearing = metres > 0 ? int(std::lround(GreatCircleAzimuth(ship->y, ship->x, mark.y, mark.x))) : 0;
        if (bearing >= 360) bearing -= 360;
        where = TextFormat(u"%03d°  %.2f nm", bearing, metres / kNauticalMile);
    }
    QString when = QStringLiteral("経過 --:--:--");
    if (set.isValid() && now.isValid()) {
        const qint64 s = std::max<qint64>(0, set.secsTo(now));
        when = TextFormat(u"経過 %d:%02d:%02d  (%s)", int(s / 3600), int(s / 60 % 60), int(s % 60),
                          set.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    }
    return name + QStringLiteral("  ") + where + u'\n' + when;
}
