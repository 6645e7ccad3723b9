/*
 * Checks the colour conversions, the equalisation, the stored colour lists, the button's popup and
 * the modal dialogs. The ZuColorMath tests work on plain numbers and hand-built bitmaps, while the
 * ColorTest fixture gives each test its own settings file. The dialog and popup tests need a
 * running QApplication, as they act on real widgets. Results that arrive through the event loop
 * are waited for with a time limit, and dialogs are answered by a timer set before they open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QToolButton>

#include "platform/core/posted_messages.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_color.h"
#include "util/ui/zu_color_button.h"
#include "util/ui/zu_modal.h"

namespace {

// A fresh temporary directory holds the settings file, so a test starts without stored values and
// leaves nothing for the next one.
class ColorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
    }
    // Puts the default file name back before dir_ is destroyed along with its directory.
    void TearDown() override { ZuProfile::SetFileName(); }
    void Write(const QString& key, const QString& value)
    {
        ZuProfile::WriteString(QStringLiteral("ColorCustom"), key, value);
    }
    QTemporaryDir dir_;
};

// Figures from Python's colorsys (rgb_to_hsv, hsv_to_rgb).
TEST(ZuColorMath, ConversionsMatchColorsys)
{
    // For (0.2, 0.4, 0.6) the largest part gives v = 0.6, the spread 0.4 gives s = 0.4 / 0.6, and
    // blue being largest gives h = (4 + (0.2 - 0.4) / 0.4) / 6 = 0.5833.
    const struct {
        double r, g, b, h, s, v;
    } toHsv[] = {{1, 0, 0, 0.0, 1.0, 1},
                 {0, 0, 1, 0.6666666666666666, 1.0, 1},
                 {0.5, 0.5, 0.5, 0.0, 0.0, 0.5},
                 {0.2, 0.4, 0.6, 0.5833333333333334, 0.6666666666666666, 0.6},
                 {0.9, 0.1, 0.3, 0.9583333333333334, 0.888888888888889, 0.9},
                 {0, 1, 0.5, 0.4166666666666667, 1.0, 1}};
    for (const auto& c : toHsv) {
        // Starting at -1, outside the expected results, shows that the outputs are really written,
        // also for grey, where hue and saturation must be 0.
        double h = -1, s = -1, v = -1;
        RgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-12);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
    }
    // Hue 1.0 must wrap to red. For (0.1, 0.5, 0.8) the hue lies 0.6 into the first sixth, so g =
    // 0.8 * (1 - 0.5 * 0.4) = 0.64 and b = 0.8 * 0.5 = 0.4.
    const struct {
        double h, s, v, r, g, b;
    } toRgb[] = {{0.5, 1, 1, 0.0, 1.0, 1},
                 {0.1, 0.5, 0.8, 0.8, 0.6400000000000001, 0.4},
                 {0.95, 0.3, 0.6, 0.6, 0.42, 0.47400000000000014},
                 {1.0, 1, 1, 1, 0.0, 0.0},
                 {0.7, 0, 0.4, 0.4, 0.4, 0.4}};
    for (const auto& c : toRgb) {
        double r = -1, g = -1, b = -1;
        HsvToRgb(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-12);
        EXPECT_NEAR(g, c.g, 1e-12);
        EXPECT_NEAR(b, c.b, 1e-12);
    }
    double r = 9, g = 9, b = 9;
    HsvToRgb(-0.2, 1, 1, &r, &g, &b);  // a negative hue leaves the outputs alone
    EXPECT_EQ(r, 9);
    // Full black must give 0 whatever the other inks are; r still holds 9 from above, so the sum
    // also proves a write.
    CmykToRgb(0.3, 0.6, 0.9, 1, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    CmykToRgb(0.5, 0, 0.25, 0.2, &r, &g, &b);  // r = (1 - c)(1 - k)
    EXPECT_NEAR(r, 0.4, 1e-12);
    EXPECT_NEAR(g, 0.8, 1e-12);
    EXPECT_NEAR(b, 0.6, 1e-12);
}

// Builds a zero-filled packed DIB: a 40-byte header, four bytes per palette entry, then rows
// padded to four bytes. Dib(5, 3, 8, 256) has rows of 8 bytes and 40 + 1024 + 24 = 1088 bytes in
// all.
std::vector<uint8_t> Dib(int width, int height, int bits, uint32_t used)
{
    const size_t stride = size_t((bits * width + 31) / 32 * 4);
    std::vector<uint8_t> dib(40 + used * 4 + stride * size_t(height));
    const auto put = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put(0, 40);
    put(4, uint32_t(width));
    put(8, uint32_t(height));
    dib[12] = 1;
    dib[14] = uint8_t(bits);
    put(32, used);
    return dib;
}

TEST(ZuColorMath, EqualisationMatchesCumulativeCounts)
{
    // Python: map[j] = min(255, cumsum(counts)[j] // (w * h // 256 + 1)) on
    // the pixels (37 x + 91 y) % 256 of a 5 x 3 image.
    auto dib = Dib(5, 3, 8, 256);
    // Pixels start after the header and the 256 palette entries. Rows are 8 bytes apart, although
    // just 5 of them hold pixels.
    uint8_t* pixels = dib.data() + 40 + 1024;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) pixels[y * 8 + x] = uint8_t((x * 37 + y * 91) % 256);
    ASSERT_EQ(EqualizeDib(dib.data(), dib.size()), 1);
    // The divisor is 15 / 256 + 1 = 1, so a byte maps to the number of pixels not above it. Values
    // 0, 37 and 74 occur twice each and become 2, 4 and 6; 91 follows with 7.
    const int want[3][5] = {{2, 4, 6, 8, 10}, {7, 9, 11, 13, 15}, {12, 14, 2, 4, 6}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels[y * 8 + x], want[y][x]) << x << "," << y;

    // A uniform image maps every byte to floor(w h / bin).
    auto flat = Dib(40, 30, 24, 0);
    // Rows of 40 pixels take 120 bytes and need no padding, so the fill touches pixel bytes alone.
    // The expected value is 1200 / 5 = 240.
    std::fill(flat.begin() + 40, flat.end(), uint8_t(77));
    ASSERT_EQ(EqualizeDib(flat.data(), flat.size()), 1);
    EXPECT_EQ(flat[40], 1200 / (1200 / 256 + 1));
    EXPECT_EQ(flat[41], 1200 / (1200 / 256 + 1));

    auto other = Dib(4, 4, 32, 0);
    EXPECT_EQ(EqualizeDib(other.data(), other.size()), 0);
    EXPECT_EQ(EqualizeDib(dib.data(), 100), 0);  // shorter than its rows
}

TEST_F(ColorTest, PopupListsTitleCustomAndRecentColours)
{
    QString title;
    std::vector<COLORREF> colors;
    EXPECT_EQ(LoadColorLists(title, colors), 0);
    EXPECT_TRUE(title.isEmpty());
    // Color50 lies behind a gap but inside the range where gaps are skipped. Color120 is not
    // reached, because the scan stops at the missing Color102.
    for (int n : {1, 2, 3, 50, 120})
        Write(QStringLiteral("Color%1").arg(n), QStringLiteral("RGB(%1,0,0)").arg(n));
    EXPECT_EQ(LoadColorLists(title, colors), 1);
    EXPECT_EQ(colors, (std::vector<COLORREF>{RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(50, 0, 0)}));
    EXPECT_TRUE(title.isEmpty());
    Write(QStringLiteral("Title"), QStringLiteral("A"));
    LoadColorLists(title, colors);
    EXPECT_EQ(title, QStringLiteral("A"));
    AddColorHistory(RGB(9, 9, 9));
    LoadColorLists(title, colors);
    EXPECT_EQ(title, QStringLiteral("A と 最近使ったカラー"));
    EXPECT_EQ(colors.back(), RGB(9, 9, 9));
    ZuProfile::WriteString(QStringLiteral("ColorCustom"), QString(), QString());  // whole section gone
    AddColorHistory(RGB(9, 9, 9));
    LoadColorLists(title, colors);
    // With the custom colours gone, their title and the joining word must go too.
    EXPECT_EQ(title, QStringLiteral("最近使ったカラー"));
}

TEST_F(ColorTest, HistoryMovesRepeatsFirstAndDropsTheOldest)
{
    ZuProfile::WriteInt(QStringLiteral("ColorCustom"), QStringLiteral("AutoHistory"), 3);
    for (COLORREF c : {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}) AddColorHistory(c);
    // The history was 3, 2, 1, so the repeat moves to the front and nothing is dropped. Adding 4
    // afterwards pushes out 1.
    AddColorHistory(RGB(2, 0, 0));
    const auto history = [] {
        std::vector<COLORREF> h;
        // Reads one slot past the limit of 3, to show that nothing is written there.
        for (int j = 1; j <= 4; ++j)
            h.push_back(ZuProfile::GetColor(QStringLiteral("ColorCustom"), QStringLiteral("History%1").arg(j),
                                            0xFFFFFFFF));
        return h;
    };
    EXPECT_EQ(history(), (std::vector<COLORREF>{RGB(2, 0, 0), RGB(3, 0, 0), RGB(1, 0, 0), 0xFFFFFFFF}));
    AddColorHistory(RGB(4, 0, 0));
    EXPECT_EQ(history(), (std::vector<COLORREF>{RGB(4, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), 0xFFFFFFFF}));
    EXPECT_EQ(ZuProfile::GetString(QStringLiteral("ColorCustom"), QStringLiteral("History1"), QString()),
              QStringLiteral("RGB(4,0,0)"));
    // Earlier entries are still in the file, yet with a limit of 0 or below none is read back and
    // the new colour is not kept.
    for (int k : {0, -2}) {
        ZuProfile::WriteInt(QStringLiteral("ColorCustom"), QStringLiteral("AutoHistory"), k);
        AddColorHistory(RGB(5, 0, 0));
        QString title;
        std::vector<COLORREF> colors;
        EXPECT_EQ(LoadColorLists(title, colors), 0);
    }
}

// Receives what the colour button posts to its parent.
struct Parent : QWidget {
    std::vector<PostedMessage> got;
    bool event(QEvent* e) override
    {
        // Posted messages are recorded and marked handled; other events must still reach QWidget,
        // or the window would not work normally.
        if (e->type() == PostedMessageEvent::eventType()) {
            got.push_back(static_cast<PostedMessageEvent*>(e)->message);
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(ColorTest, ButtonPopupPicksAColourAndTellsTheParent)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ColorCustomNum"), 5);
    // The setting is read by the constructor, so a new button is made for each value.
    EXPECT_EQ(ZuColorButton().GetColumns(), 10);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ColorCustomNum"), 100);
    EXPECT_EQ(ZuColorButton().GetColumns(), 40);

    Parent parent;
    auto* button = new ZuColorButton(&parent);
    // This id must come back as wparam in both messages.
    SetDlgCtrlID(button, 1234);
    button->EnableAutomatic(RGB(0, 0, 0));
    EXPECT_FALSE(button->GetAutomaticText().isEmpty());
    button->EnableAutomatic(0xFFFFFFFF);
    EXPECT_TRUE(button->GetAutomaticText().isEmpty());
    parent.show();
    button->click();
    QFrame* popup = button->GetPopup();
    ASSERT_NE(popup, nullptr);
    // Index 12 follows the eight greys at hue 4/8 with saturation 0.4: RGB(153, 255, 255), whose
    // swatch is named swatch_ffff99.
    const COLORREF pick = ZuColorButton::Palette()[12];
    auto* swatch = popup->findChild<QToolButton*>(QStringLiteral("swatch_%1").arg(pick, 6, 16, QChar(u'0')));
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    EXPECT_EQ(button->GetColor(), pick);
    // The button takes the colour during the click, but the two posts reach the parent only when
    // the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return parent.got.size() == 2; }, 2000));
    ASSERT_EQ(parent.got.size(), 2u);
    EXPECT_EQ(parent.got[0].id, 0x111u);
    EXPECT_EQ(parent.got[0].wparam, 1234u);
    EXPECT_EQ(parent.got[1].id, ZuColorButton::kNotifyMessage);
    EXPECT_EQ(parent.got[1].wparam, 1234u);
    EXPECT_EQ(COLORREF(parent.got[1].lparam), pick);
    // The closed popup is deleted later, and the button's guarded pointer turns null then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->GetPopup() == nullptr; }, 2000));
}

TEST_F(ColorTest, StandardDialogKeepsItsSixteenCustomColours)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("StdColorDlg"), 1);
    // ChooseColorDialog blocks until the dialog closes, so the answer is queued first and runs
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; }, 5000);
        auto* d = qobject_cast<QColorDialog*>(w);
        if (!d) return;
        EXPECT_EQ(QColorDialog::customColor(1), QColor(0, 0, 255));  // 0xFF0000 is blue
        // Changes custom slot 0 while the dialog is open; DoModal has to copy it back and
        // ChooseColorDialog has to save it.
        QColorDialog::setCustomColor(0, QColor(1, 2, 3));
        d->setCurrentColor(QColor(10, 20, 30));
        d->accept();
    });
    COLORREF color = 0;
    ASSERT_EQ(ChooseColorDialog(RGB(200, 0, 0), color, 0), 1);
    EXPECT_EQ(color, RGB(10, 20, 30));
    // A new object loads the table from the settings, which shows that slot 0 was stored and the
    // unedited slot 15 kept its initial grey.
    ZuColorDlg reread;
    EXPECT_EQ(reread.CustomColors()[0], RGB(1, 2, 3));
    EXPECT_EQ(reread.CustomColors()[15], 0xC0C0C0u);
    // Sixteen colours of four bytes each.
    uint8_t raw[64];
    EXPECT_EQ(ZuProfile::GetBinary(QStringLiteral("ZuColorDlg"), QStringLiteral("CustumColors"), raw, 64),
              64);

    // The kit dialog: a cancel changes nothing and records nothing.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("StdColorDlg"), 0);
    QTimer::singleShot(0, [] {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; }, 5000);
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    // A value no dialog was given, so a write to the output on cancel would show.
    COLORREF untouched = 77;
    EXPECT_EQ(ChooseColorDialog(RGB(1, 1, 1), untouched, 1), 0);
    EXPECT_EQ(untouched, 77u);
}

}  // namespace
