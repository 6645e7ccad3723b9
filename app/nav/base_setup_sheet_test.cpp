// The basic settings sheet against the settings file: each page shown from
// the stored values and written back, the sheet's rules for Cancel and for
// pages left or never shown, and what the running program is brought to
// afterwards (the GPS bar's port, the chart's information level).

#include "app/nav/base_setup_sheet.h"

#include <fcntl.h>
#include <termios.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

#include "app/nav/base_setup_gps_page.h"
#include "app/nav/base_setup_pages.h"
#include "app/nav/testing/fake_nav_host.h"
#include "app/shell/alarm_service.h"
#include "app/shell/base_setup_page8.h"
#include "app/shell/gauge_wnd.h"
#include "app/shell/index_map.h"
#include "app/shell/main_frame.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/testing/shell_sandbox.h"
#include "platform/ui/dialog_item.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_serial_port.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_modal.h"
#include "platform/core/testing/judges.h"

namespace {

// Sections of the settings file used on both the writing and the checking side. Most pages keep
// their values under the first, while the serial settings of the GPS page go under the second.
const QString kEnv = QStringLiteral("SystemEnvMgr");
const QString kGpsMonitor = QStringLiteral("GpsMonitor");

// Answers the sheet's questions with the button the test chooses.
class AnsweringHost : public FakeNavHost {
public:
    int MessageBox(const QString& text, unsigned type) override
    {
        // The base records the text first, so questions and plain notices both end up in messages
        // in the order they came. Its return value is dropped in favour of the chosen answer.
        FakeNavHost::MessageBox(text, type);
        return answer;
    }
    // Yes by default, so a question goes through unless a test sets IDNO before the click that
    // raises it.
    int answer = IDYES;
};

QStringList g_warnings;
// A warning is only added to a list, so no box waits for a click that nobody will give.
void RecordWarning(QWidget*, const QString& text) { g_warnings << text; }

// Gives each test its own settings file and device folder in a temporary folder. Sheets are then
// driven through their control ids, and results are read back either through ZuProfile or straight
// from the file.
class SheetTest : public ::testing::Test {
protected:
    // Everything here has to be in place before a sheet is made, because the pages take their
    // first values from the settings file and the port list from the device folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ini_ = dir_.path() + QStringLiteral("/kiv2.ini");
        ZuProfile::SetFileName(ini_);
        g_warnings.clear();
        // The function replaced here is kept so that TearDown can put it back. The hook is global
        // and would otherwise go on pointing at this list in later tests.
        previous_ = ZuSetWarningFunction(RecordWarning);
        // The machine's own devices are never listed or opened.
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("dev")));
        CBaseSetupPage3::SetDevFolder(dir_.path() + QStringLiteral("/dev"));
    }
    // Undoes the global settings of SetUp while the temporary folder still exists, since dir_ is
    // destroyed only with the fixture after this returns.
    void TearDown() override
    {
        CBaseSetupPage3::SetDevFolder(QStringLiteral("/dev"));
        ZuSetWarningFunction(previous_);
        ZuProfile::SetFileName();
    }

    // Builds a sheet and fills its pages without showing it or running an event loop, so a test
    // can click, change tabs and read the file in plain sequence. DoModal is not involved, so
    // tests of what follows a run call it themselves.
    std::unique_ptr<CBaseSetupSheet> Make(CBaseSetupSheet::Targets targets = {})
    {
        // Passing a Targets, even one with three nulls, picks the constructor that takes them as
        // they are. The constructor without it stands for the main frame, its document and its GPS
        // bar.
        auto sheet = std::make_unique<CBaseSetupSheet>(targets);
        sheet->OnInitDialog();
        return sheet;
    }
    static QPushButton* Cancel(const CBaseSetupSheet& sheet)
    {
        return sheet.findChild<QDialogButtonBox*>(QStringLiteral("sheetButtons"))
            ->button(QDialogButtonBox::Cancel);
    }
    // Changing the tab is how a test leaves a page, and leaving is what makes the page write.
    // Setting the tab that is already current changes nothing in a QTabWidget, so a page must be
    // shown first and then left.
    static void ShowTab(CBaseSetupSheet& sheet, QWidget* page) { sheet.GetTabs()->setCurrentWidget(page); }
    template <typename T>
    static T* Item(QWidget* page, int id)
    {
        // Null both when the id is missing and when the control is of another class, so a wrong T
        // shows up as a null pointer and not as a badly cast one.
        return qobject_cast<T*>(GetDlgItem(page, id));
    }
    // setText emits textChanged but not textEdited, so only handlers tied to the former see a
    // value entered this way.
    static void Type(QWidget* page, int id, const QString& text)
    {
        auto* edit = Item<QLineEdit>(page, id);
        // A failed ASSERT leaves only this helper and not the calling test, which goes on with the
        // field unchanged.
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(text);
    }
    // The default lies outside the values the pages store, so a missing key cannot pass for a
    // stored 0 or 1.
    int Int(const QString& section, const QString& key, int def = -999)
    {
        return ZuProfile::GetInt(section, key, def);
    }
    // Tells a key that was never written from one that holds its default. Many tests rest on this
    // difference, because a page that changed nothing must leave the key absent.
    bool Has(const QString& section, const QString& key)
    {
        return ZuProfile::GetString(section, key, QStringLiteral("<none>")) != QStringLiteral("<none>");
    }
    // What an independent reader of .ini files finds.
    QString Crudini(const QString& section, const QString& key)
    {
        QProcess p;
        KivTesting::StartJudge(p, QStringLiteral("crudini"), {QStringLiteral("--get"), ini_, section, key});
        if (!p.waitForFinished(10000) || p.exitCode() != 0) return QStringLiteral("<none>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir_;
    QString ini_;
    AnsweringHost host_;
    ZuWarningFunction previous_ = nullptr;
};

TEST_F(SheetTest, PagesInTabOrderWithTheirCaptions)
{
    auto sheet = Make();
    // Tab order is not the order of the page numbers: the information windows are Page7 and the
    // logs Page6, yet the windows come first.
    const QStringList expected = {"表示・操作", "情報選択",       "GPS",      "警報",
                                  "ルート航法", "情報ウィンドウ", "診断ログ", "ツールウィンドウ"};
    // Fatal, because the loop below indexes the expected captions and the tabs by the same number.
    ASSERT_EQ(sheet->GetTabs()->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(sheet->GetTabs()->tabText(i), expected[i]);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("基本設定"));
}

TEST_F(SheetTest, DisplayPageShowsAndWritesOnlyWhatChanged)
{
    // These three are stored so the page has something other than its defaults to show. The keys
    // left out, such as MouseWheelFunc, must appear with their defaults and still stay out of the
    // file.
    ZuProfile::WriteInt(kEnv, QStringLiteral("MouseWheelDir"), 1);
    ZuProfile::WriteInt(kEnv, QStringLiteral("FontSize2"), 3);
    ZuProfile::WriteInt(kEnv, QStringLiteral("CurPosMode"), 0);
    auto sheet = Make();
    CBaseSetupPage1& page = sheet->Page1();
    EXPECT_TRUE(page.IsChecked(2601));  // default 1
    EXPECT_TRUE(page.IsChecked(2602));
    EXPECT_TRUE(page.IsChecked(2414));
    EXPECT_TRUE(page.IsChecked(2421));
    EXPECT_TRUE(page.IsChecked(2402));  // 5 m, default
    // The screenshot controls follow their switch.
    EXPECT_FALSE(Item<QWidget>(&page, 2605)->isEnabled());
    EXPECT_FALSE(Item<QWidget>(&page, 2102)->isEnabled());

    // Unchanged: nothing is written and Cancel stays.
    ShowTab(*sheet, &sheet->Page2());
    // The box for this key is ticked because of the default alone. Leaving the page compares with
    // what was shown, so the default is not turned into a stored value.
    EXPECT_FALSE(Has(kEnv, QStringLiteral("MouseWheelFunc")));
    EXPECT_FALSE(sheet->IsChanged());
    EXPECT_TRUE(Cancel(*sheet)->isEnabled());

    ShowTab(*sheet, &page);
    // The order of clicks matters: click() does nothing on a disabled button, so 2604 must be
    // ticked before 2605 can be, and 2605 before the interval field 2102 opens.
    Item<QCheckBox>(&page, 2604)->click();
    EXPECT_TRUE(Item<QWidget>(&page, 2605)->isEnabled());
    Item<QCheckBox>(&page, 2605)->click();
    EXPECT_TRUE(Item<QWidget>(&page, 2102)->isEnabled());
    Type(&page, 2102, QStringLiteral("15"));
    Item<QRadioButton>(&page, 2403)->click();
    Item<QRadioButton>(&page, 2417)->click();
    ShowTab(*sheet, &sheet->Page4());
    EXPECT_EQ(Int(kEnv, QStringLiteral("ScreenShotFunc")), 1);
    EXPECT_EQ(Int(kEnv, QStringLiteral("ScreenShotFuncAutoInterval")), 15);
    // The third depth choice, 2403, is stored as 2. Reading it with the outside tool shows that it
    // has reached the file and not just the store's memory.
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("SafeDepthCode")), QStringLiteral("2"));
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("CurPosMode")), QStringLiteral("1"));
    // FontSize was neither stored before nor touched here. One changed field on a page does not
    // cause its unchanged neighbours to be written.
    EXPECT_FALSE(Has(kEnv, QStringLiteral("FontSize")));
    EXPECT_TRUE(sheet->IsChanged());
    EXPECT_FALSE(Cancel(*sheet)->isEnabled());
    // Once written, neither Cancel nor Escape leaves the sheet.
    sheet->show();
    // The sheet was shown just before, because visibility is the measure here: a dialog that was
    // never shown would report false whether or not it refused to close.
    sheet->reject();
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    // OK remains the way out once Cancel is refused.
    sheet->accept();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SheetTest, InformationLevelsKeepTheirItemsAndOnlyOkWritesThem)
{
    // Light sectors (item 13) are off where the chart applies a level.
    ZuProfile::WriteInt(kEnv, QStringLiteral("Slot1-0"), 0);
    // Cancel has to come first. It must leave the file as it was, so the OK pass starts from the
    // same values. The other way round, OK would have stored Slot1-0 as 1 and the check of the
    // second level would fail.
    for (int result : {kIdCancel, kIdOk}) {
        CBaseSetupSheet sheet(CBaseSetupSheet::Targets{});
        CBaseSetupPage2& page = sheet.Page2();
        // Runs as soon as DoModal starts its event loop. Capturing by reference works because
        // DoModal returns only after this has closed the sheet, while sheet, page and result are
        // still in scope.
        QTimer::singleShot(0, [&] {
            ShowTab(sheet, &page);
            auto* combo = Item<QComboBox>(&page, CBaseSetupPage2::kLevelCombo);
            EXPECT_FALSE(page.IsChecked(2614)) << "light sectors off by default";
            EXPECT_TRUE(page.IsChecked(2601));
            // Index 1 is the second level, whose keys begin with Slot1. Box 2601 is item 0, so the
            // stored Slot1-0 of 0 leaves it unticked; box 2614 is item 13 by the same count.
            combo->setCurrentIndex(1);
            EXPECT_FALSE(page.IsChecked(2601)) << "the second level's obstacles";
            Item<QCheckBox>(&page, 2601)->click();
            Item<QCheckBox>(&page, 2614)->click();
            Item<QRadioButton>(&page, 2402)->click();
            // Going to the first level and back shows that the page holds each level's edits in
            // memory. The first level keeps light sectors off and radio 2401, while the second
            // still has the three changes when it returns.
            combo->setCurrentIndex(0);
            EXPECT_FALSE(page.IsChecked(2614));
            EXPECT_TRUE(page.IsChecked(2401));
            combo->setCurrentIndex(1);
            EXPECT_TRUE(page.IsChecked(2601));
            EXPECT_TRUE(page.IsChecked(2614));
            EXPECT_TRUE(page.IsChecked(2402));
            // Cancel is still accepted here because switching levels writes nothing, so the sheet
            // has not been marked as changed.
            result == kIdOk ? sheet.accept() : sheet.reject();
        });
        EXPECT_EQ(sheet.DoModal(), result);
        if (result == kIdCancel) {
            // After Cancel the edited item keeps its old 0, and an item without a key still has
            // none.
            EXPECT_EQ(Int(kEnv, QStringLiteral("Slot1-0")), 0);
            EXPECT_FALSE(Has(kEnv, QStringLiteral("Slot1-13")));
        }
    }
    // Checked after the loop, so this is the file the OK pass left. Radio 2402 is the second
    // choice of item 14 and is therefore stored as 1.
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("Slot1-0")), QStringLiteral("1"));
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("Slot1-13")), QStringLiteral("1"));
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("Slot1-14")), QStringLiteral("1"));
    // The untouched levels keep what the chart showed, item 15 included.
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("Slot0-13")), QStringLiteral("0"));
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("Slot2-15")), QStringLiteral("1"));
}

TEST_F(SheetTest, AlarmAndRoutePagesKeepMilesAndMetresInStep)
{
    auto sheet = Make();
    CBaseSetupPage4& alarms = sheet->Page4();
    EXPECT_EQ(alarms.Text(2103), QStringLiteral("1"));
    EXPECT_EQ(alarms.Text(2106), QStringLiteral("1852"));
    EXPECT_EQ(alarms.Text(2105), QStringLiteral("70"));
    Type(&alarms, 2103, QStringLiteral("0.5"));
    // One nautical mile is 1852 m, so 0.5 gives 926. The other way, 1000 / 1852 = 0.53996, shown
    // as 0.54.
    EXPECT_EQ(alarms.Text(2106), QStringLiteral("926"));
    Type(&alarms, 2106, QStringLiteral("1000"));
    EXPECT_EQ(alarms.Text(2103), QStringLiteral("0.54"));

    CBaseSetupPage5& route = sheet->Page5();
    EXPECT_EQ(route.Text(2101), QStringLiteral("0.2"));
    // 0.2 x 1852 = 370.4, shown in whole metres as 370.
    EXPECT_EQ(route.Text(2102), QStringLiteral("370"));
    EXPECT_EQ(route.Text(2106), QStringLiteral("5000"));
    EXPECT_EQ(route.Text(2107), QStringLiteral("15"));
    Type(&route, 2102, QStringLiteral("926"));
    // 926 / 1852 is exactly one half. This page shows computed miles with three decimals, where
    // the alarm page showed 0.54.
    EXPECT_EQ(route.Text(2101), QStringLiteral("0.500"));
    Type(&route, 2103, QStringLiteral("1"));
    EXPECT_EQ(route.Text(2104), QStringLiteral("1852"));
    Type(&route, 2105, QStringLiteral("25"));

    // The fields were changed while the page was not shown. Showing it does not reload them from
    // the file, so the typed values are still there to be written when it is left.
    ShowTab(*sheet, &alarms);
    Item<QCheckBox>(&alarms, 2614)->click();  // the deviation alarm off
    Item<QComboBox>(&alarms, 2201)->setCurrentIndex(0);
    ShowTab(*sheet, &route);
    // What is stored is the text of the miles field, 0.54, and not the unrounded 1000 / 1852. The
    // alarm page was written on the change of tab; the route page waits for accept.
    EXPECT_DOUBLE_EQ(SystemEnvMgr::GetSenseAreaCircle(), 0.54);
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnObject(4), 0);
    // The getter answers 1 from its default, and the next check shows that no key stands behind
    // it: of the alarm boxes, the one clicked is written and this one is not.
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnObject(1), 1);
    EXPECT_FALSE(Has(kEnv, QStringLiteral("SenseWarnObject1")));
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnBeep(), 0);
    EXPECT_FALSE(Has(kEnv, QStringLiteral("SenseAreaWidthDeg")));
    sheet->accept();
    // Reals go through the store's own double form.
    EXPECT_DOUBLE_EQ(SystemEnvMgr::GetArrivalRadial(), 0.5);
    // The text begins with a readable 1 and then goes on in the store's own notation, so only the
    // beginning is compared. Whole numbers such as WPDelay are plain text.
    EXPECT_TRUE(Crudini(kEnv, QStringLiteral("CourseWidth")).startsWith(QStringLiteral("1(")));
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("WPDelay")), QStringLiteral("25"));
    EXPECT_FALSE(Has(kEnv, QStringLiteral("StdSpeed")));
}

TEST_F(SheetTest, InformationWindowPageAndTheTripCounter)
{
    // The box ids run parallel to the window numbers, 150 apart: window 2782 belongs to box 2632,
    // and box 2615 further down to window 2765.
    ZuProfile::WriteInt(QStringLiteral("GaugeWnd"), QStringLiteral("GaugeWnd2782Open"), 1);
    // The distance is stored in metres: 18520 / 1852 = 10, shown padded to six places as " 10.00
    // nm".
    ZuProfile::WriteDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 18520);
    auto sheet = Make();
    CBaseSetupPage7& page = sheet->Page7();
    EXPECT_TRUE(page.IsChecked(2632));
    EXPECT_FALSE(page.IsChecked(2633));
    EXPECT_EQ(page.Text(CBaseSetupPage7::kCounterEdit), QStringLiteral(" 10.00 nm"));

    // Answering no must leave the stored distance alone. After yes, the counter is cleared in the
    // file at once, without waiting for the page to be left or for OK.
    host_.answer = IDNO;
    Item<QPushButton>(&page, CBaseSetupPage7::kClearButton)->click();
    EXPECT_DOUBLE_EQ(ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0), 18520);
    host_.answer = IDYES;
    Item<QPushButton>(&page, CBaseSetupPage7::kClearButton)->click();
    // The default here is 1, so a result of 0 proves that a zero is stored and not that the key is
    // missing.
    EXPECT_DOUBLE_EQ(ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 1), 0);
    EXPECT_EQ(page.Text(CBaseSetupPage7::kCounterEdit), QStringLiteral("  0.00 nm"));
    // The question was recorded first and this notice after it, so the notice is the last message.
    EXPECT_EQ(host_.messages.last(), QStringLiteral("GPS航行積算距離カウンターをクリアーしました"));

    ShowTab(*sheet, &page);
    // One window goes from open to closed and another from closed to open, so both directions of
    // the setting are covered.
    Item<QCheckBox>(&page, 2632)->click();
    Item<QCheckBox>(&page, 2615)->click();
    ShowTab(*sheet, &sheet->Page1());
    EXPECT_EQ(CGaugeWnd::GetOpenSetting(2782), 0);
    EXPECT_EQ(CGaugeWnd::GetOpenSetting(2765), 1);
    EXPECT_TRUE(sheet->IsChanged());
}

TEST_F(SheetTest, LogPageWritesFoldersAndSwitches)
{
    auto sheet = Make();
    CBaseSetupPage6& page = sheet->Page6();
    EXPECT_TRUE(page.IsChecked(2601));
    ShowTab(*sheet, &page);
    // The GPS log is on by default, so this click turns it off and a 0 is written. The box 2601
    // above it is left alone, and its key DebugLog stays absent.
    Item<QCheckBox>(&page, 2602)->click();
    Type(&page, 2101, dir_.path());
    sheet->accept();
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("GpsLog")), QStringLiteral("0"));
    EXPECT_EQ(Crudini(kEnv, QStringLiteral("DebugLogFolder")), dir_.path());
    EXPECT_FALSE(Has(kEnv, QStringLiteral("DebugLog")));
}

TEST_F(SheetTest, TheGpsLogTickedWithoutAFolderIsWrittenInTheDataFolderAtOnce)
{
    // Stored as off so that the click further down turns the log on; by default the box would
    // already be ticked.
    ZuProfile::WriteInt(kEnv, QStringLiteral("GpsLog"), 0);
    CToolDialogBar1 bar;
    // Passed as doc, GPS bar and frame, in the order of Targets. The bar is declared before the
    // sheet, so it outlives the sheet that points to it.
    auto sheet = Make({nullptr, &bar, nullptr});
    CBaseSetupPage6& page = sheet->Page6();
    ShowTab(*sheet, &page);
    // The empty folder tells where the log goes.
    EXPECT_TRUE(
        Item<QLineEdit>(&page, 2102)->placeholderText().contains(QDir::toNativeSeparators(GetDataFolder())));
    Item<QCheckBox>(&page, 2602)->click();
    // No DoModal has run here: accept alone is enough for the bar to open its log.
    sheet->accept();
    // Not in GPS mode: the log opens all the same, in the data folder.
    EXPECT_FALSE(bar.IsGpsMode());
    ASSERT_TRUE(bar.IsGpsLogOpen());
    EXPECT_TRUE(bar.GetGpsLogPath().startsWith(GetDataFolder())) << bar.GetGpsLogPath().toStdString();
    bar.WriteGpsLog(QStringLiteral("$GPRMC"));
    EXPECT_TRUE(QFile::exists(bar.GetGpsLogPath()));
}

// ---- the GPS page ----

TEST_F(SheetTest, GpsPageWithoutSettingsShowsWhatTheMonitorUses)
{
    auto sheet = Make();
    CBaseSetupPage3& page = sheet->Page3();
    auto text = [&](int id) { return Item<QComboBox>(&page, id)->currentText(); };
    // No device listed and none chosen: the list says so.
    EXPECT_EQ(text(CBaseSetupPage3::kPortCombo), SerialUnchosenEntry());
    EXPECT_EQ(Item<QComboBox>(&page, CBaseSetupPage3::kPortCombo)->count(), 1);
    EXPECT_EQ(text(CBaseSetupPage3::kBaudCombo), QStringLiteral(" 4800 bps"));
    EXPECT_EQ(text(CBaseSetupPage3::kParityCombo), QStringLiteral("なし"));
    EXPECT_EQ(text(CBaseSetupPage3::kBitsCombo), QStringLiteral("8 ビット"));
    EXPECT_EQ(text(CBaseSetupPage3::kStopCombo), QStringLiteral("1 ビット"));
    // The third interval in the list. When the page is left it is stored by its position, as 2,
    // and not as a number of seconds.
    EXPECT_EQ(text(CBaseSetupPage3::kIntervalCombo), QStringLiteral("3秒"));
    // No Garmin receiver and no location source: both options hidden.
    EXPECT_TRUE(Item<QWidget>(&page, CBaseSetupPage3::kGarminCheck)->isHidden());
    EXPECT_TRUE(Item<QWidget>(&page, CBaseSetupPage3::kLocationCheck)->isHidden());

    // A page never shown writes nothing.
    sheet->accept();
    EXPECT_FALSE(Has(kGpsMonitor, QStringLiteral("Port")));
    EXPECT_FALSE(Has(QStringLiteral("GPS"), QStringLiteral("Garmin")));
}

// Two adapters and no port ever chosen: the first is not taken for the
// GPS's (it may be the AIS receiver's); nothing opens until one is picked.
TEST_F(SheetTest, GpsPageNeverTakesADeviceNobodyChose)
{
    // The ports are pseudo-terminals, and the links made below give them adapter names in the
    // test's device folder, so the page finds them like real devices.
    FakeSerialPort first, second;
    const QString dev = dir_.path() + QStringLiteral("/dev");
    ASSERT_TRUE(QFile::link(first.path, dev + QStringLiteral("/ttyUSB0")));
    ASSERT_TRUE(QFile::link(second.path, dev + QStringLiteral("/ttyUSB1")));
    auto sheet = Make();
    CBaseSetupPage3& page = sheet->Page3();
    auto* ports = Item<QComboBox>(&page, CBaseSetupPage3::kPortCombo);
    ShowTab(*sheet, &page);
    EXPECT_EQ(ports->currentText(), SerialUnchosenEntry());
    // Apply with nothing chosen must open no port and say why in the terminal, not fall back to
    // the first entry.
    qobject_cast<QPushButton*>(GetDlgItem(&page, CBaseSetupPage3::kApplyButton))->click();
    EXPECT_EQ(page.TestPort(), nullptr);
    EXPECT_TRUE(page.LogText().contains(QStringLiteral("ポートが選ばれていません")))
        << page.LogText().toStdString();
    ShowTab(*sheet, &sheet->Page1());
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("COM1")), QString())
        << "leaving the page picks nothing";

    // Picked, the device is kept by its name under the port number.
    ShowTab(*sheet, &page);
    // The devices take the first places in the list, so index 1 is ttyUSB1. Picking the second one
    // makes sure that the first is not simply taken.
    ports->setCurrentIndex(1);
    ShowTab(*sheet, &sheet->Page1());
    // The name kept is the one in the device folder, not the pseudo-terminal the link leads to.
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("COM1")), dev + QStringLiteral("/ttyUSB1"));
}

TEST_F(SheetTest, GpsPageShowsStoredValuesAndWritesEveryKeyWhenLeft)
{
    struct Case {
        int baud, parity, bits, stop;
        const char *baudText, *parityText, *bitsText, *stopText;
    };
    // The first row is valid throughout. The second has four values the lists do not offer: speed
    // falls back to 9600, though a missing key gives 4800, parity to none, bits to 8 and stop bits
    // to 1. The third shows that a stop value of 1 means 1.5 bits; 0 means one bit and 2 means
    // two.
    const Case cases[] = {
        {9600, 2, 7, 2, " 9600 bps", "偶数", "7 ビット", "2 ビット"},
        {12345, 9, 6, 7, " 9600 bps", "なし", "8 ビット", "1 ビット"},
        {230400, 4, 8, 1, "230400 bps", "スペース", "8 ビット", "1.5 ビット"},
    };
    for (const Case& c : cases) {
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("BaudRate"), c.baud);
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Parity"), c.parity);
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Bits"), c.bits);
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Stop"), c.stop);
        // No device is set for COM7 and the device folder is empty, so the port list shows its
        // entry for nothing chosen although a number is stored.
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), 7);
        // A stored Garmin connection makes its box appear; without the key the box is hidden.
        ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("Garmin"), 1);
        auto sheet = Make();
        CBaseSetupPage3& page = sheet->Page3();
        auto text = [&](int id) { return Item<QComboBox>(&page, id)->currentText(); };
        EXPECT_EQ(text(CBaseSetupPage3::kBaudCombo), QString::fromUtf8(c.baudText)) << c.baud;
        EXPECT_EQ(text(CBaseSetupPage3::kParityCombo), QString::fromUtf8(c.parityText)) << c.parity;
        EXPECT_EQ(text(CBaseSetupPage3::kBitsCombo), QString::fromUtf8(c.bitsText)) << c.bits;
        EXPECT_EQ(text(CBaseSetupPage3::kStopCombo), QString::fromUtf8(c.stopText)) << c.stop;
        EXPECT_EQ(text(CBaseSetupPage3::kPortCombo), SerialUnchosenEntry());
        // A Garmin connection greys the serial settings.
        EXPECT_FALSE(Item<QWidget>(&page, CBaseSetupPage3::kGarminCheck)->isHidden());
        EXPECT_TRUE(page.IsChecked(CBaseSetupPage3::kGarminCheck));
        // Two clicks free the serial settings and grey them again. They also bring the box back to
        // ticked, which is why the key is expected to be written back as 1.
        Item<QCheckBox>(&page, CBaseSetupPage3::kGarminCheck)->click();
        EXPECT_TRUE(Item<QWidget>(&page, CBaseSetupPage3::kBaudCombo)->isEnabled());
        Item<QCheckBox>(&page, CBaseSetupPage3::kGarminCheck)->click();
        EXPECT_FALSE(Item<QWidget>(&page, CBaseSetupPage3::kBaudCombo)->isEnabled());

        // Unlike the other pages, this one writes its keys whenever it has been shown and is left,
        // changed or not. It does not mark the sheet, so Cancel stays possible.
        ShowTab(*sheet, &page);
        ShowTab(*sheet, &sheet->Page1());
        EXPECT_FALSE(sheet->IsChanged()) << "the GPS page marks nothing";
        // The value shown is the one written back, so the 12345 the list does not offer becomes
        // 9600 in the file.
        EXPECT_EQ(Crudini(kGpsMonitor, QStringLiteral("BaudRate")),
                  QString::number(c.baud == 12345 ? 9600 : c.baud));
        EXPECT_EQ(Int(kGpsMonitor, QStringLiteral("Parity")), c.parity > 4 ? 0 : c.parity);
        // Only 7 and 8 can come out: the 6 of the second row was shown as 8 and is stored as 8.
        EXPECT_EQ(Int(kGpsMonitor, QStringLiteral("Bits")), c.bits == 7 ? 7 : 8);
        EXPECT_EQ(Int(kGpsMonitor, QStringLiteral("Stop")), c.stop > 2 ? 0 : c.stop);
        EXPECT_EQ(Crudini(kGpsMonitor, QStringLiteral("Interval")), QStringLiteral("2"));
        EXPECT_EQ(Crudini(QStringLiteral("GPS"), QStringLiteral("Garmin")), QStringLiteral("1"));
        // Not offered: the stored value is written back as it was.
        EXPECT_EQ(Crudini(QStringLiteral("GPS"), QStringLiteral("LocationAPI")), QStringLiteral("0"));
    }
}

TEST(GpsPageProbe, AnyTalkerOfAFixSentenceCounts)
{
    // The sentence name alone decides. GGA, RMC and GLL count behind any of the talkers tried, and
    // so does the PTNL form with GGK. Leading blanks or a quote are skipped, but the dollar sign
    // and capitals are required and the name must end where it should. The rest is not examined:
    // "$GPRMC,1" passes without a fix or a checksum.
    const std::pair<const char*, bool> cases[] = {
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", true},
        {"$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*74", true},
        {"$GLGLL,4916.45,N,12311.12,W,225444,A", true},
        {"  \t$GPRMC,1", true},
        {"\"$GPGGA\",1", true},
        {"$PTNL,GGK,102939.00,051910,5000.97323841,N", true},
        {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", false},
        {"$GPGSV,3,1,11,03,03,111,00", false},
        {"!AIVDM,1,1,,A,16K29h@P1sawfHPDD381hiJt0000,0*36", false},
        {"$GPGGAX,1", false},
        {"GPGGA,1", false},
        {"$gpgga,1", false},
        {"", false},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(CBaseSetupPage3::NmeaPortProbe(line), expected) << line;
}

// A receiver on a pseudo-terminal that sends at one speed: the port hears
// its sentences (gpsbabel's, from a short track) only while it is set to
// that speed, noise otherwise. Another talker than GP takes their place.
class Receiver {
public:
    // Keeps a reference to the port, so the port must outlive the receiver. Sending is driven by a
    // timer and happens only while the test runs an event loop, as SpinUntil or DoModal does.
    Receiver(FakeSerialPort& pty, int baud, QByteArray talker = "GP") : pty_(pty), talker_(std::move(talker))
    {
        speed_ = SpeedOf(baud);
        QFile file(QStringLiteral(KIV_TESTDATA "/receiver/receiver.nmea"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Drops the three characters "$GP" and puts the wanted talker in their place: with GN,
        // "$GPRMC,..." becomes "$GNRMC,...". Trimming removes the file's own line end before the
        // CR LF of the protocol is added.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("$GP")) lines_ << "$" + talker_ + line.trimmed().mid(3) + "\r\n";
        EXPECT_FALSE(lines_.isEmpty());
        // Nothing may block the test while no one reads the port.
        ::fcntl(pty_.master, F_SETFL, ::fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
        // One sentence every 100 ms, so a search that waits 400 ms on a port has several chances
        // to hear one. Capturing this is sound because the timer is a member and ends with the
        // object.
        timer_.callOnTimeout([this] { Send(); });
        timer_.start(100);
    }
    // Turns a speed in bps into the termios constant that Send compares with. A receiver at a
    // speed not listed gets B0 and would not be heard at the speed it was given, so a new speed
    // needs a case here.
    static speed_t SpeedOf(int baud)
    {
        switch (baud) {
            case 4800:
                return B4800;
            case 9600:
                return B9600;
            case 19200:
                return B19200;
            case 38400:
                return B38400;
            default:
                return B0;
        }
    }
    void Send()
    {
        termios t{};
        // The master reads the terminal settings of its slave.
        if (::tcgetattr(pty_.master, &t) != 0 || lines_.isEmpty()) return;
        // The index wraps, so a short track repeats for as long as the test listens.
        if (::cfgetispeed(&t) == speed_)
            pty_.Write(lines_[next_++ % lines_.size()]);
        else
            pty_.Write(QByteArray("\x8f\xf3 \xa5$\xe1\x13\x02\x7f", 9));
    }

private:
    FakeSerialPort& pty_;
    QByteArray talker_;
    QList<QByteArray> lines_;
    qsizetype next_ = 0;
    speed_t speed_ = B0;
    // Declared last and therefore destroyed first, so no tick can reach the lines or the port once
    // they are being taken down.
    QTimer timer_;
};

// Adds two pseudo-terminals to the fixture, one silent and one for a receiver, and names them in
// the settings, so they are listed although the device folder is empty.
class GpsSearchTest : public SheetTest {
protected:
    void SetUp() override
    {
        // Must come first: it points ZuProfile at the test's own file, into which the port names
        // below are written.
        SheetTest::SetUp();
        ASSERT_FALSE(silent_.path.isEmpty());
        ASSERT_FALSE(gps_.path.isEmpty());
        // COM2 exists but says nothing; COM4 is the receiver; the rest none.
        for (int n = 1; n <= 99; ++n)
            ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM%1").arg(n),
                                   n == 2   ? silent_.path
                                   : n == 4 ? gps_.path
                                            : dir_.path() + QStringLiteral("/none%1").arg(n));
    }
    static void Click(CBaseSetupPage3& page, int id)
    {
        qobject_cast<QPushButton*>(GetDlgItem(&page, id))->click();
    }

    // Held by the fixture, so both ports outlive the sheets and receivers that a test creates.
    FakeSerialPort silent_;
    FakeSerialPort gps_;
};

TEST_F(GpsSearchTest, TheListHoldsTheMachinesDevicesByPath)
{
    // A by-id name stands for its adapter, which is not listed twice; a
    // ttyS node without a UART is not listed; devices the settings name are.
    const QString dev = dir_.path() + QStringLiteral("/dev");
    // Empty ordinary files are enough to be listed. The ttyS0 among them is the one that must be
    // missing from the result.
    for (const char* n : {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0"})
        QFile(dev + u'/' + QLatin1String(n)).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(dev).mkpath(QStringLiteral("serial/by-id")));
    const QString byId = dev + QStringLiteral("/serial/by-id/usb-u-blox_AG_GNSS_receiver-if00");
    // The target is relative to the folder of the link: two steps up from serial/by-id is the
    // device folder, where ttyACM0 lies.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../ttyACM0"), byId));
    // Port 4 leads through its COM4 key to the receiver's port, which the list must then show as
    // chosen.
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), 4);
    auto sheet = Make();
    CBaseSetupPage3& page = sheet->Page3();
    // By-id names come first, then the remaining adapters in order, then what the settings name:
    // COM2 and COM4. The other 97 numbers name devices that do not exist and add nothing.
    EXPECT_EQ(page.PortDevices(), QStringList({byId, dev + QStringLiteral("/ttyUSB0"),
                                               dev + QStringLiteral("/ttyUSB1"), silent_.path, gps_.path}));
    auto* combo = Item<QComboBox>(&page, CBaseSetupPage3::kPortCombo);
    EXPECT_EQ(combo->itemText(0), byId + QStringLiteral(" (ttyACM0)"));
    EXPECT_EQ(combo->currentText(), gps_.path) << "the stored port, found by its device";

    // The choice is kept as a number whose key names the device; an old
    // file's number reads as it did.
    combo->setCurrentIndex(0);
    ShowTab(*sheet, &page);
    ShowTab(*sheet, &sheet->Page1());
    // No number named the chosen device yet, so the current number 4 stays and its key is turned
    // to the new device.
    EXPECT_EQ(Int(kGpsMonitor, QStringLiteral("Port")), 4);
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("COM4")), byId);
    // Index 3 is the silent port. COM2 already names it, so this time the number changes to 2
    // instead of a key being rewritten.
    combo->setCurrentIndex(3);
    ShowTab(*sheet, &page);
    ShowTab(*sheet, &sheet->Page1());
    EXPECT_EQ(Int(kGpsMonitor, QStringLiteral("Port")), 2) << "the number that names it already";

    // Labels lead to their boxes: "(&P)" is an access key, not text.
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->text().contains(u'&')) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    }
    EXPECT_FALSE(
        Item<QCheckBox>(&page, CBaseSetupPage3::kLocationCheck)->text().contains(QStringLiteral("Windows")));
}

TEST_F(GpsSearchTest, TheSearchFindsPortAndSpeedAndAnyTalker)
{
    // The first pass finds the receiver at 4800, the lowest speed expected here. The second needs
    // a faster one and another talker, and starts from the settings the first has written.
    for (const auto& [baud, talker] :
         {std::pair{4800, QByteArray("GP")}, std::pair{38400, QByteArray("GN")}}) {
        // Each pass looks at message 0, so what the pass before reported has to go.
        host_.messages.clear();
        Receiver receiver(gps_, baud, talker);
        auto sheet = Make();
        CBaseSetupPage3& page = sheet->Page3();
        page.SetSearchWait(400);
        Click(page, CBaseSetupPage3::kSearchButton);
        // The click only starts the search. It goes on in the event loop, which SpinUntil runs and
        // which also drives the receiver's timer.
        EXPECT_TRUE(page.IsSearching());
        EXPECT_EQ(page.Text(CBaseSetupPage3::kSearchButton), QStringLiteral("ポートサーチ　中断"));
        ASSERT_TRUE(SpinUntil([&] { return !page.IsSearching(); }, 15000)) << baud;
        EXPECT_EQ(host_.messages.value(0), gps_.path + QStringLiteral(" Baud:%1 を検出しました").arg(baud));
        // The find is written at once, without leaving the page or pressing OK.
        EXPECT_EQ(Crudini(kGpsMonitor, QStringLiteral("Port")), QStringLiteral("4"));
        EXPECT_EQ(Crudini(kGpsMonitor, QStringLiteral("BaudRate")), QString::number(baud));
        // The search gives the port back when it ends, even when it has found the receiver there.
        EXPECT_EQ(page.TestPort(), nullptr);
        EXPECT_EQ(page.Text(CBaseSetupPage3::kSearchButton), QStringLiteral("ポートサーチ　開始"));
        EXPECT_EQ(Item<QComboBox>(&page, CBaseSetupPage3::kPortCombo)->currentText(), gps_.path);
        const QString log = page.LogText();
        EXPECT_TRUE(log.contains(gps_.path + QStringLiteral(" baud:%1 サーチ中...").arg(baud)));
        EXPECT_TRUE(log.contains(silent_.path + QStringLiteral(" baud:4800 サーチ中...")));
        EXPECT_TRUE(log.contains(talker + "RMC,030000.000,A,3509.000,N"))
            << "the terminal shows what was heard";
        // The search takes one speed at a time and tries it on each port before going faster. For
        // 38400 it passes both ports at 19200, then the silent one at 38400, then hears the
        // receiver. It stops there, so 57600 is never reached.
        if (baud == 38400) {
            // Every slower speed was tried before, on the silent port too.
            EXPECT_TRUE(log.contains(gps_.path + QStringLiteral(" baud:19200 サーチ中...")));
            EXPECT_TRUE(log.contains(silent_.path + QStringLiteral(" baud:38400 サーチ中...")));
            EXPECT_FALSE(log.contains(gps_.path + QStringLiteral(" baud:57600")));
        }
    }
}

TEST_F(GpsSearchTest, ASearchThatFindsNothingSaysSo)
{
    auto sheet = Make();
    CBaseSetupPage3& page = sheet->Page3();
    // Nothing is sent on either port, so a short wait loses nothing and keeps the run through all
    // speeds brief.
    page.SetSearchWait(50);
    Click(page, CBaseSetupPage3::kSearchButton);
    ASSERT_TRUE(SpinUntil([&] { return !page.IsSearching(); }, 15000));
    // Two ports are counted although 99 numbers have a device name, because only devices that
    // exist are tried.
    EXPECT_EQ(host_.messages.value(0),
              QStringLiteral("GPS受信機は見つかりませんでした（2 ポートを全速度で試しました）"));
    EXPECT_TRUE(page.LogText().contains(gps_.path + QStringLiteral(" baud:230400 サーチ中...")));
    // A search without a result must not leave the last speed it tried in the settings.
    EXPECT_FALSE(Has(kGpsMonitor, QStringLiteral("BaudRate")));
}

TEST_F(GpsSearchTest, ASecondClickOrEscapeStopsTheSearchWithThePortClosed)
{
    auto sheet = Make();
    CBaseSetupPage3& page = sheet->Page3();
    sheet->show();
    // The second round uses the same page, so it also shows that a stopped search can be started
    // again.
    for (int way = 0; way < 2; ++way) {
        Click(page, CBaseSetupPage3::kSearchButton);
        ASSERT_TRUE(page.IsSearching());
        // The search holds the port it is listening on as TestPort, the same place the terminal
        // uses. That is why a null there afterwards means the port is closed.
        ASSERT_NE(page.TestPort(), nullptr);
        if (way == 0)
            Click(page, CBaseSetupPage3::kSearchButton);
        else
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
        EXPECT_FALSE(page.IsSearching());
        EXPECT_EQ(page.TestPort(), nullptr);
        EXPECT_TRUE(sheet->isVisible()) << "Escape stops the search, not the sheet";
        EXPECT_EQ(page.Text(CBaseSetupPage3::kSearchButton), QStringLiteral("ポートサーチ　開始"));
    }
    // Stopping by hand is neither a find nor a failure, so no message appears for it and nothing
    // is written.
    EXPECT_TRUE(host_.messages.isEmpty());
    EXPECT_FALSE(Has(kGpsMonitor, QStringLiteral("BaudRate")));
}

TEST_F(GpsSearchTest, ApplyOpensTheChosenPortAsATerminal)
{
    auto sheet = Make();
    CBaseSetupPage3& page = sheet->Page3();
    // The device folder is empty here, so the list holds just the two ports from the settings:
    // index 0 is the silent one and index 1 the receiver's.
    Item<QComboBox>(&page, CBaseSetupPage3::kPortCombo)->setCurrentIndex(1);
    Click(page, CBaseSetupPage3::kApplyButton);
    // Apply stores the choice before opening the port, without the page having been left.
    EXPECT_EQ(Int(kGpsMonitor, QStringLiteral("Port")), 4);
    ASSERT_NE(page.TestPort(), nullptr);
    EXPECT_TRUE(page.LogText().contains(gps_.path + QStringLiteral(" を 4800 bps で開きました")));
    // A sentence in two pieces, and a line of noise between two lines.
    gps_.Write("$GPGGA,1235");
    gps_.Write("19,4807.038,N\r\n\x01\x02\r\n$GPVTG,054.7,T\r\n");
    // Waiting for the last line is enough: the bytes arrive in order, so the earlier ones have
    // been dealt with by then.
    EXPECT_TRUE(SpinUntil([&] { return page.LogText().contains(QStringLiteral("$GPVTG,054.7,T")); }, 3000));
    // The two sentences must follow each other directly. This shows that the halves were joined
    // and that the noise left not even an empty line.
    EXPECT_TRUE(page.LogText().contains(QStringLiteral("\n$GPGGA,123519,4807.038,N\n$GPVTG")));

    // A stored port whose device is away says so, in Japanese, in the
    // terminal and in the list.
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), 6);
    // The first sheet took its values when it was made, so a port number stored later needs a new
    // sheet to be seen.
    auto again = Make();
    CBaseSetupPage3& other = again->Page3();
    const QString none6 = dir_.path() + QStringLiteral("/none6");
    EXPECT_EQ(Item<QComboBox>(&other, CBaseSetupPage3::kPortCombo)->currentText(),
              none6 + QStringLiteral(" デバイスなし"));
    Click(other, CBaseSetupPage3::kApplyButton);
    EXPECT_EQ(other.TestPort(), nullptr);
    EXPECT_TRUE(other.LogText().contains(none6 + QStringLiteral(" を開けません: デバイスがありません")))
        << other.LogText().toStdString();
    EXPECT_EQ(Item<QComboBox>(&other, CBaseSetupPage3::kPortCombo)->currentText(),
              none6 + QStringLiteral(" デバイスなし"));
}

// The GPS monitor bar with its position and message bars, its source the
// serial port of a number.
struct GpsBars {
    explicit GpsBars(int port)
    {
        bar1.SetSources(std::make_unique<FakeGpsSources>(log));
        bar1.SetTargets({nullptr, nullptr, &bar2, &bar3});
        // Stored here because the port has to be known before a test calls OpenPositionSource.
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), port);
    }
    std::shared_ptr<FakeGpsLog> log = std::make_shared<FakeGpsLog>();
    CToolDialogBar2 bar2;
    CToolDialogBar3 bar3;
    // Declared last, so it is destroyed before the two bars it points to.
    CToolDialogBar1 bar1;
};

TEST_F(GpsSearchTest, TheSheetFreesThePortAndTheBarReopensItWithTheNewSettings)
{
    // The source starts on COM2, the silent port, while the receiver sends on COM4. Fixes can
    // therefore arrive only if the bar really reopens with the new setting.
    GpsBars bars(2);
    CToolDialogBar1& bar1 = bars.bar1;
    const std::shared_ptr<FakeGpsLog>& log = bars.log;
    ASSERT_EQ(bar1.OpenPositionSource(), 1);
    ASSERT_TRUE(bar1.IsSourceOpen());
    Receiver receiver(gps_, 4800);

    // The search pass comes first: it is broken off and leaves the source on COM2. The second pass
    // then picks COM4 and confirms with OK.
    for (const bool search : {true, false}) {
        CBaseSetupSheet sheet(CBaseSetupSheet::Targets{nullptr, &bar1, nullptr});
        CBaseSetupPage3& page = sheet.Page3();
        page.SetSearchWait(400);
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(bar1.IsSourceOpen()) << "the source runs on while the sheet is open";
            ShowTab(sheet, &page);
            if (search) {
                // Stopped midway by closing the sheet.
                Click(page, CBaseSetupPage3::kSearchButton);
                EXPECT_TRUE(page.IsSearching());
                // Nothing has been written yet, so the sheet may close. Closing must also end the
                // search and release its port before the source is brought back.
                sheet.reject();
            } else {
                Item<QComboBox>(&page, CBaseSetupPage3::kPortCombo)->setCurrentIndex(1);
                sheet.accept();
            }
        });
        sheet.DoModal();
        // The sheet is still in scope after DoModal, so its page can be asked whether anything was
        // left running.
        EXPECT_FALSE(page.IsSearching());
        EXPECT_EQ(page.TestPort(), nullptr);
        EXPECT_TRUE(bar1.IsSourceOpen()) << "reopened as it was";
    }
    // Now on COM4, where the receiver is: the bar shows its fixes.
    EXPECT_TRUE(SpinUntil([&] { return bar1.GetAcceptedCount() > 0 || !log->lines.isEmpty(); }, 5000));
    bar1.ClosePositionSource();
}

// A sailor reads the sheet's pages for minutes: the position stays live,
// and only the page's terminal takes the port, for as long as it runs.
TEST_F(GpsSearchTest, TheSourceRunsWhileTheSheetIsOpenAndLendsItsPortOnlyToThePage)
{
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    // Here the source reads the receiver's own port, so the page's terminal and the source compete
    // for the same device.
    GpsBars bars(4);
    CToolDialogBar1& bar1 = bars.bar1;
    const CToolDialogBar2& bar2 = bars.bar2;
    const CToolDialogBar3& bar3 = bars.bar3;
    const std::shared_ptr<FakeGpsLog>& log = bars.log;
    ASSERT_EQ(bar1.OpenPositionSource(), 1);
    Receiver receiver(gps_, 4800);
    ASSERT_TRUE(SpinUntil([&] { return !log->lines.isEmpty(); }, 5000));

    CBaseSetupSheet sheet(CBaseSetupSheet::Targets{nullptr, &bar1, nullptr});
    CBaseSetupPage3& page = sheet.Page3();
    QTimer::singleShot(0, [&] {
        // Counting from the present length and asking for three more lines shows that reading goes
        // on; a single line could have been waiting already.
        qsizetype heard = log->lines.size();
        EXPECT_TRUE(SpinUntil([&] { return log->lines.size() >= heard + 3; }, 5000))
            << "the receiver is read while the sheet is open";
        EXPECT_EQ(bar2.GetCaption(), QStringLiteral("GPS 使用中"));
        EXPECT_NE(bar3.GetAlarmState(kAlarmFixFailure), 1);

        // The terminal on the receiver's own port: the source lets it go
        // (it is opened exclusively), the ship is lost and the alarm stands.
        ShowTab(sheet, &page);
        EXPECT_FALSE(bar1.IsPortLent()) << "showing the page takes nothing";
        // This is the moment the port changes hands: the source must release it before the
        // terminal can open it.
        Click(page, CBaseSetupPage3::kApplyButton);
        ASSERT_NE(page.TestPort(), nullptr) << page.LogText().toStdString();
        EXPECT_TRUE(bar1.IsPortLent());
        // A source whose port is lent still counts as open. Code that needs to know whether
        // positions can arrive has to ask IsPortLent as well.
        EXPECT_TRUE(bar1.IsSourceOpen());
        EXPECT_EQ(bar3.GetAlarmState(kAlarmFixFailure), 1);
        EXPECT_FALSE(bar1.IsFixShown());
        EXPECT_TRUE(SpinUntil([&] { return page.LogText().contains(QStringLiteral("$GPRMC")); }, 5000));

        // Leaving the page ends the terminal: the source reads again at once.
        ShowTab(sheet, &sheet.Page1());
        // The terminal has to close its port first, since the source cannot open it while the
        // terminal holds it.
        EXPECT_EQ(page.TestPort(), nullptr);
        EXPECT_FALSE(bar1.IsPortLent());
        // The count starts afresh, so the lines from before the loan do not help to meet it.
        heard = log->lines.size();
        EXPECT_TRUE(SpinUntil([&] { return log->lines.size() >= heard + 3; }, 5000));
        sheet.accept();
    });
    EXPECT_EQ(sheet.DoModal(), kIdOk);
    EXPECT_TRUE(bar1.IsSourceOpen());
    EXPECT_FALSE(bar1.IsPortLent());
    bar1.ClosePositionSource();
}

}  // namespace

namespace {

// The frame after OK: the screenshot timer restarted at its new period and
// the index map hidden at once.
TEST(SheetFrameTest, OkBringsTheFrameInLineWithTheWrittenSettings)
{
    ShellSandbox sandbox;
    AnsweringHost host;
    CMainFrame frame;
    frame.PreCreateWindow();
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Finds a timer by its interval among the frame's children. It asks for an active one too,
    // because a stopped QTimer keeps its interval and would match as well.
    auto timerOf = [&](int ms) {
        for (QTimer* t : frame.findChildren<QTimer*>())
            if (t->isActive() && t->interval() == ms) return true;
        return false;
    };
    ASSERT_NE(frame.GetIndexMapBar(), nullptr);
    EXPECT_TRUE(frame.GetIndexMapBar()->isVisible());
    // Taken before the sheet runs, so that the same question answered with true afterwards can
    // only come from the new setting.
    EXPECT_FALSE(timerOf(3 * 60000));

    CBaseSetupSheet sheet(CBaseSetupSheet::Targets{nullptr, frame.GetToolDialogBar1(), &frame});
    QTimer::singleShot(0, [&] {
        CBaseSetupPage1& page1 = sheet.Page1();
        // The switch first, then the automatic one, then the interval: each control is enabled by
        // the one before it.
        qobject_cast<QCheckBox*>(GetDlgItem(&page1, 2604))->click();
        qobject_cast<QCheckBox*>(GetDlgItem(&page1, 2605))->click();
        qobject_cast<QLineEdit*>(GetDlgItem(&page1, 2102))->setText(QStringLiteral("3"));
        // Changing the tab writes the first page; the page shown now is written by accept. One run
        // thus covers both ways in which settings reach the file.
        sheet.GetTabs()->setCurrentWidget(&sheet.Page8());
        qobject_cast<QCheckBox*>(GetDlgItem(&sheet.Page8(), CBaseSetupPage8::kIndexMapCheck))->click();
        sheet.accept();
    });
    // The frame is brought in line inside DoModal after the sheet has closed, so the checks have
    // to follow its return.
    EXPECT_EQ(sheet.DoModal(), kIdOk);
    EXPECT_TRUE(sheet.IsChanged());
    // The field is in minutes and the timer in milliseconds: 3 x 60000 = 180000.
    EXPECT_TRUE(timerOf(3 * 60000)) << "the screenshot timer at three minutes";
    EXPECT_FALSE(frame.GetIndexMapBar()->isVisible());
}

}  // namespace
