// The display and plain texts of values. Numbers never pass through the
// user's locale: printf-style conversions here run on ASCII formats and
// the "C" conventions of QString::asprintf.

#include <cmath>
#include <cstring>

#include "engine/base/qem_print_blocks.h"
#include "engine/db/calc/ole_date.h"
#include "engine/db/qem_db_field.h"
#include "engine/base/qem_string_pool.h"
#include "engine/db/qem_db_text_forms.h"
#include "util/core/zu_decimal.h"
#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_str_number.h"

namespace {

// Both bounds count UTF-16 units with the terminator and hold whatever room the caller has: a
// display text of a non-text type stops at 8191 units, a plain text at 2559.
constexpr int kDisplayBuffer = 8192;
constexpr int kPlainBuffer = 2560;

// `size` counts units including the terminator, so "12345" into size 4 leaves "123". With a null
// `out` or a size below 1 nothing is written, not even a terminator.
void CopyOut(const QString& text, char16_t* out, int size)
{
    if (!out || size < 1) return;
    const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(out, text.utf16(), static_cast<size_t>(n) * 2);
    out[n] = 0;
}

// `room` includes the terminator that CopyOut adds later: at room 2560 a text of 2560 units loses
// one, and a text of 2559 stays whole.
QString Cut(QString text, int room)
{
    if (text.size() >= room) text.truncate(room - 1);
    return text;
}

// Head, the text right-aligned in `width` columns, tail.
QString Aligned(const QString& head, const QString& text, int width, const QString& tail)
{
    // Most fields have neither a head, a tail nor a width to pad to.
    if (head.isEmpty() && tail.isEmpty() && width <= text.size()) return text;
    // The width covers the text alone; head and tail come on top. Head "(", text "42", width 5 and
    // tail ")" give "(   42)". A text longer than the width is kept whole.
    return head + text.rightJustified(std::max(width, 0), u' ') + tail;
}

// "%W.DE" with a leading zero of a three-digit exponent removed.
QString ExponentText(double r, int width, int decimals)
{
    QString s = QString::asprintf("%*.*E", std::clamp(width, 0, 512), std::clamp(decimals, 0, 100), r);
    // Only a zero in the hundreds place of the exponent goes: "1.50E+005" becomes "1.50E+05",
    // while "1.50E+05" and "1.50E+100" stay, because the unit before their last three or the third
    // unit from the end does not match. The length tests come before the at() calls they protect.
    if (s.size() >= 3 && s.at(s.size() - 3) == u'0' && s.size() >= 5 &&
        (s.at(s.size() - 4) == u'+' || s.at(s.size() - 4) == u'-'))
        s.remove(s.size() - 3, 1);
    return s;
}

// A value that ZuDecimal cannot convert gives the empty text, so a caller sees no error code.
QString DecimalText(const void* value)
{
    QString text;
    return ZuDecimal::ToStr(LoadRecord<DECIMAL>(value), &text) == kS_OK ? text : QString();
}

// Tests the 96-bit magnitude only. Scale and sign are left out, so 0.00 and a negative zero count
// as zero too.
bool IsZeroDecimal(const void* value)
{
    const auto d = LoadRecord<DECIMAL>(value);
    return d.Hi32 == 0 && d.Lo64 == 0;
}

QString CircleText(const void* value)
{
    const auto* p = static_cast<const uint8_t*>(value);
    // The record opens with its own size, 1528, the cell size of this class. Anything else there
    // means the cell holds no such record, and the text is empty.
    if (LoadRecord<int32_t>(p) != 1528) return {};
    // Offsets are bytes from the start of the record. The floats are widened because printf-style
    // arguments are passed as double.
    const auto u = [p](int at) { return LoadRecord<uint32_t>(p + at); };
    const auto f = [p](int at) { return static_cast<double>(LoadRecord<float>(p + at)); };
    // The values follow the order of the text form, not of the record: the byte at 1332 comes
    // between the words at 1320 and 1324. One blank follows the tenth comma. Format and argument
    // list have to be changed together.
    return QString::asprintf("%u,%u,%u,%.3f,%u,%u,%u,%u,%.2f,%d, %d,%d,%d,%d,%d,%d,%.2f,%d", u(536), u(540),
                             u(544), f(548), u(1320), unsigned{p[1332]}, u(1324), unsigned{p[1328]},
                             LoadRecord<double>(p + 1500), LoadRecord<int32_t>(p + 1508), p[1349], p[1333],
                             p[1334], p[1335], p[1348], p[1350], f(1352), p[555]);
}

QString ArcArrowText(const void* value)
{
    const auto* p = static_cast<const uint8_t*>(value);
    if (LoadRecord<int32_t>(p) != 140) return {};
    QString s;
    for (int part = 0; part < 3; ++part) {
        // After the 4-byte size come three parts of 40 bytes, at offsets 4, 44 and 84. Each gives
        // six values with a closing comma, so the next part or the final group can follow
        // directly.
        const uint8_t* q = p + 4 + 40 * part;
        s += QString::asprintf("%d,%u,%.2f,%d,%.2f,%.3f,", LoadRecord<int32_t>(q),
                               LoadRecord<uint32_t>(q + 4), static_cast<double>(LoadRecord<float>(q + 8)),
                               q[16], static_cast<double>(LoadRecord<float>(q + 12)),
                               static_cast<double>(LoadRecord<float>(q + 20)));
    }
    // Byte 17 of each part is collected here at the end of the text, not written with its part,
    // which makes 21 values in all.
    return s + QString::asprintf("%d,%d,%d", p[4 + 17], p[44 + 17], p[84 + 17]);
}

// One hook serves every field of the program. While it is null, AttachmentSummary looks at the
// block's head itself.
QemDbField::AttachmentSummaryHook g_attachmentSummary = nullptr;

QString AttachmentSummary(int32_t type, const void* block, int64_t size)
{
    if (g_attachmentSummary) return g_attachmentSummary(type, block, size);
    const auto* p = static_cast<const uint8_t*>(block);
    const int32_t kind = LoadRecord<uint32_t>(p) == 0x017E2FA7u ? LoadRecord<int32_t>(p + 4) : 0;
    if (type == kFieldDbInDb) return kind == 4 ? QStringLiteral("db?") : QStringLiteral("db??");
    return kind == 3 ? QStringLiteral("VPAT") : QStringLiteral("blob??");
}

QString FixedGrouped(double x, int decimals)
{
    char16_t buffer[512];
    ZuStr::FormatFixedBuf(buffer, 512, x, std::clamp(decimals, 0, 100));
    return QString::fromUtf16(buffer);
}

}  // namespace

void QemDbField::SetAttachmentSummaryHook(AttachmentSummaryHook hook) { g_attachmentSummary = hook; }

// Stores thousandths without reducing them: 0.5 becomes 500/1000 and 0.0004 becomes 0/1000. Halves
// round away from zero. x * 1000 has to fit 32 bits, which limits x to roughly 2.1 million either
// way.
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

// The value must be laid out as source->Type says, since that type alone picks the case. Besides
// the type, the blob pool and the note definition are taken from `source`; labels, width, decimals
// and flags are this field's.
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
            // An empty text drops head and tail too, so a head "No." does not stand alone unless
            // showEmpty is set. The test runs before blanks are replaced, and a text made of
            // blanks is not empty.
            if (text.isEmpty() && !showEmpty) return {};
            // Done before head, tail and padding are added, so that blanks in those stay blanks.
            if (replaceBlanks == 1) ReplaceBlanks(text, static_cast<char16_t>(replaceChar));
            if (source->Type == kFieldString) return head + text + tail;
            return Aligned(head, text, width, tail);
        }
        case kFieldInteger:
        case kFieldIntegerZeroForward: {
            const int32_t v = LoadRecord<int32_t>(value);
            // Mode 1 hides zero and mode 2 hides the smallest 32-bit number. A hidden value also
            // loses its head and tail.
            if ((blankMode == 1 && v == 0) || (blankMode == 2 && v == INT32_MIN)) return {};
            // Padded with zeros instead of blanks: 42 at width 5 shows as "00042". The currency
            // flag has no effect on this type.
            if (source->Type == kFieldIntegerZeroForward)
                return head + QString::number(v).rightJustified(std::max(width, 0), u'0') + tail;
            if (flags & kCurrency) return Aligned(head, FixedGrouped(v, 0), width, tail);
            return Aligned(head, QString::number(v), width, tail);
        }
        case kFieldInteger64: {
            const int64_t v = LoadRecord<int64_t>(value);
            if ((blankMode == 1 && v == 0) || (blankMode == 2 && v == INT64_MIN)) return {};
            if (flags & kCurrency) return Aligned(head, FixedGrouped(static_cast<double>(v), 0), width, tail);
            return Aligned(head, QString::number(v), width, tail);
        }
        case kFieldReal:
        case kFieldAlpha:
        case kFieldRotation: {
            const double v = LoadRecord<double>(value);
            const bool real = source->Type != kFieldRotation;
            double r;
            // The low two bits of ModeEx choose: 1 rounds down, 2 rounds up, 0 and 3 use
            // RoundDecimal alone. Real and alpha values round down or up from the stored number, a
            // rotation from the result of RoundDecimal.
            if (real)
                r = (ModeEx & 3) == 1   ? ZuGeom::FloorDigits(v, decimals)
                    : (ModeEx & 3) == 2 ? ZuGeom::CeilDigits(v, decimals)
                                        : ZuGeom::RoundDecimal(v);
            else {
                r = ZuGeom::RoundDecimal(v);
                if ((ModeEx & 3) == 1) r = ZuGeom::FloorDigits(r, decimals);
                if ((ModeEx & 3) == 2) r = ZuGeom::CeilDigits(r, decimals);
            }
            // The stored number is tested, not the rounded one: 0.001 at two decimals still shows,
            // as "0.00", under plain rounding. Infinities and NaN give the empty text in every
            // mode.
            if ((blankMode == 1 && v == 0.0) || !std::isfinite(v)) return {};
            if (real && (flags & kCurrency)) return Aligned(head, FixedGrouped(r, decimals), width, tail);
            // The order of these tests decides when several flags are set: currency, exponent,
            // kHEX, then fixed decimals. A real beyond 1e20 either way takes the exponent form
            // without the flag, but a currency field has already returned above.
            if ((flags & kExponent) || (real && (r > 1e20 || r < -1e20)))
                return Aligned(head, ExponentText(r, width, decimals), width, tail);
            // kHEX selects the FormatDmsString form here, not base 16.
            if (flags & kHEX) return Aligned(head, ZuStr::FormatDmsString(r, decimals), width, tail);
            return Aligned(head, QString::asprintf("%.*f", decimals, r), width, tail);
        }
        case kFieldDegree: {
            double r = ZuGeom::RoundDecimal(LoadRecord<double>(value));
            if ((ModeEx & 3) == 1) r = ZuGeom::FloorDigits(r, decimals);
            if ((ModeEx & 3) == 2) r = ZuGeom::CeilDigits(r, decimals);
            // The width is not applied to this type; only the decimals are.
            return head + ZuStr::FormatDmsString(r, decimals) + tail;
        }
        case kFieldBool:
            // The label comes from this field even when the type comes from another one.
            return head + GetBoolLabel(this, LoadRecord<uint8_t>(value)) + tail;
        case kFieldFraction: {
            const auto n = LoadRecord<int32_t>(value);
            const auto d = LoadRecord<int32_t>(static_cast<const uint8_t*>(value) + 4);
            // A denominator of zero or less marks a value without a fraction, and head and tail
            // are dropped with it.
            if (d <= 0) return {};
            return head + QString::number(n) + u'/' + QString::number(d) + tail;
        }
        case kFieldMask:
            return LoadRecord<uint8_t>(value) ? QStringLiteral("Mask On") : QStringLiteral("Mask Off");
        case kFieldTextAlign:
            return GetTextAlignName(LoadRecord<int8_t>(value));
        case kFieldDateTime: {
            QString text;
            OleDate::FormatToString(text, DateTimeType, DateTimeTypeEx, LoadRecord<double>(value));
            if (text.isEmpty() && !showEmpty) return {};
            return head + text + tail;
        }
        case kFieldEnum: {
            const int32_t v = LoadRecord<int32_t>(value);
            // Labels are searched in stored order, so the first of two entries with the same
            // number wins. A number without a label gives the empty text, without head or tail.
            if (labels)
                for (const QemDbEnumLabel& l : *labels)
                    if (l.value == v) return head + SlotText(l.text) + tail;
            return {};
        }
        case kFieldDecimal:
            // Unlike the integer types, any blank mode other than 0 hides a zero here.
            if (blankMode != 0 && IsZeroDecimal(value)) return {};
            return head + DecimalText(value) + tail;
        case kFieldFontFace: {
            const auto r = LoadRecord<DbFontFaceRecord>(value);
            if (r.tag != 108) return GetTypeName(source->Type) + QStringLiteral(":??");
            // Converts the font height at 96 dots per inch to whole points, halves up; the sign is
            // dropped because LOGFONT heights may be negative. A height of -16 gives 12 and -13
            // gives 9.75, shown as 10.0.
            const double points =
                std::floor(std::fabs(static_cast<double>(r.font.lfHeight)) * 72.0 / 96.0 + 0.5);
            return SlotText(r.font.lfFaceName) + QString::asprintf(" %.1f pt ", points) +
                   (static_cast<int32_t>(r.flags) < 0 ? QStringLiteral(" F") : QString()) +
                   ((r.flags & 0x07000000u) ? QStringLiteral(" S") : QString()) +
                   (r.marker ? QStringLiteral(" N") : QString());
        }
        case kFieldColor:
            return ColorText(LoadRecord<uint32_t>(value), cmyk != 0);
        case kFieldTextSize: {
            const auto r = LoadRecord<DbTextSizeRecord>(value);
            if (r.tag != 40) return GetTypeName(source->Type) + QStringLiteral(":??");
            return QString::asprintf("H:%5.2f W:%5.2f P:%5.2f F:%d", r.H, r.W, r.P, r.F);
        }
        case kFieldCircle: {
            const auto* p = static_cast<const uint8_t*>(value);
            if (LoadRecord<int32_t>(p) != 1528) return GetTypeName(source->Type) + QStringLiteral(":??");
            return GetTypeName(source->Type) + QString::asprintf(":%5.1f (%d)", LoadRecord<double>(p + 1500),
                                                                 LoadRecord<int32_t>(p + 1508));
        }
        case kFieldScaleCtrl: {
            const auto r = LoadRecord<DbScaleCtrlRecord>(value);
            if (r.ctrl == 0) return GetTypeName(source->Type) + QStringLiteral(":??");
            return GetTypeName(source->Type) + QString::asprintf(":%5.1f %5.1f",
                                                                 static_cast<double>(r.minDenomi),
                                                                 static_cast<double>(r.maxDenomi));
        }
        case kFieldTextAttrib: {
            const auto r = LoadRecord<DbTextAttribRecord>(value);
            if (r.tag != 316) return GetTypeName(source->Type) + QStringLiteral("??");
            return GetTypeName(source->Type) + u':' + SlotText(r.font.font.lfFaceName) +
                   QString::asprintf(" H:%5.1f W:%5.1f P:%5.1f F:%d", r.size.H, r.size.W, r.size.P, r.size.F);
        }
        case kFieldBlob:
        case kFieldDbInDb:
            // The size is looked up in the pool of `source`, since the value belongs to that
            // field; -1 is passed when it has no blob pool.
            return AttachmentSummary(source->Type, value,
                                     source->GetBlobPool() ? source->GetBlobPool()->BlobSizeAt(value) : -1);
        case kFieldArcArrow:
            return GetTypeName(source->Type) +
                   (LoadRecord<int32_t>(value) == 140 ? QString() : QStringLiteral("??"));
        case kFieldTextBox:
        case kFieldChart:
            return GetTypeName(source->Type) +
                   (LoadRecord<int32_t>(value) == 104 ? QString() : QStringLiteral("??"));
        case kFieldTextAttribB:
            // The value itself is not read: the note definition of `source` decides. Cells of this
            // type have size 0, so a caller has to pass some non-null pointer to get past the null
            // test at the top.
            return GetTypeName(source->Type) + (source->GetNoteDef() && source->GetNoteDef()->IsDefined()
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
        // Compares the bare text with the room, before any head is added. With size 10, a text of
        // 9 units goes on to DisplayText; a head "No." then makes 12 units, and CopyOut keeps the
        // head and the first six of the text.
        if (n >= size) {
            // The lower bound of 0 matters for a size of 0: fromUtf16 takes a length of -1 as "up
            // to the terminator" and would copy the whole text.
            QString text = QString::fromUtf16(static_cast<const char16_t*>(value), std::max(size - 1, 0));
            if (replaceBlanks == 1) ReplaceBlanks(text, static_cast<char16_t>(replaceChar));
            CopyOut(text, out, size);
            return;
        }
        CopyOut(DisplayText(source, value), out, size);
        return;
    }
    // A null value also ends here, as the empty text, so a caller with room still gets a
    // terminator.
    CopyOut(Cut(DisplayText(source, value), kDisplayBuffer), out, size);
}

QString QemDbField::ValueText(const void* value) const
{
    if (!value) return {};
    // A value is read as its type lays it out; a cell smaller than that
    // layout (a damaged file's field whose storage is not its type's) holds
    // no such value.
    const int32_t cell = GetValueSize();
    // A size of 0 means the field stores no values itself and the value comes from elsewhere, so
    // there is nothing to compare. A real field with a key link shows the other case: its cells
    // are 4-byte numbers, a double needs 8, and the answer is empty.
    if (cell > 0 && cell < FieldCellSize(GetBaseTypeOf(Type))) return {};
    switch (Type) {
        case kFieldString:
        case kFieldNumeric:
            return QString::fromUtf16(static_cast<const char16_t*>(value));
        case kFieldInteger:
        case kFieldEnum:
            return QString::number(LoadRecord<int32_t>(value));
        case kFieldIntegerZeroForward:
            return QString::asprintf("%0*d", std::clamp(Disp1, 0, 512), LoadRecord<int32_t>(value));
        case kFieldInteger64:
            return QString::number(LoadRecord<int64_t>(value));
        case kFieldReal:
        case kFieldAlpha:
        case kFieldRotation: {
            const double v = LoadRecord<double>(value);
            if (!std::isfinite(v)) return {};
            const int decimals = std::clamp(Disp2, 0, 100);
            if (flags & kCurrency) return FixedGrouped(v, decimals);
            // Writes at least 15 decimals whatever Disp2 says, so that the exchanged number keeps
            // its precision; with Disp2 at 2, 1.5 becomes "1.500000000000000E+00". The rounding
            // modes of ModeEx are not applied in the plain form.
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
            // Reads a single unsigned byte, also for the text alignment, whose cell has 4 bytes.
            return QString::number(LoadRecord<uint8_t>(value));
        case kFieldDegree:
            // Three decimals are fixed here; Disp2 affects only the display text.
            return ZuStr::FormatDmsString(LoadRecord<double>(value), 3);
        case kFieldFraction:
            // Written as stored, so a zero denominator comes out as "3/0" where DisplayText gives
            // nothing.
            return QString::number(LoadRecord<int32_t>(value)) + u'/' +
                   QString::number(LoadRecord<int32_t>(static_cast<const uint8_t*>(value) + 4));
        case kFieldDateTime: {
            QString text;
            return OleDate::FormatToString(text, DateTimeType, DateTimeTypeEx, LoadRecord<double>(value));
        }
        case kFieldDecimal:
            return DecimalText(value);
        case kFieldFontFace:
            return FontFaceText(LoadRecord<DbFontFaceRecord>(value));
        case kFieldColor:
            return ColorText(LoadRecord<uint32_t>(value), cmyk != 0);
        case kFieldTextSize:
            return TextSizeText(LoadRecord<DbTextSizeRecord>(value));
        case kFieldTextBox:
        case kFieldChart:
            return TextBoxText(LoadRecord<DbTextBoxRecord>(value));
        case kFieldScaleCtrl:
            return ScaleCtrlText(LoadRecord<DbScaleCtrlRecord>(value));
        case kFieldTextAttrib:
            return TextAttribText(LoadRecord<DbTextAttribRecord>(value));
        case kFieldCircle:
            return CircleText(value);
        case kFieldArcArrow:
            return ArcArrowText(value);
        // BLOB, DbInDb and the second text attribute type have no plain form and end here.
        default:
            return {};
    }
}

void QemDbField::FormatValue(const void* value, char16_t* out, int size) const
{
    // A text is its own plain form: copied straight, cut as below.
    if (value && (Type == kFieldString || Type == kFieldNumeric) && out && size >= 1) {
        const int32_t cell = GetValueSize();
        // The same cell test as in ValueText. A field that fails it falls through to the general
        // path below, which then yields the empty text.
        if (cell == 0 || cell >= FieldCellSize(GetBaseTypeOf(Type))) {
            const auto* text = static_cast<const char16_t*>(value);
            // The tighter of two limits applies: with room for 4000 units a long text is still cut
            // to 2559, as Cut does on the general path.
            const size_t n = std::min<size_t>(std::char_traits<char16_t>::length(text),
                                              std::min(kPlainBuffer - 1, size - 1));
            // memmove allows `out` to overlap the text being read.
            std::memmove(out, text, n * 2);
            out[n] = 0;
            return;
        }
    }
    CopyOut(Cut(ValueText(value), kPlainBuffer), out, size);
}
