#pragma once
// Pictures that XML documents keep in files beside themselves (pattern
// bitmaps of pens, brushes and point patterns; pictures of images) as
// packed DIBs. The raster image class replaces the built-in codec with its
// own once it exists; until then PNG goes through Qt's image readers and
// writers and TIFF through libtiff, 1-bit images as CCITT Group 4.

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QemSideImageCodec {
public:
    virtual ~QemSideImageCodec() = default;
    // The image file as a packed DIB: 1-bit TIFFs stay 1-bit with their two
    // colours, everything else becomes 24 bits (32 with alpha). Empty when
    // the file does not open as an image.
    virtual QByteArray Load(const QString& path) = 0;
    // Saves a packed DIB; ".tif"/".tiff" writes TIFF (compression 4 = CCITT
    // Group 4, which needs 1 bit per pixel; otherwise LZW), anything else
    // PNG. 1 written, 0 not.
    virtual int Save(const QByteArray& dib, const QString& path, int tiffCompress) = 0;
};

// The codec in use (never null); the caller keeps ownership of one it sets,
// null restores the built-in one.
QemSideImageCodec* QemGetSideImageCodec();
void QemSetSideImageCodec(QemSideImageCodec* codec);

// Total byte size of a packed DIB (header, colour table, pixels); 0 when the
// block is not one or is shorter than it says.
qsizetype QemDibTotalSize(const QByteArray& dib);
