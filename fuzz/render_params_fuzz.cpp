// Damaged drawing-parameter files (".qmp", the built-in palette) never
// crash the reader, and what it takes writes and reads back. The older
// forms (versions 6, 5 and the oldest) are read too.

#include <cstdint>
#include <vector>

#include "engine/style/render_params.h"
#include "engine/style/render_params_older.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InstallRenderParamsOlderForms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One spare byte: an empty input still gives the reader a real buffer.
    std::vector<uint8_t> store(data, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), size, 0, false);
    RenderParams params;
    int code = 0;
    if (!params.ReadBinary(&file, &code, nullptr)) return 0;
    ZuMemFile copy;
    if (!params.WriteBinary(&copy, &code, nullptr)) return 0;
    copy.SeekToBegin();
    RenderParams again;
    again.ReadBinary(&copy, &code, nullptr);
    return 0;
}
