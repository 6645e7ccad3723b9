// The quick paths of the kept chart picture against a whole paint of the
// same view: a pan frame (the picture shifted, the strips that came into
// view painted) and an update of what moves over the chart (the own ship
// and the user marks drawn anew over the kept chart) give the very pixels
// a whole paint gives.

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <vector>

#include "app/shell/testing/view_fixture.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_disp.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"

namespace {

ArcPen Pen(int id, COLORREF colour, float width, int plain)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = width;
    p.GdiplusFlag = plain;
    return p;
}

class KeptPictureTest : public ViewTest {
protected:
    // A 300 x 200 view of 16 m pixels on a plane chart of lines in every
    // direction, plain and smoothed, that cross the window's edges.
    CKiv2View& Shown()
    {
        QemLayer* layer = AddPlaneLayer(0, 0, 10000, 10000);
        DispModeParams& params = *project_->GetDispMode()->GetParams();
        params.IndirectDraw = 1;
        params.Foreground.ArcLine = 1;
        LayerDisp disp = *layer->GetLayerDisp(1, 0);
        disp.LDShape[0] = 1;
        layer->SetLayerDisp(1, 0, disp);
        auto* palette = new RenderParams;
        const ArcPen system[] = {Pen(100, 0xFF0000, 0.1f, 1), Pen(101, 0x00FF00, 0.8f, 1)};
        palette->AddArcPens(system, 2, false);
        PolBrush background;
        background.Range0 = background.Range1 = 200;
        background.Color = 0xFFFFFF;
        palette->AddPolBrushes(&background, 1, false);
        project_->SetSystemPaletteObject(palette);
        auto* pens = new RenderParams;
        pens->SetTitle(QStringLiteral("Pens"));
        const ArcPen keyed[] = {Pen(5, 0x0000FF, 1.0f, 1), Pen(6, 0x008000, 0.7f, 0)};
        pens->AddArcPens(keyed, 2, false);
        project_->AddRenderParams(pens);
        layer->SetRenderTitle(1, QStringLiteral("Pens"));
        auto* db = new QemDb;
        db->AddField(kFieldInteger, 0, 0);
        db->GetField(0)->RenderKey = 1;
        layer->SetElmDb(1, db, 1);
        // Level and upright lines, plain and smoothed, that leave the
        // window on every side. (A slanted line cut by a paint's rectangle
        // has its cut end rounded to a pixel: cut by a strip's rectangle in
        // place of the window's it may step a pixel aside, until the whole
        // paint at the pan's end.)
        const std::vector<std::vector<_FPOINT>> lines = {
            {{1000, 5000, 0}, {7000, 5000, 0}},
            {{4000, 2000, 0}, {4000, 8000, 0}},
            {{1500, 6100, 0}, {6500, 6100, 0}, {6500, 3900, 0}, {3000, 3900, 0}},
            {{5400, 1600, 0}, {5400, 8000, 0}},
            {{2800, 4200, 0}, {5200, 4200, 0}, {5200, 5800, 0}, {2800, 5800, 0}, {2800, 4200, 0}},
        };
        int key = 5;
        for (const auto& line : lines) {
            const int32_t arc = layer->AddArc(line.data(), int32_t(line.size()), -1);
            db->SetValueInt(0, arc, key);
            key = key == 5 ? 6 : 5;
        }
        doc_.setup = [this](Kiv2QemPaint& p) {
            if (p.GetPart() != Kiv2QemPaint::Part::kMoving) ++chartPaints_;
            p.ShipValid = ship_ ? 1 : 0;
            p.ShipPos = shipAt_;
            p.ShipSpeed = 12;
            p.ShipCourse = 70;
            p.UserMarkArray = &marks_;
        };
        const ViewPos pos = MakePos(4000, 5008, 299 * 16, 199 * 16);
        CKiv2View& view = MakeView(300, 200, &pos);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.Redraw(1);
        return view;
    }
    static QImage WholePaint(CKiv2View& view)
    {
        view.Redraw(1);
        return view.GetFrameImage().copy();
    }

    int chartPaints_ = 0;
    bool ship_ = false;
    _FPOINT shipAt_{4000, 5000, 0};
    std::vector<OverlayUserMark> marks_;
};

int Differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST_F(KeptPictureTest, APanFrameShowsWhatAWholePaintShows)
{
    CKiv2View& view = Shown();
    QImage last = WholePaint(view);
    QImage white(last.size(), last.format());
    white.fill(Qt::white);
    ASSERT_GT(Differing(last, white), 300);  // the lines are drawn
    // Moves of whole pixels, along one axis and both, each made as pan
    // frames in a row (each shifts the one before's picture; the last move
    // runs long enough for the kept picture to wrap round its buffer's edges).
    int framePaints = 0, stripsShown = 0;
    const struct {
        int dx, dy, frames;
    } moves[] = {{8, 0, 2},  {-8, 0, 2},  {0, 6, 2},   {0, -11, 2},
                 {-5, 7, 2}, {13, -9, 2}, {40, 33, 2}, {-23, 17, 9}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m.dx << ", " << m.dy);
        for (int frame = 0; frame < m.frames; ++frame) {
            ViewPos pos;
            ASSERT_TRUE(view.GetViewPos(pos));
            // The chart follows the pointer: right and down move its
            // centre left and up (16 m a pixel).
            pos.cx -= 16.0 * m.dx;
            pos.cy += 16.0 * m.dy;
            view.SetViewPos(pos, 0);
            const int before = chartPaints_;
            view.RedrawPanFrame();
            ASSERT_TRUE(view.IsPictureProvisional());
            // At most one paint per strip that came into view: a strip the
            // band painted past the window's edge holds is copied from it.
            const int strips = (m.dx != 0) + (m.dy != 0);
            EXPECT_LE(chartPaints_ - before, strips);
            framePaints += chartPaints_ - before;
            stripsShown += strips;
        }
        // The window as the view paints it, then the frame as a picture.
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage frame = view.GetFrameImage().copy();
        EXPECT_EQ(shown, frame);
        const QImage whole = WholePaint(view);
        EXPECT_FALSE(view.IsPictureProvisional());
        EXPECT_EQ(Differing(frame, whole), 0);
        EXPECT_GT(Differing(whole, last), 0);
        last = whole;
    }
    // The frames after the first of a move found most strips painted.
    EXPECT_LT(framePaints, stripsShown / 2);
    // A move of part of a pixel is a whole paint.
    ViewPos pos;
    ASSERT_TRUE(view.GetViewPos(pos));
    pos.cx += 5;
    view.SetViewPos(pos, 0);
    const int before = chartPaints_;
    view.RedrawPanFrame();
    EXPECT_FALSE(view.IsPictureProvisional());
    EXPECT_EQ(chartPaints_ - before, 1);
    // And a pause after pan frames paints the whole chart.
    pos.cx += 16 * 3;
    view.SetViewPos(pos, 0);
    view.RedrawPanFrame();
    ASSERT_TRUE(view.IsPictureProvisional());
    QTest::qWait(500);
    EXPECT_FALSE(view.IsPictureProvisional());
}

TEST_F(KeptPictureTest, AChartInDegreesPansByShiftsToo)
{
    // North or south the metres of a degree of longitude change, and the
    // pan keeps its scale: the view's width in degrees changes a little.
    AddDegreeLayer(139.0, 34.5, 140.5, 36.0);
    project_->GetDispMode()->GetParams()->IndirectDraw = 1;
    int chartPaints = 0;
    doc_.setup = [&](Kiv2QemPaint& p) { chartPaints += p.GetPart() != Kiv2QemPaint::Part::kMoving; };
    const ViewPos start = MakePos(139.7, 35.2, 0.3, 0.2);
    CKiv2View& view = MakeView(300, 200, &start);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.Redraw(1);
    // As the pan tool moves it: the point grabbed put under the pointer, the
    // scale kept; then a pan frame.
    const auto pan = [&](QPoint by) {
        _FPOINT grabbed, under;
        ASSERT_TRUE(view.ClientToWorld(POINT{150, 100}, grabbed));
        ASSERT_TRUE(view.ClientToWorld(POINT{150 + by.x(), 100 + by.y()}, under));
        ViewPos pos;
        ASSERT_TRUE(view.GetViewPos(pos));
        pos.cx += grabbed.x - under.x;
        pos.cy += grabbed.y - under.y;
        view.SetViewPos(pos, 0);
        view.SetScale(view.GetScale(), 0, 0);
        view.RedrawPanFrame();
        EXPECT_TRUE(view.IsPictureProvisional());
    };
    for (const QPoint by : {QPoint(0, 9), QPoint(-6, -12), QPoint(7, 4)}) {
        SCOPED_TRACE(by.y());
        const int before = chartPaints;
        pan(by);
        EXPECT_EQ(chartPaints - before, (by.x() != 0) + (by.y() != 0));
    }
    // A pan north in small steps stretches the chart a little at each: the
    // band painted past the window's top with the first step still gives
    // the strips of the next ones (its far ends drift past a quarter pixel
    // first; the strips, across the window alone, do not).
    view.Redraw(1);
    const int before = chartPaints;
    for (int step = 0; step < 12; ++step) pan(QPoint(0, 8));
    EXPECT_EQ(chartPaints - before, 1);
}

TEST_F(KeptPictureTest, APositionUpdateRedrawsOnlyWhatMovesAndShowsAWholePaint)
{
    CKiv2View& view = Shown();
    ship_ = true;
    marks_.resize(1);
    marks_[0].valid = 1;
    marks_[0].name = QStringLiteral("MOB");
    marks_[0].x = 4300, marks_[0].y = 5200;
    const QImage chart = WholePaint(view);
    // Ship steps along its course, and the mark it raises an alarm on.
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        shipAt_.x += 60, shipAt_.y += 25;
        marks_[0].alarmHit = step % 2;
        const int before = chartPaints_;
        view.RedrawMoving(1);
        EXPECT_EQ(chartPaints_, before);
        const QImage moved = view.GetFrameImage().copy();
        EXPECT_NE(moved, chart);
        EXPECT_EQ(moved, WholePaint(view));
        EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), moved);
    }
    // The ship gone (its fix lost): the update leaves only the chart.
    ship_ = false;
    marks_.clear();
    view.RedrawMoving(1);
    EXPECT_EQ(view.GetFrameImage(), WholePaint(view));
}

}  // namespace

namespace {

// The scroll bars take the window's right and bottom edges: the chart
// shows in the rest, as it is painted, also after a zoom.
TEST_F(KeptPictureTest, ScrollBarsShowTheChartBesideThem)
{
    CKiv2View& view = Shown();
    view.OnScrollBarMessage(1, 1);
    ASSERT_TRUE(view.AreScrollBarsShown());
    for (const double scale : {0.0, 40000.0}) {
        SCOPED_TRACE(scale);
        if (scale > 0) {
            view.SetScale(scale, 0, 0);
            view.Redraw(0);
        }
        QApplication::processEvents();
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect chart(0, 0, view.GetHorzBar()->width(), view.GetVertBar()->height());
        const QImage whole = WholePaint(view);
        ASSERT_EQ(whole.size(), chart.size());
        EXPECT_EQ(shown.copy(chart), whole);
        int lines = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) lines += whole.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(lines, 100);
    }
}

}  // namespace
