#pragma once
// A navigation label shown enlarged: a small frameless, semi-transparent,
// resizable window over the main window whose text is drawn as large as
// the window allows. Each label id keeps its gauge's place, size and
// whether it was open under the settings section "GaugeWnd".

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include "platform/core/value_types.h"

class QPainter;

class CGaugeWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 150;
    static constexpr int kDefaultHeight = 80;
    static constexpr COLORREF kDefaultTextColour = 0x4000;
    static constexpr COLORREF kDefaultNightTextColour = 0x40C040;
    static constexpr int kDefaultAlpha = 200;

    // Labels that can have a gauge: alarm kinds 0-5, the four guidance
    // labels and the four position labels.
    static bool IsGaugeId(int id);
    // "GaugeWnd%dOpen" of the label.
    static int GetOpenSetting(int id);
    static void SetOpenSetting(int id, int open);

    // A gauge for the label over the main window (null: the screen), at its
    // saved place; shown.
    static CGaugeWnd* OpenGaugeWindow(int id, QWidget* mainWindow);

    CGaugeWnd(int id, QWidget* owner);
    ~CGaugeWnd() override;

    int GetId() const { return id_; }
    const QString& GetText() const { return text_; }
    COLORREF GetTextColor() const { return dayColour_; }
    // The text and its day colour; repaints.
    void SetText(const QString& text, COLORREF colour);
    void SetTextColor(COLORREF colour);
    // The night look (default: the active document's).
    void SetNight(int night) { night_ = night; }

    // The saved place of the label's gauge (the creation rectangle as the
    // default), kept inside the main window's rectangle.
    static QRect PreCreateWindow(int id, const QRect& create, const QRect& mainRect);
    void SavePlacement();

    // The font height DrawGaugeText settles on for a text in a client area:
    // from the client's height down by tenths until the text fits or the
    // height is below 8; at 15 or less the text is drawn word-wrapped at 20.
    static int FitFontHeight(const QString& text, const QFont& base, const QSize& client);
    void DrawGaugeText(QPainter& painter, const QRect& client);
    void OnPaint();
    void OnEraseBkgnd(QPainter& painter);
    void OnLButtonDown(const QPoint& global);
    void OnLButtonDblClk();
    void OnSize() { update(); }
    void OnDestroy() { SavePlacement(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool IsNight() const;

    int id_;
    QString text_;
    COLORREF dayColour_;
    COLORREF nightColour_;
    int night_ = -1;
    bool placementSaved_ = false;
};
