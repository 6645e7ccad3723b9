/*
 * Builds two small dialogs in code, one naming another route file and one setting the map scale,
 * and hands them to the document as two callbacks. A callback fills the dialog's public fields,
 * runs it through RunRouteDialog and copies results out only when that returns 1. The fields are
 * the only channel: OnInitDialog shows them in the controls and OnOK reads the controls back. The
 * scale dialog also keeps its check box and scale history in the profile, loaded by the
 * constructor and written by an accepted OK.
 */
#include "app/tools/route_file_dlgs.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <cmath>

#include "app/nav/nav_host.h"
#include "app/nav/route_dialogs.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "platform/core/crt_format.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_file_dialog.h"

using ZuDialogForms::Tagged;

namespace {

// Names both the saved window placement and the profile section of the check box and history, so
// changing it loses all of these stored settings.
const QString kZoomSection = QStringLiteral("ZoomScaleDlg");

// Both line edits are read-only, so the new name can change only through the browse button, which
// goes through the file dialog.
void BuildPathForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("ユーザールート設定ファイル変更します")), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("現在のルートファイル名")), 1, 0, 1, 2);
    auto* current = Tagged(new QLineEdit, CUserRoutePathDlg::kCurrent);
    current->setReadOnly(true);
    current->setMinimumWidth(320);
    grid->addWidget(current, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("新しいルートファイル名")), 3, 0, 1, 2);
    auto* next = Tagged(new QLineEdit, CUserRoutePathDlg::kNew);
    next->setReadOnly(true);
    grid->addWidget(next, 4, 0);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("...")), CUserRoutePathDlg::kBrowse), 4, 1);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                    5, 0, 1, 2);
}

void BuildZoomForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("画面上でのおおよその縮尺")), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("1  /  ")), 1, 0);
    grid->addWidget(Tagged(new QLineEdit, CZoomScaleDlg::kScale), 1, 1);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("▼")), CZoomScaleDlg::kHistory), 1, 2);
    grid->addWidget(
        Tagged(new QCheckBox(QStringLiteral("あとで、表示位置を設定する(&S)")), CZoomScaleDlg::kPlaceLater),
        2, 0, 1, 3);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("ｷｬﾝｾﾙ"), 2}}), 3, 0,
                    1, 3);
}

}  // namespace

// ---- route file ----

CUserRoutePathDlg::CUserRoutePathDlg(QWidget* parent)
    : ZuDialogBase(ZuDialogForms::Ensure(kTemplateId, BuildPathForm), parent)
{
    setWindowTitle(QStringLiteral("ユーザールート設定ファイル変更"));
    SetPlacementSection(1, QStringLiteral("UserLineSetupDlg"));
}

BOOL CUserRoutePathDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    qobject_cast<QLineEdit*>(GetDlgItem(this, kCurrent))->setText(currentPath);
    qobject_cast<QLineEdit*>(GetDlgItem(this, kNew))->setText(newPath);
    connect(qobject_cast<QPushButton*>(GetDlgItem(this, kBrowse)), &QPushButton::clicked, this,
            [this] { OnBrowse(); });
    return TRUE;
}

void CUserRoutePathDlg::OnBrowse()
{
    QString path;
    // Browsing starts in the folder of the current route file, wherever an earlier choice in this
    // dialog was made.
    const QString folder = QFileInfo(currentPath).absolutePath();
    const QString chosen = ZuFileDialog::GetSavePath(
        path, QStringLiteral("rxml"), QString(), QStringLiteral("ユーザールート設定ファイル|*.rxml||"),
        QStringLiteral("新しいルートファイル名"), folder, 4, this);
    // An empty result means nothing was chosen; the name already shown then stays.
    if (!chosen.isEmpty()) qobject_cast<QLineEdit*>(GetDlgItem(this, kNew))->setText(chosen);
}

void CUserRoutePathDlg::OnOK()
{
    newPath = qobject_cast<QLineEdit*>(GetDlgItem(this, kNew))->text();
    ZuDialogBase::OnOK();
}

// ---- zoom scale ----

CZoomScaleDlg::CZoomScaleDlg(QWidget* parent)
    : ZuDialogBase(ZuDialogForms::Ensure(kTemplateId, BuildZoomForm), parent)
{
    setWindowTitle(QStringLiteral("表示縮尺設定"));
    SetPlacementSection(1, kZoomSection);
    // The key "ZoomScale" holds the check box state (1 or 0), not a scale. Without a stored value
    // the box starts checked.
    placeLater = ZuProfile::GetInt(kZoomSection, QStringLiteral("ZoomScale"), 1);
    for (int n = 1; n <= kHistoryLength; ++n) {
        const int v = ZuProfile::GetInt(kZoomSection, QStringLiteral("ScaleHist%1").arg(n), 0);
        // Zero marks an unused slot. Zero and negative values are skipped and the rest close up,
        // so slots 25000, -3, 10000 load as {25000, 10000}.
        if (v > 0) history.push_back(v);
    }
}

BOOL CZoomScaleDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    AddShadeButton(kHistory, 9213);
    edit_ = qobject_cast<QLineEdit*>(GetDlgItem(this, kScale));
    check_ = qobject_cast<QCheckBox*>(GetDlgItem(this, kPlaceLater));
    // Shown without decimals, so 12345.6 appears as 12346; OK reads this text, not the field, so
    // the rounded number is what an untouched dialog returns.
    edit_->setText(TextFormat(u"%.0f", scale));
    check_->setChecked(placeLater != 0);
    connect(edit_, &QLineEdit::textChanged, this, [this] { OnScaleEdit(); });
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(this, kHistory));
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // The menu is also a child of the dialog; the unique_ptr deletes it after each use, so
        // that menus don't pile up until the dialog closes. The chosen action belongs to the menu,
        // and its data is read before that.
        std::unique_ptr<QMenu> menu(BuildHistoryMenu());
        if (QAction* chosen = menu->exec(button->mapToGlobal(button->rect().bottomLeft())))
            ChooseScale(chosen->data().toInt());
    });
    // The text was set before textChanged was connected, so the check box's first state has to be
    // worked out by hand here.
    OnScaleEdit();
    return TRUE;
}

void CZoomScaleDlg::OnScaleEdit()
{
    // While the field is empty, as in the middle of retyping, the check box keeps its last state
    // instead of flickering.
    if (edit_->text().isEmpty()) return;
    bool ok = false;
    const double typed = edit_->text().trimmed().toDouble(&ok);
    // A smaller denominator is a closer view: at a current 50000, typing 25000 enables the box and
    // 60000 disables it. Text that is no number disables it too.
    check_->setEnabled(ok && currentScale > typed);
}

QMenu* CZoomScaleDlg::BuildHistoryMenu()
{
    auto* menu = new QMenu(this);
    for (int v : history) menu->addAction(TextFormat(u" 1 / %d ", v))->setData(v);
    if (!history.empty()) menu->addSeparator();
    for (int v : kPresets) menu->addAction(TextFormat(u" 1 / %d ", v))->setData(v);
    return menu;
}

// Setting the text fires textChanged, so OnScaleEdit updates the check box just as for typing.
void CZoomScaleDlg::ChooseScale(int value) { edit_->setText(QString::number(value)); }

// Takes out the first entry less than 2 away from the new scale, then puts the rounded scale in
// front and cuts the list to kHistoryLength. For {25000, 10000, 5000} and 10001, the entry 10000
// goes and the result is {10001, 25000, 5000}.
std::vector<int> CZoomScaleDlg::UpdatedHistory(const std::vector<int>& history, double scale)
{
    std::vector<int> out = history;
    for (auto it = out.begin(); it != out.end(); ++it)
        if (std::fabs(*it - scale) < 2) {
            // The erase invalidates the iterator, so the loop must end here.
            out.erase(it);
            break;
        }
    // Scales below 1 are valid to use but are not remembered: entries are whole numbers, and 0
    // would read back as an empty slot.
    if (scale >= 1) out.insert(out.begin(), int(std::lround(scale)));
    if (out.size() > size_t(kHistoryLength)) out.resize(kHistoryLength);
    return out;
}

void CZoomScaleDlg::OnOK()
{
    bool ok = false;
    const double typed = edit_->text().trimmed().toDouble(&ok);
    // The upper bound also keeps the rounded scale within int for the history.
    if (!ok || typed < 0.001 || typed > 1e9) {
        GetNavHost().MessageBox(QStringLiteral("0.001 から 1000000000 までの数値を入力してください。"),
                                MB_OK | MB_ICONEXCLAMATION);
        edit_->setFocus();
        edit_->selectAll();
        // Returning before the base OnOK leaves the dialog open, with fields and profile
        // untouched.
        return;
    }
    scale = typed;
    placeLater = check_->isChecked() ? 1 : 0;
    ZuProfile::WriteInt(kZoomSection, QStringLiteral("ZoomScale"), placeLater);
    history = UpdatedHistory(history, scale);
    // Keys past the history are cleared, so a shorter history reads back as written.
    for (int i = 0; i < kHistoryLength; ++i)
        ZuProfile::WriteInt(kZoomSection, QStringLiteral("ScaleHist%1").arg(i + 1),
                            i < int(history.size()) ? history[i] : 0);
    ZuDialogBase::OnOK();
}

// Both callbacks return 1 on OK and 9 otherwise, and in the second case leave the caller's
// reference arguments as they were.
void AddRouteFileWindows(DocToolWindows& windows)
{
    windows.routePath = [](QString& path) {
        CUserRoutePathDlg dialog(GetMainFrame());
        dialog.currentPath = path;
        if (RunRouteDialog(dialog) != 1) return 9;
        path = dialog.newPath;
        return 1;
    };
    windows.zoomScale = [](double current, double proposal, double& entered, bool& throughTool) {
        CZoomScaleDlg dialog(GetMainFrame());
        dialog.scale = proposal;
        dialog.currentScale = current;
        if (RunRouteDialog(dialog) != 1) return 9;
        entered = dialog.scale;
        throughTool = dialog.placeLater != 0;
        return 1;
    };
}
