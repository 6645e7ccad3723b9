// The network's XML element (".ptnex" and inside XML projects) from damaged
// text: nothing crashes, announced counts reserve nothing beyond the caps,
// triangles naming points the document lacks are emptied, and what reads
// writes back and reads again to the same counts.

#include <cstdint>
#include <cstdlib>

#include "engine/relief/qem_tin.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QemTin tin;
    ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
    tin.LoadXml(&in, static_cast<int64_t>(size), nullptr, nullptr);
    if (!tin.CornersValid()) std::abort();
    if (tin.PointCapacity > 2 * int64_t{tin.PointCount} + 70000 ||
        tin.TriangleCapacity > 2 * int64_t{tin.TriangleCount} + 70000)
        std::abort();
    double h = 0;
    for (int i = 1; i <= tin.PointCount && i <= 8; ++i) tin.GetHeightAt(tin.Points[i], h);
    ZuMemFile out;
    ZuXmlWriter writer;
    writer.SetFile(static_cast<CFile*>(&out));
    tin.WriteXml(&writer, 0, nullptr);
    writer.SetFile(static_cast<CFile*>(nullptr));
    out.Seek(0, CFile::begin);
    QemTin again;
    again.LoadXml(&out, static_cast<int64_t>(out.GetLength()), nullptr, nullptr);
    if (again.PointCount != tin.PointCount || again.TriangleCount != tin.TriangleCount) std::abort();
    return 0;
}
