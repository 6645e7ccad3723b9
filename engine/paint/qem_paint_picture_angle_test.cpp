// The picture angle a print's frame template hands its painter: images
// and metafiles that follow the map turn by it, suspended ones stay
// upright, and the compass rose turns by it whatever its own switch.
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_picture.h"
#include "engine/raster/qem_image.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/testing/emf_writer.h"
#include "util/gfx/zu_dib.h"

namespace {

class AnglePaint : public QemPaint {
public:
    using QemPaint::RunGlobalCode;
};

// Map (x, y) lands on device (x + 100, 50 - y); one map unit to the pixel.
class PictureAngleTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        QemLayer* layer = paint_testing::AddLayer(project_, QStringLiteral("sheet"), true);
        project_.SetCurLayer(layer->GetId(), 0);
    }
    // An image whose upper half is red and lower half blue.
    QemPicture* AddRedOverBlue()
    {
        auto image = std::make_unique<QemImage>();
        image->Create(8, 8, 24, 0, nullptr, 1);
        BITMAPINFOHEADER* dib = image->GetDib();
        for (int row = 0; row < 8; ++row) {  // bottom-up rows
            uint8_t* bits = ZuDib::Bits(dib) + row * ZuDib::RowBytes(dib);
            for (int x = 0; x < 8; ++x)
                bits[3 * x] = row < 4 ? 255 : 0, bits[3 * x + 1] = 0, bits[3 * x + 2] = row < 4 ? 0 : 255;
        }
        auto* p = new QemPicture;
        p->SetImage(image.release(), QemPicture::kContent);
        paint_testing::PlacePicture(*p, -30, -30, 30, 30);
        project_.AddPicture(p);
        return p;
    }
    // A metafile whose left half is a red box and right half a blue one.
    QemPicture* AddRedBesideBlue()
    {
        EmfTestWriter e(4000, 2000, U_SIZEL{1024, 768}, U_SIZEL{320, 240});
        e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
        e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, U_LOGBRUSH{U_BS_SOLID, U_RGB(255, 0, 0), 0}));
        e.Add(U_EMRSELECTOBJECT_set(1));
        e.Add(U_EMRRECTANGLE_set(U_RECTL{0, 0, 64, 64}));
        e.Add(U_EMRCREATEBRUSHINDIRECT_set(2, U_LOGBRUSH{U_BS_SOLID, U_RGB(0, 0, 255), 0}));
        e.Add(U_EMRSELECTOBJECT_set(2));
        e.Add(U_EMRRECTANGLE_set(U_RECTL{64, 0, 128, 64}));
        EXPECT_FALSE(e.Failed());
        const QString path = dir_.filePath(QStringLiteral("halves.emf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(e.Bytes());
        f.close();
        auto* metafile = new QemMetafile;
        EXPECT_EQ(metafile->Load(path, nullptr, nullptr), 1);
        auto* p = new QemPicture;
        p->SetMetafile(metafile, QemPicture::kContent);
        paint_testing::PlacePicture(*p, -40, -20, 40, 20);
        project_.AddPicture(p);
        return p;
    }
    void Paint(double pictureDegrees, double scale = 25000)
    {
        image_.fill(Qt::white);
        AnglePaint paint;
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, scale);
        paint.SetupCurLayerTransform();
        paint.SetPictureAngle(pictureDegrees);
        paint.RunGlobalCode(901, false);
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
};

constexpr QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255);

// A quarter counter-clockwise on the device, as the map turns: an image's
// upper half goes left, a metafile's left half goes down.
TEST_F(PictureAngleTest, ImagesAndMetafilesTurnUnlessSuspended)
{
    struct Case {
        bool metafile;
        QPoint red, blue, turnedRed, turnedBlue;
    } cases[] = {
        {false, {100, 30}, {100, 70}, {80, 50}, {120, 50}},
        {true, {80, 50}, {120, 50}, {100, 70}, {100, 30}},
    };
    QemPicture* image = AddRedOverBlue();
    QemPicture* metafile = AddRedBesideBlue();
    for (const Case& c : cases) {
        QemPicture* p = c.metafile ? metafile : image;
        image->Status = c.metafile ? 0 : 1;
        metafile->Status = c.metafile ? 1 : 0;
        Paint(0);
        EXPECT_EQ(At(c.red.x(), c.red.y()), kRed) << c.metafile;
        EXPECT_EQ(At(c.blue.x(), c.blue.y()), kBlue) << c.metafile;
        Paint(90);
        EXPECT_EQ(At(c.turnedRed.x(), c.turnedRed.y()), kRed) << c.metafile;
        EXPECT_EQ(At(c.turnedBlue.x(), c.turnedBlue.y()), kBlue) << c.metafile;
        p->SetSuspendRotation(1);
        Paint(90);
        EXPECT_EQ(At(c.red.x(), c.red.y()), kRed) << c.metafile;
        EXPECT_EQ(At(c.blue.x(), c.blue.y()), kBlue) << c.metafile;
    }
}

TEST_F(PictureAngleTest, TheCompassRoseTurnsEvenWhenSuspended)
{
    auto* palette = new RenderParams;
    PntPat rose = StyleFixtures::SymbolPattern({{2, RGB(255, 0, 0), {{4, 0}, {6, 0}, {6, 10}, {4, 10}}}});
    rose.Range0 = rose.Range1 = 321;
    palette->AddPntPats(&rose, 1, false);
    project_.SetSystemPaletteObject(palette);
    auto* p = new QemPicture;
    p->Type = QemPicture::kCompass;
    paint_testing::PlacePicture(*p, -30, -30, 30, 30);
    project_.AddPicture(p);
    for (int suspend : {0, 1}) {
        p->SetSuspendRotation(suspend);
        Paint(0, 1000 * 96 / 25.4);
        EXPECT_EQ(At(100, 30), kRed) << suspend;
        Paint(90, 1000 * 96 / 25.4);
        EXPECT_EQ(At(80, 50), kRed) << suspend;
        EXPECT_NE(At(100, 30), kRed) << suspend;
    }
}

}  // namespace
