/*
 * Gives the engine a resource loader that asks the shared ZuResModules instance anew at each call.
 */
#include "app/tools/testing/program_resources.h"

#include "engine/project/engine_startup.h"
#include "resources/kiv_resources.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_res_modules.h"

void InstallEngineWithProgramResources()
{
    KivInitResources();
    QemEngineStartup startup;
    startup.resourceLoader = [](const QString& name, const QString& type) {
        return ZuResModules::Instance().LoadResourceFile(name, type);
    };
    // The loader captures nothing, so a copy of it can outlive startup.
    InstallEngineServices(startup);
}
