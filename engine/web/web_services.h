#pragma once
// Start-up of the web and background-map library: registers "QemWai" with
// the engine's class registry, so that every project made from then on owns
// its background image manager. Called once by the application at start-up
// (and by tools and tests that read projects holding background images).

void InstallEngineWebServices();
