#pragma once
// The screenshot key: PrintScreen, or Pause when the setting
// ScreenShotFuncKey is set, saves a screenshot through the main frame,
// at most one a second. An application-wide event filter: many desktops
// take PrintScreen for themselves, and the program then never sees it.

#include <QtCore/QObject>
#include <cstdint>
#include <functional>

class ScreenshotKeyFilter : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kMinIntervalMs = 1000;

    // saver: true when a screenshot was saved. tick: a millisecond
    // counter (32 bits, wrapping); the monotonic clock when empty.
    explicit ScreenshotKeyFilter(std::function<bool()> saver, std::function<uint32_t()> tick = {},
                                 QObject* parent = nullptr);
    void SetSaver(std::function<bool()> saver) { saver_ = std::move(saver); }

    // The key decision on its own: true when the key press saved a
    // screenshot (and is swallowed).
    bool HandleKey(int qtKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> saver_;
    std::function<uint32_t()> tick_;
    uint32_t lastShot_ = 0;
};
