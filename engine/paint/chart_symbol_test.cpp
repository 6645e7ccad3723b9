#include "engine/paint/chart_symbol.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/db/qem_chart_def.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_chart.h"

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);

// A one-item pie of 10 mm radius at 96 dpi in red, without outline.
QemChartDef Pie()
{
    QemChartDef def;
    def.ChartKind = 1;
    def.FieldNames = {QStringLiteral("a")};
    def.FieldIndexes = {0};
    def.Colors = {0xFF0000FF};
    def.PieFixedSize = 1;
    def.ValueScale = 10;
    return def;
}

// A placement record with one leader vertex (x, y) mm.
TextBoxValue Placement(float x, float y, int count = 1)
{
    TextBoxValue v;
    v.Record().tag = 104;
    v.Record().p14 = count;
    v.Record().first[0] = x;
    v.Record().second[0] = y;
    v.Record().p10 = 0;  // solid leader
    v.Record().p11 = 0x000000;
    v.Record().p12 = 0.3f;
    v.Record().p13 = 1;  // fixed offsets
    return v;
}

class ChartSymbolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = QImage(400, 300, QImage::Format_RGB32);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_);
    }
    QImage image_;
    std::unique_ptr<CDC> dc_;
};

TEST_F(ChartSymbolTest, TheChartSitsAtItsLeaderOffsetAndTheLeaderEndsAtTheAnchor)
{
    ChartSymbol symbol;
    symbol.Setup(Pie(), 96, 1, 1, 0, nullptr);
    symbol.SetValue(0, 5);
    const TextBoxValue place = Placement(12, 0);
    ASSERT_EQ(symbol.Draw(dc_.get(), nullptr, 100, 150, &place, 5), 1);
    // 12 mm at 96 dpi: 45 pixels to the right.
    RECT r;
    ASSERT_EQ(symbol.GetRect(r, 100, 150, &place, 5), 1);
    EXPECT_EQ((r.left + r.right) / 2, 145);
    EXPECT_EQ((r.top + r.bottom) / 2, 150);
    EXPECT_EQ(image_.pixel(145, 150), qRgb(255, 0, 0));
    ASSERT_EQ(symbol.GetLeaderCount(), 2);
    EXPECT_EQ(symbol.GetLeader()[1].x, 100);
    EXPECT_EQ(symbol.GetLeader()[1].y, 150);
    EXPECT_EQ(image_.pixel(102, 150), qRgb(0, 0, 0)) << "the leader reaches the anchor";

    // Turned by 90 degrees, an offset east on paper points up the screen.
    ChartSymbol turned;
    turned.Setup(Pie(), 96, 1, 1, 90, nullptr);
    turned.SetValue(0, 5);
    const TextBoxValue east = Placement(10, 0);
    ASSERT_EQ(turned.GetRect(r, 200, 200, &east, 5), 1);
    EXPECT_EQ((r.left + r.right) / 2, 200);
    EXPECT_EQ((r.top + r.bottom) / 2, 200 - 38);

    // Not fixed: the offsets follow the scale ratio.
    ChartSymbol half;
    half.Setup(Pie(), 96, 1, 0.5, 0, nullptr);
    half.SetValue(0, 5);
    TextBoxValue loose = Placement(12, 0);
    loose.Record().p13 = 0;
    ASSERT_EQ(half.GetRect(r, 100, 150, &loose, 5), 1);
    EXPECT_EQ((r.left + r.right) / 2, 123);
}

TEST_F(ChartSymbolTest, RecordsOutsideTheDataModelDrawNothing)
{
    ChartSymbol symbol;
    symbol.Setup(Pie(), 96, 1, 1, 0, nullptr);
    symbol.SetValue(0, 5);
    TextBoxValue wrongSize = Placement(12, 0);
    wrongSize.Record().tag = 100;
    const TextBoxValue tooMany = Placement(12, 0, 9), negative = Placement(12, 0, -1);
    RECT r;
    for (const TextBoxValue* v :
         std::initializer_list<const TextBoxValue*>{&wrongSize, &tooMany, &negative}) {
        EXPECT_EQ(symbol.Draw(dc_.get(), nullptr, 100, 150, v, 5), 0);
        EXPECT_EQ(symbol.GetRect(r, 100, 150, v, 5), 0);
    }
    EXPECT_EQ(symbol.Draw(dc_.get(), nullptr, 100, 150, nullptr, 5), 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) ASSERT_EQ(image_.pixel(x, y), kWhite);

    // A chart partly outside the clip rectangle is left out.
    const RECT clip{0, 0, 150, 300};
    ChartSymbol clipped;
    clipped.Setup(Pie(), 96, 1, 1, 0, &clip);
    clipped.SetValue(0, 5);
    const TextBoxValue place = Placement(12, 0);
    EXPECT_EQ(clipped.Draw(dc_.get(), nullptr, 100, 150, &place, 5), 0);

    // Pen style 5: no leader, the chart still drawn.
    TextBoxValue bare = Placement(12, 0);
    bare.Record().p10 = 5;
    ASSERT_EQ(symbol.Draw(dc_.get(), nullptr, 100, 150, &bare, 5), 1);
    EXPECT_EQ(symbol.GetLeaderCount(), 0);
    EXPECT_EQ(image_.pixel(102, 150), kWhite);
    EXPECT_EQ(image_.pixel(145, 150), qRgb(255, 0, 0));
}

TEST_F(ChartSymbolTest, AlignmentPlacesTheBoxOnVertexZero)
{
    ChartSymbol symbol;
    QemChartDef bars;
    bars.ChartKind = 2;
    bars.FieldNames = {QStringLiteral("a"), QStringLiteral("b")};
    bars.Colors = {0xFF0000FF, 0xFF00FF00};
    bars.BarStyle = 0;
    symbol.Setup(bars, 96, 1, 1, 0, nullptr);
    symbol.SetValue(0, 10);
    symbol.SetValue(1, 20);
    int w = 0, h = 0;
    symbol.GetChart()->GetSize(&w, &h);
    ASSERT_GT(w, 3);
    ASSERT_GT(h, 3);
    const TextBoxValue place = Placement(12, 0);
    struct Case {
        int alignment, left, top;
    } cases[] = {{0, 145, 150}, {5, 145 - w / 2, 150 - h / 2}, {10, 145 - w, 150 - h}, {2, 145 - w, 150}};
    for (const Case& c : cases) {
        RECT r;
        ASSERT_EQ(symbol.GetRect(r, 100, 150, &place, c.alignment), 1);
        EXPECT_EQ(r.left, c.left) << c.alignment;
        EXPECT_EQ(r.top, c.top) << c.alignment;
        EXPECT_EQ(r.right - r.left, w);
    }
    // Alignment 0: the leader starts at the enlarged box's top-left corner.
    ASSERT_EQ(symbol.Draw(nullptr, nullptr, 100, 150, &place, 0), 1);
    ASSERT_EQ(symbol.GetLeaderCount(), 2);
    EXPECT_LE(symbol.GetLeader()[0].x, 145);
    EXPECT_LE(symbol.GetLeader()[0].y, 150);
    EXPECT_GE(symbol.GetLeader()[0].x, 145 - 2);
}

// The point chart pass over a layer whose records hold a Chart field: its
// pie is drawn for live points with a placement record, in view.
class ChartPassTest : public paint_testing::PaintTest {
protected:
    struct Painter : QemPaint {
        using QemPaint::DrawArcCharts;
        using QemPaint::DrawPointCharts;
        using QemPaint::DrawPolygonCharts;
        using QemPaint::layerScale_;
    };
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("catch"));
        CoordInfoRecord frame;
        frame.Type = CoordInfo::kPlane;
        frame.RectQP[0] = {-100, -50};
        frame.RectQP[1] = {-100, 50};
        frame.RectQP[2] = {100, 50};
        frame.RectQP[3] = {100, -50};
        frame.RectScaleDenomi = 25000;
        layer_->SetRecord(frame);
        layer_->Recalc();
        QemDb* db = layer_->GetElmDb(4);
        ASSERT_NE(db, nullptr);
        chartField_ = AddChartField(db);
        const _FPOINT at[] = {{-60, 0}, {0, 0}, {60, 0}, {500, 0}};
        for (const _FPOINT& p : at) {
            const int32_t i = layer_->AddPnt(1, &p, 0);
            db->SetValueDouble(0, i, 5);
            if (i == 2) continue;  // no placement record
            ASSERT_TRUE(SetPlacement(db, chartField_, i));
        }
    }
    // A value field "Cod" (index 0) and a Chart field of the pie over it,
    // shown for the current layer; the chart field's index.
    static int32_t AddChartField(QemDb* db)
    {
        db->AddNamedField(kFieldReal, QStringLiteral("Cod"), 0, 16);
        QemDbField chart(kFieldChart);
        chart.DispKeyF = 1;
        QemChartDef def = Pie();
        def.FieldNames = {QStringLiteral("Cod")};
        QemRawBlock raw;
        raw.bytes = ChartDefToBytes(def);
        chart.SetChartDef(&raw);
        db->AddFieldClone(&chart);
        const int32_t field = db->GetFieldCount() - 1;
        db->PrepareField(field);
        return field;
    }
    // Record i's chart centred on its anchor.
    static bool SetPlacement(QemDb* db, int32_t field, int32_t i)
    {
        TextBoxValue v = Placement(0, 0, 0);
        v.Record().p26 = 5;
        return db->SetValue(field, i, &v.Record(), 0, 104) != 0;
    }
    void Paint(uint8_t attrib, int background = 0, int redraw = 0, double scale = 25000)
    {
        Painter paint;
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, scale);
        paint.SetupCurLayerTransform();
        paint.layerScale_ = layer_->GetScaleDenomi();  // as the layer loop sets it
        paint.SetDrawOption(redraw);
        const uint8_t group[4] = {1, 0, 0, attrib};
        if (kind_ == 1)
            paint.DrawArcCharts(group, background);
        else if (kind_ == 3)
            paint.DrawPolygonCharts(group, background);
        else
            paint.DrawPointCharts(group, background);
    }
    QemDbField* ChartField() const { return layer_->GetElmDb(4)->GetField(chartField_); }

    QemLayer* layer_ = nullptr;
    int32_t chartField_ = -1;
    int kind_ = 4;  // the pass run: 1 arcs, 3 polygons, 4 points
};

TEST_F(ChartPassTest, PointsWithAPlacementGetTheirPie)
{
    Paint(0);
    EXPECT_EQ(image_.pixel(40, 50), kWhite) << "the attribute switch is off";
    Paint(1);
    EXPECT_EQ(image_.pixel(40, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image_.pixel(100, 50), kWhite) << "no placement record";
    EXPECT_EQ(image_.pixel(160, 50), qRgb(255, 0, 0));

    // Flag 0x10000000: a white box in place of the chart.
    layer_->GetPnt(1)->Flag |= 0x10000000;
    image_.fill(Qt::black);
    Paint(1);
    EXPECT_EQ(image_.pixel(40, 50), kWhite);
    EXPECT_EQ(image_.pixel(160, 50), qRgb(255, 0, 0));
}

// The other layers' role reads the field's own key for them; a partial
// redraw draws the class's charts only when one of its points changed.
TEST_F(ChartPassTest, TheRoleAndThePartialRedrawChooseWhetherThePassRuns)
{
    const QRgb red = qRgb(255, 0, 0);
    Paint(1, 1);
    EXPECT_EQ(image_.pixel(40, 50), kWhite) << "no key for the other layers";
    ChartField()->DispKeyB = 1;
    Paint(1, 1);
    EXPECT_EQ(image_.pixel(40, 50), red);

    image_.fill(Qt::white);
    Paint(1, 0, 1);
    EXPECT_EQ(image_.pixel(40, 50), kWhite) << "a partial redraw without a changed point";
    layer_->GetPnt(3)->Flag |= 0x20000000;
    Paint(1, 0, 1);
    EXPECT_EQ(image_.pixel(40, 50), red) << "one changed point: every chart of the class";
    EXPECT_EQ(image_.pixel(160, 50), red);
}

// The 10 mm pie (38 pixels at 96 dpi) on device (40, 50) shrinks with the
// view's scale against the layer's, unless the layer fixes its size.
TEST_F(ChartPassTest, ChartsFollowTheScaleUnlessTheLayerFixesTheirSize)
{
    const QRgb red = qRgb(255, 0, 0);
    struct Case {
        double scale;
        uint8_t sizeFix;
        QRgb at25;  // 25 pixels right of the anchor
    } cases[] = {{25000, 0, red}, {50000, 0, kWhite}, {50000, 1, red}, {12500, 0, red}};
    for (const Case& c : cases) {
        image_.fill(Qt::white);
        layer_->GetLayerDisp(4, 0)->SizeFix = c.sizeFix;
        Paint(1, 0, 0, c.scale);
        EXPECT_EQ(image_.pixel(65, 50), c.at25) << "1:" << c.scale << " fixed " << int(c.sizeFix);
        EXPECT_EQ(image_.pixel(50, 50), red) << "1:" << c.scale;
    }
}

// An arc carries its chart at its label point, and only once that point
// has been placed (its third value not 0).
TEST_F(ChartPassTest, ArcsChartAtAPlacedLabelPointOnly)
{
    QemDb* db = layer_->GetElmDb(1);
    ASSERT_NE(db, nullptr);
    const int32_t field = AddChartField(db);
    for (double x : {-60.0, 60.0}) {
        const _FPOINT line[] = {{x - 20, -30}, {x + 20, -30}};
        const int32_t i = layer_->AddArc(line, 2, 0);
        ASSERT_GT(i, 0);
        layer_->GetArc(i)->CP = _FPOINT(x, 0, x < 0 ? 1 : 0);
        db->SetValueDouble(0, i, 5);
        ASSERT_TRUE(SetPlacement(db, field, i));
    }
    kind_ = 1;
    Paint(1);
    EXPECT_EQ(image_.pixel(40, 50), qRgb(255, 0, 0)) << "placed";
    EXPECT_EQ(image_.pixel(160, 50), kWhite) << "not placed";
}

// In union display only the union's pilot carries the chart.
TEST_F(ChartPassTest, UnionDisplayChartsThePilotOnly)
{
    const QRgb red = qRgb(255, 0, 0);
    const int32_t u = layer_->AddUnionFromList(4, {1, 3});
    ASSERT_GT(u, 0);
    ASSERT_TRUE(layer_->SetUnionPilot(4, u, 2, 1));  // the second member, point 3
    ASSERT_NE(project_.GetDispMode(), nullptr);
    ASSERT_TRUE(project_.GetDispMode()->GetParams()->Union);
    ASSERT_TRUE(layer_->GetLayerDisp(4, 0)->LDAttrib[6]);  // a new layer shows its unions
    Paint(1);
    EXPECT_EQ(image_.pixel(40, 50), kWhite) << "a member that is not the pilot";
    EXPECT_EQ(image_.pixel(160, 50), red) << "the pilot";
    layer_->GetLayerDisp(4, 0)->LDAttrib[6] = 0;
    Paint(1);
    EXPECT_EQ(image_.pixel(40, 50), red) << "union display off for the layer: every member";
}

// A polygon carries its chart at its placed label point unless its flag
// leaves it out (0x8).
TEST_F(ChartPassTest, PolygonsChartAtTheirLabelPointUnlessLeftOut)
{
    QemDb* db = layer_->GetElmDb(3);
    ASSERT_NE(db, nullptr);
    const int32_t field = AddChartField(db);
    struct Square {
        double x, z;
        uint32_t flag;
    } squares[] = {{-60, 1, 0}, {0, 0, 0}, {60, 1, 0x8}};
    for (const Square& q : squares) {
        const _FPOINT ring[] = {
            {q.x - 10, -10}, {q.x - 10, 10}, {q.x + 10, 10}, {q.x + 10, -10}, {q.x - 10, -10}};
        int32_t arc = layer_->AddArc(ring, 5, -1);
        const int32_t i = layer_->AddPol(&arc, 1, -1, 0);
        ASSERT_GT(i, 0);
        layer_->GetPol(i)->CP = _FPOINT(q.x, 0, q.z);
        layer_->GetPol(i)->Flag |= q.flag;
        db->SetValueDouble(0, i, 5);
        ASSERT_TRUE(SetPlacement(db, field, i));
    }
    kind_ = 3;
    Paint(1);
    EXPECT_EQ(image_.pixel(40, 50), qRgb(255, 0, 0)) << "placed";
    EXPECT_EQ(image_.pixel(100, 50), kWhite) << "label point not placed";
    EXPECT_EQ(image_.pixel(160, 50), kWhite) << "left out by its flag";
}

}  // namespace
