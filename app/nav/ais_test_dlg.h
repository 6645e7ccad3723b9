#pragma once
// The AIS log replay: plays a recorded AIS log (one sentence a line, such
// as the AIS monitor writes) into its own target table at a fixed pace (at
// most 20 lines and 6 decoded messages per 100 ms), so that the targets
// move on the chart as they did at sea. Each second with decoded messages
// redraws the map and, with a frame prefix set, saves the view as a
// numbered PNG frame. It exists at most once and deletes itself once closed.

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "app/nav/ais_target_table.h"
#include "util/ui/zu_dialog_base.h"

class QProgressBar;
class QPushButton;
class ZuBrowseFileEdit;

class CAisTestDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1044;
    static constexpr int kPathEdit = 2101;
    static constexpr int kStart = 2301;
    static constexpr int kPause = 2302;
    static constexpr int kStop = 2303;
    static constexpr int kProgress = 1005;
    static constexpr int kMaxAge = 30;
    static constexpr int kLinesPerTick = 20;
    static constexpr int kMessagesPerTick = 6;
    static constexpr int kLineBuffer = 4000;
    enum State { kStopped = 0, kPlaying = 1, kPaused = 2 };

    explicit CAisTestDlg(QWidget* parent = nullptr);
    ~CAisTestDlg() override;

    // The application command: restores the open replay, else makes one.
    static CAisTestDlg* Open();
    static CAisTestDlg* Current();

    BOOL OnInitDialog() override;

    void SetState(int state);
    void OnStart();
    void OnPause();
    void OnStop();
    void OnPathChanged(const QString& path);
    // Timer 1 (100 ms): the next lines of the log.
    void OnPlayTimer();
    // Timer 2 (1 s): redraw and frame.
    void OnFrameTimer();
    // The frame file of a number ("%s%05d.png" of the prefix).
    QString FramePath(int number) const;

    int GetState() const { return state_; }
    AisTargetTable& Table() { return table_; }
    int DecodedCount() const { return decoded_; }
    int FrameNumber() const { return frame_; }
    const QString& GetPath() const { return path_; }
    QTimer& PlayTimer() { return playTimer_; }
    QTimer& FrameTimer() { return frameTimer_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* PauseButton() const { return pause_; }
    QPushButton* StopButton() const { return stop_; }
    QProgressBar* Progress() const { return progress_; }
    ZuBrowseFileEdit* PathEdit() const { return edit_; }

    void done(int result) override;

private:
    void SaveFrame();
    void CloseFile();
    void OnDestroy();

    QString path_;
    QString prefix_;
    int state_ = kStopped;
    QFile file_;
    qint64 size_ = 0;
    AisTargetTable table_;
    int decoded_ = 0;
    int frame_ = 0;
    QTimer playTimer_;   // timer 1
    QTimer frameTimer_;  // timer 2
    ZuBrowseFileEdit* edit_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool destroyed_ = false;
};
