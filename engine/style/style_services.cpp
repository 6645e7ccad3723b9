#include "engine/style/style_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/style/disp_mode_older.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/render_params_older.h"
#include "util/core/zu_file.h"

namespace {

RenderParamsHost* g_host = nullptr;
int g_generation = 0;
QemResourceLoader& Loader()
{
    static QemResourceLoader loader;
    return loader;
}

}  // namespace

void InstallEngineStyleServices(const QemStyleServices& services)
{
    // Explicit: the linker may drop a static registration object of a
    // static library that nothing else references.
    QemClassRegistry::Register(QStringLiteral("RenderParams"), 1, &RenderParams::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemDispMode"), 1, &QemDispMode::CreateObject);
    // Files of earlier engines read through their older forms.
    InstallDispModeOlderForms();
    InstallRenderParamsOlderForms();
    g_host = services.host;
    Loader() = services.resourceLoader;
    ++g_generation;
}

int QemStyleServicesGeneration() { return g_generation; }

RenderParamsHost* QemStyleHost() { return g_host; }

std::unique_ptr<ZuMemFile> QemLoadStyleResource(const QString& name, const QString& type)
{
    return Loader() ? Loader()(name, type) : nullptr;
}
