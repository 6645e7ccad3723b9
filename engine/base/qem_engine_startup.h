#pragma once
// Process-wide objects of the engine that exist before any engine object:
// the clipboard formats, the application identifier of new file headers and
// the shared projection object of the frame conversions.
//
// On Linux nothing is registered with the system for clipboard formats: the
// names become MIME types of QMimeData, stable for the life of the process.

#include <QtCore/QString>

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

// Runs the engine's start-up once: the application identifier of new
// headers becomes `appIdentifier` (the engine's own is "Qem7App").
void QemEngineStartup(const QString& appIdentifier);

// The shared Transverse Mercator object of the frame conversions. Used on
// the user-interface thread only.
TransverseMercator& QemSharedTransverseMercator();
