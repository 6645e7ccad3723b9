#pragma once
// The bytes of a file of the test binary's testdata folder, for the tests
// that read the written fixtures; a failure naming the file when it cannot
// be opened.

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace QemTesting {

inline QByteArray FixtureBytes(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

}  // namespace QemTesting
