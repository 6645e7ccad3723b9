#pragma once
// Start-up of the relief library: registers "QemTin", "QemHMeshMgr" (the
// elevation project) and "QemHWMesh" (tiled elevation meshes) with the
// engine's class registry, so that projects make them by name, and
// "QemHMesh" and "_HWMesh" with the mesh factory of the elevation project.
// Called once by the application at start-up (and by tools and tests that
// read projects holding a network).

void InstallEngineReliefServices();
