// The application painter's overlays, judged on the painted pixels: a plane
// chart at one metre to the pixel, so ground offsets in metres read
// directly as pixels.

#include <QtGui/QPainter>
#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/testing/shell_sandbox.h"
#include "app/shell/testing/text_contrast.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool IsWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }

// Mostly red (a red 0x0000FF drawn at any alpha over white).
bool IsReddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < qRed(c) - 40 && qGreen(c) < qRed(c) - 40; }

class OverlayPaint {
public:
    // The scale that makes one pixel one metre at dpi.
    static double MetreScale(int dpi) { return dpi / 0.0254; }

    OverlayPaint(int width, int height, int dpi, bool gdiplus, double rotationDeg = 0)
        : width_(width), height_(height), dpi_(dpi)
    {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        layer_ = new QemLayer;
        layer_->SetTitle(QStringLiteral("chart"));
        CoordInfoRecord r = layer_->Rec();
        r.Type = CoordInfo::kPlane;
        r.JGD = 1;
        r.RectKei = 9;
        r.RectScaleDenomi = 25000;
        r.RectQP[0] = {-100000, -100000};
        r.RectQP[1] = {-100000, 100000};
        r.RectQP[2] = {100000, 100000};
        r.RectQP[3] = {100000, -100000};
        layer_->SetRecord(r);
        project_.AttachLayer(layer_);
        project_.SetCurLayer(layer_->GetId(), 0);
        image_ = QImage(width, height, QImage::Format_RGB32);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_, dpi);
        if (gdiplus) {
            ZuGdiManager::GetInstance()->Start();
            gdi_.reset(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
        }
        Bind(rotationDeg);
    }
    // The painter over the whole image, the view centred on (0, 0).
    void Bind(double rotationDeg = 0)
    {
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(gdi_.get(), dc_.get(), &project_, &view, &device, &device, rotationDeg * kPi / 180,
                         dpi_, MetreScale(dpi_));
        paint.SetupCurLayerTransform();
    }
    ~OverlayPaint()
    {
        gdi_.reset();
        dc_.reset();
        if (ZuGdiManager::GetInstance()->IsRunning()) ZuGdiManager::GetInstance()->Stop();
        QemBase::SetProjectLookup(nullptr);
    }
    // Device pixel of a map point.
    QPoint At(double x, double y)
    {
        POINT p;
        EXPECT_TRUE(paint.MapToDevice(_FPOINT(x, y), p));
        return QPoint(p.x, p.y);
    }
    QRgb Pixel(QPoint p)
    {
        if (gdi_) gdi_->Flush();
        return image_.pixel(p);
    }
    // Pixels in a box around p that are not white.
    int InkNear(QPoint p, int half)
    {
        if (gdi_) gdi_->Flush();
        int n = 0;
        for (int y = p.y() - half; y <= p.y() + half; ++y)
            for (int x = p.x() - half; x <= p.x() + half; ++x)
                if (image_.rect().contains(x, y)) n += !IsWhite(image_.pixel(x, y));
        return n;
    }
    bool AnyNear(QPoint p, int half, bool (*test)(QRgb))
    {
        if (gdi_) gdi_->Flush();
        for (int y = p.y() - half; y <= p.y() + half; ++y)
            for (int x = p.x() - half; x <= p.x() + half; ++x)
                if (image_.rect().contains(x, y) && test(image_.pixel(x, y))) return true;
        return false;
    }

    ShellSandbox sandbox_;
    int width_, height_, dpi_;
    QemMgr project_{1};
    QemLayer* layer_ = nullptr;
    QImage image_;
    std::unique_ptr<CDC> dc_;
    std::unique_ptr<ZuGdi> gdi_;
    Kiv2QemPaint paint;
};

// ---- routes ----

OverlayRoutes OneRoute(std::vector<_FPOINT> points, COLORREF colour, int alpha, int followed)
{
    OverlayRoutes r;
    OverlayRoute route;
    route.valid = 1;
    route.lineColor = colour;
    route.lineAlpha = alpha;
    route.lineWidth = 1;
    route.name = QStringLiteral("R");
    int n = 0;
    for (const _FPOINT& p : points) {
        OverlayWayPoint w;
        w.valid = 1;
        w.pos = p;
        w.name = QStringLiteral("WP%1").arg(++n);
        r.wayPoints.push_back(w);
        route.wayPoints.push_back(n);
    }
    r.routes.push_back(route);
    r.navRoute = followed;
    return r;
}

TEST(RouteOverlay, ChevronSitsOnTheVisiblePartOfALegAndNamesItsOffScreenEnd)
{
    // A leg from inside the window to far beyond its right edge.
    OverlayPaint o(400, 300, 96, true);
    const OverlayRoutes routes = OneRoute({_FPOINT(-150, 0), _FPOINT(2000, 0)}, 0x0000FF, 255, -1);
    o.paint.Routes = &routes;
    o.paint.DrawRoutes();
    const QPoint a = o.At(-150, 0);
    const int mx = (a.x() + 400) / 2;
    // The chevron opens backwards: its arms lie behind the visible middle.
    const double leg = 3 / 25.4 * 96 * 1.3;
    for (int side : {-1, 1}) {
        const QPoint arm(int(mx - 0.7 * leg * 0.9396), int(a.y() + side * 0.7 * leg * 0.342));
        EXPECT_TRUE(o.AnyNear(arm, 1, IsReddish)) << side;
    }
    // Nothing ahead of it off the line, where a chevron of the whole leg would not be either.
    EXPECT_FALSE(o.AnyNear(QPoint(int(mx + 0.7 * leg), int(a.y() - 0.7 * leg * 0.342)), 1, IsReddish));
    // The far waypoint's name ahead of the chevron, in the day's text colour.
    EXPECT_GT(o.InkNear(QPoint(int(mx + leg + 4 + 10), a.y() + 4 + 6), 8), 5);
    // The first waypoint has its ring (not followed: orange, 1 px, radius 7).
    EXPECT_FALSE(IsWhite(o.Pixel(QPoint(a.x(), a.y() - 7))));
    EXPECT_TRUE(IsWhite(o.Pixel(QPoint(a.x(), a.y() - 11))));
}

TEST(RouteOverlay, FollowedRouteHasACorridorAndArrivalCircles)
{
    const QString env = QStringLiteral("SystemEnvMgr");
    struct Case {
        int lineAlpha;
        bool night;
    } cases[] = {{0, false}, {200, false}, {200, true}};
    for (const Case& c : cases) {
        OverlayPaint o(400, 400, 96, true);
        ZuProfile::WriteInt(env, QStringLiteral("ArrivalRadialDisp"), 0);
        o.paint.NightMode = c.night ? 1 : 0;
        const OverlayRoutes routes = OneRoute({_FPOINT(-150, 0), _FPOINT(150, 0)}, 0x0000FF, c.lineAlpha, 0);
        o.paint.Routes = &routes;
        o.paint.DrawRoutes();
        // Corridor of 0.1 NM: 92.6 m each side of the line, red at half
        // the route's alpha (128 when the route's alpha is 0).
        const QRgb inside = o.Pixel(o.At(-60, 60));
        EXPECT_TRUE(IsWhite(o.Pixel(o.At(-60, 110))));
        const int alpha = c.lineAlpha == 0 ? 128 : c.lineAlpha / 2;
        EXPECT_NEAR(qGreen(inside), 255 - alpha, 3);
        EXPECT_EQ(qRed(inside), 255);
        // Followed waypoints: a 3 px ring of red (dark red by night) at radius 7.
        const QPoint w = o.At(150, 0);
        const QRgb ring = o.Pixel(QPoint(w.x(), w.y() + 7));
        if (c.night)
            EXPECT_LT(qRed(ring), 230);
        else
            EXPECT_GT(qRed(ring), qGreen(ring) + 60);
    }
    // Arrival circles of 0.1 NM (185.2 m) round the followed route's waypoints.
    OverlayPaint o(400, 400, 96, true);
    ZuProfile::WriteInt(env, QStringLiteral("ArrivalRadialDisp"), 1);
    ZuProfile::WriteDouble(env, QStringLiteral("ArrivalRadial"), 0.1);
    const OverlayRoutes routes = OneRoute({_FPOINT(-150, 0), _FPOINT(150, 0)}, 0x0000FF, 255, 0);
    o.paint.Routes = &routes;
    o.paint.DrawRoutes();
    const QRgb grey = o.Pixel(o.At(150, -150));
    EXPECT_FALSE(IsWhite(grey));
    EXPECT_NEAR(qRed(grey), qBlue(grey), 2);
    EXPECT_TRUE(IsWhite(o.Pixel(o.At(150, -195))));
}

TEST(RouteOverlay, WaypointOfAnInvalidRouteGetsNoRing)
{
    OverlayPaint o(300, 300, 96, true);
    OverlayRoutes routes = OneRoute({_FPOINT(0, 0), _FPOINT(50, 0)}, 0x0000FF, 255, -1);
    routes.routes[0].valid = 0;
    o.paint.Routes = &routes;
    o.paint.DrawRoutes();
    EXPECT_EQ(o.InkNear(o.At(0, 0), 12), 0);
}

// Paper (300 dpi), the print preview (a page drawn small, 30 dpi) and the
// screen draw the waypoint ring and a mark's ring at one size in inches:
// fixed pixels made them dots on paper and blots in the preview.
TEST(RouteOverlay, WaypointAndMarkRingsKeepTheirSizeAtEveryResolution)
{
    for (int dpi : {30, 96, 300}) {
        SCOPED_TRACE(dpi);
        OverlayPaint o(400 * dpi / 96 + 40, 300 * dpi / 96 + 40, dpi, true);
        const double k = dpi / 96.0;
        // Ink at the symbol's radius of screen pixels; none beyond it, where
        // a ring of fixed pixels lay in the preview (small dpi).
        auto check = [&](QPoint at, double screenRadius) {
            const int r = int(std::lround(screenRadius * k));
            EXPECT_GT(o.InkNear(QPoint(at.x(), at.y() + r), 1), 0) << screenRadius;
            EXPECT_GT(o.InkNear(QPoint(at.x(), at.y() - r), 1), 0) << screenRadius;
            const int beyond = dpi < 96 ? int(screenRadius) + 1 : int(std::ceil(1.6 * r)) + 1;
            EXPECT_EQ(o.InkNear(QPoint(at.x(), at.y() + beyond), 0), 0) << screenRadius;
        };
        // One metre a pixel: points k * n metres apart are n screen pixels apart.
        const OverlayRoutes routes = OneRoute({_FPOINT(-100 * k, 0), _FPOINT(100 * k, 0)}, 0x0000FF, 255, -1);
        o.paint.Routes = &routes;
        o.paint.DrawRoutes();
        check(o.At(100 * k, 0), 7);
        std::vector<OverlayUserMark> marks(1);
        marks[0].valid = 1, marks[0].symbol = 99, marks[0].x = -100 * k, marks[0].y = -60 * k;
        o.paint.UserMarkArray = &marks;
        o.paint.DrawUserMarks();
        check(o.At(-100 * k, -60 * k), 4);
    }
}

// ---- light sectors ----

TEST(LightSectors, EntriesOfTheSectorText)
{
    std::vector<Kiv2QemPaint::LightSector> s;
    EXPECT_EQ(Kiv2QemPaint::ParseLightSectors(QStringLiteral("01350010"), s), 1);
    EXPECT_EQ(s[0].code, 1);
    EXPECT_DOUBLE_EQ(s[0].u, -80);
    EXPECT_DOUBLE_EQ(s[0].v, 260);
    EXPECT_DOUBLE_EQ(s[0].sweep, 20);
    EXPECT_EQ(Kiv2QemPaint::ParseLightSectors(QStringLiteral("03000360"), s), 1);
    EXPECT_DOUBLE_EQ(s[0].sweep, 360);
    // 12 characters: one entry, the rest ignored; at most 15 entries.
    EXPECT_EQ(Kiv2QemPaint::ParseLightSectors(QStringLiteral("021202400112"), s), 1);
    EXPECT_EQ(Kiv2QemPaint::ParseLightSectors(QString(20 * 8, u'1'), s), 15);
    // Damaged entries are not drawn: signs, blanks, bearings beyond 360.
    EXPECT_EQ(Kiv2QemPaint::ParseLightSectors(QStringLiteral("02-20+30021 0 20002999000"), s), 0);
    EXPECT_EQ(Kiv2QemPaint::LightColor(2, 0), 0x0000FFu);
    EXPECT_EQ(Kiv2QemPaint::LightColor(2, 1), 0x000055u);
    EXPECT_EQ(Kiv2QemPaint::LightColor(1, 0), 0x00FF00u);
    EXPECT_EQ(Kiv2QemPaint::LightColor(9, 0), 0x80FFFFu);
}

class LightSectorPaint : public ::testing::TestWithParam<std::tuple<bool, double, int>> {};

// A red sector 120-240 (lit towards the north, seen from seaward from the
// south) turns with the chart, with and without anti-aliasing, at 96 and
// 192 dpi.
TEST_P(LightSectorPaint, SectorsLieInTheirLitDirectionsAndTurnWithTheChart)
{
    const auto [gdiplus, rotation, dpi] = GetParam();
    OverlayPaint o(400 * dpi / 96, 400 * dpi / 96, dpi, gdiplus, rotation);
    o.project_.SetKeyPairInt(QStringLiteral("灯台明弧"), 1);
    auto* db = new QemDb;
    db->AddField(kFieldString, 0, 64);
    db->GetField(0)->SetName(QStringLiteral("明弧／分弧"));
    db->AddField(kFieldInteger, 0, 0);
    db->GetField(1)->SetName(QStringLiteral("形状分類"));
    db->AddField(kFieldInteger, 0, 0);
    db->GetField(2)->SetName(QStringLiteral("灯色"));
    o.layer_->SetElmDb(4, db, 1);
    const _FPOINT light(0, 0);
    const int32_t i = o.layer_->AddPnt(1, &light, -1);
    db->SetValueText(0, i, QStringLiteral("02120240"));
    // An all-round light 000-360 farther out is drawn as a whole ring.
    const _FPOINT allRound(0, -100 * 96.0 / dpi);
    const int32_t j = o.layer_->AddPnt(1, &allRound, -1);
    db->SetValueText(0, j, QStringLiteral("01000360"));
    o.paint.DrawLightSectors(o.layer_);

    const int r = int(20 / 25.4 * dpi);
    // The direction of a map bearing on the device.
    auto onArc = [&](const _FPOINT& centre, double mathDeg, int radius) {
        const QPoint s = o.At(centre.x, centre.y);
        const QPoint e = o.At(centre.x + 10 * std::cos(mathDeg * kPi / 180),
                              centre.y + 10 * std::sin(mathDeg * kPi / 180));
        const double dx = e.x() - s.x(), dy = e.y() - s.y(), len = std::hypot(dx, dy);
        return QPoint(int(std::lround(s.x() + dx / len * radius)),
                      int(std::lround(s.y() + dy / len * radius)));
    };
    // Lit north (math 90), dark south.
    EXPECT_TRUE(o.AnyNear(onArc(light, 90, r), 2, IsReddish));
    EXPECT_FALSE(o.AnyNear(onArc(light, 270, r), 2, IsReddish));
    EXPECT_FALSE(o.AnyNear(onArc(light, 0, r), 2, IsReddish));
    // The all-round sector in every direction, green.
    for (double a : {0.0, 90.0, 200.0})
        EXPECT_TRUE(
            o.AnyNear(onArc(allRound, a, r), 2, [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 100; }));
}

INSTANTIATE_TEST_SUITE_P(Paths, LightSectorPaint,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0.0, 90.0, 30.0),
                                            ::testing::Values(96, 192)));

TEST(LightSectors, RingsByStructureClassAndNothingWithoutTheProjectSwitch)
{
    for (int on : {0, 1}) {
        OverlayPaint o(300, 300, 96, true);
        if (on) o.project_.SetKeyPairInt(QStringLiteral("灯台明弧"), 1);
        auto* db = new QemDb;
        db->AddField(kFieldString, 0, 64);
        db->GetField(0)->SetName(QStringLiteral("明弧/分弧"));
        db->AddField(kFieldInteger, 0, 0);
        db->GetField(1)->SetName(QStringLiteral("形状分類"));
        db->AddField(kFieldInteger, 0, 0);
        db->GetField(2)->SetName(QStringLiteral("灯色"));
        o.layer_->SetElmDb(4, db, 1);
        const _FPOINT p(0, 0);
        const int32_t i = o.layer_->AddPnt(1, &p, -1);
        db->SetValueInt(1, i, 301);
        db->SetValueInt(2, i, 2);
        o.paint.DrawLightSectors(o.layer_);
        // Class 301: 12 mm.
        const QPoint s = o.At(0, 0);
        const int r = int(12 / 25.4 * 96);
        EXPECT_EQ(o.AnyNear(QPoint(s.x() + r, s.y()), 1, IsReddish), on == 1);
        EXPECT_FALSE(o.AnyNear(QPoint(s.x() + r + 8, s.y()), 1, IsReddish));
    }
}

// ---- AIS targets ----

TEST(AisOverlay, LabelLines)
{
    OverlayAisTarget t;
    t.sog = 123;
    EXPECT_EQ(Kiv2QemPaint::AisLabel(t), QStringLiteral("12.3 kt"));
    t.name = QStringLiteral("KAIYO");
    t.navStatus = 7;
    EXPECT_EQ(Kiv2QemPaint::AisLabel(t), QStringLiteral("KAIYO\r\n12.3 kt\r\nFishing"));
    t.name.clear();
    t.navStatus = 5;
    t.sog = 1023;  // not available
    EXPECT_EQ(Kiv2QemPaint::AisLabel(t), QStringLiteral("Moored"));
}

TEST(AisOverlay, SpeedLineFromTwoKnotsAndTheLabelBehindTheTarget)
{
    auto green = [](QRgb c) { return qGreen(c) > qRed(c) + 30 && qGreen(c) > qBlue(c) + 30; };
    struct Case {
        int sog, cog;
        bool line;
        int labelDx, labelDy;  // where the label lies: -1, 0, 1
    } cases[] = {
        {19, 0, false, 0, 1},     // below when steaming north
        {20, 0, true, 0, 1},      //
        {200, 900, true, -1, 0},  // left when steaming east
        {200, 3600, false, 0, 1}  // no course: no line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sog * 10000 + c.cog);
        OverlayPaint o(300, 300, 96, true);
        auto* ais = new QemLayer;
        ais->SetTitle(QStringLiteral("AIS"));
        o.project_.AttachLayer(ais);
        std::vector<OverlayAisTarget> targets(1);
        targets[0].lon = 0, targets[0].lat = 0;
        targets[0].sog = c.sog;
        targets[0].cog = c.cog;
        targets[0].heading = 511;
        targets[0].name = QStringLiteral("SHIP");
        o.paint.AisTargets = &targets;
        o.paint.DrawAisTargets(ais);
        const QPoint s = o.At(0, 0);
        const int r0 = 14;
        // The speed line leaves the ring along the course (north: up; east: right).
        const QPoint along = c.cog == 900 ? QPoint(s.x() + r0 + 1, s.y()) : QPoint(s.x(), s.y() - r0 - 1);
        EXPECT_EQ(o.AnyNear(along, 1, green), c.line);
        const QPoint label(s.x() + c.labelDx * (r0 + 20), s.y() + c.labelDy * (r0 + 12));
        EXPECT_GT(o.InkNear(label, 6), 3);
        const QPoint opposite(s.x() - c.labelDx * (r0 + 20), s.y() - c.labelDy * (r0 + 12));
        if (!c.line) {
            EXPECT_EQ(o.InkNear(opposite, 6), 0);
        }
    }
}

TEST(AisOverlay, TheLabelIsTheTextTheContextDrawsInTheLayersColour)
{
    // Drawn twice in each colour: the second label is the one kept from the
    // first, and a new colour is a new label.
    for (const COLORREF colour : {COLORREF(0x000000), COLORREF(0x0000C0), COLORREF(0x000000)}) {
        SCOPED_TRACE(colour);
        for (int round = 0; round < 2; ++round) {
            OverlayPaint o(300, 300, 96, true);
            auto* ais = new QemLayer;
            ais->SetTitle(QStringLiteral("AIS"));
            o.project_.AttachLayer(ais);
            LayerDisp* disp = ais->GetLayerDisp(4, 1);
            ASSERT_NE(disp, nullptr);
            disp->FontColor = colour;
            // No speed or course (no line, the label below) and no symbol.
            std::vector<OverlayAisTarget> targets(1);
            targets[0].sog = 1023;
            targets[0].cog = 3600;
            targets[0].name = QStringLiteral("KAIYO MARU");
            targets[0].navStatus = 7;
            o.paint.AisTargets = &targets;
            o.paint.DrawAisTargets(ais);
            o.InkNear(QPoint(0, 0), 0);  // flushed

            QImage expected(300, 300, QImage::Format_RGB32);
            expected.fill(Qt::white);
            std::unique_ptr<CDC> dc = CDC::FromImage(&expected, 96);
            HFONT font = CreateFontIndirectW(disp->Font);
            HFONT old = dc->SelectObject(font);
            dc->SetTextColor(colour);
            dc->SetBkMode(TRANSPARENT);
            const QString text = Kiv2QemPaint::AisLabel(targets[0]);
            RECT box{0, 0, 1000, 200};
            dc->DrawText(text, &box, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
            const QPoint s = o.At(0, 0);
            const int w = box.right, h = box.bottom, x = s.x() - w / 2, y = s.y() + 14 + 4;
            box = RECT{x, y, x + w + 4, y + h + 4};
            dc->DrawText(text, &box, DT_LEFT | DT_WORDBREAK);
            dc->SelectObject(old);
            DeleteObject(font);
            dc.reset();

            int ink = 0, worst = 0;
            for (int py = 0; py < 300; ++py)
                for (int px = 0; px < 300; ++px) {
                    const QRgb a = o.image_.pixel(px, py), e = expected.pixel(px, py);
                    ink += !IsWhite(e);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                      std::abs(qBlue(a) - qBlue(e))});
                }
            EXPECT_GT(ink, 40);
            EXPECT_LE(worst, 1);
        }
    }
}

// The layer's black label by night on the night's navy sea: the night
// look's text instead, and it stands out by at least 3:1.
TEST(AisOverlay, ByNightTheLabelStandsOutFromTheNightSea)
{
    const QRgb sea = qRgb(0x10, 0x20, 0x30);
    for (int night : {0, 1}) {
        SCOPED_TRACE(night);
        OverlayPaint o(300, 300, 96, true);
        o.image_.fill(night ? QColor(sea) : QColor(Qt::white));
        auto* ais = new QemLayer;
        ais->SetTitle(QStringLiteral("AIS"));
        o.project_.AttachLayer(ais);
        LayerDisp* disp = ais->GetLayerDisp(4, 1);
        ASSERT_NE(disp, nullptr);
        disp->FontColor = 0;
        std::vector<OverlayAisTarget> targets(1);
        targets[0].sog = 1023;
        targets[0].cog = 3600;
        targets[0].name = QStringLiteral("KAIYO MARU");
        o.paint.AisTargets = &targets;
        o.paint.NightMode = night;
        o.paint.DrawAisTargets(ais);
        o.InkNear(QPoint(0, 0), 0);  // flushed
        const QPoint s = o.At(0, 0);
        const text_contrast::Measure m =
            text_contrast::InkOnGround(o.image_, QRect(s.x() - 60, s.y() + 14, 120, 24));
        EXPECT_EQ(m.ground | 0xFF000000u, night ? sea : qRgb(255, 255, 255));
        EXPECT_GE(m.ratio, night ? 3.0 : 10.0) << std::hex << m.ink;
    }
}

TEST(AisOverlay, TargetsFromKeptPicturesLookAsTargetsDrawnAnew)
{
    // Eight targets over a striped chart: headings given and not, courses
    // and speeds of all quarters, one at the window's edge.
    std::vector<OverlayAisTarget> targets(8);
    for (int i = 0; i < 8; ++i) {
        OverlayAisTarget& t = targets[size_t(i)];
        t.lon = -150 + (i % 4) * 90, t.lat = i < 4 ? -60 : 60;
        t.sog = 30 + 40 * i;
        t.cog = i * 470 % 3600;
        t.heading = i % 3 ? (i * 53) % 360 : 511;
        t.shipType = 70;
        t.name = QStringLiteral("T%1").arg(i);
    }
    targets[7].lon = -199;  // a reach from the left edge: drawn directly
    for (const bool gdiplus : {true, false}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(int(gdiplus) * 10 + round);
            // The third round turns the targets, the fourth changes their
            // courses and speeds: no look of an earlier round may show.
            for (OverlayAisTarget& t : targets) {
                if (round == 2) t.heading = t.heading == 511 ? 511 : (t.heading + 90) % 360;
                if (round == 3) t.cog = (t.cog + 455) % 3600, t.sog += 45;
            }
            QImage drawn[2];
            for (const bool keep : {false, true}) {
                OverlayPaint o(400, 300, 96, gdiplus);
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 400; ++x)
                        o.image_.setPixel(x, y, (x / 7 + y / 5) % 2 ? 0xFFB0D8F0u : 0xFFF0E0B0u);
                auto* ais = new QemLayer;
                ais->SetTitle(QStringLiteral("AIS"));
                o.project_.AttachLayer(ais);
                auto* params = new RenderParams;
                params->SetTitle(QStringLiteral("AIS ships"));
                const std::vector<StyleFixtures::SymbolSegment> hull = {
                    {2, 0x505050, {{5, 10}, {7, 6}, {7, 0}, {3, 0}, {3, 6}}},
                    {1, 0x000000, {{5, 10}, {7, 6}, {7, 0}, {3, 0}, {3, 6}, {5, 10}}}};
                PntPat ship = StyleFixtures::SymbolPattern(hull, 0.6f);
                ship.Range0 = 0, ship.Range1 = 99;
                ship.Spot = {5, 5};
                params->AddPntPats(&ship, 1, false);
                o.project_.AddRenderParams(params);
                ais->SetRenderTitle(4, params->GetTitle());
                o.Bind();
                o.paint.KeepTargetPictures = keep;
                o.paint.AisTargets = &targets;
                o.paint.DrawAisTargets(ais);
                o.InkNear(QPoint(0, 0), 0);  // flushed
                drawn[keep] = o.image_;
            }
            int changed = 0, worst = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) {
                    const QRgb a = drawn[0].pixel(x, y), b = drawn[1].pixel(x, y);
                    changed += a != ((x / 7 + y / 5) % 2 ? 0xFFB0D8F0u : 0xFFF0E0B0u);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_GT(changed, 8 * 150);
            // The hulls' dark grey shows.
            int hull = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) hull += drawn[1].pixel(x, y) == 0xFF505050u;
            EXPECT_GT(hull, 8 * 4);
            EXPECT_LE(worst, 2);
        }
    }
}

// ---- own ship, track and sense area ----

bool IsShip(QRgb c) { return qBlue(c) < 80 && qRed(c) > 150 && qGreen(c) > 80; }  // 0x0080C0: orange

TEST(OwnShip, CrossVectorAndTicksFromFiveKilometresAnHour)
{
    struct Case {
        double speed;
        bool cross;
    } cases[] = {{4.9, false}, {6.0, true}};
    for (const Case& c : cases) {
        OverlayPaint o(700, 300, 96, true);
        o.paint.ShipValid = 1;
        o.paint.ShipPos = _FPOINT(-250, 0);
        o.paint.ShipSpeed = c.speed;
        o.paint.ShipCourse = 90;
        o.paint.VectorLineDisp = 1;
        o.paint.VectorLineMin = 5;
        o.paint.VectorLineTickDisp = 1;
        o.paint.VectorLineTickMin = 1;
        o.paint.DrawOwnShip();
        const QPoint s = o.At(-250, 0);
        EXPECT_TRUE(o.AnyNear(QPoint(s.x(), s.y() - 9), 1, IsShip));
        // The cross line along the course, inside the ring.
        EXPECT_EQ(o.AnyNear(QPoint(s.x() + 5, s.y()), 0, IsShip), c.cross);
        if (!c.cross) continue;
        // 6 km/h: 100 m a minute, a 500 m vector with ticks at 100..400 m.
        EXPECT_TRUE(o.AnyNear(o.At(200, 0), 1, IsShip));
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(o.AnyNear(o.At(-250 + 100 * i, 6), 1, IsShip)) << i;
        EXPECT_FALSE(o.AnyNear(o.At(-250 + 500, 6), 1, IsShip));
    }
}

TEST(OwnShip, SenseSectorAheadAndCircleAround)
{
    auto pink = [](QRgb c) { return !IsWhite(c) && qGreen(c) < qRed(c) - 20 && qGreen(c) < qBlue(c) - 20; };
    for (double rotation : {0.0, 90.0}) {
        OverlayPaint o(400, 400, 96, true, rotation);
        o.paint.ShipValid = 1;
        o.paint.SenseAreaDisp = 1;
        o.paint.SenseAreaMode = 1;
        o.paint.SenseAreaRadial = 1;
        o.paint.SenseAreaWidthDeg = 70;
        o.paint.ShipSpeed = 6;  // 100 m in a minute
        o.paint.ShipCourse = 0;
        o.paint.DrawSenseArea();
        EXPECT_TRUE(pink(o.Pixel(o.At(0, 60)))) << rotation;
        EXPECT_TRUE(IsWhite(o.Pixel(o.At(60, 0)))) << rotation;
        EXPECT_TRUE(IsWhite(o.Pixel(o.At(0, -60)))) << rotation;
        EXPECT_TRUE(IsWhite(o.Pixel(o.At(0, 120)))) << rotation;
    }
    OverlayPaint o(400, 400, 96, true);
    o.paint.ShipValid = 1;
    o.paint.SenseAreaDisp = 1;
    o.paint.SenseAreaMode = 0;
    o.paint.SenseAreaCircle = 0.1;  // 185.2 m
    o.paint.DrawSenseArea();
    EXPECT_TRUE(pink(o.Pixel(o.At(0, -150))));
    EXPECT_TRUE(IsWhite(o.Pixel(o.At(0, -195))));
    // The index map never shows it.
    OverlayPaint index(400, 400, 96, true);
    index.paint.ShipValid = 1;
    index.paint.SenseAreaDisp = 1;
    index.paint.SenseAreaCircle = 0.1;
    index.paint.IndexMapMode = 1;
    index.paint.DrawSenseArea();
    EXPECT_TRUE(IsWhite(index.Pixel(index.At(0, -150))));
}

TEST(OwnShip, TheTripsTrackIsDrawnWithOrWithoutAFix)
{
    // Plan mode and a lost fix draw no ship, but the track stays.
    for (int valid : {0, 1}) {
        OverlayPaint o(300, 300, 96, true);
        o.paint.ShipValid = valid;
        o.paint.Track = {_FPOINT(-100, -100), _FPOINT(0, 0), _FPOINT(100, 0)};
        o.paint.DrawTrack();
        EXPECT_GT(o.InkNear(o.At(50, 0), 1), 0) << valid;
    }
}

bool IsGrey(QRgb c)
{
    return std::abs(qRed(c) - qGreen(c)) < 12 && std::abs(qGreen(c) - qBlue(c)) < 12 && qRed(c) < 200 &&
           qRed(c) > 60;
}

TEST(OwnShip, ALostFixShowsTheLastPositionGreyWithoutCourseOrSenseArea)
{
    for (const bool gdiplus : {true, false}) {
        OverlayPaint o(400, 400, 96, gdiplus);
        o.paint.ShipValid = 1;
        o.paint.ShipLost = 1;
        o.paint.ShipSpeed = 20;
        o.paint.ShipCourse = 90;
        o.paint.VectorLineDisp = 1;
        o.paint.VectorLineMin = 5;
        o.paint.SenseAreaDisp = 1;
        o.paint.SenseAreaCircle = 0.1;
        o.paint.DrawSenseArea();
        o.paint.DrawOwnShip();
        const QPoint s = o.At(0, 0);
        // The ring, grey and dashed, where the ship was last known.
        int ring = 0;
        for (int a = 0; a < 360; a += 10) {
            const double r = a * kPi / 180;
            const QPoint p(s.x() + int(std::lround(9 * std::cos(r))),
                           s.y() + int(std::lround(9 * std::sin(r))));
            ring += o.AnyNear(p, 1, IsGrey);
        }
        EXPECT_GT(ring, 18) << gdiplus;
        EXPECT_FALSE(o.AnyNear(s, 10, IsShip)) << gdiplus;
        // No cross, no course vector, no sense circle.
        EXPECT_TRUE(IsWhite(o.Pixel(QPoint(s.x() + 4, s.y())))) << gdiplus;
        EXPECT_EQ(o.InkNear(o.At(200, 0), 2), 0) << gdiplus;
        EXPECT_EQ(o.InkNear(o.At(0, -150), 2), 0) << gdiplus;
    }
}

// ---- marks ----

TEST(BearingMarks, Labels)
{
    EXPECT_EQ(Kiv2QemPaint::DistanceLabel(1852), QStringLiteral("1NM"));
    EXPECT_EQ(Kiv2QemPaint::DistanceLabel(2778), QStringLiteral("1.5NM"));
    EXPECT_EQ(Kiv2QemPaint::BearingLabel(0), QStringLiteral(" 0deg"));
    EXPECT_EQ(Kiv2QemPaint::BearingLabel(90.4), QStringLiteral(" 90deg"));
    // Rounded up to 360 reads 0.
    EXPECT_EQ(Kiv2QemPaint::BearingLabel(359.6), QStringLiteral(" 0deg"));
    EXPECT_EQ(Kiv2QemPaint::BearingLabel(Kiv2QemPaint::ReciprocalBearing(180)), QStringLiteral(" 0deg"));
    EXPECT_EQ(Kiv2QemPaint::BearingLabel(Kiv2QemPaint::ReciprocalBearing(0)), QStringLiteral(" 180deg"));
    EXPECT_EQ(Kiv2QemPaint::BearingLabel(Kiv2QemPaint::ReciprocalBearing(270)), QStringLiteral(" 90deg"));
}

TEST(BearingMarks, DrawnUnlessBothEndsLieBeyondOneEdge)
{
    struct Case {
        BearingLine line;
        bool drawn;
    } cases[] = {
        {{-100, 0, 100, 0}, true},
        {{-1000, 0, 1000, 10}, true},   // crosses with both ends outside
        {{-1000, 0, -800, 50}, false},  // wholly left
    };
    for (const Case& c : cases) {
        OverlayPaint o(300, 300, 96, true);
        o.paint.BearingLines = {c.line};
        o.paint.DrawBearingMarks();
        EXPECT_EQ(o.InkNear(o.At(0, 0), 20) > 0, c.drawn);
    }
}

TEST(BearingMarks, TheRingIsKeptAndTheTextsTakeAClearSide)
{
    for (const bool gdiplus : {true, false}) {
        for (const bool labelled : {false, true}) {
            OverlayPaint o(400, 400, 96, gdiplus);
            const QPoint end = o.At(100, 0);
            // A chart label where the bearing's text stands by default:
            // right of and below the far end.
            const QRect label(end + QPoint(2, 1), QSize(48, 16));
            if (labelled) {
                QPainter(&o.image_).fillRect(label, QColor(0x80, 0x80, 0x80));
                // As the chart's paint recorded it.
                o.paint.GetLabelSpace()->AddLabel(
                    RECT{label.left(), label.top(), label.right() + 1, label.bottom() + 1},
                    QStringLiteral("light"));
            }
            o.paint.BearingLines = {{0, 0, 100, 0}};
            o.paint.DrawBearingMarks();
            // The ring round the centre through the far end.
            for (const QPoint p : {o.At(0, 100), o.At(0, -100), o.At(-100, 0), o.At(70.7, 70.7)})
                EXPECT_GT(o.InkNear(p, 2), 0) << gdiplus << " ring at " << p.x() << "," << p.y();
            int written = 0;
            for (int y = label.top(); y <= label.bottom(); ++y)
                for (int x = label.left() + 2; x <= label.right(); ++x) {
                    const QRgb c = o.Pixel(QPoint(x, y));
                    written += labelled ? c != qRgb(0x80, 0x80, 0x80) : !IsWhite(c);
                }
            if (labelled)
                EXPECT_EQ(written, 0) << gdiplus << ": the bearing printed over the label";
            else
                EXPECT_GT(written, 10) << gdiplus << ": the bearing is not where it stands on a clear chart";
        }
    }
}

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// No two texts the paint recorded overlap, none covers a symbol; the texts
// drawn in order.
void ExpectApart(const LabelSpace& space, QStringList& texts)
{
    std::vector<LabelSpace::Drawn> labels, symbols;
    for (const LabelSpace::Drawn& d : space.GetDrawn())
        (d.kind == LabelSpace::Kind::kLabel ? labels : symbols).push_back(d);
    for (size_t i = 0; i < labels.size(); ++i) {
        texts << labels[i].text;
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(Overlap(labels[i].box, labels[j].box))
                << labels[i].text.toStdString() << " over " << labels[j].text.toStdString();
        for (const LabelSpace::Drawn& s : symbols)
            EXPECT_FALSE(Overlap(labels[i].box, s.box)) << labels[i].text.toStdString() << " over a symbol";
    }
}

// The system palette holds point symbol 24, a square drawn red on the
// map (its colour as a COLORREF), and the overlay is bound to it.
void PaletteWithRedSquare24(OverlayPaint& o)
{
    auto* palette = new RenderParams;
    PntPat square = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(0x0000FF)}, 3.0f);
    square.Range0 = square.Range1 = 24;
    square.Spot = {5, 5};
    palette->AddPntPats(&square, 1, false);
    o.project_.SetSystemPaletteObject(palette);
    o.Bind();
}

TEST(UserMarks, SymbolWidthAndTheEllipseFallback)
{
    for (int dpi : {96, 192}) {
        OverlayPaint o(400 * dpi / 96, 300 * dpi / 96, dpi, true);
        PaletteWithRedSquare24(o);
        std::vector<OverlayUserMark> marks(2);
        marks[0].valid = 1, marks[0].symbol = 24, marks[0].x = -100, marks[0].alarmHit = 1;
        marks[1].valid = 1, marks[1].symbol = 99, marks[1].x = 100;
        o.paint.UserMarkArray = &marks;
        o.paint.NaviMode = 1;
        o.paint.DrawUserMarks();
        // 28.8 px wide at 96 dpi, 57.6 at 192, whatever the symbol's own size.
        const QPoint s = o.At(-100, 0);
        int reds = 0;
        for (int x = s.x() - 60 * dpi / 96; x <= s.x() + 60 * dpi / 96; ++x)
            reds += IsReddish(o.Pixel(QPoint(x, s.y())));
        EXPECT_NEAR(reds, 28.8 * dpi / 96, 2.0 * dpi / 96);
        // No pattern 99: the small outline ellipse, 4 screen pixels round.
        const QPoint e = o.At(100, 0);
        EXPECT_GT(o.InkNear(QPoint(e.x(), e.y() - 4 * dpi / 96), 1), 0);
        EXPECT_EQ(o.InkNear(e, 1), 0);
    }
}

TEST(UserMarks, TheLabelIsReadableOnTheNightChart)
{
    for (int night : {0, 1}) {
        SCOPED_TRACE(night);
        OverlayPaint o(400, 300, 96, true);
        std::vector<OverlayUserMark> marks(1);
        marks[0].valid = 1, marks[0].symbol = 99, marks[0].name = QStringLiteral("錨地錨地");
        o.paint.UserMarkArray = &marks;
        o.paint.NightMode = night;
        o.paint.DrawUserMarks();
        // The darkest ink of the label right of the ring: black by day, the
        // night's dim light by night (black on the navy sea is unreadable).
        const QPoint s = o.At(0, 0);
        int darkest = 255;
        for (int y = s.y() - 4; y < s.y() + 14; ++y)
            for (int x = s.x() + 6; x < s.x() + 60; ++x)
                darkest = std::min(darkest, qGray(o.Pixel(QPoint(x, y))));
        if (night)
            EXPECT_GT(darkest, 50);
        else
            EXPECT_LT(darkest, 30);
    }
}

TEST(UserMarks, AQuickShapeTitleWithoutItsTableDrawsRings)
{
    OverlayPaint o(400, 300, 96, true);
    PaletteWithRedSquare24(o);
    std::vector<OverlayUserMark> marks(1);
    marks[0].valid = 1, marks[0].symbol = 24;
    o.paint.UserMarkArray = &marks;
    o.paint.UserMarkSymbolsByTitle = 1;
    o.paint.DrawUserMarks();
    // The palette's red square is not used: the outline ring only.
    const QPoint s = o.At(0, 0);
    int reds = 0;
    for (int x = s.x() - 30; x <= s.x() + 30; ++x) reds += IsReddish(o.Pixel(QPoint(x, s.y())));
    EXPECT_EQ(reds, 0);
    EXPECT_GT(o.InkNear(QPoint(s.x(), s.y() - 4), 1), 0);
}

// Two man-overboard marks a boat's length apart, and a range and bearing
// mark ending on a light the chart drew: every name and reading is drawn,
// none over another or over a symbol (a mark's or the light's).
TEST(UserMarks, NamesAndBearingsKeepClearOfEachOtherAndOfTheChartsSymbols)
{
    for (const bool withSymbols : {false, true}) {
        SCOPED_TRACE(withSymbols);
        OverlayPaint o(400, 300, 96, true);
        if (withSymbols) PaletteWithRedSquare24(o);
        // The light's flare and its name, as the chart's paint left them.
        const QPoint light = o.At(100, 0);
        LabelSpace& space = *o.paint.GetLabelSpace();
        space.AddSymbol(RECT{light.x() - 10, light.y() - 14, light.x() + 10, light.y() + 6});
        space.AddLabel(RECT{light.x() + 12, light.y() - 8, light.x() + 90, light.y() + 8},
                       QStringLiteral("light"));
        std::vector<OverlayUserMark> marks(2);
        for (int i = 0; i < 2; ++i) {
            marks[size_t(i)].valid = 1, marks[size_t(i)].symbol = 24;
            marks[size_t(i)].x = -60 + 3 * i, marks[size_t(i)].y = 2 * i;
            marks[size_t(i)].name = QStringLiteral("MOB-%1").arg(i + 1);
        }
        o.paint.UserMarkArray = &marks;
        o.paint.BearingLines = {{0, 0, 100, 0}};
        o.paint.DrawUserMarks();
        o.paint.DrawBearingMarks();
        QStringList texts;
        ExpectApart(space, texts);
        for (const char* text : {"MOB-1", "MOB-2", "0.1NM", " 90deg", " 270deg"})
            EXPECT_TRUE(texts.contains(QString::fromLatin1(text)))
                << text << " left out: " << texts.join(u'|').toStdString();
        EXPECT_TRUE(space.GetLeftOut().empty());
    }
}

}  // namespace
