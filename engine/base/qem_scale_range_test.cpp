#include "engine/base/qem_scale_range.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_control_point.h"
#include "util/core/zu_file.h"
#include <QtCore/QBuffer>
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

namespace {

TEST(ScaleRange, VisibleAt)
{
    const ScaleDispControl limited{1, 50000.0f, 10000.0f};
    struct Case {
        ScaleDispControl record;
        double denominator;
        bool shown;
    } cases[] = {
        {limited, 10000, true},
        {limited, 25000, true},
        {limited, 50000, true},
        {limited, 9999, false},
        {limited, 50001, false},
        {limited, 49999.96, true},  // rounds to 50000
        {limited, 50000.4, true},
        {limited, 50000.6, false},
        {limited, 9999.5, true},  // rounds to 10000
        {limited, 0, true},       // no scale: shown
        {limited, -5, true},
        {{1, 0, 0}, 1, true},
        {{1, 0, 0}, 1e9, true},
        {{0, 10, 20}, 1e6, true},     // Ctrl 0: limits ignored
        {{1, 2.3f, 0}, 2.34, true},   // tested as 2.3
        {{1, 2.3f, 0}, 2.36, false},  // tested as 2.4
        {{1, 0, 0.5f}, 0.5, true},    // below 1 unchanged
        {{1, 0, 0.5f}, 0.4999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleDispIsVisibleAt(c.record, c.denominator), c.shown)
            << c.record.Ctrl << " " << c.record.MinDenomi << " " << c.record.MaxDenomi << " at "
            << c.denominator;
}

TEST(ScaleRange, XmlFormAndIncompleteElements)
{
    QByteArray out;
    {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        ZuXmlWriter writer;
        writer.SetFile(&buffer);
        WriteScaleDispControlXml(&writer, 1, ScaleDispControl{3, 25000.5f, 0.05f});
    }
    EXPECT_EQ(
        out,
        QByteArray(
            "\t<ScaleDispControl Ctrl=\"3\" MinDenomi=\"25000.5\" MaxDenomi=\"5.00000007450581e-02\"/>\r\n"));

    struct Case {
        const char* xml;
        int result;
        ScaleDispControl expected;
    } cases[] = {
        {"<ScaleDispControl Ctrl=\"1\" MinDenomi=\"50000\" MaxDenomi=\"1e4\"/>", 1, {1, 50000, 10000}},
        {"<scaledispcontrol ctrl=\"1\" mindenomi=\"5\" maxdenomi=\"2\" Other=\"9\"/>", 1, {1, 5, 2}},
        {"<ScaleDispControl Ctrl=\"7\"/>", 0, {7, 0, 0}},
        {"<ScaleDispControl MinDenomi=\"5\" MaxDenomi=\"2\"/>", 0, {0, 5, 2}},
    };
    for (const Case& c : cases) {
        ZuXmlParser parser;
        ASSERT_EQ(parser.ParseText(QString::fromLatin1(c.xml)), 1);
        const auto* element = static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(0));
        ScaleDispControl r{99, 99, 99};
        EXPECT_EQ(ReadScaleDispControlXml(element, &r), c.result) << c.xml;
        EXPECT_EQ(r.Ctrl, c.expected.Ctrl) << c.xml;
        EXPECT_EQ(r.MinDenomi, c.expected.MinDenomi) << c.xml;
        EXPECT_EQ(r.MaxDenomi, c.expected.MaxDenomi) << c.xml;
    }
}

TEST(BitMaskInfo, BlockOnBytes)
{
    BitMaskInfo info;
    info.Init(0x81);
    info.BitMaskC = 3;
    info.Colors[0] = 0x00112233;
    info.Colors[7] = 0xFF000001;
    ZuMemFile f;
    ASSERT_EQ(info.WriteBlock(&f), 1);
    ASSERT_EQ(f.GetLength(), 180u);
    const uint8_t* b = f.GetBuffer();
    EXPECT_EQ(GetI32(b), 180);
    EXPECT_EQ(b[16], 0x81);
    EXPECT_EQ(b[17], 3);
    EXPECT_EQ(GetU32(b + 20), 0x00112233u);
    EXPECT_EQ(GetU32(b + 48), 0xFF000001u);
    for (int i : {4, 15, 18, 19, 52, 179}) EXPECT_EQ(b[i], 0) << i;

    f.SeekToBegin();
    BitMaskInfo back;
    EXPECT_EQ(back.ReadBlock(&f, 176), 0);  // refused without reading
    EXPECT_EQ(f.GetPosition(), 0u);
    ASSERT_EQ(back.ReadBlock(&f, 180), 1);
    EXPECT_EQ(back.BitMask, 0x81);
    EXPECT_EQ(back.BitMaskC, 3);
    EXPECT_EQ(back.Colors, info.Colors);

    BitMaskInfo copy;
    copy = back;
    EXPECT_EQ(copy.Colors[7], 0xFF000001u);
    copy.Init(1);
    EXPECT_EQ(copy.Colors[7], 0u);
    EXPECT_EQ(copy.BitMaskC, 0);

    PutI32(f.GetBuffer(), 148);
    f.SeekToBegin();
    BitMaskInfo keep;
    keep.BitMask = 5;
    EXPECT_EQ(keep.ReadBlock(&f, 180), 0);
    EXPECT_EQ(keep.BitMask, 5);
    ZuMemFile shortFile;
    shortFile.Write(b, 100);
    shortFile.SeekToBegin();
    EXPECT_EQ(keep.ReadBlock(&shortFile, 180), 0);
}

TEST(ControlPointFit, SimilarityFromPairs)
{
    // Target = scale 2, rotation 30 degrees, shift (100, -50) of the source.
    const double s = 2, a = M_PI / 6;
    auto map = [&](double x, double y) {
        return _FPOINT{s * (std::cos(a) * x - std::sin(a) * y) + 100,
                       s * (std::sin(a) * x + std::cos(a) * y) - 50, 0};
    };
    std::vector<_BPOS> points(4);
    const double src[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) {
        points[i].status = 1;
        points[i].P = _FPOINT{src[i][0], src[i][1], 7};
        points[i].R = map(src[i][0], src[i][1]);
        points[i].W = 1;
    }
    ZuFitResult fit;
    FPointArray residuals;
    ASSERT_EQ(FitHelmertFromControlPoints(points.data(), 4, &fit, &residuals, 1), 1);
    _FPOINT probe{3, 4, 0};
    double out[2];
    ASSERT_EQ(fit.Transform(probe, out), 1);
    const _FPOINT expected = map(3, 4);
    EXPECT_NEAR(out[0], expected.x, 1e-9);
    EXPECT_NEAR(out[1], expected.y, 1e-9);
    ASSERT_EQ(residuals.GetSize(), 4);
    EXPECT_NEAR(residuals[2].x, 0, 1e-9);

    // A weight of 0 removes a pair from a weighted fit; a bad pair then costs nothing.
    points[3].R.x += 1000;
    points[3].W = 0;
    ASSERT_EQ(FitHelmertFromControlPoints(points.data(), 4, &fit, nullptr, 1), 1);
    ASSERT_EQ(fit.Transform(probe, out), 1);
    EXPECT_NEAR(out[0], expected.x, 1e-9);

    EXPECT_EQ(FitHelmertFromControlPoints(points.data(), 1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(FitHelmertFromControlPoints(points.data(), 4, nullptr, nullptr, 0), 1);
}

}  // namespace
