#pragma once
// The image codec wrapper of raster files: reads and writes a picture file
// chosen by its extension and exchanges the pixels as a packed bottom-up
// DIB of 24 or 32 bits (blue, green, red, then alpha or the fourth byte of
// CMYK). Qt's readers and writers do the work (TIFF through the
// image-formats plug-in), giflib writes GIF (Qt has no GIF writer) and
// jxrlib codes HD Photo, decoding in a process of its own
// (platform/gfx/hd_photo_codec.h): a damaged stream that crashes it is an
// error here (kCopyFailed once its size was read, kStreamRejected before).
//
// A DIB made by Load or Decode is one C-heap block: the 40-byte header,
// the rows, then room for 8 more rows (the first serves as scratch while
// the rows are flipped). Resolution fields hold pixels per metre.
//
// The static Decode/DecodeHdPhoto/EncodeHdPhoto are the earlier entry
// points of the image layer's fallback reader and HD Photo writer.

#include <QtCore/QString>

#include "util/gfx/zu_dib.h"

class QIODevice;

// The coders of the extension table; None for an extension without one.
enum class ZuWicCodec { None, Ico, Tiff, Png, Gif, Jpeg, Wmp };

class ZuWIC {
public:
    // Error codes, set only on failure.
    enum Error {
        kStreamFailed = -1,    // opening or creating the file failed
        kNoCodec = -2,         // no coder of that kind here
        kStreamRejected = -3,  // the coder rejected the stream
        kNoFrame = -4,         // decoder: no picture; encoder: no new frame
        kFrameFailed = -5,     // decoder: picture 0 unreadable; encoder: the frame's commit failed
        kNoSize = -6,          // decoder: no size; encoder: writing the file failed
        kNoPixelFormat = -7,   // pixel format not available
        kBadPixelFormat = -8,  // pixel format not supported
        kNoMemory = -9,        // out of memory
        kCopyFailed = -10,     // copying the pixels failed
        kCannotSave = -998,    // extension not supported for saving
        kUnsupported = -999,   // extension not supported for loading, or an unusable DIB
    };

    ZuWIC() = default;
    virtual ~ZuWIC() = default;

    // The coders of an extension (".tif"; compared without regard to case).
    static ZuWicCodec DecoderFor(const QString& extension);
    static ZuWicCodec EncoderFor(const QString& extension);

    ZuDibPtr Load(const QString& path, int* error = nullptr);
    // The whole stream (from its current position) through the decoder.
    ZuDibPtr Decode(QIODevice* stream, ZuWicCodec decoder, int* error = nullptr);
    // False for an empty path (error untouched) or a failure. The file is
    // replaced only once the whole picture is coded.
    bool Save(const BITMAPINFOHEADER* dib, const QString& path, double quality, int* error = nullptr);
    // quality 0..1 (clamped): JPEG's quality and HD Photo's; the other
    // coders keep their own.
    bool Encode(const BITMAPINFOHEADER* dib, QIODevice* stream, ZuWicCodec encoder, double quality,
                int* error = nullptr);

    // Set by a load whose CMYK source was not converted: its pixels are
    // still CMYK (first and third bytes exchanged, like the others).
    bool GetLastImageCmyk() const { return lastImageCmyk_; }
    // On by default: CMYK sources are converted to 32-bit BGRA.
    void SetConvertCmyk(bool on) { convertCmyk_ = on; }
    bool GetConvertCmyk() const { return convertCmyk_; }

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

private:
    bool lastImageCmyk_ = false;
    bool convertCmyk_ = true;
};
