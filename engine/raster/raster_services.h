#pragma once
// Start-up of the raster library: registers "QemImage" with the engine's
// class registry, so that projects and pictures can make images by name,
// and makes the image's readers and writers the codec of pictures kept
// beside XML documents. Called once by the application at start-up (and by
// tools and tests that read projects holding images).

class QemSideImageCodec;

void InstallEngineRasterServices();
// The codec of side pictures over QemImage::LoadFile and QemImage::Save.
QemSideImageCodec* QemImageSideCodec();
