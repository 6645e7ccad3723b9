// The map notice of the project's system environment: a text with its own
// font and colours in a corner, or centred at the top or bottom, of the map.
#include <algorithm>
#include <cmath>

#include "engine/paint/print_text.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/qem_sys_env.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"

namespace {

enum NoticeFlag : int32_t {
    kNoticeOn = 0x1,
    kNoticeBox = 0x2,
    kNoticePrintOnly = 0x4,
    kNoticeScreenOnly = 0x8,
    kNoticeHalo = 0x20,
};

}  // namespace

void QemPaint::DrawMapNotice(const FRect& rect)
{
    if (!sysEnv_ || !dc_) return;
    const QemSysEnv& env = *sysEnv_;
    const int32_t flags = env.CreditFlags;
    if (env.CreditText.isEmpty() || !(flags & kNoticeOn)) return;
    if ((flags & kNoticePrintOnly) && !printMode_) return;
    if ((flags & kNoticeScreenOnly) && printMode_) return;

    const QString text = ExpandPrintText(env.CreditText, project_, scale_);
    // A text whose placeholders all came out empty has nothing to show.
    if (text.isEmpty()) return;

    LOGFONTW lf = env.CreditFont;
    lf.lfHeight = int(-lf.lfHeight * logPixels_ / 96.0);
    lf.lfWidth = 0;
    if (std::abs(lf.lfHeight) <= 1) return;
    const int margin = int(creditMargin_ / 25.4 * logPixels_);

    HFONT font = CreateFontIndirectW(lf);
    HFONT old = dc_->SelectObject(font);
    RECT measured{0, 0, int(rect.x1 - rect.x0), 0};
    dc_->DrawText(text, &measured, DT_CALCRECT | DT_WORDBREAK);
    const int w = measured.right - measured.left;
    const int h = measured.bottom - measured.top;

    const int position = env.CreditPosition;
    const int top = position >= 3 && position <= 5 ? int(std::ceil(rect.y0)) + margin
                                                   : int(std::floor(rect.y1)) - h - 1 - margin;
    int left;
    if (position == 0 || position == 3)
        left = int(rect.x0 + margin);
    else if (position == 2 || position == 5)
        left = int(rect.x1 - w - 1 - margin);
    else
        left = int((rect.x1 + rect.x0 - w) / 2);
    const RECT box{left, top, left + w + 1, top + h + 1};

    dc_->SetBkMode(TRANSPARENT);
    if (flags & kNoticeBox) {
        HBRUSH brush = CreateSolidBrush(env.CreditBkColor);
        dc_->FillRect(box, brush);
        DeleteObject(brush);
    } else if (flags & kNoticeHalo) {
        const int n = int(std::max(logPixels_ / 96.0, 1.0));
        dc_->SetTextColor(env.CreditBkColor);
        for (int dy = -n; dy <= n; ++dy)
            for (int dx = -n; dx <= n; ++dx) {
                RECT shifted{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
                dc_->DrawText(text, &shifted, DT_WORDBREAK);
            }
    }
    dc_->SetTextColor(env.CreditColor);
    RECT at = box;
    dc_->DrawText(text, &at, DT_WORDBREAK);
    dc_->SelectObject(old);
    DeleteObject(font);
}
