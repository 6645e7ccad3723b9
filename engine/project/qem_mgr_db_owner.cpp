// What the field calculator reads of a project through QemDbProject.

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"

QemDbOwnerLayer* QemMgr::FindOwnerLayer(const QString& pathOrTitle) { return FindLayer(pathOrTitle); }

int QemMgr::ListProjects(std::vector<QemDbProject*>& out)
{
    std::vector<QemMgr*> all;
    GetAllProjects(all);
    out.assign(all.begin(), all.end());
    return static_cast<int>(out.size());
}

bool QemMgr::GetRenderCaption(const QString& name, bool byTitle, int32_t kind, int32_t id, QString* caption)
{
    RenderParams* params = byTitle ? FindRenderParamsByTitle(name) : FindRenderParams(name);
    if (!params) return false;
    const char16_t* text = nullptr;
    if (kind == 1) {
        if (const ArcPen* pen = params->GetArcPen(id, true)) text = pen->Caption;
    } else if (kind == 3) {
        if (const PolBrush* brush = params->GetPolBrush(id, true)) text = brush->Caption;
    } else if (kind == 2 || kind == 4) {
        if (const PntPat* pattern = params->GetPntPat(id, true)) text = pattern->Caption;
    }
    if (!text) return false;
    if (caption) *caption = QString::fromUtf16(text);
    return true;
}

QString QemMgr::GetObjectFullTitle(int tree, int32_t id)
{
    if (tree == 0) return GetDbFolder() ? GetDbFolder()->GetObjectPath(id) : QString();
    return GetLayerFolder() ? GetLayerFolder()->GetObjectPath(id) : QString();
}

QString QemMgr::GetObjectFolderName(int tree, int32_t id)
{
    if (tree == 0) {
        const QemFolder<QemDb>* folder = GetDbFolder() ? GetDbFolder()->FindObjectFolder(id) : nullptr;
        return folder ? folder->GetName() : QString();
    }
    const QemFolder<QemLayer>* folder = GetLayerFolder() ? GetLayerFolder()->FindObjectFolder(id) : nullptr;
    return folder ? folder->GetName() : QString();
}
