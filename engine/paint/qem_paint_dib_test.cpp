// The DIB drawing routes, checked by the colours they leave at chosen
// device pixels. Web Mercator figures come from PROJ (testdata/make_fixtures.sh).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/paint/image_placement.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "util/core/zu_profile.h"
#include "util/gfx/testing/dib_util.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

using paint_testing::PaintTest;

constexpr QRgb kWhite = 0xFFFFFFFF;

bool Near(QRgb a, QRgb b, int tol)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// Eight colours of the test images (0x00RRGGBB) and the same as a table.
const uint32_t kColours[8] = {0xE02020, 0x20E020, 0x2020E0, 0xE0E020, 0x20E0E0, 0xE020E0, 0x808080, 0x202020};
std::vector<RGBQUAD> Table(int n)
{
    std::vector<RGBQUAD> t;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = kColours[i % 8];
        t.push_back(RGBQUAD{BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF), 0});
    }
    return t;
}
QRgb Colour(int i) { return 0xFF000000u | kColours[i % 8]; }

// 40 x 20 pixels of 4 x 2 blocks of 10 x 10, block (i, j) coloured 4j + i.
int Block(int x, int y) { return (y / 10) * 4 + x / 10; }
ZuDibPtr Blocks(int bpp)
{
    if (bpp > 8) return dibtest::Make(40, 20, bpp, [](int x, int y) { return kColours[Block(x, y)]; });
    return dibtest::Make(
        40, 20, bpp, [](int x, int y) { return uint32_t(Block(x, y)); }, Table(bpp == 4 ? 16 : 8));
}

class DibTest : public PaintTest {
protected:
    DibTest(int w = 200, int h = 100) : PaintTest(w, h) {}
    // The image drawn at map centre (0, 0), 80 x 40 map units, turned by x.
    QImage Draw(BITMAPINFOHEADER* dib, double x = 0, int blend = 0, uint32_t alpha = 0, int transparent = 0,
                COLORREF key = 0)
    {
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint);
        ZuRotRect place;
        place.Set(0, 0, 80, 40);
        paint.DrawImage(dib, &place, 0xFFFFFFFF, nullptr, transparent, key, blend, alpha, 0, x, 0);
        return image_.copy();
    }
    void SetSetting(const char* key, int value)
    {
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QString::fromLatin1(key), value);
        PaintSettings::Forget();
    }
};

TEST_F(DibTest, PlainImagesMatchTheBlittersRoutes)
{
    // 24- and 8-bit opaque images go straight to the painter; the 4-bit
    // copy of the same picture takes the blitters' routes (straight, and
    // world-transformed when turned). Block centres agree.
    for (double turn : {0.0, 0.5}) {
        ZuDibPtr d24 = Blocks(24), d8 = Blocks(8), d4 = Blocks(4);
        const QImage plain24 = Draw(d24.get(), turn);
        const QImage plain8 = Draw(d8.get(), turn);
        const QImage routed = Draw(d4.get(), turn);
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 4; ++i) {
                // Block centre in map units, turned about the view centre.
                const double mx = -40 + 20 * i + 10, my = 20 - 20 * j - 10;
                const double c = std::cos(turn), s = std::sin(turn);
                const int dx = int(std::lround(100 + (mx * c - my * s)));
                const int dy = int(std::lround(50 - (mx * s + my * c)));
                const QRgb want = Colour(4 * j + i);
                EXPECT_TRUE(Near(plain24.pixel(dx, dy), want, 2)) << turn << " block " << i << "," << j;
                EXPECT_TRUE(Near(plain8.pixel(dx, dy), want, 2)) << turn << " block " << i << "," << j;
                EXPECT_TRUE(Near(routed.pixel(dx, dy), want, 2)) << turn << " block " << i << "," << j;
            }
        }
        // Outside the picture nothing is drawn.
        EXPECT_EQ(plain24.pixel(100, 2) | 0xFF000000, kWhite);
        EXPECT_EQ(routed.pixel(100, 2) | 0xFF000000, kWhite);
    }
    // Unturned, the first pixel lands on the placement's top-left corner.
    ZuDibPtr d24 = Blocks(24);
    const QImage plain = Draw(d24.get());
    EXPECT_TRUE(Near(plain.pixel(60, 30), Colour(0), 2));
    EXPECT_TRUE(Near(plain.pixel(139, 69), Colour(7), 2));
    EXPECT_EQ(plain.pixel(59, 50) | 0xFF000000, kWhite);
    EXPECT_EQ(plain.pixel(100, 29) | 0xFF000000, kWhite);
}

TEST_F(DibTest, ScreenAngleKeepsAnImageUprightOnATurnedView)
{
    ZuDibPtr d = dibtest::Make(60, 20, 24, [](int, int) { return 0xE02020u; });
    ZuRotRect place;
    place.Set(0, 0, 60, 20);  // unturned: device 70..130 x 40..60
    auto rowRed = [&] {
        for (int x = 72; x <= 128; ++x)
            if (!Near(image_.pixel(x, 42), Colour(0), 2)) return false;
        return true;
    };
    for (int screenAngle : {1, 0}) {
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint, 0.4);
        paint.DrawImage(d.get(), &place, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, screenAngle, 0, 0);
        EXPECT_EQ(rowRed(), screenAngle == 1) << screenAngle;
        EXPECT_TRUE(Near(image_.pixel(100, 50), Colour(0), 2)) << screenAngle;
    }
}

TEST_F(DibTest, OnePixelImagesAreDrawnWithWholePixels)
{
    SetSetting("ImageUltraFine", 0);
    for (int bpp : {24, 4}) {
        ZuDibPtr one = dibtest::Make(
            1, 1, bpp, [bpp](int, int) { return bpp == 24 ? 0xE02020u : 0u; }, Table(16));
        const QImage out = Draw(one.get());
        EXPECT_TRUE(Near(out.pixel(100, 50), Colour(0), 2)) << bpp;
        // A one-pixel-high strip too.
        ZuDibPtr strip = dibtest::Make(
            30, 1, bpp, [bpp](int, int) { return bpp == 24 ? 0xE02020u : 0u; }, Table(16));
        EXPECT_TRUE(Near(Draw(strip.get()).pixel(100, 50), Colour(0), 2)) << bpp;
    }
}

TEST_F(DibTest, PaletteEditsAreUndoneAfterDrawing)
{
    ZuDibPtr d = Blocks(4);
    std::vector<RGBQUAD> before(ZuDib::Colors(d.get()), ZuDib::Colors(d.get()) + 16);
    {
        // Plane 0 masked, planes 1 and 7 recoloured, grey display.
        int32_t planes[9] = {0x8201, 0, 0x0000FF, 0, 0, 0, 0, 0, 0x00FF00};
        DibPaletteEdit edit(d.get(), 0xFE000000, planes);
        ASSERT_TRUE(edit.Edited());
        const RGBQUAD* t = ZuDib::Colors(d.get());
        auto grey = [](const RGBQUAD& q) {
            return BYTE((11 * q.rgbBlue + 59 * q.rgbGreen + 30 * q.rgbRed) / 100);
        };
        // Entry 5 became a copy of entry 4, then grey.
        EXPECT_EQ(t[5].rgbRed, grey(before[4]));
        EXPECT_EQ(t[5].rgbRed, t[5].rgbBlue);
        // Entries 2 and 3 took plane colour 1 (red 0xFF), then grey.
        EXPECT_EQ(t[2].rgbGreen, BYTE(30 * 255 / 100));
        EXPECT_EQ(t[3].rgbGreen, BYTE(30 * 255 / 100));
        // Bit 7 names entries 128..255, which a 16-colour image lacks.
        EXPECT_EQ(t[8].rgbRed, grey(before[8]));
    }
    EXPECT_EQ(std::memcmp(before.data(), ZuDib::Colors(d.get()), 16 * 4), 0);

    int32_t planes[9] = {0x0301, 0x111111, 0x222222, 0, 0, 0, 0, 0, 0};
    ZuRotRect place;
    place.Set(0, 0, 80, 40);
    QemPaint paint;
    BindCentred(paint);
    paint.DrawImage(d.get(), &place, 0xFE000000, planes, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(std::memcmp(before.data(), ZuDib::Colors(d.get()), 16 * 4), 0);
    // The picture was drawn grey.
    const QRgb drawn = image_.pixel(70, 40);
    EXPECT_EQ(qRed(drawn), qGreen(drawn));
    EXPECT_NE(drawn | 0xFF000000, kWhite);
}

TEST(FadeDib, FadesTowardWhiteKeepingTheKey)
{
    ZuDibPtr d = dibtest::Make(3, 1, 24, [](int x, int) {
        return std::array<uint32_t, 3>{0x102030, 0xFF0000, 0}[x];
    });
    const uint32_t key = 0x80000000u | 0x0000FF;  // COLORREF of red
    struct Case {
        int alpha;
    } cases[] = {{0}, {255}, {128}};
    for (const Case& c : cases) {
        ZuDibPtr holder;
        BITMAPINFOHEADER* out = FadeDib(&holder, d.get(), uint8_t(c.alpha), key);
        ASSERT_EQ(out, holder.get());
        ASSERT_EQ(out->biBitCount, 24);
        // (v * a + 255 * (255 - a)) / 255 per channel.
        auto fade = [&](int v) { return uint32_t((v * c.alpha + 255 * (255 - c.alpha)) / 255); };
        EXPECT_EQ(dibtest::At(out, 0, 0), (fade(0x10) << 16) | (fade(0x20) << 8) | fade(0x30)) << c.alpha;
        EXPECT_EQ(dibtest::At(out, 1, 0), 0xFF0000u) << c.alpha;  // the key colour stays
        EXPECT_EQ(dibtest::At(out, 2, 0), (fade(0) << 16) | (fade(0) << 8) | fade(0)) << c.alpha;
    }
    EXPECT_EQ(dibtest::At(d.get(), 0, 0), 0x102030u);  // the caller's image is untouched

    // A palette image is faded through a 24-bit copy.
    ZuDibPtr indexed = Blocks(8);
    ZuDibPtr holder;
    BITMAPINFOHEADER* out = FadeDib(&holder, indexed.get(), 0, 0);
    ASSERT_NE(out, indexed.get());
    EXPECT_EQ(out->biBitCount, 24);
    EXPECT_EQ(dibtest::At(out, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(FadeDib(&holder, nullptr, 0, 0), nullptr);
}

TEST(DibRoutes, ChoiceFollowsTheImageOptions)
{
    struct Case {
        const char* what;
        DibRouteFacts f;
        bool surface;
        DibRoute blitters;
    };
    auto facts = [](double scale, int blend, int alpha, bool rotated, bool surface) {
        DibRouteFacts f;
        f.scale = scale, f.blend = blend, f.alpha = alpha, f.rotated = rotated, f.surfaceOn = surface;
        return f;
    };
    DibRouteFacts tolerance = facts(1, 0, 0, true, true);
    tolerance.toleranceKey = true;
    DibRouteFacts toleranceByCorners = tolerance;
    toleranceByCorners.byCorners = true;
    DibRouteFacts perPixel = facts(1, 0, 0, false, true);
    perPixel.perPixelAlpha = true;
    DibRouteFacts noParam = facts(2, 0, 0, false, true);
    noParam.param31 = 0;
    const Case cases[] = {
        {"enlarged opaque", facts(2, 0, 0, false, true), false, DibRoute::Straight},
        {"enlarged translucent", facts(2, 1, 128, false, true), true, DibRoute::Straight},
        {"enlarged, parameter 31 off", noParam, true, DibRoute::Straight},
        {"reduced opaque", facts(0.5, 0, 0, false, true), true, DibRoute::Straight},
        {"no surface", facts(0.5, 0, 0, true, false), false, DibRoute::World},
        {"multiply", facts(0.5, 2, 255, false, true), false, DibRoute::Multiply},
        {"multiply enlarged", facts(2, 2, 255, false, true), false, DibRoute::Straight},
        {"multiply turned", facts(2, 2, 255, true, false), false, DibRoute::Multiply},
        {"tolerance key", tolerance, false, DibRoute::World},
        {"tolerance key by corners", toleranceByCorners, true, DibRoute::World},
        {"per-pixel alpha", perPixel, false, DibRoute::Straight},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrySurfaceRoute(c.f), c.surface) << c.what;
        EXPECT_EQ(BlitterRoute(c.f), c.blitters) << c.what;
    }
    EXPECT_EQ(DibBlitterKey(0, 0x123456), 0u);
    EXPECT_EQ(DibBlitterKey(1, 0x123456), 0x80123456u);
    EXPECT_EQ(DibBlitterKey(0xC5, 0x123456), 0xC5123456u);
    EXPECT_EQ(DibSurfaceKey(1, 0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(DibOpacity(0, 128), 255);
    EXPECT_EQ(DibOpacity(1, 0x1280), 0x80);
}

TEST(DibRoutes, TilesCoverTheOutputWhenEitherExtentIsTooLarge)
{
    struct Tile {
        int x0, y0, x1, y1;
    };
    // The tiles drawn, the blit failing at tile number `failAt`.
    auto draw = [](int tile, int w, int h, size_t failAt = SIZE_MAX) {
        std::vector<Tile> tiles;
        const int r = DrawInTiles(tile, w, h, [&](int x0, int y0, int x1, int y1) {
            tiles.push_back({x0, y0, x1, y1});
            return tiles.size() - 1 == failAt ? 0 : 1;
        });
        return std::make_pair(r, tiles);
    };
    // Too wide but not too high: two tiles side by side (a single failed
    // blit must not lose the image).
    auto [r, tiles] = draw(4096, 5000, 3000);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].x1, 2500);
    EXPECT_EQ(tiles[1].x0, 2500);
    EXPECT_EQ(tiles[1].x1, 5000);
    EXPECT_EQ(tiles[1].y1, 3000);
    EXPECT_EQ(draw(4096, 3000, 3000).first, 0);
    EXPECT_TRUE(draw(4096, 3000, 3000).second.empty());
    // 2500 x 2501 in tiles of 1000: 3 x 3, row by row, meeting edge to edge.
    std::tie(r, tiles) = draw(1000, 2500, 2501);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(tiles.size(), 9u);
    int64_t area = 0;
    for (size_t k = 0; k < tiles.size(); ++k) {
        const Tile& a = tiles[k];
        EXPECT_LE(a.x1 - a.x0, 1000);
        EXPECT_LE(a.y1 - a.y0, 1000);
        EXPECT_EQ(a.x0, k % 3 ? tiles[k - 1].x1 : 0) << k;
        EXPECT_EQ(a.y0, k >= 3 ? tiles[k - 3].y1 : 0) << k;
        area += int64_t(a.x1 - a.x0) * (a.y1 - a.y0);
    }
    EXPECT_EQ(tiles[8].x1, 2500);
    EXPECT_EQ(tiles[8].y1, 2501);
    EXPECT_EQ(area, 2500 * 2501);
    // A tile that fails stops the drawing and fails it.
    std::tie(r, tiles) = draw(1000, 2500, 2500, 4);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(tiles.size(), 5u);
}

TEST_F(DibTest, KeysBlendsAndFadesReachTheDevice)
{
    ZuDibPtr d = Blocks(24);
    // The colour of block 0 transparent.
    QImage out = Draw(d.get(), 0, 0, 0, 1, 0x2020E0);
    EXPECT_EQ(out.pixel(65, 35) | 0xFF000000, kWhite);
    EXPECT_TRUE(Near(out.pixel(85, 35), Colour(1), 2));
    // Half opacity over white.
    out = Draw(d.get(), 0, 1, 128);
    EXPECT_TRUE(Near(out.pixel(85, 35), qRgb(0x20 + 0xDF / 2, 0xE0 + 0x1F / 2, 0x20 + 0xDF / 2), 4));
    // Faded toward white at alpha 0: white; at 255: unchanged.
    out = Draw(d.get(), 0, 3, 0);
    EXPECT_EQ(out.pixel(85, 35) | 0xFF000000, kWhite);
    out = Draw(d.get(), 0, 3, 255);
    EXPECT_TRUE(Near(out.pixel(85, 35), Colour(1), 2));
}

TEST_F(DibTest, TheSurfaceRouteDrawsWhatTheBlittersDraw)
{
    // Enlarged twice and translucent: the anti-aliased surface when there
    // is one (nearest pixels), else the straight blitter. Block centres agree.
    ZuGdiManager::GetInstance()->Start();
    ZuDibPtr d = Blocks(24);
    const QImage blitted = Draw(d.get(), 0, 1, 128);
    image_.fill(Qt::white);
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    QemPaint paint;
    BindCentred(paint, 0, gdi.get());
    ZuRotRect place;
    place.Set(0, 0, 80, 40);
    paint.DrawImage(d.get(), &place, 0xFFFFFFFF, nullptr, 0, 0, 1, 128, 0, 0, 0);
    gdi->Flush();
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const int x = 70 + 20 * i, y = 40 + 20 * j;
            EXPECT_TRUE(Near(image_.pixel(x, y), blitted.pixel(x, y), 4)) << i << "," << j;
            EXPECT_NE(image_.pixel(x, y) | 0xFF000000, kWhite);
        }
    EXPECT_EQ(image_.pixel(58, 50) | 0xFF000000, kWhite);
    EXPECT_EQ(image_.pixel(141, 50) | 0xFF000000, kWhite);

    // A plain image goes to the device's painter beside the surface.
    image_.fill(Qt::white);
    paint.DrawImage(d.get(), &place, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, 0, 0, 0);
    gdi->Flush();
    EXPECT_TRUE(Near(image_.pixel(70, 40), Colour(0), 2));
    EXPECT_TRUE(Near(image_.pixel(130, 60), Colour(7), 2));
}

TEST_F(DibTest, TurnedMultiplyShowsTheBackgroundThroughWhite)
{
    // Left half white, right half mid grey; laid on by the blitters
    // (enlarged twice), or by the surface when there is one (one unit a pixel).
    ZuDibPtr d = dibtest::Make(40, 20, 24, [](int x, int) { return x < 20 ? 0xFFFFFFu : 0x808080u; });
    ZuGdiManager::GetInstance()->Start();
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    const QRgb back = qRgb(200, 100, 40);
    for (int k : {2, 1}) {
        QemPaint paint;
        BindCentred(paint, 0, k == 1 ? gdi.get() : nullptr);
        image_.fill(back);
        ZuRotRect place;
        place.Set(0, 0, 40 * k, 20 * k);
        paint.DrawImage(d.get(), &place, 0xFFFFFFFF, nullptr, 0, 0, 2, 255, 0, 0.3, 0);
        gdi->Flush();
        const double c = std::cos(0.3), s = std::sin(0.3);
        auto at = [&](double mx, double my) {
            return image_.pixel(int(std::lround(100 + k * (mx * c - my * s))),
                                int(std::lround(50 - k * (mx * s + my * c))));
        };
        EXPECT_TRUE(Near(at(-10, 0), back, 3)) << k;              // white leaves the background
        EXPECT_TRUE(Near(at(10, 0), qRgb(100, 50, 20), 4)) << k;  // grey darkens it
        EXPECT_TRUE(Near(at(0, 17), back, 0)) << k;               // outside the picture
    }
}

TEST_F(DibTest, BadHeadersAndPlacementsDrawNothing)
{
    ZuDibPtr good = Blocks(24);
    auto damaged = [&](auto edit) {
        ZuDibPtr copy = Blocks(24);
        edit(*copy);
        return copy;
    };
    ZuDibPtr bad[] = {
        damaged([](BITMAPINFOHEADER& h) { h.biSize = 12; }),
        damaged([](BITMAPINFOHEADER& h) { h.biWidth = 0; }),
        damaged([](BITMAPINFOHEADER& h) { h.biHeight = -20; }),
        damaged([](BITMAPINFOHEADER& h) { h.biBitCount = 7; }),
        damaged([](BITMAPINFOHEADER& h) { h.biCompression = 3; }),
        damaged([](BITMAPINFOHEADER& h) { h.biWidth = 2000000; }),
    };
    QImage white(width_, height_, image_.format());
    white.fill(Qt::white);
    for (ZuDibPtr& d : bad) EXPECT_EQ(Draw(d.get()), white);
    EXPECT_EQ(Draw(nullptr), white);

    QemPaint paint;
    BindCentred(paint);
    image_.fill(Qt::white);
    for (const auto& [w, h] : {std::pair{0.0, 10.0}, {10.0, -3.0}, {NAN, 10.0}}) {
        ZuRotRect place;
        place.Set(0, 0, w, h);
        paint.DrawImage(good.get(), &place, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, 0, 0, 0);
    }
    const _FPOINT flat[4] = {_FPOINT(5, 5), _FPOINT(5, 5), _FPOINT(5, 5), _FPOINT(5, 5)};
    EXPECT_EQ(paint.DrawDib(good.get(), flat, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, 0), 0);
    const _FPOINT nan[4] = {_FPOINT(NAN, 5), _FPOINT(5, 5), _FPOINT(9, 5), _FPOINT(5, 9)};
    EXPECT_EQ(paint.DrawDib(good.get(), nan, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(image_, white);
}

// A tall view of a degree layer shown in Web Mercator.
class MercatorDibTest : public DibTest {
protected:
    MercatorDibTest() : DibTest(100, 400) {}
    void BindMercator(QemPaint& paint, int projectionFlag = 1)
    {
        QemLayer* layer = paint_testing::AddLayer(project_, QStringLiteral("deg"), true);
        CoordInfoRecord r;
        layer->GetRecord(r);
        r.Type = CoordInfo::kDegree;
        r.JGD = 1;
        r.ProjectionFlag = projectionFlag;
        RectToCorners(FRect(138, 29, 140, 41), r.DegQP);
        layer->SetRecord(r);
        project_.SetCurLayer(0, 1);
        ZuRotRect view;
        view.Set(139, 35, 350000, 1500000);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
        paint.SetupCurLayerTransform();
    }
};

TEST_F(MercatorDibTest, DegreeRowsAreMovedToMercatorSpacing)
{
    // Rows evenly spaced in latitude from 30 to 40 degrees: red above 35,
    // blue below.
    ZuDibPtr d = dibtest::Make(10, 200, 24, [](int, int y) { return y < 100 ? 0xE02020u : 0x2020E0u; });
    _FPOINT corners[4];
    RectToCorners(FRect(138.8, 30, 139.2, 40), corners);
    auto boundary = [&](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            if (Near(img.pixel(50, y), qRgb(0x20, 0x20, 0xE0), 60)) return y;
        return -1;
    };
    QemPaint paint;
    BindMercator(paint);
    ASSERT_TRUE(paint.GetTransform()->GetUseWebMercator());
    _FPOINT top, bottom;
    paint.MapToDeviceF(_FPOINT(139, 40), top);
    paint.MapToDeviceF(_FPOINT(139, 30), bottom);
    // cs2cs EPSG:4326 -> EPSG:3857: y(30) = 3503549.843504, y(35) =
    // 4163881.144064, y(40) = 4865942.279503.
    const double at35 =
        top.y + (bottom.y - top.y) * (4865942.279503 - 4163881.144064) / (4865942.279503 - 3503549.843504);
    const double midway = (top.y + bottom.y) / 2;
    ASSERT_GT(std::fabs(at35 - midway), 4);

    image_.fill(Qt::white);
    paint.DrawDib(d.get(), corners, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, ImageDrawFlags::DegreeRows);
    EXPECT_NEAR(boundary(image_), at35, 1.5);
    image_.fill(Qt::white);
    paint.DrawDib(d.get(), corners, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, 0);
    EXPECT_NEAR(boundary(image_), midway, 1.5);

    // Over less than two fifths of a degree nothing is resampled; the
    // outline follows either way.
    image_.fill(Qt::white);
    RectToCorners(FRect(138.8, 34.9, 139.2, 35.2), corners);
    EXPECT_EQ(paint.DrawDib(d.get(), corners, 0xFFFFFFFF, nullptr, 0, 0, 0, 0,
                            ImageDrawFlags::DegreeRows | ImageDrawFlags::DrawOutline),
              1);
    POINT corner;
    paint.MapToDevice(corners[1], corner);
    EXPECT_EQ(image_.pixel(corner.x, corner.y) | 0xFF000000, 0xFFFF00FFu);
}

TEST_F(MercatorDibTest, WebTileRowsAreMovedToLatitudeSpacing)
{
    // A web tile's rows, evenly spaced in Mercator y from 30 to 40 degrees:
    // red above latitude 35 (row 103 of 200 by the cs2cs figures), blue
    // below; drawn on a plain degree view.
    const double part = (4865942.279503 - 4163881.144064) / (4865942.279503 - 3503549.843504);
    const int redRows = int(std::ceil(200 * part - 0.5));
    ZuDibPtr d =
        dibtest::Make(10, 200, 24, [redRows](int, int y) { return y < redRows ? 0xE02020u : 0x2020E0u; });
    _FPOINT corners[4];
    RectToCorners(FRect(138.8, 30, 139.2, 40), corners);
    QemPaint paint;
    BindMercator(paint, 0);
    ASSERT_FALSE(paint.GetTransform()->GetUseWebMercator());
    _FPOINT top, bottom;
    paint.MapToDeviceF(_FPOINT(139, 40), top);
    paint.MapToDeviceF(_FPOINT(139, 30), bottom);
    auto boundary = [&] {
        for (int y = 0; y < image_.height(); ++y)
            if (Near(image_.pixel(50, y), qRgb(0x20, 0x20, 0xE0), 60)) return y;
        return -1;
    };
    paint.DrawDib(d.get(), corners, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, ImageDrawFlags::MercatorRows);
    EXPECT_NEAR(boundary(), (top.y + bottom.y) / 2, 1.5);
    image_.fill(Qt::white);
    paint.DrawDib(d.get(), corners, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, 0);
    EXPECT_NEAR(boundary(), top.y + (bottom.y - top.y) * part, 1.5);
}

// The routes a picture takes when enlarged, turned or squeezed: the
// blitters (4 bits), per-pixel alpha (32 bits), a key over the smooth
// surface and translucency on it (24 bits).
enum class Route { Blitters, PerPixel, KeyedSurface, TranslucentSurface };
constexpr Route kRoutes[] = {Route::Blitters, Route::PerPixel, Route::KeyedSurface,
                             Route::TranslucentSurface};
const char* Name(Route r)
{
    static const char* const names[] = {"blitters", "per-pixel alpha", "keyed surface",
                                        "translucent surface"};
    return names[int(r)];
}

// Views on pictures drawn by each route; the keyed route makes colour 5
// transparent.
class RoutedDibTest : public DibTest {
protected:
    RoutedDibTest() : DibTest(200, 100) {}
    void SetUp() override
    {
        DibTest::SetUp();
        ZuGdiManager::GetInstance()->Start();
        gdi_.reset(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
        ASSERT_TRUE(gdi_);
    }
    void TearDown() override
    {
        ZuGdiManager::GetInstance()->SetParam(31, 0);
        gdi_.reset();
        DibTest::TearDown();
    }
    // A w x h picture of colour indexes `index(x, y)` in the depth the route takes.
    static ZuDibPtr Picture(Route route, int w, int h, const std::function<int(int, int)>& index)
    {
        switch (route) {
            case Route::Blitters:
                return dibtest::Make(
                    w, h, 4, [&](int x, int y) { return uint32_t(index(x, y)); }, Table(16));
            case Route::PerPixel:
                return dibtest::Make(w, h, 32, [&](int x, int y) { return Colour(index(x, y)); });
            default:
                return dibtest::Make(w, h, 24, [&](int x, int y) { return kColours[index(x, y) % 8]; });
        }
    }
    // The colour that colour index i leaves on white paper.
    static QRgb Shown(Route route, int i)
    {
        if (route == Route::KeyedSurface && i == 5) return kWhite;
        if (route != Route::TranslucentSurface) return Colour(i);
        auto half = [](int v) { return (v * 128 + 255 * 127) / 255; };
        const QRgb c = Colour(i);
        return qRgb(half(qRed(c)), half(qGreen(c)), half(qBlue(c)));
    }
    // The picture drawn over w x h map units centred on map (0, 0), turned
    // by `turn`, the view centred on map (cx, cy).
    void Draw(Route route, BITMAPINFOHEADER* dib, double w, double h, double turn, double cx, double cy)
    {
        image_.fill(Qt::white);
        const bool surface = route == Route::KeyedSurface || route == Route::TranslucentSurface;
        // Enlarged opaque keyed pictures leave the surface route for the
        // world route's own use of the surface.
        ZuGdiManager::GetInstance()->SetParam(31, route == Route::KeyedSurface ? 1 : 0);
        QemPaint paint;
        ZuRotRect view;
        view.Set(cx, cy, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(surface ? gdi_.get() : nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96,
                         25000);
        paint.SetupCurLayerTransform();
        ZuRotRect place;
        place.Set(0, 0, w, h);
        const int transparent = route == Route::KeyedSurface ? 1 : 0;
        const int blend = surface ? 1 : 0;
        const uint32_t alpha = route == Route::TranslucentSurface ? 128 : 255;
        const uint32_t flags = route == Route::PerPixel ? uint32_t(ImageDrawFlags::PerPixelAlpha) : 0u;
        paint.DrawImage(dib, &place, 0xFFFFFFFF, nullptr, transparent, kColours[5], blend, alpha, 0, turn,
                        flags);
        gdi_->Flush();
    }
    // The device pixel at (u, v) device pixels from the view centre along
    // the picture's turned axes (v downwards).
    static QPoint Along(double turn, double u, double v)
    {
        const double c = std::cos(turn), s = std::sin(turn);
        return QPoint(int(std::lround(100 + u * c + v * s)), int(std::lround(50 - u * s + v * c)));
    }
    // Blocks(4)'s picture over 40 * big x 20 * big map units, seen from the
    // meeting point of its top left blocks (side -1) or top right ones (1).
    QImage DrawBlocks(Route route, double big, double turn, int side)
    {
        ZuDibPtr d = Picture(route, 40, 20, Block);
        const double c = std::cos(turn), s = std::sin(turn);
        Draw(route, d.get(), 40 * big, 20 * big, turn, side * 10 * big * c, side * 10 * big * s);
        return image_.copy();
    }

    std::unique_ptr<ZuGdi> gdi_;
};

TEST_F(RoutedDibTest, AnImageEnlargedFarPastTheViewShowsItsVisiblePart)
{
    // Straight or turned, every route shows the four blocks around the
    // view centre in their places, 25 to 30 pixels from every block edge,
    // however far the picture's origin lies.
    for (const Route route : kRoutes) {
        for (const double big : {10.0, 1000.0, 1e5}) {
            for (const double turn : {0.0, 1e-4, 0.3, 2.0, -1.2}) {
                for (const int side : {-1, 1}) {
                    const QImage out = DrawBlocks(route, big, turn, side);
                    const int i = side < 0 ? 0 : 2;
                    const struct {
                        double u, v;
                        int block;
                    } probes[] = {{-30, -25, i}, {30, -25, i + 1}, {-30, 25, 4 + i}, {30, 25, 5 + i}};
                    for (const auto& p : probes)
                        EXPECT_TRUE(Near(out.pixel(Along(turn, p.u, p.v)), Shown(route, p.block), 4))
                            << Name(route) << " big " << big << " turn " << turn << " side " << side
                            << " block " << p.block;
                }
            }
        }
    }
}

TEST_F(RoutedDibTest, TurnedByAHairAnEnlargedImageMeetsItsStraightDrawing)
{
    // A turn of 1e-4 moves nothing in the view by a hundredth of a pixel:
    // both drawings put the block edges through the view centre and agree
    // everywhere else.
    for (const Route route : kRoutes) {
        for (const double big : {10.0, 1000.0, 1e5}) {
            const QImage straight = DrawBlocks(route, big, 0, 1);
            const QImage turned = DrawBlocks(route, big, 1e-4, 1);
            for (const QImage* im : {&straight, &turned}) {
                int edgeX = -1, edgeY = -1;
                for (int x = 1; x < 200 && edgeX < 0; ++x)
                    if (im->pixel(x, 20) != im->pixel(x - 1, 20)) edgeX = x;
                for (int y = 1; y < 100 && edgeY < 0; ++y)
                    if (im->pixel(20, y) != im->pixel(20, y - 1)) edgeY = y;
                const char* which = im == &straight ? "straight" : "turned";
                EXPECT_NEAR(edgeX, 100, 1) << Name(route) << " big " << big << " " << which;
                EXPECT_NEAR(edgeY, 50, 1) << Name(route) << " big " << big << " " << which;
            }
            int differ = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x)
                    if (std::abs(x - 100) > 1 && std::abs(y - 50) > 1 &&
                        !Near(straight.pixel(x, y), turned.pixel(x, y), 2))
                        ++differ;
            EXPECT_EQ(differ, 0) << Name(route) << " big " << big;
        }
    }
}

TEST_F(RoutedDibTest, SqueezedImagesShowEveryBandTurned)
{
    // Pictures squeezed 500:1 one way, turned: four bands across the short
    // side and two halves along the long one each show where they belong.
    for (const Route route : kRoutes) {
        for (const bool tall : {true, false}) {
            const int W = tall ? 4 : 2000, H = tall ? 2000 : 4;
            ZuDibPtr d = Picture(route, W, H, [tall](int x, int y) {
                return tall ? x + 4 * (y >= 1000) : y + 4 * (x >= 1000);
            });
            const double turn = 0.3;
            Draw(route, d.get(), 160, 80, turn, 0, 0);
            for (int band = 0; band < 4; ++band) {
                for (int half = 0; half < 2; ++half) {
                    // Band centres 40 units apart across 160 (wide: 20 across 80).
                    const double u = tall ? -60 + 40 * band : -40 + 80 * half;
                    const double v = tall ? -20 + 40 * half : -30 + 20 * band;
                    EXPECT_TRUE(Near(image_.pixel(Along(turn, u, v)), Shown(route, band + 4 * half), 4))
                        << Name(route) << (tall ? " tall" : " wide") << " band " << band << " half " << half;
                }
            }
        }
    }
}

}  // namespace
