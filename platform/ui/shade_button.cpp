/*
 * Paints a button from a shaded face, a frame, a bitmap or icon, and a label, in that order.
 * SetShade stores the numbers that PaintFace turns into an image, and paintEvent draws the rest
 * over it. With effect 0 and no bitmap, painting is left to QPushButton, which is why SetFlat and
 * SetIcon also hand their values to the base class.
 */
#include "platform/ui/shade_button.h"

#include <cmath>

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QStyleOptionButton>

#include "platform/gfx/gdi_color.h"

CShadeButtonST::CShadeButtonST(QWidget* parent) : QPushButton(parent) {}

void CShadeButtonST::SetShade(int effect, int granularity, int highlight, int coloring, COLORREF color)
{
    effect_ = (effect >= 0 && effect < kEffectCount) ? effect : 0;
    granularity_ = granularity;
    highlight_ = highlight;
    coloring_ = coloring;
    color_ = color;
    update();
}

void CShadeButtonST::SetFlat(bool flat, bool repaint)
{
    flat_ = flat;
    setFlat(flat);
    if (repaint) update();
}

void CShadeButtonST::SetIcon(const QIcon& hot, const QIcon& normal)
{
    hotIcon_ = hot;
    normalIcon_ = normal;
    setIcon(normal);
    update();
}

void CShadeButtonST::SetBitmap(const QImage& bitmap, COLORREF transparent)
{
    bitmap_ = bitmap.convertToFormat(QImage::Format_ARGB32);
    // The alpha byte is masked off on both sides, so a pixel matches by colour alone, whatever its
    // opacity.
    const QRgb key = ColorRefToQColor(transparent).rgb() & 0xFFFFFF;
    for (int y = 0; y < bitmap_.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bitmap_.scanLine(y));
        for (int x = 0; x < bitmap_.width(); ++x)
            if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
    }
    update();
}

QImage CShadeButtonST::PaintFace(QSize size) const
{
    // An empty size would give a null image that cannot be painted on, hence at least one pixel
    // each way.
    QImage face(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QColor base = palette().color(QPalette::Button);
    if (coloring_ > 0) {
        const QColor tint = ColorRefToQColor(color_);
        // The strength is a percentage capped at 100: 25 mixes three quarters of the palette's
        // button colour with one quarter of the tint.
        const double f = std::min(coloring_, 100) / 100.0;
        base = QColor::fromRgbF(base.redF() * (1 - f) + tint.redF() * f,
                                base.greenF() * (1 - f) + tint.greenF() * f,
                                base.blueF() * (1 - f) + tint.blueF() * f);
    }
    // Highlight 10 gives factor 140: light is 40 percent brighter than the base and dark is the
    // base's brightness divided by 1.4. Highlight 0 makes all three equal.
    const QColor light = base.lighter(100 + 4 * highlight_);
    const QColor dark = base.darker(100 + 4 * highlight_);
    const int w = face.width();
    const int h = face.height();
    QPainter p(&face);
    switch (effect_) {
        case 1: {  // noise
            p.fillRect(face.rect(), base);
            // The fixed seed yields the same grain on each call for the same size and settings, so
            // the noise does not flicker between repaints.
            uint32_t seed = 12345;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    // Granularity 8 takes the remainder by 17, so n runs from -8 to 8 and the
                    // brightness factor from 84 to 116.
                    const int n =
                        int((seed >> 16) % uint32_t(2 * std::max(granularity_, 1) + 1)) - granularity_;
                    face.setPixelColor(x, y, base.lighter(100 + n * 2));
                }
            break;
        }
        case 2:
        case 3:
        case 4:
        case 8: {
            // The end point sets the direction: effect 2 runs corner to corner, 3 and 8 top to
            // bottom, 4 left to right.
            QLinearGradient g(0, 0, effect_ == 3 || effect_ == 8 ? 0 : w, effect_ == 4 ? 0 : h);
            if (effect_ == 4) g.setFinalStop(w, 0);
            g.setColorAt(0, light);
            // Effect 8 is darkest half way down and returns to light at the bottom; the others
            // fade from light to the base.
            g.setColorAt(effect_ == 8 ? 0.5 : 1, effect_ == 8 ? dark : base);
            if (effect_ == 8) g.setColorAt(1, light);
            p.fillRect(face.rect(), g);
            break;
        }
        case 5:
        case 6: {
            // Effect 5 reaches its dark colour at half the longer side. Effect 6 uses the whole
            // longer side, so on a button 140 wide the left and right ends are only half way from
            // light to base.
            QRadialGradient g(w / 2.0, h / 2.0, std::max(w, h) / (effect_ == 5 ? 2.0 : 1.0));
            g.setColorAt(0, light);
            g.setColorAt(1, effect_ == 5 ? dark : base);
            p.fillRect(face.rect(), g);
            break;
        }
        case 7: {  // metal: fine horizontal streaks
            for (int y = 0; y < h; ++y)
                p.fillRect(0, y, w, 1, (y % 3) == 0 ? light : (y % 3 == 1 ? base : dark));
            break;
        }
        default:
            p.fillRect(face.rect(), base);
            break;
    }
    return face;
}

void CShadeButtonST::paintEvent(QPaintEvent* event)
{
    if (effect_ == 0 && bitmap_.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.drawImage(0, 0, PaintFace(size()));
    // A flat button shows its frame only while the pointer is over it.
    if (!flat_ || underMouse()) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // x is the left edge of what is still free: a bitmap 16 wide moves it from 4 to 24, and the
    // label is centred in the remainder. A bitmap takes precedence over the icons.
    int x = 4;
    if (!bitmap_.isNull()) {
        p.drawImage(x, (height() - bitmap_.height()) / 2, bitmap_);
        x += bitmap_.width() + 4;
    } else {
        const QIcon& icon = underMouse() && !hotIcon_.isNull() ? hotIcon_ : normalIcon_;
        if (!icon.isNull()) {
            icon.paint(&p, QRect(x, (height() - 16) / 2, 16, 16), Qt::AlignCenter,
                       isEnabled() ? QIcon::Normal : QIcon::Disabled);
            x += 20;
        }
    }
    const QRect textRect = rect().adjusted(x, 0, -4, 0);
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!isEnabled()) {
        // Embossed as the desktop draws a disabled label: a light copy a
        // pixel down and right, the text in a grey half way to the face,
        // which stays readable on the light and the dark bands alike.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(textRect.translated(1, 1), flags, text());
    }
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : DisabledTextColour(palette()));
    p.drawText(textRect, flags, text());
}

QColor CShadeButtonST::DisabledTextColour(const QPalette& palette)
{
    // The Active group is read because the palette's disabled colours may already be greyed. The
    // weights are 11 parts text to 9 parts face: text 0 on face 240 gives 108.
    const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor face = palette.color(QPalette::Active, QPalette::Button);
    return QColor((text.red() * 11 + face.red() * 9) / 20, (text.green() * 11 + face.green() * 9) / 20,
                  (text.blue() * 11 + face.blue() * 9) / 20);
}
