// The drawing-overlay pass: lines with end marks and labels, polygons,
// ellipses, texts and points, the size rule of the overlay layers and the
// view given back after a pass in another frame.
#include <cmath>
#include <memory>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/overlay/eshape_text.h"
#include "engine/overlay/qem_eshape.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testdata/arc_label_fixtures.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/testing/picture_compare.h"
#include "engine/base/testing/run_tool.h"
#include "engine/project/project_services.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"

namespace {

using paint_testing::Rgb;

// These are ids, not sizes: SetUp registers one pen, one brush and one point pattern, each with a
// range that starts and ends at its id, and a pack picks its entry by that number. The ids 998 and
// 999 used further down match none of the three.
constexpr int kPen = 11, kBrush = 21, kPattern = 31;
constexpr double kScale = 25000;  // the fixture's view

// The using-declarations make inherited members public, so that a test can run a single pass by
// its code and change the text limits between binding the painter and drawing.
class OverlayPaint : public QemPaint {
public:
    using QemPaint::minTextPixels_;
    using QemPaint::RunGlobalCode;
    using QemPaint::sysEnv_;
};

// Map (x, y) lands on device (x + 100, 50 - y).
class EShapePaintTest : public paint_testing::PaintTest {
protected:
    // The base fixture comes first, since the layer and the project are set up on top of it. The
    // overlay takes the layer's record, so both share one frame until a test gives the overlay a
    // record of its own.
    void SetUp() override
    {
        PaintTest::SetUp();
        // The overlay finds its drawing parameters through its project.
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        layer_ = AddCurrentLayer(QStringLiteral("chart"));
        project_.SetEShape(std::make_unique<QemEShape>());
        overlay_ = GetProjectEShape(&project_);
        ASSERT_NE(overlay_, nullptr);
        overlay_->SetRecord(layer_->Rec());
        overlay_->Recalc();
        auto* params = new RenderParams;
        params->SetTitle(QStringLiteral("EShape"));
        ArcPen pen;
        pen.Range0 = pen.Range1 = kPen;
        pen.Style = 0;
        params->AddArcPens(&pen, 1, false);
        PolBrush brush;
        brush.Range0 = brush.Range1 = kBrush;
        params->AddPolBrushes(&brush, 1, false);
        PntPat plain;  // no picture and no symbol: the plain circle
        plain.Range0 = plain.Range1 = kPattern;
        params->AddPntPats(&plain, 1, false);
        ASSERT_TRUE(project_.AddRenderParams(params));
        EShapeLayer* first = overlay_->GetLayer(0);
        ASSERT_NE(first, nullptr);
        // With the reference scale equal to the view's scale the ratio is 1 and millimetres are
        // drawn at their plain size: the 0.5 mm line below comes to 0.5 / 25.4 * 96 = 1.9 px.
        first->refscale = kScale;
        first->linepack.type = kPen;
        first->linepack.col = MakeAlphaColor(255, 255, 0, 0);
        first->linepack.width = 0.5f;
        first->fillpack.type = kBrush;
        first->textpack.col = MakeAlphaColor(255, 0, 0, 0);
    }
    // The painter goes before the base fixture is torn down. The lookup is set on the class and
    // not on an object, so it would outlast the test if it were not cleared here.
    void TearDown() override
    {
        paint_.reset();
        QemBase::SetProjectLookup(nullptr);
        PaintTest::TearDown();
    }
    // Every call replaces the painter, so a reference from an earlier call is dead afterwards, and
    // settings held in the painter itself do not carry over to the next run.
    OverlayPaint& Paint()
    {
        paint_ = std::make_unique<OverlayPaint>();
        BindCentred(*paint_);
        return *paint_;
    }
    // Starts from a white picture, so what is counted afterwards comes from this one pass. The
    // pass is expected to report success even when it draws nothing, which is why the tests look
    // at pixels and not at the result.
    void Run(int redraw = 0)
    {
        image_.fill(Qt::white);
        OverlayPaint& paint = Paint();
        paint.SetDrawOption(redraw);
        EXPECT_TRUE(paint.RunGlobalCode(8201, false));
    }
    // The overlay takes ownership; the raw pointer is read before the move, so that a test can
    // still change the element between runs. It stays usable as long as the overlay keeps the
    // element.
    template <class Elm>
    Elm* Add(std::unique_ptr<Elm> elm)
    {
        Elm* raw = elm.get();
        EXPECT_GT(overlay_->AddElement(std::move(elm)), 0);
        return raw;
    }
    // A pen type of -1 makes the line take its look from the layer's line pack, so tests can
    // restyle it through the layer. A test that wants the line's own look assigns a whole pack
    // afterwards.
    QemEShapeElmLine* Line(bool marks, std::initializer_list<_FPOINT> points)
    {
        auto line = std::make_unique<QemEShapeElmLine>(marks);
        for (const _FPOINT& p : points) line->points.Add(p);
        line->linepack.type = -1;
        return Add(std::move(line));
    }
    // Counts exact matches in a half-open box, cut to the picture: x from 34 to 35 is the single
    // column 34. Pixels blended at a smoothed edge do not match and are not counted.
    int Colored(int x0, int x1, int y0, int y1, QRgb colour) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) n += image_.pixel(x, y) == colour;
        return n;
    }
    // Counts whatever is not pure white, blended edge pixels included, so a result of 0 means that
    // the box was really left untouched.
    int Ink(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) n += image_.pixel(x, y) != white_;
        return n;
    }
    bool Blank() const { return Ink(0, width_, 0, height_) == 0; }

    QemLayer* layer_ = nullptr;
    QemEShape* overlay_ = nullptr;
    std::unique_ptr<OverlayPaint> paint_;
    const QRgb white_ = qRgb(255, 255, 255), red_ = qRgb(255, 0, 0), blue_ = qRgb(0, 0, 255);
};

TEST_F(EShapePaintTest, TriangleEndMarkSitsOnTheFirstPointAndOtherKindsOnlyOnArrowLines)
{
    // 4 mm at 96 dpi: a mark of 15.1 px. The line starts 7.6 px in from
    // its first point (device x 20), at the mark's middle, so the tip lies
    // on the first point and the base about 15 px behind it.
    QemEShapeElmLine* arrow = Line(true, {{-80, 20}, {80, 20}});
    // The element gets its own copy of the pack, since the marks set next must not reach the
    // layer, whose pack other lines may share.
    arrow->linepack = overlay_->GetLayer(0)->linepack;
    arrow->linepack.arrowS = 1;
    arrow->linepack.arrowSS = 4;
    arrow->linepack.arrowE = 0;
    QemEShapeElmLine* plain = Line(false, {{-80, -20}, {80, -20}});
    plain->linepack = arrow->linepack;
    // The mark size of 4 mm is copied along with the pack, so a circle drawn here by mistake would
    // be about 15 px across and would far exceed the 15 pixels allowed in the check below.
    plain->linepack.arrowS = 3;
    Run();
    EXPECT_EQ(Colored(21, 22, 30, 31, red_), 1) << "the tip at the first point";
    EXPECT_EQ(Colored(0, 19, 20, 40, red_), 0) << "nothing past it";
    EXPECT_NEAR(Colored(34, 35, 10, 50, red_), 15, 2) << "the base is the mark's width";
    EXPECT_EQ(Colored(37, 38, 10, 50, red_), 2) << "then the line";
    EXPECT_NEAR(Colored(60, 61, 10, 50, red_), 2, 1) << "the line itself";
    // The second line lies on device row 70. Five columns of a line up to 3 px thick give at most
    // 15 pixels, while a 15 px circle round x 20 would fill most of the height of these columns.
    EXPECT_LE(Colored(18, 23, 60, 80, red_), 5 * 3) << "no circle on a plain polyline";
    EXPECT_GT(Colored(60, 61, 60, 80, red_), 0);
    // Shortening the line for its mark must work on a copy; otherwise each redraw would move the
    // stored end further in.
    EXPECT_EQ(arrow->points[0].x, -80) << "the element's points stay";
}

TEST_F(EShapePaintTest, SizesFollowTheLayersReferenceScaleUnlessFixed)
{
    // The third case has the doubled reference scale of the second, but with fix set the ratio is
    // left out and the width falls back from 7.6 to 3.8 px.
    struct Case {
        double refscale;
        int fix;
        double pixels;  // 1 mm at 96 dpi = 3.78 px, times refscale / view scale
    } cases[] = {{kScale, 0, 3.8}, {2 * kScale, 0, 7.6}, {2 * kScale, 1, 3.8}, {kScale / 2, 0, 1.9}};
    QemEShapeElmLine* line = Line(false, {{-80, 0}, {80, 0}});
    for (const Case& c : cases) {
        overlay_->GetLayer(0)->refscale = c.refscale;
        overlay_->GetLayer(0)->linepack.width = 1.0f;
        overlay_->GetLayer(0)->linepack.fix = uint8_t(c.fix);
        line->linepack.type = -1;
        Run();
        // One column across a level line counts its thickness. Counts are whole pixels, so a width
        // such as 7.6 needs about a pixel of tolerance.
        EXPECT_NEAR(Colored(100, 101, 30, 70, red_), c.pixels, 1.01) << c.refscale << " fix " << c.fix;
    }
}

TEST_F(EShapePaintTest, PassSwitchesLayersAndKinds)
{
    Line(false, {{-80, 0}, {80, 0}})->Layer = 77;  // names no layer: the first layer's look and switch
    Run();
    EXPECT_GT(Colored(100, 101, 40, 60, red_), 0);

    project_.GetDispMode()->GetParams()->EShapeDisp = 0;
    Run();
    EXPECT_TRUE(Blank()) << "overlay switch off";
    // Each switch is put back before the next is tried, so that a blank picture has one possible
    // cause.
    project_.GetDispMode()->GetParams()->EShapeDisp = 1;

    Run(1);
    EXPECT_TRUE(Blank()) << "partial redraw";

    overlay_->GetLayer(0)->status = 0;
    Run();
    EXPECT_TRUE(Blank()) << "hidden layer";
    overlay_->GetLayer(0)->status = 1;

    auto circle = std::make_unique<QemEShapeCirCR>();
    circle->p[0] = _FPOINT(0, 0);
    circle->p[1] = _FPOINT(30, 0);
    circle->linepack.type = -1;
    Add(std::move(circle));
    // Elements are numbered from 1, so this is the line added first. With its type cleared the
    // circle is the one element left that could leave ink.
    overlay_->GetElement(1)->Type = kEShapeNone;
    Run();
    EXPECT_TRUE(Blank()) << "circles are not this pass's";
}

class LineLabelJudge : public paint_testing::PaintTest {
protected:
    LineLabelJudge() : PaintTest(240, 160) {}
};

TEST_F(LineLabelJudge, LabelPointIsTheMiddleOfTheLongestVisibleRunAsGeosCutsIt)
{
    QemLayer* layer = AddCurrentLayer(QStringLiteral("chart"));
    QemPaint paint;
    BindCentred(paint);
    paint.BindLayer(layer);
    const FRect rect(arc_label_fixtures::kRect[0], arc_label_fixtures::kRect[1], arc_label_fixtures::kRect[2],
                     arc_label_fixtures::kRect[3]);
    for (const arc_label_fixtures::Case& c : arc_label_fixtures::kRectCases) {
        SCOPED_TRACE(c.name);
        // The start values are far outside the rectangle, so a call that reports success without
        // writing its results fails the comparisons.
        _FPOINT at(1e9, 1e9);
        double angle = 1e9;
        const bool found = paint.FindLineLabelPoint(c.line.data(), int(c.line.size()), rect, at, &angle);
        ASSERT_EQ(found, !c.middles.empty());
        if (!found) continue;
        EXPECT_NEAR(at.x, c.label.x, 1e-6);
        EXPECT_NEAR(at.y, c.label.y, 1e-6);
        // A line's direction has no sense, so angles half a turn apart count as equal: 0.1 and 0.1
        // + pi leave a remainder of 0.
        EXPECT_LT(std::abs(std::remainder(angle - c.angle, 3.141592653589793)), 1e-7);
    }
    // Two equal runs: the first wins.
    const _FPOINT twins[] = {{-110, 0}, {-10, 0}, {-10, 300}, {10, 300}, {10, 0}, {110, 0}};
    // The detour to y 300 leaves the rectangle and splits the line into two mirrored runs. The
    // second one's middle would lie at x 20, so -20 shows that a tie keeps the earlier run. The
    // angle argument may be left out.
    _FPOINT at;
    ASSERT_TRUE(paint.FindLineLabelPoint(twins, 6, rect, at));
    EXPECT_EQ(at.x, -20);
    EXPECT_EQ(at.y, 0);
}

TEST_F(EShapePaintTest, PolygonFillsAndOutlinesAndWithNeitherDrawsNotEvenItsLabel)
{
    // The corners land on device x 60 to 140 and y 20 to 80. Pixel (75, 35) is inside but clear of
    // the label in the middle, and (60, 50) is on the left edge.
    auto area = std::make_unique<QemEShapeElmArea>();
    for (const _FPOINT& p : {_FPOINT(-40, -30), _FPOINT(40, -30), _FPOINT(40, 30), _FPOINT(-40, 30)})
        area->points.Add(p);
    area->linepack = overlay_->GetLayer(0)->linepack;
    area->linepack.col = MakeAlphaColor(255, 0, 0, 255);
    area->linepack.width = 0.3f;
    area->fillpack.type = kBrush;
    area->fillpack.col = MakeAlphaColor(255, 255, 0, 0);
    const QString caption = QStringLiteral("名前");
    area->SetKey(QStringLiteral("name"), &caption, 2);
    QemEShapeElmArea* raw = Add(std::move(area));
    Run();
    EXPECT_EQ(image_.pixel(75, 35), red_) << "filled";
    EXPECT_EQ(image_.pixel(60, 50), blue_) << "outlined";
    // Ink that is not the fill's red must come from the label, as the box lies well inside the
    // blue outline.
    EXPECT_GT(Ink(85, 115, 40, 60) - Colored(85, 115, 40, 60, red_), 0) << "labelled inside";

    raw->fillpack.col = MakeAlphaColor(0, 255, 0, 0);
    Run();
    EXPECT_EQ(image_.pixel(75, 35), white_) << "an opacity of 0 is no fill";
    EXPECT_EQ(image_.pixel(60, 50), blue_);

    raw->fillpack.type = 999;
    raw->linepack.type = 998;
    Run();
    EXPECT_TRUE(Blank()) << "no brush and no pen: nothing, not even the label";
}

TEST_F(EShapePaintTest, EllipsesFillWithoutAnOutlinePenUprightOrTurned)
{
    // Both cases are one ellipse with half axes 40 and 20: 28.28 * sqrt(2) is 40 and 14.14 *
    // sqrt(2) is 20, so the second is the first turned by 45 degrees.
    struct Case {
        _FPOINT axis1, axis2;
    } cases[] = {{{40, 0}, {0, 20}}, {{28.28, 28.28}, {-14.14, 14.14}}};
    for (const Case& c : cases) {
        // Elements of earlier rounds stay in the overlay, so their type is cleared; the upright
        // ellipse would otherwise still be painted beneath the turned one.
        for (int i = 1; i <= overlay_->GetElementCount(); ++i)
            if (QemEShapeElm* old = overlay_->GetElement(i)) old->Type = kEShapeNone;
        auto e = std::make_unique<QemEShapeEllipse>();
        e->p = {_FPOINT(0, 0), c.axis1, c.axis2, c.axis1};
        e->linepack.type = 998;  // no pen
        e->fillpack.type = kBrush;
        e->fillpack.col = MakeAlphaColor(255, 255, 0, 0);
        Add(std::move(e));
        Run();
        EXPECT_EQ(image_.pixel(100, 50), red_) << c.axis1.x;
        // At 0.8 of the long half axis the point is inside, and at 1.5 of the short one it is
        // outside. The turned case tests (122, 28) and (79, 29), which an unturned or mirrored
        // ellipse would get wrong.
        EXPECT_EQ(image_.pixel(100 + int(c.axis1.x * 0.8), 50 - int(c.axis1.y * 0.8)), red_) << c.axis1.x;
        EXPECT_EQ(image_.pixel(100 + int(c.axis2.x * 1.5), 50 - int(c.axis2.y * 1.5)), white_) << c.axis1.x;
    }
}

// The same ellipses rasterised by ImageMagick's -draw (no antialiasing):
// only rim pixels may differ.
TEST_F(EShapePaintTest, EllipsesAgreeWithImageMagicksRasters)
{
    // Device y runs downwards, so a counterclockwise turn of 45 degrees on the map is written as a
    // rotation of -45 here.
    struct Case {
        _FPOINT axis1, axis2;
        const char* draw;  // in device pixels about the centre (100, 50)
    } cases[] = {
        {{40, 0}, {0, 20}, "translate 100,50 ellipse 0,0 40,20 0,360"},
        {{28.2843, 28.2843}, {-14.1421, 14.1421}, "translate 100,50 rotate -45 ellipse 0,0 40,20 0,360"}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        for (int i = 1; i <= overlay_->GetElementCount(); ++i)
            if (QemEShapeElm* old = overlay_->GetElement(i)) old->Type = kEShapeNone;
        auto e = std::make_unique<QemEShapeEllipse>();
        e->p = {_FPOINT(0, 0), c.axis1, c.axis2, c.axis1};
        e->linepack.type = 998;
        e->fillpack.type = kBrush;
        e->fillpack.col = MakeAlphaColor(255, 255, 0, 0);
        Add(std::move(e));
        Run();
        const QString wanted = dir.filePath(QStringLiteral("wanted.png"));
        // Starting at -1 makes a run that leaves the exit code unset fail the check instead of
        // passing as 0.
        int exit = -1;
        QemTesting::RunTool(QStringLiteral("convert"),
                            {QStringLiteral("-size"), QStringLiteral("200x100"), QStringLiteral("xc:white"),
                             QStringLiteral("+antialias"), QStringLiteral("-fill"), QStringLiteral("red"),
                             QStringLiteral("-stroke"), QStringLiteral("none"), QStringLiteral("-draw"),
                             QString::fromLatin1(c.draw), wanted},
                            &exit);
        ASSERT_EQ(exit, 0) << "convert";
        const QImage reference = QImage(wanted).convertToFormat(QImage::Format_RGB32);
        const paint_testing::PictureDiff diff = paint_testing::ComparePictures(image_, reference, 10);
        ASSERT_TRUE(diff.error.isEmpty()) << diff.error.toStdString();
        // The two rasterisers may take a rim pixel each other's way (the rim
        // is about 200 pixels), never more.
        EXPECT_LT(diff.differing, 200);
        // ImageMagick takes the pixels whose centres lie within half a pixel
        // beyond the rim, so its area is the larger; both stay near pi a b.
        int ours = 0, theirs = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                // Red has a green value of 0 and white one of 255, so a value below 128 takes the
                // pixels that are more than half covered. That makes a smoothed edge comparable
                // with a hard one.
                ours += qGreen(image_.pixel(x, y)) < 128;
                theirs += qGreen(reference.pixel(x, y)) < 128;
            }
        EXPECT_NEAR(ours, 3.14159265 * 40 * 20, 0.04 * 2513);
        EXPECT_LE(ours, theirs);
    }
}

TEST_F(EShapePaintTest, TextSizeLimitsAndTheLayersTextPack)
{
    auto t = std::make_unique<QemEShapeText>();
    t->pos = _FPOINT(-60, 20);
    t->string = QStringLiteral("海図");
    t->textpack.bylayer = 0;
    t->textpack.size[0] = 1.0f;  // 3.8 px
    t->textpack.col = MakeAlphaColor(255, 255, 0, 0);
    QemEShapeText* text = Add(std::move(t));
    // The limit of 2 mm is 7.6 px and the text has 3.8 px: it is drawn with MinTextFix at 1,
    // dropped with 0, and drawn again once the limit itself is 0.
    struct Case {
        int minFix;
        double minPixels;
        bool drawn;
    } cases[] = {{1, 2 / 25.4 * 96, true}, {0, 2 / 25.4 * 96, false}, {0, 0, true}};
    for (const Case& c : cases) {
        image_.fill(Qt::white);
        // Run would make a fresh painter and lose the limits, so the pass is started by hand after
        // they are set.
        OverlayPaint& paint = Paint();
        ASSERT_NE(paint.sysEnv_, nullptr);
        paint.sysEnv_->MinTextFix = c.minFix;
        paint.minTextPixels_ = c.minPixels;
        paint.RunGlobalCode(8201, false);
        // minTextPixels_ goes away with the painter, but this setting lies behind a pointer and is
        // therefore put back.
        paint.sysEnv_->MinTextFix = 0;
        EXPECT_EQ(Ink(35, 80, 25, 45) > 0, c.drawn) << c.minFix << " " << c.minPixels;
    }
    // With bylayer the layer's pack (blue, 4 mm) holds, not the element's.
    text->textpack.bylayer = 1;
    overlay_->GetLayer(0)->textpack.size[0] = 4.0f;
    overlay_->GetLayer(0)->textpack.col = MakeAlphaColor(255, 0, 0, 255);
    Run();
    // Smoothed glyph edges blend with white, so the counts go by which channel leads by more than
    // 60 and not by an exact colour.
    int bluish = 0, reddish = 0;
    for (int y = 25; y < 50; ++y)
        for (int x = 35; x < 90; ++x) {
            const QRgb c = image_.pixel(x, y);
            bluish += qBlue(c) > qRed(c) + 60;
            reddish += qRed(c) > qBlue(c) + 60;
        }
    EXPECT_GT(bluish, 20);
    EXPECT_EQ(reddish, 0);
    // A masked text stands on a box of the second colour.
    overlay_->GetLayer(0)->textpack.mask = 1;
    overlay_->GetLayer(0)->textpack.col2 = MakeAlphaColor(255, 0, 255, 0);
    Run();
    EXPECT_GT(Colored(35, 90, 25, 50, qRgb(0, 255, 0)), 100);
    EXPECT_EQ(Colored(0, 35, 0, 100, qRgb(0, 255, 0)), 0);
}

TEST_F(EShapePaintTest, PlainCircleForAPatternOfNoKindAndNothingBelowThreePixels)
{
    auto p = std::make_unique<QemEShapePoint>();
    p->pos = _FPOINT(0, 0);
    p->pointpack.bylayer = 0;
    p->pointpack.symbol = kPattern;
    p->pointpack.size = 10.0f;
    QemEShapePoint* point = Add(std::move(p));
    Run();
    // 3.5 mm across at 96 dpi: the ring from x 94 to 107, whatever the size.
    EXPECT_GT(Ink(93, 96, 45, 56), 0);
    EXPECT_GT(Ink(105, 108, 45, 56), 0);
    // A circle 10 mm across would be 37.8 px wide and reach out to about x 81, so an empty strip
    // here shows that the size was not applied to the plain circle.
    EXPECT_EQ(Ink(80, 92, 0, 100), 0);
    EXPECT_EQ(Ink(98, 103, 48, 53), 0) << "hollow";
    point->pointpack.size = 0.5f;  // 1.9 px
    Run();
    EXPECT_TRUE(Blank());
}

TEST_F(EShapePaintTest, AnOverlayInAnotherFrameGivesTheViewBack)
{
    // The layer is put in zone 9 and the overlay's copy of the record is changed to 10, so the
    // pass has to leave the view's frame to draw the line.
    CoordInfoRecord rec = paint_testing::SetPlaneZone(*layer_, 9);
    rec.RectKei = 10;
    overlay_->SetRecord(rec);
    overlay_->Recalc();
    Line(false, {{-1e5, 0}, {1e5, 0}});
    OverlayPaint& paint = Paint();
    paint.BindLayer(layer_);
    // The rectangle is copied by value before the pass; a reference could follow the change and
    // compare equal to itself.
    const FRect clip = paint.GetMapClipRect();
    const double step = paint.GetPixelStepX();
    POINT before, after;
    paint.MapToDevice(_FPOINT(12, 34), before);
    EXPECT_TRUE(paint.RunGlobalCode(8201, false));
    paint.MapToDevice(_FPOINT(12, 34), after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(paint.GetMapClipRect().x0, clip.x0);
    EXPECT_EQ(paint.GetMapClipRect().y1, clip.y1);
    // The comparison is exact on purpose: the step must be the same number as before, not one
    // recomputed with a rounding difference.
    EXPECT_EQ(paint.GetPixelStepX(), step);
    EXPECT_EQ(paint.GetPaintLayer(), layer_);
}

}  // namespace
