#pragma once
// What the map view needs of its document, its compass and the active
// mouse tool: small interfaces that the document, the navigation bars and
// the mouse tools implement as they join.

#include "platform/core/value_types.h"
#include "util/gfx/zu_types.h"

class CDC;
class CKiv2View;
class Kiv2QemPaint;
class QemMgr;

// The view's document.
class ViewDocument {
public:
    virtual ~ViewDocument() = default;
    // The chart project, or null.
    virtual QemMgr* GetQemMgr() = 0;
    // The chart project is open and not empty.
    virtual bool IsReady() = 0;
    // Copies the display state (night mode, marks, routes, ship) into a painter.
    virtual void SetupPainter(Kiv2QemPaint& painter) = 0;
    // Hands the document's flag marks to a painter.
    virtual void DrawFlagMarks(Kiv2QemPaint& painter) = 0;
    // Magnetic declination (degrees, east positive) at a world point.
    virtual double GetMagneticDeclination(const _FPOINT& at) = 0;
    // The source chart scale at a world point: the "縮尺レベル" of the index
    // slot's polygon there; 0 when none.
    virtual double GetSourceChartScale(const _FPOINT& at) = 0;
};

// The compass drawn over the map.
class CompassBar {
public:
    virtual ~CompassBar() = default;
    virtual void SetView(CKiv2View* view) = 0;
    // Direction in degrees, clockwise from north.
    virtual void SetAngle(double degrees) = 0;
    virtual void Draw(CDC* dc, const RECT& square, int dpi) = 0;
};

// The active mouse tool's paint hooks.
class ViewTool {
public:
    virtual ~ViewTool() = default;
    virtual void BeforePaint(CKiv2View* view) = 0;
    virtual void AfterPaint(CKiv2View* view) = 0;
};
