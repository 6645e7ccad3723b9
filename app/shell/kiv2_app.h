#pragma once

#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "platform/core/crt_format.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/system_data.h"
#include "platform/core/value_types.h"
#include "util/gfx/zu_printer_setup.h"

class CCmdUI;
class CLineSymbol;
class GpsSources;
class HelpKeyFilter;
class ShellLayerServer;
class CKiv2Doc;
class CMainFrame;
class CSingleDocTemplate;
class KivSpeech;
class QPrinter;
class ShellDocument;
class ShellProject;
class ShellProjectFactory;
class SingleInstanceGuard;
class SpeechVoice;
class ScreenshotKeyFilter;
class ZuRecentFileList;
class CommandMap;
class AppProfileStore;

// Page name of a help request (id, help command): "U%05d.htm",
// "M%05d.htm", "D%05d.htm" or "Index.htm"; 1 when the request ends at once
// (id 0x20000), else 0. command may become 1.
int HelpPageName(UINT id, UINT& command, QString& page);
// Shows the help page of a request: the page file "Help/<page>" beside
// the program, else the system help command. 1 when shown.
int ShowHelpPage(UINT id, UINT command, QString* pageName = nullptr);

// What the program brings from the libraries above the shell (the mouse
// tools, the navigation bars): main() hands it in before InitInstance, and
// it is installed with the other services, in one place.
struct ProgramParts {
    // Makes the mouse tools creatable by class name.
    std::function<void()> registerTools;
    // The compass of every map view.
    CKiv2View::CompassFactory makeCompass;
    // The active tool of a view's document.
    CKiv2View::ToolFinder findTool;
    // The document's routes, user marks, tide tables and AIS targets.
    CKiv2Doc::NavigationFactory makeNavigation;
    // The reader of a project's saved window state.
    CKiv2Doc::SavedViewReader readSavedView;
    // The position sources of the GPS monitor bar.
    std::function<std::unique_ptr<GpsSources>()> makeGpsSources;
    // Opens a navigation tool window: the AIS monitor (kShowAisMonitor),
    // the AIS log replay (kShowAisLogReplay), a GPS simulator (kShowGpsSimulator).
    std::function<void(UINT)> showNavTool;
    // The administrator's AIS text export (a log in, the targets heard out).
    std::function<void()> exportAisText;
    // The about box, modal.
    std::function<void()> showAbout;
    // The dialogs and windows that document commands open (each member
    // filled by the library that builds it; an empty one answers "none").
    DocToolWindows toolWindows;
};

// The program's single application object. It lives for the whole run and
// owns the main frame; start-up grows here as the shell is built.
class CKiv2App {
public:
    // Set-up mode values of the command line.
    static constexpr int kSetupNone = 0;
    static constexpr int kSetup = 1;
    static constexpr int kForceSetup = 2;
    // Speak flags (the voice's own values): return at once instead of
    // waiting for the text to be spoken; stop what is being spoken first.
    static constexpr int kSpeakAsync = 1;
    static constexpr int kSpeakPurgeBeforeSpeak = 2;
    // Longest text spoken, in UTF-16 units.
    static constexpr int kSpeakCapacity = 4095;

    CKiv2App();
    ~CKiv2App();
    CKiv2App(const CKiv2App&) = delete;
    CKiv2App& operator=(const CKiv2App&) = delete;

    // Application command ids.
    static constexpr UINT kReloadSystemData = 57600;
    static constexpr UINT kFileOpen = 57601;
    static constexpr UINT kPrintSetup = 57606;
    static constexpr UINT kAppAbout = 57664;
    static constexpr UINT kAppExit = 57665;
    static constexpr UINT kModeSwitch = 40108;
    static constexpr UINT kOpenManual = 40119;
    static constexpr UINT kFirstRecentFile = 40801;
    static constexpr UINT kLastRecentFile = 40820;
    static constexpr UINT kSystemHelp = 42491;
    // Administrator commands of the navigation tools.
    static constexpr UINT kShowAisMonitor = 40905;
    static constexpr UINT kShowAisLogReplay = 40906;
    static constexpr UINT kShowGpsSimulator = 40910;
    static constexpr UINT kFirstAdminCommand = 40900;
    static constexpr UINT kLastAdminCommand = 40999;
    static constexpr UINT kAdminFullScreen = 40907;
    static constexpr int kRecentFiles = 10;

    // Start-up in the order of the program's steps (settings store, single
    // copy, log, layouts, mode, recent files, template, system project,
    // printers, frame, data load, screenshot key, mode layout, speech).
    // false ends the program.
    bool InitInstance();
    // Returns the exit code of the run.
    int ExitInstance();
    // The parts of the program above the shell; before InitInstance.
    void SetProgramParts(ProgramParts parts) { parts_ = std::move(parts); }
    // The program's own command-line text, read at start-up.
    void SetCommandLine(const QString& commandLine) { commandLine_ = commandLine; }

    CMainFrame* GetMainFrame() const { return mainFrame_.get(); }
    const QString& GetDocExtension() const { return docExtension_; }

    // --- start-up parts ---
    // The settings file beside the program; the per-user store ("@Reg")
    // when it cannot be written and read back. true when the file is used.
    bool ChooseSettingsStore();
    // From the settings: the files' scrambling keys (section "Keys" of the
    // installation's file; absent keys keep their built-in defaults) and the
    // native folders of stored drive letters (section "DriveRoots", keys
    // "A" to "Z").
    static void ApplyStoredKeysAndDrives();
    bool UsesRegistryFallback() const { return registryFallback_; }
    // Copies each missing layout (".wks", ".wks0", ".wks1") from the
    // built-in ones; the number written.
    static int WriteDefaultLayouts();
    // Qt's own texts (standard buttons, file dialogs, context menus of edit
    // fields) in Japanese, the program's language: Qt's "qtbase_ja" from
    // the translations folder, else from the folder given (tests). False,
    // with nothing installed, when it cannot be read.
    static bool InstallQtTranslations(const QString& folder = {});
    // Loads the Tokyo-JGD2000 datum grid ("TKY2JGD.par" beside the program,
    // else beside the settings, or path) and lets frames on the two datums
    // meet through it; false, with nothing installed, when it cannot be read.
    static bool InstallDatumShifter(const QString& path = {});
    // The system project beside the program, else the built-in one, else
    // an empty one with the status panes 2, 4, 0.
    void LoadSystemProject();
    ShellProject* GetSystemProject() const { return systemProject_.get(); }
    // Front ends of the engine's projects (the project files' reader).
    void SetProjectFactory(std::unique_ptr<ShellProjectFactory> factory);
    // The data load of the start-up and of reload ("Auto" at start-up): 1
    // when the chart data is loaded.
    using SystemDataLoader = std::function<int(const QStringList& args)>;
    void SetSystemDataLoader(SystemDataLoader loader) { dataLoader_ = std::move(loader); }
    int LoadSystemData(const QStringList& args);
    // A new empty document and its frame; true when a main window exists.
    bool ProcessShellCommand();
    CSingleDocTemplate* GetDocTemplate() const { return template_.get(); }
    // The active document as the commands reach it.
    void SetActiveDocument(ShellDocument* document) { document_ = document; }
    ShellDocument* GetActiveDocument() const { return document_; }
    // The program's one document (made with the frame), or null.
    CKiv2Doc* GetDocument() const { return doc_.get(); }
    // The chart areas of the data sets loaded so far, by area code.
    const AreaTable& GetAreas() const { return areas_; }
    // Whether a second copy may not start (no administrator mode).
    static QString InstanceName() { return QStringLiteral("NewKiv V1.0"); }
    int GetNaviMode() const { return naviMode_; }

    // --- keys before the windows see them ---
    // Alt (pressed or released) while a mouse tool is active: not
    // translated (false, nothing else happens).
    bool PreTranslateMessage(int eventType, int key);
    // F1-F12 while a mouse tool is active go to the tool; true when it
    // took the key.
    bool ProcessMessageFilter(int key);

    // --- odds and ends ---
    void AddTempFile(const QString& path) { tempFiles_.append(path); }
    const QStringList& GetTempFiles() const { return tempFiles_; }
    void SetVersionText(const QString& text) { versionText_ = text; }
    const QString& GetVersionText() const { return versionText_; }
    // "Version %d.%d%d" of the program's version.
    static QString ProgramVersionText();
    void SetIndexProject(std::unique_ptr<ShellProject> project);
    ShellProject* GetIndexProject() const { return indexProject_.get(); }
    // The active document when its chart project has that id.
    CKiv2Doc* FindDocumentOfProject(int32_t id) const;

    // --- printers ---
    // A printer for the application's printer, else the default copies.
    std::unique_ptr<QPrinter> CreatePrinterDC();
    void SelectPrinter(const ZuPrinterSetup* mode, const ZuPrinterSetup* names);
    void SetDefaultPrinter(const ZuPrinterSetup* mode, const ZuPrinterSetup* names);
    // Name, dpi and page size in pixels of the application's printer;
    // false when no printer device can be made, its name is empty or a
    // number is not positive.
    BOOL GetPrinterInfo(QString& name, int& dpi, int& width, int& height);
    int IsPrinterAvailable() const { return printerAvailable_; }
    const ZuPrinterSetup& GetAppPrinter() const { return appPrinter_; }

    // --- application commands ---
    // The administrator submenu's commands 40900-40999; ids without a tool
    // do nothing.
    void OnAdminCommand(UINT id);
    void OnUpdateAdminCommand(CCmdUI& ui);
    void OnAppCommand(UINT id) { RunAppCommand(id, 1, {}); }
    int RunAppCommand(UINT id, int running, const QStringList& args);
    void OnUpdateAppCommand(CCmdUI& ui);
    // Plan (0) or navigation (1) mode with its docking layout and bars.
    void ApplyModeLayout(int mode);
    void LoadRecentFileList(int size);
    void SaveRecentFileList();
    void AddToRecentFileList(const QString& path);
    void OnUpdateRecentFileMenu(CCmdUI& ui);
    BOOL OnOpenRecentFile(UINT id);
    ZuRecentFileList* GetRecentFileList() const { return recentFiles_.get(); }
    // The process's line-symbol object (CLineSymbol::Global while the
    // application lives); it holds no definition lists.
    CLineSymbol* GetLineSymbol() const { return lineSymbol_.get(); }
    // A ".kiv" path (".qem" in administrator mode) that exists, or
    // "@ATTACH-KIV", opened through the template; null otherwise.
    ShellDocument* OpenDocumentFile(const QString& path);
    void ShowHelp(UINT id, UINT command);
    // Installs F1's filter (at the start-up's end).
    void InstallHelpKey();
    // The manual beside the program (.htm, .html, .pdf), else the help index.
    void OpenManual();
    void ShowAboutBox();
    // The application's commands, in the frame's route.
    const CommandMap& AppCommands() const { return *appCommands_; }
    int GetLastCommand() const { return lastCommand_; }
    int GetLastResult() const { return lastResult_; }

    // Name of the program, as its settings and windows know it.
    static QString AppName();

    // A graphical session is reachable: Qt would otherwise abort at start.
    // env holds the relevant variables (QT_QPA_PLATFORM, DISPLAY,
    // WAYLAND_DISPLAY); an empty value counts as unset.
    static bool DisplayAvailable(const QString& qpaPlatform, const QString& display,
                                 const QString& waylandDisplay);

    // --- command line ---
    // The program's arguments as one command-line text: an argument with a
    // blank or a double quote is quoted (inner quotes doubled), so that a
    // document path stays one token.
    static QString CommandLineText(const QStringList& arguments);
    // Reads the program's own switches ("-Setup", "/mkhelp", ...) into the
    // flags below; later switches override earlier ones. Quoted tokens
    // (document paths) are never switches.
    void ParseSwitches(const QString& commandLine);
    // Decides whether an administrator access code opens administrator
    // mode. Without one the program's administrator file decides
    // (admin_file.h). The code is never kept or logged.
    using AdminCheck = std::function<bool(const QString& accessCode)>;
    static void SetAdminCheck(AdminCheck check);
    int GetAdminMode() const { return adminMode_; }
    // Administrator mode off again: its submenu goes from the chart's menu.
    void LeaveAdminMode() { adminMode_ = 0; }
    int GetHelpNamingMode() const { return helpNamingMode_; }
    int GetSetupMode() const { return setupMode_; }

    // --- day log ---
    // Empty: no log. Otherwise "%VAR%" is expanded, the folder created
    // with its parents and given a trailing separator. TEMP and TMP, unset
    // on Linux, stand for the user's private temporary folder.
    void SetLogFolder(const QString& folder);
    const QString& GetLogFolder() const { return logFolder_; }
    // Appends "yyyy/MM/dd hh:mm:ss : text" to "newkivyyyy-MM-dd.log" of the
    // log folder, in code page 932. 1 when the line was written; 0 without
    // a log folder or when the file could not be opened (20 attempts).
    int WriteLogText(const QString& text);
    // The log as the settings say (SystemEnvMgr DebugLog, DebugLogFolder):
    // off, or to its folder, the data folder when none is set.
    void ApplyDebugLogSetting();
    // Who hears that the log folder cannot be written: once per folder
    // until a line gets through again. By default a message box, shown on
    // the interface thread whichever thread wrote.
    using LogTroubleTeller = std::function<void(const QString& text)>;
    void SetLogTroubleTeller(LogTroubleTeller teller) { logTroubleTeller_ = std::move(teller); }
    // printf rules, then WriteLogText.
    template <typename... Args>
    int WriteLog(QStringView format, const Args&... args)
    {
        return WriteLogText(TextFormat(format, args...));
    }

    // --- speech ---
    // Speaks text through the voice (cut at kSpeakCapacity units; empty
    // text with kSpeakPurgeBeforeSpeak only stops the voice). Any thread;
    // one call at a time. Without kSpeakAsync a caller off the interface
    // thread waits until the text is spoken. 0 without a voice, else the
    // voice's result.
    int Speak(const QString& text, int flags);
    // The voice of the desktop's speech service, or none; a test hands in
    // its own. The application keeps it until exit; missing says why there
    // is none (Japanese, for the user).
    void SetSpeechVoice(std::unique_ptr<SpeechVoice> voice, const QString& missing = QString());
    bool HasSpeech() const;
    // Why alarm texts (Japanese ones when asked) cannot be spoken; empty
    // when they can.
    QString SpeechMissing(bool japanese) const;
    // True the first time in the program's run that why is to be told:
    // the user hears each reason once, whichever bar shows it.
    bool FirstSpeechNotice(const QString& why);

    // --- screenshot key ---
    // The saver the screenshot key calls (the main frame's screenshot);
    // true when a screenshot was saved.
    void SetScreenshotSaver(std::function<bool()> saver);
    ScreenshotKeyFilter* GetScreenshotKeyFilter() const { return screenshotKey_.get(); }

private:
    void BuildCommandMap();
    // The data load of the installed data set, with this program's boxes,
    // document, frame and quit request.
    int LoadInstalledData();

    // Every process-wide hook and service of the libraries, in one place:
    // installed first thing at start-up, removed last at exit.
    void InstallServices();
    static void RemoveServices();

    std::unique_ptr<CMainFrame> mainFrame_;
    ProgramParts parts_;
    QString docExtension_;
    QString commandLine_;
    bool registryFallback_ = false;
    bool servicesInstalled_ = false;
    int naviMode_ = 0;
    QString versionText_;
    QStringList tempFiles_;
    std::unique_ptr<AppProfileStore> appProfile_;
    std::unique_ptr<ShellLayerServer> layerServer_;
    std::unique_ptr<SingleInstanceGuard> instance_;
    std::unique_ptr<CSingleDocTemplate> template_;
    std::unique_ptr<ShellProjectFactory> projectFactory_;
    std::unique_ptr<ShellProject> systemProject_;
    std::unique_ptr<ShellProject> indexProject_;
    std::unique_ptr<CKiv2Doc> doc_;
    AreaTable areas_;
    ShellDocument* document_ = nullptr;
    SystemDataLoader dataLoader_;
    std::unique_ptr<ZuRecentFileList> recentFiles_;
    std::unique_ptr<CLineSymbol> lineSymbol_;
    std::unique_ptr<CommandMap> appCommands_;
    int lastCommand_ = 0;
    int commandRunning_ = 0;
    int lastResult_ = 0;
    ZuPrinterSetup defaultPrinter_;
    ZuPrinterSetup appPrinter_;
    int printerAvailable_ = 0;

    int adminMode_ = 0;
    int helpNamingMode_ = 0;
    int setupMode_ = kSetupNone;

    void TellLogTrouble(const QString& folder, const QString& native);
    QString logFolder_;
    QString logFailedFolder_;  // told that it cannot be written
    QMutex logMutex_;
    LogTroubleTeller logTroubleTeller_;

    std::unique_ptr<KivSpeech> speech_;
    QString speechMissing_;
    QStringList speechNoticesTold_;
    std::unique_ptr<ScreenshotKeyFilter> screenshotKey_;
    // F1's filter, from the start-up's end to the exit.
    std::unique_ptr<HelpKeyFilter> helpKey_;
};
