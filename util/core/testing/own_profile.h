// The tests of one binary run side by side as separate processes, and by
// default all of them read and write the binary's own ".ini": a test that
// writes a setting gives this profile to its process instead.

#pragma once

#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "util/core/zu_profile.h"

namespace profile_testing {

class OwnProfile : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        ZuProfile::SetFileName(dir_->path() + QStringLiteral("/kiv2.ini"));
    }
    void TearDown() override
    {
        ZuProfile::SetFileName();
        dir_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// At namespace scope in a test file: the whole process uses its own profile.
inline ::testing::Environment* UseOwnProfile() { return ::testing::AddGlobalTestEnvironment(new OwnProfile); }

// A test whose settings are a fresh file in a folder of its own (`dir_`),
// so that no test sees another's keys.
class OwnProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
    }
    void TearDown() override { ZuProfile::SetFileName(); }

    QTemporaryDir dir_;
};

// A test whose settings file is a fresh one of its own, which it may edit
// by hand and read back as bytes.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini = dir.path() + QStringLiteral("/kiv2.ini");
        ZuProfile::SetFileName(ini);
    }
    void TearDown() override { ZuProfile::SetFileName(QStringLiteral("@None")); }
    // The file as a hand edit would leave it.
    void Edit(const QByteArray& text)
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray Contents()
    {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString ini;
};

}  // namespace profile_testing
