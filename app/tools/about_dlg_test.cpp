/*
 * Tests the about box at three depths: the list text as a pure function of the facts, the
 * initialised box with its banner, link and fixed width, and the closing by its OK button. The
 * tests start from the same sample facts and change what they need before the dialog takes its
 * copy. Some call OnInitDialog directly to fill the box without a modal loop, and the banner test
 * goes on to read the painted pixels.
 */
#include "app/tools/about_dlg.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListWidget>

#include "platform/ui/dialog_item.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_url_link_button.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

CAboutDlg::Facts SampleFacts()
{
    // productName stays empty, which is what makes the box show its fallback name.
    CAboutDlg::Facts f;
    f.versionText = QStringLiteral("Version 2.00");
    f.documentOpen = true;
    // The first set has an approval and no relief version, the second the reverse, so both
    // optional parts are seen present and absent.
    f.dataSets = {{QStringLiteral("東京湾"), QStringLiteral("1.02"), QStringLiteral("許可第123号"),
                   QStringLiteral("承認R5JHs 45"), QString()},
                  {QStringLiteral("相模湾"), QStringLiteral("1.00"), QStringLiteral("許可第7号"), QString(),
                   QStringLiteral("2.1")}};
    f.tideYears = {2009, 2026};
    return f;
}

TEST(AboutDlg, ListLines)
{
    CAboutDlg::Facts facts = SampleFacts();
    // Name order; the relief part only where the set has a relief version.
    const QStringList expected = {
        QStringLiteral("PCインストールデータ"),
        QStringLiteral("東京湾 Ver.1.02 許可第123号 承認R5JHs 45"),
        QStringLiteral("相模湾 Ver.1.00 許可第7号  海底地形Ver.2.1"),
        QStringLiteral("潮位・月出没・日出没データ 09年"),
        QStringLiteral("潮位・月出没・日出没データ 26年"),
    };
    // Guards the table itself: if the expected lines were not in character order, the comparison
    // below would test the wrong thing.
    QStringList sorted = expected.mid(1, 2);
    sorted.sort();
    ASSERT_EQ(sorted, expected.mid(1, 2)) << "the table is in name order";
    EXPECT_EQ(CAboutDlg::ListLines(facts), expected);
    // The data sets and years are still in the facts, so the empty result comes from this flag
    // alone.
    facts.documentOpen = false;
    EXPECT_TRUE(CAboutDlg::ListLines(facts).isEmpty()) << "without a document the list stays empty";
}

TEST(AboutDlg, BoxShowsBannerListAndLinkAndKeepsItsWidth)
{
    // Written before the dialog is initialised, because OnInitDialog reads the address just once.
    ZuProfile::WriteString(QStringLiteral("AboutDlg"), QStringLiteral("PublisherUrl"),
                           QStringLiteral("https://example.invalid/charts"));
    CAboutDlg dlg(SampleFacts());
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(dlg.ProductName(), QStringLiteral("Kiv2")) << "the fallback name";
    ASSERT_NE(dlg.Banner(), nullptr);
    ASSERT_NE(dlg.PublisherLink(), nullptr);
    EXPECT_EQ(dlg.PublisherLink()->GetUrlAddress(), QStringLiteral("https://example.invalid/charts"));
    EXPECT_FALSE(dlg.PublisherLink()->text().isEmpty());
    ASSERT_NE(dlg.List(), nullptr);
    // One heading, two data sets and two tide years; item 3 is therefore the first year.
    ASSERT_EQ(dlg.List()->count(), 5);
    EXPECT_EQ(dlg.List()->item(3)->text(), QStringLiteral("潮位・月出没・日出没データ 09年"));

    // Dragging the sides keeps the width; the bottom edge changes the height.
    dlg.show();
    const int width = dlg.width(), height = dlg.height();
    ASSERT_GT(dlg.FixedWidth(), 400);
    // Asks for both sides to grow at once: the fixed width swallows the 200 while the height takes
    // the 100.
    dlg.resize(width + 200, height + 100);
    EXPECT_EQ(dlg.width(), width);
    EXPECT_EQ(dlg.height(), height + 100);
    dlg.close();
}

TEST(AboutDlg, TheVersionCaptionStandsBesideTheProductNameNotOverIt)
{
    CAboutDlg::Facts facts = SampleFacts();
    facts.productName = QStringLiteral("new kiv2");
    facts.versionText = QStringLiteral("Version 2.00_1");
    CAboutDlg dlg(facts);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    const QRect title = dlg.BannerTitleRect(), caption = dlg.BannerCaptionRect();
    // An empty rectangle would mean the banner was never built, and the position checks below
    // would then prove nothing.
    ASSERT_FALSE(title.isEmpty());
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_GT(caption.left(), title.right()) << "the caption starts after the name";
    ASSERT_NE(dlg.Banner(), nullptr);
    EXPECT_LE(caption.right(), dlg.Banner()->width()) << "the box is wide enough for both";
    // The painted banner: ink in both places, none in the gap between.
    const QImage picture = dlg.Banner()->grab().toImage();
    // Pixel (1, 1) lies left of and above where the title starts (32, 4), so it has the bare
    // background colour.
    const QRgb face = picture.pixel(1, 1);
    // Counts the pixels that differ from the background in the columns x0 to x1, both included,
    // over the banner's full height.
    auto inkIn = [&](int x0, int x1) {
        int ink = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = 0; y < picture.height(); ++y) ink += picture.pixel(x, y) != face;
        return ink;
    };
    EXPECT_GT(inkIn(title.left(), title.right()), 0);
    EXPECT_GT(inkIn(caption.left(), caption.right()), 0);
    // With a gap of 16 this looks at the 12 middle columns; the few left out on each side allow
    // for glyph edges that reach past their measured width.
    EXPECT_EQ(inkIn(title.right() + 3, caption.left() - 3), 0);
    dlg.close();
}

TEST(AboutDlg, OkClosesTheBox)
{
    CAboutDlg dlg(SampleFacts());
    // Create shows the box without a modal loop, so the test can go on and press the button
    // itself.
    dlg.Create(CAboutDlg::kTemplateId);
    ASSERT_TRUE(dlg.isVisible());
    // Sought as the abstract base, so the test holds whichever button class carries id 1 after
    // initialisation.
    auto* ok = qobject_cast<QAbstractButton*>(GetDlgItem(&dlg, 1));
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

}  // namespace
