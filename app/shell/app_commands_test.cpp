/*
 * Runs the shell application through start-up, commands, help, documents, settings and exit in a
 * sandbox, with fakes in place of the voice, projects and documents. Start() hands the fakes to
 * the application before InitInstance, and tests of a failing start do those steps by hand. The
 * fake factory and its projects write into one shared ProjectLog, which the fixture also holds, so
 * a save made during ExitInstance can still be checked once the application is gone. Settings
 * written by one CKiv2App are read by the next one within the same test, which is how restarts are
 * played.
 */
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QMessageBox>
#include <gtest/gtest.h>

#include "app/shell/admin_commands.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "app/shell/shell_project.h"
#include "app/shell/single_instance.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/shell/testing/shell_sandbox.h"
#include "platform/ui/command_map.h"
#include "platform/ui/testing/url_catcher.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_recent_file_list.h"
#include "util/ui/zu_track.h"

namespace {

// Projects in memory: the "binary form" is the title's UTF-8 bytes.
struct ProjectLog {
    // Paths in the order they were written; a SaveAs that cannot open its file adds nothing.
    std::vector<QString> saved;
    int systemSets = 0;
    // Kept as a bare address to compare, never to call through, so it may outlast the project it
    // came from.
    void* system = nullptr;
};

class FakeProject : public ShellProject {
public:
    FakeProject(std::shared_ptr<ProjectLog> log, QString title)
        : log_(std::move(log)), title_(std::move(title))
    {
    }
    int32_t GetId() const override { return id; }
    bool IsModified() const override { return modified; }
    QString GetPathName() const override { return path_; }
    void SetPathName(const QString& path) override { path_ = path; }
    void SetTitle(const QString& title) override { title_ = title; }
    // Writes the title as it is, without the "PRJ:" mark that FakeFactory::Read requires. A test
    // that wants the file to read back puts the mark in the title: "PRJ:mine" is saved and comes
    // back as "mine". Returns 0 and logs nothing when the file cannot be opened.
    int SaveAs(const QString& path) override
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(title_.toUtf8());
        log_->saved.push_back(path);
        return 1;
    }
    // Keyed by pane number, so a later value for the same pane replaces the earlier one.
    void SetStatusBarContent(int number, int value) override { panes[number] = value; }

    // The document lookup test counts on this number: 7 finds the document, 8 does not.
    int32_t id = 7;
    bool modified = false;
    std::map<int, int> panes;
    const QString& Title() const { return title_; }

private:
    std::shared_ptr<ProjectLog> log_;
    QString title_;
    QString path_;
};

class FakeFactory : public ShellProjectFactory {
public:
    explicit FakeFactory(std::shared_ptr<ProjectLog> log) : log_(std::move(log)) {}
    std::unique_ptr<ShellProject> Read(const QByteArray& bytes) override
    {
        // The mark is four bytes long, which is why mid(4) below yields the title; "PRJ:" alone
        // gives a project with an empty title.
        if (!bytes.startsWith("PRJ:")) return nullptr;  // a damaged file does not read
        return std::make_unique<FakeProject>(log_, QString::fromUtf8(bytes.mid(4)));
    }
    std::unique_ptr<ShellProject> CreateEmpty() override
    {
        return std::make_unique<FakeProject>(log_, QString());
    }
    void SetSystemProject(ShellProject* project) override
    {
        ++log_->systemSets;
        log_->system = project;
    }

private:
    std::shared_ptr<ProjectLog> log_;
};

class FakeDocument : public ShellDocument {
public:
    // The result is only an identity to compare with what the application returns. No CKiv2Doc
    // stands behind it, so nothing may call a member through it.
    CKiv2Doc* Document() override { return reinterpret_cast<CKiv2Doc*>(this); }
    ShellProject* GetProject() override { return project; }
    bool IsNightMode() const override { return night; }
    void OnNightMode(const QStringList&) override
    {
        // Toggles instead of setting, so two calls would leave the look unchanged; nightCalls
        // tells that case from no call at all.
        night = !night;
        ++nightCalls;
    }
    // Borrowed: the test owns the project and keeps it alive while the document is active.
    ShellProject* project = nullptr;
    bool night = false;
    int nightCalls = 0;
};

// Must be called before the code that opens the box, because a modal box holds its caller until it
// is answered. The zero timer fires inside the box's own event loop and clicks the button there.
// If no modal widget shows up within five seconds, or it is not a message box with that button,
// nothing is clicked.
void AnswerBoxes(QMessageBox::StandardButton button)
{
    QTimer::singleShot(0, [button] {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; }, 5000);
        if (auto* box = qobject_cast<QMessageBox*>(w))
            if (QAbstractButton* b = box->button(button)) b->click();
    });
}

class AppTest : public ::testing::Test {
protected:
    // An application started as the program starts, with a fake voice.
    void Start(CKiv2App& app, bool ownLoader = false)
    {
        // Voice, factory and loader have to be set before InitInstance, which already loads the
        // data and sets up the system project. With ownLoader the loader set by the test
        // beforehand stays in place.
        app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
        app.SetProjectFactory(std::make_unique<FakeFactory>(log_));
        // The installed data set is another test's subject.
        if (!ownLoader) app.SetSystemDataLoader([](const QStringList&) { return 1; });
        // A failed ASSERT leaves only this helper, not the test that called it, so some tests
        // check the frame again before using it.
        ASSERT_TRUE(app.InitInstance());
    }

    // Declared before log_, so it is destroyed after it; an application that is local to a test
    // body goes before both.
    ShellSandbox sandbox_;
    std::shared_ptr<ProjectLog> log_ = std::make_shared<ProjectLog>();
};

class ToolWithKeys : public ZuTrack {
public:
    // Receives Windows virtual key codes, not Qt key values: F2 arrives as 0x71 and F5 as 0x74.
    // The return value tells the application whether the tool took the key.
    int OnFunctionKey(unsigned key) override
    {
        keys.push_back(key);
        return key == 0x71 ? 1 : 0;  // takes F2 only
    }
    std::vector<unsigned> keys;
};

}  // namespace

TEST_F(AppTest, ModeSwitchTogglesBarsAndKeepsBothLayoutsOverARestart)
{
    // Written before the application starts, so that the third bar stays hidden when navigation
    // mode shows the other two.
    ZuProfile::WriteInt(QStringLiteral("ToolWnd"), QStringLiteral("ToolWnd3"), 0);
    {
        CKiv2App app;
        Start(app);
        CMainFrame* frame = app.GetMainFrame();
        EXPECT_EQ(app.GetNaviMode(), 0);
        // The command flips the mode. The first run goes 0, 1, 0, 1 over three switches, and the
        // last value is the one the second run must find.
        EXPECT_EQ(app.RunAppCommand(CKiv2App::kModeSwitch, 1, {}), 1);
        EXPECT_EQ(app.GetNaviMode(), 1);
        EXPECT_TRUE(frame->GetToolDialogBar1()->isVisible());
        EXPECT_TRUE(frame->GetToolDialogBar2()->isVisible());
        EXPECT_FALSE(frame->GetToolDialogBar3()->isVisible());  // ToolWnd3 = 0
        EXPECT_FALSE(frame->menuBar()->isVisible());
        EXPECT_FALSE(frame->statusBar()->isVisible());
        EXPECT_EQ(frame->GetToolDialogBar1()->LastNaviMode(), 1);
        // Navigation mode's own layout: the position bar at the bottom.
        frame->addDockWidget(Qt::BottomDockWidgetArea, frame->GetToolDialogBar2());
        // Leaving navigation mode at night switches the night look off first.
        FakeDocument doc;
        doc.night = true;
        app.SetActiveDocument(&doc);
        // The switch itself has to call OnNightMode, exactly once, since a second call would bring
        // the night look back.
        EXPECT_EQ(app.RunAppCommand(CKiv2App::kModeSwitch, 1, {}), 1);
        EXPECT_EQ(doc.nightCalls, 1);
        EXPECT_FALSE(doc.night);
        EXPECT_EQ(app.GetNaviMode(), 0);
        EXPECT_TRUE(frame->menuBar()->isVisible());
        EXPECT_FALSE(frame->GetToolDialogBar1()->isVisible());
        // The menu item is checked in navigation mode only.
        QMenu menu;
        SetCommandId(menu.addAction(QStringLiteral("mode")), CKiv2App::kModeSwitch);
        // The check mark changes when the menu is updated through the frame's route, so the update
        // is repeated after the next mode switch below.
        UpdateMenuCommands(&menu, &frame->Route());
        EXPECT_FALSE(menu.actions()[0]->isChecked());
        // The document lives in this inner block and is destroyed before the application, so it is
        // detached here; the next switch also shows that the command works without a document.
        app.SetActiveDocument(nullptr);
        app.RunAppCommand(CKiv2App::kModeSwitch, 1, {});  // ends in navigation mode
        UpdateMenuCommands(&menu, &frame->Route());
        EXPECT_TRUE(menu.actions()[0]->isChecked());
        // The frame keeps the layout it closes with.
        AnswerBoxes(QMessageBox::Yes);
        EXPECT_TRUE(frame->close());
        app.ExitInstance();
    }
    // Read straight from the settings, before a second application exists that could write the
    // value itself.
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("Kiv2App"), QStringLiteral("NaviMode"), 0), 1);
    CKiv2App again;
    Start(again);
    CMainFrame* frame = again.GetMainFrame();
    EXPECT_EQ(again.GetNaviMode(), 1);
    // The bar was moved to the bottom in navigation mode during the first run, so that area must
    // have come from the stored layout.
    EXPECT_EQ(frame->dockWidgetArea(frame->GetToolDialogBar2()), Qt::BottomDockWidgetArea);
    again.RunAppCommand(CKiv2App::kModeSwitch, 1, {});
    // Back in mode 0 the same bar is on the right: moving it in one mode has not touched the
    // layout of the other.
    EXPECT_EQ(frame->dockWidgetArea(frame->GetToolDialogBar2()), Qt::RightDockWidgetArea);
    again.ExitInstance();
}

TEST_F(AppTest, CommandTableResults)
{
    CKiv2App app;
    int loads = 0;
    app.SetSystemDataLoader([&](const QStringList& args) {
        ++loads;
        // Start-up passes an argument and gets 1, which lets InitInstance go on, as 0 would end
        // it. A reload passes none and gets 5, a value that shows in the table below that 57600
        // and 40101 return the loader's result unchanged.
        return args.isEmpty() ? 5 : 1;  // the reload's own result comes back
    });
    // The second argument keeps the counting loader from being replaced by the fixture's own.
    Start(app, true);
    EXPECT_EQ(loads, 1);  // at start-up, with "Auto"
    const struct {
        UINT id;
        int result;
    } table[] = {{57600, 5}, {40101, 5}, {57601, 0}, {40102, 0}, {57606, 0}, {40110, 9}, {40300, 0}};
    for (const auto& t : table) {
        EXPECT_EQ(app.RunAppCommand(t.id, 1, {}), t.result) << t.id;
        // The last command and its result are recorded for commands that return 0 as well, not
        // just for successful ones.
        EXPECT_EQ(app.GetLastCommand(), int(t.id));
        EXPECT_EQ(app.GetLastResult(), t.result);
    }
    // Command 57664 opens a message box and would wait for the user, so the answer is queued
    // first.
    AnswerBoxes(QMessageBox::Ok);
    EXPECT_EQ(app.RunAppCommand(57664, 1, {}), 1);
    // Menu ids reach the application through the frame's route.
    EXPECT_TRUE(app.GetMainFrame()->SendCommand(40110));
    // SendCommand tells only whether the id was handled; the command's own result, 9, is read from
    // the application.
    EXPECT_EQ(app.GetLastResult(), 9);
    app.ExitInstance();
}

TEST_F(AppTest, StartUpEndsWhenTheDataLoadFails)
{
    CKiv2App app;
    // Start() is not used because it asserts success; here the loader's 0 must make InitInstance
    // return false.
    app.SetSystemDataLoader([](const QStringList&) { return 0; });
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
    EXPECT_FALSE(app.InitInstance());
    EXPECT_NE(app.GetMainFrame(), nullptr);  // it failed after the frame existed
    app.ExitInstance();
}

TEST_F(AppTest, HelpPagesByIdAndCommand)
{
    // The part of the id above the low 16 bits picks the page's letter and the low part gives five
    // digits: 0x10000 + 42401 becomes M42401.htm, 5 becomes U00005.htm, 0x20005 becomes
    // D00005.htm. With a low part of zero, 0x20000 returns 1 and names no page. Commands 3 and 11
    // give the index and are turned into 1, while command 2 stays 2 without a page.
    const struct {
        UINT id, command;
        const char* page;
        int ends;
        UINT command2;
    } cases[] = {
        {0x10000 + 42401, 1, "M42401.htm", 0, 1},
        {5, 1, "U00005.htm", 0, 1},
        {0x20005, 1, "D00005.htm", 0, 1},
        {0x20000, 1, "", 1, 1},
        {0x30000, 1, "", 0, 1},
        {0, 3, "Index.htm", 0, 1},
        {0, 11, "Index.htm", 0, 1},
        {9, 2, "", 0, 2},
    };
    for (const auto& c : cases) {
        // HelpPageName may rewrite the command through its reference, so it gets a copy and the
        // table keeps the input.
        UINT command = c.command;
        QString page;
        EXPECT_EQ(HelpPageName(c.id, command, page), c.ends) << c.id;
        EXPECT_EQ(page, QString::fromLatin1(c.page)) << c.id;
        EXPECT_EQ(command, c.command2) << c.id;
    }

    // A page file beside the program opens; a missing one posts the system help.
    QDir().mkpath(sandbox_.Program() + QStringLiteral("Help"));
    QFile page(sandbox_.Program() + QStringLiteral("Help/M42401.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    UrlCatcher catcher;
    // Sends file URLs to the catcher, so no viewer is launched. It stays in force for the manual
    // further down and is removed before the catcher goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QString name;
    EXPECT_EQ(ShowHelpPage(0x10000 + 42401, 1, &name), 1);
    EXPECT_EQ(name, QStringLiteral("M42401.htm"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_TRUE(catcher.opened[0].toLocalFile().endsWith(QStringLiteral("Help/M42401.htm")));

    CKiv2App app;
    Start(app);
    std::vector<UINT> posted;
    CommandMap help;
    help.On(CKiv2App::kSystemHelp, [&](UINT id) { posted.push_back(id); });
    // Points the route at a map holding only the help command, so whatever is posted ends up in
    // the list.
    app.GetMainFrame()->Route().SetTargets({&help});
    EXPECT_EQ(ShowHelpPage(7, 1), 0);
    // The system help is posted, not sent, so it arrives only when events are processed; without
    // this step the list would still be empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, std::vector<UINT>{CKiv2App::kSystemHelp});
    // The manual beside the program, before the help index.
    QFile manual(sandbox_.Program() + QStringLiteral("kiv_app_shell_test.pdf"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    // Cleared so that the count of one below speaks for the manual alone and not for the help page
    // opened earlier.
    catcher.opened.clear();
    EXPECT_EQ(app.RunAppCommand(CKiv2App::kOpenManual, 1, {}), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_TRUE(catcher.opened[0].toLocalFile().endsWith(QStringLiteral(".pdf")));
    app.ExitInstance();
}

TEST_F(AppTest, DocumentsRecentFilesAndTheTemplate)
{
    CKiv2App app;
    Start(app);
    std::vector<QString> opened;
    FakeDocument doc;
    // Logs a path before refusing it, which separates a path the document turned down from one the
    // application never offered.
    app.GetDocTemplate()->SetOpener([&](const QString& path) -> ShellDocument* {
        opened.push_back(path);
        return path == u"@ATTACH-KIV" ? &doc : nullptr;  // the document takes only that
    });
    // The upper-case extension is deliberate input: the file must still be offered to the opener.
    const QString kiv = sandbox_.Root() + QStringLiteral("chart.KIV");
    const QString qem = sandbox_.Root() + QStringLiteral("chart.qem");
    for (const QString& f : {kiv, qem}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(app.OpenDocumentFile(QStringLiteral("@ATTACH-KIV")), &doc);
    EXPECT_EQ(app.OpenDocumentFile(sandbox_.Root() + QStringLiteral("missing.kiv")), nullptr);
    EXPECT_EQ(app.OpenDocumentFile(qem), nullptr);  // not without administrator mode
    EXPECT_EQ(app.OpenDocumentFile(kiv), nullptr);  // offered, refused by the document
    // Four calls, two offers: the missing file and the .qem file were stopped before the opener
    // was asked.
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("@ATTACH-KIV"), kiv}));

    // A recent file that does not open is dropped from the list.
    app.AddToRecentFileList(kiv);
    // An empty path must not take a place; had it been added at the front, recent[0] would no
    // longer be the chart.
    app.AddToRecentFileList(QString());
    const ZuRecentFileList& recent = *app.GetRecentFileList();
    EXPECT_EQ(recent[0], kiv);
    EXPECT_TRUE(recent[1].isEmpty());
    // The offset from kFirstRecentFile is the place in the list. Place 3 is empty, so the call
    // fails and leaves the list alone, while place 0 holds a path that the opener refuses and is
    // therefore removed.
    EXPECT_FALSE(app.OnOpenRecentFile(CKiv2App::kFirstRecentFile + 3));
    EXPECT_EQ(recent[0], kiv);
    EXPECT_FALSE(app.OnOpenRecentFile(CKiv2App::kFirstRecentFile));
    EXPECT_TRUE(recent[0].isEmpty());

    // The project id finds the active document.
    auto project = std::make_unique<FakeProject>(log_, QString());
    doc.project = project.get();
    app.SetActiveDocument(&doc);
    EXPECT_EQ(app.FindDocumentOfProject(7), doc.Document());
    EXPECT_EQ(app.FindDocumentOfProject(8), nullptr);
    // The document and its project are destroyed before the application, so they are detached
    // first.
    app.SetActiveDocument(nullptr);

    // Temporary files go at exit.
    const QString temp = sandbox_.Root() + QStringLiteral("t.tmp");
    QFile(temp).open(QIODevice::WriteOnly);
    app.AddTempFile(temp);
    // Added again because the failed open above dropped it; ExitInstance then has an entry to
    // store as FILE1.
    app.AddToRecentFileList(kiv);
    app.ExitInstance();
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(ZuProfile::GetString(QStringLiteral("RecentList"), QStringLiteral("FILE1"), QString()), kiv);
}

TEST_F(AppTest, SystemProjectComesFromBesideTheProgramAndGoesBackWhenChanged)
{
    {
        CKiv2App app;
        Start(app);
        // Neither file nor built-in one: an empty project with the panes 2, 4, 0.
        auto* project = static_cast<FakeProject*>(app.GetSystemProject());
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(log_->system, project);
        EXPECT_EQ(project->Title(), QStringLiteral("システムプロジェクト"));
        EXPECT_EQ(project->panes, (std::map<int, int>{{1, 2}, {2, 4}, {3, 0}}));
        EXPECT_TRUE(project->GetPathName().endsWith(QStringLiteral("/kiv_app_shell_test.kiv")));
        // The flag is what makes ExitInstance write the project; the title then becomes the file's
        // content, with the mark that the next start needs to read it.
        project->modified = true;
        project->SetTitle(QStringLiteral("PRJ:mine"));
        app.ExitInstance();
        // The factory must be told to let go of the system project at exit, so that it is not left
        // with the address of a destroyed one.
        EXPECT_EQ(log_->system, nullptr);
    }
    ASSERT_EQ(log_->saved.size(), 1u);
    // The written project is read at the next start.
    {
        QFile file(log_->saved[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    }
    CKiv2App app;
    Start(app);
    auto* project = static_cast<FakeProject*>(app.GetSystemProject());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Title(), QStringLiteral("mine"));
    app.ExitInstance();
    // The log spans both runs, so a count still at 1 means the second exit wrote nothing.
    EXPECT_EQ(log_->saved.size(), 1u);  // unchanged: not written again
}

TEST_F(AppTest, OneCopyAtATimeUnlessAdministrator)
{
    SingleInstanceGuard a(CKiv2App::InstanceName());
    SingleInstanceGuard b(CKiv2App::InstanceName());
    ASSERT_TRUE(a.Register());
    EXPECT_EQ(a.CountCopies(), 1);
    // Registering succeeds although another guard already holds the name; a guard does not refuse,
    // it only counts. The count includes the guard itself: 1 for a alone, 2 with b, and 1 again
    // after b's release.
    ASSERT_TRUE(b.Register());
    EXPECT_EQ(a.CountCopies(), 2);
    b.Release();
    EXPECT_EQ(a.CountCopies(), 1);
    // A copy that holds its place keeps a second one out, silently.
    CKiv2App app;
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
    EXPECT_FALSE(app.InitInstance());
    // No frame was made: this refusal comes earlier in start-up than a failed data load, which
    // leaves a frame behind.
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    app.ExitInstance();
    // The guard has to give up its place, or the next application would be kept out in the same
    // way.
    a.Release();
    CKiv2App next;
    Start(next);
    next.ExitInstance();
}

TEST_F(AppTest, KeysOfAnActiveMouseTool)
{
    CKiv2App app;
    // The application is not started here, as key handling depends on the active tool alone. Alt
    // gives true without a tool and false, on press and release, while one is active; an ordinary
    // key such as A still gives true.
    EXPECT_TRUE(app.PreTranslateMessage(QEvent::KeyPress, Qt::Key_Alt));
    EXPECT_FALSE(app.ProcessMessageFilter(Qt::Key_F2));
    auto owned = std::make_unique<ToolWithKeys>();
    ToolWithKeys* tool = owned.get();
    // Push takes the owner by reference to a base-class pointer, so the tool is moved into one
    // first; the raw pointer is kept to read the recorded keys.
    std::unique_ptr<ZuTrack> base(std::move(owned));
    ASSERT_TRUE(ZuTrack::Push(base));
    EXPECT_FALSE(app.PreTranslateMessage(QEvent::KeyPress, Qt::Key_Alt));
    EXPECT_FALSE(app.PreTranslateMessage(QEvent::KeyRelease, Qt::Key_Alt));
    EXPECT_TRUE(app.PreTranslateMessage(QEvent::KeyPress, Qt::Key_A));
    EXPECT_TRUE(app.ProcessMessageFilter(Qt::Key_F2));
    EXPECT_FALSE(app.ProcessMessageFilter(Qt::Key_F5));
    EXPECT_FALSE(app.ProcessMessageFilter(Qt::Key_Escape));
    // Escape returned false like F5 but is missing here, so it was never offered to the tool. The
    // F2 sent before the push is missing too.
    EXPECT_EQ(tool->keys, (std::vector<unsigned>{0x71, 0x74}));
    // The recorded keys are read before this, since the tool may be gone once it is popped and
    // flushed.
    ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
}

TEST_F(AppTest, SettingsGoToTheUsersStoreWhenTheFileCannotBeWritten)
{
    CKiv2App app;
    EXPECT_TRUE(app.ChooseSettingsStore());
    EXPECT_FALSE(app.UsesRegistryFallback());
    // Choosing the store leaves this value behind in the settings file, so reading 1 and not the
    // default 0 shows that the file was really written.
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("App"), QStringLiteral("InitInstance"), 0), 1);
    // Program folder and user folder both unusable: a file stands where the
    // user's folder would be made.
    ProgramFiles::SetFolders(sandbox_.Root() + QStringLiteral("nowhere/program/"),
                             sandbox_.Root() + QStringLiteral("nowhere/data/"));
    QFile blocker(sandbox_.Root() + QStringLiteral("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be created below a plain file, so the user's configuration folder fails as
    // well and only the fallback is left.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(sandbox_.Root() + QStringLiteral("blocked")));
    ZuProfile::SetFileName(QString());
    EXPECT_FALSE(app.ChooseSettingsStore());
    EXPECT_TRUE(app.UsesRegistryFallback());
    EXPECT_EQ(ZuProfile::GetFileName(), QStringLiteral("@Reg"));
}

namespace {

TEST_F(AppTest, AdministratorCommandsReachTheirToolsAndOtherIdsNothing)
{
    CKiv2App app;
    std::vector<UINT> tools;
    int exports = 0;
    ProgramParts parts;
    parts.showNavTool = [&](UINT id) { tools.push_back(id); };
    parts.exportAisText = [&] { ++exports; };
    app.SetProgramParts(std::move(parts));
    Start(app);
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    int choices = 0;
    // Both choosers count the question and return nothing, as if the user had cancelled. The
    // chooser is set for the whole program and refers to a local counter, so it is reset before
    // the test ends.
    SetAdminFileChooser({[&](BOOL, const QString&, const QString&, DWORD) {
                             ++choices;
                             return QString();
                         },
                         [&](const QString&, const QString&, DWORD) {
                             ++choices;
                             return QStringList();
                         }});
    // Each window tool decides for itself whether another use opens another
    // window (the monitor: one; the simulator: a new one each time).
    for (UINT id : {40905u, 40905u, 40910u, 40910u, 40906u}) EXPECT_TRUE(frame->SendCommand(id)) << id;
    EXPECT_EQ(tools, (std::vector<UINT>{40905, 40905, 40910, 40910, 40906}));
    frame->SendCommand(40904);
    EXPECT_EQ(exports, 1);
    // The file tools ask for their files (nothing chosen: nothing done);
    // saving the project elsewhere needs a chart project, which this
    // document lacks.
    for (UINT id : {40900u, 40901u, 40902u, 40912u, 40913u, 40914u}) frame->SendCommand(id);
    // Six commands but five questions: the one that saves the project stops before it asks for a
    // file.
    EXPECT_EQ(choices, 5);
    // Ids without a tool do nothing, and show disabled.
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("x"));
    auto enabled = [&](UINT id) {
        // Switched on before each update, so a disabled item can only come from this id's update
        // and not from the one before.
        item->setEnabled(true);
        CCmdUI ui;
        ui.id = id;
        ui.menu = &menu;
        ui.indexMax = 1;
        app.AppCommands().RunUpdate(ui);
        return item->isEnabled();
    };
    for (UINT id = 40915; id <= 40999; ++id) {
        frame->SendCommand(id);
        EXPECT_FALSE(enabled(id)) << id;
    }
    for (UINT id : {40903u, 40911u}) {
        frame->SendCommand(id);
        EXPECT_FALSE(enabled(id)) << id;
    }
    // The totals are the same as before the two loops, which shows that none of those ids reached
    // a tool, an export or a file question.
    EXPECT_EQ(tools.size(), 5u);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(choices, 5);
    for (UINT id : {40900u, 40904u, 40905u, 40907u, 40910u, 40913u}) EXPECT_TRUE(enabled(id)) << id;
    SetAdminFileChooser({});
    app.ExitInstance();
}

TEST_F(AppTest, FullScreenAndTheFrameBars)
{
    CKiv2App app;
    Start(app);
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->SendCommand(40907);
    EXPECT_TRUE(frame->IsFullScreen());
    frame->SendCommand(40907);
    EXPECT_FALSE(frame->IsFullScreen());
    frame->SendCommand(40908);
    EXPECT_TRUE(frame->AreFrameBarsVisible());
    // Out of full screen, navigation mode keeps the three bars hidden.
    app.ApplyModeLayout(1);
    // Shows the bars while in navigation mode, so that their being hidden after full screen must
    // come from the mode and not from an earlier state.
    frame->SendCommand(40908);
    frame->SendCommand(40907);
    EXPECT_TRUE(frame->IsFullScreen());
    frame->SendCommand(40907);
    EXPECT_FALSE(frame->IsFullScreen());
    // isHidden reports the bar's own state; isVisible would also be false whenever the frame
    // itself is not shown.
    EXPECT_TRUE(frame->menuBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    // 40908 and 40909 leave full screen first.
    frame->SendCommand(40907);
    frame->SendCommand(40908);
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_TRUE(frame->AreFrameBarsVisible());
    frame->SendCommand(40907);
    frame->SendCommand(40909);
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_TRUE(frame->menuBar()->isHidden());
    // Mode 0 is put back before the exit, since the layout was changed directly and not through
    // the mode command.
    app.ApplyModeLayout(0);
    app.ExitInstance();
}

}  // namespace
