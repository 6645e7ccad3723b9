/*
 * Checks the Qt services through the utility calls that use them, against the running application.
 * One test sends keys during and after long work and counts which reach their target; the other
 * compares DPI, clipboard and screen size with Qt's own values and checks the default font. Both
 * install the services first and remove them near the end, because the registrations are shared by
 * the whole process.
 */
#include "util/ui/zu_ui_services.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>

#include "platform/core/host_facts.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_sys_api.h"

namespace {

// The binary's one application object comes from its test environment.
class ZuUiServices : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(QGuiApplication::instance(), nullptr); }
};

// Whether the filter took the key: a taken event never reaches the object.
class KeyCounter : public QObject {
public:
    int keys = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) ++keys;
        return QObject::event(e);
    }
};

void Press(QObject& target, int key)
{
    // sendEvent delivers before it returns, through the application's event filters, so a stack
    // event is enough and the result can be checked at once.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
}

TEST_F(ZuUiServices, LongWorkShowsTheWaitCursorAndTakesEscape)
{
    InstallUtilUiServices();
    KeyCounter target;
    {
        // The end of the block destroys the work, which must take the cursor and the filter away
        // again.
        ZuLongWork work(nullptr);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        Press(target, Qt::Key_A);
        EXPECT_FALSE(work.StopRequested());
        Press(target, Qt::Key_Escape);
        EXPECT_TRUE(work.StopRequested());
        EXPECT_EQ(target.keys, 1);  // the A went through, Escape was taken
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Outside long work Escape reaches its window again.
    Press(target, Qt::Key_Escape);
    EXPECT_EQ(target.keys, 2);
    {
        // The Escape that stopped the first work must not carry over: a new watch clears the
        // recorded key.
        ZuLongWork next(nullptr);
        EXPECT_FALSE(next.StopRequested());
    }
    RemoveUtilUiServices();
    EXPECT_EQ(ZuGetWaitUi(), nullptr);
}

TEST_F(ZuUiServices, DesktopFactsComeFromTheApplication)
{
    InstallUtilUiServices();
    const int dpi = int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchX()));
    EXPECT_EQ(HostFacts::ScreenDpi(), dpi);
    EXPECT_EQ(ZuSysApi::Instance().GetScreenDpi(), dpi);
    LOGFONTW lf;
    ASSERT_TRUE(ZuSys::GetDefaultGuiFont(lf));
    // A negative LOGFONT height gives the character height, a positive one the cell height.
    EXPECT_LT(lf.lfHeight, 0);
    EXPECT_NE(lf.lfFaceName[0], 0);
    EXPECT_EQ(ZuSys::CopyTextToClipboard(u"\u6D77\u56F3"), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\u6D77\u56F3"));
    // The screen's size in device pixels and millimetres, as Qt has them.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ZuScreenSize size;
    ASSERT_EQ(ZuGetDesktop()->ScreenPhysicalSize(size), screen->physicalSize().width() > 0);
    if (size.widthMm > 0) {
        EXPECT_EQ(size.widthPixels, qRound(screen->size().width() * screen->devicePixelRatio()));
        EXPECT_DOUBLE_EQ(size.heightMm, screen->physicalSize().height());
    }
    RemoveUtilUiServices();
    EXPECT_EQ(ZuSys::CopyTextToClipboard(u"x"), 0);
    // Removal leaves the DPI in HostFacts, so it is set to 96 for whatever runs next.
    HostFacts::SetScreenDpi(96);
}

}  // namespace
