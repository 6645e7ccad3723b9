/*
 * Tests the calculator from compiling an expression to reading its value, on a small database held
 * in memory. Some tests compare the compiled token order as text, some evaluate an expression
 * through EvalCalc and compare kind and text, and others attach calculated fields and read them
 * through the database's own getters. The fixture builds a new database for each test, so added
 * fields and key pairs do not carry over. Two tests, on number texts and on the buffer pool, need
 * no database.
 */
#include "engine/db/calc/field_calc.h"

#include <gtest/gtest.h>

#include "engine/db/calc/field_calc_text.h"
#include "engine/db/qem_db.h"
#include "engine/db/testing/calc_eval.h"

namespace {

// A small table: Name (text), Depth (real), Count (integer), one record.
class FieldCalcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallEngineDbServices({});
        // The order of these calls fixes the field indices: 0 Name, 1 Depth, 2 Count. Expressions
        // count from 1, so [3]*[2] is Count times Depth, 3 * 12.5 = 37.5.
        db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 32);
        db.AddNamedField(kFieldReal, QStringLiteral("Depth"), 0, 16);
        db.AddNamedField(kFieldInteger, QStringLiteral("Count"), 0, 16);
        // Two records exist, 0 and 1. Only record 1 is given values, which is why Eval reads it by
        // default.
        db.SetRecordCount(2);
        db.SetValueText(0, 1, QStringLiteral("観音埼灯台"));
        db.SetValueDouble(1, 1, 12.5);
        db.SetValueInt(2, 1, 3);
        db.SetTitle(QStringLiteral("Soundings"));
    }

    // Adds a calculated field after the existing ones and returns its index. The name matters when
    // other expressions refer to the field, as in the nesting tests.
    int32_t AddCalc(const QString& expression, int kind, int32_t type = kFieldString,
                    const QString& name = QStringLiteral("Calc"))
    {
        return AddCalcField(db, name, expression, kind, type);
    }

    using Result = CalcResult;
    Result Eval(const QString& expression, int dialect1 = 1, int32_t record = 1)
    {
        return EvalCalc(db, expression, dialect1, record);
    }

    // Kind 2 answers compare as text, kind 1 as the number's text.
    void ExpectEval(const QString& expression, int dialect1, int kind, const char16_t* text)
    {
        // The cases run in loops, so a failure would otherwise not show which expression it
        // belongs to.
        SCOPED_TRACE(expression.toStdString());
        // A failed evaluation has kind 0; for it only the kind is compared and `text` is ignored.
        const Result r = Eval(expression, dialect1);
        EXPECT_EQ(r.kind, kind);
        if (kind == 2) {
            EXPECT_EQ(r.text.toStdString(), QString::fromUtf16(text).toStdString());
        } else if (kind == 1) {
            // Compares the printed form, not the double: 1/3 is expected as 0.33333333333333, with
            // fourteen decimals.
            EXPECT_EQ(FieldCalcText::NumberToText(r.x), QString::fromUtf16(text));
        }
    }

    // The compiled order as text: numbers, [field], {field,a,b}, "t:" texts,
    // fN functions, vN and wN $-variables, operators as written.
    QString Order(const QString& expression, int dialect1)
    {
        std::vector<FieldCalcPolish> tokens;
        // A refused expression becomes the word "error". A bare word in an expression cannot be
        // confused with it, because text tokens print with the "t:" prefix.
        if (!db.CompileExpr(expression, &tokens, dialect1)) return QStringLiteral("error");
        QStringList out;
        for (const FieldCalcPolish& p : tokens) {
            switch (p.type) {
                case FieldCalcPolish::kNumber:
                    out << QString::number(p.value);
                    break;
                case FieldCalcPolish::kField:
                    // Prints the 0-based index held by the token, so [2] in an expression appears
                    // as [1].
                    out << QStringLiteral("[%1]").arg(p.field);
                    break;
                case FieldCalcPolish::kLinkedField:
                    out << QStringLiteral("{%1,%2,%3}").arg(p.field).arg(p.link1).arg(p.link2);
                    break;
                case FieldCalcPolish::kText:
                    out << QStringLiteral("t:") + QString::fromUtf16(p.text);
                    break;
                case FieldCalcPolish::kFunction:
                    out << QStringLiteral("f%1").arg(p.code);
                    break;
                case FieldCalcPolish::kVariable:
                    out << QStringLiteral("v%1").arg(p.code);
                    break;
                case FieldCalcPolish::kTextVariable:
                    out << QStringLiteral("w%1").arg(p.code);
                    break;
                // Two-character operators are stored with bit 7 set and would print as unrelated
                // characters, so they are spelled out. kOrOr and kGreaterEq have no case here: a
                // test using them would see "ü" and "¾".
                case FieldCalcPolish::kNotEqual:
                    out << QStringLiteral("!=");
                    break;
                case FieldCalcPolish::kAndAnd:
                    out << QStringLiteral("&&");
                    break;
                case FieldCalcPolish::kLessEq:
                    out << QStringLiteral("<=");
                    break;
                default:
                    // A one-character operator holds its own character code, so "+" or "," prints
                    // as itself.
                    out << QString(QChar(p.type));
                    break;
            }
        }
        return out.join(u' ');
    }

    QemDb db;
};

TEST_F(FieldCalcTest, CompilesIntoReversePolishOrder)
{
    // `order` is written in the notation of Order. `dialect1` matters: in dialect 1, 1<=2 && 3
    // compares first, while in dialect 0, 1 + 2 && 3 joins 2 and 3 before adding.
    struct Case {
        const char16_t* expression;
        int dialect1;
        const char16_t* order;
    };
    // A leading minus has no token of its own; it becomes a subtraction from 0, so -5 compiles to
    // 0 5 -. Powers group from the left: 2^3^2 is (2^3)^2 = 64, not 2^9 = 512. The comma is
    // compiled like an operator between arguments, so max(1,2,3) puts two of them before f17. A
    // field number out of range or an unknown linked name compiles to the constant 0 and not to an
    // error.
    const Case cases[] = {
        {u"1+2*3", 0, u"1 2 3 * +"},
        {u"(1+2)*3", 0, u"1 2 + 3 *"},
        {u"2^3^2", 1, u"2 3 ^ 2 ^"},
        {u"-5", 0, u"0 5 -"},
        {u"abs(-5)", 0, u"0 5 - f1"},
        {u"max(1,2,3)", 0, u"1 2 , 3 , f17"},
        // A sign after an operator is that operand's sign.
        {u"3*-5", 0, u"3 0 5 - *"},
        {u"2^-1", 1, u"2 0 1 - ^"},
        {u"2*-2^2", 1, u"2 0 2 2 ^ - *"},
        {u"1 = -1", 1, u"1 0 1 - ="},
        // An exponent's sign belongs to its number.
        {u"1e-5", 0, u"1e-05"},
        {u"2E+3", 0, u"2000"},
        {u"1.2.3", 0, u"1.2"},
        {u".5", 0, u". 5"},
        {u"ABS(1)+Abs(2)", 0, u"1 f1 2 f1 +"},
        {u"$pi", 0, u"v38"},
        {u"$DBTitle", 0, u"w30"},
        {u"hello", 0, u"t:hello"},
        {u"'a\\tb' & \"it\\'s\"", 0, u"t:a\tb t:it's &"},
        {u"'it''s'", 0, u"t:it t:s"},
        {u"[2]", 0, u"[1]"},
        {u"[0] + [9]", 0, u"0 0 +"},
        {u"<depth>", 0, u"[1]"},
        {u"[Depth] < 1", 1, u"[1] 1 <"},
        {u"1<>2", 1, u"1 2 !="},
        {u"1!=2", 1, u"1 2 !="},
        {u"1><2", 1, u"1 2 !="},
        {u"1==2", 1, u"1 2 ="},
        {u"1<=2 && 3", 1, u"1 2 <= 3 &&"},
        {u"1 + 2 && 3", 0, u"1 2 3 && +"},
        {u"{Depth,2,3}", 0, u"{1,2,3}"},
        {u"{Depth}", 0, u"{1,0,0}"},
        {u"{Nothing,1}", 0, u"0"},
        {u"right('abcd',2) & mid('abcdef',1,3)", 0, u"t:abcd 2 , f21 t:abcdef 1 , 3 , f20 &"},
        {u"（", 0, u"("},  // outside ASCII: an operator of the low seven bits
    };
    for (const Case& c : cases) {
        const QString expression = QString::fromUtf16(c.expression);
        SCOPED_TRACE(expression.toStdString());
        // The full-width bracket is U+FF08, whose low seven bits are 0x08. The expected order is
        // that control character, so this case is compared here and the table's third column is
        // not used for it.
        if (expression == u"（") {
            EXPECT_EQ(Order(expression, c.dialect1), QStringLiteral("\x08"));
            continue;
        }
        EXPECT_EQ(Order(expression, c.dialect1), QString::fromUtf16(c.order));
    }
}

TEST_F(FieldCalcTest, RefusesBrokenExpressions)
{
    // Unbalanced brackets, blank input and unclosed quotes or names. In the last one the backslash
    // ends the text, so the escape has no character left to take.
    for (const char16_t* e : {u"(1+2", u"1+2)", u"", u"   ", u"'abc", u"[1", u"<Name", u"{Name", u"'a\\"}) {
        SCOPED_TRACE(QString::fromUtf16(e).toStdString());
        EXPECT_EQ(Order(QString::fromUtf16(e), 0), QStringLiteral("error"));
    }
    // 256 operands fit, 257 do not.
    QString many = QStringLiteral("1");
    // The text starts with one operand and the loop adds 255, which makes exactly 256; the line
    // after next appends the 257th.
    for (int i = 1; i < 256; ++i) many += QStringLiteral("&1");
    EXPECT_NE(Order(many, 0), QStringLiteral("error"));
    EXPECT_EQ(Order(many + QStringLiteral("&1"), 0), QStringLiteral("error"));

    // A field whose text does not compile keeps no tokens and reads empty.
    const int32_t f = AddCalc(QStringLiteral("(1"), 1);
    // The field is still created and keeps its calculation record; only the token list is empty.
    EXPECT_EQ(db.GetField(f)->calc->tokenCount, 0);
    EXPECT_EQ(db.GetValueText(f, 1, 0), QString());
}

TEST_F(FieldCalcTest, EvaluatesOperatorsFieldsAndResultKinds)
{
    // `kind` is 1 for a number and 2 for a text. An operator can return either: comparing two
    // texts answers "1" or "0" as text, comparing two numbers answers a number.
    struct Case {
        const char16_t* expression;
        int dialect1;
        int kind;  // 0 failed
        const char16_t* text;
    };
    // An expression has to leave exactly one value: 1 2 leaves two, while * and 1* lack operands,
    // so all three fail, as does dividing by zero. The = operator compares doubles as they are, so
    // 0.1+0.2 = 0.3 is 0, whereas the eq function in the next test calls them equal. $NumOfField
    // is 4 because the field that carries the expression counts along with the fixture's three.
    const Case cases[] = {
        {u"1+2", 1, 1, u"3"},
        {u"1&2", 1, 2, u"12"},
        {u"3*-5", 0, 1, u"-15"},
        {u"2^-1", 1, 1, u"0.5"},
        {u"1e-5*100000", 0, 1, u"1"},
        {u"-3", 0, 1, u"-3"},
        {u"1/3", 0, 1, u"0.33333333333333"},
        {u"0.00000000001 & ''", 0, 2, u"9.999999999999999e-12"},  // '%20.15e' % 1e-11
        {u"5/0", 0, 0, u""},
        {u"1 2", 0, 0, u""},
        {u"*", 0, 0, u""},
        {u"1*", 0, 0, u""},
        {u"1.2.3+0", 0, 1, u"1.2"},
        {u"'abc' = 'xyz'", 1, 2, u"0"},
        {u"'abc' = 'abc'", 1, 2, u"1"},
        {u"'abc' < 'abd'", 1, 2, u"1"},
        {u"0.1+0.2 = 0.3", 1, 1, u"0"},
        {u"[Count]+1", 1, 1, u"4"},
        {u"<Depth>*2", 0, 1, u"25"},
        {u"[3]*[2]", 0, 1, u"37.5"},
        {u"[Name] & '!'", 1, 2, u"観音埼灯台!"},
        {u"[Name]", 1, 2, u"観音埼灯台"},
        {u"{Depth}", 0, 1, u"12.5"},
        {u"cond([Count] > 0, 1, 'x')", 1, 2, u"1"},
        {u"!0", 1, 1, u"1"},
        {u"2 > 1 && 0 || 1", 1, 1, u"1"},
        {u"$NumOfField", 0, 1, u"4"},
        {u"$RecIndex + $ID", 0, 1, u"2"},
        {u"$PI", 0, 1, u"3.14159265358979"},
        {u"$NoSuchName", 0, 0, u""},
        {u"$PosX + $LayerType + $Kei", 0, 1, u"0"},  // no layer: 0
        {u"$DBTitle & '|' & $DBPath", 0, 2, u"Soundings|"},
        {u"(9 - 9) + ($DBTitle + 1)", 0, 2, u"1"},  // its number is its text read, not a stale one
        {u"$DID & ''", 0, 2, u""},                  // no record status entries
        {u"bogus", 0, 2, u"bogus"},
    };
    for (const Case& c : cases) ExpectEval(QString::fromUtf16(c.expression), c.dialect1, c.kind, c.text);
}

// Numbers from python3's math, decimal (prec 28) and datetime modules.
TEST_F(FieldCalcTest, FunctionsAgreeWithPython)
{
    // There is no dialect column, since this table runs in dialect 0 throughout.
    struct Case {
        const char16_t* expression;
        int kind;
        const char16_t* text;
    };
    // Several cases join results with &, so one text checks many: bitand, bitor, bitxor and bitnot
    // give 8, 14, 6 and -1, read as 8146-1. Halves round away from zero, 2.5 to 3 and -2.5 to -3.
    // Colours hold red in the lowest byte: 255 + 128*256 + 1*65536 = 98559. A month added to 31
    // January stops at the last day of February, 45351. cond takes 0.0000000000001 for zero and
    // picks its last argument.
    const Case cases[] = {
        {u"mod(-7,3)", 1, u"-1"},  // math.fmod(-7, 3)
        {u"mod(1,0)", 0, u""},
        {u"round(2.5) & round(-2.5)", 2, u"3-3"},
        {u"round2(1.25,1)", 1, u"1.3"},
        {u"roundx(1.005,2)", 1, u"1.01"},
        {u"roundx(1234,-2)", 1, u"0"},  // no power of ten to divide by
        {u"trunc(-2.7)", 1, u"-2"},
        {u"floor(-2.5)", 1, u"-3"},
        {u"tan($PI/2)", 1, u"0"},
        {u"tandeg(45)", 1, u"1"},
        {u"atan2deg", 2, u"atan2deg"},  // not a function: a bare word
        {u"log(0) + sqrt(-4)", 1, u"0"},
        {u"log10(1000)", 1, u"3"},
        {u"pow(2,10)", 1, u"1024"},
        {u"degrees(radians(30))", 1, u"30"},
        {u"max(1,2) + min(1,2)", 1, u"3"},
        {u"sgn(-4)", 1, u"-1"},
        {u"hex(255)", 2, u"FF"},
        {u"hex(-1)", 2, u"FFFFFFFF"},
        {u"eq(0.1+0.2, 0.3)", 1, u"1"},
        {u"ne(0.1+0.2, 0.3)", 1, u"0"},
        {u"cond(0.0000000000001, 1, 2)", 1, u"2"},
        {u"xor(1,0) & imp(0,0) & eqv(0,0) & not(3)", 2, u"1110"},
        {u"bitand(12,10) & bitor(12,10) & bitxor(12,10) & bitnot(0)", 2, u"8146-1"},
        {u"biteqv(0,0) & bitimp(1,0)", 2, u"-1-2"},
        {u"decdiv(1,3) & ''", 2, u"0.3333333333333333333333333333"},  // Decimal(1)/Decimal(3)
        {u"decdiv(1,0) & ''", 2, u""},
        {u"decadd(0.1,0.2)", 1, u"0.3"},
        {u"decmul('1.5','-2.25')", 2, u"-3.375"},
        {u"decsub('abc',1) & ''", 2, u""},
        {u"ftostr(2/3, 4)", 2, u"0.6667"},
        {u"ftostrfix(2.5, 3)", 2, u"2.500"},
        {u"currency(-1234.5,1)", 2, u"-1,234.5"},
        {u"currency(1234567.891,2.9)", 2, u"1,234,567.89"},
        {u"rgb(255,128,1)", 1, u"98559"},
        {u"cmyk(0,1,1,0)", 1, u"255"},
        {u"rrggbb('FF0000') & rrggbb('FFF')", 2, u"25516777215"},
        {u"date(2024,1,1)", 1, u"45292"},  // datetime(2024,1,1) - datetime(1899,12,30)
        {u"datetime(2024,1,1,12,0,0)", 1, u"45292.5"},
        {u"time(6,0,0)", 1, u"0.25"},
        {u"year(45292.5) & month(45292.5) & day(45292.5) & hour(45292.5)", 2, u"20241112"},
        {u"weekday(date(2024,1,1))", 1, u"2"},
        {u"weekdaystr(date(2024,1,1))", 2, u"月曜"},
        {u"weekdaystr(date(2024,1,1)) + 0", 2, u"2"},
        {u"weekdaystr(0)", 2, u""},
        {u"datetimeadd(date(2024,1,31),1,1)", 1, u"45351"},  // 2024-02-29
        {u"datetimeadd(1,1,9)", 1, u"0"},
        {u"datetimediff(date(2024,3,1),date(2024,1,1),2)", 1, u"60"},
        {u"SearchField('count')", 2, u"2"},
        {u"SearchField('none')", 2, u"-1"},
        {u"FieldData(1,0)", 1, u"12.5"},
        {u"FieldData(1,0) + 1", 1, u"13.5"},
        {u"MultiLink(1,1)", 2, u"12.5"},
        {u"NumOfMultiLink(1)", 1, u"1"},
        {u"filetitle('/data/charts/kannon.ndv') & '|' & fileext('/a/b.ndv')", 2, u"kannon|.ndv"},
        {u"filename('/a/b.ndv') & '|' & filedir('/a/b.ndv')", 2, u"b.ndv|/a/"},
        {u"ShortPathName('/no/such/file')", 2, u"/no/such/file"},
        {u"LongPathName('/no/such/file')", 2, u""},
        {u"DBLookup('a','b','c','d')", 2, u""},  // no project to look in
    };
    for (const Case& c : cases) ExpectEval(QString::fromUtf16(c.expression), 0, c.kind, c.text);
}

TEST_F(FieldCalcTest, TextFunctions)
{
    // A kind of 2 is expected even for functions that answer with a number, such as find or len;
    // that number comes back as text.
    struct Case {
        const char16_t* expression;
        int kind;
        const char16_t* text;
    };
    // Positions count from 0, and the third argument of find is which match to take: 'aa' lies in
    // 'aaa' at 0 and, overlapping, at 1, so match 2 gives 1 and match 3 gives -1. findr counts
    // matches from the end. left takes a surrogate pair as one character, yet len counts it as 2.
    // Rept adds copies to the original, so 2 gives ababab, while Repeat gives abab. UrlEncode
    // works on code page 932 bytes, so テ becomes %83%65. ToKansuji results keep their number:
    // adding 0 gives 1005 back.
    const Case cases[] = {
        {u"left('abc',0) & ''", 2, u""},
        {u"left('\U0001F600x',1)", 2, u"\U0001F600"},  // a pair is one character
        {u"right('abcd',2) & mid('abcdef',1,3)", 2, u"cdbcd"},
        {u"mid(-1, 2, 3)", 2, u""},
        {u"mid('abcdef',1,3)", 2, u"bcd"},
        {u"find('aaa','aa',3)", 2, u"-1"},
        {u"'x' & find('aaa','aa',3)", 2, u"x-1"},
        {u"mid(1,2)", 0, u""},  // two operands for three
        {u"len('\U0001F600') + 0", 2, u"2"},
        {u"find('aaa','aa',2) & find('aaa','aa',3)", 2, u"1-1"},
        {u"findr(Repeat('a',40),'a',1)", 2, u"39"},  // the last of all matches
        {u"findr('abcabc','bc',2)", 2, u"1"},
        {u"asc('A') & chr(26085) & chr(0)", 2, u"65日"},
        {u"ucase('abcé') & lcase('XY')", 2, u"ABCéxy"},
        {u"TrimLeft('\u3000 \ta ') & '|' & TrimRight(' a \u3000')", 2, u"\ta | a"},
        {u"Rept('ab',2) & '|' & Repeat('ab',2) & '|' & Rept('ab',0) & '|' & Repeat('ab',0)", 2,
         u"ababab|abab|ab|"},
        {u"Replace('a.b.c','.','--')", 2, u"a--b--c"},
        {u"Replace('abc','','x')", 2, u"abc"},
        {u"Replace('abc','b')", 0, u""},
        {u"TokenReplace(',a,,b,', ',', '/')", 2, u"a/b"},
        {u"UrlEncode('テスト a~')", 2, u"%83%65%83%58%83%67%20a%7E"},
        {u"mbslen('テストa')", 2, u"7"},  // iconv -t CP932 | wc -c
        {u"BIT('FF')", 2, u"0000 0000 0000 0000 0000 0000 1111 1111 "},
        {u"ToZen('ｶﾞA1 ')", 2, u"ガＡ１\u3000"},  // uconv -x Halfwidth-Fullwidth
        {u"ToHan('ガがＡ')", 2, u"ｶﾞｶﾞA"},
        {u"ToHan2('ガが')", 2, u"ｶﾞが"},
        {u"NumToZen('a12') & NumToHan('３x')", 2, u"a１２3x"},
        {u"ToRoman(1994)", 2, u"ＭＣＭⅩＣⅣ"},  // roman.toRoman(1994), mapped
        {u"ToRoman(3999)", 2, u"ＭＭＭＣＭⅩＣⅨ"},
        {u"ToRoman(9)", 2, u"Ⅸ"},
        {u"ToRoman(4000) & ToRoman(0)", 2, u"40000"},
        {u"ToKansuji(12.5,-1)", 2, u"一二・五"},
        {u"ToKansuji(15,0) & ToKansuji(1234,0) & ToKansuji(1234,1)", 2, u"拾五千二百三拾四壱千弐百参拾四"},
        {u"ToKansuji(11111,0)", 2, u"万千百拾一"},
        {u"ToKansuji(1005,0)", 2, u"千五"},
        {u"ToKansuji(200000,0)", 2, u"二拾万"},
        {u"ToKansuji(110000,0)", 2, u"拾一万"},
        {u"ToKansuji(100000001,0)", 2, u"億一"},
        {u"ToKansuji(30000000000,1)", 2, u"参百億"},
        {u"ToKansuji(0,0)", 2, u""},
        {u"ToKansuji(1005,0) + 0", 2, u"1005"},
        {u"comp('a','A') & compi('a','A') & comp('a','b')", 2, u"10-1"},
        // Japanese collation at primary strength (ICU): width, kana type and
        // case compare equal.
        {u"comp2('ｶ','カ') & comp2('か','カ') & comp2('a','A') & comp2('a','b')", 2, u"0001"},
        {u"EnvStr('%PATH%')", 2, u"%PATH%"},  // no variable allowed
    };
    for (const Case& c : cases) ExpectEval(QString::fromUtf16(c.expression), 0, c.kind, c.text);
}

TEST(FieldCalcText, NumberTextsAndNormalising)
{
    EXPECT_EQ(FieldCalcText::NumberToText(0), QStringLiteral("0"));
    // Negative zero must not print a sign.
    EXPECT_EQ(FieldCalcText::NumberToText(-0.0), QStringLiteral("0"));
    // Very large and very small magnitudes switch to exponent form with fifteen decimals; ordinary
    // ones such as 123.456 print plainly.
    EXPECT_EQ(FieldCalcText::NumberToText(1e16),
              QStringLiteral("1.000000000000000e+16"));  // '%20.15e' % 1e16
    EXPECT_EQ(FieldCalcText::NumberToText(1e-11),
              QStringLiteral("9.999999999999999e-12"));  // as python3 prints it
    EXPECT_EQ(FieldCalcText::NumberToText(2.5e-11), QStringLiteral("2.500000000000000e-11"));
    EXPECT_EQ(FieldCalcText::NumberToText(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(FieldCalcText::NumberToText(123.456), QStringLiteral("123.456"));
    EXPECT_EQ(FieldCalcText::NumberToText(-2.5), QStringLiteral("-2.5"));
    // A magnitude this small is taken as zero.
    EXPECT_EQ(FieldCalcText::NormalizeDouble(1e-101), 0);
    // As doubles the two sides differ in their last bits. Normalising removes that difference,
    // which lets eq(0.1+0.2, 0.3) answer 1.
    EXPECT_EQ(FieldCalcText::NormalizeDouble(0.1 + 0.2), FieldCalcText::NormalizeDouble(0.3));
    // Doubles near 1e20 lie 16384 apart, so adding 1 changes nothing; the check is that
    // normalising hands 1e20 back exactly.
    EXPECT_EQ(FieldCalcText::NormalizeDouble(1e20 + 1), 1e20);
}

TEST_F(FieldCalcTest, KeyPairsAndTheEnvironmentAreReadOnlyWhereAllowed)
{
    db.SetKeyPair(QStringLiteral("Harbour"), QStringLiteral("42"));
    // A $-name that matches a key pair of the database reads that pair's value.
    EXPECT_EQ(Eval(QStringLiteral("$Harbour"), 0).text, QStringLiteral("42"));
    // The value is text but still takes part in arithmetic, 42 + 1, and the answer stays text.
    EXPECT_EQ(Eval(QStringLiteral("KeyPair('Harbour') + 1"), 0).text, QStringLiteral("43"));
    // With no layer, and in the next line no project, to look in, the function hands back the name
    // it was given.
    EXPECT_EQ(Eval(QStringLiteral("LayerKeyPair('Harbour')"), 0).text, QStringLiteral("Harbour"));
    EXPECT_EQ(Eval(QStringLiteral("PrjKeyPair('Harbour')"), 0).text, QStringLiteral("Harbour"));
    // HOME is set, but no setting names it: a data file cannot read it.
    ASSERT_FALSE(qEnvironmentVariable("HOME").isEmpty());
    // Fails like any unknown $-name. The assertion above matters: where HOME is unset, this check
    // would pass without proving anything.
    EXPECT_EQ(Eval(QStringLiteral("$HOME"), 0).kind, 0);
    QString value;
    EXPECT_FALSE(FieldCalc::ReadAllowedEnvironment(QStringLiteral("HOME"), &value));
}

TEST_F(FieldCalcTest, VariablesOfTheDatabaseItself)
{
    // A stand-alone database: no layer; record 1 marked, record 0 not.
    db.MarkRecord(1, 1);
    // Read digit by digit: 0 for not being in a layer, 1 for the marked record, 2 records, and
    // field index 3, the first after the fixture's fields.
    EXPECT_EQ(Eval(QStringLiteral("$IsInData & $IsSelected & $NumOfRec & $FieldIndex"), 0).text,
              QStringLiteral("0123"));
    EXPECT_EQ(Eval(QStringLiteral("$IsSelected"), 0, 0).x, 0);
    // Dates count in days and times in fractions of a day, so a moment less its date and its time
    // is 0. The tolerance of 1e-3 days is about 86 seconds.
    const Result now = Eval(QStringLiteral("$DateTime - $Date - $Time"), 0);
    EXPECT_EQ(now.kind, 1);
    EXPECT_NEAR(now.x, 0, 1e-3);  // the clock may tick between the reads
}

TEST_F(FieldCalcTest, FailuresReadAsNoValueAndNestingStops)
{
    // A failed evaluation is an empty value, never the number 0.
    const int32_t broken = AddCalc(QStringLiteral("[Depth]/0"), 3, kFieldReal, QStringLiteral("Broken"));
    EXPECT_EQ(db.GetValueText(broken, 1, 0), QString());
    QemDbCell cell;
    // The empty text alone does not show that the value is missing, so the cell's null mark is
    // checked too.
    ASSERT_NE(db.GetCell(broken, 1, &cell, 1), 0);
    EXPECT_EQ(cell.isNull, 1);
    const int32_t fine = AddCalc(QStringLiteral("[Depth]*2"), 3, kFieldReal, QStringLiteral("Fine"));
    // A working field beside the broken one: 12.5 * 2, read both as text and as a double.
    EXPECT_EQ(db.GetValueText(fine, 1, 0), QStringLiteral("25"));
    EXPECT_EQ(db.GetValueDouble(fine, 1), 25);

    // A field that reads itself fails for every record.
    const int32_t self = AddCalc(QStringLiteral("[Self]+1"), 3, kFieldReal, QStringLiteral("Self"));
    // Prepared again now that the field is in the table, so that its own name can be found.
    db.PrepareField(self);
    EXPECT_EQ(db.GetValueText(self, 1, 0), QString());

    // Twelve fields, each reading the next: the twelfth nested evaluation
    // fails and the eleventh reads it as nothing (0).
    const int32_t first = db.GetFieldCount();
    for (int i = 0; i < 12; ++i) {
        // C0 to C10 each add 1 to the next field, and C11 is the constant 100 that ends the chain.
        const QString text = i < 11 ? QStringLiteral("[C%1]+1").arg(i + 1) : QStringLiteral("100");
        AddCalc(text, 3, kFieldReal, QStringLiteral("C%1").arg(i));
    }
    // Each field names one that is added after it, so all are prepared again once the whole chain
    // exists.
    for (int i = 0; i < 12; ++i) db.PrepareField(first + i);
    // Starting at C0, C11 would be the twelfth level and is refused. C10 reads 0 and gives 1, C9
    // gives 2, and so on up to 11 at C0.
    EXPECT_EQ(db.GetValueDouble(first, 1), 11);
    // Starting one field later, C11 is only the eleventh level and answers 100. C10 gives 101, and
    // ten additions lead to 110.
    EXPECT_EQ(db.GetValueDouble(first + 1, 1), 110);
}

TEST_F(FieldCalcTest, FieldsThatReadEachOtherManyTimesStopSoon)
{
    // Two fields that read each other 200 times per evaluation: without a
    // bound on the nested evaluations one read would take 200^11 of them.
    QString many = QStringLiteral("0");
    // All 200 places use the same marker, so a single arg call below fills in every one of them.
    for (int i = 0; i < 200; ++i) many += QStringLiteral("+[%1]");
    const int32_t a = AddCalc(many.arg(QStringLiteral("B")), 3, kFieldReal, QStringLiteral("A"));
    const int32_t b = AddCalc(many.arg(QStringLiteral("A")), 3, kFieldReal, QStringLiteral("B"));
    // A was added before B existed, so both are prepared again to let their names resolve.
    db.PrepareField(a);
    db.PrepareField(b);
    EXPECT_EQ(db.GetValueText(a, 1, 0), QString());
    // The next read starts afresh and still answers.
    const int32_t c = AddCalc(QStringLiteral("[Depth]+1"), 3, kFieldReal, QStringLiteral("C"));
    EXPECT_EQ(db.GetValueText(c, 1, 0), QStringLiteral("13.5"));
}

TEST(FieldCalcBufferPool, LendsAndTakesBackBuffers)
{
    // Two buffers held at once must have different numbers.
    const int a = FieldCalcBufferPool::Acquire();
    const int b = FieldCalcBufferPool::Acquire();
    EXPECT_NE(a, b);
    EXPECT_NE(FieldCalcBufferPool::GetBuffer(a), nullptr);
    // Numbers below zero or far past the pool give no buffer instead of reaching outside it.
    EXPECT_EQ(FieldCalcBufferPool::GetBuffer(-1), nullptr);
    EXPECT_EQ(FieldCalcBufferPool::GetBuffer(1 << 20), nullptr);
    FieldCalcBufferPool::Release(a);
    // Releasing a number that was never lent has to be harmless: the next Acquire still returns
    // the slot freed just before.
    FieldCalcBufferPool::Release(-5);
    EXPECT_EQ(FieldCalcBufferPool::Acquire(), a);
    // Both buffers go back, since the pool is reached through static calls and would otherwise
    // stay short of them for whatever runs later in the process.
    FieldCalcBufferPool::Release(a);
    FieldCalcBufferPool::Release(b);
}

}  // namespace
