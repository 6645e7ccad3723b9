#include "common/sym/arc_arrow.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/gfx/testing/fresh_gdi_test.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr COLORREF kGrey = RGB(200, 200, 200);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kSide = 160;
constexpr double kTip = 80;   // the tip sits in the middle of the canvas
constexpr double kSize = 40;  // head size
constexpr double kWidth = 3;  // stroke width

bool Near(COLORREF a, COLORREF b, int tol)
{
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tol &&
           std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tol &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tol;
}

// A grey canvas (so that white fills show) with a device context on it and,
// for the smooth back end, a drawing object over that context.
class Canvas {
public:
    explicit Canvas(bool smooth) : image_(kSide, kSide, QImage::Format_RGB32)
    {
        image_.fill(QColor(200, 200, 200));
        dc_ = CDC::FromImage(&image_);
        if (smooth) gdi_.reset(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
    }
    CDC* Dc() { return dc_.get(); }
    ZuGdi* Gdi() { return gdi_.get(); }
    COLORREF At(double x, double y)
    {
        if (gdi_) gdi_->Flush();
        return dc_->GetPixel(int(std::floor(x)), int(std::floor(y)));
    }
    int CountNot(COLORREF c)
    {
        int n = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) n += At(x, y) != c;
        return n;
    }

private:
    QImage image_;
    std::unique_ptr<CDC> dc_;
    std::unique_ptr<ZuGdi> gdi_;
};

class ArcArrowTest : public FreshGdiTest {
protected:
    void SetUp() override
    {
        FreshGdiTest::SetUp();
        // Lines go through the drawing object only when the manager says so.
        ZuGdiManager::GetInstance()->LineDraw = 1;
    }
};

// ---------------------------------------------------------------- values

TEST_F(ArcArrowTest, ValidKindsAreExactlyTheDrawnOnes)
{
    std::string valid;
    for (int k = -1; k <= 110; ++k)
        if (ArcArrow::IsValidKind(k)) valid += std::to_string(k) + ' ';
    EXPECT_EQ(valid,
              "0 1 2 3 4 5 6 7 11 12 13 14 21 22 23 24 25 26 27 28 31 32 33 34 35 36 37 38 39 40 41 42 43 ");
}

TEST_F(ArcArrowTest, ConstructorSplitsColourAndRoundsWidth)
{
    struct Case {
        int kind;
        uint32_t colour;
        double width;
        int wantKind, wantAlpha;
        COLORREF wantColour;
        int wantWidth;
    } cases[] = {
        {105, 0x80112233u, 0.5, 5, 128, 0x112233, 1},
        {2, 0x00FF0000u, 2.4, 2, 0, 0xFF0000, 2},
        {243, 0xFF000001u, 2.5, 43, 255, 0x000001, 3},
        {1, 0, -1.5, 1, 0, 0, -2},
    };
    for (const Case& c : cases) {
        const ArcArrow a(c.kind, c.colour, c.width);
        EXPECT_EQ(a.GetKind(), c.wantKind) << c.kind;
        EXPECT_EQ(a.GetAlpha(), c.wantAlpha) << c.kind;
        EXPECT_EQ(a.GetColor(), c.wantColour) << c.kind;
        EXPECT_EQ(a.GetRoundedWidth(), c.wantWidth) << c.kind;
    }
}

// ---------------------------------------------------------------- pictures

enum Expect { Ink, Paper, White };

// A probe in the tip's frame: `along` the segment's direction u (negative
// is behind the tip), `across` along n = (uy, -ux), the side of the barb PA.
struct Probe {
    double along;
    double across;
    Expect expect;
};

struct PictureCase {
    const char* name;
    std::vector<int> kinds;  // kinds that must look the same at these probes
    std::vector<Probe> probes;
};

// Size 40: the wide head's barbs lie 37.6 behind the tip and 13.7 to each
// side (the bar's half length; the dot's radius is 0.6 of it, 8.2); the
// narrow head's 39.5 behind and 6.6 to the side.
const PictureCase kPictures[] = {
    {"V head strokes, open between",
     {1, 11, 21, 25},
     {{-18.8, 6.8, Ink}, {-18.8, -6.8, Ink}, {-25, 0, Paper}}},
    {"triangle filled",
     {2, 12, 22, 26},
     {{-25, 0, Ink}, {-25, 12, Paper}, {-25, -12, Paper}, {-45, 0, Paper}}},
    {"half head A on the PA side", {3, 13, 23, 27}, {{-25, 4, Ink}, {-25, -4, Paper}, {-25, 12, Paper}}},
    {"half head B on the PB side", {4, 14, 24, 28}, {{-25, -4, Ink}, {-25, 4, Paper}, {-25, -12, Paper}}},
    {"bar alone", {5, 105}, {{0, 10, Ink}, {0, -10, Ink}, {0, 17, Paper}, {0, -17, Paper}, {-5, 0, Paper}}},
    {"bar after a head", {11, 12, 13, 14}, {{0, 10, Ink}, {0, -10, Ink}, {0, 17, Paper}, {0, -17, Paper}}},
    {"dot alone", {6}, {{0, 0, Ink}, {0, 6, Ink}, {0, -6, Ink}, {0, 11, Paper}, {-11, 0, Paper}}},
    {"dot after a head",
     {21, 22, 23, 24},
     {{0, 0, Ink}, {0, 6, Ink}, {0, -6, Ink}, {0, 11, Paper}, {11, 0, Paper}}},
    {"half disc alone", {7}, {{10, 0, Ink}, {5, 15, Ink}, {5, -15, Ink}, {-5, 0, Paper}, {24, 0, Paper}}},
    {"half disc after a head", {25, 26, 27, 28}, {{10, 0, Ink}, {5, 15, Ink}, {24, 0, Paper}}},
    {"forward arc", {31}, {{0, 0, Ink}, {-20, 20, Ink}, {-20, -20, Ink}, {-20, 0, Paper}, {-5, 0, Paper}}},
    {"rear arc", {32}, {{0, 0, Ink}, {20, 20, Ink}, {20, -20, Ink}, {20, 0, Paper}, {5, 0, Paper}}},
    {"narrow triangle white", {33}, {{-30, 0, White}, {-39, 0, Ink}, {-30, 10, Paper}}},
    {"narrow triangle filled", {38}, {{-30, 0, Ink}, {-30, 10, Paper}, {-45, 0, Paper}}},
    {"narrow triangle outline", {43}, {{-30, 0, Paper}, {-39, 0, Ink}, {-30, 10, Paper}}},
    {"narrow V head", {41}, {{-19.7, 3.3, Ink}, {-19.7, -3.3, Ink}, {-30, 0, Paper}, {-39, 0, Paper}}},
    {"square white", {34}, {{-20, 0, White}, {-40, 0, Ink}, {-20, 20, Ink}, {5, 0, Paper}, {-20, 25, Paper}}},
    {"square filled",
     {37},
     {{-20, 0, Ink}, {-38, 18, Ink}, {5, 0, Paper}, {-20, 25, Paper}, {-45, 0, Paper}}},
    {"circle white", {35}, {{0, 0, White}, {0, 20, Ink}, {-20, 0, Ink}, {0, 25, Paper}}},
    {"circle outline", {36}, {{0, 0, Paper}, {0, 20, Ink}, {20, 0, Ink}, {0, 25, Paper}}},
    {"circle filled", {39}, {{0, 0, Ink}, {0, 16, Ink}, {-16, 0, Ink}, {0, 24, Paper}}},
    {"S-curve", {40}, {{0, 0, Ink}, {28, 28, Ink}, {-28, -28, Ink}, {-10, 10, Paper}, {10, -10, Paper}}},
    {"slash", {42}, {{14, 14, Ink}, {-14, -14, Ink}, {0, 0, Ink}, {14, -14, Paper}, {-14, 14, Paper}}},
};

struct Direction {
    const char* name;
    double dx, dy;  // the segment from start to tip, length 60
};
const Direction kDirections[] = {{"east", 60, 0}, {"north-west", -36, -48}, {"south-west", -48, 36}};

std::string Show(COLORREF c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", unsigned(c));
    return buf;
}

bool Matches(COLORREF got, Expect e)
{
    switch (e) {
        case Ink:
            return Near(got, kBlue, 40);
        case Paper:
            return Near(got, kGrey, 20);
        case White:
            return Near(got, kWhite, 20);
    }
    return false;
}

class ArcArrowPicture : public ArcArrowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ArcArrowPicture, EveryKindAtItsComputedPositions)
{
    const bool smooth = GetParam();
    for (const PictureCase& pc : kPictures)
        for (int kind : pc.kinds)
            for (const Direction& d : kDirections) {
                Canvas canvas(smooth);
                ArcArrow arrow(kind, kBlue, kWidth);
                arrow.SetGdi(canvas.Gdi());
                arrow.Draw(canvas.Dc(), kSize, kTip - d.dx, kTip - d.dy, kTip, kTip, 0, 0);
                const double len = std::hypot(d.dx, d.dy);
                const double ux = d.dx / len, uy = d.dy / len;
                for (const Probe& p : pc.probes) {
                    const double x = kTip + p.along * ux + p.across * uy;
                    const double y = kTip + p.along * uy - p.across * ux;
                    const COLORREF got = canvas.At(x, y);
                    EXPECT_TRUE(Matches(got, p.expect))
                        << pc.name << ", kind " << kind << ", " << d.name << ", probe (" << p.along << ", "
                        << p.across << ") at (" << x << ", " << y << "): " << Show(got);
                }
            }
}

TEST_P(ArcArrowPicture, KindsWithoutGlyphDrawNothing)
{
    for (int kind : {0, 8, 10, 15, 20, 29, 30, 44, 99, 100, -5}) {
        Canvas canvas(GetParam());
        ArcArrow arrow(kind, kBlue, kWidth);
        arrow.SetGdi(canvas.Gdi());
        arrow.Draw(canvas.Dc(), kSize, 20, 80, 80, 80, 0, 0);
        EXPECT_EQ(canvas.CountNot(kGrey), 0) << kind;
    }
}

TEST_P(ArcArrowPicture, ShiftMovesTheGlyphTowardsTheStart)
{
    struct Case {
        double shift;
        double inkX;    // where the dot now is
        double paperX;  // where it was
    } cases[] = {{10, 70, 80}, {-10, 90, 80}, {0, 80, 95}};
    for (const Case& c : cases) {
        Canvas canvas(GetParam());
        ArcArrow arrow(6, kBlue, kWidth);
        arrow.SetGdi(canvas.Gdi());
        arrow.Draw(canvas.Dc(), kSize, 20, 80, 80, 80, 0, c.shift);
        EXPECT_TRUE(Matches(canvas.At(c.inkX, 80), Ink)) << c.shift;
        EXPECT_TRUE(Matches(canvas.At(c.paperX, 80), Paper)) << c.shift;
    }
}

TEST_P(ArcArrowPicture, ZeroLengthSegmentsStayHarmless)
{
    // No direction: the kinds that need one draw nothing; the others draw
    // around the tip and nothing invalid reaches the context.
    for (int kind = 0; kind < 44; ++kind) {
        if (!ArcArrow::IsValidKind(kind)) continue;
        Canvas canvas(GetParam());
        ArcArrow arrow(kind, kBlue, kWidth);
        arrow.SetGdi(canvas.Gdi());
        arrow.Draw(canvas.Dc(), kSize, 80, 80, 80, 80, 0, 5);
        const bool needsDirection =
            kind == 31 || kind == 32 || kind == 34 || kind == 37 || kind == 40 || kind == 42;
        if (needsDirection) {
            EXPECT_EQ(canvas.CountNot(kGrey), 0) << kind;
        }
    }
    for (double bad : {double(NAN), double(INFINITY), 1e300}) {
        Canvas canvas(GetParam());
        ArcArrow arrow(22, kBlue, kWidth);
        arrow.SetGdi(canvas.Gdi());
        arrow.Draw(canvas.Dc(), kSize, bad, 80, 80, 80, 0, 0);
        arrow.Draw(canvas.Dc(), bad, 20, 80, 80, 80, 0, 0);
        arrow.Draw(canvas.Dc(), kSize, 20, 80, 80, 80, 0, bad);
        EXPECT_EQ(canvas.CountNot(kGrey), 0) << bad;
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ArcArrowPicture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Smooth" : "Gdi");
                         });

// The bar is max(rounded width, 2) pixels thick along the line.
TEST_F(ArcArrowTest, BarThicknessFollowsTheRoundedWidth)
{
    struct Case {
        double width;
        int thickness;
    } cases[] = {{1, 2}, {2.4, 2}, {0.5, 2}, {6.4, 6}};
    for (const Case& c : cases) {
        Canvas canvas(false);
        ArcArrow(5, kBlue, c.width).Draw(canvas.Dc(), kSize, 20, 80, 80, 80, 0, 0);
        int n = 0;
        for (int x = 60; x < 100; ++x) n += canvas.At(x, 85) == kBlue;
        EXPECT_EQ(n, c.thickness) << c.width;
    }
}

// Through GDI+ the head takes the alpha of the colour's top byte; the dot
// stays opaque; GDI ignores alpha; alpha 0 is opaque.
TEST_F(ArcArrowTest, AlphaReachesTheSmoothHeadButNotTheDot)
{
    struct Case {
        bool smooth;
        uint32_t alpha;
        bool headBlended;
    } cases[] = {{true, 128, true}, {true, 0, false}, {true, 255, false}, {false, 128, false}};
    for (const Case& c : cases) {
        Canvas canvas(c.smooth);
        ArcArrow arrow(22, c.alpha << 24 | kBlue, kWidth);
        arrow.SetGdi(canvas.Gdi());
        arrow.Draw(canvas.Dc(), kSize, 20, 80, 80, 80, 0, 0);
        const COLORREF head = canvas.At(55, 80);
        if (c.headBlended)
            EXPECT_TRUE(Near(head, RGB(100, 100, 227), 6)) << Show(head);
        else
            EXPECT_EQ(head, kBlue) << c.alpha << (c.smooth ? " smooth" : " gdi");
        EXPECT_EQ(canvas.At(80, 80), kBlue) << c.alpha;
    }
}

// With lines switched off in the manager the arrow stays on GDI even with a
// drawing object: the GDI dot has hard edges, so a pixel on its rim is
// either the colour or the paper, never a blend.
TEST_F(ArcArrowTest, LinesSwitchedOffKeepGdi)
{
    for (int lineDraw : {1, 0}) {
        ZuGdiManager::GetInstance()->LineDraw = lineDraw;
        Canvas canvas(true);
        ArcArrow arrow(39, kBlue, kWidth);
        arrow.SetGdi(canvas.Gdi());
        arrow.Draw(canvas.Dc(), 41, 20, 80, 80, 80, 0, 0);
        int blended = 0;
        for (int y = 50; y < 110; ++y)
            for (int x = 50; x < 110; ++x) {
                const COLORREF c = canvas.At(x, y);
                blended += c != kBlue && c != kGrey;
            }
        if (lineDraw)
            EXPECT_GT(blended, 0);
        else
            EXPECT_EQ(blended, 0);
    }
}

}  // namespace
