#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

using StyleFixtures::SquareSegment;
using StyleFixtures::SymbolPattern;

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kBlack = 0, kGrey = 0x808080;

QRgb Rgb(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

ArcPen Pen(int id, COLORREF colour, float width = 0)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = width;
    return p;
}

// A filled 10 x 10 unit square anchored at `spot`, `pixels` wide at 96 dpi.
PntPat Square(int id, COLORREF colour, double pixels, double spot = 5)
{
    PntPat p = SymbolPattern({SquareSegment(colour)}, float(pixels / 10 / (96 / 25.4)));
    p.Range0 = p.Range1 = id;
    p.Spot = {spot, spot};
    return p;
}

class PointPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        PaintSettings::Forget();
        layer_ = paint_testing::AddLayer(project_, QStringLiteral("Points"), true);
        project_.SetCurLayer(layer_->GetId(), 0);
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        p.Foreground.Pnt = p.Background.Pnt = 1;
        p.Foreground.TNode = p.Foreground.JNode = 1;

        auto* palette = new RenderParams;
        const ArcPen pens[] = {Pen(101, kRed),   Pen(102, kGreen), Pen(103, kBlue),
                               Pen(121, kBlack), Pen(122, kBlack), Pen(123, kGrey),
                               Pen(124, kGrey),  Pen(131, kBlack), Pen(132, kGrey)};
        palette->AddArcPens(pens, int(std::size(pens)), false);
        PolBrush white;
        white.Range0 = white.Range1 = 200;
        white.Color = 0xFFFFFF;
        palette->AddPolBrushes(&white, 1, false);
        project_.SetSystemPaletteObject(palette);
        palette_ = palette;

        params_ = new RenderParams;
        params_->SetTitle(QStringLiteral("PointStyles"));
        ASSERT_TRUE(project_.AddRenderParams(params_));
        layer_->SetRenderTitle(4, QStringLiteral("PointStyles"));
        layer_->SetRenderTitle(2, QStringLiteral("PointStyles"));
        for (int kind : {4, 2}) {
            auto* db = new QemDb;
            db->AddField(kFieldInteger, 0, 0);
            db->GetField(0)->RenderKey = 1;
            db->AddField(kFieldAlpha, 0, 0);  // a sub-key only where a test says
            db->AddField(kFieldRotation, 0, 0);
            db->GetField(2)->RenderSubKey = 1;
            layer_->SetElmDb(kind, db, 1);
        }
        SetShapes(4, {1, 1, 0, 0});
        SetShapes(2, {1, 1, 1, 0});

        ZuGdiManager::GetInstance()->Start();
        image_ = QImage(200, 100, QImage::Format_RGB32);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_);
    }
    void TearDown() override
    {
        dc_.reset();
        ZuGdiManager::GetInstance()->Stop();
        PaintSettings::Forget();
        ZuProfile::SetFileName();
    }
    void SetShapes(int kind, std::array<uint8_t, 4> shapes, int attrib5 = 0)
    {
        for (int bk : {0, 1}) {
            LayerDisp disp = *layer_->GetLayerDisp(kind, bk);
            for (size_t i = 0; i < 4; ++i) disp.LDShape[i] = shapes[i];
            disp.LDAttrib[4] = uint8_t(attrib5);
            layer_->SetLayerDisp(kind, bk, disp);
        }
    }
    void AddPatterns(std::vector<PntPat> patterns)
    {
        params_->AddPntPats(patterns.data(), int(patterns.size()), false);
    }
    // A point at device (x, y) with the render key (0: none).
    int32_t Point(int x, int y, int key, uint32_t flag = 0)
    {
        const _FPOINT p(x, 100 - y, 0);
        const int32_t i = layer_->AddPnt(1, &p, -1);
        layer_->GetPnt(i)->Flag = flag;
        if (key) layer_->GetElmDb(4)->SetValueInt(0, i, key);
        return i;
    }
    int32_t Node(int x, int y, int arcs, uint32_t flag = 0, int key = 0)
    {
        const _FPOINT p(x, 100 - y, 0);
        const int32_t i = layer_->AddNodeRec(1, 0, &p, -1);
        layer_->GetNode(i)->Count = arcs;
        layer_->GetNode(i)->Flag = flag;
        if (key) layer_->GetElmDb(2)->SetValueInt(0, i, key);
        return i;
    }
    // Binds a painter and runs the main pass; the image is cleared after.
    void Bind(QemPaint& paint)
    {
        ZuRotRect view;
        view.Set(100, 50, 200, 100);
        const FRect device(0, 0, 200, 100);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
        ASSERT_EQ(paint.Draw(), 1);
        image_.fill(Qt::white);
    }
    // The points' pass 401 (or nodes' 201) alone, for a layer role.
    void PaintPass(QemPaint& paint, int node, int other, std::array<uint8_t, 4> group = {1, 1, 0, 1})
    {
        if (node)
            paint.DrawNodes(group.data(), other, 201);
        else
            paint.DrawPoints(group.data(), other, 401);
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
    int CountInRow(int y, QRgb colour) const
    {
        int n = 0;
        for (int x = 0; x < image_.width(); ++x) n += image_.pixel(x, y) == colour;
        return n;
    }
    bool Blank() const
    {
        for (int y = 0; y < image_.height(); ++y)
            if (CountInRow(y, qRgb(255, 255, 255)) != image_.width()) return false;
        return true;
    }
    int Usage(int position) const { return params_->PntPats()[size_t(position)].Usage; }

    QTemporaryDir dir_;
    QemMgr project_{1};
    QemLayer* layer_ = nullptr;
    RenderParams* palette_ = nullptr;
    RenderParams* params_ = nullptr;
    QImage image_;
    std::unique_ptr<CDC> dc_;
};

TEST_F(PointPaintTest, PositionMarkAt96DpiIsCircleAndCross)
{
    SetShapes(4, {1, 0, 0, 0});
    Point(50, 50, 0);
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);
    const QRgb black = Rgb(kBlack), white = qRgb(255, 255, 255);
    // r = 5, c = 3: the ellipse (45, 45, 56, 56) and the cross from (47, 47).
    EXPECT_EQ(At(45, 50), black);
    EXPECT_EQ(At(55, 50), black);
    EXPECT_EQ(At(50, 45), black);
    EXPECT_EQ(At(44, 50), white);
    EXPECT_EQ(At(57, 50), white);
    EXPECT_EQ(At(50, 50), black) << "the cross";
    EXPECT_EQ(At(47, 47), black);
    EXPECT_EQ(At(53, 47), black);

    // Other layers use pen 132; a hidden mark pen draws no marks.
    image_.fill(Qt::white);
    PaintPass(paint, 0, 1);
    EXPECT_EQ(At(45, 50), Rgb(kGrey));
    palette_->GetArcPen(132, true)->ScaleDispControl = {1, 1000, 0};
    image_.fill(Qt::white);
    paint.SetScaleControlOn(1);
    PaintPass(paint, 0, 1);
    EXPECT_TRUE(Blank());
}

TEST_F(PointPaintTest, HaloSurroundsTheMarkInTheContrastColour)
{
    SetShapes(4, {1, 0, 0, 0});
    project_.GetSysEnv()->PntPattern = 1;
    Point(50, 50, 0);
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);
    EXPECT_EQ(At(45, 50), Rgb(kBlack));
    EXPECT_EQ(At(44, 50), Rgb(LabelContrastColor(kBlack))) << "the halo one pixel outside";
    EXPECT_EQ(At(50, 50), Rgb(kBlack));
}

TEST_F(PointPaintTest, SelectionMarkersFollowFlagsAndSuppression)
{
    struct Case {
        uint32_t flag;
        int selMarkMode;
        int other;
        COLORREF expect;  // 0xFFFFFFFF: nothing drawn
    } cases[] = {
        {0x1, 0, 0, kRed},            // no pattern: the circle and cross with pen 101
        {0x1, 0, 1, kBlue},           // other layers: pen 103
        {0x1, 2, 0, 0xFFFFFFFF},      // suppressed on the current layer
        {0x1, 2, 1, kBlue},           // not on the others
        {0x20000, 2, 0, kRed},        // always marked
        {0x20003, 0, 0, 0xFFFFFFFF},  // never drawn
        {0x0, 0, 0, 0xFFFFFFFF},
    };
    SetShapes(4, {0, 1, 0, 0});
    Point(50, 50, 0, 0);
    for (const Case& c : cases) {
        layer_->GetPnt(1)->Flag = c.flag;
        QemPaint paint;
        Bind(paint);
        paint.SetSelMarkMode(c.selMarkMode);
        PaintPass(paint, 0, c.other);
        const QRgb want = c.expect == 0xFFFFFFFF ? qRgb(255, 255, 255) : Rgb(c.expect);
        EXPECT_EQ(At(45, 50), want) << std::hex << c.flag << " mode " << c.selMarkMode << " other "
                                    << c.other;
        EXPECT_EQ(At(50, 50), want);
    }
}

TEST_F(PointPaintTest, NeverDrawnPointIsNeitherDrawnNorCollected)
{
    project_.GetDispMode()->GetParams()->SelectionMark = 1;
    SetShapes(4, {1, 1, 0, 0});
    Point(50, 50, 0, 0x3);
    Point(120, 50, 0, 0x1);
    QemPaint paint;
    Bind(paint);
    paint.SelMarkList(4, 0).clear();
    PaintPass(paint, 0, 0);
    ASSERT_EQ(paint.SelMarkList(4, 0).size(), 2u)
        << "the symbol and the mark steps each note the selected point";
    EXPECT_EQ(paint.SelMarkList(4, 0)[0].x, 120);
    EXPECT_EQ(At(50, 50), qRgb(255, 255, 255));
}

TEST_F(PointPaintTest, PartialRedrawDrawsOnlyChangedPoints)
{
    SetShapes(4, {1, 0, 0, 0});
    Point(50, 50, 0);
    QemPaint paint;
    Bind(paint);
    paint.SetRedrawMode(1);
    PaintPass(paint, 0, 0);
    EXPECT_TRUE(Blank());
    layer_->GetPnt(1)->Flag = 0x20000000;
    PaintPass(paint, 0, 0);
    EXPECT_EQ(At(45, 50), Rgb(kBlack));
}

TEST_F(PointPaintTest, DuplicateFilterKeepsTheHigherIndex)
{
    project_.GetDispMode()->GetParams()->SelectionMark = 1;
    struct Case {
        int x2, y2;
        size_t kept;
    } cases[] = {{102, 52, 1}, {103, 52, 2}};
    for (const Case& c : cases) {
        layer_->FreePnts();
        SetShapes(4, {0, 1, 0, 0}, 1);
        Point(100, 50, 0, 0x1);
        Point(c.x2, c.y2, 0, 0x1);
        QemPaint paint;
        Bind(paint);
        paint.SelMarkList(4, 0).clear();
        PaintPass(paint, 0, 0);
        ASSERT_EQ(paint.SelMarkList(4, 0).size(), c.kept) << c.x2;
        EXPECT_EQ(paint.SelMarkList(4, 0)[0].x, c.x2) << "walked from the last point";
    }
}

TEST_F(PointPaintTest, AlphaBelowOneStepIsLeftOut)
{
    AddPatterns({Square(7, kGreen, 10)});
    struct Case {
        double percent;
        int drawn;
    } cases[] = {{0.3, 1}, {0.1, 0}, {100, 1}};
    Point(50, 50, 7);
    layer_->GetElmDb(4)->GetField(1)->RenderSubKey = 1;
    for (const Case& c : cases) {
        layer_->GetElmDb(4)->SetValueDouble(1, 1, c.percent);
        params_->ResetUsageCounts();
        QemPaint paint;
        Bind(paint);
        paint.SetStyleUseSet({params_->GetId()});
        PaintPass(paint, 0, 0);
        EXPECT_EQ(Usage(0), c.drawn) << c.percent;
    }
}

TEST_F(PointPaintTest, TinyVectorBoxesAreLeftOut)
{
    // Spot at the symbol's corner: the box is (d.x, d.y - h, d.x + w, d.y).
    PntPat oneByOne = Square(1, kGreen, 1.5, 0);
    PntPat twoByOne = Square(2, kGreen, 2.5, 0);
    oneByOne.Factor2 = twoByOne.Factor2 = float(0.9 / 10 / (96 / 25.4));
    AddPatterns({oneByOne, twoByOne});
    Point(50, 50, 1);
    Point(80, 50, 2);
    QemPaint paint;
    Bind(paint);
    paint.SetStyleUseSet({params_->GetId()});
    PaintPass(paint, 0, 0);
    EXPECT_EQ(Usage(0), 0) << "1 x 1";
    EXPECT_EQ(Usage(1), 1) << "2 x 1";
}

TEST_F(PointPaintTest, MinimumSizeEnlargesOrDrops)
{
    SetShapes(4, {0, 1, 0, 0});
    AddPatterns({Square(7, kGreen, 5)});
    Point(100, 50, 7);
    struct Case {
        double minMm;
        int fix;
        double maxMm;
        int width;  // drawn pixels across, 0 none
    } cases[] = {
        {0, 0, 0, 5},
        {3, 0, 0, 11},  // 3 mm at 96 dpi is 11 pixels
        {3, 1, 0, 0},
        {0, 0, 1, 4},  // the maximum alone applies
    };
    for (const Case& c : cases) {
        SymbolSizeLimits& limits = project_.GetSysEnv()->SymbolLimits;
        limits.MinSize = c.minMm;
        limits.MinFlag = c.fix;
        limits.MaxSize = c.maxMm;
        QemPaint paint;
        Bind(paint);
        PaintPass(paint, 0, 0);
        EXPECT_NEAR(CountInRow(50, Rgb(kGreen)), c.width, 1) << c.minMm << " " << c.fix << " " << c.maxMm;
    }
    // A record that is not the 96-byte form leaves the limits off.
    project_.GetSysEnv()->SymbolLimits = SymbolSizeLimits();
    project_.GetSysEnv()->SymbolLimits.MinSize = 3;
    project_.GetSysEnv()->SymbolLimits.Size = 40;
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);
    EXPECT_NEAR(CountInRow(50, Rgb(kGreen)), 5, 1);
}

TEST_F(PointPaintTest, PatternChoiceStacksByOrder)
{
    PntPat hidden = Square(9, kGreen, 10);
    hidden.ScaleDispControl = {1, 1000, 0};
    auto ordered = [](int id, uint8_t order) {
        PntPat p = Square(id, kGreen, 10);
        p.Order = order;
        return p;
    };
    PntPat noImage;
    noImage.Range0 = noImage.Range1 = 11;
    AddPatterns({Square(5, kRed, 10), ordered(6, 2), ordered(6, 0), ordered(6, 1), ordered(7, 2),
                 ordered(7, 0), ordered(7, 0), hidden, hidden, Square(10, kRed, 10), hidden, noImage});
    // Pattern 10 is matched by itself and the hidden one after it.
    params_->GetPntPatAt(10)->Range0 = params_->GetPntPatAt(10)->Range1 = 10;
    QemDb* db = layer_->GetElmDb(4);
    QemPaint paint;
    Bind(paint);
    paint.SetScaleControlOn(1);
    struct Case {
        int key;
        std::vector<int> positions;  // in the table
    };
    auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const _FPOINT at(1, 1, 0);
            const int32_t i = layer_->AddPnt(1, &at, -1);
            db->SetValueInt(0, i, c.key);
            PntPat* out[100];
            const int n = paint.FindPntPatsForRecord(db, 0, i, params_, out, 100);
            std::vector<int> got;
            for (int k = 0; k < n; ++k)
                for (int t = 0; t < params_->GetPntPatCount(); ++t)
                    if (out[k] == params_->GetPntPatAt(t)) got.push_back(t);
            EXPECT_EQ(got, c.positions) << "key " << c.key;
        }
    };
    check({
        {6, {2, 3, 1}},  // stack orders 0, 1, 2
        {7, {6, 4}},     // the later of the two 0s, then 2
        {9, {}},         // two hidden matches: none
        {10, {9}},
        {11, {}},  // no image
        {12, {}},
    });
    PntPat catchAll = Square(INT32_MIN, kGreen, 10);
    catchAll.Range1 = INT32_MAX;
    AddPatterns({catchAll});
    check({
        {5, {0}},    // the specific one, not the catch-all
        {12, {12}},  // the catch-all alone
        {6, {2, 3, 1}},
    });
    PntPat* out[1];
    EXPECT_EQ(paint.FindPntPatsForRecord(db, 0, 1, nullptr, out, 1), 0);
}

TEST_F(PointPaintTest, RotatedVectorSymbolGetsItsTurnedSelectionBox)
{
    // A 20 x 10 pixel bar anchored at its centre, turned by 90 degrees.
    PntPat bar = SymbolPattern({{2, kGreen, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}}}, float(2 / (96 / 25.4)));
    bar.Range0 = bar.Range1 = 3;
    bar.Spot = {5, 2.5};
    AddPatterns({bar});
    const double rect[4] = {0, 0, 10, 5};
    QByteArray bytes = bar.PatternData.Bytes();
    std::memcpy(bytes.data() + 8, rect, sizeof rect);
    params_->GetPntPatAt(0)->PatternData.Set(bytes);
    const int32_t i = Point(100, 50, 3, 0x1);
    layer_->GetElmDb(4)->SetValueDouble(2, i, 90);
    PaintSettings::Forget();
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DrawPatRect"), 0);
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);
    // Upright now: 10 wide and 20 high.
    EXPECT_EQ(At(100, 42), Rgb(kGreen));
    EXPECT_EQ(At(100, 58), Rgb(kGreen));
    EXPECT_EQ(At(88, 50), qRgb(255, 255, 255));
    // The box (90, 45, 110, 55) turned about (100, 50): (95, 40) to (105, 60).
    EXPECT_EQ(At(95, 50), Rgb(kRed));
    EXPECT_EQ(At(105, 50), Rgb(kRed));
    // The device context's one-pixel pen lies beside the edge line.
    EXPECT_TRUE(At(100, 40) == Rgb(kRed) || At(100, 41) == Rgb(kRed));
}

TEST_F(PointPaintTest, NodeMarksBySquareAndCircle)
{
    Node(50, 50, 1);
    Node(120, 50, 2);
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 1, 0, {1, 1, 0, 0});
    const QRgb black = Rgb(kBlack), white = qRgb(255, 255, 255);
    // r = 5, c = 4: the square (46, 46) to (54, 54), the circle of radius 5.
    EXPECT_EQ(At(46, 50), black);
    EXPECT_EQ(At(54, 50), black);
    EXPECT_EQ(At(50, 46), black);
    EXPECT_EQ(At(46, 46), black);
    EXPECT_EQ(At(45, 50), white);
    EXPECT_EQ(At(55, 50), white);
    EXPECT_EQ(At(115, 50), black);
    EXPECT_EQ(At(125, 50), black);
    EXPECT_EQ(At(120, 45), black) << "a circle of radius 5, not a square of 4";

    // Junctions off: the terminal node alone.
    image_.fill(Qt::white);
    PaintPass(paint, 1, 0, {1, 0, 0, 0});
    EXPECT_EQ(At(46, 50), black);
    EXPECT_EQ(At(115, 50), white);

    // Pen 124 hidden: other layers show junction marks only.
    palette_->GetArcPen(124, true)->ScaleDispControl = {1, 1000, 0};
    paint.SetScaleControlOn(1);
    image_.fill(Qt::white);
    PaintPass(paint, 1, 1, {1, 1, 0, 0});
    EXPECT_EQ(At(46, 50), white);
    EXPECT_EQ(At(115, 50), Rgb(kGrey));
}

TEST_F(PointPaintTest, SelectedNodeOfOtherLayerIsBoxedWithPen103)
{
    AddPatterns({Square(4, kGreen, 10)});
    Node(50, 50, 1, 0x1, 4);
    PaintSettings::Forget();
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DrawPatRect"), 0);
    SetShapes(2, {0, 0, 1, 0});
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 1, 1, {1, 1, 0, 0});
    EXPECT_EQ(At(50, 50), Rgb(kGreen));
    EXPECT_EQ(At(45, 50), Rgb(kBlue)) << "the box (45, 45, 55, 55)";
}

TEST(RotatedBox, CornersAndMarks)
{
    const POINT centre{20, 15};
    const RECT box{10, 10, 30, 20};
    POINT c[4];
    RotatedBoxCorners(centre, box, 0, c);
    const POINT expected[4] = {{10, 10}, {10, 20}, {30, 20}, {30, 10}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].x, expected[k].x);
        EXPECT_EQ(c[k].y, expected[k].y);
    }
    // The mark at (10, 10) runs to (15, 10) and to (10, 12).
    POINT mark[3];
    RotatedBoxCornerMark(c, 3, mark);
    EXPECT_EQ(mark[0].x, 15);
    EXPECT_EQ(mark[0].y, 10);
    EXPECT_EQ(mark[1].x, 10);
    EXPECT_EQ(mark[1].y, 10);
    EXPECT_EQ(mark[2].x, 10);
    EXPECT_EQ(mark[2].y, 12);

    // Turned by 90 degrees: counter-clockwise on a y-down device.
    RotatedBoxCorners(centre, box, 90, c);
    // cos 90 degrees is not quite 0: 5 - 6e-16 truncates to 4.
    const POINT turned[4] = {{15, 25}, {24, 25}, {25, 5}, {16, 5}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].x, turned[k].x) << k;
        EXPECT_EQ(c[k].y, turned[k].y) << k;
    }
    // Truncated toward zero: 30 degrees of a corner at (-10, -5).
    RotatedBoxCorners(POINT{0, 0}, RECT{-10, -5, 10, 5}, 30, c);
    EXPECT_EQ(c[0].x, int(-10 * std::cos(-M_PI / 6) + 5 * std::sin(-M_PI / 6)));
    EXPECT_EQ(c[0].y, int(-10 * std::sin(-M_PI / 6) - 5 * std::cos(-M_PI / 6)));
}

TEST(DupCheckGrid, CellsAndRange)
{
    struct Case {
        int range;
        POINT a, b;
        bool repeat;
    } cases[] = {
        {4, {100, 100}, {102, 102}, true}, {4, {100, 100}, {103, 102}, false},
        {4, {15, 20}, {16, 20}, false},  // neighbouring cells are never compared
        {4, {5, 5}, {1029, 5}, false},   // one cell, far apart
        {0, {5, 5}, {5, 5}, true},         {0, {5, 5}, {6, 5}, false},
        {4, {-3, -3}, {-1, -2}, true},
    };
    for (const Case& c : cases) {
        DupCheckGrid grid(true, c.range);
        EXPECT_FALSE(grid.CheckAndAdd(c.a));
        EXPECT_EQ(grid.CheckAndAdd(c.b), c.repeat) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
    EXPECT_EQ(DupCheckGrid::CellIndex(POINT{5, 5}), DupCheckGrid::CellIndex(POINT{1029, 5}));

    // Capacity 0, 10, 30; Reset keeps it.
    DupCheckGrid grid(true, 0);
    for (int i = 0; i < 10; ++i) grid.CheckAndAdd(POINT{i, 0});
    EXPECT_EQ(grid.CellCapacity(0), 10);
    grid.CheckAndAdd(POINT{10, 0});
    EXPECT_EQ(grid.CellCapacity(0), 30);
    grid.Reset();
    EXPECT_EQ(grid.CellCount(0), 0);
    EXPECT_EQ(grid.CellCapacity(0), 30);
    EXPECT_FALSE(grid.CheckAndAdd(POINT{1, 0}));

    // A disabled grid keeps everything.
    DupCheckGrid off(false);
    EXPECT_FALSE(off.IsEnabled());
    EXPECT_FALSE(off.CheckAndAdd(POINT{1, 1}));
    EXPECT_FALSE(off.CheckAndAdd(POINT{1, 1}));
}

TEST(SymbolAttrFields, RolesByFlagsAndTypes)
{
    struct Field {
        int32_t type;
        uint8_t flags;
    };
    struct Case {
        std::vector<Field> fields;
        SymbolAttrFields expect;
    };
    auto roles = [](int32_t key, int32_t size, int32_t rotation, int32_t draw, int32_t colour, int32_t box,
                    int32_t alpha) {
        return SymbolAttrFields{key, size, rotation, draw, colour, box, alpha};
    };
    const Case cases[] = {
        // Two Integer keys: the later one.
        {{{kFieldInteger, 1}, {kFieldInteger, 1}}, roles(1, -1, -1, -1, -1, -1, -1)},
        // A Real key alone serves in the second round.
        {{{kFieldReal, 1}, {kFieldString, 1}}, roles(0, -1, -1, -1, -1, -1, -1)},
        // An Integer key wins over a Real one before it, which is left to
        // the roles still empty.
        {{{kFieldReal, 1}, {kFieldInteger, 1}}, roles(1, 0, -1, -1, -1, -1, -1)},
        // Two Alpha fields: the first is the alpha, the second (Real) the size.
        {{{kFieldAlpha, 2}, {kFieldAlpha, 2}}, roles(-1, 1, -1, -1, -1, -1, 0)},
        // Sub-keys by type; a later field of a role replaces an earlier one.
        {{{kFieldRotation, 2},
          {kFieldBool, 2},
          {kFieldColor, 2},
          {kFieldTextSize, 2},
          {kFieldReal, 2},
          {kFieldReal, 2},
          {kFieldColor, 0}},
         roles(-1, 5, 0, 1, 2, 3, -1)},
        // A field flagged as both a key and a sub-key: the key first.
        {{{kFieldInteger, 3}, {kFieldReal, 3}}, roles(0, 1, -1, -1, -1, -1, -1)},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        QemDb db;
        std::vector<uint8_t> flags;
        for (const Field& f : cases[c].fields) {
            db.AddField(f.type, 0, 0);
            flags.push_back(f.flags);
        }
        SymbolAttrFields got;
        FindSymbolAttrFields(&db, flags, got);
        const SymbolAttrFields& e = cases[c].expect;
        EXPECT_EQ(got.renderKey, e.renderKey) << c;
        EXPECT_EQ(got.size, e.size) << c;
        EXPECT_EQ(got.rotation, e.rotation) << c;
        EXPECT_EQ(got.drawFlag, e.drawFlag) << c;
        EXPECT_EQ(got.colour, e.colour) << c;
        EXPECT_EQ(got.sizeBox, e.sizeBox) << c;
        EXPECT_EQ(got.alpha, e.alpha) << c;
    }
}

TEST(UposRecord, SixtyFourBytesWithTheOffsetLast)
{
    EXPECT_EQ(sizeof(__UPOS), 64u);
    EXPECT_EQ(offsetof(__UPOS, position), 32u);
    EXPECT_EQ(offsetof(__UPOS, dx), 56u);
    const __UPOS u(3, 1, 2, 0, 0x10000000, 1);
    EXPECT_EQ(u.id, 3);
    EXPECT_EQ(u.group, 1);
    EXPECT_EQ(u.dx, 0);
}

}  // namespace
