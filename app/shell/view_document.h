#pragma once
// What the map view needs of its document, its compass and the active
// mouse tool: small interfaces that the document, the navigation bars and
// the mouse tools implement as they join.

#include <QtCore/QStringList>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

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
    // The route hit in a world rectangle (the context menu's pick): 1 with
    // the route, the position in it and the waypoint (-1 each for none).
    // Nothing is hit until the document keeps routes.
    virtual int HitRoute(const FRect& /*pick*/, int& route, int& position, int& wayPoint)
    {
        route = position = wayPoint = -1;
        return 0;
    }
    // The user mark in a world rectangle, or -1.
    virtual int FindUserMark(const FRect& /*pick*/) { return -1; }
    // The zoom and pan tool with the arguments and mode (4 started).
    virtual int StartZoomTool(const QStringList& /*args*/, int /*mode*/) { return -2; }
    // A document command by id with its arguments (0 without handler).
    virtual int RunCommand(UINT /*id*/, const QStringList& /*args*/) { return 0; }
};

// The compass drawn over the map.
class CompassBar {
public:
    virtual ~CompassBar() = default;
    virtual void SetView(CKiv2View* view) = 0;
    // Direction in degrees, clockwise from north.
    virtual void SetHeading(double degrees) = 0;
    virtual void Draw(CDC* dc, const RECT& square, int dpi) = 0;
};

// The active mouse tool's paint hooks.
class ViewTool {
public:
    virtual ~ViewTool() = default;
    virtual void BeforePaint(CKiv2View* view) = 0;
    virtual void AfterPaint(CKiv2View* view) = 0;
};
