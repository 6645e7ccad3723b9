// The whole program as a sailor meets it: the real application object with
// the parts main.cpp joins to it, on the sample chart, driven through its
// commands, the mouse and two pseudo-terminals standing for the GPS and
// the AIS receivers. Every step judges what is painted (through the view's
// transform) and what the bars say.
//
// The steps share one running program and run in order; each leaves it
// as the next expects. Steps of later commands follow in journey_*_test.cpp
// (app/tools/testing/journey.h holds the program they share).
#include "app/tools/testing/journey.h"

using namespace journey;

TEST_F(JourneyTest, TheSampleChartOpensWithItsAreaInTheAboutBox)
{
    ASSERT_TRUE(Doc().IsReady());
    EXPECT_EQ(frame_->windowTitle().contains(QStringLiteral("サンプル海図")), true)
        << frame_->windowTitle().toStdString();
    // The about box lists the installed chart area.
    CAboutDlg::Facts facts;
    facts.documentOpen = app_->GetActiveDocument() != nullptr;
    for (const auto& [code, area] : app_->GetAreas())
        facts.dataSets.push_back({area.name, area.version, area.permission, area.approval, QString()});
    const QStringList lines = CAboutDlg::ListLines(facts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("PCインストールデータ"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("東京湾・相模湾 (サンプル) Ver.1.00")))
        << lines[1].toStdString();
}

TEST_F(JourneyTest, WholeExtentShowsLandAndSeaWhereTheyAre)
{
    WAIT_FOR_FAULT(1);
    // A click first, as a user would, then the whole extent.
    QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(kWidth / 3, kHeight / 3));
    ASSERT_TRUE(frame_->SendCommand(42101));
    const QImage picture = Picture();
    using namespace SampleChartNames;
    EXPECT_TRUE(Near(PixelAt(picture, kBosoInland), Rgb(kLandColour)));
    EXPECT_GT(SeaAround(picture, ToScreen(kSagamiOffshore)), 25 * 25 * 2 / 3);
    EXPECT_TRUE(PictureAgreesWithChart());
    // The status bar's scale is the painted view's.
    EXPECT_TRUE(StatusPane(2).contains(CKiv2View::ScaleText(Scale())) ||
                StatusPane(3).contains(CKiv2View::ScaleText(Scale())))
        << StatusPane(2).toStdString() << " | " << StatusPane(3).toStdString();
}

TEST_F(JourneyTest, ZoomInAndOutAroundTheCentre)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    const double whole = Scale();
    FRect client;
    View().GetClientRectD(client);
    const _FPOINT centre(client.CenterX(), client.CenterY());
    _FPOINT middle;
    ASSERT_TRUE(View().DeviceToWorld(centre, middle));
    const QPoint before = ToScreen(kBosoInland);

    ASSERT_TRUE(frame_->SendCommand(42401));  // F2
    EXPECT_NEAR(Scale(), whole / 2, whole * 0.01);
    // The land twice as far from the centre, and painted there.
    const QPoint after = ToScreen(kBosoInland);
    EXPECT_NEAR(after.x() - centre.x, 2 * (before.x() - centre.x), 2);
    EXPECT_NEAR(after.y() - centre.y, 2 * (before.y() - centre.y), 2);
    EXPECT_TRUE(PictureAgreesWithChart());

    ASSERT_TRUE(frame_->SendCommand(42402));  // F3
    EXPECT_NEAR(Scale(), whole, whole * 0.01);
    EXPECT_NEAR(ToScreen(kBosoInland).x(), before.x(), 2);
}

TEST_F(JourneyTest, ADragMovesTheChartExactlyWithThePointer)
{
    WAIT_FOR_FAULT(6);
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(frame_->SendCommand(42401));
    const QPoint start(kWidth / 3, kHeight / 2);
    _FPOINT grabbed;
    ASSERT_TRUE(View().DeviceToWorld(_FPOINT(start.x(), start.y()), grabbed));
    const QImage before = Picture();
    for (const int steps : {20, 3}) {
        const QPoint end = start + QPoint(200, 0);
        ASSERT_TRUE(View().DeviceToWorld(_FPOINT(start.x(), start.y()), grabbed));
        QTest::mousePress(&View(), Qt::LeftButton, {}, start);
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(&View(), start + (end - start) * i / steps);
        QTest::mouseRelease(&View(), Qt::LeftButton, {}, end);
        QApplication::processEvents();
        const QPoint now = ToScreen(grabbed);
        EXPECT_NEAR(now.x(), end.x(), 1) << steps << " steps";
        EXPECT_NEAR(now.y(), end.y(), 1) << steps << " steps";
        EXPECT_TRUE(PictureAgreesWithChart()) << steps << " steps";
        // Drag back, for the next round.
        QTest::mousePress(&View(), Qt::LeftButton, {}, end);
        QTest::mouseMove(&View(), start);
        QTest::mouseRelease(&View(), Qt::LeftButton, {}, start);
        QApplication::processEvents();
    }
    // The painted chart came back to where it was.
    const QImage after = Picture();
    int same = 0, all = 0;
    for (int y = 0; y < after.height(); y += 7)
        for (int x = 0; x < after.width(); x += 7, ++all) same += after.pixel(x, y) == before.pixel(x, y);
    EXPECT_GT(same, all * 9 / 10);
}

TEST_F(JourneyTest, NavigationModeDrawsTheShipAtTheFix)
{
    ASSERT_TRUE(frame_->SendCommand(40108));
    EXPECT_EQ(app_->GetNaviMode(), 1);
    EXPECT_FALSE(frame_->menuBar()->isVisible());
    // The panes stacked on the right fit the window: it grows no taller.
    Run(200);
    EXPECT_LE(frame_->height(), kHeight);
    StartFeed(kUragaChannel, 6, 0);
    CToolDialogBar2* position = frame_->GetToolDialogBar2();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetCaption(), QStringLiteral("GPS 未使用"));
    // The GPS button of the monitor bar, as a user starts the receiver.
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    ASSERT_NE(gps->Button(2308), nullptr);
    // Buttons whose commands are not built yet are shown disabled.
    ASSERT_NE(gps->Button(2307), nullptr);
    EXPECT_EQ(gps->Button(2307)->isEnabled(), Doc().IsCommandBuilt(42441));
    EXPECT_TRUE(gps->Button(2311)->isEnabled()) << "the settings sheet";
    EXPECT_TRUE(gps->Button(2301)->isEnabled());
    sayYes_ = true;
    yesTexts_.clear();
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
    sayYes_ = false;
    ASSERT_TRUE(boxes_.contains(QStringLiteral("GPSモードに移行します よろしいですか？")));
    // The box's buttons speak the program's language.
    EXPECT_EQ(yesTexts_.value(0), QStringLiteral("はい(&Y)"));
    ASSERT_TRUE(SpinUntil([&] { return position->IsFixIconShown(); }, 5000))
        << "no fix shown: " << position->GetCaption().toStdString();
    EXPECT_EQ(position->GetCaption(), QStringLiteral("GPS 使用中"));
    // The latitude field reads the fix (35°09' N).
    auto* latitude = position->Label(CToolDialogBar2::kLatitude);
    ASSERT_NE(latitude, nullptr);
    EXPECT_TRUE(latitude->text().contains(QStringLiteral("35"))) << latitude->text().toStdString();
    ASSERT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000))
        << "no ship where the fix is";
}

TEST_F(JourneyTest, TheIndexPaneShowsTheChartInNavigationModeAndByNight)
{
    WAIT_FOR_FAULT(12);
    IndexMapBar* bar = frame_->GetIndexMapBar();
    ASSERT_NE(bar, nullptr);
    if (!bar->isVisible()) GTEST_SKIP() << "the index pane is hidden in this layout";
    IndexWnd* wnd = bar->GetIndexWnd();
    ASSERT_NE(wnd, nullptr);
    // A ship at rest: nothing but the look changes below.
    StopFeed();
    Run(1500);
    // Counts of day land, day sea, night land, night sea, white, all.
    auto colours = [&] {
        QApplication::processEvents();
        const QImage picture = wnd->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::array<int, 6> n{};
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2, ++n[5]) {
                const QRgb c = picture.pixel(x, y);
                n[0] += Near(c, Rgb(SampleChartNames::kLandColour), 12);
                n[1] += Near(c, Rgb(SampleChartNames::kSeaColour), 12);
                n[2] += Near(c, Rgb(SampleChartNames::kNightLandColour), 12);
                n[3] += Near(c, Rgb(SampleChartNames::kNightSeaColour), 12);
                n[4] += c == qRgb(255, 255, 255);
            }
        return n;
    };
    // The overview is sixteen times the main view's scale: the sample's
    // land and sea take a small part of the pane, but they are there.
    const auto day = colours();
    // The main view's frame in the pane has the main view's own shape.
    {
        IndexOverview ov;
        ASSERT_TRUE(IndexWnd::ComputeOverview(View(), FRect(0, 0, wnd->width() - 1, wnd->height() - 1),
                                              IndexMapBar::GetFactorSetting(), ov));
        const double frameAspect = double(ov.frame.right - ov.frame.left) / (ov.frame.bottom - ov.frame.top);
        const double viewAspect = double(View().width()) / View().height();
        EXPECT_NEAR(frameAspect, viewAspect, viewAspect * 0.1);
    }
    EXPECT_GT(day[0], 20) << "the land in the pane by day";
    EXPECT_GT(day[1], 20) << "the sea in the pane by day";
    ASSERT_TRUE(frame_->SendCommand(42415));  // night
    const auto night = colours();
    EXPECT_GT(night[2], 20) << "the land in the pane by night";
    EXPECT_GT(night[3], 20) << "the sea in the pane by night";
    EXPECT_LT(night[0] + night[1], night[5] / 100) << "no day colours by night";
    EXPECT_LT(night[4], night[5] / 100) << "nothing white by night";
    ASSERT_TRUE(frame_->SendCommand(42415));  // day again
    const auto dayAgain = colours();
    EXPECT_GT(dayAgain[0], 20) << "the land in the pane by day again";
    EXPECT_LT(dayAgain[2] + dayAgain[3], dayAgain[5] / 100) << "no night colours by day";
}

TEST_F(JourneyTest, ALostFeedRaisesTheFixFailureAlarmAndItsReturnClearsIt)
{
    WAIT_FOR_FAULT(2);
    StartFeed(kUragaChannel, 6, 0);
    ASSERT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000));
    EXPECT_FALSE(AlarmRaised(kAlarmFixFailure));
    StopFeed();
    QElapsedTimer stopped;
    stopped.start();
    ASSERT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmFixFailure); }, 7000)) << "no alarm";
    EXPECT_LE(stopped.elapsed(), 6000);
    EXPECT_EQ(AlarmText(kAlarmFixFailure), QStringLiteral("GPS受信・測位不良！"));
    StartFeed(ship_, 6, 0);
    EXPECT_TRUE(SpinUntil([] { return !AlarmRaised(kAlarmFixFailure); }, 5000)) << "the alarm stays";
}

TEST_F(JourneyTest, AisReportsPutTargetsOnTheChart)
{
    WAIT_FOR_FAULT(5);
    StartFeed(kUragaChannel, 0, 0);
    // The AIS monitor, from the menu as a user opens it, reads the second port.
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
    ASSERT_NE(AisMonitorDlg::Current(), nullptr);
    const _FPOINT target(kUragaChannel.x + 0.02, kUragaChannel.y + 0.01);
    auto hull = [&] {
        const QImage picture = Picture();
        const QPoint t = ToScreen(target);
        int count = 0;
        for (int y = t.y() - 14; y <= t.y() + 14; ++y)
            for (int x = t.x() - 14; x <= t.x() + 14; ++x)
                count += picture.valid(x, y) && Near(picture.pixel(x, y), Rgb(0x505050), 8);
        return count;
    };
    const int before = hull();
    QTimer reports;
    QObject::connect(&reports, &QTimer::timeout,
                     [&] { ais_->Write(AisPosition(431000001, target.x, target.y, 12, 45)); });
    reports.start(500);
    EXPECT_TRUE(SpinUntil([&] { return hull() > before + 10; }, 8000)) << "no target drawn at its position";
    reports.stop();
    if (AisMonitorDlg* monitor = AisMonitorDlg::Current()) monitor->done(QDialog::Accepted);
    StopFeed();
}

TEST_F(JourneyTest, PlanModeAgainShowsTheMenuAndStatusBar)
{
    StopFeed();
    // Run on its own (ctest's shards) the program starts in plan mode.
    if (app_->GetNaviMode() == 0) {
        ASSERT_TRUE(frame_->SendCommand(40108));
    }
    ASSERT_EQ(app_->GetNaviMode(), 1);
    ASSERT_TRUE(frame_->SendCommand(40108));
    EXPECT_EQ(app_->GetNaviMode(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(frame_->menuBar()->isVisible());
    EXPECT_TRUE(frame_->GetStatusBar()->isVisible());
}
