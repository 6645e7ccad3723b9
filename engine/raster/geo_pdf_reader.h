#pragma once
// Geospatial PDF pages as georeferenced rasters. Ghostscript renders the
// page to a BMP in a child process; the georeference comes from a scan of
// the file's bytes (and of its small deflated streams) for the ISO 32000
// viewport measure: BBox, GPTS, LPTS and the coordinate system's WKT.
//
// Settings, section "PDFImport": PdfConv (the gs program; empty: gs on the
// PATH), PdfConvDPI (300), PdfConvWait (seconds, 120), PdfConvUtm (0),
// PdfConvMaxMB (256: larger files are not scanned).

#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/core/zu_types.h"

class QemImage;

struct GeoPdfControlPoint {
    _FPOINT viewport;  // LPTS: fractions 0..1 of the viewport
    _FPOINT geo;       // GPTS: x longitude, y latitude
};

struct GeoPdfGeorefScan {
    enum : int { kNone = 0, kGeographic = 1, kLambert = 2, kTransverseMercator = 3 };
    int kind = kNone;
    // (xmin, ymin), (xmin, ymax), (xmax, ymax), (xmax, ymin) of the page.
    _FPOINT corners[4];
    int zone = 0;        // plane-rectangular zone 1..19, or 0
    int pointCount = 0;  // 0 or 4
    GeoPdfControlPoint points[4];
    // Lambert: parallel 1, parallel 2, central meridian; TM: central meridian.
    double params[3] = {0, 0, 0};
    int paramCount = 0;
};

namespace GeoPdf {

// One scan of the bytes (no inflating): the kind found.
int ScanBytes(const QByteArray& bytes, bool wantParams, GeoPdfGeorefScan& out);
// The texts of the deflated streams of at most 100000 bytes whose
// dictionary holds "/Filter/FlateDecode/" and a "/Length", each followed by
// CR LF.
QByteArray InflateStreams(const QByteArray& bytes);
// ScanBytes, then once more over InflateStreams when it found nothing.
int ScanWithStreams(const QByteArray& bytes, bool wantParams, GeoPdfGeorefScan& out);
// The file's scan; kind 0 for a file that cannot be read or that is
// PdfConvMaxMB MiB or more.
int ReadGeoref(const QString& path, bool wantParams, GeoPdfGeorefScan& out);
// Gives the image the scan's frame (and, for Lambert pages, warps it onto
// a longitude/latitude frame; the warped image replaces *image).
void ApplyGeoref(const GeoPdfGeorefScan& scan, std::unique_ptr<QemImage>& image, int utm);

enum class RenderResult { kOk, kNotStarted, kTimedOut, kFailed };
// Runs gs on pdf into a 24-bit BMP at bmp: an argument list, no shell,
// -dSAFER, the input after -f. After waitMs the process is killed.
RenderResult Render(const QString& program, const QString& pdf, const QString& bmp, int dpi, int waitMs);

}  // namespace GeoPdf

// The Ghostscript program: the PdfConv setting when it is set (then the
// only candidate), else gs on the PATH. True when it exists.
bool GhostscriptLocator(QString& out);

// The page rendered at dpi (0: PdfConvDPI) with its georeference; wait in
// seconds (0: PdfConvWait). Null when gs is missing, cannot start, runs out
// of time (it is killed) or its BMP does not load.
std::unique_ptr<QemImage> GeoPdfReader(const QString& path, int dpi, int wait);

// The georeference alone (no projection parameters): true for a kind of 1
// or more. points: null, or room for four (filled when the file has them;
// *pointCount gets 0 or 4).
bool GeoPdfGeoref(const QString& path, _FPOINT corners[4], int* zone, GeoPdfControlPoint* points = nullptr,
                  int* pointCount = nullptr);
