// Unions: adding, pilots, grouping and unions built from attribute values.

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_progress.h"

using namespace layer_testing;

namespace {

// The invariant check in TearDown looks at the fixture's `layer` only; a test that builds layers
// of its own is not covered by it.
class Unions : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    // Points with one text field "key" and one number field "n".
    void Points(std::initializer_list<const char*> keys, std::initializer_list<double> values = {})
    {
        QemDb* db = layer.GetElmDb(kElmPnt);
        // The fields are added on the first call only, so a test may call Points more than once.
        if (db->FindField(QStringLiteral("key")) < 0) {
            db->AddNamedField(kFieldString, QStringLiteral("key"), 0, 20);
            db->AddNamedField(kFieldReal, QStringLiteral("n"), 0, 8);
        }
        key = db->FindField(QStringLiteral("key"));
        num = db->FindField(QStringLiteral("n"));
        auto v = values.begin();
        // All points lie at the same place, since only their attributes matter here. On a fresh
        // layer they get the numbers 1, 2, 3 in the order of `keys`; when `values` is shorter, the
        // remaining points get no number set.
        for (const char* k : keys) {
            const _FPOINT at(0, 0, 0);
            const int32_t p = layer.AddPnt(1, &at, 0);
            db->SetValueText(key, p, QString::fromUtf8(k));
            if (v != values.end()) db->SetValueDouble(num, p, *v++);
        }
    }
    std::vector<int32_t> Members(int kind, int32_t u)
    {
        const LayerUnion* r = layer.GetUnion(kind, u);
        // A copy, so the result stays usable after the union is deleted or rebuilt.
        return r ? std::vector<int32_t>(r->Members, r->Members + r->Count) : std::vector<int32_t>{};
    }
    QemLayer layer;
    int32_t key = -1, num = -1;
};

// The nonzero return breaks the builder's loop, and stop_ is set as well because the builder asks
// IsCancelled afterwards.
class CancelAtOnce : public ZuProgress {
public:
    int SetPos(int, int) override
    {
        stop_ = 1;
        return 1;
    }
};

}  // namespace

TEST_F(Unions, AddAndPilot)
{
    // A count of 0 and a kind without a union table are both refused before the table grows.
    EXPECT_EQ(layer.AddUnion(kElmPnt, 1, 0, nullptr), 0);
    EXPECT_EQ(layer.AddUnion(7, 1, 2, nullptr), 0);
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 0);
    Points({"a", "b"});
    // Element 2 is listed twice so that a pilot chosen by value and one chosen by position can
    // differ.
    const int32_t u = layer.AddUnionFromList(kElmPnt, {2, 1, 2});
    ASSERT_EQ(u, 1);
    EXPECT_EQ(layer.GetUnion(kElmPnt, u)->Pilot, 0);
    // By value: the first member equal to it; by position: within the list.
    EXPECT_EQ(layer.SetUnionPilot(kElmPnt, u, 0, 0), 0);
    EXPECT_EQ(layer.SetUnionPilot(kElmPnt, u, 9, 0), 0);
    EXPECT_EQ(layer.SetUnionPilot(kElmPnt, u, 4, 1), 0);
    ASSERT_EQ(layer.SetUnionPilot(kElmPnt, u, 2, 0), 1);
    EXPECT_EQ(layer.GetUnion(kElmPnt, u)->Pilot, 1);
    int32_t isPilot = -1;
    EXPECT_EQ(layer.FindUnionOf(kElmPnt, 2, &isPilot), u);
    EXPECT_EQ(isPilot, 1);
    // Position 3 holds element 2 again, yet the lookup is expected to report no pilot: it answers
    // for that element's first place.
    ASSERT_EQ(layer.SetUnionPilot(kElmPnt, u, 3, 1), 1);
    EXPECT_EQ(layer.FindUnionOf(kElmPnt, 2, &isPilot), u);
    EXPECT_EQ(isPilot, 0) << "only the member at the pilot position is the pilot";
    layer.DeleteAllUnions(kElmPnt);
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 0);
    EXPECT_EQ(layer.FindUnionOf(kElmPnt, 2, nullptr), 0);
}

TEST_F(Unions, GroupsFollowSharedNodesAndArcs)
{
    BuildTwoSquares(layer);
    // Arcs 1..3 share nodes; a lone arc elsewhere is its own group.
    const int32_t a = AddNode(layer, 50, 50), b = AddNode(layer, 60, 50);
    const int32_t lone = AddArc(layer, a, b, {{50, 50}, {60, 50}});
    // 99 names no arc, so it gets no group. The walk starts at the back: 3 seeds the first group
    // and takes in 2 and 1 across the lone arc, which then seeds the second.
    std::vector<int32_t> arcs = {1, lone, 2, 3, 99};
    std::vector<std::vector<int32_t>> groups;
    EXPECT_EQ(GroupArcsByNodes(layer, arcs, groups), 2);
    EXPECT_EQ(groups[0], (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(groups[1], std::vector<int32_t>{lone});
    std::vector<int32_t> pols = {1, 2};
    // The grouping functions append, so without this the count below would include the arc groups.
    groups.clear();
    EXPECT_EQ(GroupPolsByArcs(layer, pols, groups), 1) << "the halves share arc 1";
    EXPECT_EQ(groups[0], (std::vector<int32_t>{2, 1}));
}

TEST_F(Unions, BuiltFromKeysInCodeUnitOrder)
{
    // U+FF21 sorts after U+00E9 in UTF-16 code units, whatever the locale.
    Points({"A", "B", "A", "\xef\xbc\xa1", "\xc3\xa9"});
    ASSERT_EQ(layer.BuildUnionsByFields(kElmPnt, {key}, 0, {}, 0, -1, nullptr), 1);
    ASSERT_EQ(layer.GetUsedCount(kElmPntUnion), 4);
    // The unions follow the sorted keys: "A" with records 1 and 3, "B" with 2, U+00E9 with 5, then
    // U+FF21 with 4.
    EXPECT_EQ(Members(kElmPnt, 1), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(Members(kElmPnt, 2), std::vector<int32_t>{2});
    EXPECT_EQ(Members(kElmPnt, 3), std::vector<int32_t>{5});
    EXPECT_EQ(Members(kElmPnt, 4), std::vector<int32_t>{4});
    ASSERT_EQ(layer.BuildUnionsByFields(kElmPnt, {key}, 1, {}, 0, -1, nullptr), 1);
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 1) << "at least two: only the A records";
    // Without key fields the call fails before it touches the existing unions.
    EXPECT_EQ(layer.BuildUnionsByFields(kElmPnt, {}, 0, {}, 0, -1, nullptr), 0);
}

TEST_F(Unions, SpreadingValues)
{
    struct Case {
        int mode;
        std::vector<double> values;
        std::vector<double> weights;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {0, {100, 100, 100, 100}, {}, {25, 25, 25, 25}},
        {2, {100, 100}, {1, 3}, {25, 75}},
        {2, {100, 100}, {2, -2}, {100, 100}},  // weights sum to 0: nothing spread
    };
    // A fresh layer for each case makes the records start at 1 and gives the fields the indexes 0,
    // 1 and 2 used below.
    for (const Case& c : cases) {
        QemLayer l;
        QemDb* db = l.GetElmDb(kElmPnt);
        db->AddNamedField(kFieldString, QStringLiteral("key"), 0, 20);
        db->AddNamedField(kFieldReal, QStringLiteral("n"), 0, 8);
        db->AddNamedField(kFieldReal, QStringLiteral("w"), 0, 8);
        for (size_t i = 0; i < c.values.size(); ++i) {
            const _FPOINT at(0, 0, 0);
            const int32_t p = l.AddPnt(1, &at, 0);
            // One shared key puts all records of the case into a single group.
            db->SetValueText(0, p, QStringLiteral("same"));
            db->SetValueDouble(1, p, c.values[i]);
            if (i < c.weights.size()) db->SetValueDouble(2, p, c.weights[i]);
        }
        // Field 2 is passed as the weight field in each case, but mode 0 does not read it.
        ASSERT_EQ(l.BuildUnionsByFields(kElmPnt, {0}, 0, {1}, c.mode, 2, nullptr), 1);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_DOUBLE_EQ(db->GetValueDouble(1, static_cast<int32_t>(i) + 1), c.expected[i])
                << c.mode << " " << i;
    }
}

TEST_F(Unions, ACancelLeavesUnionsAndValuesAsTheyWere)
{
    Points({"A", "A"}, {10, 10});
    // This union differs from the {1, 2} a finished run would build, so a replacement would show.
    // In the same way, spreading would turn each 10 into 5.
    const int32_t old = layer.AddUnionFromList(kElmPnt, {2});
    CancelAtOnce cancel;
    EXPECT_EQ(layer.BuildUnionsByFields(kElmPnt, {key}, 0, {num}, 0, -1, &cancel), 0);
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 1);
    EXPECT_EQ(Members(kElmPnt, old), std::vector<int32_t>{2});
    EXPECT_EQ(layer.GetElmDb(kElmPnt)->GetValueDouble(num, 1), 10);
}
