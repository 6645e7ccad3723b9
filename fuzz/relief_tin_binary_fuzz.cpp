// The triangulated network's binary forms (current with 128- or 32-byte
// triangle records, and the older form read when the current one fails)
// from damaged bytes: nothing crashes, no corner number outside the points
// survives a read, heights can be asked, and what reads writes back and
// reads again to the same counts.

#include <cstdint>
#include <cstdlib>

#include "engine/relief/qem_tin.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QemTin tin;
    ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
    int code = 0;
    const int read = tin.ReadBinary(&in, &code, nullptr);
    if (!tin.CornersValid()) std::abort();
    // Counts never exceed what the input's bytes could hold.
    if (int64_t{tin.PointCount} * 24 > static_cast<int64_t>(size) ||
        int64_t{tin.TriangleCount} * 32 > static_cast<int64_t>(size))
        std::abort();
    if (!read) return 0;
    double h = 0;
    for (int i = 1; i <= tin.PointCount && i <= 8; ++i) tin.GetHeightAt(tin.Points[i], h);
    ZuMemFile out;
    if (!tin.WriteBinary(&out, &code, nullptr)) std::abort();
    out.Seek(0, CFile::begin);
    QemTin again;
    if (!again.ReadBinary(&out, &code, nullptr)) std::abort();
    if (again.PointCount != tin.PointCount || again.TriangleCount != tin.TriangleCount) std::abort();
    return 0;
}
