/*
 * Builds and runs two dialogs: one edits a single user mark, the other manages a list of them.
 * Each form is laid out in code with numeric tags on its controls, and the dialog class finds the
 * controls again by those tags. The manager works on its own vector of marks; list items store
 * indices into that vector, and the list draws each row from it through a delegate. Commands
 * change the vector and then repaint or rebuild rows, so indices must stay valid while items
 * exist. Message boxes, file prompts, the popup menu and the nested dialog go through replaceable
 * function members.
 */
#include "app/nav/user_mark_dlg.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/nav/render_pat_combo.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/position_text.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/dialog_item.h"
#include "util/gfx/zu_gdi.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_file_dialog.h"

using ZuDialogForms::Tagged;

namespace {

// The position in this list is the value stored in the mark (0, 1 or 2), so reordering the texts
// would change the meaning of saved marks.
const QStringList kFacilityItems = {QStringLiteral("－ "), QStringLiteral("あり"), QStringLiteral("なし")};

// Lays out the mark form on a four-column grid. The tags are the link to CUserMarkDlg, whose
// constructor looks the controls up by them and later uses most of them without a null check.
void BuildMarkForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    int row = 0;
    auto line = [&](const QString& label, QWidget* control) {
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(control, row++, 1, 1, 3);
    };
    line(QStringLiteral("名称"), Tagged(new QLineEdit, CUserMarkDlg::kName));
    line(QStringLiteral("TEL"), Tagged(new QLineEdit, CUserMarkDlg::kTel));
    line(QStringLiteral("シンボル"), Tagged(new CRenderPatComboBox, CUserMarkDlg::kSymbol));
    grid->addWidget(Tagged(new QLineEdit, CUserMarkDlg::kPosition), row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("入力例 N12:34.5678 E123:45.6789")), row++, 0, 1, 4);
    const std::pair<const char16_t*, int> facilities[] = {{u"給油", CUserMarkDlg::kOil},
                                                          {u"給水", CUserMarkDlg::kWater},
                                                          {u"シャワー", CUserMarkDlg::kShower},
                                                          {u"ゴミ", CUserMarkDlg::kDust}};
    // Places two label-and-box pairs per row: i = 3 gives the second row, with the label in column
    // 2 and the box in column 3. The row counter moves on by two afterwards.
    for (int i = 0; i < 4; ++i) {
        auto* box = Tagged(new QComboBox, facilities[i].second);
        box->addItems(kFacilityItems);
        grid->addWidget(new QLabel(QString::fromUtf16(facilities[i].first)), row + i / 2, (i % 2) * 2);
        grid->addWidget(box, row + i / 2, (i % 2) * 2 + 1);
    }
    row += 2;
    grid->addWidget(new QLabel(QStringLiteral("メモ")), row++, 0);
    auto* memo = Tagged(new QPlainTextEdit, CUserMarkDlg::kMemo);
    memo->setMinimumHeight(60);
    grid->addWidget(memo, row++, 0, 1, 4);
    grid->addWidget(Tagged(new QCheckBox(QStringLiteral("危険物\n警報対象")), CUserMarkDlg::kDanger), row++,
                    0, 1, 4);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                    row, 0, 1, 4);
}

// Lays out the list on the left and the command buttons on the right. A new command button needs
// its tag here and also in the connect loop of CUserPointSetupDlg::OnInitDialog.
void BuildManagerForm(QWidget* body)
{
    auto* outer = new QHBoxLayout(body);
    auto* group = new QGroupBox(QStringLiteral("登録されているポイント"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* list = Tagged(new UPointListCtrl, CUserPointSetupDlg::kList);
    list->setMinimumSize(260, 300);
    groupLayout->addWidget(list);
    outer->addWidget(group, 1);
    auto* buttons = new QVBoxLayout;
    const std::pair<const char16_t*, int> items[] = {{u"表示", CUserPointSetupDlg::kShow},
                                                     {u"非表示", CUserPointSetupDlg::kHide},
                                                     {u"ポイントを\n画面中心に", CUserPointSetupDlg::kCentre},
                                                     {u"照会・更新", CUserPointSetupDlg::kQuery},
                                                     {u"削除", CUserPointSetupDlg::kDelete},
                                                     {u"インポート...", CUserPointSetupDlg::kImport},
                                                     {u"エクスポート...", CUserPointSetupDlg::kExport}};
    for (const auto& [text, id] : items)
        buttons->addWidget(Tagged(new QPushButton(QString::fromUtf16(text)), id));
    buttons->addStretch(1);
    buttons->addWidget(Tagged(new QPushButton(QStringLiteral("OK")), 1));
    buttons->addWidget(Tagged(new QPushButton(QStringLiteral("キャンセル")), 2));
    outer->addLayout(buttons);
}

// One or two values of degrees and minutes, each with an optional
// hemisphere letter or sign: what the position edit may hold.
bool IsPositionText(const QString& text)
{
    // The letter or sign may only lead, so "N12:34.5678" passes and "12N" does not. A separator
    // may stand without digits after it, as in "12:". Being static, the expression is compiled
    // once.
    static const QRegularExpression value(QStringLiteral("^[NSEW+-]?\\d+(?:[.;:,*/]\\d*)*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Empty parts are skipped, so repeated, leading or trailing spaces do not count as values.
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty() || tokens.size() > 2) return false;
    for (const QString& token : tokens)
        if (!value.match(token).hasMatch()) return false;
    return true;
}

// Called in the base-class initializer, so that the form is registered before ZuDialogBase is
// constructed with its id.
UINT MarkForm() { return ZuDialogForms::Ensure(CUserMarkDlg::kTemplateId, BuildMarkForm); }
UINT ManagerForm() { return ZuDialogForms::Ensure(CUserPointSetupDlg::kTemplateId, BuildManagerForm); }

// The colour has red in its low byte: 0xFF0000 is blue here, whereas QColor takes red first.
void Line(QPainter& p, COLORREF c, int x0, int y0, int x1, int y1)
{
    p.setPen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    p.drawLine(x0, y0, x1, y1);
}

// Hands the painting of a row to UPointListCtrl::DrawItem and copies the finished image into
// place. The list is the delegate's parent and deletes it, so the plain back pointer does not
// outlive the list in normal use.
class UPointItemDelegate : public QStyledItemDelegate {
public:
    explicit UPointItemDelegate(UPointListCtrl* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->drawImage(option.rect.topLeft(), list_->DrawItem(index.row(), option.rect.size(), selected));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Does not depend on the row, which the list's uniform item sizes rely on.
        return QSize(list_->viewport()->width(), list_->ItemHeight());
    }

private:
    UPointListCtrl* list_;
};

}  // namespace

RenderParams* UserMarkSymbolTable(CKiv2Doc* doc) { return doc ? doc->GetUserMarkSymbols() : nullptr; }

// ---- the mark dialog ----

CUserMarkDlg::CUserMarkDlg(RenderParams* table, QWidget* parent)
    : ZuDialogBase(MarkForm(), parent), table_(table)
{
    setWindowTitle(QStringLiteral("ユーザーマーク"));
    SetPlacementSection(1, QStringLiteral("UserMarkDlg"));
    symbol_ = dynamic_cast<CRenderPatComboBox*>(GetDlgItem(this, kSymbol));
    name_ = qobject_cast<QLineEdit*>(GetDlgItem(this, kName));
    tel_ = qobject_cast<QLineEdit*>(GetDlgItem(this, kTel));
    position_ = qobject_cast<QLineEdit*>(GetDlgItem(this, kPosition));
    memo_ = qobject_cast<QPlainTextEdit*>(GetDlgItem(this, kMemo));
    // Relies on kOil, kWater, kShower and kDust being consecutive ids in this order; the value
    // arrays in OnInitDialog and OnOK use the same order.
    for (int i = 0; i < 4; ++i) facilities_[i] = qobject_cast<QComboBox*>(GetDlgItem(this, kOil + i));
    danger_ = qobject_cast<QCheckBox*>(GetDlgItem(this, kDanger));
    messageBox = [](const QString& text, unsigned type) { return KivMessageBox(text, type); };
}

// Copies the mark into the controls, so the caller must have filled it, and deleteConfirm, before
// the dialog runs.
BOOL CUserMarkDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    if (table_) {
        symbol_->SetRenderParams(table_);
        symbol_->SetSelectionFieldHeight(kSymbolFieldHeight);
        // A mark whose symbol is not in the table falls back to the first entry.
        int chosen = 0;
        for (int i = 0; i < table_->GetPntPatCount(); ++i) {
            // Here the argument is a position in the table, with false; DrawItem passes a symbol
            // id with true.
            const PntPat* pattern = table_->GetPntPat(i, false);
            if (!pattern) continue;
            const int id = pattern->Range0;
            // The id travels as item data because skipped null patterns make box rows differ from
            // table positions.
            symbol_->addItem(pattern->CaptionText(), id);
            if (id == mark.symbol) chosen = symbol_->count() - 1;
        }
        // With no entries the index is -1, and OnOK then leaves the mark's symbol as it was.
        symbol_->setCurrentIndex(symbol_->count() ? chosen : -1);
    } else {
        symbol_->setEnabled(false);
    }
    name_->setText(mark.name);
    tel_->setText(mark.tel);
    memo_->setPlainText(mark.memo);
    const int32_t values[4] = {mark.oil, mark.water, mark.shower, mark.dust};
    for (int i = 0; i < 4; ++i)
        facilities_[i]->setCurrentIndex(values[i] >= 0 && values[i] <= 2 ? values[i] : -1);
    danger_->setChecked(mark.dangerspot != 0);
    // OnOK parses this text again even if the user never touched it, so the format written here
    // has to be one that IsPositionText and ParseLatLon accept.
    position_->setText(FormatLatLon(_FPOINT(mark.x, mark.y), 4));
    if (deleteConfirm) {
        setWindowTitle(QStringLiteral("このユーザーマークを削除します"));
        for (QWidget* w : std::initializer_list<QWidget*>{symbol_, facilities_[0], facilities_[1],
                                                          facilities_[2], facilities_[3], name_, tel_, memo_})
            w->setEnabled(false);
        if (QWidget* cancel = GetDlgItem(this, 2)) {
            // Cancel becomes the default button and takes the focus, so a stray Enter does not
            // confirm the deletion.
            if (auto* button = qobject_cast<QPushButton*>(cancel)) button->setDefault(true);
            cancel->setFocus(Qt::OtherFocusReason);
        }
    }
    return TRUE;
}

// Writes the controls back to the mark and closes the dialog if the position reads. The other
// fields are stored before that check, so after a refused position and a cancel the mark is
// already partly changed: callers must use it only when the run returned OK.
void CUserMarkDlg::OnOK()
{
    mark.name = name_->text();
    mark.tel = tel_->text();
    mark.memo = memo_->toPlainText();
    int32_t* values[4] = {&mark.oil, &mark.water, &mark.shower, &mark.dust};
    for (int i = 0; i < 4; ++i) *values[i] = facilities_[i]->currentIndex();
    mark.dangerspot = danger_->isChecked() ? 1 : 0;
    // Parsing works on a copy, so a text that fails halfway cannot disturb the mark's coordinates.
    _FPOINT at(mark.x, mark.y);
    const QString text = position_->text();
    if (IsPositionText(text) && ParseLatLon(text, at)) {
        mark.x = at.x;
        mark.y = at.y;
    } else {
        // Silently keeping the old position would let the user believe the
        // typed one was taken: the dialog stays open on the text.
        messageBox(TextFormat(u"位置の書式が正しくありません。\n%s\n入力例 N12:34.5678 E123:45.6789", text),
                   MB_OK | MB_ICONWARNING);
        position_->setFocus(Qt::OtherFocusReason);
        // Returning without calling the base OnOK is what keeps the dialog open.
        return;
    }
    // Without a table or a selection the mark keeps its symbol id.
    if (table_ && symbol_->currentIndex() >= 0)
        mark.symbol = symbol_->itemData(symbol_->currentIndex()).toInt();
    ZuDialogBase::OnOK();
}

// ---- the mark list ----

UPointListCtrl::UPointListCtrl(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setItemDelegate(new UPointItemDelegate(this));
}

int UPointListCtrl::ItemHeight() const { return 2 * fontMetrics().height(); }

// Translates a row into an index into the marks. The two differ once a mark is not listed: with
// valid values 1, 0, 1, row 1 holds index 2. A row without an item gives -1.
int UPointListCtrl::MarkAt(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toInt() : -1;
}

std::vector<int> UPointListCtrl::SelectedMarks() const
{
    std::vector<int> out;
    // Walking the rows gives list order, whatever order the user selected them in.
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected()) out.push_back(MarkAt(row));
    return out;
}

// Paints in layers: face and bevel, then the symbol, then the hatch and the name. Later layers
// cover earlier ones, so their order matters.
QImage UPointListCtrl::DrawItem(int row, QSize size, bool selected) const
{
    // At least one pixel each way, since a painter cannot open on a null image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    {
        // The inner scope ends this painter before the device context below draws on the same
        // image; a QImage takes one active painter at a time.
        QPainter p(&image);
        p.fillRect(image.rect(), palette().color(QPalette::Button));
        // Swapping the two bevel colours makes a selected row look pressed in; the one-pixel text
        // offset s adds to that.
        const COLORREF light = selected ? kGrey : 0xFFFFFF, dark = selected ? 0xFFFFFF : kGrey;
        Line(p, light, 1, 1, w - 1, 1);
        Line(p, light, 1, 1, 1, h - 2);
        Line(p, dark, 1, h - 2, w - 1, h - 2);
        Line(p, 0, 0, 0, w - 1, 0);
        Line(p, 0, 0, 0, 0, h - 1);
        Line(p, 0, 0, h - 1, w - 1, h - 1);
    }
    const int index = MarkAt(row);
    // Covers a row without a mark and an index past the end of the vector; both keep just the face
    // and bevel.
    if (!marks_ || index < 0 || index >= int(marks_->size())) return image;
    const UserMark& mark = (*marks_)[index];
    const int s = selected ? 1 : 0;
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const PntPat* found = table_ ? table_->GetPntPat(mark.symbol, true) : nullptr;
    // Both corners are inclusive: x from 5 to 44 is the 40 pixels of kSymbolBox, and the height is
    // h - 10.
    const QRect box(QPoint(5, 5), QPoint(44, h - 6));
    if (found) {
        std::unique_ptr<CDC> dc = CDC::FromImage(&image, dpi);
        // Keeps the symbol inside the box, so a large one cannot run over the bevel or the name.
        dc->IntersectClipRect(5, 5, 45, h - 5);
        // The renderer takes a non-const pattern, so it gets a local copy and not the table's
        // entry. The graphics object is declared after the context and the pattern it is made
        // from, and is therefore destroyed before them.
        PntPat pattern = *found;
        std::unique_ptr<ZuGdi> gdi(PreviewGraphics(dc.get(), pattern));
        // The low two bits select the drawing: 1 is drawn at factor 1.0 and a fixed 96 dpi, 2 is
        // scaled to fit the box, and 0 or 3 draws nothing.
        const int kind = PntPatGetKind(pattern) & 3;
        const int cx = 25, cy = h / 2;
        if (kind == 1) {
            PointSymbolRenderer(gdi.get(), dc.get(), &pattern, cx, cy, 1.0, 96, 0, 1.0, -1, 0);
        } else if (kind == 2) {
            double wm = 0, hm = 0;
            if (PatternExtentMm(pattern, wm, hm)) {
                // The fit factor is divided by the pattern's own scale: a fit of 3 with an own
                // scale of 2 passes 1.5 to the renderer.
                const double k = PreviewFitFactor(wm, hm, kSymbolBox, h - 10, dpi) / PatternOwnScale(pattern);
                if (k > 0) PointSymbolRenderer(gdi.get(), dc.get(), &pattern, cx, cy, k, dpi, 0, 1.0, -1, 0);
            }
        }
    }
    QPainter p(&image);
    // Drawn after the symbol so that the hatch lies over it. Listed marks that are shown have
    // valid 1 and hidden ones 2.
    if (mark.valid != 1) p.fillRect(box, QBrush(QColor(0x80, 0x80, 0x80), Qt::DiagCrossPattern));
    p.setPen(selected ? QColor(0, 0, 0xFF) : QColor(Qt::black));
    p.setFont(font());
    const int textHeight = fontMetrics().height();
    // The name starts at x = 60, or 61 when selected, and is centred vertically on the row.
    p.drawText(QRect(kSymbolBox + s + 20, h / 2 - textHeight / 2 + s, w, textHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, mark.name);
    return image;
}

// ---- the mark manager ----

CUserPointSetupDlg::CUserPointSetupDlg(RenderParams* table, CKiv2Doc* doc, QWidget* parent)
    : ZuDialogBase(ManagerForm(), parent), table_(table), doc_(doc)
{
    setWindowTitle(QStringLiteral("ユーザーマーク設定"));
    SetPlacementSection(1, QStringLiteral("UserPointSetupDlg"));
    list_ = dynamic_cast<UPointListCtrl*>(GetDlgItem(this, kList));
    messageBox = [](const QString& text, unsigned type) { return KivMessageBox(text, type); };
    // Cancelling gives an empty path, which Import and Export take as the signal to stop. The
    // overwrite question belongs to the save prompt; Export does not ask again.
    promptPath = [this](bool open) {
        QString path;
        if (open)
            return ZuFileDialog::GetOpenPath(path, QStringLiteral("uxml"), QString(), kFilter, {}, {},
                                             ZuOfn::kHideReadOnly, this);
        return ZuFileDialog::GetSavePath(path, QStringLiteral("uxml"), QString(), kFilter, {}, {},
                                         ZuOfn::kHideReadOnly | ZuOfn::kOverwritePrompt, this);
    };
    runMarkDialog = [](CUserMarkDlg& dialog) { return dialog.DoModal(); };
    // Shows the given commands as a popup and returns the id carried by the chosen action, or 0
    // when it is dismissed. An id other than the three tested gets the "export all" text, so a new
    // command needs its own branch.
    runMenu = [this](int button, const std::vector<std::pair<int, bool>>& items) {
        QMenu menu(this);
        for (const auto& [id, enabled] : items) {
            const QString text =
                id == kImportAdd       ? QStringLiteral("現在のデータに追加してインポート...")
                : id == kImportReplace ? QStringLiteral("インポートして現在のデータと入れ替え...")
                : id == kExportSelected ? QStringLiteral("選択されたデータのみエクスポート...")
                                        : QStringLiteral("全てのデータをエクスポート...");
            QAction* action = menu.addAction(text);
            action->setData(id);
            action->setEnabled(enabled);
        }
        QWidget* under = GetDlgItem(this, button);
        // Opens at the lower left corner of the button, or at the cursor if the button is not
        // found.
        const QPoint at = under ? under->mapToGlobal(QPoint(0, under->height())) : QCursor::pos();
        QAction* chosen = menu.exec(at);
        return chosen ? chosen->data().toInt() : 0;
    };
}

void CUserPointSetupDlg::AddItem(int markIndex)
{
    // Constructing the item with the list as parent appends it and gives the list ownership. The
    // stored index stays right only while marks is neither reordered nor shortened.
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, markIndex);
}

BOOL CUserPointSetupDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    // The list keeps a pointer to the vector itself and not to its elements, so growth during an
    // import does not leave it dangling.
    list_->SetMarks(&marks, table_);
    for (int i = 0; i < int(marks.size()); ++i)
        if (marks[i].valid >= 1) AddItem(i);
    connect(list_, &QListWidget::itemSelectionChanged, this, &CUserPointSetupDlg::UpdateButtons);
    // The command works on the selection, not on the item passed by the signal.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnCommand(kQuery); });
    for (int id : {kImport, kQuery, kDelete, kShow, kHide, kCentre, kExport}) {
        if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(this, id)))
            connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    UpdateButtons();
    return TRUE;
}

// Query and centre need exactly one selected mark; delete, show and hide need at least one. Import
// and export do not depend on the selection here.
void CUserPointSetupDlg::UpdateButtons()
{
    const size_t n = list_->SelectedMarks().size();
    for (int id : {kQuery, kCentre})
        if (QWidget* w = GetDlgItem(this, id)) w->setEnabled(n == 1);
    for (int id : {kDelete, kShow, kHide})
        if (QWidget* w = GetDlgItem(this, id)) w->setEnabled(n >= 1);
}

// Single entry for buttons, double clicks and menu choices. It can also be called directly, so
// commands that need a mark check the selection themselves and do not rely on disabled buttons.
void CUserPointSetupDlg::OnCommand(int id)
{
    const std::vector<int> selected = list_->SelectedMarks();
    switch (id) {
        case kQuery: {
            if (selected.empty()) return;
            CUserMarkDlg dialog(table_, this);
            // The nested dialog edits a copy, which replaces the mark only after OK; cancelling
            // leaves the vector untouched.
            dialog.mark = marks[selected.front()];
            if (runMarkDialog(dialog) != IDOK) return;
            marks[selected.front()] = dialog.mark;
            // The items' own data did not change, so the list has to be told to repaint.
            list_->viewport()->update();
            return;
        }
        case kDelete: {
            if (selected.empty()) return;
            const QString text =
                TextFormat(u"指定の %d 件のポイントを削除します、よろしいですか？", int(selected.size()));
            if (messageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
            // Runs from the bottom because removing a row shifts the ones below it up: with rows 1
            // and 2 selected, an upward count would remove row 1 and then step over the old row 2.
            for (int row = list_->count() - 1; row >= 0; --row) {
                if (!list_->item(row)->isSelected()) continue;
                // The mark is flagged and stays in the vector, since erasing it would shift the
                // indices held by the remaining items. It must be looked up before its row is
                // taken out.
                marks[list_->MarkAt(row)].valid = 0;
                // takeItem gives up the list's ownership, so the item has to be deleted here.
                delete list_->takeItem(row);
            }
            UpdateButtons();
            return;
        }
        case kShow:
        case kHide:
            for (int index : selected) marks[index].valid = id == kShow ? 1 : 2;
            list_->viewport()->update();
            return;
        case kCentre: {
            if (selected.empty() || !doc_) return;
            const UserMark& mark = marks[selected.front()];
            const _FPOINT at(mark.x, mark.y);
            // The document may have no view; the flag is still set in that case.
            if (CKiv2View* view = doc_->GetView()) {
                view->CenterOn(at, 0);
                view->Redraw(1);
            }
            doc_->SetFlagMark(at, 0);
            doc_->RefreshView(0);
            return;
        }
        case kImport: {
            // The popup returns one of the two import commands, which is run through this function
            // again; 0 means nothing was chosen.
            const int chosen = runMenu(kImport, {{kImportAdd, true}, {kImportReplace, true}});
            if (chosen) OnCommand(chosen);
            return;
        }
        case kExport: {
            // Exporting the selection is offered only when something is selected.
            const int chosen = runMenu(kExport, {{kExportSelected, !selected.empty()}, {kExportAll, true}});
            if (chosen) OnCommand(chosen);
            return;
        }
        case kImportAdd:
        case kImportReplace:
            Import(id == kImportReplace);
            return;
        case kExportSelected:
        case kExportAll:
            Export(id == kExportSelected);
            return;
        default:
            return;
    }
}

void CUserPointSetupDlg::Import(bool replace)
{
    const QString path = promptPath(true);
    if (path.isEmpty()) return;
    // The file is read into a separate store first, so a failed read leaves the current marks and
    // rows intact, even when they were to be replaced.
    CUserMarks read;
    if (!read.LoadFile(path)) {
        messageBox(TextFormat(u"ユーザーマークファイルを読み込めませんでした。\n%s", path),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    if (replace) {
        // Rows go before the marks they index, so no item is left pointing at a mark that is gone.
        list_->clear();
        marks.clear();
    }
    for (const UserMark& mark : read.marks) {
        marks.push_back(mark);
        // New marks go at the end, which keeps the existing indices valid; the last position is
        // the index of the one just added.
        AddItem(int(marks.size()) - 1);
    }
    UpdateButtons();
}

// Collects the marks in a temporary store and writes that, so the dialog's own vector is not
// changed. A successful write is silent; a failure is reported with the path.
void CUserPointSetupDlg::Export(bool selectedOnly)
{
    const QString path = promptPath(false);
    if (path.isEmpty()) return;
    CUserMarks out;
    if (selectedOnly) {
        for (int index : list_->SelectedMarks()) out.Add(marks[index]);
    } else {
        out.marks = marks;
    }
    if (!out.SaveFile(path))
        messageBox(TextFormat(u"ユーザーマークファイルを書き込めませんでした。\n%s", path),
                   MB_OK | MB_ICONWARNING);
}
