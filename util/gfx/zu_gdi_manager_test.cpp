/*
 * Runs the process-wide manager against an ini file and compares its state, the file left behind
 * and the objects it hands out. Because the manager outlives a single test, the fixture destroys
 * it before and after each one, so the first GetInstance call yields fresh constructor values.
 * Tests write the profile with Edit before Start, since values are read at the first start only,
 * and look at the saved text through Contents. The image tests compare the drawing object or DIB
 * with what Qt holds for the same picture.
 */
#include "util/gfx/zu_gdi_manager.h"

#include <cstdlib>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"

using namespace Gdiplus;

namespace {

class GdiManager : public profile_testing::IniFileTest {
protected:
    void SetUp() override
    {
        IniFileTest::SetUp();
        ZuGdiManager::Destroy();
    }
    void TearDown() override
    {
        ZuGdiManager::Destroy();
        IniFileTest::TearDown();
    }
};

}  // namespace

TEST_F(GdiManager, EmptyProfileGivesTheReadDefaults)
{
    ZuGdiManager* m = ZuGdiManager::GetInstance();
    EXPECT_EQ(m->LineDraw, 1);  // constructor values until the first start
    EXPECT_EQ(m->AntiAliasFont, 1);
    // An empty profile does not keep the constructor values: LineDraw and AntiAliasFont drop from
    // 1 to 0 here.
    m->Start();
    EXPECT_EQ(m->Enabled, 1);
    EXPECT_EQ(m->LineDraw, 0);
    EXPECT_EQ(m->PolFill, 1);
    EXPECT_EQ(m->ImageDraw, 1);
    EXPECT_EQ(m->AntiAliasFont, 0);
    EXPECT_EQ(m->NoPrint, 0);
    EXPECT_EQ(m->GetParam(30), 3);
    EXPECT_EQ(m->GetParam(42), 24);
    EXPECT_EQ(m->GetParam(43), 128);
    // GetParam gives 0 both for an absent parameter and for a stored 0; only HasParam tells them
    // apart.
    EXPECT_EQ(m->GetParam(7), 0);
    EXPECT_FALSE(m->HasParam(7));
    EXPECT_EQ(ZuGdi::UseForLines(), 0);
    EXPECT_EQ(ZuGdi::GetParam(44), 1);
}

TEST_F(GdiManager, ParametersFromTheProfile)
{
    // -9999999 reads as absent, while an explicit 0 counts as present; Param100 is not taken up
    // although it stands in the section.
    Edit("[ZuGdi]\nParam30=2\nParam7=-9999999\nParam8=0\nParam100=5\nLineDraw=1\n");
    ZuGdiManager* m = ZuGdiManager::GetInstance();
    m->Start();
    EXPECT_EQ(m->LineDraw, 1);
    EXPECT_FALSE(m->HasParam(7));
    EXPECT_TRUE(m->HasParam(8));
    EXPECT_FALSE(m->HasParam(100));
    QImage img(8, 8, QImage::Format_ARGB32);
    Bitmap* bmp = new Bitmap(img);
    // From here the drawing object owns bmp; the raw pointer serves only for the identity check
    // below.
    std::unique_ptr<ZuGdi> g(m->CreateGraphicsForImage(bmp));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetInterpolationMode(), InterpolationModeBicubic);
    EXPECT_EQ(g->GetSmoothingMode(), SmoothingModeAntiAlias);
    EXPECT_EQ(g->GetTargetImage(), bmp);

    // An unlisted value leaves the library default.
    m->SetParam(30, 5);
    std::unique_ptr<ZuGdi> g2(m->CreateGraphicsForImage(new Bitmap(img)));
    EXPECT_EQ(g2->GetInterpolationMode(), InterpolationModeHighQualityBicubic);
}

TEST_F(GdiManager, StartsNestAndOnlyTheLastStopSaves)
{
    Edit("[ZuGdi]\nParam8=0\n");
    ZuGdiManager* m = ZuGdiManager::GetInstance();
    m->Start();
    // Edit replaces the whole file, so Param8=0 now exists only in the manager's memory. Finding
    // it in the saved text, with LineDraw back at 0, shows that the last Stop writes the values
    // held since the first Start.
    Edit("[ZuGdi]\nLineDraw=1\n");
    m->Start();  // no second read
    EXPECT_EQ(m->LineDraw, 0);
    m->Stop();
    EXPECT_TRUE(m->IsRunning());
    EXPECT_EQ(m->GetStartCount(), 1);
    m->Stop();
    EXPECT_FALSE(m->IsRunning());
    const QByteArray saved = Contents();
    EXPECT_TRUE(saved.contains("Param8=0")) << saved.constData();
    EXPECT_TRUE(saved.contains("LineDraw=0"));
    EXPECT_TRUE(saved.contains("Param30=3"));
    EXPECT_FALSE(saved.contains("Param7="));

    // Destroying a started manager writes nothing.
    ZuGdiManager::GetInstance()->Start();
    // Changed after the start, so a save during Destroy would show up as a difference from this
    // text.
    Edit("[Other]\nA=1\n");
    ZuGdiManager::Destroy();
    EXPECT_EQ(Contents(), QByteArray("[Other]\nA=1\n"));
}

TEST_F(GdiManager, NoSurfaceBeforeStartOrOnIndexedImages)
{
    QStringList trace;
    ZuGdiManager::SetTraceSink([&](const QString& t) { trace << t; });
    ZuGdiManager* m = ZuGdiManager::GetInstance();
    // A stack bitmap works only because both calls must fail: on success the drawing object would
    // take it over.
    Bitmap bmp(4, 4);
    EXPECT_EQ(m->CreateGraphicsForImage(&bmp), nullptr);
    m->Start();
    Bitmap mono(4, 4, PixelFormat8bppIndexed);
    EXPECT_EQ(m->CreateGraphicsForImage(&mono), nullptr);
    EXPECT_EQ(trace, QStringList(
                         {QStringLiteral("CreateGdiplus failed."), QStringLiteral("CreateGdiplus failed.")}));
    // The sink refers to the local list, so it has to go before the list does; TearDown still
    // destroys the manager afterwards.
    ZuGdiManager::SetTraceSink(nullptr);
}

TEST_F(GdiManager, LoadImageGivesTheDepthClassAndA24Or32BitDib)
{
    struct Case {
        const char* name;
        QImage::Format format;
        // Size of the colour table; 0 marks a format whose pixels are set by colour, not by index.
        int colours;
        // The class returned for the file, which may differ from the DIB's depth: mono.png gives
        // class 1 but a 24-bit DIB.
        int cls;
        int depth;
    } cases[] = {
        {"index.png", QImage::Format_Indexed8, 100, 8, 24},
        {"mono.png", QImage::Format_Mono, 2, 1, 24},
        {"argb.png", QImage::Format_ARGB32, 0, 32, 32},
        {"grey16.png", QImage::Format_Grayscale16, 0, 24, 24},
        {"rgb.bmp", QImage::Format_RGB888, 0, 24, 24},
    };
    ZuGdiManager::GetInstance()->Start();
    for (const Case& k : cases) {
        QImage img(7, 3, k.format);
        if (k.colours) {
            QList<QRgb> table;
            for (int i = 0; i < k.colours; ++i) table.append(qRgb(i * 2, 255 - i, 7));
            img.setColorTable(table);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 7; ++x) img.setPixel(x, y, uint((x + y) % k.colours));
        } else {
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 7; ++x) img.setPixelColor(x, y, QColor(x * 30, y * 80, 200, 128 + x));
        }
        const QString path = dir.filePath(QString::fromLatin1(k.name));
        ASSERT_TRUE(img.save(path));
        // Read back from the file, so whatever the format lost on saving is missing from the
        // expectation too.
        const QImage expect = QImage(path).convertToFormat(QImage::Format_ARGB32);
        BITMAPINFOHEADER* dib = nullptr;
        ASSERT_EQ(ZuGdiManager::GetInstance()->LoadImage(path, &dib), k.cls) << k.name;
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib->biBitCount, k.depth);
        EXPECT_EQ(dib->biWidth, 7);
        EXPECT_EQ(dib->biHeight, 3);
        // Pixel (x, y) from the top lies in stored row 2 - y.
        const int stride = ((7 * k.depth + 31) / 32) * 4;
        // Pixels follow the 40-byte header directly, as these depths carry no colour table. At 24
        // bits a row is 21 bytes padded to 24, so pixel (2, 0) starts at 24 * 2 + 6 = 54.
        const uint8_t* px = reinterpret_cast<uint8_t*>(dib) + 40;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint8_t* p = px + stride * (2 - y) + x * (k.depth / 8);
                const QRgb e = expect.pixel(x, y);
                // The 32-bit DIB keeps colours unmultiplied beside their alpha, so they compare as
                // they are.
                const int a = k.depth == 32 ? 255 : qAlpha(e);
                EXPECT_NEAR(p[2], qRed(e) * a / 255, 1) << k.name << x << y;
                EXPECT_NEAR(p[1], qGreen(e) * a / 255, 1);
                EXPECT_NEAR(p[0], qBlue(e) * a / 255, 1);
                if (k.depth == 32) {
                    EXPECT_EQ(p[3], qAlpha(e));
                }
            }
        std::free(dib);
    }
    // A non-null start value proves that a failed load clears the pointer itself.
    BITMAPINFOHEADER* dib = reinterpret_cast<BITMAPINFOHEADER*>(1);
    EXPECT_EQ(ZuGdiManager::GetInstance()->LoadImage(dir.filePath(QStringLiteral("none.png")), &dib), 0);
    EXPECT_EQ(dib, nullptr);
}
