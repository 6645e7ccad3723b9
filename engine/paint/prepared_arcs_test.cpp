// The line pass through kept device runs and through its batch: the same
// pixels as the arcs stroked one path run at a time (each clipped gap, each
// buffer split and each sub-pixel step as before), on the first paint that
// keeps the runs, on the paints that reuse them, and after the view or the
// geometry changed; the store drops the runs of a layer that is gone.

#include <algorithm>
#include <memory>
#include <vector>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/prepared_arcs.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/arc_layer.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"

namespace {

using namespace paint_testing;

constexpr int kSolid = 9, kWide = 5, kDashed = 7;  // render keys

std::vector<_FPOINT> Line(std::initializer_list<_FPOINT> points) { return points; }

struct Case {
    const char* name;
    std::vector<std::vector<_FPOINT>> arcs;
};

std::vector<Case> Cases()
{
    std::vector<Case> out;
    out.push_back({"inside", {Line({{20, 20, 0}, {80, 70, 0}, {150, 30, 0}})}});
    // Out through the right edge and back in, and out at the top: three runs.
    out.push_back(
        {"clipped", {Line({{150, 20, 0}, {260, 40, 0}, {160, 60, 0}, {120, 140, 0}, {60, 90, 0}})}});
    out.push_back({"outside", {Line({{-80, -40, 0}, {-20, -60, 0}})}});
    // Steps under a pixel are dropped until they add up.
    std::vector<_FPOINT> fine;
    for (int i = 0; i <= 400; ++i) fine.push_back({10 + i * 0.4, 50 + (i % 2) * 0.3, 0});
    out.push_back({"sub-pixel steps", {fine}});
    // Arcs meeting end to start, and one with more vertices than the path holds.
    out.push_back({"chain",
                   {Line({{10, 10, 0}, {60, 30, 0}}), Line({{60, 30, 0}, {110, 10, 0}}),
                    Line({{110, 10, 0}, {190, 90, 0}})}});
    std::vector<_FPOINT> longLine;
    for (int i = 0; i < 9000; ++i) longLine.push_back({10.0 + (i % 180), 5 + i / 100.0, 0});
    out.push_back({"longer than the path", {longLine}});
    return out;
}

class PreparedArcsTest : public ArcLayerTest {
protected:
    void SetUp() override
    {
        ArcLayerTest::SetUp();
        ArcPen dashed = PlainPen(kDashed, kArcRed, 0.1f);
        dashed.Style = 1;  // DASH
        AddPen(dashed);
    }
    std::vector<int32_t> AddArcs(const Case& c, int key)
    {
        std::vector<int32_t> ids;
        for (const auto& arc : c.arcs) ids.push_back(AddArc(arc, key));
        return ids;
    }
    // Only the arcs listed show, each with the key.
    void Show(const std::vector<int32_t>& shown, int key)
    {
        for (int32_t j = 1; j <= layer_->GetArcCountEx(); ++j) {
            const bool on = std::find(shown.begin(), shown.end(), j) != shown.end();
            layer_->GetArc(j)->Flag = on ? 0 : 0x2;
            layer_->GetElmDb(1)->SetValueInt(0, j, key);
        }
    }
    QImage Painted(PreparedArcRuns* runs, double cx = 100, double cy = 50)
    {
        image_.fill(Qt::white);
        QemPaint paint;
        BeginPaint(paint, cx, cy);
        paint.SetPreparedArcRuns(runs, layer_);
        EXPECT_EQ(paint.Draw(), 1);
        return image_.copy();
    }
    // The arcs stroked as the line pass did before it kept runs: each arc
    // through the path, each new run stroking the one before.
    QImage Reference(int key, double cx = 100, double cy = 50)
    {
        image_.fill(Qt::white);
        QemPaint paint;
        BeginPaint(paint, cx, cy);
        paint.SetupCurLayerTransform();
        const ArcPen* pen = key == kSolid ? paint.PaletteArcPen(100) : params_->GetArcPen(key, true);
        EXPECT_NE(pen, nullptr);
        HPEN made = CreatePenFromArcPen(*pen, 96);
        HPEN previous = dc_->SelectObject(made);
        dc_->SetBkMode(TRANSPARENT);
        for (int32_t j = 1; j <= layer_->GetArcCountEx(); ++j) {
            const LayerArc* arc = layer_->GetArc(j);
            if (arc->Flag & 0x2) continue;
            paint.ResetPathCursor();
            paint.PathMoveTo(arc->AP[0]);
            for (int i = 1; i + 1 < arc->Count; ++i) paint.PathLineToStep(arc->AP[i]);
            paint.PathLineTo(arc->AP[arc->Count - 1]);
        }
        paint.StrokePath();
        dc_->SelectObject(previous);
        DeleteObject(made);
        return image_.copy();
    }
};

TEST_F(PreparedArcsTest, KeptAndBatchedRunsDrawTheSamePixelsAsRunByRun)
{
    std::vector<std::vector<int32_t>> ids;
    for (const Case& c : Cases()) ids.push_back(AddArcs(c, kSolid));
    for (size_t i = 0; i < ids.size(); ++i)
        for (int key : {kSolid, kWide, kDashed}) {
            SCOPED_TRACE(testing::Message() << Cases()[i].name << ", key " << key);
            Show(ids[i], key);
            const QImage reference = Reference(key);
            EXPECT_EQ(Painted(nullptr), reference) << "made for the paint";
            PreparedArcRuns runs;
            EXPECT_EQ(Painted(&runs), reference) << "kept";
            if (i != 2) {
                EXPECT_TRUE(runs.Has(ids[i].front()));
            }
            const size_t kept = runs.GetPointCount();
            EXPECT_EQ(Painted(&runs), reference) << "reused";
            EXPECT_EQ(runs.GetPointCount(), kept) << "nothing made again";
        }
}

TEST_F(PreparedArcsTest, AnotherViewOrAnEditMakesTheRunsAgain)
{
    AddArcs(Cases()[1], kSolid);
    PreparedArcRuns runs;
    Painted(&runs);
    // Moved by a few map units: every point lands elsewhere.
    EXPECT_EQ(Painted(&runs, 103, 46), Reference(kSolid, 103, 46));

    LayerArc* arc = layer_->GetArc(1);
    arc->AP[2] = _FPOINT(20, 80, 0);
    layer_->SetModified(true);
    EXPECT_EQ(Painted(&runs, 103, 46), Reference(kSolid, 103, 46));

    // An arc added: the stamp moves on and the new arc is drawn too.
    AddArc(Line({{5, 5, 0}, {195, 95, 0}}), kSolid);
    EXPECT_EQ(Painted(&runs, 103, 46), Reference(kSolid, 103, 46));
}

TEST(PreparedPaintStore, RunsLiveAsLongAsTheirLayer)
{
    PreparedPaintStore store;
    auto a = std::make_shared<QemLayer>();
    PreparedArcRuns& runs = store.ArcRunsOf(a);
    runs.Begin(1);
    const POINT pts[] = {{0, 0}, {5, 5}};
    runs.AddRun(pts, 2);
    EXPECT_TRUE(store.ArcRunsOf(a).Has(1));
    a.reset();
    // Whatever takes the address next starts empty.
    auto b = std::make_shared<QemLayer>();
    PreparedArcRuns& again = store.ArcRunsOf(b);
    EXPECT_FALSE(again.Has(1));
    // Gone layers are pruned once many were held.
    for (int i = 0; i < 100; ++i) {
        auto l = std::make_shared<QemLayer>();
        store.ArcRunsOf(l);
    }
    EXPECT_LT(store.GetLayerCount(), 64);
}

}  // namespace
