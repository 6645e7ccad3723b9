#pragma once
// TIFF files through libtiff (Qt on this platform has no TIFF plugin):
// reading any TIFF libtiff can turn into RGBA, and writing 8-bit RGB or
// RGBA pictures with LZW compression.

#include <QtCore/QString>
#include <QtGui/QImage>

// True when the bytes start like a TIFF file.
bool LooksLikeTiff(const QByteArray& head);
// The first image of the file as straight ARGB32, with the GDI+ pixel format
// its samples describe. False for unreadable files.
bool ReadTiffImage(const QString& path, QImage& out, int& pixelFormat);
// Writes RGB (or RGBA when `alpha`) 8-bit samples. False on failure.
bool WriteTiffImage(const QString& path, const QImage& image, bool alpha);
