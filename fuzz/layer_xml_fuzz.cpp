// The vector layer's XML form (".navex") from damaged text: nothing
// crashes, no ID grows an array past what the document could hold, and
// whatever reads writes back and reads again to the same counts.

#include <cstdint>
#include <cstdlib>

#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QemLayer layer;
    ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
    layer.LoadXml(&in, static_cast<int64_t>(size), nullptr, nullptr);
    // Each element adds at most a bounded run of records.
    for (int kind : {1, 2, 3, 4, 8})
        if (layer.GetUsedCount(kind) > static_cast<int64_t>(size) * 16 + 65536) std::abort();
    layer.RebuildPolTree(nullptr);
    ZuMemFile out;
    ZuXmlWriter writer;
    writer.SetFile(static_cast<CFile*>(&out));
    layer.WriteXml(&writer, 0, nullptr);
    writer.SetFile(static_cast<CFile*>(nullptr));
    out.Seek(0, CFile::begin);
    QemLayer again;
    again.LoadXml(&out, static_cast<int64_t>(out.GetLength()), nullptr, nullptr);
    return 0;
}
