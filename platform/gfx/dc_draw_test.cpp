// Shapes, pens, brushes, clipping, transforms and paths on a memory context.
// GDI and Qt rasterise slightly apart, so edges are checked where GDI's rule
// is exact (axis-aligned boxes) and by inside/outside elsewhere.
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "platform/gfx/testing/dc_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = 0;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

struct Selected {
    CDC* dc;
    HGDIOBJ obj;
    HGDIOBJ old;
    Selected(CDC* d, HGDIOBJ o) : dc(d), obj(o), old(d->SelectObject(o)) {}
    ~Selected()
    {
        dc->SelectObject(old);
        DeleteObject(obj);
    }
};

}  // namespace

TEST(DcShapes, RectangleLeavesOutRightAndBottomEdge)
{
    DibCanvas c(30, 30);
    Selected brush(c.dc.get(), CreateSolidBrush(kRed));
    c.dc->Rectangle(5, 5, 15, 12);
    // Outline on columns 5 and 14, rows 5 and 11; red inside; nothing at 15 or 12.
    EXPECT_EQ(c.At(5, 8), kBlack);
    EXPECT_EQ(c.At(14, 8), kBlack);
    EXPECT_EQ(c.At(10, 5), kBlack);
    EXPECT_EQ(c.At(10, 11), kBlack);
    EXPECT_EQ(c.At(10, 8), kRed);
    EXPECT_EQ(c.At(15, 8), kWhite);
    EXPECT_EQ(c.At(10, 12), kWhite);
    EXPECT_EQ(c.Count(kRed), 8 * 5);

    // With the null pen the filled box is one pixel smaller each way.
    DibCanvas d(30, 30);
    Selected b2(d.dc.get(), CreateSolidBrush(kRed));
    d.dc->SelectStockObject(NULL_PEN);
    d.dc->Rectangle(5, 5, 15, 12);
    EXPECT_EQ(d.Count(kRed), 9 * 6);
    EXPECT_EQ(d.Ink().right, 13);
}

TEST(DcShapes, PolygonFillModes)
{
    // Two overlapping squares drawn the same way round: the overlap is a hole
    // with the alternate rule and filled with the winding rule.
    const POINT pts[] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 10},
                         {20, 20}, {50, 20}, {50, 50}, {20, 50}, {20, 20}};
    for (int mode : {ALTERNATE, WINDING}) {
        DibCanvas c(60, 60);
        Selected brush(c.dc.get(), CreateSolidBrush(kBlue));
        c.dc->SelectStockObject(NULL_PEN);
        c.dc->SetPolyFillMode(mode);
        c.dc->Polygon(pts, 10);
        EXPECT_EQ(c.At(15, 15), kBlue);
        EXPECT_EQ(c.At(45, 45), kBlue);
        EXPECT_EQ(c.At(30, 30), mode == WINDING ? kBlue : kWhite) << mode;
        EXPECT_EQ(c.At(55, 55), kWhite);
    }
}

TEST(DcShapes, PolyPolygonsAndPolyPolylinesDrawEachRunApart)
{
    // Polygons: each run closed on its own (its last edge drawn), filled.
    const POINT squares[] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}, {25, 25}, {35, 25}, {35, 35}, {25, 35}};
    {
        DibCanvas c(40, 40);
        Selected brush(c.dc.get(), CreateSolidBrush(kBlue));
        const int counts[] = {4, 4};
        EXPECT_TRUE(c.dc->PolyPolygon(squares, counts, 2));
        EXPECT_EQ(c.At(10, 10), kBlue);
        EXPECT_EQ(c.At(30, 30), kBlue);
        EXPECT_EQ(c.At(5, 10), kBlack);
        EXPECT_EQ(c.At(25, 30), kBlack);
        EXPECT_EQ(c.At(20, 20), kWhite);
    }
    // Lines: no edge joins one run to the next or closes a run.
    const POINT lines[] = {{0, 2}, {20, 2}, {0, 8}, {20, 8}, {0, 12}, {20, 12}, {20, 20}};
    {
        DibCanvas c(30, 30);
        const DWORD counts[] = {2, 2, 3};
        EXPECT_TRUE(c.dc->PolyPolyline(lines, counts, 3));
        EXPECT_EQ(c.At(10, 2), kBlack);
        EXPECT_EQ(c.At(10, 8), kBlack);
        EXPECT_EQ(c.At(20, 16), kBlack);
        EXPECT_EQ(c.At(10, 5), kWhite);
        EXPECT_EQ(c.At(10, 16), kWhite);
    }
    // A run of one point refuses the whole call, and nothing is drawn.
    {
        DibCanvas c(40, 40);
        const int counts[] = {4, 1};
        EXPECT_FALSE(c.dc->PolyPolygon(squares, counts, 2));
        const DWORD lineCounts[] = {2, 1};
        EXPECT_FALSE(c.dc->PolyPolyline(lines, lineCounts, 2));
        EXPECT_EQ(c.Count(kWhite), 40 * 40);
    }
}

TEST(DcPens, LineLeavesOutItsLastPixelAndKeepsCurrentPosition)
{
    DibCanvas c(40, 10);
    c.dc->MoveTo(2, 5);
    c.dc->LineTo(20, 5);
    EXPECT_EQ(c.At(2, 5), kBlack);
    EXPECT_EQ(c.At(19, 5), kBlack);
    EXPECT_EQ(c.At(20, 5), kWhite);
    EXPECT_EQ(c.dc->GetCurrentPosition(), (POINT{20, 5}));
}

// A one-pixel line mapped from far outside crosses the target; one too long
// for its steps to be counted exactly (found by fuzzing the metafile
// player: the step number overflowed, which the clang sanitizer reports)
// is not drawn.
TEST(DcPens, LinesFromFarOutsideTheDevice)
{
    for (const float scale : {0x1p40f, 1e35f}) {
        DibCanvas c(40, 10);
        c.dc->SetGraphicsMode(GM_ADVANCED);
        XFORM xf;
        xf.eM11 = scale, xf.eDx = 20, xf.eDy = 5;
        ASSERT_TRUE(c.dc->SetWorldTransform(xf));
        c.dc->MoveTo(-1, 0);
        c.dc->LineTo(1, 0);
        EXPECT_EQ(c.Count(kBlack), scale < 1e20f ? 40 : 0) << scale;
    }
}

TEST(DcPens, DashStylesFollowGdiTables)
{
    struct Case {
        int style;
        std::vector<int> runs;  // on, off, on ... in pixels
    };
    const Case cases[] = {
        {PS_DASH, {18, 6, 18}},
        {PS_DOT, {3, 3, 3, 3}},
        {PS_DASHDOT, {9, 6, 3, 6, 9}},
        {PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3, 9}},
    };
    for (const Case& k : cases) {
        DibCanvas c(100, 5);
        Selected pen(c.dc.get(), CreatePen(k.style, 0, kBlack));
        c.dc->MoveTo(0, 2);
        c.dc->LineTo(100, 2);
        int x = 0;
        for (size_t i = 0; i < k.runs.size(); ++i) {
            const COLORREF want = i % 2 == 0 ? kBlack : kWhite;
            for (int n = 0; n < k.runs[i]; ++n, ++x)
                ASSERT_EQ(c.At(x, 2), want) << "style " << k.style << " x " << x;
        }
    }
    // A wide pen from CreatePen cannot be dashed: it draws solid.
    HPEN wide = CreatePen(PS_DASH, 3, kBlack);
    EXPECT_EQ(wide->Kind(), PS_SOLID);
    DeleteObject(wide);
}

TEST(DcPens, GeometricPenWidthCapsAndValidation)
{
    DibCanvas c(60, 40);
    LOGBRUSH lb;
    lb.lbColor = kRed;
    Selected pen(c.dc.get(), ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 6, lb, 0, nullptr));
    c.dc->MoveTo(10, 20);
    c.dc->LineTo(50, 20);
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.left, 10);  // flat caps stop at the ends
    EXPECT_EQ(ink.right, 49);
    EXPECT_EQ(ink.bottom - ink.top + 1, 6);

    // Cosmetic pens are one unit wide; user styles need their lengths.
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, lb, 0, nullptr), nullptr);
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, lb, 0, nullptr), nullptr);
    const DWORD user[] = {4, 2};
    HPEN u = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 1, lb, 2, user);
    ASSERT_NE(u, nullptr);
    DibCanvas d(30, 5);
    d.dc->SelectObject(u);
    d.dc->MoveTo(0, 2);
    d.dc->LineTo(30, 2);
    EXPECT_EQ(d.At(3, 2), kRed);
    EXPECT_EQ(d.At(4, 2), kWhite);
    EXPECT_EQ(d.At(6, 2), kRed);
    d.dc->SelectStockObject(BLACK_PEN);
    DeleteObject(u);
}

TEST(DcBrushes, HatchesAreGdiCellsAnchoredAtTheBrushOrigin)
{
    // Foreground pixel of each hatch in one 8 x 8 cell at the device origin.
    struct Case {
        int hatch;
        POINT on, off;
    };
    const Case cases[] = {
        {HS_HORIZONTAL, {3, 4}, {3, 3}}, {HS_VERTICAL, {4, 1}, {3, 1}},
        {HS_FDIAGONAL, {2, 2}, {5, 2}},  // '\'
        {HS_BDIAGONAL, {5, 2}, {2, 2}},  // '/'
        {HS_CROSS, {4, 0}, {0, 0}},      {HS_DIAGCROSS, {7, 0}, {1, 0}},
    };
    for (const Case& k : cases) {
        DibCanvas c(24, 24);
        Selected brush(c.dc.get(), CreateHatchBrush(k.hatch, kBlue));
        c.dc->SetBkMode(OPAQUE);
        c.dc->SetBkColor(kRed);
        RECT r{0, 0, 24, 24};
        c.dc->FillRect(r, static_cast<HBRUSH>(brush.obj));
        EXPECT_EQ(c.At(k.on.x, k.on.y), kBlue) << k.hatch;
        EXPECT_EQ(c.At(k.off.x, k.off.y), kRed) << k.hatch;
        EXPECT_EQ(c.At(k.on.x + 8, k.on.y + 16), kBlue) << "repeats every 8 pixels";
    }

    // Transparent background leaves the destination; the origin shifts the cell.
    DibCanvas c(16, 16);
    Selected brush(c.dc.get(), CreateHatchBrush(HS_HORIZONTAL, kBlue));
    c.dc->SelectStockObject(NULL_PEN);
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->SetBrushOrg(0, 2);
    c.dc->Rectangle(0, 0, 17, 17);
    EXPECT_EQ(c.At(5, 6), kBlue);
    EXPECT_EQ(c.At(5, 4), kWhite);
}

TEST(DcModes, XorPenTwiceRestoresTheDestination)
{
    DibCanvas c(20, 20);
    RECT r{0, 0, 20, 10};
    HBRUSH red = CreateSolidBrush(kRed);
    c.dc->FillRect(r, red);
    DeleteObject(red);
    Selected pen(c.dc.get(), CreatePen(PS_SOLID, 0, RGB(255, 255, 255)));
    c.dc->SetROP2(R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass) {
        c.dc->MoveTo(5, 0);
        c.dc->LineTo(5, 20);
        if (pass == 0) {
            EXPECT_EQ(c.At(5, 3), RGB(0, 255, 255));
            EXPECT_EQ(c.At(5, 15), kBlack);
        }
    }
    EXPECT_EQ(c.At(5, 3), kRed);
    EXPECT_EQ(c.At(5, 15), kWhite);
    EXPECT_EQ(c.dc->SetROP2(R2_NOT), R2_XORPEN);
}

TEST(DcClip, RectanglesRegionsPathsAndSaveRestore)
{
    DibCanvas c(40, 40);
    HBRUSH red = CreateSolidBrush(kRed);
    const RECT all{0, 0, 40, 40};
    const int level = c.dc->SaveDC();
    c.dc->IntersectClipRect(10, 10, 30, 30);
    c.dc->ExcludeClipRect(15, 15, 20, 20);
    c.dc->FillRect(all, red);
    EXPECT_EQ(c.Count(kRed), 20 * 20 - 5 * 5);
    RECT box;
    EXPECT_EQ(c.dc->GetClipBox(&box), COMPLEXREGION);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 30);
    EXPECT_TRUE(c.dc->RestoreDC(level));
    HRGN probe = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(c.dc->GetClipRgn(probe), 0) << "no clip after restore";

    // RGN_DIFF cuts a region out of the current clip.
    c.dc->PatBlt(0, 0, 40, 40, WHITENESS);
    HRGN hole = CreateEllipticRgn(0, 0, 40, 40);
    c.dc->ExtSelectClipRgn(hole, RGN_DIFF);
    c.dc->FillRect(all, red);
    EXPECT_EQ(c.At(20, 20), kWhite);
    EXPECT_EQ(c.At(0, 0), kRed);
    c.dc->SelectClipRgn(nullptr);

    // A path as the clip.
    c.dc->PatBlt(0, 0, 40, 40, WHITENESS);
    c.dc->BeginPath();
    const POINT tri[] = {{0, 0}, {40, 0}, {0, 40}};
    c.dc->Polygon(tri, 3);
    c.dc->EndPath();
    EXPECT_TRUE(c.dc->SelectClipPath(RGN_COPY));
    c.dc->FillRect(all, red);
    EXPECT_EQ(c.At(5, 5), kRed);
    EXPECT_EQ(c.At(35, 35), kWhite);
    EXPECT_EQ(c.dc->GetPixel(35, 35), CLR_INVALID) << "outside the clip";
    c.dc->SelectClipRgn(nullptr);
    DeleteObject(hole);
    DeleteObject(probe);
    DeleteObject(red);
}

TEST(DcClip, RegionSetAgainAfterDrawingUnclippedHolds)
{
    // Clip, draw, no clip, draw, the same clip again: the last fill stays in
    // the region (a region of many bands on a bottom-up section).
    DibCanvas c(40, 40);
    const POINT tri[] = {{0, 0}, {40, 0}, {0, 40}};
    HRGN region = CreatePolygonRgn(tri, 3, ALTERNATE);
    const POINT all[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    const POINT corner[] = {{0, 38}, {2, 38}, {2, 40}, {0, 40}};
    c.dc->SelectObject(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    c.dc->SelectClipRgn(region);
    c.dc->Polygon(corner, 4);
    c.dc->SelectClipRgn(nullptr);
    c.dc->Polygon(corner, 4);
    c.dc->SelectClipRgn(region);
    c.dc->Polygon(all, 4);
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.At(35, 35), kWhite);
    EXPECT_EQ(c.At(1, 39), RGB(0, 0, 0));
    c.dc->SelectClipRgn(nullptr);
    DeleteObject(region);
}

TEST(DcTransforms, WorldTransformNeedsAdvancedModeAndMovesShapes)
{
    DibCanvas c(60, 60);
    XFORM xf;
    xf.eDx = 20;
    xf.eDy = 10;
    EXPECT_FALSE(c.dc->SetWorldTransform(xf));
    c.dc->SetGraphicsMode(GM_ADVANCED);
    EXPECT_TRUE(c.dc->SetWorldTransform(xf));
    Selected brush(c.dc.get(), CreateSolidBrush(kRed));
    c.dc->SelectStockObject(NULL_PEN);
    c.dc->Rectangle(0, 0, 11, 11);
    EXPECT_EQ(c.Ink().left, 20);
    EXPECT_EQ(c.Ink().top, 10);
    EXPECT_EQ(c.dc->SetGraphicsMode(GM_COMPATIBLE), 0) << "a world transform is still set";

    // A quarter turn: x' = −y, y' = x, then moved right by 50.
    c.dc->PatBlt(0, 0, 60, 60, WHITENESS);
    xf = XFORM{0, 1, -1, 0, 50, 0};
    c.dc->SetWorldTransform(xf);
    const POINT bar[] = {{0, 0}, {30, 0}, {30, 4}, {0, 4}};
    c.dc->Polygon(bar, 4);
    const RECT ink = c.Ink();
    EXPECT_NEAR(ink.left, 46, 1);
    EXPECT_NEAR(ink.right, 49, 1);
    EXPECT_NEAR(ink.bottom - ink.top, 29, 1);
    POINT p{10, 0};
    c.dc->LPtoDP(&p, 1);
    EXPECT_EQ(p, (POINT{50, 10}));
    c.dc->ModifyWorldTransform(nullptr, MWT_IDENTITY);
    EXPECT_EQ(c.dc->SetGraphicsMode(GM_COMPATIBLE), GM_ADVANCED);
}

TEST(DcTransforms, MapModesAndViewportOrigin)
{
    CDC dc;
    dc.SetDeviceResolution(254, 254);
    dc.SetMapMode(MM_LOMETRIC);  // 0.1 mm, y up
    POINT p{100, 100};
    dc.LPtoDP(&p, 1);
    EXPECT_EQ(p, (POINT{100, -100}));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(200, -50);
    dc.SetViewportOrg(10, 20);
    p = POINT{10, 10};
    dc.LPtoDP(&p, 1);
    EXPECT_EQ(p, (POINT{30, 15}));
    dc.DPtoLP(&p, 1);
    EXPECT_EQ(p, (POINT{10, 10}));
}

TEST(DcArcs, PieAndArcRunCounterClockwiseByDefault)
{
    // From the right-hand radial to the top radial: the upper-right quarter.
    DibCanvas c(42, 42);
    Selected brush(c.dc.get(), CreateSolidBrush(kRed));
    c.dc->SelectStockObject(NULL_PEN);
    c.dc->Pie(1, 1, 41, 41, 41, 21, 21, 1);
    EXPECT_EQ(c.At(30, 12), kRed);
    EXPECT_EQ(c.At(12, 12), kWhite);
    EXPECT_EQ(c.At(30, 30), kWhite);
    c.dc->PatBlt(0, 0, 42, 42, WHITENESS);
    c.dc->SetArcDirection(AD_CLOCKWISE);
    c.dc->Pie(1, 1, 41, 41, 41, 21, 21, 1);
    EXPECT_EQ(c.At(30, 12), kWhite);
    EXPECT_EQ(c.At(12, 30), kRed);

    // AngleArc joins the current position and ends on the arc.
    c.dc->MoveTo(0, 0);
    c.dc->AngleArc(20, 20, 10, 0, 90);
    EXPECT_EQ(c.dc->GetCurrentPosition(), (POINT{20, 10}));
}

TEST(DcPaths, RecordedFiguresReadBackAndFill)
{
    DibCanvas c(40, 40);
    c.dc->BeginPath();
    c.dc->MoveTo(5, 5);
    c.dc->LineTo(30, 5);
    c.dc->LineTo(30, 30);
    c.dc->CloseFigure();
    c.dc->Rectangle(0, 0, 4, 4);
    EXPECT_EQ(c.Count(kWhite), 40 * 40) << "nothing drawn inside a path bracket";
    c.dc->EndPath();
    POINT pts[16];
    BYTE types[16];
    const int n = c.dc->GetPath(pts, types, 16);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[2], PT_LINETO | PT_CLOSEFIGURE);
    EXPECT_EQ(pts[2], (POINT{30, 30}));
    EXPECT_EQ(types[3], PT_MOVETO);
    EXPECT_EQ(types[6] & PT_CLOSEFIGURE, PT_CLOSEFIGURE);
    Selected brush(c.dc.get(), CreateSolidBrush(kRed));
    EXPECT_TRUE(c.dc->FillPath());
    EXPECT_EQ(c.At(25, 10), kRed);
    EXPECT_EQ(c.At(10, 25), kWhite);
    EXPECT_EQ(c.dc->GetPath(pts, types, 16), -1) << "filling used the path up";
    EXPECT_FALSE(c.dc->StrokePath());
}

TEST(DcTargets, BottomUpDibSectionAndSelectionRules)
{
    DibCanvas c(4, 3);
    c.dc->SetPixel(0, 0, kRed);  // top-left on the screen: the last stored row
    const qsizetype stride = 12;
    EXPECT_EQ(c.bits[2 * stride + 2], 255);
    EXPECT_EQ(c.bits[2 * stride + 0], 0);
    EXPECT_EQ(c.bits[0], 255) << "row 0 of memory is the bottom row, still white";
    // Writing the memory shows through the context.
    c.bits[0] = 0;
    c.bits[1] = 0;
    c.bits[2] = 0;
    EXPECT_EQ(c.At(0, 2), kBlack);

    // A bitmap lives in one memory context at a time.
    auto other = CDC::CompatibleWith(c.dc.get());
    EXPECT_EQ(other->SelectObject(c.bmp), nullptr);
    // Deleting a selected bitmap keeps the context's drawing safe.
    HBITMAP b = CreateCompatibleBitmap(c.dc.get(), 8, 8);
    HBITMAP first = other->SelectObject(b);
    DeleteObject(b);
    EXPECT_TRUE(other->Rectangle(0, 0, 8, 8));
    EXPECT_EQ(other->GetPixel(0, 0), kBlack);
    other->SelectObject(first);
}

TEST(DcTargets, OneBitSectionsArePaintedThroughTheirTable)
{
    DibCanvas c(16, 8, 1);
    c.dc->SelectStockObject(BLACK_BRUSH);
    c.dc->Rectangle(2, 2, 10, 6);
    EXPECT_EQ(c.At(5, 4), kBlack);
    EXPECT_EQ(c.At(12, 4), kWhite);
    // Memory: bottom-up rows of 4 bytes, leftmost pixel in the high bit.
    EXPECT_EQ(c.bits[(8 - 1 - 4) * 4] & 0x04, 0) << "pixel 5 of row 4 is black";
    EXPECT_EQ(c.bits[(8 - 1 - 4) * 4 + 1] & 0x08, 0x08) << "pixel 12 stays white";
}

TEST(DcRegions, CombineAndCoverage)
{
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode;
        int area;
        int type;
    };
    for (const Case& k : {Case{RGN_AND, 25, SIMPLEREGION}, Case{RGN_OR, 175, COMPLEXREGION},
                          Case{RGN_XOR, 150, COMPLEXREGION}, Case{RGN_DIFF, 75, COMPLEXREGION},
                          Case{RGN_COPY, 100, SIMPLEREGION}}) {
        EXPECT_EQ(CombineRgn(r, a, b, k.mode), k.type) << k.mode;
        int area = 0;
        for (const QRect& q : r->region) area += q.width() * q.height();
        EXPECT_EQ(area, k.area) << k.mode;
    }
    const POINT sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    HRGN poly = CreatePolygonRgn(sq, 4, ALTERNATE);
    EXPECT_TRUE(EqualRgn(poly, a)) << "a square region covers the same pixels as the rectangle";
    RECT box;
    EXPECT_EQ(GetRgnBox(poly, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    EXPECT_TRUE(PtInRegion(poly, 9, 9));
    EXPECT_FALSE(PtInRegion(poly, 10, 9));
    for (HRGN h : {a, b, r, poly}) DeleteObject(h);
}

namespace {

// The pixels a non-antialiased fill of the path covers, read one by one off
// Qt's rasteriser: what every region made from a path must equal.
QRegion CoverageOf(const QPainterPath& path, const QRect& area)
{
    QImage img(area.size(), QImage::Format_ARGB32);
    img.fill(0);
    {
        QPainter p(&img);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.translate(-area.topLeft());
        p.drawPath(path);
    }
    QRegion r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y))) r += QRect(area.x() + x, area.y() + y, 1, 1);
    return r;
}

}  // namespace

// Clip rectangles take a short way round the rasteriser; every path, short
// way or not, gives the pixels the rasteriser fills.
TEST(DcRegions, PathRegionsAreTheFilledPixels)
{
    const QRect area(-10, -10, 80, 80);
    const auto rect = [](double l, double t, double r, double b, bool close, bool clockwise) {
        QPainterPath p;
        p.moveTo(l, t);
        if (clockwise)
            p.lineTo(r, t), p.lineTo(r, b), p.lineTo(l, b);
        else
            p.lineTo(l, b), p.lineTo(r, b), p.lineTo(r, t);
        if (close) p.closeSubpath();
        return p;
    };
    QPainterPath rotated;
    rotated.moveTo(30, 0), rotated.lineTo(60, 30), rotated.lineTo(30, 60), rotated.lineTo(0, 30);
    QPainterPath two = rect(0, 0, 10, 10, true, true);
    two.addPath(rect(20, 20, 30, 30, true, true));
    QPainterPath notClosed;  // an L of three sides: filled as the polygon it closes to
    notClosed.moveTo(0, 0), notClosed.lineTo(20, 0), notClosed.lineTo(20, 20), notClosed.lineTo(5, 20);
    const struct {
        const char* name;
        QPainterPath path;
    } cases[] = {
        {"whole pixels, clockwise, closed", rect(3, 4, 40, 30, true, true)},
        {"whole pixels, counter-clockwise, open", rect(3, 4, 40, 30, false, false)},
        {"from the bottom-right corner", rect(40, 30, 3, 4, true, true)},
        {"past the area", rect(-50, -50, 100, 20, true, true)},
        {"empty", rect(5, 5, 5, 30, true, true)},
        {"half pixels", rect(2.5, 3.5, 20.5, 10.5, true, true)},
        {"a quarter off", rect(2.25, 3.75, 20.25, 10.75, true, false)},
        {"diamond", rotated},
        {"two rectangles", two},
        {"four sides not a rectangle", notClosed},
    };
    for (const auto& k : cases) {
        const QRegion got = RegionFromPath(k.path, area);
        EXPECT_EQ(got, CoverageOf(k.path, area)) << k.name;
    }
    EXPECT_EQ(RegionFromPath(rect(3, 4, 40, 30, true, true)), QRegion(3, 4, 37, 26)) << "no bound";
}

// Qt turns no polygon over 100000 pixels tall into a region (and leaks its
// tables trying, which the leak checker of this binary reports): a tall
// ellipse, as a symbol drawn at a huge scale makes, is still the ellipse.
TEST(DcRegions, EllipsesOfAnyHeight)
{
    for (const int height : {40, 99999, 250000}) {
        HRGN e = CreateEllipticRgn(0, 0, 20, height);
        RECT box;
        EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION) << height;
        // The tips of a thin ellipse cover no pixel centre.
        EXPECT_NEAR(box.top, 0, height / 1000 + 1) << height;
        EXPECT_NEAR(box.bottom, height, height / 1000 + 1) << height;
        EXPECT_TRUE(PtInRegion(e, 10, height / 2)) << height;
        EXPECT_FALSE(PtInRegion(e, 0, 1)) << height;
        DeleteObject(e);
    }
    // A very wide one (Qt's own region of it took minutes): the ellipse's
    // extent, its centre, not its corners, and the span of a row off the
    // middle from the ellipse equation.
    HRGN wide = CreateEllipticRgn(-123782, -12363, 123877, 12405);
    RECT box;
    EXPECT_EQ(GetRgnBox(wide, &box), COMPLEXREGION);
    EXPECT_NEAR(box.left, -123782, 250);
    EXPECT_NEAR(box.right, 123877, 250);
    EXPECT_NEAR(box.top, -12363, 25);
    EXPECT_NEAR(box.bottom, 12405, 25);
    EXPECT_TRUE(PtInRegion(wide, 47, 21));
    EXPECT_FALSE(PtInRegion(wide, -123000, -12000));
    // Row y = 12405 - 2477 (a tenth of the height from the bottom): half
    // width a * sqrt(1 - 0.8^2) = 0.6 a.
    const double a = (123877 + 123782) / 2.0, cx = (123877 - 123782) / 2.0;
    const int y = 12405 - 2477;
    EXPECT_TRUE(PtInRegion(wide, int(cx + 0.6 * a) - 100, y));
    EXPECT_FALSE(PtInRegion(wide, int(cx + 0.6 * a) + 100, y));
    DeleteObject(wide);
}

namespace {

// The same drawing on a caller's top-down image and on a bottom-up DIB
// section: both must light the same pixels.
struct ImageCanvas {
    QImage img;
    std::unique_ptr<CDC> dc;
    ImageCanvas(int w, int h) : img(w, h, QImage::Format_RGB32)
    {
        img.fill(Qt::white);
        dc = CDC::FromImage(&img);
    }
    COLORREF At(int x, int y) const
    {
        const QRgb c = img.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
};

template <typename Canvas>
std::vector<std::string> Picture(const Canvas& c, int w, int h)
{
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string s;
        for (int x = 0; x < w; ++x) s += c.At(x, y) == kWhite ? '.' : c.At(x, y) == kBlack ? '#' : 'o';
        rows.push_back(s);
    }
    return rows;
}

RECT InkOf(const std::vector<std::string>& rows)
{
    RECT r{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
            if (rows[y][x] != '.') {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x);
                r.bottom = std::max<LONG>(r.bottom, y);
            }
    return r;
}

// A figure drawn with a pen of its own, the stock pen put back after.
template <class Figure>
void WithPen(CDC& dc, HPEN pen, Figure&& figure)
{
    dc.SelectObject(pen);
    figure();
    dc.SelectStockObject(BLACK_PEN);
    DeleteObject(pen);
}

// A polyline of a black geometric pen with flat caps and the join given.
void FlatCappedPolyline(CDC& dc, DWORD join, int width, std::initializer_list<POINT> points)
{
    LOGBRUSH lb;
    lb.lbColor = kBlack;
    WithPen(dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | join, width, lb, 0, nullptr),
            [&] { dc.Polyline(points.begin(), int(points.size())); });
}

using DrawFn = void (*)(CDC&);

struct Drawn {
    std::vector<std::string> image, dib;
};

Drawn DrawOnBoth(DrawFn draw, int w = 200, int h = 150)
{
    ImageCanvas a(w, h);
    draw(*a.dc);
    a.dc.reset();
    DibCanvas b(w, h);
    draw(*b.dc);
    return {Picture(a, w, h), Picture(b, w, h)};
}

void YUp(CDC& dc, int originY)
{
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(1, -1);
    dc.SetViewportOrg(0, originY);
}

}  // namespace

TEST(DcGeometry, ShapesLightGdisPixelsOnBothTargets)
{
    struct Case {
        const char* name;
        DrawFn draw;
        RECT ink;   // inclusive
        int slack;  // pixels either way, where only a curve decides
    };
    const Case cases[] = {
        {"lometric rectangle: corners rounded once",
         [](CDC& dc) {
             dc.SetMapMode(MM_LOMETRIC);
             dc.Rectangle(100, -100, 354, -300);
         },
         {38, 38, 133, 112},
         0},
        {"y-up anisotropic rectangle leaves out right and bottom",
         [](CDC& dc) {
             YUp(dc, 120);
             dc.Rectangle(0, 0, 80, 100);
         },
         {0, 20, 79, 119},
         0},
        {"advanced mode keeps right and bottom",
         [](CDC& dc) {
             dc.SetGraphicsMode(GM_ADVANCED);
             dc.Rectangle(10, 10, 70, 50);
         },
         {10, 10, 70, 50},
         0},
        {"ellipse with a one-pixel pen", [](CDC& dc) { dc.Ellipse(10, 10, 130, 90); }, {10, 10, 129, 89}, 0},
        {"round rectangle stays in its box",
         [](CDC& dc) { dc.RoundRect(10, 10, 130, 90, 40, 30); },
         {10, 10, 129, 89},
         0},
        {"inside-frame pen fills its box",
         [](CDC& dc) {
             WithPen(dc, CreatePen(PS_INSIDEFRAME, 9, kBlack), [&] { dc.Rectangle(10, 10, 90, 70); });
         },
         {10, 10, 89, 69},
         0},
        {"a line leaves out its end point, right to left",
         [](CDC& dc) {
             dc.MoveTo(190, 60);
             dc.LineTo(30, 60);
         },
         {31, 60, 190, 60},
         0},
        {"a line leaves out its end point, bottom to top",
         [](CDC& dc) {
             dc.MoveTo(40, 120);
             dc.LineTo(40, 20);
         },
         {40, 21, 40, 120},
         0},
        {"a sharp miter beyond the limit is bevelled",
         [](CDC& dc) {
             FlatCappedPolyline(dc, PS_JOIN_MITER, 6, {{10, 80}, {110, 73}, {10, 66}});
         },
         {10, 64, 110, 82},
         0},
        {"a width-1 pen scales with the world",
         [](CDC& dc) {
             dc.SetGraphicsMode(GM_ADVANCED);
             const XFORM four{4, 0, 0, 4, 0, 0};
             dc.SetWorldTransform(four);
             LOGBRUSH lb;
             lb.lbColor = kBlack;
             WithPen(dc, CreatePen(PS_SOLID, 1, kBlack), [&] {
                 dc.MoveTo(10, 10);
                 dc.LineTo(40, 10);
             });
         },
         {38, 38, 161, 41},
         1},
        {"a width-0 pen stays one pixel under the world",
         [](CDC& dc) {
             dc.SetGraphicsMode(GM_ADVANCED);
             const XFORM four{4, 0, 0, 4, 0, 0};
             dc.SetWorldTransform(four);
             dc.MoveTo(10, 10);
             dc.LineTo(40, 10);
         },
         {40, 40, 159, 40},
         0},
    };
    for (const Case& k : cases) {
        const Drawn d = DrawOnBoth(k.draw);
        EXPECT_EQ(d.image, d.dib) << k.name << ": the two targets differ";
        const RECT ink = InkOf(d.image);
        EXPECT_NEAR(ink.left, k.ink.left, k.slack) << k.name;
        EXPECT_NEAR(ink.top, k.ink.top, k.slack) << k.name;
        EXPECT_NEAR(ink.right, k.ink.right, k.slack) << k.name;
        EXPECT_NEAR(ink.bottom, k.ink.bottom, k.slack) << k.name;
    }
}

namespace {

// GDI's rule for wide pens, computed here from the geometry alone: a pixel
// is lit when its centre lies in the pen's outline, a centre on an edge
// going to the shape left of or above it (the centre is taken a hair right
// of and below). The outline is the union of each segment's rectangle of
// the pen's width, a disc of that width at every round join, and the
// triangle of the vertex and the two outer corners at a bevel. A miter join
// adds the tip where the outer edges meet, when the miter (inner to outer
// corner) is at most miterLimit widths long; a longer one is bevelled.
struct PenShape {
    std::vector<std::pair<double, double>> v;
    bool closed = false;
    double half = 0;
    bool round = true;  // joins; caps are flat when not round
    double miterLimit = 0;
};

bool CoveredBy(const PenShape& s, double x, double y)
{
    const size_t n = s.v.size(), segments = s.closed ? n : n - 1;
    auto at = [&](size_t i) { return s.v[i % n]; };
    for (size_t i = 0; i < segments; ++i) {
        const auto [ax, ay] = at(i);
        const auto [bx, by] = at(i + 1);
        const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
        const double along = ((x - ax) * dx + (y - ay) * dy) / len;
        const double across = ((x - ax) * dy - (y - ay) * dx) / len;
        if (along >= 0 && along <= len && std::abs(across) <= s.half) return true;
    }
    for (size_t i = s.closed ? 0 : 1; i < (s.closed ? n : n - 1); ++i) {
        const auto [vx, vy] = at(i);
        if (s.round) {
            if (std::hypot(x - vx, y - vy) <= s.half) return true;
            continue;
        }
        // The outer corners: each neighbour's segment moved by half the
        // width away from the other neighbour.
        const auto [px, py] = at(i + n - 1);
        const auto [qx, qy] = at(i + 1);
        auto corner = [&](double ox, double oy, double awayX, double awayY) {
            const double dx = vx - ox, dy = vy - oy, len = std::hypot(dx, dy);
            double nx = -dy / len * s.half, ny = dx / len * s.half;
            if (nx * (awayX - vx) + ny * (awayY - vy) > 0) nx = -nx, ny = -ny;
            return std::pair{vx + nx, vy + ny};
        };
        const auto [c1x, c1y] = corner(px, py, qx, qy);
        const auto [c2x, c2y] = corner(qx, qy, px, py);
        auto side = [&](double ax, double ay, double bx, double by) {
            return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        };
        const double s1 = side(vx, vy, c1x, c1y), s2 = side(c1x, c1y, c2x, c2y), s3 = side(c2x, c2y, vx, vy);
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return true;
        // The tip: along the bisector, half / sin(half the inner angle)
        // from the vertex; the miter is twice that, over the width.
        const double ux = (c1x + c2x) / 2 - vx, uy = (c1y + c2y) / 2 - vy, u = std::hypot(ux, uy);
        const double sinHalf = u / s.half;  // the bevel's middle is half x sin(half the inner angle) out
        if (s.miterLimit <= 0 || !(sinHalf > 0) || 1 / sinHalf > s.miterLimit) continue;
        const double tx = vx + ux / u * s.half / sinHalf, ty = vy + uy / u * s.half / sinHalf;
        const double t1 = side(c1x, c1y, tx, ty), t2 = side(tx, ty, c2x, c2y), t3 = side(c2x, c2y, c1x, c1y);
        if ((t1 >= 0 && t2 >= 0 && t3 >= 0) || (t1 <= 0 && t2 <= 0 && t3 <= 0)) return true;
    }
    return false;
}

std::vector<std::string> PenPicture(const PenShape& s, int w, int h)
{
    constexpr double kHair = 1.0 / 4096;
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) row += CoveredBy(s, x + kHair, y + kHair) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

int Differing(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    int n = 0;
    for (size_t y = 0; y < a.size(); ++y)
        for (size_t x = 0; x < a[y].size(); ++x) n += a[y][x] != b[y][x];
    return n;
}

}  // namespace

// Wide pens against the rule above, pixel for pixel, on both targets.
TEST(DcGeometry, WidePensLightThePixelsTheirOutlineCovers)
{
    struct Case {
        const char* name;
        DrawFn draw;
        PenShape shape;
    };
    const Case cases[] = {
        // The frame's outer edge on the box's outer pixels: its centre line
        // runs 4 pixels in, and its corners are round.
        {"an inside-frame rectangle",
         [](CDC& dc) {
             WithPen(dc, CreatePen(PS_INSIDEFRAME, 9, kBlack), [&] { dc.Rectangle(10, 10, 90, 70); });
         },
         {{{14, 14}, {85, 14}, {85, 65}, {14, 65}}, true, 4.5, true}},
        // An even width: 5 of its 10 pixels either side of a centre line
        // between pixels, the outer edge still on the box's outer pixels.
        {"an inside-frame rectangle of an even width",
         [](CDC& dc) {
             WithPen(dc, CreatePen(PS_INSIDEFRAME, 10, kBlack), [&] { dc.Rectangle(10, 10, 90, 70); });
         },
         {{{14.5, 14.5}, {84.5, 14.5}, {84.5, 64.5}, {14.5, 64.5}}, true, 5, true}},
        // The advanced mode's box keeps its right and bottom pixels: the
        // frame fills those too.
        {"an inside-frame rectangle in the advanced mode",
         [](CDC& dc) {
             dc.SetGraphicsMode(GM_ADVANCED);
             WithPen(dc, CreatePen(PS_INSIDEFRAME, 9, kBlack), [&] { dc.Rectangle(10, 10, 90, 70); });
         },
         {{{14, 14}, {86, 14}, {86, 66}, {14, 66}}, true, 4.5, true}},
        // A turn too small to move any pixel frames the same pixels.
        {"an inside-frame rectangle turned by a millionth of a radian",
         [](CDC& dc) {
             dc.SetGraphicsMode(GM_ADVANCED);
             const XFORM turn{1, 1e-6f, -1e-6f, 1, 0, 0};
             dc.SetWorldTransform(turn);
             WithPen(dc, CreatePen(PS_INSIDEFRAME, 9, kBlack), [&] { dc.Rectangle(10, 10, 90, 70); });
         },
         {{{14, 14}, {86, 14}, {86, 66}, {14, 66}}, true, 4.5, true}},
        // Either side of the limit of 10: a miter 9.1 widths long is drawn
        // whole, one 10.05 widths long is bevelled.
        {"a miter just inside the limit is drawn whole",
         [](CDC& dc) {
             FlatCappedPolyline(dc, PS_JOIN_MITER, 6, {{10, 84}, {110, 73}, {10, 62}});
         },
         {{{10, 84}, {110, 73}, {10, 62}}, false, 3, false, 10}},
        {"a miter just past the limit is bevelled",
         [](CDC& dc) {
             FlatCappedPolyline(dc, PS_JOIN_MITER, 6, {{10, 83}, {110, 73}, {10, 63}});
         },
         {{{10, 83}, {110, 73}, {10, 63}}, false, 3, false, 10}},
        {"a sharp miter beyond the limit is bevelled",
         [](CDC& dc) {
             FlatCappedPolyline(dc, PS_JOIN_MITER, 6, {{10, 80}, {110, 73}, {10, 66}});
         },
         {{{10, 80}, {110, 73}, {10, 66}}, false, 3, false}},
        {"a bevelled zigzag",
         [](CDC& dc) {
             FlatCappedPolyline(dc, PS_JOIN_BEVEL, 7, {{20, 20}, {60, 110}, {95, 30}, {170, 95}});
         },
         {{{20, 20}, {60, 110}, {95, 30}, {170, 95}}, false, 3.5, false}},
    };
    for (const Case& k : cases) {
        const Drawn d = DrawOnBoth(k.draw);
        EXPECT_EQ(d.image, d.dib) << k.name << ": the two targets differ";
        const std::vector<std::string> want = PenPicture(k.shape, 200, 150);
        EXPECT_EQ(Differing(d.image, want), 0) << k.name;
    }
}

// Against librsvg's pixels (testdata/make_pen_fixtures.sh), on both
// targets. A pen made by CreatePen joins round: over a brush, the inside
// frame's four outer corners keep the background. A join sharper than the
// miter limit is bevelled. Only pixels whose centre lies within a
// hundredth of a pixel of the outline may differ: there librsvg's fixed
// point decides, not the rule.
TEST(DcGeometry, WidePensMatchAnSvgRenderer)
{
    struct Case {
        const char* fixture;
        int w, h;
        DrawFn draw;
        PenShape shape;
        int nearTies;  // pixels that differ, each a near tie
    };
    const Case cases[] = {
        {"pen_inside_frame",
         100,
         80,
         [](CDC& dc) {
             dc.SelectObject(CreateSolidBrush(kRed));
             WithPen(dc, CreatePen(PS_INSIDEFRAME, 9, kBlue), [&] { dc.Rectangle(10, 10, 90, 70); });
             DeleteObject(dc.SelectStockObject(WHITE_BRUSH));
         },
         {{{14, 14}, {85, 14}, {85, 65}, {14, 65}}, true, 4.5, true},
         0},
        {"pen_sharp_miter",
         200,
         150,
         [](CDC& dc) {
             FlatCappedPolyline(dc, PS_JOIN_MITER, 6, {{10, 80}, {110, 73}, {10, 66}});
         },
         {{{10, 80}, {110, 73}, {10, 66}}, false, 3, false, 10},
         2},
    };
    for (const Case& k : cases) {
        const QImage reference = QImage(QStringLiteral(KIV_TESTDATA "/%1.png").arg(QLatin1String(k.fixture)))
                                     .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(reference.size(), QSize(k.w, k.h)) << k.fixture;
        PenShape grown = k.shape, shrunk = k.shape;
        grown.half += 0.01, shrunk.half -= 0.01;
        for (bool dib : {false, true}) {
            ImageCanvas a(k.w, k.h);
            DibCanvas b(k.w, k.h);
            k.draw(dib ? *b.dc : *a.dc);
            a.dc.reset();  // the image is read once its context is gone
            int differ = 0, away = 0;
            for (int y = 0; y < k.h; ++y)
                for (int x = 0; x < k.w; ++x) {
                    const QRgb theirs = reference.pixel(x, y);
                    const COLORREF ours = dib ? b.At(x, y) : a.At(x, y);
                    if (RGB(qRed(theirs), qGreen(theirs), qBlue(theirs)) == ours) continue;
                    ++differ;
                    const double cx = x + 1.0 / 4096, cy = y + 1.0 / 4096;
                    away += CoveredBy(grown, cx, cy) == CoveredBy(shrunk, cx, cy);
                }
            EXPECT_EQ(away, 0) << k.fixture << (dib ? ", DIB section" : ", image");
            EXPECT_EQ(differ, k.nearTies) << k.fixture << (dib ? ", DIB section" : ", image");
        }
    }
}

TEST(DcGeometry, FillAndOutlineShareTheirEdges)
{
    // A red area under a black outline: no red may show outside the outline
    // and no white between them, on either target.
    const DrawFn shapes[] = {
        [](CDC& dc) {
            dc.SelectStockObject(GRAY_BRUSH);
            dc.SetMapMode(MM_LOMETRIC);
            dc.Rectangle(100, -100, 354, -300);
        },
        [](CDC& dc) {
            dc.SelectStockObject(GRAY_BRUSH);
            dc.Ellipse(10, 10, 130, 90);
        },
        [](CDC& dc) {
            dc.SelectStockObject(GRAY_BRUSH);
            YUp(dc, 140);
            dc.Ellipse(10, 130, 130, 50);
        },
    };
    for (DrawFn draw : shapes) {
        const Drawn d = DrawOnBoth(draw);
        EXPECT_EQ(d.image, d.dib);
        for (const auto& rows : {d.image, d.dib}) {
            for (const std::string& row : rows) {
                const size_t first = row.find_first_not_of('.'), last = row.find_last_not_of('.');
                if (first == std::string::npos) continue;
                EXPECT_EQ(row[first], '#') << row;
                EXPECT_EQ(row[last], '#') << row;
                EXPECT_EQ(row.substr(first, last - first + 1).find('.'), std::string::npos) << row;
            }
        }
    }
}

TEST(DcGeometry, ArcsTurnCounterClockwiseOnTheDeviceInCompatibleMode)
{
    // A y-up mapping: from the upper-right radial to the upper-left one,
    // counter-clockwise on the screen, is the upper half.
    struct Case {
        const char* name;
        DrawFn draw;
        bool upper;
    };
    const Case cases[] = {
        {"compatible, y up",
         [](CDC& dc) {
             YUp(dc, 140);
             dc.Arc(10, 130, 130, 50, 130, 130, 10, 130);
         },
         true},
        {"compatible, y down", [](CDC& dc) { dc.Arc(10, 10, 130, 90, 130, 10, 10, 10); }, true},
        {"advanced, y up: counter-clockwise in logical space",
         [](CDC& dc) {
             dc.SetGraphicsMode(GM_ADVANCED);
             const XFORM up{1, 0, 0, -1, 0, 140};
             dc.SetWorldTransform(up);
             dc.Arc(10, 130, 130, 50, 130, 130, 10, 130);
         },
         false},
    };
    for (const Case& k : cases) {
        const Drawn d = DrawOnBoth(k.draw);
        EXPECT_EQ(d.image, d.dib) << k.name;
        const RECT ink = InkOf(d.image);
        // Either way the arc ends on the radials, about 22 px from the top.
        if (k.upper) {
            EXPECT_EQ(ink.top, 10) << k.name;
            EXPECT_LT(ink.bottom, 40) << k.name;
        } else {
            EXPECT_GT(ink.top, 15) << k.name;
            EXPECT_GE(ink.bottom, 89) << k.name;
        }
    }
}

TEST(DcPens, StyledGapsTakeTheBackgroundWhenOpaque)
{
    for (int mode : {TRANSPARENT, OPAQUE}) {
        DibCanvas c(60, 5);
        Selected pen(c.dc.get(), CreatePen(PS_DASH, 1, kBlack));
        c.dc->SetBkMode(mode);
        c.dc->SetBkColor(kRed);
        c.dc->MoveTo(0, 2);
        c.dc->LineTo(60, 2);
        EXPECT_EQ(c.At(5, 2), kBlack);
        EXPECT_EQ(c.At(20, 2), mode == OPAQUE ? kRed : kWhite) << "the first gap";
        EXPECT_EQ(c.At(30, 2), kBlack);
        EXPECT_EQ(c.At(30, 1), kWhite);
    }
}

TEST(DcPens, ThinPolyPolylinesLightThePixelsTheirRecordedPathDoes)
{
    // Runs with repeated points, a run that stays on one point, steep and
    // shallow slopes, and ends far outside the section.
    const POINT pts[] = {{2, 3},  {40, 9},  {40, 9},  {41, 30}, {7, 7},  {7, 7},  {-900, 20}, {55, 50},
                         {3, 44}, {12, 12}, {12, 12}, {30, 2},  {31, 3}, {32, 3}, {60, 39},   {5000, 41}};
    const DWORD counts[] = {4, 2, 3, 2, 5};
    struct Setup {
        int style;
        int bkMode;
        bool scaled;  // logical units of 2 by 3 device pixels, origin moved
    };
    const Setup setups[] = {{PS_SOLID, TRANSPARENT, false},
                            {PS_DOT, OPAQUE, false},
                            {PS_DASHDOT, TRANSPARENT, true},
                            {PS_SOLID, TRANSPARENT, true}};
    for (const Setup& s : setups) {
        SCOPED_TRACE(testing::Message() << "style " << s.style << (s.scaled ? " scaled" : ""));
        auto draw = [&](DibCanvas& c, bool recorded) {
            Selected pen(c.dc.get(), CreatePen(s.style, 0, kBlue));
            c.dc->SetBkMode(s.bkMode);
            c.dc->SetBkColor(kRed);
            if (s.scaled) {
                c.dc->SetMapMode(MM_ANISOTROPIC);
                c.dc->SetWindowExt(10, 10);
                c.dc->SetViewportExt(20, 30);
                c.dc->SetViewportOrg(3, -4);
            }
            if (recorded) c.dc->BeginPath();
            EXPECT_TRUE(c.dc->PolyPolyline(pts, counts, 5));
            if (recorded) {
                c.dc->EndPath();
                c.dc->StrokePath();
            }
        };
        DibCanvas direct(64, 48), path(64, 48);
        draw(direct, false);
        draw(path, true);
        EXPECT_GT(direct.Count(kBlue), 20);
        for (int y = 0; y < 48; ++y) EXPECT_EQ(direct.Row(y), path.Row(y)) << "row " << y;
        int differ = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) differ += direct.At(x, y) != path.At(x, y);
        EXPECT_EQ(differ, 0);
    }
}

TEST(DcPens, MiterLimitIsAContextAttribute)
{
    CDC dc;
    float limit = 0;
    EXPECT_TRUE(dc.GetMiterLimit(&limit));
    EXPECT_EQ(limit, 10.0f);
    EXPECT_FALSE(dc.SetMiterLimit(0.5f));
    float old = 0;
    EXPECT_TRUE(dc.SetMiterLimit(20.0f, &old));
    EXPECT_EQ(old, 10.0f);
    // With a limit of 20 the same sharp join keeps its point.
    DibCanvas c(200, 150);
    c.dc->SetMiterLimit(20.0f);
    LOGBRUSH lb;
    lb.lbColor = kBlack;
    Selected pen(c.dc.get(),
                 ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, lb, 0, nullptr));
    const POINT v[] = {{10, 80}, {110, 73}, {10, 66}};
    c.dc->Polyline(v, 3);
    EXPECT_GT(c.Ink().right, 140);
}

// One-pixel lines on 32-bit targets are written straight into the rows;
// the same lines drawn through a locked painter take Qt's route. Both must
// light the same pixels in the same colours, whatever the pen's style, the
// raster operation, the clip and the row order.
TEST(DcPens, OnePixelLinesWrittenStraightMatchThePainter)
{
    struct Pen {
        int style;
        int bkMode;
        int rop;
        bool geometric;
    };
    const Pen pens[] = {{PS_SOLID, TRANSPARENT, R2_COPYPEN, false}, {PS_DASH, OPAQUE, R2_COPYPEN, false},
                        {PS_DOT, TRANSPARENT, R2_COPYPEN, false},   {PS_SOLID, TRANSPARENT, R2_BLACK, false},
                        {PS_SOLID, TRANSPARENT, R2_COPYPEN, true},  {PS_DASHDOT, OPAQUE, R2_WHITE, false},
                        {PS_SOLID, TRANSPARENT, R2_XORPEN, false},  {PS_DASH, OPAQUE, R2_NOTXORPEN, false}};
    enum Clip { kNone, kRect, kTwoRects, kEmpty };
    const POINT lines[] = {{-20, -5}, {30, 17}, {61, 3}, {5, 39},  {5, 39}, {44, 44},
                           {70, 20},  {-9, 25}, {33, 0}, {33, 30}, {0, 29}, {59, 29}};
    const POINT runs[] = {{2, 2}, {50, 8}, {50, 8}, {8, 35}, {12, 3}, {12, 36}, {40, 36}};
    const DWORD runCounts[] = {2, 2, 3};
    for (bool topDown : {false, true}) {
        for (const Pen& pen : pens) {
            for (Clip clip : {kNone, kRect, kTwoRects, kEmpty}) {
                const auto draw = [&](DibCanvas& c, bool locked) {
                    CDC* dc = c.dc.get();
                    LOGBRUSH lb{BS_SOLID, kBlue, 0};
                    Selected p(dc, pen.geometric ? HGDIOBJ(ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 1, lb,
                                                                        0, nullptr))
                                                 : HGDIOBJ(CreatePen(pen.style, 1, kBlue)));
                    dc->SetBkMode(pen.bkMode);
                    dc->SetBkColor(kRed);
                    dc->SetROP2(pen.rop);
                    if (clip == kRect) dc->IntersectClipRect(4, 6, 50, 33);
                    if (clip == kTwoRects) {
                        dc->IntersectClipRect(0, 0, 40, 40);
                        dc->ExcludeClipRect(10, 10, 25, 20);
                    }
                    if (clip == kEmpty) dc->IntersectClipRect(5, 5, 5, 5);
                    if (locked) {
                        ASSERT_NE(dc->LockPainter(), nullptr);
                    }
                    EXPECT_TRUE(dc->Polyline(lines, 6));
                    EXPECT_TRUE(dc->Polyline(lines + 6, 6));
                    EXPECT_TRUE(dc->PolyPolyline(runs, runCounts, 3));
                    if (locked) dc->UnlockPainter();
                };
                DibCanvas straight(60, 40, 32, topDown), painted(60, 40, 32, topDown);
                draw(straight, false);
                draw(painted, true);
                int diff = 0, lit = 0;
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 60; ++x) {
                        diff += straight.At(x, y) != painted.At(x, y);
                        lit += straight.At(x, y) != kWhite;
                    }
                EXPECT_EQ(diff, 0) << "style " << pen.style << " rop " << pen.rop << " clip " << clip
                                   << " top-down " << topDown;
                EXPECT_EQ(lit == 0, clip == kEmpty) << "style " << pen.style << " clip " << clip;
            }
        }
    }
}
