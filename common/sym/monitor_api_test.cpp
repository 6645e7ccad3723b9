/*
 * Checks the monitor reader against fixture folders, with the external edid-decode tool as an
 * independent reading of the same blocks. The first tests go through MonitorApi and its static
 * helpers, the last follows the density from monitor to desktop to device context as CLineSymbol
 * uses it. The connector root, the cached density and the installed desktop are process-wide, so a
 * test sets the root again whenever it needs a new computation, and the fixture clears them
 * afterwards.
 */
#include "common/sym/monitor_api.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "common/sym/line_symbol.h"
#include "platform/core/testing/judges.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_desktop.h"

namespace {

const QString kMonitors = QStringLiteral(KIV_TESTDATA "/monitors");

QString Root(const char* name) { return kMonitors + u'/' + QString::fromLatin1(name); }

// Gives an empty array when the file cannot be opened; the size check on the good block would then
// stop that test.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A screen whose size the desktop knows, or not.
class SizedDesktop : public ZuDesktop {
public:
    int ScreenDpi() override { return 96; }
    bool GuiFont(ZuGuiFontFacts&) override { return false; }
    bool SetClipboardText(const QString&) override { return false; }
    // Fills in the size even when it answers false, so a caller has to go by the result and not by
    // the numbers.
    bool ScreenPhysicalSize(ZuScreenSize& out) override
    {
        out = size;
        return known;
    }
    bool known = true;
    // 2000 pixels on 500 mm and 1000 on 250 mm: 4 pixels per millimetre both ways.
    ZuScreenSize size{2000, 1000, 500, 250};
};

class MonitorTest : public ::testing::Test {
protected:
    // The last test installs a desktop that lives on its own stack, so the pointer must be dropped
    // before another test asks for it. Setting an empty root also discards the cached density.
    void TearDown() override
    {
        ZuSetDesktop(nullptr);
        SetMonitorConnectorRoot(QString());
    }
};

TEST_F(MonitorTest, TheConnectedMonitorItsModeAndItsEdid)
{
    MonitorApi api(Root("monitor"));
    // The disconnected DP-1 is no monitor.
    EXPECT_EQ(api.GetMonitorCount(), 1);
    QString path;
    ASSERT_TRUE(api.GetMonitorInterfacePath(0, path));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/card0-HDMI-A-1"))) << path.toStdString();
    int w = 0, h = 0, wcm = 0, hcm = 0;
    ASSERT_TRUE(api.GetMonitorPixelSize(0, w, h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    ASSERT_TRUE(api.GetMonitorPhysicalSize(0, wcm, hcm));
    // Index 1 is just past the only monitor and -1 lies before the first; both are refused.
    EXPECT_FALSE(api.GetMonitorPixelSize(1, w, h));
    EXPECT_FALSE(api.GetMonitorPhysicalSize(-1, w, h));

    // The size as edid-decode reads the same block.
    QProcess decode;
    // The tool gets the path that the API returned, so both read the same file.
    ASSERT_TRUE(KivTesting::StartJudge(decode, QStringLiteral("edid-decode"),
                                       {QStringLiteral("--check"), path + QStringLiteral("/edid")}));
    ASSERT_TRUE(decode.waitForFinished(30000));
    const QString text = QString::fromUtf8(decode.readAllStandardOutput());
    EXPECT_EQ(decode.exitCode(), 0) << text.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Maximum image size: (\\d+) cm x (\\d+) cm")).match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_EQ(wcm, m.captured(1).toInt());
    EXPECT_EQ(hcm, m.captured(2).toInt());

    // The api object above has its own root. The free function uses the process-wide one, which
    // must be set separately.
    SetMonitorConnectorRoot(Root("monitor"));
    double x = 0, y = 0;
    ASSERT_TRUE(GetMonitorPixelsPerMm(x, y));
    // The EDID's 53 by 30 cm become 530 by 300 mm, or about 3.62 and 3.6 pixels per millimetre.
    EXPECT_NEAR(x, 1920.0 / 530, 1e-12);
    EXPECT_NEAR(y, 1080.0 / 300, 1e-12);
}

TEST_F(MonitorTest, MonitorsThatDoNotTellTheirSize)
{
    // edid-decode finds no size in the projector's block either.
    QProcess decode;
    ASSERT_TRUE(KivTesting::StartJudge(decode, QStringLiteral("edid-decode"),
                                       {Root("projector") + QStringLiteral("/card1-HDMI-A-2/edid")}));
    ASSERT_TRUE(decode.waitForFinished(30000));
    const QString text = QString::fromUtf8(decode.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Image size is variable"))) << text.toStdString();

    for (const char* name : {"projector", "short", "header", "missing"}) {
        SCOPED_TRACE(name);
        MonitorApi api(Root(name));
        int w = 0, h = 0;
        EXPECT_FALSE(api.GetMonitorPhysicalSize(0, w, h));
        // Drops the previous fixture's cached failure. Without it, the later rounds would only
        // repeat the first answer and never read their own folder.
        SetMonitorConnectorRoot(Root(name));
        double x = 0, y = 0;
        EXPECT_FALSE(GetMonitorPixelsPerMm(x, y));
    }
    // The braces matter: with parentheses this line would declare a function instead of an object.
    MonitorApi none{QString()};
    EXPECT_EQ(none.GetMonitorCount(), 0);
}

TEST_F(MonitorTest, EdidBlocksAndConnectorNames)
{
    const QByteArray good = FileBytes(Root("monitor") + QStringLiteral("/card0-HDMI-A-1/edid"));
    ASSERT_EQ(good.size(), 128);
    // Changes one byte in a copy, so each case differs from the good block in that byte alone and
    // the good block stays intact for the next.
    const auto with = [&](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char* what;
        QByteArray block;
        bool ok;
    } blocks[] = {
        {"whole", good, true},
        {"with an extension read", good + QByteArray(128, '\0'), true},
        {"short", good.left(127), false},
        {"empty", QByteArray(), false},
        {"header", with(0, 1), false},
        {"no width (an aspect ratio)", with(21, 0), false},
        {"no height", with(22, 0), false},
    };
    for (const auto& c : blocks) {
        // -1 cannot come out of a block, so it shows that a refused block leaves the width as it
        // was.
        int w = -1, h = -1;
        EXPECT_EQ(MonitorApi::EdidImageSize(c.block, w, h), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(w, 53) << c.what;
            EXPECT_EQ(h, 30) << c.what;
        } else {
            EXPECT_EQ(w, -1) << c.what;
        }
    }
    // Only the last part of the path is judged and no folder has to exist. The refused names lack
    // a connector number, a numeric card or a type, and the empty path has no name at all.
    const struct {
        const char* path;
        bool ok;
    } names[] = {{"/sys/class/drm/card0-HDMI-A-1", true},
                 {"/x/card12-Virtual-3", true},
                 {"/x/card0-DP", false},
                 {"/x/cardX-DP-1", false},
                 {"/x/card0--1", false},
                 {"", false}};
    for (const auto& c : names) {
        QString key;
        EXPECT_EQ(MonitorApi::GetEdidRegistryKey(QString::fromLatin1(c.path), key), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(key, QString::fromLatin1(c.path) + QStringLiteral("/edid"));
        }
    }
    QByteArray block;
    // The disconnected connector offers no EDID bytes, and the second folder does not exist;
    // ReadEdid answers false for both.
    EXPECT_FALSE(MonitorApi::ReadEdid(Root("monitor") + QStringLiteral("/card0-DP-1/edid"), block));
    EXPECT_FALSE(MonitorApi::ReadEdid(Root("none"), block));
}

TEST_F(MonitorTest, ComputedOnceThenTheDesktopAndTheContext)
{
    // A copy of the monitor whose EDID goes after the first call: the
    // second answers the first result.
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card0-HDMI-A-1"));
    ASSERT_TRUE(QDir().mkpath(card));
    for (const char* f : {"status", "modes", "edid"})
        ASSERT_TRUE(
            QFile::copy(Root("monitor") + "/card0-HDMI-A-1/" + f, card + u'/' + QString::fromLatin1(f)));
    SetMonitorConnectorRoot(dir.path());
    double x = 0, y = 0;
    ASSERT_TRUE(GetMonitorPixelsPerMm(x, y));
    // With the EDID gone, a second reading would fail, so the success that follows can only come
    // from the cache.
    ASSERT_TRUE(QFile::remove(card + QStringLiteral("/edid")));
    x = y = 0;
    ASSERT_TRUE(GetMonitorPixelsPerMm(x, y));
    EXPECT_NEAR(x, 1920.0 / 530, 1e-12);
    // A failure is kept as well: the block put back is not read again.
    SetMonitorConnectorRoot(dir.path());
    EXPECT_FALSE(GetMonitorPixelsPerMm(x, y));
    ASSERT_TRUE(QFile::copy(Root("monitor") + QStringLiteral("/card0-HDMI-A-1/edid"),
                            card + QStringLiteral("/edid")));
    EXPECT_FALSE(GetMonitorPixelsPerMm(x, y));

    // Without a size from any monitor: the desktop's screen, 4 pixels a
    // millimetre; a target 100 wide is then 25 mm of a sample.
    SizedDesktop desktop;
    ZuSetDesktop(&desktop);
    // Needed after installing the desktop: the failure is still cached, and until it is dropped
    // the desktop is never asked.
    SetMonitorConnectorRoot(Root("projector"));
    ASSERT_TRUE(GetMonitorPixelsPerMm(x, y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
    // Declared before the context that draws on it, so it is destroyed after it.
    QImage image(200, 200, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, 254);
    CLineSymbol symbol;
    symbol.BeginSample(dc.get(), 0, 0, 100, 60, 1.0, nullptr);
    EXPECT_NEAR(symbol.GetSampleView().x1 - symbol.GetSampleView().x0, 25, 1e-12);
    EXPECT_NEAR(symbol.SampleMmToPixels(1), 4, 1e-12);
    // Neither: the context's own millimetre (254 dpi: ten pixels).
    desktop.known = false;
    // The cached 4 pixels per millimetre would hide the change in the desktop, so the cache is
    // emptied first.
    SetMonitorConnectorRoot(Root("projector"));
    EXPECT_FALSE(GetMonitorPixelsPerMm(x, y));
    // The sample is begun again under the new conditions. 254 dots per inch over 25.4 mm make the
    // expected 10.
    symbol.BeginSample(dc.get(), 0, 0, 100, 60, 1.0, nullptr);
    EXPECT_NEAR(symbol.SampleMmToPixels(1), 10, 1e-12);
    // A desktop that answers a zero size is no answer either.
    desktop.known = true;
    desktop.size.widthMm = 0;
    // With an empty root no monitor is listed, which leaves the desktop as the only source. Its
    // width of 0 must be refused rather than divided by.
    SetMonitorConnectorRoot(QString());
    EXPECT_FALSE(GetMonitorPixelsPerMm(x, y));
}

}  // namespace
