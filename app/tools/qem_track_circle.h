#pragma once
// The range circle tool: from a centre (a click, or the own ship) to the
// pointer, a circle with a ring of bearing ticks, the radius with its
// distance ruler and a label of the radius and bearing. A second click,
// or the release of a long press, keeps the circle in the document.

#include <memory>
#include <vector>

#include "app/shell/kiv2_qem_paint.h"
#include "app/tools/qem_track.h"

class QPainter;
class ZuTipWindow;

// Where the tool keeps its circles and finds the own ship: the active
// document and its GPS monitor bar unless a test installs another.
class RangeCircleSite {
public:
    virtual ~RangeCircleSite() = default;
    // The document's range circles in the order they were made; null
    // without a document.
    virtual std::vector<BearingLine>* Circles();
    virtual void RefreshView();
    // The own ship's position while the monitor bar shows a fix.
    virtual bool ShipFix(_FPOINT& out);
};
RangeCircleSite& GetRangeCircleSite();
// Null puts the document's site back.
void SetRangeCircleSite(RangeCircleSite* site);

class QemTrackCircle : public QemTrackMiddleAsLeft {
public:
    // What the user does next; Shift snaps a click to the chart's nearest
    // feature (a light, a point of a coast), as in the distance tool. Short
    // enough to be read whole in the status bar of a window 900 wide.
    static inline const QString kCentrePrompt =
        QStringLiteral("VRM/EBL  中心点を指定（Shift+クリック：灯台に吸着）  右（終了）");
    static inline const QString kEdgePrompt =
        QStringLiteral("VRM/EBL  距離・方位点を指定（Shift+クリック：灯台に吸着）  右（終了）");
    static constexpr int kToolCode = 12000;

    QemTrackCircle();
    ~QemTrackCircle() override;

    void Start() override;
    void End() override;
    void Resume() override;
    void Cancel() override;
    void OnEscape() override;
    int GetToolCode() override { return kToolCode; }
    int AllowsHoverTip() override { return 0; }
    void OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnLButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&) override { Finish(); }
    void Draw(CKiv2View* view, const _FPOINT& point, int erase) override;

    void ShowLabel(CKiv2View* view, int x, int y, const QString& text);
    void HideLabel();
    const ZuTipWindow* GetLabel() const { return label.get(); }
    // Metres from the centre and the bearing (degrees) of the point.
    bool RadiusAndBearing(const _FPOINT& point, double& metres, double& bearing);
    // The label's text for a radius and bearing.
    static QString LabelText(double metres, double bearing);
    static int RubberWidth();

    _FPOINT centre;
    std::unique_ptr<ZuTipWindow> label;
};

// The ruler along a pixel segment of a radius of `thousandths` of a
// nautical mile: ticks at round fractions, every period-th one long.
// Outside paints (null painter) the covered region is returned.
QRegion DrawRangeRuler(QPainter* painter, double x0, double y0, double x1, double y1, double thousandths);
