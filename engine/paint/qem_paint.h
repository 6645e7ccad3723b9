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
#include <array>
#include "engine/geo/poly_mask.h"
#include "util/core/zu_array.h"
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QtCore/QElapsedTimer>

#include "common/sym/symbol_painter.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/layer_disp.h"
#include "engine/paint/elm_style.h"
#include "engine/paint/label_request.h"
#include "platform/gfx/gdi_objects.h"
#include "engine/paint/draw_order.h"
#include "engine/paint/paint_settings.h"
#include "engine/paint/polygon_fill_state.h"
#include "engine/paint/prepared_arcs.h"
#include "engine/overlay/screen_overlay.h"
#include "engine/paint/text_painter.h"
#include "engine/paint/view_transform.h"
#include "engine/style/disp_mode_params.h"
#include "util/core/zu_long_work.h"
#include "util/gfx/style_records.h"
#include "util/gfx/zu_dib.h"

class CDC;
class QemDb;
class QemDispMode;
struct CjbkLayerSet;
struct CjbkWebSource;
class QemCJBK;
class KmlReader;
struct XyzTileSetup;
struct XyzTileSpan;
class QemBase;
class QemMgr;
class QemPicture;
class QemImage;
class QemWaiLayer;
class QemWMTSclient;
class QImage;
struct PaletteWindow;
struct PaletteEntry;
class LayerDispMode;
class QemSysEnv;
class RenderParams;
struct ArcPen;
struct ArcStyleBinding;
struct PntPat;
struct PolBrush;
class ZuGdi;
class QemQShape;
class QShapeV;
class QShapeS;
class QShapeT;
class QShapePat;
class WvecSlotSource;
class CoordInfo;
class CJShape;
class DKShape;
class QemEShapeElm;
struct EShapeLayer;
struct LinePack;
struct FillPack;
struct TextPack;
struct EnhMetaFileObj;
struct ResolvedLabel;
struct LabelPixelSize;

// The colour arguments of QemPaint::DrawDib, carried together by the
// raster painters.
struct DibColourArgs {
    uint32_t color = 0;
    const int32_t* bitPlanes = nullptr;
    int transparent = 0;
    COLORREF tpColor = 0;
    int blend = 0;
    uint32_t alpha = 0;
    uint32_t flags = 0;
};

// A temporary mark that a tool puts on the map: kind 1 selects the second
// symbol and red numbers; number 0 is unnumbered.
struct _FLAGMARK {
    _FPOINT point;
    int32_t kind = 0;
    int32_t number = 0;
};

// A miniature of an attached overlay project drawn into one of nine places
// of the view (position: 0, 1, 2 top left, centre, right; 4, 5, 6 middle;
// 8, 9, 10 bottom) at the view's scale denominator.
class CornerOverlay {
public:
    virtual ~CornerOverlay() = default;
    virtual void Draw(CDC* dc, const FRect& deviceView, int dpi, int position, double scaleDenomi) = 0;
};

// The end marks of overlay lines: one filled mark of the colour centred
// on `to` and turned along from-to (device pixels, size in pixels), drawn
// through the drawing object when one is given.
void DrawEndMarkTriangle(ZuGdi* gdi, CDC* dc, const _FPOINT& from, const _FPOINT& to, double size,
                         COLORREF colour);
void DrawEndMarkSquare(ZuGdi* gdi, CDC* dc, const _FPOINT& from, const _FPOINT& to, double size,
                       COLORREF colour);
void DrawEndMarkCircle(ZuGdi* gdi, CDC* dc, const _FPOINT& from, const _FPOINT& to, double size,
                       COLORREF colour);
void DrawEndMarkDiamond(ZuGdi* gdi, CDC* dc, const _FPOINT& from, const _FPOINT& to, double size,
                        COLORREF colour);
// The drawing layers' style codes: KML line types to pen styles, KML fill
// types and the GeoJSON layer's hatch to brush patterns.
int CjLineTypeToPenStyle(int lineType);
int CjFillTypeToPattern(int fillType);
int DkHatchToPattern(int hatch);
// The points of a GeoJSON circle's ring: a tenth of its bounds' device
// diagonal, 64 to 360.
int DkCircleRingPoints(double diagonalPixels);
// The frame extents (mm) of an arc pen's vector pattern; false without one.
bool ArcPenSymbolExtent(const ArcPen& pen, double& width, double& height);

// A callout pointing at device point (x, y): a rounded box holding `text`,
// a leader down to the point and a small square on it, drawn with the
// context's current font, text colour, pen and brush.
void DrawCalloutLabel(CDC* dc, int x, int y, const QString& text, int dpi);

// Draws the point patterns of an arc pen along a device polyline (the
// drawing parameters provide it); phase starts at 0 for each polyline.
class PatternStroker {
public:
    virtual ~PatternStroker() = default;
    virtual void DrawAlong(ZuGdi* gdi, CDC* dc, const void* pen, const POINT* points, int count, double pitch,
                           double size, int dpi, double& phase, int flags) = 0;
};

// Draws AURORA bands (a colour shading out to a second colour) of the
// given width in pixels along a device polyline, or inside a device ring
// (the drawing parameters provide it).
class AuroraPainter {
public:
    virtual ~AuroraPainter() = default;
    virtual void DrawPolyline(ZuGdi* gdi, CDC* dc, const ArcPen& pen, const POINT* points, int count,
                              int width) = 0;
    virtual void DrawPolygon(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const POINT* points, int count,
                             int width) = 0;
};

// The drawing parameters' own symbol-pen and AURORA renderers, which every
// painter starts with (tests put recorders in their place).
PatternStroker& StylePatternStroker();
AuroraPainter& StyleAuroraPainter();

// The polygon brush's two bytes of the binary style form: the blended fill
// (1: through an off-screen bitmap) and the winding fill rule.
inline int PolBrushBlendFill(const PolBrush& brush) { return brush.Spare1; }
inline int PolBrushWindingFill(const PolBrush& brush) { return brush.Spare2; }

// The attribute fields that drive a polygon's fill: a numeric value field
// (the render key), a colour field and an alpha field; -1 none.
struct PolygonValueFields {
    int32_t value = -1;
    int32_t colour = -1;
    int32_t alpha = -1;
};
// From the per-field flags (bit 0 render key, bit 1 render sub-key): an
// integer or numeric key field before a real one, the last qualifying
// field of the first pass winning.
void ChoosePolygonValueFields(QemDb* db, const std::vector<uint8_t>& flags, PolygonValueFields& out);
// Copies a rectangle painted into a memory context onto the target at a
// constant opacity (0-255), through the drawing object when there is one.
void BlendDcRect(ZuGdi* gdi, CDC* dc, int x, int y, int width, int height, CDC* src, int sx, int sy,
                 int opacity);

class ZuProgress;
// One visible grid line: the device ends of its visible part and the
// line's value in the grid's unit.
struct __GRIDTICK {
    _LPOINT start;
    _LPOINT end;
    double value = 0;
};

// The grid-label settings of the application settings store (`AX-` for
// labels of horizontal lines, `AY-` for vertical ones); heights are pixels
// at 96 dpi, 0 switching a family's labels off.
struct GridLabelSettings {
    COLORREF xColor = 0;
    COLORREF yColor = 0;
    int colorsDiffer = 0;
    int xItalic = 0, yItalic = 0;
    int xRot = 0, yRot = 0;
    int xHeight = 0, yHeight = 0;
    int crossCheck = 1;
    int relocate = 0;
    int loaded = 0;
};
struct LayerArc;
struct LayerPol;
namespace Gdiplus {
class GraphicsPath;
class Brush;
}  // namespace Gdiplus

// A scale control: shown while the scale denominator lies between the
// second limit (smallest) and the first (largest); a limit of 0 or less is
// open.
struct ScaleControl {
    int32_t control = 0;
    float first = 0;
    float second = 0;
};

// Pictures in ascending draw order.
bool ComparePictureDrawOrder(const QemPicture* a, const QemPicture* b);

// Same colour code for the font rules of the colour filter: the effect bits
// 24-26 and the sign agree and, for negative codes, bit 28 and (unless it
// is set) the colour itself.
bool SameFilterColor(int32_t a, int32_t b);

// Moves `end` towards `start` by `distance` pixels, truncating; nothing
// when the distance is not above 0 or the points coincide.
void ShortenSegmentEnd(POINT& end, const POINT& start, double distance);

class QemPaint : public SymbolPainter {
public:
    QemPaint();
    ~QemPaint() override;
    QemPaint(const QemPaint&) = delete;
    QemPaint& operator=(const QemPaint&) = delete;

    // ---- the virtual operations, in table order ----
    // Non-zero when the paint is to stop (sticky; see below).
    virtual int IsCancelled();
    // The main paint pass: 1 finished, 0 cancelled or nothing to draw.
    virtual int Draw();
    virtual void RedrawQuick();
    // Screen overlays, the map notice and the credit text (null: the
    // device rectangle).
    virtual void DrawCredits(const FRect* rect);
    // Fills the tile caches of the tiled background images in view (bound
    // to the current layer); draws nothing.
    virtual void PrefetchVisibleImages();
    // Round grid intervals of a target interval (its sign ignored).
    virtual double GetDmsInterval(double x);
    virtual double GetNiceInterval10(double x);
    virtual double GetNiceInterval125(double x);
    // The rectangle a drawn label covers: top-left, top-right, bottom-right,
    // bottom-left of the text (turned with it).
    struct _RECTPOS {
        POINT pt[4];
    };
    virtual void DrawGridLabelsDms(const __GRIDTICK* ticks, int count, std::vector<_RECTPOS>& labels,
                                   int mode, double interval, int flags, const LOGFONTW& font);
    virtual void DrawGridLabels(const __GRIDTICK* vertical, int verticalCount, const __GRIDTICK* horizontal,
                                int horizontalCount, int mode, double interval, const LOGFONTW& font,
                                int flags);
    virtual void DrawScaleBar(int code, int force);
    // A round scale-bar length within `length` (metres on the ground, or
    // nautical miles): unit 0 mm, 1 m, 2 km; `count` divisions of
    // `division` (a power of ten in metres or nautical miles). 0 when the
    // length is below 0.001. Styles 2 and 3 are the compact bars.
    static int ChooseScaleBarLength(int style, double length, int& unit, double& division, int& count);
    // The background mode of the horizontal bar: 0 a white halo, else a
    // white box (2: a box when printing and on devices below 300 dpi).
    int GetScaleBarBkMode() const;
    // code: style in the low byte, the kind (2 nautical) in bits 8-11.
    void DrawHorzScaleBar(int code, const FRect& clip);
    void DrawVertScaleBar(int code, const FRect& clip);
    void DrawHorzScaleBarBody(int code, const RECT& rect, int unit, double division, int count,
                              double perPixel, int dpi, int dx, int dy, int box);
    void DrawVertScaleBarBody(int code, const RECT& rect, int unit, double division, int count,
                              double perPixel, int dpi);
    virtual void DrawCornerOverlay(int force);
    // The boxes that passes after the labels' flush will cover (pictures of
    // the later levels, a legend among them), held in the label space before
    // the labels settle: drawn over a label, they would hide it. An
    // application adds its own decorations.
    virtual void ReserveLaterBoxes(LabelSpace& space);
    // The device box of a decoration picture's placement (a legend, bar,
    // rose or table; false for other pictures and none in view).
    bool PictureDeviceBox(QemPicture* picture, RECT& box);
    virtual void DrawMarkers();
    // Element painters: the display group of the block in use, the block
    // flag (0 Foreground, 1 Background) and the base code.
    virtual int DrawArcs(const uint8_t* group, int background, int code);
    virtual int DrawNodes(const uint8_t* group, int background, int code);
    virtual int DrawPoints(const uint8_t* group, int background, int code);
    virtual void DrawRotatedBox(ZuGdi* gdi, CDC* dc, const POINT& centre, const RECT& box, double angleDeg);
    virtual int DrawPolygons(const uint8_t* group, int background, int code, PaintLayerState* state);
    virtual void DrawHMesh();
    virtual void SpareHookA(int) {}
    // The project's triangulated network at the current code: 32 its
    // edges, 33 its flat triangles, 34 its corner heights; nonzero when the
    // paint was cancelled.
    virtual int DrawTin();
    virtual void SpareHookB() {}
    // The colour of a default colour (0, -1, -2) under the symbol colour
    // settings; colour class in bits 20-27 of the code.
    virtual uint32_t OverrideColor(uint32_t code, uint32_t colour);

    // ---- grids ----
    // The interval rule of degree and decimal-minute labels (degrees).
    double GetDecMinInterval(double x);
    // One grid of the display mode (index 0 or 1) over the current layer.
    void DrawGrid(QemDispMode* mode, int index);
    // The grid painters. Each writes the spacing it used into `DrawnSpace`
    // where it chooses one; variant 0 d:mm:ss edge labels, 1 intersection
    // labels with signs, 2 degrees and decimal minutes.
    void DrawPlaneRectGrid(GridParams& grid, const ArcPen& pen, const LOGFONTW& font);
    void DrawGraticule(GridParams& grid, const ArcPen& pen, const LOGFONTW& font, int variant);
    void DrawUtmMetreGrid(GridParams& grid, const ArcPen& pen, const LOGFONTW& font);
    void DrawPaperGrid(GridParams& grid, const ArcPen& pen, const LOGFONTW& font);
    void DrawMeshGrid(GridParams& grid, int level, const ArcPen& pen, const LOGFONTW& font);
    void DrawSheetGrid(GridParams& grid, int scale, const ArcPen& pen, const LOGFONTW& font);
    void DrawHalfMinuteGrid(GridParams& grid, const ArcPen& pen, const LOGFONTW& font);
    // unit 0: chosen from the scale; style 0 dashed, 1 dashed with zeros,
    // 2 compact, 3 compact with at most 4 digits.
    void DrawUtmZoneGrids(GridParams& grid, int unit, int style, const ArcPen& pen, const LOGFONTW& font);
    // zone 0: the zone of the view centre; pass 1 is the second zone.
    void DrawUtmZoneGrid(GridParams& grid, int pass, int zone, int unit, int style, const ArcPen& pen,
                         const LOGFONTW& font);
    // The grid as this paint drew it (type and spacing used); the display
    // mode itself is left as it is.
    const GridParams& GetDrawnGrid(int index) const { return drawnGrids_[index ? 1 : 0]; }
    // Colours are read on every call, the rest once until `loaded` is cleared.
    void LoadGridLabelSettings(int fontHeight, COLORREF defaultColour);
    GridLabelSettings& GetGridLabelSettings() { return gridLabels_; }
    // Intersection-label text: mode 1 plane metres, 2 degrees, 3 paper
    // millimetres, 4 UTM metres; other modes give nothing.
    static QString FormatGridLabel(double value, int mode, double interval, int degreeSigns, int longitude);
    // The edge-label text of a line (flags as DrawGridLabelsDms takes them).
    static QString FormatEdgeLabel(double value, int mode, double interval, int flags, int hemisphere);
    // Cell texts: the grid-square code of the cell at (x, y) (empty outside
    // the coded area); the 30-second text of column i, row j of cells from
    // (x0, y0): its 15-minute block's corner, then its own, in 0.01".
    static QString MeshCellText(int level, double x, double y);
    static QString HalfMinuteCellText(double x0, double y0, int i, int j);
    // The label-step rule: every step-th line is visited.
    static int GridLabelStep(const __GRIDTICK* ticks, int count, int mode, double interval);
    // A bold font whose text fits `length` pixels with a fifth to spare: 1
    // and the font (the caller deletes it), or 0 below 7 pixels.
    int FitGridLabelFont(CDC* dc, int length, const QString& text, const LOGFONTW& font, HFONT& out) const;
    // Label anchor at a line end near the clip rectangle's edge; flags get
    // the alignment and edge bits, or -1 away from every edge.
    static POINT PlaceEdgeLabel(const POINT& point, const FRect& clip, int& flags, int margin,
                                int escapement);
    static int RelocateEdgeLabel(int flags);
    static _RECTPOS CalcLabelBox(int x, int y, int width, int height, int flags, int escapement);
    static void AddLabelBox(std::vector<_RECTPOS>& list, int x, int y, int width, int height, int flags,
                            int escapement);
    static bool HitsLabelBoxes(const std::vector<_RECTPOS>& list, int x, int y, int width, int height,
                               int flags, int escapement);
    // The view rotation in degrees.
    double RotationDeg() const;

    // ---- arcs ----
    // The vector-pattern and AURORA strokers of arc pens (at first the
    // drawing parameters' own); without them such pens are drawn by the
    // next variant that applies.
    void SetArcStrokers(PatternStroker* patterns, AuroraPainter* aurora);
    void SetAuroraPainter(AuroraPainter* painter);

    // ---- nodes and points ----
    // The patterns a record's render key selects, in drawing order (at
    // most `maximum`); 0 without drawing parameters, key or a match that
    // admits the scale.
    int FindPntPatsForRecord(QemDb* db, int32_t field, int32_t record, RenderParams* params, PntPat** out,
                             int maximum) const;
    // The Circle value of (record, field) drawn around the map point: 1
    // drawn or wholly outside the view, 0 no Circle value or a radius that
    // cannot be converted.
    int DrawAttrCircle(int32_t record, const _FPOINT& mapPoint, QemDb* db, int32_t field);
    // Fills and outlines the ellipse in the device rectangle (inclusive
    // corners); brush and pen may be null. 1 (nothing is refused here).
    int DrawStyledEllipse(int left, int top, int right, int bottom, const PolBrush* brush, const ArcPen* pen);

    // ---- quick shapes ----
    // One container's shapes. kindBits: the display mode's QuickShape byte
    // (bit 7 set: bit 6 lines, 5 areas, 4 symbols and patterns, 3 texts;
    // else everything), 0 for everything. patterns: where the render
    // patterns come from (null: the parameters the container's title names).
    // 1 when the container was walked.
    int DrawQShapeSet(QemQShape* set, int kindBits, RenderParams* patterns);
    // Further containers drawn after the project's, and the skip bits (0
    // the project's shapes and drawing layers, 1 set A, 2 set B).
    void SetQShapeSet(int which, QemQShape* set, RenderParams* patterns);
    void SetQShapeSkipFlags(int flags) { qshapeSkip_ = flags; }

    // ---- polygon rings and fills ----
    static constexpr int kRingStep = 2000;
    // Opens a ring (its first vertex flagged 2).
    void BeginPolygon();
    // A map vertex of the bound layer; force keeps it past the sub-pixel
    // and run tests.
    void AddPolygonVertex(const _FPOINT& point, int force);
    // 0 nothing drawn; else the chosen fill's result.
    int FillPolygon();
    int MaskFillPolygon();
    int SymbolFillPolygon();
    int AuroraFillPolygon();
    // Blended fills: the ring(s) filled off-screen on white and laid on the
    // target at the opacity (0 opaque), white left out; 1 when drawn. The
    // GDI forms take the target's fill rule.
    int BlendFillPolygonGdiPlus(const Gdiplus::Brush* brush, const POINT* points, int count, int winding,
                                int opacity);
    int BlendFillPolygon(HBRUSH brush, const POINT* points, int count, int opacity);
    int BlendFillPolyPolygon(HBRUSH brush, const POINT* points, const int* counts, int ringCount,
                             int opacity);
    // The project's point pattern 301 at a device point; 1 when drawn.
    int DrawFlagMarker(int x, int y, int mode);
    // For printing: the polygon fills of every shown layer whose fill
    // level is `fillLevel`, the current layer last.
    void FillLayerPolygonsForPrint(int fillLevel);
    const POINT* GetRingPoints() const { return ringPoints_.data(); }
    const uint8_t* GetRingFlags() const { return ringFlags_.data(); }
    int GetRingCount() const { return ringCount_; }
    int GetRingCapacity() const { return ringCapacity_; }
    // The ring's figures: the outer ring and each joined child, without
    // the bridges; returns the figure count.
    int SplitRingFigures(std::vector<POINT>& points, std::vector<int>& counts) const;
    // Polygon fills of the layer drawn only through the device context.
    void SetNoGdiplusFill(int on) { noGdiplusFill_ = on; }
    // The redraw mode the draw option holds: 0 full redraw; otherwise only
    // elements flagged as changed are drawn.
    int GetRedrawMode() const { return redrawMode_; }
    // Selection looks suppressed: 0 never, 1 on all layers, 2 on the current.
    void SetSelMarkMode(int mode) { selMarkMode_ = mode; }
    int GetSelMarkMode() const { return selMarkMode_; }
    // Pens drawn on layers with "@PaintFlag".
    int GetPaintCount() const { return paintCount_; }
    // Drawing parameters whose style use is counted while drawing.
    void SetStyleUseSet(std::set<int32_t> ids) { styleUseSet_ = std::move(ids); }
    // Selection-mark device points by pair (1 nodes, 2 arcs, 3 polygons,
    // 4 points): list 0 to mark, list 1 to erase.
    std::vector<POINT>& SelMarkList(int pair, int erase)
    {
        return selMarks_[size_t(pair >= 1 && pair <= 4 ? pair : 0)][erase ? 1 : 0];
    }
    // Pattern 301 (302 with pattern2) of the system palette at each point,
    // painted over white in erase mode.
    void DrawSelectionMarkList(const std::vector<POINT>& list, int erase, int pattern2);
    void EraseSelectionMark(int x, int y, int erase);

    // ---- settings, cancel, options ----
    const PaintSettings& Settings() const { return settings_; }
    // IsCancelled: sticky for the painter's life. The stop request of long
    // work (the Esc key, or a progress object that a newer redraw cancels)
    // sets it while CheckKill is on; at most every 3000 ms the peek hook
    // runs (while CheckPeek is on).
    // Lets queued events through during long fills (key input stays queued
    // and a requested cancel is kept).
    void PumpMessages();
    using PeekHook = void (*)(void* context);
    void SetPeekHook(PeekHook hook, void* context) { peekHook_ = hook, peekContext_ = context; }
    // A progress object whose stop request cancels the paint (null: the Esc
    // key of long work).
    void SetProgress(ZuProgress* progress);
    void ResetPeekTick() { peekTimer_.start(); }
    // What this paint may still wait on the network, in ms: a view's paint
    // one second in all, so that a stalled server never holds the window
    // (what has not come is drawn by the paint its arrival brings); a
    // printed page, which is not drawn again, half a minute.
    int NetworkWaitLeft() const;
    void NoteNetworkWait(int64_t ms) { networkWaitMs_ += ms; }
    // The view's second (tests of the drawing from a loaded server raise
    // it; 0 or less restores it).
    static void SetViewNetworkWaitMs(int ms);
    void SetPrintMode(int mode);
    void SetExactOutput(int exact);
    // 0 full redraw; otherwise a partial one (low two bits 2: the current
    // layer only). The passes and the element painters read this one value.
    void SetDrawOption(int mode) { redrawMode_ = mode; }
    int GetPrintMode() const { return printMode_; }
    int GetExactOutput() const { return exactOutput_; }
    int GetFastPaint() const { return fastPaint_; }
    // Overprint: element classes 1 text, 2 symbols, 3 lines, 4 polygons and
    // 5 pictures may draw past the drawing area by a margin of their class.
    // A printed map frame hands its margins in (bit c - 1 of classes turns
    // class c on, mm[c] is its margin); pictures also follow the setting
    // BkPicOverPrintMode, and a picture whose key BkPicOverPrintMode is 0
    // keeps to the area. Begin and End pair; flag bit 0 leaves the device
    // clip released (Begin) or as it is (End).
    struct OverdrawMargins {
        int32_t classes = 0;
        double mm[6] = {};
    };
    void SetOverdrawMargins(const OverdrawMargins& margins) { overdrawMargins_ = margins; }
    void BeginOverdraw(int elementClass, QemBase* object, int flags);
    void EndOverdraw(int flags);
    int OverdrawActive() const { return overdrawActive_; }
    const FRect& GetDrawingArea() const { return clip_; }
    const FRect& GetDeviceClipRect() const { return device_; }
    // Clip the device (and the graphics object) to the device box of four
    // map points within the drawing area, or to the drawing area; only
    // while an overdraw is in force unless forced. False: the box is empty.
    bool ClipToCorners(const _FPOINT corners[4], int force);
    void ClipToDrawingArea(int force);

    // ---- binding ----
    // Binds the painter to its output, project and view (the graphics
    // object may be null; resolution below 1 takes the device's own). Reads
    // the project's draw order and colour filter; the transform is built by
    // Draw. A painter may be bound again: the filter starts empty each time.
    void BeginPaint(ZuGdi* gdi, CDC* dc, QemMgr* project, const ZuRotRect* view, const FRect* device,
                    const FRect* clip, double angle, int resolution, double scale);
    // A print-preview context needs its mapping and graphics object made
    // again before drawing; no such context exists here: 0, nothing changed.
    int SyncDc();
    // Labels are kept inside this device rectangle.
    void SetTextScreenRect(const RECT& rect);
    int IsTextInScreen() const { return textInScreen_; }
    const RECT& GetTextScreenRect() const { return textScreenRect_; }
    void SetFlagMarks(const std::vector<_FLAGMARK>& marks) { flagMarks_ = marks; }
    // Loose images drawn at the end of pass 41, last first (not owned).
    std::vector<QemImage*>& GetImageList() { return imageList_; }
    const std::vector<_FLAGMARK>& GetFlagMarks() const { return flagMarks_; }
    // Overlay inputs the application may set (none at first; the painter
    // never fills them): numbered points (not owned), a polyline, a polygon
    // (mode 1) or ellipse (mode 2, two corners), filled areas and the
    // corner-overlay object (not owned). Map units of the current layer.
    void SetOverlayPoints(QemLayer* layer) { overlayPoints_ = layer; }
    void SetOverlayPolyline(const std::vector<_FPOINT>& points) { overlayPolyline_ = points; }
    void SetOverlayPolygon(int mode, const std::vector<_FPOINT>& points)
    {
        overlayPolygonMode_ = mode, overlayPolygon_ = points;
    }
    void SetOverlayEllipse(const _FPOINT& p1, const _FPOINT& p2)
    {
        overlayPolygonMode_ = 2, overlayEllipse_[0] = p1, overlayEllipse_[1] = p2;
    }
    void SetOverlayAreas(const std::vector<std::vector<_FPOINT>>& areas) { overlayAreas_ = areas; }
    void SetCornerOverlay(CornerOverlay* overlay) { cornerOverlay_ = overlay; }
    // Makes a layer the paint layer: its frame's view corners, map clip
    // rectangle and one-pixel steps. Null does nothing.
    void BindLayer(QemLayer* layer);
    // The view's corners in another frame and the working transform rebuilt
    // for it: 1 converted, 0 not (unconverted corners in out), -1 a degree
    // corner out of range.
    int ConvertViewCorners(CoordInfo* frame, int force, _FPOINT* out);
    void ApplyClipRect(int force);
    int ApplyClipQuad(const _FPOINT corners[4], int force);
    void SetClipSwitch(int on) { clipSwitch_ = on; }
    void DrawLine(const _FPOINT& a, const _FPOINT& b);
    QemMgr* GetProject() const { return project_; }
    RenderParams* GetSystemPalette() const { return sysPalette_; }
    RenderParams* GetSystemParams() const { return systemParams_; }
    QemSysEnv* GetSysEnv() const { return sysEnv_; }
    int GetDeviceResolution() const { return deviceLogPixels_; }
    double GetResolutionRatio() const { return resolutionRatio_; }
    int GetTextNonAntialiased() const { return textNonAntialiased_; }
    int GetRotSymbol() const { return rotSymbol_; }
    int GetRotText() const { return rotText_; }
    double GetTextScale() const { return textScale_; }
    double GetLayerScaleDenomi() const { return layerScale_; }
    TextPainter* GetTextPainter() const { return textPainter_.get(); }
    // What this paint drew that labels keep clear of (null: no text painter).
    LabelSpace* GetLabelSpace() const { return textPainter_ ? &textPainter_->GetSpace() : nullptr; }
    PolygonFillState* GetPolygonFillState() const { return polygonFill_.get(); }

    // ---- SymbolPainter ----
    QemLayer* GetSymbolLayer() const override { return paintLayer_; }
    const CoordInfo* GetSymbolFrame() const override;
    FRect GetSymbolClipRect() const override { return mapClip_; }
    bool IsPrinting() const override { return printMode_ != 0 || printLayout_ != 0; }
    double GetViewScaleDenominator() const override { return scale_; }
    double GetLayerScaleDenominator() const override { return layerScale_; }
    CDC* GetSymbolDC() const override { return dc_; }
    ZuGdi* GetSymbolGdi() const override { return useGdiPlus_ ? gdi_ : nullptr; }
    ZuGdi* GetSymbolGdiObject() const override { return gdi_; }
    int SymbolMmToPixels(double mm) const override { return MmToPixels(mm); }
    void SymbolMapToDevice(const _FPOINT& map, POINT& out) const override { MapToDevice(map, out); }
    double SymbolPaperToData(double mm, bool alongX) const override;
    void SymbolSetFillBrush(const PolBrush* brush) override;
    void SymbolBeginPolygon() override { BeginPolygon(); }
    void SymbolAddPolygonVertex(const _FPOINT& map) override { AddPolygonVertex(map, 0); }
    int SymbolFillShapePolygon() override { return FillPolygon(); }
    const POINT* SymbolPolygonPoints(int* count) const override
    {
        *count = ringCount_;
        return ringPoints_.data();
    }
    int SymbolSetGdiplusStroke(int on) override
    {
        const int was = useGdiPlus_;
        useGdiPlus_ = on;
        return was;
    }
    void SymbolClearPath() override { ClearPath(); }
    void SymbolResetPathCursor() override { ResetPathCursor(); }
    void SymbolPathMoveTo(const _FPOINT& map) override { PathMoveTo(map); }
    void SymbolPathLineToStep(const _FPOINT& map) override { PathLineToStep(map); }
    void SymbolPathLineTo(const _FPOINT& map) override { PathLineTo(map); }
    int SymbolStrokePath() override { return StrokePath(); }
    const POINT* SymbolPathPoints(int* count, const int** partSizes, int* partCount) const override
    {
        *count = pathPointCount_;
        *partSizes = pathPartSizes_;
        *partCount = pathPartCount_;
        return pathPoints_;
    }

    // ---- the main pass ----
    // Draws another project with this painter (its own display mode, no
    // background fill, no credits), then binds the painter's project again.
    void DrawLinkedProject(QemMgr* project);
    void SetCreditsOff(int off);
    int GetCreditsOff() const { return creditsOff_; }
    // The map notice's distance from the rectangle's edges, in millimetres
    // (the shell's "CreditMargin" setting).
    void SetCreditMargin(double millimetres) { creditMargin_ = millimetres; }
    double GetCreditMargin() const { return creditMargin_; }
    void SetBackgroundDrawn(int drawn) { backgroundDrawn_ = drawn; }
    // The background is filled only where the paint's clip lets it show (a
    // strip painted into a buffer of which only the strip is kept), not over
    // the whole device rectangle.
    void SetBackgroundInClip(int on) { backgroundInClip_ = on; }
    // The pass being drawn, and inside a layer walk the code of the layer.
    int GetCurrentCode() const { return currentCode_; }
    void SetCurrentCode(int code) { currentCode_ = uint16_t(code); }
    int GetLayerCode() const { return layerCode_; }
    int GetAlignFlag() const { return alignFlag_; }
    double GetMinTextPixels() const { return minTextPixels_; }
    double GetMaxTextPixels() const { return maxTextPixels_; }
    const FRect& GetSavedMapClipRect() const { return savedMapClip_; }
    // The dispatch of the current code: code by code over all layers, or,
    // at code 9001, every layer code of the order layer by layer. The layer
    // states: slot 0 the current layer, slot i + 1 list entry i.
    void DrawPass(const std::vector<PaintLayerEntry>& layers, std::vector<PaintLayerState>& layerStates,
                  std::vector<PaintLayerState>& entryStates);
    void DrawPassLayerMajor(const std::vector<PaintLayerEntry>& layers,
                            std::vector<PaintLayerState>& layerStates,
                            std::vector<PaintLayerState>& entryStates);

    // ---- arc labels ----
    // The middle of the longest visible piece of arc `index` (map units, z
    // 0), the direction there folded into -pi/2..pi/2, the vertex starting
    // that segment in vertexTable[index], and the middles of all pieces.
    // 0 when no piece of positive length is visible.
    int FindArcLabelPoint(int32_t index, _FPOINT* point, int32_t* vertexTable, double* angle,
                          std::vector<_FPOINT>* middles);
    // The middle of the longest visible run of a polyline (map points)
    // inside rect, lengths weighted per axis by the frame's metres per unit
    // (none: 1); the direction there folded into -pi/2..pi/2 when asked.
    // False when no visible run has a length.
    bool FindLineLabelPoint(const _FPOINT* points, int count, const FRect& rect, _FPOINT& out,
                            double* angle = nullptr, const CoordInfo* frame = nullptr) const;
    // An overlay label: at a device point (flag non-zero) or a map point of
    // the overlay, angle in radians, in the layer's text pack.
    void DrawEShapeLabel(double x, double y, int deviceFlag, double angle, const QString& text,
                         const EShapeLayer& layer, int alignment);
    // The $DegCenterPos table of the arc label pass running now (entry 0
    // the layer's used arc count, entry j the vertex starting the segment
    // of arc j's label point, -1 unlabelled), or null: made only for a
    // calculated rotation field that asks for it, the layer's label-segment
    // parameter for the pass, freed (and taken off the layer) when the pass
    // ends or stops.
    const int32_t* GetDegCenterPosTable() const { return degCenterPos_; }
    // True when arc labels in the database want that table.
    static bool WantsDegCenterPosTable(const QemDb* db, int32_t rotationField, bool atLabelPoint);
    // A label written character by character along the polyline (map
    // units), centred on its middle; spacing is a fraction of the pitch,
    // offset millimetres to the side "L" or "R". 1 when drawn.
    int DrawTextAlongLine(const _FPOINT* vertices, int count, const QString& text, const ElmStyleCache& roles,
                          double spacing, double offset, const QString& position, QemDb* db, int32_t record,
                          const LOGFONTW& baseFont);

    // ---- label output ----
    // An element's label: the display-range filter, the main label and,
    // with withAttribTexts, its text attributes and its notes. 1 or more
    // drawn, 0 nothing, -1 cancelled.
    int DrawText(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                 const QString* separator, const LOGFONTW& font, int sizeFixed, int noViewRotation,
                 int highlight, RenderParams* params, int withAttribTexts, int devicePosition, int pinned,
                 int noSmoothing, const int* offset, const LabelTextSource& source);
    // The main label resolved from the element's fields and the layer keys.
    int DrawTextHalo(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                     const QString* separator, const LOGFONTW& font, int sizeFixed, int noViewRotation,
                     int highlight, RenderParams* params, int devicePosition, int pinned, int noSmoothing,
                     const int* offset, const LabelTextSource& source);
    // 1 drawn, 0 hidden or too small, -1 cancelled.
    int DrawLabel(const LabelRequest& request);
    // The main label resolved as DrawTextHalo draws it; 0 when there is none.
    int ResolveLabel(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                     const QString* separator, const LOGFONTW& font, int sizeFixed, int noViewRotation,
                     int highlight, RenderParams* params, int devicePosition, int pinned, int noSmoothing,
                     const int* offset, const LabelTextSource& source, ResolvedLabel& out);
    // The text attributes of an element (as DrawText draws them after its
    // main label).
    int DrawAttribTexts(QemDb* db, int32_t record, const _FPOINT* position, const ElmStyleCache& roles,
                        const QString* separator, int sizeFixed, int noViewRotation, int highlight,
                        RenderParams* params, int devicePosition, int pinned, int noSmoothing,
                        const int* offset, const LabelTextSource& source);
    // The label's font in pixels; 0 when it is too small or outside the
    // fixed limits.
    int LabelSize(const LabelRequest& request, LabelPixelSize& out) const;
    // A stretch of `ring` (a visible piece, device units) along one of its
    // edges that holds a text of width x height: band mode 0 the text
    // VMARGIN heights inside the edge, 1 between OVMARGIN1 and OVMARGIN2.
    // 1 with the chosen segment, else 0.
    int FitLabelAlongEdge(const std::vector<_FPOINT>& ring, double width, double height, _FPOINT& start,
                          _FPOINT& end, int bandMode, const std::vector<std::vector<_FPOINT>>& holes) const;
    // 0 when a label of this font cannot reach a visible size.
    int IsLabelSizeVisible(const ElmStyleCache& roles, int sizeFixed, const LOGFONTW& font) const;
    // The first chosen candidate; else -1 with a positive pilot; else the
    // one nearest the mean point (x plus y distance, earlier on ties).
    static int ChooseLabelPoint(const LabelPointCandidate* candidates, int count, int pilot);
    // The LOGFONT of the last label, and how many label fonts were made.
    const LOGFONTW& GetLabelLogFont() const { return labelLogFont_; }
    int GetLabelFontCount() const { return labelFontCount_; }

    // ---- layer display and style lookups ----
    // Element kinds: 1 arc, 2 node, 3 polygon, 4 point, 5 grid cell.
    // The display mode's entry for the layer: only with an explicit mode or
    // during the wide-area codes (then the slot's entry, else "_WVEC_").
    LayerDispMode* GetLayerDispMode(QemLayer* layer) const;
    // The display record to draw with. At code 801 a set wide-area label
    // colour is applied to a copy the painter keeps until the next call.
    const LayerDisp* GetLayerDisp(QemLayer* layer, int kind, int second);
    RenderParams* GetLayerRenderParams(QemLayer* layer, int kind) const;
    void GetImageDispFlags(QemLayer* layer, int& on, int& level) const;
    // Per field: 1 render key, 2 render sub-key; the field count.
    int GetElementDispFlags(QemLayer* layer, int kind, std::vector<uint8_t>& out) const;
    // The style roles and (ended by -1, at most capacity entries with the
    // end) the label value fields; position 0 Foreground keys, 1
    // Background keys. Returns the number of value fields.
    int CollectAttrFields(QemLayer* layer, int kind, ElmStyleCache& roles, std::vector<int32_t>& fields,
                          int capacity, int position);
    PolBrush* GetPolBrush(int id) const;
    // The created handle (the caller deletes it), or null with the stock
    // black pen or null brush selected.
    HPEN SelectPen(int id);
    HBRUSH SelectBrush(int id, int dither);
    int GetRenderKey(QemDb* db, int32_t field, int32_t record, int32_t& key) const;
    PolBrush* FindBrushByRenderKey(QemDb* db, int32_t field, int32_t record, RenderParams* params) const;
    PntPat* FindStyleByRenderKey(QemDb* db, int32_t field, int32_t record, RenderParams* params) const;
    int CheckRecordScaleCtrl(QemDb* db, const ElmStyleCache& roles, int32_t record, int count,
                             int withTextAttribs) const;
    // Kind 1 arc pens, 3 polygon brushes, 4 point patterns.
    int CountStyleInParams(int kind, int32_t paramsId, int32_t styleId, int increment) const;
    int MatchRenderKey(const ElmDispFlags* filter, QemDb* db, int32_t record) const;
    // The strokes of the binding's arc (at most 100 into out): 1 for a
    // fixed pen (default or palette), else the number written. Options
    // bit 0: the first pen as listed; bit 1: no palette or background
    // rule; bit 2: the selection look of the default pen is pen 100.
    int ResolveArcPens(ArcPen* out, ArcStyleBinding* binding, uint32_t options);
    // A pen of the system palette by id, or null.
    const ArcPen* PaletteArcPen(int id) const;
    int MatchElmDispRange(const ElmDispFlags* ranges, QemDb* db, int32_t record, _ELMFONT& out) const;
    void SuspendGdiPlus();
    void ResumeGdiPlus();
    // The wide-area slot being drawn (its title and slave flags).
    void SetWideAreaSlot(const QString& title, int slaveFlags)
    {
        slotTitle_ = title, slaveFlags_ = slaveFlags;
    }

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
    // The same for the scale range of a style record.
    int IsStyleScaleVisible(const ScaleDispControl& control) const;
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
    double GetAngle() const { return angle_; }
    double GetAngleDegrees() const { return angleDegrees_; }
    double GetScale() const { return scale_; }
    void SetPrintLayout(int on) { printLayout_ = on; }
    int GetPrintLayout() const { return printLayout_; }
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

    // ---- pictures ----
    // The pass of one picture level (0-3); printing calls it with level 3
    // after the chart's paint, whose own pass may have drawn that level
    // already: a level is drawn once a paint, or blended pictures darken.
    void DrawPicturePass(int level)
    {
        if (level >= 0 && level < 8 && (picturesDrawn_ & (1u << level))) return;
        DrawPictures(level);
    }
    // Picture levels this paint leaves to another (bits 1 << level): a
    // printed page's chart leaves level 3 to the page's own pass, which
    // places its legends; drawn by both, a legend printed twice.
    void LeavePictureLevels(unsigned levels) { picturesLeft_ = levels; }
    // Degrees the map is turned by where a sheet drawn upright shows it (a
    // print's frame template): the images and metafiles that follow the
    // map's turn, and the compass rose, turn by it as well.
    void SetPictureAngle(double degrees) { pictureAngleDeg_ = degrees; }
    double GetPictureAngle() const { return pictureAngleDeg_; }
    // Off-screen bitmaps of insets: a quarter of the physical memory
    // available (at most 1 GiB), bands at most 512 MiB.
    static int64_t PictureMemoryBudget();
    static int CalcBandRows(int width);
    // A band image of at most the budget (both sides halved until it fits
    // and can be made); false when none can be made.
    static bool CreateBandImage(QImage& out, int& width, int& height);
    // One legend text into a box: with `fit`, shrunk to 85 % of the size
    // that fits (not drawn below 3 pixels); centred or left-aligned.
    // Legends kept inside a device rectangle (the printed chart), moved
    // the least way in and then clear of a second rectangle (the scale
    // bar's); an empty rectangle keeps them where their frame puts them.
    // With `cover` (how much of what is drawn a device box would hide, as
    // printing knows it) a legend is no larger than its table at the
    // printed text size, one that would hide something goes to the chart's
    // corner where it hides least, and it shrinks when it would hide
    // something in every corner.
    using LegendCover = std::function<double(const FRect&)>;
    void SetLegendBounds(const FRect& inside, const FRect& keepClear, LegendCover cover = {});
    // The night look of what the painter draws in its own colours over the
    // chart (legends, screen overlays): each colour's lightness turned over
    // and dimmed, its hue kept. Off unless a painter says so.
    virtual int IsNightLook() const { return 0; }
    static COLORREF NightLookColour(COLORREF colour);
    void DrawLegendText(CDC* dc, const QString& text, int left, int top, int right, int bottom, int fit,
                        const LOGFONTW& font, int centre);
    // How many insets enclose this paint (each nested paint counts one
    // more, so printing and the screen never share the count).
    int GetNestDepth() const { return nestDepth_; }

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
    // Rules of whole TextSize and FontFace values (kept when both differ).
    void AddTextSizeRule(const DbTextSizeRecord& from, const DbTextSizeRecord& to);
    void AddFontRule(const DbFontFaceRecord& from, const DbFontFaceRecord& to);
    // 1 and the rule's value in out; 0 and the value itself (null: out untouched).
    int FilterTextSize(const DbTextSizeRecord* value, DbTextSizeRecord& out) const;
    // 1 and the rule's value in out; 0 and out untouched.
    int FilterFont(const DbFontFaceRecord* value, DbFontFaceRecord& out) const;
    // The rules of a "@ColorFilter@" database (loaded first).
    void LoadColorFilter(QemDb* db);

    // ---- draw order ----
    static void SetDefaultDrawOrder(std::vector<_QemPaintDrawOrder>& order);
    // The project's display mode and its draw order, completed; a project
    // of fewer than 100 layers first has the mode's per-layer entries
    // rebuilt from its visible layers. Nothing for a null project.
    void LoadDrawOrder(QemMgr* project);
    // An explicit display mode (a background-project picture's own): its
    // draw order, completed, and, with a project bound, the per-layer map
    // unless `SystemEnvMgr`/`NoLayerDispMode` is set.
    void SetDispMode(QemDispMode* mode);
    // Every layer of the project in layer-id order with its mode; returns
    // the number of entries. `modes` may be null.
    static int BuildLayerList(QemMgr* project, std::vector<PaintLayerEntry>& out,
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
    // Binds the project and, through the maker installed at start-up, its
    // wide-area slots (kept while the project stays bound).
    void SetProject(QemMgr* project);
    using WvecSlotsMaker = std::shared_ptr<WvecSlotSource> (*)(QemMgr* project);
    static void SetWvecSlotsMaker(WvecSlotsMaker maker);

    // ---- transforms ----
    ViewTransform* GetTransform() { return transform_.get(); }
    ViewTransform* GetSavedTransform() { return savedTransform_.get(); }

    // ---- images, DIBs and metafiles (image_placement.h) ----
    // The frame's rectangle and corners, taken into the current layer's
    // frame when semi-coordinate conversion applies; 0 without a frame or
    // rectangle.
    int GetDataRectInView(CoordInfo* frame, ZuRotRect* rect, _FPOINT corners[4]);
    // The visible part of `source` (widened by 2 pixels, cut to it) for an
    // image placed by centre, size and angle, or by four map corners
    // (bottom-left, top-left, top-right, bottom-right); `scale` may be
    // null. Options bit 0: through the affine part only. 0 when nothing of
    // the image is visible or the placement is degenerate.
    int CalcRectPlacement(const ZuRotRect* place, int screenAngle, double x, const FRect* source,
                          FRect* visible, double* scale, int options);
    int CalcQuadPlacement(const _FPOINT corners[4], const FRect* source, FRect* visible, double* scale,
                          int options);
    // Options bit 0 the anti-aliased surface may be used, bit 1 the
    // background brush first, bit 2 the surface is required.
    void DrawMetafile(EnhMetaFileObj* metafile, const ZuRotRect* place, int screenAngle, double x,
                      uint32_t options);
    // A packed DIB at a placement (its colour table may change during the
    // call and is restored); flags are ImageDrawFlags.
    void DrawImage(BITMAPINFOHEADER* dib, const ZuRotRect* place, uint32_t color, const int32_t* bitPlanes,
                   int transparent, COLORREF tpColor, int blend, uint32_t alpha, int screenAngle, double x,
                   uint32_t flags);
    int DrawDib(BITMAPINFOHEADER* dib, const _FPOINT corners[4], uint32_t color, const int32_t* bitPlanes,
                int transparent, COLORREF tpColor, int blend, uint32_t alpha, uint32_t flags);
    // The wide-area vector slots of the project (null: none).
    // Device runs kept for a layer across paints, used by the line pass
    // while that layer is drawn (null: runs are made for the paint).
    void SetPreparedArcRuns(PreparedArcRuns* runs, const QemLayer* layer)
    {
        preparedArcs_ = runs;
        preparedLayer_ = runs ? layer : nullptr;
    }
    void SetWvecSlots(WvecSlotSource* source) { wvecSlots_ = source; }
    WvecSlotSource* GetWvecSlots() const { return wvecSlots_; }
    // Code 821 of the layer-major order: every layer code for each
    // wide-area layer in turn.
    void DrawWvecSlotsByLayer(std::vector<PaintLayerState>& entryStates);

    // ---- screen overlays (screen_overlay.h) ----
    // Tile sources add theirs while they draw; the project's list is set by
    // its owner (null: none). Neither is owned.
    void AddScreenOverlays(const ScreenOverlayList& list);
    void SetProjectScreenOverlays(const ScreenOverlayList* list) { projectOverlays_ = list; }
    const ScreenOverlayList& GetScreenOverlays() const { return screenOverlays_; }
    // The project's items and then the paint's, each list from its last
    // item, those switched on and shown at the scale, into the rectangle;
    // nothing while the credits are off.
    void DrawScreenOverlays(const FRect& rect);
    // The boxes those items cover in the rectangle, where they know them.
    std::vector<FRect> ScreenOverlayBoxes(const FRect& rect) const;

    // ---- the tile layer's KML links (qem_paint_kml_links.cpp) ----
    // The layer's enabled links over the view box (degrees), last first,
    // under the degree frame CjViewBox set; their screen overlays join the
    // paint's and the names of what they drew become the layer's title.
    // 1 when anything was drawn. The paint's layer binding is restored.
    int DrawKmlLinks(QemCJBK& layer, const FRect& view, int spare);
    // An image service answering a BBOX query with ground overlays; the
    // number of overlays drawn.
    int DrawBboxLink(QemCJBK& layer, const QString& address, const FRect& view, int opacity);
    // A KML or KMZ document (http(s) address or local path) with its
    // network links, followed to a fixed depth and each address once; the
    // number of overlays drawn, those of followed links included.
    int DrawKmlNetworkLink(QemCJBK& layer, const QString& address, const FRect& view, int opacity);
    static constexpr int kKmlLinkDepth = 8;
    // The bytes of an http(s) address: its HTTP status (200: the body),
    // 0 when it may not be contacted, below 0 when the transfer failed.
    using KmlLinkFetcher = std::function<int(const QString& url, QByteArray& body)>;
    // Tests and fuzzing fetch through their own; an empty one restores the
    // web fetch.
    static void SetKmlLinkFetcher(KmlLinkFetcher fetcher);
    // Draws another project over this paint's view (DrawLinkedProject),
    // then gives back the layer binding and transforms it found.
    void DrawProject(QemMgr* project);

protected:
    // One blended fill: a smooth or a GDI brush, rings of points.
    struct BlendFillSource {
        const Gdiplus::Brush* smoothBrush = nullptr;
        HBRUSH gdiBrush = nullptr;
        const POINT* points = nullptr;
        const int* counts = nullptr;
        int ringCount = 0;
        int winding = 0;
    };
    int BlendFill(const BlendFillSource& source, int opacity);
    bool GrowRing();
    Gdiplus::GraphicsPath* RingPath(ZuGdi* gdi, int winding);
    int FillRingGdi(HBRUSH brush, int winding);
    // The ring's figures blended with one of the two brushes (the other
    // null): one figure by the single-ring forms, several by the rings form.
    int BlendFillRing(const Gdiplus::Brush* smooth, HBRUSH gdiBrush, int winding, int opacity);
    bool RingWorkArea(RECT& area) const;
    int FindRingLabelPoint();
    ZuGdi* FillSurface(std::unique_ptr<ZuGdi>& own);
    int FillRingWithStyle(const PolBrush& brush, double opacity);

    // What the polygon fill pass keeps for one call.
    struct PolygonPass {
        QemLayer* layer = nullptr;
        RenderParams* params = nullptr;
        QemDb* db = nullptr;
        int background = 0;
        int noMark = 0;
        PolygonValueFields fields;
        PolBrush scratch;
        int recordBrush = 0;
        // Labels: wanted at all, and drawn by this call (the label pass).
        int labelsWanted = 0;
        int labelCall = 0;
        const LayerDispFields* disp = nullptr;
        ElmStyleCache roles;
        std::vector<int32_t> labelFields;  // ended by -1
        int textFields = 0;
        int noAlign = 0;
        int centreMode = 0;  // LDAttrib 4, or the layer's @PolAttrCPos when it is on
        int labelMode = 0;   // 0 at the label point; 1 along an edge, 2 inside the visible part
        int labelCount = 0;
        int cancelMask = 1023;
        int unionsOn = 0;
        QString joiner;
        const QString* separator = nullptr;
        PolygonLabelCache* cache = nullptr;
        std::map<int32_t, std::vector<PolygonUnionCandidate>> unions;
    };
    void DrawPolygonLevel(PolygonPass& pass, int32_t row, int depth);
    // The level rounds: each round draws the polygons of one nesting depth.
    void RunPolygonLevels(PolygonPass& pass);
    int DrawPolygon(PolygonPass& pass, int32_t row, int depth, int flagMode);
    // After a polygon's ring: its label point noted for the label pass, and
    // in the label pass its label drawn.
    int FinishPolygon(PolygonPass& pass, int32_t row, const LayerPol& polygon, bool labelHere, int drawn);
    // The label pass over the bound layer; false when the label font can
    // never show.
    bool DrawPolygonLabels(PolygonPass& pass);
    // What the layer's text builder gets for a polygon's label.
    LabelTextSource PolygonLabelSource(const PolygonPass& pass, const LayerPol& polygon, const double* area,
                                       const double* length, bool withFields) const;
    // The label of one polygon at its label point (device units): drawn,
    // or kept as a candidate of its union. -1 when the paint was cancelled.
    int DrawPolygonLabelAt(PolygonPass& pass, int32_t row, const LayerPol& polygon, const _FPOINT& at);
    void DrawPolygonUnionLabels(PolygonPass& pass);
    // A polygon's label fitted to its shape (label modes 1 and 2).
    int DrawPolygonLabel(PolygonPass& pass, int32_t row, const LayerPol& polygon, const _FPOINT& at,
                         const LabelTextSource& source, int labelMode);
    // The labels of a polygon fitted to its visible pieces (mode 1 along an
    // edge, 2 inside); the results of the pieces ORed.
    int PlacePolygonLabel(PolygonPass& pass, int32_t row, const _FPOINT& at, const LabelTextSource& source,
                          int labelMode);
    const PolBrush* PolygonBrush(PolygonPass& pass, int32_t row, const LayerPol& polygon);

    // Symbols and marks of nodes and points.
    struct ElementPass;
    void InitElementPass(ElementPass& pass, int node, const uint8_t* group, int other);
    void DrawElementSymbols(ElementPass& pass);
    void DrawElementSymbol(ElementPass& pass, int32_t index, uint32_t flag, const _FPOINT& p, int nodeKind);
    void DrawElementMarker(ElementPass& pass, const POINT& d, int nodeKind);
    void DrawSelectionBox(ElementPass& pass, const POINT& d, const RECT& box, double angleDeg);
    // A point symbol drawn at d in `box`, turned by angleDeg about d: its
    // box goes into the paint's label space, where no label may cover it.
    void NoteSymbolDrawn(const POINT& d, const RECT& box, double angleDeg);
    void DrawPointMarks(ElementPass& pass);
    void DrawNodeMarks(ElementPass& pass);
    void DrawElementAttrCircles(ElementPass& pass);
    void DrawPointUnionLines(ElementPass& pass);
    // The record's pattern (when it has one with an image) admits the scale.
    bool PatternAdmitsScale(ElementPass& pass, int32_t record);
    // Notes a selected element for the mark pass, or erases its mark.
    void NoteMarkSelection(ElementPass& pass, uint32_t flag, const _FPOINT& p, const POINT& d);
    void DrawElementLabels(ElementPass& pass);
    // The box of the record's symbol at d that its label is moved off.
    void LabelSymbolExtent(ElementPass& pass, int32_t record, const POINT& d, int& width, int& height);
    // A record's scale state for its label and attribute drawings.
    bool LabelScaleAdmits(ElementPass& pass, const ElmStyleCache& roles, int32_t record, int textFields);

    struct ArcLinePass;
    void DrawArcLinePass(ArcLinePass& pass, int deferMarks);
    // The label pass of arcs (vertex texts, labels, curved annotations).
    void DrawArcLabels(const LayerDispFields& disp, ArcStyleBinding& binding, int other, int lineOn,
                       RenderParams* params);
    void DrawArcVertexTexts(const LayerDispFields& disp, ArcStyleBinding& binding);
    // The label written along the arc by the curved text painter.
    void DrawArcTextAlong(QemDb* db, int32_t arc, const LayerArc& record, const ElmStyleCache& roles,
                          const QString& label, const LayerDispFields& disp, int lineTextAlign);
    // The vertex marks, arrows and label-point dots of the line pass.
    void DrawArcDecorations(const LayerDispFields& disp, ArcStyleBinding& binding, int other, int vertexOn,
                            int arrowOn, int dotOn);
    void DrawArcVertexMarks(ArcStyleBinding& binding, int other);
    void DrawArcArrows(const LayerDispFields& disp, ArcStyleBinding& binding, int other);
    void DrawArcLabelDots(ArcStyleBinding& binding, int other);
    // A live arc of the paint layer that a decoration section draws.
    bool ArcDecorationAdmits(int32_t index, const LayerArc*& arc, QemDb* db);
    // The colour that frames marks: pen 131, or 132 on other layers.
    COLORREF FramePenColour(int other) const;
    // The arc-arrow pattern of a kind: the layer's drawing parameters, else
    // the system's; of several the first the scale admits.
    PntPat* FindArcArrowPat(int kind, RenderParams* params) const;
    // A pattern arrow at anchor, pointing away from `direction` (device
    // points); a colour without a top byte replaces the pattern's colours.
    void DrawArcArrowPat(const PntPat* pattern, double sizeMm, double offsetPixels, const _FPOINT& anchor,
                         const _FPOINT& direction, uint32_t colour, double lineWidthMm, double factor);
    // The x and y weights of map units when lengths along an arc are measured.
    void ArcUnitFactors(const LayerArc& arc, double& fx, double& fy) const;
    void NoteArcSelection(const LayerArc& arc, int32_t index, int deferMarks);
    void DrawArcPen(ArcLinePass& pass, const LayerArc& arc, int32_t index, ArcPen pen, int penCount);
    void FillSideLineGaps(ArcLinePass& pass);
    void BuildArcPath(const LayerArc& arc);
    // The GDI line of an arc: its device runs (kept ones, or made now) go
    // into the batch of the selected pen, which StrokePath draws.
    void AddArcLineRuns(const LayerArc& arc, int32_t index, bool solid);
    // Draws the batch: solid pens as one poly-polyline (the same pixels as
    // one polyline per run), broken pens run by run so that every run starts
    // its dashes afresh. 1 when something was pending.
    int FlushArcBatch();
    // Device points of at most one path's worth of vertices from `from`.
    int ArcDeviceChunk(const LayerArc& arc, int from);
    template <class Fn>
    void ForEachArcChunk(const LayerArc& arc, Fn draw);
    template <class Fn>
    void DrawArcWithOwnPen(const ArcPen& pen, bool plusLines, Fn draw, const LayerArc& arc);

    struct PaintStates {
        std::vector<PaintLayerState> layers;
        std::vector<PaintLayerState> entries;
        std::shared_ptr<WvecSlotSource> wideArea;  // a background project's own slots
    };
    // The project's slots through the installed maker; null without one.
    static std::shared_ptr<WvecSlotSource> MakeSlotsOf(QemMgr* project);
    enum class BkStep { BeforeCode, AtCode51, AfterCodes };
    PaintStates NewStates(QemMgr* project) const;
    void DrawBackgroundProjects(BkStep step, int bkMode, std::vector<PaintStates>& states);
    bool RunGlobalCode(int code, bool layerMajor);
    void WalkLayers(const std::vector<PaintLayerEntry>& layers, std::vector<PaintLayerState>& layerStates,
                    bool layerMajor);
    void DrawLayerCode(int code, int base, const DispModeElmFlags& block, int background,
                       PaintLayerState* state, bool layerMajor);
    void DrawWideAreaCode(int code, bool layerMajor, std::vector<PaintLayerState>& entryStates);
    void FlushDeferredTexts();
    void DrawCreditText(const FRect& rect);
    bool IsWideAreaCode() const;
    bool WideAreaFallback() const;
    QemLayer* GetWideAreaMaster() const;
    RenderParams* FindParamsByTitle(const QString& title) const;

    // Pass steps of the decoration, image, overlay and wide-area painters.
    void DrawGrids(QemDispMode* mode);
    // A grid pen made, installed for the path and removed again.
    struct GridPenState {
        void* gdiPen = nullptr;  // Gdiplus::Pen
        HPEN pen = nullptr;
        HPEN old = nullptr;
        int oldBkMode = 0;
        int savedGdiPlus = 0;
        bool installed = false;
    };
    // gdiOnly: through the device context even with a drawing object.
    void InstallGridPen(const ArcPen& pen, GridPenState& state, bool gdiOnly = false);
    void RemoveGridPen(GridPenState& state);
    COLORREF GridTextColour(const ArcPen& pen) const;
    // The shared body of the coordinate-line painters (see the .cpp).
    struct LineGridJob;
    void DrawLineGrid(GridParams& grid, const ArcPen& pen, const LOGFONTW& font, const LineGridJob& job);
    struct CellGridJob;
    void DrawFixedCellGrid(GridParams& grid, const ArcPen& pen, const LOGFONTW& font, const CellGridJob& job);
    // One edge label of the placement procedure; false when dropped.
    bool PlaceGridLabel(std::vector<_RECTPOS>& labels, const POINT& anchor, int flags, const QString& text,
                        int escapement);
    void DrawPictures(int level);
    // The picture painters (engine/paint/qem_paint_pictures.cpp).
    void DrawPicture(QemPicture* picture);
    void DrawImagePicture(QemPicture* picture);
    void DrawMetafilePicture(QemPicture* picture);
    void DrawScaleBarPicture(QemPicture* picture);
    void DrawCompassPicture(QemPicture* picture);
    void DrawProjectPicture(QemPicture* picture);
    void DrawNestedProject(QemPicture* picture, QemMgr* project, const ZuRotRect& inner);
    void DrawTablePicture(QemPicture* picture);
    void DrawTableBody(QemPicture* picture, QemDb* db, int left, int top, int right, int bottom);
    void DrawPalettePicture(QemPicture* picture);
    void DrawPaletteSlavePicture(QemPicture* picture);
    void DrawLegend(QemPicture* picture, RenderParams& params, bool slave);
    // The legend's place and size (device) inside the legend bounds, for a
    // table of TW x TH layout units.
    void PlaceLegendInBounds(double TW, double TH, double& x0, double& yTop, double& W, double& H) const;
    void DrawLegendSample(QemPicture* picture, const PaletteWindow& window, const PaletteEntry& style,
                          int32_t ref, const RECT& cell, int textInset, int sampleInset);
    void DrawLayerFrame(const uint8_t* group, int background);
    void DrawArcCharts(const uint8_t* group, int background);
    void DrawNodeCharts(const uint8_t* group, int background);
    void DrawPointCharts(const uint8_t* group, int background);
    void DrawPolygonCharts(const uint8_t* group, int background);
    void DrawPolygonCentrePoints(int background);
    void DrawSelectionMarks(int pair);
    void DrawNumberedPoints();
    // Group 0 the ordinary background layers (pass 21), 1 the top ones
    // (pass 22); non-zero when the paint was cancelled.
    int DrawWaiImages(int group);
    void DrawWaiImage(QemWaiLayer* layer, int index, int transparency);
    void PrefetchWaiImages();
    void PrefetchWaiImage(QemWaiLayer* layer, int index);
    void DrawCjTiles();
    void DrawCjbk();
    // The tile layer's own tile sources, from the last to the first.
    void DrawWmtsLayers();
    // The project's WMS layers, then its WMTS layers, over the whole view.
    void DrawWmsLayers();
    // One XYZ tile source of the tile layer (a web address or a local tile
    // tree).
    void DrawXyzTileSource(const CjbkWebSource* entry);
    // The tiles of a WMTS layer that cover `rect` (in the units its tile
    // lookup takes), each moved by `offset` in its own frame; `threads`
    // above 1 fetches through the layer's download pool.
    void DrawWmtsTiles(QemWMTSclient& layer, const FRect& rect, const _FPOINT& offset, int threads);
    // The view's corners in the drawing frame (bottom-left, top-left,
    // top-right, bottom-right) and their box.
    FRect ViewCornersInFrame(_FPOINT out[4]) const;
    void DrawCjbkDataSets();
    // The caption naming the national tiles shown, at the bottom left (the
    // bottom right in the boxed scale-bar mode).
    void DrawCjTileTitle();
    // Kinds 20-29: the XYZ tiles of one map family.
    void DrawCjXyzTiles();
    // The common start of the XYZ and map-set painters; false: nothing to draw.
    // zoomFlags are added to the level choice's; layerScale: the tile
    // layer's own scale range applies.
    bool PrepareXyzTiles(QemCJBK& cj, QemLayer& current, XyzTileSetup& out, int zoomFlags = 0,
                         bool layerScale = true);
    // The outlines of the tiles a span covers, in black (the tile grid switch).
    void StrokeXyzTileOutlines(const XyzTileSpan& span, int z);
    // The tiles of level z over the box, and whether they come through the
    // download pool (started then); false, with the transform restored, when
    // there are more than any screen needs.
    bool BeginXyzLevel(QemCJBK& cj, const FRect& box, int z, int threads, bool local, XyzTileSpan& span,
                       bool& pool);
    // Copies tile (x, y) into its level's composite, whose top left is
    // tile (x0, y0); where there is none or it does not take the tile, draws
    // the tile at its place (through GDI+ only with withGdiPlus; blended by
    // blend and alpha as DrawDib blends). True: the composite took it.
    bool PlaceXyzTile(QemImage* composite, const BITMAPINFOHEADER* dib, int x, int y, int x0, int y0, int z,
                      bool withGdiPlus, int transparent, int blend = 0, uint32_t alpha = 0);
    // Kinds 10-19: the same tiles through the "latest" path form.
    void DrawCjLatestTiles();
    // Kinds 30 and up: the layer's map sets, a set named "@base" under the
    // active one.
    void DrawCjMapSets();
    // One set, map by map; overBase: every map is an overlay.
    void DrawCjMapSet(const CjbkLayerSet& set, bool overBase);
    // The view in longitude/latitude degrees through a temporary degree
    // frame (restore the transform afterwards); false when the view cannot
    // be expressed so.
    bool CjViewBox(int datum, FRect& box);
    // 1 once a tile painter of this paint drew a tile.
    int GetCjTilesDrawn() const { return cjTilesDrawn_; }
    // Non-zero when the paint was cancelled.
    int DrawImageList();
    void DrawImageLayer(const uint8_t* group, int background, int code);
    void DrawLayerBkImage(QemLayer* layer, BITMAPINFOHEADER* dib, const LayerBkImage& settings);
    void DrawWebMapImage();
    // The visible window of a DIB placed at its corners drawn as pixel
    // blocks of `factor`; with a frame the corners are blended in Web
    // Mercator. 0 when no piece could be made and nothing was drawn.
    int DrawPixelBlocks(BITMAPINFOHEADER* dib, const _FPOINT corners[4], const FRect& window, int factor,
                        CoordInfo* mercatorFrame, const DibColourArgs& colours);
    void DrawCellGrid(const uint8_t* group, int background, int code);
    void DrawGcpMarkers(int code);
    void DrawHMeshLabels();
    void DrawGeoJsonTiles(int code, bool layerMajor);
    // One vector tile file as a layer the caller owns; null when it does
    // not read.
    std::unique_ptr<QemLayer> ReadVectorTile(const QString& path, int kind);
    void DrawOverlayPolygon();
    void DrawOverlayPolyline();
    void DrawOverlayAreas();
    void DrawQuickShapes();
    // The project's drawing layers over its quick shapes: 0 the KML
    // layers, else the GeoJSON layers with the display mode's DK bits.
    void DrawDrawingLayers(int dkShapeDisp);
    struct QShapeStyle {
        ArcPen pen;
        PolBrush brush;
        bool stroke = false;  // an outline is drawn
        bool fill = false;    // a fill is drawn
        double k = 1;         // the scale's factor on sizes
    };
    void DrawQShapeLine(const QShapeV& shape, const QShapeStyle& style);
    void DrawQShapeRing(const POINT* ring, int count, const QShapeStyle& style);
    void DrawQShapeSymbol(const QShapeS& shape, double k);
    void DrawQShapeText(const QShapeT& shape, double k);
    void DrawQShapePattern(const QShapePat& shape, double k, RenderParams* patterns);
    // The painter's binding to a frame (transform, clip rectangles, corners,
    // one-pixel steps), kept while a pass draws in another frame and given
    // back on every path out.
    struct SavedBinding {
        QemLayer* layer = nullptr;
        FRect clip, wide;
        _FPOINT corners[5];
        double step = 0, stepX = 0, stepY = 0, layerScale = 0;
    };
    SavedBinding SaveBinding() const;
    void RestoreBinding(const SavedBinding& saved);
    // The view expressed in another frame (which must outlive the pass);
    // false when a corner cannot be (the transform is then undefined until
    // restored).
    bool BindViewToFrame(CoordInfo* frame);
    // The drawing overlay (pass 8201) and the painters of its element kinds.
    void DrawEShape();
    void DrawEShapeLine(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params, int endMarks);
    void DrawEShapeArea(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params);
    void DrawEShapeEllipse(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params);
    void DrawEShapeText(QemEShapeElm& element, const EShapeLayer& layer);
    void DrawEShapePoint(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params);
    struct EShapeStyle;
    // The pen and brush copies of an element's line and fill packs.
    EShapeStyle MakeEShapeStyle(const QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params,
                                const LinePack& line, const FillPack& fill) const;
    // Fills and outlines the ring of map points; false when it has 3
    // device points or fewer. The ring stays in the ring buffer.
    bool DrawEShapeRing(const _FPOINT* points, int count, const EShapeStyle& style);
    // A text pack's string at a device point (height, limits, font, mask
    // box, effects); angle in degrees.
    void DrawEShapeString(const POINT& at, const QString& text, const TextPack& pack, double refFactor,
                          double angleDeg, int alignment);
    // The size rule of the overlay: the layer's reference scale over the
    // paint's scale, 1 when fixed.
    double EShapeRefFactor(const EShapeLayer& layer, int fix) const;
    // The text height (negative pixels) brought within the system's text
    // size limits; false when the text is not drawn.
    bool LimitTextHeight(double& height) const;
    // The drawing layers.
    void DrawCJShapes(CJShape* layer);
    void DrawDKShapes(DKShape* layer, int dispBits);
    void DrawDKElement(DKShape& layer, int number, int dispBits, const LOGFONTW& font);
    void DrawDrawingLine(const _FPOINT* points, int count, const ArcPen& pen);
    // A ring of map points filled and outlined as the quick shapes' rings.
    void DrawDrawingRing(const _FPOINT* points, int count, const QShapeStyle& style);
    // The icon image of a drawing layer at a device point (opacity 0: opaque).
    void DrawDrawingIcon(const BITMAPINFOHEADER* image, const POINT& at, double scale, int opacity);
    void DrawMapNotice(const FRect& rect);
    void DrawWvecSlots(int code, bool layerMajor, std::vector<PaintLayerState>& entryStates);

    PaintSettings settings_;
    int fastPaint_ = 1;
    int printMode_ = 0;
    int exactOutput_ = 0;
    int cancelled_ = 0;
    std::unique_ptr<ZuLongWork> longWork_;
    QElapsedTimer peekTimer_;
    int64_t networkWaitMs_ = 0;
    PeekHook peekHook_ = nullptr;
    void* peekContext_ = nullptr;
    bool peeking_ = false;

    struct OverdrawState {
        bool widened = false;
        int active = 0;
        ZuRotRect view;
        FRect device, clip, mapClip, mapClipWide;
    };
    OverdrawMargins overdrawMargins_;
    std::vector<OverdrawState> overdrawStack_;
    int overdrawActive_ = 0;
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
    // Picture levels drawn since BeginPaint, one bit each.
    unsigned picturesDrawn_ = 0;
    unsigned picturesLeft_ = 0;
    // The later passes' boxes are in the label space (once a paint).
    bool laterBoxesReserved_ = false;
    double pictureAngleDeg_ = 0;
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
    // While set, StrokePath hands each run to it instead of drawing.
    PreparedArcRuns* captureRuns_ = nullptr;
    // The kept runs of the layer the wide-area walk draws now, and that layer.
    PreparedArcRuns* preparedArcs_ = nullptr;
    const QemLayer* preparedLayer_ = nullptr;
    PreparedArcRuns* linePassRuns_ = nullptr;  // of the line pass running now
    std::unique_ptr<PreparedArcRuns> scratchRuns_;
    std::vector<POINT> batchPoints_;
    std::vector<DWORD> batchSizes_;
    bool batchSolid_ = false;
    // The pen list of the outermost line pass, made once per paint.
    std::unique_ptr<std::array<ArcPen, 100>> linePens_;
    int linePassDepth_ = 0;

    std::map<uint32_t, uint32_t> colorMap_;
    std::map<int, int> penStyleMap_;
    std::map<float, float> lineWidthMap_;
    std::map<int, int> brushKindMap_;
    std::vector<DbTextSizeRecord> textSizeFrom_, textSizeTo_;
    std::multimap<int64_t, size_t> textSizeIndex_;  // round(height x 1000) -> rule
    std::vector<DbFontFaceRecord> fontFrom_, fontTo_;
    std::multimap<QString, size_t> fontIndex_;  // face name -> rule
    int colorFilterMode_ = 0;

    int nestDepth_ = 0;
    int clipSwitch_ = 0;
    uint16_t currentCode_ = 0;
    uint16_t layerCode_ = 0;
    int alignFlag_ = 0;
    FRect legendInside_, legendClear_;
    LegendCover legendCover_;
    int creditsOff_ = 0;
    double creditMargin_ = 0;
    int backgroundDrawn_ = 0;
    int backgroundInClip_ = 0;
    // The rectangle the background fills: the device's, one pixel beyond
    // its edges, cut to the clip when asked.
    RECT BackgroundRect() const;
    int cjTilesDrawn_ = 0;
    // The walk of one KML link: addresses read, the depth, and whether a
    // fetch failed (no more are tried in this paint).
    struct KmlLinkWalk {
        std::set<QString> visited;
        int depth = 0;
    };
    KmlLinkWalk kmlWalk_;
    bool kmlFetchDown_ = false;
    // Set while DrawCjbk draws the caption that names the links too.
    bool kmlCaption_ = false;
    // The links' screen overlays, read from their stored bytes, for the
    // paint's life.
    std::vector<std::unique_ptr<ScreenOverlayItem>> linkOverlays_;
    int FetchKmlLinkBytes(const QString& url, QByteArray& body);
    // An overlay image: the cache (disk and memory), else fetched over
    // http(s) or read by the reader from its document's folder or archive.
    const BITMAPINFOHEADER* LoadKmlLinkImage(QemCJBK& layer, KmlReader& reader, const QString& folder,
                                             const QString& href, int32_t* transparency, ZuDibPtr& own);
    void DrawKmlLinkImage(const BITMAPINFOHEADER* dib, const FRect& box, int32_t transparency, int opacity);
    QemMgr* geoJsonTilesFor_ = nullptr;  // the project whose vector tiles this paint has set
    int inBackgroundProject_ = 0;        // while a background project is drawn
    double minTextPixels_ = 0, maxTextPixels_ = 0;
    FRect savedMapClip_;
    QString slotTitle_;
    int slaveFlags_ = 0;
    LayerDisp dispCopy_;
    std::vector<ZuGdi*> gdiStack_;
    ZuGdi* callerGdi_ = nullptr;
    int deviceLogPixels_ = 96;
    double resolutionRatio_ = 0;
    int elementOption_ = 0;
    int printLayout_ = 0;
    double textScale_ = 0;
    double layerScale_ = 0;
    // The overlay's frame while its pass runs (label lengths are measured in it).
    const CoordInfo* eshapeFrame_ = nullptr;
    int rotSymbol_ = 1;
    int rotText_ = 1;
    int textNonAntialiased_ = 0;
    int textInScreen_ = 0;
    RECT textScreenRect_{};
    std::vector<_FLAGMARK> flagMarks_;
    QemLayer* overlayPoints_ = nullptr;
    std::vector<_FPOINT> overlayPolyline_;
    int overlayPolygonMode_ = 0;
    std::vector<_FPOINT> overlayPolygon_;
    _FPOINT overlayEllipse_[2];
    std::vector<std::vector<_FPOINT>> overlayAreas_;
    CornerOverlay* cornerOverlay_ = nullptr;
    std::vector<QemImage*> imageList_;  // not owned
    RenderParams* sysPalette_ = nullptr;
    RenderParams* systemParams_ = nullptr;
    QemSysEnv* sysEnv_ = nullptr;
    std::unique_ptr<TextPainter> textPainter_;
    HFONT labelFont_ = nullptr;  // the label font, kept while LOGFONTs repeat
    LOGFONTW labelLogFont_{};
    int labelFontCount_ = 0;
    std::unique_ptr<PolygonFillState> polygonFill_;
    // The fill state that line-symbol shapes replace while they are drawn.
    struct SavedSymbolFill {
        bool saved = false;
        const PolBrush* brush = nullptr;
        int32_t fillEnabled = 0;
        int32_t wantLabelPoint = 0;
    } symbolFill_;

    QemMgr* project_ = nullptr;
    QemDispMode* dispMode_ = nullptr;
    int dispModeExplicit_ = 0;

    std::unique_ptr<ViewTransform> transform_;
    std::unique_ptr<ViewTransform> savedTransform_;

    PatternStroker* arcPatternStroker_ = nullptr;
    AuroraPainter* auroraPainter_ = nullptr;
    std::vector<POINT> arcPoints_;
    std::vector<POINT> ringPoints_;
    std::vector<uint8_t> ringFlags_;
    int ringCount_ = 0;
    int ringCapacity_ = 0;
    int ringOutCodes_[2] = {};
    int ringFailed_ = 0;
    int noGdiplusFill_ = 0;
    std::vector<POINT> figurePoints_;
    PolyMask labelMask_;
    std::vector<_FPOINT> arcPieces_;         // the visible pieces of an arc
    const int32_t* degCenterPos_ = nullptr;  // of the arc label pass running now
    std::vector<int32_t> arcPieceVertex_;
    std::vector<POINT> labelRing_;    // the ring in label-mask units
    std::vector<uint8_t> labelBits_;  // the label mask
    ZuArray<_FPOINT> polygonPoints_;
    ZuArray<_FPOINT> childPoints_;
    std::array<ArcPen, 100> ownPens_;
    int redrawMode_ = 0;
    QemQShape* qshapeSets_[2] = {};
    RenderParams* qshapePatterns_[2] = {};
    int qshapeSkip_ = 0;
    int selMarkMode_ = 0;
    int paintCount_ = 0;
    const ElmDispFlags* displayFilter_ = nullptr;
    std::set<int32_t> styleUseSet_;
    std::array<std::array<std::vector<POINT>, 2>, 5> selMarks_;

    GridParams drawnGrids_[2];
    GridLabelSettings gridLabels_;
    COLORREF gridTextColor_ = 0;
    int gridTextColorSet_ = 0;

    std::vector<_QemPaintDrawOrder> drawOrder_;
    std::map<int, int> drawOrderMap_;  // pass code -> position
    PaintLayerModeMap layerModes_;
    WvecSlotSource* wvecSlots_ = nullptr;
    std::shared_ptr<WvecSlotSource> projectSlots_;  // made for project_
    // The items DrawScreenOverlays draws, in its order.
    void ForEachShownScreenOverlay(const std::function<void(ScreenOverlayItem&)>& act) const;
    ScreenOverlayList screenOverlays_;
    const ScreenOverlayList* projectOverlays_ = nullptr;

    friend struct ImageJobRunner;
    friend struct WvecWalker;
};
