/*
 * Answers calls from the layer and style libraries by passing them on to the project manager. The
 * layer services receive a QemBase pointer, narrow it to QemMgr and fall back to a neutral answer
 * when that fails: no undo record, no layers, or the units of a new project. The host objects keep
 * no state of their own, so one static instance of each serves all projects and the project is
 * named in the call. The functions at the end hand out these instances, look up a project by id
 * and register classes for creation by name.
 */
#include "engine/project/project_services.h"

#include <array>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_scale_range.h"
#include "engine/layer/layer_services.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/style_services.h"

namespace {

// The layer's undo call on its project, when that is a project manager:
// whether it was taken.
template <class Call>
bool OnProject(QemBase* project, const Call& call)
{
    // A null project and a project of another type both give null here, so the call is skipped and
    // the answer is false. Otherwise a nonzero result means that the record was taken.
    auto* mgr = dynamic_cast<QemMgr*>(project);
    return mgr && call(*mgr) != 0;
}

// Layers are named by id and elements by number, and QemMgr finds them itself. The Save calls
// store the element's content, so they must come before the change; the Note calls report a new
// element.
class LayerUndo final : public QemLayerUndo {
public:
    bool UndoSaveNode(QemBase* project, int32_t layerId, int32_t node) override
    {
        return OnProject(project, [&](QemMgr& mgr) { return mgr.UndoSaveNode(layerId, node); });
    }
    bool UndoSaveArc(QemBase* project, int32_t layerId, int32_t arc) override
    {
        return OnProject(project, [&](QemMgr& mgr) { return mgr.UndoSaveArc(layerId, arc); });
    }
    bool UndoSavePol(QemBase* project, int32_t layerId, int32_t pol) override
    {
        return OnProject(project, [&](QemMgr& mgr) { return mgr.UndoSavePolygon(layerId, pol); });
    }
    bool UndoSavePnt(QemBase* project, int32_t layerId, int32_t pnt) override
    {
        return OnProject(project, [&](QemMgr& mgr) { return mgr.UndoSavePoint(layerId, pnt); });
    }
    // memberKind is the kind of the members, such as kElmPnt, and not the kind of the union,
    // kElmPntUnion.
    bool UndoSaveUnion(QemBase* project, int32_t layerId, int memberKind, int32_t index) override
    {
        return OnProject(project, [&](QemMgr& mgr) { return mgr.UndoSaveUnion(layerId, memberKind, index); });
    }
    bool UndoSaveDbRecords(QemBase* project, int32_t layerId, int kind, int32_t record,
                           const std::vector<int32_t>* fields) override
    {
        // The first argument can name a layer or a separate database: the undo test passes the id
        // of a QemDb with kind 0.
        return OnProject(project,
                         [&](QemMgr& mgr) { return mgr.UndoSaveDbRecord(layerId, kind, record, fields); });
    }
    bool UndoNoteNodeAdded(QemBase* project, int32_t layerId, int32_t node) override
    {
        // Just the number is needed here, unlike in UndoSaveNode: the undo test reports node 5 in
        // a layer with one node and still gets 1.
        return OnProject(project, [&](QemMgr& mgr) { return mgr.UndoNodeCreated(layerId, node); });
    }
    bool UndoNoteArcAdded(QemBase* project, int32_t layerId, int32_t arc) override
    {
        return OnProject(project, [&](QemMgr& mgr) { return mgr.UndoArcCreated(layerId, arc); });
    }
    bool UndoNoteUnionAdded(QemBase* project, int32_t layerId, int memberKind, int32_t index) override
    {
        return OnProject(project,
                         [&](QemMgr& mgr) { return mgr.UndoUnionCreated(layerId, memberKind, index); });
    }
    // Does not use OnProject, which would cut the int result down to yes or no. The result is the
    // state before the call, so turning off a running stack gives 1. A 0 can mean that undo was
    // off or that there is no project manager.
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
    // Asks the project handed in for its palette, not the one from GetSystemProject.
    RenderParams* GetSystemPalette(QemMgr* project) override
    {
        return project ? project->GetSystemPalette() : nullptr;
    }
};

// Null for a null pointer or another type, so callers test the result before using it.
QemMgr* AsProject(QemBase* project) { return dynamic_cast<QemMgr*>(project); }

// The units of a layer outside any project: the defaults of a new project.
const QemSysEnv& DefaultSysEnv()
{
    // Built on the first call and kept until the program ends, so references to it stay valid. It
    // is const because all projectless layers share it.
    static const QemSysEnv env;
    return env;
}

// Gives a reference into the live project, not a copy, so a changed unit shows in the next text.
// Do not keep it longer than the project.
const QemSysEnv& SysEnvOf(QemBase* project)
{
    QemMgr* mgr = AsProject(project);
    return mgr && mgr->GetSysEnv() ? *mgr->GetSysEnv() : DefaultSysEnv();
}

class LayerProject final : public QemLayerProject {
public:
    int GetLayerCount(QemBase* project) const override
    {
        QemMgr* mgr = AsProject(project);
        return mgr ? mgr->GetLayerCount() : 0;
    }
    QemLayer* GetLayerAt(QemBase* project, int position) const override
    {
        QemMgr* mgr = AsProject(project);
        return mgr ? mgr->GetLayerAt(position) : nullptr;
    }
    QString FormatCoordPair(QemBase* project, const _FPOINT& point, int form, int digits, int option,
                            int grouped) const override
    {
        const double pair[2] = {point.x, point.y};
        QString text;
        return FormatCoordPairIn(SysEnvOf(project), text, pair, form, digits, option, grouped);
    }
    QString FormatHeight(QemBase* project, double value, int flags) const override
    {
        QString text;
        return FormatZIn(SysEnvOf(project), text, value, flags);
    }
    QString FormatArea(QemBase* project, double squareMetres, int flags) const override
    {
        QString text;
        return FormatAreaIn(SysEnvOf(project), text, squareMetres, flags);
    }
    QString FormatLength(QemBase* project, double metres, int flags) const override
    {
        QString text;
        return FormatLengthIn(SysEnvOf(project), text, metres, flags);
    }
    // The decimals of the status bar's first field, the project's main
    // coordinate display: what a coordinate shown elsewhere should match.
    int GetCoordDecimals(QemBase* project) const override { return SysEnvOf(project).StatusBar1_Decimal; }
};

class PickHost final : public QemLayerPickHost {
public:
    int GetApertureMode(QemBase* project) const override { return SysEnvOf(project).ApertureMode; }
    bool IsCurLayer(QemBase* project, int32_t layerId) const override
    {
        QemMgr* mgr = AsProject(project);
        return mgr && mgr->IsCurLayer(layerId, 0);
    }
    bool GetPickSwitches(QemBase* project, QemDispMode* mode, bool background,
                         LayerPickSwitches& out) const override
    {
        // A mode handed in wins; the project is asked only when there is none.
        if (!mode) {
            QemMgr* mgr = AsProject(project);
            mode = mgr ? mgr->GetDispMode() : nullptr;
        }
        // out is left untouched here, so callers must check the result before they read it.
        if (!mode) return false;
        const DispModeParams& params = *mode->GetParams();
        // One half is read as a whole: a switch that is off in it is not looked up in the other.
        const DispModeElmFlags& f = background ? params.Background : params.Foreground;
        out.arcLine = f.ArcLine != 0;
        out.arcVertex = f.ArcVertex != 0;
        out.arcAttrib = f.ArcAttrib != 0;
        out.tNode = f.TNode != 0;
        out.jNode = f.JNode != 0;
        out.nodeAttrib = f.NodeAttrib != 0;
        out.pnt = f.Pnt != 0;
        out.pntAttrib = f.PntAttrib != 0;
        return true;
    }
    RenderParams* FindRenderParams(QemBase* project, const QString& title) const override
    {
        QemMgr* mgr = AsProject(project);
        RenderParams* params = mgr ? mgr->FindRenderParams(title) : nullptr;
        QemMgr* system = QemMgr::GetSystemProject();
        // The project's own parameters win over system ones of the same title. The comparison with
        // mgr avoids searching the system project twice when it is the project asked.
        if (!params && system && system != mgr) params = system->FindRenderParams(title);
        return params;
    }
    bool IsStyleShownAt(RenderParams* params, int kind, int32_t key, double scale) const override
    {
        if (!params) return true;
        // At most 100 entries of the key count, as the painters look them up.
        constexpr int kMaximum = 100;
        // Pens and patterns are different types, so only the addresses of their scale controls are
        // gathered, for one common test below. These point into the pens and patterns themselves
        // and stay valid after the local lookup arrays are gone.
        std::array<const ScaleDispControl*, kMaximum> controls{};
        int count = 0;
        // Arcs are drawn with pens; any other kind, nodes included, is looked up among the point
        // patterns.
        if (kind == kElmArc) {
            std::array<ArcPen*, kMaximum> pens{};
            count = params->FindArcPens(key, pens.data(), kMaximum);
            for (int i = 0; i < count; ++i) controls[i] = &pens[i]->ScaleDispControl;
        } else {
            std::array<PntPat*, kMaximum> patterns{};
            count = params->FindPntPats(key, patterns.data(), kMaximum);
            for (int i = 0; i < count; ++i) controls[i] = &patterns[i]->ScaleDispControl;
        }
        // A key without an entry has no scale range to hide it, so it counts as shown.
        if (count <= 0) return true;
        for (int i = 0; i < count; ++i) {
            // One visible entry is enough. With ranges up to 50,000 and from 200,000 under one
            // key, 300,000 is shown through the second and 100,000 fits neither.
            if (ScaleDispIsVisibleAt(*controls[i], scale)) return true;
        }
        return false;
    }
};

}  // namespace

QemBase::ProjectRef QemMgrProjectLookup(int32_t id)
{
    QemMgr* project = QemMgr::FromId(id);
    // The same pointer fills both members without a test, so a null from FromId gives a pair of
    // nulls.
    return {project, project};
}

QemLayerUndo* QemProjectLayerUndo()
{
    // Created on the first call and owned by this function; callers must not delete it.
    static LayerUndo undo;
    return &undo;
}

QemLayerProject* QemProjectLayerTree()
{
    static LayerProject tree;
    return &tree;
}

QemLayerPickHost* QemProjectPickHost()
{
    static PickHost host;
    return &host;
}

RenderParamsHost* QemProjectStyleHost()
{
    static StyleHost host;
    return &host;
}

void InstallEngineProjectServices()
{
    // The strings are the keys for creation by name, so a requested name has to match them
    // exactly.
    QemClassRegistry::Register(QStringLiteral("QemMgr"), 0xFFFF, &QemMgr::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemQShape"), 0xFFFF, &QemQShape::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemMetafile"), 0xFFFF, &QemMetafile::CreateObject);
}
