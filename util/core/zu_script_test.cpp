/*
 * Drives the script host through real runs and real files in a temporary folder, checking return
 * codes, result texts and error reports. The fixture points the settings file into that folder, so
 * the time limit and the scrambling key come from what a test writes there and not from the user's
 * settings. The run tests share one JScript source, kCalc, whose line numbers appear in the
 * expected reports. The file tests save, reload and compare raw bytes, and the last one interrupts
 * a save at each step.
 */
#include "util/core/zu_script.h"

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/testing/interrupted_save.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_scrambler.h"

namespace {

// The order of the members matters: QCoreApplication keeps a reference to argc and uses argv, so
// both are declared before app and outlive it. The folder behind dir is deleted when the fixture
// is destroyed, after TearDown.
class ZuScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only one application object may exist in a process, so one that is already there is used
        // instead.
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        ZuProfile::SetFileName(dir.filePath(QStringLiteral("kiv2.ini")));
    }
    void TearDown() override { ZuProfile::SetFileName(); }

    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // A file that cannot be opened gives the same empty array as an empty file.
    QByteArray Bytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces what the file held, since WriteOnly truncates. The return type has to be void
    // because ASSERT_TRUE returns without a value on failure; it then leaves this helper, not the
    // calling test.
    void Put(const QString& path, const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    int argc = 1;
    char name[16] = "script_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
};

const char* kCalc =
    "function add(a, b) { return Number(a) + Number(b); }\n"
    "function three() { return 3; }\n"
    "var cat = function (a, b) { return a + b; };\n"
    "function bad() {\n"
    "    var q = 1;\n"
    "    return undefinedThing + q;\n"
    "}\n"
    "function thrown() { throw 'plain'; }\n"
    "function none() {}\n"
    "function yes() { return 1 < 2; }\n"
    "function tenth() { return 0.1 + 0.2; }\n"
    "function count() { return arguments.length; }\n"
    "function spin() { for (;;) {} }\n";

TEST_F(ZuScriptTest, ProceduresReturnText)
{
    ZuScript script;
    script.SetLanguage(1);
    ASSERT_EQ(script.SetCode(QString::fromLatin1(kCalc)), 1);
    EXPECT_EQ(script.Procedures(),
              QStringList({"add", "three", "cat", "bad", "thrown", "none", "yes", "tenth", "count", "spin"}));
    struct Case {
        const char* name;
        QStringList args;
        const char* result;
    };
    // Arguments arrive as text, which is why add converts them with Number: "1.5" and "2" give
    // 3.5, while cat joins its two strings. The results are not plain JavaScript texts: 1 < 2
    // reads "True", a missing return value reads as an empty text, and 0.1 + 0.2, which is
    // 0.30000000000000004 as a double, reads "0.3".
    const Case cases[] = {
        {"three", {}, "3"},  {"add", {"1.5", "2"}, "3.5"}, {"cat", {"海", "図"}, "海図"},   {"none", {}, ""},
        {"yes", {}, "True"}, {"tenth", {}, "0.3"},         {"count", {"a", "b", "c"}, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script.RunProcedure(QString::fromLatin1(c.name), c.args, false), 1);
        EXPECT_EQ(script.Result(), QString::fromUtf8(c.result));
        EXPECT_TRUE(script.Error().isEmpty());
    }
    // An empty name changes nothing.
    EXPECT_EQ(script.RunProcedure(QString(), {}, false), 0);
    // The 3 is still the result of count with its three arguments, the last case of the table, so
    // a case appended there changes this expectation.
    EXPECT_EQ(script.Result(), QStringLiteral("3"));
}

TEST_F(ZuScriptTest, FailuresGiveAReport)
{
    ZuScript script;
    script.SetLanguage(1);
    ASSERT_EQ(script.SetCode(QString::fromLatin1(kCalc)), 1);
    struct Case {
        const char* name;
        const char* report;
    };
    const Case cases[] = {
        {"bad",
         " Microsoft JScript runtime error(5009) Line:6 Col:0 undefinedThing is not defined\r\n"
         "        return undefinedThing + q;"},
        {"thrown", " Microsoft JScript runtime error(5022) Line:0 Col:0 plain\r\n    "},
        {"missing", " Microsoft JScript runtime error(5009) Line:0 Col:0 'missing' is undefined\r\n    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script.RunProcedure(QString::fromLatin1(c.name), {}, false), 2);
        EXPECT_EQ(script.Error(), QString::fromLatin1(c.report));
        EXPECT_TRUE(script.Result().isEmpty());
        // The failure is reported once; asking again keeps the text.
        EXPECT_EQ(script.GetErrorText(), QString::fromLatin1(c.report));
    }
    // A syntax error refuses the code, and the earlier code is gone.
    EXPECT_EQ(script.SetCode(QStringLiteral("var a = 1;\nvar b = ;\n")), 0);
    // The error sits in the second line of the text just passed, so lines are counted from the
    // start of each new code.
    EXPECT_TRUE(script.Error().startsWith(
        QStringLiteral(" Microsoft JScript compilation error(1002) Line:2 Col:0 ")));
    EXPECT_TRUE(script.Error().endsWith(QStringLiteral("\r\n    var b = ;")));
    EXPECT_EQ(script.RunProcedure(QStringLiteral("three"), {}, false), 2);
    // A null text is refused and leaves no code.
    EXPECT_EQ(script.SetCode(QString()), 0);
    // Null, not merely empty: the three functions of kCalc and the refused text have left nothing
    // behind.
    EXPECT_TRUE(script.Code().isNull());
}

TEST_F(ZuScriptTest, RunsAreTimeLimited)
{
    ZuScript defaults;
    EXPECT_EQ(defaults.TimeOut(), -1);
    // Has to come before the next host is built, because the constructor reads the setting once.
    // The host built above found no setting and holds -1.
    ZuProfile::WriteInt(QStringLiteral("ScriptControl"), QStringLiteral("TimeOut"), 300);
    ZuScript script;
    EXPECT_EQ(script.TimeOut(), 300);
    script.SetLanguage(1);
    ASSERT_EQ(script.SetCode(QString::fromLatin1(kCalc)), 1);
    // spin() never returns by itself, so this call ends only through the limit of 300 ms and would
    // otherwise hang the test.
    EXPECT_EQ(script.RunProcedure(QStringLiteral("spin"), {}, false), 2);
    EXPECT_TRUE(script.Error().startsWith(QStringLiteral(" ZuScript(1460) ")));
    // The host goes on working after a stopped run.
    EXPECT_EQ(script.RunProcedure(QStringLiteral("three"), {}, false), 1);
    EXPECT_EQ(script.Result(), QStringLiteral("3"));
    // A script whose top level never ends is refused.
    script.SetTimeOut(100);
    EXPECT_EQ(script.SetCode(QStringLiteral("while (true) {}")), 0);
    EXPECT_TRUE(script.Error().startsWith(QStringLiteral(" ZuScript(1460) ")));
    // A script catching the stop cannot go on.
    ASSERT_EQ(
        script.SetCode(QStringLiteral("function f() { for (;;) { try { for (;;) {} } catch (e) {} } }")), 1);
    // The inner loop is stopped after 100 ms, and the script's own catch and outer loop would then
    // start it again. Result 2 shows that the stop ends the whole run. Defining f was accepted
    // before, as the loops run only when it is called.
    EXPECT_EQ(script.RunProcedure(QStringLiteral("f"), {}, false), 2);
}

TEST_F(ZuScriptTest, NothingOfTheHostIsReachable)
{
    ZuScript script;
    script.SetLanguage(1);
    // typeof gives "undefined" for an undeclared name where a plain use would throw, so one call
    // can probe all nine names. The same code also replaces Reflect.apply, for the check at the
    // end.
    ASSERT_EQ(script.SetCode(QStringLiteral(
                  "function probe() { return [typeof Qt, typeof console, typeof print, typeof XMLHttpRequest,"
                  " typeof require, typeof process, typeof gc, typeof qsTr, typeof importScripts].join(); }\n"
                  "Reflect.apply = function () { return 'hijacked'; };\n"
                  "function real() { return 'real'; }\n")),
              1);
    ASSERT_EQ(script.RunProcedure(QStringLiteral("probe"), {}, false), 1);
    EXPECT_EQ(script.Result(),
              QStringLiteral("undefined,undefined,undefined,undefined,undefined,undefined,undefined,"
                             "undefined,undefined"));
    // The script's own globals cannot change how a procedure is called.
    ASSERT_EQ(script.RunProcedure(QStringLiteral("real"), {}, true), 1);
    // A call made through the script's replaced Reflect.apply would give "hijacked" here.
    EXPECT_EQ(script.Result(), QStringLiteral("real"));
}

TEST_F(ZuScriptTest, VBScriptAndUnconsentedDataScriptsAreRefused)
{
    ZuScript script;
    // A new host starts as VBScript, so every test that runs JScript has to call SetLanguage(1)
    // first.
    EXPECT_EQ(script.Language(), ZuScript::kVBScript);
    EXPECT_EQ(script.SetCode(QStringLiteral("Function Calc(x)\r\n  Calc = x * 2\r\nEnd Function\r\n")), 0);
    EXPECT_TRUE(script.Error().contains(QStringLiteral("VBScript")));
    EXPECT_EQ(script.RunProcedure(QStringLiteral("Calc"), {QStringLiteral("2")}, false), 2);
    EXPECT_TRUE(script.Error().contains(QStringLiteral("VBScript")));

    script.SetLanguage(1);
    const QString code = QStringLiteral("function f() { return 'ran'; }");
    // The consent argument is left at its default, false. The refusal also keeps f from being
    // defined, so the run below fails; the same text with consent is then accepted and runs.
    EXPECT_EQ(script.SetCode(code, ZuScript::Origin::DataFile), 0);
    EXPECT_TRUE(script.Error().contains(QStringLiteral("consent")));
    EXPECT_EQ(script.RunProcedure(QStringLiteral("f"), {}, false), 2);
    EXPECT_EQ(script.SetCode(code, ZuScript::Origin::DataFile, true), 1);
    EXPECT_EQ(script.RunProcedure(QStringLiteral("f"), {}, false), 1);
    EXPECT_EQ(script.Result(), QStringLiteral("ran"));
}

TEST_F(ZuScriptTest, ScriptFilesRoundTrip)
{
    // Mixes Japanese text, in a name and in a comment, with CRLF line ends, so a wrong code page
    // or any newline conversion shows up in the comparison.
    const QString text = QStringLiteral("function 計算(x) {\r\n  return x * 2; // 二倍\r\n}\r\n");
    struct Case {
        int flags;
        QByteArray head;  // the file's first bytes
    };
    // The flags are bits: 1 scrambles, 2 writes UTF-8, 3 does both. A scrambled file starts with
    // the signature whatever its encoding. The case with 3 has to stay last, because the checks
    // after the loop read the file it leaves behind.
    const Case cases[] = {
        {0, QByteArray("function \x8C\x76\x8E\x5A")},  // 計算 in code page 932
        {2, QByteArray("\xEF\xBB\xBF"
                       "function ")},
        {1, QByteArray(ZuScript::kSignature, ZuScript::kSignatureLength)},
        {3, QByteArray(ZuScript::kSignature, ZuScript::kSignatureLength)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const QString path = Path("calc.vbs");
        ASSERT_NE(ZuScript::SaveFile(path, text, c.flags), 0);
        EXPECT_FALSE(QFile::exists(Path("calc-.vbs")));
        const QByteArray bytes = Bytes(path);
        EXPECT_TRUE(bytes.startsWith(c.head));
        QString back;
        // Starts at a value LoadFile does not give, so a flag that was never written would be
        // noticed.
        int scrambled = -1;
        ASSERT_EQ(ZuScript::LoadFile(path, back, &scrambled), 1);
        EXPECT_EQ(back, text);
        EXPECT_EQ(scrambled, c.flags & 1);
    }
    // Scrambled under the script key: the UTF-8 mark comes back with it.
    const QByteArray bytes = Bytes(Path("calc.vbs"));
    // Drops the 18 signature bytes; only what follows them is scrambled.
    QByteArray body = bytes.mid(ZuScript::kSignatureLength);
    // Decodes in place. Key and length are written out instead of taken from kDefaultKey, so that
    // a changed default, which would make existing scrambled files unreadable, fails here.
    ZuScrambleDecode(body.data(), body.size(), "DX-Bolster/Qmf", 14);
    EXPECT_TRUE(
        body.startsWith("\xEF\xBB\xBF"
                        "function "));
    // Another key in the settings reads the file differently.
    ZuProfile::WriteString(QStringLiteral("ScriptControl"), QStringLiteral("ScriptKey"),
                           QStringLiteral("other-key-1234"));
    QString other;
    // Still 1, as the file has bytes: a wrong key is not reported, it only yields a different
    // text.
    ASSERT_EQ(ZuScript::LoadFile(Path("calc.vbs"), other), 1);
    EXPECT_NE(other, text);
}

TEST_F(ZuScriptTest, ReadingScriptFiles)
{
    // The signature alone is plain text, not a scrambled script.
    Put(Path("sig.js"), QByteArray(ZuScript::kSignature, ZuScript::kSignatureLength));
    QString text;
    int scrambled = -1;
    ASSERT_EQ(ZuScript::LoadFile(Path("sig.js"), text, &scrambled), 1);
    EXPECT_EQ(text, QLatin1String(ZuScript::kSignature));
    EXPECT_EQ(scrambled, 0);
    // UTF-16 with its mark, up to its first zero character.
    QByteArray utf16("\xFF\xFE", 2);
    // The array behind the literal includes its closing zero, so the loop appends four units, low
    // byte first: 78 00, 3D 00, 77 6D and 00 00.
    for (char16_t c : u"x=\u6D77")
        utf16.append(static_cast<char>(c & 0xFF)).append(static_cast<char>(c >> 8));
    // This y stands behind the zero unit and must not appear in the text read back.
    utf16.append("y\0", 2);
    Put(Path("wide.js"), utf16);
    ASSERT_EQ(ZuScript::LoadFile(Path("wide.js"), text), 1);
    EXPECT_EQ(text, QStringLiteral("x=海"));
    // Empty, missing and network files give nothing.
    Put(Path("empty.js"), QByteArray());
    // Filled beforehand to show that a failed load clears the caller's text.
    text = QStringLiteral("stale");
    EXPECT_EQ(ZuScript::LoadFile(Path("empty.js"), text), 0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(ZuScript::LoadFile(Path("missing.js"), text), 0);
    EXPECT_EQ(ZuScript::LoadFile(QStringLiteral("http://127.0.0.1:1/calc.js"), text), 0);
    EXPECT_EQ(ZuScript::LoadFile(QStringLiteral("ftp://example.invalid/calc.js"), text), 0);
    // A script that cannot be written leaves the target as it was.
    Put(Path("keep.js"), "old");
    EXPECT_EQ(ZuScript::SaveFile(Path("no-folder/keep.js"), QStringLiteral("new"), 0), 0);
    EXPECT_EQ(Bytes(Path("keep.js")), QByteArray("old"));
}

// Killed before every file call: the old script or the whole new one, and
// no temporary once a save has finished.
TEST_F(ZuScriptTest, InterruptedSaveKeepsOldOrNewScript)
{
    const QString path = Path("calc.js");
    Put(path, "old");
    const QString text = QStringLiteral("function f() { return 1; }\n").repeated(100);
    // An uninterrupted save to another file supplies the exact bytes that a finished save has to
    // produce.
    ASSERT_EQ(ZuScript::SaveFile(Path("ref.js"), text, ZuScript::kSaveUtf8), 1);
    const QByteArray fresh = Bytes(Path("ref.js"));
    EXPECT_GE(KivTesting::KillAtEveryStep([&] { ZuScript::SaveFile(path, text, ZuScript::kSaveUtf8); },
                                          [&](int k) {
                                              const QByteArray now = Bytes(path);
                                              EXPECT_TRUE(now == "old" || now == fresh) << k;
                                              // Puts the old script back, so that the next
                                              // interrupted save starts from the same state. For k
                                              // equal to 0 the file is left alone, and the check
                                              // after the call expects the new script in it.
                                              if (k) Put(path, "old");
                                          }),
              3);
    EXPECT_EQ(Bytes(path), fresh);
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
}

}  // namespace
