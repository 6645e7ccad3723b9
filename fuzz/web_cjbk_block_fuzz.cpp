// The tile base map's block from damaged bytes, with its KML links, layer
// sets and web sources: nothing crashes, no count from the file makes more
// records than its bytes could describe, and what reads writes back and
// reads again to the same block.

#include <cstdint>
#include <cstdlib>

#include "engine/web/qem_cjbk.h"
#include "util/core/zu_file.h"

namespace {

QByteArray Bytes(QemCJBK& layer)
{
    ZuMemFile out;
    if (!layer.WriteBinary(&out, nullptr, nullptr)) std::abort();
    QByteArray b(static_cast<qsizetype>(out.GetLength()), 0);
    out.SeekToBegin();
    out.Read(b.data(), static_cast<unsigned>(b.size()));
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QemCJBK layer;
    ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
    if (!layer.ReadBinary(&in, nullptr, nullptr)) return 0;
    // A KML link takes at least 20 bytes, a table entry of the other lists 8.
    if (int64_t(layer.KmlLinks().size()) > int64_t(size) / 20) std::abort();
    if (int64_t(layer.LayerSets().size()) > int64_t(size) / 8) std::abort();
    if (int64_t(layer.WebSources().size()) > int64_t(size) / 8) std::abort();
    const QByteArray once = Bytes(layer);
    QemCJBK again;
    QByteArray copy = once;
    ZuMemFile back(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(copy.size()), 0, false);
    if (!again.ReadBinary(&back, nullptr, nullptr)) std::abort();
    if (Bytes(again) != once) std::abort();
    return 0;
}
