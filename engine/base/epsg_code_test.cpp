#include "engine/base/epsg_code.h"

#include <gtest/gtest.h>

#include "engine/base/coord_info.h"

// The expected frames follow projinfo (PROJ's EPSG database): for example
// projinfo EPSG:6677 is "JGD2011 / Japan Plane Rectangular CS IX", EPSG:3097
// "JGD2000 / UTM zone 51N", EPSG:25832 UTM zone 32 on GRS80, EPSG:27700
// British National Grid (Airy), EPSG:6612 a Wyoming state plane.
TEST(EpsgCode, ParsesKnownCodesAndRefusesOthers)
{
    struct Case {
        const char* text;
        int code;
        int plane;
        int utm;
        int datum;
        int valid;
        int wgs84;
        int webMercator;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::6677", 6677, 9, 0, 2, 1, 0, 0},
        {"EPSG:2451", 2451, 9, 0, 1, 1, 0, 0},
        {"EPSG:30169", 30169, 9, 0, 0, 1, 0, 0},
        {"epsg:3857", 3857, 0, 0, 1, 1, 0, 1},
        {"EPSG:900913", 900913, 0, 0, 1, 1, 0, 1},
        {"EPSG:32654", 32654, 0, 54, 1, 1, 1, 0},
        {"EPSG:3097", 3097, 0, 51, 1, 1, 0, 0},
        {"EPSG:3092", 3092, 0, 51, 0, 1, 0, 0},
        {"EPSG:6688", 6688, 0, 51, 2, 1, 0, 0},
        {"EPSG:6692", 6692, 0, 55, 2, 1, 0, 0},
        {"EPSG:4326", 4326, 0, 0, 1, 1, 1, 0},
        {"EPSG:4301", 4301, 0, 0, 0, 1, 0, 0},
        {"EPSG:4612", 4612, 0, 0, 1, 1, 0, 0},
        {"EPSG:6668", 6668, 0, 0, 2, 1, 0, 0},
        {"EPSG:25832", 25832, 0, 32, 1, 2, 0, 0},  // ETRS89: GRS80, zone from its digits
        {"EPSG:26910", 26910, 0, 10, 1, 2, 0, 0},  // NAD83
        {"EPSG:32254", 32254, 0, 54, 1, 1, 0, 0},  // WGS 72
        {"6677", 6677, 9, 0, 2, 1, 0, 0},
        {"CRS -6677", 6677, 9, 0, 2, 1, 0, 0},
        // Frames these records cannot hold: not valid, never a wrong frame.
        {"EPSG:27700", 27700, 0, 0, 0, 0, 0, 0},  // British National Grid
        {"EPSG:28992", 28992, 0, 0, 0, 0, 0, 0},  // Dutch RD
        {"EPSG:31467", 31467, 0, 0, 0, 0, 0, 0},  // Gauss-Krueger zone 3
        {"EPSG:26710", 26710, 0, 0, 0, 0, 0, 0},  // NAD27 (Clarke 1866)
        {"EPSG:32661", 32661, 0, 0, 0, 0, 0, 0},  // UPS North
        {"EPSG:32754", 32754, 0, 0, 0, 0, 0, 0},  // UTM 54 south: no false northing here
        {"EPSG:32001", 32001, 0, 0, 0, 0, 0, 0},  // NAD27 Montana (Lambert)
        {"EPSG:6612", 6612, 0, 0, 0, 0, 0, 0},    // NAD83(2011) Wyoming East
        {"EPSG:2011", 2011, 0, 0, 0, 0, 0, 0},
        {"EPSG:abc", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EpsgCode e;
        EXPECT_EQ(e.Parse(QString::fromLatin1(c.text)), c.valid) << c.text;
        EXPECT_EQ(e.Code, c.code) << c.text;
        EXPECT_EQ(e.PlaneZone, c.plane) << c.text;
        EXPECT_EQ(e.UtmZone, c.utm) << c.text;
        EXPECT_EQ(e.Datum, c.datum) << c.text;
        EXPECT_EQ(e.Wgs84, c.wgs84) << c.text;
        EXPECT_EQ(e.WebMercator, c.webMercator) << c.text;
        // The 8-bit form reads the same.
        EpsgCode e8;
        EXPECT_EQ(e8.Parse(QByteArray(c.text)), c.valid) << c.text;
        EXPECT_EQ(e8.Code, c.code) << c.text;
    }

    EpsgCode kept(6677);
    EXPECT_EQ(kept.Parse(QString()), 0);
    EXPECT_EQ(kept.Code, 6677);
    EXPECT_EQ(kept.Valid, 1);
}

TEST(EpsgCode, ApplyToSetsTheFrame)
{
    CoordInfoRecord r;
    EXPECT_EQ(EpsgCode(QStringLiteral("urn:ogc:def:crs:EPSG::6677")).ApplyTo(r), 1);
    EXPECT_EQ(r.Type, 1);
    EXPECT_EQ(r.RectKei, 9);
    EXPECT_EQ(r.JGD, 2);

    CoordInfoRecord w;
    EXPECT_EQ(EpsgCode(QStringLiteral("epsg:3857")).ApplyTo(w), 1);
    EXPECT_EQ(w.Type, 2);
    EXPECT_EQ(w.ProjectionFlag, 1);
    CoordInfo f;
    f.SetRecord(w);
    EXPECT_EQ(f.GetProjectionFlag(), 1);

    CoordInfoRecord u;
    EpsgCode(32654).ApplyTo(u);
    EXPECT_EQ(u.Type, 1);
    EXPECT_EQ(u.UtmZone, 54);
    EXPECT_EQ(u.RectKei, 0);

    CoordInfoRecord untouched;
    untouched.Type = 3;
    untouched.RectKei = 9;
    EXPECT_EQ(EpsgCode(27700).ApplyTo(untouched), 0);
    EXPECT_EQ(untouched.Type, 3);
    EXPECT_EQ(untouched.RectKei, 9);
}
