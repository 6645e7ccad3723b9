#pragma once
// Small helpers the print blocks' XML readers share: names compared
// without regard to case, walks over child elements and attributes, and a
// block of bytes held as binary text.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"

namespace PrintXml {

// The largest XML text a block of this library reads.
constexpr int64_t kMaxXmlBytes = int64_t{64} << 20;

inline bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

template <class F>
void ForEachChild(const ZuXmlElement* e, F&& f)
{
    for (int i = 0; i < e->GetChildCount(); ++i) {
        const ZuXmlNode* c = e->GetChild(i);
        if (c && c->GetObjectType() == ZUXML_ELEMENT) f(static_cast<const ZuXmlElement*>(c));
    }
}

template <class F>
void ForEachAttr(const ZuXmlElement* e, F&& f)
{
    for (int i = 0; i < e->GetAttributeCount(); ++i)
        if (const ZuXmlAttribute* a = e->GetAttribute(i)) f(a, a->GetName());
}

// The element's text as the writer's compressed binary text, no key.
inline QByteArray ElementBlock(const ZuXmlElement* e)
{
    const ZuXmlNode text(ZUXML_TEXT, ZuXml::ElementText(e));
    return ZuXml::ElementBinary(&text, 1, QString());
}

}  // namespace PrintXml
