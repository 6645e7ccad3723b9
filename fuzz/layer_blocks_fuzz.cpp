// The vector layer's stored blocks from damaged bytes: the arc extension
// map section and the display and background-image records. The first
// byte picks the reader. Nothing crashes or reads out of bounds; whatever
// a reader accepts writes back and reads again to the same thing.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/layer/layer_disp.h"
#include "engine/layer/spline_fit.h"
#include "util/core/zu_file.h"

namespace {

std::vector<uint8_t> Contents(ZuMemFile& file)
{
    std::vector<uint8_t> out(static_cast<size_t>(file.GetLength()));
    file.Seek(0, CFile::begin);
    if (!out.empty()) file.Read(out.data(), static_cast<unsigned>(out.size()));
    file.Seek(0, CFile::begin);
    return out;
}

void SplineMap(ZuMemFile& in)
{
    SplineFitMap map;
    if (!map.Read(&in)) return;
    ZuMemFile first;
    map.Write(&first);
    const std::vector<uint8_t> bytes = Contents(first);
    SplineFitMap again;
    if (!again.Read(&first) || again.GetCount() != map.GetCount()) std::abort();
    ZuMemFile second;
    again.Write(&second);
    if (Contents(second) != bytes) std::abort();
}

void Disp(ZuMemFile& in, int64_t size)
{
    LayerDisp disp;
    if (!disp.ReadBlock(&in, size)) return;
    ZuMemFile out;
    disp.WriteBlock(&out);
    out.Seek(0, CFile::begin);
    LayerDisp again;
    if (!again.ReadBlock(&out, LayerDisp::kBlockSize) || !again.IsEqual(disp)) std::abort();
}

void BkImage(ZuMemFile& in, int64_t size)
{
    LayerBkImage image;
    if (!image.ReadBlock(&in, size)) return;
    ZuMemFile first;
    image.WriteBlock(&first);
    const std::vector<uint8_t> bytes = Contents(first);
    LayerBkImage again;
    if (!again.ReadBlock(&first, static_cast<int64_t>(bytes.size()))) std::abort();
    ZuMemFile second;
    again.WriteBlock(&second);
    if (Contents(second) != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    ZuMemFile in(bytes.data(), bytes.size(), 0, false);
    const auto length = static_cast<int64_t>(bytes.size());
    switch (data[0] % 3) {
        case 0:
            SplineMap(in);
            break;
        case 1:
            Disp(in, length);
            break;
        default:
            BkImage(in, length);
            break;
    }
    return 0;
}
