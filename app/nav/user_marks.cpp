/*
 * Turns user marks into XML and back, with one field table serving both directions. Loading runs
 * from LoadFile through ReadFromMemory and ReadTree to UserMarkFileReader, and saving from
 * SaveFile to UserMarkFileWriter. Loading appends to the list and does not clear it first.
 */
#include "app/nav/user_marks.h"

#include "app/nav/nav_file.h"
#include "app/nav/nav_xml_fields.h"

namespace {

// The order of the entries is the order of the elements in the file. alarmHit has no entry, as it
// is not kept between runs.
const NavXmlFields<UserMark>& UserMarkFields()
{
    using namespace NavXml;
    static const NavXmlFields<UserMark> fields = {
        Int("valid", &UserMark::valid),
        Int("symbol", &UserMark::symbol),
        Text("name", &UserMark::name),
        Text("tel", &UserMark::tel),
        Int("oil", &UserMark::oil),
        Int("water", &UserMark::water),
        Int("shower", &UserMark::shower),
        Int("dust", &UserMark::dust),
        Int("dangerspot", &UserMark::dangerspot),
        Text("memo", &UserMark::memo),
        {QStringLiteral("coord"),
         [](ZuXmlWriter& w, const QString& n, const UserMark& m) {
             w.WriteElement(n, u"%.10f %.10f", m.x, m.y);
         },
         [](const ZuXmlElement* e, UserMark& m) {
             // Longitude comes first, as written above.
             const _FPOINT p = NavFile::ReadCoord(e);
             m.x = p.x;
             m.y = p.y;
         }},
    };
    return fields;
}

}  // namespace

int UserMarkFileWriter(const CUserMarks& marks, QIODevice& file)
{
    ZuXmlWriter w;
    NavFile::BeginWriter(w, file);
    w.StartElement(QStringLiteral("UserMarks"));
    for (const UserMark& m : marks.marks) {
        w.StartElement(QStringLiteral("UserMark"));
        NavXml::Write(w, UserMarkFields(), m);
        w.EndElement();
    }
    w.EndElement();
    w.WriteGeneratedComment();
    return w.HasWriteError() ? 0 : 1;
}

void UserMarkFileReader(CUserMarks& marks, const ZuXmlElement* element)
{
    // Starts from the defaults, so an element without a valid field keeps 0 and is dropped at the
    // end.
    UserMark m;
    NavFile::ForEachChildElement(
        element, [&](const ZuXmlElement* child) { NavXml::Read(UserMarkFields(), child, m); });
    if (m.valid > 0) marks.marks.push_back(std::move(m));
}

void CUserMarks::ReadTree(const ZuXmlElement* element)
{
    NavFile::ForEachChildElement(element, [&](const ZuXmlElement* child) {
        // Other elements are searched at any depth, so marks are found inside unknown wrappers.
        // The root's own name is not checked.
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
    // On failure modified keeps its value, and the list still counts as unsaved.
    if (!NavFile::SaveWith(path, [this](QIODevice& file) { return UserMarkFileWriter(*this, file); }))
        return 0;
    // Only once the new file is in place: a failed save is tried again on close.
    modified = 0;
    return 1;
}
