#pragma once
// The outside tools the tests check their files with (listgeo, gdalsrsinfo,
// tiffdump, gdalinfo, xmllint): what one prints and how it ends.

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/testing/judges.h"

namespace QemTesting {

// What a tool prints on its standard output, and its exit code (-1 when it
// did not finish within 30 seconds).
inline QString RunTool(const QString& tool, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    KivTesting::StartJudge(p, tool, args);
    const bool finished = p.waitForFinished(30000);
    if (exitCode) *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A GeoTIFF of `image` (any picture gdal_translate reads) spread over
// (west, north)-(east, south) in JGD2011 degrees; true when gdal_translate
// made it.
inline bool MakeDegreeGeoTiff(const QString& image, const QString& tif, double west, double north,
                              double east, double south)
{
    int exit = -1;
    RunTool(QStringLiteral("gdal_translate"),
            {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("GTiff"), QStringLiteral("-a_srs"),
             QStringLiteral("EPSG:6668"), QStringLiteral("-a_ullr"), QString::number(west, 'f', 6),
             QString::number(north, 'f', 6), QString::number(east, 'f', 6), QString::number(south, 'f', 6),
             image, tif},
            &exit);
    return exit == 0;
}

}  // namespace QemTesting
