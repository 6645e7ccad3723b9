/*
 * Exercises the painter's settings, cancel, scale, mapping and filter logic through its public
 * calls, with no device context attached. Settings reach a painter through the profile, so the
 * tests write their values first and then build the painter that should see them. The transform
 * tests need the order project, view, current layer set-up before any mapping call. The last test
 * stands apart from the fixture because it checks a free function on plain numbers.
 */
#include <cmath>

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

constexpr double kPi = 3.14159265358979323846;

class QemPaintTest : public paint_testing::SettingsTest {
protected:
    // Stores one integer under SystemEnvMgr and drops the cached settings, so the next painter
    // built reads the new value.
    void Write(const char* key, int value)
    {
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QString::fromLatin1(key), value);
        // Writes within one clock tick keep the file's time.
        PaintSettings::Forget();
    }
};

TEST_F(QemPaintTest, SettingsDefaultsAndSnapshot)
{
    // Built before anything is written, so the values checked here are the defaults.
    QemPaint paint;
    const PaintSettings& s = paint.Settings();
    EXPECT_EQ(s.MaxPolChildFill, 30000);
    EXPECT_EQ(s.ImageUltraFine, 3);
    EXPECT_EQ(s.SymColor, 0xFFFFFFFFu);
    EXPECT_EQ(s.WvecFontColor, 0x80000000u);  // top bit: the layer's own colour
    EXPECT_EQ(s.CJBKDPI, 150);
    EXPECT_DOUBLE_EQ(s.OVMARGIN2, 0.9);

    EXPECT_DOUBLE_EQ(paint.GetCreditMargin(), 0);

    Write("MaxImageSize", 2);
    Write("ImageUltraFine", 0);
    // These two writes bypass the helper, so one Forget after both does its work.
    ZuProfile::WriteInt(QStringLiteral("ScaleBar"), QStringLiteral("Mode"), 3);
    ZuProfile::WriteDouble(QStringLiteral("SystemEnvMgr"), QStringLiteral("CreditMargin"), 2.5);
    PaintSettings::Forget();
    QemPaint next;
    // The 2 written above reads back as 4, so this value is not passed through as stored. A 0 for
    // ImageUltraFine stays 0 and does not fall back to the default 3.
    EXPECT_EQ(next.Settings().MaxImageSize, 4);
    EXPECT_EQ(next.Settings().ImageUltraFine, 0);
    EXPECT_EQ(next.Settings().ScaleBarMode, 3);
    EXPECT_DOUBLE_EQ(next.GetCreditMargin(), 2.5);  // the map notice's margin

    // A changed file is read again without being told.
    const PaintSettings before = PaintSettings::Current();
    // No Forget follows this write: the file time is the only hint that the settings are out of
    // date.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("HMeshTextPX"), 77);
    QFile file(ZuProfile::GetFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Five seconds ahead guarantees a different file time even if the write fell into the same
    // clock tick as the last read.
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    // The copy taken earlier keeps the default 35; a reload must not reach into it.
    EXPECT_EQ(before.HMeshTextPX, 35);
    EXPECT_EQ(PaintSettings::Current().HMeshTextPX, 77);
}

TEST_F(QemPaintTest, PrintModeAndExactOutputDeriveFastPaint)
{
    // The two settings differ on purpose, so each result shows which of them was taken: 1 from
    // FastPaint, 0 from FastPrint.
    Write("FastPrint", 0);
    Write("FastPaint", 1);
    QemPaint paint;
    EXPECT_EQ(paint.GetFastPaint(), 1);
    paint.SetPrintMode(1);
    EXPECT_EQ(paint.GetFastPaint(), 0);
    paint.SetPrintMode(0);
    EXPECT_EQ(paint.GetFastPaint(), 0);  // keeps its value
    paint.SetExactOutput(1);
    EXPECT_EQ(paint.GetFastPaint(), 0);
}

TEST_F(QemPaintTest, CancelIsStickyAndHonoursCheckKill)
{
    // Declared outside the block because both painters below share it and it must outlive them.
    ZuProgress progress;
    {
        QemPaint paint;
        paint.SetProgress(&progress);
        EXPECT_EQ(paint.IsCancelled(), 0);
        progress.SetCancelled(1);
        EXPECT_NE(paint.IsCancelled(), 0);
        progress.SetCancelled(0);
        EXPECT_NE(paint.IsCancelled(), 0);
        paint.PumpMessages();
        EXPECT_NE(paint.IsCancelled(), 0);  // a requested cancel is kept
    }
    // The setting is written before the second painter is built; with it off, even a raised
    // progress flag leaves that painter running.
    Write("CheckKill", 0);
    QemPaint paint;
    paint.SetProgress(&progress);
    progress.SetCancelled(1);
    EXPECT_EQ(paint.IsCancelled(), 0);
}

TEST_F(QemPaintTest, ScaleRoundingAndScaleControls)
{
    // The expected values keep one decimal below ten and none from ten up: 2.345 gives 2.3 and
    // 12.34 gives 12, while 9.96 moves up to 10.
    const struct {
        double scale, rounded;
    } cases[] = {{12.34, 12}, {2.345, 2.3}, {0.5, 0.5}, {9.96, 10}, {25000.4, 25000}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QemPaint::RoundScaleForControls(c.scale), c.rounded) << c.scale;

    QemPaint paint;
    // The excess of 0.0000004 must not push the scale past a bound of 25000, whereas 25001 below
    // does.
    paint.SetScale(25000.0000004);
    // The fields are the switch, the upper bound and the lower bound, with 0 for no bound. At
    // 25000, {1, 30000, 20000} is inside and {1, 30000, 26000} is below its lower bound.
    const ScaleControl upTo25000{1, 25000, 0};
    EXPECT_EQ(paint.IsScaleVisible({1, 1000, 0}), 1);  // switch off: always
    paint.SetScaleControlOn(1);
    EXPECT_EQ(paint.IsScaleVisible(upTo25000), 1);
    EXPECT_EQ(paint.IsScaleVisible({1, 0, 25000}), 1);
    EXPECT_EQ(paint.IsScaleVisible({1, 30000, 20000}), 1);
    EXPECT_EQ(paint.IsScaleVisible({1, 30000, 26000}), 0);
    EXPECT_EQ(paint.IsScaleVisible({0, 10, 0}), 1);
    paint.SetScale(25001);
    EXPECT_EQ(paint.IsScaleVisible(upTo25000), 0);
    EXPECT_EQ(paint.IsScaleVisible({1, 0, 0}), 1);
    // A scale of 0 hides nothing, even with the controls on.
    paint.SetScale(0);
    EXPECT_EQ(paint.IsScaleVisible(upTo25000), 1);
}

TEST_F(QemPaintTest, MappingAndViewCorners)
{
    QemMgr project(1);
    QemLayer* layer = paint_testing::AddLayer(project, QStringLiteral("Plane"), true);
    QemPaint paint;
    paint.SetProject(&project);
    ZuRotRect view;
    // A view of 400 by 300 about (1000, 2000) on 800 by 600 pixels gives two pixels per map unit.
    // Its left edge is 1000 - 200 = 800 and its top 2000 + 150 = 2150.
    view.Set(1000, 2000, 400, 300);
    const FRect device(0, 0, 800, 600);
    paint.SetView(view, device, device);
    paint.SetupCurLayerTransform();
    EXPECT_EQ(paint.GetPaintLayer(), layer);
    EXPECT_EQ(paint.GetViewCorners()[0].z, 0);
    const FRect& clip = paint.GetMapClipRect();
    EXPECT_NEAR(clip.x0, 800, 1e-9);
    EXPECT_NEAR(clip.y1, 2150, 1e-9);
    EXPECT_NEAR(paint.GetWideMapClipRect().Width(), 800, 1e-9);

    POINT p;
    paint.MapToDevice(_FPOINT(800.0012, 2150), p);  // 0.0024 px rounds to 0
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    paint.MapToDevice(_FPOINT(1000.25, 2000), p);  // 400.5 rounds away from zero
    EXPECT_EQ(p.x, 401);
    EXPECT_NEAR(paint.MapLenToDevice(100, 1), 200, 1e-9);
    EXPECT_NEAR(paint.DeviceLenToMap(200, 0), 100, 1e-9);
    _FPOINT m;
    paint.DeviceToMap(_FPOINT(400, 300), m);
    EXPECT_NEAR(m.x, 1000, 1e-9);

    paint.SetRotation(30 * kPi / 180);
    paint.SetupCurLayerTransform();
    // The z of the first corner tells a turned view (1) from an upright one (0), and the fifth
    // corner repeats the first to close the outline.
    EXPECT_EQ(paint.GetViewCorners()[0].z, 1.0);
    EXPECT_EQ(paint.GetViewCorners()[4].x, paint.GetViewCorners()[0].x);
    // Turned by 30 degrees, the view spans about 346 + 150 = 496 map units across.
    EXPECT_GT(paint.GetMapClipRect().Width(), 400);

    // A working transform changed for other data comes back.
    paint.GetTransform()->SetupAffine(view, FRect(0, 0, 10, 10), 0, 1);
    paint.RestoreTransform();
    // The device centre maps to the view centre at any rotation, so this pair shows the restored
    // transform clearly.
    paint.DeviceToMap(_FPOINT(400, 300), m);
    EXPECT_NEAR(m.x, 1000, 1e-9);
    EXPECT_NEAR(m.y, 2000, 1e-9);
}

TEST_F(QemPaintTest, MmToPixels)
{
    Write("SymFixWidth", 1);
    QemPaint fixed;
    fixed.SetResolution(96);
    // 0.01 mm at 96 dpi is about 0.04 pixels, yet the result is 1: a thin line must not vanish.
    EXPECT_EQ(fixed.MmToPixels(0.01), 1);
    EXPECT_EQ(fixed.MmToPixels(25.4), 96);
    EXPECT_EQ(fixed.MmToPixels(2.65), 10);  // 10.01
}

TEST_F(QemPaintTest, ColorFilter)
{
    QemPaint paint;
    uint32_t colour = 0x0000FF;
    EXPECT_EQ(paint.FilterColor(colour), 0);  // no rules: nothing happens

    // A filter call returns 1 when the item is to be hidden; otherwise it returns 0 and may
    // rewrite its argument in place.
    paint.AddColorRule(0x0000FF, 0x00FF00, 1);
    paint.AddColorRule(0x0000FF, 0xFFFFFF, 1);  // the first rule for a key stays
    paint.AddColorRule(0x123456, 0x00FF00, 2);  // kind 2 hides whatever the target
    EXPECT_EQ(paint.FilterColor(colour), 0);
    EXPECT_EQ(colour, 0x00FF00u);
    colour = 0x123456;
    EXPECT_EQ(paint.FilterColor(colour), 1);
    colour = 0;
    EXPECT_EQ(paint.FilterColor(colour), 0);
    paint.SetColorFilterMode(1);  // black has no rule: hidden
    EXPECT_EQ(paint.FilterColor(colour), 1);

    paint.AddPenStyleRule(0x12, 0x13);
    // A target of -1 hides the style.
    paint.AddPenStyleRule(4, -1);
    int style = 0x32;
    EXPECT_EQ(paint.FilterPenStyle(style), 0);
    // The 0x20 bit takes no part in the match and is carried over: 0x32 matches the rule for 0x12
    // and becomes 0x33.
    EXPECT_EQ(style, 0x33);
    style = 4;
    EXPECT_EQ(paint.FilterPenStyle(style), 1);
    paint.AddLineWidthRule(0.5f, 1.5f);
    paint.AddLineWidthRule(2, 2);  // same: not added
    float width = 0.5f;
    EXPECT_EQ(paint.FilterLineWidth(width), 0);
    EXPECT_EQ(width, 1.5f);
    paint.AddBrushKindRule(3, -1);
    uint8_t kind = 3;
    EXPECT_EQ(paint.FilterBrushKind(kind), 1);
    paint.ClearColorFilter();
    colour = 0;
    // Black shows again, so clearing drops the mode set above as well as the rules.
    EXPECT_EQ(paint.FilterColor(colour), 0);
}

TEST(SameFilterColorTest, Table)
{
    // The values are written unsigned and cast for the call, where a set top bit makes them
    // negative; that is the case in which colours can count.
    const struct {
        uint32_t a, b;
        bool same;
    } cases[] = {
        {0x00123456, 0x00654321, true},   // positive: colours not compared
        {0x01000000, 0x02000000, false},  // effect bits differ
        {0x80123456, 0x80123456, true},  {0x80123456, 0x80123457, false},
        {0x90123456, 0x90654321, true},  // bit 28: colours not compared
        {0x90000000, 0x80000000, false}, {0x80000000, 0x00000000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameFilterColor(int32_t(c.a), int32_t(c.b)), c.same) << std::hex << c.a;
}

}  // namespace
