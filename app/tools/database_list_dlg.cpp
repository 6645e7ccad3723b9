/*
 * Lists the point records of one wide-area slot whose category lies in a fixed range, and links
 * each table row to its place on the chart and its guide page. The constructor fills the table
 * once; from then on the table, rows_ and guides_ share the same index. Selecting a row centres
 * the view and sets a flag mark, and a double click opens the page. Project, view and slot are
 * looked up anew at each use, so the window can outlast its document. Closing clears the marks and
 * stores the placement that the next window restores.
 */
#include "app/tools/database_list_dlg.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_data.h"
#include "app/tools/inquiry_sources.h"
#include "app/tools/mark_tool_site.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kPoint = 4;

// A heading with its width as a share of the list, its alignment, and the database field that
// fills it. Heading and field name may differ, as 備考 does: its field has a wide space inside.
struct Column {
    const char16_t* heading;
    double width;
    bool right;
    const char16_t* field;
};
// The category must stay first, because Fill() filters on fields[0]. The shares add up to 1.28, so
// the columns run past the list's width and it scrolls sideways.
constexpr Column kColumns[] = {
    {u"分類", 0.10, false, u"分類"},
    {u"名称", 0.24, false, u"名称"},
    {u"電話番号", 0.14, false, u"電話番号"},
    {u"住\u3000所", 0.33, false, u"住\u3000所"},
    {u"最大保管隻数", 0.17, true, u"最大保管隻数"},
    {u"備考", 0.30, false, u"備\u3000考"},
};

// A field that was not found has a negative number and gives an empty text, so a missing column
// stays blank.
QString Text(QemDb& db, int32_t field, int32_t record, int chars)
{
    return field >= 0 ? db.GetValueText(field, record, 1).left(chars) : QString();
}

}  // namespace

CDatabaseListDlg::CDatabaseListDlg(Target target, const QString& slotTitle, QWidget* parent)
    : QDialog(parent, Qt::Tool), target_(std::move(target)), slotTitle_(slotTitle)
{
    // The window must live on the heap, and a pointer to it is no longer valid once it has been
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    list_ = new QTableWidget(0, int(std::size(kColumns)), this);
    SetDlgCtrlID(list_, kList);
    QStringList headings;
    for (const Column& c : kColumns) headings << QString::fromUtf16(c.heading);
    list_->setHorizontalHeaderLabels(headings);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    // Row numbers are indices into rows_ and guides_, so the rows have to stay in the order they
    // were filled.
    list_->horizontalHeader()->setSectionsClickable(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_);
    resize(720, 360);
    const int width = 716;
    // Fractions are cut off: 716 * 0.24 = 171.84 gives 171 pixels.
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        list_->setColumnWidth(c, int(width * kColumns[c].width));
    // Filled before the signals are connected, so building the rows cannot move the view.
    Fill();
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        const QModelIndexList rows = list_->selectionModel()->selectedRows();
        if (!rows.isEmpty()) ShowRow(rows.first().row());
    });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenGuidePage(row); });
}

CDatabaseListDlg::~CDatabaseListDlg() = default;

bool CDatabaseListDlg::Open(CKiv2Doc& doc, const QString& slotTitle)
{
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    CKiv2Doc* at = &doc;
    // The document's address is compared with the active document before it is used. Once the
    // document is closed or another one is active, both functions answer null and the window's
    // actions find no project or view.
    Target target{[at]() -> QemMgr* { return at == GetActiveDoc() ? at->GetQemMgr() : nullptr; },
                  [at]() -> CKiv2View* { return at == GetActiveDoc() ? at->GetView() : nullptr; }};
    return Show(std::move(target), slotTitle, GetMainFrame()) != nullptr;
}

// The rows are gathered before anything is shown. With none, the dialog is deleted, a message
// appears and null is returned; otherwise the window stays open without blocking the caller.
CDatabaseListDlg* CDatabaseListDlg::Show(Target target, const QString& slotTitle, QWidget* parent)
{
    auto* dialog = new CDatabaseListDlg(std::move(target), slotTitle, parent);
    if (dialog->Rows().empty()) {
        delete dialog;
        KivMessageBox(kNoneText, MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    dialog->show();
    // The keys go to the list (Escape closes it), also without a window
    // manager to give a tool window the focus.
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

// Walks the entries of the slot with this title and appends a row per live point in the category
// range. Without a project, or if the title is not found, the list stays empty, which Show()
// reports.
void CDatabaseListDlg::Fill()
{
    WideAreaSlots* areaSlots = GetWideAreaSlots(Project());
    const int slot = areaSlots ? areaSlots->FindSlot(slotTitle_) : -1;
    if (slot < 0) return;
    const int entries = areaSlots->Slot(slot, 0).entryCount;
    for (int e = 0; e < entries; ++e) {
        QemLayer* layer = areaSlots->GetLayer(slot, e);
        QemDb* db = layer ? layer->GetElmDb(kPoint) : nullptr;
        if (!db) continue;
        // Looked up again for each entry, since every layer has its own database and the field
        // numbers may differ.
        int32_t fields[std::size(kColumns)];
        for (size_t c = 0; c < std::size(kColumns); ++c)
            fields[c] = db->FindField(QString::fromUtf16(kColumns[c].field));
        // The name is tried with a full-width Ｓ first, then with the ASCII letter.
        int32_t guide = db->FindField(QStringLiteral("Ｓガイドページ"));
        if (guide < 0) guide = db->FindField(QStringLiteral("Sガイドページ"));
        db->Refresh(0);
        const int32_t count = layer->GetPntCountEx();
        // Records count from 1, so the last one equals the count.
        for (int32_t r = 1; r <= count; ++r) {
            // A layer without the category field adds no rows at all.
            if (!layer->IsLiveElm(kPoint, r, 0) || fields[0] < 0) continue;
            const int32_t category = db->GetValueInt(fields[0], r);
            if (category < kFirstCategory || category > kLastCategory) continue;
            const int row = list_->rowCount();
            list_->insertRow(row);
            for (size_t c = 0; c < std::size(kColumns); ++c) {
                auto* item = new QTableWidgetItem(Text(*db, fields[c], r, c == 0 ? 100 : 256));
                if (kColumns[c].right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                list_->setItem(row, int(c), item);
            }
            // Both lists grow together with the table row; skipping one would shift every later
            // row to the wrong point or page. The element keeps the entry number e, not a layer
            // id.
            rows_.push_back({kPoint, 1, slot, e, r});
            guides_ << Text(*db, guide, r, 256);
        }
    }
}

// The layer is fetched again through the slot's title, and nothing happens if slot, layer or point
// is gone. lastShown_ is set only at the end, so a row that failed can be tried again, while the
// row already shown does not move the view once more.
void CDatabaseListDlg::ShowRow(int row)
{
    if (row < 0 || row >= int(rows_.size()) || row == lastShown_) return;
    WideAreaSlots* areaSlots = GetWideAreaSlots(Project());
    const int slot = areaSlots ? areaSlots->FindSlot(slotTitle_) : -1;
    QemLayer* layer = slot >= 0 ? areaSlots->GetLayer(slot, rows_[size_t(row)].layer) : nullptr;
    const LayerPnt* point = layer ? layer->GetPnt(rows_[size_t(row)].record) : nullptr;
    if (!point) return;
    const _FPOINT at = point->P;
    if (CKiv2View* view = target_.view ? target_.view() : nullptr) view->CenterOn(at, 0);
    MarkToolSite& site = GetMarkToolSite();
    site.RefreshView();
    // The earlier flag is removed first, so only the selected point is marked.
    site.ClearFlagMarks();
    site.SetFlagMark(at, 0);
    lastShown_ = row;
}

void CDatabaseListDlg::OpenGuidePage(int row)
{
    if (row < 0 || row >= guides_.size() || guides_[row].isEmpty()) return;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    OpenAttachment(guides_[row], ProjectFolderOf(Project()), GetDataFolder());
}

// On a 1920 x 1080 desktop at the origin, x must be 0 to 1886 and y 1 to 1046, which keeps the top
// left corner well inside. The far edges may overhang a little: x plus width up to 1951, y plus
// height up to 1111.
bool CDatabaseListDlg::PlacementFits(const QRect& stored, const QRect& desktop)
{
    const int left = desktop.left(), top = desktop.top();
    const int right = left + desktop.width() - 1, bottom = top + desktop.height() - 1;
    const int width = right - left, height = bottom - top;
    return stored.x() >= left && stored.y() > top && stored.width() > 0 && stored.height() > 0 &&
           stored.x() < right - 32 && stored.y() < bottom - 32 && stored.x() + stored.width() <= width + 32 &&
           stored.y() + stored.height() <= height + 32;
}

void CDatabaseListDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Applied at the first showing only; hiding and showing the window again keeps where the user
    // put it.
    if (placed_) return;
    placed_ = true;
    // Missing keys read as -1, which PlacementFits() refuses, so a first start keeps the
    // constructor's 720 x 360.
    const QRect stored(ZuProfile::GetInt(kSection, QStringLiteral("XPos"), -1),
                       ZuProfile::GetInt(kSection, QStringLiteral("YPos"), -1),
                       ZuProfile::GetInt(kSection, QStringLiteral("XSize"), -1),
                       ZuProfile::GetInt(kSection, QStringLiteral("YSize"), -1));
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !PlacementFits(stored, screen->virtualGeometry())) return;
    move(stored.topLeft());
    resize(stored.size());
}

void CDatabaseListDlg::closeEvent(QCloseEvent* event)
{
    GetMarkToolSite().ClearFlagMarks();
    // pos() includes the window frame and width() does not, matching move() and resize() in
    // showEvent(), so the window does not creep from one session to the next.
    ZuProfile::WriteInt(kSection, QStringLiteral("XPos"), pos().x());
    ZuProfile::WriteInt(kSection, QStringLiteral("YPos"), pos().y());
    ZuProfile::WriteInt(kSection, QStringLiteral("XSize"), width());
    ZuProfile::WriteInt(kSection, QStringLiteral("YSize"), height());
    QDialog::closeEvent(event);
}
