#include "engine/paint/chart_symbol.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_chart_def.h"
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

}  // namespace
