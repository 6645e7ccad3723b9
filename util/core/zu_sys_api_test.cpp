#include "util/core/zu_sys_api.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>

#include "util/core/zu_log.h"

namespace {

int g_fakeDpi = 0;
int FakeDpi() { return g_fakeDpi; }

class ZuSysApiTest : public ::testing::Test {
protected:
    void SetUp() override { ZuSysApi::SetScreenDpiSource(&FakeDpi); }
    void TearDown() override { ZuSysApi::SetScreenDpiSource(nullptr); }
};

TEST_F(ZuSysApiTest, WithoutAScreenNothingChanges)
{
    g_fakeDpi = 0;
    ZuSysApi api;
    EXPECT_EQ(api.SetProcessDpiAwareness(1), 0);
    EXPECT_EQ(api.GetDpiAwareness(), 0);
    EXPECT_EQ(api.GetScreenDpi(), 96);
    EXPECT_EQ(api.GetProcessDpi(), 96);
    EXPECT_EQ(api.SetProcessDpiAware(), 0);
}

TEST_F(ZuSysApiTest, AwarenessTakesTheScreenDpi)
{
    g_fakeDpi = 144;
    ZuSysApi api;
    EXPECT_EQ(api.SetProcessDpiAwareness(1), kS_OK);
    EXPECT_EQ(api.GetDpiAwareness(), 1);
    EXPECT_EQ(api.GetScreenDpi(), 144);
    EXPECT_EQ(api.GetProcessDpi(), 144);
}

TEST_F(ZuSysApiTest, DefaultGuiFontHeightRescaledTo96Dpi)
{
    LOGFONTW lf;
    lf.lfHeight = 123;
    if (!QCoreApplication::instance()) {
        EXPECT_FALSE(ZuSys::GetDefaultGuiFont(lf));
        EXPECT_EQ(lf.lfHeight, 123);
    }
    int argc = 1;
    char name[] = "zu_sys_api_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ZuSysApi& api = ZuSysApi::Instance();
    // Not DPI aware: the stock height is at 96 DPI and comes back as is.
    ASSERT_TRUE(ZuSys::GetDefaultGuiFont(lf));
    const int at96 = lf.lfHeight;
    EXPECT_LT(at96, 0);
    EXPECT_NE(lf.lfFaceName[0], 0);
    // Aware on a 144-DPI screen: the stock font is 1.5 times taller in
    // pixels, and the rescale gives the 96-DPI height back.
    g_fakeDpi = 144;
    api.SetProcessDpiAwareness(1);
    ASSERT_TRUE(ZuSys::GetDefaultGuiFont(lf));
    EXPECT_NEAR(lf.lfHeight, at96, 1);
}

TEST_F(ZuSysApiTest, WindowsOnlyCallsAnswerTheirFallback)
{
    ZuSysApi api;
    api.Load();
    FILETIME a, b, c;
    EXPECT_EQ(api.GetSystemTimes(&a, &b, &c), 0);
    EXPECT_EQ(api.SetLayeredWindowAttributes(nullptr, 0, 128, 2), 0);
    EXPECT_EQ(api.ImmGetContext(nullptr), nullptr);
    EXPECT_EQ(api.ImmSetOpenStatus(nullptr, 1), 0);
    DWORD needed = 5;
    EXPECT_EQ(api.GetFileSecurity(QStringLiteral("/tmp"), 4, nullptr, 0, &needed), 0);
    api.Unload();
    EXPECT_FALSE(api.IsLoaded());
}

TEST_F(ZuSysApiTest, DecimalWrappersAreAlwaysAvailable)
{
    // The comparison is a real one: "unavailable" no longer answers equal.
    DECIMAL a, b;
    ASSERT_EQ(ZuSysApi::VarDecFromR8(0.1, &a), 0);
    ASSERT_EQ(ZuSysApi::VarDecFromI4(1, &b), 0);
    EXPECT_EQ(ZuSysApi::VarDecCmp(a, b), kVARCMP_LT);
    DECIMAL sum;
    ASSERT_EQ(ZuSysApi::VarDecAdd(a, b, &sum), 0);
    QString text;
    ASSERT_EQ(ZuSysApi::VarBstrFromDec(sum, 0, 0, &text), 0);
    EXPECT_EQ(text, "1.1");
}

TEST(ZuLog, ClosedLogDropsEverything)
{
    EXPECT_EQ(ZuLog::Print("%s %d", "x", 5), 0);
    EXPECT_EQ(ZuLog::Print(QStringLiteral("text")), 0);
    EXPECT_EQ(ZuLog::Close(), 0);
    EXPECT_FALSE(ZuLog::IsOpen());
}

}  // namespace
