#pragma once
// The decoder of last resort and the HD Photo coder of raster files: what
// the system's imaging component did for files that no other reader of the
// engine takes. Anything Qt's image readers know (with the image-formats
// plug-ins: WebP, TIFF, TGA, ICNS, WBMP...) decodes here; ".hdp" files go
// through jxrlib.

#include <QtCore/QString>

#include "util/gfx/zu_dib.h"

class ZuWIC {
public:
    // A 24-bit DIB (32 with an alpha channel), 8 bits with the table for
    // indexed pictures; null when nothing decodes it. `cmyk` gets 1 for a
    // CMYK picture.
    static ZuDibPtr Decode(const QString& path, int* cmyk = nullptr);
    // An HD Photo file as a 24-bit DIB; null when it does not decode.
    static ZuDibPtr DecodeHdPhoto(const QString& path);
    // The DIB (24 bits; others are converted) as an HD Photo file at
    // quality 0..1 (1 lossless); 1 written, 0 not. The file is written as
    // given: callers pass a temporary of their own.
    static int EncodeHdPhoto(const BITMAPINFOHEADER* dib, const QString& path, double quality);
};
