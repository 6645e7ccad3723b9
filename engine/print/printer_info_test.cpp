// The printer settings block: device records converted and checked against
// the fixtures built from the published layouts, its XML text through
// xmllint, and what a damaged text or block does.
#include "engine/print/printer_info.h"

#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/print/testing/print_fixtures.h"
#include "util/gfx/zu_printer_setup.h"

using namespace PrintTesting;

namespace {

QString PrinterXml(const PrinterInfo& p)
{
    // The lambda lets XmlText own the writer, and the block is written at indent 0 as the root of
    // the text.
    return XmlText([&p](ZuXmlWriter& w) { p.WriteXml(&w, 0); });
}

// Gives -1 when the parser finds no root, so a broken test text can't be taken for the result 1
// that the callers assert.
int ReadXmlText(PrinterInfo& p, const QString& text)
{
    ZuXmlParser parser;
    // A named local keeps the UTF-8 bytes alive until ReadXml has finished with the tree parsed
    // from them.
    QByteArray bytes = text.toUtf8();
    ZuXmlElement* root = Parse(parser, bytes);
    return root ? p.ReadXml(root) : -1;
}

// A document holding one block as the writer's binary text.
QString BlockXml(const char* element, const char* attributes, const QByteArray& bytes)
{
    return XmlText([&](ZuXmlWriter& w) {
        w.Printf(0, u"<QemPrinterInfo>");
        // The attributes follow the name with nothing between them, so a caller passes them with
        // their own leading blank, as in " Wide=\"1\"", or passes an empty text.
        w.Printf(1, u"<%s%s>", QString::fromLatin1(element), QString::fromLatin1(attributes));
        w.WriteBinary(bytes.constData(), static_cast<int>(bytes.size()), 1, QString(), 40);
        w.Printf(1, u"</%s>", QString::fromLatin1(element));
        w.Printf(0, u"</QemPrinterInfo>");
    });
}

}  // namespace

TEST(PrinterDeviceRecords, AnsiRecordsBecomeTheWideOnesOfThePublishedLayout)
{
    const QByteArray modeA = Fixture("devmode_a.bin"), modeW = Fixture("devmode_w.bin");
    // An ANSI DEVMODE is 156 bytes and a wide one 220; both fixtures add 4 bytes of driver data,
    // giving 160 and 224. The 64 bytes between them are the device and form names, 32 characters
    // each, at two bytes instead of one.
    ASSERT_EQ(modeA.size(), 160);
    ASSERT_EQ(modeW.size(), 224);
    EXPECT_EQ(NewDevModeCopy(modeA), modeW);  // converted, driver data carried
    EXPECT_EQ(NewDevModeCopy(modeW), modeW);  // kept byte for byte
    EXPECT_EQ(DevNamesAToW(reinterpret_cast<const uint8_t*>(Fixture("devnames_a.bin").constData()),
                           Fixture("devnames_a.bin").size()),
              Fixture("devnames_w.bin"));
    const DevNamesText names = ReadDevNames(Fixture("devnames_w.bin"));
    EXPECT_EQ(names.driver, u"winspool");
    EXPECT_EQ(names.device, u"プリンタA");
    EXPECT_EQ(names.output, u"USB001:");
}

TEST(PrinterDeviceRecords, LengthsAndOffsetsAreCheckedAgainstTheBytesHeld)
{
    const QByteArray modeW = Fixture("devmode_w.bin");
    // Driver data the block does not hold, an unknown size, a cut record.
    QByteArray longer = modeW;
    // Offset 70 of the wide record is dmDriverExtra. With 5000 there the record claims 220 + 5000
    // bytes while the array holds 224, so the copy must come back empty instead of reading past
    // the end.
    QemBytes::PutU16(reinterpret_cast<uint8_t*>(longer.data()) + 70, 5000);
    EXPECT_TRUE(NewDevModeCopy(longer).isEmpty());
    QByteArray other = modeW;
    // Offset 68 is dmSize, from which the form is told; 200 is neither 156 nor 220.
    QemBytes::PutU16(reinterpret_cast<uint8_t*>(other.data()) + 68, 200);
    EXPECT_TRUE(NewDevModeCopy(other).isEmpty());
    // 150 bytes end inside the 156-byte fixed part.
    EXPECT_TRUE(NewDevModeCopy(Fixture("devmode_a.bin").left(150)).isEmpty());
    // A name offset outside the block, in either form.
    QByteArray names = Fixture("devnames_a.bin");
    // Byte 2 is the offset of the device name, the second of the three offsets at the head of a
    // DEVNAMES.
    QemBytes::PutU16(reinterpret_cast<uint8_t*>(names.data()) + 2, 400);
    EXPECT_TRUE(NewDevNamesCopy(names, false).isEmpty());
    QByteArray wide = Fixture("devnames_w.bin");
    // Byte 4 is the offset of the output name. These offsets count characters, so 33 in a wide
    // block means byte 66.
    QemBytes::PutU16(reinterpret_cast<uint8_t*>(wide.data()) + 4, 33);
    EXPECT_TRUE(NewDevNamesCopy(wide, true).isEmpty());
}

TEST(PrinterInfoXml, ElementsFollowTheTypeAndReadBack)
{
    PrinterInfo p;
    p.Type = 1;
    // Set although type 1 does not write it, so that its absence from the text can be checked
    // below.
    p.BitmapPrinterDPI = 300;
    p.dx = 1.23456;
    p.dy = 2.5;
    // The angle brackets and the ampersand must be escaped, or xmllint would reject the text.
    p.FormName = QStringLiteral("A4 <横> & 余白");
    const QString text = PrinterXml(p);
    EXPECT_EQ(XmlLint(text), 0);
    EXPECT_EQ(XPath(text, QStringLiteral("count(/QemPrinterInfo/*)")), u"3");
    // XPath gives an empty string for an attribute that is not there.
    EXPECT_EQ(XPath(text, QStringLiteral("string(//QemPrinter/@BitmapPrinterDPI)")), u"");
    // Doubles are written with up to three decimals and without trailing zeros: 1.23456 becomes
    // 1.235 and 2.5 stays 2.5. What is read back is therefore the rounded value, not the one that
    // was set.
    EXPECT_EQ(XPath(text, QStringLiteral("string(//Prop/@dx)")), u"1.235");
    EXPECT_EQ(XPath(text, QStringLiteral("string(//Prop/@dy)")), u"2.5");

    // Type 1 leaves the bitmap printer's values as they were; the form name
    // comes back too.
    PrinterInfo back;
    // A value found neither in the text nor in p, so a reader that reset the field or filled it
    // would show.
    back.BitmapPrinterDPI = 72;
    ASSERT_EQ(ReadXmlText(back, text), 1);
    EXPECT_EQ(back.Type, 1);
    EXPECT_EQ(back.BitmapPrinterDPI, 72);
    EXPECT_DOUBLE_EQ(back.dx, 1.235);
    EXPECT_EQ(back.FormName, p.FormName);
    EXPECT_FALSE(back.HasDevHandles());

    p.Type = 2;
    p.BitmapPrinterSizeX = 4000;
    p.BitmapPrinter32 = 1;
    const QString bitmap = PrinterXml(p);
    EXPECT_EQ(XPath(bitmap, QStringLiteral("count(//QemPrinter/@*)")), u"5");
    // Read into the same object: with type 2 the 72 kept above now gives way to 300.
    ASSERT_EQ(ReadXmlText(back, bitmap), 1);
    EXPECT_EQ(back.BitmapPrinterDPI, 300);
    EXPECT_EQ(back.BitmapPrinterSizeX, 4000);
}

TEST(PrinterInfoXml, DeviceBlocksSurviveTheBlockFormAndOlderFormsConvert)
{
    PrinterInfo p;
    p.Type = 1;
    p.SetDevMode(Fixture("devmode_w.bin"));
    p.SetDevNames(Fixture("devnames_w.bin"));
    ASSERT_TRUE(p.HasDevHandles());
    const QByteArray block = BlockBytes(p);
    EXPECT_TRUE(block.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_EQ(XmlLint(QString::fromUtf8(block)), 0);
    PrinterInfo back;
    ASSERT_EQ(ReadBlockFrom(back, block), 1);
    EXPECT_EQ(back.GetDevMode(), Fixture("devmode_w.bin"));
    EXPECT_EQ(back.GetDevNames(), Fixture("devnames_w.bin"));

    PrinterInfo old;
    // The attribute contradicts the record on purpose: it says wide, the bytes are ANSI, and the
    // result must still be the converted record.
    ASSERT_EQ(ReadXmlText(old, BlockXml("DevMode", " Wide=\"1\"", Fixture("devmode_a.bin"))), 1);
    EXPECT_EQ(old.GetDevMode(), Fixture("devmode_w.bin"));  // the form follows from the size field
    // A DEVNAMES has no size field to tell its form by, so here the attribute states that the
    // names are ANSI.
    ASSERT_EQ(ReadXmlText(old, BlockXml("DevNames", " Wide=\"0\"", Fixture("devnames_a.bin"))), 1);
    EXPECT_EQ(old.GetDevNames(), Fixture("devnames_w.bin"));
    // A device mode of an unknown size replaces the old one by none.
    QByteArray odd(300, '\x01');
    ASSERT_EQ(ReadXmlText(old, BlockXml("DevMode", "", odd)), 1);
    EXPECT_TRUE(old.GetDevMode().isEmpty());
}

TEST(PrinterInfoBlock, TextThatDoesNotParseFailsAndChangesNothing)
{
    PrinterInfo p;
    p.Type = 2;
    p.FormName = QStringLiteral("B4");
    // The text breaks off inside the tag, after Type="1" is complete. Type staying 2 below shows
    // that nothing is applied from a partly parsed text.
    const QByteArray bad = "<?xml version=\"1.0\"?><QemPrinterInfo><QemPrinter Type=\"1\"";
    EXPECT_EQ(ReadBlockFrom(p, bad), 0);
    EXPECT_EQ(p.Type, 2);
    EXPECT_EQ(p.FormName, u"B4");
    EXPECT_EQ(ReadBlockFrom(p, QByteArray()), 0);
}

TEST(PrinterInfoCopy, CopiesTheFormNameAndKeepsItselfOnASelfCopy)
{
    PrinterInfo a;
    a.SetDevMode(Fixture("devmode_w.bin"));
    a.SetDevNames(Fixture("devnames_w.bin"));
    a.FormName = QStringLiteral("A3");
    // A copy that released its own blocks before taking the source's would lose them here.
    a.CopyFrom(a);
    EXPECT_TRUE(a.HasDevHandles());
    PrinterInfo b;
    b.CopyFrom(a);
    EXPECT_EQ(b.FormName, u"A3");
    EXPECT_EQ(b.GetDevMode(), a.GetDevMode());
}

TEST(PrinterInfoFields, MeaningfulFieldsMapBothWaysAndDriverDataStays)
{
    PrinterInfo p;
    p.SetDevMode(Fixture("devmode_w.bin"));
    PrinterDeviceFields f;
    // These values come from the device mode alone, since no device names were set.
    ASSERT_TRUE(p.GetDeviceFields(f));
    EXPECT_EQ(f.deviceName, u"プリンタA");
    EXPECT_EQ(f.orientation, 2);
    EXPECT_EQ(f.paperSize, 9);
    EXPECT_EQ(f.copies, 3);
    EXPECT_EQ(f.color, 2);
    EXPECT_EQ(f.duplex, 2);
    EXPECT_EQ(f.formName, u"A4");
    f.deviceName = QStringLiteral("PDF");
    f.copies = 5;
    f.orientation = 1;
    p.SetDeviceFields(f);
    const QByteArray mode = p.GetDevMode();
    ASSERT_EQ(mode.size(), 224);
    // The last 4 bytes, from 220 on, are the driver's own data and must pass through a change of
    // fields untouched.
    EXPECT_EQ(mode.mid(220), Fixture("devmode_w.bin").mid(220));
    // There was no names block before; SetDeviceFields has made one that carries the new device
    // name.
    EXPECT_EQ(ReadDevNames(p.GetDevNames()).device, u"PDF");
    PrinterDeviceFields back;
    ASSERT_TRUE(p.GetDeviceFields(back));
    EXPECT_EQ(back.copies, 5);
    EXPECT_EQ(back.orientation, 1);
    EXPECT_EQ(back.printQuality, 600);  // untouched fields stay
}

TEST(PrinterInfoFields, ThePrinterSetUpOfTheProgramBothWays)
{
    PrinterInfo p;
    p.SetDevMode(Fixture("devmode_w.bin"));  // A4 (9), landscape
    ZuPrinterSetup setup;
    ASSERT_TRUE(p.ToPrinterSetup(setup));
    EXPECT_EQ(setup.printerName, u"プリンタA");
    EXPECT_EQ(setup.layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(setup.layout.orientation(), QPageLayout::Landscape);

    setup.printerName = QStringLiteral("PDF");
    setup.layout.setPageSize(QPageSize(QPageSize::JisB4));
    setup.layout.setOrientation(QPageLayout::Portrait);
    p.FromPrinterSetup(setup);
    PrinterDeviceFields f;
    ASSERT_TRUE(p.GetDeviceFields(f));
    // JIS B4 has the Windows paper number 12, just as A4 has 9.
    EXPECT_EQ(f.paperSize, 12);
    EXPECT_EQ(f.orientation, 1);
    EXPECT_EQ(f.copies, 3);  // what the set-up does not hold stays
    EXPECT_EQ(p.GetDevMode().mid(220), Fixture("devmode_w.bin").mid(220));
    // A page size without a paper number travels as length and width.
    setup.layout.setPageSize(QPageSize(QSizeF(80, 200), QPageSize::Millimeter));
    p.FromPrinterSetup(setup);
    ASSERT_TRUE(p.GetDeviceFields(f));
    EXPECT_EQ(f.paperSize, 0);
    // Length and width are in tenths of a millimetre: 80 mm becomes 800 and 200 mm becomes 2000,
    // while paper number 0 says that no standard size applies.
    EXPECT_EQ(f.paperWidth, 800);
    EXPECT_EQ(f.paperLength, 2000);
    ZuPrinterSetup back;
    ASSERT_TRUE(p.ToPrinterSetup(back));
    // Compared with a tolerance, as the size has passed through whole tenths and Qt's page size
    // units.
    EXPECT_NEAR(back.layout.pageSize().size(QPageSize::Millimeter).width(), 80, 0.01);
    // Without a device mode there is nothing to convert, and the call reports false.
    EXPECT_FALSE(PrinterInfo().ToPrinterSetup(back));
}
