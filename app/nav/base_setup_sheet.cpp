#include "app/nav/base_setup_sheet.h"

#include <QtGui/QBitmap>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "app/nav/base_setup_gps_page.h"
#include "app/nav/base_setup_pages.h"
#include "app/shell/base_setup_page8.h"
#include "app/shell/gps_sources.h"
#include "app/shell/index_map.h"
#include "app/shell/info_level_project.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_modal.h"
#include "util/ui/zu_res_modules.h"

namespace {

QDialogButtonBox* Buttons(const QWidget* sheet)
{
    return sheet->findChild<QDialogButtonBox*>(QStringLiteral("sheetButtons"));
}

QPushButton* CancelButton(const QWidget* sheet)
{
    QDialogButtonBox* box = Buttons(sheet);
    return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
}

void SetButtonImage(QPushButton* button, int bitmapId)
{
    if (!button) return;
    const QImage image = ZuResModules::Instance().LoadBitmap(bitmapId, ZuResModules::kScaleToScreen);
    if (image.isNull()) return;
    QPixmap pixmap = QPixmap::fromImage(image);
    // The bitmaps' grey is their background.
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(0xC0, 0xC0, 0xC0), Qt::MaskOutColor)));
    button->setIcon(pixmap);
}

}  // namespace

CBaseSetupSheet::Targets CBaseSetupSheet::DefaultTargets()
{
    Targets t;
    t.frame = ::GetMainFrame();
    t.doc = t.frame ? t.frame->GetActiveDocument() : nullptr;
    t.gpsBar = t.doc ? t.doc->GpsBar() : (t.frame ? t.frame->GetToolDialogBar1() : nullptr);
    return t;
}

CBaseSetupSheet::CBaseSetupSheet(QWidget* parent, UINT selectPage)
    : CBaseSetupSheet(DefaultTargets(), parent, selectPage)
{
}

CBaseSetupSheet::CBaseSetupSheet(const Targets& targets, QWidget* parent, UINT selectPage)
    : ZuPropertySheetBase(0, parent, selectPage), targets_(targets)
{
    Build();
}

CBaseSetupSheet::~CBaseSetupSheet() = default;

void CBaseSetupSheet::Build()
{
    // Created in class order, shown in the tab order of the sheet.
    page1_ = new CBaseSetupPage1;
    page2_ = new CBaseSetupPage2;
    page3_ = new CBaseSetupPage3;
    page4_ = new CBaseSetupPage4;
    page5_ = new CBaseSetupPage5;
    page6_ = new CBaseSetupPage6;
    page7_ = new CBaseSetupPage7;
    page8_ = new CBaseSetupPage8;
    for (BaseSetupPage* page :
         std::initializer_list<BaseSetupPage*>{page1_, page2_, page3_, page4_, page5_, page6_, page7_})
        page->SetSheet(this);
    page8_->SetChangedHandler([this] { MarkChanged(); });
    GpsSources* sources = targets_.gpsBar ? targets_.gpsBar->GetSources() : nullptr;
    page3_->SetLocationOffered(sources && sources->MakeLocationSource() != nullptr);
    AddPage(page1_);
    AddPage(page2_);
    AddPage(page3_);
    AddPage(page4_);
    AddPage(page5_);
    AddPage(page7_);
    AddPage(page6_);
    AddPage(page8_);
    connect(GetTabs(), &QTabWidget::currentChanged, this, &CBaseSetupSheet::OnTabChanged);
}

QemMgr* CBaseSetupSheet::ChartProject() const { return targets_.doc ? targets_.doc->GetQemMgr() : nullptr; }

BOOL CBaseSetupSheet::OnInitDialog()
{
    // Every tab in sight: the sheet is as wide as its eight tabs.
    GetTabs()->setUsesScrollButtons(false);
    ZuPropertySheetBase::OnInitDialog();
    setWindowTitle(QStringLiteral("基本設定"));
    if (QDialogButtonBox* box = Buttons(this)) {
        SetButtonImage(box->button(QDialogButtonBox::Ok), 3003);
        SetButtonImage(box->button(QDialogButtonBox::Cancel), 3004);
        if (QPushButton* help = box->button(QDialogButtonBox::Help)) help->hide();
    }
    current_ = GetTabs()->currentIndex();
    return TRUE;
}

void CBaseSetupSheet::OnTabChanged(int index)
{
    if (switching_) return;
    // The page left is validated; one that refuses keeps the user there.
    if (current_ >= 0 && current_ != index && current_ < GetPageCount() &&
        !GetPage(current_)->UpdateData(TRUE)) {
        switching_ = true;
        GetTabs()->setCurrentIndex(current_);
        switching_ = false;
        return;
    }
    // The terminal runs while its page is shown: the port goes back to the
    // position source when the page is left.
    if (current_ >= 0 && current_ < GetPageCount() && GetPage(current_) == page3_ && index != current_) {
        if (page3_->IsSearching()) page3_->OnPortSearch();
        page3_->ReleasePort();
    }
    current_ = index;
}

void CBaseSetupSheet::MarkChanged()
{
    changed_ = 1;
    if (QPushButton* cancel = CancelButton(this)) cancel->setEnabled(false);
}

void CBaseSetupSheet::accept()
{
    const int index = GetTabs()->currentIndex();
    if (index >= 0 && index < GetPageCount() && !GetPage(index)->UpdateData(TRUE)) return;
    QDialog::accept();
}

void CBaseSetupSheet::reject()
{
    // Written settings cannot be taken back: only OK leaves the sheet.
    if (changed_) return;
    QDialog::reject();
}

void CBaseSetupSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && page3_->IsSearching()) {
        page3_->OnPortSearch();
        event->accept();
        return;
    }
    ZuPropertySheetBase::keyPressEvent(event);
}

void CBaseSetupSheet::closeEvent(QCloseEvent* event)
{
    if (changed_) {
        event->ignore();
        return;
    }
    ZuPropertySheetBase::closeEvent(event);
}

void CBaseSetupSheet::showEvent(QShowEvent* event)
{
    ZuPropertySheetBase::showEvent(event);
    if (moved_) return;
    moved_ = true;
    // The sheet's top right corner on the map view's.
    CKiv2View* view = targets_.doc ? targets_.doc->GetView() : nullptr;
    if (!view || !view->isVisible()) return;
    const QPoint corner = view->mapToGlobal(QPoint(view->width(), 0));
    move(corner.x() - frameGeometry().width(), corner.y());
}

namespace {

// What the position source is opened with, as the GPS bar reads it.
QString SourceSettings()
{
    const QString gps = QStringLiteral("GpsMonitor");
    const int port = ZuProfile::GetInt(gps, QStringLiteral("Port"), 1);
    const int values[] = {port,
                          ZuProfile::GetInt(gps, QStringLiteral("BaudRate"), 4800),
                          ZuProfile::GetInt(gps, QStringLiteral("Bits"), 8),
                          ZuProfile::GetInt(gps, QStringLiteral("Parity"), 0),
                          ZuProfile::GetInt(gps, QStringLiteral("Stop"), 0),
                          ZuProfile::GetInt(QStringLiteral("GPS"), QStringLiteral("Garmin"), 0) > 0,
                          ZuProfile::GetInt(QStringLiteral("GPS"), QStringLiteral("LocationAPI"), 0) > 0};
    QString text;
    for (const int v : values) text += QString::number(v) + u' ';
    return text +
           ZuProfile::GetString(QStringLiteral("SerialPort"), QStringLiteral("COM%1").arg(port), QString());
}

}  // namespace

int CBaseSetupSheet::DoModal()
{
    // The position source runs on while the sheet is open (a sailor may
    // read its pages for minutes): the GPS page borrows the serial port
    // only while its terminal or search uses it. A running simulator keeps
    // running.
    CToolDialogBar1* bar = targets_.gpsBar;
    const bool sourceWasOpen = bar && bar->IsSourceOpen();
    sourceSettings_ = SourceSettings();
    QPointer<CToolDialogBar1> lender(bar);
    page3_->SetPortLender([lender](bool lent) {
        if (lender) lender->LendPort(lent);
    });
    // What each level shows now, as the chart applies it.
    auto& rows = page2_->GetSlots();
    for (int level = 0; level < SystemEnvMgr::kSlotLevels; ++level)
        for (int item = 0; item < SystemEnvMgr::kSlotItems; ++item)
            rows[size_t(level)][size_t(item)] =
                SystemEnvMgr::GetSlot(level, item, SystemEnvMgr::SlotApplyDefault(item));
    const int result = ZuPropertySheetBase::DoModal();
    ApplyAfterRun(result, sourceWasOpen);
    return result;
}

void CBaseSetupSheet::ApplyAfterRun(int result, bool sourceWasOpen)
{
    CKiv2Doc* doc = targets_.doc;
    CToolDialogBar1* bar = targets_.gpsBar;
    // New settings of the source open it afresh (below); the port given
    // back needs no opening of its own then.
    const bool reopen = bar && sourceWasOpen && SourceSettings() != sourceSettings_;
    if (reopen) page3_->SetPortLender(nullptr);
    if (page3_->IsSearching()) page3_->OnPortSearch();
    page3_->ReleasePort();
    page3_->SetPortLender(nullptr);
    if (result == kIdOk) {
        const auto& rows = page2_->GetSlots();
        for (int level = 0; level < SystemEnvMgr::kSlotLevels; ++level)
            SystemEnvMgr::SetSlots(level, rows[size_t(level)]);
        if (doc && doc->GetQemMgr()) {
            QemInfoLevelProject project(doc->GetQemMgr());
            SystemEnvMgr::ApplySlots(project, std::clamp(doc->GetInfoLevel(), 1, 3) - 1);
            doc->RefreshView(0);
        }
    }
    if (reopen) bar->OpenPositionSource();
    if (changed_) {
        if (targets_.frame) targets_.frame->RestartScreenshotTimer();
        if (doc) {
            doc->ApplyInfoLevel(0, {});
            doc->ApplyFontSize(SystemEnvMgr::GetFontSize());
        }
        if (targets_.frame) targets_.frame->ShowBarsForMode(false);
        // The index map lays out again at its factor.
        if (IndexMapBar* index = targets_.frame ? targets_.frame->GetIndexMapBar() : nullptr)
            if (doc && doc->GetView()) index->OnViewChanged(doc->GetView());
        if (doc) doc->RefreshView(0);
    }
    if (bar) bar->SyncInfoWindows();
}
