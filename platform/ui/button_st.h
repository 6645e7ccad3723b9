#pragma once
// The kit's colour push button: a face and a text colour for each of its
// three states (pointer over it, normal, focused), an optional flat look,
// and a border drawn by an overridable routine in the classic 3-D shapes.

#include <QtGui/QColor>
#include <QtWidgets/QPushButton>

#include "platform/core/value_types.h"

class QPainter;

class CButtonST : public QPushButton {
public:
    // Colour slots of SetColor: face and text with the pointer over the
    // button, away from it, and while it has the focus.
    enum ColorIndex {
        kBkIn = 0,
        kFgIn = 1,
        kBkOut = 2,
        kFgOut = 3,
        kBkFocus = 4,
        kFgFocus = 5,
        kColorCount = 6
    };

    explicit CButtonST(QWidget* parent = nullptr);

    // A COLORREF into a slot; repaints when asked.
    void SetColor(int index, COLORREF colour, bool repaint = true);
    COLORREF GetColor(int index) const;
    void SetFlat(bool flat) { flat_ = flat; }
    bool IsFlatLook() const { return flat_; }
    bool IsMouseOver() const { return mouseOver_; }
    // The system colours the border is drawn with.
    struct BorderColours {
        QColor highlight;   // COLOR_BTNHIGHLIGHT
        QColor light;       // COLOR_3DLIGHT
        QColor darkShadow;  // COLOR_3DDKSHADOW
        QColor shadow;      // COLOR_BTNSHADOW
    };
    static BorderColours SystemBorderColours();

protected:
    // The border of the button rectangle for the current state.
    virtual void DrawButtonBorder(QPainter& painter, const QRect& rect);
    // The kit's shapes, in its order: pressed (a sunken 3-D rectangle when
    // flat, else a shadow frame), flat with the pointer over it (a raised
    // 3-D rectangle), or the four-line raised border.
    void DrawBorderShapes(QPainter& painter, const QRect& rect, const BorderColours& colours);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    COLORREF colours_[kColorCount];
    bool flat_ = false;
    bool mouseOver_ = false;
};
