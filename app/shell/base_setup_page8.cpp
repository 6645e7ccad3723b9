/*
 * Builds the tool-window page of the settings and moves its values between stored settings,
 * members and controls. The constructor reads the settings into members, and DoDataExchange copies
 * them to the controls or back according to the exchange's direction. On a save it writes to the
 * stores only after the whole exchange has succeeded, and then only the settings that differ. The
 * changed handler runs last, so it finds every new value in place.
 */
#include "app/shell/base_setup_page8.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/index_map.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "platform/core/crt_format.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_modal.h"

namespace {

using ZuDialogForms::Tagged;

void BuildForm(QWidget* body)
{
    auto* box = new QVBoxLayout(body);
    // The id tagged here is the one Check and ExchangeCheck look the box up by. The layout belongs
    // to body, so adding the box also makes body its owner.
    auto check = [&](int id, const char* text) {
        auto* c = Tagged(new QCheckBox(QString::fromUtf8(text)), id);
        box->addWidget(c);
        return c;
    };
    check(CBaseSetupPage8::kGpsMonitorCheck, "new kiv2ツール　（航行支援モード時は常に表示されます）")
        ->setEnabled(false);
    check(CBaseSetupPage8::kPositionCheck, "位置表示ウィンドウ　（航行支援モード時は常に表示されます）")
        ->setEnabled(false);
    check(CBaseSetupPage8::kMessageCheck, "メッセージウィンドウ　（航行支援モード時に表示されます）");
    check(CBaseSetupPage8::kIndexMapCheck, "広域図");
    // The row has no parent until addLayout below, which also makes its labels and edit children
    // of body.
    auto* row = new QGridLayout;
    row->addWidget(new QLabel(QStringLiteral("小縮尺係数　　　メインウィンドウ縮尺の　　１　/")), 0, 0);
    auto* factor = Tagged(new QLineEdit, CBaseSetupPage8::kFactorEdit);
    factor->setMaximumWidth(80);
    row->addWidget(factor, 0, 1);
    row->addWidget(new QLabel(QStringLiteral("（ 2 以上 100 以下の数値 ）")), 0, 2);
    row->setColumnStretch(3, 1);
    box->addLayout(row);
    check(CBaseSetupPage8::kNoFloatCheck,
          "ドックされたツールウィンドウの移動（フローティング）・サイズ変更処理を抑制する");
    box->addStretch(1);
}

UINT PageForm() { return ZuDialogForms::Ensure(CBaseSetupPage8::kTemplateId, BuildForm); }

QCheckBox* Check(const QWidget* page, int id) { return qobject_cast<QCheckBox*>(GetDlgItem(page, id)); }

// A failure is carried as a flag, so a box after a failed control is skipped and its member keeps
// its value. The member also stays as it is when the id names no check box.
void ExchangeCheck(CDataExchange* dx, int id, int& value)
{
    if (dx->Failed()) return;
    auto* box = qobject_cast<QCheckBox*>(dx->PrepareEditCtrl(id));
    if (!box) return;
    if (dx->m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

}  // namespace

CBaseSetupPage8::CBaseSetupPage8(QWidget* parent) : ZuPropertyBase(PageForm(), parent)
{
    setWindowTitle(QStringLiteral("ツールウィンドウ"));
    messageWindow_ = CToolDialogBar3::GetMessageWindowSetting() != 0 ? 1 : 0;
    indexMap_ = IndexMapBar::GetShowSetting() != 0 ? 1 : 0;
    factor_ = IndexMapBar::GetFactorSetting();
    // Bit 0 alone decides the box: a mask of 2 shows it unchecked, 3 shows it checked.
    noFloat_ = (SystemEnvMgr::GetBCGCanFloatMask() & 1) != 0 ? 1 : 0;
}

BOOL CBaseSetupPage8::OnInitDialog()
{
    ZuPropertyBase::OnInitDialog();
    for (int id : {kGpsMonitorCheck, kPositionCheck})
        if (QCheckBox* box = Check(this, id)) box->setChecked(true);
    return TRUE;
}

void CBaseSetupPage8::DoDataExchange(CDataExchange* dx)
{
    ExchangeCheck(dx, kGpsMonitorCheck, gpsMonitor_);
    ExchangeCheck(dx, kPositionCheck, position_);
    ExchangeCheck(dx, kMessageCheck, messageWindow_);
    ExchangeCheck(dx, kIndexMapCheck, indexMap_);
    // The factor as typed is checked before anything is kept or written.
    double factor = factor_;
    DDX_Text(dx, kFactorEdit, factor);
    // The negated range test also rejects NaN, for which both comparisons are false. 1.99 fails,
    // while 2 and 100 themselves pass.
    if (dx->m_bSaveAndValidate && !dx->Failed() && !(factor >= kMinFactor && factor <= kMaxFactor)) {
        dx->PrepareEditCtrl(kFactorEdit);
        dx->Fail(TextFormat(u"%g から %g までの数値を入力してください。", kMinFactor, kMaxFactor));
    }
    ExchangeCheck(dx, kNoFloatCheck, noFloat_);
    // Loading ends here, and so does a failed save: the stores and factor_ are untouched, though
    // the check members above already follow their boxes.
    if (!dx->m_bSaveAndValidate || dx->Failed()) return;
    factor_ = factor;

    bool written = false;
    if (messageWindow_ != CToolDialogBar3::GetMessageWindowSetting()) {
        CToolDialogBar3::SetMessageWindowSetting(messageWindow_);
        written = true;
    }
    if (indexMap_ != IndexMapBar::GetShowSetting()) {
        IndexMapBar::SetShowSetting(indexMap_);
        written = true;
    }
    if (factor_ != IndexMapBar::GetFactorSetting()) {
        IndexMapBar::SetFactorSetting(factor_);
        written = true;
    }
    // The whole mask is compared, so other bits stored with it go.
    if (noFloat_ != SystemEnvMgr::GetBCGCanFloatMask()) {
        SystemEnvMgr::SetBCGCanFloatMask(noFloat_);
        written = true;
    }
    if (written && changed_) changed_();
}
