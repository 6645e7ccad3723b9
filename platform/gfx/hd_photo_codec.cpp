#include "platform/gfx/hd_photo_codec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QtEndian>

#include "platform/gfx/decode_budget.h"
#include "platform/gfx/hd_photo_pipe.h"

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

// ---------------------------------------------------------------- decoding

namespace {

using HdPhoto::DecodeResult;

// The pixels are given this many per millisecond before the decoder counts
// as hung: far below jxrlib's speed, even in a sanitizer build.
constexpr int64_t kPixelsPerMs = 2000;

double F64At(const char* at)
{
    const uint64_t bits = qFromLittleEndian<uint64_t>(at);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The header at the start of the output; false for one our decoder never
// writes.
bool ReadHeader(const QByteArray& output, uint64_t maxBytes, HdPhoto::Picture& out)
{
    if (output.size() < HdPhotoPipe::kHeaderSize) return false;
    const char* h = output.constData();
    if (std::memcmp(h, HdPhotoPipe::kMagic, sizeof HdPhotoPipe::kMagic) != 0) return false;
    const auto w = qFromLittleEndian<int32_t>(h + 4), ht = qFromLittleEndian<int32_t>(h + 8);
    const double dpiX = F64At(h + 16), dpiY = F64At(h + 24);
    if (w <= 0 || ht <= 0 || qFromLittleEndian<int32_t>(h + 12) != 24) return false;
    if (!std::isfinite(dpiX) || !std::isfinite(dpiY) || dpiX < 0 || dpiY < 0) return false;
    const int64_t stride = (int64_t(w) * 24 + 31) / 32 * 4;
    if (uint64_t(stride) * uint64_t(ht) > maxBytes) return false;
    out.width = w;
    out.height = ht;
    out.dpiX = dpiX;
    out.dpiY = dpiY;
    out.stride = stride;
    return true;
}

int64_t PixelBytes(const HdPhoto::Picture& p) { return p.stride * p.height; }

// What an exit status says; a status of no meaning (a sanitizer's report)
// fails the stage the output reached.
DecodeResult FromExit(int status, bool sized)
{
    switch (status) {
        case HdPhotoPipe::kExitRejected:
            return DecodeResult::kRejected;
        case HdPhotoPipe::kExitTooLarge:
            return DecodeResult::kTooLarge;
        case HdPhotoPipe::kExitPixelFormat:
            return DecodeResult::kBadPixelFormat;
        case HdPhotoPipe::kExitUsage:
            return DecodeResult::kNoDecoder;
        default:
            return sized ? DecodeResult::kPixelsFailed : DecodeResult::kRejected;
    }
}

}  // namespace

const uint8_t* HdPhoto::Picture::Row(int y) const
{
    return reinterpret_cast<const uint8_t*>(output.constData()) + HdPhotoPipe::kHeaderSize + stride * y;
}

QString HdPhoto::DecoderProgram()
{
    const QString named = qEnvironmentVariable("KIV_HDP_DECODER");
    if (!named.isEmpty()) return named;
    // Beside the running program (whichever link started it), else in the
    // build tree, where the tests run from folders of their own.
    QStringList folders{QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()};
#ifdef KIV_BUILD_BIN_DIR
    folders << QStringLiteral(KIV_BUILD_BIN_DIR);
#endif
    for (const QString& folder : folders) {
        const QFileInfo program(folder + u'/' + QLatin1String(HdPhotoPipe::kProgram));
        if (!folder.isEmpty() && program.isFile() && program.isExecutable()) return program.filePath();
    }
    return {};
}

HdPhoto::DecodeResult HdPhoto::ReadDecoderOutput(QByteArray output, uint64_t maxBytes, Picture& out)
{
    Picture p;
    if (!ReadHeader(output, maxBytes, p) || output.size() - HdPhotoPipe::kHeaderSize != PixelBytes(p))
        return DecodeResult::kPixelsFailed;
    p.output = std::move(output);
    out = std::move(p);
    return DecodeResult::kOk;
}

HdPhoto::DecodeResult HdPhoto::Decode(const uint8_t* data, size_t size, uint64_t maxBytes, Picture& out,
                                      int timeoutMs)
{
    if (!data || size == 0 || size > size_t(INT64_MAX)) return DecodeResult::kRejected;
    const QString program = DecoderProgram();
    if (program.isEmpty()) return DecodeResult::kNoDecoder;
    // The decoder refuses a picture past the pixel budget (as bytes of its
    // rows, at most 4 a pixel) before decoding; the size it reports is held
    // to the budget exactly below.
    const DecodeLimits budget = DecodeBudget::Limits();
    maxBytes = std::min<uint64_t>(maxBytes, uint64_t(budget.maxPixels) * 4);
    QProcess decoder;
    decoder.setProgram(program);
    decoder.setArguments({QString::number(maxBytes)});
    decoder.setStandardErrorFile(QProcess::nullDevice());
    decoder.start();
    if (!decoder.waitForStarted(timeoutMs)) return DecodeResult::kNoDecoder;
    decoder.write(reinterpret_cast<const char*>(data), qint64(size));
    decoder.closeWriteChannel();

    // Read as it comes, so that neither side waits on a full pipe, and
    // never more than the allowed size.
    QElapsedTimer clock;
    clock.start();
    int64_t deadline = timeoutMs;
    QByteArray output;
    Picture picture;
    bool sized = false;
    auto stop = [&](DecodeResult result) {
        decoder.kill();
        decoder.waitForFinished(timeoutMs);
        return result;
    };
    for (;;) {
        output += decoder.readAllStandardOutput();
        if (!sized && output.size() >= HdPhotoPipe::kHeaderSize) {
            if (!ReadHeader(output, maxBytes, picture)) return stop(DecodeResult::kPixelsFailed);
            if (!DecodeBudget::Fits(picture.width, picture.height)) return stop(DecodeResult::kTooLarge);
            sized = true;
            const int64_t pixels = int64_t(picture.width) * picture.height;
            deadline = clock.elapsed() + timeoutMs + pixels / kPixelsPerMs;
            // No room is set aside for the size the file claims: memory
            // follows what the decoder really gives.
        }
        if (sized && output.size() - HdPhotoPipe::kHeaderSize > PixelBytes(picture))
            return stop(DecodeResult::kPixelsFailed);
        if (decoder.state() == QProcess::NotRunning) break;
        // A decoder past the time budget counts as hung.
        const int64_t left = std::min(deadline, budget.maxMilliseconds) - clock.elapsed();
        if (left <= 0) return stop(sized ? DecodeResult::kPixelsFailed : DecodeResult::kRejected);
        decoder.waitForReadyRead(int(std::min<int64_t>(left, INT_MAX)));
    }
    output += decoder.readAllStandardOutput();
    if (decoder.exitStatus() != QProcess::NormalExit) {
        sized = sized || output.size() >= HdPhotoPipe::kHeaderSize;
        return sized ? DecodeResult::kPixelsFailed : DecodeResult::kRejected;
    }
    if (decoder.exitCode() != HdPhotoPipe::kExitOk) {
        sized = sized || output.size() >= HdPhotoPipe::kHeaderSize;
        return FromExit(decoder.exitCode(), sized);
    }
    return ReadDecoderOutput(std::move(output), maxBytes, out);
}
