/*
 * Checks how QemPaint places, words and draws map grids and their labels. The first tests call its
 * static helpers with literal numbers. The GridPaintTest cases draw on an 800 by 600 image and
 * then inspect pixels, the recorded tick lists and GetDrawnGrid. Each of them sets a frame,
 * switches a grid on in the project's display mode, binds a painter to a view and only then calls
 * DrawGrid. The image, project and current layer are shared by all painters within one test, while
 * the drawn spacing and type are read from the painter that drew.
 */
#include <cmath>
#include <cstring>

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPolygonF>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

using Box = QemPaint::_RECTPOS;

TEST(GridLabelPlacement, EdgeAnchorsAndFlags)
{
    const FRect clip(0, 0, 400, 300);
    // An escapement is in tenths of a degree, counter-clockwise, as in LOGFONT. In flags, 0x8000,
    // 0x4000, 0x2000 and 0x1000 mark the left, right, top and bottom edge, while 2 and 8 are the
    // right and bottom alignment bits.
    struct Case {
        POINT p;
        int escapement;
        POINT anchor;
        int flags;
    };
    // The anchor moves from the point itself, not from the clip edge: x 5 becomes 5 + 3 = 8 and x
    // 396 becomes 396 - 3 = 393. Near a corner both coordinates move. Alignment values are summed
    // per edge, so the fourth case, where 8 is added twice, expects 0x9012.
    const Case cases[] = {
        {{5, 150}, 0, {8, 150}, 0x8000},               // near the left edge: margin 3, near 12
        {{12, 150}, 0, {12, 150}, -1},                 // 12 pixels is not near
        {{5, 295}, 0, {8, 292}, 0x8000 + 0x1000 + 8},  // a corner
        {{5, 295}, -900, {8, 292}, 0x8000 + 8 + 0x1000 + 8 + 2},
        {{396, 150}, -900, {393, 150}, 0x4002},  // text running downward: no bottom bit
        {{396, 150}, 900, {393, 150}, 0x4002 + 8},
        {{200, 4}, 900, {200, 7}, 0x2000 + 2},
        {{200, 299}, 0, {200, 296}, 0x1000 + 8},
    };
    for (const Case& c : cases) {
        int flags = 0;
        const POINT a = QemPaint::PlaceEdgeLabel(c.p, clip, flags, 3, c.escapement);
        EXPECT_EQ(flags, c.flags) << c.p.x << "," << c.p.y << " " << c.escapement;
        // A point near no edge reports -1, and its anchor is then left unchecked.
        if (c.flags != -1) {
            EXPECT_EQ(a.x, c.anchor.x) << c.p.x << "," << c.p.y;
            EXPECT_EQ(a.y, c.anchor.y) << c.p.x << "," << c.p.y;
        }
    }
    // Relocation offers a second alignment for a label that clashed. Left and right edges gain 8,
    // top and bottom edges gain 2, and the edge bits are dropped: 0x4002 gives 2 + 8 = 10. A
    // corner has no alternative and gives -1, and a value without edge bits comes back as it was.
    EXPECT_EQ(QemPaint::RelocateEdgeLabel(0x8000 + 0x1000 + 8), -1);
    EXPECT_EQ(QemPaint::RelocateEdgeLabel(0x8000), 8);
    EXPECT_EQ(QemPaint::RelocateEdgeLabel(0x4000 + 0x1000 + 10), -1);
    EXPECT_EQ(QemPaint::RelocateEdgeLabel(0x4002), 10);
    EXPECT_EQ(QemPaint::RelocateEdgeLabel(0x2000), 2);
    EXPECT_EQ(QemPaint::RelocateEdgeLabel(0x1008), 10);
    EXPECT_EQ(QemPaint::RelocateEdgeLabel(10), 10);
}

TEST(GridLabelPlacement, BoxesTurnWithTheTextAndClash)
{
    // Upright, anchored at the bottom right.
    Box b = QemPaint::CalcLabelBox(100, 50, 40, 10, 10, 0);
    // Alignment 10 is right (2) plus bottom (8), so the 40 by 10 box extends left and up from
    // (100, 50). Corners run top left, top right, bottom right, bottom left as seen by a reader of
    // the text.
    const POINT upright[4] = {{60, 40}, {100, 40}, {100, 50}, {60, 50}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.pt[i], upright[i]) << i;
    // Turned a quarter counter-clockwise (text running upward), anchored top left.
    b = QemPaint::CalcLabelBox(100, 50, 40, 10, 0, 900);
    // The corner order stays tied to the text, not to the screen: the text's top right corner is
    // now 40 pixels above the anchor, at (100, 10), and its height extends to the right.
    const POINT turned[4] = {{100, 50}, {100, 10}, {110, 10}, {110, 50}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.pt[i], turned[i]) << i;

    std::vector<Box> list;
    // This box covers x 100 to 200 and y 100 to 140. The probes below are chosen against those
    // limits.
    QemPaint::AddLabelBox(list, 100, 100, 100, 40, 0, 0);
    EXPECT_TRUE(QemPaint::HitsLabelBoxes(list, 150, 120, 100, 40, 0, 0)) << "edges crossing";
    // A shared border counts as a hit: this probe starts at x 200, exactly where the stored box
    // ends. One pixel further, at 201, it is free.
    EXPECT_TRUE(QemPaint::HitsLabelBoxes(list, 200, 100, 30, 10, 0, 0)) << "edges touching";
    EXPECT_FALSE(QemPaint::HitsLabelBoxes(list, 201, 100, 30, 10, 0, 0));
    // A label wholly inside another covers it as well, and one around it too.
    EXPECT_TRUE(QemPaint::HitsLabelBoxes(list, 110, 110, 20, 10, 0, 0));
    // Here no edges cross, so comparing edges alone would miss the overlap; containment has to be
    // tested in both directions.
    EXPECT_TRUE(QemPaint::HitsLabelBoxes(list, 90, 90, 200, 100, 0, 0));
}

TEST(GridLabelText, StepKeepsAFewDozenLabels)
{
    // The count argument limits what is read: the first call sees 23 of the 40 entries. Their
    // multiples of ten intervals are 0, 1000 and 2000, which is one short of four.
    std::vector<__GRIDTICK> ticks(40);
    for (int i = 0; i < 23; ++i) ticks[size_t(i)].value = i * 100.0;
    // No multiple of 10 intervals reaches four members; 23 lines > 10.
    EXPECT_EQ(QemPaint::GridLabelStep(ticks.data(), 23, 1, 100), 2);
    for (int i = 0; i < 40; ++i) ticks[size_t(i)].value = i;
    // With 0 to 39 the multiples of ten are 0, 10, 20 and 30. Four such members are enough to keep
    // step 1 although there are 40 lines.
    EXPECT_EQ(QemPaint::GridLabelStep(ticks.data(), 40, 1, 1), 1);
    EXPECT_EQ(QemPaint::GridLabelStep(ticks.data(), 23, 2, 100), 1) << "degrees always step 1";
    // Values a hair off their multiples count as the multiples.
    for (int i = 0; i < 40; ++i) ticks[size_t(i)].value = i * 0.1;
    // The same four members exist at a tenth of the scale: 0, 1, 2 and 3. Products such as 3 * 0.1
    // are not exact in binary, so membership can't be decided by strict equality.
    EXPECT_EQ(QemPaint::GridLabelStep(ticks.data(), 40, 1, 0.1), 1);
}

TEST(GridLabelText, TextsByMode)
{
    // The interval decides how precise the text is. In mode 2 a 1 degree interval prints degrees
    // only, 1/12 adds minutes and 1/3600 adds seconds: 35.2525 is 35 degrees, 15 minutes and 0.15
    // * 60 = 9 seconds. Flag 0x10 marks an x value, so hemisphere 1 gives W rather than S; 0x1000
    // selects the degree signs and 0x2000 decimal minutes. These bits don't have the edge meaning
    // they have in the placement tests.
    struct Case {
        double value;
        int mode;
        double interval;
        int flags;
        int hemisphere;
        const char* text;
    };
    // In modes 1 and 3 the decimals also follow the interval, up to a limit: 1e-9 still prints
    // eight places in mode 1, and 1e-6 prints three in mode 3. An unhandled mode such as 7 gives
    // an empty text.
    const Case cases[] = {
        {35.25, 2, 1.0 / 12, 0, 0, "35:15"},
        {35.25, 2, 1, 0, 0, "35"},
        {35.2525, 2, 1.0 / 3600, 0, 0, "35:15:09"},
        {-0.5, 2, 1.0 / 12, 0x10, 1, "W0:30"},
        {-0.5, 2, 1.0 / 12, 0, 1, "S0:30"},
        {139.755, 2, 0.01 / 60, 0x2010, 0, "139:45.30"},
        {139.75, 2, 1.0 / 60, 0x2010, 0, "139:45"},
        {190, 2, 1, 0x10, 0, "170"},  // folded into -180..180, sign dropped
        {35.5, 2, 1.0 / 60, 0x1000, 0, "35\u00b030\u203200\u2033"},
        {1200, 1, 100, 0, 0, "1,200"},  // thousands marked as on every screen number
        {12.5, 1, 0.25, 0, 0, "12.50"},
        {1.123456789, 1, 1e-9, 0, 0, "1.12345679"},
        {12.5, 3, 0.5, 0, 0, "12.5"},
        {12.5, 3, 1e-6, 0, 0, "12.500"},
        {386000, 4, 1000, 0, 0, "386,000"},
        {5, 7, 1, 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QemPaint::FormatEdgeLabel(c.value, c.mode, c.interval, c.flags, c.hemisphere),
                  QString::fromUtf8(c.text))
            << c.value << " mode " << c.mode;
    // Crossing labels take no axis flags. The fourth argument set to 1 selects the degree signs
    // here; with 0 the colon form is used, and a negative value prints without sign or letter.
    EXPECT_EQ(QemPaint::FormatGridLabel(35.5, 2, 1.0 / 60, 1, 0),
              QString::fromUtf8("35\u00b030\u203200\u2033"));
    EXPECT_EQ(QemPaint::FormatGridLabel(-139.75, 2, 1.0 / 60, 0, 1), QStringLiteral("139:45"));
    EXPECT_EQ(QemPaint::FormatGridLabel(100, 9, 1, 0, 1), QString());
}

TEST(GridCellText, MeshAndHalfMinuteCodes)
{
    // JIS X 0410: Tokyo Station lies in 5339 and 53394611.
    const double lon = 139.767125, lat = 35.681236;
    // The helper is given a cell's south-west corner, not a point inside the cell. Latitude is
    // counted in steps of 2/3 degree: floor(35.68 * 1.5) = 53, and longitude 139 supplies the 39.
    const double x1 = std::floor(lon), y1 = std::floor(lat * 1.5) / 1.5;
    EXPECT_EQ(QemPaint::MeshCellText(1, x1, y1), QStringLiteral("5339"));
    // Third-level cells are 45 seconds wide and 30 seconds high. These corners lie right on cell
    // boundaries, so a rounding error in the division must not tip the code into the neighbouring
    // cell.
    const double x3 = std::floor(lon / 0.0125) * 0.0125, y3 = std::floor(lat * 120) / 120;
    EXPECT_EQ(QemPaint::MeshCellText(3, x3, y3), QStringLiteral("53394611"));
    // Worked through: 0.75 degrees * 8 = 6 across, and 35.5 - 35.3333 = 0.1667, times 12 = 2 up,
    // hence 26 after 5339. The corner is also the first third-level cell, which appends 00.
    EXPECT_EQ(QemPaint::MeshCellText(2, 139.75, 35.5), QStringLiteral("533926"));
    EXPECT_EQ(QemPaint::MeshCellText(3, 139.75, 35.5), QStringLiteral("53392600"));
    // Outside the coded area no label at all.
    EXPECT_EQ(QemPaint::MeshCellText(1, 90, 35), QString());
    EXPECT_EQ(QemPaint::MeshCellText(3, 139, -1), QString());

    // Values are hundredths of a second, longitude first: 139.75 * 3600 * 100 = 50310000. The last
    // two arguments count half-minute steps from the first corner to the second, each worth 3000,
    // so 30 steps add 90000. With 0, 0 both corners are equal.
    EXPECT_EQ(QemPaint::HalfMinuteCellText(139.75, 35.5, 0, 0),
              QStringLiteral("50310000-12780000\\50310000-12780000"));
    EXPECT_EQ(QemPaint::HalfMinuteCellText(139.75, 35.5, 1, 0),
              QStringLiteral("50310000-12780000\\50313000-12780000"));
    EXPECT_EQ(QemPaint::HalfMinuteCellText(139.75, 35.5, 30, 1),
              QStringLiteral("50400000-12780000\\50400000-12783000"));
}

// A painter that keeps what the edge-label operation was handed.
class RecordingPaint : public QemPaint {
public:
    // Ticks are copied into a vector because the override receives only a pointer and a count,
    // while the tests read them after DrawGrid has returned.
    struct Call {
        int mode;
        double interval;
        int flags;
        std::vector<__GRIDTICK> ticks;
    };
    void DrawGridLabelsDms(const __GRIDTICK* ticks, int count, std::vector<_RECTPOS>& labels, int mode,
                           double interval, int flags, const LOGFONTW& font) override
    {
        calls.push_back({mode, interval, flags, std::vector<__GRIDTICK>(ticks, ticks + count)});
        // The base method still runs, so pixels and label boxes are the real ones. boxes is
        // replaced at every call and therefore holds the list as the last call left it.
        QemPaint::DrawGridLabelsDms(ticks, count, labels, mode, interval, flags, font);
        boxes = labels;
    }
    std::vector<Call> calls;
    std::vector<_RECTPOS> boxes;
};

// COLORREF keeps red in the lowest byte, so 0x0000FF is red and not blue.
constexpr COLORREF kBlack = 0x000000, kRed = 0x0000FF, kWhite = 0xFFFFFF;

class GridPaintTest : public paint_testing::PaintTest {
protected:
    GridPaintTest() : PaintTest(800, 600) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Chart"));
        auto* palette = new RenderParams;
        // Grid lines need a pen from this palette; with an empty one nothing is drawn. Each pen
        // covers a single number, as its range starts and ends on the same value. The red pen
        // still counts as dark in the pixel helpers, since qGray of pure red is 87, below 128.
        ArcPen pens[2];
        pens[0].Range0 = pens[0].Range1 = 143;
        pens[1].Range0 = pens[1].Range1 = 144;
        pens[1].Color = kRed;
        palette->AddArcPens(pens, 2, false);
        project_.SetSystemPaletteObject(palette);
    }
    // Zone IX (JGD2011), x easting and y northing in metres.
    void PlaneFrame()
    {
        project_testing::SetPlaneFrame(*layer_, 9, -60000, -60000, 0, -50000);
        // Rec is changed through a local copy, which has to be written back with SetRecord to take
        // effect.
        CoordInfoRecord r = layer_->Rec();
        r.JGD = 2;
        layer_->SetRecord(r);
    }
    void DegreeFrame() { project_testing::SetDegreeFrame(*layer_, 137, 35, 141, 36); }
    // The view centred on (cx, cy) at 96 dpi and the scale: map units per
    // pixel for plane frames; a degree frame's view is sized in metres.
    void Bind(QemPaint& paint, double cx, double cy, double scale)
    {
        // At 1:50000 a pixel is 0.0254 / 96 * 50000 = 13.2 m, so the view spans about 10.6 by 7.9
        // km. Many expected values below rest on this.
        const double metresPerPixel = 0.0254 / 96 * scale;
        ZuRotRect view;
        view.Set(cx, cy, width_ * metresPerPixel, height_ * metresPerPixel);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, scale);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
    }
    void SetGrid(int index, int type, bool labels = true)
    {
        GridParams g;
        // Reading the current parameters first keeps the fields not set here. Auto = 1 leaves the
        // spacing to the painter, and type 0 leaves the choice of grid to it as well.
        GetMode()->GetGridParams(index, &g);
        g.On = 1;
        g.Type = uint8_t(type);
        g.Coord = labels ? 1 : 0;
        g.Auto = 1;
        GetMode()->SetGridParams(index, &g);
    }
    QemDispMode* GetMode() { return project_.GetDispMode(); }
    int DarkNear(const _FPOINT& d, int r = 1) const
    {
        // Looks at a square of 2r + 1 pixels a side, 3 by 3 by default, to allow for rounding of
        // line positions. Pixels outside the image are skipped, so a probe that falls off the
        // image yields 0 and fails a greater-than-zero check.
        int n = 0;
        for (int y = int(d.y) - r; y <= int(d.y) + r; ++y)
            for (int x = int(d.x) - r; x <= int(d.x) + r; ++x)
                if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
                    n += qGray(image_.pixel(x, y)) < 128;
        return n;
    }
    int Dark(int x0, int x1) const
    {
        // Columns run from x0 up to but not including x1, over the full height, so Dark(0, 800)
        // covers the whole image.
        int n = 0;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, image_.width()); ++x)
                n += qGray(image_.pixel(x, y)) < 128;
        return n;
    }
    // Distance of device point p from the line through a and b.
    static double Off(const _FPOINT& p, const _LPOINT& a, const _LPOINT& b)
    {
        // The cross product divided by the line's length: for a (0, 0), b (10, 0) and p (5, 3) it
        // is 30 / 10 = 3. The two ends must differ, otherwise 0 / 0 gives NaN and the comparison
        // fails.
        const double dx = b.x - a.x, dy = b.y - a.y;
        return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
    }

    QemLayer* layer_ = nullptr;
};

TEST_F(GridPaintTest, OffOrWithoutItsPenDrawsNothing)
{
    PlaneFrame();
    QemPaint paint;
    Bind(paint, -7560, -55468, 50000);
    paint.DrawGrid(GetMode(), 0);
    EXPECT_EQ(Dark(0, 800), 0);
    EXPECT_EQ(paint.GetDrawnGrid(0).DrawnType, 0);

    SetGrid(0, 0);
    // The grid is switched on now, but the new palette has no pens.
    project_.SetSystemPaletteObject(new RenderParams);
    QemPaint noPen;
    Bind(noPen, -7560, -55468, 50000);
    noPen.DrawGrid(GetMode(), 0);
    EXPECT_EQ(Dark(0, 800), 0);
    EXPECT_EQ(noPen.GetDrawnGrid(0).DrawnType, 0);
}

TEST_F(GridPaintTest, PlaneGridChosenFromTheFrameOnRoundMultiples)
{
    PlaneFrame();
    SetGrid(0, 0);
    RecordingPaint paint;
    Bind(paint, -7560, -55468, 50000);
    paint.DrawGrid(GetMode(), 0);
    const GridParams& g = paint.GetDrawnGrid(0);
    EXPECT_EQ(g.DrawnType, 1);
    // 152 pixels of 13.2 m: 2011 m, rounded to 2 km.
    EXPECT_DOUBLE_EQ(g.DrawnSpace.x, 2000);
    EXPECT_DOUBLE_EQ(g.DrawnSpace.y, 2000);
    // Four calls come in a fixed order: x lines (0x10), y lines (0x20), then both again in reverse
    // with bit 1 set. The later checks rely on calls[0] being x and calls[1] being y.
    ASSERT_EQ(paint.calls.size(), 4u);
    EXPECT_EQ(paint.calls[0].flags, 0x10);
    EXPECT_EQ(paint.calls[1].flags, 0x20);
    EXPECT_EQ(paint.calls[2].flags, 0x21);
    EXPECT_EQ(paint.calls[3].flags, 0x11);
    for (const auto& call : {paint.calls[0], paint.calls[1]}) {
        EXPECT_EQ(call.mode, 1);
        ASSERT_GE(call.ticks.size(), 3u);
        for (const __GRIDTICK& t : call.ticks) {
            EXPECT_DOUBLE_EQ(std::fmod(t.value, 2000), 0) << t.value;
            // Both visible ends map back onto the line's own value.
            for (const _LPOINT& end : {t.start, t.end}) {
                _FPOINT m;
                paint.DeviceToMap(_FPOINT(end.x, end.y), m);
                // Tick ends are whole device pixels, so mapping them back may be off by about one
                // pixel, 13.2 m; hence the tolerance of 14.
                EXPECT_NEAR(call.flags & 0x10 ? m.x : m.y, t.value, 14) << t.value;
            }
        }
    }
    EXPECT_GT(Dark(0, 800), 800);

    // A spacing of the user's own: 500 m across, 200 m up.
    GridParams own;
    GetMode()->GetGridParams(0, &own);
    // Space is used only once Auto is off. The rest of own comes from the mode, which keeps the
    // grid switched on.
    own.Auto = 0;
    own.Type = 1;
    own.Space = _FPOINT(500, 200);
    GetMode()->SetGridParams(0, &own);
    RecordingPaint manual;
    Bind(manual, -7560, -55468, 50000);
    manual.DrawGrid(GetMode(), 0);
    ASSERT_EQ(manual.calls.size(), 4u);
    EXPECT_DOUBLE_EQ(manual.calls[0].interval, 500);
    EXPECT_DOUBLE_EQ(manual.calls[1].interval, 200);
    EXPECT_DOUBLE_EQ(manual.calls[0].ticks[1].value - manual.calls[0].ticks[0].value, 500);
    EXPECT_DOUBLE_EQ(manual.calls[1].ticks[1].value - manual.calls[1].ticks[0].value, 200);
}

TEST_F(GridPaintTest, GraticuleOverAPlaneFrameWherePROJPutsIt)
{
    PlaneFrame();
    SetGrid(0, 2);
    RecordingPaint paint;
    Bind(paint, -7560, -55468, 50000);
    paint.DrawGrid(GetMode(), 0);
    EXPECT_EQ(paint.GetDrawnGrid(0).DrawnType, 2);
    EXPECT_NEAR(paint.GetDrawnGrid(0).DrawnSpace.x, 1.0 / 60, 1e-12) << "a minute of arc";
    ASSERT_EQ(paint.calls.size(), 4u);
    // cs2cs EPSG:6668 EPSG:6677 (northing first): 139.75E at 35.48N and
    // 35.52N, and 35.5N at 139.7333E.
    const _FPOINT meridian[2] = {_FPOINT(-7561.9009, -57687.2177), _FPOINT(-7558.1530, -53249.6696)};
    const _FPOINT parallel(-9072.0334, -55467.0426);
    // The loops skip ticks of other values, so without these two flags a missing line would pass
    // unnoticed.
    bool meridianFound = false, parallelFound = false;
    for (const __GRIDTICK& t : paint.calls[0].ticks) {
        if (std::fabs(t.value - 139.75) > 1e-9) continue;
        meridianFound = true;
        for (const _FPOINT& p : meridian) {
            _FPOINT d;
            paint.MapToDeviceF(p, d);
            // The map position comes from an independent projection and must lie within a pixel of
            // the straight segment drawn for that meridian.
            EXPECT_LT(Off(d, t.start, t.end), 1.0);
            EXPECT_GT(DarkNear(d), 0);
        }
    }
    for (const __GRIDTICK& t : paint.calls[1].ticks) {
        if (std::fabs(t.value - 35.5) > 1e-9) continue;
        parallelFound = true;
        _FPOINT d;
        paint.MapToDeviceF(parallel, d);
        EXPECT_LT(Off(d, t.start, t.end), 1.0);
    }
    EXPECT_TRUE(meridianFound);
    EXPECT_TRUE(parallelFound);
}

TEST_F(GridPaintTest, GraticuleAndUtmZoneGridWithLabelsAtFiftyThousand)
{
    DegreeFrame();
    SetGrid(0, 2);
    SetGrid(1, 13);
    RecordingPaint paint;
    Bind(paint, 139.75, 35.5, 50000);
    paint.DrawGrid(GetMode(), 0);
    paint.DrawGrid(GetMode(), 1);
    // Where PROJ puts the meridian 139 45' and the UTM lines E 387000 (at N
    // 3926000 and 3932000) and N 3929000 of zone 54 (cs2cs +proj=utm
    // +zone=54 +ellps=GRS80).
    const _FPOINT probes[] = {
        _FPOINT(139.75, 35.47),
        _FPOINT(139.75, 35.53),
        _FPOINT(139.754518148, 35.471090355),
        _FPOINT(139.753682876, 35.525177715),
        _FPOINT(139.721031087, 35.497788037),
        _FPOINT(139.787171049, 35.498471098),
    };
    // The view reaches from about 35.464 to 35.536 north and 139.692 to 139.808 east, so all six
    // probes lie inside it.
    for (const _FPOINT& p : probes) {
        _FPOINT d;
        paint.MapToDeviceF(p, d);
        EXPECT_GT(DarkNear(d), 0) << p.x << " " << p.y;
    }
    // Edge labels were placed and none covers another.
    ASSERT_GE(paint.boxes.size(), 4u);
    for (size_t i = 0; i < paint.boxes.size(); ++i)
        for (size_t j = i + 1; j < paint.boxes.size(); ++j) {
            // Boxes are compared as polygons because labels may be turned, and their corners then
            // don't form an upright rectangle.
            QPolygonF a, b;
            for (const POINT& p : paint.boxes[i].pt) a << QPointF(p.x, p.y);
            for (const POINT& p : paint.boxes[j].pt) b << QPointF(p.x, p.y);
            EXPECT_FALSE(a.intersects(b)) << i << " " << j;
        }
}

TEST_F(GridPaintTest, IntersectionLabelsUpAndRightOfEachCrossing)
{
    DegreeFrame();
    SetGrid(0, 20);
    RecordingPaint paint;
    Bind(paint, 139.75, 35.5, 50000);
    paint.DrawGrid(GetMode(), 0);
    EXPECT_EQ(paint.GetDrawnGrid(0).DrawnType, 20);
    // 20 mm bases: 304 pixels of 13.2 m are 2.2 minutes, stepped to 2.
    EXPECT_NEAR(paint.GetDrawnGrid(0).DrawnSpace.x, 2.0 / 60, 1e-12);
    EXPECT_TRUE(paint.calls.empty()) << "no edge labels";
    _FPOINT c;
    paint.MapToDeviceF(_FPOINT(139 + 46.0 / 60, 35.5), c);  // a crossing of the 2' grid
    // The view's centre, 139 45', is an odd minute and so no crossing of the 2' grid. The chosen
    // one lies about 114 pixels right of the centre, which keeps the windows below inside the
    // image; the lambda has no bounds check.
    const int x = RoundToInt(c.x), y = RoundToInt(c.y);
    auto dark = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int j = y0; j < y1; ++j)
            for (int i = x0; i < x1; ++i) n += qGray(image_.pixel(i, j)) < 128;
        return n;
    };
    // Both windows start a few pixels off the crossing to leave out the grid lines themselves. The
    // next lines are over 200 pixels away, so dark pixels here can only be text.
    EXPECT_GT(dark(x + 3, x + 90, y - 40, y - 2), 20) << "latitude over longitude, up and right";
    EXPECT_EQ(dark(x - 90, x - 2, y + 3, y + 40), 0);
}

TEST_F(GridPaintTest, UtmZonesFromTheViewsTrueWestAndEast)
{
    DegreeFrame();
    SetGrid(0, 19);
    // The first zone's colour white hides it: what remains is the second zone.
    project_.SetKeyPairColor(QStringLiteral("@GridTextColor12"), kWhite);
    project_.SetKeyPairColor(QStringLiteral("@GridTextColor2"), kBlack);
    const double metresPerDegree = 90800;  // of longitude near 35.5N
    // Returns the scale at which the 800 pixel width spans the given degrees: 0.4 gives about
    // 1:171600 and 0.8 about 1:343200.
    auto scaleFor = [&](double degrees) { return degrees * metresPerDegree / (800 * 0.0254 / 96); };
    {
        QemPaint paint;
        Bind(paint, 137.6, 35.5, scaleFor(0.4));  // 137.4 to 137.8: zone 53 alone
        paint.DrawGrid(GetMode(), 0);
        EXPECT_EQ(Dark(0, 800), 0);
    }
    {
        QemPaint paint;
        Bind(paint, 138.0, 35.5, scaleFor(0.8));  // 137.6 to 138.4: zones 53 and 54
        paint.DrawGrid(GetMode(), 0);
        _FPOINT boundary;
        paint.MapToDeviceF(_FPOINT(138, 35.5), boundary);
        // Zone 54's grid starts at 138E, its cells snapped outward by at
        // most one 10 km cell (110 pixels here).
        EXPECT_EQ(Dark(0, int(boundary.x) - 130), 0) << "zone 53 hidden";
        // Starting two pixels past the boundary keeps a line on 138E itself from satisfying the
        // check.
        EXPECT_GT(Dark(int(boundary.x) + 2, 800), 100) << "zone 54 drawn east of 138E";
        // 16 cm of screen cover about 8.7 km: 10 km cells.
        EXPECT_DOUBLE_EQ(paint.GetDrawnGrid(0).DrawnSpace.x, 10000);
    }
}

TEST_F(GridPaintTest, MeshCellsOfSixteenPixelsOrMore)
{
    DegreeFrame();
    SetGrid(0, 7);
    const double cellMetres = 0.0125 * 90800;  // 45 seconds of longitude
    // Returns the scale at which one cell is that many pixels wide. Metres per degree is only
    // approximate, so 20 and 15 stay clear of the limit of 16 on either side.
    auto scaleFor = [&](double pixels) { return cellMetres / pixels / (0.0254 / 96); };
    {
        QemPaint paint;
        Bind(paint, 139.75, 35.5, scaleFor(20));
        paint.DrawGrid(GetMode(), 0);
        EXPECT_GT(Dark(0, 800), 1000);
        EXPECT_EQ(paint.GetDrawnGrid(0).DrawnType, 0) << "cell grids write no type";
    }
    // Both painters draw on the same image, so the first one's cells must be wiped before counting
    // again.
    image_.fill(Qt::white);
    {
        QemPaint paint;
        Bind(paint, 139.75, 35.5, scaleFor(15));
        paint.DrawGrid(GetMode(), 0);
        EXPECT_EQ(Dark(0, 800), 0);
    }
}

TEST_F(GridPaintTest, PaintingChangesNoDocument)
{
    PlaneFrame();
    SetGrid(0, 0);
    SetGrid(1, 2);
    // The setup above edits the project and its mode, so the flag is cleared here and any later
    // change must come from painting.
    project_.ClearModified();
    ASSERT_FALSE(project_.IsModified());
    DispModeParams before = *GetMode()->GetParams();
    const QemKeyPairArray keysBefore = project_.GetKeyPairs();
    for (int round = 0; round < 2; ++round) {
        QemPaint paint;
        Bind(paint, -7560, -55468, 50000);
        paint.DrawGrid(GetMode(), 0);
        paint.DrawGrid(GetMode(), 1);
        // The resolved type is kept in the painter; the mode's own parameters must stay byte for
        // byte the same, which is compared after the loop.
        EXPECT_EQ(paint.GetDrawnGrid(0).DrawnType, 1);
        EXPECT_EQ(paint.GetDrawnGrid(1).DrawnType, 2);
    }
    EXPECT_EQ(std::memcmp(&before, GetMode()->GetParams(), sizeof before), 0);
    EXPECT_EQ(project_.GetKeyPairs().size(), keysBefore.size());
    EXPECT_FALSE(project_.IsModified());
    EXPECT_FALSE(GetMode()->IsModified());
}

TEST_F(GridPaintTest, LabelFontFittedToItsLength)
{
    QemPaint paint;
    Bind(paint, 0, 0, 25000);
    LOGFONTW lf{};
    const char16_t face[] = u"IPAGothic";
    // sizeof counts the terminating zero too: ten 16-bit units, well within the 32 that lfFaceName
    // holds.
    std::memcpy(lf.lfFaceName, face, sizeof face);
    lf.lfHeight = -20;
    const QString text = QStringLiteral("139:45:00");
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(20);
    // The fitted font comes back with weight 800, so the reference width has to be measured in the
    // same weight. A negative lfHeight gives the character height, which matches a pixel size of
    // 20.
    font.setWeight(QFont::ExtraBold);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    ASSERT_GT(width, 40);

    HFONT out = nullptr;
    // The room must exceed the text by a factor of 1.2 for the height to stay: 1.2 / 1.3 is below
    // 1, so -20 is kept.
    ASSERT_EQ(paint.FitGridLabelFont(dc_.get(), int(width * 1.3), text, lf, out), 1);
    LOGFONTW got{};
    GetObjectW(out, sizeof got, &got);
    EXPECT_EQ(got.lfHeight, -20);
    EXPECT_EQ(got.lfWeight, 800);
    // On success the caller owns the font and must delete it before out is reused.
    DeleteObject(out);

    // Half the room: the height shrinks by the ratio width / length x 1.2.
    ASSERT_EQ(paint.FitGridLabelFont(dc_.get(), int(width / 2), text, lf, out), 1);
    GetObjectW(out, sizeof got, &got);
    // Half the room gives about 20 / (2 * 1.2) = 8.3 pixels; the tolerance covers rounding to a
    // whole height. A quarter would give about 4.2, which is under the limit of 7.
    EXPECT_NEAR(got.lfHeight, -20 / (width / int(width / 2) * 1.2), 1.01);
    DeleteObject(out);

    // Below 7 pixels nothing fits.
    EXPECT_EQ(paint.FitGridLabelFont(dc_.get(), int(width / 4), text, lf, out), 0);
    // out still held the deleted handle before the call, so a null here shows that failure clears
    // it and leaves nothing to delete.
    EXPECT_EQ(out, nullptr);
}

}  // namespace
