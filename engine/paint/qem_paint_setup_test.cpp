/*
 * Checks what a paint sets up before it draws, using real projects, layers and a filter database
 * on a 200 by 100 pixel image at 120 dpi. The fixture gives the tests a profile file in a
 * temporary directory and drops the kept PaintSettings, so values written by one test do not reach
 * the next. Several tests bind the same paint more than once, because what survives from one
 * BeginPaint to the next, and what must not, is part of the behaviour checked.
 */
#include <cmath>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/testing/project_fixture.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_profile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class PaintSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        // Settings read earlier in the process came from another profile file, so they are dropped
        // once the new file is in place.
        PaintSettings::Forget();
        image_ = QImage(200, 100, QImage::Format_RGB32);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_, 120);
        view_.Set(0, 0, 200, 100);
    }
    void TearDown() override
    {
        // The context draws into image_ and is released while the image still exists.
        dc_.reset();
        PaintSettings::Forget();
        ZuProfile::SetFileName();
    }
    // Device and clip both cover the whole image, and the angle is 0.5 radians. A resolution of 0
    // makes the paint take the 120 dpi of the context.
    void Bind(QemPaint& paint, QemMgr& project, int resolution = 0, double scale = 25000)
    {
        paint.BeginPaint(nullptr, dc_.get(), &project, &view_, &device_, &device_, 0.5, resolution, scale);
    }

    QTemporaryDir dir_;
    QImage image_;
    std::unique_ptr<CDC> dc_;
    ZuRotRect view_;
    FRect device_{0, 0, 200, 100};
};

TEST_F(PaintSetupTest, BeginPaintBindsTheProjectWithoutChangingIt)
{
    QemMgr project(1);
    QemLayer* layer = paint_testing::AddLayer(project, QStringLiteral("L"), true);
    // Adding the layer has already changed the project. Clearing the flag and noting the serial
    // here lets the checks below see the effect of BeginPaint alone.
    project.ClearModified();
    const uint32_t serial = project.GetChangeSerial();

    QemPaint paint;
    Bind(paint, project, 0, 12.34);
    EXPECT_EQ(paint.GetProject(), &project);
    EXPECT_EQ(paint.GetPaintLayer(), layer);
    EXPECT_EQ(paint.GetResolution(), 120);  // the device's own
    EXPECT_EQ(paint.GetDeviceResolution(), 120);
    EXPECT_EQ(paint.GetResolutionRatio(), 0);  // unchanged
    // The scale 12.34 is brought to the whole number 12, and the upper limit lies 1e-6 above that.
    EXPECT_DOUBLE_EQ(paint.GetRoundedScaleUpper(), 12 + 1e-6);
    EXPECT_DOUBLE_EQ(paint.GetAngleDegrees(), 0.5 / kPi * 180);
    EXPECT_DOUBLE_EQ(project.GetPaintScale(), 12.34);
    EXPECT_DOUBLE_EQ(project.GetPaintAngle(), 0.5 / kPi * 180);
    EXPECT_EQ(paint.GetDrawOrder().size(), 85u);
    EXPECT_EQ(paint.GetTextPainter()->GetGraphics(), nullptr);
    EXPECT_FALSE(project.IsModified());
    EXPECT_EQ(project.GetChangeSerial(), serial);

    Bind(paint, project, 240);
    EXPECT_EQ(paint.GetResolution(), 240);
    EXPECT_DOUBLE_EQ(paint.GetResolutionRatio(), 2.0);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("LogPixelsRate"), 0);
    // 60 on a 120 dpi device would make the ratio 0.5. With LogPixelsRate at 0 the new resolution
    // is taken, but the ratio of 2 stays from the bind before.
    Bind(paint, project, 60);
    EXPECT_EQ(paint.GetResolution(), 60);
    EXPECT_DOUBLE_EQ(paint.GetResolutionRatio(), 2.0);

    EXPECT_EQ(paint.GetTextNonAntialiased(), 0);
    project.GetKeyPairs().push_back({QStringLiteral("TEXT_NONANTIALIASED"), QStringLiteral("1")});
    // The key pair is read in BeginPaint, so the paint has to be bound again to see it.
    Bind(paint, project);
    EXPECT_EQ(paint.GetTextNonAntialiased(), 1);
    EXPECT_EQ(paint.SyncDc(), 0);
}

// The tag has to equal the record's size in bytes, or both the loading of the rule and the lookup
// refuse the record.
DbTextSizeRecord Size(double h, double w, double p, int32_t flags = 0)
{
    DbTextSizeRecord r;
    r.tag = 40;
    r.F = flags;
    r.H = h, r.W = w, r.P = p;
    return r;
}

DbFontFaceRecord Font(const char* face, uint32_t colour, int weight)
{
    DbFontFaceRecord r;
    r.tag = 108;
    r.flags = colour;
    r.font.lfWeight = weight;
    // A name of 32 characters would fill the array and leave no terminating zero, which is the
    // case FaceName allows for.
    for (int i = 0; face[i] && i < LF_FACESIZE; ++i) r.font.lfFaceName[i] = WCHAR(face[i]);
    return r;
}

TEST_F(PaintSetupTest, ColourFilterFromTheProjectDatabase)
{
    QemMgr project(1);
    paint_testing::AddLayer(project, QStringLiteral("L"), true);
    auto* db = new QemDb;
    // BeginPaint finds the filter database by this title.
    db->SetTitle(QStringLiteral("@ColorFilter@"));
    // The order is the one LoadColorFilter reads: flags, then pairs of old and new value for
    // colour, pen style, line width, brush kind, text size and font. All 13 fields are needed,
    // since the font rule is read only if there are more than 12.
    const int32_t types[] = {kFieldInteger,  kFieldColor,    kFieldColor,   kFieldInteger, kFieldInteger,
                             kFieldReal,     kFieldReal,     kFieldInteger, kFieldInteger, kFieldTextSize,
                             kFieldTextSize, kFieldFontFace, kFieldFontFace};
    for (int32_t t : types) db->AddField(t, 0, 0);
    db->SetRecordCount(3);
    // 1: red becomes green, pen style 1 becomes 2, width 0.5 hidden.
    db->SetValueInt(0, 1, 1 | 4 | 8);
    // Colours keep red in the low byte, so this is red and the next value is green.
    db->SetValueInt(1, 1, 0x0000FF);
    db->SetValueInt(2, 1, 0x00FF00);
    db->SetValueInt(3, 1, 1);
    db->SetValueInt(4, 1, 2);
    db->SetValueDouble(5, 1, 0.5);
    db->SetValueDouble(6, 1, -1);
    // 2: blue hidden (kind 2), a second rule for red adds nothing; text
    // size and font rules.
    db->SetValueInt(0, 2, 2 | 32 | 64);
    db->SetValueInt(1, 2, 0xFF0000);
    db->SetValueInt(2, 2, 0x123456);
    const DbTextSizeRecord from = Size(3, 2, 0), to = Size(4, 3, 0);
    db->SetValue(9, 2, &from, 0);
    db->SetValue(10, 2, &to, 0);
    const DbFontFaceRecord fontFrom = Font("Gothic", 0x0000FF, 400), fontTo = Font("Mincho", 0x0000FF, 700);
    db->SetValue(11, 2, &fontFrom, 0);
    db->SetValue(12, 2, &fontTo, 0);
    // Names red a second time with another target, so that the lookup below can show which of the
    // two rules is taken.
    db->SetValueInt(0, 3, 1);
    db->SetValueInt(1, 3, 0x0000FF);
    db->SetValueInt(2, 3, 0x000001);
    db->GetKeyPairs().push_back({QStringLiteral("Mode"), QStringLiteral("1")});
    project.GetDbFolder()->Add(db);

    QemPaint paint;
    Bind(paint, project);
    uint32_t colour = 0x0000FF;
    EXPECT_EQ(paint.FilterColor(colour), 0);
    EXPECT_EQ(colour, 0x00FF00u);  // the first rule for a colour holds
    colour = 0xFF0000;
    EXPECT_EQ(paint.FilterColor(colour), 1);  // kind 2 hides, whatever its target
    colour = 0;
    EXPECT_EQ(paint.FilterColor(colour), 1);  // mode 1: unnamed colours hidden
    // Only the low four bits are matched and replaced: 0x101 carries style 1, which becomes 2, and
    // the bit above stays.
    int style = 0x101;
    EXPECT_EQ(paint.FilterPenStyle(style), 0);
    EXPECT_EQ(style, 0x102);
    float width = 0.5f;
    // The rule's target width of -1 means hidden, reported by the result 1.
    EXPECT_EQ(paint.FilterLineWidth(width), 1);

    DbTextSizeRecord out;
    EXPECT_EQ(paint.FilterTextSize(&from, out), 1);
    EXPECT_EQ(out.H, 4);
    // A difference of 1e-11 is within the tolerance of 1e-10, and both heights round to the same
    // index key of 3000.
    const DbTextSizeRecord near = Size(3 + 1e-11, 2, 0);
    EXPECT_EQ(paint.FilterTextSize(&near, out), 1);
    // Has the same three sizes as the rule but another F, which is enough to miss it.
    const DbTextSizeRecord fixedPitch = Size(3, 2, 0, 1);
    EXPECT_EQ(paint.FilterTextSize(&fixedPitch, out), 0);
    EXPECT_EQ(out.F, 1);  // the value itself
    // A marker value, which shows that a null input leaves out alone.
    out.H = 99;
    EXPECT_EQ(paint.FilterTextSize(nullptr, out), 0);
    EXPECT_EQ(out.H, 99);

    DbFontFaceRecord font;
    EXPECT_EQ(paint.FilterFont(&fontFrom, font), 1);
    EXPECT_EQ(font.font.lfWeight, 700);
    const DbFontFaceRecord bold = Font("Gothic", 0x0000FF, 700);
    // Another marker: without a match FilterFont must not write to its output, unlike
    // FilterTextSize above.
    font.font.lfWeight = 1;
    EXPECT_EQ(paint.FilterFont(&bold, font), 0);
    EXPECT_EQ(font.font.lfWeight, 1);
    // Effect bits differ: not the same colour code.
    const DbFontFaceRecord shadowed = Font("Gothic", 0x0000FF | 0x1000000, 400);
    EXPECT_EQ(paint.FilterFont(&shadowed, font), 0);

    // Bound again to a project without a filter: no rule is left over.
    QemMgr plain(1);
    paint_testing::AddLayer(plain, QStringLiteral("L"), true);
    Bind(paint, plain);
    // Black was hidden by mode 1 above and passes now, so the mode was reset along with the rules.
    colour = 0;
    EXPECT_EQ(paint.FilterColor(colour), 0);
    EXPECT_EQ(paint.FilterTextSize(&from, out), 0);
    EXPECT_EQ(paint.FilterFont(&fontFrom, font), 0);
}

TEST_F(PaintSetupTest, ConvertViewCornersFromPlaneRectangularToDegrees)
{
    QemMgr project(1);
    QemLayer* plane = paint_testing::AddLayer(project, QStringLiteral("Plane"), true);
    project_testing::SetPlaneFrame(*plane, 9, -20000, -50000, 0, -30000);
    CoordInfoRecord r = plane->Rec();
    // Both layers get the same JGD value, so the expected corners include no shift between datums.
    r.JGD = 2;
    plane->SetRecord(r);
    QemLayer* degree = paint_testing::AddLayer(project, QStringLiteral("Degree"), true);
    project_testing::SetDegreeFrame(*degree, 139, 35, 140, 36);
    r = degree->Rec();
    r.JGD = 2;
    degree->SetRecord(r);
    // The view is taken to be in the frame of the project's current layer, so the plane layer has
    // to be current for its numbers to mean plane coordinates.
    project.SetCurLayer(plane->GetId(), 0);

    QemPaint paint;
    // The first two numbers are the centre: a width of 2000 around -10000 runs from -11000 to
    // -9000.
    view_.Set(-10000, -40000, 2000, 1000);
    paint.BeginPaint(nullptr, dc_.get(), &project, &view_, &device_, &device_, 0, 96, 25000);
    paint.SetupCurLayerTransform();
    _FPOINT out[4];
    // Without force the display mode's switch decides.
    project.GetDispMode()->GetParams()->SemiCoordConv = 0;
    // This call and the next return 0 before out is written, the first because of the switch and
    // the second because of the null frame.
    EXPECT_EQ(paint.ConvertViewCorners(degree, 0, out), 0);
    EXPECT_EQ(paint.ConvertViewCorners(nullptr, 1, out), 0);
    project.GetDispMode()->GetParams()->SemiCoordConv = 1;
    ASSERT_EQ(paint.ConvertViewCorners(degree, 0, out), 1);
    // cs2cs -f %.10f EPSG:6677 EPSG:6668 (JGD2011 zone IX to geographic).
    const double expected[4][2] = {{139.7118781933, 35.6348914706},
                                   {139.7118645538, 35.6439052314},
                                   {139.7339497534, 35.6439254786},
                                   {139.7339609130, 35.6349117111}};
    // The corners are matched in whatever order they come. 1e-8 degrees is about a millimetre on
    // the ground.
    for (const auto& e : expected) {
        bool found = false;
        for (const _FPOINT& p : out) found |= std::fabs(p.x - e[0]) < 1e-8 && std::fabs(p.y - e[1]) < 1e-8;
        EXPECT_TRUE(found) << e[0] << " " << e[1];
    }
    // The working transform now maps degrees; RestoreTransform brings the
    // plane view back.
    _FPOINT d;
    // The middle between two opposite corners is the centre of the view and has to land on the
    // centre of the device, (100, 50). The tolerance of half a pixel leaves room for a converted
    // view that is not an exact rectangle.
    paint.MapToDeviceF(_FPOINT((out[0].x + out[2].x) / 2, (out[0].y + out[2].y) / 2), d);
    EXPECT_NEAR(d.x, 100, 0.5) << d.x << " " << d.y;
    EXPECT_NEAR(d.y, 50, 0.5);
    paint.RestoreTransform();
    paint.MapToDeviceF(_FPOINT(-10000, -40000), d);
    EXPECT_NEAR(d.x, 100, 1e-9);

    // Same frame: nothing converted, the view's own corners come back.
    EXPECT_EQ(paint.ConvertViewCorners(plane, 1, out), 0);
    EXPECT_NEAR(std::min({out[0].x, out[1].x, out[2].x, out[3].x}), -11000, 1e-9);
}

TEST_F(PaintSetupTest, ClipRectangleAndQuad)
{
    QemMgr project(1);
    paint_testing::AddLayer(project, QStringLiteral("L"), true);
    QemPaint paint;
    const FRect clip(10.5, 20.5, 50.2, 60.2);
    paint.BeginPaint(nullptr, dc_.get(), &project, &view_, &device_, &clip, 0, 96, 25000);
    paint.SetupCurLayerTransform();
    paint.ApplyClipRect(0);  // the clip switch is off
    HBRUSH black = CreateSolidBrush(0);
    // Without force and with the switch off no clip is set, so the fill reaches (0, 0), well
    // outside the clip rectangle.
    dc_->FillRect(RECT{0, 0, 200, 100}, black);
    EXPECT_EQ(image_.pixel(0, 0), qRgb(0, 0, 0));
    image_.fill(Qt::white);
    paint.ApplyClipRect(1);
    dc_->FillRect(RECT{0, 0, 200, 100}, black);
    EXPECT_EQ(image_.pixel(9, 30), qRgb(255, 255, 255));
    EXPECT_EQ(image_.pixel(10, 20), qRgb(0, 0, 0));  // floor of the corner
    EXPECT_EQ(image_.pixel(50, 60), qRgb(0, 0, 0));  // ceil of the far corner, exclusive
    EXPECT_EQ(image_.pixel(51, 61), qRgb(255, 255, 255));

    dc_->SelectClipRgn(nullptr);
    image_.fill(Qt::white);
    // A quad that misses the clip rectangle: nothing to draw.
    const _FPOINT far[4] = {{-90, -40}, {-90, -30}, {-80, -30}, {-80, -40}};
    // The view maps one to one around (100, 50), so the quad lies at x 10 to 20, which overlaps
    // the clip. It is the y range that misses it.
    EXPECT_EQ(paint.ApplyClipQuad(far, 1), 0);
    const _FPOINT quad[4] = {{-80, -40}, {-80, 40}, {-70, 40}, {-70, -40}};  // device x 20..30
    EXPECT_EQ(paint.ApplyClipQuad(quad, 1), 1);
    dc_->FillRect(RECT{0, 0, 200, 100}, black);
    EXPECT_EQ(image_.pixel(25, 40), qRgb(0, 0, 0));
    EXPECT_EQ(image_.pixel(30, 40), qRgb(0, 0, 0));  // one pixel more
    EXPECT_EQ(image_.pixel(31, 40), qRgb(255, 255, 255));
    // The quad reaches from y = 10 to 90 on the device, but the clip starts at 20.5, so this pixel
    // inside the quad stays white.
    EXPECT_EQ(image_.pixel(25, 10), qRgb(255, 255, 255));
    DeleteObject(black);
}

// The clip of a pass is the region a rectangle path on the same context
// gives: clips inside, across and outside the target, on a context with a
// mapping and with a wide inside-frame pen (which shrinks a path's box).
TEST_F(PaintSetupTest, ClipRectangleIsTheRegionOfItsPath)
{
    QemMgr project(1);
    paint_testing::AddLayer(project, QStringLiteral("L"), true);
    const FRect clips[] = {{10.5, 20.5, 50.2, 60.2}, {-16, -16, 40, 116}, {180, 30, 232, 70},
                           {0, 0, 200, 100},         {250, 10, 260, 20},  {30, 30, 30, 60}};
    enum class State { kPlain, kMapped, kInsideFramePen };
    for (const State state : {State::kPlain, State::kMapped, State::kInsideFramePen}) {
        for (const FRect& clip : clips) {
            SCOPED_TRACE(testing::Message() << int(state) << ": " << clip.x0 << ", " << clip.y0 << " - "
                                            << clip.x1 << ", " << clip.y1);
            dc_->SelectClipRgn(nullptr);
            HPEN pen = CreatePen(PS_INSIDEFRAME, 6, 0);
            HPEN old = nullptr;
            // Moving the origin ends the identity mapping, and so sends the clip through the path.
            // The wide pen below does the same by its style and width, so the plain state alone
            // takes the direct region.
            if (state == State::kMapped) dc_->SetViewportOrg(3, -2);
            if (state == State::kInsideFramePen) old = dc_->SelectObject(pen);
            QemPaint paint;
            paint.BeginPaint(nullptr, dc_.get(), &project, &view_, &device_, &clip, 0, 96, 25000);
            paint.ApplyClipRect(1);
            HRGN got = CreateRectRgn(0, 0, 0, 0);
            // The result tells whether a clip is set at all. It is compared along with the region,
            // because an empty clip blocks all drawing while no clip blocks none.
            const int had = dc_->GetClipRgn(got);
            // The same rectangle as a path, as the pass set it before.
            dc_->SelectClipRgn(nullptr);
            dc_->BeginPath();
            dc_->Rectangle(int(std::floor(clip.x0)), int(std::floor(clip.y0)), int(std::ceil(clip.x1)),
                           int(std::ceil(clip.y1)));
            dc_->EndPath();
            dc_->SelectClipPath(RGN_COPY);
            HRGN want = CreateRectRgn(0, 0, 0, 0);
            EXPECT_EQ(had, dc_->GetClipRgn(want));
            EXPECT_EQ(got->region, want->region);
            DeleteObject(got);
            DeleteObject(want);
            // GDI does not allow a pen to be deleted while it is selected, so the old one goes
            // back first.
            if (old) dc_->SelectObject(old);
            DeleteObject(pen);
            dc_->SetViewportOrg(0, 0);
        }
    }
    dc_->SelectClipRgn(nullptr);
}

TEST_F(PaintSetupTest, OverrideColorAndGridIntervals)
{
    ZuProfile::WriteColor(QStringLiteral("SystemEnvMgr"), QStringLiteral("SymColor1000"), 0xFF);
    // The settings are kept once they are read, so they are dropped between the write and the
    // making of the paint.
    PaintSettings::Forget();
    QemPaint paint;
    // With 2 in the bits from 20 upwards, the value 0xFFFFFFFE gives way to the colour from the
    // profile, while an ordinary colour on the next line comes back unchanged.
    EXPECT_EQ(paint.OverrideColor(2u << 20, 0xFFFFFFFEu), 0xFFu);
    EXPECT_EQ(paint.OverrideColor(2u << 20, 0x123456), 0x123456u);
    EXPECT_EQ(paint.OverrideColor(1u << 20, 0), 0u);  // class 1 keeps the default
    EXPECT_EQ(paint.OverrideColor(0, 0xFFFFFFFFu), 0xFFFFFFFFu);

    struct Row {
        double in, dms, decMin, nice125, nice10;
    };
    // The steps are not simply rounded up or down: in the 1-2-5 column 3.7 goes down to 2, while
    // 0.4 goes up to 0.5. The sign is dropped, so -40 gives the same steps as 40.
    const Row rows[] = {
        {40, 30, 30, 50, 10},
        {3.7, 5, 5, 2, 1},
        {0.4, 0.25, 0.25, 0.5, 0.1},
        {0.05, 5.0 / 60, 5.0 / 60, 0.05, 0.01},
        {0.003, 10.0 / 3600, 0.2 / 60, 0.002, 0.001},
        {0.0004, 1.0 / 3600, 0.02 / 60, 0.0005, 0.0001},
        {345, 60, 60, 200, 100},
        {-40, 30, 30, 50, 10},
        {1, 1, 1, 1, 1},  // one degree reads as 60 minutes
        {8.9, 10, 10, 5, 10},
        {9, 10, 10, 10, 10},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(paint.GetDmsInterval(r.in), r.dms, 1e-12) << r.in;
        EXPECT_NEAR(paint.GetDecMinInterval(r.in), r.decMin, 1e-12) << r.in;
        EXPECT_NEAR(paint.GetNiceInterval125(r.in), r.nice125, 1e-12) << r.in;
        EXPECT_NEAR(paint.GetNiceInterval10(r.in), r.nice10, 1e-12) << r.in;
    }
    // The change to the next power of ten comes between 55 and 60, not at 100.
    EXPECT_NEAR(paint.GetNiceInterval10(55), 10, 1e-12);
    EXPECT_NEAR(paint.GetNiceInterval10(60), 100, 1e-12);
    // Zero has no leading digit to round and has to come back as 0.
    EXPECT_EQ(paint.GetNiceInterval125(0), 0);
}

TEST_F(PaintSetupTest, BindLayerAndDrawLine)
{
    QemMgr project(1);
    QemLayer* layer = paint_testing::AddLayer(project, QStringLiteral("L"), true);
    QemPaint paint;
    Bind(paint, project);
    paint.SetupCurLayerTransform();
    // A null layer is ignored, and the layer bound by BeginPaint stays.
    paint.BindLayer(nullptr);
    EXPECT_EQ(paint.GetPaintLayer(), layer);
    paint.BindLayer(layer);
    EXPECT_GT(paint.GetPixelStepX(), 0);
    // The path is emptied first, so the count below consists of the line's own two points.
    paint.ClearPath();
    paint.ResetPathCursor();
    paint.DrawLine(_FPOINT(-50, 0), _FPOINT(50, 0));
    EXPECT_EQ(paint.GetPathPointCount(), 2);
}

}  // namespace
