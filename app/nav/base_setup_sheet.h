#pragma once
// The basic settings sheet "基本設定": display and operation, the
// information levels, the GPS connection (with a small serial terminal and
// a receiver search), alarms, route navigation, the information windows,
// the diagnostic logs and the tool windows. Pages write their settings as
// they are left or as OK is pressed; once one has written, Cancel and the
// close box are refused. After the sheet the running program is brought in
// line: the position source reopened, the information level, text sizes,
// bars, screenshot timer and gauge windows applied. The position source
// keeps running while the sheet is open; the GPS page borrows its serial
// port only while the page's terminal or search uses it.

#include <QtCore/QPointer>

#include "app/shell/system_env_mgr.h"
#include "util/ui/zu_property.h"

class CBaseSetupPage1;
class CBaseSetupPage2;
class CBaseSetupPage3;
class CBaseSetupPage4;
class CBaseSetupPage5;
class CBaseSetupPage6;
class CBaseSetupPage7;
class CBaseSetupPage8;
class CKiv2Doc;
class CMainFrame;
class CToolDialogBar1;
class QemMgr;

class CBaseSetupSheet : public ZuPropertySheetBase {
    Q_OBJECT
public:
    // What the sheet reads from and brings in line afterwards; each may be
    // null. By default the main frame, its active document and GPS bar.
    struct Targets {
        CKiv2Doc* doc = nullptr;
        CToolDialogBar1* gpsBar = nullptr;
        CMainFrame* frame = nullptr;
    };
    static Targets DefaultTargets();

    explicit CBaseSetupSheet(QWidget* parent = nullptr, UINT selectPage = 0);
    CBaseSetupSheet(const Targets& targets, QWidget* parent = nullptr, UINT selectPage = 0);
    ~CBaseSetupSheet() override;

    BOOL OnInitDialog() override;
    // Runs the sheet and applies what changed: 1 (OK) or 2.
    int DoModal();

    void MarkChanged();
    int IsChanged() const { return changed_; }

    CBaseSetupPage1& Page1() const { return *page1_; }
    CBaseSetupPage2& Page2() const { return *page2_; }
    CBaseSetupPage3& Page3() const { return *page3_; }
    CBaseSetupPage4& Page4() const { return *page4_; }
    CBaseSetupPage5& Page5() const { return *page5_; }
    CBaseSetupPage6& Page6() const { return *page6_; }
    CBaseSetupPage7& Page7() const { return *page7_; }
    CBaseSetupPage8& Page8() const { return *page8_; }
    const Targets& GetTargets() const { return targets_; }
    // The chart project of the document, or null.
    QemMgr* ChartProject() const;

    // OK validates the page shown (the others were validated as they were
    // left); Cancel, Escape and the close box are refused once settings
    // were written, and Escape stops a running receiver search first.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void OnTabChanged(int index);
    void ApplyAfterRun(int result, bool sourceWasOpen);

    Targets targets_;
    CBaseSetupPage1* page1_ = nullptr;
    CBaseSetupPage2* page2_ = nullptr;
    CBaseSetupPage3* page3_ = nullptr;
    CBaseSetupPage4* page4_ = nullptr;
    CBaseSetupPage5* page5_ = nullptr;
    CBaseSetupPage6* page6_ = nullptr;
    CBaseSetupPage7* page7_ = nullptr;
    CBaseSetupPage8* page8_ = nullptr;
    int changed_ = 0;
    int current_ = -1;
    bool switching_ = false;
    bool moved_ = false;
    // The position source's settings when the sheet opened.
    QString sourceSettings_;
};
