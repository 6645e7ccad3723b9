#include "engine/base/qem_record.h"

#include <cmath>
#include <cstring>

#include "platform/core/crt_format.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

int Width(QemStore kind)
{
    switch (kind) {
        case QemStore::I8:
        case QemStore::U8:
            return 1;
        case QemStore::I16:
        case QemStore::U16:
        case QemStore::Text16:
            return 2;
        case QemStore::I32:
        case QemStore::U32:
        case QemStore::F32:
            return 4;
        case QemStore::I64:
        case QemStore::U64:
        case QemStore::F64:
            return 8;
        default:
            return 0;
    }
}

bool IsReal(QemStore kind) { return kind == QemStore::F32 || kind == QemStore::F64; }

// A value between the member and the stored form.
struct Number {
    bool real = false;
    int64_t i = 0;
    double d = 0;
    int64_t Int() const
    {
        if (!real) return i;
        // Out of range or not a number: clamped, never undefined.
        if (std::isnan(d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    double Real() const { return real ? d : static_cast<double>(i); }
};

Number FromDouble(double d) { return {true, 0, d}; }
Number FromInt(int64_t i) { return {false, i, 0}; }

uint64_t LoadBits(const uint8_t* p, int width)
{
    uint64_t v = 0;
    for (int k = width - 1; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}
void StoreBits(uint8_t* p, uint64_t v, int width)
{
    for (int k = 0; k < width; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// The value of stored bits of the given kind. Members are copied to and
// from these bits as host memory: the host is little-endian (checked in
// qem_sections.cpp).
Number Decode(QemStore kind, uint64_t bits)
{
    switch (kind) {
        case QemStore::I8:
            return FromInt(static_cast<int8_t>(bits));
        case QemStore::I16:
            return FromInt(static_cast<int16_t>(bits));
        case QemStore::I32:
            return FromInt(static_cast<int32_t>(bits));
        case QemStore::I64:
            return FromInt(static_cast<int64_t>(bits));
        case QemStore::F32: {
            const auto u = static_cast<uint32_t>(bits);
            float f;
            std::memcpy(&f, &u, 4);
            return FromDouble(f);
        }
        case QemStore::F64: {
            double d;
            std::memcpy(&d, &bits, 8);
            return FromDouble(d);
        }
        default:  // unsigned kinds and text units
            return FromInt(static_cast<int64_t>(bits));
    }
}

uint64_t Encode(QemStore kind, const Number& n)
{
    switch (kind) {
        case QemStore::F32: {
            const float f = static_cast<float>(n.Real());
            uint32_t u;
            std::memcpy(&u, &f, 4);
            return u;
        }
        case QemStore::F64: {
            const double d = n.Real();
            uint64_t u;
            std::memcpy(&u, &d, 8);
            return u;
        }
        default:
            return static_cast<uint64_t>(n.Int());
    }
}

// Element `k` of the field's member in `record`.
uint8_t* Element(const QemField& f, void* record, int k)
{
    return static_cast<uint8_t*>(f.at(record)) + static_cast<ptrdiff_t>(k) * Width(f.member);
}

Number GetMember(const QemField& f, void* record, int k)
{
    if (f.member == QemStore::Custom) return FromInt(f.getCustom(f.at(record)));
    uint64_t bits = 0;
    std::memcpy(&bits, Element(f, record, k), static_cast<size_t>(Width(f.member)));
    return Decode(f.member, bits);
}

void SetMember(const QemField& f, void* record, int k, const Number& n)
{
    if (f.member == QemStore::Custom) {
        f.setCustom(f.at(record), n.Int());
        return;
    }
    Number value = n;
    if (n.real && !IsReal(f.member)) {
        // A real for an integer member: clamped to the member's range.
        const int width = Width(f.member);
        const bool isSigned = f.member == QemStore::I8 || f.member == QemStore::I16 ||
                              f.member == QemStore::I32 || f.member == QemStore::I64;
        const double top = isSigned ? std::ldexp(1.0, 8 * width - 1) : std::ldexp(1.0, 8 * width);
        const double bottom = isSigned ? -top : 0.0;
        if (std::isnan(n.d))
            value = FromInt(0);
        else if (n.d <= bottom)
            value = FromInt(width == 8 && isSigned ? INT64_MIN : static_cast<int64_t>(bottom));
        else if (n.d >= top)
            value = FromInt(width == 8 ? (isSigned ? INT64_MAX : -1) : static_cast<int64_t>(top) - 1);
    }
    const uint64_t bits = Encode(f.member, value);
    std::memcpy(Element(f, record, k), &bits, static_cast<size_t>(Width(f.member)));
}

void StoreField(const QemField& f, const void* constRecord, uint8_t* out)
{
    // The record is only read; the accessors are shared with the readers.
    void* record = const_cast<void*>(constRecord);
    uint8_t* p = out + f.offset;
    switch (f.store) {
        case QemStore::Part:
            QemStoreFields(*f.layout, record, p);
            return;
        case QemStore::Record:
            QemStoreFields(*f.layout, f.at(record), p);
            return;
        case QemStore::Text16: {
            const auto* text = static_cast<const char16_t*>(f.at(record));
            int k = 0;
            for (; k < f.units - 1 && k < f.elements && text[k] != 0; ++k) StoreBits(p + 2 * k, text[k], 2);
            for (; k < f.units; ++k) StoreBits(p + 2 * k, 0, 2);
            return;
        }
        default:
            break;
    }
    const int width = Width(f.store);
    for (int k = 0; k < f.units; ++k) {
        uint8_t* q = p + k * width;
        if (f.store == f.member) {
            // Same kind: the bits as they are (a NaN keeps its payload).
            uint64_t bits = 0;
            std::memcpy(&bits, Element(f, record, k), static_cast<size_t>(width));
            StoreBits(q, bits, width);
        } else {
            StoreBits(q, Encode(f.store, GetMember(f, record, k)), width);
        }
    }
}

void DefaultField(const QemField& f, void* record)
{
    switch (f.member) {
        case QemStore::Part:
            QemDefaultFields(*f.layout, record);
            return;
        case QemStore::Record:
            QemDefaultFields(*f.layout, f.at(record));
            return;
        case QemStore::Text16:
            std::memset(f.at(record), 0, sizeof(char16_t) * static_cast<size_t>(f.elements));
            return;
        default:
            for (int k = 0; k < f.elements; ++k) SetMember(f, record, k, FromDouble(f.def));
    }
}

void LoadField(const QemField& f, const uint8_t* p, void* record, int version)
{
    switch (f.store) {
        case QemStore::Part:
            QemLoadFields(*f.layout, p, f.layout->size, record, version);
            return;
        case QemStore::Record:
            QemLoadFields(*f.layout, p, f.layout->size, f.at(record), version);
            return;
        case QemStore::Text16: {
            auto* text = static_cast<char16_t*>(f.at(record));
            std::memset(text, 0, sizeof(char16_t) * static_cast<size_t>(f.elements));
            const int room = std::min(f.raw ? f.units : f.units - 1, f.elements);
            for (int k = 0; k < room; ++k) {
                const auto c = static_cast<char16_t>(LoadBits(p + 2 * k, 2));
                if (c == 0 && !f.raw) break;
                text[k] = c;
            }
            return;
        }
        default:
            break;
    }
    const int width = Width(f.store);
    for (int k = 0; k < f.units; ++k) {
        const uint64_t bits = LoadBits(p + k * width, width);
        if (f.store == f.member)
            std::memcpy(Element(f, record, k), &bits, static_cast<size_t>(width));
        else
            SetMember(f, record, k, Decode(f.store, bits));
    }
}

// --- XML ---

bool SameName(QStringView a, const char* b, qsizetype n)
{
    return a.compare(QLatin1String(b, n), Qt::CaseInsensitive) == 0;
}

// The first field of the layout or its parts for which `match(name)` holds.
template <class Match>
const QemField* Find(const QemLayoutBase& layout, const Match& match)
{
    for (int32_t i = 0; i < layout.count; ++i) {
        const QemField& f = layout.fields[i];
        if (f.store == QemStore::Part) {
            if (const QemField* inner = Find(*f.layout, match)) return inner;
        } else if (f.name && match(f.name)) {
            return &f;
        }
    }
    return nullptr;
}

QemXml FormOf(const QemField& f)
{
    if (f.xml != QemXml::Auto) return f.xml;
    if (f.member == QemStore::Text16) return QemXml::Text;
    if (f.member == QemStore::F32) return QemXml::Float;
    if (f.member == QemStore::F64) return QemXml::Double;
    return QemXml::Int;
}

QString TextOf(const QemField& f, void* record)
{
    const auto* text = static_cast<const char16_t*>(f.at(record));
    int n = 0;
    while (n < f.elements && text[n] != 0) ++n;
    return QString::fromUtf16(text, n);
}

QString FormatValue(const QemField& f, void* record)
{
    switch (FormOf(f)) {
        case QemXml::Text:
            return ZuXml::Escape(TextOf(f, record), true);
        case QemXml::Colour:
            return ZuXml::FormatColor(static_cast<COLORREF>(GetMember(f, record, 0).Int()));
        case QemXml::Fixed2:
            return TextFormat(u"%.2f", GetMember(f, record, 0).Real());
        case QemXml::Float:
            return ZuXml::FormatFloat(static_cast<float>(GetMember(f, record, 0).Real()));
        case QemXml::Double:
            return ZuXml::FormatDouble(GetMember(f, record, 0).Real());
        case QemXml::Point: {
            const QemField* xy = f.layout->fields;
            void* point = f.at(record);
            return ZuXml::FormatDouble(GetMember(xy[0], point, 0).Real()) + u',' +
                   ZuXml::FormatDouble(GetMember(xy[1], point, 0).Real());
        }
        default:
            return QString::number(GetMember(f, record, 0).Int());
    }
}

void ReadValue(const QemField& f, void* record, const ZuXmlAttribute* a)
{
    switch (FormOf(f)) {
        case QemXml::Text: {
            const QString text = ZuXml::AttrString(a);
            auto* units = static_cast<char16_t*>(f.at(record));
            std::memset(units, 0, sizeof(char16_t) * static_cast<size_t>(f.elements));
            qsizetype n = std::min<qsizetype>(text.size(), f.elements - 1);
            // A high surrogate whose partner does not fit would leave a broken character.
            if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
            std::memcpy(units, text.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
            return;
        }
        case QemXml::Colour: {
            int r = 0, g = 0, b = 0;
            ZuXml::AttrInt3(a, &r, &g, &b);
            SetMember(f, record, 0, FromInt((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)));
            return;
        }
        case QemXml::Fixed2:
        case QemXml::Float:
        case QemXml::Double:
            SetMember(f, record, 0, FromDouble(ZuXml::AttrDouble(a)));
            return;
        case QemXml::Point: {
            double x = 0, y = 0;
            ZuXml::AttrPoint2(a, &x, &y);
            const QemField* xy = f.layout->fields;
            SetMember(xy[0], f.at(record), 0, FromDouble(x));
            SetMember(xy[1], f.at(record), 0, FromDouble(y));
            return;
        }
        default:
            SetMember(f, record, 0, FromInt(ZuXml::AttrInt(a)));
    }
}

// Calls `each(word, length)` for the blank-separated words of `list`.
template <class F>
void Words(const char* list, F&& each)
{
    for (const char* p = list; p && *p;) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        if (p > start) each(start, static_cast<qsizetype>(p - start));
    }
}

// Position of `name` among the words of the lists, or -1.
int PositionIn(std::initializer_list<const char*> lists, QStringView name)
{
    int position = 0, found = -1;
    for (const char* list : lists)
        Words(list, [&](const char* word, qsizetype n) {
            if (found < 0 && SameName(name, word, n)) found = position;
            ++position;
        });
    return found;
}

}  // namespace

int64_t QemStoredSize(const QemField& f)
{
    if (f.store == QemStore::Part || f.store == QemStore::Record) return f.layout->size;
    return int64_t{Width(f.store)} * f.units;
}

void QemStoreFields(const QemLayoutBase& layout, const void* record, uint8_t* out)
{
    for (int32_t i = 0; i < layout.count; ++i)
        if (layout.fields[i].offset >= 0) StoreField(layout.fields[i], record, out);
}

void QemLoadFields(const QemLayoutBase& layout, const uint8_t* in, int64_t size, void* record, int version)
{
    for (int32_t i = 0; i < layout.count; ++i) {
        const QemField& f = layout.fields[i];
        if (f.offset < 0) continue;
        if (f.since > version || f.offset + QemStoredSize(f) > size)
            DefaultField(f, record);
        else
            LoadField(f, in + f.offset, record, version);
    }
}

void QemDefaultFields(const QemLayoutBase& layout, void* record)
{
    for (int32_t i = 0; i < layout.count; ++i) DefaultField(layout.fields[i], record);
}

QString QemXmlAttributesOf(const QemLayoutBase& layout, const void* constRecord, const char* names)
{
    void* record = const_cast<void*>(constRecord);  // read only
    QString out;
    Words(names, [&](const char* word, qsizetype n) {
        const QemField* f = Find(layout, [&](const char* name) {
            return std::strncmp(name, word, static_cast<size_t>(n)) == 0 && name[n] == 0;
        });
        if (!f) return;
        out += u' ';
        out += QLatin1String(f->name);
        out += u"=\"";
        out += FormatValue(*f, record);
        out += u'"';
    });
    return out;
}

uint64_t QemReadXmlOf(const QemLayoutBase& layout, const ZuXmlElement* element, void* record,
                      std::initializer_list<const char*> names,
                      const std::function<void(const ZuXmlAttribute*)>& other)
{
    uint64_t read = 0;
    for (int i = 0; element && i < element->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = element->GetAttribute(i);
        const int position = PositionIn(names, a->GetName());
        const QString& name = a->GetName();
        const QemField* f = position < 0 ? nullptr : Find(layout, [&](const char* field) {
            return SameName(name, field, static_cast<qsizetype>(std::strlen(field)));
        });
        if (f && f->store != QemStore::Part) {
            ReadValue(*f, record, a);
            if (position < 64) read |= uint64_t{1} << position;
        } else if (other) {
            other(a);
        }
    }
    return read;
}
