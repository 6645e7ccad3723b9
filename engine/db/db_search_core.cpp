// The search settings of a database and their two stored forms.

#include "engine/db/db_search_core.h"

#include <vector>

#include "engine/db/qem_db.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Sections beyond this are not search settings of any real database; a
// damaged length must not allocate gigabytes.
constexpr int64_t kMaxSectionBytes = 64 << 20;

}  // namespace

// Keeps the search settings and moves them to and from XML, either as an element inside a larger
// document or as a stand-alone document in a file. WriteBinary wraps WriteXml in a declaration and
// a UTF-8 writer; ReadBinary resets the record, parses the bytes and hands the root to ReadXml,
// which calls itself for container elements. Conditions are matched by their ID, so reading lands
// on top of the list that Reset made. Field names are resolved last, once the whole document has
// been read.
void DbSearchCore::Reset()
{
    keys.assign(kDefaultKeys, DbSearchKey{});
    // With KeyCheck set, the first default condition is not blank, so WriteXml stores it even when
    // the user has entered nothing; the other nine are skipped.
    keys[0].KeyCheck = 1;
    Title.clear();
    ClearMark = MarkedOnly = SelectDisp = LinkKeySearch = 0;
}

int DbSearchCore::WriteXml(ZuXmlWriter* writer, int) const
{
    writer->StartElement(QStringLiteral("DbSearchCore"));
    writer->WriteElement(QStringLiteral("Title"), u"%s", Title);
    writer->StartElement(QStringLiteral("Options"));
    writer->SetAttribute(QStringLiteral("ClearMark"), u"%d", ClearMark);
    writer->SetAttribute(QStringLiteral("MarkedOnly"), u"%d", MarkedOnly);
    writer->SetAttribute(QStringLiteral("SelectDisp"), u"%d", SelectDisp);
    writer->SetAttribute(QStringLiteral("LinkKeySearch"), u"%d", LinkKeySearch);
    writer->EndElement();
    for (size_t i = 0; i < keys.size(); ++i) {
        const DbSearchKey& k = keys[i];
        // Skipping leaves gaps in the IDs instead of renumbering: with conditions 1 and 4 set, the
        // file holds ID 1 and ID 4, and ReadXml puts them back at indexes 0 and 3.
        if (k.IsBlank()) continue;
        writer->StartElement(QStringLiteral("SKEY"));
        writer->SetAttribute(QStringLiteral("ID"), u"%d", static_cast<int>(i + 1));
        writer->SetAttribute(QStringLiteral("KeyCheck"), u"%d", k.KeyCheck);
        writer->SetAttribute(QStringLiteral("Field"), u"%d", k.Field);
        writer->SetAttribute(QStringLiteral("FieldName"), u"%s", k.FieldName);
        writer->SetAttribute(QStringLiteral("RefKey"), u"%d", k.RefKey);
        writer->SetAttribute(QStringLiteral("RefKeyName"), u"%s", k.RefKeyName);
        writer->SetAttribute(QStringLiteral("RefFlag"), u"%d", k.RefFlag);
        writer->SetAttribute(QStringLiteral("Key"), u"%s", k.Key);
        writer->SetAttribute(QStringLiteral("Mode"), u"%d", k.Mode);
        writer->SetAttribute(QStringLiteral("AndOr"), u"%d", k.AndOr);
        writer->SetAttribute(QStringLiteral("DbID"), u"%d", k.DbID);
        writer->EndElement();
    }
    writer->EndElement();
    return 1;
}

int DbSearchCore::ReadXml(const ZuXmlElement* element)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QString& name = element->GetName();
    // Element names are matched without regard to case, while the attribute names below must match
    // exactly.
    const auto is = [&name](const char* word) {
        return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    // The answers of the children are dropped, so an unknown child is passed over and the
    // container still answers 1.
    if (is("[Root]") || is("DbSearchCore")) {
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlNode* child = element->GetChild(i);
            if (child && child->GetObjectType() == ZUXML_ELEMENT)
                ReadXml(static_cast<const ZuXmlElement*>(child));
        }
        return 1;
    }
    if (is("Title")) {
        Title = ZuXml::ElementString(element);
        return 1;
    }
    if (is("Options")) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString& n = a->GetName();
            if (n == QLatin1String("ClearMark"))
                ClearMark = ZuXml::AttrInt(a);
            else if (n == QLatin1String("MarkedOnly"))
                MarkedOnly = ZuXml::AttrInt(a);
            else if (n == QLatin1String("SelectDisp"))
                SelectDisp = ZuXml::AttrInt(a);
            else if (n == QLatin1String("LinkKeySearch"))
                LinkKeySearch = ZuXml::AttrInt(a);
        }
        return 1;
    }
    if (is("SKEY")) {
        // Starts from the defaults, so an attribute missing in the file leaves, for example, Field
        // at -1 and not at the value of the condition being replaced.
        DbSearchKey k;
        int id = -1;
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString& n = a->GetName();
            if (n == QLatin1String("ID"))
                id = ZuXml::AttrInt(a);
            else if (n == QLatin1String("KeyCheck"))
                k.KeyCheck = ZuXml::AttrInt(a);
            else if (n == QLatin1String("Field"))
                k.Field = ZuXml::AttrInt(a);
            else if (n == QLatin1String("FieldName"))
                k.FieldName = ZuXml::AttrString(a);
            else if (n == QLatin1String("RefKey"))
                k.RefKey = ZuXml::AttrInt(a);
            else if (n == QLatin1String("RefKeyName"))
                k.RefKeyName = ZuXml::AttrString(a);
            else if (n == QLatin1String("RefFlag"))
                k.RefFlag = ZuXml::AttrInt(a);
            else if (n == QLatin1String("Key"))
                k.Key = ZuXml::AttrString(a);
            else if (n == QLatin1String("Mode"))
                k.Mode = ZuXml::AttrInt(a);
            else if (n == QLatin1String("AndOr"))
                k.AndOr = ZuXml::AttrInt(a);
            else if (n == QLatin1String("DbID"))
                k.DbID = ZuXml::AttrInt(a);
        }
        // With ten conditions in the list, ID 3 replaces index 2, while ID 12, ID 0 or a missing
        // ID (-1) is appended as the eleventh.
        if (id > 0 && static_cast<size_t>(id) <= keys.size())
            keys[static_cast<size_t>(id - 1)] = k;
        else
            keys.push_back(k);
        return 1;
    }
    return 0;
}

int DbSearchCore::WriteBinary(CFile* file) const
{
    ZuXmlWriter writer;
    writer.SetFile(file);
    writer.SetIndentChar(u' ');
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.WriteDeclaration();
    WriteXml(&writer, 0);
    writer.Flush();
    // The writer notes errors instead of throwing, so they are asked for after Flush. The
    // exception lets QemDb::WriteBinary fail the whole save in its one catch block.
    if (writer.HasWriteError()) throw CFileException(CFileException::genericException, -1);
    return 1;
}

int DbSearchCore::ReadBinary(CFile* file, int64_t length)
{
    // Resetting before the length check means that every early return leaves the default record,
    // not the previous search.
    Reset();
    if (!file || length <= 0 || length > kMaxSectionBytes) return 0;
    std::vector<char> buffer(static_cast<size_t>(length) + 16, 0);
    int result = 0;
    try {
        if (file->Read(buffer.data(), static_cast<unsigned>(length)) != static_cast<uint64_t>(length))
            return 0;
        ZuXmlParser parser;
        // A document that parses but whose root name ReadXml does not know also gives 0.
        if (parser.ParseBuffer(buffer.data(), length)) result = ReadXml(parser.GetRoot());
    } catch (const CFileException&) {
        result = 0;
    }
    if (!result) Reset();
    // Runs after a failed parse too, where the default conditions have no names and nothing
    // changes.
    ResolveFieldNames(owner);
    return result;
}

void DbSearchCore::ResolveFieldNames(const QemDb* db)
{
    if (!db) return;
    for (DbSearchKey& k : keys) {
        // The name wins over the stored number, since field positions can shift: a condition saved
        // with Field 2 whose name now sits at index 5 gets 5. A name that is not found keeps the
        // stored number.
        if (!k.FieldName.isEmpty())
            if (const int32_t f = db->FindField(k.FieldName); f >= 0) k.Field = f;
        if (!k.RefKeyName.isEmpty())
            if (const int32_t f = db->FindField(k.RefKeyName); f >= 0) k.RefKey = f;
    }
}
