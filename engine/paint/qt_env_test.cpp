#include "platform/gfx/testing/gui_environment.h"

namespace {

// Device contexts and brushes draw into images, which need the application.
[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("kiv_engine_paint_test"));

}  // namespace
