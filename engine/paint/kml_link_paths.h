#pragma once
// Addresses of the tile layer's KML links: which are fetched, how a
// bounding-box query is joined on, and how a linked document's href is made
// absolute.

#include <QtCore/QString>

#include "util/core/zu_types.h"

// Every "/.." step applied: the part before it cut at its last "/", then
// the rest; a "/.." at the very start stays (a/b/c/../d.kml -> a/b/d.kml).
QString UrlResolveDotDot(const QString& address);
// Only an address that starts with http:// or https:// (any case) is
// fetched; anything else is a local path.
bool IsKmlLinkWebAddress(const QString& address);
// The service address with its BBOX query (west, south, east, north with
// nine decimals, whatever the user's locale), joined with "&" when the
// address already has a query.
QString KmlBboxQueryUrl(const QString& address, const FRect& view);
// A network link's href against its document's address: an http(s) href
// as it is, else the document's address up to its last "/" in front and
// the "/.." steps applied.
QString KmlLinkAbsoluteHref(const QString& documentAddress, const QString& href);
