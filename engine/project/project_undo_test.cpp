/*
 * Checks the undo stream that QemMgr records: its exact bytes, the calls that must append nothing,
 * the on and off switch, and the size limit. BuildElements fills a layer with a few small
 * elements, the tests record them through the manager, and Records cuts the stream of stack 0 into
 * single records. The bytes are compared with a hex file, so the element values, the order of the
 * undo calls and that file must be changed together.
 */
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_undo_stack.h"
#include "engine/project/testing/project_fixture.h"
#include "util/core/zu_profile.h"

namespace {

using ProjectUndo = ProjectTest;

// The elements of testdata/make_undo_stream.py.
void BuildElements(QemLayer& layer)
{
    layer.ReserveNodes(2);
    LayerNode& n = *layer.GetNode(1, 1);
    n.Status = 1;
    n.Flag = 5;
    n.TM = 1000;
    n.P = {1.5, 2.5, 0};
    // Arc numbers are signed: the list must keep the minus sign of -2 through to the stream.
    const int32_t nodeArcs[] = {1, -2};
    layer.SetNodeArcs(n, nodeArcs, 2);
    layer.SetUsedCount(kElmNode, 1);

    layer.ReserveArcs(3);
    LayerArc& a = *layer.GetArc(1, 1);
    a.Status = 1;
    a.Flag = 0x20;
    a.TM = 2000;
    a.N1 = 1;
    a.N2 = 2;
    a.RA = 3;
    a.Extent = FRect(0, 0, 10, 5);
    a.CP = {5, 2.5, 1};
    const _FPOINT points[] = {{0, 0, 0}, {10, 5, 0.5}};
    layer.SetArcPoints(a, points, 2);
    LayerArc& dead = *layer.GetArc(2, 1);
    dead.Status = 2;
    dead.Count = 3;  // a stale count: a dead arc's lists are not read
    // The dead arc is counted as used too, and saving it below must still return 1.
    layer.SetUsedCount(kElmArc, 2);

    layer.ReservePnts(2);
    LayerPnt& p = *layer.GetPnt(1, 1);
    p.Status = 1;
    p.Flag = 1;
    p.TM = 3000;
    // Three different values, so coordinates swapped in the stream would show up.
    p.P = {7, 8, 9};
    layer.SetUsedCount(kElmPnt, 1);

    layer.ReservePols(2);
    const int32_t top[] = {1};
    // Polygon 0 only holds the list of top-level children. It is not part of the used count of 1
    // set below, yet it can be saved like polygon 1.
    layer.SetPolChildren(*layer.GetPol(0, 1), top, 1);
    LayerPol& pol = *layer.GetPol(1, 1);
    pol.Status = 1;
    pol.TM = 4000;
    pol.Extent = FRect(0, 0, 10, 5);
    pol.CP = {2, 2, 1};
    const int32_t boundary[] = {1, -2};
    layer.SetPolBoundary(pol, boundary, 2);
    layer.SetUsedCount(kElmPol, 1);

    // Space is reserved under the kind of the members, kElmPnt, but the used count is set under
    // the union's own kind, kElmPntUnion.
    layer.ReserveUnions(kElmPnt, 2);
    LayerUnion& u = *layer.GetUnion(kElmPnt, 1, 1);
    u.Status = 1;
    u.TM = 5000;
    u.Pilot = 1;
    const int32_t members[] = {1, 2};
    layer.SetUnionMembers(u, members, 2);
    layer.SetUsedCount(kElmPntUnion, 1);
}

std::vector<QByteArray> Records(const QemUndoStack& stack)
{
    std::vector<QByteArray> out;
    size_t at = 0;
    // A record starts with a 24-byte header whose last four bytes, at offset 20, hold the size of
    // the whole record, header included. A single saved point of 60 bytes gives size 60, moves at
    // to 60 and ends the loop.
    while (at + 24 <= stack.GetLength()) {
        int32_t size = 0;
        // Copied rather than read through a cast pointer, since the position in the byte stream
        // need not be aligned for an int32_t.
        std::memcpy(&size, stack.GetStream() + at + 20, 4);
        out.emplace_back(reinterpret_cast<const char*>(stack.GetStream() + at), size);
        at += size_t(size);
    }
    // Fails if bytes are left over or if the last size runs past the end.
    EXPECT_EQ(at, stack.GetLength());
    return out;
}

TEST_F(ProjectUndo, StreamMatchesTheStructFixture)
{
    QemMgr p(1);
    auto* layer = new QemLayer;
    // Fixed ids keep the stream the same on every run; the calls below name the layer and the
    // database by them.
    layer->SetId(7001);
    p.AddLayer(layer);
    BuildElements(*layer);
    auto* db = new QemDb;
    db->SetId(7002);
    db->AddField(kFieldInteger, 0, 16);
    db->SetRecordCount(1);
    // Fields count from 0 and records from 1, so this is the first field of the only record.
    db->SetValueInt(0, 1, 42);
    p.GetDbFolder()->Add(db);

    const std::vector<int32_t> firstField{0};
    EXPECT_EQ(p.UndoSaveNode(7001, 1), 1);
    EXPECT_EQ(p.UndoSaveArc(7001, 1), 1);
    EXPECT_EQ(p.UndoSaveArc(7001, 2), 1);
    EXPECT_EQ(p.UndoSavePoint(7001, 1), 1);
    EXPECT_EQ(p.UndoSavePolygon(7001, 0), 1);
    EXPECT_EQ(p.UndoSavePolygon(7001, 1), 1);
    EXPECT_EQ(p.UndoSaveUnion(7001, kElmPnt, 1), 1);
    EXPECT_EQ(p.UndoSaveQShape(3), 1);
    // The Created calls take any number: the layer has no node 5, arc 6 or union 9.
    EXPECT_EQ(p.UndoNodeCreated(7001, 5), 1);
    EXPECT_EQ(p.UndoArcCreated(7001, 6), 1);
    EXPECT_EQ(p.UndoUnionCreated(7001, 2, 9), 1);
    EXPECT_EQ(p.UndoQShapeCreated(4), 1);
    EXPECT_EQ(p.UndoSaveDbRecord(7002, 0, 1, &firstField), 1);

    QFile fixture(QStringLiteral(KIV_TESTDATA "/undo_stream.hex"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = fixture.readAll().trimmed().split('\n');
    const std::vector<QByteArray> records = Records(*p.GetUndoStack(0));
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(records.size(), size_t(lines.size()));
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].toHex(), lines[qsizetype(i)].trimmed()) << "record " << i;
    // The second stack records nothing.
    EXPECT_EQ(p.GetUndoStack(1)->GetLength(), 0u);
}

TEST_F(ProjectUndo, MissingTargetsAppendNothing)
{
    QemMgr p(0);
    auto* layer = new QemLayer;
    p.AddLayer(layer);
    BuildElements(*layer);
    const int32_t id = layer->GetId();
    EXPECT_EQ(p.UndoSaveNode(id + 1000, 1), 0);  // no such layer
    EXPECT_EQ(p.UndoSaveArc(id, 1000000), 0);    // beyond the array
    EXPECT_EQ(p.UndoSaveUnion(id, kElmPnt, 1000000), 0);
    EXPECT_EQ(p.UndoSaveUnion(id, 7, 1), 0);
    EXPECT_EQ(p.UndoSaveDbRecord(id, kElmArc, 1), 0);  // the layer's table has no fields
    EXPECT_EQ(p.UndoSaveDbRecord(-5, 0, 1), 0);        // no such database
    // A refused call must not leave even a header behind.
    EXPECT_EQ(p.GetUndoStack(0)->GetLength(), 0u);
}

TEST_F(ProjectUndo, EnableSwitchesBothStacks)
{
    QemMgr p(0);
    auto* layer = new QemLayer;
    p.AddLayer(layer);
    BuildElements(*layer);
    const int32_t id = layer->GetId();
    ASSERT_EQ(p.UndoSavePoint(id, 1), 1);
    // Already on: nothing is emptied.
    EXPECT_EQ(p.EnableUndo(1), 1);
    // The 60 bytes of the one saved point are still there.
    EXPECT_EQ(p.GetUndoStack(0)->GetLength(), 60u);
    // The result is the state before the call, here 1; turning undo off also empties the stream.
    EXPECT_EQ(p.EnableUndo(0), 1);
    EXPECT_EQ(p.GetUndoStack(0)->GetLength(), 0u);
    EXPECT_EQ(p.GetUndoStack(1)->GetEnabled(), 0);
    EXPECT_EQ(p.UndoSavePoint(id, 1), 0);
    EXPECT_EQ(p.UndoQShapeCreated(1), 0);
    EXPECT_EQ(p.EnableUndo(0), 0);
    EXPECT_EQ(p.EnableUndo(1), 0);
    EXPECT_EQ(p.GetUndoStack(0)->GetLength(), 0u);
    EXPECT_EQ(p.UndoSavePoint(id, 1), 1);
    // The request is stored as given.
    p.EnableUndo(0);
    // The result is 0 because undo was off; the 5 can be seen only in the stack's state
    // afterwards.
    EXPECT_EQ(p.EnableUndo(5), 0);
    EXPECT_EQ(p.GetUndoStack(1)->GetEnabled(), 5);
}

TEST_F(ProjectUndo, StreamStopsAtItsLimit)
{
    QTemporaryDir dir;
    // Settings go to a temporary file, so the test does not write to the usual one.
    ZuProfile::SetFileName(dir.path() + QStringLiteral("/kiv2.ini"));
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("UndoVecSize"), 1);
    QemMgr p(0);
    // Raised after the manager was built: the stack has already read its limit, and the new one
    // must not count before Reset.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("UndoVecSize"), 16);
    auto* layer = new QemLayer;
    p.AddLayer(layer);
    layer->ReserveArcs(2);
    LayerArc& a = *layer->GetArc(1, 1);
    a.Status = 1;
    // At 24 bytes a point the coordinates take 240,000 bytes, so a few records are enough to reach
    // 1 MiB.
    std::vector<_FPOINT> points(10000, _FPOINT(1, 2, 3));
    layer->SetArcPoints(a, points.data(), int32_t(points.size()));
    layer->SetUsedCount(kElmArc, 1);
    QemUndoStack& stack = *p.GetUndoStack(0);
    ASSERT_EQ(stack.GetSizeLimit(), 1048576u);
    // Four records make 960,480 bytes, below the limit of 1,048,576; the fifth brings 1,200,600
    // and is still stored whole, and the sixth is refused. The bound of 100 ends the loop if no
    // limit takes hold.
    int appended = 0;
    while (p.UndoSaveArc(layer->GetId(), 1) && appended < 100) ++appended;
    EXPECT_EQ(appended, 5);  // 240,120 bytes each: the fifth reaches the limit
    EXPECT_EQ(stack.IsFull(), 1);
    EXPECT_GE(stack.GetLength(), stack.GetSizeLimit());
    // A full stack still counts as enabled; the two states are separate.
    EXPECT_EQ(stack.GetEnabled(), 1);
    // A reset starts again with the limit read anew.
    stack.Reset();
    EXPECT_EQ(stack.GetSizeLimit(), 16u * 1048576u);
    EXPECT_EQ(p.UndoSaveArc(layer->GetId(), 1), 1);
    // The file name is process-wide, and the temporary directory is removed when dir goes out of
    // scope.
    ZuProfile::SetFileName();
}

}  // namespace
