#pragma once
// What the drawing parameters need from above the engine: the project that
// owns the application's system palette, and the program's resources (the
// built-in palette "SystemPalette"). The project library implements the
// first, the resource-module list of the user interface the second; the
// application installs both at start-up. Until then there is no system
// project and no built-in resource.

#include <functional>
#include <memory>

#include <QtCore/QString>

class QemMgr;
class RenderParams;
class ZuMemFile;

// The project side of the system palette.
class RenderParamsHost {
public:
    virtual ~RenderParamsHost() = default;
    // True for the application's one system project.
    virtual bool IsSystemProject(const QemMgr* project) const = 0;
    // The application's system project, null when none was loaded.
    virtual QemMgr* GetSystemProject() const = 0;
    // The project's own system palette (made and topped up on demand); null
    // when the project cannot give one. Owned by the project.
    virtual RenderParams* GetSystemPalette(QemMgr* project) = 0;
};

// A program resource by name and type as a memory file at offset 0 ("-CPZ"
// types inflated), or null: the shape of ZuResModules::LoadResourceFile.
using QemResourceLoader = std::function<std::unique_ptr<ZuMemFile>(const QString& name, const QString& type)>;

struct QemStyleServices {
    RenderParamsHost* host = nullptr;  // not owned
    QemResourceLoader resourceLoader;
};

// Registers "RenderParams" and "QemDispMode" for creation by class name and installs the
// services, replacing what was installed before (an empty member removes
// that service). Call at start-up, before any drawing parameters
// are loaded; tests install their own.
void InstallEngineStyleServices(const QemStyleServices& services);

// The installed services (null or empty when none).
RenderParamsHost* QemStyleHost();
std::unique_ptr<ZuMemFile> QemLoadStyleResource(const QString& name, const QString& type);
// Changes with every installation, so that what was loaded through the
// old services can be dropped.
int QemStyleServicesGeneration();
