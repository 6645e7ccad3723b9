/*
 * Calls the overlay passes one at a time on a 200 by 100 pixel image and checks single pixels or
 * counts of a colour. The fixture gives the current layer a frame, fills a system palette with
 * plain styles and binds a painter. Calling Bind again wipes the image and starts with a new
 * painter, so a test must then set its marks or overlays anew. Changes to the palette or the layer
 * outlast Bind and carry over to the later steps of the same test.
 */
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/arc_layer.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"

namespace {

using paint_testing::PlainPen;
using paint_testing::Rgb;

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kMagenta = 0xFF00FF;

struct Painter : QemPaint {
    using QemPaint::DrawLayerFrame;
    using QemPaint::DrawNumberedPoints;
    using QemPaint::DrawOverlayAreas;
    using QemPaint::DrawOverlayPolygon;
    using QemPaint::DrawOverlayPolyline;
};

// One map unit to the pixel about (0, 0): map (x, y) is device
// (x + 100, 50 - y). The system palette holds square mark 301 (red, 10 px),
// 302 (green), frame pens 141 (blue) and 142 (red), overlay pen 103
// (green) and brush 201 (magenta), each drawn through GDI at exact colours.
class MarkerPassTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("chart"));
        CoordInfoRecord frame;
        frame.Type = CoordInfo::kPlane;
        // Corners at x -60 and 60, y -30 and 30 put the frame at device columns 40 and 160 and
        // rows 20 and 80, where the frame test looks.
        frame.RectQP[0] = {-60, -30};
        frame.RectQP[1] = {-60, 30};
        frame.RectQP[2] = {60, 30};
        frame.RectQP[3] = {60, -30};
        frame.RectScaleDenomi = 25000;
        layer_->SetRecord(frame);
        layer_->Recalc();
        palette_ = new RenderParams;
        const ArcPen pens[] = {PlainPen(141, kBlue, 0.3f), PlainPen(142, kRed, 0.3f),
                               PlainPen(103, kGreen, 0.5f)};
        palette_->AddArcPens(pens, 3, false);
        PolBrush fill;
        fill.Range0 = fill.Range1 = 201;
        fill.Color = kMagenta;
        fill.GdiplusFlag = 1;
        palette_->AddPolBrushes(&fill, 1, false);
        PntPat marks[2];
        for (int i = 0; i < 2; ++i) {
            // 96 / 25.4 is 3.78 pixels to the millimetre, so the argument is 0.265 mm, one pixel
            // at 96 dpi. Spot {5, 5} then puts the middle of the 10 pixel square on the mark.
            marks[i] = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(i ? kGreen : kRed)},
                                                    float(10 / 10 / (96 / 25.4)));
            marks[i].Range0 = marks[i].Range1 = 301 + i;
            marks[i].Spot = {5, 5};
        }
        palette_->AddPntPats(marks, 2, false);
        project_.SetSystemPaletteObject(palette_);
        Bind();
    }
    void Bind()
    {
        // A new painter has none of the overlays set on the former one, and the white image lets a
        // count of white pixels prove that nothing was drawn.
        image_.fill(Qt::white);
        paint_ = std::make_unique<Painter>();
        BindCentred(*paint_);
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
    int Count(QRgb colour, int x0, int y0, int x1, int y1) const
    {
        // Both bounds are included, so 0, 0, 199, 99 covers all 200 * 100 pixels.
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += At(x, y) == colour;
        return n;
    }
    // Number 0 makes a symbol mark; any other number makes a callout.
    static _FLAGMARK Mark(double x, double y, int kind, int number)
    {
        _FLAGMARK m;
        m.point = _FPOINT(x, y);
        m.kind = kind;
        m.number = number;
        return m;
    }

    QemLayer* layer_ = nullptr;
    RenderParams* palette_ = nullptr;
    std::unique_ptr<Painter> paint_;
};

TEST_F(MarkerPassTest, FlagMarksTakeTheirKindsPatternInsideTheViewOnly)
{
    // The first two land on device (50, 50) and (150, 50); x = 500 becomes column 600, outside the
    // view.
    paint_->SetFlagMarks({Mark(-50, 0, 0, 0), Mark(50, 0, 1, 0), Mark(500, 0, 0, 0)});
    paint_->DrawMarkers();
    EXPECT_EQ(At(50, 50), Rgb(kRed)) << "kind 0: pattern 301 on the point";
    EXPECT_EQ(At(150, 50), Rgb(kGreen)) << "kind 1: pattern 302";
    EXPECT_EQ(Count(Rgb(kRed), 0, 0, 199, 99), Count(Rgb(kRed), 44, 44, 56, 56)) << "nothing else drawn";

    // Without pattern 302 the kind-1 mark is skipped, the other still drawn.
    palette_ = new RenderParams;
    PntPat only = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(kRed)}, float(1 / (96 / 25.4)));
    only.Range0 = only.Range1 = 301;
    only.Spot = {5, 5};
    palette_->AddPntPats(&only, 1, false);
    project_.SetSystemPaletteObject(palette_);
    Bind();
    paint_->SetFlagMarks({Mark(-50, 0, 0, 0), Mark(50, 0, 1, 0)});
    paint_->DrawMarkers();
    EXPECT_EQ(At(50, 50), Rgb(kRed));
    EXPECT_EQ(At(150, 50), qRgb(255, 255, 255));
}

TEST_F(MarkerPassTest, NumberedMarksAreCalloutsWithTwoDigitNumbers)
{
    struct Case {
        int kind, number;
        QString text;
        COLORREF colour;
    };
    // 7 is padded to two digits, 123 keeps its three, and kind 2 is red just as kind 1 is.
    const Case cases[] = {{0, 7, QStringLiteral("07"), 0x400000},
                          {1, 123, QStringLiteral("123"), 0x0000FF},
                          {2, 42, QStringLiteral("42"), 0x0000FF}};
    for (const Case& c : cases) {
        Bind();
        // The mark lands on device (100, 80), low enough to leave room for the box above it.
        paint_->SetFlagMarks({Mark(0, -30, c.kind, c.number)});
        paint_->DrawMarkers();
        // The box's width follows the text as the renderer's font sets it.
        HFONT font = [] {
            LOGFONTW lf{};
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
            // 12 points at 96 dpi: 96 * 12 / 72 = 16. This must match the font of the pass, or the
            // extent below is not the box's.
            lf.lfHeight = -16, lf.lfWidth = 0, lf.lfWeight = 900;
            return CreateFontIndirectW(lf);
        }();
        dc_->SelectObject(font);
        const SIZE extent = dc_->GetTextExtent(c.text);
        dc_->SelectStockObject(SYSTEM_FONT);
        DeleteObject(font);
        // 1 mm is 3.78 pixels, rounded to 4, and 3 mm is 11.34, rounded to 11, as in
        // DrawCalloutLabel.
        const int u = 4, g = 11, x = 100, y = 80;
        const int left = x - (extent.cx + u) / 2, top = y - g - 2 - extent.cy;
        const QRgb yellow = Rgb(0xDCFFFF);
        // The outline starts at left - 2 and the text at left + 2, so left + 1 is bare fill.
        EXPECT_EQ(At(left + 1, top + extent.cy / 2), yellow) << c.number;
        EXPECT_EQ(At(left + extent.cx + u + 1, top + extent.cy / 2), yellow) << c.number;
        EXPECT_NE(At(left - 4, top + extent.cy / 2), yellow) << c.number;
        EXPECT_NE(At(left + extent.cx + u + 6, top + extent.cy / 2), yellow) << c.number;
        // Row 76 lies between the box's lower edge at 71 and the point square that starts at 79.
        EXPECT_EQ(At(x, y - 4), qRgb(0, 0, 0)) << "leader down to the point";
        EXPECT_GT(Count(Rgb(c.colour), left, top, left + extent.cx + u, top + extent.cy), 5) << c.number;
        // The text ends at row 67, so red digits stay out of this window, which starts at row 70.
        EXPECT_EQ(Count(Rgb(kRed), 90, 70, 110, 90), 0) << "a numbered mark draws no symbol";
    }
    // Outside the view: nothing at all.
    Bind();
    paint_->SetFlagMarks({Mark(0, 300, 0, 3)});
    paint_->DrawMarkers();
    EXPECT_EQ(Count(qRgb(255, 255, 255), 0, 0, 199, 99), 200 * 100);
}

TEST_F(MarkerPassTest, NumberedOverlayPointsHaveALookOfTheirOwn)
{
    QemLayer points;
    ASSERT_TRUE(points.ReservePnts(3));
    for (int i = 1; i <= 3; ++i) {
        // The points land in columns 80, 120 and 160 of row 80; status 0 takes the second one out.
        points.GetPnt(i, 1)->Status = i == 2 ? 0 : 1;
        points.GetPnt(i, 1)->P = _FPOINT(-60 + 40 * i, -30);
    }
    ASSERT_TRUE(points.SetUsedCount(4, 3));
    // Whatever the last pass left selected, the callouts are yellow.
    HBRUSH black = CreateSolidBrush(0);
    dc_->SelectObject(black);
    paint_->SetOverlayPoints(&points);
    paint_->DrawNumberedPoints();
    const QRgb yellow = Rgb(0xDCFFFF);
    EXPECT_GT(Count(yellow, 70, 50, 90, 78), 10) << "point 1";
    EXPECT_EQ(Count(yellow, 110, 50, 130, 78), 0) << "point 2 is not live";
    EXPECT_GT(Count(yellow, 150, 50, 170, 78), 10) << "point 3";
    dc_->SelectStockObject(NULL_BRUSH);
    DeleteObject(black);
}

TEST_F(MarkerPassTest, TheLayerFrameTakesThePenOfItsRole)
{
    // The pass reads the byte behind the pointer, and 0 there switches the frame off.
    const uint8_t on = 1, off = 0;
    paint_->DrawLayerFrame(&on, 0);
    EXPECT_EQ(At(40, 50), Rgb(kRed)) << "current layer: pen 142 on the frame's left edge";
    EXPECT_EQ(At(100, 20), Rgb(kRed)) << "top edge";
    EXPECT_EQ(At(100, 50), qRgb(255, 255, 255));
    Bind();
    paint_->DrawLayerFrame(&on, 1);
    EXPECT_EQ(At(160, 50), Rgb(kBlue)) << "other layers: pen 141";
    Bind();
    paint_->DrawLayerFrame(&off, 0);
    EXPECT_EQ(Count(qRgb(255, 255, 255), 0, 0, 199, 99), 200 * 100) << "Frame byte 0";

    // Pen 141 missing: the current layer's frame still has pen 142.
    ASSERT_TRUE(palette_->RemoveArcPen(palette_->FindArcPenIndex(141)));
    Bind();
    paint_->DrawLayerFrame(&on, 0);
    EXPECT_EQ(At(40, 50), Rgb(kRed));
    Bind();
    // For a background layer the missing pen ends the pass; it does not fall back to pen 142.
    paint_->DrawLayerFrame(&on, 1);
    EXPECT_EQ(Count(qRgb(255, 255, 255), 0, 0, 199, 99), 200 * 100);

    // A layer whose frame cannot be computed draws none.
    CoordInfoRecord none;
    layer_->SetRecord(none);
    layer_->Recalc();
    Bind();
    paint_->DrawLayerFrame(&on, 0);
    EXPECT_EQ(Count(qRgb(255, 255, 255), 0, 0, 199, 99), 200 * 100);
}

TEST_F(MarkerPassTest, OverlayStrokesAndFills)
{
    const QRgb white = qRgb(255, 255, 255);
    // A polyline of one point draws nothing; of three points, both legs.
    paint_->SetOverlayPolyline({_FPOINT(-80, 0)});
    paint_->DrawOverlayPolyline();
    EXPECT_EQ(Count(white, 0, 0, 199, 99), 200 * 100);
    // The legs run from (20, 50) to (100, 50) and up to (100, 10) on the device, and each has a
    // probe on it. No Bind is needed, as the single point drew nothing.
    paint_->SetOverlayPolyline({_FPOINT(-80, 0), _FPOINT(0, 0), _FPOINT(0, 40)});
    paint_->DrawOverlayPolyline();
    EXPECT_EQ(At(60, 50), Rgb(kGreen));
    EXPECT_EQ(At(100, 20), Rgb(kGreen));
    EXPECT_EQ(At(150, 50), white);

    // The polygon is filled with brush 201 and no outline; one wholly
    // outside the view is not.
    Bind();
    // On the device this is columns 80 to 120 and rows 30 to 70, so row 20 is clear of it.
    paint_->SetOverlayPolygon(1, {_FPOINT(-20, -20), _FPOINT(20, -20), _FPOINT(20, 20), _FPOINT(-20, 20)});
    paint_->DrawOverlayPolygon();
    EXPECT_EQ(At(100, 50), Rgb(kMagenta));
    EXPECT_EQ(At(100, 20), white);
    Bind();
    // Device columns 300 to 340: both box corners lie off the right side.
    paint_->SetOverlayPolygon(1, {_FPOINT(200, -20), _FPOINT(240, -20), _FPOINT(240, 20)});
    paint_->DrawOverlayPolygon();
    EXPECT_EQ(Count(white, 0, 0, 199, 99), 200 * 100);

    // Mode 2: the ellipse between the two corners.
    Bind();
    // The centre is (100, 50) and the half axes are 40 and 20. At (62, 32) the sum (38/40)^2 +
    // (18/20)^2 is 1.71, above 1 and so outside.
    paint_->SetOverlayEllipse(_FPOINT(-40, 20), _FPOINT(40, -20));
    paint_->DrawOverlayPolygon();
    EXPECT_EQ(At(100, 50), Rgb(kMagenta));
    EXPECT_EQ(At(62, 32), white) << "outside the ellipse, inside its box";

    // Areas are tested one by one.
    Bind();
    // The unseen area stands in the middle of the list, so the third is filled only if the loop
    // goes on past it.
    paint_->SetOverlayAreas({{_FPOINT(-90, -10), _FPOINT(-70, -10), _FPOINT(-70, 10), _FPOINT(-90, 10)},
                             {_FPOINT(300, 0), _FPOINT(320, 0), _FPOINT(320, 10)},
                             {_FPOINT(70, -10), _FPOINT(90, -10), _FPOINT(90, 10), _FPOINT(70, 10)}});
    paint_->DrawOverlayAreas();
    EXPECT_EQ(At(20, 50), Rgb(kMagenta));
    EXPECT_EQ(At(180, 50), Rgb(kMagenta));
    EXPECT_EQ(At(100, 50), white);
}

TEST_F(MarkerPassTest, TheCornerOverlayRunsOnlyWhenSwitchedOnInAFullPaint)
{
    struct Probe : CornerOverlay {
        void Draw(CDC*, const FRect& view, int dpi, int position, double scale) override
        {
            ++calls, lastPosition = position, lastDpi = dpi, lastScale = scale, width = view.x1 - view.x0;
        }
        int calls = 0, lastPosition = -1, lastDpi = 0;
        double lastScale = 0, width = 0;
    } probe;
    // The conditions are met one after another: an object, the switch bit, then a full redraw. The
    // pass reads the byte at each call, so these changes need no Bind.
    QemDispMode* mode = project_.GetDispMode();
    paint_->DrawCornerOverlay(0);
    EXPECT_EQ(probe.calls, 0) << "no object set";
    paint_->SetCornerOverlay(&probe);
    mode->GetParams()->CornerOverlay = 0x0A;
    paint_->DrawCornerOverlay(0);
    EXPECT_EQ(probe.calls, 0) << "bit 0x10 clear";
    mode->GetParams()->CornerOverlay = 0x1A;
    paint_->SetDrawOption(1);
    paint_->DrawCornerOverlay(0);
    EXPECT_EQ(probe.calls, 0) << "partial redraw";
    paint_->SetDrawOption(0);
    paint_->DrawCornerOverlay(0);
    ASSERT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.lastPosition, 10);
    EXPECT_EQ(probe.lastDpi, 96);
    // The scale equals the RectScaleDenomi that SetUp gives the frame.
    EXPECT_EQ(probe.lastScale, 25000);
    EXPECT_EQ(probe.width, 200);
}

}  // namespace
