// Template margins: the content's reach beyond the map area in paper
// millimetres, raised and fixed by the template's margin key pairs.
#include "engine/print/print_frame_template.h"

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/print/testing/print_fixtures.h"
#include "engine/project/testing/project_fixture.h"

namespace {

using PrintTesting::PaperLayer;

void Line(QemLayer* layer, double x0, double y0, double x1, double y1)
{
    const _FPOINT p[2] = {{x0, y0, 0}, {x1, y1, 0}};
    layer->AddArc(p, 2, 0);
}

class MarginTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        sheet_ = PaperLayer(QStringLiteral("sheet"));
        templ_.AttachLayer(sheet_);
        templ_.SetCurLayer(sheet_->GetId(), 0);
    }
    FRect Margins(int expect = 1)
    {
        FRect m;
        EXPECT_EQ(PrintFrameTemplate::GetMargins(templ_, m), expect);
        return m;
    }
    QemMgr templ_{1};
    QemLayer* sheet_ = nullptr;
};

}  // namespace

TEST_F(MarginTest, ContentInsideGivesNoMarginsAndReachingOutGivesThem)
{
    Line(sheet_, 10, 10, 390, 290);
    FRect m = Margins();
    EXPECT_EQ(m.x0, 0);
    EXPECT_EQ(m.y0, 0);
    EXPECT_EQ(m.x1, 0);
    EXPECT_EQ(m.y1, 0);
    FRect content;
    ASSERT_EQ(PrintFrameTemplate::GetContentExtent(templ_, content), 1);
    EXPECT_DOUBLE_EQ(content.x0, 10);
    EXPECT_DOUBLE_EQ(content.y1, 290);

    Line(sheet_, -5, -3, 400, 312);
    m = Margins();
    EXPECT_DOUBLE_EQ(m.x0, 5);
    EXPECT_DOUBLE_EQ(m.y0, 3);
    EXPECT_DOUBLE_EQ(m.x1, 0);
    EXPECT_DOUBLE_EQ(m.y1, 12);
    templ_.SetKeyPairDouble(QStringLiteral("BottomMargin"), 20);
    EXPECT_DOUBLE_EQ(Margins().y1, 20);
    templ_.SetKeyPairDouble(QStringLiteral("BottomMarginFIX"), 5);
    EXPECT_DOUBLE_EQ(Margins().y1, 5);
    // Top bounds the y0 side, and so does MarginY1; MarginY0 the y1 side.
    templ_.SetKeyPairDouble(QStringLiteral("TopMargin"), 7);
    templ_.SetKeyPairDouble(QStringLiteral("MarginY1"), 9);
    EXPECT_DOUBLE_EQ(Margins().y0, 9);
    templ_.SetKeyPairInt(QStringLiteral("MarginFIX"), 1);
    EXPECT_DOUBLE_EQ(Margins(2).y1, 5);
}

TEST_F(MarginTest, HiddenLayersOtherThanTheCurrentOneAndEmptyTemplates)
{
    QemLayer* other = PaperLayer(QStringLiteral("other"));
    templ_.AttachLayer(other);
    Line(other, 0, 0, 450, 300);
    other->SetVisible(0);
    Line(sheet_, 0, 0, 400, 330);
    sheet_->SetVisible(0);  // the current layer counts, hidden or not
    FRect m = Margins();
    EXPECT_DOUBLE_EQ(m.x1, 0);
    EXPECT_DOUBLE_EQ(m.y1, 30);

    // Layers without elements: their frames' extents.
    QemMgr bare(1);
    QemLayer* empty = PaperLayer(QStringLiteral("empty"));
    bare.AttachLayer(empty);
    bare.SetCurLayer(empty->GetId(), 0);
    FRect content;
    EXPECT_EQ(PrintFrameTemplate::GetContentExtent(bare, content),
              empty->CoordInfo::GetExtent(content) ? 1 : 0);
    // Without any paper layer there is no content and no margin.
    QemMgr none(1);
    QemLayer* plane = project_testing::NewLayer(QStringLiteral("plane"));
    project_testing::SetPlaneFrame(*plane, 9, 0, 0, 100, 100);
    none.AttachLayer(plane);
    FRect zero{1, 1, 1, 1};
    EXPECT_EQ(PrintFrameTemplate::GetMargins(none, zero), 0);
    EXPECT_EQ(zero.x0, 0);
    EXPECT_EQ(zero.y1, 0);
}
