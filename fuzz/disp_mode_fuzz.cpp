// Damaged display-mode forms (inside projects, bookmarks or files of their
// own) never crash the reader or make it read without end, and what it
// takes writes and reads back. The older forms (versions 6, 5 and 4, the
// 640-byte layer block) are read too.

#include <cstdint>
#include <vector>

#include "engine/style/disp_mode_older.h"
#include "engine/style/qem_disp_mode.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InstallDispModeOlderForms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One spare byte: an empty input still gives the reader a real buffer.
    std::vector<uint8_t> store(data, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), size, 0, false);
    QemDispMode mode;
    int code = 0;
    if (!mode.ReadBinary(&file, &code, nullptr)) return 0;
    ZuMemFile copy;
    if (!mode.WriteBinary(&copy, &code, nullptr)) return 0;
    copy.SeekToBegin();
    QemDispMode again;
    again.ReadBinary(&copy, &code, nullptr);
    return 0;
}
