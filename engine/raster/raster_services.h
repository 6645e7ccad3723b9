#pragma once
// Start-up of the raster library: registers "QemImage" with the engine's
// class registry, so that projects and pictures can make images by name.
// Called once by the application at start-up (and by tools and tests that
// read projects holding images).

void InstallEngineRasterServices();
