/*
 * Lays out six pages of the basic settings sheet and moves their values between numbered controls
 * and the stored settings. Each constructor registers a form builder, and the page's other methods
 * then find the controls by id, so the ids in a builder and in its page must agree. DoDataExchange
 * runs both ways: it fills the controls, or it writes back what differs through Put and reports a
 * write with MarkChanged, after which the sheet can no longer be cancelled. Page 2 differs: it
 * collects its boxes in slots_, which the sheet saves on OK. Pages 4 and 5 also keep pairs of
 * nautical mile and metre edits in step, and pages 6 and 7 act on the running logs and bar.
 */
#include "app/nav/base_setup_pages.h"

#include <QtCore/QDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>

#include "app/nav/base_setup_forms.h"
#include "app/nav/base_setup_sheet.h"
#include "app/nav/nav_host.h"
#include "app/shell/gauge_wnd.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"

using namespace setup_forms;

namespace {

// Metres in one international nautical mile. The edits marked nm and m are converted with it, and
// so is the trip counter, which is kept in metres.
constexpr double kNauticalMile = 1852;

// Writes the value when it differs from the stored one; whether it did.
template <typename T, typename Set>
bool Put(const T& value, const T& stored, Set set)
{
    // An equal value must not reach the setter or return true: a true result leads to MarkChanged,
    // which disables the sheet's Cancel button.
    if (value == stored) return false;
    set(value);
    return true;
}

// ---- forms ----

void BuildPage1(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(Group("マウスホイール", {Check(2601, "マウスホイールによる拡大縮小機能を使う"),
                                             Check(2602, "拡大縮小の回転方向を逆にする")}),
                    0, 0, 1, 2);
    auto* folder = Edit(2101, 0);
    grid->addWidget(Group("スクリーンショット",
                          {Check(2604, "スクリーンショット機能を使う"),
                           RadioRow({Radio(2404, "PrintScreenキー"), Radio(2405, "Pauseキー")})},
                          {Row({Check(2605, "自動機能"), Label("間隔"), Edit(2102, 60), Label("分毎")}),
                           Row({Label("保存先フォルダー"), folder}, false)}),
                    1, 0, 1, 2);
    grid->addWidget(Check(2603, "スケールを表示する"), 2, 0, 1, 2);
    grid->addWidget(
        Group("安全等深線", {RadioRow({Radio(2401, "2m"), Radio(2402, "5m"), Radio(2403, "10m")})}), 3, 0);
    grid->addWidget(
        Group("自船の表示位置", {RadioRow({Radio(2421, "画面中央"), Radio(2417, "画面の3割付近")})}), 3, 1);
    grid->addWidget(Group("表示文字サイズ\r\n（地名を除く）",
                          {RadioRow({Radio(2406, "小"), Radio(2407, "中"), Radio(2408, "大"),
                                     Radio(2409, "特大"), Radio(2410, "超特大")})}),
                    4, 0, 1, 2);
    grid->addWidget(
        Group("地名表示文字サイズ", {RadioRow({Radio(2411, "小"), Radio(2412, "中"), Radio(2413, "大"),
                                               Radio(2414, "特大"), Radio(2415, "超特大")})}),
        5, 0, 1, 2);
    grid->setRowStretch(6, 1);
}

// The position in this table is the item's index everywhere on page 2: text i belongs to box 2601
// + i and to element i of a row in slots_. Reordering the texts alone would attach them to other
// settings.
constexpr const char* kItemTexts[14] = {
    "障害物",       "航路境界等",   "錨泊地等",
    "施設・境界等", "漁具定置箇所", "陸上構造物",
    "指示水深点",   "地名（和文）", "地名（英文）",
    "灯台名称",     "灯略記",       "海底地形データ（オプション）の水深値\n縮尺 1/20000以上で表示",
    "経緯度線",     "灯台明弧"};

void BuildPage2(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addLayout(Row({Combo(CBaseSetupPage2::kLevelCombo, {"情報1", "情報2", "情報3"})}), 0, 0, 1, 2);
    // Seven boxes to a column, below the combo in row 0. Item 9 lands in row 1 + 9 % 7 = 3, column
    // 9 / 7 = 1.
    for (int i = 0; i < 14; ++i) grid->addWidget(Check(2601 + i, kItemTexts[i]), 1 + i % 7, i / 7);
    grid->addWidget(
        Group("経緯度線の表記", {RadioRow({Radio(2401, "度分秒 表記"), Radio(2402, "度分 表記")})}), 8, 0, 1,
        2);
    grid->setRowStretch(9, 1);
}

void BuildPage4(QWidget* body)
{
    // 2103 and 2106 show one radius in two units, nautical miles and metres. The page converts
    // between them, and 2103 is the one that is stored.
    auto* box = new QVBoxLayout(body);
    box->addWidget(Group("ベクトルライン", {Check(2601, "ベクトルラインの表示")},
                         {Row({Edit(2101), Label("分相当距離")}), Row({Check(2602, "メモリの表示")}),
                          Row({Edit(2102), Label("分相当距離")})}));
    box->addWidget(Group(
        "センスエリア",
        {Check(2603, "センスエリアの表示"), RadioRow({Radio(2401, "固定範囲"), Radio(2402, "速度連動")})},
        {Row({Label("半径"), Edit(2103), Label("nm"), Edit(2106), Label("m")}),
         Row({Edit(2104), Label("分相当距離")}), Row({Label("全幅角度"), Edit(2105), Label("度")})}));
    auto* alarms = new QGridLayout;
    const char* texts[6] = {"等深線（安全深度より浅いもの）",
                            "海上構造物（航路標識、障害物等）",
                            "ユーザーマーク（危険物警報対象指定）",
                            "航路逸脱",
                            "WP接近",
                            "GPS測位不良"};
    // Three boxes to a column: i = 4 gives id 2615 in row 1, column 1. The exchange counts the
    // same boxes from 1, as 2610 + i.
    for (int i = 0; i < 6; ++i) alarms->addWidget(Check(2611 + i, texts[i]), i % 3, i / 3);
    auto* group = new QGroupBox(U("警報対象"));
    group->setLayout(alarms);
    box->addWidget(group);
    // The position of an entry is the value stored for the alarm sound, so a new entry belongs at
    // the end if stored values are to keep their meaning.
    box->addLayout(Row(
        {Label("警報音"), Combo(2201, {"なし", "一般の警告音メッセージ", "（問合わせ） ",
                                       "メッセージ（情報） ", "メッセージ（警告） ", "システムエラー"})}));
    box->addStretch(1);
}

void BuildPage5(QWidget* body)
{
    auto* box = new QVBoxLayout(body);
    // Edits 2101 and 2102 are one length in two units, as are 2103 and 2104 below. The metre edits
    // have no setting of their own.
    box->addLayout(Row({Label("アライバルサークル半径"), Edit(2101), Label("nm"), Edit(2102), Label("m"),
                        Check(2601, "表示")}));
    box->addLayout(
        Row({Label("コースライン幅"), Edit(2103), Label("nm"), Edit(2104), Label("m"), Check(2602, "表示")}));
    box->addLayout(Row({Label("WP切り替えタイミング"), Edit(2105), Label("秒")}));
    box->addWidget(Check(2603, "アライバルサークル付近での表示縮尺を拡大する"));
    box->addLayout(Row({Label("1　/"), Edit(2106)}));
    box->addLayout(Row({Label("標準速度"), Edit(2107), Label("kt")}));
    box->addStretch(1);
}

void BuildPage6(QWidget* body)
{
    auto* box = new QVBoxLayout(body);
    box->addWidget(Check(2601, "操作・データ処理等の診断ログを生成する"));
    box->addLayout(Row({Label("生成先フォルダー"), Edit(2101, 0)}, false));
    box->addWidget(Check(2602, "GPS受信ログを生成する"));
    box->addLayout(Row({Label("生成先フォルダー"), Edit(2102, 0)}, false));
    box->addStretch(1);
}

void BuildPage7(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(Group("位置表示", {Check(2630, "緯度"), Check(2631, "経度"), Check(2632, "速度"),
                                       Check(2633, "方位")}),
                    0, 0);
    grid->addWidget(
        Group("警報", {Check(2610, "座礁注意"), Check(2611, "衝突注意"), Check(2612, "ユーザーマーク注意"),
                       Check(2613, "航路逸脱"), Check(2614, "WP接近"), Check(2615, "GPS受信・測位不良")}),
        0, 1, 2, 1);
    grid->addWidget(Group("ルート航法", {Check(2620, "次のWP名"), Check(2621, "次のWPまで距離、到達時間"),
                                         Check(2622, "最終目的地まで距離、到達時間"),
                                         Check(2623, "GPS航行積算距離カウンター")}),
                    1, 0);
    // Read-only because the text is output: ShowCounter fills it from the profile, and validating
    // the page does not read it back.
    auto* counter = Edit(CBaseSetupPage7::kCounterEdit, 140);
    counter->setReadOnly(true);
    grid->addLayout(
        Row({Label("現在値"), counter, Button(CBaseSetupPage7::kClearButton, "カウンターをクリアーする...")}),
        2, 0, 1, 2);
    grid->setRowStretch(3, 1);
}

// Called while the arguments of the BaseSetupPage constructor are evaluated, so the builder is
// handed over before the base class receives the template id.
UINT Form(UINT id, ZuFormBuilder builder) { return ZuDialogForms::Ensure(id, std::move(builder)); }

}  // namespace

// ---- the common page ----

BaseSetupPage::BaseSetupPage(UINT templateId, const QString& caption, QWidget* parent)
    : ZuPropertyBase(templateId, parent)
{
    setWindowTitle(caption);
}

// Null when the control is missing or is not a check box. OnLevelChange on page 2 uses this to
// leave an item without a box unchanged.
QCheckBox* BaseSetupPage::CheckBox(int id) const { return qobject_cast<QCheckBox*>(GetDlgItem(this, id)); }

// The cast to QAbstractButton lets one method serve check boxes and radio buttons. A control that
// is missing or of another kind reads as not checked.
bool BaseSetupPage::IsChecked(int id) const
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(this, id));
    return button && button->isChecked();
}

void BaseSetupPage::SetChecked(int id, bool on)
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(this, id))) button->setChecked(on);
}

// The result is the position in the list, not an offset of the id. With {2421, 2417} and 2417
// checked it is 1, so the caller's order of ids defines the stored value.
int BaseSetupPage::RadioIndex(std::initializer_list<int> ids) const
{
    int i = 0;
    for (int id : ids) {
        if (IsChecked(id)) return i;
        ++i;
    }
    return 0;
}

// The list must have the same order as the one given to RadioIndex, or a value would come back
// changed. Index 2 of {2401, 2402, 2403} checks 2403; an index outside the list checks no button.
void BaseSetupPage::SetRadioIndex(std::initializer_list<int> ids, int index)
{
    int i = 0;
    for (int id : ids) SetChecked(id, i++ == index);
}

QString BaseSetupPage::Text(int id) const { return GetWidgetText(GetDlgItem(this, id)); }

void BaseSetupPage::SetText(int id, const QString& text)
{
    if (QWidget* w = GetDlgItem(this, id)) SetWidgetText(w, text);
}

void BaseSetupPage::Enable(int id, bool on)
{
    if (QWidget* w = GetDlgItem(this, id)) w->setEnabled(on);
}

double BaseSetupPage::Number(int id) const
{
    // The string needs a name of its own: QStringView does not own its characters, so they must
    // outlive the parse.
    const QString text = Text(id);
    return CrtParse::ToDouble(QStringView(text));
}

int BaseSetupPage::Integer(int id) const
{
    const QString text = Text(id);
    return CrtParse::ToLong(QStringView(text));
}

// Without a sheet the settings are still written by the page, but nobody is told.
void BaseSetupPage::MarkChanged()
{
    if (sheet_) sheet_->MarkChanged();
}

void BaseSetupPage::OnClicked(std::initializer_list<int> ids, const std::function<void()>& handler)
{
    // Qt emits clicked for the user's action and not for setChecked, so filling a page does not
    // run these handlers. The page is the context object, so the connections end with it.
    for (int id : ids)
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(this, id)))
            connect(button, &QAbstractButton::clicked, this, [handler] { handler(); });
}

// ---- page 1 ----

CBaseSetupPage1::CBaseSetupPage1(QWidget* parent)
    : BaseSetupPage(Form(kTemplateId, BuildPage1), QStringLiteral("表示・操作"), parent)
{
}

BOOL CBaseSetupPage1::OnInitDialog()
{
    AddBrowseDirEdit(2101, QStringLiteral("保存先フォルダー"));
    // The base call fills the controls. The two handlers called at the end must come after it,
    // since they read the ticks, and they are called directly because filling emits no click.
    BaseSetupPage::OnInitDialog();
    OnClicked({2601}, [this] { OnWheelClicked(); });
    OnClicked({2604, 2605}, [this] { OnScreenShotClicked(); });
    OnWheelClicked();
    OnScreenShotClicked();
    return TRUE;
}

void CBaseSetupPage1::OnWheelClicked() { Enable(2602, IsChecked(2601)); }

// The interval edit needs both ticks: with 2604 on and 2605 off, the folder and the keys are
// enabled and 2102 is not. Disabling leaves the contents alone, so validation still reads and
// stores them.
void CBaseSetupPage1::OnScreenShotClicked()
{
    const bool on = IsChecked(2604);
    for (int id : {2605, 2101, 2404, 2405}) Enable(id, on);
    Enable(2102, on && IsChecked(2605));
}

// Both branches must name the same controls and settings, and the radio lists must have the same
// order in each.
void CBaseSetupPage1::DoDataExchange(CDataExchange* dx)
{
    using S = SystemEnvMgr;
    if (!dx->m_bSaveAndValidate) {
        SetChecked(2601, S::GetMouseWheelFunc() != 0);
        SetChecked(2602, S::GetMouseWheelDir() != 0);
        SetChecked(2604, S::GetScreenShotFunc() != 0);
        SetRadioIndex({2404, 2405}, S::GetScreenShotFuncKey());
        SetChecked(2605, S::GetScreenShotFuncAuto() != 0);
        SetText(2102, TextFormat(u"%d", S::GetScreenShotFuncAutoInterval()));
        SetText(2101, S::GetScreenShotFolder());
        SetChecked(2603, S::GetScaleDisp() != 0);
        SetRadioIndex({2401, 2402, 2403}, S::GetSafeDepthCode());
        SetRadioIndex({2406, 2407, 2408, 2409, 2410}, S::GetFontSize());
        SetRadioIndex({2411, 2412, 2413, 2414, 2415}, S::GetFontSize2());
        SetRadioIndex({2421, 2417}, S::GetCurPosMode());
        return;
    }
    // The results are gathered with |=, which evaluates every Put. Written as w = w || Put(...),
    // the first change would stop all later values from being stored.
    bool w = false;
    // The cast is needed because Put takes both values as one type T; a bool beside an int would
    // not compile.
    w |= Put(int(IsChecked(2601)), S::GetMouseWheelFunc(), S::SetMouseWheelFunc);
    w |= Put(int(IsChecked(2602)), S::GetMouseWheelDir(), S::SetMouseWheelDir);
    w |= Put(int(IsChecked(2604)), S::GetScreenShotFunc(), S::SetScreenShotFunc);
    w |= Put(RadioIndex({2404, 2405}), S::GetScreenShotFuncKey(), S::SetScreenShotFuncKey);
    w |= Put(int(IsChecked(2605)), S::GetScreenShotFuncAuto(), S::SetScreenShotFuncAuto);
    w |= Put(Integer(2102), S::GetScreenShotFuncAutoInterval(), S::SetScreenShotFuncAutoInterval);
    w |= Put(Text(2101), S::GetScreenShotFolder(), S::SetScreenShotFolder);
    // The scale bar is the display mode's: the box is compared with it.
    const int scale = IsChecked(2603) ? 1 : 0;
    // The mode stays null without a sheet, a document or a project. The stored setting then stands
    // in for it in the comparison.
    QemMgr* project = sheet_ ? sheet_->ChartProject() : nullptr;
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    // Nonzero counts as 1, so a mode holding another nonzero value equals a ticked box. If the
    // setting is 1, the mode holds 0 and the box is ticked, 1 differs from 0 and both are written.
    const int shown = mode ? (mode->GetParams()->ScaleBar2 != 0 ? 1 : 0) : S::GetScaleDisp();
    if (scale != shown) {
        // The mode's parameters are changed in place and the setting follows, so the two agree
        // afterwards.
        if (mode) mode->GetParams()->ScaleBar2 = uint8_t(scale);
        S::SetScaleDisp(scale);
        w = true;
    }
    w |= Put(RadioIndex({2401, 2402, 2403}), S::GetSafeDepthCode(), S::SetSafeDepthCode);
    w |= Put(RadioIndex({2406, 2407, 2408, 2409, 2410}), S::GetFontSize(), S::SetFontSize);
    w |= Put(RadioIndex({2411, 2412, 2413, 2414, 2415}), S::GetFontSize2(), S::SetFontSize2);
    w |= Put(RadioIndex({2421, 2417}), S::GetCurPosMode(), S::SetCurPosMode);
    if (w) MarkChanged();
}

// ---- page 2 ----

CBaseSetupPage2::CBaseSetupPage2(QWidget* parent)
    : BaseSetupPage(Form(kTemplateId, BuildPage2), QStringLiteral("情報選択"), parent)
{
    // Every item starts as shown. The sheet's DoModal replaces these values with the stored ones
    // before the page is run.
    for (auto& row : slots_) row.fill(1);
}

BOOL CBaseSetupPage2::OnInitDialog()
{
    BaseSetupPage::OnInitDialog();
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(this, kLevelCombo));
    if (combo) {
        // Selected before the signal is connected, so the change does not run OnLevelChange ahead
        // of the explicit call below.
        combo->setCurrentIndex(0);
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnLevelChange(); });
    }
    // On the first call level_ is still -1, so nothing is saved from the freshly built boxes and
    // row 0 is only displayed. Otherwise their initial state would overwrite the row filled by the
    // sheet.
    OnLevelChange();
    return TRUE;
}

// Saving must come before loading, because all levels share one set of boxes. Going from the first
// level to the third stores the boxes in slots_[0], sets level_ to 2 and shows slots_[2]. With the
// combo unmoved, the same row is stored and shown again, which leaves the boxes as they were.
void CBaseSetupPage2::OnLevelChange()
{
    if (level_ >= 0 && level_ < SystemEnvMgr::kSlotLevels) {
        auto& row = slots_[size_t(level_)];
        for (int i = 0; i < 14; ++i)
            if (CheckBox(2601 + i)) row[size_t(i)] = IsChecked(2601 + i) ? 1 : 0;
        // Element 14 follows the fourteen boxes and holds the notation of the grid lines: 0 for
        // button 2401, 1 for 2402. A row therefore needs at least 15 items.
        row[14] = IsChecked(2402) ? 1 : 0;
    }
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(this, kLevelCombo));
    // A missing combo, or one with no selection, gives -1; then no row is shown, and the next call
    // saves none.
    level_ = combo ? combo->currentIndex() : -1;
    if (level_ >= 0 && level_ < SystemEnvMgr::kSlotLevels) {
        const auto& row = slots_[size_t(level_)];
        for (int i = 0; i < 14; ++i) SetChecked(2601 + i, row[size_t(i)] != 0);
        SetRadioIndex({2401, 2402}, row[14] != 0 ? 1 : 0);
    }
}

// Edits stay in slots_ and do not call MarkChanged, so they alone leave Cancel available. The
// sheet writes the rows when it is closed with OK, and cancelling drops them.
void CBaseSetupPage2::DoDataExchange(CDataExchange* dx)
{
    // The rows are the sheet's to read and write; validating keeps the boxes.
    if (dx->m_bSaveAndValidate) OnLevelChange();
}

// ---- page 4 ----

CBaseSetupPage4::CBaseSetupPage4(QWidget* parent)
    : BaseSetupPage(Form(kTemplateId, BuildPage4), QStringLiteral("警報"), parent)
{
}

BOOL CBaseSetupPage4::OnInitDialog()
{
    for (int id = 2101; id <= 2106; ++id) AddCalcEdit(id, FALSE);
    // Holds Convert off while the base call fills the edits, so that the stored radius is not
    // rewritten from a half-filled pair.
    converting_ = 1;
    BaseSetupPage::OnInitDialog();
    converting_ = 0;
    // The metre edit has no setting, so its first text is derived here: 0.5 nm gives 926.
    Convert(2103, 2106, kNauticalMile, 0);
    OnClicked({2601, 2602}, [this] { OnVectorClicked(); });
    OnClicked({2401, 2402}, [this] { OnModeClicked(); });
    if (auto* nm = qobject_cast<QLineEdit*>(GetDlgItem(this, 2103)))
        connect(nm, &QLineEdit::textChanged, this, [this] { Convert(2103, 2106, kNauticalMile, 0); });
    // The opposite direction keeps three decimals, a step of about 1.9 m: 100 m becomes 0.054 nm.
    if (auto* m = qobject_cast<QLineEdit*>(GetDlgItem(this, 2106)))
        connect(m, &QLineEdit::textChanged, this, [this] { Convert(2106, 2103, 1 / kNauticalMile, 3); });
    return TRUE;
}

void CBaseSetupPage4::Convert(int from, int to, double factor, int decimals)
{
    // textChanged also fires when code sets the text, so each conversion would start the reverse
    // one. Without this guard, typing 101 m would give 0.055 nm, which converts back to 102 and
    // replaces what the user typed.
    if (converting_) return;
    converting_ = 1;
    SetText(to, ZuStr::FormatDouble(Number(from) * factor, decimals));
    converting_ = 0;
}

// The tick interval 2102 depends on both boxes, the line itself and its tick marks.
void CBaseSetupPage4::OnVectorClicked()
{
    const bool on = IsChecked(2601);
    Enable(2101, on);
    Enable(2602, on);
    Enable(2102, on && IsChecked(2602));
}

// A fixed area uses the radius; a speed-linked one uses the minutes and the angle. The edits of
// the other mode are disabled but keep their values, which are still stored.
void CBaseSetupPage4::OnModeClicked()
{
    Enable(2103, IsChecked(2401));
    Enable(2104, IsChecked(2402));
    Enable(2105, IsChecked(2402));
}

void CBaseSetupPage4::DoDataExchange(CDataExchange* dx)
{
    using S = SystemEnvMgr;
    if (!dx->m_bSaveAndValidate) {
        SetChecked(2601, S::GetVectorLineDisp() != 0);
        SetText(2101, ZuStr::FormatDouble(S::GetVectorLineMin(), 1));
        SetChecked(2602, S::GetVectorLineTickDisp() != 0);
        SetText(2102, ZuStr::FormatDouble(S::GetVectorLineTickMin(), 1));
        SetChecked(2603, S::GetSenseAreaDisp() != 0);
        SetRadioIndex({2401, 2402}, S::GetSenseAreaMode());
        SetText(2103, ZuStr::FormatDouble(S::GetSenseAreaCircle(), 3));
        SetText(2104, ZuStr::FormatDouble(S::GetSenseAreaRadial(), 1));
        SetText(2105, ZuStr::FormatDouble(S::GetSenseAreaWidthDeg(), 1));
        for (int i = 1; i <= 6; ++i) SetChecked(2610 + i, S::GetSenseWarnObject(i) != 0);
        // Clamped so that an entry is selected even for a stored value outside the list: with six
        // entries, 9 selects index 5 and -1 selects index 0. Validation then compares that index
        // with the stored value.
        if (auto* beep = qobject_cast<QComboBox*>(GetDlgItem(this, 2201)))
            beep->setCurrentIndex(std::clamp(S::GetSenseWarnBeep(), 0, beep->count() - 1));
        return;
    }
    bool w = false;
    w |= Put(int(IsChecked(2601)), S::GetVectorLineDisp(), S::SetVectorLineDisp);
    w |= Put(Number(2101), S::GetVectorLineMin(), S::SetVectorLineMin);
    w |= Put(int(IsChecked(2602)), S::GetVectorLineTickDisp(), S::SetVectorLineTickDisp);
    w |= Put(Number(2102), S::GetVectorLineTickMin(), S::SetVectorLineTickMin);
    w |= Put(int(IsChecked(2603)), S::GetSenseAreaDisp(), S::SetSenseAreaDisp);
    w |= Put(RadioIndex({2401, 2402}), S::GetSenseAreaMode(), S::SetSenseAreaMode);
    // The nautical mile edit alone is read. A radius typed in metres arrives here through Convert,
    // so 100 m is stored as 0.054.
    w |= Put(Number(2103), S::GetSenseAreaCircle(), S::SetSenseAreaCircle);
    w |= Put(Number(2104), S::GetSenseAreaRadial(), S::SetSenseAreaRadial);
    w |= Put(Number(2105), S::GetSenseAreaWidthDeg(), S::SetSenseAreaWidthDeg);
    // The setter takes the object's number as well as the value, so the lambda supplies i to fit
    // Put's one-argument call.
    for (int i = 1; i <= 6; ++i)
        w |= Put(int(IsChecked(2610 + i)), S::GetSenseWarnObject(i),
                 [i](int v) { S::SetSenseWarnObject(i, v); });
    if (auto* beep = qobject_cast<QComboBox*>(GetDlgItem(this, 2201)))
        w |= Put(beep->currentIndex(), S::GetSenseWarnBeep(), S::SetSenseWarnBeep);
    if (w) MarkChanged();
}

// ---- page 5 ----

CBaseSetupPage5::CBaseSetupPage5(QWidget* parent)
    : BaseSetupPage(Form(kTemplateId, BuildPage5), QStringLiteral("ルート航法"), parent)
{
}

BOOL CBaseSetupPage5::OnInitDialog()
{
    for (int id : {2101, 2102, 2103, 2104, 2106, 2107}) AddCalcEdit(id, FALSE);
    AddCalcEdit(2105, TRUE);
    // As the edits are filled one by one, conversions stay off; the two calls after the base call
    // then derive both metre texts from the loaded values.
    converting_ = 1;
    BaseSetupPage::OnInitDialog();
    converting_ = 0;
    Convert(2101, 2102, true);
    Convert(2103, 2104, true);
    // Plain pairs rather than a structured binding: clang 14 cannot capture
    // the binding's names in a lambda.
    for (const std::pair<int, int>& p : {std::pair{2101, 2102}, std::pair{2103, 2104}}) {
        // Copied into locals so that the lambdas can capture them by value; the pair is gone once
        // the loop ends, while the connections last.
        const int nm = p.first, m = p.second;
        if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(this, nm)))
            connect(e, &QLineEdit::textChanged, this, [this, nm, m] { Convert(nm, m, true); });
        if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(this, m)))
            connect(e, &QLineEdit::textChanged, this, [this, nm, m] { Convert(m, nm, false); });
    }
    return TRUE;
}

void CBaseSetupPage5::Convert(int from, int to, bool toMetres)
{
    // Stops the echo between the two edits of a pair. Typing 0.1 nm writes 185 to the metre edit;
    // converted back, that would replace the text being typed with 0.100.
    if (converting_) return;
    converting_ = 1;
    const double v = Number(from);
    // Metres are shown whole and nautical miles with three decimals, the same precision as the
    // stored lengths are loaded with.
    SetText(to, toMetres ? TextFormat(u"%.0f", v * kNauticalMile) : TextFormat(u"%.3f", v / kNauticalMile));
    converting_ = 0;
}

void CBaseSetupPage5::DoDataExchange(CDataExchange* dx)
{
    using S = SystemEnvMgr;
    if (!dx->m_bSaveAndValidate) {
        SetText(2101, ZuStr::FormatDouble(S::GetArrivalRadial(), 3));
        SetChecked(2601, S::GetArrivalRadialDisp() != 0);
        SetText(2103, ZuStr::FormatDouble(S::GetCourseWidth(), 3));
        SetChecked(2602, S::GetCourseWidthDisp() != 0);
        SetText(2105, TextFormat(u"%d", S::GetWPDelay()));
        SetChecked(2603, S::GetArrivalScaleDenomiEnable() != 0);
        SetText(2106, ZuStr::FormatDouble(S::GetArrivalScaleDenomi(), 0));
        SetText(2107, ZuStr::FormatDouble(S::GetStdSpeed(), 2));
        return;
    }
    bool w = false;
    // The two lengths are read from their nautical mile edits. The metre edits 2102 and 2104 are
    // not read, since Convert has already carried their changes over.
    w |= Put(Number(2101), S::GetArrivalRadial(), S::SetArrivalRadial);
    w |= Put(int(IsChecked(2601)), S::GetArrivalRadialDisp(), S::SetArrivalRadialDisp);
    w |= Put(Number(2103), S::GetCourseWidth(), S::SetCourseWidth);
    w |= Put(int(IsChecked(2602)), S::GetCourseWidthDisp(), S::SetCourseWidthDisp);
    w |= Put(Integer(2105), S::GetWPDelay(), S::SetWPDelay);
    w |= Put(int(IsChecked(2603)), S::GetArrivalScaleDenomiEnable(), S::SetArrivalScaleDenomiEnable);
    w |= Put(Number(2106), S::GetArrivalScaleDenomi(), S::SetArrivalScaleDenomi);
    w |= Put(Number(2107), S::GetStdSpeed(), S::SetStdSpeed);
    if (w) MarkChanged();
}

// ---- page 6 ----

CBaseSetupPage6::CBaseSetupPage6(QWidget* parent)
    : BaseSetupPage(Form(kTemplateId, BuildPage6), QStringLiteral("診断ログ"), parent)
{
}

BOOL CBaseSetupPage6::OnInitDialog()
{
    AddBrowseDirEdit(2101, QString());
    AddBrowseDirEdit(2102, QString());
    // Where an empty folder sends either log.
    for (int id : {2101, 2102})
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(this, id)))
            edit->setPlaceholderText(QStringLiteral("空欄: データフォルダー（%1）")
                                         .arg(QDir::toNativeSeparators(GetUserFilesFolder())));
    return BaseSetupPage::OnInitDialog();
}

void CBaseSetupPage6::DoDataExchange(CDataExchange* dx)
{
    using S = SystemEnvMgr;
    if (!dx->m_bSaveAndValidate) {
        SetChecked(2601, S::GetDebugLog() != 0);
        SetText(2101, S::GetDebugLogFolder());
        SetChecked(2602, S::GetGpsLog() != 0);
        SetText(2102, S::GetGpsLogFolder());
        return;
    }
    // A single | is used on purpose: both calls must run. With || a changed tick would skip the
    // folder, and a new folder entered at the same time would not be stored.
    const bool debug = Put(int(IsChecked(2601)), S::GetDebugLog(), S::SetDebugLog) |
                       Put(Text(2101), S::GetDebugLogFolder(), S::SetDebugLogFolder);
    const bool gps = Put(int(IsChecked(2602)), S::GetGpsLog(), S::SetGpsLog) |
                     Put(Text(2102), S::GetGpsLogFolder(), S::SetGpsLogFolder);
    // The two logs are tracked separately, so a change to one does not restart the other, and an
    // unchanged page touches neither.
    if (!debug && !gps) return;
    MarkChanged();
    // The logs follow at once, switched off as well as on.
    if (debug)
        if (CKiv2App* app = GetKiv2App()) app->ApplyDebugLogSetting();
    CToolDialogBar1* bar = sheet_ ? sheet_->GetTargets().gpsBar : nullptr;
    // Ticked, the log opens at once, as it does at start-up: whatever the
    // receiver sends from now on is kept.
    if (gps && bar) {
        // Reads back the setting stored just above. A new folder with the box ticked opens the log
        // there; a new folder with the box clear only leads to a close.
        if (!S::GetGpsLog())
            bar->CloseGpsLog();
        else
            bar->OpenGpsLog(S::GetGpsLogFolder());
    }
}

// ---- page 7 ----

CBaseSetupPage7::CBaseSetupPage7(QWidget* parent)
    : BaseSetupPage(Form(kTemplateId, BuildPage7), QStringLiteral("情報ウィンドウ"), parent)
{
}

QString CBaseSetupPage7::CounterText(double metres)
{
    // The number is padded to five characters after a leading space: 18520 metres gives " 10.00
    // nm" and 1852 gives "  1.00 nm".
    return TextFormat(u" %5.2f nm", metres / kNauticalMile);
}

BOOL CBaseSetupPage7::OnInitDialog()
{
    BaseSetupPage::OnInitDialog();
    OnClicked({kClearButton}, [this] { OnClearCounter(); });
    return TRUE;
}

void CBaseSetupPage7::ShowCounter()
{
    // Read from the profile each time, with 0 when nothing is stored, so the text follows whatever
    // was last written there.
    SetText(kCounterEdit,
            CounterText(ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0)));
}

// Takes effect at once and apart from the page's validation. It does not call MarkChanged, so
// Cancel stays available but does not bring the distance back.
void CBaseSetupPage7::OnClearCounter()
{
    NavHost& host = GetNavHost();
    if (host.MessageBox(QStringLiteral("GPS航行積算距離カウンターをクリアーします\r\nよろしいですか？"),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Written before the display is updated, because ShowCounter reads this same entry.
    ZuProfile::WriteDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0.0);
    ShowCounter();
    if (CToolDialogBar1* bar = sheet_ ? sheet_->GetTargets().gpsBar : nullptr) bar->ShowSailedDistance();
    host.MessageBox(QStringLiteral("GPS航行積算距離カウンターをクリアーしました"), MB_ICONINFORMATION);
}

void CBaseSetupPage7::DoDataExchange(CDataExchange* dx)
{
    if (!dx->m_bSaveAndValidate) {
        for (int id : kGaugeChecks) SetChecked(id, CGaugeWnd::GetOpenSetting(id + 150) != 0);
        ShowCounter();
        return;
    }
    bool w = false;
    // Each window has a setting of its own, found from the box's id: 2630 belongs to 2780. The
    // lambda keeps a copy of id for the setter.
    for (int id : kGaugeChecks)
        w |= Put(int(IsChecked(id)), CGaugeWnd::GetOpenSetting(id + 150),
                 [id](int v) { CGaugeWnd::SetOpenSetting(id + 150, v); });
    if (!w) return;
    MarkChanged();
    CToolDialogBar1* bar = sheet_ ? sheet_->GetTargets().gpsBar : nullptr;
    // Runs after the new settings are stored, and a hidden bar is left alone.
    if (bar && bar->isVisible()) bar->OnBarRefresh();
}
