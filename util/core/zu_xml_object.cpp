/*
 * Holds a tree of named KEY nodes, each with a data string, a comment, a list of name/data
 * attributes and owned children, and converts it to and from XML. Loading parses a byte buffer
 * into a parser's tree and then copies what it needs from there, recursing once per nested KEY.
 * Saving walks the tree the same way through a writer that remembers write errors. ReadXml adds to
 * what the object already holds, so LoadFile clears it first.
 */
#include "util/core/zu_xml_object.h"

#include <QtCore/QBuffer>

#include "util/core/zu_file_device.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

ZuXmlObject::ZuXmlObject(const QString& name, const QString& data) : name_(name), data_(data) {}

ZuXmlObject::~ZuXmlObject() = default;

void ZuXmlObject::Clear()
{
    children_.clear();
    attrs_.clear();
    name_.clear();
    data_.clear();
    parent_ = nullptr;
}

// Name and data are emptied because WriteXml puts out the comment only for a node without a name.
void ZuXmlObject::SetComment(const QString& comment)
{
    name_.clear();
    data_.clear();
    comment_ = comment;
}

// Takes ownership of a child made with new, which must not be null. The result is the new count,
// so the child's index is one less.
int ZuXmlObject::AddChild(ZuXmlObject* child)
{
    child->SetParent(this);
    children_.emplace_back(child);
    return GetChildCount();
}

int ZuXmlObject::AddAttr(const ZuXmlAttr& attr)
{
    attrs_.push_back(attr);
    return GetAttrCount();
}

ZuXmlObject* ZuXmlObject::GetChild(int i) const
{
    return i >= 0 && i < GetChildCount() ? children_[static_cast<size_t>(i)].get() : nullptr;
}

// An index out of range gives an empty string, which looks the same as an attribute whose name is
// empty.
QString ZuXmlObject::GetAttrName(int i) const
{
    return i >= 0 && i < GetAttrCount() ? attrs_[static_cast<size_t>(i)].name : QString();
}

QString ZuXmlObject::GetAttrData(int i) const
{
    return i >= 0 && i < GetAttrCount() ? attrs_[static_cast<size_t>(i)].data : QString();
}

// Returns 0 only for a null writer. Failed writes don't show here; SaveFile asks the writer for
// them at the end.
int ZuXmlObject::WriteXml(ZuXmlWriter* writer, int depth) const
{
    if (!writer) return 0;
    using ZuXml::Escape;
    if (name_.isEmpty()) {
        // Attributes and children of an unnamed node are written too, so that
        // a save never drops them.
        if (comment_.isEmpty() && !HasContent()) return 1;
        if (!HasContent()) {
            writer->Printf(depth, u"<KEY COMMENT=\"%s\"/>", Escape(comment_));
            return 1;
        }
        if (comment_.isEmpty())
            writer->Printf(depth, u"<KEY NAME=\"\">");
        else
            writer->Printf(depth, u"<KEY COMMENT=\"%s\">", Escape(comment_));
    } else if (data_.isEmpty()) {
        // Empty data is left out, and reads back as empty: name "a" without data gives <KEY
        // NAME="a"> and its closing tag.
        writer->Printf(depth, u"<KEY NAME=\"%s\">", Escape(name_));
    } else {
        writer->Printf(depth, u"<KEY NAME=\"%s\" DATA=\"%s\">", Escape(name_), Escape(data_));
    }
    for (const ZuXmlAttr& a : attrs_)
        writer->Printf(depth + 1, u"<ATTR NAME=\"%s\" DATA=\"%s\"/>", Escape(a.name), Escape(a.data));
    for (const auto& child : children_) child->WriteXml(writer, depth + 1);
    writer->Printf(depth, u"</KEY>");
    return 1;
}

// Encoding 0 selects UTF-8; other values go to the writer as they are.
int ZuXmlObject::SaveFile(QIODevice* file, int encoding) const
{
    if (!file) return 0;
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    writer.SetEncoding(encoding == 0 ? ZuXmlWriter::kUtf8 : encoding);
    writer.SetFile(file);
    writer.WriteDeclaration();
    WriteXml(&writer, 0);
    writer.WriteGeneratedComment();
    return writer.HasWriteError() ? 0 : 1;
}

int ZuXmlObject::SaveFile(CFile* file, int encoding) const
{
    if (!file) return 0;
    ZuFileDevice device(file);
    return SaveFile(&device, encoding);
}

int ZuXmlObject::ReadXml(const ZuXmlElement* element)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    // GetName returns a temporary, which this const reference keeps alive until the function ends.
    const QString& tag = element->GetName();
    // The parser's root wraps the document's own elements. Each is read into this same object, and
    // the last one's result is returned.
    if (tag == u"[Root]") {
        int result = 0;
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlNode* child = element->GetChild(i);
            if (child->GetObjectType() == ZUXML_ELEMENT)
                result = ReadXml(static_cast<const ZuXmlElement*>(child));
        }
        return result;
    }
    const bool isKey = tag.compare(QLatin1String("KEY"), Qt::CaseInsensitive) == 0;
    const bool isAttr = tag.compare(QLatin1String("ATTR"), Qt::CaseInsensitive) == 0;
    if (isKey) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            if (a->GetName().compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0)
                name_ = ZuXml::AttrString(a);
            else if (a->GetName().compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0)
                data_ = ZuXml::AttrString(a);
            else if (a->GetName().compare(QLatin1String("COMMENT"), Qt::CaseInsensitive) == 0)
                SetComment(ZuXml::AttrString(a));
        }
    } else if (isAttr) {
        ZuXmlAttr attr;
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            if (a->GetName().compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0)
                attr.name = ZuXml::AttrString(a);
            else if (a->GetName().compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0)
                attr.data = ZuXml::AttrString(a);
        }
        // An attribute without a name is dropped, while one with empty data is kept.
        if (!attr.name.isEmpty()) AddAttr(attr);
    }
    // Runs for other tags too, so KEYs inside an unknown element still become children here. An
    // ATTR child is read by this same object, whose ATTR branch appends it to attrs_; a KEY child
    // gets an object of its own.
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* child = static_cast<const ZuXmlElement*>(node);
        if (child->GetName().compare(QLatin1String("ATTR"), Qt::CaseInsensitive) == 0) {
            ReadXml(child);
        } else if (child->GetName().compare(QLatin1String("KEY"), Qt::CaseInsensitive) == 0) {
            auto* sub = new ZuXmlObject;
            sub->ReadXml(child);
            AddChild(sub);
        }
    }
    return 1;
}

int ZuXmlObject::LoadFile(const char* bytes, qint64 length, QString* log)
{
    if (!bytes || length <= 0) return 0;
    QByteArray copy(bytes, static_cast<qsizetype>(length));
    ZuXmlParser parser;
    QBuffer logFile;
    if (log) {
        logFile.open(QIODevice::ReadWrite);
        parser.SetLogFile(&logFile);
    }
    int result = parser.ParseBuffer(copy);
    // Clearing waits for a successful parse, so a document that fails to parse leaves the object
    // as it was.
    if (result) {
        Clear();
        result = ReadXml(parser.GetRoot());
    }
    // The log is handed over after a failed parse as well. Its bytes are taken as UTF-16, two per
    // unit, so 10 bytes give 5 units.
    if (log) {
        const QByteArray& b = logFile.data();
        *log = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    }
    return result;
}
