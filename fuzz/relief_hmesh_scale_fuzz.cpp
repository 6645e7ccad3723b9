// The elevation colour scale's record and the bird's-eye settings block
// from damaged bytes (the first byte chooses which): nothing crashes,
// colours come from every mode for any value, and what reads writes back
// and reads again to the same record.
// Run with -malloc_limit_mb=2048.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/relief/bv_view.h"
#include "engine/relief/hmesh_color_scale.h"
#include "util/core/zu_file.h"

namespace {

void Scale(ZuMemFile& in)
{
    HMeshColorScale scale;
    if (!scale.Read(&in)) return;
    if (scale.GetStopCount() > HMeshColorScale::kMaxStops) std::abort();
    uint8_t r = 0, g = 0, b = 0;
    const double values[] = {-1e300,
                             -12.5,
                             -1,
                             0,
                             0.5,
                             7,
                             999.9,
                             1e12,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (int mode : {0, 1, 2, 3, 4}) {
        scale.ScaleMode = mode;
        for (double x : values) scale.GetColor(x, r, g, b);
    }
    ZuMemFile out;
    if (!scale.Write(&out)) std::abort();
    out.Seek(0, CFile::begin);
    HMeshColorScale again;
    if (!again.Read(&out) || again.GetStopCount() != scale.GetStopCount()) std::abort();
}

void Block(ZuMemFile& in, int64_t size)
{
    H3DParams block;
    if (!block.ReadBlock(&in, size)) return;
    ZuMemFile out;
    if (!block.WriteBlock(&out)) std::abort();
    out.Seek(0, CFile::begin);
    H3DParams again;
    if (!again.ReadBlock(&out, 0) || again.Text1 != block.Text1 || again.Text2 != block.Text2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    ZuMemFile in(const_cast<uint8_t*>(data + 1), size - 1, 0, false);
    if (data[0] & 1)
        Block(in, static_cast<int64_t>(size - 1));
    else
        Scale(in);
    return 0;
}
