/*
 * Shows an HTML text in a frameless tip whose outline is a rounded body, joined with a wedge
 * pointing at a given spot. ShowHelpTooltip measures the text, picks the side of the point, builds
 * the outline, mask and position, and starts the fade-in; HideTooltip fades out or hides. One
 * animation serves both fades, with fadingOut_ telling them apart. paintEvent relies on the
 * outline and body rectangle stored by the last show.
 */
#include "platform/ui/html_tip_window.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>

namespace {

// Stands in for the document's image handler: an image takes no room, and its source is not loaded
// for drawing. Q_INTERFACES is required, because registerHandler finds the interface by
// qobject_cast and ignores an object without it.
class NoImageHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return QSizeF(0, 0); }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

}  // namespace

SafeTextDocument::SafeTextDocument(QObject* parent) : QTextDocument(parent)
{
    documentLayout()->registerHandler(QTextFormat::ImageObject, new NoImageHandler(this));
}

HtmlTipWindow::HtmlTipWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        // The end of a fade-in arrives here too and must leave the tip visible.
        if (!fadingOut_) return;
        fadingOut_ = false;
        hide();
    });
}

QColor HtmlTipWindow::BackgroundColor() const
{
    return style_.background.isValid() ? style_.background : palette().color(QPalette::ToolTipBase);
}

QColor HtmlTipWindow::BorderColor() const
{
    return style_.border.isValid() ? style_.border : palette().color(QPalette::ToolTipText);
}

// Transparency is a percentage held to 0..90, so 30 gives 0.7 and 120 gives 0.1; a shown tip keeps
// some opacity.
double HtmlTipWindow::FullOpacity() const { return 1.0 - std::clamp(style_.transparency, 0, 90) / 100.0; }

void HtmlTipWindow::ShowHelpTooltip(QPoint at, const QString& html, unsigned flags)
{
    flags_ = flags;
    doc_.setDefaultFont(QApplication::font("QToolTip"));
    doc_.setHtml(html);
    doc_.setTextWidth(-1);
    const QSizeF text = doc_.size();
    const HtmlTipStyle& s = style_;
    const int mx = std::max(0, s.marginX), my = std::max(0, s.marginY);
    // The extra 2 is a one-pixel border on each side, matched by the + 1 in paintEvent. A text
    // 80.4 wide with margin 5 gives 81 + 10 + 2 = 93.
    const int bodyW = int(std::ceil(text.width())) + 2 * mx + 2;
    const int bodyH = int(std::ceil(text.height())) + 2 * my + 2;
    const int rx = std::clamp(s.roundedX, 0, bodyW / 2), ry = std::clamp(s.roundedY, 0, bodyH / 2);
    const int ah = std::max(0, s.anchorH);
    const int w = bodyW, h = bodyH + ah;

    // Below and to the right of the point, unless the screen ends there.
    bool above = false, left = false;
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        // The tip flips only if it overflows below and fits above. In an area of rows 0 to 1079, a
        // tip 100 high at y 1000 would reach 1100, so it goes above, from 900. If neither side
        // fits, it stays below.
        above = at.y() + h > area.bottom() + 1 && at.y() - h >= area.top();
        left = at.x() + w > area.right() + 1 && at.x() - w >= area.left();
    }
    // The wedge's strip of height ah lies between the point and the body: on top normally, at the
    // bottom when flipped.
    body_ = QRect(0, above ? 0 : ah, bodyW, bodyH);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(body_).adjusted(0, 0, -1, -1), rx, ry);
    if (ah > 0) {
        // The wedge's base stays off the rounded corner.
        const int aw = std::clamp(s.anchorW, 1, std::max(1, bodyW - 2 * rx));
        // Keeps the base on the straight part of the edge. With a body 100 wide, radius 5, width
        // 10 and offset 0, the offset becomes 5, within 5..85.
        const int am = std::clamp(s.anchorM, rx, std::max(rx, bodyW - rx - aw));
        const int baseY = above ? bodyH - 1 : ah;
        int tipX = std::clamp(am + s.anchorX, 0, w - 1);
        int tipY = std::clamp(above ? h - 1 - s.anchorY : s.anchorY, 0, h - 1);
        int x0 = am, x1 = am + aw;
        if (left) {
            // Mirrors the wedge within the window: at width 100 a tip at 5 moves to 94, and a base
            // of 5..15 becomes 84..94.
            tipX = w - 1 - tipX;
            x0 = w - 1 - (am + aw);
            x1 = w - 1 - am;
        }
        QPainterPath wedge;
        // The base starts one pixel inside the body so that the shapes overlap and unite into one
        // outline, with no line between them.
        wedge.moveTo(x0, baseY + (above ? -1 : 1));
        wedge.lineTo(tipX, tipY);
        wedge.lineTo(x1, baseY + (above ? -1 : 1));
        wedge.closeSubpath();
        outline = outline.united(wedge);
        anchorTip_ = QPoint(tipX, tipY);
    } else {
        anchorTip_ = QPoint(0, 0);
    }
    outline_ = outline;
    resize(w, h);
    // Without a compositor only a mask takes the corners off.
    if (rx > 0 || ry > 0 || ah > 0)
        setMask(QRegion(outline_.toFillPolygon().toPolygon()));
    else
        clearMask();
    // Shifts the window so that the wedge's tip meets the point: for (500, 300) and a tip at (5,
    // 0) it goes to (495, 300).
    move(at - anchorTip_);

    fade_->stop();
    // Stopping a fade-out midway leaves the flag set; the end of the new fade-in would then hide
    // the tip.
    fadingOut_ = false;
    const double full = FullOpacity();
    if (s.fadeInMs > 0) {
        setWindowOpacity(0.0);
        fade_->setDuration(s.fadeInMs);
        fade_->setStartValue(0.0);
        fade_->setEndValue(full);
        show();
        fade_->start();
    } else {
        setWindowOpacity(full);
        show();
    }
    update();
}

void HtmlTipWindow::HideTooltip()
{
    // A repeated call during a fade-out must not start it over.
    if (!isVisible() || fadingOut_) return;
    fade_->stop();
    if (style_.fadeOutMs > 0) {
        fadingOut_ = true;
        fade_->setDuration(style_.fadeOutMs);
        // Starting from the current opacity avoids a jump when the tip is still fading in.
        fade_->setStartValue(windowOpacity());
        fade_->setEndValue(0.0);
        fade_->start();
        return;
    }
    hide();
}

void HtmlTipWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(outline_, BackgroundColor());
    p.setPen(QPen(BorderColor(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline_);
    p.translate(body_.left() + 1 + std::max(0, style_.marginX),
                body_.top() + 1 + std::max(0, style_.marginY));
    doc_.drawContents(&p);
}

#include "html_tip_window.moc"
