// Damaged note definitions, as a field's stored block (either form) or as
// its XML element, never crash the readers; an accepted block writes back
// and reads again to the same bytes.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>

#include "engine/db/qem_note_def.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (size > 0 && data[0] == '<') {
        ZuXmlParser parser;
        QByteArray text = bytes;
        if (!parser.ParseBuffer(text)) return 0;
        for (int i = 0; i < parser.GetRoot()->GetChildCount(); ++i) {
            const ZuXmlNode* n = parser.GetRoot()->GetChild(i);
            if (!n || n->GetObjectType() != ZUXML_ELEMENT) continue;
            QemNoteDef def;
            if (def.ReadXml(static_cast<const ZuXmlElement*>(n))) (void)NoteDefToBytes(def);
        }
        return 0;
    }
    QemNoteDef def;
    if (!NoteDefFromBytes(bytes, def)) return 0;
    const QByteArray first = NoteDefToBytes(def);
    QemNoteDef again;
    if (!NoteDefFromBytes(first, again)) std::abort();
    if (NoteDefToBytes(again) != first) std::abort();
    return 0;
}
