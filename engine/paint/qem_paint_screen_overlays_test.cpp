// Screen overlays: which items of the project's and the paint's lists are
// drawn, in what order, into what rectangle and at what factor.
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "platform/gfx/device_context.h"

namespace {

struct Drawn {
    int id;
    FRect rect;
    double factor;
};

// Logs its draws in a vector shared by several fakes, so the order across both lists can be read
// from one place. The log is held by reference and must outlive the fakes. An item with maxScale
// 10000 is hidden at scale 25000.
class FakeOverlay : public ScreenOverlayItem {
public:
    FakeOverlay(int id, std::vector<Drawn>& log, bool on = true, double maxScale = 1e9)
        : id_(id), log_(log), on_(on), maxScale_(maxScale)
    {
    }
    bool IsOn() const override { return on_; }
    bool IsShownAt(double scale) const override { return scale <= maxScale_; }
    void Draw(CDC* dc, ZuGdi*, const FRect& device, double factor, QemPaint* paint, ColourLook) override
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
    // Walked from the end, this list gives tooSmall (hidden), p2, off (hidden) and p1. The paint's
    // own list then gives b and a, hence the ids 2, 1, 6, 5.
    const ScreenOverlayList project{&p1, &off, &p2, &tooSmall};

    QemPaint paint;
    ZuRotRect view;
    view.Set(0, 0, width_, height_);
    const FRect device(0, 0, width_, height_);
    paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 192, 25000);
    paint.SetProjectScreenOverlays(&project);
    // The null entry is dropped while adding, so three entries in two calls leave a list of two.
    paint.AddScreenOverlays({&a, nullptr});
    paint.AddScreenOverlays({&b});
    EXPECT_EQ(paint.GetScreenOverlays().size(), 2u);

    const FRect corner(10, 20, 110, 70);
    paint.DrawScreenOverlays(corner);
    // Must stop the test on a mismatch, because the loop below indexes the four expected ids by
    // the log's size.
    ASSERT_EQ(log.size(), 4u);
    const int order[] = {2, 1, 6, 5};  // switched-off and out-of-scale items left out
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].id, order[i]);
        EXPECT_EQ(log[i].rect, corner);
        EXPECT_DOUBLE_EQ(log[i].factor, 2.0);  // 192 dpi
    }

    log.clear();
    // Switching the credits off silences the overlays of both lists, not just the notice text.
    paint.SetCreditsOff(1);
    paint.DrawScreenOverlays(corner);
    EXPECT_TRUE(log.empty());
}

// Fills its rectangle in one colour.
class FillOverlay : public ScreenOverlayItem {
public:
    explicit FillOverlay(COLORREF color) : color_(color) {}
    bool IsOn() const override { return true; }
    bool IsShownAt(double) const override { return true; }
    void Draw(CDC* dc, ZuGdi*, const FRect& device, double, QemPaint*, ColourLook) override
    {
        dc->FillSolidRect(RECT{int(device.x0), int(device.y0), int(device.x1), int(device.y1)}, color_);
    }

private:
    COLORREF color_;
};

TEST_F(ScreenOverlayTest, APaintsCreditsDrawTheOverlaysUnderTheNotice)
{
    paint_testing::AddLayer(project_, QStringLiteral("A"), true);
    QemSysEnv& env = *project_.GetSysEnv();
    env.CreditText = QStringLiteral("NOTICE");
    env.CreditFlags = 0x1 | 0x2;  // on, in a box
    env.CreditPosition = 3;       // top left
    env.CreditFont.lfHeight = -12;
    env.CreditBkColor = 0x00FF00;
    // A COLORREF keeps red in its low byte, so 0xFF0000 is blue and 0x0000FF is red, while qRgb
    // takes red first.
    FillOverlay blue(0xFF0000), red(0x0000FF);
    const ScreenOverlayList project{&blue};

    QemPaint paint;
    BeginPaint(paint, 0, 0);
    paint.SetProjectScreenOverlays(&project);
    EXPECT_EQ(paint.Draw(), 1);
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(0, 0, 255));
    // The corner is green although the overlay fills its rectangle with blue: the notice box was
    // drawn after it.
    EXPECT_EQ(image_.pixel(0, 0), qRgb(0, 255, 0));

    // The paint's own items come after the project's.
    paint.AddScreenOverlays({&red});
    // The project's blue is drawn again first, then the paint's red covers it, and the notice goes
    // on top once more.
    paint.DrawCredits(nullptr);
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(255, 0, 0));
    EXPECT_EQ(image_.pixel(0, 0), qRgb(0, 255, 0));
}

}  // namespace
