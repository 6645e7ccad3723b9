// The GPS monitor bar while the GPS log replay feeds it: the replay is the
// one position source, with a track of its own, and the receiver's fix and
// track come back when it stops. Also the last position known once the fix
// is lost, and the folder the day log goes to.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "app/shell/kiv2_view.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "util/core/zu_profile.h"

void CToolDialogBar1::OnReplayFeeding(bool feeding)
{
    if (feeding == (replay_ != nullptr)) return;
    if (feeding) {
        replay_ = std::make_unique<LiveState>();
        LiveState& live = *replay_;
        live.track.swap(track_);
        live.shipPos = shipPos_;
        live.shipSpeed = shipSpeed_;
        live.shipCourse = shipCourse_;
        live.lastPos = lastPos_;
        live.lastSpeed = lastSpeed_;
        live.lastCourse = lastCourse_;
        live.lastTime = lastTime_;
        live.acceptedCount = acceptedCount_;
        live.fixShown = fixShown_;
        // The replay's first fix starts its own track, not a leg from
        // wherever the receiver last was.
        acceptedCount_ = 0;
        ResetFixCycle();
        averagePoints_.clear();
        // Its first fix shows at once, not an interval after the
        // receiver's last.
        lastTick_ =
            Ticks() -
            ThrottleInterval(ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Interval"), 2)) -
            1;
        // Whatever the receiver lacked is not the replay's failure.
        watchdogCount_ = 0;
        if (CToolDialogBar3* bar = MessageBar()) bar->ClearAlarm(kAlarmFixFailure);
        return;
    }
    LiveState live = std::move(*replay_);
    replay_.reset();
    track_.swap(live.track);
    shipPos_ = live.shipPos;
    shipSpeed_ = live.shipSpeed;
    shipCourse_ = live.shipCourse;
    lastPos_ = live.lastPos;
    lastSpeed_ = live.lastSpeed;
    lastCourse_ = live.lastCourse;
    lastTime_ = live.lastTime;
    acceptedCount_ = live.acceptedCount;
    fixShown_ = live.fixShown;
    ResetFixCycle();
    averagePoints_.clear();
    if (IsSourceOpen()) {
        // The receiver has the watchdog's time to be heard again.
        RestartFixWatchdog();
    } else {
        // Nothing gives a position now: no ship, and no fix to miss.
        timers_.Kill(kTimerWatchdog);
        fixShown_ = 0;
        ShowNoFix();
    }
    if (CKiv2View* view = View()) view->Redraw(0);
}

bool CToolDialogBar1::GetLastKnownPosition(_FPOINT& out) const
{
    if (acceptedCount_ <= 0 || (lastPos_.x == 0 && lastPos_.y == 0)) return false;
    out = lastPos_;
    return true;
}

QString CToolDialogBar1::GpsLogFolder()
{
    const QString folder = SystemEnvMgr::GetGpsLogFolder().trimmed();
    return folder.isEmpty() ? GetUserFilesFolder() : folder;
}
