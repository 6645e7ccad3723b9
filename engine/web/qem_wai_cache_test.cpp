#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <cmath>

#include "engine/base/qem_class_registry.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "engine/web/qem_wide_image.h"
#include "engine/web/testing/wai_fixture.h"
#include "engine/web/web_services.h"

using namespace waitest;

namespace {

// A BMP of w x h pixels at `path`.
void WriteBmp(const QString& path, int w, int h, int bits = 24)
{
    QemImage image;
    ASSERT_EQ(image.Create(w, h, bits, bits <= 8 ? 256 : 0, nullptr, 0), 1);
    ASSERT_EQ(image.Save(path, nullptr, nullptr), 1);
}

// The wide-area image stand-in: records what it was asked.
struct FakeWide : QemWideImage {
    static inline int opened = 0;
    QString path;
    uint64_t budget = 0;
    ZuDibPtr dib = ZuDib::Alloc(4, 4, 24, 0);
    int Open(const QString& p) override
    {
        ++opened;
        path = p;
        return p.endsWith(QLatin1String(".wnai"), Qt::CaseInsensitive);
    }
    QString GetPathName() const override { return path; }
    void SetProject(QemBase*) override {}
    void SetMemoryBudget(uint64_t bytes) override { budget = bytes; }
    const BITMAPINFOHEADER* ReadRegion(RECT&, double, int, COLORREF) override { return dib.get(); }
};

class WaiCacheTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QString File(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
};

}  // namespace

TEST(WaiQuantise, ReductionsSnapToPowersOfTwo)
{
    struct Case {
        double in, tiff, decoder;
    } cases[] = {
        {0.3, 0.25, 1},     {0.2, 0.125, 0.256}, {0.7, 1, 1},   {1.9, 1, 2.048},
        {2, 2, 2},          {2.1, 4, 4},         {0.5, 0.5, 1}, {0.001, 0.0009765625, 0.001},
        {1000, 1024, 1024}, {0, 1, 1},           {-3, 1, 1},    {NAN, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(QemWai::QuantiseTiffReduction(c.in), c.tiff) << c.in;
        EXPECT_DOUBLE_EQ(QemWai::QuantiseDecoderReduction(c.in), c.decoder) << c.in;
    }
}

TEST_F(WaiCacheTest, WholeImagesAreCachedByPathAndTheBudgetTrimsTheOldest)
{
    WriteBmp(File("a.bmp"), 100, 100);
    WriteBmp(File("b.bmp"), 100, 100);
    QemWai wai;
    const BITMAPINFOHEADER* a = wai.GetWholeImage(File("a.bmp"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->biWidth, 100);
    // The same file under another spelling of its path is the same entry.
    EXPECT_EQ(wai.GetWholeImage(File("A.BMP").replace(u'/', u'\\')), a);
    EXPECT_EQ(wai.GetCacheEntryCount(), 1);
    ASSERT_NE(wai.GetWholeImage(File("b.bmp")), nullptr);
    EXPECT_EQ(wai.GetCacheEntryCount(), 2);
    EXPECT_EQ(wai.GetWholeImage(File("missing.bmp")), nullptr);

    // Budget 0: every miss empties the cache first, the newest stays.
    wai.CacheMB = 0;
    ASSERT_NE(wai.GetWholeImage(File("a.bmp")), nullptr);  // a hit: nothing trimmed
    EXPECT_EQ(wai.GetCacheEntryCount(), 2);
    WriteBmp(File("c.bmp"), 10, 10);
    ASSERT_NE(wai.GetWholeImage(File("c.bmp")), nullptr);
    EXPECT_EQ(wai.GetCacheEntryCount(), 1);

    // The running paint keeps what it was lent, whatever the budget.
    wai.BeginPaint();
    const BITMAPINFOHEADER* c = wai.GetWholeImage(File("c.bmp"));
    ASSERT_NE(wai.GetWholeImage(File("a.bmp")), nullptr);
    ASSERT_NE(wai.GetWholeImage(File("b.bmp")), nullptr);
    EXPECT_EQ(wai.GetCacheEntryCount(), 3);
    EXPECT_EQ(c->biWidth, 10);  // still there to draw from
    wai.EndPaint();
    WriteBmp(File("d.bmp"), 10, 10);
    ASSERT_NE(wai.GetWholeImage(File("d.bmp")), nullptr);
    EXPECT_EQ(wai.GetCacheEntryCount(), 1);
}

TEST_F(WaiCacheTest, TiffRegionsHitByContainmentAndQuantisedReduction)
{
    QemWai wai;
    const QString tiled = Data("tiled.tif");
    RECT big{0, 0, 1000, 1000};
    const BITMAPINFOHEADER* region = wai.ReadTiffRegion(tiled, big, 4, 0);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->biWidth, 250);
    EXPECT_EQ(wai.GetOpenTiffCount(), 1);
    RECT small{100, 100, 200, 200};
    EXPECT_EQ(wai.ReadTiffRegion(tiled, small, 3.1, 0), region);
    EXPECT_EQ(small, (RECT{0, 0, 1000, 1000}));
    // Another reduction, or a whole image of the same file, is another entry.
    RECT again{100, 100, 200, 200};
    EXPECT_NE(wai.ReadTiffRegion(tiled, again, 1, 0), region);
    EXPECT_EQ(wai.GetCacheEntryCount(), 2);
    const BITMAPINFOHEADER* whole = wai.GetWholeImage(tiled);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->biWidth, 1024);
    EXPECT_EQ(wai.GetCacheEntryCount(), 3);
    EXPECT_EQ(wai.GetOpenTiffCount(), 1);

    // A layer entry of that file reads by region only when it is marked so.
    QemWaiLayer& layer = *wai.GetLayer(0);
    layer.AddImage(tiled, PlaneFrame(0, -1024, 1024, 0), Header(1024, 1024), 0);
    RECT r{0, 0, 512, 512};
    layer.GetImage(0)->State = 0x10;
    EXPECT_EQ(layer.GetReadMode(0), 2);
    ASSERT_NE(layer.ReadImageRegion(0, r, 2), nullptr);
    EXPECT_EQ(layer.GetImage(0)->State, 0x11);
    // Removing the entry closes the open file of its path.
    layer.RemoveImage(0);
    EXPECT_EQ(wai.GetOpenTiffCount(), 0);

    // No decoder for these: nothing comes, the cache keeps its entries.
    RECT any{0, 0, 10, 10};
    EXPECT_EQ(wai.ReadDecoderRegion(File("x.ecw"), any, 1), nullptr);
    EXPECT_EQ(wai.ReadDecoderRegion(File("x.sid"), any, 1), nullptr);
    EXPECT_EQ(wai.GetCacheEntryCount(), 4);
}

TEST_F(WaiCacheTest, WideImagesAreSharedByCanonicalPath)
{
    QemWai wai;
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(wai.ReadWideRegion(QStringLiteral("/data/a.wnai"), r, 1, 0), nullptr);  // no such file
    const QemWideImageMaker installed = GetWideImageMaker();
    SetWideImageMaker([]() -> std::unique_ptr<QemWideImage> { return std::make_unique<FakeWide>(); });
    FakeWide::opened = 0;
    QemWideImage* one = wai.OpenWideImage(QStringLiteral("/data/x/../Big.WNAI"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(wai.OpenWideImage(QStringLiteral("/data/./big.wnai")), one);
    EXPECT_EQ(FakeWide::opened, 1);
    EXPECT_EQ(static_cast<FakeWide*>(one)->budget, uint64_t(wai.CacheMB) * 1048576 / 2);
    EXPECT_NE(wai.ReadWideRegion(QStringLiteral("/data/big.wnai"), r, 2, 0), nullptr);
    EXPECT_EQ(wai.GetCacheEntryCount(), 0);  // the wide image keeps its own tiles
    EXPECT_EQ(wai.OpenWideImage(QStringLiteral("/data/other.bmp")), nullptr);
    // The layer's entry, and its removal: only the same path closes it.
    QemWaiLayer& layer = *wai.GetLayer(1);
    layer.AddImage(QStringLiteral("relative/big.wnai"), PlaneFrame(0, 0, 1, 1), Header(1, 1), 0);
    layer.AddImage(QStringLiteral("/DATA/big.wnai"), PlaneFrame(0, 0, 1, 1), Header(1, 1), 0);
    layer.RemoveImage(0);
    EXPECT_EQ(wai.GetOpenWideCount(), 1);
    layer.RemoveImage(0);
    EXPECT_EQ(wai.GetOpenWideCount(), 0);
    SetWideImageMaker(installed);
}

TEST_F(WaiCacheTest, ProjectHoldsItsManagerAndReadsWritesAndReadsTwoLayers)
{
    ASSERT_TRUE(QemClassRegistry::IsRegistered(QStringLiteral("QemWai")));
    QDir(dir_.path()).mkdir(QStringLiteral("pics"));
    WriteBmp(File("pics/beside.bmp"), 20, 10);
    QemMgr project(1);
    // A project file holds at least one vector layer.
    auto* vector = new QemLayer;
    vector->SetTitle(QStringLiteral("Coast"));
    ASSERT_NE(project.AddLayer(vector), 0);
    project.ClearModified();
    auto* wai = dynamic_cast<QemWai*>(project.GetWai());
    ASSERT_NE(wai, nullptr);
    EXPECT_EQ(wai->GetProject(), &project);
    EXPECT_FALSE(project.IsModified());
    wai->DrawAllLayer = 1;
    wai->GetLayer(0)->SetTitle(QStringLiteral("写真"));
    wai->GetLayer(0)->AddImage(QStringLiteral("pics\\beside.bmp"), PlaneFrame(0, 0, 20, 10), Header(20, 10),
                               1);
    wai->GetLayer(3)->AddImage(QStringLiteral("chart.tif"), PlaneFrame(0, 0, 50, 50), Header(50, 50), 2);
    EXPECT_TRUE(project.IsModified());

    const QString path = File("two.qem");
    ASSERT_EQ(project.Save(path, nullptr, 0, nullptr, nullptr), 1);
    QemMgr read(1);
    int code = 0;
    ASSERT_EQ(read.Load(path, &code, nullptr), 1) << code;
    auto* back = dynamic_cast<QemWai*>(read.GetWai());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetProject(), &read);
    EXPECT_EQ(back->DrawAllLayer, 1);
    ASSERT_EQ(back->GetLayerCount(), 16);
    EXPECT_EQ(back->GetLayer(0)->GetTitle(), QStringLiteral("写真"));
    EXPECT_EQ(back->GetLayer(3)->GetEntryPath(back->GetLayer(3)->GetImage(0)), QStringLiteral("chart.tif"));
    EXPECT_FALSE(read.IsModified());
    // A relative path that only exists beside the project file is found
    // there and cached under the path stored.
    ASSERT_EQ(back->GetLayer(0)->PrepareImage(0, 1.0), 1);
    EXPECT_EQ(back->GetLayer(0)->GetImage(0)->Dib->biWidth, 20);
    EXPECT_EQ(back->GetWholeImage(QStringLiteral("pics\\beside.bmp")), back->GetLayer(0)->GetImage(0)->Dib);

    // Written again from the read project, the file reads the same.
    const QString again = File("again.qem");
    ASSERT_EQ(read.Save(again, nullptr, 0, nullptr, nullptr), 1);
    QemMgr third(1);
    ASSERT_EQ(third.Load(again, nullptr, nullptr), 1);
    auto* last = dynamic_cast<QemWai*>(third.GetWai());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetLayer(3)->GetItemCount(), 1);
    EXPECT_EQ(last->GetLayer(0)->GetImage(0)->WE, 1);
}

TEST_F(WaiCacheTest, EntriesFromRastersMatchGdalinfo)
{
    // Corners and pixel sizes as gdalinfo reported them for the rasters
    // the fixture script made.
    QFile georef(Data("georef.txt"));
    ASSERT_TRUE(georef.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream lines(&georef);
    int checked = 0;
    while (!lines.atEnd()) {
        const QStringList f = lines.readLine().split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 9 || f[0].startsWith(u'#')) continue;
        QemImage image;
        ASSERT_EQ(image.LoadFile(Data(f[0].toLatin1().constData()), nullptr, 0, nullptr), 1)
            << f[0].toStdString();
        QemWaiLayer layer;
        ASSERT_EQ(layer.AddImage(Data(f[0].toLatin1().constData()), image.Rec(), *image.GetDib(), 0), 1);
        const _QemWaiImage& e = *layer.GetImage(0);
        EXPECT_EQ(e.Header.biWidth, f[1].toInt());
        EXPECT_EQ(std::abs(e.Header.biHeight), f[2].toInt());
        const double ulx = f[3].toDouble(), uly = f[4].toDouble(), lrx = f[5].toDouble(),
                     lry = f[6].toDouble();
        const _FPOINT* q = e.Frame.Type == CoordInfo::kDegree ? e.Frame.DegQP : e.Frame.RectQP;
        const double tolerance = e.Frame.Type == CoordInfo::kDegree ? 1e-9 : 1e-6;
        // Corner 0 lower left, corner 2 upper right.
        EXPECT_NEAR(q[0].x, ulx, tolerance) << f[0].toStdString();
        EXPECT_NEAR(q[0].y, lry, tolerance) << f[0].toStdString();
        EXPECT_NEAR(q[2].x, lrx, tolerance) << f[0].toStdString();
        EXPECT_NEAR(q[2].y, uly, tolerance) << f[0].toStdString();
        if (e.Frame.Type == CoordInfo::kPlane) {
            // Plane metres: pixels per metre is one over gdalinfo's pixel size.
            EXPECT_NEAR(e.PixelsPerMetre, 1.0 / f[7].toDouble(), 1e-9) << f[0].toStdString();
        } else {
            // Degrees: gdalinfo's width in degrees times the length of a
            // degree of the parallel through the middle (GRS80).
            const double a = 6378137.0, e2 = 0.00669438002290;
            const double phi = (uly + lry) / 2 * M_PI / 180;
            const double perDegree =
                M_PI / 180 * a * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
            const double expected = f[1].toInt() / ((lrx - ulx) * perDegree);
            EXPECT_NEAR(e.PixelsPerMetre, expected, expected * 0.005) << f[0].toStdString();
        }
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST_F(WaiCacheTest, LayerFileLoaderRefusesWhatItShouldNotFetch)
{
    const QemLayerFileLoader load = QemWai::GetLayerFileLoader();
    int error = 0;
    for (const char* path :
         {"", "@layer", "ftp://example.invalid/a.nav", "/nonexistent/x.nav", "/nonexistent/x.qlf"})
        EXPECT_EQ(load(QString::fromLatin1(path), nullptr, 0, &error, nullptr), nullptr) << path;
}
