/*
 * Drives the replay dialog without waiting for real time: the tests stop its timers and call the
 * timer handlers themselves, so the counts per tick are exact. The fixture supplies a temporary
 * profile, a generated log and a fake host that records redraws and messages. Settings such as the
 * frame prefix must be written before a dialog is made, because its constructor reads them.
 */
#include "app/nav/ais_test_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <functional>
#include <memory>

#include "app/nav/testing/fake_nav_host.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_edits.h"

namespace {

const QString kSection = QStringLiteral("AisTestDlg");

// Appends the NMEA checksum: the XOR of the characters after the leading "!", as two upper-case
// hex digits, so 5 becomes "05".
QByteArray WithChecksum(const QByteArray& body)
{
    unsigned sum = 0;
    for (char c : body.mid(1)) sum ^= static_cast<unsigned char>(c);
    return body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Points the profile into the temporary folder, so the paths and placements the dialog
        // writes don't reach the user's settings.
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        // 100 position reports of one target and a line of noise every ten.
        QFile f(dir_.path() + QStringLiteral("/ais.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray report = "!AIVDM,1,1,,A,16K29h@P1sawfHPDD381hiJt0000,0*36";
        for (int i = 0; i < 100; ++i) {
            f.write(report + "\r\n");
            if (i % 10 == 9) f.write("noise\r\n");
        }
        log_ = f.fileName();
        // OnFrameTimer does nothing visible without a chart, and a null view would not be saved.
        host_.chart = true;
        host_.view = QImage(32, 24, QImage::Format_RGB32);
        host_.view.fill(Qt::blue);
    }
    void TearDown() override { ZuProfile::SetFileName(); }

    // Calls OnInitDialog directly instead of showing the dialog. The frame timer is stopped
    // because a real tick would reset the decoded count under test. The dialog is never closed
    // through done(), so its destructor does the teardown.
    std::unique_ptr<CAisTestDlg> Make()
    {
        auto dlg = std::make_unique<CAisTestDlg>();
        dlg->OnInitDialog();
        dlg->FrameTimer().stop();
        return dlg;
    }

    QTemporaryDir dir_;
    QString log_;
    FakeNavHost host_;
};

TEST_F(ReplayTest, PlaysSixMessagesATickAndSavesFrames)
{
    // The trailing slash matters, because the number is appended straight to the prefix.
    const QString frames = dir_.path() + QStringLiteral("/frames/");
    ASSERT_TRUE(QDir().mkpath(frames));
    ZuProfile::WriteString(kSection, QStringLiteral("PNGDIR"), frames);
    auto dlg = Make();
    EXPECT_EQ(dlg->Table().GetMaxAge(), 30);
    EXPECT_FALSE(dlg->StartButton()->isEnabled());
    dlg->PathEdit()->setText(log_);
    EXPECT_TRUE(dlg->StartButton()->isEnabled());
    EXPECT_FALSE(dlg->PauseButton()->isEnabled());
    EXPECT_FALSE(dlg->StopButton()->isEnabled());

    dlg->OnStart();
    ASSERT_EQ(dlg->GetState(), CAisTestDlg::kPlaying);
    EXPECT_TRUE(dlg->PlayTimer().isActive());
    EXPECT_EQ(ZuProfile::GetString(kSection, QStringLiteral("FromLogFile"), QString()), log_);
    dlg->PlayTimer().stop();
    int ticks = 0;
    // The limit of 100 ticks keeps a replay that never stops from hanging the test.
    while (dlg->GetState() == CAisTestDlg::kPlaying && ticks < 100) {
        dlg->OnPlayTimer();
        ++ticks;
        EXPECT_LE(dlg->DecodedCount(), 6 * ticks);
        // This resets the count after 60 messages and makes frame 1; the 40 left over make frame 2
        // after the loop.
        if (ticks % 10 == 0) dlg->OnFrameTimer();  // a second of play
    }
    // 100 messages at six a tick: the 17th tick takes the last four and finds the end.
    EXPECT_EQ(ticks, 17);
    EXPECT_EQ(dlg->GetState(), CAisTestDlg::kStopped);
    EXPECT_EQ(dlg->Progress()->value(), 0);
    dlg->OnFrameTimer();
    dlg->OnFrameTimer();  // nothing decoded: no frame
    EXPECT_EQ(dlg->FrameNumber(), 2);
    // Checked while the dialog is alive, since its teardown asks for one more redraw, with 0.
    EXPECT_EQ(host_.redraws, (std::vector<int>{1, 1}));
    EXPECT_TRUE(QFile::exists(frames + QStringLiteral("00001.png")));
    EXPECT_TRUE(QFile::exists(frames + QStringLiteral("00002.png")));
    EXPECT_FALSE(QFile::exists(frames + QStringLiteral("00003.png")));
    EXPECT_EQ(QImage(frames + QStringLiteral("00001.png")).size(), QSize(32, 24));
    EXPECT_NE(dlg->Table().Find(431000001), nullptr);
}

TEST_F(ReplayTest, PauseHoldsThePlace)
{
    auto dlg = Make();
    dlg->PathEdit()->setText(log_);
    dlg->OnStart();
    dlg->PlayTimer().stop();
    dlg->OnPlayTimer();
    // Six reports of 49 bytes in a log of 4970 give 5 percent; twelve reports and one noise line
    // give 11.
    const int progress = dlg->Progress()->value();
    EXPECT_GT(progress, 0);
    dlg->OnPause();
    EXPECT_EQ(dlg->GetState(), CAisTestDlg::kPaused);
    EXPECT_TRUE(dlg->StartButton()->isEnabled());
    EXPECT_FALSE(dlg->PauseButton()->isEnabled());
    // A tick while paused must read nothing, so the count stays at 6.
    dlg->OnPlayTimer();
    EXPECT_EQ(dlg->DecodedCount(), 6);
    dlg->OnStart();
    EXPECT_EQ(dlg->GetState(), CAisTestDlg::kPlaying);
    dlg->OnPlayTimer();
    EXPECT_EQ(dlg->DecodedCount(), 12);
    EXPECT_GT(dlg->Progress()->value(), progress);
    dlg->OnStop();
    EXPECT_EQ(dlg->GetState(), CAisTestDlg::kStopped);
    EXPECT_FALSE(dlg->StopButton()->isEnabled());
    // No frame prefix: nothing is saved.
    dlg->OnFrameTimer();
    // The frame is counted although no file is written.
    EXPECT_EQ(dlg->FrameNumber(), 1);
    EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("*.png")}).isEmpty());
}

TEST_F(ReplayTest, MissingFileAndFramePaths)
{
    auto dlg = Make();
    const QString missing = dir_.path() + QStringLiteral("/none.log");
    dlg->PathEdit()->setText(missing);
    dlg->OnStart();
    EXPECT_EQ(dlg->GetState(), CAisTestDlg::kStopped);
    ASSERT_EQ(host_.messages.size(), 1);
    EXPECT_EQ(host_.messages[0], missing + QStringLiteral(" を開くことができませんでした"));

    ZuProfile::WriteString(kSection, QStringLiteral("PNGDIR"), QStringLiteral("/tmp/f-"));
    // Never initialised, so it doesn't take the place of dlg as the current replay; its
    // constructor has already read the prefix.
    CAisTestDlg other;
    EXPECT_EQ(other.FramePath(7), QStringLiteral("/tmp/f-00007.png"));
}

TEST_F(ReplayTest, LongAndDamagedLinesAreSkipped)
{
    QFile f(log_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With the line end these are 9001 characters, read in pieces of 3999, 3999 and 1003.
    f.write(QByteArray(9000, '!') + "\n");
    // The payload is one character short, 27 instead of 28. Its checksum is right, so the line has
    // to be refused for its length.
    f.write(WithChecksum("!AIVDM,1,1,,A,16K29h@P1sawfHPDD381hiJt000,0") + "\n");
    // The leading zero byte makes the line an empty C string for the decoder.
    f.write(QByteArray("\x00\xff\x01", 3) + "\n");
    f.write("!AIVDM,1,1,,A,16K29h@P1sawfHPDD381hiJt0000,0*36");  // no line end
    f.close();
    auto dlg = Make();
    dlg->PathEdit()->setText(log_);
    dlg->OnStart();
    dlg->PlayTimer().stop();
    // The six reads fit into one tick, which then finds the end, so the loop normally runs once.
    for (int i = 0; i < 3 && dlg->GetState() == CAisTestDlg::kPlaying; ++i) dlg->OnPlayTimer();
    EXPECT_EQ(dlg->GetState(), CAisTestDlg::kStopped);
    EXPECT_EQ(dlg->DecodedCount(), 1);
}

}  // namespace
