/*
 * Registers the GUI test environment during static initialisation, before tests run.
 */
#include "platform/gfx/testing/gui_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("kiv_engine_project_test"));

}  // namespace
