// Dragging the chart with the left button, through the view's own press
// handling and the live pan it starts: wherever the pointer lets go, the
// chart point grabbed lies under it, in the transform and in the picture.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <memory>

#include "app/tools/qem_track_zoom.h"
#include "app/tools/testing/track_fixture.h"
#include "platform/gfx/device_context.h"

namespace {

// The document that starts the program's own zoom and pan tool.
class PanDocument : public FakeViewDocument {
public:
    int StartZoomTool(const QStringList& args, int mode) override
    {
        return ZuTrack::StartTool(std::make_unique<QemTrackZoom>(), args, mode);
    }
};

// A 5 x 5 red square at one world point, through the painter's mapping.
class MarkOverlay : public Kiv2PaintOverlays {
public:
    _FPOINT mark;
    void DrawOverlay(Kiv2QemPaint& p, Overlay which) override
    {
        POINT d;
        if (which != kUserMarks || !p.MapToDevice(mark, d)) return;
        p.GetSymbolDC()->FillSolidRect(RECT{d.x - 2, d.y - 2, d.x + 3, d.y + 3}, 0x0000FF);
    }
    void DrawLightSectors(Kiv2QemPaint&, QemLayer*) override {}
    void DrawAisTargets(Kiv2QemPaint&, QemLayer*) override {}
};

class ViewDragPanTest : public TrackTest {
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        CKiv2View::SetToolFinder([](const CKiv2View& view) -> ViewTool* {
            QemTrack* tool = QemTrack::GetActiveQemTrack();
            if (!tool || tool->IsEnded()) return nullptr;
            return tool->GetDoc() == view.GetDocument() ? tool : nullptr;
        });
        Kiv2QemPaint::SetOverlays(&overlay_);
    }
    void TearDown() override
    {
        Kiv2QemPaint::SetOverlays(nullptr);
        CKiv2View::SetToolFinder(nullptr);
        TrackTest::TearDown();
    }
    // A shown 400 x 300 view, 10 metres a pixel, on the pan document.
    CKiv2View& PanView()
    {
        AddPlaneLayer(0, 0, 20000, 20000);
        pan_.project = project_.get();
        const ViewPos pos = MakePos(10000, 10000, 4000, 3000);
        CKiv2View& view = MakeView(400, 300, &pos);
        view.SetDocument(&pan_);
        host_.doc = &pan_;
        host_.views = {&view};
        Show(view);
        return view;
    }
    // The centre of the red square the window shows, or (-1, -1).
    static QPoint ShownMark(CKiv2View& view)
    {
        const QImage shown = Screen(view);
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == qRgb(255, 0, 0)) sx += x, sy += y, ++n;
        return n == 25 ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
    }

    PanDocument pan_;
    MarkOverlay overlay_;
};

TEST_F(ViewDragPanTest, TheChartEndsWhereThePointerLeftIt)
{
    const struct {
        int steps;
        QPoint by;
    } drags[] = {
        {20, {200, 0}}, {40, {200, 0}}, {3, {200, 0}}, {2, {-140, 90}}, {40, {37, -113}},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.steps);
        TearDown();
        SetUp();
        CKiv2View& view = PanView();
        const QPoint press(150, 150);
        overlay_.mark = World(view, press.x(), press.y());
        view.Redraw(1);
        ASSERT_EQ(ShownMark(view), press);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, press);
        for (int i = 1; i <= d.steps; ++i) {
            const QPoint at = press + d.by * i / d.steps;
            QTest::mouseMove(&view, at);
            // Past the first step the chart follows the pointer as it goes.
            if (i > 1 || (d.by / d.steps).manhattanLength() > CKiv2View::kDragPixels) {
                POINT under;
                ASSERT_TRUE(view.WorldToClient(overlay_.mark, under));
                EXPECT_EQ(QPoint(under.x, under.y), at) << i;
            }
        }
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, press + d.by);
        EXPECT_EQ(ZuTrack::GetActive(), nullptr);
        POINT under;
        ASSERT_TRUE(view.WorldToClient(overlay_.mark, under));
        EXPECT_EQ(QPoint(under.x, under.y), press + d.by);
        EXPECT_EQ(ShownMark(view), press + d.by);
        QTest::qWait(QApplication::doubleClickInterval() + 10);
    }
}

}  // namespace
