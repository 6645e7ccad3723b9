// Frame drawing: the keyword set of frame texts, cell runs, where a text
// lands for each alignment and writing direction, and a whole frame drawn
// into an image with its corner labels.
#include "engine/print/print_frame_draw.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "engine/layer/qem_layer.h"
#include "engine/project/testing/project_fixture.h"
#include "platform/gfx/device_context.h"

namespace {

// The box of the pixels darker than mid-grey, empty when none.
QRect InkBox(const QImage& image, const QRect& within = QRect())
{
    const QRect area = within.isNull() ? image.rect() : within.intersected(image.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

LOGFONTW Face(const char16_t* face)
{
    LOGFONTW f{};
    f.lfWeight = 400;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f.lfFaceName[i] = face[i];
    return f;
}

FontSizeEx Size(double heightMm, double widthMm, double pitchMm = 0, int flag = 0)
{
    FontSizeEx s;
    s.Size = 40;
    s.FontFlag = flag;
    s.FontHeight = heightMm;
    s.FontWidth = widthMm;
    s.FontPitch = pitchMm;
    return s;
}

class FrameDrawTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        image_ = QImage(600, 400, QImage::Format_RGB32);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_);
    }
    void TearDown() override
    {
        dc_.reset();
        ProjectTest::TearDown();
    }
    QRect Text(const QString& text, int x, int y, double angle, int align, int vertical = 0,
               const char16_t* face = u"IPAGothic")
    {
        image_.fill(Qt::white);
        dc_->SetTextColor(0);
        DrawFrameTextAt(dc_.get(), 96, text, x, y, Face(face), Size(5, 2.5), angle, align, vertical);
        return InkBox(image_);
    }
    QImage image_;
    std::unique_ptr<CDC> dc_;
};

}  // namespace

TEST_F(FrameDrawTest, KeywordsOfFrameTexts)
{
    QemMgr project(1);
    project.SetTitle(QStringLiteral("浦賀水道"));
    QemLayer* layer = project_testing::NewLayer(QStringLiteral("L"));
    layer->SetScaleDenomi(25000);
    project.AttachLayer(layer);
    project.SetCurLayer(layer->GetId(), 0);
    const struct {
        const char* text;
        double scale;
        QString want;
    } cases[] = {
        {"%SCALEDENOMI% %SCALE%", 1, QStringLiteral("25,000 1:25,000")},
        {"%CURRENT_SCALE%", 1234567.4, QStringLiteral("1:1,234,567")},
        {"%CURRENT_SCALE%", 1234567890, QStringLiteral("1:1,234,567,890")},
        {"[%CURRENT_SCALE%]", 0.4, QStringLiteral("[]")},
        {"%FOO%", 1, QStringLiteral("FOO")},
        {"%TITLE% %PRINTINFOTITLE%", 1, QStringLiteral("浦賀水道 A3")},
        {"100%", 1, QStringLiteral("100%")},
        {"a % b", 1, QStringLiteral("a % b")},
        {"%%x%TITLE%", 1, QStringLiteral("x浦賀水道")},  // an empty keyword does not stop the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFrameKeywords(QString::fromUtf8(c.text), &project, c.scale, QStringLiteral("A3")),
                  c.want)
            << c.text;
    QString out;
    EXPECT_EQ(EvalFrameKeyword(QStringLiteral("scale"), out, &project, 1, QString()), 1);
    EXPECT_EQ(out, u"1:25,000");
    EXPECT_EQ(ExpandFrameKeywords(QStringLiteral("%SCALE%"), nullptr, 1, QString()), QString());
}

TEST(MeasureCellRun, FullAndHalfWidthCells)
{
    // Three full-width and two half-width characters, 20-unit cells and
    // a 5-unit spacing: 60 + 20, less half the spacing after the last.
    EXPECT_DOUBLE_EQ(MeasureCellRun(QStringLiteral("海図記ab"), 20, 5), 77.5);
    EXPECT_DOUBLE_EQ(MeasureCellRun(QStringLiteral("ab海"), 20, 5), 35.0);
    EXPECT_DOUBLE_EQ(MeasureCellRun(QString(), 20, 5), 0.0);
}

TEST_F(FrameDrawTest, AlignmentsPlaceTheText)
{
    // Top-left corner of the text on the point.
    const QRect topLeft = Text(QStringLiteral("HHHH"), 100, 100, 0, 0);
    ASSERT_FALSE(topLeft.isNull());
    EXPECT_GE(topLeft.left(), 100);
    EXPECT_LE(topLeft.left(), 104);
    EXPECT_GE(topLeft.top(), 100);
    EXPECT_LE(topLeft.top(), 110);
    // Centred across, standing on the point.
    const QRect standing =
        Text(QStringLiteral("HHHH"), 300, 200, 0, FrameAlign::kCentre | FrameAlign::kBottom);
    EXPECT_NEAR(standing.center().x(), 300, 3);
    EXPECT_LE(standing.bottom(), 200);
    EXPECT_GE(standing.bottom(), 190);
    // Right-aligned, middle: the text ends at the point.
    const QRect right = Text(QStringLiteral("HHHH"), 300, 200, 0, FrameAlign::kRight | FrameAlign::kMiddle);
    EXPECT_LE(right.right(), 300);
    EXPECT_GE(right.right(), 294);
    EXPECT_LT(right.top(), 200);
    EXPECT_GT(right.bottom(), 195);
    // Turned a quarter: the text reads upward, taller than wide, centred on
    // the point's line and ending at it.
    const QRect turned =
        Text(QStringLiteral("HHHHHH"), 300, 200, 90, FrameAlign::kCentre | FrameAlign::kBottom);
    EXPECT_GT(turned.height(), turned.width());
    EXPECT_NEAR(turned.center().y(), 200, 4);
    EXPECT_LE(turned.right(), 300);
    // Lines of a text with backslash-n stand one under the other.
    const QRect one = Text(QStringLiteral("HH"), 100, 100, 0, 0);
    const QRect two = Text(QStringLiteral("HH\\nHH"), 100, 100, 0, 0);
    EXPECT_GT(two.height(), 2 * one.height());
    EXPECT_NEAR(two.width(), one.width(), 2);
}

TEST_F(FrameDrawTest, VerticalWritingRunsDownTheSide)
{
    const QRect across = Text(QStringLiteral("海図海図"), 300, 200, 90, FrameAlign::kCentre, 0);
    const QImage turnedGlyphs = image_.copy();
    const QRect down = Text(QStringLiteral("海図海図"), 300, 200, 90, FrameAlign::kCentre, 1);
    // The same run, its glyphs upright instead of turned with the line.
    EXPECT_NE(image_, turnedGlyphs);
    ASSERT_FALSE(down.isNull());
    EXPECT_GT(down.height(), 2 * down.width());
    EXPECT_GT(across.height(), 2 * across.width());
    EXPECT_NEAR(down.center().y(), 200, 6);
}

TEST_F(FrameDrawTest, AFrameWithItsLinesTextsAndCorners)
{
    QemMgr project(1);
    QemLayer* layer = project_testing::NewLayer(QStringLiteral("L"));
    project_testing::SetPlaneFrame(*layer, 9, -1000, -1000, 1000, 1000);
    project.AttachLayer(layer);
    project.SetCurLayer(layer->GetId(), 0);

    PrintFrame frame;
    PrintFrameInfo& info = frame.Info();
    info.InSpace = FRect{10, 10, 10, 10};
    info.Texts[0].Disp = 1;
    info.Texts[0].Text = QStringLiteral("NW");
    info.Texts[0].Font = Face(u"IPAGothic");
    info.Texts[6].Disp = 1;
    info.Texts[6].Text = QStringLiteral("側面");
    info.Texts[6].Font = Face(u"@IPAGothic");
    info.Texts[3].Disp = 1;
    info.Texts[3].Text = QString();  // empty: nothing
    const FRect map(150, 120, 450, 300);
    const _FPOINT corners[4] = {{-1000, -1000, 0}, {-1000, 1000, 0}, {1000, 1000, 0}, {1000, -1000, 0}};
    EXPECT_EQ(frame.Draw(dc_.get(), map, 96, &project, corners, 25000, nullptr), 1);
    const int gap = 38;  // 10 mm at 96 dpi, rounded
    // The inner line on the map's edge, the outer one 10 mm outside.
    EXPECT_LT(qGray(image_.pixel(150, 210)), 128);
    EXPECT_LT(qGray(image_.pixel(150 - gap, 210)), 128);
    EXPECT_LT(qGray(image_.pixel(300, 300 + gap)), 128);
    EXPECT_GT(qGray(image_.pixel(150 - gap / 2, 210)), 128);
    // Text 1 stands above the outer top-left corner; text 7 runs down the
    // left side, left of the outer frame.
    const QRect nw = InkBox(image_, QRect(112, 0, 100, 120 - gap - 1));
    ASSERT_FALSE(nw.isNull());
    EXPECT_NEAR(nw.left(), 112, 4);
    EXPECT_LE(nw.bottom(), 120 - gap - 3);
    const QRect side = InkBox(image_, QRect(0, 82, 112 - 2, 300));
    ASSERT_FALSE(side.isNull());
    EXPECT_GT(side.height(), side.width());
    // Corner labels stand beside the inner frame's corners, inside the gap.
    EXPECT_FALSE(InkBox(image_, QRect(450 + 2, 120 - 40, 36, 38)).isNull());
    EXPECT_FALSE(InkBox(image_, QRect(150 - 36, 300 + 2, 36, 35)).isNull());
}

TEST_F(FrameDrawTest, CornerLabelsOfEachFrame)
{
    QemLayer plane;
    project_testing::SetPlaneFrame(plane, 9, 0, 0, 100000, 100000);
    PrintFrameInfo layout;
    layout.Mantissa = 1;
    layout.Km = 1;
    layout.F3 = 1;
    QString first, second;
    ASSERT_TRUE(FrameCornerTexts(plane, _FPOINT{12345.67, 67890.12, 0}, layout, first, second));
    EXPECT_EQ(first, u"12.3");
    EXPECT_EQ(second, u"67.9");
    layout.Km = 0;
    layout.Mantissa = 2;
    ASSERT_TRUE(FrameCornerTexts(plane, _FPOINT{1234567.891, -2500.5, 0}, layout, first, second));
    EXPECT_EQ(first, u"1,234,567.89");
    EXPECT_EQ(second, u"-2,500.50");

    QemLayer degrees;
    project_testing::SetDegreeFrame(degrees, 139, 35, 140, 36);
    layout.Mantissa = 5;
    ASSERT_TRUE(FrameCornerTexts(degrees, _FPOINT{139.5, 35.25, 0}, layout, first, second));
    EXPECT_TRUE(first.startsWith(u'E')) << first.toStdString();
    EXPECT_TRUE(second.startsWith(u'N')) << second.toStdString();
}
