// The layer's stored blocks against bytes written by an independent Python
// encoder (testdata/make_layer_blocks.py): display records, the background
// image record and the arc extension map section.

#include <cstring>

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/spline_fit.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_file.h"

namespace {

QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A memory file holding the bytes, positioned at 0.
struct Bytes {
    explicit Bytes(const QByteArray& b) : data(b.begin(), b.end()), file(data.data(), data.size(), 0, false)
    {
    }
    std::vector<uint8_t> data;
    ZuMemFile file;
};

QByteArray Written(ZuMemFile& file)
{
    const auto n = static_cast<unsigned>(file.GetLength());
    QByteArray out(static_cast<qsizetype>(n), 0);
    file.Seek(0, CFile::begin);
    file.Read(out.data(), n);
    return out;
}

LayerDisp PythonDisp()
{
    LayerDisp d;
    d.Font = LOGFONTW();
    d.LDShape = {1, 0, 1, 0, 0, 0, 0, 1};
    d.LDAttrib = {0, 0, 0, 0, 0, 0, 1, 3};
    d.Horzontal = 1;
    d.SizeFix = 1;
    d.NoGdiplus = 0;
    d.NoMark = 1;
    d.Spare = {9, 8, 7, 6};
    d.FontColor = 0x00332211;
    d.Font.lfHeight = -12;
    d.Font.lfWeight = 700;
    d.Font.lfItalic = 1;
    d.Font.lfCharSet = 128;
    const QString face = QStringLiteral("MS Gothic");
    for (int i = 0; i < face.size(); ++i) d.Font.lfFaceName[i] = face[i].unicode();
    return d;
}

}  // namespace

TEST(LayerDispBlock, ReadsAndWritesThePythonBytes)
{
    const QByteArray expected = Fixture("layer_disp.bin");
    ASSERT_EQ(expected.size(), LayerDisp::kBlockSize);
    Bytes in(expected);
    LayerDisp read;
    ASSERT_EQ(read.ReadBlock(&in.file, expected.size()), 1);
    EXPECT_TRUE(read.IsEqual(PythonDisp()));

    ZuMemFile out;
    ASSERT_EQ(PythonDisp().WriteBlock(&out), 1);
    EXPECT_EQ(Written(out), expected);
}

TEST(LayerDispBlock, RefusesAnotherSizeOrAShortBlockAndKeepsTheRecord)
{
    const QByteArray good = Fixture("layer_disp.bin");
    for (int size : {183, 185, 0}) {
        QByteArray bytes = good;
        bytes[0] = static_cast<char>(size);
        Bytes in(bytes);
        LayerDisp d;
        d.NoMark = 42;
        EXPECT_EQ(d.ReadBlock(&in.file, bytes.size()), 0) << size;
        EXPECT_EQ(d.NoMark, 42) << size;
    }
    Bytes shortBlock(good.left(183));
    LayerDisp d;
    EXPECT_EQ(d.ReadBlock(&shortBlock.file, 183), 0);
}

TEST(LayerDispBlock, PlainImageAndEquality)
{
    const LayerDisp d = PythonDisp();
    const LayerDisp copy(d.Fields());
    EXPECT_TRUE(copy.IsEqual(d));
    // Every compared part makes a difference, the spare bytes included.
    for (int part = 0; part < 5; ++part) {
        LayerDisp other = d;
        switch (part) {
            case 0:
                other.LDShape[7] = 0;
                break;
            case 1:
                other.LDAttrib[0] = 1;
                break;
            case 2:
                other.Spare[3] = 0;
                break;
            case 3:
                other.FontColor = 0;
                break;
            default:
                other.Font.lfFaceName[31] = u'x';
                break;
        }
        EXPECT_FALSE(other.IsEqual(d)) << part;
    }
}

TEST(LayerBkImageBlock, ReadsThePythonBytesAndWritesThemBack)
{
    const QByteArray expected = Fixture("layer_bkimage.bin");
    Bytes in(expected);
    LayerBkImage image;
    ASSERT_EQ(image.ReadBlock(&in.file, expected.size()), 1);
    EXPECT_EQ(image.ImagePath, QStringLiteral(u"images/海図.png"));
    EXPECT_EQ(image.Disp, 1);
    EXPECT_EQ(image.Level, 2);
    EXPECT_EQ(image.UseColorTP, 1);
    EXPECT_EQ(image.Preview, 0);
    EXPECT_EQ(image.UseAlpha, 1);
    // One byte on file: the value 300 the encoder was given comes back as 44.
    EXPECT_EQ(image.Alpha, 44);
    EXPECT_EQ(image.Embedded, 1);
    EXPECT_EQ(image.Color, 0x00102030u);
    EXPECT_EQ(image.ColorTP, 0x00FFFFFEu);
    EXPECT_EQ(image.Switch1, 0);
    EXPECT_EQ(image.Switch2, 1);
    EXPECT_EQ(image.Value, -5);
    EXPECT_EQ(image.BitMask.BitMask, 0x5A);
    EXPECT_EQ(image.BitMask.BitMaskC, 3);
    EXPECT_EQ(image.BitMask.Colors[7], 0x080808u);
    // The reader ends after the bit-mask block.
    EXPECT_EQ(in.file.GetPosition(), static_cast<uint64_t>(expected.size()));

    ZuMemFile out;
    ASSERT_EQ(image.WriteBlock(&out), 1);
    EXPECT_EQ(Written(out), expected);
    EXPECT_EQ(out.GetPosition(), static_cast<uint64_t>(expected.size()));
}

TEST(LayerBkImageBlock, AlphaStaysWithinItsByte)
{
    LayerBkImage image;
    image.SetAlpha(300);
    EXPECT_EQ(image.Alpha, 255);
    image.SetAlpha(-4);
    EXPECT_EQ(image.Alpha, 0);
    // A value set directly is stored saturated, never wrapped.
    image.Alpha = 300;
    ZuMemFile out;
    image.WriteBlock(&out);
    out.Seek(0, CFile::begin);
    LayerBkImage back;
    ASSERT_EQ(back.ReadBlock(&out, 0), 1);
    EXPECT_EQ(back.Alpha, 255);
}

TEST(LayerBkImageBlock, DefaultsAndRefusals)
{
    LayerBkImage image;
    EXPECT_EQ(image.Preview, 1);
    EXPECT_EQ(image.Color, 0x808080u);
    EXPECT_EQ(image.ColorTP, 0xFFFFFFu);
    EXPECT_EQ(image.Switch1, 1);
    image.ImagePath = QStringLiteral("x.png");
    image.Disp = 1;
    image.Reset();
    EXPECT_TRUE(image.ImagePath.isEmpty());
    EXPECT_EQ(image.Disp, 0);

    QByteArray bad = Fixture("layer_bkimage.bin");
    bad[0] = 79;
    Bytes in(bad);
    image.Disp = 7;
    EXPECT_EQ(image.ReadBlock(&in.file, bad.size()), 0);
    EXPECT_EQ(image.Disp, 7);
    // A bit-mask place beyond the file leaves the settings as they were.
    QByteArray far = Fixture("layer_bkimage.bin");
    far[72] = static_cast<char>(0x7F);
    far[76] = static_cast<char>(0x01);
    Bytes farIn(far);
    LayerBkImage other;
    ASSERT_EQ(other.ReadBlock(&farIn.file, far.size()), 1);
    EXPECT_EQ(other.BitMask.BitMaskC, 0);
}

TEST(SplineFitRecord, ValidityByType)
{
    const struct {
        int32_t type;
        int points;
        bool valid;
    } cases[] = {
        {1, 3, false}, {1, 4, true},    {2, 4, true},  {3, 3, false}, {10, 1, false}, {10, 2, true},
        {11, 3, true}, {11, 2, false},  {12, 4, true}, {13, 3, true}, {20, 4, true},  {21, 5, false},
        {21, 6, true}, {4, 100, false}, {0, 9, false}, {1, 0, false},
    };
    for (const auto& c : cases) {
        SplineFit fit;
        fit.Type = c.type;
        fit.Points.SetSize(c.points);
        EXPECT_EQ(fit.IsValid(), c.valid) << c.type << " " << c.points;
    }
    EXPECT_FALSE(IsValidSplineFit(nullptr));
}

TEST(SplineFitRecord, BlockRoundTripAndRefusals)
{
    SplineFit fit;
    fit.Arc = 12;
    fit.Type = 11;
    fit.Time = 123456;
    fit.Flag = 0xA5;
    for (int i = 0; i < 3; ++i) fit.Points.Add(_FPOINT(i + 0.5, -i, i * 1e-9));
    std::vector<uint8_t> block(static_cast<size_t>(fit.GetBlockSize()));
    ASSERT_EQ(fit.ToBlock(block.data()), 32 + 72);
    EXPECT_EQ(block[0], 0xBF);
    EXPECT_EQ(block[3], 0x02);
    EXPECT_EQ(block[20], 0xA5);
    const auto clone = fit.Clone();
    EXPECT_EQ(clone->Arc, 12);
    EXPECT_EQ(clone->Flag, 0xA5);
    ASSERT_EQ(clone->GetCount(), 3);
    EXPECT_EQ(clone->GetPoint(2)->z, 2e-9);
    EXPECT_EQ(clone->GetPoint(3), nullptr);

    SplineFit other;
    EXPECT_EQ(other.FromBlock(nullptr, 104), 0);
    EXPECT_EQ(other.FromBlock(block.data(), 31), 0);
    EXPECT_EQ(other.FromBlock(block.data(), 103), 0);
    block[1] ^= 1;
    EXPECT_EQ(other.FromBlock(block.data(), 104), 0);
    EXPECT_EQ(other.GetCount(), 0);
}

TEST(SplineFitMapSection, ReadsThePythonSectionAndWritesItInArcOrder)
{
    const QByteArray bytes = Fixture("spline_fit_map.bin");
    Bytes in(bytes);
    SplineFitMap map;
    ASSERT_EQ(map.Read(&in.file), 1);
    ASSERT_EQ(map.GetCount(), 2);
    // Two records for arc 7: the later one stays.
    const SplineFit* seven = map.Lookup(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->Type, 21);
    EXPECT_EQ(seven->Time, 3000);
    EXPECT_EQ(seven->Flag, 255);
    ASSERT_EQ(seven->GetCount(), 6);
    EXPECT_EQ(seven->GetPoint(5)->y, 25);
    const SplineFit* three = map.Lookup(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->GetPoint(0)->y, -1.25);

    ZuMemFile out;
    ASSERT_EQ(map.Write(&out), 1);
    const QByteArray written = Written(out);
    // Head, then arc 3's block and arc 7's later block, as Python wrote them.
    const int first = 96 + 32 + 4 * 24;
    QByteArray expected = bytes.left(96);
    expected[16] = 2;
    expected += bytes.mid(first, 32 + 2 * 24);
    expected += bytes.mid(first + 32 + 2 * 24);
    EXPECT_EQ(written, expected);
}

TEST(SplineFitMapSection, DamagedSectionsNeverOverreach)
{
    const QByteArray good = Fixture("spline_fit_map.bin");
    SplineFitMap map;
    {
        Bytes in(good.left(95));
        EXPECT_EQ(map.Read(&in.file), 0);
    }
    {
        QByteArray bad = good;
        bad[0] = 95;
        Bytes in(bad);
        EXPECT_EQ(map.Read(&in.file), 0);
        EXPECT_EQ(map.GetCount(), 0);
    }
    {
        // A huge point count in the first record: dropped, the rest read.
        QByteArray bad = good;
        bad[96 + 16] = 0;
        bad[96 + 19] = 0x40;
        Bytes in(bad);
        EXPECT_EQ(map.Read(&in.file), 1);
        EXPECT_LE(map.GetCount(), 2);
    }
    {
        // A record count far beyond the file ends with the file.
        QByteArray bad = good;
        bad[16] = 0;
        bad[19] = 0x7F;
        Bytes in(bad);
        EXPECT_EQ(map.Read(&in.file), 1);
        EXPECT_EQ(map.GetCount(), 2);
    }
    {
        QByteArray bad = good;
        bad[96 + 16] = static_cast<char>(0xFF);
        bad[96 + 19] = static_cast<char>(0xFF);
        Bytes in(bad);
        EXPECT_EQ(map.Read(&in.file), 1);
    }
}

TEST(SplineFitMapSection, SetAddRemoveAndTimes)
{
    SplineFitMap map;
    ZuArray<_FPOINT> three, four;
    for (int i = 0; i < 3; ++i) three.Add(_FPOINT(i, i));
    four = three;
    four.Add(_FPOINT(9, 9));
    EXPECT_EQ(map.Set(5, three, 1, 100), 0);
    EXPECT_EQ(map.GetCount(), 0);
    const int64_t before = QemLayer::NowTime();
    EXPECT_EQ(map.Set(5, four, 1, 0), 1);
    EXPECT_GE(map.Lookup(5)->Time, before);
    map.SetTimeAll(0);
    EXPECT_EQ(map.Lookup(5)->Time, 0);

    auto fit = std::make_unique<SplineFit>();
    fit->Arc = 5;
    fit->Type = 10;
    EXPECT_EQ(map.Add(std::move(fit)), 0);
    EXPECT_EQ(map.Lookup(5)->Type, 1);
    fit = std::make_unique<SplineFit>();
    fit->Arc = 5;
    fit->Type = 10;
    fit->Points = three;
    EXPECT_EQ(map.Add(std::move(fit)), 1);
    EXPECT_EQ(map.Lookup(5)->Type, 10);

    int visited = 0;
    int32_t arc = 0;
    SplineFit* record = nullptr;
    for (auto p = map.GetStartPosition(); p;) {
        map.GetNextAssoc(p, arc, record);
        ++visited;
    }
    EXPECT_EQ(visited, 1);
    EXPECT_EQ(arc, 5);
    EXPECT_EQ(map.Remove(5), 1);
    EXPECT_EQ(map.Remove(5), 0);
}

TEST(SplineFitMapSection, PurgeAndRenumberFollowTheLayer)
{
    QemLayer layer;
    layer_testing::BuildTwoSquares(layer);
    SplineFitMap& map = layer.GetArcExts();
    ZuArray<_FPOINT> pts;
    for (int i = 0; i < 4; ++i) pts.Add(_FPOINT(i, 0));
    layer.GetArc(1)->TM = 1000;
    layer.GetArc(2)->TM = 1000;
    layer.GetArc(3)->TM = 1000;
    ASSERT_EQ(map.Set(1, pts, 1, 999), 1);
    ASSERT_EQ(map.Set(2, pts, 1, 1000), 1);
    ASSERT_EQ(map.Set(3, pts, 1, 2000), 1);
    ASSERT_EQ(map.Set(9, pts, 1, 2000), 1);
    EXPECT_EQ(layer.GetArcExt(1), nullptr);
    EXPECT_NE(layer.GetArcExt(1, 1), nullptr);
    EXPECT_EQ(layer.CountArcExts(), 3);
    EXPECT_EQ(layer.GetElmCount(kElmArcExt, 0), 3);
    map.Purge();
    EXPECT_EQ(map.Lookup(1), nullptr);
    EXPECT_NE(map.Lookup(2), nullptr);
    EXPECT_NE(map.Lookup(3), nullptr);
    EXPECT_EQ(map.Lookup(9), nullptr);

    const int32_t table[] = {0, 1, 0, 1};
    map.Renumber(table, 4);
    EXPECT_EQ(map.GetCount(), 1);
    ASSERT_NE(map.Lookup(1), nullptr);
    EXPECT_EQ(map.Lookup(1)->Time, 2000);
    EXPECT_EQ(map.Lookup(1)->Arc, 1);
    EXPECT_TRUE(layer_testing::LayerInvariantsHold(layer));
}

TEST(SplineFitMapSection, GridPointsBecomeDataPoints)
{
    QemLayer layer;
    SplineFitMap map;
    ZuArray<_FPOINT> pts;
    for (int i = 0; i < 4; ++i) pts.Add(_FPOINT(10 * i + 0.5, -2.5, 1));
    ASSERT_EQ(map.Set(2, pts, 1, 5), 1);
    ZuMemFile file;
    map.Write(&file);
    file.Seek(0, CFile::begin);
    SplineFitMap back;
    ASSERT_EQ(back.ReadGrid(&file, &layer), 1);
    const SplineFit* fit = back.Lookup(2);
    ASSERT_NE(fit, nullptr);
    for (int i = 0; i < 4; ++i) {
        _FPOINT expected;
        // Rounded half away from zero first.
        layer.CellToData(_LPOINT(10 * i + 1, -3, 1), expected);
        EXPECT_EQ(fit->GetPoint(i)->x, expected.x) << i;
        EXPECT_EQ(fit->GetPoint(i)->y, expected.y) << i;
        EXPECT_EQ(fit->GetPoint(i)->z, expected.z) << i;
    }
}
