// Pictures drawn in a world that turns, mirrors or shears, written straight
// into the target's rows: checked against an exact reference of pixel
// centres and against QPainter drawing the same pixels the same way.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include "platform/gfx/smooth_graphics.h"
#include "platform/gfx/testing/dc_fixture.h"

using namespace Gdiplus;

namespace {

// A packed bottom-up DIB: 24 or 32 bits (the fourth byte 255), or 8 bits
// over a table of `used` entries; `pattern` gives a pixel's 0xRRGGBB (or
// its index).
struct Picture {
    std::vector<uint8_t> block;
    int w, h, bpp, used;
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    RGBQUAD* table() { return reinterpret_cast<RGBQUAD*>(block.data() + 40); }
    uint8_t* bits() { return block.data() + 40 + 4 * size_t(used); }
    int Stride() const { return ((w * bpp + 31) / 32) * 4; }
    template <typename Pattern>
    Picture(int width, int height, int depth, Pattern pattern) : w(width), h(height), bpp(depth)
    {
        used = bpp == 8 ? 200 : 0;
        block.assign(40 + 4 * size_t(used) + size_t(Stride()) * h, 0);
        header()->biSize = 40, header()->biWidth = w, header()->biHeight = h, header()->biPlanes = 1;
        header()->biBitCount = uint16_t(bpp), header()->biClrUsed = uint32_t(used);
        for (int i = 0; i < used; ++i)
            table()[i] = RGBQUAD{uint8_t(i * 5 + 40), uint8_t(255 - i * 3), uint8_t((i * 37) & 0xFF), 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* row = bits() + size_t(h - 1 - y) * Stride();
                const uint32_t c = pattern(x, y);
                if (bpp == 8) {
                    row[x] = uint8_t(c % used);
                    continue;
                }
                uint8_t* p = row + bpp / 8 * x;
                p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
                if (bpp == 32) p[3] = 0xFF;
            }
    }
    std::unique_ptr<Bitmap> Wrap()
    {
        return std::unique_ptr<Bitmap>(Bitmap::FromGdiDib(header(), table(), bits()));
    }
    // Straight ARGB of a pixel.
    QRgb At(int x, int y)
    {
        const uint8_t* row = bits() + size_t(h - 1 - y) * Stride();
        if (bpp == 8) {
            const RGBQUAD& e = table()[row[x]];
            return qRgb(e.rgbRed, e.rgbGreen, e.rgbBlue);
        }
        const uint8_t* p = row + bpp / 8 * x;
        return qRgb(p[2], p[1], p[0]);
    }
    // The same pixels as a Qt image, those of `key` clear.
    QImage ToImage(QRgb key = 0)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = At(x, y);
                img.setPixel(x, y, key && c == key ? 0u : c);
            }
        return key ? img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   : img.convertToFormat(QImage::Format_RGB32);
    }
};

uint32_t Busy(int x, int y)
{
    return uint32_t((x * 7 + y * 13 + (x ^ y) * 3) & 0xFF) << 16 | uint32_t(x * 5) << 8 |
           uint32_t(y * 11 & 0xFF);
}
// Gentle ramps across a 300 x 200 picture: neighbours differ by at most 2.
uint32_t Smooth(int x, int y)
{
    return uint32_t(x * 255 / 300) << 16 | uint32_t((x + y) * 255 / 500) << 8 | uint32_t(y * 255 / 200);
}

// A target of 24 or 32 bits filled with one colour, as a bitmap over its DIB.
struct Target {
    Picture pic;
    std::unique_ptr<Bitmap> bmp;
    Target(int w, int h, int bpp, uint32_t fill = 0x204060)
        : pic(w, h, bpp, [fill](int, int) { return fill; })
    {
        bmp = pic.Wrap();
    }
    QImage Shown() { return bmp->Source(QRect(0, 0, pic.w, pic.h)).convertToFormat(QImage::Format_RGB32); }
};

// World transforms: turned about the target's centre and shrunk, mirrored
// and turned, sheared, and turned by a small angle with the picture enlarged.
struct World {
    const char* name;
    QTransform t;
};
std::vector<World> Worlds(double cx, double cy)
{
    auto about = [&](QTransform m) {
        return QTransform::fromTranslate(-cx, -cy) * m * QTransform::fromTranslate(cx, cy);
    };
    QTransform turn, mirror, shear, slight;
    turn.rotate(30);
    mirror.scale(-1, 1);
    mirror.rotate(-47);
    shear.shear(0.35, -0.2);
    slight.rotate(7.3);
    return {{"turned", about(turn)},
            {"mirrored", about(mirror)},
            {"sheared", about(shear)},
            {"slightly turned", about(slight)}};
}

void Draw(Graphics* g, const QTransform& world, Image* img, const Rect& dest, const QRect& src,
          InterpolationMode mode, bool smooth, const ImageAttributes* colours = nullptr)
{
    Matrix m(world);
    ASSERT_EQ(g->SetTransform(&m), Ok);
    g->SetInterpolationMode(mode);
    g->SetSmoothingMode(smooth ? SmoothingModeAntiAlias : SmoothingModeNone);
    ASSERT_EQ(g->DrawImage(img, dest, src.x(), src.y(), src.width(), src.height(), UnitPixel, colours), Ok);
}

// QPainter drawing the same source pixels the same way onto the same
// background.
QImage ByQt(const QImage& picture, QSize size, QRgb fill, const QTransform& world, const Rect& dest,
            const QRect& src, bool smooth, bool aa)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(fill);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setRenderHint(QPainter::Antialiasing, aa);
    p.setTransform(world);
    p.drawImage(QRectF(dest.X, dest.Y, dest.Width, dest.Height), picture, QRectF(src));
    return out;
}

int Differ(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

// Nearest pixel, no anti-aliasing: every device pixel whose centre maps
// inside the source rectangle shows the source pixel under that centre,
// every other keeps the background, on 24- and 32-bit targets, for
// 24-bit and colour-table pictures, shrunk and enlarged. Centres within
// 1e-6 of a pixel edge of the source are left out (either side is right).
TEST(SmoothTurned, NearestShowsThePixelUnderEachCentre)
{
    const int tw = 160, th = 120;
    struct Case {
        int bpp;
        Rect dest;
        QRect src;
    };
    for (const Case& k : {Case{24, Rect{-30, -10, 220, 150}, QRect(5, 8, 500, 340)},
                          Case{8, Rect{20, 15, 120, 90}, QRect(0, 0, 520, 360)},
                          Case{24, Rect{30, 20, 100, 80}, QRect(3, 4, 25, 20)}}) {
        Picture pic(520, 360, k.bpp, Busy);
        std::unique_ptr<Bitmap> src = pic.Wrap();
        for (const World& world : Worlds(tw / 2.0, th / 2.0)) {
            for (const int targetBpp : {24, 32}) {
                Target t(tw, th, targetBpp);
                {
                    std::unique_ptr<Graphics> g(Graphics::FromImage(t.bmp.get()));
                    Draw(g.get(), world.t, src.get(), k.dest, k.src, InterpolationModeNearestNeighbor, false);
                }
                const QImage shown = t.Shown();
                const QTransform back = world.t.inverted();
                const double kx = double(k.src.width()) / k.dest.Width,
                             ky = double(k.src.height()) / k.dest.Height;
                int inside = 0, wrong = 0;
                for (int y = 0; y < th; ++y)
                    for (int x = 0; x < tw; ++x) {
                        const QPointF w = back.map(QPointF(x + 0.5, y + 0.5));
                        const double u = k.src.x() + (w.x() - k.dest.X) * kx,
                                     v = k.src.y() + (w.y() - k.dest.Y) * ky;
                        auto nearEdge = [](double c) { return std::abs(c - std::round(c)) < 1e-6; };
                        if (nearEdge(u) || nearEdge(v)) continue;
                        const bool in = u >= k.src.left() && u < k.src.right() + 1 && v >= k.src.top() &&
                                        v < k.src.bottom() + 1;
                        const QRgb want =
                            in ? pic.At(int(std::floor(u)), int(std::floor(v))) : qRgb(0x20, 0x40, 0x60);
                        inside += in;
                        if (shown.pixel(x, y) != (want | 0xFF000000u) && ++wrong < 5)
                            ADD_FAILURE()
                                << world.name << ", " << k.bpp << " bits onto " << targetBpp << " at " << x
                                << "," << y << std::hex << ": " << shown.pixel(x, y) << " for " << want;
                    }
                EXPECT_EQ(wrong, 0) << world.name;
                EXPECT_GT(inside, 1000) << world.name;
            }
        }
    }
}

// Against the painter drawing the same pixels under the same transform, on
// gentle ramps: inside, nearest within 3 a channel (the painter's 16.16
// positions round some centres to the neighbour; the exact test above
// holds ours to the centres) and bilinear within 2 (weights from positions
// rounded apart). Without anti-aliasing the same pixels are drawn but for
// at most 8 of some 500 along the edges (centres within the painter's
// stepping error of an edge); with it, the pixels the edges cross come
// within 4 of the painter's coverage.
TEST(SmoothTurned, MatchesThePainterTurningTheSamePixels)
{
    const int tw = 150, th = 110;
    const QRgb fill = qRgb(0x20, 0x40, 0x60);
    Picture pic(300, 200, 24, Smooth);
    std::unique_ptr<Bitmap> src = pic.Wrap();
    const QImage picture = pic.ToImage();
    struct Case {
        InterpolationMode mode;
        bool aa;
        Rect dest;
        QRect src;
        int tolerance, edgeTolerance, strays;
    };
    const Rect shrunk{-10, 5, 170, 110}, enlarged{20, 10, 110, 90};
    const QRect most(4, 6, 290, 190), part(10, 10, 30, 24);
    for (const Case& k : {Case{InterpolationModeNearestNeighbor, false, shrunk, most, 3, 3, 8},
                          Case{InterpolationModeNearestNeighbor, true, shrunk, most, 3, 4, 0},
                          Case{InterpolationModeBilinear, false, shrunk, most, 2, 2, 8},
                          Case{InterpolationModeBilinear, false, enlarged, part, 2, 2, 8},
                          Case{InterpolationModeBilinear, true, enlarged, part, 2, 4, 0}}) {
        for (const World& world : Worlds(tw / 2.0, th / 2.0)) {
            Target t(tw, th, 24, fill & 0xFFFFFF);
            {
                std::unique_ptr<Graphics> g(Graphics::FromImage(t.bmp.get()));
                Draw(g.get(), world.t, src.get(), k.dest, k.src, k.mode, k.aa);
            }
            const QImage ours = t.Shown();
            const QImage qt = ByQt(picture, QSize(tw, th), fill, world.t, k.dest, k.src,
                                   k.mode != InterpolationModeNearestNeighbor, k.aa);
            // Edge pixels: those with a neighbour on the other side of the
            // picture's edge, by the painter's drawing.
            auto edge = [&](int x, int y) {
                const bool in = qt.pixel(x, y) != (fill | 0xFF000000u);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= tw || ny >= th) continue;
                        if ((qt.pixel(nx, ny) != (fill | 0xFF000000u)) != in) return true;
                    }
                return false;
            };
            int strays = 0, worst = 0, worstEdge = 0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    const int d = Differ(ours.pixel(x, y), qt.pixel(x, y));
                    if (edge(x, y)) {
                        if (d > k.edgeTolerance) ++strays;
                        worstEdge = std::max(worstEdge, d);
                    } else {
                        worst = std::max(worst, d);
                    }
                }
            EXPECT_LE(worst, k.tolerance) << world.name << ", mode " << k.mode << ", aa " << k.aa;
            EXPECT_LE(strays, k.strays)
                << world.name << ", mode " << k.mode << ", aa " << k.aa << ", worst edge " << worstEdge;
        }
    }
}

// The high-quality modes average the pixels under each device pixel (a
// grid of as many samples a side as it spans source pixels, up to 2 or 3):
// one-pixel black and white columns shrunk two or three times and turned
// come out grey, none black or white (nearest keeps them), and gentle ramps
// within 3 of the painter's bilinear.
TEST(SmoothTurned, HighQualityModesAverageShrunkPictures)
{
    const int tw = 120, th = 90;
    Picture ramps(300, 200, 24, Smooth);
    std::unique_ptr<Bitmap> gentle = ramps.Wrap();
    const QImage ramp = ramps.ToImage();
    for (const World& world : Worlds(tw / 2.0, th / 2.0)) {
        for (const InterpolationMode mode :
             {InterpolationModeHighQualityBilinear, InterpolationModeHighQualityBicubic,
              InterpolationModeNearestNeighbor}) {
            const int ratio = mode == InterpolationModeHighQualityBilinear ? 2 : 3;
            Picture stripes(100 * ratio, 75 * ratio, 24, [](int x, int) { return x % 2 ? 0u : 0xFFFFFFu; });
            std::unique_ptr<Bitmap> lines = stripes.Wrap();
            Target t(tw, th, 24);
            {
                std::unique_ptr<Graphics> g(Graphics::FromImage(t.bmp.get()));
                Draw(g.get(), world.t, lines.get(), Rect{10, 10, 100, 75}, QRect(0, 0, stripes.w, stripes.h),
                     mode, false);
            }
            const QImage shown = t.Shown();
            int extremes = 0, sum = 0, n = 0;
            for (int y = 35; y < 55; ++y)
                for (int x = 45; x < 75; ++x, ++n) {
                    const int v = qRed(shown.pixel(x, y));
                    extremes += v < 20 || v > 235;
                    sum += v;
                }
            if (mode == InterpolationModeNearestNeighbor) {
                EXPECT_EQ(extremes, n) << world.name;
            } else {
                EXPECT_EQ(extremes, 0) << world.name << ", " << mode;
                EXPECT_NEAR(sum / n, 128, 16) << world.name << ", " << mode;
            }
            if (mode == InterpolationModeNearestNeighbor) continue;
            Target r(tw, th, 24);
            {
                std::unique_ptr<Graphics> g(Graphics::FromImage(r.bmp.get()));
                Draw(g.get(), world.t, gentle.get(), Rect{10, 10, 100, 75}, QRect(0, 0, 300, 200), mode,
                     false);
            }
            const QImage ours = r.Shown();
            const QImage qt = ByQt(ramp, QSize(tw, th), qRgb(0x20, 0x40, 0x60), world.t,
                                   Rect{10, 10, 100, 75}, QRect(0, 0, 300, 200), true, false);
            int worst = 0;
            for (int y = 30; y < 60; ++y)
                for (int x = 40; x < 80; ++x)
                    worst = std::max(worst, Differ(ours.pixel(x, y), qt.pixel(x, y)));
            EXPECT_LE(worst, 3) << world.name << ", " << mode;
        }
    }
}

// Colour tables sample through their entries (the same bytes as their
// 24-bit expansion), a transparent colour leaves holes that show what lies
// under them, and the painter's way (a clip not made of whole pixels, or an
// opacity) gives the same inside; on memory contexts of 24 and 32 bits a
// clip of rectangles takes the picture piece by piece, nothing outside.
TEST(SmoothTurned, TablesKeysClipsAndThePaintersWay)
{
    const int tw = 120, th = 90;
    Picture table(260, 180, 8, Busy);
    Picture wide(260, 180, 24, [&](int x, int y) { return table.At(x, y) & 0xFFFFFFu; });
    std::unique_ptr<Bitmap> indexed = table.Wrap(), expanded = wide.Wrap();
    const QRgb key = table.At(7, 3);
    ImageAttributes keyed;
    const ColorMap clear{key | 0xFF000000u, 0};
    keyed.SetRemapTable(1, &clear);
    const QTransform world = Worlds(tw / 2.0, th / 2.0)[0].t;
    const Rect dest{-5, 0, 130, 90};
    const QRect all(0, 0, 260, 180);
    for (const InterpolationMode mode :
         {InterpolationModeNearestNeighbor, InterpolationModeBilinear, InterpolationModeHighQualityBicubic}) {
        for (const bool aa : {false, true}) {
            for (const ImageAttributes* colours : {static_cast<const ImageAttributes*>(nullptr),
                                                   static_cast<const ImageAttributes*>(&keyed)}) {
                QImage shown[2];
                for (int i = 0; i < 2; ++i) {
                    Target t(tw, th, 24);
                    {
                        std::unique_ptr<Graphics> g(Graphics::FromImage(t.bmp.get()));
                        Draw(g.get(), world, i ? expanded.get() : indexed.get(), dest, all, mode, aa,
                             colours);
                    }
                    shown[i] = t.Shown();
                }
                ASSERT_TRUE(shown[0] == shown[1])
                    << "mode " << mode << ", aa " << aa << ", keyed " << bool(colours);
                if (colours && mode == InterpolationModeNearestNeighbor) {
                    const int holes = [&] {
                        int n = 0;
                        for (int y = 30; y < 60; ++y)
                            for (int x = 40; x < 80; ++x) n += shown[0].pixel(x, y) == qRgb(0x20, 0x40, 0x60);
                        return n;
                    }();
                    EXPECT_GT(holes, 2) << "the key's pixels show the background";
                }
            }
        }
    }

    // The painter's way: a clip that is not whole pixels, or half opacity.
    for (const bool aa : {false, true}) {
        Target straight(tw, th, 24), painted(tw, th, 24), faded(tw, th, 24);
        const std::vector<POINT> corners = {{-2, -2}, {tw + 2, -2}, {tw + 3, th + 2}, {-2, th + 2}};
        GraphicsPath path;
        path.AddPolygon(corners.data(), 4);
        const Region slanted(&path);
        ColorMatrix half = ColorMatrix::Identity();
        half.m[3][3] = 0.5f;
        ImageAttributes fade;
        fade.SetColorMatrix(&half);
        {
            std::unique_ptr<Graphics> g(Graphics::FromImage(straight.bmp.get()));
            Draw(g.get(), world, expanded.get(), dest, all, InterpolationModeBilinear, aa);
            std::unique_ptr<Graphics> p(Graphics::FromImage(painted.bmp.get()));
            p->SetClip(&slanted);
            Draw(p.get(), world, expanded.get(), dest, all, InterpolationModeBilinear, aa);
            std::unique_ptr<Graphics> f(Graphics::FromImage(faded.bmp.get()));
            Draw(f.get(), world, expanded.get(), dest, all, InterpolationModeBilinear, aa, &fade);
        }
        const QImage a = straight.Shown(), b = painted.Shown(), c = faded.Shown();
        int strays = 0, worstFade = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                strays += Differ(a.pixel(x, y), b.pixel(x, y)) > (aa ? 4 : 0);
                const QRgb under = qRgb(0x20, 0x40, 0x60), full = a.pixel(x, y);
                const QRgb mid = qRgb((qRed(full) + qRed(under)) / 2, (qGreen(full) + qGreen(under)) / 2,
                                      (qBlue(full) + qBlue(under)) / 2);
                worstFade = std::max(worstFade, Differ(c.pixel(x, y), mid));
            }
        EXPECT_LE(strays, 8) << "aa " << aa;
        EXPECT_LE(worstFade, 2) << "aa " << aa;
    }

    // Memory contexts clipped to three rectangles.
    const QRegion shape = QRegion(5, 5, 60, 20) + QRegion(5, 25, 20, 40) + QRegion(50, 45, 35, 20);
    for (const int bpp : {24, 32}) {
        for (const bool aa : {false, true}) {
            QImage pictures[2];
            for (int clipped = 0; clipped < 2; ++clipped) {
                DibCanvas canvas(90, 70, bpp);
                if (clipped) {
                    HRGN region = CreateRectRgn(0, 0, 0, 0);
                    region->region = shape;
                    canvas.dc->SelectClipRgn(region);
                    DeleteObject(region);
                }
                {
                    std::unique_ptr<Graphics> g(Graphics::FromHDC(canvas.dc.get()));
                    Draw(g.get(), Worlds(45, 35)[1].t, indexed.get(), Rect{-10, -5, 110, 80}, all,
                         InterpolationModeBilinear, aa, &keyed);
                }
                pictures[clipped] = canvas.dc->GrabImage(QRect(0, 0, 90, 70));
            }
            int shown = 0;
            for (int y = 0; y < 70; ++y)
                for (int x = 0; x < 90; ++x) {
                    const QRgb want = shape.contains(QPoint(x, y)) ? pictures[0].pixel(x, y) : 0xFFFFFFFFu;
                    ASSERT_EQ(pictures[1].pixel(x, y) | 0xFF000000u, want | 0xFF000000u)
                        << x << ", " << y << ", " << bpp << " bits, aa " << aa;
                    shown += want != 0xFFFFFFFFu;
                }
            EXPECT_GT(shown, 1500);
        }
    }
}

// Extreme turned mappings stay safe: a picture enlarged a hundred thousand
// times fills the target with the pixel under it, one shrunk ten thousand
// times to a speck between pixel centres leaves it as it was, and neither
// reads outside the picture.
TEST(SmoothTurned, ExtremeMappingsStaySafe)
{
    Picture pic(40, 30, 24, Busy);
    std::unique_ptr<Bitmap> src = pic.Wrap();
    QTransform huge;
    huge.rotate(20);
    huge.scale(1e5, 1e5);
    QTransform speck;
    speck.rotate(20);
    speck.scale(1e-4, 1e-4);
    for (const bool aa : {false, true}) {
        Target t(32, 24, 24);
        {
            std::unique_ptr<Graphics> g(Graphics::FromImage(t.bmp.get()));
            Draw(g.get(), huge, src.get(), Rect{0, 0, 40, 30}, QRect(0, 0, 40, 30), InterpolationModeBilinear,
                 aa);
            Draw(g.get(), speck, src.get(), Rect{0, 0, 40, 30}, QRect(0, 0, 40, 30),
                 InterpolationModeHighQualityBicubic, aa);
        }
        const QImage shown = t.Shown();
        EXPECT_EQ(shown.pixel(3, 3), shown.pixel(28, 20)) << "one source pixel over the whole target";
        EXPECT_EQ(shown.pixel(3, 3), pic.At(0, 0) | 0xFF000000u);
    }
}
