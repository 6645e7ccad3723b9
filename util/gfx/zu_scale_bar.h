#pragma once
// The graduated distance bar for a ground distance per device pixel: a bar
// length of whole steps (1, 2, 3, 4, 5 or 10 divisions of a power-of-ten
// unit in millimetres, metres or kilometres), its ticks in one of several
// styles, and the labels of its ends and, where they fit, its divisions.
// Its look comes from the settings section "ScaleBar", read once by the
// constructor. The renderer draws scale-bar pictures with DrawInRect and
// its own scale bar with DrawTicks; the floating window of util/ui shows
// one over the map.

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "platform/gfx/gdi_objects.h"

class CDC;

class ZuScaleBar {
public:
    enum UnitType { kMillimetres = 0, kMetres = 1, kKilometres = 2 };
    static constexpr COLORREF kNoColour = 0xFFFFFFFF;

    ZuScaleBar();
    virtual ~ZuScaleBar() = default;

    // "RGB(255,0,0)", "255 0 0" or "255,0,0": red, green and blue, each
    // clamped to 0..255; missing or unreadable components are 0.
    static COLORREF ParseColor(const QString& text);

    // The nice bar for a ground length in metres: unit type, unit value
    // (metres per division) and divisions; sets valid, or clears it for a
    // length below 1 mm.
    void ComputeNiceLength(double metres, int* unitType, double* unitValue, int* divisions);
    // Pixels of the bar computed for `length` pixels at `scale` metres per
    // pixel, plus the margin; with fixed divisions, units are made smaller
    // until the bar is at most maxStretch times the length (or cannot
    // shrink further). The results are kept for Draw.
    int FitBar(int length, double scale, int margin);

    // Fits the bar into the rectangle (narrowed to the bar, symmetrically)
    // and draws it; nothing unless valid. `background` null: the settings
    // decide.
    void DrawInRect(CDC* dc, RECT* rect, double scale, int dpi, HBRUSH background);
    void Draw(CDC* dc, const RECT& rect, int unitType, double unitValue, int divisions, double scale, int dpi,
              HBRUSH background);
    // The bar body and ticks. style: units digit 2 ticks at every division
    // and a middle line, 3 end ticks and the middle line, 0 a ladder (ticks,
    // middle and bottom lines), others alternating black and white boxes;
    // tens digit 1 subdivides a first division of a one- or two-division
    // bar into tenths (and leaves out ticks 6 to 9 of a ten-division ladder).
    // x(i) = trunc(xs + i x unit / scale + 0.5); the bar spans y - h to y + h.
    static void DrawTicks(int style, int xs, int y, CDC* dc, int divisions, double unit, double scale, int h,
                          int labelsFit);

    // ---- the results and settings ----
    bool IsValid() const { return valid_; }
    void SetValid(bool on) { valid_ = on; }
    int GetUnitType() const { return unitType_; }
    double GetUnitValue() const { return unitValue_; }
    int GetDivisions() const { return divisions_; }
    double GetScale() const { return scale_; }
    void SetStoredScale(double scale) { scale_ = scale; }
    int GetMode() const { return mode_; }
    int GetFixedDivisions() const { return fixedDivisions_; }
    double GetMaxStretch() const { return maxStretch_; }
    int GetPreferredLength() const { return preferredLength_; }
    void SetPreferredLength(int pixels) { preferredLength_ = pixels; }
    bool IsTransparent() const { return transparent_; }
    COLORREF GetLineColor() const { return lineColor_; }
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF GetBackColor() const { return backColor_; }
    const LOGFONTW& GetFont() const { return font_; }
    // The label texts of the present results: end label and unit text.
    QString EndLabel() const;
    QString UnitText() const;

private:
    double LabelUnit(int unitType, double unitValue) const;

    int mode_ = 0;
    int fixedDivisions_ = 0;
    double maxStretch_ = 1.2;
    int preferredLength_ = 200;
    double scale_ = 1.0;
    double unitValue_ = 0;
    int unitType_ = kMetres;
    int divisions_ = 0;
    bool valid_ = false;
    bool transparent_ = false;
    COLORREF lineColor_ = 0;
    COLORREF textColor_ = 0;
    COLORREF backColor_ = kNoColour;
    LOGFONTW font_;
};
