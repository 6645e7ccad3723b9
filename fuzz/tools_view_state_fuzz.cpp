// A project's window-state blob never crashes its reader, never makes it
// allocate more than the blob can describe, and what reads has the shape
// the reader promises.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/tools/view_state.h"
#include "util/core/zu_file_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    CMemFile file(bytes.data(), bytes.size());
    QemDocState state;
    if (!state.Read(&file)) {
        if (state.valid) std::abort();
        return 0;
    }
    if (state.views.size() > QemDocState::kMaxViews) std::abort();
    for (const QemViewState& v : state.views) {
        const int64_t panes = int64_t{v.rows} * v.cols;
        if (!v.valid || panes < 1 || panes > 4) std::abort();
    }
    for (const DbDocState& db : state.databases)
        for (const DbViewState& w : db.windows)
            if (!w.valid) std::abort();
    return 0;
}
