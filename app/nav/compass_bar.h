#pragma once
// The compass rose of the map view: the chart project's point pattern 321
// (a vector symbol), turned to the view's heading and fitted into the
// square at the top right of the map, laid over the chart last. With
// anti-aliased drawing on, the rose is laid over at opacity 220 of 255 and
// its white parts let the chart show through; without it the square is
// copied opaque.
//
// The view keeps the compass as its `::CompassBar` (the interface it
// paints through); this is the navigation subsystem's rose behind it.

#include "app/shell/view_document.h"
#include "util/gfx/style_records.h"

class CKiv2View;
class QemMgr;

namespace nav {

class CompassBar final : public ::CompassBar {
public:
    // ID of the rose among the system palette's point patterns.
    static constexpr int kSymbolId = 321;
    static constexpr int kOpacity = 220;
    static constexpr COLORREF kTransparent = 0xFFFFFF;
    // Part of the limiting side of the square the rose fills.
    static constexpr double kFill = 0.95;

    CompassBar() = default;
    ~CompassBar() override;
    CompassBar(const CompassBar&) = delete;
    CompassBar& operator=(const CompassBar&) = delete;

    // Keeps the view and loads the rose from its chart project.
    void AttachView(CKiv2View* view);
    // Copies pattern 321 of the project's system palette; keeps the
    // previous rose when the project has none.
    void LoadSymbol(QemMgr* project);
    void SetHeading(double degrees) override { heading_ = degrees; }
    // Draws the rose into the rectangle of the device context.
    void Draw(CDC* dc, const RECT& rect, int dpi) override;

    // The view's name for AttachView.
    void SetView(CKiv2View* view) override { AttachView(view); }

    CKiv2View* GetView() const { return view_; }
    double GetHeading() const { return heading_; }
    const PntPat& GetSymbol() const { return symbol_; }
    // The size (mm) that fits a symbol frame of dx x dy into w x h pixels.
    static double FitSize(double dx, double dy, double w, double h, int dpi);

private:
    CKiv2View* view_ = nullptr;
    double heading_ = 0;
    PntPat symbol_;
};

}  // namespace nav
