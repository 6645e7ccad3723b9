#pragma once
// The outside tools the tests check their files with (listgeo, gdalsrsinfo,
// tiffdump, gdalinfo, xmllint): what one prints and how it ends.

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace QemTesting {

// What a tool prints on its standard output, and its exit code (-1 when it
// did not finish within 30 seconds).
inline QString RunTool(const QString& tool, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(tool, args);
    const bool finished = p.waitForFinished(30000);
    if (exitCode) *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace QemTesting
