/*
 * Paints ground control points into a small image and reads the pixels back: code 1991 has to give
 * the symbols, selection boxes and oblique grid lines, code 1992 the text labels. The fixture
 * prepares a layer and a palette, Add appends points, Paint runs one pass, and the counting
 * helpers examine rectangles of the result. The passes share one image that Paint does not clear,
 * so a test fills it white before a picture that must stand alone. Label wording is checked by
 * calling GcpLabelText directly, with no painting.
 */
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/paint/gcp_labels.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/arc_layer.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"

namespace {

using paint_testing::PlainPen;
using paint_testing::Rgb;

// COLORREF keeps red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue; Rgb() converts
// before a comparison with image pixels.
constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

struct Painter : QemPaint {
    using QemPaint::DrawGcpMarkers;
};

// Control points on the current layer, one map unit to the pixel about
// (0, 0); symbol 311 a red 10-pixel square, box pen 101 blue, grid pen
// 143 green.
class GcpMarkerTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("sheet"));
        auto* palette = new RenderParams;
        const ArcPen pens[] = {PlainPen(101, kBlue, 0.3f), PlainPen(143, kGreen, 0.3f)};
        palette->AddArcPens(pens, 2, false);
        // The scale is millimetres per pixel at 96 dpi, 25.4 / 96 = about 0.265, so one pattern
        // unit comes out as one pixel.
        PntPat mark =
            StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(kRed)}, float(1 / (96 / 25.4)));
        mark.Range0 = mark.Range1 = 311;
        // The middle of the 10-unit square, so that the symbol is centred on its point and the
        // pixel at the point itself is red.
        mark.Spot = {5, 5};
        palette->AddPntPats(&mark, 1, false);
        project_.SetSystemPaletteObject(palette);
    }
    void Add(double x, double y, uint8_t kind, uint32_t flag, _FPOINT r = {}, double w = 0)
    {
        // Points are numbered from 1: the new index is the used count plus one, and the count is
        // raised only once the record is filled.
        const int32_t i = layer_->GetUsedCount(8) + 1;
        ASSERT_TRUE(layer_->ReserveNrmPnts(i));
        LayerNrmPnt* p = layer_->GetNrmPnt(i, 1);
        p->status = 1, p->kind = kind, p->flag = flag, p->P = _FPOINT(x, y), p->R = r, p->W = w;
        ASSERT_TRUE(layer_->SetUsedCount(8, i));
    }
    void Paint(int code, int redraw = 0, int dpi = 96)
    {
        // A new painter for each call, so neither the resolution nor the redraw option carries
        // over to the next one.
        Painter paint;
        BindCentred(paint);
        paint.SetResolution(dpi);
        paint.SetDrawOption(redraw);
        paint.DrawGcpMarkers(code);
    }
    int Count(QRgb colour, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += image_.pixel(x, y) == colour;
        return n;
    }
    // Text is smoothed: pixels close to the colour.
    int CountNear(QRgb c, int x0, int y0, int x1, int y1) const
    {
        return paint_testing::CountNear(image_, c, x0, y0, x1, y1);
    }
    int Inked(int x0, int y0, int x1, int y1) const
    {
        // Both corners belong to the rectangle, hence the + 1; whatever is not pure white counts,
        // smoothed edges included.
        return (x1 - x0 + 1) * (y1 - y0 + 1) - Count(qRgb(255, 255, 255), x0, y0, x1, y1);
    }

    QemLayer* layer_ = nullptr;
};

TEST_F(GcpMarkerTest, SymbolsBoxesAndThePartialRedrawFilter)
{
    Paint(1991);
    Paint(1992);
    EXPECT_EQ(Inked(0, 0, 199, 99), 0) << "a layer without control points";

    // Map y runs up and image y down from the centre pixel (100, 50): (-60, 0) lands on pixel (40,
    // 50) and (0, 30) on (100, 20).
    Add(-60, 0, 1, 0);                    // plain
    Add(0, 0, 1, 0x2);                    // never drawn
    Add(60, 0, 1, 0x1);                   // selected
    Add(0, 30, 1, 0x20000 | 0x20000000);  // selected, kept in a partial redraw
    Paint(1991);
    EXPECT_EQ(image_.pixel(40, 50), Rgb(kRed));
    EXPECT_EQ(Inked(90, 40, 110, 60), 0) << "flag 0x2";
    EXPECT_EQ(image_.pixel(160, 50), Rgb(kRed));
    EXPECT_GT(Count(Rgb(kBlue), 150, 40, 170, 60), 10) << "the selected point's box";
    EXPECT_EQ(Count(Rgb(kBlue), 30, 40, 50, 60), 0);
    EXPECT_GT(Count(Rgb(kBlue), 90, 10, 110, 30), 10);
    // No oblique grid: no lines and no second, smaller symbol.
    EXPECT_EQ(Count(Rgb(kGreen), 0, 0, 199, 99), 0);

    image_.fill(Qt::white);
    Paint(1991, 1);
    EXPECT_EQ(Inked(30, 40, 50, 60), 0) << "partial redraw: only flagged points";
    EXPECT_EQ(image_.pixel(100, 20), Rgb(kRed));
    image_.fill(Qt::white);
    Paint(1992, 1);
    EXPECT_EQ(Inked(40, 50, 90, 70), 0);
    EXPECT_GT(Inked(100, 20, 199, 40), 5);
}

TEST_F(GcpMarkerTest, LabelsAndTheirSwitch)
{
    // Lands on pixel (20, 30), the upper left corner of the area searched for text below.
    Add(-80, 20, 1, 0, _FPOINT(1.5, 2.25, 0), 1);
    Paint(1992);
    EXPECT_GT(CountNear(Rgb(0x800000), 20, 30, 199, 50), 5) << "navy labels at the point's lower right";
    EXPECT_EQ(Inked(0, 0, 199, 28), 0);

    ZuProfile::WriteColor(QStringLiteral("SystemEnvMgr"), QStringLiteral("GCPTextColor"), kRed);
    image_.fill(Qt::white);
    Paint(1992);
    EXPECT_GT(CountNear(Rgb(kRed), 20, 30, 199, 50), 5);
    EXPECT_EQ(CountNear(Rgb(0x800000), 20, 30, 199, 50), 0);

    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("GCPDispMask"), 1);
    image_.fill(Qt::white);
    Paint(1992);
    EXPECT_EQ(Inked(0, 0, 199, 99), 0) << "GCPDispMask 1 hides the labels";
    Paint(1991);
    EXPECT_EQ(image_.pixel(20, 30), Rgb(kRed)) << "and keeps the symbols";
}

TEST_F(GcpMarkerTest, LabelTextsByKind)
{
    // A W of -3 is written as a corner name that depends on the system language, while -7 stays a
    // number.
    const QString corner = ZuSys::IsJapanese() ? QStringLiteral("右上") : QStringLiteral("RT");
    const _FPOINT r(139.5, 35.25, 12.5);
    struct Case {
        uint8_t kind;
        double w;
        int decimals;
        QString text;
    } cases[] = {
        {2, -3, 0,
         QString::fromUtf16(ZuStr::FormatLatLon(139.5, 35.25, 1)) + QStringLiteral(" 12.5 (") + corner + ")"},
        {2, 0.5, 2, QStringLiteral("35.25 139.5 12.5 [0.5]")},
        {1, -3, 0, QStringLiteral("35.25 139.5 12.5 (") + corner + ")"},
        {3, 2.1254, 0, QStringLiteral("139.5 35.25 12.5 (2.125)")},
        {4, 0, 0, QStringLiteral("斜方眼X=35.25")},
        {5, 0, 0, QStringLiteral("斜方眼Y=139.5")},
        {1, -7, 0, QStringLiteral("35.25 139.5 12.5 (-7)")},
    };
    for (const Case& c : cases) {
        LayerNrmPnt p;
        p.kind = c.kind, p.R = r, p.W = c.w;
        EXPECT_EQ(GcpLabelText(p, c.decimals), c.text) << int(c.kind) << " " << c.w;
    }
}

TEST_F(GcpMarkerTest, TheObliqueGridJoinsItsLinesAndMarksTheOtherPoints)
{
    // These two share kind 4 and the value 100, so they are joined along image row 20, from x = 20
    // to 180.
    Add(-80, 30, 4, 0, _FPOINT(0, 100));
    Add(80, 30, 4, 0, _FPOINT(0, 100));
    Add(-80, -30, 5, 0, _FPOINT(7, 0));
    Add(-20, -30, 4, 0, _FPOINT(0, 200));  // alone on its line
    Add(60, -30, 1, 0);
    Paint(1991);
    // Smoothed when the anti-aliased surface is on: colours near the pen's.
    EXPECT_GT(CountNear(Rgb(kGreen), 95, 18, 105, 22), 5) << "the line of R1 = 100";
    EXPECT_EQ(CountNear(Rgb(kGreen), 0, 75, 199, 85), 0) << "a line needs two points";
    EXPECT_EQ(image_.pixel(160, 80), Rgb(kRed)) << "the ordinary point's symbol";

    // At a printer's resolution the 0.3 mm grid pen is as wide on paper.
    auto rows = [&] {
        // Counts the green pixels down column 100, which is the thickness of the line at row 20.
        int n = 0;
        for (int y = 10; y <= 30; ++y) n += CountNear(Rgb(kGreen), 100, y, 100, y);
        return n;
    };
    // Must be taken before the fill wipes the 96 dpi picture. The pen's 0.3 mm is about 1.1 pixels
    // there and 3.4 at 288 dpi, hence at least two more rows.
    const int screen = rows();
    image_.fill(Qt::white);
    Paint(1991, 0, 288);
    EXPECT_GE(rows(), screen + 2);
}

}  // namespace
