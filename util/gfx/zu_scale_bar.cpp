/*
 * Chooses a round length for a map scale bar and draws the bar with its labels. DrawInRect has
 * FitBar turn the available pixels into metres, from which ComputeNiceLength picks a unit and a
 * number of divisions; Draw then places the texts and leaves the bar itself to DrawTicks. Unit
 * values are in metres throughout, whatever unit the labels show, and scale is metres per pixel.
 * The chosen unit, value and count stay in members, and valid_ tells whether the last choice
 * worked, so drawing stops when it is false.
 */
#include "util/gfx/zu_scale_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_profile.h"

namespace {

const QString kSection = QStringLiteral("ScaleBar");

void Line(CDC* dc, int xa, int ya, int xb, int yb)
{
    dc->MoveTo(xa, ya);
    dc->LineTo(xb, yb);
}

}  // namespace

ZuScaleBar::ZuScaleBar()
{
    preferredLength_ = ZuProfile::GetInt(kSection, QStringLiteral("HLen"), 200);
    textColor_ = ParseColor(ZuProfile::GetString(kSection, QStringLiteral("TextColor"), QString()));
    lineColor_ = ParseColor(ZuProfile::GetString(kSection, QStringLiteral("LineColor"), QString()));
    backColor_ = ZuProfile::GetColor(kSection, QStringLiteral("BkColor"), kNoColour);
    transparent_ = ZuProfile::GetInt(kSection, QStringLiteral("TP"), 0) != 0;
    mode_ = ZuProfile::GetInt(kSection, QStringLiteral("Mode"), 0);
    fixedDivisions_ = ZuProfile::GetInt(kSection, QStringLiteral("NDIGIT"), 0);
    maxStretch_ = ZuProfile::GetDouble(kSection, QStringLiteral("MaxScf"), 1.2);
    // Draw replaces this height with one that suits the output's dpi; the other font fields are
    // used as set here.
    font_.lfHeight = -15;
    font_.lfWeight = 400;
    font_.lfCharSet = 128;
    font_.lfOutPrecision = 3;
    font_.lfClipPrecision = 2;
    font_.lfQuality = 1;
    font_.lfPitchAndFamily = 49;
    const QString face = QStringLiteral("Arial");
    for (int i = 0; i < face.size(); ++i) font_.lfFaceName[i] = WCHAR(face[i].unicode());
}

// Reads up to three numbers split by any of the separators, whose letters also swallow an "RGB("
// prefix. "RGB(255, 128, 0)" gives 255, 128 and 0, packed with red in the low byte as 0x0080FF.
// Missing parts stay 0, further ones are ignored, and values are limited to 0..255, so 300 becomes
// 255 and -5 becomes 0.
COLORREF ZuScaleBar::ParseColor(const QString& text)
{
    static const QString separators = QStringLiteral("RGB(),;:/ \t\r\n");
    int parts[3] = {0, 0, 0};
    int n = 0;
    QString token;
    auto take = [&]() {
        if (token.isEmpty()) return;
        if (n < 3) {
            // Decimal digits up to the first other character, as atoi reads.
            qint64 v = 0;
            int i = 0;
            bool negative = false;
            if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
            // Stopping at 100000 keeps long digit runs from overflowing; the clamp gives 255 for
            // such values anyway.
            for (; i < token.size() && token[i].isDigit() && v < 100000; ++i)
                v = v * 10 + token[i].digitValue();
            parts[n] = int(std::clamp<qint64>(negative ? -v : v, 0, 255));
        }
        ++n;
        token.clear();
    };
    for (QChar c : text) {
        if (separators.contains(c))
            take();
        else
            token += c;
    }
    // The last number may have no separator after it.
    take();
    return COLORREF(parts[0] | parts[1] << 8 | parts[2] << 16);
}

// The first digit of the length selects the division count, and the number of digits gives a power
// of ten as the unit: 3400 m becomes 3 divisions of 1000 m, labelled in km. First digits 7 to 9 go
// up to ten divisions, so 700 m gives a bar of 1000 m. On failure the outputs are left alone; a
// null output is skipped.
void ZuScaleBar::ComputeNiceLength(double metres, int* unitType, double* unitValue, int* divisions)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(metres >= 0.001) || !std::isfinite(metres)) {
        valid_ = false;
        return;
    }
    int type = metres < 1 ? kMillimetres : metres < 1000 ? kMetres : kKilometres;
    const QString digits = QString::asprintf("%.0f", type == kMillimetres ? metres * 1000 : metres);
    const int d = digits.isEmpty() ? 0 : digits[0].digitValue();
    static const int kDivisions[10] = {1, 1, 2, 3, 4, 5, 5, 10, 10, 10};
    int n = kDivisions[std::clamp(d, 0, 9)];
    double unit = type == kMillimetres ? 0.001 : 1.0;
    for (int i = 1; i < digits.size(); ++i) unit *= 10;
    if (type != kMillimetres) {
        if (fixedDivisions_ > 0) {
            n = fixedDivisions_;
        } else if (n == 1 && unit >= 10) {
            // A bar of 1 km is ten divisions of 100 m, labelled in metres.
            n = 10;
            if (unit == 1000) type = kMetres;
            unit /= 10;
        }
    }
    if (unitType) *unitType = type;
    if (unitValue) *unitValue = unit;
    if (divisions) *divisions = n;
    valid_ = true;
}

// Returns the bar's width in pixels, margin included, or 0 with valid_ false. Only a fixed
// division count is fitted to the length, because it replaces the count that matched the first
// digit and can make the bar far too long.
int ZuScaleBar::FitBar(int length, double scale, int margin)
{
    if (!(scale > 0) || length <= 0) {
        valid_ = false;
        return 0;
    }
    ComputeNiceLength(length * scale, &unitType_, &unitValue_, &divisions_);
    if (!valid_) return 0;
    auto width = [&]() { return int(divisions_ * unitValue_ / scale) + margin; };
    int bar = width();
    if (fixedDivisions_ > 0) {
        // Shorter lengths until the bar fits; once the nice length stops
        // changing, a ten times smaller unit (the count stays fixed).
        for (int pass = 0; pass < 100; ++pass) {
            const double r = double(bar) / length;
            if (!(r > maxStretch_)) break;
            const int before = bar;
            ComputeNiceLength(length * scale / r, &unitType_, &unitValue_, &divisions_);
            if (!valid_) return 0;
            bar = width();
            if (bar == before) {
                // A division never goes below one millimetre here, even if the bar is still too
                // long.
                if (unitValue_ / 10 < 0.001) break;
                unitValue_ /= 10;
                if (unitType_ == kKilometres && unitValue_ * divisions_ < 1000) unitType_ = kMetres;
                if (unitType_ == kMetres && unitValue_ * divisions_ < 1) unitType_ = kMillimetres;
                bar = width();
            }
        }
    }
    return bar;
}

void ZuScaleBar::DrawInRect(CDC* dc, RECT* rect, double scale, int dpi, HBRUSH background)
{
    if (!dc || !rect || !valid_) return;
    const int w = rect->right - rect->left;
    const int bar = FitBar(w, scale, 16 * dpi / 96);
    // FitBar decides valid_ anew, so it is tested again before the caller's rectangle is changed.
    if (!valid_) return;
    // Centres the bar by moving both sides equally; a bar wider than the rectangle gives a
    // negative amount and widens it.
    rect->left += (w - bar) / 2;
    rect->right -= (w - bar) / 2;
    Draw(dc, *rect, unitType_, unitValue_, divisions_, scale, dpi, background);
}

double ZuScaleBar::LabelUnit(int unitType, double unitValue) const
{
    return unitType == kKilometres    ? unitValue / 1000
           : unitType == kMillimetres ? unitValue * 1000
                                      : unitValue;
}

QString ZuScaleBar::EndLabel() const
{
    return QString::asprintf("%d", int(divisions_ * LabelUnit(unitType_, unitValue_)));
}

QString ZuScaleBar::UnitText() const
{
    static const char* const kUnits[3] = {"mm", "m", "km"};
    return QString::asprintf("%s", kUnits[std::clamp(unitType_, 0, 2)]);
}

// Works from the unit, value and count passed in, not the stored ones; colours, font and mode come
// from the members. Sizes follow the dpi: h is 5 pixels at 96 dpi, and the text is twice that.
void ZuScaleBar::Draw(CDC* dc, const RECT& rect, int unitType, double unitValue, int divisions, double scale,
                      int dpi, HBRUSH background)
{
    if (!dc || !valid_ || !(scale > 0) || divisions < 1) return;
    const int h = dpi * 5 / 96;
    const int saved = dc->SaveDC();
    LOGFONTW lf = font_;
    lf.lfHeight = -2 * h;
    HFONT font = CreateFontIndirectW(lf);
    dc->SelectObject(font);
    dc->SetTextColor(textColor_);
    const double labelUnit = LabelUnit(unitType, unitValue);
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = lineColor_;
    HPEN pen =
        ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, DWORD(int(dpi * 0.3 / 25.4 + 0.5)), lb, 0, nullptr);
    dc->SelectObject(pen);

    static const char* const kUnits[3] = {"mm", "m", "km"};
    const QString endLabel = QString::asprintf("%d", int(divisions * labelUnit));
    const QString unitText = QString::asprintf("%s", kUnits[std::clamp(unitType, 0, 2)]);
    SIZE endSize{}, unitSize{}, zeroSize{};
    dc->GetTextExtentPoint32(endLabel, &endSize);
    dc->GetTextExtentPoint32(unitText, &unitSize);
    dc->GetTextExtentPoint32(QStringLiteral("0"), &zeroSize);

    int xs = rect.left + h;
    int xe = xs + int(divisions * unitValue / scale + 0.5);
    // Centres the bar and unit text as one block. For a rectangle from 0 to 300, a bar from 5 to
    // 205 and a 20 pixel unit text, the shift is 115 - 150 = -35, so the block runs from 40 to
    // 260.
    const int shift = (xs + xe + int(unitSize.cx)) / 2 - (rect.left + rect.right) / 2;
    xs -= shift;
    xe -= shift;
    const int y = (rect.top + rect.bottom + int(endSize.cy)) / 2;

    // A given brush takes precedence over the transparent setting and the configured back colour,
    // and fills only the area around the bar and its labels.
    if (background) {
        const RECT box{xs - int(zeroSize.cx), y - int(endSize.cy) - h - int(zeroSize.cy) / 2,
                       xe + int(zeroSize.cx) / 2 + int(unitSize.cx) + dpi * 4 / 96,
                       y + h + int(zeroSize.cy) / 2};
        dc->FillRect(box, background);
    } else if (!transparent_ && backColor_ != kNoColour) {
        dc->FillSolidRect(rect, backColor_);
    }
    // Inner labels need half a division to be wider than the end label, the one with the largest
    // number.
    const int fits = unitValue / scale / 2 > endSize.cx ? 1 : 0;
    DrawTicks(mode_, xs, y, dc, divisions, unitValue, scale, h, fits);

    dc->SetBkMode(TRANSPARENT);
    const int top = y - int(endSize.cy) - h;
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    dc->TextOut(xe + int(zeroSize.cx) / 2, top, endLabel);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(xe + int(zeroSize.cx) / 2 + 2, top, unitText);
    dc->TextOut(xs - int(zeroSize.cx) / 2, top, QStringLiteral("0"));
    if (fits) {
        dc->SetTextAlign(TA_CENTER | TA_TOP);
        for (int i = 1; i < divisions; ++i) {
            // Ten divisions get a single inner label, at the middle.
            if (divisions == 10 && i != 5) continue;
            const int x = int(std::lround(xs + i * unitValue / scale));
            dc->TextOut(x, top, QString::asprintf("%d", int(i * labelUnit + 0.5)));
        }
    }
    // Restoring first takes the font and pen out of the context; GDI objects should not be deleted
    // while selected.
    dc->RestoreDC(saved);
    DeleteObject(font);
    DeleteObject(pen);
}

// The last digit of style picks the pattern: 0 a ladder between two lines, 2 a line with all
// ticks, 3 a line with end ticks, others alternating black and white boxes. A tens digit of 1 asks
// for finer ticks, which the line patterns ignore.
void ZuScaleBar::DrawTicks(int style, int xs, int y, CDC* dc, int divisions, double unit, double scale, int h,
                           int labelsFit)
{
    if (!dc || divisions < 1 || !(scale > 0)) return;
    const int n = divisions;
    // Measured from xs each time, so rounding errors do not add up along the bar.
    auto xAt = [&](int i) { return int(xs + i * unit / scale + 0.5); };
    const int pattern = style % 10;
    const bool subdivided = style / 10 == 1;
    const int top = y - h, bottom = y + h;
    // LineTo leaves out its end point: ticks run to bottom + 1.
    auto tick = [&](int x, int from) { Line(dc, x, from, x, bottom + 1); };
    auto tenths = [&]() {
        // Tenths cover the first half of the first division, the fifth tick at full height, and
        // are drawn only for one or two divisions.
        if (!subdivided || (n != 1 && n != 2)) return;
        const int shortTop = y - int(h * 0.75 + 0.5);
        for (int k = 1; k <= 5; ++k)
            tick(int(std::lround(xs + k * unit / scale * 0.1)), k == 5 ? top : shortTop);
    };
    const int last = xAt(n);
    if (pattern == 2 || pattern == 3) {
        for (int i = 0; i <= n; ++i)
            if (pattern == 2 || i == 0 || i == n) tick(xAt(i), top);
        Line(dc, xs, y, last + 1, y);
    } else if (pattern == 0) {
        for (int i = 0; i <= n; ++i) {
            // With ten divisions the first half already shows tenths of the bar, so the second
            // half is left undivided up to the end tick.
            if (subdivided && n == 10 && i >= 6 && i <= 9) continue;
            tick(xAt(i), top);
        }
        tenths();
        Line(dc, xs, y, last + 1, y);
        Line(dc, xs, bottom, last + 1, bottom);
    } else {
        const HGDIOBJ before = dc->SelectStockObject(BLACK_BRUSH);
        tick(xs, top);
        for (int i = 1; i <= n; ++i) {
            dc->SelectStockObject((i & 1) ? BLACK_BRUSH : WHITE_BRUSH);
            // Rectangle leaves out its right and bottom edges; the extra pixel makes neighbouring
            // boxes share a border.
            dc->Rectangle(xAt(i - 1), y, xAt(i) + 1, bottom + 1);
            if (i == n || (labelsFit && (n != 10 || i == 5))) tick(xAt(i), top);
        }
        tenths();
        dc->SelectObject(before);
    }
}
