/*
 * Exercises a database object through its public interface: registry, modified reports, access
 * checks, fields, record slots, marked and live lists, render keys and links to other databases.
 * The fixture points the engine's project lookup at a local map, so a test makes a project
 * reachable by giving it an id and entering it there. Fake layers and projects stand in for
 * owners, and cells are read and written directly to check storage. Lookup and hooks are
 * process-wide, so they are reset after each test, and the notify hook is restored by the one test
 * that sets it.
 */
#include "engine/db/qem_db.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_notify.h"
#include "engine/db/testing/fake_db_owner.h"

namespace {

// T must be no wider than the field's cell. The field and record must exist, as neither pointer is
// checked.
template <class T>
T CellAs(QemDb& db, int32_t field, int32_t record)
{
    T v{};
    std::memcpy(&v, db.GetField(field)->GetCellPtr(record), sizeof v);
    return v;
}

// Writes behind the database's back: no change mark, no undo and no null flag, which lets a test
// plant a value without side effects.
template <class T>
void PutCell(QemDb& db, int32_t field, int32_t record, T v)
{
    std::memcpy(db.GetField(field)->GetCellPtr(record), &v, sizeof v);
}

// Projects reachable by id through the engine's one project lookup.
std::map<int32_t, QemBase*>& Projects()
{
    // Holds plain pointers and owns nothing. A test enters its local project here, and TearDown
    // empties the map.
    static std::map<int32_t, QemBase*> projects;
    return projects;
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unknown id gives a null project rather than an error.
        QemBase::SetProjectLookup([](int32_t id) {
            auto it = Projects().find(id);
            return QemBase::ProjectRef{nullptr, it == Projects().end() ? nullptr : it->second};
        });
    }
    void TearDown() override
    {
        QemBase::SetProjectLookup(nullptr);
        // The test's own objects are already destroyed at this point, so the remaining entries
        // point at nothing and must not reach the next test.
        Projects().clear();
        QemDb::SetFindByNameModeHook(nullptr);
    }
};

// Follows a database through the id registry: ids rise with creation, a new title leaves the
// lookup alone, a new id moves the entry, and destruction removes it.
TEST_F(DbTest, RegistryFindsDatabasesByIdUntilTheyGo)
{
    auto a = std::make_unique<QemDb>();
    auto b = std::make_unique<QemDb>();
    EXPECT_GT(b->GetId(), a->GetId());
    EXPECT_EQ(QemDb::FromId(a->GetId()), a.get());
    EXPECT_TRUE(QemDb::IsAlive(a.get()));
    EXPECT_FALSE(QemDb::IsAlive(nullptr));
    EXPECT_TRUE(a->GetTitle().endsWith(QStringLiteral("-%1").arg(a->GetId())));
    EXPECT_FALSE(a->IsModified());

    a->SetTitle(QStringLiteral("renamed"));
    EXPECT_EQ(QemDb::FromId(a->GetId()), a.get());
    const int32_t old = a->GetId();
    // Moves far from the ids in use, so the new id does not collide with that of `b`.
    a->SetId(old + 100000);
    EXPECT_EQ(QemDb::FromId(old), nullptr);
    EXPECT_EQ(QemDb::FromId(old + 100000), a.get());

    std::vector<QemDb*> all;
    QemDb::GetAll(all);
    // Asks only that `b` is listed and that ids ascend, not for an exact count, so other live
    // databases would not disturb the test.
    EXPECT_NE(std::find(all.begin(), all.end(), b.get()), all.end());
    EXPECT_TRUE(
        std::is_sorted(all.begin(), all.end(), [](QemDb* x, QemDb* y) { return x->GetId() < y->GetId(); }));

    // Saved before the reset, since the object cannot be asked afterwards.
    const int32_t bid = b->GetId();
    b.reset();
    EXPECT_EQ(QemDb::FromId(bid), nullptr);
}

TEST_F(DbTest, ClassRegistryMakesDatabasesAfterStartUp)
{
    InstallEngineDbServices({});
    std::unique_ptr<QemBase> made = QemClassRegistry::Create(QStringLiteral("QemDb"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRuntimeClass(), QStringLiteral("QemDb"));
    // Create returns the base type. Should the cast fail, IsAlive gets null and answers false, so
    // the check covers the type as well.
    EXPECT_TRUE(QemDb::IsAlive(dynamic_cast<QemDb*>(made.get())));
}

// The hook is a plain static function with no object to write to, so the log lives in a
// function-local static and must be cleared before use.
struct NotifyLog {
    static std::vector<std::array<int64_t, 4>>& Calls()
    {
        static std::vector<std::array<int64_t, 4>> calls;
        return calls;
    }
    static int Hook(int32_t kind, int32_t object, int32_t project, int32_t level, int64_t, int64_t)
    {
        Calls().push_back({kind, object, project, level});
        return 1;
    }
};

// A report is sent only when the flag really changes. Without an owner it carries the database's
// own id, with an owner the layer's id.
TEST_F(DbTest, ModifiedChangesAreReportedForTheOwner)
{
    NotifyLog::Calls().clear();
    QemNotifyHook old = SetQemNotifyHook(&NotifyLog::Hook);
    QemDb db;
    db.SetProjectId(7);
    db.SetModified(true);
    db.SetModified(true);  // no change: no report
    ASSERT_EQ(NotifyLog::Calls().size(), 1u);
    EXPECT_EQ(NotifyLog::Calls()[0], (std::array<int64_t, 4>{3, db.GetId(), 7, 1}));

    FakeDbLayer layer;
    layer.SetId(55);
    db.SetOwner(&layer, 4);
    db.SetModified(false);
    // The second report comes from clearing the flag. It has kind 2 and object 55, the layer,
    // where the first had kind 3 and the database.
    ASSERT_EQ(NotifyLog::Calls().size(), 2u);
    EXPECT_EQ(NotifyLog::Calls()[1], (std::array<int64_t, 4>{2, 55, 7, 1}));

    // Suppression stops the change itself and not just its report: the count stays at 2 and the
    // flag stays false.
    db.SetSuppressModified(1);
    db.SetModified(true);
    EXPECT_EQ(NotifyLog::Calls().size(), 2u);
    EXPECT_FALSE(db.IsModified());
    // TearDown does not touch this hook, so the previous one is put back here.
    SetQemNotifyHook(old);
}

TEST_F(DbTest, AccessChecksAskTheLayerAndTheProjectFirst)
{
    FakeDbLayer layer;
    FakeDbProject project;
    project.SetId(901);
    Projects()[901] = &project;
    QemDb db;
    db.SetOwner(&layer, 3);
    db.SetProjectId(901);
    EXPECT_TRUE(db.IsShowable(0));
    layer.SetAccessLevels({0, 5, 0, 0});
    // The layer's level of 5 refuses a caller at 4 and admits one at 5, although the database sets
    // no limit of its own.
    EXPECT_FALSE(db.HasAccessLevel1(4));
    EXPECT_FALSE(db.IsShowable(4));
    EXPECT_TRUE(db.IsShowable(5));
    db.SetAccessOptions(1);  // own checks only
    // With own checks only, the layer's level no longer counts, so the same level 4 now passes.
    EXPECT_TRUE(db.IsShowable(4));
    db.SetAccessOptions(0);
    project.SetAccessFlags(0xFF, 1);  // project hidden
    EXPECT_FALSE(db.IsShowable(5));
    project.SetAccessFlags(0xFF, 0);
    db.SetExternalLinkState(1, 0);
    EXPECT_FALSE(db.IsShowable(5));

    // Cleared first, so that the flag seen below can only come from SetVisible.
    project.SetModified(false);
    db.SetVisible(0);
    EXPECT_TRUE(project.IsModified());
}

TEST_F(DbTest, FieldsAreFoundIgnoringCaseAndGetTheirStorage)
{
    QemDb db;
    ASSERT_EQ(db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16), 1);
    ASSERT_EQ(db.AddNamedField(kFieldReal, QStringLiteral("Calc"), 0, 16), 1);
    EXPECT_EQ(db.FindField(QStringLiteral("NAME")), 0);
    EXPECT_EQ(db.FindField(nullptr), -1);
    EXPECT_EQ(db.GetField(2), nullptr);
    EXPECT_NE(db.GetField(0)->GetStringPool(), nullptr);

    // A calculated field needs no storage: its clone reports itself as derived and has neither
    // cells nor a string pool.
    QemDbField calc(kFieldReal);
    calc.calcKind = 1;
    const QString expr = QStringLiteral("1+1");
    calc.SetCalcText(&expr);
    ASSERT_EQ(db.AddFieldClone(&calc), 1);
    EXPECT_TRUE(db.IsFieldDerived(2));
    EXPECT_EQ(db.GetField(2)->GetCellPtr(0), nullptr);
    EXPECT_EQ(db.GetField(2)->GetStringPool(), nullptr);

    // Names are cut to 255 characters, so these 300 are accepted and shortened, while a bad field
    // index is refused.
    const QString longName(300, u'x');
    EXPECT_EQ(db.SetFieldName(0, &longName), 1);
    EXPECT_EQ(db.GetField(0)->GetName().size(), 255);
    EXPECT_EQ(db.SetFieldName(9, &longName), 0);
}

TEST_F(DbTest, ClonedAutoNumberFieldNumbersEverySlot)
{
    QemDb db;
    db.AddField(kFieldString, 0, 16);
    ASSERT_EQ(db.SetRecordCount(3), 1);
    QemDbField serial(kFieldInteger);
    serial.autoNumber = 1;
    db.AddFieldClone(&serial);
    // Starts at 0 because slot 0 exists besides records 1 to 3, and it is numbered as well.
    for (int32_t i = 0; i <= 3; ++i) EXPECT_EQ(CellAs<int32_t>(db, 1, i), i);

    QemDbField text(kFieldString);
    text.autoNumber = 1;
    db.AddFieldClone(&text);
    EXPECT_EQ(db.GetField(2)->autoNumber, 0);  // not a number type
}

// GetCount(0) is the number of records and GetCount(3) the number of slots, which runs ahead of
// it. An empty database already has one slot, for index 0.
TEST_F(DbTest, SlotsGrowInStepsAndNewRecordsStartEmpty)
{
    QemDb db;
    db.AddField(kFieldInteger, 0, 16);
    EXPECT_EQ(db.GetCount(3), 1);
    EXPECT_EQ(db.GetCount(0), 0);
    ASSERT_EQ(db.SetRecordCount(1), 1);
    EXPECT_EQ(db.GetCount(3), 259);
    EXPECT_EQ(db.GetCount(5), 259);
    EXPECT_EQ(db.SetRecordCount(-1), 0);

    ASSERT_EQ(db.SetRecordCount(5), 1);
    // Plants 42 in record 5, then drops to 4 records and grows to 6. The value survives the
    // shrinking but is cleared as record 5 comes back into use.
    PutCell<int32_t>(db, 0, 5, 42);
    db.SetRecordCount(4);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 5), 42);  // kept while N is lower
    db.SetRecordCount(6);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 5), 0);  // never reappears as a new record's value

    ASSERT_EQ(db.ReserveRecords(300), 1);
    // Six records plus 300 reserved make 306, and slot 0 comes on top, hence more than 306.
    EXPECT_GT(db.GetCount(3), 306);
    EXPECT_EQ(db.GetField(0)->GetSlotCount(), db.GetCount(3));
}

TEST_F(DbTest, MarkedListStaysSortedAndUnique)
{
    QemDb db;
    db.SetRecordCount(10);
    // Records count from 1, so 0 cannot be marked.
    EXPECT_EQ(db.MarkRecord(0, 1), 0);
    EXPECT_EQ(db.IsMarked(0), 0);
    const int32_t serial = db.GetMarkedSerial();
    db.MarkRecord(7, 0);
    db.MarkRecord(3, 0);
    db.MarkRecord(7, 1);
    EXPECT_EQ(db.GetMarkedList(), (std::vector<int32_t>{3, 7}));
    // Each of the three accepted calls advances the serial, even the last one, which left the list
    // unchanged.
    EXPECT_EQ(db.GetMarkedSerial(), serial + 3);
    EXPECT_EQ(db.IsMarked(7), 1);
    EXPECT_EQ(db.IsMarked(4), 0);
    // The duplicate 9 is dropped and the rest sorted. 12 stays in the list although there are only
    // 10 records, and is refused when fetched.
    db.SetResultList({9, 2, 9, 12});
    EXPECT_EQ(db.GetMarkedList(), (std::vector<int32_t>{2, 9, 12}));
    int32_t r = 0;
    EXPECT_EQ(db.GetMarked(2, &r), 0);  // 12 is above N
    EXPECT_EQ(db.GetCount(1), 3);
    db.ClearResults();
    EXPECT_EQ(db.GetCount(1), 0);
    // Setting the results and clearing them add one step each to the earlier three.
    EXPECT_EQ(db.GetMarkedSerial(), serial + 5);
}

TEST_F(DbTest, LayerDatabaseFollowsItsLayer)
{
    FakeDbLayer layer;
    // Four elements, of which number 2 is gone, so the live records are 1, 3 and 4.
    layer.elements[4] = {true, false, true, true};
    QemDb db;
    db.SetOwner(&layer, 4);
    db.Refresh(0);
    EXPECT_EQ(db.GetCount(0), 0);  // a database without records stays so

    db.SetRecordCount(2);
    db.SetMarked({2, 3});
    db.Refresh(0);
    EXPECT_EQ(db.GetCount(0), 4);
    // Refresh also drops marks on elements that no longer live, here record 2.
    EXPECT_EQ(db.GetMarkedList(), (std::vector<int32_t>{3}));
    EXPECT_EQ(db.GetCount(2), 3);
    int32_t r = 0;
    // The position counts from 0 and the record from 1: position 1 in the list 1, 3, 4 is record
    // 3, and position 3 is past the end.
    ASSERT_EQ(db.GetLiveRecord(1, &r), 1);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(db.IsRecordLive(2), 0);
    EXPECT_EQ(db.GetLiveRecord(3, &r), 0);

    QemDb alone;
    alone.SetRecordCount(5);
    EXPECT_EQ(alone.GetCount(2), 5);
    ASSERT_EQ(alone.GetSelectedRecord(4, &r), 1);
    EXPECT_EQ(r, 5);
    // Without a layer there is nothing to ask, so even a number above the record count is reported
    // as live.
    EXPECT_EQ(alone.IsRecordLive(99), 1);
}

TEST_F(DbTest, RecordStatusModeKeepsItsOwnLiveList)
{
    QemDb db;
    db.SetRecordCount(3);
    db.SetRecordStatusSwitches(1, 0);
    // Four entries for three records, as entry 0 is there but belongs to no record.
    db.GetRecordInfoList().assign(4, QemDbRecordInfo{});
    for (int r = 1; r <= 3; ++r) db.GetRecordInfo(r)->status = 1;
    db.SetMarked({1, 3});
    EXPECT_EQ(db.GetCount(2), 3);
    db.GetRecordInfo(3)->status = 0;
    std::vector<int32_t> live, marked = db.GetMarkedList();
    // Fills `live` from the record states and filters `marked` in place: record 3, now at status
    // 0, leaves both lists.
    EXPECT_EQ(db.RebuildLiveList(live, marked), 2);
    EXPECT_EQ(live, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(marked, (std::vector<int32_t>{1}));
    EXPECT_EQ(db.GetCount(2), 2);
    EXPECT_EQ(db.IsRecordLive(3), 0);
    EXPECT_EQ(db.GetRecordInfo(4), nullptr);
    EXPECT_EQ(db.GetRecordInfo(-1), nullptr);
}

TEST_F(DbTest, RefreshLeavesOneMainRenderKey)
{
    QemDb db;
    db.AddField(kFieldInteger, 0, 16);
    db.AddField(kFieldInteger, 0, 16);
    db.AddField(kFieldReal, 0, 16);
    db.AddField(kFieldString, 0, 16);
    // Marks two integers and a real as main key at once, a state that Refresh has to reduce to
    // one.
    for (int i = 0; i < 3; ++i) db.GetField(i)->RenderKey = 1;
    db.GetField(3)->RenderSubKey = 1;  // not allowed for a text
    db.SetOwner(nullptr, 4);
    db.Refresh(0);
    EXPECT_EQ(db.GetField(0)->RenderKey, 0);
    // Among the integers the later one wins and the earlier loses its mark, while the real is
    // moved to sub key.
    EXPECT_EQ(db.GetField(1)->RenderKey, 1);
    EXPECT_EQ(db.GetField(1)->RenderSubKey, 0);
    EXPECT_EQ(db.GetField(2)->RenderKey, 0);
    EXPECT_EQ(db.GetField(2)->RenderSubKey, 1);
    EXPECT_EQ(db.GetField(3)->RenderSubKey, 0);

    QemDb reals;
    reals.AddField(kFieldReal, 0, 16);
    reals.AddField(kFieldReal, 0, 16);
    reals.GetField(0)->RenderKey = reals.GetField(1)->RenderKey = 1;
    reals.Refresh(0);
    // With reals alone the first stays main and the second becomes the sub key.
    EXPECT_EQ(reals.GetField(0)->RenderKey, 1);
    EXPECT_EQ(reals.GetField(1)->RenderKey, 0);
    EXPECT_EQ(reals.GetField(1)->RenderSubKey, 1);
}

// A key link from `db` field "Code" to `linked` ("Towns": Code, Name).
struct LinkedPair {
    // Declared before the databases and so destroyed after them, which keeps the project alive
    // while they go.
    FakeDbProject project;
    QemDb db, linked;
    LinkedPair()
    {
        project.SetId(777);
        Projects()[777] = &project;
        project.databases = {&linked};
        linked.SetTitle(QStringLiteral("Towns"));
        linked.AddNamedField(kFieldInteger, QStringLiteral("Code"), 0, 16);
        linked.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        db.SetProjectId(777);
        db.AddNamedField(kFieldInteger, QStringLiteral("Code"), 0, 16);
    }
    // Fills in the link by names and has PrepareField resolve it. Status 1 is a link that is only
    // defined; 2, seen in the tests, is one whose database and fields were found. The result
    // refers to the field inside `db`.
    QemDbField& Link(const QString& dbName, const QString& key, const QString& map)
    {
        QemDbField& f = *db.GetField(0);
        f.link.Status = 1;
        SetSlotText(f.link.DbName, dbName);
        SetSlotText(f.link.KeyField, key);
        SetSlotText(f.link.MapField, map);
        db.PrepareField(0);
        return f;
    }
};

TEST_F(DbTest, LinksResolveThroughTheProject)
{
    LinkedPair p;
    // The key is given as "code" and the field is called "Code", so resolving ignores case.
    QemDbField& f = p.Link(QStringLiteral("Towns"), QStringLiteral("code"), QStringLiteral("Name"));
    EXPECT_EQ(f.link.Status, 2);
    EXPECT_EQ(f.linkedDbId, p.linked.GetId());
    EXPECT_EQ(f.mapIndex, 1);

    QemDbCell cell;
    // The third argument limits the steps: with 1 the cell stays on the key in `db`, with 2 it
    // reaches Name in `linked`.
    EXPECT_EQ(p.db.ResolveFieldLink(0, &cell, 1), 1);  // the key itself uses the only unit
    EXPECT_EQ(cell.db, &p.db);
    EXPECT_EQ(p.db.ResolveFieldLink(0, &cell, 2), 2);
    EXPECT_EQ(cell.db, &p.linked);
    EXPECT_EQ(cell.fieldIndex, 1);
    EXPECT_EQ(p.db.GetFieldTypeEx(0, 0, 2), kFieldString);
    EXPECT_EQ(p.db.GetFieldTypeEx(0, 0, 1), kFieldInteger);
    EXPECT_EQ(p.db.GetFieldTypeEx(5, 0, 1), -1);

    QemDbField& missing = p.Link(QStringLiteral("Towns"), QStringLiteral("Code"), QStringLiteral("Nope"));
    // Resolving again with a bad name takes the link back from 2 to 1, so an earlier success does
    // not linger.
    EXPECT_EQ(missing.link.Status, 1);
    QemDbField& nowhere = p.Link(QStringLiteral("Nowhere"), QStringLiteral("Code"), QStringLiteral("Name"));
    EXPECT_EQ(nowhere.link.Status, 1);
    EXPECT_EQ(nowhere.linkedDbId, 0);
}

TEST_F(DbTest, LinksFallBackToTheProcessWideSearch)
{
    LinkedPair p;
    p.project.databases.clear();
    // Static so that the lambda can use it without a capture.
    static QemDb* target = nullptr;
    target = &p.linked;
    QemDb::SetFindByNameModeHook([](int mode, const QString& name, int32_t) {
        // Answers only for mode 1 and the name with its leading backslash, so a resolved link
        // proves that both were passed on.
        return mode == 1 && name == QStringLiteral("\\Towns") ? target : nullptr;
    });
    QemDbField& f = p.Link(QStringLiteral("\\Towns"), QStringLiteral("Code"), QStringLiteral("Name"));
    EXPECT_EQ(f.link.Status, 2);
}

TEST_F(DbTest, VirtualLinkOnItselfStaysDefined)
{
    LinkedPair p;
    QemDbField& f = *p.db.GetField(0);
    f.link.Mode = 1;
    // The reference field is the link's own field. The link stays at 1 even though the other names
    // would resolve.
    SetSlotText(f.link.RefField, QStringLiteral("Code"));
    p.Link(QStringLiteral("Towns"), QStringLiteral("Code"), QStringLiteral("Name"));
    EXPECT_EQ(f.link.Status, 1);
}

TEST_F(DbTest, MatchFieldsMapsByNameAndStorage)
{
    QemDb a, b;
    a.AddNamedField(kFieldInteger, QStringLiteral("id"), 0, 16);
    a.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
    a.AddNamedField(kFieldReal, QStringLiteral("gone"), 0, 16);
    b.AddNamedField(kFieldString, QStringLiteral("NAME"), 0, 16);
    b.AddNamedField(kFieldString, QStringLiteral("ID"), 0, 16);
    std::vector<int32_t> map;
    EXPECT_EQ(a.MatchFields(&b, map), 1);
    // One entry for each field of `a`: a match gives the position in `b` counted from 1, so Name
    // gives 1 for index 0. No such name gives 0, and the same name with another storage type gives
    // -2.
    EXPECT_EQ(map, (std::vector<int32_t>{-2, 1, 0}));
}

}  // namespace
