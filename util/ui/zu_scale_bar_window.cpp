#include "util/ui/zu_scale_bar_window.h"

#include <algorithm>

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_color.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_profile.h"

ZuScaleBarWindow::ZuScaleBarWindow(QWidget* parent) : QWidget(parent)
{
    // The window paints every pixel itself (or none, when transparent).
    setAttribute(Qt::WA_OpaquePaintEvent, !bar_.IsTransparent());
    setAttribute(Qt::WA_NoSystemBackground, true);
    bar_.SetValid(true);
}

ZuScaleBarWindow::~ZuScaleBarWindow()
{
    ZuProfile::WriteInt(QStringLiteral("ScaleBar"), QStringLiteral("HLen"), bar_.GetPreferredLength());
}

void ZuScaleBarWindow::SetScale(double scale)
{
    if (!parentWidget()) return;
    bar_.SetStoredScale(scale);
    bar_.SetValid(true);
    int width = bar_.FitBar(bar_.GetPreferredLength(), scale, 16);
    // Room for the unit text and the labels above the bar.
    CDC info;
    HFONT font = CreateFontIndirectW(bar_.GetFont());
    info.SelectObject(font);
    TEXTMETRICW tm;
    info.GetTextMetrics(&tm);
    SIZE km{};
    info.GetTextExtentPoint32(QStringLiteral("km"), &km);
    info.SelectStockObject(SYSTEM_FONT);
    DeleteObject(font);
    width += int(km.cx);
    const int height = int(tm.tmHeight) + 20;
    const QRect r = geometry();
    const int top = std::max(0, r.bottom() + 1 - height);
    const int left = std::max(0, r.center().x() - width / 2);
    setGeometry(left, top, std::max(1, width), height);
    update();
}

void ZuScaleBarWindow::paintEvent(QPaintEvent*)
{
    QImage buffer(size(), QImage::Format_ARGB32_Premultiplied);
    const COLORREF back = bar_.GetBackColor();
    if (bar_.IsTransparent())
        buffer.fill(Qt::transparent);
    else if (back == ZuScaleBar::kNoColour)
        buffer.fill(palette().color(QPalette::Window));
    else
        buffer.fill(ColorRefToQColor(back));
    if (bar_.IsValid() && bar_.GetDivisions() > 0) {
        auto dc = CDC::FromImage(&buffer, logicalDpiX());
        const RECT client{0, 0, width(), height()};
        bar_.Draw(dc.get(), client, bar_.GetUnitType(), bar_.GetUnitValue(), bar_.GetDivisions(),
                  bar_.GetScale(), logicalDpiX(), nullptr);
    }
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, buffer);
}

void ZuScaleBarWindow::mousePressEvent(QMouseEvent* event)
{
    event->accept();  // the right button is swallowed too
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    grab_ = event->position().toPoint();
}

void ZuScaleBarWindow::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    move(mapToParent(event->position().toPoint()) - grab_);
}

void ZuScaleBarWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

void ZuScaleBarWindow::moveEvent(QMoveEvent* event)
{
    // A see-through bar leaves the map under its old place to be repainted.
    if (bar_.IsTransparent() && parentWidget()) parentWidget()->update(QRect(event->oldPos(), size()));
    QWidget::moveEvent(event);
}
