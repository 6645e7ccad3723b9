#include "engine/project/project_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/layer/layer_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/style_services.h"

namespace {

class LayerUndo final : public QemLayerUndo {
public:
    bool UndoSaveNode(QemBase* project, int32_t layerId, int32_t node) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoSaveNode(layerId, node) != 0;
    }
    bool UndoSaveArc(QemBase* project, int32_t layerId, int32_t arc) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoSaveArc(layerId, arc) != 0;
    }
    bool UndoSavePol(QemBase* project, int32_t layerId, int32_t pol) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoSavePolygon(layerId, pol) != 0;
    }
    bool UndoSavePnt(QemBase* project, int32_t layerId, int32_t pnt) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoSavePoint(layerId, pnt) != 0;
    }
    bool UndoSaveUnion(QemBase* project, int32_t layerId, int memberKind, int32_t index) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoSaveUnion(layerId, memberKind, index) != 0;
    }
    bool UndoSaveDbRecords(QemBase* project, int32_t layerId, int kind, int32_t record,
                           const std::vector<int32_t>* fields) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoSaveDbRecord(layerId, kind, record, fields) != 0;
    }
    bool UndoNoteNodeAdded(QemBase* project, int32_t layerId, int32_t node) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoNodeCreated(layerId, node) != 0;
    }
    bool UndoNoteArcAdded(QemBase* project, int32_t layerId, int32_t arc) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoArcCreated(layerId, arc) != 0;
    }
    bool UndoNoteUnionAdded(QemBase* project, int32_t layerId, int memberKind, int32_t index) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr && mgr->UndoUnionCreated(layerId, memberKind, index) != 0;
    }
    int EnableUndo(QemBase* project, int on) override
    {
        auto* mgr = dynamic_cast<QemMgr*>(project);
        return mgr ? mgr->EnableUndo(on) : 0;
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
