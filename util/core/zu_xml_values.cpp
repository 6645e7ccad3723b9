#include "util/core/zu_xml_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <vector>

#include "platform/core/crt_parse.h"
#include "util/core/zu_xml_parser.h"

namespace {

// The readers below take a text's characters either as UTF-16 or as the
// Latin-1 bytes a parsed node holds (GetLatin1), so that the numbers of a
// large document are read without a QString of each text. Both forms give
// the same values: the conversions read the same characters alike.
char16_t Unit(QChar c) { return c.unicode(); }
char16_t Unit(char c) { return static_cast<uint8_t>(c); }

bool IsSeparator(char16_t c) { return c == u' ' || c == u',' || c == u'\r' || c == u'\n' || c == u'\t'; }

// Calls take(part) for each run of characters between runs of separators
// (no empty parts) while it returns true.
template <typename View, typename Take>
void ForEachPart(View text, Take take)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && IsSeparator(Unit(text[i]))) ++i;
        const qsizetype start = i;
        while (i < n && !IsSeparator(Unit(text[i]))) ++i;
        if (i > start && !take(text.sliced(start, i - start))) return;
    }
}

// The first N parts, and how many of them there are.
template <size_t N, typename View>
struct FirstParts {
    View part[N];
    size_t count = 0;
};

template <size_t N, typename View>
FirstParts<N, View> First(View text)
{
    FirstParts<N, View> r;
    ForEachPart(text, [&r](View part) {
        r.part[r.count++] = part;
        return r.count < N;
    });
    return r;
}

// A part of at most 15 digits with or without a sign, whose value a double
// holds exactly: made here, as the general conversion would make it (most
// numbers of the engine's documents are whole).
template <typename View>
bool WholeNumber(View s, double* out)
{
    const qsizetype n = s.size();
    const char16_t first = n > 0 ? Unit(s[0]) : 0;
    qsizetype i = first == u'-' || first == u'+' ? 1 : 0;
    if (i == n || n - i > 15) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = Unit(s[i]);
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    *out = first == u'-' ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
}

template <typename View>
double Num(View s)
{
    double v = 0;
    return WholeNumber(s, &v) ? v : CrtParse::ToDouble(s);
}
int Int(QStringView s) { return CrtParse::ToInt(s); }
// A sign and at most nine digits, the whole text (IDs and counts), made
// here; anything else as atoi reads it.
int Int(QByteArrayView s)
{
    const qsizetype n = s.size();
    qsizetype i = n > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == n || n - i > 9) return CrtParse::ToInt(s);
    int v = 0;
    for (; i < n; ++i) {
        const auto d = static_cast<unsigned>(s[i] - '0');
        if (d > 9) return CrtParse::ToInt(s);
        v = v * 10 + static_cast<int>(d);
    }
    return s[0] == '-' ? -v : v;
}

template <typename View>
int Int3(View text, int* a, int* b, int* c)
{
    const auto parts = First<3>(text);
    if (parts.count > 0) *a = Int(parts.part[0]);
    if (parts.count < 2) return 0;
    *b = Int(parts.part[1]);
    *c = parts.count > 2 ? Int(parts.part[2]) : 0;
    return 1;
}

template <typename View>
int Point(View text, _FPOINT* point)
{
    const auto parts = First<3>(text);
    if (parts.count < 2) return 0;
    *point = _FPOINT(Num(parts.part[0]), Num(parts.part[1]), parts.count > 2 ? Num(parts.part[2]) : 0);
    return 1;
}

template <typename View>
int Point2(View text, double* x, double* y)
{
    const auto parts = First<2>(text);
    if (parts.count < 2) return 0;
    *x = Num(parts.part[0]);
    *y = Num(parts.part[1]);
    return 1;
}

template <typename View>
void Rect(View text, FRect* rect)
{
    const auto parts = First<4>(text);
    double v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < parts.count; ++i) v[i] = Num(parts.part[i]);
    *rect = FRect(v[0], v[1], v[2], v[3]);
}

template <typename View>
void RotRect(View text, ZuRotRect* rect)
{
    const auto parts = First<5>(text);
    double v[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < parts.count; ++i) v[i] = Num(parts.part[i]);
    rect->cx = v[0];
    rect->cy = v[1];
    rect->width = v[2];
    rect->height = v[3];
    rect->angle = v[4];
}

template <typename View>
int IntList(View text, ZuArray<int>& out)
{
    if (text.isEmpty()) return 0;
    ForEachPart(text, [&out](View part) {
        out.Add(Int(part));
        return true;
    });
    return out.GetSize();
}

template <typename View>
int DoubleList(View text, ZuArray<double>& out)
{
    ForEachPart(text, [&out](View part) {
        out.Add(Num(part));
        return true;
    });
    return out.GetSize();
}

// Points of K numbers each (K 2: z is 0); an incomplete last one is left out.
template <int K, typename P, typename View>
int Points(View text, ZuArray<P>& out)
{
    using Value = decltype(P::x);
    Value v[3] = {};
    int k = 0;
    ForEachPart(text, [&](View part) {
        if constexpr (std::is_floating_point_v<Value>)
            v[k++] = Num(part);
        else
            v[k++] = Int(part);
        if (k == K) {
            out.Add(P(v[0], v[1], v[2]));
            k = 0;
        }
        return true;
    });
    return out.GetSize();
}

// A part of digits, a point and digits after an optional sign (how the
// engine writes fractions), read as the general conversion reads it: the
// digits by from_chars, the sign applied after. False for any other part,
// and for one out of range, whose value the general conversion settles.
bool Decimal(const char* start, const char* digits, const char* end, const char** next, double* out)
{
    const char* q = digits;
    while (q < end && static_cast<unsigned>(*q - '0') < 10) ++q;
    if (q == digits || q == end || *q != '.') return false;
    const char* const point = q++;
    while (q < end && static_cast<unsigned>(*q - '0') < 10) ++q;
    if (q == point + 1 || (q < end && !IsSeparator(Unit(*q)))) return false;
    double v = 0;
    const auto r = std::from_chars(digits, q, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != q) return false;
    *out = *start == '-' ? -1.0 * v : v;
    *next = q;
    return true;
}

// The same for floating-point values over Latin-1 bytes, in one pass: a
// whole number (the most of a layer's millions) is made as it is scanned,
// as WholeNumber makes it; any other part goes to Num.
template <int K, typename P>
int PointsLatin1(QByteArrayView text, ZuArray<P>& out)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    double v[3] = {};
    int k = 0;
    // Gathered here and given to the array at once: an array grows by
    // copies, each point's own append costing as much as reading it.
    thread_local std::vector<P> points;
    points.clear();
    while (p < end) {
        while (p < end && IsSeparator(Unit(*p))) ++p;
        if (p == end) break;
        const char* const start = p;
        const char* q = p + (*p == '-' || *p == '+' ? 1 : 0);
        const char* const digits = q;
        int64_t whole = 0;
        for (; q < end && q - digits <= 15 && static_cast<unsigned>(*q - '0') < 10; ++q)
            whole = whole * 10 + (*q - '0');
        if (q > digits && q - digits <= 15 && (q == end || IsSeparator(Unit(*q)))) {
            v[k++] = *start == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
            p = q;
        } else if (double d = 0; Decimal(start, digits, end, &q, &d)) {
            v[k++] = d;
            p = q;
        } else {
            while (p < end && !IsSeparator(Unit(*p))) ++p;
            v[k++] = Num(QByteArrayView(start, p - start));
        }
        if (k == K) {
            points.emplace_back(v[0], v[1], v[2]);
            k = 0;
        }
    }
    const int base = out.GetSize();
    if (!points.empty() && out.SetSize(base + static_cast<int>(points.size())))
        std::copy(points.begin(), points.end(), out.GetData() + base);
    // A rare long list gives its room back rather than hold it for good.
    if (points.capacity() > 65536) std::vector<P>().swap(points);
    return out.GetSize();
}

template <int K, typename P, typename View>
int PointList(View text, ZuArray<P>& out)
{
    if constexpr (std::is_same_v<View, QByteArrayView> && std::is_floating_point_v<decltype(P::x)>)
        return PointsLatin1<K>(text, out);
    else
        return Points<K>(text, out);
}

const ZuXmlNode* FirstText(const ZuXmlElement* element)
{
    if (!element) return nullptr;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* child = element->GetChild(i);
        if (child->GetObjectType() == ZUXML_TEXT || child->GetObjectType() == ZUXML_CDATA) return child;
    }
    return nullptr;
}

// parse(text) on the characters of the element's first text or CDATA child
// (an empty text without one), as Latin-1 bytes where the node holds them so.
template <typename Parse>
auto WithText(const ZuXmlElement* element, Parse parse)
{
    const ZuXmlNode* text = FirstText(element);
    QByteArrayView latin1;
    if (text && text->GetLatin1(&latin1)) return parse(latin1);
    const QString wide = text ? text->GetName() : QString();
    return parse(QStringView(wide));
}

// parse(text) on a string attribute's value, as Latin-1 bytes where the
// node holds them so; `otherwise` for a missing or integer attribute.
template <typename Parse, typename Result>
Result WithValue(const ZuXmlAttribute* attr, Parse parse, Result otherwise)
{
    if (!attr || attr->GetType() != ZuXmlAttribute::kString) return otherwise;
    QByteArrayView latin1;
    if (attr->GetLatin1(&latin1)) return parse(latin1);
    const QString wide = attr->GetStringValue();
    return parse(QStringView(wide));
}

// Values that the colour and string-list readers parse: the string of a
// string attribute.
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
    const ZuXmlNode* text = FirstText(element);
    return text ? text->GetName() : QString();
}

int ParseInt3(QStringView text, int* a, int* b, int* c) { return Int3(text, a, b, c); }
int ParsePoint(QStringView text, _FPOINT* point) { return Point(text, point); }
int ParsePoint2(QStringView text, double* x, double* y) { return Point2(text, x, y); }
void ParseRect(QStringView text, FRect* rect) { Rect(text, rect); }
void ParseRotRect(QStringView text, ZuRotRect* rect) { RotRect(text, rect); }
int ParseIntList(QStringView text, ZuArray<int>& out) { return IntList(text, out); }
int ParseDoubleList(QStringView text, ZuArray<double>& out) { return DoubleList(text, out); }
int ParsePoints2(QStringView text, ZuArray<_FPOINT>& out) { return Points<2>(text, out); }
int ParsePoints3(QStringView text, ZuArray<_FPOINT>& out) { return Points<3>(text, out); }
int ParseLPoints2(QStringView text, ZuArray<_LPOINT>& out) { return Points<2>(text, out); }
int ParseLPoints3(QStringView text, ZuArray<_LPOINT>& out) { return Points<3>(text, out); }

bool ElementLatin1(const ZuXmlElement* element, QByteArrayView* out)
{
    const ZuXmlNode* text = FirstText(element);
    if (!text) {
        *out = QByteArrayView();
        return true;
    }
    // A CR is either a line end that reads as LF or one of the text's own.
    return text->GetLatin1(out) && !out->contains('\r');
}

double ParseDouble(QByteArrayView text) { return Num(text); }

QString ElementString(const ZuXmlElement* element) { return ElementText(element); }
double ElementDouble(const ZuXmlElement* element)
{
    return WithText(element, [](auto text) { return Num(text); });
}
int ElementInt(const ZuXmlElement* element)
{
    return WithText(element, [](auto text) { return Int(text); });
}
int ElementInt3(const ZuXmlElement* element, int* a, int* b, int* c)
{
    return WithText(element, [&](auto text) { return Int3(text, a, b, c); });
}
int ElementPoint(const ZuXmlElement* element, _FPOINT* point)
{
    return WithText(element, [&](auto text) { return Point(text, point); });
}
COLORREF ElementColor(const ZuXmlElement* element) { return ParseColorRGBA(ElementText(element)); }
void ElementRect(const ZuXmlElement* element, FRect* rect)
{
    WithText(element, [&](auto text) { Rect(text, rect); });
}
int ElementIntArray(const ZuXmlElement* element, ZuArray<int>& out)
{
    return WithText(element, [&](auto text) { return IntList(text, out); });
}
int ElementPoints2(const ZuXmlElement* element, ZuArray<_FPOINT>& out)
{
    return WithText(element, [&](auto text) { return PointList<2>(text, out); });
}
int ElementPoints3(const ZuXmlElement* element, ZuArray<_FPOINT>& out)
{
    return WithText(element, [&](auto text) { return PointList<3>(text, out); });
}
int ElementLPoints(const ZuXmlElement* element, ZuArray<_LPOINT>& out)
{
    return WithText(element, [&](auto text) { return Points<2>(text, out); });
}
int ElementLPoints3(const ZuXmlElement* element, ZuArray<_LPOINT>& out)
{
    return WithText(element, [&](auto text) { return Points<3>(text, out); });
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
    if (attr && attr->GetType() == ZuXmlAttribute::kInteger) return attr->GetIntValue();
    return WithValue(
        attr, [](auto text) { return Int(text); }, 0);
}

double AttrDouble(const ZuXmlAttribute* attr)
{
    if (attr && attr->GetType() == ZuXmlAttribute::kInteger) return attr->GetIntValue();
    return WithValue(
        attr, [](auto text) { return Num(text); }, 0.0);
}

int64_t AttrIntText(const ZuXmlAttribute* attr)
{
    return attr ? CrtParse::ToInt64Dec(QStringView(AttrText(attr))) : 0;
}

int AttrInt3(const ZuXmlAttribute* attr, int* a, int* b, int* c)
{
    return WithValue(
        attr, [&](auto text) { return Int3(text, a, b, c); }, 0);
}

int AttrPoint(const ZuXmlAttribute* attr, _FPOINT* point)
{
    return WithValue(
        attr, [&](auto text) { return Point(text, point); }, 0);
}

int AttrPoint2(const ZuXmlAttribute* attr, double* x, double* y)
{
    return WithValue(
        attr, [&](auto text) { return Point2(text, x, y); }, 0);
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
    const auto read = [rect](auto text) {
        Rect(text, rect);
        return true;
    };
    if (!WithValue(attr, read, false)) *rect = FRect(0, 0, 0, 0);
}

void AttrRotRect(const ZuXmlAttribute* attr, ZuRotRect* rect)
{
    const auto read = [rect](auto text) {
        RotRect(text, rect);
        return true;
    };
    if (!WithValue(attr, read, false)) rect->Set(0, 0, 0, 0);
}

int AttrIntArray(const ZuXmlAttribute* attr, ZuArray<int>& out)
{
    if (attr && attr->GetType() == ZuXmlAttribute::kInteger) {
        out.Add(attr->GetIntValue());
        return 1;
    }
    return WithValue(
        attr, [&](auto text) { return IntList(text, out); }, 0);
}

int AttrPoints2(const ZuXmlAttribute* attr, ZuArray<_FPOINT>& out)
{
    return WithValue(
        attr, [&](auto text) { return PointList<2>(text, out); }, 0);
}

int AttrStringList(const ZuXmlAttribute* attr, QStringList& out)
{
    QString s;
    return StringValue(attr, &s) ? ParseStringList(s, out) : 0;
}

}  // namespace ZuXml
