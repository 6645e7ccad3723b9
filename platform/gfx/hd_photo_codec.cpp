#include "platform/gfx/hd_photo_codec.h"

#include <algorithm>
#include <cstring>

// jxrlib's header is C and defines macros (min, max, annotations) that
// break standard headers: it comes last.
extern "C" {
#include <JXRGlue.h>
}
#undef min
#undef max

namespace {

// An output stream that grows: jxrlib's memory stream has a fixed size.
struct Sink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

ERR SinkClose(struct WMPStream**) { return WMP_errSuccess; }
Bool SinkEos(struct WMPStream* me)
{
    const auto* s = static_cast<Sink*>(me->state.pvObj);
    return s->pos >= s->bytes.size();
}
ERR SinkRead(struct WMPStream* me, void* pv, size_t cb)
{
    auto* s = static_cast<Sink*>(me->state.pvObj);
    if (cb > s->bytes.size() - std::min(s->pos, s->bytes.size())) return WMP_errFileIO;
    std::memcpy(pv, s->bytes.data() + s->pos, cb);
    s->pos += cb;
    return WMP_errSuccess;
}
ERR SinkWrite(struct WMPStream* me, const void* pv, size_t cb)
{
    auto* s = static_cast<Sink*>(me->state.pvObj);
    if (s->pos + cb > s->bytes.size()) s->bytes.resize(s->pos + cb);
    std::memcpy(s->bytes.data() + s->pos, pv, cb);
    s->pos += cb;
    return WMP_errSuccess;
}
ERR SinkSetPos(struct WMPStream* me, size_t pos)
{
    static_cast<Sink*>(me->state.pvObj)->pos = pos;
    return WMP_errSuccess;
}
ERR SinkGetPos(struct WMPStream* me, size_t* pos)
{
    *pos = static_cast<Sink*>(me->state.pvObj)->pos;
    return WMP_errSuccess;
}

struct Factory {
    PKCodecFactory* f = nullptr;
    Factory() { PKCreateCodecFactory(&f, WMP_SDK_VERSION); }
    ~Factory()
    {
        if (f) f->Release(&f);
    }
};

}  // namespace

QByteArray HdPhoto::Encode(const uint8_t* rows, int width, int height, int64_t stride, double quality)
{
    if (!rows || width <= 0 || height <= 0 || stride < int64_t(width) * 3 || stride > UINT32_MAX) return {};
    Factory factory;
    PKImageEncode* encoder = nullptr;
    if (!factory.f || factory.f->CreateCodec(&IID_PKImageWmpEncode, reinterpret_cast<void**>(&encoder)) < 0)
        return {};
    Sink sink;
    struct WMPStream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.state.pvObj = &sink;
    stream.Close = SinkClose;
    stream.EOS = SinkEos;
    stream.Read = SinkRead;
    stream.Write = SinkWrite;
    stream.SetPos = SinkSetPos;
    stream.GetPos = SinkGetPos;
    CWMIStrCodecParam p;
    std::memset(&p, 0, sizeof p);
    p.bVerbose = FALSE;
    p.cfColorFormat = YUV_444;
    p.bdBitDepth = BD_LONG;
    p.bfBitstreamFormat = FREQUENCY;
    p.bProgressiveMode = TRUE;
    p.olOverlap = OL_ONE;
    p.sbSubband = SB_ALL;
    p.uAlphaMode = 0;
    // Quantisation from the quality: 1 keeps every bit, 0 the coarsest
    // step the format allows for 8-bit samples.
    const double q = std::clamp(quality, 0.0, 1.0);
    p.uiDefaultQPIndex = static_cast<U8>(q >= 1.0 ? 1 : 2 + static_cast<int>((1.0 - q) * 120));
    bool ok = encoder->Initialize(encoder, &stream, &p, sizeof p) >= 0 &&
              encoder->SetPixelFormat(encoder, GUID_PKPixelFormat24bppBGR) >= 0 &&
              encoder->SetSize(encoder, width, height) >= 0 && encoder->SetResolution(encoder, 96, 96) >= 0 &&
              encoder->WritePixels(encoder, static_cast<U32>(height), const_cast<U8*>(rows),
                                   static_cast<U32>(stride)) >= 0;
    encoder->Release(&encoder);
    if (!ok || sink.bytes.empty()) return {};
    return QByteArray(reinterpret_cast<const char*>(sink.bytes.data()),
                      static_cast<qsizetype>(sink.bytes.size()));
}

namespace {

// jxrlib asserts (aborting the process) on descriptive metadata entries of
// an unexpected type. Only the 0xBCxx entries describe the pixels: every
// other entry of the first directory, and an orientation out of range, gets
// a tag jxrlib passes over.
std::vector<uint8_t> WithoutMetadata(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    if (size < 8 || copy[0] != 'I' || copy[1] != 'I' || copy[2] != 0xBC) return copy;
    auto u16 = [&](size_t at) { return uint32_t(copy[at] | copy[at + 1] << 8); };
    const uint64_t ifd = u16(4) | uint64_t(u16(6)) << 16;
    if (ifd + 2 > size) return copy;
    const uint32_t count = u16(size_t(ifd));
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = ifd + 2 + 12 * uint64_t(i);
        if (at + 12 > size) break;
        const uint32_t tag = u16(size_t(at));
        // Its orientation too is asserted to be one of the eight.
        const bool badTurn = tag == 0xBC02 && (u16(size_t(at) + 8) >= 8 || u16(size_t(at) + 10) != 0);
        if ((tag & 0xFF00) != 0xBC00 || badTurn) copy[size_t(at)] = copy[size_t(at) + 1] = 0xFF;
    }
    return copy;
}

}  // namespace

bool HdPhoto::Decode(const uint8_t* input, size_t size, uint64_t maxBytes, int& width, int& height,
                     std::vector<uint8_t>& rows)
{
    if (!input || size == 0) return false;
    std::vector<uint8_t> bytes = WithoutMetadata(input, size);
    uint8_t* data = bytes.data();
    Factory factory;
    PKImageDecode* decoder = nullptr;
    if (!factory.f || factory.f->CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&decoder)) < 0)
        return false;
    // The stream only reads the bytes; the decoder leaves it to us to close.
    struct WMPStream* stream = nullptr;
    if (CreateWS_Memory(&stream, data, size) < 0 || decoder->Initialize(decoder, stream) < 0) {
        decoder->Release(&decoder);
        if (stream) CloseWS_Memory(&stream);
        return false;
    }
    PKPixelFormatGUID format;
    I32 w = 0, h = 0;
    decoder->GetPixelFormat(decoder, &format);
    decoder->GetSize(decoder, &w, &h);
    const int64_t stride = (int64_t(w) * 24 + 31) / 32 * 4;
    PKFormatConverter* converter = nullptr;
    bool ok = w > 0 && h > 0 && uint64_t(stride) * uint64_t(h) <= maxBytes;
    if (ok) {
        PKPixelInfo info;
        info.pGUIDPixFmt = &format;
        ok = PixelFormatLookup(&info, LOOKUP_FORWARD) >= 0;
        if (ok) {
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
        }
    }
    if (ok) {
        rows.assign(size_t(stride) * size_t(h), 0);
        PKRect rect = {0, 0, w, h};
        // Other pixel formats go through the library's converter to BGR.
        if (std::memcmp(&format, &GUID_PKPixelFormat24bppBGR, sizeof format) == 0) {
            ok = decoder->Copy(decoder, &rect, rows.data(), static_cast<U32>(stride)) >= 0;
        } else {
            ok = factory.f->CreateFormatConverter(&converter) >= 0 &&
                 converter->Initialize(converter, decoder, nullptr, GUID_PKPixelFormat24bppBGR) >= 0 &&
                 converter->Copy(converter, &rect, rows.data(), static_cast<U32>(stride)) >= 0;
        }
    }
    if (converter) converter->Release(&converter);
    decoder->Release(&decoder);
    CloseWS_Memory(&stream);
    if (!ok) {
        rows.clear();
        return false;
    }
    width = w;
    height = h;
    return true;
}
