/*
 * Feeds sample values to the two formatters of QemDbField and compares the UTF-16 text that comes
 * out. Make turns a Settings into a field; Display then runs FormatDisplayText, which applies
 * head, tail, width, blank mode and labels, while Plain runs FormatValue, which gives the value
 * itself, such as 2 where Display gives ***. Both formatters take an untyped pointer, so a case
 * must hand over an object of the type the field reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/db/calc/ole_date.h"
#include "engine/db/qem_db_field.h"

namespace {

// Members stand in the order that the designated initialisers in the case tables must follow. A
// case that leaves disp1 alone gets width 8, hence the six spaces before 42.
struct Settings {
    const char16_t* head = u"";
    const char16_t* tail = u"";
    bool showHeadTail = false;
    int32_t disp1 = 8, disp2 = 1, modeEx = 0;
    uint32_t flags = 0;
    uint8_t blank = 0, showEmpty = 0;
};

std::unique_ptr<QemDbField> Make(int32_t type, const Settings& s)
{
    auto field = std::make_unique<QemDbField>(type);
    QemDbField& f = *field;
    SetSlotText(f.Head, QString::fromUtf16(s.head));
    SetSlotText(f.Tail, QString::fromUtf16(s.tail));
    f.headHidden = f.tailHidden = s.showHeadTail ? 0 : 1;
    f.Disp1 = s.disp1;
    f.Disp2 = s.disp2;
    f.ModeEx = s.modeEx;
    f.flags = s.flags;
    f.blankMode = s.blank;
    f.showEmpty = s.showEmpty;
    return field;
}

QString Display(const QemDbField& f, const void* value, int size = 256)
{
    // The '#' fill makes a missing terminator show as stray characters in the compared text. The
    // size passed on counts the terminator.
    std::vector<char16_t> out(static_cast<size_t>(size) + 1, u'#');
    f.FormatDisplayText(&f, value, out.data(), size);
    return QString::fromUtf16(out.data());
}

QString Plain(const QemDbField& f, const void* value)
{
    // Left uninitialised, so FormatValue has to write a terminator even when there is nothing to
    // print, as for a null pointer or NaN.
    char16_t out[256];
    f.FormatValue(value, out, 256);
    return QString::fromUtf16(out);
}

TEST(QemDbFieldFormat, DisplayTextsOfNumbers)
{
    const Settings brackets{u"[", u"]", true};
    struct Case {
        int32_t type;
        Settings s;
        double real;
        int64_t integer;
        const char16_t* want;
    };
    // Width pads inside head and tail: 0 at width 8 gives seven spaces and a digit between the
    // brackets. It is a minimum, so 1,234,567 takes nine characters. Blank mode 1 hides zero and
    // mode 2 hides the type's lowest integer, which otherwise prints. From 2.341, ModeEx 1 gives
    // 2.34 and ModeEx 2 gives 2.35. An angle of 35.5 becomes 35:30:00.0, as half a degree is 30
    // minutes.
    const Case cases[] = {
        {kFieldInteger, {}, 0, 42, u"      42"},
        {kFieldInteger, {.flags = QemDbField::kCurrency}, 0, 1234567, u"1,234,567"},
        {kFieldInteger, {.blank = 1}, 0, 0, u""},
        {kFieldInteger, {.blank = 2}, 0, INT32_MIN, u""},
        {kFieldInteger, {.disp1 = 0}, 0, INT32_MIN, u"-2147483648"},
        {kFieldInteger, brackets, 0, 0, u"[       0]"},
        {kFieldIntegerZeroForward, {.disp1 = 5}, 0, 42, u"00042"},
        {kFieldInteger64, {.blank = 2}, 0, INT64_MIN, u""},
        {kFieldInteger64, {.disp1 = 0}, 0, int64_t{1} << 40, u"1099511627776"},
        {kFieldReal, {.disp1 = 0, .disp2 = 2, .modeEx = 1}, 2.341, 0, u"2.34"},
        {kFieldReal, {.disp1 = 0, .disp2 = 2, .modeEx = 2}, 2.341, 0, u"2.35"},
        {kFieldReal, {.disp1 = 6, .disp2 = 2}, 0.1 + 0.2, 0, u"  0.30"},
        {kFieldReal, {.disp1 = 0, .disp2 = 2}, 3e25, 0, u"3.00E+25"},
        {kFieldReal, {.disp1 = 0, .disp2 = 1, .flags = QemDbField::kExponent}, 1.5e-5, 0, u"1.5E-05"},
        {kFieldReal, {.disp1 = 12, .disp2 = 1, .flags = QemDbField::kHEX}, 35.5, 0, u"  35:30:00.0"},
        {kFieldReal,
         {.disp1 = 0, .disp2 = 2, .flags = QemDbField::kCurrency},
         1234567.891,
         0,
         u"1,234,567.89"},
        {kFieldReal, {.blank = 1}, 0.0, 0, u""},
        {kFieldReal, {}, std::numeric_limits<double>::quiet_NaN(), 0, u""},
        {kFieldRotation, {.disp1 = 0, .disp2 = 1}, 3e25, 0, u"30000000000000000570425344.0"},
        {kFieldDegree, {.disp2 = 1}, 135.5, 0, u"135:30:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.want).toStdString());
        const auto held = Make(c.type, c.s);
        const QemDbField& f = *held;
        // The 32-bit types need a real int32_t behind the pointer; handing over the int64_t member
        // would depend on byte order. The table's values for these types fit, INT32_MIN included.
        if (c.type == kFieldInteger || c.type == kFieldIntegerZeroForward) {
            const int32_t v = static_cast<int32_t>(c.integer);
            EXPECT_EQ(Display(f, &v), QString::fromUtf16(c.want));
        } else if (c.type == kFieldInteger64) {
            EXPECT_EQ(Display(f, &c.integer), QString::fromUtf16(c.want));
        } else {
            EXPECT_EQ(Display(f, &c.real), QString::fromUtf16(c.want));
        }
    }
}

TEST(QemDbFieldFormat, DisplayTextsOfTextsLabelsAndDates)
{
    auto s_ = Make(kFieldString, {u"[", u"]", true});
    QemDbField& s = *s_;
    const char16_t* withBlank = u"灯\u3000台";
    s.replaceBlanks = 1;
    s.replaceChar = u'_';
    EXPECT_EQ(Display(s, withBlank), QStringLiteral("[灯_台]"));
    // Empty text suppresses head and tail as well, until showEmpty asks for them.
    EXPECT_EQ(Display(s, u""), QString());
    s.showEmpty = 1;
    EXPECT_EQ(Display(s, u""), QStringLiteral("[]"));
    // Ten units hold nine characters and the terminator. Text too long for that loses its brackets
    // and is cut to the first nine characters.
    EXPECT_EQ(Display(s, u"abcdefghijklmnopqrst", 10), QStringLiteral("abcdefghi"));
    EXPECT_EQ(Display(s, nullptr), QString());

    auto n_ = Make(kFieldNumeric, {.disp1 = 5});
    QemDbField& n = *n_;
    EXPECT_EQ(Display(n, u"12"), QStringLiteral("   12"));

    auto b_ = Make(kFieldBool, {});
    QemDbField& b = *b_;
    const uint8_t two = 2, one = 1;
    // A bool cell has a third state, 2, which displays as *** but stays 2 in plain text.
    EXPECT_EQ(Display(b, &two), QStringLiteral("***"));
    EXPECT_EQ(Display(b, &one), QStringLiteral("On"));
    EXPECT_EQ(Plain(b, &two), QStringLiteral("2"));

    const int8_t align = 3;
    EXPECT_EQ(Display(*Make(kFieldTextAlign, {}), &align), QStringLiteral("左上"));
    EXPECT_EQ(Display(*Make(kFieldMask, {}), &one), QStringLiteral("Mask On"));

    auto e_ = Make(kFieldEnum, {u"<", u">", true});
    QemDbField& e = *e_;
    e.labels = std::make_unique<std::vector<QemDbEnumLabel>>(1);
    (*e.labels)[0].value = 7;
    SetSlotText((*e.labels)[0].text, QStringLiteral("七"));
    const int32_t seven = 7, eight = 8;
    EXPECT_EQ(Display(e, &seven), QStringLiteral("<七>"));
    // A value without a matching label displays as nothing, head and tail included.
    EXPECT_EQ(Display(e, &eight), QString());

    auto fr_ = Make(kFieldString, {u"(", u")", true});
    QemDbField& fr = *fr_;
    fr.Type = kFieldFraction;
    DbFraction f;
    // A zero denominator displays as empty text, while two negative signs cancel, so -3 over -4
    // reads 3/4.
    f.Set(3, 0);
    EXPECT_EQ(Display(fr, &f), QString());
    f.Set(-3, -4);
    EXPECT_EQ(Display(fr, &f), QStringLiteral("(3/4)"));
    EXPECT_EQ(f.ToDouble(), 0.75);
    f.SetDouble(0.0625);
    EXPECT_EQ(f.numerator, 63);

    auto d_ = Make(kFieldDateTime, {});
    QemDbField& d = *d_;
    const double date = OleDate::FromParts(2024, 1, 2, 3, 4, 5), none = 0;
    EXPECT_EQ(Display(d, &date), QStringLiteral("2024/1/2  3:04:05"));
    EXPECT_EQ(Display(d, &none), QString());

    EXPECT_TRUE(d.IsShownAtLevel(0));
    d.showLevel = 3;
    EXPECT_FALSE(d.IsShownAtLevel(2));
    EXPECT_TRUE(d.IsShownAtLevel(0x103));
}

TEST(QemDbFieldFormat, PlainTexts)
{
    struct Case {
        double value;
        uint32_t flags;
        const char16_t* want;
    };
    // Plain reals drop binary noise, so 0.1 + 0.2 reads 0.3, and 1e16 switches to an exponent with
    // a small e. The exponent flag gives a capital E instead.
    const Case reals[] = {
        {1234.5, 0, u"1234.5"},
        {0.1 + 0.2, 0, u"0.3"},
        {1e16, 0, u"1.000000000000000e+16"},
        {std::nan(""), 0, u""},
        {1234.5, QemDbField::kExponent, u"1.234500000000000E+03"},
    };
    const auto real = Make(kFieldReal, {.disp1 = 0});
    for (const Case& c : reals) {
        const auto f = Make(kFieldReal, {.disp1 = 0, .flags = c.flags});
        // Trimmed so that padding around the number plays no part in the comparison.
        EXPECT_EQ(Plain(*f, &c.value).trimmed(), QString::fromUtf16(c.want));
    }
    const double deg = 135.5;
    // Plain degrees carry three decimals of seconds although Disp2 is 0 here.
    EXPECT_EQ(Plain(*Make(kFieldDegree, {.disp2 = 0}), &deg), QStringLiteral("135:30:00.000"));
    const int32_t v = 42;
    EXPECT_EQ(Plain(*Make(kFieldIntegerZeroForward, {.disp1 = 4}), &v), QStringLiteral("0042"));
    const int64_t big = INT64_MIN;
    EXPECT_EQ(Plain(*Make(kFieldInteger64, {}), &big), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(Plain(*real, nullptr), QString());
}

}  // namespace
