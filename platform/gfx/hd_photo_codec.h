#pragma once
// HD Photo (JPEG XR) through jxrlib, for 24-bit pictures: what the engine's
// image files store under pixel code 7. Rows are BGR, top row first.
//
// jxrlib crashes on some damaged bit streams, so pictures are decoded by a
// program of our own in a process of its own (kiv_hdp_decode, beside the
// running program or in the build tree; the environment variable
// KIV_HDP_DECODER names another). Its crash, hang or garbage output is a
// failure of the decode, never of this process. Encoding our own pixels
// stays in this process.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace HdPhoto {

// quality 0..1: 1 is lossless, lower values quantise harder. Empty on
// failure.
QByteArray Encode(const uint8_t* rows, int width, int height, int64_t stride, double quality);

enum class DecodeResult {
    kOk,
    kNoDecoder,       // the decoder program is missing or did not start
    kRejected,        // not an HD Photo stream, or it failed before giving its size
    kTooLarge,        // more than the allowed pixel bytes
    kBadPixelFormat,  // a pixel format that does not convert to 24-bit BGR
    kPixelsFailed,    // the size was read but the pixels were not (a crash, a hang, garbage)
};

struct Picture {
    int width = 0;
    int height = 0;
    double dpiX = 0;  // 0 when the file gives none
    double dpiY = 0;
    int64_t stride = 0;  // 4-byte-padded width x 3
    QByteArray output;   // the decoder's whole output: the rows start after its header

    const uint8_t* Row(int y) const;
};

// Waits at most timeoutMs for the picture's size, then that again plus a
// time by the number of pixels for the pixels.
inline constexpr int kDecodeTimeoutMs = 15000;

// Decodes a stream of which the pixels may take at most maxBytes.
DecodeResult Decode(const uint8_t* data, size_t size, uint64_t maxBytes, Picture& out,
                    int timeoutMs = kDecodeTimeoutMs);
// Checks the decoder program's complete output (hd_photo_pipe.h) and takes
// it as the picture: kPixelsFailed for anything malformed.
DecodeResult ReadDecoderOutput(QByteArray output, uint64_t maxBytes, Picture& out);
// The decoder program that Decode runs; empty when none is found.
QString DecoderProgram();

}  // namespace HdPhoto
