#include "util/ui/zu_dialog_base.h"

#include <algorithm>

#include <QtGui/QGuiApplication>
#include <QtGui/QShowEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_dialog_scroller.h"
#include "util/ui/zu_modal.h"
#include "util/ui/zu_placement.h"
#include "util/ui/zu_res_modules.h"

namespace {

int& ScreenHeightOverride()
{
    static int height = 0;
    return height;
}

}  // namespace

int ZuDialogBase::ScreenHeight()
{
    if (ScreenHeightOverride() > 0) return ScreenHeightOverride();
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

namespace {

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

std::vector<RECT> Monitors()
{
    std::vector<RECT> list;
    for (const QScreen* s : QGuiApplication::screens()) list.push_back(ToRect(s->geometry()));
    return list;
}

const QWidget* MainWindow()
{
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<const QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

bool ZuFitTallDialog(QSize& size, int screenHeight, int scrollBarWidth)
{
    if (size.height() <= screenHeight - 64) return false;
    size = QSize(size.width() + scrollBarWidth + 6, screenHeight - 128);
    return true;
}

// --- anchors ---

bool ZuAnchorLayout::Add(QWidget* control, int moveKind, int sizeKind, int moveX, int moveY, int sizeX,
                         int sizeY)
{
    if (!control) return false;
    anchors_.push_back({control, control->geometry(), moveKind, sizeKind, moveX, moveY, sizeX, sizeY});
    return true;
}

void ZuAnchorLayout::Apply(QSize bodySize) const
{
    const int dx = bodySize.width() - origin_.width();
    const int dy = bodySize.height() - origin_.height();
    for (const Anchor& a : anchors_) {
        if (!a.control) continue;
        QRect r = a.start;
        if (a.moveKind & kAnchorHorz) r.translate(dx * a.moveX / 100, 0);
        if (a.moveKind & kAnchorVert) r.translate(0, dy * a.moveY / 100);
        if (a.sizeKind & kAnchorHorz) r.setWidth(std::max(0, r.width() + dx * a.sizeX / 100));
        if (a.sizeKind & kAnchorVert) r.setHeight(std::max(0, r.height() + dy * a.sizeY / 100));
        a.control->setGeometry(r);
    }
}

// --- the dialog ---

void ZuDialogBase::SetScreenHeightForTests(int height) { ScreenHeightOverride() = height; }

ZuDialogBase::ZuDialogBase(UINT templateId, QWidget* parent) : QDialog(parent), templateId_(templateId)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("dialogBody"));
    layout->addWidget(body_);
    ZuDialogForms::Build(templateId, body_);
    // The form's own size is the template's: what its layout asks for, or
    // the reach of controls placed by hand. (Controls made without a parent
    // and put in a layout keep a window's default 640 x 480 until the layout
    // runs, so their rectangles say nothing yet.)
    QSize size = body_->minimumSize().expandedTo(body_->layout() ? body_->sizeHint() : QSize());
    const QRect kids = body_->childrenRect();
    if (!body_->layout() && kids.isValid())
        size = size.expandedTo(QSize(kids.right() + 1 + kids.left(), kids.bottom() + 1 + kids.top()));
    templateSize_ = size;
    body_->setMinimumSize(templateSize_);
}

ZuDialogBase::~ZuDialogBase()
{
    if (isVisible()) SavePlacement();
}

void ZuDialogBase::Initialise()
{
    if (initialised_) return;
    initialised_ = true;
    OnInitDialog();
    // After OnInitDialog, which may have put shaded buttons in their place.
    ConnectCommandButtons();
}

void ZuDialogBase::ConnectCommandButtons()
{
    if (auto* ok = qobject_cast<QAbstractButton*>(GetDlgItem(this, 1)))
        connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    // Enter is OK unless the form made another button the default: without
    // one, Qt would make the first push button after the focus the default,
    // such as a list button beside an edit.
    if (auto* ok = qobject_cast<QPushButton*>(GetDlgItem(this, 1))) {
        const QList<QPushButton*> buttons = findChildren<QPushButton*>();
        if (std::none_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); }))
            ok->setDefault(true);
    }
    if (auto* cancel = qobject_cast<QAbstractButton*>(GetDlgItem(this, 2)))
        connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

int ZuDialogBase::DoModal()
{
    Initialise();
    return ZuRunModal(this);
}

BOOL ZuDialogBase::Create(UINT /*templateId*/, QWidget* parent)
{
    if (parent) setParent(parent, windowFlags());
    Initialise();
    show();
    // The window the user opened takes the keys (Escape closes it), also
    // where no window manager gives it the focus.
    raise();
    activateWindow();
    return TRUE;
}

BOOL ZuDialogBase::OnInitDialog()
{
    UpdateData(FALSE);
    if (sizing_) {
        anchors_.SetOrigin(templateSize_);
        return TRUE;
    }
    QSize size = sizeHint().expandedTo(templateSize_);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (ZuFitTallDialog(size, ScreenHeight(), bar))
        SetScrollContentSize(templateSize_.width(), templateSize_.height());
    setFixedSize(size);
    return TRUE;
}

BOOL ZuDialogBase::UpdateData(BOOL save) { return ExchangeData(this, save); }

void ZuDialogBase::OnOK()
{
    if (UpdateData(TRUE)) QDialog::accept();
}

void ZuDialogBase::OnCancel() { QDialog::reject(); }

intptr_t ZuDialogBase::OnCancelDialogs(uintptr_t wParam)
{
    if (wParam == 1) OnCancel();
    return 0;
}

void ZuDialogBase::SetPlacementSection(int mode, const QString& section)
{
    placementMode_ = mode;
    section_ = section;
    cornerOnly_ = false;
}

void ZuDialogBase::SetPlacementSection(const QString& section, ZuPosArea area, bool zoom)
{
    placementMode_ = 0;
    section_ = section;
    cornerOnly_ = true;
    cornerArea_ = area;
    cornerZoom_ = zoom;
}

BOOL ZuDialogBase::EnableResizeFromSection(const QString& section)
{
    if (ZuProfile::GetInt(section, QStringLiteral("EnableResize"), 1) == 0) return FALSE;
    layoutOn_ = true;
    SetSizingBorder(true);
    return TRUE;
}

void ZuDialogBase::SetSizingBorder(bool on)
{
    sizing_ = on;
    setSizeGripEnabled(on);
}

int ZuDialogBase::AddAnchor(int id, int moveKind, int sizeKind, int moveX, int moveY, int sizeX, int sizeY)
{
    QWidget* control = GetDlgItem(this, id);
    if (!control || !layoutOn_) return 0;
    anchors_.SetOrigin(templateSize_);
    return anchors_.Add(control, moveKind, sizeKind, moveX, moveY, sizeX, sizeY) ? 1 : 0;
}

void ZuDialogBase::SetDialogIcon(UINT iconId)
{
    setWindowIcon(ZuResModules::Instance().LoadIcon(int(iconId)));
}

void ZuDialogBase::SetScrollContentSize(int width, int height)
{
    if (!scroller_) {
        scroller_ = std::make_unique<ZuDialogScroller>(this);
        layout()->removeWidget(body_);
        scroller_->Attach(body_);
        layout()->addWidget(scroller_.get());
    }
    scroller_->SetContentSize(width, height);
}

void ZuDialogBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (layoutOn_ && !scroller_) anchors_.Apply(body_->size().expandedTo(templateSize_));
}

void ZuDialogBase::showEvent(QShowEvent* event)
{
    Initialise();
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    saved_ = false;
    if (scroller_) scroller_->Attach(body_);
    RestorePlacement();
}

void ZuDialogBase::RestorePlacement()
{
    if (cornerOnly_) {
        if (!section_.isEmpty()) ZuRestoreWindowPos(this, section_, cornerArea_, cornerZoom_);
        return;
    }
    if (section_.isEmpty() || (placementMode_ != 1 && placementMode_ != 2)) return;
    const int sel =
        ZuProfile::GetInt(section_, QStringLiteral("DlgPosMode"),
                          ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DlgPosMode"), 0));
    ZuSavedPlacement s;
    s.x = ZuProfile::GetInt(section_, QStringLiteral("XPos"), -1);
    s.y = ZuProfile::GetInt(section_, QStringLiteral("YPos"), -1);
    s.width = ZuProfile::GetInt(section_, QStringLiteral("XSize"), -1);
    s.height = ZuProfile::GetInt(section_, QStringLiteral("YSize"), -1);
    s.zoom = ZuProfile::GetInt(section_, QStringLiteral("Zoom"), 0);
    const QWidget* main = MainWindow();
    RECT mainRect;
    if (main && main != this) mainRect = ToRect(main->frameGeometry());
    const ZuPlacementDecision d = ZuDecidePlacement(placementMode_, s, ToRect(frameGeometry()), Monitors(),
                                                    sel, main && main != this ? &mainRect : nullptr);
    if (d.apply) {
        move(d.rect.left, d.rect.top);
        if (placementMode_ == 2) {
            const QSize frameExtra = frameGeometry().size() - size();
            const QSize wanted(d.rect.right - d.rect.left - frameExtra.width(),
                               d.rect.bottom - d.rect.top - frameExtra.height());
            resize(wanted.expandedTo(minimumSize()).boundedTo(maximumSize()));
        }
        const QRect now = frameGeometry();
        ZuProfile::WriteInt(section_, QStringLiteral("XPos"), now.x());
        ZuProfile::WriteInt(section_, QStringLiteral("YPos"), now.y());
        if (placementMode_ == 2) {
            ZuProfile::WriteInt(section_, QStringLiteral("XSize"), now.width());
            ZuProfile::WriteInt(section_, QStringLiteral("YSize"), now.height());
        }
    }
    if (placementMode_ == 2 && d.maximise) setWindowState(windowState() | Qt::WindowMaximized);
}

void ZuDialogBase::SavePlacement()
{
    if (saved_) return;
    saved_ = true;
    if (scroller_) scroller_->Detach();
    if (cornerOnly_) {
        if (!section_.isEmpty()) ZuSaveWindowPos(this, section_, cornerZoom_);
        return;
    }
    if (section_.isEmpty() || (placementMode_ != 1 && placementMode_ != 2) || isMinimized()) return;
    if (isMaximized()) {
        ZuProfile::WriteInt(section_, QStringLiteral("Zoom"), 1);
        return;
    }
    const QRect r = frameGeometry();
    ZuProfile::WriteInt(section_, QStringLiteral("XPos"), r.x());
    ZuProfile::WriteInt(section_, QStringLiteral("YPos"), r.y());
    if (placementMode_ == 2) {
        ZuProfile::WriteInt(section_, QStringLiteral("XSize"), r.width());
        ZuProfile::WriteInt(section_, QStringLiteral("YSize"), r.height());
        ZuProfile::WriteInt(section_, QStringLiteral("Zoom"), 0);
    }
}

void ZuDialogBase::done(int result)
{
    SavePlacement();
    QDialog::done(result);
}

CShadeButtonST* ZuDialogBase::AddShadeButton(int id, UINT imageId)
{
    return controls_.AddShadeButton(this, id, imageId);
}

ZuBrowseFileEdit* ZuDialogBase::AddBrowseFileEdit(int id, const QString& filter, const QString& title,
                                                  BOOL openFlag)
{
    return controls_.AddBrowseFileEdit(this, id, filter, title, openFlag);
}

ZuCalcEdit* ZuDialogBase::AddCalcEdit(int id, BOOL integerFlag)
{
    return controls_.AddCalcEdit(this, id, integerFlag);
}

ZuColorButton* ZuDialogBase::AddColorButton(int id, BOOL other, COLORREF automatic)
{
    return controls_.AddColorButton(this, id, other, automatic);
}

ZuStaticText* ZuDialogBase::AddStaticText(int id, double fontScale, COLORREF textColor)
{
    return controls_.AddStaticText(this, id, fontScale, textColor);
}
