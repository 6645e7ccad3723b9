#pragma once
// The application's painter: the engine renderer with what belongs to the
// chart viewer itself. One object per paint (the main view and the index
// map): the owner creates it, lets the document copy its display state in,
// begins the paint, draws and deletes it. On top of the base pass it adds
// the night background, the index-map filtering of layers, the hooks of the
// point pass (light sectors, AIS targets, place-name sizes), the overlays
// after the base markers, the vertical nautical-mile scale bar and the
// nautical graticule intervals, and an Esc test that needs no pumping.

#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/shell/doc_navigation.h"
#include "engine/paint/qem_paint.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class CDC;
class QemLayer;
class QemMgr;
class ZuGdi;
struct PaintLayerState;
struct PolBrush;

// The tool's centre point and ring point of one range and bearing mark
// (data coordinates).
struct BearingLine {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

using FPointLine = std::vector<_FPOINT>;

// The text colour of the program's night look (SetVisualManagerForNight):
// a text given no night colour of its own takes it by night, as black or
// dark blue would vanish on the night's dark grounds.
constexpr COLORREF kNightPaletteText = 0xBEBEBE;

class Kiv2QemPaint;

// The application's overlays and point hooks (routes, marks, own ship,
// light sectors, AIS targets), each drawn by its own part; the painter
// calls them in its fixed order.
class Kiv2PaintOverlays {
public:
    enum Overlay {
        kUserMarks = 1,
        kMarkerLines,
        kMarkerPoints,
        kRoutes,
        kBearingMarks,
        kTrack,
        kSenseArea,
        kOwnShip,
    };
    virtual ~Kiv2PaintOverlays() = default;
    virtual void DrawOverlay(Kiv2QemPaint& painter, Overlay which) = 0;
    virtual void DrawLightSectors(Kiv2QemPaint& painter, QemLayer* layer) = 0;
    virtual void DrawAisTargets(Kiv2QemPaint& painter, QemLayer* layer) = 0;
};

class Kiv2QemPaint : public QemPaint {
public:
    // Scale-bar label unit classes of the round-length choice.
    static constexpr int kScaleBarNauticalStyle = 0x202;
    // Night colours and day colours of the scale bar (COLORREF).
    static constexpr COLORREF kBarShortDayEven = 0x1D98F2;
    static constexpr COLORREF kBarShortDayOdd = 0x8B9888;
    static constexpr COLORREF kBarShortNightEven = 0x2A538C;
    static constexpr COLORREF kBarShortNightOdd = 0x444B44;
    static constexpr COLORREF kBarLongDayEven = 0x070707;
    static constexpr COLORREF kBarLongDayOdd = 0x8B9888;
    static constexpr COLORREF kBarLongNightEven = 0x555D54;
    static constexpr COLORREF kBarLongNightOdd = 0x3B413B;
    static constexpr COLORREF kBarTextDay = 0x800000;
    static constexpr COLORREF kBarTextNight = 0x8B9888;
    // Pass codes the painter answers.
    static constexpr int kPassPointLabels = 421;
    static constexpr int kPassMarkers = 602;
    static constexpr int kPassScaleBar = 8101;

    Kiv2QemPaint();
    ~Kiv2QemPaint() override;

    // ---- the application's state, filled by the document's set-up ----
    int NightMode = 0;
    int NaviMode = 0;
    int GpsState = 0;
    int IndexMapMode = 0;
    int SenseAreaDisp = 0;
    int SenseAreaMode = 0;
    double SenseAreaCircle = 0;
    double SenseAreaRadial = 0;
    double SenseAreaWidthDeg = 0;
    double ShipSpeed = 0;
    double ShipCourse = 0;
    _FPOINT ShipPos;
    int ShipValid = 0;
    // The fix is lost: ShipPos is the last known position, drawn greyed
    // without course, vector or sense area until fixes return.
    int ShipLost = 0;
    int VectorLineDisp = 0;
    double VectorLineMin = 0;
    int VectorLineTickDisp = 0;
    double VectorLineTickMin = 0;
    // The trip's track: drawn in either mode, with or without a fix.
    std::vector<_FPOINT> Track;
    // Copies the document takes of its navigation stores before the paint.
    const std::vector<OverlayAisTarget>* AisTargets = nullptr;
    // Targets' shapes laid down from pictures kept between paints where the
    // context allows; off: each drawn anew.
    bool KeepTargetPictures = true;
    const std::vector<OverlayUserMark>* UserMarkArray = nullptr;
    // The user marks' symbol table, once the project keeps quick shapes:
    // the drawing parameters named like their container (null: none has
    // that name, the marks are drawn as small rings). Without quick shapes
    // the marks take their symbols from the system palette.
    RenderParams* UserMarkSymbols = nullptr;
    int UserMarkSymbolsByTitle = 0;
    const OverlayRoutes* Routes = nullptr;
    const std::vector<FPointLine>* MarkerLines = nullptr;
    const std::vector<_FPOINT>* MarkerPoints = nullptr;
    std::vector<BearingLine> BearingLines;

    // ---- the paint ----
    // The owner binds the painter with the renderer's own BeginPaint.
    // The night background, then the renderer's main pass; its result.
    int Draw() override;
    // Sticky: Esc pressed since the paint began (while CheckKill is on).
    int IsCancelled() override;

    // ---- the base pass's hooks ----
    // Pass 602: the base markers, then the application's overlays.
    void DrawMarkers() override;
    // Pass 8101 with forced 0: the vertical nautical-mile bar.
    void DrawScaleBar(int kind, int forced) override;
    // The credit text and the other decorations after the pass, unless
    // the painter was told to leave them out (the index map).
    void DrawCredits(const FRect* rect) override;
    void SetNoDecorations(int on) { noDecorations_ = on; }
    int GetNoDecorations() const { return noDecorations_; }
    // Nautical graticule spacing, in degrees.
    double GetDmsInterval(double raw) override;
    // The point pass of the paint layer (group: the element class's four
    // display bytes; background: not the current layer; code: the pass).
    // 1 when cancelled.
    int DrawPoints(const uint8_t* group, int background, int code) override;
    // The polygon pass of the paint layer; 0 when the layer is left out.
    int DrawPolygons(const uint8_t* group, int background, int code, PaintLayerState* state) override;
    // The layer the element passes draw, for tests of one pass alone (the
    // renderer's pass binds it with BindLayer).
    void SetPaintLayer(QemLayer* layer) { paintLayer_ = layer; }

    // ---- the kept chart and what moves over it ----
    // What a paint draws: everything (prints, the index map, pictures of
    // the view), the chart alone (the view's kept picture: the overlays of
    // the marker pass and the AIS targets left out, the AIS layer they
    // belong to remembered), or only those, over a kept picture.
    enum class Part { kAll, kChart, kMoving };
    void SetPart(Part part) { part_ = part; }
    Part GetPart() const { return part_; }
    // The layer whose targets a chart-only paint left out (0 none).
    int32_t GetAisLayerId() const { return aisLayerId_; }
    // The moving part over a picture of the chart just painted: the AIS
    // targets of the layer (0: none), then the overlays in the marker
    // pass's order. 1 drawn, 0 not bound or cancelled.
    int DrawMoving(int32_t aisLayerId);
    // Whether the moving part has anything to draw (always, with hooks).
    bool HasMovingPart(int32_t aisLayerId) const;
    // The document's state of another painter, set up for the same paint.
    void TakeDocumentState(const Kiv2QemPaint& from);

    // ---- the application's overlays ----
    // One overlay of the marker pass: through the installed hooks when
    // there are (tests), else the painter's own.
    void DrawOverlay(Kiv2PaintOverlays::Overlay which);
    // User marks with their names and sense-area boxes.
    void DrawUserMarks();
    // Where a user mark stands on the device and the box its symbol covers
    // there (the ring's, without a symbol of its own); false when the mark
    // is not drawn.
    bool UserMarkBox(const OverlayUserMark& mark, RenderParams* symbols, POINT& at, RECT& box);
    // The user marks' symbols are held in the label space before the
    // chart's labels settle: a symbol beats a label, and the marks are
    // drawn after the chart's labels (on screen over the kept chart).
    void ReserveUserMarkSymbols();
    // Hazard or route-check marker lines and points.
    void DrawMarkerLines();
    void DrawMarkerPoints();
    // Routes, chevrons, corridor, waypoint rings, arrival circles, names.
    void DrawRoutes();
    // Range and bearing marks with their lengths and bearings.
    void DrawBearingMarks();
    void DrawTrack();
    void DrawSenseArea();
    // The own-ship ring, cross, course vector and its ticks.
    void DrawOwnShip();
    // A text of the selected font beside `object` (a symbol's box, or a
    // point's), kept clear of every label and symbol this paint drew:
    // drawn top-left aligned at `preferred` when that is free, else at the
    // first free place round the object, and kept in the label space; left
    // out (and noted so) when there is none inside the device area.
    bool PlaceText(const RECT& object, const POINT& preferred, const QString& text, int gap);
    // The same at the first free of `places` (text boxes, in order).
    bool PlaceTextIn(const std::vector<RECT>& places, const QString& text);
    // Where PlaceTextIn would draw it, kept in the label space but not yet
    // drawn; clearOfInk: on a device that reads back, the free place over
    // the least of what is drawn already (the chart's lines), the earliest
    // of those over none.
    bool ChooseTextPlace(const std::vector<RECT>& places, const QString& text, bool clearOfInk, RECT& at);
    void DrawTextBox(const RECT& at, const QString& text);
    // Sectors and all-round rings of the lights of a light layer.
    void DrawLightSectors(QemLayer* layer);
    // The AIS targets in place of the "AIS" layer's own points.
    void DrawAisTargets(QemLayer* layer);

    // ---- overlay rules, shared with the tests ----
    // A light colour code: 1 green, 2 red, 3 yellow, else pale yellow;
    // dimmed to a third by night.
    static COLORREF LightColor(int code, int night);
    // The sector entries of a light's text (8 characters each, at most 15):
    // colour code, u = 270 - start and v = 270 - end (degrees), the sweep.
    struct LightSector {
        int code = 0;
        double u = 0;
        double v = 0;
        double sweep = 0;
    };
    static int ParseLightSectors(const QString& text, std::vector<LightSector>& out);
    // "%.1f" without trailing zeros, then "NM".
    static QString DistanceLabel(double metres);
    // " %d" degrees of a bearing rounded into 0..359, then "deg".
    static QString BearingLabel(double degrees);
    static double ReciprocalBearing(double degrees);
    // Name, speed and status lines of an AIS target (CR LF between).
    static QString AisLabel(const OverlayAisTarget& target);
    // The point e east and n north metres of p in the metric plane of the
    // view centre; false when the frame has none.
    bool OffsetMetres(const _FPOINT& p, double east, double north, _FPOINT& out) const;

    // ---- the chart's frame ----
    // The part of a device area that the chart covers: the area cut to the
    // box of the project's full extent on the device (the area itself when
    // the project has none). The scale bar stands in it and labels are kept
    // in it, so that neither is drawn beside the chart when it is smaller
    // than the window or the printed area.
    FRect ChartFrame(const FRect& area) const;
    // Labels of the layers that keep theirs in the output area are kept in
    // the chart's frame of `area` (rounded half away from zero).
    void KeepTextsInChart(const FRect& area);

    // ---- the scale bar ----
    // measure: only the box it would take (GetScaleBarBox), nothing drawn.
    void DrawNauticalScaleBar(const FRect& view, bool measure = false);
    void DrawScaleBarSegments(int style, POINT corner, int unitClass, double step, int count,
                              double nmPerPixel, int dpi, COLORREF even, COLORREF odd, bool measure = false);
    // The later passes' boxes with the scale bar's, which stands over the
    // chart's lower left.
    void ReserveLaterBoxes(LabelSpace& space) override;
    // The bar's label number ("%.1f", truncated or rounded "%d").
    static QString ScaleBarLabel(int unitClass, double total);
    // The box the bar and its label took in this paint (empty: none drawn).
    const FRect& GetScaleBarBox() const { return scaleBarBox_; }
    // By night the legends and the screen overlays take the night look.
    int IsNightLook() const override { return NightMode == 1; }

    // ---- per-paint overrides of the point pass ----
    // The place-name label height in pixels of this paint's dpi: 2.0 +
    // FontSize2 for 0..4, else 2.0, times dpi / 96.
    static double PlaceNameLabelHeight(int fontSize2, int dpi);
    // The label height the point painter uses for the layer being drawn
    // (0: its stored size values).
    double GetLabelHeightOverride() const { return labelHeightOverride_; }
    // Point symbols shown on the layer's second point record, whatever it says.
    bool GetForcePointSymbols() const { return forcePointSymbols_; }

    // ---- what the overlays read of the renderer's state ----
    CDC* GetDC() const { return dc_; }
    ZuGdi* GetGdi() const { return gdi_; }
    const FRect& GetDeviceRect() const { return device_; }
    const ZuRotRect& GetView() const { return view_; }
    int IsBackgroundDrawn() const { return backgroundDrawn_; }
    // Boxes of this painter show only their corner marks.
    int GetCornerMode() const { return cornerMode_; }

    // ---- process-wide hooks, installed once at start-up ----
    // Whether Esc is down now or was pressed since the last question.
    static void SetEscapeTest(std::function<bool()> test);
    static void SetOverlays(Kiv2PaintOverlays* overlays);

private:
    void FillNightBackground(PolBrush& brush);
    // The application's overlays of the marker pass, in their order.
    void DrawApplicationOverlays();
    void DrawAisTargetsOf(QemLayer* layer);

    Part part_ = Part::kAll;
    int32_t aisLayerId_ = 0;

    // The renderer's box painter has no corner switch of its own yet.
    int cornerMode_ = 1;
    int noDecorations_ = 0;
    FRect scaleBarBox_;
    double labelHeightOverride_ = 0;
    bool forcePointSymbols_ = false;
};
