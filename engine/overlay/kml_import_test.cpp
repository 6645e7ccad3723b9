// The KML import: the project a read document becomes, its drawing
// parameters, layers and records, and its pictures and screen overlays.

#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/kml_reader.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/style/render_params.h"

namespace {

// Declares the gx prefix too, which the LatLonQuad overlay test depends on.
QByteArray Kml(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\" "
           "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">" +
           body + "</kml>";
}

// An 8 by 8 blue image. The palette form has two entries, the second being (10, 20, 30) with alpha
// 0, which the tests expect back as the transparent colour 0x1E140A.
QByteArray Png(bool palette)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    if (palette) {
        image = image.convertToFormat(QImage::Format_Indexed8, {qRgb(0, 0, 255), qRgba(10, 20, 30, 0)});
        // One pixel uses the transparent entry; the others stay blue.
        image.setPixel(0, 0, 1);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes a document and its images to a temporary folder, reads it and keeps the resulting
// project. Members are destroyed in reverse order, so the folder outlives both the reader and the
// project.
struct Import {
    QTemporaryDir dir;
    KmlReader reader;
    std::unique_ptr<QemMgr> project;
    explicit Import(const QByteArray& text, const std::vector<std::pair<QString, QByteArray>>& files = {})
    {
        // The images have to be on disk first, because CreateLayers loads them relative to the
        // document.
        for (const auto& [name, bytes] : files) {
            QDir().mkpath(QFileInfo(dir.filePath(name)).path());
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        QFile f(dir.filePath(QStringLiteral("doc.kml")));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        // Closing flushes the text; otherwise the reader could open a file that is still
        // incomplete.
        f.close();
        // A constructor can't use the ASSERT macros, which return from the function, so a failed
        // read is reported and the test goes on.
        EXPECT_EQ(reader.Open(dir.filePath(QStringLiteral("doc.kml")), nullptr), 1);
        project.reset(reader.CreateLayers());
    }
    // Both helpers accept a missing project, so a failed import shows up as a wrong count or a
    // null layer instead of a crash.
    QemLayer* Layer(int i) const { return project ? project->GetLayerAt(i) : nullptr; }
    int Layers() const { return project ? project->GetLayerCount() : 0; }
};

QString Text(QemDb* db, const QString& field, int32_t record)
{
    return db->GetValueText(db->FindField(field), record, 1);
}

// Style is given without its #, and xy is longitude first. Several tests pass a style that doesn't
// exist to get points with render number 0.
QByteArray Point(const char* name, const char* style, const char* xy)
{
    return QByteArray("<Placemark><name>") + name + "</name><styleUrl>#" + style +
           "</styleUrl><Point><coordinates>" + xy + "</coordinates></Point></Placemark>";
}

// The prefixes a, b and c fix the order of the ids and so the numbers 1, 2 and 3. The map m points
// at a style that isn't there on purpose.
const QByteArray kStyles =
    "<Style id=\"a_line\"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle>"
    "<PolyStyle><color>7f00ff00</color></PolyStyle></Style>"
    "<Style id=\"b_clear\"><LineStyle><color>00ffffff</color></LineStyle><PolyStyle/></Style>"
    "<Style id=\"c_label\"><LabelStyle><color>ff112233</color><scale>2</scale></LabelStyle></Style>"
    "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#nothing</styleUrl></Pair></StyleMap>";

}  // namespace

// With no container and no overlay CreateLayers stops at its first check, before a project is
// made.
TEST(KmlImport, EmptyDocumentMakesNoProject)
{
    Import i(Kml(""));
    EXPECT_EQ(i.project, nullptr);
}

// Follows three styles without icons into the drawing parameters: an opaque line with a
// half-transparent fill, a fully transparent line, and one with a label part alone.
TEST(KmlImport, StylesBecomePensBrushesAndNumbers)
{
    Import i(Kml("<Document><name>海図</name><description>「港」</description>" + kStyles +
                 "<Folder><name>F</name>" + Point("p", "c_label", "139,35") + "</Folder></Document>"));
    ASSERT_NE(i.project, nullptr);
    EXPECT_EQ(i.project->GetTitle(), QStringLiteral("海図"));
    // The corner brackets around the description are gone from the stored key.
    EXPECT_EQ(i.project->GetKeyPair(QStringLiteral("Description")), QStringLiteral("港"));
    ASSERT_EQ(i.project->GetRenderParamsCount(), 1);
    RenderParams* params = i.project->GetRenderParamsAt(0);
    EXPECT_EQ(params->GetTitle(), QStringLiteral("海図"));
    // Styles numbered in id order.
    EXPECT_EQ(i.reader.styles[QStringLiteral("a_line")].importId, 1);
    EXPECT_EQ(i.reader.styles[QStringLiteral("c_label")].importId, 3);
    // Each style without an icon adds one pen, the label style included.
    ASSERT_EQ(params->GetArcPenCount(), 3);
    const ArcPen* line = params->GetArcPen(1, true);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Style, 0x10000);
    EXPECT_EQ(line->Color, 0x0000FFu);  // red, in the low byte as KML's aabbggrr has it
    EXPECT_EQ(line->Alpha, 0xFF);
    // Two pixels at 96 to the inch are about 0.53 mm.
    EXPECT_FLOAT_EQ(line->Width, float(2 * 25.4 / 96));
    // No line alpha: no line, the fill's colour.
    const ArcPen* clear = params->GetArcPen(2, true);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->Style, 5);
    EXPECT_EQ(clear->Color, 0xFFFFFFu);
    const PolBrush* fill = params->GetPolBrush(1, true);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Color, 0x00FF00u);
    // Taken from the first byte of 7f00ff00; being nonzero, it also gives pattern 0 below.
    EXPECT_EQ(fill->Alpha, 0x7F);
    EXPECT_EQ(fill->Pattern, 0);
    EXPECT_EQ(params->GetPolBrush(2, true)->Pattern, 8);  // PolyStyle without colour
    // No icon style: the catch-all pattern serves every number.
    ASSERT_EQ(params->GetPntPatCount(), 1);
    EXPECT_EQ(params->GetPntPatAt(0)->Range0, int32_t(0x80000000u));
}

// One folder mixes points, a line and a polygon with two holes; the second has just a labelled
// point and a line. Together they cover the split into two layers and the case where both kinds
// end up in one.
TEST(KmlImport, ContainersBecomeGeometryAndLabelLayers)
{
    Import i(
        Kml("<Document><name>D</name>" + kStyles + "<Folder><name>F</name><visibility>0</visibility>" +
            Point("plain", "a_line", "139.5,35.25") + Point("labelled", "c_label", "139.6,35.3") +
            Point("mapped", "m", "139.7,35.3") +
            "<Placemark><name>line</name><ExtendedData><Data name=\"depth\"><value>7</value></Data>"
            "</ExtendedData><LineString><coordinates>139,35 140,36</coordinates></LineString></Placemark>"
            "<Placemark><name>poly</name><styleUrl>#a_line</styleUrl><Polygon><outerBoundaryIs><LinearRing>"
            "<coordinates>139,35 140,35 140,36 139,35</coordinates></LinearRing></outerBoundaryIs>"
            "<innerBoundaryIs><LinearRing><coordinates>139.6,35.1 139.7,35.1 139.7,35.2 139.6,35.1"
            "</coordinates></LinearRing></innerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>"
            "139.8,35.1 139.9,35.1 139.9,35.2 139.8,35.1</coordinates></LinearRing></innerBoundaryIs>"
            "</Polygon></Placemark>"
            "<Placemark><Point><coordinates>0,0</coordinates></Point></Placemark>"
            "<Placemark><LookAt><longitude>0</longitude><latitude>0</latitude></LookAt></Placemark>"
            "</Folder><Folder><name>Labels</name>" +
            Point("l1", "c_label", "135.5,35") +
            "<Placemark><LineString><coordinates>135,35 135.2,35.1"
            "</coordinates></LineString></Placemark></Folder></Document>"));
    // F gives a geometry and a label layer, Labels a single one.
    ASSERT_EQ(i.Layers(), 3);
    QemLayer* geometry = i.Layer(0);
    QemLayer* label = i.Layer(1);
    EXPECT_EQ(geometry->GetTitle(), QStringLiteral("F"));
    EXPECT_EQ(geometry->IsVisible(), 0);
    // These are plain, mapped and the unnamed point; labelled went to the other layer.
    EXPECT_EQ(geometry->CountLivePnts(), 3);  // (0, 0) with a coordinate is a point; the bare LookAt is not
    // The line, the outer ring and one arc for each of the two holes.
    EXPECT_EQ(geometry->CountLiveArcs(), 4);
    EXPECT_EQ(geometry->CountLivePols(), 1);  // outer polygons
    // This count takes in the two hole polygons, which CountLivePols leaves out.
    EXPECT_EQ(geometry->GetPolCountEx(), 3);
    EXPECT_EQ(label->CountLivePnts(), 1);
    QemDb* pnts = geometry->GetElmDb(kElmPnt);
    EXPECT_EQ(Text(pnts, QStringLiteral("名前"), 1), QStringLiteral("plain"));
    // Style a_line has number 1, the first in id order.
    EXPECT_EQ(pnts->GetValueInt(pnts->FindField(QStringLiteral("@Render")), 1), 1);
    // A StyleMap naming a style that does not exist: no number, factor 1.
    EXPECT_EQ(Text(pnts, QStringLiteral("名前"), 2), QStringLiteral("mapped"));
    EXPECT_EQ(pnts->GetValueInt(pnts->FindField(QStringLiteral("@Render")), 2), 0);
    EXPECT_DOUBLE_EQ(pnts->GetValueDouble(pnts->FindField(QStringLiteral("@アイコンファクター")), 2), 1.0);
    EXPECT_EQ(pnts->GetKeyPair(QStringLiteral("FieldDesc")), QStringLiteral("説明"));
    QemDbField* desc = pnts->GetField(pnts->FindField(QStringLiteral("説明")));
    EXPECT_NE(desc->renderOption, 0);
    // AddCommonFields creates the name as displayed, and setFlags then turns it off in geometry
    // tables, where NameDisp defaults to 0. The label table below keeps 1.
    EXPECT_EQ(pnts->GetField(pnts->FindField(QStringLiteral("名前")))->DispKeyF, 0);
    QemDb* arcs = geometry->GetElmDb(kElmArc);
    // Extended data becomes a field named after its key. The line is the first placemark to add an
    // arc, hence record 1.
    EXPECT_EQ(Text(arcs, QStringLiteral("depth"), 1), QStringLiteral("7"));
    // The holes have the outer polygon as parent and the hole flag.
    int holes = 0;
    for (int32_t p = 1; p <= 3; ++p) {
        const LayerPol* pol = geometry->GetPol(p);
        ASSERT_NE(pol, nullptr);
        if (pol->Flag & 8) {
            ++holes;
            // The outer polygon is added before its holes and so has number 1.
            EXPECT_EQ(pol->PAR, 1);
        }
    }
    EXPECT_EQ(holes, 2);
    QemDb* labels = label->GetElmDb(kElmPnt);
    // The low 24 bits of ff112233; the alpha byte is dropped.
    EXPECT_EQ(labels->GetValueInt(labels->FindField(QStringLiteral("@Color")), 1), 0x112233);
    EXPECT_EQ(labels->GetField(labels->FindField(QStringLiteral("名前")))->DispKeyF, 1);
    // Only labelled points and a line: one layer, the points appended.
    QemLayer* both = i.Layer(2);
    EXPECT_EQ(both->GetTitle(), QStringLiteral("Labels"));
    EXPECT_EQ(both->CountLivePnts(), 1);
    EXPECT_EQ(both->CountLiveArcs(), 1);
    // Frames widen to whole minutes; an edge on a minute moves out by one.
    FRect frame;
    both->GetExtent(frame);
    // The left edge, 135, is already a whole minute and stays. The right edge, 135.5, is minute
    // 8130 and moves to 8131.
    EXPECT_NEAR(frame.x0, 135.0, 1e-9);
    EXPECT_NEAR(frame.x1, 135.5 + 1.0 / 60, 1e-9);
}

// Runs on both sides of the default folder limit: 100 containers stay separate and 101 share a
// pair.
TEST(KmlImport, ManyFoldersMergeIntoOnePair)
{
    for (const int count : {100, 101}) {
        QByteArray body = "<Document><name>Many</name>";
        for (int f = 0; f < count; ++f)
            body += "<Folder><name>F" + QByteArray::number(f) + "</name>" + Point("p", "x", "139,35") +
                    "</Folder>";
        Import i(Kml(body + "</Document>"));
        if (count == 100) {
            EXPECT_EQ(i.Layers(), 100);
            continue;
        }
        ASSERT_EQ(i.Layers(), 1);  // the merged label layer has no points
        QemLayer* merged = i.Layer(0);
        EXPECT_EQ(merged->GetTitle(), QStringLiteral("Many"));
        EXPECT_EQ(merged->CountLivePnts(), 101);
        QemDb* pnts = merged->GetElmDb(kElmPnt);
        // Containers are taken in document order, so the last record belongs to the last folder.
        // The folder field is what still tells them apart after merging.
        EXPECT_EQ(Text(pnts, QStringLiteral("@Folder"), 101), QStringLiteral("F100"));
        // Set for layers that go through finishPair, which is the path of the merged pair.
        EXPECT_EQ(merged->GetLayerDisp(kElmPnt, 0)->LDShape[3], 1);
    }
}

// All folders have the same region and pixel limit, so the ranges are identical and just the
// number of folders decides whether they share a pair.
TEST(KmlImport, FoldersOfOneRangeShareAPairWhenMerged)
{
    const QByteArray region =
        "<Region><LatLonAltBox><north>36</north><south>35</south><east>140</east>"
        "<west>139</west></LatLonAltBox><Lod><minLodPixels>256</minLodPixels></Lod></Region>";
    for (const int count : {2, 101}) {
        QByteArray body = "<Document><name>R</name>";
        for (int f = 0; f < count; ++f)
            body += "<Folder><name>R" + QByteArray::number(f) + "</name>" + region +
                    Point("p", "x", "139.5,35.5") + "</Folder>";
        Import i(Kml(body + "</Document>"));
        // Each its own pair outside merged mode, one shared pair in it.
        ASSERT_EQ(i.Layers(), count == 2 ? 2 : 1);
        QemLayer* layer = i.Layer(0);
        // A shared range pair is named after the first folder, not after the document.
        EXPECT_EQ(layer->GetTitle(), QStringLiteral("R0"));
        EXPECT_EQ(layer->GetScaleCtrl().Ctrl, 1);
        // 1 degree at 35.5 N over 256 pixels.
        EXPECT_NEAR(layer->GetScaleCtrl().MinDenomi, 1.34e6, 0.01e6);
        EXPECT_EQ(layer->CountLivePnts(), count == 2 ? 1 : 101);
    }
}

// Two points come from one MultiGeometry, while a and b stand alone. Only the first two may join;
// the others have no group value and must not be united with each other.
TEST(KmlImport, MultiGeometryPartsFormOneUnion)
{
    Import i(
        Kml("<Folder><name>U</name><Placemark><MultiGeometry><Point><coordinates>1,1</coordinates></Point>"
            "<Point><coordinates>2,2</coordinates></Point></MultiGeometry></Placemark>" +
            Point("a", "x", "3,3") + Point("b", "x", "4,4") + "</Folder>"));
    ASSERT_EQ(i.Layers(), 1);
    QemLayer* layer = i.Layer(0);
    EXPECT_EQ(layer->CountLiveUnions(kElmPnt), 1);
    std::vector<int32_t> members;
    layer->GetUnionMembers(kElmPnt, 1, members);
    EXPECT_EQ(members.size(), 2u);
}

// Two styles share a good local icon and two share a web icon that can't be decoded. Built without
// Import, because the fetcher must be set before the document is opened.
TEST(KmlImport, IconsBecomePatternsOncePerHrefAndScale)
{
    int fetched = 0;
    QTemporaryDir dir;
    KmlReader reader;
    // The fetch itself succeeds with bytes that are no image, so the failure comes from decoding.
    // The counter shows how often the address was asked for.
    reader.SetFetcher([&](const QString&, const QString&, const QString&, QByteArray& out) {
        ++fetched;
        out = "not an image";
        return true;
    });
    QFile f(dir.filePath(QStringLiteral("doc.kml")));
    f.open(QIODevice::WriteOnly);
    f.write(
        Kml("<Document><Style id=\"i1\"><IconStyle><Icon><href>icons/a.png</href></Icon></IconStyle></Style>"
            "<Style id=\"i2\"><IconStyle><Icon><href>icons/a.png</href></Icon></IconStyle></Style>"
            "<Style id=\"i3\"><IconStyle><Icon><href>https://h/bad.png</href></Icon></IconStyle></Style>"
            "<Style id=\"i4\"><IconStyle><Icon><href>https://h/bad.png</href></Icon></IconStyle></Style>"
            "<Folder>" +
            Point("p", "i2", "1,2") + "</Folder></Document>"));
    f.close();
    QDir().mkpath(dir.filePath(QStringLiteral("icons")));
    QFile icon(dir.filePath(QStringLiteral("icons/a.png")));
    icon.open(QIODevice::WriteOnly);
    icon.write(Png(true));
    icon.close();
    ASSERT_EQ(reader.Open(dir.filePath(QStringLiteral("doc.kml")), nullptr), 1);
    std::unique_ptr<QemMgr> project(reader.CreateLayers());
    ASSERT_NE(project, nullptr);
    RenderParams* params = project->GetRenderParamsAt(0);
    // One pattern for the icon (the second style takes the first's number),
    // one default copy for each failing style, the failing href fetched once.
    EXPECT_EQ(params->GetPntPatCount(), 3);
    EXPECT_EQ(reader.styles[QStringLiteral("i2")].importId, 1);
    // The second style finds the href among the failed ones and doesn't load it again.
    EXPECT_EQ(fetched, 1);
    const PntPat* pat = params->GetPntPat(1, true);
    ASSERT_NE(pat, nullptr);
    EXPECT_EQ(pat->tpMode, 1);
    EXPECT_EQ(pat->ColorTP, 0x1E140Au);  // the palette's transparent entry
    EXPECT_DOUBLE_EQ(pat->Spot.x, 4);
    EXPECT_EQ(params->GetKeyPair(QStringLiteral("SYMURL1")), reader.styles[QStringLiteral("i1")].iconHref);
    // A different scale misses the cache, so the icon is added anew under the number passed in.
    // The cache then holds two entries; failed icons leave none.
    EXPECT_EQ(reader.GetIconPattern(reader.styles[QStringLiteral("i1")].iconHref, 1.1, *params, 9), 9);
    EXPECT_EQ(reader.iconPatterns.size(), 2u);
}

// Five overlays in two folders: rotated, web, four-cornered, one with a missing image, and one
// that is hidden through its folder.
TEST(KmlImport, GroundOverlaysBecomePictures)
{
    Import i(
        Kml("<Folder><name>G</name>"
            "<GroundOverlay><name>local</name><Icon><href>img/g.png</href></Icon><drawOrder>2</drawOrder>"
            "<LatLonBox><north>36</north><south>35</south><east>140</east><west>139</west>"
            "<rotation>90</rotation></LatLonBox></GroundOverlay>"
            "<GroundOverlay><Icon><href>https://tiles.example/a/b.png</href></Icon><visibility>0</visibility>"
            "<LatLonBox><north>36</north><south>35</south><east>140</east><west>139</west></LatLonBox>"
            "</GroundOverlay>"
            "<GroundOverlay><name>quad</name><Icon><href>img/g.png</href></Icon><gx:LatLonQuad><coordinates>"
            "139,35 140,35.1 140.2,36 139.1,36.2</coordinates></gx:LatLonQuad></GroundOverlay>"
            "<GroundOverlay><name>missing</name><Icon><href>img/none.png</href></Icon></GroundOverlay>"
            "</Folder>"
            "<Folder><visibility>0</visibility><GroundOverlay><Icon><href>img/g.png</href></Icon>"
            "</GroundOverlay></Folder>"),
        {{QStringLiteral("img/g.png"), Png(false)}});
    ASSERT_NE(i.project, nullptr);
    // The overlay whose file doesn't exist makes no picture, so the hidden one moves up to index
    // 3.
    ASSERT_EQ(i.project->GetPictureCount(), 4);
    QemPicture* local = i.project->GetPicture(0, 1);
    EXPECT_EQ(local->GetTitle(), QStringLiteral("local"));
    EXPECT_EQ(local->GetDrawOrder(), 2);
    // A rotation of 90 clears the flag; the web overlay without rotation has it set.
    EXPECT_EQ(local->GetNoGdiPlus(), 0);
    EXPECT_NE(local->GetObject(), nullptr);
    _FPOINT corners[4];
    local->GetQuad(corners);
    // A quarter turn of the square about its centre.
    EXPECT_NEAR((corners[0].x + corners[2].x) / 2, 139.5, 1e-2);
    EXPECT_GT(std::abs(corners[0].x - 139.0), 0.1);
    // No fetcher is set here. The picture exists all the same, because a web image is kept as an
    // address and not loaded.
    QemPicture* web = i.project->GetPicture(1, 1);
    EXPECT_EQ(web->GetMemFixMode(), 1);
    EXPECT_EQ(web->GetPathName(), QStringLiteral("https://tiles.example/a/b.png"));
    EXPECT_EQ(web->GetTitle(), QStringLiteral("G"));  // the container's name when it has none
    EXPECT_EQ(web->GetNoGdiPlus(), 1);
    QemPicture* quad = i.project->GetPicture(2, 1);
    EXPECT_EQ(quad->Rec().CornersFixed, 1);
    // The corners' bounding box was written back to the reader's overlay: 140.2 is the largest
    // longitude and 36.2 the largest latitude.
    EXPECT_DOUBLE_EQ(i.reader.groundOverlays[2].region.x1, 140.2);
    EXPECT_DOUBLE_EQ(i.reader.groundOverlays[2].region.y1, 36.2);
    QemPicture* hidden = i.project->GetPicture(3, 1);
    // The 0 comes from the folder; the overlay has no visibility of its own.
    EXPECT_EQ(hidden->GetStatus(), 0);
    EXPECT_FALSE(hidden->IsVisible());
    // Neither the overlay nor its folder has a name, so the last part of the href is used.
    EXPECT_EQ(hidden->GetTitle(), QStringLiteral("g.png"));
    EXPECT_EQ(local->GetStatus(), 1);
    FRect box;
    EXPECT_EQ(i.reader.GetGroundOverlay(1, box), QStringLiteral("https://tiles.example/a/b.png"));
    EXPECT_DOUBLE_EQ(box.x0, 139);
    EXPECT_EQ(i.reader.GetGroundOverlayName(0), QStringLiteral("local"));
    // An index past the end gives an empty string.
    EXPECT_TRUE(i.reader.GetGroundOverlay(9, box).isEmpty());
    // The reader still lists all five, including the one that made no picture.
    EXPECT_EQ(i.reader.GetGroundOverlayCount(), 5);
}

// One overlay has its image and one doesn't; the second is dropped while the first keeps its
// position, units and transparent colour.
TEST(KmlImport, ScreenOverlaysWithTheirImages)
{
    Import i(Kml("<Document><ScreenOverlay><name>logo</name><Icon><href>logo.png</href></Icon>"
                 "<overlayXY x=\"0\" y=\"1\" xunits=\"fraction\" yunits=\"fraction\"/>"
                 "<screenXY x=\"10\" y=\"20\" xunits=\"pixels\" yunits=\"insetPixels\"/>"
                 "<size x=\"-1\" y=\"-1\" xunits=\"pixels\" yunits=\"pixels\"/></ScreenOverlay>"
                 "<ScreenOverlay><name>gone</name><Icon><href>none.png</href></Icon></ScreenOverlay>"
                 "</Document>"),
             {{QStringLiteral("logo.png"), Png(true)}});
    ASSERT_NE(i.project, nullptr);
    const auto list = GetProjectScreenOverlays(i.project.get());
    ASSERT_EQ(list.size(), 1u);
    const QemScreenOverlay* o = list[0];
    EXPECT_EQ(o->GetName(), QStringLiteral("logo"));
    EXPECT_EQ(o->GetVisible(), 1);
    EXPECT_DOUBLE_EQ(o->overlayY, 1);
    EXPECT_DOUBLE_EQ(o->screenX, 10);
    // The code for insetPixels.
    EXPECT_EQ(o->screenYUnits, 2);
    // Screen overlays keep the key with bit 31 set, whereas a picture gets just the colour.
    EXPECT_EQ(o->colorKey, int32_t(0x80000000u | 0x1E140Au));
    EXPECT_FALSE(o->GetImage().isEmpty());
}
