// GeoTIFF record tests. The fixtures under testdata/geotiff were made with
// GDAL 3.6 (gdal_create -a_srs EPSG:n -a_ullr ..., 4 x 3 pixels) and their
// keys checked with listgeo 1.7; the zone origins are PROJ 9.1's (projinfo
// EPSG:6669 .. EPSG:6687). Files our records describe are written here with
// a minimal TIFF writer and read back by gdalsrsinfo and listgeo when those
// tools are installed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/base/testing/frame_checks.h"
#include "engine/base/testing/run_tool.h"
#include "engine/base/zu_geotiff.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"

namespace {

// ---- A minimal TIFF directory reader and writer (one strip, 8-bit grey) --

uint32_t Get(const QByteArray& b, qsizetype at, int size)
{
    // Joins the bytes from the highest address down, so the byte at `at` becomes the lowest: 34 12
    // reads as 0x1234. The caller keeps at + size inside b, and size is at most 4 to fit the
    // result.
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Reads the first directory of a little-endian file. Members of tags whose tag is absent keep what
// they held, so the tests pass a fresh object each time. The answer is false when the file cannot
// be opened or does not begin with the little-endian mark.
bool ReadTags(const QString& path, ZuGeoTiffTags& tags)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray b = f.readAll();
    // The length is spelled out because the literal holds a NUL, at which a plain C string
    // conversion would stop.
    if (b.size() < 8 || b.left(4) != QByteArray("II*\0", 4)) return false;
    const uint32_t ifd = Get(b, 4, 4);
    const int n = Get(b, ifd, 2);
    // Bytes per value, indexed by TIFF field type: type 3 (SHORT) takes 2, type 4 (LONG) takes 4
    // and type 12 (DOUBLE) takes 8. Slot 0 is a filler, as the types start at 1.
    static const int kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    for (int i = 0; i < n; ++i) {
        // A directory is a 2-byte entry count followed by 12-byte entries of tag, type, count and
        // a 4-byte value field, so the second entry starts at ifd + 14.
        const qsizetype e = ifd + 2 + 12 * i;
        const int tag = Get(b, e, 2), type = Get(b, e + 2, 2);
        const uint32_t count = Get(b, e + 4, 4);
        if (type < 1 || type > 12) continue;
        const int size = kTypeSize[type];
        // Values of four bytes or fewer stand in the entry itself; otherwise the field holds their
        // file offset. Two SHORTs are read at e + 8, while three DOUBLEs (24 bytes) are read where
        // the offset points.
        const qsizetype at = size * count <= 4 ? e + 8 : Get(b, e + 8, 4);
        std::vector<double> d;
        std::vector<uint16_t> s;
        for (uint32_t k = 0; type == 12 && k < count; ++k) {
            // Get returns at most 32 bits, so a double is put together from two halves, the low
            // one first, and its bits are then copied over unchanged.
            uint64_t bits = Get(b, at + 8 * k, 4) | uint64_t(Get(b, at + 8 * k + 4, 4)) << 32;
            double v;
            std::memcpy(&v, &bits, 8);
            d.push_back(v);
        }
        for (uint32_t k = 0; type == 3 && k < count; ++k)
            s.push_back(static_cast<uint16_t>(Get(b, at + 2 * k, 2)));
        // The count of a text value includes its closing NUL, so the texts handed to FromTags
        // still end with one.
        const QByteArray ascii = type == 2 ? b.mid(at, count) : QByteArray();
        // Just the container that matches the entry's type was filled above, so a known tag stored
        // with another type gives an empty value.
        switch (tag) {
            case ZuGeoTiff::kTagPageName:
                tags.pageName = ascii;
                break;
            case ZuGeoTiff::kTagSoftware:
                tags.software = ascii;
                break;
            case ZuGeoTiff::kTagPixelScale:
                tags.pixelScale = d;
                break;
            case ZuGeoTiff::kTagTiepoint:
                tags.tiePoints = d;
                break;
            case ZuGeoTiff::kTagTransformation:
                tags.transformation = d;
                break;
            case ZuGeoTiff::kTagKeyDirectory:
                tags.keyDirectory = s;
                break;
            case ZuGeoTiff::kTagDoubleParams:
                tags.doubleParams = d;
                break;
            case ZuGeoTiff::kTagAsciiParams:
                tags.asciiParams = ascii;
                break;
            default:
                break;
        }
    }
    return true;
}

// A directory entry before it is laid out. The count is in values, not bytes: three doubles have
// count 3 and 24 bytes of data, already in file byte order.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    QByteArray data;
};

void Put(QByteArray& b, uint64_t v, int size)
{
    // Low byte first, the reverse of Get: 0x1234 with size 2 is appended as 34 12.
    for (int i = 0; i < size; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

Entry Long(uint16_t tag, uint32_t v)
{
    QByteArray d;
    Put(d, v, 4);
    return {tag, 4, 1, d};
}

Entry Doubles(uint16_t tag, const std::vector<double>& v)
{
    QByteArray d;
    for (double x : v) {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        Put(d, bits, 8);
    }
    return {tag, 12, static_cast<uint32_t>(v.size()), d};
}

Entry Ascii(uint16_t tag, QByteArray text)
{
    // TIFF counts the closing NUL as part of a text, so "QEM" is written with count 4.
    text.append('\0');
    return {tag, 2, static_cast<uint32_t>(text.size()), text};
}

// Lays the file out as an 8-byte header, the directory, the values too long for their entries, and
// last the pixel strip. Optional tags are left out when their member is empty.
bool WriteTiff(const QString& path, int w, int h, const ZuGeoTiffTags& t)
{
    // TIFF wants the entries in ascending tag order, and the pushes below keep to it, so a new tag
    // must be added at its place in the sequence. The 0 for tag 273, the strip offset, is a
    // placeholder until the layout is known.
    std::vector<Entry> es = {Long(256, w), Long(257, h), Long(258, 8), Long(259, 1),    Long(262, 1),
                             Long(273, 0), Long(277, 1), Long(278, h), Long(279, w * h)};
    if (!t.pageName.isEmpty()) es.push_back(Ascii(285, t.pageName));
    if (!t.software.isEmpty()) es.push_back(Ascii(305, t.software));
    if (!t.pixelScale.empty()) es.push_back(Doubles(33550, t.pixelScale));
    if (!t.tiePoints.empty()) es.push_back(Doubles(33922, t.tiePoints));
    if (!t.transformation.empty()) es.push_back(Doubles(34264, t.transformation));
    QByteArray keys;
    for (uint16_t k : t.keyDirectory) Put(keys, k, 2);
    es.push_back({34735, 3, static_cast<uint32_t>(t.keyDirectory.size()), keys});
    if (!t.doubleParams.empty()) es.push_back(Doubles(34736, t.doubleParams));
    if (!t.asciiParams.isEmpty()) es.push_back(Ascii(34737, t.asciiParams));

    // The entry count, 12 bytes per entry and the offset of the next directory. With 15 entries
    // that is 2 + 180 + 4 = 186 bytes, so the long values begin at 8 + 186 = 194.
    const uint32_t ifdSize = 2 + 12 * es.size() + 4;
    uint32_t dataAt = 8 + ifdSize;
    QByteArray head("II*\0", 4), ifd, data;
    Put(head, 8, 4);
    Put(ifd, es.size(), 2);
    for (auto& e : es) {
        if (e.tag == 273)  // the strip follows everything else
            e.data.clear();
        Put(ifd, e.tag, 2);
        Put(ifd, e.type, 2);
        Put(ifd, e.count, 4);
        if (e.tag == 273) {
            ifd.append(QByteArray(4, 0));  // patched below
        } else if (e.data.size() <= 4) {
            // Short values stand at the front of the field with zeros after them, which is where
            // ReadTags looks for them.
            ifd.append(e.data + QByteArray(4 - e.data.size(), 0));
        } else {
            // The offset has to be taken before the append, while data.size() is still the start
            // of this value.
            Put(ifd, dataAt + data.size(), 4);
            data.append(e.data);
            // TIFF wants value offsets to be even. dataAt is even for every entry count (14 +
            // 12n), so padding each odd value keeps the next offset even too.
            if (data.size() % 2) data.append('\0');
        }
    }
    // A next-directory offset of 0 ends the chain.
    Put(ifd, 0, 4);
    // The strip's place is known only now that all long values are in data, hence the patch below
    // instead of a value in the loop.
    const uint32_t stripAt = dataAt + data.size();
    for (size_t i = 0; i < es.size(); ++i)
        if (es[i].tag == 273) {
            QByteArray v;
            Put(v, stripAt, 4);
            // The value field lies 8 bytes into its entry, after the 2-byte count. The strip
            // offset is entry 5 here, so bytes 70 to 73 are replaced. The length of ifd stays the
            // same, which keeps the offsets already written valid.
            ifd.replace(2 + 12 * i + 8, 4, v);
        }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(head + ifd + data + QByteArray(w * h, 7));
    return true;
}

// The tool's output; empty unless it ran through and answered 0.
QString RunTool(const QString& tool, const QStringList& args)
{
    // Starting at -1 makes a run that leaves the code unset count as a failure, not as an empty
    // success.
    int code = -1;
    const QString out = QemTesting::RunTool(tool, args, &code);
    return code == 0 ? out : QString();
}

// An upright plane frame. Zone 0 stands for no plane zone; the UTM tests start from it and then
// set UtmZone themselves.
CoordInfo PlaneFrame(int zone, int datum, double x0, double y0, double x1, double y1)
{
    CoordInfo f;
    QemTesting::SetPlaneFrame(f, zone, datum, x0, y0, x1, y1, 2500);
    return f;
}

CoordInfo DegreeFrame(int datum, double x0, double y0, double x1, double y1)
{
    CoordInfo f;
    CoordInfoRecord r;
    // Starting from the record of a new frame leaves the fields not set below at their constructed
    // values.
    f.GetRecord(r);
    r.Type = CoordInfo::kDegree;
    r.JGD = static_cast<uint8_t>(datum);
    r.DegCornerMode = 0;
    r.CornersFixed = 0;
    // Corners 0 and 2 are the lower-left and upper-right ones. They are the two given here, with
    // the corner mode and the fixed flag both 0.
    r.DegQP[0] = _FPOINT(x0, y0);
    r.DegQP[2] = _FPOINT(x1, y1);
    r.DegScaleDenomi = 25000;
    f.SetRecord(r);
    return f;
}

class GeoTiff : public ::testing::Test {
protected:
    // Each test gets its own settings file in its own temporary folder, so a value written by one
    // test, such as the JGD2011 setting, does not reach the next.
    void SetUp() override { ZuProfile::SetFileName(dir.path() + QStringLiteral("/kiv2.ini")); }
    void TearDown() override { ZuProfile::SetFileName(QStringLiteral("@None")); }
    QTemporaryDir dir;
};

// ---- Files made by GDAL ----------------------------------------------------

struct FixtureCase {
    const char* file;
    // The type is 1 for plane and 2 for degrees; the datum is 0 for Tokyo, 1 for JGD2000 and 2 for
    // JGD2011. A plane file sets either zone or utm and leaves the other 0.
    int type, zone, utm, datum;
    // Lower-left, then upper-right corner, compared with corners 0 and 2 of the frame.
    double x0, y0, x1, y1;
};

TEST_F(GeoTiff, ReadsFilesMadeByGdal)
{
    // The plane extents are 4 x 3 pixels of 1000 m: -20000 + 4 * 1000 = -16000 and -39000 - 3 *
    // 1000 = -42000. The WGS 84 file is expected with datum 1, the same as JGD2000.
    const FixtureCase cases[] = {
        {"jgd2011_zone9.tif", 1, 9, 0, 2, -20000, -42000, -16000, -39000},
        {"jgd2000_zone9.tif", 1, 9, 0, 1, -20000, -42000, -16000, -39000},
        {"tokyo_zone9.tif", 1, 9, 0, 0, -20000, -42000, -16000, -39000},
        {"jgd2000_utm53.tif", 1, 0, 53, 1, 400000, 3997000, 404000, 4000000},
        {"wgs84_utm54.tif", 1, 0, 54, 1, 400000, 3997000, 404000, 4000000},
        {"jgd2000_degrees.tif", 2, 0, 0, 1, 139, 35, 140, 36},
        {"jgd2011_degrees.tif", 2, 0, 0, 2, 139, 35, 140, 36},
        {"tokyo_degrees.tif", 2, 0, 0, 0, 139, 35, 140, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ZuGeoTiffTags tags;
        ASSERT_TRUE(ReadTags(QStringLiteral(KIV_TESTDATA "/geotiff/") + QString::fromLatin1(c.file), tags));
        ZuGeoTiffKeys keys;
        keys.FromTags(tags);
        CoordInfo f;
        // ReadTags does not keep the raster's size, so it is passed in; together with the
        // placement tags it gives the far corners.
        const int flags = keys.ToCoordInfo(f, 4, 3);
        ASSERT_TRUE(flags & ZuGeoTiffKeys::kExtentSet);
        const CoordInfoRecord& r = f.Rec();
        EXPECT_EQ(c.type, r.Type);
        EXPECT_EQ(c.datum, r.JGD);
        const _FPOINT* q = c.type == 1 ? r.RectQP : r.DegQP;
        EXPECT_DOUBLE_EQ(c.x0, q[0].x);
        EXPECT_DOUBLE_EQ(c.y0, q[0].y);
        EXPECT_DOUBLE_EQ(c.x1, q[2].x);
        EXPECT_DOUBLE_EQ(c.y1, q[2].y);
        // The zone columns are compared for plane files only; degree files have no zone to find.
        if (c.type == 1) {
            EXPECT_EQ(c.zone, r.RectKei);
            EXPECT_EQ(c.utm, r.UtmZone);
            EXPECT_TRUE(flags & ZuGeoTiffKeys::kZoneFound);
        }
    }
}

// ---- Deriving frames ------------------------------------------------------

TEST_F(GeoTiff, ModelTypeGuessedFromExtent)
{
    // No model type is given, so it must come from the extent: 139 + 1000 * 0.001 = 140 and 36 - 1
    // = 35, which fit longitudes and latitudes.
    ZuGeoTiffKeys k;
    k.hasTiePoint = k.hasPixelScale = 1;
    k.tieModel = _FPOINT(139.0, 36.0);
    k.pixelScale = _FPOINT(0.001, 0.001, 0);
    CoordInfo f;
    // An exact comparison, not a bit test: a bare extent must not also report a datum, zone or
    // scale.
    ASSERT_EQ(ZuGeoTiffKeys::kExtentSet, k.ToCoordInfo(f, 1000, 1000));
    EXPECT_EQ(2, k.modelType);
    EXPECT_EQ(CoordInfo::kDegree, f.Rec().Type);
    EXPECT_NEAR(139.0, f.Rec().DegQP[0].x, 1e-12);
    EXPECT_NEAR(35.0, f.Rec().DegQP[0].y, 1e-12);
    EXPECT_NEAR(140.0, f.Rec().DegQP[2].x, 1e-12);
    EXPECT_NEAR(36.0, f.Rec().DegQP[2].y, 1e-12);

    // ToCoordInfo stores its guess in the keys, so the type is cleared before guessing again. An x
    // of 500000 cannot be a longitude, and the guess becomes 1, projected.
    k.modelType = 0;
    k.tieModel.x = 500000;
    ASSERT_TRUE(k.ToCoordInfo(f, 1000, 1000));
    EXPECT_EQ(1, k.modelType);

    // Nothing to place the raster by: the frame stays as it was.
    ZuGeoTiffKeys none;
    CoordInfo g;
    EXPECT_EQ(0, none.ToCoordInfo(g, 10, 10));
    none.modelType = 1;
    EXPECT_EQ(0, none.ToCoordInfo(g, 10, 10));
    // Type 3 is geocentric in GeoTIFF. It is refused even with a tie point and a pixel size
    // present.
    none.modelType = 3;
    none.hasTiePoint = none.hasPixelScale = 1;
    EXPECT_EQ(0, none.ToCoordInfo(g, 10, 10));
    EXPECT_EQ(CoordInfo::kPaper, g.Rec().Type);
}

TEST_F(GeoTiff, PixelIsPointShiftsHalfAPixel)
{
    ZuGeoTiffKeys k;
    k.modelType = 1;
    // Raster type 2 is PixelIsPoint: the tie point names the centre of the first pixel. Taken as
    // its corner, the same keys would give 1000..1020 and 1990..2000.
    k.rasterType = 2;
    k.hasTiePoint = k.hasPixelScale = 1;
    k.tieModel = _FPOINT(1000, 2000);
    k.pixelScale = _FPOINT(2, 2, 0);
    CoordInfo f;
    ASSERT_TRUE(k.ToCoordInfo(f, 10, 5));
    // Pixel centres 1000..1018 and 2000..1992: edges a half pixel beyond.
    EXPECT_DOUBLE_EQ(999, f.Rec().RectQP[0].x);
    EXPECT_DOUBLE_EQ(1991, f.Rec().RectQP[0].y);
    EXPECT_DOUBLE_EQ(1019, f.Rec().RectQP[2].x);
    EXPECT_DOUBLE_EQ(2001, f.Rec().RectQP[2].y);
}

struct CsCase {
    int code;
    // The origin matters for code 32767 (user-defined), where the zone is looked up by it; the
    // other rows leave it 0.
    double lon, lat;
    // The datum passed in. Most codes override it, but the JGD2000 plane code 2451 with 2 stays at
    // 2, while with 0 it becomes 1.
    int d;
    // The result is 0 for a code that is not taken, 1 for one that names the frame and 2 for a
    // user-defined system. The -1 values in the refused rows are not compared.
    int result, zone, utm, datum;
};

TEST_F(GeoTiff, ApplyCsCodeTable)
{
    // The three 32767 rows bracket the tolerance of the origin search: 129.55, 32.95 lies 0.05
    // from zone 1's origin in each direction and matches, while 139.94 is about 0.107 east of zone
    // 9's and gives zone 0, still with result 2.
    const CsCase cases[] = {
        {6677, 0, 0, 0, 1, 9, 0, 2},
        {2451, 0, 0, 0, 1, 9, 0, 1},
        {2451, 0, 0, 2, 1, 9, 0, 2},
        {30169, 0, 0, 0, 1, 9, 0, 0},
        {3099, 0, 0, 0, 1, 0, 53, 1},
        {3094, 0, 0, 1, 1, 0, 53, 0},
        {6690, 0, 0, 0, 1, 0, 53, 2},
        {32654, 0, 0, 0, 1, 0, 54, 1},
        {26910, 0, 0, 1, 1, 0, 10, 1},
        {32767, 139.8333, 36.0, 1, 2, 9, 0, 1},
        {32767, 139.94, 36.0, 1, 2, 0, 0, 1},
        {32767, 129.55, 32.95, 0, 2, 1, 0, 0},
        // Not frames the engine can hold: other projections, southern UTM.
        {27700, 0, 0, 1, 0, -1, -1, -1},
        {31468, 0, 0, 1, 0, -1, -1, -1},
        {32754, 0, 0, 1, 0, -1, -1, -1},
        {4612, 0, 0, 1, 0, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CoordInfo f;
        const CoordInfoRecord before = f.Rec();
        EXPECT_EQ(c.result, ZuGeoTiffKeys::ApplyCsCode(f, c.code, c.lon, c.lat, c.d));
        // A refused code must leave the frame as it was, so that a caller can go on to other keys.
        if (c.result == 0) {
            EXPECT_EQ(before.Type, f.Rec().Type);
            EXPECT_EQ(before.RectKei, f.Rec().RectKei);
            EXPECT_EQ(before.JGD, f.Rec().JGD);
            continue;
        }
        EXPECT_EQ(CoordInfo::kPlane, f.Rec().Type);
        EXPECT_EQ(c.zone, f.Rec().RectKei);
        EXPECT_EQ(c.utm, f.Rec().UtmZone);
        EXPECT_EQ(c.datum, f.Rec().JGD);
    }
}

TEST_F(GeoTiff, DatumAndMarkersFromKeysAndTexts)
{
    // The keys come in by value, so the placement and the type filled in here do not carry over to
    // the caller's object between calls.
    auto derive = [](ZuGeoTiffKeys k, CoordInfo& f) {
        k.hasTiePoint = k.hasPixelScale = 1;
        k.tieModel = _FPOINT(139, 36);
        k.pixelScale = _FPOINT(0.01, 0.01, 0);
        if (k.modelType == 0) k.modelType = 2;
        return k.ToCoordInfo(f, 100, 100);
    };
    CoordInfo f;
    ZuGeoTiffKeys k;
    // The citation text alone decides the datum here; no code is set.
    k.SetCitation("JGD2011 / something");
    derive(k, f);
    EXPECT_EQ(2, f.Rec().JGD);

    // The axis test comes after the geographic type; on a projected frame
    // nothing later says 2011.
    ZuGeoTiffKeys axis;
    axis.geographicType = 6668;
    axis.semiMajorAxis = 6378137;
    axis.modelType = 1;
    // User-defined, so zone 9 has to be found from the origin below, which is given to seven
    // decimals only.
    axis.projectedCsType = 32767;
    axis.natOriginLong = 139.8333333;
    axis.natOriginLat = 36;
    const int flags = derive(axis, f);
    EXPECT_EQ(1, f.Rec().JGD);
    EXPECT_EQ(9, f.Rec().RectKei);
    EXPECT_TRUE(flags & ZuGeoTiffKeys::kDatumFound);
    // The datum key is read after the axis test, so the 6668 that was overridden as geographic
    // type counts here.
    axis.geodeticDatum = 6668;
    derive(axis, f);
    EXPECT_EQ(2, f.Rec().JGD);

    // The scale denominator from the Software tag.
    ZuGeoTiffTags tags;
    tags.software = "QEM(25000)";
    // The marker may stand anywhere in the page text. It is cut out, leaving "beforeafter", and
    // shows up as ProjectionFlag 1 instead.
    tags.pageName = "before@Pseudo-Mercatorafter";
    // Six numbers per tie point: raster column, row and depth, then model x, y and z.
    tags.tiePoints = {0, 0, 0, 139, 36, 0};
    tags.pixelScale = {0.01, 0.01, 0};
    ZuGeoTiffKeys fromTags;
    fromTags.FromTags(tags);
    EXPECT_EQ(25000, fromTags.scaleDenominator);
    const int f2 = fromTags.ToCoordInfo(f, 100, 100);
    EXPECT_TRUE(f2 & ZuGeoTiffKeys::kScaleSet);
    EXPECT_EQ(25000, f.Rec().DegScaleDenomi);
    EXPECT_EQ(QStringLiteral("beforeafter"), fromTags.pageCitation);
    EXPECT_EQ(1, f.Rec().ProjectionFlag);
}

// Directories from damaged files: counts beyond the entries, indexes beyond
// the parameters, short tag values. Nothing is read out of bounds.
TEST_F(GeoTiff, DamagedTagsAreIgnored)
{
    ZuGeoTiffTags tags;
    // The header announces 60 keys and three follow. Key 3080 asks for parameter 9 of a list of
    // one, 1024 carries its value 2 directly, and 3092 asks for parameter 0.
    tags.keyDirectory = {1, 1, 0, 60, 3080, 34736, 1, 9, 1024, 0, 1, 2, 3092, 34736, 1, 0};
    tags.doubleParams = {0.5};
    // Each list is one value short of what its tag needs: 5 of 6, 2 of 3 and 15 of 16.
    tags.tiePoints = {1, 2, 3, 4, 5};
    tags.pixelScale = {1, 2};
    tags.transformation = std::vector<double>(15, 1.0);
    tags.software = "QEM(";
    ZuGeoTiffKeys k;
    k.FromTags(tags);
    EXPECT_EQ(0.5, k.natOriginLong);  // the first parameter stands in
    EXPECT_EQ(2, k.modelType);
    EXPECT_EQ(0.5, k.scaleAtNatOrigin);
    EXPECT_EQ(0, k.hasTiePoint);
    EXPECT_EQ(0, k.hasPixelScale);
    EXPECT_EQ(0, k.hasTransformation);
    EXPECT_EQ(0, k.scaleDenominator);
    CoordInfo f;
    EXPECT_EQ(0, k.ToCoordInfo(f, 10, 10));
    // Shorter than the four-value header. The model type must fall back to 0, which shows that
    // FromTags drops what the earlier read left in the same object.
    tags.keyDirectory = {1, 1};
    k.FromTags(tags);
    EXPECT_EQ(0, k.modelType);
}

TEST_F(GeoTiff, ProjectionCodesAndRotation)
{
    ZuGeoTiffKeys k;
    k.modelType = 1;
    // A projection code with no projected system code: 16000 + zone is UTM north, so 16053 gives
    // zone 53.
    k.projection = 16053;
    k.hasTiePoint = k.hasPixelScale = 1;
    k.tieModel = _FPOINT(400000, 4000000);
    CoordInfo f;
    EXPECT_TRUE(k.ToCoordInfo(f, 10, 10) & ZuGeoTiffKeys::kZoneFound);
    EXPECT_EQ(53, f.Rec().UtmZone);
    EXPECT_EQ(0, f.Rec().RectKei);

    // With both terms 0 there is no direction to measure, and the answer is 0.
    k.transformation[0] = 0;
    k.transformation[1] = 0;
    EXPECT_EQ(0, k.GetRotation());
    k.transformation[0] = 0;
    k.transformation[1] = -2;
    // The angle is reported from 0 up to a full turn, so a quarter turn backwards is 3 * pi / 2
    // and not -pi / 2.
    EXPECT_NEAR(3 * M_PI / 2, k.GetRotation(), 1e-12);
}

// ---- Records for writing --------------------------------------------------

TEST_F(GeoTiff, MakeCitationUsesPublishedZoneOrigins)
{
    // Longitude, then latitude, of the origin of zone z in row z - 1.
    const double projinfo[19][2] = {{129.5, 33},
                                    {131, 33},
                                    {132.166666666667, 36},
                                    {133.5, 33},
                                    {134.333333333333, 36},
                                    {136, 36},
                                    {137.166666666667, 36},
                                    {138.5, 36},
                                    {139.833333333333, 36},
                                    {140.833333333333, 40},
                                    {140.25, 44},
                                    {142.25, 44},
                                    {144.25, 44},
                                    {142, 26},
                                    {127.5, 26},
                                    {124, 26},
                                    {131, 26},
                                    {136, 20},
                                    {154, 26}};
    for (int z = 1; z <= 19; ++z) {
        SCOPED_TRACE(z);
        CoordInfo f = PlaneFrame(z, 1, 0, 0, 100, 100);
        ZuGeoTiffInfo info;
        info.FromCoordInfo(&f, 10, 10);
        info.MakeCitation(1);
        ASSERT_EQ(1, info.hasProjectionKeys);
        // The table is rounded to 12 decimals, so the thirds of a degree cannot match exactly;
        // 1e-11 covers that rounding.
        EXPECT_NEAR(projinfo[z - 1][0], info.natOriginLong, 1e-11);
        EXPECT_NEAR(projinfo[z - 1][1], info.natOriginLat, 1e-11);
        EXPECT_EQ(0.9999, info.scaleAtNatOrigin);
        // 32767 marks the projection as user-defined, so the origin, scale, transformation 1
        // (Transverse Mercator) and unit 9001 (metre) must describe it in full.
        EXPECT_EQ(32767, info.projection);
        EXPECT_EQ(1, info.coordTransformation);
        EXPECT_EQ(9001, info.linearUnits);
        EXPECT_EQ(6612, info.geodeticDatum);
        EXPECT_STREQ("Transverse Mercator; Japan Geodetic Datum 2000; GRS80|", info.citation);
        // The way back: the origin written for a zone must lead the reader to that same zone.
        EXPECT_EQ(z, ZuGeoTiffKeys::FindPlaneZone(info.natOriginLong, info.natOriginLat));
    }
    CoordInfo tokyo = PlaneFrame(9, 0, 0, 0, 100, 100);
    ZuGeoTiffInfo info;
    info.FromCoordInfo(&tokyo, 10, 10);
    info.MakeCitation(1);
    EXPECT_EQ(6301, info.geodeticDatum);
    EXPECT_STREQ("", info.citation);
    // info still holds the projection keys of the Tokyo frame, so this also checks that a frame
    // without a zone clears them.
    CoordInfo noZone = PlaneFrame(0, 1, 0, 0, 100, 100);
    info.FromCoordInfo(&noZone, 10, 10);
    info.MakeCitation(1);
    EXPECT_EQ(0, info.hasProjectionKeys);
    info.MakeCitation(0);
    EXPECT_EQ(0, info.hasProjectionKeys);
}

TEST_F(GeoTiff, CitationsBySettingAndFrameKind)
{
    CoordInfo utm = PlaneFrame(0, 1, 0, 0, 100, 100);
    // The zone is written straight into the record, so Recalc follows before the frame is used.
    utm.Rec().UtmZone = 54;
    utm.Recalc();
    ZuGeoTiffInfo info;
    info.FromCoordInfo(&utm, 10, 10);
    EXPECT_STREQ(
        "PCS Name = JGD_2000_UTM_Zone_54N|GCS Name = GCS_JGD_2000|Datum = JGD_2000| "
        "Ellipsoid = GRS_1980|Primem = Greenwich||",
        info.citation);
    // Zone 5 checks the padding to two digits (05N), and datum 2 the JGD_2011 names.
    utm.Rec().UtmZone = 5;
    utm.Rec().JGD = 2;
    utm.Recalc();
    info.FromCoordInfo(&utm, 10, 10);
    EXPECT_STREQ(
        "PCS Name = JGD_2011_UTM_Zone_05N|GCS Name = GCS_JGD_2011|Datum = JGD_2011| "
        "Ellipsoid = GRS_1980|Primem = Greenwich||",
        info.citation);

    // Neither a plane zone nor a UTM zone: the citation left in info by the UTM frame has to be
    // emptied.
    CoordInfo local = PlaneFrame(0, 1, 0, 0, 100, 100);
    info.FromCoordInfo(&local, 10, 10);
    EXPECT_STREQ("", info.citation);

    CoordInfo deg = DegreeFrame(1, 139, 35, 140, 36);
    info.FromCoordInfo(&deg, 10, 10);
    EXPECT_STREQ("GCS Name = GCS_JGD_2000|Datum = JGD_2000|Ellipsoid = GRS_1980|Primem = Greenwich||",
                 info.citation);
    // With this setting a JGD2000 frame is cited as JGD2011. Just the text changes: the datum code
    // checked further down is still 6612.
    ZuProfile::WriteInt(QStringLiteral("GeoTiff"), QStringLiteral("JGD2011"), 1);
    info.FromCoordInfo(&deg, 10, 10);
    EXPECT_STREQ("GCS Name = GCS_JGD_2011|Datum = JGD_2011|Ellipsoid = GRS_1980|Primem = Greenwich||",
                 info.citation);
    CoordInfo plane = PlaneFrame(9, 1, 0, 0, 100, 100);
    info.FromCoordInfo(&plane, 10, 10);
    EXPECT_STREQ("Transverse Mercator; Japan Geodetic Datum 2011; GRS80|", info.citation);
    EXPECT_EQ(6612, info.geodeticDatum);

    // Paper frames and no frame are not georeferenced.
    CoordInfo paper;
    info.FromCoordInfo(&paper, 10, 10);
    EXPECT_FALSE(info.IsGeoreferenced());
    info.FromCoordInfo(nullptr, 10, 10);
    EXPECT_FALSE(info.IsGeoreferenced());
    ZuGeoTiffTags tags;
    // info was last filled from no frame, so no tags can be made and the answer is 0.
    EXPECT_EQ(0, info.MakeTags(10, 10, tags));

    // The Web Mercator marker goes into the page text once.
    CoordInfo web = DegreeFrame(1, 139, 35, 140, 36);
    web.Rec().ProjectionFlag = 1;
    info.pageText = QStringLiteral("title");
    info.FromCoordInfo(&web, 10, 10);
    // The second call finds the marker already in the text and must not append another.
    info.FromCoordInfo(&web, 10, 10);
    EXPECT_EQ(QStringLiteral("title@Pseudo-Mercator"), info.pageText);
}

TEST_F(GeoTiff, RotatedFrameRoundTrip)
{
    // A 30 degree rotated 400 x 300 m sheet; the raster is 40 x 30 pixels.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // Turns sheet coordinates, u to the right and v up, into plane ones. The upper right corner
    // (400, 300) becomes about (1196.41, 2459.81).
    auto at = [&](double u, double v) { return _FPOINT(1000 + c * u - s * v, 2000 + s * u + c * v); };
    CoordInfo f = PlaneFrame(9, 2, 0, 0, 1, 1);
    CoordInfoRecord r = f.Rec();
    // Corners run lower left, upper left, upper right, lower right. All four are given and marked
    // as fixed, since two opposite ones cannot express the rotation.
    r.RectQP[0] = at(0, 0);
    r.RectQP[1] = at(0, 300);
    r.RectQP[2] = at(400, 300);
    r.RectQP[3] = at(400, 0);
    r.RectCornerMode = 1;
    r.CornersFixed = 1;
    f.SetRecord(r);
    ZuGeoTiffInfo info;
    info.FromCoordInfo(&f, 40, 30);
    ASSERT_EQ(1, info.hasTransformation);
    // 400 m over 40 columns is 10 m per pixel, so one column moves x by 10 * cos 30, about 8.66.
    EXPECT_NEAR(10 * c, info.transformation[0], 1e-9);
    // One row down lowers v by 10, and x = 1000 + c * u - s * v then grows by 10 * s = 5, hence
    // the positive sign.
    EXPECT_NEAR(10 * s, info.transformation[1], 1e-9);  // pixel rows run down the sheet
    EXPECT_EQ(1, info.transformation[15]);

    ZuGeoTiffTags tags;
    ASSERT_EQ(1, info.MakeTags(40, 30, tags));
    ZuGeoTiffKeys keys;
    keys.FromTags(tags);
    CoordInfo back;
    ASSERT_TRUE(keys.ToCoordInfo(back, 40, 30));
    EXPECT_EQ(1, back.Rec().CornersFixed);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.RectQP[i].x, back.Rec().RectQP[i].x, 1e-6) << i;
        EXPECT_NEAR(r.RectQP[i].y, back.Rec().RectQP[i].y, 1e-6) << i;
    }
    EXPECT_EQ(9, back.Rec().RectKei);
    EXPECT_EQ(2, back.Rec().JGD);
}

// What our records describe must mean the same to our reader and to GDAL.
struct WriteCase {
    const char* name;
    int kind;  // 1 plane, 2 degrees, 4 UTM
    // With keys at 1 the projection is written out as user-defined keys; with 0 the file names it
    // by its code.
    int zone, datum, keys;
    const char* gdalEpsg;   // expected from gdalsrsinfo -o epsg, or "" for user-defined
    // Looked for as one piece, so the order and spacing must match the tool's output.
    const char* projTerms;  // terms expected in gdalsrsinfo -o proj4
};

TEST_F(GeoTiff, WrittenFilesReadTheSameInGdal)
{
    const WriteCase cases[] = {
        {"jgd2011 zone 9, codes", 1, 9, 2, 0, "EPSG:6677", "+lat_0=36 +lon_0=139.833333333333"},
        {"jgd2000 zone 9, codes", 1, 9, 1, 0, "EPSG:2451", "+k=0.9999"},
        {"tokyo zone 9, codes", 1, 9, 0, 0, "EPSG:30169", "+ellps=bessel"},
        {"jgd2000 zone 2, keys", 1, 2, 1, 1, "",
         "+proj=tmerc +lat_0=33 +lon_0=131 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80"},
        {"tokyo zone 9, keys", 1, 9, 0, 1, "",
         "+lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=bessel"},
        {"jgd2000 degrees", 2, 0, 1, 0, "EPSG:4612", "+proj=longlat +ellps=GRS80"},
        {"jgd2011 degrees", 2, 0, 2, 0, "EPSG:6668", "+proj=longlat +ellps=GRS80"},
        {"tokyo degrees", 2, 0, 0, 0, "EPSG:4301", "+proj=longlat +ellps=bessel"},
        {"jgd2000 utm 54", 4, 54, 1, 0, "EPSG:3100", "+proj=utm +zone=54"},
        {"jgd2011 utm 53", 4, 53, 2, 0, "EPSG:6690", "+proj=utm +zone=53"},
    };
    const QString srsinfo = KivTesting::FindJudge(QStringLiteral("gdalsrsinfo"));
    const QString listgeo = KivTesting::FindJudge(QStringLiteral("listgeo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A UTM case starts without a plane zone; its number goes into UtmZone below.
        CoordInfo f = c.kind == 2
                          ? DegreeFrame(c.datum, 139, 35, 140, 36)
                          : PlaneFrame(c.kind == 1 ? c.zone : 0, c.datum, -20000, -42000, -16000, -39000);
        if (c.kind == 4) {
            f.Rec().UtmZone = c.zone;
            f.Recalc();
        }
        ZuGeoTiffInfo info;
        info.FromCoordInfo(&f, 4, 3);
        info.MakeCitation(c.keys);
        ZuGeoTiffTags tags;
        ASSERT_EQ(1, info.MakeTags(4, 3, tags));
        // Every case overwrites the same file, so each must be read back before the next is
        // written.
        const QString path = dir.path() + QStringLiteral("/out.tif");
        ASSERT_TRUE(WriteTiff(path, 4, 3, tags));

        // Our own reader gives the frame back.
        ZuGeoTiffTags read;
        ASSERT_TRUE(ReadTags(path, read));
        ZuGeoTiffKeys keys;
        keys.FromTags(read);
        CoordInfo back;
        ASSERT_TRUE(keys.ToCoordInfo(back, 4, 3));
        EXPECT_EQ(f.Rec().Type, back.Rec().Type);
        EXPECT_EQ(f.Rec().JGD, back.Rec().JGD);
        EXPECT_EQ(f.Rec().RectKei, back.Rec().RectKei);
        EXPECT_EQ(f.Rec().UtmZone, back.Rec().UtmZone);
        EXPECT_EQ(f.GetScaleDenomi(), back.GetScaleDenomi());
        const _FPOINT* q = c.kind == 2 ? back.Rec().DegQP : back.Rec().RectQP;
        const _FPOINT* p = c.kind == 2 ? f.Rec().DegQP : f.Rec().RectQP;
        EXPECT_DOUBLE_EQ(p[0].x, q[0].x);
        EXPECT_DOUBLE_EQ(p[2].y, q[2].y);

        // The check with our own reader has already run at this point, so it takes place even
        // where the tools are missing.
        if (srsinfo.isEmpty() || listgeo.isEmpty()) continue;
        EXPECT_FALSE(RunTool(listgeo, {path}).isEmpty());
        // User-defined projections have no code to compare; their proj4 terms are checked below.
        if (c.gdalEpsg[0]) {
            EXPECT_EQ(std::string(c.gdalEpsg),
                      RunTool(srsinfo, {QStringLiteral("-o"), QStringLiteral("epsg"), path})
                          .trimmed()
                          .toStdString());
        }
        const QString proj = RunTool(srsinfo, {QStringLiteral("-o"), QStringLiteral("proj4"), path});
        EXPECT_TRUE(proj.contains(QString::fromLatin1(c.projTerms))) << proj.toStdString();
    }
    // Stands after the loop so that all cases go through our reader first. A failure recorded
    // there still fails the test, as a skip does not hide it.
    if (srsinfo.isEmpty() || listgeo.isEmpty()) GTEST_SKIP() << "gdalsrsinfo or listgeo not installed";
}

}  // namespace
