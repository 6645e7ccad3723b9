#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "engine/web/testing/wai_fixture.h"
#include "util/core/zu_profile.h"

using namespace waitest;

namespace {

// A layer with one plane image of w pixels over `metres` metres.
void Fill(QemWaiLayer& layer, int w, double metres, const char* path = "a.bmp")
{
    layer.AddImage(QString::fromLatin1(path), PlaneFrame(0, 0, metres, metres), Header(w, w), 0);
}

CoordInfoRecord View() { return PlaneFrame(0, 0, 1000, 1000); }

}  // namespace

TEST(WaiScale, IsInScaleRoundsTheScaleFirst)
{
    const ScaleDispControl range{1, 50000.0f, 1000.0f};
    struct Case {
        ScaleDispControl control;
        double scale;
        bool in;
    } cases[] = {
        {range, 25000, true},      {range, 50000.4, true},     {range, 60000, false},
        {range, 999, false},       {range, 1000, true},        {{0, 50000, 1000}, 999, true},
        {range, 0, true},          {{1, 12, 0}, 12.4, true},   {{1, 12, 0}, 12.6, false},
        {{1, 0, 2.5}, 2.46, true}, {{1, 0, 2.5}, 2.44, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QemWai::IsInScale(c.control, c.scale), c.in) << c.scale << " ctrl " << c.control.Ctrl;
}

TEST(WaiSelect, OneLayerByFilterScaleAndDensity)
{
    QemWai wai;
    Fill(*wai.GetLayer(0), 100, 1000);    // 0.1 px/m
    Fill(*wai.GetLayer(2), 1000, 1000);   // 1 px/m
    Fill(*wai.GetLayer(5), 10000, 1000);  // 10 px/m
    ZuRotRect box;
    box.width = 1000;
    const FRect device(0, 0, 1100, 800);  // 1.1 device pixels per map unit
    EXPECT_EQ(wai.SelectDrawLayers(View(), box, device, 5000, nullptr, 0, nullptr), 2);
    // Scale 0: every layer is a candidate; the nearest density still wins.
    EXPECT_EQ(wai.SelectDrawLayers(View(), box, device, 0, nullptr, 0, nullptr), 2);

    wai.GetLayer(2)->Hide = 1;
    EXPECT_EQ(wai.SelectDrawLayers(View(), box, device, 5000, nullptr, 0, nullptr), 0);
    // State 1 draws a hidden layer; state 0 hides a shown one.
    QemWai::LayerFilter filter{{2, 1}, {0, 0}};
    EXPECT_EQ(wai.SelectDrawLayers(View(), box, device, 5000, &filter, 0, nullptr), 2);
    filter = {{2, -1}, {0, 0}};
    EXPECT_EQ(wai.SelectDrawLayers(View(), box, device, 5000, &filter, 0, nullptr), 5);

    // A single candidate is returned as it is; out of its range nothing.
    wai.GetLayer(5)->ScaleDisp = {1, 10000.0f, 0.0f};
    EXPECT_EQ(wai.SelectDrawLayers(View(), box, device, 20000, &filter, 0, nullptr), -1);
    EXPECT_EQ(wai.SelectDrawLayers(View(), box, device, 5000, &filter, 0, nullptr), 5);

    // A degree view takes no plane images when the type is restricted.
    CoordInfoRecord degreeView = View();
    degreeView.Type = CoordInfo::kDegree;
    EXPECT_EQ(wai.SelectDrawLayers(degreeView, box, device, 5000, nullptr, 1, nullptr), -1);
}

TEST(WaiSelect, AllLayersInTheOrderMode)
{
    QemWai wai;
    Fill(*wai.GetLayer(1), 1000, 1000);
    Fill(*wai.GetLayer(3), 100, 1000);
    Fill(*wai.GetLayer(4), 10000, 1000);
    wai.GetLayer(4)->GetImage(0)->Header.biSize = 12;  // not a drawable header
    Fill(*wai.GetLayer(6), 500, 1000);
    wai.GetLayer(6)->ScaleDisp = {1, 0.0f, 100000.0f};
    struct Case {
        int flags;
        double scale;
        std::vector<int> order;
    } cases[] = {
        {0 << 1, 5000, {3, 1}},                                    // coarsest first; 6 is out of its range
        {0 << 1, 200000, {3, 6, 1}}, {1 << 1, 200000, {6, 3, 1}},  // layer order reversed
        {2 << 1, 200000, {1, 3, 6}}, {3 << 1, 200000, {1, 3, 6}},
    };
    for (const Case& c : cases) {
        std::vector<int> out;
        EXPECT_EQ(wai.SelectDrawImages(View(), c.scale, nullptr, out, c.flags), int(c.order.size()));
        EXPECT_EQ(out, c.order) << c.flags << " at " << c.scale;
    }
    EXPECT_EQ(wai.GetLayer(3)->GetImage(0)->SortLayer, 3);
    EXPECT_DOUBLE_EQ(wai.GetLayer(3)->GetImage(0)->PixelsPerMetre, 0.1);
}

TEST(WaiLayer, SortModesCompareTheKeysTheirPartNames)
{
    QemWaiLayer layer;
    auto add = [&](const char* path, CoordInfoRecord frame, int we) {
        layer.AddImage(QString::fromUtf8(path), frame, Header(10, 10), we);
    };
    CoordInfo degree;
    degree.Rec().Type = CoordInfo::kDegree;
    degree.Rec().DegQP[0] = {-500, -500};
    CoordInfo paperA, paperB;
    paperA.Rec().PaperOrigin = {5, 1};  // o1 (y) equal, o2 (x) decides
    paperB.Rec().PaperOrigin = {2, 1};
    add("C.bmp", PlaneFrame(10, 20, 30, 40), 3);
    add("deg.bmp", degree.Rec(), 3);
    add("b.bmp", PlaneFrame(20, 10, 40, 30), 1);
    add("pa.bmp", paperA.Rec(), 2);
    add("pb.bmp", paperB.Rec(), 3);
    auto order = [&] {
        QString out;
        for (int i = 0; i < layer.GetItemCount(); ++i)
            out += layer.GetEntryPath(layer.GetImage(i)).section(u'.', 0, 0) + u' ';
        return out.trimmed().toStdString();
    };
    struct Case {
        int mode;
        const char* order;
    } cases[] = {
        {0, "b C deg pa pb"},   // lower-case b before upper-case C
        {5, "b pa C deg pb"},   // equal WE keep their order
        {1, "b C deg pb pa"},   // RECT by corner 0 y, then DEG, then PAPER by o1, o2
        {2, "C b deg pb pa"},   // by corner 0 x
        {99, "C b deg pb pa"},  // no such key: nothing moves
    };
    for (const Case& c : cases) {
        layer.SortImages(c.mode);
        EXPECT_EQ(order(), c.order) << c.mode;
    }
}

TEST(WaiLayer, EntriesAreAddedRemovedAndReadByExtension)
{
    QemWaiLayer layer;
    EXPECT_EQ(layer.AddImage(QString(), PlaneFrame(0, 0, 1, 1), Header(1, 1), 0), -1);
    EXPECT_EQ(layer.GetItemCount(), 0);
    struct Case {
        const char* path;
        uint8_t state;
        int mode;
    } cases[] = {
        {"a.TIF", 0, 0}, {"a.tiff", 0x10, 2}, {"a.wnai", 0, 3},   {"a.ECW", 0, 1},
        {"a.sid", 0, 1}, {"a.jp2", 0, 1},     {"a.png", 0x10, 0}, {"noextension", 0, 0},
    };
    for (const Case& c : cases) {
        const int n = layer.AddImage(QString::fromLatin1(c.path), PlaneFrame(0, 0, 1, 1), Header(1, 1), 0);
        layer.GetImage(n - 1)->State = c.state;
        EXPECT_EQ(layer.GetReadMode(n - 1), c.mode) << c.path;
    }
    EXPECT_EQ(layer.GetReadMode(99), 0);
    EXPECT_EQ(layer.RemoveImage(99), 0);
    EXPECT_EQ(layer.RemoveImage(0), 1);
    EXPECT_EQ(layer.GetEntryPath(layer.GetImage(0)), QStringLiteral("a.tiff"));
    // Removing every entry one by one leaves the pool as it was until the
    // whole layer is emptied.
    const int32_t id = layer.GetImage(0)->PathId;
    while (layer.GetItemCount()) layer.RemoveImage(0);
    EXPECT_EQ(layer.GetImagePath(id), QStringLiteral("a.tiff"));
    layer.AddImage(QStringLiteral("x.bmp"), PlaneFrame(0, 0, 1, 1), Header(1, 1), 0);
    layer.RemoveAllImages();
    EXPECT_EQ(layer.GetImagePath(id), QString());
}

TEST(WaiLayer, TiffRegionReadingFollowsTheProcessSwitch)
{
    QTemporaryDir dir;
    ZuProfile::SetFileName(dir.filePath(QStringLiteral("kiv2.ini")));
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("TiffPartialLoad"), 1);
    QemWai::ResetProcessSwitches();
    {
        QemWai first;
        // Read by the first manager only: later changes do not count.
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("TiffPartialLoad"), 0);
        QemWai second;
        QemWaiLayer& layer = *second.GetLayer(0);
        layer.AddImage(QStringLiteral("big.TIF"), PlaneFrame(0, 0, 1, 1), Header(1, 1), 0);
        EXPECT_EQ(layer.GetReadMode(0), 1);
    }
    QemWai::ResetProcessSwitches();
    ZuProfile::SetFileName();
}
