/*
 * Registers a GUI environment with GoogleTest, which then owns it, during static initialisation.
 */
#include "platform/gfx/testing/gui_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("kiv_common_sym_test"));

}  // namespace
