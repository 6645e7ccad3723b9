/*
 * Lets the point inquiry, the marina list and snapping read a project's wide-area slots, and lets
 * snapping search its bilevel images. InstallProjectToolSources registers one shared object for
 * each of the two uses. The inquiry object is bound to a project's slot manager each time it is
 * asked for, and pins the layers it hands out until the event loop next runs. The snapping object
 * keeps no state: it gets the project with each call and walks its slots or images afresh.
 */
#include "app/tools/project_sources.h"

#include <QtCore/QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/tools/qem_track.h"
#include "engine/base/qem_scale_range.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/wvec_slots.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_waline.h"
#include "util/core/zu_item_id.h"

namespace {

// Asked for alone in the second Snap of PickWideArea, where the arc's number is wanted and the
// distance found is ignored.
constexpr int kNearestOnArc = 0x08;
// The element kinds of the flag word that a layer's pick answers.
constexpr int kPickKinds = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80 | 0x400 | 0x2000000 | 0x4000000;

// The largest finite values, so Overlaps holds for this box against any finite extent.
const FRect kEverywhere{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                        std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

QemWaLine* LineOf(QemMgr* project)
{
    return project ? dynamic_cast<QemWaLine*>(project->GetWaLine()) : nullptr;
}

// Touching edges count: spans 10 to 20 and 20 to 30 overlap. A box without width or height, as a
// zero tolerance gives, can therefore still meet an extent.
bool Overlaps(const FRect& a, const FRect& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The stored extent of an entry's frame; entries in frames without a quick
// extent are never ruled out by it.
FRect EntryExtent(const _QemLayerInfoSt& e)
{
    FRect extent;
    return GetFrameRecordExtent(e.Frame, extent) ? extent : kEverywhere;
}

// A scale of 0 or less stands for no known scale and passes every control.
bool AtScale(const ScaleDispControl& control, double scale)
{
    return scale <= 0 || ScaleDispIsVisibleAt(control, scale);
}

// Entries of indexed (".wnav") files hold many layers, which an entry index
// cannot name: the inquiry and the marina list read plain entries only.
std::shared_ptr<QemLayer> EntryLayer(QemWvecSlot& slot, int entry)
{
    if (slot.IsEntryWnav(entry)) return nullptr;
    return slot.GetLayer(entry, kEverywhere);
}

// One object serves all projects, so it must be bound to the right manager before its slots are
// read.
WaLineInquirySlots g_inquiry;
ProjectSnapSources g_snap;

}  // namespace

void WaLineInquirySlots::Bind(QemWaLine* line)
{
    // Changing managers drops the pins, so layer pointers handed out for the former one may no
    // longer be used.
    if (line != line_) held_.clear();
    line_ = line;
}

int WaLineInquirySlots::SlotCount() { return line_ ? line_->GetSlotCount() : 0; }

// A slot number without a slot, or no bound manager, gives a default record rather than an error.
WideAreaSlotInfo WaLineInquirySlots::Slot(int slot, double scale)
{
    WideAreaSlotInfo info;
    QemWvecSlot* s = line_ ? line_->GetSlot(slot) : nullptr;
    if (!s) return info;
    info.title = s->GetTitle();
    info.entryCount = s->GetLayerCount();
    info.layerSlave = s->GetLayerSlave() != 0;
    info.hidden = !s->IsVisible();
    info.noAttrInq = (s->GetAttrInqFlags() & 1) != 0;
    info.visibleAtScale = AtScale(s->GetScaleCtrl(), scale);
    return info;
}

WideAreaEntryInfo WaLineInquirySlots::Entry(int slot, int entry, double scale)
{
    WideAreaEntryInfo info;
    QemWvecSlot* s = line_ ? line_->GetSlot(slot) : nullptr;
    const _QemLayerInfoSt* e = s ? s->GetLayerInfo(entry) : nullptr;
    if (!e) return info;
    info.status = e->Status;
    info.table = s->GetEntryPath(entry);
    info.visibleAtScale = s->IsEntryVisible(entry, scale) != 0;
    info.frameExtent = EntryExtent(*e);
    info.itemCount = e->Count[2];  // polygons: what the polygon pass looks for
    return info;
}

QemLayer* WaLineInquirySlots::GetLayer(int slot, int entry)
{
    QemWvecSlot* s = line_ ? line_->GetSlot(slot) : nullptr;
    std::shared_ptr<QemLayer> layer = s ? EntryLayer(*s, entry) : nullptr;
    if (!layer) return nullptr;
    // A layer already held moves to the newest end instead of being added twice, so the limit
    // counts distinct layers: with 32 held, a 33rd pushes out the one asked for longest ago.
    const auto at = std::find(held_.begin(), held_.end(), layer);
    if (at != held_.end()) held_.erase(at);
    held_.push_back(layer);
    if (held_.size() > kHeldLayers) held_.pop_front();
    // Callers use a layer within the event they handle; holding it longer
    // would keep it past its project's end.
    if (!releaseQueued_) {
        // One timer serves all requests made before it fires; the flag stops later ones from
        // queuing more. The callback clears it so that the next request queues again.
        releaseQueued_ = true;
        QTimer::singleShot(0, [this] {
            held_.clear();
            releaseQueued_ = false;
        });
    }
    return layer.get();
}

// Both best and position are read and written: the caller passes the distance of its own
// candidate, and only a strictly nearer find replaces the two. Among equal distances the first one
// met stays, and the walk runs from the last slot and entry to the first.
void ProjectSnapSources::PickWideArea(QemMgr* project, const _FPOINT& point, const _FPOINT& tolerance,
                                      int elliptic, int flags, double scale, double& best, _FPOINT& position,
                                      std::vector<SnapArc>& arcs)
{
    QemWaLine* line = LineOf(project);
    if (!line) return;
    // The tolerance may come with negative parts; without the absolute values the box would have
    // its edges swapped and Overlaps would fail.
    const double tx = std::fabs(tolerance.x), ty = std::fabs(tolerance.y);
    const FRect box(point.x - tx, point.y - ty, point.x + tx, point.y + ty);
    for (int i = line->GetSlotCount() - 1; i >= 0; --i) {
        QemWvecSlot* slot = line->GetSlot(i);
        if (!slot || slot->GetLayerCount() < 1) continue;
        // For a slave slot the project layer of the same title decides, even if the slot itself is
        // hidden. If no layer has that title, the slot's own switches count.
        QemLayer* master = slot->GetLayerSlave() ? project->FindLayerByTitle(slot->GetTitle()) : nullptr;
        if (master) {
            if (!master->IsVisible() || master->NoAttrInq || (scale > 0 && !master->IsInScaleRange(scale)))
                continue;
        } else if (!slot->IsVisible() || (slot->GetAttrInqFlags() & 1) ||
                   !AtScale(slot->GetScaleCtrl(), scale)) {
            continue;
        }
        for (int e = slot->GetLayerCount() - 1; e >= 0; --e) {
            const _QemLayerInfoSt* entry = slot->GetLayerInfo(e);
            // These tests need just the entry's record, so entries that are off, out of scale or
            // out of reach are passed over before a layer is read.
            if (!entry || entry->Status == 0 || slot->GetEntryPath(e).startsWith(u'$') ||
                !slot->IsEntryVisible(e, scale) || !Overlaps(EntryExtent(*entry), box))
                continue;
            // An indexed file's items are layers of their own, read where
            // their boxes meet the aperture.
            std::vector<std::shared_ptr<QemLayer>> layers;
            if (slot->IsEntryWnav(e)) {
                std::vector<int> items;
                slot->FindWnavItems(e, box, items);
                for (int j : items)
                    if (std::shared_ptr<QemLayer> item = slot->GetWnavItemLayer(e, j)) layers.push_back(item);
            } else if (std::shared_ptr<QemLayer> layer = slot->GetLayer(e, kEverywhere)) {
                layers.push_back(layer);
            }
            for (const std::shared_ptr<QemLayer>& layer : layers) {
                // An item read without an extent is known by its index box.
                FRect extent;
                if (layer->GetExtent(extent) && !Overlaps(extent, box)) continue;
                _FPOINT out;
                double distance = 0;
                _ITEMID ref;
                // The mask keeps the element kinds and drops the other request bits: 0x11021
                // becomes 0x01.
                if (layer->Snap(flags & kPickKinds, point, tx, ty, elliptic, &out, &distance, &ref, scale) &&
                    distance < best) {
                    best = distance;
                    position = out;
                }
                // Arcs are gathered whether or not they beat best, because a crossing can be near
                // while the nearest point of one of its arcs is not.
                if ((flags & 0x20) &&
                    layer->Snap(kNearestOnArc, point, tx, ty, elliptic, &out, &distance, &ref, scale) &&
                    ref.item > 0)
                    arcs.push_back({layer, ref.item});
            }
        }
    }
}

// Needs bit 0x400000 in flags, otherwise nothing is searched. Images are tried in layer and item
// order, and the first one that snaps ends the search, even if a later one has a nearer line.
int ProjectSnapSources::SnapToImages(QemMgr* project, _FPOINT& point, const _FPOINT& tolerance, int elliptic,
                                     int flags)
{
    auto* wai = project && (flags & 0x400000) ? dynamic_cast<QemWai*>(project->GetWai()) : nullptr;
    if (!wai) return 0;
    for (int i = 0; i < wai->GetLayerCount(); ++i) {
        QemWaiLayer* layer = wai->GetLayer(i);
        for (int j = 0; layer && j < layer->GetItemCount(); ++j) {
            const _QemWaiImage* entry = layer->GetImage(j);
            // Plain bitmaps that have been read, whose frame holds the point.
            FRect extent;
            // PrepareImage stands last in the chain, so it runs just for images whose frame holds
            // the point. A point on the frame's edge counts as inside.
            if (!entry || entry->Header.biSize != 40 || !(entry->State & 1) ||
                !GetFrameRecordExtent(entry->Frame, extent) || point.x < extent.x0 || point.x > extent.x1 ||
                point.y < extent.y0 || point.y > extent.y1 || !layer->PrepareImage(j, 1.0))
                continue;
            const BITMAPINFOHEADER* dib = layer->GetImage(j)->Dib;
            if (!dib || dib->biBitCount != 1) continue;
            // The cache owns the bitmap: the image works on a copy of it.
            ZuDibPtr copy = DibDuplicate(dib);
            if (!copy) continue;
            QemImage image;
            image.AttachDib(std::move(copy));
            // Gives the copy the entry's frame, which ties its pixels to the coordinates of point.
            image.SetRecord(entry->Frame);
            if (QemTrack::SnapToImage(&image, point, tolerance, elliptic)) return 1;
        }
    }
    return 0;
}

void InstallProjectToolSources()
{
    // Binding on every request lets the shared object follow the project asked about last. An
    // answer obtained for one project must not be kept while another is asked for.
    SetWideAreaAccess([](QemMgr& project) -> WideAreaSlots* {
        QemWaLine* line = LineOf(&project);
        if (!line) return nullptr;
        g_inquiry.Bind(line);
        return &g_inquiry;
    });
    SetSnapSources(&g_snap);
}

void RemoveProjectToolSources()
{
    SetWideAreaAccess(nullptr);
    SetSnapSources(nullptr);
    // Lets go of held layers and of the manager's pointer; afterwards the inquiry object reports
    // no slots.
    g_inquiry.Bind(nullptr);
}
