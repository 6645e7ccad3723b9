#pragma once
// Process-wide objects of the engine that exist before any engine object:
// the clipboard formats, the services the application installs at start-up
// and the shared projection object of the frame conversions.
//
// On Linux nothing is registered with the system for clipboard formats: the
// names become MIME types of QMimeData, stable for the life of the process.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_print_blocks.h"
#include "platform/gfx/decode_budget.h"

class QemSideImageCodec;
class TransverseMercator;

namespace QemClipboard {

// The engine's clipboard format names.
inline constexpr const char* kFormatNames[] = {
    "QEM-LONG",   "QEM-LONG-Array", "QEM7-Var",   "QEM7-DB",
    "QEM7-DBREC", "QEM7-Vec",       "QEM7-Image", "QEM7-Image-Info",
};
inline constexpr int kFormatCount = 8;
// Index of "QEM7-Image" and "QEM7-Image-Info".
inline constexpr int kImage = 6;
inline constexpr int kImageInfo = 7;

// The MIME type that carries a format: "application/x-qem-" + the name in
// lower case.
QString MimeType(int format);
// The format of a MIME type, -1 for none.
int FormatOfMimeType(const QString& mimeType);

}  // namespace QemClipboard

// The data server's client for TCP sources; no HTTP client.
NetSourceServices DefaultNetSourceServices();

// What the application hands this library at start-up. Hooks that need
// data loaded later (the datum shifter over the TKY2JGD grid, the plane-
// rectangular zone finder of engine/geo) are installed when it is loaded.
struct QemEngineServices {
    // Text 0 of new file headers; empty keeps the engine's own "Qem7App".
    QString appIdentifier;
    // Folders besides each document's own that its side files may be in.
    QStringList dataFolders;
    // How engine objects find their project by id (the project registry).
    QemBase::ProjectLookup projectLookup = nullptr;
    // Lengths in degree frames: positive ellipsoidal, 0 the UTM projection.
    int distanceEllipsoid = 1;
    // From later subsystems; empty or null keeps the built-in behaviour.
    QemFrameInfoMaker frameInfoMaker;
    QemSideImageCodec* sideImageCodec = nullptr;
    // How network sources fetch: the data server's client unless replaced.
    NetSourceServices netSource = DefaultNetSourceServices();
};

// Installs them all, replacing what was installed before. Call once at
// start-up, before any engine object exists.
// The decode budget of pictures (platform/gfx/decode_budget.h) is set from
// the settings here too.
void InstallEngineBaseServices(const QemEngineServices& services);

// The decode budget the settings give: SystemEnvMgr/DecodeMaxMegaPixels
// (millions of pixels a picture may claim, default 256) and
// SystemEnvMgr/DecodeMaxSeconds (default 20); a value out of range keeps
// its default.
DecodeLimits ReadDecodeLimits();

// The shared Transverse Mercator object of the frame conversions. Used on
// the user-interface thread only.
TransverseMercator& QemSharedTransverseMercator();
