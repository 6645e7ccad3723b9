#include "util/gfx/zu_gdi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include "platform/gfx/device_context.h"
#include "platform/gfx/testing/emf_writer.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_dib_gdi.h"
#include "util/gfx/testing/dib_util.h"
#include "util/gfx/zu_gdi_manager.h"

using namespace Gdiplus;

namespace {

using Dib = ZuDibPtr;

Dib MakeDib(int w, int h, int bits, const std::vector<RGBQUAD>& table = {})
{
    const int stride = ((w * bits + 31) / 32) * 4;
    auto* d = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + 4 * table.size() + size_t(stride) * h));
    d->biSize = 40, d->biWidth = w, d->biHeight = h, d->biPlanes = 1;
    d->biBitCount = WORD(bits), d->biClrUsed = DWORD(table.size()), d->biSizeImage = DWORD(stride * h);
    if (!table.empty()) std::memcpy(reinterpret_cast<uint8_t*>(d) + 40, table.data(), 4 * table.size());
    return Dib(d);
}
uint8_t* Px(BITMAPINFOHEADER* d) { return reinterpret_cast<uint8_t*>(d) + 40 + 4 * d->biClrUsed; }
int Stride(const BITMAPINFOHEADER* d) { return ((d->biWidth * d->biBitCount + 31) / 32) * 4; }
// Pixel (x, y from the top) of a 24-bit DIB as 0xRRGGBB.
uint32_t Rgb24(BITMAPINFOHEADER* d, int x, int y)
{
    const uint8_t* p = Px(d) + Stride(d) * (d->biHeight - 1 - y) + 3 * x;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
void SetRgb24(BITMAPINFOHEADER* d, int x, int y, uint32_t rgb)
{
    uint8_t* p = Px(d) + Stride(d) * (d->biHeight - 1 - y) + 3 * x;
    p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16);
}

class Gdi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        ZuGdiManager::Destroy();
        ZuGdiManager::GetInstance()->Start();
        ZuGdiManager::SetDefaultInterpolationMode(InterpolationModeHighQualityBicubic);
    }
    void TearDown() override { ZuGdiManager::Destroy(); }
    // A white 24-bit canvas and a drawing object on it.
    void Canvas(int w, int h)
    {
        gdi.reset();
        canvas = MakeDib(w, h, 24);
        std::memset(Px(canvas.get()), 0xFF, size_t(Stride(canvas.get())) * h);
        gdi.reset(ZuGdiManager::GetInstance()->CreateGraphicsForDib(canvas.get()));
        ASSERT_TRUE(gdi);
    }
    uint32_t At(int x, int y)
    {
        gdi->Flush();
        return Rgb24(canvas.get(), x, y);
    }
    // The bytes of a white 120 x 90 canvas once the DIB is drawn on it
    // (empty when drawing fails).
    std::vector<uint8_t> DrawnBytes(const BITMAPINFOHEADER* dib, const Rect& dest, int mode, uint32_t key)
    {
        Canvas(120, 90);
        gdi->SetInterpolationMode(mode);
        if (gdi->DrawDib(dib, dest, 0, key) != 1) return {};
        gdi->Flush();
        const uint8_t* px = Px(canvas.get());
        return std::vector<uint8_t>(px, px + size_t(Stride(canvas.get())) * 90);
    }
    Dib canvas;
    std::unique_ptr<ZuGdi> gdi;
};

bool Near(uint32_t a, uint32_t b, int tol)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tol) return false;
    return true;
}

}  // namespace

TEST_F(Gdi, PenWidthsStylesAndDashesFromArcPen)
{
    Canvas(4, 4);
    struct Case {
        float width;
        int style;
        float expectWidth;
        DashStyle dash;
        LineCap cap;
        LineJoin join;
    } cases[] = {
        {0.5f, 0, 0.5f / 25.4f * 96 + 0.1f, DashStyleSolid, LineCapRound, LineJoinRound},
        {0.2f, 0, 1.0f, DashStyleSolid, LineCapRound, LineJoinRound},
        {0.0f, 1 | 0x200, 1.0f, DashStyleDash, LineCapFlat, LineJoinRound},  // 1 px keeps flat caps
        {0.8f, 1 | 0x200 | 0x2000, 0.8f / 25.4f * 96 + 0.1f, DashStyleDash, LineCapRound, LineJoinRound},
        {0.0f, 0x11201, 1.0f, DashStyleDash, LineCapFlat, LineJoinBevel},
    };
    for (const Case& k : cases) {
        ArcPen p;
        p.Width = k.width;
        p.Style = k.style;
        p.Color = RGB(10, 20, 30);
        std::unique_ptr<Pen> pen(gdi->CreatePenFromStyle(p, 96, 0));
        ASSERT_TRUE(pen);
        EXPECT_NEAR(pen->GetWidth(), k.expectWidth, 1e-4) << k.style;
        EXPECT_EQ(pen->GetDashStyle(), k.dash) << k.style;
        EXPECT_EQ(pen->GetEndCap(), k.cap) << k.style;
        EXPECT_EQ(pen->GetLineJoin(), k.join) << k.style;
        EXPECT_EQ(pen->GetColor(), 0xFF0A141Eu);
    }
    // NULL: a transparent pen of the computed width.
    ArcPen null;
    null.Style = 5;
    null.Width = 0.5f;
    std::unique_ptr<Pen> pn(gdi->CreatePenFromStyle(null, 96, 1));
    EXPECT_EQ(pn->GetColor(), 0u);
    EXPECT_NEAR(pn->GetWidth(), 1.99f, 1e-3);

    // USERSTYLE 3 mm / 1 mm at 0.5 mm wide: lengths in pen widths.
    ArcPen user;
    user.Style = 7;
    user.Width = 0.5f;
    user.DashCount = 2;
    user.DashStyle[0] = 3.0f;
    user.DashStyle[1] = 1.0f;
    std::unique_ptr<Pen> pu(gdi->CreatePenFromStyle(user, 96, 0));
    const float w = 0.5f / 25.4f * 96 + 0.1f;
    ASSERT_EQ(pu->GetDashPattern().size(), 2u);
    EXPECT_NEAR(pu->GetDashPattern()[0], 3 / 25.4 * 96 / w, 1e-3);
    EXPECT_NEAR(pu->GetDashPattern()[1], 1 / 25.4 * 96 / w, 1e-3);

    // With the width rule on a thinnest pen every length would be 0; they
    // become one device pixel instead of a refused pattern.
    user.Width = 0;
    user.ArcPenFlags = 1;
    std::unique_ptr<Pen> pz(gdi->CreatePenFromStyle(user, 96, 0));
    EXPECT_EQ(pz->GetDashPattern(), std::vector<float>({1.0f, 1.0f}));

    // A pair of two empty lengths ends the list; an odd last entry is dropped.
    ArcPen cut;
    cut.Style = 7;
    cut.DashCount = 5;
    const float d[5] = {2, 1, 0, 0, 4};
    std::copy(d, d + 5, cut.DashStyle);
    std::unique_ptr<Pen> pc(gdi->CreatePenFromStyle(cut, 254, 0));
    EXPECT_EQ(pc->GetDashPattern().size(), 2u);
}

TEST_F(Gdi, GeometricPenBrushesAndAlpha)
{
    Canvas(4, 4);
    ArcPen p;
    p.Style = 0x10000;
    p.Pattern = 3;  // CROSS
    p.Color = RGB(255, 0, 0);
    p.Alpha = 100;
    std::unique_ptr<Pen> hatch(gdi->CreatePenFromStyle(p, 96, 1));
    ASSERT_TRUE(hatch->GetBrush());
    ASSERT_EQ(hatch->GetBrush()->GetType(), BrushTypeHatchFill);
    auto* hb = static_cast<const HatchBrush*>(hatch->GetBrush());
    EXPECT_EQ(hb->GetHatchStyle(), HatchStyleCross);
    EXPECT_EQ(hb->GetForegroundColor(), 0xFFFF0000u);  // the alpha byte is ignored
    EXPECT_EQ(hb->GetBackgroundColor(), 0u);
    p.Pattern = 0;
    std::unique_ptr<Pen> solid(gdi->CreatePenFromStyle(p, 96, 1));
    EXPECT_EQ(solid->GetColor(), 0x64FF0000u);
    std::unique_ptr<Pen> opaque(gdi->CreatePenFromStyle(p, 96, 0));
    EXPECT_EQ(opaque->GetColor(), 0xFFFF0000u);
}

TEST_F(Gdi, BrushesFromPolBrush)
{
    Canvas(4, 4);
    PolBrush b;
    b.Color = RGB(0, 0, 255);
    b.ColorTP = RGB(0, 255, 0);
    b.Alpha2 = 128;

    b.Pattern = 2;
    std::unique_ptr<Brush> h0(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 0));
    ASSERT_EQ(h0->GetType(), BrushTypeHatchFill);
    EXPECT_EQ(static_cast<HatchBrush*>(h0.get())->GetHatchStyle(), HatchStyleBackwardDiagonal);
    EXPECT_EQ(static_cast<HatchBrush*>(h0.get())->GetBackgroundColor(), 0xFFFFFFFFu);
    b.Mode = 1;
    std::unique_ptr<Brush> h1(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(static_cast<HatchBrush*>(h1.get())->GetBackgroundColor(), 0u);

    b.Mode = 0;
    b.Pattern = 12;
    std::unique_ptr<Brush> ex(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(static_cast<HatchBrush*>(ex.get())->GetHatchStyle(), HatchStyle(2));
    EXPECT_EQ(static_cast<HatchBrush*>(ex.get())->GetBackgroundColor(), 0x8000FF00u);

    b.Pattern = 0;
    b.Mode = 12;  // LINEARGRADIENT_90
    const POINT two[] = {{10, 20}, {110, 70}};
    std::unique_ptr<Brush> lin(gdi->CreateBrushFromStyle(b, 0, two, 2, nullptr, 0));
    ASSERT_EQ(lin->GetType(), BrushTypeLinearGradient);
    const Rect lr = static_cast<LinearGradientBrush*>(lin.get())->GetRectangle();
    EXPECT_EQ(lr.X, 9);
    EXPECT_EQ(lr.Y, 19);
    EXPECT_EQ(lr.Width, 103);
    EXPECT_EQ(lr.Height, 53);
    EXPECT_EQ(static_cast<LinearGradientBrush*>(lin.get())->GetAngle(), 90.0f);

    b.Mode = 2;  // PATHGRADIENT: circle of radius 25 around (20, 15)
    const POINT diag[] = {{0, 0}, {40, 30}};
    std::unique_ptr<Brush> pg(gdi->CreateBrushFromStyle(b, 0, diag, 2, nullptr, 0));
    ASSERT_EQ(pg->GetType(), BrushTypePathGradient);
    RectF box;
    static_cast<PathGradientBrush*>(pg.get())->GetRectangle(&box);
    EXPECT_NEAR(box.X, -6, 0.01);
    EXPECT_NEAR(box.Y, -11, 0.01);
    EXPECT_NEAR(box.Width, 52, 0.01);
    EXPECT_NEAR(box.Height, 52, 0.01);

    b.Mode = 0;
    std::unique_ptr<Brush> solid(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 0));
    ASSERT_EQ(solid->GetType(), BrushTypeSolidColor);
    EXPECT_EQ(static_cast<SolidBrush*>(solid.get())->GetColor(), 0xFF0000FFu);

    // TRANSPARENT halftone: the eight pure colours, ColorTP see-through.
    b.Mode = 1;
    b.Color = RGB(128, 64, 200);
    b.ColorTP = RGB(255, 255, 255);
    std::unique_ptr<Brush> half(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 0));
    ASSERT_EQ(half->GetType(), BrushTypeTextureFill);
    const QImage tex =
        static_cast<TextureBrush*>(half.get())->Texture().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(tex.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb c = tex.pixel(x, y);
            if (qAlpha(c) == 0) continue;
            EXPECT_TRUE(qRed(c) == 0 || qRed(c) == 255);
            EXPECT_TRUE(qBlue(c) == 0 || qBlue(c) == 255);
            EXPECT_FALSE(qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255);
        }

    PolBrush os2;
    os2.Pattern = 1;
    QByteArray head(16, '\0');
    head[0] = 12;
    os2.PatternData.Set(head);
    EXPECT_EQ(ZuGdi::CanUseBrushStyle(os2), 0);
    os2.Pattern = 9;
    EXPECT_EQ(ZuGdi::CanUseBrushStyle(os2), 0);

    // A pattern DIB cut short (as a damaged file gives it) is no pattern:
    // the brush falls back to the plain colour instead of reading past it.
    Dib tile = MakeDib(8, 8, 24);
    PolBrush cut;
    cut.Pattern = 1;
    cut.Color = RGB(1, 2, 3);
    cut.PatternData.Set(QByteArray(reinterpret_cast<const char*>(tile.get()), 40 + 100));
    EXPECT_EQ(ZuGdi::CanUseBrushStyle(cut), 0);
    std::unique_ptr<Brush> fallback(gdi->CreateBrushFromStyle(cut, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(fallback->GetType(), BrushTypeSolidColor);
    cut.PatternData.Set(QByteArray(reinterpret_cast<const char*>(tile.get()), 40 + 192));
    EXPECT_EQ(ZuGdi::CanUseBrushStyle(cut), 1);
    std::unique_ptr<Brush> texture(gdi->CreateBrushFromStyle(cut, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(texture->GetType(), BrushTypeTextureFill);
    os2.Pattern = 4;
    EXPECT_EQ(ZuGdi::CanUseBrushStyle(os2), 1);
}

TEST_F(Gdi, DitherPatternFollowsTheBayerThresholds)
{
    Dib d = ZuDib::CreateDitherPattern(RGB(0, 128, 255));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->biSizeImage, 192u);
    int lit[3] = {0, 0, 0};
    const uint8_t* px = Px(d.get());
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 3; ++k) lit[k] += px[i * 3 + k] == 255;
    EXPECT_EQ(lit[2], 0);   // red 0 never lights, thanks to the first threshold of 1
    EXPECT_EQ(lit[1], 33);  // thresholds 1, 4, 8 .. 128
    EXPECT_EQ(lit[0], 64);
    // Stored row 0, pixel 1 has threshold 32 x 4 = 128: green lit.
    EXPECT_EQ(px[3 + 1], 255);
    EXPECT_EQ(px[3 * 3 + 1], 0);  // threshold 160
}

TEST_F(Gdi, ResampleAndCropCopies)
{
    Dib src = MakeDib(4, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) SetRgb24(src.get(), x, y, uint32_t(0x100000 * (x + 1) + y));
    // sx = -10: the left part maps outside the source and keeps the fill.
    Dib r(ZuDib::ResampleCopy(14, 2, -10, 0, 14, 2, src.get()));
    ASSERT_TRUE(r);
    EXPECT_EQ(Rgb24(r.get(), 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb24(r.get(), 10, 0), 0x100000u);
    EXPECT_EQ(Rgb24(r.get(), 13, 1), 0x400001u);
    // Halving: every other pixel.
    Dib h(ZuDib::ResampleCopy(2, 1, 0, 0, 4, 2, src.get()));
    EXPECT_EQ(Rgb24(h.get(), 1, 0), 0x300000u);
    EXPECT_EQ(ZuDib::ResampleCopy(0, 1, 0, 0, 4, 2, src.get()), nullptr);
    EXPECT_EQ(ZuDib::ResampleCopy(2, 1, 5, 0, 4, 2, src.get()), nullptr);

    Dib c(ZuDib::CropCopy(src.get(), 1, 1, 2, 1));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->biWidth, 2);
    EXPECT_EQ(Rgb24(c.get(), 0, 0), 0x200001u);
    EXPECT_EQ(Rgb24(c.get(), 1, 0), 0x300001u);

    // 1- and 4-bit rows keep their bit and nibble fields.
    Dib m = MakeDib(10, 1, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    Px(m.get())[0] = 0b10110000;
    Px(m.get())[1] = 0b01000000;
    Dib mc(ZuDib::CropCopy(m.get(), 2, 0, 8, 1));
    EXPECT_EQ(Px(mc.get())[0], 0b11000001);
    Dib n = MakeDib(3, 1, 4, std::vector<RGBQUAD>(16));
    Px(n.get())[0] = 0x12;
    Px(n.get())[1] = 0x30;
    Dib nc(ZuDib::CropCopy(n.get(), 1, 0, 2, 1));
    EXPECT_EQ(Px(nc.get())[0], 0x23);
    Dib nr(ZuDib::ResampleCopy(4, 1, 1, 0, 4, 1, n.get()));  // the last column lies outside
    EXPECT_EQ(Px(nr.get())[0], 0x23);
    EXPECT_EQ(Px(nr.get())[1], 0xFF);
}

TEST_F(Gdi, DibsDrawWithOpacityAndTransparentColour)
{
    struct Case {
        int opacity;
        uint32_t transparent;
        uint32_t atRed;
        uint32_t atGreen;
    } cases[] = {
        {0, 0, 0xFF0000, 0x00FF00},          {255, 0, 0xFF0000, 0x00FF00}, {128, 0, 0xFF7F7F, 0x7FFF7F},
        {0, 0x01FF0000, 0x0000FF, 0x00FF00},  // red made transparent over blue
        {0, 0x00FF0000, 0xFF0000, 0x00FF00},  // no top byte: nothing transparent
    };
    Dib src = MakeDib(2, 1, 24);
    SetRgb24(src.get(), 0, 0, 0xFF0000);
    SetRgb24(src.get(), 1, 0, 0x00FF00);
    for (const Case& k : cases) {
        Canvas(8, 4);
        std::unique_ptr<Brush> under(gdi->CreateSolidBrush(k.transparent ? 0xFF0000FF : 0xFFFFFFFF));
        gdi->FillRectangleWith(under.get(), Rect{0, 0, 8, 4});
        ASSERT_EQ(gdi->DrawDib(src.get(), Rect{0, 0, 8, 4}, k.opacity, k.transparent), 1);
        EXPECT_TRUE(Near(At(1, 2), k.atRed, 3)) << k.opacity << " " << std::hex << At(1, 2);
        EXPECT_TRUE(Near(At(6, 2), k.atGreen, 3)) << k.opacity << " " << std::hex << At(6, 2);
    }
    EXPECT_EQ(gdi->DrawDib(nullptr, Rect{0, 0, 8, 4}, 0, 0), 0);
    Dib bad = MakeDib(2, 1, 8, std::vector<RGBQUAD>(4));
    bad->biClrUsed = 100000;  // a table that cannot be there
    EXPECT_EQ(gdi->DrawDib(bad.get(), Rect{0, 0, 8, 4}, 0, 0), 0);
    EXPECT_EQ(gdi->DrawDib(src.get(), Rect{0, 0, 0, 4}, 0, 0), 0);
}

// Pictures of 1, 4 and 8 bits, with a transparent colour or not, draw as
// their 24-bit copies do, reduced and enlarged, in every mode, whole and in
// bands.
TEST_F(Gdi, TableDibsDrawAsTheir24BitCopies)
{
    for (const int bpp : {1, 4, 8}) {
        ZuGdi::SetBandBytes(bpp == 4 ? 240 * 3 * 180 / 3 : 0);
        Dib indexed = dibtest::Make(240, 180, bpp, [bpp](int x, int y) {
            return uint32_t(((x / 3) * 7 + (y / 2) * 5 + ((x / 4) ^ y)) & ((1 << bpp) - 1));
        });
        ASSERT_TRUE(indexed);
        Dib wide = ZuDib::To24Bit(indexed.get(), 0);
        ASSERT_TRUE(wide);
        const RGBQUAD k = ZuDib::Colors(indexed.get())[1];
        // A keyed 1-bit sheet drops its paper instead: no key there.
        for (const uint32_t key : {0u, bpp == 1 ? 0u
                                                : 0x01000000u | uint32_t(k.rgbRed) << 16 |
                                                      uint32_t(k.rgbGreen) << 8 | k.rgbBlue}) {
            for (const int mode :
                 {InterpolationModeNearestNeighbor, InterpolationModeBilinear,
                  InterpolationModeHighQualityBilinear, InterpolationModeHighQualityBicubic}) {
                for (const Rect dest : {Rect{-5, 4, 96, 72}, Rect{3, -20, 600, 450}}) {
                    EXPECT_TRUE(DrawnBytes(indexed.get(), dest, mode, key) ==
                                DrawnBytes(wide.get(), dest, mode, key))
                        << bpp << " bits, key " << std::hex << key << std::dec << ", mode " << mode
                        << ", width " << dest.Width;
                }
            }
        }
    }
    ZuGdi::SetBandBytes(0);
}

// An opaque 32-bit picture with a transparent colour draws as its 24-bit
// copy does (the key compares whole opaque pixels), in every mode, reduced
// and enlarged; a pixel of that colour that is not opaque stays.
TEST_F(Gdi, Keyed32BitPicturesDrawAsTheir24BitCopies)
{
    auto colour = [](int x, int y) { return uint32_t(((x / 3) * 0x0B0D07 + (y / 2) * 0x070305) & 0xFFFFFF); };
    Dib deep = dibtest::Make(240, 180, 32, [&](int x, int y) { return 0xFF000000u | colour(x, y); });
    Dib wide = dibtest::Make(240, 180, 24, colour);
    ASSERT_TRUE(deep && wide);
    const uint32_t key = 0x01000000u | colour(30, 20);
    for (const int mode : {InterpolationModeNearestNeighbor, InterpolationModeBilinear,
                           InterpolationModeHighQualityBilinear, InterpolationModeHighQualityBicubic}) {
        for (const Rect dest : {Rect{-5, 4, 96, 72}, Rect{3, -20, 600, 450}}) {
            const std::vector<uint8_t> a = DrawnBytes(deep.get(), dest, mode, key);
            EXPECT_TRUE(!a.empty() && a == DrawnBytes(wide.get(), dest, mode, key))
                << "mode " << mode << ", width " << dest.Width;
        }
    }
    // Half-clear pixels of the key's colour are not the key: they blend.
    Dib half = dibtest::Make(4, 1, 32, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0x80FF0000u; });
    Canvas(4, 1);
    gdi->SetInterpolationMode(InterpolationModeNearestNeighbor);
    ASSERT_EQ(gdi->DrawDib(half.get(), Rect{0, 0, 4, 1}, 0, 0x01FF0000u), 1);
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
    EXPECT_TRUE(Near(At(3, 0), 0xFF7F7F, 2)) << std::hex << At(3, 0);
}

TEST_F(Gdi, MonoSheetTintedAndPaperDropped)
{
    // A 1-bit sheet: black ink (0) on white paper (1), a vertical line at x 4.
    Dib m = MakeDib(16, 16, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    for (int y = 0; y < 16; ++y) {
        uint8_t* row = Px(m.get()) + Stride(m.get()) * y;
        row[0] = 0xFF & ~0x08, row[1] = 0xFF;
    }
    for (int reduce : {1, 2}) {
        Canvas(16, 16);
        std::unique_ptr<Brush> blue(gdi->CreateSolidBrush(0xFF0000FF));
        gdi->FillRectangleWith(blue.get(), Rect{0, 0, 16, 16});
        const int size = 16 / reduce;
        ASSERT_EQ(gdi->DrawImageResampled(m.get(), Rect{0, 0, size, size}, 0, 0, 16, 16, 0, 0x01000000,
                                          RGB(255, 0, 0)),
                  1);
        // No white anywhere; the line is red (partly, after a reduction).
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) EXPECT_NE(At(x, y), 0xFFFFFFu) << reduce << " " << x << "," << y;
        const uint32_t line = At(4 / reduce, 8 / reduce);
        EXPECT_GT(int(line >> 16), reduce == 1 ? 250 : 100) << std::hex << line;
        EXPECT_EQ(At(10 / reduce, 8 / reduce), 0x0000FFu);
    }
}

TEST_F(Gdi, StrongReductionsGoThroughThePreScaledCopy)
{
    // Stripes one pixel wide reduced 8 times: the nearest-pixel copy keeps a
    // mix of both colours, which the filtering turns into grey everywhere.
    Dib src = MakeDib(64, 64, 24);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) SetRgb24(src.get(), x, y, (x % 2) ? 0 : 0xFFFFFF);
    Canvas(8, 8);
    ASSERT_EQ(gdi->DrawImageResampled(src.get(), Rect{0, 0, 8, 8}, 0, 0, 64, 64, 0, 0, 0), 1);
    for (int x = 0; x < 8; ++x) {
        const int v = int(At(x, 4) & 0xFF);
        EXPECT_GT(v, 30) << x;
        EXPECT_LT(v, 225) << x;
    }
    // Crop of a part: only that part shows.
    Dib two = MakeDib(4, 1, 24);
    SetRgb24(two.get(), 0, 0, 0xFF0000);
    SetRgb24(two.get(), 1, 0, 0xFF0000);
    SetRgb24(two.get(), 2, 0, 0x00FF00);
    SetRgb24(two.get(), 3, 0, 0x00FF00);
    Canvas(8, 2);
    ASSERT_EQ(gdi->DrawImageResampled(two.get(), Rect{0, 0, 8, 2}, 2, 0, 2, 1, 0, 0, 0), 1);
    EXPECT_TRUE(Near(At(1, 1), 0x00FF00, 4)) << std::hex << At(1, 1);
    EXPECT_TRUE(Near(At(6, 1), 0x00FF00, 4));
}

// Turned, a large DIB is sampled straight from its rows too, with no
// pre-shrunk copy: one-pixel columns shrunk four times and turned 30
// degrees come within 12 of QPainter turning the whole picture with its
// smooth transform (which places turned samples to a sixteenth of a pixel;
// a nearest-pixel copy first would drop every fourth column and change the
// mix by far more).
TEST_F(Gdi, TurnedDibsAreSampledStraight)
{
    Dib src = MakeDib(256, 192, 24);
    QImage picture(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t c = x % 2 ? 0x000000u : uint32_t(0xFF00FF | (y & 0xFF) << 8);
            SetRgb24(src.get(), x, y, c);
            picture.setPixel(x, y, 0xFF000000u | c);
        }
    Canvas(64, 48);
    gdi->SetInterpolationMode(InterpolationModeBilinear);
    gdi->RotateAt(30, 32, 24, MatrixOrderPrepend);
    ASSERT_EQ(gdi->DrawDib(src.get(), Rect{0, 0, 64, 48}, 0, 0), 1);
    QImage qt(64, 48, QImage::Format_RGB32);
    qt.fill(Qt::white);
    {
        QPainter p(&qt);
        p.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        p.translate(32, 24);
        p.rotate(30);
        p.translate(-32, -24);
        p.drawImage(QRectF(0, 0, 64, 48), picture);
    }
    int compared = 0;
    for (int y = 1; y < 47; ++y)
        for (int x = 1; x < 63; ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) inside &= qt.pixel(x + dx, y + dy) != 0xFFFFFFFFu;
            if (!inside) continue;
            ++compared;
            EXPECT_TRUE(Near(At(x, y), qt.pixel(x, y) & 0xFFFFFFu, 12))
                << x << "," << y << std::hex << " " << At(x, y) << " " << qt.pixel(x, y);
        }
    EXPECT_GT(compared, 1000);
}

TEST_F(Gdi, PrimitivesAndOffsetLines)
{
    Canvas(40, 40);
    gdi->SetSmoothingMode(SmoothingModeNone);
    std::unique_ptr<Pen> pen(gdi->CreatePen(0xFF000000, 1, 0x200));
    EXPECT_EQ(gdi->DrawLines(nullptr, 0), 0);  // no current pen
    gdi->SetPen(pen.get());
    const POINT one[] = {{5, 5}};
    EXPECT_EQ(gdi->DrawLines(one, 1), 0);
    EXPECT_NE(gdi->GetLastStatus(), 0);

    // A square ring whose inward offset would swallow it: the square itself.
    const POINT sq[] = {{10, 10}, {14, 10}, {14, 14}, {10, 14}, {10, 10}};
    ASSERT_EQ(gdi->DrawOffsetLines(pen.get(), sq, 5, 5.0), 1);
    EXPECT_EQ(At(12, 10), 0x000000u);
    // An open line shifted by 3 to the side: drawn there, not on itself.
    const POINT line[] = {{5, 30}, {35, 30}};
    ASSERT_EQ(gdi->DrawOffsetLines(pen.get(), line, 2, 3.0), 1);
    EXPECT_EQ(At(20, 30), 0xFFFFFFu);
    const bool above = At(20, 27) == 0 || At(20, 26) == 0;
    const bool below = At(20, 33) == 0 || At(20, 32) == 0;
    EXPECT_TRUE(above != below);

    // Clip to a polygon, then fill everything.
    std::unique_ptr<Brush> red(gdi->CreateSolidBrush(0xFFFF0000));
    const POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    ASSERT_EQ(gdi->SetClipPolygon(tri, 3, CombineModeReplace), 1);
    gdi->FillRectangleWith(red.get(), Rect{0, 0, 40, 40});
    EXPECT_EQ(At(3, 3), 0xFF0000u);
    EXPECT_EQ(At(30, 3), 0xFFFFFFu);
    gdi->ResetClip();

    // A rotated world transform moves the drawing.
    gdi->RotateAt(90, 20, 20, MatrixOrderPrepend);
    gdi->FillRectangleWith(red.get(), Rect{30, 19, 5, 2});
    gdi->ResetTransform();
    EXPECT_EQ(At(20, 32), 0xFF0000u);
}

TEST_F(Gdi, BandedDrawingLeavesNoSeams)
{
    // 10,000 x 8,000 at 3 bytes a pixel is two bands of the default budget.
    EXPECT_EQ(int64_t(10000) * 3 * 8000 / ZuGdi::GetBandBytes() + 1, 2);
    Dib src = MakeDib(40, 60, 24);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x) SetRgb24(src.get(), x, y, uint32_t((x * 6) << 16 | (y * 4) << 8 | 90));
    std::vector<uint32_t> whole, banded;
    for (int64_t budget : {int64_t(1) << 27, int64_t(40 * 3 * 60 / 5)}) {
        ZuGdi::SetBandBytes(budget);
        Canvas(20, 30);  // halved: each band is filtered with its overlap
        ASSERT_EQ(gdi->DrawDibBanded(src.get(), Px(src.get()), Rect{0, 0, 20, 30}, 0, 0, 40, 60, 0, 0, 0), 1);
        auto& out = budget == (int64_t(1) << 27) ? whole : banded;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x) out.push_back(At(x, y));
    }
    ZuGdi::SetBandBytes(0);
    ASSERT_EQ(whole.size(), banded.size());
    for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_TRUE(Near(whole[i], banded[i], 8)) << i << std::hex << " " << whole[i] << " " << banded[i];
}

TEST_F(Gdi, MagnifiedHatchesKeepTheirLinesWide)
{
    Canvas(4, 4);
    PolBrush b;
    b.Pattern = 6;  // HORIZONTAL
    b.Color = RGB(0, 0, 0);
    std::unique_ptr<Brush> big(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 3.0));
    ASSERT_EQ(big->GetType(), BrushTypeTextureFill);
    const QImage tex =
        static_cast<TextureBrush*>(big.get())->Texture().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(tex.size(), QSize(96, 96));
    // One line every 8 tile rows, 3 pixels wide after the enlargement.
    EXPECT_EQ(tex.pixel(5, 0), 0xFF000000u);
    EXPECT_EQ(tex.pixel(5, 2), 0xFF000000u);
    EXPECT_EQ(tex.pixel(5, 3), 0xFFFFFFFFu);
    EXPECT_EQ(tex.pixel(5, 24), 0xFF000000u);
    // TRANSPARENT: the white of the tile goes.
    b.Mode = 1;
    std::unique_ptr<Brush> clear(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 3.0));
    const QImage t2 =
        static_cast<TextureBrush*>(clear.get())->Texture().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(t2.pixel(5, 3)), 0);
    EXPECT_EQ(t2.pixel(5, 1), 0xFF000000u);
    // Scale 1: the plain hatch.
    std::unique_ptr<Brush> plain(gdi->CreateBrushFromStyle(b, 0, nullptr, 0, nullptr, 1.2));
    EXPECT_EQ(plain->GetType(), BrushTypeHatchFill);
}

TEST_F(Gdi, DeviceBitmapsDrawAtOneToOneAndStaySelected)
{
    Canvas(10, 10);
    CDC screen;
    std::unique_ptr<CDC> mem = CDC::CompatibleWith(&screen);
    HBITMAP bmp = CreateCompatibleBitmap(&screen, 4, 4);
    HBITMAP old = mem->SelectObject(bmp);
    mem->FillSolidRect(RECT{0, 0, 4, 4}, RGB(0, 128, 0));
    ASSERT_EQ(gdi->DrawDcBitmap(Rect{2, 2, 4, 4}, mem.get(), 0, 0, 0), 1);
    EXPECT_EQ(At(3, 3), 0x008000u);
    EXPECT_EQ(At(7, 7), 0xFFFFFFu);
    EXPECT_EQ(mem->GetCurrentBitmap(), bmp);
    mem->SelectObject(old);
    DeleteObject(bmp);
}

namespace {

// A metafile written by libuemf (an independent EMF writer): a 100 x 50 mm
// frame on a 100-dpi reference device, its left half filled green.
QByteArray GreenLeftHalfEmf()
{
    EmfTestWriter e(10000, 5000, sizel_set(1000, 500), sizel_set(254, 127), 2);
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, U_RGB(0, 128, 0), 0)));
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
    e.Add(U_EMRRECTANGLE_set(rectl_set(point32_set(0, 0), point32_set(197, 197))));
    return e.Bytes();
}

}  // namespace

TEST_F(Gdi, MetafilesOverACallersHandle)
{
    HENHMETAFILE emf = SetEnhMetaFileBits(GreenLeftHalfEmf());
    ASSERT_TRUE(emf);
    MetafileHeader header;
    ASSERT_EQ(ZuGdi::GetMetafileHeader(emf, &header), 1);
    EXPECT_TRUE(header.IsEmf());
    EXPECT_FALSE(header.IsEmfPlusOnly());
    EXPECT_EQ(ZuGdi::GetMetafileHeader(nullptr, &header), 0);

    Canvas(40, 20);
    Metafile* mf = gdi->CreateMetafile(emf);
    ASSERT_TRUE(mf);
    ASSERT_EQ(gdi->DrawImageRect(mf, 0, 0, 40, 20), 1);
    EXPECT_TRUE(Near(At(5, 10), 0x008000u, 8));
    EXPECT_TRUE(Near(At(35, 10), 0xFFFFFFu, 8));
    delete mf;
    // The handle is still the caller's and whole.
    EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), UINT(GreenLeftHalfEmf().size()));
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
    EXPECT_EQ(gdi->CreateMetafile(nullptr), nullptr);
}

TEST_F(Gdi, ImageFilesRefuseMetafiles)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("picture.emf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GreenLeftHalfEmf());
    f.close();
    int w = -1;
    EXPECT_EQ(ZuGdiManager::GetInstance()->LoadImageFile(f.fileName(), &w, nullptr, nullptr), nullptr);
    EXPECT_EQ(w, -1);
}
