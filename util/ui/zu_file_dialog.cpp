/*
 * Asks the user for a file or folder path with Qt's own dialog widgets and hands the answer back
 * as a string, empty on cancel. The prompt functions settle the folder, name and filter, choose a
 * dialog class by the profile's mode and run it. The base class builds a new QFileDialog for each
 * run, lets the derived class hook in before it is shown, and copies the result out before
 * deleting it. Both derived classes keep a save name's extension and the selected file type in
 * step, each in its own way. Title, folder and filter must be set before DoModal, and the result
 * is read after it.
 */
#include "util/ui/zu_file_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "platform/core/win_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_modal.h"

namespace {

// The most characters SyncNameToType keeps from the name field; the new extension is added on top
// of them.
constexpr int kMaxName = 260;

// True for a path with a backslash anywhere or with a drive letter in front: "C:/data" and
// "data\a.txt" are such paths, "/tmp/a.txt" is not.
bool IsStoredForm(const QString& path)
{
    return path.contains(u'\\') || (path.size() >= 2 && path[1] == u':' && path[0].isLetter());
}

bool IsSeparator(QChar c) { return c == u'\\' || c == u'/'; }

// Runs of one separator become one.
QString CollapseSeparators(const QString& folder)
{
    QString out;
    out.reserve(folder.size());
    for (QChar c : folder) {
        // Only equal neighbours merge: "a//b" becomes "a/b", while a slash next to a backslash
        // stays as it is.
        if (IsSeparator(c) && !out.isEmpty() && out.back() == c) continue;
        out += c;
    }
    return out;
}

QString CurrentFolder() { return QDir::currentPath(); }

QString ExtensionOf(const QString& name)
{
    QString extension;
    ZuPath::Split(name, nullptr, nullptr, nullptr, &extension);
    return extension;
}

// Zero stands for the default set, so a caller cannot ask for a dialog with no flags at all.
DWORD EffectiveFlags(DWORD flags) { return flags == 0 ? ZuOfn::kDefault : flags; }

}  // namespace

QString ZuNativeFilePath(const QString& path)
{
    // Other paths, the empty one among them, pass through unchanged.
    if (!IsStoredForm(path)) return path;
    return NativePath::Resolve(path);
}

void ZuAddFolderSeparator(QString& folder)
{
    // An empty folder stays empty; a lone "/" would turn "no folder" into the root.
    if (!folder.isEmpty() && !IsSeparator(folder.back())) folder += u'/';
}

QString ZuReorderFilterForName(const QString& filter, const QString& fileName)
{
    const QString extension = ExtensionOf(fileName);
    if (extension.isEmpty() || filter.isEmpty()) return filter;
    const auto types = ZuSplitFilter(filter, ZuFilterSplit::SkipEmpty);
    const int index = ZuFindTypeContaining(types, extension);
    // 0 means the type is already in front and a negative index that no type fits; either way the
    // filter stays as given. With "Text|*.txt|Table|*.csv||" and "a.csv" the index is 1, so Table
    // moves to the front, where the dialog starts.
    if (index <= 0) return filter;
    return ZuJoinFilter(ZuMoveTypeToFront(types, index));
}

// --- the plain dialog ---

class ZuPlainFileDialog::Widget : public QFileDialog {
public:
    Widget(ZuPlainFileDialog* owner, QWidget* parent) : QFileDialog(parent), owner_(owner) {}

    void accept() override
    {
        // The owner is asked before Qt makes its own checks, such as the overwrite question. A
        // refusal leaves the dialog open.
        if (owner_ && !owner_->OnAccepting()) return;
        QFileDialog::accept();
    }

private:
    ZuPlainFileDialog* owner_;
};

ZuPlainFileDialog::ZuPlainFileDialog(BOOL openFileDialog, const QString& defaultExtension,
                                     const QString& fileName, DWORD flags, const QString& filter,
                                     QWidget* parent)
    : parent_(parent),
      open_(openFileDialog != 0),
      defaultExtension_(defaultExtension),
      fileName_(fileName),
      flags_(flags)
{
    SetFilterText(filter);
}

ZuPlainFileDialog::~ZuPlainFileDialog() { delete dialog_.data(); }

// The text and the split list must change together, because the derived classes use a row of the
// type combo as an index into types_.
void ZuPlainFileDialog::SetFilterText(const QString& filter)
{
    filter_ = filter;
    types_ = ZuSplitFilter(filter);
}

// Runs one dialog from start to finish. The order matters: options and presets first, then the
// signals, then the hook of the derived class, then the modal loop.
int ZuPlainFileDialog::DoModal()
{
    // Cleared at the start, so that a cancelled run does not show the files of the one before.
    selected_.clear();
    resultFolder_.clear();
    delete dialog_.data();
    auto* dialog = new Widget(this, parent_);
    dialog_ = dialog;
    // The name field and type combo are found as child widgets by their object names, and a native
    // dialog has no such children.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Multiple selection applies to open dialogs only; a save dialog takes a single name, existing
    // or not.
    if (open_)
        dialog->setFileMode((flags_ & ZuOfn::kAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                : QFileDialog::ExistingFile);
    else
        dialog->setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is switched off when the flag is
    // absent.
    if (!(flags_ & ZuOfn::kOverwritePrompt)) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!title_.isEmpty()) dialog->setWindowTitle(title_);

    QString folder = ZuNativeFilePath(initialFolder_);
    // A relative folder counts from the current one. A folder that does not exist is passed over
    // and the dialog keeps Qt's own start.
    if (!folder.isEmpty() && QDir::isRelativePath(folder)) folder = QDir::current().absoluteFilePath(folder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog->setDirectory(folder);
    if (!types_.empty()) dialog->setNameFilters(ZuQtNameFilters(types_));
    QString suffix = defaultExtension_;
    // The suffix is handed to Qt without its dot: ".txt" becomes "txt".
    if (suffix.startsWith(u'.')) suffix.remove(0, 1);
    dialog->setDefaultSuffix(suffix);

    const QString name = ZuNativeFilePath(fileName_);
    if (!name.isEmpty()) {
        const QFileInfo info(name);
        // A full path also moves the dialog to that file's folder, so it is used only when the
        // folder exists. With "/gone/a.txt" just "a.txt" is filled in and the initial folder
        // stays.
        if (info.isAbsolute() && info.dir().exists())
            dialog->selectFile(name);
        else
            dialog->selectFile(info.fileName());
    }

    connect(dialog, &QFileDialog::filterSelected, this, [this] {
        // Combo rows count from 0 and type numbers from 1, so the first row is reported as 1.
        if (const QComboBox* combo = GetTypeCombo()) OnTypeSelected(combo->currentIndex() + 1);
    });
    // textEdited fires for typing but not for setText, so names written by the program do not come
    // back here.
    if (QLineEdit* edit = GetNameEdit())
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { OnNameEdited(text); });
    connect(dialog, &QFileDialog::currentChanged, this,
            [this](const QString& path) { OnCurrentChanged(path); });
    connect(dialog, &QFileDialog::directoryEntered, this,
            [this](const QString& path) { OnFolderEntered(path); });

    // The presets are in place and the dialog is not yet shown, so a derived class can still
    // adjust its widgets without a visible jump.
    OnDialogCreated();
    const int result = ZuRunModal(dialog);
    // The dialog is a child of parent_ and can be deleted with it while the loop runs, so dialog_
    // is tested again before the results are read.
    if (dialog_ && result == kIdOk) {
        selected_ = dialog_->selectedFiles();
        resultFolder_ = dialog_->directory().absolutePath();
    }
    // From here on the getters have no widgets to read; GetFileName falls back to the stored path.
    delete dialog_.data();
    return result;
}

QLineEdit* ZuPlainFileDialog::GetNameEdit() const
{
    // The lookup uses the object name Qt gives the field. The result is null outside DoModal,
    // which callers have to expect.
    return dialog_ ? dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

QComboBox* ZuPlainFileDialog::GetTypeCombo() const
{
    return dialog_ ? dialog_->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
}

QString ZuPlainFileDialog::GetFileName() const
{
    // While the dialog is open this is the raw field text, quotes included; afterwards it is the
    // name part of the chosen path.
    if (const QLineEdit* edit = GetNameEdit()) return edit->text();
    return QFileInfo(GetPathName()).fileName();
}

void ZuPlainFileDialog::SetFileName(const QString& name)
{
    // Does nothing when no dialog is open.
    if (QLineEdit* edit = GetNameEdit()) edit->setText(name);
}

int ZuPlainFileDialog::GetFilterIndex() const
{
    const QComboBox* combo = GetTypeCombo();
    // Counts from 1. A combo without a selected row has index -1 and so gives 0, the same as no
    // dialog.
    return combo ? combo->currentIndex() + 1 : 0;
}

void ZuPlainFileDialog::SetFilterIndex(int index)
{
    if (!dialog_) return;
    const QStringList filters = dialog_->nameFilters();
    // A number outside 1 to the count of types leaves the selection alone.
    if (index < 1 || index > filters.size()) return;
    dialog_->selectNameFilter(filters[index - 1]);
}

// --- ZuFileDialog ---

ZuFileDialog::ZuFileDialog(BOOL openFileDialog, const QString& defaultExtension, const QString& fileName,
                           DWORD flags, const QString& filter, QWidget* parent, DWORD /*structSize*/,
                           UINT templateId)
    : ZuPlainFileDialog(openFileDialog, defaultExtension, fileName, flags, filter, parent),
      templateId_(templateId)
{
    Construct();
}

ZuFileDialog::~ZuFileDialog() = default;

// Prepares the name, type order, folder and flags once, at construction. The folder is taken from
// the name before the name may be dropped, so it can still serve as the starting place.
void ZuFileDialog::Construct()
{
    // Each type has two parts, each closed by a bar: "Text|*.txt|All|*.*||" has five bars, and 5 /
    // 2 gives 2 types.
    filterCount_ = int(filter_.count(u'|') / 2);
    // -1 means not counted yet; GetFileCount fills it on demand.
    fileCount_ = -1;
    QString drive, folder, name, extension;
    if (!fileName_.isEmpty()) {
        ZuPath::Split(fileName_, &drive, &folder, &name, &extension);
        const QString cleanFolder = CollapseSeparators(folder);
        const QString cleanName = (!name.isEmpty() && name[0] == u'\\') ? name.mid(1) : name;
        // The name is put together again only when the tidying changed something.
        if (cleanFolder != folder || cleanName != name) {
            folder = cleanFolder;
            name = cleanName;
            fileName_ = drive + folder + name + extension;
        }
    }
    if (!extension.isEmpty()) {
        const int match = ZuFindTypeByExtension(types_, extension, false);
        // Only a match behind the first place needs a move; 0 is already in front.
        if (match > 0) SetFilterText(ZuJoinFilter(ZuMoveTypeToFront(types_, match)));
    }
    // An open dialog starts with a name only if it is an existing file. A save dialog keeps a name
    // that does not exist yet.
    if (open_ && !fileName_.isEmpty() && !(ZuPath::FileExists(fileName_) && !ZuPath::IsDirectory(fileName_)))
        fileName_.clear();
    if (initialFolder_.isEmpty() && !(drive + folder).isEmpty()) initialFolder_ = drive + folder;
    flags_ |= ZuOfn::kLongNames | ZuOfn::kEnableSizing;
    if (templateId_ != 0) {
        flags_ |= ZuOfn::kEnableTemplate;
        hasTemplate_ = true;
    }
}

int ZuFileDialog::DoModal()
{
    // The list, count and folder belong to one run, so the getters must start afresh after the
    // next.
    fileList_.clear();
    fileCount_ = -1;
    folder_.clear();
    return ZuPlainFileDialog::DoModal();
}

int ZuFileDialog::DoModalMulti()
{
    // Both marks stay set on the object, so a later plain DoModal also allows several files.
    flags_ |= ZuOfn::kAllowMultiSelect;
    multi_ = true;
    return DoModal();
}

// Builds one string: the folder, then each file, every entry closed by a NUL, and one more NUL at
// the end. Files a.txt and b.txt in /srv give "/srv", "a.txt", "b.txt" and an empty entry. A file
// from another folder keeps its full path.
QString ZuFileDialog::GetMultiBuffer() const
{
    if (selected_.isEmpty()) return {};
    QString buffer = resultFolder_ + QChar(0);
    const QDir folder(resultFolder_);
    for (const QString& path : selected_) {
        const QFileInfo info(path);
        buffer += (info.absolutePath() == folder.absolutePath() ? info.fileName() : path) + QChar(0);
    }
    return buffer + QChar(0);
}

int ZuFileDialog::GetFileCount()
{
    if (fileCount_ >= 0) return fileCount_;
    fileList_.clear();
    const QString buffer = GetMultiBuffer();
    for (qsizetype start = 0; start < buffer.size();) {
        const qsizetype end = buffer.indexOf(QChar(0), start);
        const QString name = buffer.mid(start, (end < 0 ? buffer.size() : end) - start);
        // The empty entry made by the double NUL ends the list.
        if (name.isEmpty()) break;
        fileList_.push_back(name);
        if (end < 0) break;
        start = end + 1;
    }
    // Returns before fileCount_ is set, so an empty selection is looked at again at the next call.
    if (fileList_.empty()) return 0;
    // The item dialog's list starts with the folder.
    folder_ = fileList_.front();
    // With the folder taken off, index 0 is the first file: three entries leave a count of 2.
    fileList_.erase(fileList_.begin());
    ZuAddFolderSeparator(folder_);
    int count = int(fileList_.size());
    if (count == 0 && !GetPathName().isEmpty()) count = 1;
    fileCount_ = count;
    return count;
}

QString ZuFileDialog::GetFileAt(int n)
{
    // The range check also fills fileList_ and folder_, so it has to come before they are read.
    if (n < 0 || n >= GetFileCount()) return {};
    if (!fileList_.empty()) {
        const QString& name = fileList_[size_t(n)];
        // A file from another folder is stored with its full path and must not get folder_ in
        // front.
        return QDir::isAbsolutePath(name) ? name : folder_ + name;
    }
    return n == 0 ? GetPathName() : QString();
}

QString ZuFileDialog::Prompt(QString& path, BOOL openFileDialog, const QString& defaultExtension,
                             const QString& fileName, const QString& filter, const QString& title,
                             const QString& initialFolder, DWORD flags, QWidget* parent)
{
    // Cleared before fileName is read, so path and fileName must not be the same string.
    path.clear();
    const QString folder = initialFolder.isEmpty() ? CurrentFolder() : initialFolder;
    ZuFileDialog dialog(openFileDialog, defaultExtension, fileName, EffectiveFlags(flags), filter, parent);
    if (!title.isEmpty()) dialog.SetTitle(title);
    dialog.SetInitialFolder(folder);
    if (dialog.DoModal() == kIdOk) path = dialog.GetPathName();
    return path;
}

QString ZuFileDialog::GetOpenPath(QString& path, const QString& defaultExtension, const QString& fileName,
                                  const QString& filter, const QString& title, const QString& initialFolder,
                                  DWORD flags, QWidget* parent)
{
    return Prompt(path, TRUE, defaultExtension, fileName, filter, title, initialFolder, flags, parent);
}

QString ZuFileDialog::GetSavePath(QString& path, const QString& defaultExtension, const QString& fileName,
                                  const QString& filter, const QString& title, const QString& initialFolder,
                                  DWORD flags, QWidget* parent)
{
    return Prompt(path, FALSE, defaultExtension, fileName, filter, title, initialFolder, flags, parent);
}

void ZuFileDialog::OnDialogCreated()
{
    if (multi_ && open_) dialog_->setFileMode(QFileDialog::ExistingFiles);
    OnInitDialog();
}

void ZuFileDialog::OnInitDialog()
{
    if (QComboBox* combo = GetTypeCombo()) {
        // The whole type list drops down at once.
        combo->setMaxVisibleItems(std::max(combo->maxVisibleItems(), filterCount_ + 3));
        // Done before the connect below, so that choosing the starting type does not run the
        // handler and rewrite the name.
        SyncTypeToName(GetFileName());
        // Selection changes that are not the user's pick (keys, the
        // program) reach the list-selection handler as well.
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this](int index) { OnLBSelChangedNotify(kZuFileTypeComboId, UINT(index), 1); });
    }
    // A template id shows up here as one extra button in the dialog's button box. Without a box
    // the mark is taken back and PlaceOptionButton has nothing to do.
    if (hasTemplate_) {
        auto* box = dialog_->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (box) {
            optionButton_ = new QPushButton(optionText_.isEmpty() ? QStringLiteral("...") : optionText_);
            optionButton_->setObjectName(QStringLiteral("optionButton"));
            box->addButton(optionButton_, QDialogButtonBox::ActionRole);
            connect(optionButton_, &QPushButton::clicked, this, [this] { OnOptionButton(); });
            PlaceOptionButton();
        } else {
            hasTemplate_ = false;
        }
    }
    // Gives a preset save name the extension of the starting type: "plan" with a first type of
    // *.txt is shown as "plan.txt".
    OnTypeChange();
}

void ZuFileDialog::PlaceOptionButton()
{
    if (!hasTemplate_ || !optionButton_) return;
    auto* box = dialog_->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    const QPushButton* cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr;
    if (!cancel) return;
    // At least as large as Cancel, so that a short caption such as "..." does not give a tiny
    // button.
    optionButton_->setMinimumSize(cancel->sizeHint());
}

void ZuFileDialog::OnTypeSelected(int /*index*/) { OnTypeChange(); }

void ZuFileDialog::OnLBSelChangedNotify(UINT idBox, UINT curSel, UINT /*code*/)
{
    // selectingType_ marks a change made by SyncTypeToName; answering it would rewrite the name
    // that caused it. An index of -1 means that no row is selected.
    if (open_ || idBox != kZuFileTypeComboId || curSel == UINT(-1) || selectingType_) return;
    SyncNameToType();
}

void ZuFileDialog::OnTypeChange()
{
    if (!selectingType_) SyncNameToType();
}

void ZuFileDialog::OnNameEdited(const QString& /*text*/) { OnFileNameChange(); }

void ZuFileDialog::OnCurrentChanged(const QString& path)
{
    // Picking a file puts its name into the name field.
    if (QFileInfo(path).isFile()) OnFileNameChange();
}

void ZuFileDialog::OnFileNameChange() { OnFileNameEdited(); }

void ZuFileDialog::OnFileNameEdited()
{
    QString name = GetFileName();
    if (name.size() > 2 && name[0] == u'"') {
        const qsizetype close = name.indexOf(u'"', 1);
        // Takes the first of several quoted names. For "a.txt" in quotes the closing quote is at
        // 6, so 5 characters are taken from position 1. A quoted name of a single character is
        // left with its quotes.
        if (close > 2) name = name.mid(1, close - 1);
    }
    if (!open_) SyncTypeToName(name);
}

// Selects the type that fits the name's extension. A name without an extension, or with one that
// no type has, changes nothing.
void ZuFileDialog::SyncTypeToName(const QString& name)
{
    const QString extension = ExtensionOf(name);
    if (extension.isEmpty()) return;
    const int match = ZuFindTypeByExtension(types_, extension, true);
    QComboBox* combo = GetTypeCombo();
    if (match < 0 || !combo) return;
    // A row that is already selected is left alone, and the combo may have fewer rows than types_.
    if (combo->currentIndex() != match && match < combo->count()) {
        // Held during the whole change, so that the combo's signals do not lead back into
        // SyncNameToType.
        selectingType_ = true;
        // Qt's own type change in a save dialog rewrites the extension;
        // the name the user typed stays as it was.
        const QString typed = GetFileName();
        // The match counts from 0, SetFilterIndex from 1.
        SetFilterIndex(match + 1);
        if (!open_) SetFileName(typed);
        selectingType_ = false;
    }
}

// The other direction: a save name takes the extension of the selected type. Open dialogs are left
// out, since their name has to match a file that exists.
void ZuFileDialog::SyncNameToType()
{
    const QComboBox* combo = GetTypeCombo();
    if (!combo || combo->currentIndex() < 0) return;
    QLineEdit* edit = GetNameEdit();
    if (open_ || selectingType_ || !edit) return;
    const int index = combo->currentIndex();
    if (index >= int(types_.size())) return;
    const QString extension = ZuTypeExtension(types_[size_t(index)].pattern);
    // A wildcard type ("*.*") gives no extension to a name.
    if (extension.isEmpty() || ZuIsWildcardExtension(extension)) return;
    QString text = edit->text().left(kMaxName);
    // An empty name stays empty: an extension alone names no file.
    if (text.isEmpty()) return;
    const qsizetype dot = text.lastIndexOf(u'.');
    // Only the part after the last dot is exchanged: with *.csv selected, "a.b.txt" becomes
    // "a.b.csv".
    text = (dot >= 0 ? text.left(dot) : text) + extension;
    edit->setText(text);
}

// --- ZuFileDialog2 and its event sink ---

bool CDlgEventHandler::Advise(QFileDialog* dialog)
{
    // Dropping the old connections first keeps a second call from delivering each event twice.
    Unadvise();
    if (!dialog) return false;
    advised_ = dialog;
    connections_.push_back(connect(dialog, &QFileDialog::filterSelected, this, [this, dialog] {
        const auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        // The signal carries the type's text, so its number is read from the combo; 0 stands for
        // none.
        OnTypeChange(combo ? combo->currentIndex() + 1 : 0);
    }));
    // Queued: the name field takes the picked file's name after the signal.
    connections_.push_back(connect(
        dialog, &QFileDialog::currentChanged, this, [this] { OnSelectionChange(); }, Qt::QueuedConnection));
    connections_.push_back(
        connect(dialog, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            // Qt gives one signal for a folder change, so both events are sent from it, one after
            // the other. The result of the first is not used and cannot stop the change.
            OnFolderChanging(folder);
            OnFolderChange();
        }));
    return true;
}

void CDlgEventHandler::Unadvise()
{
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    advised_ = nullptr;
}

int CDlgEventHandler::OnFileOk()
{
    // Here a non-zero answer refuses the file and keeps the dialog open, the reverse of
    // OnEventOverwrite.
    if (dialog_ && dialog_->OnEventFileOk() != 0) return kFalse;
    return kOk;
}

int CDlgEventHandler::OnFolderChanging(const QString& folder)
{
    if (dialog_) dialog_->OnEventFolderChanging(folder);
    return kOk;
}

int CDlgEventHandler::OnFolderChange()
{
    if (dialog_) dialog_->OnEventFolderChange();
    return kOk;
}

int CDlgEventHandler::OnSelectionChange()
{
    if (!dialog_) return kOk;
    // The type is matched first, so that the event handler finds the new type already selected.
    dialog_->SyncTypeToName();
    dialog_->OnEventSelectionChange();
    return kOk;
}

int CDlgEventHandler::OnShareViolation(const QString& path, int* response)
{
    if (!dialog_) return kOk;
    const int answer = dialog_->OnEventShareViolation(path);
    // Only 0, 1 and 2 are taken as answers; with another value the caller's response stays as it
    // was.
    if (response && answer >= 0 && answer <= 2) *response = answer;
    return kOk;
}

int CDlgEventHandler::OnTypeChange(int index)
{
    if (!dialog_) return kOk;
    // The new number is stored and the name adjusted before the event, so that its handler sees
    // both in their final state.
    dialog_->filterIndex_ = index;
    dialog_->SyncNameToType();
    dialog_->OnEventTypeChange();
    return kOk;
}

int CDlgEventHandler::OnOverwrite(const QString& path, int* response)
{
    // Here 0 is the refusal. OnAccepting then keeps the dialog open.
    if (dialog_ && dialog_->OnEventOverwrite(path, response) == 0) return kFalse;
    return kOk;
}

int CDlgEventHandler::OnItemSelected(DWORD control, DWORD item)
{
    if (dialog_) dialog_->OnEventItemSelected(control, item);
    return kOk;
}

int CDlgEventHandler::OnButtonClicked(DWORD control)
{
    if (dialog_) dialog_->OnEventButtonClicked(control);
    return kOk;
}

int CDlgEventHandler::OnCheckButtonToggled(DWORD control, BOOL checked)
{
    if (dialog_) dialog_->OnEventCheckButtonToggled(control, checked);
    return kOk;
}

int CDlgEventHandler::OnControlActivating(DWORD control)
{
    if (dialog_) dialog_->OnEventControlActivating(control);
    return kOk;
}

ZuFileDialog2::ZuFileDialog2(BOOL openFileDialog, const QString& defaultExtension, const QString& fileName,
                             DWORD flags, const QString& filter, QWidget* parent, DWORD /*structSize*/)
    : ZuPlainFileDialog(openFileDialog, defaultExtension, fileName, flags, filter, parent)
{
    // For saving, the type that fits the given name goes to the front and so becomes the starting
    // type. Open dialogs keep the order of the filter.
    if (!open_) {
        const int match = ZuFindTypeContaining(types_, ExtensionOf(fileName_));
        if (match > 0) SetFilterText(ZuJoinFilter(ZuMoveTypeToFront(types_, match)));
    }
}

ZuFileDialog2::~ZuFileDialog2() = default;

int ZuFileDialog2::DoModal()
{
    // The sink lives on the stack for just this run. sink_ is null at other times, and both hooks
    // test it before use.
    CDlgEventHandler sink(this);
    sink_ = &sink;
    // The base run calls OnDialogCreated, which connects the sink to the new dialog.
    const int result = ZuPlainFileDialog::DoModal();
    sink.Unadvise();
    sink_ = nullptr;
    return result;
}

int ZuFileDialog2::DoModalMulti()
{
    // A save dialog has no multiple choice; the call returns 0 without showing anything.
    if (!open_) return 0;
    flags_ |= ZuOfn::kAllowMultiSelect;
    return DoModal();
}

void ZuFileDialog2::OnDialogCreated()
{
    if (sink_) sink_->Advise(dialog_);
}

bool ZuFileDialog2::OnAccepting()
{
    if (!sink_) return true;
    // The general question comes first; the overwrite question follows only for a save path that
    // already exists.
    if (sink_->OnFileOk() == CDlgEventHandler::kFalse) return false;
    if (!open_) {
        const QString path = dialog_ ? dialog_->selectedFiles().value(0) : QString();
        int response = 0;
        if (!path.isEmpty() && QFileInfo::exists(path) &&
            sink_->OnOverwrite(path, &response) == CDlgEventHandler::kFalse)
            return false;
    }
    return true;
}

int ZuFileDialog2::SyncNameToType()
{
    if (open_) return 0;
    const QString name = GetFileName();
    if (name.isEmpty()) return 0;
    const int index = GetFilterIndex();
    if (index < 1 || index > int(types_.size())) return 0;
    const QString extension = ZuTypeExtension(types_[size_t(index - 1)].pattern);
    if (extension.isEmpty() || ZuIsWildcardExtension(extension)) {
        SetFileName(name);
        return 1;
    }
    SetFileName(ZuSplitPath(name).WithExtension(extension));
    return 1;
}

// Returns -1 for an open dialog or an empty name, 0 when the extension is missing or fits no type,
// and otherwise the number of the type from 1. A match in the second type, index 1, returns 2.
int ZuFileDialog2::SyncTypeToName(const QString& given)
{
    if (open_) return -1;
    const QString name = given.isEmpty() ? GetFileName() : given;
    if (name.isEmpty()) return -1;
    const QString extension = ExtensionOf(name);
    if (extension.isEmpty()) return 0;
    const int match = ZuFindTypeContaining(types_, extension);
    if (match < 0) return 0;
    const int index = match + 1;
    // Read before the change, because the test further down needs to know whether the type really
    // moved.
    const int previous = GetFilterIndex();
    if (previous != index) {
        // Qt's own type change in a save dialog rewrites the extension.
        const QString typed = GetFileName();
        SetFilterIndex(index);
        SetFileName(typed);
    }
    filterIndex_ = index;
    // Selecting a type from the program does not emit filterSelected, so the handlers are called
    // by hand, and only for a real change.
    if (previous != index) {
        OnTypeChange();
        OnEventTypeChange();
    }
    return index;
}

// --- the prompts ---

int GetFileDialogMode() { return ZuProfile::GetInt(QStringLiteral("FileDialog"), QStringLiteral("Mode"), 1); }

namespace {

// Splits a name with a folder part into (folder, name) when `onlyExisting`
// is off or the folder exists.
bool SplitOffFolder(QString& fileName, QString& folder, bool onlyExisting)
{
    QString drive, dir, name, extension;
    ZuPath::Split(fileName, &drive, &dir, &name, &extension);
    // Without a folder part both strings stay untouched. "/srv/a.txt" splits into "/srv/" and
    // "a.txt".
    if ((drive + dir).isEmpty()) return false;
    if (onlyExisting && !ZuPath::IsDirectory(drive + dir)) return false;
    folder = drive + dir;
    fileName = name + extension;
    return true;
}

QString RunPlain(QString& path, BOOL open, const QString& defaultExtension, const QString& fileName,
                 const QString& filter, const QString& title, const QString& folder, DWORD flags,
                 QWidget* parent)
{
    ZuPlainFileDialog dialog(open, defaultExtension, fileName, EffectiveFlags(flags), filter, parent);
    if (!title.isEmpty()) dialog.SetTitle(title);
    dialog.SetInitialFolder(folder);
    // On cancel path is left alone, so the callers clear it beforehand.
    if (dialog.DoModal() == kIdOk) path = dialog.GetPathName();
    return path;
}

}  // namespace

QString PromptByMode(QString& path, BOOL openFileDialog, const QString& defaultExtension,
                     const QString& fileName, const QString& filter, const QString& title,
                     const QString& initialFolder, DWORD flags, QWidget* parent)
{
    path.clear();
    const int mode = GetFileDialogMode();
    // Mode 0 runs ZuFileDialog, a positive mode goes to PromptItemDialog, and a negative one runs
    // the plain dialog below. With no entry in the profile the mode is 1.
    if (mode == 0)
        return ZuFileDialog::Prompt(path, openFileDialog, defaultExtension, fileName, filter, title,
                                    initialFolder, flags, parent);
    if (mode > 0)
        return PromptItemDialog(path, openFileDialog, defaultExtension, fileName, filter, title,
                                initialFolder, flags, parent);
    QString name = fileName;
    QString folder = initialFolder;
    QString nameFolder;
    // In this mode the folder in the name replaces the given one even if it does not exist; the
    // base dialog then passes over a missing folder.
    if (SplitOffFolder(name, nameFolder, false)) folder = nameFolder;
    if (folder.isEmpty()) folder = CurrentFolder();
    QString usedFilter = filter;
    if (!openFileDialog) usedFilter = ZuReorderFilterForName(filter, name);
    return RunPlain(path, openFileDialog, defaultExtension, name, usedFilter, title, folder, flags, parent);
}

QString PromptItemDialog(QString& path, BOOL openFileDialog, const QString& defaultExtension,
                         const QString& fileName, const QString& filter, const QString& title,
                         const QString& initialFolder, DWORD flags, QWidget* parent)
{
    path.clear();
    QString folder = initialFolder;
    if (folder.isEmpty() && QFileInfo(CurrentFolder()).isDir()) folder = CurrentFolder();
    QString name = fileName;
    QString nameFolder;
    // Here the folder in the name counts only if it exists. Otherwise the name keeps its whole
    // path, the dialog starts in the given folder, and only the last part of the name is filled
    // in.
    if (SplitOffFolder(name, nameFolder, true)) folder = nameFolder;
    if (openFileDialog || GetFileDialogMode() == 9) {
        // The plain dialog does not sort types by name itself, so for a save it is done here;
        // ZuFileDialog2 does it in its constructor.
        const QString usedFilter = openFileDialog ? filter : ZuReorderFilterForName(filter, name);
        return RunPlain(path, openFileDialog, defaultExtension, name, usedFilter, title, folder, flags,
                        parent);
    }
    ZuFileDialog2 dialog(openFileDialog, defaultExtension, name, EffectiveFlags(flags), filter, parent);
    if (!title.isEmpty()) dialog.SetTitle(title);
    dialog.SetInitialFolder(folder);
    if (dialog.DoModal() == kIdOk) path = dialog.GetPathName();
    return path;
}

QString BrowseFolder(QString& folder, const QString& initialFolder, const QString& title, DWORD flags,
                     QWidget* parent)
{
    // Cleared before initialFolder is read, so the two must be different strings.
    folder.clear();
    QString start = ZuNativeFilePath(initialFolder);
    // A missing or empty start falls back to the current folder, so the dialog still opens
    // somewhere sensible.
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = CurrentFolder();
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's read-only option takes away the making of folders. It is set only when the shell flag
    // comes without the new-folder flag, so flags of 0 leave it possible.
    if ((flags & kBrowseShellDialog) && !(flags & kBrowseNewFolder)) dialog.setOption(QFileDialog::ReadOnly);
    if (!title.isEmpty()) dialog.setWindowTitle(title);
    dialog.setDirectory(start);
    if (ZuRunModal(&dialog) != kIdOk) return folder;
    // value(0) gives an empty string for an empty list, and the separator call keeps it empty. A
    // chosen "/srv/charts" is returned as "/srv/charts/".
    folder = dialog.selectedFiles().value(0);
    ZuAddFolderSeparator(folder);
    return folder;
}
