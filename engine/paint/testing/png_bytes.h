#pragma once
// A picture as the bytes of a PNG file, as a tile or map server sends it.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>

namespace paint_testing {

inline QByteArray PngBytes(const QImage& image)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

}  // namespace paint_testing
