// Side-file georeference (world files, MapInfo tables, sheet names), the
// wavelet coders' record and the reduction of 16-bit samples. Corners are
// those gdalinfo reports for the same files (testdata/tiff/georef.txt,
// made by testdata/make_tiff_fixtures.sh).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/raster/testing/image_fixtures.h"

namespace {

// KIV_TESTDATA is a string literal from the build, joined to "/tiff/" by the compiler.
QString Data(const QString& name) { return QStringLiteral(KIV_TESTDATA "/tiff/") + name; }

// name -> upper left, lower left, upper right, lower right (x, y each).
std::map<QString, std::vector<double>> GdalCorners()
{
    std::map<QString, std::vector<double>> out;
    QFile f(Data(QStringLiteral("georef.txt")));
    // If the list cannot be opened, the map stays empty and the later at() calls throw, which
    // fails those tests too.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    while (!f.atEnd()) {
        const QStringList t = QString::fromLatin1(f.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A name and eight numbers make nine parts; "#" lines and others are passed over.
        if (t.size() != 9 || t[0].startsWith(QLatin1Char('#'))) continue;
        std::vector<double> v;
        for (int i = 1; i < 9; ++i) v.push_back(t[i].toDouble());
        out[t[0]] = v;
    }
    return out;
}

void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // ASSERT_TRUE returns from this helper alone, so a test that calls it runs on after the
    // failure is recorded. QFile closes on leaving, and the text is complete when the reader opens
    // it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The readers need a raster size to place the far corners, so the tests create blank 8-bit images
// of the right size first.
void Size(QemImage& image, int w, int h) { ASSERT_TRUE(image.Create(w, h, 8, 0, nullptr, 0)); }

TEST(WorldFile, CornersAgreeWithGdal)
{
    const auto gdal = GdalCorners();
    {
        QemImage image;
        Size(image, 4, 2);
        const QString path = Data(QStringLiteral("plain.png"));
        ASSERT_EQ(1, image.ReadWorldFile(&path, 0));
        const auto& g = gdal.at(QStringLiteral("plain.png"));
        EXPECT_EQ(CoordInfo::kDegree, image.GetCoordType());
        EXPECT_EQ(0, image.Rec().DegCornerMode);
        // The list has lower left at g[2] and upper right at g[4], while the frame holds them as
        // corners 0 and 2.
        EXPECT_DOUBLE_EQ(g[2], image.Rec().DegQP[0].x);  // lower left
        EXPECT_DOUBLE_EQ(g[3], image.Rec().DegQP[0].y);
        EXPECT_DOUBLE_EQ(g[4], image.Rec().DegQP[2].x);  // upper right
        EXPECT_DOUBLE_EQ(g[5], image.Rec().DegQP[2].y);
    }
    {
        // Rotated: the corners of the pixel area, as GDAL has them (the
        // centre of the first pixel lies half a pixel inside corner 1).
        QemImage image;
        Size(image, 40, 30);
        const QString path = Data(QStringLiteral("rotated.png"));
        ASSERT_EQ(1, image.ReadWorldFile(&path, 0));
        const auto& g = gdal.at(QStringLiteral("rotated.png"));
        EXPECT_EQ(CoordInfo::kPlane, image.GetCoordType());
        EXPECT_EQ(1, image.Rec().RectCornerMode);
        const _FPOINT* q = image.Rec().RectQP;
        // Reorders GDAL's corners into the frame's order: lower left, upper left, upper right,
        // lower right.
        const double want[4][2] = {{g[2], g[3]}, {g[0], g[1]}, {g[4], g[5]}, {g[6], g[7]}};
        for (int i = 0; i < 4; ++i) {
            // A tolerance, as these corners are sums of products and are not rounded by
            // RoundDecimals.
            EXPECT_NEAR(want[i][0], q[i].x, 1e-9) << i;
            EXPECT_NEAR(want[i][1], q[i].y, 1e-9) << i;
        }
        // Written again, the same six numbers.
        QTemporaryDir dir;
        const QString out = dir.path() + QStringLiteral("/r.pgw");
        // Goes through the affine fit, since mode 1 marks a free quad; this checks that reading
        // and writing use the same half-pixel shift.
        ASSERT_EQ(1, image.WriteWorldFile(out));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        const double six[6] = {2.0, 0.5, 0.25, -1.5, -20000.0, -40000.0};
        // trimmed() removes the "\r" that splitting at "\n" leaves.
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(six[i], lines[i].trimmed().toDouble(), 1e-9) << i;
    }
}

TEST(WorldFile, CandidatesLinesAndCodes)
{
    QTemporaryDir dir;
    const QString jpg = dir.path() + QStringLiteral("/a.jpg");
    QemImage image;
    Size(image, 4, 2);
    EXPECT_EQ(0, image.ReadWorldFile(&jpg, 0));
    // ".jgw" is the last of the three names for JPEG, so it is reached when the others are absent.
    // Left is 139.25 - 0.25 = 139.
    WriteText(dir.path() + QStringLiteral("/a.jgw"), "0.5\n0\n0\n-0.5\n139.25\n35.75\n");
    ASSERT_EQ(1, image.ReadWorldFile(&jpg, 0));
    EXPECT_DOUBLE_EQ(139.0, image.Rec().DegQP[0].x);
    // ".jpw" comes first; its one empty line is passed over.
    WriteText(dir.path() + QStringLiteral("/a.jpw"), "1\r\n\r\n0\r\n0\r\n-1\r\n100.5\r\n40.5\r\n");
    ASSERT_EQ(1, image.ReadWorldFile(&jpg, 0));
    EXPECT_DOUBLE_EQ(100.0, image.Rec().DegQP[0].x);
    EXPECT_DOUBLE_EQ(41.0, image.Rec().DegQP[2].y);
    // Two empty lines in a row make the file unusable: the next one serves.
    WriteText(dir.path() + QStringLiteral("/a.jpw"), "1\n\n\n0\n-1\n100.5\n40.5\n");
    ASSERT_EQ(1, image.ReadWorldFile(&jpg, 0));
    EXPECT_DOUBLE_EQ(139.0, image.Rec().DegQP[0].x);
    // No world file for these extensions; no size, no frame.
    const QString gif = dir.path() + QStringLiteral("/a.gif");
    EXPECT_EQ(0, image.ReadWorldFile(&gif, 0));
    QemImage empty;
    // The world files for this path exist; the missing raster size alone gives 0.
    EXPECT_EQ(0, empty.ReadWorldFile(&jpg, 0));

    // Web Mercator metres become degrees, with the flag.
    WriteText(dir.path() + QStringLiteral("/m.pgw"), "1000\n0\n0\n-1000\n15584728.7\n4300621.4\n");
    const QString png = dir.path() + QStringLiteral("/m.png");
    ASSERT_EQ(1, image.ReadWorldFile(&png, 3857));
    EXPECT_EQ(CoordInfo::kDegree, image.GetCoordType());
    EXPECT_EQ(1, image.Rec().ProjectionFlag);
    EXPECT_NEAR(15584228.7 * 180 / 20037508.34, image.Rec().DegQP[0].x, 1e-6);
    // A plane code names the zone of metres.
    ASSERT_EQ(1, image.ReadWorldFile(&png, 6677));
    EXPECT_EQ(CoordInfo::kPlane, image.GetCoordType());
    EXPECT_EQ(9, image.Rec().RectKei);
    EXPECT_EQ(2, image.Rec().JGD);
}

TEST(WorldFile, WritesTheCentreOfTheFirstPixel)
{
    QTemporaryDir dir;
    CoordInfoRecord r;
    r.Type = CoordInfo::kDegree;
    // Corners 1 and 3 stay unset because a rectangle is written from corners 0 and 2 alone.
    r.DegQP[0] = _FPOINT(139.0, 35.0, 0);
    r.DegQP[2] = _FPOINT(141.0, 36.0, 0);
    const QString path = dir.path() + QStringLiteral("/w.pgw");
    ASSERT_EQ(1, WriteWorldFile(path, r, 4, 2));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares whole bytes, which fixes the "\r\n" line ends, the bare "0" of the rotation terms
    // and the absence of trailing zeros.
    EXPECT_EQ(QByteArray("0.5\r\n0\r\n0\r\n-0.5\r\n139.25\r\n35.75\r\n"), f.readAll());
    // A width of 0 is refused before the file is created, so the one just read is not replaced.
    EXPECT_EQ(0, WriteWorldFile(path, r, 0, 2));
}

TEST(TabFile, CornersOrControlPoints)
{
    const auto gdal = GdalCorners();
    QemImage image;
    // The size must equal the pixel corners in the table. With another size the same points would
    // become control points and the frame would stay unset.
    Size(image, 200, 100);
    const QString path = Data(QStringLiteral("table.jpg"));
    QString raster;
    ASSERT_EQ(1, ApplyTabFile(path, &raster, &image));
    // The reader splits at blanks, brackets and commas but leaves the quotes on the name.
    EXPECT_EQ(QStringLiteral("\"table.jpg\""), raster);
    EXPECT_EQ(CoordInfo::kDegree, image.GetCoordType());
    EXPECT_EQ(1, image.Rec().JGD);
    const auto& g = gdal.at(QStringLiteral("table.jpg"));
    EXPECT_DOUBLE_EQ(g[2], image.Rec().DegQP[0].x);
    EXPECT_DOUBLE_EQ(g[3], image.Rec().DegQP[0].y);
    // Checks the shift from the table's order to the frame's: corner 1 must get the upper left
    // point.
    EXPECT_DOUBLE_EQ(g[0], image.Rec().DegQP[1].x);
    EXPECT_DOUBLE_EQ(g[1], image.Rec().DegQP[1].y);
    EXPECT_DOUBLE_EQ(g[4], image.Rec().DegQP[2].x);
    EXPECT_DOUBLE_EQ(g[6], image.Rec().DegQP[3].x);
    EXPECT_DOUBLE_EQ(g[7], image.Rec().DegQP[3].y);

    // Other pixel points become control points; a transverse Mercator on
    // the equator gives the UTM zone of its meridian.
    QTemporaryDir dir;
    // The points lie 10 pixels inside a 120 x 100 raster, so none is a corner. The origin (135, 0)
    // takes the UTM branch, and datum 97 is not one of the numbers that set JGD.
    WriteText(dir.path() + QStringLiteral("/p.tab"),
              "Definition Table\n File \"p.bmp\"\n Type \"RASTER\"\n"
              " (500000,3900000) (10,10) Label \"1\",\n (510000,3900000) (110,10) Label \"2\",\n"
              " (510000,3890000) (110,90) Label \"3\",\n (500000,3890000) (10,90) Label \"4\"\n"
              " CoordSys Earth Projection 8, 97, \"m\", 135, 0, 0.9996, 500000, 0\n");
    QemImage points;
    Size(points, 120, 100);
    ASSERT_EQ(1, ApplyTabFile(dir.path() + QStringLiteral("/p.bmp"), nullptr, &points));
    EXPECT_EQ(CoordInfo::kPlane, points.GetCoordType());
    EXPECT_EQ(53, points.Rec().UtmZone);
    EXPECT_EQ(0, points.Rec().RectKei);
    EXPECT_EQ(0, points.Rec().JGD);
    EXPECT_EQ(1, points.GetControlPoint(0)->status);
    EXPECT_DOUBLE_EQ(10, points.GetControlPoint(0)->P.x);
    EXPECT_DOUBLE_EQ(110, points.GetControlPoint(3)->P.x);  // point 2 goes to record 3
    // The third point keeps its place, slot 2; the second and fourth change places.
    EXPECT_DOUBLE_EQ(510000, points.GetControlPoint(2)->R.x);
    EXPECT_EQ(CoordInfo::kPlane, points.GetControlPoint(1)->kind);

    // Incomplete tables change nothing.
    WriteText(dir.path() + QStringLiteral("/q.tab"), "Definition Table\n Type \"RASTER\"\n (1,2) (0,0)\n");
    QemImage keep;
    Size(keep, 10, 10);
    const int type = keep.GetCoordType();
    EXPECT_EQ(0, ApplyTabFile(dir.path() + QStringLiteral("/q.bmp"), nullptr, &keep));
    EXPECT_EQ(type, keep.GetCoordType());
    EXPECT_EQ(0, ApplyTabFile(QString(), nullptr, &keep));
}

TEST(SideFiles, SheetNamesAndSidecars)
{
    QemImage image;
    Size(image, 10, 10);
    // The path need not exist, since the name alone is parsed. A six-digit sheet number gives
    // degrees and a scale of 1 : 25000.
    EXPECT_EQ(1, ApplyCoordFromName(QStringLiteral("/data/533945.png"), &image));
    EXPECT_EQ(CoordInfo::kDegree, image.GetCoordType());
    EXPECT_EQ(25000, image.GetScaleDenomi());
    // A name that is no sheet code gives 0.
    EXPECT_EQ(0, ApplyCoordFromName(QStringLiteral("/data/harbour.png"), &image));

    // The world file first, then the table.
    QemImage table;
    Size(table, 200, 100);
    const QString path = Data(QStringLiteral("table.jpg"));
    ASSERT_EQ(1, table.ReadSidecarGeoref(&path, 0));
    EXPECT_EQ(CoordInfo::kDegree, table.GetCoordType());
}

TEST(SideFiles, RoundDecimals)
{
    // Exact equality is meant: the rounded text reads back as the same double as the literal.
    EXPECT_EQ(139.1234567891, RoundDecimals(139.12345678912345, 10));
    EXPECT_EQ(-0.5, RoundDecimals(-0.5, 8));
    // The next three come back unchanged: too small to survive three decimals, a negative count of
    // decimals, and a size beyond 1e15.
    EXPECT_EQ(1e-12, RoundDecimals(1e-12, 3));
    EXPECT_EQ(2.25, RoundDecimals(2.25, -1));
    EXPECT_EQ(1e16, RoundDecimals(1e16, 2));
}

TEST(WaveletGeo, RecordAndFrames)
{
    WaveletGeoRecord g;
    g.width = 100;
    g.height = 50;
    g.kind = 2;
    g.cellX = 0.1;
    g.cellY = -0.1;
    // 175 + 100 * 0.1 = 185 runs past the date line, which brings the clamp into play.
    g.x = 175;
    g.y = 40;
    std::strcpy(g.datum, "JGD2011");
    CoordInfoRecord r;
    // Corners and datum. A degree frame has no plane zone, and the datum is found by its name, so
    // bit 2 stays clear.
    EXPECT_EQ(1 | 4, WaveletGeoToFrame(g, r));
    EXPECT_EQ(CoordInfo::kDegree, r.Type);
    EXPECT_EQ(180.0, r.DegQP[2].x);  // clamped
    EXPECT_DOUBLE_EQ(35.0, r.DegQP[0].y);
    EXPECT_EQ(2, r.JGD);

    WaveletGeoRecord p;
    p.width = p.height = 10;
    p.kind = 1;
    p.cellX = 1;
    p.cellY = -1;
    std::strcpy(p.projection, "30169");
    // "RAW" skips the datum step, so the zone must come from the projection number: 30169 - 30160
    // = 9.
    std::strcpy(p.datum, "RAW");
    CoordInfoRecord q;
    EXPECT_EQ(1 | 2, WaveletGeoToFrame(p, q));
    EXPECT_EQ(9, q.RectKei);

    uint8_t bytes[WaveletGeoRecord::kSize];
    g.Store(bytes);
    // Values below 256 sit in the first byte of their field when the low byte comes first. Offsets
    // 0, 16 and 56 are width, kind and datum.
    EXPECT_EQ(100u, bytes[0]);
    EXPECT_EQ(2u, bytes[16]);
    EXPECT_EQ('J', bytes[56]);
    WaveletGeoRecord back;
    back.Load(bytes);
    EXPECT_EQ(175.0, back.x);
    EXPECT_STREQ("JGD2011", back.datum);

    WaveletGeoRecord out;
    // q still has the plane type and zone 9 from the call above; with JGD 1 the projection becomes
    // 2442 + 9 = 2451.
    q.RectQP[0] = _FPOINT(0, 0, 0);
    q.RectQP[2] = _FPOINT(100, 50, 0);
    q.JGD = 1;
    WaveletGeoFromFrame(q, 100, 50, 20, out);
    EXPECT_EQ(1u, out.kind);
    EXPECT_STREQ("2451", out.projection);
    EXPECT_STREQ("JGD2000", out.datum);
    EXPECT_DOUBLE_EQ(-1.0, out.cellY);

    const double extent[4] = {139, 35, 140, 36};
    CoordInfoRecord s;
    SidExtentToFrame(extent, s);
    EXPECT_EQ(CoordInfo::kDegree, s.Type);
}

// ---- 16-bit samples to 8 bits ----

ZuDibPtr Deep(int bits, int w, int h, const std::vector<uint16_t>& samples)
{
    // Builds a bitmap with 16-bit samples and hands it to the caller, apart from the image that
    // made it.
    QemImage image;
    EXPECT_TRUE(image.Create(w, h, bits, 0, nullptr, 0));
    // One sample per pixel for 16 bits, three for 48, four for 64.
    const int n = bits / 16;
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom up, so row 0 of the samples goes to the end of the block.
        uint8_t* row = image.GetBits() + int64_t(h - 1 - y) * image.GetRowBytes();
        for (int x = 0; x < w * n; ++x) {
            // A short list repeats: {7} fills a whole image, and three values give every pixel of
            // a 48-bit row the same colour.
            const uint16_t s = samples[(size_t(y) * w * n + x) % samples.size()];
            // Low byte first, the order of samples in memory.
            row[2 * x] = static_cast<uint8_t>(s);
            row[2 * x + 1] = static_cast<uint8_t>(s >> 8);
        }
    }
    return image.DetachDib();
}

// Reads byte k of a pixel, with y counted from the top. The pixels start behind the 40-byte header
// and 4 bytes for each colour in biClrUsed, so that field must be right for the result to mean
// anything.
uint8_t At(const BITMAPINFOHEADER* dib, int x, int y, int k = 0)
{
    const auto* bits = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * dib->biClrUsed;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, giving 12 bytes and not 9.
    const int64_t row = (int64_t(dib->biWidth) * dib->biBitCount + 31) / 32 * 4;
    return bits[(dib->biHeight - 1 - y) * row + x * dib->biBitCount / 8 + k];
}

TEST(ReduceSamples, GreyMappings)
{
    struct Case {
        std::vector<uint16_t> samples;
        uint32_t flags;
        std::vector<int> want;
    };
    // With flags 9 the span from smallest to largest sample is stretched: (2000 - 1000) * 255 /
    // 2000 = 127, fraction dropped. A 0 among the samples moves the lower end, so 1000 becomes
    // 1000 * 255 / 3000 = 85. Equal samples have no span and give 255, or 0 when they are 0. With
    // flags 0 the low byte is taken.
    const Case cases[] = {
        {{1000, 2000, 3000}, 9, {0, 127, 255}},
        {{1000, 2000, 3000, 0}, 9, {85, 170, 255, 0}},
        {{500, 500}, 9, {255, 255}},
        {{0, 0}, 9, {0, 0}},
        {{0x1234, 0xABCD}, 0, {0x34, 0xCD}},
    };
    for (const Case& c : cases) {
        const int w = static_cast<int>(c.samples.size());
        ZuDibPtr dib = Deep(16, w, 1, c.samples);
        ASSERT_TRUE(ReduceDibSampleDepth(dib, 8, c.flags));
        ASSERT_EQ(8, dib->biBitCount);
        ASSERT_EQ(256u, dib->biClrUsed);
        for (int x = 0; x < w; ++x) EXPECT_EQ(c.want[size_t(x)], At(dib.get(), x, 0)) << x;
        const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<uint8_t*>(dib.get()) + 40);
        // The colour table is a grey ramp, so entry 200 shows as grey 200.
        EXPECT_EQ(200, table[200].rgbGreen);
    }
    // 10 x 10: 200 input bytes, 120 output bytes behind a 1024-byte table.
    ZuDibPtr grown = Deep(16, 10, 10, {7});
    ASSERT_TRUE(ReduceDibSampleDepth(grown, 8, 0));
    EXPECT_EQ(40 + 1024 + 120, DibTotalSize(grown.get()));
    EXPECT_EQ(120u, grown->biSizeImage);
}

TEST(ReduceSamples, ColourOrderAndAlpha)
{
    ZuDibPtr dib = Deep(48, 2, 1, {0x1100, 0x2200, 0x3300});
    ASSERT_TRUE(ReduceDibSampleDepth(dib, 8, 0));
    ASSERT_EQ(24, dib->biBitCount);
    // Flags 0 swaps the first and third sample, giving the blue, green, red order of a 24-bit
    // bitmap. Flag 4 below keeps the order of the source.
    EXPECT_EQ(0x33, At(dib.get(), 0, 0, 0));
    EXPECT_EQ(0x22, At(dib.get(), 0, 0, 1));
    EXPECT_EQ(0x11, At(dib.get(), 0, 0, 2));
    ZuDibPtr kept = Deep(48, 2, 1, {0x1100, 0x2200, 0x3300});
    ASSERT_TRUE(ReduceDibSampleDepth(kept, 8, 4));
    EXPECT_EQ(0x11, At(kept.get(), 0, 0, 0));
    // Alpha is the largest value here. If it counted towards the range, 0x3000 would stay well
    // below 255.
    ZuDibPtr rgba = Deep(64, 3, 2, {0x1000, 0x2000, 0x3000, 0xFFFF});
    ASSERT_TRUE(ReduceDibSampleDepth(rgba, 8, 9));
    EXPECT_EQ(24, rgba->biBitCount);
    EXPECT_EQ(0u, rgba->biClrUsed);
    EXPECT_EQ(255, At(rgba.get(), 2, 1, 0));  // the largest colour sample, alpha left out
    // Two rows of 9 bytes, padded to 12, and no colour table.
    EXPECT_EQ(40 + 12 * 2, DibTotalSize(rgba.get()));

    for (int bits : {8, 24, 32}) {
        auto image = RasterTest::Patterned(3, 3, bits);
        ZuDibPtr other = image->DetachDib();
        // A copy of the header by value, to show that a refused call changes no field of it.
        const BITMAPINFOHEADER before = *other;
        EXPECT_FALSE(ReduceDibSampleDepth(other, 8, 9));
        EXPECT_EQ(0, std::memcmp(&before, other.get(), sizeof before));
    }
    // Equalised afterwards.
    ZuDibPtr eq = Deep(16, 4, 1, {100, 100, 100, 5000});
    // Checks success and depth only; the equalised values themselves are left open.
    ASSERT_TRUE(ReduceDibSampleDepth(eq, 8, 2 | 1));
    EXPECT_EQ(8, eq->biBitCount);
}

}  // namespace
