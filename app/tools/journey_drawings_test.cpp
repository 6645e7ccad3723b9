// The user's drawings that a data set brings with the chart: a KML drawing
// layer, a GeoJSON drawing layer and an element of the drawing overlay are
// painted where their coordinates put them, each in its own colours, and
// are gone again when the display mode turns them off. No command makes
// them: they arrive with the project.

#include <memory>

#include "app/tools/testing/journey.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/overlay/eshape_shapes.h"
#include "engine/overlay/qem_eshape.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"

using namespace journey;

namespace {

constexpr COLORREF kMagenta = 0xFF00FF, kGreen = 0x00C000, kOrange = 0x0080FF;
constexpr int kBrushId = 9301;

// Open water of Sagami Bay, west to east: the KML square, the GeoJSON line
// and the overlay's square.
const _FPOINT kKmlSquare[4] = {{139.30, 35.02}, {139.34, 35.02}, {139.34, 35.05}, {139.30, 35.05}};
const _FPOINT kJsonLine[2] = {{139.36, 35.035}, {139.46, 35.035}};
const _FPOINT kOverlaySquare[4] = {{139.48, 35.02}, {139.52, 35.02}, {139.52, 35.05}, {139.48, 35.05}};

_FPOINT Middle(const _FPOINT* p, int n)
{
    double x = 0, y = 0;
    for (int i = 0; i < n; ++i) x += p[i].x, y += p[i].y;
    return _FPOINT(x / n, y / n);
}

}  // namespace

TEST_F(JourneyTest, DrawingsThatComeWithTheChartArePaintedAndHiddenByTheDisplayMode)
{
    QemMgr* project = Doc().GetQemMgr();
    ASSERT_NE(project, nullptr);
    const bool wasModified = project->IsModified();
    DispModeParams& mode = *project->GetDispMode()->GetParams();
    const uint8_t oldQuick = mode.QuickShape, oldDk = mode.DKShapeDisp, oldOverlay = mode.EShapeDisp;
    mode.QuickShape = mode.DKShapeDisp = mode.EShapeDisp = 1;
    const _FPOINT kml = Middle(kKmlSquare, 4), json = Middle(kJsonLine, 2),
                  overlay = Middle(kOverlaySquare, 4);
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(WaitForPaint());
    for (const _FPOINT& at : {kml, json, overlay}) ASSERT_GT(SeaAround(Picture(), ToScreen(at), 4), 0);

    // The KML layer: a square filled in magenta.
    auto kmlLayer = std::make_unique<CJShape>();
    auto square = std::make_unique<CJShape::CJPolygon>();
    for (const _FPOINT& p : kKmlSquare) square->ring.Add(p);
    square->fillStyle = 1;
    square->fillColour = int32_t(0xFF000000u | kMagenta);
    square->width = 0;
    kmlLayer->AddElm(std::move(square));
    const int kmlIndex = project->GetCJShapeCount();
    ASSERT_TRUE(project->AddCJShape(std::move(kmlLayer)));
    // The GeoJSON layer: a thick green line.
    auto jsonLayer = std::make_unique<DKShape>();
    auto line = std::make_unique<DKShape::DKLine>();
    for (const _FPOINT& p : kJsonLine) line->points.Add(p);
    line->weight = 8;
    line->color = 0xFF000000u | kGreen;
    jsonLayer->AddElm(std::move(line));
    const int jsonIndex = project->GetDKShapeCount();
    ASSERT_TRUE(project->AddDKShape(std::move(jsonLayer)));
    // The overlay, with the drawing parameters it names: an orange square.
    const bool hadOverlay = GetProjectEShape(project) != nullptr;
    if (!hadOverlay) project->SetEShape(std::make_unique<QemEShape>());
    QemEShape* shapes = GetProjectEShape(project);
    ASSERT_NE(shapes, nullptr);
    RenderParams* params = shapes->FindRenderParams();
    const bool ownParams = params == nullptr;
    if (ownParams) {
        params = new RenderParams;
        params->SetTitle(QStringLiteral("EShape"));
        ASSERT_TRUE(project->AddRenderParams(params));
    }
    PolBrush brush;
    brush.Range0 = brush.Range1 = kBrushId;
    params->AddPolBrushes(&brush, 1, false);
    // The sample's overlay was made before the chart had a current layer:
    // it takes the chart's frame as a project does when it takes one in.
    CoordInfoRecord oldFrame;
    shapes->GetRecord(oldFrame);
    shapes->FitToProjectFrame();
    ASSERT_TRUE(shapes->IsSameFrame(project->GetCurLayer()->Rec(), 0));
    auto area = std::make_unique<QemEShapeElmArea>();
    for (const _FPOINT& p : kOverlaySquare) area->points.Add(p);
    area->linepack.type = kBrushId;  // names no pen: no outline
    area->fillpack.type = kBrushId;
    area->fillpack.col = MakeAlphaColor(255, 255, 128, 0);
    area->Layer = shapes->GetLayer(0)->id;
    const int slot = shapes->AddElement(std::move(area));
    ASSERT_GT(slot, 0);

    ASSERT_TRUE(frame_->SendCommand(42111));
    ASSERT_TRUE(WaitForPaint());
    QImage drawn = Picture();
    EXPECT_TRUE(Near(PixelAt(drawn, kml), Rgb(kMagenta))) << "the KML square";
    EXPECT_TRUE(Near(PixelAt(drawn, json), Rgb(kGreen))) << "the GeoJSON line";
    EXPECT_TRUE(Near(PixelAt(drawn, overlay), Rgb(kOrange), 40)) << "the overlay's square";
    EXPECT_FALSE(Near(PixelAt(drawn, _FPOINT(139.32, 35.065)), Rgb(kMagenta))) << "beyond the square's edge";
    EXPECT_FALSE(Near(PixelAt(drawn, _FPOINT(139.41, 35.05)), Rgb(kGreen))) << "beside the line";

    // Each switch of the display mode takes its own drawings away.
    struct Off {
        uint8_t DispModeParams::*field;
        _FPOINT gone;
        COLORREF colour;
        _FPOINT kept;
        COLORREF keptColour;
    } offs[] = {{&DispModeParams::QuickShape, kml, kMagenta, json, kGreen},
                {&DispModeParams::DKShapeDisp, json, kGreen, overlay, kOrange},
                {&DispModeParams::EShapeDisp, overlay, kOrange, kml, kMagenta}};
    for (const Off& off : offs) {
        mode.*off.field = 0;
        ASSERT_TRUE(frame_->SendCommand(42111));
        ASSERT_TRUE(WaitForPaint());
        drawn = Picture();
        EXPECT_FALSE(Near(PixelAt(drawn, off.gone), Rgb(off.colour), 40));
        EXPECT_TRUE(Near(PixelAt(drawn, off.kept), Rgb(off.keptColour), 40));
        mode.*off.field = 1;
    }

    // Taken away again, the chart is as it was.
    project->TakeCJShape(kmlIndex);
    project->TakeDKShape(jsonIndex);
    if (hadOverlay) {
        if (QemEShapeElm* e = shapes->GetElement(slot)) e->Type = kEShapeNone;
        shapes->SetRecord(oldFrame);
        shapes->Recalc();
    } else {
        project->SetEShape(nullptr);
    }
    if (ownParams) project->RemoveRenderParams(params->GetId(), 0, 1);
    mode.QuickShape = oldQuick, mode.DKShapeDisp = oldDk, mode.EShapeDisp = oldOverlay;
    if (!wasModified) project->ClearModified();
    ASSERT_TRUE(frame_->SendCommand(42111));
    ASSERT_TRUE(WaitForPaint());
    drawn = Picture();
    EXPECT_FALSE(Near(PixelAt(drawn, kml), Rgb(kMagenta)));
    EXPECT_FALSE(Near(PixelAt(drawn, json), Rgb(kGreen)));
    EXPECT_TRUE(PictureAgreesWithChart());
}
