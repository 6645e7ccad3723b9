/*
 * Owns a project's regular and tiled height meshes and answers extent and height queries over all
 * of them. UpdateFrame joins their extents into the coordinate record and derives the linear scale
 * and offset to local metres, so it must run after the meshes change and before the extent and
 * local-metre methods are used. SortMeshes then puts coarse meshes first, and GetHeightAt walks
 * the lists backwards so that finer ones answer before them. A merged mesh, when there is one, is
 * asked ahead of the lists, and adding a regular mesh discards it.
 */
#include "engine/relief/qem_hmesh_mgr.h"

#include <algorithm>
#include <cmath>

#include "engine/base/qem_id_registry.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_sys.h"

namespace {

// A static inside the function is built on first use, so a manager constructed during static
// initialisation still finds it ready.
QemIdRegistry<QemHMeshMgr>& Registry()
{
    static QemIdRegistry<QemHMeshMgr> registry;
    return registry;
}

HMeshColorStop PresetStop(COLORREF colour, double value)
{
    HMeshColorStop s;
    s.Color = colour;
    s.Value = value;
    return s;
}

// Coarse meshes first: greater cell size, then greater sort key, then the
// southern and western one first.
bool MeshBefore(const std::unique_ptr<QemHMesh>& a, const std::unique_ptr<QemHMesh>& b)
{
    if (a->UPP != b->UPP) return a->UPP > b->UPP;
    if (a->SortKey != b->SortKey) return a->SortKey > b->SortKey;
    if (a->Rect.y0 != b->Rect.y0) return a->Rect.y0 < b->Rect.y0;
    return a->Rect.x0 < b->Rect.x0;
}

}  // namespace

// Registration comes first because the title contains the id it returns. Slot 0 alone is filled
// here: GetColorScale makes the other scales on demand, while the other view slots stay null until
// set.
QemHMeshMgr::QemHMeshMgr()
{
    const int32_t id = Registry().Add(this);
    QemBase::SetId(id);
    SetTitle(
        QStringLiteral("%1-%2")
            .arg(ZuSys::IsJapanese() ? QStringLiteral("標高プロジェクト") : QStringLiteral("HMeshProject"))
            .arg(id));
    scales_[0] = std::make_unique<HMeshColorScale>();
    views_[0] = std::make_unique<H3DParams>();
}

QemHMeshMgr::~QemHMeshMgr() { Registry().RemoveObject(GetId(), this); }

std::unique_ptr<QemBase> QemHMeshMgr::CreateObject() { return std::make_unique<QemHMeshMgr>(); }

void QemHMeshMgr::SetProject(QemBase* project) { project_ = dynamic_cast<QemMgr*>(project); }

// ---- meshes --------------------------------------------------------------------------

QemHMesh* QemHMeshMgr::GetMesh(int i) const
{
    return i >= 0 && i < GetMeshCount() ? meshes_[static_cast<size_t>(i)].get() : nullptr;
}

// Takes the pointer by reference so that a refused mesh stays with the caller; it is moved from
// only when accepted. Comparing with the front mesh keeps one coordinate type in the list, as far
// as meshes come in this way.
int QemHMeshMgr::AddMesh(std::unique_ptr<QemHMesh>& mesh)
{
    if (!mesh) return 0;
    if (!meshes_.empty() && mesh->CoordType != meshes_.front()->CoordType) return 0;
    return AppendMesh(std::move(mesh));
}

// Unlike AddMesh, it does not compare coordinate types. The merged mesh is dropped because it was
// made without the new one.
int QemHMeshMgr::AppendMesh(std::unique_ptr<QemHMesh> mesh)
{
    if (!mesh) return 0;
    mesh->Owner = this;
    meshes_.push_back(std::move(mesh));
    SetModified(true);
    DropMergedMesh(false);
    return 1;
}

QemHMesh* QemHMeshMgr::GetSingleMesh() const
{
    if (mergedMesh_) return mergedMesh_.get();
    return meshes_.size() == 1 ? meshes_.front().get() : nullptr;
}

// With keep true the caller receives the merged mesh and owns it; otherwise it is destroyed and
// null comes back.
std::unique_ptr<QemHMesh> QemHMeshMgr::DropMergedMesh(bool keep)
{
    std::unique_ptr<QemHMesh> merged = std::move(mergedMesh_);
    if (!keep) merged.reset();
    return merged;
}

QemHWMesh* QemHMeshMgr::GetTiledMesh(int i) const
{
    return i >= 0 && i < GetTiledMeshCount() ? tiled_[static_cast<size_t>(i)].get() : nullptr;
}

void QemHMeshMgr::AddTiledMesh(std::unique_ptr<QemHWMesh> mesh)
{
    if (mesh) tiled_.push_back(std::move(mesh));
}

// ---- colour scales and view parameters -----------------------------------------------

HMeshColorScale* QemHMeshMgr::GetColorScale(int i)
{
    if (i < 0 || i >= kSlots) i = 0;
    std::unique_ptr<HMeshColorScale>& slot = scales_[static_cast<size_t>(i)];
    if (!slot) {
        slot = scales_[0]->Clone();
        if (!slot) slot = std::make_unique<HMeshColorScale>();
        if (i == 3) {
            // COLORREF holds red in its low byte, so this scale runs from green at 0 to red at 45.
            const HMeshColorStop stops[] = {PresetStop(0x00FF00, 0), PresetStop(0x0000FF, 45)};
            slot->SetStops(stops, 2);
        }
    }
    // Tested on each call, so a scale with fewer than 11 stops put into slot 4 by SetColorScale is
    // also replaced by these stops.
    if (i == 4 && slot->GetStopCount() < 11) {
        const HMeshColorStop stops[] = {
            PresetStop(0x80FF80, 3),  PresetStop(0x80FFFF, 8),  PresetStop(0x8080FF, 15),
            PresetStop(0x4080FF, 20), PresetStop(0xFF80FF, 30), PresetStop(0x0000FF, 40),
            PresetStop(0xFFFFFF, 0),  PresetStop(0xFFFFFF, 0),  PresetStop(0xFFFFFF, 0),
            PresetStop(0xFFFFFF, 0),  PresetStop(0xFFFFFF, 0),
        };
        slot->SetStops(stops, 11);
    }
    return slot.get();
}

void QemHMeshMgr::SetColorScale(int i, std::unique_ptr<HMeshColorScale> scale)
{
    if (i < 0 || i >= kSlots) return;
    scales_[static_cast<size_t>(i)] = std::move(scale);
    SetModified(true);
}

H3DParams* QemHMeshMgr::GetViewParams(int i) const
{
    return i >= 0 && i < kSlots ? views_[static_cast<size_t>(i)].get() : nullptr;
}

void QemHMeshMgr::SetViewParams(int i, std::unique_ptr<H3DParams> block)
{
    if (i < 0 || i >= kSlots) return;
    views_[static_cast<size_t>(i)] = std::move(block);
    SetModified(true);
}

// ---- frame, extent and order ---------------------------------------------------------

void QemHMeshMgr::UpdateFrame()
{
    if (!HasMeshes()) return;
    CoordInfoRecord& rec = Rec();
    FRect u;
    bool first = true;
    // The first rectangle is taken as it is, so the starting value of u plays no part in the
    // union.
    const auto unite = [&](const FRect& r) {
        if (first) {
            u = r;
            first = false;
            return;
        }
        u = FRect(std::min(u.x0, r.x0), std::min(u.y0, r.y0), std::max(u.x1, r.x1), std::max(u.y1, r.y1));
    };
    for (const auto& mesh : meshes_) {
        mesh->CalcMinMax();
        // The first mesh decides the coordinate system for all. This must stand before unite,
        // which clears the flag.
        if (first) {
            rec.Type = static_cast<uint8_t>(mesh->CoordType);
            rec.JGD = static_cast<uint8_t>(mesh->JGD);
            rec.RectKei = mesh->KEI;
            rec.UtmZone = mesh->UtmZone;
        }
        unite(mesh->Rect);
    }
    const bool fromMeshes = !meshes_.empty();
    for (const auto& tiled : tiled_) {
        if (!fromMeshes && tiled == tiled_.front()) tiled->CopyRecordTo(rec);
        FRect e;
        tiled->CoordInfo::GetExtent(e);
        unite(e);
    }
    if (rec.Type == CoordInfo::kPlane) {
        rec.RectQP[0] = _FPOINT(u.x0, u.y0);
        rec.RectQP[2] = _FPOINT(u.x1, u.y1);
        LocalSx = LocalSy = 1;
        LocalOx = LocalOy = 0;
    } else {
        rec.DegQP[0] = _FPOINT(u.x0, u.y0);
        rec.DegQP[2] = _FPOINT(u.x1, u.y1);
        const double cx = (u.x0 + u.x1) / 2, cy = (u.y0 + u.y1) / 2;
        UtmBandCentre = UtmBandCentre360(cx);
        UtmZoneOfCentre = UtmZoneFromLon(cx);
        TransverseMercator tm;
        double mx = 0, my = 0;
        // Measures a step of 0.001 degree at the centre and scales it up to metres per degree: a
        // step of 91 m makes LocalSx 91000. One factor serves the whole extent, so it fits best
        // near the centre.
        tm.DegreeStepToMetres(cx, cy, 0.001, &mx, &my, nullptr);
        LocalSx = mx * 1000;
        LocalSy = my * 1000;
        // Puts the south-west corner at local 0. With u.x0 139 and LocalSx 91000, longitude 139.5
        // comes out at 45500.
        LocalOx = -u.x0 * LocalSx;
        LocalOy = -u.y0 * LocalSy;
    }
    Recalc();
}

// Reads the corners from the record, not from the meshes, so it reflects the last UpdateFrame.
// Returns 0 and leaves out alone when there are no meshes.
int QemHMeshMgr::GetExtent(FRect& out) const
{
    if (!HasMeshes()) return 0;
    const CoordInfoRecord& r = Rec();
    if (r.Type == CoordInfo::kPlane) {
        out = FRect(r.RectQP[0].x, r.RectQP[0].y, r.RectQP[2].x, r.RectQP[2].y);
    } else if (r.Type == CoordInfo::kPaper) {
        const double k = r.PaperScaleDenomi / 1000;
        out = FRect(r.PaperOrigin.x, r.PaperOrigin.y, r.PaperOrigin.x + r.PaperSize.width * k,
                    r.PaperOrigin.y + r.PaperSize.height * k);
    } else {
        out = FRect(r.DegQP[0].x, r.DegQP[0].y, r.DegQP[2].x, r.DegQP[2].y);
    }
    return 1;
}

int QemHMeshMgr::ToLocalMetres(const _FPOINT& p, _FPOINT& out) const
{
    out = _FPOINT(p.x * LocalSx + LocalOx, p.y * LocalSy + LocalOy, p.z);
    return 1;
}

int QemHMeshMgr::RectToLocalMetres(const FRect& r, FRect& out) const
{
    out = FRect(r.x0 * LocalSx + LocalOx, r.y0 * LocalSy + LocalOy, r.x1 * LocalSx + LocalOx,
                r.y1 * LocalSy + LocalOy);
    return 1;
}

int QemHMeshMgr::GetLocalExtent(FRect& out) const
{
    FRect e;
    if (!GetExtent(e)) return 0;
    return RectToLocalMetres(e, out);
}

int QemHMeshMgr::SortMeshes(const BvView* view)
{
    if (!HasMeshes()) return 0;
    if (meshes_.size() > 1) {
        for (size_t i = 0; i < meshes_.size(); ++i) {
            QemHMesh& m = *meshes_[i];
            if (view) {
                _FPOINT centre, local, seen;
                centre = _FPOINT((m.Rect.x0 + m.Rect.x1) / 2, (m.Rect.y0 + m.Rect.y1) / 2,
                                 (m.GetMinHeight() + m.GetMaxHeight()) / 2);
                ToLocalMetres(centre, local);
                view->Transform(local, seen);
                m.SortKey = seen.z;
            } else {
                // Falling keys -1, -2, -3 keep meshes of equal cell size in their present order,
                // since the greater key sorts first.
                m.SortKey = -static_cast<double>(i + 1);
            }
        }
        std::stable_sort(meshes_.begin(), meshes_.end(), MeshBefore);
    }
    if (tiled_.size() > 1)
        std::stable_sort(tiled_.begin(), tiled_.end(),
                         [](const auto& a, const auto& b) { return a->GetUPP() > b->GetUPP(); });
    return 1;
}

double QemHMeshMgr::GetMaxCellSize() const
{
    double most = 0;
    for (const auto& m : meshes_) most = std::max(most, m->UPP);
    for (const auto& t : tiled_) most = std::max(most, t->GetUPP());
    return most;
}

HMeshHit QemHMeshMgr::GetHeightAt(const _FPOINT& point, double& out, int mode) const
{
    HMeshHit hit;
    // If the single mesh has no height at the point, the search goes on through the lists.
    if (QemHMesh* single = GetSingleMesh(); single && single->GetHeightAt(point, out, mode)) {
        hit.mesh = single;
        return hit;
    }
    // Backwards, because SortMeshes leaves the finest mesh last. Tiled meshes are asked after
    // these, and a hit with both pointers unset means that no mesh answered.
    for (auto it = meshes_.rbegin(); it != meshes_.rend(); ++it)
        if ((*it)->GetHeightAt(point, out, mode)) {
            hit.mesh = it->get();
            return hit;
        }
    for (auto it = tiled_.rbegin(); it != tiled_.rend(); ++it)
        if ((*it)->GetHeightAt(point, out, mode)) {
            hit.tiled = it->get();
            return hit;
        }
    return hit;
}
