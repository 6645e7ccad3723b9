/*
 * Moves values between dialog controls and typed variables, in the direction given by
 * m_bSaveAndValidate: false formats the variable into the control, true parses the control's text
 * back. ExchangeData builds one CDataExchange per pass and hands it to DoDataExchange, where the
 * ZuDdxText overloads do the work. The first failure is latched in that object, and exchanges
 * after it return at once. Overloads that can reject an entry parse into locals first, so a
 * rejected entry leaves the variable as it was.
 */
#include "util/ui/zu_ddx.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include <QtCore/QDateTime>
#include <QtWidgets/QWidget>

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "platform/core/guid_text.h"
#include "platform/core/time_values.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_decimal.h"
#include "util/core/zu_str_number.h"
#include "util/ui/zu_modal.h"

using TimeValues::DateTimeToFileTime;
using TimeValues::DateTimeToOleDate;
using TimeValues::FileTimeToDateTime;
using TimeValues::OleDateToDateTime;

namespace {

// Capacities include a terminator, so at most 255 or 511 characters of a control are read.
constexpr int kIntBuffer = 256;
constexpr int kRealBuffer = 512;
// OLE dates run from year 100 to 9999.
constexpr double kMinOleDate = -657434.0;
// The last day plus nearly a full day: 23:59:59 is the fraction 0.999988, so it still fits.
constexpr double kMaxOleDate = 2958465.999999;

// A missing control gives an empty string, the same as an empty field. Callers therefore check
// PrepareEditCtrl first, or a missing control would be parsed as an entry.
QString ControlText(CDataExchange* dx, int id, int capacity)
{
    QWidget* w = dx->PrepareEditCtrl(id);
    return w ? GetWidgetText(w).left(capacity - 1) : QString();
}

// The result can be ignored, because a missing control has already been recorded as a failure in
// dx.
bool Load(CDataExchange* dx, int id, const QString& text)
{
    QWidget* w = dx->PrepareEditCtrl(id);
    if (!w) return false;
    SetWidgetText(w, text);
    return true;
}

// Must come first in every exchange: after a failure, later controls are neither filled nor read,
// and no second warning appears.
bool Skip(CDataExchange* dx) { return !dx || dx->Failed(); }

// A signed minimum and an unsigned maximum together cover the limits of both int64_t and uint64_t.
QString RangeMessage(int64_t minimum, uint64_t maximum)
{
    return TextFormat(u"Please enter an integer between %I64d and %I64u.", minimum, maximum);
}

// The accepted range is that of T itself: for a BYTE, 300 is refused with a message naming 0 and
// 255, and the variable keeps its value.
template <typename T>
void ExchangeInteger(CDataExchange* dx, int id, T& value, const char16_t* format)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, id, TextFormat(format, value));
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    const QString text = ControlText(dx, id, kIntBuffer);
    const int64_t minimum = int64_t(std::numeric_limits<T>::min());
    const uint64_t maximum = uint64_t(std::numeric_limits<T>::max());
    int64_t s = 0;
    uint64_t u = 0;
    if (!ZuDdx::ParseInteger(text, minimum, maximum, s, u)) {
        dx->Fail(RangeMessage(minimum, maximum));
        return;
    }
    // Signed types need s, as u is 0 for negative entries. Unsigned types need u, as s stops at
    // the int64_t maximum.
    value = std::is_signed_v<T> ? T(s) : T(u);
}

template <typename T>
void ExchangeReal(CDataExchange* dx, int id, T& value, int precision)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, id, TextFormat(u"%.*g", precision, double(value)));
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    const QString text = ControlText(dx, id, kRealBuffer).trimmed();
    qsizetype end = 0;
    bool overflow = false;
    const double d = CrtParse::ToDouble(QStringView(text), &end, &overflow);
    // Checked before the cast, since converting a double beyond T's range is undefined. For a
    // float, 1e39 fits a double but is refused here.
    if (overflow || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<T>::max())) {
        dx->Fail(QStringLiteral("Please enter a number."));
        return;
    }
    // end is 0 when no number was found, so an empty field is stored as 0. Text after a number is
    // not looked at.
    value = T(end > 0 ? d : 0.0);
}

}  // namespace

// --- the exchange object ---

QWidget* CDataExchange::PrepareEditCtrl(int id)
{
    // Remembered before the lookup, so that a later Fail can name and focus this control.
    lastId_ = id;
    QWidget* w = GetDlgItem(m_pDlgWnd, id);
    // A missing control counts as a failure by itself, without a message. An earlier failure keeps
    // its id.
    if (!w && !failed_) {
        failed_ = true;
        failedId_ = id;
    }
    return w;
}

void CDataExchange::Fail(const QString& message)
{
    // Only the first failure is reported; later ones must not replace its id or move the focus.
    if (failed_) return;
    failed_ = true;
    failedId_ = lastId_;
    if (!message.isEmpty()) ZuShowWarning(m_pDlgWnd, message);
    // Looked up again after the warning, so a control that has gone by then is skipped.
    if (QWidget* w = GetDlgItem(m_pDlgWnd, lastId_)) w->setFocus();
}

BOOL ZuDdxHost::ExchangeData(QWidget* window, BOOL save)
{
    // A fresh object per pass, so a failure does not carry over to the next exchange.
    CDataExchange dx(window, save);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

// --- texts ---

bool ZuDdx::ParseInteger(const QString& text, int64_t minimum, uint64_t maximum, int64_t& value,
                         uint64_t& unsignedValue)
{
    // Reads blanks, one sign and digits, then stops at the first other character: "12abc" gives
    // 12, and an empty text gives 0. Out of range entries return false with the outputs set to the
    // nearest bound: 300 in 0..255 gives 255, and -5 gives 0.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // The magnitude, saturated above every range.
    uint64_t magnitude = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const uint64_t digit = uint64_t(text[i].unicode() - u'0');
        // Tests for overflow before multiplying: 1844674407370955161 may still take the digit 5,
        // which gives the uint64_t maximum, but a 6 saturates.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            saturated = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // For a minimum of 0 the sum wraps round to 0, so any negative entry except -0 is refused.
        const uint64_t limit = uint64_t(-(minimum + 1)) + 1;  // |minimum| without overflow
        if (saturated || magnitude > limit) {
            value = minimum;
            unsignedValue = 0;
            return false;
        }
        // The subtraction is done unsigned, since negating 2^63 as an int64_t would overflow.
        value = magnitude == 0 ? 0 : int64_t(0 - magnitude);
        unsignedValue = 0;
        return magnitude == 0 || minimum < 0;
    }
    if (saturated || magnitude > maximum) {
        value = int64_t(std::min<uint64_t>(maximum, uint64_t(std::numeric_limits<int64_t>::max())));
        unsignedValue = maximum;
        return false;
    }
    // A magnitude above the int64_t maximum is exact only in unsignedValue.
    value = int64_t(std::min<uint64_t>(magnitude, uint64_t(std::numeric_limits<int64_t>::max())));
    unsignedValue = magnitude;
    return true;
}

QString ZuDdx::FormatCurrency(int64_t cur)
{
    const bool negative = cur < 0;
    // Negated as unsigned, so the smallest int64_t also gets its correct magnitude.
    const uint64_t a = negative ? uint64_t(0) - uint64_t(cur) : uint64_t(cur);
    QString text = (negative ? QStringLiteral("-") : QString()) + QString::number(a / 10000);
    uint64_t fraction = a % 10000;
    if (fraction != 0) {
        // The amount counts ten-thousandths, so the fraction is padded to four digits before
        // trailing zeros go: 50 becomes "0050" and then ".005". Without the padding it would read
        // ".5".
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QChar(u'0'));
        while (digits.endsWith(u'0')) digits.chop(1);
        text += u'.' + digits;
    }
    return text;
}

bool ZuDdx::ParseCurrency(const QString& raw, int64_t& cur)
{
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Whole units and up to five decimals (the fifth only decides the rounding).
    constexpr uint64_t kMaxUnits = uint64_t(std::numeric_limits<int64_t>::max()) / 10000;
    uint64_t units = 0;
    int digits = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80; ++i, ++digits) {
        units = units * 10 + uint64_t(text[i].unicode() - u'0');
        // Leaving here keeps units far from overflow; the exact limit is checked at the end, once
        // the fraction is known.
        if (units > kMaxUnits + 1) return false;
    }
    uint64_t fraction = 0;
    int places = 0;
    bool beyond = false;  // a non-zero digit after the fifth
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80; ++i, ++digits) {
            if (places < 5) {
                fraction = fraction * 10 + uint64_t(text[i].unicode() - u'0');
                ++places;
            } else if (text[i] != u'0') {
                beyond = true;
            }
        }
    }
    // The whole text must be used and hold at least one digit: "5." and ".5" pass, while "." and
    // "12abc" do not.
    if (digits == 0 || i != text.size()) return false;
    // Pads to five places, so ".5" becomes 50000 and then 5000 ten-thousandths.
    while (places < 5) {
        fraction *= 10;
        ++places;
    }
    // Five decimals to four, half to even as the system's conversion does.
    uint64_t four = fraction / 10;
    const uint64_t last = fraction % 10;
    // A tie goes to the even digit: 1.00005 gives 1.0000 and 1.00015 gives 1.0002. A non-zero
    // digit after the fifth breaks the tie, so 1.000051 gives 1.0001.
    if (last > 5 || (last == 5 && (beyond || (four & 1)))) ++four;
    // Adding the fraction to the total lets a rounding carry reach the units: 0.99999 gives 10000,
    // which is 1. The 128-bit sum cannot overflow before the limit check.
    const unsigned __int128 total = (unsigned __int128)units * 10000 + four;
    const unsigned __int128 limit = negative ? (unsigned __int128)std::numeric_limits<int64_t>::max() + 1
                                             : (unsigned __int128)std::numeric_limits<int64_t>::max();
    if (total > limit) return false;
    cur = negative ? int64_t(0 - uint64_t(total)) : int64_t(uint64_t(total));
    return true;
}

QString ZuDdx::FormatDateTime(double oleDate)
{
    QDateTime dt;
    if (!OleDateToDateTime(oleDate, dt)) return {};
    const QTime t = dt.time();
    // Midnight is shown as a date alone, and ParseDateTime reads such a text back as midnight.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return dt.toString(QStringLiteral("yyyy/MM/dd"));
    return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

bool ZuDdx::ParseDateTime(const QString& raw, double& oleDate)
{
    const QString text = raw.trimmed();
    static const char* const kForms[] = {"yyyy/M/d H:m:s",     "yyyy/M/d H:m", "yyyy/M/d",
                                         "yyyy-M-d H:m:s",     "yyyy-M-d H:m", "yyyy-M-d",
                                         "yyyy-MM-ddTHH:mm:ss"};
    // The text must match a form completely. M, d, H, m and s take one or two digits, so 2024/3/5
    // and 2024/03/05 both fit.
    for (const char* form : kForms) {
        QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(form));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, QString::fromLatin1(form));
            if (!d.isValid()) continue;
            dt = QDateTime(d, QTime(0, 0));
        }
        double value = 0;
        // Once a form matches, a date outside the OLE range is final: the remaining forms are not
        // tried, and oleDate stays unchanged.
        if (!DateTimeToOleDate(dt, value) || value < kMinOleDate || value > kMaxOleDate) return false;
        oleDate = value;
        return true;
    }
    return false;
}

// --- the exchanges ---

void ZuDdxText(CDataExchange* dx, int id, FILETIME& value)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        // The field shows local time, so the value is converted before formatting. A time that has
        // no OLE date shows as an empty field.
        QDateTime local = FileTimeToDateTime(value).toLocalTime();
        local.setTimeSpec(Qt::LocalTime);
        double ole = 0;
        Load(dx, id, DateTimeToOleDate(local, ole) ? ZuDdx::FormatDateTime(ole) : QString());
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    double ole = 0;
    QDateTime dt;
    if (!ZuDdx::ParseDateTime(ControlText(dx, id, kRealBuffer), ole) || !OleDateToDateTime(ole, dt)) {
        dx->Fail(QStringLiteral("Please enter a date and/or time."));
        return;
    }
    value = DateTimeToFileTime(dt);
}

void ZuDdxText(CDataExchange* dx, int id, DECIMAL& value)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        QString text;
        ZuDecimal::ToStr(value, &text);
        Load(dx, id, text);
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    DECIMAL parsed{};
    // FromStr reports success as 0, so anything else is refused.
    if (ZuDecimal::FromStr(ControlText(dx, id, kRealBuffer).trimmed(), &parsed) != 0) {
        dx->Fail(QStringLiteral("Please enter a number."));
        return;
    }
    value = parsed;
}

void ZuDdxText(CDataExchange* dx, int id, GUID& value)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, id, GuidText::ToText(value));
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    GUID parsed;
    if (!GuidText::FromText(ControlText(dx, id, kIntBuffer).trimmed(), parsed)) {
        dx->Fail(QStringLiteral("Please enter a GUID."));
        return;
    }
    value = parsed;
}

void ZuDdxText(CDataExchange* dx, int id, COleDateTime& value)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        // A value that is not valid shows as an empty field. On the way back an empty field is
        // refused, and an accepted entry also marks the value valid.
        Load(dx, id, value.m_status == COleDateTime::valid ? ZuDdx::FormatDateTime(value.m_dt) : QString());
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    double ole = 0;
    if (!ZuDdx::ParseDateTime(ControlText(dx, id, kRealBuffer), ole)) {
        dx->Fail(QStringLiteral("Please enter a date and/or time."));
        return;
    }
    value.m_dt = ole;
    value.m_status = COleDateTime::valid;
}

void ZuDdxText(CDataExchange* dx, int id, COleCurrency& value)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, id, value.m_status == COleCurrency::valid ? ZuDdx::FormatCurrency(value.m_cur) : QString());
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    int64_t cur = 0;
    if (!ZuDdx::ParseCurrency(ControlText(dx, id, kRealBuffer), cur)) {
        dx->Fail(QStringLiteral("Please enter a currency."));
        return;
    }
    value.m_cur = cur;
    value.m_status = COleCurrency::valid;
}

// Significant digits, not decimals: with 15, a double of 0.1 shows as 0.1, where 17 would show
// 0.10000000000000001.
void ZuDdxText(CDataExchange* dx, int id, double& value) { ExchangeReal(dx, id, value, 15); }

void ZuDdxText(CDataExchange* dx, int id, float& value) { ExchangeReal(dx, id, value, 6); }

void ZuDdxText(CDataExchange* dx, int id, char16_t* buffer, int maxLength)
{
    // maxLength counts the terminator, so 5 keeps four characters and the final null lands inside
    // the buffer.
    if (Skip(dx) || !buffer || maxLength <= 0) return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, id, QString::fromUtf16(buffer));
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    const QString text = ControlText(dx, id, maxLength);
    std::copy(text.utf16(), text.utf16() + text.size(), buffer);
    buffer[text.size()] = 0;
}

void ZuDdxText(CDataExchange* dx, int id, QString& value)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, id, value);
        return;
    }
    // A QString has no fixed capacity, so the text is taken whole, neither cut nor trimmed.
    if (QWidget* w = dx->PrepareEditCtrl(id)) value = GetWidgetText(w);
}

// Each format has to match its type's size and sign; the limits come from the type, so a short
// takes -32768 to 32767.
void ZuDdxText(CDataExchange* dx, int id, uint64_t& value) { ExchangeInteger(dx, id, value, u"%I64u"); }
void ZuDdxText(CDataExchange* dx, int id, int64_t& value) { ExchangeInteger(dx, id, value, u"%I64d"); }
void ZuDdxText(CDataExchange* dx, int id, UINT& value) { ExchangeInteger(dx, id, value, u"%u"); }
void ZuDdxText(CDataExchange* dx, int id, int& value) { ExchangeInteger(dx, id, value, u"%d"); }
void ZuDdxText(CDataExchange* dx, int id, short& value) { ExchangeInteger(dx, id, value, u"%d"); }
void ZuDdxText(CDataExchange* dx, int id, BYTE& value) { ExchangeInteger(dx, id, value, u"%u"); }

// The extra argument selects degrees, minutes and seconds instead of the plain number format. This
// overload has no refusal of its own: once the control is found, the value takes whatever
// ParseAngle returns.
void ZuDdxText(CDataExchange* dx, int id, double& value, int secondDecimals)
{
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, id, ZuStr::FormatDmsString(value, secondDecimals));
        return;
    }
    if (!dx->PrepareEditCtrl(id)) return;
    value = ZuStr::ParseAngle(ControlText(dx, id, kRealBuffer));
}
