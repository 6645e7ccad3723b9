// Damaged TIFF files never crash the picture reader, nor make it ask for
// more memory than the picture could need. The bytes are the file.

#include <cstdint>

#include <QtGui/QImage>

#include "fuzz/fuzz_support.h"
#include "platform/gfx/tiff_codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteScratch(QStringLiteral("input.tif"), data, size);
    QImage img;
    int format = 0;
    ReadTiffImage(path, img, format);
    return 0;
}
