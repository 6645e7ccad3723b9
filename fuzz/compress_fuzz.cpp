// Damaged compressed blocks never crash the decoders: zlib streams between
// memory and files, and the imploded (PKWARE DCL) streams of old rasters.
// The first byte picks the decoder and the size of the output buffer.

#include <cstdint>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include "util/gfx/zu_compress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    // Small buffers reach the "cut at capacity" paths; large ones let bombs
    // grow. Never 0, which the decoders take for "no limit".
    const size_t capacity = (pick & 0x10) ? size_t(1) << 20 : size_t(pick & 0x0F) * 37 + 1;
    std::vector<uint8_t> out(capacity);
    QByteArray bytes(reinterpret_cast<const char*>(in), static_cast<qsizetype>(n));
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    int status = 0;
    switch ((pick >> 5) % 4) {
        case 0:
            ZuCompress::InflateMemoryToMemory(in, n, out.data(), capacity, nullptr, &status);
            ZuCompress::UncompressMemory(out.data(), in, n, capacity);
            break;
        case 1:
            ZuCompress::InflateFileToMemory(&source, out.data(), capacity, nullptr, &status);
            source.seek(0);
            ZuCompress::UncompressFileToMemory(&source, out.data(), capacity, nullptr, &status);
            break;
        case 2: {
            QBuffer sink;
            sink.open(QIODevice::WriteOnly);
            ZuCompress::InflateFileToFile(&sink, &source, nullptr, &status);
            source.seek(0);
            QBuffer sink2;
            sink2.open(QIODevice::WriteOnly);
            ZuCompress::UncompressFile(&sink2, &source);
            break;
        }
        default:
            ZuCompress::ExplodeFile(&source, n, out.data(), capacity, nullptr, &status);
            source.seek(0);
            ZuCompress::ExplodeFile(&source, n / 2, out.data(), capacity, nullptr, &status);
            break;
    }
    return 0;
}
