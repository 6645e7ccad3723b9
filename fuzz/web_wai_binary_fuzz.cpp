// The background image manager's binary block, every version, with the
// layer blocks inside, from damaged bytes: nothing crashes, no count from
// the file makes more layers or entries than its bytes could describe, and
// what reads writes back and reads again to the same counts.

#include <cstdint>
#include <cstdlib>

#include "engine/web/qem_wai.h"
#include "util/core/zu_file.h"

namespace {

int64_t Entries(const QemWai& wai)
{
    int64_t n = 0;
    for (int i = 0; i < wai.GetLayerCount(); ++i) n += wai.GetLayer(i)->GetItemCount();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every reader of the chain, from the newest and from each older one.
    for (int entry = 0; entry < 4; ++entry) {
        QemWai wai;
        ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
        if (entry == 0) wai.ReadBinary(&in, nullptr, nullptr);
        if (entry == 1) wai.ReadBinaryV6(&in, nullptr, nullptr);
        if (entry == 2) wai.ReadBinaryV5(&in, nullptr, nullptr);
        if (entry == 3) wai.ReadBinaryV1(&in, nullptr, nullptr);
        // A layer takes at least a 24-byte table entry, an entry 756 bytes
        // (984 in the oldest form, but never fewer than 756).
        if (wai.GetLayerCount() > 16 && wai.GetLayerCount() > int64_t(size) / 16) std::abort();
        if (Entries(wai) > int64_t(size) / 756 + 1) std::abort();
        ZuMemFile out;
        if (!wai.WriteBinary(&out, nullptr, nullptr)) std::abort();
        out.Seek(0, CFile::begin);
        QemWai again;
        if (!again.ReadBinary(&out, nullptr, nullptr)) std::abort();
        if (again.GetLayerCount() != wai.GetLayerCount() || Entries(again) != Entries(wai)) std::abort();
    }
    // A layer block alone, through each of its readers.
    for (int entry = 0; entry < 2; ++entry) {
        QemWaiLayer layer;
        ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
        if (entry == 0) layer.ReadBinary(&in, nullptr, nullptr);
        if (entry == 1) layer.ReadBinaryV5(&in, nullptr, nullptr);
        if (layer.GetItemCount() > int64_t(size) / 756 + 1) std::abort();
    }
    return 0;
}
