#pragma once
// A test whose drawing objects start afresh, with the settings from their
// defaults, and are destroyed after it.

#include <gtest/gtest.h>

#include <QtCore/QString>

#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi_manager.h"

class FreshGdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        ZuGdiManager::Destroy();
        ZuGdiManager::GetInstance()->Start();
    }
    void TearDown() override { ZuGdiManager::Destroy(); }
};
