// kiv_hdp_decode: decodes one HD Photo (JPEG XR) picture in a process of its
// own. jxrlib crashes on some damaged bit streams; here a crash ends only
// this process, and the program that asked reports the file as undecodable.
// Input, output and exit statuses: platform/gfx/hd_photo_pipe.h.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/gfx/hd_photo_pipe.h"

// jxrlib's header is C and defines macros (min, max, annotations) that
// break standard headers: it comes last.
extern "C" {
#include <JXRGlue.h>
}
#undef min
#undef max

namespace {

using namespace HdPhotoPipe;

std::vector<uint8_t> ReadInput()
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

bool WriteOut(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(1, p, std::min<size_t>(size, 1 << 20));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

void PutU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

void PutF64(uint8_t* at, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(bits >> (8 * i));
}

// jxrlib asserts (aborting the process) on descriptive metadata entries of
// an unexpected type. Only the 0xBCxx entries describe the pixels: every
// other entry of the first directory, and an orientation out of range, gets
// a tag jxrlib passes over, so that the pixels of such a file still decode.
void DropMetadata(std::vector<uint8_t>& copy)
{
    const size_t size = copy.size();
    if (size < 8 || copy[0] != 'I' || copy[1] != 'I' || copy[2] != 0xBC) return;
    auto u16 = [&](size_t at) { return uint32_t(copy[at] | copy[at + 1] << 8); };
    const uint64_t ifd = u16(4) | uint64_t(u16(6)) << 16;
    if (ifd + 2 > size) return;
    const uint32_t count = u16(size_t(ifd));
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = ifd + 2 + 12 * uint64_t(i);
        if (at + 12 > size) break;
        const uint32_t tag = u16(size_t(at));
        // Its orientation too is asserted to be one of the eight.
        const bool badTurn = tag == 0xBC02 && (u16(size_t(at) + 8) >= 8 || u16(size_t(at) + 10) != 0);
        if ((tag & 0xFF00) != 0xBC00 || badTurn) copy[size_t(at)] = copy[size_t(at) + 1] = 0xFF;
    }
}

int Decode(std::vector<uint8_t>& bytes, uint64_t maxBytes)
{
    PKCodecFactory* factory = nullptr;
    PKImageDecode* decoder = nullptr;
    struct WMPStream* stream = nullptr;
    if (PKCreateCodecFactory(&factory, WMP_SDK_VERSION) < 0 ||
        factory->CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&decoder)) < 0 ||
        CreateWS_Memory(&stream, bytes.data(), bytes.size()) < 0 || decoder->Initialize(decoder, stream) < 0)
        return kExitRejected;
    PKPixelFormatGUID format;
    I32 w = 0, h = 0;
    Float dpiX = 0, dpiY = 0;
    if (decoder->GetPixelFormat(decoder, &format) < 0 || decoder->GetSize(decoder, &w, &h) < 0 || w <= 0 ||
        h <= 0)
        return kExitRejected;
    if (decoder->GetResolution(decoder, &dpiX, &dpiY) < 0) dpiX = dpiY = 0;
    const uint64_t stride = (uint64_t(w) * 24 + 31) / 32 * 4;
    if (stride * uint64_t(h) > maxBytes) return kExitTooLarge;
    PKPixelInfo info;
    info.pGUIDPixFmt = &format;
    if (PixelFormatLookup(&info, LOOKUP_FORWARD) < 0) return kExitPixelFormat;
    auto& wmp = decoder->WMP;
    wmp.wmiSCP.bfBitstreamFormat = static_cast<BITSTREAMFORMAT>(0);
    wmp.wmiSCP.uAlphaMode = 0;
    wmp.wmiSCP.sbSubband = SB_ALL;
    wmp.bIgnoreOverlap = FALSE;
    wmp.wmiI.cfColorFormat = info.cfColorFormat;
    wmp.wmiI.bdBitDepth = info.bdBitDepth;
    wmp.wmiI.cBitsPerUnit = info.cbitUnit;
    wmp.wmiI.cThumbnailWidth = wmp.wmiI.cWidth;
    wmp.wmiI.cThumbnailHeight = wmp.wmiI.cHeight;
    wmp.wmiI.bSkipFlexbits = FALSE;
    wmp.wmiI.cROILeftX = 0;
    wmp.wmiI.cROITopY = 0;
    wmp.wmiI.cROIWidth = wmp.wmiI.cWidth;
    wmp.wmiI.cROIHeight = wmp.wmiI.cHeight;
    wmp.wmiI.oOrientation = O_NONE;
    wmp.wmiI.cPostProcStrength = 0;
    wmp.wmiSCP.bVerbose = FALSE;

    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    PutU32(header + 4, uint32_t(w));
    PutU32(header + 8, uint32_t(h));
    PutU32(header + 12, 24);
    PutF64(header + 16, dpiX > 0 ? dpiX : 0);
    PutF64(header + 24, dpiY > 0 ? dpiY : 0);
    if (!WriteOut(header, sizeof header)) return kExitOutput;

    // From calloc, so that only the rows jxrlib reaches take memory: a small
    // damaged file may claim a picture of gigabytes.
    const size_t pixelBytes = size_t(stride * uint64_t(h));
    auto* rows = static_cast<uint8_t*>(std::calloc(pixelBytes, 1));
    if (!rows) return kExitTooLarge;
    PKRect rect = {0, 0, w, h};
    bool ok;
    // Other pixel formats go through the library's converter to BGR.
    if (std::memcmp(&format, &GUID_PKPixelFormat24bppBGR, sizeof format) == 0) {
        ok = decoder->Copy(decoder, &rect, rows, U32(stride)) >= 0;
    } else {
        PKFormatConverter* converter = nullptr;
        ok = factory->CreateFormatConverter(&converter) >= 0 &&
             converter->Initialize(converter, decoder, nullptr, GUID_PKPixelFormat24bppBGR) >= 0 &&
             converter->Copy(converter, &rect, rows, U32(stride)) >= 0;
    }
    if (!ok) return kExitPixels;
    return WriteOut(rows, pixelBytes) ? kExitOk : kExitOutput;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return kExitUsage;
    char* end = nullptr;
    errno = 0;
    const unsigned long long maxBytes = std::strtoull(argv[1], &end, 10);
    if (errno || end == argv[1] || *end) return kExitUsage;
    std::vector<uint8_t> bytes = ReadInput();
    if (bytes.empty()) return kExitRejected;
    DropMetadata(bytes);
    // One picture and out: the system takes back what jxrlib holds, so the
    // process leaves at once, without tidying up after the library.
    std::_Exit(Decode(bytes, maxBytes));
}
