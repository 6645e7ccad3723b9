#pragma once
// For test binaries only: one QGuiApplication for the whole binary, because
// fonts and images need it; offscreen unless the caller chose a platform.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>

#include <string>

class GuiTestEnvironment : public ::testing::Environment {
public:
    explicit GuiTestEnvironment(const char* programName) : name_(programName) {}

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv_[0] = name_.data();
        app_ = new QGuiApplication(argc_, argv_);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QGuiApplication* app_ = nullptr;
};
