#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_arrow_record.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/arc_layer.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kBlack = 0, kWhite = 0xFFFFFF;

using paint_testing::Rgb;

ArcPen Pen(int id, COLORREF colour, float width, uint8_t order = 0)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = width;
    p.Order = order;
    p.GdiplusFlag = 1;  // the plain route: exact colours for the probes
    return p;
}

// A fake AURORA painter: records what it was asked to draw.
struct FakeAurora : AuroraPainter {
    void DrawPolyline(ZuGdi*, CDC*, const ArcPen&, const POINT*, int count, int width) override
    {
        points += count;
        lastWidth = width;
        ++calls;
    }
    void DrawPolygon(ZuGdi*, CDC*, const PolBrush&, const POINT*, int, int) override {}
    int calls = 0, points = 0, lastWidth = 0;
};

class ArcPainterTest : public paint_testing::ArcLayerTest {
protected:
    void SetUp() override
    {
        ArcLayerTest::SetUp();
        // The selection-mark pen besides the shared layer's system pens.
        const ArcPen mark = Pen(113, kBlue, 0.1f);
        project_.GetSystemPaletteObject()->AddArcPens(&mark, 1, false);
    }
    int32_t Arc(double y, int key, uint32_t flag, double x0 = 10, double x1 = 190)
    {
        const _FPOINT pts[] = {{x0, y, 0}, {(x0 + x1) / 2, y, 0}, {x1, y, 0}};
        const int32_t a = layer_->AddArc(pts, 3, -1);
        layer_->GetElmDb(1)->SetValueInt(0, a, key);
        layer_->GetArc(a)->Flag = flag;
        return a;
    }
    void Paint(QemPaint& paint)
    {
        BeginPaint(paint, 100, 50);
        ASSERT_EQ(paint.Draw(), 1);
    }
    // The pixel at map point (x, y), moved dy device pixels down.
    QRgb At(QemPaint& paint, double x, double y, int dy = 0)
    {
        POINT d;
        paint.MapToDevice(_FPOINT(x, y), d);
        return image_.pixel(d.x, d.y + dy);
    }
};

TEST_F(ArcPainterTest, PensByKeyDefaultSelectionAndHiddenArcs)
{
    Arc(20, 5, 0);    // render key 5: red, 1 mm (4 px at 96 dpi)
    Arc(45, 9, 0);    // no pen for key 9: default pen 100, blue
    Arc(70, 5, 0x1);  // selected: pen 101, green
    Arc(85, 5, 0x2);  // hidden
    QemPaint paint;
    Paint(paint);
    EXPECT_EQ(At(paint, 100, 20), Rgb(kRed));
    EXPECT_EQ(At(paint, 100, 20, 1), Rgb(kRed)) << "a wide pen";
    EXPECT_EQ(At(paint, 100, 45), Rgb(kBlue));
    EXPECT_EQ(At(paint, 100, 45, 3), Rgb(kWhite)) << "a thin pen";
    EXPECT_EQ(At(paint, 100, 70), Rgb(kGreen));
    EXPECT_EQ(At(paint, 100, 85), Rgb(kWhite));
    EXPECT_EQ(At(paint, 5, 20), Rgb(kWhite)) << "nothing beyond the arc's end";
}

TEST_F(ArcPainterTest, TiersDrawPenKOfEveryArcBeforePenKPlusOne)
{
    // A crosses B. A: a thin black base, a thin blue overlay. B: a wide red
    // base, a thin black overlay. Beside the crossing on A's line, A's
    // overlay lies above B's base only when pens are drawn tier by tier.
    const ArcPen pens[] = {Pen(1, kBlack, 0.1f, 0), Pen(1, kBlue, 0.1f, 1), Pen(2, kRed, 3.0f, 0),
                           Pen(2, kBlack, 0.1f, 1)};
    params_->AddArcPens(pens, 4, false);
    Arc(50, 1, 0);
    const _FPOINT vertical[] = {{100, 10, 0}, {100, 90, 0}};
    const int32_t b = layer_->AddArc(vertical, 2, -1);
    layer_->GetElmDb(1)->SetValueInt(0, b, 2);

    QemPaint arcByArc;
    Paint(arcByArc);
    POINT cross;
    arcByArc.MapToDevice(_FPOINT(100, 50), cross);
    EXPECT_EQ(image_.pixel(cross.x + 3, cross.y), Rgb(kRed));

    image_.fill(Qt::white);
    layer_->GetKeyPairs().push_back({QStringLiteral("@ArcDupDrawMode"), QStringLiteral("1")});
    QemPaint tiered;
    Paint(tiered);
    EXPECT_EQ(image_.pixel(cross.x + 3, cross.y), Rgb(kBlue));
    EXPECT_EQ(image_.pixel(cross.x, cross.y - 10), Rgb(kBlack)) << "B's overlay is on top of B";
}

TEST_F(ArcPainterTest, VariantPrecedenceAndLongArcs)
{
    // An AURORA pen goes to the AURORA painter; an erased arc never does.
    ArcPen aurora = Pen(7, kRed, 0.5f);
    aurora.Style = 6;
    params_->AddArcPens(&aurora, 1, false);
    // A long arc: more vertices than one path holds.
    std::vector<_FPOINT> many;
    for (int i = 0; i < 20000; ++i) many.push_back(_FPOINT(10 + i * 0.009, 30, 0));
    const int32_t a = layer_->AddArc(many.data(), int32_t(many.size()), -1);
    layer_->GetElmDb(1)->SetValueInt(0, a, 7);

    FakeAurora fake;
    QemPaint paint;
    paint.SetArcStrokers(nullptr, &fake);
    Paint(paint);
    EXPECT_EQ(fake.calls, 3) << "three chunks";
    EXPECT_EQ(fake.points, 20000 + 2) << "chunks share their ends";
    EXPECT_EQ(fake.lastWidth, 2);

    // The drawing parameters' own painter starts the band in the pen's colour
    // at the line, all the way to its end.
    image_.fill(Qt::white);
    QemPaint plain;
    Paint(plain);
    EXPECT_EQ(At(plain, 10 + 19999 * 0.009 - 1, 30), Rgb(kRed));

    layer_->GetArc(a)->Flag = 0x10000000;
    FakeAurora none;
    QemPaint erased;
    erased.SetArcStrokers(nullptr, &none);
    image_.fill(Qt::black);
    Paint(erased);
    EXPECT_EQ(none.calls, 0);
}

TEST_F(ArcPainterTest, SelectionMarksAreCollectedOnlyWhenDeferred)
{
    Arc(50, 5, 0x1);
    QemPaint paint;
    Paint(paint);
    EXPECT_TRUE(paint.SelMarkList(2, 0).empty());
    project_.GetDispMode()->GetParams()->SelectionMark = 1;
    QemPaint deferred;
    Paint(deferred);
    EXPECT_FALSE(deferred.SelMarkList(2, 0).empty());
}

TEST_F(ArcPainterTest, PartialRedrawDrawsOnlyChangedArcs)
{
    Arc(20, 5, 0);
    Arc(60, 5, 0x20000000);
    QemPaint paint;
    paint.SetDrawOption(1);
    Paint(paint);
    EXPECT_EQ(At(paint, 100, 20), Rgb(kWhite));
    EXPECT_EQ(At(paint, 100, 60), Rgb(kRed));
}

// Decorations: vertex marks (pen 111, green), arrows and dots (pen 112,
// black), erase colour white (brush 200).
class ArcDecorationTest : public ArcPainterTest {
protected:
    void SetUp() override
    {
        ArcPainterTest::SetUp();
        const ArcPen system[] = {Pen(111, kGreen, 0.1f), Pen(112, kBlack, 0.1f)};
        project_.GetSystemPalette()->AddArcPens(system, 2, false);
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        p.Foreground.ArcVertex = p.Foreground.ArcArrow = 1;
    }
    void Switches(int vertex, int arrow, int dot)
    {
        LayerDisp disp = *layer_->GetLayerDisp(1, 0);
        disp.LDShape[1] = uint8_t(vertex);
        disp.LDShape[2] = uint8_t(arrow);
        disp.LDShape[3] = uint8_t(dot);
        layer_->SetLayerDisp(1, 0, disp);
    }
    // Pixels of that colour in the device box around map point (x, y).
    int Count(QemPaint& paint, double x, double y, int x0, int y0, int x1, int y1, COLORREF c)
    {
        POINT d;
        paint.MapToDevice(_FPOINT(x, y), d);
        int n = 0;
        for (int yy = d.y + y0; yy <= d.y + y1; ++yy)
            for (int xx = d.x + x0; xx <= d.x + x1; ++xx)
                n += image_.valid(xx, yy) && image_.pixel(xx, yy) == Rgb(c);
        return n;
    }
};

TEST_F(ArcDecorationTest, VertexMarksOnInnerVerticesOnly)
{
    Arc(50, 5, 0);  // vertices at x = 10, 100, 190
    const _FPOINT two[] = {{20, 20, 0}, {180, 20, 0}};
    layer_->AddArc(two, 2, -1);
    Switches(1, 0, 0);
    QemPaint paint;
    Paint(paint);
    // VertexMetric 2.5 mm at 96 dpi: K = 5, an X from (x-5, y-5) to (x+6, y+6).
    POINT v;
    paint.MapToDevice(_FPOINT(100, 50), v);
    EXPECT_EQ(image_.pixel(v.x - 5, v.y - 5), Rgb(kGreen));
    EXPECT_EQ(image_.pixel(v.x + 4, v.y + 4), Rgb(kGreen));
    EXPECT_EQ(image_.pixel(v.x - 4, v.y + 4), Rgb(kGreen));
    EXPECT_EQ(Count(paint, 10, 50, -6, -6, 6, 6, kGreen), 0) << "an end vertex";
    EXPECT_EQ(Count(paint, 190, 50, -6, -6, 6, 6, kGreen), 0) << "an end vertex";
    EXPECT_EQ(Count(paint, 100, 20, -6, -6, 6, 6, kGreen), 0) << "a two-vertex arc";
}

TEST_F(ArcDecorationTest, DefaultHeadAtTheEndAndDots)
{
    const int32_t a = Arc(50, 5, 0);
    Switches(0, 1, 1);
    QemPaint paint;
    Paint(paint);
    // ArrowMetric 2.5 mm: barbs of 1.3 x 9 pixels at 20 degrees either side.
    EXPECT_GT(Count(paint, 190, 50, -11, -5, -2, -1, kBlack), 3) << "the upper barb";
    EXPECT_GT(Count(paint, 190, 50, -11, 1, -2, 5, kBlack), 3) << "the lower barb";
    EXPECT_EQ(Count(paint, 10, 50, -1, -6, 12, 6, kBlack), 0) << "no head at the start";
    // The dot at the label point (the middle vertex), radius 5.
    EXPECT_EQ(Count(paint, 100, 50, -3, -3, 3, 3, kBlack), 49);

    // An erased arc: its head and dot in the erase colour; the line is not drawn.
    layer_->GetArc(a)->Flag = 0x10000000;
    image_.fill(Qt::red);
    QemPaint erased;
    Paint(erased);
    EXPECT_EQ(Count(erased, 100, 50, -3, -3, 3, 3, kWhite), 49);
    EXPECT_EQ(Count(erased, 190, 50, -11, -5, -2, 5, kBlack), 0);

    // The layer key turns the default head off.
    layer_->GetArc(a)->Flag = 0;
    layer_->GetKeyPairs().push_back({QStringLiteral("デフォルトアーク矢印なし"), QStringLiteral("1")});
    Switches(0, 1, 0);
    image_.fill(Qt::white);
    QemPaint none;
    Paint(none);
    EXPECT_EQ(Count(none, 190, 50, -11, -5, -2, 5, kBlack), 0);
}

TEST_F(ArcDecorationTest, FramedMarksAndHeadsInTheFramePensContrast)
{
    // Frame pen 131 grey 0x82: its contrast (each channel + 126) is black.
    const ArcPen frame[] = {Pen(131, 0x828282, 0.1f)};
    project_.GetSystemPalette()->AddArcPens(frame, 1, false);
    const int32_t a = Arc(50, 5, 0);
    Switches(1, 1, 0);
    struct Case {
        int pattern;
        uint32_t flag;
        COLORREF beside;  // next to the mark's and the head's lines
        const char* what;
    } cases[] = {
        {0, 0, kWhite, "unframed"},
        {1, 0, kBlack, "framed"},
        {1, 0x10000000, kWhite, "an erased arc is never framed"},
    };
    std::vector<int> heads;
    for (const Case& c : cases) {
        project_.GetSysEnv()->VertexPattern = c.pattern;
        project_.GetSysEnv()->ArrowPattern = c.pattern;
        layer_->GetArc(a)->Flag = c.flag;
        image_.fill(Qt::white);
        QemPaint paint;
        Paint(paint);
        POINT v;
        paint.MapToDevice(_FPOINT(100, 50), v);
        // K = 5: the cross's stroke from (x-5, y-5); the frame repeats it one
        // pixel to each side.
        const QRgb centre = c.flag ? Rgb(kWhite) : Rgb(kGreen);
        EXPECT_EQ(image_.pixel(v.x - 5, v.y - 5), centre) << c.what;
        EXPECT_EQ(image_.pixel(v.x - 4, v.y - 5), Rgb(c.beside)) << c.what;
        EXPECT_EQ(image_.pixel(v.x - 5, v.y - 4), Rgb(c.beside)) << c.what;
        // The default head's black barbs, framed in black, come out wider.
        heads.push_back(Count(paint, 190, 50, -12, -7, -1, 7, kBlack));
    }
    EXPECT_GT(heads[0], 6);
    EXPECT_GT(heads[1], 2 * heads[0]) << "framed barbs";
    EXPECT_EQ(heads[2], 0) << "an erased arc's head in the erase colour";
}

// Arcs drawn red (key 5); arrows in colours no line has.
constexpr COLORREF kYellow = 0x00FFFF, kMagenta = 0xFF00FF;

class ArcArrowFieldTest : public ArcDecorationTest {
protected:
    void SetUp() override
    {
        ArcDecorationTest::SetUp();
        QemDb* db = layer_->GetElmDb(1);
        field_ = db->GetFieldCount();
        ASSERT_TRUE(db->AddField(kFieldArcArrow, 0, 0));
        db->GetField(field_)->DispKeyF = db->GetField(field_)->DispKeyB = 1;
        Switches(0, 1, 0);
    }
    // An arrow of glyph kind 1 at `place` (0 start, 1 middle, 2 end).
    static ArcArrowRecord Arrows(std::initializer_list<std::pair<int, COLORREF>> places)
    {
        ArcArrowRecord r;
        r.size = int32_t(sizeof r);
        for (const auto& [place, colour] : places) {
            ArcArrowEntry& e = r.entries[place];
            e.kind = 1;
            e.colour = colour;
            e.size = 4;
            e.sizeFixed = 1;
        }
        return r;
    }
    void Set(int32_t arc, const ArcArrowRecord& r, int32_t bytes = int32_t(sizeof(ArcArrowRecord)))
    {
        layer_->GetElmDb(1)->SetValue(field_, arc, &r, 0, bytes);
    }
    int32_t field_ = -1;
};

TEST_F(ArcArrowFieldTest, AttributeArrowsAtTheirPlacesInTheirColours)
{
    const int32_t a = Arc(50, 5, 0), b = Arc(20, 5, 0);
    Set(a, Arrows({{0, kMagenta}, {2, kYellow}}));
    Set(b, Arrows({{1, kYellow}}));
    QemPaint paint;
    Paint(paint);
    EXPECT_GT(Count(paint, 10, 50, 0, -8, 16, 8, kMagenta), 10) << "the start arrow";
    EXPECT_GT(Count(paint, 190, 50, -16, -8, 0, 8, kYellow), 10) << "the end arrow";
    EXPECT_EQ(Count(paint, 190, 50, -16, -8, 0, 8, kBlack), 0) << "no default head beside the record's";
    EXPECT_EQ(Count(paint, 100, 50, -8, -8, 8, 8, kYellow) + Count(paint, 100, 50, -8, -8, 8, 8, kMagenta),
              0);
    EXPECT_GT(Count(paint, 100, 20, -16, -8, 16, 8, kYellow), 10) << "the middle pair at the label point";
    EXPECT_EQ(Count(paint, 190, 20, -16, -8, 0, 8, kYellow) + Count(paint, 190, 20, -16, -8, 0, 8, kBlack), 0)
        << "a record without an end arrow has no default head either";
}

TEST_F(ArcArrowFieldTest, SharedEndsKeyAndDamagedRecords)
{
    const int32_t a = Arc(50, 5, 0), b = Arc(20, 5, 0);
    Set(a, Arrows({{0, kMagenta}, {2, kYellow}}));
    // A record whose size word is not 140 is no record: the default head.
    ArcArrowRecord damaged = Arrows({{0, kMagenta}});
    damaged.size = 139;
    Set(b, damaged);
    layer_->GetNode(layer_->GetArc(a)->N2)->Count = 2;
    layer_->GetKeyPairs().push_back({QStringLiteral("結合ノード側アーク矢印なし"), QStringLiteral("1")});
    QemPaint paint;
    Paint(paint);
    EXPECT_GT(Count(paint, 10, 50, 0, -8, 16, 8, kMagenta), 10) << "a free start keeps its arrow";
    EXPECT_EQ(Count(paint, 190, 50, -16, -8, 0, 8, kYellow), 0) << "no arrow at a joined node";
    EXPECT_EQ(Count(paint, 10, 20, 0, -8, 16, 8, kMagenta), 0) << "the damaged record's arrow";
    EXPECT_GT(Count(paint, 190, 20, -11, -5, -2, 5, kBlack), 3) << "the default head instead";
}

}  // namespace
