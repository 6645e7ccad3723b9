// Placeholders of printed texts: each keyword, its grouping and rounding,
// and what happens to names that are not keywords and to lone percent signs.
#include "engine/paint/print_text.h"

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_sys.h"

namespace {

// The number 1002003 shows that zeros inside a group are kept, 999 and 999999 that no comma is put
// in front, and the last case is the largest int64_t.
TEST(FormatThousandsTest, GroupsEveryThreeDigits)
{
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {{-5, ""},
                 {0, ""},
                 {1, "1"},
                 {999, "999"},
                 {1000, "1,000"},
                 {25000, "25,000"},
                 {999999, "999,999"},
                 {1000000, "1,000,000"},
                 {1002003, "1,002,003"},
                 {1234567890, "1,234,567,890"},
                 {9223372036854775807, "9,223,372,036,854,775,807"}};
    for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.n), QString::fromLatin1(c.text)) << c.n;
}

class PrintTextTest : public paint_testing::SettingsTest {};

TEST_F(PrintTextTest, KeywordsAndPlainText)
{
    QemMgr project(1);
    project.SetTitle(QStringLiteral("相模湾"));
    QemLayer* layer = paint_testing::AddLayer(project, QStringLiteral("L"), true);
    // Differs from the 10000 passed as the scale below, so a mix-up of the layer's scale and the
    // argument would show.
    layer->SetScaleDenomi(2500);
    project.SetCurLayer(layer->GetId(), 0);
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    // The expected texts come from the same formatters as the code under test, so the cases hold
    // whatever long date and time forms are set.
    const QString date = ZuSys::FormatLongDate(now), time = ZuSys::FormatTime(now);

    const struct {
        const char* text;
        double scale;
        QString expected;
    } cases[] = {
        {"%TITLE%", 10000, QStringLiteral("相模湾")},
        {"Chart: %title% (%PRINTINFOTITLE%)", 10000, QStringLiteral("Chart: 相模湾 ()")},
        {"%SCALE% / %SCALEDENOMI%", 10000, QStringLiteral("1:2,500 / 2,500")},
        {"%CURRENT_SCALE%", 24999.5, QStringLiteral("1:25,000")},
        {"%CURRENT_SCALEDENOMI%", 1234567890, QStringLiteral("1,234,567,890")},
        {"[%CURRENT_SCALE%][%CURRENT_SCALEDENOMI%]", 0.4, QStringLiteral("[][]")},
        {"%CURRENT_SCALE%", -3000, QString()},
        {"%DATE%|%TIME%|%DATETIME%", 1, date + u'|' + time + u'|' + date + u' ' + time},
        // A name that is no keyword stands for itself.
        {"50%OFF% sale", 1, QStringLiteral("50OFF sale")},
        {"100%", 1, QStringLiteral("100%")},
        {"a%%b", 1, QStringLiteral("ab")},
        {"%TITLE", 1, QStringLiteral("%TITLE")},
        {"", 1, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPrintText(QString::fromUtf8(c.text), &project, c.scale, QString(), now), c.expected)
            << c.text;
    // The loop above passes an empty layout title, so a title that is really filled in is checked
    // here.
    EXPECT_EQ(ExpandPrintText(QStringLiteral("%PRINTINFOTITLE%"), &project, 1, QStringLiteral("A3 縦")),
              QStringLiteral("A3 縦"));
}

// Without a project the title and the layer's scale become empty, while CURRENT_SCALE still prints
// because it uses only the argument.
TEST_F(PrintTextTest, NoProjectOrNoLayer)
{
    EXPECT_EQ(ExpandPrintText(QStringLiteral("<%TITLE%><%SCALE%><%CURRENT_SCALE%>"), nullptr, 5000),
              QStringLiteral("<><><1:5,000>"));
    QemMgr bare(1);
    EXPECT_EQ(ExpandPrintText(QStringLiteral("%SCALEDENOMI%"), &bare, 5000), QString());
}

// Four titles of 3000 characters would make 12000. The loop stops after the third, at 9000, and
// the result is cut to the default limit of 8000.
TEST_F(PrintTextTest, LongTextsAreCut)
{
    QemMgr project(1);
    project.SetTitle(QString(3000, u'x'));
    const QString out = ExpandPrintText(QStringLiteral("%TITLE%%TITLE%%TITLE%%TITLE%"), &project, 1);
    EXPECT_EQ(out.size(), 8000);
    // The name is cut from 5000 to 3999 characters and, being no keyword, stands for itself.
    // Scanning resumes behind the closing sign, so the other 1001 characters are not printed.
    const QString longName = u'%' + QString(5000, u'n') + u'%';
    EXPECT_EQ(ExpandPrintText(longName, &project, 1).size(), 3999);
}

}  // namespace
