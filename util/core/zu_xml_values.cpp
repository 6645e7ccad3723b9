#include "util/core/zu_xml_values.h"

#include <cmath>

#include "platform/core/crt_parse.h"
#include "util/core/zu_xml_parser.h"

namespace {

bool IsSeparator(QChar c) { return c == u' ' || c == u',' || c == u'\r' || c == u'\n' || c == u'\t'; }

// Splits at runs of separators; no empty parts.
QList<QStringView> Split(QStringView text)
{
    QList<QStringView> parts;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        const qsizetype start = i;
        while (i < text.size() && !IsSeparator(text[i])) ++i;
        if (i > start) parts.append(text.mid(start, i - start));
    }
    return parts;
}

double Num(QStringView s) { return CrtParse::ToDouble(s); }
int Int(QStringView s) { return CrtParse::ToInt(s); }

// Values that the tuple readers parse: the string of a string attribute.
bool StringValue(const ZuXmlAttribute* attr, QString* out)
{
    if (!attr || attr->GetType() != ZuXmlAttribute::kString) return false;
    *out = attr->GetStringValue();
    return true;
}

}  // namespace

namespace ZuXml {

QString ElementText(const ZuXmlElement* element)
{
    if (!element) return QString();
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* child = element->GetChild(i);
        if (child->GetObjectType() == ZUXML_TEXT || child->GetObjectType() == ZUXML_CDATA)
            return child->GetName();
    }
    return QString();
}

int ParseInt3(QStringView text, int* a, int* b, int* c)
{
    const auto parts = Split(text);
    if (!parts.isEmpty()) *a = Int(parts[0]);
    if (parts.size() < 2) return 0;
    *b = Int(parts[1]);
    *c = parts.size() > 2 ? Int(parts[2]) : 0;
    return 1;
}

int ParsePoint(QStringView text, _FPOINT* point)
{
    const auto parts = Split(text);
    if (parts.size() < 2) return 0;
    *point = _FPOINT(Num(parts[0]), Num(parts[1]), parts.size() > 2 ? Num(parts[2]) : 0);
    return 1;
}

int ParsePoint2(QStringView text, double* x, double* y)
{
    const auto parts = Split(text);
    if (parts.size() < 2) return 0;
    *x = Num(parts[0]);
    *y = Num(parts[1]);
    return 1;
}

void ParseRect(QStringView text, FRect* rect)
{
    const auto parts = Split(text);
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) v[i] = Num(parts[i]);
    *rect = FRect(v[0], v[1], v[2], v[3]);
}

void ParseRotRect(QStringView text, ZuRotRect* rect)
{
    const auto parts = Split(text);
    double v[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 5 && i < parts.size(); ++i) v[i] = Num(parts[i]);
    rect->cx = v[0];
    rect->cy = v[1];
    rect->width = v[2];
    rect->height = v[3];
    rect->angle = v[4];
}

int ParseIntList(QStringView text, ZuArray<int>& out)
{
    if (text.isEmpty()) return 0;
    for (QStringView part : Split(text)) out.Add(Int(part));
    return out.GetSize();
}

int ParseDoubleList(QStringView text, ZuArray<double>& out)
{
    for (QStringView part : Split(text)) out.Add(Num(part));
    return out.GetSize();
}

int ParsePoints2(QStringView text, ZuArray<_FPOINT>& out)
{
    const auto parts = Split(text);
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.Add(_FPOINT(Num(parts[i]), Num(parts[i + 1]), 0));
    return out.GetSize();
}

int ParsePoints3(QStringView text, ZuArray<_FPOINT>& out)
{
    const auto parts = Split(text);
    for (qsizetype i = 0; i + 2 < parts.size(); i += 3)
        out.Add(_FPOINT(Num(parts[i]), Num(parts[i + 1]), Num(parts[i + 2])));
    return out.GetSize();
}

int ParseLPoints2(QStringView text, ZuArray<_LPOINT>& out)
{
    const auto parts = Split(text);
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.Add(_LPOINT(Int(parts[i]), Int(parts[i + 1]), 0));
    return out.GetSize();
}

int ParseLPoints3(QStringView text, ZuArray<_LPOINT>& out)
{
    const auto parts = Split(text);
    for (qsizetype i = 0; i + 2 < parts.size(); i += 3)
        out.Add(_LPOINT(Int(parts[i]), Int(parts[i + 1]), Int(parts[i + 2])));
    return out.GetSize();
}

QString ElementString(const ZuXmlElement* element) { return ElementText(element); }
double ElementDouble(const ZuXmlElement* element) { return Num(ElementText(element)); }
int ElementInt(const ZuXmlElement* element) { return Int(ElementText(element)); }
int ElementInt3(const ZuXmlElement* element, int* a, int* b, int* c)
{
    return ParseInt3(ElementText(element), a, b, c);
}
int ElementPoint(const ZuXmlElement* element, _FPOINT* point)
{
    return ParsePoint(ElementText(element), point);
}
COLORREF ElementColor(const ZuXmlElement* element) { return ParseColorRGBA(ElementText(element)); }
void ElementRect(const ZuXmlElement* element, FRect* rect) { ParseRect(ElementText(element), rect); }
int ElementIntArray(const ZuXmlElement* element, ZuArray<int>& out)
{
    return ParseIntList(ElementText(element), out);
}
int ElementPoints2(const ZuXmlElement* element, ZuArray<_FPOINT>& out)
{
    return ParsePoints2(ElementText(element), out);
}
int ElementPoints3(const ZuXmlElement* element, ZuArray<_FPOINT>& out)
{
    return ParsePoints3(ElementText(element), out);
}
int ElementLPoints(const ZuXmlElement* element, ZuArray<_LPOINT>& out)
{
    return ParseLPoints2(ElementText(element), out);
}
int ElementLPoints3(const ZuXmlElement* element, ZuArray<_LPOINT>& out)
{
    return ParseLPoints3(ElementText(element), out);
}
int ElementStringList(const ZuXmlElement* element, QStringList& out)
{
    return ParseStringList(ElementText(element), out);
}

namespace {

// The escaped form of the CDATA writer (after its marking backslash and line
// break): "\\x" is x, "\\r" a CR, "\\u" hex ";" a character; LF stays LF
// except the writer's own line break before " ]]>", which becomes CR LF as
// in the plain form.
QString UnescapeLongText(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    const qsizetype closing = end > 0 && text[end - 1] == u'\n' ? end - 1 : text.size();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < closing; ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= closing) {
            result += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'r') {
            result += u'\r';
        } else if (next == u'u') {
            qsizetype semi = i + 1;
            while (semi < closing && semi - i <= 7 && text[semi] != u';') ++semi;
            bool ok = false;
            const uint code = semi < closing ? text.mid(i + 1, semi - i - 1).toUInt(&ok, 16) : 0;
            if (ok && code <= 0x10FFFF) {
                if (code > 0xFFFF) {
                    result += QChar(QChar::highSurrogate(code));
                    result += QChar(QChar::lowSurrogate(code));
                } else {
                    result += QChar(static_cast<char16_t>(code));
                }
                i = semi;
            } else {
                result += c;
                result += next;
            }
        } else {
            result += next;
        }
    }
    if (closing < text.size()) {
        result += QLatin1String("\r\n");
        result += text.mid(closing + 1);
    }
    return result;
}

}  // namespace

int ElementLongText(const ZuXmlElement* element, QString& out)
{
    const QString& text = ElementText(element);
    if (text.isEmpty()) return 0;
    if (text.startsWith(u"\\\n")) {
        out = UnescapeLongText(QStringView(text).mid(2));
        return 1;
    }
    qsizetype i = 0;
    if (text[0] == u'\r' || text[0] == u'\n') i = 1;
    QString result;
    result.reserve(text.size() + text.size() / 32);
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSurrogate() && i + 1 < text.size()) {
            result += c;
            result += text[i + 1];
            i += 2;
        } else if (c == u'\\' && QStringView(text).mid(i, 4) == u"\\]\\]") {
            result += QLatin1String("]]");
            i += 4;
        } else if (c == u'\n' && (result.isEmpty() || result.back() != u'\r')) {
            result += QLatin1String("\r\n");
            ++i;
        } else {
            result += c;
            ++i;
        }
    }
    out = result;
    return 1;
}

QString ElementTextCrLf(const ZuXmlElement* element)
{
    const QString& text = ElementText(element);
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
        out += text[i];
    }
    return out;
}

QString AttrText(const ZuXmlAttribute* attr)
{
    if (!attr || attr->GetType() == ZuXmlAttribute::kNone) return QString();
    return attr->GetStringValue();
}

QString AttrString(const ZuXmlAttribute* attr)
{
    if (!attr || attr->GetType() == ZuXmlAttribute::kNone) return QString();
    if (attr->GetType() == ZuXmlAttribute::kInteger) return attr->GetStringValue();
    return DecodeEntities(attr->GetStringValue());
}

int AttrInt(const ZuXmlAttribute* attr)
{
    if (!attr) return 0;
    if (attr->GetType() == ZuXmlAttribute::kInteger) return attr->GetIntValue();
    return attr->GetType() == ZuXmlAttribute::kString ? Int(attr->GetStringValue()) : 0;
}

double AttrDouble(const ZuXmlAttribute* attr)
{
    if (!attr) return 0;
    if (attr->GetType() == ZuXmlAttribute::kInteger) return attr->GetIntValue();
    return attr->GetType() == ZuXmlAttribute::kString ? Num(attr->GetStringValue()) : 0;
}

int64_t AttrIntText(const ZuXmlAttribute* attr)
{
    return attr ? CrtParse::ToInt64Dec(QStringView(AttrText(attr))) : 0;
}

int AttrInt3(const ZuXmlAttribute* attr, int* a, int* b, int* c)
{
    QString s;
    return StringValue(attr, &s) ? ParseInt3(s, a, b, c) : 0;
}

int AttrPoint(const ZuXmlAttribute* attr, _FPOINT* point)
{
    QString s;
    return StringValue(attr, &s) ? ParsePoint(s, point) : 0;
}

int AttrPoint2(const ZuXmlAttribute* attr, double* x, double* y)
{
    QString s;
    return StringValue(attr, &s) ? ParsePoint2(s, x, y) : 0;
}

COLORREF AttrColor(const ZuXmlAttribute* attr)
{
    QString s;
    return StringValue(attr, &s) ? ParseColorRGBA(s) : 0;
}

COLORREF AttrColorARGB(const ZuXmlAttribute* attr)
{
    QString s;
    return StringValue(attr, &s) ? ParseColorARGB(s) : 0;
}

void AttrRect(const ZuXmlAttribute* attr, FRect* rect)
{
    QString s;
    if (StringValue(attr, &s))
        ParseRect(s, rect);
    else
        *rect = FRect(0, 0, 0, 0);
}

void AttrRotRect(const ZuXmlAttribute* attr, ZuRotRect* rect)
{
    QString s;
    if (StringValue(attr, &s))
        ParseRotRect(s, rect);
    else
        rect->Set(0, 0, 0, 0);
}

int AttrIntArray(const ZuXmlAttribute* attr, ZuArray<int>& out)
{
    if (!attr) return 0;
    if (attr->GetType() == ZuXmlAttribute::kInteger) {
        out.Add(attr->GetIntValue());
        return 1;
    }
    QString s;
    return StringValue(attr, &s) ? ParseIntList(s, out) : 0;
}

int AttrPoints2(const ZuXmlAttribute* attr, ZuArray<_FPOINT>& out)
{
    QString s;
    return StringValue(attr, &s) ? ParsePoints2(s, out) : 0;
}

int AttrStringList(const ZuXmlAttribute* attr, QStringList& out)
{
    QString s;
    return StringValue(attr, &s) ? ParseStringList(s, out) : 0;
}

}  // namespace ZuXml
