#pragma once
// The program's single document: it owns the chart project that the
// start-up data load attaches, and beside it the working state of a run
// that is not part of the project (flag marks, range and bearing marks,
// route-check and hazard markers, the night look and the information
// level). Every paint takes that state through SetupPainter; the project
// is never written back from here.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/shell/doc_navigation.h"
#include "app/shell/gps_track.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/shell_project.h"
#include "app/shell/view_document.h"
#include "engine/paint/qem_paint.h"
#include "platform/ui/command_map.h"
#include "platform/ui/command_ui.h"

struct BackgroundMapChoice;
class CFile;
class QTimer;
class CIndexMapDlg;
class CToolDialogBar1;
class TideData;
class CKiv2View;
class DeclinationGrid;
class QemMgr;
class QemShellProject;
class RenderParams;

// What the GPS log import dialog gives: the log, a remark, the line's
// colour, its width in millimetres and its transparency 0-9.
struct GpsLogImportChoice {
    QString path;
    QString remark;
    COLORREF colour = 0xFF0000;
    double width = 1;
    int transparency = 0;
};

// The dialogs and windows of the mouse-tool library that document commands
// open, installed at start-up (CKiv2Doc::SetToolWindows). An empty member
// answers "none": its command is not possible now (-2).
struct DocToolWindows {
    // The zoom-scale dialog with the current denominator and its proposal:
    // 1 OK with the entered denominator and whether its check box sends the
    // zoom through the zoom tool; anything else cancelled.
    std::function<int(double current, double proposal, double& entered, bool& throughTool)> zoomScale;
    // The route file dialog with the current path: 1 OK with the new path.
    std::function<int(QString& path)> routePath;
    // The modeless database list on the named database and the search
    // window of the document: true when a window was made.
    std::function<bool(CKiv2Doc&, const QString& database)> databaseList;
    std::function<bool(CKiv2Doc&)> searchWindow;
    // The GPS log import dialog: 1 OK with the choice, else cancelled.
    std::function<int(GpsLogImportChoice&)> gpsLogImport;
};

class CKiv2Doc : public ViewDocument, public ShellDocument {
public:
    // The document name through which the start-up load attaches its project.
    static QString AttachName() { return QStringLiteral("@ATTACH-KIV"); }
    static constexpr int kTitleCapacity = 128;

    CKiv2Doc();
    ~CKiv2Doc() override;
    CKiv2Doc(const CKiv2Doc&) = delete;
    CKiv2Doc& operator=(const CKiv2Doc&) = delete;

    // ---- framework ----
    // The route file path: KivApp/RoutePath, else "userroute.rxml" of the
    // data folder.
    bool OnNewDocument();
    // Loads the declination grid; only the attach name is accepted (the
    // view starts attaching), real paths are never opened by the document.
    bool OnOpenDocument(const QString& path);
    bool OnSaveDocument(const QString& /*path*/) { return true; }
    // Saves the view position to the settings.
    void OnCloseDocument();
    bool IsModified() const;
    // Closing never asks to save.
    bool SaveModified() { return true; }
    // The project's binary form into the file, or a project read from it
    // and attached; the document's own open and save never use it. False
    // when nothing was written or read.
    bool Serialize(CFile& file, bool storing);
    // Ctrl+S (57603) and save-as (57604) write nothing: the chart project
    // is never written back from the document. Enabled when ready.
    void OnFileSave();
    void OnFileSaveAs() {}
    void OnUpdateFileSave(CCmdUI& ui) { ui.Enable(IsReady()); }
    // Accelerator table 128: the keys and the command ids they send.
    static const std::vector<Accelerator>& GetDefaultAccelerator();

    // ---- the project ----
    QemMgr* GetQemMgr() override { return project_.get(); }
    bool IsReady() override;
    // Takes the project: the view fits its full extent (or the stored
    // position of the settings). The same project again only refreshes.
    void AttachProject(std::unique_ptr<QemMgr> project);
    // The start-up's restoration after the attach (font size, layer groups,
    // night look and information level).
    void RestoreSettings();
    const QString& GetRoutePath() const { return routePath_; }

    // ---- navigation ----
    // Makes the navigation stores of a new document for the data folder
    // (installed once at start-up; null: a document without them).
    using NavigationFactory = std::function<std::unique_ptr<DocNavigation>(const QString& dataFolder)>;
    static void SetNavigationFactory(NavigationFactory factory);
    // Reads a project's saved window state (installed once at start-up).
    using SavedViewReader = std::function<bool(const QemBase& project, SavedViewPane& pane)>;
    static void SetSavedViewReader(SavedViewReader reader);
    void SetNavigation(std::unique_ptr<DocNavigation> nav);
    DocNavigation* GetNavigation() const { return nav_.get(); }
    // The tide service, null without navigation.
    TideData* GetTidalStreams() const;
    // The stream and tide stations of the project's full extent for the
    // year of now (the start-up load); the stream stations' count.
    int LoadTideStations();
    // Mode 0 hides the tidal streams, 1 shows them at the current time,
    // any other at the given time; saved as KivApp/TD1 and TD2.
    void SetTidalStreamTime(int mode, const QDateTime& time);
    int GetStreamTimeFixed() const { return streamTimeFixed_; }
    const QDateTime& GetStreamTime() const { return streamTime_; }
    // The shown streams' time: the fixed one when set, else now.
    QDateTime StreamDisplayTime() const;
    // The index of the valid user mark nearest the rectangle's centre, -1 none.
    int FindUserMark(const FRect& pick) override { return FindUserMark(pick, nullptr); }
    int FindUserMark(const FRect& pick, UserMark* out);
    int HitRoute(const FRect& pick, int& route, int& position, int& wayPoint) override;
    // The point patterns the marks are drawn with: the drawing parameters
    // titled like the quick-shape container, else the system palette.
    RenderParams* GetUserMarkSymbols();
    // A mark of symbol 24 (the man-overboard button); 1.
    int AddUserMark(const _FPOINT& at, const QString& name, const QString& tel, const QString& memo);
    // Nonzero when a modified store was written; 0 also when there was
    // nothing to write.
    int SaveUserMarks();
    int SaveRoutes();
    // What the user changed reaches the files soon, not only at close: every
    // kAutoSaveMs the modified stores are written (the same atomic save as
    // at close), so a crash or a flat battery loses at most those seconds.
    // A store that cannot be written is told of once, until it is written
    // again.
    static constexpr int kAutoSaveMs = 2000;
    void SaveChangedStores();
    // The AIS targets inside the view's bounds, refilled on each call.
    const std::vector<OverlayAisTarget>* CollectAisTargets();
    // Commands 42517 and 42518: the route edit undone or redone and the
    // view back where it was; -3 nothing to restore.
    int OnRouteUndo(const QStringList& args);
    int OnRouteRedo(const QStringList& args);
    // The box that tells of files that could not be read or written (tests).
    void SetFileMessage(std::function<void(const QString&)> box) { fileMessage_ = std::move(box); }

    // ---- view ----
    void SetView(CKiv2View* view) { view_ = view; }
    CKiv2View* GetView() const { return view_; }
    void RefreshView(int updateNow);
    const QString& GetDocTitle() const { return title_; }
    const QString& GetDocPathName() const { return pathName_; }
    // The first kTitleCapacity units of the text.
    void SetDocTitle(const QString& text);
    // Ignores an empty path; the recent-file list gets it when asked.
    void SetDocPathName(const QString& path, bool addToRecent);

    // ---- the painter ----
    void SetupPainter(Kiv2QemPaint& painter) override;
    void DrawFlagMarks(Kiv2QemPaint& painter) override;
    double GetMagneticDeclination(const _FPOINT& at) override;
    double GetSourceChartScale(const _FPOINT& at) override;

    // ---- flag marks ----
    const std::vector<_FLAGMARK>& GetFlagMarks() const { return flagMarks_; }
    // Empties the list; bitmap marks have their area repainted.
    void ClearFlagMarks();
    void SetFlagMark(const _FPOINT& point, int kind);
    void AddFlagMark(const _FPOINT& point, int kind);

    // ---- markers and range and bearing marks ----
    std::vector<FPointLine>& HazardLines() { return hazardLines_; }
    std::vector<_FPOINT>& HazardPoints() { return hazardPoints_; }
    std::vector<FPointLine>& CheckLines() { return checkLines_; }
    std::vector<_FPOINT>& CheckPoints() { return checkPoints_; }
    std::vector<BearingLine>& BearingLines() { return bearingLines_; }

    // ---- looks ----
    static constexpr COLORREF kNightLightLabel = 0x4E554E;
    static constexpr COLORREF kNightPlaceLabel = 0x5B2C6C;
    static constexpr COLORREF kNightCredit = 0x2A538C;
    static constexpr COLORREF kDayCredit = 0x800000;
    int GetNightMode() const { return nightMode_; }
    void SetNightMode(int night) { nightMode_ = night; }
    int GetInfoLevel() const { return infoLevel_; }
    void SetInfoLevel(int level) { infoLevel_ = level; }
    // Level -1 the next (1 after 3), 0 the current one, 1-3 that one: the
    // level's layers and labels, the depth and current sets of the look,
    // the label colours and the credit label. -3 (nothing changed) when
    // the depth set's file does not load.
    int ApplyInfoLevel(int level, const QStringList& args);
    // F4: the seabed relief on or off (refused at night with a message).
    int OnSeabedRelief(const QStringList& args);
    // Label fonts of every layer and the place-name sizes for class 0-4.
    void ApplyFontSize(int sizeClass);
    // Mode 0 or 1 sets, any other toggles; the new visibility (0 without
    // the layer).
    int SetLayerGroupVisible(const QString& title, int mode);
    // The boxes the looks show (default KivMessageBox).
    void SetMessageBox(std::function<void(const QString&, unsigned)> box) { message_ = std::move(box); }

    static QString DepthSetName(int safeDepthCode, bool reliefShown, bool night);
    static int NextInfoLevel(int current, int level);
    static int LabelPointSize(int sizeClass);
    // The place-name size of record 1-3 for a class, at 96 dpi.
    static double FontSizeHeight(int sizeClass, int record);
    static QString LevelLabel(int level);

    // ---- commands ----
    // Ids 42000-44999 and print 57607 (and the mapped save ids).
    const CommandMap& Commands() const { return commands_; }
    void OnCommand(UINT id) { RunCommand(id, {}); }
    // The handler's result: 1 done, 9 cancelled, 4 a tool started, 0 the
    // tool stack refused, -2 not possible now, -3 failed, -4 bad input;
    // 0 for an id without handler.
    int RunCommand(UINT id, const QStringList& args) override;
    void OnUpdateCommand(CCmdUI& ui);
    // The handler of a command whose part lives elsewhere (dialogs, routes,
    // tides), registered as it joins.
    void SetExtraHandler(UINT id, std::function<int(CKiv2Doc&, const QStringList&)> handler);
    // Whether the command's handler has what it needs to run: its mouse
    // tool registered, its dialog or window installed, its navigation
    // store offering it. The update handler shows the others disabled and
    // their keys beep.
    bool IsCommandBuilt(UINT id) const;
    // A mouse tool by class name with the arguments and mode: 4 started,
    // 0 refused (beep), -2 no chart, no view or no such tool.
    int StartTool(const QString& className, const QStringList& args, int mode);
    int StartZoomTool(const QStringList& args, int mode) override;
    int OnZoomIn(const QStringList& args);
    int OnZoomOut(const QStringList& args);
    // Toggles the point inquiry tool.
    int OnPointQuery(const QStringList& args);
    // Ctrl: empties the range and bearing marks; else the range-circle tool.
    int OnRangeCircle(const QStringList& args);
    int OnClearMarks(const QStringList& args);
    // Redraws the view and repaints the navigation bars in day or night colours.
    void RefreshViewAndBars();
    // The GPS monitor bar the document reads the ship from (the main
    // frame's unless one is set).
    void SetGpsBar(CToolDialogBar1* bar) { gpsBar_ = bar; }
    CToolDialogBar1* GpsBar() const;
    // The index map dialog (42407): 9 when nothing was chosen, else the
    // view centred on the chosen place, at 1:100000 or closer; 1.
    static constexpr double kIndexMapMaxScale = 100000;
    int OnIndexMap(const QStringList& args);
    // 42471-42476: the national background map under the chart (none or
    // an XYZ tile family), kept in the settings; restored at start-up.
    int OnBackgroundMap(const BackgroundMapChoice& choice);
    void RestoreBackgroundMap();
    // Runs the index map dialog in place of its modal run (tests).
    void SetIndexMapRunner(std::function<int(CIndexMapDlg&)> run) { indexMapRun_ = std::move(run); }
    // The project's caution notices ("注意!メッセージ0" .. 99), each line
    // ending in CR LF; shown in a box when there are any. 1.
    static constexpr int kCautionNotices = 100;
    QString CautionNoticeText() const;
    int OnCautionNotices(const QStringList& args);
    // The status bar says that the help command's document is not installed.
    void ShowHelpMissing(UINT id) const;
    // Print (57607): every mouse tool ends first; then the quick print
    // (1 printed, 9 cancelled, -2 not possible, -3 failed). Not possible
    // until the printing library installs its quick print.
    using QuickPrint = std::function<int(CKiv2Doc&, const QStringList&)>;
    void SetQuickPrint(QuickPrint print) { quickPrint_ = std::move(print); }
    int OnPrint(const QStringList& args);

    // ---- commands of the tide layers ----
    // 42425: the tide date and hour dialog (0 without the stream layer, 9
    // cancelled with the layer as it was, 1).
    int OnTidalStreamSettings(const QStringList& args);
    // 42426: the tide, moon and sun stations shown or hidden (KivApp/TM),
    // every mouse tool ended; 1.
    int OnTideStations(const QStringList& args);
    // 42444: the tide-curve inquiry, the station layer shown first; the
    // tool's result, 0 without the layer.
    int OnTideCurve(const QStringList& args);

    // ---- commands of routes and user marks ----
    int OnRouteFile(const QStringList& args);
    int OnRouteSettings(const QStringList& args);
    int OnDeleteRoute(const QStringList& args);
    int OnReverseRoute(const QStringList& args);
    int OnDeleteWayPoint(const QStringList& args);
    int OnRouteInfo(const QStringList& args);
    int OnWayPointInfo(const QStringList& args);
    int OnClearRouteCheck(const QStringList& args);
    int OnNewRouteByText(const QStringList& args);
    int OnUserMarkManager(const QStringList& args);

    // ---- the GPS track ----
    // The chart project's quick shapes (installed by the program once the
    // project manager offers them); without them there is no track.
    using TrackShapesAccess = std::function<TrackShapes*(QemMgr& project)>;
    static void SetTrackShapes(TrackShapesAccess access);
    TrackShapes* GetTrackShapes();
    // "gpsline.qshp" of the data folder.
    static QString TrackFilePath();
    // A GPS log as a track line: flags 0x1 removes the shapes first, 0x2
    // keeps the view (else it fits the track), 0x100 reads Garmin PVT text
    // lines. 1, or 0 with fewer than two points or no quick shapes.
    int LoadGpsTrack(const QString& path, int flags);
    // 42482: a log chosen in the import dialog added as a track (9
    // cancelled, -3 unreadable); 42483: every quick shape removed.
    int OnGpsLogImport(const QStringList& args);
    int OnGpsLogClear(const QStringList& args);

    // ---- commands of dialogs and windows ----
    static void SetToolWindows(DocToolWindows windows);
    static const DocToolWindows& GetToolWindows();
    // 42106: the view at the entered scale, directly or through the zoom
    // tool (9 cancelled, -3 no position for that scale).
    int OnZoomScale(const QStringList& args);
    // 42406: the settings sheet; 1.
    int OnSettings(const QStringList& args);
    // 42445 and 42446: the database list of marinas and the search window
    // (1, -3 when no window was made).
    int OnMarinaList(const QStringList& args);
    int OnSearch(const QStringList& args);
    // Checked when the titled layer is shown, disabled without it.
    void OnUpdateLayerCheck(CCmdUI& ui, const QString& title);

    // ---- ShellDocument ----
    CKiv2Doc* Document() override { return this; }
    ShellProject* GetProject() override;
    bool IsNightMode() const override { return nightMode_ != 0; }
    void OnNightMode(const QStringList& args) override;

    // The message of a navigation file that could not be written.
    static QString WriteFailedText(const QString& path);

private:
    void BuildCommandMap();
    // The navigation parser of the GPS monitor bar's sources, or null.
    GpsSources* GpsParser() const;
    // The waypoint count of a route in the stores, 0 without it.
    int RouteWayPointCount(int route) const;
    // The first pane of the project's saved window state, when it reads.
    void RestoreStoredViewState();
    int DispatchExtra(UINT id, const QStringList& args);
    void CentreOnShip();
    // After an undo or redo: the view where the step began, without the
    // route check's marks of the routes as they were.
    void ShowRestoredRoutes(const ViewPos& pos);

    CommandMap commands_;
    std::map<UINT, std::function<int(CKiv2Doc&, const QStringList&)>> extraHandlers_;
    class ZuTrack* pointQuery_ = nullptr;
    std::unique_ptr<QemMgr> project_;
    std::unique_ptr<QemShellProject> shellProject_;
    std::unique_ptr<DeclinationGrid> declination_;
    std::unique_ptr<DocNavigation> nav_;
    std::unique_ptr<QTimer> autoSave_;
    bool saving_ = false;
    bool marksFailTold_ = false;
    bool routesFailTold_ = false;
    void StartAutoSave();
    // What the last paint's overlays read.
    OverlayRoutes overlayRoutes_;
    std::vector<OverlayUserMark> overlayMarks_;
    std::vector<OverlayAisTarget> aisTargets_;
    CKiv2View* view_ = nullptr;
    CToolDialogBar1* gpsBar_ = nullptr;
    QString routePath_;
    QString title_;
    QString pathName_;
    std::vector<FPointLine> hazardLines_;
    std::vector<_FPOINT> hazardPoints_;
    std::vector<FPointLine> checkLines_;
    std::vector<_FPOINT> checkPoints_;
    std::vector<BearingLine> bearingLines_;
    std::vector<_FLAGMARK> flagMarks_;
    int streamTimeFixed_ = 0;
    QDateTime streamTime_;
    int nightMode_ = 0;
    int infoLevel_ = 1;
    std::function<void(const QString&, unsigned)> message_;
    std::function<void(const QString&)> fileMessage_;
    QuickPrint quickPrint_;
    std::function<int(CIndexMapDlg&)> indexMapRun_;
};

// Opens a help document of the program's folders with the desktop's
// viewer: the name itself, else its .pdf, .html or .txt version. 1 opened,
// 0 the desktop could not open it, -1 no such file.
int OpenHelpDocument(const QString& fileName);
// The file OpenHelpDocument would open, or empty.
QString FindHelpDocument(const QString& fileName);
// The help document of a help command (42491 .. 42493), or empty.
QString HelpDocumentOf(UINT id);
// The status-bar words for a help command whose document is not installed
// (0: for every help document missing).
QString HelpMissingText(UINT id);

// The frame's look by night (a dark palette) or by day (the style's own).
void SetVisualManagerForNight(int night);
