// The map notice through DrawCredits: where its box lands, which flags
// draw what, the font height cut-off and the placeholders.
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/ink_box.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"

namespace {

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00;

bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 100 && qBlue(p) < 100; }
bool IsGreen(QRgb p) { return qGreen(p) > 200 && qRed(p) < 100 && qBlue(p) < 100; }

class MapNoticeTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        QemSysEnv& env = *project_.GetSysEnv();
        env.CreditText = QStringLiteral("NOTICE");
        env.CreditFlags = 0x1 | 0x2;
        env.CreditPosition = 0;
        env.CreditFont.lfHeight = -12;
        env.CreditColor = kRed;
        env.CreditBkColor = kGreen;
    }
    QemSysEnv& Env() { return *project_.GetSysEnv(); }
    // A fresh white image and one DrawCredits into `rect` (null: the device).
    void Paint(const FRect* rect = nullptr, int printMode = 0, double marginMm = 0)
    {
        image_.fill(Qt::white);
        QemPaint paint;
        BeginPaint(paint, 0, 0);
        paint.SetPrintMode(printMode);
        paint.SetCreditMargin(marginMm);
        paint.DrawCredits(rect);
    }
    InkBox Ink() const { return FindInk(image_); }
};

TEST_F(MapNoticeTest, PositionsPlaceTheBox)
{
    // Positions outside 0..5 are bottom centre.
    const FRect rect(10.5, 5.5, 180.5, 90.5);
    enum V { Bottom, Top };
    enum H { Left, Centre, Right };
    const struct {
        int position;
        V v;
        H h;
    } cases[] = {{0, Bottom, Left}, {1, Bottom, Centre}, {2, Bottom, Right}, {3, Top, Left},
                 {4, Top, Centre},  {5, Top, Right},     {7, Bottom, Centre}};
    for (const double marginMm : {0.0, 2.54}) {
        const int m = marginMm > 0 ? 9 : 0;  // 2.54 mm at 96 dpi, truncated
        int width = -1, height = -1;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "position " << c.position << " margin " << m);
            Env().CreditPosition = c.position;
            Paint(&rect, 0, marginMm);
            const InkBox ink = Ink();
            const RECT& b = ink.box;
            ASSERT_GT(ink.count, 0);
            // The box is filled: every inked pixel inside, none left white.
            EXPECT_EQ(ink.count, (b.right - b.left + 1) * (b.bottom - b.top + 1));
            if (width < 0) width = b.right - b.left, height = b.bottom - b.top;
            EXPECT_EQ(b.right - b.left, width);
            EXPECT_EQ(b.bottom - b.top, height);
            if (c.v == Top) {
                EXPECT_EQ(b.top, 6 + m);
            } else {
                EXPECT_EQ(b.bottom, 89 - m);
            }
            if (c.h == Left) {
                EXPECT_EQ(b.left, 10 + m);
            } else if (c.h == Right) {
                EXPECT_EQ(b.right, 179 - m);
            } else {
                EXPECT_NEAR(b.left + b.right, 190.5, 0.5);
            }
        }
    }
    // The default rectangle is the device's.
    Env().CreditPosition = 5;
    Paint();
    EXPECT_EQ(Ink().box.top, 0);
    EXPECT_EQ(Ink().box.right, width_ - 1);
}

TEST_F(MapNoticeTest, FlagsDecideWhatIsDrawn)
{
    enum Ink { None, Text, Box, Halo };
    const struct {
        int32_t flags;
        int printMode;
        Ink ink;
    } cases[] = {
        {0x0, 0, None}, {0x2, 0, None}, {0x1, 0, Text}, {0x1, 1, Text},  {0x5, 0, None}, {0x5, 1, Text},
        {0x9, 0, Text}, {0x9, 1, None}, {0x3, 0, Box},  {0x21, 0, Halo}, {0x23, 0, Box}, {0x29, 1, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " print " << c.printMode);
        Env().CreditFlags = c.flags;
        Paint(nullptr, c.printMode);
        const InkBox all = FindInk(image_);
        const InkBox red = FindInk(image_, IsRed), green = FindInk(image_, IsGreen);
        switch (c.ink) {
            case None:
                EXPECT_EQ(all.count, 0);
                break;
            case Text:
                EXPECT_GT(red.count, 0);
                EXPECT_EQ(green.count, 0);
                break;
            case Box:
                EXPECT_GT(red.count, 0);
                EXPECT_EQ(all.count, (all.box.right - all.box.left + 1) * (all.box.bottom - all.box.top + 1));
                EXPECT_GT(green.count, all.count / 2);
                break;
            case Halo:
                // Green rings the red glyphs, one pixel out at 96 dpi, and
                // leaves white between the letters.
                EXPECT_GT(red.count, 0);
                EXPECT_GT(green.count, 0);
                EXPECT_LT(green.box.left, red.box.left);
                EXPECT_GT(green.box.right, red.box.right);
                EXPECT_LT(all.count, (all.box.right - all.box.left + 1) * (all.box.bottom - all.box.top + 1));
                break;
        }
    }
}

TEST_F(MapNoticeTest, FontHeightOfOnePixelOrLessDrawsNothing)
{
    for (const int height : {-1, 0, 1}) {
        Env().CreditFont.lfHeight = height;
        Paint();
        EXPECT_EQ(Ink().count, 0) << height;
    }
    Env().CreditFont.lfHeight = -2;
    Paint();
    EXPECT_GT(Ink().count, 0);
}

TEST_F(MapNoticeTest, PlaceholdersAreExpandedAndEmptyTextsDrawNothing)
{
    Env().CreditText = QStringLiteral("%TITLE%");
    project_.SetTitle(QString());
    Paint();
    EXPECT_EQ(Ink().count, 0);  // an untitled project
    project_.SetTitle(QStringLiteral("Chart"));
    Paint();
    const int titled = Ink().box.right - Ink().box.left;
    EXPECT_GT(titled, 0);
    project_.SetTitle(QStringLiteral("Chart of Sagami Bay"));
    Paint();
    EXPECT_GT(Ink().box.right - Ink().box.left, titled);

    Env().CreditText.clear();
    Paint();
    EXPECT_EQ(Ink().count, 0);
}

TEST_F(MapNoticeTest, LongTextsWrapInTheRectangle)
{
    Env().CreditText = QStringLiteral("one two three four five six seven eight nine ten");
    Paint();
    const InkBox wide = Ink();
    const FRect narrow(0, 0, 60, 100);
    Paint(&narrow);
    const InkBox wrapped = Ink();
    EXPECT_LE(wrapped.box.right, 60);
    EXPECT_GT(wrapped.box.bottom - wrapped.box.top, 2 * (wide.box.bottom - wide.box.top));
    EXPECT_EQ(wrapped.box.bottom, 99);
}

TEST_F(MapNoticeTest, NothingWhileCreditsAreOff)
{
    QemPaint paint;
    BeginPaint(paint, 0, 0);
    paint.SetCreditsOff(1);
    paint.DrawCredits(nullptr);
    EXPECT_EQ(Ink().count, 0);
}

}  // namespace
