/*
 * Checks the DPI, font, clipboard and decimal services against a fake desktop whose facts each
 * test sets, and the log while it is closed. The fixture installs its desktop before a test and
 * removes it afterwards. Most tests use a ZuSysApi of their own, but the font test has to change
 * the shared instance.
 */
#include "util/core/zu_sys_api.h"

#include <gtest/gtest.h>

#include "util/core/zu_desktop.h"
#include "util/core/zu_log.h"
#include "util/core/zu_sys.h"

namespace {

// A desktop of known facts; dpi 0 is a session without a screen.
class FakeDesktop : public ZuDesktop {
public:
    int ScreenDpi() override { return dpi; }
    bool GuiFont(ZuGuiFontFacts& out) override
    {
        // Fills out even when it then returns false, so the font test also shows that the caller
        // heeds the result and not the contents.
        out = font;
        return dpi > 0;
    }
    bool SetClipboardText(const QString& text) override
    {
        clipboard = text;
        return true;
    }
    int dpi = 0;
    ZuGuiFontFacts font{QStringLiteral("Noto Sans CJK JP"), 9, true, false};
    QString clipboard;
};

class ZuSysApiTest : public ::testing::Test {
protected:
    void SetUp() override { ZuSetDesktop(&desktop); }
    // The fake dies with its fixture, and the global pointer must not outlive it.
    void TearDown() override { ZuSetDesktop(nullptr); }
    FakeDesktop desktop;
};

TEST_F(ZuSysApiTest, WithoutAScreenNothingChanges)
{
    desktop.dpi = 0;
    // A fresh object starts at 96 DPI and awareness 0, whatever other tests did to the shared
    // instance.
    ZuSysApi api;
    EXPECT_EQ(api.SetProcessDpiAwareness(1), 0);
    EXPECT_EQ(api.GetDpiAwareness(), 0);
    EXPECT_EQ(api.GetScreenDpi(), 96);
    EXPECT_EQ(api.GetProcessDpi(), 96);
    EXPECT_EQ(api.SetProcessDpiAware(), 0);
}

TEST_F(ZuSysApiTest, AwarenessTakesTheScreenDpi)
{
    desktop.dpi = 144;
    ZuSysApi api;
    EXPECT_EQ(api.SetProcessDpiAwareness(1), kS_OK);
    EXPECT_EQ(api.GetDpiAwareness(), 1);
    EXPECT_EQ(api.GetScreenDpi(), 144);
    EXPECT_EQ(api.GetProcessDpi(), 144);
}

TEST_F(ZuSysApiTest, DefaultGuiFontHeightRescaledTo96Dpi)
{
    LOGFONTW lf;
    // A marker value, which shows after both failed calls that the output was not written.
    lf.lfHeight = 123;
    ZuSetDesktop(nullptr);
    EXPECT_FALSE(ZuSys::GetDefaultGuiFont(lf));
    ZuSetDesktop(&desktop);
    desktop.dpi = 0;  // the desktop knows no font
    EXPECT_FALSE(ZuSys::GetDefaultGuiFont(lf));
    EXPECT_EQ(lf.lfHeight, 123);

    // Not DPI aware: 9 points at 96 DPI are 12 pixels.
    desktop.dpi = 96;
    // GetDefaultGuiFont reads this instance, so a local one would have no effect. The first check
    // relies on it still being at 96 DPI, and the awareness set below lasts for the rest of the
    // process.
    ZuSysApi& api = ZuSysApi::Instance();
    ASSERT_TRUE(ZuSys::GetDefaultGuiFont(lf));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(QString::fromUtf16(lf.lfFaceName), desktop.font.family);
    // Aware on a 144-DPI screen: the stock font is 18 pixels, and the
    // rescale gives the 96-DPI height back. An unknown size is 9 points.
    desktop.dpi = 144;
    desktop.font.points = 0;
    // Sets screen and process DPI to 144 together: 9 * 144 / 72 = 18, and 18 * 96 / 144 = 12.
    api.SetProcessDpiAwareness(1);
    ASSERT_TRUE(ZuSys::GetDefaultGuiFont(lf));
    EXPECT_EQ(lf.lfHeight, -12);
}

TEST_F(ZuSysApiTest, ClipboardTextGoesToTheDesktop)
{
    const char16_t text[] = u"海図";
    EXPECT_EQ(ZuSys::CopyTextToClipboard(text), 1);
    EXPECT_EQ(desktop.clipboard, QString::fromUtf16(text));
    ZuSetDesktop(nullptr);
    // With the desktop gone, valid text is refused too.
    EXPECT_EQ(ZuSys::SetClipboardText(text), 0);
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
    // The exact text shows that 0.1 entered as a decimal tenth, without the tail of its binary
    // form.
    EXPECT_EQ(text, "1.1");
}

TEST(ZuLog, ClosedLogDropsEverything)
{
    // Nothing in this test opens a log, so both forms of Print and Close have to answer 0.
    EXPECT_EQ(ZuLog::Print("%s %d", "x", 5), 0);
    EXPECT_EQ(ZuLog::Print(QStringLiteral("text")), 0);
    EXPECT_EQ(ZuLog::Close(), 0);
    EXPECT_FALSE(ZuLog::IsOpen());
}

}  // namespace
