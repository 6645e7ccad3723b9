// Element editing: appending, deleting, moving, splitting, merging, removing
// repeated vertices and joining arcs, with the undo records each hands to
// the project before it changes anything.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// An undo history that keeps, for each call, what the record looked like at
// that moment: the record an edit hands over must be the old one.
struct UndoCall {
    // Because this constructor is declared, `{"node", node}` goes through it and leaves status 0
    // and both lists empty. A save call for a record that can't be found is therefore still
    // logged, just without content.
    UndoCall(std::string w, int32_t i) : what(std::move(w)), index(i) {}
    std::string what;
    int32_t index = 0;
    uint8_t status = 0;
    std::vector<_FPOINT> points;  // arc points, or the node's / point's position
    // For an arc this holds its two end nodes, N1 and then N2.
    std::vector<int32_t> list;    // node arc list, polygon boundary
};

// Each save call looks the layer up by id and copies the record at that moment. An edit that
// changed the record before calling would leave the changed state here, and the tests would see
// it. The copies also stay valid when the layer later rewrites its arrays.
class RecordingUndo final : public QemLayerUndo {
public:
    // Kept in call order. Tests clear it after building their geometry so that what remains comes
    // from the edit under test.
    std::vector<UndoCall> calls;
    int32_t expectedLayer = 0;
    int enabled = 1;

    bool UndoSaveNode(QemBase*, int32_t layerId, int32_t node) override
    {
        EXPECT_EQ(layerId, expectedLayer);
        UndoCall c{"node", node};
        if (const LayerNode* n = Layer(layerId)->GetNode(node, 1)) {
            // Status is copied so a test can tell that the record was still live, status 1, when
            // it was handed over.
            c.status = n->Status;
            c.points = {n->P};
            c.list.assign(n->A, n->A + n->Count);
        }
        calls.push_back(c);
        return true;
    }
    bool UndoSaveArc(QemBase*, int32_t layerId, int32_t arc) override
    {
        UndoCall c{"arc", arc};
        if (const LayerArc* a = Layer(layerId)->GetArc(arc, 1)) {
            c.status = a->Status;
            c.points.assign(a->AP, a->AP + a->Count);
            c.list = {a->N1, a->N2};
        }
        calls.push_back(c);
        return true;
    }
    bool UndoSavePol(QemBase*, int32_t layerId, int32_t pol) override
    {
        UndoCall c{"pol", pol};
        if (const LayerPol* p = Layer(layerId)->GetPol(pol, 1)) {
            c.status = p->Status;
            c.list.assign(p->PBA, p->PBA + p->BoundaryCount);
        }
        calls.push_back(c);
        return true;
    }
    bool UndoSavePnt(QemBase*, int32_t layerId, int32_t pnt) override
    {
        UndoCall c{"pnt", pnt};
        if (const LayerPnt* p = Layer(layerId)->GetPnt(pnt, 1)) {
            c.status = p->Status;
            c.points = {p->P};
        }
        calls.push_back(c);
        return true;
    }
    // The kind becomes part of the name: kind 2 with index 1 reads as "union2:1" in Kinds(). The
    // union's content is not captured.
    bool UndoSaveUnion(QemBase*, int32_t, int kind, int32_t index) override
    {
        calls.push_back({"union" + std::to_string(kind), index});
        return true;
    }
    bool UndoSaveDbRecords(QemBase*, int32_t, int kind, int32_t record, const std::vector<int32_t>*) override
    {
        calls.push_back({"db" + std::to_string(kind), record});
        return true;
    }
    // The added notes carry a plus sign in their name, which keeps them apart from saves of the
    // same element. A new element has no earlier state, so nothing is copied.
    bool UndoNoteNodeAdded(QemBase*, int32_t, int32_t node) override
    {
        calls.push_back({"node+", node});
        return true;
    }
    bool UndoNoteArcAdded(QemBase*, int32_t, int32_t arc) override
    {
        calls.push_back({"arc+", arc});
        return true;
    }
    bool UndoNoteUnionAdded(QemBase*, int32_t, int kind, int32_t index) override
    {
        calls.push_back({"union+" + std::to_string(kind), index});
        return true;
    }
    // Answers the previous setting, so a caller can put it back later. The first call with 0
    // answers 1.
    int EnableUndo(QemBase*, int on) override
    {
        const int was = enabled;
        enabled = on;
        calls.push_back({"enable", on});
        return was;
    }

    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> out;
        for (const UndoCall& c : calls) out.push_back(c.what + ":" + std::to_string(c.index));
        return out;
    }
    // Answers the earliest match, so when an edit saves the same element twice this is the state
    // before the first change. The pointer leads into `calls` and is no longer valid once that
    // vector grows or is cleared.
    const UndoCall* Find(const std::string& what, int32_t index) const
    {
        for (const UndoCall& c : calls)
            if (c.what == what && c.index == index) return &c;
        return nullptr;
    }

private:
    static QemLayer* Layer(int32_t id) { return QemLayer::FromId(id); }
};

class LayerEdit : public ::testing::Test {
protected:
    // The undo services are installed before any edit runs, and the layer joins a project because
    // a layer without one records nothing. The id is stored last so that UndoSaveNode can check
    // which layer reports to it.
    void SetUp() override
    {
        QemLayerServices services;
        services.undo = &undo;
        InstallEngineLayerServices(services);
        layer.SetProject(&scope.project);
        undo.expectedLayer = layer.GetId();
    }
    void TearDown() override
    {
        // Checks the layer's consistency after each test of this fixture, so the tests need not
        // repeat it for `layer`. It is an EXPECT because a failing ASSERT would return here and
        // leave the services pointing at an undo object about to be destroyed.
        EXPECT_TRUE(LayerInvariantsHold(layer));
        InstallEngineLayerServices({});
    }

    // Answers the new arc's number, or 0 when the layer refuses the points. `source` picks the
    // attribute record to start from; 0 copies record 0.
    int32_t Arc(std::vector<_FPOINT> points, int32_t source = 0)
    {
        return layer.AddArc(points.data(), static_cast<int32_t>(points.size()), source);
    }
    std::vector<_FPOINT> Points(int32_t arc)
    {
        const LayerArc* a = layer.GetArc(arc, 1);
        return a && a->AP ? std::vector<_FPOINT>(a->AP, a->AP + a->Count) : std::vector<_FPOINT>{};
    }
    // Entries are signed arc numbers: positive when the arc starts at the node, negative when it
    // ends there. A closed arc appears twice, once with each sign.
    std::vector<int32_t> NodeList(int32_t node)
    {
        const LayerNode* n = layer.GetNode(node, 1);
        return n && n->A ? std::vector<int32_t>(n->A, n->A + n->Count) : std::vector<int32_t>{};
    }
    // Entries are signed arc numbers in walking order; a negative one is walked from its end to
    // its start.
    std::vector<int32_t> Boundary(int32_t pol)
    {
        const LayerPol* p = layer.GetPol(pol, 1);
        return p && p->PBA ? std::vector<int32_t>(p->PBA, p->PBA + p->BoundaryCount) : std::vector<int32_t>{};
    }

    // Members are destroyed in reverse order, so the layer goes first, while the undo object and
    // the project still exist.
    ProjectScope scope;
    RecordingUndo undo;
    QemLayer layer;
};

// Appends a field and answers its index.
int32_t Field(QemDb& db, int32_t type, const QString& name, int32_t size)
{
    db.AddNamedField(type, name, 0, size);
    return db.FindField(name);
}

// Compares exactly, without a tolerance. An expected row with two numbers leaves z unchecked; a
// row with three compares z as well.
bool Same(const std::vector<_FPOINT>& a, const std::vector<std::vector<double>>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i][0] || a[i].y != b[i][1] || (b[i].size() > 2 && a[i].z != b[i][2])) return false;
    return true;
}

}  // namespace

TEST_F(LayerEdit, AddArcMakesItsNodesAndAttributeRecord)
{
    QemDb* db = layer.GetElmDb(kElmArc);
    const int32_t name = Field(*db, kFieldString, QStringLiteral("name"), 20);
    ASSERT_GE(name, 0);
    db->SetRecordCount(1);
    // The template text must be in record 0 before the arc is added, since the new arc's record is
    // filled from it at that moment.
    db->SetValueText(name, 0, QStringLiteral("template"));

    const int32_t open = Arc({{0, 0}, {5, 0}, {5, 5}}, 0);
    ASSERT_EQ(open, 1);
    const LayerArc* a = layer.GetArc(open);
    EXPECT_EQ(a->N1, 1);
    // The ends (0,0) and (5,5) are apart, so the arc gets two nodes: 1 at its start and 2 at its
    // end.
    EXPECT_EQ(a->N2, 2);
    EXPECT_EQ(NodeList(1), std::vector<int32_t>{1});
    EXPECT_EQ(NodeList(2), std::vector<int32_t>{-1});
    EXPECT_EQ(layer.GetNode(2)->P.y, 5);
    EXPECT_EQ(a->Extent.x1, 5);
    EXPECT_GT(a->TM, 0);
    EXPECT_EQ(db->GetValueText(name, open, 0), QStringLiteral("template"));
    EXPECT_EQ(layer.GetElmDb(kElmNode)->GetCount(0), 2);

    // Ends within the frame tolerance close the arc on one node.
    const int32_t closed = Arc({{0, 0}, {1, 0}, {1, 1}, {0, 0}}, -1000);
    const LayerArc* c = layer.GetArc(closed);
    // Node 1 already lies at (0,0), yet the new arc gets node 3. Adding an arc does not reuse a
    // node at the same place, which is why later tests merge nodes by hand to connect arcs.
    EXPECT_EQ(c->N1, 3);
    EXPECT_EQ(c->N2, 3);
    EXPECT_EQ(NodeList(3), (std::vector<int32_t>{closed, -closed}));
    EXPECT_EQ(layer.GetUsedCount(kElmNode), 3);

    // One point or a null array is refused with 0, and nothing is left behind: the arc count stays
    // 2 and the next arc gets number 3.
    EXPECT_EQ(Arc({{0, 0}}), 0);
    EXPECT_EQ(layer.AddArc(nullptr, 3, 0), 0);
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 2);
    EXPECT_TRUE(layer.IsModified());
    // The arc is noted before its nodes, and the closed arc notes just one node. The refused calls
    // add no entry.
    EXPECT_EQ(undo.Kinds(), (std::vector<std::string>{"arc+:1", "node+:1", "node+:2", "arc+:2", "node+:3"}));

    ZuArray<_FPOINT> array;
    array.Add(_FPOINT(7, 7));
    array.Add(_FPOINT(8, 8));
    EXPECT_EQ(layer.AddArcFromArray(array, 0), 3);
}

TEST_F(LayerEdit, AddAndDeletePoints)
{
    const _FPOINT at(3, 4, 5);
    const int32_t p = layer.AddPnt(1, &at, 0);
    ASSERT_EQ(p, 1);
    EXPECT_EQ(layer.GetPnt(p)->P.z, 5);
    EXPECT_EQ(layer.GetElmDb(kElmPnt)->GetCount(0), 1);
    // A null position still makes a point, placed at x 0.
    EXPECT_EQ(layer.AddPnt(1, nullptr, -999), 2);
    EXPECT_EQ(layer.GetPnt(2)->P.x, 0);

    EXPECT_TRUE(layer.DeletePnt(p));
    EXPECT_EQ(layer.GetPnt(p), nullptr);
    // A point that is already dead, number 0 and number 3, which is past the two points added, all
    // answer false.
    EXPECT_FALSE(layer.DeletePnt(p));
    EXPECT_FALSE(layer.DeletePnt(0));
    EXPECT_FALSE(layer.DeletePnt(3));
    ASSERT_NE(undo.Find("pnt", p), nullptr);
    EXPECT_EQ(undo.Find("pnt", p)->status, 1) << "the live point goes to the history";
}

TEST_F(LayerEdit, ClearPntsEmptiesPointsRecordsAndUnions)
{
    QemDb* db = layer.GetElmDb(kElmPnt);
    const int32_t name = Field(*db, kFieldString, QStringLiteral("name"), 20);
    const _FPOINT at(1, 2);
    for (int i = 0; i < 3; ++i) layer.AddPnt(1, &at, -999);
    db->SetValueText(name, 2, QStringLiteral("station"));
    // One dead point among three tests that the live count skips it, and the union over 2 and 3
    // gives the clear a live union to remove.
    ASSERT_TRUE(layer.DeletePnt(1));
    EXPECT_EQ(layer.GetLivePntCount(), 2);
    const int32_t members[] = {2, 3};
    ASSERT_EQ(layer.AddUnion(kElmPnt, 1, 2, members), 1);

    // Adding and deleting have already marked the layer as modified. Resetting the mark here shows
    // that ClearPnts sets it itself.
    layer.ClearModified();
    layer.ClearPnts();
    EXPECT_EQ(layer.GetLivePntCount(), 0);
    EXPECT_FALSE(layer.HasLivePnts());
    EXPECT_FALSE(layer.HasLiveUnions(kElmPnt));
    EXPECT_EQ(db->GetCount(0), 0);
    EXPECT_EQ(db->FindField(QStringLiteral("name")), name) << "the fields stay";
    EXPECT_TRUE(layer.IsModified());

    // Numbering starts again at 1 and the new record is empty.
    EXPECT_EQ(layer.AddPnt(1, &at, -999), 1);
    EXPECT_EQ(db->GetCount(0), 1);
    // The old records held "station" in record 2, so empty text in the new one shows that values
    // do not survive the clear even though the fields do.
    EXPECT_EQ(db->GetValueText(name, 1, 0), QString());
    EXPECT_EQ(layer.GetLivePntCount(), 1);

    QemLayer empty;
    // Clearing a layer without points changes nothing, so it must not mark the layer as modified.
    empty.ClearPnts();
    EXPECT_FALSE(empty.IsModified());
}

TEST_F(LayerEdit, UndoFollowsTheSwitchAndTheProject)
{
    // With the layer's own switch off, the edit goes ahead but the history hears nothing about it.
    layer.SetUndoSwitch(0);
    Arc({{0, 0}, {1, 1}});
    EXPECT_TRUE(undo.calls.empty());
    layer.SetUndoSwitch(1);
    EXPECT_TRUE(layer.UndoSaveArc(1));
    // The layer translates its element kind into the history's own number: 22 arrives as 2 and
    // kElmPnt as 4. Kind 7 has no translation, so that call answers false and never reaches the
    // history.
    EXPECT_TRUE(layer.UndoSaveUnion(22, 1));
    EXPECT_TRUE(layer.UndoNoteUnionAdded(kElmPnt, 1));
    EXPECT_FALSE(layer.UndoSaveUnion(7, 1));
    EXPECT_EQ(layer.EnableProjectUndo(0), 1);
    EXPECT_EQ(undo.Kinds(), (std::vector<std::string>{"arc:1", "union2:1", "union+4:1", "enable:0"}));
    QemLayer loose;
    EXPECT_FALSE(loose.UndoSaveArc(1)) << "a layer outside a project records nothing";
}

TEST_F(LayerEdit, DeleteArcUnlinksItAndDeletesOnlyItsTwoPolygons)
{
    BuildTwoSquares(layer);
    // A third polygon elsewhere that the delete must leave alone.
    const int32_t n = AddNode(layer, 50, 50);
    const int32_t loop = AddArc(layer, n, n, {{50, 50}, {60, 50}, {60, 60}, {50, 50}});
    // The loop is walked backwards and shares no arc with the two squares, so deleting arc 1 has
    // no reason to reach this polygon.
    const int32_t third = AddPol(layer, {-loop});
    undo.calls.clear();

    EXPECT_FALSE(layer.DeleteArc(0));
    EXPECT_FALSE(layer.DeleteArc(99));
    // Arc 1 lies on the boundary of both squares, 1 in polygon 1 and -1 in polygon 2, so both
    // polygons die with it. Arcs 2 and 3 stay.
    EXPECT_TRUE(layer.DeleteArc(1));
    EXPECT_FALSE(layer.DeleteArc(1));
    EXPECT_EQ(layer.GetArc(1), nullptr);
    EXPECT_EQ(layer.GetPol(1), nullptr);
    EXPECT_EQ(layer.GetPol(2), nullptr);
    EXPECT_NE(layer.GetPol(third), nullptr);
    // Only the entry for arc 1 leaves each end node; the remaining entries keep their order and
    // signs.
    EXPECT_EQ(NodeList(1), std::vector<int32_t>({2, -3}));
    EXPECT_EQ(NodeList(2), std::vector<int32_t>({-2, 3}));
    const UndoCall* arc = undo.Find("arc", 1);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->status, 1);
    EXPECT_EQ(arc->points.size(), 2u);
    ASSERT_NE(undo.Find("pol", 2), nullptr);
    // The saved boundary still contains -1, which shows that the polygon was handed over before
    // the arc was taken out of it.
    EXPECT_EQ(undo.Find("pol", 2)->list, std::vector<int32_t>({-2, -1}));
    EXPECT_EQ(undo.Find("pol", third), nullptr);
}

TEST_F(LayerEdit, UnlinkRemovesOnlyAnEntryThatIsThere)
{
    const int32_t a = Arc({{0, 0}, {1, 0}});
    const int32_t b = Arc({{0, 0}, {0, 1}});
    // Node 1 of arc a also gets b's start, so it lists two entries.
    ASSERT_EQ(layer.MergeNodes(1, layer.GetArc(b)->N1, 0, 0), 0);
    ASSERT_EQ(NodeList(1), std::vector<int32_t>({a, b}));
    // The sign is part of the match. Node 1 lists a, not -a, so its list must stay complete.
    layer.UnlinkArcFromNode(1, -a);  // not listed: nothing is lost
    EXPECT_EQ(NodeList(1), std::vector<int32_t>({a, b}));
    layer.UnlinkArcFromNode(2, a);  // the one entry of node 2 is -a: it stays
    EXPECT_NE(layer.GetNode(2), nullptr);
    // Node numbers below 1 are ignored.
    layer.UnlinkArcFromNode(0, a);
    layer.UnlinkArcFromNode(-4, a);
    // What the test did by hand is mended with a proper delete.
    EXPECT_TRUE(layer.DeleteArc(a));
    EXPECT_EQ(NodeList(1), std::vector<int32_t>{b});
    EXPECT_EQ(layer.GetNode(2), nullptr) << "a node left without arcs dies";
}

TEST_F(LayerEdit, MoveNodeCarriesTheArcEnds)
{
    const int32_t a = Arc({{0, 0, 1}, {5, 0, 1}});
    const int32_t b = Arc({{9, 9}, {0, 0, 1}});
    // After this merge node 1 is the start of a and the end of b, so one move has to change the
    // first vertex of one arc and the last vertex of the other.
    ASSERT_EQ(layer.MergeNodes(1, layer.GetArc(b)->N2, 0, 0), 0);
    undo.calls.clear();

    EXPECT_FALSE(layer.MoveNode(1, _FPOINT(0, 0, 7), 0)) << "x and y unchanged, z not compared";
    EXPECT_TRUE(undo.calls.empty());
    // Flag 4 brings z into both the comparison and the move, so the same position that was refused
    // above is now accepted.
    EXPECT_TRUE(layer.MoveNode(1, _FPOINT(0, 0, 7), 4));
    EXPECT_EQ(layer.GetArc(a)->AP[0].z, 7);
    // Without flag 4 only x and y move. The given z of 9 is dropped, and the node and both arc
    // ends keep the 7 from the previous move.
    EXPECT_TRUE(layer.MoveNode(1, _FPOINT(2, 3, 9), 0));
    EXPECT_TRUE(Same(Points(a), {{2, 3, 7}, {5, 0, 1}}));
    EXPECT_TRUE(Same(Points(b), {{9, 9}, {2, 3, 7}}));
    EXPECT_EQ(layer.GetNode(1)->P.z, 7);
    // Arc a now runs from (2,3) to (5,0), so its extent must be recomputed to start at x 2 instead
    // of 0.
    EXPECT_EQ(layer.GetArc(a)->Extent.x0, 2);
    // The first record of each arc handed over is its unmoved state.
    const UndoCall* first = undo.Find("arc", a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->points[0].z, 1);
    EXPECT_FALSE(layer.MoveNode(7, _FPOINT(1, 1), 0));
}

TEST_F(LayerEdit, SplitArcCases)
{
    struct Case {
        const char* name;
        // Without a point, b is the vertex to split at. With a point, it is the segment from
        // vertex b to b+1 that the point belongs to.
        int32_t b;
        bool withPoint;
        _FPOINT q;
        int flags;
        // Both parts contain the split point, so the counts add up to 6 when an existing vertex is
        // used (0,1,2 and 2,3,4). A new point inside a segment gives 7 (0,1,1.5 and 1.5,2,3,4).
        int32_t firstCount;  // 0: refused
        int32_t secondCount;
        double splitX;
    };
    // A split is refused when one part would be left with a single vertex, which rules out both
    // ends of the arc. A point lying on vertex b+1 is accepted with flag 8, which splits at that
    // vertex instead of inserting a repeated one.
    const Case cases[] = {
        {"vertex 2 of 5", 2, false, {}, 0, 3, 3, 2},
        {"vertex 0 without a point", 0, false, {}, 0, 0, 0, 0},
        {"last segment without a point", 4, false, {}, 0, 0, 0, 0},
        {"point inside segment 1", 1, true, {1.5, 0, 9}, 0, 3, 4, 1.5},
        {"point on vertex b+1, flag 8", 1, true, {2, 0}, 8, 3, 3, 2},
        {"point on vertex b+1 without flag", 1, true, {2, 0}, 0, 0, 0, 0},
        {"point on vertex b, flag 8", 2, true, {2, 0}, 8, 3, 3, 2},
        {"point on the last vertex", 3, true, {4, 0}, 8, 0, 0, 0},
        {"point on the first vertex", 0, true, {0, 0}, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layer for each case makes the numbers predictable: the new node is 3 and the new
        // arc is 2. The fixture's final check covers only `layer`, so this one is checked at the
        // end of the loop.
        QemLayer fresh;
        std::vector<_FPOINT> pts{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}};
        const int32_t a = fresh.AddArc(pts.data(), 5, 0);
        // Starts at -1 so that a refused split can be seen to leave the output untouched.
        int32_t added = -1;
        const int32_t node = fresh.SplitArc(a, c.b, c.withPoint ? &c.q : nullptr, &added, c.flags);
        if (c.firstCount == 0) {
            EXPECT_EQ(node, 0);
            EXPECT_EQ(added, -1);
            EXPECT_EQ(fresh.GetArc(a)->Count, 5);
            EXPECT_EQ(fresh.GetUsedCount(kElmNode), 2);
            continue;
        }
        ASSERT_EQ(node, 3);
        ASSERT_EQ(added, 2);
        EXPECT_EQ(fresh.GetArc(a)->Count, c.firstCount);
        EXPECT_EQ(fresh.GetArc(added)->Count, c.secondCount);
        EXPECT_EQ(fresh.GetNode(node)->P.x, c.splitX);
        EXPECT_EQ(fresh.GetNode(node)->P.z, 1) << "the split point takes vertex b's z without flag 2";
        EXPECT_EQ(fresh.GetArc(a)->N2, node);
        EXPECT_EQ(fresh.GetArc(added)->N1, node);
        EXPECT_EQ(fresh.GetArc(added)->N2, 2);
        const LayerNode* end = fresh.GetNode(2);
        // The old end node must list the second part in place of the original arc, which now stops
        // at the new node.
        EXPECT_EQ(std::vector<int32_t>(end->A, end->A + end->Count), std::vector<int32_t>{-added});
        EXPECT_TRUE(LayerInvariantsHold(fresh));
    }
}

TEST_F(LayerEdit, SplitArcCopiesAttributesAndExtendsPolygons)
{
    BuildTwoSquares(layer);
    QemDb* db = layer.GetElmDb(kElmArc);
    const int32_t f = Field(*db, kFieldInteger, QStringLiteral("kind"), 8);
    db->SetRecordCount(3);
    db->SetValueInt(f, 2, 42);
    layer.GetArc(2)->Flag = 0x40;
    undo.calls.clear();

    // Arc 2 runs (10,0) (20,0) (20,10) (10,10): split inside its second segment, keeping q's z.
    const _FPOINT q(20, 5, 3);
    int32_t added = 0;
    const int32_t node = layer.SplitArc(2, 1, &q, &added, 1 | 2 | 4);
    ASSERT_GT(node, 0);
    EXPECT_EQ(layer.GetNode(node)->P.z, 3);
    // The second part inherits both the attribute record and the Flag of the arc it was cut from.
    EXPECT_EQ(db->GetValueInt(f, added), 42);
    EXPECT_EQ(layer.GetArc(added)->Flag, 0x40u);
    // Polygon 2 walks arc 2 backwards: the new arc comes before it.
    EXPECT_EQ(Boundary(2), std::vector<int32_t>({-added, -2, -1}));
    // Polygon 1 does not use arc 2, so its boundary must not change.
    EXPECT_EQ(Boundary(1), std::vector<int32_t>({-3, 1}));
    const UndoCall* old = undo.Find("arc", 2);
    ASSERT_NE(old, nullptr);
    // The saved arc has all four vertices, so it was handed over before the cut.
    EXPECT_EQ(old->points.size(), 4u);
    EXPECT_NE(undo.Find("node+", node), nullptr);
    EXPECT_NE(undo.Find("arc+", added), nullptr);
    EXPECT_EQ(undo.Find("pol", 2)->list, std::vector<int32_t>({-2, -1}));
    std::vector<_FPOINT> ring;
    // With the boundary extended, polygon 2 must still yield its outline.
    EXPECT_EQ(layer.GetPolOutlineVec(2, ring, 0), 1);
}

TEST_F(LayerEdit, MergeNodesDropsTheCollapsedArcAndCanJoin)
{
    // a: (0,0)-(5,0); link: (5,0)-(5,1), two points; b: (5,1)-(9,1).
    const int32_t a = Arc({{0, 0}, {5, 0}});
    const int32_t link = Arc({{5, 0}, {5, 1}});
    const int32_t b = Arc({{5, 1}, {9, 1}});
    const int32_t aEnd = layer.GetArc(a)->N2, linkStart = layer.GetArc(link)->N1;
    const int32_t linkEnd = layer.GetArc(link)->N2, bStart = layer.GetArc(b)->N1;
    // The first node survives and takes over the arcs of the second. The answer is 0 when the
    // nodes merge without a join, and -1 when both are the same node or one does not exist.
    ASSERT_EQ(layer.MergeNodes(aEnd, linkStart, 0, 0), 0);
    EXPECT_EQ(layer.MergeNodes(aEnd, aEnd, 0, 0), -1);
    EXPECT_EQ(layer.MergeNodes(aEnd, 99, 0, 0), -1);
    ASSERT_EQ(layer.MergeNodes(linkEnd, bStart, 0, 0), 0);
    // Now merging the link's two ends makes it a two-point loop, which goes,
    // and with the join flag a and b become one arc.
    undo.calls.clear();
    const int32_t kept = layer.MergeNodes(aEnd, linkEnd, 1, 2);
    EXPECT_EQ(kept, a);
    EXPECT_EQ(layer.GetArc(link), nullptr);
    EXPECT_EQ(layer.GetArc(b), nullptr);
    // The merged node keeps the position of aEnd, so b's first vertex moves from (5,1) to (5,0).
    // It then coincides with a's last vertex, and the join stores it once.
    EXPECT_TRUE(Same(Points(a), {{0, 0}, {5, 0}, {9, 1}}));
    EXPECT_EQ(layer.GetNode(aEnd), nullptr);
    // Six nodes were made; three merges leave three, and the join removes the one between a and b.
    // The start of a and the end of b remain.
    EXPECT_EQ(layer.CountLiveNodes(), 2);
    EXPECT_EQ(layer.CountLiveArcs(), 1);
    EXPECT_NE(undo.Find("arc", link), nullptr);
}

TEST_F(LayerEdit, RemoveDuplicateVerticesCases)
{
    // A2 is 1e-10 away from A in x, well inside the 1e-6 tolerance set below. Its different z
    // shows which of the two vertices was kept.
    const _FPOINT A(1, 1, 5), A2(1.0000000001, 1, 6), B(3, 1), C(3, 4);
    struct Case {
        const char* name;
        std::vector<_FPOINT> in;
        bool answer;
        std::vector<_FPOINT> out;  // empty: the arc died
    };
    const Case cases[] = {
        {"nothing repeated", {A, B, C}, false, {A, B, C}},
        {"A A B keeps A exactly", {A, A2, B}, true, {A, B}},
        {"a run of three", {A, A2, A, B}, true, {A, B}},
        {"repeats inside and at the end", {A, B, B, B, C, C}, true, {A, B, C}},
        {"A A dies", {A, A2}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QemLayer fresh;
        CoordInfoRecord frame;
        // The record is read, changed and written back so that its other settings stay as they
        // were. This has to happen before the arc is added, because the tolerance also decides
        // whether an arc's ends close on one node.
        fresh.GetRecord(frame);
        frame.Tolerance = 1e-6;
        frame.ToleranceFixed = 1;
        fresh.SetCoordRecord(frame);
        const int32_t a = fresh.AddArc(c.in.data(), static_cast<int32_t>(c.in.size()), 0);
        ASSERT_GT(a, 0);
        EXPECT_EQ(fresh.RemoveDuplicateVertices(a), c.answer);
        const LayerArc* arc = fresh.GetArc(a);
        // When the repeats leave a single vertex there is no arc any more, so it is deleted rather
        // than kept with one point.
        if (c.out.empty()) {
            EXPECT_EQ(arc, nullptr);
        } else {
            ASSERT_NE(arc, nullptr);
            ASSERT_EQ(arc->Count, static_cast<int32_t>(c.out.size()));
            for (size_t i = 0; i < c.out.size(); ++i) {
                EXPECT_EQ(arc->AP[i].x, c.out[i].x);
                // Comparing z proves that the first vertex of a run stays: 5 comes from A, while 6
                // would mean A2 had replaced it.
                EXPECT_EQ(arc->AP[i].z, c.out[i].z);
            }
        }
        EXPECT_TRUE(LayerInvariantsHold(fresh));
    }
    // The fixture's own layer has no arc 1, which answers false.
    EXPECT_FALSE(layer.RemoveDuplicateVertices(1));
}

TEST_F(LayerEdit, JoinArcsAtADegreeTwoNode)
{
    // (A, B, C) ends at v, (C, D) starts there: (A, B, C, D).
    const int32_t first = Arc({{0, 0}, {1, 0}, {2, 0}});
    const int32_t second = Arc({{2, 0}, {3, 0}});
    const int32_t v = layer.GetArc(first)->N2;
    // The two arcs have separate nodes at (2,0) until this merge; only then does v have the two
    // entries a join needs.
    ASSERT_EQ(layer.MergeNodes(v, layer.GetArc(second)->N1, 0, 0), 0);
    const int32_t far = layer.GetArc(second)->N2;
    undo.calls.clear();
    EXPECT_EQ(layer.JoinArcs(v, 2, 0, nullptr), first);
    EXPECT_TRUE(Same(Points(first), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(layer.GetArc(first)->N2, far);
    EXPECT_EQ(NodeList(far), std::vector<int32_t>{-first});
    EXPECT_EQ(undo.Find("arc", second)->status, 1);
    // The saved node still lists both arcs, so it was handed over before the join emptied it.
    EXPECT_EQ(undo.Find("node", v)->list.size(), 2u);

    // Two arcs that both start at v: the second reversed, then the first.
    QemLayer two;
    std::vector<_FPOINT> p{{5, 5}, {6, 5}}, q{{5, 5}, {5, 7}, {4, 7}};
    const int32_t x = two.AddArc(p.data(), 2, 0), y = two.AddArc(q.data(), 3, 0);
    ASSERT_EQ(two.MergeNodes(two.GetArc(x)->N1, two.GetArc(y)->N1, 0, 0), 0);
    EXPECT_EQ(two.JoinArcs(two.GetArc(x)->N1, 2, 0, nullptr), x);
    const LayerArc* joined = two.GetArc(x);
    // Arc y reversed gives (4,7), (5,7), (5,5), and x adds (6,5); the shared vertex is stored
    // once, 3 + 2 - 1 = 4. The result keeps x's number although it begins with y's points.
    ASSERT_EQ(joined->Count, 4);
    EXPECT_EQ(joined->AP[0].x, 4);
    EXPECT_EQ(joined->AP[3].x, 6);
    EXPECT_TRUE(LayerInvariantsHold(two));

    // A node on one closed arc has nothing to join.
    const int32_t ring = Arc({{20, 20}, {21, 20}, {21, 21}, {20, 20}});
    // The node has two entries, but both belong to the same arc.
    EXPECT_EQ(layer.JoinArcs(layer.GetArc(ring)->N1, 2, 0, nullptr), 0);
}

TEST_F(LayerEdit, JoinArcsHonoursAttributesAndUpdatesPolygons)
{
    QemDb* arcDb = layer.GetElmDb(kElmArc);
    const int32_t kind = Field(*arcDb, kFieldInteger, QStringLiteral("kind"), 8);
    const int32_t note = Field(*arcDb, kFieldString, QStringLiteral("note"), 200);
    const int32_t history = Field(*arcDb, kFieldString, QStringLiteral("@@ID履歴"), 200);
    QemDb* nodeDb = layer.GetElmDb(kElmNode);
    const int32_t label = Field(*nodeDb, kFieldString, QStringLiteral("label"), 20);

    // A square ring of two arcs meeting at v (left) and w (right).
    const int32_t top = Arc({{0, 0}, {0, 5}, {5, 5}});
    const int32_t bottom = Arc({{5, 5}, {5, 0}, {0, 0}});
    const int32_t v = layer.GetArc(top)->N1, w = layer.GetArc(top)->N2;
    ASSERT_EQ(layer.MergeNodes(v, layer.GetArc(bottom)->N2, 0, 0), 0);
    ASSERT_EQ(layer.MergeNodes(w, layer.GetArc(bottom)->N1, 0, 0), 0);
    // Walking top from v to w and bottom from w back to v closes the ring, so the join must shrink
    // this boundary to one arc.
    const int32_t pol = AddPol(layer, {top, bottom});
    arcDb->SetValueInt(kind, top, 1);
    arcDb->SetValueInt(kind, bottom, 2);
    arcDb->SetValueText(note, top, QStringLiteral("north"));
    arcDb->SetValueText(note, bottom, QStringLiteral("south"));
    arcDb->SetValueText(history, top, QStringLiteral("12"));
    arcDb->SetValueText(history, bottom, QStringLiteral("34"));
    // A value on the node itself is what blocks the join in mode 0 below.
    nodeDb->SetValueText(label, v, QStringLiteral("pier"));

    EXPECT_EQ(layer.JoinArcs(v, 1, 1, nullptr), 0) << "attributes differ";
    // With a field list the comparison looks at the listed fields, and note holds "north" on one
    // arc and "south" on the other.
    const std::vector<int32_t> byNote{note};
    EXPECT_EQ(layer.JoinArcs(v, 1, 1, &byNote), 0) << "the listed field differs";
    EXPECT_EQ(layer.JoinArcs(v, 0, 1, nullptr), 0) << "mode 0: the node holds a value";
    const std::vector<int32_t> texts{note};
    undo.calls.clear();
    // Mode 2 joins in spite of the differing attributes and the label on v. The last argument
    // lists text fields whose values are put together, kept arc first, with a space between.
    EXPECT_EQ(layer.JoinArcs(v, 2, 1, nullptr, &texts), top);
    EXPECT_EQ(arcDb->GetValueText(note, top, 0), QStringLiteral("north south"));
    // This field is combined as well, although it is not in the list of texts.
    EXPECT_EQ(arcDb->GetValueText(history, top, 0), QStringLiteral("12 34"));
    EXPECT_NE(undo.Find("db1", top), nullptr);
    EXPECT_EQ(Boundary(pol), std::vector<int32_t>{top});
    EXPECT_EQ(layer.GetArc(top)->N1, w);
    EXPECT_EQ(layer.GetArc(top)->N2, w);
    // Before the join w listed -top and bottom. Bottom's entry becomes top in the same place, so
    // the closed arc appears with both signs.
    EXPECT_EQ(NodeList(w), std::vector<int32_t>({-top, top}));
    // Bottom runs into v and top leaves it, so the vertices are bottom's three followed by top's
    // without the shared one, 3 + 3 - 1 = 5.
    EXPECT_EQ(layer.GetArc(top)->Count, 5);
}

TEST(LayerJoin, IdHistory)
{
    QemDb db;
    const int32_t h = Field(db, kFieldString, QStringLiteral("@@ID履歴"), 100);
    db.SetRecordCount(4);
    struct Case {
        const char* kept;
        const char* removed;
        bool answer;
        const char* result;
    };
    // The answer tells whether the kept record changed. An empty kept history takes the removed
    // one without a leading space, and an empty removed history leaves "12" alone and answers
    // false.
    const Case cases[] = {{"12", "34", true, "12 34"}, {"", "34", true, "34"}, {"12", "", false, "12"}};
    for (const Case& c : cases) {
        // Both records are rewritten for each case, since the previous one may have changed record
        // 1.
        db.SetValueText(h, 1, QString::fromUtf8(c.kept));
        db.SetValueText(h, 2, QString::fromUtf8(c.removed));
        EXPECT_EQ(QemLayer::AppendIdHistory(&db, 1, 2), c.answer) << c.kept << "|" << c.removed;
        EXPECT_EQ(db.GetValueText(h, 1, 0), QString::fromUtf8(c.result));
    }
    QemDb none;
    // A database without the history field, or no database at all, answers false.
    EXPECT_FALSE(QemLayer::AppendIdHistory(&none, 1, 2));
    EXPECT_FALSE(QemLayer::AppendIdHistory(nullptr, 1, 2));
}
