#pragma once
// The two dialogs of the GPS day logs. The replay window feeds a log back
// into the GPS monitor bar line by line, as a receiver would send it, at a
// speed the user sets, with pause, stop and a bar over the file to move
// about in it; while it plays, the bar counts as in GPS mode. The import
// dialog only gathers the choice of the command that turns a log into a
// track line (file, colour, width, transparency, remark).

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <functional>

#include "util/ui/zu_dialog_base.h"

class QAbstractSlider;
class QComboBox;
class QPushButton;
class QScrollBar;
class QSlider;
class ZuBrowseFileEdit;
class ZuColorButton;
struct GpsLogImportChoice;

class CGpsLogPlayDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1062;
    static constexpr int kPathEdit = 2101;
    static constexpr int kStart = 2301;
    static constexpr int kStop = 2302;
    static constexpr int kPause = 2303;
    static constexpr int kFileBar = 2701;
    static constexpr int kSpeed = 2719;
    static constexpr int kLinesPerTick = 20;
    // fgets with a 4000-byte buffer: a longer line goes on in the next read.
    static constexpr int kLineBuffer = 4000;
    // Start without a file named.
    static inline const QString kNoFileText = QStringLiteral("GPSログファイルを指定してください");

    explicit CGpsLogPlayDlg(QWidget* parent = nullptr);
    ~CGpsLogPlayDlg() override;

    // The one replay window while it exists, else null.
    static CGpsLogPlayDlg* Current();
    // Closes the open window, or makes one (owned by the main window) and
    // shows it.
    static void Toggle();
    // A replay window exists and has sent a line since it started.
    static bool IsPlaying();

    // The timer's period for a speed (0-29): the same rule at the start and
    // after the slider moved.
    static int PeriodOf(int speed) { return 1500 - 50 * speed; }

    BOOL OnInitDialog() override;
    void OnStart();
    void OnStop();
    void OnPause();
    // One tick: the lines up to the next position that is not NMEA, at
    // most 20.
    void OnTimer();
    // A bar moved (by the user or a test): the speed slider sets the speed,
    // the file bar the place in the file the replay goes on from.
    void OnHScroll(QAbstractSlider* bar, int position);
    // Ends the replay and closes the window.
    void OnClose();

    bool IsOpen() const { return file_.isOpen(); }
    bool IsPaused() const { return paused_; }
    bool GetPlaying() const { return playing_; }
    int GetSpeed() const { return speed_; }
    qint64 FileOffset() const { return file_.isOpen() ? file_.pos() : 0; }
    QTimer& Timer() { return timer_; }
    ZuBrowseFileEdit* PathEdit() const { return edit_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* PauseButton() const { return pause_; }
    QScrollBar* FileBar() const { return fileBar_; }
    QSlider* SpeedSlider() const { return slider_; }

    // Where the lines go: the main frame's GPS monitor bar unless a test
    // gives its own.
    static void SetReceiverForTests(std::function<QObject*()> receiver);

    void done(int result) override;

protected:
    // Where the user left it, else clear of the ship and the tool pane.
    void showEvent(QShowEvent* event) override;

private:
    void Idle();
    void Send(int kind, QByteArray line);
    // Tells the bar the replay began or stopped feeding it.
    void Feed(bool feeding);
    void OnDestroy();

    QFile file_;
    QTimer timer_;
    int speed_ = 10;
    bool paused_ = false;
    bool playing_ = false;
    bool destroyed_ = false;
    bool feeding_ = false;
    bool placed_ = false;
    // The bar the replay feeds, told when it stops.
    QPointer<QObject> fed_;
    ZuBrowseFileEdit* edit_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* pause_ = nullptr;
    QScrollBar* fileBar_ = nullptr;
    QSlider* slider_ = nullptr;
};

class CGpsLog2VecDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1066;
    static constexpr int kPathEdit = 2101;
    static constexpr int kRemark = 2102;
    static constexpr int kTransparency = 2202;
    static constexpr int kWidth = 2203;
    static constexpr int kColour = 2301;

    explicit CGpsLog2VecDlg(QWidget* parent = nullptr);

    // The import command's dialog: 1 OK with the choice (also kept in the
    // settings for the next time), anything else cancelled.
    static int Ask(GpsLogImportChoice& choice, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    QString path;
    QString remark;
    COLORREF colour = 0xFF0000;
    double width = 1;
    int transparency = 0;

private:
    ZuColorButton* colourButton_ = nullptr;
    QComboBox* widthCombo_ = nullptr;
};
