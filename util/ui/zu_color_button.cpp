/*
 * Shows a button with a colour swatch and the popup from which a colour is picked. A click runs
 * ShowPopup, which reloads the user's lists and builds a fresh popup; its entries all end in
 * OnColorChosen, which stores the colour and posts it to the parent widget. The popup deletes
 * itself on closing, and popup_ follows that as a guarded pointer. ZuColorBar only decides which
 * owner and page the colour dialog gets.
 */
#include "util/ui/zu_color_button.h"

#include <algorithm>

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/core/posted_messages.h"
#include "platform/gfx/gdi_color.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_color.h"

namespace {

constexpr uint32_t kWmCommand = 0x111;

QToolButton* Swatch(QWidget* parent, COLORREF c)
{
    auto* b = new QToolButton(parent);
    b->setFixedSize(18, 18);
    b->setAutoRaise(true);
    // The name carries the colour as six hex digits in COLORREF order, blue first: RGB(255, 0, 0)
    // becomes swatch_0000ff. Code can find a swatch by it.
    b->setObjectName(QStringLiteral("swatch_%1").arg(c & 0xFFFFFF, 6, 16, QChar(u'0')));
    QPixmap pm(14, 14);
    pm.fill(ColorRefToQColor(c & 0xFFFFFF));
    b->setIcon(QIcon(pm));
    return b;
}

}  // namespace

const std::vector<COLORREF>& ZuColorButton::Palette()
{
    // Forty colours: greys, then hues in light to dark rows.
    static const std::vector<COLORREF> palette = [] {
        std::vector<COLORREF> p;
        for (int i = 0; i < 8; ++i) {
            // Eight even steps from black to white: 0, 36, 72, 109 and so on to 255.
            const int g = 255 * i / 7;
            p.push_back(RGB(g, g, g));
        }
        for (int row = 0; row < 4; ++row)
            for (int i = 0; i < 8; ++i) {
                double r = 0, g = 0, b = 0;
                // The rows use saturation 0.4, 0.7, 1 and 1, the last at value 0.6. Hues stop at
                // 7/8, because hue 1 would repeat the red of hue 0. Row 0 starts with RGB(255,
                // 153, 153).
                HsvToRgb(i / 8.0, row < 2 ? 0.4 + 0.3 * row : 1.0, row < 3 ? 1.0 : 0.6, &r, &g, &b);
                p.push_back(RGB(int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5)));
            }
        return p;
    }();
    return palette;
}

ZuColorButton::ZuColorButton(QWidget* parent) : QPushButton(parent)
{
    // Read once per button: a setting of 5 gives 10 columns, 100 gives 40.
    columns_ = std::clamp(
        ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ColorCustomNum"), 10), 10, 40);
    standardDialog_ =
        ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("StdColorDlg"), 0) != 0;
    connect(this, &QPushButton::clicked, this, &ZuColorButton::ShowPopup);
}

void ZuColorButton::EnableOther(BOOL flag)
{
    otherText_ =
        !flag ? QString() : (ZuSys::IsJapanese() ? QStringLiteral("その他") : QStringLiteral("Other"));
}

void ZuColorButton::EnableAutomatic(COLORREF color)
{
    // Stored even when it is above 0xFFFFFF; paintEvent then has no automatic colour to fall back
    // on.
    automatic_ = color;
    automaticText_ = color > 0xFFFFFF
                         ? QString()
                         : (ZuSys::IsJapanese() ? QStringLiteral("自動") : QStringLiteral("Automatic"));
}

void ZuColorButton::SetColor(COLORREF color)
{
    color_ = color;
    update();
}

QFrame* ZuColorButton::BuildPopup()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* column = new QVBoxLayout(popup);
    const auto choose = [this, popup](COLORREF c) {
        // WA_DeleteOnClose defers the deletion to the event loop, so the entry whose click is
        // being handled outlives this call.
        popup->close();
        OnColorChosen(c);
    };
    if (!automaticText_.isEmpty()) {
        auto* automatic = new QPushButton(automaticText_, popup);
        automatic->setObjectName(QStringLiteral("automatic"));
        connect(automatic, &QPushButton::clicked, this, [choose, this] { choose(automatic_); });
        column->addWidget(automatic);
    }
    auto addGrid = [&](const std::vector<COLORREF>& colors) {
        auto* grid = new QGridLayout;
        grid->setSpacing(1);
        for (size_t i = 0; i < colors.size(); ++i) {
            QToolButton* b = Swatch(popup, colors[i]);
            // Captured by value, since documentColors_ is refilled the next time the popup opens.
            const COLORREF c = colors[i] & 0xFFFFFF;
            connect(b, &QToolButton::clicked, this, [choose, c] { choose(c); });
            // Fills row by row: with 10 columns, index 12 lands in row 1, column 2.
            grid->addWidget(b, int(i) / columns_, int(i) % columns_);
        }
        column->addLayout(grid);
    };
    addGrid(Palette());
    if (!documentColors_.empty()) {
        if (!documentTitle_.isEmpty()) column->addWidget(new QLabel(documentTitle_, popup));
        addGrid(documentColors_);
    }
    if (!otherText_.isEmpty()) {
        auto* other = new QPushButton(otherText_, popup);
        other->setObjectName(QStringLiteral("other"));
        connect(other, &QPushButton::clicked, this, [this, popup] {
            popup->close();
            COLORREF chosen = 0;
            // With no colour set the dialog starts at black. A cancel returns 0 and posts nothing.
            if (ChooseColorDialog(color_ > 0xFFFFFF ? 0 : color_, chosen, 0, this)) OnColorChosen(chosen);
        });
        column->addWidget(other);
    }
    return popup;
}

void ZuColorButton::ShowPopup()
{
    if (popup_) {
        popup_->close();
        // Cleared at once, because the closed popup is deleted only later.
        popup_ = nullptr;
        return;
    }
    LoadColorLists(documentTitle_, documentColors_);
    popup_ = BuildPopup();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
}

BOOL ZuColorButton::OnColorChosen(COLORREF color)
{
    // Done before the parent check, so a button without a parent still takes the colour although
    // FALSE is returned.
    SetColor(color);
    QWidget* parent = parentWidget();
    if (!parent) return FALSE;
    const uintptr_t id = uintptr_t(uint32_t(GetDlgCtrlID(this)));
    BOOL result = PostMessageTo(parent, kWmCommand, id, 0) ? TRUE : FALSE;
    // Overwrites the result of the command post; a notifyMessage of 0 skips this second post.
    if (notifyMessage != 0) result = PostMessageTo(parent, notifyMessage, id, intptr_t(color)) ? TRUE : FALSE;
    return result;
}

void ZuColorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    const COLORREF shown = color_ > 0xFFFFFF ? automatic_ : color_;
    const QRect swatch = rect().adjusted(6, 6, -6, -6);
    // When neither colour is a real one, just the frame is drawn.
    if (shown <= 0xFFFFFF) p.fillRect(swatch, ColorRefToQColor(shown));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(swatch);
}

BOOL ZuColorBar::OpenColorDialog(COLORREF defaultColor, COLORREF& color)
{
    // A bar inside a popup reaches the button through the popup frame, so the whole parent chain
    // is searched.
    for (QObject* o = parent(); o; o = o->parent()) {
        if (auto* button = qobject_cast<ZuColorButton*>(o)) {
            return ChooseColorDialog(defaultColor, color, 0, button) ? TRUE : FALSE;
        }
    }
    return ChooseColorDialog(defaultColor, color, page, this) ? TRUE : FALSE;
}
