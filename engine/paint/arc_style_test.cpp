#include <cmath>

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ArcPen Pen(int id0, int id1, COLORREF colour, float width, uint8_t order = 0)
{
    ArcPen p;
    p.Range0 = id0;
    p.Range1 = id1;
    p.Color = colour;
    p.Width = width;
    p.Order = order;
    return p;
}

TEST(ArcRoleFields, TwoPassesOverTheRoleBytes)
{
    QemDb db;
    db.AddField(kFieldInteger, 0, 0);   // 0 key
    db.AddField(kFieldReal, 0, 0);      // 1 width (role 2)
    db.AddField(kFieldColor, 0, 0);     // 2 colour
    db.AddField(kFieldAlpha, 0, 0);     // 3 opacity
    db.AddField(kFieldAlpha, 0, 0);     // 4 second opacity: stays for pass 2, nothing left
    db.AddField(kFieldReal, 0, 0);      // 5 a later width replaces field 1
    db.AddField(kFieldBool, 0, 0);      // 6 logical
    db.AddField(kFieldRotation, 0, 0);  // 7 rotation (pass 2 only)
    db.AddField(kFieldReal, 0, 0);      // 8 role 1 real: no key in pass 1; key in pass 2? no, 0 holds it
    std::array<int32_t, 6> out{};
    FindArcRoleFields(&db, {1, 2, 2, 2, 2, 2, 2, 2, 1}, out);
    EXPECT_EQ(out[kArcRoleKey], 0);
    EXPECT_EQ(out[kArcRoleWidth], 5);
    EXPECT_EQ(out[kArcRoleColor], 2);
    EXPECT_EQ(out[kArcRoleOpacity], 3);
    EXPECT_EQ(out[kArcRoleLogical], 6);
    EXPECT_EQ(out[kArcRoleRotation], 7);

    // A real render-key field serves only when no integer one does.
    FindArcRoleFields(&db, {0, 0, 0, 0, 0, 0, 0, 0, 1}, out);
    EXPECT_EQ(out[kArcRoleKey], 8);
    FindArcRoleFields(&db, {0, 0, 0, 0, 0, 0, 0, 0, 0}, out);
    EXPECT_EQ(out, (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));
    FindArcRoleFields(nullptr, {1}, out);
    EXPECT_EQ(out[kArcRoleKey], -1);
}

class ArcPenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        PaintSettings::Forget();
        paint_testing::AddLayer(project_, QStringLiteral("A"), true);
        auto* palette = new RenderParams;
        const ArcPen pens[] = {Pen(100, 100, 0x000001, 0.1f), Pen(101, 101, 0x000002, 0.7f),
                               Pen(102, 102, 0x000003, 0.3f), Pen(103, 103, 0x000004, 0.4f)};
        palette->AddArcPens(pens, 4, false);
        PolBrush background;
        background.Range0 = background.Range1 = 200;
        background.Color = 0xABCDEF;
        palette->AddPolBrushes(&background, 1, false);
        project_.SetSystemPaletteObject(palette);

        // Layer pens: key 5 has a base pen and two overlays; key 7 a
        // catch-all beside its own; key 9 is shown only at large scales.
        const ArcPen layerPens[] = {
            Pen(INT32_MIN, INT32_MAX, 0x110000, 1.0f),
            Pen(5, 5, 0x050000, 0.5f, 0),
            Pen(5, 5, 0x050001, 0.6f, 2),
            Pen(4, 6, 0x050002, 0.8f, 1),
            Pen(5, 5, 0x050003, 0.9f, 0),
            Pen(7, 7, 0x070000, 0.2f),
        };
        params_.AddArcPens(layerPens, 6, false);
        ArcPen far = Pen(9, 9, 0x090000, 0.1f);
        far.ScaleDispControl = ScaleDispControl{1, 10000.0f, 0.0f};  // up to 1:10000
        params_.AddArcPens(&far, 1, false);

        db_.AddField(kFieldInteger, 0, 0);
        db_.AddField(kFieldReal, 0, 0);
        db_.AddField(kFieldColor, 0, 0);
        db_.AddField(kFieldAlpha, 0, 0);
        db_.SetRecordCount(4);
        db_.SetValueInt(0, 1, 5);
        db_.SetValueInt(0, 2, 7);
        db_.SetValueInt(0, 3, 9);
        db_.SetValueInt(0, 4, 42);

        image_ = QImage(50, 50, QImage::Format_RGB32);
        dc_ = CDC::FromImage(&image_);
        ZuRotRect view;
        view.Set(0, 0, 50, 50);
        const FRect device(0, 0, 50, 50);
        paint_.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
        paint_.SetScaleControlOn(1);
        defaultPen_ = Pen(0, 0, 0x123456, 0.25f);
    }
    void TearDown() override
    {
        dc_.reset();
        PaintSettings::Forget();
        ZuProfile::SetFileName();
    }
    // Resolves record r carrying flag f.
    int Resolve(int r, uint32_t f, uint32_t options, int other = 0)
    {
        arc_.Flag = f;
        binding_.Init(&params_, &db_, &defaultPen_, other, 0, 0, 0);
        binding_.FindRoleFields(roles_);
        binding_.recordId = r;
        binding_.record = &arc_;
        return paint_.ResolveArcPens(out_, &binding_, options);
    }

    QTemporaryDir dir_;
    QemMgr project_{1};
    RenderParams params_;
    QemDb db_;
    QImage image_;
    std::unique_ptr<CDC> dc_;
    QemPaint paint_;
    ArcPen defaultPen_;
    ArcStyleBinding binding_;
    LayerArc arc_;
    ArcPen out_[100];
    // The key field only; the style fields join in the override test.
    std::vector<uint8_t> roles_{1, 0, 0, 0};
};

TEST_F(ArcPenTest, FixedPensForFlaggedArcs)
{
    struct Case {
        uint32_t flag;
        uint32_t options;
        int other;
        COLORREF colour;
        float width;
    } const cases[] = {
        {0x4, 0, 0, 0x000003, 0.3f},               // mark pen 102
        {0x4, 0, 1, 0x050003, 0.9f},               // no mark look on other layers
        {0x4 | 0x10000000, 0, 0, 0xABCDEF, 0.3f},  // erased mark: background colour
        {0x1, 0, 0, 0x000002, 0.7f},               // selected: 101
        {0x1, 0, 1, 0x000004, 0.4f},               // other layer: 103
        {0x1, 4, 0, 0x050003, 0.9f},               // selection looks suppressed
        {0x20000, 4, 0, 0x000002, 0.7f},           // always-selected bit
    };
    for (const Case& c : cases) {
        const int n = Resolve(1, c.flag, c.options, c.other);
        EXPECT_GE(n, 1);
        EXPECT_EQ(out_[0].Color, c.colour) << std::hex << c.flag << " " << c.options << " " << c.other;
        EXPECT_FLOAT_EQ(out_[0].Width, c.width) << std::hex << c.flag;
    }
    Resolve(1, 0x4, 0);
    EXPECT_EQ(binding_.usedDefault, 1);
}

TEST_F(ArcPenTest, RenderKeyPensStackedByOrder)
{
    // Key 5: the catch-all goes, the base pen (order 0, later entry first)
    // leads, the overlays follow by order; the other order-0 pen goes.
    ASSERT_EQ(Resolve(1, 0, 0), 3);
    EXPECT_EQ(out_[0].Color, 0x050003u);
    EXPECT_EQ(out_[1].Color, 0x050002u);
    EXPECT_EQ(out_[2].Color, 0x050001u);
    EXPECT_EQ(binding_.renderKey, 5);
    EXPECT_EQ(binding_.usedDefault, 0);
    EXPECT_EQ(out_[0].Range0, 0);
    EXPECT_EQ(out_[0].Caption[0], 0);

    // Options bit 0: the first pen as listed, range kept.
    ASSERT_EQ(Resolve(1, 0, 1), 1);
    EXPECT_EQ(out_[0].Range0, 5);

    // Key 7: the catch-all is dropped beside the pen of the key.
    ASSERT_EQ(Resolve(2, 0, 0), 1);
    EXPECT_EQ(out_[0].Color, 0x070000u);

    // Key 9 is hidden at 1:25000: only the catch-all remains visible.
    ASSERT_EQ(Resolve(3, 0, 0), 1);
    EXPECT_EQ(out_[0].Color, 0x110000u);

    // Key 42 has only the catch-all.
    ASSERT_EQ(Resolve(4, 0, 0), 1);
    EXPECT_EQ(out_[0].Color, 0x110000u);

    // Without a key field: the default pen; a selected arc takes pen 101.
    binding_.Init(&params_, &db_, &defaultPen_, 0, 0, 0, 0);
    binding_.record = &arc_;
    arc_.Flag = 0;
    EXPECT_EQ(paint_.ResolveArcPens(out_, &binding_, 0), 1);
    EXPECT_EQ(out_[0].Color, 0x123456u);
    EXPECT_EQ(binding_.usedDefault, 1);
    arc_.Flag = 0x1;
    paint_.ResolveArcPens(out_, &binding_, 4);
    EXPECT_EQ(out_[0].Color, 0x000001u) << "pen 100 while selection looks are off";
}

TEST_F(ArcPenTest, RecordOverridesAndTheErasedLook)
{
    db_.SetValueDouble(1, 1, 1.5);
    uint32_t red = 0x0000FF;
    db_.SetValue(2, 1, &red, 0, 4);
    db_.SetValueText(3, 1, QStringLiteral("50"));
    roles_ = {1, 2, 2, 2};
    ASSERT_EQ(Resolve(1, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(out_[i].Width, 1.5f);
        EXPECT_EQ(out_[i].Alpha, 128);
        EXPECT_EQ(out_[i].Alpha2, 128);
    }
    EXPECT_EQ(out_[0].Color, 0x0000FFu) << "colour on the first pen only";
    EXPECT_EQ(out_[1].Color, 0x050002u);

    db_.SetValueText(3, 1, QStringLiteral("0"));
    Resolve(1, 0, 0);
    EXPECT_EQ(out_[0].Style & 0xF, 5) << "fully transparent becomes NULL";

    // Erased: one pen in the background colour; selected: pen 101's width.
    EXPECT_EQ(Resolve(1, 0x10000000, 0), 1);
    EXPECT_EQ(out_[0].Color, 0xABCDEFu);
    EXPECT_FLOAT_EQ(out_[0].Width, 1.5f);
    EXPECT_EQ(binding_.usedDefault, 1);
    EXPECT_EQ(Resolve(1, 0x10000000 | 0x20000, 0), 1);
    // Bit 1 of the options keeps every pen as it is.
    EXPECT_EQ(Resolve(1, 0x10000000, 2), 3);
    EXPECT_EQ(out_[0].Color, 0x0000FFu);
}

TEST(ArcPenOrder, AscendingOrderLaterEntryFirst)
{
    ArcPen pens[3];
    pens[0].Order = 1;
    pens[1].Order = 0;
    pens[2].Order = 1;
    const ArcPen* a = &pens[0];
    const ArcPen* b = &pens[1];
    const ArcPen* c = &pens[2];
    EXPECT_GT(CompareArcPenOrder(&a, &b), 0);
    EXPECT_LT(CompareArcPenOrder(&b, &a), 0);
    EXPECT_GT(CompareArcPenOrder(&a, &c), 0) << "the later entry comes first";
    EXPECT_EQ(CompareArcPenOrder(&a, &a), 0);
}

TEST(PointAlongPolyline, ForwardBackwardAndPastTheEnds)
{
    const std::vector<_FPOINT> pts{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    const std::vector<double> len{10, 10};
    struct Case {
        int start;
        double distance;
        int result;
        double x, y, angle;
    } const cases[] = {
        {0, 0, 1, 0, 0, 0},         {0, 4, 1, 4, 0, 0},          {0, 15, 1, 10, 5, kPi / 2},
        {1, 3, 1, 10, 3, kPi / 2},  {0, 25, 0, 10, 10, kPi / 2},                        // past the end
        {2, -5, 1, 10, 5, kPi / 2}, {2, -12, 1, 8, 0, 0},        {2, -30, 0, 0, 0, 0},  // past the start
    };
    for (const Case& c : cases) {
        _FPOINT out;
        EXPECT_EQ(PointAlongPolyline(&pts, &len, c.start, c.distance, &out), c.result) << c.distance;
        EXPECT_NEAR(out.x, c.x, 1e-9) << c.distance;
        EXPECT_NEAR(out.y, c.y, 1e-9) << c.distance;
        EXPECT_NEAR(std::fmod(out.z + 2 * kPi, 2 * kPi), std::fmod(c.angle + 2 * kPi, 2 * kPi), 1e-9)
            << c.distance;
    }
}

TEST(PainterHelpers, SmallOnes)
{
    EXPECT_EQ(LabelContrastColor(0x000000), 0x7E7E7Eu);
    EXPECT_EQ(LabelContrastColor(0xFF8001), 0x7DFE7Fu);
    _FPOINT p(1, 2, 3);
    ResetLastPoint(&p);
    EXPECT_EQ(p.x, -1e30);
    EXPECT_EQ(p.y, -1e30);
    QemDbCell cell;
    cell.record = 5;
    cell.fieldIndex = 3;
    cell.isNull = 1;
    DbCellValue::Clear(&cell);
    EXPECT_EQ(cell.record, 0);
    EXPECT_EQ(cell.fieldIndex, -1);
    EXPECT_EQ(cell.isNull, 0);
    const __UPOS u(7, 1.5, 2.5, 0, 0x20, 3);
    EXPECT_EQ(u.id, 7);
    EXPECT_EQ(u.group, 3);
    EXPECT_EQ(u.position.y, 2.5);
    EXPECT_EQ(__UPOS().id, 0);
}

}  // namespace
