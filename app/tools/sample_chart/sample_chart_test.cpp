/*
 * Builds the sample chart from the source folder and holds it to one set of expectations twice: as
 * objects in memory and as files written and loaded again. The fixture parses the source for each
 * test, and many expected counts and coordinates are taken from that source, while selected texts
 * are written out to pin the wording. CheckMainProject carries the expectations common to both
 * forms; the tests that call it add what concerns only building or only loading. The land outlines
 * also go to an external Python script for judgement, and an unreadable source must leave no
 * output folder behind.
 */
#include "app/tools/sample_chart/sample_chart.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "app/tools/testing/sample_land.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/palette_window.h"
#include "engine/style/render_params.h"
#include "platform/core/testing/judges.h"

namespace {

using namespace SampleChartNames;

class SampleChartTest : public ::testing::Test {
protected:
    // Registered once for the suite, before the first SetUp, because making and loading the
    // engine's objects depends on class creation by name.
    static void SetUpTestSuite() { InstallSampleChartServices(); }
    void SetUp() override
    {
        QString error;
        // A fatal failure here makes gtest skip the test body, so the tests can use source_
        // without checking it again.
        ASSERT_TRUE(ReadSampleSource(QStringLiteral(KIV_SAMPLE_SOURCE), source_, &error))
            << error.toStdString();
    }
    SampleSource source_;
};

QStringList LayerTitles(QemMgr& project)
{
    // Titles keep the project's layer order, so comparing the list checks the order as well as the
    // presence of the layers.
    QStringList titles;
    for (int i = 0; i < project.GetLayerCount(); ++i) titles << project.GetLayerAt(i)->GetTitle();
    return titles;
}

// Metres between two longitude/latitude points through the layer's UTM
// conversion and back: the projection round trip of the check.
double RoundTripMetres(QemLayer& layer, const _FPOINT& source, const _FPOINT& stored)
{
    // The distance is taken in the UTM plane, which gives metres directly. Converting the stored
    // point back tests the inverse as well: 1e-9 degree of latitude is about 0.1 mm. These are
    // EXPECTs because gtest's ASSERT cannot be used in a function that returns a value.
    _FPOINT utmSource, utmStored, back;
    EXPECT_TRUE(layer.DataToUtm(source, utmSource));
    EXPECT_TRUE(layer.DataToUtm(stored, utmStored));
    EXPECT_TRUE(layer.UtmToData(utmStored, back));
    EXPECT_NEAR(back.x, stored.x, 1e-9);
    EXPECT_NEAR(back.y, stored.y, 1e-9);
    return std::hypot(utmSource.x - utmStored.x, utmSource.y - utmStored.y);
}

// The checks on a chart project, whether just built or read back.
void CheckMainProject(QemMgr& project, const SampleSource& source)
{
    // A layer added, dropped or moved in the builder has to be changed here too. A failed ASSERT
    // in this helper ends only the helper; the calling test carries on after the call.
    EXPECT_EQ(LayerTitles(project), (QStringList{kSea, kLand, kShore, kIndex, kPlaces, kLights, kTidalStream,
                                                 kTide, kDepthAreas, kAids, kAis}));
    EXPECT_EQ(project.GetKeyPair(QStringLiteral("SVer")), QStringLiteral("1"));
    EXPECT_EQ(project.GetKeyPairInt(QStringLiteral("灯台明弧"), 0), 1);
    EXPECT_EQ(project.GetKeyPair(QStringLiteral("CREDIT0")), SampleCredits()[0]);
    // The comparison with SampleCredits() would follow a change of the text, so the warning's
    // wording is pinned separately.
    EXPECT_TRUE(project.GetKeyPair(QStringLiteral("CREDIT0")).contains(QLatin1String("NOT FOR NAVIGATION")));
    EXPECT_NE(project.FindRenderParamsByTitle(kParams), nullptr);

    QemLayer* land = project.FindLayerByTitle(kLand);
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->GetKeyPair(QStringLiteral("CREDIT1")), SampleCredits()[1]);
    int32_t polygons = 0;
    // Element numbers start at 1 and the first null ends the walk. Elements whose Status is not 1
    // are passed over without ending it.
    for (int32_t i = 1; land->GetPol(i); ++i) polygons += land->GetPol(i)->Status == 1;
    EXPECT_EQ(polygons, static_cast<int32_t>(source.land.size()));
    EXPECT_EQ(land->GetElmDb(kElmPol)->GetCount(0), polygons);
    // A coastline vertex lands where GSHHG put it: the middle vertex of
    // each of the first polygons.
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<_FPOINT>& ring = source.land[k].rings[0];
        // Expects arc k + 1 to be the first ring of land k: land[2] is looked for at arc 3.
        // Storing another ring's arc among these first three would shift the numbers and fail the
        // check.
        const LayerArc* arc = land->GetArc(static_cast<int32_t>(k) + 1);
        ASSERT_NE(arc, nullptr);
        ASSERT_EQ(arc->Count, static_cast<int32_t>(ring.size()));
        const size_t m = ring.size() / 2;
        // The millimetre allows for the projection's arithmetic only. The stored coordinates
        // themselves must equal the source exactly, as the next two comparisons demand, so the
        // layer may not round or rescale them.
        EXPECT_LT(RoundTripMetres(*land, ring[m], arc->AP[m]), 0.001);
        EXPECT_EQ(arc->AP[m].x, ring[m].x);
        EXPECT_EQ(arc->AP[m].y, ring[m].y);
    }

    QemLayer* shore = project.FindLayerByTitle(kShore);
    ASSERT_NE(shore, nullptr);
    size_t runs = 0;
    // A ring does not stand for one arc: the number of runs depends on the ring and the area, so
    // the expected count is summed from ShorelineRuns instead of taken from the number of lands.
    for (const SampleLand& l : source.land) runs += ShorelineRuns(l.rings[0], source.area).size();
    int32_t arcs = 0;
    for (int32_t i = 1; shore->GetArc(i); ++i) arcs += shore->GetArc(i)->Status == 1;
    EXPECT_EQ(arcs, static_cast<int32_t>(runs));

    QemLayer* lights = project.FindLayerByTitle(kLights);
    ASSERT_NE(lights, nullptr);
    QemDb* db = lights->GetElmDb(kElmPnt);
    // The count is fixed, so a lighthouse added to the source needs a change here. The position
    // check further down also relies on it: point 5 is lights[4].
    ASSERT_EQ(db->GetCount(0), 5);
    const int32_t name = db->FindField(QStringLiteral("名称"));
    const int32_t character = db->FindField(QStringLiteral("灯質"));
    const int32_t range = db->FindField(QStringLiteral("光達距離"));
    const int32_t sector = db->FindField(QStringLiteral("明弧/分弧"));
    // One missing field is enough to fail: indexes of 3, 4, -1 and 6 give a minimum of -1.
    ASSERT_GE(std::min({name, character, range, sector}), 0);
    EXPECT_EQ(db->GetValueText(name, 2, 1), QStringLiteral("剱埼灯台"));
    EXPECT_EQ(db->GetValueText(character, 2, 1), QStringLiteral("複合群閃白緑互光 毎30秒に白2閃光と緑1閃光"));
    EXPECT_EQ(db->GetValueDouble(range, 2), 18.0);
    // Compared as text because the leading zeros belong to the value. Record 1 shows the other
    // case, a light whose sector field stays empty.
    EXPECT_EQ(db->GetValueText(sector, 2, 1), QStringLiteral("00207075"));
    EXPECT_EQ(db->GetValueText(sector, 1, 1), QString());
    // The codes' texts and the range's unit come with the data, as the
    // inquiry shows them; the painters still read the codes.
    auto shown = [db](const char16_t* field, int32_t record) {
        // Zero-filled so that fromUtf16 finds a terminator even if nothing is written. The 256
        // passed in the call has to stay equal to the array's length.
        char16_t text[256] = {};
        db->GetValueTextMulti(db->FindField(QString::fromUtf16(field)), record, text, 256, 1, u" ");
        return QString::fromUtf16(text);
    };
    EXPECT_EQ(shown(u"灯色", 1), QStringLiteral("白"));
    EXPECT_EQ(shown(u"形状分類", 1), QStringLiteral("灯台"));
    EXPECT_EQ(shown(u"光達距離", 1).trimmed(), QStringLiteral("19.0 海里"));
    // The same field and record that read 白 through the lambda: the stored value is still the
    // number 0.
    EXPECT_EQ(db->GetValueInt(db->FindField(QStringLiteral("灯色")), 1), 0);
    EXPECT_EQ(lights->GetPnt(5)->P.x, source.lights[4].lon);
    EXPECT_EQ(lights->GetPnt(5)->P.y, source.lights[4].lat);

    // What the navigation checks read: every land polygon coded as land,
    // every lighthouse an aid; and the AIS layer, whose targets show.
    QemLayer* depth = project.FindLayerByTitle(kDepthAreas);
    ASSERT_NE(depth, nullptr);
    QemDb* depthDb = depth->GetElmDb(kElmPol);
    const int32_t depthClass = depthDb->FindField(kDepthClassField);
    ASSERT_GE(depthClass, 0);
    // A land with another class code is not counted, so a single miscoded one leaves the sum one
    // short.
    int32_t coded = 0;
    for (int32_t i = 1; depth->GetPol(i); ++i)
        coded += depth->GetPol(i)->Status == 1 && depthDb->GetValueInt(depthClass, i) == kLandCode;
    EXPECT_EQ(coded, static_cast<int32_t>(source.land.size()));
    QemLayer* aids = project.FindLayerByTitle(kAids);
    ASSERT_NE(aids, nullptr);
    ASSERT_EQ(aids->GetElmDb(kElmPnt)->GetCount(0), static_cast<int32_t>(source.lights.size()));
    // Point k + 1 must be light k at exactly its source position. The navigation test recognises
    // the lighthouse among the hazard points by these coordinates, to within 1e-9 degree.
    for (size_t k = 0; k < source.lights.size(); ++k) {
        EXPECT_EQ(aids->GetPnt(static_cast<int32_t>(k) + 1)->P.x, source.lights[k].lon);
        EXPECT_EQ(aids->GetPnt(static_cast<int32_t>(k) + 1)->P.y, source.lights[k].lat);
    }
    QemLayer* ais = project.FindLayerByTitle(kAis);
    ASSERT_NE(ais, nullptr);
    EXPECT_EQ(ais->GetLayerDisp(kElmPnt, 1)->LDShape[5], 1);
    RenderParams* aisParams = project.FindRenderParamsByTitle(kAisParams);
    ASSERT_NE(aisParams, nullptr);
    // With true the number is looked up as an ID, with false as a position in the table. One
    // pattern has to answer for the codes 0 to 255, so these samples from the range must each find
    // it.
    for (int type : {0, 37, 70, 99}) EXPECT_NE(aisParams->GetPntPat(type, true), nullptr) << type;

    QemLayer* places = project.FindLayerByTitle(kPlaces);
    ASSERT_NE(places, nullptr);
    QemDb* placeDb = places->GetElmDb(kElmPnt);
    EXPECT_EQ(placeDb->GetCount(0), static_cast<int32_t>(source.places.size()));
    // Places are labelled by their names; lights by the light label field
    // that the information levels switch, which gives the name over the
    // characteristic and range.
    EXPECT_EQ(placeDb->GetField(placeDb->FindField(QStringLiteral("名称")))->DispKeyF, 1);
    const int32_t label = db->FindField(QStringLiteral("灯略記"));
    ASSERT_GE(label, 0);
    EXPECT_EQ(db->GetField(label)->DispKeyB, 1);
    // The name field's own label stays off, since the calculated label already begins with the
    // name.
    EXPECT_EQ(db->GetField(name)->DispKeyB, 0);
    // The label is calculated from the name, characteristic and range.
    EXPECT_TRUE(db->IsFieldCalculated(label));
    // Traced for record 2: the name, a line break, the characteristic, a space, then the range
    // 18.0 written as 18M.
    EXPECT_EQ(db->GetValueText(label, 2, 1),
              QStringLiteral("剱埼灯台\r\n複合群閃白緑互光 毎30秒に白2閃光と緑1閃光 18M"));
    EXPECT_EQ(placeDb->GetValueText(placeDb->FindField(QStringLiteral("名称")), 1, 1),
              QStringLiteral("東京湾"));
    ASSERT_NE(project.FindLayerByTitle(kIndex), nullptr);
    EXPECT_EQ(project.FindLayerByTitle(kIndex)->GetKeyPair(QStringLiteral("SVer")), QStringLiteral("1"));
    for (const QString& title : {kTidalStream, kTide}) {
        // The station layers are built without points because the start-up load fills them from
        // the tide tables. A live point here would mean that a station had been stored in the
        // chart file.
        QemLayer* stations = project.FindLayerByTitle(title);
        ASSERT_NE(stations, nullptr) << title.toStdString();
        EXPECT_FALSE(stations->HasLivePnts());
    }
    // The legend: above everything, only at small scales, on open water,
    // listing what the chart draws and nothing that draws nothing.
    ASSERT_EQ(project.GetPictureCount(), 1);
    QemPicture* legend = project.GetPicture(0, 1);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->GetPictureType(), QemPicture::kPalette);
    EXPECT_EQ(legend->GetLevel(), 3);
    EXPECT_NE(legend->GetStatus(), 0);
    EXPECT_EQ(legend->ScaleDisp.Ctrl, 1);
    // Largest scale means smallest denominator, so the two names cross over: the legend's limits
    // are 1:300,000 as the minimum and 1:3,000,000 as the maximum.
    EXPECT_FLOAT_EQ(legend->ScaleDisp.MinDenomi, kLegendLargestScale);
    EXPECT_FLOAT_EQ(legend->ScaleDisp.MaxDenomi, kLegendSmallestScale);
    RenderParams* params = legend->GetPalette();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->GetTitle(), kLegendTitle);
    QStringList captions;
    for (int i = 0; i < int(params->GetPaletteList().size()); ++i) {
        const PaletteEntry style = params->GetIdListStyle(i);
        // Takes the caption of whichever style the entry has, trying pen, brush and pattern in
        // turn. An entry with none of them adds an empty caption and so fails the list comparison
        // below.
        const char16_t* caption = style.pen       ? style.pen->Pen.Caption
                                  : style.brush   ? style.brush->Brush.Caption
                                  : style.pattern ? style.pattern->Pattern.Caption
                                                  : u"";
        captions << QString::fromUtf16(caption);
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("海岸線"), QStringLiteral("陸地"), QStringLiteral("海域"),
                                     QStringLiteral("灯台")}));
    PaletteWindow window;
    ASSERT_TRUE(params->GetPaletteWindow(window));
    EXPECT_EQ(window.Title, 1);
    EXPECT_EQ(window.Range, 0);
    // The user marks' symbols: the table titled like the chart's quick-shape
    // container, every pattern a named vector symbol, the man-overboard
    // mark's among them.
    ASSERT_NE(project.GetQShape(), nullptr);
    EXPECT_EQ(project.GetQShape()->GetTitle(), kMarkSymbols);
    // Looked up by the container's own title, not by the constant, so the link between the
    // container and its symbol table is what gets tested.
    RenderParams* marks = project.FindRenderParamsByTitle(project.GetQShape()->GetTitle());
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->GetKeyPair(QStringLiteral("CREDIT0")), SampleCredits()[0]);
    // Nine are the symbols with IDs 1 to 8 and the man-overboard mark. More may be added, but the
    // first in the table must stay kMarkAnchorage, the symbol of a new mark.
    ASSERT_GE(marks->GetPntPatCount(), 9);
    EXPECT_EQ(marks->GetPntPat(0, false)->Range0, kMarkAnchorage);
    for (int i = 0; i < marks->GetPntPatCount(); ++i) {
        const PntPat* pattern = marks->GetPntPat(i, false);
        ASSERT_NE(pattern, nullptr);
        EXPECT_TRUE(pattern->PatternData.IsSymbol()) << i;
        EXPECT_FALSE(pattern->CaptionText().isEmpty()) << i;
    }
    // The ID 24 leaves a gap after 8, so this symbol is fetched by ID; by position, 24 would ask
    // for the table's 25th pattern.
    ASSERT_NE(marks->GetPntPat(kMarkMob, true), nullptr);
    EXPECT_EQ(marks->GetPntPat(kMarkMob, true)->CaptionText(), QStringLiteral("MOB (落水者)"));
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            // A grid of 9 by 9 points with the corners and edges included, 0.04 degree apart in
            // longitude and about 0.019 in latitude. Moving the legend or changing the land data
            // can bring one of them ashore.
            const double x = kLegendWest + (kLegendEast - kLegendWest) * i / 8;
            const double y = kLegendSouth + (kLegendNorth - kLegendSouth) * j / 8;
            EXPECT_FALSE(OnLand(source.land, x, y)) << x << " " << y;
        }
}

TEST_F(SampleChartTest, MainProjectHoldsTheSource)
{
    QString error;
    // The version given here is the SVer that CheckMainProject expects, so the two have to change
    // together.
    std::unique_ptr<QemMgr> project = BuildSampleMainProject(source_, QStringLiteral("1"), &error);
    ASSERT_TRUE(project) << error.toStdString();
    CheckMainProject(*project, source_);
    // Every element kind draws with the chart's parameters through its
    // render key field.
    QemLayer* land = project->FindLayerByTitle(kLand);
    EXPECT_EQ(*land->GetRenderTitle(kElmPol), kParams);
    QemDb* polDb = land->GetElmDb(kElmPol);
    // The layer names its parameter set by title, and this field gives each polygon's brush ID
    // within that set. Brush and pattern IDs are separate: kBrushLand and kPatternLight are both
    // 1.
    EXPECT_EQ(polDb->GetField(polDb->FindField(QStringLiteral("塗り")))->RenderKey, 1);
    RenderParams* params = project->FindRenderParamsByTitle(kParams);
    ASSERT_NE(params->GetPolBrush(kBrushLand, true), nullptr);
    ASSERT_NE(params->GetPntPat(kPatternLight, true), nullptr);
    EXPECT_TRUE(params->GetPntPat(kPatternLight, true)->PatternData.IsSymbol());
}

// GEOS (python3-shapely) judges the land polygons as the layer holds them.
TEST_F(SampleChartTest, LandPolygonsAreValidAndKeepTheSourceArea)
{
    // Without shapely the test stops here as failed instead of passing with the geometry unjudged.
    ASSERT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("shapely")}));
    QString error;
    std::unique_ptr<QemMgr> project = BuildSampleMainProject(source_, QStringLiteral("1"), &error);
    ASSERT_TRUE(project) << error.toStdString();
    QemLayer* land = project->FindLayerByTitle(kLand);
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("built.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    int n = 0;
    for (int32_t i = 1; land->GetPol(i); ++i) {
        std::vector<_FPOINT> points;
        ASSERT_GT(land->GetPolOutlineVec(i, points, 0), 0);
        out.write(QStringLiteral("> P %1\n").arg(++n).toUtf8());
        // Seventeen significant digits are enough to restore a double exactly, so the script
        // judges the very coordinates the layer holds.
        for (const _FPOINT& p : points)
            out.write(QStringLiteral("%1 %2\n").arg(p.x, 0, 'g', 17).arg(p.y, 0, 'g', 17).toUtf8());
    }
    // Closing flushes the buffered text. The script opens the file by name and could otherwise
    // find its end missing.
    out.close();
    QProcess check;
    KivTesting::StartJudge(
        check, KivTesting::PythonJudge(),
        {QDir(QStringLiteral(KIV_SAMPLE_SOURCE)).filePath(QStringLiteral("check_land.py")),
         QDir(QStringLiteral(KIV_SAMPLE_SOURCE)).filePath(QStringLiteral("gshhg_land.txt")), out.fileName()});
    // The exit code and the full output are there only once the process has ended. Both output
    // streams go into the report, so a Python error shows up in the failure message.
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString report = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    EXPECT_EQ(check.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("invalid 0"))) << report.toStdString();
}

TEST_F(SampleChartTest, IndexProjectAndSeabedParameters)
{
    QString error;
    std::unique_ptr<QemMgr> index = BuildSampleIndexProject(source_, &error);
    ASSERT_TRUE(index) << error.toStdString();
    // The index map does without the shoreline, names and lights of the main chart. Its current
    // layer must be the land, as the loading test also requires of the main project.
    EXPECT_EQ(LayerTitles(*index), (QStringList{kSea, kLand, kIndex}));
    ASSERT_NE(index->GetCurLayer(), nullptr);
    EXPECT_EQ(index->GetCurLayer()->GetTitle(), kLand);
    EXPECT_EQ(index->GetKeyPair(QStringLiteral("CREDIT0")), SampleCredits()[0]);
    std::unique_ptr<RenderParams> seabed = BuildSampleSeabedParams();
    EXPECT_EQ(seabed->GetTitle(), kSeabedParams);
    EXPECT_EQ(seabed->GetKeyPair(QStringLiteral("CREDIT0")), SampleCredits()[0]);
}

TEST_F(SampleChartTest, UnreadableSourceWritesNothing)
{
    QTemporaryDir dir;
    QString error;
    // The folder "none" is not created, so reading the source fails. The result must be 0 with a
    // message naming the file that could not be read, and the failure has to come before the
    // output folder is made.
    EXPECT_EQ(WriteSampleChart(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("out")),
                               QStringLiteral("KivSampl"), &error),
              0);
    EXPECT_TRUE(error.contains(QLatin1String("gshhg_land.txt"))) << error.toStdString();
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("out"))).exists());
}

}  // namespace

namespace {

const QString kPassword = QStringLiteral("KivSampl");

// The folder as the start-up load reads it: the chart project with the
// data-set password, the index map without, then the seabed parameters.
TEST_F(SampleChartTest, FolderLoadsAsAtStartUp)
{
    QTemporaryDir dir;
    QString error;
    // The temporary folder already exists, so this writes into an existing folder, whereas the
    // unreadable-source test names one that is still to be created.
    ASSERT_EQ(WriteSampleChart(QStringLiteral(KIV_SAMPLE_SOURCE), dir.path(), kPassword, &error), 1)
        << error.toStdString();
    int code = 0;
    {
        // The refused load shows that the password matters to the chart file. It has a project of
        // its own, so nothing it leaves behind can reach the good load below.
        QemMgr wrong(1);
        const QString other = QStringLiteral("Other123");
        wrong.SetPassword(&other, 0);
        EXPECT_FALSE(wrong.Load(dir.filePath(kMainFile), &code, nullptr));
    }
    QemMgr project(1);
    // The password has to be set before Load, which needs it to read the file.
    project.SetPassword(&kPassword, 0);
    ASSERT_TRUE(project.Load(dir.filePath(kMainFile), &code, nullptr)) << code;
    CheckMainProject(project, source_);
    // Which layer is current must survive saving and loading.
    ASSERT_NE(project.GetCurLayer(), nullptr);
    EXPECT_EQ(project.GetCurLayer()->GetTitle(), kLand);

    QemMgr index(1);
    ASSERT_TRUE(index.Load(dir.filePath(kIndexFile), &code, nullptr)) << code;
    EXPECT_EQ(LayerTitles(index), (QStringList{kSea, kLand, kIndex}));

    RenderParams seabed;
    ASSERT_TRUE(seabed.Load(dir.filePath(kSeabedFile), &code, nullptr)) << code;
    EXPECT_EQ(seabed.GetTitle(), kSeabedParams);
    EXPECT_EQ(seabed.GetKeyPair(QStringLiteral("CREDIT0")), SampleCredits()[0]);
}

}  // namespace
