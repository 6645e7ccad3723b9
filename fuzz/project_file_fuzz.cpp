// The binary project file from damaged bytes, at START 0 and behind a few
// bytes of another file: nothing crashes, reads out of bounds, recurses
// without bound or allocates beyond the input's size. Whatever reads writes
// back and reads again to the same layer and database counts. Seeded with
// files our writer made (fuzz/seeds/project_file). No network transport is
// installed, so a server-linked file or a background project at a network
// source reads its parameters and then fetches nothing.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/qem_base.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_mgr_file_state.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const bool installed = [] {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        return true;
    }();
    (void)installed;
    // The first byte: how far into the file the project starts.
    const unsigned start = data[0] % 8;
    std::vector<uint8_t> bytes(start, 0x5A);
    bytes.insert(bytes.end(), data + 1, data + size);
    ZuMemFile in(bytes.data(), bytes.size(), 0, false);
    in.Seek(start, CFile::begin);
    QemMgr project(1);
    int code = 0;
    const int result = project.ReadBinary(&in, &code, nullptr);
    if (QemProjectIo::AreaMapReadDepth() != 0 || QemProjectIo::BkListFlag() != 0) std::abort();
    if (!result) return 0;
    ZuMemFile out;
    if (!project._Write(&out, nullptr, nullptr, 0xFFFFFFFF)) return 0;
    out.Seek(0, CFile::begin);
    QemMgr again(1);
    if (!again.ReadBinary(&out, &code, nullptr)) std::abort();
    if (again.GetLayerCount() != project.GetLayerCount() || again.GetDbCount() != project.GetDbCount())
        std::abort();
    return 0;
}
