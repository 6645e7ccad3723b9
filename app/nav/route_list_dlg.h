#pragma once
// The manager of all routes: a list of every route that is not deleted
// (shown or hidden icon, name, a sample of its line; the designated route
// tinted), with information, delete, show, hide, fit, designate, release,
// import and export. It works on a copy of the store that the caller takes
// back after OK when the copy was changed.

#include <QtWidgets/QStyledItemDelegate>
#include <memory>
#include <vector>

#include "app/nav/route_store.h"
#include "util/ui/zu_dialog_base.h"

class QListWidget;
class QMenu;

// Draws one entry of the route list (item data: the route's index).
class ULineListDelegate : public QStyledItemDelegate {
public:
    explicit ULineListDelegate(RouteStore* const* store, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Fill colours of an entry (0x00BBGGRR): designated, other.
    static constexpr COLORREF kDesignatedFill = 0xC8F0E6, kFill = 0xE1E1E1;

private:
    RouteStore* const* store_;
};

class CUserLineSetupDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1038;
    static constexpr int kList = 2501, kInfo = 2302, kDelete = 2303, kShow = 2304, kHide = 2305, kFit = 2306,
                         kImport = 2307, kExport = 2308, kDesignate = 2309, kRelease = 2310;
    static const QString kFilter;

    explicit CUserLineSetupDlg(QWidget* parent = nullptr);
    ~CUserLineSetupDlg() override;
    BOOL OnInitDialog() override;

    // The working copy; owned until the caller takes it.
    std::unique_ptr<RouteStore> store;
    bool naviMode = false;

    void RebuildList();
    void UpdateButtons();
    // The route indices of the selected entries, in list order.
    std::vector<int> SelectedRoutes() const;
    void SelectRoutes(const std::vector<int>& routes);
    void OnInfo();
    // Asks first; false when the user said no.
    bool OnDelete();
    void OnShow(bool show);
    void OnFit();
    void OnDesignate();
    void OnRelease();
    // Imports a route file (added, or replacing the routes): 1 done, 0
    // nothing to add, -1 a name clash, -3 unreadable (each told).
    int Import(const QString& path, bool add);
    // Exports the selected routes or all of them: 1 written, 0 not (told).
    int Export(const QString& path, bool selectedOnly);

    QListWidget* List() const { return list_; }

private:
    RouteStore* storeView_ = nullptr;
    QListWidget* list_ = nullptr;
};
