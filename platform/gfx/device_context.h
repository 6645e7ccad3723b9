#pragma once
// The device context of the renderer and the dialogs: GDI's drawing model
// (selected objects, colours and modes, clip region, world transform, paths,
// text, bitmaps and raster operations) over QPainter.
//
// Targets:
//  - a memory context (CreateCompatibleDC) draws into the bitmap selected in
//    it: a DIB section keeps the packed-DIB layout (bottom row first), so
//    callers may read and write its pixels between calls;
//  - an image context (AttachImage) draws into a caller's QImage, such as a
//    widget's back buffer;
//  - a device context (AttachDevice) draws on any QPaintDevice (printer,
//    PDF writer). Such a device cannot be read back: raster operations that
//    need the destination are approximated there, and GetPixel, BitBlt from
//    it and the destination-reading blends fail. Printing composes those in
//    image bands and draws the bands.
//  - a context without target answers capabilities and measures text (the
//    screen's information context).
//
// Coordinates are GDI's: integer logical units mapped to device pixels by the
// world transform (graphics mode advanced) and the map mode; device y grows
// downwards; pixel (x, y) is the square right and below the point (x, y).
// Text needs a QGuiApplication (fonts come through fontconfig).

#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"

class QPaintDevice;
class QPagedPaintDevice;
class QFontMetricsF;

class CDC;
using HDC = CDC*;

class CDC {
public:
    CDC();  // an information context with the screen's capabilities
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // ---- making a context ----
    // Turns this context into a memory context compatible with `ref` (its
    // resolution; none: the screen's), holding a 1 x 1 monochrome bitmap.
    BOOL CreateCompatibleDC(const CDC* ref);
    // Draws into `image` (RGB32, ARGB32 or ARGB32_Premultiplied; not copied,
    // it must outlive the context and must not be copied while attached).
    BOOL AttachImage(QImage* image, int dpi = 96);
    // Draws on a paint device; a paged device starts its first page here.
    BOOL AttachDevice(QPaintDevice* device);
    static std::unique_ptr<CDC> FromImage(QImage* image, int dpi = 96);
    static std::unique_ptr<CDC> FromDevice(QPaintDevice* device);
    static std::unique_ptr<CDC> CompatibleWith(const CDC* ref);

    bool IsMemoryDC() const { return kind_ == Kind::Memory; }
    bool HasTarget() const { return kind_ != Kind::Info; }
    // True when the target's pixels can be read back (memory and image contexts).
    bool CanReadBack() const { return kind_ == Kind::Memory || kind_ == Kind::Image; }
    // A context without its attribute context measures no text (the renderer's
    // print preview case); normal contexts have one.
    bool HasAttribDC() const { return attribDC_; }
    void SetAttribDC(bool on) { attribDC_ = on; }

    // ---- capabilities ----
    int GetDeviceCaps(int index) const;
    // Resolution and kind as the owner of a band or preview knows them.
    void SetDeviceResolution(int dpiX, int dpiY);
    void SetPrinting(bool printer) { printer_ = printer; }
    bool IsPrinting() const { return printer_; }
    // Printable-area offset of a printer page, in device pixels.
    void SetPhysicalOffset(int x, int y) { physOffset_ = QPoint(x, y); }

    // ---- documents on paged devices ----
    int StartDoc(const QString& title);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();

    // ---- objects ----
    HPEN SelectObject(HPEN pen);
    HBRUSH SelectObject(HBRUSH brush);
    HFONT SelectObject(HFONT font);
    // Fails (null) when the bitmap is selected in another context; selecting
    // into a context that is not a memory context fails too.
    HBITMAP SelectObject(HBITMAP bitmap);
    int SelectObject(HRGN region);  // = SelectClipRgn
    HGDIOBJ SelectObject(HGDIOBJ obj);
    HGDIOBJ SelectStockObject(int index);
    HPEN GetCurrentPen() const { return state_.pen.get(); }
    HBRUSH GetCurrentBrush() const { return state_.brush.get(); }
    HFONT GetCurrentFont() const { return state_.font.get(); }
    HBITMAP GetCurrentBitmap() const { return state_.bitmap.get(); }
    HPALETTE GetCurrentPalette() const { return state_.palette.get(); }
    HPALETTE SelectPalette(HPALETTE palette, BOOL forceBackground);
    // Entries mapped into the system palette: none on a true-colour device.
    UINT RealizePalette();

    // ---- attributes ----
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return state_.textColor; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return state_.bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return state_.bkMode; }
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return state_.polyFillMode; }
    int SetROP2(int rop);
    int GetROP2() const { return state_.rop2; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return state_.stretchMode; }
    POINT SetBrushOrg(int x, int y);
    POINT GetBrushOrg() const { return state_.brushOrg; }
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const { return state_.textAlign; }
    int SetTextCharacterExtra(int extra);
    int GetTextCharacterExtra() const { return state_.charExtra; }
    int SetArcDirection(int dir);
    int GetArcDirection() const { return state_.arcDirection; }
    // Joins of geometric pens longer than this many pen widths are bevelled.
    BOOL SetMiterLimit(float limit, float* old = nullptr);
    BOOL GetMiterLimit(float* limit) const;
    COLORREF GetNearestColor(COLORREF c) const;

    // ---- coordinate spaces ----
    int SetGraphicsMode(int mode);
    int GetGraphicsMode() const { return state_.graphicsMode; }
    // Fails in the compatible graphics mode, as on Windows.
    BOOL SetWorldTransform(const XFORM& xf);
    BOOL GetWorldTransform(XFORM* xf) const;
    BOOL ModifyWorldTransform(const XFORM* xf, DWORD mode);
    int SetMapMode(int mode);
    int GetMapMode() const { return state_.mapMode; }
    POINT SetWindowOrg(int x, int y);
    POINT SetViewportOrg(int x, int y);
    POINT OffsetViewportOrg(int dx, int dy);
    POINT GetWindowOrg() const { return state_.windowOrg; }
    POINT GetViewportOrg() const { return state_.viewportOrg; }
    SIZE SetWindowExt(int cx, int cy);
    SIZE SetViewportExt(int cx, int cy);
    BOOL LPtoDP(POINT* pts, int count) const;
    BOOL DPtoLP(POINT* pts, int count) const;
    // Logical to device pixels (world transform, then map mode).
    QTransform LogicalToDevice() const;

    // ---- state ----
    int SaveDC();               // the new level, 0 on failure
    BOOL RestoreDC(int saved);  // a level, or negative: relative to the current

    // ---- clipping (regions in device pixels) ----
    int SelectClipRgn(HRGN region);  // null removes the clip
    int ExtSelectClipRgn(HRGN region, int mode);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int OffsetClipRgn(int dx, int dy);
    BOOL SelectClipPath(int mode);
    int GetClipBox(RECT* box) const;  // logical units
    // 1 and a copy in `out` when there is a clip region, 0 when there is none.
    int GetClipRgn(HRGN out) const;
    BOOL PtVisible(int x, int y) const;
    BOOL RectVisible(const RECT& r) const;

    // ---- lines and shapes ----
    POINT MoveTo(int x, int y);
    POINT GetCurrentPosition() const { return state_.curPos; }
    BOOL LineTo(int x, int y);
    BOOL Polyline(const POINT* pts, int count);
    BOOL PolylineTo(const POINT* pts, int count);
    BOOL PolyPolyline(const POINT* pts, const DWORD* counts, int polyCount);
    BOOL PolyBezier(const POINT* pts, int count);
    BOOL PolyBezierTo(const POINT* pts, int count);
    BOOL Polygon(const POINT* pts, int count);
    BOOL PolyPolygon(const POINT* pts, const int* counts, int polyCount);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    BOOL ArcTo(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    // Angles in degrees, counter-clockwise on the screen.
    BOOL AngleArc(int x, int y, DWORD radius, float startAngle, float sweepAngle);
    BOOL Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    BOOL Chord(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    int FillRect(const RECT& r, HBRUSH brush);
    int FrameRect(const RECT& r, HBRUSH brush);
    BOOL InvertRect(const RECT& r);
    void FillSolidRect(const RECT& r, COLORREF color);
    BOOL FillRgn(HRGN region, HBRUSH brush);
    BOOL FrameRgn(HRGN region, HBRUSH brush, int width, int height);
    BOOL PaintRgn(HRGN region);
    BOOL InvertRgn(HRGN region);
    COLORREF SetPixel(int x, int y, COLORREF color);
    BOOL SetPixelV(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    // ---- paths (kept in device coordinates, read back in logical ones) ----
    BOOL BeginPath();
    BOOL EndPath();
    BOOL AbortPath();
    BOOL CloseFigure();
    BOOL StrokePath();
    BOOL FillPath();
    BOOL StrokeAndFillPath();
    BOOL FlattenPath();
    BOOL WidenPath();
    HRGN PathToRegion();
    // Count of points when `pts` is null or `size` is 0; -1 without a path.
    int GetPath(POINT* pts, BYTE* types, int size) const;
    // Between BeginPath and EndPath: drawing calls add to the path.
    bool PathOpen() const { return state_.pathOpen; }

    // ---- text ----
    BOOL TextOut(int x, int y, const QString& text);
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const QString& text,
                    const int* dx = nullptr);
    // Height of the text; with DT_CALCRECT the rectangle is fitted and nothing drawn.
    int DrawText(const QString& text, RECT* rect, UINT format);
    SIZE GetTextExtent(const QString& text) const;
    BOOL GetTextExtentPoint32(const QString& text, SIZE* size) const;
    // Characters that fit in maxExtent and the extents of each prefix.
    BOOL GetTextExtentExPoint(const QString& text, int maxExtent, int* fit, int* dx, SIZE* size) const;
    BOOL GetTextMetrics(TEXTMETRICW* tm) const;
    BOOL GetCharWidth32(UINT first, UINT last, int* widths) const;
    QString GetTextFace() const;

    // ---- bitmaps and raster operations ----
    BOOL BitBlt(int x, int y, int width, int height, const CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, const CDC* src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    // The 1-bit mask picks the foreground operation (bit 1) or the background
    // one (bit 0) of the four-operand code (MAKEROP4).
    BOOL MaskBlt(int x, int y, int width, int height, const CDC* src, int xSrc, int ySrc, HBITMAP mask,
                 int xMask, int yMask, DWORD rop4);
    // pts: destination of the source's upper-left, upper-right and lower-left corners.
    BOOL PlgBlt(const POINT* pts, const CDC* src, int xSrc, int ySrc, int width, int height, HBITMAP mask,
                int xMask, int yMask);
    BOOL TransparentBlt(int x, int y, int width, int height, const CDC* src, int xSrc, int ySrc, int srcWidth,
                        int srcHeight, UINT transparent);
    BOOL AlphaBlend(int x, int y, int width, int height, const CDC* src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, BLENDFUNCTION blend);
    // Source y counts from the bottom row of a bottom-up DIB. Returns the
    // scan lines drawn, 0 on failure.
    int StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                      const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop);
    int SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                          UINT scanLines, const void* bits, const BITMAPINFO* bmi, UINT usage);

    // ---- reading the target ----
    // A top-down ARGB32 copy of a device rectangle (null when it cannot be read).
    QImage GrabImage(const QRect& deviceRect) const;
    // The target's size in device pixels.
    QSize DeviceSize() const;

    // ---- pixels written straight ----
    // The target's own rows under device rectangle `area`, for pictures
    // sampled straight into them: `first` the pixel at the top left of
    // `area` cut to the target and to the clip, `stride` the bytes to the
    // row below; 3 bytes a pixel (B G R) or 4 (opaque or premultiplied ARGB32
    // words). Null `first` when the target has no such rows (other depths,
    // a straight-alpha image, a device) or the clip is several rectangles
    // and `area` is not inside one of them.
    struct DeviceRows {
        uint8_t* first = nullptr;
        qsizetype stride = 0;
        int bytesPerPixel = 0;
        QRect area;
    };
    DeviceRows OpenDeviceRows(const QRect& area) const;
    // The parts of device rectangle `area` inside the clip, one a clip
    // rectangle (the area itself without a clip), for OpenDeviceRows.
    std::vector<QRect> ClipPieces(const QRect& area) const;

    // ---- Qt drawing on the same target ----
    // A painter in device pixels with the context's clip applied; each call
    // must be paired with UnlockPainter. Null without a drawable target.
    QPainter* LockPainter();
    void UnlockPainter();

private:
    BOOL DrawPath(bool fill, bool stroke);
    enum class Kind { Info, Memory, Image, Device };
    struct PathPoint {
        QPointF p;  // device pixels
        BYTE type;
    };
    struct State {
        GdiRef<PenObj> pen;
        GdiRef<BrushObj> brush;
        GdiRef<FontObj> font;
        GdiRef<PaletteObj> palette;
        GdiRef<BitmapObj> bitmap;
        COLORREF textColor = 0;
        COLORREF bkColor = 0xFFFFFF;
        int bkMode = OPAQUE;
        int polyFillMode = ALTERNATE;
        int rop2 = R2_COPYPEN;
        int stretchMode = BLACKONWHITE;
        POINT brushOrg;
        UINT textAlign = 0;
        int charExtra = 0;
        int arcDirection = AD_COUNTERCLOCKWISE;
        float miterLimit = 10.0f;
        int graphicsMode = GM_COMPATIBLE;
        QTransform world;
        int mapMode = MM_TEXT;
        POINT windowOrg, viewportOrg;
        SIZE windowExt{1, 1}, viewportExt{1, 1};
        std::optional<QRegion> clip;
        POINT curPos;
        bool pathOpen = false;
        bool pathValid = false;
        std::vector<PathPoint> path;
    };

    friend struct DcAccess;

    // target and painter
    void ResetTarget();
    BitmapObj* Surface() const;
    QTransform BaseTransform() const;  // device pixels to the painter's pixels
    QPainter* BeginDraw();
    void EndDraw();
    void InvalidateClip() { clipDirty_ = true; }

    // helpers in the drawing files
    QPen MakePen(const PenObj* pen, double deviceScale) const;
    QBrush MakeBrush(const BrushObj* brush, const QTransform& painterTransform,
                     bool forceBkFill = false) const;
    QImage PatternImage(const QRect& deviceRect) const;
    bool UseRop2(QPainter& p) const;
    bool DrawShape(const QPainterPath& logical, bool fill, bool stroke);
    bool StrokeFromCurrent(const QPainterPath& path, POINT end);
    void PathAppend(const QPainterPath& logical, bool closed, bool continueFigure);
    QPainterPath DevicePath(bool closeAll) const;
    bool PenInsideFrame() const;
    // The bounding box of a rectangle, ellipse or arc in device pixels, its
    // corners rounded once and its right and bottom edges left out in the
    // compatible mode. Pixel (x, y) of the outline lies on the point (x, y).
    // With `devicePath` false the mapping turns or shears: the box stays
    // logical and the shape is mapped whole.
    struct Box {
        QRectF rect;
        bool devicePath = true;
    };
    Box ShapeBox(int l, int t, int r, int b) const;
    bool DrawBoxShape(const Box& box, const QPainterPath& shape, bool fill, bool stroke);
    bool DrawArcShape(int l, int t, int r, int b, int xs, int ys, int xe, int ye, int closeKind);
    QPainterPath ArcPath(int l, int t, int r, int b, int xs, int ys, int xe, int ye, int closeKind,
                         bool moveToStart, bool* devicePath) const;
    // Draws a device-space path: the area first, then the outline over it.
    void PaintDevicePath(QPainter& p, const QPainterPath* fill, const QPainterPath* stroke);
    void PathAppendDevice(const QPainterPath& device, bool closed, bool continueFigure);
    // Whether the selected pen draws one device pixel wide.
    bool ThinPen() const;
    void StrokeThin(QPainter& p, const QPainterPath& device);
    // One-pixel lines through the figures' device points (rounded), the
    // pen's style running on along all of them.
    void StrokeThinFigures(QPainter& p, const QPointF* pts, const int* counts, int figures);
    // Runs of a poly-polyline stroked with a one-pixel pen straight from the
    // points, without a path; false when an open path or a wider pen asks
    // for the general route (*ok: the result of drawing otherwise).
    bool PolylineThin(const POINT* pts, const DWORD* counts, int figures, bool* ok);
    // Writes opaque one-pixel-high runs (device pixels, cut to the target
    // and the clip) straight into the target's rows when nothing stands
    // between them and the painter: a 32-bit surface, no locked painter, no
    // shadow. False leaves them to the painter.
    bool FillRunsDirect(const std::vector<QRect>& runs, QRgb colour);
    // The colour the selected pen draws in (the raster operation's black or
    // white instead of its own).
    QColor PenColour() const;
    // A solid pen wider than a pixel, stroked exactly; false leaves the pen
    // to Qt's stroker.
    bool StrokeWide(QPainter& p, const QPainterPath& device);
    double DeviceScale() const;
    bool FillRegionWith(const QRegion& devRegion, const QBrush& brush, QPainter::CompositionMode mode);

    // text
    struct TextRun;
    void DrawTextLine(QPainter& p, const QString& text, double x, double y, const int* dx);
    // The width of text in the selected font (its advances, or the sum of dx).
    double TextWidth(const QString& text, const int* dx) const;

    // blits
    struct BlitSource;
    // With `shown`, only the part of the source on its surface is made, and
    // `shown` receives that part as fractions of the source rectangle (in
    // its logical orientation; empty when nothing is on the surface).
    bool MakeSource(const CDC* src, const QRect& srcLogical, BlitSource& out, QRectF* shown = nullptr) const;
    bool CopyRows(const QRect& dstLogical, const CDC* src, const QRect& srcLogical);
    bool Blit(const QRect& dstLogical, const BlitSource& src, DWORD rop, const QImage* mask, DWORD backRop,
              bool smooth);
    bool DeviceRect(const QRect& logical, QRect& device, bool& mirrorX, bool& mirrorY) const;
    bool SoftwareRop(const QRect& devRect, const QImage& s, const QImage* mask, DWORD foreRop, DWORD backRop);

    Kind kind_ = Kind::Info;
    State state_;
    std::vector<State> saved_;
    int dpiX_ = 96;
    int dpiY_ = 96;
    bool printer_ = false;
    bool attribDC_ = true;
    QPoint physOffset_;
    QPaintDevice* device_ = nullptr;
    bool docOpen_ = false;
    bool pageStarted_ = false;
    GdiRef<BitmapObj> defaultBitmap_;  // a memory context's initial 1 x 1 bitmap
    GdiRef<BitmapObj> imageTarget_;    // the attached image, wrapped
    QImage* externalImage_ = nullptr;
    std::unique_ptr<QPainter> painter_;
    QImage shadow_;  // 1/4/8-bit surfaces are painted through it
    bool clipDirty_ = true;
    int lockDepth_ = 0;
    // Scratch of the one-pixel strokes, kept between calls.
    std::vector<QRect> onRuns_, offRuns_;
    std::vector<QPointF> thinPoints_;
    std::vector<int> thinCounts_;
};

// The page transform of a map mode: logical units to device pixels, from the
// device's pixels per inch (fixed modes) or the window and viewport (the
// isotropic and anisotropic modes; MM_TEXT is one pixel a unit).
QTransform MapModeTransform(int mapMode, double dpiX, double dpiY, POINT windowOrg, SIZE windowExt,
                            POINT viewportOrg, SIZE viewportExt);

// Text in the compatible graphics mode stands upright whichever way the
// mapping turns the axes: the mapping `t` keeps its scale but loses its flips
// about the reference point `ref` (logical). Empty for mappings that turn or
// shear, and for those that flip nothing.
std::optional<QTransform> UprightTextMapping(const QTransform& t, QPointF ref);

// A compatible bitmap: 1-bit when `dc` is a memory context holding a 1-bit
// bitmap (its initial one), else 32 bits at the device's depth.
HBITMAP CreateCompatibleBitmap(const CDC* dc, int width, int height);
// Rows of a bitmap in a DIB layout (bottom row first for a positive height).
// With null bits the header is filled in. Returns the lines copied.
int GetDIBits(const CDC* dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage);
int SetDIBits(const CDC* dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage);
