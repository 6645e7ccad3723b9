// Raster charts under the vector chart: a georeferenced background image
// that the chart project carries (its background image layers), a
// published geospatial PDF map among them, and a layer's own background
// image are painted where their GeoTIFF or PDF places them, over the sea,
// and leave the chart as it was once taken away. None has a command of its
// own: the data set brings them.

#include <memory>

#include <QtCore/QDir>

#include "app/tools/testing/journey.h"
#include "engine/base/testing/run_tool.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/qem_wai.h"

using namespace journey;

namespace {

constexpr COLORREF kRasterPurple = 0x800080;

// A 60 x 40 GeoTIFF of one colour over (west, north)-(east, south), in
// JGD2011 degrees, made by gdal_translate from a plain PPM, in the data
// folder where a data set keeps its rasters.
QString MakeRaster(const QString& folder, const QString& name, double west, double north, double east,
                   double south)
{
    if (!QDir().mkpath(folder)) return {};
    const QString ppm = folder + name + QStringLiteral(".ppm");
    const QString tif = folder + name + QStringLiteral(".tif");
    QFile out(ppm);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write("P6\n60 40\n255\n");
    for (int i = 0; i < 60 * 40; ++i) out.write("\x80\x00\x80", 3);
    out.close();
    return QemTesting::MakeDegreeGeoTiff(ppm, tif, west, north, east, south) ? tif : QString();
}

// The same picture as a geospatial PDF page (ISO 32000 measure, WGS 84
// degrees), as GDAL publishes one.
QString MakePdfRaster(const QString& folder, const QString& name, double west, double north, double east,
                      double south)
{
    const QString tif = MakeRaster(folder, name + QStringLiteral("-src"), west, north, east, south);
    const QString pdf = folder + name + QStringLiteral(".pdf");
    int exit = -1;
    QemTesting::RunTool(QStringLiteral("gdal_translate"),
                        {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("PDF"),
                         QStringLiteral("-co"), QStringLiteral("GEO_ENCODING=ISO32000"),
                         QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"), tif, pdf},
                        &exit);
    return !tif.isEmpty() && exit == 0 ? pdf : QString();
}

bool IsPurple(QRgb colour) { return Near(colour, Rgb(kRasterPurple), 30); }

// The share of the raster's purple inside a screen box (the chart's labels
// are drawn over the raster).
double PurpleShare(const QImage& picture, const QRect& box)
{
    int n = 0, all = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x, ++all) n += IsPurple(picture.pixel(x, y));
    return all ? double(n) / all : 0;
}

}  // namespace

TEST_F(JourneyTest, ABackgroundRasterIsPaintedWhereItsGeoTiffOrPdfPlacesIt)
{
    const QString folder = sandbox_->Root() + QStringLiteral("charts/raster/");
    // Over the open water of Sagami Bay, away from the chart's names: a
    // GeoTIFF, then the same picture as a geospatial PDF map (rendered by
    // Ghostscript, placed by its measure).
    const QString tif = MakeRaster(folder, QStringLiteral("sagami"), 139.35, 35.14, 139.45, 35.06);
    ASSERT_FALSE(tif.isEmpty()) << "gdal_translate";
    const QString pdf = MakePdfRaster(folder, QStringLiteral("sagami-map"), 139.35, 35.14, 139.45, 35.06);
    ASSERT_FALSE(pdf.isEmpty()) << "gdal_translate -of PDF";
    for (const QString& file : {tif, pdf}) {
        SCOPED_TRACE(file.toStdString());
        QemMgr* project = Doc().GetQemMgr();
        const bool wasModified = project->IsModified();
        auto* wai = dynamic_cast<QemWai*>(project->GetWai());
        ASSERT_NE(wai, nullptr);
        QemImage probe;
        ASSERT_TRUE(probe.Load(file, nullptr, nullptr));
        CoordInfoRecord frame;
        probe.GetRecord(frame);
        QemWaiLayer* layer = wai->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        ASSERT_GT(layer->AddImage(file, frame, *probe.GetDib(), 0), 0);
        const QString oldTitle = layer->GetTitle();
        layer->SetTitle(QStringLiteral("相模湾ラスター"));
        layer->TopLevel = 1;  // over the chart's sea fill

        ASSERT_TRUE(frame_->SendCommand(42101));  // the whole chart, redrawn
        ASSERT_TRUE(WaitForPaint());
        const QImage drawn = Picture();
        const QRect inside = QRect(ToScreen(_FPOINT(139.35, 35.14)), ToScreen(_FPOINT(139.45, 35.06)))
                                 .normalized()
                                 .adjusted(2, 2, -2, -2) &
                             drawn.rect();
        ASSERT_GT(inside.width(), 10);
        EXPECT_GT(PurpleShare(drawn, inside), 0.6) << "the raster is not drawn over its frame";
        EXPECT_FALSE(IsPurple(PixelAt(drawn, _FPOINT(139.335, 35.10)))) << "drawn beyond its west edge";
        EXPECT_FALSE(IsPurple(PixelAt(drawn, _FPOINT(139.40, 35.155)))) << "drawn beyond its north edge";
        EXPECT_FALSE(IsPurple(PixelAt(drawn, kUragaChannel)));

        // Taken away, the sea is the chart's again.
        layer->RemoveAllImages();
        layer->TopLevel = 0;
        layer->SetTitle(oldTitle);
        if (!wasModified) project->ClearModified();
        ASSERT_TRUE(frame_->SendCommand(42111));
        ASSERT_TRUE(WaitForPaint());
        EXPECT_FALSE(IsPurple(PixelAt(Picture(), kSagamiOffshore)));
    }
    QDir(folder).removeRecursively();
}

TEST_F(JourneyTest, ALayersOwnBackgroundImageIsPaintedOverItsFrame)
{
    const QString folder = sandbox_->Root() + QStringLiteral("charts/raster/");
    const QString tif = MakeRaster(folder, QStringLiteral("tokyo"), 139.84, 35.55, 139.92, 35.49);
    ASSERT_FALSE(tif.isEmpty()) << "gdal_translate";
    QemMgr* project = Doc().GetQemMgr();
    const bool wasModified = project->IsModified();
    QemDispMode* mode = project->GetDispMode();
    ASSERT_NE(mode, nullptr);
    DispModeParams& params = *mode->GetParams();
    const uint8_t oldImage[2] = {params.Foreground.Image, params.Background.Image};
    params.Foreground.Image = params.Background.Image = 1;

    QemImage probe;
    ASSERT_TRUE(probe.Load(tif, nullptr, nullptr));
    CoordInfoRecord frame;
    probe.GetRecord(frame);
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("浦賀水道ラスター"));
    layer->SetVisible(1);
    layer->SetRecord(frame);
    LayerBkImage& image = layer->GetLayerImage();
    image.ImagePath = tif;
    image.Disp = 1;
    image.Level = 1;  // over the fills
    const int32_t id = project->AddLayer(layer);
    ASSERT_GT(id, 0);

    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(WaitForPaint());
    const QImage drawn = Picture();
    EXPECT_TRUE(IsPurple(PixelAt(drawn, _FPOINT(139.855, 35.535)))) << "the layer's image is not drawn";
    EXPECT_TRUE(IsPurple(PixelAt(drawn, _FPOINT(139.905, 35.505))));
    EXPECT_FALSE(IsPurple(PixelAt(drawn, _FPOINT(139.825, 35.52)))) << "drawn beyond its west edge";
    EXPECT_FALSE(IsPurple(PixelAt(drawn, _FPOINT(139.88, 35.565)))) << "drawn beyond its north edge";
    EXPECT_FALSE(IsPurple(PixelAt(drawn, kSagamiOffshore)));

    project->RemoveLayer(layer->GetId(), 0, 1);
    params.Foreground.Image = oldImage[0];
    params.Background.Image = oldImage[1];
    if (!wasModified) project->ClearModified();
    ASSERT_TRUE(frame_->SendCommand(42111));
    ASSERT_TRUE(WaitForPaint());
    EXPECT_FALSE(IsPurple(PixelAt(Picture(), _FPOINT(139.855, 35.535))));
    EXPECT_TRUE(PictureAgreesWithChart());
    QDir(folder).removeRecursively();
}
