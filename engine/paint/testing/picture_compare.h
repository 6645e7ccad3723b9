#pragma once
// A painted picture against a reference drawn with plain QPainter:
// ImageMagick's compare counts the pixels that differ by more than a fuzz
// (its AE metric). Without the tool the comparison is missing, and the
// test says so and skips.

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "platform/core/testing/judges.h"

namespace paint_testing {

struct PictureDiff {
    bool missing = false;  // compare is not installed
    QString error;         // the comparison could not be made
    double differing = 0;  // pixels differing by more than the fuzz
};

// `fuzzPercent`: the colour distance, in percent, under which two pixels
// count as equal.
inline PictureDiff ComparePictures(const QImage& drawn, const QImage& wanted, int fuzzPercent)
{
    PictureDiff out;
    const QString compare = KivTesting::FindJudge(QStringLiteral("compare"));
    if (compare.isEmpty()) {
        out.missing = true;
        out.error = QStringLiteral("ImageMagick's compare is not installed (package imagemagick)");
        return out;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        out.error = QStringLiteral("no temporary folder");
        return out;
    }
    const QString a = dir.filePath(QStringLiteral("drawn.png")),
                  b = dir.filePath(QStringLiteral("wanted.png"));
    if (!drawn.save(a) || !wanted.save(b)) {
        out.error = QStringLiteral("the pictures could not be saved");
        return out;
    }
    QProcess run;
    KivTesting::StartJudge(
        run, compare,
        {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
         QString::number(fuzzPercent) + QLatin1Char('%'), a, b, dir.filePath(QStringLiteral("diff.png"))});
    if (!run.waitForFinished(30000)) {
        out.error = QStringLiteral("compare did not finish");
        return out;
    }
    // AE: the count of pixels differing by more than the fuzz, on stderr.
    bool ok = false;
    out.differing = QString::fromLatin1(run.readAllStandardError()).trimmed().toDouble(&ok);
    if (!ok) out.error = QStringLiteral("compare gave no pixel count");
    return out;
}

// Pixels of the picture that are not white.
inline int InkPixels(const QImage& image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

}  // namespace paint_testing
