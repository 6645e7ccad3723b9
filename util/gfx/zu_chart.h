#pragma once
// The thematic charts that the renderer places on the map for an element:
// a pie (flat or a tilted solid with a side wall) and bars (side by side or
// stacked, upright or lying, flat boxes, 3-D boxes or cylinders). A chart
// is configured once, then for each element given its values, asked for
// its size and drawn at an anchor, with plain GDI or, given a `ZuGdi`,
// anti-aliased with gradient fills. No texts are drawn.
//
// Colours are int32: low 24 bits a COLORREF (0x00BBGGRR), top byte the
// alpha of anti-aliased drawing (255 opaque). Drawing restores every object
// it selects and deletes every one it makes.

#include <cstdint>
#include <vector>

#include "platform/gfx/gdi_types.h"

class CDC;
class ZuGdi;

class ZuBaseChart {
public:
    // Anchor flags of Draw: x, y is the top-left corner unless told.
    enum Anchor { kCentreX = 1, kRight = 2, kCentreY = 4, kBottom = 8 };
    // Value transforms.
    enum Transform { kAddOffset = 0, kReciprocal = 1, kSquareRoot = 2, kLn = 3, kLog10 = 4 };

    ZuBaseChart();
    virtual ~ZuBaseChart() = default;
    ZuBaseChart(const ZuBaseChart&) = delete;
    ZuBaseChart& operator=(const ZuBaseChart&) = delete;

    // Kept items keep their contents, new ones are 0.
    void SetCount(int n);
    int GetCount() const { return count_; }
    void SetOutlinePen(const LOGPEN& pen) { pen_ = pen; }
    // Multiplies transformed values when above 0.
    void SetScale(double scale) { scale_ = scale; }
    void SetTransform(int mode, double offset);
    // Ignored outside 0..count-1.
    void SetValue(int index, double v);
    // An index outside 0..count-1 sets every item's colour.
    void SetColor(int index, int32_t colour);
    double GetValueTotal() const;
    double GetRawValue(int index) const;

    // Width and height of everything drawn, the outline included; 1 when
    // known (0 in the base).
    virtual int GetSize(int* width, int* height);
    virtual int Draw(CDC* dc, ZuGdi* gdi, int x, int y, int anchor);

protected:
    // The top-left corner of a box of that size at the anchor.
    static void Place(int width, int height, int x, int y, int anchor, int& left, int& top);

    int count_ = 0;
    std::vector<int32_t> colours_;
    LOGPEN pen_;
    int mode_ = kAddOffset;
    double offset_ = 0;
    double scale_ = 0;
    std::vector<double> values_;
    std::vector<double> raw_;
};

class ZuPieChart : public ZuBaseChart {
public:
    void SetFixedSize(int on) { fixedSize_ = on; }
    // Degrees clockwise from 12 o'clock.
    void SetStartAngle(double degrees) { startAngle_ = float(degrees); }
    // Depth in device units; tilt in degrees, kept as its remainder by 90.
    void SetSolid(double depth, double tilt, double sideShade);
    double GetRawTotal() const;
    double GetRadius() const;
    float GetTilt() const { return tilt_; }

    int GetSize(int* width, int* height) override;
    // Nothing is drawn for no items or raw values summing to 0 or less.
    int Draw(CDC* dc, ZuGdi* gdi, int x, int y, int anchor) override;

private:
    struct Sizes {
        int outerW = 0, outerH = 0, innerW = 0, innerH = 0;
        double extra = 0;
    };
    Sizes CalcSize() const;

    float startAngle_ = 0;
    float depth_ = 0;
    float tilt_ = 0;
    float sideShade_ = 0.6f;
    int fixedSize_ = 0;
};

class ZuBarChart : public ZuBaseChart {
public:
    void SetHorizontal(int on) { horizontal_ = on; }
    void SetIncludeNegative(int on) { includeNegative_ = on; }
    void SetCylinder(int on) { cylinder_ = on; }
    void SetStacked(int on) { stacked_ = on; }
    void SetDepth(double depth, double sideShade)
    {
        depth_ = float(depth);
        sideShade_ = float(sideShade);
    }
    void SetBarSize(double width, double gap)
    {
        barWidth_ = float(width);
        gap_ = float(gap);
    }
    // 0 for an index out of range.
    double GetValue(int index) const;

    int GetSize(int* width, int* height) override;
    int Draw(CDC* dc, ZuGdi* gdi, int x, int y, int anchor) override;

private:
    // Size and the extent reserved for negative values beside the baseline.
    void CalcSize(int& width, int& height, int& negative) const;

    int horizontal_ = 0;
    int includeNegative_ = 1;
    int cylinder_ = 1;
    int stacked_ = 0;
    float barWidth_ = 24;
    float gap_ = 8;
    float depth_ = 0;
    float sideShade_ = 0.6f;
};
