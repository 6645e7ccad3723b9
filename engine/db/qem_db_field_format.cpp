// The display and plain texts of values. Numbers never pass through the
// user's locale: printf-style conversions here run on ASCII formats and
// the "C" conventions of QString::asprintf.

#include <cmath>
#include <cstring>

#include "engine/base/qem_print_blocks.h"
#include "engine/db/calc/ole_date.h"
#include "engine/db/qem_db_field.h"
#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_str_number.h"

namespace {

constexpr int kDisplayBuffer = 8192;
constexpr int kPlainBuffer = 2560;

template <class T>
T Load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void CopyOut(const QString& text, char16_t* out, int size)
{
    if (!out || size < 1) return;
    const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(out, text.utf16(), static_cast<size_t>(n) * 2);
    out[n] = 0;
}

QString Cut(QString text, int room)
{
    if (text.size() >= room) text.truncate(room - 1);
    return text;
}

// Head, the text right-aligned in `width` columns, tail.
QString Aligned(const QString& head, const QString& text, int width, const QString& tail)
{
    return head + text.rightJustified(std::max(width, 0), u' ') + tail;
}

// "%W.DE" with a leading zero of a three-digit exponent removed.
QString ExponentText(double r, int width, int decimals)
{
    QString s = QString::asprintf("%*.*E", std::clamp(width, 0, 512), std::clamp(decimals, 0, 100), r);
    if (s.size() >= 3 && s.at(s.size() - 3) == u'0' && s.size() >= 5 &&
        (s.at(s.size() - 4) == u'+' || s.at(s.size() - 4) == u'-'))
        s.remove(s.size() - 3, 1);
    return s;
}

QString FixedGrouped(double x, int decimals)
{
    char16_t buffer[512];
    ZuStr::FormatFixedBuf(buffer, 512, x, std::clamp(decimals, 0, 100));
    return QString::fromUtf16(buffer);
}

}  // namespace

void DbFraction::SetDouble(double x)
{
    numerator = static_cast<int32_t>(std::round(x * 1000.0));
    denominator = 1000;
}

void DbFraction::Set(int32_t n, int32_t d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    numerator = n;
    denominator = d;
}

QString QemDbField::DisplayText(const QemDbField* source, const void* value) const
{
    if (!value) return {};
    if (!source) source = this;
    const QString head = headHidden ? QString() : GetHead();
    const QString tail = tailHidden ? QString() : GetTail();
    const int32_t width = Disp1, decimals = std::clamp(Disp2, 0, 100);
    switch (source->Type) {
        case kFieldString:
        case kFieldNumeric: {
            QString text = QString::fromUtf16(static_cast<const char16_t*>(value));
            if (text.size() >= 16284) {
                if (replaceBlanks == 1) ReplaceBlanks(text, static_cast<char16_t>(replaceChar));
                return text;  // cut by the caller's room, without head or tail
            }
            if (text.isEmpty() && !showEmpty) return {};
            if (replaceBlanks == 1) ReplaceBlanks(text, static_cast<char16_t>(replaceChar));
            if (source->Type == kFieldString) return head + text + tail;
            return Aligned(head, text, width, tail);
        }
        case kFieldInteger:
        case kFieldIntegerZeroForward: {
            const int32_t v = Load<int32_t>(value);
            if ((blankMode == 1 && v == 0) || (blankMode == 2 && v == INT32_MIN)) return {};
            if (source->Type == kFieldIntegerZeroForward)
                return head + QString::number(v).rightJustified(std::max(width, 0), u'0') + tail;
            if (flags & kCurrency) return Aligned(head, FixedGrouped(v, 0), width, tail);
            return Aligned(head, QString::number(v), width, tail);
        }
        case kFieldInteger64: {
            const int64_t v = Load<int64_t>(value);
            if ((blankMode == 1 && v == 0) || (blankMode == 2 && v == INT64_MIN)) return {};
            if (flags & kCurrency) return Aligned(head, FixedGrouped(static_cast<double>(v), 0), width, tail);
            return Aligned(head, QString::number(v), width, tail);
        }
        case kFieldReal:
        case kFieldAlpha:
        case kFieldRotation: {
            const double v = Load<double>(value);
            const bool real = source->Type != kFieldRotation;
            double r;
            if (real)
                r = (ModeEx & 3) == 1   ? ZuGeom::FloorDigits(v, decimals)
                    : (ModeEx & 3) == 2 ? ZuGeom::CeilDigits(v, decimals)
                                        : ZuGeom::RoundDecimal(v);
            else {
                r = ZuGeom::RoundDecimal(v);
                if ((ModeEx & 3) == 1) r = ZuGeom::FloorDigits(r, decimals);
                if ((ModeEx & 3) == 2) r = ZuGeom::CeilDigits(r, decimals);
            }
            if ((blankMode == 1 && v == 0.0) || !std::isfinite(v)) return {};
            if (real && (flags & kCurrency)) return Aligned(head, FixedGrouped(r, decimals), width, tail);
            if ((flags & kExponent) || (real && (r > 1e20 || r < -1e20)))
                return Aligned(head, ExponentText(r, width, decimals), width, tail);
            if (flags & kHEX) return Aligned(head, ZuStr::FormatDmsString(r, decimals), width, tail);
            return Aligned(head, QString::asprintf("%.*f", decimals, r), width, tail);
        }
        case kFieldDegree: {
            double r = ZuGeom::RoundDecimal(Load<double>(value));
            if ((ModeEx & 3) == 1) r = ZuGeom::FloorDigits(r, decimals);
            if ((ModeEx & 3) == 2) r = ZuGeom::CeilDigits(r, decimals);
            return head + ZuStr::FormatDmsString(r, decimals) + tail;
        }
        case kFieldBool:
            return head + GetBoolLabel(this, Load<uint8_t>(value)) + tail;
        case kFieldFraction: {
            const auto n = Load<int32_t>(value);
            const auto d = Load<int32_t>(static_cast<const uint8_t*>(value) + 4);
            if (d <= 0) return {};
            return head + QString::number(n) + u'/' + QString::number(d) + tail;
        }
        case kFieldMask:
            return Load<uint8_t>(value) ? QStringLiteral("Mask On") : QStringLiteral("Mask Off");
        case kFieldTextAlign:
            return GetTextAlignName(Load<int8_t>(value));
        case kFieldDateTime: {
            QString text;
            OleDate::FormatToString(text, DateTimeType, DateTimeTypeEx, Load<double>(value));
            if (text.isEmpty() && !showEmpty) return {};
            return head + text + tail;
        }
        case kFieldEnum: {
            const int32_t v = Load<int32_t>(value);
            if (labels)
                for (const QemDbEnumLabel& l : *labels)
                    if (l.value == v) return head + SlotText(l.text) + tail;
            return {};
        }
        case kFieldArcArrow:
            return GetTypeName(source->Type) +
                   (Load<int32_t>(value) == 140 ? QString() : QStringLiteral("??"));
        case kFieldTextBox:
        case kFieldChart:
            return GetTypeName(source->Type) +
                   (Load<int32_t>(value) == 104 ? QString() : QStringLiteral("??"));
        case kFieldTextAttribB:
            return GetTypeName(source->Type) + (source->GetNoteDef() && !source->GetNoteDef()->bytes.isEmpty()
                                                    ? QString()
                                                    : QStringLiteral("??"));
        default:
            return {};
    }
}

void QemDbField::FormatDisplayText(const QemDbField* source, const void* value, char16_t* out, int size) const
{
    const int32_t type = (source ? source : this)->Type;
    if (value && (type == kFieldString || type == kFieldNumeric)) {
        // Texts that do not fit are cut without head and tail.
        const int32_t n =
            static_cast<int32_t>(std::char_traits<char16_t>::length(static_cast<const char16_t*>(value)));
        if (n >= size) {
            QString text = QString::fromUtf16(static_cast<const char16_t*>(value), std::max(size - 1, 0));
            if (replaceBlanks == 1) ReplaceBlanks(text, static_cast<char16_t>(replaceChar));
            CopyOut(text, out, size);
            return;
        }
        CopyOut(DisplayText(source, value), out, size);
        return;
    }
    CopyOut(Cut(DisplayText(source, value), kDisplayBuffer), out, size);
}

QString QemDbField::ValueText(const void* value) const
{
    if (!value) return {};
    switch (Type) {
        case kFieldString:
        case kFieldNumeric:
            return QString::fromUtf16(static_cast<const char16_t*>(value));
        case kFieldInteger:
        case kFieldEnum:
            return QString::number(Load<int32_t>(value));
        case kFieldIntegerZeroForward:
            return QString::asprintf("%0*d", std::clamp(Disp1, 0, 512), Load<int32_t>(value));
        case kFieldInteger64:
            return QString::number(Load<int64_t>(value));
        case kFieldReal:
        case kFieldAlpha:
        case kFieldRotation: {
            const double v = Load<double>(value);
            if (!std::isfinite(v)) return {};
            const int decimals = std::clamp(Disp2, 0, 100);
            if (flags & kCurrency) return FixedGrouped(v, decimals);
            if (flags & kExponent) {
                const int p = std::max(decimals, 15);
                return ExponentText(v, std::max(Disp1, p + 4), p);
            }
            if (flags & kHEX) return ZuStr::FormatDmsString(v, decimals);
            return ZuStr::FormatDouble(v, 15);
        }
        case kFieldBool:
        case kFieldMask:
        case kFieldTextAlign:
            return QString::number(Load<uint8_t>(value));
        case kFieldDegree:
            return ZuStr::FormatDmsString(Load<double>(value), 3);
        case kFieldFraction:
            return QString::number(Load<int32_t>(value)) + u'/' +
                   QString::number(Load<int32_t>(static_cast<const uint8_t*>(value) + 4));
        case kFieldDateTime: {
            QString text;
            return OleDate::FormatToString(text, DateTimeType, DateTimeTypeEx, Load<double>(value));
        }
        default:
            return {};
    }
}

void QemDbField::FormatValue(const void* value, char16_t* out, int size) const
{
    CopyOut(Cut(ValueText(value), kPlainBuffer), out, size);
}
