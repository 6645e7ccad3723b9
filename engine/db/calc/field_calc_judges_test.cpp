// The calculator's functions judged by independent tools: python3's
// decimal (28 digits), math, datetime, urllib and roman modules, iconv for
// code page 932 byte lengths and ICU's uconv for character widths.

#include <gtest/gtest.h>

#include <QtCore/QProcess>

#include "engine/db/qem_db.h"
#include "engine/db/testing/calc_eval.h"
#include "platform/core/testing/judges.h"

namespace {

// One question put to both sides: our calculator evaluates `expression`, and the judge script
// receives `python` as the text that should give the same answer. `mode` is passed on to the
// script unchanged.
struct Judged {
    const char* mode;  // str, num or dec
    const char16_t* expression;
    const char* python;
};

// Evaluates expressions in dialect 0 on a database of one record.
class Calculator {
public:
    Calculator()
    {
        InstallEngineDbServices({});
        db_.AddNamedField(kFieldReal, QStringLiteral("Depth"), 0, 16);
        db_.SetRecordCount(1);
    }
    // The result's text, or its number written in full.
    QString Eval(const QString& expression)
    {
        // Seventeen significant digits carry a double through text and back without loss. A failed
        // evaluation becomes the word "failed", so the judge can't mistake it for an empty text.
        const CalcResult r = EvalCalc(db_, expression);
        if (r.kind == 2) return r.text;
        return r.kind == 1 ? QString::number(r.x, 'g', 17) : QStringLiteral("failed");
    }

private:
    QemDb db_;
};

// All cases are evaluated first and sent to a single Python process as one batch, so the
// interpreter starts only once.
TEST(FieldCalcJudges, AgreeWithPython)
{
    // The dec cases join their result with & so that it arrives as text: a quotient such as 1/3
    // keeps 28 digits there, more than a double can hold.
    const Judged cases[] = {
        {"dec", u"decadd('123456789.123456789','0.000000001') & ''",
         "D('123456789.123456789') + D('0.000000001')"},
        {"dec", u"decsub('0.1','0.3') & ''", "D('0.1') - D('0.3')"},
        {"dec", u"decmul('1.1','1.1') & ''", "D('1.1') * D('1.1')"},
        {"dec", u"decmul('12345678901234.5','98765.4321') & ''", "D('12345678901234.5') * D('98765.4321')"},
        {"dec", u"decdiv(1,3) & ''", "D(1) / D(3)"},
        {"dec", u"decdiv(2,7) & ''", "D(2) / D(7)"},
        {"dec", u"decdiv('-1','8') & ''", "D(-1) / D(8)"},
        {"str", u"decdiv(1,0) & ''", "''"},
        {"num", u"eq(0.1+0.2, 0.3)", "float(norm(0.1 + 0.2) == norm(0.3))"},
        {"num", u"eq(100000000000000000000+10000, 100000000000000000000)",
         "float(norm(1e20 + 1e4) == norm(1e20))"},
        {"num", u"ne(1/3, 0.3333333333333333)", "float(norm(1 / 3) != norm(0.3333333333333333))"},
        {"num", u"lt(0.7+0.1, 0.8)", "float(norm(0.7 + 0.1) < norm(0.8))"},
        {"num", u"mod(-7,3)", "math.fmod(-7, 3)"},
        {"num", u"mod(7.5,-2)", "math.fmod(7.5, -2)"},
        {"num", u"sin(10)", "math.sin(math.fmod(10, 2 * math.pi))"},
        {"num", u"cos(-4)", "math.cos(-4)"},
        {"num", u"tan(1)", "math.tan(1)"},
        {"num", u"pow(2,0.5)", "math.pow(2, 0.5)"},
        {"num", u"log10(2) + log(10)", "math.log10(2) + math.log(10)"},
        {"num", u"exp(1.5)", "math.exp(1.5)"},
        {"num", u"atan(1)*4", "math.atan(1) * 4"},
        {"num", u"asindeg(0.5)", "math.degrees(math.asin(0.5))"},
        {"num", u"acos(-1)", "math.acos(-1)"},
        {"num", u"sqrt(2)", "math.sqrt(2)"},
        {"num", u"date(2024,2,29)", "days(2024, 2, 29)"},
        {"num", u"date(1899,12,30) + date(1600,1,1)", "days(1899, 12, 30) + days(1600, 1, 1)"},
        {"num", u"datetime(1900,3,1,6,0,0)", "days(1900, 3, 1, 6)"},
        {"num", u"datetimeadd(date(2023,1,31),1,1)", "days(2023, 2, 28)"},
        {"num", u"datetimeadd(date(2023,3,15),2,0)", "days(2025, 3, 15)"},
        {"num", u"datetimeadd(date(2024,1,1),36,3)", "days(2024, 1, 2, 12)"},
        {"num", u"weekday(date(2026,12,28))", "wd(2026, 12, 28)"},
        {"num", u"datetimediff(date(2024,12,31), date(2024,1,1), 2)",
         "(datetime.date(2024,12,31) - datetime.date(2024,1,1)).days"},
        {"num",
         u"hour(datetime(2024,1,1,13,45,30)) * 10000 + minute(datetime(2024,1,1,13,45,30)) * 100 + "
         u"second(datetime(2024,1,1,13,45,30))",
         "134530"},
        {"str", u"UrlEncode('観音埼 灯台~')", "url('観音埼 灯台~')"},
        {"str", u"UrlEncode('a+b/c?d=e&f')", "url('a+b/c?d=e&f')"},
        {"str", u"ToRoman(1994)", "zen_roman(1994)"},
        {"str", u"ToRoman(3888)", "zen_roman(3888)"},
        {"str", u"ToRoman(49)", "zen_roman(49)"},
        {"str", u"ToRoman(7)", "zen_roman(7)"},
        {"str", u"ToRoman(2024)", "zen_roman(2024)"},
    };
    Calculator calc;
    QByteArray input;
    for (const Judged& c : cases) {
        const QString ours = calc.Eval(QString::fromUtf16(c.expression));
        // Each case is one line of three fields separated by tabs. An answer holding a tab or a
        // line break would shift the fields, so no case may produce one.
        input += QByteArray(c.mode) + '\t' + ours.toUtf8() + '\t' + c.python + '\n';
    }
    // roman is not part of Python's standard library, so its presence is required before the
    // script starts.
    ASSERT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("roman")}));
    QProcess python;
    ASSERT_TRUE(KivTesting::StartJudge(python, KivTesting::PythonJudge(),
                                       {QStringLiteral(KIV_TESTDATA "/field_calc_judge.py")}));
    python.write(input);
    // Closing the channel signals end of input; a script that reads until then would otherwise
    // wait until the timeout.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    // Checked before the summary, so that a script that breaks down shows its own error output
    // instead of a bare text mismatch.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The summary has to name the full number of cases, so a run that skipped some fails even when
    // it found no mismatch.
    EXPECT_EQ(out, QStringLiteral("checked %1 failed 0").arg(std::size(cases))) << out.toStdString();
}

// Feeds `input` to a tool and returns its standard output. A tool that cannot start gives an empty
// array, which the callers assert against. After a timeout, whatever has arrived so far is
// returned.
QByteArray RunJudge(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess process;
    if (!KivTesting::StartJudge(process, program, args)) return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

TEST(FieldCalcJudges, ByteLengthsAgreeWithIconv)
{
    Calculator calc;
    // NEC and IBM extensions, and the characters where code page 932 and
    // Shift_JIS part.
    for (const char16_t* text : {u"テスト", u"観音埼灯台 A1", u"ｶﾞｷﾞ", u"－～∥￢", u"①Ⅲ㈱髙"}) {
        const QString t = QString::fromUtf16(text);
        SCOPED_TRACE(t.toStdString());
        // Only the size of the converted text matters. "ｶﾞｷﾞ" is four half-width characters of one
        // byte each, so both sides must say 4, while "テスト" takes two bytes a character and gives
        // 6.
        const QByteArray bytes =
            RunJudge(QStringLiteral("iconv"), {"-f", "UTF-8", "-t", "CP932"}, t.toUtf8());
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(calc.Eval(QStringLiteral("mbslen('%1')").arg(t)), QString::number(bytes.size()));
    }
}

TEST(FieldCalcJudges, WidthsAgreeWithUconvOnCodePage932)
{
    Calculator calc;
    // Only characters that code page 932 pairs as ICU does: ICU converts
    // more, and pairs the quotes, the backslash and "~" otherwise.
    const QString half = QStringLiteral("ｶﾞｷﾞｸﾞﾊﾟﾋﾟｱｲｳAz09!#$%&()*+,-./:;<=>?@[]^_{|}");
    const QString full =
        QString::fromUtf8(RunJudge(QStringLiteral("uconv"),
                                   {"-f", "utf-8", "-t", "utf-8", "-x", "Halfwidth-Fullwidth"},
                                   half.toUtf8()))
            // ICU leaves ｸﾞ as ク and a combining mark.
            .normalized(QString::NormalizationForm_C);
    ASSERT_FALSE(full.isEmpty());
    // ToZen joins a letter and its voicing mark into one character, so uconv's output has to be in
    // composed form before the two can be equal.
    EXPECT_EQ(calc.Eval(QStringLiteral("ToZen('%1')").arg(half)).toStdString(), full.toStdString());

    const QString wide =
        QStringLiteral("ガギグパピアイウＡｚ０９！＃＄％＆（）＊＋，－．／：；＜＝＞？＠［］＾＿｛｜｝");
    // No normalising is needed in this direction: ガ is meant to come apart into ｶ and ﾞ, which is
    // the form both sides deliver.
    const QString narrow = QString::fromUtf8(RunJudge(
        QStringLiteral("uconv"), {"-f", "utf-8", "-t", "utf-8", "-x", "Fullwidth-Halfwidth"}, wide.toUtf8()));
    ASSERT_FALSE(narrow.isEmpty());
    EXPECT_EQ(calc.Eval(QStringLiteral("ToHan2('%1')").arg(wide)).toStdString(), narrow.toStdString());
}

}  // namespace
