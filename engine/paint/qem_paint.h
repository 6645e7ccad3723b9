#pragma once
// The renderer (`QemPaint`): one short-lived object that draws one project
// onto one device context in a sequence of passes named by pass codes. It
// holds the settings read at construction, the cancel test, the view and
// its map-to-device transforms, the scale test of scale controls, the
// colour filter, and the draw order: the order of the passes (taken from
// the display mode, completed from the default), the per-layer display
// modes of background-project pictures and the list of layers the passes
// walk.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QtCore/QElapsedTimer>

#include "engine/paint/draw_order.h"
#include "engine/paint/paint_settings.h"
#include "engine/paint/paint_project.h"
#include "engine/paint/view_transform.h"
#include "util/core/zu_long_work.h"

class CDC;
class QemDispMode;
class ZuGdi;

// Draws the point patterns of an arc pen along a device polyline (the
// drawing parameters provide it); phase starts at 0 for each polyline.
class PatternStroker {
public:
    virtual ~PatternStroker() = default;
    virtual void DrawAlong(ZuGdi* gdi, CDC* dc, const void* pen, const POINT* points, int count, double pitch,
                           double size, int dpi, double& phase, int flags) = 0;
};

class ZuProgress;

// A scale control: shown while the scale denominator lies between the
// second limit (smallest) and the first (largest); a limit of 0 or less is
// open.
struct ScaleControl {
    int32_t control = 0;
    float first = 0;
    float second = 0;
};

// Same colour code for the font rules of the colour filter: the effect bits
// 24-26 and the sign agree and, for negative codes, bit 28 and (unless it
// is set) the colour itself.
bool SameFilterColor(int32_t a, int32_t b);

class QemPaint {
public:
    QemPaint();
    virtual ~QemPaint();
    QemPaint(const QemPaint&) = delete;
    QemPaint& operator=(const QemPaint&) = delete;

    // ---- settings, cancel, options ----
    const PaintSettings& Settings() const { return settings_; }
    // Non-zero once the paint is to stop; sticky for the painter's life. The
    // stop request of long work (the Esc key, or a progress object that a
    // newer redraw cancels) sets it while CheckKill is on; at most every
    // 3000 ms the peek hook runs (while CheckPeek is on).
    virtual int IsCancelled();
    // Lets queued events through during long fills (key input stays queued
    // and a requested cancel is kept).
    void PumpMessages();
    using PeekHook = void (*)(void* context);
    void SetPeekHook(PeekHook hook, void* context) { peekHook_ = hook, peekContext_ = context; }
    // A progress object whose stop request cancels the paint (null: the Esc
    // key of long work).
    void SetProgress(ZuProgress* progress);
    void ResetPeekTick() { peekTimer_.start(); }
    void SetPrintMode(int mode);
    void SetExactOutput(int exact);
    void SetDrawOption(int mode) { drawOption_ = mode; }
    int GetPrintMode() const { return printMode_; }
    int GetExactOutput() const { return exactOutput_; }
    int GetFastPaint() const { return fastPaint_; }
    int GetDrawOption() const { return drawOption_; }
    // Element classes 1 text, 2 symbols, 3 lines, 4 polygons, 5 pictures: no
    // painter has a per-class overprint margin, so these change nothing.
    void BeginOverdraw(int elementClass, QemLayer* layer, int flags);
    void EndOverdraw(int flags);

    // ---- view, scale and mapping ----
    // The view (for a degree frame: centre in degrees, size in metres), the
    // device rectangle and the clip rectangle, kept in the working and the
    // saved copies.
    void SetView(const ZuRotRect& view, const FRect& device, const FRect& clip);
    // The scale denominator and its rounded form for scale controls.
    void SetScale(double scale);
    static double RoundScaleForControls(double scale);
    void SetRotation(double radians);
    void SetResolution(int logical) { logPixels_ = logical; }
    int GetResolution() const { return logPixels_; }
    void SetScaleControlOn(int on) { scaleControlOn_ = on; }
    int IsScaleVisible(const ScaleControl& control) const;
    // The project's current layer becomes the paint layer; its frame takes
    // the transform: degree frames through the
    // full set-up (Web Mercator where the layer asks), others affine; then
    // the saved transform, the map clip rectangle and the view corners.
    void SetupCurLayerTransform();
    void RestoreTransform();
    int MapToDeviceF(const _FPOINT& map, _FPOINT& out) const;
    int MapToDevice(const _FPOINT& map, POINT& out) const;
    int DeviceToMap(const _FPOINT& device, _FPOINT& out) const;
    double MapLenToDevice(double length, int horizontal) const;
    double DeviceLenToMap(double length, int horizontal) const;
    // Millimetres to device pixels, never less than 1.
    int MmToPixels(double mm) const;
    // The device rectangle's corners mapped to the map: their bounding box,
    // and (optional) the five corners with the rotated flag in corner 1's z.
    void ViewRectToMap(const FRect& device, FRect& out, _FPOINT* corners) const;
    void AdjustAngleDegrees(double radians) { angleDegrees_ -= radians / 3.14159265358979323846 * 180; }
    const FRect& GetMapClipRect() const { return mapClip_; }
    const FRect& GetWideMapClipRect() const { return mapClipWide_; }
    const _FPOINT* GetViewCorners() const { return viewCorners_; }
    double GetRoundedScaleUpper() const { return scaleUpper_; }
    double GetRoundedScaleLower() const { return scaleLower_; }
    QemLayer* GetPaintLayer() const { return paintLayer_; }

    // ---- output and the polyline path ----
    static constexpr int kPathPoints = 8192;
    static constexpr int kPathParts = 1000;
    // The device context and (optional) anti-aliased drawing object the
    // path strokes into; useGdiPlus sends lines through the latter.
    void SetOutput(CDC* dc, ZuGdi* gdi, int useGdiPlus);
    // What one device pixel covers in map units at the device centre.
    void UpdatePixelStep();
    double GetPixelStepX() const { return pixelStepX_; }
    double GetPixelStepY() const { return pixelStepY_; }
    void ClearPath() { pathPointCount_ = 0, pathPartCount_ = 0; }
    int StrokePath();
    void PathAddDeviceSegment(int x1, int y1, int x2, int y2);
    int PathAddClippedDeviceSegment(const _FPOINT& a, const _FPOINT& b, _LPOINT* out = nullptr);
    void PathStartRun(double x, double y);
    void PathAppendPoint(double x, double y);
    int PathAddSegment(double x1, double y1, double x2, double y2);
    void ResetPathCursor() { pathCursor_ = _FPOINT(-1e30, -1e30); }
    void PathMoveTo(const _FPOINT& p) { pathCurrentPoint_ = p; }
    int PathLineTo(const _FPOINT& p);
    int PathLineToStep(const _FPOINT& p);
    // Point-pattern strokes: set after stroking what is pending.
    void SetPatternStroke(PatternStroker* stroker, const void* pen, double pitch, double size, int flags);
    void EndPatternStroke() { patternStroke_ = 0; }
    int GetPathPointCount() const { return pathPointCount_; }
    int GetPathPartCount() const { return pathPartCount_; }
    const POINT* GetPathPoints() const { return pathPoints_; }
    // Cohen-Sutherland against r (edges inside); false when nothing is
    // left or the ends meet. The kept ends come back in the caller's order.
    static bool ClipSegment(const FRect& r, _FPOINT& a, _FPOINT& b);
    static int OutCode(const FRect& r, double x, double y);

    // ---- colour filter ----
    // Kind 1-3 (the stored value carries the kind in its top byte).
    void AddColorRule(uint32_t from, uint32_t to, int kind);
    void AddPenStyleRule(int from, int to);
    void AddLineWidthRule(float from, float to);
    void AddBrushKindRule(int from, int to);
    void SetColorFilterMode(int mode) { colorFilterMode_ = mode; }
    void ClearColorFilter();
    // 1: hide; 0: keep (the colour may have been replaced).
    int FilterColor(uint32_t& colour) const;
    int FilterLineWidth(float& width) const;
    int FilterPenStyle(int& style) const;
    int FilterBrushKind(uint8_t& kind) const;

    // ---- draw order ----
    static void SetDefaultDrawOrder(std::vector<_QemPaintDrawOrder>& order);
    // The project's display mode and its draw order, completed; a project
    // of fewer than 100 layers first has the mode's per-layer entries
    // rebuilt from its visible layers. Nothing for a null project.
    void LoadDrawOrder(PaintProject* project);
    // An explicit display mode (a background-project picture's own): its
    // draw order, completed, and, with a project bound, the per-layer map
    // unless `SystemEnvMgr`/`NoLayerDispMode` is set.
    void SetDispMode(QemDispMode* mode);
    // Every layer of the project in layer-id order with its mode; returns
    // the number of entries. `modes` may be null.
    static int BuildLayerList(PaintProject* project, std::vector<PaintLayerEntry>& out,
                              const PaintLayerModeMap* modes);
    // The code-to-position map of the entries that are not skipped.
    void BuildDrawOrderMap();
    // Reorders the codes by their position in the map (a code not in it
    // counts as position 0); returns the list length.
    int SortByDrawOrder(std::vector<int>& codes) const;

    std::vector<_QemPaintDrawOrder>& GetDrawOrder() { return drawOrder_; }
    const std::map<int, int>& GetDrawOrderMap() const { return drawOrderMap_; }
    const PaintLayerModeMap& GetLayerModes() const { return layerModes_; }
    QemDispMode* GetDispMode() const { return dispMode_; }
    int IsDispModeExplicit() const { return dispModeExplicit_; }
    void SetProject(PaintProject* project) { project_ = project; }
    PaintProject* GetProject() const { return project_; }

    // ---- transforms ----
    ViewTransform* GetTransform() { return transform_.get(); }
    ViewTransform* GetSavedTransform() { return savedTransform_.get(); }

protected:
    PaintSettings settings_;
    int fastPaint_ = 1;
    int printMode_ = 0;
    int exactOutput_ = 0;
    int drawOption_ = 0;
    int cancelled_ = 0;
    std::unique_ptr<ZuLongWork> longWork_;
    QElapsedTimer peekTimer_;
    PeekHook peekHook_ = nullptr;
    void* peekContext_ = nullptr;
    bool peeking_ = false;

    ZuRotRect view_, savedView_;
    FRect device_, savedDevice_;
    FRect clip_, savedClip_;
    int logPixels_ = 96;
    double angle_ = 0;  // radians
    double angleDegrees_ = 0;
    double scale_ = 0;
    double scaleUpper_ = 0;
    double scaleLower_ = 0;
    int scaleControlOn_ = 0;
    QemLayer* paintLayer_ = nullptr;
    FRect mapClip_, mapClipWide_;
    _FPOINT viewCorners_[5];

    CDC* dc_ = nullptr;
    ZuGdi* gdi_ = nullptr;
    int useGdiPlus_ = 0;
    double pixelStep_ = 0, pixelStepX_ = 0, pixelStepY_ = 0;
    POINT pathPoints_[kPathPoints];
    int pathPointCount_ = 0;
    int pathPartSizes_[kPathParts];
    int pathPartCount_ = 0;
    int patternStroke_ = 0;
    PatternStroker* patternStroker_ = nullptr;
    const void* patternPen_ = nullptr;
    double patternPitch_ = 0, patternSize_ = 0;
    int patternFlags_ = 0;
    _FPOINT pathCursor_{-999999999.0, -999999999.0};
    _FPOINT pathCurrentPoint_;

    std::map<uint32_t, uint32_t> colorMap_;
    std::map<int, int> penStyleMap_;
    std::map<float, float> lineWidthMap_;
    std::map<int, int> brushKindMap_;
    int colorFilterMode_ = 0;

    PaintProject* project_ = nullptr;
    QemDispMode* dispMode_ = nullptr;
    int dispModeExplicit_ = 0;

    std::unique_ptr<ViewTransform> transform_;
    std::unique_ptr<ViewTransform> savedTransform_;

    std::vector<_QemPaintDrawOrder> drawOrder_;
    std::map<int, int> drawOrderMap_;  // pass code -> position
    PaintLayerModeMap layerModes_;
};
