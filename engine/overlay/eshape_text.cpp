#include "engine/overlay/eshape_text.h"

#include <algorithm>

#include "engine/overlay/qem_eshape.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

bool Is(QStringView a, QStringView b) { return EShapeIs(a, b); }

void ForChildren(const ZuXmlElement* e, const std::function<void(QStringView, const ZuXmlElement*)>& f)
{
    EShapeForChildren(e, f);
}

void ForAttributes(const ZuXmlElement* e, const std::function<void(QStringView, const ZuXmlAttribute*)>& f)
{
    EShapeForAttributes(e, f);
}

void WritePos(ZuXmlWriter& w, int indent, const _FPOINT& pos)
{
    w.Printf(indent, u"<pos>%s, %s</pos>", EShapeNumber(pos.x, 10), EShapeNumber(pos.y, 10));
}

// Two or three numbers into the point; fewer leave the rest as they were.
void ReadPos(const ZuXmlElement* element, _FPOINT& pos)
{
    ZuArray<double> v;
    ZuXml::ParseDoubleList(ZuXml::ElementText(element), v);
    if (v.GetSize() > 0) pos.x = v[0];
    if (v.GetSize() > 1) pos.y = v[1];
    if (v.GetSize() > 2) pos.z = v[2];
}

void ReadAngle(const ZuXmlAttribute* a, float (&angle)[2])
{
    ZuArray<double> v;
    ZuXml::ParseDoubleList(ZuXml::AttrString(a), v);
    if (v.GetSize() > 0) angle[0] = float(v[0]);
    if (v.GetSize() > 1) angle[1] = float(v[1]);
}

int PointBounds(int32_t type, const _FPOINT& pos, FRect* out)
{
    if (type == kEShapeNone) return 0;
    if (out) *out = FRect(pos.x, pos.y, pos.x, pos.y);
    return 1;
}

}  // namespace

// ---- texts ----

int QemEShapeText::GetBounds(FRect* out) { return PointBounds(Type, pos, out); }

bool QemEShapeText::Write(CFile* file) const
{
    EShapeOut out;
    WriteBase(out);
    out.Record(kTextPackLayout, textpack);
    out.Point(pos);
    out.F32(angle[0]);
    out.F32(angle[1]);
    out.U8(align);
    out.U8(direction);
    out.Text(string);
    return out.Flush(file);
}

bool QemEShapeText::Read(CFile* file)
{
    EShapeIn in(file);
    if (!ReadBase(in) || !in.Record(kTextPackLayout, textpack)) return false;
    pos = in.Point();
    angle[0] = in.F32();
    angle[1] = in.F32();
    align = in.U8();
    direction = in.U8();
    string = in.Text();
    return in.ok();
}

bool QemEShapeText::WriteXml(ZuXmlWriter& w, int indent) const
{
    WriteXmlHead(w, indent, XmlTag());
    textpack.WriteXml(w, indent + 1);
    WritePos(w, indent + 1, pos);
    w.Printf(indent + 1, u"<string>%s</string>", ZuXml::Escape(string, true));
    w.Printf(indent + 1, u"<textop angle=\"%s, %s\" align=\"%d\" direction=\"%d\" />",
             EShapeNumber(angle[0], 2), EShapeNumber(angle[1], 2), int(align), int(direction));
    w.Printf(indent, u"</Text>");
    return true;
}

void QemEShapeText::ReadTextPackXml(const ZuXmlElement* element)
{
    textpack.ReadXml(element);
    ForAttributes(element, [this](QStringView n, const ZuXmlAttribute* a) {
        if (Is(n, u"angle"))
            ReadAngle(a, angle);
        else if (Is(n, u"align"))
            align = uint8_t(ZuXml::AttrInt(a));
        else if (Is(n, u"direction"))
            direction = uint8_t(ZuXml::AttrInt(a));
    });
}

bool QemEShapeText::ReadXml(const ZuXmlElement* element)
{
    ReadXmlCommon(element, nullptr, nullptr, nullptr);
    bool posSeen = false, stringSeen = false;
    ForChildren(element, [&](QStringView n, const ZuXmlElement* child) {
        if (Is(n, u"pos")) {
            ReadPos(child, pos);
            posSeen = true;
        } else if (Is(n, u"textpack")) {
            ReadTextPackXml(child);
        } else if (Is(n, u"textop")) {
            ForAttributes(child, [this](QStringView an, const ZuXmlAttribute* a) {
                if (Is(an, u"angle"))
                    ReadAngle(a, angle);
                else if (Is(an, u"align"))
                    align = uint8_t(ZuXml::AttrInt(a));
                else if (Is(an, u"direction"))
                    direction = uint8_t(ZuXml::AttrInt(a));
            });
        } else if (Is(n, u"string")) {
            string = ZuXml::ElementString(child);
            stringSeen = true;
        }
    });
    return posSeen && stringSeen && !string.isEmpty();
}

// ---- points ----

int QemEShapePoint::GetBounds(FRect* out) { return PointBounds(Type, pos, out); }

bool QemEShapePoint::Write(CFile* file) const
{
    EShapeOut out;
    WriteBase(out);
    out.Record(kPointPackLayout, pointpack);
    out.Point(pos);
    return out.Flush(file);
}

bool QemEShapePoint::Read(CFile* file)
{
    EShapeIn in(file);
    if (!ReadBase(in) || !in.Record(kPointPackLayout, pointpack)) return false;
    pos = in.Point();
    return in.ok();
}

bool QemEShapePoint::WriteXml(ZuXmlWriter& w, int indent) const
{
    WriteXmlHead(w, indent, XmlTag());
    pointpack.WriteXml(w, indent + 1);
    WritePos(w, indent + 1, pos);
    w.Printf(indent, u"</Point>");
    return true;
}

bool QemEShapePoint::ReadXml(const ZuXmlElement* element)
{
    ReadXmlCommon(element, nullptr, nullptr, nullptr);
    ForChildren(element, [&](QStringView n, const ZuXmlElement* child) {
        if (Is(n, u"pos"))
            ReadPos(child, pos);
        else if (Is(n, u"pointpack"))
            pointpack.ReadXml(child);
    });
    return true;
}

// ---- groups ----

int QemEShapeGroup::GetBounds(FRect* out)
{
    if (Type == kEShapeNone || members.GetSize() == 0) return 0;
    if (!out) return 1;
    const QemEShape* owner = QemEShape::Find(ownerId);
    if (!owner) return 0;
    bool any = false;
    FRect all;
    for (int number : members) {
        FRect r;
        if (number == 0 || owner->GetElementBounds(number, &r) == 0) continue;
        if (!any) {
            all = r;
            any = true;
        } else {
            all.x0 = std::min(all.x0, r.x0);
            all.y0 = std::min(all.y0, r.y0);
            all.x1 = std::max(all.x1, r.x1);
            all.y1 = std::max(all.y1, r.y1);
        }
    }
    if (!any) return 0;
    *out = all;
    return 1;
}

bool QemEShapeGroup::Write(CFile* file) const
{
    EShapeOut out;
    WriteBase(out);
    out.I32(ownerId);
    out.I32(members.GetSize());
    for (int number : members) out.I32(number);
    return out.Flush(file);
}

bool QemEShapeGroup::Read(CFile* file)
{
    EShapeIn in(file);
    if (!ReadBase(in)) return false;
    ownerId = in.I32();
    const int32_t n = in.I32();
    members.RemoveAll();
    // Each member takes four bytes: a count beyond the points' bound or
    // the bytes left fails.
    if (!in.ok() || n < 0 || n > EShapeIn::kMaxPoints) return false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t number = in.I32();
        if (!in.ok()) {
            members.RemoveAll();
            return false;
        }
        members.Add(number);
    }
    return true;
}

bool QemEShapeGroup::WriteXml(ZuXmlWriter& w, int indent) const
{
    const QemEShape* owner = QemEShape::Find(ownerId);
    if (!owner) return false;
    WriteXmlHead(w, indent, XmlTag());
    w.Printf(indent + 1, u"<member>");
    for (int number : members)
        if (const QemEShapeElm* e = owner->GetElement(number)) w.Printf(indent + 2, u"%I64X", e->uID);
    w.Printf(indent + 1, u"</member>");
    w.Printf(indent, u"</Group>");
    return true;
}

bool QemEShapeGroup::ReadXml(const ZuXmlElement* element)
{
    const QemEShape* owner = QemEShape::Find(ownerId);
    if (!owner) return false;
    ReadXmlCommon(element, nullptr, nullptr, nullptr);
    ForChildren(element, [&](QStringView n, const ZuXmlElement* child) {
        if (!Is(n, u"member")) return;
        QStringList ids;
        ZuXml::ParseStringList(ZuXml::ElementText(child), ids);
        for (const QString& id : ids)
            if (const int number = owner->FindElementByUid(ZuStr::ParseHex64(id))) members.Add(number);
    });
    return members.GetSize() > 0;
}
