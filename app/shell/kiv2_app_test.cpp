#include "app/shell/kiv2_app.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "app/shell/main_frame.h"

TEST(CKiv2AppTest, DisplayAvailability)
{
    struct Case {
        const char* qpa;
        const char* display;
        const char* wayland;
        bool expected;
    };
    const Case cases[] = {
        {"", "", "", false},
        {"", ":0", "", true},
        {"", "", "wayland-0", true},
        {"offscreen", "", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKiv2App::DisplayAvailable(QString::fromUtf8(c.qpa), QString::fromUtf8(c.display),
                                             QString::fromUtf8(c.wayland)),
                  c.expected)
            << c.qpa << "|" << c.display << "|" << c.wayland;
    }
}

TEST(CKiv2AppTest, StartsWithVisibleMainFrameAndEndsCleanly)
{
    int argc = 1;
    char name[] = "kiv2_test";
    char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);

    CKiv2App app;
    EXPECT_EQ(app.GetDocExtension(), QStringLiteral(".kiv"));
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.GetMainFrame(), nullptr);
    EXPECT_TRUE(app.GetMainFrame()->isVisible());
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), CKiv2App::AppName());
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.GetMainFrame(), nullptr);
}
