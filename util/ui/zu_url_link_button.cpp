/*
 * Draws a text link and acts on its click in one of two ways, chosen by the click message: nonzero
 * posts that message to the parent with the control's ID, 0 opens the address. SetURL switches
 * between the two. Drawing and measuring both start from the default GUI font, so the fitted size
 * matches the drawn text.
 */
#include "util/ui/zu_url_link_button.h"

#include "platform/core/posted_messages.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"
#include "util/ui/zu_static_text.h"

ZuURLLinkButton::ZuURLLinkButton(QWidget* parent) : UrlLinkButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, &ZuURLLinkButton::OnClicked);
}

void ZuURLLinkButton::SetURL(const QString& address)
{
    setToolTip(address.isNull() ? QString() : address);
    if (!address.isNull()) {
        clickMessage_ = 0;
        SetUrlAddress(address);
    } else if (clickMessage_ == 0) {
        clickMessage_ = kWmCommand;
    }
}

void ZuURLLinkButton::OnClicked()
{
    if (!isEnabled()) return;
    if (clickMessage_ != 0) {
        // Going through uint32_t keeps a negative ID from being sign-extended: -1 is sent as
        // 0xFFFFFFFF.
        PostMessageTo(parentWidget(), clickMessage_, uintptr_t(uint32_t(GetDlgCtrlID())), 0);
        return;
    }
    OpenUrlAddress();
}

COLORREF ZuURLLinkButton::CurrentTextColor() const
{
    if (!isEnabled()) return kDisabledColor;
    return IsHot() ? hover_ : normal_;
}

void ZuURLLinkButton::OnDraw(CDC* dc, const RECT& rect, unsigned state)
{
    LOGFONTW lf = DefaultGuiFont();
    if (!(state & kStateDisabled) && (state & kStateHot)) lf.lfUnderline = 1;
    HFONT font = CreateFontIndirectW(lf);
    HFONT old = dc->SelectObject(font);
    dc->SetTextColor((state & kStateDisabled) ? kDisabledColor : (state & kStateHot) ? hover_ : normal_);
    dc->SetBkMode(TRANSPARENT);
    RECT r = rect;
    dc->DrawText(text(), &r, alignment_ | DT_VCENTER | DT_SINGLELINE);
    // The font must be out of the device context before it is deleted.
    dc->SelectObject(old);
    DeleteObject(font);
}

SIZE ZuURLLinkButton::SizeToContent(bool vCenter, bool hCenter)
{
    const QRect old = geometry();
    SIZE size{0, 0};
    if (!icon().isNull()) {
        // An icon decides the size alone and the text is not measured: 16 x 16 gives 22 x 22.
        const QSize hint = iconSize() + QSize(6, 6);
        size = SIZE{hint.width(), hint.height()};
    } else {
        CDC dc;
        HFONT font = CreateFontIndirectW(DefaultGuiFont());
        HFONT prev = dc.SelectObject(font);
        RECT r{0, 0, 0, 0};
        dc.DrawText(text(), &r, DT_CALCRECT | DT_SINGLELINE);
        dc.SelectObject(prev);
        DeleteObject(font);
        size = SIZE{r.right - r.left + 6, r.bottom - r.top + 6};
    }
    QRect next(old.topLeft(), QSize(size.cx, size.cy));
    // Half the spare width goes on each side: left 10, width 100 and content 60 give 30. Wider
    // content makes the half negative and moves the button left.
    if (hCenter) next.moveLeft(old.left() + (old.width() - size.cx) / 2);
    if (vCenter) next.moveTop(old.top() + (old.height() - size.cy) / 2);
    setGeometry(next);
    return size;
}
