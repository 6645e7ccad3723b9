/*
 * Checks the built-in palette from three sides: the stored resource against a fresh build, the
 * entries a new project finds by id, and the pixels that painters leave when they draw with them.
 * The comparison needs only the sample chart services, while the other tests install the engine
 * with the program's resources before they ask a project for its palette. Both fixtures put the
 * sample chart services back on teardown, so a test doesn't pass its resources on to the next. The
 * drawing tests look up the expected colours in the palette, so recolouring an entry doesn't break
 * them as long as the colours stay distinct.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/system_palette.h"
#include "app/tools/testing/program_resources.h"
#include "engine/base/coord_info.h"
#include "engine/base/qem_style_xml.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"
#include "util/core/zu_file.h"

namespace {

std::unique_ptr<RenderParams> ReadPalette(QByteArray bytes)
{
    // The file reads straight from the by-value copy's buffer, which lives until the function
    // returns.
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    auto palette = std::make_unique<RenderParams>();
    int code = 0;
    // Pens, brushes and point patterns: what the program reads of it.
    if (!palette->ReadBinaryEx(&file, &code, 7)) return nullptr;
    return palette;
}

class SystemPaletteTest : public ::testing::Test {
protected:
    void TearDown() override { InstallSampleChartServices(); }
};

// The committed resource is what the builder makes: regenerate it with
// kiv_system_palette after changing the builder.
TEST_F(SystemPaletteTest, CommittedResourceMatchesItsBuilder)
{
    InstallSampleChartServices();
    QFile file(QStringLiteral(KIV_RESOURCE_FOLDER "/RenderParams/SystemPalette"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::unique_ptr<RenderParams> stored = ReadPalette(file.readAll());
    // The fresh palette is also written and read back, so both sides have been through the same
    // format and exact comparison of widths and colours is fair.
    std::unique_ptr<RenderParams> fresh = ReadPalette(SystemPaletteBytes());
    ASSERT_TRUE(stored && fresh);
    // Unequal counts must end the test here, since the loops below index both palettes by the
    // fresh one's count. Entries are paired by position, so a changed order fails too.
    ASSERT_EQ(stored->GetArcPenCount(), fresh->GetArcPenCount());
    ASSERT_EQ(stored->GetPolBrushCount(), fresh->GetPolBrushCount());
    ASSERT_EQ(stored->GetPntPatCount(), fresh->GetPntPatCount());
    for (int i = 0; i < fresh->GetArcPenCount(); ++i) {
        const ArcPen &a = *stored->GetArcPenAt(i), &b = *fresh->GetArcPenAt(i);
        EXPECT_EQ(a.Range0, b.Range0);
        EXPECT_EQ(a.Color, b.Color) << a.Range0;
        EXPECT_EQ(a.Width, b.Width) << a.Range0;
    }
    for (int i = 0; i < fresh->GetPolBrushCount(); ++i) {
        EXPECT_EQ(stored->GetPolBrushAt(i)->Range0, fresh->GetPolBrushAt(i)->Range0);
        EXPECT_EQ(stored->GetPolBrushAt(i)->Color, fresh->GetPolBrushAt(i)->Color);
    }
    for (int i = 0; i < fresh->GetPntPatCount(); ++i) {
        EXPECT_EQ(stored->GetPntPatAt(i)->Range0, fresh->GetPntPatAt(i)->Range0);
        EXPECT_EQ(stored->GetPntPatAt(i)->PatternData.Bytes(), fresh->GetPntPatAt(i)->PatternData.Bytes())
            << stored->GetPntPatAt(i)->Range0;
    }
}

TEST_F(SystemPaletteTest, ProgramResourcesGiveEveryProjectThePaintersEntries)
{
    InstallEngineWithProgramResources();
    QemMgr project(1);
    RenderParams* palette = project.GetSystemPalette();
    ASSERT_NE(palette, nullptr);
    // These three lists repeat the ids in BuildSystemPalette. A new entry there is covered only
    // once its id is added here.
    for (int id : {101, 103, 141, 142, 143, 144}) EXPECT_NE(palette->GetArcPen(id, true), nullptr) << id;
    for (int id : {200, 201, 203}) EXPECT_NE(palette->GetPolBrush(id, true), nullptr) << id;
    for (int id : {301, 302, 311, 321}) {
        const PntPat* pattern = palette->GetPntPat(id, true);
        ASSERT_NE(pattern, nullptr) << id;
        // Vector symbols, so that they scale with the screen's resolution.
        EXPECT_EQ(PntPatGetKind(*pattern), 2) << id;
    }
    // The paper stays white: the night look paints its own dark background.
    EXPECT_EQ(palette->GetPolBrush(200, true)->Color, 0x00FFFFFFu);
}

// The painters that draw with the palette's frame, overlay and
// control-point entries find them in a project of the running program:
// each is seen in its own colour where the pass puts it.
class ProgramPaletteDrawingTest : public paint_testing::PaintTest {
protected:
    // The using-declarations make these drawing steps public, so a test can run one alone without
    // a whole paint pass.
    struct Painter : QemPaint {
        using QemPaint::DrawGcpMarkers;
        using QemPaint::DrawLayerFrame;
        using QemPaint::DrawOverlayPolyline;
    };
    void SetUp() override
    {
        InstallEngineWithProgramResources();
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("sheet"));
        CoordInfoRecord frame;
        frame.Type = CoordInfo::kPlane;
        frame.RectQP[0] = {-80, -40};
        frame.RectQP[1] = {-80, 40};
        frame.RectQP[2] = {80, 40};
        frame.RectQP[3] = {80, -40};
        frame.RectScaleDenomi = 25000;
        layer_->SetRecord(frame);
        layer_->Recalc();
        palette_ = project_.GetSystemPalette();
        ASSERT_NE(palette_, nullptr);
    }
    void TearDown() override
    {
        PaintTest::TearDown();
        InstallSampleChartServices();
    }
    // Pixels of the pen's or symbol's colour, smoothed edges too, in the box.
    int Near(COLORREF colour, int x0, int y0, int x1, int y1) const
    {
        return paint_testing::CountNear(image_, paint_testing::Rgb(colour), x0, y0, x1, y1);
    }

    QemLayer* layer_ = nullptr;
    RenderParams* palette_ = nullptr;
};

TEST_F(ProgramPaletteDrawingTest, LayerFramesTakeTheirRolesPens)
{
    // Map (x, y) is device (x + 100, 50 - y): the frame's left edge at x 20.
    const uint8_t on = 1;
    for (int background : {0, 1}) {
        // Cleared for each role, so that pixels of the frame drawn before can't count for this
        // one.
        image_.fill(Qt::white);
        Painter paint;
        BindCentred(paint);
        paint.DrawLayerFrame(&on, background);
        const ArcPen* frame = palette_->GetArcPen(background ? 141 : 142, true);
        ASSERT_NE(frame, nullptr) << background;
        const COLORREF pen = frame->Color;
        // Map x -80 falls on device x 20, and the edge runs from y 10 to y 90. Rows 20 to 80 keep
        // clear of the corners, and 55 matching pixels leave room for a few misses.
        EXPECT_GE(Near(pen, 19, 20, 21, 80), 55) << "the left edge, role " << background;
        EXPECT_EQ(Near(pen, 30, 20, 170, 80), 0) << "and nothing inside";
    }
    // If both roles had one colour, the counts above couldn't tell which pen was used.
    EXPECT_NE(palette_->GetArcPen(141, true)->Color, palette_->GetArcPen(142, true)->Color);
}

TEST_F(ProgramPaletteDrawingTest, TheOverlayLineAndControlPointsAreDrawn)
{
    Painter paint;
    BindCentred(paint);
    paint.SetOverlayPolyline({_FPOINT(-90, 30), _FPOINT(90, 30)});
    paint.DrawOverlayPolyline();
    ASSERT_NE(palette_->GetArcPen(103, true), nullptr);
    ASSERT_NE(palette_->GetPntPat(311, true), nullptr);
    const COLORREF line = palette_->GetArcPen(103, true)->Color;
    // Map y 30 is device y 20, and the line spans x 10 to 190. The box stops 10 pixels short of
    // each end, so line caps don't matter.
    EXPECT_GE(Near(line, 20, 19, 180, 21), 150) << "along map y 30";
    EXPECT_EQ(Near(line, 0, 30, 199, 99), 0);

    ASSERT_TRUE(layer_->ReserveNrmPnts(1));
    LayerNrmPnt* p = layer_->GetNrmPnt(1, 1);
    p->status = 1, p->kind = 1, p->P = _FPOINT(40, -20);
    ASSERT_TRUE(layer_->SetUsedCount(8, 1));
    paint.DrawGcpMarkers(1991);
    // A 5 mm symbol (about 19 pixels) centred on device (140, 70).
    const COLORREF mark = VSymbolMainColor(palette_->GetPntPat(311, true), 0);
    EXPECT_GE(Near(mark, 130, 60, 150, 80), 20);
    // The image isn't cleared after the overlay line, which crosses this box at y 20. Zero
    // therefore also shows that the line's colour isn't taken for the mark's.
    EXPECT_EQ(Near(mark, 0, 0, 120, 99), 0);
}

}  // namespace
