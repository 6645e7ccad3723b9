#include "util/ui/zu_tip_window.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include "platform/gfx/gdi_color.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "util/ui/zu_popup.h"

namespace {

}  // namespace

class ZuTipWindow::Frame : public QWidget {
public:
    Frame()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("tooltips_class32"));
    }

    QString text;
    QSize textSize;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int bw = width();
        const int bh = height();
        p.fillRect(rect(), ColorRefToQColor(kBackColor));
        p.setPen(ColorRefToQColor(kTextColor));
        p.setFont(font());
        const int mx = (bw - textSize.width()) / 2;
        const int my = (bh - textSize.height()) / 2;
        p.drawText(QRect(mx, my, bw - 2 * mx, bh - 2 * my), Qt::AlignLeft | Qt::AlignTop, text);
        // The light and dark edges; lines end before their end point.
        p.setPen(QColor(222, 222, 222));
        p.drawLine(0, 0, 0, bh - 1);
        p.drawLine(0, 0, bw - 1, 0);
        p.drawLine(0, bh - 2, bw - 1, bh - 2);
        p.drawLine(bw - 2, 0, bw - 2, bh - 1);
        p.setPen(QColor(192, 192, 192));
        p.drawLine(0, bh - 1, bw - 1, bh - 1);
        p.drawLine(bw - 1, 0, bw - 1, bh - 1);
    }
};

ZuTipWindow::ZuTipWindow() : normalFont_(QApplication::font()) {}

ZuTipWindow::~ZuTipWindow() { delete frame_.data(); }

QWidget* ZuTipWindow::GetFrame() const { return frame_; }

bool ZuTipWindow::IsShown() const { return frame_ && frame_->isVisible(); }

void ZuTipWindow::Show(int x, int y, const QString& text, QWidget* owner)
{
    if (text.isNull()) return;
    x_ = x;
    y_ = y;
    owner_ = owner;
    Hide();
    if (!frame_) frame_ = new Frame;
    frame_->setFont(normalFont_);
    const QRect measured = QFontMetrics(normalFont_).boundingRect(QRect(0, 0, 0, 0), Qt::AlignLeft, text);
    const int w = measured.width();
    const int h = measured.height();
    const SIZE offset{8, 8};
    const POINT corner = PlacePopup(POINT{x, y - h - 6}, RECT{0, 0, w, h}, &offset);
    box_ = QRect(corner.x - 4, corner.y - 4, w + 14, h + 14);
    frame_->text = text;
    frame_->textSize = QSize(w, h);
    frame_->setGeometry(corner.x, corner.y - 8, box_.width(), box_.height());
    frame_->show();
    frame_->update();
    text_ = text;
}

void ZuTipWindow::Hide()
{
    if (frame_) frame_->hide();
    text_.clear();
}
