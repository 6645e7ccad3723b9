// The application's own commands: reload, about, exit, the plan and
// navigation modes with their docking layouts, the recent files, the
// documents it may open, the manual and the help pages.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_files.h"
#include "app/shell/shell_bars.h"
#include "app/shell/shell_project.h"
#include "app/shell/system_env_mgr.h"
#include "platform/core/posted_messages.h"
#include "platform/ui/command_map.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_bars.h"
#include "util/ui/zu_recent_file_list.h"

namespace {

constexpr uint32_t kWmCommand = 0x111;

}  // namespace

// The handlers capture this, so the map must not be used after the application object is gone.
void CKiv2App::BuildCommandMap()
{
    appCommands_ = std::make_unique<CommandMap>();
    CommandMap& map = *appCommands_;
    for (UINT id : {kReloadSystemData, kFileOpen, kPrintSetup, kAppAbout})
        map.On(id, [this](UINT i) { OnAppCommand(i); });
    map.On(40100, 40499, [this](UINT i) { OnAppCommand(i); });
    map.OnUpdate(40100, 40499, [this](CCmdUI& ui) { OnUpdateAppCommand(ui); });
    map.On(kFirstRecentFile, kLastRecentFile, [this](UINT i) { OnOpenRecentFile(i); });
    // Just the first id of the range has an update handler; OnUpdateRecentFileMenu passes that
    // item to the list's UpdateMenu.
    map.OnUpdate(kFirstRecentFile, [this](CCmdUI& ui) { OnUpdateRecentFileMenu(ui); });
    map.On(kAppExit, [this](UINT) {
        if (mainFrame_) mainFrame_->close();
    });
    // ShowHelpPage posts this id when it has opened no page; the handler here does nothing.
    map.On(kSystemHelp, [](UINT) {});
    map.On(kFirstAdminCommand, kLastAdminCommand, [this](UINT i) { OnAdminCommand(i); });
    map.OnUpdate(kFirstAdminCommand, kLastAdminCommand, [this](CCmdUI& ui) { OnUpdateAdminCommand(ui); });
}

// Notes the command and its running value before the work and the result after it, so code called
// from a case can see which command is under way. Several commands have two ids that share one
// case. An id without a case gives 0.
int CKiv2App::RunAppCommand(UINT id, int running, const QStringList& /*args*/)
{
    lastCommand_ = int(id);
    commandRunning_ = running;
    int result = 0;
    switch (id) {
        case kReloadSystemData:
        case 40101:
            result = LoadSystemData({});
            break;
        case kFileOpen:
        case 40102:
        case kPrintSetup:
            result = 0;
            break;
        case kAppAbout:
        case 40104:
            ShowAboutBox();
            result = 1;
            break;
        case 40105:
            // The result is 1 whether or not the window agrees to close.
            if (mainFrame_) mainFrame_->close();
            result = 1;
            break;
        case kModeSwitch:
            if (naviMode_ == 0) {
                ApplyModeLayout(1);
            } else {
                // The night look goes with navigation mode.
                if (document_ && document_->IsNightMode()) document_->OnNightMode({});
                ApplyModeLayout(0);
            }
            result = 1;
            break;
        case 40110:
            result = 9;
            break;
        case kOpenManual:
            OpenManual();
            result = 1;
            break;
        default:
            result = 0;
            break;
    }
    commandRunning_ = 0;
    lastResult_ = result;
    return result;
}

void CKiv2App::OnUpdateAppCommand(CCmdUI& ui)
{
    // The one command here with a check mark; it is set while navigation mode is on. Every id in
    // the range stays enabled.
    if (ui.id == kModeSwitch) ui.SetCheck(naviMode_ == 1 ? 1 : 0);
    ui.Enable(true);
}

// Saves the layout of the mode being left, loads that of the new one, then sets by hand what the
// mode itself decides. Without a main frame it still changes naviMode_ and sets the float switch
// again.
void CKiv2App::ApplyModeLayout(int mode)
{
    CMainFrame* frame = mainFrame_.get();
    // Nothing may float while the layouts change.
    const int mask = SystemEnvMgr::GetFrameSettings().floatMask;
    ZuBarSettings::SetFloatSwitch(false);
    // Read before the new layout is loaded, since the index map's visibility is carried over from
    // one mode to the other.
    const bool indexVisible = frame && frame->GetIndexMapBar() && frame->GetIndexMapBar()->isVisible();
    if (frame)
        frame->SaveLayout(
            CMainFrame::LayoutWritePath(naviMode_ == 1 ? QStringLiteral(".wks1") : QStringLiteral(".wks0")));
    if (frame) frame->setUpdatesEnabled(false);
    // Has to follow the save, which picks its file by the old mode: going from 0 to 1 writes
    // ".wks0" and then reads ".wks1".
    naviMode_ = mode;
    if (frame) {
        frame->LoadLayout(
            CMainFrame::LayoutReadPath(mode == 1 ? QStringLiteral(".wks1") : QStringLiteral(".wks0")));
        const bool navi = mode == 1;
        // Set after LoadLayout, so the mode has the last word over whatever visibility the layout
        // brought.
        if (CToolDialogBar1* bar = frame->GetToolDialogBar1()) bar->setVisible(navi);
        if (CToolDialogBar2* bar = frame->GetToolDialogBar2()) bar->setVisible(navi);
        // The third bar also needs its setting, which counts as on when there is no entry.
        if (CToolDialogBar3* bar = frame->GetToolDialogBar3())
            bar->setVisible(navi &&
                            ZuProfile::GetInt(QStringLiteral("ToolWnd"), QStringLiteral("ToolWnd3"), 1) != 0);
        if (IndexMapBar* bar = frame->GetIndexMapBar()) bar->setVisible(indexVisible);
        frame->menuBar()->setVisible(!navi);
        if (QStatusBar* status = frame->statusBar()) status->setVisible(!navi);
        if (CToolDialogBar1* bar = frame->GetToolDialogBar1()) bar->OnNaviModeChanged(mode);
        // Painting was off since before the load, so the steps between are not drawn one by one.
        frame->setUpdatesEnabled(true);
        frame->update();
    }
    // Any mask other than 0 turns floating back on; with 0 it stays off.
    ZuBarSettings::SetFloatSwitch(mask != 0);
}

// --- recent files ---

void CKiv2App::LoadRecentFileList(int size)
{
    // Leaves recentFiles_ null, which the other recent-file methods check for.
    if (size == 0) return;
    recentFiles_ = std::make_unique<ZuRecentFileList>(0, QStringLiteral("RecentList"),
                                                      QStringLiteral("FILE%d"), size, 30);
    recentFiles_->ReadList();
}

void CKiv2App::SaveRecentFileList()
{
    if (recentFiles_) recentFiles_->WriteList();
}

void CKiv2App::AddToRecentFileList(const QString& path)
{
    if (path.isEmpty() || !recentFiles_) return;
    // Stored as an absolute path, so the entry still opens after the working folder has changed.
    recentFiles_->Add(QFileInfo(path).absoluteFilePath());
}

void CKiv2App::OnUpdateRecentFileMenu(CCmdUI& ui)
{
    // An empty first entry counts as an empty list.
    if (!recentFiles_ || recentFiles_->GetSize() == 0 || (*recentFiles_)[0].isEmpty()) {
        ui.Enable(false);
        return;
    }
    recentFiles_->UpdateMenu(&ui);
}

BOOL CKiv2App::OnOpenRecentFile(UINT id)
{
    // Ids are unsigned, so one below the first would wrap to a huge number in the subtraction.
    if (!recentFiles_ || id < kFirstRecentFile) return FALSE;
    const int index = int(id - kFirstRecentFile);
    if (index >= recentFiles_->GetSize() || (*recentFiles_)[index].isEmpty()) return FALSE;
    if (OpenDocumentFile((*recentFiles_)[index])) return TRUE;
    // An entry that doesn't open leaves the list, whether its file is gone or OpenDocumentFile
    // refuses its type.
    recentFiles_->Remove(index);
    return FALSE;
}

ShellDocument* CKiv2App::OpenDocumentFile(const QString& path)
{
    if (mainFrame_ && mainFrame_->isMinimized()) mainFrame_->showNormal();
    if (path.isNull() || !template_) return nullptr;
    // This name stands for no file on disk, so it goes to the template before the file checks,
    // which would turn it away.
    if (path == u"@ATTACH-KIV") return template_->OpenDocumentFile(path);
    const QFileInfo info(path);
    if (!info.isFile()) return nullptr;
    const QString extension = info.suffix();
    const bool kiv = extension.compare(u"kiv", Qt::CaseInsensitive) == 0;
    const bool qem = extension.compare(u"qem", Qt::CaseInsensitive) == 0;
    // Case doesn't matter: "A.KIV" opens for everyone, "a.qem" in administrator mode alone.
    if (!kiv && !(qem && adminMode_)) return nullptr;
    return template_->OpenDocumentFile(info.absoluteFilePath());
}

// --- help ---

int HelpPageName(UINT id, UINT& command, QString& page)
{
    page.clear();
    // These two ask for the index whatever the id is; command becomes 1 for the caller as well.
    if (command == 3 || command == 11) {
        page = QStringLiteral("Index.htm");
        command = 1;
        return 0;
    }
    if (command != 1) return 0;
    // The id's range picks the letter and the rest is the number: 100 gives U00100.htm, 0x10064
    // M00100.htm and 0x20064 D00100.htm. Exactly 0x20000 has no page and returns 1; ids above
    // 0x2FFFF return 0 with an empty name.
    if (id <= 0xFFFF)
        page = TextFormat(u"U%05d.htm", int(id));
    else if (id <= 0x1FFFF)
        page = TextFormat(u"M%05d.htm", int(id - 0x10000));
    else if (id == 0x20000)
        return 1;
    else if (id <= 0x2FFFF)
        page = TextFormat(u"D%05d.htm", int(id - 0x20000));
    return 0;
}

// Returns 1 when the request is dealt with, including the id for which there is nothing to show,
// and 0 after falling back to the posted command. pageName may be null; otherwise it gets the name
// before any attempt to open the page, and the name may be empty.
int ShowHelpPage(UINT id, UINT command, QString* pageName)
{
    QString page;
    if (HelpPageName(id, command, page)) return 1;
    if (pageName) *pageName = page;
    CKiv2App* app = GetKiv2App();
    // In this mode the administrator sees the page's file name in place of the page.
    if (app && app->GetAdminMode() && app->GetHelpNamingMode()) {
        KivMessageBox(page, MB_ICONINFORMATION);
        return 1;
    }
    // Compiled help has no viewer in process here: the page files beside
    // the program stand for it.
    if (!page.isEmpty()) {
        const QString file = ProgramFiles::FindFile(QStringLiteral("Help/") + page);
        if (!file.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return 1;
    }
    if (CMainFrame* frame = GetMainFrame()) PostMessageTo(frame, kWmCommand, CKiv2App::kSystemHelp, 0);
    return 0;
}

void CKiv2App::ShowHelp(UINT id, UINT command) { ShowHelpPage(id, command); }

void CKiv2App::OpenManual()
{
    const QString base = QFileInfo(GetProgramPath()).completeBaseName();
    // The first extension found wins: for a program "kiv2", kiv2.htm comes before kiv2.html and
    // kiv2.pdf.
    for (const char* extension : {".htm", ".html", ".pdf"}) {
        const QString file = ProgramFiles::FindFile(base + QString::fromLatin1(extension));
        if (!file.isEmpty()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
            return;
        }
    }
    // With no manual found, command 11 leads to the help's Index.htm.
    ShowHelpPage(0, 11);
}

void CKiv2App::ShowAboutBox()
{
    if (parts_.showAbout) {
        parts_.showAbout();
        return;
    }
    // Without the dialogs' library: the product and its version.
    KivMessageBox(GetProductName() + u'\n' + versionText_, MB_OK | MB_ICONINFORMATION);
}
