// The GPS monitor bar's buttons and the gauge windows of the position and
// message bars' labels.

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "app/shell/gauge_wnd.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/shell_bars.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/testing/fake_navigation.h"
#include "app/shell/testing/gps_bar_fixture.h"
#include "app/shell/testing/view_fixture.h"
#include "util/core/zu_profile.h"

namespace {

// Runs the button bar against a fake log and fake navigation. Commands land in posted_ through the
// sink instead of reaching a main frame, messages collect in told_, and answer_ is the reply to
// questions.
class ButtonBarTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        AlarmTextSlots::Reset();
        nav_ = InstallFakeNavigation(kdoc_);
        bar1_ = MakeTestGpsBar(
            std::make_shared<FakeGpsLog>(), tick_,
            [] { return QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)); }, told_, answer_);
        bar1_->SetCommandSink([this](UINT id) { posted_ << id; });
        bar2_ = std::make_unique<CToolDialogBar2>();
        bar3_ = std::make_unique<CToolDialogBar3>();
        // The bar receives plain pointers to the document and the other two bars, and has them
        // before OnCreate runs.
        bar1_->SetTargets({nullptr, &kdoc_, bar2_.get(), bar3_.get()});
        bar1_->OnCreate();
    }
    void TearDown() override
    {
        // bar1_ goes first because it holds plain pointers to the other two, which must stay valid
        // until it is gone.
        bar1_.reset();
        bar2_.reset();
        bar3_.reset();
        ViewTest::TearDown();
    }

    // Declared ahead of the bars: members are destroyed in reverse order, so the document outlives
    // them even without TearDown.
    CKiv2Doc kdoc_;
    FakeNavigation* nav_ = nullptr;
    std::unique_ptr<CToolDialogBar1> bar1_;
    std::unique_ptr<CToolDialogBar2> bar2_;
    std::unique_ptr<CToolDialogBar3> bar3_;
    uint32_t tick_ = 100000;
    int answer_ = IDNO;
    QStringList told_;
    QList<UINT> posted_;
};

TEST_F(ButtonBarTest, SeventeenButtonsThreeARowScaledByTheScreen)
{
    // 144 dpi is one and a half times 96, so the margin is 3 and the button 96 by 60; the left
    // offset is three margins, 9.
    const QRect first = CToolDialogBar1::ButtonRect(0, 144);
    EXPECT_EQ(first, QRect(9, 3, 96, 60));
    EXPECT_EQ(CToolDialogBar1::ButtonRect(4, 144), QRect(96 + 9, 60 + 3, 96, 60));
    // Index 16 is the last button: 16 % 3 = 1 and 16 / 3 = 5 put it in the second column of the
    // sixth row.
    EXPECT_EQ(CToolDialogBar1::ButtonRect(16, 96), QRect(64 + 6, 5 * 40 + 2, 64, 40));
    for (int i = 0; i < CToolDialogBar1::kButtonCount; ++i) {
        const int id = CToolDialogBar1::ButtonTable()[i].id;
        ASSERT_NE(bar1_->Button(id), nullptr) << id;
    }
    EXPECT_EQ(bar1_->Button(2315)->text(), QStringLiteral("情報\r\nウィンドウ"));
}

TEST_F(ButtonBarTest, ButtonsPostTheirCommands)
{
    const struct {
        int button;
        UINT command;
    } cases[] = {{2301, 42401}, {2302, 42402}, {2304, 42447}, {2305, 42415}, {2306, 42410}, {2307, 42441},
                 {2310, 42430}, {2311, 42406}, {2309, 40108}, {2312, 42425}, {2313, 42414}};
    // click() does nothing on a disabled button, so a posted command also shows that the button is
    // enabled. Button 2306 posts 42410 only while Shift is not held.
    for (const auto& c : cases) {
        posted_.clear();
        bar1_->Button(c.button)->click();
        EXPECT_EQ(posted_, QList<UINT>{c.command}) << c.button;
    }
    // N/C-UP toggles the course-up setting and posts nothing.
    posted_.clear();
    // The setting is stored outside the bar, so it is put to a known 0 first. Reading with a
    // default of -1 tells a stored 0 from a missing value.
    ZuProfile::WriteInt(QStringLiteral("GpsMonitor"), QStringLiteral("Rotate"), 0);
    bar1_->OnCommandButton(2303);
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Rotate"), -1), 1);
    bar1_->OnCommandButton(2303);
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Rotate"), -1), 0);
    EXPECT_TRUE(posted_.isEmpty());
}

TEST_F(ButtonBarTest, GpsButtonAsksAndNoChangesNothing)
{
    answer_ = IDNO;
    bar1_->OnCommandButton(2308);
    // Comparing the whole list also shows that the question was asked just once.
    EXPECT_EQ(told_, QStringList{"GPSモードに移行します よろしいですか？"});
    EXPECT_FALSE(bar1_->IsGpsMode());
}

TEST_F(ButtonBarTest, TideButtonFollowsTheStationLayer)
{
    AddDegreeLayer(139.5, 35.0, 140.0, 35.5);
    auto* stations = new QemLayer;
    // The title must match the one OnCommandButton looks for, character by character, or the state
    // would be 0 and the button would do nothing.
    stations->SetTitle(QStringLiteral("潮位・月出没・日出没"));
    stations->SetVisible(0);
    project_->AttachLayer(stations);
    // project_ is moved from here on, so the project is reached through kdoc_ and the layer
    // through the stations pointer.
    kdoc_.AttachProject(std::move(project_));
    // Hidden: shown at once and the curve tool asked for, nothing posted.
    bar1_->OnCommandButton(2314);
    EXPECT_TRUE(posted_.isEmpty());
    EXPECT_TRUE(stations->IsVisible());
    EXPECT_EQ(TideLayerState(kdoc_.GetQemMgr(), QStringLiteral("潮位・月出没・日出没")), 1);
    // The first press left the layer visible, so the state is now 1 instead of 2 and the same
    // button posts 42426.
    bar1_->OnCommandButton(2314);
    EXPECT_EQ(posted_, QList<UINT>{42426u});
    EXPECT_EQ(TideLayerState(kdoc_.GetQemMgr(), QStringLiteral("none")), 0);
}

TEST_F(ButtonBarTest, ManOverboardMarksTheShipOnlyWithAShownFix)
{
    // Resets the stored counter so that the first mark is number 1. As the press without a fix
    // comes before MOB-1, the test also shows that a refused press uses up no number.
    ZuProfile::WriteInt(QStringLiteral("MOB"), QStringLiteral("ID"), 0);
    bar1_->OnCommandButton(2317);
    EXPECT_EQ(told_, QStringList{"GPS信号なし"});
    EXPECT_TRUE(nav_->addedName.isEmpty());

    tick_ += 3000;
    bar1_->ProcessNmea("FIX 1 139.7 35.3 120000", 1);
    bar1_->OnCommandButton(2317);
    EXPECT_EQ(nav_->addedName, QStringLiteral("MOB-1"));
    EXPECT_DOUBLE_EQ(nav_->addedAt.x, 139.7);
    // A second press on the same fix makes a mark of its own with the next number, and the stored
    // counter follows to 2.
    bar1_->OnCommandButton(2317);
    EXPECT_EQ(nav_->addedName, QStringLiteral("MOB-2"));
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("MOB"), QStringLiteral("ID"), 0), 2);
}

TEST_F(ButtonBarTest, NightColoursOfButtonsAndBorders)
{
    kdoc_.SetNightMode(1);
    // Changing the document's mode is followed by a refresh of the bar, which brings the new
    // colours to the buttons.
    bar1_->OnBarRefresh();
    CToolDialogBar1::CButtonSTKiv* button = bar1_->Button(2301);
    EXPECT_EQ(button->GetColor(CButtonST::kFgOut), COLORREF(0x408080));
    EXPECT_EQ(button->GetColor(CButtonST::kBkOut), CToolDialogBar1::BarFaceColour(1));
    const CButtonST::BorderColours day = CButtonST::SystemBorderColours();
    const CButtonST::BorderColours night = button->Colours();
    EXPECT_EQ(night.shadow.red(), day.shadow.red() / 3);
    EXPECT_EQ(night.highlight.green(), day.highlight.green() / 3);
    // darkShadow stays as by day, since Colours() divides only shadow and highlight.
    EXPECT_EQ(night.darkShadow, day.darkShadow);
    kdoc_.SetNightMode(0);
    bar1_->OnBarRefresh();
    EXPECT_EQ(button->GetColor(CButtonST::kFgIn), COLORREF(0));
    EXPECT_EQ(button->Colours().shadow, day.shadow);
}

// ---- gauge windows ----

TEST_F(ButtonBarTest, GaugesMirrorTheirLabelAndRememberWhetherTheyWereOpen)
{
    CToolDialogBar1::KivText* speed = bar2_->Label(CToolDialogBar2::kSpeed);
    ASSERT_NE(speed, nullptr);
    // Starts from a remembered 0, so the 1 read after the double-click must come from opening the
    // gauge.
    CGaugeWnd::SetOpenSetting(CToolDialogBar2::kSpeed, 0);
    speed->OnLButtonDblClk();
    ASSERT_NE(speed->Gauge(), nullptr);
    EXPECT_EQ(CGaugeWnd::GetOpenSetting(CToolDialogBar2::kSpeed), 1);
    speed->SetText(QStringLiteral("  5.0 kt"));
    speed->SetTextColor(0x0000C0);
    EXPECT_EQ(speed->Gauge()->GetText(), QStringLiteral("  5.0 kt"));
    EXPECT_EQ(speed->Gauge()->GetTextColor(), COLORREF(0x0000C0));

    // The information windows off close it and keep it remembered; on again reopens it.
    bar1_->SetInfoWindows(0);
    EXPECT_EQ(speed->Gauge(), nullptr);
    EXPECT_EQ(CGaugeWnd::GetOpenSetting(CToolDialogBar2::kSpeed), 1);
    bar1_->SetInfoWindows(1);
    ASSERT_NE(speed->Gauge(), nullptr);

    // The gauge's own double-click closes it for good; the label notices.
    speed->Gauge()->OnLButtonDblClk();
    // The gauge goes away through posted events. With no event loop running, processEvents leaves
    // objects queued by deleteLater alive, so the DeferredDelete events are sent explicitly before
    // the label is checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(speed->Gauge(), nullptr);
    EXPECT_EQ(CGaugeWnd::GetOpenSetting(CToolDialogBar2::kSpeed), 0);
    speed->OnLButtonDblClk();
    EXPECT_NE(speed->Gauge(), nullptr);
    speed->CloseGauge(0);

    // Alarm kind 6 and the spare guidance labels have none.
    for (int id : {2766, 2774, 2776}) {
        CToolDialogBar1::KivText* label = bar3_->Label(id);
        // The label itself must exist, or a missing gauge would prove nothing.
        ASSERT_NE(label, nullptr);
        label->OnLButtonDblClk();
        EXPECT_EQ(label->Gauge(), nullptr) << id;
    }
}

TEST_F(ButtonBarTest, GaugeStaysInsideTheMainWindow)
{
    // A gauge of 150 by 80 fits while its left is between 100 and 100 + 800 - 150 = 750, and its
    // top between 100 and 100 + 600 - 80 = 620. The cases step over these limits one or two at a
    // time.
    const QRect main(100, 100, 800, 600);
    const QRect create(100, 620, 150, 80);
    const int id = 2780;
    const QString section = QStringLiteral("GaugeWnd");
    const struct {
        int left, top;
        QRect expected;
    } cases[] = {
        {300, 50, QRect(300, 100, 150, 80)},   // above the top
        {850, 300, QRect(750, 300, 150, 80)},  // beyond the right edge
        {20, 650, QRect(100, 620, 150, 80)},   // left of it and below
        {200, 200, QRect(200, 200, 150, 80)},  // inside
    };
    for (const auto& c : cases) {
        // The stored position is keyed by the gauge's id, with L for left and T for top, so the
        // names here must agree with id above.
        ZuProfile::WriteInt(section, QStringLiteral("GaugeWnd2780L"), c.left);
        ZuProfile::WriteInt(section, QStringLiteral("GaugeWnd2780T"), c.top);
        EXPECT_EQ(CGaugeWnd::PreCreateWindow(id, create, main), c.expected) << c.left << "," << c.top;
    }
}

TEST_F(ButtonBarTest, GaugeFontShrinksByTenthsUntilTheTextFits)
{
    const QFont base = QApplication::font();
    auto fits = [&](const QString& text, int h, const QSize& client) {
        QFont f = base;
        f.setWeight(QFont::ExtraBold);
        f.setPixelSize(h);
        const QSize s = QFontMetrics(f).size(Qt::TextSingleLine, text);
        // Both comparisons are strict: a text exactly as wide or as high as the client area counts
        // as not fitting.
        return s.width() < client.width() && s.height() < client.height();
    };
    const QSize client(150, 80);
    const QString shortText = QStringLiteral("12.3");
    const int h = CGaugeWnd::FitFontHeight(shortText, base, client);
    EXPECT_TRUE(fits(shortText, h, client));
    EXPECT_GT(h, 15);
    // Checks that the search did not shrink further than needed. If a step keeps nine tenths, a
    // result of 27 can come from 30 or 31, and 27 * 10 / 9 + 1 = 31 is the larger of these, which
    // must not fit.
    EXPECT_FALSE(fits(shortText, h * 10 / 9 + 1, client));
    // A long text in a small gauge ends below 8 or wrapped at 20 (height 15 or less).
    const QString longText = QStringLiteral("次のWPまで 12.3 nm 01:23 到着予定");
    const int small = CGaugeWnd::FitFontHeight(longText, base, QSize(60, 40));
    EXPECT_LE(small, 15);
}

}  // namespace
