/*
 * Opens a web address after checking its scheme, and hands painting to OnDraw together with the
 * state that the enter and leave events maintain.
 */
#include "platform/ui/url_link_button.h"

#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>

#include "platform/gfx/device_context.h"

UrlLinkButton::UrlLinkButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

bool UrlLinkButton::OpenUrlAddress() const
{
    // Strict parsing rejects malformed text, such as a space in the host, instead of repairing it.
    const QUrl url(address_, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return false;
    // Override cursors form a stack, so this one must be restored exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = QDesktopServices::openUrl(url);
    QApplication::restoreOverrideCursor();
    return opened;
}

// Draws nothing until a subclass overrides it.
void UrlLinkButton::OnDraw(CDC*, const RECT&, unsigned) {}

void UrlLinkButton::paintEvent(QPaintEvent*)
{
    auto dc = CDC::FromDevice(this);
    if (!dc) return;
    // The bits combine: disabled and hovered gives 0x44.
    unsigned state = 0;
    if (!isEnabled()) state |= kStateDisabled;
    if (hot_) state |= kStateHot;
    OnDraw(dc.get(), RECT{0, 0, width(), height()}, state);
}

void UrlLinkButton::enterEvent(QEnterEvent* event)
{
    hot_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UrlLinkButton::leaveEvent(QEvent* event)
{
    hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
