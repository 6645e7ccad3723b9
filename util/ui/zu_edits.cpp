/*
 * Gives a dialog three kinds of edit that take over an existing control in Attach and then fill
 * themselves, with a path chosen in a browse dialog or with a number worked out in a calculator
 * popup. The calculator's extra buttons come from one script shared by the whole process, loaded
 * when a number edit is attached and kept until FreeCalcScript. Browsing starts from the edit's
 * own text, and a cancelled dialog leaves that text alone.
 */
#include "util/ui/zu_edits.h"

#include <memory>

#include "platform/core/crt_parse.h"
#include "platform/ui/calculator_popup.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_script.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_file_dialog.h"

namespace {

constexpr char16_t kCalcScriptName[] = u"QemCalc.vbs";

// A true loaded with a null script means the search was made and found no file.
struct CalcScriptState {
    std::unique_ptr<ZuScript> script;
    bool loaded = false;
};

CalcScriptState& CalcState()
{
    static CalcScriptState state;
    return state;
}

QString FindCalcScript()
{
    QString settings;
    ZuProfile::QueryFileName(settings);
    // A settings name that is empty or starts with '@' gives no folder to look in, so the search
    // goes straight to the program's folder.
    if (!settings.isEmpty() && !settings.startsWith(u'@')) {
        ZuSplitPath split(settings);
        const QString beside = split.GetFolder() + QString::fromUtf16(kCalcScriptName);
        if (ZuPath::FileExists(beside)) return beside;
    }
    const QString program = ZuPath::MakeModulePath(QString::fromUtf16(kCalcScriptName));
    return ZuPath::FileExists(program) ? program : QString();
}

void LoadCalcScript()
{
    CalcScriptState& state = CalcState();
    if (state.loaded) return;
    // Set before the search, so that a missing script is not looked for again at each Attach.
    state.loaded = true;
    const QString path = FindCalcScript();
    if (path.isEmpty()) return;
    state.script = std::make_unique<ZuScript>();
    state.script->SetLanguage(ZuScript::kJScript);
    QString text;
    if (ZuScript::LoadFile(path, text)) state.script->SetCode(text);
}

}  // namespace

// The state keeps ownership: a pointer held across FreeCalcScript dangles.
ZuScript* GetCalcScript() { return CalcState().script.get(); }

void FreeCalcScript()
{
    CalcState().script.reset();
    CalcState().loaded = false;
}

// --- file edit ---

ZuBrowseFileEdit::ZuBrowseFileEdit(QWidget* parent) : BrowseEdit(parent) {}

ZuBrowseFileEdit::~ZuBrowseFileEdit() = default;

BOOL ZuBrowseFileEdit::Attach(int controlId, QWidget* dialog, const QString& filter, const QString& title,
                              const QString& defaultExtension)
{
    if (!ReplaceDlgItem(dialog, controlId, this)) return FALSE;
    if (!title.isEmpty()) title_ = title;
    EnableFileBrowseButton(defaultExtension, filter, QString(), ZuOfn::kDefault);
    DragAcceptFiles(true);
    return TRUE;
}

void ZuBrowseFileEdit::OnBrowse()
{
    QString name = text();
    // A text that ends in its folder, such as "/srv/charts/", has a blank name part. It is dropped
    // so that the dialog opens with an empty name field.
    if (!name.isEmpty()) {
        QString bare;
        ZuPath::Split(name, nullptr, nullptr, &bare, nullptr);
        if (bare.trimmed().isEmpty()) name.clear();
    }
    QString answer;
    if (ZuSys::Info().win10)
        PromptByMode(answer, openFlag, GetDefaultExtension(), name, GetFilter(), title_, QString(),
                     ZuOfn::kDefault, this);
    else
        ZuFileDialog::Prompt(answer, openFlag, GetDefaultExtension(), name, GetFilter(), title_, QString(),
                             ZuOfn::kDefault, this);
    if (answer.isEmpty()) return;
    setText(answer);
    // setText clears the modified mark, so the mark has to be set after it.
    setModified(true);
    emit AfterUpdate();
}

// --- folder edit ---

ZuBrowseDirEdit::ZuBrowseDirEdit(QWidget* parent) : BrowseEdit(parent) {}

ZuBrowseDirEdit::~ZuBrowseDirEdit() = default;

BOOL ZuBrowseDirEdit::Attach(int controlId, QWidget* dialog, const QString& title)
{
    if (!ReplaceDlgItem(dialog, controlId, this)) return FALSE;
    EnableFolderBrowseButton(QString(), kBrowseNewFolder);
    if (!title.isEmpty()) title_ = title;
    DragAcceptFiles(true);
    return TRUE;
}

void ZuBrowseDirEdit::OnBrowse()
{
    QString folder;
    BrowseFolder(folder, text(), title_, 0, parentWidget());
    if (!folder.isEmpty()) setText(folder);
}

// --- calculator edit ---

ZuCalcEdit::ZuCalcEdit(QWidget* parent) : BrowseEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &ZuCalcEdit::OnTextChanged);
}

ZuCalcEdit::~ZuCalcEdit() = default;

BOOL ZuCalcEdit::Attach(int controlId, QWidget* dialog, BOOL integerFlag)
{
    // The flag is only ever turned on: a later Attach with FALSE leaves an integer edit as it is.
    if (integerFlag) integer_ = true;
    if (!ReplaceDlgItem(dialog, controlId, this)) return FALSE;
    LoadCalcScript();
    const ZuScript* script = GetCalcScript();
    EnableCalculatorButton(script ? script->Procedures() : QStringList());
    // Cuts a text the edit already holds at this point, unless it is marked as modified.
    OnTextChanged(text());
    return TRUE;
}

void ZuCalcEdit::OnTextChanged(const QString& value)
{
    // Only texts set into the edit are cut; what the user types is not
    // (typing marks the edit modified, setting a text clears the mark).
    if (!integer_ || reentry_ || isModified()) return;
    const qsizetype dot = value.indexOf(u'.');
    if (dot < 0) return;
    // "12.75" becomes "12". setText emits textChanged again from inside this slot, and reentry_
    // makes that inner call return at once.
    reentry_ = true;
    setText(value.left(dot));
    reentry_ = false;
}

void ZuCalcEdit::OnCalculatorUserCommand(CalculatorPopup* calculator, UINT id)
{
    ZuScript* script = GetCalcScript();
    if (!calculator || !script || id < UINT(CalculatorPopup::kFirstExtraCommand)) return;
    // Ids count up from kFirstExtraCommand: if that is 100, id 102 gives index 2, the third
    // procedure of the script.
    const int index = int(id) - CalculatorPopup::kFirstExtraCommand;
    if (index >= script->GetProcedureCount()) return;
    const QString argument = ZuStr::FormatDouble(calculator->GetValue(), 15);
    // The value goes in as text and the result is read back from text. A return other than 1 puts
    // the calculator into its error state.
    if (script->RunProcedure(script->GetProcedureName(index), {argument}, false) == 1)
        calculator->SetValue(CrtParse::ToDouble(QStringView(script->Result())));
    else
        calculator->SetError();
}

void ZuCalcEdit::focusInEvent(QFocusEvent* event)
{
    // Keeps the setting found on entry, so that focusOutEvent puts back that value instead of
    // simply turning input methods on.
    savedInputMethod_ = testAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    BrowseEdit::focusInEvent(event);
}

void ZuCalcEdit::focusOutEvent(QFocusEvent* event)
{
    setAttribute(Qt::WA_InputMethodEnabled, savedInputMethod_);
    BrowseEdit::focusOutEvent(event);
}
