// Screen overlays: which items of the project's and the paint's lists are
// drawn, in what order, into what rectangle and at what factor.
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"

namespace {

struct Drawn {
    int id;
    FRect rect;
    double factor;
};

class FakeOverlay : public ScreenOverlayItem {
public:
    FakeOverlay(int id, std::vector<Drawn>& log, bool on = true, double maxScale = 1e9)
        : id_(id), log_(log), on_(on), maxScale_(maxScale)
    {
    }
    bool IsOn() const override { return on_; }
    bool IsShownAt(double scale) const override { return scale <= maxScale_; }
    void Draw(CDC* dc, ZuGdi*, const FRect& device, double factor, QemPaint* paint) override
    {
        EXPECT_NE(dc, nullptr);
        EXPECT_NE(paint, nullptr);
        log_.push_back({id_, device, factor});
    }

private:
    int id_;
    std::vector<Drawn>& log_;
    bool on_;
    double maxScale_;
};

class ScreenOverlayTest : public paint_testing::PaintTest {};

TEST_F(ScreenOverlayTest, ProjectItemsThenThePaintsEachFromTheLast)
{
    std::vector<Drawn> log;
    FakeOverlay p1(1, log), p2(2, log), off(3, log, false), tooSmall(4, log, true, 10000);
    FakeOverlay a(5, log), b(6, log);
    const ScreenOverlayList project{&p1, &off, &p2, &tooSmall};

    QemPaint paint;
    ZuRotRect view;
    view.Set(0, 0, width_, height_);
    const FRect device(0, 0, width_, height_);
    paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 192, 25000);
    paint.SetProjectScreenOverlays(&project);
    paint.AddScreenOverlays({&a, nullptr});
    paint.AddScreenOverlays({&b});
    EXPECT_EQ(paint.GetScreenOverlays().size(), 2u);

    const FRect corner(10, 20, 110, 70);
    paint.DrawScreenOverlayLists(corner);
    ASSERT_EQ(log.size(), 4u);
    const int order[] = {2, 1, 6, 5};  // switched-off and out-of-scale items left out
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].id, order[i]);
        EXPECT_EQ(log[i].rect, corner);
        EXPECT_DOUBLE_EQ(log[i].factor, 2.0);  // 192 dpi
    }

    log.clear();
    paint.SetCreditsOff(1);
    paint.DrawScreenOverlayLists(corner);
    EXPECT_TRUE(log.empty());
}

}  // namespace
