#include "app/tools/sample_chart/sample_source.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

QString Source(const char* name)
{
    return QDir(QStringLiteral(KIV_SAMPLE_SOURCE)).filePath(QLatin1String(name));
}

QString WriteText(const QTemporaryDir& dir, const char* text)
{
    const QString path = dir.filePath(QStringLiteral("input.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

TEST(SampleSource, CommittedFilesRead)
{
    std::vector<SampleLand> land;
    std::vector<SampleLight> lights;
    std::vector<SamplePlace> places;
    QString error;
    ASSERT_TRUE(ReadSampleLand(Source("gshhg_land.txt"), land, &error)) << error.toStdString();
    ASSERT_TRUE(ReadSampleLights(Source("lights.tsv"), lights, &error)) << error.toStdString();
    ASSERT_TRUE(ReadSamplePlaces(Source("places.tsv"), places, &error)) << error.toStdString();
    EXPECT_EQ(land.size(), 82u);
    // The first vertex of the largest polygon, as the extraction wrote it.
    EXPECT_EQ(land[0].rings[0][0].x, 138.9);
    EXPECT_EQ(land[0].rings[0][0].y, 35.0437401746);
    ASSERT_EQ(lights.size(), 5u);
    EXPECT_EQ(lights[1].number, 2018);
    EXPECT_EQ(lights[1].name, QStringLiteral("剱埼灯台"));
    EXPECT_DOUBLE_EQ(lights[1].lat, 35 + 8 / 60.0 + 25 / 3600.0);
    EXPECT_TRUE(lights[1].hasSector);
    EXPECT_EQ(lights[1].sectorFrom, 207);
    EXPECT_EQ(lights[1].sectorTo, 75);
    EXPECT_FALSE(lights[0].hasSector);
    EXPECT_DOUBLE_EQ(lights[3].lon, 139 + 45 / 60.0 + 27.2 / 3600.0);
    EXPECT_EQ(places.size(), 16u);
    // Everything lies inside the area the land was cut to.
    const SampleArea area;
    for (const SampleLight& l : lights) {
        EXPECT_TRUE(l.lon > area.west && l.lon < area.east && l.lat > area.south && l.lat < area.north)
            << l.name.toStdString();
    }
}

TEST(SampleSource, DamagedFilesNameTheLine)
{
    QTemporaryDir dir;
    struct Case {
        int file;  // 0 land, 1 lights, 2 places
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {0, "> P 1\n0 0\n1 0\n1 1\n0 1\n", ":5: a ring is not closed"},
        {0, "> H 1\n0 0\n1 0\n1 1\n0 0\n", ":1: a hole without its polygon"},
        {0, "> P 1\n0 0\n1,5 0\n", ":3: bad vertex"},
        {0, "> P 1\n0 0\n1 0\n0 0\n", ":4: a ring needs four points"},
        {0, "# nothing\n", "no land polygon"},
        {1, "1\tA\t35-61-00\t139-00-00\tFl\t10\t-\t-\n", ":1: bad position"},
        {1, "1\tA\t35-00-00\t139-00-00\tFl\t10\t20-400\t-\n", ":1: bad sector"},
        {1, "1\tA\t35-00-00\t139-00-00\tFl\t0\t-\t-\n", ":1: bad range"},
        {1, "# head\n1\tA\t35-00-00\n", ":2: eight columns expected"},
        {2, "東京湾\t5\t139\t35\n", ":1: bad name or kind"},
    };
    for (const Case& c : cases) {
        const QString path = WriteText(dir, c.text);
        QString error;
        std::vector<SampleLand> land;
        std::vector<SampleLight> lights;
        std::vector<SamplePlace> places;
        const bool ok = c.file == 0   ? ReadSampleLand(path, land, &error)
                        : c.file == 1 ? ReadSampleLights(path, lights, &error)
                                      : ReadSamplePlaces(path, places, &error);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_TRUE(error.endsWith(QLatin1String(c.message))) << error.toStdString();
    }
    std::vector<SampleLand> land;
    QString error;
    EXPECT_FALSE(ReadSampleLand(dir.filePath(QStringLiteral("missing.txt")), land, &error));
    EXPECT_TRUE(error.endsWith(QLatin1String("cannot be read")));
}

TEST(SampleSource, ShorelineLeavesOutTheCutEdges)
{
    const SampleArea area{0, 10, 0, 10};
    // Land on the west edge: the coast runs from (0,2) out to (3,5) and back
    // to (0,8); the closing part along x = 0 is where the land was cut.
    const std::vector<_FPOINT> cut = {{0, 8}, {0, 2}, {2, 2}, {3, 5}, {2, 8}, {0, 8}};
    auto runs = ShorelineRuns(cut, area);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 5u);
    EXPECT_EQ(runs[0].front().y, 2);
    EXPECT_EQ(runs[0].back().y, 8);
    // A corner of the area: two edge segments in a row, still one coast.
    const std::vector<_FPOINT> corner = {{0, 3}, {0, 0}, {4, 0}, {3, 2}, {0, 3}};
    runs = ShorelineRuns(corner, area);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size(), 3u);
    // Land crossing the area: two coasts.
    const std::vector<_FPOINT> band = {{0, 4}, {0, 6}, {5, 7}, {10, 6}, {10, 4}, {5, 3}, {0, 4}};
    EXPECT_EQ(ShorelineRuns(band, area).size(), 2u);
    // An island touches no edge: the whole ring.
    const std::vector<_FPOINT> island = {{4, 4}, {5, 4}, {5, 5}, {4, 4}};
    runs = ShorelineRuns(island, area);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size(), 4u);
    // A vertex on the edge between two coast segments does not cut it.
    const std::vector<_FPOINT> touch = {{2, 2}, {0, 5}, {2, 8}, {4, 5}, {2, 2}};
    EXPECT_EQ(ShorelineRuns(touch, area).size(), 1u);
}

TEST(SampleSource, DegreesMinutesSeconds)
{
    double d = 0;
    EXPECT_TRUE(ParseDms(QStringLiteral("34-58-31.1"), d));
    EXPECT_DOUBLE_EQ(d, 34 + 58 / 60.0 + 31.1 / 3600.0);
    for (const char* bad : {"34-58", "34-60-00", "34-00-60", "a-b-c", "34-58-31,1", "-34-1-1"})
        EXPECT_FALSE(ParseDms(QLatin1String(bad), d)) << bad;
}

}  // namespace
