// Damaged XML documents and base sections never crash the engine's readers.
// The first byte picks the reader; the rest is the input: an XML document
// whose every shared record and style element is read, or a record of base
// sections (key pairs, blobs, named texts, the XML object, the access
// digest and the script block) at descriptors taken from its first bytes;
// or (first byte 3 modulo 4) a database's XML form, or (5 modulo 8) a
// project's XML form (".qemex"), each written back after.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/base/qem_base.h"
#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_style_xml.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_xml_writer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"

namespace {

// Reads every record it knows as its element completes.
class Reader : public QemBase {
public:
    int ReadXmlElement(ZuXmlElement* e, QemBaseParser* parser) override
    {
        const QString& n = e->GetName();
        if (n == u"ArcPen") {
            ArcPen pen;
            parser->ReadArcPen(e, &pen);
        } else if (n == u"PolBrush") {
            PolBrush brush;
            parser->ReadPolBrush(e, &brush);
        } else if (n == u"PntPat") {
            PntPat pattern;
            parser->ReadPntPat(e, &pattern);
        } else if (n == u"VSymbol") {
            int size = 0;
            parser->ReadVSymbol(e, &size);
        } else if (n == u"LayerDisp") {
            LayerDispFields records[8];
            parser->ReadLayerDisp(e, records);
        } else if (n == u"FontEx") {
            LOGFONTW font;
            COLORREF colour = 0;
            FontExSize size;
            ReadFontExXml(e, &font, &colour, &size);
        } else if (n == u"ScaleDispControl") {
            ScaleDispControl record;
            ReadScaleDispControlXml(e, &record);
        } else if (n == u"QemKeyList") {
            ReadKeyListXml(e);
        } else {
            return 0;  // stays for its parent
        }
        return 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The file's bytes, with one spare byte after them: a one-byte input
    // still gives the readers a real buffer of size 0, never a null one.
    std::vector<uint8_t> store(data + 1, data + size);
    store.push_back(0);
    const std::span<uint8_t> bytes(store.data(), store.size() - 1);
    if (data[0] % 8 == 5) {
        static const bool installed = [] {
            QemBase::SetProjectLookup(&QemMgrProjectLookup);
            return true;
        }();
        (void)installed;
        ZuMemFile file(bytes.data(), bytes.size(), 0, false);
        QemMgr project(1);
        project.LoadXml(&file, 0, nullptr, nullptr);
        ZuMemFile out;
        ZuXmlWriter writer;
        writer.SetFile(&out);
        project.WriteXml(&writer, 0, nullptr);
        return 0;
    }
    if (data[0] % 4 == 3) {
        ZuMemFile file(bytes.data(), bytes.size(), 0, false);
        QemDb db;
        db.LoadXml(&file, 0, nullptr, nullptr);
        ZuMemFile out;
        ZuXmlWriter writer;
        writer.SetFile(&out);
        db.WriteXml(&writer, 0, nullptr);
        return 0;
    }
    if (data[0] % 2 == 0) {
        ZuMemFile file(bytes.data(), bytes.size(), 0, false);
        Reader reader;
        reader.LoadXml(&file, 0, nullptr, nullptr);
        return 0;
    }
    // Six 24-byte descriptors, then the record they point into.
    if (bytes.size() < 6 * 24) return 0;
    QemSectionDesc d[6];
    for (int i = 0; i < 6; ++i) d[i] = QemSectionDesc::Load(bytes.data() + 24 * i);
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    QemBase object;
    object.ReadKeyPairSection(&file, d[0], 0);
    object.ReadBlobByIdSection(&file, d[1], 0);
    object.ReadBlobByNameSection(&file, d[2], 0);
    object.ReadStringMapSection(&file, d[3], 0);
    object.ReadXmlObjectSection(&file, d[4], 0);
    object.ReadAccessDigestBlock(&file, d[5], 0);
    QemSectionDesc16 old[4];
    for (int i = 0; i < 4; ++i) old[i] = QemSectionDesc16::Load(bytes.data() + 16 * i);
    object.ReadKeyPairSection16(&file, old[0], 0);
    object.ReadBlobByIdSection16(&file, old[1], 0);
    object.ReadBlobByNameSection16(&file, old[2], 0);
    object.ReadStringMapSection16(&file, old[3], 0);
    file.Seek(static_cast<int64_t>(bytes[0]) * 4 % static_cast<int64_t>(bytes.size()), CFile::begin);
    object.ReadScriptBlock(&file, nullptr, nullptr);
    return 0;
}
