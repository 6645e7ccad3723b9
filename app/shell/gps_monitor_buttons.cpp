// The GPS monitor bar's panel of large buttons for navigation mode, their
// actions, and the bar's colours by day and by night.

#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include "app/shell/gps_log_dlg.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/gdi_color.h"
#include "util/core/zu_profile.h"

namespace {

// COLORREF keeps red in the low byte, so 0x408080 is red 128, green 128, blue 64, and kMobText's
// 0x0000C0 is red 192, not blue.
constexpr COLORREF kNightButtonText = 0x408080;
constexpr COLORREF kMobText = 0x0000C0;
// Dimmed for the night, yet at least 3:1 to the night's face.
constexpr COLORREF kNightMobText = 0x3030C0;

// Integer division drops the remainder, so a channel of 160 divided by 3 becomes 53. The
// three-argument QColor is opaque, so the alpha of c is not carried over.
QColor DividedBy(const QColor& c, int n) { return QColor(c.red() / n, c.green() / n, c.blue() / n); }

}  // namespace

int GetScreenDpiX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(screen->logicalDotsPerInchX()) : 96;
}

// Returns 0 when there is no project or no layer of that title, 1 when the layer is visible and 2
// when it is hidden. The tide button's switch in OnCommandButton relies on these values.
int TideLayerState(QemMgr* project, const QString& title)
{
    QemLayer* layer = project ? project->FindLayerByTitle(title) : nullptr;
    if (!layer) return 0;
    return layer->IsVisible() ? 1 : 2;
}

// ---- the button ----

CButtonST::BorderColours CToolDialogBar1::CButtonSTKiv::Colours() const
{
    BorderColours colours = SystemBorderColours();
    // Only shadow and highlight are darkened; the other border colours keep their system values.
    // The result is worked out afresh on each call, so no dimmed colour is divided a second time.
    if (night_) {
        colours.shadow = DividedBy(colours.shadow, 3);
        colours.highlight = DividedBy(colours.highlight, 3);
    }
    return colours;
}

void CToolDialogBar1::CButtonSTKiv::DrawButtonBorder(QPainter& painter, const QRect& rect)
{
    DrawBorderShapes(painter, rect.adjusted(0, 0, -1, -1), Colours());
}

// ---- the panel ----

void CToolDialogBar1::UpdateButtonStates()
{
    // Buttons that only send one document command.
    static const std::pair<int, UINT> kCommandButtons[] = {
        {2304, 42447}, {2307, 42441}, {2310, 42430}, {2311, 42406}, {2312, 42425},
    };
    // Without a document the buttons stay enabled. Button() returns null for an id not yet
    // created, so this can also run before CreateButtons.
    CKiv2Doc* doc = Doc();
    for (const auto& [id, command] : kCommandButtons)
        if (CButtonSTKiv* button = Button(id)) button->setEnabled(!doc || doc->IsCommandBuilt(command));
}

// The position in the table decides the place in the grid, three to a row, while the id decides
// the action. Moving a row therefore moves the button without changing what it does.
const CToolDialogBar1::ButtonSpec* CToolDialogBar1::ButtonTable()
{
    // Man overboard first: at the top of the pane, never below its fold.
    static const ButtonSpec table[kButtonCount] = {
        {2317, u"MOB"},        {2301, u"拡大"},     {2302, u"縮小"},       {2303, u"N/C-UP"},
        {2304, u"VRM/EBL"},    {2305, u"昼夜"},     {2306, u"表示レベル"}, {2307, u"地点照会"},
        {2308, u"GPS"},        {2310, u"航路選択"}, {2311, u"基本設定"},   {2315, u"情報\r\nウィンドウ"},
        {2309, u"計画モード"}, {2312, u"潮流"},     {2314, u"潮汐"},       {2313, u"海底地形"},
        {2316, u"サブツール"},
    };
    return table;
}

QRect CToolDialogBar1::ButtonRect(int index, int dpi)
{
    // Multiplying before dividing keeps fractional scales: 144 * 64 / 96 gives 96, whereas 144 /
    // 96 first would truncate to 1 and leave 64. At 144 dpi, index 4 is column 1, row 1, so its
    // corner is (96 + 9, 60 + 3).
    const int w = dpi * 64 / 96, h = dpi * 40 / 96, m = dpi * 2 / 96;
    return QRect((index % 3) * w + 3 * m, (index / 3) * h + m, w, h);
}

void CToolDialogBar1::CreateButtons()
{
    // A second call must not build another panel, as it would replace the entries in buttons_ and
    // leave the first set of buttons behind.
    if (panel_) return;
    panel_ = new QWidget;
    // The panel has to fill its own background, or the Window colour set by OnEraseBkgnd would not
    // be painted.
    panel_->setAutoFillBackground(true);
    const int dpi = GetScreenDpiX();
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonSpec& spec = ButtonTable()[i];
        auto* button = new CButtonSTKiv(panel_);
        button->setText(QString::fromUtf16(spec.caption));
        button->setGeometry(ButtonRect(i, dpi));
        // The lambda captures this copy by value, so each button keeps its own id after the loop
        // has moved on.
        const int id = spec.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommandButton(id); });
        if (id == 2317) button->setToolTip(QStringLiteral("落水者（MOB）マーク  F8"));
        buttons_[id] = button;
    }
    // The last button lies in the lowest row, so its bottom edge gives the height. At 96 dpi the
    // minimum is 3 * 64 + 6 * 2 = 204 wide and 241 + 2 = 243 high.
    const QRect last = ButtonRect(kButtonCount - 1, dpi);
    panel_->setMinimumSize(3 * ButtonRect(0, dpi).width() + 6 * (dpi * 2 / 96), last.bottom() + dpi * 2 / 96);
    SetContent(panel_);
    OnEraseBkgnd();
    OnCtlColor();
}

CToolDialogBar1::CButtonSTKiv* CToolDialogBar1::Button(int id) const
{
    // An unknown id must not add an entry to the map, because OnCtlColor uses each stored pointer
    // without a null check.
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

void CToolDialogBar1::PostCommand(UINT id)
{
    // A sink replaces the main frame altogether and gets the id at once, inside the click. On the
    // queued path below, frame is also the context object, so Qt drops the call if the frame is
    // destroyed first.
    if (commandSink_) {
        commandSink_(id);
        return;
    }
    // Posted, as a command from the bar: it runs after the click is over.
    if (CMainFrame* frame = GetMainFrame())
        QMetaObject::invokeMethod(
            frame, [frame, id] { frame->SendCommand(id); }, Qt::QueuedConnection);
}

int CToolDialogBar1::Ask(const QString& text, unsigned type)
{
    return messageBox_ ? messageBox_(text, type) : KivMessageBox(text, type);
}

void CToolDialogBar1::OnCommandButton(int id)
{
    // clicked carries no modifier keys, so Shift is read from the keyboard here, before a case can
    // open a message box and give the user time to release it.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    switch (id) {
        case 2301:
            PostCommand(42401);
            return;
        case 2302:
            PostCommand(42402);
            return;
        case 2303:
            if (shift) {
                PostCommand(40907);
            } else {
                const QString section = QStringLiteral("GpsMonitor");
                // A missing setting reads as 0 and so becomes 1; a value other than 0 goes back to
                // 0.
                const int rotate = ZuProfile::GetInt(section, QStringLiteral("Rotate"), 0);
                ZuProfile::WriteInt(section, QStringLiteral("Rotate"), rotate ? 0 : 1);
            }
            return;
        case 2304:
            PostCommand(42447);
            return;
        case 2305:
            PostCommand(42415);
            return;
        case 2306:
            if (shift)
                SetInfoWindows(infoWindows_ ? 0 : 1);
            else
                PostCommand(42410);
            return;
        case 2307:
            PostCommand(42441);
            return;
        case 2308:
            if (shift) {
                CGpsLogPlayDlg::Toggle();
            } else if (IsGpsMode()) {
                // An answer other than IDYES leaves the mode as it was, here and in the branch
                // that enters GPS mode.
                if (Ask(QStringLiteral("GPSモードを解除します よろしいですか？"), MB_YESNO) == IDYES)
                    ClosePositionSource();
            } else if (Ask(QStringLiteral("GPSモードに移行します よろしいですか？"), MB_YESNO) == IDYES) {
                OpenPositionSource();
            }
            return;
        case 2310:
            PostCommand(42430);
            return;
        case 2311:
            PostCommand(42406);
            return;
        case 2315:
            SetInfoWindows(infoWindows_ ? 0 : 1);
            return;
        case 2309:
            PostCommand(40108);
            return;
        case 2312:
            PostCommand(42425);
            return;
        case 2314: {
            // A null document gives state 0 and ends in the default case. State 2 needs a project,
            // which can only come from a document, so case 2 uses doc without a check of its own.
            CKiv2Doc* doc = Doc();
            switch (
                TideLayerState(doc ? doc->GetQemMgr() : nullptr, QStringLiteral("潮位・月出没・日出没"))) {
                case 1:
                    PostCommand(42426);
                    break;
                case 2:
                    doc->OnTideCurve({});
                    break;
                default:
                    break;
            }
            return;
        }
        case 2313:
            PostCommand(42414);
            return;
        case 2316:
            if (CKiv2View* view = View()) view->ShowContextMenu();
            return;
        case 2317:
            MarkManOverboard();
            return;
        default:
            return;
    }
}

// ---- day and night ----

COLORREF CToolDialogBar1::BarFaceColour(int night)
{
    const COLORREF face = QColorToColorRef(QApplication::palette().color(QPalette::Button));
    if (!night) return face;
    // Each channel is cut to a fifth by integer division, so 240 becomes 48. Splitting the colour
    // first keeps the remainder of one channel from spilling into the next.
    return RGB(GetRValue(face) / 5, GetGValue(face) / 5, GetBValue(face) / 5);
}

void CToolDialogBar1::OnEraseBkgnd()
{
    if (!panel_) return;
    CKiv2Doc* doc = Doc();
    const int night = doc ? doc->GetNightMode() : 0;
    // Only the Window role of the copied palette changes. By day BarFaceColour returns the
    // undivided face, so the same path also undoes the night colour.
    QPalette p = panel_->palette();
    p.setColor(QPalette::Window, ColorRefToQColor(BarFaceColour(night)));
    panel_->setPalette(p);
}

void CToolDialogBar1::OnCtlColor()
{
    CKiv2Doc* doc = Doc();
    const int night = doc ? doc->GetNightMode() : 0;
    for (auto& [id, button] : buttons_) {
        // MOB reads red, the one button to find at once.
        const COLORREF wanted = id == 2317 ? (night ? kNightMobText : kMobText)
                                : night    ? kNightButtonText
                                           : 0;
        // The three text colours are set together, so checking kFgOut is enough to tell whether a
        // button is up to date. Skipping it then avoids a needless repaint on refresh.
        if (button->GetColor(CButtonST::kFgOut) == wanted) continue;
        button->SetColor(CButtonST::kFgIn, wanted, false);
        button->SetColor(CButtonST::kFgOut, wanted, false);
        button->SetColor(CButtonST::kFgFocus, wanted, false);
        button->update();
    }
}

void CToolDialogBar1::SetInfoWindows(int on)
{
    // The value is reduced to 0 or 1 and stored even if neither bar exists, so the toggles in
    // OnCommandButton still alternate.
    infoWindows_ = on ? 1 : 0;
    if (CToolDialogBar2* bar = PositionBar()) bar->SetInfoWindows(infoWindows_);
    if (CToolDialogBar3* bar = MessageBar()) bar->SetInfoWindows(infoWindows_);
}

void CToolDialogBar1::SyncInfoWindows()
{
    // Nothing is passed on while this bar is hidden or the information windows are switched off.
    if (!isVisible() || !infoWindows_) return;
    if (CToolDialogBar2* bar = PositionBar()) bar->SyncInfoWindows();
    if (CToolDialogBar3* bar = MessageBar()) bar->SyncInfoWindows();
}
