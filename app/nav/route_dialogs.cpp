/*
 * Builds the dialogs that create a route, set or adjust leg speeds and edit a waypoint, with the
 * text and number rules they share. A caller sets a dialog's public fields, runs it through
 * RunRouteDialog and reads the fields back. Each constructor registers a form whose controls are
 * tagged with ids; OnInitDialog finds them by id and fills them, and OnOK copies them back. In the
 * speed and waypoint dialogs, input that does not read leaves the fields as they were and the
 * dialog open. New route points are collected one by one as they are added.
 */
#include "app/nav/route_dialogs.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/nav/nav_host.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/position_text.h"
#include "platform/core/crt_format.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/ui/zu_dialog_forms.h"

using ZuDialogForms::Tagged;

namespace {

// Shown on two forms and repeated in the message for a rejected position, so it must stay a text
// that ReadPositionText accepts after its first word.
const QString kExample = QStringLiteral("入力例 N12:34.5678 E123:45.6789");

void BuildNewRouteForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("ルート名")), 0, 0);
    grid->addWidget(Tagged(new QLineEdit, CRouteNew2Dlg::kRouteName), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("WP")), 1, 0);
    grid->addWidget(Tagged(new QLineEdit, CRouteNew2Dlg::kWayPointName), 1, 1, 1, 2);
    grid->addWidget(new QLabel(kExample), 2, 1, 1, 2);
    auto* position = Tagged(new QLineEdit, CRouteNew2Dlg::kPosition);
    position->setMinimumWidth(220);
    grid->addWidget(position, 3, 1);
    auto* add = Tagged(new QPushButton(QStringLiteral("追加")), CRouteNew2Dlg::kAdd);
    // 追加 is the default button rather than OK, so Enter adds the typed point and further points
    // can follow.
    add->setDefault(true);
    grid->addWidget(add, 3, 2);
    auto* list = Tagged(new QTreeWidget, CRouteNew2Dlg::kPointList);
    list->setMinimumSize(320, 160);
    grid->addWidget(list, 4, 0, 1, 3);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                    5, 0, 1, 3);
}

// Takes rows 0 to 2 of the grid; the forms that use it place their own controls from row 3 on.
void AddSpeedRows(QGridLayout* grid)
{
    grid->addWidget(new QLabel(QStringLiteral("区間想定速度")), 0, 0, 1, 2);
    grid->addWidget(Tagged(new QLineEdit, SpeedPairDialog::kKnots), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("kt")), 1, 1);
    grid->addWidget(Tagged(new QLineEdit, SpeedPairDialog::kKmh), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("km/h")), 2, 1);
}

void BuildSpeedForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    AddSpeedRows(grid);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                    3, 0, 1, 2);
}

void BuildSpeed2Form(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    AddSpeedRows(grid);
    // The order is a contract: the index of a text is the mode given to AdjustLegSpeed and the
    // number kept in the profile. The radio buttons share one parent, so Qt lets only one be
    // checked.
    const char16_t* texts[] = {u"全ての区間データをセットする", u"全ての区間データにこの値をプラスする",
                               u"全ての区間データの最高速度にする", u"全ての区間データの最低速度にする"};
    for (int i = 0; i < 4; ++i)
        grid->addWidget(
            Tagged(new QRadioButton(QString::fromUtf16(texts[i])), CSpeedProp2Dlg::kFirstMode + i), 3 + i, 0,
            1, 2);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                    7, 0, 1, 2);
}

void BuildWayPointForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("名称")), 0, 0);
    grid->addWidget(Tagged(new QLineEdit, CWPPropDlg::kName), 0, 1);
    grid->addWidget(new QLabel(kExample), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("位置")), 2, 0);
    auto* position = Tagged(new QLineEdit, CWPPropDlg::kPosition);
    position->setMinimumWidth(220);
    grid->addWidget(position, 2, 1);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("キャンセル"), 2}, {QStringLiteral("OK"), 1}}),
                    3, 0, 1, 2);
}

// Null when the id is absent or belongs to another kind of control. Most callers use the result
// unchecked, so a form must tag each id on the class asked for here.
template <typename T>
T* Item(QWidget* dialog, int id)
{
    return qobject_cast<T*>(GetDlgItem(dialog, id));
}

const QString kSpeed2Section = QStringLiteral("SpeedProp2Dlg");

// Held in a function so that it is constructed on first use, whatever the order in which global
// objects start. While it is empty dialogs run modally.
std::function<int(ZuDialogBase&)>& Runner()
{
    static std::function<int(ZuDialogBase&)> runner;
    return runner;
}

}  // namespace

int RunRouteDialog(ZuDialogBase& dialog) { return Runner() ? Runner()(dialog) : dialog.DoModal(); }

void SetRouteDialogRunner(std::function<int(ZuDialogBase&)> runner) { Runner() = std::move(runner); }

// Reads an optional sign, digits and at most one point, and ignores what follows: "12.5kt" gives
// 12.5, "1.2.3" gives 1.2 and "1e3" gives 1. Text with no number in front gives 0.
double LeadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int end = 0;
    bool point = false;
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+')) ++end;
    while (end < t.size() && (t[end].isDigit() || (t[end] == u'.' && !point))) {
        if (t[end] == u'.') point = true;
        ++end;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok ? v : 0;
}

// Checks the form of the text before ParseLatLon sees it: two parts parted by spaces, each with a
// digit. On failure point keeps its value.
bool ReadPositionText(const QString& text, _FPOINT& point)
{
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    if (tokens.size() != 2) return false;
    for (const QString& token : tokens) {
        bool digit = false;
        for (int i = 0; i < token.size(); ++i) {
            const QChar c = token[i];
            if (c.isDigit()) {
                digit = true;
                continue;
            }
            // A letter or sign may only open a part, so "N12:34.5" passes and "12:34.5N" does not.
            const bool sign = i == 0 && QStringLiteral("NSEW+-").contains(c);
            if (!sign && !QStringLiteral(".;:,*/").contains(c)) return false;
        }
        if (!digit) return false;
    }
    // Parsed into a copy, so a value that reads but is out of range never reaches the caller.
    _FPOINT read = point;
    if (!ParseLatLon(text, read)) return false;
    // Written as "not within" because a comparison with NaN is false, which refuses NaN as well.
    if (!(std::fabs(read.y) <= 90) || !(std::fabs(read.x) <= 180)) return false;
    point = read;
    return true;
}

// Counts on from the first number in the name and drops what follows it: "WP9" gives "WP10", "A3B"
// gives "A4" and "WP007" gives "WP8". A name without a number, or with 0, is numbered by the
// points entered: "Tokyo" after two points gives "WP3".
QString NextWayPointName(const QString& name, int enteredCount)
{
    int digit = 0;
    while (digit < name.size() && !name[digit].isDigit()) ++digit;
    // Without a number the name gives no prefix either.
    QString prefix = digit < name.size() ? name.left(digit) : QString();
    // A name that begins with its number has no prefix either, so "12" gives "WP13".
    if (prefix.isEmpty()) prefix = QStringLiteral("WP");
    long long number = 0;
    // Stops once the number reaches 1000000000, so it holds ten digits at most and cannot
    // overflow.
    for (int i = digit; i < name.size() && name[i].isDigit() && number < 1000000000; ++i)
        number = number * 10 + name[i].digitValue();
    if (digit >= name.size() || number == 0) return prefix + QString::number(enteredCount + 1);
    return prefix + QString::number(number + 1);
}

// A knot is 1852 m an hour, so "10" is 18.52 km/h. Empty text stays empty, so clearing one edit
// clears the other instead of putting 0 there.
QString KnotsTextToKmh(const QString& knots)
{
    if (knots.trimmed().isEmpty()) return QString();
    return ZuStr::FormatDouble(LeadingNumber(knots) * 1852 / 1000, 3);
}

QString KmhTextToKnots(const QString& kmh)
{
    if (kmh.trimmed().isEmpty()) return QString();
    return ZuStr::FormatDouble(LeadingNumber(kmh) / 1852 * 1000, 3);
}

// Modes 2 and 3 are limits, not settings: with value 10, mode 2 lowers 12 to 10 and leaves 8,
// while mode 3 raises 8 to 10 and leaves 12. An unknown mode leaves the speed alone.
double AdjustLegSpeed(double speed, int mode, double value)
{
    switch (mode) {
        case 0:
            return value;
        case 1:
            return speed + value;
        case 2:
            return std::min(speed, value);
        case 3:
            return std::max(speed, value);
        default:
            return speed;
    }
}

// Coordinates are compared exactly, so the smallest change counts. The valid flag takes no part.
bool WayPointEdited(const RouteWayPoint& edited, const RouteWayPoint& stored)
{
    return edited.name != stored.name || edited.pos.x != stored.pos.x || edited.pos.y != stored.pos.y;
}

// ---- new route ----

CRouteNew2Dlg::CRouteNew2Dlg(QWidget* parent)
    : ZuDialogBase(ZuDialogForms::Ensure(kTemplateId, BuildNewRouteForm), parent)
{
    setWindowTitle(QStringLiteral("新規ルート作成"));
    SetPlacementSection(1, QStringLiteral("RouteNew2Dlg"));
}

BOOL CRouteNew2Dlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    pointList_ = Item<QTreeWidget>(this, kPointList);
    pointList_->setRootIsDecorated(false);
    pointList_->setHeaderLabels(
        {QStringLiteral("No."), QStringLiteral("WP名称"), QStringLiteral("位置座標")});
    // The viewport may still be narrow at this stage, so the list's minimum width of 320 is the
    // floor. The shares add up to 99 percent, which keeps the columns inside the view; at 320 they
    // are 48, 96 and 172.
    const int width = std::max(pointList_->viewport()->width(), 320);
    pointList_->setColumnWidth(0, width * 15 / 100);
    pointList_->setColumnWidth(1, width * 30 / 100);
    pointList_->setColumnWidth(2, width * 54 / 100);
    Item<QLineEdit>(this, kWayPointName)->setText(QStringLiteral("WP1"));
    int number = 0;
    // Without a store the route name the caller set is shown as it is.
    if (store) store->MakeNewRouteName(routeName, number);
    Item<QLineEdit>(this, kRouteName)->setText(routeName);
    connect(Item<QPushButton>(this, kAdd), &QPushButton::clicked, this, [this] { AddTypedPoint(); });
    return TRUE;
}

// Appends to typedPoints and to the list together, so row n always shows point n. A position that
// does not read changes neither and leaves the typed text to be corrected.
bool CRouteNew2Dlg::AddTypedPoint()
{
    QLineEdit* nameEdit = Item<QLineEdit>(this, kWayPointName);
    const QString name = nameEdit->text();
    const QString text = Item<QLineEdit>(this, kPosition)->text();
    _FPOINT pos;
    if (!ReadPositionText(text, pos)) {
        QApplication::beep();
        return false;
    }
    RouteWayPoint point;
    point.valid = 1;
    point.name = name;
    point.pos = pos;
    typedPoints.push_back(point);
    // Given the list as parent, the row places itself at the end and is deleted with the list.
    auto* row = new QTreeWidgetItem(pointList_);
    row->setText(0, TextFormat(u"%3d", int(typedPoints.size())));
    row->setText(1, name);
    row->setText(2, text);
    // The point is already in typedPoints, so the count passed on includes it.
    nameEdit->setText(NextWayPointName(name, int(typedPoints.size())));
    return true;
}

void CRouteNew2Dlg::OnOK()
{
    // The points were stored as they were added, so only the name is left to read.
    routeName = Item<QLineEdit>(this, kRouteName)->text();
    ZuDialogBase::OnOK();
}

// ---- speeds ----

SpeedPairDialog::SpeedPairDialog(UINT templateId, QWidget* parent) : ZuDialogBase(templateId, parent) {}

BOOL SpeedPairDialog::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    AddCalcEdit(kKnots, FALSE);
    AddCalcEdit(kKmh, FALSE);
    knots_ = Item<QLineEdit>(this, kKnots);
    kmh_ = Item<QLineEdit>(this, kKmh);
    // Setting the other edit fires its own textChanged. Without updating_ that would convert the
    // rounded value back and rewrite the text while the user is typing.
    connect(knots_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (updating_) return;
        updating_ = 1;
        kmh_->setText(KnotsTextToKmh(text));
        updating_ = 0;
    });
    connect(kmh_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (updating_) return;
        updating_ = 1;
        knots_->setText(KmhTextToKnots(text));
        updating_ = 0;
    });
    // Set after both connections are made, so the km/h edit is filled by the handler.
    knots_->setText(ZuStr::FormatDouble(speed, 15));
    return TRUE;
}

// Only the knots edit is read, since a km/h entry has already been converted into it. The whole
// text must be a number here: "12kt" is refused, though LeadingNumber would take 12 from it. On
// failure speed is unchanged and the focus returns to the edit.
bool SpeedPairDialog::SaveSpeed()
{
    bool ok = false;
    const double value = knots_->text().trimmed().toDouble(&ok);
    if (!ok) {
        GetNavHost().MessageBox(QStringLiteral("数値を入力してください"), MB_OK | MB_ICONINFORMATION);
        knots_->setFocus();
        return false;
    }
    speed = value;
    return true;
}

void SpeedPairDialog::OnOK()
{
    if (SaveSpeed()) ZuDialogBase::OnOK();
}

CSpeedPropDlg::CSpeedPropDlg(QWidget* parent)
    : SpeedPairDialog(ZuDialogForms::Ensure(kTemplateId, BuildSpeedForm), parent)
{
    setWindowTitle(QStringLiteral("区間想定速度設定"));
    SetPlacementSection(1, QStringLiteral("SpeedPropDlg"));
}

CSpeedProp2Dlg::CSpeedProp2Dlg(QWidget* parent)
    : SpeedPairDialog(ZuDialogForms::Ensure(kTemplateId, BuildSpeed2Form), parent)
{
    setWindowTitle(QStringLiteral("区間想定速度調整"));
    SetPlacementSection(1, kSpeed2Section);
    // The last values used are loaded on construction, so a caller that wants another speed or
    // mode sets it afterwards.
    speed = ZuProfile::GetDouble(kSpeed2Section, QStringLiteral("Speed"), 10);
    // A stored mode out of range is brought back to 0 to 3, so it always names one of the four
    // radio buttons.
    mode = std::clamp(ZuProfile::GetInt(kSpeed2Section, QStringLiteral("Mode"), 0), 0, 3);
}

BOOL CSpeedProp2Dlg::OnInitDialog()
{
    SpeedPairDialog::OnInitDialog();
    if (auto* radio = Item<QRadioButton>(this, kFirstMode + mode)) radio->setChecked(true);
    return TRUE;
}

void CSpeedProp2Dlg::OnOK()
{
    // A speed that does not read ends the call before the mode or the profile is touched.
    if (!SaveSpeed()) return;
    // With no button checked, mode keeps the value it had.
    for (int i = 0; i < 4; ++i)
        if (auto* radio = Item<QRadioButton>(this, kFirstMode + i); radio && radio->isChecked()) mode = i;
    ZuProfile::WriteInt(kSpeed2Section, QStringLiteral("Mode"), mode);
    ZuProfile::WriteDouble(kSpeed2Section, QStringLiteral("Speed"), speed);
    ZuDialogBase::OnOK();
}

// ---- waypoint ----

CWPPropDlg::CWPPropDlg(QWidget* parent)
    : ZuDialogBase(ZuDialogForms::Ensure(kTemplateId, BuildWayPointForm), parent)
{
    setWindowTitle(QStringLiteral("WP情報"));
    SetPlacementSection(1, QStringLiteral("WPPropDlg"));
}

BOOL CWPPropDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    Item<QLineEdit>(this, kName)->setText(wayPoint.name);
    Item<QLineEdit>(this, kPosition)->setText(FormatLatLon(wayPoint.pos, 4));
    return TRUE;
}

void CWPPropDlg::OnOK()
{
    const QString text = Item<QLineEdit>(this, kPosition)->text();
    // Starts from the old position, so an emptied edit keeps it and only the name changes.
    _FPOINT pos = wayPoint.pos;
    // A position that does not read would keep the old one unseen: the
    // user is told and the dialog stays.
    rejected_ = !text.trimmed().isEmpty() && !ReadPositionText(text, pos);
    // Leaves before any part of wayPoint is written, so a rejected position does not let the new
    // name through alone.
    if (rejected_) {
        GetNavHost().MessageBox(QStringLiteral("位置座標を読み取れません\r\n") + kExample,
                                MB_OK | MB_ICONINFORMATION);
        return;
    }
    wayPoint.name = Item<QLineEdit>(this, kName)->text();
    wayPoint.pos.x = pos.x;
    wayPoint.pos.y = pos.y;
    ZuDialogBase::OnOK();
}
