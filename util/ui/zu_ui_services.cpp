/*
 * Gives the utility layer a Qt wait cursor, an Escape watch and facts about the desktop.
 * Installation registers one wait object and one desktop object, then passes the screen DPI on;
 * removal unregisters both. The wait object's flags let its setters be called repeatedly, and its
 * event filter records Escape until the next watch starts. Desktop queries answer 0 or false when
 * no QGuiApplication is running.
 */
#include "util/ui/zu_ui_services.h"

#include <cmath>

#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>

#include "platform/core/host_facts.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_sys_api.h"

namespace {

// A plain QCoreApplication fails the cast too, so a console program takes the same path as no
// application.
bool HaveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void ZuQtWaitUi::SetWaitCursor(bool on)
{
    // Qt stacks override cursors, so the flag keeps this object to one push and one matching pop
    // however often it is called.
    if (on && !cursorSet_ && HaveGui()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        cursorSet_ = true;
    } else if (!on && cursorSet_) {
        // Cleared even when the application is gone, so a later call cannot pop a cursor this
        // object did not push.
        cursorSet_ = false;
        if (HaveGui()) QGuiApplication::restoreOverrideCursor();
    }
}

void ZuQtWaitUi::WatchStopKey(bool on)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (on && !watching_ && app) {
        // Drops an Escape left from the previous watch; a repeated call while watching skips this
        // and keeps the key.
        pressed_ = false;
        app->installEventFilter(this);
        watching_ = true;
    } else if (!on && watching_) {
        watching_ = false;
        if (app) app->removeEventFilter(this);
    }
}

bool ZuQtWaitUi::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        pressed_ = true;
        return true;
    }
    return false;
}

int ZuQtDesktop::ScreenDpi()
{
    if (!HaveGui()) return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchX())) : 0;
}

bool ZuQtDesktop::GuiFont(ZuGuiFontFacts& out)
{
    if (!HaveGui()) return false;
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    out.family = font.family();
    out.points = font.pointSizeF();
    out.bold = font.weight() >= QFont::Bold;
    out.italic = font.italic();
    return true;
}

bool ZuQtDesktop::SetClipboardText(const QString& text)
{
    if (!HaveGui()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return true;
}

int ZuQtDesktop::AverageCharWidth(const LOGFONTW& lf)
{
    if (!HaveGui()) return 0;
    // The font as it would be drawn (an unset height is the default cell).
    return QFontMetrics(MapLogFont(lf).font).averageCharWidth();
}

bool ZuQtDesktop::ScreenPhysicalSize(ZuScreenSize& out)
{
    if (!HaveGui()) return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // Qt has the size from the monitor (its EDID through the window
    // system); device pixels, not the scaled logical ones.
    const QSizeF mm = screen->physicalSize();
    // A logical 1536 x 864 screen at ratio 1.25 gives 1920 x 1080.
    const QSize px = screen->size() * screen->devicePixelRatio();
    if (!(mm.width() > 0) || !(mm.height() > 0) || px.width() <= 0 || px.height() <= 0) return false;
    out.widthPixels = px.width(), out.heightPixels = px.height();
    out.widthMm = mm.width(), out.heightMm = mm.height();
    return true;
}

namespace {

ZuQtWaitUi* g_waitUi = nullptr;
ZuQtDesktop g_desktop;

}  // namespace

void InstallUtilUiServices()
{
    if (!g_waitUi) g_waitUi = new ZuQtWaitUi;
    ZuSetWaitUi(g_waitUi);
    ZuSetDesktop(&g_desktop);
    const int dpi = g_desktop.ScreenDpi();
    if (dpi > 0) HostFacts::SetScreenDpi(dpi);
    ZuSysApi::Instance().MeasureScreenDpi();
}

void RemoveUtilUiServices()
{
    // Unregistered before the delete, so the utility layer is not left with a pointer to a freed
    // object.
    ZuSetWaitUi(nullptr);
    ZuSetDesktop(nullptr);
    delete g_waitUi;
    g_waitUi = nullptr;
}
