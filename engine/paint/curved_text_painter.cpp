/*
 * Writes a label along a polyline, one character at a time, each turned to the segment it stands
 * on. Begin has to come first: it keeps the device context, font and alignment, and unpacks the
 * halo and shadow settings. DrawAlong then spaces the characters of text_ over the line's length
 * and selects a turned font for each before calling DrawChar. DrawChar either scales down an
 * enlarged off-screen picture of the character or writes it directly with TextOut. The off-screen
 * cell is reused between characters and lives until Release, which Begin and the destructor both
 * call.
 */
#include "engine/paint/curved_text_painter.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/core/zu_str_width.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

COLORREF ContrastOfText(COLORREF c)
{
    // Each channel moves by about half its range and wraps within 8 bits, so no carry reaches its
    // neighbour: 0 becomes 127 and 255 becomes 126.
    const uint32_t r = ((c & 0xFF) + 127) & 0xFF;
    const uint32_t g = (((c >> 8) & 0xFF) + 127) & 0xFF;
    const uint32_t b = (((c >> 16) & 0xFF) + 127) & 0xFF;
    return r | g << 8 | b << 16;
}

}  // namespace

CurvedTextPainter::CurvedTextPainter() = default;

CurvedTextPainter::~CurvedTextPainter() { Release(); }

void CurvedTextPainter::Release()
{
    // The context goes first because GDI objects should not be deleted while still selected into
    // one. Clearing the handles and cellTried_ afterwards lets Release run repeatedly and lets the
    // next label build its own cell.
    cellDc_.reset();
    if (cellBrush_) DeleteObject(cellBrush_);
    if (cellBitmap_) DeleteObject(cellBitmap_);
    if (bigFont_) DeleteObject(bigFont_);
    cellBrush_ = nullptr;
    cellBitmap_ = nullptr;
    bigFont_ = nullptr;
    cellTried_ = false;
}

void CurvedTextPainter::Begin(CDC* dc, ZuGdi* gdi, const LOGFONTW* font, uint32_t spec, double rotation,
                              int alignType)
{
    Release();
    dc_ = dc;
    gdi_ = gdi;
    // Any value other than 2 or 3 becomes 1. Type 1 puts the text above the line and type 2 below
    // it; type 3 centres it on the line, which DrawChar does itself by shifting from the top-left
    // corner.
    alignType_ = alignType == 2 || alignType == 3 ? alignType : 1;
    if (dc_) {
        dc_->SetTextAlign(alignType_ == 2   ? TA_TOP | TA_CENTER
                          : alignType_ == 3 ? TA_TOP | TA_LEFT
                                            : TA_BOTTOM | TA_CENTER);
    }
    base_ = font ? *font : LOGFONTW{};
    working_ = base_;
    rotation_ = rotation;
    // The top bit of spec switches the halo on, bits 24 to 26 hold the shadow depth, bit 28 picks
    // a contrasting halo colour, and the low 24 bits are the halo colour otherwise. 0x83FFFFFF
    // means a white halo and shadow depth 3.
    haloOn_ = (spec & 0x80000000u) != 0;
    shadowDepth_ = int((spec >> 24) & 7);
    shadowOn_ = shadowDepth_ > 0;
    const COLORREF textColour = dc_ ? dc_->GetTextColor() : 0;
    haloColor_ = (spec & 0x10000000u) ? ContrastOfText(textColour) : (spec & 0xFFFFFF);
    const double height = std::abs(double(base_.lfHeight));
    // A font height of 100 gives a halo of 3 pixels and, at shadow depth 3, a shadow of 7.
    haloWidth_ = int(height / 50 + 1);
    shadowWidth_ = int(height * shadowDepth_ * 0.02 + 1.5);
    if (!dc_) return;

    LOGFONTW big = base_;
    big.lfHeight *= 4;
    big.lfWidth *= 4;
    bigFont_ = CreateFontIndirectW(big);
    HFONT previous = dc_->SelectObject(bigFont_);
    SIZE extent{};
    // The cell is sized from one full-width character in the fourfold font, with half as much
    // again as margin.
    dc_->GetTextExtentPoint32(QString(QChar(0x6A2A)), &extent);
    cellSize_ = SIZE{extent.cx * 3 / 2, extent.cy * 3 / 2};
    dc_->SelectObject(previous);
    textColour_ = textColour;
    // DrawChar passes this colour as the one to leave out when it copies the cell, so it must
    // differ from the text colour or the character would vanish too.
    cellBackground_ = textColour == 0xFEFEFE ? 0xFDFDFD : 0xFEFEFE;
}

bool CurvedTextPainter::MakeCell()
{
    // Made at the first character of the anti-aliased route only: a label
    // written by the plain route needs no cell.
    if (cellDc_ || cellTried_) return cellDc_ != nullptr;
    // Set before the attempt, so a failure is remembered and not repeated for every further
    // character of the label.
    cellTried_ = true;
    if (!dc_ || cellSize_.cx <= 0 || cellSize_.cy <= 0) return false;
    cellBrush_ = CreateSolidBrush(cellBackground_);
    cellBitmap_ = CreateCompatibleBitmap(dc_, cellSize_.cx, cellSize_.cy);
    cellDc_ = CDC::CompatibleWith(dc_);
    if (!cellDc_) return false;
    cellDc_->SelectObject(cellBitmap_);
    cellDc_->SelectObject(cellBrush_);
    cellDc_->SelectObject(bigFont_);
    cellDc_->SetTextColor(textColour_);
    cellDc_->SetBkMode(TRANSPARENT);
    cellDc_->SetTextAlign(TA_TOP | TA_LEFT);
    return true;
}

void CurvedTextPainter::DrawAlong(const POINT* points, int count)
{
    if (text_.isEmpty() || !points || count < 2 || !dc_) return;
    double total = 0;
    for (int j = 0; j + 1 < count; ++j)
        total += std::hypot(double(points[j + 1].x - points[j].x), double(points[j + 1].y - points[j].y));
    int units = 0;
    for (QChar c : text_) units += ZuStr::IsFullWidth(c.unicode()) ? 2 : 1;
    if (units == 0 || total <= 0) return;
    // A full-width character takes two units and others one. Two narrow and one wide character on
    // a 200-pixel line make 4 units of 50 pixels.
    const double step = total / units;

    int next = 0;
    double previousHalf = 0;
    double d = 0;
    for (int j = 0; j + 1 < count && next < int(text_.size()); ++j) {
        const double dx = double(points[j + 1].x - points[j].x), dy = double(points[j + 1].y - points[j].y);
        const double length = std::hypot(dx, dy);
        d += length;
        while (next < int(text_.size())) {
            const char16_t ch = text_[next].unicode();
            const double half = (ZuStr::IsFullWidth(ch) ? step : step / 2) / 2;
            // d is the distance from the last character's centre to the end of this segment, and
            // gap the distance to the next centre. Two narrow characters on one 100-pixel segment:
            // the first has gap 25 and t 0.75, landing at 25; the second has d 75, gap 50 and t
            // 0.25, landing at 75.
            const double gap = half + previousHalf;
            // The remainder stays in d and counts towards the next segment, so spacing carries on
            // around corners.
            if (d < gap) break;
            const double t = length > 0 ? (d - gap) / length : 0;
            const int x = int(points[j].x * t + points[j + 1].x * (1 - t));
            const int y = int(points[j].y * t + points[j + 1].y * (1 - t));
            // Device y grows down: the angle of the segment as the screen shows it.
            const double dir = ZuGeom::LineAnglePi(double(points[j].x - points[j + 1].x),
                                                   double(points[j].y - points[j + 1].y));
            const int direction = int(std::lround(dir * 1800 / kPi));
            working_ = base_;
            // Escapement is in tenths of a degree. The angle was measured from the segment's end
            // back to its start, and 1800 undoes that half turn, so a left-to-right segment leaves
            // the text upright.
            working_.lfEscapement = base_.lfEscapement + int(std::lround(10 * rotation_)) - direction + 1800;
            working_.lfOrientation = working_.lfEscapement;
            HFONT font = CreateFontIndirectW(working_);
            HFONT previous = dc_->SelectObject(font);
            DrawChar(x, y, ch);
            // The font must be deselected before it can be deleted.
            dc_->SelectObject(previous);
            DeleteObject(font);
            d -= gap;
            previousHalf = half;
            ++next;
        }
    }
}

void CurvedTextPainter::DrawChar(int x, int y, char16_t ch)
{
    if (!dc_) return;
    const QString text(QChar{ch});
    const int e = working_.lfEscapement;
    if (gdi_ && ZuGdi::UseAntiAliasFont() && MakeCell()) {
        const RECT cell{0, 0, cellSize_.cx, cellSize_.cy};
        cellDc_->FillRect(cell, cellBrush_);
        cellDc_->TextOut(0, 0, text);
        SIZE size{};
        // Measured on the target context, which holds the turned font at normal size, not on the
        // fourfold cell.
        dc_->GetTextExtentPoint32(text, &size);
        const double cx = size.cx, cy = size.cy;
        const double dx = cx / 2;
        // The 5 percent keeps the text just off the line: with a height of 20, type 1 starts 21
        // pixels above the point and type 2 one pixel below it.
        const double dy = alignType_ == 3 ? cy / 2 : alignType_ == 2 ? -0.05 * cy : 1.05 * cy;
        const double c = e ? std::cos(e * kPi / 1800) : 1, s = e ? -std::sin(e * kPi / 1800) : 0;
        // Turns the offset with the text and subtracts it, giving the corner from which the
        // character's anchor falls on (x, y). The sine is negated because device y grows
        // downwards.
        const double px = x - (c * dx - s * dy), py = y - (s * dx + c * dy);
        Gdiplus::Graphics* g = gdi_->GetGraphics();
        Gdiplus::Matrix saved;
        if (g) g->GetTransform(&saved);
        if (e) gdi_->RotateAt(float(-e / 10.0), float(px), float(py), 0);
        const int savedMode = gdi_->GetInterpolationMode();
        gdi_->SetInterpolationMode(7);
        std::unique_ptr<Gdiplus::Bitmap> bitmap(gdi_->CreateBitmap(cellBitmap_, nullptr));
        // The bitmap is read while the cell context still holds it.
        if (bitmap) {
            // A quarter of the cell size undoes the fourfold font.
            const Gdiplus::Rect dest{int(px), int(py), cellSize_.cx / 4, cellSize_.cy / 4};
            gdi_->DrawBitmap(bitmap.get(), dest, 0, 0, cellSize_.cx, cellSize_.cy, 255,
                             0xFF000000u | ((cellBackground_ & 0xFF) << 16) | (cellBackground_ & 0xFF00) |
                                 ((cellBackground_ >> 16) & 0xFF));
        }
        gdi_->SetInterpolationMode(savedMode);
        if (g) g->SetTransform(&saved);
        return;
    }
    if (alignType_ == 3) {
        SIZE size{};
        dc_->GetTextExtentPoint32(text, &size);
        const double dx = size.cx / 2.0, dy = size.cy / 2.0;
        const double c = e ? std::cos(e * kPi / 1800) : 1, s = e ? -std::sin(e * kPi / 1800) : 0;
        x = int(x - (c * dx - s * dy));
        y = int(y - (s * dx + c * dy));
    }
    const COLORREF textColour = dc_->GetTextColor();
    if (shadowOn_) {
        // Runs from the farthest copy to the nearest, so the darker ones end on top: at width 7
        // the grey goes from 192 down to 82.
        for (int k = shadowWidth_; k >= 1; --k) {
            const int g = 128 * k / shadowWidth_ + 64;
            dc_->SetTextColor(RGB(g, g, g));
            dc_->TextOut(x + k, y + k, text);
        }
    }
    if (haloOn_) {
        dc_->SetTextColor(haloColor_);
        // Writes the character at every offset in a square, 49 times at width 3, so the cost grows
        // with the square of the width.
        for (int i = -haloWidth_; i <= haloWidth_; ++i)
            for (int j = -haloWidth_; j <= haloWidth_; ++j) dc_->TextOut(x - i, y - j, text);
    }
    // Restores the colour for the final text and for the next character, which reads it back from
    // the context.
    dc_->SetTextColor(textColour);
    dc_->TextOut(x, y, text);
}
