#pragma once
// The base of every mouse tool of the map view. A tool is bound to the
// chart project of the active document when it is built and reaches its
// document and views again through it; the views' mouse, key, timer and
// paint events come to it in world coordinates.
//
// Figures (rubber bands, cross-hairs, frames) are not drawn onto the
// screen with XOR outside painting: Qt paints a widget only in its paint
// event. A tool's Draw runs in two ways instead. Outside a paint it only
// marks the rectangles its figure covers, so that the view repaints them;
// during the view's paint it draws the figure over the view's last
// picture of the chart. A paint that covers nothing but figure rectangles
// is served from that picture and never renders the chart again. Drawing
// and erasing thus both become "repaint the figure's old and new places",
// and a figure follows the pointer in every view of the document and is
// gone after End.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <cstdint>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "util/core/zu_types.h"
#include "util/ui/zu_track.h"

class ElmHitList;
class QPainter;
class QWidget;
class QemDispMode;
class QemLayer;
class QemImage;
class QemMgr;
struct _ITEMID;

class QemTrack : public ZuTrack, public ViewTool {
public:
    // Mouse key flags of the dispatch operations.
    static constexpr unsigned kLButton = 0x1;
    static constexpr unsigned kRButton = 0x2;
    static constexpr unsigned kShift = 0x4;
    static constexpr unsigned kControl = 0x8;
    static constexpr unsigned kMButton = 0x10;
    static constexpr unsigned kAlt = 0x20;
    // Request bits of Constrain.
    static constexpr unsigned kLockAxis = 0x10000;
    static constexpr unsigned kLockGuide = 0x20000;
    // What StartTool reports for a map tool.
    static constexpr int kStartResult = 4;
    // The prompt timer and its delay.
    static constexpr int kPromptTimer = 1001;
    static constexpr int kPromptDelayMs = 2000;
    // Virtual keys of OnKeyCommand and OnFunctionKey.
    static constexpr int kVkBack = 8, kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36, kVkLeft = 37,
                         kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkInsert = 45, kVkDelete = 46, kVkF1 = 112,
                         kVkF2 = 113;
    // Width of a window frame in pixels: the width of the drag frames' band.
    static constexpr int kFrameBand = 4;
    // Colour of the cross-hair and aperture (0x00BBGGRR).
    static constexpr COLORREF kGuideGrey = 0x808080;

    explicit QemTrack(int level);
    ~QemTrack() override;

    // ---- slots of the tool stack ----
    bool IsValid() override;
    // Gives the keyboard focus to the home view.
    void Start() override;
    // Releases the capture, erases the figure and empties pane 1, once.
    void End() override;
    // F2 is taken (1), so the program's own F2 command does not run.
    int OnFunctionKey(unsigned virtualKey) override;
    void Cancel() override;
    virtual int GetToolCode() { return 10000; }

    // ---- slots of the view ----
    void BeforePaint(CKiv2View* view) override;
    void AfterPaint(CKiv2View* view) override;
    virtual void AdjustCursorPoint(POINT& out, const POINT& in) { out = in; }
    virtual void OnTimer(CKiv2View* view, int id);
    virtual void OnEnter(int a, int b, int c);
    // 1 when the key was handled.
    virtual int OnKeyCommand(CKiv2View* view, int virtualKey);
    virtual int AllowsHoverTip() { return 1; }
    virtual void OnMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point);
    virtual void OnLButtonDown(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnRButtonDown(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnMButtonDown(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnLButtonUp(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnMButtonUp(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnRButtonDblClk(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnMButtonDblClk(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnMouseHover(CKiv2View*, unsigned, const _FPOINT&) {}
    virtual void OnMouseLeave(CKiv2View*) {}
    // Shows (erase 0) or hides (erase 1) the figure at the point in every
    // view of the document.
    virtual void DrawRubber(const _FPOINT& point, int erase);
    // The tool's figure at the point: see the file comment.
    virtual void Draw(CKiv2View*, const _FPOINT&, int) {}
    // 1 when a lock moved the point.
    virtual int Constrain(const _FPOINT& in, _FPOINT& out, unsigned request);
    virtual CKiv2View* GetView();
    virtual int HeldLongerThanDragTime();
    // Copies of a window's client area (one per window).
    virtual void SaveBackground(QWidget* window);
    virtual void RestoreBackground(QWidget* window);
    virtual void FreeBackground(QWidget* window);

    // ---- document, views and the stack ----
    ViewDocument* GetDoc() const;
    QemMgr* GetQemMgr() const;
    QemLayer* GetCurLayer() const;
    static QemTrack* GetActiveQemTrack();
    // on 1: the current view takes the mouse (0 without one); on 0: released.
    int CaptureMouse(int on);
    void Finish();
    CKiv2View* GetHomeView() const { return homeView_; }
    CKiv2View* GetCaptureView() const { return captureView_; }
    CKiv2View* GetCurrentView() const { return currentView_; }

    // ---- dispatch from the views ----
    void DispatchMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchRButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchMButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchLButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchRButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchMButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchRButtonDblClk(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchMButtonDblClk(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchMouseHover(CKiv2View* view, unsigned flags, const _FPOINT& point);
    void DispatchMouseLeave(CKiv2View* view);
    // The view a captured drag is over, with the point in its coordinates.
    CKiv2View* FindViewUnderCursor(CKiv2View* view, _FPOINT& point);

    // ---- prompts and messages (status pane 1) ----
    void SetPrompt(const QString& text, const QString* next = nullptr);
    void SetPromptById(int id, int nextId = 0);
    void ShowError(const QString& text);
    void ShowErrorById(int id);
    const QString& GetPrompt() const { return prompt_; }
    // A string resource, else the text the tools carry for it.
    static QString LoadToolString(int id);

    // ---- drawing helpers for Draw ----
    void DrawCrossHair(CKiv2View* view, const _FPOINT& point);
    void DrawAperture(CKiv2View* view, const _FPOINT& point);

    // ---- snapping (qem_track_snap.cpp) ----
    // Moves the point (world) onto the nearest snappable position within
    // the pick aperture: 1 when moved. Flags -1 take the project's
    // SnapFlag. report 0 silent, 1 the message, 2 a beep and the message.
    virtual int Snap(CKiv2View* view, _FPOINT& point, int flags, int report, _ITEMID* hit);
    // Shift's snap of the measuring tools (flags as Snap's): onto a point
    // feature in the aperture (a light) when there is one, else the nearest
    // node or point of an arc, with a beep and the message when neither.
    int SnapToChartFeature(CKiv2View* view, _FPOINT& point, int flags);
    // A line of a bilevel image within the tolerance: 1 with the point on it.
    static int SnapToImage(QemImage* image, _FPOINT& point, const _FPOINT& tolerance, int elliptic);
    // The vector search of one project: 1 when a candidate was found.
    int SnapInProject(QemMgr* project, QemDispMode* displayMode, CKiv2View* view, const _FPOINT& tolerance,
                      int elliptic, _FPOINT& point, int flags, _ITEMID* hit);

    // ---- geometry ----
    int ApertureWorldSize(CKiv2View* view, _FPOINT& out);
    // Readies a hit list for a click: its tolerance the aperture's size in
    // the world, and the view's scale in scale; 0 without an aperture size.
    int StartApertureHits(CKiv2View* view, ElmHitList& hits, double& scale);
    void SetAnchor(const _FPOINT& point);
    void SetGuideLine(const _FPOINT& a, const _FPOINT& b);
    void ClearAnchor();
    // The point written in arguments index and index + 1.
    _FPOINT ParsePointArg(int index);

    // ---- the figure in the views' paints ----
    // During a paint of `view`: the painter the helpers draw with (null
    // otherwise).
    QPainter* FigurePainter(CKiv2View* view) const;
    // Outside paints: the device region the figure covers in the view.
    void AddFigureRegion(CKiv2View* view, const QRegion& region);
    // Paints the figure (when shown) into a paint of the view.
    void PaintFigure(CKiv2View* view, QPainter& painter);
    // Where the figure of the last DrawRubber lies in the view.
    QRegion ShownRegion(CKiv2View* view) const { return shown_.value(view); }
    bool IsRubberShown() const { return rubberShown_ != 0; }
    const _FPOINT& GetRubberPoint() const { return rubberPoint_; }
    int GetState() const { return state_; }
    bool IsEnded() const { return ended_ != 0; }
    // The last pointer position a view reported (screen), for AfterPaint.
    static void NotePointer(const QPoint& global);
    // Back to asking the host where the pointer is (tests that drive
    // tools without a real pointer).
    static void ForgetPointer();

protected:
    // Device position of a world point in the view (doubles); false when
    // the view is not ready.
    static bool ToDevice(CKiv2View* view, const _FPOINT& world, double& x, double& y);
    // Fills the region with the window frame's halftone inversion.
    static void InvertBand(QPainter& painter, const QRegion& band);
    // The band along the inside of the rectangle (device pixels).
    static QRegion Band(const QRect& rect, int width);
    void ShowStatus(const QString& text, COLORREF colour);
    bool InPaint() const { return figurePainter_ != nullptr || inPaintHook_ != 0; }

    int32_t projectId_ = 0;
    int32_t ended_ = 0;
    QPointer<CKiv2View> homeView_;
    QPointer<CKiv2View> captureView_;
    QPointer<CKiv2View> currentView_;
    int32_t enterEnabled_ = 1;
    _FPOINT rubberPoint_;
    int32_t rubberShown_ = 0;
    uint32_t pressTick_ = 0;
    uint32_t paintStartTick_ = 0;
    uint32_t savedPressTick_ = 0;
    int32_t state_ = 0;
    int32_t guideOn_ = 0;
    int32_t anchorOn_ = 0;
    double guideSin_ = 0;
    double guideCos_ = 0;
    _FPOINT guidePoint_;
    _FPOINT anchor_;
    double apertureRadius_ = 0;
    QString prompt_;

private:
    struct ViewList {
        QPointer<QWidget> window;
        QImage image;
        QRect client;
    };
    std::vector<ViewList> backgrounds_;
    // Set while the view's own paint runs the hooks: Draw neither paints
    // nor marks there.
    int inPaintHook_ = 0;
    QPainter* figurePainter_ = nullptr;
    CKiv2View* figureView_ = nullptr;
    // Figure regions gathered by one Draw outside paints.
    QRegion* collect_ = nullptr;
    QHash<CKiv2View*, QRegion> shown_;
};

// A tool whose middle button does what its left button does.
class QemTrackMiddleAsLeft : public QemTrack {
public:
    using QemTrack::QemTrack;
    void OnMButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override
    {
        OnLButtonDown(view, flags, point);
    }
    void OnMButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point) override
    {
        OnLButtonUp(view, flags, point);
    }
};
