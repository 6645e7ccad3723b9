// The Garmin USB source over a replayed receiver: the packet sequences
// Garmin publishes for its receivers (session start 5 -> 6, product
// request 254 -> 255, data available 2 before a bulk packet, PVT 51 after
// command 49), the D800 record on bytes, its text form and its time.

#include "app/nav/garmin_gps.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <tuple>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/nav/nav_gps_sources.h"
#include "app/nav/testing/garmin_replay.h"
#include "app/shell/shell_bars.h"
#include "util/core/zu_profile.h"

namespace {

using namespace GarminPacket;
using garmin_replay::Device;
using garmin_replay::PvtPacket;
using garmin_replay::ReplayTransport;

TEST(GarminPvtTest, TheRecordReadsItsFieldsAtTheirOffsetsAndWritesTheSameBytes)
{
    // The packet is 12 header bytes and the 64-byte record. Latitude and longitude are passed in
    // degrees and stored in radians, and the two numbers after them are the east and north speeds
    // in m/s.
    const QByteArray packet = PvtPacket(35.15, 139.8, 3, 4);
    ASSERT_EQ(packet.size(), 76);
    GarminPvt pvt;
    ASSERT_TRUE(GarminPvt::FromPacket(packet, pvt));
    EXPECT_FLOAT_EQ(pvt.alt, 12.5f);
    EXPECT_FLOAT_EQ(pvt.epe, 1200);
    EXPECT_EQ(pvt.fix, 3);
    EXPECT_DOUBLE_EQ(pvt.tow, 3600.7);  // the double at the unaligned offset 18
    EXPECT_DOUBLE_EQ(pvt.lat, 35.15 * M_PI / 180);
    EXPECT_DOUBLE_EQ(pvt.lon, 139.8 * M_PI / 180);
    EXPECT_FLOAT_EQ(pvt.north, 4);
    EXPECT_FLOAT_EQ(pvt.msl_hght, 36.5f);
    EXPECT_EQ(pvt.leap_scnds, 18);
    EXPECT_EQ(pvt.wn_days, 10000);
    // Comparing whole packets also covers the fields not checked one by one above, and the header.
    // It holds only if writing stores each float and double bit for bit, without rounding.
    EXPECT_EQ(pvt.ToPacket(), packet);

    // Not a PVT: another id, or fewer than 64 bytes of record.
    EXPECT_FALSE(GarminPvt::FromPacket(Make(kApplicationLayer, kProductData, packet.mid(12)), pvt));
    // The header made here announces the 40 bytes that really follow, so the packet is complete in
    // itself. It must be refused because the record is shorter than 64 bytes, not because bytes
    // are missing.
    EXPECT_FALSE(GarminPvt::FromPacket(Make(kApplicationLayer, kPvtData, packet.mid(12, 40)), pvt));
    GarminFix fix;
    EXPECT_FALSE(GarminPvt::ToFix(Make(kProtocolLayer, kSessionStarted), fix));
    // A place off the earth (a damaged packet or day-log line) is no fix:
    // the edges themselves are places.
    for (const auto& [lat, lon, place] : {std::tuple{35.1, 30010.0, false}, std::tuple{91.0, 139.8, false},
                                          std::tuple{std::nan(""), 139.8, false},
                                          std::tuple{-90.0, 180.0, true}, std::tuple{90.0, -180.0, true}}) {
        // The degrees pass through radians and back before the range check, so the edge cases also
        // show that this conversion does not push 90 or 180 just outside the range. NaN needs its
        // own case because every ordered comparison with it is false.
        EXPECT_EQ(GarminPvt::ToFix(PvtPacket(lat, lon, 0, 0, 3), fix), place) << lat << " " << lon;
        if (place) {
            EXPECT_DOUBLE_EQ(fix.pos.x, lon);
        }
    }
    // The same longitude by way of the day log: the line has its full 14 fields, yet no fix may
    // come out of the two steps together.
    EXPECT_FALSE(GarminPvt::ToFix(
        GarminPvt::ParseText("12.5,9999.0,3.5,9999.0,3,3600.7,35.1,30010.0,0,0,0,0,18,10000"), fix));
    // The id is that of a PVT but there is no data, so the id alone must not be enough to format a
    // record.
    EXPECT_TRUE(GarminPvt::FormatText(Make(kApplicationLayer, kPvtData)).isEmpty());
}

// The instant is epoch + wn_days * 86400 + tow - leap_scnds. For 10000 days, 3600.7 s and 18 leap
// seconds: 631065600 + 864000000 + 3582 = 1495069182.
TEST(GarminPvtTest, TheInstantCountsFromTheGarminEpochInUtc)
{
    // Figures of date -u -d @N.
    struct Case {
        int32_t days;
        double tow;
        int16_t leap;
        int64_t unix;
        // The time of day as the decimal number hhmmss without leading zeros: 00:59:42 is 5942.
        uint32_t hhmmss;
        int year, month, day;
    };
    const Case cases[] = {
        {10000, 0, 0, 1495065600, 0, 2017, 5, 18},              // Thu May 18 00:00:00 UTC 2017
        {10000, 3600.7, 18, 1495069182, 5942, 2017, 5, 18},     // 00:59:42: 3582 s, cut towards zero
        {0, 86399.9, 0, 631151999, 235959, 1989, 12, 31},       // Sun Dec 31 23:59:59 UTC 1989
        {12775, 604799, 18, 1735430381, 235941, 2024, 12, 28},  // Sat Dec 28 23:59:41 UTC 2024
    };
    // A time zone far from UTC must change nothing.
    qputenv("TZ", "Asia/Tokyo");
    // The C library takes up a changed TZ for certain only after tzset, so it is called here and
    // again once the variable is removed. Otherwise the loop could run in the old zone and prove
    // nothing.
    tzset();
    for (const Case& c : cases) {
        GarminPvt pvt;
        pvt.wn_days = c.days;
        pvt.tow = c.tow;
        pvt.leap_scnds = c.leap;
        EXPECT_EQ(GarminTimeToCTime(pvt), c.unix) << c.days << " " << c.tow;
        GarminFix fix;
        ASSERT_TRUE(GarminPvt::ToFix(pvt.ToPacket(), fix));
        EXPECT_EQ(fix.time, c.hhmmss);
        // Packs the date into one number, 20170518 for 18 May 2017, so that a single comparison
        // covers year, month and day.
        EXPECT_EQ(fix.year * 10000 + fix.month * 100 + fix.day, c.year * 10000 + c.month * 100 + c.day);
    }
    qunsetenv("TZ");
    tzset();
}

// Speed is the length of the vector times 3.6, in km/h. Course is 90 degrees minus the
// mathematical angle, plus 360 when negative: east -2, north 0 has the angle 180, so 90 - 180 +
// 360 = 270. The result stays at or above 0 and below 360, which is why a sum that rounds up to
// 360 must become 0.
TEST(GarminPvtTest, SpeedAndCourseComeFromTheVelocityVector)
{
    struct Case {
        float east, north;
        double speed, course;
    };
    const Case cases[] = {
        {3, 4, 18.0, 36.869897645844},  // 5 m/s
        {0, 2, 7.2, 0},
        {2, 0, 7.2, 90},
        {0, -2, 7.2, 180},
        {-2, 0, 7.2, 270},
        {-1, 1, std::sqrt(2.0) * 3.6, 315},
        // Just west of north: 90 - 90.00000000000001 + 360 rounds to 360.
        {-5.0000000843119176e-17f, 1, 3.6, 0},
    };
    for (const Case& c : cases) {
        GarminFix fix;
        ASSERT_TRUE(GarminPvt::ToFix(PvtPacket(35.15, 139.8, c.east, c.north, 5), fix));
        EXPECT_NEAR(fix.speed, c.speed, 1e-9) << c.east << "," << c.north;
        EXPECT_NEAR(fix.course, c.course, 1e-9) << c.east << "," << c.north;
        EXPECT_NEAR(fix.pos.y, 35.15, 1e-12);
        EXPECT_NEAR(fix.pos.x, 139.8, 1e-12);
        EXPECT_DOUBLE_EQ(fix.pos.z, 12.5);
        EXPECT_EQ(fix.fixKind, 5);
    }
}

TEST(GarminPvtTest, TheTextFormKeepsItsFieldsAndLargeErrorsBecome9999)
{
    const QByteArray packet = PvtPacket(35.123456789, 139.987654321, 3, 4);
    const QByteArray text = GarminPvt::FormatText(packet);
    // Latitude and longitude are written in degrees with nine decimals, though the record holds
    // radians. The packet's epe of 1200 is replaced by 9999.0, while the eph of 3.5 stays as it
    // is.
    EXPECT_EQ(text, "12.5,9999.0,3.5,9999.0,3,3600.7,35.123456789,139.987654321,3.0,4.0,0.5,36.5,18,10000");
    GarminPvt back;
    ASSERT_TRUE(GarminPvt::FromPacket(GarminPvt::ParseText(text), back));
    EXPECT_FLOAT_EQ(back.epe, 9999.0f);
    EXPECT_FLOAT_EQ(back.epv, 9999.0f);
    EXPECT_FLOAT_EQ(back.eph, 3.5f);
    // Nine decimals leave an error of at most half a unit in the last place, which is 5e-10
    // degrees.
    EXPECT_NEAR(back.lat * 180 / M_PI, 35.123456789, 5e-10);
    EXPECT_NEAR(back.lon * 180 / M_PI, 139.987654321, 5e-10);
    EXPECT_DOUBLE_EQ(back.tow, 3600.7);
    EXPECT_EQ(back.fix, 3);
    EXPECT_EQ(back.leap_scnds, 18);
    EXPECT_EQ(back.wn_days, 10000);
    // Formatting loses digits and large errors once only: a record read back from text gives the
    // same line again.
    EXPECT_EQ(GarminPvt::FormatText(back.ToPacket()), text);

    // strtok's splitting: an empty field among 14 leaves 13; an empty field
    // among 15 moves the later ones up.
    const QByteArray thirteen = "1,2,3,4,3,5,35,139,0,0,0,0,18";
    EXPECT_TRUE(GarminPvt::ParseText(thirteen).isEmpty());
    EXPECT_TRUE(GarminPvt::ParseText("1,2,3,4,3,5,35,,139,0,0,0,18,10000").isEmpty());
    // Fifteen places with one empty leave fourteen values, so the line is accepted, with 139
    // moving up into the longitude's place.
    EXPECT_FALSE(GarminPvt::ParseText("1,2,3,4,3,5,35,,139,0,0,0,0,18,10000").isEmpty());
    EXPECT_TRUE(GarminPvt::ParseText("").isEmpty());
    EXPECT_TRUE(GarminPvt::ParseText(thirteen + ",1" + QByteArray(225, ' ')).isEmpty());  // 256 characters
    // 29 characters, the 2 of ",1" and 224 spaces make 255, the longest line accepted. The spaces
    // add no field, since only commas separate.
    EXPECT_FALSE(GarminPvt::ParseText(thirteen + ",1" + QByteArray(224, ' ')).isEmpty());
}

TEST(GarminPacketTest, ReadsAssembleWholePacketsAndBelieveTheAnnouncedSizeOnlyAsFarAsBytesCame)
{
    const QByteArray pvt = PvtPacket(35.15, 139.8, 0, 0);
    const QByteArray product = Make(kApplicationLayer, kProductData, QByteArray(88, 'x'));
    // 12 + 52 bytes fill one 64-byte interrupt read exactly. A full read does not show whether
    // more follows, so its case below supplies an empty read after it.
    const QByteArray sixtyFour = Make(kApplicationLayer, 99, QByteArray(52, 'y'));
    struct Case {
        const char* name;
        std::vector<QByteArray> interrupt;
        std::vector<QByteArray> bulk;
        // Chooses the method under test: ReadAsyncPacket when true, ReadBulkPacket when false.
        bool async;
        QByteArray expected;
    };
    // An announced size is only a claim. In the 4 GB case 16 bytes arrive, and 12 + 0xFFFFFFFF
    // wraps to 11 in 32 bits, so a sum in that width would make the packet look complete. The
    // other short cases must likewise give an empty result rather than a partial packet.
    const Case cases[] = {
        {"bulk in one read", {}, {pvt}, false, pvt},
        {"bulk in two reads", {}, {pvt.left(40), pvt.mid(40)}, false, pvt},
        {"bulk with bytes past the packet", {}, {pvt + "trailing"}, false, pvt},
        {"bulk announcing more than came", {}, {pvt.left(50)}, false, {}},
        {"bulk announcing 4 GB",
         {},
         {Make(20, 51).left(8) + QByteArray("\xFF\xFF\xFF\xFF", 4) + "data"},
         false,
         {}},
        {"bulk header cut short", {}, {pvt.left(7)}, false, {}},
        {"interrupt in 64-byte reads", {product.left(64), product.mid(64)}, {}, true, product},
        {"interrupt of exactly 64 bytes", {sixtyFour, QByteArray()}, {}, true, sixtyFour},
        {"data available, then bulk", {Make(kProtocolLayer, kDataAvailable)}, {pvt}, true, pvt},
        {"interrupt announcing more than came", {product.left(64), product.mid(64, 10)}, {}, true, {}},
    };
    for (const Case& c : cases) {
        auto device = std::make_shared<Device>();
        for (const QByteArray& b : c.interrupt) device->interrupt.push_back(b);
        for (const QByteArray& b : c.bulk) device->bulk.push_back(b);
        // Both read methods are called without Open, so no handshake uses up the queued reads and
        // no reader thread competes for them.
        GarminGPS gps(std::make_unique<ReplayTransport>(device));
        const QByteArray got = c.async ? gps.ReadAsyncPacket() : gps.ReadBulkPacket();
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// On a bulk pipe the receiver knows the end of a transfer by a packet shorter than the endpoint's
// size. Data that is an exact multiple of that size has no short packet, so an empty write must
// end it.
TEST(GarminPacketTest, AWriteThatFillsWholeUsbPacketsIsFollowedByAZeroLengthPacket)
{
    auto device = std::make_shared<Device>();
    device->packetSize = 14;  // a command packet: 12 + 2
    GarminGPS gps(std::make_unique<ReplayTransport>(device));
    ASSERT_TRUE(gps.Open());
    // Drops the handshake's own writes so that the indexes below count from the first packet sent
    // here.
    device->writes.clear();
    ASSERT_TRUE(gps.SendPacket(Make(kApplicationLayer, kCommand, QByteArray("\x31\x00", 2))));
    ASSERT_TRUE(gps.SendPacket(Make(kApplicationLayer, kProductRequest)));
    ASSERT_TRUE(gps.SendPacket(Make(kApplicationLayer, 99, QByteArray(16, 'z'))));  // 28 = 2 x 14
    // The 14 and 28 byte packets each bring an empty write with them; the 12 byte one is already
    // short and goes alone.
    ASSERT_EQ(device->writes.size(), 5u);
    EXPECT_EQ(device->writes[0].size(), 14);
    EXPECT_TRUE(device->writes[1].isEmpty());
    EXPECT_EQ(device->writes[2].size(), 12);
    EXPECT_EQ(device->writes[3].size(), 28);
    EXPECT_TRUE(device->writes[4].isEmpty());
}

TEST(GarminGpsTest, OpenRunsTheHandshakeAndTheReaderQueuesAndPostsEachPacket)
{
    auto device = std::make_shared<Device>();
    // Stray packets before the answer are skipped.
    device->QueueInterrupt(Make(kApplicationLayer, 27));
    GarminGPS gps(std::make_unique<ReplayTransport>(device));
    ASSERT_TRUE(gps.Open());
    EXPECT_EQ(gps.ProductText(), QStringLiteral("eTrex Legend HCx Software Version 2.80"));
    ASSERT_EQ(device->writes.size(), 2u);
    EXPECT_EQ(device->writes[0], Make(kProtocolLayer, kStartSession));
    EXPECT_EQ(device->writes[1], Make(kApplicationLayer, kProductRequest));

    QObject owner;
    gps.SetNotify(&owner, 0x503);
    ASSERT_TRUE(gps.StartPvt());
    ASSERT_EQ(device->writes.size(), 4u);
    // The command number is 16 bits, low byte first: 0x31 is 49, kStartPvt, and 0x6E is 110,
    // kSecondPvtCommand. The length 2 is given because the text contains a NUL byte.
    EXPECT_EQ(device->writes[2], Make(kApplicationLayer, kCommand, QByteArray("\x31\x00", 2)));
    EXPECT_EQ(device->writes[3], Make(kApplicationLayer, kCommand, QByteArray("\x6E\x00", 2)));

    const QByteArray first = PvtPacket(35.15, 139.8, 0, 0);
    const QByteArray second = PvtPacket(35.16, 139.8, 0, 0);
    device->PushBulk(first);
    device->PushBulk(second);
    // The reader thread fills the queue on its own time, so the test polls with a limit instead of
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gps.GetQueueCount() == 2; }, 5000));
    EXPECT_EQ(gps.PopPacket(), first);
    EXPECT_EQ(gps.PopPacket(), second);
    EXPECT_TRUE(gps.PopPacket().isEmpty());

    // Stop ends a reader that waits in its read by waking it, not by waiting
    // for the read's time-out: here a read would wait a minute.
    int reads = 0;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        device->readWaitMs = 60000;
        // Taken under the same lock as the new wait time. A read already under way may still have
        // the old, short wait; only a count above this one shows a read begun after the change.
        reads = device->reads;
    }
    // Until the reader is in such a read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(device->lock);
            return device->reads > reads;
        },
        10000));
    QElapsedTimer timer;
    timer.start();
    gps.Stop();
    EXPECT_TRUE(device->cancelled);
    // Half of the minute a read would wait: low enough to show that the reader was woken, with
    // room for a slow machine.
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST(GarminGpsTest, WithoutAReceiverOrAnAnswerOpenFails)
{
    {
        auto device = std::make_shared<Device>();
        device->present = false;
        GarminGPS gps(std::make_unique<ReplayTransport>(device));
        gps.SetProbeLimit(10000);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(gps.Open());
        EXPECT_LT(timer.elapsed(), 5000);  // at once, not at the probe's limit
        // After a failed Open, StartPvt must refuse rather than start a reader.
        EXPECT_FALSE(gps.StartPvt());
    }
    {
        auto device = std::make_shared<Device>();
        device->answers = false;
        GarminGPS gps(std::make_unique<ReplayTransport>(device));
        gps.SetProbeLimit(300);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(gps.Open());
        EXPECT_GE(timer.elapsed(), 300);
        // The probe thread is still waiting for an answer when the limit passes, and the handshake
        // has no limit of its own, so Cancel is what ends its read.
        EXPECT_TRUE(device->cancelled);
        EXPECT_FALSE(gps.StartPvt());
    }
    {
        // A product text without its NUL ends with the packet.
        auto device = std::make_shared<Device>();
        // The text starts at the fifth byte, after these four. They need the explicit length
        // because the last one is a NUL.
        device->product = QByteArray("\x87\x01\xC8\x00", 4) + "GPSMAP 60CSx";
        GarminGPS gps(std::make_unique<ReplayTransport>(device));
        ASSERT_TRUE(gps.Open());
        EXPECT_EQ(gps.ProductText(), QStringLiteral("GPSMAP 60CSx"));
    }
}

// The GPS monitor bar on a replayed receiver: GPS/Garmin chooses it, each
// PVT moves the fix and writes its text to the day log.
class GarminBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Sends the settings to a file in the temporary directory. This comes before the write
        // below, which would otherwise go to the profile in use until then.
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("Garmin"), 1);
        auto sources = std::make_unique<NavGpsSources>();
        // Each call makes a new transport over the same device_, so the test keeps control of the
        // receiver even after the bar has opened it again.
        sources->SetGarminTransportMaker([this] { return std::make_unique<ReplayTransport>(device_); });
        bar1_.SetSources(std::move(sources));
        bar1_.SetTargets({nullptr, nullptr, &bar2_, &bar3_});
        bar1_.SetTickSource([this] { return tick_; });
    }
    void TearDown() override
    {
        // Closes the source while the device and the other bars still exist, and before the
        // profile name is reset.
        bar1_.ClosePositionSource();
        ZuProfile::SetFileName();
    }

    QTemporaryDir dir_;
    std::shared_ptr<Device> device_ = std::make_shared<Device>();
    uint32_t tick_ = 50000;
    CToolDialogBar2 bar2_;
    CToolDialogBar3 bar3_;
    // Declared last so that it is destroyed first: it holds pointers to bar2_ and bar3_, and its
    // callbacks use device_ and tick_.
    CToolDialogBar1 bar1_;
};

TEST_F(GarminBarTest, ReplayedPvtPacketsMoveTheShipAndAreLogged)
{
    // Opened before the source so that the first fix is already logged.
    bar1_.OpenGpsLog(dir_.path());
    ASSERT_EQ(bar1_.OpenPositionSource(), 1);
    EXPECT_TRUE(bar1_.IsGarmin());

    tick_ += 3000;
    device_->PushBulk(PvtPacket(35.15, 139.8, 3, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar1_.GetAcceptedCount() == 1; }, 5000));
    _FPOINT pos;
    double speed = 0, course = 0;
    ASSERT_TRUE(bar1_.GetLastFix(pos, speed, course));
    EXPECT_NEAR(pos.y, 35.15, 1e-9);
    EXPECT_NEAR(pos.x, 139.8, 1e-9);
    EXPECT_NEAR(speed, 18, 1e-9);
    EXPECT_NEAR(course, 36.869897645844, 1e-9);
    // 3600.7 s less 18 leap seconds is 3582 whole seconds, or 00:59:42 UTC.
    EXPECT_EQ(bar1_.GetFixRecord().time, 5942u);
    EXPECT_EQ(bar1_.GetFixRecord().quality, 1);

    tick_ += 3000;
    device_->PushBulk(Make(kProtocolLayer, kDataAvailable));  // not a PVT: ignored
    device_->PushBulk(PvtPacket(35.16, 139.81, 0, 0, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar1_.GetAcceptedCount() == 2; }, 5000));
    // Fix 4 is differential and gives quality 2, where the plain 3-D fix 3 gave 1.
    EXPECT_EQ(bar1_.GetFixRecord().quality, 2);
    std::vector<_FPOINT> track;
    ASSERT_TRUE(bar1_.GetTrack(track));
    ASSERT_EQ(track.size(), 2u);
    EXPECT_NEAR(track[1].y, 35.16, 1e-9);

    bar1_.CloseGpsLog();
    QFile log(bar1_.GetGpsLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Exactly two lines: the data-available packet sent between the PVTs leaves no trace in the
    // log.
    EXPECT_EQ(log.readAll(),
              "12.5,9999.0,3.5,9999.0,3,3600.7,35.150000000,139.800000000,3.0,4.0,0.5,36.5,18,10000\n"
              "12.5,9999.0,3.5,9999.0,4,3600.7,35.160000000,139.810000000,0.0,0.0,0.5,36.5,18,10000\n");
}

TEST_F(GarminBarTest, AnUnpluggedReceiverIsOpenedAgainOnceItIsBack)
{
    ASSERT_EQ(bar1_.OpenPositionSource(), 1);
    tick_ += 3000;
    device_->PushBulk(PvtPacket(35.15, 139.8, 3, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar1_.GetAcceptedCount() == 1; }, 5000));

    device_->SetPresent(false);
    // The loss shows only after kLostAfterFailures failed reads 100 ms apart, about two seconds,
    // so the limit must stay well above that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar1_.IsDeviceLost(); }, 10000));
    EXPECT_TRUE(bar1_.IsSourceOpen()) << "still in use";
    EXPECT_TRUE(bar1_.LastStatusText().contains(QStringLiteral("外れました")));
    // The timer handler is called directly, so the test does not depend on the timer's interval.
    // With the receiver absent the attempt fails and the lost state must remain.
    bar1_.OnTimer(CToolDialogBar1::kTimerReopen);  // still away
    EXPECT_TRUE(bar1_.IsDeviceLost());

    device_->SetPresent(true);
    bar1_.OnTimer(CToolDialogBar1::kTimerReopen);
    EXPECT_FALSE(bar1_.IsDeviceLost());
    EXPECT_TRUE(bar1_.LastStatusText().contains(QStringLiteral("つながりました")));
    EXPECT_FALSE(bar1_.Timers().IsSet(CToolDialogBar1::kTimerReopen));
    tick_ += 3000;
    device_->PushBulk(PvtPacket(35.16, 139.81, 3, 4));
    // The count goes on from 1 to 2: reopening keeps what was accepted before, and the new reader
    // delivers again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar1_.GetAcceptedCount() == 2; }, 5000));
}

TEST_F(GarminBarTest, NoReceiverLeavesThePositionUnavailable)
{
    device_->present = false;
    EXPECT_EQ(bar1_.OpenPositionSource(), 0);
    EXPECT_FALSE(bar1_.IsSourceOpen());
}

}  // namespace
