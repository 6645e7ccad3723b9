// Every test of this binary runs with the engine started as the program
// starts it: the project look-up, the images' class and the managers'.
#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/project/engine_startup.h"
#include "engine/raster/raster_services.h"
#include "engine/web/web_services.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        QemEngineStartup startup;
        startup.moreInstallers = {&InstallEngineRasterServices, &InstallEngineWebServices};
        startup.olderReader = &QemLayer::ReadOlderForms;
        InstallEngineServices(startup);
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
