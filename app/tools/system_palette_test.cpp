#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/system_palette.h"
#include "app/tools/testing/program_resources.h"
#include "engine/base/qem_style_xml.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"

namespace {

std::unique_ptr<RenderParams> ReadPalette(QByteArray bytes)
{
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
    std::unique_ptr<RenderParams> fresh = ReadPalette(SystemPaletteBytes());
    ASSERT_TRUE(stored && fresh);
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
    for (int id : {101, 143, 144}) EXPECT_NE(palette->GetArcPen(id, true), nullptr) << id;
    for (int id : {200, 201, 203}) EXPECT_NE(palette->GetPolBrush(id, true), nullptr) << id;
    for (int id : {301, 302, 321}) {
        const PntPat* pattern = palette->GetPntPat(id, true);
        ASSERT_NE(pattern, nullptr) << id;
        // Vector symbols, so that they scale with the screen's resolution.
        EXPECT_EQ(PntPatGetKind(*pattern), 2) << id;
    }
    // The paper stays white: the night look paints its own dark background.
    EXPECT_EQ(palette->GetPolBrush(200, true)->Color, 0x00FFFFFFu);
}

}  // namespace
