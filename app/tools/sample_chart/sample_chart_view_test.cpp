// The sample chart as the program shows it: the data folder written by the
// builder, read by the start-up load and painted by the map view. Places
// are found through the view's transform, and whether each lies at sea or
// on land is decided from the source polygons, not from the picture.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include "app/nav/compass_bar.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/system_data.h"
#include "app/shell/testing/shell_sandbox.h"
#include "app/tools/attr_inq_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/sample_chart/sample_settings.h"
#include "app/tools/sample_chart/sample_tides.h"
#include "app/tools/testing/program_resources.h"
#include "app/tools/testing/sample_land.h"
#include "app/tools/testing/symbol_ink.h"
#include "engine/paint/text_painter.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

using namespace SampleChartNames;

const QString kPassword = QStringLiteral("KivSampl");
constexpr int kWidth = 800, kHeight = 600;

QRgb Rgb(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

class SampleChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSampleChartServices();
        // The program reads the sample's screen overlay (its notice) and
        // draws it over every paint; so do these paints, whichever tests
        // ran before them in the process.
        InstallEngineOverlayServices();
        QString error;
        ASSERT_TRUE(ReadSampleSource(QStringLiteral(KIV_SAMPLE_SOURCE), source_, &error))
            << error.toStdString();
        folder_ = sandbox_.Root() + QStringLiteral("charts/");
        ASSERT_EQ(WriteSampleChart(QStringLiteral(KIV_SAMPLE_SOURCE), folder_, kPassword, &error), 1)
            << error.toStdString();
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), folder_);
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), kPassword);
        view_.resize(kWidth, kHeight);
        view_.SetDocument(&doc_);
        doc_.SetView(&view_);
        host_.message = [this](const QString& text, unsigned) { messages_ << text; };
        host_.openDocument = [this]() -> CKiv2Doc* { return &doc_; };
        host_.quit = [this] { ++quits_; };
        host_.setIndexProject = [this](std::unique_ptr<QemMgr> p) { index_ = std::move(p); };
        host_.setVersionText = [](const QString&) {};
        host_.postCommand = [](unsigned) {};
    }
    void TearDown() override
    {
        view_.SetDocument(nullptr);
        CKiv2View::SetStartupHold(0);
    }
    // The view centred at (lon, lat) showing `width` degrees across, painted.
    QImage Paint(double lon, double lat, double width)
    {
        view_.SetClientRect(FRect(0, 0, kWidth - 1, kHeight - 1), 0, 0);
        ViewPos pos;
        pos.Set(lon, lat, width, width * kHeight / kWidth);
        view_.SetViewPos(pos, 0);
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
        view_.RenderToDC(dc.get(), &doc_, kWidth, kHeight, 0, 0);
        return image;
    }
    QPoint At(double lon, double lat)
    {
        _FPOINT device;
        EXPECT_TRUE(view_.WorldToDevice(_FPOINT(lon, lat, 0), device));
        return QPoint(int(std::floor(device.x)), int(std::floor(device.y)));
    }

    ShellSandbox sandbox_;
    SampleSource source_;
    QString folder_;
    CKiv2Doc doc_;
    CKiv2View view_;
    SystemDataHost host_;
    AreaTable areas_;
    QStringList messages_;
    int quits_ = 0;
    std::unique_ptr<QemMgr> index_;
};

TEST_F(SampleChartViewTest, StartUpLoadPaintsSeaLandAndShoreline)
{
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(quits_, 0);
    ASSERT_TRUE(doc_.IsReady());
    const QImage image = Paint(139.6, 35.3, 1.2);

    const QRgb sea = Rgb(kSeaColour), land = Rgb(kLandColour), shore = Rgb(0x00202020);
    struct Place {
        const char* name;
        double lon, lat;
        bool land;
    } places[] = {
        {"Tokyo Bay", 139.85, 35.45, false},    {"Sagami Bay", 139.35, 35.15, false},
        {"Tama hills", 139.40, 35.60, true},    {"Boso peninsula", 140.10, 35.30, true},
        {"Izu peninsula", 139.05, 35.00, true},
    };
    for (const Place& p : places) {
        ASSERT_EQ(OnLand(source_.land, p.lon, p.lat), p.land) << p.name << ": the source disagrees";
        const QPoint d = At(p.lon, p.lat);
        ASSERT_TRUE(image.rect().contains(d)) << p.name;
        EXPECT_EQ(image.pixel(d) & 0xFFFFFF, (p.land ? land : sea) & 0xFFFFFF) << p.name;
    }

    // The shoreline pen at coast vertices inside the view: a dark pixel
    // within two pixels of each.
    const std::vector<_FPOINT>& coast = source_.land.front().rings.front();
    int checked = 0;
    for (size_t i = 0; i < coast.size(); i += 97) {
        const QPoint d = At(coast[i].x, coast[i].y);
        if (!image.rect().adjusted(3, 3, -3, -3).contains(d)) continue;
        // Vertices on the area's frame close the polygon: no shoreline there.
        if (coast[i].x <= 138.9 || coast[i].x >= 140.3 || coast[i].y <= 34.85 || coast[i].y >= 35.75)
            continue;
        bool dark = false;
        for (int dy = -2; dy <= 2 && !dark; ++dy)
            for (int dx = -2; dx <= 2 && !dark; ++dx)
                dark = qGray(image.pixel(d + QPoint(dx, dy))) < qGray(shore) + 64;
        EXPECT_TRUE(dark) << "coast vertex " << i;
        ++checked;
    }
    EXPECT_GT(checked, 5);

    // Every lighthouse in the view carries the light symbol: its magenta
    // flare beside the position, its black dot centred on it (within the
    // half pixel the position is rounded by; pixel x covers x .. x + 1).
    // The symbol is a few millimetres at any scale, so a box of 30 pixels
    // holds it.
    int lights = 0;
    for (const SampleLight& light : source_.lights) {
        const QPoint d = At(light.lon, light.lat);
        if (!image.rect().adjusted(30, 30, -30, -30).contains(d)) continue;
        bool flare = false;
        double sx = 0, sy = 0;
        int dots = 0;
        for (int dy = -30; dy <= 30; ++dy)
            for (int dx = -30; dx <= 30; ++dx) {
                const QRgb c = image.pixel(d + QPoint(dx, dy)) & 0xFFFFFF;
                flare = flare || c == 0xFF00FF;
                // The shoreline is 0x202020.
                if (std::abs(dx) <= 6 && std::abs(dy) <= 6 && c == 0)
                    sx += d.x() + dx + 0.5, sy += d.y() + dy + 0.5, ++dots;
            }
        EXPECT_TRUE(flare) << light.name.toStdString() << ": no flare";
        ASSERT_GT(dots, 4) << light.name.toStdString() << ": no dot";
        _FPOINT at;
        ASSERT_TRUE(view_.WorldToDevice(_FPOINT(light.lon, light.lat, 0), at));
        EXPECT_LE(std::abs(sx / dots - at.x), 0.5) << light.name.toStdString();
        EXPECT_LE(std::abs(sy / dots - at.y), 0.5) << light.name.toStdString();
        ++lights;
    }
    EXPECT_GE(lights, 3);
}

// The lights are labelled with their names over their characteristics and
// ranges where the information level shows light labels, as the installed
// settings have it at every level; a level that leaves them off paints the
// lights unlabelled.
TEST_F(SampleChartViewTest, LightsAreLabelledWithTheirCharacteristics)
{
    for (int level = 0; level < 3; ++level)
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("Slot%1-10").arg(level), 1);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("Slot1-10"), 0);
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_TRUE(doc_.IsReady());
    // About 1:150,000 over the Uraga Channel: 観音埼, 剱埼 and 城ヶ島 in view.
    const double lon = 139.70, lat = 35.20, width = 0.5;
    ASSERT_EQ(doc_.ApplyInfoLevel(1, {}), 1);
    const QImage labelled = Paint(lon, lat, width);
    ASSERT_EQ(doc_.ApplyInfoLevel(2, {}), 1);
    const QImage plain = Paint(lon, lat, width);
    // Changed pixels right of the light: the name's line through the
    // symbol's height, the characteristic's line under it, both moved up
    // or down together where they would print over a neighbour's.
    auto changed = [&](const QPoint& d, int top, int bottom) {
        int n = 0;
        for (int y = d.y() + top; y <= d.y() + bottom; ++y)
            for (int x = d.x(); x <= d.x() + 120; ++x) n += labelled.pixel(x, y) != plain.pixel(x, y);
        return n;
    };
    int inView = 0;
    for (const SampleLight& light : source_.lights) {
        const QPoint d = At(light.lon, light.lat);
        if (!labelled.rect().adjusted(10, 10, -130, -40).contains(d)) continue;
        ++inView;
        int shift = -60;
        while (shift <= 60 && changed(d, shift - 8, shift + 10) <= 40) shift += 2;
        EXPECT_LE(shift, 60) << light.name.toStdString() << ": no name";
        EXPECT_GT(changed(d, shift + 14, shift + 30), 40)
            << light.name.toStdString() << ": no characteristic";
    }
    EXPECT_GE(inView, 3);
}

// Every table of two projects, record for record: the layers' element
// tables and the project's own, field by field as their texts read.
void ExpectSameRecords(QemMgr& a, QemMgr& b)
{
    const auto sameTable = [](QemDb* x, QemDb* y, const std::string& what) {
        ASSERT_EQ(x == nullptr, y == nullptr) << what;
        if (!x) return;
        ASSERT_EQ(x->GetFieldCount(), y->GetFieldCount()) << what;
        ASSERT_EQ(x->GetCount(0), y->GetCount(0)) << what;
        for (int32_t f = 0; f < x->GetFieldCount(); ++f) {
            EXPECT_EQ(x->GetField(f)->GetName(), y->GetField(f)->GetName()) << what;
            for (int32_t r = 1; r <= x->GetCount(0); ++r)
                ASSERT_EQ(x->GetValueText(f, r, 0).toStdString(), y->GetValueText(f, r, 0).toStdString())
                    << what << " field " << x->GetField(f)->GetName().toStdString() << " record " << r;
        }
    };
    ASSERT_EQ(a.GetLayerCount(), b.GetLayerCount());
    for (int i = 0; i < a.GetLayerCount(); ++i) {
        QemLayer* x = a.GetLayerAt(i);
        QemLayer* y = b.GetLayerAt(i);
        const std::string title = x->GetTitle().toStdString();
        ASSERT_EQ(x->GetTitle(), y->GetTitle());
        EXPECT_EQ(x->GetArcCountEx(), y->GetArcCountEx()) << title;
        EXPECT_EQ(x->GetPolCountEx(), y->GetPolCountEx()) << title;
        EXPECT_EQ(x->GetPntCountEx(), y->GetPntCountEx()) << title;
        for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt, kElmCell})
            sameTable(x->GetElmDb(kind), y->GetElmDb(kind), title + " kind " + std::to_string(kind));
    }
    ASSERT_EQ(a.GetDbCount(), b.GetDbCount());
    for (int i = 0; i < a.GetDbCount(); ++i)
        sameTable(a.GetDbAt(i), b.GetDbAt(i), a.GetDbAt(i)->GetTitle().toStdString());
}

// The chart saved as an XML project, loaded back and saved as the data
// set's 01.kiv is the same chart: the same records, and the program paints
// it pixel for pixel as the chart it came from (the light labels among
// them, which are calculated from the lights' fields).
TEST_F(SampleChartViewTest, ChartThroughTheXmlProjectFormIsTheSameChart)
{
    WriteSampleSettings(ZuProfile::GetFileName(), folder_, kPassword);
    SampleChartSet set;
    QString error;
    ASSERT_TRUE(BuildSampleChartSet(QStringLiteral(KIV_SAMPLE_SOURCE), set, &error)) << error.toStdString();
    const QString xml = sandbox_.Root() + QStringLiteral("chart.qemex");
    int code = 0;
    ASSERT_EQ(set.main->SaveXmlFile(xml, &code, nullptr, 0), 1) << code;
    auto back = std::make_unique<QemMgr>(1);
    ASSERT_EQ(back->Load(xml, &code, nullptr), 1) << code;
    // The XML form leaves out the screen overlays (its save says so): the
    // notice is added again as the builder adds it.
    AddSampleNotice(*back);
    set.main = std::move(back);
    const QString again = sandbox_.Root() + QStringLiteral("again/");
    ASSERT_EQ(WriteSampleChartSet(set, again, kPassword, &error), 1) << error.toStdString();

    const auto open = [](const QString& folder) {
        auto p = std::make_unique<QemMgr>(1);
        p->SetPassword(&kPassword, 0);
        int why = 0;
        EXPECT_EQ(p->Load(folder + SampleChartNames::kMainFile, &why, nullptr), 1) << why;
        return p;
    };
    ExpectSameRecords(*open(folder_), *open(again));

    // Over the Uraga Channel, where the lights are labelled, and the whole
    // chart.
    const struct {
        double lon, lat, width;
    } views[] = {{139.70, 35.20, 0.5}, {139.6, 35.3, 1.2}};
    std::vector<QImage> before;
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    for (const auto& v : views) before.push_back(Paint(v.lon, v.lat, v.width));
    // The notice is among what is compared: its ink at the top of each view.
    const QRgb ink = qRgb(kNoticeInk & 0xFF, (kNoticeInk >> 8) & 0xFF, (kNoticeInk >> 16) & 0xFF);
    for (const QImage& picture : before) {
        int inked = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += (picture.pixel(x, y) & 0xFFFFFF) == (ink & 0xFFFFFF);
        EXPECT_GT(inked, 300);
    }
    ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), again);
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_EQ(QFileInfo(doc_.GetQemMgr()->GetLoadedPath()).absolutePath(), QDir(again).absolutePath());
    // The XML form keeps positions to whole units of each layer's grid: a
    // coast or a symbol may move to its nearest grid point, a pixel here
    // and there (16 or 17 of these views' 480,000). A lost label or picture
    // changes thousands.
    for (size_t i = 0; i < before.size(); ++i) {
        const QImage after = Paint(views[i].lon, views[i].lat, views[i].width);
        int differ = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) differ += after.pixel(x, y) != before[i].pixel(x, y);
        EXPECT_LT(differ, 50) << "view " << i;
    }
}

TEST_F(SampleChartViewTest, PlaceNamesAreLabelled)
{
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_TRUE(doc_.IsReady());
    const QImage labelled = Paint(139.6, 35.3, 1.2);
    // The same view with the point labels switched off.
    QemMgr* project = doc_.GetQemMgr();
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->GetDispMode(), nullptr);
    DispModeParams& params = *project->GetDispMode()->GetParams();
    params.Foreground.PntAttrib = params.Background.PntAttrib = 0;
    const QImage plain = Paint(139.6, 35.3, 1.2);
    int labelledPlaces = 0, inView = 0;
    for (const SamplePlace& place : source_.places) {
        const QPoint d = At(place.lon, place.lat);
        if (!labelled.rect().adjusted(40, 20, -40, -20).contains(d)) continue;
        ++inView;
        int changed = 0;
        for (int y = d.y() - 20; y <= d.y() + 20; ++y)
            for (int x = d.x() - 40; x <= d.x() + 40; ++x)
                changed += labelled.pixel(x, y) != plain.pixel(x, y);
        labelledPlaces += changed > 10;
    }
    EXPECT_GT(inView, 5);
    EXPECT_EQ(labelledPlaces, inView);

    // Zoomed out past the layer's smallest scale the names give way.
    params.Foreground.PntAttrib = params.Background.PntAttrib = 1;
    const QImage far = Paint(139.6, 35.3, 8.0);
    EXPECT_GT(view_.GetScale(), kPlacesSmallestScale);
    params.Foreground.PntAttrib = params.Background.PntAttrib = 0;
    EXPECT_EQ(far, Paint(139.6, 35.3, 8.0));
}

// Labels that would print over each other are moved apart, and none is
// drawn outside the chart (the chart is smaller than the window zoomed
// out), at the smallest and the largest font size: the harbour mouths of
// 城ヶ島, 剱埼 and 観音埼 put three names, three lights' names and their
// characteristics within a few millimetres.
TEST_F(SampleChartViewTest, LabelsKeepApartAndInsideTheChart)
{
    WriteSampleSettings(ZuProfile::GetFileName(), folder_, kPassword);
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_TRUE(doc_.IsReady());
    QemMgr* project = doc_.GetQemMgr();
    double ext[5] = {};
    ASSERT_TRUE(QemMgr::GetFullExtent(project, ext));
    struct View {
        const char* name;
        double lon, lat, width;
    } views[] = {{"the whole chart and beyond", 139.6, 35.3, 2.4},
                 {"the harbour mouths", 139.68, 35.17, 0.35},
                 {"Tokyo Bay", 139.75, 35.3, 0.9}};
    for (int fontSize : {0, 4}) {
        doc_.ApplyFontSize(fontSize);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("FontSize2"), fontSize);
        for (const View& v : views) {
            Paint(v.lon, v.lat, v.width);  // the view's position and scale
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
            Kiv2QemPaint painter;
            doc_.SetupPainter(painter);
            ViewPos pos;
            view_.GetViewPos(pos);
            pos = CKiv2View::RendererView(project, pos);
            FRect client;
            view_.GetClientRectD(client);
            painter.BeginPaint(nullptr, dc.get(), project, &pos, &client, &client, 0, 96, view_.GetScale());
            painter.KeepTextsInChart(client);
            ASSERT_TRUE(painter.Draw());
            // The chart's frame on the window.
            QRectF chart;
            for (const auto& [x, y] : {std::pair{-1, -1}, {1, 1}}) {
                _FPOINT d;
                ASSERT_TRUE(
                    view_.WorldToDevice(_FPOINT(ext[0] + x * ext[2] / 2, ext[1] + y * ext[3] / 2, 0), d));
                chart |= QRectF(QPointF(d.x, d.y), QSizeF(0.001, 0.001));
            }
            const QRect frame = chart.toAlignedRect().intersected(QRect(0, 0, kWidth, kHeight));
            const RECT clip = painter.GetTextScreenRect();
            EXPECT_LE(std::abs(clip.left - frame.left()) + std::abs(clip.top - frame.top()), 2) << v.name;
            std::vector<QRect> drawn;
            QStringList texts;
            for (const TextItem& item : painter.GetTextPainter()->GetItems()) {
                if (item.dropped) continue;
                drawn.push_back(
                    QRect(QPoint(item.box.left, item.box.top), QPoint(item.box.right, item.box.bottom)));
                texts << painter.GetTextPainter()->GetText(item.text);
            }
            EXPECT_GT(drawn.size(), 4u) << v.name;
            // Every light in the frame keeps its label at the usual font
            // size, the one at the chart's south edge too (at the largest
            // some find no room near their lights).
            for (const SampleLight& light : source_.lights) {
                if (fontSize != 0) break;
                const QPoint d = At(light.lon, light.lat);
                if (!frame.contains(d)) continue;
                EXPECT_TRUE(texts.join(u'\n').contains(light.name))
                    << v.name << " font " << fontSize << ": " << light.name.toStdString() << " unlabelled";
            }
            for (size_t i = 0; i < drawn.size(); ++i) {
                EXPECT_TRUE(frame.adjusted(-1, -1, 1, 1).contains(drawn[i]))
                    << v.name << " font " << fontSize;
                for (size_t j = i + 1; j < drawn.size(); ++j)
                    EXPECT_FALSE(drawn[i].adjusted(1, 1, -1, -1).intersects(drawn[j].adjusted(1, 1, -1, -1)))
                        << v.name << " font " << fontSize << ": labels " << i << " and " << j << " overlap";
            }
        }
    }
}

// F11 swaps in the night set of the chart's parameters and back; F10 steps
// the information level over the same chart.
TEST_F(SampleChartViewTest, NightLookAndInformationLevels)
{
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_TRUE(doc_.IsReady());
    struct Probe {
        double lon, lat;
        COLORREF day, night;
    } probes[] = {{139.85, 35.45, kSeaColour, kNightSeaColour},
                  {140.10, 35.30, kLandColour, kNightLandColour}};
    auto colours = [&](bool night) {
        const QImage image = Paint(139.6, 35.3, 1.2);
        int matching = 0;
        for (const Probe& p : probes)
            matching +=
                (image.pixel(At(p.lon, p.lat)) & 0xFFFFFF) == (Rgb(night ? p.night : p.day) & 0xFFFFFF);
        return matching;
    };
    // The lights' flares: the day's magenta by day; by night that magenta
    // turned as the painter's night look turns colours, none of the day's.
    const QRgb magenta = Rgb(0x00FF00FF), dimMagenta = Rgb(QemPaint::NightLookColour(0x00FF00FF));
    auto flares = [&](QRgb colour) {
        const QImage image = Paint(139.6, 35.3, 1.2);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    const int dayFlares = flares(magenta);
    EXPECT_GT(dayFlares, 30);
    EXPECT_EQ(colours(false), 2);
    EXPECT_EQ(doc_.RunCommand(42415, {}), 1);
    EXPECT_TRUE(doc_.IsNightMode());
    EXPECT_EQ(colours(true), 2);
    EXPECT_EQ(flares(magenta), 0);
    EXPECT_GE(flares(dimMagenta), dayFlares * 9 / 10);
    EXPECT_EQ(doc_.RunCommand(42415, {}), 1);
    EXPECT_FALSE(doc_.IsNightMode());
    EXPECT_EQ(colours(false), 2);
    for (int step = 0; step < 3; ++step) EXPECT_EQ(doc_.RunCommand(42410, {}), 1) << step;
    EXPECT_EQ(colours(false), 2);
}

// The tide and tidal-stream stations, filled from this year's tables at
// start-up, carry their chart symbols once the sailor shows them: a tide
// staff at each tide station, and at each stream station an arrow along
// the stream of the hour shown, in the station magenta by day and its dim
// form by night.
TEST_F(SampleChartViewTest, TideAndStreamStationsCarryTheirSymbolsByDayAndNight)
{
    QString error;
    ASSERT_TRUE(
        WriteSampleTides(QStringLiteral(KIV_SAMPLE_SOURCE), folder_, {QDate::currentDate().year()}, &error))
        << error.toStdString();
    // The program's navigation parts read the tables into the station layers.
    doc_.SetNavigation(std::make_unique<NavDocParts>(folder_));
    doc_.SetFileMessage([this](const QString& text) { messages_ << text; });
    doc_.SetMessageBox([this](const QString& text, unsigned) { messages_ << text; });
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_TRUE(doc_.IsReady());
    QemMgr* project = doc_.GetQemMgr();
    QemLayer* tides = project->FindLayerByTitle(kTide);
    QemLayer* streams = project->FindLayerByTitle(kTidalStream);
    ASSERT_TRUE(tides && streams);
    ASSERT_GE(tides->GetLivePntCount(), 3);
    ASSERT_GE(streams->GetLivePntCount(), 3);
    // Both station layers show when the sailor asks: 潮位・月出没・日出没地点表示,
    // and the streams of the current time.
    ASSERT_EQ(doc_.RunCommand(42426, {}), 1);
    doc_.SetTidalStreamTime(1, QDateTime::currentDateTime());

    // The Uraga Channel: every station of the sample in view at ~1:150,000.
    auto judge = [&](bool night) {
        SCOPED_TRACE(night ? "night" : "day");
        const QImage image = Paint(139.70, 35.25, 0.5);
        const COLORREF colour = night ? kNightStationColour : kStationColour;
        const COLORREF other = night ? kStationColour : kNightStationColour;
        for (int32_t i = 1; i <= tides->GetPntCountEx(); ++i) {
            const LayerPnt* p = tides->GetPnt(i);
            if (!p || p->Status != 1) continue;
            const QString name = tides->GetElmDb(4)->GetValueText(0, i, 1);
            const QPoint d = At(p->P.x, p->P.y);
            if (!image.rect().contains(d)) continue;
            EXPECT_GT(InkNear(image, d, colour).pixels, 15)
                << name.toStdString() << ": no tide station symbol";
            EXPECT_EQ(InkNear(image, d, other).pixels, 0) << name.toStdString();
        }
        QemDb* db = streams->GetElmDb(4);
        const int32_t direction = db->FindField(QStringLiteral("方向"));
        const int32_t type = db->FindField(QStringLiteral("Type"));
        int judged = 0;
        for (int32_t i = 1; i <= streams->GetPntCountEx(); ++i) {
            const LayerPnt* p = streams->GetPnt(i);
            if (!p || p->Status != 1) continue;
            const QString name = db->GetValueText(0, i, 1);
            ASSERT_EQ(db->GetValueInt(type, i, 1), 1) << name.toStdString() << ": no stream for the hour";
            const SymbolInk arrow = InkNear(image, At(p->P.x, p->P.y), colour, 26);
            ASSERT_GT(arrow.pixels, 15) << name.toStdString() << ": no stream arrow";
            // The arrow runs from the station: its ink leans where the stream sets.
            const double want = db->GetValueInt(direction, i, 1);
            const double off = std::fabs(std::remainder(arrow.bearing - want, 360));
            EXPECT_LT(off, 20) << name.toStdString() << ": arrow at " << arrow.bearing << "°, stream " << want
                               << "°";
            ++judged;
        }
        EXPECT_GE(judged, 3);
    };
    judge(false);
    ASSERT_EQ(doc_.RunCommand(42415, {}), 1);
    judge(true);
    ASSERT_EQ(doc_.RunCommand(42415, {}), 1);

    // Hidden again, the arrows go and the tide stations stay.
    doc_.SetTidalStreamTime(0, QDateTime());
    const QImage hidden = Paint(139.70, 35.25, 0.5);
    for (int32_t i = 1; i <= streams->GetPntCountEx(); ++i)
        if (const LayerPnt* p = streams->GetPnt(i); p && p->Status == 1) {
            EXPECT_EQ(InkNear(hidden, At(p->P.x, p->P.y), kStationColour, 26).pixels, 0);
        }
}

// With the program's built-in palette the chart carries a labelled
// graticule in degrees and minutes, its lines across the whole view, and
// the compass rose in the view's top right corner.
TEST_F(SampleChartViewTest, GraticuleAndCompassRoseComeWithTheProgramsPalette)
{
    InstallEngineWithProgramResources();
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_TRUE(doc_.IsReady());
    // The information level's graticule switch (off by default).
    DispModeParams& params = *doc_.GetQemMgr()->GetDispMode()->GetParams();
    params.Grid = 1;
    const QImage gridded = Paint(139.6, 35.3, 1.2);
    EXPECT_EQ(view_.GetDrawnGridType(), 2);
    params.Grid = 0;
    const QImage plain = Paint(139.6, 35.3, 1.2);
    // Meridians: columns that differ over most of the height; parallels: rows
    // across most of the width.
    int meridians = 0, parallels = 0;
    for (int x = 0; x < kWidth; ++x) {
        int changed = 0;
        for (int y = 0; y < kHeight; ++y) changed += gridded.pixel(x, y) != plain.pixel(x, y);
        meridians += changed > kHeight * 3 / 4;
    }
    for (int y = 0; y < kHeight; ++y) {
        int changed = 0;
        for (int x = 0; x < kWidth; ++x) changed += gridded.pixel(x, y) != plain.pixel(x, y);
        parallels += changed > kWidth * 3 / 4;
    }
    EXPECT_GE(meridians, 2);
    EXPECT_GE(parallels, 2);

    view_.SetCompass(std::make_unique<nav::CompassBar>());
    view_.ShowCompass(1);
    const QImage rose = Paint(139.6, 35.3, 1.2);
    const QRect corner(kWidth - CKiv2View::kCompassSize, 0, CKiv2View::kCompassSize, CKiv2View::kCompassSize);
    int dark = 0, changed = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x) {
            changed += rose.pixel(x, y) != plain.pixel(x, y);
            dark += qGray(rose.pixel(x, y)) < 80;
        }
    EXPECT_GT(changed, 200);
    EXPECT_GT(dark, 50);
    // Nothing of it outside the corner's square.
    EXPECT_EQ(rose.pixel(kWidth / 2, kHeight / 2), plain.pixel(kWidth / 2, kHeight / 2));
    view_.ShowCompass(0);
    InstallSampleChartServices();
}

}  // namespace

// A label field computed from a side table of the project, as a data set
// may name its lights by another list: the chart paints the looked-up text
// where the light's label stood, and the inquiry lists it.
TEST_F(SampleChartViewTest, ALabelLookedUpInASideTableIsPaintedAndListedByTheInquiry)
{
    // The information levels as the lights' labels step sets them.
    for (int level = 0; level < 3; ++level)
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("Slot%1-10").arg(level), 1);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("Slot1-10"), 0);
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'\n').toStdString();
    ASSERT_TRUE(doc_.IsReady());
    QemMgr* project = doc_.GetQemMgr();
    ASSERT_NE(project, nullptr);
    QemLayer* lights = project->FindLayerByTitle(kLights);
    ASSERT_NE(lights, nullptr);
    QemDb* db = lights->GetElmDb(kElmPnt);
    const int32_t name = db->FindField(QStringLiteral("名称"));
    const int32_t label = db->FindField(QStringLiteral("灯略記"));
    ASSERT_GE(name, 0);
    ASSERT_GE(label, 0);
    int32_t kannonzaki = 0, tsurugizaki = 0;
    for (int32_t r = 1; r <= db->GetCount(0); ++r) {
        const QString n = db->GetValueText(name, r, 1);
        if (n == QStringLiteral("観音埼灯台")) kannonzaki = r;
        if (n == QStringLiteral("剱埼灯台")) tsurugizaki = r;
    }
    ASSERT_GT(kannonzaki, 0);
    ASSERT_GT(tsurugizaki, 0);

    // About 1:150,000 over the Uraga Channel, the lights' labels on.
    ASSERT_EQ(doc_.ApplyInfoLevel(1, {}), 1);
    const double lon = 139.70, lat = 35.20, width = 0.5;
    const QImage before = Paint(lon, lat, width);

    // The side table: the light's name and what the data set calls it.
    auto* side = new QemDb;
    side->SetTitle(QStringLiteral("灯台呼称"));
    side->AddNamedField(kFieldString, QStringLiteral("名称"), 0, 32);
    side->AddNamedField(kFieldString, QStringLiteral("呼称"), 0, 32);
    side->SetRecordCount(1);
    side->SetValueText(0, 1, QStringLiteral("観音埼灯台"));
    side->SetValueText(1, 1, QStringLiteral("カンノンサキ"));
    ASSERT_EQ(project->GetDbFolder()->Add(side), 1);
    const QString formula = QStringLiteral("DBLookup('灯台呼称', '名称', '呼称', [名称])");
    db->GetField(label)->SetCalcText(&formula);
    db->PrepareField(label);
    EXPECT_EQ(db->GetValueText(label, kannonzaki, 1), QStringLiteral("カンノンサキ"));
    EXPECT_EQ(db->GetValueText(label, tsurugizaki, 1), QString()) << "a light the table does not hold";

    const QImage after = Paint(lon, lat, width);
    // Beside each light, within a label's reach: the looked-up name changes
    // what 観音埼 shows, and 剱埼's label is gone.
    auto changedBeside = [&](const SampleLight& light) {
        const QPoint d = At(light.lon, light.lat);
        int n = 0;
        for (int y = d.y() - 70; y <= d.y() + 70; ++y)
            for (int x = d.x() - 10; x <= d.x() + 130; ++x)
                n += before.valid(x, y) && before.pixel(x, y) != after.pixel(x, y);
        return n;
    };
    int checked = 0;
    for (const SampleLight& light : source_.lights) {
        if (light.name != QStringLiteral("観音埼灯台") && light.name != QStringLiteral("剱埼灯台")) continue;
        EXPECT_GT(changedBeside(light), 40) << light.name.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 2);
    // The inquiry lists the looked-up text under the field's name.
    CAttrInqDlg dialog;
    dialog.SetProject(project);
    dialog.ShowElement({kElmPnt, 0, 0, lights->GetId(), kannonzaki}, 0);
    QString shown;
    for (int r = 0; r < dialog.List()->rowCount(); ++r)
        if (dialog.List()->item(r, 0)->text() == QStringLiteral("灯略記"))
            shown = dialog.List()->item(r, 1)->text();
    EXPECT_EQ(shown, QStringLiteral("カンノンサキ"));
}
