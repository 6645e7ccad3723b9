#pragma once
// One thematic chart field drawn at elements: the field's chart definition
// turned into a pie or bar chart once, then per element its values set and
// the chart placed at its anchor by the element's 104-byte placement
// record (leader offsets in millimetres, alignment, frame, arrow). Sizes
// follow the output's resolution and the display scale.

#include <memory>

#include "engine/paint/box_decoration_painter.h"
#include "engine/paint/text_box_value.h"
#include "platform/gfx/gdi_types.h"

class CDC;
class QemChartDef;
class ZuBaseChart;
class ZuGdi;

class ChartSymbol {
public:
    ChartSymbol();
    ~ChartSymbol();
    ChartSymbol(const ChartSymbol&) = delete;
    ChartSymbol& operator=(const ChartSymbol&) = delete;

    // clip: device rectangle a chart must lie inside, or null.
    void Setup(const QemChartDef& def, int dpi, double sizeFactor, double ratio, double rotationDegrees,
               const RECT* clip);
    void SetValue(int index, double value);
    // 1 when a chart was drawn. dc null: only the leader is worked out.
    // A record that is not 104 bytes, or whose leader count lies outside
    // 0..4, draws nothing.
    int Draw(CDC* dc, ZuGdi* gdi, int x, int y, const TextBoxValue* record, int alignment);
    // 1 when both sides exceed 3 pixels; out gets the rectangle whenever
    // the record is valid.
    int GetRect(RECT& out, int x, int y, const TextBoxValue* record, int alignment);

    // The leader of the last drawn chart: vertex 0 on the box .. the anchor.
    int GetLeaderCount() const { return leaderCount_; }
    const POINT* GetLeader() const { return leader_; }
    ZuBaseChart* GetChart() const { return chart_.get(); }

private:
    // Device offset of leader vertex k, rotated with the view.
    POINT Offset(const TextBoxValue& r, int k) const;
    // Steps shared by Draw and GetRect: offset, size, aligned box.
    bool Place(const TextBoxValue& r, int x, int y, int alignment, RECT& box, int& w, int& h);

    std::unique_ptr<ZuBaseChart> chart_;
    BoxDecorationPainter decoration_;
    int dpi_ = 96;
    double sizeFactor_ = 1, ratio_ = 1, sin_ = 0, cos_ = 1;
    int clipOn_ = 0;
    RECT clip_{};
    POINT leader_[10]{};
    int leaderCount_ = 0;
};
