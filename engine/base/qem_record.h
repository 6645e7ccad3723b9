#pragma once
// One description per stored record: each field once, with its name (also
// its XML attribute name), the member it fills, its stored type, its offset
// in the binary form, the format version that added it and its default.
// Generic code reads and writes every form from that description: the
// little-endian binary form (QemWrite/QemRead), and the attributes of the
// XML form (QemXmlAttributes/QemReadXml). Layouts that share a run of
// fields include it as a part at their own offset; a member that is itself
// a record names that record's layout.
//
// The member type is deduced; the stored type defaults to it and may be
// narrower or wider (`As`), for instance an int64 length kept in 4 bytes.
// Arrays (C arrays and std::array) store element by element; a char16_t array is a text of at most
// `Units` - 1 code units and its NUL. A member of a class type that is not
// a record converts through QemCustomValue (see below).
//
// Example:
//
//     struct Mark { int32_t Id = 0; float Size = 1; COLORREF Color = 0; };
//     constexpr QemField kMarkFields[] = {
//         QemF<&Mark::Id>("Id", 0),
//         QemF<&Mark::Size>("Size", 4).Xml(QemXml::Fixed2).Default(1),
//         QemF<&Mark::Color>("Color", 8).Xml(QemXml::Colour).Since(2),
//     };
//     constexpr QemLayout<Mark> kMark{"Mark", 12, kMarkFields};
//
//     uint8_t bytes[12];
//     QemWrite(kMark, mark, bytes);            // all 12 bytes, gaps zero
//     QemRead(kMark, bytes, 12, mark, 1);      // version 1: Color := 0
//     writer->Printf(indent, u"<Mark%s/>", QemXmlAttributes(kMark, mark, "Id Size Color"));
//     QemReadXml(kMark, element, mark, {"Id Size Color"});
//
// Only what is irregular stays hand-written beside the call: words that
// several attributes OR into one member, child elements, values that
// depend on other fields.

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>

#include <QtCore/QString>

class ZuXmlAttribute;
class ZuXmlElement;

// Kinds of a member and of its stored form.
enum class QemStore : uint8_t {
    Auto,  // stored as the member is
    I8,
    U8,
    I16,
    U16,
    I32,
    U32,
    I64,
    U64,
    F32,
    F64,
    Text16,  // char16_t units
    Custom,  // member converts through QemCustomValue
    Record,  // member is a record with a layout of its own
    Part,    // a run of fields of the same record, shared by several layouts
};

// How the XML form writes a field (the readers follow from it).
enum class QemXml : uint8_t {
    Auto,    // integers "%d", float as Float, double as Double, texts as Text
    Int,     // decimal integer
    Fixed2,  // "%.2f"
    Float,   // shortest text that reads back as the same float
    Double,  // ZuXml::FormatDouble
    Colour,  // "r,g,b[,a]"; read back as r,g,b
    Text,    // escaped text; read cut to the room without splitting a pair
    Point,   // a record of two numbers as "x,y"
};

// A class-type member that stores as one number (for instance "data
// follows" flags): specialise with Get, Set and kStore.
template <class T>
struct QemCustomValue;

struct QemLayoutBase;

struct QemField {
    const char* name = nullptr;
    QemStore member = QemStore::Auto;
    QemStore store = QemStore::Auto;
    int32_t elements = 1;  // of the member array (1: a scalar)
    int32_t units = 1;     // stored of them (a text's room, NUL included)
    int32_t offset = -1;   // in the binary form; -1: not stored there
    int32_t since = 0;     // format version that added the field
    bool raw = false;      // text: read all units as stored, NULs included
    QemXml xml = QemXml::Auto;
    double def = 0;
    void* (*at)(void*) = nullptr;  // the member in a record; null for a part
    int64_t (*getCustom)(const void*) = nullptr;
    void (*setCustom)(void*, int64_t) = nullptr;
    const QemLayoutBase* layout = nullptr;  // Record and Part

private:
    // Defined before the builders that use it: clang refuses a constant
    // expression that calls a member template defined further down.
    template <class M, class V>
    constexpr QemField With(M QemField::*m, V v) const
    {
        QemField f = *this;
        f.*m = static_cast<M>(v);
        return f;
    }

public:
    constexpr QemField As(QemStore s) const { return With(&QemField::store, s); }
    constexpr QemField Units(int n) const { return With(&QemField::units, n); }
    constexpr QemField Since(int version) const { return With(&QemField::since, version); }
    constexpr QemField Default(double value) const { return With(&QemField::def, value); }
    constexpr QemField Xml(QemXml form) const { return With(&QemField::xml, form); }
    constexpr QemField Raw() const { return With(&QemField::raw, true); }
};

struct QemLayoutBase {
    const char* name;
    int32_t size;  // bytes of the binary form
    const QemField* fields;
    int32_t count;
};

// The layout of one stored form of record R.
template <class R>
struct QemLayout : QemLayoutBase {
    template <size_t N>
    constexpr QemLayout(const char* n, int32_t bytes, const QemField (&f)[N])
        : QemLayoutBase{n, bytes, f, static_cast<int32_t>(N)}
    {
    }
};

constexpr int kQemLatest = INT_MAX;

namespace QemRecordDetail {

template <class T>
struct Member;
template <class C, class T>
struct Member<T C::*> {
    using Class = C;
    using Type = T;
};

template <class T>
constexpr QemStore KindOf()
{
    if constexpr (std::is_same_v<T, char16_t>)
        return QemStore::Text16;
    else if constexpr (std::is_floating_point_v<T>)
        return sizeof(T) == 4 ? QemStore::F32 : QemStore::F64;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        constexpr bool s = std::is_signed_v<T>;
        if constexpr (sizeof(T) == 1) return s ? QemStore::I8 : QemStore::U8;
        if constexpr (sizeof(T) == 2) return s ? QemStore::I16 : QemStore::U16;
        if constexpr (sizeof(T) == 4) return s ? QemStore::I32 : QemStore::U32;
        return s ? QemStore::I64 : QemStore::U64;
    } else
        return QemStore::Custom;
}

// The element type and count of a member: C arrays (of any rank) and
// std::array store element by element.
template <class T>
struct Elements {
    using Type = std::remove_all_extents_t<T>;
    static constexpr int32_t kCount = static_cast<int32_t>(sizeof(T) / sizeof(Type));
};
template <class E, size_t N>
struct Elements<std::array<E, N>> {
    static_assert(sizeof(std::array<E, N>) == N * sizeof(E));
    using Type = E;
    static constexpr int32_t kCount = static_cast<int32_t>(N);
};

template <auto M>
void* At(void* record)
{
    return &(static_cast<typename Member<decltype(M)>::Class*>(record)->*M);
}

template <class T>
int64_t GetCustom(const void* member)
{
    return QemCustomValue<T>::Get(*static_cast<const T*>(member));
}
template <class T>
void SetCustom(void* member, int64_t value)
{
    QemCustomValue<T>::Set(*static_cast<T*>(member), value);
}

}  // namespace QemRecordDetail

// A field for member M at `offset` of the binary form.
template <auto M>
constexpr QemField QemF(const char* name, int offset)
{
    using T = typename QemRecordDetail::Member<decltype(M)>::Type;
    using E = typename QemRecordDetail::Elements<T>::Type;
    QemField f;
    f.name = name;
    f.offset = offset;
    f.at = &QemRecordDetail::At<M>;
    f.elements = f.units = QemRecordDetail::Elements<T>::kCount;
    f.member = QemRecordDetail::KindOf<E>();
    f.store = f.member;
    if constexpr (QemRecordDetail::KindOf<E>() == QemStore::Custom) {
        f.store = QemCustomValue<E>::kStore;
        f.getCustom = &QemRecordDetail::GetCustom<E>;
        f.setCustom = &QemRecordDetail::SetCustom<E>;
    }
    return f;
}

// A member that is a record stored by `layout` at `offset`.
template <auto M, class T>
constexpr QemField QemF(const char* name, int offset, const QemLayout<T>& layout)
{
    static_assert(std::is_same_v<typename QemRecordDetail::Member<decltype(M)>::Type, T>);
    QemField f;
    f.name = name;
    f.offset = offset;
    f.at = &QemRecordDetail::At<M>;
    f.member = f.store = QemStore::Record;
    f.layout = &layout;
    return f;
}

// The fields of `layout` (a run shared by several layouts of the same
// record) at `offset`.
template <class R>
constexpr QemField QemPart(const QemLayout<R>& layout, int offset)
{
    QemField f;
    f.name = layout.name;
    f.offset = offset;
    f.member = f.store = QemStore::Part;
    f.layout = &layout;
    return f;
}

// The bytes a field takes in the stored form.
int64_t QemStoredSize(const QemField& f);

// Untyped forms; the typed ones below are what callers use.
void QemStoreFields(const QemLayoutBase& layout, const void* record, uint8_t* out);
void QemLoadFields(const QemLayoutBase& layout, const uint8_t* in, int64_t size, void* record, int version);
void QemDefaultFields(const QemLayoutBase& layout, void* record);
QString QemXmlAttributesOf(const QemLayoutBase& layout, const void* record, const char* names);
uint64_t QemReadXmlOf(const QemLayoutBase& layout, const ZuXmlElement* element, void* record,
                      std::initializer_list<const char*> names,
                      const std::function<void(const ZuXmlAttribute*)>& other);

// The whole binary form (layout.size bytes; what no field covers is zero).
template <class R>
void QemWrite(const QemLayout<R>& layout, const R& record, uint8_t* out)
{
    for (int32_t i = 0; i < layout.size; ++i) out[i] = 0;
    QemStoreFields(layout, &record, out);
}

// Reads the fields of `size` stored bytes. A field that does not lie wholly
// inside them, or that `version` predates, takes its default. Members the
// layout does not name keep their values.
template <class R>
void QemRead(const QemLayout<R>& layout, const uint8_t* in, int64_t size, R& record, int version = kQemLatest)
{
    QemLoadFields(layout, in, size, &record, version);
}
template <class R>
void QemRead(const QemLayout<R>& layout, const uint8_t* in, R& record, int version = kQemLatest)
{
    QemLoadFields(layout, in, layout.size, &record, version);
}

// Every field of the layout at its default.
template <class R>
void QemDefaults(const QemLayout<R>& layout, R& record)
{
    QemDefaultFields(layout, &record);
}

// ` Name="value"` for each field named in `names` (blank-separated), in that
// order.
template <class R>
QString QemXmlAttributes(const QemLayout<R>& layout, const R& record, const char* names)
{
    return QemXmlAttributesOf(layout, &record, names);
}

// Reads the attributes named in `names` (compared without regard to case);
// every other attribute goes to `other` when given, in document order.
// Returns a mask of the names read: bit k for the k-th name of the lists.
template <class R>
uint64_t QemReadXml(const QemLayout<R>& layout, const ZuXmlElement* element, R& record,
                    std::initializer_list<const char*> names,
                    const std::function<void(const ZuXmlAttribute*)>& other = {})
{
    return QemReadXmlOf(layout, element, &record, names, other);
}
