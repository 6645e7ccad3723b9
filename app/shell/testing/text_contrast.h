#pragma once
// How well a text stands out from its ground, as the eye sees it: the ratio
// of the two colours' relative luminances (1 for none to 21 for black on
// white, the measure of the web's accessibility guidelines), taken from the
// pixels a widget drew or a painter left.

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace text_contrast {

inline double Luminance(QRgb c)
{
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

inline double Ratio(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In a box of the picture: the ground is its commonest colour, the ink the
// pixel that stands out most from it (a glyph's core, not its blended
// edge). 1 for a box of one colour.
struct Measure {
    double ratio = 1;
    QRgb ground = 0;
    QRgb ink = 0;
};

inline Measure InkOnGround(const QImage& picture, const QRect& box)
{
    const QRect r = box.intersected(picture.rect());
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
    Measure m;
    if (counts.empty()) return m;
    m.ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                   return a.second < b.second;
               })->first;
    m.ink = m.ground;
    for (const auto& [colour, n] : counts) {
        const double ratio = Ratio(colour, m.ground);
        if (ratio > m.ratio) m.ratio = ratio, m.ink = colour;
    }
    return m;
}

struct Text {
    QString what;  // the widget's text
    Measure measure;
};

// Every text shown under root, measured on root's own picture: labels over
// their box, group boxes over their title's line. Buttons are left to the
// caller (their bevels are not text).
inline std::vector<Text> TextsOf(QWidget* root)
{
    const QImage picture = root->grab().toImage();
    // grab() draws at the device ratio; boxes are in widget pixels.
    const double k = root->width() > 0 ? double(picture.width()) / root->width() : 1;
    std::vector<Text> texts;
    // The part of a widget's box that shows (a pane scrolls what it cannot
    // show below its fold); empty when none does.
    const auto box = [&](QWidget* w, int height) {
        const QRect shown = w->visibleRegion().boundingRect().intersected(QRect(0, 0, w->width(), height));
        const QRect r(w->mapTo(root, shown.topLeft()), shown.size());
        return QRect(int(r.x() * k), int(r.y() * k), int(r.width() * k), int(r.height() * k));
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().trimmed().isEmpty()) continue;
        const QRect r = box(label, label->height());
        if (!r.isEmpty()) texts.push_back({label->text(), InkOnGround(picture, r)});
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        if (!group->isVisibleTo(root) || group->title().isEmpty()) continue;
        const QRect r = box(group, group->fontMetrics().height() + 2);
        if (!r.isEmpty()) texts.push_back({group->title(), InkOnGround(picture, r)});
    }
    return texts;
}

}  // namespace text_contrast
