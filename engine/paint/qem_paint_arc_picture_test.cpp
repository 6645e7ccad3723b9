// Arcs painted offscreen in a turned view, compared with a picture drawn by
// plain QPainter from the same device points (ImageMagick's compare), and
// probed at the middles of their segments.

#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include "engine/paint/testing/arc_layer.h"
#include "engine/paint/testing/picture_compare.h"

namespace {

using namespace paint_testing;

struct Line {
    std::vector<_FPOINT> points;
    int key;
    uint32_t flag;
    COLORREF colour;
    int pixels;  // the pen's width on a 96 dpi device
};

class ArcPictureTest : public ArcLayerTest {
protected:
    ArcPictureTest() : ArcLayerTest(240, 160) {}
};

TEST_F(ArcPictureTest, TurnedViewMatchesPlainPolylines)
{
    const std::vector<Line> lines = {
        {{{-100, -50, 0}, {-30, 40, 0}, {20, -20, 0}, {90, 30, 0}}, 5, 0, kArcRed, 4},       // keyed, 1 mm
        {{{-90, 60, 0}, {0, 55, 0}, {80, 65, 0}}, 9, 0, kArcBlue, 1},                        // default pen
        {{{-60, -60, 0}, {10, -45, 0}, {60, -65, 0}, {100, -40, 0}}, 5, 0x1, kArcGreen, 3},  // selected
    };
    for (const Line& l : lines) AddArc(l.points, l.key, l.flag);
    QemPaint paint;
    BindCentred(paint, 20 * 3.141592653589793 / 180);
    ASSERT_EQ(paint.Draw(), 1);

    // The reference: the same device points, one plain polyline each.
    QImage reference(image_.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter p(&reference);
        for (const Line& l : lines) {
            // A one-pixel pen is GDI's cosmetic line: its last pixel left out.
            QPen pen(QColor(Rgb(l.colour)), l.pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (l.pixels == 1) {
                pen.setCosmetic(true);
                pen.setCapStyle(Qt::FlatCap);
                pen.setJoinStyle(Qt::MiterJoin);
            }
            p.setPen(pen);
            p.drawPolyline(DevicePolyline(paint, l.points));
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
    EXPECT_EQ(image_.pixel(2, 2), Rgb(kArcWhite));

    const PictureDiff diff = ComparePictures(image_, reference, 10);
    if (diff.missing) GTEST_SKIP() << diff.error.toStdString();
    ASSERT_TRUE(diff.error.isEmpty()) << diff.error.toStdString();
    const int ink = InkPixels(reference);
    // Edge pixels of turned lines and the steps of the one-pixel line may
    // round the other way (a few percent); a missing line, a wrong colour or
    // a pen one pixel off in width differs by far more.
    EXPECT_LE(diff.differing, ink * 0.08) << diff.differing << " of " << ink << " ink pixels differ";
}

}  // namespace
