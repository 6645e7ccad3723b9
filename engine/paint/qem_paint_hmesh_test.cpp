// The elevation meshes' pass and their labels, painted offscreen: the
// project's image lands on the mesh's frame and nowhere else, the display
// switch and the project's scale control hide it, and the labels put a
// purple square on every cell and a height below all but water and no-data
// cells, or nothing when the cells are too dense to read.

#include <gtest/gtest.h>

#include <memory>

#include "engine/db/qem_db.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"

namespace {

// The using declaration makes the label pass callable from the tests.
class MeshPaint : public QemPaint {
public:
    using QemPaint::DrawHMeshLabels;
};

class HMeshPaintTest : public paint_testing::PaintTest {
protected:
    // A canvas of 200 by 100 pixels; Bind gives the view the same size in map units, so one unit
    // is one pixel.
    HMeshPaintTest() : PaintTest(200, 100) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Chart"));
    }
    // side x side cells over (-40, -40)-(40, 40): map (x, y) lands on
    // device (x + 100, 50 - y).
    QemHMeshMgr* Give(int side, int32_t firstValue = 10)
    {
        auto meshes = std::make_unique<QemHMeshMgr>();
        auto m = std::make_unique<QemHMesh>();
        m->Width = m->Height = side;
        m->CoordType = 1;
        m->Rect = FRect(-40, -40, 40, 40);
        m->Heights.resize(size_t(side) * side);
        // Heights rise by 10 with the index, row by row from the south-west cell, so every cell
        // has its own value.
        for (size_t i = 0; i < m->Heights.size(); ++i) m->Heights[i] = int32_t(10 * i);
        m->Heights[0] = firstValue;
        // Has to follow the change to the first height, or the range would be taken from the old
        // value.
        m->CalcMinMax();
        m->UPP = m->CalcUPP();
        meshes->AddMesh(m);
        meshes->UpdateFrame();
        // Taken before the move, since the unique_ptr is empty afterwards. The project owns the
        // manager, so the pointer is for use only until another one is given.
        QemHMeshMgr* out = meshes.get();
        project_.SetHMeshMgr(std::move(meshes));
        return out;
    }
    void Bind(QemPaint& paint)
    {
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
    }
    bool White(int x, int y) const { return image_.pixel(x, y) == qRgb(255, 255, 255); }
    // Counts dark pixels, with both corner coordinates included. The purple of a square has a grey
    // value of 64 and counts as well, so the areas tested for text keep clear of the squares.
    int InkIn(int x0, int y0, int x1, int y1) const
    {
        int ink = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) ink += qGray(image_.pixel(x, y)) < 100;
        return ink;
    }
    QemLayer* layer_ = nullptr;
};

TEST_F(HMeshPaintTest, TheProjectsImageLandsOnTheMeshFrame)
{
    QemHMeshMgr* meshes = Give(4);
    MeshPaint paint;
    Bind(paint);
    paint.DrawHMesh();
    // The same image as the project renders it for its whole extent.
    FRect window(-40, -40, 40, 40);
    double scale = 0;
    ZuDibPtr ref = meshes->RenderWindow(window, scale, 0, 0, nullptr, 0);
    ASSERT_TRUE(ref);
    const int W = ref->biWidth, H = ref->biHeight;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << i << ',' << j);
            const uint8_t* p = ZuDib::Bits(ref.get()) +
                               int64_t(H * (2 * j + 1) / 8) * ZuDib::RowBytes(ref.get()) +
                               (W * (2 * i + 1) / 8) * 3;
            // The middle of the same cell on the canvas: cell (0, 0) has its centre at map (-30,
            // -30), which is device (70, 80).
            const QRgb got = image_.pixel(60 + 10 + 20 * i, 90 - 10 - 20 * j);
            EXPECT_NEAR(qRed(got), p[2], 2);
            EXPECT_NEAR(qGreen(got), p[1], 2);
            EXPECT_NEAR(qBlue(got), p[0], 2);
        }
    }
    EXPECT_FALSE(White(100, 50));
    // Device x 55 is map x -45, five units outside the frame; the two checks below lie as far out
    // to the east and north.
    EXPECT_TRUE(White(55, 50)) << "west of the mesh";
    EXPECT_TRUE(White(145, 50)) << "east of the mesh";
    EXPECT_TRUE(White(100, 5)) << "north of the mesh";
}

TEST_F(HMeshPaintTest, HiddenByItsSwitchOrItsScaleControl)
{
    QemHMeshMgr* meshes = Give(4);
    meshes->Display = 0;
    MeshPaint paint;
    Bind(paint);
    paint.DrawHMesh();
    EXPECT_TRUE(White(100, 50));
    meshes->Display = 1;
    QemScaleCtrl& control = project_.GetHMeshScaleControl();
    control.Ctrl = 1;
    // Both limits are equal, so the range shuts out the scale of this view.
    control.MinDenomi = control.MaxDenomi = 100;  // 1:100 only
    // The view's controls are off, so only DrawHMesh forcing them on for its own test can hide the
    // image.
    paint.SetScaleControlOn(0);
    paint.DrawHMesh();
    EXPECT_TRUE(White(100, 50)) << "the project's control holds even with the view's controls off";
    control = QemScaleCtrl{};
}

TEST_F(HMeshPaintTest, LabelsMarkCellsAndWriteHeightsBelowOrdinaryOnes)
{
    Give(2, HeightWater);  // cell (0, 0) under water
    LayerDisp* disp = layer_->GetLayerDisp(4, 0);
    // Black text of a fixed size, so that InkIn can find it, set on the same layer display the
    // label pass asks for.
    ASSERT_NE(disp, nullptr);
    disp->FontColor = 0;
    disp->Font.lfHeight = -12;
    project_.GetDispMode()->GetParams()->MeshLabel = 1;
    MeshPaint paint;
    Bind(paint);
    paint.DrawHMeshLabels();
    // Cell centres at map (+-20, +-20): device (80 or 120, 30 or 70).
    for (const QPoint& p : {QPoint(80, 70), QPoint(120, 70), QPoint(80, 30), QPoint(120, 30)}) {
        // Packs the point into one number: 80070 is (80, 70).
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_EQ(image_.pixel(p), qRgb(128, 0, 128)) << "a purple square";
        // The square reaches two pixels from its centre, so three pixels out is paper again.
        EXPECT_EQ(image_.pixel(p + QPoint(3, 3)), qRgb(255, 255, 255)) << "5 x 5 pixels";
    }
    // The area starts below the square, which ends at y = 72, and text would begin at y = 74.
    EXPECT_EQ(InkIn(72, 75, 88, 88), 0) << "water: the square alone";
    EXPECT_GT(InkIn(112, 75, 128, 88), 3) << "a height below an ordinary cell";
    EXPECT_GT(InkIn(72, 35, 88, 48), 3);
    project_.GetDispMode()->GetParams()->MeshLabel = 0;
}

TEST_F(HMeshPaintTest, WithACellTableWaterIsNamedAndTheFieldsStandAbove)
{
    QemHMeshMgr* meshes = Give(2, HeightWater);
    auto db = std::make_unique<QemDb>();
    db->AddNamedField(kFieldString, QStringLiteral("name"), 0, 16);
    // One record for each of the 2 by 2 cells; record 1 is the south-west cell, the one under
    // water.
    db->SetRecordCount(4);
    db->SetValueText(0, 1, QStringLiteral("WWW"));  // the water cell
    db->SetValueText(0, 2, QString());              // an empty text: "[]"
    // The table is handed over once filled, because db is empty after the move.
    meshes->GetMesh(0)->CellDb = std::move(db);
    LayerDisp* disp = layer_->GetLayerDisp(4, 0);
    ASSERT_NE(disp, nullptr);
    disp->FontColor = 0;
    disp->Font.lfHeight = -12;
    // Both 3 and 2 have the bit of field 0 set and neither equals 1, so the two must paint the
    // same detailed labels.
    for (uint8_t setting : {uint8_t(3), uint8_t(2)}) {
        SCOPED_TRACE(int(setting));
        // The canvas is shared by both rounds; without this the second could pass on the ink of
        // the first.
        image_.fill(Qt::white);
        project_.GetDispMode()->GetParams()->MeshLabel = setting;
        MeshPaint paint;
        Bind(paint);
        paint.DrawHMeshLabels();
        EXPECT_EQ(image_.pixel(80, 70), qRgb(128, 0, 128));
        EXPECT_GT(InkIn(68, 75, 92, 88), 3) << "\"water\" below the square";
        EXPECT_GT(InkIn(66, 52, 94, 65), 3) << "the field text above it";
        // Record 2 is the cell at device (120, 70). The brackets are written even round an empty
        // text, and being narrow they are looked for in a narrow strip.
        EXPECT_GT(InkIn(114, 52, 126, 65), 3) << "\"[]\" above the cell with an empty text";
    }
    project_.GetDispMode()->GetParams()->MeshLabel = 0;
}

TEST_F(HMeshPaintTest, NoLabelsWhenCellsAreTooDenseOrSwitchedOff)
{
    // 40 cells across 80 pixels, far too narrow to hold a height each.
    Give(40);  // 2-pixel cells
    project_.GetDispMode()->GetParams()->MeshLabel = 1;
    MeshPaint paint;
    Bind(paint);
    paint.DrawHMeshLabels();
    EXPECT_EQ(InkIn(60, 10, 140, 90), 0);
    // These cells are large enough for labels, as the tests above show, so now only the switch can
    // keep the canvas clear.
    Give(2);
    project_.GetDispMode()->GetParams()->MeshLabel = 0;
    paint.DrawHMeshLabels();
    EXPECT_EQ(InkIn(60, 10, 140, 90), 0);
}

}  // namespace
