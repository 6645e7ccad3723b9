#pragma once
// What the painter's wide-area walks read of a project's wide-area vector
// slots: groups of vector layer files covering a large area, loaded on
// demand. The web subsystem's line and slot classes answer through these
// interfaces; the painter never owns them.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_xml_records.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class PreparedArcRuns;
class QemLayer;

// One entry of a slot: a layer file with its element counts, one display
// record per element kind (indexed by LayerDispType) and its frame.
struct WvecEntryInfo {
    int32_t Status = 0;  // 0: never drawn
    int32_t nodes = 0;
    int32_t arcs = 0;
    int32_t polygons = 0;
    int32_t points = 0;
    LayerDispFields disp[4];
    CoordInfoRecord frame;
};

class WvecSlotView {
public:
    virtual ~WvecSlotView() = default;
    virtual QString GetTitle() const = 0;
    virtual int GetLayerSlave() const = 0;
    virtual ScaleDispControl GetScaleCtrl() const = 0;
    virtual int GetNoTextAlign() const = 0;
    virtual int GetTextInScreen() const = 0;
    virtual bool IsVisible() const = 0;
    virtual int GetLayerCount() const = 0;
    // Null when the entry has no record.
    virtual const WvecEntryInfo* GetLayerInfo(int i) const = 0;
    virtual bool IsEntryVisible(int i, double denominator) const = 0;
    virtual bool IsEntryWnav(int i) const = 0;
    // Items of a .wnav entry that the rectangle meets.
    virtual int FindWnavItems(int i, const FRect& view, std::vector<int>& out) = 0;
    // Loaded on demand; null when it cannot be loaded.
    virtual QemLayer* GetWnavItemLayer(int i, int item) = 0;
    // Null when it cannot be loaded or its extent misses the rectangle.
    virtual QemLayer* GetLayer(int i, const FRect& view) = 0;
};

class WvecSlotSource {
public:
    virtual ~WvecSlotSource() = default;
    // Indexes of the slots with a positive status in drawing order.
    virtual int GetDrawOrder(std::vector<int>& out, int flag) const = 0;
    virtual WvecSlotView* GetSlot(int index) = 0;
    // The device runs kept across paints for a layer this walk handed out;
    // null when the source keeps none (the runs are then made per paint).
    virtual PreparedArcRuns* GetPreparedArcRuns(QemLayer* layer)
    {
        (void)layer;
        return nullptr;
    }
};

// The quick extent of a frame record: corners of a plane (1) or degree (2)
// frame, the paper (3) from its origin over its size at its scale. 0 and
// the rectangle untouched for other types.
int GetFrameRecordExtent(const CoordInfoRecord& record, FRect& out);
