/*
 * Builds settings pages from form templates and runs them as tabs of one modal dialog. Pages are
 * added first; the first DoModal then applies the font, initialises the pages and fits the sheet
 * to the screen, in that order, because the size depends on the font and the page contents. OK
 * saves page by page and closes the sheet only when every page accepts its data. The sheet font is
 * shared by all sheets of a thread.
 */
#include "util/ui/zu_property.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_base.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_dialog_scroller.h"
#include "util/ui/zu_modal.h"
#include "util/ui/zu_res_modules.h"

namespace {

// Kept per thread: the sheet of this thread set it last.
struct SheetFont {
    QString face;
    int size = 0;
};

SheetFont& ThreadSheetFont()
{
    thread_local SheetFont font;
    return font;
}

}  // namespace

// --- page ---

ZuPropertyBase::ZuPropertyBase(UINT templateId, QWidget* parent) : QWidget(parent), templateId_(templateId)
{
    ZuDialogForms::Build(templateId, this);
}

ZuPropertyBase::~ZuPropertyBase() = default;

BOOL ZuPropertyBase::OnInitDialog()
{
    // FALSE moves data from the members to the controls, so a derived page must have its members
    // set before this runs.
    UpdateData(FALSE);
    return TRUE;
}

BOOL ZuPropertyBase::UpdateData(BOOL save) { return ExchangeData(this, save); }

CShadeButtonST* ZuPropertyBase::AddShadeButton(int id, UINT imageId)
{
    return controls_.AddShadeButton(this, id, imageId);
}

ZuBrowseDirEdit* ZuPropertyBase::AddBrowseDirEdit(int id, const QString& title)
{
    return controls_.AddBrowseDirEdit(this, id, title);
}

ZuCalcEdit* ZuPropertyBase::AddCalcEdit(int id, BOOL integerFlag)
{
    return controls_.AddCalcEdit(this, id, integerFlag);
}

// --- sheet ---

QString ZuPropertySheetBase::SheetFontFace() { return ThreadSheetFont().face; }

int ZuPropertySheetBase::SheetFontSize() { return ThreadSheetFont().size; }

ZuPropertySheetBase::ZuPropertySheetBase(UINT captionId, QWidget* parent, UINT selectPage)
    : QDialog(parent), selectPage_(selectPage)
{
    const QString caption = captionId ? ZuResModules::Instance().LoadString(int(captionId)) : QString();
    if (!caption.isEmpty()) setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("sheetTabs"));
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("sheetButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ZuPropertySheetBase::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ZuPropertySheetBase::reject);
    layout->addWidget(buttons);
    // Each new sheet reads the font again and overwrites the thread's copy, so an older sheet on
    // the same thread sees the new values too. The default size of 0 means no sheet font.
    SheetFont& font = ThreadSheetFont();
    font.face = ZuProfile::GetString(QStringLiteral("SystemEnvMgr"), QStringLiteral("PropertySheetFonNamet"),
                                     QStringLiteral("MS UI Gothic"));
    font.size = ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("PropertySheetFontSize"), 0);
}

ZuPropertySheetBase::~ZuPropertySheetBase() = default;

bool ZuPropertySheetBase::UsesSheetFont() const { return SheetFontSize() != 0 && !SheetFontFace().isEmpty(); }

void ZuPropertySheetBase::AddPage(ZuPropertyBase* page)
{
    if (!page) return;
    pages_.push_back(page);
    // The tab takes the title the page has now, and the tab widget becomes the page's parent and
    // so its owner; pages_ only refers to it.
    tabs_->addTab(page, page->windowTitle());
}

void ZuPropertySheetBase::BuildPropPageArray()
{
    if (!UsesSheetFont()) return;
    QFont font(SheetFontFace());
    font.setPointSize(SheetFontSize());
    setFont(font);
    for (ZuPropertyBase* page : pages_) page->setFont(font);
}

BOOL ZuPropertySheetBase::OnInitDialog()
{
    for (ZuPropertyBase* page : pages_) page->OnInitDialog();
    // An index past the last page is ignored and the current tab stays.
    if (selectPage_ < UINT(pages_.size())) tabs_->setCurrentIndex(int(selectPage_));
    if (sizing_ && layoutOn_) return TRUE;
    QSize size = sizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (!ZuFitTallDialog(size, ZuDialogBase::ScreenHeight(), bar)) return TRUE;
    if (!scroller_) {
        // Measured while the tabs are still laid out directly in the sheet. They then leave the
        // layout, and the scroller takes their place at index 0, above the buttons.
        const QSize content = tabs_->sizeHint();
        scroller_ = std::make_unique<ZuDialogScroller>(this);
        auto* box = static_cast<QVBoxLayout*>(layout());
        box->removeWidget(tabs_);
        scroller_->Attach(tabs_);
        box->insertWidget(0, scroller_.get());
        scroller_->SetContentSize(content.width(), content.height());
    }
    resize(size);
    return TRUE;
}

int ZuPropertySheetBase::DoModal()
{
    // Set up only once: running the same sheet again keeps its pages as they are and does not load
    // them anew.
    if (!initialised_) {
        initialised_ = true;
        BuildPropPageArray();
        OnInitDialog();
    }
    return ZuRunModal(this);
}

void ZuPropertySheetBase::accept()
{
    for (ZuPropertyBase* page : pages_) {
        // The first page that refuses is brought to the front and the sheet stays open. Pages
        // before it have already saved their data by then, and those after it have not been asked.
        if (!page->UpdateData(TRUE)) {
            tabs_->setCurrentWidget(page);
            return;
        }
    }
    QDialog::accept();
}
