#pragma once
// Starting the outside programs that judge our output (xmllint, gdalinfo,
// poppler...). Every one is on scripts/judges.list with the Debian package
// that installs it; a program not on the list is refused, so a new judge
// cannot come in without its package, and a missing one fails the test with
// the package to install, never skips it. Python modules the tests import
// as judges are on the list too ("py:shapely python3-shapely"), and
// RequirePythonModules checks them the same way.

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QStringList>

// scripts/judges.list as the build read it (kiv_judges.cpp).
extern const char* const kKivJudges;

namespace KivTesting {

// The package that installs `program` (a name or a path to it), or an empty
// string when the program is not on the judges' list.
inline QString JudgePackage(const QString& program)
{
    const QString name = QFileInfo(program).fileName();
    for (const QString& raw : QString::fromUtf8(kKivJudges).split(u'\n')) {
        const QStringList words = raw.section(u'#', 0, 0).simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.size() == 2 && words[0] == name) return words[1];
    }
    return {};
}

// The path of the judge `program`; empty, with the test failed, when it is
// not on the list or not installed. An empty program (what an earlier
// FindJudge gave, having failed the test already) finds nothing.
inline QString FindJudge(const QString& program)
{
    if (program.isEmpty()) return {};
    const QString package = JudgePackage(program);
    if (package.isEmpty()) {
        ADD_FAILURE()
            << program.toStdString()
            << " is not on scripts/judges.list: add it there with the Debian package that installs it";
        return {};
    }
    const QString path = program.contains(u'/') ? (QFileInfo(program).isExecutable() ? program : QString())
                                                : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        ADD_FAILURE() << program.toStdString() << " is missing: scripts/install-deps.sh installs "
                      << package.toStdString();
    return path;
}

// QProcess::start of a judge; false, with the test failed, when FindJudge
// found none (the process is then left not started).
inline bool StartJudge(QProcess& process, const QString& program, const QStringList& args,
                       QIODevice::OpenMode mode = QIODevice::ReadWrite)
{
    const QString path = FindJudge(program);
    if (path.isEmpty()) return false;
    process.start(path, args, mode);
    return true;
}

// QProcess::execute of a judge: its exit code, -2 when it could not start.
inline int ExecuteJudge(const QString& program, const QStringList& args)
{
    const QString path = FindJudge(program);
    return path.isEmpty() ? -2 : QProcess::execute(path, args);
}

// The python3 that Debian's python3-* packages (install-deps) put their
// modules in: /usr/bin/python3 where there is one, since a python3 of the
// user's own earlier on PATH (pyenv's, a virtual environment's) has none of
// them; else the python3 on PATH. Empty, with the test failed, when neither
// is there.
inline QString PythonJudge()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return FindJudge(QFileInfo(debian).isExecutable() ? debian : QStringLiteral("python3"));
}

// Whether PythonJudge() imports every one of `modules`, each on
// scripts/judges.list as "py:<module> <package>". False, with the test
// failed naming the package to install, when one is not on the list or
// does not import: a missing judge fails its test, never skips it.
inline bool RequirePythonModules(const QStringList& modules)
{
    bool listed = true;
    for (const QString& module : modules) {
        if (JudgePackage(QStringLiteral("py:") + module).isEmpty()) {
            ADD_FAILURE() << "the python module " << module.toStdString()
                          << " is not on scripts/judges.list: add \"py:" << module.toStdString()
                          << " <package>\" there with the Debian package that installs it";
            listed = false;
        }
    }
    const QString python = PythonJudge();
    if (!listed || python.isEmpty()) return false;
    QProcess process;
    QStringList args = {
        QStringLiteral("-c"),
        QStringLiteral("import importlib, sys\n"
                       "for m in sys.argv[1:]:\n"
                       "    try: importlib.import_module(m)\n"
                       "    except Exception as e: print(m, '(%s: %s)' % (type(e).__name__, e))\n")};
    args += modules;
    process.start(python, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << python.toStdString()
                      << " did not run: " << process.readAllStandardError().toStdString();
        return false;
    }
    const QStringList failed =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : failed) {
        const QString module = line.section(u' ', 0, 0);
        ADD_FAILURE() << "the python module " << module.toStdString() << " does not import in "
                      << python.toStdString() << " " << line.section(u' ', 1).toStdString()
                      << ": scripts/install-deps.sh installs "
                      << JudgePackage(QStringLiteral("py:") + module).toStdString();
    }
    return failed.isEmpty();
}

}  // namespace KivTesting
