#pragma once
// A scratch folder that a fixture script fills once for a test suite, and
// the suite's tests read its files from.

#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"

namespace StyleFixtures {

class ScriptFolder {
public:
    // Runs the python script with a new folder as its argument; a script
    // that fails fails the suite.
    void Write(const QString& script)
    {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_EQ(KivTesting::ExecuteJudge(QStringLiteral("python3"), {script, dir_->path()}), 0)
            << script.toStdString();
    }
    void Drop() { dir_.reset(); }
    QString FilePath(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
    // The stored object read by its ReadBinary from the file of that name,
    // held in memory.
    template <typename T>
    int ReadBinary(T& object, const char* name, int* code) const
    {
        QFile f(FilePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = f.readAll();
        ZuMemFile file;
        file.Write(bytes.constData(), unsigned(bytes.size()));
        file.SeekToBegin();
        return object.ReadBinary(&file, code, nullptr);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace StyleFixtures
