#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/testing/fresh_gdi_test.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr QRgb kGrey = 0xFFC8C8C8;
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A 200 by 200 grey image at 254 dpi (ten pixels a millimetre) and a
// sample over it whose symbol space is 20 by 20 mm about the origin: one
// millimetre is ten pixels, (0, 0) the image's centre.
class SampleTest : public FreshGdiTest {
protected:
    void SetUp() override
    {
        FreshGdiTest::SetUp();
        image.fill(kGrey);
        dc = CDC::FromImage(&image, 254);
        const FRect space(-10, -10, 10, 10);
        symbol.BeginSample(dc.get(), 0, 0, 200, 200, 1.0, &space);
    }
    void Smooth(bool on) { symbol.SetGdiPlus(on ? 1 : 0); }
    SymbolShapeList& Shapes() { return *symbol.GetShapeList(); }
    ShapeLine& Line(const std::vector<_FPOINT>& pts, double width, int32_t phase = 1)
    {
        ShapeLine* l = Shapes().AddLine();
        l->Phase = phase, l->Width = width, l->PenStyle = 0x10000;
        _FPOINT* p = ShapeLinePoints(*l, int32_t(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) p[i] = pts[i];
        ShapeLineBounds(*l, 1);
        return *l;
    }
    ShapeCircle& Circle(const _FPOINT& c, double r, double width)
    {
        ShapeCircle* s = Shapes().AddCircle();
        s->Phase = 1, s->Width = width, s->RadiusX = s->RadiusY = r;
        ShapeCirclePoints(*s, 1)[0] = c;
        ShapeCircleBounds(*s, 1);
        return *s;
    }
    ShapePolygon& Polygon(const std::vector<_FPOINT>& pts)
    {
        ShapePolygon* f = Shapes().AddPolygon();
        f->Phase = 1;
        _FPOINT* p = ShapePolygonPoints(*f, int32_t(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) p[i] = pts[i];
        ShapePolygonBounds(*f);
        return *f;
    }
    QRgb At(int x, int y) const { return image.pixel(x, y) | 0xFF000000; }
    static QRgb Rgb(COLORREF c) { return 0xFF000000 | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
    int Differing(QRgb from) const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += At(x, y) != from;
        return n;
    }
    QImage image{200, 200, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc;
    CLineSymbol symbol;
};

TEST_F(SampleTest, SymbolSpaceOnTheDevice)
{
    EXPECT_EQ(symbol.GetMode(), CLineSymbol::kModeSample);
    struct Case {
        double x, y;
        int dx, dy;
    };
    // y up in symbol space, down on the device; the edges on the target's.
    const Case cases[] = {{0, 0, 100, 100}, {-10, 10, 0, 0}, {10, -10, 200, 200}, {2.5, 1, 125, 90}};
    for (const Case& c : cases) {
        const POINT d = symbol.SampleToDevice(_FPOINT(c.x, c.y, 0), nullptr);
        EXPECT_EQ(d.x, c.dx) << c.x;
        EXPECT_EQ(d.y, c.dy) << c.y;
        const _FPOINT back = symbol.DeviceToSample(_FPOINT(c.dx, c.dy, 7));
        EXPECT_NEAR(back.x, c.x, 1e-12);
        EXPECT_NEAR(back.y, c.y, 1e-12);
        EXPECT_EQ(back.z, 7);
    }
    const _FPOINT by(1, -2, 0);
    EXPECT_EQ(symbol.SampleToDevice(_FPOINT(0, 0, 0), &by).y, 120);
    EXPECT_EQ(symbol.SampleMmToPixels(0.5), 5);
    EXPECT_TRUE(symbol.ShapeOutsideSample(FRect(11, 0, 12, 1), nullptr));
    const _FPOINT back(-2, 0, 0);
    EXPECT_FALSE(symbol.ShapeOutsideSample(FRect(11, 0, 12, 1), &back));
    // Without a symbol rectangle the target at the context's density: a
    // millimetre of symbol space a millimetre on the device.
    symbol.BeginSample(dc.get(), 10, 20, 110, 70, 2.0, nullptr);
    EXPECT_NEAR(symbol.GetSampleView().x1 - symbol.GetSampleView().x0, 5, 1e-12);
    EXPECT_NEAR(symbol.GetSampleView().y0, -1.25, 1e-12);
}

TEST_F(SampleTest, ShapesInTheirColoursOnBothBackEnds)
{
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        image.fill(kGrey);
        Shapes().Clear();
        Smooth(smooth);
        // A red box, a blue disc of 2 mm and a blue 1 mm line; a polygon of
        // two points, a line of one and a shape of phase 2 draw nothing.
        ShapePolygon& box = Polygon({{-8, 2}, {-4, 2}, {-4, 6}, {-8, 6}, {-8, 2}});
        box.HasColor = 1, box.Color = int32_t(kRed);
        Circle(_FPOINT(5, 5, 0), 2, 0);
        Line({{-8, -5}, {8, -5}}, 1);
        Polygon({{0, 0}, {1, 1}});
        Line({{3, -8}}, 1);
        Line({{-9, -9}, {9, 9}}, 1, 2);
        EXPECT_EQ(symbol.DrawShapes(1, int32_t(kBlue), nullptr), 1);
        EXPECT_EQ(At(40, 60), Rgb(kRed));
        EXPECT_EQ(At(150, 50), Rgb(kBlue));   // the disc's centre
        EXPECT_EQ(At(150, 25), kGrey);        // 2.5 mm above it
        EXPECT_EQ(At(150, 67), Rgb(kBlue));   // 1.7 mm below it
        EXPECT_EQ(At(100, 150), Rgb(kBlue));  // on the line
        EXPECT_EQ(At(100, 144), kGrey);       // 0.6 mm beside it
        EXPECT_EQ(At(100, 100), kGrey);       // the diagonal of phase 2
        // The box's edge: outlined in its colour by GDI only.
        EXPECT_EQ(At(20, 80) == Rgb(kRed), !smooth);
        // Moved by an offset.
        image.fill(kGrey);
        const _FPOINT left(-10, 0, 0);
        symbol.DrawShapes(1, int32_t(kBlue), &left);
        EXPECT_EQ(At(50, 50), Rgb(kBlue));
        EXPECT_EQ(At(150, 50), kGrey);
    }
}

TEST_F(SampleTest, ADiscOverTheWholeSampleCoversItsTarget)
{
    // The target 60..140 (8 mm, the centre on pixel 100); probes above and
    // left of the target's corner, at its centre and 3 mm right of it.
    const struct Case {
        double cx, r, width;
        bool corner, centre, right;
    } cases[] = {
        {0, 50, 0, true, true, true},      // its box strictly round the target: the target and a pixel
        {0, 5.7, 0, true, true, true},     // the disc alone would leave that pixel out
        {0, 4, 0, false, true, true},      // its box on the target's edges: the disc
        {-48, 50, 0, true, true, false},   // its box ends inside the target: the disc
        {0, 50, 0.4, false, false, false}  // an outline never covers
    };
    for (bool smooth : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << smooth << " " << c.cx << " " << c.r << " " << c.width);
            image.fill(kGrey);
            Shapes().Clear();
            Smooth(smooth);
            const FRect space(-4, -4, 4, 4);
            symbol.BeginSample(dc.get(), 60, 60, 140, 140, 1.0, &space);
            Circle(_FPOINT(c.cx, 0, 0), c.r, c.width);
            symbol.DrawShapes(1, int32_t(kBlue), nullptr);
            EXPECT_EQ(At(59, 59) == Rgb(kBlue), c.corner);
            EXPECT_EQ(At(100, 100) == Rgb(kBlue), c.centre);
            EXPECT_EQ(At(130, 100) == Rgb(kBlue), c.right);
            // A cover: nothing beyond the pixel more on the left and the top.
            if (c.corner && c.right) {
                EXPECT_EQ(At(141, 100), kGrey);
                EXPECT_EQ(At(100, 141), kGrey);
                EXPECT_EQ(At(57, 100), kGrey);
            }
        }
    }
}

TEST_F(SampleTest, TheAntiAliasedSampleMatchesImageMagick)
{
    Smooth(true);
    // A disc of 3 mm at (-4, 3), an outline ring of 2.5 mm at (4, -3) and a
    // 0.8 mm line, in symbol space, against the same figures in pixels.
    Circle(_FPOINT(-4, 3, 0), 3, 0);
    Circle(_FPOINT(4, -3, 0), 2.5, 0.4);
    Line({{-9, -8}, {9, -2}}, 0.8);
    symbol.DrawShapes(1, int32_t(kBlue), nullptr);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.png")),
                  theirs = dir.filePath(QStringLiteral("theirs.png"));
    ASSERT_TRUE(image.save(ours));
    QProcess draw;
    ASSERT_TRUE(KivTesting::StartJudge(draw, QStringLiteral("convert"),
                                       {QStringLiteral("-size"),
                                        QStringLiteral("200x200"),
                                        QStringLiteral("xc:rgb(200,200,200)"),
                                        QStringLiteral("-fill"),
                                        QStringLiteral("blue"),
                                        QStringLiteral("-draw"),
                                        QStringLiteral("circle 60,70 90,70"),
                                        QStringLiteral("-fill"),
                                        QStringLiteral("none"),
                                        QStringLiteral("-stroke"),
                                        QStringLiteral("blue"),
                                        QStringLiteral("-strokewidth"),
                                        QStringLiteral("4"),
                                        QStringLiteral("-draw"),
                                        QStringLiteral("circle 140,130 165,130"),
                                        QStringLiteral("-strokewidth"),
                                        QStringLiteral("8"),
                                        QStringLiteral("-draw"),
                                        QStringLiteral("line 10,180 190,120"),
                                        theirs}));
    ASSERT_TRUE(draw.waitForFinished(30000));
    ASSERT_EQ(draw.exitCode(), 0) << draw.readAllStandardError().constData();
    QProcess compare;
    ASSERT_TRUE(
        KivTesting::StartJudge(compare, QStringLiteral("compare"),
                               {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                                QStringLiteral("10%"), ours, theirs, QStringLiteral("null:")}));
    ASSERT_TRUE(compare.waitForFinished(30000));
    const double differing = QString::fromUtf8(compare.readAllStandardError()).trimmed().toDouble();
    // The figures cover about 5,300 pixels; their edges may differ by a
    // pixel (about 1,000 pixels round all three), a misplaced or missing
    // figure by thousands.
    EXPECT_LT(differing, 1000) << "pixels differing";
    EXPECT_GT(Differing(kGrey), 4000);
}

TEST_F(SampleTest, MasksOnTheSampleAndTheClipGivenBack)
{
    SYMDEF def;
    def.MASKCOLOR = int32_t(RGB(255, 255, 255));
    const std::vector<_FPOINT> frame = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}, {-2, -2}};
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        Smooth(smooth);
        image.fill(kGrey);
        Shapes().Clear();
        // The frame grown by its mask width: 0.5 mm beyond the 4 mm frame.
        def.MASKMODE = 0x02, def.MASKWIDTH = {0.5, 0};
        EXPECT_EQ(symbol.DrawMasks(nullptr, def, frame, nullptr), 1);
        EXPECT_EQ(At(100, 100), 0xFFFFFFFF);
        EXPECT_EQ(At(78, 100), 0xFFFFFFFF);
        EXPECT_EQ(At(73, 100), kGrey);

        // The shapes grown by the outline width, inside the target only; a
        // mask part of phase 3 in the mask colour.
        image.fill(kGrey);
        symbol.BeginSample(dc.get(), 50, 50, 150, 150, 1.0, nullptr);
        ASSERT_NEAR(symbol.SampleMmToPixels(1), 10, 1e-12);
        Line({{-8, 0}, {8, 0}}, 0.2);
        Line({{0, -8}, {0, -6}, {1, -6}, {0, -8}}, 0.2, 3);
        def.MASKMODE = 0x04 | 0x08, def.MASKWIDTH = {0, 1};
        symbol.DrawMasks(nullptr, def, {}, nullptr);
        EXPECT_EQ(At(100, 109), 0xFFFFFFFF);  // 0.9 mm beside the line
        EXPECT_EQ(At(100, 113), kGrey);
        EXPECT_EQ(At(55, 100), 0xFFFFFFFF);
        EXPECT_EQ(At(45, 100), kGrey);  // beyond the target
        EXPECT_EQ(At(103, 163), kGrey);
        EXPECT_EQ(Shapes().GetLineCount(), 2);
        // What is drawn afterwards is not held inside the sample: a line
        // beyond the target, in a symbol space wider than it.
        const FRect wide(-15, -15, 15, 15);
        symbol.BeginSample(dc.get(), 50, 50, 150, 150, 0.5, &wide);
        Shapes().Clear();
        Line({{10, -10}, {10, 10}}, 1);
        symbol.DrawShapes(1, int32_t(kBlue), nullptr);
        EXPECT_NE(At(175, 75), kGrey);
        const FRect small(-10, -10, 10, 10);
        symbol.BeginSample(dc.get(), 0, 0, 200, 200, 1.0, &small);
    }
}

// The definitions of sample_symbols.xml drawn as legend samples.
class SymbolSampleTest : public SampleTest {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        SampleTest::SetUp();
        ASSERT_NE(symbol.LoadXmlFile(QStringLiteral(KIV_TESTDATA "/sample_symbols.xml"), 0, nullptr, nullptr),
                  0);
        ASSERT_EQ(symbol.GetListCount(), 3);
    }
    // The sample over the whole image: 20 by 20 mm at ten pixels a
    // millimetre, y up from the image's centre.
    void Begin() { symbol.BeginSample(dc.get(), 0, 0, 200, 200, 1.0, nullptr); }
    QRgb AtSample(double x, double y) const
    {
        const POINT d = symbol.SampleToDevice(_FPOINT(x, y, 0), nullptr);
        return At(int(d.x), int(d.y));
    }
    static int32_t Ref(int32_t type) { return MakeSymbolRef(type, 6, 1); }
};

TEST_F(SymbolSampleTest, ALineSampleAlongDevicePoints)
{
    const _LPOINT along[2] = {_LPOINT(20, 100), _LPOINT(180, 130)};
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        Smooth(smooth);
        image.fill(kGrey);
        Begin();
        ASSERT_NEAR(symbol.GetSampleView().x1, 10, 1e-12);
        // The definition's blue, 1 mm wide, from (-8, 0) to (8, -3) mm.
        EXPECT_EQ(symbol.DrawLineSample(Ref(kSymbolTypeLine), 2, along, -1), 1);
        Begin();
        EXPECT_EQ(AtSample(0, -1.5), Rgb(kBlue));
        EXPECT_EQ(AtSample(-7.5, -0.1), Rgb(kBlue));
        EXPECT_EQ(AtSample(0, -0.8), kGrey);
        EXPECT_EQ(AtSample(-9, 0), kGrey);
        // In the caller's colour.
        EXPECT_EQ(symbol.DrawLineSample(Ref(kSymbolTypeLine), 2, along, int32_t(kRed)), 1);
        EXPECT_EQ(At(100, 115), Rgb(kRed));
    }
    // No definition, or no line: nothing drawn, 0.
    image.fill(kGrey);
    Begin();
    EXPECT_EQ(symbol.DrawLineSample(MakeSymbolRef(kSymbolTypeLine, 6, 2), 2, along, -1), 0);
    Begin();
    EXPECT_EQ(symbol.DrawLineSample(Ref(kSymbolTypeLine), 1, along, -1), 0);
    Begin();
    EXPECT_EQ(symbol.DrawLineSample(Ref(kSymbolTypeLine), 2, nullptr, -1), 0);
    EXPECT_EQ(Differing(kGrey), 0);
}

TEST_F(SymbolSampleTest, ASampleEndsTheSampleMode)
{
    const _LPOINT along[2] = {_LPOINT(20, 100), _LPOINT(180, 100)};
    Begin();
    ASSERT_EQ(symbol.DrawLineSample(Ref(kSymbolTypeLine), 2, along, -1), 1);
    // A symbol drawn afterwards, before any paint binds the object, goes
    // nowhere: not onto the last sample's context (which may be gone).
    EXPECT_EQ(symbol.GetMode(), CLineSymbol::kModeNone);
    EXPECT_EQ(symbol.GetSampleDC(), nullptr);
    image.fill(kGrey);
    const _FPOINT arc[2] = {_FPOINT(-5, 5, 0), _FPOINT(5, 5, 0)};
    EXPECT_EQ(symbol.DrawArc(Ref(kSymbolTypeLine), arc, 2, -1), 0);
    EXPECT_EQ(symbol.DrawPoint(Ref(kSymbolTypePoint), _FPOINT(0, 0, 0), 0, nullptr, -1), 0);
    EXPECT_EQ(Differing(kGrey), 0);
    // Outside the sample mode the points are taken as they are.
    EXPECT_EQ(symbol.DrawLineSample(Ref(kSymbolTypeLine), 2, along, -1), 0);
    for (int32_t type : {kSymbolTypePoint, kSymbolTypeArea}) {
        Begin();
        EXPECT_EQ(type == kSymbolTypePoint ? symbol.DrawPointSample(Ref(type), -1)
                                           : symbol.DrawAreaSample(Ref(type), -1),
                  1);
        EXPECT_EQ(symbol.GetMode(), CLineSymbol::kModeNone);
    }
}

TEST_F(SymbolSampleTest, APointSampleIsCentredByItsFrame)
{
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        Smooth(smooth);
        image.fill(kGrey);
        Begin();
        // The box framed (-2, -1)..(4, 3) moved by (-1, -1): -3..3 by -2..2.
        EXPECT_EQ(symbol.DrawPointSample(Ref(kSymbolTypePoint), -1), 1);
        Begin();
        EXPECT_EQ(AtSample(-2.7, 1.7), Rgb(kRed));
        EXPECT_EQ(AtSample(2.7, -1.7), Rgb(kRed));
        EXPECT_EQ(AtSample(3.5, 0), kGrey);
        EXPECT_EQ(AtSample(0, 2.5), kGrey);
        EXPECT_EQ(AtSample(-3.5, 0), kGrey);
        // Any negative colour is the definition's own.
        image.fill(kGrey);
        Begin();
        EXPECT_EQ(symbol.DrawPointSample(Ref(kSymbolTypePoint), -7), 1);
        EXPECT_EQ(AtSample(0, 0), Rgb(kRed));
        Begin();
        EXPECT_EQ(symbol.DrawPointSample(Ref(kSymbolTypePoint), int32_t(kBlue)), 1);
        EXPECT_EQ(At(100, 100), Rgb(kBlue));
    }
    Begin();
    EXPECT_EQ(symbol.DrawPointSample(MakeSymbolRef(kSymbolTypePoint, 6, 9), -1), 0);
}

TEST_F(SymbolSampleTest, AnAreaSampleRepeatsItsPatternOverTheSample)
{
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        Smooth(smooth);
        image.fill(kGrey);
        Begin();
        EXPECT_EQ(symbol.DrawAreaSample(Ref(kSymbolTypeArea), -1), 1);
        Begin();
        // A 1 mm box on every lattice point 5 mm apart, nothing between.
        for (double x : {-5.0, 0.0, 5.0})
            for (double y : {-5.0, 0.0, 5.0}) {
                EXPECT_EQ(AtSample(x + 0.3, y + 0.3), Rgb(kRed)) << x << "," << y;
                EXPECT_EQ(AtSample(x + 2.5, y + 2.5), kGrey) << x << "," << y;
            }
    }
    Begin();
    EXPECT_EQ(symbol.DrawAreaSample(MakeSymbolRef(kSymbolTypeArea, 6, 9), -1), 0);
}

// An area runner whose pattern is a 2 mm box at three offsets.
class ThreeOffsets : public SymbolRunner {
public:
    ThreeOffsets() : SymbolRunner(Kind::Area) {}
    FRect area;

protected:
    bool ExecuteOverArea(CLineSymbol&, const SYMLIST&, const SYMDEF&, const FRect& rect,
                         std::vector<_FPOINT>& offsets) override
    {
        area = rect;
        ShapePolygon* f = GetBinding().Shapes->AddPolygon();
        f->Phase = 1;
        _FPOINT* p = ShapePolygonPoints(*f, 5);
        const _FPOINT box[5] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        std::copy(box, box + 5, p);
        ShapePolygonBounds(*f);
        offsets = {_FPOINT(-6, 0, 0), _FPOINT(0, 6, 0), _FPOINT(6, -6, 0)};
        return true;
    }
};

TEST_F(SymbolSampleTest, EveryOffsetOfTheAreaRunnerIsDrawn)
{
    auto runner = std::make_unique<ThreeOffsets>();
    ThreeOffsets* three = runner.get();
    symbol.SetRunner(std::move(runner));
    image.fill(kGrey);
    symbol.BeginSample(dc.get(), 0, 0, 200, 200, 1.0, nullptr);
    EXPECT_EQ(symbol.DrawAreaSample(Ref(kSymbolTypeArea), int32_t(kBlue)), 1);
    EXPECT_NEAR(three->area.x0, -10, 1e-12);
    EXPECT_NEAR(three->area.y1, 10, 1e-12);
    // Three boxes of 20 by 20 pixels.
    EXPECT_EQ(At(40, 100), Rgb(kBlue));
    EXPECT_EQ(At(100, 40), Rgb(kBlue));
    EXPECT_EQ(At(160, 160), Rgb(kBlue));
    EXPECT_NEAR(Differing(kGrey), 3 * 21 * 21, 3 * 45);
}

}  // namespace
