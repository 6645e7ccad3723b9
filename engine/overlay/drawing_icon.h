#pragma once
// The icon images of a drawing layer's points, decoded once per href and
// kept for the layer's life; an href that cannot be read or decoded is
// kept as none and never tried again.

#include <map>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/gfx/zu_dib.h"

// A packed DIB of a BMP, PNG or JPEG image in memory; null otherwise.
ZuDibPtr DecodeDrawingIcon(const QByteArray& bytes);
// A packed DIB of a BMP file in memory; null for other or damaged bytes.
ZuDibPtr DecodeBmpBytes(const QByteArray& bytes);
// The icon of a local file or an http or https address (fetched only when
// the program lets it contact the server); null when it cannot be had.
// Other schemes (ftp among them) are refused: they carry the request in
// the clear.
ZuDibPtr LoadDrawingIcon(const QString& href);

class DrawingIconCache {
public:
    // The image of an href, null for none; owned by the cache.
    const BITMAPINFOHEADER* Get(const QString& href);
    bool Holds(const QString& href) const { return images_.count(href) != 0; }
    // How an href is loaded (tests count the loads).
    using Loader = ZuDibPtr (*)(const QString& href);
    void SetLoader(Loader loader) { loader_ = loader; }

private:
    std::map<QString, ZuDibPtr> images_;
    Loader loader_ = &LoadDrawingIcon;
};
