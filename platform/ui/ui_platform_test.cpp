/*
 * Checks the kit's widgets and helpers through their visible results: resources a document yields,
 * addresses that reach a URL handler, pixels of cut images, enabled states of menu items and the
 * contrast of a drawn label. The tests share one application object, and each builds its own
 * widgets. Where a result could hold for the wrong reason, a control or a counterpart case stands
 * beside it.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QTemporaryDir>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include "platform/ui/command_ui.h"
#include "platform/ui/html_tip_window.h"
#include "platform/ui/image_list.h"
#include "platform/ui/shade_button.h"
#include "platform/ui/testing/url_catcher.h"
#include "platform/ui/testing/widget_environment.h"
#include "platform/ui/url_link_button.h"

namespace {

// Registered during static initialisation, before the tests run, because widgets need an
// application object. GoogleTest takes ownership of the environment.
const auto* const kApp =
    ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment("kiv_platform_ui_test"));

// Tip texts come from chart data: a picture they name must never be read.
TEST(HtmlTipWindow, NamedFilesAreNeverLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("secret.png");
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    // The picture is named both as a file URL and as a bare path, since the two are looked up
    // under different URLs; both are queried below.
    const QString html = QString("<p>buoy</p><img src=\"file://%1\"><img src=\"%1\">").arg(picture);

    QTextDocument plain;
    plain.setHtml(html);
    // Asking for the size forces a layout of the control document.
    plain.size();
    ASSERT_FALSE(plain.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull())
        << "an ordinary document reads the file; the test would show nothing";

    HtmlTipWindow tip;
    tip.ShowHelpTooltip(QPoint(0, 0), html, 0);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_TRUE(tip.Document().resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
    EXPECT_TRUE(tip.Document().resource(QTextDocument::ImageResource, QUrl(picture)).isNull());
    tip.HideTooltip();
    EXPECT_EQ(tip.GetState(), HtmlTipWindow::kHidden);
}

TEST(UrlLinkButton, OpensOnlyWebAddresses)
{
    UrlCatcher catcher;
    // The refused schemes get the catcher too, so an address that wrongly passed would be recorded
    // here instead of starting a desktop program.
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    UrlLinkButton link;
    struct Case {
        const char* address;
        bool opened;
    } const cases[] = {{"http://example.org/", true},   {"HTTPS://example.org/a?b=1", true},
                       {"file:///etc/passwd", false},   {"mailto:a@example.org", false},
                       {"ftp://example.org/", false},   {"/usr/bin/xterm", false},
                       {"http://exa mple.org/", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Emptied for each case, so the size checked below counts this address alone.
        catcher.opened.clear();
        link.SetUrlAddress(c.address);
        EXPECT_EQ(link.OpenUrlAddress(), c.opened);
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0);
    }
    // Handlers are registered for the whole process and the catcher is local, so they must be
    // removed before it is destroyed.
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST(CImageList, CutsWholeImagesAndMasksTheKeyColour)
{
    QImage strip(50, 8, QImage::Format_RGB32);
    strip.fill(qRgb(0, 128, 0));
    // With cells 16 wide, x = 16 is the top left pixel of the second image, so only image 1 should
    // gain a transparent corner.
    strip.setPixel(16, 0, qRgb(255, 0, 255));
    CImageList list;
    EXPECT_FALSE(list.Create(0, 8, 0, 0, 0));
    EXPECT_EQ(list.Add(strip, CLR_NONE), -1);  // not created
    ASSERT_TRUE(list.Create(16, 8, ILC_COLOR24 | ILC_MASK, 0, 0));
    EXPECT_EQ(list.Add(strip, 0xFF00FF), 0);
    EXPECT_EQ(list.GetImageCount(), 3);  // 2 pixels left over
    EXPECT_EQ(qAlpha(list.GetImage(1).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(list.GetImage(0).pixel(0, 0)), 255);
    // The second strip is appended at index 3, which makes image 4 its second cell, with the same
    // magenta pixel now left opaque.
    EXPECT_EQ(list.Add(strip, CLR_NONE), 3);
    EXPECT_EQ(qAlpha(list.GetImage(4).pixel(0, 0)), 255);  // no mask colour: nothing transparent
}

// The commands of a submenu (a context menu's route or mark items) are
// offered too: an item without a handler is disabled wherever it sits.
TEST(CommandUi, SubmenuItemsAreUpdatedLikeTheOthers)
{
    struct Target : CmdUpdateTarget {
        bool OnUpdateCommand(CCmdUI& ui) override
        {
            // Only command 2 is claimed, and it is disabled explicitly. Commands 3 and 4 are left
            // unclaimed, one inside the submenu and one at the top level, to show that both levels
            // are treated alike.
            if (ui.id != 2) return false;
            ui.Enable(false);
            return true;
        }
    } target;
    QMenu menu;
    QMenu* sub = menu.addMenu(QStringLiteral("ルート編集"));
    QAction* handled = sub->addAction(QStringLiteral("a"));
    QAction* unhandled = sub->addAction(QStringLiteral("b"));
    QAction* top = menu.addAction(QStringLiteral("c"));
    SetCommandId(handled, 2);
    SetCommandId(unhandled, 3);
    SetCommandId(top, 4);
    UpdateMenuCommands(&menu, &target);
    EXPECT_FALSE(handled->isEnabled());
    EXPECT_FALSE(unhandled->isEnabled());
    EXPECT_FALSE(top->isEnabled());
    // The submenu's own entry has no command identifier here and must stay enabled, or its items
    // could not be reached.
    EXPECT_TRUE(sub->menuAction()->isEnabled());
}

// A disabled button's label reads on each shaded face: darker than the
// face across the button's middle band, where the shades are darkest.
TEST(CShadeButtonST, ADisabledLabelStaysReadableOnEveryShade)
{
    // A named style with its own palette keeps the colours independent of the desktop. setStyle
    // does not take ownership, so the style is declared outside the loop and outlives each button.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_NE(fusion, nullptr);
    // Effect 0 is left out because without a bitmap it is painted by QPushButton, not over
    // PaintFace.
    for (int effect = 1; effect < CShadeButtonST::kEffectCount; ++effect) {
        CShadeButtonST button;
        button.setStyle(fusion.get());
        button.setPalette(fusion->standardPalette());
        button.setText(QStringLiteral("航路指定"));
        button.resize(140, 26);
        button.SetFlat(false);
        button.SetShade(effect, 8, 10, 0, 0);
        button.setEnabled(false);
        const QImage shown = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The noise repeats exactly for equal sizes, so this second face matches the one under the
        // label pixel by pixel.
        const QImage face = button.PaintFace(button.size());
        int readable = 0;
        // For height 26 this covers rows 8 to 16. Each pixel more than 50 grey levels darker than
        // the face adds one; the light embossed copy does not count.
        for (int y = shown.height() / 3; y < shown.height() * 2 / 3; ++y)
            for (int x = 4; x < shown.width() - 4; ++x)
                readable += qGray(face.pixel(x, y)) - qGray(shown.pixel(x, y)) > 50;
        EXPECT_GT(readable, 15) << "effect " << effect;
    }
}

}  // namespace
