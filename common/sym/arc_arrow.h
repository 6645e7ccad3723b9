#pragma once
// One arrow glyph at the end of a line segment: a head, a bar, a dot, a
// square, a half disc, an arc, a tick or a head followed by a bar, dot or
// half disc, chosen by a kind number. Painters build one on the stack per
// drawing; it draws into a device context with GDI, or anti-aliased through
// the painter's drawing object when that is set and lines go through it.
// It has no state beyond its arguments and never reports anything.

#include <cstdint>

#include "platform/core/value_types.h"

class CDC;
class ZuGdi;

class ArcArrow {
public:
    // kind: taken modulo 100 (kind 100 + k draws like k). colour: COLORREF
    // in the low 24 bits, alpha in the top byte (0 = opaque). width: stroke
    // width in device pixels.
    ArcArrow(int kind, uint32_t colour, double width);

    // The anti-aliased drawing object (not owned); null keeps the arrow on GDI.
    void SetGdi(ZuGdi* gdi) { gdi_ = gdi; }

    // Draws the glyph for the segment from (x1, y1) to the tip (x2, y2), both
    // in device pixels; size is the head size in the same units. A shift
    // other than 0 moves both points towards the start by that length. mode
    // is not used.
    void Draw(CDC* dc, double size, double x1, double y1, double x2, double y2, int mode, double shift);

    // True for the kinds a style record may name: 0-7, 11-14, 21-28, 31-43.
    static bool IsValidKind(int kind);

    int GetKind() const { return kind_; }
    int GetAlpha() const { return alpha_; }
    COLORREF GetColor() const { return colour_; }
    int GetRoundedWidth() const { return widthRounded_; }

private:
    int kind_;
    int alpha_;
    COLORREF colour_;
    double width_;
    int widthRounded_;
    ZuGdi* gdi_ = nullptr;
};
