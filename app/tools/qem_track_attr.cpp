/*
 * Answers a left click on the map by finding what lies under it and listing its attributes in an
 * inquiry dialog. A press goes straight to the polygon search when the tool's parameter is exactly
 * the polygon type; otherwise Inquire runs the searches in a fixed order and stops at the first
 * that succeeds. Start builds the dialog, and the searches need it: with the dialog missing or
 * closed a click finds nothing. The element searches leave their result in lastShown_, which End
 * uses to mark that element once more before it deletes the dialogs.
 */
#include "app/tools/qem_track_attr.h"

#include <QtGui/QGuiApplication>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstddef>
#include <map>
#include <utility>

#include "app/nav/ais_target_table.h"
#include "app/nav/ais_target_text.h"
#include "app/nav/nav_host.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/inquiry_sources.h"
#include "app/tools/mark_tool_site.h"
#include "app/tools/qem_track_attr2.h"
#include "app/tools/qem_track_snap.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_long_work.h"

namespace {

constexpr int kPickFlags = 2 | 16;
// Added for points and for wide-area searches, which need the whole set of hits to rank or list
// them afterwards.
constexpr int kCollectFlag = 0x10000000;
// Polygon picks: overlapping siblings of the deepest polygon count too.
constexpr int kAllPolygons = 0x40000000;
// SearchProject passes over an element carrying this flag and tries the next candidate.
constexpr uint32_t kSkippedElement = 8;
// Used by End around its redraw: the first value goes out and the second comes in before it, and
// the second goes out again after it.
constexpr uint32_t kLastShownOff = 0x20000, kLastShownOn = 0x20000000;
constexpr int kPolygon = 3;
constexpr int kPoint = 4;
// Sits above the low byte of the tool's parameter, which holds the element type: 0x8003 is type 3
// with this bit set.
constexpr unsigned kWideParam = 0x8000;

// The display mode's switch that the layers' scale ranges apply (byte 198
// of the stored parameter record).
static_assert(offsetof(DispModeParams, Background) + offsetof(DispModeElmFlags, ScaleCtrl) == 198);

// The absolute values keep x0 <= x1 and y0 <= y1 whatever the sign of a tolerance, which Overlap
// and Holds rely on. A point (10, 20) with tolerances 0.5 and -0.25 gives x 9.5 to 10.5 and y
// 19.75 to 20.25.
FRect Aperture(const _FPOINT& p, const ElmHitList& hits)
{
    const double tx = std::fabs(hits.GetToleranceX()), ty = std::fabs(hits.GetToleranceY());
    return FRect(p.x - tx, p.y - ty, p.x + tx, p.y + ty);
}

// Rectangles that merely touch along an edge count as overlapping, so an element on the border of
// the aperture is not lost.
bool Overlap(const FRect& a, const FRect& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The edges belong to the rectangle.
bool Holds(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// Background projects, depth first, that are shown and hold a layer.
void CollectBackgrounds(QemMgr* project, std::vector<QemMgr*>& out, int depth = 0)
{
    // The depth limit ends the recursion even if projects refer to each other in a circle. The
    // starting project itself is not put in the list by this call.
    if (!project || depth > 16) return;
    for (int i = 0; i < project->GetBkProjectCount(); ++i) {
        QemMgr* bk = project->GetBkProject(i);
        if (!bk) continue;
        if (bk->IsVisible() && bk->GetLayerCount() > 0) out.push_back(bk);
        // Runs for a hidden or empty project too, so its own backgrounds can still be listed.
        CollectBackgrounds(bk, out, depth + 1);
    }
}

// Whether a slot is searched (its own switches, or those of the project
// layer of its title when the slot follows one).
bool SlotSearched(QemMgr* project, const WideAreaSlotInfo& slot, double scale, bool scaleSwitch)
{
    if (slot.entryCount < 1) return false;
    // When a layer with the slot's title exists, that layer alone decides and the slot's own
    // switches are ignored. Without such a layer the test falls through to the slot's switches
    // below.
    if (slot.layerSlave) {
        if (QemLayer* layer = project->FindLayerByTitle(slot.title))
            return layer->IsVisible() && !layer->NoAttrInq && !(scaleSwitch && !layer->IsInScaleRange(scale));
    }
    return !slot.hidden && !slot.noAttrInq && !(scaleSwitch && !slot.visibleAtScale);
}

// Entries without a table name, or with one starting with '$', are not searched. The scale counts
// only while the display mode's scale switch is on.
bool EntrySearched(const WideAreaEntryInfo& entry, bool scaleSwitch)
{
    return entry.status != 0 && !entry.table.isEmpty() && !entry.table.startsWith(u'$') &&
           !(scaleSwitch && !entry.visibleAtScale);
}

// The built-in text stands in when the string lookup gives nothing, so the user gets a message in
// either case.
QString NotFoundText()
{
    const QString text = QemTrack::LoadToolString(QemTrackAttr::kNotFoundText);
    return text.isEmpty() ? QStringLiteral("検索要素が見つかりません") : text;
}

}  // namespace

// The dialog mode is read once here, so a later change of the setting does not reach a tool
// already built. Without a project or its environment it is 0, the mode in which closing the
// dialog ends the tool.
QemTrackAttr::QemTrackAttr() : QemTrack(kLevel)
{
    QemMgr* project = GetQemMgr();
    dialogMode_ = project && project->GetSysEnv() ? project->GetSysEnv()->AttrInqMode : 0;
}

QemTrackAttr::~QemTrackAttr() = default;

bool QemTrackAttr::ScaleSwitch() const
{
    QemMgr* project = GetQemMgr();
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    return mode && mode->GetParams()->Background.ScaleCtrl != 0;
}

// hadDialog_ tells "closed" from "not built yet": before Start there is no dialog either, but this
// returns false and the mouse handlers do not finish the tool.
bool QemTrackAttr::DialogClosed() const { return hadDialog_ && (!dialog_ || dialog_->IsClosed()); }

void QemTrackAttr::ShowDialog()
{
    if (dialog_ && !dialog_->IsClosed() && !dialog_->isVisible()) dialog_->show();
}

void QemTrackAttr::HideDialog()
{
    if (dialog_ && !dialog_->IsClosed()) dialog_->hide();
}

// The dialog must exist before Resume, which returns early without one. The low byte of the
// parameter preselects the element type, so 0x8003 selects 3. The main window is activated last
// because Resume may just have shown the dialog.
void QemTrackAttr::Start()
{
    QemTrack::Start();
    dialog_ = new CAttrInqDlg(GetMainFrame());
    hadDialog_ = true;
    dialog_->SetProject(GetQemMgr());
    dialog_->SetElementType(GetParam() & 0xFF);
    if (dialogMode_ > 0) {
        dialog_->setEnabled(false);
        dialog_->hide();
    }
    Resume();
    GetMarkToolSite().ActivateMainWindow();
}

void QemTrackAttr::Suspend() { HideDialog(); }

void QemTrackAttr::Resume()
{
    SetPrompt(kPrompt);
    if (!dialog_ || dialog_->IsClosed()) return;
    // With the wide-area bit only mode 3 keeps the dialog away; without it any mode above 0 does.
    // Mode 1 therefore shows the dialog at once for a wide-area tool, but otherwise leaves it
    // hidden until a search has a result.
    const bool away = (GetParam() & kWideParam) ? dialogMode_ == 3 : dialogMode_ > 0;
    if (away) {
        dialog_->setEnabled(false);
        dialog_->hide();
    } else {
        dialog_->show();
    }
}

void QemTrackAttr::End()
{
    QemTrack::End();
    MarkToolSite& site = GetMarkToolSite();
    QemMgr* project = GetQemMgr();
    // A wide-area element's layer field is an entry index, not a layer id.
    QemLayer* layer = project && lastShown_.layer && !lastShown_.wideArea
                          ? project->GetLayerById(lastShown_.layer)
                          : nullptr;
    if (layer) {
        // Polygons get no such mark; for them only the flag marks are cleared and the view
        // refreshed.
        if (lastShown_.type != kPolygon) {
            // The last element stays marked in the picture until the next
            // redraw of the chart.
            layer->SetElmFlags(lastShown_.type, lastShown_.record, kLastShownOff, kLastShownOn);
            if (CKiv2View* view = GetHomeView()) view->Redraw(1);
            layer->SetElmFlags(lastShown_.type, lastShown_.record, kLastShownOn, 0);
        }
        site.ClearFlagMarks();
        site.RefreshView();
    }
    CloseInquiryDialogs();
    dialog_ = nullptr;
    // Repeated outside the block above because an AIS target or a wide-area element also sets a
    // flag mark but leaves no project layer to look up.
    site.ClearFlagMarks();
}

// Covers every dialog FindAttrInqDialogs returns, not just dialog_. The list is taken before
// anything is deleted, and all are hidden before the first delete. dialog_ may be among them, so
// End sets it to null right afterwards.
void QemTrackAttr::CloseInquiryDialogs()
{
    const std::vector<CAttrInqDlg*> dialogs = FindAttrInqDialogs();
    for (CAttrInqDlg* dialog : dialogs) dialog->hide();
    for (CAttrInqDlg* dialog : dialogs) delete dialog;
}

// In mode 0 the user ends the tool by closing its dialog. That is noticed here or at the next left
// press, and the handler returns right after Finish without going on to the base class.
void QemTrackAttr::OnMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point)
{
    if (dialogMode_ == 0 && DialogClosed()) {
        Finish();
        return;
    }
    QemTrack::OnMouseMove(view, flags, point);
}

void QemTrackAttr::OnLButtonDown(CKiv2View* view, unsigned, const _FPOINT& point)
{
    if (dialogMode_ == 0 && DialogClosed()) {
        Finish();
        return;
    }
    // An exact comparison: with the wide-area bit set (0x8003) the click goes to Inquire instead,
    // where the dialog's element type still limits the search to polygons at first.
    if (GetParam() == kPolygon) {
        double scale = 0;
        if (view) view->QueryScale(scale);
        SearchPolygons(point, scale, ScaleSwitch());
        return;
    }
    Inquire(view, point);
}

// The cross-hair depends on its own setting alone. The aperture also needs an open dialog, and it
// is left out for wide-area tools and for polygons, which SearchPolygons tests at the click itself
// and not within a tolerance.
void QemTrackAttr::Draw(CKiv2View* view, const _FPOINT& point, int)
{
    QemMgr* project = GetQemMgr();
    QemSysEnv* env = project ? project->GetSysEnv() : nullptr;
    if (!env) return;
    if (env->CrossHair2) DrawCrossHair(view, point);
    if (env->DispAperture && !(GetParam() & kWideParam) && dialog_ && !dialog_->IsClosed() &&
        dialog_->GetElementType() != kPolygon)
        DrawAperture(view, point);
}

// Returns 1 when something was shown. The order is AIS targets, chart elements, quick shapes and
// finally polygons, and each step runs only if those before it found nothing.
int QemTrackAttr::Inquire(CKiv2View* view, const _FPOINT& point)
{
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    QemMgr* project = GetQemMgr();
    if (!view || !project || !dialog_ || dialog_->IsClosed()) return 0;
    // A target is drawn over the chart: a click on it asks for the target.
    if (SearchAisTargets(view, point)) return 1;
    ElmHitList hits;
    double scale = 0;
    if (!StartApertureHits(view, hits, scale)) return 0;
    // SearchProject ranks point symbols with this value, so it has to be renewed for the clicked
    // view before the passes start.
    pixelWorld_ = view->PixelsToWorld(1, 1);
    const bool scaleSwitch = ScaleSwitch();
    const int selection = dialog_->GetElementType();
    static constexpr int kPassTypes[3] = {4, 2, 1};
    std::vector<QemMgr*> backgrounds;
    CollectBackgrounds(project, backgrounds);
    bool found = false;
    // Without a selected type the passes try 4 (points), then 2, then 1, each through the project,
    // its wide-area slots and all backgrounds. A point in a background therefore wins over a
    // nearer type 2 element in the project itself. A selected type gets a single pass.
    for (int pass = 0; pass < 3 && !found; ++pass) {
        const int type = selection ? selection : kPassTypes[pass];
        found = SearchProject(project, type, point, hits, scale, scaleSwitch) ||
                SearchWideArea(project, type, point, hits, scale, scaleSwitch);
        for (size_t i = 0; !found && i < backgrounds.size(); ++i)
            found = SearchProject(backgrounds[i], type, point, hits, scale, scaleSwitch) ||
                    SearchWideArea(backgrounds[i], type, point, hits, scale, scaleSwitch);
        if (selection) break;
    }
    if (found) return 1;
    if (SearchQuickShapes(point, hits)) return 1;
    // Forgets the previous result first, so that when the polygon search fails too, End does not
    // mark an element from an earlier click.
    lastShown_ = InqElement();
    GetMarkToolSite().ClearFlagMarks();
    return SearchPolygons(point, scale, scaleSwitch);
}

// Picks the target nearest to the click, measured in device pixels so that the reach is the same
// at every chart scale. Uses dialog_ without a test, so the caller must have made sure that it is
// open, as Inquire does.
int QemTrackAttr::SearchAisTargets(CKiv2View* view, const _FPOINT& point)
{
    _FPOINT click;
    if (!view->WorldToDevice(point, click)) return 0;
    // The hull's reach at the painter's size (14 pixels at 96 dpi), or the
    // aperture when that is wider.
    double reach = 14.0 * view->logicalDpiX() / 96;
    _FPOINT tolerance, edge;
    if (ApertureWorldSize(view, tolerance) &&
        view->WorldToDevice(_FPOINT(point.x + tolerance.x, point.y), edge))
        reach = std::max(reach, std::fabs(edge.x - click.x));
    _FPOINT corner[2];
    if (!view->DeviceToWorld(_FPOINT(click.x - reach, click.y - reach), corner[0]) ||
        !view->DeviceToWorld(_FPOINT(click.x + reach, click.y + reach), corner[1]))
        return 0;
    // Device and world axes may run in opposite directions, so the corners are put in order before
    // they form a rectangle. The box only preselects targets; the distance test below decides.
    const FRect area(std::min(corner[0].x, corner[1].x), std::min(corner[0].y, corner[1].y),
                     std::max(corner[0].x, corner[1].x), std::max(corner[0].y, corner[1].y));
    std::vector<const AisTarget*> targets;
    if (CollectAisTargets(targets, &area) <= 0) return 0;
    const AisTarget* best = nullptr;
    double bestDistance = reach;
    for (const AisTarget* t : targets) {
        _FPOINT at;
        if (!view->WorldToDevice(_FPOINT(t->lon, t->lat), at)) continue;
        const double d = std::hypot(at.x - click.x, at.y - click.y);
        // A target exactly at the reach still counts, and of two at equal distance the later one
        // in the list wins.
        if (d <= bestDistance) bestDistance = d, best = t;
    }
    if (!best) return 0;
    _FPOINT own;
    const bool fix = GetNavHost().OwnShip(own);
    dialog_->ShowRows(QStringLiteral("AIS ") + AisText::Title(*best),
                      AisText::Rows(*best, fix ? &own : nullptr, static_cast<int64_t>(std::time(nullptr))));
    // A target is not a chart element, so lastShown_ is emptied and End has nothing to mark in a
    // layer.
    lastShown_ = InqElement();
    GetMarkToolSite().SetFlagMark(_FPOINT(best->lon, best->lat), 0);
    ShowDialog();
    return 1;
}

// Shows the best hit of the given type among the project's own layers and returns 1, or 0 when
// none is left. The hit list is shared by the searches of one click, so it is emptied first.
int QemTrackAttr::SearchProject(QemMgr* project, int type, const _FPOINT& point, ElmHitList& hits,
                                double scale, bool scaleSwitch)
{
    if (!project || !dialog_ || dialog_->IsClosed()) return 0;
    hits.Clear();
    QemLayer* current = project->GetCurLayer();
    std::vector<QemLayer*> layers;
    // The current layer goes first and is searched even when it is hidden or out of its scale
    // range; the other layers must pass both tests.
    if (current) layers.push_back(current);
    std::vector<int32_t> ids;
    project->GetLayerIdList(ids);
    for (const int32_t id : ids) {
        QemLayer* layer = project->GetLayerById(id);
        if (!layer || layer == current) continue;
        if (!layer->IsVisible() || (scaleSwitch && !layer->IsInScaleRange(scale))) continue;
        layers.push_back(layer);
    }
    // Points are all kept and ranked by their symbols: a light's symbol
    // under the cursor comes before a place name's anchor beside it that
    // lies nearer to the click.
    const bool points = type == kPoint;
    for (QemLayer* layer : layers) {
        if (layer->NoAttrInq) continue;
        const int before = hits.GetCount();
        layer->HitTest(point, type, &hits, kPickFlags | (points ? kCollectFlag : 0), scale, nullptr);
        // For polygons the first layer with a hit ends the search, so the current layer's polygons
        // hide those of all other layers.
        if (type == kPolygon && hits.GetCount() > before) break;
    }
    hits.SortByDistance();
    std::vector<std::pair<double, int>> order;
    for (int i = 0; i < hits.GetCount(); ++i) {
        _ITEMID id;
        double distance = 0;
        hits.GetHit(i, &id, &distance, nullptr, nullptr);
        QemLayer* layer = points ? project->GetLayerById(id.layer) : nullptr;
        // Only points get a symbol rank. Other types use their index as the rank, and since the
        // hits are already sorted by distance, the sort below leaves them as they are: ranks 0, 1,
        // 2 stay 0, 1, 2.
        order.emplace_back(points ? SymbolReachRank(pixelWorld_, layer, id.item, distance) : double(i), i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, i] : order) {
        _ITEMID id;
        _FPOINT nearest;
        hits.GetHit(i, &id, nullptr, &nearest, nullptr);
        QemLayer* layer = project->GetLayerById(id.layer);
        if (!layer) layer = QemLayer::FromId(id.layer);
        if (!layer || layer->HasFlag(id.type, id.item, kSkippedElement)) continue;
        const InqElement element{id.type, 0, 0, id.layer, id.item};
        // The project may be a background, and the element's layer id is meant within it, so the
        // dialog is given the project before the element.
        dialog_->SetProject(project);
        dialog_->ShowElement(element, 0);
        GetMarkToolSite().SetFlagMark(nearest, 0);
        lastShown_ = element;
        // A hit on the tide layer is shown by the tide station information instead; the inquiry
        // dialog has been filled but is hidden.
        if (layer->GetTitle() == kTideLayer) {
            HideDialog();
            ShowTideStationInfo(layer, id.item);
        } else {
            ShowDialog();
        }
        return 1;
    }
    return 0;
}

// Collects hits from all matching slot entries, then shows the nearest and adds those almost as
// near. The tolerance set by StartApertureHits must still be in the list after Clear, because the
// aperture is computed from it.
int QemTrackAttr::SearchWideArea(QemMgr* project, int type, const _FPOINT& point, ElmHitList& hits,
                                 double scale, bool scaleSwitch)
{
    WideAreaSlots* areaSlots = GetWideAreaSlots(project);
    if (!areaSlots || !dialog_ || dialog_->IsClosed()) return 0;
    hits.Clear();
    const FRect aperture = Aperture(point, hits);
    std::map<int32_t, std::pair<int, int>> origin;  // layer id -> (entry, slot)
    for (int s = areaSlots->SlotCount() - 1; s >= 0; --s) {
        const WideAreaSlotInfo slot = areaSlots->Slot(s, scale);
        if (!SlotSearched(project, slot, scale, scaleSwitch)) continue;
        for (int e = slot.entryCount - 1; e >= 0; --e) {
            const WideAreaEntryInfo entry = areaSlots->Entry(s, e, scale);
            if (!EntrySearched(entry, scaleSwitch) || !Overlap(aperture, entry.frameExtent)) continue;
            QemLayer* layer = areaSlots->GetLayer(s, e);
            FRect extent;
            if (!layer || !layer->GetExtent(extent) || !Overlap(aperture, extent)) continue;
            // Tested before a layer is searched, so the last layer can carry the count past the
            // limit. The break leaves only this slot; in the remaining slots the same test stops
            // the search at the first entry that qualifies.
            if (hits.GetCount() >= kWideAreaHitLimit) break;
            layer->HitTest(point, type, &hits, kPickFlags | kCollectFlag, scale, nullptr);
            // A hit names only its layer id, while the dialog needs slot and entry; this map leads
            // back from one to the other.
            origin[layer->GetId()] = {e, s};
        }
    }
    hits.SortByDistance();
    dialog_->SetProject(project);
    int listed = 0;
    InqElement first;
    double firstDistance = 0;
    for (int i = 0; i < hits.GetCount(); ++i) {
        _ITEMID id;
        double distance = 0;
        _FPOINT nearest;
        hits.GetHit(i, &id, &distance, &nearest, nullptr);
        const auto where = origin.find(id.layer);
        if (where == origin.end() || !areaSlots->GetLayer(where->second.second, where->second.first))
            continue;
        // For a wide-area element the fourth field is the entry index, not a layer id, and the
        // flag 1 in the second tells the two apart.
        const InqElement element{id.type, 1, where->second.second, where->second.first, id.item};
        if (listed == 0) {
            dialog_->ShowElement(element, 1);
            GetMarkToolSite().SetFlagMark(nearest, 0);
            ShowDialog();
            first = element;
            firstDistance = distance;
            lastShown_ = element;
        } else {
            if (element == first) continue;
            // Hits come in order of distance, so the first one beyond the slack ends the list.
            // With the nearest at distance d, everything up to and including d + kWideAreaSlack is
            // added.
            if (distance > firstDistance + kWideAreaSlack) break;
            dialog_->AddElement(element, 1);
        }
        ++listed;
    }
    return listed > 0;
}

// Finds the polyline point nearest to the click and shows that shape's memo text in a message box
// instead of the dialog.
int QemTrackAttr::SearchQuickShapes(const _FPOINT& point, const ElmHitList& hits)
{
    QemMgr* project = GetQemMgr();
    QemQShape* shapes = project ? project->GetQShape() : nullptr;
    if (!shapes) return 0;
    const FRect aperture = Aperture(point, hits);
    // Half the diagonal of the aperture, as no point inside it lies farther from the click:
    // tolerances 3 and 4 give 5.
    double best = std::hypot(hits.GetToleranceX(), hits.GetToleranceY());
    const QShapeElm* bestShape = nullptr;
    _FPOINT bestPoint;
    // Shapes are numbered from 1. Going down from the last with a strict comparison lets the
    // higher number win when two are equally near.
    for (int n = shapes->GetCount(); n >= 1; --n) {
        const QShapeElm* shape = shapes->GetShape(n);
        if (!shape || shape->Type != 1 || !shape->IsPolyline()) continue;
        const auto& points = static_cast<const QShapeV*>(shape)->Points;
        for (int k = 0; k + 1 < points.GetSize(); ++k) {
            const _FPOINT& a = points[k];
            const _FPOINT& b = points[k + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            // t is the foot of the perpendicular along the segment, then clamped to its ends. From
            // (0, 0) to (10, 0) with a click at (4, 3), t is 40 / 100 = 0.4, the foot (4, 0) and
            // the distance 3. A segment of no length takes t = 0, which avoids a division by zero.
            double t = length2 > 0 ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const _FPOINT on(a.x + t * dx, a.y + t * dy);
            const double distance = std::hypot(on.x - point.x, on.y - point.y);
            if (Holds(aperture, on) && distance < best) {
                best = distance;
                bestShape = shape;
                bestPoint = on;
            }
        }
    }
    if (!bestShape) return 0;
    MarkToolSite& site = GetMarkToolSite();
    site.SetFlagMark(bestPoint, 0);
    HideDialog();
    site.MessageBox(bestShape->MemoText, MB_OK | MB_ICONINFORMATION);
    // The flag mark belongs to the message alone and is removed once the call returns.
    site.ClearFlagMarks();
    return 1;
}

// Lists all polygons found under the click, from the project's layers first and then from its
// wide-area slots; backgrounds are not searched. The current layer takes part even when hidden.
// Returns 0 with an error message when there are none.
int QemTrackAttr::SearchPolygons(const _FPOINT& point, double /*scale*/, bool scaleSwitch)
{
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    QemMgr* project = GetQemMgr();
    if (!project || !dialog_ || dialog_->IsClosed()) return 0;
    QemLayer* current = project->GetCurLayer();
    std::vector<InqElement> inProject, inSlots;
    std::vector<int32_t> ids;
    project->GetLayerIdList(ids);
    for (const int32_t id : ids) {
        QemLayer* layer = project->GetLayerById(id);
        if (!layer || layer->NoAttrInq || !(layer == current || layer->IsVisible())) continue;
        ElmHitList hits;
        layer->HitTest(point, kPolygon, &hits, kAllPolygons, 0, nullptr);
        for (const ElmHitRecord& hit : hits.Hits())
            inProject.push_back({uint8_t(hit.type), 0, 0, hit.layer, hit.element});
    }
    if (WideAreaSlots* areaSlots = GetWideAreaSlots(project)) {
        for (int s = areaSlots->SlotCount() - 1; s >= 0; --s) {
            const WideAreaSlotInfo slot = areaSlots->Slot(s, 0);
            if (!SlotSearched(project, slot, 0, scaleSwitch)) continue;
            for (int e = slot.entryCount - 1; e >= 0; --e) {
                const WideAreaEntryInfo entry = areaSlots->Entry(s, e, 0);
                // Item count and frame are checked before the layer is fetched, so entries that
                // cannot contain the click are dropped early.
                if (!EntrySearched(entry, scaleSwitch) || entry.itemCount < 1 ||
                    !Holds(entry.frameExtent, point))
                    continue;
                QemLayer* layer = areaSlots->GetLayer(s, e);
                FRect extent;
                if (!layer || !layer->GetExtent(extent) || !Holds(extent, point)) continue;
                ElmHitList hits;
                layer->HitTest(point, kPolygon, &hits, kAllPolygons, 0, nullptr);
                for (const ElmHitRecord& hit : hits.Hits())
                    inSlots.push_back({uint8_t(hit.type), 1, s, e, hit.element});
                // Each slot contributes the polygons of one entry at most, the first with a hit
                // counting from the last entry down.
                if (hits.GetCount() > 0) break;
            }
        }
    }
    // An earlier inquiry may have left a background project in the dialog, while the elements
    // below belong to the tool's own project.
    dialog_->SetProject(project);
    bool any = false;
    // The first element starts a new list and becomes lastShown_; the rest are appended. The flag
    // any carries over into the second loop, so slot elements are appended when the project
    // already gave one.
    for (const InqElement& element : inProject) {
        if (!any) {
            dialog_->ShowElement(element, 0);
            lastShown_ = element;
        } else {
            dialog_->AddElement(element, 0);
        }
        any = true;
    }
    for (const InqElement& element : inSlots) {
        if (!any) {
            dialog_->ShowElement(element, 1);
            lastShown_ = element;
        } else {
            dialog_->AddElement(element, 1);
        }
        any = true;
    }
    MarkToolSite& site = GetMarkToolSite();
    if (!any) {
        site.ClearFlagMarks();
        ShowError(NotFoundText());
        return 0;
    }
    // A polygon has no nearest point to mark, so the flag goes to the click itself.
    site.SetFlagMark(point, 0);
    ShowDialog();
    return 1;
}
