#pragma once
// The image kit: JPEG in memory over libjpeg-turbo, PNG over libpng, GIF
// over giflib, and own PCX and TGA codecs, on packed DIBs, with the kit's
// negative status codes and their engine codes. Every decoder takes the
// whole file in memory and checks each size against what it holds.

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
    kBadDepth = -26,
    kNoMemory = -20,
    kCannotDecode = -11,
    kCannotCreate = -10,
    kBadData = -7,
    kCannotOpen = -4,
    kWriteError = -3,
    kCancelled = -2,
};

// What a PNG file says beside its pixels.
struct PngExtras {
    // Bit 31 set when a transparency is given: the low 24 bits are the
    // COLORREF (images above 8 bits) or the palette index (8 bits and less).
    int32_t transparent = 0;
    bool hasPhys = false;
    uint32_t physX = 0, physY = 0;
    int physUnit = 0;  // 0 aspect ratio only, 1 pixels per metre
};

// What a JPEG file says of itself: its density in dots per inch (0 when
// none or not above 1) and the coding mode (bit 0 progressive).
struct JpegExtras {
    int dpi = 0;
    int mode = 0;
};
void ReadJpegExtras(const uint8_t* data, size_t size, JpegExtras& out);

// JPEG of a 24-bit DIB, or of an 8-bit DIB whose table is grey (the
// indices become the table's grey values). Quality 1 to 100; mode bit 0
// progressive, bit 1 optimised entropy tables.
int EncodeJpeg(const BITMAPINFOHEADER* dib, int quality, int mode, QByteArray& out,
               ZuProgress* progress = nullptr);
// A new DIB from a JPEG stream: 24 bits, or 8 bits with a grey table for
// grey streams; CMYK streams (Adobe inverted) become 24-bit colour.
// `maxPixelBytes` bounds what a stream may ask for.
int DecodeJpeg(const uint8_t* data, size_t size, ZuDibPtr& out, ZuProgress* progress = nullptr);
// DecodeJpeg into caller memory, for a stream of exactly `width` x `height`
// pixels whose DIB depth is `bits` (8 grey, 24 colour or CMYK): rows of
// width * bits / 8 bytes, the top row at `top`, each next `step` bytes on
// (negative: upwards). kBadData for any other stream; on a failure the rows
// may be partly written.
int DecodeJpegInto(const uint8_t* data, size_t size, int width, int height, int bits, uint8_t* top,
                   int64_t step);
// A new 24-bit DIB (32 with an alpha channel) from a PNG stream.
int DecodePng(const uint8_t* data, size_t size, ZuDibPtr& out);
// The kit's PNG reader: palette and grey images of up to 8 bits stay 8-bit
// indexed (a single fully transparent palette entry or grey value is the
// transparency index), colour images become 24 bits, images with an alpha
// channel or partial palette alpha 32 bits; 16-bit samples are cut to 8.
int DecodePngEx(const uint8_t* data, size_t size, ZuDibPtr& out, PngExtras* extras);
// PNG of a 1-, 4-, 8-, 24- or 32-bit DIB (32 bits keep their alpha);
// `transparent` as PngExtras; pixels per metre from the DIB header.
int EncodePng(const BITMAPINFOHEADER* dib, int32_t transparent, QByteArray& out);

// GIF: the first picture as an 8-bit DIB with the file's colour table.
// `transparent` gets the COLORREF of the transparent index, or -1 (none).
int DecodeGif(const uint8_t* data, size_t size, ZuDibPtr& out, int32_t* transparent);
// GIF89a of the DIB; `transparentIndex` 0..255 marks that entry (-1 none).
// Images above 8 bits are reduced to a 256-colour table first.
int EncodeGif(const BITMAPINFOHEADER* dib, int transparentIndex, QByteArray& out);

// PCX (ZSoft version 5): 1-bit, 4-bit (four planes), 8-bit with the table at
// the end, 24-bit (three planes). `dpi` gets the header's resolution.
int DecodePcx(const uint8_t* data, size_t size, ZuDibPtr& out, int* dpi);
int EncodePcx(const BITMAPINFOHEADER* dib, int dpi, QByteArray& out);

// TGA: colour-mapped, true-colour and grey, raw or run-length coded, 8, 15,
// 16, 24 and 32 bits, either origin. Written raw: 8-bit colour-mapped,
// 24- and 32-bit true colour (others through 24 bits).
int DecodeTga(const uint8_t* data, size_t size, ZuDibPtr& out);
int EncodeTga(const BITMAPINFOHEADER* dib, QByteArray& out);

}  // namespace ImageKit

// The engine code of a kit status: -999 1011; -38, -24 to -20 and -14 90;
// -11 1009; -10 101; -4 100; -3 103; any other 1003 (0 stays 0).
int MapImageKitStatus(int status);
