#include "engine/project/project_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/layer/layer_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/style_services.h"

namespace {

class LayerUndo final : public QemLayerUndo {
public:
    bool UndoSavePol(QemBase* project, int32_t layerId, int32_t pol) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoSavePolygon(layerId, pol) != 0;
    }
};

class StyleHost final : public RenderParamsHost {
public:
    bool IsSystemProject(const QemMgr* project) const override { return QemMgr::IsSystemProject(project); }
    QemMgr* GetSystemProject() const override { return QemMgr::GetSystemProject(); }
    RenderParams* GetSystemPalette(QemMgr* project) override
    {
        return project ? project->GetSystemPalette() : nullptr;
    }
};

}  // namespace

QemBase::ProjectRef QemMgrProjectLookup(int32_t id)
{
    QemMgr* project = QemMgr::FromId(id);
    return {project, project};
}

QemLayerUndo* QemProjectLayerUndo()
{
    static LayerUndo undo;
    return &undo;
}

RenderParamsHost* QemProjectStyleHost()
{
    static StyleHost host;
    return &host;
}

void InstallEngineProjectServices()
{
    QemClassRegistry::Register(QStringLiteral("QemMgr"), 0xFFFF, &QemMgr::CreateObject);
}
