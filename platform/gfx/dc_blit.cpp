// Device context: block transfers with raster operations, masks, alpha and
// DIB sources; DIB reads and writes of bitmaps.
//
// On targets whose pixels can be read (memory and image contexts) every
// raster operation is evaluated exactly, bit by bit over pattern, source and
// destination. On other devices the operations that need the destination
// are approximated by drawing the source.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include <QtGui/QPainter>

#include "platform/gfx/device_context.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/gdi_color.h"

namespace {

int RopIndex(DWORD rop) { return static_cast<int>((rop >> 16) & 0xFF); }
bool RopUsesSource(int i) { return ((i >> 2) & 0x33) != (i & 0x33); }
bool RopUsesPattern(int i) { return ((i >> 4) & 0x0F) != (i & 0x0F); }

// One ternary operation over 32-bit pixels: bit k of the index is the result
// for pattern bit (k & 4), source bit (k & 2) and destination bit (k & 1).
uint32_t Ternary(int index, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int k = 0; k < 8; ++k) {
        if (!((index >> k) & 1)) continue;
        r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    }
    return r;
}

bool IsMonoDdb(const BitmapObj* b) { return b && b->bpp == 1 && b->colors.empty(); }

// The part of a one-to-one transfer's destination (logical units, positive
// size) that can reach the device, with a pixel to spare for rounding;
// `shift` gets how far its corner moved, for the source and mask to follow.
// Nothing beyond it is made, however large the transfer says it is. When
// nothing reaches the device, one pixel at the corner stands for the whole,
// so the transfer is still checked and answers as before.
QRect ReachablePart(const CDC& dc, const QRect& logical, QPoint& shift)
{
    shift = QPoint();
    bool invertible = false;
    const QTransform back = dc.LogicalToDevice().inverted(&invertible);
    if (!invertible || logical.width() <= 0 || logical.height() <= 0) return logical;
    constexpr double kFar = 1 << 30;  // beyond any logical coordinate
    const QRectF box = back.mapRect(QRectF(QPointF(0, 0), QSizeF(dc.DeviceSize())))
                           .adjusted(-1, -1, 1, 1)
                           .intersected(QRectF(-kFar, -kFar, 2 * kFar, 2 * kFar));
    QRect part = box.isValid() ? logical.intersected(box.toAlignedRect()) : QRect();
    if (part.isEmpty()) part = QRect(logical.topLeft(), QSize(1, 1));
    shift = part.topLeft() - logical.topLeft();
    return part;
}

}  // namespace

struct CDC::BlitSource {
    QImage img;  // ARGB32, top-down; alpha 0 marks pixels outside the source
};

bool CDC::DeviceRect(const QRect& logical, QRect& device, bool& mirrorX, bool& mirrorY) const
{
    const QTransform t = LogicalToDevice();
    if (t.type() > QTransform::TxScale) return false;
    const QPointF a = t.map(QPointF(logical.x(), logical.y()));
    const QPointF b = t.map(QPointF(logical.x() + logical.width(), logical.y() + logical.height()));
    mirrorX = b.x() < a.x();
    mirrorY = b.y() < a.y();
    const int x0 = static_cast<int>(std::lround(std::min(a.x(), b.x())));
    const int x1 = static_cast<int>(std::lround(std::max(a.x(), b.x())));
    const int y0 = static_cast<int>(std::lround(std::min(a.y(), b.y())));
    const int y1 = static_cast<int>(std::lround(std::max(a.y(), b.y())));
    device = QRect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

namespace {

// Whether every pixel of the rectangle has its fourth byte at 255: then the
// pixels read the same as opaque colours with alpha.
bool AllOpaque(const BitmapObj& b, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(b.Row(y)) + r.left();
        uint32_t all = 0xFF000000u;
        for (int x = 0; x < r.width(); ++x) all &= row[x];
        if (all < 0xFF000000u) return false;
    }
    return true;
}

}  // namespace

bool CDC::MakeSource(const CDC* src, const QRect& srcLogical, BlitSource& out, QRectF* shown) const
{
    const BitmapObj* s = src ? src->Surface() : nullptr;
    if (!s) return false;
    QRect dev;
    bool mx = false, my = false;
    if (!src->DeviceRect(srcLogical, dev, mx, my) || dev.isEmpty()) return false;
    const QRect inside = dev.intersected(QRect(0, 0, s->width, s->height));
    if (shown) {
        if (inside.isEmpty()) {
            *shown = QRectF();
            return true;
        }
        double x0 = double(inside.left() - dev.left()) / dev.width();
        double x1 = double(inside.right() + 1 - dev.left()) / dev.width();
        double y0 = double(inside.top() - dev.top()) / dev.height();
        double y1 = double(inside.bottom() + 1 - dev.top()) / dev.height();
        if (mx) std::tie(x0, x1) = std::pair(1.0 - x1, 1.0 - x0);
        if (my) std::tie(y0, y1) = std::pair(1.0 - y1, 1.0 - y0);
        *shown = QRectF(QPointF(x0, y0), QPointF(x1, y1));
        dev = inside;
    }
    const BitmapObj* dst = Surface();
    const bool monoToColor = IsMonoDdb(s) && !(dst && dst->bpp == 1);
    const bool colorToMono = dst && dst->bpp == 1 && s->bpp != 1;
    if (!monoToColor && !colorToMono && inside == dev) {
        // The whole rectangle on the source (every window repaint from the
        // cached chart). Opaque 32-bit pixels of another surface are read in
        // place: a frame-sized copy a repaint costs more than the chart. Read
        // with alpha, so a caller that clears pixels (keyed copies) gets its
        // own copy with see-through pixels.
        if (s != dst && s->bpp == 32 && !s->bottomUp && !mx && !my && AllOpaque(*s, inside)) {
            out.img = QImage(s->Row(inside.top()) + 4 * inside.left(), inside.width(), inside.height(),
                             s->stride, QImage::Format_ARGB32_Premultiplied);
            return true;
        }
        out.img = s->ToImage(inside);
        if (out.img.isNull()) return false;
        if (mx || my) out.img = out.img.mirrored(mx, my);
        return true;
    }
    QImage img(dev.size(), QImage::Format_ARGB32);
    if (img.isNull()) return false;
    img.fill(0);
    const QRgb fg = ColorRefToQRgb(state_.textColor), bg = ColorRefToQRgb(state_.bkColor);
    const QRgb srcBk = ColorRefToQRgb(src->state_.bkColor) & 0xFFFFFF;
    if (!monoToColor && !colorToMono && !inside.isEmpty()) {
        // Plain colour copy: whole rows at once.
        const QImage part = s->ToImage(inside);
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(inside.topLeft() - dev.topLeft(), part);
        p.end();
        if (mx || my) img = img.mirrored(mx, my);
        out.img = img;
        return true;
    }
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y - dev.y()));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            QRgb c;
            if (monoToColor) {
                // Monochrome bits take the destination's colours: 0 the text
                // colour, 1 the background colour.
                c = s->Index(x, y) ? bg : fg;
            } else {
                c = s->Pixel(x, y) | 0xFF000000u;
                // To monochrome, the source's background colour becomes white.
                if (colorToMono) c = (c & 0xFFFFFF) == srcBk ? 0xFFFFFFFFu : 0xFF000000u;
            }
            row[x - dev.x()] = c | 0xFF000000u;
        }
    }
    if (mx || my) img = img.mirrored(mx, my);
    out.img = img;
    return true;
}

bool CDC::SoftwareRop(const QRect& devRect, const QImage& s, const QImage* mask, DWORD foreRop, DWORD backRop)
{
    BitmapObj* surf = Surface();
    if (!surf) return false;
    const QRect area = devRect.intersected(QRect(0, 0, surf->width, surf->height));
    if (area.isEmpty()) return true;
    const int fi = RopIndex(foreRop), bi = RopIndex(backRop);
    const bool needP = RopUsesPattern(fi) || (mask && RopUsesPattern(bi));
    QImage d = surf->ToImage(area, surf->bpp == 32);
    const QImage pat = needP ? PatternImage(area) : QImage();
    const QRegion vis = state_.clip ? state_.clip->intersected(area) : QRegion(area);
    for (const QRect& r : vis) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* drow = reinterpret_cast<QRgb*>(d.scanLine(y - area.y()));
            const int sy = y - devRect.y();
            const auto* srow = s.isNull() ? nullptr : reinterpret_cast<const QRgb*>(s.constScanLine(sy));
            const auto* prow =
                needP ? reinterpret_cast<const QRgb*>(pat.constScanLine(y - area.y())) : nullptr;
            const auto* mrow = mask ? reinterpret_cast<const QRgb*>(mask->constScanLine(sy)) : nullptr;
            for (int x = r.left(); x <= r.right(); ++x) {
                const int sx = x - devRect.x();
                uint32_t sv = 0;
                if (srow) {
                    sv = srow[sx];
                    if (qAlpha(sv) == 0) continue;  // outside the source
                }
                const int index = (!mrow || (mrow[sx] & 0xFFFFFF)) ? fi : bi;
                const uint32_t pv = prow ? prow[x - area.x()] : 0;
                QRgb& dv = drow[x - area.x()];
                const uint32_t rgb = Ternary(index, pv, sv, dv) & 0xFFFFFF;
                dv = rgb | (dv & 0xFF000000u);
            }
        }
    }
    surf->FromImage(d, area.x(), area.y());
    return true;
}

namespace {

QPainter::CompositionMode RopMode(DWORD rop, bool& supported)
{
    supported = true;
    switch (rop & 0x00FF0000) {
        case SRCCOPY & 0x00FF0000:
            return QPainter::CompositionMode_SourceOver;
        case SRCAND & 0x00FF0000:
            return QPainter::RasterOp_SourceAndDestination;
        case SRCPAINT & 0x00FF0000:
            return QPainter::RasterOp_SourceOrDestination;
        case SRCINVERT & 0x00FF0000:
            return QPainter::RasterOp_SourceXorDestination;
        case NOTSRCCOPY & 0x00FF0000:
            return QPainter::RasterOp_NotSource;
        case SRCERASE & 0x00FF0000:
            return QPainter::RasterOp_SourceAndNotDestination;
        case NOTSRCERASE & 0x00FF0000:
            return QPainter::RasterOp_NotSourceAndNotDestination;
        case MERGEPAINT & 0x00FF0000:
            return QPainter::RasterOp_NotSourceOrDestination;
        default:
            supported = false;
            return QPainter::CompositionMode_SourceOver;
    }
}

// The part `part` of `src` stretched (and mirrored) over `dev`: what
// src.scaled(dev.size()).mirrored(mx, my) holds there, made without the rest
// of the stretch.
QImage Stretched(const QImage& src, const QRect& dev, const QRect& part, bool mx, bool my, bool smooth)
{
    if (part == dev) {
        QImage s = src.size() == dev.size()
                       ? src
                       : src.scaled(dev.size(), Qt::IgnoreAspectRatio,
                                    smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
        return mx || my ? s.mirrored(mx, my) : s;
    }
    QImage out(part.size(), QImage::Format_ARGB32);
    if (out.isNull()) return out;
    out.fill(0);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    QTransform t;
    t.translate(dev.x() - part.x(), dev.y() - part.y());
    if (mx) t.translate(dev.width(), 0).scale(-1, 1);
    if (my) t.translate(0, dev.height()).scale(1, -1);
    t.scale(double(dev.width()) / src.width(), double(dev.height()) / src.height());
    p.setTransform(t);
    p.drawImage(0, 0, src);
    return out;
}

}  // namespace

bool CDC::Blit(const QRect& dstLogical, const BlitSource& src, DWORD rop, const QImage* mask, DWORD backRop,
               bool smooth)
{
    const int fi = RopIndex(rop);
    QRect dev;
    bool mx = false, my = false;
    const bool axis = DeviceRect(dstLogical, dev, mx, my);
    if (axis && dev.isEmpty()) return true;

    if (axis && CanReadBack()) {
        const BitmapObj* surf = Surface();
        if (!surf) return false;
        // Only the part of the destination on the surface is made: a stretch
        // may ask for far more pixels than any surface has.
        const QRect part = dev.intersected(QRect(0, 0, surf->width, surf->height));
        if (part.isEmpty()) return true;
        QImage s;
        if (!src.img.isNull()) s = Stretched(src.img, dev, part, mx, my, smooth);
        // The common copy goes through the painter; everything else is exact.
        if (fi == RopIndex(SRCCOPY) && !mask && surf->Paintable() && !s.isNull()) {
            QPainter* p = BeginDraw();
            if (!p) return false;
            p->setTransform(BaseTransform());
            p->drawImage(part.topLeft(), s);
            EndDraw();
            return true;
        }
        if (RopUsesSource(fi) && s.isNull()) return false;
        // The mask is in logical pixels like the source: brought to the
        // device rectangle the same way, or it would be read past its rows.
        QImage m;
        if (mask) m = Stretched(*mask, dev, part, mx, my, false);
        return SoftwareRop(part, s, mask ? &m : nullptr, rop, backRop);
    }

    // A device without read-back, or a rotated transform: draw through the
    // painter, with Qt's raster operation where it has one.
    QPainter* p = BeginDraw();
    if (!p) return false;
    bool supported = false;
    const QPainter::CompositionMode mode = RopMode(rop, supported);
    const QTransform t = LogicalToDevice() * BaseTransform();
    p->setTransform(t);
    if (CanReadBack() && supported) p->setCompositionMode(mode);
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    const QRectF target(dstLogical);
    if (!RopUsesSource(fi)) {
        if (fi == RopIndex(BLACKNESS))
            p->fillRect(target, Qt::black);
        else if (fi == RopIndex(WHITENESS))
            p->fillRect(target, Qt::white);
        else if (RopUsesPattern(fi))
            p->fillRect(target, MakeBrush(state_.brush.get(), t, true));
        EndDraw();
        return true;
    }
    if (src.img.isNull()) {
        EndDraw();
        return false;
    }
    QImage s = src.img;
    if (mask) {
        // Where the mask is 0 the destination stays: the mask becomes alpha.
        s = s.scaled(mask->size());
        for (int y = 0; y < s.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(s.scanLine(y));
            const auto* m = reinterpret_cast<const QRgb*>(mask->constScanLine(y));
            for (int x = 0; x < s.width(); ++x)
                if (!(m[x] & 0xFFFFFF)) row[x] = 0;
        }
    }
    p->drawImage(target, s);
    EndDraw();
    return true;
}

namespace {

// A shrink that keeps thin lines: the pixels falling on one destination pixel
// are ANDed (black on white paper survives) or ORed (white on black).
QImage ShrinkCombining(const QImage& src, int dw, int dh, bool keepBlack)
{
    const int sw = src.width(), sh = src.height();
    QImage out(dw, dh, QImage::Format_ARGB32);
    if (out.isNull()) return {};
    std::vector<QRgb> acc(static_cast<size_t>(dw));
    std::vector<int> column(static_cast<size_t>(sw));
    for (int x = 0; x < sw; ++x) column[static_cast<size_t>(x)] = static_cast<int>(int64_t(x) * dw / sw);
    int sy = 0;
    for (int y = 0; y < dh; ++y) {
        const int end = static_cast<int>(int64_t(y + 1) * sh / dh);
        std::fill(acc.begin(), acc.end(), keepBlack ? 0x00FFFFFFu : 0u);
        for (; sy < end; ++sy) {
            const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
            for (int x = 0; x < sw; ++x) {
                QRgb& a = acc[static_cast<size_t>(column[static_cast<size_t>(x)])];
                const QRgb v = row[x];
                const QRgb rgb = keepBlack ? (a & v & 0xFFFFFFu) : ((a | v) & 0xFFFFFFu);
                a = rgb | ((a | v) & 0xFF000000u);
            }
        }
        std::copy(acc.begin(), acc.end(), reinterpret_cast<QRgb*>(out.scanLine(y)));
    }
    return out;
}

}  // namespace

namespace {

// Separate surfaces never overlap; saying so lets the compiler copy whole
// vectors at a time.
void CopyOpaque(uint32_t* __restrict out, const uint32_t* __restrict in, int n)
{
    for (int x = 0; x < n; ++x) out[x] = in[x] | 0xFF000000u;
}

}  // namespace

bool CDC::CopyRows(const QRect& dstLogical, const CDC* src, const QRect& srcLogical)
{
    const BitmapObj* s = src ? src->Surface() : nullptr;
    BitmapObj* d = Surface();
    if (!s || !d || s == d || s->bpp != 32 || d->bpp != 32 || d->bottomUp) return false;
    QRect from, to;
    bool mx = false, my = false;
    if (!src->DeviceRect(srcLogical, from, mx, my) || mx || my) return false;
    if (!DeviceRect(dstLogical, to, mx, my) || mx || my) return false;
    if (from.size() != to.size() || !QRect(0, 0, s->width, s->height).contains(from)) return false;
    const QRect onSurface = to.intersected(QRect(0, 0, d->width, d->height));
    const QRegion area = state_.clip ? state_.clip->intersected(onSurface) : QRegion(onSurface);
    const QPoint shift = from.topLeft() - to.topLeft();
    for (const QRect& r : area) {
        const int n = r.width();
        for (int y = r.top(); y <= r.bottom(); ++y)
            CopyOpaque(reinterpret_cast<uint32_t*>(d->Row(y)) + r.left(),
                       reinterpret_cast<const uint32_t*>(s->Row(y + shift.y())) + r.left() + shift.x(), n);
    }
    return true;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, const CDC* src, int xs, int ys, DWORD rop)
{
    if (!RopUsesSource(RopIndex(rop))) return PatBlt(x, y, w, h, rop);
    // A plain copy between 32-bit surfaces (every window repaint from the
    // cached chart) in one pass over the rows; the colours arrive opaque, as
    // through the painter.
    if (rop == SRCCOPY && CopyRows(QRect(x, y, w, h), src, QRect(xs, ys, w, h))) return TRUE;
    QPoint shift;
    const QRect part = ReachablePart(*this, QRect(x, y, w, h), shift);
    BlitSource s;
    if (!MakeSource(src, QRect(QPoint(xs, ys) + shift, part.size()), s)) return FALSE;
    return Blit(part, s, rop, nullptr, rop, false);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, const CDC* src, int xs, int ys, int sw, int sh, DWORD rop)
{
    if (!RopUsesSource(RopIndex(rop))) return PatBlt(x, y, w, h, rop);
    if (sw == 0 || sh == 0) return FALSE;
    BlitSource s;
    QRectF shown;
    if (!MakeSource(src, QRect(xs, ys, sw, sh), s, &shown)) return FALSE;
    if (shown.isEmpty()) return TRUE;  // the source lies off its surface: transparent
    // The destination in proportion to the part of the source that was made.
    if (shown != QRectF(0, 0, 1, 1)) {
        const auto at = [](int from, int extent, double f) {
            return std::clamp<int64_t>(from + std::llround(extent * f), INT_MIN / 2, INT_MAX / 2);
        };
        const int64_t l = at(x, w, shown.left()), r = at(x, w, shown.right());
        const int64_t t = at(y, h, shown.top()), b = at(y, h, shown.bottom());
        if (l == r || t == b) return TRUE;
        x = int(l), w = int(r - l), y = int(t), h = int(b - t);
    }
    const int mode = state_.stretchMode;
    QRect dev;
    bool mx = false, my = false;
    if ((mode == BLACKONWHITE || mode == WHITEONBLACK) && !s.img.isNull() &&
        DeviceRect(QRect(x, y, w, h), dev, mx, my) && !dev.isEmpty() &&
        (dev.width() < s.img.width() || dev.height() < s.img.height())) {
        QImage shrunk = ShrinkCombining(s.img.convertToFormat(QImage::Format_ARGB32),
                                        std::min(dev.width(), s.img.width()),
                                        std::min(dev.height(), s.img.height()), mode == BLACKONWHITE);
        if (!shrunk.isNull()) s.img = std::move(shrunk);
    }
    return Blit(QRect(x, y, w, h), s, rop, nullptr, rop, mode == HALFTONE);
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop)
{
    const int fi = RopIndex(rop);
    if (RopUsesSource(fi)) return FALSE;
    QRect dev;
    bool mx = false, my = false;
    if (DeviceRect(QRect(x, y, w, h), dev, mx, my) && CanReadBack()) {
        const BitmapObj* surf = Surface();
        if (fi == RopIndex(PATCOPY) && surf && surf->Paintable())
            return FillRegionWith(QRegion(dev), MakeBrush(state_.brush.get(), BaseTransform(), true),
                                  QPainter::CompositionMode_SourceOver);
        return SoftwareRop(dev, QImage(), nullptr, rop, rop);
    }
    return Blit(QRect(x, y, w, h), BlitSource{}, rop, nullptr, rop, false);
}

BOOL CDC::MaskBlt(int x, int y, int w, int h, const CDC* src, int xs, int ys, HBITMAP mask, int xm, int ym,
                  DWORD rop4)
{
    const DWORD fore = rop4 & 0x00FFFFFF;
    const DWORD back = (rop4 >> 8) & 0x00FF0000;
    if (!mask) return BitBlt(x, y, w, h, src, xs, ys, fore);
    if (mask->bpp != 1 || w <= 0 || h <= 0) return FALSE;
    QPoint shift;
    const QRect part = ReachablePart(*this, QRect(x, y, w, h), shift);
    x = part.x(), y = part.y(), w = part.width(), h = part.height();
    xs += shift.x(), ys += shift.y(), xm += shift.x(), ym += shift.y();
    QImage m(w, h, QImage::Format_ARGB32);
    m.fill(0xFF000000u);
    for (int j = 0; j < h; ++j) {
        auto* row = reinterpret_cast<QRgb*>(m.scanLine(j));
        for (int i = 0; i < w; ++i) {
            const int mx = xm + i, my = ym + j;
            if (mx >= 0 && my >= 0 && mx < mask->width && my < mask->height && mask->Index(mx, my))
                row[i] = 0xFFFFFFFFu;
        }
    }
    BlitSource s;
    const bool needS = RopUsesSource(RopIndex(fore)) || RopUsesSource(RopIndex(back));
    if (needS && !MakeSource(src, QRect(xs, ys, w, h), s)) return FALSE;
    return Blit(QRect(x, y, w, h), s, fore, &m, back, false);
}

BOOL CDC::PlgBlt(const POINT* pts, const CDC* src, int xs, int ys, int w, int h, HBITMAP mask, int xm, int ym)
{
    if (!pts || w <= 0 || h <= 0) return FALSE;
    if (mask && mask->bpp != 1) return FALSE;
    BlitSource s;
    QRectF shown;
    if (!MakeSource(src, QRect(xs, ys, w, h), s, &shown)) return FALSE;
    if (shown.isEmpty()) return TRUE;
    QImage img = s.img;
    // Where the made part lies in the source rectangle, in its units.
    const QRectF part(w * shown.left(), h * shown.top(), w * shown.width(), h * shown.height());
    if (mask) {
        // Each pixel takes the mask bit under its centre.
        const double kx = part.width() / img.width(), ky = part.height() / img.height();
        for (int j = 0; j < img.height(); ++j) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(j));
            const int64_t my = ym + static_cast<int64_t>(std::floor(part.top() + (j + 0.5) * ky));
            for (int i = 0; i < img.width(); ++i) {
                const int64_t mx = xm + static_cast<int64_t>(std::floor(part.left() + (i + 0.5) * kx));
                const bool on = mx >= 0 && my >= 0 && mx < mask->width && my < mask->height &&
                                mask->Index(static_cast<int>(mx), static_cast<int>(my));
                if (!on) row[i] = 0;
            }
        }
    }
    // The source rectangle's corners go to pts[0] (upper left), pts[1]
    // (upper right) and pts[2] (lower left).
    const double m11 = (pts[1].x - pts[0].x) / static_cast<double>(w);
    const double m12 = (pts[1].y - pts[0].y) / static_cast<double>(w);
    const double m21 = (pts[2].x - pts[0].x) / static_cast<double>(h);
    const double m22 = (pts[2].y - pts[0].y) / static_cast<double>(h);
    const QTransform place(m11, m12, m21, m22, pts[0].x, pts[0].y);
    QPainter* p = BeginDraw();
    if (!p) return FALSE;
    p->setTransform(place * LogicalToDevice() * BaseTransform());
    p->setRenderHint(QPainter::SmoothPixmapTransform, state_.stretchMode == HALFTONE);
    p->drawImage(part, img);
    EndDraw();
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, const CDC* src, int xs, int ys, int sw, int sh,
                         UINT transparent)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    BlitSource s;
    QRectF shown;
    if (!MakeSource(src, QRect(xs, ys, sw, sh), s, &shown)) return FALSE;
    if (shown.isEmpty()) return TRUE;
    const QRectF target(x + w * shown.left(), y + h * shown.top(), w * shown.width(), h * shown.height());
    const QRgb key = ColorRefToQRgb(transparent) & 0xFFFFFF;
    for (int j = 0; j < s.img.height(); ++j) {
        auto* row = reinterpret_cast<QRgb*>(s.img.scanLine(j));
        for (int i = 0; i < s.img.width(); ++i)
            if ((row[i] & 0xFFFFFF) == key) row[i] = 0;
    }
    QPainter* p = BeginDraw();
    if (!p) return FALSE;
    p->setTransform(LogicalToDevice() * BaseTransform());
    p->drawImage(target, s.img);
    EndDraw();
    return TRUE;
}

BOOL CDC::AlphaBlend(int x, int y, int w, int h, const CDC* src, int xs, int ys, int sw, int sh,
                     BLENDFUNCTION blend)
{
    if (w < 0 || h < 0 || sw < 0 || sh < 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
    const BitmapObj* s = src ? src->Surface() : nullptr;
    if (!s) return FALSE;
    QRect dev;
    bool mx = false, my = false;
    if (!src->DeviceRect(QRect(xs, ys, sw, sh), dev, mx, my)) return FALSE;
    // The source rectangle must lie within the source bitmap.
    if (!QRect(0, 0, s->width, s->height).contains(dev) && !dev.isEmpty()) return FALSE;
    if (w == 0 || h == 0 || dev.isEmpty()) return TRUE;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && s->bpp == 32;
    QImage img = s->ToImage(dev, perPixel);
    if (perPixel) {
        // The source is premultiplied; a colour above its alpha is clamped so
        // that the sum cannot overflow.
        for (int j = 0; j < img.height(); ++j) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(j));
            for (int i = 0; i < img.width(); ++i) {
                const int a = qAlpha(row[i]);
                row[i] = qRgba(std::min(qRed(row[i]), a), std::min(qGreen(row[i]), a),
                               std::min(qBlue(row[i]), a), a);
            }
        }
        img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (blend.SourceConstantAlpha == 0) return TRUE;
    QPainter* p = BeginDraw();
    if (!p) return FALSE;
    p->setTransform(LogicalToDevice() * BaseTransform());
    p->setOpacity(blend.SourceConstantAlpha / 255.0);
    p->drawImage(QRectF(x, y, w, h), img);
    EndDraw();
    return TRUE;
}

int CDC::StretchDIBits(int x, int y, int w, int h, int xs, int ys, int sw, int sh, const void* bits,
                       const BITMAPINFO* bmi, UINT usage, DWORD rop)
{
    if (!bits || !bmi || sw == 0 || sh == 0) return 0;
    const BITMAPINFOHEADER& hd = bmi->bmiHeader;
    std::vector<RGBQUAD> table;
    const RGBQUAD* colors = bmi->bmiColors;
    if (hd.biBitCount <= 8 && usage == DIB_PAL_COLORS) {
        // Colour entries are 16-bit indices into the selected palette.
        const auto* idx = reinterpret_cast<const WORD*>(bmi->bmiColors);
        const PaletteObj* pal = state_.palette.get();
        for (int i = 0; i < DibColorCount(hd); ++i) {
            PALETTEENTRY e;
            if (pal && idx[i] < pal->entries.size()) e = pal->entries[idx[i]];
            table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
        }
        colors = table.data();
    } else if (usage != DIB_RGB_COLORS) {
        return 0;
    }
    const QImage img = DibToImage(hd, colors, bits);
    if (img.isNull()) return 0;
    const bool mx = sw < 0, my = sh < 0;
    const int64_t sx0 = mx ? int64_t(xs) + sw : xs, sy0 = my ? int64_t(ys) + sh : ys;
    const int64_t sw64 = std::abs(int64_t(sw)), sh64 = std::abs(int64_t(sh));
    const int64_t rows = img.height();
    // Bottom-up DIBs count the source rectangle from the bottom row.
    const int64_t top = hd.biHeight > 0 ? rows - (sy0 + sh64) : sy0;
    // Only the part of the source inside the picture shows (the rest is
    // transparent): cut the source to it and the destination in proportion,
    // so that a source rectangle far larger than the picture never becomes
    // a copy of that size.
    const int64_t cx0 = std::max<int64_t>(sx0, 0), cx1 = std::min<int64_t>(sx0 + sw64, img.width());
    const int64_t cy0 = std::max<int64_t>(top, 0), cy1 = std::min<int64_t>(top + sh64, rows);
    const int lines = static_cast<int>(sh64);
    if (cx0 >= cx1 || cy0 >= cy1) return lines;
    auto cut = [](int from, int extent, double f0, double f1, bool mirrored, int& to, int& size) {
        if (mirrored) std::tie(f0, f1) = std::pair(1.0 - f1, 1.0 - f0);
        const auto at = [&](double f) {
            return std::clamp<int64_t>(from + std::llround(extent * f), INT_MIN / 2, INT_MAX / 2);
        };
        to = static_cast<int>(at(f0));
        size = static_cast<int>(at(f1) - at(f0));
    };
    int dx = x, dy = y, dw = w, dh = h;
    if (cx0 != sx0 || cx1 != sx0 + sw64)
        cut(x, w, double(cx0 - sx0) / sw64, double(cx1 - sx0) / sw64, mx, dx, dw);
    if (cy0 != top || cy1 != top + sh64)
        cut(y, h, double(cy0 - top) / sh64, double(cy1 - top) / sh64, my, dy, dh);
    if (dw == 0 || dh == 0) return lines;
    QImage part = img.copy(QRect(int(cx0), int(cy0), int(cx1 - cx0), int(cy1 - cy0)));
    if (mx || my) part = part.mirrored(mx, my);
    BlitSource s{part};
    if (!Blit(QRect(dx, dy, dw, dh), s, rop, nullptr, rop, state_.stretchMode == HALFTONE)) return 0;
    return lines;
}

int CDC::SetDIBitsToDevice(int x, int y, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT scanLines,
                           const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    if (!bmi || !bits || scanLines == 0) return 0;
    // The block holds scanLines rows beginning at startScan; describe just those.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 4 * 256 + 12);
    const int ncol = bmi->bmiHeader.biCompression == 3 ? 3 : DibColorCount(bmi->bmiHeader);
    std::memcpy(info.data(), bmi, sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(ncol));
    auto* part = reinterpret_cast<BITMAPINFO*>(info.data());
    part->bmiHeader.biHeight =
        bmi->bmiHeader.biHeight > 0 ? static_cast<LONG>(scanLines) : -static_cast<LONG>(scanLines);
    const int drawn =
        StretchDIBits(x, y, static_cast<int>(w), static_cast<int>(h), xs, ys - static_cast<int>(startScan),
                      static_cast<int>(w), static_cast<int>(h), bits, part, usage, SRCCOPY);
    return drawn > 0 ? static_cast<int>(scanLines) : 0;
}

// ---------------------------------------------------------------- bitmaps and DIB rows

HBITMAP CreateCompatibleBitmap(const CDC* dc, int width, int height)
{
    if (width <= 0 || height <= 0) return CreateBitmap(1, 1, 1, 1, nullptr);
    const BitmapObj* cur = dc ? dc->GetCurrentBitmap() : nullptr;
    if (dc && dc->IsMemoryDC() && cur && cur->bpp == 1) return CreateBitmap(width, height, 1, 1, nullptr);
    return CreateBitmap(width, height, 1, 32, nullptr);
}

int GetDIBits(const CDC*, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage)
{
    if (!bmp || !bmi || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < 40) return 0;
    const bool askedDepth = h.biBitCount != 0;
    const int bpp = askedDepth ? h.biBitCount : bmp->bpp;
    const bool topDown = h.biHeight < 0;
    h.biWidth = bmp->width;
    h.biHeight = topDown ? -bmp->height : bmp->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    const qsizetype stride = DibStride(bmp->width, bpp);
    h.biSizeImage = static_cast<DWORD>(stride * bmp->height);
    if (bpp <= 8) {
        // Palette depths only from a bitmap of that depth, or black and white.
        if (bpp == bmp->bpp && !bmp->colors.empty()) {
            h.biClrUsed = static_cast<DWORD>(bmp->colors.size());
            std::copy(bmp->colors.begin(), bmp->colors.end(), bmi->bmiColors);
        } else if (bpp == 1) {
            h.biClrUsed = 2;
            bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
            (&bmi->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
        } else {
            return 0;
        }
    } else {
        h.biClrUsed = 0;
    }
    if (!bits) return askedDepth ? bmp->height : 1;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    const bool sameIndexed = bpp <= 8 && bpp == bmp->bpp && !bmp->colors.empty();
    auto* out = static_cast<uint8_t*>(bits);
    int copied = 0;
    for (UINT scan = start; scan < start + lines && scan < static_cast<UINT>(bmp->height); ++scan, ++copied) {
        const int vy = topDown ? static_cast<int>(scan) : bmp->height - 1 - static_cast<int>(scan);
        uint8_t* d = out + static_cast<qsizetype>(scan - start) * stride;
        std::memset(d, 0, static_cast<size_t>(stride));
        for (int x = 0; x < bmp->width; ++x) {
            const QRgb c = bmp->Pixel(x, vy);
            switch (bpp) {
                case 1: {
                    const int bit = sameIndexed ? bmp->Index(x, vy) : (qGray(c) >= 128 ? 1 : 0);
                    if (bit) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    break;
                }
                case 4: {
                    const int i = bmp->Index(x, vy);
                    d[x >> 1] |= static_cast<uint8_t>((x & 1) ? i : (i << 4));
                    break;
                }
                case 8:
                    d[x] = static_cast<uint8_t>(bmp->Index(x, vy));
                    break;
                case 16: {
                    const int v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
                    d[2 * x] = static_cast<uint8_t>(v & 0xFF);
                    d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                case 24:
                    d[3 * x] = static_cast<uint8_t>(qBlue(c));
                    d[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
                    d[3 * x + 2] = static_cast<uint8_t>(qRed(c));
                    break;
                default:
                    d[4 * x] = static_cast<uint8_t>(qBlue(c));
                    d[4 * x + 1] = static_cast<uint8_t>(qGreen(c));
                    d[4 * x + 2] = static_cast<uint8_t>(qRed(c));
                    d[4 * x + 3] = static_cast<uint8_t>(bmp->bpp == 32 ? qAlpha(c) : 0);
                    break;
            }
        }
    }
    return copied;
}

int SetDIBits(const CDC*, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage)
{
    if (!bmp || !bmi || !bits || usage != DIB_RGB_COLORS || lines == 0) return 0;
    BITMAPINFOHEADER h = bmi->bmiHeader;
    const bool topDown = h.biHeight < 0;
    h.biHeight = topDown ? -static_cast<LONG>(lines) : static_cast<LONG>(lines);
    const QImage img = DibToImage(h, bmi->bmiColors, bits);
    if (img.isNull()) return 0;
    const int fullRows = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
    // The block's rows are scans start .. start + lines − 1 of the whole DIB.
    const int top = topDown ? static_cast<int>(start) : fullRows - static_cast<int>(start + lines);
    bmp->FromImage(img, 0, top);
    return static_cast<int>(lines);
}
