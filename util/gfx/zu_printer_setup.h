#pragma once
// The printer set-up the program keeps between print runs: the printer's
// name and its page layout (size, orientation, margins). It stands where
// the device-names and device-mode blocks stood, and has a stable text form
// for the settings store:
//
//   Printer=<name>
//   Output=<PDF file>                       (only for a PDF file destination)
//   Page=<page-size key, or "Custom:<width>x<height>" in millimetres>
//   Orientation=Portrait|Landscape
//   Margins=<left>,<top>,<right>,<bottom>   (millimetres)
//
// one key per line, in that order when written; unknown keys are skipped
// when read. In the name a backslash is written "\\" and a line end "\n".

#include <QtCore/QString>
#include <QtGui/QPageLayout>

struct ZuPrinterSetup {
    QString printerName;
    QPageLayout layout;
    // A PDF file destination instead of a queue (printerName is then the
    // PDF destination's name); empty for a printer.
    QString outputFile;

    bool IsValid() const { return !printerName.isEmpty(); }
    bool IsPdfFile() const { return !outputFile.isEmpty(); }
    QString ToText() const;
    // False (the value untouched) for a text without a printer name or with
    // a value that does not read.
    static bool FromText(const QString& text, ZuPrinterSetup& out);
    bool operator==(const ZuPrinterSetup& other) const;
};
