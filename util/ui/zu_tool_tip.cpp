#include "util/ui/zu_tool_tip.h"

ZuToolTip::ZuToolTip(QWidget* parent) : HtmlTipWindow(parent) { SetBehaviour(0); }

void ZuToolTip::ShowAt(int x, int y, const QString& text, unsigned flags)
{
    if (text.isNull()) return;
    text_ = text;
    x_ = x;
    y_ = y;
    flags_ = flags;
    ShowStored();
}

void ZuToolTip::ShowStored()
{
    if (text_.isEmpty()) return;
    ShowHelpTooltip(QPoint(x_, y_), text_, flags_);
}

void ZuToolTip::Hide()
{
    HideTooltip();
    text_.clear();
}
