#include <cmath>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include "app/shell/index_map.h"
#include "app/shell/index_map_dlg.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/raster/qem_image.h"

namespace {

class IndexMapTest : public ViewTest {
protected:
    // A 800 x 600 main view on a square chart (100 km) around its centre.
    CKiv2View& Main(double width = 4000, double chart = 100000)
    {
        AddPlaneLayer(0, 0, chart, chart);
        CKiv2View& view = MakeView(800, 600);
        view.SetViewPos(MakePos(chart / 2, chart / 2, width, width * 0.75), 0);
        return view;
    }
    IndexWnd& Window(CKiv2View& main, bool live, int width = 200, int height = 200)
    {
        wnd_ = std::make_unique<IndexWnd>();
        wnd_->resize(width, height);
        wnd_->SetLiveChart(live);
        wnd_->SetMainView(&main);
        wnd_->SetMarkerHalfSize(4);
        wnd_->SetPenWidth(2);
        wnd_->SetPenColor(255);
        return *wnd_;
    }
    void TearDown() override
    {
        wnd_.reset();
        ViewTest::TearDown();
    }

    std::unique_ptr<IndexWnd> wnd_;
};

TEST_F(IndexMapTest, MarkerHalfSizeIsHalfOfMinWWithinTwoToTen)
{
    const struct {
        int minW, half;
    } cases[] = {{1, 2}, {3, 2}, {4, 2}, {8, 4}, {20, 10}, {30, 10}, {-5, 2}};
    for (const auto& c : cases) EXPECT_EQ(IndexMapBar::MarkerHalfSize(c.minW), c.half) << c.minW;
}

TEST_F(IndexMapTest, TheOverviewFactorIsLimitedByTheLargestScale)
{
    // A chart larger than any overview.
    CKiv2View& main = Main(4000, 1e7);
    ASSERT_EQ(main.SetScale(2000000, 0, 0), 1);
    double scale = 0;
    ASSERT_TRUE(main.QueryScale(scale));
    IndexOverview ov;
    ASSERT_TRUE(IndexWnd::ComputeOverview(main, FRect(0, 0, 199, 199), 16, ov));
    EXPECT_NEAR(ov.scale / scale, 19999999 / scale, 1e-9);
    EXPECT_NEAR(ov.scale / 2000000, 9.9999995, 1e-6);
    // The main view's frame fits in the overview.
    EXPECT_GE(ov.frame.left, 0);
    EXPECT_LE(ov.frame.right, 200);
    EXPECT_GE(ov.frame.top, 0);
    EXPECT_LE(ov.frame.bottom, 200);

    // At 1:15000 the factor is Factor; the frame is centred, 1/16 of the width.
    SetUp();
    CKiv2View& near = Main();
    ASSERT_TRUE(IndexWnd::ComputeOverview(near, FRect(0, 0, 199, 199), 16, ov));
    ASSERT_TRUE(near.QueryScale(scale));
    EXPECT_NEAR(ov.scale, scale * 16, 1e-6);
    EXPECT_NEAR((ov.frame.left + ov.frame.right) / 2.0, 100, 1);
    EXPECT_NEAR(ov.frame.right - ov.frame.left, 800.0 / 16, 1);
}

TEST_F(IndexMapTest, AtWholeExtentTheChartFillsThePaneNotAThumbnail)
{
    // The main view shows four times the chart's width; the pane is tall
    // and narrow, as the docked index pane is.
    CKiv2View& main = Main(400000);
    IndexOverview ov;
    ASSERT_TRUE(IndexWnd::ComputeOverview(main, FRect(0, 0, 174, 599), 1, ov));
    const double chartPixels = 100000 / ov.pos.width * 175;
    EXPECT_GE(chartPixels, 170);
    EXPECT_LE(chartPixels, 176);
    EXPECT_DOUBLE_EQ(ov.pos.cx, 50000);
    // The scale is that of what is drawn: 175 pixels for 100 km.
    double scale = 0;
    ASSERT_TRUE(main.QueryScale(scale));
    EXPECT_NEAR(ov.scale / scale, 800.0 / 175 / 4, 2e-3);
}

TEST_F(IndexMapTest, AMainViewLargerThanTheOverviewStillFitsWhole)
{
    CKiv2View& main = Main();
    IndexOverview ov;
    // A long thin window: the main view's height exceeds the overview's.
    ASSERT_TRUE(IndexWnd::ComputeOverview(main, FRect(0, 0, 799, 9), 1, ov));
    ViewPos pos;
    main.GetViewPos(pos);
    EXPECT_GE(ov.pos.width, pos.width - 1e-6);
    EXPECT_GE(ov.pos.height, pos.height - 1e-6);
    EXPECT_GE(ov.frame.top, 0);
    EXPECT_LE(ov.frame.bottom, 10);
}

TEST_F(IndexMapTest, LayoutNeedsAChartAndMapsBothWays)
{
    CKiv2View& main = Main();
    IndexWnd& wnd = Window(main, false);
    _FPOINT world;
    EXPECT_EQ(wnd.WindowToWorld(POINT{10, 10}, world), 0);  // not ready
    EXPECT_EQ(wnd.Layout(1), 1);
    EXPECT_TRUE(wnd.IsReady());
    // The square window shows the square chart around the main view's centre.
    EXPECT_DOUBLE_EQ(wnd.GetIndexView().cx, 50000);
    EXPECT_NEAR(wnd.GetIndexView().width, wnd.GetIndexView().height, 1e-6);
    ASSERT_EQ(wnd.WindowToWorld(POINT{100, 100}, world), 1);
    POINT back;
    ASSERT_EQ(wnd.WorldToWindow(world, back), 1);
    EXPECT_EQ(back.x, 100);
    EXPECT_EQ(back.y, 100);

    wnd.resize(0, 0);
    EXPECT_EQ(wnd.Layout(1), 0);
    EXPECT_FALSE(wnd.IsReady());
    EXPECT_EQ(wnd.WorldToWindow(world, back), 0);
}

TEST_F(IndexMapTest, ASmallFrameBecomesTheMarkerWithItsCrossHair)
{
    CKiv2View& main = Main(400);
    IndexWnd& wnd = Window(main, false);
    wnd.SetCrossHairMode(1);
    ASSERT_EQ(wnd.Layout(1), 1);
    QImage picture(200, 200, QImage::Format_RGB32);
    wnd.DrawImageMode(picture);
    EXPECT_FALSE(wnd.FrameIsLarge());
    const auto& f = wnd.GetFramePolygon();
    EXPECT_EQ(f[2].x - f[0].x, 8);
    EXPECT_EQ(f[0].y - f[1].y, 8);
    const int cx = (f[0].x + f[2].x) / 2, cy = (f[0].y + f[2].y) / 2;
    EXPECT_NEAR(cx, 100, 1);
    // The cross hair in the pen's red, from the marker to the edges.
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(picture.pixel(cx, 5), red);
    EXPECT_EQ(picture.pixel(5, cy), red);
    EXPECT_EQ(picture.pixel(195, cy), red);
    EXPECT_NE(picture.pixel(60, 60), red);
    EXPECT_TRUE(wnd.HitFrame(QPoint(cx, cy)));
    EXPECT_FALSE(wnd.HitFrame(QPoint(130, cy)));

    // A large frame is drawn as it is, without the cross hair in mode 1.
    SetUp();
    CKiv2View& wide = Main(40000);
    IndexWnd& big = Window(wide, false);
    big.SetCrossHairMode(1);
    ASSERT_EQ(big.Layout(1), 1);
    big.DrawImageMode(picture);
    EXPECT_TRUE(big.FrameIsLarge());
    EXPECT_NE(picture.pixel(cx, 5), red);
}

// Image mode with the project's index image: the window fits the image's
// frame (FitImage) and shows the picture stretched over it.
TEST_F(IndexMapTest, TheIndexImageFillsItsFrame)
{
    CKiv2View& main = Main();
    auto image = std::make_unique<QemImage>();
    ASSERT_EQ(image->CreateDib(8, 4, 24, 0, nullptr, 1, 0x0000FF), 1);  // red
    CoordInfoRecord r = image->Rec();
    r.Type = CoordInfo::kPlane;
    r.RectKei = 9;
    image->SetRecord(r);
    ASSERT_EQ(image->SetRotRect({30000, 60000, 40000, 20000, 0}), 1);
    project_->SetIndexImage(std::move(image));

    IndexWnd& wnd = Window(main, false);
    ASSERT_EQ(wnd.Layout(1), 1);
    EXPECT_NEAR(wnd.GetIndexView().cx, 30000, 1e-6);
    EXPECT_NEAR(wnd.GetIndexView().cy, 60000, 1e-6);
    EXPECT_NEAR(wnd.GetIndexView().width, 40000, 1e-6);
    QImage picture(200, 200, QImage::Format_RGB32);
    wnd.DrawImageMode(picture);
    // 200 x 100 pixels of red in the middle of the square window.
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(picture.pixel(20, 60), red);
    EXPECT_EQ(picture.pixel(180, 140), red);
    EXPECT_NE(picture.pixel(100, 40), red);
    EXPECT_NE(picture.pixel(100, 160), red);

    // Without FitImage the chart's extent around the main view is laid out.
    ASSERT_EQ(wnd.Layout(0), 1);
    EXPECT_DOUBLE_EQ(wnd.GetIndexView().cx, 50000);
    // The live chart never fits to the image.
    wnd.SetLiveChart(true);
    ASSERT_EQ(wnd.Layout(1), 1);
    EXPECT_DOUBLE_EQ(wnd.GetIndexView().cx, 50000);
}

TEST_F(IndexMapTest, DraggingTheLiveFrameCentresTheMainViewOnce)
{
    CKiv2View& main = Main();
    IndexWnd& wnd = Window(main, true);
    ASSERT_EQ(wnd.Layout(1), 1);
    wnd.grab();  // one paint: the overview's picture
    const int paints = wnd.GetChartPaints();
    ViewPos before;
    main.GetViewPos(before);
    // A press and release without a move changes nothing.
    wnd.OnLButtonDown(QPoint(100, 100));
    EXPECT_TRUE(wnd.IsDragging());
    wnd.OnLButtonUp(QPoint(100, 100));
    ViewPos pos;
    main.GetViewPos(pos);
    EXPECT_DOUBLE_EQ(pos.cx, before.cx);

    wnd.OnLButtonDown(QPoint(100, 100));
    for (int x = 101; x <= 110; ++x) {
        wnd.OnMouseMove(QPoint(x, 100));
        wnd.grab();
    }
    // Moves draw the frame over the last picture only.
    EXPECT_EQ(wnd.GetChartPaints(), paints);
    wnd.OnLButtonUp(QPoint(110, 100));
    main.GetViewPos(pos);
    // Ten overview pixels are sixteen times as many main-view pixels.
    EXPECT_NEAR(pos.cx - before.cx, main.PixelsToWorld(160, 1), main.PixelsToWorld(1, 1));
    EXPECT_NEAR(pos.cy, before.cy, main.PixelsToWorld(1, 1));
    // Outside the frame no drag starts.
    wnd.OnLButtonDown(QPoint(5, 5));
    EXPECT_FALSE(wnd.IsDragging());
}

TEST_F(IndexMapTest, DraggingTheImageFrameMovesTheMainViewByTheWorldDistance)
{
    CKiv2View& main = Main(40000);
    IndexWnd& wnd = Window(main, false);
    ASSERT_EQ(wnd.Layout(0), 1);
    wnd.grab();
    ViewPos before;
    main.GetViewPos(before);
    wnd.OnLButtonDown(QPoint(100, 100));
    ASSERT_TRUE(wnd.IsDragging());
    wnd.OnMouseMove(QPoint(120, 90));
    wnd.OnLButtonUp(QPoint(120, 90));
    _FPOINT a, b;
    ASSERT_TRUE(wnd.WindowToWorld(POINT{100, 100}, a));
    ASSERT_TRUE(wnd.WindowToWorld(POINT{120, 90}, b));
    ViewPos pos;
    main.GetViewPos(pos);
    EXPECT_NEAR(pos.cx - before.cx, b.x - a.x, 1e-6);
    EXPECT_NEAR(pos.cy - before.cy, b.y - a.y, 1e-6);
}

TEST_F(IndexMapTest, TheBarHidesItselfWithoutAChart)
{
    QMainWindow frame;
    auto* bar = new IndexMapBar(&frame);
    frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
    frame.show();
    ASSERT_TRUE(bar->isVisible());
    CKiv2View empty;
    EXPECT_EQ(bar->OnViewChanged(&empty), 0);
    EXPECT_FALSE(bar->isVisible());

    // With a chart the window lays out and the bar stays.
    bar->show();
    CKiv2View& main = Main();
    bar->GetIndexWnd()->resize(100, 100);
    EXPECT_EQ(bar->OnViewChanged(&main), 1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->OnShowControlBarMenu(QPoint()));
}

// ---- the dialog ----

TEST_F(IndexMapTest, TheDialogEndsAtOnceWithoutAnIndexProject)
{
    CIndexMapDlg dialog;
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_FALSE(dialog.IsChosen());
}

TEST_F(IndexMapTest, AClickPicksThePlaceWhereItIsDrawn)
{
    AddPlaneLayer(0, 0, 40000, 20000);
    CIndexMapDlg dialog;
    dialog.SetProject(project_.get());
    ASSERT_TRUE(dialog.OnInitDialog());
    IndexView* view = dialog.GetView();
    const int w = view->width(), h = view->height();
    ASSERT_GT(w, 100);
    ASSERT_LT(w, 2 * h) << "the extent is wider than the view";
    _FPOINT p;
    // The centre of the view is the centre of the extent.
    ASSERT_TRUE(view->ClientToProject(QPoint(w / 2, h / 2), p));
    double extent[5] = {};
    ASSERT_TRUE(QemMgr::GetFullExtent(project_.get(), extent));
    EXPECT_NEAR(p.x, extent[0], extent[2] / w);
    EXPECT_NEAR(p.y, extent[1], extent[2] / w);
    // The wide extent fills the width; above and below it the map goes on.
    const _FPOINT corner(extent[0] - extent[2] / 2, extent[1] + extent[3] / 2);
    QPointF drawn;
    ASSERT_TRUE(view->ProjectToClient(corner, drawn));
    EXPECT_NEAR(drawn.x(), 0, 1);
    EXPECT_NEAR(drawn.y(), (h - w / 2.0) / 2, 1);
    ASSERT_TRUE(view->ClientToProject(drawn.toPoint(), p));
    EXPECT_NEAR(p.x, corner.x, extent[2] / w);
    EXPECT_NEAR(p.y, corner.y, extent[2] / w);
}

TEST_F(IndexMapTest, TheIndexMapKeepsTheGroundsShapeInAnyWindow)
{
    // 1.4 by 0.9 degrees at 35.3 N: 127 by 100 km on the ground.
    AddDegreeLayer(138.9, 34.85, 140.3, 35.75);
    CIndexMapDlg dialog;
    dialog.SetProject(project_.get());
    ASSERT_TRUE(dialog.OnInitDialog());
    IndexView* view = dialog.GetView();
    for (const QSize wanted : {QSize(657, 667), QSize(1400, 667), QSize(657, 1400)}) {
        view->resize(wanted);
        const QSize size = view->size();
        // Ten kilometres east and north of the centre are as far apart on
        // the screen.
        const double lat = 35.3, kmLon = 10 / (111.32 * std::cos(lat * M_PI / 180)), kmLat = 10 / 110.95;
        QPointF centre, east, north;
        ASSERT_TRUE(view->ProjectToClient(_FPOINT(139.6, lat), centre));
        ASSERT_TRUE(view->ProjectToClient(_FPOINT(139.6 + kmLon, lat), east));
        ASSERT_TRUE(view->ProjectToClient(_FPOINT(139.6, lat + kmLat), north));
        EXPECT_NEAR((east.x() - centre.x()) / (centre.y() - north.y()), 1.0, 0.01)
            << size.width() << "x" << size.height();
        // And the whole extent is in view.
        QPointF low, high;
        ASSERT_TRUE(view->ProjectToClient(_FPOINT(138.9, 34.85), low));
        ASSERT_TRUE(view->ProjectToClient(_FPOINT(140.3, 35.75), high));
        EXPECT_GE(low.x(), -1);
        EXPECT_LE(high.x(), size.width());
        EXPECT_GE(high.y(), -1);
        EXPECT_LE(low.y(), size.height());
    }
}

TEST_F(IndexMapTest, TheDialogChoosesOnAClickAndNotOnEscape)
{
    AddPlaneLayer(0, 0, 40000, 40000);
    {
        CIndexMapDlg dialog;
        dialog.SetProject(project_.get());
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_FALSE(dialog.IsChosen());
    }
    CIndexMapDlg dialog;
    dialog.SetProject(project_.get());
    QTimer::singleShot(0, &dialog, [&] {
        IndexView* view = dialog.GetView();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(view->width() / 2, view->height() / 2));
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    ASSERT_TRUE(dialog.IsChosen());
    EXPECT_NEAR(dialog.GetPoint().x, 20000, 40000.0 / 100);
    EXPECT_NEAR(dialog.GetPoint().y, 20000, 40000.0 / 100);
}

}  // namespace

TEST_F(IndexMapTest, APanStepByStepShowsWhatOneStepThereShows)
{
    // The whole chart in a narrow pane: a band of it shows the chart, the
    // rest is grey that a pan's frames draw no more.
    CKiv2View& main = Main(150000);
    IndexWnd& stepped = Window(main, true, 120, 420);
    IndexWnd jumped;
    jumped.resize(stepped.size());
    jumped.SetLiveChart(true);
    jumped.SetMainView(&main);
    jumped.SetPenWidth(2);
    for (IndexWnd* wnd : {&stepped, &jumped}) {
        ASSERT_EQ(wnd->Layout(1), 1);
        wnd->grab();
    }
    const QImage start = stepped.GetPicture().copy();
    ASSERT_EQ(jumped.GetPicture(), start);
    const int paints = stepped.GetChartPaints();
    ViewPos pos;
    main.GetViewPos(pos);
    for (const QPoint by : {QPoint(30, 0), QPoint(20, -25), QPoint(-15, 40)}) {
        pos.cx += main.PixelsToWorld(by.x(), 1);
        pos.cy += main.PixelsToWorld(by.y(), 1);
        main.SetViewPos(pos, 0);
        ASSERT_EQ(stepped.Layout(1), 1);
        stepped.grab();
    }
    ASSERT_EQ(jumped.Layout(1), 1);
    jumped.grab();
    ASSERT_EQ(stepped.GetChartPaints(), paints) << "the last chart moved with the view";
    ASSERT_EQ(jumped.GetChartPaints(), paints);
    EXPECT_NE(stepped.GetPicture(), start);
    EXPECT_EQ(stepped.GetPicture(), jumped.GetPicture());
}

TEST_F(IndexMapTest, APanMovesTheLastOverviewAndPaintsItAnewARefreshLater)
{
    CKiv2View& main = Main();
    IndexWnd& wnd = Window(main, true);
    ASSERT_EQ(wnd.Layout(1), 1);
    wnd.grab();
    const int paints = wnd.GetChartPaints();
    // A drag's steps of the main view, each laid out and shown at once.
    ViewPos pos;
    main.GetViewPos(pos);
    for (int step = 1; step <= 3; ++step) {
        pos.cx += main.PixelsToWorld(48, 1);
        main.SetViewPos(pos, 0);
        ASSERT_EQ(wnd.Layout(1), 1);
        wnd.grab();
    }
    EXPECT_EQ(wnd.GetChartPaints(), paints) << "the last chart moved with the view";
    // A refresh later the chart is painted anew, as a whole paint shows it.
    QTest::qWait(3 * IndexWnd::kOverviewRefreshMs);
    wnd.grab();
    EXPECT_EQ(wnd.GetChartPaints(), paints + 1);
    QImage whole(wnd.size(), QImage::Format_RGB32);
    wnd.DrawOverview(whole);
    EXPECT_EQ(wnd.GetPicture(), whole);
    // A view of another scale (past a refresh) is painted anew.
    QTest::qWait(IndexWnd::kOverviewRefreshMs + 10);
    main.SetScale(main.GetScale() * 4, 0, 0);
    ASSERT_EQ(wnd.Layout(1), 1);
    wnd.grab();
    EXPECT_EQ(wnd.GetChartPaints(), paints + 3) << "this paint and the whole one above";
}
