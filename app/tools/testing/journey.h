// The running program that the journey's steps share: the real application
// object with the parts main.cpp joins to it, on the sample chart, two
// pseudo-terminals standing for the GPS and the AIS receivers, and what the
// steps read of it (the painted picture through the view's transform, the
// bars' texts). The journey starts in journey_0_start_test.cpp; steps of
// later commands live in journey_<command>_test.cpp beside it. They run in
// the order of the file names (the build lists them sorted), each leaving
// the program as the next expects (plan mode, no tool); ctest cuts them
// into legs of consecutive steps, each leg a process of its own on a
// program started afresh, so a step sets up what it needs itself (a fix,
// a scale) and waits for the state it judges (WaitUntil, WaitForPaint),
// never for a fixed time.
#pragma once

#include <cmath>
#include <functional>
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
#include "app/nav/base_setup_sheet.h"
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
#include "app/tools/sample_chart/sample_settings.h"
#include "app/tools/sample_chart/sample_tides.h"
#include "app/tools/testing/sample_folder.h"
#include "app/tools/testing/sample_land.h"
#include "app/tools/testing/wait_until.h"
#include "platform/core/crt_format.h"
#include "platform/ui/dialog_item.h"
#include "resources/kiv_resources.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_track.h"
namespace journey {

// The binary's one QApplication comes from its widget environment
// (qem_track_test.cpp).

// Steps whose faults are being mended elsewhere: each runs once its mend
// has landed and its number leaves this list. A fault is its item's number
// in its issue; items of issue 116 and later are issue x 100 + item (11603:
// item 3 of issue 116, route following).
inline const std::set<int> kWaitsForFault = {};

#define WAIT_FOR_FAULT(n) \
    if (kWaitsForFault.count(n)) GTEST_SKIP() << "waits for fault " #n

inline const QString kPassword = QStringLiteral("KivSampl");
constexpr int kWidth = 900, kHeight = 640;

// A sentence with its checksum and line end.
inline QByteArray Nmea(const QByteArray& body, char start = '$')
{
    unsigned sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    return start + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

inline QByteArray DegreesMinutes(double value, int degreeDigits)
{
    const double a = std::fabs(value);
    const int degrees = int(a);
    const double minutes = (a - degrees) * 60;
    return QByteArray::number(degrees).rightJustified(degreeDigits, '0') +
           QByteArray::number(minutes, 'f', 4).rightJustified(7, '0');
}

// The orders in which receivers send one fix's sentences, as seen at sea:
// many send GGA first, some RMC first or alone, others VTG for the speed.
enum class Receiver { kRmcGga, kGgaRmc, kGgaVtg, kRmcAlone, kGllVtg };
struct ReceiverOrder {
    Receiver receiver;
    const char* name;
};
inline const ReceiverOrder kReceiverOrders[] = {
    {Receiver::kRmcGga, "RMC, GGA"}, {Receiver::kGgaRmc, "GGA, RMC (variation 7.0,W)"},
    {Receiver::kGgaVtg, "GGA, VTG"}, {Receiver::kRmcAlone, "RMC alone"},
    {Receiver::kGllVtg, "GLL, VTG"},
};

// One fix's sentences, now, in the receiver's order.
inline QByteArray FixSentences(Receiver receiver, double lon, double lat, double knots, double course)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray time = now.toString(QStringLiteral("HHmmss.00")).toLatin1();
    const QByteArray date = now.toString(QStringLiteral("ddMMyy")).toLatin1();
    const QByteArray latText = DegreesMinutes(lat, 2) + (lat >= 0 ? ",N" : ",S");
    const QByteArray lonText = DegreesMinutes(lon, 3) + (lon >= 0 ? ",E" : ",W");
    const QByteArray speed = QByteArray::number(knots, 'f', 1);
    const QByteArray track = QByteArray::number(course, 'f', 1);
    auto rmc = [&](const QByteArray& variation) {
        return Nmea("GPRMC," + time + ",A," + latText + "," + lonText + "," + speed + "," + track + "," +
                    date + "," + variation + ",A");
    };
    const QByteArray gga =
        Nmea("GPGGA," + time + "," + latText + "," + lonText + ",1,08,0.9,10.0,M,39.0,M,,");
    const QByteArray vtg = Nmea("GPVTG," + track + ",T,,M," + speed + ",N," +
                                QByteArray::number(knots * 1.852, 'f', 1) + ",K,A");
    switch (receiver) {
        case Receiver::kRmcGga:
            return rmc(",") + gga;
        case Receiver::kGgaRmc:
            return gga + rmc("7.0,W");
        case Receiver::kGgaVtg:
            return gga + vtg;
        case Receiver::kRmcAlone:
            return rmc(",");
        case Receiver::kGllVtg:
            return Nmea("GPGLL," + latText + "," + lonText + "," + time + ",A,A") + vtg;
    }
    return {};
}

// Six-bit text of an AIS payload.
inline QByteArray Armour(const std::vector<bool>& bits)
{
    QByteArray out;
    for (size_t i = 0; i < bits.size(); i += 6) {
        int v = 0;
        for (size_t j = 0; j < 6; ++j) v = v * 2 + (i + j < bits.size() && bits[i + j] ? 1 : 0);
        out += char(v < 40 ? v + 48 : v + 56);
    }
    return out;
}

inline void PutBits(std::vector<bool>& bits, long long value, int width)
{
    for (int i = width - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
}

// A position report (message 1) of a vessel under way.
inline QByteArray AisPosition(int mmsi, double lon, double lat, double knots, double course)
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

inline QRgb Rgb(unsigned colourRef)
{
    return qRgb(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF);
}

inline bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of the flag mark's red (the system palette's pattern 301) in the
// square of half-width r about a screen point.
inline int RedNear(const QImage& picture, const QPoint& c, int r = 10)
{
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            if (picture.valid(x, y) && Near(picture.pixel(x, y), qRgb(255, 0, 0), 60)) ++n;
    return n;
}

// Pixels that differ between two pictures in the square of half-width r
// about a screen point.
inline int ChangedAround(const QImage& a, const QImage& b, const QPoint& c, int r)
{
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// Pixels of the sample chart's sea in the square of half-width r about a
// screen point (a light's label may stand on a single probe where it found
// room at sea).
inline int SeaAround(const QImage& picture, const QPoint& c, int r = 12)
{
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            n += picture.valid(x, y) && Near(picture.pixel(x, y), Rgb(SampleChartNames::kSeaColour));
    return n;
}

// The box of the sample chart's land and sea colours on a picture.
inline QRect ChartBox(const QImage& picture)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (Near(c, Rgb(SampleChartNames::kLandColour), 12) ||
                Near(c, Rgb(SampleChartNames::kSeaColour), 12))
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Runs `act` on the first modal dialog of type T that shows up (the steps'
// dialogs are modal: they run inside the click or command that opens them);
// `seen`, when given, is set just before.
template <typename T>
void WhenShown(std::function<void(T&)> act, bool* seen = nullptr)
{
    auto* timer = new QTimer;
    timer->setInterval(30);
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        if (seen) *seen = true;
        act(*dialog);
    });
    timer->start();
}

// While a step answers its own dialogs, the journey's box closer waits;
// the step ends with no tool active.
class OwnDialogs {
public:
    explicit OwnDialogs(QTimer* closer) : closer_(closer) { closer_->stop(); }
    ~OwnDialogs()
    {
        while (ZuTrack::GetActive()) ZuTrack::PopActive();
        closer_->start(50);
    }
    OwnDialogs(const OwnDialogs&) = delete;
    OwnDialogs& operator=(const OwnDialogs&) = delete;

private:
    QTimer* closer_;
};

// Clicks the button `id` of a dialog, as the user would.
inline void Press(QWidget& dialog, int id)
{
    if (auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(&dialog, id))) button->click();
}

// Runs what opens the sheet; the driver works the sheet as a user would
// and ends it. Whether the sheet was seen. The journey's box closer (which
// would cancel the sheet) rests meanwhile.
inline bool WithSheet(QTimer* closer, const std::function<void()>& open,
                      const std::function<void(CBaseSetupSheet&)>& drive)
{
    closer->stop();
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<CBaseSetupSheet*>(QApplication::activeModalWidget());
        if (!sheet || seen) return;
        seen = true;
        poll.stop();
        drive(*sheet);
    });
    poll.start(50);
    open();
    SpinUntil([&] { return seen && !QApplication::activeModalWidget(); }, 8000);
    poll.stop();
    closer->start(50);
    return seen;
}

// Places of the sample chart (longitude, latitude).
inline const _FPOINT kBosoInland(140.10, 35.20);      // 房総半島, well inland
inline const _FPOINT kSagamiOffshore(139.40, 35.10);  // 相模湾, open sea
inline const _FPOINT kUragaChannel(139.80, 35.15);    // 浦賀水道, open water east of 観音崎
inline const _FPOINT kKannonzaki(139.7450, 35.2560);  // 観音埼灯台

class JourneyTest : public ::testing::Test {
protected:
    // The set-up of the AIS steps (journey_ais_test.cpp).
    class AisStep;
    // One font's labels judged apart at one view (journey_chart_reading_test.cpp).
    void LabelsStandApartInFont(bool largest, double scale);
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
        // The chart and its tide tables, as kiv_sample_chart writes them for
        // make run (written once for all the legs).
        ASSERT_TRUE(WriteSampleFolder(QStringLiteral(KIV_SAMPLE_SOURCE), folder, kPassword, SampleTideYears(),
                                      &error))
            << error.toStdString();
        // The settings `make sample-data` writes (the Makefile's own list);
        // beside them only this machine's receivers and the choices of a
        // user who has started the program before.
        WriteSampleSettings(ZuProfile::GetFileName(), folder, kPassword);
        auto set = [](const char* section, const char* key, const QString& value) {
            ZuProfile::WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
        };
        set("App", "First", QStringLiteral("0"));
        // The receivers: COM1 the GPS, COM2 the AIS.
        set("SerialPort", "COM1", gps_->path);
        set("SerialPort", "COM2", ais_->path);
        set("GpsMonitor", "Port", QStringLiteral("1"));
        set("Kiv2App", "NaviMode", QStringLiteral("0"));
        // Targets are drawn as their reports come in.
        set("AisMonitorDlg", "Interval", QStringLiteral("0"));
        // The chart follows every fix of the once-a-second receiver (更新間隔
        // "1秒"), as a sailor picks it for close waters; the program's
        // three-second default would have each sailing step wait for it.
        set("GpsMonitor", "Interval", QStringLiteral("0"));

        // Boxes the program shows while starting (the data set's notice)
        // are read and answered as a user would.
        closer_ = new QTimer;
        QObject::connect(closer_, &QTimer::timeout, [] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            // A step that fills in a dialog answers it itself.
            if (answer_ && answer_(box)) return;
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
    // Waits until the view's paint is over: no paint under way, no
    // provisional picture of a pan waiting for its settle. A step reads its
    // picture after this, not after a fixed time.
    static ::testing::AssertionResult WaitForPaint()
    {
        return WaitUntil([] { return !View().IsPainting() && !View().IsPictureProvisional(); },
                         kWaitDeadlineMs, "the view's paint");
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
        // Lit in the kind's own colour: the waypoint approach is green.
        const COLORREF lit =
            kind == kAlarmWayPoint ? CToolDialogBar3::kAlarmGreen : CToolDialogBar3::kAlarmRed;
        return label && !label->text().isEmpty() && label->GetTextColor() == lit;
    }
    // The GPS feed: a fix every second from the ship's dead reckoning, in
    // the order of the receiver in use (GGA before RMC, as many send them,
    // unless a step picks another and puts it back).
    // Navigation mode with the receiver's port open (its question answered
    // yes); the receiver bar.
    static CToolDialogBar1* NavigateWithReceiverOpen()
    {
        if (app_->GetNaviMode() == 0) {
            EXPECT_TRUE(frame_->SendCommand(40108));
        }
        CToolDialogBar1* gps = frame_->GetToolDialogBar1();
        if (gps && !gps->IsSourceOpen()) {
            sayYes_ = true;
            QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
            sayYes_ = false;
        }
        return gps;
    }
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
                gps_->Write(FixSentences(receiver_, ship_.x, ship_.y, knots_, course_));
            });
        }
        gps_->Write(FixSentences(receiver_, ship_.x, ship_.y, knots_, course_));
        feed_->start(1000);
    }
    static void StopFeed()
    {
        if (feed_) feed_->stop();
    }
    static void UseReceiver(Receiver receiver) { receiver_ = receiver; }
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
    // Set by a step to fill in and close the modal dialogs the program
    // opens: true when it took the dialog (cleared by the step).
    static inline std::function<bool(QDialog*)> answer_;
    static inline std::shared_ptr<FakeSpeechLog> speech_;
    static inline CKiv2App* app_ = nullptr;
    static inline CMainFrame* frame_ = nullptr;
    static inline _FPOINT ship_;
    static inline double knots_ = 0, course_ = 0;
    static inline Receiver receiver_ = Receiver::kGgaRmc;
};

}  // namespace journey
