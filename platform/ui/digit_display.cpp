/*
 * Shows a text either through a child QLCDNumber or with fourteen-segment characters painted here.
 * The setters store their value and call Update, which shows or hides the child, passes it text
 * and colours, and asks for a repaint. In the fourteen-segment style paintEvent turns each
 * character into a bit mask through the glyph table and draws one line per segment.
 */
#include "platform/ui/digit_display.h"

#include <array>

#include <QtGui/QPainter>

#include "platform/gfx/gdi_color.h"
#include <QtWidgets/QLCDNumber>

namespace {

// Segment names of the table below, in bit order.
constexpr char kNames[] = "abcdefgGhijklm";

// A name's position in kNames is its bit number, and case matters: g is bit 6, G is bit 7. So "gG"
// for '-' gives 0x40 + 0x80 = 0xC0, and "bcj" for '1' gives 2 + 4 + 0x400 = 0x406.
uint16_t Bits(const char* names)
{
    uint16_t bits = 0;
    for (const char* n = names; *n; ++n)
        for (int i = 0; kNames[i]; ++i)
            if (kNames[i] == *n) bits |= uint16_t(1u << i);
    return bits;
}

struct Glyph {
    char c;
    const char* segments;
};

constexpr Glyph kGlyphs[] = {
    {'0', "abcdefjk"}, {'1', "bcj"},     {'2', "abdegG"},  {'3', "abcdG"},    {'4', "bcfgG"},
    {'5', "acdfgG"},   {'6', "acdefgG"}, {'7', "abc"},     {'8', "abcdefgG"}, {'9', "abcdfgG"},
    {'A', "abcefgG"},  {'B', "abcdilG"}, {'C', "adef"},    {'D', "abcdil"},   {'E', "adefg"},
    {'F', "aefg"},     {'G', "acdefG"},  {'H', "bcefgG"},  {'I', "adil"},     {'J', "bcde"},
    {'K', "efgjm"},    {'L', "def"},     {'M', "bcefhj"},  {'N', "bcefhm"},   {'O', "abcdef"},
    {'P', "abefgG"},   {'Q', "abcdefm"}, {'R', "abefgGm"}, {'S', "acdfgG"},   {'T', "ail"},
    {'U', "bcdef"},    {'V', "efjk"},    {'W', "bcefkm"},  {'X', "hjkm"},     {'Y', "hjl"},
    {'Z', "adjk"},     {'-', "gG"},      {'+', "gGil"},    {'/', "jk"},       {'*', "gGhijklm"},
    {'=', "dgG"},      {'_', "d"},
};

}  // namespace

uint16_t CDigiStatic::Segments14(QChar ch)
{
    // The table has capitals only, so small letters take the shape of their capital.
    const char16_t u = ch.toUpper().unicode();
    for (const Glyph& g : kGlyphs)
        if (char16_t(g.c) == u) return Bits(g.segments);
    return 0;
}

CDigiStatic::CDigiStatic(QWidget* parent) : QWidget(parent)
{
    // Update and resizeEvent use the child without a null check, so it must exist before the first
    // Update.
    lcd_ = new QLCDNumber(this);
    lcd_->setSegmentStyle(QLCDNumber::Flat);
    lcd_->setFrameStyle(QFrame::NoFrame);
    Update();
}

void CDigiStatic::SetText(const QString& text)
{
    text_ = text;
    Update();
}

void CDigiStatic::SetColor(COLORREF offColor, COLORREF onColor)
{
    off_ = offColor;
    on_ = onColor;
    Update();
}

void CDigiStatic::SetBkColor(COLORREF color)
{
    back_ = color;
    Update();
}

void CDigiStatic::ModifyDigiStyle(DWORD remove, DWORD add)
{
    // Removal comes first, so a bit given in both arguments ends up set.
    style_ = (style_ & ~remove) | add;
    Update();
}

void CDigiStatic::Update()
{
    const bool seven = !(style_ & kStyle14);
    lcd_->setVisible(seven);
    if (seven) {
        QPalette pal = lcd_->palette();
        pal.setColor(QPalette::WindowText, ColorRefToQColor(on_));
        pal.setColor(QPalette::Light, ColorRefToQColor(on_));
        pal.setColor(QPalette::Dark, ColorRefToQColor(off_));
        pal.setColor(QPalette::Window, ColorRefToQColor(back_));
        lcd_->setPalette(pal);
        lcd_->setAutoFillBackground(true);
        // One digit per character, and at least one for an empty text. The count is set before
        // display so that the whole text fits.
        lcd_->setDigitCount(std::max<int>(1, int(text_.size())));
        lcd_->display(text_);
        lcd_->setGeometry(rect());
    }
    update();
}

void CDigiStatic::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    lcd_->setGeometry(rect());
}

void CDigiStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorRefToQColor(back_));
    // Besides the style check, this return keeps an empty text from causing a division by zero
    // below.
    if (!(style_ & kStyle14) || text_.isEmpty()) return;
    p.setRenderHint(QPainter::Antialiasing);
    // The characters share the width equally. At width 100 with four characters a cell is 25, the
    // margin 3 and the stroke 2, so the second character spans x from 28 to 47.
    const double cellW = double(width()) / double(text_.size());
    const double cellH = height();
    const double m = std::max(1.0, cellW * 0.12);  // margin
    const double t = std::max(1.0, cellW * 0.08);  // stroke
    for (qsizetype n = 0; n < text_.size(); ++n) {
        const double x0 = n * cellW + m;
        const double x1 = (n + 1) * cellW - m;
        const double y0 = m;
        const double y1 = cellH - m;
        const double xm = (x0 + x1) / 2;
        const double ym = (y0 + y1) / 2;
        // The lines must stand in the bit order of kNames, since bit i of the mask selects seg[i].
        const std::array<QLineF, 14> seg = {
            QLineF(x0, y0, x1, y0), QLineF(x1, y0, x1, ym), QLineF(x1, ym, x1, y1), QLineF(x0, y1, x1, y1),
            QLineF(x0, ym, x0, y1), QLineF(x0, y0, x0, ym), QLineF(x0, ym, xm, ym), QLineF(xm, ym, x1, ym),
            QLineF(x0, y0, xm, ym), QLineF(xm, y0, xm, ym), QLineF(x1, y0, xm, ym), QLineF(x0, y1, xm, ym),
            QLineF(xm, ym, xm, y1), QLineF(xm, ym, x1, y1)};
        const uint16_t lit = Segments14(text_[n]);
        for (int i = 0; i < 14; ++i) {
            const bool on = (lit >> i) & 1;
            if (!on && (style_ & kNoOff)) continue;
            p.setPen(QPen(ColorRefToQColor(on ? on_ : off_), t, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(seg[size_t(i)]);
        }
    }
}
