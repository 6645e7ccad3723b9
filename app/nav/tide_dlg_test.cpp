/*
 * Exercises the tide dialogs without showing them: the tests create a dialog, call OnInitDialog
 * themselves, then click its buttons, change its lists or send mouse events to its graph and read
 * back texts, members and pixels. Station tables come from the test data folder or from a year
 * folder written into a temporary directory. The dialogs keep their state in profile settings, so
 * the tests run against a profile of their own and set the members they depend on before
 * OnInitDialog. Curve arithmetic is checked apart from the dialogs, against stored reference
 * values.
 */
#include "app/nav/tide_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QRadioButton>

#include "platform/core/time_values.h"
#include "platform/ui/dialog_item.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// The trailing slash is needed: TideYearFolder appends "shiomi/" to the data folder without adding
// a separator.
const QString kData = QStringLiteral(KIV_TESTDATA "/tide/");

// Appends v as four bytes, lowest first, the order in which the table records hold their integers.
// 20240001 is 0x0134D681 and becomes 81 D6 34 01.
void PutInt(QByteArray& out, int32_t v)
{
    // The cast to unsigned makes the shifts of a negative height well defined.
    for (int i = 0; i < 4; ++i) out += char((uint32_t(v) >> (8 * i)) & 0xFF);
}

// A year folder of 2024 with station "R" whose first day holds the values
// at the edges of the fields' formats.
void WriteEdgeStation(const QString& root)
{
    // Relies on root ending in a slash, as the data folder passed to the dialog must.
    const QString year = root + QStringLiteral("shiomi/2024/");
    for (const char* sub : {"潮位", "日出没", "月出没"}) QDir().mkpath(year + QString::fromUtf8(sub));
    QByteArray tide, sun, moon;
    // Every day holds the same values apart from its key, so a test may open any date of 2024. All
    // 366 records are needed, since a table of fewer than 365 is refused.
    for (int day = 1; day <= 366; ++day) {
        PutInt(tide, 20240000 + day);
        tide += QByteArray("\x91\xe5\x92\xaa", 4);  // 大潮 in CP932
        // Four events packed as hour, minute and height. Hour 99 means no event; 13459950 is 13:45
        // with height code 9950, which stands for 9950 - 10000 = -50 cm.
        for (int32_t e : {99000000, 13459950, 99000000, 99000000}) PutInt(tide, e);
        // Index h is the hour h - 2, so index 2 is 00:00 (field 2101) and index 3 is 01:00 (field
        // 2102). 12345 is 123.45 cm and shows as 123; -12350 is -123.5 cm and shows as -124.
        for (int h = 0; h < 29; ++h) PutInt(tide, h == 2 ? 12345 : h == 3 ? -12350 : 1000 * h);
        PutInt(sun, 1);
        // Rise time times 10000 plus set time: 0512 and 1830. The leading zero of the hour is lost
        // in the integer, so the field must pad it again.
        PutInt(sun, 5121830);
        PutInt(moon, 1);
        // A rise of 9999 has hour 99 and so means no moonrise, while the set time of 18:30 in the
        // same integer stays valid.
        PutInt(moon, 99991830);
        // The moon's age in tenths of a day: 57 shows as 5.7.
        PutInt(moon, 57);
    }
    for (const auto& [sub, bytes] : {std::pair{"潮位", tide}, {"日出没", sun}, {"月出没", moon}}) {
        // The station's name is the whole file name, without an extension, in each of the three
        // folders.
        QFile f(year + QString::fromUtf8(sub) + QStringLiteral("/R"));
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its
        // own checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
}

// Returns a filled dialog that was never shown. The date and station have to be set before
// OnInitDialog, because that call does the first fill.
std::unique_ptr<CTideTableDlg> OpenTable(const QString& folder, const QString& station, const QDateTime& when)
{
    auto dlg = std::make_unique<CTideTableDlg>(folder);
    dlg->date = when;
    dlg->stationName = station;
    dlg->OnInitDialog();
    return dlg;
}

// The reference file has a heading line, a line with the 29 heights, then 240 rows of x and y. x
// must match as a double, while y may differ by 1e-6 because the order of the floating-point
// operations can vary.
TEST(TideCurve, AgreesWithScipyLagrange)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/tide_curve_lagrange.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    f.readLine();
    const QList<QByteArray> heights = f.readLine().simplified().split(' ');
    ASSERT_EQ(heights.size(), 29);
    std::array<int32_t, 29> hourly{};
    for (int i = 0; i < 29; ++i) hourly[size_t(i)] = heights[i].toInt();
    const std::vector<QPointF> curve = ComputeTideCurve(hourly);
    ASSERT_EQ(curve.size(), 240u);
    for (size_t i = 0; i < curve.size(); ++i) {
        const QList<QByteArray> row = f.readLine().simplified().split(' ');
        ASSERT_EQ(row.size(), 2) << i;
        EXPECT_DOUBLE_EQ(curve[i].x(), row[0].toDouble()) << i;
        EXPECT_NEAR(curve[i].y(), row[1].toDouble(), 1e-6) << i;
    }
}

TEST(TideCurve, ClickPositionGivesTheTime)
{
    // The time is x * 24 / width hours with the minutes cut off, not rounded: 499 of 1000 is
    // 11.976 h, and 0.976 * 60 = 58.56 gives 58.
    struct Case {
        int x, width, hour, minute;
    } cases[] = {
        {80, 240, 8, 0},                          // one third
        {499, 1000, 11, 58},                      // t = 11.976
        {0, 240, 0, 0},      {240, 240, 23, 59},  // the right edge: the lists' last time
        {250, 240, 23, 59},                       // dragged beyond it
        {-4, 240, 0, 0},                          // and before the left edge
    };
    for (const Case& c : cases) {
        int h = -1, m = -1;
        TideCurveTimeAt(c.x, c.width, h, m);
        EXPECT_EQ(h, c.hour) << c.x;
        EXPECT_EQ(m, c.minute) << c.x;
    }
}

TEST(TideTableDialog, ShowsTheStationsDayFromItsTables)
{
    auto dlg = OpenTable(kData, QStringLiteral("A"), QDateTime(QDate(2024, 1, 2), QTime(9, 30)));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("潮汐情報 A"));
    // Day 2: hour k is 200 + k + 2 hundredths of a centimetre.
    EXPECT_EQ(dlg->FieldText(2101), QStringLiteral("  2 cm"));
    // Hour 24 comes from index 26 of the record: 200 + 24 + 2 = 226, or 2.26 cm, again shown as 2.
    EXPECT_EQ(dlg->FieldText(2125), QStringLiteral("  2 cm"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kTideName), QStringLiteral("大潮"));
    EXPECT_EQ(dlg->FieldText(2140), QStringLiteral("07:12"));
    EXPECT_EQ(dlg->FieldText(2141), QStringLiteral("-15 cm"));
    EXPECT_EQ(dlg->FieldText(2142), QStringLiteral("13:40"));
    EXPECT_EQ(dlg->FieldText(2143), QStringLiteral("180 cm"));
    // Four stars mark a value that the record itself gives as absent; a table that could not be
    // read shows five.
    EXPECT_EQ(dlg->FieldText(2144), QStringLiteral("****"));
    EXPECT_EQ(dlg->FieldText(2147), QStringLiteral("****"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kSunrise), QStringLiteral("05:12"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kSunset), QStringLiteral("17:05"));
    // Day 2 has no moonrise.
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMoonrise), QStringLiteral("****"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMoonset), QStringLiteral("11:30"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMoonAge), QStringLiteral("10.2 日"));
    EXPECT_EQ(dlg->hour, 9);
    EXPECT_EQ(dlg->minute, 30);
    // The key is the year times 10000 plus the day of the year, not month and day: 2 January is
    // 20240002 and 31 December would be 20240366.
    EXPECT_EQ(dlg->Graph()->dayKey, 20240002);
    // The day shown is kept at 00:00.
    QDateTime kept;
    // The setting is an OLE date number, so it is converted back before the comparison. The 09:30
    // given at opening must not appear in it.
    ASSERT_TRUE(
        TimeValues::OleDateToDateTime(ZuProfile::GetDouble(CTideTableDlg::kSection, "Date", 0), kept));
    EXPECT_EQ(kept, QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
}

TEST(TideTableDialog, EdgeValuesOfTheFields)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/");
    WriteEdgeStation(root);
    auto dlg = OpenTable(root, QStringLiteral("R"), QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    EXPECT_EQ(dlg->FieldText(2101), QStringLiteral("123 cm"));
    EXPECT_EQ(dlg->FieldText(2102), QStringLiteral("-124 cm"));
    EXPECT_EQ(dlg->FieldText(2140), QStringLiteral("****"));
    EXPECT_EQ(dlg->FieldText(2142), QStringLiteral("13:45"));
    EXPECT_EQ(dlg->FieldText(2143), QStringLiteral("-50 cm"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kSunrise), QStringLiteral("05:12"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kSunset), QStringLiteral("18:30"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMoonrise), QStringLiteral("****"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMoonset), QStringLiteral("18:30"));
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMoonAge), QStringLiteral(" 5.7 日"));
}

// 31 December 2024 is day 366, the last record of a leap year's table, so one step later has to
// look for the folder of 2025.
TEST(TideTableDialog, DaysStepAcrossTheYearAndMissingTablesShowStars)
{
    auto dlg = OpenTable(kData, QStringLiteral("A"), QDateTime(QDate(2024, 12, 31), QTime(6, 0)));
    EXPECT_EQ(dlg->FieldText(2101), QStringLiteral("366 cm"));
    qobject_cast<QAbstractButton*>(GetDlgItem(dlg.get(), CTideTableDlg::kLater))->click();
    EXPECT_EQ(dlg->date.date(), QDate(2025, 1, 1));
    EXPECT_EQ(qobject_cast<QDateEdit*>(GetDlgItem(dlg.get(), CTideTableDlg::kDate))->date(),
              QDate(2025, 1, 1));
    // No tables of 2025.
    for (int id : {2101, 2125, 2131, 2132, 2133, 2135, 2140, 2147})
        EXPECT_EQ(dlg->FieldText(id), QStringLiteral("*****")) << id;
    // The tide name is left empty where the other fields show stars.
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kTideName), QString());
    // Key 0 tells the graph that it has no record to draw.
    EXPECT_EQ(dlg->Graph()->dayKey, 0);
    // Stepping back must read the tables of 2024 again; a failed fill may not leave the dialog
    // stuck on stars.
    qobject_cast<QAbstractButton*>(GetDlgItem(dlg.get(), CTideTableDlg::kEarlier))->click();
    EXPECT_EQ(dlg->FieldText(2101), QStringLiteral("366 cm"));

    // A tide table a day short of a year is not read.
    auto sunOnly = OpenTable(kData, QStringLiteral("Short"), QDateTime(QDate(2024, 12, 31), QTime(6, 0)));
    // The table must hold 365 or 366 whole records, otherwise no day of it is used, not even those
    // present.
    EXPECT_EQ(sunOnly->FieldText(2101), QStringLiteral("*****"));
}

// Converts the graph's colour constants, which have red in the lowest byte, to Qt's order:
// 0xFF0000 becomes pure blue.
QRgb Rgb(uint32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Counts the pixels of exactly this colour in the columns x0 up to but not including x1, cut to
// the image. Alpha is ignored. Blended edge pixels do not count, so the tests compare with lower
// bounds.
int CountColour(const QImage& image, QRgb colour, int x0, int x1)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

TEST(TideTableDialog, MarkerSnapsToTheCurveAndFollowsTheMouse)
{
    auto dlg = OpenTable(kData, QStringLiteral("A"), QDateTime(QDate(2024, 1, 2), QTime(10, 3)));
    GraphCtrl* graph = dlg->Graph();
    // Taken after the opening fill, as the later checks count only the fills that follow.
    const int fills = dlg->GetFillCount();
    graph->Render(QSize(480, 220));
    // 10:03 is drawn at the curve point of 10:06.
    const std::vector<QPointF> curve = ComputeTideCurve(graph->hourly);
    // 10:03 is 100.5 tenths of an hour and falls between points 100 and 101; point 101 is 10.1 h,
    // or 10:06.
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMarkerHeight), QString::asprintf("%.0f cm", curve[101].y()));
    const QImage picture = graph->Render(QSize(480, 220));
    // 480 pixels for 24 hours are 20 per hour, so 10.1 h lies at column 202. The band of five
    // columns around it allows for line width and rounding.
    const int markerColumn = int(480 / 24.0 * 101 / 10);
    EXPECT_GT(CountColour(picture, Rgb(GraphCtrl::kMarkerColour), markerColumn - 2, markerColumn + 3), 150);
    // The curve's colour across the picture.
    EXPECT_GT(CountColour(picture, Rgb(GraphCtrl::kCurveColour), 0, 480), 400);

    // 23:57 lies beyond the last point: no marker, the height stays.
    dlg->SetFieldText(CTideTableDlg::kMarkerHeight, QStringLiteral("kept"));
    // 23:57 is 239.5 tenths of an hour, but the last of the 240 points has index 239, at 23:54.
    dlg->SetMarkerTime(23, 57);
    const QImage late = graph->Render(QSize(480, 220));
    EXPECT_EQ(CountColour(late, Rgb(GraphCtrl::kMarkerColour), 0, 480), 0);
    EXPECT_EQ(dlg->FieldText(CTideTableDlg::kMarkerHeight), QStringLiteral("kept"));

    // A click at one third selects 08:00 in the lists, a drag to the right
    // edge 23:59; neither reads the tables again.
    graph->resize(480, 220);
    // The picked time depends on the widget's width, set just above: 160 of 480 pixels is 8 hours.
    QTest::mousePress(graph, Qt::LeftButton, {}, QPoint(160, 100));
    auto* hours = qobject_cast<QComboBox*>(GetDlgItem(dlg.get(), CTideTableDlg::kHourList));
    auto* minutes = qobject_cast<QComboBox*>(GetDlgItem(dlg.get(), CTideTableDlg::kMinuteList));
    EXPECT_EQ(hours->currentIndex(), 8);
    EXPECT_EQ(minutes->currentIndex(), 0);
    // The event is built by hand so that it carries the held left button of a drag. x = 480 is one
    // past the last column and maps to 23:59.
    QMouseEvent move(QEvent::MouseMove, QPointF(480, 100), QPointF(480, 100), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(480, 100));
    EXPECT_EQ(hours->currentIndex(), 23);
    EXPECT_EQ(minutes->currentIndex(), 59);
    EXPECT_EQ(dlg->GetFillCount(), fills);
    // Choosing a minute in the list refills.
    minutes->setCurrentIndex(10);
    // A change in the list takes the full path through a fill, unlike the marker's own updates of
    // the same lists.
    EXPECT_EQ(dlg->GetFillCount(), fills + 1);
    EXPECT_EQ(dlg->minute, 10);
}

// Without a tide record the picture must hold neither curve nor marker, yet still be drawn.
TEST(TideTableDialog, NoCurveWithoutTheRecord)
{
    auto dlg = OpenTable(kData, QStringLiteral("Nowhere"), QDateTime(QDate(2024, 5, 5), QTime(12, 0)));
    const QImage picture = dlg->Graph()->Render(QSize(480, 220));
    EXPECT_EQ(CountColour(picture, Rgb(GraphCtrl::kCurveColour), 0, 480), 0);
    EXPECT_EQ(CountColour(picture, Rgb(GraphCtrl::kMarkerColour), 0, 480), 0);
    // The grid is there.
    EXPECT_GT(CountColour(picture, Rgb(GraphCtrl::kGridColour), 0, 480), 480);
}

// Follows one dialog from mode 1 to OK, then checks that a second one picks up what the first
// stored.
TEST(TideDisplayDialog, HourStepsAndTheEnableRule)
{
    // With a null document there is no chart to preview on, and every step must still work.
    CTDSetupDlg dlg(nullptr);
    // Set after construction, because the constructor loads the mode and time from the settings.
    dlg.mode = 1;
    dlg.chosenTime = QDateTime(QDate(2024, 12, 31), QTime(23, 0));
    dlg.OnInitDialog();
    auto* hours = qobject_cast<QComboBox*>(GetDlgItem(&dlg, CTDSetupDlg::kHourList));
    auto* date = qobject_cast<QDateEdit*>(GetDlgItem(&dlg, CTDSetupDlg::kDate));
    EXPECT_EQ(hours->count(), 24);
    EXPECT_EQ(hours->itemText(5), QStringLiteral("05時"));
    EXPECT_FALSE(hours->isEnabled());
    EXPECT_FALSE(GetDlgItem(&dlg, CTDSetupDlg::kLater)->isEnabled());
    qobject_cast<QRadioButton*>(GetDlgItem(&dlg, CTDSetupDlg::kFixed))->click();
    EXPECT_TRUE(hours->isEnabled());
    EXPECT_TRUE(date->isEnabled());
    qobject_cast<QAbstractButton*>(GetDlgItem(&dlg, CTDSetupDlg::kLater))->click();
    // One hour after 23:00 on 31 December changes day, month and year at once, and the date picker
    // and hour list must both follow.
    EXPECT_EQ(dlg.chosenTime, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    EXPECT_EQ(date->date(), QDate(2025, 1, 1));
    EXPECT_EQ(hours->currentIndex(), 0);
    qobject_cast<QAbstractButton*>(GetDlgItem(&dlg, CTDSetupDlg::kEarlier))->click();
    EXPECT_EQ(dlg.chosenTime, QDateTime(QDate(2024, 12, 31), QTime(23, 0)));
    // Choosing in the list replaces only the hour; the date of the chosen time stays.
    hours->setCurrentIndex(4);
    EXPECT_EQ(dlg.chosenTime, QDateTime(QDate(2024, 12, 31), QTime(4, 0)));
    dlg.OnOK();
    EXPECT_EQ(dlg.mode, 2);
    // The default of -1 is no valid mode, so a setting that was never written cannot pass for the
    // right one.
    EXPECT_EQ(ZuProfile::GetInt(CTDSetupDlg::kSection, "Mode", -1), 2);
    QDateTime kept;
    ASSERT_TRUE(TimeValues::OleDateToDateTime(ZuProfile::GetDouble(CTDSetupDlg::kSection, "Date", 0), kept));
    EXPECT_EQ(kept, QDateTime(QDate(2024, 12, 31), QTime(4, 0)));
    // A new dialog starts from the settings.
    CTDSetupDlg again(nullptr);
    // OnInitDialog is not called here: the constructor alone must have read the settings.
    EXPECT_EQ(again.mode, 2);
    EXPECT_EQ(again.chosenTime, kept);
}

}  // namespace
