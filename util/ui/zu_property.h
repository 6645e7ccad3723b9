#pragma once
// The settings pages and the sheet that holds them: a page is a form built
// by template id with the owned control set and the data exchange of the
// dialog base; the sheet is a dialog with a tab per page, its font (and
// every page's) from SystemEnvMgr/PropertySheetFonNamet (spelt so) and
// PropertySheetFontSize, and a scroll bar when it is taller than the
// screen and not resizable with its layout on.

#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include "platform/core/value_types.h"
#include "util/ui/zu_ddx.h"
#include "util/ui/zu_dlg_controls.h"

class QTabWidget;
class ZuDialogScroller;

class ZuPropertyBase : public QWidget, public ZuDdxHost {
    Q_OBJECT
public:
    explicit ZuPropertyBase(UINT templateId, QWidget* parent = nullptr);
    ~ZuPropertyBase() override;

    virtual BOOL OnInitDialog();
    BOOL UpdateData(BOOL save = TRUE);

    CShadeButtonST* AddShadeButton(int id, UINT imageId);
    ZuBrowseDirEdit* AddBrowseDirEdit(int id, const QString& title);
    ZuCalcEdit* AddCalcEdit(int id, BOOL integerFlag);
    ZuDlgControls& Controls() { return controls_; }
    UINT GetTemplateId() const { return templateId_; }

private:
    UINT templateId_;
    ZuDlgControls controls_;
};

class ZuPropertySheetBase : public QDialog {
    Q_OBJECT
public:
    // The caption is the string of the id (from the resource modules).
    ZuPropertySheetBase(UINT captionId, QWidget* parent = nullptr, UINT selectPage = 0);
    ~ZuPropertySheetBase() override;

    void AddPage(ZuPropertyBase* page);
    int GetPageCount() const { return int(pages_.size()); }
    ZuPropertyBase* GetPage(int index) const { return pages_.at(size_t(index)); }
    QTabWidget* GetTabs() const { return tabs_; }
    // The sheet's font on the sheet and every page (when one is set).
    virtual void BuildPropPageArray();
    virtual BOOL OnInitDialog();
    BOOL CheckAutoCenter() const { return TRUE; }
    // 1 (IDOK) or 2.
    int DoModal();

    void SetSizingBorder(bool on) { sizing_ = on; }
    void EnableLayout(bool on) { layoutOn_ = on; }
    ZuDialogScroller* GetScroller() const { return scroller_.get(); }
    ZuDlgControls& Controls() { return controls_; }

    // The sheet font of this thread (face, points; 0 points: none).
    static QString SheetFontFace();
    static int SheetFontSize();
    bool UsesSheetFont() const;

    void accept() override;

private:
    QTabWidget* tabs_ = nullptr;
    std::vector<ZuPropertyBase*> pages_;
    UINT selectPage_;
    bool sizing_ = false;
    bool layoutOn_ = false;
    bool initialised_ = false;
    std::unique_ptr<ZuDialogScroller> scroller_;
    ZuDlgControls controls_;
};
