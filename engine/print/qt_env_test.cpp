#include "platform/gfx/testing/gui_environment.h"

namespace {

// The stock fonts of the frame layouts' defaults need the application.
[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("kiv_engine_print_test"));

}  // namespace
