// Control-point transformation of a layer: the three fits against figures
// from numpy and gdaltransform, what moves and what does not, and the
// frame the layer ends in.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/gfx/zu_fit.h"

using namespace layer_testing;

namespace {

_BPOS Pair(double x, double y, double X, double Y)
{
    _BPOS p;
    p.status = 1;
    p.P = _FPOINT(x, y, 0);
    p.R = _FPOINT(X, Y, 0);
    p.W = 1;
    return p;
}

// A layer with one node at (30, 70): where it goes is the transform.
struct OnePoint {
    QemLayer layer;
    int32_t node;
    OnePoint() { node = AddNode(layer, 30, 70); }
    _FPOINT At() { return layer.GetNode(node)->P; }
};

CoordInfoRecord PlaneFrame()
{
    CoordInfo frame;
    CoordInfoRecord record;
    frame.GetRecord(record);
    record.Type = CoordInfo::kPlane;
    return record;
}

TEST(TransformLayer, TheThreeFitsMoveAPointWhereTheReferenceToolsDo)
{
    // Helmert: a similarity (scale 1.7, 12 degrees) with one pair nudged;
    // numpy lstsq on x' = a x + b y + x0, y' = -b x + a y + y0 puts (30, 70)
    // at (1074.6790823368067, 2105.746226985769).
    std::vector<_BPOS> helmert;
    const double th = 12 * M_PI / 180, sc = 1.7;
    const double src[5][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {40, 20}};
    for (int i = 0; i < 5; ++i) {
        const double x = src[i][0], y = src[i][1];
        helmert.push_back(Pair(x, y, sc * (std::cos(th) * x + std::sin(th) * y) + 1000 + (i == 4 ? 0.3 : 0),
                               sc * (-std::sin(th) * x + std::cos(th) * y) + 2000 - (i == 4 ? 0.2 : 0)));
    }
    {
        OnePoint p;
        ZuFitResult fit;
        ASSERT_EQ(p.layer.TransformHelmert(helmert, PlaneFrame(), 0, &fit, nullptr), 1);
        EXPECT_NEAR(p.At().x, 1074.6790823368067, 1e-6);
        EXPECT_NEAR(p.At().y, 2105.746226985769, 1e-6);
        EXPECT_NEAR(fit.a, 1.6627239371204927, 1e-9);
    }

    // Affine: `gdaltransform -order 1 -gcp 0 0 500 300 -gcp 100 0 620 310
    // -gcp 100 50 615 372 -gcp 0 50 497 361.5` gives 530.6 389.4.
    const std::vector<_BPOS> four = {Pair(0, 0, 500, 300), Pair(100, 0, 620, 310), Pair(100, 50, 615, 372),
                                     Pair(0, 50, 497, 361.5)};
    {
        OnePoint p;
        ASSERT_EQ(p.layer.TransformAffine(four, PlaneFrame(), 0, nullptr, nullptr), 1);
        EXPECT_NEAR(p.At().x, 530.6, 1e-6);
        EXPECT_NEAR(p.At().y, 389.4, 1e-6);
    }
    // Bilinear through the same four (numpy solve of the 8 x 8 system:
    // 530.96 389.31); a fifth pair does not count.
    {
        OnePoint p;
        std::vector<_BPOS> five = four;
        five.push_back(Pair(50, 25, 0, 0));
        ASSERT_EQ(p.layer.TransformBilinear(five, PlaneFrame(), nullptr), 1);
        EXPECT_NEAR(p.At().x, 530.96, 1e-9);
        EXPECT_NEAR(p.At().y, 389.31, 1e-9);
    }
    // Two pairs to the affine operation: the Helmert result.
    {
        OnePoint affine, similarity;
        const std::vector<_BPOS> two(helmert.begin(), helmert.begin() + 2);
        ASSERT_EQ(affine.layer.TransformAffine(two, PlaneFrame(), 0, nullptr, nullptr), 1);
        ASSERT_EQ(similarity.layer.TransformHelmert(two, PlaneFrame(), 0, nullptr, nullptr), 1);
        EXPECT_DOUBLE_EQ(affine.At().x, similarity.At().x);
        EXPECT_DOUBLE_EQ(affine.At().y, similarity.At().y);
    }
}

TEST(TransformLayer, TooFewPairsOrAFailedFitLeaveTheLayerUntouched)
{
    OnePoint p;
    p.layer.ClearModified();
    const std::vector<_BPOS> one = {Pair(0, 0, 1, 1)};
    const std::vector<_BPOS> three = {Pair(0, 0, 1, 1), Pair(1, 1, 2, 2), Pair(2, 2, 3, 3)};
    // Four pairs on one line: no bilinear solution.
    const std::vector<_BPOS> collinear = {Pair(0, 0, 1, 1), Pair(1, 1, 2, 2), Pair(2, 2, 3, 3),
                                          Pair(3, 3, 4, 4)};
    const std::vector<_BPOS> same = {Pair(5, 5, 1, 1), Pair(5, 5, 2, 2)};
    EXPECT_EQ(p.layer.TransformHelmert(one, PlaneFrame(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(p.layer.TransformHelmert(same, PlaneFrame(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(p.layer.TransformBilinear(three, PlaneFrame(), nullptr), 0);
    EXPECT_EQ(p.layer.TransformBilinear(collinear, PlaneFrame(), nullptr), 0);
    EXPECT_EQ(p.At().x, 30);
    EXPECT_EQ(p.At().y, 70);
    EXPECT_FALSE(p.layer.IsModified());
    EXPECT_NE(p.layer.GetCoordType(), CoordInfo::kPlane);
}

TEST(TransformLayer, EveryCoordinateMovesButUnsetLabelsAndStaleExtensionsAndTheLayerTakesTheFrame)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    const int32_t pnt = AddPnt(layer, 3, 4);
    LayerArc* labelled = layer.GetArc(1);
    labelled->CP = _FPOINT(10, 5, 1);
    layer.GetArc(2)->CP = _FPOINT(7, 7, 0);
    layer.GetPol(1)->CP = _FPOINT(5, 5, 1);
    layer.GetPol(2)->CP = _FPOINT(15, 5, 0);
    // Arc 3's record is current; arc 2's is older than the arc.
    ZuArray<_FPOINT> ext;
    for (double x : {1.0, 2.0, 3.0, 4.0}) ext.Add(_FPOINT(x, x, 9));
    layer.GetArcExts().Set(3, ext, 1, layer.GetArc(3)->TM);
    layer.GetArcExts().Set(2, ext, 1, layer.GetArc(2)->TM - 10);
    layer.GetNode(1)->P.z = 42;

    // A pure shift by (100, 200).
    const std::vector<_BPOS> shift = {Pair(0, 0, 100, 200), Pair(10, 0, 110, 200)};
    const int64_t before = QemLayer::NowTime();
    CoordInfoRecord target = PlaneFrame();
    ASSERT_EQ(layer.TransformHelmert(shift, target, 0, nullptr, nullptr), 1);

    EXPECT_NEAR(layer.GetNode(1)->P.x, 110, 1e-9);
    EXPECT_NEAR(layer.GetNode(1)->P.y, 200, 1e-9);
    EXPECT_EQ(layer.GetNode(1)->P.z, 42);
    EXPECT_NEAR(layer.GetPnt(pnt)->P.x, 103, 1e-9);
    EXPECT_NEAR(layer.GetArc(1)->CP.x, 110, 1e-9);
    EXPECT_EQ(layer.GetArc(2)->CP.x, 7);
    EXPECT_NEAR(layer.GetPol(1)->CP.y, 205, 1e-9);
    EXPECT_EQ(layer.GetPol(2)->CP.x, 15);
    const LayerArc* arc = layer.GetArc(2);
    for (int32_t k = 0; k < arc->Count; ++k) EXPECT_GE(arc->AP[k].x, 100) << k;
    EXPECT_GE(arc->Extent.x0, 100);
    ASSERT_NE(layer.GetArcExt(3), nullptr);
    EXPECT_NEAR(layer.GetArcExt(3)->GetPoint(0)->x, 101, 1e-9);
    EXPECT_EQ(layer.GetArcExt(3)->GetPoint(0)->z, 9);
    EXPECT_EQ(layer.GetArcExt(2, 1), nullptr);
    EXPECT_EQ(layer.GetCoordType(), CoordInfo::kPlane);
    for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt})
        for (int32_t i = 1; i <= layer.GetUsedCount(kind); ++i) EXPECT_GE(layer.GetElmTime(kind, i), before);
    EXPECT_TRUE(layer.IsModified());
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

TEST(TransformLayer, APaperTargetTakesMillimetresUnlessTheFlagSaysOtherwise)
{
    CoordInfo paper;  // the built-in paper frame
    CoordInfoRecord target;
    paper.GetRecord(target);
    ASSERT_TRUE(paper.IsPaper());
    auto toData = [&](double x, double y) {
        _FPOINT out;
        EXPECT_TRUE(paper.PaperToData(_FPOINT(x, y, 0), out));
        return out;
    };
    const _FPOINT a = toData(10, 20), b = toData(20, 20);
    ASSERT_NE(a.x, 10);

    // Without the flag the millimetres are converted: the same as giving
    // the converted points with the flag.
    OnePoint asPaper, asData;
    ASSERT_EQ(
        asPaper.layer.TransformAffine({Pair(0, 0, 10, 20), Pair(10, 0, 20, 20)}, target, 0, nullptr, nullptr),
        1);
    ASSERT_EQ(asData.layer.TransformHelmert({Pair(0, 0, a.x, a.y), Pair(10, 0, b.x, b.y)}, target, 0x1000,
                                            nullptr, nullptr),
              1);
    EXPECT_NEAR(asPaper.At().x, asData.At().x, 1e-9);
    EXPECT_NEAR(asPaper.At().y, asData.At().y, 1e-9);
    OnePoint flagged;
    ASSERT_EQ(flagged.layer.TransformHelmert({Pair(0, 0, 10, 20), Pair(10, 0, 20, 20)}, target, 0x1000,
                                             nullptr, nullptr),
              1);
    EXPECT_NEAR(flagged.At().x, 40, 1e-9);
    EXPECT_NEAR(flagged.At().y, 90, 1e-9);

    // The bilinear operation always converts: the square of paper corners
    // maps (30, 70) to the data position of (30, 70) mm.
    OnePoint bilinear;
    ASSERT_EQ(bilinear.layer.TransformBilinear(
                  {Pair(0, 0, 0, 0), Pair(100, 0, 100, 0), Pair(100, 100, 100, 100), Pair(0, 100, 0, 100)},
                  target, nullptr),
              1);
    const _FPOINT want = toData(30, 70);
    EXPECT_NEAR(bilinear.At().x, want.x, 1e-6);
    EXPECT_NEAR(bilinear.At().y, want.y, 1e-6);
}

}  // namespace
