#pragma once
// A scratch folder that a fixture script fills once for a test suite, and
// the suite's tests read its files from.

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/testing/judges.h"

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

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace StyleFixtures
