/*
 * Tests QemSysEnv by writing its settings as a binary block or as XML and reading them back. The
 * tests share one recipe: Changed builds a block that is easy to tell from a default one, ToBytes
 * gives its bytes, SetEntry or PutI32 damages a copy, and Read feeds it to a receiver through an
 * in-memory file. Receivers start from values unlike the ones stored, so a field that was kept can
 * be told from one that was taken. Layout, unit factors and XML syntax are also judged by outside
 * programs (python3, GNU units, xmllint), which must be installed for those tests to pass.
 */
#include "engine/style/qem_sys_env.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cmath>

#include "engine/base/qem_bytes.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser_ex.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/judges.h"

using namespace QemBytes;

namespace {

// A block in which every field differs from its default.
QemSysEnv Changed()
{
    QemSysEnv e;
    e.CrossHair1 = 1;
    e.CrossHair2 = 2;
    e.MinTextSize = 1.5;
    e.MaxTextSize = 40;
    e.MinTextFix = 1;
    e.MaxTextFix = 1;
    e.SymbolLimits.MinSize = 0.5;
    e.SymbolLimits.MaxSize = 20;
    e.SymbolLimits.MinFlag = 1;
    e.Separator = QStringLiteral("・");
    e.AttrInqMode = 3;
    e.MinScaleDenomi = 250;
    e.MinScaleRate = 0.5;
    e.ApertureMode = 1;
    e.DispAperture = 1;
    e.ApertureSize = 4.5;
    e.RotSymbol = 0;
    e.RotText = 0;
    e.VertexMetric = 1;
    e.ArrowMetric = 2;
    e.NodeMetric = 3;
    e.PntMetric = 4;
    // This is the last of the 16 doubles in directory entry 16: five named ones, then eleven here.
    // An entry written or read too short would lose it.
    e.MarkerMetricRest[10] = 9;
    e.VertexPattern = 1;
    e.PntPattern = 5;
    e.MarkerPatternRest[3] = 7;
    e.LengthDecimal = 3;
    e.LengthRound = 1;
    // Only the text is set here and for the area and Z units; the matching factors follow from
    // UpdateUnitFactors at the end.
    e.LengthUnitText = QStringLiteral("(nm)");
    e.AreaDecimal = 4;
    e.AreaRound = 2;
    e.AreaUnitText = QStringLiteral("(ha)");
    e.ZDecimal = 1;
    e.ZRound = 2;
    e.ZUnitText = QStringLiteral("(cm)");
    e.StatusBar1 = 4;
    e.StatusBar2 = 5;
    e.StatusBar3 = 6;
    e.StatusBar1_Decimal = 7;
    e.StatusBar2_Decimal = 8;
    e.StatusBar3_Decimal = 9;
    e.StatusBar1Zone = 9;
    e.StatusBar2Zone = 19;
    // The top bit is set, so the value does not fit a signed int32 and shows up a sign error in
    // the block or the XML.
    e.SnapFlag = 0x8000001F;
    e.ImageDrawMode = 0;
    e.DrawAttrWnd = 1;
    e.LupeWnd = 1;
    e.AttrTip = 0;
    // The two tip switches share directory entry 34, as bit 0 and bit 8. With 0 here and 1 in the
    // next field the stored value is 256, which tells the two bits apart.
    e.AttrTipBk = 0;
    e.AttrTipQShape = 1;
    e.Tip1 = 1;
    e.Tip2 = 2;
    e.Tip3 = 3;
    e.Tip4 = 4;
    e.TipFont.lfHeight = -16;
    e.TipFontColor = 0x123456;
    e.MinViewScaleDenomi = 5e6;
    e.MaxViewScaleDenomi = 500;
    e.Spare1 = 11;
    e.CreditText = QStringLiteral("© 海上保安庁");
    e.CreditFlags = 0x23;
    e.CreditPosition = 5;
    e.CreditFont.lfWeight = 700;
    e.CreditColor = 0x010203;
    e.CreditBkColor = 0x0A0B0C;
    e.PictureCacheCount = 3;
    e.Spare2 = 12;
    // Without this call the factors would still be those of metres. It gives 1/1852 for (nm),
    // 0.0001 for (ha) and 100 for (cm).
    e.UpdateUnitFactors();
    return e;
}

// Compares the serialized bytes, so a new field takes part as soon as ToBytes writes it. A failure
// shows differing bytes, not the name of the field; the tests therefore also check single fields.
void ExpectSame(const QemSysEnv& a, const QemSysEnv& b) { EXPECT_EQ(a.ToBytes(), b.ToBytes()); }

int Read(QemSysEnv& e, const QByteArray& bytes)
{
    // The memory file wants a writable pointer. The local copy supplies it, leaves the caller's
    // bytes alone and lives until ReadBlock has returned.
    QByteArray copy = bytes;
    ZuMemFile file(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(copy.size()), 0, false);
    return e.ReadBlock(&file, copy.size());
}

// Overwrites one directory offset. The directory follows the 32-byte header with four bytes an
// entry, so index 3 lies at byte 32 + 12 = 44. The non-const data() detaches the array first; a
// block copied from another can be changed here without touching the other.
void SetEntry(QByteArray& bytes, int index, int32_t offset)
{
    PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + QemSysEnv::kHeaderSize + 4 * index, offset);
}
int32_t Entry(const QByteArray& bytes, int index)
{
    return GetI32(reinterpret_cast<const uint8_t*>(bytes.constData()) + QemSysEnv::kHeaderSize + 4 * index);
}

// Returns the program's standard output. A program that doesn't start, runs past 30 seconds or
// exits non-zero yields a text beginning with "failed: ", so the caller's own comparison fails and
// shows the error output.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    KivTesting::StartJudge(p, program, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("failed: ") + p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(QemSysEnv, DefaultsAndRoundTrip)
{
    QemSysEnv d;
    EXPECT_EQ(d.MinTextSize, 1.0);
    EXPECT_EQ(d.ApertureSize, 3.0);
    EXPECT_EQ(d.LengthUnitText, QStringLiteral("(m)"));
    EXPECT_EQ(d.PictureCacheCount, 8);
    EXPECT_EQ(d.CreditColor, 0x800000u);
    EXPECT_EQ(d.SymbolLimits.Size, 96);
    EXPECT_EQ(d.MarkerMetric5, 2.5);
    // The constructor has to fill in the font; a height of 0 would mean that it was left blank.
    EXPECT_NE(d.TipFont.lfHeight, 0);

    const QemSysEnv e = Changed();
    QemSysEnv back;
    ASSERT_EQ(Read(back, e.ToBytes()), 1);
    ExpectSame(back, e);
    EXPECT_EQ(back.CreditText, e.CreditText);
    // 100 centimetres to the metre: the factor belongs to the text "(cm)" set in Changed.
    EXPECT_EQ(back.ZUnit, 100.0);
    EXPECT_EQ(back.SnapFlag, 0x8000001Fu);
    EXPECT_EQ(back.StatusBar2Zone, 19);
    EXPECT_EQ(back.SymbolLimits.MinSize, 0.5);
    // Read together with the next line, this shows the shared entry 34 split correctly: 256 has
    // bit 8 set and bit 0 clear.
    EXPECT_EQ(back.AttrTipQShape, 1);
    EXPECT_EQ(back.AttrTipBk, 0);
    // Copying through the block form.
    QemSysEnv copy;
    QemSysEnv source = Changed();
    ASSERT_NE(copy.CopyFrom(source), 0);
    ExpectSame(copy, e);
}

// The block as an independent reader decodes it from the layout alone.
TEST(QemSysEnv, BlockAgainstAnIndependentDecoder)
{
    QemSysEnv e = Changed();
    e.SymbolLimits.MinSize = 0.25;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("env.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray bytes = e.ToBytes();
    f.write(bytes);
    // Closing flushes the buffered bytes; the decoder is a separate process and would otherwise
    // find a short file.
    f.close();
    const QString out =
        RunTool(QStringLiteral("python3"), {QStringLiteral(KIV_TESTDATA "/sysenv_dump.py"), path});
    const QString face = QString::fromUtf16(e.TipFont.lfFaceName);
    // The expected lines follow from Changed and the directory. Entry 34 holds 0 + 1 * 256 = 256,
    // the length factor is 1/1852 = 0.00053995..., and the credit values are in hexadecimal.
    // Indexes without a field must read as absent, so a new field that takes one of them changes
    // that line. One arg() call replaces both %1 marks in the header line.
    const QStringList expected = {
        QStringLiteral("header 32 %1 64 6000 %1").arg(bytes.size()),
        QStringLiteral("absent 0 36 57 58 59 60 61 62 63"),
        QStringLiteral("int32 1 3"),
        QStringLiteral("uint32 8000001F"),
        QStringLiteral("double 1.5 0.0005399568034557236"),
        QStringLiteral("text ・ (nm) © 海上保安庁"),
        QStringLiteral("markers 1.0 2.0 3.0 4.0 2.5"),
        QStringLiteral("tip 256 1 2 3 4"),
        QStringLiteral("font -16 %1 123456").arg(face),
        QStringLiteral("credit 23 5 10203 A0B0C"),
        QStringLiteral("limits 96 0 0.25 20.0"),
        QStringLiteral("order ascending"),
    };
    // The added newline makes the end of the line count: "tip 256 1 2 3 4" would not match a line
    // with a further number.
    for (const QString& line : expected)
        EXPECT_TRUE(out.contains(line + u'\n')) << line.toStdString() << "\n" << out.toStdString();
}

// A directory offset is usable only if the whole field lies between the end of the directory (byte
// 288) and the end of the block. MinTextSize takes eight bytes: at total - 8 it just fits, at
// total - 4 half of it would lie outside. The font has 92 bytes, so at total - 50 it would run 42
// bytes over. An unusable entry costs only its own field, and the read still returns 1.
TEST(QemSysEnv, DirectoryEntriesThatDoNotHoldAField)
{
    const QemSysEnv source = Changed();
    const QByteArray good = source.ToBytes();
    const int32_t total = static_cast<int32_t>(good.size());
    struct Case {
        const char* what;
        int index;
        int32_t offset;
        bool kept;  // the receiving block keeps its own value
    } cases[] = {
        {"absent", 3, 0, true},
        {"into the header", 3, 8, true},
        {"into the directory", 3, 100, true},
        {"negative", 3, -40, true},
        {"past the end", 3, total + 4, true},
        {"partly past the end", 3, total - 4, true},
        {"whole at the end", 3, total - 8, false},
        {"font partly past the end", 47, total - 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = good;
        // This overwrites the tail of whatever field is stored last, which does no harm here
        // because only MinTextSize is checked afterwards.
        if (std::string(c.what) == "whole at the end") {
            // Put the field's eight bytes at the end and point at them.
            std::memcpy(bytes.data() + total - 8, good.constData() + Entry(good, 3), 8);
        }
        SetEntry(bytes, c.index, c.offset);
        QemSysEnv e;
        ASSERT_EQ(Read(e, bytes), 1);
        // The receiver is a default block, so 1.0 means that the entry was passed over and 1.5
        // that it was read.
        if (c.index == 3)
            EXPECT_EQ(e.MinTextSize, c.kept ? 1.0 : 1.5);
        else
            EXPECT_EQ(e.TipFont.lfHeight, QemSysEnv().TipFont.lfHeight);
    }
    // Without the tip font its colour is not taken either.
    QByteArray bytes = good;
    // Entry 48 still points at the colour 0x123456. The receiver must end with 0 all the same,
    // since the colour counts only together with the font.
    SetEntry(bytes, 47, 0);
    QemSysEnv e;
    ASSERT_EQ(Read(e, bytes), 1);
    EXPECT_EQ(e.TipFontColor, 0u);
    // An absent index 34 clears both tip switches; an absent 33 keeps AttrTip.
    bytes = QemSysEnv().ToBytes();
    // Entry 34 is an exception to the rule that an absent field keeps the receiver's value. The
    // receiver below has both switches at 1, so that the clearing can be seen.
    SetEntry(bytes, 34, 0);
    SetEntry(bytes, 33, 0);
    QemSysEnv f = Changed();
    f.AttrTipBk = 1;
    ASSERT_EQ(Read(f, bytes), 1);
    EXPECT_EQ(f.AttrTipBk, 0);
    EXPECT_EQ(f.AttrTipQShape, 0);
    EXPECT_EQ(f.AttrTip, 0);  // Changed()'s value stays
}

// The header is checked before a field is stored. The five cases are fewer than 32 bytes, a wrong
// header size, a total smaller than the header, a total beyond the bytes given, and a block one
// byte short. The receiver holds Changed() while the bytes hold defaults, so even a partial read
// would show.
TEST(QemSysEnv, DamagedHeadersChangeNothing)
{
    const QByteArray good = QemSysEnv().ToBytes();
    QByteArray wrongHead = good, shortTotal = good, longTotal = good;
    // The int32 at byte 0 is the header size and the one at byte 4 the total. The arrays share
    // their data with the good block until data() detaches them.
    PutI32(reinterpret_cast<uint8_t*>(wrongHead.data()), 31);
    PutI32(reinterpret_cast<uint8_t*>(shortTotal.data()) + 4, 16);
    PutI32(reinterpret_cast<uint8_t*>(longTotal.data()) + 4, 0x7FFFFFFF);
    for (const QByteArray& bytes :
         {good.left(20), wrongHead, shortTotal, longTotal, good.left(good.size() - 1)}) {
        QemSysEnv e = Changed();
        EXPECT_EQ(Read(e, bytes), 0);
        ExpectSame(e, Changed());
    }
    // Every cut and every byte set to 0xFF: never a crash.
    const QByteArray full = Changed().ToBytes();
    // Results are not checked here, as many of these blocks are still readable. The point is that
    // offsets are tested before use: 0xFF in the top byte of one makes it negative. The cuts run
    // from no bytes at all to one byte short.
    for (qsizetype i = 0; i < full.size(); ++i) {
        QByteArray bad = full;
        bad[i] = static_cast<char>(0xFF);
        QemSysEnv e;
        Read(e, bad);
        Read(e, full.left(i));
    }
}

// The factors in the source are left out of step with the texts on purpose. "(KM)" and "(Feet)"
// are found in spite of their case and replace the stored factor 1, whereas an unknown text leaves
// the stored 42 in force.
TEST(QemSysEnv, UnitTextsAndSymbolLimits)
{
    QemSysEnv e;
    e.LengthUnitText = QStringLiteral("(KM)");
    e.AreaUnitText = QStringLiteral("(unknown)");
    e.AreaUnit = 42;
    e.ZUnitText = QStringLiteral("(Feet)");
    // Limits count only with a size of exactly 96. With 95 the reader comes out with Size 0, and
    // the MaxSize of 3 is not taken over.
    e.SymbolLimits.Size = 95;
    e.SymbolLimits.MaxSize = 3;
    QemSysEnv back;
    ASSERT_EQ(Read(back, e.ToBytes()), 1);
    EXPECT_EQ(back.LengthUnit, 0.001);
    EXPECT_EQ(back.AreaUnit, 42.0);
    EXPECT_DOUBLE_EQ(back.ZUnit, 1 / 0.3048);
    EXPECT_EQ(back.SymbolLimits.Size, 0);
    EXPECT_EQ(back.SymbolLimits.MaxSize, 0.0);
}

// Every factor against GNU units, to ten significant digits.
TEST(QemSysEnv, UnitFactorsAgainstGnuUnits)
{
    struct Case {
        const char16_t* name;
        const char* unit;  // as GNU units writes it
        bool area;
    } cases[] = {
        {u"(mm)", "mm", false},       {u"(cm)", "cm", false},        {u"(m)", "m", false},
        {u"(km)", "km", false},       {u"(ml)", "mile", false},      {u"(nm)", "nauticalmile", false},
        {u"(inch)", "inch", false},   {u"(feet)", "foot", false},    {u"(yard)", "yard", false},
        {u"(尺)", "shaku", false},    {u"(間)", "ken", false},       {u"(mm2)", "mm^2", true},
        {u"(cm2)", "cm^2", true},     {u"(m2)", "m^2", true},        {u"(a)", "are", true},
        {u"(ha)", "hectare", true},   {u"(km2)", "km^2", true},      {u"(inch2)", "inch^2", true},
        {u"(feet2)", "foot^2", true}, {u"(yard2)", "yard^2", true},  {u"(ml2)", "mile^2", true},
        {u"(acre)", "acre", true},    {u"(坪)", "tsubo", true},      {u"(畝)", "30 tsubo", true},
        {u"(反)", "300 tsubo", true}, {u"(町)", "3000 tsubo", true}, {u"(東京ドーム)", "46755 m^2", true},
    };
    QStringList queries;
    for (const Case& c : cases) queries << QString::fromLatin1(c.unit);
    // There are 27 cases, eleven lengths and sixteen areas, which covers both tables. A unit added
    // to a table needs a case here and a new count below.
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const QemUnit* table = c.area ? kQemAreaUnits : kQemLengthUnits;
        const int count = c.area ? 16 : 11;
        const QemUnit* unit = nullptr;
        for (int i = 0; i < count; ++i)
            if (QString::fromUtf16(table[i].name) == QString::fromUtf16(c.name)) unit = &table[i];
        ASSERT_NE(unit, nullptr) << k;
        // Asking for the conversion from m or m^2 into the unit gives units per metre, the same
        // direction as the table: m to km is 0.001. The options ask for the bare number with 15
        // digits.
        const QString out = RunTool(QStringLiteral("units"),
                                    {QStringLiteral("-t"), QStringLiteral("-d"), QStringLiteral("15"),
                                     QLatin1String(c.area ? "m^2" : "m"), QString::fromLatin1(c.unit)});
        bool ok = false;
        const double expected = out.trimmed().toDouble(&ok);
        // Also catches the "failed: " text of RunTool, which is not a number.
        ASSERT_TRUE(ok) << c.unit << ": " << out.toStdString();
        // The quotient is compared, not the difference, because factors run from about 0.00002 to
        // 1000000 and one absolute tolerance could not suit both ends.
        EXPECT_NEAR(unit->factor / expected, 1.0, 1e-10) << c.unit;
    }
}

TEST(QemSysEnv, XmlRoundTripReadsBackWhatItWrites)
{
    const QemSysEnv e = Changed();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("env.xml"));
    {
        // The inner scope ends the life of the file object, and so closes the file, before xmllint
        // and the parser open it by its path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ZuXmlWriter writer;
        writer.SetIndentChar(u' ');
        writer.SetEncoding(ZuXmlWriter::kUtf8);
        writer.SetFile(static_cast<QIODevice*>(&f));
        writer.WriteDeclaration();
        EXPECT_EQ(e.WriteXml(&writer, 0), 1);
        writer.SetFile(static_cast<QIODevice*>(nullptr));
    }
    // With --noout xmllint prints nothing for a well-formed file; an error would come back as a
    // "failed: " text.
    EXPECT_EQ(RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}), QString());
    // SnapFlag is written as eight hexadecimal digits without a prefix, unlike the decimal fields.
    EXPECT_EQ(RunTool(QStringLiteral("xmllint"),
                      {QStringLiteral("--xpath"), QStringLiteral("string(//ENV2/@SnapFlag)"), path})
                  .trimmed(),
              QStringLiteral("8000001F"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Attributes stand on lines of their own, and the line end and indent are part of the format
    // checked. The file is opened without text mode so that the carriage return stays visible.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n      RotSymbol=\"0\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n     LengthDecimal=\"3\"")));

    ZuXmlParserEx parser;
    ASSERT_TRUE(parser.ParseFile(path));
    const ZuXmlElement* root = nullptr;
    // The declaration and other nodes may stand beside the element, so the type is tested before
    // the cast.
    for (int i = 0; i < parser.GetRoot()->GetChildCount(); ++i) {
        const ZuXmlNode* n = parser.GetRoot()->GetChild(i);
        if (n && n->GetObjectType() == ZUXML_ELEMENT) root = static_cast<const ZuXmlElement*>(n);
    }
    ASSERT_NE(root, nullptr);
    QemSysEnv back;
    ASSERT_EQ(back.ReadXml(root), 1);
    // Only the XML's fields travel: the Z group, the zones, the limits, the
    // credit group, the fifth and later markers stay the receiver's.
    EXPECT_EQ(back.ApertureSize, 4.5);
    EXPECT_EQ(back.ApertureMode, 1);
    EXPECT_EQ(back.MinScaleDenomi, 250);
    EXPECT_EQ(back.SnapFlag, 0x8000001Fu);
    EXPECT_EQ(back.Separator, e.Separator);
    EXPECT_EQ(back.LengthUnitText, e.LengthUnitText);
    EXPECT_DOUBLE_EQ(back.LengthUnit, 1 / 1852.0);
    EXPECT_EQ(back.StatusBar3_Decimal, 9);
    EXPECT_EQ(back.PntPattern, 5);
    EXPECT_EQ(back.Tip4, 4);
    EXPECT_EQ(back.TipFont.lfHeight, -16);
    EXPECT_EQ(back.TipFontColor, 0x123456u);
    // The view-scale limits do travel in the XML; it is the symbol size limits that do not.
    EXPECT_EQ(back.MinViewScaleDenomi, 5e6);
    EXPECT_EQ(back.AttrTipQShape, 1);
    // The source had a credit text and a ZDecimal of 1. Finding the defaults here shows that the
    // XML neither carries these fields nor resets them.
    EXPECT_EQ(back.CreditText, QString());
    EXPECT_EQ(back.ZDecimal, 3);
    EXPECT_EQ(back.MarkerMetric5, 2.5);
    // Another element is not taken.
    const ZuXmlNode* env1 = root->GetChild(0);
    ASSERT_TRUE(env1 && env1->GetObjectType() == ZUXML_ELEMENT);
    EXPECT_EQ(back.ReadXml(static_cast<const ZuXmlElement*>(env1)), 0);
}
