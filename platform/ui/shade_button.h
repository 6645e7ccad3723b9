#pragma once
// The kit's shaded push button: the face painted by one of nine shade
// effects (0 plain, 1 noise, 2 diagonal, 3 horizontal, 4 vertical, 5 hard
// bump, 6 soft bump, 7 metal, 8 horizontal shade), with a bitmap (one
// colour transparent) or a pair of icons (pointer over the button, normal).

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QPushButton>

#include "platform/core/value_types.h"

class CShadeButtonST : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kEffectCount = 9;

    explicit CShadeButtonST(QWidget* parent = nullptr);

    // Effect 0..8 (others: 0), granularity of the noise, highlight strength,
    // colouring strength and colour.
    void SetShade(int effect, int granularity = 8, int highlight = 10, int coloring = 0, COLORREF color = 0);
    int GetShade() const { return effect_; }
    void SetFlat(bool flat, bool repaint = true);
    bool IsFlatLook() const { return flat_; }
    void SetIcon(const QIcon& hot, const QIcon& normal);
    void SetBitmap(const QImage& bitmap, COLORREF transparent);
    const QIcon& GetNormalIcon() const { return normalIcon_; }
    const QIcon& GetHotIcon() const { return hotIcon_; }
    bool HasBitmap() const { return !bitmap_.isNull(); }

    // The face of the effect for a size (also what the button paints).
    QImage PaintFace(QSize size) const;
    // The label's colour while disabled: between the text's and the face's.
    static QColor DisabledTextColour(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int effect_ = 0;
    int granularity_ = 8;
    int highlight_ = 10;
    int coloring_ = 0;
    COLORREF color_ = 0;
    bool flat_ = true;
    QIcon hotIcon_;
    QIcon normalIcon_;
    QImage bitmap_;
};
