// The painted picture against the view's transform: whatever changes the
// view, what the window shows next is the chart of the new transform.

#include <QtGui/QCursor>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QLineF>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <cmath>
#include <functional>
#include <utility>

#include "app/shell/main_frame.h"
#include "app/shell/qem_status_bar.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr COLORREF kMarkColour = 0x0000FF;  // red

// Draws a 5 x 5 pixel square at a world point through the painter's own
// mapping: the picture's idea of where that point is.
class MarkOverlay : public Kiv2PaintOverlays {
public:
    std::vector<_FPOINT> marks;
    // Runs once inside the next paint, as a fix handled in the paint's
    // message pumping does.
    std::function<void()> duringPaint;
    void DrawOverlay(Kiv2QemPaint& p, Overlay which) override
    {
        if (which != kUserMarks) return;
        if (duringPaint) std::exchange(duringPaint, nullptr)();
        for (const _FPOINT& m : marks) {
            POINT d;
            if (!p.MapToDevice(m, d)) continue;
            p.GetSymbolDC()->FillSolidRect(RECT{d.x - 2, d.y - 2, d.x + 3, d.y + 3}, kMarkColour);
        }
    }
    void DrawLightSectors(Kiv2QemPaint&, QemLayer*) override {}
    void DrawAisTargets(Kiv2QemPaint&, QemLayer*) override {}
};

// A compass that draws one square where its rose would show north: 50
// pixels from the middle of its own square, turned by its heading (counter-
// clockwise on the screen, as the rose turns).
constexpr COLORREF kNorthColour = 0xFF0000;  // blue
constexpr int kNorthReach = 50;

class NorthCompass : public CompassBar {
public:
    double heading = 0;
    void SetView(CKiv2View*) override {}
    void SetHeading(double degrees) override { heading = degrees; }
    void Draw(CDC* dc, const RECT& square, int) override
    {
        const QPoint n = North(square, heading);
        dc->FillSolidRect(RECT{n.x() - 2, n.y() - 2, n.x() + 3, n.y() + 3}, kNorthColour);
    }
    static QPoint North(const RECT& square, double degrees)
    {
        const double a = degrees * 3.14159265358979323846 / 180;
        const double cx = (square.left + square.right) / 2.0, cy = (square.top + square.bottom) / 2.0;
        return QPoint(int(std::lround(cx - kNorthReach * std::sin(a))),
                      int(std::lround(cy - kNorthReach * std::cos(a))));
    }
};

class ViewPictureTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        Kiv2QemPaint::SetOverlays(&overlay_);
    }
    void TearDown() override
    {
        Kiv2QemPaint::SetOverlays(nullptr);
        ViewTest::TearDown();
    }
    // A shown 300 x 200 view on a 10 km plane chart, 4.5 x 3 km around
    // (4000, 5000), the chart kept in the off-screen picture.
    CKiv2View& Shown()
    {
        AddPlaneLayer(0, 0, 10000, 10000);
        project_->GetDispMode()->GetParams()->IndirectDraw = 1;
        const ViewPos pos = MakePos(4000, 5000, 4500, 3000);
        CKiv2View& view = MakeView(300, 200, &pos);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        Settle();
        return view;
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The client pixel where the window shows the mark at world point w,
    // or (-1, -1) when no mark is there: the centre of the red run found
    // within 3 pixels of where the view's transform puts w.
    static QPoint ShownMark(CKiv2View& view, const _FPOINT& w)
    {
        Settle();
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        POINT at;
        if (!view.WorldToClient(w, at)) return QPoint(-1, -1);
        for (int r = 0; r <= 3; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int x = at.x + dx, y = at.y + dy;
                    if (shown.rect().contains(x, y) && shown.pixel(x, y) == qRgb(255, 0, 0))
                        return QPoint(x, y);
                }
        return QPoint(-1, -1);
    }
    static bool MarkShownAt(CKiv2View& view, const _FPOINT& w)
    {
        return ShownMark(view, w) != QPoint(-1, -1);
    }

    MarkOverlay overlay_;
};

TEST_F(ViewPictureTest, TheWholeExtentShowsTheChartItReadsOut)
{
    CKiv2View& view = Shown();
    CMainFrame frame;
    frame.PreCreateWindow();
    ASSERT_TRUE(frame.LoadFrame());
    view.SetMainFrame(&frame);
    // Two marks 6 km apart: the whole extent shows both, the first view
    // only the first.
    const _FPOINT near(4500, 5500), far(9500, 1500);
    overlay_.marks = {near, far};
    view.Redraw(1);
    ASSERT_TRUE(MarkShownAt(view, near));
    const QPoint pointer(100, 80);
    QCursor::setPos(view.mapToGlobal(pointer));
    ASSERT_EQ(view.mapFromGlobal(QCursor::pos()), pointer);
    _FPOINT before;
    ASSERT_TRUE(view.ClientToWorld(POINT{pointer.x(), pointer.y()}, before));

    EXPECT_EQ(view.OnViewCommand(42101), 1);
    EXPECT_TRUE(MarkShownAt(view, near));
    EXPECT_TRUE(MarkShownAt(view, far));
    // The scale pane and the cursor's read-out are those of the chart shown.
    EXPECT_EQ(frame.GetStatusBar()->GetPaneText(3), CKiv2View::ScaleText(view.GetScale()));
    _FPOINT under;
    ASSERT_TRUE(view.ClientToWorld(POINT{pointer.x(), pointer.y()}, under));
    EXPECT_GT(std::hypot(under.x - before.x, under.y - before.y), 500);
    const QemSysEnv& env = Env();
    COLORREF colour = 0;
    const QString readout = view.CursorPositionText(under, project_.get(), env.StatusBar2,
                                                    env.StatusBar2_Decimal, env.StatusBar2Zone, colour);
    EXPECT_FALSE(readout.isEmpty());
    EXPECT_EQ(frame.GetStatusBar()->GetPaneText(2), readout);
    view.SetMainFrame(nullptr);
}

TEST_F(ViewPictureTest, AnEscapeTypedBeforeAPaintDoesNotStopIt)
{
    // The start-up notice closed with Escape just before the chart is
    // drawn: the chart must not come out blank.
    CKiv2View& view = Shown();
    CMainFrame frame;
    frame.PreCreateWindow();
    ASSERT_TRUE(frame.LoadFrame());
    view.SetMainFrame(&frame);
    Kiv2QemPaint::SetEscapeTest([&frame] { return frame.TakeStopKey(); });
    const _FPOINT near(4500, 5500);
    overlay_.marks = {near};
    QLineEdit box;
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    view.Redraw(1);
    EXPECT_TRUE(MarkShownAt(view, near));
    Kiv2QemPaint::SetEscapeTest(nullptr);
    view.SetMainFrame(nullptr);
}

TEST_F(ViewPictureTest, EveryViewChangeReachesThePicture)
{
    // Changes made without a redraw of their own: the next paint still
    // shows the chart of the new transform, never the kept picture.
    const struct {
        const char* what;
        std::function<void(CKiv2View&)> change;
    } changes[] = {
        {"position", [](CKiv2View& v) { v.SetViewPos(MakePos(5000, 4500, 4500, 3000), 0); }},
        {"scale", [](CKiv2View& v) { v.SetScale(v.GetScale() * 1.7, 0, 0); }},
        {"rotation", [](CKiv2View& v) { v.SetRotation(35); }},
        {"centre", [](CKiv2View& v) { v.CenterOn(_FPOINT(5200, 5600), 0); }},
        {"zoom rectangle", [](CKiv2View& v) { v.ZoomToRect(FRect(4000, 5000, 6000, 6500), 0); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CKiv2View& view = Shown();
        const _FPOINT mark(4800, 5400);
        overlay_.marks = {mark};
        view.Redraw(1);
        const QPoint was = ShownMark(view, mark);
        ASSERT_NE(was, QPoint(-1, -1));
        c.change(view);
        const QPoint now = ShownMark(view, mark);
        EXPECT_NE(now, QPoint(-1, -1));
        EXPECT_NE(now, was);
    }
}

TEST_F(ViewPictureTest, CourseUpTurnsTheChartAndTheCompassEvenFromInsideAPaint)
{
    CKiv2View& view = Shown();
    auto compass = std::make_unique<NorthCompass>();
    NorthCompass* rose = compass.get();
    view.SetCompass(std::move(compass));
    view.SetCompassMagnetic(false);
    view.ShowCompass(1);
    const _FPOINT mark(4500, 5600);
    overlay_.marks = {mark};
    const RECT square{300 - CKiv2View::kCompassSize, 0, 300 - 1, CKiv2View::kCompassSize - 1};
    // Where the shown picture has the compass's north mark, and where the
    // view's transform says north is seen from the square's middle.
    auto shownNorth = [&] {
        Settle();
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == qRgb(0, 0, 255)) sx += x, sy += y, ++n;
        return n ? QPointF(double(sx) / n, double(sy) / n) : QPointF(-1, -1);
    };
    auto transformNorth = [&] {
        _FPOINT a, b;
        view.WorldToDevice(_FPOINT(4000, 5000), a);
        view.WorldToDevice(_FPOINT(4000, 5100), b);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double cx = (square.left + square.right) / 2.0, cy = (square.top + square.bottom) / 2.0;
        return QPointF(cx + kNorthReach * (b.x - a.x) / len, cy + kNorthReach * (b.y - a.y) / len);
    };
    view.Redraw(1);
    EXPECT_TRUE(MarkShownAt(view, mark));
    EXPECT_LT(QLineF(shownNorth(), transformNorth()).length(), 1.5);

    // The ship's step turns the view to its course of 60 degrees while the
    // chart is being painted: the redraw it asks for is refused there.
    overlay_.duringPaint = [&] {
        view.SetRotation(60);
        view.Redraw(1);
    };
    view.Redraw(1);
    EXPECT_EQ(view.GetRotation(), 60);
    EXPECT_TRUE(MarkShownAt(view, mark));
    EXPECT_DOUBLE_EQ(rose->heading, 60);
    // North is to the upper left of a chart headed 60 degrees up.
    const QPointF north = shownNorth();
    EXPECT_LT(QLineF(north, transformNorth()).length(), 1.5);
    EXPECT_LT(north.x(), (square.left + square.right) / 2.0 - 30);
    // And a mark east of the centre is above it now.
    POINT centre, east;
    view.WorldToClient(_FPOINT(4000, 5000), centre);
    view.WorldToClient(_FPOINT(4500, 5000), east);
    EXPECT_LT(east.y, centre.y - 10);
}

// Counts the paint events that reach a widget.
class PaintEvents : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++seen;
        return false;
    }
};

TEST_F(ViewPictureTest, ARepaintLetThroughInsideAPaintWaitsForItsEnd)
{
    CKiv2View& view = Shown();
    const _FPOINT mark(4500, 5500);
    overlay_.marks = {mark};
    view.Redraw(1);
    ASSERT_TRUE(MarkShownAt(view, mark));
    PaintEvents events;
    view.installEventFilter(&events);
    // Inside the chart's paint the window grows, and the event processing
    // of the paint (its progress, a fetch's wait) lets the window's repaint
    // through: that repaint makes the window's buffer anew. Nothing of the
    // view may be painted there, on the old buffer or on the new.
    bool letThrough = false;
    overlay_.duringPaint = [&] {
        const int before = events.seen;
        view.resize(340, 230);
        view.update();
        const QDeadlineTimer deadline(5000);
        while (events.seen == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        letThrough = events.seen > before;
    };
    view.Redraw(1);
    ASSERT_TRUE(letThrough);
    // The repaint put off is painted after the chart's paint, unasked.
    const int after = events.seen;
    const QDeadlineTimer deadline(5000);
    while (events.seen == after && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(events.seen, after);
    EXPECT_TRUE(MarkShownAt(view, mark));
    view.removeEventFilter(&events);
}

TEST_F(ViewPictureTest, AFlickBeforeAnyPanMovesTheChartWithThePointer)
{
    // No pan tool joins here (the document refuses it), as when a press is
    // released before the pan could start: the release still moves the
    // chart so that the point pressed lies under the pointer.
    CKiv2View& view = Shown();
    const QPoint from(100, 120);
    _FPOINT grabbed;
    ASSERT_TRUE(view.ClientToWorld(POINT{from.x(), from.y()}, grabbed));
    overlay_.marks = {grabbed};
    view.Redraw(1);
    ASSERT_EQ(ShownMark(view, grabbed), from);
    // Offsets of the release from the press; within three pixels a click.
    const struct {
        QPoint by;
        bool moves;
    } flicks[] = {{{60, -30}, true}, {{-120, 50}, true}, {{2, 1}, false}};
    QPoint at = from;
    for (const auto& f : flicks) {
        SCOPED_TRACE(f.by.x());
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, at + f.by);
        if (f.moves) at += f.by;
        EXPECT_EQ(ShownMark(view, grabbed), at);
        POINT under;
        ASSERT_TRUE(view.WorldToClient(grabbed, under));
        EXPECT_EQ(QPoint(under.x, under.y), at);
        Settle();
        QTest::qWait(QApplication::doubleClickInterval() + 10);
    }
}

}  // namespace
