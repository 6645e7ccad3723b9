#pragma once
// The main frame's status bar: four panes whose progress can show a
// picture that grows with the work, a scrolling colour strip while work of
// unknown length runs, or else a plain progress bar inside the pane. A
// right click on a pane sends its command id to the frame.
//
// QemRegistry is the registry class of the docking layout that lets only
// the keyboard customisation through.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QWidget>
#include <array>

#include "platform/core/value_types.h"
#include "util/core/zu_reg_key.h"

class QPainter;
class QProgressBar;

// One pane of the bar: its text and colour, and the progress it shows.
class QemStatusPane : public QWidget {
    Q_OBJECT
public:
    QemStatusPane(int index, UINT id, QWidget* parent);

    int Index() const { return index_; }
    UINT Id() const { return id_; }
    const QString& Text() const { return text_; }
    // Each call repaints, even with the same text.
    void SetText(const QString& text);
    // 0: the style's pane text colour.
    void SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return colour_; }
    void SetDisabledStyle(bool disabled);
    bool IsDisabledStyle() const { return disabled_; }
    // Times painted since creation (tests of the repaint rule).
    int PaintCount() const { return paints_; }

    QSize sizeHint() const override;
    // The pane's width, and the least it keeps when its text needs more.
    void SetWidth(int width) { width_ = baseWidth_ = width; }
    int Width() const { return width_; }
    // The width the text needs to be shown whole: its advance, the
    // margins and the frame.
    int WidthForText(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class QemStatusBar;
    int index_;
    UINT id_;
    int width_ = 10;
    int baseWidth_ = 10;
    // Widens a sized pane (not the first, which takes the room left) to
    // its text; a pane never narrows again, so the panes do not jump as
    // the read-outs change.
    void FitText();
    QString text_;
    COLORREF colour_ = 0;
    bool disabled_ = false;
    int paints_ = 0;
    // Progress drawn by the bar: total above 0 shows a bar.
    int total_ = 0;
    int current_ = 0;
    bool showText_ = false;
    COLORREF barColour_ = COLORREF(-1);
    // Busy strip shown, and its phase.
    bool strip_ = false;
    int stripPhase_ = 0;
    QPointer<QProgressBar> progress_;
};

class QemStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 4;
    // The panes' command ids (the first is a separator).
    static constexpr std::array<UINT, kPaneCount> kIndicators{0, 33301, 33302, 33303};
    static constexpr UINT kProgressControlBase = 1100;

    explicit QemStatusBar(QWidget* parent = nullptr);
    ~QemStatusBar() override;

    // Section "QemStatusBar": progress picture, percentage text, the wait
    // strip and the plain bar's colour.
    void LoadSettings();

    QemStatusPane* Pane(int index) const;
    int GetCount() const { return kPaneCount; }
    // Stores the text and, with update, repaints the pane (also for the
    // same text). An empty text for a pane without text changes nothing.
    BOOL SetPaneText(int index, const QString& text, BOOL update = TRUE);
    QString GetPaneText(int index) const;
    void SetPaneTextColor(int index, COLORREF colour);
    // Pane widths in pixels.
    void SetPaneWidth(int index, int width);

    // total < 0 switches the pane's progress off; otherwise it shows the
    // picture progress when a picture is loaded, else a plain bar.
    void EnablePaneProgressBar(int index, long total, BOOL displayText = FALSE,
                               COLORREF barColour = COLORREF(-1), COLORREF barEndColour = COLORREF(-1),
                               COLORREF textColour = COLORREF(-1));
    void SetPaneProgress(int index, long position, BOOL redraw = TRUE);
    long GetPaneProgress(int index) const;
    bool HasPaneProgress(int index) const;
    QProgressBar* GetProgressControl(int index) const;

    // Draws the picture progress into rect; FALSE without a picture, TRUE
    // (nothing drawn) for total 0.
    BOOL DrawImageProgress(QPainter& painter, const QRect& rect, long total, long current, COLORREF barColour,
                           BOOL showText) const;
    // Shows busy-strip phase `phase` in the pane (on the interface thread).
    void DrawWaitStrip(int index, int phase);
    // Ends the busy strip of the pane.
    void ClearWaitStrip(int index);
    // Paints the strip phase into rect (the pane's picture of DrawWaitStrip).
    void PaintWaitStrip(QPainter& painter, const QRect& rect, int phase) const;

    // The strip of one period, repeated once: 2 x width pixels, 1 high.
    static QImage MakeWaitStrip(int mode, int width, int colorMask, int colorBase, int colorDelta,
                                double gamma);
    // The first strip column shown for a phase (the strip being 2w wide).
    static int WaitStripFirstColumn(int halfWidth, int phase);

    const QImage& GetProgressImage() const { return progressImage_; }
    const QImage& GetWaitStrip() const { return waitStrip_; }
    COLORREF GetTextColor() const { return textColor_; }
    int GetShowPercent() const { return showPercent_; }

    // Where right clicks go (the frame); the parent without one.
    void SetOwner(QObject* owner) { owner_ = owner; }

private:
    friend class QemStatusPane;
    void PaintPane(QemStatusPane& pane, QPainter& painter);
    void OnPaneRightClick(const QemStatusPane& pane);

    std::array<QemStatusPane*, kPaneCount> panes_{};
    QImage progressImage_;
    QImage waitStrip_;
    COLORREF textColor_ = 0x800000;
    int showPercent_ = 0;
    COLORREF progressBarColor_ = 0xFF0000;
    QPointer<QObject> owner_;
};

// The registry of the docking framework's own state: of all it saves only
// the keyboard customisation reaches the settings; the docking layout goes
// to the frame's layout file.
class QemRegistry : public ZuRegistry {
public:
    explicit QemRegistry(bool readOnly = false) : ZuRegistry(readOnly) {}
    int CreateKey(QStringView path) override;
    int Open(QStringView path) override;
    // Whether the path's last component, without extension, is "Keyboard".
    static bool IsKeyboardPath(QStringView path);
};
