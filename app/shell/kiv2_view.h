#pragma once
// The map view: the frame's central widget that shows the document's chart
// project. It keeps what it shows as a world rectangle in the data units of
// the current layer, a client rectangle in pixels, a rotation and the
// world-to-device transform built from them; every change of the view is
// made visible through the one Redraw. Painting runs one application
// painter per paint into a back buffer image, which with the display
// mode's IndirectDraw stays cached until the next Redraw.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "app/shell/view_document.h"
#include "engine/paint/label_space.h"
#include "platform/core/value_types.h"
#include "util/gfx/zu_matrix.h"
#include "util/core/zu_types.h"

class CCmdUI;
class CDC;
class CMainFrame;
class QMenu;
class QPainter;
class QTimer;
class CoordInfo;
class QScrollBar;
class QemLayer;
class QemMgr;
class QemImage;
class WinPrintInfo;
class ZuToolTip;
struct _ITEMID;

// The view's position record: centre, size and angle of the shown world
// rectangle; zeroed means no position.
struct ViewPos : ZuRotRect {
    void Clear() { *this = ViewPos(); }
};

class CKiv2View : public QWidget {
    Q_OBJECT
public:
    // Scroll codes of the bars and the arrow keys.
    enum ScrollCode {
        SB_LINELEFT = 0,
        SB_LINEUP = 0,
        SB_LINERIGHT = 1,
        SB_LINEDOWN = 1,
        SB_PAGELEFT = 2,
        SB_PAGEUP = 2,
        SB_PAGERIGHT = 3,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_ENDSCROLL = 8,
    };
    static constexpr int kScrollUnits = 100000;
    static constexpr int kCompassSize = 150;
    static constexpr COLORREF kStartupBackground = 0xFFDEC0;
    static constexpr COLORREF kCautionRed = 0x0000FF;
    static constexpr COLORREF kNavy = 0x800000;
    static constexpr COLORREF kDarkRed = 0x000080;
    static constexpr COLORREF kBlue = 0xFF0000;

    explicit CKiv2View(QWidget* parent = nullptr);
    ~CKiv2View() override;

    // ---- document and state ----
    void SetDocument(ViewDocument* doc) { doc_ = doc; }
    ViewDocument* GetDocument() const { return doc_; }
    // The frame whose status panes the view writes (default: its window).
    void SetMainFrame(CMainFrame* frame) { frame_ = frame; }
    CMainFrame* GetMainFrame() const;
    bool IsReady() const;
    QemMgr* GetQemMgr() const;
    bool IsProjectOpen() const { return GetQemMgr() != nullptr; }
    QemLayer* GetCurLayer() const;
    void SetAttaching(bool on) { attaching_ = on; }
    bool IsAttaching() const { return attaching_; }
    bool IsPainting() const { return painting_; }
    // One paint of the view at a time. A paint lets events through (the
    // progress, a fetch's wait, the Escape key), and a paint event of the
    // view handled there is put off: its region is painted once the open
    // paint has ended. Whatever dispatches a paint event of the view (an
    // event filter that paints around it) holds a scope for it; the view's
    // own paint inside the same event shares that scope.
    class PaintScope {
    public:
        PaintScope(CKiv2View& view, QPaintEvent* event);
        ~PaintScope();
        PaintScope(const PaintScope&) = delete;
        PaintScope& operator=(const PaintScope&) = delete;
        // False: another paint is open; draw nothing on the view.
        bool entered() const { return entered_; }

    private:
        CKiv2View& view_;
        bool entered_ = false;
        bool owner_ = false;
    };
    // Whether the paint event being handled may still open a painter on the
    // view (a repaint of the window let through inside it ends it); when it
    // may not, its region is painted again after it.
    bool PaintEventOpen();
    bool IsBlank() const { return blank_; }
    bool IsTransformValid() const { return transformValid_; }
    // The start-up hold of the data load: Redraw does nothing while above 0.
    static void SetStartupHold(int hold);
    // A view position as the renderer takes it (the size of a longitude/
    // latitude view in metres at its centre).
    static ViewPos RendererView(QemMgr* project, const ViewPos& pos);
    static int GetStartupHold();
    // The active mouse tool when it works on this view's document, else
    // null. The mouse tools' library answers through the finder installed
    // at start-up; it also routes the view's events to the tool and wraps
    // the view's paints with the tool's paint hooks.
    using ToolFinder = std::function<ViewTool*(const CKiv2View&)>;
    static void SetToolFinder(ToolFinder finder);
    ViewTool* GetActiveTool() const;
    bool HasActiveTool() const { return GetActiveTool() != nullptr; }
    const ViewPos& GetZoomTarget() const { return zoomTarget_; }
    void SetZoomTarget(const ViewPos& pos) { zoomTarget_ = pos; }

    // ---- redraw and painting ----
    void Redraw(int updateNow);
    // Only what moves over the chart changed (the own ship and its track,
    // the AIS targets, the marks and routes a position update checks): the
    // kept chart picture is shown again with them drawn anew over it.
    void RedrawMoving(int updateNow);
    // A frame of a live pan, painted now: the kept chart picture shifted by
    // the view's move and only the strips that came into view painted. Its
    // labels and the marks fixed to the window (scale bar, compass) move
    // with it until the next Redraw, or a pause in the pan, paints the
    // whole chart; a move that is no whole-pixel shift is such a redraw.
    void RedrawPanFrame();
    // The kept picture is a pan frame's, waiting for its whole paint.
    bool IsPictureProvisional() const { return provisional_; }
    // While a live pan holds the view, a change of the view paints nothing
    // of itself: the pan paints its frames (RedrawPanFrame), one a refresh
    // of the screen, and a Redraw still paints. The index map and the
    // view's status texts follow the view's frames, not each move.
    void SetPanHold(bool hold);
    bool IsPanHeld() const { return panHold_; }
    // One paint of the given widget rectangle (the paint event's).
    void OnPaint(const QRect& rect);
    // dc null: the back buffer; rect null: the whole client rectangle.
    void DrawMap(CDC* dc, const RECT* rect, int option);
    void RenderToDC(CDC* dc, ViewDocument* doc, int width, int height, int option, int flags);
    void DrawStartupBackground(CDC* dc);
    BOOL OnEraseBkgnd(CDC* dc);
    // The blank state (start-up background in place of the map).
    intptr_t OnBlankMessage(int blank);
    // The back buffer the paints draw into (what the window shows), in
    // window order.
    const QImage& GetFrameImage() const;
    bool HasCachedImage() const { return cacheValid_ && !cached_.isNull(); }
    // Paints since construction (for the tests of the paint path).
    int GetPaintCount() const { return paintCount_; }
    // The labels and point symbols the last paint of the window drew (its
    // chart and what moves over it), and those of the last printed chart,
    // in their devices' pixels: what a reader of the chart sees apart.
    const LabelSpace& GetDrawnLabels() const { return drawnSpace_; }
    const LabelSpace& GetPrintedLabels() const { return printedSpace_; }
    // The splash picture (none: only the background colour and the text).
    void SetSplashPicture(const QImage& picture) { splash_ = picture; }

    // ---- compass ----
    // Makes the compass every new view owns (installed at start-up by the
    // program, which links the navigation library); none without it.
    using CompassFactory = std::function<std::unique_ptr<CompassBar>()>;
    static void SetCompassFactory(CompassFactory factory);
    void SetCompass(std::unique_ptr<CompassBar> compass);
    CompassBar* GetCompass() const { return compass_.get(); }
    int ShowCompass(int show);
    bool IsCompassShown() const { return compassShown_; }
    void SetCompassMagnetic(bool on) { compassMagnetic_ = on; }
    void UpdateCompass();

    // ---- geometry: queries ----
    int GetViewPos(ViewPos& out) const;
    int GetViewBounds(FRect& out) const;
    int GetClientRectD(FRect& out) const;
    double GetScale() const { return scale_; }
    double GetRotation() const { return rotation_; }
    int QueryScale(double& out) const;
    int WorldToDevice(const _FPOINT& world, _FPOINT& out) const;
    int DeviceToWorld(const _FPOINT& device, _FPOINT& out) const;
    int WorldToClient(const _FPOINT& world, POINT& out) const;
    int ClientToWorld(const POINT& point, _FPOINT& out) const;
    int GetRectCorners(const ZuRotRect& rotRect, _FPOINT out[4]) const;
    double PixelsToWorld(double pixels, int alongX) const;
    int PixelSizeInWorld(double pixels, _FPOINT& out) const;
    double WorldToPixels(double length, int alongX) const;
    const ZuViewTransform& GetTransform() const { return *transform_; }

    // ---- geometry: scale ----
    // The scale denominator of pos on client for the layer (dpi <= 0: the
    // screen's); 0 when it cannot be had.
    static int CalcScaleDenomi(QemLayer* layer, const ViewPos& pos, const FRect& client, double& out,
                               int dpi);
    // pos's width and height for the scale; 0 on failure.
    static int CalcExtentForScale(QemLayer* layer, ViewPos& pos, const FRect& client, double scale, int dpi);
    double CalcScale();
    int CalcExtent(ViewPos& pos, const FRect& client, double scale, int dpi) const;
    int CalcExtentOnClient(ViewPos& pos, double scale) const;

    // ---- geometry: changes ----
    int SetViewPos(const ViewPos& pos, int flags);
    void ApplyViewPos(int flags);
    void UpdateTransform();
    // Paints what a held pan kept waiting for its frame: the status texts it
    // changed and the index map's view.
    void CatchUpPanPaints();
    void SetClientRect(const FRect& rect, int keepScale, int flags);
    void FitClientRect();
    int SetScale(double scale, int dpi, int flags);
    int SetRotation(double degrees);
    int ZoomToRect(const FRect& rect, int flags);
    int WidenToMinScale(FRect& rect) const;
    int ZoomToFullExtent();
    int CenterOn(const _FPOINT& point, int flags);
    int CanZoomIn() const;
    int CanZoomOut() const;
    int ZoomIn();
    int ZoomOut();
    void PanByStep(int sx, int sy);
    void PanByFraction(double fx, double fy);
    void OnInitialUpdate();

    // ---- scroll bars ----
    void UpdateScrollBars();
    void ScrollHorz(int code);
    void ScrollVert(int code);
    intptr_t OnScrollBarMessage(intptr_t wParam, intptr_t lParam);
    uint32_t OnScaleQuery() const;
    bool AreScrollBarsShown() const { return scrollBarsShown_; }
    QScrollBar* GetHorzBar() const { return hbar_; }
    QScrollBar* GetVertBar() const { return vbar_; }

    // ---- input: mouse, wheel, keys, timers and the context menu ----
    // Timers of the view: the long press and the edge autoscroll.
    static constexpr int kLongPressTimer = 1;
    static constexpr int kAutoScrollTimer = 101;
    static constexpr int kLongPressMs = 200;
    // A left press that moves more than this many pixels (x plus y) pans
    // at once, without waiting for the long press.
    static constexpr int kDragPixels = 3;
    static constexpr int kHoverMs = 750;
    // A right button released within this time opens the context menu.
    static constexpr uint32_t kMenuClickMs = 2000;
    // Mouse flags of the handlers: the MK_ values and Alt.
    static constexpr unsigned kMkLButton = 0x1, kMkRButton = 0x2, kMkShift = 0x4, kMkControl = 0x8,
                              kMkMButton = 0x10, kMkAlt = 0x20;
    // Pixels of the pick rectangle around the context menu's point.
    static constexpr int kPickPixels = 8;
    // Cursor resource of edge zone z is kZoneCursorBase + z.
    static constexpr int kZoneCursorBase = 9310;
    // Command ids the view posts to the frame for keys without a chart.
    static constexpr UINT kReloadCommand = 57600;
    static constexpr UINT kNoActionCommand = 57601;

    // The flags with 0x20 while Alt is held.
    static unsigned AddAltFlag(unsigned flags);
    // The x and y texts of a world point as the tools read their
    // arguments: paper millimetres "%10.3f" for a paper frame, else the
    // frame's "%18.8f" form. false without current layer or conversion.
    bool FormatPointArgs(const _FPOINT& point, QStringList& out) const;
    // Edge zone 1-9 (keypad order, 0 none) of a client point; step, when
    // asked, is the pan fraction toward the point.
    static int EdgeZone(const FRect& client, double x, double y, _FPOINT* step, double m1, double m2);
    int EdgeZone(double x, double y, _FPOINT* step);
    // Edge autoscroll is on at the current scale (settings re-read after 5 s).
    bool IsLeadingScrollOn();
    bool IsAutoScrolling() const { return autoScroll_; }
    void AutoScrollStep();
    // Ends a running autoscroll: capture released, timer stopped.
    void EndAutoScroll();
    // The window-message handlers, with client points.
    void OnMouseMove(unsigned flags, const QPoint& point);
    int OnMouseHover(unsigned flags, const QPoint& point);
    int OnMouseLeave();
    void OnLButtonDown(unsigned flags, const QPoint& point);
    void OnLButtonUp(unsigned flags, const QPoint& point);
    void OnLButtonDblClk(unsigned flags, const QPoint& point);
    void OnMButtonDown(unsigned flags, const QPoint& point);
    void OnRButtonDown(unsigned flags, const QPoint& point);
    void OnRButtonUp(unsigned flags, const QPoint& point);
    // 1 handled, 0 not (the wheel is off).
    int OnMouseWheel(unsigned flags, int delta, const QPoint& point);
    // The cursor for a client point; true when the view chose one.
    bool OnSetCursor(const QPoint& point);
    // A key press (Qt key code, modifiers).
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;
    // The context menu at the menu point: the picks, then the menu.
    void ShowContextMenu();
    // The context menu's items for the current picks (the caller owns it).
    QMenu* BuildContextMenu();
    const QPoint& GetMenuPoint() const { return menuPoint_; }
    const FRect& GetPickRect() const { return pickRect_; }
    int GetSelUserMark() const { return selUserMark_; }
    int GetSelRoute() const { return selRoute_; }
    int GetSelRoutePos() const { return selRoutePos_; }
    int GetSelWayPoint() const { return selWayPoint_; }
    // The route tool's selection: route, the waypoint's position in it and
    // the waypoint (-1 none).
    void SetSelRoute(int route, int position, int wayPoint)
    {
        selRoute_ = route;
        selRoutePos_ = position;
        selWayPoint_ = wayPoint;
    }
    const QPoint& GetLastMousePoint() const { return lastMouse_; }
    // The view's commands of the document's dispatcher: 1 done, 0 not the
    // view's; the command's state.
    int OnViewCommand(UINT id);
    void OnUpdateViewCommand(CCmdUI& ui);
    // The attribute tip of a hovered point (its contents belong to the
    // printing library; none until it is installed).
    using AttrTipSource = std::function<void(CKiv2View& view, const QPoint& point)>;
    static void SetAttrTipSource(AttrTipSource source);
    void ShowAttrTip(const QPoint& point);
    // Hides the tip when forced or when it hides on its own (its auto-hide).
    void HideAttrTip(int force = 0);
    // The attribute tip's parts (kiv2_view_attr_tip.cpp): the hover's entry
    // (0 nothing shown), the search at a client point (TRUE when a tip was
    // shown), and the tip shown at a screen point for a hit: 1 shown, 0 not
    // (empty text, the tips of the hit's database are off), -1 outside the
    // tips' scale range.
    int OnHoverAttrTip(unsigned flags, const QPoint& point);
    BOOL ShowAttrTipAt(unsigned flags, const QPoint& point);
    int ShowAttrTipText(int x, int y, const QString& text, const _ITEMID& hit);
    int PopupAttrTip(int x, int y, const QString& text, const _ITEMID& hit);
    ZuToolTip* GetAttrToolTip() const { return tooltip_; }
    // The millisecond clock of the press times (a test hands in its own;
    // null restores the monotonic one).
    static void SetTickSource(std::function<uint32_t()> source);
    static uint32_t TickCount();

    // ---- status readouts ----
    // Cursor position (with a point), caution and scale to the status panes.
    void UpdateStatusTexts(const _FPOINT* point = nullptr);
    void ShowCursorPosition(const _FPOINT& point, QemMgr* project, int mode, int decimals, int zone,
                            int pane);
    // The texts, without the panes.
    static QString ScaleText(double scale);
    static QString ScaleReadoutText(double scale);
    static QString CautionText(QemMgr* project, double sourceScale, double scale);
    QString CursorPositionText(const _FPOINT& point, QemMgr* project, int mode, int decimals, int zone,
                               COLORREF& colour);
    // The first grid as the last paint drew it (type and spacing), for the
    // grid readout: painting leaves the display mode unchanged.
    void SetDrawnGrid(int type, const _FPOINT& space)
    {
        drawnGridType_ = type;
        drawnGridSpace_ = space;
    }
    int GetDrawnGridType() const { return drawnGridType_; }
    const _FPOINT& GetDrawnGridSpace() const { return drawnGridSpace_; }

    // ---- printing (kiv2_view_print.cpp) ----
    // One printed page of the view onto a device: the map area placed and
    // painted, the rest whited out, then frame, pictures, compass, template
    // or footer and credit. yOff is minus the band's top row for a band.
    BOOL DrawPrintPage(CDC* dc, int yOff, int w, int h, int dpi, const WinPrintInfo& settings);
    // `bottom`: the paper's last row in the device context's rows; a line
    // that would reach past it (a large footer size) moves up to end there.
    BOOL DrawPrintFooter(CDC* dc, const WinPrintInfo& settings, int x, int y, int dpi,
                         int bottom = std::numeric_limits<int>::max());
    // The scale denominator at which `area` fills the device rectangle.
    BOOL GetPrintScale(const ZuRotRect& area, const FRect& device, double& out, int dpi) const;
    // The printer and view part of a quick print's settings.
    BOOL GetQuickPrintDefaults(WinPrintInfo& out);
    // A one-page print job on `printer`, or the page image (BitmapPrinter).
    BOOL PrintView(CDC* printer, const WinPrintInfo& settings);
    BOOL PrintPage(CDC* dc, const WinPrintInfo& settings);
    BOOL PrintPageDirect(CDC* dc, const WinPrintInfo& settings);
    BOOL PrintPageBanded(CDC* dc, const WinPrintInfo& settings);
    BOOL OutputImage(const WinPrintInfo& settings);
    // The page of PrinterSizeX x PrinterSizeY at PrinterReso, band by band.
    std::unique_ptr<QemImage> RenderPageImage(const WinPrintInfo& settings);
    // The lines of one band in the memory limit (MiB) of a DIB section.
    static int ProbeBandLines(CDC* dc, int width, int bits, int limitMb);
    // The band height of a w x h page at `bits` for divisor d and budget.
    static int BandLines(int w, int h, int bits, int divisor, int64_t budget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    FRect WindowClientRect() const;
    void SetupInput();
    bool WorldPoint(const QPoint& point, _FPOINT& out) const;
    bool ArgsAt(const QPoint& point, QStringList& out) const;
    void StartZoomTool(const QStringList& args, int mode);
    void PostFrameCommand(UINT id);
    // The middle button's press (also Ctrl with the left one).
    void MiddleDown(unsigned flags, const QPoint& point);
    void LeftDown(unsigned flags, const QPoint& point);
    void LayoutScrollBars();
    QemLayer* CurLayerForGeometry() const;
    // The zoom buttons' step: the scale set, the view redrawn and the
    // pointer put at its centre.
    void ZoomStepTo(double denominator);

    ViewDocument* doc_ = nullptr;
    CMainFrame* frame_ = nullptr;

    ViewPos zoomTarget_;
    std::unique_ptr<CompassBar> compass_;
    bool compassShown_ = false;
    bool compassMagnetic_ = true;
    bool attaching_ = false;
    bool blank_ = false;
    QImage splash_;
    bool transformValid_ = false;
    bool clientSet_ = false;
    bool positionSet_ = false;
    bool painting_ = false;
    // The paint event being handled, and what arrived meanwhile.
    QPaintEvent* openPaint_ = nullptr;
    QRegion deferredPaint_;
    bool scrollBarsShown_ = false;
    bool scrollBarsUpdating_ = false;
    // A pan frame moves no pixels of the kept chart: `cached_` is a ring
    // whose pixel `origin` shows the window's top left corner, and the rows
    // and columns past its edge wrap around to its start. Only the strips
    // that came into view are written, and the window is painted from the
    // ring piece by piece, so a frame copies the picture once.
    QImage cached_;
    QPoint cachedOrigin_;
    bool cacheValid_ = false;  // `cached_` holds the current chart
    // `cached_` with what moves over the chart drawn on it, in window order
    // (shares `cached_`, and its origin, when nothing moves); the frame
    // shows it.
    QImage composed_;
    QPoint composedOrigin_;
    bool composedValid_ = false;
    QImage spare_;                // the ring in window order, when it is straightened
    int32_t movingAisLayer_ = 0;  // the layer whose targets move over `cached_`
    // The labels and symbols the chart of `cached_` drew, in window order:
    // what moves over it keeps its texts clear of them.
    LabelSpace keptSpace_;
    LabelSpace drawnSpace_;
    LabelSpace printedSpace_;
    bool provisional_ = false;
    bool panHold_ = false;
    // A held pan moved the view since the index map was told.
    bool indexMapBehind_ = false;
    QTimer* settleTimer_ = nullptr;
    // The world points at the kept picture's first and last pixel centre:
    // where they are now tells a pan's shift.
    _FPOINT cachedFirst_, cachedLast_;
    // The view a kept picture was painted for: it is shown again only for
    // that same view, whichever way the view changed since.
    struct PictureView {
        ViewPos pos;
        FRect client;
        double rotation = 0;
        bool operator==(const PictureView& o) const
        {
            return pos.cx == o.pos.cx && pos.cy == o.pos.cy && pos.width == o.pos.width &&
                   pos.height == o.pos.height && pos.angle == o.pos.angle && client.x0 == o.client.x0 &&
                   client.y0 == o.client.y0 && client.x1 == o.client.x1 && client.y1 == o.client.y1 &&
                   rotation == o.rotation;
        }
    };
    PictureView cachedView_;
    PictureView CurrentPictureView() const { return PictureView{pos_, client_, rotation_}; }
    static bool SameWindowAndTurn(const PictureView& a, const PictureView& b);
    // The whole pixels the kept picture moved in the window since it showed
    // `first` and `last` at its first and last pixel centre; false for any
    // other change.
    bool ShiftSince(const _FPOINT& first, const _FPOINT& last, QPoint& shift) const;
    // A pan paints the chart past the window's edge it moves towards, a
    // band of some twenty frames' strips: the frames after it copy their
    // strips from there (a paint of its own, and its margin, for each thin
    // strip cost several times the strip).
    enum class PanSide { kLeft, kRight, kTop, kBottom };
    struct PanBand {
        QImage image;
        QPoint imageAt;           // the window point at its first pixel, when painted
        QRect rect;               // its finished pixels, in the window then (past them, margin)
        _FPOINT first, last;      // the world points at the first and last pixel of `rect`
        uint32_t generation = 0;  // of the kept picture it goes with
    };
    PanBand panBands_[4];
    // Counts the kept picture's whole paints: a band of an earlier one may
    // show a chart that changed since.
    uint32_t keptGeneration_ = 0;
    // Where in the window `band` now holds `strip`'s pixels: `at`, its first pixel.
    bool BandHolds(const PanBand& band, const QRect& strip, QPoint& at) const;
    bool PaintPanBand(PanBand& band, PanSide side, const QRect& strip);
    bool ShowCachedChart();
    bool KeepsPicture() const;
    // A white frame of the chart's part of the window (all of it but the
    // scroll bars), unless it has one; in window order.
    void EnsureFrame();
    QSize FrameSize() const;
    void ShowComposed()
    {
        frame_image_ = composed_;
        frameOrigin_ = composedOrigin_;
    }
    // Paints the frame's rectangle `rect` at the same place of the window.
    void DrawFrame(QPainter& painter, const QRect& rect) const;
    // The kept chart in window order, to be painted on as a whole.
    bool StraightenKeptChart();
    // The kept chart (rendered again when stale or an option asks) and its
    // composed picture; false without a picture.
    bool RenderKeptChart(int option);
    void NoteKeptView();
    // Draws what moves over the kept chart into the composed picture, with
    // the document's state of the chart's painter when there was one.
    void Compose(const Kiv2QemPaint* state = nullptr);
    // The frame and the composed picture let go of `cached_`, so that it is
    // written in place.
    void ReleaseKeptPicture();
    // Shifts the kept chart to the current view and paints the strips that
    // came into view; false when the move is no whole-pixel shift.
    bool ShiftKeptChart();
    // The status texts and the compass of the chart about to be shown.
    void NoteShownView();
    ZuToolTip* tooltip_ = nullptr;
    FRect client_;
    ViewPos pos_;
    double scale_ = 0;
    double rotation_ = 0;
    std::unique_ptr<ZuViewTransform> transform_;
    bool thumbTracking_ = false;
    int savedIndirectDraw_ = 0;

    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    // Put in window order when someone asks for the frame as a picture.
    mutable QImage frame_image_;
    mutable QPoint frameOrigin_;
    int paintCount_ = 0;
    int drawnGridType_ = 0;
    _FPOINT drawnGridSpace_;

    // Input state.
    QPoint lastMouse_{-1, -1};
    QPoint lastHover_{-1, -1};
    QPoint pointer_{-1, -1};  // last pointer position the view saw
    unsigned pointerFlags_ = 0;
    bool leftDown_ = false;
    // The left press waiting for its long press or its first drag: the
    // grabbed point, its world point and its tool arguments.
    QPoint pressPoint_{-1, -1};
    _FPOINT pressWorld_;
    QStringList pressArgs_;
    bool pressPending_ = false;  // pressed, no pan running yet
    bool panTried_ = false;      // the pan tool was asked for this press
    bool resending_ = false;
    // Starts the live pan with the grabbed point (once a press); true when
    // it runs.
    bool StartPressPan();
    int wheelAccum_ = 0;
    uint32_t rightDownTick_ = 0;
    uint32_t rightUpTick_ = 0;
    bool autoScroll_ = false;
    QPoint menuPoint_{0, 0};
    FRect pickRect_;
    int selUserMark_ = -1;
    int selRoute_ = -1;
    int selRoutePos_ = -1;
    int selWayPoint_ = -1;
    QTimer* longPressTimer_ = nullptr;
    QTimer* autoScrollTimer_ = nullptr;
    QTimer* hoverTimer_ = nullptr;
    // The edge autoscroll settings as last read.
    struct LeadingScroll {
        bool read = false;
        uint32_t tick = 0;
        int on = 1;
        int scaleFlag = 1;
        double scale = 5000;
        double m1 = 0.04;
        double m2 = 0.4;
    } leading_;
};
