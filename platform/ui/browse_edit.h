#pragma once
// The kit's edit with a button at its end: a file-browse button (default
// extension, filter, initial folder, dialog flags), a folder-browse button
// or a calculator button with extra commands. The button's work is the
// program's (OnBrowse); dropped files, when accepted, put the first
// dropped path into the edit.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QLineEdit>

#include "platform/core/value_types.h"

#include "platform/ui/calculator_popup.h"

class QAction;

class BrowseEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Mode { None, File, Folder, Calculator };

    explicit BrowseEdit(QWidget* parent = nullptr);
    ~BrowseEdit() override;

    void EnableFileBrowseButton(const QString& defaultExtension, const QString& filter,
                                const QString& initialFolder, DWORD flags);
    void EnableFolderBrowseButton(const QString& initialFolder, DWORD flags);
    void EnableCalculatorButton(const QStringList& extraCommands);
    Mode GetMode() const { return mode_; }
    // The button's action (null without a button).
    QAction* GetBrowseAction() const { return action_; }

    const QString& GetDefaultExtension() const { return defaultExtension_; }
    void SetDefaultExtensionText(const QString& extension) { defaultExtension_ = extension; }
    const QString& GetFilter() const { return filter_; }
    const QString& GetInitialFolder() const { return initialFolder_; }
    DWORD GetBrowseFlags() const { return flags_; }
    const QStringList& GetExtraCommands() const { return extraCommands_; }

    void DragAcceptFiles(bool accept) { setAcceptDrops(accept); }
    // The open calculator (null when closed).
    CalculatorPopup* GetCalculator() const { return calculator_; }

    // Runs the button's work (what a click on it does).
    void PressBrowseButton();

signals:
    // The text was changed by the button's work.
    void AfterUpdate();

protected:
    virtual void OnBrowse();
    // Extra calculator command `id` (from 100).
    virtual void OnCalculatorUserCommand(CalculatorPopup* calculator, UINT id);
    // The dropped local files in their order; the first becomes the text.
    virtual void OnDropFiles(const QStringList& paths);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetButton(Mode mode);
    void OpenCalculator();

    Mode mode_ = Mode::None;
    QAction* action_ = nullptr;
    QString defaultExtension_;
    QString filter_;
    QString initialFolder_;
    DWORD flags_ = 0;
    QStringList extraCommands_;
    QPointer<CalculatorPopup> calculator_;
};
