#pragma once
// The project's wide-area vector slots as the painter and the chart
// searches see them. Layers handed out are held (pinned) by the source
// until its next walk begins, so a cache eviction during a paint never
// takes a layer the painter is still drawing.

#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/paint/wvec_slots.h"

class PreparedPaintStore;
class QemMgr;
class QemLayer;
class QemWaLine;

class WaLineSlotSource : public WvecSlotSource {
public:
    explicit WaLineSlotSource(QemWaLine& line);
    ~WaLineSlotSource() override;
    // Slots shown (and, with the flag, holding entries); drops the pins of
    // the walk before.
    int GetDrawOrder(std::vector<int>& out, int flag) const override;
    WvecSlotView* GetSlot(int index) override;
    // Kept with the manager, so that they outlive this source; null for a
    // layer this walk did not hand out.
    PreparedArcRuns* GetPreparedArcRuns(QemLayer* layer) override;
    int GetPinnedCount() const { return static_cast<int>(pins_.size()); }

private:
    class View;
    friend class View;
    QemWaLine& line_;
    std::vector<std::unique_ptr<View>> views_;
    mutable std::vector<std::shared_ptr<QemLayer>> pins_;
    std::shared_ptr<PreparedPaintStore> store_;  // held while runs of it are drawn
};

// The source of the project's slots; null when the project has none. The
// painter's maker (installed at start-up).
std::shared_ptr<WvecSlotSource> MakeWaLineSlots(QemMgr* project);

// The layers of the project's slot of that title whose entry extent meets
// the bounds (longitude and latitude; entries in other frames are always
// taken), newest entry first, each visited once; how many were visited.
int VisitWaLineSlotLayers(QemMgr& project, const QString& title, const FRect& bounds,
                          const std::function<void(QemLayer&)>& visit);
// Every loadable layer of the slot of that title, held by the caller.
std::vector<std::shared_ptr<QemLayer>> WaLineSlotLayers(QemMgr& project, const QString& title);

// The source chart scale at a point: the "縮尺レベル" of the polygon there
// in the layers of the slot "索引", the first entry's winning; 0 when none.
double WaLineSourceChartScale(QemMgr& project, const _FPOINT& at);
