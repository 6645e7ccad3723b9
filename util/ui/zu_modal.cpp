/*
 * Blocks the caller in a nested event loop while a dialog is open, and sends warnings through one
 * replaceable function pointer for the whole process.
 */
#include "util/ui/zu_modal.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

int ZuRunModal(QDialog* dialog)
{
    if (!dialog) return kIdCancel;
    // Code run by the nested loop may delete the dialog; the guard then turns null and the result
    // is a cancel.
    QPointer<QDialog> guard(dialog);
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->open();
    // A dialog that closed during open() has already sent finished(), and a loop entered now would
    // wait forever.
    if (dialog->isVisible()) loop.exec(QEventLoop::DialogExec);
    if (!guard) return kIdCancel;
    return guard->result() == QDialog::Accepted ? kIdOk : kIdCancel;
}

namespace {

ZuWarningFunction& WarningFunction()
{
    static ZuWarningFunction function = nullptr;
    return function;
}

}  // namespace

ZuWarningFunction ZuSetWarningFunction(ZuWarningFunction function)
{
    const ZuWarningFunction old = WarningFunction();
    WarningFunction() = function;
    return old;
}

void ZuShowWarning(QWidget* parent, const QString& text)
{
    if (WarningFunction())
        WarningFunction()(parent, text);
    else
        QMessageBox::warning(parent, QString(), text);
}
