#include "util/ui/zu_static_text.h"

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <cmath>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_types.h"

COLORREF ButtonFaceColor()
{
    const QColor c = QApplication::palette().color(QPalette::Button);
    return RGB(c.red(), c.green(), c.blue());
}

LOGFONTW DefaultGuiFont()
{
    LOGFONTW lf;
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    return lf;
}

ZuStaticText::ZuStaticText(QWidget* parent)
    : QWidget(parent), background_(ButtonFaceColor()), lf_(DefaultGuiFont()), font_(CreateFontIndirectW(lf_))
{
}

ZuStaticText::~ZuStaticText() { DeleteObject(font_); }

void ZuStaticText::RepaintIfVisible()
{
    if (isVisible()) update();
}

void ZuStaticText::SetFont(const LOGFONTW& lf, COLORREF textColor)
{
    lf_ = lf;
    if (textColor != kKeepColor) textColor_ = textColor;
    DeleteObject(font_);
    font_ = CreateFontIndirectW(lf_);
    RepaintIfVisible();
}

void ZuStaticText::ScaleFont(double factor)
{
    if (!(factor > 0)) return;
    LOGFONTW lf = lf_;
    lf.lfHeight = LONG(std::lround(lf.lfHeight * factor));
    lf.lfWidth = LONG(std::lround(lf.lfWidth * factor));
    SetFont(lf, textColor_);
}

void ZuStaticText::GetFont(LOGFONTW* lf) const
{
    if (lf) *lf = lf_;
}

void ZuStaticText::SetTextColor(COLORREF color)
{
    if (color == kKeepColor) return;
    textColor_ = color;
    RepaintIfVisible();
}

void ZuStaticText::SetBackground(bool fill, COLORREF color)
{
    fill_ = fill;
    background_ = color;
    RepaintIfVisible();
}

void ZuStaticText::SetFormat(UINT format)
{
    format_ = format;
    RepaintIfVisible();
}

void ZuStaticText::SetText(const QString& text)
{
    text_ = text.isNull() ? QString::fromLatin1("") : text;
    RepaintIfVisible();
}

void ZuStaticText::Draw(CDC* dc, const RECT& rect) const
{
    if (!dc) return;
    if (fill_) dc->FillSolidRect(rect, background_);
    dc->SetTextColor(textColor_);
    dc->SetBkMode(TRANSPARENT);
    HFONT old = dc->SelectObject(font_);
    RECT r = rect;
    dc->DrawText(text_, &r, format_);
    dc->SelectObject(old);
}

int ZuStaticText::GetWindowText(char16_t* buffer, int size) const
{
    if (!buffer || size <= 0) return 0;
    const int n = std::min(int(text_.size()), size - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(text_.utf16()), n, buffer);
    buffer[n] = 0;
    return n;
}

BOOL ZuStaticText::SetWindowText(const QString& text)
{
    if (!text.isNull()) text_ = text;
    update();
    return TRUE;
}

void ZuStaticText::paintEvent(QPaintEvent*)
{
    auto dc = CDC::FromDevice(this);
    if (!dc) return;
    Draw(dc.get(), RECT{0, 0, width(), height()});
}

void ZuStaticText::resizeEvent(QResizeEvent*) { update(); }
