/*
 * Shows the attributes of chart elements as name and value rows, with links to attached files and
 * a text copy of what was listed. ShowElement and AddElement go through ListElement, which finds
 * the layer and its table, to Fill, which writes the rows; ShowRows lists ready-made pairs
 * instead. The visible rows, the row colours, the attachments and the copy text are filled
 * together, and since colours and attachments are keyed by row number they must be dropped
 * whenever the rows are. The dialog deletes itself on closing, and its position is kept in the
 * profile from one use to the next.
 */
#include "app/tools/attr_inq_dlg.h"

#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QResizeEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/main_frame.h"
#include "app/shell/system_data.h"
#include "app/shell/window_place.h"
#include "app/tools/inquiry_sources.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_note_def.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kValueChars = 255;
constexpr int kRawChars = 9999;

QString OwnValueText(QemDb& db, int32_t field, int32_t record)
{
    // One place more than the 255 characters, zero-filled, so that fromUtf16 finds a terminator.
    char16_t buffer[kValueChars + 1] = {};
    db.GetValueTextMulti(field, record, buffer, kValueChars + 1, 1, u" ");
    return QString::fromUtf16(buffer);
}

// A light's sectors as a sailor reads them: "白 207°～075°" for the coded
// "00207075" that the sector painter reads (a two-digit colour, then the
// bearings from seaward in three digits each). The colours take the texts
// of the light-colour field's code list, the code itself without one.
// Empty when the text is not such a list.
QString SectorListText(QemDb& db, const QString& coded)
{
    // Each entry is exactly eight digits, so any other length means the text is not a sector list.
    if (coded.isEmpty() || coded.size() % 8 != 0) return QString();
    // isDigit accepts digits of other scripts and full-width ones too; the second test leaves only
    // 0 to 9, all that the fixed columns are meant for.
    for (const QChar c : coded)
        if (!c.isDigit() || c.unicode() > u'9') return QString();
    const QemDbField* colours = nullptr;
    const int32_t colourField = db.FindField(QStringLiteral("灯色"));
    if (colourField >= 0) colours = db.GetField(colourField);
    QStringList entries;
    for (int at = 0; at < coded.size(); at += 8) {
        const int code = coded.mid(at, 2).toInt();
        // Stands when no label matches. It is the number and not the two digits, so 05 would show
        // as 5.
        QString colour = QString::number(code);
        // There is no break, so of several labels with the same value the last one counts.
        if (colours && colours->labels)
            for (const QemDbEnumLabel& label : *colours->labels)
                if (label.value == code) colour = SlotText(label.text);
        // The bearings stay as text to keep their leading zeros: 075 must not become 75. Further
        // sectors follow after two spaces.
        entries << QStringLiteral("%1 %2\u00B0\uFF5E%3\u00B0")
                       .arg(colour, coded.mid(at + 2, 3), coded.mid(at + 5, 3));
    }
    return entries.join(QStringLiteral("  "));
}

bool IsSectorField(const QemDbField* f)
{
    if (!f) return false;
    const QString name = f->GetName();
    // The two names differ only in the slash, half-width in the first and full-width in the
    // second.
    return name == QStringLiteral("明弧/分弧") || name == QStringLiteral("明弧／分弧");
}

// A note field (TextAttrib-B) shows the text of the field its note
// definition takes the text from, its own text when that is empty.
QString ValueText(QemDb& db, int32_t field, int32_t record)
{
    // Records count from 1; anything lower means there is no record to read.
    if (record < 1) return QString();
    const QemDbField* f = db.GetField(field);
    if (IsSectorField(f)) {
        const QString coded = OwnValueText(db, field, record);
        const QString read = SectorListText(db, coded.trimmed());
        // Text that cannot be read as sectors is shown as it is stored, not dropped.
        return read.isEmpty() ? coded : read;
    }
    const QemNoteDef* note = f && f->Type == kFieldTextAttribB ? f->GetNoteDef() : nullptr;
    // The definition's index is used only if it names another existing field; otherwise, as for
    // fields of other types, the field's own text is shown.
    const int32_t source = note ? note->FieldIndex[QemNoteDef::kText] : -1;
    if (source >= 0 && source != field && source < db.GetFieldCount()) {
        const QString text = OwnValueText(db, source, record);
        if (!text.isEmpty()) return text;
    }
    return OwnValueText(db, field, record);
}

}  // namespace

QColor FromColorRef(unsigned colour)
{
    // The lowest byte is red, as in a Windows COLORREF: 0x0000FF is red and 0xFF0000 blue.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// ---- CAttrListCtrl ----

CAttrListCtrl::CAttrListCtrl(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("データ名"), QStringLiteral("データ内容")});
    // Whole rows are needed by OpenSelectedAttachments, whose selectedRows call reports only fully
    // selected ones.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void CAttrListCtrl::keyPressEvent(QKeyEvent* event)
{
    // Taken before the base class, which would put just the current cell on the clipboard.
    if (event->matches(QKeySequence::Copy) && onCopy) {
        onCopy();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CAttrListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    const int width = viewport()->width();
    // The columns take 99 of 100 parts and round down, so they never exceed the viewport and call
    // up a horizontal scroll bar: 300 gives 120 and 177.
    setColumnWidth(0, width * 40 / 100);
    setColumnWidth(1, width * 59 / 100);
}

int CAttrListCtrl::AppendRow(const QString& name, const QString& value)
{
    // The count before the insertion is the index of the new last row, which callers use to colour
    // it or tie an attachment to it.
    const int row = rowCount();
    insertRow(row);
    setItem(row, 0, new QTableWidgetItem(name));
    setItem(row, 1, new QTableWidgetItem(value));
    return row;
}

// The colours go both into the cells, which draw them, and into the maps that TextColour and
// BackgroundColour answer from. Rows that do not exist yet are only remembered.
void CAttrListCtrl::SetRowColours(int row, QColor text, QColor background)
{
    for (int c = 0; c < 2; ++c) {
        text_[c][row] = text;
        background_[c][row] = background;
        if (QTableWidgetItem* cell = item(row, c)) {
            cell->setForeground(text);
            cell->setBackground(background);
        }
    }
}

void CAttrListCtrl::ClearColours()
{
    // Touches only the maps, not cells still in the table, so it is called once the rows are gone.
    for (int c = 0; c < 2; ++c) text_[c].clear(), background_[c].clear();
}

QColor CAttrListCtrl::TextColour(int row, int column) const
{
    // Rows without a colour of their own, and columns other than 0 and 1, get the palette's
    // colour.
    if (column >= 0 && column < 2 && text_[column].contains(row)) return text_[column][row];
    return palette().color(QPalette::Text);
}

QColor CAttrListCtrl::BackgroundColour(int row, int column) const
{
    if (column >= 0 && column < 2 && background_[column].contains(row)) return background_[column][row];
    return palette().color(QPalette::Base);
}

// ---- CAttrInqDlg ----

CAttrInqDlg::CAttrInqDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    // Closing destroys the dialog, so it has to be created with new and no pointer to it may be
    // used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("属性照会"));
    list_ = new CAttrListCtrl(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_);
    resize(360, 320);
    // Every click on a cell comes here; on rows without an attachment it opens nothing.
    connect(list_, &QTableWidget::cellClicked, this, [this](int, int) { OpenSelectedAttachments(); });
    // Window managers give programs no system menu: the copy command is a
    // context-menu item and Ctrl+C in the list.
    list_->onCopy = [this] { CopyToClipboard(); };
}

CAttrInqDlg::~CAttrInqDlg() = default;

void CAttrInqDlg::ShowElement(const InqElement& element, int wideArea)
{
    ListElement(element, wideArea, true);
}

void CAttrInqDlg::AddElement(const InqElement& element, int wideArea)
{
    ListElement(element, wideArea, false);
}

void CAttrInqDlg::ListElement(const InqElement& element, int wideArea, bool clear)
{
    // Recorded before the lookup, so the current element changes even when no table is found for
    // it and the old rows remain.
    current_ = element;
    currentWideArea_ = wideArea;
    QemLayer* layer = nullptr;
    if (project_) {
        if (wideArea) {
            WideAreaSlots* areaSlots = GetWideAreaSlots(project_);
            // In wide-area data a layer is found by slot and layer together; in the project its id
            // is enough.
            layer = areaSlots ? areaSlots->GetLayer(element.slot, element.layer) : nullptr;
        } else {
            layer = project_->GetLayerById(element.layer);
        }
    }
    QemDb* db = layer ? layer->GetElmDb(element.type) : nullptr;
    if (!db) return;
    Fill(layer, db, element.record, clear);
}

void CAttrInqDlg::AppendLine(int row)
{
    // Reads the text back from the table, so the copy has what the row shows, including the link
    // text in place of a path. Each row is name, tab, value and a CR LF.
    auto text = [this, row](int c) { return list_->item(row, c) ? list_->item(row, c)->text() : QString(); };
    copyText_ += text(0) + u'\t' + text(1) + QStringLiteral("\r\n");
}

// Works in two passes: the first collects the values and sees whether there is anything to show,
// the second writes the rows. An element whose visible fields are all empty thus gets no header.
void CAttrInqDlg::Fill(QemLayer* layer, QemDb* db, int32_t record, bool clear)
{
    if (clear) list_->setRowCount(0);
    // Rows are only ever appended to a list that is not empty, so the row numbers held by older
    // colours and attachments stay right; they are dropped only when the list starts over.
    if (list_->rowCount() == 0) {
        list_->ClearColours();
        attachments_.clear();
    } else {
        // A blank row sets the next element apart from the one before.
        list_->AppendRow(QString(), QString());
    }
    // Starts over for each element, so after AddElement the copy holds the element added last
    // while the list shows them all.
    copyText_.clear();
    const int32_t fields = db->GetFieldCount();
    std::vector<QString> values(size_t(std::max(fields, 0)));
    bool any = false;
    for (int32_t f = 0; f < fields; ++f) {
        const QemDbField* field = db->GetField(f);
        // Hidden fields are skipped in both passes; were they counted here, a hidden value alone
        // could bring up a header with only empty rows.
        if (!field || field->hide[1]) continue;
        values[size_t(f)] = ValueText(*db, f, record);
        any = any || !values[size_t(f)].isEmpty();
    }
    if (!any) return;
    const int header = list_->AppendRow(layer->GetTitle(), QString());
    list_->SetRowColours(header, FromColorRef(kHeaderText), FromColorRef(kHeaderBack));
    AppendLine(header);
    for (int32_t f = 0; f < fields; ++f) {
        const QemDbField* field = db->GetField(f);
        if (!field || field->hide[1]) continue;
        QString value = values[size_t(f)];
        // A relation field becomes a link only when its record holds a text, so an empty one stays
        // an ordinary row.
        const bool link = (field->flags & QemDbField::kRelation) && record >= 1 &&
                          !db->GetValueText(f, record, 1).left(kRawChars).isEmpty();
        if (link) value = kLinkText;
        const int row = list_->AppendRow(QString::fromUtf16(field->Name), value);
        if (link) {
            list_->SetRowColours(row, FromColorRef(kLinkTextColour), FromColorRef(kLinkBack));
            // Keeps the table's id and the place of the path, not a pointer or the path itself;
            // both are looked up again on the click.
            attachments_.push_back({row, db->GetId(), record, f});
        }
        AppendLine(row);
    }
}

void CAttrInqDlg::ShowRows(const QString& title, const std::vector<std::pair<QString, QString>>& rows)
{
    // These rows belong to no element, so the current one is reset along with the links of the
    // previous list.
    current_ = InqElement();
    currentWideArea_ = 0;
    list_->setRowCount(0);
    list_->ClearColours();
    attachments_.clear();
    copyText_.clear();
    const int header = list_->AppendRow(title, QString());
    list_->SetRowColours(header, FromColorRef(kHeaderText), FromColorRef(kHeaderBack));
    AppendLine(header);
    for (const auto& [name, value] : rows) AppendLine(list_->AppendRow(name, value));
}

void CAttrInqDlg::CopyToClipboard()
{
    // With nothing listed the clipboard keeps what it had.
    if (copyText_.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(copyText_);
}

void CAttrInqDlg::OpenSelectedAttachments()
{
    // Lives to the end of the function, so the wait cursor covers the opening of every selected
    // file.
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    const QModelIndexList rows =
        list_->selectionModel() ? list_->selectionModel()->selectedRows() : QModelIndexList();
    for (const QModelIndex& index : rows) {
        // A row has at most one attachment, so the search ends at the first match, starting from
        // the newest.
        for (auto it = attachments_.rbegin(); it != attachments_.rend(); ++it) {
            if (it->row != index.row()) continue;
            // The table may have gone since the rows were listed; a null result gives an empty
            // path, and nothing is opened.
            QemDb* db = QemDb::FromId(it->db);
            const QString path = db ? db->GetValueText(it->field, it->record, 1).left(kRawChars) : QString();
            if (!path.isEmpty()) OpenAttachment(path, ProjectFolderOf(project_), GetDataFolder());
            break;
        }
    }
}

bool CAttrInqDlg::PlacementFits(const QRect& stored, const QSize& screen)
{
    // Position and size must all be above 0, so the -1 read for a missing setting fails, as does a
    // window exactly on the left or top edge. On a 1920 by 1080 screen x must be below 1888 and y
    // below 1048, which keeps a corner in reach.
    return stored.x() > 0 && stored.y() > 0 && stored.width() > 0 && stored.height() > 0 &&
           stored.x() < screen.width() - 32 && stored.y() < screen.height() - 32 &&
           stored.width() <= screen.width() && stored.height() <= screen.height();
}

void CAttrInqDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first showing places the dialog; hidden and shown again, it stays where the user
    // left it.
    if (placementApplied_) return;
    placementApplied_ = true;
    // Unless a stored placement says otherwise: off the ship and the tool
    // pane, hiding as little of the chart as it can; without a chart, at
    // the main window's right edge.
    const NavigationScene scene = CurrentNavigationScene();
    if (!scene.view.isEmpty()) {
        // Uses the frame's size with title bar and borders, since the whole frame has to fit and
        // keep clear.
        move(PlaceNavigationWindow(scene, frameGeometry().size()));
    } else if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->geometry();
        move(frame.right() - width() - 8, frame.top() + 48);
    }
    const QRect stored(ZuProfile::GetInt(kSection, QStringLiteral("XPos"), -1),
                       ZuProfile::GetInt(kSection, QStringLiteral("YPos"), -1),
                       ZuProfile::GetInt(kSection, QStringLiteral("XSize"), -1),
                       ZuProfile::GetInt(kSection, QStringLiteral("YSize"), -1));
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The place chosen above stands when there is no usable stored one, which is why it is set
    // first.
    if (!screen || !PlacementFits(stored, screen->size())) return;
    move(stored.topLeft());
    resize(stored.size());
    SavePlacement();
}

void CAttrInqDlg::SavePlacement()
{
    // pos() includes the frame while width() and height() do not, matching the move and resize
    // that restore them; mixing in frame sizes would make the window grow each time.
    ZuProfile::WriteInt(kSection, QStringLiteral("XPos"), pos().x());
    ZuProfile::WriteInt(kSection, QStringLiteral("YPos"), pos().y());
    ZuProfile::WriteInt(kSection, QStringLiteral("XSize"), width());
    ZuProfile::WriteInt(kSection, QStringLiteral("YSize"), height());
}

void CAttrInqDlg::closeEvent(QCloseEvent* event)
{
    // Set first, because with WA_DeleteOnClose the object lives on until the event loop deletes
    // it.
    closed_ = true;
    SavePlacement();
    QDialog::closeEvent(event);
}

void CAttrInqDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(kCopyText);
    // Shows the key beside the entry. The menu exists only while it is open, so Ctrl+C otherwise
    // goes through the list's own key handler.
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!copyText_.isEmpty());
    // exec returns null when the menu is dismissed, which never equals copy.
    if (menu.exec(event->globalPos()) == copy) CopyToClipboard();
}

// Goes through the top-level widgets, so no separate register has to be kept. Hidden dialogs are
// included, as is one that has closed but is not deleted yet.
std::vector<CAttrInqDlg*> FindAttrInqDialogs()
{
    std::vector<CAttrInqDlg*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CAttrInqDlg*>(widget)) found.push_back(dialog);
    return found;
}
