// Dashed, offset, side-line and translucent arcs, polygon centre dots and a
// circle of a radius in metres, painted offscreen in a view turned 20
// degrees and compared with pictures that plain QPainter draws from device
// points the tests work out themselves (ImageMagick's compare), with
// probes where a count of differing pixels would hide a fault: a dash
// where a gap belongs, a line on the wrong side, a blend done twice.

#include <cmath>
#include <memory>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/testing/arc_layer.h"
#include "engine/paint/testing/picture_compare.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

using namespace paint_testing;

constexpr double kTurn = 20 * 3.141592653589793 / 180;
constexpr COLORREF kYellow = 0x00FFFF, kMagenta = 0xFF00FF, kDarkGreen = 0x008000, kCyan = 0xFFFF00;

// Pixels of L millimetres at 96 dpi, half away from zero.
int Pixels(double mm) { return int(std::lround(mm * 96 / 25.4)); }

QImage WhitePicture(const QImage& like)
{
    QImage picture(like.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// The integer device points of map points.
std::vector<QPointF> DevicePoints(QemPaint& paint, const std::vector<_FPOINT>& points)
{
    std::vector<QPointF> out;
    for (const _FPOINT& m : points) {
        POINT d{0, 0};
        paint.MapToDevice(m, d);
        out.emplace_back(d.x, d.y);
    }
    return out;
}

QPointF Unit(QPointF a, QPointF b)
{
    const QPointF v = b - a;
    return v / std::hypot(v.x(), v.y());
}

// Right of the direction of travel as the screen shows it (y down).
QPointF RightOf(QPointF u) { return QPointF(-u.y(), u.x()); }

// The polyline moved by s to the right of travel, neighbouring segments
// joined where their moved copies cross, rounded to whole pixels: what an
// offset of -s in the sideways helpers' own sign makes of segments far
// longer than the offset.
std::vector<QPointF> Moved(const std::vector<QPointF>& line, double s)
{
    std::vector<QPointF> out;
    const size_t n = line.size();
    for (size_t k = 0; k < n; ++k) {
        QPointF p;
        if (k == 0 || k + 1 == n) {
            const QPointF u = k == 0 ? Unit(line[0], line[1]) : Unit(line[n - 2], line[n - 1]);
            p = line[k] + s * RightOf(u);
        } else {
            // Crossing of the two moved segments: along the bisector.
            const QPointF r1 = RightOf(Unit(line[k - 1], line[k])), r2 = RightOf(Unit(line[k], line[k + 1]));
            const QPointF m = r1 + r2;
            const double dot = m.x() * r1.x() + m.y() * r1.y();
            p = line[k] + m * (s / dot);
        }
        out.emplace_back(std::round(p.x()), std::round(p.y()));
    }
    return out;
}

// The points at pixel centres, as GDI takes integer points.
QPolygonF AtCentres(const std::vector<QPointF>& points)
{
    QPolygonF out;
    for (const QPointF& p : points) out << p + QPointF(0.5, 0.5);
    return out;
}

QPen ReferencePen(COLORREF colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPen pen(QColor(Rgb(colour)), width, Qt::SolidLine, cap, join);
    // A one-pixel pen is GDI's cosmetic line: its last pixel left out.
    if (width <= 1) {
        pen.setWidth(1);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    }
    return pen;
}

// The drawing object's manager started, its switches put back however the
// test ends.
class ManagerSwitches {
public:
    ManagerSwitches() : manager_(ZuGdiManager::GetInstance())
    {
        manager_->Start();
        lines_ = manager_->LineDraw;
        fills_ = manager_->PolFill;
    }
    ~ManagerSwitches()
    {
        manager_->LineDraw = lines_;
        manager_->PolFill = fills_;
        manager_->Stop();
    }
    ZuGdiManager* operator->() const { return manager_; }

private:
    ZuGdiManager* manager_;
    int lines_ = 0, fills_ = 0;
};

class LinePictureTest : public ArcLayerTest {
protected:
    LinePictureTest() : ArcLayerTest(240, 160) {}
    // The pixel holding a device point; a probe off the picture is the
    // test's own fault.
    QRgb At(QPointF device) const
    {
        const QPoint p(int(std::floor(device.x())), int(std::floor(device.y())));
        if (!image_.rect().contains(p)) {
            ADD_FAILURE() << "probe off the picture at " << p.x() << "," << p.y();
            return 0;
        }
        return image_.pixel(p);
    }
    // The picture against the reference: at most `share` of the
    // reference's ink may differ by more than the fuzz.
    void ExpectLike(const QImage& reference, int fuzz, double share, const char* what)
    {
        const PictureDiff diff = ComparePictures(image_, reference, fuzz);
        if (diff.missing) {
            skipped_ = diff.error;
            return;
        }
        ASSERT_TRUE(diff.error.isEmpty()) << diff.error.toStdString();
        const int ink = InkPixels(reference);
        EXPECT_GT(ink, 0) << what;
        EXPECT_LE(diff.differing, ink * share)
            << what << ": " << diff.differing << " of " << ink << " differ";
    }

    QString skipped_;
};

// ---- dashes ----

TEST_F(LinePictureTest, DashedArcsRunAndBreakAtTheirPixelLengths)
{
    // A user-dashed geometric pen with flat ends, 0.8 mm wide, dashes of
    // 3 mm and gaps of 1.5 mm. A layer of 1:50,000 shown at 1:25,000 draws
    // width and dashes at twice their size.
    ArcPen dashed = PlainPen(31, kArcRed, 0.8f);
    dashed.Style = 0x10000 | 0x200 | 7;
    dashed.DashCount = 2;
    dashed.DashStyle[0] = 3.0f;
    dashed.DashStyle[1] = 1.5f;
    AddPen(dashed);
    // Two arcs of the one pen, stroked as one batch: each starts its own
    // pattern with a dash.
    const std::vector<std::vector<_FPOINT>> lines = {
        {{-105, -40, 0}, {-20, 30, 0}, {40, -25, 0}, {105, 35, 0}},
        {{-100, 40, 0}, {-40, 48, 0}, {60, 30, 0}},
    };
    for (const auto& line : lines) AddArc(line, 31);
    LayerDisp disp = *layer_->GetLayerDisp(1, 0);
    disp.SizeFix = 0;  // sizes follow the layer's reference scale
    layer_->SetLayerDisp(1, 0, disp);

    struct Case {
        double layerScale, factor;
        int width, on, off;
    } cases[] = {
        {0, 1, 3, 11, 6},      // no reference scale: millimetres as they are
        {50000, 2, 6, 23, 11}  // 1.6 mm, 6 mm and 3 mm
    };
    for (const Case& c : cases) {
        image_.fill(Qt::white);
        layer_->SetScaleDenomi(c.layerScale);
        ASSERT_EQ(layer_->GetScaleDenomi(), c.layerScale);
        // The pen rule: widths and dashes times the factor, then whole pixels.
        ASSERT_EQ(int(std::lround(0.8 * c.factor * 96 / 25.4 + 0.1)), c.width);
        ASSERT_EQ(Pixels(3.0 * c.factor), c.on);
        ASSERT_EQ(Pixels(1.5 * c.factor), c.off);
        QemPaint paint;
        BindCentred(paint, kTurn);
        ASSERT_EQ(paint.Draw(), 1);
        QImage reference = WhitePicture(image_);
        {
            QPainter p(&reference);
            QPen pen = ReferencePen(kArcRed, c.width, Qt::FlatCap, Qt::RoundJoin);
            // Qt counts dashes in pen widths.
            pen.setDashPattern({double(c.on) / c.width, double(c.off) / c.width});
            p.setPen(pen);
            for (const auto& line : lines) p.drawPolyline(AtCentres(DevicePoints(paint, line)));
        }

        // Probes at the middle of every run and every gap along the line,
        // away from the corners, where joins blur the pattern.
        const double period = c.on + c.off;
        int runs = 0, gaps = 0;
        for (const auto& line : lines) {
            const std::vector<QPointF> device = DevicePoints(paint, line);
            double start = 0;  // arc length at the segment's start
            for (size_t k = 0; k + 1 < device.size(); ++k) {
                const QPointF a = device[k] + QPointF(0.5, 0.5), u = Unit(device[k], device[k + 1]);
                const double length =
                    std::hypot(device[k + 1].x() - device[k].x(), device[k + 1].y() - device[k].y());
                for (double s = c.on / 2.0; s < start + length; s += period / 2) {
                    if (s < start + c.width || s > start + length - c.width) continue;
                    const bool run = std::fmod(s, period) < c.on;
                    const QPointF q = a + (s - start) * u;
                    EXPECT_EQ(At(q), run ? Rgb(kArcRed) : Rgb(kArcWhite))
                        << "factor " << c.factor << ", " << (run ? "run" : "gap") << " at " << s << " px";
                    (run ? runs : gaps) += 1;
                }
                start += length;
            }
        }
        EXPECT_GE(runs, 5);
        EXPECT_GE(gaps, 5);
        // Fuzz 10 %: the line is aliased and one colour on white, so a pixel
        // is either its colour or white; edge pixels of the turned dashes may
        // round the other way (a few percent of the ink), while a dash in a
        // gap, a pattern a pixel longer or a pen a pixel wider moves whole
        // rows of pixels along the line.
        ExpectLike(reference, 10, 0.08, c.factor == 1 ? "dashes" : "dashes at twice the size");
    }
    if (!skipped_.isEmpty()) GTEST_SKIP() << skipped_.toStdString();
}

// ---- offset lines and side lines ----

TEST_F(LinePictureTest, OffsetAndSideLinesStandOnTheirSides)
{
    // Offset lines: a 1 mm pen (4 pixels) moved by half its width, to the
    // right of travel for bit 0 and to the left for bit 1. Side lines: 2 mm
    // apart (8 pixels, so 4 each side) in a 0.2 mm pen (1 pixel): both
    // sides with a filled gap, and side 0 alone, which the side-line helper
    // puts at the positive shift of the offset rule: to the left.
    struct Arc {
        std::vector<_FPOINT> points;
        int key;
        uint8_t mode;
        COLORREF colour;
        float width;
    };
    const std::vector<Arc> arcs = {
        {{{-105, 55, 0}, {-20, 65, 0}, {95, 50, 0}}, 41, 0x1, kArcRed, 1.0f},
        {{{-105, 25, 0}, {-10, 35, 0}, {95, 22, 0}}, 42, 0x2, kArcBlue, 1.0f},
        {{{-105, -10, 0}, {0, -2, 0}, {95, -15, 0}}, 43, 0xC, kDarkGreen, 0.2f},
        {{{-105, -45, 0}, {10, -38, 0}, {95, -52, 0}}, 44, 0x4, kMagenta, 0.2f},
        // Erased: painted over as a plain line in the erase colour, with
        // neither side lines nor a filled gap.
        {{{-60, -58, 0}, {10, -68, 0}, {95, -76, 0}}, 45, 0xC, kCyan, 0.2f},
    };
    project_.GetSystemPalette()->PolBrushes()[0].Brush.Color = kCyan;  // the erase colour
    for (const Arc& a : arcs) {
        ArcPen pen = PlainPen(a.key, a.colour, a.width);
        pen.Spare2 = a.mode;  // the side-line mode byte
        ASSERT_EQ(ArcPenSideLineMode(pen), a.mode);
        if (a.mode & 0xC) SetArcPenSideWidth(pen, 2.0f);
        if (a.mode == 0xC) {
            pen.Color2 = kYellow;
            pen.Alpha2 = 200;
        }
        AddPen(pen);
        AddArc(a.points, a.key, a.key == 45 ? 0x10000000 : 0);
    }
    QemPaint paint;
    BindCentred(paint, kTurn);
    paint.SetBackgroundDrawn(1);  // the erase colour is not the ground here
    ASSERT_EQ(paint.Draw(), 1);

    // The side rule at 96 dpi: g = 8 / 2 = 4, the pen's half width 1 / 2 = 0,
    // so the lines stand 4 pixels out and g becomes 3: the gap is filled
    // with a pen of 2 x 3 = 6 pixels along the arc itself.
    const int side = Pixels(2.0) / 2, fill = 2 * ((side - 1 - 1) / 2 * 2 + 1);
    ASSERT_EQ(side, 4);
    ASSERT_EQ(fill, 6);
    const int offset = Pixels(1.0) / 2;
    ASSERT_EQ(offset, 2);

    QImage reference = WhitePicture(image_);
    {
        QPainter p(&reference);
        for (const Arc& a : arcs) {
            const std::vector<QPointF> device = DevicePoints(paint, a.points);
            if (a.mode & 3) {
                p.setPen(ReferencePen(a.colour, 4, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(AtCentres(Moved(device, (a.mode & 1) ? offset : -offset)));
                continue;
            }
            p.setPen(ReferencePen(a.colour, 1, Qt::FlatCap, Qt::MiterJoin));
            if (a.key == 45) {
                p.drawPolyline(AtCentres(device));
                continue;
            }
            if (a.mode & 0x4) p.drawPolyline(AtCentres(Moved(device, -side)));
            if (a.mode & 0x8) p.drawPolyline(AtCentres(Moved(device, side)));
        }
        // The gaps after all lines.
        p.setPen(ReferencePen(kYellow, fill, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolyline(AtCentres(DevicePoints(paint, arcs[2].points)));
    }

    // Probes across the middle of every segment, t pixels to the right of
    // travel (negative: left).
    for (const Arc& a : arcs) {
        const std::vector<QPointF> device = DevicePoints(paint, a.points);
        for (size_t k = 0; k + 1 < device.size(); ++k) {
            const QPointF mid = (device[k] + device[k + 1]) / 2 + QPointF(0.5, 0.5);
            const QPointF r = RightOf(Unit(device[k], device[k + 1]));
            auto across = [&](double t) { return At(mid + t * r); };
            // Whether the colour shows anywhere from t0 to t1.
            auto shows = [&](COLORREF colour, double t0, double t1) {
                for (double t = t0; t <= t1; t += 0.25)
                    if (across(t) == Rgb(colour)) return true;
                return false;
            };
            const std::string where = "key " + std::to_string(a.key) + ", segment " + std::to_string(k);
            if (a.key == 45) {
                EXPECT_TRUE(shows(kCyan, -1, 1)) << where << ": the erased line itself";
                EXPECT_FALSE(shows(kCyan, 2, 6) || shows(kCyan, -6, -2)) << where << ": no side lines";
                EXPECT_FALSE(shows(kYellow, -6, 6)) << where << ": no filled gap";
                continue;
            }
            switch (a.mode) {
                case 0x1:
                case 0x2: {
                    const double right = a.mode == 0x1 ? 1 : -1;
                    EXPECT_EQ(across(2 * right), Rgb(a.colour)) << where << ": on its side";
                    EXPECT_EQ(across(-2.5 * right), Rgb(kArcWhite)) << where << ": not on the other";
                    break;
                }
                case 0xC:
                    EXPECT_TRUE(shows(a.colour, 3, 5)) << where << ": the right side line";
                    EXPECT_TRUE(shows(a.colour, -5, -3)) << where << ": the left side line";
                    for (double t : {-2.0, 0.0, 2.0})
                        EXPECT_EQ(across(t), Rgb(kYellow)) << where << " at " << t;
                    EXPECT_EQ(across(6.5), Rgb(kArcWhite)) << where;
                    EXPECT_EQ(across(-6.5), Rgb(kArcWhite)) << where;
                    break;
                case 0x4:
                    EXPECT_TRUE(shows(a.colour, -5, -3)) << where << ": side 0 on the left";
                    EXPECT_FALSE(shows(a.colour, -1, 5)) << where << ": nothing on the line or right of it";
                    break;
            }
        }
    }
    // Fuzz 10 % as for the dashes: aliased lines of one colour each. Most
    // ink here is one or four pixels wide, so a few percent of it lies on
    // turned edges that may round the other way.
    ExpectLike(reference, 10, 0.10, "offset and side lines");
    if (!skipped_.isEmpty()) GTEST_SKIP() << skipped_.toStdString();
}

// ---- translucency ----

TEST_F(LinePictureTest, TranslucentArcBlendsOnceOverWhatLiesBelow)
{
    ManagerSwitches manager;
    manager->LineDraw = 1;  // lines through the drawing object
    std::unique_ptr<ZuGdi> gdi(manager->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    // A solid red arc (key 5, GDI) crossed by a blue one 1.5 mm wide at
    // opacity 128, drawn through the drawing object since it is
    // translucent; its corner lies on white.
    ArcPen glass = PlainPen(51, kArcBlue, 1.5f);
    glass.GdiplusFlag = 4;
    glass.Alpha = 128;
    AddPen(glass);
    // Side lines of a plain pen whose gap is filled in yellow at opacity
    // 128: the fill goes through the drawing object too.
    ArcPen sides = PlainPen(52, kDarkGreen, 0.2f);
    sides.Spare2 = 0xC;
    SetArcPenSideWidth(sides, 2.0f);
    sides.Color2 = kYellow;
    sides.Alpha2 = 128;
    AddPen(sides);
    const std::vector<_FPOINT> solid = {{-100, -10, 0}, {100, 10, 0}};
    const std::vector<_FPOINT> see = {{-60, -60, 0}, {-20, 50, 0}, {70, -55, 0}};
    const std::vector<_FPOINT> banded = {{40, 60, 0}, {80, 20, 0}, {105, -60, 0}};
    AddArc(solid, 5);
    AddArc(see, 51);
    AddArc(banded, 52);
    QemPaint paint;
    BindCentred(paint, kTurn, gdi.get());
    ASSERT_EQ(paint.Draw(), 1);

    // Source over: each channel is c x a + below x (1 - a), a = 128 / 255.
    const double a = 128 / 255.0;
    auto blend = [&](QRgb c, QRgb below) {
        auto channel = [&](int top, int under) { return int(std::lround(top * a + under * (1 - a))); };
        return qRgb(channel(qRed(c), qRed(below)), channel(qGreen(c), qGreen(below)),
                    channel(qBlue(c), qBlue(below)));
    };
    auto over = [&](QRgb below) { return blend(Rgb(kArcBlue), below); };
    auto near = [](QRgb got, QRgb want) {
        return std::abs(qRed(got) - qRed(want)) <= 2 && std::abs(qGreen(got) - qGreen(want)) <= 2 &&
               std::abs(qBlue(got) - qBlue(want)) <= 2;
    };
    const std::vector<QPointF> glassLine = DevicePoints(paint, see);
    const std::vector<QPointF> redLine = DevicePoints(paint, solid);
    // The drawing object addresses pixel corners: (x, y) is the top-left
    // corner of pixel (x, y), so its lines run half a pixel up and left of
    // GDI's through the same points.
    auto onGlass = [&](size_t k, double t) { return glassLine[k] + t * (glassLine[k + 1] - glassLine[k]); };
    const QRgb white = qRgb(255, 255, 255), red = Rgb(kArcRed);
    EXPECT_PRED2(near, At(onGlass(0, 0.25)), over(white)) << "over white";
    EXPECT_PRED2(near, At(onGlass(1, 0.75)), over(white)) << "over white";
    EXPECT_PRED2(near, At(glassLine[1]), over(white)) << "the corner: blended once, not once per segment";
    // Where the lines cross: blue over red.
    QPointF crossing;
    ASSERT_EQ(
        QLineF(glassLine[1], glassLine[2])
            .intersects(QLineF(redLine[0] + QPointF(0.5, 0.5), redLine[1] + QPointF(0.5, 0.5)), &crossing),
        QLineF::BoundedIntersection);
    EXPECT_PRED2(near, At(crossing), over(red)) << "over the red line";
    EXPECT_EQ(At(redLine[0] + 0.2 * (redLine[1] - redLine[0]) + QPointF(0.5, 0.5)), red)
        << "the red line apart";
    const std::vector<QPointF> band = DevicePoints(paint, banded);
    for (size_t k = 0; k + 1 < band.size(); ++k)
        EXPECT_PRED2(near, At((band[k] + band[k + 1]) / 2), blend(Rgb(kYellow), white))
            << "the filled gap, segment " << k;

    QImage reference = WhitePicture(image_);
    {
        QPainter p(&reference);
        p.setPen(ReferencePen(kArcRed, 4, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(AtCentres(redLine));
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing object's pen: 1.5 mm + 0.1 pixel, round ends and joins.
        QPen pen(QColor(0, 0, 255, 128), 1.5 / 25.4 * 96 + 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF(QList<QPointF>(glassLine.begin(), glassLine.end())));
        // The gap: 6 pixels, flat ends, mitred corners; the side lines 4
        // pixels out through GDI.
        p.setPen(QPen(QColor(255, 255, 0, 128), 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolyline(QPolygonF(QList<QPointF>(band.begin(), band.end())));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(ReferencePen(kDarkGreen, 1, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolyline(AtCentres(Moved(band, 4)));
        p.drawPolyline(AtCentres(Moved(band, -4)));
    }
    // Fuzz 10 %: a blend rounded a little otherwise differs by under 1 %,
    // the anti-aliased edges by their coverage; a blend done twice (a
    // channel 127 becoming 63, some 25 %) or not at all (50 %) stands out.
    ExpectLike(reference, 10, 0.15, "translucent arc");
    if (!skipped_.isEmpty()) GTEST_SKIP() << skipped_.toStdString();
}

// ---- polygon centre dots ----

TEST_F(LinePictureTest, CentreDotsAreDiscsOfTheArrowSizeAtTheCentrePoints)
{
    LayerDisp disp = *layer_->GetLayerDisp(3, 0);
    disp.LDShape[3] = 1;
    layer_->SetLayerDisp(3, 0, disp);
    const ArcPen dots = PlainPen(112, kArcBlue, 0.1f);
    project_.GetSystemPalette()->AddArcPens(&dots, 1, false);
    project_.GetSystemPalette()->PolBrushes()[0].Brush.Color = kArcGreen;  // the erase colour
    struct Dot {
        _FPOINT centre;
        uint32_t flag;
        COLORREF colour;  // white: no dot
    };
    const std::vector<Dot> dotsWanted = {
        {{-70, 30, 1}, 0, kArcBlue},           // the pen's colour
        {{0, -35, 1}, 0x10000000, kArcGreen},  // erased: the erase colour
        {{65, 40, 1}, 0, kArcBlue},            // the pen's colour again
        {{40, -10, 0}, 0, kArcWhite},          // no centre point
        {{-30, -40, 1}, 0x8, kArcWhite},       // a polygon that is not drawn
    };
    for (const Dot& d : dotsWanted) {
        const _FPOINT ring[] = {{d.centre.x - 15, d.centre.y - 15, 0},
                                {d.centre.x - 15, d.centre.y + 15, 0},
                                {d.centre.x + 15, d.centre.y + 15, 0},
                                {d.centre.x + 15, d.centre.y - 15, 0},
                                {d.centre.x - 15, d.centre.y - 15, 0}};
        int32_t arc = layer_->AddArc(ring, 5, -1);
        const int32_t pol = layer_->AddPol(&arc, 1, -1, 0);
        ASSERT_GT(pol, 0);
        layer_->GetPol(pol)->CP = d.centre;
        layer_->GetPol(pol)->Flag |= d.flag;
    }
    // The dots' own pass, as the draw order runs it for the current layer
    // (a whole paint would also paint the erased polygon over).
    struct DotPaint : QemPaint {
        using QemPaint::DrawPolygonCentrePoints;
    } paint;
    BindCentred(paint, kTurn);
    paint.DrawPolygonCentrePoints(0);

    // ArrowMetric 2.5 mm: r = trunc(2.5 / 2 / 25.4 x 96 + 0.5) = 5. The box
    // (x - r, y - r, x + r + 1, y + r + 1) without an outline fills a disc
    // 2r pixels across around the top-left corner of pixel (x, y).
    const int r = int(2.5 / 2 / 25.4 * 96 + 0.5);
    ASSERT_EQ(r, 5);
    // The reference sets the pixels whose centres lie within r of that
    // corner.
    QImage reference = WhitePicture(image_);
    for (const Dot& d : dotsWanted) {
        if (d.colour == kArcWhite) continue;
        POINT c;
        paint.MapToDevice(d.centre, c);
        for (int y = c.y - r - 1; y <= c.y + r; ++y)
            for (int x = c.x - r - 1; x <= c.x + r; ++x)
                if (std::hypot(x + 0.5 - c.x, y + 0.5 - c.y) <= r) reference.setPixel(x, y, Rgb(d.colour));
    }
    for (const Dot& d : dotsWanted) {
        POINT c;
        paint.MapToDevice(d.centre, c);
        const std::string where = std::to_string(d.centre.x) + "," + std::to_string(d.centre.y);
        // The four pixels about the centre, and r - 1 out along the axes.
        for (const POINT& o :
             {POINT{0, 0}, POINT{-1, -1}, POINT{-r, 0}, POINT{r - 1, 0}, POINT{0, -r}, POINT{0, r - 1}})
            EXPECT_EQ(image_.pixel(c.x + o.x, c.y + o.y), Rgb(d.colour))
                << where << " +" << o.x << "," << o.y;
        for (const POINT& o : {POINT{r + 1, 0}, POINT{-r - 2, 0}, POINT{0, r + 1}, POINT{r - 1, r - 1}})
            EXPECT_EQ(image_.pixel(c.x + o.x, c.y + o.y), Rgb(kArcWhite))
                << where << " +" << o.x << "," << o.y;
    }
    // Fuzz 10 %: aliased discs of one colour, which match the reference
    // pixel for pixel; 5 % leaves a few rim pixels to round either way,
    // while a disc a pixel too big, too small or off its place moves more
    // than a fifth of its pixels.
    ExpectLike(reference, 10, 0.05, "centre dots");
    if (!skipped_.isEmpty()) GTEST_SKIP() << skipped_.toStdString();
}

// ---- a circle of a radius in metres ----

TEST_F(LinePictureTest, MetreCircleIsATrueCircleOfItsPixelRadius)
{
    QemDb db;
    ASSERT_TRUE(db.AddField(kFieldCircle, 0, 0));
    db.SetRecordCount(1);
    // A red one-pixel outline round a green fill, radius 40 metres. The
    // layer is in plane metres, and one map unit is one pixel here.
    ASSERT_TRUE(db.SetValueText(0, 1, QStringLiteral("0,0,255,0,65280,0,0,0,40,2")));
    double dx = 0, dy = 0;
    const _FPOINT at(20, -10, 0);
    ASSERT_TRUE(layer_->MetresToDataLength(40, &dx, &dy, &at));
    ASSERT_EQ(dx, 40);
    ASSERT_EQ(dy, 40);
    // Through the device context and through the drawing object, which
    // draws the same box anti-aliased.
    ManagerSwitches manager;
    manager->PolFill = 1;
    std::unique_ptr<ZuGdi> smooth(manager->CreateGraphics(dc_.get()));
    ASSERT_TRUE(smooth);
    struct Case {
        double turn;
        ZuGdi* gdi;
        const char* what;
    } cases[] = {
        {0, nullptr, "circle"},
        {kTurn, nullptr, "circle in a turned view"},
        {kTurn, smooth.get(), "anti-aliased circle in a turned view"},
    };
    for (const Case& k : cases) {
        const double turn = k.turn;
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint, turn, k.gdi);
        ASSERT_EQ(paint.DrawAttrCircle(1, at, &db, 0), 1) << k.what;
        POINT c;
        paint.MapToDevice(at, c);
        // Turned: the radius is the distance to the mapped corner over
        // root 2, truncated; the corner's whole pixels leave it at 39 or 40.
        POINT corner;
        paint.MapToDevice(_FPOINT(at.x + 40, at.y - 40, 0), corner);
        const int h = turn == 0 ? 40 : int(std::hypot(corner.x - c.x, corner.y - c.y) / std::sqrt(2.0));
        EXPECT_GE(h, 39);
        EXPECT_LE(h, 40);

        QImage reference = WhitePicture(image_);
        {
            QPainter p(&reference);
            // The device context's outline runs through the centres of the
            // box's edge pixels. The drawing object takes the box (x - h,
            // y - h) of 2h + 1 pixels by its corners: the same centre, the
            // outline half a pixel further out.
            p.setBrush(QColor(Rgb(kArcGreen)));
            if (k.gdi) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(QColor(Rgb(kArcRed)), 1));
                p.drawEllipse(QRectF(c.x - h, c.y - h, 2 * h + 1, 2 * h + 1));
            } else {
                p.setPen(ReferencePen(kArcRed, 1, Qt::FlatCap, Qt::MiterJoin));
                p.drawEllipse(QRectF(c.x - h + 0.5, c.y - h + 0.5, 2 * h, 2 * h));
            }
        }
        // Round in every direction: fill up to 38 pixels out, the outline
        // within a pixel of 40, white beyond 41.
        for (int n = 0; n < 16; ++n) {
            const double angle = n * 3.141592653589793 / 8;
            const QPointF u(std::cos(angle), std::sin(angle));
            const QPointF centre(c.x + 0.5, c.y + 0.5);
            EXPECT_EQ(At(centre + 37.5 * u), Rgb(kArcGreen)) << k.what << ": direction " << n;
            EXPECT_EQ(At(centre + 42.5 * u), Rgb(kArcWhite)) << k.what << ": direction " << n;
            // The outline's reddest pixel out to 41.5: red itself on the
            // device context, a blend of red on the anti-aliased surface.
            int reddest = 255;
            for (double t = 38.5; t <= 41.5; t += 0.25)
                reddest = std::min(reddest, qGreen(At(centre + t * u)));
            EXPECT_LE(reddest, k.gdi ? 160 : 0) << k.what << ": the outline in direction " << n;
        }
        // Fuzz 10 %: one colour each, the outline's steps or its
        // anti-aliased coverage rounding otherwise in places. The turned
        // box of the corners (51 by 24 pixels at 20 degrees) or a radius a
        // pixel off moves the whole rim.
        ExpectLike(reference, 10, 0.03, k.what);
    }
    if (!skipped_.isEmpty()) GTEST_SKIP() << skipped_.toStdString();
}

}  // namespace
