#pragma once
// The distance measuring tool: a polyline clicked on the chart with a
// rubber band from the pointer back through every point, optional ticks
// along the leg being drawn, and the read-out window with the leg, the
// total and the turning angle at the last point. A right click ends one
// measurement; Esc takes back the last point.

#include <QtCore/QPointer>
#include <vector>

#include "app/tools/qem_track.h"
#include "util/ui/zu_dialog_base.h"

class QPainter;
class QLineEdit;

// The ruler rule of both measuring tools: for a length of `value` units
// (at least 1) with room for `room` ticks 24 pixels apart, the tick step
// in those units and every how many ticks one is long; false for none.
bool RulerStep(double value, int room, double& step, int& period);

// The read-out window of the measuring tool (modeless).
class CMeasureMsgDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1009;
    static constexpr int kLabel0 = 2751, kValue0 = 2101, kCopy = 2301;
    static inline const QString kSection = QStringLiteral("MeasureMsgDlg");

    explicit CMeasureMsgDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void SetRowLabel(int row, const QString& text);
    void SetRowValue(int row, const QString& text);
    QString RowValue(int row) const;
    // The visible values in row order, tabs between, CR LF at the end.
    QString CopyText() const;
    void OnCopy();
    // The tool that is ending takes the window down without a cancel.
    void SetEnding() { ending_ = true; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* Value(int row) const;
    bool placed_ = false;
    bool ending_ = false;
};

class QemTrackRangeOp : public QemTrackMiddleAsLeft {
public:
    static constexpr int kToolCode = 12000;
    static constexpr int kSnapFlags = 0xB009;
    static inline const QString kSection = QStringLiteral("QemTrackRange");

    struct Measurement {
        double total = 0;
        double leg = 0;
        double angle = 0;  // radians in [0, 2 pi)
        bool hasAngle = false;
        // The current leg's bearing in degrees clockwise from north: true
        // (geodesic) in a geographic frame, else from the frame's y axis.
        double bearing = 0;
        bool hasBearing = false;
    };

    QemTrackRangeOp();
    ~QemTrackRangeOp() override;

    void Start() override;
    void End() override;
    void Resume() override;
    void OnEscape() override;
    int GetToolCode() override { return kToolCode; }
    int AllowsHoverTip() override { return 0; }
    void OnMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void Draw(CKiv2View* view, const _FPOINT& point, int erase) override;

    Measurement Measure(const _FPOINT& cursor);
    // Ticks along one leg (client pixels) of `length` units.
    void DrawTicks(CKiv2View* view, QPainter* painter, double xa, double ya, double xb, double yb,
                   double length);
    void EndMeasurement();
    CMeasureMsgDlg* GetReadout() const { return readout; }

    // The process-wide settings the last construction read.
    static int RubberWidth();
    static int TickOn();

    std::vector<_FPOINT> points;
    QPointer<CMeasureMsgDlg> readout;

private:
    void ShowRows(const _FPOINT& cursor);
    bool hadReadout_ = false;
};
