#pragma once
// What the HD Photo decoder program (hdp_decode/main.cpp) and its caller
// (hd_photo_codec.cpp) agree on. The program takes the file's bytes on
// standard input and the most pixel bytes it may produce as its one
// argument, and writes the picture on standard output: a header of
// kHdpHeaderSize bytes, little-endian,
//   0  "KHDP"
//   4  width (int32)
//   8  height (int32)
//   12 bits per pixel (int32; 24: blue, green, red)
//   16 horizontal dpi (float64; 0 when the file gives none)
//   24 vertical dpi (float64)
// then the rows, top row first, each padded to a multiple of 4 bytes. The
// header is flushed before the pixels are decoded, so that a caller can
// tell a rejected stream from pixels that failed.
// Plain C++ only: the program links nothing but jxrlib.

#include <cstdint>

namespace HdPhotoPipe {

inline constexpr char kProgram[] = "kiv_hdp_decode";
inline constexpr char kMagic[4] = {'K', 'H', 'D', 'P'};
inline constexpr int kHeaderSize = 32;

// Exit statuses; any other (a sanitizer's report, say) counts as a failure
// of the stage the output reached.
enum Exit : int {
    kExitOk = 0,
    kExitUsage = 20,        // bad argument
    kExitRejected = 21,     // not an HD Photo stream, or no size
    kExitTooLarge = 22,     // more pixel bytes than allowed
    kExitPixelFormat = 23,  // no conversion to 24-bit BGR
    kExitPixels = 24,       // decoding the pixels failed
    kExitOutput = 25,       // writing the output failed
};

}  // namespace HdPhotoPipe
