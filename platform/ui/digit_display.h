#pragma once
// The kit's digit display: a text shown in seven-segment digits (Qt's
// QLCDNumber: digits, '-', ':', a few letters) or, with the fourteen-segment
// style, in letters and digits painted here. Colours of lit and unlit
// segments and of the background; unlit segments can be left out.

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "platform/core/value_types.h"

class QLCDNumber;

class CDigiStatic : public QWidget {
    Q_OBJECT
public:
    static constexpr DWORD kStyle14 = 0x1;  // fourteen segments
    static constexpr DWORD kNoOff = 0x2;    // unlit segments not drawn

    explicit CDigiStatic(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& GetText() const { return text_; }
    // Unlit and lit segment colours.
    void SetColor(COLORREF offColor, COLORREF onColor);
    void SetBkColor(COLORREF color);
    void ModifyDigiStyle(DWORD remove, DWORD add);
    DWORD GetDigiStyle() const { return style_; }
    COLORREF GetOnColor() const { return on_; }
    COLORREF GetOffColor() const { return off_; }
    COLORREF GetBkColor() const { return back_; }

    // The lit segments of a character in the fourteen-segment style (bit 0
    // top, 1 upper right, 2 lower right, 3 bottom, 4 lower left, 5 upper
    // left, 6 middle left, 7 middle right, 8 upper-left diagonal, 9 upper
    // centre, 10 upper-right diagonal, 11 lower-left diagonal, 12 lower
    // centre, 13 lower-right diagonal); 0 for a character without a shape.
    static uint16_t Segments14(QChar c);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Update();

    QString text_;
    DWORD style_ = 0;
    COLORREF off_ = 0x003F00;
    COLORREF on_ = 0x00FF00;
    COLORREF back_ = 0x000000;
    QLCDNumber* lcd_ = nullptr;
};
