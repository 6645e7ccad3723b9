#pragma once
// The map views' side of the mouse tools: while a tool of a view's
// document is active, the view's mouse, hover, key and paint events go to
// it (a left button with Ctrl counts as the middle one; a plain left
// double click stays with the view), and the function keys of the whole
// program are offered to it first. A paint that covers only figure
// regions while the view shows the same chart is served from the view's
// last picture; any other paint is the view's own, with the tool's paint
// hooks around it and its figure drawn over the result.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtGui/QRegion>

#include "app/shell/kiv2_view.h"

class QTimer;

class TrackViewFilter : public QObject {
    Q_OBJECT
public:
    // Hover time of the views (ms).
    static constexpr int kHoverMs = 750;

    static TrackViewFilter& Instance();
    // Routes the view's events (once per view).
    static void Attach(CKiv2View* view);
    // The region of the view needs repainting for a figure only.
    static void MarkFigure(CKiv2View* view, const QRegion& region);
    // Paints served from the views' pictures, without the chart.
    static int FigurePaints();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the view showed at its last full paint.
    struct Shown {
        ViewPos pos;
        double scale = 0;
        double rotation = 0;
        QSize size;
        bool ready = false;
        bool blank = false;
        bool cached = false;
        const void* project = nullptr;
        bool operator==(const Shown& o) const;
    };
    struct ViewState {
        QRegion pending;
        Shown shown;
        bool painted = false;
        QTimer* hover = nullptr;
        unsigned flags = 0;
        QPoint local;
    };

    TrackViewFilter() = default;
    static Shown ShownBy(CKiv2View* view);
    bool OnPaint(CKiv2View* view, QEvent* event);
    bool OnMouse(CKiv2View* view, QEvent* event);
    bool OnKey(CKiv2View* view, QEvent* event);
    void OnHover(CKiv2View* view);

    QHash<CKiv2View*, ViewState> views_;
    bool appFilter_ = false;
    int figurePaints_ = 0;
};
