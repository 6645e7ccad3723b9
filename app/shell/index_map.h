#pragma once
// The index map: a small overview of the chart in a docking bar of the
// main frame that shows where the main view is and moves the main view
// when its frame is dragged. Two ways of showing it (IndexMap/CJBK):
//
//  - live chart (1, the default): the chart painted again around the main
//    view's centre, zoomed out by a factor, dimmed outside the main view's
//    frame;
//  - image (0): the project's index image (or a plain rectangle for the
//    chart's extent) with the main view's frame drawn over it as a polygon,
//    shrunk to a marker square with a cross hair when it is small.
//
// The window has no project of its own: it shows the main view's document.
// Dragged frames are drawn over the window's last picture; the chart is
// painted again only when the main view changed.

#include <QtCore/QElapsedTimer>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>
#include <array>
#include <memory>

#include "app/shell/kiv2_view.h"
#include "platform/core/value_types.h"
#include "util/gfx/zu_matrix.h"
#include "util/core/zu_types.h"
#include "util/ui/zu_bars.h"

class CDC;
class QTimer;

// The main view's place in the live-chart overview.
struct IndexOverview {
    ViewPos pos;       // centre (the main view's), width and height
    RECT frame{};      // the main view's frame in window pixels
    double scale = 0;  // the overview's scale denominator
};

class IndexWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr COLORREF kHatchGrey = 0xC0C0C0;
    static constexpr COLORREF kLightGrey = 0xC0C0C0;
    // The live-chart drag frame and the image-mode drag polygon.
    static constexpr COLORREF kLiveDragColour = 0x808080;
    static constexpr COLORREF kImageDragColour = 0xFF80FF;
    static constexpr COLORREF kExtentColour = 0xFF0000;
    static constexpr int kCursorOverFrame = 9303;
    // The largest scale denominator the overview reaches.
    static constexpr double kMaxOverviewScale = 19999999;

    explicit IndexWnd(QWidget* parent = nullptr);
    ~IndexWnd() override;

    // Copied from the bar when it creates the window.
    void SetCrossHairMode(int mode) { crossHair_ = mode; }
    void SetPenWidth(int width) { penWidth_ = width; }
    void SetPenColor(COLORREF colour) { penColour_ = colour; }
    void SetMarkerHalfSize(int size) { markerHalf_ = size; }
    int GetCrossHairMode() const { return crossHair_; }
    int GetPenWidth() const { return penWidth_; }
    COLORREF GetPenColor() const { return penColour_; }
    int GetMarkerHalfSize() const { return markerHalf_; }
    bool IsLiveChart() const { return liveChart_; }
    void SetLiveChart(bool on) { liveChart_ = on; }
    bool IsReady() const { return ready_; }

    // The main view whose document is shown (default: the frame's active
    // view).
    void SetMainView(CKiv2View* view) { mainView_ = view; }
    CKiv2View* MainView() const;

    // World and window points; 0 while the window is not ready.
    virtual int WindowToWorld(const POINT& point, _FPOINT& out) const;
    virtual int RectToWindow(const ZuRotRect& rect, POINT out[4]) const;
    virtual int WorldToWindow(const _FPOINT& point, POINT& out) const;

    // Fits the chart's extent (or the index image) around the main view's
    // position into the window; 1 when the window is ready.
    int Layout(int fitImage);
    const ViewPos& GetIndexView() const { return indexView_; }
    const FRect& GetWindowRect() const { return windowRect_; }

    // The live-chart overview of the main view in a client rectangle;
    // false while the main view has no scale.
    static bool ComputeOverview(const CKiv2View& main, const FRect& client, double factor,
                                IndexOverview& out);
    // The overview of the main view in this window; false without one.
    bool LiveOverview(IndexOverview& out) const;
    // Paints the overview into the image (filled light grey first).
    void DrawOverview(QImage& image);
    // While the main view keeps moving the overview's chart is painted
    // anew at most this often; between, the last one moves with it.
    static constexpr int kOverviewRefreshMs = 200;
    // The image mode's picture.
    void DrawImageMode(QImage& image);
    // The window's picture as the last paint made it.
    const QImage& GetPicture() const { return picture_; }
    int GetChartPaints() const { return chartPaints_; }
    // The chart is painted anew at the next paint (the document's look
    // changed: night mode, information level, layers).
    void InvalidatePicture()
    {
        pictureValid_ = false;
        overviewChart_ = QImage();
        update();
    }

    // Image mode: the frame polygon (closed) and whether it is drawn as is.
    const std::array<POINT, 5>& GetFramePolygon() const { return frame_; }
    // The main view's corners are more than the marker half size + 1
    // apart (else the frame is drawn as the marker square).
    bool FrameIsLarge() const { return frameLarge_; }
    static bool CornersApart(const std::array<POINT, 5>& corners, double limit);
    bool HitFrame(const QPoint& point) const;
    bool IsDragging() const { return dragging_; }

    // The handlers, with window points.
    void OnLButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnLButtonUp(const QPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ViewDocument* Document() const;
    void FillHatch(QImage& image) const;
    // The picture for the current state, drawn anew.
    void Render();
    // The overview's chart into the image, filled light grey first.
    void DrawOverviewChart(QImage& image, const IndexOverview& ov);
    // The dimming outside the main view's frame, and its outline; within
    // `area` alone when one is given.
    void DrawOverviewFrame(QImage& image, const IndexOverview& ov, const QRegion& area = QRegion()) const;
    // The bounds of the pixels of `image` other than `background`.
    static QRect ContentOf(const QImage& image, QRgb background);
    // What differs from the dimmed background in a picture whose chart's
    // pixels lie in `content`: they, and the frame with its outline.
    QRegion ShownArea(const QRect& content, const IndexOverview& ov) const;
    // The live frame's outline width in pixels.
    static int FramePenPixels(int dpi);
    // The live chart's picture: the last chart moved (and stretched a
    // little) to the overview when it was painted a refresh ago at most
    // (the strips it uncovers in its background until then); false to draw
    // it anew. `area`: what it drew.
    bool ShiftOverview(const IndexOverview& ov, QRegion& area);
    // The image-mode frame polygon from the main view's corners; false
    // without a view position.
    bool BuildFrame();

    int crossHair_ = 0;
    int penWidth_ = 2;
    COLORREF penColour_ = 255;
    int markerHalf_ = 4;
    bool liveChart_ = true;
    bool ready_ = false;
    int fitImage_ = 0;
    std::unique_ptr<ZuViewTransform> transform_;
    bool transformValid_ = false;
    ViewPos indexView_;
    ViewPos viewCopy_;
    FRect windowRect_;
    QSize laidOut_;
    std::array<POINT, 5> frame_{};
    bool squareFrame_ = false;
    bool frameLarge_ = false;
    bool dragging_ = false;
    QPoint dragStart_;
    QPoint dragCurrent_;
    QPointer<CKiv2View> mainView_;
    QImage picture_;
    bool pictureValid_ = false;
    int chartPaints_ = 0;
    // The last overview chart without its frame, the overview it shows and
    // when it was painted; the timer paints the chart anew a refresh after.
    QImage overviewChart_;
    QRgb overviewBackground_ = 0xFFC0C0C0;
    QRect overviewContent_;  // its pixels other than its background
    // What the picture shows other than the dimmed background.
    QRegion shownArea_;
    bool pictureIsOverview_ = false;  // the picture shows the overview as drawn last
    IndexOverview overviewShown_;
    QElapsedTimer overviewClock_;
    QTimer* overviewTimer_ = nullptr;
};

class IndexMapBar : public ZuDockingBar {
    Q_OBJECT
public:
    // The bar repaints itself when it receives this message.
    static constexpr uint32_t kRepaintMessage = 0x505;
    static constexpr int kWindowId = 100;

    explicit IndexMapBar(QWidget* parent = nullptr);

    // The main view moved, zoomed or turned: the window lays out anew, or
    // the bar hides itself without a chart (AutoHideF). The layout's result.
    virtual int OnViewChanged(CKiv2View* view);
    int ViewChangeCount() const { return viewChanges_; }
    IndexWnd* GetIndexWnd() const { return wnd_; }

    // Marker half size of a MinW setting: half of it, within 2..10.
    static int MarkerHalfSize(int minW);
    // IndexMap/Show and IndexMap/Factor.
    static int GetShowSetting();
    static void SetShowSetting(int show);
    static double GetFactorSetting();
    static void SetFactorSetting(double factor);

    int GetMinW() const { return minW_; }
    int GetCrossHair() const { return crossHair_; }
    int GetFitImage() const { return fitImage_; }
    int GetAutoHide() const { return autoHide_; }

    // No pane menu over the index map.
    bool OnShowControlBarMenu(QPoint globalPos) override;

protected:
    bool event(QEvent* event) override;

private:
    IndexWnd* wnd_ = nullptr;
    int minW_ = 8;
    int crossHair_ = 1;
    int penWidth_ = 2;
    COLORREF penColour_ = 255;
    int fitImage_ = 1;
    int autoHide_ = 1;
    int viewChanges_ = 0;
};
