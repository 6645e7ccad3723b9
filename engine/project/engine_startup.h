#pragma once
// The engine's start-up in one call: every process-wide service of the
// engine libraries up to the project manager (class factories by name, the
// project look-up, the database search by link name, the layers' undo
// stack, value texts and pick host, the drawing parameters' system
// project), with the few pieces that only the application can give handed
// in. The program and the tools that read or write engine files call it
// first thing, before any engine object exists.

#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/base/qem_print_blocks.h"
#include "engine/layer/layer_services.h"
#include "engine/style/style_services.h"

class QemSideImageCodec;

struct QemEngineStartup {
    // Text 0 of new file headers: this program's identifier.
    QString appIdentifier = QStringLiteral("KIV2");
    // Folders besides each document's own that its side files may be in.
    QStringList dataFolders;
    // Lengths in degree frames: positive ellipsoidal, 0 the UTM projection.
    int distanceEllipsoid = 1;
    // The built-in palette "SystemPalette" comes from the program's
    // resources; empty: none.
    QemResourceLoader resourceLoader;
    // What the libraries above the project give the layers and headers;
    // null or empty keeps the built-in behaviour.
    QemLayerImageMaker imageMaker = nullptr;
    QemLayerServer* layerServer = nullptr;  // not owned
    QemLayerOlderReaderFn olderReader = nullptr;
    QemFrameInfoMaker frameInfoMaker;
    QemSideImageCodec* sideImageCodec = nullptr;  // not owned
    // Installers of engine libraries that sit above this one (the raster
    // images' "QemImage", ...); run last, in order.
    std::vector<void (*)()> moreInstallers;
};

// Installs everything, replacing what was installed before.
void InstallEngineServices(const QemEngineStartup& startup);
// Takes away what refers to the application (resources, images, servers,
// the project look-up) at exit; the class factories stay.
void RemoveEngineServices();
