// Line extraction of bilevel images, on lines of known geometry drawn
// without antialiasing.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>

#include "engine/raster/qem_image.h"

namespace {

// A 1-bit image (white first) of what the painter draws in black.
std::unique_ptr<QemImage> Drawn(int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        draw(p);
    }
    auto image = std::make_unique<QemImage>();
    const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    if (!image->Create(w, h, 1, 2, table, 0)) return nullptr;
    uint8_t* bits = image->GetBits();
    const int64_t stride = image->GetRowBytes();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bits + (h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const uint8_t mask = uint8_t(0x80 >> (x & 7));
            row[x >> 3] =
                qGray(picture.pixel(x, y)) < 128 ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
        }
    }
    return image;
}

bool Ink(const QemImage& image, int x, int y)
{
    const uint8_t* row = image.GetBits() + (image.GetHeight() - 1 - y) * image.GetRowBytes();
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

double DistanceToLines(const QemImageLines& lines, const _FPOINT& p)
{
    double best = 1e300;
    for (const auto& line : lines.lines)
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const _FPOINT &a = line[i], &b = line[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
        }
    return best;
}

}  // namespace

TEST(ImageLines, ThickLinesThinToOnePixelAndTraceAlongTheirAxes)
{
    // A bar 5 pixels thick along y = 20, and a line 3 pixels thick from (20, 40) to (90, 75).
    auto image = Drawn(100, 90, [](QPainter& p) {
        p.fillRect(QRect(10, 18, 80, 5), Qt::black);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(20, 40, 90, 75);
    });
    ASSERT_TRUE(image);
    ASSERT_EQ(image->PrepareLines(image->GetHeight() + 16), 1);
    // Away from the ends, each column of the bar keeps one pixel, on its axis.
    for (int x = 20; x < 80; ++x) {
        int n = 0;
        for (int y = 14; y < 27; ++y) n += Ink(*image, x, y);
        EXPECT_EQ(n, 1) << x;
        EXPECT_TRUE(Ink(*image, x, 20)) << x;
    }
    std::unique_ptr<QemImageLines> lines = image->Vectorize(8192, 0.3, 0.3, 0.3);
    ASSERT_TRUE(lines);
    // Points along both axes lie on a traced line within a pixel; a point
    // between them lies on none.
    for (double x = 15; x <= 85; x += 5) EXPECT_LT(DistanceToLines(*lines, _FPOINT(x, 20.5)), 1.0) << x;
    for (double t = 0.1; t <= 0.9; t += 0.1) {
        const _FPOINT on(20 + 70 * t + 0.5, 40 + 35 * t + 0.5);
        EXPECT_LT(DistanceToLines(*lines, on), 1.2) << t;
    }
    EXPECT_GT(DistanceToLines(*lines, _FPOINT(50, 30)), 8);
    // The two lines come out as few long lines, not one per pixel step.
    EXPECT_LE(lines->lines.size(), 6u);
}

TEST(ImageLines, ARingTracesClosedAndLinesGoIntoTheFrame)
{
    auto image = Drawn(60, 60, [](QPainter& p) {
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(QPointF(30, 30), 20, 20);
    });
    ASSERT_TRUE(image);
    ASSERT_EQ(image->PrepareLines(64), 1);
    std::unique_ptr<QemImageLines> lines = image->Vectorize(8192, 0.3, 0.3, 0.3);
    ASSERT_TRUE(lines);
    for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6;
        EXPECT_LT(DistanceToLines(*lines, _FPOINT(30 + 20 * std::cos(a), 30 + 20 * std::sin(a))), 1.5) << k;
    }
    // A plane frame of 600 x 600 metres from (1000, 2000): 10 metres a pixel, y up.
    CoordInfoRecord r = image->Rec();
    r.Type = CoordInfo::kPlane;
    r.JGD = 1;
    r.RectKei = 9;
    r.RectQP[0] = {1000, 2000};
    r.RectQP[1] = {1000, 2600};
    r.RectQP[2] = {1600, 2600};
    r.RectQP[3] = {1600, 2000};
    image->SetRecord(r);
    QemImageLines pixels = *lines;
    ASSERT_EQ(image->LinesToFrame(*lines), 1);
    const _FPOINT& p = pixels.lines[0][0];
    const _FPOINT& d = lines->lines[0][0];
    EXPECT_NEAR(d.x, 1000 + 10 * p.x, 1e-6);
    EXPECT_NEAR(d.y, 2600 - 10 * p.y, 1e-6);
}

TEST(ImageLines, OnlyBilevelImagesWithInk)
{
    QemImage colour;
    ASSERT_EQ(colour.Create(8, 8, 24, 0, nullptr, 0), 1);
    EXPECT_EQ(colour.PrepareLines(64), 0);
    EXPECT_EQ(colour.Vectorize(8192, 0.3, 0.3, 0.3), nullptr);
    auto blank = Drawn(16, 16, [](QPainter&) {});
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->PrepareLines(64), 1);
    EXPECT_EQ(blank->Vectorize(8192, 0.3, 0.3, 0.3), nullptr);
    // Black first: the darker colour is still the ink.
    auto inverted = Drawn(40, 20, [](QPainter& p) { p.fillRect(QRect(5, 8, 30, 3), Qt::black); });
    ASSERT_TRUE(inverted);
    RGBQUAD* table = inverted->GetColorTable();
    std::swap(table[0], table[1]);
    uint8_t* bits = inverted->GetBits();
    for (int64_t i = 0; i < inverted->GetRowBytes() * inverted->GetHeight(); ++i) bits[i] = uint8_t(~bits[i]);
    ASSERT_EQ(inverted->PrepareLines(64), 1);
    std::unique_ptr<QemImageLines> lines = inverted->Vectorize(8192, 0.3, 0.3, 0.3);
    ASSERT_TRUE(lines);
    EXPECT_LT(DistanceToLines(*lines, _FPOINT(20, 9.5)), 1.0);
}
