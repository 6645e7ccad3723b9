#pragma once
// What the overlays of the application painter share: ARGB colours at an
// alpha, the interface font scaled to the paint's resolution, and
// anti-aliased pens and brushes that free themselves.

#include <cmath>
#include <cstdint>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_gdi.h"

// The ARGB value of a COLORREF (0x00BBGGRR) at an alpha of 0..255.
inline uint32_t ArgbAt(COLORREF colour, int alpha)
{
    return (uint32_t(alpha & 0xFF) << 24) | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) |
           ((colour >> 16) & 0xFFu);
}

// A length of `px` screen pixels (96 dpi) at the paint's resolution: the
// overlays' symbols keep their size on paper and in the preview as the
// interface font does.
inline int ScreenPx(double px, int dpi) { return int(std::lround(px * dpi / 96.0)); }

// The default interface font with its height times dpi / 96, selected
// for the scope; at 96 dpi the context's own font stays.
class ScaledGuiFont {
public:
    ScaledGuiFont(CDC* dc, int dpi) : dc_(dc)
    {
        if (!dc_ || dpi == 96) return;
        LOGFONTW lf{};
        if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf)) return;
        lf.lfHeight = lf.lfHeight * dpi / 96;
        lf.lfWeight = 0;
        font_ = CreateFontIndirectW(lf);
        if (font_) old_ = dc_->SelectObject(font_);
    }
    ~ScaledGuiFont()
    {
        if (!font_) return;
        dc_->SelectObject(old_);
        DeleteObject(font_);
    }
    ScaledGuiFont(const ScaledGuiFont&) = delete;
    ScaledGuiFont& operator=(const ScaledGuiFont&) = delete;

private:
    CDC* dc_;
    HFONT font_ = nullptr;
    HFONT old_ = nullptr;
};

// Anti-aliased pen of a scope (null without a drawing object).
class GdipPen {
public:
    GdipPen() = default;
    GdipPen(ZuGdi* gdi, uint32_t argb, float width, int style)
        : pen_(gdi ? gdi->CreatePen(argb, width < 1 ? 1 : width, style) : nullptr)
    {
    }
    explicit GdipPen(Gdiplus::Pen* pen) : pen_(pen) {}
    ~GdipPen() { ZuGdi::DeleteObject(pen_); }
    GdipPen(const GdipPen&) = delete;
    GdipPen& operator=(const GdipPen&) = delete;
    Gdiplus::Pen* get() const { return pen_; }
    explicit operator bool() const { return pen_ != nullptr; }

private:
    Gdiplus::Pen* pen_ = nullptr;
};

class GdipBrush {
public:
    GdipBrush(ZuGdi* gdi, uint32_t argb) : brush_(gdi ? gdi->CreateSolidBrush(argb) : nullptr) {}
    ~GdipBrush() { ZuGdi::DeleteBrush(brush_); }
    GdipBrush(const GdipBrush&) = delete;
    GdipBrush& operator=(const GdipBrush&) = delete;
    Gdiplus::Brush* get() const { return brush_; }
    explicit operator bool() const { return brush_ != nullptr; }

private:
    Gdiplus::Brush* brush_ = nullptr;
};

// Pen styles of the drawing object: dash style in bits 0-3, caps in bits
// 8-11 (0 round, 2 flat), joins in bits 12-15 (0 round).
constexpr int kPenSolidRound = 0;
constexpr int kPenDashRound = 1;
constexpr int kPenSolidFlat = 0x200;

// The circle of radius r around (x, y) as the drawing object's rectangle.
inline Gdiplus::Rect CircleRect(int x, int y, int r) { return Gdiplus::Rect{x - r, y - r, 2 * r, 2 * r}; }
