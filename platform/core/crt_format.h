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

    FormatArg(bool v) : kind_(Kind::Int), i_(v ? 1 : 0) {}
    FormatArg(char v) : kind_(Kind::Int), i_(static_cast<signed char>(v)) {}
    FormatArg(char16_t v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(QChar v) : kind_(Kind::UInt), u_(v.unicode()) {}
    FormatArg(signed char v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned char v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(short v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned short v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(int v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(long v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(long long v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(float v) : kind_(Kind::Double), d_(v) {}
    FormatArg(double v) : kind_(Kind::Double), d_(v) {}
    FormatArg(long double v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}
    FormatArg(const QString& v) : kind_(Kind::WideText), wide_(v) {}
    FormatArg(QStringView v) : kind_(Kind::WideText), wide_(v.toString()) {}
    FormatArg(QLatin1String v) : kind_(Kind::WideText), wide_(v) {}
    FormatArg(const char16_t* v)
        : kind_(Kind::WideText), wide_(v ? QString::fromUtf16(v) : QString()), null_(v == nullptr)
    {
    }
    FormatArg(const QByteArray& v) : kind_(Kind::NarrowText), narrow_(v) {}
    FormatArg(const char* v) : kind_(Kind::NarrowText), narrow_(v), null_(v == nullptr) {}
    FormatArg(std::nullptr_t) : kind_(Kind::Pointer), null_(true) {}
    template <typename T>
    FormatArg(T* p) requires(!std::is_same_v<std::remove_cv_t<T>, char> &&
                             !std::is_same_v<std::remove_cv_t<T>, char16_t>)
        : kind_(Kind::Pointer), u_(reinterpret_cast<uintptr_t>(p)), null_(p == nullptr)
    {
    }

    Kind kind() const { return kind_; }
    bool isNull() const { return null_; }
    int64_t asInt() const;
    uint64_t asUInt() const { return static_cast<uint64_t>(asInt()); }
    double asDouble() const;
    const QString& wide() const { return wide_; }
    const QByteArray& narrow() const { return narrow_; }

private:
    Kind kind_;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0;
    QString wide_;
    QByteArray narrow_;
    bool null_ = false;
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
