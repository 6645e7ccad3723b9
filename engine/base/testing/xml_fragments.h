#pragma once
// XML fragments for the engine's record tests: text written by a body of
// writer calls, and a parsed fragment's document element.

#include <functional>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_base_parser.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_writer.h"

namespace QemTesting {

inline QString Write(const std::function<void(ZuXmlWriter&)>& body)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    ZuXmlWriter writer;
    writer.SetFile(&buffer);
    body(writer);
    return QString::fromUtf8(out);
}

// Parses a fragment and hands out its document element.
struct Doc {
    explicit Doc(const QString& text) : parser(0) { ok = parser.ParseText(text) == 1; }
    const ZuXmlElement* Element() const
    {
        return static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(0));
    }
    mutable QemBaseParser parser;
    bool ok = false;
};

}  // namespace QemTesting
