/*
 * Builds the route form in code, fills it from the `route` copy in OnInitDialog and reads name,
 * colour, line width and transparency back into that copy in OnOK. The caller sets `store`,
 * `route` and `routeIndex` before the dialog is initialised, because the form and the table are
 * filled from them there. Speed edits go into `route` and waypoint edits into `editedWayPoints_`,
 * and both then rebuild the table through FillLegList and RouteLegRows. Selecting a row and the
 * course check look waypoints up through RowWayPoint, which prefers an edited waypoint to the
 * stored one.
 */
#include "app/nav/route_prop_dlg.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/nav/nav_host.h"
#include "app/nav/route_check.h"
#include "app/nav/route_dialogs.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/position_text.h"
#include "app/shell/system_env_mgr.h"
#include "engine/base/geodesic.h"
#include "platform/core/crt_format.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_color_button.h"
#include "util/ui/zu_dialog_forms.h"

using ZuDialogForms::Tagged;

namespace {

// Default column widths in pixels at 96 dpi, in the order of LegRowTexts. OnInitDialog scales them
// by dpi_, so at 144 dpi the 160 of the position column becomes 240.
constexpr int kColumnWidths[7] = {30, 80, 160, 100, 80, 100, 60};

// Tagged attaches the id under which Item finds a control later, so an id changed here must also
// change in the lookups. The layouts hand the widgets to `body`, which then owns them.
void BuildForm(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ルート名称")));
    auto* name = Tagged(new QLineEdit, CRoutePropDlg::kName);
    name->setMinimumWidth(140);
    top->addWidget(name);
    top->addWidget(Tagged(new QPushButton(QStringLiteral("COLOR")), CRoutePropDlg::kColour));
    auto* width = Tagged(new QComboBox, CRoutePropDlg::kWidth);
    width->setEditable(true);
    width->addItems(CRoutePropDlg::WidthItems());
    top->addWidget(width);
    top->addWidget(new QLabel(QStringLiteral("透過")));
    auto* alpha = Tagged(new QComboBox, CRoutePropDlg::kTransparency);
    alpha->addItem(QStringLiteral("なし"));
    // The place in the list is the value itself: index 0 is opaque and index 3 reads 30%.
    // RouteTransparencyToAlpha works from the index and not the text, so the order must stay.
    for (int i = 1; i <= 9; ++i) alpha->addItem(QStringLiteral("%1%").arg(i * 10));
    top->addWidget(alpha);
    top->addWidget(Tagged(new QPushButton(QStringLiteral("オプション >>")), CRoutePropDlg::kOptions));
    top->addStretch(1);
    auto* ok = Tagged(new QPushButton(QStringLiteral("OK")), 1);
    ok->setDefault(true);
    top->addWidget(ok);
    column->addLayout(top);
    auto* list = Tagged(new QTreeWidget, CRoutePropDlg::kLegList);
    list->setMinimumSize(600, 200);
    column->addWidget(list, 1);
}

// Gives null when the id is not found or the control is of another type than T.
template <typename T>
T* Item(QWidget* dialog, int id)
{
    return qobject_cast<T*>(GetDlgItem(dialog, id));
}

// Grows a box around the route's waypoints, starting from the first one found. Numbers that
// GetWayPoint rejects are skipped, and with none left the result is false and `bounds` is
// untouched.
bool RouteBounds(const RouteStore& store, const KivRoute& route, FRect& bounds)
{
    bool any = false;
    for (int32_t n : route.wayPoints) {
        const RouteWayPoint* w = store.GetWayPoint(n);
        if (!w) continue;
        if (!any) {
            bounds = FRect(w->pos.x, w->pos.y, w->pos.x, w->pos.y);
            any = true;
        } else {
            bounds.x0 = std::min(bounds.x0, w->pos.x);
            bounds.y0 = std::min(bounds.y0, w->pos.y);
            bounds.x1 = std::max(bounds.x1, w->pos.x);
            bounds.y1 = std::max(bounds.y1, w->pos.y);
        }
    }
    return any;
}

}  // namespace

// Resolves the waypoints first, then walks them once: row r describes the leg from waypoint r to r
// + 1, and the last row, which starts no leg, carries the running totals instead. An empty route
// gives no rows.
std::vector<LegRowTexts> RouteLegRows(const RouteStore& store, const KivRoute& route,
                                      const std::map<int32_t, RouteWayPoint>* edited)
{
    std::vector<RouteWayPoint> points;
    for (int32_t n : route.wayPoints) {
        if (edited) {
            const auto it = edited->find(n);
            if (it != edited->end()) {
                points.push_back(it->second);
                continue;
            }
        }
        // A number outside the store gives a default waypoint instead of being left out, so that
        // row r still matches route.wayPoints[r] and route.speeds[r]. The row handlers of the
        // dialog index by that match.
        const RouteWayPoint* w = n >= 1 && n <= store.GetWayPointCount() ? &store.wayPoints[n - 1] : nullptr;
        points.push_back(w ? *w : RouteWayPoint());
    }
    std::vector<LegRowTexts> rows;
    const int n = int(points.size());
    double totalDistance = 0, totalMinutes = 0;
    for (int r = 0; r < n; ++r) {
        LegRowTexts row;
        const bool last = r == n - 1;
        const QString prefix = last ? QStringLiteral("累計") : QStringLiteral("    ");
        row[0] = TextFormat(u"%3d", r + 1);
        row[1] = points[r].name;
        row[2] = FormatLatLon(points[r].pos, 4);
        double d = 0;
        GeodesicLeg leg;
        if (!last) {
            leg = GeodesicLegBetween(points[r].pos.y, points[r].pos.x, points[r + 1].pos.y,
                                     points[r + 1].pos.x);
            d = leg.metres;
            totalDistance += d;
        } else {
            d = totalDistance;
        }
        row[3] = TextFormat(u"%s %5.3f", prefix, d / 1852);
        // `speeds` may be shorter than the number of legs. A missing speed counts as 0, which
        // leaves the speed cell empty and adds no time to the total.
        const double s = r < int(route.speeds.size()) ? route.speeds[r] : 0;
        if (s > 0) {
            // Knots become metres per minute: 18520 m at 10 kt is 18520 / (10 * 1852 / 60) = 60
            // minutes, shown beside a distance of 10.000 nm.
            const double minutes = d / (s * 1852 / 60);
            row[4] = TextFormat(u"%.2f", s);
            row[5] = TextFormat(u"%s %5.0f", prefix, minutes);
            totalMinutes += minutes;
        } else if (last) {
            row[5] = TextFormat(u"累計 %5.0f", totalMinutes);
        }
        if (!last) row[6] = TextFormat(u"%5.1f°", leg.bearing);
        rows.push_back(row);
    }
    return rows;
}

// Rounds to the nearest tenth of transparency: alpha 128 gives 127 * 10 / 255 + 0.5 = 5.48, so
// index 5. Alpha 0 would give 10 and is held at 9, the last entry of the list.
int RouteAlphaToTransparency(int alpha)
{
    if (alpha >= 255) return 0;
    return std::clamp(int((255 - alpha) * 10 / 255.0 + 0.5), 0, 9);
}

// Index 5 gives 255 - 1275 / 10 = 128 in whole numbers, which RouteAlphaToTransparency turns back
// into 5. Anything outside 1 to 9, including the -1 of a combo box with no selection, means
// opaque.
int RouteTransparencyToAlpha(int index)
{
    if (index < 1 || index > 9) return 255;
    return 255 - index * 255 / 10;
}

const QStringList& CRoutePropDlg::WidthItems()
{
    static const QStringList items = {"0.25 mm", "0.5 mm", "0.75 mm", "1.0 mm", "1.25 mm", "1.5 mm",
                                      "2.0 mm",  "2.5 mm", "3.0 mm",  "4.0 mm", "5.0 mm"};
    return items;
}

CRoutePropDlg::CRoutePropDlg(QWidget* parent)
    : ZuDialogBase(ZuDialogForms::Ensure(kTemplateId, BuildForm), parent)
{
    setWindowTitle(QStringLiteral("ルート情報"));
    SetPlacementSection(2, QStringLiteral("RoutePropDlg"));
    SetSizingBorder(true);
    // The scale is read once, from the primary screen. It is kept at 48 or more, and 96 stands in
    // when there is no screen, so the default column widths never shrink to nothing.
    const QScreen* screen = QGuiApplication::primaryScreen();
    dpi_ = screen ? std::max(48, int(std::lround(screen->logicalDotsPerInchX()))) : 96;
}

CRoutePropDlg::~CRoutePropDlg() = default;

BOOL CRoutePropDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(kOptions, 0);
    colorButton_ = AddColorButton(kColour, TRUE, COLORREF(-1));
    if (colorButton_) colorButton_->SetColor(COLORREF(route.lineColor));
    Item<QLineEdit>(this, kName)->setText(route.name);
    widthBox_ = Item<QComboBox>(this, kWidth);
    widthBox_->setEditText(TextFormat(u"%.2f mm", route.lineWidth));
    alphaBox_ = Item<QComboBox>(this, kTransparency);
    alphaBox_->setCurrentIndex(RouteAlphaToTransparency(route.lineAlpha));
    SetDialogIcon(128);
    legList_ = Item<QTreeWidget>(this, kLegList);
    legList_->setRootIsDecorated(false);
    legList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    legList_->setHeaderLabels({QStringLiteral("No."), QStringLiteral("WP名称"), QStringLiteral("位置座標"),
                               QStringLiteral("区間距離(nm)"), QStringLiteral("区間速度(kt)"),
                               QStringLiteral("区間時間（分）"), QStringLiteral("方向角")});
    // Stored widths count only when there are exactly seven of them. Within such a list, a width
    // under 20, or a text that is no number and so reads as 0, falls back to the scaled default
    // for that column alone.
    const QStringList kept =
        ZuProfile::GetString(QStringLiteral("RoutePropDlg"), QStringLiteral("Columns"), QString())
            .split(u',');
    legList_->header()->setStretchLastSection(false);
    for (int c = 0; c < 7; ++c) {
        const int width = kept.size() == 7 ? kept[c].toInt() : 0;
        legList_->setColumnWidth(c, width >= 20 ? width : kColumnWidths[c] * dpi_ / 96);
        legList_->headerItem()->setTextAlignment(c, c >= 3 ? Qt::AlignRight : Qt::AlignLeft);
    }
    // The table is filled before the signals are connected, so the first filling cannot move the
    // map or set a flag mark.
    FillLegList();
    FitPositionColumn();
    // The current item is null when the list loses its current row, for example while it is being
    // cleared, hence the test.
    connect(legList_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) OnLegSelected(legList_->indexOfTopLevelItem(item));
    });
    // One click can raise both this signal and currentItemChanged. OnLegSelected ignores a row
    // that is already selected, so the map is moved once.
    connect(legList_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnLegSelected(legList_->indexOfTopLevelItem(item)); });
    connect(legList_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        const int row = legList_->indexOfTopLevelItem(item);
        if (column == 4)
            EditLegSpeed(row);
        else
            EditWayPoint(row);
    });
    auto* options = Item<QPushButton>(this, kOptions);
    connect(options, &QPushButton::clicked, this, [this, options] {
        CKiv2App* app = GetKiv2App();
        // The menu is a child of the dialog, so without the unique_ptr a new one would stay alive
        // with each press until the dialog goes. `exec` gives null when the menu is closed without
        // a choice.
        std::unique_ptr<QMenu> menu(BuildOptionsMenu(app && app->GetNaviMode()));
        QAction* chosen = menu->exec(options->mapToGlobal(options->rect().bottomLeft()));
        if (chosen) OnOptionCommand(chosen->data().toInt());
    });
    return TRUE;
}

// Rebuilds the table from nothing, so the current row is lost. EditLegSpeed and EditWayPoint make
// their row current again afterwards.
void CRoutePropDlg::FillLegList()
{
    legList_->clear();
    if (!store) return;
    for (const LegRowTexts& texts : RouteLegRows(*store, route, &editedWayPoints_)) {
        auto* item = new QTreeWidgetItem(legList_);
        for (int c = 0; c < 7; ++c) {
            item->setText(c, texts[c]);
            if (c >= 3) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

QMenu* CRoutePropDlg::BuildOptionsMenu(bool naviMode)
{
    auto* menu = new QMenu(this);
    auto add = [menu](int id, const char16_t* text, bool checked, bool enabled) {
        QAction* action = menu->addAction(QString::fromUtf16(text));
        action->setData(id);
        action->setCheckable(checked);
        action->setChecked(checked);
        action->setEnabled(enabled);
    };
    add(kAdjustSpeeds, u"区間速度の全体調整...", false, true);
    // The designation and visibility commands need a route that has a place in the store; with
    // routeIndex -1 they are left out.
    if (routeIndex >= 0 && store) {
        // In each pair just one command is enabled: a route already designated can only be
        // released, and one with `valid` 1 can only be hidden.
        const bool designated = store->navRoute == routeIndex;
        menu->addSeparator();
        add(kDesignate, u"このルートを指定航路に設定", designated, !designated);
        add(kRelease, u"このルートの指定航路から解除", false, designated);
        menu->addSeparator();
        add(kShow, u"このルートを表示対象に", route.valid == 1, route.valid != 1);
        add(kHide, u"このルートを非表示対象に", route.valid != 1, route.valid == 1);
    }
    menu->addSeparator();
    add(kFitMap, u"ルート範囲を画面中心に", false, true);
    if (!naviMode) {
        menu->addSeparator();
        add(kRouteCheck, u"ルートチェック(障害物等）", false, true);
    }
    return menu;
}

void CRoutePropDlg::OnOptionCommand(int id)
{
    switch (id) {
        case kAdjustSpeeds: {
            CSpeedProp2Dlg dialog(this);
            if (RunRouteDialog(dialog) != 1) return;
            bool changed = false;
            for (double& s : route.speeds) {
                // The list is refilled and the store marked only if at least one speed really
                // differs, so an adjustment without effect changes nothing.
                const double next = AdjustLegSpeed(s, dialog.mode, dialog.speed);
                if (next != s) s = next, changed = true;
            }
            if (changed) {
                if (store) store->modified = 1;
                FillLegList();
            }
            return;
        }
        case kDesignate:
            // The designation is written straight to the store and does not wait for OK, unlike
            // showing and hiding, which set `valid` on the dialog's route copy.
            if (store && routeIndex >= 0) store->navRoute = routeIndex;
            return;
        case kRelease:
            // Clears the designation without comparing it with routeIndex; the menu enables this
            // command only while the dialog's route is the designated one.
            if (store) store->navRoute = -1;
            return;
        case kShow:
            route.valid = 1;
            return;
        case kHide:
            route.valid = 2;
            return;
        case kFitMap: {
            FRect bounds;
            CKiv2View* view = GetActiveView();
            if (!store || !view || !RouteBounds(*store, route, bounds)) return;
            const double w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
            // Adds a tenth of the size on each side, so a box 2.0 wide grows by 0.2 left and right
            // to 2.4.
            bounds = FRect(bounds.x0 - w / 10, bounds.y0 - h / 10, bounds.x1 + w / 10, bounds.y1 + h / 10);
            view->ZoomToRect(bounds, 0);
            view->Redraw(0);
            return;
        }
        case kRouteCheck:
            RouteCourseCheck();
            return;
        default:
            return;
    }
}

// Turns a table row into its waypoint, null when the row or its number is out of range. The
// pointer leads into `editedWayPoints_` or the store's vector, so it must not be kept beyond a
// change to either.
const RouteWayPoint* CRoutePropDlg::RowWayPoint(int row) const
{
    if (!store || row < 0 || row >= int(route.wayPoints.size())) return nullptr;
    const int32_t n = route.wayPoints[row];
    const auto it = editedWayPoints_.find(n);
    if (it != editedWayPoints_.end()) return &it->second;
    return n >= 1 && n <= store->GetWayPointCount() ? &store->wayPoints[n - 1] : nullptr;
}

void CRoutePropDlg::OnLegSelected(int row)
{
    if (row == selectedRow_) return;
    const RouteWayPoint* w = RowWayPoint(row);
    if (!w) return;
    // Set before the document and view are looked for, so the row counts as selected even when
    // there is nothing to draw on. `done` uses it to decide whether flag marks may need clearing.
    selectedRow_ = row;
    CKiv2Doc* doc = GetActiveDoc();
    CKiv2View* view = GetActiveView();
    if (!doc || !view) return;
    view->CenterOn(w->pos, 0);
    doc->SetFlagMark(w->pos, 0);
    doc->RefreshView(1);
}

void CRoutePropDlg::EditLegSpeed(int row)
{
    // The last row shows totals and starts no leg, so it is refused, as is a row without a stored
    // speed.
    if (row < 0 || row >= int(route.speeds.size()) || row >= int(route.wayPoints.size()) - 1) return;
    CSpeedPropDlg dialog(this);
    dialog.speed = route.speeds[row];
    if (RunRouteDialog(dialog) != 1 || dialog.speed == route.speeds[row]) return;
    route.speeds[row] = dialog.speed;
    if (store) store->modified = 1;
    FillLegList();
    if (QTreeWidgetItem* item = legList_->topLevelItem(row)) legList_->setCurrentItem(item);
    legList_->setFocus();
}

void CRoutePropDlg::EditWayPoint(int row)
{
    const RouteWayPoint* current = RowWayPoint(row);
    if (!current) return;
    CWPPropDlg dialog(this);
    dialog.wayPoint = *current;
    if (RunRouteDialog(dialog) != 1 || !WayPointEdited(dialog.wayPoint, *current)) return;
    const int32_t n = route.wayPoints[row];
    // Starts from the full current record and takes over just name and position, so the waypoint's
    // other fields survive the edit.
    RouteWayPoint edited = *current;
    edited.name = dialog.wayPoint.name;
    edited.pos = dialog.wayPoint.pos;
    // Keyed by waypoint number, not by row: a waypoint that the route visits twice changes in both
    // rows. A second edit replaces the first.
    editedWayPoints_[n] = edited;
    FillLegList();
    if (QTreeWidgetItem* item = legList_->topLevelItem(row)) legList_->setCurrentItem(item);
    legList_->setFocus();
}

int CRoutePropDlg::CommitWayPointEdits()
{
    if (!store) return 0;
    int count = 0;
    for (const auto& [n, edited] : editedWayPoints_) {
        if (n < 1 || n > store->GetWayPointCount()) continue;
        // Must come before the assignments below, because the undo history copies the record as it
        // stands at this moment. Noted later, undo would bring back the new values.
        store->NoteWayPointChanging(n - 1);
        RouteWayPoint& w = store->wayPoints[n - 1];
        w.name = edited.name;
        w.pos = edited.pos;
        store->modified = 1;
        ++count;
    }
    // Emptied so that a second call writes nothing and returns 0. Without a store the function
    // returns earlier and the edits stay.
    editedWayPoints_.clear();
    return count;
}

// Uses the positions as edited in the dialog, committed or not. Rows without a waypoint are left
// out, so their neighbours follow each other directly in the checked course.
void CRoutePropDlg::RouteCourseCheck()
{
    if (!store) return;
    std::vector<_FPOINT> points;
    for (int row = 0; row < int(route.wayPoints.size()); ++row)
        if (const RouteWayPoint* w = RowWayPoint(row)) points.push_back(w->pos);
    CheckCourse(points, false);
}

void CRoutePropDlg::OnOK()
{
    route.name = Item<QLineEdit>(this, kName)->text();
    if (colorButton_) route.lineColor = int32_t(colorButton_->GetColor());
    const double width = LeadingNumber(widthBox_->currentText());
    // The width box takes free text; a number that is not above zero leaves the old line width in
    // place.
    if (width > 0) route.lineWidth = width;
    route.lineAlpha = RouteTransparencyToAlpha(alphaBox_->currentIndex());
    ZuDialogBase::OnOK();
}

void CRoutePropDlg::resizeEvent(QResizeEvent* event)
{
    ZuDialogBase::resizeEvent(event);
    FitPositionColumn();
}

void CRoutePropDlg::FitPositionColumn()
{
    // A resize can arrive before OnInitDialog has set the list.
    if (!legList_) return;
    int others = 0;
    for (int c = 0; c < 7; ++c)
        if (c != 2) others += legList_->columnWidth(c);
    int widest = legList_->header()->sectionSizeHint(2);
    const QFontMetrics metrics(legList_->font());
    for (int r = 0; r < legList_->topLevelItemCount(); ++r)
        widest = std::max(widest, metrics.horizontalAdvance(legList_->topLevelItem(r)->text(2)) + 12);
    // With a viewport of 700 and 450 taken by the other columns, 250 are left and used. In a
    // viewport of 600 the remaining 150 is below the default of 160 at 96 dpi, so the column stays
    // at least 160 and the table becomes wider than its viewport.
    const int room = legList_->viewport()->width() - others;
    legList_->setColumnWidth(2, std::max({widest, room, kColumnWidths[2] * dpi_ / 96}));
}

void CRoutePropDlg::SaveColumnWidths() const
{
    if (!legList_) return;
    QStringList widths;
    for (int c = 0; c < 7; ++c) widths << QString::number(legList_->columnWidth(c));
    ZuProfile::WriteString(QStringLiteral("RoutePropDlg"), QStringLiteral("Columns"), widths.join(u','));
}

// OK and Cancel both end here in Qt, so the widths are kept either way. The flag marks are cleared
// only if a row was selected, which leaves the document alone otherwise.
void CRoutePropDlg::done(int result)
{
    SaveColumnWidths();
    if (selectedRow_ >= 0) {
        if (CKiv2Doc* doc = GetActiveDoc()) {
            doc->ClearFlagMarks();
            doc->RefreshView(1);
        }
        selectedRow_ = -1;
    }
    ZuDialogBase::done(result);
}
