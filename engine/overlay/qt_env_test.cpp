#include "platform/gfx/testing/gui_environment.h"

namespace {

// Overlays are painted into images, which need the application.
[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("kiv_engine_overlay_test"));

}  // namespace
