#pragma once
// Starting the outside programs that judge our output (xmllint, gdalinfo,
// poppler...). Every one is on scripts/judges.list with the Debian package
// that installs it; a program not on the list is refused, so a new judge
// cannot come in without its package, and a missing one fails the test with
// the package to install, never skips it.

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

}  // namespace KivTesting
