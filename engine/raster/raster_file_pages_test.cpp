// The page counts the raster library hands the layers below it: a TIFF
// put together by libtiff's own tiffcp, counted as tiffinfo counts it.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_file_pages.h"
#include "engine/raster/raster_services.h"
#include "platform/core/testing/judges.h"

namespace {

// Counts the same three-directory file twice, once from tiffinfo's printed text and once through
// CountTiff, so the expected number comes from libtiff and not from the engine.
TEST(RasterFilePages, TiffPagesAsLibtiffsToolsCountThem)
{
    // Must come first: this call puts the TIFF counter into QemFilePages that CountTiff is tested
    // with below.
    InstallEngineRasterServices();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString multi = dir.filePath(QStringLiteral("multi.tif"));
    const QString data = QStringLiteral(KIV_TESTDATA "/tiff/");
    ASSERT_EQ(
        KivTesting::ExecuteJudge(QStringLiteral("tiffcp"),
                                 {data + QStringLiteral("bits2.tif"), data + QStringLiteral("rgba_strip.tif"),
                                  data + QStringLiteral("palette_packbits.tif"), multi}),
        0);
    QProcess info;
    ASSERT_TRUE(KivTesting::StartJudge(info, QStringLiteral("tiffinfo"), {multi}));
    ASSERT_TRUE(info.waitForFinished(30000));
    const int directories =
        QString::fromUtf8(info.readAllStandardOutput()).count(QStringLiteral("TIFF Directory"));
    // Guards the judge itself: one directory from each of the three inputs, so a change in
    // tiffinfo's wording can't pass as 0 == 0.
    EXPECT_EQ(directories, 3);

    int pages = 0;
    EXPECT_EQ(QemFilePages::CountTiff(multi, &pages), 1);
    EXPECT_EQ(pages, directories);

    // A damaged file counts nothing.
    const QString junk = dir.filePath(QStringLiteral("junk.tif"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because of the NUL inside the literal: 3 + 1 + 7 = 11 bytes.
    file.write("II*\0garbage", 11);
    file.close();
    EXPECT_EQ(QemFilePages::CountTiff(junk, &pages), 0);
    // The variable still held 3 from the first count, so this proves that a failed count resets
    // it.
    EXPECT_EQ(pages, 0);
}

}  // namespace
