// The calculator in its context: the element a record describes, the layer
// and project around the database, lookups in other tables, sheet and grid
// codes, drawing-parameter captions and page counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_file_pages.h"
#include "engine/db/calc/field_calc_text.h"
#include "engine/db/calc/ole_date.h"
#include "engine/db/qem_db.h"
#include "engine/db/testing/calc_eval.h"
#include "engine/db/testing/fake_db_owner.h"
#include "platform/core/crt_parse.h"

namespace {

// Builds a small in-memory map project and compares what calculator expressions give for one
// record with the text expected. The objects carry a project number rather than a pointer: the
// fixture enters its project under 701 in the map below, and the lookup function installed by
// SetUp reads that map, so nothing belonging to project 701 resolves until both are done. Tests
// then change the fake project, layer or tables and evaluate again, since most cases are about
// what an answer depends on. TearDown empties the map and removes the installed functions, which
// would otherwise outlive the fixture they lead to. The AsDbProject test stands apart and uses no
// fixture.
std::map<int32_t, QemBase*>& Projects()
{
    static std::map<int32_t, QemBase*> projects;
    return projects;
}

// Folds the three outcomes into one string so that a table row can state a number, a text or a
// failure alike: the number 22 is compared as "22". A failed evaluation becomes the word "failed",
// which keeps it apart from an empty text.
QString Text(const CalcResult& r)
{
    return r.kind == 2 ? r.text : r.kind == 1 ? FieldCalcText::NumberToText(r.x) : QStringLiteral("failed");
}

// A plane rectangular layer (zone 9) with arcs, nodes, polygons and points,
// each kind's database holding a Name per element, in a project.
class FieldCalcContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallEngineDbServices({});
        // The lambda captures nothing and reaches the projects through the static map, so it holds
        // no pointer to the fixture itself.
        QemBase::SetProjectLookup([](int32_t id) {
            // Uses find, not the index operator, because indexing with an unknown id would insert
            // a null entry for it.
            auto it = Projects().find(id);
            return QemBase::ProjectRef{nullptr, it == Projects().end() ? nullptr : it->second};
        });
        project.SetId(701);
        project.SetTitle(QStringLiteral("Harbour"));
        // The map does not own the project. The pointer is good for as long as the fixture lives,
        // and TearDown drops it before the members are destroyed.
        Projects()[701] = &project;
        layer.SetProjectId(701);
        layer.SetId(55);
        layer.SetTitle(QStringLiteral("Coast"));
        project.layers[QStringLiteral("Coast")] = &layer;
        layer.frame.Rec().RectKei = 9;
        layer.frame.SetCoordType(CoordInfo::kPlane);

        FakeDbLayer::Arc a1;
        a1.n1 = 1;
        a1.n2 = 2;
        a1.ra = 1;
        // Two segments of length 10, the first along x and the second along y. That gives length
        // 20, directions of 0 and 90 degrees at the two ends, and (10, 0) as the middle point. The
        // z of 5 on the first point alone shows which end a z was read from.
        a1.points = {{0, 0, 5}, {10, 0, 0}, {10, 10, 0}};
        a1.tm = -1;  // the last second an unsigned stamp holds
        a1.flag = 1;
        layer.arcs[1] = a1;
        FakeDbLayer::Arc a2;
        // Starts where arc 1 ends and is 20 long, so the boundary {1, 2} of polygon 1 has length
        // 40 and four distinct points, the shared one counted once.
        a2.points = {{10, 10, 0}, {-10, 10, 0}};
        a2.tm = 50;
        a2.spline = true;
        a2.splineType = 3;
        // Later than the arc's own time of 50, so the spline is current and both $SplineType and
        // $SplineType1 give 3. Arc 3 is the opposite case: its spline of 100 is older than its
        // time of 200, and $SplineType1 gives 0.
        a2.splineTime = 100;
        layer.arcs[2] = a2;
        FakeDbLayer::Arc a3;
        a3.points = {{5, 5, 0}, {0, 5, 0}};  // towards negative x
        a3.flag = 16;
        a3.tm = 200;
        a3.spline = true;
        a3.splineType = 2;
        a3.splineTime = 100;  // older than the arc
        layer.arcs[3] = a3;
        FakeDbLayer::Arc a4;
        a4.points = {{1, 1, 0}};  // damaged: one point
        layer.arcs[4] = a4;
        // Indexing creates arc 5 as an entry that is not live. Its database record stays, so
        // expressions can still be evaluated for it and must then give zeros.
        layer.arcs[5].live = false;

        layer.nodes[1].p = {0, 0, 0};
        // The sign tells the arc's direction at the node: 1 starts here, while the -1 at node 2 is
        // the same arc ending there. Node 2 with {-1, 2, 3} therefore has three arcs, one in and
        // two out.
        layer.nodes[1].arcs = {1, -3};
        layer.nodes[2].p = {10, 10, 0};
        layer.nodes[2].arcs = {-1, 2, 3};

        layer.pols[1].children = 1;
        layer.pols[1].boundary = {1, 2};
        layer.pols[1].perimeter = 40;
        layer.pols[1].area = 100;
        layer.pols[2].par = 1;
        // A negative number means the arc is walked backwards. The polygon then begins at the last
        // point of arc 3, (0, 5), and $PolArcID still reports a plain 3.
        layer.pols[2].boundary = {-3};
        // The z of 1 marks this label point as present. Polygon 1 leaves its label point unset,
        // and its $CPosX is 0.
        layer.pols[2].cp = {7, 8, 1};
        layer.pols[3].par = 4;  // a parent chain that loops (damaged data)
        layer.pols[4].par = 3;

        layer.pnts[1].p = {1000, 2000, 3};

        // Kinds count from 1 in this order: arcs, nodes, polygons, points. The array counts from
        // 0, hence the kind - 1 here and in the table test.
        QemDb* dbs[] = {&arcs, &nodes, &pols, &pnts};
        const char* prefix[] = {"A", "N", "P", "T"};
        for (int kind = 1; kind <= 4; ++kind) {
            QemDb& db = *dbs[kind - 1];
            // Ties the database to the layer and says which kind of element its records describe.
            // The reverse link, from the layer to the database, is the entry made in layer.dbs
            // below; lookups by layer title and kind need it.
            db.SetOwner(&layer, kind);
            db.SetProjectId(701);
            db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 32);
            db.AddNamedField(kFieldReal, QStringLiteral("Depth"), 0, 16);
            db.SetRecordCount(5);
            layer.dbs[kind] = &db;
            // One flag per record, with record r at index r - 1. Clearing index 4 of kind 1 after
            // the loop therefore deletes arc 5.
            layer.elements[kind] = std::vector<bool>(5, true);
            for (int32_t r = 1; r <= 5; ++r) {
                // Fields count from 0 and records from 1. The prefix makes a name tell its table,
                // so "N1" can have come from the nodes alone.
                db.SetValueText(0, r, QStringLiteral("%1%2").arg(QLatin1StringView(prefix[kind - 1])).arg(r));
                // Tens for the kind, units for the record: node 1 holds 21 and polygon 2 holds 32.
                // A wrong table or a wrong record shows at once in the number.
                db.SetValueDouble(1, r, kind * 10 + r);
            }
        }
        layer.elements[1][4] = false;  // arc 5 deleted
    }
    // The lookup, the map and the page counters belong to the whole process, not to the fixture,
    // so a test that left them set would change the tests that follow.
    void TearDown() override
    {
        QemBase::SetProjectLookup(nullptr);
        Projects().clear();
        QemFilePages::SetCounters(nullptr, nullptr);
    }
    // Evaluates for record 1 unless told otherwise, which is arc 1, node 1, polygon 1 or point 1
    // depending on the database passed.
    QString Eval(QemDb& db, const QString& expression, int32_t record = 1)
    {
        return Text(EvalCalc(db, expression, 0, record));
    }

    FakeDbProject project;
    FakeDbLayer layer;
    QemDb arcs, nodes, pols, pnts;
};

// Each row evaluates one expression for one element. Rows that join values with & pin each of
// them, while rows that add values with + expect 0, for variables that mean nothing for that kind,
// such as the length of a node.
TEST_F(FieldCalcContextTest, ElementGeometryAndTopology)
{
    struct Case {
        int kind;
        int32_t record;
        const char16_t* expression;
        const char16_t* value;
    };
    // The 64-bit constant keeps the value positive. Arc 1 stores the same 32 bits as -1, and the
    // check after the loop asks for this date.
    const double stamp = OleDate::FromTime(int64_t{0xFFFFFFFF});
    const Case cases[] = {
        // A plane rectangular frame reports the stored y as X.
        {4, 1, u"$PosX & ',' & $PosY & ',' & $PosZ", u"2000,1000,3"},
        {4, 1, u"$PosX2 + $CPosX", u"0"},
        {2, 2, u"$PosX & ',' & $PosY", u"10,10"},
        {1, 1, u"$PosX & ',' & $PosY & ',' & $PosZ", u"0,0,5"},
        {1, 1, u"$PosX2 & ',' & $PosY2", u"10,10"},
        {1, 1, u"$CPosX & ',' & $CPosY", u"0,10"},  // the middle point
        {3, 1, u"$PosX & ',' & $PosY", u"0,0"},
        {3, 2, u"$PosX & ',' & $PosY", u"5,0"},  // arc 3 backwards: its last point
        {3, 2, u"$CPosX & ',' & $CPosY", u"8,7"},
        {3, 1, u"$CPosX", u"0"},  // a label point of z 0 is none
        {3, 1, u"$PolLevel & ',' & $PolParID & ',' & $PolChildsNum & ',' & $PolArcID", u"1,0,1,0"},
        {3, 2, u"$PolLevel & ',' & $PolParID & ',' & $PolArcID", u"2,1,3"},
        {3, 1, u"$NumOfPoints & ',' & $Length & ',' & $Dimension", u"4,40,100"},
        {1, 1, u"$NumOfPoints & ',' & $Length", u"3,20"},
        {1, 1, u"$Node1ID & ',' & $Node2ID & ',' & $Node1Connect & ',' & $Node2Connect", u"1,2,2,3"},
        {1, 1, u"$RAttr & ',' & $LAttr", u"1,0"},
        {2, 2, u"$Arc1ID & ',' & $Arc2ID & ',' & $ConnectArc & ',' & $ConnectArcIn & ',' & $ConnectArcOut",
         u"2,1,3,1,2"},
        {2, 1, u"$Length + $Node1ID", u"0"},
        {1, 1, u"$ConnectArc + $Arc1ID", u"0"},
        {1, 3, u"$DegNode1Pos360 & ',' & $DegNode1Pos & ',' & $DegNode1Pos180", u"180,0,180"},
        {1, 1, u"$DegNode1Pos & ',' & $DegNode2Pos & ',' & $DegNode2Pos360", u"0,90,90"},
        {1, 4, u"$DegNode1Pos360 + $DegNode2Pos", u"0"},   // one point: no direction
        {1, 5, u"$PosX + $Node1ID + $NumOfPoints", u"0"},  // deleted
        {1, 1, u"$IsSelectedVec & $IsErrorVec & $IsForbiddenVec", u"100"},
        {1, 3, u"$IsSelectedVec & $IsForbiddenVec", u"01"},
        {1, 2, u"$SplineType & ',' & $SplineType1", u"3,3"},
        {1, 3, u"$SplineType & ',' & $SplineType1", u"2,0"},  // older than its arc
        {1, 4, u"$SplineType", u"0"},
        {1, 1, u"$LayerType & $IsInData & $Kei", u"119"},
        {1, 1, u"ArcPos(0, 99) & ',' & ArcPos(1, 0) & ',' & ArcPos(2, -5)", u"10,0,5"},
        {2, 1, u"ArcPos(0, 0)", u"0"},
        {1, 1, u"DegCenterPos360Ex(1) & ',' & DegCenterPosEx(0)", u"90,0"},
        {1, 1, u"DegCenterPosEx(2) + DegCenterPosEx(-1)", u"0"},  // no such segment
        {1, 1, u"$DegCenterPos360 & ',' & $DegCenterPos180", u"90,90"},
        {1, 1, u"ArcNode1('name', 1) & '|' & ArcNode2('Name', 1) & '|' & RPolAttr('Name', 1)", u"N1|N2|P1"},
        {1, 1, u"LPolAttr('Name', 1) & '|' & ArcNode1('Nothing', 1)", u"|"},
        {1, 1, u"ArcNode1('Depth', 1) + 1", u"22"},
        {2, 2, u"NodeArc(1, 'Name', 1) & '|' & NodeArc(0, 'Name', 1)", u"A1|A2"},
        {3, 1, u"NodeArc(1, 'Name', 1)", u""},
    };
    QemDb* dbs[] = {&arcs, &nodes, &pols, &pnts};
    for (const Case& c : cases) {
        const QString expression = QString::fromUtf16(c.expression);
        // The rows hold UTF-16 literals, so the text is converted here once for both the trace and
        // the evaluation.
        SCOPED_TRACE(expression.toStdString());
        EXPECT_EQ(Eval(*dbs[c.kind - 1], expression, c.record).toStdString(),
                  QString::fromUtf16(c.value).toStdString());
    }
    // The stored time is unsigned: 0xFFFFFFFF is in 2106, not 1969.
    EXPECT_DOUBLE_EQ(EvalCalc(arcs, QStringLiteral("$TimeStamp"), 0, 1).x, stamp);
    // Guards the expected value itself: a stamp taken as -1 would lie one second before time 0 and
    // fail here.
    EXPECT_GT(stamp, OleDate::FromTime(0));
}

TEST_F(FieldCalcContextTest, DamagedParentChainsEndAndFramesDecideTheAxes)
{
    // Polygons 3 and 4 name each other as parent: the walk stops after as
    // many steps as there are polygons.
    const CalcResult level = EvalCalc(pols, QStringLiteral("$PolLevel"), 0, 3);
    EXPECT_EQ(level.kind, 1);
    // The fixture has five polygon records, so at most five steps are added to the starting level
    // of 1. The exact level is left open; what counts is that the walk ends and gives a number.
    EXPECT_LE(level.x, 6);

    // In degrees the axes are not exchanged: the stored point (1000, 2000) reads as X 1000 and Y
    // 2000, where the plane rectangular frame gave 2000 and 1000.
    layer.frame.SetCoordType(CoordInfo::kDegree);
    EXPECT_EQ(Eval(pnts, QStringLiteral("$PosX & ',' & $PosY & ',' & $Kei")),
              QStringLiteral("1000,2000,200"));
    layer.frame.SetCoordType(CoordInfo::kPaper);
    EXPECT_EQ(Eval(pnts, QStringLiteral("$Kei")), QStringLiteral("300"));
    // The zone of the rectangular system has to be cleared for the UTM zone to count. With 0 and
    // 54 the result is 154, that is 100 plus the zone, whereas the fixture's zone 9 gave a plain
    // 9.
    layer.frame.Rec().RectKei = 0;
    layer.frame.Rec().UtmZone = 54;
    layer.frame.SetCoordType(CoordInfo::kPlane);
    EXPECT_EQ(Eval(pnts, QStringLiteral("$Kei")), QStringLiteral("154"));
}

TEST_F(FieldCalcContextTest, LayerAndProjectVariables)
{
    project.SetPathName(QStringLiteral("/charts/harbour/harbour.kiv"));
    project.scale = 25000;
    project.rotation = 30;
    // The first number of the key tells databases (0) from layers (1), and the second is the
    // object's id. The value is the folder path with its closing backslash, then the title, so a
    // full title is the two joined.
    project.folders[{0, arcs.GetId()}] = {QStringLiteral("\\Depths\\"), arcs.GetTitle()};
    // Two folders deep on purpose: $LayerFolder must give the innermost name, "Lines", while
    // $LayerFullTitle keeps the whole path.
    project.folders[{1, layer.GetId()}] = {QStringLiteral("\\Base\\Lines\\"), QStringLiteral("Coast")};
    const struct {
        const char16_t* expression;
        const char16_t* value;
    } cases[] = {
        {u"$PrjPath", u"/charts/harbour/harbour.kiv"},
        {u"$PrjFolder", u"/charts/harbour"},
        {u"$PrjTitle & '|' & $LayerTitle", u"Harbour|Coast"},
        {u"$LayerFullTitle & '|' & $LayerFolder", u"\\Base\\Lines\\Coast|Lines"},
        {u"$DBFolder", u"Depths"},
        {u"$DispScaleDenomi & ',' & $ViewRot", u"25000,30"},
        {u"$IsForeground", u"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.expression).toStdString());
        EXPECT_EQ(Eval(arcs, QString::fromUtf16(c.expression)).toStdString(),
                  QString::fromUtf16(c.value).toStdString());
    }
    // Kept out of the table because the fixture sets no title for this database, so the expected
    // text has to be built from whatever title it reports.
    EXPECT_EQ(Eval(arcs, QStringLiteral("$DBFullTitle")), QStringLiteral("\\Depths\\") + arcs.GetTitle());
    // Until now no current layer was set and $IsForeground gave 0. Naming the layer of this
    // database as the current one turns it to 1.
    project.currentLayer = layer.GetId();
    EXPECT_EQ(Eval(arcs, QStringLiteral("$IsForeground")), QStringLiteral("1"));

    // A database of no layer and no project.
    QemDb alone;
    alone.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 8);
    alone.SetRecordCount(3);
    // Without a layer or a project the variables give 0 or an empty text instead of failing the
    // expression. A single failure among the five would make the result "failed".
    EXPECT_EQ(Eval(alone, QStringLiteral("$IsInData + $LayerType + $PosX + $Kei + $IsForeground"), 2),
              QStringLiteral("0"));
    // The texts before the bar all come out empty, and $ID still gives the record number because
    // it needs neither layer nor project.
    EXPECT_EQ(
        Eval(alone, QStringLiteral("$LayerTitle & $PrjPath & $PrjFolder & $DBFullTitle & '|' & $ID"), 2),
        QStringLiteral("|2"));
    EXPECT_EQ(Eval(alone, QStringLiteral("$TimeStamp")), QStringLiteral("0"));
}

// A side table of the project: Key (integer), Code (text), Name (text).
class FieldCalcLookupTest : public FieldCalcContextTest {
protected:
    void SetUp() override
    {
        // This override replaces the base version, so it must call it first. Without that call
        // project 701 would not be registered and the database could not reach its project.
        FieldCalcContextTest::SetUp();
        side.SetTitle(QStringLiteral("Sides"));
        side.SetProjectId(701);
        side.AddNamedField(kFieldInteger, QStringLiteral("Key"), 0, 8);
        side.AddNamedField(kFieldString, QStringLiteral("Code"), 0, 8);
        side.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        side.SetRecordCount(3);
        // The first two codes differ in case alone and the third is in full-width letters, so a
        // comparison that folded case or width would pick a wrong record or find one for 'cd'.
        const char16_t* codes[] = {u"ab", u"AB", u"ｃｄ"};
        const char16_t* names[] = {u"seven", u"eight", u"nine"};
        for (int32_t r = 1; r <= 3; ++r) {
            // Keys 7, 8 and 9 for records 1, 2 and 3, so a key mistaken for a record number cannot
            // give the right name.
            side.SetValueInt(0, r, 6 + r);
            side.SetValueText(1, r, QString::fromUtf16(codes[r - 1]));
            side.SetValueText(2, r, QString::fromUtf16(names[r - 1]));
        }
        // DBLookup finds tables by title in this list. The side table belongs to no layer, so
        // LDBLookup has no way to it.
        project.databases.push_back(&side);
    }
    QString Look(const QString& expression) { return Eval(arcs, expression); }
    // A database of the project whose integer Key counts its records.
    void AddKeyed(QemDb& db, const QString& title, int32_t records)
    {
        db.SetTitle(title);
        db.SetProjectId(701);
        project.databases.push_back(&db);
        db.AddNamedField(kFieldInteger, QStringLiteral("Key"), 0, 8);
        db.SetRecordCount(records);
        for (int32_t r = 1; r <= records; ++r) db.SetValueInt(0, r, r);
    }

    QemDb side;
};

// The arguments are the table title, the key field, the result field and the key value. LDBLookup
// puts a layer title and an element kind in place of the table title. A missing table, field,
// layer or kind gives an empty text, not a failure.
TEST_F(FieldCalcLookupTest, FindsTheFirstRecordOfTheKey)
{
    const struct {
        const char16_t* expression;
        const char16_t* value;
    } cases[] = {
        {u"DBLookup('Sides', 'key', 'Name', '007')", u"seven"},  // an integer key by its value
        {u"DBLookup('Sides', 'Key', 'Name', 8 + 1)", u"nine"},
        {u"DBLookup('Sides', 'Code', 'Name', 'AB')", u"eight"},  // case counts
        {u"DBLookup('Sides', 'Code', 'Name', 'ｃｄ') & DBLookup('Sides', 'Code', 'Name', 'cd')", u"nine"},
        {u"DBLookup('Sides', 'Code', 'Name', 'x') & '|'", u"|"},
        {u"DBLookup('Sides', 'Nothing', 'Name', 'ab') & DBLookup('None', 'Code', 'Name', 'ab') & '|'", u"|"},
        {u"DBLookup('Sides', 'Code', 'Key', 'AB') + 1", u"9"},  // the text read as a number
        {u"LDBLookup('Coast', 3, 'Name', 'Depth', 'P2')", u"32"},
        {u"LDBLookup('Coast', 3.9, 'Name', 'Depth', 'P2')", u"32"},  // the type truncated
        {u"LDBLookup('Coast', 6, 'Name', 'Depth', 'P2') & LDBLookup('Land', 3, 'Name', 'Depth', 'P2')", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.expression).toStdString());
        EXPECT_EQ(Look(QString::fromUtf16(c.expression)).toStdString(),
                  QString::fromUtf16(c.value).toStdString());
    }
}

TEST_F(FieldCalcLookupTest, ReadsNothingHiddenOrProtected)
{
    // The bar keeps two outcomes apart: a lookup that finds nothing reads "|", and one that fails
    // reads "failed".
    const QString lookup = QStringLiteral("DBLookup('Sides', 'Code', 'Name', 'ab') & '|'");
    // Shows that the lookup works before anything is blocked; without this the empty answers below
    // would prove nothing. Each barrier is lifted before the next is raised, so each one is tested
    // alone, and the last check shows that all were lifted.
    ASSERT_EQ(Look(lookup), QStringLiteral("seven|"));
    side.SetAccessFlags(0xFF, 1);  // the table hidden
    EXPECT_EQ(Look(lookup), QStringLiteral("|"));
    side.SetAccessFlags(0xFF, 0);
    side.SetAccessLevels({0, 5, 0, 0});  // shown from level 5 on
    EXPECT_EQ(Look(lookup), QStringLiteral("|"));
    side.SetAccessLevels({0, 0, 0, 0});
    // Field 2 is Name, the field the lookup returns. The table itself is visible again here, so
    // the protection of this one field is enough to empty the answer.
    side.GetField(2)->protectedValues = 1;
    EXPECT_EQ(Look(lookup), QStringLiteral("|"));
    side.GetField(2)->protectedValues = 0;
    project.SetAccessFlags(0xFF, 1);  // the whole project hidden
    EXPECT_EQ(Look(lookup), QStringLiteral("|"));
    project.SetAccessFlags(0xFF, 0);
    layer.SetAccessFlags(0xFF, 1);  // the layer of the looked-up polygons
    EXPECT_EQ(Look(QStringLiteral("LDBLookup('Coast', 3, 'Name', 'Depth', 'P2') & '|'")),
              QStringLiteral("|"));
    layer.SetAccessFlags(0xFF, 0);
    EXPECT_EQ(Look(lookup), QStringLiteral("seven|"));
}

TEST_F(FieldCalcLookupTest, OtherProjectsByTitleTheLastOpenedFirst)
{
    FakeDbProject other, same;
    other.SetTitle(QStringLiteral("Other"));
    // Two open projects share a title. The first has no layer at all, so the answer "P2" can come
    // from the later one alone.
    same.SetTitle(QStringLiteral("Other"));
    FakeDbLayer otherLayer;
    QemDb otherPols;
    otherPols.SetOwner(&otherLayer, 3);
    otherPols.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 8);
    otherPols.SetRecordCount(1);
    otherPols.SetValueText(0, 1, QStringLiteral("P2"));
    // One live element, to match the single record of the polygon database.
    otherLayer.elements[3] = {true};
    otherLayer.dbs[3] = &otherPols;
    same.layers[QStringLiteral("Coast")] = &otherLayer;
    project.open = {&project, &other, &same};
    EXPECT_EQ(Look(QStringLiteral("PLDBLookup('Other', 'Coast', 3, 'Name', 'Name', 'P2')")),
              QStringLiteral("P2"));
    EXPECT_EQ(Look(QStringLiteral("PLDBLookup('Harbour', 'Coast', 3, 'Name', 'Depth', 'P2')")),
              QStringLiteral("32"));
    // Project titles are compared with case, unlike field names: 'other' finds neither project.
    EXPECT_EQ(Look(QStringLiteral("PLDBLookup('other', 'Coast', 3, 'Name', 'Name', 'P2') & '|'")),
              QStringLiteral("|"));
}

TEST_F(FieldCalcLookupTest, NestedLookupsStop)
{
    // Next of record k looks up Next of record k + 1 until Key reaches the
    // end: each step nests one lookup (and one evaluation) deeper.
    QemDb chain;
    AddKeyed(chain, QStringLiteral("Chain"), 30);
    const auto next = [&](int steps) {
        // For 1 step the formula ends at Key 2: record 1 looks up key 2, whose own Next is 'end'.
        // For 10 steps the chain runs from record 1 to record 11 through ten nested lookups.
        // Thirty records are enough that no chain here stops for want of a record.
        const int32_t f = AddCalcField(
            chain, QStringLiteral("Next"),
            QStringLiteral("cond(ge(<Key>, %1), 'end', DBLookup('Chain', 'Key', 'Next', <Key> + 1))")
                .arg(1 + steps));
        const QString value = chain.GetValueText(f, 1, 0);
        // The formula looks up the field Next by name, so the field must go before the following
        // call adds another with the same name.
        chain.DeleteField(f, 0);
        return value;
    };
    EXPECT_EQ(next(1), QStringLiteral("end"));
    EXPECT_EQ(next(10), QStringLiteral("end"));
    // Twelve nested lookups are past the limit, and the value read is empty. The test leaves
    // eleven open, so it fixes the limit between ten and twelve.
    EXPECT_EQ(next(12), QString());
}

TEST_F(FieldCalcLookupTest, LookupsThroughManyCalculatedRecords)
{
    // A lookup by a calculated key evaluates that key for every record it
    // passes: 50,000 nested evaluations in one read, none of them repeated.
    QemDb many;
    AddKeyed(many, QStringLiteral("Many"), 50000);
    AddCalcField(many, QStringLiteral("Code"), QStringLiteral("'k' & (<Key> * 2)"));
    // Key 50000 gives the code k100000, so the match is the last record and all the records before
    // it have been passed. The second lookup stops halfway, at key 25000.
    EXPECT_EQ(Look(QStringLiteral("DBLookup('Many', 'Code', 'Key', 'k100000')")), QStringLiteral("50000"));
    EXPECT_EQ(Look(QStringLiteral("DBLookup('Many', 'Code', 'Key', 'k50000')")), QStringLiteral("25000"));

    // A key that looks itself up would pass every record at each of the
    // eleven levels: the read stops soon and fails.
    AddCalcField(many, QStringLiteral("Loop"), QStringLiteral("DBLookup('Many', 'Loop', 'Key', 'x')"));
    EXPECT_EQ(Look(QStringLiteral("DBLookup('Many', 'Loop', 'Key', 'x') & '|'")), QStringLiteral("failed"));
    // An ordinary lookup in the same table still answers after the stopped read: k14 belongs to
    // key 7.
    EXPECT_EQ(Look(QStringLiteral("DBLookup('Many', 'Code', 'Key', 'k14') & '|'")), QStringLiteral("7|"));
}

// Lookups answer as the plain walk of the records does (the first whose
// key matches: an integer key by its value, a text key code unit for code
// unit), keys repeating, empty and of the other kind, and through edits of
// the table between lookups.
TEST_F(FieldCalcLookupTest, LookupsAnswerAsTheWalkThroughEdits)
{
    QemDb marks;
    AddKeyed(marks, QStringLiteral("Marks"), 40);
    marks.AddNamedField(kFieldString, QStringLiteral("Code"), 0, 8);
    marks.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
    const char16_t* codes[] = {u"", u"a", u"A", u"b", u" a"};
    for (int32_t r = 1; r <= 40; ++r) {
        // Seven keys and five codes repeat over 40 records, so the first match matters: key 0 is
        // first met at record 7, the empty code at record 5, and " a" with its leading blank at
        // record 4.
        marks.SetValueInt(0, r, r % 7);
        marks.SetValueText(1, r, QString::fromUtf16(codes[r % 5]));
        marks.SetValueText(2, r, QStringLiteral("n%1").arg(r));
    }
    // The walk the lookup stands for.
    const auto walk = [&](int32_t field, const QString& key) {
        for (int32_t r = 1; r <= marks.GetCount(0); ++r) {
            const bool match = field == 0 ? marks.GetValueInt(0, r, 10) == CrtParse::ToLong(QStringView(key))
                                          : marks.GetValueText(field, r, 1) == key;
            if (marks.IsRecordLive(r) && match) return marks.GetValueText(2, r, 1);
        }
        return QString();
    };
    // The same texts serve for both fields. For the integer key they include leading zeros, a
    // sign, a blank, trailing letters and no digits at all; for the text key the same strings must
    // match exactly.
    const QString keys[] = {u"0"_qs,   u"3"_qs, u"6"_qs, u"7"_qs, u"007"_qs, u"-0"_qs, u" 3"_qs, u"3x"_qs,
                            u"abc"_qs, u""_qs,  u"a"_qs, u"A"_qs, u" a"_qs,  u"b"_qs,  u"B"_qs,  u"c"_qs};
    const auto compare = [&](const char* when) {
        for (const QString& key : keys)
            for (const auto& [field, name] : {std::pair{0, u"Key"_qs}, std::pair{1, u"code"_qs}}) {
                // The field is written 'code' though it is named Code, so each comparison also
                // relies on field names ignoring case.
                const QString expression =
                    QStringLiteral("DBLookup('Marks', '%1', 'Name', '%2') & '|'").arg(name, key);
                EXPECT_EQ(Look(expression), walk(field, key) + u'|')
                    << when << ": " << expression.toStdString();
            }
    };
    compare("as made");
    marks.SetValueInt(0, 40, 9);
    // Record 7 was the first with key 0, so a lookup of 0 must now move on to record 14. Key 3
    // still stops at record 3, which comes earlier.
    marks.SetValueInt(0, 7, 3);
    // Takes the first "A" away: a lookup of it moves from record 2 to record 7, and "c", found
    // nowhere before, now gives n2.
    marks.SetValueText(1, 2, QStringLiteral("c"));
    // Record 1 already held "a", so this write changes nothing and the answer for "a" must stay
    // n1.
    marks.SetValueText(1, 1, QStringLiteral("a"));
    compare("after edits");
    // The code "B" was in no record until now. After the table grows, its first match is record
    // 41, so an answer of "nothing" remembered from the earlier rounds would show.
    marks.SetRecordCount(45);
    for (int32_t r = 41; r <= 45; ++r) {
        marks.SetValueInt(0, r, 11);
        marks.SetValueText(1, r, QStringLiteral("B"));
        marks.SetValueText(2, r, QStringLiteral("m%1").arg(r));
    }
    compare("after new records");
    const QString renamed = QStringLiteral("Mark");
    // After the rename the old name must find nothing, although the earlier rounds looked up by it
    // many times. The new name works at once, again without regard to case.
    marks.SetFieldName(1, &renamed);
    EXPECT_EQ(Look(QStringLiteral("DBLookup('Marks', 'Code', 'Name', 'a') & '|'")), u"|"_qs);
    EXPECT_EQ(Look(QStringLiteral("DBLookup('Marks', 'MARK', 'Name', 'B') & '|'")), u"m41|"_qs);
}

// The project of an object as a dynamic cast finds it, whatever object
// lay at that address before.
TEST(AsDbProject, AnswersAsTheCastAtAReusedAddress)
{
    // Large enough for either type and aligned for both, so the two kinds of object can be built
    // in turn at the same address.
    alignas(std::max_align_t) static unsigned char room[std::max(sizeof(FakeDbProject), sizeof(QemDb))];
    auto* project = new (room) FakeDbProject;
    EXPECT_EQ(AsDbProject(project), static_cast<QemDbProject*>(project));
    // Asked twice for the same object: a repeated question must give the same answer as the first.
    EXPECT_EQ(AsDbProject(project), static_cast<QemDbProject*>(project));
    // Objects built in place are ended by calling the destructor directly. The storage is static
    // and must not be deleted.
    project->~FakeDbProject();
    auto* db = new (room) QemDb;
    // Confirms that the QemBase part of the database starts exactly where the project stood.
    // Otherwise the next check would say nothing about a reused address.
    EXPECT_EQ(static_cast<void*>(static_cast<QemBase*>(db)), static_cast<void*>(room));
    EXPECT_EQ(AsDbProject(db), nullptr);
    db->~QemDb();
    project = new (room) FakeDbProject;
    EXPECT_EQ(AsDbProject(project), static_cast<QemDbProject*>(project));
    project->~FakeDbProject();
    EXPECT_EQ(AsDbProject(nullptr), nullptr);
}

TEST_F(FieldCalcContextTest, NeighbouringGridSquaresAndSheets)
{
    // JIS X 0410: 533945 is p 53, u 39, q 4, v 5; q counts north, v east.
    const struct {
        int32_t code;
        // Directions lie like the keys of a telephone: 1 to 3 are the row to the north, 4 and 6
        // are west and east, 7 to 9 are the row to the south, and 5 is the square itself.
        int direction;
        // Steps over an edge carry into the larger square: east of 533947 v wraps from 7 to 0 and
        // u goes from 39 to 40, giving 534040. South of 533907 q wraps from 0 to 7 and p drops to
        // 52, giving 523977. In eight-digit codes the last two digits run to 9, so 53394519 goes
        // east to 53394610.
        int32_t next;
    } squares[] = {{533945, 1, 533954},       {533945, 2, 533955},      {533945, 3, 533956},
                   {533945, 4, 533944},       {533945, 5, 533945},      {533945, 6, 533946},
                   {533945, 7, 533934},       {533945, 8, 533935},      {533945, 9, 533936},
                   {533947, 6, 534040},       {533907, 8, 523977},      {533977, 2, 543907},
                   {53394511, 6, 53394512},   {53394511, 8, 53394501},  {53394519, 6, 53394610},
                   {533945111, 2, 533945113}, {533945114, 5, 533945114}};
    for (const auto& c : squares) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.direction));
        const QString expression = QStringLiteral("M2CodeRel(%1, %2)").arg(c.code).arg(c.direction);
        EXPECT_EQ(Eval(arcs, expression), QString::number(c.next));
    }
    EXPECT_EQ(Eval(arcs, QStringLiteral("M2CodeRel(12, 6)")), QStringLiteral("12"));  // no such square

    const struct {
        const char16_t* code;
        int direction;
        // The result is in lower case even for direction 5, which stays on the same sheet. Here
        // the tens digit grows southwards, the opposite of q in the grid codes: direction 2 turns
        // 35 into 25 and direction 8 turns it into 45. A code that cannot be read comes back as it
        // was.
        const char16_t* next;
    } sheets[] = {
        {u"09LD35", 5, u"09ld35"},   {u"09LD35", 6, u"09ld36"},     {u"09LD35", 4, u"09ld34"},
        {u"09LD35", 2, u"09ld25"},   {u"09LD35", 8, u"09ld45"},     {u"09LD35", 9, u"09ld46"},
        {u"09ld353", 6, u"09ld354"}, {u"nonsense", 6, u"nonsense"},
    };
    for (const auto& c : sheets) {
        const QString expression =
            QStringLiteral("DmCodeRel('%1', %2)").arg(QString::fromUtf16(c.code)).arg(c.direction);
        SCOPED_TRACE(expression.toStdString());
        EXPECT_EQ(Eval(arcs, expression), QString::fromUtf16(c.next));
    }
}

TEST_F(FieldCalcContextTest, CaptionsOfDrawingParameters)
{
    FakeDbProject system;
    project.system = &system;
    // RenderCaption takes its title from the layer, by element kind. Kind 1 is set here and kind 3
    // is not, which is why the same call gives nothing for the polygons.
    layer.renderTitles[1] = QStringLiteral("Lines");
    // Title, kind, lowest and highest value, then the caption: value 5 lies within 1 to 10 and
    // finds it, while 11 does not.
    project.captions.push_back({QStringLiteral("Lines"), 1, 1, 10, QStringLiteral("Coastline")});
    project.captions.push_back({QStringLiteral("\\Styles\\Lines"), 1, 1, 10, QStringLiteral("Pier"), true});
    // The project itself has no captions for "Sea", so the answer below has to come from the
    // system project.
    system.captions.push_back({QStringLiteral("Sea"), 3, 1, 5, QStringLiteral("Deep water")});
    EXPECT_EQ(Eval(arcs, QStringLiteral("RenderCaption(5)")), QStringLiteral("Coastline"));
    EXPECT_EQ(Eval(arcs, QStringLiteral("RenderCaption(11) & '|'")), QStringLiteral("|"));
    EXPECT_EQ(Eval(pols, QStringLiteral("RenderCaption(5) & '|'")),
              QStringLiteral("|"));  // no title for kind 3
    EXPECT_EQ(Eval(arcs, QStringLiteral("RenderCaptionEx('Lines', 1, 2)")), QStringLiteral("Coastline"));
    EXPECT_EQ(Eval(arcs, QStringLiteral("RenderCaptionEx('\\\\Styles\\\\Lines', 1, 2) & '|'")),
              QStringLiteral("|"));
    EXPECT_EQ(Eval(arcs, QStringLiteral("RenderCaptionEx('Sea', 3, 4.5)")), QStringLiteral("Deep water"));
    // The value is not truncated before the range is tested: 5.5 lies above the upper end of 5,
    // though its whole part would still fit.
    EXPECT_EQ(Eval(arcs, QStringLiteral("RenderCaptionEx('Sea', 3, 5.5) & '|'")), QStringLiteral("|"));
}

TEST_F(FieldCalcContextTest, PageCountsReadOnlyFilesBesideTheDocuments)
{
    // Static because the counters capture nothing. It records the path last handed to a counter,
    // which shows both that one was called and with which file.
    static QString counted;
    // The two counters give different numbers, 3 and 2, so the result tells which was asked: the
    // first serves the .TIF file and the second the .rez file.
    QemFilePages::SetCounters(
        [](const QString& path, int* count) {
            counted = path;
            *count = 3;
            return 1;
        },
        [](const QString& path, int* count) {
            counted = path;
            *count = 2;
            return 1;
        });
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("charts/dir.tif"));
    QDir(root.path()).mkpath(QStringLiteral("elsewhere"));
    const auto touch = [&](const QString& name) {
        QFile f(root.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(QStringLiteral("charts/multi.TIF"));
    touch(QStringLiteral("charts/scan.rez"));
    touch(QStringLiteral("charts/pic.png"));
    // The file really exists, so a count of 0 for it comes from its place outside the document
    // folder and not from a missing file.
    touch(QStringLiteral("elsewhere/outside.tif"));
    // The folder of this path is where page counts look for files. The project file itself is not
    // created.
    project.SetPathName(root.filePath(QStringLiteral("charts/harbour.kiv")));

    const struct {
        QString spec;
        const char* pages;
    } cases[] = {
        {QStringLiteral("multi.TIF, 2, more"), "3"},
        {QStringLiteral("multi.TIF other"), "3"},
        {QStringLiteral("scan.rez"), "2"},
        {QStringLiteral("pic.png"), "0"},
        {QStringLiteral("dir.tif"), "0"},  // not a regular file
        {QStringLiteral(""), "0"},
        {QStringLiteral("../elsewhere/outside.tif"), "0"},
        {root.filePath(QStringLiteral("elsewhere/outside.tif")), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec.toStdString());
        // Cleared for each case, so that a path left from an earlier row cannot pass for a call
        // made by this one.
        counted.clear();
        EXPECT_EQ(Eval(arcs, QStringLiteral("NumOfPage('%1')").arg(c.spec)), QLatin1StringView(c.pages));
        if (QLatin1StringView(c.pages) != u"0") {
            // The canonical path is used because the temporary directory may be reached through a
            // symbolic link, and the counter receives the path with such links resolved.
            EXPECT_TRUE(counted.startsWith(QDir(root.filePath(QStringLiteral("charts"))).canonicalPath()))
                << counted.toStdString();
        } else {
            // A count of 0 alone could also come from a counter. The empty path shows that none
            // was called for a refused file.
            EXPECT_TRUE(counted.isEmpty()) << counted.toStdString();
        }
    }
}

}  // namespace
