/*
 * Drives the label code of QemPaint from end to end and checks what reaches the text painter or
 * the image. Bind starts a paint with deferred output, so a test calls DrawLabel or DrawText and
 * then looks at the last item queued; tests of immediate output and of symbols search the image
 * for coloured pixels instead. The fixtures build on each other: a project with a layer and an
 * image, then an element table with role fields, then a note on that table. Members of the painter
 * that a test changes must be set after Bind, which runs the paint set-up and resets some of them.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_note_def.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/ink_box.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_profile.h"

namespace {

// The painter with the state a paint set-up leaves, reachable for tests.
class LabelPaint : public QemPaint {
public:
    using QemPaint::alignFlag_;
    using QemPaint::layerScale_;
    using QemPaint::maxTextPixels_;
    using QemPaint::minTextPixels_;
    using QemPaint::settings_;
    using QemPaint::sysEnv_;
    using QemPaint::textScale_;
    // Needs at least one queued item, so tests first assert that the drawing call returned 1.
    const TextItem& Last() const { return GetTextPainter()->GetItems().back(); }
    int Count() const { return GetTextPainter()->GetDeferredCount(); }
};

// Holds what each test shares: a temporary profile, a project with one layer, a white 400 by 300
// image and a device context on it. Painters are created inside the tests, often one per case, so
// queued items do not carry over.
class LabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Points the profile at a file in the temporary directory, so that settings stored on the
        // machine cannot change the expected sizes. TearDown switches back.
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        PaintSettings::Forget();
        layer_ = paint_testing::AddLayer(project_, QStringLiteral("Names"), true);
        project_.SetCurLayer(layer_->GetId(), 0);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_);
        dc_->SetBkMode(TRANSPARENT);
        SetLogFontFaceName(font_, QStringLiteral("Arial"));
        // The base for the expected heights: 16 pixels at 96 dpi, negative for a character height.
        font_.lfHeight = -16;
    }
    void TearDown() override
    {
        // The context goes before the image it draws on.
        dc_.reset();
        PaintSettings::Forget();
        ZuProfile::SetFileName();
    }
    // Bound at 96 dpi (or `dpi`), 1:25000, deferring texts so that they can
    // be looked at; no size limits.
    void Bind(LabelPaint& paint, int dpi = 96)
    {
        ZuRotRect view;
        view.Set(200, 150, 400, 300);
        const FRect device(0, 0, 400, 300);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, dpi, 25000);
        // These assignments follow BeginPaint so that the set-up cannot replace them. With the
        // flag at 1 texts are queued; with both limits at 0 only the fixed floor of 2 pixels is
        // left to hide a small text.
        paint.alignFlag_ = 1;
        paint.minTextPixels_ = paint.maxTextPixels_ = 0;
    }
    // A request that draws as it stands. The position is in device pixels and the size is fixed,
    // so neither the view nor the layer scale takes part unless a test asks for it.
    LabelRequest Label(const QString& text = QStringLiteral("Hakodate"))
    {
        LabelRequest r;
        r.text = text;
        r.font = font_;
        r.sizeFixed = 1;
        r.position = &at_;
        r.devicePosition = 1;
        return r;
    }

    QTemporaryDir dir_;
    QemMgr project_{1};
    QemLayer* layer_ = nullptr;
    QImage image_{400, 300, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc_;
    LOGFONTW font_{};
    // The middle of the image. Requests hold a pointer to it, so it is a member rather than a
    // local.
    _FPOINT at_{200, 150, 0};
};

}  // namespace

TEST(ChooseLabelPoint, ChosenFirstThenPilotThenNearestTheMean)
{
    // The mean is (1, 0), which gives distances of 1, 0 and 1.
    const LabelPointCandidate line[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    EXPECT_EQ(QemPaint::ChooseLabelPoint(line, 3, 0), 1) << "the middle one";
    EXPECT_EQ(QemPaint::ChooseLabelPoint(line, 3, 1), -1) << "a pilot value and none chosen";
    // Two candidates are chosen and a pilot value is set: the first chosen one still wins.
    const LabelPointCandidate chosen[] = {{0, 0, 0}, {1, 9, 9}, {1, 1, 0}};
    EXPECT_EQ(QemPaint::ChooseLabelPoint(chosen, 3, 1), 1);
    // The mean lies at x = 1, equally far from both.
    const LabelPointCandidate tie[] = {{0, 0, 0}, {0, 2, 0}};
    EXPECT_EQ(QemPaint::ChooseLabelPoint(tie, 2, 0), 0) << "the earlier wins a tie";
    EXPECT_EQ(QemPaint::ChooseLabelPoint(nullptr, 0, 0), -1);
}

TEST_F(LabelTest, FontSizeFromLogfontAndTextSize)
{
    struct Case {
        int logPointAdj, floor, dpi;
        double sizeH;  // 0: none
        int height;
    } const cases[] = {
        {0, 1, 96, 0, -16},    {1, 1, 96, 0, -21},     // -16 x 96 / 72 = -21.3
        {0, 1, 96, 2.54, -9},  {0, 0, 96, 2.54, -10},  // -9.6
        {1, 1, 96, 2.54, -12}, {1, 0, 96, 2.54, -13},  // -12.8
        {0, 1, 192, 0, -32},
    };
    for (const Case& k : cases) {
        LabelPaint paint;
        Bind(paint, k.dpi);
        paint.settings_.LogPointAdj = k.logPointAdj;
        paint.settings_.lfHeightFloor = k.floor;
        DbTextSizeRecord size;
        size.tag = 40;
        size.H = k.sizeH;
        // No width given, which leaves lfWidth at 0 and the proportions to the font.
        size.W = 0;
        LabelRequest r = Label();
        if (k.sizeH > 0) r.textSize = &size;
        ASSERT_EQ(paint.DrawLabel(r), 1);
        EXPECT_EQ(paint.Last().font.lfHeight, k.height) << k.logPointAdj << " " << k.floor << " " << k.sizeH;
        // The cached label font must agree with the font queued for the text.
        EXPECT_EQ(paint.GetLabelLogFont().lfHeight, k.height);
    }
}

TEST_F(LabelTest, FixedPitchSpacingAndPitch)
{
    LabelPaint paint;
    // 254 dpi makes a millimetre exactly 10 pixels, so the expected values can be read off the
    // record.
    Bind(paint, 254);
    DbTextSizeRecord size;
    size.tag = 40;
    // Bit 0 marks fixed pitch. The pitch becomes (1 + 2) mm, or 30 pixels, and the gap alone is
    // 10.
    size.F = 1;
    size.H = 3;
    size.W = 2;
    size.P = 1;
    LabelRequest r = Label();
    r.textSize = &size;
    ASSERT_EQ(paint.DrawLabel(r), 1);
    EXPECT_DOUBLE_EQ(paint.Last().spacing, 30) << "the pitch";
    EXPECT_DOUBLE_EQ(paint.Last().endCorrection, 10) << "the character spacing";
    EXPECT_EQ(paint.Last().spaced, 1);
    EXPECT_EQ(paint.Last().fixedPitch, 1);
    EXPECT_EQ(paint.Last().font.lfWidth, 8) << "2 mm / 2 at 254 dpi is 10 pixels, x 0.8 for fixed pitch";
}

TEST_F(LabelTest, SizeLimits)
{
    {
        LabelPaint paint;
        Bind(paint);
        LabelRequest r = Label();
        // Both limits are 0 here, so this checks the floor that holds regardless of them.
        r.font.lfHeight = -2;
        EXPECT_EQ(paint.DrawLabel(r), 0) << "2 pixels are never drawn";
        r.font.lfHeight = -3;
        EXPECT_EQ(paint.DrawLabel(r), 1);
        // MaxTextFix is not set, so a text of 12 pixels against a maximum of 10 is hidden rather
        // than reduced.
        paint.maxTextPixels_ = 10;
        r.font.lfHeight = -12;
        EXPECT_EQ(paint.DrawLabel(r), 0) << "above the maximum";
    }
    {
        LabelPaint paint;
        Bind(paint);
        ASSERT_NE(paint.sysEnv_, nullptr);
        // With the switch on, a text below the minimum is enlarged: 8 / 5 is 1.6, which takes both
        // the height and the width from 5 to 8.
        paint.sysEnv_->MinTextFix = 1;
        paint.minTextPixels_ = 8;
        LabelRequest r = Label();
        r.font.lfHeight = -5;
        r.font.lfWidth = 5;
        ASSERT_EQ(paint.DrawLabel(r), 1);
        EXPECT_EQ(paint.Last().font.lfHeight, -8);
        EXPECT_EQ(paint.Last().font.lfWidth, 8) << "the width grows by 8/5";
        // Switched off again because the painter only points at the environment, and other
        // painters may read the same one.
        paint.sysEnv_->MinTextFix = 0;
    }
    {
        LabelPaint paint;
        Bind(paint);
        paint.layerScale_ = 50000;  // drawn at twice its size
        LabelRequest r = Label();
        // Needed for the layer scale to count: 50000 / 25000 doubles -16 to -32.
        r.sizeFixed = 0;
        ASSERT_EQ(paint.DrawLabel(r), 1);
        EXPECT_EQ(paint.Last().font.lfHeight, -32);
    }
}

TEST_F(LabelTest, HiddenLabels)
{
    LabelPaint paint;
    Bind(paint);
    LabelRequest r = Label();
    r.alignment = 15;
    EXPECT_EQ(paint.DrawLabel(r), 0);
    // Back to a visible alignment, so that the missing position is the only reason left for the 0.
    r.alignment = 0;
    r.position = nullptr;
    EXPECT_EQ(paint.DrawLabel(r), 0);
    EXPECT_EQ(paint.Count(), 0);
}

TEST_F(LabelTest, OffsetFollowsTheAlignmentAndTheAngle)
{
    struct Case {
        int dx, dy, alignment;
        double angle;
        // The first row turns the offset: 10 pixels along a text at 90 degrees take y from 150 to
        // 140. Alignment 10 is bits 2 and 8 and subtracts both offsets, 5 is bits 1 and 4 and
        // applies neither, 0 adds both.
        int x, y;
    } const cases[] = {
        {10, 0, 0, 90, 200, 140},  // turned: the x offset runs up the screen
        {10, 0, 5, 90, 200, 150},  // centre and middle: nothing applied
        {10, 4, 0, 0, 210, 154},   // neither anchor bit: added
        {10, 4, 10, 0, 190, 146},  // right and bottom: subtracted
        {10, 4, 5, 0, 200, 150},   // centre and middle: left unchanged
    };
    for (const Case& k : cases) {
        LabelPaint paint;
        Bind(paint);
        const int offset[2] = {k.dx, k.dy};
        LabelRequest r = Label();
        r.offset = offset;
        r.alignment = k.alignment;
        r.angle = k.angle;
        ASSERT_EQ(paint.DrawLabel(r), 1);
        EXPECT_EQ(paint.Last().anchor.x, k.x) << k.alignment << " " << k.angle;
        EXPECT_EQ(paint.Last().anchor.y, k.y) << k.alignment << " " << k.angle;
        EXPECT_EQ(paint.Last().font.lfEscapement, int(k.angle * 10));
    }
}

TEST_F(LabelTest, LabelsAreDrawnAtOnceWithoutTheAlignmentFlag)
{
    LabelPaint paint;
    Bind(paint);
    // Overrides Bind, so the text goes straight to the image and nothing is queued.
    paint.alignFlag_ = 0;
    // Set only to see it come back after the call. Colours are COLORREF values with red in the low
    // byte, so this is green and the label's 0x0000FF is red.
    dc_->SetTextColor(0x00FF00);
    LabelRequest r = Label();
    r.colour = 0x0000FF;
    ASSERT_EQ(paint.DrawLabel(r), 1);
    EXPECT_EQ(paint.Count(), 0);
    const InkBox ink = FindInk(image_, [](QRgb q) { return qRed(q) > 200 && qGreen(q) < 60; });
    EXPECT_GT(ink.count, 10) << "in the label's colour";
    // With alignment 0 the text starts at the anchor (200, 150) and runs right and down; two
    // pixels are allowed for the glyph's edges.
    EXPECT_LE(ink.box.left, 202);
    EXPECT_GE(ink.box.top, 148);
    EXPECT_EQ(dc_->GetTextColor(), 0x00FF00u) << "the previous colour is restored";
}

namespace {

// An element table: 0 the label text, 1 FontFace, 2 TextAlign, 3 and 4
// TextAttrib, 5 a second text.
class ElementLabelTest : public LabelTest {
protected:
    void SetUp() override
    {
        LabelTest::SetUp();
        db_.AddField(kFieldString, 0, 32);
        db_.AddField(kFieldFontFace, 0, 0);
        db_.AddField(kFieldTextAlign, 0, 0);
        db_.AddField(kFieldTextAttrib, 0, 0);
        db_.AddField(kFieldTextAttrib, 0, 0);
        db_.AddField(kFieldString, 0, 32);
        ASSERT_TRUE(db_.SetRecordCount(4));
        db_.SetValueText(0, 1, QStringLiteral("Otaru"));
        // The doubled backslash stores a backslash and an n in the field, which the label code
        // turns into a line break.
        db_.SetValueText(5, 1, QStringLiteral("Port\\nOffice"));
        // Roles hold field numbers. Those not set here keep their defaults, so size, colour and
        // box come from elsewhere than the table.
        roles_.font = 1;
        roles_.align = 2;
        source_.fields = fields_;
    }
    // Writes a raw FontFace value into record 1, the record Draw uses. The tag is the record's
    // size in bytes, which the label code compares before it accepts a font.
    void SetFont(uint32_t effects, uint8_t hidden)
    {
        DbFontFaceRecord f;
        f.tag = 108;
        f.flags = effects;
        f.marker = hidden;
        f.font = font_;
        StoreRecord(db_.GetField(1)->GetCellPtr(1), f);
    }
    // Stores a text attribute for record 1 and adds its field to the roles, so the order of the
    // calls is the order of drawing. The text comes from field 5. No text size is given, which
    // leaves the height to the font.
    void SetAttrib(int field, double angle, uint8_t hidden)
    {
        DbTextAttribRecord a;
        a.tag = 316;
        a.value8 = 5;
        a.font.tag = 108;
        a.font.marker = hidden;
        a.font.font = font_;
        a.value284 = angle;
        StoreRecord(db_.GetField(field)->GetCellPtr(1), a);
        roles_.textAttribs[size_t(roles_.textAttribCount++)] = field;
    }
    // Draws record 1 with a fixed size at a device position, without drawing parameters or offset.
    // Attribute texts and notes come only with withAttribs set.
    int Draw(LabelPaint& paint, int withAttribs = 0, int highlight = 0)
    {
        return paint.DrawText(&db_, 1, &at_, roles_, nullptr, font_, 1, 0, highlight, nullptr, withAttribs, 1,
                              0, 0, nullptr, source_);
    }

    QemDb db_;
    ElmStyleCache roles_;
    // Ends with -1: only field 0 makes up the main label.
    const int32_t fields_[2] = {0, -1};
    LabelTextSource source_;
};

}  // namespace

TEST_F(ElementLabelTest, MainLabelFromTheElementFields)
{
    LabelPaint paint;
    Bind(paint);
    SetFont(0, 0);
    ASSERT_EQ(Draw(paint), 1);
    EXPECT_EQ(paint.GetTextPainter()->GetText(paint.Last().text), QStringLiteral("Otaru"));
    EXPECT_EQ(paint.Last().effects, 0);

    db_.SetValueInt(2, 1, 15);
    EXPECT_EQ(Draw(paint), 0) << "alignment 15 hides the label";
    // A visible alignment again, so the next 0 can come only from the hidden font.
    db_.SetValueInt(2, 1, 10);
    SetFont(0, 1);
    EXPECT_EQ(Draw(paint), 0) << "a hidden font value hides it too";
    SetFont(0, 0);
    ASSERT_EQ(Draw(paint), 1);
    EXPECT_EQ(paint.Last().alignment, 10);
}

TEST_F(ElementLabelTest, HaloFromTheLayerKeysUnlessTheFontHasItsOwn)
{
    layer_->SetKeyPair(QStringLiteral("@TextEdge"), QStringLiteral("1"));
    layer_->SetKeyPair(QStringLiteral("@TextEdgeColor"), QStringLiteral("00ff80"));
    LabelPaint paint;
    Bind(paint);
    SetFont(0, 0);
    ASSERT_EQ(Draw(paint), 1);
    // The top bit switches the halo on, and 00ff80 fills the low bits.
    EXPECT_EQ(uint32_t(paint.Last().effects), 0x8000FF80u);
    SetFont(0x90000000u, 0);
    ASSERT_EQ(Draw(paint), 1);
    EXPECT_EQ(uint32_t(paint.Last().effects), 0x90000000u) << "the font value keeps its own";
}

TEST_F(ElementLabelTest, TextAttributesAfterTheMainLabel)
{
    LabelPaint paint;
    Bind(paint);
    SetFont(0, 0);
    SetAttrib(3, 0, 1);  // a hidden font: only this attribute is skipped
    SetAttrib(4, -9998, 0);
    // The table has no arc in the layer, so the painter's own direction is used: -90 degrees,
    // folded to 270 by the code -9998.
    const double arc = -M_PI / 2;  // pointing down the screen
    source_.arcAngle = &arc;
    ASSERT_EQ(Draw(paint, 1), 1);
    ASSERT_EQ(paint.Count(), 2) << "the main label and the second attribute";
    const TextItem& a = paint.Last();
    EXPECT_EQ(paint.GetTextPainter()->GetText(a.text), QStringLiteral("Port\nOffice"));
    EXPECT_DOUBLE_EQ(a.angle, 270) << "-9998: the arc's direction in 0 to 360";
}

namespace {

// The element table with a note field (6) and a display switch (7); the
// note's text comes from field 5.
class NoteLabelTest : public ElementLabelTest {
protected:
    void SetUp() override
    {
        ElementLabelTest::SetUp();
        db_.AddField(kFieldTextAttribB, 0, 0);
        db_.AddField(kFieldInteger, 0, 0);
        db_.SetValueInt(7, 1, 1);
        SetFont(0, 0);
        QemNoteDef def;
        // The text slot alone makes the note usable; the tests fill further slots as they need
        // them.
        def.FieldIndex[QemNoteDef::kText] = 5;
        db_.GetField(6)->SetNoteDef(&def);
        ASSERT_NE(Note(), nullptr);
        roles_.notes[size_t(roles_.noteCount++)] = 6;
    }
    // Tests change the definition through this pointer, and the next Draw sees the change.
    QemNoteDef* Note() { return db_.GetField(6)->GetNoteDef(); }
    // The texts the painter was handed, in order.
    QStringList Texts(LabelPaint& paint)
    {
        QStringList out;
        for (const TextItem& item : paint.GetTextPainter()->GetItems())
            out << paint.GetTextPainter()->GetText(item.text);
        return out;
    }
};

}  // namespace

TEST_F(NoteLabelTest, NoteTakesOwnValuesThenFieldsThenDefaults)
{
    layer_->SetKeyPair(QStringLiteral("@FontAlpha@"), QStringLiteral("40"));
    dc_->SetTextColor(0x00AA00);
    {
        // Nothing of its own: the default font, alignment, colour and
        // background, the layer's opacity.
        LabelPaint paint;
        Bind(paint);
        // An unusual default, so that a match shows the setting was read and not a constant.
        paint.settings_.DefautlTextAlign = 6;
        ASSERT_EQ(Draw(paint, 1), 1);
        ASSERT_EQ(Texts(paint), (QStringList{QStringLiteral("Otaru"), QStringLiteral("Port\nOffice")}));
        const TextItem& n = paint.Last();
        EXPECT_EQ(n.alignment, 6);
        EXPECT_EQ(n.textColor, 0x00AA00u);
        EXPECT_EQ(n.alpha, 40);
        EXPECT_EQ(n.bkMode, TRANSPARENT);
        EXPECT_EQ(n.font.lfHeight, -16);
        EXPECT_DOUBLE_EQ(n.angle, 0);
        EXPECT_EQ(Draw(paint, 0), 1) << "without the attribute texts there are no notes";
        // Main label and note from the first call, plus the main label alone from the second.
        EXPECT_EQ(paint.Count(), 3);
    }
    {
        // The note's own values.
        QemNoteDef& def = *Note();
        // kOwnValue in a slot means the value is held by the definition itself and not by a field
        // of the table.
        for (int slot : {QemNoteDef::kTextColor, QemNoteDef::kTextAlign, QemNoteDef::kRotation,
                         QemNoteDef::kTextMask, QemNoteDef::kTextSize, QemNoteDef::kTextFactor})
            def.FieldIndex[size_t(slot)] = QemNoteDef::kOwnValue;
        def.TextColor = 0x0000FF;
        def.TextAlign = 10;
        def.Rotation = 30;
        def.TextMask = 1;
        def.TextSize.tag = 40;
        def.TextSize.H = 2.54;
        def.TextFactor = 1.5;
        LabelPaint paint;
        Bind(paint);
        ASSERT_EQ(Draw(paint, 1), 1);
        const TextItem& n = paint.Last();
        EXPECT_EQ(n.textColor, 0x0000FFu);
        EXPECT_EQ(n.alignment, 10);
        EXPECT_DOUBLE_EQ(n.angle, 30);
        EXPECT_EQ(n.bkMode, OPAQUE);
        EXPECT_EQ(n.font.lfHeight, -9) << "2.54 mm at 96 dpi, cut to whole pixels";
        EXPECT_DOUBLE_EQ(n.lineSpacing, 1.5);
        // The note switched the mode to opaque, and DrawText has to undo that.
        EXPECT_EQ(dc_->GetBkMode(), TRANSPARENT) << "the background mode is restored";
        EXPECT_EQ(Draw(paint, 1, 1), 1);
        EXPECT_EQ(paint.Last().textColor, 0xFFFFFFu) << "highlighted: white";
    }
    {
        // A value of the record: the alignment from field 2.
        Note()->FieldIndex[QemNoteDef::kTextAlign] = 2;
        db_.SetValueInt(2, 1, 9);
        LabelPaint paint;
        Bind(paint);
        ASSERT_EQ(Draw(paint, 1), 1);
        EXPECT_EQ(paint.Last().alignment, 9);
    }
}

TEST_F(NoteLabelTest, NotesLeftOut)
{
    struct Case {
        const char* what;
        std::function<void()> set;
    } const cases[] = {
        {"the display switch is 0",
         [this] {
             Note()->FieldIndex[QemNoteDef::kDispSwitch] = 7;
             db_.SetValueInt(7, 1, 0);
         }},
        {"its own scale range leaves 1:25000 out",
         [this] {
             Note()->FieldIndex[QemNoteDef::kScaleCtrl] = QemNoteDef::kOwnValue;
             // Shown from 1:10000 to 1:5000 only, while Bind paints at 1:25000.
             Note()->ScaleCtrl = DbScaleCtrlRecord{1, 10000, 5000};
         }},
        {"its own font is hidden",
         [this] {
             Note()->FieldIndex[QemNoteDef::kFontFace] = QemNoteDef::kOwnValue;
             Note()->FontFace.tag = 108;
             Note()->FontFace.marker = 1;
             Note()->FontFace.font = font_;
         }},
        {"its alignment is 15",
         [this] {
             Note()->FieldIndex[QemNoteDef::kTextAlign] = QemNoteDef::kOwnValue;
             Note()->TextAlign = 15;
         }},
        {"its text is empty", [this] { db_.SetValueText(5, 1, QString()); }},
        {"the definition is not in use", [this] { Note()->FieldIndex[QemNoteDef::kText] = -1; }},
        {"its text field is not in the table", [this] { Note()->FieldIndex[QemNoteDef::kText] = 999; }},
    };
    // A copy taken before any change. Each case starts from it, so that only the one condition it
    // sets can hide the note.
    const QemNoteDef plain = *Note();
    for (const Case& k : cases) {
        *Note() = plain;
        // The cases also write to the table, so its values are put back along with the definition.
        db_.SetValueInt(7, 1, 1);
        db_.SetValueText(5, 1, QStringLiteral("Port"));
        k.set();
        LabelPaint paint;
        Bind(paint);
        EXPECT_EQ(Draw(paint, 1), 1) << k.what;
        // The main label must still be drawn: a note left out takes nothing else with it.
        EXPECT_EQ(Texts(paint), QStringList{QStringLiteral("Otaru")}) << k.what;
    }
    // A switch that is on, and a scale range that holds 1:25000, let it through.
    *Note() = plain;
    db_.SetValueText(5, 1, QStringLiteral("Port"));
    db_.SetValueInt(7, 1, 1);
    Note()->FieldIndex[QemNoteDef::kDispSwitch] = 7;
    Note()->FieldIndex[QemNoteDef::kScaleCtrl] = QemNoteDef::kOwnValue;
    // From 1:50000 to 1:10000, which includes 1:25000.
    Note()->ScaleCtrl = DbScaleCtrlRecord{1, 50000, 10000};
    {
        LabelPaint paint;
        Bind(paint);
        EXPECT_EQ(Draw(paint, 1), 1);
        EXPECT_EQ(Texts(paint), (QStringList{QStringLiteral("Otaru"), QStringLiteral("Port")}));
    }
    // Appearance slots that name no field of the table (a stored block not
    // yet resolved): read as empty values, never past the table.
    for (int slot = QemNoteDef::kFontFace; slot < QemNoteDef::kSlots; ++slot)
        Note()->FieldIndex[size_t(slot)] = slot == QemNoteDef::kDispSwitch ? -1 : 999 + slot;
    LabelPaint paint;
    Bind(paint);
    EXPECT_EQ(Draw(paint, 1), 1);
    EXPECT_EQ(Texts(paint), (QStringList{QStringLiteral("Otaru"), QStringLiteral("Port")}));
    EXPECT_EQ(paint.Last().font.lfHeight, -16) << "the default font";
}

TEST_F(LabelTest, ArcTextAttributeAngleFromTheLayersArc)
{
    // An arc running down and to the left: 225 degrees.
    auto* db = new QemDb;
    db->AddField(kFieldString, 0, 16);
    db->AddField(kFieldTextAttrib, 0, 0);
    // The table has to belong to the layer before the arc is added, so that the arc gets a record
    // in it and its direction can be looked up by that record's number.
    layer_->SetElmDb(1, db, 1);
    // From (10, 10) to the origin, so both differences are negative.
    const _FPOINT pts[] = {{10, 10, 0}, {0, 0, 0}};
    const int32_t arc = layer_->AddArc(pts, 2, -1);
    ASSERT_GT(arc, 0);
    // DrawAttribTexts asks the layer for a direction only when the table is of this type.
    ASSERT_EQ(db->GetElmType(), 1);
    db->SetValueText(0, arc, QStringLiteral("Kitakami"));
    ElmStyleCache roles;
    roles.textAttribs[0] = 1;
    roles.textAttribCount = 1;
    // No fields for the main label, which leaves the attribute as the text under test.
    const int32_t fields[] = {-1};
    const struct {
        // The same 225 degrees in each code's range: less half a turn for -9997, unchanged for
        // -9998, less a full turn for -9999.
        double code, angle;
    } cases[] = {{-9997, 45}, {-9998, 225}, {-9999, -135}};
    for (const auto& k : cases) {
        DbTextAttribRecord a;
        a.tag = 316;
        a.value8 = 0;
        a.font.tag = 108;
        a.font.font = font_;
        a.value284 = k.code;
        StoreRecord(db->GetField(1)->GetCellPtr(arc), a);
        LabelPaint paint;
        Bind(paint);
        LabelTextSource source;
        source.fields = fields;
        const double painterAngle = 0;  // the layer's arc wins over the painter's piece
        source.arcAngle = &painterAngle;
        EXPECT_EQ(paint.DrawText(db, arc, &at_, roles, nullptr, font_, 1, 0, 0, nullptr, 1, 1, 0, 0, nullptr,
                                 source),
                  1);
        ASSERT_GE(paint.Count(), 1);
        EXPECT_NEAR(paint.Last().angle, k.angle, 1e-9) << k.code;
    }
}

TEST_F(LabelTest, SymbolTextDrawsThePointPatternItNames)
{
    // Two patterns hold ID 12: the first is shown only at 1:1000 to 1:5000.
    auto* params = new RenderParams;
    params->SetTitle(QStringLiteral("System"));
    PntPat hidden = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(0x0000FF)}, 1);
    // The range covers 12 and this pattern is added first, so it would be drawn if the scale were
    // not tested. It is red and the other one green, which shows in the image which was taken.
    hidden.Range0 = 10;
    hidden.Range1 = 14;
    hidden.Spot = {5, 5};
    hidden.ScaleDispControl = ScaleDispControl{1, 5000, 1000};
    PntPat shown = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(0x00FF00)}, 1);
    shown.Range0 = shown.Range1 = 12;
    shown.Spot = {5, 5};
    const PntPat patterns[] = {hidden, shown};
    params->AddPntPats(patterns, 2, false);
    ASSERT_TRUE(project_.AddRenderParams(params));

    const auto green = [](QRgb q) { return qGreen(q) > 200 && qRed(q) < 60 && qBlue(q) < 60; };
    const auto red = [](QRgb q) { return qRed(q) > 200 && qGreen(q) < 60 && qBlue(q) < 60; };
    struct Case {
        const char* text;
        bool symbol;
    } const cases[] = {
        {"@@System@@12@N", true},
        {"@@System@@12", true},      // no mode letter
        {"@@Nowhere@@12@N", false},  // drawing parameters that do not exist
        {"@@System@@99@N", false},   // no pattern holds the ID
    };
    for (const Case& k : cases) {
        // Symbols go straight to the image, so the previous case has to be wiped.
        image_.fill(Qt::white);
        LabelPaint paint;
        Bind(paint);
        // A symbol text counts as handled even when its title or ID leads nowhere.
        EXPECT_EQ(paint.DrawLabel(Label(QString::fromUtf8(k.text))), 1) << k.text;
        EXPECT_EQ(paint.Count(), 0) << k.text << ": no text";
        const InkBox ink = FindInk(image_, green);
        EXPECT_EQ(FindInk(image_, red).count, 0) << k.text << ": the pattern the scale leaves out";
        if (!k.symbol) {
            EXPECT_EQ(FindInk(image_).count, 0) << k.text;
            continue;
        }
        // The default label is 16 pixels high at 96 dpi, and the pattern is scaled to that width.
        // The ink box includes its last column, hence the + 1.
        EXPECT_NEAR(ink.box.right - ink.box.left + 1, 16, 2) << k.text << ": as wide as the label is high";
        EXPECT_NEAR((ink.box.left + ink.box.right) / 2.0, 200, 2) << k.text;
        EXPECT_NEAR((ink.box.top + ink.box.bottom) / 2.0, 150, 2) << k.text;
    }
    // A text that only starts like one is a text.
    LabelPaint paint;
    Bind(paint);
    // "twelve" is no number, so parsing fails and the whole string is queued as text.
    EXPECT_EQ(paint.DrawLabel(Label(QStringLiteral("@@System@@twelve"))), 1);
    EXPECT_EQ(paint.Count(), 1);
}

TEST_F(LabelTest, DamagedValuesAreNotDrawnOrHeldInRange)
{
    struct Case {
        const char* what;
        double h, w, p, angle, lineSpacing;
        int drawn;
    } const cases[] = {
        {"height NaN", NAN, 1, 0, 0, 0, 0},
        {"width infinite", 3, INFINITY, 0, 0, 0, 0},
        {"a font beyond ten thousand pixels", 1e6, 1, 0, 0, 0, 0},
        {"a spacing beyond a hundred thousand pixels", 3, 1, 1e231, 0, 0, 0},
        {"an angle of 1e300 degrees", 3, 1, 0, 1e300, 0, 1},
        {"a line spacing of 1e30", 3, 1, 0, 0, 1e30, 1},
    };
    for (const Case& k : cases) {
        LabelPaint paint;
        Bind(paint);
        DbTextSizeRecord size;
        size.tag = 40;
        size.H = k.h;
        size.W = k.w;
        size.P = k.p;
        LabelRequest r = Label();
        r.textSize = &size;
        r.angle = k.angle;
        r.lineSpacing = k.lineSpacing;
        ASSERT_EQ(paint.DrawLabel(r), k.drawn) << k.what;
        EXPECT_EQ(paint.Count(), k.drawn) << k.what;
        if (!k.drawn) continue;
        // 3600 tenths of a degree are one turn, the most that is left after reduction.
        EXPECT_LE(std::abs(paint.Last().font.lfEscapement), 3600) << k.what;
        EXPECT_TRUE(std::isfinite(paint.Last().angle)) << k.what;
        EXPECT_EQ(paint.Last().lineSpacing, 0) << k.what << ": none, 1.1 lines";
    }
}
