#pragma once
// Helpers of the painter's image placement and DIB drawing routes
// (QemPaint::CalcRectPlacement, CalcQuadPlacement, DrawImage, DrawDib,
// DrawMetafile): range overlaps, the drawing flags of images, the faded
// copy of blend mode 3 and the choice among the drawing routes.
//
// Pixel space: x to the right from the image's left edge, y downwards from
// its top edge; pixel (i, j) covers [i, i + 1) x [j, j + 1).

#include <cstdint>
#include <vector>

#include "platform/core/value_types.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_matrix.h"
#include "util/core/zu_types.h"

// The last argument of DrawImage and DrawDib; other bits are ignored.
namespace ImageDrawFlags {
enum : uint32_t {
    DrawNearest = 0x20,     // nearest-neighbour interpolation on the anti-aliased route
    DegreeRows = 0x100,     // DrawDib: corners in degrees, rows evenly spaced in latitude
    PerPixelAlpha = 0x200,  // a 32-bit image drawn by its own alpha
    MercatorRows = 0x400,   // DrawDib: rows evenly spaced in Web Mercator y (web tiles)
    DrawOutline = 0x1000,   // DrawDib: a magenta outline of the corners afterwards
};
}

// Per axis the overlap of two rectangles (x in out[0] and out[2], y in
// out[1] and out[3]); 0 when they do not meet on one axis. Touching
// rectangles meet.
int IntersectFRect(double out[4], const FRect* a, const FRect* b);
// The overlap of [a0, a1] and [b0, b1]; 0 when empty.
int IntersectInterval(double a0, double a1, double b0, double b1, double* lo, double* hi);

// A 24-bit copy of the DIB with every pixel faded toward white by `alpha`
// (255 unchanged, 0 white); a pixel equal to the key's colour stays when
// the key's top bit is set. `holder` owns the copy (its previous one is
// freed). An image that cannot be made 24-bit comes back unchanged; null
// for a null DIB.
BITMAPINFOHEADER* FadeDib(ZuDibPtr* holder, BITMAPINFOHEADER* dib, uint8_t alpha, uint32_t key);

// The colour-key words of the drawing routes: the blitters' (top bit on,
// with bit 0x40 of `transparent` a tolerance of its low 6 bits) and the
// anti-aliased surface's (an ARGB, 0 none).
uint32_t DibBlitterKey(int transparent, COLORREF tpColor);
uint32_t DibSurfaceKey(int transparent, COLORREF tpColor);
// 255 unless a blend is asked for, then the low byte of alpha.
int DibOpacity(int blend, uint32_t alpha);

// The four ways a DIB reaches the device.
enum class DibRoute {
    Surface,   // the anti-aliased surface under the placement as world transform
    Multiply,  // an off-screen multiply composite (blend 2, turned placements)
    World,     // the blitters under a world transform
    Straight,  // the blitters, axis-parallel
};
struct DibRouteFacts {
    bool perPixelAlpha = false;
    bool toleranceKey = false;
    bool byCorners = false;  // DrawDib (a tolerance key may still take the surface when turned)
    bool rotated = false;    // the placement turns or mirrors
    bool surfaceOn = false;  // a surface exists and images may use it
    int blend = 0;
    int alpha = 0;
    int param31 = 1;   // enlarged opaque images avoid the surface
    double scale = 1;  // device units per pixel along a row
};
// Whether the surface route is tried first.
bool TrySurfaceRoute(const DibRouteFacts& f);
// The route when the surface was not tried or failed.
DibRoute BlitterRoute(const DibRouteFacts& f);

// A w x h area in tiles of at most `tile` units a side meeting edge to
// edge, each drawn by blit(x0, y0, x1, y1) (half-open, from the area's
// corner), row by row: 1, or 0 at the first failure or when one tile would
// do.
template <class Blit>
int DrawInTiles(int tile, int w, int h, Blit blit)
{
    if (tile <= 0 || (w <= tile && h <= tile)) return 0;
    const int64_t nx = (int64_t(w) + tile - 1) / tile, ny = (int64_t(h) + tile - 1) / tile;
    for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i)
            if (!blit(int(w * i / nx), int(h * j / ny), int(w * (i + 1) / nx), int(h * (j + 1) / ny)))
                return 0;
    return 1;
}

// Saves a palette image's colour table before the first edit and puts it
// back when it goes; edits as the image options ask (bit-plane masks and
// colours, grey display).
class DibPaletteEdit {
public:
    DibPaletteEdit(BITMAPINFOHEADER* dib, uint32_t color, const int32_t* bitPlanes);
    ~DibPaletteEdit();
    DibPaletteEdit(const DibPaletteEdit&) = delete;
    DibPaletteEdit& operator=(const DibPaletteEdit&) = delete;
    bool Edited() const { return saved_; }

private:
    void Save();

    BITMAPINFOHEADER* dib_;
    int count_ = 0;
    bool saved_ = false;
    RGBQUAD table_[256];
};

// The placement matrix of an image placed by rectangle: pixel space
// (scaled by sx, sy) to device units, turned about the device centre c by
// theta in map proportions. `affine` is the painter's affine part.
ZuMatrix RectPlacementMatrix(const ZuViewTransform& affine, const ZuRotRect& place, double sx, double sy,
                             const _FPOINT& c, double theta);
// The least-squares affine map from the pixel corners (0, Y), (0, 0),
// (X, 0), (X, Y) to the device corners; 0 when the fit fails or is not
// finite.
int QuadPlacementMatrix(const _FPOINT device[4], double X, double Y, ZuMatrix& out);
// Bounding box in pixel space of the device rectangle's corners under the
// inverse of P.
FRect DeviceRectInPixels(const ZuViewTransform& P, const FRect& device);
// The device distance from P(a) to P(b) over |b.x - a.x| (0 for equal x).
double PlacementScale(const ZuViewTransform& P, double ax, double ay, double bx, double by);
