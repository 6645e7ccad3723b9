/*
 * Runs a Python script as a child process to write tide tables, and turns a missing script, a
 * failed start, a timeout or a bad exit into a false return with a message. WriteSampleTides
 * blocks its caller throughout, for up to kScriptTimeoutMs once the interpreter chosen by
 * SampleTidePython has started.
 */
#include "app/tools/sample_chart/sample_tides.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

namespace {

constexpr int kScriptTimeoutMs = 120000;

bool Fail(QString* error, const QString& what)
{
    if (error) *error = what;
    return false;
}

}  // namespace

QList<int> SampleTideYears(const QDate& today) { return {today.year(), today.year() + 1}; }

QString SampleTidePython()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable() ? debian : QStringLiteral("python3");
}

bool WriteSampleTides(const QString& sourceFolder, const QString& dataFolder, const QList<int>& years,
                      QString* error)
{
    const QString script = QDir(sourceFolder).filePath(QStringLiteral("make_tide_tables.py"));
    if (!QFileInfo(script).isFile()) return Fail(error, QStringLiteral("%1: missing").arg(script));
    QStringList args{script, dataFolder};
    for (int year : years) args << QString::number(year);
    QProcess process;
    // With stderr merged into stdout, the one readAll below also catches a Python traceback for
    // the message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(SampleTidePython(), args);
    if (!process.waitForStarted())
        return Fail(error, QStringLiteral("%1 cannot be started (scripts/install-deps.sh installs it with "
                                          "python3-numpy and python3-ephem)")
                               .arg(SampleTidePython()));
    if (!process.waitForFinished(kScriptTimeoutMs)) {
        process.kill();
        // kill() does not wait for the end, and a QProcess should not be destroyed while its child
        // still runs.
        process.waitForFinished();
        return Fail(error, QStringLiteral("%1 did not finish").arg(script));
    }
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Fail(
            error, QStringLiteral("%1 failed (exit %2): %3").arg(script).arg(process.exitCode()).arg(output));
    return true;
}
