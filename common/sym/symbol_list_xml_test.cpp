/*
 * Checks reading and writing of the symbol lists against a data file, small documents made in code
 * and the outside tools iconv and xmllint. Builder functions wrap a body in a complete document,
 * LoadText sends it through a file into a CLineSymbol, and the tests look at the records that
 * result. The round trip compares lists field by field with ExpectSameList, while the exact text
 * of the writer is compared with one literal. Further tests cover the function table, the search
 * for user phases, and what remains after a full or broken load.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "common/sym/line_symbol.h"
#include "platform/core/code_page.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_writer.h"

namespace {

// The macro is a string literal that is joined with the file name at compile time.
const QString kLists = QStringLiteral(KIV_TESTDATA "/symbol_lists.xml");

// GoogleTest builds a new fixture for each test, so every test has its own temporary directory,
// which is removed with dir_.
class SymbolListXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        // A fatal failure in SetUp keeps the test body from running, so no test writes to a
        // directory that could not be made.
        ASSERT_TRUE(dir_.isValid());
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Loads a document given as text; the parser's result.
    int LoadText(CLineSymbol& s, const QByteArray& xml)
    {
        // Calls within one test reuse the same file. Truncate matters here: without it, a short
        // document could keep the tail of a longer one before it.
        const QString path = Path("in.xml");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        // Closing flushes the text to disk before the object opens the file by its path.
        f.close();
        return s.LoadXmlFile(path, 0, nullptr, nullptr);
    }

    QTemporaryDir dir_;
};

// A document of one list holding one SYMDEF with the given children.
QByteArray OneSymbol(const char* type, const QByteArray& body,
                     const QByteArray& defAttrs = "ID=\"1\" ATTR=\"1\"")
{
    // The XML declaration with its line feed is exactly 22 bytes long. Tests that place the list
    // inside another document cut it off with mid(22), so a change to this line means changing
    // those calls too. NAME is always added, while defAttrs lets a caller leave out ID or ATTR to
    // make the symbol fail.
    return "<?xml version=\"1.0\"?>\n<SYMLIST TITLE=\"t\" KEY=\"1\" TYPE=\"" + QByteArray(type) +
           "\" ID=\"1\" EDIT=\"0\" TIME=\"0\"><SYMDEF_DEF N=\"1\"><SYMDEF " + defAttrs + " NAME=\"n\">" +
           body + "</SYMDEF></SYMDEF_DEF></SYMLIST>";
}

// One stroke with the given attributes and children.
QByteArray OneStroke(const QByteArray& attrs, const QByteArray& body)
{
    // ARC is the type word of line lists. N is fixed at 1, so a test sees either one stroke or
    // none.
    return OneSymbol("ARC", "<LINE_DEF N=\"1\"><SLINE " + attrs + ">" + body + "</SLINE></LINE_DEF>");
}

// Everything a stroke needs and no more: EDP_LEN is left out because the reader takes 0 for it.
const QByteArray kStroke = "DIR=\"LEFT\" LEN=\"1\" DRAWMODE=\"BP\" CHK_F=\"0\" RPT_LEN=\"5\" STP_LEN=\"0\"";
// Makes a pool of two parts, so the only valid indices are 0 and 1. Both functions belong to the
// line table.
const QByteArray kTwoParts =
    "<PART_DEF N=\"2\"><PART FUNC=\"LIN\" FLAG=\"0\" W=\"1\" L=\"2\"/><PART FUNC=\"SPC\" FLAG=\"0\" L=\"1\"/>"
    "</PART_DEF>";

// Gives null both when no list was loaded and when the first list has no symbols. The pointer goes
// into the object and is valid only while that list exists.
const SYMDEF* FirstSymdef(const CLineSymbol& s)
{
    const SYMLIST* l = s.GetList(0);
    return l && !l->Symdefs.empty() ? &l->Symdefs[0] : nullptr;
}

// The size is asserted first because the loop indexes both vectors by the size of the first. An
// ASSERT leaves only this helper, and the calling test goes on.
void ExpectSameParts(const std::vector<PART>& a, const std::vector<PART>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Code, b[i].Code) << i;
        EXPECT_EQ(a[i].FLAG, b[i].FLAG) << i;
        // Compares the whole array, including the slots that the function does not use.
        EXPECT_EQ(a[i].Values, b[i].Values) << i;
    }
}

void ExpectSamePoints(const std::vector<_FPOINT>& a, const std::vector<_FPOINT>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        // Only the second list is held to z = 0, as it is the one read back from a file that
        // stores no z.
        EXPECT_EQ(b[i].z, 0) << i;
    }
}

// Every field of two lists, down to the user points.
void ExpectSameList(const SYMLIST& a, const SYMLIST& b)
{
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.TITLE, b.TITLE);
    EXPECT_EQ(a.KEY, b.KEY);
    EXPECT_EQ(a.EDIT, b.EDIT);
    EXPECT_EQ(a.TYPE, b.TYPE);
    EXPECT_EQ(a.TIME, b.TIME);
    ASSERT_EQ(a.Symdefs.size(), b.Symdefs.size());
    for (size_t i = 0; i < a.Symdefs.size(); ++i) {
        SCOPED_TRACE(i);
        const SYMDEF &x = a.Symdefs[i], &y = b.Symdefs[i];
        EXPECT_EQ(x.ID, y.ID);
        EXPECT_EQ(x.ATTR, y.ATTR);
        EXPECT_EQ(x.NAME, y.NAME);
        EXPECT_EQ(x.DRAWCOLOR, y.DRAWCOLOR);
        // These two are compared for every type, though WriteSymdef leaves both out of line lists
        // and MATMODE out of point lists. The compared source must therefore hold the default
        // values there.
        EXPECT_EQ(x.MATMODE, y.MATMODE);
        EXPECT_EQ(x.MASKMODE, y.MASKMODE);
        // The writer puts these fields out for point and area lists only, so for a line list a
        // difference would say nothing about the round trip.
        if (a.TYPE != kSymbolTypeLine) {
            EXPECT_EQ(x.MASKCOLOR, y.MASKCOLOR);
            EXPECT_EQ(x.RECT.x0, y.RECT.x0);
            EXPECT_EQ(x.RECT.y0, y.RECT.y0);
            EXPECT_EQ(x.RECT.x1, y.RECT.x1);
            EXPECT_EQ(x.RECT.y1, y.RECT.y1);
            EXPECT_EQ(x.MASKWIDTH, y.MASKWIDTH);
        }
        // DXY is written for area lists alone.
        if (a.TYPE == kSymbolTypeArea) {
            EXPECT_EQ(x.DXY.x, y.DXY.x);
            EXPECT_EQ(x.DXY.y, y.DXY.y);
        }
        ExpectSameParts(x.Parts, y.Parts);
        ASSERT_EQ(x.Strokes.size(), y.Strokes.size());
        for (size_t k = 0; k < x.Strokes.size(); ++k) {
            const SLINE &p = x.Strokes[k], &q = y.Strokes[k];
            EXPECT_EQ(p.DIR, q.DIR);
            EXPECT_EQ(p.LEN, q.LEN);
            EXPECT_EQ(p.DRAWMODE, q.DRAWMODE);
            EXPECT_EQ(p.CHK_F, q.CHK_F);
            EXPECT_EQ(p.RPT_LEN, q.RPT_LEN);
            EXPECT_EQ(p.STP_LEN, q.STP_LEN);
            EXPECT_EQ(p.EDP_LEN, q.EDP_LEN);
            ExpectSameParts(p.Parts, q.Parts);
            EXPECT_EQ(p.STP, q.STP);
            EXPECT_EQ(p.EDP, q.EDP);
            EXPECT_EQ(p.RPT, q.RPT);
            EXPECT_EQ(p.LIN, q.LIN);
            EXPECT_EQ(p.ETC, q.ETC);
        }
    }
    ASSERT_EQ(a.UserPhases.size(), b.UserPhases.size());
    for (size_t i = 0; i < a.UserPhases.size(); ++i) {
        const USRPHASE &x = a.UserPhases[i], &y = b.UserPhases[i];
        EXPECT_EQ(x.ID, y.ID);
        ASSERT_EQ(x.Lines.size(), y.Lines.size());
        for (size_t k = 0; k < x.Lines.size(); ++k) {
            EXPECT_EQ(x.Lines[k].W, y.Lines[k].W);
            ExpectSamePoints(x.Lines[k].Points, y.Lines[k].Points);
        }
        ASSERT_EQ(x.Circles.size(), y.Circles.size());
        for (size_t k = 0; k < x.Circles.size(); ++k) {
            EXPECT_EQ(x.Circles[k].W, y.Circles[k].W);
            EXPECT_EQ(x.Circles[k].L, y.Circles[k].L);
            ExpectSamePoints(x.Circles[k].Points, y.Circles[k].Points);
        }
    }
}

// What iconv makes of the bytes as CP932.
QString IconvFromCp932(const QByteArray& bytes)
{
    // Titles are checked by a converter outside the program, so a mistake in its own code page
    // tables cannot cancel itself out. If the tool cannot be started the text is empty, and a
    // comparison with a real title fails.
    QProcess p;
    if (!KivTesting::StartJudge(p, QStringLiteral("iconv"), {"-f", "CP932", "-t", "UTF-8"})) return {};
    p.write(bytes);
    // iconv reads to the end of its input, so without closing the channel it would go on waiting.
    p.closeWriteChannel();
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::string XmlLint(const QStringList& args, int* exitCode)
{
    QProcess p;
    // If the tool does not start, exitCode is left alone. Callers set it to -1 beforehand, so an
    // empty text from a missing tool is not taken for a pass.
    if (!KivTesting::StartJudge(p, QStringLiteral("xmllint"), args)) return {};
    p.waitForFinished();
    *exitCode = p.exitCode();
    // Both streams are joined, so an empty result means that xmllint had no complaint on either.
    return (p.readAllStandardOutput() + p.readAllStandardError()).trimmed().toStdString();
}

TEST(SymbolFunctionTable, WordsAndCodesFollowTheListType)
{
    // Each row gives a list type, a word and the entry expected for them. The order of the value
    // names is checked too, since it decides which slot of PART::Values a number goes to. LIN
    // appears twice because area lists add ANG to it, and the combined type shows that two type
    // bits together are not a type.
    struct Case {
        int32_t type;
        const char16_t* word;
        int32_t code;  // 0: not in the table
        std::vector<std::string> values;
    } cases[] = {
        {kSymbolTypeLine, u"USR", 20, {"SEC"}},
        {kSymbolTypePoint, u"USR", 20, {"SEC"}},
        {kSymbolTypeLine, u"CHK", 10, {"LN", "PN", "CN"}},
        {kSymbolTypeLine, u"LIN", 11, {"W", "L"}},
        {kSymbolTypeArea, u"LIN", 11, {"W", "L", "ANG"}},
        {kSymbolTypeLine, u"NLN", 21, {"W", "L", "DIR"}},
        {kSymbolTypePoint, u"CLN", 21, {"RL", "W", "L", "DANG", "SANG"}},
        {kSymbolTypeArea, u"ELP", 24, {"VL", "L", "W", "SANG", "EANG", "ANG"}},
        {kSymbolTypeLine, u"NEW", -1, {}},
        {kSymbolTypeLine, u"OFF", 0, {}},
        {kSymbolTypePoint, u"SPC", 0, {}},
        {kSymbolTypeLine, u"lin", 0, {}},
        {kSymbolTypeLine | kSymbolTypePoint, u"LIN", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.word).toStdString() + " in " + std::to_string(c.type));
        // The lookup by word respects case, so "lin" is not found, although tag and attribute
        // names are compared without it.
        const SymbolFunction* f = FindSymbolFunction(c.type, QStringView(c.word));
        if (c.code == 0) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Code, c.code);
        // Looking up by code must end at the very same entry, not at one that is merely equal.
        // Codes repeat between tables, as 21 does for NLN and CLN, so the type has to be passed
        // here as well.
        EXPECT_EQ(FindSymbolFunction(c.type, c.code), f);
        ASSERT_EQ(size_t(f->ValueCount), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(f->ValueNames[i], c.values[i]);
    }
    EXPECT_EQ(SymbolFunctionTable(kSymbolTypeLine).size(), 20u);
    // Equal data pointers show that point and area lists share one table.
    EXPECT_EQ(SymbolFunctionTable(kSymbolTypePoint).data(), SymbolFunctionTable(kSymbolTypeArea).data());
    EXPECT_TRUE(SymbolFunctionTable(0).empty());
}

TEST(SymbolRecords, FindUserPhaseTakesTheFirstOfItsId)
{
    SYMLIST list;
    list.UserPhases.resize(3);
    // The ID 7 occurs twice, so the result shows which of the two is taken.
    list.UserPhases[0].ID = 4, list.UserPhases[1].ID = 7, list.UserPhases[2].ID = 7;
    EXPECT_EQ(FindUserPhase(&list, 7), &list.UserPhases[1]);
    // The form with a count takes the number of phases first, then the array, then the ID.
    EXPECT_EQ(FindUserPhase(2, list.UserPhases.data(), 4), &list.UserPhases[0]);
    // The count bounds the search.
    EXPECT_EQ(FindUserPhase(1, list.UserPhases.data(), 7), nullptr);
    EXPECT_EQ(FindUserPhase(&list, 5), nullptr);
    EXPECT_EQ(FindUserPhase(nullptr, 7), nullptr);
    // A null array is accepted even with a count of 3, and nothing is found.
    EXPECT_EQ(FindUserPhase(3, nullptr, 7), nullptr);
}

TEST_F(SymbolListXmlTest, ReadsEveryRecordOfAQuotedFile)
{
    CLineSymbol s;
    // Later checks index the lists, so a failed load or a wrong count has to end the test here.
    ASSERT_NE(s.LoadXmlFile(kLists, 0, nullptr, nullptr), 0);
    ASSERT_EQ(s.GetListCount(), 3);

    const SYMLIST& line = *s.GetList(0);
    EXPECT_EQ(line.TYPE, kSymbolTypeLine);
    EXPECT_EQ(line.KEY, 3);
    EXPECT_EQ(line.EDIT, 7);
    EXPECT_EQ(line.TIME, 1234567890);
    // Titles and names are held in the system code page.
    EXPECT_EQ(IconvFromCp932(line.TITLE), QStringLiteral("航路記号（線）"));
    ASSERT_EQ(line.Symdefs.size(), 2u);
    const SYMDEF& dash = line.Symdefs[0];
    EXPECT_EQ(IconvFromCp932(dash.NAME), QStringLiteral("破線 & 矢印"));
    // Red is the low byte of a colour, so 0x0000FF is pure red and 0x00FF00 below is pure green.
    EXPECT_EQ(dash.DRAWCOLOR, 0x0000FF);
    EXPECT_EQ(line.Symdefs[1].DRAWCOLOR, 0x00FF00);
    ASSERT_EQ(dash.Strokes.size(), 2u);
    const SLINE& a = dash.Strokes[0];
    EXPECT_EQ(a.DIR, 2);
    // 0x22 is KAHEN (0x02) together with YOHAKU (0x20).
    EXPECT_EQ(a.DRAWMODE, 0x22);
    EXPECT_EQ(a.RPT_LEN, 6);
    EXPECT_EQ(a.STP_LEN, 1.5);
    EXPECT_EQ(a.EDP_LEN, 1.5);
    ASSERT_EQ(a.Parts.size(), 3u);
    EXPECT_EQ(a.Parts[0].Code, kLineLin);
    EXPECT_EQ(a.Parts[0].Values[0], 0.2);
    EXPECT_EQ(a.Parts[0].Values[1], 4);
    EXPECT_EQ(a.Parts[2].Code, kLineChk);
    EXPECT_EQ(a.Parts[2].FLAG, 1);
    // CHK has three values, so the last three slots stay 0. The extra parentheses keep the
    // preprocessor from splitting the macro arguments at the commas inside the braces.
    EXPECT_EQ((std::array<double, 6>{1, 2, 3, 0, 0, 0}), a.Parts[2].Values);
    // The entries are positions in Parts, of which this stroke has three, so 2 in ETC is the
    // highest possible index.
    EXPECT_EQ(a.RPT, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a.ETC, (std::vector<int32_t>{2}));
    EXPECT_TRUE(a.STP.empty());
    const SLINE& b = dash.Strokes[1];
    EXPECT_EQ(b.DIR, 4);  // the word is compared without case
    EXPECT_EQ(b.DRAWMODE, 0);
    EXPECT_EQ(b.CHK_F, 2);
    EXPECT_EQ(b.RPT_LEN, -1.0);
    EXPECT_EQ(b.EDP_LEN, 0);  // absent
    ASSERT_EQ(b.Parts.size(), 1u);
    EXPECT_EQ(b.Parts[0].Code, kLineUsr);
    EXPECT_EQ(b.Parts[0].FLAG, 2);
    EXPECT_EQ(b.Parts[0].Values[0], 7);
    ASSERT_EQ(line.UserPhases.size(), 1u);
    const USRPHASE* phase = FindUserPhase(&line, 7);
    ASSERT_NE(phase, nullptr);
    ASSERT_EQ(phase->Lines.size(), 2u);
    // A user line may have no points at all and is still kept.
    EXPECT_TRUE(phase->Lines[1].Points.empty());
    ASSERT_EQ(phase->Lines[0].Points.size(), 12u);
    EXPECT_EQ(phase->Lines[0].W, 0.3);
    // The last of twelve points is checked, so a list that stops early would be noticed.
    EXPECT_EQ(phase->Lines[0].Points[11].x, 11);
    EXPECT_EQ(phase->Lines[0].Points[11].y, -0.25);
    ASSERT_EQ(phase->Circles.size(), 1u);
    EXPECT_EQ(phase->Circles[0].L, 1.25);
    EXPECT_EQ(phase->Circles[0].Points[1].y, 0.5);

    const SYMDEF& buoy = s.GetList(1)->Symdefs.at(0);
    EXPECT_EQ(uint32_t(buoy.DRAWCOLOR), 0x40008000u);  // alpha in the high byte
    EXPECT_EQ(buoy.MASKCOLOR, 0xFFFFFF);
    EXPECT_EQ(buoy.RECT.x0, -2);
    EXPECT_EQ(buoy.RECT.y1, 3.5);
    // 0x12 is RCT (2) together with LINE (0x10).
    EXPECT_EQ(buoy.MASKMODE, 0x12);
    EXPECT_EQ(buoy.MASKWIDTH, (std::array<double, 2>{0.5, 0.25}));
    ASSERT_EQ(buoy.Parts.size(), 4u);
    EXPECT_EQ(buoy.Parts[0].Code, kFigureOff);
    EXPECT_EQ(buoy.Parts[2].Code, kFigureVwv);
    EXPECT_EQ((std::array<double, 6>{1, 2, 3, 0.1, 45, 90}), buoy.Parts[2].Values);
    EXPECT_EQ(buoy.Parts[3].Values[4], 0.05);

    const SYMLIST& area = *s.GetList(2);
    // The missing ID matters at the end of this test, where the lookup that accepts all symbols
    // passes over this list.
    EXPECT_EQ(area.ID, 0);
    const SYMDEF& net = area.Symdefs.at(0);
    EXPECT_EQ(net.DXY.x, 4);
    EXPECT_EQ(net.DXY.y, 5);
    EXPECT_EQ(net.MATMODE, 1);
    EXPECT_EQ(net.MASKMODE, 4);
    EXPECT_EQ(net.Parts.at(1).Code, kFigureElp);

    // The lookup sees what was read: the hidden symbol only when all are
    // accepted, and then lists without an ID are passed over.
    const SYMDEF* def = nullptr;
    EXPECT_EQ(s.FindSymdef(MakeSymbolRef(kSymbolTypeLine, 3, 5), nullptr, &def, false), 1);
    // Comparing addresses shows that the lookup points into the loaded list and does not hand out
    // a copy.
    EXPECT_EQ(def, &dash);
    EXPECT_EQ(s.FindSymdef(MakeSymbolRef(kSymbolTypeLine, 3, 6), nullptr, nullptr, false), 0);
    EXPECT_EQ(s.FindSymdef(MakeSymbolRef(kSymbolTypeLine, 3, 6), nullptr, &def, true), 1);
    EXPECT_EQ(def, &line.Symdefs[1]);
    EXPECT_EQ(s.FindSymdef(MakeSymbolRef(kSymbolTypeArea, 9, 1), nullptr, &def, false), 1);
    EXPECT_EQ(def, &net);
    EXPECT_EQ(s.FindSymdef(MakeSymbolRef(kSymbolTypeArea, 9, 1), nullptr, nullptr, true), 0);
}

TEST_F(SymbolListXmlTest, WrittenListsPassXmllintAndReadBackFieldByField)
{
    CLineSymbol s;
    ASSERT_NE(s.LoadXmlFile(kLists, 0, nullptr, nullptr), 0);
    ASSERT_EQ(s.GetListCount(), 3);
    // UTF-8 and Shift_JIS documents alike.
    for (const int flags : {0, 2}) {
        SCOPED_TRACE(flags);
        const QString out = Path(flags ? "sjis.xml" : "utf8.xml");
        // The value -1 is a marker that shows up in the failure message if the save never sets a
        // code.
        int code = -1;
        ASSERT_EQ(s.SaveXmlFile(out, &code, nullptr, flags), 1) << code;
        int rc = -1;
        EXPECT_EQ(XmlLint({"--noout", out}, &rc), "");
        EXPECT_EQ(rc, 0);
        // The first list holds two symbols and the other two lists share the remaining two.
        EXPECT_EQ(XmlLint({"--xpath", "count(//SYMDEF)", out}, &rc), "4");
        // The path runs through SLINE, so only parts inside strokes count: three in the first
        // stroke and one in the second. Parts that hang directly on a symbol, such as the four of
        // the buoy, are not included.
        EXPECT_EQ(
            XmlLint({"--xpath", "count(//SYMLIST/SYMDEF_DEF/SYMDEF/LINE_DEF/SLINE/PART_DEF/PART)", out}, &rc),
            "4");

        CLineSymbol back;
        ASSERT_NE(back.LoadXmlFile(out, 0, nullptr, nullptr), 0);
        ASSERT_EQ(back.GetListCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // The source is compared with what came back through the file, so a field that the
            // writer loses or the reader misses shows up here.
            ExpectSameList(*s.GetList(i), *back.GetList(i));
        }
        // And what is written again is the same text.
        const QString again = Path("again.xml");
        // The reloaded object is saved with the same flags. Equal text proves that nothing shifts
        // from one round to the next, for example by escaping twice or by rounding numbers again.
        ASSERT_EQ(back.SaveXmlFile(again, &code, nullptr, flags), 1);
        QFile f1(out), f2(again);
        ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
        QByteArray t1 = f1.readAll(), t2 = f2.readAll();
        // Everything up to the generated-by comment, which holds the time.
        t1.truncate(t1.indexOf("<!--"));
        t2.truncate(t2.indexOf("<!--"));
        EXPECT_EQ(t1, t2);
    }
}

TEST_F(SymbolListXmlTest, WriterFormsTagsIndentsAndLists)
{
    CLineSymbol s;
    auto point = std::make_unique<SYMLIST>();
    // Only values that show up in the expected text are set, and they differ from one another, so
    // swapped attributes would be noticed.
    point->TYPE = kSymbolTypePoint, point->KEY = 2, point->ID = 1, point->EDIT = 3, point->TIME = 4;
    point->TITLE = "A<B";
    SYMDEF def;
    // The lowest byte comes first in the text: 0x00030201 is written as 1,2,3. The second colour
    // has 5 in its highest byte and therefore gets a fourth number, 2,3,4,5.
    def.ID = 1, def.ATTR = 9, def.NAME = "n", def.DRAWCOLOR = 0x00030201, def.MASKCOLOR = 0x05040302;
    // 0.05 is there to fix the number format: it is written with an exponent, while 2.5 and -1
    // stay short.
    def.RECT = FRect(-1, 0.05, 2.5, 3);
    def.MASKMODE = 0x12;
    def.MASKWIDTH = {0.5, 0};
    PART vwv;
    // The six values fill the slots in table order, so SANG gets 5 and ANG gets 6. The expected
    // text has a tab before SANG.
    vwv.Code = kFigureVwv, vwv.Values = {1, 2, 3, 4, 5, 6};
    PART bad;  // a code without a word in this table is left out
    bad.Code = 2;
    // Two parts are stored but the expected text says N="1", because the count covers only parts
    // that have a word.
    def.Parts = {vwv, bad};
    point->Symdefs.push_back(def);
    USRPHASE phase;
    phase.ID = 3;
    USRLINE u;
    u.W = 0.25;
    // Twelve points are enough to make the writer break the line after ten pairs. The z of 9 must
    // not appear in the text.
    for (int i = 0; i < 12; ++i) u.Points.push_back(_FPOINT(i, -i, 9));
    phase.Lines.push_back(u);
    point->UserPhases.push_back(phase);
    ASSERT_TRUE(s.AddList(std::move(point)));

    auto line = std::make_unique<SYMLIST>();
    line->TYPE = kSymbolTypeLine, line->KEY = 1, line->ID = 1;
    SYMDEF ld;
    ld.ID = 1, ld.ATTR = 1, ld.DRAWCOLOR = 0xFF;
    SLINE stroke;
    // DIR 3 is written as LEFT, and 0x28 is KOTEI_C (0x08) plus YOHAKU (0x20).
    stroke.DIR = 3, stroke.LEN = 0.5, stroke.DRAWMODE = 0x28, stroke.RPT_LEN = 2;
    PART lin;
    lin.Code = kLineLin, lin.FLAG = 2, lin.Values = {0.3, 1};
    stroke.Parts = {lin};
    // Eleven indices show the line break after the tenth number.
    for (int i = 0; i < 11; ++i) stroke.RPT.push_back(0);
    ld.Strokes = {stroke};
    line->Symdefs.push_back(ld);
    ASSERT_TRUE(s.AddList(std::move(line)));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    writer.SetFile(&buffer);
    EXPECT_EQ(s.WriteXml(&writer, 0, nullptr), 1);
    // Without the flush, text still held by the writer would be missing from the buffer.
    writer.Flush();
    // Fixes the text byte by byte: CRLF line ends, one blank for each level, and the trailing
    // blank where a number list is broken. The line list at the end shows what the writer leaves
    // out for its type: there is no MASKCOLOR, RECT, MASKMODE or MASKWIDTH, and only the index
    // list that has entries is written.
    const QByteArray expected =
        "<LineSymbols>\r\n"
        " <SYMLIST TITLE=\"A&lt;B\" KEY=\"2\" TYPE=\"PNT\" ID=\"1\" EDIT=\"3\" TIME=\"4\">\r\n"
        "  <SYMDEF_DEF N=\"1\">\r\n"
        "   <SYMDEF ID=\"1\" ATTR=\"9\" NAME=\"n\">\r\n"
        "    <DRAWCOLOR>1,2,3</DRAWCOLOR>\r\n"
        "    <MASKCOLOR>2,3,4,5</MASKCOLOR>\r\n"
        "    <RECT>-1,5.00000000000000e-02,2.5,3</RECT>\r\n"
        "    <MASKMODE>RCT | LINE</MASKMODE>\r\n"
        "    <MASKWIDTH>0.5,0</MASKWIDTH>\r\n"
        "    <PART_DEF N=\"1\">\r\n"
        "     <PART FUNC=\"VWV\" FLAG=\"0\" VL=\"1\" CICLE=\"2\" HL=\"3\" W=\"4\"\tSANG=\"5\" ANG=\"6\"/>\r\n"
        "    </PART_DEF>\r\n"
        "   </SYMDEF>\r\n"
        "  </SYMDEF_DEF>\r\n"
        "  <USRPHASE_DEF N=\"1\">\r\n"
        "   <USRPHASE ID=\"3\">\r\n"
        "    <USRLINE_DEF N=\"1\">\r\n"
        "     <USRLINE N=\"12\" W=\"0.25\">\r\n"
        "      <POS>\r\n"
        "       0,0, 1,-1, 2,-2, 3,-3, 4,-4, 5,-5, 6,-6, 7,-7, 8,-8, 9,-9, \r\n"
        "       10,-10, 11,-11\r\n"
        "      </POS>\r\n"
        "     </USRLINE>\r\n"
        "    </USRLINE_DEF>\r\n"
        "   </USRPHASE>\r\n"
        "  </USRPHASE_DEF>\r\n"
        " </SYMLIST>\r\n"
        " <SYMLIST TITLE=\"\" KEY=\"1\" TYPE=\"ARC\" ID=\"1\" EDIT=\"0\" TIME=\"0\">\r\n"
        "  <SYMDEF_DEF N=\"1\">\r\n"
        "   <SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"\">\r\n"
        "    <DRAWCOLOR>255,0,0</DRAWCOLOR>\r\n"
        "    <LINE_DEF N=\"1\">\r\n"
        "     <SLINE DIR=\"LEFT\" LEN=\"0.5\" DRAWMODE=\"KOTEI_C | YOHAKU\" CHK_F=\"0\" RPT_LEN=\"2\" "
        "STP_LEN=\"0\" "
        "EDP_LEN=\"0\">\r\n"
        "      <PART_DEF N=\"1\">\r\n"
        "       <PART FUNC=\"LIN\" FLAG=\"2\" W=\"0.3\" L=\"1\"/>\r\n"
        "      </PART_DEF>\r\n"
        "      <RPT N=\"11\">\r\n"
        "           0,     0,     0,     0,     0,     0,     0,     0,     0,     0, \r\n"
        "           0\r\n"
        "      </RPT>\r\n"
        "     </SLINE>\r\n"
        "    </LINE_DEF>\r\n"
        "   </SYMDEF>\r\n"
        "  </SYMDEF_DEF>\r\n"
        " </SYMLIST>\r\n"
        "</LineSymbols>\r\n";
    EXPECT_EQ(buffer.data().toStdString(), expected.toStdString());
}

// The reading rules one by one, each on a small document.
TEST_F(SymbolListXmlTest, ReadingRulesAsATable)
{
    using Check = std::function<void(const CLineSymbol&)>;
    // Makes the check for a row from an expected count. The inner lambda captures n by value
    // because it runs long after this call has returned.
    const auto lists = [](int n) { return [n](const CLineSymbol& s) { EXPECT_EQ(s.GetListCount(), n); }; };
    const auto strokes = [](size_t n) {
        return [n](const CLineSymbol& s) {
            // The ASSERT returns from the lambda before the null pointer is used, and the table
            // goes on with its next row.
            ASSERT_NE(FirstSymdef(s), nullptr);
            EXPECT_EQ(FirstSymdef(s)->Strokes.size(), n);
        };
    };
    const auto parts = [](size_t n) {
        return [n](const CLineSymbol& s) {
            ASSERT_NE(FirstSymdef(s), nullptr);
            EXPECT_EQ(FirstSymdef(s)->Parts.size(), n);
        };
    };
    // Each of these strokes is valid by itself and N matches their number, so the limit of 100 is
    // the only reason for the symbol to fail. As it is the only symbol, its list goes with it.
    QByteArray manyStrokes = "<LINE_DEF N=\"101\">";
    for (int i = 0; i < 101; ++i) manyStrokes += "<SLINE " + kStroke + "/>";
    manyStrokes += "</LINE_DEF>";
    // 21 characters of two bytes each in the system code page make 42 bytes, just over the limit
    // of 41 for a title.
    const QByteArray title21 = QStringLiteral("あいうえおかきくけこさしすせそたちつてとな").toUtf8();
    struct Case {
        const char* name;
        QByteArray xml;
        Check check;
    } cases[] = {
        {"a list type in lower case adds no list",
         "<SYMLIST TITLE=\"t\" KEY=\"1\" TYPE=\"arc\" ID=\"1\" EDIT=\"0\" TIME=\"0\"><SYMDEF_DEF N=\"1\">"
         "<SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"n\"/></SYMDEF_DEF></SYMLIST>",
         lists(0)},
        {"a list without EDIT adds no list",
         "<SYMLIST TITLE=\"t\" KEY=\"1\" TYPE=\"ARC\" ID=\"1\" TIME=\"0\"><SYMDEF_DEF N=\"1\">"
         "<SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"n\"/></SYMDEF_DEF></SYMLIST>",
         lists(0)},
        {"a list whose only symbol fails is dropped", OneSymbol("ARC", "", "ID=\"1\""), lists(0)},
        {"names are compared without case",
         "<symlist title=\"t\" key=\"1\" type=\"PNT\" id=\"1\" edit=\"0\" time=\"0\"><symdef_def n=\"1\">"
         "<symdef id=\"1\" attr=\"1\" name=\"n\"><part_def n=\"1\"><part func=\"CIR\" flag=\"0\" rl=\"1\" "
         "w=\"2\"/>"
         "</part_def></symdef></symdef_def></symlist>",
         parts(1)},
        {"OFF is no part of a line list",
         OneSymbol("ARC",
                   "<PART_DEF N=\"2\"><PART FUNC=\"OFF\" FLAG=\"0\" XOFF=\"1\" YOFF=\"2\"/>"
                   "<PART FUNC=\"SPC\" FLAG=\"0\" L=\"1\"/></PART_DEF>"),
         [](const CLineSymbol& s) {
             // N announces two parts, but the refused OFF part is not counted, so SPC ends up at
             // position 0.
             ASSERT_EQ(FirstSymdef(s)->Parts.size(), 1u);
             EXPECT_EQ(FirstSymdef(s)->Parts[0].Code, kLineSpc);
         }},
        {"a part without one of its values or FLAG is dropped",
         OneSymbol("PNT",
                   "<PART_DEF N=\"3\"><PART FUNC=\"CIR\" FLAG=\"0\" RL=\"1\"/>"
                   "<PART FUNC=\"CIR\" RL=\"1\" W=\"1\"/><PART FLAG=\"0\" RL=\"1\" W=\"1\"/></PART_DEF>"),
         parts(0)},
        {"children beyond N are ignored",
         OneSymbol("PNT",
                   "<PART_DEF N=\"1\"><PART FUNC=\"NEW\" FLAG=\"0\"/><PART FUNC=\"NEW\" FLAG=\"1\"/>"
                   "</PART_DEF>"),
         [](const CLineSymbol& s) {
             ASSERT_EQ(FirstSymdef(s)->Parts.size(), 1u);
             // The two parts differ only in FLAG, so 0 proves that the first one was kept.
             EXPECT_EQ(FirstSymdef(s)->Parts[0].FLAG, 0);
         }},
        {"an N far beyond the children reserves only what is there",
         OneSymbol("PNT", "<PART_DEF N=\"2147483647\"><PART FUNC=\"NEW\" FLAG=\"0\"/></PART_DEF>"), parts(1)},
        {"a negative N reads nothing",
         OneSymbol("PNT", "<PART_DEF N=\"-1\"><PART FUNC=\"NEW\" FLAG=\"0\"/></PART_DEF>"), parts(0)},
        {"quoted and bare values, words split at a bare bar",
         OneSymbol(
             "POL",
             "<DRAWCOLOR> \" 1, 2, 3 \" </DRAWCOLOR><MASKCOLOR>#0A0B0C</MASKCOLOR>"
             "<RECT>\"1 2\"</RECT><DXY>\"7|8\"</DXY><MATMODE>RND</MATMODE><MASKMODE>usr;bogus</MASKMODE>"
             "<MASKWIDTH>3</MASKWIDTH><PART_DEF N=\"1\"><PART FUNC=\"NEW\" FLAG=\"0\"/></PART_DEF>"),
         [](const CLineSymbol& s) {
             const SYMDEF& d = *FirstSymdef(s);
             // The text has blanks outside and inside its quotes, and both layers must be gone
             // before the numbers are read.
             EXPECT_EQ(d.DRAWCOLOR, 0x030201);
             EXPECT_EQ(d.MASKCOLOR, 0x0C0B0A);
             EXPECT_EQ(d.RECT.x0, 1);
             EXPECT_EQ(d.RECT.y0, 2);
             // RECT gives only two numbers, and the missing corner counts as 0.
             EXPECT_EQ(d.RECT.x1, 0);
             EXPECT_EQ(d.DXY.x, 7);
             EXPECT_EQ(d.DXY.y, 8);
             EXPECT_EQ(d.MATMODE, 2);
             // Only usr is known, in lower case and ended by a semicolon, and it gives 8. The word
             // bogus adds nothing.
             EXPECT_EQ(d.MASKMODE, 8);
             EXPECT_EQ(d.MASKWIDTH, (std::array<double, 2>{3, 0}));
         }},
        {"an unknown MATMODE word leaves the mode",
         OneSymbol("POL",
                   "<MATMODE>CRS</MATMODE><MATMODE>HEX</MATMODE><PART_DEF N=\"1\"><PART FUNC=\"NEW\" "
                   "FLAG=\"0\"/></PART_DEF>"),
         [](const CLineSymbol& s) { EXPECT_EQ(FirstSymdef(s)->MATMODE, 1); }},
        {"DRAWMODE words joined by a bare bar",
         OneStroke("DIR=\"LEFT\" LEN=\"1\" DRAWMODE=\"KOTEI_C|YOHAKU\" "
                   "CHK_F=\"0\" RPT_LEN=\"5\" STP_LEN=\"0\"",
                   kTwoParts),
         [](const CLineSymbol& s) {
             ASSERT_EQ(FirstSymdef(s)->Strokes.size(), 1u);
             // KOTEI_C (0x08) and YOHAKU (0x20) give 0x28, just as they would with blanks round
             // the bar.
             EXPECT_EQ(FirstSymdef(s)->Strokes[0].DRAWMODE, 0x28);
         }},
        {"an RPT short of its N fails the stroke", OneStroke(kStroke, kTwoParts + "<RPT N=\"3\">0, 1</RPT>"),
         strokes(0)},
        {"an index outside the part pool fails the stroke",
         OneStroke(kStroke, kTwoParts + "<STP N=\"1\">2</STP>"), strokes(0)},
        {"a negative index fails the stroke", OneStroke(kStroke, kTwoParts + "<EDP N=\"1\">-1</EDP>"),
         strokes(0)},
        {"indices inside the pool are kept", OneStroke(kStroke, kTwoParts + "<ETC N=\"2\">1 0</ETC>"),
         strokes(1)},
        {"an unknown DIR fails the stroke",
         OneStroke("DIR=\"UP\" LEN=\"1\" DRAWMODE=\"\" CHK_F=\"0\" RPT_LEN=\"5\" STP_LEN=\"0\"", ""),
         strokes(0)},
        {"a stroke without STP_LEN fails",
         OneStroke("DIR=\"LEFT\" LEN=\"1\" DRAWMODE=\"\" CHK_F=\"0\" RPT_LEN=\"5\"", ""), strokes(0)},
        {"a symbol of 101 strokes fails", OneSymbol("ARC", manyStrokes), lists(0)},
        {"a title longer than its field is cut on a character boundary",
         "<SYMLIST TITLE=\"" + title21 +
             "\" KEY=\"1\" TYPE=\"ARC\" ID=\"1\" EDIT=\"0\" TIME=\"0\"><SYMDEF_DEF N=\"1\">"
             "<SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"ab" +
             title21 + title21 + "\"/></SYMDEF_DEF></SYMLIST>",
         [](const CLineSymbol& s) {
             ASSERT_EQ(s.GetListCount(), 1);
             // Twenty characters take 40 bytes. The one byte left under the limit of 41 cannot
             // hold half a character.
             EXPECT_EQ(s.GetList(0)->TITLE.size(), 40);
             EXPECT_EQ(IconvFromCp932(s.GetList(0)->TITLE),
                       QStringLiteral("あいうえおかきくけこさしすせそたちつてと"));
             // "ab" and thirty two-byte characters make 62 bytes, and the next character would end
             // at 64, past the limit of 63. The odd limit and the two leading letters make sure
             // that the cut follows characters and not a fixed length.
             EXPECT_EQ(FirstSymdef(s)->NAME.size(), 62);
             // The thirtieth character is the ninth of the repeated text, so the name ends there.
             EXPECT_TRUE(IconvFromCp932(FirstSymdef(s)->NAME).endsWith(QStringLiteral("くけ")));
         }},
        {"user figures: POS without a pair fails the entry, no POS gives no points",
         "<SYMLIST TITLE=\"t\" KEY=\"1\" TYPE=\"PNT\" ID=\"1\" EDIT=\"0\" TIME=\"0\"><USRPHASE_DEF N=\"3\">"
         "<USRPHASE ID=\"1\"><USRLINE_DEF N=\"3\"><USRLINE N=\"1\" W=\"1\"><POS>5</POS></USRLINE>"
         "<USRLINE N=\"0\" W=\"2\"/><USRLINE W=\"3\"><POS>1,2</POS></USRLINE></USRLINE_DEF>"
         "<USRCIRCLE_DEF N=\"1\"><USRCIRCLE N=\"1\" "
         "W=\"1\"><POS>1,2</POS></USRCIRCLE></USRCIRCLE_DEF></USRPHASE>"
         "<USRPHASE/></USRPHASE_DEF></SYMLIST>",
         [](const CLineSymbol& s) {
             ASSERT_EQ(s.GetListCount(), 1);
             const SYMLIST& l = *s.GetList(0);
             // The second USRPHASE has no ID and is dropped, and an N of 3 over two children does
             // no harm.
             ASSERT_EQ(l.UserPhases.size(), 1u);
             ASSERT_EQ(l.UserPhases[0].Lines.size(), 1u);
             // Of three lines only the middle one remains: the first has a POS with a single
             // number and the third has no N. W tells them apart.
             EXPECT_EQ(l.UserPhases[0].Lines[0].W, 2);
             EXPECT_TRUE(l.UserPhases[0].Lines[0].Points.empty());
             EXPECT_TRUE(l.UserPhases[0].Circles.empty());  // without L
         }},
        {"a later SYMDEF_DEF replaces the earlier one",
         "<SYMLIST TITLE=\"t\" KEY=\"1\" TYPE=\"PNT\" ID=\"1\" EDIT=\"0\" TIME=\"0\">"
         "<SYMDEF_DEF N=\"1\"><SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"n\"/></SYMDEF_DEF>"
         "<SYMDEF_DEF N=\"2\"><SYMDEF ID=\"1\" ATTR=\"2\" NAME=\"n\"/><SYMDEF ATTR=\"3\" NAME=\"n\"/>"
         "<SYMDEF ID=\"1\" ATTR=\"4\" NAME=\"n\"/><SYMDEF ID=\"1\" ATTR=\"5\" "
         "NAME=\"n\"/></SYMDEF_DEF></SYMLIST>",
         [](const CLineSymbol& s) {
             ASSERT_EQ(s.GetListCount(), 1);
             const SYMLIST& l = *s.GetList(0);
             ASSERT_EQ(l.Symdefs.size(), 2u);
             // ATTR numbers the symbols through both groups. The value 1 is gone with the first
             // group, 3 fails for lack of an ID, and 5 comes after the two announced records are
             // already held.
             EXPECT_EQ(l.Symdefs[0].ATTR, 2);
             EXPECT_EQ(l.Symdefs[1].ATTR, 4);
         }},
        {"a SYMLIST anywhere in the document is read",
         "<a><b>" + OneSymbol("PNT", "").mid(22) + "</b><SYMLIST/></a>", lists(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so that lists of an earlier row cannot satisfy a later check.
        CLineSymbol s;
        QByteArray xml = c.xml;
        // Rows built by OneSymbol already start with a declaration, and a second one would break
        // the document. The others get one that names UTF-8, which the Japanese titles are written
        // in.
        if (!xml.startsWith("<?xml")) xml.prepend("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
        // The load succeeds even where the row expects no list: content that breaks a rule is
        // dropped, and only a document that cannot be parsed makes the load fail.
        EXPECT_NE(LoadText(s, xml), 0);
        c.check(s);
    }
}

TEST_F(SymbolListXmlTest, AThirtiethListIsLeftToTheParserAndBrokenFilesAddNothing)
{
    CLineSymbol s;
    QByteArray doc = "<?xml version=\"1.0\"?>\n<r>";
    // ATTR carries the number of each list, so it can be told later which ones were kept. The
    // declaration is cut off because all the lists go under one root element.
    for (int i = 1; i <= 30; ++i)
        doc += OneSymbol("PNT", "", "ID=\"1\" ATTR=\"" + QByteArray::number(i) + "\"").mid(22);
    doc += "</r>";
    EXPECT_NE(LoadText(s, doc), 0);
    EXPECT_EQ(s.GetListCount(), CLineSymbol::kMaxLists);
    // Index 28 holds list number 29, so the lists taken are the first ones in document order and
    // the thirtieth is the one left over.
    EXPECT_EQ(s.GetList(28)->Symdefs.at(0).ATTR, 29);

    // The element the object does not take is kept by the parser.
    CLineSymbol full;
    // Empty lists are enough here, since only their number decides whether another SYMLIST is
    // taken.
    for (int i = 0; i < CLineSymbol::kMaxLists; ++i) full.AddList(std::make_unique<SYMLIST>());
    // The mixed case also shows that the tag name is compared without regard to case.
    ZuXmlElement list(QStringLiteral("SymList"));
    EXPECT_EQ(full.ReadXmlElement(&list, nullptr), 0);
    CLineSymbol empty;
    EXPECT_EQ(empty.ReadXmlElement(&list, nullptr), 1);  // consumed, though unreadable
    ZuXmlElement other(QStringLiteral("SYMDEF"));
    // A SYMDEF outside a list is not taken by the object, even though it is a known tag further
    // down.
    EXPECT_EQ(empty.ReadXmlElement(&other, nullptr), 0);
    EXPECT_EQ(empty.GetListCount(), 0);

    // A document broken after a complete list adds none, and what was
    // loaded before stays.
    CLineSymbol broken;
    ASSERT_NE(LoadText(broken, OneSymbol("ARC", "")), 0);
    // The PNT list in this document is complete and readable on its own; the damage comes only in
    // the POL list behind it.
    QByteArray truncated =
        "<?xml version=\"1.0\"?>\n<r>" + OneSymbol("PNT", "").mid(22) + OneSymbol("POL", "").mid(22);
    // Twelve bytes are more than the ten of the closing SYMLIST tag, so the cut also damages the
    // tag before it, and the root element is never closed.
    truncated.chop(12);
    EXPECT_EQ(LoadText(broken, truncated), 0);
    ASSERT_EQ(broken.GetListCount(), 1);
    // The type tells the lists apart: the one that remains is the ARC list from the first load,
    // not the PNT list of the broken document.
    EXPECT_EQ(broken.GetList(0)->TYPE, kSymbolTypeLine);
}

}  // namespace
