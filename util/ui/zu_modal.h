#pragma once
// Runs a dialog window-modally and waits for it to finish: open(), then a
// local event loop until finished(). The same as QDialog::exec(), but the
// dialog is shown through open(), so a test can drive and close it from a
// timer. 1 (IDOK) when it was accepted, 2 (IDCANCEL) otherwise.

class QDialog;

int ZuRunModal(QDialog* dialog);

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
