#include "engine/db/qem_db_text_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "engine/db/qem_db_field.h"
#include "util/core/zu_decimal.h"

namespace {

DbFontFaceRecord Font()
{
    DbFontFaceRecord r;
    r.tag = 108;
    r.flags = 0x8100000A;
    r.marker = 1;
    r.font.lfHeight = -16;
    r.font.lfWidth = 3;
    r.font.lfEscapement = 900;
    r.font.lfOrientation = -900;
    r.font.lfWeight = 700;
    r.font.lfItalic = 1;
    r.font.lfCharSet = 128;
    r.font.lfQuality = 255;
    r.font.lfPitchAndFamily = 49;
    SetSlotText(r.font.lfFaceName, QStringLiteral("ＭＳ ゴシック"));
    return r;
}

DbTextBoxRecord Box()
{
    DbTextBoxRecord r;
    r.tag = 104;
    r.p1 = -7;
    r.p2 = 2;
    r.p3 = -1;  // written as its unsigned value
    r.p4 = 1.25f;
    r.p6 = static_cast<int32_t>(0x80000005u);
    r.p7 = 2.5f;
    r.p14 = 3;
    for (int k = 0; k < 4; ++k) r.first[k] = 10.f + k, r.second[k] = -20.f - k;
    r.p10 = 11;
    r.p11 = 12;
    r.p12 = 0.75f;
    r.p13 = 200;
    r.p21 = 4.5f;
    r.p22 = 22, r.p23 = 23, r.p24 = 24, r.p26 = 26;
    r.p25 = 0.5f;
    return r;
}

TEST(TextForms, WrittenFormsReadBackToTheSameRecord)
{
    const DbFontFaceRecord font = Font();
    const QString fontText = FontFaceText(font);
    EXPECT_EQ(fontText, QStringLiteral("-16:3:900:-900:700:1:0:0:128:0:0:255:49:ＭＳ ゴシック:8100000a"));
    DbFontFaceRecord fontBack;
    ASSERT_EQ(ParseFontFaceText(fontText, fontBack), 1);
    DbFontFaceRecord want = font;
    want.marker = 0;  // not carried by the text
    EXPECT_EQ(std::memcmp(&fontBack, &want, sizeof want), 0);

    // No face name (the system's default face): the flag word stays the
    // flag word, and a face typed as a hex word is still a face.
    DbFontFaceRecord faceless = font;
    std::fill(std::begin(faceless.font.lfFaceName), std::end(faceless.font.lfFaceName), 0);
    faceless.marker = 0;
    EXPECT_EQ(FontFaceText(faceless), QStringLiteral("-16:3:900:-900:700:1:0:0:128:0:0:255:49::8100000a"));
    DbFontFaceRecord facelessBack;
    ASSERT_EQ(ParseFontFaceText(FontFaceText(faceless), facelessBack), 1);
    EXPECT_EQ(std::memcmp(&facelessBack, &faceless, sizeof faceless), 0);
    ASSERT_EQ(ParseFontFaceText(QStringLiteral("1:2:3:4:5:6:7:8:9:10:11:12:13:deadbeef"), facelessBack), 1);
    EXPECT_EQ(QString::fromUtf16(facelessBack.font.lfFaceName), QStringLiteral("deadbeef"));
    EXPECT_EQ(facelessBack.flags, 0u);

    DbTextSizeRecord size;
    size.tag = 40, size.F = 5, size.H = 3.5, size.W = 2.25, size.P = 0.125;
    EXPECT_EQ(TextSizeText(size), QStringLiteral("3.500:2.250:0.125:5"));
    DbTextSizeRecord sizeBack;
    ASSERT_EQ(ParseTextSizeText(TextSizeText(size), sizeBack), 1);
    EXPECT_EQ(std::memcmp(&sizeBack, &size, sizeof size), 0);
    // Sizes too large to write back ("inf" holds the separator 'f'; 1e300
    // has 300 digits) are kept to 1e15, whose text reads back.
    for (const char16_t* huge : {u"1e999:2:-1e999:1", u"1e300:2:3:1"}) {
        ASSERT_EQ(ParseTextSizeText(QString::fromUtf16(huge), sizeBack), 1);
        const QString once = TextSizeText(sizeBack);
        DbTextSizeRecord again;
        ASSERT_EQ(ParseTextSizeText(once, again), 1);
        EXPECT_EQ(TextSizeText(again), once) << once.toStdString();
    }
    // A small negative value is written as zero, never "-0.00", whose
    // negative zero would come back as "0.00".
    DbTextBoxRecord tiny = Box();
    tiny.p12 = -0.001f;
    tiny.first[1] = -0.004f;
    EXPECT_TRUE(TextBoxText(tiny).contains(QStringLiteral(",200,3,0.00,")));
    DbTextBoxRecord tinyBack;
    ASSERT_EQ(ParseTextBoxText(TextBoxText(tiny), tinyBack), 1);
    EXPECT_EQ(TextBoxText(tinyBack), TextBoxText(tiny));
    DbTextSizeRecord tinySize = size;
    tinySize.H = -0.0004;
    EXPECT_EQ(TextSizeText(tinySize), QStringLiteral("0.000:2.250:0.125:5"));

    const DbTextBoxRecord box = Box();
    const QString boxText = TextBoxText(box);
    EXPECT_EQ(boxText,
              QStringLiteral("-7,2,4294967295,1.25,0,2147483653,2.50,10.00,-20.00,11,12,0.75,200,3,11.00,"
                             "-21.00,12.00,-22.00,13.00,-23.00,4.50,22,23,24,0.50,26"));
    DbTextBoxRecord boxBack;
    ASSERT_EQ(ParseTextBoxText(boxText, boxBack), 1);
    EXPECT_EQ(std::memcmp(&boxBack, &box, sizeof box), 0);  // the whole word at 20 comes back

    DbScaleCtrlRecord scale{3, 1000.f, 25000.f};
    EXPECT_EQ(ScaleCtrlText(scale), QStringLiteral("3,1000.00,25000.00"));
    DbScaleCtrlRecord scaleBack;
    ASSERT_EQ(ParseScaleCtrlText(ScaleCtrlText(scale), scaleBack), 1);
    EXPECT_EQ(std::memcmp(&scaleBack, &scale, sizeof scale), 0);

    DbTextAttribRecord attrib;
    attrib.tag = 316;
    attrib.value8 = 4;
    attrib.font = font;
    attrib.font.marker = 0;
    attrib.value124 = 0xFFFFFFF0u;
    attrib.size = size;
    attrib.box = box;
    attrib.scale = scale;
    attrib.value284 = 1.5;
    attrib.value292 = -9;
    attrib.value296 = 7;
    const QString attribText = TextAttribText(attrib);
    EXPECT_TRUE(attribText.startsWith(
        QStringLiteral("4;-16:3:900:-900:700:1:0:0:128:0:0:255:49:ＭＳ ゴシック;4294967280;")));
    EXPECT_TRUE(attribText.endsWith(QStringLiteral(";3,1000.00,25000.00;1.50;7;-9")));
    DbTextAttribRecord attribBack;
    ASSERT_EQ(ParseTextAttribText(attribText, attribBack), 1);
    attrib.font.flags = 0;  // the font inside carries no flag word
    EXPECT_EQ(std::memcmp(&attribBack, &attrib, sizeof attrib), 0);
    // ... also with no face name ("...:49:;"): the font is kept.
    attrib.font = faceless;
    attrib.font.flags = 0;
    ASSERT_TRUE(TextAttribText(attrib).contains(QStringLiteral(":255:49:;")));
    ASSERT_EQ(ParseTextAttribText(TextAttribText(attrib), attribBack), 1);
    EXPECT_EQ(std::memcmp(&attribBack, &attrib, sizeof attrib), 0);
}

TEST(TextForms, WrongTagsWriteNothingOrTheirMarkers)
{
    EXPECT_EQ(FontFaceText(DbFontFaceRecord{}), QString());
    EXPECT_EQ(TextSizeText(DbTextSizeRecord{}), QString());
    EXPECT_EQ(TextBoxText(DbTextBoxRecord{}), QString());
    EXPECT_EQ(TextAttribText(DbTextAttribRecord{}), QString());
    DbTextAttribRecord attrib;
    attrib.tag = 316;
    EXPECT_EQ(TextAttribText(attrib),
              QStringLiteral("0;FontFace();0;FontSize();TextBox();0,0.00,0.00;0.00;0;0"));
    // Read back, the embedded records get their tags and nothing else.
    DbTextAttribRecord back;
    ASSERT_EQ(ParseTextAttribText(TextAttribText(attrib), back), 1);
    EXPECT_EQ(back.font.tag, 108);
    EXPECT_EQ(back.size.tag, 40);
    EXPECT_EQ(back.box.tag, 104);
    EXPECT_EQ(back.font.font.lfHeight, 0);
}

TEST(TextForms, ParsersRefuseShortTextsAndLeaveRecordsCleared)
{
    struct Case {
        const char16_t* text;
        int (*parse)(const QString&);
    };
    const auto font = [](const QString& t) {
        DbFontFaceRecord r = Font();
        const int ok = ParseFontFaceText(t, r);
        return ok * 10 + (r.tag == 0 ? 1 : 0);
    };
    const auto size = [](const QString& t) {
        DbTextSizeRecord r;
        r.tag = 40;
        return ParseTextSizeText(t, r) * 10 + (r.tag == 0 ? 1 : 0);
    };
    const auto box = [](const QString& t) {
        DbTextBoxRecord r = Box();
        return ParseTextBoxText(t, r) * 10 + (r.tag == 0 ? 1 : 0);
    };
    const auto scale = [](const QString& t) {
        DbScaleCtrlRecord r{5, 1, 2};
        return ParseScaleCtrlText(t, r) * 10 + (r.ctrl == 0 ? 1 : 0);
    };
    const auto attrib = [](const QString& t) {
        DbTextAttribRecord r;
        r.tag = 316;
        return ParseTextAttribText(t, r) * 10 + (r.tag == 0 ? 1 : 0);
    };
    const Case cases[] = {
        {u"1:2:3:4:5:6:7:8:9:10:11:12:13", font},  // 13 tokens
        {u"", font},
        {u"1.5:2", size},
        {u"1,2,3,4,5,6,7,8,9,10,11,12", box},
        {u"1,2", scale},
        {u"1;2;3;4;5;6;7;8", attrib},  // eight parts
        {u";;;;;;;;;", attrib},        // empty parts do not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parse(QString::fromUtf16(c.text)), 1) << QString::fromUtf16(c.text).toStdString();
}

TEST(TextForms, PartialTextsFillWhatTheyCarry)
{
    DbTextBoxRecord box;
    ASSERT_EQ(ParseTextBoxText(QStringLiteral("1,2,3,4,1,6,7,8,9,10,11,12,300.9"), box), 1);
    EXPECT_EQ(box.p14, 1);
    EXPECT_EQ(box.p13, 44);  // 300 truncated, low byte
    EXPECT_EQ(box.first[1], 0.f);
    DbTextBoxRecord nineteen;
    ASSERT_EQ(ParseTextBoxText(QStringLiteral("1,2,3,4,1,6,7,8,9,10,11,12,300.9,5,5,5,5,5,5"), nineteen), 1);
    EXPECT_EQ(std::memcmp(&nineteen, &box, sizeof box), 0);

    DbTextSizeRecord size;
    ASSERT_EQ(ParseTextSizeText(QStringLiteral("H:12.00 W:10.50 P: 1.00 F:3"), size), 1);  // the display form
    EXPECT_EQ(size.H, 12.0);
    EXPECT_EQ(size.W, 10.5);
    EXPECT_EQ(size.F, 3);

    DbFontFaceRecord font;
    ASSERT_EQ(ParseFontFaceText(QStringLiteral("1:2:3:4:5:6:7:8:9:10:11:12:13:") + QString(40, u'x'), font),
              1);
    EXPECT_EQ(SlotText(font.font.lfFaceName).size(), 31);
    EXPECT_EQ(font.flags, 0u);

    DbTextBoxRecord huge;
    ASSERT_EQ(
        ParseTextBoxText(QStringLiteral("1,2,3,1e300,1,6,7,nan,9,10,11,12,1e300,1e300,5,5,5,5,5,5"), huge),
        1);
    EXPECT_EQ(huge.p13, 0);
    EXPECT_EQ(huge.p14, INT32_MAX);
    EXPECT_TRUE(std::isnan(huge.first[0]));
}

TEST(TextForms, ColoursInBothForms)
{
    struct Case {
        const char16_t* text;
        int cmyk;
        int ok;
        uint32_t want;
    };
    const Case cases[] = {
        {u"RGB(255,0,0)", 0, 1, 0x0000FF},
        {u"255: 0: 0", 0, 1, 0x0000FF},
        {u" 18:  52:  86", 0, 1, 0x563412},
        {u"256:1:2", 0, 1, 0x020100},  // low bytes
        {u"1:2", 0, 0, 0xABCDEF},      // left as it was
        {u"0: 100: 100: 0", 1, 1, 0x00646400},
        {u"CMYK(1,2,3,4)", 1, 1, 0x01020304},
        {u"0:100:100", 1, 0, 0xABCDEF},
    };
    for (const Case& c : cases) {
        uint32_t v = 0xABCDEF;
        EXPECT_EQ(ParseColorText(QString::fromUtf16(c.text), v, c.cmyk), c.ok);
        EXPECT_EQ(v, c.want) << QString::fromUtf16(c.text).toStdString();
    }
    EXPECT_EQ(ColorText(0x563412, false), QStringLiteral(" 18:  52:  86"));
    EXPECT_EQ(ColorText(0x00646400, true), QStringLiteral("  0: 100: 100:   0"));
}

TEST(TextForms, CmykConversions)
{
    struct Case {
        uint32_t cmyk;
        COLORREF rgb;
    };
    const Case toRgb[] = {
        {0x00000064, 0x000000},  // K 100: black
        {0x00000000, 0xFFFFFF},  // white
        {0x00646400, 0x0000FF},  // red
        {0x32000000, 0xFFFF7F},  // C 50: red 127
        {0x64646464, 0x000000},
    };
    for (const Case& c : toRgb) EXPECT_EQ(CmykToColorRef(c.cmyk), c.rgb) << std::hex << c.cmyk;
    EXPECT_EQ(ColorRefToCmyk(0x000000), 100u);
    EXPECT_EQ(ColorRefToCmyk(0xFFFFFF), 0u);
    EXPECT_EQ(ColorRefToCmyk(0x0000FF), 0x00646400u);
    EXPECT_EQ(ColorRefToCmyk(0x808080), 0x00000031u);  // k = 127: 49 %
}

// One table of the plain and display texts of the structured types.
TEST(TextForms, FieldTextsOfStructuredTypes)
{
    DbFontFaceRecord font = Font();
    font.flags = 0x80000000u | 0x01000000u;
    DbTextSizeRecord size;
    size.tag = 40, size.H = 3.5, size.W = 2.25, size.P = 1, size.F = 2;
    DbScaleCtrlRecord scale{1, 500.f, 1000.f};
    DbTextAttribRecord attrib;
    attrib.tag = 316;
    attrib.font = Font();
    attrib.size = size;
    attrib.size.W = 2.2;
    DECIMAL dec;
    ZuDecimal::FromStr(QStringLiteral("-12.3400"), &dec);
    const uint32_t color = 0x563412;
    uint8_t circle[1528]{};
    const int32_t circleTag = 1528;
    std::memcpy(circle, &circleTag, 4);
    const double radius = 12.34;
    std::memcpy(circle + 1500, &radius, 8);
    const int32_t count = 7;
    std::memcpy(circle + 1508, &count, 4);
    uint8_t arrow[140]{};
    const int32_t arrowTag = 140;
    std::memcpy(arrow, &arrowTag, 4);
    arrow[44 + 17] = 9;

    struct Case {
        int32_t type;
        const void* value;
        const char16_t* plain;
        const char16_t* display;
    };
    const Case cases[] = {
        {kFieldFontFace, &font, u"-16:3:900:-900:700:1:0:0:128:0:0:255:49:ＭＳ ゴシック:81000000",
         u"ＭＳ ゴシック 12.0 pt  F S N"},
        {kFieldTextSize, &size, u"3.500:2.250:1.000:2", u"H: 3.50 W: 2.25 P: 1.00 F:2"},
        {kFieldScaleCtrl, &scale, u"1,500.00,1000.00", u"縮尺表示制御:500.0 1000.0"},
        {kFieldColor, &color, u" 18:  52:  86", u" 18:  52:  86"},
        {kFieldDecimal, &dec, u"-12.34", u"-12.34"},
        {kFieldCircle, circle, u"0,0,0,0.000,0,0,0,0,12.34,7, 0,0,0,0,0,0,0.00,0",
         u"サークル表示型: 12.3 (7)"},
        {kFieldArcArrow, arrow, u"0,0,0.00,0,0.00,0.000,0,0,0.00,0,0.00,0.000,0,0,0.00,0,0.00,0.000,0,9,0",
         u"アーク矢印型"},
    };
    for (const Case& c : cases) {
        QemDbField field(c.type);
        field.Disp1 = 0;
        EXPECT_EQ(field.ValueText(c.value), QString::fromUtf16(c.plain)) << c.type;
        EXPECT_EQ(field.DisplayText(&field, c.value), QString::fromUtf16(c.display)) << c.type;
    }
    QemDbField attribField(kFieldTextAttrib);
    EXPECT_EQ(attribField.DisplayText(&attribField, &attrib),
              QStringLiteral("注記属性:ＭＳ ゴシック H:  3.5 W:  2.2 P:  1.0 F:2"));
    const DbTextSizeRecord unset;
    QemDbField sizeField(kFieldTextSize);
    EXPECT_EQ(sizeField.DisplayText(&sizeField, &unset), QStringLiteral("文字サイズ型:??"));
    QemDbField cmykField(kFieldColor);
    cmykField.cmyk = 1;
    const uint32_t cmyk = 0x00646400;
    EXPECT_EQ(cmykField.ValueText(&cmyk), QStringLiteral("  0: 100: 100:   0"));
    const DECIMAL zero{};
    QemDbField blank(kFieldDecimal);
    blank.blankMode = 1;
    EXPECT_EQ(blank.DisplayText(&blank, &zero), QString());
    uint8_t pattern[12] = {0xA7, 0x2F, 0x7E, 0x01, 3};
    QemDbField blob(kFieldBlob);
    EXPECT_EQ(blob.DisplayText(&blob, pattern), QStringLiteral("VPAT"));
    QemDbField inner(kFieldDbInDb);
    EXPECT_EQ(inner.DisplayText(&inner, pattern), QStringLiteral("db??"));
}

}  // namespace
