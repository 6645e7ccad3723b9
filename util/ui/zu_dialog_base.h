#pragma once
// The base of the application's dialogs: a form built by template id
// (zu_dialog_forms.h) into the dialog's body, a placement memory in a
// settings section of its own, a scroll bar for a fixed-size dialog taller
// than the screen, a minimum size for a resizable one, anchors that move
// and stretch controls as the dialog grows, the owned control set, and the
// data exchange of its fields.
//
// Modal runs go through DoModal (open() and a local loop). No message from
// outside the program can close the dialogs: OnCancelDialogs is only for
// the program's own use.

#include <memory>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include "platform/core/value_types.h"
#include "util/ui/zu_ddx.h"
#include "util/ui/zu_dlg_controls.h"
#include "util/ui/zu_window_pos.h"

class ZuDialogScroller;

// Anchor kinds: which directions a control moves or stretches in.
constexpr int kAnchorNone = 0;
constexpr int kAnchorHorz = 1;
constexpr int kAnchorVert = 2;
constexpr int kAnchorBoth = 3;

// Controls placed by hand on a body, moved and stretched by percentages of
// how much the body grew since the anchors were set.
class ZuAnchorLayout {
public:
    void SetOrigin(QSize bodySize) { origin_ = bodySize; }
    bool Add(QWidget* control, int moveKind, int sizeKind, int moveX, int moveY, int sizeX, int sizeY);
    void Apply(QSize bodySize) const;
    int GetCount() const { return int(anchors_.size()); }

private:
    struct Anchor {
        QPointer<QWidget> control;
        QRect start;
        int moveKind, sizeKind, moveX, moveY, sizeX, sizeY;
    };
    QSize origin_;
    std::vector<Anchor> anchors_;
};

class ZuDialogBase : public QDialog, public ZuDdxHost {
    Q_OBJECT
public:
    explicit ZuDialogBase(UINT templateId, QWidget* parent = nullptr);
    ~ZuDialogBase() override;

    // 1 (IDOK) or 2 (IDCANCEL).
    int DoModal();
    // Modeless: initialised and shown.
    BOOL Create(UINT templateId, QWidget* parent = nullptr);
    virtual BOOL OnInitDialog();
    // Save (TRUE) or load the fields; FALSE when the exchange failed.
    BOOL UpdateData(BOOL save = TRUE);
    virtual void OnOK();
    virtual void OnCancel();
    // wParam 1 cancels the dialog; 0 otherwise.
    intptr_t OnCancelDialogs(uintptr_t wParam);

    // Mode 1 position, 2 position, size and maximised state.
    void SetPlacementSection(int mode, const QString& section);
    // Tool windows: only the top-left corner in the section (XPos, YPos;
    // with `zoom` the minimised state in Zoom, zu_window_pos.h), restored
    // on first showing when it lies on the area, saved when the dialog
    // ends. The placement mode stays 0.
    void SetPlacementSection(const QString& section, ZuPosArea area, bool zoom);
    // EnableResize (default 1) of the section: the dialog gets a sizing
    // border and its anchors work.
    BOOL EnableResizeFromSection(const QString& section);
    // The kit's answer: 1 registered, 0 otherwise.
    int AddAnchor(int id, int moveKind, int sizeKind, int moveX, int moveY, int sizeX, int sizeY);
    void SetDialogIcon(UINT iconId);
    void SetScrollContentSize(int width, int height);
    BOOL CheckAutoCenter() const { return placementMode_ == 1 || placementMode_ == 2 ? TRUE : FALSE; }
    // Whether the dialog has a sizing border.
    void SetSizingBorder(bool on);
    bool HasSizingBorder() const { return sizing_; }

    CShadeButtonST* AddShadeButton(int id, UINT imageId);
    ZuBrowseFileEdit* AddBrowseFileEdit(int id, const QString& filter, const QString& title, BOOL openFlag);
    ZuCalcEdit* AddCalcEdit(int id, BOOL integerFlag);
    ZuColorButton* AddColorButton(int id, BOOL other, COLORREF automatic);
    ZuStaticText* AddStaticText(int id, double fontScale, COLORREF textColor);

    // The form's body (the controls' parent) and the template's size.
    QWidget* Body() const { return body_; }
    QSize GetTemplateSize() const { return templateSize_; }
    UINT GetTemplateId() const { return templateId_; }
    ZuDlgControls& Controls() { return controls_; }
    ZuDialogScroller* GetScroller() const { return scroller_.get(); }
    const QString& GetPlacementSection() const { return section_; }
    int GetPlacementMode() const { return placementMode_; }
    bool IsLayoutEnabled() const { return layoutOn_; }
    // The screen height the too-tall rule measures against (tests set it).
    static void SetScreenHeightForTests(int height);
    static int ScreenHeight();

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Writes the placement once per showing (done and the destructor call
    // it too); for dialogs that save it earlier as they go away.
    void SavePlacement();

private:
    void Initialise();
    // The command buttons end the dialog as the framework's do: IDOK (1)
    // through OnOK, IDCANCEL (2) through OnCancel.
    void ConnectCommandButtons();
    void RestorePlacement();

    UINT templateId_;
    QWidget* body_ = nullptr;
    QSize templateSize_;
    QString section_;
    int placementMode_ = 0;
    bool cornerOnly_ = false;
    bool cornerZoom_ = false;
    ZuPosArea cornerArea_ = ZuPosArea::kPrimaryScreen;
    bool sizing_ = false;
    bool layoutOn_ = false;
    bool initialised_ = false;
    bool saved_ = false;
    ZuAnchorLayout anchors_;
    std::unique_ptr<ZuDialogScroller> scroller_;
    ZuDlgControls controls_;
};

// The too-tall rule: a fixed-size dialog taller than the screen less 64
// pixels becomes the screen less 128 pixels high and wider by the scroll
// bar and 6 pixels. False (size untouched) when it fits.
bool ZuFitTallDialog(QSize& size, int screenHeight, int scrollBarWidth);
