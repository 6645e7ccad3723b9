// The wide-area vector slots: the two walks over the project's slots, their
// entries and the entries' layers. Slots, entries and layers are culled by
// scale, visibility, printing, extent and content before anything is
// loaded, then drawn by the same element painters as the layer walk, always
// with the Background display block.
#include <algorithm>

#include "common/sym/line_symbol.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/wvec_slots.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"

namespace {
// One hook for the whole process, null until SetWvecSlotsMaker is called. While it is null,
// MakeSlotsOf returns no slots for any project.
QemPaint::WvecSlotsMaker g_slotsMaker = nullptr;
}  // namespace

void QemPaint::SetWvecSlotsMaker(WvecSlotsMaker maker) { g_slotsMaker = maker; }

std::shared_ptr<WvecSlotSource> QemPaint::MakeSlotsOf(QemMgr* project)
{
    return project && g_slotsMaker ? g_slotsMaker(project) : nullptr;
}

void QemPaint::SetProject(QemMgr* project)
{
    // The same project is taken up again only while it has no slots, so a call made after the
    // maker has been installed can still obtain them.
    if (project == project_ && (projectSlots_ || !project)) return;
    project_ = project;
    // Slots set by hand for another source are left alone.
    if (wvecSlots_ && wvecSlots_ != projectSlots_.get()) return;
    projectSlots_ = MakeSlotsOf(project);
    // wvecSlots_ only points at the source and projectSlots_ owns it. The two are therefore
    // updated together, or the pointer would outlive the source just replaced.
    wvecSlots_ = projectSlots_.get();
}

// Gives the axis-aligned box of a frame record without loading a layer. Returns 1 with out filled,
// or 0 with out untouched when the record's type has no extent here.
int GetFrameRecordExtent(const CoordInfoRecord& r, FRect& out)
{
    const _FPOINT* q = nullptr;
    switch (r.Type) {
        case CoordInfo::kPlane:
            q = r.RectQP;
            break;
        case CoordInfo::kDegree:
            q = r.DegQP;
            break;
        case CoordInfo::kPaper: {
            // The paper size is scaled by the denominator over 1000: at 5000, k is 5, so a sheet
            // 800 wide spans 4000 from its origin.
            const double k = r.PaperScaleDenomi / 1000;
            out = FRect(r.PaperOrigin.x, r.PaperOrigin.y, r.PaperOrigin.x + r.PaperSize.width * k,
                        r.PaperOrigin.y + r.PaperSize.height * k);
            return 1;
        }
        default:
            return 0;
    }
    // Lower left, upper left, upper right, lower right.
    out = FRect(std::min(q[0].x, q[1].x), std::min(q[0].y, q[3].y), std::max(q[2].x, q[3].x),
                std::max(q[1].y, q[2].y));
    // The box encloses a tilted frame by taking the outer value of each corner pair. Corners
    // (0,1), (1,11), (11,10), (10,0) give 0,0 to 11,11. This relies on the corner order.
    return 1;
}

namespace {

// Touching counts as meeting.
bool Meets(const FRect& a, const FRect& b)
{
    // Tests for a gap on either axis and negates it. Spans 0 to 10 and 10 to 20 meet because 10 <
    // 10 is false, and an extent of zero width or height can still meet.
    return !(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0);
}

// A missing key reads as 0, so the callers' tests for a value above 0 treat it as switched off.
int KeyInt(const QemBase* object, const QString& key) { return object->GetKeyPairInt(key, 0); }

// The text and scale settings a wide-area layer is drawn with, put on the
// layer for the draw and taken off again: painting must leave a layer as it
// found it (and never mark it changed).
class LayerDrawSettings {
public:
    // All three values are saved here, so the object must be built before anything changes the
    // layer.
    explicit LayerDrawSettings(QemLayer* layer)
        : layer_(layer),
          noAlign_(layer->NoTextAlign),
          inScreen_(layer->TextInScreen),
          denominator_(layer->GetScaleDenomi())
    {
    }
    ~LayerDrawSettings()
    {
        layer_->NoTextAlign = noAlign_;
        layer_->TextInScreen = inScreen_;
        // The denominator goes back through its setter only if SetDenominator was used, so other
        // layers never see a setter call.
        if (denominatorSet_) layer_->SetScaleDenomi(denominator_);
    }
    // A copy would restore the layer a second time, at the end of its own life.
    LayerDrawSettings(const LayerDrawSettings&) = delete;
    LayerDrawSettings& operator=(const LayerDrawSettings&) = delete;
    void SetText(int noAlign, int inScreen)
    {
        layer_->NoTextAlign = noAlign;
        layer_->TextInScreen = inScreen;
    }
    void SetDenominator(double d)
    {
        denominatorSet_ = true;
        layer_->SetScaleDenomi(d);
    }

private:
    QemLayer* layer_;
    int32_t noAlign_, inScreen_;
    double denominator_;
    bool denominatorSet_ = false;
};

}  // namespace

// One walk over the slots, built and run in a single expression. It holds references, so painter,
// source and states must outlive it. With byLayer set, each layer is drawn through the whole draw
// order; otherwise the walk draws only what belongs to one code.
struct WvecWalker {
    QemPaint& p;
    WvecSlotSource& source;
    std::vector<PaintLayerState>& states;
    bool byLayer;
    // Copied from the painter's currentCode_, which must be set before the walk is built. It picks
    // the content test and the painters, and is not used when byLayer is set.
    int code;
    const DispModeElmFlags& bk;
    int visits = 0;
    FRect viewRect;
    std::vector<int> labels{121, 221, 421, 321};
    std::vector<int> geometry{111, 211, 411, 101, 201, 401, 113, 213, 413, 313};

    // dispMode_ is dereferenced here, so both entry points test it before building a walker.
    WvecWalker(QemPaint& paint, WvecSlotSource& s, std::vector<PaintLayerState>& st, bool layerMajor)
        : p(paint),
          source(s),
          states(st),
          byLayer(layerMajor),
          code(paint.currentCode_),
          bk(paint.dispMode_->GetParams()->Background)
    {
    }

    bool Printing() const { return p.printMode_ || p.printLayout_; }
    void Run();
    bool AdmitSlot(WvecSlotView& slot, QemLayer*& master);
    bool HasContent(const WvecEntryInfo& e, int forCode) const;
    bool EntryMeetsView(const WvecEntryInfo& e);
    void DrawEntry(WvecSlotView& slot, int i, QemLayer* master, PaintLayerState* state);
    void DrawLayer(QemLayer* layer, WvecSlotView& slot, QemLayer* master, PaintLayerState* state);
    // One layer code through its painter, in its overdraw bracket.
    void DrawCode(QemLayer* layer, int c, PaintLayerState* state, bool bracket);
    void DrawCodes(QemLayer* layer, PaintLayerState* state);
    void DrawLayerMajor(QemLayer* layer, PaintLayerState* state);
};

void WvecWalker::Run()
{
    if (CLineSymbol* symbol = CLineSymbol::Global()) symbol->AttachPaint(&p);
    p.scaleControlOn_ = bk.ScaleCtrl;
    p.SortByDrawOrder(labels);
    p.SortByDrawOrder(geometry);
    // The view in the current layer's frame, whichever layer was bound last.
    if (p.project_) p.BindLayer(p.project_->GetCurLayer());
    // Kept as a copy because DrawLayer binds other layers during the walk, while every extent test
    // must use this same view.
    viewRect = p.mapClip_;
    std::vector<int> order;
    source.GetDrawOrder(order, 1);
    // One state per entry the walk can visit, made before the walk: the
    // painters may keep a state's address while they draw.
    size_t entries = 0;
    for (int index : order)
        if (WvecSlotView* slot = source.GetSlot(index)) entries += size_t(std::max(slot->GetLayerCount(), 0));
    // Grown but never shrunk. Slots of 3 and 2 entries need 5 states; visits then runs from 1 to 5
    // and selects states 0 to 4. Refused slots add no visits, so the index stays in range.
    if (states.size() < entries) states.resize(entries);
    for (int index : order) {
        if (p.IsCancelled()) return;
        WvecSlotView* slot = source.GetSlot(index);
        if (!slot || slot->GetLayerCount() <= 0) continue;
        p.SetWideAreaSlot(slot->GetTitle(), 0);
        QemLayer* master = nullptr;
        if (!AdmitSlot(*slot, master)) continue;
        // Entries go from last to first, so entry 0 is drawn last.
        for (int i = slot->GetLayerCount() - 1; i >= 0; --i) {
            if (p.IsCancelled()) return;
            // Every visited entry counts, drawn or not, so that an entry's
            // state keeps its index whichever codes draw it.
            const int n = ++visits;
            const WvecEntryInfo* info = slot->GetLayerInfo(i);
            if (!info || info->Status == 0) continue;
            // Bit 2 of the slave flags switches off the entry's own scale test.
            if (p.scaleControlOn_ && !(p.slaveFlags_ & 2) && !slot->IsEntryVisible(i, p.scale_)) continue;
            // The content test first: it is cheap, and most codes draw
            // nothing of most entries; the extent may convert frames.
            if (byLayer ? !(HasContent(*info, 801) || HasContent(*info, 821) || HasContent(*info, 899))
                        : !HasContent(*info, code))
                continue;
            if (!EntryMeetsView(*info)) continue;
            DrawEntry(*slot, i, master, &states[size_t(n - 1)]);
        }
    }
}

// Decides whether a slot is drawn and finds its master layer; master must come in null. It stays
// null when the slot is no slave, there is no project or no layer is found, and then the slot's
// own scale control and visibility decide. With a master, the master's visibility replaces the
// slot's.
bool WvecWalker::AdmitSlot(WvecSlotView& slot, QemLayer*& master)
{
    const int slave = slot.GetLayerSlave();
    QemMgr* project = p.project_;
    if (slave && project)
        master = byLayer ? project->FindLayerByTitle(slot.GetTitle()) : project->FindLayer(slot.GetTitle());
    if (!master) {
        if (p.scaleControlOn_ && !p.IsStyleScaleVisible(slot.GetScaleCtrl())) return false;
        return slot.IsVisible();
    }
    if (byLayer) {
        if (!master->IsVisible()) return false;
    } else {
        // A mode recorded for the master overrides its visibility: 0 hides a visible layer, and
        // any other value shows a hidden one.
        const auto it = p.layerModes_.find(master->GetId());
        if (it != p.layerModes_.end() ? it->second == 0 : !master->IsVisible()) return false;
    }
    if (Printing() && KeyInt(master, QStringLiteral("NoPrint")) > 0) return false;
    p.slaveFlags_ = slave;
    if (p.scaleControlOn_) {
        const ScaleDispControl own = slot.GetScaleCtrl();
        // The slot's own scale control wins if it is set and bit 2 is clear. With flags 1 the
        // slot's control is used, with flags 3 the master's.
        if (own.Ctrl != 0 && !(slave & 2)) return p.IsStyleScaleVisible(own) != 0;
        return p.IsStyleScaleVisible(master->GetScaleCtrl()) != 0;
    }
    return true;
}

// Compares the entry's record with the Background switches, so no layer is loaded. A combination
// missing here is never painted, so the test must cover whatever the painters can draw for the
// code.
bool WvecWalker::HasContent(const WvecEntryInfo& e, int forCode) const
{
    const auto& arc = e.disp[kLayerDispArc];
    const auto& node = e.disp[kLayerDispNode];
    const auto& pnt = e.disp[kLayerDispPnt];
    switch (forCode) {
        case 801:
            return (e.arcs && bk.ArcAttrib) || (e.nodes && bk.NodeAttrib) || (e.points && bk.PntAttrib) ||
                   (e.polygons && bk.PolAttrib);
        case 821: {
            const bool arcs = e.arcs && ((bk.ArcLine && arc.LDShape[0]) || (bk.ArcVertex && arc.LDShape[1]) ||
                                         (bk.ArcArrow && arc.LDShape[2]) || (bk.ArcLine && arc.LDShape[3]));
            // LDShape[2] and LDAttrib[3] count for both node switches, LDShape[0] only for TNode
            // and LDShape[1] only for JNode. With JNode alone on, an entry with just LDShape[0]
            // set has nothing to draw.
            const bool nodes =
                e.nodes && ((bk.TNode && (node.LDShape[0] || node.LDShape[2] || node.LDAttrib[3])) ||
                            (bk.JNode && (node.LDShape[1] || node.LDShape[2] || node.LDAttrib[3])));
            const bool points = e.points && bk.Pnt && (pnt.LDShape[0] || pnt.LDShape[1] || pnt.LDAttrib[3]);
            return arcs || nodes || points;
        }
        case 899:
            return e.polygons && bk.PolFill;
        // DrawWvecSlots lets through any code from 801 to 899, but one such as 850 is refused here
        // for every entry.
        default:
            return false;
    }
}

bool WvecWalker::EntryMeetsView(const WvecEntryInfo& e)
{
    // With conversion on, the entry may lie in another frame, so its rectangle is converted first
    // and the bounds of the rotated result are tested.
    if (p.dispMode_->GetParams()->SemiCoordConv) {
        CoordInfo frame;
        frame.SetRecord(e.frame);
        ZuRotRect rect;
        _FPOINT corners[4];
        if (!p.GetDataRectInView(&frame, &rect, corners)) return false;
        FRect bounds;
        rect.GetBounds(bounds);
        return Meets(bounds, viewRect);
    }
    FRect extent;
    // Without conversion the record's coordinates are compared directly with the view. A frame
    // type without an extent is culled.
    return GetFrameRecordExtent(e.frame, extent) && Meets(extent, viewRect);
}

void WvecWalker::DrawEntry(WvecSlotView& slot, int i, QemLayer* master, PaintLayerState* state)
{
    // Such an entry holds several items, and only those found for the view are fetched. All their
    // layers share the entry's one state.
    if (slot.IsEntryWnav(i)) {
        std::vector<int> items;
        slot.FindWnavItems(i, viewRect, items);
        for (int item : items) {
            if (p.IsCancelled()) return;
            if (QemLayer* layer = slot.GetWnavItemLayer(i, item)) DrawLayer(layer, slot, master, state);
        }
        return;
    }
    if (QemLayer* layer = slot.GetLayer(i, viewRect)) DrawLayer(layer, slot, master, state);
}

void WvecWalker::DrawLayer(QemLayer* layer, WvecSlotView& slot, QemLayer* master, PaintLayerState* state)
{
    // The loaded layer's own extent is tested again, as the earlier test saw only the frame
    // record. With conversion on this is skipped, because the extent would not be in the view's
    // frame.
    if (!p.dispMode_->GetParams()->SemiCoordConv) {
        FRect extent;
        if (!layer->GetExtent(extent) || !Meets(extent, viewRect)) return;
    }
    // AdmitSlot checked this key on the master; here it is the drawn layer's own.
    if (Printing() && KeyInt(layer, QStringLiteral("NoPrint")) > 0) return;
    p.BindLayer(layer);
    p.layerScale_ = layer->GetScaleDenomi();
    // Restores the layer when this function ends, after all painting. The early returns above come
    // before any change.
    LayerDrawSettings settings(layer);
    if (master) {
        if (!byLayer && KeyInt(master, QStringLiteral("広域ベクタ縮尺対象")) > 0) {
            // The denominator is set on the layer and in layerScale_ alike, so that both agree
            // while drawing. Without the key, or when drawing by layer, a layer with a master
            // keeps its own settings.
            settings.SetDenominator(master->GetScaleDenomi());
            p.layerScale_ = master->GetScaleDenomi();
            settings.SetText(master->NoTextAlign, master->TextInScreen);
        }
    } else {
        // Either the slot or the layer can switch a text setting on; neither can switch off the
        // other's.
        settings.SetText((slot.GetNoTextAlign() || layer->NoTextAlign) ? 1 : 0,
                         (slot.GetTextInScreen() || layer->TextInScreen) ? 1 : 0);
    }
    if (CLineSymbol* symbol = CLineSymbol::Global()) symbol->AttachPaint(&p);
    p.SetPreparedArcRuns(source.GetPreparedArcRuns(layer), layer);
    if (byLayer)
        DrawLayerMajor(layer, state);
    else
        DrawCodes(layer, state);
    // The runs belong to this layer only, so they are detached before another one is bound.
    p.SetPreparedArcRuns(nullptr, nullptr);
}

void WvecWalker::DrawCode(QemLayer* layer, int c, PaintLayerState* state, bool bracket)
{
    p.layerCode_ = uint16_t(c);
    // Stays 0 for codes without a bracket, such as 111 and the chart codes.
    int overdraw = 0;
    switch (c) {
        case 101:
            overdraw = 3;
            break;
        case 121:
        case 221:
        case 321:
        case 421:
            overdraw = 1;
            break;
        case 201:
        case 211:
        case 401:
        case 411:
            overdraw = 2;
            break;
        case 301:
        case 302:
        case 303:
        case 304:
            overdraw = 4;
            break;
        default:
            break;
    }
    // The caller already holds a bracket open, so none is nested inside it.
    if (!bracket) overdraw = 0;
    if (overdraw) p.BeginOverdraw(overdraw, layer, 0);
    switch (c) {
        case 101:
        case 111:
        case 121:
            p.DrawArcs(&bk.ArcLine, 1, c);
            break;
        case 113:
            p.DrawArcCharts(&bk.ArcLine, 1);
            break;
        case 201:
        case 211:
        case 221:
            p.DrawNodes(&bk.TNode, 1, c);
            break;
        case 213:
            p.DrawNodeCharts(&bk.TNode, 1);
            break;
        case 301:
        case 302:
        case 303:
        case 304:
        case 321:
            // Only the polygon fill painter is given the entry's state.
            p.DrawPolygons(&bk.PolFill, 1, c, state);
            break;
        case 313:
            p.DrawPolygonCharts(&bk.PolFill, 1);
            break;
        case 401:
        case 411:
        case 421:
            p.DrawPoints(&bk.Pnt, 1, c);
            break;
        case 413:
            p.DrawPointCharts(&bk.Pnt, 1);
            break;
        default:
            break;
    }
    if (overdraw) p.EndOverdraw(0);
}

void WvecWalker::DrawCodes(QemLayer* layer, PaintLayerState* state)
{
    if (code == 801) {
        // One bracket around the whole label list.
        p.BeginOverdraw(1, layer, 0);
        for (int c : labels) DrawCode(layer, c, state, false);
        p.EndOverdraw(0);
    } else if (code == 821) {
        for (int c : geometry) DrawCode(layer, c, state, true);
    } else if (code == 899) {
        DrawCode(layer, 301, state, true);
    }
}

// Takes one layer through the painter's whole draw order before the walk moves on to the next.
void WvecWalker::DrawLayerMajor(QemLayer* layer, PaintLayerState* state)
{
    for (const _QemPaintDrawOrder& entry : p.drawOrder_) {
        if (entry.Skip) continue;
        const int c = entry.ID;
        // Codes 301 to 304 stand for fill levels 0 to 3, so a layer at level 2 is filled only at
        // 303, and only if it has live polygons.
        if (c >= 301 && c <= 304 && !(layer->PolFillLevel == c - 301 && layer->HasLivePols())) continue;
        DrawCode(layer, c, state, true);
        // Returning here still lets DrawLayer detach the arc runs and restore the layer.
        if (p.IsCancelled()) return;
    }
}

void QemPaint::DrawWvecSlots(int code, bool layerMajor, std::vector<PaintLayerState>& entryStates)
{
    // In this mode the code argument is ignored, and currentCode_ is tested instead.
    if (layerMajor) {
        DrawWvecSlotsByLayer(entryStates);
        return;
    }
    if (code < 801 || code > 899 || redrawMode_ != 0 || !wvecSlots_ || !dispMode_ ||
        !dispMode_->GetParams()->WaLine)
        return;
    WvecWalker(*this, *wvecSlots_, entryStates, false).Run();
}

void QemPaint::DrawWvecSlotsByLayer(std::vector<PaintLayerState>& entryStates)
{
    // Each layer gets its full draw order in one walk, so only the 821 pass runs it; on other
    // codes it would paint everything again.
    if (currentCode_ != 821 || redrawMode_ != 0 || !wvecSlots_ || !dispMode_ ||
        !dispMode_->GetParams()->WaLine)
        return;
    WvecWalker(*this, *wvecSlots_, entryStates, true).Run();
}
