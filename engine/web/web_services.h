#pragma once
// Start-up of the web and background-map library: registers "QemWai",
// "QemWaLine" and "QemCJBK" with the engine's class registry, so that every
// project made from then on owns its background images, wide-area slots and
// tile base map, makes the projects' WMS and WMTS layers clients of their own, and
// makes ".wnai" tiled images open for the background
// layers and the raster description reader, and gives the network sources
// of projects their two HTTP clients (the data service's form protocol and
// its older query form). Called once by the application at start-up
// (and by tools and tests that read projects holding background images).

void InstallEngineWebServices();
