#pragma once
// Start-up of the relief library: registers "QemTin" with the engine's class
// registry, so that projects make their triangulated network by name, and
// "QemHMesh" with the mesh factory, by which elevation projects make theirs.
// Called once by the application at start-up (and by tools and tests that
// read projects holding a network).

void InstallEngineReliefServices();
