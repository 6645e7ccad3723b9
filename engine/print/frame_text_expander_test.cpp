// Template texts: every keyword form against a table of cases, the record
// database's fields, and what stays as it was.
#include "engine/print/frame_text_expander.h"

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/testing/project_fixture.h"
#include "util/core/zu_str_width.h"

namespace {

// One project with a plane layer at scale 2,500, printed at 10,000 by default, so that the layer's
// scale and the current one can be told apart.
class ExpanderTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        chart_ = project_testing::NewLayer(QStringLiteral("chart"));
        project_testing::SetPlaneFrame(*chart_, 9, -20000, -20000, 20000, 20000);
        chart_->SetScaleDenomi(2500);
        main_.AttachLayer(chart_);
        // SCALE and the corner forms go through the current layer, so it has to be set before a
        // text is expanded.
        main_.SetCurLayer(chart_->GetId(), 0);
        main_.SetTitle(QStringLiteral("Chart"));
    }
    // The time is passed in, so the results do not depend on the clock.
    QString X(const char* text, double scale = 10000, QemDb* record = nullptr)
    {
        return FrameTextExpander::Expand(&templ_, QString::fromUtf8(text), &main_, scale, corners_, record,
                                         &title_, now_);
    }
    QemMgr main_{1};
    QemMgr templ_{1};
    QemLayer* chart_ = nullptr;
    // Clockwise from the bottom left. One y is negative and one positive, to see the sign option
    // both ways.
    const _FPOINT corners_[4] = {
        {1234.5, -5678.25, 0}, {1234.5, 100, 0}, {9000, 100, 0}, {9000, -5678.25, 0}};
    const QString title_ = QStringLiteral("A3");
    // Single-digit parts show that numbers are not padded.
    const QDateTime now_{QDate(2026, 3, 4), QTime(5, 6, 7)};
};

}  // namespace

TEST_F(ExpanderTest, TitlesScalesAndTimes)
{
    EXPECT_EQ(X("%TITLE% / %PRINTINFOTITLE%"), u"Chart / A3");
    // The escapes are the UTF-8 bytes of the full-width percent sign, which makes the value
    // full-width too.
    EXPECT_EQ(X("\xEF\xBC\x85TITLE\xEF\xBC\x85"), ZuStr::ToFullWidth(QStringLiteral("Chart")));
    EXPECT_EQ(X("%SCALE% %SCALEDENOMI% %CURRENT_SCALE%"), u"1:2,500 2,500 1:10,000");
    // 0.4 rounds to 0: both words are known but empty.
    EXPECT_EQ(X("[%CURRENT_SCALE%][%CURRENT_SCALEDENOMI%]", 0.4), u"[][]");
    // Indexed forms take the template's factor or value.
    templ_.SetKeyPairInt(QStringLiteral("@PrintFrameScaleMode1"), 1);
    templ_.SetKeyPairInt(QStringLiteral("@PrintFrameScaleRate1"), 2);
    EXPECT_EQ(X("%CURRENT_SCALE1%"), u"1:20,000");
    // Index 0 is not looked up in the template.
    EXPECT_EQ(X("%CURRENT_SCALE0%"), u"1:10,000");
    templ_.SetKeyPairInt(QStringLiteral("@PrintFrameScaleMode1"), 2);
    templ_.SetKeyPairInt(QStringLiteral("@PrintFrameScaleRate1"), 50000);
    // Mode 2 replaces the scale, so the current 10,000 and the layer's 2,500 both end as 50,000.
    EXPECT_EQ(X("%CURRENT_SCALE1% %SCALEDENOMI1%"), u"1:50,000 50,000");
    templ_.SetKeyPairInt(QStringLiteral("@PrintFrameScaleRate1"), 0);
    // Rate 0 counts as not set, and the scale passes through.
    EXPECT_EQ(X("%CURRENT_SCALE1%"), u"1:10,000");
    EXPECT_EQ(X("%CURRENT_SCALE2%", 0.3), u"1:");  // positive, rounds to 0
    EXPECT_EQ(X("%YEAR%-%MONTH%-%DAY% %HOUR%:%MINUTE%"), u"2026-3-4 5:6");
    // The full-width word gives full-width digits even between ASCII percent signs.
    EXPECT_EQ(X("%ＨＯＵＲ%"), u"５");
    main_.SetTitle(QString());
    // A known keyword without a value vanishes instead of staying as a placeholder.
    EXPECT_EQ(X("[%TITLE%]"), u"[]");
}

TEST_F(ExpanderTest, GridSquareCodesOfTheCentre)
{
    // Tokyo Station, by the JIS X 0410 definition: 5339 / 533946 / 53394611.
    const _FPOINT tokyo[4] = {
        {139.7671, 35.6812, 0}, {139.7671, 35.6812, 0}, {139.7671, 35.6812, 0}, {139.7671, 35.6812, 0}};
    // The codes come from the corners alone, so neither project is needed.
    const auto code = [&](const char* k) {
        return FrameTextExpander::Expand(nullptr, QString::fromLatin1(k), nullptr, 1, tokyo, nullptr,
                                         nullptr);
    };
    EXPECT_EQ(code("%M3CODE%"), u"53394611");
    EXPECT_EQ(code("%M2CODE%"), u"533946");
    EXPECT_EQ(code("%M1CODE%"), u"5339");
    // Longitude 95 lies west of 100 degrees, where these codes start; the result is empty, not the
    // placeholder.
    const _FPOINT outside[4] = {{95, 35, 0}, {95, 35, 0}, {95, 35, 0}, {95, 35, 0}};
    EXPECT_EQ(FrameTextExpander::Expand(nullptr, QStringLiteral("[%M1CODE%]"), nullptr, 1, outside, nullptr,
                                        nullptr),
              u"[]");
}

TEST_F(ExpanderTest, CornerCoordinatesInBothOrders)
{
    EXPECT_EQ(X("%QPOS1X2%"), u"-5678.25");  // survey order: X is the northing
    EXPECT_EQ(X("%POS1X2%"), u"1234.50");    // plain order: X is x
    // -5678.25 is exact in binary, so one decimal is a tie and goes to the even digit.
    EXPECT_EQ(X("%POS1Y1%"), u"-5678.2");
    // -5678.25 / 1000 is -5.67825; it has its minus, so S adds nothing.
    EXPECT_EQ(X("%QPOS1X2KS%"), u"-5.68");
    // y is 100 at corner 2, or 0.1 after K, and gets the plus.
    EXPECT_EQ(X("%QPOS2X2KS%"), u"+0.10");
    EXPECT_EQ(X("%POS3X0F%"), u"9,000");
    // Corner 5 is no corner: a key pair of that name, else as it was.
    EXPECT_EQ(X("%QPOS5X2%"), u"%QPOS5X2%");
    main_.SetKeyPair(QStringLiteral("QPOS5X2"), QStringLiteral("kp"));
    EXPECT_EQ(X("%QPOS5X2%"), u"kp");

    QemMgr degrees(1);
    QemLayer* layer = project_testing::NewLayer(QStringLiteral("deg"));
    project_testing::SetDegreeFrame(*layer, 139, 35, 140, 36);
    degrees.AttachLayer(layer);
    degrees.SetCurLayer(layer->GetId(), 0);
    // Corner 3 has x 139.75: 0.75 of a degree is 45 minutes. The 1 in the keyword is one decimal
    // for the seconds.
    const _FPOINT c[4] = {{139.5, 35.25, 0}, {139.5, 35.75, 0}, {139.75, 35.75, 0}, {139.75, 35.25, 0}};
    const QString dms =
        FrameTextExpander::Expand(nullptr, QStringLiteral("%POS3X1D%"), &degrees, 1, c, nullptr, nullptr);
    EXPECT_EQ(dms, u"139°45′00.0″") << dms.toStdString();
}

TEST_F(ExpanderTest, LayersDatabasesKeyPairsAndTheRecord)
{
    QemLayer* roads = project_testing::NewLayer(QStringLiteral("roads"));
    QemDb* arcs = roads->GetElmDb(kElmArc);
    arcs->AddField(kFieldString, 0, 32);
    arcs->GetField(0)->SetName(QStringLiteral("NAME"));
    // The arcs get records 1 to 3, as element records count from 1.
    for (int i = 0; i < 3; ++i) {
        const _FPOINT p[2] = {{double(i), 0, 0}, {double(i), 1, 0}};
        roads->AddArc(p, 2, 0);
    }
    arcs->SetValueText(0, 3, QStringLiteral("国道16号"));
    // Arc 2 carries the flag that the "#" form looks for, so arc 1 is passed over.
    roads->SetElmFlags(kElmArc, 2, 0, 1);
    arcs->SetValueText(0, 2, QStringLiteral("flagged"));
    main_.AttachLayer(roads);
    EXPECT_EQ(X("%@roads@1@NAME@3%"), u"国道16号");
    EXPECT_EQ(X("%#roads#NAME#0#1%"), u"flagged");
    EXPECT_EQ(X("%@roads@1@NOPE@3%"), u"%@roads@1@NOPE@3%");
    // The key is the whole keyword with its leading "@".
    main_.SetKeyPair(QStringLiteral("@roads@1@NOPE@3"), QStringLiteral("fallback"));
    EXPECT_EQ(X("%@roads@1@NOPE@3%"), u"fallback");
    main_.SetKeyPair(QStringLiteral("港名"), QStringLiteral("横須賀"));
    EXPECT_EQ(X("%港名% %unknown% 100% %%"), u"横須賀 %unknown% 100% %%");

    // The record database: its record 0's field, expanded again.
    QemDb record;
    record.AddField(kFieldString, 0, 32);
    record.GetField(0)->SetName(QStringLiteral("Sheet"));
    record.SetRecordCount(1);
    record.SetValueText(0, 0, QStringLiteral("%TITLE%-7"));
    // Field names match without regard to case, and a missing field gives nothing.
    EXPECT_EQ(X("%<Sheet>% %<sheet>% [%<None>%]", 1, &record), u"Chart-7 Chart-7 []");
    EXPECT_EQ(X("%<Sheet>%"), u"%<Sheet>%");  // without the database: a keyword nobody knows
}

TEST(FrameTextExpanderHelpers, OptionsAndIndexedWords)
{
    EXPECT_TRUE(FrameTextExpander::HasOption(QStringLiteral("2ks"), u'K'));
    EXPECT_FALSE(FrameTextExpander::HasOption(QStringLiteral("2f"), u'S'));
    // A start value that no keyword here gives, to see that n is written.
    int n = -1;
    EXPECT_TRUE(FrameTextExpander::ParseIndexed(QStringLiteral("scale12x"), "SCALE", n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(FrameTextExpander::ParseIndexed(QStringLiteral("SCALE"), "SCALE", n));
    EXPECT_EQ(n, 0);
    // The word has to stand at the beginning.
    EXPECT_FALSE(FrameTextExpander::ParseIndexed(QStringLiteral("CURRENT_SCALE2"), "SCALE", n));
}
