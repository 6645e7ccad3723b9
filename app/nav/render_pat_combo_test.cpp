#include "app/nav/render_pat_combo.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/style/render_params.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFF, kNavy = 0x000080;

ArcPen SolidPen(int id, COLORREF colour, float widthMm)
{
    ArcPen pen;
    pen.Range0 = pen.Range1 = id;
    pen.Color = colour;
    pen.Width = widthMm;
    return pen;
}

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

}  // namespace

// The pen kind: each item is a sample of the pen its data names, across the
// item less 5 pixels each side; an ID not in the table, another kind or no
// table show only the background.
TEST(RenderPatComboBox, ArcPenItemsShowTheirPens)
{
    RenderParams table;
    const ArcPen pens[] = {SolidPen(5, RGB(0, 0, 200), 1.0f), SolidPen(6, RGB(200, 0, 0), 1.0f)};
    table.AddArcPens(pens, 2, false);
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "anti-aliased" : "plain");
        if (!ZuGdiManager::GetInstance()) ZuGdiManager::Create();
        ZuGdiManager* manager = ZuGdiManager::GetInstance();
        ASSERT_NE(manager, nullptr);
        const int was = manager->Enabled;
        manager->Enabled = plus;
        CRenderPatComboBox box;
        EXPECT_EQ(box.GetPatKind(), CRenderPatComboBox::kPointPatterns);
        box.SetRenderParams(&table);
        box.SetPatKind(CRenderPatComboBox::kArcPens);
        box.addItem(QString(), 6);  // the item data is the ID, not the table's index
        box.addItem(QString(), 5);
        box.addItem(QString(), 77);
        const QSize item(200, 32);
        const QImage red = box.DrawItem(0, item, false);
        const QImage blue = box.DrawItem(1, item, true);
        EXPECT_EQ(At(red, 100, 16), QRgb(0xC80000));
        EXPECT_EQ(At(blue, 100, 16), QRgb(0x0000C8));
        EXPECT_EQ(At(blue, 100, 4), kNavy);
        EXPECT_EQ(At(red, 100, 4), kWhite);
        // The sample starts inside the 5-pixel inset.
        EXPECT_EQ(At(red, 4, 16), kWhite);
        EXPECT_EQ(At(red, 195, 16), kWhite);
        EXPECT_EQ(At(box.DrawItem(2, item, false), 100, 16), kWhite);
        EXPECT_EQ(At(box.DrawItem(2, item, true), 100, 16), kNavy);
        box.SetPatKind(7);
        EXPECT_EQ(At(box.DrawItem(1, item, false), 100, 16), kWhite);
        box.SetPatKind(CRenderPatComboBox::kArcPens);
        box.SetRenderParams(nullptr);
        EXPECT_EQ(At(box.DrawItem(1, item, true), 100, 16), kNavy);
        manager->Enabled = was;
    }
}

// Measuring an item keeps twice the font's height as the item height.
TEST(RenderPatComboBox, MeasuringSetsTheItemHeight)
{
    CRenderPatComboBox box;
    EXPECT_EQ(box.GetItemHeight(), 32);
    QFont font = box.font();
    font.setPixelSize(20);
    box.setFont(font);
    const QSize size = box.MeasureItem();
    EXPECT_EQ(size, QSize(200, 2 * box.fontMetrics().height()));
    EXPECT_EQ(box.GetItemHeight(), size.height());
}
