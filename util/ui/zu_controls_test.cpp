/*
 * Tests for a static text, a tool tip, a link button and two kinds of dockable bar, run against
 * real Qt widgets. The drawing tests paint into a QImage or grab the widget and then compare
 * pixels, while the link test clicks the button and reads what arrives at a recording parent or
 * URL catcher. The bar tests share a fixture, because bar settings are global state that must be
 * put back after each test. Posted messages and window exposure are waited for explicitly before a
 * result is checked.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

#include "platform/core/posted_messages.h"
#include "platform/ui/testing/url_catcher.h"
#include "platform/gfx/device_context.h"
#include "util/ui/zu_bars.h"
#include "util/ui/zu_static_text.h"
#include "util/ui/zu_tool_tip.h"
#include "util/ui/zu_url_link_button.h"

namespace {

TEST(ZuStaticText, WindowTextAccessorCutsToTheBuffer)
{
    ZuStaticText text;
    text.SetText("0123456789");
    // The size counts the terminator, so 5 leaves room for four characters, 11 is the exact fit
    // for ten, and 1 yields an empty string. The answer is the number of characters copied,
    // without the terminator.
    struct Case {
        int size;
        int answer;
        const char16_t* copied;
    } const cases[] = {{5, 4, u"0123"}, {20, 10, u"0123456789"}, {11, 10, u"0123456789"}, {1, 0, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char16_t buffer[32];
        // With this filler, a terminator written too late shows up as # characters after the
        // expected text.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(text.GetWindowText(buffer, c.size), c.answer);
        EXPECT_EQ(std::u16string(buffer), std::u16string(c.copied));
    }
    EXPECT_EQ(text.GetWindowTextLength(), 10);
    EXPECT_TRUE(text.SetWindowText(QString()));  // a null text is not stored
    EXPECT_EQ(text.GetText(), "0123456789");
    EXPECT_TRUE(text.SetWindowText("ab"));
    EXPECT_EQ(text.GetWindowTextLength(), 2);
    // SetText does accept a null text and empties the control, unlike SetWindowText above.
    text.SetText(QString());
    EXPECT_EQ(text.GetWindowTextLength(), 0);
}

TEST(ZuStaticText, ColoursFontsAndScaling)
{
    ZuStaticText text;
    EXPECT_EQ(text.GetFormat(), 36u);
    EXPECT_FALSE(text.GetFillBackground());
    EXPECT_EQ(text.GetBackgroundColor(), ButtonFaceColor());
    LOGFONTW lf;
    text.GetFont(&lf);
    EXPECT_EQ(lf.lfHeight, DefaultGuiFont().lfHeight);

    text.SetTextColor(0x123456);
    // kKeepColor is a marker, not a colour: passing it leaves the current colour in place, here
    // and in SetFont.
    text.SetTextColor(ZuStaticText::kKeepColor);
    EXPECT_EQ(text.GetTextColor(), 0x123456u);
    lf.lfHeight = -12;
    lf.lfWidth = 5;
    text.SetFont(lf, ZuStaticText::kKeepColor);  // only the font changes
    EXPECT_EQ(text.GetTextColor(), 0x123456u);
    // Factors of zero or below are ignored, so the height is still -12 afterwards.
    text.ScaleFont(0);
    text.ScaleFont(-2);
    text.GetFont(&lf);
    EXPECT_EQ(lf.lfHeight, -12);
    // The sign of the height survives scaling: -12 * 1.5 = -18.
    text.ScaleFont(1.5);
    text.GetFont(&lf);
    EXPECT_EQ(lf.lfHeight, -18);
    EXPECT_EQ(lf.lfWidth, 8);  // 7.5 rounds away from zero
    text.SetFont(lf, 0x0000FF);
    EXPECT_EQ(text.GetTextColor(), 0x0000FFu);
}

TEST(ZuStaticText, DrawsFillAndTextInTheirColours)
{
    ZuStaticText text;
    text.SetText(QString(8, QChar(0x2588)));  // full blocks: solid text pixels
    text.SetBackground(true, RGB(0, 0, 255));
    text.SetTextColor(RGB(255, 0, 0));
    text.SetFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block destroys the device context before the pixels are read.
        auto dc = CDC::FromImage(&image);
        text.Draw(dc.get(), RECT{0, 0, 120, 40});
    }
    // The corner lies outside the centred text, so it shows the fill alone.
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
    int red = 0;
    // Row 20 is the middle of the 40 pixel high image. Only pure red counts, so blended glyph
    // edges are left out, and the low threshold allows for different font widths.
    for (int x = 0; x < 120; ++x) red += image.pixel(x, 20) == qRgb(255, 0, 0);
    EXPECT_GT(red, 10);

    // The colour is still passed, but with the flag off the corner must stay white.
    text.SetBackground(false, RGB(0, 0, 255));
    image.fill(Qt::white);
    {
        auto dc = CDC::FromImage(&image);
        text.Draw(dc.get(), RECT{0, 0, 120, 40});
    }
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(ZuToolTip, ShowHideAndIgnoredTexts)
{
    ZuToolTip tip;
    EXPECT_TRUE(tip.autoHide);
    EXPECT_EQ(tip.GetBehaviour(), 0u);
    tip.ShowAt(10, 20, QString(), 1);  // null: ignored
    EXPECT_FALSE(tip.IsShowing());
    tip.ShowAt(10, 20, "", 1);  // stored, but nothing to show
    EXPECT_FALSE(tip.IsShowing());
    tip.ShowAt(30, 40, "<table bgcolor=\"#ffffe0\"><tr><td>名称</td><td>灯台</td></tr></table>", 2);
    EXPECT_TRUE(tip.IsShowing());
    EXPECT_EQ(tip.pos(), QPoint(30, 40));
    EXPECT_EQ(tip.GetShowFlags(), 2u);
    EXPECT_GT(tip.width(), 20);
    EXPECT_TRUE(tip.Document().toPlainText().contains(QString::fromUtf8("灯台")));
    // Hiding also empties the stored text, which is why ShowStored has nothing to bring back.
    tip.Hide();
    EXPECT_FALSE(tip.IsShowing());
    EXPECT_TRUE(tip.GetTipText().isEmpty());
    tip.ShowStored();  // the text was emptied
    EXPECT_FALSE(tip.IsShowing());
}

// Records the commands its children post, as a dialog handles WM_COMMAND.
class CommandParent : public QWidget {
public:
    std::vector<std::pair<uint32_t, uintptr_t>> commands;

protected:
    bool event(QEvent* e) override
    {
        // The cast is valid only after this type check; other events go on to QWidget.
        if (e->type() == PostedMessageEvent::eventType()) {
            const auto& m = static_cast<PostedMessageEvent*>(e)->message;
            commands.emplace_back(m.id, m.wparam);
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(ZuURLLinkButton, PostsItsCommandUntilAnAddressIsSet)
{
    UrlCatcher catcher;
    // URL handlers are registered for the whole process, so the entry is removed again at the end
    // of the test.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    CommandParent parent;
    parent.resize(200, 100);
    auto* link = new ZuURLLinkButton(&parent);
    link->SetDlgCtrlID(1042);
    link->setText("Kiv2");
    link->setGeometry(10, 10, 100, 30);
    parent.show();

    QTest::mouseClick(link, Qt::LeftButton);
    // The click only posts its message, so the queue has to be flushed before the parent's list is
    // checked.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(parent.commands.size(), 1u);
    // The wparam equals the bare control id, so its upper bits are zero.
    EXPECT_EQ(parent.commands[0], std::make_pair(uint32_t(0x111), uintptr_t(1042)));

    link->SetURL("https://example.org/kiv2");
    EXPECT_EQ(link->toolTip(), "https://example.org/kiv2");
    QTest::mouseClick(link, Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    // With an address set, the click opens it instead of posting, so the count stays at 1.
    EXPECT_EQ(parent.commands.size(), 1u);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://example.org/kiv2"));

    // A null address switches the button back to posting its command.
    link->SetURL(QString());
    EXPECT_EQ(link->GetClickMessage(), 0x111u);
    QTest::mouseClick(link, Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(parent.commands.size(), 2u);

    link->setEnabled(false);
    EXPECT_EQ(link->CurrentTextColor(), ZuURLLinkButton::kDisabledColor);
    QTest::mouseClick(link, Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(parent.commands.size(), 2u);
    QDesktopServices::unsetUrlHandler("https");
}

TEST(ZuURLLinkButton, DrawsInItsStateColourAndSizesToItsText)
{
    ZuURLLinkButton link;
    link.setText("www");
    link.setGeometry(100, 100, 200, 60);
    EXPECT_EQ(link.CurrentTextColor(), ZuURLLinkButton::kNormalColor);
    link.setEnabled(false);
    // grab() renders the widget without showing it on screen.
    QImage shot = link.grab().toImage();
    bool grey = false;
    for (int y = 0; y < shot.height() && !grey; ++y)
        for (int x = 0; x < shot.width() && !grey; ++x) grey = shot.pixel(x, y) == qRgb(0x80, 0x80, 0x80);
    EXPECT_TRUE(grey);

    // Measures the same text independently in the default GUI font; the button is expected to add
    // 6 pixels in each direction.
    CDC dc;
    HFONT font = CreateFontIndirectW(DefaultGuiFont());
    HFONT old = dc.SelectObject(font);
    RECT r{0, 0, 0, 0};
    dc.DrawText("www", &r, DT_CALCRECT | DT_SINGLELINE);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    dc.SelectObject(old);
    DeleteObject(font);
    const SIZE size = link.SizeToContent(true, true);
    EXPECT_EQ(size.cx, r.right + 6);
    EXPECT_EQ(size.cy, r.bottom + 6);
    EXPECT_EQ(link.geometry().center().x(), QRect(100, 100, 200, 60).center().x());
    // QRect rounds centres down: the old rectangle covers rows 100 to 159, whose centre is 129, so
    // one pixel of tolerance absorbs odd and even heights.
    EXPECT_NEAR(link.geometry().center().y(), 130, 1);
    link.SizeToContent(false, false);  // stays at its corner
    // The corner still reflects the first, centring call: a button 40 wide would start at 100 +
    // (200 - 40) / 2 = 180.
    EXPECT_EQ(link.pos(), QPoint(100 + (200 - size.cx) / 2, 100 + (60 - size.cy) / 2));
}

// Saves the global bar settings, fixes the minimum width and restores everything afterwards. Bars
// created with the frame as parent are deleted along with it, so the tests never delete them.
class ZuBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ZuBarSettings::Get();
        ZuBarSettings::Get().minWidth = 128;
        frame.resize(1000, 700);
        frame.setCentralWidget(new QLabel("chart"));
    }
    void TearDown() override { ZuBarSettings::Get() = saved_; }

    ZuBarSettings saved_;
    QMainWindow frame;
};

TEST_F(ZuBarsTest, CreationSizesAreClamped)
{
    // Each dimension is clamped on its own, width to 128..2048 and height to 16..2048: {300, 5}
    // keeps its width and becomes 16 high. The lower width bound matches the fixture's minWidth.
    struct Case {
        QSize asked, created;
    } const cases[] = {
        {{10, 10}, {128, 16}}, {{3000, 3000}, {2048, 2048}}, {{300, 5}, {300, 16}}, {{10, 500}, {128, 500}}};
    for (const auto& c : cases) {
        ZuDockingBar dock;
        QSize s = c.asked;
        dock.PreCreateWindow(s);
        EXPECT_EQ(s, c.created);
        ZuDialogBar bar;
        s = c.asked;
        bar.PreCreateWindow(s);
        EXPECT_EQ(s, c.created);
    }
    // The same clamp has to hold through Create: the width 10 becomes 128, and the height 300 is
    // kept.
    auto* dock = new ZuDockingBar(&frame);
    dock->setWidget(new QLabel("index map"));
    ASSERT_TRUE(dock->Create("IndexMap", &frame, Qt::LeftDockWidgetArea, QSize(10, 300)));
    frame.show();
    EXPECT_EQ(dock->CreationSize(), QSize(128, 300));
    EXPECT_EQ(dock->width(), 128);
}

TEST_F(ZuBarsTest, CloseButtonsAndCaptionMenuFollowThePaneOptions)
{
    auto* dock = new ZuDockingBar(&frame);
    dock->setWidget(new QLabel("gps"));
    ASSERT_TRUE(dock->Create("GPS", &frame, Qt::RightDockWidgetArea, QSize(200, 200)));
    auto* bar = new ZuDialogBar(&frame);
    ASSERT_TRUE(
        bar->CreateBar("Position", &frame, new QLabel("N 35"), Qt::TopDockWidgetArea, QSize(300, 40)));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetClosable);
    EXPECT_FALSE(bar->features() & QDockWidget::DockWidgetClosable);

    const QPoint caption(20, 5);
    // The menu depends on where the click lands, so the point is first confirmed to be in the
    // caption.
    ASSERT_TRUE(dock->IsInCaption(caption));
    QContextMenuEvent menuAsk(QContextMenuEvent::Mouse, caption, dock->mapToGlobal(caption));
    QCoreApplication::sendEvent(dock, &menuAsk);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    ZuBarSettings::Get().paneOptions = ZuBarSettings::kAllowClose | ZuBarSettings::kAllowCaptionMenu;
    // Panes that already exist take up the changed options through this call, which reaches both
    // kinds of bar.
    DockPane::RefreshAllFeatures();
    EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetClosable);
    EXPECT_TRUE(bar->features() & QDockWidget::DockWidgetClosable);
    QCoreApplication::sendEvent(dock, &menuAsk);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    popup->close();
}

TEST_F(ZuBarsTest, NoFloatPanesIgnoreTheCaptionDoubleClick)
{
    auto* dock = new ZuDockingBar(&frame);
    dock->setWidget(new QLabel("index map"));
    ASSERT_TRUE(dock->Create("IndexMap", &frame, Qt::LeftDockWidgetArea, QSize(200, 300)));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QPoint caption(20, 5);

    dock->SetNoFloat(true);
    ZuBarSettings::SetFloatSwitch(false);
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetFloatable);  // cannot be dragged off either
    QTest::mouseDClick(dock, Qt::LeftButton, {}, caption);
    EXPECT_FALSE(dock->isFloating());

    ZuBarSettings::SetFloatSwitch(true);  // the switch allows floating, the double click still does not
    EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetFloatable);
    QTest::mouseDClick(dock, Qt::LeftButton, {}, caption);
    EXPECT_FALSE(dock->isFloating());

    dock->SetNoFloat(false);
    QTest::mouseDClick(dock, Qt::LeftButton, {}, caption);
    EXPECT_TRUE(dock->isFloating());
    dock->SetNoFloat(true);  // a floating one still docks on double click (on the window manager's caption)
    // Called directly, since a simulated click on the widget would not pass through the window
    // manager's caption.
    dock->OnCaptionDoubleClick();
    EXPECT_FALSE(dock->isFloating());

    auto* bar = new ZuDialogBar(&frame);
    bar->SetNoFloat(true);
    ASSERT_TRUE(
        bar->CreateBar("Clock", &frame, new QLabel("12:00"), Qt::BottomDockWidgetArea, QSize(200, 40)));
    // The float switch is still on here, yet the dialog bar loses floating from its own flag,
    // unlike the docking bar above.
    EXPECT_FALSE(bar->features() & QDockWidget::DockWidgetFloatable);
}

class InitBar : public ZuDialogBar {
public:
    using ZuDialogBar::ZuDialogBar;
    bool OnInitBar() override
    {
        // Notes whether the form was already set and parented inside the bar at the moment the
        // hook ran.
        formSeen = widget() != nullptr && isAncestorOf(widget());
        return true;
    }
    // Starts false, so a hook that is never called fails the test too.
    bool formSeen = false;
};

TEST_F(ZuBarsTest, DialogBarInitialisesAfterItsFormIsBuilt)
{
    auto* bar = new InitBar(&frame);
    // Without a form, creation fails, and the same bar can then be created properly.
    EXPECT_FALSE(bar->CreateBar("Position", &frame, nullptr, Qt::TopDockWidgetArea, QSize(100, 40)));
    ASSERT_TRUE(
        bar->CreateBar("Position", &frame, new QLabel("E 139"), Qt::TopDockWidgetArea, QSize(100, 40)));
    EXPECT_TRUE(bar->formSeen);
}

}  // namespace
