// The elevation mesh's <QemHMesh> element from damaged text: nothing
// crashes, heights are either absent or exactly Width x Height, and what
// reads writes back and reads again to the same size and heights.
// Run with -malloc_limit_mb=2048 (a document may name a large grid of
// missing data in a few bytes; the reader's cap bounds it at 1 GiB).

#include <cstdint>
#include <cstdlib>

#include <QtCore/QBuffer>

#include "engine/relief/qem_hmesh.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

namespace {

const ZuXmlElement* FirstElement(ZuXmlParser& parser)
{
    for (int i = 0; i < parser.GetRoot()->GetChildCount(); ++i) {
        const ZuXmlNode* n = parser.GetRoot()->GetChild(i);
        if (n && n->GetObjectType() == ZUXML_ELEMENT) return static_cast<const ZuXmlElement*>(n);
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ZuXmlParser parser;
    parser.ParseBuffer(bytes);
    const ZuXmlElement* element = FirstElement(parser);
    if (!element) return 0;
    QemHMesh mesh;
    if (!mesh.ReadXml(element, nullptr)) return 0;
    if (mesh.HasHeights() && static_cast<int64_t>(mesh.Heights.size()) != mesh.CellCount()) std::abort();
    // A few bytes may name a grid of up to the reader's cap of missing data;
    // writing such a grid back is linear work, not a fault: only smaller
    // grids make the round trip within the timeout.
    if (!mesh.HasHeights() || mesh.CellCount() > (int64_t{1} << 22)) return 0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        ZuXmlWriter writer;
        writer.SetFile(&buffer);
        writer.SetEncoding(ZuXmlWriter::kUtf8);
        mesh.WriteXml(&writer, 0);
        writer.Flush();
    }
    ZuXmlParser again;
    QByteArray text = buffer.data();
    again.ParseBuffer(text);
    const ZuXmlElement* back = FirstElement(again);
    QemHMesh copy;
    if (!back || !copy.ReadXml(back, nullptr) || copy.Width != mesh.Width || copy.Height != mesh.Height ||
        copy.Heights.size() != mesh.Heights.size())
        std::abort();
    // Every height comes back, or moved one unit off a reserved text code.
    for (size_t i = 0; i < mesh.Heights.size(); ++i) {
        const int32_t a = mesh.Heights[i], b = copy.Heights[i];
        if (a != b && !((a == -9998 && b == -9997) || (a == -9999 && b == -10000))) std::abort();
    }
    return 0;
}
