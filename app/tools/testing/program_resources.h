#pragma once
// The engine's services as the program installs them, with the built-in
// resources (the system palette among them) read from the program's own
// resource module.

void InstallEngineWithProgramResources();
