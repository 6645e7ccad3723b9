#pragma once
// The floating scale bar over the map: a small child window showing the
// bar of the map's present scale, which the user drags anywhere with the
// left button and which resizes itself, keeping its bottom edge and its
// centre, whenever the scale changes. Its look and its preferred length
// come from the settings section "ScaleBar"; the preferred length is
// written back when the window goes.

#include <QtWidgets/QWidget>

#include "util/gfx/zu_scale_bar.h"

class ZuScaleBarWindow : public QWidget {
public:
    explicit ZuScaleBarWindow(QWidget* parent);
    ~ZuScaleBarWindow() override;

    // Ground metres per device pixel: recomputes the bar and resizes the
    // window (only while it has a parent).
    virtual void SetScale(double scale);

    ZuScaleBar& Bar() { return bar_; }
    const ZuScaleBar& Bar() const { return bar_; }
    bool IsDragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    ZuScaleBar bar_;
    bool dragging_ = false;
    QPoint grab_;
};
