// The tests of one binary run side by side as separate processes, and by
// default all of them read and write the binary's own ".ini": a test that
// writes a setting gives this profile to its process instead.

#pragma once

#include <memory>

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

}  // namespace profile_testing
