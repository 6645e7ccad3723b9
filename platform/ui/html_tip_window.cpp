#include "platform/ui/html_tip_window.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

#include <QtGui/QAbstractTextDocumentLayout>

namespace {

constexpr int kMargin = 4;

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
    setAutoFillBackground(true);
}

void HtmlTipWindow::ShowHelpTooltip(QPoint at, const QString& html, unsigned flags)
{
    flags_ = flags;
    doc_.setDefaultFont(QApplication::font("QToolTip"));
    doc_.setHtml(html);
    doc_.setTextWidth(-1);
    const QSizeF size = doc_.size();
    resize(int(std::ceil(size.width())) + 2 * kMargin, int(std::ceil(size.height())) + 2 * kMargin);
    move(at);
    show();
    update();
}

void HtmlTipWindow::HideTooltip() { hide(); }

void HtmlTipWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.translate(kMargin, kMargin);
    doc_.drawContents(&p);
}

#include "html_tip_window.moc"
