#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/layer_disp_mode.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

using PaintLookupTest = paint_testing::SettingsTest;

TEST_F(PaintLookupTest, StyleRecords)
{
    ElmDispFlags flags;
    EXPECT_EQ(flags.field, -1);
    flags.defaultValue = 5;
    flags.ranges = {{1, 5, 7}, {3, 9, 8}};
    EXPECT_EQ(flags.MapValue(4), 7);  // the first range holding it
    EXPECT_EQ(flags.MapValue(9), 8);
    EXPECT_EQ(flags.MapValue(10), 5);

    _ELMFONT out;
    out.bytes[100] = 42;
    EXPECT_EQ(FindElmFont(flags, 4, out), 0);
    EXPECT_EQ(out.bytes[100], 42);
    _ELMFONT font;
    font.SetRange(2, 4);
    font.bytes[100] = 9;
    flags.fonts.push_back(font);
    EXPECT_EQ(FindElmFont(flags, 4, out), 1);
    EXPECT_EQ(out.bytes[100], 9);
}

TEST_F(PaintLookupTest, RenderKeysAndStylesByKey)
{
    QemDb db;
    db.AddField(kFieldReal, 0, 0);
    db.AddField(kFieldInteger, 0, 0);
    db.AddField(kFieldString, 0, 16);
    db.SetRecordCount(4);
    const double reals[] = {2.5, -2.5, 7.25, 0};
    for (int r = 1; r <= 4; ++r) db.SetValueDouble(0, r, reals[r - 1]);
    db.SetValueInt(1, 1, 7);
    db.SetValueText(2, 1, QStringLiteral("12abc"));

    QemPaint paint;
    int32_t key = 0;
    struct Case {
        int field, record, expected;
    };
    for (const Case& c : {Case{0, 1, 3}, Case{0, 2, -3}, Case{0, 3, 7}, Case{1, 1, 7}, Case{2, 1, 12}}) {
        ASSERT_EQ(paint.GetRenderKey(&db, c.field, c.record, key), 1) << c.field << " " << c.record;
        EXPECT_EQ(key, c.expected) << c.field << " " << c.record;
    }
    EXPECT_EQ(paint.GetRenderKey(&db, 9, 1, key), 0);
    EXPECT_EQ(paint.GetRenderKey(nullptr, 0, 1, key), 0);
    db.GetKeyPairs().push_back({QStringLiteral("RenderKeyFloor"), QStringLiteral("1")});
    paint.GetRenderKey(&db, 0, 1, key);
    EXPECT_EQ(key, 2);
    paint.GetRenderKey(&db, 0, 2, key);
    EXPECT_EQ(key, -3);

    // Two brushes hold key 7: the one that the scale admits.
    RenderParams params;
    PolBrush brushes[2];
    brushes[0].Range0 = 0, brushes[0].Range1 = 10, brushes[0].Color = 1;
    brushes[0].ScaleDispControl = {1, 10000, 0};  // up to 1:10000
    brushes[1].Range0 = 5, brushes[1].Range1 = 8, brushes[1].Color = 2;
    brushes[1].ScaleDispControl = {1, 0, 10000};  // from 1:10000 up
    params.AddPolBrushes(brushes, 2, false);
    paint.SetScale(25000);
    paint.SetScaleControlOn(1);
    PolBrush* found = paint.FindBrushByRenderKey(&db, 1, 1, &params);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Color, 2u);
    paint.SetScale(5000);
    EXPECT_EQ(paint.FindBrushByRenderKey(&db, 1, 1, &params)->Color, 1u);
    EXPECT_EQ(paint.FindBrushByRenderKey(&db, 1, 1, nullptr), nullptr);
    db.SetValueInt(1, 2, 99);
    EXPECT_EQ(paint.FindBrushByRenderKey(&db, 1, 2, &params), nullptr);

    // Use counts: the last entry holding the ID that the scale admits.
    EXPECT_EQ(paint.CountStyleInParams(3, params.GetId(), 7, 2), 1);
    for (const auto& e : params.PolBrushes()) EXPECT_EQ(e.Usage, e.Brush.Color == 1 ? 2 : 0);  // at 1:5000
    EXPECT_EQ(paint.CountStyleInParams(3, -12345, 7, 2), 0);
}

TEST_F(PaintLookupTest, DisplayFilters)
{
    QemDb db;
    db.AddField(kFieldString, 0, 16);
    db.AddField(kFieldInteger, 0, 0);
    db.SetRecordCount(2);
    db.SetValueText(0, 1, QStringLiteral("A"));
    db.SetValueText(0, 2, QStringLiteral("B"));
    db.SetValueInt(1, 1, 4);
    db.SetValueInt(1, 2, 40);
    QemPaint paint;
    ElmDispFlags text;
    EXPECT_EQ(paint.MatchRenderKey(&text, &db, 1), 1);  // no field: every record
    text.field = 0;
    text.numeric = 0;
    text.text[0] = u'A';
    EXPECT_EQ(paint.MatchRenderKey(&text, &db, 1), 0);
    EXPECT_EQ(paint.MatchRenderKey(&text, &db, 2), 1);
    EXPECT_EQ(paint.MatchRenderKey(&text, &db, 0), 0);
    ElmDispFlags numeric;
    numeric.field = 1;
    numeric.ranges = {{0, 9, 3}};
    EXPECT_EQ(paint.MatchRenderKey(&numeric, &db, 1), 3);
    EXPECT_EQ(paint.MatchRenderKey(&numeric, &db, 2), 0);

    _ELMFONT font, out;
    font.SetRange(0, 9);
    const int32_t on = 1;
    std::memcpy(font.bytes + 8, &on, 4);
    numeric.fonts.push_back(font);
    EXPECT_EQ(paint.MatchElmDispRange(&numeric, &db, 1, out), 1);
    EXPECT_EQ(paint.MatchElmDispRange(&numeric, &db, 2, out), 0);
    EXPECT_EQ(paint.MatchElmDispRange(nullptr, &db, 2, out), 1);
}

TEST_F(PaintLookupTest, LayerLookupsThroughTheDisplayMode)
{
    ZuProfile::WriteColor(QStringLiteral("SystemEnvMgr"), QStringLiteral("WvecFontColor"), 0x0000FF);
    PaintSettings::Forget();
    QemMgr project(1);
    QemLayer* layer = paint_testing::AddLayer(project, QStringLiteral("Roads"), true);
    auto* db = new QemDb;
    db->AddField(kFieldString, 0, 16);
    db->AddField(kFieldInteger, 0, 0);
    db->AddField(kFieldColor, 0, 0);
    db->AddField(kFieldString, 0, 16);
    for (int i = 0; i < 4; ++i) db->GetField(i)->DispKeyF = 1;
    db->GetField(1)->RenderKey = 1;
    layer->SetElmDb(1, db, 1);  // the layer's empty table goes
    LayerDisp own = *layer->GetLayerDisp(1, 0);
    own.FontColor = 0x123456;
    layer->SetLayerDisp(1, 0, own);

    QemPaint paint;
    paint.SetProject(&project);
    QemDispMode mode;
    paint.SetDispMode(&mode);
    // No entry for the layer: its own records and field flags.
    EXPECT_EQ(paint.GetLayerDispMode(layer), nullptr);
    EXPECT_EQ(paint.GetLayerDisp(layer, 1, 0)->FontColor, 0x123456u);
    EXPECT_EQ(paint.GetLayerDisp(layer, 9, 0), nullptr);
    std::vector<uint8_t> flags;
    EXPECT_EQ(paint.GetElementDispFlags(layer, 1, flags), 4);
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 0, 0}));
    ElmStyleCache roles;
    std::vector<int32_t> fields;
    EXPECT_EQ(paint.CollectAttrFields(layer, 1, roles, fields, 10, 0), 3);
    EXPECT_EQ(fields, (std::vector<int32_t>{0, 1, 3, -1}));
    EXPECT_EQ(roles.color, 2);
    // Room for two values and the end mark.
    EXPECT_EQ(paint.CollectAttrFields(layer, 1, roles, fields, 3, 0), 2);

    // An entry whose field list is shorter than the table masks the rest off.
    LayerDispMode entry;
    entry.LayerTitle = QStringLiteral("Roads");
    entry.Fields[1].resize(2);
    entry.Fields[1][0].DispKeyF = 1;
    entry.Fields[1][1].DispKeyF = 1;
    entry.Fields[1][1].RenderKey = 1;
    entry.Disps[2].FontColor = 0xABCDEF;
    mode.AddLayerDispMode(entry);
    paint.SetDispMode(&mode);
    ASSERT_NE(paint.GetLayerDispMode(layer), nullptr);
    EXPECT_EQ(paint.GetLayerDisp(layer, 1, 0)->FontColor, 0xABCDEFu);
    EXPECT_EQ(paint.CollectAttrFields(layer, 1, roles, fields, 10, 0), 2);
    EXPECT_EQ(fields, (std::vector<int32_t>{0, 1, -1}));
    EXPECT_EQ(roles.color, -1);
    EXPECT_EQ(paint.GetElementDispFlags(layer, 1, flags), 4);  // list length differs: the table's own
    EXPECT_EQ(flags[1], 1);

    // The wide-area label colour goes into a copy; the stored record keeps its own.
    paint.SetCurrentCode(801);
    EXPECT_EQ(paint.GetLayerDisp(layer, 1, 0)->FontColor, 0x0000FFu);
    EXPECT_EQ(mode.GetLayerDispMode(0)->Disps[2].FontColor, 0xABCDEFu);

    EXPECT_EQ(paint.SelectPen(12345), nullptr);
    EXPECT_EQ(paint.SelectBrush(12345, 0), nullptr);
}

// A scale-control role over a field narrower than its 12-byte record (a
// damaged table linking it to an integer) reads as no control, not as the
// bytes beyond the integer.
TEST_F(PaintLookupTest, ScaleControlOverANarrowFieldIsIgnored)
{
    QemDb db;
    db.AddField(kFieldInteger, 0, 0);    // 0
    db.AddField(kFieldScaleCtrl, 0, 0);  // 1: a proper record
    db.AddField(kFieldScaleCtrl, 0, 0);  // 2: virtual link to field 0
    ASSERT_TRUE(db.SetRecordCount(4));
    db.SetValueInt(0, 3, 5);
    QemDbField* linked = db.GetField(2);
    linked->link.Mode = 1;
    linked->link.Status = 2;
    linked->refIndex = 0;

    const DbScaleCtrlRecord control{1, 0, 0};
    std::memcpy(db.GetField(1)->GetCellPtr(3), &control, sizeof control);
    QemPaint paint;
    ElmStyleCache roles;
    roles.scaleCtrl = 1;
    EXPECT_EQ(paint.CheckRecordScaleCtrl(&db, roles, 3, 0, 0) & 1, 1) << "the whole record is read";
    roles.scaleCtrl = 2;
    EXPECT_EQ(paint.CheckRecordScaleCtrl(&db, roles, 3, 0, 0), 0);
}

}  // namespace
