/*
 * Presents the manager's wide-area slots to the painter and walks them for chart searches. A paint
 * starts with GetDrawOrder, which drops the earlier pins; GetSlot then gives a View whose layer
 * getters pin what they return, and GetPreparedArcRuns answers only for pinned layers. Searches go
 * through WalkSlot instead, which reads the slots directly and leaves the pins alone.
 */
#include "app/shell/wa_line_slots.h"

#include <limits>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/prepared_arcs.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_waline.h"

namespace {

// Null when the project has no such object or it is of another type, so callers test the result.
QemWaLine* LineOf(QemMgr& project) { return dynamic_cast<QemWaLine*>(project.GetWaLine()); }

// The lower bounds are -max() because min() of a double is the smallest positive normal value, not
// the most negative one.
const FRect kEverywhere{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                        std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

bool Meets(const FRect& a, const FRect& b)
{
    // Edges count: boxes spanning 139 to 140 and 140 to 141 meet if their y ranges do.
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

}  // namespace

class WaLineSlotSource::View : public WvecSlotView {
public:
    View(WaLineSlotSource& source, QemWvecSlot& slot) : source_(source), slot_(slot) {}

    QString GetTitle() const override { return slot_.GetTitle(); }
    int GetLayerSlave() const override { return slot_.GetLayerSlave(); }
    ScaleDispControl GetScaleCtrl() const override { return slot_.GetScaleCtrl(); }
    int GetNoTextAlign() const override { return slot_.GetNoTextAlign(); }
    int GetTextInScreen() const override { return slot_.GetTextInScreen(); }
    bool IsVisible() const override { return slot_.IsVisible(); }
    int GetLayerCount() const override { return slot_.GetLayerCount(); }
    const WvecEntryInfo* GetLayerInfo(int i) const override
    {
        const _QemLayerInfoSt* e = slot_.GetLayerInfo(i);
        if (!e) return nullptr;
        // The returned pointer refers into infos_. A later call for the same entry overwrites the
        // record, and growth of the entry count can move them all, so callers should not keep it.
        if (infos_.size() < size_t(slot_.GetLayerCount())) infos_.resize(size_t(slot_.GetLayerCount()));
        WvecEntryInfo& out = infos_[size_t(i)];
        out.Status = e->Status;
        out.nodes = e->Count[0];
        out.arcs = e->Count[1];
        out.polygons = e->Count[2];
        out.points = e->Count[3];
        for (int k = 0; k < 4; ++k) out.disp[k] = e->Disp[k];
        out.frame = e->Frame;
        return &out;
    }
    bool IsEntryVisible(int i, double denominator) const override
    {
        return slot_.IsEntryVisible(i, denominator) != 0;
    }
    bool IsEntryWnav(int i) const override { return slot_.IsEntryWnav(i) != 0; }
    int FindWnavItems(int i, const FRect& view, std::vector<int>& out) override
    {
        return slot_.FindWnavItems(i, view, out);
    }
    QemLayer* GetWnavItemLayer(int i, int item) override { return Pin(slot_.GetWnavItemLayer(i, item)); }
    QemLayer* GetLayer(int i, const FRect& view) override { return Pin(slot_.GetLayer(i, view)); }

    QemWvecSlot& slot_ref() { return slot_; }

private:
    // Turns shared ownership into the raw pointer the painter's interface wants. The pointer holds
    // until the next GetDrawOrder or the end of the source; a layer asked for twice is pinned
    // twice.
    QemLayer* Pin(std::shared_ptr<QemLayer> layer)
    {
        if (!layer) return nullptr;
        QemLayer* raw = layer.get();
        source_.pins_.push_back(std::move(layer));
        return raw;
    }

    WaLineSlotSource& source_;
    QemWvecSlot& slot_;
    mutable std::vector<WvecEntryInfo> infos_;
};

// Only a reference is kept, so the line must outlive this source.
WaLineSlotSource::WaLineSlotSource(QemWaLine& line) : line_(line) {}

// Defined here because destroying views_ needs the complete View, which the header only declares.
WaLineSlotSource::~WaLineSlotSource() = default;

int WaLineSlotSource::GetDrawOrder(std::vector<int>& out, int flag) const
{
    // Raw layer pointers from the previous walk may dangle from here on, so finish drawing them
    // first.
    pins_.clear();
    std::vector<int> all;
    line_.GetDrawOrder(all, flag);
    out.clear();
    for (int index : all)
        if (QemWvecSlot* slot = line_.GetSlot(index); slot && slot->IsVisible()) out.push_back(index);
    return static_cast<int>(out.size());
}

WvecSlotView* WaLineSlotSource::GetSlot(int index)
{
    QemWvecSlot* slot = line_.GetSlot(index);
    if (!slot) return nullptr;
    // Views follow the manager's slots, which an XML read can replace.
    if (views_.size() != size_t(line_.GetSlotCount())) views_.clear();
    // A changed slot count has just emptied the list, which also ends the life of the views handed
    // out before.
    if (views_.empty()) views_.resize(size_t(line_.GetSlotCount()));
    auto& view = views_[size_t(index)];
    // With the count unchanged, a slot object may still have been replaced at this index;
    // comparing addresses catches that and rebuilds just this view.
    if (!view || &view->slot_ref() != slot) view = std::make_unique<View>(*this, *slot);
    return view.get();
}

PreparedArcRuns* WaLineSlotSource::GetPreparedArcRuns(QemLayer* layer)
{
    if (!layer) return nullptr;
    // The layer just handed out stands last.
    for (auto it = pins_.rbegin(); it != pins_.rend(); ++it) {
        if (it->get() != layer) continue;
        std::shared_ptr<void>& held = line_.PaintStore();
        if (!held) held = std::make_shared<PreparedPaintStore>();
        // The cast is unchecked, so nothing but a PreparedPaintStore may be put in the manager's
        // PaintStore. Sharing it in store_ keeps the runs alive even if the manager lets go of it.
        store_ = std::static_pointer_cast<PreparedPaintStore>(held);
        return &store_->ArcRunsOf(*it);
    }
    return nullptr;
}

std::shared_ptr<WvecSlotSource> MakeWaLineSlots(QemMgr* project)
{
    QemWaLine* line = project ? LineOf(*project) : nullptr;
    return line ? std::make_shared<WaLineSlotSource>(*line) : nullptr;
}

namespace {

// Calls visit with each layer of the slot, newest entry first; pins are
// held until the walk ends.
int WalkSlot(QemMgr& project, const QString& title, const FRect* bounds,
             const std::function<void(const std::shared_ptr<QemLayer>&)>& visit)
{
    QemWaLine* line = LineOf(project);
    if (!line) return 0;
    QemWvecSlot* slot = line->GetSlot(line->FindSlot(title));
    if (!slot) return 0;
    int n = 0;
    for (int i = slot->GetLayerCount() - 1; i >= 0; --i) {
        const _QemLayerInfoSt* e = slot->GetLayerInfo(i);
        if (!e || e->Status == 0) continue;
        // The bounds are longitude and latitude, so only a degree frame can be compared with them.
        const bool degrees = e->Frame.Type == CoordInfo::kDegree;
        FRect extent;
        // Skips an entry before its layer is loaded. An entry whose extent cannot be worked out is
        // kept, and a wnav entry is left to its own item search below.
        if (bounds && degrees && !slot->IsEntryWnav(i) && GetFrameRecordExtent(e->Frame, extent) &&
            !Meets(extent, *bounds))
            continue;
        if (slot->IsEntryWnav(i)) {
            std::vector<int> items;
            slot->FindWnavItems(i, bounds && degrees ? *bounds : kEverywhere, items);
            for (int j : items)
                if (std::shared_ptr<QemLayer> layer = slot->GetWnavItemLayer(i, j)) {
                    // The local pointer holds the layer just for this call; a visitor that needs
                    // it longer must copy the shared pointer.
                    visit(layer);
                    ++n;
                }
            continue;
        }
        if (std::shared_ptr<QemLayer> layer = slot->GetLayer(i, bounds ? *bounds : kEverywhere)) {
            visit(layer);
            ++n;
        }
    }
    return n;
}

}  // namespace

int VisitWaLineSlotLayers(QemMgr& project, const QString& title, const FRect& bounds,
                          const std::function<void(QemLayer&)>& visit)
{
    // The visitor gets a bare reference, valid only during its call.
    return WalkSlot(project, title, &bounds, [&](const std::shared_ptr<QemLayer>& layer) { visit(*layer); });
}

std::vector<std::shared_ptr<QemLayer>> WaLineSlotLayers(QemMgr& project, const QString& title)
{
    std::vector<std::shared_ptr<QemLayer>> out;
    // Copying the pointer keeps each layer loaded for as long as the caller holds the list.
    WalkSlot(project, title, nullptr, [&](const std::shared_ptr<QemLayer>& layer) { out.push_back(layer); });
    return out;
}

double WaLineSourceChartScale(QemMgr& project, const _FPOINT& at)
{
    double o = 0;
    // Newest entry first, so an earlier entry overrides a later one.
    for (const std::shared_ptr<QemLayer>& layer : WaLineSlotLayers(project, QStringLiteral("索引"))) {
        const int32_t pol = layer->FindPolAt(at, 0, 0);
        if (pol <= 0) continue;
        QemDb* db = layer->GetElmDb(kElmPol);
        const int32_t field = db ? db->FindField(QStringLiteral("縮尺レベル")) : -1;
        // Overwrites what a newer entry gave: if entry 2 says 25000 and entry 0 says 50000, the
        // walk sets 25000 first and returns 50000. A layer without a polygon there, or without the
        // field, leaves the value as it was.
        if (field >= 0) o = db->GetValueDouble(field, pol);
    }
    return o;
}
