#pragma once
// The point inquiry tool: a click on the chart lists the element under it
// (points, then nodes, then arcs of the project's layers, its wide-area
// slots and its background projects; then the quick shapes' memos; last
// the polygons holding the click) in the attribute window that stays
// beside the map while the tool is active. A tide station opens the tide
// table instead.

#include <QtCore/QPointer>

#include "app/tools/attr_inq_dlg.h"
#include "app/tools/qem_track.h"

class ElmHitList;
class QemMgr;

class QemTrackAttr : public QemTrack {
public:
    static constexpr int kLevel = 1;
    static constexpr int kToolCode = 11300;
    static constexpr int kNotFoundText = 53383;
    // Two wide-area hits this much farther than the nearest are not listed.
    static constexpr double kWideAreaSlack = 8.333333333333333e-5;
    static constexpr int kWideAreaHitLimit = 10000;
    static inline const QString kPrompt = QStringLiteral("地点照会中...");
    static inline const QString kTideLayer = QStringLiteral("潮位・月出没・日出没");

    QemTrackAttr();
    ~QemTrackAttr() override;

    void Start() override;
    void End() override;
    void Suspend() override;
    void Resume() override;
    void OnEscape() override { Finish(); }
    int GetToolCode() override { return kToolCode; }
    int AllowsHoverTip() override { return 0; }
    void OnMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonDown(CKiv2View*, unsigned, const _FPOINT&) override { Finish(); }
    void OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&) override { Finish(); }
    void Draw(CKiv2View* view, const _FPOINT& point, int erase) override;

    // One click's inquiry; 1 when something was listed or shown.
    int Inquire(CKiv2View* view, const _FPOINT& point);
    // One element type in one project's layers; 1 when found.
    int SearchProject(QemMgr* project, int type, const _FPOINT& point, ElmHitList& hits, double scale,
                      bool scaleSwitch);
    int SearchWideArea(QemMgr* project, int type, const _FPOINT& point, ElmHitList& hits, double scale,
                       bool scaleSwitch);
    // The AIS target drawn nearest the click, within its symbol's reach;
    // 1 when one was listed.
    int SearchAisTargets(CKiv2View* view, const _FPOINT& point);
    // The polygons holding the point; 1 when any was listed.
    int SearchPolygons(const _FPOINT& point, double scale, bool scaleSwitch);
    static void CloseInquiryDialogs();

    CAttrInqDlg* GetDialog() const { return dialog_; }
    const InqElement& GetLastShown() const { return lastShown_; }
    int GetDialogMode() const { return dialogMode_; }

private:
    bool DialogClosed() const;
    void ShowDialog();
    void HideDialog();
    // The memo of the nearest quick polyline within the aperture; 1 shown.
    int SearchQuickShapes(const _FPOINT& point, const ElmHitList& hits);
    // Whether the display mode honours the layers' scale ranges.
    bool ScaleSwitch() const;

    QPointer<CAttrInqDlg> dialog_;
    bool hadDialog_ = false;
    int dialogMode_ = 0;
    InqElement lastShown_;
    // The world length of a pixel of the view at the last click.
    double pixelWorld_ = 0;
};
