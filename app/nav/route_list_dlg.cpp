/*
 * Runs the dialog that lists the routes of a working copy and lets the user edit, hide, delete,
 * designate, import and export them. RebuildList makes one entry for each route that is not
 * deleted and stores the route's index in it; the delegate paints from that index, and the
 * handlers get their routes back through SelectedRoutes. The store must be set before
 * OnInitDialog, which sorts it, fills the list and connects the buttons. Whatever replaces the
 * store or changes which routes exist has to call RebuildList again, while changes to a route's
 * state only need a repaint.
 */
#include "app/nav/route_list_dlg.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/nav/nav_host.h"
#include "app/nav/route_dialogs.h"
#include "app/nav/route_prop_dlg.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "platform/core/crt_format.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_file_dialog.h"
#include "util/ui/zu_res_modules.h"

using ZuDialogForms::Tagged;

namespace {

// Red sits in the lowest byte: 0xC8F0E6 becomes red 230, green 240, blue 200.
QColor FromColorRef(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Lays out the widgets and gives each an id, by which OnInitDialog and UpdateButtons find them
// again. The list spans rows 0 to 7 on the left, beside the seven buttons in rows 0 to 6; import,
// export and the closing buttons follow from row 8.
void BuildForm(QWidget* body)
{
    auto* outer = new QGridLayout(body);
    auto* group = new QGroupBox(QStringLiteral("登録されているルート"));
    auto* inner = new QVBoxLayout(group);
    auto* list = Tagged(new QListWidget, CUserLineSetupDlg::kList);
    list->setMinimumSize(260, 260);
    inner->addWidget(list);
    outer->addWidget(group, 0, 0, 8, 1);
    const std::pair<const char16_t*, int> buttons[] = {
        {u"表示", CUserLineSetupDlg::kShow},
        {u"非表示", CUserLineSetupDlg::kHide},
        {u"航路指定", CUserLineSetupDlg::kDesignate},
        {u"指定解除", CUserLineSetupDlg::kRelease},
        {u"ルート範囲を画面中心に", CUserLineSetupDlg::kFit},
        {u"照会・更新", CUserLineSetupDlg::kInfo},
        {u"削除", CUserLineSetupDlg::kDelete},
    };
    int row = 0;
    for (const auto& [text, id] : buttons)
        outer->addWidget(Tagged(new QPushButton(QString::fromUtf16(text)), id), row++, 1);
    outer->addWidget(Tagged(new QPushButton(QStringLiteral("インポート...")), CUserLineSetupDlg::kImport), 8,
                     0);
    outer->addWidget(Tagged(new QPushButton(QStringLiteral("エクスポート...")), CUserLineSetupDlg::kExport),
                     9, 0);
    outer->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                     10, 0, 1, 2);
}

// Finds the smallest rectangle around the waypoints of a route. Numbers that lead to no waypoint
// are skipped; if none is left, the result is false and out is untouched.
bool Bounds(const RouteStore& store, const KivRoute& route, FRect& out)
{
    bool any = false;
    for (int32_t n : route.wayPoints) {
        const RouteWayPoint* w = store.GetWayPoint(n);
        if (!w) continue;
        const FRect p(w->pos.x, w->pos.y, w->pos.x, w->pos.y);
        // The first point replaces out instead of widening it, so its former content never counts.
        // Points (139.7, 35.2) and (139.8, 35.3) give 139.7, 35.2, 139.8, 35.3.
        out = any ? FRect(std::min(out.x0, p.x0), std::min(out.y0, p.y0), std::max(out.x1, p.x1),
                          std::max(out.y1, p.y1))
                  : p;
        any = true;
    }
    return any;
}

}  // namespace

const QString CUserLineSetupDlg::kFilter = QStringLiteral("ルートファイル(*.rxml)|*.rxml||");

// Takes the address of the dialog's pointer, not the store itself, because an import can put
// another store in its place. That pointer must outlive the delegate.
ULineListDelegate::ULineListDelegate(RouteStore* const* store, QObject* parent)
    : QStyledItemDelegate(parent), store_(store)
{
}

// Leaves two text heights for each entry, the name above and the sample line below.
QSize ULineListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), option.fontMetrics.height() * 2);
}

void ULineListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const RouteStore* store = *store_;
    if (!store) return;
    // The entry holds a route index, which differs from the row once a deleted route has been left
    // out of the list.
    const int route = index.data(Qt::UserRole).toInt();
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, FromColorRef(route == store->navRoute ? kDesignatedFill : kFill));
    // A raised bevel, sunken when selected, with black along the top, left and bottom.
    const QColor light = selected ? QColor(0x80, 0x80, 0x80) : Qt::white;
    // Swapping the two edge colours makes the selected entry look pressed in.
    const QColor shadow = selected ? Qt::white : QColor(0x80, 0x80, 0x80);
    painter->setPen(light);
    painter->drawLine(cell.topLeft() + QPoint(1, 1), cell.topRight() + QPoint(-1, 1));
    painter->drawLine(cell.topLeft() + QPoint(1, 1), cell.bottomLeft() + QPoint(1, -1));
    painter->setPen(shadow);
    painter->drawLine(cell.bottomLeft() + QPoint(1, -1), cell.bottomRight() + QPoint(-1, -1));
    painter->drawLine(cell.topRight() + QPoint(-1, 1), cell.bottomRight() + QPoint(-1, -1));
    painter->setPen(Qt::black);
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.topLeft(), cell.bottomLeft());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    // An index that no longer fits the store leaves an empty frame. The painter has to be restored
    // on this way out too, to match the save above.
    if (route < 0 || route >= store->GetRouteCount()) {
        painter->restore();
        return;
    }
    const KivRoute& r = store->routes[route];
    // Moves the name and the sample line of a selected entry by one pixel, in step with the sunken
    // edge.
    const int s = selected ? 1 : 0;
    // A valid of 1 means shown; the other routes that reach the list have a higher value and get
    // the icon for hidden.
    const QIcon icon = ZuResModules::Instance().LoadIcon(ZuResId(r.valid == 1 ? 9404 : 9403));
    const QRect iconRect(cell.left() + 5, cell.top() + (cell.height() - 16) / 2, 16, 16);
    if (!icon.isNull()) {
        icon.paint(painter, iconRect);
    } else {
        // Without the resource: an open eye for shown, a struck one for hidden.
        painter->setPen(QPen(Qt::darkGray, 1.5));
        painter->drawEllipse(iconRect.adjusted(1, 4, -1, -4));
        if (r.valid != 1) painter->drawLine(iconRect.bottomLeft(), iconRect.topRight());
    }
    painter->setPen(selected ? QColor(0, 0, 255) : Qt::black);
    const int textHeight = option.fontMetrics.height();
    // Centres the name on the first third of the cell, and the sample line goes on the second.
    // With a text height of 15 and a cell of 30, the name starts 3 pixels down and the line lies
    // at 20.
    const int y = cell.top() + cell.height() / 3 - textHeight / 2 + s;
    painter->drawText(QRect(cell.left() + s + 36, y, cell.width() - 40, textHeight),
                      Qt::AlignLeft | Qt::AlignTop, r.name);
    const int y2 = cell.top() + (cell.height() / 3) * 2;
    painter->setRenderHint(QPainter::Antialiasing);
    // Turns millimetres into pixels at 96 to the inch, rounded: 0.5 gives 1.89 and so 2. A width
    // of 0.1 would round to 0 and is raised to 1.
    const int width = std::max(1, int(r.lineWidth * 96 / 25.4 + 0.5));
    painter->setPen(QPen(FromColorRef(COLORREF(r.lineColor)), width));
    painter->drawLine(QPoint(cell.left() + s + 36, y2 + s), QPoint(cell.right() + s - 16, y2 + s));
    painter->restore();
}

// The list pointer stays null until OnInitDialog, so the methods that use the list need the dialog
// to be created first.
CUserLineSetupDlg::CUserLineSetupDlg(QWidget* parent)
    : ZuDialogBase(ZuDialogForms::Ensure(kTemplateId, BuildForm), parent)
{
    setWindowTitle(QStringLiteral("ルート設定"));
    SetPlacementSection(1, QStringLiteral("UserLineSetupDlg"));
}

CUserLineSetupDlg::~CUserLineSetupDlg() = default;

BOOL CUserLineSetupDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    // Relies on the ids from kInfo to kRelease being consecutive, 2302 to 2310; a button id
    // outside that run would get no shading.
    for (int id = kInfo; id <= kRelease; ++id) AddShadeButton(id, 0);
    list_ = qobject_cast<QListWidget*>(GetDlgItem(this, kList));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setItemDelegate(new ULineListDelegate(&storeView_, list_));
    // Sorting moves routes to other indices, so it has to come before the entries are made.
    if (store) store->SortRoutesByName();
    RebuildList();
    // Connected after the first fill, which has already set the buttons itself.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnInfo(); });
    auto button = [this](int id) { return qobject_cast<QAbstractButton*>(GetDlgItem(this, id)); };
    connect(button(kInfo), &QAbstractButton::clicked, this, [this] { OnInfo(); });
    connect(button(kDelete), &QAbstractButton::clicked, this, [this] { OnDelete(); });
    connect(button(kShow), &QAbstractButton::clicked, this, [this] { OnShow(true); });
    connect(button(kHide), &QAbstractButton::clicked, this, [this] { OnShow(false); });
    connect(button(kFit), &QAbstractButton::clicked, this, [this] { OnFit(); });
    connect(button(kDesignate), &QAbstractButton::clicked, this, [this] { OnDesignate(); });
    connect(button(kRelease), &QAbstractButton::clicked, this, [this] { OnRelease(); });
    QAbstractButton* import = button(kImport);
    connect(import, &QAbstractButton::clicked, this, [this, import] {
        QMenu menu;
        QAction* add = menu.addAction(QStringLiteral("現在のデータに追加してインポート..."));
        QAction* replace = menu.addAction(QStringLiteral("インポートして現在のデータと入れ替え..."));
        QAction* chosen = menu.exec(import->mapToGlobal(import->rect().bottomLeft()));
        // Closing the menu without a choice gives null. Past this point the choice is one of the
        // two entries, so anything but add means replace.
        if (!chosen) return;
        QString path;
        if (ZuFileDialog::GetOpenPath(path, QStringLiteral("rxml"), QString(), kFilter, {}, {}, 4, this)
                .isEmpty())
            return;
        Import(path, chosen == add);
        (void)replace;
    });
    QAbstractButton* exportButton = button(kExport);
    connect(exportButton, &QAbstractButton::clicked, this, [this, exportButton] {
        QMenu menu;
        QAction* selected = menu.addAction(QStringLiteral("選択されたデータのみエクスポート..."));
        // Without a selection there is nothing to extract, so only the export of all routes can be
        // chosen.
        selected->setEnabled(!SelectedRoutes().empty());
        menu.addAction(QStringLiteral("全てのデータをエクスポート..."));
        QAction* chosen = menu.exec(exportButton->mapToGlobal(exportButton->rect().bottomLeft()));
        if (!chosen) return;
        QString path;
        if (ZuFileDialog::GetSavePath(path, QStringLiteral("rxml"), QString(), kFilter, {}, {}, 6, this)
                .isEmpty())
            return;
        Export(path, chosen == selected);
    });
    return TRUE;
}

// Makes the entries anew from the store. This drops the selection, so the buttons are updated at
// the end.
void CUserLineSetupDlg::RebuildList()
{
    // Comes first because an import may have destroyed the store that the delegate would otherwise
    // still read.
    storeView_ = store.get();
    list_->clear();
    if (store)
        for (int i = 0; i < store->GetRouteCount(); ++i) {
            // Deleted routes keep their place in the vector. After route 1 of three is deleted,
            // the two rows hold the indices 0 and 2.
            if (store->routes[i].valid <= 0) continue;
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::UserRole, i);
            // For the accessibility name and keyboard search; the delegate draws.
            item->setData(Qt::AccessibleTextRole, store->routes[i].name);
        }
    UpdateButtons();
}

// Goes through the rows from the top, so the indices come out ascending whatever the order in
// which the user selected them. OnDelete builds on this.
std::vector<int> CUserLineSetupDlg::SelectedRoutes() const
{
    std::vector<int> out;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected()) out.push_back(list_->item(row)->data(Qt::UserRole).toInt());
    return out;
}

// Takes route indices, not rows, and deselects every entry that is not named. An index without an
// entry has no effect.
void CUserLineSetupDlg::SelectRoutes(const std::vector<int>& routes)
{
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        item->setSelected(std::count(routes.begin(), routes.end(), item->data(Qt::UserRole).toInt()) > 0);
    }
}

void CUserLineSetupDlg::UpdateButtons()
{
    const std::vector<int> selected = SelectedRoutes();
    const size_t k = selected.size();
    // True only if the designated route is the single one selected; designate and release depend
    // on it in opposite ways.
    const bool designated = k == 1 && store && selected[0] == store->navRoute;
    auto enable = [this](int id, bool on) {
        if (QWidget* w = GetDlgItem(this, id)) w->setEnabled(on);
    };
    enable(kInfo, k == 1);
    enable(kFit, k == 1);
    enable(kDelete, k >= 1);
    enable(kShow, k >= 1);
    enable(kHide, k >= 1);
    enable(kDesignate, k == 1 && !designated);
    enable(kRelease, designated);
}

// Lets the user edit a copy of the route and writes it back on OK. A double click leads here as
// well; with several entries selected, the topmost one is used.
void CUserLineSetupDlg::OnInfo()
{
    const std::vector<int> selected = SelectedRoutes();
    if (selected.empty() || !store) return;
    const int route = selected[0];
    // The property dialog works with the live store and not only with the copied route, so a
    // designation changed there has to be put back on cancel.
    const int32_t savedNav = store->navRoute;
    CRoutePropDlg dialog(this);
    dialog.store = store.get();
    dialog.route = store->routes[route];
    dialog.routeIndex = route;
    if (RunRouteDialog(dialog) == 1) {
        store->routes[route] = dialog.route;
        dialog.CommitWayPointEdits();
        store->modified = 1;
    } else {
        store->navRoute = savedNav;
    }
    list_->viewport()->update();
    UpdateButtons();
}

bool CUserLineSetupDlg::OnDelete()
{
    const std::vector<int> selected = SelectedRoutes();
    if (selected.empty() || !store) return false;
    if (GetNavHost().MessageBox(
            TextFormat(u"指定の %d 件のルートを削除します、よろしいですか？", int(selected.size())),
            MB_YESNO) != IDYES)
        return false;
    // The view position is stored with the undo step, which is opened before the first delete so
    // that one step covers the whole selection.
    ViewPos pos;
    if (CKiv2View* view = GetActiveView()) view->GetViewPos(pos);
    store->BeginUndoStep(pos);
    // Runs from the highest index to the lowest, so a delete cannot affect an index still to come.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        store->DeleteRoute(*it);
        // A deleted route cannot stay designated; -1 stands for no designation.
        if (store->navRoute == *it) store->navRoute = -1;
    }
    RebuildList();
    return true;
}

// Switches between shown (1) and hidden (2). Routes already in the wanted state are left alone and
// do not set modified. Hidden routes stay in the list, so a repaint is enough and the selection is
// kept.
void CUserLineSetupDlg::OnShow(bool show)
{
    if (!store) return;
    for (int route : SelectedRoutes()) {
        int32_t& valid = store->routes[route].valid;
        if (show && valid > 1) valid = 1, store->modified = 1;
        if (!show && valid <= 1) valid = 2, store->modified = 1;
    }
    list_->viewport()->update();
}

void CUserLineSetupDlg::OnFit()
{
    const std::vector<int> selected = SelectedRoutes();
    CKiv2View* view = GetActiveView();
    FRect bounds;
    // The order matters: Bounds may only run once there is exactly one selected index and a store
    // to look it up in.
    if (selected.size() != 1 || !store || !view || !Bounds(*store, store->routes[selected[0]], bounds))
        return;
    const double w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
    // Adds a tenth of the extent on every side, so that the outer waypoints do not lie on the
    // edge: 139.7 to 139.8 becomes 139.69 to 139.81.
    view->ZoomToRect(FRect(bounds.x0 - w / 10, bounds.y0 - h / 10, bounds.x1 + w / 10, bounds.y1 + h / 10),
                     0);
    view->Redraw(0);
}

// Makes the selected route the designated one in place of any other. The whole list is repainted
// because the former route loses its tint at the same time.
void CUserLineSetupDlg::OnDesignate()
{
    const std::vector<int> selected = SelectedRoutes();
    if (selected.size() != 1 || !store || selected[0] == store->navRoute) return;
    store->navRoute = selected[0];
    store->modified = 1;
    list_->viewport()->update();
    UpdateButtons();
}

// Clears the designation whatever is selected; the button is only enabled on the designated route
// itself.
void CUserLineSetupDlg::OnRelease()
{
    if (!store || store->navRoute == -1) return;
    store->navRoute = -1;
    store->modified = 1;
    list_->viewport()->update();
    UpdateButtons();
}

int CUserLineSetupDlg::Import(const QString& path, bool add)
{
    // Reads into a store of its own, so a file that fails to load leaves the working copy as it
    // was.
    auto read = std::make_unique<RouteStore>();
    if (!read->LoadFile(path)) {
        // Saying nothing would leave the user believing it was imported.
        GetNavHost().MessageBox(TextFormat(u"指定の %s を読み込めませんでした", path),
                                MB_OK | MB_ICONINFORMATION);
        return -3;
    }
    if (add) {
        // A negative result means a clash of names. It is checked before merging, so an import is
        // taken as a whole or not at all.
        const int clash = store->HasNameClash(read.get());
        if (clash == 0) return 0;
        if (clash < 0) {
            GetNavHost().MessageBox(QStringLiteral("同一航路名があります、追加インポートは中止しました"),
                                    MB_OK | MB_ICONINFORMATION);
            return -1;
        }
        if (!store->MergeFrom(read.get())) return 0;
    } else {
        store = read->Clone();
    }
    store->modified = 1;
    // Needed after both ways: merging adds routes, and replacing also changes the store that the
    // delegate must read.
    RebuildList();
    return 1;
}

int CUserLineSetupDlg::Export(const QString& path, bool selectedOnly)
{
    if (!store) return 0;
    int written = 0;
    if (selectedOnly) {
        // The selected routes go into a separate store, so saving them does not touch the modified
        // flag of the working copy. If no such store comes back, this counts as a failed write.
        std::unique_ptr<RouteStore> part = store->ExtractRoutes(SelectedRoutes());
        written = part && part->SaveFile(path);
    } else {
        // The copy's modified flag says whether the document takes it:
        // writing a file elsewhere must not clear it.
        const int32_t modified = store->modified;
        written = store->SaveFile(path);
        store->modified = modified;
    }
    if (!written) {
        GetNavHost().MessageBox(CKiv2Doc::WriteFailedText(path), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}
