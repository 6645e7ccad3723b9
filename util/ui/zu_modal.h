#pragma once
// Runs a dialog window-modally and waits for it to finish: open(), then a
// local event loop until finished(). The same as QDialog::exec(), but the
// dialog is shown through open(), so a test can drive and close it from a
// timer. 1 (IDOK) when it was accepted, 2 (IDCANCEL) otherwise.

#include <QtCore/QString>

class QDialog;
class QWidget;

int ZuRunModal(QDialog* dialog);

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// The warning message box of the dialogs (bad text in a field, no printer):
// (parent, text). Replaceable, so that no test blocks on a message box.
using ZuWarningFunction = void (*)(QWidget* parent, const QString& text);
// Null restores the message box. Returns the previous function.
ZuWarningFunction ZuSetWarningFunction(ZuWarningFunction function);
void ZuShowWarning(QWidget* parent, const QString& text);
