#pragma once
// printf-style formatting as the Windows C runtime does it, with no locale
// (the decimal point is always '.').
//
// Conversions: d i u o x X c C s S f F e E g G a A p %, flags "-+ 0#", width
// and precision (digits or '*'), size prefixes h hh l ll L I I32 I64 j z t w.
// Sizes follow the Windows data model: plain and 'l' integers are 32 bits,
// "ll" and "I64" 64 bits, 'I' (pointer size) 64 bits. The value is cut to
// that size before it is printed, as the runtime reading it from the stack
// would do. %n is not supported and prints nothing.
//
// In the wide form (`TextFormat`) %s and %c take wide text and %S, %hs and
// %C narrow text (decoded from the system code page); in the narrow form
// (`TextFormat8`) it is the other way round. A null text prints "(null)".
// Arguments are typed (`FormatArg`), so a mismatched argument is converted,
// never read as garbage: an integer given to %f prints as a double, a text
// given to %d prints 0.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

class FormatArg {
public:
    enum class Kind { Int, UInt, Double, WideText, NarrowText, Pointer };

    FormatArg(bool v) : m_kind(Kind::Int), m_i(v ? 1 : 0) {}
    FormatArg(char v) : m_kind(Kind::Int), m_i(static_cast<signed char>(v)) {}
    FormatArg(char16_t v) : m_kind(Kind::UInt), m_u(v) {}
    FormatArg(QChar v) : m_kind(Kind::UInt), m_u(v.unicode()) {}
    FormatArg(signed char v) : m_kind(Kind::Int), m_i(v) {}
    FormatArg(unsigned char v) : m_kind(Kind::UInt), m_u(v) {}
    FormatArg(short v) : m_kind(Kind::Int), m_i(v) {}
    FormatArg(unsigned short v) : m_kind(Kind::UInt), m_u(v) {}
    FormatArg(int v) : m_kind(Kind::Int), m_i(v) {}
    FormatArg(unsigned v) : m_kind(Kind::UInt), m_u(v) {}
    FormatArg(long v) : m_kind(Kind::Int), m_i(v) {}
    FormatArg(unsigned long v) : m_kind(Kind::UInt), m_u(v) {}
    FormatArg(long long v) : m_kind(Kind::Int), m_i(v) {}
    FormatArg(unsigned long long v) : m_kind(Kind::UInt), m_u(v) {}
    FormatArg(float v) : m_kind(Kind::Double), m_d(v) {}
    FormatArg(double v) : m_kind(Kind::Double), m_d(v) {}
    FormatArg(long double v) : m_kind(Kind::Double), m_d(static_cast<double>(v)) {}
    FormatArg(const QString& v) : m_kind(Kind::WideText), m_wide(v) {}
    FormatArg(QStringView v) : m_kind(Kind::WideText), m_wide(v.toString()) {}
    FormatArg(QLatin1String v) : m_kind(Kind::WideText), m_wide(v) {}
    FormatArg(const char16_t* v)
        : m_kind(Kind::WideText), m_wide(v ? QString::fromUtf16(v) : QString()), m_null(v == nullptr)
    {
    }
    FormatArg(const QByteArray& v) : m_kind(Kind::NarrowText), m_narrow(v) {}
    FormatArg(const char* v) : m_kind(Kind::NarrowText), m_narrow(v), m_null(v == nullptr) {}
    FormatArg(std::nullptr_t) : m_kind(Kind::Pointer), m_null(true) {}
    template <typename T>
    FormatArg(T* p) requires(!std::is_same_v<std::remove_cv_t<T>, char> &&
                             !std::is_same_v<std::remove_cv_t<T>, char16_t>)
        : m_kind(Kind::Pointer), m_u(reinterpret_cast<uintptr_t>(p)), m_null(p == nullptr)
    {
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_null; }
    int64_t asInt() const;
    uint64_t asUInt() const { return static_cast<uint64_t>(asInt()); }
    double asDouble() const;
    const QString& wide() const { return m_wide; }
    const QByteArray& narrow() const { return m_narrow; }

private:
    Kind m_kind;
    int64_t m_i = 0;
    uint64_t m_u = 0;
    double m_d = 0;
    QString m_wide;
    QByteArray m_narrow;
    bool m_null = false;
};

QString TextFormatV(QStringView format, std::span<const FormatArg> args);
QByteArray TextFormat8V(const char* format, std::span<const FormatArg> args);

// swprintf: wide format, wide result.
template <typename... Args>
QString TextFormat(QStringView format, const Args&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return TextFormatV(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

// sprintf: narrow format, narrow result (texts in the system code page).
template <typename... Args>
QByteArray TextFormat8(const char* format, const Args&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return TextFormat8V(format, std::span<const FormatArg>(list, sizeof...(Args)));
}
