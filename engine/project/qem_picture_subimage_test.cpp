/*
 * Checks how a picture reduces a large image for small drawing ratios, and whether a copy then
 * comes from its own map, from the cache folder or from a fresh reduction of the source. A
 * BMP-only image class entered in the class registry loads both sources and cached copies, and its
 * load counter tells a file read from a hit in memory. Cache folder, limits and registry are
 * process-wide, so the fixture sets them before each test and resets them after it. The reductions
 * themselves are compared with ImageMagick's, where that tool is installed.
 */
#include "engine/project/qem_picture_subimage.h"

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_xml_records.h"
#include "engine/base/testing/run_tool.h"
#include "engine/project/qem_picture.h"
#include "engine/project/testing/project_fixture.h"
#include "platform/gfx/dib_image.h"

namespace {

// A BMP file's packed DIB (the colour table completed to biClrUsed).
ZuDibPtr ReadBmp(const QString& path)
{
    // Returns null for a file that does not open, is shorter than 54 bytes (14 of file header and
    // 40 of info header), lacks the signature or ends before its pixels do, and when the DIB
    // cannot be allocated.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes.constData() + 14, 40);
    uint32_t offBits = 0;
    std::memcpy(&offBits, bytes.constData() + 10, 4);
    // A zero biClrUsed means the full table, so an 8-bit file gets 1 << 8 = 256 entries. The
    // allocation, the copy of the colours and the pixel offset in WriteBmp all work from the
    // completed count.
    if (h.biBitCount <= 8 && h.biClrUsed == 0) h.biClrUsed = 1u << h.biBitCount;
    ZuDibPtr dib = ZuDib::Alloc(h.biWidth, h.biHeight, h.biBitCount, int(h.biClrUsed));
    if (!dib) return nullptr;
    // With 24 bits and biClrUsed 0 this copies nothing. The pixels come from the offset stored at
    // byte 10, since they need not follow the table directly.
    std::memcpy(ZuDib::Colors(dib.get()), bytes.constData() + 54, 4 * h.biClrUsed);
    const int64_t pixels = ZuDib::RowBytes(dib.get()) * h.biHeight;
    if (int64_t(offBits) + pixels > int64_t(bytes.size())) return nullptr;
    std::memcpy(ZuDib::Bits(dib.get()), bytes.constData() + offBits, size_t(pixels));
    return dib;
}

bool WriteBmp(const QString& path, const BITMAPINFOHEADER* dib)
{
    // A packed DIB is header, colour table and pixels in one block, so the file is that block
    // behind 14 bytes. Without a table the pixels start at 14 + 40 = 54, with 256 colours at 54 +
    // 1024 = 1078; the table has to be counted in biClrUsed for this to hold.
    const int64_t size = ZuDib::TotalBytes(dib);
    QByteArray out("BM", 2);
    const uint32_t fileSize = uint32_t(14 + size), zero = 0, off = uint32_t(14 + 40 + 4 * dib->biClrUsed);
    out.append(reinterpret_cast<const char*>(&fileSize), 4);
    out.append(reinterpret_cast<const char*>(&zero), 4);
    out.append(reinterpret_cast<const char*>(&off), 4);
    out.append(reinterpret_cast<const char*>(dib), qsizetype(size));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// The image class of these tests: BMP files only, and a count of loads so
// that a test sees where a copy came from.
int g_loads = 0;
// Global because the pictures make their images through the registry, where a test has no instance
// to set it on.
int32_t g_drawFlag = 0;  // the images' drawing flag
// Owns at most one DIB, null until Load or ExchangeSideImageDib supplies it; the header and DIB
// getters report that state instead of loading anything.
class BmpImage : public QemBase, public QemSideImage {
public:
    int32_t GetDrawFlag() const override { return g_drawFlag; }
    QString GetRuntimeClass() const override { return QStringLiteral("QemImage"); }
    QemBase* GetSideImageBase() override { return this; }
    QByteArray GetSideImageDib() const override { return {}; }
    int SaveSideImage(const QString&, int) override { return 0; }
    bool GetSideImageHeader(BITMAPINFOHEADER& out) const override
    {
        if (!dib_) return false;
        out = *dib_;
        return true;
    }
    const BITMAPINFOHEADER* GetSideImageDibPtr() const override { return dib_.get(); }
    bool ReadSideImageFileInfo(const QString& path, BITMAPINFOHEADER& out) override
    {
        // Reads the 40 bytes behind the file header and no pixels, so asking for a source's size
        // does not count as a load. An info header of another size is refused.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(14) || f.read(reinterpret_cast<char*>(&out), 40) != 40)
            return false;
        return out.biSize == 40;
    }
    ZuDibPtr ExchangeSideImageDib(ZuDibPtr dib) override
    {
        // After the swap the parameter holds the old DIB, which passes to the caller, or null if
        // there was none.
        std::swap(dib, dib_);
        return dib;
    }
    int Load(const QString& path, int*, ZuProgress*) override
    {
        // Counted before the read, so a failed load counts too. A failed load also drops the DIB
        // held before, while the path name stays.
        ++g_loads;
        dib_ = ReadBmp(path);
        if (dib_) SetPathName(&path);
        return dib_ ? 1 : 0;
    }
    int SaveAs(const QString& path, int*, ZuProgress*) override { return dib_ && WriteBmp(path, dib_.get()); }

private:
    ZuDibPtr dib_;
};

QString Tool(const QString& name, const QStringList& args, int* rc)
{
    return QemTesting::RunTool(name, args, rc);
}

bool HaveImageMagick()
{
    // Starting at -1 keeps a run that reports no exit code from passing as success.
    int rc = -1;
    Tool(QStringLiteral("convert"), {QStringLiteral("-version")}, &rc);
    return rc == 0;
}

// A noise image of `type` written by ImageMagick as an uncompressed BMP.
QString MakeNoiseBmp(const QString& folder, const QString& name, int w, int h, const QStringList& type)
{
    const QString path = folder + u'/' + name;
    QStringList args{QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("xc:"),
                     QStringLiteral("+noise"), QStringLiteral("Random")};
    args += type;
    // The BMP3 prefix asks for the Windows 3 form with its 40-byte info header, and no compression
    // means plain rows; ReadBmp handles just that layout. A failed run gives an empty path, which
    // ReadBmp turns into null.
    args += {QStringLiteral("-compress"), QStringLiteral("none"), QStringLiteral("BMP3:") + path};
    int rc = -1;
    Tool(QStringLiteral("convert"), args, &rc);
    return rc == 0 ? path : QString();
}

QImage ToImage(const BITMAPINFOHEADER* dib)
{
    // One common pixel format lets images of different depths and palettes be compared by colour,
    // not by table index.
    return PackedDibToImage(dib, qsizetype(ZuDib::TotalBytes(dib))).convertToFormat(QImage::Format_RGB32);
}

// A 24-bit image of w x h whose pixels are a smooth function of x and y.
ZuDibPtr Gradient(int w, int h)
{
    // Blue rises with x, green with y, and red swings between 28 and 228. The same size gives the
    // same bytes each time, so a test can build a source's DIB again instead of reading the file.
    ZuDibPtr dib = ZuDib::Alloc(w, h, 24, 0);
    for (int y = 0; y < h; ++y) {
        // Rows are padded to a multiple of 4 bytes, so the step is RowBytes and not 3 * w: 550
        // pixels take 1650 bytes but a row of 1652.
        uint8_t* row = ZuDib::Bits(dib.get()) + int64_t(y) * ZuDib::RowBytes(dib.get());
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint8_t(x * 255 / w);
            row[3 * x + 1] = uint8_t(y * 255 / h);
            row[3 * x + 2] = uint8_t(128 + 100 * std::sin(x * 0.01 + y * 0.02));
        }
    }
    return dib;
}

class SubImageTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Pictures find their image class by this name, so the maker has to be in place before the
        // first GetSubImage.
        QemClassRegistry::Register(QStringLiteral("QemImage"), 1,
                                   [] { return std::make_unique<BmpImage>(); });
        ASSERT_TRUE(dir_.isValid());
        // The override names the parent folder; the cache itself is the "piccache" folder below
        // it, which is where CacheFiles() looks.
        QemSubImages::SetCacheFolderOverride(dir_.path() + QStringLiteral("/cache"));
        QemSubImages::SetLimits(QemSubImageLimits{});
        g_loads = 0;
        g_drawFlag = 0;
    }
    void TearDown() override
    {
        QemSubImages::SetCacheFolderOverride(QString());
        QemSubImages::SetLimits(QemSubImageLimits{});
        // The registry outlives the fixture. A maker that returns null takes the place of
        // BmpImage, so later tests in the process are not handed images of this class.
        QemClassRegistry::Register(QStringLiteral("QemImage"), 1,
                                   []() -> std::unique_ptr<QemBase> { return nullptr; });
        ProjectTest::TearDown();
    }
    // A picture of type 1 on a BMP source of w x h.
    std::unique_ptr<QemPicture> Picture(const QString& name, int w, int h)
    {
        const QString path = dir_.path() + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        // An existing file is left alone and w and h are then ignored. A second call with the same
        // name therefore gives a new picture with an empty map on the same source, and callers may
        // pass 0, 0.
        if (!QFile::exists(path)) {
            EXPECT_TRUE(WriteBmp(path, Gradient(w, h).get()));
        }
        auto p = std::make_unique<QemPicture>();
        p->Type = QemPicture::kImage;
        p->SetPathName(&path);
        return p;
    }
    QStringList CacheFiles() const
    {
        return QDir(dir_.path() + QStringLiteral("/cache/piccache")).entryList(QDir::Files, QDir::Name);
    }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(SubImageTest, FactorsAndWhenTheWholeImageIsDrawn)
{
    // A ratio on the limit still takes the smaller factor: 0.2 gives 2, 0.199 gives 4. The last
    // two rows follow 0.4 / ratio: 0.4 / 0.01 = 40 and 0.4 / 0.005 = 80.
    const struct {
        double ratio;
        int factor;
    } cases[] = {{0.39, 2},   {0.2, 2},   {0.199, 4}, {0.05, 4},
                 {0.049, 16}, {0.02, 16}, {0.01, 40}, {0.005, 80}};
    for (const auto& c : cases) EXPECT_EQ(QemPicture::SubImageFactor(c.ratio), c.factor) << c.ratio;

    auto big = Picture(QStringLiteral("big.bmp"), 2100, 1100);
    // Null tells the caller to draw the whole image. At 0.1 the factor is 4, hence 2100 / 4 = 525
    // by 1100 / 4 = 275 below.
    EXPECT_EQ(big->GetSubImage(0.4), nullptr);
    BITMAPINFOHEADER* quarter = big->GetSubImage(0.1);
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(quarter->biWidth, 525);
    EXPECT_EQ(quarter->biHeight, 275);
    // The header came from the file, and the image was loaded to reduce it.
    EXPECT_EQ(big->GetBitmapInfo()->biWidth, 2100);
    // The same pointer shows that the second request is answered from the picture's map.
    EXPECT_EQ(big->GetSubImage(0.1), quarter);

    // A source 1024 wide gets no copy even at 0.01 and with 4000 rows.
    auto narrow = Picture(QStringLiteral("narrow.bmp"), 1024, 4000);
    EXPECT_EQ(narrow->GetSubImage(0.01), nullptr);
    QemPicture metafile;
    metafile.Type = QemPicture::kMetafile;
    EXPECT_EQ(metafile.GetSubImage(0.01), nullptr);
}

TEST_F(SubImageTest, CacheLevels)
{
    QemSubImageLimits memoryOnly;
    memoryOnly.level = 1;
    QemSubImages::SetLimits(memoryOnly);
    auto p = Picture(QStringLiteral("a.bmp"), 1100, 1100);
    // At level 1 nothing is made from the source, so a picture with an empty map has no copy to
    // give.
    EXPECT_EQ(p->GetSubImage(0.1), nullptr);
    EXPECT_TRUE(CacheFiles().isEmpty());

    // Level 2 samples; level 3 averages (a gradient shows the difference).
    QemSubImageLimits sampled;
    sampled.level = 2;
    // The picture that got nothing at level 1 is asked again, so the null answer must not have
    // been remembered.
    QemSubImages::SetLimits(sampled);
    BITMAPINFOHEADER* s = p->GetSubImage(0.1);
    ASSERT_NE(s, nullptr);
    const ZuDibPtr source = Gradient(1100, 1100);
    ZuDibPtr expected = QemPicture::ReduceDibSample(source.get(), 4);
    // Compares header, colour table and pixels in one go, which works because a packed DIB is one
    // block.
    EXPECT_EQ(std::memcmp(s, expected.get(), size_t(ZuDib::TotalBytes(s))), 0);
    EXPECT_EQ(CacheFiles().size(), 1);
    QemSubImages::SetLimits(QemSubImageLimits{});
    g_drawFlag = 1;  // the image asks for sharp pixels: sampled even at level 3
    // 0.03 gives factor 16, which is neither in the map nor on disk yet. Asking for 0.1 again
    // would return the copy made at level 2 and prove nothing about the flag.
    BITMAPINFOHEADER* s16 = p->GetSubImage(0.03);
    expected = QemPicture::ReduceDibSample(source.get(), 16);
    ASSERT_NE(s16, nullptr);
    EXPECT_EQ(std::memcmp(s16, expected.get(), size_t(ZuDib::TotalBytes(s16))), 0);
}

TEST_F(SubImageTest, DiskCacheAcrossPicturesStaleCopiesAndNameClashes)
{
    auto first = Picture(QStringLiteral("sea/chart.bmp"), 1200, 1100);
    // 0.3 gives factor 2, the number that ends the cache file's name.
    ASSERT_NE(first->GetSubImage(0.3), nullptr);
    const QStringList files = CacheFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("_2.bmp"))) << files[0].toStdString();
    EXPECT_TRUE(files[0].contains(QStringLiteral("_sea__chart_"))) << files[0].toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir_.path() + QStringLiteral("/cache/piccache")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another picture of the same source reads the copy from disk, without
    // loading the source.
    auto second = Picture(QStringLiteral("sea/chart.bmp"), 1200, 1100);
    g_loads = 0;
    BITMAPINFOHEADER* fromDisk = second->GetSubImage(0.3);
    ASSERT_NE(fromDisk, nullptr);
    // The one load is that of the cached copy, which the image class reads as well. The null
    // object on the next line shows that the picture does not hold its source, and 600 is 1200 /
    // 2.
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(second->GetObject(), nullptr);
    EXPECT_EQ(fromDisk->biWidth, 600);

    // A chart of the same name elsewhere never shares the entry.
    auto other = Picture(QStringLiteral("sea_chart.bmp"), 1100, 1100);
    ASSERT_NE(other->GetSubImage(0.3), nullptr);
    auto third = Picture(QStringLiteral("x/sea/chart.bmp"), 1300, 1100);
    ASSERT_NE(third->GetSubImage(0.3), nullptr);
    EXPECT_EQ(CacheFiles().size(), 3);

    // A source changed on disk gets a new entry; the old one is not drawn.
    const QString source = dir_.path() + QStringLiteral("/sea/chart.bmp");
    // The new width changes the file's size, so the hash changes even if both writes fall within
    // one tick of the file system's clock.
    ASSERT_TRUE(WriteBmp(source, Gradient(1400, 1100).get()));
    auto changed = Picture(QStringLiteral("sea/chart.bmp"), 0, 0);
    BITMAPINFOHEADER* fresh = changed->GetSubImage(0.3);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->biWidth, 700);

    // A copy older than the age limit is made again and written over.
    const QString copy = changed->CacheFilePath(2);
    struct utimbuf old {};
    // 31 days is one more than the default limit of 30. Just the copy is aged; touching the source
    // would change the cache name and hide what is checked here.
    old.actime = old.modtime = ::time(nullptr) - 31 * 86400;
    ASSERT_EQ(::utime(QFile::encodeName(copy).constData(), &old), 0);
    // A new picture is needed, as the map of `changed` still holds the copy and would answer
    // without looking at the disk.
    auto later = Picture(QStringLiteral("sea/chart.bmp"), 0, 0);
    g_loads = 0;
    ASSERT_NE(later->GetSubImage(0.3), nullptr);
    EXPECT_EQ(g_loads, 1);  // the source, not the stale copy
    EXPECT_LT(QFileInfo(copy).lastModified().secsTo(QDateTime::currentDateTime()), 86400);
}

TEST_F(SubImageTest, MemoryBudgetAndTotal)
{
    // Measured against the value at the start, because the total counts the pictures of the whole
    // process.
    const int64_t before = QemSubImages::Total();
    {
        auto p = Picture(QStringLiteral("b.bmp"), 1100, 1100);
        ASSERT_NE(p->GetSubImage(0.3), nullptr);
        // The total grows by the whole packed size and, once the picture is destroyed at the end
        // of the block, falls back by the same amount.
        EXPECT_EQ(QemSubImages::Total(), before + ZuDib::TotalBytes(p->FindSubImage(2)));
    }
    EXPECT_EQ(QemSubImages::Total(), before);

    // Over the budget: not entered, the file written all the same, and the
    // next paint reads it again from that file.
    QemSubImageLimits tight;
    // Leaves room for 1000 bytes, while the 550 x 550 copy takes 40 + 1652 * 550 = 908640.
    tight.bytes = before + 1000;
    QemSubImages::SetLimits(tight);
    auto p = Picture(QStringLiteral("c.bmp"), 1100, 1100);
    BITMAPINFOHEADER* out = p->GetSubImage(0.3);
    // Not in the map, yet still owned by the picture, which keeps one such DIB aside. `out` is not
    // used after the next GetSubImage, since that may replace it.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->biWidth, 550);
    EXPECT_EQ(p->SubImages.Count(), 0u);
    EXPECT_EQ(QemSubImages::Total(), before);
    EXPECT_EQ(CacheFiles().filter(QStringLiteral("__c_")).size(), 1);
    g_loads = 0;
    ASSERT_NE(p->GetSubImage(0.3), nullptr);
    EXPECT_EQ(g_loads, 1);
}

TEST_F(SubImageTest, CacheNames)
{
    // Separators in the folder become "_", and "__" marks where the base name starts. An empty key
    // is left out together with its underscore.
    EXPECT_EQ(QemPicture::MakeCacheName(QStringLiteral("/maps/sea/chart.tif"), 4, QString()),
              QStringLiteral("_maps_sea__chart_4.tif"));
    EXPECT_EQ(QemPicture::MakeCacheName(QStringLiteral("/maps/sea/chart.tif"), 4, QStringLiteral("ab12")),
              QStringLiteral("_maps_sea__chart_ab12_4.tif"));
    // Uncut, this name would have 1 + 300 + 10 = 311 characters. Cutting at the front keeps base
    // name, factor and extension, which tell the copies apart.
    const QString longFolder = QStringLiteral("/") + QString(300, u'd');
    const QString name = QemPicture::MakeCacheName(longFolder + QStringLiteral("/x.png"), 16, QString());
    // The last 250 characters with a "_" before them, less what Linux's
    // 255 bytes per name leave no room for.
    EXPECT_EQ(name.size(), 255);
    EXPECT_TRUE(name.startsWith(QStringLiteral("_ddd")));
    EXPECT_TRUE(name.endsWith(QStringLiteral("d__x_16.png")));
    // Japanese folder names: the name stays within Linux's 255 bytes.
    const QString jp = QStringLiteral("/") + QString(200, QChar(0x6D77)) + QStringLiteral("/海図.tif");
    const QString cut = QemPicture::MakeCacheName(jp, 2, QStringLiteral("0123456789abcdef"));
    // The limit is in bytes, not characters: each of the 200 folder characters takes three in
    // UTF-8, 600 in all. The key must survive the cut whole.
    EXPECT_LE(QFile::encodeName(cut).size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("_海図_0123456789abcdef_2.tif")));
}

// Sampled copies against ImageMagick's -sample (offset 1 % picks the
// block's first pixel; the flips turn the DIB's bottom-up rows).
TEST_F(SubImageTest, SampledReductionMatchesImageMagick)
{
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    const struct {
        const char* name;
        QStringList type;
        int bits;
    } cases[] = {
        {"t1.bmp", {QStringLiteral("-type"), QStringLiteral("bilevel")}, 1},
        {"t4.bmp",
         {QStringLiteral("-colors"), QStringLiteral("16"), QStringLiteral("-type"),
          QStringLiteral("palette")},
         4},
        {"t8.bmp",
         {QStringLiteral("-colors"), QStringLiteral("200"), QStringLiteral("-type"),
          QStringLiteral("palette")},
         8},
        {"t24.bmp", {QStringLiteral("-type"), QStringLiteral("truecolor")}, 24},
    };
    for (const auto& c : cases) {
        // Odd widths leave padded rows and partial bytes.
        const QString in = MakeNoiseBmp(dir_.path(), QString::fromLatin1(c.name), 81, 64, c.type);
        ASSERT_FALSE(in.isEmpty());
        ZuDibPtr dib = ReadBmp(in);
        ASSERT_NE(dib, nullptr);
        // ImageMagick chooses the depth from the colours it ends up with, so the case is checked
        // to be the one meant.
        ASSERT_EQ(dib->biBitCount, c.bits) << c.name;
        const QString ref = in + QStringLiteral(".png");
        int rc = -1;
        Tool(QStringLiteral("convert"),
             {in, QStringLiteral("-flip"), QStringLiteral("-define"), QStringLiteral("sample:offset=1"),
              QStringLiteral("-sample"), QStringLiteral("25%"), QStringLiteral("-flip"), ref},
             &rc);
        ASSERT_EQ(rc, 0);
        ZuDibPtr ours = QemPicture::ReduceDibSample(dib.get(), 4);
        ASSERT_NE(ours, nullptr);
        // Sampling picks existing pixels and keeps the depth, whereas the smooth reduction is
        // expected to give 24 bits.
        EXPECT_EQ(ours->biBitCount, c.bits);
        const QImage a = ToImage(ours.get());
        const QImage b = QImage(ref).convertToFormat(QImage::Format_RGB32);
        // Has to stop the test on a mismatch, as the loop below reads both images with the bounds
        // of one.
        ASSERT_EQ(a.size(), b.size()) << c.name;
        int differ = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differ, 0) << c.name;
    }
}

// Smooth copies: the block mean against ImageMagick's box filter (within a
// rounding step on noise), and a Catmull-Rom resize on a smooth image.
TEST_F(SubImageTest, SmoothReductionAgainstImageMagick)
{
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    const struct {
        const char* filter;
        bool noise;
        int maxDiff;
        double meanDiff;
    } cases[] = {{"Box", true, 1, 0.6}, {"Catrom", false, 4, 1.0}};
    for (const auto& c : cases) {
        // Both cases use this one path: the noise case writes it through MakeNoiseBmp, the
        // gradient case overwrites it.
        const QString in = dir_.path() + QStringLiteral("/s.bmp");
        ZuDibPtr dib;
        if (c.noise) {
            dib = ReadBmp(MakeNoiseBmp(dir_.path(), QStringLiteral("s.bmp"), 160, 120,
                                       {QStringLiteral("-type"), QStringLiteral("truecolor")}));
        } else {
            dib = Gradient(640, 480);
            ASSERT_TRUE(WriteBmp(in, dib.get()));
        }
        ASSERT_NE(dib, nullptr);
        const QString ref = in + QStringLiteral(".png");
        int rc = -1;
        Tool(QStringLiteral("convert"),
             {in, QStringLiteral("-filter"), QString::fromLatin1(c.filter), QStringLiteral("-resize"),
              QStringLiteral("25%"), ref},
             &rc);
        ASSERT_EQ(rc, 0);
        ZuDibPtr ours = QemPicture::ReduceDibSmooth(dib.get(), 4);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->biBitCount, 24);
        const QImage a = ToImage(ours.get());
        const QImage b = QImage(ref).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const int d[3] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))};
                // Each colour channel counts by itself, so a large error in one is not hidden by
                // the other two.
                for (int v : d) worst = std::max(worst, v), sum += v;
            }
        EXPECT_LE(worst, c.maxDiff) << c.filter;
        // The mean runs over channels: the noise case gives 40 x 30 pixels, 3600 values, so the
        // differences may add up to 2160.
        EXPECT_LE(sum / (3.0 * a.width() * a.height()), c.meanDiff) << c.filter;
    }
}
