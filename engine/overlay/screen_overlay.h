#pragma once
// Screen-fixed pictures drawn over the finished map (the attribution images
// that tile sources add while they draw, and the project's own): the
// drawing-overlay subsystem's items answer the painter through this.

#include <vector>

#include "util/core/zu_types.h"

class CDC;
class QemPaint;
class ZuGdi;

class ScreenOverlayItem {
public:
    virtual ~ScreenOverlayItem() = default;
    virtual bool IsOn() const = 0;
    virtual bool IsShownAt(double scaleDenominator) const = 0;
    // The painter's look (the night look) as a turn of each colour; null
    // for the item's own colours.
    using ColourLook = COLORREF (*)(COLORREF);
    // Into the device rectangle; factor is the device's dots per inch / 96.
    virtual void Draw(CDC* dc, ZuGdi* gdi, const FRect& device, double factor, QemPaint* paint,
                      ColourLook look) = 0;
    // The box Draw covers in the device rectangle, where the item knows it
    // (what else is placed over the chart keeps clear of it).
    virtual bool Bounds(const FRect& /*device*/, double /*factor*/, FRect& /*out*/) const { return false; }
};

// Items are not owned: their source keeps them for the paint's life.
using ScreenOverlayList = std::vector<ScreenOverlayItem*>;
