#pragma once
// The independent decoders of the stored forms (testdata/*_dump.py): the
// bytes written to a file of that name and the script's text about it.

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include "platform/core/testing/judges.h"

// Call through ASSERT_NO_FATAL_FAILURE: fails when python3 does not run
// the script through.
inline void DumpWithPython(const QString& script, const QByteArray& bytes, const QString& fileName,
                           QString* text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    QProcess python;
    KivTesting::StartJudge(python, QStringLiteral("python3"), {script, path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    *text = QString::fromUtf8(python.readAllStandardOutput());
}
