#pragma once
// Start-up of the relief library: registers "QemTin" with the engine's class
// registry, so that projects make their triangulated network and tiled
// elevation meshes ("QemHWMesh") by name, and "QemHMesh" and "_HWMesh" with
// the mesh factory, by which elevation projects make their meshes.
// Called once by the application at start-up (and by tools and tests that
// read projects holding a network).

void InstallEngineReliefServices();
