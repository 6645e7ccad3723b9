#pragma once
// The edits of the dialogs: a file edit and a folder edit with a browse
// button that fill themselves with the chosen or dropped path, and a number
// edit with a calculator whose extra buttons run the procedures of the
// user's calculator script.
//
// The calculator script is "QemCalc.vbs" beside the settings file, else
// beside the program, looked for nowhere else. It runs on the sandboxed
// script host (JScript, no access to files or processes, a time limit per
// call); a VBScript text cannot run there and gives no extra commands.

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "platform/ui/browse_edit.h"

class ZuScript;

class ZuBrowseFileEdit : public BrowseEdit {
    Q_OBJECT
public:
    explicit ZuBrowseFileEdit(QWidget* parent = nullptr);
    ~ZuBrowseFileEdit() override;

    // Takes the place of the dialog's control; FALSE when it has none.
    BOOL Attach(int controlId, QWidget* dialog, const QString& filter, const QString& title = {},
                const QString& defaultExtension = {});
    void SetDefaultExtension(const QString& extension) { SetDefaultExtensionText(extension); }

    // Non-zero: an open dialog (the default); 0: a save dialog.
    BOOL openFlag = TRUE;
    const QString& GetTitle() const { return title_; }

protected:
    void OnBrowse() override;

private:
    QString title_;
};

class ZuBrowseDirEdit : public BrowseEdit {
    Q_OBJECT
public:
    explicit ZuBrowseDirEdit(QWidget* parent = nullptr);
    ~ZuBrowseDirEdit() override;

    BOOL Attach(int controlId, QWidget* dialog, const QString& title = {});
    const QString& GetTitle() const { return title_; }

protected:
    void OnBrowse() override;

private:
    QString title_;
};

class ZuCalcEdit : public BrowseEdit {
    Q_OBJECT
public:
    explicit ZuCalcEdit(QWidget* parent = nullptr);
    ~ZuCalcEdit() override;

    // With the integer flag a text set into the edit is cut at its first
    // '.'. Loads the calculator script once per process.
    BOOL Attach(int controlId, QWidget* dialog, BOOL integerFlag = FALSE);
    bool IsInteger() const { return integer_; }

protected:
    void OnCalculatorUserCommand(CalculatorPopup* calculator, UINT id) override;
    // The input method is off while the edit has the focus.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnTextChanged(const QString& text);

    bool integer_ = false;
    bool reentry_ = false;
    bool savedInputMethod_ = false;
};

// The process's calculator script (null when there is none); loaded at the
// first ZuCalcEdit::Attach.
ZuScript* GetCalcScript();
// Deletes the calculator script; the next Attach looks for it again.
void FreeCalcScript();
