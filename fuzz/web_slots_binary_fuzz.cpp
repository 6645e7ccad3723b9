// The wide-area slot manager's binary block, every form, with the slot
// blocks inside, from damaged bytes: nothing crashes, no count from the
// file makes more slots or entries than its bytes could describe, and what
// reads writes back and reads again to the same counts.

#include <cstdint>
#include <cstdlib>

#include "engine/web/qem_waline.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int entry = 0; entry < 4; ++entry) {
        QemWaLine line;
        ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
        if (entry == 0) line.ReadBinary(&in, nullptr, nullptr);
        if (entry == 1) line.ReadBinaryOlder(&in, nullptr, nullptr);
        if (entry == 2) line.ReadBinaryLegacy(&in, nullptr, nullptr);
        if (entry == 3) line.ReadBinaryLayerList(&in, nullptr, nullptr);
        // A slot takes at least a 4-byte table entry beyond the 32 made.
        if (line.GetSlotCount() > 32 && line.GetSlotCount() > int64_t(size) / 4) std::abort();
        if (line.GetTotalLayerCount() > int64_t(size) / 1216 + 1) std::abort();
        ZuMemFile out;
        if (!line.WriteBinary(&out, nullptr, nullptr)) std::abort();
        out.Seek(0, CFile::begin);
        QemWaLine again;
        if (!again.ReadBinary(&out, nullptr, nullptr)) std::abort();
        if (again.GetSlotCount() != line.GetSlotCount() ||
            again.GetTotalLayerCount() != line.GetTotalLayerCount())
            std::abort();
    }
    // A slot block alone, through each of its readers.
    for (int entry = 0; entry < 3; ++entry) {
        QemWvecSlot slot;
        ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
        if (entry == 0) slot.ReadBinary(&in, nullptr, nullptr);
        if (entry == 1) slot.ReadBinaryOlder(&in, nullptr, nullptr);
        if (entry == 2) slot.ReadBinaryLegacy(&in, nullptr, nullptr);
        if (slot.GetLayerCount() > int64_t(size) / 1216 + 1) std::abort();
        for (int i = 0; i < slot.GetLayerCount(); ++i) slot.GetEntryPath(i);
    }
    return 0;
}
