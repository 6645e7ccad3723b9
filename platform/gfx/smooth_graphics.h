#pragma once
// Anti-aliased drawing with GDI+'s object model over QPainter and QImage:
// a graphics surface (on a device context or an image) with smoothing,
// text, compositing and interpolation modes, a world transform and a clip;
// pens with dash styles, caps and joins; solid, hatch, texture, linear- and
// path-gradient brushes; paths, regions and matrices; bitmaps of straight
// 32-bit ARGB pixels; image attributes with a colour matrix and a remap
// table; fonts from LOGFONTW.
//
// Numbers of the enumerations are the ones the system's settings and
// callers use, so they stay exact. Where Qt has no counterpart the work is
// done here: the 53 hatch styles are 8 x 8 bit tiles, a path gradient is
// shaded in software, triangle caps are drawn as polygons, high-quality
// reductions are area-averaged before drawing, colour matrices and remap
// tables are applied per pixel. World coordinates of a surface over a
// device context are that context's device pixels.
//
// Every object keeps the status of its last operation; nothing throws.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QString>
#include <QtGui/QBrush>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include "platform/core/value_types.h"
#include "platform/gfx/enh_metafile.h"
#include "platform/gfx/gdi_objects.h"

class CDC;
class QPainter;

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

using ARGB = uint32_t;  // 0xAARRGGBB, straight alpha

enum SmoothingMode {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    SmoothingModeAntiAlias8x8 = 5,
};
enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};
enum CompositingQuality {
    CompositingQualityDefault = 0,
    CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2,
    CompositingQualityGammaCorrected = 3,
    CompositingQualityAssumeLinear = 4,
};
enum InterpolationMode {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,
    CombineModeComplement = 5,
};
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum FlushIntention { FlushIntentionFlush = 0, FlushIntentionSync = 1 };
enum WrapMode {
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4
};
enum DashStyle {
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5,
};
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum DashCap { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
// GDI+'s miter limit of a pen that sets none: the miter, from the inner to
// the outer corner, at most 10 pen widths long; past it LineJoinMiter cuts
// the miter off there and LineJoinMiterClipped bevels the join.
inline constexpr float kMiterLimit = 10.0f;
// A GDI+ miter limit as Qt's for the join style drawing it: Qt's MiterJoin
// measures from the join point to the tip (half the miter), its
// SvgMiterJoin the whole miter, as GDI+ does.
inline double QtMiterLimit(Qt::PenJoinStyle join, double limit)
{
    return join == Qt::MiterJoin ? limit / 2 : limit;
}
enum BrushType {
    BrushTypeSolidColor = 0,
    BrushTypeHatchFill = 1,
    BrushTypeTextureFill = 2,
    BrushTypePathGradient = 3,
    BrushTypeLinearGradient = 4,
};
// 0 .. 52; names of the old six first.
enum HatchStyle {
    HatchStyleHorizontal = 0,
    HatchStyleVertical = 1,
    HatchStyleForwardDiagonal = 2,
    HatchStyleBackwardDiagonal = 3,
    HatchStyleCross = 4,
    HatchStyleDiagonalCross = 5,
    HatchStyle05Percent = 6,
    HatchStyleSolidDiamond = 52,
    HatchStyleMin = 0,
    HatchStyleMax = 52,
};
enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };
enum RotateFlipType { RotateNoneFlipNone = 0, RotateNoneFlipY = 6 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };

using PixelFormat = int32_t;
constexpr PixelFormat PixelFormatUndefined = 0;
constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormat PixelFormat16bppGrayScale = 0x00101004;
constexpr PixelFormat PixelFormat16bppRGB555 = 0x00021005;
constexpr PixelFormat PixelFormat16bppRGB565 = 0x00021006;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
constexpr PixelFormat PixelFormat48bppRGB = 0x0010300C;
constexpr PixelFormat PixelFormat64bppARGB = 0x0034400D;
inline bool IsIndexedPixelFormat(PixelFormat f) { return (f & 0x00010000) != 0; }

struct Point {
    int X = 0, Y = 0;
};
struct PointF {
    float X = 0, Y = 0;
};
struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
struct RectF {
    float X = 0, Y = 0, Width = 0, Height = 0;
};

// Rows of 5: r, g, b, a, constant; applied as [r g b a 1] x M on 0..1 values.
struct ColorMatrix {
    float m[5][5] = {};
    static ColorMatrix Identity();
};
struct ColorMap {
    ARGB oldColor = 0;
    ARGB newColor = 0;
};

// 2-D affine matrix in GDI+'s row-vector form (x' = x m11 + y m21 + dx).
class Matrix {
public:
    Matrix() = default;
    Matrix(float m11, float m12, float m21, float m22, float dx, float dy);
    explicit Matrix(const QTransform& t) : t_(t) {}
    Status RotateAt(float angle, const PointF& center, MatrixOrder order = MatrixOrderPrepend);
    Status Translate(float dx, float dy, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(float sx, float sy, MatrixOrder order = MatrixOrderPrepend);
    Status GetElements(float out[6]) const;
    Status TransformPoints(PointF* pts, int count) const;
    bool IsIdentity() const { return t_.isIdentity(); }
    const QTransform& Transform() const { return t_; }
    QTransform& Transform() { return t_; }

private:
    QTransform t_;
};

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode mode = FillModeAlternate);
    Status AddLines(const POINT* pts, int count);
    Status AddLines(const PointF* pts, int count);
    Status AddPolygon(const POINT* pts, int count);
    Status AddArc(const Rect& r, float startAngle, float sweepAngle);
    Status AddEllipse(const Rect& r);
    Status AddRectangle(const Rect& r);
    Status CloseFigure();
    FillMode GetFillMode() const { return mode_; }
    Status GetLastStatus() const { return status_; }
    // The path with its fill rule; open figures stay open.
    const QPainterPath& Path() const { return path_; }

private:
    Status Fail(Status s) { return status_ = s; }
    QPainterPath path_;
    FillMode mode_;
    bool figureOpen_ = false;
    Status status_ = Ok;
};

// An area in world coordinates: everything, nothing, or a filled path.
class Region {
public:
    Region();  // infinite
    explicit Region(const Rect& r);
    explicit Region(const GraphicsPath* path);
    explicit Region(const QRegion& pixels);
    // An area given as a filled Qt path.
    static Region FromPath(const QPainterPath& path);
    bool IsInfinite() const { return infinite_; }
    const QPainterPath& Path() const { return path_; }
    Status GetLastStatus() const { return status_; }

private:
    QPainterPath path_;
    bool infinite_ = false;
    Status status_ = Ok;
};

class Brush {
public:
    virtual ~Brush();
    BrushType GetType() const { return type_; }
    Status GetLastStatus() const { return status_; }
    virtual Brush* Clone() const = 0;
    // How QPainter paints it, with `world` the surface's world transform
    // (hatches stay fixed to device pixels). Null style for brushes that
    // need a software shader (path gradients).
    virtual QBrush ToQBrush(const QTransform& world) const = 0;

protected:
    explicit Brush(BrushType t) : type_(t) {}
    Brush(const Brush&) = default;
    BrushType type_;
    mutable Status status_ = Ok;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(ARGB color) : Brush(BrushTypeSolidColor), color_(color) {}
    ARGB GetColor() const { return color_; }
    Brush* Clone() const override { return new SolidBrush(*this); }
    QBrush ToQBrush(const QTransform& world) const override;

private:
    ARGB color_;
};

class HatchBrush : public Brush {
public:
    HatchBrush(HatchStyle style, ARGB fore, ARGB back = 0xFF000000);
    HatchStyle GetHatchStyle() const { return style_; }
    ARGB GetForegroundColor() const { return fore_; }
    ARGB GetBackgroundColor() const { return back_; }
    Brush* Clone() const override { return new HatchBrush(*this); }
    QBrush ToQBrush(const QTransform& world) const override;
    // The 8 x 8 tile in the two colours (straight ARGB).
    QImage Tile() const;
    // Rows of the style's bit pattern, top row first, bit 7 the left pixel.
    static const uint8_t* Bits(int style);

private:
    HatchStyle style_;
    ARGB fore_, back_;
};

class Image;

class TextureBrush : public Brush {
public:
    TextureBrush(const Image* image, WrapMode wrap = WrapModeTile);
    Brush* Clone() const override { return new TextureBrush(*this); }
    QBrush ToQBrush(const QTransform& world) const override;
    const QImage& Texture() const { return texture_; }

private:
    QImage texture_;  // premultiplied
    WrapMode wrap_;
};

class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const Rect& rect, ARGB color1, ARGB color2, float angle,
                        bool isAngleScalable = false);
    Status SetGammaCorrection(bool on);
    Status SetInterpolationColors(const ARGB* colors, const float* positions, int count);
    Status SetWrapMode(WrapMode mode);
    Rect GetRectangle() const { return rect_; }
    float GetAngle() const { return angle_; }
    bool GetGammaCorrection() const { return gamma_; }
    void GetLinearColors(ARGB out[2]) const
    {
        out[0] = c1_;
        out[1] = c2_;
    }
    Brush* Clone() const override { return new LinearGradientBrush(*this); }
    QBrush ToQBrush(const QTransform& world) const override;
    // The colour at a fraction 0..1 along the gradient.
    ARGB ColorAt(double t) const;

private:
    Rect rect_;
    ARGB c1_, c2_;
    float angle_;
    bool scalable_;
    bool gamma_ = false;
    WrapMode wrap_ = WrapModeTile;
    std::vector<ARGB> presetColors_;
    std::vector<float> presetPositions_;
};

class PathGradientBrush : public Brush {
public:
    PathGradientBrush(const Point* pts, int count, WrapMode wrap = WrapModeClamp);
    explicit PathGradientBrush(const GraphicsPath* path);
    Status SetCenterColor(ARGB c);
    Status SetSurroundColors(const ARGB* colors, int* count);
    Status SetCenterPoint(const Point& p);
    Status SetCenterPoint(const PointF& p);
    Status SetGammaCorrection(bool on);
    Status SetWrapMode(WrapMode mode);
    ARGB GetCenterColor() const { return centre_; }
    PointF GetCenterPoint() const { return centrePoint_; }
    bool GetGammaCorrection() const { return gamma_; }
    Status GetRectangle(RectF* out) const;
    const std::vector<PointF>& Boundary() const { return ring_; }
    Brush* Clone() const override { return new PathGradientBrush(*this); }
    QBrush ToQBrush(const QTransform& world) const override;  // Qt::NoBrush
    // The colour at a world point (straight ARGB); 0 outside the boundary
    // when the wrap mode is clamp.
    ARGB ColorAt(double x, double y) const;

private:
    void InitRing();
    std::vector<PointF> ring_;
    ARGB centre_ = 0xFF000000;
    std::vector<ARGB> surround_;  // one per boundary point, or one for all
    PointF centrePoint_;
    bool gamma_ = false;
    WrapMode wrap_;
};

class Pen {
public:
    explicit Pen(ARGB color, float width = 1.0f);
    Pen(const Brush* brush, float width = 1.0f);
    Pen(const Pen& o);
    Pen& operator=(const Pen&) = delete;
    ~Pen();

    Status SetColor(ARGB c);
    ARGB GetColor() const { return color_; }
    Status SetWidth(float w);
    float GetWidth() const { return width_; }
    Status SetDashStyle(DashStyle s);
    DashStyle GetDashStyle() const { return dash_; }
    // Lengths in pen widths, dash first; all must be above 0.
    Status SetDashPattern(const float* lengths, int count);
    const std::vector<float>& GetDashPattern() const { return pattern_; }
    Status SetStartCap(LineCap c);
    Status SetEndCap(LineCap c);
    Status SetDashCap(DashCap c);
    Status SetLineCap(LineCap start, LineCap end, DashCap dash);
    Status SetLineJoin(LineJoin j);
    LineCap GetStartCap() const { return startCap_; }
    LineCap GetEndCap() const { return endCap_; }
    DashCap GetDashCap() const { return dashCap_; }
    LineJoin GetLineJoin() const { return join_; }
    const Brush* GetBrush() const { return brush_.get(); }
    Status GetLastStatus() const { return status_; }
    Pen* Clone() const { return new Pen(*this); }

private:
    friend class Graphics;
    ARGB color_ = 0xFF000000;
    std::unique_ptr<Brush> brush_;
    float width_ = 1.0f;
    DashStyle dash_ = DashStyleSolid;
    std::vector<float> pattern_;
    LineCap startCap_ = LineCapFlat;
    LineCap endCap_ = LineCapFlat;
    DashCap dashCap_ = DashCapFlat;
    LineJoin join_ = LineJoinMiter;
    Status status_ = Ok;
};

class Font {
public:
    Font(const CDC* dc, const LOGFONTW* lf);
    const QFont& GetQFont() const { return font_; }
    bool IsVertical() const { return vertical_; }
    bool IsAvailable() const { return status_ == Ok; }
    Status GetLastStatus() const { return status_; }

private:
    QFont font_;
    bool vertical_ = false;
    Status status_ = Ok;
};

class ImageAttributes {
public:
    Status SetColorMatrix(const ColorMatrix* m, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status SetRemapTable(int count, const ColorMap* map, ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix();
    Status ClearRemapTable();
    bool HasWork() const { return matrix_.has_value() || !remap_.empty(); }
    // True when all the work is scaling alpha by `scale`.
    bool AlphaOnly(float* scale) const;
    // True when the work is one opaque colour, `key`, made clear, then at
    // most scaling alpha by `scale`.
    bool ClearsOneColour(uint32_t* key, float* scale) const;
    // Remap table first, then the colour matrix, on straight ARGB32 pixels.
    void Apply(QImage& straightArgb) const;

private:
    // True when the matrix, if any, only scales alpha (by `scale`).
    bool MatrixScalesAlpha(float* scale) const;
    std::optional<ColorMatrix> matrix_;
    std::vector<ColorMap> remap_;
};

// A picture: a bitmap of pixels (or, from files, any image Qt reads).
class Image {
public:
    virtual ~Image();
    // A file opened as an image (an enhanced metafile as a Metafile); an
    // unreadable file gives an image whose status is not Ok (type unknown).
    static Image* FromFile(const QString& path, bool useEmbeddedColorManagement = false);

    ImageType GetType() const { return type_; }
    unsigned GetWidth() const { return static_cast<unsigned>(width_); }
    unsigned GetHeight() const { return static_cast<unsigned>(height_); }
    PixelFormat GetPixelFormat() const { return format_; }
    Status GetLastStatus() const { return status_; }

    // Straight ARGB32 pixels of a rectangle (clipped to the image; null
    // when empty). Copies only that rectangle where the pixels lie apart.
    virtual QImage Source(const QRect& r) const;
    // The pixels a surface draws on (premultiplied), made on first use.
    QImage* Surface();
    // Writes a surface drawn on back to pixels the image does not own.
    virtual void Commit() {}
    // Rows that sampled pixels are written to: `first` is the top row of
    // the area, `stride` the bytes to the row below (negative for DIBs
    // stored bottom-up). Forms: ARGB32 words, B G R bytes, or B G R A
    // bytes. With `over`, pixels that may be clear are drawn over what the
    // rows hold (opaque pixels, or premultiplied ARGB32 words).
    enum RowForm { kRowsArgb32, kRowsBgr24, kRowsBgra32 };
    struct PixelRows {
        uint8_t* first = nullptr;
        qsizetype stride = 0;
        RowForm form = kRowsArgb32;
        bool over = false;
    };
    // Writes into `rows` the pixels of device rectangle `area` of the
    // source rectangle `src` shown through `toSource` (device pixel centres
    // to source pixels), straight from pixels that need no conversion
    // first; rows `rowBegin` to `rowEnd` - 1 of the area only, so that bands
    // can go to separate threads (no rows: only whether the image can).
    // `taps` 0: the nearest pixel; 1: bilinear; n > 1: the mean of n x n
    // nearest pixels over each device pixel. With `colours`, their work is
    // done first, as on every pixel, and the pixels written are
    // premultiplied: colour tables take any, other pictures one opaque
    // colour made clear (its alpha scale left to the caller). False when the
    // image cannot (the caller converts and draws).
    virtual bool SampleTo(const QRect& src, const QTransform& toSource, const QRect& area, int taps,
                          const ImageAttributes* colours, const PixelRows& rows, int rowBegin,
                          int rowEnd) const;
    // How a turned picture's edges are drawn: only the pixels whose centres
    // lie inside it (the painter without anti-aliasing), those the edges
    // cross as well, blended over the rows by the part of them covered (the
    // painter anti-aliasing), or every pixel of the area, samples kept to
    // the picture (for a painter to cut out).
    enum TurnedEdges { kEdgesCentres, kEdgesCovered, kEdgesWhole };
    // SampleTo for mappings that turn, mirror or shear (any affine one):
    // the picture's pixels are read in its own axes along each device row.
    virtual bool SampleTurnedTo(const QRect& src, const QTransform& toSource, const QRect& area, int taps,
                                const ImageAttributes* colours, const PixelRows& rows, int rowBegin,
                                int rowEnd, TurnedEdges edges) const;
    // Where a picture drawn over `area` (inside the image) may be written
    // straight: the image's own stored pixels when its surface holds
    // nothing they lack (the surface is then dropped, and made again from
    // them on the next drawing), else the surface. Null `first` when there
    // is neither. `over`: the picture may have clear pixels.
    virtual PixelRows OpenRows(const QRect& area, bool over = false);
    // Drawing on the surface has begun: it holds what the stored pixels lack
    // until the next Commit.
    void MarkDrawn() { drawn_ = true; }

protected:
    Image() = default;
    ImageType type_ = ImageTypeUnknown;
    int width_ = 0, height_ = 0;
    PixelFormat format_ = PixelFormatUndefined;
    mutable Status status_ = Ok;
    QImage pixels_;  // ARGB32_Premultiplied, top row first
    bool drawn_ = false;
};

class Bitmap : public Image {
public:
    // Empty pixels (transparent black) of a format.
    Bitmap(int width, int height, PixelFormat format = PixelFormat32bppARGB);
    // A copy of a Qt image (any format; taken as ARGB).
    explicit Bitmap(const QImage& image);
    // Over a packed DIB's header, colour table and pixels, which stay the
    // caller's and must outlive the bitmap. Drawing on it lands in those
    // pixels (16/24/32 bits, on Flush or when the surface goes). With
    // `keepAlpha`, the fourth byte of 32-bit pixels counts as straight
    // alpha (PixelFormat32bppARGB); otherwise 32-bit pixels are opaque.
    static Bitmap* FromGdiDib(const BITMAPINFOHEADER* header, const RGBQUAD* table, void* bits,
                              bool keepAlpha = false);
    // A copy of a device-context bitmap's pixels.
    static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);

    Status GetPixel(int x, int y, ARGB* out) const;
    Status SetPixel(int x, int y, ARGB c);
    // A copy of a rectangle in a format (32-bit formats and 24-bit only).
    Bitmap* Clone(const Rect& r, PixelFormat format) const;
    Status RotateFlip(RotateFlipType type);
    // Saves through Qt's image writers ("png", "jpg", "bmp") or libtiff ("tif").
    Status Save(const QString& path, const QByteArray& format, int quality = -1) const;

    QImage Source(const QRect& r) const override;
    void Commit() override;
    bool SampleTo(const QRect& src, const QTransform& toSource, const QRect& area, int taps,
                  const ImageAttributes* colours, const PixelRows& rows, int rowBegin,
                  int rowEnd) const override;
    bool SampleTurnedTo(const QRect& src, const QTransform& toSource, const QRect& area, int taps,
                        const ImageAttributes* colours, const PixelRows& rows, int rowBegin, int rowEnd,
                        TurnedEdges edges) const override;
    PixelRows OpenRows(const QRect& area, bool over = false) override;

private:
    Bitmap() = default;
    void StorePixel(int x, int y, QRgb straight);
    // Calls `visit(fetch, mayClear)` with the fetch of this DIB's pixels
    // (smooth_pixels.h) and std::true_type where recolouring can leave
    // pixels clear; false when its pixels are not sampled straight.
    template <typename Visit>
    bool VisitFetch(const ImageAttributes* colours, Visit&& visit) const;
    // Pixels that lie in a caller's DIB.
    BITMAPINFOHEADER dib_{};
    const RGBQUAD* table_ = nullptr;
    uint8_t* dibBits_ = nullptr;
    bool keepAlpha_ = false;
};

enum MetafileType {
    MetafileTypeInvalid = 0,
    MetafileTypeWmf = 1,
    MetafileTypeWmfPlaceable = 2,
    MetafileTypeEmf = 3,
    MetafileTypeEmfPlusOnly = 4,
    MetafileTypeEmfPlusDual = 5,
};

// What a metafile says of itself. Bounds are the frame in pixels of the
// reference device, whose resolution DpiX/DpiY are.
class MetafileHeader {
public:
    MetafileType Type = MetafileTypeInvalid;
    UINT Size = 0;     // bytes
    UINT Version = 0;  // the EMF+ graphics version, else the EMF version
    UINT EmfPlusFlags = 0;
    float DpiX = 0, DpiY = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    ENHMETAHEADER EmfHeader;
    int EmfPlusHeaderSize = 0;
    int LogicalDpiX = 0, LogicalDpiY = 0;

    MetafileType GetType() const { return Type; }
    UINT GetMetafileSize() const { return Size; }
    UINT GetVersion() const { return Version; }
    UINT GetEmfPlusFlags() const { return EmfPlusFlags; }
    float GetDpiX() const { return DpiX; }
    float GetDpiY() const { return DpiY; }
    void GetBounds(Rect* r) const;
    bool IsWmf() const { return Type == MetafileTypeWmf || Type == MetafileTypeWmfPlaceable; }
    bool IsWmfPlaceable() const { return Type == MetafileTypeWmfPlaceable; }
    bool IsEmf() const { return Type == MetafileTypeEmf; }
    bool IsEmfOrEmfPlus() const { return Type >= MetafileTypeEmf; }
    bool IsEmfPlus() const { return Type >= MetafileTypeEmfPlusOnly; }
    bool IsEmfPlusDual() const { return Type == MetafileTypeEmfPlusDual; }
    bool IsEmfPlusOnly() const { return Type == MetafileTypeEmfPlusOnly; }
    // Recorded for a display (not a printer); EMF+ only.
    bool IsDisplay() const { return IsEmfPlus() && (EmfPlusFlags & 1) != 0; }
    const ENHMETAHEADER* GetEmfHeader() const { return IsEmfOrEmfPlus() ? &EmfHeader : nullptr; }
};

// An enhanced metafile as an image: drawn by playing its records (its GDI+
// records when it carries them, else its GDI records), so it stays sharp at
// any size. Its pixel size is its frame at the reference device's
// resolution.
class Metafile : public Image {
public:
    // Over a handle; with `deleteEmf` the metafile owns it and deletes it.
    // A null handle gives a metafile whose status is not Ok.
    explicit Metafile(HENHMETAFILE emf, bool deleteEmf = false);
    ~Metafile() override;

    static Status GetMetafileHeader(HENHMETAFILE emf, MetafileHeader* out);
    Status GetMetafileHeader(MetafileHeader* out) const;
    HENHMETAFILE GetHENHMETAFILE() const { return emf_; }

    // The picture played at its pixel size on transparent pixels.
    QImage Source(const QRect& r) const override;

private:
    HENHMETAFILE emf_ = nullptr;
    bool deleteEmf_ = false;
    MetafileHeader header_;
};

// A drawing surface.
class Graphics {
public:
    // Over a device context: draws in its device pixels, inside its clip.
    static Graphics* FromHDC(CDC* dc);
    // On an image's pixels; indexed images cannot be drawn on.
    static Graphics* FromImage(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status GetLastStatus() const { return status_; }

    Status SetPageUnit(Unit u);
    Status SetSmoothingMode(SmoothingMode m);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }
    Status SetTextRenderingHint(TextRenderingHint h);
    TextRenderingHint GetTextRenderingHint() const { return textHint_; }
    Status SetCompositingQuality(CompositingQuality q);
    CompositingQuality GetCompositingQuality() const { return compositing_; }
    Status SetInterpolationMode(InterpolationMode m);
    InterpolationMode GetInterpolationMode() const { return interpolation_; }
    // Whether images drawn now keep their axes on the device (DIB pixels are
    // then sampled straight, and need no reduction first).
    bool KeepsAxes() const { return world_.type() <= QTransform::TxScale; }
    // Whether images drawn now in a world that turns, mirrors or shears are
    // sampled straight too (drawn on pixels, not on a printer).
    bool SamplesTurned() const;
    void Flush(FlushIntention intention = FlushIntentionFlush);

    Status SetTransform(const Matrix* m);
    Status GetTransform(Matrix* m) const;
    Status ResetTransform();

    Status SetClip(const Rect& r, CombineMode mode = CombineModeReplace);
    Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
    Status SetClip(HRGN region, CombineMode mode = CombineModeReplace);
    Status ResetClip();
    // The clip in world units; infinite when there is none.
    Status GetClip(Region* region) const;

    Status DrawLine(const Pen* pen, int x1, int y1, int x2, int y2);
    Status DrawLines(const Pen* pen, const POINT* pts, int count);
    Status DrawRectangle(const Pen* pen, const Rect& r);
    Status DrawEllipse(const Pen* pen, const Rect& r);
    Status DrawArc(const Pen* pen, const Rect& r, float startAngle, float sweepAngle);
    Status DrawPie(const Pen* pen, const Rect& r, float startAngle, float sweepAngle);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillPolygon(const Brush* brush, const POINT* pts, int count, FillMode mode = FillModeAlternate);
    Status FillRectangle(const Brush* brush, const Rect& r);
    Status FillEllipse(const Brush* brush, const Rect& r);
    Status FillPie(const Brush* brush, const Rect& r, float startAngle, float sweepAngle);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status DrawString(const QString& text, const Font* font, const PointF& origin, const Brush* brush);
    Status DrawImage(Image* image, const RectF& dest);
    Status DrawImage(Image* image, const Rect& dest, int srcX, int srcY, int srcWidth, int srcHeight,
                     Unit srcUnit, const ImageAttributes* attributes = nullptr);

private:
    Graphics() = default;
    QPainter* Begin();
    void End();
    Status Stroke(const Pen* pen, const QPainterPath& path);
    Status Fill(const Brush* brush, const QPainterPath& path);
    // Plays a metafile so that its frame fills `dest` (world units), drawing
    // only inside `cut` when given.
    Status DrawMetafile(const Metafile* mf, const QRectF& dest, const std::optional<QRectF>& cut);
    Status Result(Status s) { return status_ = s; }
    // Whether shapes' edges are anti-aliased in the smoothing mode.
    bool AntiAliases() const;

    CDC* dc_ = nullptr;
    Image* image_ = nullptr;
    std::unique_ptr<QPainter> imagePainter_;
    SmoothingMode smoothing_ = SmoothingModeNone;
    TextRenderingHint textHint_ = TextRenderingHintSystemDefault;
    CompositingQuality compositing_ = CompositingQualityDefault;
    InterpolationMode interpolation_ = InterpolationModeBilinear;
    // Draws DIB pixels sampled straight onto the device, through `colours`
    // when given (Image::SampleTo): 1 when drawn, 0 without a target, -1
    // when the image or the mapping does not allow it.
    int DrawSampled(Image* image, const QRect& src, const QRectF& target, float opacity,
                    const ImageAttributes* colours);
    // The same at full opacity written straight into the pixels of the
    // image or device context drawn on; -1 when that does not apply.
    int DrawSampledInPlace(Image* image, const QRect& src, const QRectF& target,
                           const ImageAttributes* colours);
    // Whether the image's pixels can be sampled straight for this drawing
    // (turned: by Image::SampleTurnedTo).
    static bool SamplesStraight(Image* image, const QRect& src, const QTransform& toSource, const QRect& area,
                                int taps, const ImageAttributes* colours, bool turned);
    // Device pixels whose centres lie in `d`, inside `bounds`.
    static QRect DeviceArea(const QRectF& d, const QRect& bounds);
    // Device pixel centres to source pixels, `back` being device to world.
    static QTransform SourceMapping(const QTransform& back, const QRect& src, const QRectF& target);
    // Taps per device pixel for the interpolation mode at this reduction.
    int SampleTaps(const QTransform& toSource) const;
    // Image::SampleTo (or, with `turned`, SampleTurnedTo with `edges`) over
    // the whole area, large areas in bands on the thread pool.
    static bool SampleInBands(Image* image, const QRect& src, const QTransform& toSource, const QRect& area,
                              int taps, const ImageAttributes* colours, const Image::PixelRows& rows,
                              bool turned = false, Image::TurnedEdges edges = Image::kEdgesCentres);
    // The clip made of whole device pixels, kept beside the path while it
    // is (rectangles and GDI regions replaced, intersected or joined), so
    // that pictures can be written straight into each of its rectangles.
    void KeepClipPixels(const std::optional<QRegion>& add, CombineMode mode);
    QTransform world_;
    std::optional<QPainterPath> clip_;   // device pixels
    std::optional<QRegion> clipPixels_;  // with clip_, when it is whole pixels
    Status status_ = Ok;
};

// ARGB channel helpers.
inline int AlphaOf(ARGB c) { return int(c >> 24); }
inline int RedOf(ARGB c) { return int((c >> 16) & 0xFF); }
inline int GreenOf(ARGB c) { return int((c >> 8) & 0xFF); }
inline int BlueOf(ARGB c) { return int(c & 0xFF); }
inline ARGB MakeARGB(int a, int r, int g, int b)
{
    return (ARGB(a & 0xFF) << 24) | (ARGB(r & 0xFF) << 16) | (ARGB(g & 0xFF) << 8) | ARGB(b & 0xFF);
}

}  // namespace Gdiplus
