#include "engine/project/engine_startup.h"

#include "engine/base/qem_engine_startup.h"
#include "engine/db/qem_db.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"

namespace {

// What was installed last, for RemoveEngineServices.
QemEngineStartup& Installed()
{
    static QemEngineStartup installed;
    return installed;
}

void Install(const QemEngineStartup& startup)
{
    // Bottom up: each library's installer may register classes that the
    // ones above look up.
    QemEngineServices engine;
    engine.appIdentifier = startup.appIdentifier;
    engine.dataFolders = startup.dataFolders;
    engine.projectLookup = &QemMgrProjectLookup;
    engine.distanceEllipsoid = startup.distanceEllipsoid;
    engine.frameInfoMaker = startup.frameInfoMaker;
    engine.sideImageCodec = startup.sideImageCodec;
    InstallEngineBaseServices(engine);

    QemDbServices db;
    db.findByNameMode = &QemProjectFindDbByNameMode;
    db.systemProject = [] { return static_cast<QemDbProject*>(QemMgr::GetSystemProject()); };
    InstallEngineDbServices(db);

    QemLayerServices layer;
    layer.undo = QemProjectLayerUndo();
    layer.projects = QemProjectLayerTree();
    layer.pick = QemProjectPickHost();
    layer.server = startup.layerServer;
    layer.imageMaker = startup.imageMaker;
    layer.olderReader = startup.olderReader;
    InstallEngineLayerServices(layer);

    QemStyleServices style;
    style.host = QemProjectStyleHost();
    style.resourceLoader = startup.resourceLoader;
    InstallEngineStyleServices(style);

    InstallEngineProjectServices();
    for (void (*install)() : startup.moreInstallers) {
        if (install) install();
    }
}

}  // namespace

void InstallEngineServices(const QemEngineStartup& startup)
{
    Installed() = startup;
    Install(startup);
}

void RemoveEngineServices()
{
    // Projects may outlive this call (the application deletes its documents
    // later), so the engine's own services stay: the project look-up, the
    // undo stack, the class factories. What calls into the application
    // (resources, images, servers, print frames, image codecs) goes.
    QemEngineStartup& kept = Installed();
    kept.resourceLoader = nullptr;
    kept.imageMaker = nullptr;
    kept.layerServer = nullptr;
    kept.olderReader = nullptr;
    kept.frameInfoMaker = nullptr;
    kept.sideImageCodec = nullptr;
    kept.moreInstallers.clear();
    Install(kept);
}
