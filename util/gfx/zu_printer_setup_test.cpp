// The printer set-up's text form for the settings store.
#include "util/gfx/zu_printer_setup.h"

#include <gtest/gtest.h>

#include <QtCore/QMarginsF>
#include <QtCore/QSizeF>
#include <QtGui/QPageSize>

// Writes set-ups to text, reads them back and compares, then feeds in damaged texts that must fail
// without changing the target.
TEST(ZuPrinterSetup, TextFormRoundTripsAndRefusesDamage)
{
    ZuPrinterSetup setup;
    // Holds a backslash, a line end and non-Latin letters, so both escapes and Unicode go through
    // the round trip.
    setup.printerName = QStringLiteral("事務所\\A3\nx");
    setup.layout = QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF(10, 12.5, 10, 8),
                               QPageLayout::Millimeter);
    const QString text = setup.ToText();
    EXPECT_EQ(text, QStringLiteral(
                        "Printer=事務所\\\\A3\\nx\nPage=A3\nOrientation=Landscape\nMargins=10,12.5,10,8\n"));
    ZuPrinterSetup back;
    ASSERT_TRUE(ZuPrinterSetup::FromText(text, back));
    EXPECT_TRUE(back == setup);

    // 80 x 200 mm goes through the "Custom:" form, which is read as two numbers instead of being
    // looked up by key.
    ZuPrinterSetup custom;
    custom.printerName = QStringLiteral("Roll");
    custom.layout = QPageLayout(QPageSize(QSizeF(80, 200), QPageSize::Millimeter), QPageLayout::Portrait,
                                QMarginsF(), QPageLayout::Millimeter);
    ASSERT_TRUE(ZuPrinterSetup::FromText(custom.ToText(), back));
    EXPECT_NEAR(back.layout.pageSize().size(QPageSize::Millimeter).width(), 80, 0.01);

    // A PDF file destination keeps its file across the store.
    ZuPrinterSetup pdf = custom;
    // The path has a real backslash followed by n, which must come back as those two characters
    // and not as a line end.
    pdf.outputFile = QStringLiteral("/home/海図\\n/chart.pdf");
    EXPECT_FALSE(pdf == custom);
    ASSERT_TRUE(ZuPrinterSetup::FromText(pdf.ToText(), back));
    EXPECT_EQ(back.outputFile, pdf.outputFile);
    EXPECT_TRUE(back.IsPdfFile());

    // The first text fails only after its last line, for want of a printer name. "0x10" splits
    // into width 0 and height 10, and 1e300 is over the size limit. Margins of 200 + 200 exceed
    // the 210 mm width of A4.
    const char* const bad[] = {"Page=A4\n",
                               "Printer=P\nPage=Letterish\n",
                               "Printer=P\nPage=Custom:0x10\n",
                               "Printer=P\nPage=Custom:1e300x10\n",
                               "Printer=P\nOrientation=Sideways\n",
                               "Printer=P\nMargins=1,2,3\n",
                               "Printer=P\nMargins=-1,0,0,0\n",
                               "Printer=P\nPage=A4\nMargins=200,0,200,0\n",
                               "Printer=bad\\escape\n",
                               "no equals sign\n"};
    for (const char* t : bad) {
        SCOPED_TRACE(t);
        // Starts from a filled set-up, so that even a partial write would show in the comparison.
        ZuPrinterSetup untouched = setup;
        EXPECT_FALSE(ZuPrinterSetup::FromText(QString::fromUtf8(t), untouched));
        EXPECT_TRUE(untouched == setup);
    }
}
