// The location source: reports become the bar's record with their flags,
// the service's states their texts, and an NMEA log played by Qt
// Positioning's own NMEA source gives the bar the fixes gpsbabel reads
// from the same log.

#include "app/nav/zu_location.h"

#include <cmath>
#include <vector>

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtPositioning/QGeoPositionInfo>
#include <QtPositioning/QNmeaPositionInfoSource>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/nav/nav_gps_sources.h"
#include "app/shell/shell_bars.h"
#include "platform/core/posted_messages.h"
#include "util/core/zu_profile.h"

namespace {

using namespace ZuLocation;

// Stands in for the window that gets the posted messages. They reach a QObject as events, so
// overriding event() is enough to see them, and no real window is needed.
class Inbox : public QObject {
public:
    // Kept in the order of delivery, so a test can check both how many came and what each held.
    std::vector<PostedMessage> messages;

protected:
    bool event(QEvent* e) override
    {
        // Events of other types go on to QObject, which needs them for its own work such as timers
        // and deferred deletion.
        if (e->type() != PostedMessageEvent::eventType()) return QObject::event(e);
        messages.push_back(static_cast<PostedMessageEvent*>(e)->message);
        return true;
    }
};

// The expected flags can be worked out from the cases against each other. "no longitude" gives
// 0x11 and "no time" 0x03, so latitude is 0x01, longitude 0x02 and time 0x10. "everything" is that
// 0x13 plus 0x64, the three bits for altitude and the two accuracies.
TEST(LocationCallbackTest, EachReportSetsTheFlagsOfWhatItHoldsAndOnlyAWholePositionPosts)
{
    const QDateTime when(QDate(2026, 12, 27), QTime(5, 10, 0), Qt::UTC);
    // A default QGeoCoordinate holds NaN in each part. Setting the latitude leaves the longitude
    // NaN, which gives a half-filled position.
    QGeoCoordinate latitudeOnly;
    latitudeOnly.setLatitude(35.256);
    struct Case {
        const char* name;
        QGeoCoordinate coordinate;
        bool timed;
        bool accuracies;
        uint32_t flags;
        double altitude;
    };
    const Case cases[] = {
        {"no altitude", QGeoCoordinate(35.256, 139.745), true, false, 0x13, 0},
        {"everything", QGeoCoordinate(35.256, 139.745, 3.5), true, true, 0x77, 3.5},
        {"no time", QGeoCoordinate(35.256, 139.745), false, false, 0x03, 0},
        {"no longitude", latitudeOnly, true, false, 0x11, 0},
        {"nothing", QGeoCoordinate(), false, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Inbox and callback are new for each case, so no flag, altitude or message is carried
        // over from the case before.
        Inbox inbox;
        CLocationCallback callback;
        // The target and message number have to be known before the report comes, because the
        // report is what triggers the post.
        callback.SetNotify(&inbox, 0x504);
        // An invalid QDateTime makes a report without a time.
        QGeoPositionInfo info(c.coordinate, c.timed ? when : QDateTime());
        if (c.accuracies) {
            // Two different values, so an exchange of the horizontal and vertical errors would
            // show.
            info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 12);
            info.setAttribute(QGeoPositionInfo::VerticalAccuracy, 20);
        }
        callback.OnLocationChanged(info);
        // Delivers what was posted to this inbox right now. Without it the inbox would be empty in
        // every case, and the check that an incomplete position posts nothing would prove nothing.
        QCoreApplication::sendPostedEvents(&inbox);
        const LocationReport r = callback.Report();
        EXPECT_EQ(r.flags, c.flags) << c.name;
        // Qt gives NaN for a missing altitude, but the record is expected to hold 0 there.
        EXPECT_EQ(r.altitude, c.altitude) << c.name;
        // Bits 1 and 2 are latitude and longitude. 0x13 & 3 is 3, so a message is due; 0x11 & 3 is
        // 1, so none is.
        if ((c.flags & 3) == 3) {
            ASSERT_EQ(inbox.messages.size(), 1u) << c.name;
            EXPECT_EQ(inbox.messages[0].id, 0x504u);
            EXPECT_EQ(inbox.messages[0].wparam, 1u);
            EXPECT_EQ(inbox.messages[0].lparam, intptr_t(c.flags));
            EXPECT_DOUBLE_EQ(r.latitude, 35.256);
            EXPECT_DOUBLE_EQ(r.longitude, 139.745);
        } else {
            EXPECT_TRUE(inbox.messages.empty()) << c.name;
        }
        if (c.timed) {
            EXPECT_EQ(r.time, when) << c.name;
        }
        if (c.accuracies) {
            EXPECT_EQ(r.errorRadius, 12);
            EXPECT_EQ(r.altitudeError, 20);
        }
    }
}

TEST(LocationCallbackTest, TheStatesGiveTheirTextsAndAnUnknownOneClearsIt)
{
    CLocationCallback callback;
    // The position in this array is the status number, so the order has to follow the Status enum.
    const char16_t* texts[] = {u"位置センサー（GPS）がインストールされていません", u"レポートエラー",
                               u"位置センサー（GPS）へのアクセスが許可されていません", u"初期化中...",
                               u"動作中..."};
    for (int status = 0; status < 5; ++status) {
        callback.OnStatusChanged(status);
        EXPECT_EQ(callback.TakeStatusText(), QString::fromUtf16(texts[status])) << status;
        // Taking the text also clears it, so the second call finds nothing.
        EXPECT_TRUE(callback.TakeStatusText().isEmpty());
    }
    callback.OnStatusChanged(4);
    // Status 4 leaves a text that nobody has taken yet. The unknown 7 has to overwrite it with an
    // empty one, not leave the old text standing.
    callback.OnStatusChanged(7);
    EXPECT_TRUE(callback.TakeStatusText().isEmpty());
}

TEST(LocationManagerTest, WithoutAServiceRegistrationFails)
{
    Inbox inbox;
    // The maker is called but yields no source, as on a system without a location service.
    CLocationManager none([] { return nullptr; });
    EXPECT_FALSE(none.Register(&inbox, 0x504));
    EXPECT_FALSE(none.IsRegistered());
    // The failed registration still leaves the text of kNotSupported, so the bar can tell the user
    // why.
    EXPECT_EQ(none.TakeStatusText(), QStringLiteral("位置センサー（GPS）がインストールされていません"));

    // A source that fails as it starts (a log that can't be read).
    CLocationManager broken([] {
        auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
        // The file is a child of the source and is deleted with it. Here a source does exist, so
        // failure shows only when it is started, and the manager must not keep it.
        source->setDevice(new QFile(QStringLiteral("/nonexistent/kiv2.nmea"), source));
        return source;
    });
    EXPECT_FALSE(broken.Register(&inbox, 0x504));
    EXPECT_FALSE(broken.IsRegistered());
}

// The GPS monitor bar with GPS/LocationAPI set, its service an NMEA log
// that Qt Positioning plays at the pace of its times.
class LocationBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Set before the writes below, so they go into the temporary folder's file.
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("LocationAPI"), 1);
        // The test polls by hand after each report.
        ZuProfile::WriteInt(QStringLiteral("GpsMonitor"), QStringLiteral("LocationTimer"), 600000);
        auto sources = std::make_unique<NavGpsSources>();
        // The maker runs at each registration, so after a second one source_ points to the newer
        // source.
        sources->SetLocationSourceMaker([this] {
            auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
            source->setDevice(new QFile(QStringLiteral(KIV_TESTDATA "/location/location.nmea"), source));
            source_ = source;
            // Queued, and connected before the sink: it runs after the
            // sink has posted its message (the first report comes at once,
            // inside the start).
            QObject::connect(
                source, &QGeoPositionInfoSource::positionUpdated, source,
                [this] {
                    if (onReport_) onReport_();
                },
                Qt::QueuedConnection);
            return source;
        });
        bar1_ = std::make_unique<CToolDialogBar1>();
        bar1_->SetSources(std::move(sources));
        bar1_->SetTargets({nullptr, nullptr, &bar2_, &bar3_});
        // The bar reads its clock from tick_, which moves only when a test changes it.
        bar1_->SetTickSource([this] { return tick_; });
    }
    void TearDown() override
    {
        // The function may hold references to locals of a test body that has ended, so it is
        // dropped before anything can call it again.
        onReport_ = nullptr;
        // The bar goes while the temporary profile is still the one in use.
        bar1_.reset();
        ZuProfile::SetFileName();
    }

    QTemporaryDir dir_;
    uint32_t tick_ = 50000;
    QPointer<QGeoPositionInfoSource> source_;
    std::function<void()> onReport_;
    CToolDialogBar2 bar2_;
    CToolDialogBar3 bar3_;
    // Declared after the two bars it points to, so it is destroyed before them even if TearDown
    // did not run.
    std::unique_ptr<CToolDialogBar1> bar1_;
};

// The service goes away under the bar (geoclue restarted, its device
// gone): the bar registers afresh until it answers.
TEST_F(LocationBarTest, AServiceThatClosesIsRegisteredAgain)
{
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    ASSERT_TRUE(source_);
    // A second guarded pointer, because source_ is overwritten when the maker runs again. It turns
    // null when the first source is deleted.
    const QPointer<QGeoPositionInfoSource> first = source_;
    emit first->errorOccurred(QGeoPositionInfoSource::ClosedError);
    // The loss arrives as a posted message, so the event loop has to run before the bar knows of
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar1_->IsDeviceLost(); }, 2000));
    // A lost service still counts as open; the reopen timer is what marks the bar as trying again.
    EXPECT_TRUE(bar1_->IsSourceOpen());
    EXPECT_TRUE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerReopen));
    // The timer's handler is called by hand, which saves waiting for its interval.
    bar1_->OnTimer(CToolDialogBar1::kTimerReopen);
    EXPECT_FALSE(bar1_->IsDeviceLost());
    EXPECT_TRUE(first.isNull()) << "the closed source is let go";
    EXPECT_TRUE(source_);
    EXPECT_TRUE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerLocationPoll));
}

TEST_F(LocationBarTest, TheBarsFixesAreGpsbabelsReadingOfTheSameLog)
{
    // gpsbabel -t -i nmea -f location.nmea -o unicsv,utc=0
    struct Fix {
        double lat, lon;
        int date;
        uint32_t time;
    };
    std::vector<Fix> expected;
    QFile csv(QStringLiteral(KIV_TESTDATA "/location/location.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    csv.readLine();  // the header
    while (!csv.atEnd()) {
        const QList<QByteArray> f = csv.readLine().trimmed().split(',');
        // The columns are picked by number below, so a line with another count stops the test
        // before a wrong column is read.
        ASSERT_EQ(f.size(), 7);
        // Date and time become plain decimal numbers: 2026/12/27 gives 20261227, and 05:10:00
        // gives 51000, the leading zero being lost.
        expected.push_back({f[1].toDouble(), f[2].toDouble(), QByteArray(f[5]).replace('/', "").toInt(),
                            QByteArray(f[6]).replace(':', "").toUInt()});
    }
    // Guards against an empty or shortened list, with which the loop below would check too little.
    ASSERT_EQ(expected.size(), 4u);

    // Each report is taken and polled as it comes.
    std::vector<GpsFixRecord> fixes;
    onReport_ = [&] {
        // The sink has posted its message by now but the bar has not received it. Delivering it
        // first lets the poll below work on this report and not on the one before.
        QCoreApplication::sendPostedEvents(bar1_.get());
        tick_ += 3000;
        // The profile's interval of 600000 is far longer than the wait below, so the polls come
        // from here, one per report.
        bar1_->OnTimer(CToolDialogBar1::kTimerLocationPoll);
        fixes.push_back(bar1_->GetFixRecord());
    };
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    ASSERT_TRUE(bar1_->IsLocation());
    ASSERT_TRUE(source_);
    // The log plays at the pace of its own times, hence the long limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.size() >= expected.size(); }, 15000));
    EXPECT_EQ(bar1_->GetAcceptedCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const GpsFixRecord& fix = fixes[i];
        EXPECT_NEAR(fix.pos.y, expected[i].lat, 1e-9) << i;
        EXPECT_NEAR(fix.pos.x, expected[i].lon, 1e-9) << i;
        EXPECT_EQ(fix.pos.z, 0) << i;  // RMC only: no altitude
        EXPECT_EQ(fix.time, expected[i].time) << i;
        // Year, month and day are joined into the form of the expected date: 2026, 12 and 27 give
        // 20260000 + 1200 + 27 = 20261227.
        EXPECT_EQ(fix.year * 10000 + fix.month * 100 + fix.day, expected[i].date) << i;
    }
    std::vector<_FPOINT> track;
    ASSERT_TRUE(bar1_->GetTrack(track));
    EXPECT_EQ(track.size(), expected.size());
}

}  // namespace
