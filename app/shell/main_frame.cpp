/*
 * Builds the main window and carries commands, status texts, layouts and screenshots through it.
 * PreCreateWindow settles size and show state for ShowFrame; LoadFrame fills the shared registry
 * tree, has the bars and the map view built, and only then restores the bars from that tree. Menu
 * choices, accelerators and posted command messages meet in SendCommand and its route. Status
 * texts, blinking alerts and progress write to the same panes, so a progress saves a pane's text
 * and puts it back at its end. Closing stores placement and layout for the next start.
 */
#include "app/shell/main_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include "app/shell/gps_log_dlg.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/program_files.h"
#include "app/shell/qem_status_bar.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "engine/raster/qem_image.h"
#include "platform/core/posted_messages.h"
#include "platform/core/win_path.h"
#include "platform/gfx/dib_image.h"
#include "util/core/zu_file.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_reg_key.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_bars.h"
#include "util/ui/zu_res_modules.h"

namespace {

// The picture as a packed 24-bit DIB in a block of the C heap, as the
// engine's images hold it; null when it cannot be made.
ZuDibPtr PackedDibOf(const QImage& image)
{
    const QByteArray bytes = ImageToPackedDib(image, 24);
    if (bytes.isEmpty()) return nullptr;
    // The byte array frees its buffer on return, so the picture gets a block of its own, which the
    // returned pointer takes over.
    void* block = std::malloc(size_t(bytes.size()));
    if (!block) return nullptr;
    std::memcpy(block, bytes.constData(), size_t(bytes.size()));
    return ZuDibPtr(static_cast<BITMAPINFOHEADER*>(block));
}

const QString kMainFrame = QStringLiteral("MainFrame");
constexpr uint32_t kWmCommand = 0x111;
// Handed to saveState and restoreState; Qt refuses a state stored under another number, so raising
// it makes the bar positions in existing layout files ineffective.
constexpr uint32_t kLayoutVersion = 1;

// Set once closing is agreed and cleared when a frame builds its bars. While it is set, closeEvent
// accepts without asking again.
bool g_closing = false;

// One array for the whole process, created on first use. It outlives the frame, which is why the
// frame's destructor resets each entry.
std::array<PaneProgressState, CMainFrame::kPaneCount>& PaneStates()
{
    static std::array<PaneProgressState, CMainFrame::kPaneCount> states;
    return states;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double x) { return int(x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5)); }

// The float switch of every docking bar follows the mask while it is set.
void ApplyFloatMask(int mask) { ZuBarSettings::SetFloatSwitch(mask != 0); }

// While the frame builds or closes its bars nothing may float.
class FloatMaskOff {
public:
    // Takes the mask from the settings, not from the bars' current switch; the destructor applies
    // that value again on every way out of the scope.
    FloatMaskOff() : saved_(SystemEnvMgr::GetFrameSettings().floatMask) { ApplyFloatMask(0); }
    ~FloatMaskOff() { ApplyFloatMask(saved_); }

private:
    int saved_;
};

}  // namespace

// The root name a layout must carry. Both loaders turn away a file with another name, so the tree
// is given this name before it is saved.
QString CMainFrame::LayoutRootName() { return QStringLiteral("KIV-Workspace"); }

// Registers the resource explicitly, since a linker can drop it from a static library when nothing
// refers to it. LoadFrame calls this before it looks for the built-in workspace.
void CMainFrame::KeepBuiltInLayouts() { Q_INIT_RESOURCE(layouts); }

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainFrame"));
    // The title is the product's alone (no document name after it).
    setWindowTitle(GetProductName());
    SystemEnvMgr::ApplyFrameSettings();
    toolBar_ = new KivToolBar(this);
    toolBar_->hide();

    frameCommands_.On(33301, 33304, [](UINT) {});
    frameCommands_.OnUpdate(33301, 33304, [](CCmdUI& ui) { ui.Enable(true); });
    frameCommands_.On(30001, 30002, [this](UINT id) {
        if (statusContent_) statusContent_(id == 30001 ? 0 : 1);
    });
    frameCommands_.On(kManOverboard, [this](UINT) {
        if (bar1_) bar1_->MarkManOverboard();
    });
    frameCommands_.On(kGpsLogReplay, [this](UINT) { OpenGpsLogReplay(); });
    // One update rule covers the whole id range from kManOverboard to kGpsLogReplay, so a command
    // numbered between the two would be enabled by it as well. bar1_ stays null when the docking
    // bars are not built.
    frameCommands_.OnUpdate(kManOverboard, kGpsLogReplay,
                            [this](CCmdUI& ui) { ui.Enable(bar1_ != nullptr); });
    route_.AddTarget(&frameCommands_);
    // Keys go through SendKeyCommand and not straight to SendCommand, so that its check for
    // commands not yet built applies to them.
    InstallAccelerators(this, AcceleratorTable(), [this](UINT id) { SendKeyCommand(id); });
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    // Taken off first, so that no event reaches the filter while the frame's members are being
    // destroyed.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    // An entry left active would make BeginPaneProgress refuse that pane in a later frame.
    for (PaneProgressState& state : PaneStates()) state.Reset();
}

bool CMainFrame::IsClosing() { return g_closing; }

const std::vector<Accelerator>& CMainFrame::AcceleratorTable() { return CKiv2Doc::GetDefaultAccelerator(); }

// The common end of menu choices, accelerators and posted messages; the result is whatever the
// route reports for the id.
bool CMainFrame::SendCommand(UINT id) { return route_.Dispatch(id); }

bool CMainFrame::PreTranslateMessage(int key, Qt::KeyboardModifiers modifiers)
{
    // F10 would otherwise open the menu bar; it is an accelerator here.
    if (key == Qt::Key_F10 && !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        return SendCommand(42410);
    return false;
}

// --- creation ---

bool CMainFrame::PlacementFits(const QRect& desktop, int x, int y, int width, int height)
{
    // The sums are made in 64 bits because the values come from the profile and could overflow an
    // int. With a desktop of 1920 x 1080 at 0,0 a window passes with x from 0 to 1887 and a right
    // edge of at most 1952. An empty desktop, as without a screen, passes nothing.
    const int64_t right = int64_t(desktop.x()) + desktop.width();
    const int64_t bottom = int64_t(desktop.y()) + desktop.height();
    return x >= desktop.x() && y >= desktop.y() && width > 0 && height > 0 && x < right - 32 &&
           y < bottom - 32 && int64_t(x) + width <= int64_t(desktop.width()) + 32 &&
           int64_t(y) + height <= int64_t(desktop.height()) + 32;
}

bool CMainFrame::PreCreateWindow()
{
    // Missing entries read as -1. A width of -1 fails PlacementFits, so a first start ends in the
    // default size below.
    const int x = ZuProfile::GetInt(kMainFrame, QStringLiteral("XPos"), -1);
    const int y = ZuProfile::GetInt(kMainFrame, QStringLiteral("YPos"), -1);
    const int w = ZuProfile::GetInt(kMainFrame, QStringLiteral("XSize"), -1);
    const int h = ZuProfile::GetInt(kMainFrame, QStringLiteral("YSize"), -1);
    const int zoom = ZuProfile::GetInt(kMainFrame, QStringLiteral("Zoom"), 0);
    QRect desktop;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) desktop = screen->virtualGeometry();
    placement_ = QRect();
    if (PlacementFits(desktop, x, y, w, h)) {
        placement_ = QRect(x, y, w, h);
        move(x, y);
        resize(w, h);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // No placement of its own yet: a window the size the desktop gives
        // new windows (three quarters of the screen, centred), not the
        // least size of its bars.
        const QRect area = screen->availableGeometry();
        // An available area of 1920 x 1040 gives a window of 1440 x 780.
        const QSize size = area.size() * 3 / 4;
        resize(size);
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    // Only noted here and applied by ShowFrame. The normal size has been set before, so leaving
    // the maximized state has a size to return to.
    if (zoom == 1) showCommand_ = kShowMaximized;
    return true;
}

void CMainFrame::ShowFrame()
{
    if (showCommand_ == kShowMaximized)
        showMaximized();
    else
        show();
}

bool CMainFrame::LoadFrame()
{
    SystemEnvMgr::ApplyFrameSettings();
    // A request for one start only: the flag is read and cleared at once, so the following start
    // uses the stored layout again. Holding Ctrl and Shift during the start has the same effect
    // without the flag.
    bool reset = ZuProfile::GetInt(kMainFrame, QStringLiteral("ResetWks"), 0) != 0;
    ZuProfile::WriteInt(kMainFrame, QStringLiteral("ResetWks"), 0);
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) reset = true;

    ZuRegKey& tree = ZuRegKey::Root();
    // The tree is shared by the whole program, so it is emptied before anything is loaded. On a
    // reset it stays empty and the bars keep the places OnCreate gives them.
    tree.Clear();
    KeepBuiltInLayouts();
    if (!reset) {
        ZuRegKey file;
        // The stored layout comes first; if it cannot be loaded or has a foreign root name, the
        // built-in StdWks is taken in its place. Without either the tree stays empty and
        // RestoreBarState changes nothing.
        if (file.LoadFile(LayoutReadPath(QStringLiteral(".wks"))) && file.GetName() == LayoutRootName()) {
            tree.CopyFrom(file);
        } else if (auto data = ZuResModules::Instance().LoadResourceFile(QStringLiteral("StdWks"),
                                                                         QStringLiteral("WorkSpace"))) {
            const QByteArray bytes(reinterpret_cast<const char*>(data->GetBuffer()),
                                   qsizetype(data->GetLength()));
            tree.Clear();
            tree.LoadMemory(bytes.constData(), int(bytes.size()));
        }
        tree.SetName(LayoutRootName());
    }

    int created = 0;
    {
        // The inner scope ends before RestoreBarState, so the float switch is back at its setting
        // when stored bar positions are applied.
        const FloatMaskOff noFloat;
        created = OnCreate();
        if (created == 0) OnCreateClient();
    }
    if (created != 0) return false;
    // restoreState finds bars by their object names, so they must exist and be named by now.
    if (!reset) RestoreBarState(tree);
    // Comes after the restore, because a restored state also sets which bars are visible, and the
    // mode has the last word on that.
    ShowBarsForMode(reset);
    return true;
}

int CMainFrame::OnCreate()
{
    // A second call changes nothing and reports success. created_ is set only at the very end, so
    // a bar that fails with -1 leaves it false.
    if (created_) return 0;
    BuildMenu();

    statusBar_ = new QemStatusBar(this);
    statusBar_->SetOwner(this);
    setStatusBar(statusBar_);
    const QFontMetrics metrics = statusBar_->fontMetrics();
    const int average = metrics.averageCharWidth();
    // Digits are wider than the average character in most fonts: the
    // position and scale panes take at least their widest usual text.
    const auto fits = [&](int chars, const QString& widest) {
        // With an average width of 7 and a sample text 190 wide, 25 characters give 175 and the
        // text with its margin 204; the pane gets 204.
        return std::max(chars * average, metrics.horizontalAdvance(widest) + 2 * average);
    };
    statusBar_->SetPaneWidth(0, 10);
    statusBar_->SetPaneWidth(1, 26 * average);
    statusBar_->SetPaneWidth(2, fits(25, QStringLiteral("N00:00.0000 E000:00.0000")));
    statusBar_->SetPaneWidth(3, fits(12, QStringLiteral("1 / 00,000,000")));
    for (int i = 0; i < kPaneCount; ++i) statusBar_->Pane(i)->SetDisabledStyle(false);
    statusBar_->LoadSettings();

    // The bars' minimum width follows the screen's scale.
    int dpi = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = int(screen->logicalDotsPerInchX());
    // Rounded to the nearest pixel: 203 at 96 dpi, 305 at 144 dpi. It is set before the bars are
    // created below.
    ZuBarSettings::Get().minWidth = int(203.0 * dpi / 96 + 0.5);

    // A NewKiv value below 22 leaves all four bars unbuilt and their pointers null, so code that
    // uses them must test them first. A missing entry counts as 22.
    if (ZuProfile::GetInt(QStringLiteral("App"), QStringLiteral("NewKiv"), 22) >= 22) {
        bar1_ = new CToolDialogBar1(this);
        bar2_ = new CToolDialogBar2(this);
        bar3_ = new CToolDialogBar3(this);
        indexBar_ = new IndexMapBar(this);
        const QSize size(200, 200);
        if (!bar1_->Create(QStringLiteral("new kiv2ツール"), this, Qt::RightDockWidgetArea, size)) return -1;
        if (!bar2_->CreateBar(QStringLiteral("位置表示"), this, bar2_->Form(), Qt::RightDockWidgetArea, size))
            return -1;
        if (!bar3_->CreateBar(QStringLiteral("メッセージ"), this, bar3_->Form(), Qt::RightDockWidgetArea,
                              size))
            return -1;
        if (!indexBar_->Create(QStringLiteral("広域図"), this, Qt::LeftDockWidgetArea, size)) return -1;
        // The layout files know the bars by these names.
        bar1_->setObjectName(QStringLiteral("gpsMonitorBar"));
        bar2_->setObjectName(QStringLiteral("positionBar"));
        bar3_->setObjectName(QStringLiteral("messageBar"));
        indexBar_->setObjectName(QStringLiteral("indexMapBar"));
        bar1_->OnCreate();
        // The areas given at creation are only the starting places; from here on each bar may dock
        // at any side.
        for (QDockWidget* bar : {static_cast<QDockWidget*>(bar1_), static_cast<QDockWidget*>(bar2_),
                                 static_cast<QDockWidget*>(bar3_), static_cast<QDockWidget*>(indexBar_)})
            bar->setAllowedAreas(Qt::AllDockWidgetAreas);
    }

    // Without this a frame built after an earlier one was closed would still count as closing, and
    // closeEvent would accept without the question.
    g_closing = false;
    blinkTimer_ = new QTimer(this);
    connect(blinkTimer_, &QTimer::timeout, this, &CMainFrame::OnBlinkTimer);
    blinkTimer_->start(kBlinkIntervalMs);
    RestartScreenshotTimer();
    created_ = true;
    return 0;
}

void CMainFrame::RestartScreenshotTimer()
{
    // May be called again after a change of settings: the running timer is stopped first, so
    // switching the function off takes effect at once. The timer object is made once and reused,
    // which keeps its timeout connected a single time.
    if (screenshotTimer_) screenshotTimer_->stop();
    if (!SystemEnvMgr::GetScreenShotFuncAuto() || SystemEnvMgr::GetScreenShotFuncAutoInterval() <= 0) return;
    if (!screenshotTimer_) {
        screenshotTimer_ = new QTimer(this);
        connect(screenshotTimer_, &QTimer::timeout, this, [this] {
            // Timed screenshots take the program's own window only.
            if (SystemEnvMgr::GetScreenShotFunc() && SystemEnvMgr::GetScreenShotFuncAuto())
                SaveScreenshot(Qt::NoModifier);
        });
    }
    // The interval is in minutes: 5 gives 300000 ms.
    screenshotTimer_->start(SystemEnvMgr::GetScreenShotFuncAutoInterval() * 60000);
}

bool CMainFrame::OnCreateClient(QWidget* view)
{
    if (!view) {
        // The map view of the single document.
        auto* map = new CKiv2View;
        map->setObjectName(QStringLiteral("mapView"));
        map->SetMainFrame(this);
        view = map;
    }
    // A widget of another type still becomes the central widget but leaves activeView_ as it was.
    if (auto* map = qobject_cast<CKiv2View*>(view)) activeView_ = map;
    // The main window takes ownership of the widget, so the view made above needs no delete here.
    setCentralWidget(view);
    return true;
}

namespace {

// One entry of menu 128: a command with its text and key, a separator
// (id 0, no text) or a submenu (id 0, its entries follow until its end).
struct MenuEntry {
    UINT id;
    const char16_t* text;
    const char* key = nullptr;
};
// Markers in the id field, not commands. Submenus go one level deep: BuildMenu hangs each one
// under the top menu, so a second start marker before an end marker opens a sibling, not a nested
// menu.
constexpr UINT kSubmenu = 0xFFFFFFFF;
constexpr UINT kSubmenuEnd = 0xFFFFFFFE;

struct MenuSpec {
    const char16_t* title;
    const char* name;
    std::vector<MenuEntry> entries;
};

// Menu 128: every command of the document's and the application's tables,
// grouped as a user looks for them. Keys are shown beside the texts; the
// accelerator table sends them.
const std::vector<MenuSpec>& Menu128()
{
    static const std::vector<MenuSpec> menus = {
        {u"ファイル(&F)",
         "fileMenu",
         {
             // The recent files take this item's place while the menu shows.
             {40801, u"最近使ったファイル"},
             {0, nullptr},
             {57607, u"印刷(&P)...", "Ctrl+P"},
             {0, nullptr},
             {42482, u"GPSログデータの取り込み(&G)..."},
             {42483, u"GPSログデータの解除(&R)"},
             {CMainFrame::kGpsLogReplay, u"GPSログからのプレイバック(&L)..."},
             {0, nullptr},
             {57665, u"アプリケーションの終了(&X)"},
         }},
        {u"表示(&V)",
         "viewMenu",
         {
             {42101, u"全体表示", "Ctrl+Shift+F"},
             {42401, u"拡大", "F2"},
             {42402, u"縮小", "F3"},
             {42106, u"縮尺設定"},
             {42111, u"再描画(&R)", "F12"},
             {kSubmenu, u"マウス操作(&M)"},
             {42102, u"拡大", "Ctrl+Shift+Z"},
             {42103, u"縮小", "Ctrl+Shift+R"},
             {42104, u"センタリング", "Ctrl+Shift+C"},
             {42105, u"移動", "Ctrl+Shift+M"},
             {kSubmenuEnd, nullptr},
             {kSubmenu, u"スクロール(&S)"},
             {42127, u"左上へ", "Ctrl+Num 7"},
             {42128, u"上へ", "Ctrl+Num 8"},
             {42129, u"右上へ", "Ctrl+Num 9"},
             {42124, u"左へ", "Ctrl+Num 4"},
             {42125, u"移動", "Ctrl+Num 5"},
             {42126, u"右へ", "Ctrl+Num 6"},
             {42121, u"左下へ", "Ctrl+Num 1"},
             {42122, u"下へ", "Ctrl+Num 2"},
             {42123, u"右下へ", "Ctrl+Num 3"},
             {kSubmenuEnd, nullptr},
             {42134, u"スクロールバー(&B)"},
             {0, nullptr},
             {42411, u"情報&1"},
             {42412, u"情報&2"},
             {42413, u"情報&3"},
             {42410, u"次の情報レベル", "F10"},
             {42414, u"海底地形", "F4"},
             {42415, u"夜間表示", "F11"},
             {kSubmenu, u"背景地図(&G)"},
             {42471, u"なし"},
             {42472, u"標準地図"},
             {42473, u"淡色地図"},
             {42474, u"写真"},
             {42475, u"白地図"},
             {42476, u"色別標高図"},
             {kSubmenuEnd, nullptr},
             {0, nullptr},
             {42407, u"インデックスマップ(&I)..."},
             {40108, u"航行支援モード(&N)", "Ctrl+Shift+X"},
             {40905, u"AIS モニター"},
         }},
        {u"ルート(&R)",
         "routeMenu",
         {
             {42501, u"新規ルート"},
             {42514, u"新規ルート（テキスト入力）"},
             {42502, u"ルート追加"},
             {42505, u"ルート移動"},
             {42506, u"ルート分割"},
             {42507, u"ルート結合"},
             {42504, u"ルート反転"},
             {42503, u"ルート削除..."},
             {42509, u"ルート情報..."},
             {0, nullptr},
             {42511, u"WP追加"},
             {42512, u"WP移動"},
             {42513, u"WP削除..."},
             {42519, u"WP情報..."},
             {0, nullptr},
             {42517, u"前回操作を取り消し"},
             {42518, u"前回取り消し処理を取り消し"},
             {0, nullptr},
             {42510, u"ルートチェックマーカーをクリアー"},
             {42430, u"ルート設定(&R)..."},
             {42429, u"ルート設定ファイル変更(&F)..."},
         }},
        {u"ユーザーマーク(&U)",
         "userMarkMenu",
         {
             {42461, u"ユーザーマーク管理(&P)"},
             {0, nullptr},
             {42462, u"ユーザーマーク照会(&I)"},
             {42463, u"ユーザーマーク追加(&A)"},
             {42464, u"ユーザーマーク移動(&M)"},
             {42465, u"ユーザーマーク削除(&D)"},
         }},
        {u"潮汐・潮流(&S)",
         "tideMenu",
         {
             {42425, u"潮流地点表示設定(&C)..."},
             {42426, u"潮位・月出没・日出没地点表示(&M)"},
             {42444, u"潮汐カーブ表示(&T)"},
             {42443, u"潮流・潮位地点照会(&Q)"},
         }},
        {u"ツール(&T)",
         "toolMenu",
         {
             {42441, u"地点照会(&Q)"},
             {42442, u"距離計測", "F9"},
             {42447, u"VRM/EBL"},
             {42448, u"VRM/EBL、ルートチェック等クリアー"},
             {0, nullptr},
             {42446, u"データ検索(&F)..."},
             {42445, u"マリーナ、海の駅等データリスト(&D)"},
             {0, nullptr},
             {42406, u"基本設定(&S)", "Ctrl+Shift+W"},
         }},
        {u"ヘルプ(&H)",
         "helpMenu",
         {
             {42491, u"本システムのヘルプ(&H)"},
             {42492, u"用語の説明(&W)"},
             {42493, u"小型船のための航海マニュアル(&R)"},
             {42494, u"注意!(&X)..."},
             {0, nullptr},
             {57664, u"バージョン情報(&A)..."},
         }},
    };
    return menus;
}

}  // namespace

void CMainFrame::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // Gathers the same top menus as the menu bar. They are shared, not copied, so a change to an
    // item shows in both.
    menu_ = new QMenu(this);
    auto watch = [this](QMenu* m) {
        // Each (sub)menu takes its items' states from the route as it opens.
        connect(m, &QMenu::aboutToShow, this, [this, m] { UpdateMenuCommands(m, &route_); });
    };
    for (const MenuSpec& spec : Menu128()) {
        QMenu* top = bar->addMenu(QString::fromUtf16(spec.title));
        top->setObjectName(QString::fromLatin1(spec.name));
        watch(top);
        QMenu* current = top;
        for (const MenuEntry& e : spec.entries) {
            // The two markers and the separator are handled before the command case; their ids
            // would otherwise be attached to actions as if they were commands.
            if (e.id == kSubmenu) {
                current = top->addMenu(QString::fromUtf16(e.text));
                watch(current);
                continue;
            }
            if (e.id == kSubmenuEnd) {
                current = top;
                continue;
            }
            if (e.id == 0) {
                current->addSeparator();
                continue;
            }
            // The key is shown after a tab; the accelerators send it.
            QString text = QString::fromUtf16(e.text);
            if (e.key) text += u'\t' + QString::fromLatin1(e.key);
            QAction* a = current->addAction(text);
            SetCommandId(a, e.id);
            if (e.id == 40801) a->setEnabled(false);
        }
        menu_->addMenu(top);
        // A submenu's choice reaches the top menu's signal as well.
        connect(top, &QMenu::triggered, this, [this](QAction* a) {
            // Connected on the top menu alone: a second connection on a submenu would send its
            // commands twice. An action without a command id gives 0 and sends nothing.
            if (const UINT id = CommandIdOf(a)) SendCommand(id);
        });
    }
}

QList<UINT> CMainFrame::Menu128Commands()
{
    QList<UINT> ids;
    for (const MenuSpec& spec : Menu128())
        for (const MenuEntry& e : spec.entries)
            if (e.id != 0 && e.id != kSubmenu && e.id != kSubmenuEnd) ids << e.id;
    return ids;
}

bool CMainFrame::IsCommandEnabled(UINT id)
{
    // The same update pass the menus take, on an item of its own.
    QMenu probe;
    QAction* a = probe.addAction(QString());
    SetCommandId(a, id);
    UpdateMenuCommands(&probe, &route_);
    return a->isEnabled();
}

void CMainFrame::OpenGpsLogReplay()
{
    // A replay shows the ship only in navigation mode, which the menu's
    // choice therefore enters.
    CKiv2App* app = GetKiv2App();
    // Sent from mode 0 only, and before the dialog opens; a program already in another mode keeps
    // it.
    if (app && app->GetNaviMode() == 0) SendCommand(CKiv2App::kModeSwitch);
    // An open dialog is brought to the front, so Toggle is reached only when there is none.
    if (CGpsLogPlayDlg* open = CGpsLogPlayDlg::Current()) {
        open->raise();
        open->activateWindow();
        return;
    }
    CGpsLogPlayDlg::Toggle();
}

void CMainFrame::SendKeyCommand(UINT id)
{
    // A key whose command is not built yet beeps instead of doing nothing.
    if (activeDoc_ && !activeDoc_->IsCommandBuilt(id)) {
        QApplication::beep();
        return;
    }
    SendCommand(id);
}

void CMainFrame::ShowBarsForMode(bool reset)
{
    const int navi = ZuProfile::GetInt(QStringLiteral("Kiv2App"), QStringLiteral("NaviMode"), 0);
    // A start in mode 0 without reset hides bars 1 to 3 and shows the menu bar; another mode shows
    // the bars and hides the menu. A reset shows the bars in either mode, but the menu bar still
    // follows the mode alone. Bar 3 and the index map also have settings of their own.
    const bool show = reset || navi != 0;
    if (bar1_) bar1_->setVisible(show);
    if (bar2_) bar2_->setVisible(show);
    if (bar3_)
        bar3_->setVisible(show &&
                          ZuProfile::GetInt(QStringLiteral("ToolWnd"), QStringLiteral("ToolWnd3"), 1));
    if (indexBar_)
        indexBar_->setVisible(ZuProfile::GetInt(QStringLiteral("IndexMap"), QStringLiteral("Show"), 1) != 0 ||
                              reset);
    menuBar()->setVisible(navi == 0);
}

void CMainFrame::SetFrameBarsVisible(bool show)
{
    menuBar()->setVisible(show);
    if (toolBar_) toolBar_->setVisible(show);
    if (statusBar_) statusBar_->setVisible(show);
}

bool CMainFrame::AreFrameBarsVisible() const
{
    // isHidden, unlike isVisible, does not depend on the frame itself being shown, so the answer
    // also holds before the window appears. A bar that was never made does not count as hidden.
    return !menuBar()->isHidden() && (!toolBar_ || !toolBar_->isHidden()) &&
           (!statusBar_ || !statusBar_->isHidden());
}

// --- status texts ---

int CMainFrame::SetStatusText(int pane, const QString& text, COLORREF colour, int flag)
{
    // The tool bar window gets the text first, with the pane number and flag unchanged, even when
    // the status bar is missing or has no such pane. Panes count from 1 in this method and from 0
    // in the status bar.
    if (bar1_) bar1_->ShowStatusText(pane, text, colour, flag);
    if (!statusBar_ || pane < 1 || pane > kPaneCount) return 0;
    QemStatusPane* p = statusBar_->Pane(pane - 1);
    p->SetDisabledStyle(false);
    p->SetTextColor(colour);
    const QString shown = text.isEmpty() ? QStringLiteral("  ") : text;
    // While paints are held, a changed pane is noted once, however often its text changes. Only
    // the first entry starts the timer, which then serves all panes that join the list.
    if (statusPaintsHeld_ && p->Text() != shown &&
        std::find(waitingPanes_.begin(), waitingPanes_.end(), pane - 1) == waitingPanes_.end()) {
        // A pan that stops moving paints no frame: the text waits no longer.
        if (waitingPanes_.empty())
            QTimer::singleShot(kStatusPaintWaitMs, this, [this] { PaintWaitingStatusTexts(); });
        waitingPanes_.push_back(pane - 1);
    }
    // FALSE stores the text without painting it; the painting is left to PaintWaitingStatusTexts.
    statusBar_->SetPaneText(pane - 1, shown, statusPaintsHeld_ ? FALSE : TRUE);
    // A pane under a progress shows this text when the progress ends, not
    // the one it had when the progress began (the view's scale, set while
    // the start-up load still runs, was lost so).
    if (PaneProgressState& state = PaneState(pane - 1); state.active) state.paneText = shown;
    return 1;
}

void CMainFrame::PaintWaitingStatusTexts()
{
    const std::vector<int> panes = std::move(waitingPanes_);
    // A moved-from vector need not be empty, and SetStatusText starts the next timer only when
    // this list is.
    waitingPanes_.clear();
    if (!statusBar_) return;
    for (int pane : panes)
        if (QemStatusPane* p = statusBar_->Pane(pane)) p->update();
}

void CMainFrame::SetMessageText(const QString& text)
{
    messageText_ = text;
    // Messages share pane 2 with the second alert, so whichever was written last is shown. An
    // empty text goes out in colour 0, black, and not in red.
    SetStatusText(2, text, text.isEmpty() ? 0 : kAlertRed);
}

void CMainFrame::SetAlertText(int which, const QString& text)
{
    if (which != 1 && which != 2) return;
    // The text is kept for OnBlinkTimer, which rewrites a non-empty alert at each tick. An empty
    // text ends the blinking, and the call below clears the pane.
    alert_[size_t(which - 1)] = text;
    SetStatusText(which, text, text.isEmpty() ? 0 : kAlertRed);
}

void CMainFrame::OnBlinkTimer()
{
    // Red for two ticks, gray for one: 1.5 s a cycle.
    const COLORREF colour = blink_ == 2 ? kAlertGray : kAlertRed;
    blink_ = blink_ == 2 ? 0 : blink_ + 1;
    // A pane without an alert keeps what was written there since (a
    // tool's prompt): SetAlertText already emptied it once.
    for (int which = 1; which <= 2; ++which) {
        const QString& text = alert_[size_t(which - 1)];
        if (!text.isEmpty()) SetStatusText(which, text, colour);
    }
}

// --- layouts ---

QString CMainFrame::LayoutReadPath(const QString& extension)
{
    // The file is named after the program: a program called kiv2 and the extension .wks give
    // kiv2.wks. Reading searches for that name, while writing asks for a path of its own, so the
    // two need not be the same place.
    return ProgramFiles::FindFile(QFileInfo(GetProgramPath()).completeBaseName() + extension);
}

QString CMainFrame::LayoutWritePath(const QString& extension)
{
    return ProgramFiles::WritePath(QFileInfo(GetProgramPath()).completeBaseName() + extension);
}

void CMainFrame::StoreBarState(ZuRegKey& tree)
{
    const QByteArray state = saveState(int(kLayoutVersion));
    // Removes the whole old key, so no value of an earlier state survives beside the new one. The
    // version is stored as its own value too, but the check on loading is the one inside
    // restoreState.
    tree.DeleteKey(QStringLiteral("MainFrame"));
    tree.WriteDword(QStringLiteral("MainFrame\\Version"), kLayoutVersion);
    tree.WriteBinary(QStringLiteral("MainFrame\\DockState"), state.constData(), int(state.size()));
}

bool CMainFrame::RestoreBarState(ZuRegKey& tree)
{
    QByteArray state;
    int count = 0;
    // False both when no state is stored and when Qt refuses the stored one, for instance because
    // of its version number.
    if (!tree.ReadBinary(QStringLiteral("MainFrame\\DockState"), state, &count) || count <= 0) return false;
    return restoreState(state, int(kLayoutVersion));
}

int CMainFrame::SaveLayout(const QString& path)
{
    // A minimized or hidden frame is not stored; 0 tells the caller that nothing was written.
    if (isMinimized() || !isVisible()) return 0;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    ZuRegKey& tree = ZuRegKey::Root();
    StoreBarState(tree);
    tree.SetName(LayoutRootName());
    return tree.SaveFile(path);
}

int CMainFrame::LoadLayout(const QString& path)
{
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    ZuRegKey file;
    // Read into a tree of its own and checked first, so an unreadable or foreign file leaves the
    // shared tree and the bars as they were.
    if (!file.LoadFile(path) || file.GetName() != LayoutRootName()) return 0;
    ZuRegKey& tree = ZuRegKey::Root();
    tree.Clear();
    tree.CopyFrom(file);
    tree.SetName(LayoutRootName());
    // A tree without bar states keeps the bars where they are.
    QByteArray state;
    int count = 0;
    const bool hasState = tree.ReadBinary(QStringLiteral("MainFrame\\DockState"), state, &count) && count > 0;
    // A file without a bar state still counts as loaded; only a state that is present and refused
    // makes the call fail.
    if (hasState && !RestoreBarState(tree)) return 0;
    SystemEnvMgr::ApplyFrameSettings();
    return 1;
}

// --- closing ---

bool CMainFrame::OnClose()
{
    // A frame that is not visible closes without a question and without storing a placement, but
    // its layout is still saved below.
    if (isVisible()) {
        if (!isMinimized() && !isFullScreen()) {
            // A maximized frame updates Zoom only, so the last normal position and size stay in
            // the profile. Minimized or full-screen frames write none of the values.
            // PreCreateWindow reads them at the next start.
            if (!isMaximized()) {
                const QRect r = frameGeometry();
                ZuProfile::WriteInt(kMainFrame, QStringLiteral("XPos"), r.x());
                ZuProfile::WriteInt(kMainFrame, QStringLiteral("YPos"), r.y());
                ZuProfile::WriteInt(kMainFrame, QStringLiteral("XSize"), r.width());
                ZuProfile::WriteInt(kMainFrame, QStringLiteral("YSize"), r.height());
            }
            ZuProfile::WriteInt(kMainFrame, QStringLiteral("Zoom"), isMaximized() ? 1 : 0);
        }
        const QString text = windowTitle() + QStringLiteral(" を終了します\r\n　よろしいですか？");
        // No is the default button, so Enter alone keeps the program running. The placement has
        // been stored by then whatever the answer is.
        if (KivMessageBox(text, MB_YESNO | MB_DEFBUTTON2) != IDYES) return false;
    }
    g_closing = true;
    ApplyFloatMask(0);
    ZuRegKey& tree = ZuRegKey::Root();
    StoreBarState(tree);
    tree.SetName(LayoutRootName());
    tree.SaveFile(LayoutWritePath(QStringLiteral(".wks")));
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // OnClose may already have run through a direct call; g_closing then skips it, so the user is
    // asked once and the layout saved once.
    if (g_closing || OnClose()) {
        if (bar1_) bar1_->OnDestroy();
        // The timers stop here, so no blink or timed screenshot reaches a frame that is going
        // away.
        if (blinkTimer_) blinkTimer_->stop();
        if (screenshotTimer_) screenshotTimer_->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == PostedMessageEvent::eventType()) {
        const PostedMessage& m = static_cast<PostedMessageEvent*>(event)->message;
        // The command is the low 16 bits of wparam: 0x0001A5AA sends 0xA5AA, which is 42410.
        // Posted messages with another id are taken as handled and do nothing.
        if (m.id == kWmCommand) SendCommand(UINT(m.wparam & 0xFFFF));
        return true;
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Escape is remembered for the progress of long work wherever it is
    // typed in the program.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
            // Two flags: stopKeyDown_ follows the key itself, while stopKeyPressed_ keeps a press
            // that was released again before the next progress call could see it. Auto-repeat is
            // left out, so a held key counts as one press.
            stopKeyDown_ = event->type() == QEvent::KeyPress;
            if (stopKeyDown_) stopKeyPressed_ = true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::TakeStopKey()
{
    const bool pressed = stopKeyDown_ || stopKeyPressed_;
    // Taking the answer uses up a short press. A key still held keeps answering true on later
    // calls until it is released.
    stopKeyPressed_ = false;
    return pressed;
}

void CMainFrame::ForgetStopKey()
{
    stopKeyPressed_ = false;
    // Clears the held state too, so an Escape held down since earlier work does not stop the next
    // one; it takes a new press.
    stopKeyDown_ = false;
}

// --- status-bar progress ---

PaneProgressState& CMainFrame::PaneState(int pane)
{
    // The pane counts from 0 here. An index out of range is moved to the nearest pane, so callers
    // that must refuse it check the range themselves.
    return PaneStates()[size_t(std::clamp(pane, 0, kPaneCount - 1))];
}

int CMainFrame::BeginPaneProgress(int pane, int style, int showText, COLORREF barColour,
                                  COLORREF barEndColour, COLORREF textColour)
{
    if (!statusBar_ || pane < 0 || pane >= kPaneCount) return 0;
    PaneProgressState& state = PaneState(pane);
    // A pane takes one progress at a time. A second begin returns 0 and leaves the text saved by
    // the first untouched.
    if (state.active) return 0;
    // Saved before the bar covers the pane. The text of pane 0 is kept as well, because a bar with
    // times may write there.
    state.paneText = statusBar_->GetPaneText(pane);
    state.messagePrefix = statusBar_->GetPaneText(0);
    if (style >= PaneProgressState::kNone && style <= PaneProgressState::kBarWithTimes)
        statusBar_->EnablePaneProgressBar(pane, 100, showText, barColour, barEndColour, textColour);
    ForgetStopKey();
    state.style = style;
    state.lastValue = PaneProgressState::kNoValue;
    state.active = 1;
    state.startCount = ProgressClockCount();
    state.frequency = ProgressClockFrequency();
    // SetPaneProgress divides by the frequency; without a usable clock the bar still runs but no
    // times are shown.
    state.clockValid = state.frequency > 0 ? 1 : 0;
    return 1;
}

int CMainFrame::EndPaneProgress(int pane)
{
    if (!statusBar_ || pane < 0 || pane >= kPaneCount) return 0;
    PaneProgressState& state = PaneState(pane);
    // A pane without a progress keeps its text.
    if (!state.active) return 0;
    if (state.style >= PaneProgressState::kNone && state.style <= PaneProgressState::kBarWithTimes)
        statusBar_->EnablePaneProgressBar(pane, -1);
    statusBar_->ClearWaitStrip(pane);
    // This can be newer than the text saved at the beginning, since SetStatusText renews it while
    // the progress is active.
    statusBar_->SetPaneText(pane, state.paneText, TRUE);
    if (state.style == PaneProgressState::kBarWithTimes)
        statusBar_->SetPaneText(0, state.messagePrefix, TRUE);
    // Last, once the saved style and texts have been used; from here on the pane can take a new
    // progress.
    state.Reset();
    statusBar_->Pane(pane)->update();
    return 1;
}

int CMainFrame::SetPaneProgress(int pane, int pos, int total, int messagePane)
{
    if (!statusBar_ || pane < 1 || pane >= kPaneCount) return 0;
    PaneProgressState& state = PaneState(pane);
    if (state.style == PaneProgressState::kNone) return 0;
    if (state.style == PaneProgressState::kBusyStrip) {
        // For this style lastValue counts the steps of the strip and is not a percentage.
        statusBar_->DrawWaitStrip(pane, state.lastValue);
        ++state.lastValue;
    } else if (total > 0) {
        // 2 of 3 gives 67, and 1 of 200 gives 1 because a half rounds up. A position past the
        // total stays at 100.
        const int p = std::clamp(RoundHalfAway(double(pos) * 100.0 / total), 0, 100);
        // An unchanged percentage is not drawn again, except in the style with times, which draws
        // at every call.
        if (p != state.lastValue || state.style == PaneProgressState::kBarWithTimes) {
            statusBar_->SetPaneProgress(pane, p, TRUE);
            state.lastValue = p;
        }
        if (state.style == PaneProgressState::kBarWithTimes && pos > 0 && state.clockValid) {
            // Clock ticks turned into milliseconds. A result of 0 writes no times yet.
            const int64_t elapsed = (ProgressClockCount() - state.startCount) * 1000 / state.frequency;
            if (elapsed > 0) {
                // The estimate is for the whole work, not for the rest: 2000 ms for 25 of 100
                // gives 8000 ms.
                const int64_t estimated = int64_t(std::llround(double(elapsed) * total / pos));
                // In pane 0 the times follow the message that stood there; another pane shows the
                // times alone.
                const QString prefix = messagePane != 0 ? QString() : state.messagePrefix + u' ';
                const QString text = FormatProgressTimes(prefix, elapsed, estimated, ZuSys::IsJapanese());
                statusBar_->SetPaneText(messagePane, text, TRUE);
            }
        }
    }
    // 1 means that Escape was typed since the last call or is still held. The press is used up by
    // this call, so the caller must act on the result and cannot ask again.
    return TakeStopKey() ? 1 : 0;
}

// --- screenshots ---

QImage CMainFrame::CaptureScreen(Qt::KeyboardModifiers modifiers) const
{
    if (!isVisible()) return QImage();
    QWidget* target = const_cast<CMainFrame*>(this);
    // Alt is tested first, so with Alt and Shift together the active window is taken and not the
    // desktop.
    if (modifiers & Qt::AltModifier) {
        QWidget* active = QApplication::activeWindow();
        if (active == this)
            active = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : active;
        if (active) target = active;
    } else if (modifiers & Qt::ShiftModifier) {
        // The whole desktop, where the window system lets a program read it.
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect desktop = screen->virtualGeometry();
            QImage image(desktop.size(), QImage::Format_RGB32);
            // Screens of different sizes leave parts of the surrounding rectangle uncovered; these
            // stay white, as does a screen that cannot be read.
            image.fill(Qt::white);
            QPainter painter(&image);
            const QList<QScreen*> screens = QGuiApplication::screens();
            // Painted from last to first, so where screens overlap the first in the list ends on
            // top.
            for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
                const QPixmap shot = (*it)->grabWindow(0);
                // A desktop can start at negative coordinates: with its left edge at -1920, the
                // screen at -1920 is drawn at 0.
                if (!shot.isNull()) painter.drawPixmap((*it)->geometry().topLeft() - desktop.topLeft(), shot);
            }
            return image;
        }
    }
    QImage image = target->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The pointer, when it is over the picture.
    const QPoint at = target->mapFromGlobal(QCursor::pos());
    if (image.rect().contains(at)) {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        // grab() renders the widget without the pointer, so a small arrow is drawn with its tip at
        // the pointer's place.
        const QPoint arrow[] = {at, at + QPoint(0, 16), at + QPoint(4, 12), at + QPoint(11, 11)};
        painter.drawPolygon(arrow, 4);
    }
    return image;
}

QString CMainFrame::ScreenshotPath(const QString& folder)
{
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    // The folder is joined as it is and must end with a slash, which SaveScreenshot sees to. If
    // the name is taken, the endings -2, -3 and so on are tried until one is free.
    QString path = folder + name + QStringLiteral(".png");
    // A second screenshot within the same second keeps the first.
    for (int n = 2; QFileInfo::exists(path); ++n) path = folder + name + QStringLiteral("-%1.png").arg(n);
    return path;
}

// Reads the keys held right now. The timed screenshots call the other overload with no modifier,
// so keys in use at that moment do not change what is taken.
int CMainFrame::SaveScreenshot() { return SaveScreenshot(QGuiApplication::queryKeyboardModifiers()); }

int CMainFrame::SaveScreenshot(Qt::KeyboardModifiers modifiers)
{
    QString folder = SystemEnvMgr::GetScreenShotFolder();
    if (folder.isEmpty()) return 0;
    // A folder written on Windows goes through the drive mapping.
    const QString native = NativePath::Resolve(folder);
    if (native.isEmpty()) return 0;
    folder = native;
    if (!folder.endsWith(u'/')) folder += u'/';
    // Creates missing parent folders too and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) return 0;
    const QImage image = CaptureScreen(modifiers);
    if (image.isNull()) return 0;
    // The wait cursor starts only after the picture has been taken and lasts until the method
    // returns.
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    const QString path = ScreenshotPath(folder);
    // Written as the engine writes any picture: by the extension, at 96 dpi,
    // titled with its name.
    QemImage picture;
    picture.AttachDib(PackedDibOf(image));
    // Catches a picture that could not be converted or given memory; PackedDibOf reports both as
    // null.
    if (!picture.GetDib()) return 0;
    picture.SetDpi(96);
    picture.SetTitle(QFileInfo(path).completeBaseName());
    int code = 0;
    if (!picture.Save(path, &code, nullptr)) return 0;
    // Set only after a successful save, so a failed attempt keeps the path of the previous
    // screenshot.
    lastScreenshot_ = path;
    return 1;
}
