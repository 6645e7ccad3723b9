// The KML reader: containers, placemarks and their geometry, styles,
// schemas and overlays, held against GDAL's LIBKML reader where it reads
// the same thing.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "engine/overlay/kml_reader.h"
#include "engine/overlay/testing/kml_files.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_progress.h"

namespace {

using kml_testing::WriteFile;

// The root element stays open here and Kml() closes it. The gx prefix is bound on it, so a body
// can use gx:Track or gx:LatLonQuad directly. A test that needs other prefixes or a DOCTYPE writes
// its whole text itself.
const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n";

// The body goes in unchanged, so it may hold several elements side by side under kml, such as a
// Folder followed by a ScreenOverlay.
QByteArray Kml(const QByteArray& body) { return kHead + body + "</kml>\n"; }

// Writes a text to a file in its own temporary folder and reads it at once. The folder lives as
// long as the object, so a test can still compare resolved icon paths with dir, or hand the same
// file to ogrinfo.
struct Read {
    QTemporaryDir dir;
    KmlReader reader;
    int result = 0;
    explicit Read(const QByteArray& text, const QString& name = QStringLiteral("doc.kml"))
    {
        // The result is stored and not asserted here, because some tests expect 0. The second
        // argument is the progress object; null means none is used.
        result = reader.Open(WriteFile(dir, name, text), nullptr);
    }
    // Gives the first match in the reader's order, or null. Children come before their parents and
    // an unnamed Folder takes its parent's name, so such a child is found before the parent it was
    // named from. The pointer goes into reader.folders and is good only while this object lives
    // and that vector is unchanged.
    const KmlFolder* Folder(const QString& name) const
    {
        for (const KmlFolder& f : reader.folders)
            if (f.name == name) return &f;
        return nullptr;
    }
    // Joins the placemarks of the containers in the order of reader.folders, so those of a nested
    // container come before those of the one around it. This is document order only within one
    // container. The indices used in the tests rest on it.
    std::vector<KmlPlacemark> All() const
    {
        std::vector<KmlPlacemark> out;
        for (const KmlFolder& f : reader.folders)
            out.insert(out.end(), f.placemarks.begin(), f.placemarks.end());
        return out;
    }
};

}  // namespace

TEST(KmlReader, ContainersNestAndComeAfterTheirChildren)
{
    Read r(
        Kml("<Document><name>D</name><visibility>0</visibility>"
            "<Folder><Folder><name>Inner</name></Folder></Folder>"
            "<Document><name>Sub</name></Document></Document>"));
    ASSERT_EQ(r.result, 1);
    // The order is that of the closing tags: Inner, the unnamed Folder around it, Sub, then D. The
    // size is asserted first because the lines below index up to 3.
    ASSERT_EQ(r.reader.folders.size(), 4u);
    const KmlFolder& inner = r.reader.folders[0];
    const KmlFolder& outer = r.reader.folders[1];
    const KmlFolder& sub = r.reader.folders[2];
    const KmlFolder& doc = r.reader.folders[3];
    // A kind of 2 stands for a Document. A container straight under kml has depth 0 and parentId
    // 0, and since 0 means no parent, a real id has to be greater than 0.
    EXPECT_EQ(doc.kind, 2);
    EXPECT_EQ(doc.depth, 0);
    EXPECT_EQ(doc.parentId, 0);
    EXPECT_GT(doc.id, 0);
    // A Folder starts with its parent's name and visibility, a Document not.
    EXPECT_EQ(outer.name, QStringLiteral("D"));
    EXPECT_EQ(outer.visibility, 0);
    EXPECT_EQ(outer.parentId, doc.id);
    // D is at 0, the unnamed Folder at 1, Inner at 2.
    EXPECT_EQ(inner.depth, 2);
    EXPECT_EQ(inner.parentId, outer.id);
    // Sub gives no visibility of its own and sits in a Document with visibility 0, yet it holds
    // -1, the mark for a value not given.
    EXPECT_EQ(sub.visibility, -1);
    EXPECT_EQ(sub.kind, 2);
    // Ids go on across readers of the process.
    Read again(Kml("<Folder/>"));
    ASSERT_EQ(again.reader.folders.size(), 1u);
    EXPECT_GT(again.reader.folders[0].id, doc.id);
}

TEST(KmlReader, PlacemarkGeometriesAndFields)
{
    Read r(
        Kml("<Document><Placemark><name>A</name><description><![CDATA[<b>x</b>]]></description>"
            "<address>Tokyo</address><styleUrl>#s1</styleUrl>"
            "<Point><coordinates>139.5,35.2,10</coordinates></Point></Placemark>"
            "<Placemark><name>only a name</name></Placemark>"
            "<Placemark><LineString><coordinates>1,2\t3,4\n5,6</coordinates></LineString></Placemark>"
            "<Placemark><LookAt><longitude>139</longitude><latitude>35</latitude><altitude>5</altitude>"
            "</LookAt></Placemark>"
            "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 4,0 4,4 0,0</coordinates>"
            "</LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>1,1 2,1 2,2 1,1"
            "</coordinates></LinearRing></innerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>"
            "3,3 3.5,3 3.5,3.5 3,3</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark>"
            "</Document>"));
    ASSERT_EQ(r.result, 1);
    const auto all = r.All();
    ASSERT_EQ(all.size(), 4u);  // the name-only placemark has no geometry
    EXPECT_EQ(all[0].name, QStringLiteral("A"));
    // The markup inside CDATA stays as literal text; it is not parsed as elements.
    EXPECT_EQ(all[0].description, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(all[0].hasName, 1);
    EXPECT_EQ(all[0].hasDescription, 1);
    // The leading # of a reference within the document is dropped, so the value can be used
    // directly as a key into reader.styles.
    EXPECT_EQ(all[0].styleUrl, QStringLiteral("s1"));
    // The address has no field of its own in the placemark and ends up in the attribute lists,
    // where a name and its value share one index.
    ASSERT_EQ(all[0].attrNames.size(), 1u);
    EXPECT_EQ(all[0].attrNames[0], QStringLiteral("address"));
    EXPECT_EQ(all[0].attrValues[0], QStringLiteral("Tokyo"));
    ASSERT_EQ(all[0].coordinates.size(), 1u);
    EXPECT_DOUBLE_EQ(all[0].coordinates[0].z, 10);
    // The three tuples are parted by a tab and by a newline: any white space ends a tuple, while
    // commas part the numbers within it.
    EXPECT_EQ(all[1].coordinates.size(), 3u);
    // A LookAt alone is enough to keep a placemark, but it fills only position and leaves
    // coordinates empty.
    EXPECT_TRUE(all[2].coordinates.empty());
    EXPECT_DOUBLE_EQ(all[2].position.x, 139);
    EXPECT_DOUBLE_EQ(all[2].position.z, 5);
    EXPECT_EQ(all[3].isPolygon, 1);
    // The closing point that repeats the first is kept, so a triangle has four points.
    EXPECT_EQ(all[3].coordinates.size(), 4u);
    ASSERT_EQ(all[3].innerRings.size(), 2u);
    // Holes keep their document order: ring 1 is the one starting at 3,3 and its point 1 is 3.5,3.
    EXPECT_DOUBLE_EQ(all[3].innerRings[1][1].x, 3.5);
}

// Each of these lost data before: a table of the faults and what now holds.
TEST(KmlReader, MendedForms)
{
    {
        // An empty element consumes nothing: the placemark after it stays.
        Read r(Kml(
            "<Folder><name/><Placemark><name/><Polygon><outerBoundaryIs><LinearRing><coordinates>"
            "0,0 1,0 1,1 0,0</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Folder>"));
        const auto all = r.All();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].isPolygon, 1);
        // The flag tells an empty name element from a missing one, which the empty string alone
        // could not.
        EXPECT_EQ(all[0].hasName, 1);
        EXPECT_TRUE(all[0].name.isEmpty());
    }
    {
        // A placemark straight under kml is read, in a container of its own.
        Read r(Kml("<Placemark><name>alone</name><Point><coordinates>1,2</coordinates></Point></Placemark>"));
        ASSERT_EQ(r.reader.folders.size(), 1u);
        ASSERT_EQ(r.reader.folders[0].placemarks.size(), 1u);
        EXPECT_EQ(r.reader.folders[0].placemarks[0].name, QStringLiteral("alone"));
    }
    {
        // The last member of a MultiGeometry (here a LinearRing) is kept.
        Read r(
            Kml("<Folder><Placemark><MultiGeometry><Point><coordinates>1,2</coordinates></Point>"
                "<LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing>"
                "</MultiGeometry></Placemark></Folder>"));
        const auto all = r.All();
        // Each member of the MultiGeometry becomes a placemark of its own: the Point with one
        // coordinate, then the ring with four.
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].coordinates.size(), 1u);
        EXPECT_EQ(all[1].coordinates.size(), 4u);
        // Checked besides the equality, since two ungrouped placemarks with 0 would be equal as
        // well.
        EXPECT_GT(all[0].groupId, 0);
        EXPECT_EQ(all[0].groupId, all[1].groupId);
    }
    {
        // A kml: prefix and another prefix for the gx namespace are known.
        Read r(
            "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\" "
            "xmlns:ext=\"http://www.google.com/kml/ext/2.2\">"
            "<kml:Folder><kml:name>F</kml:name><kml:Placemark><ext:Track><kml:when>t1</kml:when>"
            "<ext:coord>1 2 0</ext:coord></ext:Track></kml:Placemark>"
            "<kml:Placemark><other:name xmlns:other=\"urn:x\">no</other:name></kml:Placemark>"
            "</kml:Folder></kml:kml>");
        ASSERT_NE(r.Folder(QStringLiteral("F")), nullptr);
        const auto all = r.All();
        // The second placemark has nothing but a name from a foreign namespace, so it has no
        // geometry and is left out. The track has a single point, which gives a position and no
        // line.
        ASSERT_EQ(all.size(), 1u);
        // A gx:coord parts its numbers by spaces, longitude first, so "1 2 0" gives y = 2.
        EXPECT_DOUBLE_EQ(all[0].position.y, 2);
    }
    {
        // ExtendedData's Data and SchemaData's SimpleData become attributes.
        Read r(
            Kml("<Folder><Placemark><ExtendedData><Data name=\"depth\"><displayName>D</displayName>"
                "<value>12</value></Data><SchemaData schemaUrl=\"#s\"><SimpleData name=\"kind\">buoy"
                "</SimpleData></SchemaData></ExtendedData><Point><coordinates>1,2</coordinates></Point>"
                "</Placemark></Folder>"));
        const auto all = r.All();
        ASSERT_EQ(all.size(), 1u);
        // Two attributes, not three: displayName adds none, and the key is the name attribute of
        // Data ("depth"), not the displayed "D".
        ASSERT_EQ(all[0].attrNames.size(), 2u);
        EXPECT_EQ(all[0].attrNames[0], QStringLiteral("depth"));
        EXPECT_EQ(all[0].attrValues[0], QStringLiteral("12"));
        EXPECT_EQ(all[0].attrNames[1], QStringLiteral("kind"));
        EXPECT_EQ(all[0].attrValues[1], QStringLiteral("buoy"));
    }
    {
        // A StyleMap draws its normal pair, in either order.
        Read r(
            Kml("<Document><StyleMap id=\"m\"><Pair><key>highlight</key><styleUrl>#hi</styleUrl></Pair>"
                "<Pair><key>normal</key><styleUrl>#lo</styleUrl></Pair></StyleMap>"
                "<StyleMap id=\"n\"><Pair><key>normal</key><styleUrl>#lo</styleUrl></Pair>"
                "<Pair><styleUrl>#hi</styleUrl><key>highlight</key></Pair></StyleMap></Document>"));
        // The count is asserted before the lookups because operator[] on a map adds an empty entry
        // for a key that is not there. In map "n" the highlight pair has its styleUrl before its
        // key, so the reader cannot decide on a pair until both are known.
        ASSERT_EQ(r.reader.styleMaps.size(), 2u);
        EXPECT_EQ(r.reader.styleMaps[QStringLiteral("m")].styleUrl, QStringLiteral("lo"));
        EXPECT_EQ(r.reader.styleMaps[QStringLiteral("n")].styleUrl, QStringLiteral("lo"));
    }
}

TEST(KmlReader, TracksPairTimesWithPoints)
{
    // The usual order: all when elements first, then all gx:coord.
    Read r(
        Kml("<Folder><Placemark><gx:MultiTrack><gx:Track><when>t1</when><when>t2</when><when>t3</when>"
            "<gx:coord>1 1 0</gx:coord><gx:coord>2 2 0</gx:coord><gx:coord>3 3 0</gx:coord></gx:Track>"
            "</gx:MultiTrack></Placemark>"
            "<Placemark><gx:MultiTrack><gx:Track><when>s</when><gx:coord>9 9 0</gx:coord></gx:Track>"
            "</gx:MultiTrack></Placemark>"
            "<Placemark><gx:Track><when>u1</when><gx:coord>5 5</gx:coord><when>u2</when>"
            "<gx:coord>6 6</gx:coord></gx:Track></Placemark></Folder>"));
    const auto all = r.All();
    // A track gives one placemark for each point and then one for the line through them. The first
    // has three points and a line (4), the second a single point (1), the third two points and a
    // line (3).
    ASSERT_EQ(all.size(), 4u + 1u + 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(all[size_t(i)].position.x, i + 1);
        ASSERT_EQ(all[size_t(i)].attrNames.size(), 1u);
        EXPECT_EQ(all[size_t(i)].attrNames[0], QStringLiteral("TIME"));
        // The when elements all come before the coordinates, so the n-th time has to be held until
        // the n-th gx:coord arrives: t1 goes with 1 1 0, t3 with 3 3 0.
        EXPECT_EQ(all[size_t(i)].attrValues[0], QStringLiteral("t%1").arg(i + 1));
        // The points carry the same group as their line, which is what ties the pieces of one
        // track together.
        EXPECT_EQ(all[size_t(i)].groupId, all[3].groupId);
    }
    EXPECT_EQ(all[3].coordinates.size(), 3u);
    EXPECT_TRUE(all[4].coordinates.empty());  // a single point makes no line
    // In this track times and points alternate, and the coordinates have no altitude; the pairing
    // by count still gives u1 to the first point and u2 to the second.
    EXPECT_EQ(all[5].attrValues[0], QStringLiteral("u1"));
    EXPECT_EQ(all[6].attrValues[0], QStringLiteral("u2"));
    EXPECT_EQ(all[7].coordinates.size(), 2u);
    // Separate placemarks get separate groups, even within one Folder.
    EXPECT_NE(all[5].groupId, all[0].groupId);
}

// CDATA is how most writers put a balloon's text; a style passes over it
// wherever it stands, and the placemarks around it stay.
TEST(KmlReader, CdataInsideStylesIsPassedOver)
{
    Read r(Kml(
        "<Style id=\"top\"><BalloonStyle><text><![CDATA[<b>$[name]</b>]]></text></BalloonStyle></Style>"
        "<Document><Placemark><name>before</name><Point><coordinates>1,2</coordinates></Point></Placemark>"
        "<Style id=\"s\"><IconStyle><gx:headingMode><![CDATA[x]]></gx:headingMode><scale>2</scale>"
        "</IconStyle><LineStyle><![CDATA[ ]]><width>3</width></LineStyle><LabelStyle><![CDATA[ ]]>"
        "<scale>1.5</scale></LabelStyle><PolyStyle><![CDATA[ ]]><color>80112233</color></PolyStyle>"
        "<BalloonStyle><text><![CDATA[<h2>$[description]</h2>]]></text></BalloonStyle></Style>"
        "<Placemark><name>after</name><Style><BalloonStyle><text><![CDATA[t]]></text></BalloonStyle>"
        "</Style><Point><coordinates>3,4</coordinates></Point></Placemark></Document>"));
    EXPECT_EQ(r.result, 1);
    const auto all = r.All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, QStringLiteral("before"));
    EXPECT_EQ(all[1].name, QStringLiteral("after"));
    // This style stands straight under kml, outside any container, and is still stored under its
    // id.
    EXPECT_EQ(r.reader.styles.count(QStringLiteral("top")), 1u);
    const KmlStyle& s = r.reader.styles[QStringLiteral("s")];
    // In this style the CDATA comes before the value tested, so a right value shows that reading
    // went on after it. A reader that stopped at the CDATA would leave the scale, width or colour
    // unset.
    EXPECT_DOUBLE_EQ(s.iconScale, 2);
    EXPECT_FLOAT_EQ(s.lineWidth, 3.0f);
    EXPECT_DOUBLE_EQ(s.labelScale, 1.5);
    EXPECT_EQ(s.polyColor, 0x80112233u);
}

// A handler that has to stop loses the records after it (and its
// container): the read says it failed, never that it succeeded.
TEST(KmlReader, AStoppedReadIsAFailure)
{
    Read r(
        Kml("<Folder><name>kept</name><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>"
            "</Folder><Document><Placemark><Polygon><![CDATA[?]]><outerBoundaryIs><LinearRing><coordinates>"
            "0,0 1,0 1,1 0,0</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
            "<Placemark><Point><coordinates>3,4</coordinates></Point></Placemark></Document>"));
    EXPECT_EQ(r.result, 0);
    // A container joins the list when it ends. The first Folder had ended before the CDATA inside
    // the Polygon stopped the read, so it is kept; the Document had not, so it is missing along
    // with its placemark at 3,4.
    ASSERT_EQ(r.reader.folders.size(), 1u);
    EXPECT_EQ(r.reader.folders[0].name, QStringLiteral("kept"));
}

namespace {

// The points and the line parts (a MULTILINESTRING's one by one) that GDAL's
// LIBKML driver reads from a file, in its order.
struct GdalRead {
    // Points and lines are kept apart, so the order between a point and a line is lost, while the
    // order within each list stays. The raw text is kept to be printed when a count does not
    // match.
    std::vector<_FPOINT> points;
    std::vector<std::vector<_FPOINT>> lines;
    QString text;
};

// Parses the inside of a WKT bracket: "1 2 0,3 4 0" gives (1,2) and (3,4). A third number is
// dropped and z set to 0, so texts with and without Z compare alike. A tuple with fewer than two
// numbers is skipped.
std::vector<_FPOINT> Positions(const QString& text)
{
    std::vector<_FPOINT> out;
    for (const QString& tuple : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList v = tuple.simplified().split(u' ');
        if (v.size() >= 2) out.push_back(_FPOINT(v[0].toDouble(), v[1].toDouble(), 0));
    }
    return out;
}

GdalRead ReadWithLibkml(const QString& path)
{
    GdalRead out;
    QProcess p;
    // OGR_SKIP=KML turns off GDAL's plain KML driver, which could otherwise take the file in place
    // of LIBKML. If the program does not start, the result is empty, and the caller's counts fail
    // for a file where it expects features.
    if (!KivTesting::StartJudge(
            p, QStringLiteral("ogrinfo"),
            {QStringLiteral("-al"), QStringLiteral("-q"), QStringLiteral("-ro"), QStringLiteral("--config"),
             QStringLiteral("OGR_SKIP"), QStringLiteral("KML"), path}))
        return out;
    EXPECT_TRUE(p.waitForFinished(60000));
    out.text = QString::fromUtf8(p.readAllStandardOutput());
    // Multiline mode lets ^ and $ match at every line, as ogrinfo prints a geometry on an indented
    // line of its own. The greedy group runs to the last bracket, so the inner brackets of a
    // MULTILINESTRING stay in the body.
    static const QRegularExpression kGeometry(
        QStringLiteral("^\\s+(POINT|LINESTRING|MULTILINESTRING)(?: Z)? \\((.*)\\)\\s*$"),
        QRegularExpression::MultilineOption);
    for (auto it = kGeometry.globalMatch(out.text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString kind = m.captured(1), body = m.captured(2);
        if (kind == u"POINT") {
            const auto p = Positions(body);
            if (!p.empty()) out.points.push_back(p[0]);
        } else if (kind == u"LINESTRING") {
            out.lines.push_back(Positions(body));
        } else {
            // For "(1 2,3 4),(5 6,7 8)" the outer brackets go first, leaving "1 2,3 4),(5 6,7 8";
            // the split at "),(" then gives "1 2,3 4" and "5 6,7 8", two clean lists for
            // Positions().
            QString parts = body;
            parts.remove(0, 1).chop(1);  // the outer "(" and ")" of the parts
            for (const QString& part : parts.split(QStringLiteral("),(")))
                out.lines.push_back(Positions(part));
        }
    }
    return out;
}

}  // namespace

// togeojson's test files, as Google Earth and its exporters write them,
// read side by side with GDAL: the same points, and the same lines point for
// point (a gx:MultiTrack's tracks apart, as GDAL's MULTILINESTRING parts).
TEST(KmlReader, OutsideFilesAgreeWithLibkml)
{
    // The expected counts are written down so that two empty results cannot pass as agreement.
    const struct {
        const char* file;
        size_t points, lines;
    } cases[] = {{"simpledata.kml", 2, 0}, {"gxmultitrack.kml", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QStringLiteral(KIV_TESTDATA "/togeojson/") + QLatin1String(c.file);
        KmlReader reader;
        EXPECT_EQ(reader.Open(path, nullptr), 1);
        std::vector<KmlPlacemark> points, lines;
        for (const KmlFolder& f : reader.folders)
            for (const KmlPlacemark& p : f.placemarks) {
                // One coordinate means a point and more mean a line. A placemark without
                // coordinates, such as one with only a position, falls into neither list.
                if (p.coordinates.size() == 1) points.push_back(p);
                if (p.coordinates.size() > 1) lines.push_back(p);
            }
        const GdalRead gdal = ReadWithLibkml(path);
        ASSERT_EQ(gdal.points.size(), c.points) << gdal.text.toStdString();
        ASSERT_EQ(gdal.lines.size(), c.lines) << gdal.text.toStdString();
        ASSERT_EQ(points.size(), gdal.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            // GDAL's numbers come back from printed decimal text, so they are compared with a
            // tolerance and not for equality.
            EXPECT_NEAR(points[i].coordinates[0].x, gdal.points[i].x, 1e-9) << i;
            EXPECT_NEAR(points[i].coordinates[0].y, gdal.points[i].y, 1e-9) << i;
        }
        ASSERT_EQ(lines.size(), gdal.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            // Has to be an ASSERT, because the loop below indexes both lists by the same k.
            ASSERT_EQ(lines[i].coordinates.size(), gdal.lines[i].size()) << i;
            for (size_t k = 0; k < gdal.lines[i].size(); ++k) {
                EXPECT_NEAR(lines[i].coordinates[k].x, gdal.lines[i][k].x, 1e-9) << i << " " << k;
                EXPECT_NEAR(lines[i].coordinates[k].y, gdal.lines[i][k].y, 1e-9) << i << " " << k;
            }
            // One placemark's tracks stay one group.
            EXPECT_GT(lines[i].groupId, 0);
            EXPECT_EQ(lines[i].groupId, lines[0].groupId);
        }
    }
}

TEST(KmlReader, StylesAndColours)
{
    Read r(
        Kml("<Document><Style id=\"a\"><LineStyle><color>7f0000ff</color><width>3</width></LineStyle>"
            "<PolyStyle><fill>1</fill></PolyStyle><LabelStyle><scale>1.5</scale></LabelStyle></Style>"
            "<Style id=\"a\"><LineStyle><color>ffffffff</color></LineStyle></Style>"
            "<Style id=\"b\"><IconStyle><scale>2</scale><hotSpot x=\"16\" y=\"4\" xunits=\"pixels\"/>"
            "<Icon><href>icons/a.png</href></Icon></IconStyle></Style>"
            "<Placemark><Style><PolyStyle><color>#80112233</color></PolyStyle></Style>"
            "<Point><coordinates>1,2</coordinates></Point></Placemark></Document>"));
    ASSERT_EQ(r.result, 1);
    const KmlStyle& a = r.reader.styles[QStringLiteral("a")];
    // The second style with the id "a" does not replace the first, or this would be ffffffff. The
    // digits keep their KML order of alpha, blue, green, red, so 7f0000ff is half-transparent red.
    EXPECT_EQ(a.lineColor, 0x7F0000FFu);
    EXPECT_FLOAT_EQ(a.lineWidth, 3.0f);
    // The PolyStyle has a fill but no colour, which gives 0x00FFFFFF. Style "b" has no PolyStyle
    // at all and keeps 0, so the two cases can be told apart.
    EXPECT_EQ(a.polyColor, 0x00FFFFFFu);
    EXPECT_EQ(a.hasLabelStyle, 1);
    EXPECT_DOUBLE_EQ(a.labelScale, 1.5);
    const KmlStyle& b = r.reader.styles[QStringLiteral("b")];
    EXPECT_EQ(b.polyColor, 0u);
    EXPECT_EQ(b.hotSpotX, 16);
    EXPECT_EQ(b.hotSpotY, 4);
    EXPECT_DOUBLE_EQ(b.iconScale, 2);
    // A relative href is stored as an absolute path, resolved against the folder of the document.
    // The temporary path is cleaned first so that both sides are spelt alike.
    EXPECT_EQ(b.iconHref, QDir::cleanPath(r.dir.path()) + QStringLiteral("/icons/a.png"));
    const auto all = r.All();
    ASSERT_EQ(all.size(), 1u);
    // A style written inside a placemark is stored in reader.styles under a made-up name, and the
    // placemark refers to it like to any shared style.
    EXPECT_EQ(all[0].styleUrl, QStringLiteral("PM1"));
    EXPECT_EQ(r.reader.styles[QStringLiteral("PM1")].polyColor, 0x80112233u);
}

TEST(KmlReader, ColourTexts)
{
    // The text is read as a hexadecimal number up to the first character that does not fit:
    // "A0B1C2zz11" stops at z and gives A0B1C2. A leading #, blanks and 0x are accepted, and empty
    // text gives 0. A minus sign wraps round in 32 bits, so "-10" becomes 0xFFFFFFF0.
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"ff0000ff", 0xFF0000FFu},
                 {"#ff0000ff", 0xFF0000FFu},
                 {"A0B1C2", 0xA0B1C2u},
                 {"A0B1C2zz11", 0xA0B1C2u},
                 {"", 0u},
                 {"  0x10", 0x10u},
                 {"-10", uint32_t(-16)}};
    for (const auto& c : cases) EXPECT_EQ(ParseKmlColor(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(KmlReader, SchemasMakeTypedPlacemarks)
{
    Read r(Kml(
        "<Document><Schema name=\"T\"><SimpleField type=\"string\" name=\"A\"/>"
        "<SimpleField type=\"int\" name=\"B\"><displayName>b</displayName></SimpleField>"
        "<SimpleField name=\"NoType\"/></Schema><Schema id=\"byId\"><SimpleField type=\"string\" "
        "name=\"C\"/></Schema>"
        "<T><name>t</name><A>x</A><B>2</B><NoType>n</NoType><Point><coordinates>1,2</coordinates></Point></T>"
        "<byId><C>c</C><Point><coordinates>1,2</coordinates></Point></byId></Document>"));
    const auto all = r.All();
    // An element named after a Schema is read as a placemark. The first is matched by the Schema's
    // name, the second by its id, as that Schema has no name.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].typeName, QStringLiteral("T"));
    // Only A and B count. The field declared without a type is left out though the element holds a
    // value for it.
    ASSERT_EQ(all[0].attrNames.size(), 2u);
    EXPECT_EQ(all[0].attrNames[1], QStringLiteral("B"));
    // The field is declared as int, but its value stays text.
    EXPECT_EQ(all[0].attrValues[1], QStringLiteral("2"));
    ASSERT_EQ(all[1].attrNames.size(), 1u);
    EXPECT_EQ(all[1].attrValues[0], QStringLiteral("c"));
}

TEST(KmlReader, GroundAndScreenOverlays)
{
    Read r(
        Kml("<Folder><name>F</name><visibility>0</visibility><GroundOverlay><name>  G  </name>"
            "<Icon><href>img/g.png</href><gx:x>1</gx:x><gx:w>64</gx:w></Icon><drawOrder>3</drawOrder>"
            "<LatLonBox><north>36</north><south>35</south><east>140</east><west>139</west>"
            "<rotation>30</rotation></LatLonBox></GroundOverlay>"
            "<GroundOverlay><gx:LatLonQuad><coordinates>1,1 2,1 2,2 1,2</coordinates></gx:LatLonQuad>"
            "</GroundOverlay><GroundOverlay><gx:LatLonQuad><coordinates>1,1 2,1 2,2</coordinates>"
            "</gx:LatLonQuad></GroundOverlay></Folder>"
            "<ScreenOverlay id=\"s\"><name>S</name><Icon><href>http://example.invalid/s.png</href></Icon>"
            "<overlayXY x=\"0\" y=\"1\" xunits=\"fraction\" yunits=\"fraction\"/>"
            "<size x=\"-1\" y=\"-1\" xunits=\"pixels\" yunits=\"pixels\"/><rotation>5</rotation>"
            "</ScreenOverlay>"));
    // All three overlays are kept, even the last one, whose quad is unusable.
    ASSERT_EQ(r.reader.groundOverlays.size(), 3u);
    const KmlGroundOverlay& g = r.reader.groundOverlays[0];
    // The blanks around the name are trimmed.
    EXPECT_EQ(g.name, QStringLiteral("G"));
    // The overlay has no visibility element; the 0 comes from the Folder around it.
    EXPECT_EQ(g.visibility, 0);
    EXPECT_EQ(g.iconX, 1);
    EXPECT_EQ(g.iconW, 64);
    EXPECT_EQ(g.drawOrder, 3);
    EXPECT_DOUBLE_EQ(g.rotation, 30);
    // The region runs from west to east in x and from south to north in y, so x0 is the west edge
    // and y1 the north edge.
    EXPECT_DOUBLE_EQ(g.region.x0, 139);
    EXPECT_DOUBLE_EQ(g.region.y1, 36);
    EXPECT_EQ(g.href, QDir::cleanPath(r.dir.path()) + QStringLiteral("/img/g.png"));
    const KmlGroundOverlay& q = r.reader.groundOverlays[1];
    EXPECT_EQ(q.hasQuad, 1);
    EXPECT_DOUBLE_EQ(q.quad[3].x, 2);  // the second corner goes to 3
    EXPECT_DOUBLE_EQ(q.quad[1].y, 2);
    // Three corners do not make a quad, so the flag stays 0.
    EXPECT_EQ(r.reader.groundOverlays[2].hasQuad, 0);
    ASSERT_EQ(r.reader.screenOverlays.size(), 1u);
    const KmlScreenOverlay& s = r.reader.screenOverlays[0];
    EXPECT_EQ(s.id, QStringLiteral("s"));
    // The sizes and anchor values are kept as text, with their units beside them, and are not
    // turned into numbers by the reader.
    EXPECT_EQ(s.sizeX, QStringLiteral("-1"));
    EXPECT_EQ(s.sizeXUnits, QStringLiteral("pixels"));
    EXPECT_EQ(s.overlayY, QStringLiteral("1"));
    EXPECT_EQ(s.href, QStringLiteral("http://example.invalid/s.png"));
    // The top-level overlay's holder takes its name.
    EXPECT_NE(r.Folder(QStringLiteral("S")), nullptr);
}

TEST(KmlReader, ReferencesStayInsideTheDocumentsFolder)
{
    const QString folder = QStringLiteral("/data/kml/");
    const struct {
        const char* href;
        const char* base;
        const char* expected;
    } cases[] = {
        {"icons/a.png", "/data/kml/", "/data/kml/icons/a.png"},
        {"./a.png", "/data/kml/", "/data/kml/a.png"},
        {"../secret.png", "/data/kml/", ""},
        {"/etc/passwd", "/data/kml/", ""},
        {"file:///etc/passwd", "/data/kml/", ""},
        {"ftp://host/a.png", "/data/kml/", ""},
        {"https://h/a.png", "/data/kml/", "https://h/a.png"},
        {"a\\b.png", "/data/kml/", "/data/kml/a/b.png"},
        {"b/../a.png", "https://h/x/", "https://h/x/a.png"},
        {"../a.png", "https://h/x/y/", "https://h/x/a.png"},
        {"/root.png", "https://h/x/", "https://h/root.png"},
        {"//other/a.png", "https://h/x/", "https://other/a.png"},
        {"", "/data/kml/", ""},
        {"a.png", "", ""},  // no base: never the working directory
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveIconPath(QString::fromLatin1(c.href), QString::fromLatin1(c.base), QString()),
                  QString::fromLatin1(c.expected))
            << c.href << " on " << c.base;
    // With an empty base the folder is taken from the third argument, the document's own path:
    // /data/kml/doc.kml gives /data/kml/. In the table that argument is empty too, which is why
    // "a.png" without a base gives nothing.
    EXPECT_EQ(ResolveIconPath(QStringLiteral("x.png"), QString(), folder + QStringLiteral("doc.kml")),
              folder + QStringLiteral("x.png"));
}

TEST(KmlReader, DotDotRemoval)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a/b/../c", "a/c"},
                 {"http://h/a/b/../../c", "http://h/c"},
                 {"b/../c", "/c"},
                 {"/../x", "/../x"},
                 {"plain", "plain"}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeDotDot(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
}

TEST(KmlReader, DamagedTextKeepsWhatWasRead)
{
    // The damage lies far enough behind the first container for the XML
    // reader's look-ahead not to reach it.
    QByteArray text = kHead;
    // The first Folder is closed and so complete; the second is opened and never closed.
    text += "<Folder><name>ok</name></Folder><Folder>";
    // At 68 bytes each, these placemarks put about 1.36 MB between the first Folder and the
    // damage.
    for (int i = 0; i < 20000; ++i)
        text += "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>";
    // The text ends here with the Point, the Placemark, the Folder and kml all open, so it is not
    // well-formed.
    text += "<Placemark><Point><coordinates>1,2</coordinates>";
    Read r(text);
    EXPECT_EQ(r.result, 0);
    // The second Folder held thousands of readable placemarks, but it never ended, so it is not in
    // the list.
    ASSERT_EQ(r.reader.folders.size(), 1u);
    EXPECT_EQ(r.reader.folders[0].name, QStringLiteral("ok"));
    KmlReader missing;
    // A file that cannot be opened gives the same 0 as a damaged one.
    EXPECT_EQ(missing.Open(QStringLiteral("/nonexistent/x.kml"), nullptr), 0);
}

TEST(KmlReader, NoEntityIsExpandedAndNoDtdLoaded)
{
    Read r(
        "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">"
        "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
        "<kml><Folder><name>&b;&ext;</name></Folder></kml>");
    ASSERT_FALSE(r.reader.folders.empty());
    // Expanded, &b; would be four times &a;, that is forty letters a, so four in a row are enough
    // to show it.
    EXPECT_FALSE(r.reader.folders[0].name.contains(QStringLiteral("aaaa")));
    // Loading &ext; would put the system's password file into the name, and that file normally has
    // an entry for root.
    EXPECT_FALSE(r.reader.folders[0].name.contains(QStringLiteral("root")));
}

namespace {
// A progress object that asks for a stop from its third call on; a return value other than 0 means
// stop.
class CancelAt : public ZuProgress {
public:
    int calls = 0;
    // The count goes up before the comparison, so calls 1 and 2 return 0 and call 3 returns 1.
    int SetFraction(double) override { return ++calls >= 3 ? 1 : 0; }
};
}  // namespace

TEST(KmlReader, CancelStopsTheRead)
{
    // Enough placemarks for the reader to report progress at least three times before the end;
    // with too few the stop would never be asked for.
    QByteArray body = "<Document>";
    for (int i = 0; i < 20; ++i)
        body += "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>";
    body += "</Document>";
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("c.kml"), Kml(body));
    // Read passes no progress object, so this test writes the file and opens it by itself.
    CancelAt cancel;
    KmlReader reader;
    EXPECT_EQ(reader.Open(path, &cancel), 0);
    // Open returns 0 for a failure as well; this flag is what tells a cancelled read from a
    // damaged file.
    EXPECT_EQ(reader.cancelled, 1);
    // The stop comes before the Document ends, so not even a partly filled container is handed
    // over.
    EXPECT_TRUE(reader.folders.empty());
}

// GDAL's LIBKML reader on the same file: the placemark count and the
// polygon's rings and first outer corner.
TEST(KmlReader, AgreesWithLibkml)
{
    const QByteArray text = Kml(
        "<Document><Folder><name>F</name>"
        "<Placemark><name>a</name><Point><coordinates>139.5,35.25,0</coordinates></Point></Placemark>"
        "<Placemark><name>b</name><LineString><coordinates>139,35 139.5,35.5 140,35</coordinates>"
        "</LineString></Placemark>"
        "<Placemark><name>c</name><Polygon><outerBoundaryIs><LinearRing><coordinates>139,35 140,35 140,36 "
        "139,35</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>"
        "139.2,35.1 139.3,35.1 139.3,35.2 139.2,35.1</coordinates></LinearRing></innerBoundaryIs>"
        "</Polygon></Placemark></Folder></Document>");
    // Has to stay alive until ogrinfo is done, since its destructor removes the folder with the
    // file.
    Read r(text);
    QProcess p;
    ASSERT_TRUE(KivTesting::StartJudge(
        p, QStringLiteral("ogrinfo"),
        {QStringLiteral("-al"), QStringLiteral("-q"), QStringLiteral("-ro"), QStringLiteral("--config"),
         QStringLiteral("OGR_SKIP"), QStringLiteral("KML"), r.dir.filePath(QStringLiteral("doc.kml"))}));
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // ogrinfo heads each feature with OGRFeature(layer), so counting that text counts the
    // features. The bracket is escaped because this is a regular expression.
    const int features = int(out.count(QRegularExpression(QStringLiteral("OGRFeature\\("))));
    const auto all = r.All();
    EXPECT_EQ(int(all.size()), features) << out.toStdString();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(out.contains(QStringLiteral("POINT Z (139.5 35.25 0)")));
    EXPECT_EQ(all[1].coordinates.size(), 3u);
    // The coordinates have no altitude, and both ways of printing that are accepted: without Z, or
    // with Z and zeros.
    EXPECT_TRUE(out.contains(QStringLiteral("LINESTRING (139 35,139.5 35.5,140 35)")) ||
                out.contains(QStringLiteral("LINESTRING Z (139 35 0,139.5 35.5 0,140 35 0)")))
        << out.toStdString();
    // In the printed polygon "),(" stands between two rings, so an outer ring with one hole has it
    // once, equal to the number of holes. The whole output can be searched because no other
    // feature here has more than one part.
    EXPECT_EQ(all[2].innerRings.size(), size_t(out.count(QStringLiteral("),("))));
}
