/*
 * Paints points and nodes of a small project into a white image and checks the result by single
 * pixels, ink counts, pattern usage counts and the lists of collected selection marks. The fixture
 * builds one layer whose records pick a symbol through an integer key; a test adds patterns and
 * records, binds a painter, which runs the whole paint once and blanks the image, and then runs a
 * single pass on its own. Switches on the painter are set after binding, so they act on that
 * single pass. The tests outside the fixture feed the geometry, filtering and field lookup helpers
 * plain values and compare exact results.
 */
#include <cstring>
#include <limits>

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
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

using StyleFixtures::SquareSegment;
using StyleFixtures::SymbolPattern;

// COLORREF keeps red in the low byte and blue in the third, so 0x0000FF is red. Image pixels are
// QRgb with the opposite order, which is why expectations go through Rgb() before they are
// compared.
constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kBlack = 0, kGrey = 0x808080;

using paint_testing::Rgb;

// Both ends of the key range are the same id, so the pen answers to that one id and neighbouring
// ids stay free for other pens.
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
    // The factor is in millimetres per symbol unit: pixels / 10 spreads the width over ten units
    // and 96 / 25.4 is the number of pixels in a millimetre. For 10 pixels it is 1 / 3.78 = 0.265
    // mm, so ten units cover 2.65 mm, or 10 pixels again.
    PntPat p = SymbolPattern({SquareSegment(colour)}, float(pixels / 10 / (96 / 25.4)));
    p.Range0 = p.Range1 = id;
    // With the default of 5 the symbol is centred on its point; 0 puts a corner of the square
    // there instead.
    p.Spot = {spot, spot};
    return p;
}

// Fixture with one current layer, a system palette and one style table shared by points (kind 4)
// and nodes (kind 2). The helpers take device pixels, so that a test can write the same
// coordinates for a record and for the pixel it expects.
class PointPaintTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Points"));
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        // Points and both sorts of node are switched on in the display mode first; the tests then
        // vary the layer's shapes and the group flags on top of this.
        p.Foreground.Pnt = p.Background.Pnt = 1;
        p.Foreground.TNode = p.Foreground.JNode = 1;

        auto* palette = new RenderParams;
        // Selection and mark pens differ in colour by layer role: 101 and 131 serve the current
        // layer, 103 and 132 the others. One pixel therefore tells which pen was chosen.
        const ArcPen pens[] = {Pen(101, kRed),   Pen(102, kGreen), Pen(103, kBlue),
                               Pen(121, kBlack), Pen(122, kBlack), Pen(123, kGrey),
                               Pen(124, kGrey),  Pen(131, kBlack), Pen(132, kGrey)};
        palette->AddArcPens(pens, int(std::size(pens)), false);
        PolBrush white;
        white.Range0 = white.Range1 = 200;
        white.Color = 0xFFFFFF;
        palette->AddPolBrushes(&white, 1, false);
        project_.SetSystemPaletteObject(palette);
        // The raw pointer is kept so that a test can change a pen after setup, for example to hide
        // it by scale. The fixture does not delete the palette or the style table itself.
        palette_ = palette;

        params_ = new RenderParams;
        // The layer refers to its style table by title, so this text has to equal the one given to
        // SetRenderTitle for both kinds; otherwise the record keys would lead to no pattern.
        params_->SetTitle(QStringLiteral("PointStyles"));
        ASSERT_TRUE(project_.AddRenderParams(params_));
        layer_->SetRenderTitle(4, QStringLiteral("PointStyles"));
        layer_->SetRenderTitle(2, QStringLiteral("PointStyles"));
        // Points and nodes get the same three columns, and tests address them by index: 0 is the
        // style key, 1 the alpha, 2 the rotation in degrees. A field added by a test therefore
        // starts at index 3, and inserting one here would shift those numbers.
        for (int kind : {4, 2}) {
            auto* db = new QemDb;
            db->AddField(kFieldInteger, 0, 0);
            db->GetField(0)->RenderKey = 1;
            db->AddField(kFieldAlpha, 0, 0);  // a sub-key only where a test says
            db->AddField(kFieldRotation, 0, 0);
            db->GetField(2)->RenderSubKey = 1;
            layer_->SetElmDb(kind, db, 1);
        }
        // In the tests below slot 0 stands for the position mark. Slot 1 goes with the selection
        // marking of points, and slot 2 with the box around a selected node's symbol.
        SetShapes(4, {1, 1, 0, 0});
        SetShapes(2, {1, 1, 1, 0});

        ZuGdiManager::GetInstance()->Start();
    }
    void TearDown() override
    {
        PaintTest::TearDown();
        // Pairs with the Start() at the end of SetUp, and comes after the base fixture's own
        // teardown.
        ZuGdiManager::GetInstance()->Stop();
    }
    // Copies the current display record, changes four shapes and one attribute, and writes it back
    // for both sides, so fonts and other attributes survive. Leaving out attrib5 resets that
    // attribute to 0; a value of 1 turns on the filter for points that lie close together.
    void SetShapes(int kind, std::array<uint8_t, 4> shapes, int attrib5 = 0)
    {
        for (int bk : {0, 1}) {
            LayerDisp disp = *layer_->GetLayerDisp(kind, bk);
            for (size_t i = 0; i < 4; ++i) disp.LDShape[i] = shapes[i];
            disp.LDAttrib[4] = uint8_t(attrib5);
            layer_->SetLayerDisp(kind, bk, disp);
        }
    }
    // A second call appends to the table, so earlier positions stay valid: after twelve patterns
    // the next one is found at position 12. Usage() and the pattern choice test count on these
    // positions.
    void AddPatterns(std::vector<PntPat> patterns)
    {
        params_->AddPntPats(patterns.data(), int(patterns.size()), false);
    }
    // A point at device (x, y) with the render key (0: none).
    int32_t Point(int x, int y, int key, uint32_t flag = 0)
    {
        // Model y grows upwards and the view is 100 units high at one pixel per unit, so device y
        // 20 becomes model y 80.
        const _FPOINT p(x, 100 - y, 0);
        const int32_t i = layer_->AddPnt(1, &p, -1);
        layer_->GetPnt(i)->Flag = flag;
        // The value goes into the key column of the new record. With key 0 the cell is left unset,
        // no pattern is found, and the point shows its marks alone. Record indices start at 1,
        // which is why tests reach their first point with GetPnt(1).
        if (key) layer_->GetElmDb(4)->SetValueInt(0, i, key);
        return i;
    }
    // Counterpart of Point() for nodes. The arc count decides the sort of node: 1 is a terminal
    // node, marked by a square, and 2 a junction, marked by a circle.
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
        // The whole paint runs first because the single passes are called directly on a painter
        // that is already bound. Its ink is then wiped, so what a test reads comes from its own
        // pass. A failed ASSERT here leaves this helper but not the calling test.
        BeginPaint(paint, 100, 50);
        ASSERT_EQ(paint.Draw(), 1);
        image_.fill(Qt::white);
    }
    // The points' pass 401 (or nodes' 201) alone, for a layer role.
    void PaintPass(QemPaint& paint, int node, int other, std::array<uint8_t, 4> group = {1, 1, 0, 1})
    {
        // `other` is 0 for the current layer and 1 for another one, which selects the pens. For
        // nodes, group[0] and group[1] switch terminal nodes and junctions.
        if (node)
            paint.DrawNodes(group.data(), other, 201);
        else
            paint.DrawPoints(group.data(), other, 401);
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
    // Measures the drawn width of a solid figure: on the row through its centre the count of its
    // colour is its width in pixels.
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
    // Takes a position in the style table, not a render key. Tests name the table with
    // SetStyleUseSet before the pass whose uses they want counted.
    int Usage(int position) const { return params_->PntPats()[size_t(position)].Usage; }

    QemLayer* layer_ = nullptr;
    RenderParams* palette_ = nullptr;
    RenderParams* params_ = nullptr;
};

// Pins the mark's size at 96 dpi pixel by pixel, then the pen used for other layers and the way a
// pen's scale limits hide the mark.
TEST_F(PointPaintTest, PositionMarkAt96DpiIsCircleAndCross)
{
    // Slot 1 is off, so the position mark is the one figure that can leave ink.
    SetShapes(4, {1, 0, 0, 0});
    Point(50, 50, 0);
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);
    const QRgb black = Rgb(kBlack), white = qRgb(255, 255, 255);
    // r = 5, c = 3: the ellipse (45, 45, 56, 56) and the cross from (47, 47).
    EXPECT_EQ(At(45, 50), black);
    // The box ends at 56, but a device context leaves out the right and bottom edge, so the
    // outermost column of ink is 55 and the circle is symmetric about 50.
    EXPECT_EQ(At(55, 50), black);
    EXPECT_EQ(At(50, 45), black);
    EXPECT_EQ(At(44, 50), white);
    EXPECT_EQ(At(57, 50), white);
    EXPECT_EQ(At(50, 50), black) << "the cross";
    // The cross runs 3 pixels from the centre each way, so (47, 47) and (53, 47) are the upper
    // ends of its two strokes.
    EXPECT_EQ(At(47, 47), black);
    EXPECT_EQ(At(53, 47), black);

    // Other layers use pen 132; a hidden mark pen draws no marks.
    image_.fill(Qt::white);
    PaintPass(paint, 0, 1);
    EXPECT_EQ(At(45, 50), Rgb(kGrey));
    // Changing the pen in place is enough, since the painter looks it up again for the next pass.
    // The limits are paired with SetScaleControlOn(1) below, which makes the painter heed them.
    palette_->GetArcPen(132, true)->ScaleDispControl = {1, 1000, 0};
    image_.fill(Qt::white);
    paint.SetScaleControlOn(1);
    PaintPass(paint, 0, 1);
    EXPECT_TRUE(Blank());
}

// With the halo on, the mark is also drawn in a contrasting colour shifted by one pixel, below the
// mark itself. Pixel 44 is the first outside the circle, whose left edge is at 45; the centre
// stays black because the mark goes on top.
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
    // One row gives the point's flag, the painter's suppression mode, the layer role and the
    // expected colour. Bit 0x1 means selected, 0x20000 asks for a marker even in mode 2, and both
    // low bits together (0x3) keep the point from being drawn whatever else is set.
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
    // The position mark is off. It has the same circle and cross, so leaving it on would put ink
    // on the very pixels probed here.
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
        // The rim pixel and the centre pixel are both read, so a marker that lost either its
        // circle or its cross would fail.
        EXPECT_EQ(At(50, 50), want);
    }
}

TEST_F(PointPaintTest, NeverDrawnPointIsNeitherDrawnNorCollected)
{
    // With this setting the painter notes the device position of selected points in SelMarkList,
    // which is what the test counts.
    project_.GetDispMode()->GetParams()->SelectionMark = 1;
    SetShapes(4, {1, 1, 0, 0});
    Point(50, 50, 0, 0x3);
    Point(120, 50, 0, 0x1);
    QemPaint paint;
    Bind(paint);
    // The list may hold entries from the paint inside Bind(), so it is emptied to count one pass.
    paint.SelMarkList(4, 0).clear();
    PaintPass(paint, 0, 0);
    ASSERT_EQ(paint.SelMarkList(4, 0).size(), 2u)
        << "the symbol and the mark steps each note the selected point";
    EXPECT_EQ(paint.SelMarkList(4, 0)[0].x, 120);
    EXPECT_EQ(At(50, 50), qRgb(255, 255, 255));
}

// With draw option 1 a point is skipped unless its flag holds 0x20000000. The same point is
// painted twice: with flag 0 the image stays white, and with the bit set its mark appears.
TEST_F(PointPaintTest, PartialRedrawDrawsOnlyChangedPoints)
{
    SetShapes(4, {1, 0, 0, 0});
    Point(50, 50, 0);
    QemPaint paint;
    Bind(paint);
    paint.SetDrawOption(1);
    PaintPass(paint, 0, 0);
    EXPECT_TRUE(Blank());
    layer_->GetPnt(1)->Flag = 0x20000000;
    PaintPass(paint, 0, 0);
    EXPECT_EQ(At(45, 50), Rgb(kBlack));
}

// Two selected points lie close together and the list shows which survive. A distance of 2 in both
// directions counts as a repeat and 3 does not, the same limits that a grid of range 4 shows in
// CellsAndRange. Points are visited from the last to the first, so the later one is met first and
// kept.
TEST_F(PointPaintTest, DuplicateFilterKeepsTheHigherIndex)
{
    project_.GetDispMode()->GetParams()->SelectionMark = 1;
    struct Case {
        int x2, y2;
        size_t kept;
    } cases[] = {{102, 52, 1}, {103, 52, 2}};
    for (const Case& c : cases) {
        // Starts each case with an empty layer; a point left from the case before would take part
        // in the filter.
        layer_->FreePnts();
        // The last argument turns the filter on. Slot 0 is off, so each surviving point is noted
        // once and the list size equals the number of points kept.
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

// Alpha is given in per cent and ends up on a scale of 255: 0.3 per cent is 0.765 and still drawn,
// 0.1 per cent is 0.255 and left out. That fits rounding to the nearest step, with 0 meaning the
// symbol is skipped.
TEST_F(PointPaintTest, AlphaBelowOneStepIsLeftOut)
{
    AddPatterns({Square(7, kGreen, 10)});
    struct Case {
        double percent;
        int drawn;
    } cases[] = {{0.3, 1}, {0.1, 0}, {100, 1}};
    Point(50, 50, 7);
    // The alpha column has no effect until it is flagged as a sub-key; the fixture leaves it
    // unflagged so that other tests paint opaque symbols.
    layer_->GetElmDb(4)->GetField(1)->RenderSubKey = 1;
    for (const Case& c : cases) {
        layer_->GetElmDb(4)->SetValueDouble(1, 1, c.percent);
        // Usage counts add up over passes, so they are cleared for each case. The table is named
        // for counting after Bind(), which keeps the whole paint out of the expected 1.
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
    // Factor2 sets the height apart from the width, here 0.9 pixels. At (50, 50) the first box
    // runs from (50, 49.1) to (51.5, 50) and in whole pixels is 1 x 1. The second, 2.5 pixels wide
    // from x = 80, gives 2 x 1.
    oneByOne.Factor2 = twoByOne.Factor2 = float(0.9 / 10 / (96 / 25.4));
    AddPatterns({oneByOne, twoByOne});
    Point(50, 50, 1);
    Point(80, 50, 2);
    QemPaint paint;
    Bind(paint);
    paint.SetStyleUseSet({params_->GetId()});
    PaintPass(paint, 0, 0);
    // The count is read instead of the image, because a symbol this small may leave no reliable
    // pixel.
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
        // The limits belong to the project and outlive the painter, so every case writes all three
        // fields.
        SymbolSizeLimits& limits = project_.GetSysEnv()->SymbolLimits;
        limits.MinSize = c.minMm;
        limits.MinFlag = c.fix;
        limits.MaxSize = c.maxMm;
        QemPaint paint;
        Bind(paint);
        PaintPass(paint, 0, 0);
        // One pixel of tolerance allows for how the edges of a filled shape fall on the pixel
        // grid.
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

// Calls the lookup directly and compares table positions with the expected stack. Several matches
// come back sorted by Order, two patterns of the same Order leave the later one, and patterns
// hidden by scale or without an image drop out.
TEST_F(PointPaintTest, PatternChoiceStacksByOrder)
{
    PntPat hidden = Square(9, kGreen, 10);
    hidden.ScaleDispControl = {1, 1000, 0};
    // Makes patterns that differ in Order alone, so the expected positions can be explained by
    // nothing but the stacking rule.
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
    // At this point key 6 sits at positions 1 to 3, key 7 at 4 to 6, the hidden pair for key 9 at
    // 7 and 8, key 10 at 9 and 10, and the pattern without an image at 11.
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
            // The place of the record does not matter, as nothing is painted; it exists to carry
            // the key. Every case adds its own record.
            const _FPOINT at(1, 1, 0);
            const int32_t i = layer_->AddPnt(1, &at, -1);
            db->SetValueInt(0, i, c.key);
            PntPat* out[100];
            const int n = paint.FindPntPatsForRecord(db, 0, i, params_, out, 100);
            std::vector<int> got;
            // Turns the returned pointers back into table positions. The outer loop follows the
            // returned order, so `got` also checks the stacking and not just the set.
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
    // The range covers every integer key. Key 5 still yields position 0 alone, so a pattern with a
    // catch-all range serves only keys that have no match of their own.
    catchAll.Range1 = INT32_MAX;
    AddPatterns({catchAll});
    check({
        {5, {0}},    // the specific one, not the catch-all
        {12, {12}},  // the catch-all alone
        {6, {2, 3, 1}},
    });
    PntPat* out[1];
    // Without a style table there is nothing to search: the result is 0.
    EXPECT_EQ(paint.FindPntPatsForRecord(db, 0, 1, nullptr, out, 1), 0);
}

TEST_F(PointPaintTest, RotatedVectorSymbolGetsItsTurnedSelectionBox)
{
    // A 20 x 10 pixel bar anchored at its centre, turned by 90 degrees.
    PntPat bar = SymbolPattern({{2, kGreen, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}}}, float(2 / (96 / 25.4)));
    bar.Range0 = bar.Range1 = 3;
    // The centre of the 10 x 5 unit bar; the turn is made about this point, so the bar stays
    // centred on (100, 50).
    bar.Spot = {5, 2.5};
    AddPatterns({bar});
    // Extent of the bar in symbol units, written as four doubles from byte 8 of the pattern data.
    // The expected box follows from it: 10 x 5 units at 2 pixels each are 20 x 10 pixels. The
    // bytes are replaced in the table's own pattern, since that is the one painted.
    const double rect[4] = {0, 0, 10, 5};
    QByteArray bytes = bar.PatternData.Bytes();
    std::memcpy(bytes.data() + 8, rect, sizeof rect);
    params_->GetPntPatAt(0)->PatternData.Set(bytes);
    // The flag 0x1 selects the point; without it no box would be drawn around the symbol.
    const int32_t i = Point(100, 50, 3, 0x1);
    layer_->GetElmDb(4)->SetValueDouble(2, i, 90);
    // Settings read earlier are dropped, so that the painter made below works with the DrawPatRect
    // value written next.
    PaintSettings::Forget();
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DrawPatRect"), 0);
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);
    // Upright now: 10 wide and 20 high.
    EXPECT_EQ(At(100, 42), Rgb(kGreen));
    EXPECT_EQ(At(100, 58), Rgb(kGreen));
    // Lies 12 pixels left of the centre, outside the turned box, whose left side is at 95.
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
    // Both group flags are on, so the terminal node at x = 50 and the junction at x = 120 are
    // marked in the same pass.
    PaintPass(paint, 1, 0, {1, 1, 0, 0});
    const QRgb black = Rgb(kBlack), white = qRgb(255, 255, 255);
    // r = 5, c = 4: the square (46, 46) to (54, 54), the circle of radius 5.
    EXPECT_EQ(At(46, 50), black);
    EXPECT_EQ(At(54, 50), black);
    EXPECT_EQ(At(50, 46), black);
    // The corner pixel tells the figures apart: it is 4 pixels off in both directions, 5.7 from
    // the centre, and a circle of radius 5 would miss it.
    EXPECT_EQ(At(46, 46), black);
    EXPECT_EQ(At(45, 50), white);
    EXPECT_EQ(At(55, 50), white);
    EXPECT_EQ(At(115, 50), black);
    EXPECT_EQ(At(125, 50), black);
    EXPECT_EQ(At(120, 45), black) << "a circle of radius 5, not a square of 4";

    // Junctions off: the terminal node alone.
    image_.fill(Qt::white);
    // The second group flag is off, and the junction's mark must vanish while the square stays.
    PaintPass(paint, 1, 0, {1, 0, 0, 0});
    EXPECT_EQ(At(46, 50), black);
    EXPECT_EQ(At(115, 50), white);

    // Pen 124 hidden: other layers show junction marks only.
    palette_->GetArcPen(124, true)->ScaleDispControl = {1, 1000, 0};
    // The scale limits on pen 124 are heeded from here on. Terminal marks of other layers
    // disappear with that pen, while junction marks are drawn with a grey pen that has no limits.
    paint.SetScaleControlOn(1);
    image_.fill(Qt::white);
    PaintPass(paint, 1, 1, {1, 1, 0, 0});
    EXPECT_EQ(At(46, 50), white);
    EXPECT_EQ(At(115, 50), Rgb(kGrey));
}

// Covers the node's symbol and selection box in another layer's role. The symbol is 10 pixels wide
// and centred on (50, 50), so its centre shows the fill and the column at 45 shows the box in pen
// 103.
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

TEST_F(PointPaintTest, CircleAttributeDrawsRangeCircle)
{
    SetShapes(4, {0, 0, 0, 0});
    QemDb* db = layer_->GetElmDb(4);
    // The new field goes at the end, so the count before adding it is its index.
    const int32_t field = db->GetFieldCount();
    db->AddField(kFieldCircle, 0, 0);
    // The field is displayed for both sides of the layer, so the result does not depend on which
    // one is in use.
    db->GetField(field)->DispKeyF = db->GetField(field)->DispKeyB = 1;
    const int32_t good = Point(100, 50, 0), bad = Point(30, 50, 0);
    // A red outline around a green fill, radius 10 screen pixels.
    ASSERT_TRUE(db->SetValueText(field, good, QStringLiteral("0,0,255,0,65280,0,0,0,10,1")));
    std::vector<uint8_t> wrong(CircleValue::kSize, 0);
    // The buffer has the right length, but its leading size word is one too small. The value must
    // be refused for that word alone.
    const int32_t word = CircleValue::kSize - 1;
    std::memcpy(wrong.data(), &word, 4);
    db->SetValue(field, bad, wrong.data(), 0, int32_t(wrong.size()));
    QemPaint paint;
    Bind(paint);
    const uint8_t group[4] = {1, 0, 0, 1};
    // Pass 411 handles figures that come from attributes, here the circle; the symbols and marks
    // belong to pass 401.
    paint.DrawPoints(group, 0, 411);
    EXPECT_EQ(At(100, 50), Rgb(kGreen));
    EXPECT_EQ(At(90, 50), Rgb(kRed));
    // Two pixels beyond the radius of 10, which leaves room for the outline at 90.
    EXPECT_EQ(At(88, 50), qRgb(255, 255, 255));
    EXPECT_EQ(At(30, 50), qRgb(255, 255, 255)) << "a value whose size word is not 1528";
    // Asked for directly, the same value reports 0, meaning that nothing was drawn.
    EXPECT_EQ(paint.DrawAttrCircle(bad, _FPOINT(30, 50, 0), db, field), 0);
}

// Two points joined in a union get a line between them and a disc on each, in screen mode only. A
// union with a single member draws nothing, and neither does printing.
TEST_F(PointPaintTest, UnionLinesJoinMembersOnScreenOnly)
{
    SetShapes(4, {0, 0, 0, 0});
    const int32_t a = Point(40, 50, 0), b = Point(120, 50, 0), lone = Point(160, 20, 0);
    layer_->AddUnionFromList(4, {a, b});
    layer_->AddUnionFromList(4, {lone});
    // The lines appear on request through this key pair of the layer; a union alone does not bring
    // them.
    layer_->SetKeyPair(QStringLiteral("@UnionLine"), QStringLiteral("1"));
    const QRgb line = Rgb(0xC0C0FF);
    const uint8_t group[4] = {1, 0, 0, 1};
    for (int print : {0, 1}) {
        QemPaint paint;
        Bind(paint);
        paint.SetPrintMode(print);
        paint.DrawPoints(group, 0, 411);
        EXPECT_EQ(At(80, 50), print ? qRgb(255, 255, 255) : line) << "the line, print " << print;
        // (43, 53) is 4.2 pixels from the member, inside the disc, and 3 pixels below the line, so
        // the line cannot be what colours it.
        EXPECT_EQ(At(40 + 3, 50 + 3), print ? qRgb(255, 255, 255) : line) << "the member's disc of radius 6";
        EXPECT_EQ(At(160, 20), qRgb(255, 255, 255)) << "a union of one member";
    }
}

// Values far out of range or not a number must drop a single symbol or be ignored, without
// spoiling the pass for its neighbours. Keys 1 to 3 carry a broken factor or spot; key 4 is sound
// and has to come out at its normal size.
TEST_F(PointPaintTest, AbsurdStyleAndAttributeValuesAreLeftOut)
{
    SetShapes(4, {0, 1, 0, 0});
    PntPat huge = Square(1, kGreen, 10);
    huge.Factor = 1e30f;
    PntPat farSpot = Square(2, kGreen, 10);
    farSpot.Spot = {1e300, 0};
    PntPat nanFactor = Square(3, kGreen, 10);
    nanFactor.Factor = std::numeric_limits<float>::quiet_NaN();
    AddPatterns({huge, farSpot, nanFactor, Square(4, kGreen, 10)});
    for (int key : {1, 2, 3}) Point(20 * key, 50, key);
    // A size attribute that is not a number counts as absent.
    layer_->GetElmDb(4)->AddField(kFieldReal, 0, 0);
    // Flagging the real column as a sub-key makes it the size attribute, so the NaN stored below
    // does reach the size calculation.
    layer_->GetElmDb(4)->GetField(3)->RenderSubKey = 1;
    const int32_t nanSize = Point(150, 50, 4);
    layer_->GetElmDb(4)->SetValueDouble(3, nanSize, std::numeric_limits<double>::quiet_NaN());
    // The project's point metric and the minimum size are made absurd as well. Were either
    // applied, the last square would not be exactly 10 pixels wide.
    project_.GetSysEnv()->PntMetric = 1e300;
    project_.GetSysEnv()->SymbolLimits.MinSize = 1e300;
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);
    EXPECT_EQ(CountInRow(50, Rgb(kGreen)), 10) << "only the last point, at its own size";

    // Pens and brushes of any width, pattern and mode.
    const PolBrush* brushes[] = {nullptr, nullptr, nullptr};
    PolBrush hatch, gradient, translucent;
    hatch.Pattern = 200, hatch.Mode = 1;
    gradient.Mode = 99;
    translucent.Alpha = 128;
    brushes[0] = &hatch, brushes[1] = &gradient, brushes[2] = &translucent;
    ArcPen wide = Pen(1, kRed, 1e30f), nanPen = Pen(1, kRed, std::numeric_limits<float>::quiet_NaN());
    // Six combinations of brush and pen on a box 200000 pixels wide; each has to be handled and
    // report 1.
    for (const PolBrush* b : brushes)
        for (const ArcPen* pen : {&wide, &nanPen})
            EXPECT_EQ(paint.DrawStyledEllipse(-100000, -100000, 100000, 100000, b, pen), 1);
    // The width from INT32_MIN to INT32_MAX is 2^32 - 1 and does not fit a 32-bit int, so the
    // ellipse is refused with 0.
    EXPECT_EQ(paint.DrawStyledEllipse(INT32_MIN, 0, INT32_MAX, 10, &translucent, nullptr), 0);
}

TEST_F(PointPaintTest, TranslucentEllipseBlendsOverWhatIsBelow)
{
    QemPaint paint;
    Bind(paint);
    // The blue ground is laid after Bind(), which ends by filling the image with white.
    image_.fill(QColor(0, 0, 255));
    PolBrush red;
    red.Color = kRed;
    red.Alpha = 128;
    EXPECT_EQ(paint.DrawStyledEllipse(50, 20, 90, 60, &red, nullptr), 1);
    const QRgb mid = At(70, 40);
    // An alpha of 128 is 128 / 255 = 0.502: red comes to 128 and the blue below keeps 127. The
    // tolerance covers the rounding of the blend.
    EXPECT_NEAR(qRed(mid), 128, 3);
    EXPECT_NEAR(qBlue(mid), 127, 3);
    EXPECT_EQ(At(48, 40), qRgb(0, 0, 255)) << "beside the box";
}

// An 8 x 8 24-bit bottom-up DIB of one colour.
QByteArray SolidDib(COLORREF colour)
{
    // A 40-byte header is followed by eight rows of 24 bytes. DIB rows are padded to multiples of
    // 4, and 8 pixels x 3 bytes is one already, so the pixels can be written without gaps. The
    // zero fill also leaves the compression field at uncompressed.
    QByteArray d(40 + 8 * 24, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    // Header size, width and height; a positive height means the bottom row is stored first.
    const int32_t head[3] = {40, 8, 8};
    std::memcpy(p, head, sizeof head);
    // Low bytes of two 16-bit little-endian fields: one plane, then 24 bits per pixel.
    p[12] = 1;
    p[14] = 24;
    for (int i = 0; i < 64; ++i) {
        // DIB pixels are stored blue, green, red, whereas COLORREF has blue in its third byte,
        // hence the shift by 16 first.
        p[40 + 3 * i] = uint8_t(colour >> 16);
        p[41 + 3 * i] = uint8_t(colour >> 8);
        p[42 + 3 * i] = uint8_t(colour);
    }
    return d;
}

// Paints a bare mark, a bitmap symbol and a turned, selected vector symbol together, then draws
// the same figures from their coordinates with QPainter and compares the two images. It catches a
// figure that is shifted or scaled as a whole, which a few probes could miss.
TEST_F(PointPaintTest, PictureMatchesPlainDrawingOfTheGeometry)
{
    SetShapes(4, {1, 1, 0, 0});
    project_.GetSysEnv()->PntPattern = 1;  // halo
    PntPat bitmap;
    bitmap.Range0 = bitmap.Range1 = 1;
    bitmap.PatternData.Set(SolidDib(kBlue));
    bitmap.PatternSize = int32_t(bitmap.PatternData.Size());
    // The middle of the 8 x 8 bitmap, so at (100, 50) it covers 96 to 103 across and 46 to 53
    // down.
    bitmap.Spot = {4, 4};
    // 16.4 pixels: the box's sides fall clear of whole pixels.
    PntPat square = Square(2, kGreen, 16.4);
    AddPatterns({bitmap, square});
    Point(40, 50, 0);
    Point(100, 50, 1);
    const int32_t turned = Point(160, 50, 2, 0x1);
    layer_->GetElmDb(4)->SetValueDouble(2, turned, 30);
    QemPaint paint;
    Bind(paint);
    PaintPass(paint, 0, 0);

    // The same figures from the geometry, with plain QPainter.
    POINT corners[4];
    // The upright box is the square's 8.2 pixels either side of (160, 50) cut to whole pixels:
    // 151.8 gives 151 and 168.2 gives 168, likewise 41 and 58.
    RotatedBoxCorners(POINT{160, 50}, RECT{151, 41, 168, 58}, 30, corners);
    QImage reference(image_.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter q(&reference);
        q.setRenderHint(QPainter::Antialiasing, false);
        q.fillRect(96, 46, 8, 8, QColor(0, 0, 255));
        // Pixels per unit, and the angle negated because a positive rotation is counter-clockwise
        // while device y points down.
        const double k = 16.4 / 10.0, a = -30 * M_PI / 180;
        QPolygonF shape, box;
        for (auto u : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}}) {
            // Distance from the spot in device direction; the unit y axis points up, so dy changes
            // sign before the turn.
            const double dx = (u.first - 5) * k, dy = -(u.second - 5) * k;
            shape << QPointF(160 + dx * std::cos(a) - dy * std::sin(a),
                             50 + dx * std::sin(a) + dy * std::cos(a));
        }
        q.setPen(Qt::NoPen);
        q.setBrush(QColor(0, 255, 0));
        q.drawPolygon(shape);
        q.setPen(QColor(255, 0, 0));
        // The selection box is shown as an angle at each corner, not as a closed outline, so three
        // points and two strokes are drawn per corner.
        for (int c = 0; c < 4; ++c) {
            POINT m[3];
            RotatedBoxCornerMark(corners, c, m);
            q.drawLine(m[0].x, m[0].y, m[1].x, m[1].y);
            q.drawLine(m[1].x, m[1].y, m[2].x, m[2].y);
        }
        auto mark = [&q](int x, int y, QColor colour) {
            q.setPen(colour);
            q.setBrush(Qt::NoBrush);
            q.drawLine(x - 3, y - 3, x + 3, y + 3);
            q.drawLine(x - 3, y + 3, x + 3, y - 3);
            // The device context's box (x - 5, y - 5, x + 6, y + 6) leaves out its
            // right and bottom edges; QPainter's outline takes one more.
            q.drawEllipse(QRect(x - 5, y - 5, 10, 10));
        };
        const QColor halo = QColor::fromRgb(Rgb(LabelContrastColor(kBlack)));
        // The halo is the mark shifted by one pixel in four directions. It goes first, so that the
        // black marks drawn afterwards cover its inner part. The selected point at 160 has a red
        // mark and no halo.
        for (int x : {40, 100})
            for (auto s : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) mark(x + s.first, 50 + s.second, halo);
        mark(40, 50, Qt::black);
        mark(100, 50, Qt::black);
        mark(160, 50, QColor(255, 0, 0));
    }
    int differ = 0, inked = 0;
    for (int y = 0; y < image_.height(); ++y)
        for (int x = 0; x < image_.width(); ++x) {
            // A pixel counts as inked when either image has colour there, so a figure missing from
            // one of them enlarges both counts and does not go unnoticed.
            const bool a = image_.pixel(x, y) != qRgb(255, 255, 255),
                       b = reference.pixel(x, y) != qRgb(255, 255, 255);
            inked += a || b;
            differ += image_.pixel(x, y) != reference.pixel(x, y);
        }
    // Makes sure that enough was drawn for the share of differing pixels to mean something.
    ASSERT_GT(inked, 300);
    // Edge pixels of the turned square and of the circles rasterise apart
    // (about one in seven); a misplaced or mis-sized figure differs in half.
    EXPECT_LT(differ, inked / 5) << differ << " of " << inked << " inked pixels differ";
    // Probes: the bitmap, the turned symbol and two corners of its box.
    EXPECT_EQ(At(100, 47), Rgb(kBlue));
    EXPECT_EQ(At(160, 44), Rgb(kGreen));
    for (const POINT& c : corners) EXPECT_EQ(At(c.x, c.y), Rgb(kRed)) << c.x << "," << c.y;
}

// With union labels on, one member speaks for the whole union. All three points carry text, so
// missing ink at the outer two comes from that rule and not from an empty field.
TEST_F(PointPaintTest, UnionLabelGoesToThePilotOnly)
{
    SetShapes(4, {0, 0, 0, 0});
    QemDb* db = layer_->GetElmDb(4);
    const int32_t field = db->GetFieldCount();
    db->AddField(kFieldString, 0, 16);
    db->GetField(field)->DispKeyF = db->GetField(field)->DispKeyB = 1;
    for (int side = 0; side < 2; ++side) {
        LayerDisp disp = *layer_->GetLayerDisp(4, side);
        disp.LDAttrib[6] = 1;  // union labels
        // A negative lfHeight gives the character height without the internal leading, here 16
        // pixels.
        disp.Font.lfHeight = -16;
        disp.FontColor = 0;
        layer_->SetLayerDisp(4, side, disp);
    }
    const int32_t a = Point(30, 50, 0), b = Point(100, 50, 0), c = Point(170, 50, 0);
    for (int32_t i : {a, b, c}) ASSERT_TRUE(db->SetValueText(field, i, QStringLiteral("WWW")));
    const int32_t u = layer_->AddUnionFromList(4, {a, b, c});
    // The pilot is the second member, counted from 1, which is the point at x = 100.
    layer_->SetUnionPilot(4, u, 2, 1);
    const QString stored = QStringLiteral("@HtmlTable2@Width=40@QD=0");
    // The stored attribute text is compared again at the end, because labelling may work with
    // these settings but must not write them back.
    db->SetKeyPair(QStringLiteral("@HtmlAttr"), stored);
    QemPaint paint;
    Bind(paint);
    const uint8_t group[4] = {1, 0, 0, 1};
    // Pass 421 draws the labels and leaves the other figures out, so dark pixels can be taken for
    // text.
    paint.DrawPoints(group, 0, 421);
    // Counts dark pixels in a window 30 wide that starts at the point and reaches to the right.
    // The windows at 30, 100 and 170 do not overlap, and min() stops the last one at the image's
    // right edge.
    auto inkNear = [&](int x0) {
        int n = 0;
        for (int y = 30; y < 80; ++y)
            for (int x = x0; x < std::min(x0 + 30, 200); ++x) n += qGray(image_.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(inkNear(100), 0) << "the pilot";
    EXPECT_EQ(inkNear(30), 0);
    EXPECT_EQ(inkNear(170), 0);
    EXPECT_EQ(db->GetKeyPair(QStringLiteral("@HtmlAttr")), stored) << "painting changes no document";
}

TEST(RotatedBox, CornersAndMarks)
{
    const POINT centre{20, 15};
    const RECT box{10, 10, 30, 20};
    POINT c[4];
    RotatedBoxCorners(centre, box, 0, c);
    // The corner order is top left, bottom left, bottom right, top right. The corner marks and the
    // turned cases rely on it.
    const POINT expected[4] = {{10, 10}, {10, 20}, {30, 20}, {30, 10}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].x, expected[k].x);
        EXPECT_EQ(c[k].y, expected[k].y);
    }
    // The mark at (10, 10) runs to (15, 10) and to (10, 12).
    POINT mark[3];
    RotatedBoxCornerMark(c, 3, mark);
    // Mark 3 sits on corner 0: its three points lie towards corner 3, on the corner, and towards
    // corner 1. Each arm is a quarter of its side, cut to whole pixels: 20 / 4 = 5 and 10 / 4 =
    // 2.5, which gives 2.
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
    // The offset from the centre is truncated before the centre is added. Corner 1 gets 20 + 4 =
    // 24 and corner 3 gets 20 - 4 = 16; truncating the sum would give 15 for the latter.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].x, turned[k].x) << k;
        EXPECT_EQ(c[k].y, turned[k].y) << k;
    }
    // Truncated toward zero: 30 degrees of a corner at (-10, -5).
    RotatedBoxCorners(POINT{0, 0}, RECT{-10, -5, 10, 5}, 30, c);
    // The offsets are -8.66 - 2.5 = -11.16 and 5 - 4.33 = 0.67, so the corner lands on (-11, 0).
    // Rounding down would give -12.
    EXPECT_EQ(c[0].x, int(-10 * std::cos(-M_PI / 6) + 5 * std::sin(-M_PI / 6)));
    EXPECT_EQ(c[0].y, int(-10 * std::sin(-M_PI / 6) - 5 * std::cos(-M_PI / 6)));
}

// A point counts as a repeat if an earlier one in the same cell lies within half the range in x
// and in y. With range 4, (102, 102) repeats (100, 100) and (103, 102) does not.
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
        // A fresh grid per case, so the first point has nothing to repeat and the second meets
        // exactly one candidate.
        DupCheckGrid grid(true, c.range);
        EXPECT_FALSE(grid.CheckAndAdd(c.a));
        EXPECT_EQ(grid.CheckAndAdd(c.b), c.repeat) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
    // Cell indices wrap around, so x = 5 and x = 1029 share a cell. The distance is still compared
    // inside a cell, which keeps such points apart.
    EXPECT_EQ(DupCheckGrid::CellIndex(POINT{5, 5}), DupCheckGrid::CellIndex(POINT{1029, 5}));

    // Capacity 0, 10, 30; Reset keeps it.
    DupCheckGrid grid(true, 0);
    // All ten points fall into cell 0, and with range 0 none repeats another, so each is stored.
    // The eleventh no longer fits in 10 and the cell grows to 30.
    for (int i = 0; i < 10; ++i) grid.CheckAndAdd(POINT{i, 0});
    EXPECT_EQ(grid.CellCapacity(0), 10);
    grid.CheckAndAdd(POINT{10, 0});
    EXPECT_EQ(grid.CellCapacity(0), 30);
    grid.Reset();
    EXPECT_EQ(grid.CellCount(0), 0);
    EXPECT_EQ(grid.CellCapacity(0), 30);
    // (1, 0) was stored before the reset and is accepted as new again, so the old entries are
    // really forgotten although their storage is kept.
    EXPECT_FALSE(grid.CheckAndAdd(POINT{1, 0}));

    // A disabled grid keeps everything.
    DupCheckGrid off(false);
    EXPECT_FALSE(off.IsEnabled());
    EXPECT_FALSE(off.CheckAndAdd(POINT{1, 1}));
    EXPECT_FALSE(off.CheckAndAdd(POINT{1, 1}));
}

TEST(SymbolAttrFields, RolesByFlagsAndTypes)
{
    // Flag bit 1 marks a key field and bit 2 a sub-key, so 3 is both and 0 is neither.
    struct Field {
        int32_t type;
        uint8_t flags;
    };
    struct Case {
        std::vector<Field> fields;
        SymbolAttrFields expect;
    };
    // The arguments are field indices in the order of the roles, with -1 for a role that no field
    // fills.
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
            // Flags are passed beside the database and not set on its fields, so the lookup is
            // tested with types and flags alone.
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

// The offset is the larger of the mark radius and half the symbol's size, times 1 + margin, cut to
// whole pixels. For r = 5, w = 21, h = 9 and margin 0.5: max(5, 10) x 1.5 = 15 across and max(5,
// 4) x 1.5 = 7.5, so 7 down.
TEST(LabelOffset, MarkSymbolAndMargin)
{
    struct Case {
        int r, w, h;
        double margin;
        int dx, dy;
    } cases[] = {
        {5, 0, 0, 0.5, 7, 7},                          // a mark of radius 5, no symbol
        {5, 0, 0, 0, 5, 5},     {0, 21, 9, 0, 10, 4},  // integer halves of the symbol box
        {5, 21, 9, 0.5, 15, 7}, {0, 0, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that the function writes both results even when they are 0.
        int dx = -1, dy = -1;
        LabelOffsetFromExtent(c.r, c.w, c.h, c.margin, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.r << " " << c.w << " " << c.margin;
        EXPECT_EQ(dy, c.dy) << c.r << " " << c.h << " " << c.margin;
    }
}

// Pins the memory layout: the position takes bytes 32 to 55 and the offsets begin at 56. A new or
// resized member that moves them fails here. The constructor leaves dx at 0.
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
namespace {

// The darkness-weighted centre of the picture, in device coordinates (pixel
// x covers x .. x + 1).
QPointF InkCentre(const QImage& image)
{
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double w = 255 - qGray(image.pixel(x, y));
            sx += w * (x + 0.5), sy += w * (y + 0.5), sw += w;
        }
    // A blank image has no weight to divide by; (-1, -1) lies outside the picture, so a comparison
    // with a real position fails clearly.
    return sw > 0 ? QPointF(sx / sw, sy / sw) : QPointF(-1, -1);
}

// A symbol's circles sit on the centre its other shapes are drawn around,
// filled or outlined, smoothed or not: a dot 0.6 mm across and a square
// 2 mm wide on the same spot, at positions a fraction of a pixel apart.
TEST_F(PointPaintTest, CirclesKeepTheSymbolsCentre)
{
    const std::vector<std::pair<double, double>> square = {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
    // The order matters: each circle is followed by the square it is compared with, filled ones at
    // 0 and 1, outlines at 2 and 3. All of them are centred on (5, 5), which is also the spot.
    const StyleFixtures::SymbolSegment shapes[] = {
        {0x12, kBlack, {{5, 5}, {5.6, 5}}},  // filled circle
        {2, kBlack, square},
        {0x11, kBlack, {{5, 5}, {6, 5}}},  // circle outline
        {1, kBlack, square},
    };
    std::vector<PntPat> patterns;
    for (int k = 0; k < 4; ++k) {
        PntPat p = SymbolPattern({shapes[k]}, 1);
        p.Range0 = p.Range1 = 10 + k;
        p.Spot = {5, 5};
        patterns.push_back(p);
    }
    AddPatterns(patterns);
    SetShapes(4, {0, 1, 0, 0});
    const _FPOINT start(0, 0, 0);
    const int32_t i = layer_->AddPnt(1, &start, -1);
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    // The manager is one object for all tests, so its smoothing settings are saved here and put
    // back at the end.
    const int savedLines = manager->LineDraw, savedFills = manager->PolFill;
    for (const bool smooth : {false, true}) {
        manager->LineDraw = manager->PolFill = smooth ? 1 : 0;
        for (const double f : {0.0, 0.2, 0.4, 0.6, 0.8}) {
            // x and y move by different fractions, so the two axes do not round alike at every
            // step.
            const double x = 60 + f, y = 40 + f / 2;
            layer_->GetPnt(i)->P = _FPOINT(x, 100 - y, 0);
            QPointF centre[4];
            for (int k = 0; k < 4; ++k) {
                // One point is used throughout and re-keyed, so the four shapes are painted at
                // exactly the same position.
                layer_->GetElmDb(4)->SetValueInt(0, i, 10 + k);
                // Smoothed drawing goes through a graphics object on the device context; without
                // one the painter draws on the context directly.
                std::unique_ptr<ZuGdi> gdi(smooth ? manager->CreateGraphics(dc_.get()) : nullptr);
                QemPaint paint;
                ZuRotRect view;
                // A view of 200 x 100 units on 200 x 100 pixels gives one pixel per unit, so `x`
                // and `y` can be compared with the measured centre directly.
                view.Set(100, 50, 200, 100);
                const FRect device(0, 0, 200, 100);
                paint.BeginPaint(gdi.get(), dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
                // Here the whole paint is what gets measured, so the image is cleared before
                // Draw() and not after it.
                image_.fill(Qt::white);
                ASSERT_EQ(paint.Draw(), 1);
                // The graphics object is released before the pixels are read, so that its drawing
                // has reached the image.
                gdi.reset();
                centre[k] = InkCentre(image_);
            }
            const std::string where = (smooth ? "smoothed at " : "at ") + std::to_string(x);
            // Circle and square are compared with each other to 0.05 pixel, much finer than either
            // is compared with the true position, since both may be rounded as long as they are
            // rounded alike.
            for (int k : {0, 2}) {
                EXPECT_NEAR(centre[k].x(), centre[k + 1].x(), 0.05) << where << " shape " << k;
                EXPECT_NEAR(centre[k].y(), centre[k + 1].y(), 0.05) << where << " shape " << k;
            }
            // Filled shapes cover the position to within the half pixel of
            // its rounding.
            for (int k : {0, 1}) {
                EXPECT_LE(std::abs(centre[k].x() - x), 0.5) << where << " shape " << k;
                EXPECT_LE(std::abs(centre[k].y() - y), 0.5) << where << " shape " << k;
            }
        }
    }
    manager->LineDraw = savedLines;
    manager->PolFill = savedFills;
}

}  // namespace
