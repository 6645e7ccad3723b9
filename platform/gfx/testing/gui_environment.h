#pragma once
// For test binaries only: one application object for the whole binary,
// because fonts and images need it (widgets need a QApplication);
// offscreen unless the caller chose a platform.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>

#include <string>

template <class App>
class AppTestEnvironment : public ::testing::Environment {
public:
    explicit AppTestEnvironment(const char* programName) : name_(programName) {}

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv_[0] = name_.data();
        app_ = new App(argc_, argv_);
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
    App* app_ = nullptr;
};

using GuiTestEnvironment = AppTestEnvironment<QGuiApplication>;
