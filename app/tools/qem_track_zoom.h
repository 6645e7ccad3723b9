#pragma once
// The zoom and pan tool: zoom in by a click or a dragged rectangle (mode
// 0), zoom out at a point (1), centre on points (2), drag the picture of
// the chart and pan once at the release (3), place a prepared view area
// (4) and pan live while dragging (5). The mode is the tool parameter.

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <memory>

#include "app/tools/qem_track.h"

class QTimer;

class QemTrackZoom : public QemTrackMiddleAsLeft {
public:
    static constexpr int kLevel = 3;
    static constexpr int kToolCode = 11000;
    // Below this many pixels apart in x or in y a zoom-in drag is a click.
    static constexpr double kClickPixels = 4;
    enum Mode { kZoomIn = 0, kZoomOut = 1, kCentre = 2, kDragCopy = 3, kPlace = 4, kLivePan = 5 };

    QemTrackZoom();
    ~QemTrackZoom() override;

    void Start() override;
    void End() override;
    void OnEscape() override;
    int GetToolCode() override { return kToolCode; }
    int AllowsHoverTip() override { return 0; }
    void OnMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnLButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&) override { OnEscape(); }
    void Draw(CKiv2View* view, const _FPOINT& point, int erase) override;

    // The action of the mode with two world points (one-point actions pass
    // the same point twice).
    void Apply(const _FPOINT& p1, const _FPOINT& p2);
    // The inverted frame band inside the rectangle of the two points.
    void DrawDragFrame(CKiv2View* view, const _FPOINT& p1, const _FPOINT& p2);
    // The band around a world width x height centred on the point.
    void DrawCenteredFrame(CKiv2View* view, const _FPOINT& centre, double width, double height);
    // Pixels between the client positions of (0, 0) and (length, 0), or
    // (0, length).
    static double WorldLengthToPixels(CKiv2View* view, double length, int alongX);
    // ZoomStep of the environment; 1 or less counts as 2.
    static double ZoomFactor();

    const _FPOINT& GetDragStart() const { return dragStart_; }
    bool IsOneShot() const { return oneShot_ != 0; }

    // The shortest time between two frames of the live pan: one refresh of
    // the view's screen.
    static int FrameIntervalMs(const CKiv2View* view);

private:
    void Prepare();
    // A live pan's frame of the view as it is now: painted at once, or at
    // the next refresh when one was painted less than a refresh ago (the
    // moves in between only move the view); due: that refresh has come.
    void PaintPanFrame(CKiv2View* view, bool due = false);

    _FPOINT dragStart_;
    // Whether dragStart_ holds a point at all: a release without one
    // applies nothing.
    bool dragSet_ = false;
    QImage panImage_;
    ViewPos placeViewPos_;
    int32_t centering_ = 0;
    uint8_t savedScrollSwitch_ = 0;
    bool scrollSwitchSaved_ = false;
    int32_t panning_ = 0;
    int32_t oneShot_ = 0;
    uint32_t frameTick_ = 0;  // the host's tick of the last frame
    bool frameTickSet_ = false;
    std::unique_ptr<QTimer> frameTimer_;
    QPointer<CKiv2View> frameView_;
};
