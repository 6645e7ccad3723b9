#include "app/nav/user_marks.h"

#include "app/nav/nav_file.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

int UserMarkFileWriter(const CUserMarks& marks, QIODevice& file)
{
    ZuXmlWriter w;
    NavFile::BeginWriter(w, file);
    w.StartElement(QStringLiteral("UserMarks"));
    for (const UserMark& m : marks.marks) {
        w.StartElement(QStringLiteral("UserMark"));
        w.WriteElement(QStringLiteral("valid"), u"%d", m.valid);
        w.WriteElement(QStringLiteral("symbol"), u"%d", m.symbol);
        w.WriteElement(QStringLiteral("name"), u"%s", m.name);
        w.WriteElement(QStringLiteral("tel"), u"%s", m.tel);
        w.WriteElement(QStringLiteral("oil"), u"%d", m.oil);
        w.WriteElement(QStringLiteral("water"), u"%d", m.water);
        w.WriteElement(QStringLiteral("shower"), u"%d", m.shower);
        w.WriteElement(QStringLiteral("dust"), u"%d", m.dust);
        w.WriteElement(QStringLiteral("dangerspot"), u"%d", m.dangerspot);
        w.WriteElement(QStringLiteral("memo"), u"%s", m.memo);
        w.WriteElement(QStringLiteral("coord"), u"%.10f %.10f", m.x, m.y);
        w.EndElement();
    }
    w.EndElement();
    w.WriteGeneratedComment();
    return w.HasWriteError() ? 0 : 1;
}

void UserMarkFileReader(CUserMarks& marks, const ZuXmlElement* element)
{
    UserMark m;
    NavFile::ForEachChildElement(element, [&](const ZuXmlElement* child) {
        const QString& name = child->GetName();
        if (name == u"valid") {
            m.valid = ZuXml::ElementInt(child);
        } else if (name == u"symbol") {
            m.symbol = ZuXml::ElementInt(child);
        } else if (name == u"oil") {
            m.oil = ZuXml::ElementInt(child);
        } else if (name == u"water") {
            m.water = ZuXml::ElementInt(child);
        } else if (name == u"shower") {
            m.shower = ZuXml::ElementInt(child);
        } else if (name == u"dust") {
            m.dust = ZuXml::ElementInt(child);
        } else if (name == u"dangerspot") {
            m.dangerspot = ZuXml::ElementInt(child);
        } else if (name == u"name") {
            m.name = ZuXml::ElementText(child);
        } else if (name == u"tel") {
            m.tel = ZuXml::ElementText(child);
        } else if (name == u"memo") {
            m.memo = ZuXml::ElementText(child);
        } else if (name == u"coord") {
            const _FPOINT p = NavFile::ReadCoord(child);
            m.x = p.x;
            m.y = p.y;
        }
    });
    if (m.valid > 0) marks.marks.push_back(std::move(m));
}

void CUserMarks::ReadTree(const ZuXmlElement* element)
{
    NavFile::ForEachChildElement(element, [&](const ZuXmlElement* child) {
        if (child->GetName() == u"UserMark")
            UserMarkFileReader(*this, child);
        else
            ReadTree(child);
    });
}

int CUserMarks::ReadFromMemory(const QByteArray& bytes)
{
    return NavFile::ParseXml(bytes, [this](const ZuXmlElement* root) { ReadTree(root); });
}

int CUserMarks::LoadFile(const QString& path, NavFileStatus* status)
{
    return NavFile::LoadWith(path, status, [this](const QByteArray& bytes) { return ReadFromMemory(bytes); });
}

int CUserMarks::SaveFile(const QString& path)
{
    if (!NavFile::SaveWith(path, [this](QIODevice& file) { return UserMarkFileWriter(*this, file); }))
        return 0;
    // Only once the new file is in place: a failed save is tried again on close.
    modified = 0;
    return 1;
}
