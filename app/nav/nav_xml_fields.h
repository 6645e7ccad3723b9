#pragma once
// The elements of a navigation record's XML form, described once: each
// field's element name and how its value is written and read back. The
// same table drives a record's writer (in table order) and its reader (by
// element name, in any order; unknown elements are passed over).

#include <functional>
#include <vector>

#include <QtCore/QString>

#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

template <typename R>
struct NavXmlField {
    QString name;
    std::function<void(ZuXmlWriter&, const QString& name, const R&)> write;
    std::function<void(const ZuXmlElement*, R&)> read;
};

template <typename R>
using NavXmlFields = std::vector<NavXmlField<R>>;

namespace NavXml {

template <typename R>
NavXmlField<R> Int(const char* name, int32_t R::*member)
{
    return {QString::fromLatin1(name),
            [member](ZuXmlWriter& w, const QString& n, const R& r) { w.WriteElement(n, u"%d", r.*member); },
            [member](const ZuXmlElement* e, R& r) { r.*member = ZuXml::ElementInt(e); }};
}

template <typename R>
NavXmlField<R> Text(const char* name, QString R::*member)
{
    return {QString::fromLatin1(name),
            [member](ZuXmlWriter& w, const QString& n, const R& r) { w.WriteElement(n, u"%s", r.*member); },
            [member](const ZuXmlElement* e, R& r) { r.*member = ZuXml::ElementText(e); }};
}

// A number written with two decimals.
template <typename R>
NavXmlField<R> Fixed2(const char* name, double R::*member)
{
    return {QString::fromLatin1(name),
            [member](ZuXmlWriter& w, const QString& n, const R& r) { w.WriteElement(n, u"%.2f", r.*member); },
            [member](const ZuXmlElement* e, R& r) { r.*member = ZuXml::ElementDouble(e); }};
}

// A COLORREF kept as an int32_t, written in the XML colour form.
template <typename R>
NavXmlField<R> Color(const char* name, int32_t R::*member)
{
    return {
        QString::fromLatin1(name),
        [member](ZuXmlWriter& w, const QString& n, const R& r) {
            w.WriteElement(n, u"%s", ZuXml::FormatColor(static_cast<COLORREF>(r.*member)));
        },
        [member](const ZuXmlElement* e, R& r) { r.*member = static_cast<int32_t>(ZuXml::ElementColor(e)); }};
}

// Writes the record's elements in table order.
template <typename R>
void Write(ZuXmlWriter& w, const NavXmlFields<R>& fields, const R& record)
{
    for (const NavXmlField<R>& f : fields) f.write(w, f.name, record);
}

// Reads one child element into the record; false when no field has its name.
template <typename R>
bool Read(const NavXmlFields<R>& fields, const ZuXmlElement* child, R& record)
{
    const QString& name = child->GetName();
    for (const NavXmlField<R>& f : fields) {
        if (name == f.name) {
            f.read(child, record);
            return true;
        }
    }
    return false;
}

}  // namespace NavXml
