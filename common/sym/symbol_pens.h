#pragma once
// Pens and brushes of the line-symbol drawing, made again only when what
// they draw changes: for a device context, and for the anti-aliased
// drawing object (whose current pen and brush they become).

#include <cmath>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_painter.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_gdi.h"

namespace symbol_pens {

// A centre's ellipse in device units: the radii measured after mapping, so
// that a rotated view keeps the size.
inline RECT SymbolEllipseBox(SymbolPainter& painter, const _FPOINT& c, double rx, double ry)
{
    POINT p, px, py;
    painter.SymbolMapToDevice(c, p);
    painter.SymbolMapToDevice(_FPOINT(c.x - rx, c.y, 0), px);
    painter.SymbolMapToDevice(_FPOINT(c.x, c.y + ry, 0), py);
    const double dx = std::hypot(double(px.x - p.x), double(px.y - p.y));
    const double dy = std::hypot(double(py.x - p.x), double(py.y - p.y));
    return RECT{LONG(p.x - dx), LONG(p.y - dy), LONG(p.x + dx), LONG(p.y + dy)};
}

// A GDI pen that is made again only when what it draws changes.
class GdiPens {
public:
    explicit GdiPens(CDC* dc) : dc_(dc) {}
    ~GdiPens()
    {
        if (pen_) DeleteObject(pen_);
        if (brush_) DeleteObject(brush_);
    }
    HPEN Pen(int style, int pixels, COLORREF colour)
    {
        if (!pen_ || style != style_ || pixels != pixels_ || colour != penColour_) {
            LOGBRUSH lb;
            lb.lbStyle = BS_SOLID;
            lb.lbColor = colour;
            // Style 0 is a plain solid pen; the others geometric ones.
            HPEN made = style == 0 ? CreatePen(PS_SOLID, pixels, colour)
                                   : ExtCreatePen(DWORD(style), DWORD(pixels), lb, 0, nullptr);
            dc_->SelectObject(HGDIOBJ(GetStockObject(NULL_PEN)));
            if (pen_) DeleteObject(pen_);
            pen_ = made, style_ = style, pixels_ = pixels, penColour_ = colour;
        }
        return pen_;
    }
    HBRUSH Brush(COLORREF colour)
    {
        if (!brush_ || colour != brushColour_) {
            HBRUSH made = CreateSolidBrush(colour);
            dc_->SelectObject(HGDIOBJ(GetStockObject(NULL_BRUSH)));
            if (brush_) DeleteObject(brush_);
            brush_ = made, brushColour_ = colour;
        }
        return brush_;
    }

private:
    CDC* dc_;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;
    int style_ = 0, pixels_ = 0;
    COLORREF penColour_ = 0, brushColour_ = 0;
};

// The same for the anti-aliased object, whose current pen and brush they
// become.
class GdipPens {
public:
    explicit GdipPens(ZuGdi* gdi) : gdi_(gdi) {}
    ~GdipPens()
    {
        if (pen_) ZuGdi::DeleteObject(pen_);
        if (brush_) ZuGdi::DeleteBrush(brush_);
    }
    void Pen(int style, int pixels, COLORREF colour)
    {
        if (pen_ && style == style_ && pixels == pixels_ && colour == penColour_) return;
        Gdiplus::Pen* made = gdi_->CreatePen(MakeArgb(colour, 255), float(pixels), style);
        gdi_->SetPen(made);
        if (pen_) ZuGdi::DeleteObject(pen_);
        pen_ = made, style_ = style, pixels_ = pixels, penColour_ = colour;
    }
    void Brush(COLORREF colour)
    {
        if (brush_ && colour == brushColour_) return;
        Gdiplus::Brush* made = gdi_->CreateSolidBrush(MakeArgb(colour, 255));
        gdi_->SetBrush(made);
        if (brush_) ZuGdi::DeleteBrush(brush_);
        brush_ = made, brushColour_ = colour;
    }

private:
    ZuGdi* gdi_;
    Gdiplus::Pen* pen_ = nullptr;
    Gdiplus::Brush* brush_ = nullptr;
    int style_ = 0, pixels_ = 0;
    COLORREF penColour_ = 0, brushColour_ = 0;
};

// Draws the painter's path as its points stand (parts or one run) with the
// anti-aliased object's current pen, then clears the path.
inline void DrawPathPoints(SymbolPainter& p, ZuGdi* gdi)
{
    int n = 0, parts = 0;
    const int* sizes = nullptr;
    const POINT* path = p.SymbolPathPoints(&n, &sizes, &parts);
    if (parts > 0)
        gdi->DrawPolyLines(path, sizes, parts);
    else if (n >= 2)
        gdi->DrawLines(path, n);
    p.SymbolClearPath();
}

}  // namespace symbol_pens
