/*
 * Checks the route file format from both ends. A RouteStore is written to memory or to a temporary
 * folder and then compared byte for byte or read back, and short hand-made XML texts pin down what
 * the reader accepts, drops or fills in. The layout tests start from Sample, pass through Written
 * and have Body cut off the part that depends on the clock. The tests on disk also follow the
 * modified flag and the status that tells a missing, damaged or refused file from a loaded one.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "app/nav/nav_file.h"
#include "app/nav/route_store.h"
#include "platform/core/testing/judges.h"

namespace {

// Serialises the store into memory. A failed write is recorded with EXPECT, because the ASSERT
// macros need a function that returns void; whatever was written is still returned for comparison.
QByteArray Written(const RouteStore& s)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(RouteFileWriter(s, buffer), 1);
    return buffer.data();
}

// The text without its closing comment, which carries the time of writing.
QByteArray Body(const QByteArray& text)
{
    const QByteArray comment = "<!-- Generated on ";
    const qsizetype at = text.lastIndexOf(comment);
    EXPECT_GE(at, 0);
    const QByteArray tail = text.mid(at);
    // The hour may have one or two digits but the minutes need two, so 9:05 passes and 9:5 does
    // not. The line end must be CR LF, as in the rest of the file.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^<!-- Generated on \\d{1,2}/\\d\\d/\\d{4} \\d{1,2}:\\d\\d -->\r\n$"))
                    .match(QString::fromLatin1(tail))
                    .hasMatch())
        << tail.constData();
    return text.left(at);
}

// xmllint, when installed, must accept what we write.
void ExpectWellFormed(const QByteArray& text)
{
    const QString lint = KivTesting::FindJudge(QStringLiteral("xmllint"));
    // On a machine without the tool this check is skipped and the byte comparisons stand alone.
    if (lint.isEmpty()) return;
    QProcess p;
    KivTesting::StartJudge(p, lint, {QStringLiteral("--noout"), QStringLiteral("-")});
    p.write(text);
    // Closing the channel gives the tool its end of input; without it a tool reading from "-"
    // would wait for more until the timeout below.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
}

// Fills an empty store with two waypoints and one designated route over both. Routes name their
// waypoints by numbers that start at 1, while navRoute is an index that starts at 0.
RouteStore& Sample(RouteStore& s)
{
    // The backslash must pass through unchanged, while the less-than sign and the ampersand must
    // be escaped.
    s.wayPoints.push_back({1, _FPOINT(139.7, 35.6), QStringLiteral("a\\<b & c")});
    s.wayPoints.push_back({1, _FPOINT(139.8, 35.5), QString()});
    KivRoute r;
    r.valid = 1;
    r.name = QStringLiteral("東京湾");
    r.wayPoints = {1, 2};
    // A speed belongs to the stretch between two waypoints, so two waypoints take one speed.
    r.speeds = {10};
    s.routes.push_back(r);
    s.navRoute = 0;
    return s;
}

TEST(RouteFile, WritesTheExactLayout)
{
    RouteStore s;
    Sample(s);
    const QByteArray text = Written(s);
    // Sample sets no line width, colour or alpha, so those three lines show the defaults of
    // KivRoute. The three characters of the route name appear as nine bytes of UTF-8, and the
    // empty waypoint name as a self-closing element.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<KivRoutes>\r\n"
        " <NaviRoute>0</NaviRoute>\r\n"
        " <KivWP>\r\n"
        "  <valid>1</valid>\r\n"
        "  <coord>139.7000000000 35.6000000000</coord>\r\n"
        "  <name>a\\&lt;b &amp; c</name>\r\n"
        " </KivWP>\r\n"
        " <KivWP>\r\n"
        "  <valid>1</valid>\r\n"
        "  <coord>139.8000000000 35.5000000000</coord>\r\n"
        "  <name/>\r\n"
        " </KivWP>\r\n"
        " <KivRoute>\r\n"
        "  <valid>1</valid>\r\n"
        "  <wps>1 2</wps>\r\n"
        "  <name>\xe6\x9d\xb1\xe4\xba\xac\xe6\xb9\xbe</name>\r\n"
        "  <linewidth>0.50</linewidth>\r\n"
        "  <linecolor>255,0,0</linecolor>\r\n"
        "  <linealpha>128</linealpha>\r\n"
        "  <speed>10.00</speed>\r\n"
        " </KivRoute>\r\n"
        "</KivRoutes>\r\n";
    EXPECT_EQ(Body(text), expected);
    ExpectWellFormed(text);

    RouteStore back;
    // Reading the text back must undo the escaping, so the names are compared with the store and
    // not with the file.
    ASSERT_EQ(back.ReadFromMemory(text), 1);
    ASSERT_EQ(back.GetRouteCount(), 1);
    EXPECT_EQ(back.wayPoints[0].name, s.wayPoints[0].name);
    EXPECT_EQ(back.wayPoints[1].name, QString());
    EXPECT_EQ(back.routes[0].name, s.routes[0].name);
    EXPECT_EQ(back.navRoute, 0);
}

TEST(RouteFile, EmptyStoreAndDesignationOutOfRange)
{
    RouteStore s;
    EXPECT_EQ(Body(Written(s)), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KivRoutes/>\r\n");
    Sample(s);
    // Sample adds one route, so index 0 is the only valid designation; 1 lies just past the end
    // and must not reach the file.
    s.navRoute = 1;
    EXPECT_FALSE(Written(s).contains("NaviRoute"));
}

TEST(RouteFile, ReaderTable)
{
    // Three waypoints need two speeds: a single 10 is filled up with 15, and of 10 11 12 13 the
    // first two stay. A waypoint list with commas, a list without numbers and a valid of 0 each
    // give no route.
    struct Case {
        const char* body;
        int routes;
        std::vector<int32_t> wps;
        std::vector<double> speeds;
    } cases[] = {
        {"<r><wps>1 2 3</wps><speed>10.00</speed><valid>1</valid></r>", 1, {1, 2, 3}, {10, 15}},
        {"<r><wps>1 2 3</wps><speed>10 11 12 13</speed><valid>1</valid></r>", 1, {1, 2, 3}, {10, 11}},
        {"<r><wps>1,2</wps><valid>1</valid></r>", 0, {}, {}},
        {"<r><wps>1 2</wps><valid>0</valid></r>", 0, {}, {}},
        {"<r><wps></wps><valid>1</valid></r>", 0, {}, {}},
    };
    // Unlike waypoint lists, coordinates may be separated by commas; the third value of the second
    // point becomes its z.
    const char* points =
        "<KivWP><valid>1</valid><coord>1 1</coord></KivWP>"
        "<KivWP><valid>1</valid><coord>2,2,7</coord></KivWP>"
        "<KivWP><valid>1</valid><coord>3 3</coord></KivWP>";
    for (const Case& c : cases) {
        QByteArray body(c.body);
        body.replace("<r>", "<KivRoute>").replace("</r>", "</KivRoute>");
        // Routes before their waypoints, at some depth below another root.
        const QByteArray text = "<x><y>" + body + "</y>" + points + "</x>";
        RouteStore s;
        // The read succeeds even for the rows whose route is dropped; the route count alone shows
        // the difference.
        ASSERT_EQ(s.ReadFromMemory(text), 1) << c.body;
        ASSERT_EQ(s.GetRouteCount(), c.routes) << c.body;
        if (!c.routes) continue;
        EXPECT_EQ(s.routes[0].wayPoints, c.wps) << c.body;
        EXPECT_EQ(s.routes[0].speeds, c.speeds) << c.body;
        EXPECT_EQ(s.wayPoints[1].pos.z, 7);
        EXPECT_EQ(s.routes[0].lineColor, 255);
        EXPECT_EQ(s.routes[0].lineWidth, 0.5);
    }
    // A waypoint no route uses is compacted away; broken XML adds nothing.
    RouteStore lone;
    // Three points are read and none is kept, which sets modified because the store no longer
    // matches the text.
    ASSERT_EQ(lone.ReadFromMemory(QByteArray("<KivRoutes>") + points + "</KivRoutes>"), 1);
    EXPECT_EQ(lone.GetWayPointCount(), 0);
    EXPECT_EQ(lone.modified, 1);
    EXPECT_EQ(lone.ReadFromMemory("<KivRoutes><KivWP></KivRoutes>"), 0);
}

TEST(RouteFile, SaveReplacesAtomicallyAndKeepsADamagedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("userroute.rxml"));
    RouteStore s;
    Sample(s);
    s.modified = 1;
    ASSERT_EQ(s.SaveFile(path), 1);
    EXPECT_EQ(s.modified, 0);
    // The folder must hold the target alone, so a temporary file left behind by the save would
    // fail here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("userroute.rxml")});

    RouteStore back;
    // Starts at a value other than the expected one, so that a load which never sets the status is
    // noticed.
    NavFileStatus status = NavFileStatus::kMissing;
    ASSERT_EQ(back.LoadFile(path, &status), 1);
    EXPECT_EQ(status, NavFileStatus::kLoaded);
    EXPECT_EQ(back.GetRouteCount(), 1);

    // A file that no longer parses is reported and kept aside by the next save.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<KivRoutes><KivWP>");
    file.close();
    RouteStore damaged;
    EXPECT_EQ(damaged.LoadFile(path, &status), 0);
    EXPECT_EQ(status, NavFileStatus::kDamaged);
    damaged.modified = 1;
    ASSERT_EQ(damaged.SaveFile(path), 1);
    // The store just saved over the file is empty, so this copy is the only place where the old
    // bytes survive.
    QFile kept(NavFile::DamagedCopyPath(path));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "<KivRoutes><KivWP>");

    // The return value is 0 for a missing file as for a damaged one; only the status tells them
    // apart.
    EXPECT_EQ(damaged.LoadFile(dir.filePath(QStringLiteral("none.rxml")), &status), 0);
    EXPECT_EQ(status, NavFileStatus::kMissing);

    // A save that cannot be made leaves modified set for the next try.
    s.modified = 1;
    EXPECT_EQ(s.SaveFile(dir.filePath(QStringLiteral("no/such/folder/r.rxml"))), 0);
    EXPECT_EQ(s.modified, 1);
}

TEST(RouteFile, AddressesOfTheNetworkAreRefused)
{
    // The list includes the file scheme: even a URL that points to the local disk is refused, for
    // loading and for saving.
    for (const char* address : {"http://example.com/r.rxml", "https://example.com/r.rxml",
                                "ftp://host/r.rxml", "file:///tmp/r.rxml", "smb://host/share/r.rxml"}) {
        RouteStore s;
        NavFileStatus status = NavFileStatus::kLoaded;
        EXPECT_EQ(s.LoadFile(QString::fromLatin1(address), &status), 0) << address;
        EXPECT_EQ(status, NavFileStatus::kRefused) << address;
        EXPECT_EQ(s.SaveFile(QString::fromLatin1(address)), 0) << address;
    }
    // The colon after a drive letter must not be taken for the end of a URL scheme.
    EXPECT_TRUE(NavFile::IsLocalPath(QStringLiteral("C:\\data\\userroute.rxml")));
    EXPECT_TRUE(NavFile::IsLocalPath(QStringLiteral("/home/u/userroute.rxml")));
}

}  // namespace
