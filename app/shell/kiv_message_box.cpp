/*
 * Shows modal message boxes described by Win32 MB_ flags and answers with the matching ID value,
 * and finds the main frame, active document and active view for callers. The flags are turned into
 * a button list and an icon, the box runs its own event loop, and the clicked button is matched
 * back to its ID by position. With a timeout, a timer counts down on the default button and
 * finally clicks it. The main frame lookup also supplies the box's owner when no window is active.
 */
#include "app/shell/kiv_message_box.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <vector>

#include "app/shell/kiv2_app.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_sys.h"

namespace {

struct BoxButton {
    QMessageBox::StandardButton standard;
    int id;
};

// The order fixes both the button that MB_DEFBUTTONn selects and the lookup of the answer. The
// list is never empty: MB_OK and unknown types get a single OK.
std::vector<BoxButton> ButtonsOf(unsigned type)
{
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_ABORTRETRYIGNORE:
            return {{QMessageBox::Abort, IDABORT},
                    {QMessageBox::Retry, IDRETRY},
                    {QMessageBox::Ignore, IDIGNORE}};
        case MB_YESNOCANCEL:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_YESNO:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        case MB_RETRYCANCEL:
            return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        default:
            return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(unsigned type)
{
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QWidget* OwnerWindow()
{
    // An open modal dialog comes first, so that the box belongs to it and not to a window it
    // blocks. The result can be null.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active->window();
    return GetMainFrame();
}

}  // namespace

unsigned KivMessageBoxType(unsigned type)
{
    // An icon chosen by the caller is kept; only a type without one gets a default.
    if (type & MB_ICONMASK) return type;
    switch (type & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
            return type | MB_ICONINFORMATION;
        case MB_YESNOCANCEL:
        case MB_YESNO:
            return type | MB_ICONQUESTION;
        default:
            return type;
    }
}

int KivMessageBox(const QString& text, unsigned type, int timeoutSeconds)
{
    // Timed boxes keep their type untouched, so they show an icon only if the caller asked for
    // one.
    if (timeoutSeconds <= 0) type = KivMessageBoxType(type);
    QPointer<QWidget> owner = OwnerWindow();
    QMessageBox box(IconOf(type), GetProductName(), text, QMessageBox::NoButton, owner);
    // Window modality blocks the owner's windows, so a box without an owner has to block the whole
    // application.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    const std::vector<BoxButton> buttons = ButtonsOf(type);
    // Runs parallel to buttons: the same index gives the widget and its ID.
    std::vector<QAbstractButton*> made;
    for (const BoxButton& b : buttons) made.push_back(box.addButton(b.standard));
    // The default button sits in bits 8 to 11: MB_DEFBUTTON2 is 0x100 and gives index 1. An index
    // past the last button falls back to the first.
    size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex >= made.size()) defaultIndex = 0;
    auto* defaultButton = static_cast<QPushButton*>(made[defaultIndex]);
    box.setDefaultButton(defaultButton);
    // Escape and the close button answer Cancel where there is one; a box
    // with a single button answers with it; Yes/No cannot be closed.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].id == IDCANCEL) box.setEscapeButton(made[i]);
    if (buttons.size() == 1) box.setEscapeButton(made[0]);

    QTimer countdown;
    int left = timeoutSeconds;
    // Saved before the countdown is appended, so each tick rebuilds the label from the plain
    // caption.
    const QString caption = defaultButton->text();
    if (timeoutSeconds > 0) {
        defaultButton->setText(TextFormat(u"%s = %d", caption, left));
        QObject::connect(&countdown, &QTimer::timeout, &box, [&] {
            --left;
            if (left <= 0) {
                countdown.stop();
                // Clicking ends the box as a user's click would, so clickedButton reports the
                // default. A timeout of 3 shows 3, 2, 1 and clicks on the third tick.
                defaultButton->click();
                return;
            }
            defaultButton->setText(TextFormat(u"%s = %d", caption, left));
        });
        countdown.start(1000);
    }
    box.exec();
    countdown.stop();
    if (timeoutSeconds > 0) ZuSys::PumpMessages();

    QAbstractButton* clicked = box.clickedButton();
    for (size_t i = 0; i < made.size(); ++i)
        if (made[i] == clicked) return buttons[i].id;
    // Closed without a button (only possible when Escape had none).
    for (const BoxButton& b : buttons)
        if (b.id == IDCANCEL) return IDCANCEL;
    // A Yes/No box closed without a click therefore answers IDCANCEL, an ID none of its buttons
    // has.
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

CMainFrame* GetMainFrame()
{
    if (CKiv2App* app = GetKiv2App()) {
        if (CMainFrame* frame = app->GetMainFrame()) return frame;
    }
    // No frame handed to the application yet: a main frame window of this
    // program that exists as a window (not one still being made).
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<CMainFrame*>(w);
        if (frame && frame->testAttribute(Qt::WA_WState_Created)) return frame;
    }
    return nullptr;
}

// Null without a main frame, so callers have to check.
CKiv2Doc* GetActiveDoc()
{
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->GetActiveDocument() : nullptr;
}

CKiv2View* GetActiveView()
{
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->GetActiveView() : nullptr;
}
