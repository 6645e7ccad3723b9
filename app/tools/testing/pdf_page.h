#pragma once
// The first page of a PDF file as poppler's pdftoppm renders it at 100 dpi
// into "<stem>.png"; a null image when it could not.

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtGui/QImage>

#include "platform/core/testing/judges.h"

namespace journey {

inline QImage PdfPage(const QString& pdf, const QString& stem)
{
    QProcess p;
    KivTesting::StartJudge(p, QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, stem});
    p.waitForFinished(60000);
    return QImage(stem + QStringLiteral(".png"));
}

}  // namespace journey
