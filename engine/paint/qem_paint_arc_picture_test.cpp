// Arcs painted offscreen in a turned view, compared with a picture drawn by
// plain QPainter from the same device points (ImageMagick's compare), and
// probed at the middles of their segments.

#include <cmath>
#include <vector>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

using paint_testing::Rgb;

ArcPen Pen(int id, COLORREF colour, float width)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = width;
    p.GdiplusFlag = 1;  // the plain route: exact colours
    return p;
}

struct Line {
    std::vector<_FPOINT> points;
    int key;
    uint32_t flag;
    COLORREF colour;
    int pixels;  // the pen's width on a 96 dpi device
};

class ArcPictureTest : public paint_testing::PaintTest {
protected:
    ArcPictureTest() : PaintTest(240, 160) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = paint_testing::AddLayer(project_, QStringLiteral("Coast"), true);
        project_.SetCurLayer(layer_->GetId(), 0);
        project_.GetDispMode()->GetParams()->Foreground.ArcLine = 1;
        LayerDisp disp = *layer_->GetLayerDisp(1, 0);
        disp.LDShape[0] = 1;
        layer_->SetLayerDisp(1, 0, disp);

        auto* palette = new RenderParams;
        const ArcPen system[] = {Pen(100, kBlue, 0.1f), Pen(101, kGreen, 0.8f)};
        palette->AddArcPens(system, 2, false);
        PolBrush background;
        background.Range0 = background.Range1 = 200;
        background.Color = kWhite;
        palette->AddPolBrushes(&background, 1, false);
        project_.SetSystemPaletteObject(palette);

        auto* params = new RenderParams;
        params->SetTitle(QStringLiteral("CoastPens"));
        const ArcPen keyed[] = {Pen(5, kRed, 1.0f)};
        params->AddArcPens(keyed, 1, false);
        ASSERT_TRUE(project_.AddRenderParams(params));
        layer_->SetRenderTitle(1, QStringLiteral("CoastPens"));

        auto* db = new QemDb;
        db->AddField(kFieldInteger, 0, 0);
        db->GetField(0)->RenderKey = 1;
        layer_->SetElmDb(1, db, 1);
    }
    void Add(const Line& line)
    {
        const int32_t a = layer_->AddArc(line.points.data(), int(line.points.size()), -1);
        layer_->GetElmDb(1)->SetValueInt(0, a, line.key);
        layer_->GetArc(a)->Flag = line.flag;
    }

    QemLayer* layer_ = nullptr;
};

TEST_F(ArcPictureTest, TurnedViewMatchesPlainPolylines)
{
    const std::vector<Line> lines = {
        {{{-100, -50, 0}, {-30, 40, 0}, {20, -20, 0}, {90, 30, 0}}, 5, 0, kRed, 4},       // keyed, 1 mm
        {{{-90, 60, 0}, {0, 55, 0}, {80, 65, 0}}, 9, 0, kBlue, 1},                        // default pen
        {{{-60, -60, 0}, {10, -45, 0}, {60, -65, 0}, {100, -40, 0}}, 5, 0x1, kGreen, 3},  // selected
    };
    for (const Line& l : lines) Add(l);
    QemPaint paint;
    BindCentred(paint, 20 * 3.141592653589793 / 180);
    ASSERT_EQ(paint.Draw(), 1);

    // The reference: the same device points, one plain polyline each, at
    // the pixel centres as GDI takes integer points.
    QImage reference(image_.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter p(&reference);
        for (const Line& l : lines) {
            QPolygonF poly;
            for (const _FPOINT& m : l.points) {
                POINT d;
                ASSERT_EQ(paint.MapToDevice(m, d), 1);
                poly << QPointF(d.x + 0.5, d.y + 0.5);
            }
            // A one-pixel pen is GDI's cosmetic line: its last pixel left out.
            QPen pen(QColor(Rgb(l.colour)), l.pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (l.pixels == 1) {
                pen.setCosmetic(true);
                pen.setCapStyle(Qt::FlatCap);
                pen.setJoinStyle(Qt::MiterJoin);
            }
            p.setPen(pen);
            p.drawPolyline(poly);
        }
    }

    // Probes: each segment's middle in its pen's colour, and a clear corner.
    for (const Line& l : lines) {
        for (size_t k = 0; k + 1 < l.points.size(); ++k) {
            const _FPOINT mid((l.points[k].x + l.points[k + 1].x) / 2,
                              (l.points[k].y + l.points[k + 1].y) / 2, 0);
            POINT d;
            paint.MapToDevice(mid, d);
            EXPECT_EQ(image_.pixel(d.x, d.y), Rgb(l.colour)) << "segment " << k << " of key " << l.key;
        }
    }
    EXPECT_EQ(image_.pixel(2, 2), Rgb(kWhite));

    const QString compare = QStandardPaths::findExecutable(QStringLiteral("compare"));
    if (compare.isEmpty()) GTEST_SKIP() << "ImageMagick's compare is not installed (package imagemagick)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString drawn = dir.filePath(QStringLiteral("drawn.png")),
                  wanted = dir.filePath(QStringLiteral("wanted.png"));
    ASSERT_TRUE(image_.save(drawn));
    ASSERT_TRUE(reference.save(wanted));
    QProcess run;
    run.start(compare, {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                        QStringLiteral("10%"), drawn, wanted, dir.filePath(QStringLiteral("diff.png"))});
    ASSERT_TRUE(run.waitForFinished(30000));
    // AE: the count of pixels differing by more than the fuzz, on stderr.
    bool ok = false;
    const double differing = QString::fromLatin1(run.readAllStandardError()).trimmed().toDouble(&ok);
    ASSERT_TRUE(ok) << "compare gave no pixel count";
    int ink = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) ink += reference.pixel(x, y) != qRgb(255, 255, 255);
    // Edge pixels of turned lines and the steps of the one-pixel line may
    // round the other way (a few percent); a missing line, a wrong colour or
    // a pen one pixel off in width differs by far more.
    EXPECT_LE(differing, ink * 0.08) << differing << " of " << ink << " ink pixels differ";
}

}  // namespace
