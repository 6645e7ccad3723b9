#include "app/shell/screenshot_key.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QKeyEvent>

#include "app/shell/system_env_mgr.h"

namespace {

uint32_t MonotonicTick()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    // Offset by one interval so that the first press always counts.
    return uint32_t(clock.elapsed() + ScreenshotKeyFilter::kMinIntervalMs);
}

}  // namespace

ScreenshotKeyFilter::ScreenshotKeyFilter(std::function<bool()> saver, std::function<uint32_t()> tick,
                                         QObject* parent)
    : QObject(parent), saver_(std::move(saver)), tick_(tick ? std::move(tick) : MonotonicTick)
{
}

bool ScreenshotKeyFilter::HandleKey(int qtKey)
{
    if (qtKey != Qt::Key_Print && qtKey != Qt::Key_Pause) return false;
    const bool pauseKey = SystemEnvMgr::GetScreenShotFuncKey() != 0;
    if ((qtKey == Qt::Key_Pause) != pauseKey) return false;
    const uint32_t now = tick_();
    if (uint32_t(now - lastShot_) < kMinIntervalMs) return false;
    if (!saver_ || !saver_()) return false;
    lastShot_ = now;
    return true;
}

bool ScreenshotKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Presses only (auto-repeat included): the release of a key that saved
    // passes on like every other event.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)->key())) return true;
    return QObject::eventFilter(watched, event);
}
