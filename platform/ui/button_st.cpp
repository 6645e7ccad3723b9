/*
 * Paints a push button entirely by itself, without the style's drawing: face, label, then border.
 * Hover is tracked by the enter and leave events, while pressed and focus states are asked of Qt
 * at paint time. The face and text colours are taken from the palette at construction and stay
 * until SetColor, whereas the border colours are read from the palette at each default border
 * drawing. A subclass can replace the border through DrawButtonBorder.
 */
#include "platform/ui/button_st.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include "platform/gfx/gdi_color.h"

namespace {

// Draw3dRect: top and left in the first colour, bottom and right in the second.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    // Drawn second, so the top-right and bottom-left corner pixels take this colour.
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent)
{
    const COLORREF face = QColorToColorRef(QApplication::palette().color(QPalette::Button));
    const COLORREF text = QColorToColorRef(QApplication::palette().color(QPalette::ButtonText));
    // Even slots are faces and odd slots are texts, the pairing paintEvent relies on.
    for (int i = 0; i < kColorCount; ++i) colours_[i] = (i % 2 == 0) ? face : text;
    setAttribute(Qt::WA_Hover);
}

void CButtonST::SetColor(int index, COLORREF colour, bool repaint)
{
    if (index < 0 || index >= kColorCount) return;
    colours_[index] = colour;
    if (repaint) update();
}

COLORREF CButtonST::GetColor(int index) const
{
    // An index out of range gives 0, which is also the value of black.
    return index >= 0 && index < kColorCount ? colours_[index] : 0;
}

CButtonST::BorderColours CButtonST::SystemBorderColours()
{
    const QPalette p = QApplication::palette();
    // The order must match the fields of BorderColours: the palette's Shadow is the outer dark
    // line and Dark the inner one.
    return {p.color(QPalette::Light), p.color(QPalette::Midlight), p.color(QPalette::Shadow),
            p.color(QPalette::Dark)};
}

void CButtonST::DrawButtonBorder(QPainter& painter, const QRect& rect)
{
    DrawBorderShapes(painter, rect, SystemBorderColours());
}

void CButtonST::DrawBorderShapes(QPainter& p, const QRect& r, const BorderColours& c)
{
    // Rectangles here are inclusive: the last pixel row and column are
    // right() and bottom().
    if (isDown()) {
        if (flat_)
            Draw3dRect(p, r, c.shadow, c.highlight);
        else
            Draw3dRect(p, r, c.shadow, c.shadow);
        return;
    }
    if (flat_) {
        if (mouseOver_) Draw3dRect(p, r, c.highlight, c.shadow);
        return;
    }
    // Two nested one-pixel rings. The dark lines come after the light ones and take over the
    // shared top-right and bottom-left corners of each ring.
    const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    p.setPen(c.highlight);
    p.drawLine(l, b, l, t);
    p.drawLine(l, t, rr, t);
    p.setPen(c.light);
    p.drawLine(l + 1, b - 1, l + 1, t + 1);
    p.drawLine(l + 1, t + 1, rr - 1, t + 1);
    p.setPen(c.darkShadow);
    p.drawLine(l, b, rr, b);
    p.drawLine(rr, b, rr, t);
    p.setPen(c.shadow);
    p.drawLine(l + 1, b - 1, rr - 1, b - 1);
    p.drawLine(rr - 1, b - 1, rr - 1, t + 1);
}

void CButtonST::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    // The pointer wins over the focus. The text slot directly follows its face slot: a focused
    // button uses 4 for the face and 5 for the text.
    const int bk = mouseOver_ ? kBkIn : (hasFocus() ? kBkFocus : kBkOut);
    p.fillRect(rect(), ColorRefToQColor(colours_[bk]));
    p.setPen(ColorRefToQColor(colours_[bk + 1]));
    // Keeps the label clear of the two-pixel border; while pressed it moves one pixel right and
    // down.
    QRect textRect = rect().adjusted(2, 2, -2, -2);
    if (isDown()) textRect.translate(1, 1);
    QString label = text();
    label.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, label);
    DrawButtonBorder(p, rect());
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    mouseOver_ = true;
    update();
    QPushButton::enterEvent(event);
}

void CButtonST::leaveEvent(QEvent* event)
{
    mouseOver_ = false;
    update();
    QPushButton::leaveEvent(event);
}
