// The elevation mesh's own binary record from damaged bytes: nothing
// crashes, a read mesh holds exactly its Width x Height heights and never
// more than the input's bytes can inflate to, heights can be asked, and
// what reads writes back (deflated) and reads again to the same heights.
// Run with -malloc_limit_mb=2048.

#include <cstdint>
#include <cstdlib>

#include "engine/relief/qem_hmesh.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QemHMesh mesh;
    ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
    const int withData = size > 0 ? data[size - 1] & 1 : 1;
    if (!mesh.ReadBinary(&in, withData)) return 0;
    if (!withData) return 0;
    if (static_cast<int64_t>(mesh.Heights.size()) != mesh.CellCount()) std::abort();
    if (mesh.CellCount() * 4 > static_cast<int64_t>(size) * 1032 + 1024) std::abort();
    double h = 0;
    const FRect& r = mesh.Rect;
    for (int mode : {0, 1, 2, 3, 9})
        for (double f : {-0.4, 0.0, 0.3, 0.5, 0.999, 1.0, 1.4})
            mesh.GetHeightAt(_FPOINT(r.x0 + f * (r.x1 - r.x0), r.y0 + (1 - f) * (r.y1 - r.y0)), h, mode);
    ZuMemFile out;
    if (!mesh.WriteBinary(&out, 0)) std::abort();
    out.Seek(0, CFile::begin);
    QemHMesh again;
    if (!again.ReadBinary(&out, 1) || again.Heights != mesh.Heights) std::abort();
    return 0;
}
