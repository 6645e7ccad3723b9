/*
 * Drives ScreenshotKeyFilter with a hand-set tick and a saver that counts its calls, so no test
 * waits or saves a real picture. Three tests call HandleKey directly; the last sends events
 * through the application to cover eventFilter. The key setting goes to an ini file in a temporary
 * folder, fresh for each test.
 */
#include "app/shell/screenshot_key.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include "app/shell/system_env_mgr.h"
#include "util/core/zu_profile.h"

namespace {

class ScreenshotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.filePath(QStringLiteral("kiv2.ini")));
    }
    void TearDown() override { ZuProfile::SetFileName(); }

    QTemporaryDir dir_;
    // Must be at least kMinIntervalMs: the filter's last shot starts at 0, so a smaller tick would
    // refuse the first press.
    uint32_t tick_ = 5000;
    int shots_ = 0;
    bool saves_ = true;
    ScreenshotKeyFilter filter_{[this] {
                                    ++shots_;
                                    return saves_;
                                },
                                [this] { return tick_; }};
};

// Counts the key presses that reach it.
class KeyCounter : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
    void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};

}  // namespace

TEST_F(ScreenshotKeyTest, PrintScreenByDefaultPauseWhenSet)
{
    EXPECT_FALSE(filter_.HandleKey(Qt::Key_Pause));
    EXPECT_FALSE(filter_.HandleKey(Qt::Key_A));
    EXPECT_TRUE(filter_.HandleKey(Qt::Key_Print));
    EXPECT_EQ(shots_, 1);
    SystemEnvMgr::SetScreenShotFuncKey(1);
    // Moves well past the interval, so the refusal below can only come from the setting.
    tick_ += 5000;
    EXPECT_FALSE(filter_.HandleKey(Qt::Key_Print));  // passes to the desktop unchanged
    EXPECT_TRUE(filter_.HandleKey(Qt::Key_Pause));
    EXPECT_EQ(shots_, 2);
}

TEST_F(ScreenshotKeyTest, HeldKeyGivesAtMostOneAShot)
{
    // Auto-repeat every 30 ms for 3.5 s, with the counter wrapping on the way.
    tick_ = 0xFFFFFFFFu - 1500;
    int saved = 0;
    for (int i = 0; i < 117; ++i, tick_ += 30)
        if (filter_.HandleKey(Qt::Key_Print)) ++saved;
    // Saves come at 0, 1020, 2040 and 3060 ms, the first multiples of 30 past each second; the
    // last press is at 3480. The counter wraps between the second and third, where the unsigned
    // difference is still 1020.
    EXPECT_EQ(saved, 4);
    EXPECT_EQ(shots_, 4);
}

TEST_F(ScreenshotKeyTest, FailedSaveIsNotCountedAndTheKeyPasses)
{
    saves_ = false;
    EXPECT_FALSE(filter_.HandleKey(Qt::Key_Print));
    saves_ = true;
    // The tick has not moved: only a successful save starts the interval.
    EXPECT_TRUE(filter_.HandleKey(Qt::Key_Print));  // no wait after a failure
}

TEST_F(ScreenshotKeyTest, ApplicationFilterSwallowsTheSavingPressOnly)
{
    ASSERT_NE(QApplication::instance(), nullptr);
    KeyCounter target;
    QApplication::instance()->installEventFilter(&filter_);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Print, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Print, Qt::NoModifier);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    // sendEvent delivers before it returns, so events on the stack are enough.
    QApplication::sendEvent(&target, &press);
    QApplication::sendEvent(&target, &release);
    QApplication::sendEvent(&target, &other);
    QApplication::instance()->removeEventFilter(&filter_);
    EXPECT_EQ(shots_, 1);
    EXPECT_EQ(target.presses, 1);  // only the B
    EXPECT_EQ(target.releases, 1);
}
