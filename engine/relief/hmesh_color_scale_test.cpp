// The elevation colour scale: HSV interpolation against python3's colorsys,
// the band, step and table modes, and the 320-byte record against a
// python3 struct fixture (testdata/make_hmesh_fixtures.py).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <QtCore/QFile>

#include "engine/relief/hmesh_color_scale.h"
#include "engine/relief/testing/figure_rows.h"
#include "util/core/zu_file_base.h"

namespace {

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb ColorOf(const HMeshColorScale& s, double x)
{
    uint8_t r = 1, g = 2, b = 3;
    s.GetColor(x, r, g, b);
    return {r, g, b};
}

Rgb Of(COLORREF c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }

HMeshColorStop Stop(COLORREF colour, double value, int wrap = 0, int gradient = 0)
{
    HMeshColorStop s;
    s.Color = colour;
    s.Value = value;
    s.WrapHue = static_cast<uint8_t>(wrap);
    s.Gradient = static_cast<uint8_t>(gradient);
    return s;
}

TEST(HMeshColorScale, InterpolationAgreesWithColorsys)
{
    const int rows = relief_testing::ForEachFigureRow(
        "hmesh_scale_colorsys.txt", [&](std::istringstream& s, const std::string& line) {
            uint32_t a = 0, b = 0;
            int wrap = 0;
            double x = 0;
            Rgb want;
            s >> a >> b >> wrap >> x >> want.r >> want.g >> want.b;
            HMeshColorScale scale;
            const HMeshColorStop stops[] = {Stop(a, 0, wrap), Stop(b, 100)};
            scale.SetStops(stops, 2);
            scale.ScaleMode = 3;
            EXPECT_EQ(ColorOf(scale, x), want) << line;
        });
    EXPECT_EQ(rows, 64);
}

TEST(HMeshColorScale, RedToBlueThroughGreenOrMagenta)
{
    HMeshColorScale scale;
    const HMeshColorStop plain[] = {Stop(0x0000FF, 0), Stop(0xFF0000, 1)};
    scale.SetStops(plain, 2);
    EXPECT_EQ(ColorOf(scale, 0.5), (Rgb{0, 255, 0}));
    const HMeshColorStop wrapped[] = {Stop(0x0000FF, 0, 1), Stop(0xFF0000, 1)};
    scale.SetStops(wrapped, 2);
    EXPECT_EQ(ColorOf(scale, 0.5), (Rgb{255, 0, 255}));
    // A grey stop takes its partner's hue: white to blue stays blue-tinted.
    const HMeshColorStop grey[] = {Stop(0xFFFFFF, 0), Stop(0xFF0000, 1)};
    scale.SetStops(grey, 2);
    const Rgb mid = ColorOf(scale, 0.5);
    EXPECT_EQ(mid.r, mid.g);
    EXPECT_GT(mid.b, mid.r);
}

TEST(HMeshColorScale, ModesOfTheScale)
{
    HMeshColorScale scale;  // stops 0 and 1000
    EXPECT_EQ(ColorOf(scale, 0), Of(0xFFC080));
    EXPECT_EQ(ColorOf(scale, 1000), Of(0x405CFF));
    // Table mode: 500 takes entry 499, out of range the ends.
    scale.ScaleMode = 0;
    ASSERT_EQ(scale.Lookup().size(), 1000u);
    const auto entry = [&](int i) {
        const auto& e = scale.Lookup()[static_cast<size_t>(i)];
        return Rgb{e.red, e.green, e.blue};
    };
    EXPECT_EQ(ColorOf(scale, 500), entry(499));
    EXPECT_NE(entry(499), entry(500));
    EXPECT_EQ(ColorOf(scale, -5), entry(0));
    EXPECT_EQ(ColorOf(scale, 2000), entry(999));
    EXPECT_DOUBLE_EQ(scale.Lookup()[999].value, 1000);

    // Steps at 3, 8, 15: the search starts from the second stop.
    const HMeshColorStop steps[] = {Stop(0x0000FF, 3), Stop(0x00FF00, 8), Stop(0xFF0000, 15)};
    scale.SetStops(steps, 3);
    EXPECT_TRUE(scale.Lookup().empty());
    scale.ScaleMode = 2;
    struct {
        double x;
        COLORREF c;
    } stepCases[] = {{10, 0x00FF00}, {1, 0x0000FF}, {20, 0xFF0000}, {8, 0x00FF00}, {7.99, 0x0000FF}};
    for (const auto& c : stepCases) EXPECT_EQ(ColorOf(scale, c.x), Of(c.c)) << c.x;
    // With the gradient flag the step blends towards the next stop.
    const HMeshColorStop blended[] = {Stop(0x0000FF, 3), Stop(0x00FF00, 8, 0, 1), Stop(0xFF0000, 15)};
    scale.SetStops(blended, 3);
    EXPECT_EQ(ColorOf(scale, 11.5), (Rgb{0, 255, 255}));

    // Bands of ten repeating every hundred; negatives into the same ten.
    scale.ScaleMode = 1;
    const auto band = [&](int k) { return Of(scale.Palette[static_cast<size_t>(k)]); };
    struct {
        double x;
        int band;
    } bands[] = {{0, 0},  {9.99, 0}, {10, 1},  {19.99, 1}, {100, 0},
                 {95, 9}, {-5, 0},   {-10, 9}, {-25, 8},   {-1e300, 0}};
    for (const auto& c : bands) EXPECT_EQ(ColorOf(scale, c.x), band(c.band)) << c.x;
    uint8_t r = 1, g = 2, b = 3;
    scale.GetColor(std::nan(""), r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), band(0));
    // A value that is no number gets a colour: the first stop's, and in
    // step mode (no stop lies above it) the last one's.
    for (const int mode : {0, 2, 3}) {
        HMeshColorScale s;
        s.ScaleMode = mode;
        EXPECT_EQ(ColorOf(s, std::nan("")), Of(mode == 2 ? 0x405CFF : 0xFFC080)) << mode;
    }
}

TEST(HMeshColorScale, EqualStopValuesGiveAColour)
{
    HMeshColorScale scale;
    const HMeshColorStop same[] = {Stop(0x0000FF, 5), Stop(0xFF0000, 5)};
    scale.SetStops(same, 2);
    scale.ScaleMode = 3;
    EXPECT_EQ(ColorOf(scale, 5), Of(0xFF0000));  // from the value on, the upper colour
    EXPECT_EQ(ColorOf(scale, 4), Of(0x0000FF));
    scale.ScaleMode = 0;  // every table entry has the value 5
    EXPECT_EQ(ColorOf(scale, 5), Of(0xFF0000));
    EXPECT_EQ(ColorOf(scale, 6), Of(0xFF0000));
    const HMeshColorStop one[] = {Stop(0x123456, 5)};
    scale.SetStops(one, 1);
    scale.ScaleMode = 3;
    EXPECT_EQ(ColorOf(scale, 5), Of(0x123456));
    scale.SetStops(nullptr, 0);
    EXPECT_EQ(ColorOf(scale, 5), (Rgb{1, 2, 3}));  // an empty scale writes nothing
}

TEST(HMeshColorScale, ReadsAndWritesTheIndependentRecord)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/hmesh_scale_record.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 320 + 3 * 40);
    CMemFile in(1024);
    in.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    in.SeekToBegin();
    HMeshColorScale s;
    ASSERT_EQ(s.Read(&in), 1);
    EXPECT_EQ(s.ScaleMode, 2);
    EXPECT_EQ(s.Reserved, 7);
    EXPECT_EQ(s.WaterColor, 0x112233u);
    EXPECT_EQ(s.NoDataColor, 0x80445566u);
    EXPECT_EQ(s.BackColorTop, 0x778899u);
    EXPECT_EQ(s.BackColorBottom, 0xAABBCCu);
    EXPECT_EQ(s.GetLightAzimuth(), 30);
    EXPECT_EQ(s.GetLightElevation(), 60);
    EXPECT_EQ(s.GetDiffuseWeight(), 0.25);
    EXPECT_EQ(s.GetAmbient(), 0.6);
    EXPECT_EQ(s.ContourColorA, 0x010203u);
    EXPECT_EQ(s.ContourColorB, 0x040506u);
    EXPECT_EQ(s.GetShadeMinHeight(), -50);
    EXPECT_EQ(s.GetViewAzimuth(), 90);
    EXPECT_EQ(s.GetViewElevation(), 30);
    EXPECT_EQ(s.GetExaggeration(), 3.5);
    EXPECT_EQ(s.LowColor, 0x0A0B0Cu);
    EXPECT_EQ(s.HighColor, 0x0D0E0Fu);
    ASSERT_EQ(s.GetStopCount(), 3);
    EXPECT_EQ(s.GetStop(0)->WrapHue, 1);
    EXPECT_EQ(s.GetStop(1)->Gradient, 1);
    EXPECT_EQ(s.GetStop(2)->Value, 800);
    EXPECT_DOUBLE_EQ(s.GetStop(2)->Hue, 2.0 / 3);  // recomputed from the colour
    EXPECT_EQ(s.GetStop(3), nullptr);
    EXPECT_EQ(s.GetStop(-1), nullptr);

    // Written back: the same bytes except the recomputed hue, saturation and
    // brightness of each stop (zero in the fixture).
    CMemFile out(1024);
    ASSERT_EQ(s.Write(&out), 1);
    QByteArray written(static_cast<qsizetype>(out.GetLength()), '\0');
    out.SeekToBegin();
    out.Read(written.data(), static_cast<unsigned>(written.size()));
    ASSERT_EQ(written.size(), bytes.size());
    EXPECT_EQ(written.left(320), bytes.left(320));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(written.mid(320 + 40 * i, 16), bytes.mid(320 + 40 * i, 16)) << i;

    auto copy = s.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetStopCount(), 3);
    EXPECT_EQ(copy->GetShadeMinHeight(), -50);
    EXPECT_EQ(ColorOf(*copy, 100), ColorOf(s, 100));
}

TEST(HMeshColorScale, RecordDefaultsAndRefusals)
{
    const auto read = [](QByteArray b, HMeshColorScale& s) {
        CMemFile in(1024);
        in.Write(b.constData(), static_cast<unsigned>(b.size()));
        in.SeekToBegin();
        return s.Read(&in);
    };
    QByteArray zero(320, '\0');
    zero[0] = 64;
    zero[1] = 1;  // 320
    HMeshColorScale s;
    ASSERT_EQ(read(zero, s), 1);
    EXPECT_EQ(s.GetShadeMinHeight(), -9999);
    EXPECT_EQ(s.GetViewElevation(), 45);
    EXPECT_EQ(s.GetViewAzimuth(), 180);
    EXPECT_EQ(s.GetExaggeration(), 2.0);
    EXPECT_EQ(s.GetStopCount(), 0);
    EXPECT_EQ(s.Palette[3], 0xFF0000u);  // the palette is not stored

    HMeshColorScale t;
    QByteArray wrongSize = zero;
    wrongSize[0] = 65;
    EXPECT_EQ(read(wrongSize, t), 0);
    EXPECT_EQ(read(zero.left(319), t), 0);
    QByteArray huge = zero;
    huge[4] = 0;
    huge[5] = 0;
    huge[6] = 0;
    huge[7] = 0x40;  // 2^30 stops
    EXPECT_EQ(read(huge, t), 0);
    QByteArray cut = zero;
    cut[4] = 2;
    cut.append(QByteArray(40, '\0'));  // two stops said, one there
    EXPECT_EQ(read(cut, t), 0);
    EXPECT_EQ(t.GetStopCount(), 2);  // a refused record changes nothing
}

}  // namespace
