#pragma once
// For test binaries only: one QApplication for the whole binary (widgets,
// fonts and screens need it); offscreen unless the caller chose a platform.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <string>

class WidgetTestEnvironment : public ::testing::Environment {
public:
    explicit WidgetTestEnvironment(const char* programName) : name_(programName) {}

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv_[0] = name_.data();
        app_ = new QApplication(argc_, argv_);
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
    QApplication* app_ = nullptr;
};
