// The DIB drawing routes: a packed DIB placed by rectangle (DrawImage) or
// by four map corners (DrawDib), drawn only where visible, with the image
// options (bit-plane masks, grey display, colour keys, blends, opacity,
// per-pixel alpha), through one of the routes, and rows resampled between
// latitude and Web Mercator spacing for degree images and web tiles.
//
// An opaque image without key or palette edit, which is what nearly every
// raster redraw is, goes straight to the device's painter: its visible
// pixels (every n-th of a strongly shrunk image) are drawn under the
// placement transform, many times faster than the blitters' resampled
// copies.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "engine/paint/image_placement.h"
#include "engine/paint/qem_paint.h"
#include "engine/raster/qem_image.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/dib_image.h"
#include "util/gfx/zu_dib_gdi.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr int kMaxSide = 1000000;

bool DibUsable(const BITMAPINFOHEADER* dib)
{
    return dib && dib->biSize == 40 && ZuDib::IsValidHeader(dib) && dib->biWidth >= 1 &&
           dib->biWidth <= kMaxSide && dib->biHeight >= 1 && dib->biHeight <= kMaxSide;
}

bool Finite(const ZuMatrix& m)
{
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

QTransform ToQt(const ZuMatrix& m)
{
    return QTransform(m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[2][0], m.m[2][1]);
}

_FPOINT Apply(const ZuViewTransform& P, double x, double y)
{
    _FPOINT out;
    P.ToDevice(_FPOINT(x, y), out);
    return out;
}

}  // namespace

// ---- helpers ----

uint32_t DibBlitterKey(int transparent, COLORREF tpColor)
{
    const uint32_t colour = tpColor & 0xFFFFFF;
    if (transparent & 0x40) return colour | ((uint32_t(transparent & 0x3F) | 0xC0) << 24);
    return transparent ? colour | 0x80000000u : 0;
}

uint32_t DibSurfaceKey(int transparent, COLORREF tpColor)
{
    return transparent ? ColorRefToArgb(tpColor & 0xFFFFFF) : 0;
}

int DibOpacity(int blend, uint32_t alpha) { return blend ? int(alpha & 0xFF) : 255; }

bool TrySurfaceRoute(const DibRouteFacts& f)
{
    if (f.perPixelAlpha || !f.surfaceOn || f.blend == 2) return false;
    if (f.toleranceKey && !(f.byCorners && f.rotated)) return false;
    const bool translucent = f.blend != 0 && f.alpha > 0 && f.alpha < 255;
    return !(f.scale > 1 && f.param31 != 0 && !translucent);
}

DibRoute BlitterRoute(const DibRouteFacts& f)
{
    const bool composite = f.blend == 2 && f.surfaceOn && (f.scale <= 1 || f.param31 == 0);
    if (f.rotated || composite) return f.blend == 2 ? DibRoute::Multiply : DibRoute::World;
    return DibRoute::Straight;
}

DibPaletteEdit::DibPaletteEdit(BITMAPINFOHEADER* dib, uint32_t color, const int32_t* bitPlanes) : dib_(dib)
{
    if (!dib || dib->biBitCount > 8 || dib->biClrUsed == 0) return;
    count_ = int(std::min<uint32_t>(dib->biClrUsed, 256));
    RGBQUAD* table = ZuDib::Colors(dib);
    if (bitPlanes) {
        const uint32_t word = uint32_t(bitPlanes[0]);
        const int mask = int(word & 0xFF);
        const int planes = int((word >> 8) & 0xFF);
        if (mask) {
            Save();
            for (int i = 0; i < count_; ++i)
                if (i & mask) table[i] = table[i & ~mask];
        }
        if (planes) {
            Save();
            for (int n = 0; n < 8; ++n) {
                if (!(planes & (1 << n))) continue;
                const COLORREF c = COLORREF(bitPlanes[1 + n]);
                for (int i = 1 << n; i < (2 << n) && i < count_; ++i) {
                    table[i].rgbRed = BYTE(c & 0xFF);
                    table[i].rgbGreen = BYTE((c >> 8) & 0xFF);
                    table[i].rgbBlue = BYTE((c >> 16) & 0xFF);
                }
            }
        }
    }
    if ((color >> 24) == 0xFE) {
        Save();
        for (int i = 0; i < count_; ++i) {
            const BYTE g =
                BYTE((11 * table[i].rgbBlue + 59 * table[i].rgbGreen + 30 * table[i].rgbRed) / 100);
            table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = g;
        }
    }
}

void DibPaletteEdit::Save()
{
    if (saved_) return;
    std::memcpy(table_, ZuDib::Colors(dib_), size_t(count_) * 4);
    saved_ = true;
}

DibPaletteEdit::~DibPaletteEdit()
{
    if (saved_) std::memcpy(ZuDib::Colors(dib_), table_, size_t(count_) * 4);
}

BITMAPINFOHEADER* FadeDib(ZuDibPtr* holder, BITMAPINFOHEADER* dib, uint8_t alpha, uint32_t key)
{
    if (!dib) return nullptr;
    if (!holder || !ZuDib::IsValidHeader(dib)) return dib;
    const BITMAPINFOHEADER* src = dib;
    ZuDibPtr converted;
    if (dib->biBitCount != 24) {
        // Converted from a copy: the caller's image stays as it is.
        const int64_t bytes = ZuDib::TotalBytes(dib);
        ZuDibPtr copy(static_cast<BITMAPINFOHEADER*>(std::malloc(size_t(bytes))));
        if (!copy) return dib;
        std::memcpy(copy.get(), dib, size_t(bytes));
        QemImage image;
        image.AttachDib(std::move(copy));
        std::unique_ptr<QemImage> true24 = image.ConvertTo24();
        if (!true24 || !true24->GetDib() || true24->GetDib()->biBitCount != 24) return dib;
        converted = true24->DetachDib();
        src = converted.get();
    }
    const int w = src->biWidth, h = src->biHeight;
    ZuDibPtr made = ZuDib::Alloc(w, h, 24, 0);
    if (!made) return dib;
    const int64_t inStride = ZuDib::RowBytes(src), outStride = ZuDib::RowBytes(made.get());
    const bool keyed = (key & 0x80000000u) != 0;
    const int kb = int((key >> 16) & 0xFF), kg = int((key >> 8) & 0xFF), kr = int(key & 0xFF);
    const int a = alpha;
    const int white = 255 * (255 - a);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = ZuDib::Bits(src) + y * inStride;
        uint8_t* out = ZuDib::Bits(made.get()) + y * outStride;
        for (int x = 0; x < w; ++x, in += 3, out += 3) {
            if (keyed && in[0] == kb && in[1] == kg && in[2] == kr) {
                std::memcpy(out, in, 3);
                continue;
            }
            for (int c = 0; c < 3; ++c) out[c] = uint8_t((in[c] * a + white) / 255);
        }
    }
    *holder = std::move(made);
    return holder->get();
}

// ---- the drawing job ----

// The colour arguments are the job's own, as the route steps adjust them.
struct ImageJobRunner : DibColourArgs {
    QemPaint& paint;
    BITMAPINFOHEADER* dib;
    const BITMAPINFOHEADER* image = nullptr;  // dib, or its faded copy
    int W = 0, H = 0;
    ZuViewTransform P;
    bool byCorners = false;
    bool reachedRoute = false;

    FRect clip;  // the device area drawn, in device pixels
    FRect S, Sn;
    double D = 1;
    int opacity = 255;
    uint32_t blitterKey = 0, surfaceKey = 0;

    ImageJobRunner(QemPaint& p, BITMAPINFOHEADER* d) : paint(p), dib(d), W(d->biWidth), H(d->biHeight) {}

    int Run();
    bool Plain(bool edited, int originalBlend) const;
    int DrawPlain();
    int DrawOnSurface(ZuGdi* g) const;
    int RouteSurface();
    int RouteMultiply();
    int RouteWorld();
    int RouteStraight();
};

int ImageJobRunner::Run()
{
    CDC* dc = paint.dc_;
    if (!dc || !Finite(P.forward) || !P.UpdateInverse()) return 0;
    // Clip: a memory context draws no further than its bitmap.
    FRect C = paint.clip_;
    if (dc->IsMemoryDC() && dc->GetCurrentBitmap()) {
        const QSize size = dc->DeviceSize();
        C.x0 = std::max(C.x0, -2.0);
        C.y0 = std::max(C.y0, -2.0);
        C.x1 = std::min(C.x1, size.width() + 2.0);
        C.y1 = std::min(C.y1, size.height() + 2.0);
    }
    clip = C;
    const FRect B = DeviceRectInPixels(P, C);
    const FRect whole(0, 0, W, H);
    double v[4];
    if (!IntersectFRect(v, &whole, &B)) return 0;
    S = FRect(v[0], v[1], v[2], v[3]);
    // Whole pixels; the far edges reach the image's last column and row.
    if (paint.settings_.ImageUltraFine & 2)
        Sn = S;
    else
        Sn = FRect(std::floor(S.x0), std::floor(S.y0), std::min(std::ceil(S.x1), double(W)),
                   std::min(std::ceil(S.y1), double(H)));
    if (!(Sn.x0 < Sn.x1) || !(Sn.y0 < Sn.y1)) return 0;

    DibPaletteEdit edit(dib, color, bitPlanes);
    if ((color >> 24) == 0) {
        uint32_t c = color;
        if (paint.FilterColor(c)) return 0;
        color = c;
    }
    D = PlacementScale(P, Sn.x0, Sn.y0, Sn.x1, Sn.y0);
    if (byCorners && D > 0.999 && D < 1.001) D = 1;
    if (paint.exactOutput_) D = 1;

    const int originalBlend = blend;
    ZuDibPtr faded;
    image = dib;
    if (blend == 3) {
        image =
            FadeDib(&faded, dib, uint8_t(alpha & 0xFF), transparent ? (tpColor & 0xFFFFFF) | 0x80000000u : 0);
        blend = 0;
    }
    opacity = DibOpacity(blend, alpha);
    blitterKey = DibBlitterKey(transparent, tpColor);
    surfaceKey = DibSurfaceKey(transparent, tpColor);
    reachedRoute = true;

    if (Plain(edit.Edited(), originalBlend) && DrawPlain()) return 1;

    DibRouteFacts f;
    f.perPixelAlpha = (flags & ImageDrawFlags::PerPixelAlpha) != 0;
    f.toleranceKey = transparent && (transparent & 0x40);
    f.byCorners = byCorners;
    f.rotated = P.IsRotatedOrMirrored(1e-12) != 0;
    f.surfaceOn = paint.gdi_ && ZuGdi::UseForImages();
    f.blend = blend;
    f.alpha = int(alpha & 0xFF);
    f.param31 = ZuGdi::GetParam(31);
    f.scale = D;
    int result = 0;
    if (TrySurfaceRoute(f)) result = RouteSurface();
    if (!result) {
        switch (BlitterRoute(f)) {
            case DibRoute::Multiply:
                result = RouteMultiply();
                break;
            case DibRoute::World:
                result = RouteWorld();
                break;
            default:
                result = RouteStraight();
                break;
        }
    }
    return result;
}

bool ImageJobRunner::Plain(bool edited, int originalBlend) const
{
    if (edited || transparent || originalBlend == 2 || originalBlend == 3 || opacity != 255) return false;
    if (flags & ImageDrawFlags::PerPixelAlpha) return false;
    const int bits = image->biBitCount;
    // A two-colour image takes the ink colour from the blitters.
    const bool ink = (color >> 24) == 0 && image->biClrUsed == 2;
    return bits == 24 || ((bits == 8 || bits == 1) && image->biClrUsed > 0 && !ink);
}

int ImageJobRunner::DrawPlain()
{
    CDC* dc = paint.dc_;
    const int bits = image->biBitCount;
    const int x0 = std::max(0, int(std::floor(Sn.x0))), y0 = std::max(0, int(std::floor(Sn.y0)));
    const int x1 = std::min(W, int(std::ceil(Sn.x1))), y1 = std::min(H, int(std::ceil(Sn.y1)));
    if (x1 <= x0 || y1 <= y0 || !(D > 0)) return 0;
    // The visible pixels in the painter's own format (its fast paths want
    // 32-bit pixels), every step-th one of a strongly shrunk image.
    const int step = D < 1 ? std::max(1, std::min(int(1 / D), 64)) : 1;
    const int w = (x1 - x0 + step - 1) / step, h = (y1 - y0 + step - 1) / step;
    QImage part(w, h, QImage::Format_RGB32);
    if (part.isNull()) return 0;
    QRgb table[256];
    if (bits <= 8) {
        const RGBQUAD* colours = ZuDib::Colors(image);
        const int n = int(std::min<uint32_t>(image->biClrUsed, 256));
        for (int i = 0; i < 256; ++i)
            table[i] =
                i < n ? qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue) : qRgb(0, 0, 0);
    }
    const uint8_t* base = ZuDib::Bits(image);
    const int64_t stride = ZuDib::RowBytes(image);
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = base + int64_t(H - 1 - (y0 + r * step)) * stride;
        auto* out = reinterpret_cast<QRgb*>(part.scanLine(r));
        if (bits == 24) {
            // Blue, green, red in memory are 0x00RRGGBB read as one word;
            // the last pixel is read bytewise (the block may end after it).
            const uint8_t* px = row + 3 * x0;
            int c = 0;
            for (; c < w - 1; ++c, px += 3 * step) {
                uint32_t v;
                std::memcpy(&v, px, 4);
                out[c] = 0xFF000000u | v;
            }
            out[c] = 0xFF000000u | px[2] << 16 | px[1] << 8 | px[0];
        } else if (bits == 8) {
            for (int c = 0, x = x0; c < w; ++c, x += step) out[c] = table[row[x]];
        } else {
            for (int c = 0, x = x0; c < w; ++c, x += step) out[c] = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
        }
    }
    QPainter* p = dc->LockPainter();
    if (!p) return 0;
    p->setTransform(QTransform(step, 0, 0, step, x0, y0) * ToQt(P.forward) * dc->LogicalToDevice(), true);
    p->setRenderHint(QPainter::SmoothPixmapTransform, D < 2 && !(flags & ImageDrawFlags::DrawNearest));
    const QRectF covered(0, 0, double(x1 - x0) / step, double(y1 - y0) / step);
    p->drawImage(covered, part, covered);
    dc->UnlockPainter();
    return 1;
}

int ImageJobRunner::DrawOnSurface(ZuGdi* g) const
{
    // Whole pixels in their own units, the transform's origin at their
    // corner: its float offset stays near the view however far away the
    // picture's origin is.
    const int x0 = int(std::floor(Sn.x0)), y0 = int(std::floor(Sn.y0));
    const int w = int(std::min(std::ceil(Sn.x1), double(W))) - x0;
    const int h = int(std::min(std::ceil(Sn.y1), double(H))) - y0;
    if (w <= 0 || h <= 0) return 0;
    const auto& m = P.forward.m;
    const _FPOINT corner = Apply(P, x0, y0);
    g->SetTransform(float(m[0][0]), float(m[0][1]), float(m[1][0]), float(m[1][1]), float(corner.x),
                    float(corner.y));
    const int result =
        g->DrawImageResampled(image, Gdiplus::Rect{0, 0, w, h}, x0, y0, w, h, opacity, surfaceKey, color);
    g->ResetTransform();
    return result;
}

int ImageJobRunner::RouteSurface()
{
    ZuGdi* g = paint.gdi_;
    if (!g) return 0;
    const int oldMode = g->GetInterpolationMode();
    if (D >= 2 || (flags & ImageDrawFlags::DrawNearest)) g->SetInterpolationMode(5);
    const int result = DrawOnSurface(g);
    if (!byCorners) g->ResetClip();
    g->SetInterpolationMode(oldMode);
    return result;
}

int ImageJobRunner::RouteMultiply()
{
    CDC* dc = paint.dc_;
    const _FPOINT q0 = Apply(P, S.x0, S.y1), q1 = Apply(P, S.x0, S.y0), q2 = Apply(P, S.x1, S.y0),
                  q3 = Apply(P, S.x1, S.y1);
    const double minX = std::min({q0.x, q1.x, q2.x, q3.x}), minY = std::min({q0.y, q1.y, q2.y, q3.y});
    const double maxX = std::max({q0.x, q1.x, q2.x, q3.x}), maxY = std::max({q0.y, q1.y, q2.y, q3.y});
    if (!std::isfinite(minX + minY + maxX + maxY)) return 0;
    const int kl = int(std::floor(minX)), kt = int(std::floor(minY));
    const int kw = int(std::ceil(maxX)) - kl, kh = int(std::ceil(maxY)) - kt;
    if (kw <= 0 || kh <= 0 || int64_t(kw) * kh > 64 * 1024 * 1024) return 0;

    QImage background(kw, kh, QImage::Format_RGB32);
    QImage layer(kw, kh, QImage::Format_RGB32);
    if (background.isNull() || layer.isNull()) return 0;
    layer.fill(Qt::white);
    {
        std::unique_ptr<CDC> bg = CDC::FromImage(&background);
        if (!bg->BitBlt(0, 0, kw, kh, dc, kl, kt, SRCCOPY)) return 0;
    }
    {
        std::unique_ptr<CDC> ld = CDC::FromImage(&layer);
        const bool surface = paint.gdi_ && ZuGdi::UseForImages() && (D <= 1 || ZuGdi::GetParam(31) == 0);
        ZuGdi* g = surface ? ZuGdiManager::GetInstance()->CreateGraphics(ld.get()) : nullptr;
        if (g) {
            const auto& m = P.forward.m;
            g->SetTransform(float(m[0][0]), float(m[0][1]), float(m[1][0]), float(m[1][1]),
                            float(m[2][0] - kl), float(m[2][1] - kt));
            const Gdiplus::Rect dest{int(Sn.x0), int(Sn.y0), int(Sn.x1 - Sn.x0), int(Sn.y1 - Sn.y0)};
            g->DrawImageResampled(image, dest, int(Sn.x0), int(Sn.y0), RoundToInt(Sn.x1 - Sn.x0),
                                  RoundToInt(Sn.y1 - Sn.y0), 255, surfaceKey, color);
            delete g;
        } else {
            // The visible pixels unscaled, then laid onto their parallelogram.
            const int cw = int(Sn.x1 - Sn.x0), ch = int(Sn.y1 - Sn.y0);
            ZuDibPtr crop = ZuDib::CropCopy(image, int(Sn.x0), int(Sn.y0), cw, ch);
            if (!crop) return 0;
            QImage cropImage = DibToImage(*crop, ZuDib::Colors(crop.get()), ZuDib::Bits(crop.get()));
            if (cropImage.isNull()) return 0;
            std::unique_ptr<CDC> src = CDC::FromImage(&cropImage);
            const _FPOINT a = Apply(P, Sn.x0, Sn.y0), b = Apply(P, Sn.x1, Sn.y0), c = Apply(P, Sn.x0, Sn.y1);
            const POINT pts[3] = {{RoundToInt(a.x) - kl, RoundToInt(a.y) - kt},
                                  {RoundToInt(b.x) - kl, RoundToInt(b.y) - kt},
                                  {RoundToInt(c.x) - kl, RoundToInt(c.y) - kt}};
            BOOL ok;
            if (byCorners && pts[0].y == pts[1].y && pts[0].x == pts[2].x) {
                ld->SetStretchBltMode(COLORONCOLOR);
                ok = ld->StretchBlt(pts[0].x, pts[0].y, pts[1].x - pts[0].x + 1, pts[2].y - pts[0].y + 1,
                                    src.get(), 0, 0, cw, ch, SRCCOPY);
            } else {
                ok = ld->PlgBlt(pts, src.get(), 0, 0, cw, ch, nullptr, 0, 0);
            }
            if (!ok) return 0;
        }
    }
    const QByteArray layerDib = ImageToPackedDib(layer, 24);
    {
        std::unique_ptr<CDC> bg = CDC::FromImage(&background);
        if (!ZuDib::Draw(bg.get(), 0, 0, kw - 1, kh - 1,
                         reinterpret_cast<const BITMAPINFOHEADER*>(layerDib.data()), 0, 0, kw - 1, kh - 1,
                         opacity, 0x80FFFFFFu, color, 1))
            return 0;
    }
    const QByteArray backDib = ImageToPackedDib(background, 24);
    return ZuDib::Draw(dc, kl, kt, kl + kw - 1, kt + kh - 1,
                       reinterpret_cast<const BITMAPINFOHEADER*>(backDib.data()), 0, 0, kw - 1, kh - 1, 255,
                       0, color, 0);
}

int ImageJobRunner::RouteWorld()
{
    CDC* dc = paint.dc_;
    if (D <= 0 || !std::isfinite(D)) return 0;
    const auto& m = P.forward.m;
    if (blend == 1 && transparent && paint.gdi_) {
        // The surface samples the visible pixels straight onto the device.
        ZuGdi* g = paint.gdi_;
        const int oldMode = g->GetInterpolationMode();
        g->SetInterpolationMode(5);
        const int result = DrawOnSurface(g);
        g->SetInterpolationMode(oldMode);
        return result;
    }
    // Logical units: D to a pixel along a row, and down a column too unless
    // the column's own scale is more than twice or less than half of it (a
    // picture squeezed one way): then that scale, so that the copy holds
    // about as many rows as the device shows, not thousands for each one.
    // Exact output keeps the picture's own pixels.
    const double column = std::hypot(m[1][0], m[1][1]);
    const double ex = D;
    const double ey = !paint.exactOutput_ && (column > 2 * D || column < 0.5 * D) ? column : D;
    if (!(ey > 0) || !std::isfinite(ey)) return 0;
    // The destination in whole logical units around the visible part, short
    // of the picture's far edges, and the source exactly what it covers: a
    // fraction of a pixel between them is many device pixels on a picture
    // enlarged far past the view.
    const double right = std::floor(W * ex + 1e-9), bottom = std::floor(H * ey + 1e-9);
    const double l = std::floor(S.x0 * ex + 1e-9), t = std::floor(S.y0 * ey + 1e-9);
    const double r = std::max(l + 1, std::min(std::ceil(S.x1 * ex - 1e-9), right));
    const double b = std::max(t + 1, std::min(std::ceil(S.y1 * ey - 1e-9), bottom));
    if (!(r - l < 1e9) || !(b - t < 1e9)) return 0;
    const int w = int(r - l), h = int(b - t);
    // Logical (0, 0) is the destination's corner, so the transform's float
    // offset lies near the view however far away the picture's origin is.
    const _FPOINT origin = Apply(P, l / ex, t / ey);
    XFORM xf;
    xf.eM11 = float(m[0][0] / ex);
    xf.eM12 = float(m[0][1] / ex);
    xf.eM21 = float(m[1][0] / ey);
    xf.eM22 = float(m[1][1] / ey);
    xf.eDx = float(origin.x);
    xf.eDy = float(origin.y);
    const int saved = dc->SaveDC();
    dc->SetGraphicsMode(GM_ADVANCED);
    dc->SetWorldTransform(xf);
    const bool perPixel = (flags & ImageDrawFlags::PerPixelAlpha) != 0;
    // Logical columns [x0, x1) and rows [y0, y1) with their source (rows
    // counted from the bottom, corners inclusive as the blitters take them).
    auto blit = [&](int x0, int y0, int x1, int y1) {
        const double s0 = (l + x0) / ex, s1 = (l + x1) / ex - 1;
        const double t0 = H - (t + y1) / ey, t1 = H - (t + y0) / ey - 1;
        if (perPixel) return ZuDib::DrawAlpha32(dc, x0, y0, x1 - 1, y1 - 1, image, s0, t0, s1, t1, 0);
        return ZuDib::Draw(dc, x0, y0, x1 - 1, y1 - 1, image, s0, t0, s1, t1, opacity, blitterKey, color, 0);
    };
    int result = blit(0, 0, w, h);
    if (!result) result = DrawInTiles(1000, w, h, blit);
    dc->RestoreDC(saved);
    return result;
}

int ImageJobRunner::RouteStraight()
{
    CDC* dc = paint.dc_;
    const double s1x = std::min(S.x1, double(W - 1)), s1y = std::min(S.y1, double(H - 1));
    const _FPOINT a = Apply(P, S.x0, S.y0), c = Apply(P, s1x + 1, s1y + 1);
    const double x0 = RoundToInt(a.x), y0 = RoundToInt(a.y), x1 = RoundToInt(c.x), y1 = RoundToInt(c.y);
    // Source columns and rows (from the top, corners inclusive) of the
    // device pixels from x0 and y0 on, in proportion as the blitters draw.
    const double kx = (s1x - S.x0 + 1) / (x1 - x0 + 1), ky = (s1y - S.y0 + 1) / (y1 - y0 + 1);
    if (!(kx > 0) || !(ky > 0) || !std::isfinite(kx + ky)) return 0;
    // A picture enlarged far past the view is cut to the device area and
    // its source to what that shows: a copy as large as the whole would be
    // made of one or two source pixels at great cost. Nothing within 64
    // pixels of the area is cut, where a cut would meet the blitters'
    // rounding of sources enlarged less than twice.
    constexpr double kMargin = 64;
    const double l = std::max(x0, std::floor(clip.x0 - kMargin)),
                 r = std::min(x1, std::ceil(clip.x1 + kMargin));
    const double t = std::max(y0, std::floor(clip.y0 - kMargin)),
                 b = std::min(y1, std::ceil(clip.y1 + kMargin));
    if (l > r || t > b || !(r - l < 1e9) || !(b - t < 1e9)) return 0;
    const bool perPixel = (flags & ImageDrawFlags::PerPixelAlpha) != 0;
    // Device columns [i0, i1) and rows [j0, j1) from (l, t) with their source.
    auto blit = [&](int i0, int j0, int i1, int j1) {
        const double s0 = S.x0 + (l + i0 - x0) * kx, s1 = S.x0 + (l + i1 - x0) * kx - 1;
        const double t0 = H - (S.y0 + (t + j1 - y0) * ky), t1 = H - (S.y0 + (t + j0 - y0) * ky) - 1;
        const int dl = int(l) + i0, dt = int(t) + j0, dr = int(l) + i1 - 1, db = int(t) + j1 - 1;
        if (perPixel) return ZuDib::DrawAlpha32(dc, dl, dt, dr, db, image, s0, t0, s1, t1, 0);
        return ZuDib::DrawBlended(dc, dl, dt, dr, db, image, s0, t0, s1, t1, opacity, blitterKey, color,
                                  blend == 2 ? 1 : 0);
    };
    const int w = int(r - l) + 1, h = int(b - t) + 1;
    int result = blit(0, 0, w, h);
    if (!result) result = DrawInTiles(4096, w, h, blit);
    return result;
}

// ---- the two operations ----

void QemPaint::DrawImage(BITMAPINFOHEADER* dib, const ZuRotRect* place, uint32_t color,
                         const int32_t* bitPlanes, int transparent, COLORREF tpColor, int blend,
                         uint32_t alpha, int screenAngle, double x, uint32_t flags)
{
    if (!DibUsable(dib) || !place || !(place->width > 0) || !(place->height > 0) || !std::isfinite(x) ||
        !transform_ || !dc_)
        return;
    ImageJobRunner job(*this, dib);
    _FPOINT c;
    transform_->Forward(_FPOINT(place->cx, place->cy), c);
    const double theta = screenAngle ? view_.angle + angle_ - x : -x;
    job.P.forward = RectPlacementMatrix(*transform_->Affine(), *place, place->width / job.W,
                                        place->height / job.H, c, theta);
    static_cast<DibColourArgs&>(job) = {color, bitPlanes, transparent, tpColor, blend, alpha, flags};
    job.Run();
}

namespace {

_FPOINT Lerp(const _FPOINT& a, const _FPOINT& b, double f)
{
    return _FPOINT(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
}

}  // namespace

int QemPaint::DrawDib(BITMAPINFOHEADER* dib, const _FPOINT corners[4], uint32_t color,
                      const int32_t* bitPlanes, int transparent, COLORREF tpColor, int blend, uint32_t alpha,
                      uint32_t flags)
{
    if (!DibUsable(dib) || !corners || !transform_ || !dc_) return 0;
    const int W = dib->biWidth, H = dib->biHeight;
    const bool mercatorView = transform_->GetUseWebMercator() != 0;
    const bool toMercator = (flags & ImageDrawFlags::DegreeRows) && mercatorView;
    const bool fromMercator = !toMercator && (flags & ImageDrawFlags::MercatorRows) && !mercatorView;
    auto outline = [&] {
        if (!(flags & ImageDrawFlags::DrawOutline)) return;
        POINT pts[5];
        for (int i = 0; i < 4; ++i) MapToDevice(corners[i], pts[i]);
        pts[4] = pts[0];
        HPEN pen = CreatePen(PS_SOLID, 3, 0xFF00FF);
        HPEN old = dc_->SelectObject(pen);
        dc_->Polyline(pts, 5);
        dc_->SelectObject(old);
        DeleteObject(pen);
    };

    if (toMercator || fromMercator) {
        const double span =
            std::max(std::fabs(corners[0].y - corners[1].y), std::fabs(corners[2].y - corners[3].y));
        const int n = std::isfinite(span) ? int(std::min(span / 0.2, 1e6)) : 0;
        if (n > 1) {
            // Strongly reduced images are shrunk before their rows are moved.
            double s = 0;
            FRect source(0, 0, W, H), visible;
            CalcQuadPlacement(corners, &source, &visible, &s, 1);
            ZuDibPtr reduced;
            const BITMAPINFOHEADER* img = dib;
            if (s > 0 && s < 0.3) {
                const int rw = int(W * s + 0.5), rh = int(H * s + 0.5);
                if (rw >= 1 && rh >= 1) reduced = ZuDib::ExtractScaled(rw, rh, 0, 0, W, H, dib);
                if (reduced) img = reduced.get();
            }
            const uint32_t subFlags =
                flags & ~(ImageDrawFlags::DrawOutline |
                          (toMercator ? ImageDrawFlags::DegreeRows : ImageDrawFlags::MercatorRows));
            const WebMercatorTransform& merc = *transform_->Mercator();
            ZuDibPtr rows = toMercator ? merc.RowsToMercator(img, corners[0].y, corners[1].y)
                                       : merc.RowsFromMercator(img, corners[0].y, corners[1].y);
            if (rows) {
                DrawDib(rows.get(), corners, color, bitPlanes, transparent, tpColor, blend, alpha & 0xFF,
                        subFlags);
            } else {
                // No memory for the whole: bands, each placed by its own corners.
                const int m = std::min(n, 10);
                const int iw = img->biWidth, ih = img->biHeight;
                _FPOINT c[4];
                for (int i = 0; i < 4; ++i) c[i] = fromMercator ? merc.Forward(corners[i]) : corners[i];
                for (int k = m - 1; k >= 0; --k) {
                    const double f0 = double(k) / m, f1 = double(k + 1) / m;
                    _FPOINT band[4] = {Lerp(c[0], c[1], f0), Lerp(c[0], c[1], f1), Lerp(c[3], c[2], f1),
                                       Lerp(c[3], c[2], f0)};
                    if (fromMercator)
                        for (_FPOINT& p : band) p = merc.Inverse(p);
                    const int start = int(ih - ih * f1);
                    // Each band ends where the next one down starts.
                    const int rowsHigh = int(ih - ih * f0) - start;
                    if (rowsHigh < 1) continue;
                    ZuDibPtr part = ZuDib::Crop(img, 0, start, iw, rowsHigh);
                    if (part)
                        DrawDib(part.get(), band, color, bitPlanes, transparent, tpColor, blend, alpha,
                                subFlags);
                }
            }
            outline();
            return 1;
        }
    }

    ImageJobRunner job(*this, dib);
    _FPOINT device[4];
    for (int i = 0; i < 4; ++i) transform_->Forward(corners[i], device[i]);
    if (!QuadPlacementMatrix(device, W, H, job.P.forward)) return 0;
    static_cast<DibColourArgs&>(job) = {color, bitPlanes, transparent, tpColor, blend, alpha, flags};
    job.byCorners = true;
    const int result = job.Run();
    if (job.reachedRoute) outline();
    return result;
}
