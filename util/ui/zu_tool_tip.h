#pragma once
// The attribute tip of the map view: shows an HTML text at a point and
// hides it again, remembering the last request so it can be shown anew.

#include <QtCore/QString>

#include "platform/ui/html_tip_window.h"
#include "util/core/zu_item_id.h"

class ZuToolTip : public HtmlTipWindow {
    Q_OBJECT
public:
    explicit ZuToolTip(QWidget* parent = nullptr);

    bool IsShowing() const { return GetState() != kHidden; }
    // Ignored for a null text.
    void ShowAt(int x, int y, const QString& text, unsigned flags);
    // Nothing for an empty stored text.
    void ShowStored();
    void Hide();

    _ITEMID itemId;  // the element the tip belongs to
    bool autoHide = true;

    const QString& GetTipText() const { return text_; }
    QPoint GetTipPoint() const { return QPoint(x_, y_); }
    unsigned GetShowFlags() const { return flags_; }

private:
    QString text_;
    int x_ = 0;
    int y_ = 0;
    unsigned flags_ = 0;
};
