#pragma once
// Draws the decoration of a label or chart box from a 104-byte TextBoxValue:
// an underline, rectangle, circle, capsule or hexagon (kinds 1-5; 6-10 the
// same with a second outline `gap` millimetres outside), or a text-box
// pattern symbol of the drawing parameters stretched over the box. In
// region mode nothing is drawn: the device region the decoration covers is
// built instead, so a leader line can be kept off it.
//
// Corners c0..c3 are integer device points around the box: c0->c1 the width
// edge, c0->c3 the height edge, c0 and c2 opposite (the text painter passes
// top-left, top-right, bottom-right, bottom-left).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/paint/text_box_value.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/style_records.h"

class CDC;
class RenderParams;
class ZuGdi;

class BoxDecorationPainter {
public:
    BoxDecorationPainter() { Reset(); }
    ~BoxDecorationPainter() { ReleaseGdiObject(); }
    BoxDecorationPainter(const BoxDecorationPainter&) = delete;
    BoxDecorationPainter& operator=(const BoxDecorationPainter&) = delete;

    // All fields zero, then gap 1.5 mm, scale 1, resolution 96. The region
    // must have been taken or released before.
    void Reset();
    // A record of another size is ignored (the previous decoration stays).
    void SetParams(const TextBoxValue* record, RenderParams* params);
    void ApplyParams(const TextBoxValue& record);
    void SetShape(int kind, uint32_t penStyle, float penWidth, uint32_t penColor, int32_t fillColor,
                  uint8_t fillAlpha, float gap);
    void SetDrawingObject(ZuGdi* gdi) { gdi_ = gdi; }
    void SetScale(double scale) { scale_ = scale; }
    void SetRegionMode(int on) { regionMode_ = on; }
    // resolution 0: the device's LOGPIXELSX.
    void Draw(CDC* dc, const POINT corners[4], int resolution);
    // The region built in region mode (or null); the caller owns it.
    HRGN TakeRegion();
    void ReleaseGdiObject();

    int GetKind() const { return kind_; }
    const ArcPen& GetPen() const { return pen_; }
    int32_t GetFillColor() const { return fillColor_; }
    int GetResolution() const { return dpi_; }
    double GetGap() const { return gap_; }
    double GetScale() const { return scale_; }
    uint8_t GetFillAlpha() const { return alpha_; }
    int GetRegionMode() const { return regionMode_; }
    RenderParams* GetParams() const { return params_; }
    const TextBoxValue& GetRecord() const { return record_; }

    // The process-wide overrides handed to pattern symbols.
    static ArcPen& OverridePen();
    static PolBrush& OverrideBrush();

private:
    void DrawPattern(CDC* dc, const POINT c[4], int resolution);
    void DrawUnderline(CDC* dc, const POINT c[4], int isDouble);
    void DrawRect(CDC* dc, const POINT c[4], int isDouble);
    void DrawCircle(CDC* dc, const POINT c[4], int isDouble);
    void DrawCapsule(CDC* dc, const POINT c[4], int isDouble);
    void DrawHexagon(CDC* dc, const POINT c[4], int isDouble);
    void DrawOutlinePolygon(CDC* dc, const POINT* points, int count, int isDouble);
    // One polygon or circle filled and outlined, or made the region.
    void DrawPolygonShape(CDC* dc, const POINT* points, int count, bool fill);
    void DrawCircleShape(CDC* dc, int cx, int cy, int r);
    void SetRegion(HRGN region);
    // Within 100000 pixels either way: a damaged record's gap must not
    // overflow the shapes' integer arithmetic.
    double DeviceGap() const
    {
        const double g = gap_ / 25.4 * dpi_;
        return std::isfinite(g) ? std::clamp(g, -1e5, 1e5) : 0;
    }

    int kind_ = 0;
    ArcPen pen_;
    int32_t fillColor_ = 0;
    int dpi_ = 96;
    double gap_ = 1.5;
    uint8_t alpha_ = 0;
    double scale_ = 1.0;
    RenderParams* params_ = nullptr;
    TextBoxValue record_;
    ZuGdi* gdi_ = nullptr;
    HRGN region_ = nullptr;
    int regionMode_ = 0;
    bool drawing_ = false;  // a pen and brush are selected for a shape
};

bool IsBoxShapeKind(int kind);
bool LPointEqual2D(const POINT& a, const POINT& b);
