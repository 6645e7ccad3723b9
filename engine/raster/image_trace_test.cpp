// Thinning and tracing of two-colour images: small drawn cases where the
// answer is known, and property checks against scikit-image (skeletons
// keep components and holes, lines one pixel wide) and potrace (outlines:
// how many and what they enclose).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/layer/qem_layer.h"
#include "engine/raster/image_trace.h"
#include "engine/raster/qem_image.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_progress.h"

namespace {

// A 1-bit image of the art, its first line the top row; '#' is dark.
// darkFirst: entry 0 is black (clear bits are the dark ones).
std::unique_ptr<QemImage> Art(const std::vector<std::string>& art, bool darkFirst = false)
{
    const int h = int(art.size()), w = int(art[0].size());
    const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
    const RGBQUAD table[2] = {darkFirst ? black : white, darkFirst ? white : black};
    auto image = std::make_unique<QemImage>();
    if (!image->Create(w, h, 1, 2, table, 0)) return nullptr;
    uint8_t* bits = image->GetBits();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bits + (h - 1 - y) * image->GetRowBytes();
        for (int x = 0; x < w; ++x) {
            const bool set = (art[size_t(y)][size_t(x)] == '#') != darkFirst;
            const uint8_t mask = uint8_t(0x80 >> (x & 7));
            row[x >> 3] = set ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
        }
    }
    image->SetModified(false);
    return image;
}

// A picture of w x h whose dark pixels are where inside(x, y) holds (y from the top).
std::unique_ptr<QemImage> Shape(int w, int h, const std::function<bool(int, int)>& inside)
{
    std::vector<std::string> art(size_t(h), std::string(size_t(w), '.'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inside(x, y)) art[size_t(y)][size_t(x)] = '#';
    return Art(art);
}

// The dark pixels as art again (first line the top row).
std::vector<std::string> Dark(const QemImage& image)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    const RGBQUAD* t = image.GetColorTable();
    const bool setDark =
        t[1].rgbRed + t[1].rgbGreen + t[1].rgbBlue < t[0].rgbRed + t[0].rgbGreen + t[0].rgbBlue;
    std::vector<std::string> out(size_t(h), std::string(size_t(w), '.'));
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.GetBits() + (h - 1 - y) * image.GetRowBytes();
        for (int x = 0; x < w; ++x)
            if ((((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) == setDark) out[size_t(y)][size_t(x)] = '#';
    }
    return out;
}

struct Arc {
    std::vector<_FPOINT> points;
};

std::vector<Arc> Arcs(const QemLayer& layer)
{
    std::vector<Arc> out;
    for (int32_t i = 1; i <= layer.GetArcCountEx(); ++i) {
        const LayerArc* arc = layer.GetArc(i);
        if (!arc || !arc->AP) continue;
        out.push_back({std::vector<_FPOINT>(arc->AP, arc->AP + arc->Count)});
    }
    return out;
}

double Area(const std::vector<_FPOINT>& ring)
{
    double a = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::fabs(a) / 2;
}

class CancelAt : public ZuProgress {
public:
    explicit CancelAt(int at) : at_(at) {}
    int SetPos(int pos, int) override { return pos >= at_; }

private:
    int at_;
};

}  // namespace

// ---- thinning ----

TEST(ImageThin, KnownStrokes)
{
    // A bar five pixels thick thins to one line along its middle row.
    std::vector<std::string> bar(9, std::string(30, '.'));
    for (int y = 2; y <= 6; ++y)
        for (int x = 3; x <= 26; ++x) bar[size_t(y)][size_t(x)] = '#';
    auto image = Art(bar);
    ASSERT_EQ(image->Thin(64, nullptr), 1);
    EXPECT_TRUE(image->IsModified());
    const std::vector<std::string> thin = Dark(*image);
    for (int x = 6; x <= 23; ++x) {
        int column = 0;
        for (int y = 0; y < 9; ++y) column += thin[size_t(y)][size_t(x)] == '#';
        EXPECT_EQ(column, 1) << "column " << x;
        EXPECT_EQ(thin[4][size_t(x)], '#') << "column " << x;
    }

    // An isolated pixel and a diagonal line stay as they are.
    const std::vector<std::string> kept = {
        "..........", ".#........", "..........", "....#.....",
        ".....#....", "......#...", ".......#..", "..........",
    };
    image = Art(kept);
    ASSERT_EQ(image->Thin(64, nullptr), 1);
    EXPECT_EQ(Dark(*image), kept);

    // Black first in the table: the clear bits are the strokes.
    image = Art(bar, true);
    ASSERT_EQ(image->Thin(64, nullptr), 1);
    EXPECT_EQ(Dark(*image), thin);
}

TEST(ImageThin, RefusalsAndCancelLeaveTheImage)
{
    auto colour = std::make_unique<QemImage>();
    ASSERT_TRUE(colour->Create(8, 8, 8, 256, nullptr, 1));
    colour->SetModified(false);
    EXPECT_EQ(colour->Thin(64, nullptr), 0);
    EXPECT_FALSE(colour->IsModified());

    auto big = Shape(40, 300, [](int x, int) { return x >= 10 && x < 30; });
    const std::vector<std::string> before = Dark(*big);
    CancelAt cancel(60);
    EXPECT_EQ(big->Thin(64, &cancel), 0);
    EXPECT_FALSE(big->IsModified());
    const std::vector<std::string> after = Dark(*big);
    // The rows written back (the bottom ones) are thinned, the rest not.
    EXPECT_EQ(after[100], before[100]);
    EXPECT_NE(after[299 - 30], before[299 - 30]);
}

TEST(ImageThin, PassesStayWithinTheWindow)
{
    // A disc 200 pixels across needs about a hundred passes.
    auto disc = Shape(220, 220, [](int x, int y) { return std::hypot(x - 110, y - 110) < 100; });
    ImageThinner thinner(10);  // raised to 64
    ASSERT_EQ(thinner.Run(*disc, nullptr), 1);
    EXPECT_EQ(thinner.GetMaxPassCount(), 62);
    ImageThinner wide(300);
    auto again = Shape(220, 220, [](int x, int y) { return std::hypot(x - 110, y - 110) < 100; });
    ASSERT_EQ(wide.Run(*again, nullptr), 1);
    EXPECT_GT(wide.GetMaxPassCount(), 62);
    EXPECT_LE(wide.GetMaxPassCount(), 298);
}

// Against scikit-image: the thinned picture is a subset of the input with
// the same 8-connected components and Euler number, one pixel wide (no
// 2 x 2 block), and no thicker than skimage's own skeleton by much.
TEST(ImageThin, KeepsTopologyAsScikitImageSees)
{
    const std::vector<std::function<bool(int, int)>> shapes = {
        // a ring, a thick letter L and a blob with two holes
        [](int x, int y) {
            const double r = std::hypot(x - 40, y - 40);
            return r > 20 && r < 32;
        },
        [](int x, int y) {
            return (x >= 10 && x < 22 && y >= 5 && y < 70) || (x >= 10 && x < 70 && y >= 58 && y < 70);
        },
        [](int x, int y) {
            const bool blob = std::hypot(x - 40, (y - 40) * 1.5) < 36;
            return blob && std::hypot(x - 25, y - 40) > 6 && std::hypot(x - 55, y - 40) > 8;
        },
    };
    ASSERT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("numpy"), QStringLiteral("skimage")}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const auto& inside : shapes) {
        auto image = Shape(80, 80, inside);
        const std::vector<std::string> before = Dark(*image);
        ASSERT_EQ(image->Thin(64, nullptr), 1);
        const std::vector<std::string> after = Dark(*image);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                if (after[size_t(y)][size_t(x)] == '#') {
                    EXPECT_EQ(before[size_t(y)][size_t(x)], '#');
                }
                if (x < 79 && y < 79) {
                    const bool block =
                        after[size_t(y)][size_t(x)] == '#' && after[size_t(y)][size_t(x + 1)] == '#' &&
                        after[size_t(y + 1)][size_t(x)] == '#' && after[size_t(y + 1)][size_t(x + 1)] == '#';
                    EXPECT_FALSE(block) << "shape " << index << " at " << x << "," << y;
                }
            }
        const QString a = dir.filePath(QStringLiteral("a%1.txt").arg(index)),
                      b = dir.filePath(QStringLiteral("b%1.txt").arg(index));
        for (const auto& [path, art] : {std::pair{a, before}, std::pair{b, after}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (const std::string& line : art) f.write((line + "\n").c_str());
        }
        const char* script =
            "import sys, numpy as np\n"
            "from skimage.measure import label, euler_number\n"
            "from skimage.morphology import skeletonize\n"
            "def read(p): return np.array([[c == '#' for c in l.strip()] for l in open(p)])\n"
            "a, b = read(sys.argv[1]), read(sys.argv[2])\n"
            "print(label(a, connectivity=2).max(), label(b, connectivity=2).max(),\n"
            "      euler_number(a, connectivity=2), euler_number(b, connectivity=2),\n"
            "      int(skeletonize(a).sum()), int(b.sum()))\n";
        QProcess p;
        KivTesting::StartJudge(p, KivTesting::PythonJudge(),
                               {QStringLiteral("-c"), QString::fromLatin1(script), a, b});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QStringList v = QString::fromUtf8(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(v.size(), 6) << p.readAllStandardError().toStdString();
        EXPECT_EQ(v[0], v[1]) << "components of shape " << index;
        EXPECT_EQ(v[2].trimmed(), v[3].trimmed()) << "Euler number of shape " << index;
        const int skimage = v[4].toInt(), ours = v[5].trimmed().toInt();
        EXPECT_NEAR(ours, skimage, 0.25 * skimage) << "shape " << index;
        ++index;
    }
}

// ---- tracing ----

TEST(ImageTrace, CentreLinesOfKnownShapes)
{
    // A straight line: one arc of two vertices, end to end.
    auto line = Art({"..........", ".########.", ".........."});
    std::unique_ptr<QemLayer> layer = line->TraceToLayer(0x2000, 1, 0, 0, 0, 0, 0, false, nullptr);
    ASSERT_TRUE(layer);
    std::vector<Arc> arcs = Arcs(*layer);
    ASSERT_EQ(arcs.size(), 1u);
    ASSERT_EQ(arcs[0].points.size(), 2u);
    EXPECT_EQ(std::fabs(arcs[0].points[0].x - arcs[0].points[1].x), 7);
    EXPECT_EQ(arcs[0].points[0].y, 1);

    // A closed ring one pixel wide: one closed arc.
    auto ring = Art({".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", "......."});
    layer = ring->TraceToLayer(0x2000, 1, 0, 0, 0, 0, 0, false, nullptr);
    ASSERT_TRUE(layer);
    arcs = Arcs(*layer);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].points.front().x, arcs[0].points.back().x);
    EXPECT_EQ(arcs[0].points.front().y, arcs[0].points.back().y);

    // A T: three arcs meeting at one node after the clean-up.
    auto tee = Art({
        "...............",
        ".#############.",
        ".......#.......",
        ".......#.......",
        ".......#.......",
        ".......#.......",
        ".......#.......",
        "...............",
    });
    layer = tee->TraceToLayer(0, 1, 2, 1, 0, 0, 0, false, nullptr);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->CountLiveArcs(), 3);
    int junctions = 0;
    for (int32_t i = 1; i <= layer->GetNodeCountEx(); ++i)
        if (const LayerNode* node = layer->GetNode(i)) junctions += node->Count == 3;
    EXPECT_EQ(junctions, 1);

    // A stroke shorter than the minimum length between two end points goes.
    auto dash = Art({".......", ".###...", "......."});
    layer = dash->TraceToLayer(0x2000, 1, 10, 0, 0, 0, 0, false, nullptr);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->CountLiveArcs(), 0);
    layer = dash->TraceToLayer(0x2000, 1, 2, 0, 0, 0, 0, false, nullptr);
    EXPECT_EQ(layer->CountLiveArcs(), 1);
}

TEST(ImageTrace, ToleranceZeroKeepsEveryTurn)
{
    // A staircase: with no tolerance every step is a vertex, with a wide one
    // the diagonal is one segment.
    auto stairs = Art({
        "..............",
        ".##...........",
        "...##.........",
        ".....##.......",
        ".......##.....",
        ".........##...",
        "..............",
    });
    std::unique_ptr<QemLayer> exact = stairs->TraceToLayer(0x2000 | 0x1000, 0, 0, 0, 3, 0, 0, false, nullptr);
    std::unique_ptr<QemLayer> loose =
        stairs->TraceToLayer(0x2000 | 0x1000, 10, 0, 0, 3, 0, 0, false, nullptr);
    ASSERT_TRUE(exact && loose);
    size_t exactPoints = 0, loosePoints = 0;
    for (const Arc& a : Arcs(*exact)) exactPoints += a.points.size();
    for (const Arc& a : Arcs(*loose)) loosePoints += a.points.size();
    EXPECT_EQ(exactPoints, 10u);
    EXPECT_EQ(loosePoints, 2u);
}

TEST(ImageTrace, OutlinesOfSquares)
{
    // A filled square in the middle: one closed outline around it.
    auto middle = Shape(20, 20, [](int x, int y) { return x >= 5 && x < 15 && y >= 5 && y < 15; });
    std::unique_ptr<QemLayer> layer = middle->TraceToLayer(2, 0.5, 0, 0, 0, 0, 0, false, nullptr);
    ASSERT_TRUE(layer);
    std::vector<Arc> arcs = Arcs(*layer);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].points.front().x, arcs[0].points.back().x);
    EXPECT_EQ(arcs[0].points.front().y, arcs[0].points.back().y);
    EXPECT_NEAR(Area(arcs[0].points), 81, 1e-9);  // through the centres of the outer pixels

    // One touching the right edge: an open polyline that stops at the border.
    auto edge = Shape(20, 20, [](int x, int y) { return x >= 10 && y >= 5 && y < 15; });
    layer = edge->TraceToLayer(2, 0.5, 0, 0, 0, 0, 0, false, nullptr);
    ASSERT_TRUE(layer);
    arcs = Arcs(*layer);
    ASSERT_EQ(arcs.size(), 1u);
    const _FPOINT a = arcs[0].points.front(), b = arcs[0].points.back();
    EXPECT_FALSE(a.x == b.x && a.y == b.y);
    for (const _FPOINT& p : arcs[0].points) EXPECT_LT(p.x, 19);
}

TEST(ImageTrace, RefusalsAndTheMapFrame)
{
    auto colour = std::make_unique<QemImage>();
    ASSERT_TRUE(colour->Create(8, 8, 24, 0, nullptr, 1));
    EXPECT_FALSE(colour->TraceToLayer(0, 1, 0, 0, 0, 0, 0, false, nullptr));
    CancelAt cancel(0);
    auto line = Art({"..........", ".########.", ".........."});
    EXPECT_FALSE(line->TraceToLayer(0x2000, 1, 0, 0, 0, 0, 0, false, &cancel));

    // Pixels into the frame: (x, H - y) through the image's placement.
    line->SetCoordType(CoordInfo::kPlane);
    const _FPOINT quad[4] = {{1000, 2000}, {1000, 2030}, {1100, 2030}, {1100, 2000}};
    line->SetQuad(quad);
    line->Recalc();
    std::unique_ptr<QemLayer> layer = line->TraceToLayer(0x2000, 1, 0, 0, 0, 0, 0, true, nullptr);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->IsPlaneRect() || layer->GetCoordType() == CoordInfo::kPlane);
    const std::vector<Arc> arcs = Arcs(*layer);
    ASSERT_EQ(arcs.size(), 1u);
    for (const _FPOINT& p : arcs[0].points) {
        EXPECT_NEAR(p.y, 2000 + 30.0 * (3 - 2) / 3, 1e-6);  // row 1 from the bottom: v = 1 - 2 / 3
        EXPECT_TRUE(std::fabs(p.x - 1010) < 1e-6 || std::fabs(p.x - 1080) < 1e-6) << p.x;
    }
}

// Against potrace: as many outlines, each enclosing about the same area
// (ours run through the centres of the edge pixels, potrace's along their
// outer edges: half a pixel of the perimeter apart).
TEST(ImageTrace, OutlinesAgreeWithPotrace)
{
    auto image = Shape(120, 90, [](int x, int y) {
        return std::hypot(x - 30, y - 30) < 18 || (x >= 60 && x < 105 && y >= 15 && y < 40) ||
               std::hypot((x - 80) * 0.7, y - 65) < 14;
    });
    std::unique_ptr<QemLayer> layer = image->TraceToLayer(1, 0.3, 0, 0, 0, 0, 0, false, nullptr);
    ASSERT_TRUE(layer);
    std::vector<double> ours;
    for (const Arc& a : Arcs(*layer)) ours.push_back(Area(a.points));
    std::sort(ours.begin(), ours.end());

    QTemporaryDir dir;
    const QString pbm = dir.filePath(QStringLiteral("in.pbm")),
                  out = dir.filePath(QStringLiteral("out.json"));
    {
        QFile f(pbm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("P1\n120 90\n");
        for (const std::string& line : Dark(*image)) {
            for (const char c : line) f.write(c == '#' ? "1 " : "0 ");
            f.write("\n");
        }
    }
    ASSERT_EQ(KivTesting::ExecuteJudge(QStringLiteral("potrace"),
                                       {QStringLiteral("-b"), QStringLiteral("geojson"), QStringLiteral("-a"),
                                        QStringLiteral("-1"), QStringLiteral("-n"), QStringLiteral("-t"),
                                        QStringLiteral("0"), QStringLiteral("-o"), out, pbm}),
              0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray features = QJsonDocument::fromJson(f.readAll()).object()[u"features"].toArray();
    std::vector<double> theirs, perimeters;
    for (const QJsonValue& feature : features) {
        const QJsonArray rings = feature[u"geometry"][u"coordinates"].toArray();
        for (const QJsonValue& ring : rings) {
            std::vector<_FPOINT> points;
            for (const QJsonValue& p : ring.toArray())
                points.emplace_back(p[0].toDouble(), p[1].toDouble(), 0);
            double perimeter = 0;
            for (size_t i = 0; i + 1 < points.size(); ++i)
                perimeter += std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
            theirs.push_back(Area(points));
            perimeters.push_back(perimeter);
        }
    }
    ASSERT_EQ(theirs.size(), 3u);
    ASSERT_EQ(ours.size(), theirs.size());
    std::vector<size_t> order(theirs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return theirs[a] < theirs[b]; });
    for (size_t i = 0; i < ours.size(); ++i) {
        const double t = theirs[order[i]], p = perimeters[order[i]];
        EXPECT_LT(ours[i], t);
        EXPECT_GT(ours[i], t - 0.75 * p) << "outline " << i;
    }
}
