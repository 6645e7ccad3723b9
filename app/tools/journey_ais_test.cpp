// The journey's AIS steps, with the receiver's pseudo-terminal sending what
// a dual-channel receiver sends (!AIVDM on A and B, two-sentence messages
// with another channel's sentences between their parts): reception turned
// on from the AIS monitor, which is then closed; a vessel at rest with
// speed, course and heading 0 drawn; class B vessels (types 18, 19 and
// 24) drawn and named; the monitor's target list with range and bearing
// from the ship, and the point inquiry on a target.
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTableWidget>

#include "app/nav/ais_receiver.h"
#include "app/nav/nav_host.h"
#include "app/nav/user_marks.h"
#include "app/shell/gps_log_dlg.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/main_frame.h"
#include "app/shell/testing/text_contrast.h"
#include "app/shell/window_place.h"
#include "app/tools/attr_inq_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "platform/ui/button_st.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

// Off 観音崎, the ship stopped; the targets within a mile of it.
const _FPOINT kShip(139.770, 35.265);
const _FPOINT kAtRest(139.76, 35.28);      // 431000013, under way, SOG, course and heading 0
const _FPOINT kClassB(139.785, 35.272);    // 431500001 "SEA BIRD", types 18 and 24
const _FPOINT kClassB19(139.778, 35.258);  // 431500002, type 19
const _FPOINT kKivMaru(139.775, 35.285);   // 431000021 "KIV MARU", types 1 and 5

struct Bits {
    std::vector<bool> bits;
    Bits& U(long long value, int width)
    {
        PutBits(bits, value, width);
        return *this;
    }
    Bits& Text(const char* text, int chars)
    {
        for (int i = 0; i < chars; ++i) {
            const int c = *text ? *text++ : '@';
            U(c >= 64 ? c - 64 : c, 6);
        }
        return *this;
    }
    Bits& Position(const _FPOINT& at)
    {
        return U(std::lround(at.x * 600000) & 0xFFFFFFF, 28).U(std::lround(at.y * 600000) & 0x7FFFFFF, 27);
    }
};

// A message as a receiver sends it: sentences of up to 60 characters,
// the fill bits on the last.
QList<QByteArray> Sentences(const Bits& message, char channel, int sequence)
{
    const QByteArray payload = Armour(message.bits);
    const int fill = int((6 - message.bits.size() % 6) % 6);
    QList<QByteArray> out;
    const int parts = int((payload.size() + 59) / 60);
    for (int n = 1; n <= parts; ++n) {
        const QByteArray seq = parts > 1 ? QByteArray::number(sequence) : QByteArray();
        out << Nmea("AIVDM," + QByteArray::number(parts) + "," + QByteArray::number(n) + "," + seq + "," +
                        channel + "," + payload.mid((n - 1) * 60, 60) + "," +
                        QByteArray::number(n == parts ? fill : 0),
                    '!');
    }
    return out;
}

Bits PositionReport(int mmsi, int status, const _FPOINT& at, int sog, int cog, int heading)
{
    Bits b;
    b.U(1, 6).U(0, 2).U(mmsi, 30).U(status, 4).U(-128 & 0xFF, 8).U(sog, 10).U(1, 1).Position(at);
    return b.U(cog, 12).U(heading, 9).U(30, 6).U(0, 4).U(0, 1).U(0, 1).U(0, 19);
}

// What the receiver hears in one round, in a receiver's order.
QList<QByteArray> OneRound()
{
    Bits voyage;  // type 5, two sentences on A
    voyage.U(5, 6).U(0, 2).U(431000021, 30).U(0, 2).U(9123456, 30).Text("JD2345", 7).Text("KIV MARU", 20);
    voyage.U(70, 8).U(50, 9).U(20, 9).U(5, 6).U(6, 6).U(1, 4).U(0, 20).U(62, 8).Text("YOKOSUKA", 20);
    voyage.U(0, 1).U(0, 1);
    Bits classB;  // type 18, heading not available as many class B sets send
    classB.U(18, 6).U(0, 2).U(431500001, 30).U(0, 8).U(52, 10).U(0, 1).Position(kClassB);
    classB.U(2700, 12).U(511, 9).U(20, 6).U(0, 2).U(0, 7).U(0, 1).U(0, 19);
    Bits nameA;  // type 24 part A
    nameA.U(24, 6).U(0, 2).U(431500001, 30).U(0, 2).Text("SEA BIRD", 20).U(0, 8);
    Bits nameB;  // part B: pleasure craft
    nameB.U(24, 6).U(0, 2).U(431500001, 30).U(1, 2).U(37, 8).Text("KIV", 7).Text("JK1234", 7);
    nameB.U(8, 9).U(2, 9).U(1, 6).U(2, 6).U(0, 6);
    Bits extended;  // type 19
    extended.U(19, 6).U(0, 2).U(431500002, 30).U(0, 8).U(80, 10).U(0, 1).Position(kClassB19);
    extended.U(900, 12).U(90, 9).U(20, 6).U(0, 4).Text("KAZE", 20).U(37, 8).U(10, 9).U(3, 9).U(2, 6);
    extended.U(2, 6).U(1, 4).U(0, 1).U(0, 1).U(0, 5);

    const QList<QByteArray> five = Sentences(voyage, 'A', 3);
    QList<QByteArray> round;
    round << Sentences(PositionReport(431000013, 0, kAtRest, 0, 0, 0), 'A', 0);
    round << five.at(0);
    // Channel B's reports between the parts of A's message.
    round << Sentences(classB, 'B', 0) << Sentences(nameA, 'B', 0);
    round << five.mid(1);
    round << Sentences(nameB, 'B', 0) << Sentences(extended, 'B', 0);
    round << Sentences(PositionReport(431000021, 0, kKivMaru, 85, 450, 45), 'A', 0);
    return round;
}

int HullPixels(const QImage& picture, const QPoint& at)
{
    int count = 0;
    for (int y = at.y() - 14; y <= at.y() + 14; ++y)
        for (int x = at.x() - 14; x <= at.x() + 14; ++x)
            count += picture.valid(x, y) && Near(picture.pixel(x, y), Rgb(0x505050), 8);
    return count;
}

QString Cell(QTableWidget* list, const QString& mmsi, int column)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, AisMonitorDlg::kMmsi) && list->item(r, AisMonitorDlg::kMmsi)->text() == mmsi)
            return list->item(r, column) ? list->item(r, column)->text() : QString();
    return QString();
}

QString Row(CAttrInqDlg& dialog, const QString& name)
{
    QTableWidget* list = dialog.List();
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text() == name) return list->item(r, 1)->text();
    return QString();
}

// The painter's list of the targets in view: the target at a place.
const OverlayAisTarget* Painted(const _FPOINT& at)
{
    const std::vector<OverlayAisTarget>* list = GetActiveDoc()->CollectAisTargets();
    if (!list) return nullptr;
    for (const OverlayAisTarget& t : *list)
        if (std::fabs(t.lon - at.x) < 1e-6 && std::fabs(t.lat - at.y) < 1e-6) return &t;
    return nullptr;
}

}  // namespace

// One AIS step: in navigation mode, the ship stopped off 観音崎, reception
// on and the receiver sending a round of reports every 0.7 s. Gone, it
// leaves the program as the steps after it expect: no tool, reception
// off, plan mode.
class JourneyTest::AisStep {
public:
    AisStep()
    {
        for (const _FPOINT& p : {kShip, kAtRest, kClassB, kClassB19, kKivMaru})
            EXPECT_FALSE(OnLand(source_->land, p.x, p.y)) << p.x << " " << p.y;
        scale_ = Scale();
        View().DeviceToWorld(_FPOINT(View().width() / 2.0, View().height() / 2.0), centre_);
        if (app_->GetNaviMode() == 0) frame_->SendCommand(CKiv2App::kModeSwitch);
        EXPECT_EQ(app_->GetNaviMode(), 1);
        StartFeed(kShip, 0, 0);
        CToolDialogBar1* gps = frame_->GetToolDialogBar1();
        if (!gps->IsSourceOpen()) {
            // The GPS button, as a user starts the receiver.
            openedGps_ = true;
            sayYes_ = true;
            QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
            sayYes_ = false;
        }
        EXPECT_TRUE(SpinUntil([] { return frame_->GetToolDialogBar2()->IsFixIconShown(); }, 5000))
            << "no fix";
        // A harbour chart's scale: the targets a few hundred pixels apart.
        View().SetScale(40000, 0, 0);
        View().CenterOn(kShip, 0);
        if (!AisReceiver::Current() || !AisReceiver::Current()->IsOn()) {
            // Reception, as a user turns it on: the monitor from the menu,
            // then closed with OK; it goes on without the window.
            EXPECT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
            if (AisMonitorDlg* monitor = AisMonitorDlg::Current()) {
                EXPECT_TRUE(monitor->ReceiveCheck()->isChecked());
                monitor->done(QDialog::Accepted);
            }
            Run(50);
        }
        EXPECT_EQ(AisMonitorDlg::Current(), nullptr);
        ready = AisReceiver::Current() && AisReceiver::Current()->IsOn();
        reports_.callOnTimeout([] {
            for (const QByteArray& line : OneRound()) ais_->Write(line);
        });
        reports_.start(700);
    }
    ~AisStep()
    {
        reports_.stop();
        StopFeed();
        if (ZuTrack* tool = ZuTrack::GetActive()) tool->OnEscape();
        if (AisMonitorDlg* monitor = AisMonitorDlg::Current()) monitor->done(QDialog::Accepted);
        if (AisReceiver* receiver = AisReceiver::Current()) receiver->Stop();
        if (openedGps_) frame_->GetToolDialogBar1()->ClosePositionSource();
        if (app_->GetNaviMode() == 1) frame_->SendCommand(CKiv2App::kModeSwitch);
        View().SetScale(scale_, 0, 0);
        View().CenterOn(centre_, 0);
        WaitForPaint();
    }
    bool ready = false;

private:
    QTimer reports_;
    double scale_ = 0;
    _FPOINT centre_;
    bool openedGps_ = false;
};

TEST_F(JourneyTest, AisAVesselAtRestIsDrawn)
{
    const AisStep step;
    ASSERT_TRUE(step.ready) << "no AIS reception";
    EXPECT_TRUE(SpinUntil([] { return HullPixels(Picture(), ToScreen(kAtRest)) > 10; }, 8000))
        << "the vessel reporting speed, course and heading 0 is not drawn";
    // Under way ones are drawn too.
    EXPECT_TRUE(SpinUntil([] { return HullPixels(Picture(), ToScreen(kKivMaru)) > 10; }, 3000));
}

TEST_F(JourneyTest, AisClassBVesselsAreDrawnAndNamed)
{
    const AisStep step;
    ASSERT_TRUE(step.ready) << "no AIS reception";
    EXPECT_TRUE(SpinUntil([] { return HullPixels(Picture(), ToScreen(kClassB)) > 10; }, 8000))
        << "no class B symbol";
    EXPECT_TRUE(SpinUntil([] { return HullPixels(Picture(), ToScreen(kClassB19)) > 10; }, 3000));
    // The labels the painter draws: the names of type 24 and of the two
    // sentences of type 5.
    ASSERT_TRUE(SpinUntil([] { return Painted(kClassB) != nullptr; }, 3000));
    const OverlayAisTarget* seaBird = Painted(kClassB);
    EXPECT_EQ(seaBird->name, QStringLiteral("SEA BIRD"));
    EXPECT_EQ(seaBird->shipType, 37);
    EXPECT_TRUE(Kiv2QemPaint::AisLabel(*seaBird).startsWith(QStringLiteral("SEA BIRD\r\n5.2 kt")))
        << Kiv2QemPaint::AisLabel(*seaBird).toStdString();
    const OverlayAisTarget* kiv = Painted(kKivMaru);
    ASSERT_NE(kiv, nullptr);
    EXPECT_EQ(kiv->name, QStringLiteral("KIV MARU"));
}

TEST_F(JourneyTest, AisTargetListAndTheInquiryOfATarget)
{
    const AisStep step;
    ASSERT_TRUE(step.ready) << "no AIS reception";
    ASSERT_TRUE(SpinUntil([] { return HullPixels(Picture(), ToScreen(kAtRest)) > 10; }, 8000));
    ASSERT_TRUE(SpinUntil([] { return Painted(kClassB) != nullptr; }, 3000));

    // Range and bearing are measured from the ship's last accepted fix,
    // which counts for fifteen seconds and which the receiver's throttle
    // takes only every few: under load the paints waited for above can
    // outlast it, and a list filled then reads "--". The list is read once
    // the ship has a fix again, and as the monitor refills it.
    // It must be the fix of this step's ship: one of an earlier step's
    // feed, miles away, may still be the last accepted.
    auto ownFix = [] {
        _FPOINT own;
        return GetNavHost().OwnShip(own) && std::fabs(own.x - kShip.x) < 1e-4 &&
               std::fabs(own.y - kShip.y) < 1e-4;
    };
    ASSERT_TRUE(SpinUntil(ownFix, 15000)) << "no own fix";
    // The list, nearest first, with range and bearing from the ship.
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
    AisMonitorDlg* monitor = AisMonitorDlg::Current();
    ASSERT_NE(monitor, nullptr);
    Run(100);
    QTableWidget* list = monitor->TargetList();
    ASSERT_GE(list->rowCount(), 4);
    EXPECT_TRUE(SpinUntil(
        [&] {
            return Cell(list, QStringLiteral("431000013"), AisMonitorDlg::kRange) != QStringLiteral("--");
        },
        5000))
        << "the list has no range from the ship";
    // PROJ's geod -I +ellps=WGS84 from the ship: 1896.66 m at 331.3°.
    EXPECT_EQ(Cell(list, QStringLiteral("431000013"), AisMonitorDlg::kRange), QStringLiteral("1.02 nm"));
    EXPECT_EQ(Cell(list, QStringLiteral("431000013"), AisMonitorDlg::kBearing), QStringLiteral("331°"));
    EXPECT_EQ(Cell(list, QStringLiteral("431000013"), AisMonitorDlg::kSpeed), QStringLiteral("0.0 kt"));
    EXPECT_EQ(Cell(list, QStringLiteral("431500001"), AisMonitorDlg::kName), QStringLiteral("SEA BIRD"));
    EXPECT_EQ(Cell(list, QStringLiteral("431000021"), AisMonitorDlg::kName), QStringLiteral("KIV MARU"));
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    monitor->done(QDialog::Accepted);
    Run(50);

    // 地点照会 on the target: its data, not the sea area under it, with the
    // range from the ship's fix.
    ASSERT_TRUE(SpinUntil(ownFix, 15000)) << "no own fix";
    ASSERT_NE(gps->Button(2307), nullptr);
    QTest::mouseClick(gps->Button(2307), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(kAtRest) + QPoint(3, 2));
    WaitUntil([] {
        const auto shown = FindAttrInqDialogs();
        return !shown.empty() && shown[0]->List()->rowCount() > 0;
    });
    ASSERT_EQ(FindAttrInqDialogs().size(), 1u);
    CAttrInqDlg& dialog = *FindAttrInqDialogs().at(0);
    EXPECT_EQ(Row(dialog, QStringLiteral("MMSI")), QStringLiteral("431000013"));
    EXPECT_EQ(Row(dialog, QStringLiteral("対地速力")), QStringLiteral("0.0 kt"));
    EXPECT_EQ(Row(dialog, QStringLiteral("距離")), QStringLiteral("1.02 nm"));
    QTest::keyClick(&View(), Qt::Key_Escape);
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);

    // Turned off in the monitor, the targets leave the chart.
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
    ASSERT_NE(AisMonitorDlg::Current(), nullptr);
    AisMonitorDlg::Current()->ReceiveCheck()->click();
    EXPECT_FALSE(AisReceiver::Current()->IsOn());
    EXPECT_TRUE(SpinUntil([] { return HullPixels(Picture(), ToScreen(kAtRest)) == 0; }, 3000));
}

// By night at make run's window, with the route's guidance filled, a man
// overboard marked and the speech notice shown: every text of the GPS
// monitor pane and every AIS label stands out from its ground by at least
// 3:1 as drawn, and no line of the pane is cut.
TEST_F(JourneyTest, ByNightThePanesAndTheAisLabelsTextsStandOutAndNoLineIsCut)
{
    const QSize size = frame_->size();
    frame_->resize(1200, 750);
    const AisStep step;
    ASSERT_TRUE(step.ready) << "no AIS reception";
    ASSERT_TRUE(SpinUntil([] { return Painted(kAtRest) != nullptr && Painted(kKivMaru) != nullptr; }, 8000));
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    CToolDialogBar2* position = frame_->GetToolDialogBar2();
    CToolDialogBar3* messages = frame_->GetToolDialogBar3();
    ASSERT_TRUE(gps && position && messages);
    // The guidance as a followed route fills it, the notice as a desktop
    // without a voice shows it, and F8.
    messages->SetGuidance(CToolDialogBar3::kNextWayPoint, QStringLiteral("次のWP: 観音崎沖"),
                          CToolDialogBar3::kGuidance);
    messages->SetGuidance(CToolDialogBar3::kToNextWayPoint, QStringLiteral("次のWPまで   1.2 nm  0:12"),
                          CToolDialogBar3::kGuidance);
    messages->SetGuidance(CToolDialogBar3::kToDestination, QStringLiteral("目的地まで   5.8 nm  0:58"),
                          CToolDialogBar3::kGuidance);
    messages->NoteSpeechMissing(QStringLiteral("音声合成サービスが応答しません（夜の航海）"));
    const int mobBefore = ZuProfile::GetInt(QStringLiteral("MOB"), QStringLiteral("ID"), 0);
    QTest::keyClick(frame_, Qt::Key_F8);
    ASSERT_TRUE(frame_->SendCommand(42415));  // night
    ASSERT_TRUE(Doc().IsNightMode());
    CToolDialogBar1::KivText* mob = messages->Label(CToolDialogBar3::kMob);
    ASSERT_TRUE(SpinUntil([&] { return mob->isVisible(); }, 3000)) << "no man-overboard read-out";
    // The trip counter refilled by night, as every accepted fix does.
    gps->ShowSailedDistance();
    Run(1200);

    for (QWidget* bar : std::initializer_list<QWidget*>{position, messages}) {
        for (const text_contrast::Text& t : text_contrast::TextsOf(bar))
            EXPECT_GE(t.measure.ratio, 3.0)
                << t.what.toStdString() << std::hex << " ink " << t.measure.ink << " on " << t.measure.ground;
    }
    for (CButtonST* button : gps->findChildren<CButtonST*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        EXPECT_GE(text_contrast::Ratio(Rgb(button->GetColor(CButtonST::kFgOut)),
                                       Rgb(button->GetColor(CButtonST::kBkOut))),
                  3.0)
            << button->text().toStdString();
    }
    // No line of the message pane is cut at its foot.
    for (int id : {CToolDialogBar3::kMob, CToolDialogBar3::kNextWayPoint, CToolDialogBar3::kSailed,
                   CToolDialogBar3::kSpeechNotice}) {
        CToolDialogBar1::KivText* line = messages->Label(id);
        ASSERT_TRUE(line->isVisible()) << id;
        const QRect box(line->mapTo(messages, QPoint(0, 0)), line->size());
        EXPECT_GE(box.height(), line->heightForWidth(line->width()) > 0 ? line->heightForWidth(line->width())
                                                                        : line->sizeHint().height())
            << id;
        EXPECT_LE(box.bottom(), messages->rect().bottom())
            << "line " << id << " ends at " << box.bottom() << ", the pane at " << messages->rect().bottom();
    }
    // The AIS labels by the targets, on the night's sea.
    const QImage night = Picture();
    for (const _FPOINT& at : {kAtRest, kKivMaru}) {
        const QPoint s = ToScreen(at);
        const text_contrast::Measure m =
            text_contrast::InkOnGround(night, QRect(s.x() - 60, s.y() + 16, 120, 30));
        EXPECT_GE(m.ratio, 3.0) << "the AIS label at " << s.x() << "," << s.y() << std::hex << " ink "
                                << m.ink << " on " << m.ground;
    }

    // The journey goes on by day, without the mark and the lines.
    ASSERT_TRUE(frame_->SendCommand(42415));
    CUserMarks& marks = dynamic_cast<NavDocParts*>(Doc().GetNavigation())->Data().UserMarks();
    const QString name = QStringLiteral("MOB-%1").arg(mobBefore + 1);
    for (int i = 0; i < marks.GetCount(); ++i)
        if (marks.GetAt(i).name == name) marks.GetAt(i).valid = 0;
    messages->SetGuidance(CToolDialogBar3::kSpeechNotice, QString(), CToolDialogBar3::kGuidance);
    messages->SetGuidance(CToolDialogBar3::kNextWayPoint, QStringLiteral("次のWP"), CToolDialogBar3::kGrey);
    messages->SetGuidance(CToolDialogBar3::kToNextWayPoint, QStringLiteral("次のWPまで"),
                          CToolDialogBar3::kGrey);
    messages->SetGuidance(CToolDialogBar3::kToDestination, QStringLiteral("目的地まで"),
                          CToolDialogBar3::kGrey);
    EXPECT_TRUE(SpinUntil([&] { return !mob->isVisible(); }, 3000));
    frame_->resize(size);
}

// Under way at make run's window, the windows the sailor opens from the
// pane and the menu stand on the screen, off the tool pane and clear of the
// water about the ship (as far as the screen leaves room): the AIS monitor,
// the log replay and 地点照会.
TEST_F(JourneyTest, WindowsOpenedUnderWayLeaveTheShipAndTheToolPaneInSight)
{
    const QSize size = frame_->size();
    frame_->resize(1200, 750);
    const AisStep step;
    ASSERT_TRUE(step.ready) << "no AIS reception";
    Run(300);
    // As on a first start: no place of the user's.
    for (const char* section : {"AisMonitorDlg", "GpsLogPlayDlg", "QemAttrInq"}) {
        ZuProfile::WriteInt(QLatin1String(section), QStringLiteral("XPos"), -1);
        ZuProfile::WriteInt(QLatin1String(section), QStringLiteral("YPos"), -1);
    }
    const auto check = [](QWidget* window, const char* what) {
        ASSERT_NE(window, nullptr) << what;
        ASSERT_TRUE(SpinUntil([&] { return window->isVisible(); }, 2000)) << what;
        Run(100);
        const NavigationScene scene = CurrentNavigationScene();
        ASSERT_FALSE(scene.ship.isEmpty()) << "the ship is not in view";
        const QRect at = window->frameGeometry();
        EXPECT_TRUE(scene.screen.contains(at)) << what << " at " << at.x() << "," << at.y();
        EXPECT_FALSE(scene.toolPane.intersects(at)) << what << " covers the tool pane";
        const QRect hidden = at.intersected(scene.ship);
        EXPECT_LT(qint64(hidden.width()) * hidden.height(),
                  qint64(scene.ship.width()) * scene.ship.height() / 5)
            << what << " covers the ship";
    };
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
    check(AisMonitorDlg::Current(), "the AIS monitor");
    if (AisMonitorDlg* monitor = AisMonitorDlg::Current()) monitor->done(QDialog::Accepted);
    Run(50);

    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton, Qt::ShiftModifier);
    check(CGpsLogPlayDlg::Current(), "the log replay");
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton, Qt::ShiftModifier);
    Run(100);
    EXPECT_EQ(CGpsLogPlayDlg::Current(), nullptr);

    QTest::mouseClick(gps->Button(2307), Qt::LeftButton);
    Run(200);
    ASSERT_EQ(FindAttrInqDialogs().size(), 1u);
    check(FindAttrInqDialogs().at(0), "地点照会");
    QTest::keyClick(&View(), Qt::Key_Escape);
    Run(100);
    for (CAttrInqDlg* dialog : FindAttrInqDialogs()) dialog->close();
    frame_->resize(size);
}
