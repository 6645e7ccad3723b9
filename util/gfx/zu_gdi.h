#pragma once
// The drawing object every painter uses for anti-aliased drawing: one
// surface with a current pen and brush, the status of its last call, the
// factories that turn the engine's pen and brush styles into pens and
// brushes, and the drawing operations, images included.
//
// Operations return 1 on success and 0 on failure (a missing surface,
// pen, brush or image fails without a call). Pens and brushes made here
// belong to the caller (DeleteObject, DeleteBrush).

#include <cstdint>
#include <memory>

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/gfx/style_records.h"

class CDC;

class ZuGdi {
public:
    explicit ZuGdi(Gdiplus::Graphics* graphics);
    ~ZuGdi();
    ZuGdi(const ZuGdi&) = delete;
    ZuGdi& operator=(const ZuGdi&) = delete;

    Gdiplus::Graphics* GetGraphics() const { return graphics_; }
    Gdiplus::Image* GetTargetImage() const { return target_; }
    // The image the surface draws into; deleted with the object.
    void SetTargetImage(Gdiplus::Image* image) { target_ = image; }
    int GetLastStatus() const { return status_; }

    Gdiplus::Pen* SetPen(Gdiplus::Pen* pen);
    Gdiplus::Brush* SetBrush(Gdiplus::Brush* brush);
    Gdiplus::Pen* GetPen() const { return pen_; }
    Gdiplus::Brush* GetBrush() const { return brush_; }

    // ---- modes ----
    int SetSmoothingMode(int mode);
    int SetCompositingQuality(int quality);
    // Also becomes the library-wide default for later surfaces.
    int SetInterpolationMode(int mode);
    int GetSmoothingMode() const;
    int GetInterpolationMode() const;
    void Flush();

    static int UseForLines();
    static int UseForFills();
    static int UseForImages();
    static int UseAntiAliasFont();
    static int GetParam(int n);

    // ---- pens ----
    Gdiplus::Pen* CreatePen(Gdiplus::ARGB colour, float width, int style);
    Gdiplus::Pen* CreatePenFromBrush(const Gdiplus::Brush* brush, float width, int style);
    int ApplyPenStyle(Gdiplus::Pen* pen, int style);
    int SetDashPattern(Gdiplus::Pen* pen, const float* lengths, int count);
    Gdiplus::Pen* CreatePenFromStyle(const ArcPen& pen, int dpi, int useAlpha);
    static void DeleteObject(Gdiplus::Pen* pen);

    // ---- brushes ----
    Gdiplus::Brush* CreateSolidBrush(Gdiplus::ARGB colour);
    Gdiplus::Brush* CreateHatchBrush(int hatchStyle, Gdiplus::ARGB fore, Gdiplus::ARGB back);
    Gdiplus::LinearGradientBrush* CreateGradientBrush(int x, int y, int width, int height,
                                                      Gdiplus::ARGB colour1, Gdiplus::ARGB colour2,
                                                      float angle, int angleScalable, int gamma);
    int SetPresetBlend(Gdiplus::LinearGradientBrush* brush, const Gdiplus::ARGB* colours,
                       const float* positions, int count);
    Gdiplus::Brush* CreatePathGradientBrush(const POINT* pts, int count, Gdiplus::ARGB centre,
                                            Gdiplus::ARGB surround, const POINT* centrePoint, int gamma);
    Gdiplus::Brush* CreateEllipseGradientBrush(int x, int y, int width, int height, Gdiplus::ARGB centre,
                                               Gdiplus::ARGB surround, const POINT* centrePoint, int gamma);
    // `key` with a non-zero top byte (a full ARGB) makes that colour
    // transparent; `alpha` other than 0 and 255 sets every other pixel's alpha.
    Gdiplus::Brush* CreateTextureBrushFromDib(const BITMAPINFOHEADER* dib, uint32_t key, int alpha);
    int RecolorBitmap(Gdiplus::Bitmap* bitmap, uint32_t key, Gdiplus::ARGB replacement, int alpha);
    static int CanUseBrushStyle(const PolBrush& brush);
    // `scale` is the painter's magnification of hatches (0: none).
    Gdiplus::Brush* CreateBrushFromStyle(const PolBrush& brush, int unused, const POINT* pts, int count,
                                         const POINT* centrePoint, double scale);
    static void DeleteBrush(Gdiplus::Brush* brush);

    // ---- other objects ----
    Gdiplus::Bitmap* CreateBitmap(HBITMAP bitmap, HPALETTE palette);
    Gdiplus::Bitmap* CreateBitmapSize(int width, int height, Gdiplus::PixelFormat format);
    // Over the handle, which stays the caller's; null when it is no metafile.
    Gdiplus::Metafile* CreateMetafile(HENHMETAFILE emf);
    static int GetMetafileHeader(HENHMETAFILE emf, Gdiplus::MetafileHeader* out);
    Gdiplus::Font* CreateFont(CDC* dc, const LOGFONTW& lf);
    static void DeleteFont(Gdiplus::Font* font);

    // ---- primitives (rectangles are x, y, width, height; angles degrees) ----
    int DrawLine(int x1, int y1, int x2, int y2);
    int DrawLines(const POINT* pts, int count);
    int DrawPolyLines(const POINT* pts, const int* counts, int parts);
    int DrawRectangle(const Gdiplus::Rect& r);
    int DrawEllipse(const Gdiplus::Rect& r);
    int FillPolygon(const POINT* pts, int count);
    int FillRectangle(const Gdiplus::Rect& r);
    int FillEllipse(const Gdiplus::Rect& r);
    int DrawLineWith(const Gdiplus::Pen* pen, int x1, int y1, int x2, int y2);
    int DrawLinesWith(const Gdiplus::Pen* pen, const POINT* pts, int count);
    int DrawRectangleWith(const Gdiplus::Pen* pen, const Gdiplus::Rect& r);
    int DrawEllipseWith(const Gdiplus::Pen* pen, const Gdiplus::Rect& r);
    int DrawArcWith(const Gdiplus::Pen* pen, const Gdiplus::Rect& r, float start, float sweep);
    int DrawPieWith(const Gdiplus::Pen* pen, const Gdiplus::Rect& r, float start, float sweep);
    int FillPolygonWith(const Gdiplus::Brush* brush, const POINT* pts, int count);
    int FillPolygonWithMode(const Gdiplus::Brush* brush, const POINT* pts, int count, int fillMode);
    int FillRectangleWith(const Gdiplus::Brush* brush, const Gdiplus::Rect& r);
    int FillEllipseWith(const Gdiplus::Brush* brush, const Gdiplus::Rect& r);
    int FillPieWith(const Gdiplus::Brush* brush, const Gdiplus::Rect& r, float start, float sweep);
    int DrawString(const Gdiplus::Font* font, const Gdiplus::Brush* brush, float x, float y,
                   const QString& text);
    int DrawImageRect(Gdiplus::Image* image, float x, float y, float width, float height);

    // ---- paths (the caller owns them) ----
    Gdiplus::GraphicsPath* CreatePath(int fillMode);
    static void DeletePath(Gdiplus::GraphicsPath* path);
    int AddPathLines(Gdiplus::GraphicsPath* path, const POINT* pts, int count);
    int AddPathArc(Gdiplus::GraphicsPath* path, const Gdiplus::Rect& r, float start, float sweep);
    int ClosePathFigure(Gdiplus::GraphicsPath* path);
    int FillPath(const Gdiplus::Brush* brush, const Gdiplus::GraphicsPath* path);
    int DrawPath(const Gdiplus::Pen* pen, const Gdiplus::GraphicsPath* path);

    // ---- clipping and world transform ----
    int SetClipRegion(HRGN region, int combineMode);
    int SetClipPolygon(const POINT* pts, int count, int combineMode);
    int SetClipRect(const Gdiplus::Rect& r, int combineMode);
    int ResetClip();
    int RotateAt(float angle, float x, float y, int order);
    int SetTransform(float m11, float m12, float m21, float m22, float dx, float dy);
    int ResetTransform();

    // ---- offset polylines ----
    int DrawOffsetLines(const Gdiplus::Pen* pen, const POINT* pts, int count, double d);
    int DrawParallelLines(const Gdiplus::Pen* pen, const POINT* pts, int count, double d, int sides);

    // ---- images (source rectangles count rows from the top) ----
    int DrawBitmap(Gdiplus::Bitmap* bitmap, const Gdiplus::Rect& dest, int sx, int sy, int sw, int sh,
                   int opacity, uint32_t transparent);
    // The bitmap selected in the memory context at 1:1 (source size =
    // destination size).
    int DrawDcBitmap(const Gdiplus::Rect& dest, CDC* memDc, int sx, int sy, int opacity);
    int DrawImageResampled(const BITMAPINFOHEADER* dib, const Gdiplus::Rect& dest, int sx, int sy, int sw,
                           int sh, int opacity, uint32_t transparent, COLORREF tint);
    int DrawDib(const BITMAPINFOHEADER* dib, const Gdiplus::Rect& dest, int opacity, uint32_t transparent);
    // Source bytes (at 3 a pixel) that one band may hold: 2^27 unless set.
    static void SetBandBytes(int64_t bytes);
    static int64_t GetBandBytes();
    int DrawDibBanded(const BITMAPINFOHEADER* dib, const uint8_t* bits, const Gdiplus::Rect& dest, int sx,
                      int sy, int sw, int sh, int opacity, uint32_t transparent, COLORREF tint);
    int DrawDibPart(const BITMAPINFOHEADER* dib, const uint8_t* bits, const Gdiplus::Rect& dest, int sx,
                    int sy, int sw, int sh, int opacity, uint32_t transparent);
    int DrawMonoDib(const BITMAPINFOHEADER* dib, const uint8_t* bits, const Gdiplus::Rect& dest, int sx,
                    int sy, int sw, int sh, int opacity, bool transparent, COLORREF tint);

private:
    int Keep(Gdiplus::Status s)
    {
        status_ = s;
        return s == Gdiplus::Ok ? 1 : 0;
    }
    // Device size of a destination under the world transform.
    void DeviceSize(const Gdiplus::Rect& dest, int& dw, int& dh) const;
    int OffsetSide(const Gdiplus::Pen* pen, const POINT* pts, int count, double offset, bool& drawn);

    Gdiplus::Graphics* graphics_ = nullptr;
    Gdiplus::Image* target_ = nullptr;
    Gdiplus::Pen* pen_ = nullptr;
    Gdiplus::Brush* brush_ = nullptr;
    int status_ = 0;
};
