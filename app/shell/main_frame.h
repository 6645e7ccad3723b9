#pragma once
// The program's main window: the menu bar, the four-pane status bar, the
// four docking bars, its placement and docking layout kept between runs,
// the status texts of the whole program with two blinking alert panes, the
// status-bar progress of long work, and screenshots.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/main_progress.h"
#include "platform/core/value_types.h"
#include "platform/ui/command_map.h"

class CKiv2Doc;
class CKiv2View;
class CToolDialogBar1;
class CToolDialogBar2;
class CToolDialogBar3;
class IndexMapBar;
class KivToolBar;
class QemStatusBar;
class QMenu;
class QTimer;
class ZuRegKey;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 4;
    static constexpr int kBlinkTimer = 100;
    static constexpr int kBlinkIntervalMs = 500;
    static constexpr int kScreenshotTimer = 110;
    static constexpr COLORREF kAlertRed = 0x0000FF;
    static constexpr COLORREF kAlertGray = 0x808080;
    // Show command of a maximised start.
    static constexpr int kShowMaximized = 3;
    // The frame's own commands of the GPS monitor bar: the man-overboard
    // mark (also a key, for navigation mode has no menu) and the GPS log
    // replay window.
    static constexpr UINT kManOverboard = 32801;
    static constexpr UINT kGpsLogReplay = 32802;
    // Root name of the layout trees this frame writes and accepts.
    static QString LayoutRootName();
    // Keeps the built-in layouts ("WorkSpace/StdWks*") linked into the program.
    static void KeepBuiltInLayouts();

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The document and view the frame shows; null until they are attached.
    CKiv2Doc* GetActiveDocument() const { return activeDoc_; }
    CKiv2View* GetActiveView() const { return activeView_; }
    void SetActiveDocument(CKiv2Doc* doc) { activeDoc_ = doc; }
    void SetActiveView(CKiv2View* view) { activeView_ = view; }

    // --- creation ---
    // Whether a stored placement lies on the desktop (all monitors).
    static bool PlacementFits(const QRect& desktop, int x, int y, int width, int height);
    // Stored placement and maximised start (MainFrame section).
    bool PreCreateWindow();
    // The layout tree (".wks", else the built-in one), the bars and the
    // client, the bars' states restored, then the bars shown by mode.
    bool LoadFrame();
    // Menu bar, status bar and panes, docking bars, timers; 0 or -1.
    int OnCreate();
    // The client window: the given one, else a new map view (the active view).
    bool OnCreateClient(QWidget* view = nullptr);
    int GetShowCommand() const { return showCommand_; }
    // Shows the window as placement and the show command ask.
    void ShowFrame();

    CToolDialogBar1* GetToolDialogBar1() const { return bar1_; }
    CToolDialogBar2* GetToolDialogBar2() const { return bar2_; }
    CToolDialogBar3* GetToolDialogBar3() const { return bar3_; }
    IndexMapBar* GetIndexMapBar() const { return indexBar_; }
    QemStatusBar* GetStatusBar() const { return statusBar_; }
    QMenu* GetMenu128() const { return menu_; }
    bool IsFullScreen() const { return isFullScreen(); }
    // The menu bar, the toolbar and the status bar together.
    void SetFrameBarsVisible(bool show);
    bool AreFrameBarsVisible() const;
    // Set once closing was confirmed (the docking bars ask).
    static bool IsClosing();

    // Shows or hides the bars for the current mode (all with reset).
    void ShowBarsForMode(bool reset);
    // Timer 110 stopped, and started again while ScreenShotFuncAuto is on.
    void RestartScreenshotTimer();
    // Pane 1-4: text (empty shows two blanks) and colour (0 the default);
    // also handed to the GPS monitor bar. 1, or 0 for a bad pane or before
    // the status bar exists.
    int SetStatusText(int pane, const QString& text, COLORREF colour = 0, int flag = 0);
    // While held, a pane whose text changed waits for PaintWaitingStatusTexts
    // to be painted (a live pan paints its texts with its frame: each one
    // painted at once painted the window alone, at every move).
    // A waiting text is painted after kStatusPaintWaitMs at the latest.
    void HoldStatusPaints(bool hold) { statusPaintsHeld_ = hold; }
    static constexpr int kStatusPaintWaitMs = 50;
    void PaintWaitingStatusTexts();
    // The caution text of pane 2: red while not empty, black otherwise.
    void SetMessageText(const QString& text);
    const QString& GetMessageText() const { return messageText_; }
    // which 1 or 2: the alert text of pane 1 or 2, blinking red and gray
    // while not empty.
    void SetAlertText(int which, const QString& text);
    const QString& GetAlertText(int which) const { return alert_[which == 2 ? 1 : 0]; }
    // Runs one tick of the blink timer.
    void OnBlinkTimer();

    // The docking layout into / from a layout file; 1 on success.
    int SaveLayout(const QString& path);
    int LoadLayout(const QString& path);
    // Layout file of this program with the extension (".wks", ".wks0",
    // ".wks1"): where it is read from and where it is written.
    static QString LayoutReadPath(const QString& extension);
    static QString LayoutWritePath(const QString& extension);

    // The picture of the frame (Alt: the active window of the program;
    // Shift: the whole desktop, where the platform allows it); null when
    // the frame is not visible.
    QImage CaptureScreen(Qt::KeyboardModifiers modifiers) const;
    // The capture as "<folder>yyyy-MM-dd-hh-mm-ss.png" in the screenshot
    // folder; a second one in the same second gets "-2", "-3"... 1 when a
    // file was written.
    int SaveScreenshot();
    int SaveScreenshot(Qt::KeyboardModifiers modifiers);
    const QString& LastScreenshotPath() const { return lastScreenshot_; }

    // --- status-bar progress (panes 0-3) ---
    int BeginPaneProgress(int pane, int style, int showText, COLORREF barColour, COLORREF barEndColour,
                          COLORREF textColour);
    int EndPaneProgress(int pane);
    // 1 when Escape is down or was pressed since the last question.
    int SetPaneProgress(int pane, int pos, int total, int messagePane);
    static PaneProgressState& PaneState(int pane);
    // Escape pressed in the program since the last question (and forgets it).
    bool TakeStopKey();
    void ForgetStopKey();

    // --- commands ---
    // The frame's own commands (status panes, the third pane's content).
    CommandMap& FrameCommands() { return frameCommands_; }
    CommandRoute& Route() { return route_; }
    // Sends a command id through the route; false when no target took it.
    bool SendCommand(UINT id);
    // A key's command: sent when its handler is built, else a beep.
    void SendKeyCommand(UINT id);
    // The GPS log replay window, opened or raised (in navigation mode).
    void OpenGpsLogReplay();
    // Whether the command's item would be enabled now (the menus' update).
    bool IsCommandEnabled(UINT id);
    // The command ids of menu 128, in menu order.
    static QList<UINT> Menu128Commands();
    // What 30001 and 30002 do to the active project (StatusBar3 0 or 1).
    void SetStatusPaneContentHandler(std::function<void(int)> handler)
    {
        statusContent_ = std::move(handler);
    }
    // The accelerator table of the program.
    static const std::vector<Accelerator>& AcceleratorTable();
    // A key the frame takes before its menu bar: F10 is an accelerator.
    bool PreTranslateMessage(int key, Qt::KeyboardModifiers modifiers);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Placement, confirmation, layout save; false when the user said No.
    bool OnClose();
    void BuildMenu();
    void StoreBarState(ZuRegKey& tree);
    bool RestoreBarState(ZuRegKey& tree);
    QString ScreenshotPath(const QString& folder);

    CKiv2Doc* activeDoc_ = nullptr;
    CKiv2View* activeView_ = nullptr;

    std::array<QString, 2> alert_;
    QMenu* menu_ = nullptr;
    KivToolBar* toolBar_ = nullptr;
    QemStatusBar* statusBar_ = nullptr;
    int blink_ = 0;
    CToolDialogBar1* bar1_ = nullptr;
    CToolDialogBar2* bar2_ = nullptr;
    CToolDialogBar3* bar3_ = nullptr;
    IndexMapBar* indexBar_ = nullptr;

    QTimer* blinkTimer_ = nullptr;
    QTimer* screenshotTimer_ = nullptr;
    int showCommand_ = 1;
    QRect placement_;
    bool created_ = false;
    bool stopKeyPressed_ = false;
    bool stopKeyDown_ = false;
    QString lastScreenshot_;
    QString messageText_;
    bool statusPaintsHeld_ = false;
    std::vector<int> waitingPanes_;

    CommandMap frameCommands_;
    CommandRoute route_;
    std::function<void(int)> statusContent_;
};
