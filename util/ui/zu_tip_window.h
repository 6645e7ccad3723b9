#pragma once
// A small pale-yellow tip with a text next to a screen point (the range
// circle's distance labels): a frameless tool-tip window placed by the
// popup rule so that it stays on the monitor. The screen under it is never
// saved or drawn on.

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QFont>

#include "platform/core/value_types.h"

class QWidget;

class ZuTipWindow {
public:
    static constexpr COLORREF kTextColor = 0x000000;
    static constexpr COLORREF kBackColor = 0xC0FFFF;  // red 255, green 255, blue 192

    ZuTipWindow();
    ~ZuTipWindow();
    ZuTipWindow(const ZuTipWindow&) = delete;
    ZuTipWindow& operator=(const ZuTipWindow&) = delete;

    // Shows the text near (x, y) (screen pixels); nothing for a null text.
    void Show(int x, int y, const QString& text, QWidget* owner = nullptr);
    void Hide();

    const QString& GetText() const { return text_; }
    // The tip's box in screen pixels (stored at the last Show).
    QRect GetBox() const { return box_; }
    QPoint GetPoint() const { return QPoint(x_, y_); }
    // The tip's window (created at the first Show), null before.
    QWidget* GetFrame() const;
    bool IsShown() const;

private:
    class Frame;
    QPointer<Frame> frame_;
    QString text_;
    int x_ = 0;
    int y_ = 0;
    QRect box_;
    QPointer<QWidget> owner_;
    QFont normalFont_;
};
