/*
 * Shows one label's text in a small translucent window that stays over its owner, and keeps the
 * window's place between runs. OpenGaugeWindow builds a default rectangle from the main window,
 * lets PreCreateWindow replace it with saved values and pull it back inside, then shows the gauge.
 * Painting goes from paintEvent through OnPaint, which fills the background before the text is
 * sized and drawn over it; both steps ask IsNight for their colours. A double click clears the
 * open setting and closes the window, and destruction writes the placement back under the same
 * keys that the next opening reads.
 */
#include "app/shell/gauge_wnd.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSizeGrip>
#include <algorithm>
#include <cmath>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/gdi_color.h"
#include "util/core/zu_profile.h"

namespace {

const QString kSection = QStringLiteral("GaugeWnd");

QString Key(int id, const char16_t* suffix)
{
    // Id 2760 with the suffix "Open" gives "GaugeWnd2760Open", so ids share one section without
    // clashing.
    return TextFormat(u"GaugeWnd%d", id) + QString::fromUtf16(suffix);
}

COLORREF FaceColour() { return QColorToColorRef(QApplication::palette().color(QPalette::Button)); }

}  // namespace

bool CGaugeWnd::IsGaugeId(int id)
{
    return (id >= 2760 && id <= 2765) || (id >= 2770 && id <= 2773) || (id >= 2780 && id <= 2783);
}

int CGaugeWnd::GetOpenSetting(int id) { return ZuProfile::GetInt(kSection, Key(id, u"Open"), 0); }

void CGaugeWnd::SetOpenSetting(int id, int open) { ZuProfile::WriteInt(kSection, Key(id, u"Open"), open); }

CGaugeWnd::CGaugeWnd(int id, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      id_(id),
      dayColour_(ZuProfile::GetColor(kSection, QStringLiteral("TextColor"), kDefaultTextColour)),
      nightColour_(ZuProfile::GetColor(kSection, QStringLiteral("TextColorNight"), kDefaultNightTextColour))
{
    // Closing also deletes the gauge, so a pointer kept from OpenGaugeWindow is no longer valid
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The thick frame of the original: a grip to size the window by.
    auto* grip = new QSizeGrip(this);
    grip->resize(12, 12);
    // Clamped because the setting can hold any integer; the default of 200 gives an opacity of
    // about 0.78.
    const int alpha = std::clamp(ZuProfile::GetInt(kSection, QStringLiteral("Alpha"), kDefaultAlpha), 0, 255);
    setWindowOpacity(alpha / 255.0);
}

CGaugeWnd::~CGaugeWnd() { OnDestroy(); }

CGaugeWnd* CGaugeWnd::OpenGaugeWindow(int id, QWidget* mainWindow)
{
    QRect main;
    if (mainWindow) {
        main = mainWindow->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        main = screen->availableGeometry();
    }
    // At the main window's bottom left unless the settings keep a place.
    const QRect create(main.left(), main.bottom() + 1 - kDefaultHeight, kDefaultWidth, kDefaultHeight);
    auto* gauge = new CGaugeWnd(id, mainWindow);
    gauge->setGeometry(PreCreateWindow(id, create, main));
    gauge->show();
    return gauge;
}

QRect CGaugeWnd::PreCreateWindow(int id, const QRect& create, const QRect& mainRect)
{
    // Each value falls back to the creation rectangle on its own, so a partly saved place still
    // works.
    int left = ZuProfile::GetInt(kSection, Key(id, u"L"), create.left());
    int top = ZuProfile::GetInt(kSection, Key(id, u"T"), create.top());
    const int width = ZuProfile::GetInt(kSection, Key(id, u"W"), create.width());
    const int height = ZuProfile::GetInt(kSection, Key(id, u"H"), create.height());
    // Rectangles as the system keeps them: right and bottom one past the last pixel.
    const int mainRight = mainRect.left() + mainRect.width();
    const int mainBottom = mainRect.top() + mainRect.height();
    // Only the position is corrected, not the size. With a main window from 0 to 800, a saved left
    // of 700 and a width of 150 end at 850, so left becomes 650.
    if (left < mainRect.left())
        left = mainRect.left();
    else if (left + width > mainRight)
        left = mainRight - width;
    if (top < mainRect.top())
        top = mainRect.top();
    else if (top + height > mainBottom)
        top = mainBottom - height;
    return QRect(left, top, width, height);
}

void CGaugeWnd::SavePlacement()
{
    // The first call wins: a move or resize after it is not saved. The destructor calls this too,
    // while the QWidget base still exists and geometry() can be read.
    if (placementSaved_) return;
    placementSaved_ = true;
    const QRect r = geometry();
    ZuProfile::WriteInt(kSection, Key(id_, u"L"), r.left());
    ZuProfile::WriteInt(kSection, Key(id_, u"T"), r.top());
    ZuProfile::WriteInt(kSection, Key(id_, u"W"), r.width());
    ZuProfile::WriteInt(kSection, Key(id_, u"H"), r.height());
}

void CGaugeWnd::SetText(const QString& text, COLORREF colour)
{
    text_ = text;
    // The night colour comes from the settings alone, so at night a new colour here does not show
    // until day returns.
    dayColour_ = colour;
    update();
}

void CGaugeWnd::SetTextColor(COLORREF colour)
{
    dayColour_ = colour;
    update();
}

bool CGaugeWnd::IsNight() const
{
    // A negative value means no override, so the active document decides; without a document the
    // look is the day one.
    if (night_ >= 0) return night_ != 0;
    const CKiv2Doc* doc = GetActiveDoc();
    return doc && doc->GetNightMode() != 0;
}

int CGaugeWnd::FitFontHeight(const QString& text, const QFont& base, const QSize& client)
{
    QFont font = base;
    font.setWeight(QFont::ExtraBold);
    int height = client.height();
    // Both comparisons are strict, so text that exactly fills the client area still shrinks. From
    // 80 the integer steps run 72, 64, 57, 51. The loop can also end without a fit, at a height
    // below 8, which the caller must handle. The floor of 1 is there because Qt rejects a pixel
    // size of zero or less.
    auto fits = [&](int h) {
        font.setPixelSize(std::max(1, h));
        const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, text);
        return size.width() < client.width() && size.height() < client.height();
    };
    while (!fits(height) && height >= 8) height = height * 9 / 10;
    return height;
}

void CGaugeWnd::DrawGaugeText(QPainter& painter, const QRect& client)
{
    const QFont base = QApplication::font();
    const int height = FitFontHeight(text_, base, client.size());
    painter.setPen(ColorRefToQColor(IsNight() ? nightColour_ : dayColour_));
    QFont font = base;
    font.setWeight(QFont::ExtraBold);
    // A height above 15 can only come from a successful fit, since the loop's other exit is below
    // 8. The text therefore goes on one centred line here.
    if (height > 15) {
        font.setPixelSize(height);
        painter.setFont(font);
        const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, text_);
        const int x = std::max(0, (client.width() - size.width()) / 2);
        const int y = std::max(0, (client.height() - size.height()) / 2);
        painter.drawText(QRect(client.left() + x, client.top() + y, size.width(), size.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text_);
        return;
    }
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(client, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

void CGaugeWnd::OnEraseBkgnd(QPainter& painter)
{
    COLORREF base = FaceColour();
    // Each channel drops to a third, so a grey of 240 becomes 80.
    if (IsNight()) base = RGB(GetRValue(base) / 3, GetGValue(base) / 3, GetBValue(base) / 3);
    const double r = GetRValue(base), g = GetGValue(base), b = GetBValue(base);
    const QRect area = rect().adjusted(-1, -1, 1, 1);
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    // Red is cut more than green and blue, which gives a cool tint that darkens downwards: a grey
    // of 200 runs from (180, 190, 190) to (140, 160, 160).
    gradient.setColorAt(0, QColor(int(r * 0.9), int(g * 0.95), int(b * 0.95)));
    gradient.setColorAt(1, QColor(int(r * 0.7), int(g * 0.8), int(b * 0.8)));
    painter.fillRect(area, gradient);
}

void CGaugeWnd::OnPaint()
{
    QPainter painter(this);
    OnEraseBkgnd(painter);
    DrawGaugeText(painter, rect());
}

void CGaugeWnd::OnLButtonDown(const QPoint& /*global*/)
{
    // The window system moves the window with the mouse.
    if (QWindow* window = windowHandle()) window->startSystemMove();
}

void CGaugeWnd::OnLButtonDblClk()
{
    // Closing by another route leaves this setting as it was; only the double click marks the
    // gauge as not open.
    SetOpenSetting(id_, 0);
    // Closed once the click's handling is over.
    QTimer::singleShot(0, this, &QWidget::close);
}

void CGaugeWnd::paintEvent(QPaintEvent* /*event*/) { OnPaint(); }

void CGaugeWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonDown(event->globalPosition().toPoint());
}

void CGaugeWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonDblClk();
}

void CGaugeWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout holds the grip, so it is moved to the bottom right corner on every resize: at 150
    // by 80 it sits at (138, 68).
    if (auto* grip = findChild<QSizeGrip*>()) grip->move(width() - grip->width(), height() - grip->height());
    OnSize();
}
