#pragma once
// The program's built-in resources (the root ":/kiv" that ZuResModules
// searches last). Call once at start-up: a static library's resources are
// otherwise dropped by the linker.
void KivInitResources();
