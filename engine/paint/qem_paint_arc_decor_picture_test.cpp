// The arc painter's decorations painted offscreen in a turned view -- vertex
// marks, default heads, attribute arrows and label-point dots -- compared
// with a picture plain QPainter draws from device points the test computes
// (ImageMagick's compare); and text written along a bent line and moved to
// either side of a straight one, each character's ink probed at its
// distance along the line.

#include <array>
#include <cmath>
#include <vector>

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_arrow_record.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/arc_layer.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/testing/picture_compare.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr COLORREF kGreen = 0x00FF00, kBlack = 0x000000, kBlue = 0xFF0000, kMagenta = 0xFF00FF,
                   kYellow = 0x00FFFF, kCyan = 0xFFFF00, kRed = 0x0000FF;
// Frame pen 131 in this grey: each channel plus 126 (modulo 256) gives blue.
constexpr COLORREF kFrameSource = 0x818282;
// The decoration pens: 0.5 mm, two pixels at 96 dpi.
constexpr float kPenMm = 0.5f;
constexpr int kPenPixels = 2;
constexpr double kStrokeShift = 0.5 - 1.0 / 64;

using paint_testing::Rgb;

using paint_testing::PlainPen;

ArcArrowEntry Glyph(int kind, COLORREF colour, float sizeMm, float offsetMm = 0)
{
    ArcArrowEntry e;
    e.lineWidth = kPenMm;
    e.kind = kind;
    e.colour = colour;
    e.size = sizeMm;
    e.offset = offsetMm;
    e.sizeFixed = 1;
    return e;
}

QColor Colour(COLORREF c) { return QColor(Rgb(c)); }
QPoint Truncated(double x, double y) { return QPoint(int(x), int(y)); }
QPoint Rounded(double x, double y) { return QPoint(int(std::lround(x)), int(std::lround(y))); }

// The reference painter. The pens are two pixels wide, round-ended, their
// strokes through the pixel centres of the whole points, a hair off the
// half as the device takes them (so that ties at the round ends fall the
// same way); one-pixel lines follow the device's own stepping rules, which
// are not this test's business. A GDI area without an outline covers the pixels whose centres
// lie inside it, as an aliased Qt fill does; a GDI ellipse without an
// outline fills its box less the right and bottom pixels.
class Reference {
public:
    explicit Reference(QSize size) : image_(size, QImage::Format_RGB32) { image_.fill(Qt::white); }
    void Line(QPoint a, QPoint b, COLORREF c)
    {
        QPainter p(&image_);
        p.setPen(QPen(Colour(c), kPenPixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF centre(kStrokeShift, kStrokeShift);
        p.drawLine(QPointF(a) + centre, QPointF(b) + centre);
    }
    void Fill(const QPolygon& area, COLORREF c)
    {
        QPainter p(&image_);
        p.setPen(Qt::NoPen);
        p.setBrush(Colour(c));
        p.drawPolygon(QPolygonF(area));
    }
    // The filled GDI ellipse of the corners (x - r, y - r), (x + r + 1, y + r + 1).
    void Disc(QPoint centre, int r, COLORREF c)
    {
        QPainter p(&image_);
        // As a path: Qt's own aliased ellipses take their box a pixel short.
        QPainterPath disc;
        disc.addEllipse(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r));
        p.fillPath(disc, Colour(c));
    }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

// Decorations only (the lines themselves are off): vertex marks in green
// (pen 111), default heads and dots in black (pen 112), the frame colour
// blue, the erase brush white; an arrow field beside the render key.
class ArcDecorPictureTest : public paint_testing::ArcLayerTest {
protected:
    ArcDecorPictureTest() : ArcLayerTest(240, 160) {}
    void SetUp() override
    {
        ArcLayerTest::SetUp();
        DispModeParams& mode = *project_.GetDispMode()->GetParams();
        mode.Foreground.ArcVertex = mode.Foreground.ArcArrow = 1;
        LayerDisp disp = *layer_->GetLayerDisp(1, 0);
        disp.LDShape[0] = 0;
        disp.LDShape[1] = disp.LDShape[2] = disp.LDShape[3] = 1;
        layer_->SetLayerDisp(1, 0, disp);
        const ArcPen system[] = {PlainPen(111, kGreen, kPenMm), PlainPen(112, kBlack, kPenMm),
                                 PlainPen(131, kFrameSource, kPenMm)};
        project_.GetSystemPalette()->AddArcPens(system, 3, false);
        QemDb* db = layer_->GetElmDb(1);
        field_ = db->GetFieldCount();
        ASSERT_TRUE(db->AddField(kFieldArcArrow, 0, 0));
        db->GetField(field_)->DispKeyF = db->GetField(field_)->DispKeyB = 1;
    }
    int32_t Add(const std::vector<_FPOINT>& points) { return AddArc(points, 0); }
    void SetArrows(int32_t arc, const ArcArrowEntry& start, const ArcArrowEntry& middle,
                   const ArcArrowEntry& end)
    {
        ArcArrowRecord r;
        r.size = int32_t(sizeof r);
        r.entries[0] = start;
        r.entries[1] = middle;
        r.entries[2] = end;
        layer_->GetElmDb(1)->SetValue(field_, arc, &r, 0, int32_t(sizeof r));
    }

    int32_t field_ = -1;
};

// The head of an arrow glyph for the segment S to T (device doubles):
// T truncated, the barbs T - HA and T - HB rounded, HA and HB the truncated
// direction turned by 20 degrees either way and scaled to `size`; a shift
// moves both points back along the segment by its truncated share.
struct GlyphHead {
    QPoint tip, a, b;
};
GlyphHead WideHead(double size, QPointF s, QPointF t, double shift)
{
    if (shift != 0) {
        const double len = std::hypot(t.x() - s.x(), t.y() - s.y());
        const QPointF m(std::trunc(shift * (s.x() - t.x()) / len), std::trunc(shift * (s.y() - t.y()) / len));
        s += m, t += m;
    }
    const double dx = std::trunc(t.x() - s.x()), dy = std::trunc(t.y() - s.y());
    const double k = size / std::sqrt(dx * dx + dy * dy + 1), c = 0.9396, sn = 0.342;
    const QPointF ha((dx * c - dy * sn) * k, (dx * sn + dy * c) * k);
    const QPointF hb((dx * c + dy * sn) * k, (-dx * sn + dy * c) * k);
    return {Truncated(t.x(), t.y()), Rounded(t.x() - ha.x(), t.y() - ha.y()),
            Rounded(t.x() - hb.x(), t.y() - hb.y())};
}

TEST_F(ArcDecorPictureTest, MarksHeadsArrowsAndDotsMatchPlainQPainter)
{
    // A bent arc and a two-vertex one with default heads, one with
    // attribute arrows at its three places and one with an end disc.
    const std::vector<_FPOINT> bent = {{-100, 50, 0}, {-60, 10, 0}, {-20, 40, 0}, {10, 5, 0}};
    const std::vector<_FPOINT> two = {{30, 60, 0}, {95, 20, 0}};
    const std::vector<_FPOINT> arrowed = {{-90, -55, 0}, {-30, -20, 0}, {30, -50, 0}, {90, -15, 0}};
    const std::vector<_FPOINT> circled = {{20, 5, 0}, {60, -5, 0}, {100, 5, 0}};
    Add(bent);
    Add(two);
    const int32_t arrowArc = Add(arrowed), circleArc = Add(circled);
    // The arrowed arc's label point placed on its second segment.
    ASSERT_EQ(layer_->PlaceArcCP(arrowArc, _FPOINT(5, -37.5, 0)), 1);
    // Start: a filled head of 3 mm; middle: a pair of 2.5 mm heads meeting at
    // the label point; end: an open head of 4 mm moved back 1 mm.
    SetArrows(arrowArc, Glyph(2, kMagenta, 3), Glyph(2, kYellow, 2.5f), Glyph(1, kBlue, 4, 1));
    // A record with only an end disc (kind 39) of 3 mm.
    SetArrows(circleArc, ArcArrowEntry{}, ArcArrowEntry{}, Glyph(39, kCyan, 3));

    struct Case {
        int pattern;  // VertexPattern and ArrowPattern
        const char* what;
    } cases[] = {{0, "plain"}, {1, "framed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project_.GetSysEnv()->VertexPattern = project_.GetSysEnv()->ArrowPattern = c.pattern;
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint, 20 * kPi / 180);
        ASSERT_EQ(paint.Draw(), 1);

        const double dpi = 96;
        const int K = int(2.5 / 2 / 25.4 * dpi + 0.5);  // the marks' half size: 5
        const int A = int(2.5 / 25.4 * dpi + 0.5);      // the default barb: 9
        const int r = int(2.5 / 2 / 25.4 * dpi + 0.5);  // the dots' radius: 5
        ASSERT_EQ(K, 5);
        ASSERT_EQ(A, 9);
        const COLORREF frame = kBlue;
        auto device = [&](const _FPOINT& m) {
            POINT d{};
            paint.MapToDevice(m, d);
            return d;
        };
        auto deviceF = [&](const _FPOINT& m) {
            _FPOINT d;
            paint.MapToDeviceF(m, d);
            return QPointF(d.x, d.y);
        };
        // A stroke framed one pixel to each side in the frame colour first.
        Reference ref(image_.size());
        auto stroke = [&](QPoint a, QPoint b, COLORREF colour) {
            if (c.pattern)
                for (const QPoint o : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
                    ref.Line(a + o, b + o, frame);
            ref.Line(a, b, colour);
        };

        // Vertex marks on the inner vertices: the framed ones mark by mark,
        // the plain ones all in one path.
        for (const auto* arc : {&bent, &two, &arrowed, &circled})
            for (size_t i = 1; i + 1 < arc->size(); ++i) {
                const POINT v = device((*arc)[i]);
                const QPoint p(v.x, v.y);
                auto cross = [&](QPoint o, COLORREF colour) {
                    ref.Line(p + o + QPoint(-K, -K), p + o + QPoint(K + 1, K + 1), colour);
                    ref.Line(p + o + QPoint(-K, K), p + o + QPoint(K + 1, -K - 1), colour);
                };
                // A framed cross: four copies moved a pixel each way first.
                if (c.pattern)
                    for (const QPoint o : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
                        cross(o, frame);
                cross(QPoint(0, 0), kGreen);
            }
        // Arrows, arc by arc. Default heads: barbs of 1.3 A at 20 degrees
        // either side of the end segment as it runs on the screen.
        std::vector<QPoint> barbMiddles;
        auto defaultHead = [&](const std::vector<_FPOINT>& arc) {
            const POINT e = device(arc.back());
            const QPointF ef = deviceF(arc.back()), bf = deviceF(arc[arc.size() - 2]);
            const double dx = ef.x() - bf.x(), dy = ef.y() - bf.y();
            const double k = A / std::hypot(dx, dy) * 1.3;
            const QPoint barbs[2] = {
                Truncated((dx * 0.9396 - dy * 0.342) * k, (dx * 0.342 + dy * 0.9396) * k),
                Truncated((dx * 0.9396 + dy * 0.342) * k, (-dx * 0.342 + dy * 0.9396) * k)};
            for (const QPoint& b : barbs) {
                stroke(QPoint(e.x, e.y), QPoint(e.x, e.y) - b, kBlack);
                barbMiddles.push_back(QPoint(e.x, e.y) - b / 2);
            }
        };
        defaultHead(bent);
        defaultHead(two);
        {
            const double px = dpi / 25.4;
            const QPointF p0 = deviceF(arrowed[0]), p1 = deviceF(arrowed[1]);
            const GlyphHead start = WideHead(3 * px, p1, p0, 0);
            ref.Fill(QPolygon({start.tip, start.a, start.b}), kMagenta);
            const QPointF cp = deviceF(_FPOINT(5, -37.5, 0)), s0 = deviceF(arrowed[1]),
                          s1 = deviceF(arrowed[2]);
            for (const QPointF& from : {s0, s1}) {
                const GlyphHead m = WideHead(2.5 * px, from, cp, 0);
                ref.Fill(QPolygon({m.tip, m.a, m.b}), kYellow);
            }
            const QPointF e = deviceF(arrowed[3]), b = deviceF(arrowed[2]);
            const GlyphHead end = WideHead(4 * px, b, e, 1 * px);
            ref.Line(end.tip, end.a, kBlue);
            ref.Line(end.tip, end.b, kBlue);
        }
        {
            const QPointF t = deviceF(circled.back());
            ref.Disc(Truncated(t.x(), t.y()), int(std::lround(3 / 25.4 * dpi / 2)), kCyan);
        }
        // Dots at the label points: the middle by length, or the placed one.
        for (const auto* arc : {&bent, &two, &arrowed, &circled}) {
            _FPOINT at = (*arc)[0];
            if (arc == &arrowed) {
                at = _FPOINT(5, -37.5, 0);
            } else {
                double total = 0;
                for (size_t i = 0; i + 1 < arc->size(); ++i)
                    total += std::hypot((*arc)[i + 1].x - (*arc)[i].x, (*arc)[i + 1].y - (*arc)[i].y);
                double rest = total / 2;
                for (size_t i = 0; i + 1 < arc->size(); ++i) {
                    const _FPOINT &a = (*arc)[i], &b = (*arc)[i + 1];
                    const double l = std::hypot(b.x - a.x, b.y - a.y);
                    if (rest < l) {
                        at = _FPOINT(a.x + (b.x - a.x) * rest / l, a.y + (b.y - a.y) * rest / l, 0);
                        break;
                    }
                    rest -= l;
                }
            }
            const POINT d = device(at);
            ref.Disc(QPoint(d.x, d.y), r, kBlack);
        }

        // Probes: a mark's arm, the middles of the default barbs (a head laid
        // out along the map's axes stands 20 degrees askew here) and a dot's
        // middle in their colours.
        const POINT v = device(bent[1]);
        EXPECT_EQ(image_.pixel(v.x - 3, v.y - 3), Rgb(kGreen));
        for (const QPoint& m : barbMiddles) EXPECT_EQ(image_.pixel(m), Rgb(kBlack)) << m.x() << "," << m.y();
        const POINT dot = device(_FPOINT(5, -37.5, 0));
        EXPECT_EQ(image_.pixel(dot.x, dot.y), Rgb(kBlack));

        // Both pictures are aliased and in exact colours, any two of which
        // lie more than 40% apart: a fuzz of 5% counts the pixels of another
        // colour, not shades.
        const paint_testing::PictureDiff diff = paint_testing::ComparePictures(image_, ref.Image(), 5);
        if (diff.missing) GTEST_SKIP() << diff.error.toStdString();
        ASSERT_TRUE(diff.error.isEmpty()) << diff.error.toStdString();
        const int ink = paint_testing::InkPixels(ref.Image());
        // The two agree pixel for pixel; 1% leaves a rasteriser its ties,
        // while a cross, a head or a dot left out, turned or a pixel off
        // differs by 2% or more.
        EXPECT_LE(diff.differing, ink * 0.01) << diff.differing << " of " << ink << " ink pixels differ";
    }
}

// ---- text along a bent line ----

// The weighted ink of one character: its mass, centre and second moments.
struct Ink {
    double mass = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    void Add(double x, double y, double w)
    {
        mass += w, sx += w * x, sy += w * y;
        sxx += w * x * x, sxy += w * x * y, syy += w * y * y;
    }
    QPointF Centre() const { return QPointF(sx / mass, sy / mass); }
    // The covariance (xx, xy, yy) about the centre.
    std::array<double, 3> Spread() const
    {
        const QPointF c = Centre();
        return {sxx / mass - c.x() * c.x(), sxy / mass - c.x() * c.y(), syy / mass - c.y() * c.y()};
    }
};

// Red text on white: the ink of a pixel is how far its green has fallen.
double InkOf(QRgb c) { return (255 - qGreen(c)) / 255.0; }

class TextAlongPictureTest : public paint_testing::PaintTest {
protected:
    TextAlongPictureTest() : PaintTest(320, 200) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        AddCurrentLayer(QStringLiteral("Routes"));
    }
    // A label font of 20 pixels once the text follows the layer's
    // reference scale, in a Windows face the substitution gives to IPA
    // Gothic.
    LOGFONTW Font(const QemPaint& paint) const
    {
        LOGFONTW font{};
        font.lfHeight = int32_t(std::lround(-20 * paint.GetTextScale() / paint.GetLayerScaleDenomi()));
        SetLogFontFaceName(font, QStringLiteral("ＭＳ ゴシック"));
        return font;
    }
    std::vector<QPointF> Device(const QemPaint& paint, const std::vector<_FPOINT>& line) const
    {
        std::vector<QPointF> d;
        for (const _FPOINT& m : line) {
            _FPOINT v;
            paint.MapToDeviceF(m, v);
            d.emplace_back(v.x, v.y);
        }
        return d;
    }
    // The pitch is the whole text's width shared out in whole pixels, the
    // cell as high as the font's ascent and descent.
    static int Pitch(const QFontMetricsF& fm, const QString& text)
    {
        return int(std::lround(fm.horizontalAdvance(text))) / int(text.size());
    }
    static int Cell(const QFontMetricsF& fm) { return int(std::lround(fm.ascent() + fm.descent())); }
    // The picture holds `text` along the device polyline `d`, spaced by
    // `spacing`, in `qfont`.
    void ExpectCharactersAlong(const std::vector<QPointF>& d, const QString& text, double spacing,
                               const QFont& qfont)
    {
        const int n = int(text.size());
        const QFontMetricsF fm(qfont);
        const int cw = Pitch(fm, text), ch = Cell(fm);
        const double step = (1 + spacing) * cw;
        ASSERT_GT(cw, 10);
        // Each character's place on the line: its distance from the middle,
        // its point and its segment's direction.
        double total = 0;
        for (size_t k = 0; k + 1 < d.size(); ++k) total += QLineF(d[k], d[k + 1]).length();
        ASSERT_GT(total, (n - 1) * step + cw) << "the text fits: no compressed step";
        struct Place {
            QPointF at;
            double angle;  // radians, counter-clockwise on the screen
        };
        std::vector<Place> places;
        for (int i = 0; i < n; ++i) {
            double rest = total / 2 + (i - (n - 1) / 2.0) * step;
            for (size_t k = 0; k + 1 < d.size(); ++k) {
                const double l = QLineF(d[k], d[k + 1]).length();
                if (rest <= l) {
                    const QPointF at = d[k] + (d[k + 1] - d[k]) * (rest / l);
                    places.push_back({at, -std::atan2(d[k + 1].y() - d[k].y(), d[k + 1].x() - d[k].x())});
                    break;
                }
                rest -= l;
            }
        }
        ASSERT_EQ(int(places.size()), n);

        // Each glyph alone, drawn by plain QPainter where the rules put it: the
        // glyph box, the pitch wide and 0.9 of the cell high, centred on the
        // place and turned with the glyph, its top left corner truncated to
        // whole pixels; the glyph's cell hangs from that corner, turned about it.
        std::vector<Ink> wanted(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const Place& at = places[size_t(i)];
            const double c = std::cos(at.angle), sn = std::sin(at.angle);
            const QPointF half((cw * c + 0.9 * ch * sn) / 2, (-cw * sn + 0.9 * ch * c) / 2);
            QImage glyph(image_.size(), QImage::Format_RGB32);
            glyph.fill(Qt::white);
            {
                QPainter p(&glyph);
                p.translate(int(at.at.x() - half.x()), int(at.at.y() - half.y()));
                p.rotate(-at.angle * 180 / kPi);
                p.setFont(qfont);
                p.setPen(Colour(kRed));
                p.drawText(QPointF(0, fm.ascent()), text.mid(i, 1));
            }
            for (int y = 0; y < glyph.height(); ++y)
                for (int x = 0; x < glyph.width(); ++x)
                    if (const double w = InkOf(glyph.pixel(x, y)); w > 0)
                        wanted[size_t(i)].Add(x + 0.5, y + 0.5, w);
            ASSERT_GT(wanted[size_t(i)].mass, 10) << "glyph " << i;
        }

        // The ink of the painted picture, each pixel given to the nearest place.
        std::vector<Ink> drawn(static_cast<size_t>(n));
        double farthest = 0;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x) {
                const double w = InkOf(image_.pixel(x, y));
                if (w <= 0) continue;
                const QPointF q(x + 0.5, y + 0.5);
                size_t best = 0;
                for (size_t i = 1; i < places.size(); ++i)
                    if (QLineF(q, places[i].at).length() < QLineF(q, places[best].at).length()) best = i;
                farthest = std::max(farthest, QLineF(q, places[best].at).length());
                drawn[best].Add(q.x(), q.y(), w);
            }
        EXPECT_LT(farthest, 0.8 * ch) << "ink far from every character";

        // Each character's ink where its glyph alone puts it, as much of it,
        // and spread the same way (a glyph turned otherwise spreads otherwise).
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const Ink& want = wanted[size_t(i)];
            const Ink& got = drawn[size_t(i)];
            EXPECT_NEAR(got.mass, want.mass, 0.05 * want.mass);
            EXPECT_LT(QLineF(got.Centre(), want.Centre()).length(), 0.25)
                << "ink at " << got.Centre().x() << "," << got.Centre().y() << ", wanted "
                << want.Centre().x() << "," << want.Centre().y();
            const auto [wxx, wxy, wyy] = want.Spread();
            const auto [gxx, gxy, gyy] = got.Spread();
            const double off = std::sqrt((gxx - wxx) * (gxx - wxx) + 2 * (gxy - wxy) * (gxy - wxy) +
                                         (gyy - wyy) * (gyy - wyy));
            const double size = std::sqrt(wxx * wxx + 2 * wxy * wxy + wyy * wyy);
            EXPECT_LT(off, 0.05 * size)
                << "the glyph's spread, turned by " << places[size_t(i)].angle * 180 / kPi;
        }
    }
};

TEST_F(TextAlongPictureTest, EachCharacterStandsAtItsDistanceAlongTheLine)
{
    QemPaint paint;
    BindCentred(paint);
    ASSERT_EQ(paint.Draw(), 1);
    ASSERT_GT(paint.GetLayerScaleDenomi(), 0);
    dc_->SetTextColor(kRed);
    const QString text = QStringLiteral("フェリー航路");
    // Up, along and down: the middle and four characters on the flat part,
    // one character on each slope.
    const std::vector<_FPOINT> line = {{-140, -50, 0}, {-60, 30, 0}, {50, 30, 0}, {140, -50, 0}};
    ASSERT_EQ(paint.DrawTextAlongLine(line.data(), int(line.size()), text, ElmStyleCache{}, 0.5, 0, QString(),
                                      nullptr, 0, Font(paint)),
              1);
    const QFont qfont = MapLogFont(paint.GetLabelLogFont()).font;
    if (QFontInfo(qfont).family() != QStringLiteral("IPAGothic"))
        GTEST_SKIP() << "IPA Gothic is not installed (package fonts-ipafont-gothic)";
    EXPECT_EQ(paint.GetLabelLogFont().lfHeight, -20);
    ExpectCharactersAlong(Device(paint, line), text, 0.5, qfont);
}

TEST_F(TextAlongPictureTest, SidesMoveTheTextOffTheLine)
{
    // A sloped line; "L" (in either case) moves the text to its left on the
    // screen by half the cell and the offset, "R" to its right, any other
    // position leaves it on the line.
    const std::vector<_FPOINT> line = {{-130, -45, 0}, {130, 45, 0}};
    const double offsetMm = 1;
    struct Case {
        const char* position;
        int side;  // +1 left, -1 right, 0 on the line
    } cases[] = {{"L", 1}, {"l", 1}, {"R", -1}, {"", 0}, {"M", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint);
        ASSERT_EQ(paint.Draw(), 1);
        dc_->SetTextColor(kRed);
        const QString text = QStringLiteral("航路");
        ASSERT_EQ(paint.DrawTextAlongLine(line.data(), int(line.size()), text, ElmStyleCache{}, 0.2, offsetMm,
                                          QString::fromLatin1(c.position), nullptr, 0, Font(paint)),
                  1);
        const QFont qfont = MapLogFont(paint.GetLabelLogFont()).font;
        if (QFontInfo(qfont).family() != QStringLiteral("IPAGothic"))
            GTEST_SKIP() << "IPA Gothic is not installed (package fonts-ipafont-gothic)";
        // The line moved by whole pixels along its left normal, (uy, -ux)
        // on a screen whose y runs down.
        const QFontMetricsF fm(qfont);
        const double dpi = 96;
        const double shift = std::trunc(Cell(fm) / 2.0 + offsetMm / 25.4 * dpi);
        std::vector<QPointF> d = Device(paint, line);
        const QPointF u = (d[1] - d[0]) / QLineF(d[0], d[1]).length();
        for (QPointF& p : d) p += c.side * shift * QPointF(u.y(), -u.x());
        ExpectCharactersAlong(d, text, 0.2, qfont);
    }
}

}  // namespace
