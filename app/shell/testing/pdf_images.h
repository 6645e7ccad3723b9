#pragma once
// The coding of each picture of a PDF file as poppler's `pdfimages -list`
// names it: "image" for Flate, "jpeg", "jpx", "jbig2", "ccitt".

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/base/testing/run_tool.h"

inline QStringList PdfImageEncodings(const QString& pdf)
{
    QStringList encodings;
    const QStringList lines =
        QemTesting::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    // Two heading lines, then a row a picture: its coding is the 9th column.
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() >= 9) encodings << f[8];
    }
    return encodings;
}
