#pragma once
// Scrolling for a fixed-size dialog or settings sheet taller than the
// screen: its body moves into a scroll area whose bars step 60 pixels a
// line and a page a page, and stop at content minus page.

#include <QtWidgets/QScrollArea>

#include "platform/core/value_types.h"

class QScrollBar;

class ZuDialogScroller : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kLine = 60;
    // Scroll codes.
    static constexpr int kLineUp = 0;
    static constexpr int kLineDown = 1;
    static constexpr int kPageUp = 2;
    static constexpr int kPageDown = 3;
    static constexpr int kThumbPosition = 4;
    static constexpr int kThumbTrack = 5;
    static constexpr int kHorizontal = 0;
    static constexpr int kVertical = 1;

    explicit ZuDialogScroller(QWidget* parent = nullptr);

    // Takes the body to scroll (it becomes the area's widget).
    void Attach(QWidget* body);
    // The body stays; the scroller stops answering.
    void Detach();
    bool IsAttached() const { return attached_; }
    void SetContentSize(int width, int height);
    void OnHScroll(int code, int position, QScrollBar* control);
    void OnVScroll(int code, int position, QScrollBar* control);
    void OnSize(int type, int width, int height);
    void Refresh();
    void GetFullClientRect(RECT& rect) const;
    int GetTrackPosition(int bar, QScrollBar* control) const;

    QPoint GetPosition() const { return QPoint(hPos_, vPos_); }
    QSize GetPage() const { return QSize(pageW_, pageH_); }
    QSize GetContent() const { return QSize(contentW_, contentH_); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Scroll(bool vertical, int code, int position, QScrollBar* control);

    bool attached_ = false;
    int pageW_ = 0;
    int pageH_ = 0;
    int contentW_ = 0;
    int contentH_ = 0;
    int hPos_ = 0;
    int vPos_ = 0;
};
