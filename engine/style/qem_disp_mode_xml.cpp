// The <QemDispMode> element: title, the <Mode> switches with the two
// element display tables, the layer list and the draw order. The writer's
// lines are fixed (stored documents are compared as text); the reader
// takes names without regard to case and ignores what it does not know.

#include <optional>

#include "engine/base/qem_base_parser.h"
#include "engine/style/qem_disp_mode.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace DispModeXmlNames;

namespace {

// Ignoring case is what lets the reader's "BackGround" match the "Background" that the writer puts
// out.
bool Is(const QString& name, QStringView word) { return name.compare(word, Qt::CaseInsensitive) == 0; }

const ZuXmlElement* AsElement(const ZuXmlNode* node)
{
    // A null node and a node that is not an element, such as text between tags, both give null, so
    // callers need one test before using the result.
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

void WriteElmFlags(ZuXmlWriter* writer, int indent, const char16_t* name, const DispModeElmFlags& f)
{
    const QemLayout<DispModeElmFlags>& l = kDispModeElmFlagsLayout;
    writer->Printf(indent, u"<%s ", name);
    writer->Printf(indent, u"   %s", QemXmlAttributes(l, f, kFlagsArc));
    writer->Printf(indent, u"   %s %s", QemXmlAttributes(l, f, kFlagsNode),
                   QemXmlAttributes(l, f, kFlagsNodeAttrib));
    writer->Printf(indent, u"   %s", QemXmlAttributes(l, f, kFlagsPol));
    writer->Printf(indent, u"   %s", QemXmlAttributes(l, f, kFlagsPnt));
    writer->Printf(indent, u"   %s %s />", QemXmlAttributes(l, f, kFlagsFrame),
                   QemXmlAttributes(l, f, kFlagsScale));
}

// The seven groups are the ones WriteElmFlags puts out. A group added to one of the two must be
// added to the other, or its flags are lost between saving and loading.
void ReadElmFlags(const ZuXmlElement* element, DispModeElmFlags& f)
{
    QemReadXml(kDispModeElmFlagsLayout, element, f,
               {kFlagsArc, kFlagsNode, kFlagsNodeAttrib, kFlagsPol, kFlagsPnt, kFlagsFrame, kFlagsScale});
}

// One DOE element. A number outside its field is never wrapped into it: an
// ID that is no draw code (70000 would have become 4464, another pass) leaves
// the entry out, so the painter's default order places that pass; a Skip
// outside a byte still skips (any non-zero does), as 1. Both are reported.
std::optional<_QemPaintDrawOrder> ReadDrawOrderEntry(const ZuXmlElement* element, QemBaseParser* parser)
{
    // An attribute that is absent leaves its field at the initial value.
    _QemPaintDrawOrder e;
    bool refused = false;
    for (int k = 0; k < element->GetAttributeCount(); ++k) {
        const ZuXmlAttribute* a = element->GetAttribute(k);
        const bool id = Is(a->GetName(), u"ID");
        if (!id && !Is(a->GetName(), u"Skip")) continue;
        // Taken as 64 bits so the range test sees the whole number. Narrowed first, a Skip of 256
        // would become 0 and the pass would be drawn.
        const int64_t value = ZuXml::AttrIntText(a);
        const int64_t top = id ? 0xFFFF : 0xFF;
        if (value >= 0 && value <= top) {
            if (id)
                e.ID = uint16_t(value);
            else
                e.Skip = uint8_t(value);
            continue;
        }
        QString message;
        if (id) {
            // The loop goes on after a refused ID, so a bad Skip in the same element is reported
            // as well.
            refused = true;
            message = QStringLiteral("Draw order entry with ID '%1' left out: a draw code is 0 to 65535.")
                          .arg(ZuXml::AttrText(a));
        } else {
            e.Skip = 1;
            message = QStringLiteral("Draw order Skip '%1' read as 1: a skip flag is 0 to 255.")
                          .arg(ZuXml::AttrText(a));
        }
        // Without a parser the entry is treated the same way, only without a message.
        if (parser) parser->ReportError(109, message, parser->GetLine(), parser->GetColumn(), 0);
    }
    if (refused) return std::nullopt;
    return e;
}

}  // namespace

int QemDispMode::WriteXml(ZuXmlWriter* writer, int n, ZuProgress*)
{
    if (!writer) return 0;
    const QemLayout<DispModeParams>& l = kDispModeParamsLayout;
    const DispModeParams& p = params_;
    writer->Printf(n, u"<QemDispMode>");
    writer->Printf(n + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    writer->Printf(n + 1, u"<Mode ");
    writer->Printf(n + 1, u"   %s", QemXmlAttributes(l, p, kMode1));
    writer->Printf(n + 1, u"   %s", QemXmlAttributes(l, p, kMode2));
    // GridSpace is written by hand because two numbers share one attribute. Only x and y go out;
    // the third coordinate has no place in the element.
    writer->Printf(n + 1, u"   %s GridSpace=\"%s,%s\"", QemXmlAttributes(l, p, kMode3),
                   ZuXml::FormatDouble(p.GridSpace.x), ZuXml::FormatDouble(p.GridSpace.y));
    // The bracket that closes the start tag comes only here, so both flag tables lie inside Mode.
    writer->Printf(n + 1, u"   %s>", QemXmlAttributes(l, p, kMode4));
    WriteElmFlags(writer, n + 2, u"Foreground", p.Foreground);
    WriteElmFlags(writer, n + 2, u"Background", p.Background);
    writer->Printf(n + 1, u"</Mode>");
    // An empty list leaves the element out altogether.
    if (!layers_.empty()) {
        writer->Printf(n + 1, u"<LayerDispModes>");
        for (const LayerDispMode& e : layers_) e.WriteXml(writer, n + 2);
        writer->Printf(n + 1, u"</LayerDispModes>");
    }
    // Written even when there are no entries: the reader clears its draw order on meeting this
    // element, so an empty order replaces whatever the target held.
    writer->Printf(n + 1, u"<DrawOrder>");
    for (const _QemPaintDrawOrder& e : drawOrder_)
        writer->Printf(n + 2, u"<DOE ID=\"%d\" Skip=\"%d\"/>", int(e.ID), e.Skip ? 1 : 0);
    writer->Printf(n + 1, u"</DrawOrder>");
    writer->Printf(n, u"</QemDispMode>\r\n");
    return 1;
}

// Takes one element by its name and returns 1 if it knew it, 0 for null or an unknown name. Apart
// from [Root] it does not pass child elements back to itself, so Title, Mode, the flag tables and
// each LayerDispMode have to be handed in one at a time.
int QemDispMode::ReadXml(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element) return 0;
    const QString& name = element->GetName();
    if (Is(name, u"[Root]")) {
        // The results of the children are not looked at, so an unknown child does not make the
        // root fail.
        for (int i = 0; i < element->GetChildCount(); ++i)
            if (const ZuXmlElement* child = AsElement(element->GetChild(i)))
                ReadXml(const_cast<ZuXmlElement*>(child), parser);
        return 1;
    }
    // Only the modified flag is settled here. It has to come after the content, because a title
    // set later could mark the mode as modified again.
    if (Is(name, u"QemDispMode")) {
        OnXmlLoaded(parser);
        return 1;
    }
    if (Is(name, u"Title")) {
        SetTitle(ZuXml::ElementString(element));
        return 1;
    }
    if (Is(name, u"Mode")) {
        QemReadXml(kDispModeParamsLayout, element, params_, {kMode1, kMode2, kMode3, kMode4},
                   [this](const ZuXmlAttribute* a) {
                       if (Is(a->GetName(), u"GridSpace")) {
                           _FPOINT space;
                           // Read into a local point first, so text that is no point leaves the
                           // present spacing alone.
                           if (ZuXml::AttrPoint(a, &space)) params_.GridSpace = space;
                       }
                   });
        return 1;
    }
    if (Is(name, u"Foreground")) {
        ReadElmFlags(element, params_.Foreground);
        return 1;
    }
    if (Is(name, u"BackGround")) {
        ReadElmFlags(element, params_.Background);
        return 1;
    }
    if (Is(name, u"DrawOrder")) {
        // The element replaces the order as a whole; a second one in the same document would not
        // add to the first.
        drawOrder_.clear();
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlElement* child = AsElement(element->GetChild(i));
            if (!child || !Is(child->GetName(), u"DOE")) continue;
            // A refused entry is left out, and those after it keep their sequence.
            if (const std::optional<_QemPaintDrawOrder> e = ReadDrawOrderEntry(child, parser))
                drawOrder_.push_back(*e);
        }
        return 1;
    }
    if (Is(name, u"LayerDispMode")) {
        LayerDispMode entry;
        entry.ReadXml(element, parser);
        // Entries are appended in the order in which they are met.
        layers_.push_back(std::move(entry));
        return 1;
    }
    return 0;
}

void QemDispMode::OnXmlLoaded(QemBaseParser*) { SetModified(false); }
