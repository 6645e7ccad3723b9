// The scale bar over the finished map: metric or nautical, horizontal at
// the bottom of the view or vertical at its bottom left, kept readable on
// any background by a white halo or a white box.
#include <cmath>
#include <cstdio>

#include "engine/paint/qem_paint.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys_api.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_scale_bar.h"

namespace {

// A COLORREF holds blue in its high byte, so this is half-strength blue with no red or green.
constexpr COLORREF kNavy = 0x800000;

// Kind 2 ignores the unit because the drawing code converts its values back to nautical miles
// before they are printed.
QString UnitText(int kind, int unit, bool vertical)
{
    if (kind == 2) return vertical ? QStringLiteral(" NM") : QStringLiteral("NM");
    return unit == 0 ? QStringLiteral(" mm") : unit == 1 ? QStringLiteral(" m") : QStringLiteral(" km");
}

// "%.1f" below a factor of 1, else whole numbers.
QString ValueText(double value, double factor)
{
    if (factor < 1) return QString::asprintf("%.1f", value * factor);
    return QString::asprintf("%d", int(value * factor + (factor > 1 ? 0.5 : 0)));
}

// Scales the stock GUI font from the process DPI to the target's. The height is made negative to
// mean character height, and is kept off zero because zero asks GDI for a default size. The caller
// owns the font.
HFONT ScaleBarFont(CDC* dc, int weight, int dpi, int processDpi)
{
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = weight;
    const int p = processDpi > 0 ? processDpi : 96;
    int h = std::abs(int(double(lf.lfHeight) * dpi / p));
    if (h == 0) h = 1;
    lf.lfHeight = -h;
    lf.lfWidth = 0;
    (void)dc;
    return CreateFontIndirectW(lf);
}

// Puts back the pen, font and text colour a scale bar drew with and frees its own.
void EndScaleBarDraw(CDC* dc, HPEN oldPen, HFONT oldFont, HPEN pen, HFONT font)
{
    // The old pen and font go back first, since GDI objects must not be deleted while selected.
    // The context is then left with the stock black pen and black text, whatever it held before.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldFont);
    dc->SelectStockObject(BLACK_PEN);
    dc->SetTextColor(0);
    DeleteObject(pen);
    DeleteObject(font);
}

}  // namespace

// The two settings are combined bit by bit, so 1 in one and 2 in the other give 3. Zero selects
// the halo and other values the box, except that 2 can turn into the halo on a fine non-printing
// device.
int QemPaint::GetScaleBarBkMode() const
{
    return ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ScaleBarBk"), 0) |
           ZuProfile::GetInt(QStringLiteral("ScaleBar"), QStringLiteral("FillBk"), 0);
}

void QemPaint::DrawScaleBar(int code, int force)
{
    const DispModeParams* params = dispMode_ ? dispMode_->GetParams() : nullptr;
    if (!force) {
        if (IsCancelled() || !params || redrawMode_ || params->ScaleBar2 == 0) return;
    }
    const int kind = params ? params->ScaleBar2 : 0;
    // Style goes in the low byte and kind above it: style 3 with kind 2 gives 0x203. Without
    // parameters, which only a forced call gets past, kind is 0.
    const int full = (code & 0xFF) | (kind << 8);
    if (ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ScaleBarV"), 0))
        DrawVertScaleBar(full, clip_);
    else
        DrawHorzScaleBar(full, clip_);
}

void QemPaint::DrawHorzScaleBar(int code, const FRect& clip)
{
    if (!dc_ || scale_ <= 0) return;
    const int style = code & 0xFF, kind = (code >> 8) & 0xF;
    const int dpi = logPixels_;
    int b = GetScaleBarBkMode();
    const double width = clip.x1 - clip.x0;
    if (!(width > 0)) return;
    // The width cancels out, leaving metres of ground per pixel: at 96 dpi and scale 10000, 25.4 /
    // 96 * 10 is about 2.646. For kind 2 the division by 1852 makes it nautical miles, and the
    // length is then chosen in miles.
    double perPixel = (width / dpi * 25.4 * scale_ / 1000) / width;
    if (kind == 2) perPixel /= 1852;
    const int w = int(width);
    RECT r;
    r.left = int(clip.x0 + w / 4);
    r.right = int(clip.x1 - w / 4);
    r.bottom = int(clip.y1 - 14.0 * dpi / 96);
    r.top = int(r.bottom - 38.0 * dpi / 96);
    const bool compact = style == 2 || style == 3;
    if (compact) {
        r.left = int(clip.x0 + 60.0 * dpi / 96);
        r.right = int(clip.x0 + (style == 2 ? 180.0 : 120.0) * dpi / 96);
        r.top = int(clip.y1 - 56.0 * dpi / 96);
        r.bottom = int(r.top + 36.0 * dpi / 96);
    }
    int unit = 0, count = 0;
    double division = 0;
    // Leaving here needs no cleanup, because no GDI object has been created yet.
    if (!ChooseScaleBarLength(style, (r.right - r.left) * perPixel, unit, division, count)) return;
    if (compact) {
        // A compact bar keeps its length but shows one or two divisions: 5 of 100 become one of
        // 500, and 4 of 100 become two of 200.
        if (count >= 10 || (count > 2 && (count & 1))) {
            division *= count;
            count = 1;
        } else if (count > 2) {
            division = division * count / 2;
            count = 2;
        }
        const int oldWidth = r.right - r.left;
        r.left = int(clip.x0 + (style == 3 ? 12.0 : 64.0) * dpi / 96);
        r.right = r.left + oldWidth;
        b = 1;
    }
    HFONT font = ScaleBarFont(dc_, style == 2 ? 400 : 900, dpi, ZuSysApi::Instance().GetProcessDpi());
    HFONT oldFont = dc_->SelectObject(font);
    LOGBRUSH black{BS_SOLID, 0, 0};
    // The line is 0.15 mm wide on any device: 0.57 rounds to 1 pixel at 96 dpi, and 3.54 to 4 at
    // 600 dpi.
    const DWORD penWidth = DWORD(RoundToInt(dpi * 0.15 / 25.4));
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, penWidth, black, 0, nullptr);
    if (b == 2 && !IsPrinting() && dc_->GetDeviceCaps(LOGPIXELSX) >= 300) b = 0;
    // The halo is the same bar drawn in white one pixel up and left. It must come before the
    // coloured pass, which would otherwise be covered.
    if (b == 0) {
        LOGBRUSH white{BS_SOLID, 0xFFFFFF, 0};
        HPEN halo = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, penWidth, white, 0, nullptr);
        HPEN old = dc_->SelectObject(halo);
        dc_->SetTextColor(0xFFFFFF);
        DrawHorzScaleBarBody(code, r, unit, division, count, perPixel, dpi, -1, -1, 0);
        dc_->SelectObject(old);
        DeleteObject(halo);
    }
    dc_->SetTextColor(style == 2 ? 0 : kNavy);
    HPEN old = dc_->SelectObject(pen);
    DrawHorzScaleBarBody(code, r, unit, division, count, perPixel, dpi, 0, 0, b);
    EndScaleBarDraw(dc_, old, oldFont, pen, font);
}

void QemPaint::DrawHorzScaleBarBody(int code, const RECT& r, int unit, double division, int count,
                                    double perPixel, int dpi, int dx, int dy, int box)
{
    const int style = code & 0xFF, kind = (code >> 8) & 0xF;
    double factor = 1;
    // Undoes the metric step on the next line for nautical bars. Half a mile arrives as 5
    // divisions of 0.1 in unit 0; m becomes 100, and 500 * 0.001 prints as 0.5.
    if (kind == 2) factor = unit == 0 ? 0.001 : unit == 2 ? 1000 : 1;
    const double m = unit == 2 ? division / 1000 : unit == 0 ? division * 1000 : division;
    const int tick = 5 * dpi / 96;
    const bool narrow = (r.right - r.left) < 128;
    const QString total = ValueText(count * m, factor);
    const SIZE ext = dc_->GetTextExtent(total);
    const int x0 = r.left + tick;
    // Adding 0.5 rounds to the nearest pixel: 5 divisions of 100 at 2.646 per pixel span 189
    // pixels.
    const int x1 = int(x0 + count * division / perPixel + 0.5);
    const int y = (r.bottom + r.top + ext.cy) / 2;
    const SIZE zero = dc_->GetTextExtent(QStringLiteral("0"));
    const bool compact = style == 2 || style == 3;
    if (compact) {
        const int left = x0 - zero.cx;
        const int right = x1 + dx + zero.cx + 4 + (style == 2 ? 2 * zero.cx : 0);
        const int top = y - tick - zero.cy / 2, bottom = y + tick + zero.cy * 6 / 5;
        // Fine printing, or a missing GDI+ object, gets solid white; otherwise the white is half
        // transparent and the map shows through. Clearing box afterwards prevents a second
        // background.
        if ((IsPrinting() && dpi >= 300) || !gdi_) {
            dc_->PatBlt(left, top, right - left, bottom - top, WHITENESS);
        } else {
            Gdiplus::Brush* white = gdi_->CreateSolidBrush(0x80FFFFFFu);
            gdi_->FillRectangleWith(white, Gdiplus::Rect{left, top, right - left, bottom - top});
            ZuGdi::DeleteBrush(white);
        }
        box = 0;
    }
    if (box) {
        const int left = x0 - zero.cx, right = x1 + dx + 3 * zero.cx + 4;
        const int top = y - ext.cy - tick - zero.cy / 2, bottom = y + tick + zero.cy / 2;
        dc_->PatBlt(left, top, right - left, bottom - top, WHITENESS);
    }
    // The total is measured as the label to fit, so inner labels appear only where one division is
    // wider than it.
    const int fits = division / perPixel > ext.cx ? 1 : 0;
    ZuScaleBar::DrawTicks(style, x0 + dx, y + dy, dc_, count, division, perPixel, tick, fits);

    dc_->SetBkMode(TRANSPARENT);
    const int xe = int(x0 + count * division / perPixel + 0.5);
    const int ty = compact ? ext.cy / 5 + y + tick + dy : y - ext.cy - tick + dy;
    const UINT savedAlign = dc_->SetTextAlign(TA_LEFT | TA_TOP);
    if (style == 3) {
        const QString joined = total + (kind == 2 ? QStringLiteral("NM") : UnitText(kind, unit, false));
        const SIZE j = dc_->GetTextExtent(joined);
        dc_->TextOut((x0 + xe - j.cx) / 2, ty, joined);
    } else {
        // The number ends and the unit begins at the same x, so the two alignments join them
        // without measuring the text.
        dc_->SetTextAlign(TA_RIGHT | TA_TOP);
        dc_->TextOut(xe + dx + 2, ty, total);
        dc_->SetTextAlign(TA_LEFT | TA_TOP);
        dc_->TextOut(xe + dx + 2, ty, UnitText(kind, unit, false));
        dc_->TextOut(x0 + dx - 2, ty, QStringLiteral("0"));
        if (fits) {
            dc_->SetTextAlign(TA_CENTER | TA_TOP);
            for (int i = 1; i < count; ++i) {
                if (narrow) break;
                // Ten divisions get only the middle label: a bar of 1000 shows 500 between its
                // ends.
                if (count == 10 && i != 5) continue;
                const double value = i * m * factor;
                const QString text =
                    factor < 1 ? QString::asprintf("%.1f", value) : QString::asprintf("%d", int(value + 0.5));
                dc_->TextOut(int(x0 + i * division / perPixel + 0.5) + dx, ty, text);
            }
        }
    }
    dc_->SetTextAlign(savedAlign);
}

void QemPaint::DrawVertScaleBar(int code, const FRect& clip)
{
    if (!dc_ || scale_ <= 0) return;
    const int style = code & 0xFF, kind = (code >> 8) & 0xF;
    const int dpi = logPixels_;
    const double height = clip.y1 - clip.y0;
    if (!(height > 0)) return;
    double perPixel = (height / dpi * 25.4 * scale_ / 1000) / height;
    if (kind == 2) perPixel /= 1852;
    const int w = int(clip.x1 - clip.x0), h = int(height);
    RECT r;
    r.left = int(clip.x0 + 4.0 * dpi / 96);
    r.right = r.left + w / 4;
    r.bottom = int(clip.y1 - 24.0 * dpi / 96);
    r.top = int(r.bottom - 28.0 * dpi / 96);
    int unit = 0, count = 0;
    double division = 0;
    // The bar may take up to half the view height. The length is chosen before the font and pen
    // exist, so a refusal leaves nothing to free.
    if (!ChooseScaleBarLength(style, (h / 2) * perPixel, unit, division, count)) return;
    HFONT font = ScaleBarFont(dc_, 900, dpi, 96);
    HFONT oldFont = dc_->SelectObject(font);
    LOGBRUSH black{BS_SOLID, 0, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, DWORD(RoundToInt(dpi * 0.15 / 25.4)), black, 0, nullptr);
    HPEN old = dc_->SelectObject(pen);
    dc_->SetTextColor(kNavy);
    DrawVertScaleBarBody(code, r, unit, division, count, perPixel, dpi);
    EndScaleBarDraw(dc_, old, oldFont, pen, font);
}

// Stacks boxes upward from the base, black first and then alternating with white, and writes the
// total above the top one. Unlike the horizontal bar, it is drawn in one pass with no halo or
// background box.
void QemPaint::DrawVertScaleBarBody(int code, const RECT& r, int unit, double division, int count,
                                    double perPixel, int dpi)
{
    const int kind = (code >> 8) & 0xF;
    double factor = 1;
    if (kind == 2) factor = unit == 0 ? 0.001 : unit == 2 ? 1000 : 1;
    const double m = unit == 2 ? division / 1000 : unit == 0 ? division * 1000 : division;
    const QString label = ValueText(count * m, factor);
    const SIZE ext = dc_->GetTextExtent(label);
    const int tick = 5 * dpi / 96;
    const int base = r.bottom - tick;
    const int x = r.left + ext.cy + tick;
    const int barWidth = tick * 3 / 2;
    int previous = base;
    for (int i = 1; i <= count; ++i) {
        const int yi = int(base - i * division / perPixel + 0.5);
        dc_->SelectStockObject((i & 1) ? BLACK_BRUSH : WHITE_BRUSH);
        // Rectangle leaves out its bottom row, so starting one pixel above yi makes neighbouring
        // boxes share an outline row. Carrying yi over as the next bottom edge keeps rounding from
        // opening gaps.
        dc_->Rectangle(x, yi - 1, x + barWidth, previous);
        previous = yi;
    }
    dc_->SelectStockObject(NULL_BRUSH);
    const int ye = int(base - count * division / perPixel + 0.5);
    dc_->SetBkMode(TRANSPARENT);
    const UINT savedAlign = dc_->SetTextAlign(TA_LEFT | TA_TOP);
    // Only the number's width is used for centring, so the unit extends to the right of it.
    dc_->TextOut(x - ext.cx / 2, ye - ext.cy - 2, label + UnitText(kind, unit, true));
    dc_->SetTextAlign(savedAlign);
}
