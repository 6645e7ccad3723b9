/*
 * Puts a single trailing action on a line edit and routes its click by mode: the calculator opens
 * here, while file and folder modes call the virtual OnBrowse. The Enable methods store their
 * settings and then call SetButton, which may be called repeatedly to change the mode. Dropped
 * local files go through OnDropFiles; drags without any are left to QLineEdit, so plain text still
 * drops as usual.
 */
#include "platform/ui/browse_edit.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QStyle>

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "platform/ui/calculator_popup.h"

namespace {

QStringList LocalFiles(const QMimeData* data)
{
    // Web addresses are skipped, so an empty list means the drag carries nothing for OnDropFiles.
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile());
    return paths;
}

}  // namespace

BrowseEdit::BrowseEdit(QWidget* parent) : QLineEdit(parent) {}

BrowseEdit::~BrowseEdit() = default;

void BrowseEdit::SetButton(Mode mode)
{
    mode_ = mode;
    // The action is created and connected once; later calls only change its icon and tooltip, so a
    // click never fires twice.
    if (!action_) {
        action_ = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
        action_->setObjectName(QStringLiteral("browseAction"));
        connect(action_, &QAction::triggered, this, &BrowseEdit::PressBrowseButton);
    }
    if (mode == Mode::Calculator) {
        action_->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
        action_->setToolTip(tr("Calculator"));
    } else {
        action_->setIcon(
            style()->standardIcon(mode == Mode::Folder ? QStyle::SP_DirIcon : QStyle::SP_DirOpenIcon));
        action_->setToolTip(tr("Browse"));
    }
}

void BrowseEdit::EnableFileBrowseButton(const QString& defaultExtension, const QString& filter,
                                        const QString& initialFolder, DWORD flags)
{
    defaultExtension_ = defaultExtension;
    filter_ = filter;
    initialFolder_ = initialFolder;
    flags_ = flags;
    SetButton(Mode::File);
}

void BrowseEdit::EnableFolderBrowseButton(const QString& initialFolder, DWORD flags)
{
    initialFolder_ = initialFolder;
    flags_ = flags;
    SetButton(Mode::Folder);
}

void BrowseEdit::EnableCalculatorButton(const QStringList& extraCommands)
{
    extraCommands_ = extraCommands;
    SetButton(Mode::Calculator);
}

void BrowseEdit::PressBrowseButton()
{
    if (mode_ == Mode::Calculator)
        OpenCalculator();
    else if (mode_ != Mode::None)
        OnBrowse();
}

void BrowseEdit::OnBrowse() {}

void BrowseEdit::OnCalculatorUserCommand(CalculatorPopup* /*calculator*/, UINT /*id*/) {}

void BrowseEdit::OpenCalculator()
{
    // Only one calculator exists at a time. The QPointer turns null when a closed popup is
    // deleted, so this delete never meets a stale pointer.
    delete calculator_.data();
    calculator_ = new CalculatorPopup(extraCommands_, this);
    calculator_->setAttribute(Qt::WA_DeleteOnClose);
    calculator_->SetValue(CrtParse::ToDouble(QStringView(text()).trimmed()));
    // Both callbacks capture this edit; the popup is its child and so is destroyed with it.
    calculator_->onExtraCommand = [this](CalculatorPopup* c, int id) {
        OnCalculatorUserCommand(c, UINT(id));
    };
    calculator_->onResult = [this](double value) {
        setText(TextFormat(u"%.15g", value));
        // setText clears the modified flag, so it has to be set again afterwards.
        setModified(true);
        emit AfterUpdate();
    };
    // The popup's top-left corner goes just below the edit's bottom-left corner.
    calculator_->move(mapToGlobal(QPoint(0, height())));
    calculator_->show();
}

void BrowseEdit::OnDropFiles(const QStringList& paths)
{
    if (!paths.isEmpty()) setText(paths.front());
}

void BrowseEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptDrops() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QLineEdit::dragEnterEvent(event);
}

void BrowseEdit::dragMoveEvent(QDragMoveEvent* event)
{
    // Repeats the test from dragEnterEvent, since QLineEdit's own handler would judge the move by
    // its text rules.
    if (acceptDrops() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QLineEdit::dragMoveEvent(event);
}

void BrowseEdit::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    OnDropFiles(paths);
    event->acceptProposedAction();
}
