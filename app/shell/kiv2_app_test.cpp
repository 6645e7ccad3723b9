#include "app/shell/kiv2_app.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "app/shell/main_frame.h"
#include "engine/base/coord_info.h"
#include "engine/base/qem_file_header.h"
#include "util/core/zu_long_work.h"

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
    // The process was wired before the frame came up.
    EXPECT_NE(ZuGetWaitUi(), nullptr);
    EXPECT_EQ(QemFileHeader(1).texts[0], QStringLiteral("KIV2"));
    EXPECT_EQ(GetDistanceEllipsoid(), 1);
    ASSERT_NE(app.GetMainFrame(), nullptr);
    EXPECT_TRUE(app.GetMainFrame()->isVisible());
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), CKiv2App::AppName());
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    EXPECT_EQ(ZuGetWaitUi(), nullptr);
}
