// The whole program as a sailor meets it: the real application object with
// the parts main.cpp joins to it, on the sample chart, driven through its
// commands, the mouse and two pseudo-terminals standing for the GPS and
// the AIS receivers. Every step judges what is painted (through the view's
// transform) and what the bars say.
//
// The steps share one running program and run in order; each leaves it
// as the next expects.
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QAbstractButton>

#include "app/nav/ais_monitor_dlg.h"
#include "app/shell/alarm_service.h"
#include "app/shell/index_map.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/qem_status_bar.h"
#include "app/shell/shell_bars.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/shell/testing/shell_sandbox.h"
#include "app/tools/about_dlg.h"
#include "app/tools/program_parts.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/testing/sample_land.h"
#include "platform/core/crt_format.h"
#include "resources/kiv_resources.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"

namespace {

// The binary's one QApplication comes from its widget environment
// (qem_track_test.cpp).

// Steps whose faults are being mended elsewhere: each runs once its mend
// has landed and its number leaves this list.
const std::set<int> kWaitsForFault = {};

#define WAIT_FOR_FAULT(n) \
    if (kWaitsForFault.count(n)) GTEST_SKIP() << "waits for fault " #n

const QString kPassword = QStringLiteral("KivSampl");
constexpr int kWidth = 900, kHeight = 640;

// A sentence with its checksum and line end.
QByteArray Nmea(const QByteArray& body, char start = '$')
{
    unsigned sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    return start + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

QByteArray DegreesMinutes(double value, int degreeDigits)
{
    const double a = std::fabs(value);
    const int degrees = int(a);
    const double minutes = (a - degrees) * 60;
    return QByteArray::number(degrees).rightJustified(degreeDigits, '0') +
           QByteArray::number(minutes, 'f', 4).rightJustified(7, '0');
}

// RMC and GGA of one fix, now.
QByteArray FixSentences(double lon, double lat, double knots, double course)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray time = now.toString(QStringLiteral("HHmmss.00")).toLatin1();
    const QByteArray date = now.toString(QStringLiteral("ddMMyy")).toLatin1();
    const QByteArray latText = DegreesMinutes(lat, 2) + (lat >= 0 ? ",N" : ",S");
    const QByteArray lonText = DegreesMinutes(lon, 3) + (lon >= 0 ? ",E" : ",W");
    return Nmea("GPRMC," + time + ",A," + latText + "," + lonText + "," + QByteArray::number(knots, 'f', 1) +
                "," + QByteArray::number(course, 'f', 1) + "," + date + ",,,A") +
           Nmea("GPGGA," + time + "," + latText + "," + lonText + ",1,08,0.9,10.0,M,39.0,M,,");
}

// Six-bit text of an AIS payload.
QByteArray Armour(const std::vector<bool>& bits)
{
    QByteArray out;
    for (size_t i = 0; i < bits.size(); i += 6) {
        int v = 0;
        for (size_t j = 0; j < 6; ++j) v = v * 2 + (i + j < bits.size() && bits[i + j] ? 1 : 0);
        out += char(v < 40 ? v + 48 : v + 56);
    }
    return out;
}

void PutBits(std::vector<bool>& bits, long long value, int width)
{
    for (int i = width - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
}

// A position report (message 1) of a vessel under way.
QByteArray AisPosition(int mmsi, double lon, double lat, double knots, double course)
{
    std::vector<bool> bits;
    PutBits(bits, 1, 6);  // message type
    PutBits(bits, 0, 2);  // repeat
    PutBits(bits, mmsi, 30);
    PutBits(bits, 0, 4);     // under way using engine
    PutBits(bits, -128, 8);  // no turn information
    PutBits(bits, std::lround(knots * 10), 10);
    PutBits(bits, 1, 1);  // accurate
    PutBits(bits, std::lround(lon * 600000) & 0xFFFFFFF, 28);
    PutBits(bits, std::lround(lat * 600000) & 0x7FFFFFF, 27);
    PutBits(bits, std::lround(course * 10), 12);
    PutBits(bits, std::lround(course), 9);
    PutBits(bits, 30, 6);  // second
    PutBits(bits, 0, 2);
    PutBits(bits, 0, 3);
    PutBits(bits, 0, 1);
    PutBits(bits, 0, 19);
    return Nmea("AIVDM,1,1,,A," + Armour(bits) + ",0", '!');
}

QRgb Rgb(unsigned colourRef)
{
    return qRgb(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF);
}

bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Places of the sample chart (longitude, latitude).
const _FPOINT kBosoInland(140.10, 35.20);      // 房総半島, well inland
const _FPOINT kSagamiOffshore(139.40, 35.10);  // 相模湾, open sea
const _FPOINT kUragaChannel(139.80, 35.15);    // 浦賀水道, open water east of 観音崎
const _FPOINT kKannonzaki(139.7450, 35.2560);  // 観音埼灯台

class JourneyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KivInitResources();
        sandbox_ = new ShellSandbox;
        gps_ = new FakeSerialPort;
        ais_ = new FakeSerialPort;
        ASSERT_FALSE(gps_->path.isEmpty()) << "no pseudo-terminal";
        ASSERT_FALSE(ais_->path.isEmpty()) << "no pseudo-terminal";
        const QString folder = sandbox_->Root() + QStringLiteral("charts/");
        QString error;
        source_ = new SampleSource;
        ASSERT_TRUE(ReadSampleSource(QStringLiteral(KIV_SAMPLE_SOURCE), *source_, &error))
            << error.toStdString();
        ASSERT_EQ(WriteSampleChart(QStringLiteral(KIV_SAMPLE_SOURCE), folder, kPassword, &error), 1)
            << error.toStdString();
        auto set = [](const char* section, const char* key, const QString& value) {
            ZuProfile::WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
        };
        set("App", "DefFolder", folder);
        set("App", "DataSetPassword", kPassword);
        set("App", "First", QStringLiteral("0"));
        // The receivers: COM1 the GPS, COM2 the AIS.
        set("SerialPort", "COM1", gps_->path);
        set("SerialPort", "COM2", ais_->path);
        set("GpsMonitor", "Port", QStringLiteral("1"));
        set("GpsMonitor", "Interval", QStringLiteral("1000"));
        set("Kiv2App", "NaviMode", QStringLiteral("0"));
        // Targets are drawn as their reports come in.
        set("AisMonitorDlg", "Interval", QStringLiteral("0"));

        // Boxes the program shows while starting (the data set's notice)
        // are read and answered as a user would.
        closer_ = new QTimer;
        QObject::connect(closer_, &QTimer::timeout, [] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            auto* message = qobject_cast<QMessageBox*>(box);
            if (message) boxes_ << message->text();
            QAbstractButton* yes = message ? message->button(QMessageBox::Yes) : nullptr;
            if (yes) yesTexts_ << yes->text();
            if (yes && sayYes_)
                yes->click();
            else
                box->reject();
        });
        closer_->start(50);

        speech_ = std::make_shared<FakeSpeechLog>();
        app_ = new CKiv2App;
        app_->SetProgramParts(MakeProgramParts());
        app_->SetSpeechVoice(std::make_unique<FakeSpeechVoice>(speech_));
        ASSERT_TRUE(app_->InitInstance());
        frame_ = app_->GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        frame_->resize(kWidth, kHeight);
        frame_->show();
        QApplication::processEvents();
    }
    static void TearDownTestSuite()
    {
        if (feed_) feed_->stop();
        delete feed_;
        feed_ = nullptr;
        if (app_) app_->ExitInstance();
        delete app_;
        app_ = nullptr;
        frame_ = nullptr;
        delete closer_;
        closer_ = nullptr;
        delete ais_;
        delete gps_;
        delete source_;
        delete sandbox_;
    }
    void SetUp() override { ASSERT_NE(frame_, nullptr) << "the program did not start"; }

    static CKiv2View& View() { return *frame_->GetActiveView(); }
    static CKiv2Doc& Doc() { return *GetActiveDoc(); }
    // Runs the program's events for ms milliseconds.
    static void Run(int ms)
    {
        SpinUntil([] { return false; }, ms);
    }
    // The view as it is painted now.
    static QImage Picture()
    {
        QApplication::processEvents();
        return View().grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static QPoint ToScreen(const _FPOINT& world)
    {
        _FPOINT d;
        EXPECT_TRUE(View().WorldToDevice(world, d));
        return QPoint(int(std::lround(d.x)), int(std::lround(d.y)));
    }
    static QRgb PixelAt(const QImage& picture, const _FPOINT& world)
    {
        const QPoint p = ToScreen(world);
        return picture.valid(p) ? picture.pixel(p) : 0;
    }
    static double Scale()
    {
        double scale = 0;
        View().QueryScale(scale);
        return scale;
    }
    static QString StatusPane(int index)
    {
        return frame_->GetStatusBar() ? frame_->GetStatusBar()->GetPaneText(index) : QString();
    }
    static QString AlarmText(int kind)
    {
        CToolDialogBar3* bar = frame_->GetToolDialogBar3();
        auto* label = bar ? bar->Label(CToolDialogBar3::kFirstAlarm + kind) : nullptr;
        return label ? label->text() : QString();
    }
    static bool AlarmRaised(int kind)
    {
        CToolDialogBar3* bar = frame_->GetToolDialogBar3();
        auto* label = bar ? bar->Label(CToolDialogBar3::kFirstAlarm + kind) : nullptr;
        return label && !label->text().isEmpty() && label->GetTextColor() == CToolDialogBar3::kAlarmRed;
    }
    // The GPS feed: a fix every second from the ship's dead reckoning.
    static void StartFeed(const _FPOINT& from, double knots, double course)
    {
        ship_ = from, knots_ = knots, course_ = course;
        if (!feed_) {
            feed_ = new QTimer;
            QObject::connect(feed_, &QTimer::timeout, [] {
                const double metres = knots_ * 1852 / 3600;
                const double a = course_ * M_PI / 180;
                ship_.y += metres * std::cos(a) / 111000;
                ship_.x += metres * std::sin(a) / (111000 * std::cos(ship_.y * M_PI / 180));
                gps_->Write(FixSentences(ship_.x, ship_.y, knots_, course_));
            });
        }
        gps_->Write(FixSentences(ship_.x, ship_.y, knots_, course_));
        feed_->start(1000);
    }
    static void StopFeed()
    {
        if (feed_) feed_->stop();
    }
    // The ship symbol's orange within r pixels of a world point.
    static bool ShipDrawnNear(const QImage& picture, const _FPOINT& at, int r = 14)
    {
        const QPoint c = ToScreen(at);
        for (int y = c.y() - r; y <= c.y() + r; ++y)
            for (int x = c.x() - r; x <= c.x() + r; ++x)
                if (picture.valid(x, y) && Near(picture.pixel(x, y), Rgb(0x0080C0), 40)) return true;
        return false;
    }

    // Whether the painted picture shows land and sea where the source has
    // them, at the places the view's transform gives for a grid of pixels
    // (pixels of neither colour, such as labels and lines, are left out).
    static ::testing::AssertionResult PictureAgreesWithChart()
    {
        const QImage picture = Picture();
        int judged = 0, wrong = 0;
        for (int gy = 1; gy < 12; ++gy)
            for (int gx = 1; gx < 16; ++gx) {
                const int x = picture.width() * gx / 16, y = picture.height() * gy / 12;
                const QRgb c = picture.pixel(x, y);
                const bool landColour = Near(c, Rgb(SampleChartNames::kLandColour), 12);
                const bool seaColour = Near(c, Rgb(SampleChartNames::kSeaColour), 12);
                if (!landColour && !seaColour) continue;
                _FPOINT world;
                if (!View().DeviceToWorld(_FPOINT(x, y), world))
                    return ::testing::AssertionFailure() << "no transform";
                ++judged;
                if (landColour != OnLand(source_->land, world.x, world.y)) ++wrong;
            }
        if (judged < 25)
            return ::testing::AssertionFailure() << "only " << judged << " pixels of land or sea";
        if (wrong * 20 > judged)
            return ::testing::AssertionFailure()
                   << wrong << " of " << judged << " pixels show the wrong place";
        return ::testing::AssertionSuccess();
    }

    static inline ShellSandbox* sandbox_ = nullptr;
    static inline SampleSource* source_ = nullptr;
    static inline FakeSerialPort* gps_ = nullptr;
    static inline FakeSerialPort* ais_ = nullptr;
    static inline QTimer* closer_ = nullptr;
    static inline QTimer* feed_ = nullptr;
    static inline QStringList boxes_;
    static inline QStringList yesTexts_;
    static inline bool sayYes_ = false;
    static inline std::shared_ptr<FakeSpeechLog> speech_;
    static inline CKiv2App* app_ = nullptr;
    static inline CMainFrame* frame_ = nullptr;
    static inline _FPOINT ship_;
    static inline double knots_ = 0, course_ = 0;
};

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
    EXPECT_TRUE(Near(PixelAt(picture, kSagamiOffshore), Rgb(kSeaColour)));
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
    EXPECT_FALSE(gps->Button(2311)->isEnabled()) << "the settings sheet is not built";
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
    auto colours = [&] {
        QApplication::processEvents();
        const QImage picture = wnd->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int land = 0, sea = 0, white = 0, all = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2, ++all) {
                const QRgb c = picture.pixel(x, y);
                white += c == qRgb(255, 255, 255);
                land += Near(c, Rgb(SampleChartNames::kLandColour), 12) ||
                        Near(c, Rgb(SampleChartNames::kNightLandColour), 12);
                sea += Near(c, Rgb(SampleChartNames::kSeaColour), 12) ||
                       Near(c, Rgb(SampleChartNames::kNightSeaColour), 12);
            }
        return std::array<int, 4>{land, sea, white, all};
    };
    // The overview is sixteen times the main view's scale: the sample's
    // land and sea take a small part of the pane, but they are there.
    const auto day = colours();
    EXPECT_GT(day[0], 20) << "the land in the pane by day";
    EXPECT_GT(day[1], 20) << "the sea in the pane by day";
    ASSERT_TRUE(frame_->SendCommand(42415));  // night
    const auto night = colours();
    EXPECT_GT(night[0], 20) << "the land in the pane by night";
    EXPECT_GT(night[1], 20) << "the sea in the pane by night";
    EXPECT_LT(night[2], night[3] / 100) << "nothing white by night";
    ASSERT_TRUE(frame_->SendCommand(42415));  // day again
    EXPECT_LT(colours()[2], night[3]) << "white again by day";
}

TEST_F(JourneyTest, CourseUpTurnsThePaintedChart)
{
    WAIT_FOR_FAULT(4);
    StartFeed(kUragaChannel, 6, 90);
    Run(2500);
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    ASSERT_NE(gps->Button(2303), nullptr);
    QTest::mouseClick(gps->Button(2303), Qt::LeftButton);  // N/C-UP
    Run(2500);
    // Heading east: the land east of the ship is painted above it.
    const _FPOINT ahead(ship_.x + 0.05, ship_.y);
    const QPoint s = ToScreen(ship_), a = ToScreen(ahead);
    EXPECT_LT(a.y(), s.y() - 20) << "what lies ahead is up";
    EXPECT_NEAR(a.x(), s.x(), 10);
    EXPECT_TRUE(ShipDrawnNear(Picture(), ship_));
    EXPECT_TRUE(PictureAgreesWithChart()) << "the painted chart turned with the view";
    QTest::mouseClick(gps->Button(2303), Qt::LeftButton);  // north up again
    Run(1500);
    EXPECT_NEAR(ToScreen(ahead).y(), ToScreen(ship_).y(), 10);
    EXPECT_TRUE(PictureAgreesWithChart());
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

TEST_F(JourneyTest, ATrackOntoLandRaisesTheAgroundAlarm)
{
    WAIT_FOR_FAULT(3);
    // Under a kilometre east of 観音崎, heading west at 6 knots.
    StartFeed(_FPOINT(kKannonzaki.x + 0.009, kKannonzaki.y), 6, 270);
    EXPECT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmAground); }, 12000)) << "no aground alarm";
    EXPECT_TRUE(AlarmText(kAlarmAground).contains(QStringLiteral("座礁注意")))
        << AlarmText(kAlarmAground).toStdString();
    StopFeed();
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

}  // namespace
