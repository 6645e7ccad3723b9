#include <QtCore/QDeadlineTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "app/shell/index_map.h"
#include "app/shell/main_frame.h"
#include "app/shell/position_text.h"
#include "app/shell/qem_status_bar.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/layer/layer_elements.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/relief/qem_tin.h"

namespace {

TEST(ViewStatusTextTest, ScaleTexts)
{
    struct Case {
        double scale;
        const char* text;
        const char* readout;
    } cases[] = {
        {12347, "1 / 12,340", "1 / 12,347"},
        {999, "1 / 990", "1 / 999"},
        {99.6, "1 / 99", "1 / 100"},
        {99.4, "1 / 99.4", "1 / 99.4"},
        {5, "1 / 5.00", "1 / 5.00"},
        {0.5, " 2.00 / 1", " 2.00 / 1"},
        {0, "******", "******"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKiv2View::ScaleText(c.scale), QString::fromUtf8(c.text)) << c.scale;
        EXPECT_EQ(CKiv2View::ScaleReadoutText(c.scale), QString::fromUtf8(c.readout)) << c.scale;
    }
}

class ViewStatusTest : public ViewTest {
protected:
    std::unique_ptr<CMainFrame> MakeFrame()
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->PreCreateWindow();
        EXPECT_TRUE(frame->LoadFrame());
        return frame;
    }
};

TEST_F(ViewStatusTest, CautionAndScalePanes)
{
    AddPlaneLayer(0, 0, 20000, 20000);
    CKiv2View& view = MakeView(400, 400, nullptr);
    auto frame = MakeFrame();
    view.SetMainFrame(frame.get());
    QemStatusBar* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    doc_.sourceScale = 50000;
    struct Case {
        double scale;
        const char* caution;
    } cases[] = {{20000, "注意！現在元図縮尺の2.5倍の表示"}, {25000, ""}};
    for (const Case& c : cases) {
        view.SetScale(c.scale, 0, 0);
        view.UpdateStatusTexts();
        EXPECT_EQ(frame->GetMessageText(), QString::fromUtf8(c.caution));
        // Pane 4 is the bar's fourth (index 3), red under a caution.
        EXPECT_EQ(bar->GetPaneText(3), CKiv2View::ScaleText(view.GetScale()));
        EXPECT_EQ(bar->Pane(3)->GetTextColor(), *c.caution ? CKiv2View::kCautionRed : 0u);
    }
    // A visible seabed-relief layer shows its own phrase whatever the scale.
    auto* relief = new QemLayer;
    relief->SetTitle(QStringLiteral("海底地形"));
    project_->AttachLayer(relief);
    relief->SetVisible(1);
    EXPECT_EQ(CKiv2View::CautionText(project_.get(), 0, 25000),
              QStringLiteral("注意！船舶の運航に使用できません"));
    relief->SetVisible(0);
    EXPECT_EQ(CKiv2View::CautionText(project_.get(), 0, 25000), QString());
}

// Readout 7: the height of the project's network under the point, in the
// network's own frame.
TEST_F(ViewStatusTest, HeightReadoutAsksTheNetwork)
{
    QemLayer* layer = AddDegreeLayer(139, 35, 140.5, 36);
    CKiv2View& view = MakeView(400, 400, nullptr);
    auto tin = std::make_unique<QemTin>();
    tin->SetRecord(layer->Rec());
    tin->AddPoint(139.6, 35.5, 10);
    tin->AddPoint(139.8, 35.5, 20);
    tin->AddPoint(139.7, 35.7, 30);
    tin->AddTriangle(1, 2, 3, false);
    QemTin* held = tin.get();
    project_->SetTin(std::move(tin));
    COLORREF colour = 0;
    // The plane z = 10 + 50 (lon - 139.6) + 75 (lat - 35.5) through the corners.
    EXPECT_EQ(view.CursorPositionText(_FPOINT(139.7, 35.6), project_.get(), 7, 2, 0, colour),
              QStringLiteral("H: 22.50 (m)"));
    EXPECT_EQ(colour, CKiv2View::kDarkRed);
    EXPECT_EQ(view.CursorPositionText(_FPOINT(139.7, 35.9), project_.get(), 7, 2, 0, colour),
              QStringLiteral(" ***** "));
    EXPECT_EQ(colour, 0u);

    // A network in plane zone IX is asked at the point's plane coordinates
    // (cs2cs EPSG:4612 -> EPSG:2451: x -12081.036, y -44369.499).
    CoordInfoRecord r = held->Rec();
    r.Type = CoordInfo::kPlane;
    r.RectKei = 9;
    held->SetRecord(r);
    held->Points[1] = _FPOINT(-12100, -44400, 7.5);
    held->Points[2] = _FPOINT(-12000, -44400, 7.5);
    held->Points[3] = _FPOINT(-12050, -44300, 7.5);
    held->CompleteTriangle(held->Triangles[1]);
    EXPECT_EQ(view.CursorPositionText(_FPOINT(139.7, 35.6), project_.get(), 7, 2, 0, colour),
              QStringLiteral("H: 7.50 (m)"));
    EXPECT_EQ(view.CursorPositionText(_FPOINT(139.7, 35.6), project_.get(), 7, 1, 0, colour),
              QStringLiteral("H: 7.5 (m)"));
}

// Readout 7 without a network: the elevation project's meshes, finest
// first, a degree chart over a plane-zone mesh converted into its frame.
TEST_F(ViewStatusTest, HeightReadoutAsksTheElevationMeshes)
{
    AddDegreeLayer(139, 35, 140.5, 36);
    CKiv2View& view = MakeView(400, 400, nullptr);
    auto mgr = std::make_unique<QemHMeshMgr>();
    auto mesh = std::make_unique<QemHMesh>();
    mesh->Width = mesh->Height = 2;
    mesh->CoordType = 1;
    mesh->KEI = 9;
    mesh->JGD = 1;
    mesh->HeightFactor = 0.001;
    // Around the plane point of 139.7E 35.6N (cs2cs EPSG:4612 -> EPSG:2451:
    // x -12081.036, y -44369.499), 100 m cells.
    mesh->Rect = FRect(-12181, -44469, -11981, -44269);
    mesh->Heights = {-9250, -9250, -9250, -9250};
    mesh->CalcMinMax();
    mgr->AddMesh(mesh);
    mgr->UpdateFrame();
    project_->SetHMeshMgr(std::move(mgr));
    COLORREF colour = 0;
    EXPECT_EQ(view.CursorPositionText(_FPOINT(139.7, 35.6), project_.get(), 7, 2, 0, colour),
              QStringLiteral("H: -9.25 (m)"));
    EXPECT_EQ(colour, CKiv2View::kDarkRed);
    EXPECT_EQ(view.CursorPositionText(_FPOINT(139.9, 35.6), project_.get(), 7, 2, 0, colour),
              QStringLiteral(" ***** "));
}

TEST_F(ViewStatusTest, CursorReadoutsByMode)
{
    QemLayer* layer = AddDegreeLayer(139, 35, 140.5, 36);
    CKiv2View& view = MakeView(400, 400, nullptr);
    const _FPOINT p(139.7, 35.6);
    COLORREF colour = 1;
    // UTM, GeoConvert -u: 54n 382241.991 3940361.836; band S (GeoConvert -m 54S...).
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 3, 0, 0, colour),
              QStringLiteral("54S 382,242 3,940,362 (m)"));
    EXPECT_EQ(colour, CKiv2View::kDarkRed);
    // No band letter beyond 84 degrees north.
    const QString polar = view.CursorPositionText(_FPOINT(139.7, 85), project_.get(), 3, 0, 0, colour);
    EXPECT_TRUE(polar.startsWith(QStringLiteral("54  "))) << polar.toStdString();
    // Plane zone IX, cs2cs EPSG:4612 -> EPSG:2451: X -44369.499, Y -12081.036.
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 2, 0, 9, colour),
              QStringLiteral("X=-44,369 Y=-12,081 (m)"));
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 4, 2, 0, colour),
              QStringLiteral("N35:36.0000 E139:42.0000"));
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 7, 2, 0, colour), QStringLiteral(" ***** "));
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 10, 2, 0, colour),
              QStringLiteral("(W) N35:36.0000 E139:42.0000"));
    view.SetScale(25000, 0, 0);
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 12, 2, 0, colour),
              CKiv2View::ScaleReadoutText(view.GetScale()));
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 99, 2, 0, colour), QString());
    // The grid readout: the spacing the last paint drew, only with the grid on.
    QemDispMode* mode = project_->GetDispMode();
    ASSERT_NE(mode, nullptr);
    view.SetDrawnGrid(1, _FPOINT(1000, 500));
    mode->GetParams()->Grid = 0;
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 6, 2, 0, colour), QString());
    mode->GetParams()->Grid = 1;
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 6, 2, 0, colour),
              QStringLiteral(" 1000.0   500.0 (m)"));
    // Selected elements of the current layer.
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 13, 2, 0, colour), QStringLiteral("選択要素 0"));
    EXPECT_EQ(view.CursorPositionText(p, project_.get(), 17, 2, 0, colour), QStringLiteral("選択ポイント 0"));
    (void)layer;
}

// Numbers of a readout text ("(J) -44,725 -11,788 (m)" -> -44725, -11788).
std::vector<double> Numbers(const QString& text)
{
    std::vector<double> out;
    for (QString part : text.split(u' ', Qt::SkipEmptyParts)) {
        part.remove(u',');
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (ok) out.push_back(v);
    }
    return out;
}

TEST_F(ViewStatusTest, DatumReadoutsAgreeWithProj)
{
    // A JGD2000 frame read out on the Tokyo datum. PROJ's Helmert step is
    // a metre-level approximation, so this is a coarse check:
    //   echo "35.6 139.7" | cs2cs EPSG:4612 EPSG:30169 -> -44725.330 -11787.878
    //   echo "35.6 139.7" | cs2cs EPSG:4612 EPSG:4301  -> 35.596753 139.703225
    AddDegreeLayer(139, 35, 140.5, 36);
    CKiv2View& view = MakeView(400, 400, nullptr);
    const _FPOINT p(139.7, 35.6);
    COLORREF colour = 0;
    const QString tokyo = view.CursorPositionText(p, project_.get(), 9, 0, 9, colour);
    ASSERT_TRUE(tokyo.startsWith(QStringLiteral("(J) "))) << tokyo.toStdString();
    const std::vector<double> ne = Numbers(tokyo);
    ASSERT_EQ(ne.size(), 2u) << tokyo.toStdString();
    EXPECT_NEAR(ne[0], -44725.330, 15);
    EXPECT_NEAR(ne[1], -11787.878, 15);
    // The frame's own datum needs no shift.
    const std::vector<double> own = Numbers(view.CursorPositionText(p, project_.get(), 8, 0, 9, colour));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_NEAR(own[0], -44369.499, 1);
    EXPECT_NEAR(own[1], -12081.036, 1);
    const QString deg = view.CursorPositionText(p, project_.get(), 11, 2, 0, colour);
    _FPOINT tokyoDeg;
    ASSERT_TRUE(ParseLatLon(deg.mid(4), tokyoDeg)) << deg.toStdString();
    EXPECT_NEAR(tokyoDeg.y, 35.596753, 2e-4);
    EXPECT_NEAR(tokyoDeg.x, 139.703225, 2e-4);
}

}  // namespace

namespace {

TEST_F(ViewStatusTest, TheFramesViewWritesItsFramesPanes)
{
    AddPlaneLayer(0, 0, 20000, 20000);
    auto frame = MakeFrame();
    CKiv2View* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->centralWidget(), view);
    view->SetDocument(&doc_);
    view->SetClientRect(FRect(0, 0, 399, 299), 0, 0);
    view->SetScale(30000, 0, 0);
    view->UpdateStatusTexts();
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(3), QStringLiteral("1 / 30,000"));
}

// Waits (bounded) until `done` holds; whether it does.
template <typename F>
bool WaitFor(F&& done, int ms = 2000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QTest::qWait(5);
    return done();
}

TEST_F(ViewStatusTest, AHeldPanPaintsItsTextsAndTheIndexMapWithItsFrames)
{
    AddPlaneLayer(0, 0, 20000, 20000);
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CKiv2View* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    view->SetDocument(&doc_);
    view->SetClientRect(FRect(0, 0, 399, 299), 0, 0);
    view->SetScale(30000, 0, 0);
    QApplication::processEvents();
    QemStatusPane* scale = frame->GetStatusBar()->Pane(3);
    IndexMapBar* index = frame->GetIndexMapBar();
    ASSERT_NE(index, nullptr);

    // Each move of a held pan sets the texts at once; their paint and the
    // index map's news wait for the pan's frame.
    view->SetPanHold(true);
    int paints = scale->PaintCount();
    int changes = index->ViewChangeCount();
    view->SetScale(40000, 0, 0);
    view->UpdateStatusTexts();
    EXPECT_EQ(scale->Text(), QStringLiteral("1 / 40,000"));
    EXPECT_EQ(scale->PaintCount(), paints);
    EXPECT_EQ(index->ViewChangeCount(), changes);
    view->RedrawPanFrame();
    EXPECT_EQ(index->ViewChangeCount(), changes + 1);
    EXPECT_TRUE(WaitFor([&] { return scale->PaintCount() > paints; }));

    // A pan that stops paints no frame: the text is painted all the same.
    paints = scale->PaintCount();
    view->SetScale(50000, 0, 0);
    view->UpdateStatusTexts();
    EXPECT_EQ(scale->PaintCount(), paints);
    EXPECT_TRUE(WaitFor([&] { return scale->PaintCount() > paints; }));

    // The pan's end paints what still waits.
    paints = scale->PaintCount();
    changes = index->ViewChangeCount();
    view->SetScale(60000, 0, 0);
    view->UpdateStatusTexts();
    view->SetPanHold(false);
    EXPECT_EQ(index->ViewChangeCount(), changes + 1);
    EXPECT_TRUE(WaitFor([&] { return scale->PaintCount() > paints; }));
    EXPECT_EQ(scale->Text(), QStringLiteral("1 / 60,000"));

    // Unheld, a new text is painted at once, as before.
    paints = scale->PaintCount();
    view->SetScale(70000, 0, 0);
    view->UpdateStatusTexts();
    EXPECT_GT(scale->PaintCount(), paints);
}

// Columns from the first to the last one with ink (dark pixels), -1 for none.
int InkSpan(const QImage& image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? -1 : last - first;
}

TEST_F(ViewStatusTest, ReadoutsAreShownWholeAtTheUsualWindowWidths)
{
    struct Case {
        int pane;
        const char* text;
    } texts[] = {
        {3, "N35:17.7483 E139:44.8123"}, {3, "54S 389123.456 3912345.678 (m)"},   {4, "1 / 100,000"},
        {4, "1 / 12,345,670"},           {2, "注意！現在元図縮尺の12.5倍の表示"},
    };
    for (int width : {1200, 1600}) {
        SCOPED_TRACE(width);
        auto frame = MakeFrame();
        frame->resize(width, 800);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QemStatusBar* bar = frame->GetStatusBar();
        for (const Case& c : texts) {
            SCOPED_TRACE(c.text);
            const QString text = QString::fromUtf8(c.text);
            frame->SetStatusText(c.pane, text);
            QApplication::processEvents();
            QemStatusPane* pane = bar->Pane(c.pane - 1);
            EXPECT_GE(pane->width(), pane->WidthForText(text));
            EXPECT_TRUE(bar->rect().contains(pane->geometry())) << pane->geometry().x();
            // The pane shows every glyph: as much ink as the text drawn freely.
            QImage free(pane->WidthForText(text) + 20, pane->height(), QImage::Format_RGB32);
            free.fill(Qt::white);
            {
                QPainter p(&free);
                p.setFont(pane->font());
                p.setPen(Qt::black);
                p.drawText(free.rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            }
            QImage shown = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Without the frame's edges.
            shown = shown.copy(shown.rect().adjusted(2, 2, -2, -2));
            EXPECT_NEAR(InkSpan(shown), InkSpan(free), 1);
        }
    }
}

}  // namespace
