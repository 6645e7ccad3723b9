/*
 * Searches the string fields of the project's point records and the texts of its quick shapes for
 * a typed string, and moves the view to the hits picked from a table. OnSearch leads to StartPass,
 * which queues the layers as units; a timer then calls RunSlice, which works through them in
 * portions so that the window keeps responding, and FinishPass gives the controls back. Append
 * fills results_ and the table together, and the two must keep the same order, because
 * ShowPosition looks up a selected row in results_ by its number.
 */
#include "app/tools/search_all_dlg.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/inquiry_sources.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kPoint = 4;
// As an element's type this tells ShowPosition to ask the project's quick shapes for the extent
// instead of a layer.
constexpr int kShape = 0;

// Wide-area areaSlots of sea-bed and coastline data hold no names to search.
bool IsExcludedSlot(const QString& title)
{
    return title == u"海底地形小縮尺版" || title == u"海底地形" || title == u"海岸線等深線等小縮尺版" ||
           title == u"海岸線等深線等";
}

// An empty text is no match even for an empty pattern, which contains() alone would find in it.
bool Matches(const QString& text, const QString& pattern)
{
    return !text.isEmpty() && text.contains(pattern, Qt::CaseInsensitive);
}

QPushButton* Button(const QString& text, int id)
{
    auto* button = new QPushButton(text);
    SetDlgCtrlID(button, id);
    // Keeps the dialog from taking the button as its default for Enter, which keyPressEvent sends
    // to OnSearch.
    button->setAutoDefault(false);
    return button;
}

bool SameElement(const InqElement& a, const InqElement& b) { return a == b; }

}  // namespace

// The callbacks compare the document's address with the active one before they touch it. While
// another document is active they answer null or 0, which the callers take as no project, no view
// or no chart scale.
CSearchAllDlg::Target CSearchAllDlg::TargetOf(CKiv2Doc& doc)
{
    CKiv2Doc* at = &doc;
    return {[at]() -> QemMgr* { return at == GetActiveDoc() ? at->GetQemMgr() : nullptr; },
            [at]() -> CKiv2View* { return at == GetActiveDoc() ? at->GetView() : nullptr; },
            [at](const _FPOINT& p) { return at == GetActiveDoc() ? at->GetSourceChartScale(p) : 0.0; }};
}

CSearchAllDlg::CSearchAllDlg(Target target, QWidget* parent)
    : QDialog(parent, Qt::Tool), target_(std::move(target))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("データ検索"));
    // Nonzero makes ShowPosition keep the size of the area in view when the found extent fits into
    // it.
    fixArea_ = ZuProfile::GetInt(kSection, QStringLiteral("FixArea"), 0);

    auto* textGroup = new QGroupBox(QStringLiteral("検索文字列"));
    text_ = new QComboBox;
    text_->setEditable(true);
    // OnSearch puts the searched text at the top of the list itself, so the combo box must not add
    // entries of its own.
    text_->setInsertPolicy(QComboBox::NoInsert);
    SetDlgCtrlID(text_, kText);
    search_ = Button(QStringLiteral("検索"), kSearch);
    auto* textRow = new QHBoxLayout(textGroup);
    textRow->addWidget(text_, 1);
    textRow->addWidget(search_);

    auto* resultGroup = new QGroupBox(QStringLiteral("検索結果"));
    narrow_ = new QCheckBox(QStringLiteral("絞り込み検索"));
    SetDlgCtrlID(narrow_, kNarrow);
    narrow_->setChecked(false);
    // Narrowing needs earlier hits; FinishPass enables the box once a pass has found some.
    narrow_->setEnabled(false);
    list_ = new QTableWidget(0, 2);
    SetDlgCtrlID(list_, kResults);
    list_->setHorizontalHeaderLabels({QStringLiteral(" 検索文字列"), QStringLiteral(" 分  類")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Half and 0.46 of the list's width, as it opens.
    list_->setColumnWidth(0, 170);
    list_->setColumnWidth(1, 156);
    auto* resultBox = new QVBoxLayout(resultGroup);
    resultBox->addWidget(narrow_);
    resultBox->addWidget(list_, 1);

    close_ = Button(QStringLiteral("閉じる"), kClose);
    show_ = Button(QStringLiteral("位置表示"), kShow);
    previous_ = Button(QStringLiteral("前の位置"), kPrevious);
    next_ = Button(QStringLiteral("次の位置"), kNext);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(show_);
    buttons->addWidget(previous_);
    buttons->addWidget(next_);
    buttons->addStretch(1);
    buttons->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textGroup);
    layout->addWidget(resultGroup, 1);
    layout->addLayout(buttons);
    resize(420, 420);

    for (int i = 0; i < kHistory; ++i) {
        const QString entry = ZuProfile::GetString(kSection, QStringLiteral("Key%1").arg(i), QString());
        if (entry.isEmpty()) break;
        history_ << entry;
    }
    text_->addItems(history_);
    text_->setEditText(history_.value(0));

    connect(search_, &QPushButton::clicked, this, &CSearchAllDlg::OnSearch);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(show_, &QPushButton::clicked, this, &CSearchAllDlg::ShowPosition);
    connect(previous_, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { Step(1); });
    connect(text_, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(list_, &QTableWidget::itemSelectionChanged, this, &CSearchAllDlg::UpdateButtons);
    // With interval 0 the timer fires whenever the event loop has dealt with its waiting events,
    // so a click on the stop button gets through between two slices.
    slicer_.setInterval(0);
    connect(&slicer_, &QTimer::timeout, this, &CSearchAllDlg::RunSlice);
    UpdateButtons();
}

CSearchAllDlg::~CSearchAllDlg() = default;

bool CSearchAllDlg::Open(CKiv2Doc& doc)
{
    if (!doc.GetQemMgr()) return false;
    // No pointer is kept: the dialog deletes itself when it closes.
    auto* dialog = new CSearchAllDlg(TargetOf(doc), GetMainFrame());
    dialog->show();
    return true;
}

// Puts the text first and the loaded entries after it in their old order, leaving out the one
// equal to it. With room for three, history A, B, C and text B give B, A, C; a new text D gives D,
// A, B and drops C.
QStringList CSearchAllDlg::SavedHistory(const QString& text) const
{
    QStringList keys{text};
    for (const QString& entry : history_) {
        if (keys.size() >= kHistory) break;
        if (!entry.isEmpty() && entry != text) keys << entry;
    }
    return keys;
}

void CSearchAllDlg::SaveHistory()
{
    const QStringList keys = SavedHistory(text_->currentText());
    // The settings store has no removal: a key after the last is emptied,
    // which ends the history as well when it is read.
    for (int i = 0; i < kHistory; ++i)
        ZuProfile::WriteString(kSection, QStringLiteral("Key%1").arg(i), keys.value(i));
}

void CSearchAllDlg::UpdateButtons()
{
    // During a pass the controls stay as SetControlsEnabled left them. FinishPass therefore clears
    // searching_ before it calls this method.
    if (searching_) return;
    search_->setEnabled(!text_->currentText().isEmpty());
    const int selected = list_->selectionModel() ? int(list_->selectionModel()->selectedRows().size()) : 0;
    show_->setEnabled(selected >= 1);
    previous_->setEnabled(selected == 1);
    next_->setEnabled(selected == 1);
}

// The search button is left out on purpose, because it serves as the stop button while a pass
// runs.
void CSearchAllDlg::SetControlsEnabled(bool on)
{
    for (QWidget* widget :
         std::initializer_list<QWidget*>{close_, show_, previous_, next_, list_, text_, narrow_})
        widget->setEnabled(on);
}

void CSearchAllDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnSearch();
        return;
    }
    // Going through close() makes closeEvent run, which stops the timer and saves the history.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSearchAllDlg::closeEvent(QCloseEvent* event)
{
    // Closing ends a search that runs.
    slicer_.stop();
    searching_ = false;
    SaveHistory();
    QDialog::closeEvent(event);
}

// The button and the Enter key both start a pass and stop a running one. Stopping only sets a
// flag, and the next RunSlice ends the pass, keeping the hits found so far.
void CSearchAllDlg::OnSearch()
{
    if (searching_) {
        stop_ = true;
        return;
    }
    SaveHistory();
    // Decided here because StartPass empties results_. Without earlier hits a ticked box is
    // ignored and everything is searched.
    narrowing_ = narrow_->isChecked() && !results_.empty();
    const QString text = text_->currentText();
    // Runs backwards so that a removal does not shift the indexes still to be visited. Removing an
    // entry can also change the edit field, which is why the text was copied first and is set
    // again below.
    for (int i = text_->count() - 1; i >= 0; --i)
        if (text_->itemText(i) == text) text_->removeItem(i);
    text_->insertItem(0, text);
    text_->setCurrentIndex(0);
    text_->setEditText(text);
    if (text.isEmpty()) return;
    // Refuses a first character with a code up to that of '9', which takes in the digits but also
    // the space and signs such as '-' and '#'. "12" and "-5" are refused, "A1" passes. The earlier
    // results stay, as no pass has begun.
    if (text.at(0).unicode() <= 0x39) {
        KivMessageBox(kDigitRefused, MB_OK | MB_ICONINFORMATION);
        return;
    }
    StartPass(text);
}

void CSearchAllDlg::StartPass(const QString& text)
{
    QemMgr* project = Project();
    // Leaves before any state changes, so that the window is not locked for a pass that cannot
    // run.
    if (!project) return;
    searching_ = true;
    stop_ = false;
    search_->setText(QStringLiteral("検索中止"));
    // The stop button still takes clicks: the working cursor there, the
    // wait cursor over the rest of the window.
    setCursor(Qt::WaitCursor);
    search_->setCursor(Qt::BusyCursor);
    SetControlsEnabled(false);
    list_->setRowCount(0);
    if (narrowing_) {
        // Keeps the last hits to filter the new ones by. Their layers are collected too, keyed by
        // wide-area flag, slot and layer, so that layers without an earlier hit are not even
        // queued. The keys must be built the same way as those looked up below.
        earlier_ = results_;
        resultLayers_.clear();
        for (const InqElement& r : earlier_) resultLayers_.insert({r.wideArea, r.slot, r.layer});
    }
    results_.clear();
    listedPlaces_.clear();
    pattern_ = text;
    units_.clear();
    QemLayer* current = project->GetCurLayer();
    for (int i = 0; i < project->GetLayerCount(); ++i) {
        QemLayer* layer = project->GetLayerAt(i);
        // The project's current layer is not searched.
        if (!layer || layer == current) continue;
        if (narrowing_ && !resultLayers_.count({0, 0, layer->GetId()})) continue;
        units_.push_back({layer, 0, 0, layer->GetId()});
    }
    if (WideAreaSlots* areaSlots = GetWideAreaSlots(project)) {
        for (int s = 0; s < areaSlots->SlotCount(); ++s) {
            const WideAreaSlotInfo slot = areaSlots->Slot(s, 0);
            if (slot.entryCount < 1 || IsExcludedSlot(slot.title)) continue;
            for (int e = 0; e < slot.entryCount; ++e) {
                if (narrowing_ && !resultLayers_.count({1, s, e})) continue;
                if (QemLayer* layer = areaSlots->GetLayer(s, e)) units_.push_back({layer, 1, s, e});
            }
        }
    }
    // RunSlice knows this unit by its null layer. Standing last, it lists the shapes after the
    // points, and it is queued even when narrowing leaves no layer.
    units_.push_back({});  // the quick shapes
    unit_ = 0;
    // Record numbers start at 1. The position is a member because a layer may take several slices.
    record_ = 1;
    unitReady_ = false;
    slicer_.start();
}

void CSearchAllDlg::RunSlice()
{
    // The units hold plain layer pointers, so the pass ends before using them once the project can
    // no longer be reached.
    if (stop_ || !Project()) {
        FinishPass();
        return;
    }
    int budget = kSlice;
    while (budget > 0 && unit_ < units_.size()) {
        // Tested before each unit or continued part, not at each hit, so the list can run somewhat
        // past the limit. Units still waiting, the shapes among them, are then not searched.
        if (int(results_.size()) > kResultLimit) {
            FinishPass();
            return;
        }
        const Unit& unit = units_[unit_];
        if (!unit.layer) {
            SearchShapes();
            ++unit_;
            continue;
        }
        // False means that the budget ran out within the layer: unit_ and record_ stay, and the
        // next slice goes on from there.
        if (SearchLayer(unit, budget)) {
            ++unit_;
            record_ = 1;
            unitReady_ = false;
        }
    }
    if (unit_ >= units_.size()) FinishPass();
}

// Returns true when the layer is done or has nothing to search, and false when it must be called
// again with a new budget.
bool CSearchAllDlg::SearchLayer(const Unit& unit, int& budget)
{
    QemDb* db = unit.layer->GetElmDb(kPoint);
    if (!db) return true;
    if (!unitReady_) {
        // The field list is built on the first call for a layer and reused by later slices until
        // RunSlice moves to the next unit.
        unitReady_ = true;
        fields_.clear();
        for (int32_t f = 0; f < db->GetFieldCount(); ++f) {
            const QemDbField* field = db->GetField(f);
            // Only string fields with none of the three hide flags set are searched, so a hit
            // never comes from a field marked hidden.
            if (field && db->GetFieldTypeEx(f, 0, 10) == kFieldString && !field->hide[0] && !field->hide[1] &&
                !field->hide[2])
                fields_.push_back(f);
        }
        // Without either of these fields, or with an empty value in the record, the layer's title
        // serves as the category.
        category_ = db->FindField(QStringLiteral("分類"));
        if (category_ < 0) category_ = db->FindField(QStringLiteral("目的分類"));
    }
    if (fields_.empty()) return true;
    const int32_t count = db->GetCount(0);
    for (; record_ <= count; ++record_) {
        // Checked between records only, so that no record is split over two slices. The budget
        // counts non-empty texts read and can fall below zero: with 1 left, a record with three
        // filled fields and no match ends at -2.
        if (budget <= 0) return false;
        if (!unit.layer->IsLiveElm(kPoint, record_, 0)) continue;
        const InqElement element{kPoint, unit.wide, unit.slot, unit.id, record_};
        for (const int32_t f : fields_) {
            // Text after the first 2000 characters is neither searched nor listed.
            const QString text = db->GetValueText(f, record_, 1).left(2000);
            if (text.isEmpty()) continue;
            --budget;
            if (!Matches(text, pattern_)) continue;
            // When narrowing, the record itself must be among the earlier hits, but the new
            // pattern may match in another of its fields than the old one did.
            if (narrowing_ && std::none_of(earlier_.begin(), earlier_.end(),
                                           [&](const InqElement& p) { return SameElement(p, element); }))
                continue;
            // One row for one place: a light matches by its name and again
            // by its chart label, which repeats the name, and the aid at the
            // same place under the same name is the same light.
            if (const LayerPnt* point = unit.layer->GetPnt(record_))
                if (!listedPlaces_.insert({text, point->P.x, point->P.y}).second) break;
            QString category = category_ >= 0 ? db->GetValueText(category_, record_, 1).left(200) : QString();
            if (category.isEmpty()) category = unit.layer->GetTitle();
            Append(element, text, category);
            // The first matching field stands for the record, so one record never takes two rows.
            break;
        }
    }
    return true;
}

// Goes through all shapes in one call, without using the slice's budget.
void CSearchAllDlg::SearchShapes()
{
    QemQShape* shapes = Project() ? Project()->GetQShape() : nullptr;
    if (!shapes) return;
    for (int n = 1; n <= shapes->GetCount(); ++n) {
        const QShapeElm* shape = shapes->GetShape(n);
        if (!shape) continue;
        QString matched;
        // The memo comes before the drawn text: a shape that matches in both gets one row, showing
        // the memo. IsText() has to hold before the cast to QShapeT.
        if (Matches(shape->MemoText, pattern_))
            matched = shape->MemoText;
        else if (shape->IsText() && Matches(static_cast<const QShapeT*>(shape)->Text, pattern_))
            matched = static_cast<const QShapeT*>(shape)->Text;
        if (matched.isEmpty()) continue;
        const InqElement element{kShape, 0, 0, 0, n};
        if (narrowing_ && std::none_of(earlier_.begin(), earlier_.end(),
                                       [&](const InqElement& p) { return SameElement(p, element); }))
            continue;
        Append(element, matched, kShapeCategory);
    }
}

void CSearchAllDlg::Append(const InqElement& element, const QString& text, const QString& category)
{
    // Sorting the table would break this pairing of rows and results.
    results_.push_back(element);
    const int row = list_->rowCount();
    list_->insertRow(row);
    list_->setItem(row, 0, new QTableWidgetItem(text));
    list_->setItem(row, 1, new QTableWidgetItem(category));
}

void CSearchAllDlg::FinishPass()
{
    slicer_.stop();
    unsetCursor();
    search_->unsetCursor();
    SetControlsEnabled(true);
    search_->setText(QStringLiteral("検索"));
    searching_ = false;
    stop_ = false;
    narrow_->setEnabled(!results_.empty());
    // A single hit is shown at once, without waiting for a click. The list has been enabled and
    // searching_ cleared by then.
    if (results_.size() == 1) {
        list_->selectRow(0);
        ShowPosition();
    }
    UpdateButtons();
}

// Joins the extents of all selected rows into one rectangle and fits the view to it, within the
// limits of scale below. Rows whose layer or shape can no longer be found are passed over.
void CSearchAllDlg::ShowPosition()
{
    QemMgr* project = Project();
    CKiv2View* view = target_.view ? target_.view() : nullptr;
    if (!project || !view || !list_->selectionModel()) return;
    FRect target;
    // Zero as long as target holds no extent; the first shape then sets target instead of widening
    // the default rectangle, which would pull in a place nobody selected.
    int32_t merged = 0;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        if (index.row() < 0 || index.row() >= int(results_.size())) continue;
        const InqElement& r = results_[size_t(index.row())];
        if (r.type == kShape) {
            FRect bounds;
            QemQShape* shapes = project->GetQShape();
            if (!shapes || !shapes->GetShapeExtent(r.record, &bounds)) continue;
            target = merged ? FRect(std::min(target.x0, bounds.x0), std::min(target.y0, bounds.y0),
                                    std::max(target.x1, bounds.x1), std::max(target.y1, bounds.y1))
                            : bounds;
            ++merged;
            continue;
        }
        QemLayer* layer = nullptr;
        // A wide-area hit is found again by slot and entry, any other by layer id. Looking it up
        // each time avoids keeping layer pointers after the pass.
        if (r.wideArea) {
            WideAreaSlots* areaSlots = GetWideAreaSlots(project);
            layer = areaSlots ? areaSlots->GetLayer(r.slot, r.layer) : nullptr;
        } else {
            layer = project->GetLayerById(r.layer);
        }
        if (layer) layer->GetElmExtent(r.type, r.record, target, merged);
    }
    if (!merged) return;
    FRect zoom = target;
    if (fixArea_) {
        FRect shown;
        view->GetViewBounds(shown);
        const bool inside =
            target.x0 >= shown.x0 && target.x1 <= shown.x1 && target.y0 >= shown.y0 && target.y1 <= shown.y1;
        // What is already in view needs no move, only a redraw.
        if (inside) {
            view->Redraw(0);
            return;
        }
        const double w = shown.Width() / 2, h = shown.Height() / 2;
        const FRect centred(target.CenterX() - w, target.CenterY() - h, target.CenterX() + w,
                            target.CenterY() + h);
        const bool holds = target.x0 >= centred.x0 && target.x1 <= centred.x1 && target.y0 >= centred.y0 &&
                           target.y1 <= centred.y1;
        // A target that fits the present view size is centred at that size; a larger one is zoomed
        // to as it is. With a view 10 wide, a target 4 wide keeps the 10, while one 12 wide
        // becomes the zoom rectangle itself.
        if (holds) zoom = centred;
    } else {
        // 0.6 of the size to each side of the centre makes 1.2 in all, a margin of a tenth at each
        // edge: a target from 100 to 110 is shown from 99 to 111.
        const double w = target.Width() * 0.6, h = target.Height() * 0.6;
        zoom = FRect(target.CenterX() - w, target.CenterY() - h, target.CenterX() + w, target.CenterY() + h);
    }
    view->WidenToMinScale(zoom);
    view->ZoomToRect(zoom, 0);
    // Never closer than the chart's own scale there (or the index map's
    // when the chart names none): the found place with its surroundings.
    const _FPOINT centre(target.CenterX(), target.CenterY());
    const double chart = target_.chartScale ? target_.chartScale(centre) : 0;
    const double closest = chart > 0 ? chart : kFoundScale;
    // A smaller scale number is a closer view. The factor lets rounding pass: with a closest scale
    // of 50000, a view at 49960 is left alone and one at 49000 is set back to 50000.
    if (view->CalcScale() < closest * 0.999) {
        view->CenterOn(centre, 0);
        view->SetScale(closest, 0, 0);
    }
    view->Redraw(0);
}

// Moves the selection by one row and wraps at both ends: in a list of five, next from row 4 goes
// to row 0 and previous from row 0 to row 4. Does nothing unless exactly one row is selected, as
// there would be no clear starting point.
void CSearchAllDlg::Step(int delta)
{
    const QModelIndexList rows =
        list_->selectionModel() ? list_->selectionModel()->selectedRows() : QModelIndexList();
    const int count = list_->rowCount();
    if (rows.size() != 1 || count == 0) return;
    int row = rows.first().row() + delta;
    if (row < 0) row = count - 1;
    if (row >= count) row = 0;
    list_->clearSelection();
    list_->selectRow(row);
    list_->scrollToItem(list_->item(row, 0));
    ShowPosition();
}
