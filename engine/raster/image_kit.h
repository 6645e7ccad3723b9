#pragma once
// The image kit: JPEG in memory over libjpeg-turbo and PNG decoding over
// libpng, on packed DIBs, with the kit's negative status codes and their
// engine codes.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "util/gfx/zu_dib.h"

class ZuProgress;

namespace ImageKit {

// Status codes (0 is success).
enum Status : int {
    kOk = 0,
    kNotTried = -999,
    kDecodedElsewhere = -998,
    kNoMemory = -20,
    kCannotDecode = -11,
    kBadData = -7,
    kWriteError = -3,
    kCancelled = -2,
};

// JPEG of a 24-bit DIB, or of an 8-bit DIB whose table is grey (the
// indices become the table's grey values). Quality 1 to 100; mode bit 0
// progressive, bit 1 optimised entropy tables.
int EncodeJpeg(const BITMAPINFOHEADER* dib, int quality, int mode, QByteArray& out,
               ZuProgress* progress = nullptr);
// A new DIB from a JPEG stream: 24 bits, or 8 bits with a grey table for
// grey streams; CMYK streams (Adobe inverted) become 24-bit colour.
// `maxPixelBytes` bounds what a stream may ask for.
int DecodeJpeg(const uint8_t* data, size_t size, ZuDibPtr& out, ZuProgress* progress = nullptr);
// A new 24-bit DIB (32 with an alpha channel) from a PNG stream.
int DecodePng(const uint8_t* data, size_t size, ZuDibPtr& out);

}  // namespace ImageKit

// The engine code of a kit status: -999 1011; -38, -24 to -20 and -14 90;
// -11 1009; -10 101; -4 100; -3 103; any other 1003 (0 stays 0).
int MapImageKitStatus(int status);
