#pragma once
// The program's open and save dialogs over Qt's own (non-native) file
// dialog, whose type and name signals are reliable only in that form.
//
// ZuPlainFileDialog is the plain dialog: flags, a '|' filter text, an
// initial name and folder, a modal run. ZuFileDialog adds the name
// clean-up, the matching type moved to the front, the type and extension
// kept in step and an optional button beside OK and Cancel; ZuFileDialog2
// receives the dialog's events (CDlgEventHandler) and keeps the type and
// name in step in save dialogs. PromptByMode picks one of them by the
// setting FileDialog/Mode; BrowseFolder asks for a folder.
//
// Paths are native in and out; a stored Windows-style path (backslashes, a
// drive letter) is mapped through the platform's drive roots first. Folders
// come back with a trailing '/'.

#include <vector>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/value_types.h"
#include "util/ui/zu_file_filter.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>

class QComboBox;
class QLineEdit;
class QWidget;

// The type combo's control id, as the program's own handlers know it.
constexpr UINT kZuFileTypeComboId = 1136;

// The dialog flags the program passes (the common dialog's values).
namespace ZuOfn {
constexpr DWORD kReadOnly = 0x1;
constexpr DWORD kOverwritePrompt = 0x2;
constexpr DWORD kHideReadOnly = 0x4;
constexpr DWORD kEnableTemplate = 0x40;
constexpr DWORD kAllowMultiSelect = 0x200;
constexpr DWORD kPathMustExist = 0x800;
constexpr DWORD kFileMustExist = 0x1000;
constexpr DWORD kLongNames = 0x200000;
constexpr DWORD kEnableSizing = 0x800000;
constexpr DWORD kDefault = kHideReadOnly | kOverwritePrompt;  // what 0 means
}  // namespace ZuOfn

// A stored Windows-style path in its native spelling (a native path comes
// back as it is); empty when it names an unmapped drive or share.
QString ZuNativeFilePath(const QString& path);
// Appends '/' to a non-empty folder that ends in neither separator.
void ZuAddFolderSeparator(QString& folder);

class ZuPlainFileDialog : public QObject {
    Q_OBJECT
public:
    ZuPlainFileDialog(BOOL openFileDialog, const QString& defaultExtension = {}, const QString& fileName = {},
                      DWORD flags = ZuOfn::kDefault, const QString& filter = {}, QWidget* parent = nullptr);
    ~ZuPlainFileDialog() override;

    // 1 (IDOK) or 2 (IDCANCEL, also every failure).
    virtual int DoModal();

    bool IsOpenDialog() const { return open_; }
    DWORD GetFlags() const { return flags_; }
    void SetFlags(DWORD flags) { flags_ = flags; }
    void SetTitle(const QString& title) { title_ = title; }
    // A relative folder counts from the current directory.
    void SetInitialFolder(const QString& folder) { initialFolder_ = folder; }
    const QString& GetInitialFolder() const { return initialFolder_; }
    // The '|' filter text in use, and its types.
    void SetFilterText(const QString& filter);
    const QString& GetFilterText() const { return filter_; }
    const std::vector<ZuFilterType>& GetTypes() const { return types_; }
    // The initial file name (native).
    void SetInitialFileName(const QString& name) { fileName_ = name; }
    const QString& GetInitialFileName() const { return fileName_; }

    // The chosen path after OK (the first of a multiple selection).
    QString GetPathName() const { return selected_.value(0); }
    const QStringList& GetSelectedPaths() const { return selected_; }
    const QString& GetResultFolder() const { return resultFolder_; }

    // While the dialog runs: the typed name, the selected type (1 first, 0
    // none) and the Qt dialog with its name edit and type combo.
    QString GetFileName() const;
    void SetFileName(const QString& name);
    int GetFilterIndex() const;
    // Selects a type without it counting as the user's choice.
    void SetFilterIndex(int index);
    QFileDialog* GetDialog() const { return dialog_; }
    QLineEdit* GetNameEdit() const;
    QComboBox* GetTypeCombo() const;

protected:
    // Hooks of the run: the dialog was built (not yet shown); the user chose
    // a type (1 first), edited the name, moved the current item, entered a
    // folder; OK was pressed (return false to keep the dialog open).
    virtual void OnDialogCreated() {}
    virtual void OnTypeSelected(int /*index*/) {}
    virtual void OnNameEdited(const QString& /*text*/) {}
    virtual void OnCurrentChanged(const QString& /*path*/) {}
    virtual void OnFolderEntered(const QString& /*folder*/) {}
    virtual bool OnAccepting() { return true; }

    QWidget* parent_ = nullptr;
    bool open_ = true;
    QString defaultExtension_;
    QString fileName_;
    DWORD flags_ = ZuOfn::kDefault;
    QString title_;
    QString initialFolder_;
    QString filter_;
    std::vector<ZuFilterType> types_;
    QStringList selected_;
    QString resultFolder_;
    QPointer<QFileDialog> dialog_;

private:
    class Widget;
    friend class Widget;
};

class ZuFileDialog : public ZuPlainFileDialog {
    Q_OBJECT
public:
    // The template id, when not 0, asks for the option button beside OK and
    // Cancel (OnOptionButton); the structure size has no meaning here.
    ZuFileDialog(BOOL openFileDialog, const QString& defaultExtension = {}, const QString& fileName = {},
                 DWORD flags = ZuOfn::kDefault, const QString& filter = {}, QWidget* parent = nullptr,
                 DWORD structSize = 0, UINT templateId = 0);
    ~ZuFileDialog() override;

    int DoModal() override;
    // Several files may be chosen; GetFileCount and GetFileAt give them.
    int DoModalMulti();
    int GetFileCount();
    // Folder + name n (n from 0); "" for n at or above the count.
    QString GetFileAt(int n);
    void GetFileAt(QString& path, int n) { path = GetFileAt(n); }
    // The chosen names as the item dialog gives them: the folder, then the
    // names, each ended by a zero, then one more zero.
    QString GetMultiBuffer() const;

    // The chosen path, or "" on cancel or failure. No initial folder: the
    // current directory; flags 0 mean 6.
    static QString Prompt(QString& path, BOOL openFileDialog, const QString& defaultExtension,
                          const QString& fileName, const QString& filter, const QString& title = {},
                          const QString& initialFolder = {}, DWORD flags = 0, QWidget* parent = nullptr);
    static QString GetOpenPath(QString& path, const QString& defaultExtension, const QString& fileName,
                               const QString& filter, const QString& title = {},
                               const QString& initialFolder = {}, DWORD flags = 0, QWidget* parent = nullptr);
    static QString GetSavePath(QString& path, const QString& defaultExtension, const QString& fileName,
                               const QString& filter, const QString& title = {},
                               const QString& initialFolder = {}, DWORD flags = 0, QWidget* parent = nullptr);

    void SetOptionButtonText(const QString& text) { optionText_ = text; }
    QPushButton* GetOptionButton() const { return optionButton_; }
    int GetFilterCount() const { return filterCount_; }
    bool HasTemplate() const { return hasTemplate_; }

    // The type whose pattern lists the name's extension (the last one)
    // becomes the selected type, without feeding back.
    void SyncTypeToName(const QString& name);
    // Save dialogs: the typed name takes the selected type's extension.
    void SyncNameToType();

protected:
    virtual void OnInitDialog();
    virtual void OnTypeChange();
    // A list or combo of the dialog changed its selection (the type combo is
    // box 1136; code 1 a selection change).
    virtual void OnLBSelChangedNotify(UINT idBox, UINT curSel, UINT code);
    // The typed name changed (the user typed, or picked a file).
    virtual void OnFileNameChange();
    virtual void OnFileNameEdited();
    virtual void OnOptionButton() {}
    // The option button sits below Cancel, as wide and high as it.
    void PlaceOptionButton();

    void OnDialogCreated() override;
    void OnTypeSelected(int index) override;
    void OnNameEdited(const QString& text) override;
    void OnCurrentChanged(const QString& path) override;

private:
    void Construct();

    int filterCount_ = 0;
    QString folder_;
    bool selectingType_ = false;
    bool hasTemplate_ = false;
    UINT templateId_ = 0;
    QString optionText_;
    QPointer<QPushButton> optionButton_;
    bool multi_ = false;
    std::vector<QString> fileList_;
    int fileCount_ = -1;
};

class ZuFileDialog2;

// The event sink of ZuFileDialog2: the Qt dialog's signals become the item
// dialog's events. Without a dialog every event does nothing. Answers are
// the COM ones: 0 (S_OK), 1 (S_FALSE).
class CDlgEventHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int kOk = 0;
    static constexpr int kFalse = 1;

    explicit CDlgEventHandler(ZuFileDialog2* dialog) : dialog_(dialog) {}

    // Binds the sink to the running Qt dialog; false without one.
    bool Advise(QFileDialog* dialog);
    void Unadvise();

    int OnFileOk();
    int OnFolderChanging(const QString& folder);
    int OnFolderChange();
    int OnSelectionChange();
    // response: 0 default, 1 accept, 2 refuse.
    int OnShareViolation(const QString& path, int* response);
    int OnTypeChange(int index);
    int OnOverwrite(const QString& path, int* response);
    int OnItemSelected(DWORD control, DWORD item);
    int OnButtonClicked(DWORD control);
    int OnCheckButtonToggled(DWORD control, BOOL checked);
    int OnControlActivating(DWORD control);

private:
    ZuFileDialog2* dialog_;
    QPointer<QFileDialog> advised_;
    std::vector<QMetaObject::Connection> connections_;
};

class ZuFileDialog2 : public ZuPlainFileDialog {
    Q_OBJECT
public:
    ZuFileDialog2(BOOL openFileDialog, const QString& defaultExtension = {}, const QString& fileName = {},
                  DWORD flags = ZuOfn::kDefault, const QString& filter = {}, QWidget* parent = nullptr,
                  DWORD structSize = 0);
    ~ZuFileDialog2() override;

    int DoModal() override;
    // Open dialogs only (a save dialog returns 0 at once).
    int DoModalMulti();

    virtual int OnEventFileOk() { return 0; }
    virtual void OnEventFolderChanging(const QString& /*folder*/) {}
    virtual void OnEventFolderChange() {}
    virtual void OnEventSelectionChange() {}
    virtual int OnEventShareViolation(const QString& /*path*/) { return 0; }
    virtual void OnEventTypeChange() {}
    virtual int OnEventOverwrite(const QString& /*path*/, int* /*response*/) { return 1; }
    // Save dialogs: 1 when the name was written back, 0 otherwise. A type
    // whose extension is a wildcard ("*.*") leaves the name alone.
    virtual int SyncNameToType();
    // Save dialogs: the index (1 first) of the type that lists the name's
    // extension, 0 when none does or the name has none, -1 without a name
    // or in an open dialog.
    virtual int SyncTypeToName(const QString& name = {});
    virtual void OnEventItemSelected(DWORD /*control*/, DWORD /*item*/) {}
    virtual void OnEventButtonClicked(DWORD /*control*/) {}
    virtual void OnEventCheckButtonToggled(DWORD /*control*/, BOOL /*checked*/) {}
    virtual void OnEventControlActivating(DWORD /*control*/) {}
    // The framework's type-change notification, called when SyncTypeToName
    // changed the type.
    virtual void OnTypeChange() {}

protected:
    void OnDialogCreated() override;
    bool OnAccepting() override;

private:
    friend class CDlgEventHandler;
    CDlgEventHandler* sink_ = nullptr;
    int filterIndex_ = 1;
};

// FileDialog/Mode (default 1): 0 ZuFileDialog::Prompt, negative the plain
// dialog, positive PromptItemDialog (9: the plain dialog for both kinds).
int GetFileDialogMode();
QString PromptByMode(QString& path, BOOL openFileDialog, const QString& defaultExtension,
                     const QString& fileName, const QString& filter, const QString& title = {},
                     const QString& initialFolder = {}, DWORD flags = 0, QWidget* parent = nullptr);
QString PromptItemDialog(QString& path, BOOL openFileDialog, const QString& defaultExtension,
                         const QString& fileName, const QString& filter, const QString& title = {},
                         const QString& initialFolder = {}, DWORD flags = 0, QWidget* parent = nullptr);
// The '|' filter with the type whose pattern contains the name's extension
// (with regard to case) moved to the front; the text unchanged otherwise.
QString ZuReorderFilterForName(const QString& filter, const QString& fileName);

// Flag 1: the folder dialog may create folders; flag 4 without flag 1: it
// may not.
constexpr DWORD kBrowseNewFolder = 1;
constexpr DWORD kBrowseShellDialog = 4;
// The chosen folder with a trailing '/', or "". An initial folder that is
// not a directory starts at the current directory.
QString BrowseFolder(QString& folder, const QString& initialFolder, const QString& title = {},
                     DWORD flags = 0, QWidget* parent = nullptr);
