/*
 * Starts and ends the application with real widgets and checks what start-up installs and what
 * exit takes away again: main frame, document, speech, Qt translations, program parts, datum grid,
 * keys and drive roots. The tests that start it first hand over a fake voice and a stub data
 * loader, then call InitInstance, and end with ExitInstance. Much of the state checked is
 * process-wide, so the order of the final checks and the resets by hand matter to the tests that
 * follow.
 */
#include "app/shell/kiv2_app.h"

#include <QApplication>
#include <QtCore/QFile>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/layer_server_confirm.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/testing/fake_navigation.h"
#include "app/shell/shell_bars.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/shell/testing/shell_sandbox.h"
#include "engine/base/coord_info.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_format_keys.h"
#include "engine/geo/tky2jgd.h"
#include "platform/core/win_path.h"
#include "util/core/zu_profile.h"
#include "platform/ui/testing/widget_environment.h"
#include "util/core/zu_long_work.h"

namespace {

// The variable exists to make the call run during static initialisation, before the tests start.
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment("kiv_app_shell_test"));

}  // namespace

TEST(CKiv2AppTest, DisplayAvailability)
{
    // In these cases one non-empty text out of the three is enough; three empty ones mean there is
    // no display.
    struct Case {
        const char* qpa;
        const char* display;
        const char* wayland;
        bool expected;
    };
    const Case cases[] = {
        {"", "", "", false},
        {"", ":0", "", true},
        {"", "", "wayland-0", true},
        {"offscreen", "", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKiv2App::DisplayAvailable(QString::fromUtf8(c.qpa), QString::fromUtf8(c.display),
                                             QString::fromUtf8(c.wayland)),
                  c.expected)
            << c.qpa << "|" << c.display << "|" << c.wayland;
    }
}

TEST(CKiv2AppTest, StartsWithVisibleMainFrameAndEndsCleanly)
{
    // Widgets cannot be constructed without a QApplication, so the test stops here if the
    // environment has not made one.
    ASSERT_NE(QApplication::instance(), nullptr);
    EXPECT_EQ(GetKiv2App(), nullptr);
    const ShellSandbox sandbox;
    {
        // The inner block destroys the application before the last check, which expects the global
        // pointer to be cleared with the object.
        CKiv2App app;
        EXPECT_EQ(GetKiv2App(), &app);
        EXPECT_EQ(GetMainFrame(), nullptr);
        EXPECT_EQ(GetActiveDoc(), nullptr);
        EXPECT_EQ(GetActiveView(), nullptr);
        // A voice of our own: the test never reaches the desktop's.
        auto log = std::make_shared<FakeSpeechLog>();
        // The voice is given away to the application; the shared log is what lets the test still
        // read the spoken texts.
        app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(log));
        EXPECT_EQ(app.GetDocExtension(), QStringLiteral(".kiv"));
        // Answers with a fixed 1 in place of real loading. It has to be in place before
        // InitInstance.
        app.SetSystemDataLoader([](const QStringList&) { return 1; });
        ASSERT_TRUE(app.InitInstance());
        // The process was wired before the frame came up.
        EXPECT_NE(ZuGetWaitUi(), nullptr);
        EXPECT_EQ(QemFileHeader(1).texts[0], QStringLiteral("KIV2"));
        EXPECT_EQ(GetDistanceEllipsoid(), 1);
        ASSERT_NE(app.GetMainFrame(), nullptr);
        EXPECT_EQ(GetMainFrame(), app.GetMainFrame());
        EXPECT_TRUE(app.GetMainFrame()->isVisible());
        EXPECT_EQ(app.GetMainFrame()->windowTitle(), GetProductName());
        // The empty document, with no project attached yet.
        ASSERT_NE(GetActiveDoc(), nullptr);
        EXPECT_FALSE(GetActiveDoc()->IsReady());
        EXPECT_TRUE(app.HasSpeech());
        EXPECT_EQ(app.Speak(QStringLiteral("テスト"), 0), 1);
        EXPECT_EQ(log->texts, QStringList{QStringLiteral("テスト")});
        // Exit takes down the frame, the wait display and the speech while the application object
        // itself is still alive, so the getters can be asked afterwards.
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(app.GetMainFrame(), nullptr);
        EXPECT_EQ(GetMainFrame(), nullptr);
        EXPECT_EQ(ZuGetWaitUi(), nullptr);
        EXPECT_FALSE(app.HasSpeech());
    }
    EXPECT_EQ(GetKiv2App(), nullptr);
}

TEST(CKiv2AppTest, StandardButtonsSpeakJapaneseWhileTheProgramRuns)
{
    const ShellSandbox sandbox;
    // Builds a new box on each call, so the texts reflect the translators installed at that moment
    // and not those of an earlier box.
    auto yesText = [] {
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        return QStringList{box.button(QDialogButtonBox::Yes)->text(),
                           box.button(QDialogButtonBox::No)->text(),
                           box.button(QDialogButtonBox::Cancel)->text()};
    };
    // Recorded rather than written out, because the untranslated texts depend on the platform and
    // not on this program.
    const QStringList before = yesText();
    {
        CKiv2App app;
        app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
        app.SetSystemDataLoader([](const QStringList&) { return 1; });
        ASSERT_TRUE(app.InitInstance());
        // Qt's own Japanese (package qt6-translations-l10n), not ours.
        EXPECT_EQ(yesText(), (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"),
                                          QStringLiteral("キャンセル")}));
        // A folder without Qt's translations installs nothing.
        EXPECT_FALSE(app.InstallQtTranslations(sandbox.Root()));
        // The failed attempt has also taken out the translations that were active: the buttons are
        // back to their texts from before the start.
        EXPECT_EQ(yesText(), before);
        // Installed once more so that the final check has something to prove, namely that ending
        // the application removes it.
        EXPECT_TRUE(app.InstallQtTranslations());
        app.ExitInstance();
    }
    EXPECT_EQ(yesText(), before);
}

TEST(CKiv2AppTest, MainFrameIsFoundOnlyOnceItIsAWindow)
{
    // There is no application object in this test, so the frame must be found as a window and not
    // through the application.
    CMainFrame frame;
    EXPECT_EQ(GetMainFrame(), nullptr);  // no window yet
    frame.show();
    EXPECT_EQ(GetMainFrame(), &frame);
}

namespace {

// Does nothing when used; its own type is what lets a dynamic_cast tell that the view's compass
// came from the installed factory.
class PartsCompass : public CompassBar {
public:
    void SetView(CKiv2View*) override {}
    void SetHeading(double) override {}
    void Draw(CDC*, const RECT&, int) override {}
};

// An inert tool, recognised by its address: the test compares the view's active tool with the one
// instance it made.
class PartsTool : public ViewTool {
public:
    void BeforePaint(CKiv2View*) override {}
    void AfterPaint(CKiv2View*) override {}
};

}  // namespace

TEST(CKiv2AppTest, ProgramPartsAreInstalledAtStartAndRemovedAtExit)
{
    const ShellSandbox sandbox;
    // These live outside the block that holds the application, so the lambdas can write to them
    // while it runs and the count can be checked once more after it is gone.
    int registrations = 0;
    std::vector<UINT> tools;
    PartsTool tool;
    const CKiv2View* asked = nullptr;
    {
        CKiv2App app;
        app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
        app.SetSystemDataLoader([](const QStringList&) { return 1; });
        ProgramParts parts;
        parts.registerTools = [&] { ++registrations; };
        parts.makeCompass = [] { return std::make_unique<PartsCompass>(); };
        // Notes which view asked, so the test can tell that the lookup was made for the frame's
        // own view.
        parts.findTool = [&](const CKiv2View& view) -> ViewTool* {
            asked = &view;
            return &tool;
        };
        QString navFolder;
        parts.makeNavigation = [&](const QString& folder) -> std::unique_ptr<DocNavigation> {
            navFolder = folder;
            return std::make_unique<FakeNavigation>();
        };
        parts.makeGpsSources = [] {
            return std::unique_ptr<GpsSources>(
                std::make_unique<FakeGpsSources>(std::make_shared<FakeGpsLog>()));
        };
        parts.showNavTool = [&](UINT id) { tools.push_back(id); };
        // Handed over before InitInstance, since the frame, its view and the document are made
        // there and pick up their parts then.
        app.SetProgramParts(std::move(parts));
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(registrations, 1);
        // The GPS monitor bar has the program's sources; the navigation
        // tools open through the application's commands.
        ASSERT_NE(app.GetMainFrame()->GetToolDialogBar1(), nullptr);
        EXPECT_NE(dynamic_cast<FakeGpsSources*>(app.GetMainFrame()->GetToolDialogBar1()->GetSources()),
                  nullptr);
        for (UINT id : {CKiv2App::kShowAisMonitor, CKiv2App::kShowAisLogReplay, CKiv2App::kShowGpsSimulator})
            app.GetMainFrame()->SendCommand(id);
        // The identifiers arrive in the order in which the commands were sent, one call for each.
        EXPECT_EQ(tools, (std::vector<UINT>{40905, 40906, 40910}));
        // The document got its navigation stores for the data folder, and
        // unlisted layer servers are asked about.
        EXPECT_EQ(navFolder, GetDataFolder());
        ASSERT_NE(GetActiveDoc(), nullptr);
        EXPECT_NE(dynamic_cast<FakeNavigation*>(GetActiveDoc()->GetNavigation()), nullptr);
        EXPECT_NE(dynamic_cast<ShellLayerServer*>(GetLayerServices().server), nullptr);
        CKiv2View* view = app.GetMainFrame()->GetActiveView();
        ASSERT_NE(view, nullptr);
        // The frame's view was made with the program's compass.
        EXPECT_NE(dynamic_cast<PartsCompass*>(view->GetCompass()), nullptr);
        EXPECT_EQ(view->GetActiveTool(), &tool);
        EXPECT_EQ(asked, view);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(GetLayerServices().server, nullptr);
    // A view and a bar made directly after exit get no compass, tool or sources, which shows that
    // the installed factories were removed and not just the objects they had made.
    CKiv2View later;
    EXPECT_EQ(later.GetCompass(), nullptr);
    EXPECT_EQ(later.GetActiveTool(), nullptr);
    EXPECT_EQ(CToolDialogBar1().GetSources(), nullptr);
    EXPECT_EQ(registrations, 1);
}

// The datum grid joins Tokyo-datum and JGD2000 frames: a grid of uniform
// shifts (+11.6" north, -11.8" east, about what the real grid gives in
// Tokyo) moves a Tokyo point by exactly that; without a grid the frames
// only re-project.
TEST(CKiv2AppTest, DatumGridShiftsBetweenTokyoAndJgdFrames)
{
    ShellSandbox sandbox;
    // Takes the default record and changes just the coordinate type and the datum flag, where 0
    // stands for Tokyo and 1 for JGD2000, so the two frames differ in nothing else.
    auto frame = [](int jgd) {
        CoordInfo f;
        CoordInfoRecord r = f.Rec();
        r.Type = CoordInfo::kDegree;
        r.JGD = static_cast<uint8_t>(jgd);
        f.SetRecord(r);
        return f;
    };
    CoordInfo tokyo = frame(0), jgd = frame(1);
    const _FPOINT in[1] = {{139.7525, 35.6825, 0}};
    _FPOINT out[1];
    // The shifter is process-wide; the first half of the test needs a start without one, whatever
    // ran before.
    SetDatumShifter(nullptr);
    EXPECT_FALSE(CKiv2App::InstallDatumShifter(sandbox.Root() + QStringLiteral("no-such.par")));
    ASSERT_EQ(TransformPoints(tokyo, in, jgd, out, 1), 1);
    EXPECT_EQ(out[0].x, in[0].x);

    const QString par = sandbox.Root() + QStringLiteral("TKY2JGD.par");
    {
        // The block closes the file, which flushes the buffered rows to disk before the shifter is
        // installed from it.
        QFile file(par);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("JGD2000-TokyoDatum Ver.2.1.1\r\nMeshCode   dB(sec)   dL(sec)\r\n");
        MeshCodeParts sw;
        // Eight-digit codes name meshes of 45 seconds east-west by 30 seconds north-south. Four by
        // four of them from the one holding 139.74, 35.67 cover 139.7375 to 139.7875 and 35.6667
        // to 35.7. The test point 139.7525, 35.6825 falls in the second column and second row, so
        // it has neighbours on each side to interpolate from.
        MeshCodeParts::FromLonLat(139.74, 35.67, sw);
        MeshCodeParts rowStart = sw;
        for (int j = 0; j < 4; ++j) {
            MeshCodeParts at = rowStart;
            for (int i = 0; i < 4; ++i) {
                // Columns are of fixed width: 8 characters of code, then 10 for each shift with
                // five decimals, so 11.6 is written with two leading blanks as 11.60000 and -11.8
                // with one.
                file.write(QStringLiteral("%1%2%3\r\n")
                               .arg(at.Code(), 8)
                               .arg(11.6, 10, 'f', 5)
                               .arg(-11.8, 10, 'f', 5)
                               .toLatin1());
                at.StepEast();
            }
            // The walk east was made on a copy, so this steps north from the row's first mesh and
            // not from its eastern end.
            rowStart.StepNorth();
        }
        file.write("\x1a\r\n");
    }
    Convert2000::ClearFailure();
    ASSERT_TRUE(CKiv2App::InstallDatumShifter(par));
    ASSERT_EQ(TransformPoints(tokyo, in, jgd, out, 1), 1);
    // The shifts are in seconds, hence the 3600: 11.6 seconds are about 0.0032222 degrees, so
    // latitude 35.6825 becomes about 35.6857222.
    EXPECT_NEAR(out[0].y, in[0].y + 11.6 / 3600, 1e-9);
    EXPECT_NEAR(out[0].x, in[0].x - 11.8 / 3600, 1e-9);
    // And back.
    _FPOINT back[1];
    ASSERT_EQ(TransformPoints(jgd, out, tokyo, back, 1), 1);
    // The way back gets a wider tolerance than the way out; 1e-8 degrees is still only about a
    // millimetre on the ground.
    EXPECT_NEAR(back[0].x, in[0].x, 1e-8);
    EXPECT_NEAR(back[0].y, in[0].y, 1e-8);
    // Left installed, the grid would shift coordinates in later tests of this process.
    SetDatumShifter(nullptr);
}

// The files' scrambling keys come from the installation's settings (their
// built-in defaults otherwise), stored drive letters from the user's.
TEST(CKiv2AppTest, StoredKeysAndDriveRoots)
{
    ShellSandbox sandbox;
    // One key is stored and the others are not, so the checks below show that the fallback to a
    // default is made for each key by itself.
    ZuProfile::WriteString(QStringLiteral("Keys"), QStringLiteral("Current"), QStringLiteral("ABCDEFGHIJK"));
    const QString root = sandbox.Root() + QStringLiteral("drive-d");
    ZuProfile::WriteString(QStringLiteral("DriveRoots"), QStringLiteral("D"), root);
    CKiv2App::ApplyStoredKeysAndDrives();
    EXPECT_EQ(QemGetFormatKey(QemFormatKey::Current), QByteArray("ABCDEFGHIJK"));
    EXPECT_EQ(QemGetFormatKey(QemFormatKey::Generation6), QemDefaultFormatKey(QemFormatKey::Generation6));
    EXPECT_EQ(NativePath::DriveRoot(u'D'), root);
    EXPECT_TRUE(NativePath::DriveRoot(u'E').isEmpty());
    // Keys and drive roots are process-wide and would outlast the sandbox's settings, so both are
    // put back by hand.
    QemSetFormatKey(QemFormatKey::Current, QByteArray());
    NativePath::SetDriveRoot(u'D', QString());
    EXPECT_EQ(QemGetFormatKey(QemFormatKey::Current), QemDefaultFormatKey(QemFormatKey::Current));
}

// Texts the print dialog shows in English although Qt's Japanese is installed.
QStringList EnglishTextsOfThePrintDialog()
{
    QPrinter printer;
    QPrintDialog dialog(&printer);
    // The dialog is never shown; polishing it does the styling that would otherwise wait for the
    // first show.
    dialog.ensurePolished();
    QStringList texts;
    auto add = [&](const QString& text) {
        // Mnemonic marks are dropped before judging. A text counts as English when it has ASCII
        // letters and nothing beyond ASCII: "Copies" is reported, "はい(Y)" is not because it mixes
        // both, and "100%" is not because it has no letter.
        const QString plain = QString(text).remove(u'&');
        bool latin = false, other = false;
        for (const QChar c : plain) {
            if (c.unicode() >= 0x80)
                other = true;
            else if (c.isLetter())
                latin = true;
        }
        if (latin && !other) texts << plain;
    };
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) add(b->text());
    for (QLabel* l : dialog.findChildren<QLabel*>()) add(l->text());
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) add(g->title());
    // Tab captions are not child labels or buttons with a text of their own, so they are read by
    // index from the tab widget.
    for (QTabWidget* t : dialog.findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
    return texts;
}

TEST(CKiv2AppTest, ThePrintDialogSpeaksJapaneseWhereQtLeavesItEnglish)
{
    CKiv2App app;
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
    app.SetSystemDataLoader([](const QStringList&) { return 1; });
    ASSERT_TRUE(app.InitInstance());
    // Collected while the application runs, because the translations are gone after exit.
    const QStringList english = EnglishTextsOfThePrintDialog();
    // Names that are names in any language.
    QStringList words;
    for (const QString& t : english)
        if (t != QStringLiteral("PDF") && t != QStringLiteral("CUPS")) words << t;
    EXPECT_TRUE(words.isEmpty()) << words.join(u" | ").toStdString();
    app.ExitInstance();
}
