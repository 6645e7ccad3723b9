/*
 * Expected values come from two sources: literals for the text and attribute helpers, and the PROJ
 * command line tools for distances and rotated corners. One helper runs such a tool and splits
 * what it prints into words, which the geometry tests read by position. The tests share no data,
 * and each builds its own frame, database or object.
 */
#include "engine/overlay/kml_import_utils.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QProcess>

#include "engine/base/coord_info.h"
#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"

namespace {

// Numbers a PROJ tool prints for one input line.
QStringList Proj(const QString& tool, const QString& args, const QString& input)
{
    // One line goes in and the words of the answer come out. The list is empty when the tool does
    // not start, so callers check its size before they index it.
    QProcess p;
    if (!KivTesting::StartJudge(p, tool, args.split(u' '))) return {};
    p.write(input.toLatin1());
    // Closing the input tells the tool that no more lines follow, so it can finish instead of
    // waiting.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // Tabs and line ends become single spaces first, so the split yields one word per number.
    return QString::fromLatin1(p.readAllStandardOutput()).simplified().split(u' ');
}

}  // namespace

TEST(KmlImportUtils, FileTitlesAndUnits)
{
    // Covers a double extension, a leading dot, a trailing slash that leaves nothing, and a name
    // with neither slash nor dot.
    const std::pair<const char*, const char*> titles[] = {
        {"http://example.jp/icons/anchor.png", "anchor"},
        {"anchor.tar.gz", "anchor"},
        {"dir/.hidden", ".hidden"},
        {"http://example.jp/dir/", ""},
        {"plain", "plain"},
    };
    for (const auto& [path, title] : titles)
        EXPECT_EQ(UrlFileTitle(QString::fromLatin1(path)), QString::fromLatin1(title)) << path;
    const std::pair<const char*, int> units[] = {{"fraction", 0},    {"Pixels", 1}, {"insetpixels", 2},
                                                 {"INSETPIXELS", 2}, {"", 0},       {"metres", 0}};
    for (const auto& [text, code] : units) EXPECT_EQ(UnitsCode(QString::fromLatin1(text)), code) << text;
}

// The sphere's distance by PROJ's geod on the same sphere.
TEST(KmlImportUtils, LevelsOfDetailBecomeScaleRanges)
{
    const int scale = ScaleForPixels(256, 1, 35);
    EXPECT_NEAR(scale, 1345000, 2000);
    // With -I geod takes two points, latitude first, and prints the forward azimuth, the back
    // azimuth and the distance. The distance is therefore word 2.
    const QStringList geod =
        Proj(QStringLiteral("geod"), QStringLiteral("+a=6371012 +es=0 -I -f %.6f +units=m"),
             QStringLiteral("35 0 35 1\n"));
    ASSERT_GE(geod.size(), 3);
    EXPECT_EQ(scale, std::lround(geod[2].toDouble() / (256 / 96.0 * 25.4) * 1000));
    // Spans above 90 degrees grow from 90.
    EXPECT_NEAR(ScaleForPixels(256, 180, 0), 2.0 * ScaleForPixels(256, 90, 0), 1);

    ScaleDispControl r;
    // One degree wide with its middle at latitude 35, the same span and latitude as `scale` above,
    // so the results can be compared directly.
    const FRect region(139, 34.5, 140, 35.5);
    // Neither 0 nor -1 counts as a limit.
    EXPECT_EQ(LodToScaleRange(0, -1, region, r), 0);
    EXPECT_EQ(r.Ctrl, 0);
    EXPECT_EQ(LodToScaleRange(256, 0, FRect(139, 35, 139, 36), r), 0);  // no width
    ASSERT_EQ(LodToScaleRange(256, 1024, region, r), 1);
    EXPECT_EQ(r.MinDenomi, float(scale));
    // Four times the pixels over the same ground make a quarter of the denominator.
    EXPECT_NEAR(r.MaxDenomi, scale / 4.0, 1);
    ASSERT_EQ(LodToScaleRange(0, 1024, region, r), 1);
    // The earlier call left a value here, so a 0 also shows that the output is reset on entry.
    EXPECT_EQ(r.MinDenomi, 0);
}

// A quarter turn of a ground overlay, judged in PROJ's UTM of the first
// corner's zone: the corners keep their distance from the centre and turn
// by 90 degrees counter-clockwise.
TEST(KmlImportUtils, RotatesAGroundOverlayAboutItsCentre)
{
    CoordInfo frame;
    frame.SetCoordType(CoordInfo::kDegree);
    const _FPOINT corners[4] = {_FPOINT(139.70, 35.60), _FPOINT(139.72, 35.60), _FPOINT(139.72, 35.62),
                                _FPOINT(139.70, 35.62)};
    ASSERT_TRUE(frame.SetQuad(corners));
    // The baseline is read back from the frame, so the comparison starts from the corners as the
    // frame returns them.
    _FPOINT before[4];
    ASSERT_TRUE(frame.GetQuad(before));
    // `before` was taken ahead of this call, so the checks below also show that a turn by 0 moved
    // nothing.
    EXPECT_TRUE(RotateImageQuad(frame, 0));
    ASSERT_TRUE(RotateImageQuad(frame, 90));
    _FPOINT after[4];
    ASSERT_TRUE(frame.GetQuad(after));
    auto utm = [](const _FPOINT& p) {
        // Zone 54 spans 138 to 144 degrees east and so holds the corners near 139.7.
        const QStringList en =
            Proj(QStringLiteral("cs2cs"),
                 QStringLiteral("-f %.6f +proj=longlat +ellps=GRS80 +to +proj=utm +zone=54 +ellps=GRS80"),
                 QString::asprintf("%.12f %.12f\n", p.x, p.y));
        return en.size() >= 2 ? std::pair(en[0].toDouble(), en[1].toDouble()) : std::pair(0.0, 0.0);
    };
    std::pair<double, double> b[4], a[4];
    double ce = 0, cn = 0;
    for (int i = 0; i < 4; ++i) {
        b[i] = utm(before[i]);
        a[i] = utm(after[i]);
        // The centre is the mean of the corners before the turn, and the turned corners are
        // measured from it too.
        ce += b[i].first / 4;
        cn += b[i].second / 4;
    }
    for (int i = 0; i < 4; ++i) {
        const double bx = b[i].first - ce, by = b[i].second - cn;
        // Rotated by +90 degrees: (x, y) -> (-y, x).
        EXPECT_NEAR(a[i].first - ce, -by, 0.01) << i;
        EXPECT_NEAR(a[i].second - cn, bx, 0.01) << i;
    }
}

TEST(KmlImportUtils, AttributesAndDescriptionKeys)
{
    QemDb db;
    ASSERT_TRUE(db.SetRecordCount(3));
    EXPECT_EQ(SetTextAttr(nullptr, QStringLiteral("name"), 1, QStringLiteral("x")), 0);
    SetTextAttr(&db, QStringLiteral("Name"), 1, QStringLiteral("港"));
    // "name" must find the field that "Name" made. Three writes therefore leave two fields, and
    // the text of record 2 is read from field 0.
    SetTextAttr(&db, QStringLiteral("name"), 2, QStringLiteral("岬"));
    SetIntAttr(&db, QStringLiteral("depth"), 2, 12);
    ASSERT_EQ(db.GetFieldCount(), 2);
    EXPECT_EQ(db.GetField(0)->Type, kFieldString);
    EXPECT_EQ(db.GetField(1)->Type, kFieldInteger);
    EXPECT_EQ(db.GetValueText(0, 2, 0), QStringLiteral("岬"));
    EXPECT_EQ(db.GetValueInt(1, 2), 12);

    QemBase object;
    // Brackets alone leave an empty text, so no key is set.
    SetDescriptionKey(object, QStringLiteral("「」"));
    EXPECT_TRUE(object.GetKeyPair(QStringLiteral("Description")).isEmpty());
    SetDescriptionKey(object, QStringLiteral("「第一」航路"));
    EXPECT_EQ(object.GetKeyPair(QStringLiteral("Description")), QStringLiteral("第一航路"));
}
