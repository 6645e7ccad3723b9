#include "app/shell/template_transfer.h"

#include <cstring>
#include <memory>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/render_params.h"
#include "engine/web/qem_wai.h"

namespace {

// The element kinds whose display settings the template gives.
constexpr int kKinds[] = {kElmArc, kElmNode, kElmPol, kElmPnt};
// The flag bytes from HideWin on that the display takes (HideWin, HideInq,
// HideMenu, HideSrch and the two after them).
constexpr size_t kHideBytes = 6;

}  // namespace

int CopyDbFieldDisplay(QemDb* db, QemDb* templ)
{
    if (!db || !templ) return 0;
    bool changed = false;
    for (int32_t i = db->GetFieldCount() - 1; i >= 0; --i) {
        QemDbField* field = db->GetField(i);
        if (!field) continue;
        const int32_t j = templ->FindField(QString::fromUtf16(field->Name));
        const QemDbField* from = templ->GetField(j);
        if (!from) {
            db->DeleteField(i, 0);
            continue;
        }
        changed |= field->RenderKey != from->RenderKey || field->RenderSubKey != from->RenderSubKey ||
                   field->DispKeyB != from->DispKeyB || field->Qdisp != from->Qdisp ||
                   std::memcmp(field->hide, from->hide, kHideBytes) != 0;
        field->RenderKey = from->RenderKey;
        field->RenderSubKey = from->RenderSubKey;
        field->DispKeyB = from->DispKeyB;
        std::memcpy(field->hide, from->hide, kHideBytes);
        field->Qdisp = from->Qdisp;
    }
    if (changed) db->SetModified(true);
    return 0;
}

int CopyLayerDisplay(QemLayer* layer, QemLayer* templ)
{
    if (!layer || !templ) return 0;
    layer->SetSortKey(templ->GetSortKey());
    layer->SetScaleCtrl(templ->GetScaleCtrl());
    for (int kind : kKinds)
        if (const LayerDisp* disp = templ->GetLayerDisp(kind, 1)) layer->SetLayerDisp(kind, 1, *disp);
    for (int kind : kKinds) {
        const QString* own = layer->GetRenderTitle(kind);
        const QString* theirs = templ->GetRenderTitle(kind);
        const QString title = theirs ? *theirs : QString();
        // The setter marks the layer whatever it is given.
        if ((own ? *own : QString()) != title) layer->SetRenderTitle(kind, title);
    }
    for (int kind : kKinds) CopyDbFieldDisplay(layer->GetElmDb(kind), templ->GetElmDb(kind));
    return 0;
}

int ApplyTemplateProject(QemMgr* project, QemMgr* templ)
{
    if (!project || !templ) return 0;
    // 1-3: environment, system palette, display mode.
    if (QemSysEnv* env = templ->GetSysEnv()) project->SetSysEnv(*env);
    if (std::unique_ptr<RenderParams> palette = RenderParams::Dup(templ->GetSystemPalette()))
        project->SetSystemPaletteObject(palette.release());
    project->CopyDispMode(templ->GetDispMode());
    // 4: the drawing parameters, in the template's order.
    project->RemoveAllRenderParams(1);
    for (int i = 0; i < templ->GetRenderParamsCount(); ++i) {
        std::unique_ptr<RenderParams> copy = RenderParams::Dup(templ->GetRenderParamsAt(i));
        if (copy && project->AddRenderParams(copy.get())) copy.release();
    }
    // 5: the georeferenced background images go; their layers stay.
    if (auto* wai = dynamic_cast<QemWai*>(project->GetWai()))
        for (int i = wai->GetLayerCount() - 1; i >= 0; --i)
            if (QemWaiLayer* layer = wai->GetLayer(i)) layer->RemoveAllImages();
    // 6-7: key pairs and quick shapes.
    project->CopyKeyPairs(templ->GetKeyPairs());
    if (QemQShape* shapes = templ->GetQShape()) project->SetQShape(shapes->Dup().release());
    // 8: the layers, from the last to the first, so that of several "Dummy"
    // layers the first ends as the current one.
    bool hasDummy = false;
    for (int i = project->GetLayerCount() - 1; i >= 0; --i) {
        QemLayer* layer = project->GetLayerAt(i);
        if (!layer) continue;
        const QString title = layer->GetTitle();
        if (title.compare(u"Dummy", Qt::CaseInsensitive) == 0) {
            hasDummy = true;
            project->SetCurLayer(layer->GetId(), 0);
        } else if (QemLayer* from = templ->FindLayerByTitle(title)) {
            CopyLayerDisplay(layer, from);
        }
    }
    // 9: without one, an empty copy of the current layer becomes "Dummy".
    if (!hasDummy) {
        if (QemLayer* current = project->GetCurLayer()) {
            if (std::unique_ptr<QemLayer> dummy = current->Dup(0)) {
                dummy->SetTitle(QStringLiteral("Dummy"));
                const int32_t id = project->AddLayer(dummy.get());
                if (id) {
                    dummy.release();
                    project->SetCurLayer(id, 0);
                }
            }
        }
    }
    return 0;
}
