/*
 * Checks a manager of 32 numbered slots, the layer entries each slot lists, the object cache the
 * slots share, and a reader that serves layers item by item from one indexed file. The first tests
 * work in memory, the SlotFiles tests add a project in a temporary folder so that entry paths can
 * be resolved, and the rest read and write the binary and XML forms. An entry holds ids into its
 * slot's text pool, and its path serves as the key in the manager's cache, so slot and manager are
 * tested together. Cache stamps come from a counter shared by the managers, so a test that checks
 * exact stamps sets it first.
 */
#include "engine/web/qem_waline.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_class_registry.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/testing/wai_fixture.h"
#include "platform/core/testing/judges.h"

using namespace waitest;

namespace {

// The target is pushed before the text is read, so the root element fills an object that exists
// already. The result is ParseText's own, which the callers compare with 1.
int Parse(QemBase& target, const QString& text, const QString& file = QString())
{
    QemBaseParser parser(1);
    if (!file.isEmpty()) parser.SetFilePath(file);
    parser.PushObject(&target);
    return parser.ParseText(text);
}

// The vector layer fixture's file (after its 16 pad bytes) written to a path.
void WriteLayerFile(const QString& path)
{
    // The ASSERT macros return from the function they stand in, so this helper has to be void, and
    // a failure here ends the helper but not the test that called it. Both files close when the
    // function returns, so a caller can load the copy at once.
    QFile in(QStringLiteral(KIV_TESTDATA "/../../layer/testdata/layer_v7.nav"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll().mid(16));
}

// Builds an entry whose texts lie in the given slot's pool. The entry carries just the two ids, so
// it must be put into that same slot: in another slot the ids would name other texts or none.
_QemLayerInfoSt Entry(QemWvecSlot& slot, const QString& path, const QString& title = QString())
{
    _QemLayerInfoSt e;
    e.Status = 1;
    e.PathId = slot.AddText(path);
    e.TitleId = slot.AddText(title);
    return e;
}

// A layer object to cache under a key.
std::shared_ptr<QemBase> Object() { return std::make_shared<QemLayer>(); }

}  // namespace

TEST(WaLine, NewManagerHasTheConstructedSlotsAndFindsThemByExactTitle)
{
    // Titles count from 1 and indices from 0, so index 31 holds SLOT-32.
    QemWaLine line;
    ASSERT_EQ(line.GetSlotCount(), 32);
    EXPECT_EQ(line.GetSlot(0)->GetTitle(), QStringLiteral("SLOT-1"));
    EXPECT_EQ(line.GetSlot(31)->GetTitle(), QStringLiteral("SLOT-32"));
    EXPECT_EQ(line.GetSlot(0)->GetOwner(), &line);
    EXPECT_TRUE(line.GetSlot(0)->IsVisible());
    EXPECT_FALSE(line.IsModified());
    EXPECT_EQ(line.GetCacheCapacity(), 16);
    // The result is the new number of slots, not an index: 33 comes back while the new slot sits
    // at 32. An empty title gives the slot its numbered default.
    EXPECT_EQ(line.AddSlot(QString()), 33);
    EXPECT_EQ(line.GetSlot(32)->GetTitle(), QStringLiteral("SLOT-33"));
    EXPECT_TRUE(line.IsModified());
    EXPECT_EQ(line.FindSlot(QStringLiteral("SLOT-1")), 0);
    EXPECT_EQ(line.FindSlot(QStringLiteral("slot-1")), -1);
    // With 33 slots the last index is 32, so 33 is the first one past the end. Indices outside the
    // range give null.
    EXPECT_EQ(line.GetSlot(33), nullptr);
    EXPECT_EQ(line.GetSlot(-1), nullptr);
}

TEST(WaLine, DrawOrderIsReversedSlotOrderSortedStablyByTheSlotsOrders)
{
    QemWaLine line;
    ASSERT_EQ(QemWaLine().GetSlotCount(), 32);
    // Orders come only from the binary form: build three slots through it.
    const QByteArray fixture = ReadFixture("slots_v700.bin");
    auto file = MemoryOf(fixture);
    // Reading replaces the 32 constructed slots with the three of the file.
    ASSERT_EQ(line.ReadBinary(file.get(), nullptr, nullptr), 1);
    // Orders {2, 0, 1}.
    std::vector<int> order;
    // The walk starts from the reversed slots 2, 1, 0, whose orders are 1, 0, 2. Sorting by order,
    // lowest first, gives slot 1 (order 0), slot 2 (order 1), slot 0 (order 2).
    EXPECT_EQ(line.GetDrawOrder(order, 0), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(line.GetDrawOrder(order, 1), 2);  // the empty middle slot left out
    EXPECT_EQ(order, (std::vector<int>{2, 0}));
    QemWaLine fresh;
    // The slots of a new manager share one order, so the stable sort leaves them reversed, from 31
    // down to 0. An unstable sort could shuffle them. The vector still held {2, 0} before the
    // call, so a front of 31 also shows that it is refilled and not appended to.
    fresh.GetDrawOrder(order, 0);
    EXPECT_EQ(order.front(), 31);
    EXPECT_EQ(order.back(), 0);
    // No slot here has an entry, so leaving out the empty ones leaves nothing.
    EXPECT_EQ(fresh.GetDrawOrder(order, 1), 0);
}

TEST(WaLine, EntryVisibilityFollowsTheRoundedScale)
{
    QemWaLine line;
    QemWvecSlot& slot = *line.GetSlot(0);
    _QemLayerInfoSt e = Entry(slot, QStringLiteral("a.nav"));
    // The three values are Ctrl, MinDenomi and MaxDenomi. MinDenomi is the larger denominator: the
    // entry shows from 1:10000 to 1:50000, both ends included.
    e.Scale = {1, 50000.0f, 10000.0f};
    slot.PutLayerInfo(e);
    _QemLayerInfoSt off = Entry(slot, QStringLiteral("b.nav"));
    // With Ctrl 0 the range is ignored, so the entry shows even at 999999.
    off.Scale = {0, 50000.0f, 10000.0f};
    slot.PutLayerInfo(off);
    _QemLayerInfoSt minOnly = Entry(slot, QStringLiteral("c.nav"));
    // A MaxDenomi of 0 sets no lower limit, which is why 0.5 is still visible.
    minOnly.Scale = {1, 5.5f, 0};
    slot.PutLayerInfo(minOnly);
    // The scale is rounded before it is compared. 9999.4 becomes 9999 and falls below 10000, while
    // 9999.5 becomes 10000 and passes; 50000.4 passes and 50000.6 becomes 50001 and fails. Small
    // scales keep one decimal: against a limit of 5.5, 5.54 becomes 5.5 and passes, 5.56 becomes
    // 5.6 and fails. Scale 0 counts as visible, and entry 5 does not exist, so it is not.
    const struct {
        int entry;
        double scale;
        int visible;
    } cases[] = {
        {0, 25000, 1},  {0, 9999.4, 0}, {0, 50000.4, 1}, {0, 0, 1},   {0, 50000.6, 0}, {0, 9999.5, 1},
        {1, 999999, 1}, {2, 5.54, 1},   {2, 5.56, 0},    {2, 0.5, 1}, {5, 1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slot.IsEntryVisible(c.entry, c.scale), c.visible) << c.entry << " at " << c.scale;
}

TEST(WaLine, PutReplacesAnEntryOfTheSamePathWhateverItsCaseAndFindsTitlesFromTheEnd)
{
    QemWaLine line;
    QemWvecSlot& slot = *line.GetSlot(0);
    // The result is the entry's index, whether it was appended or took the place of an older one.
    EXPECT_EQ(slot.PutLayerInfo(Entry(slot, QStringLiteral("Coast/A.nav"), QStringLiteral("t"))), 0);
    EXPECT_EQ(slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/b.nav"), QStringLiteral("t"))), 1);
    // Differs from the first path in case alone, so it takes over index 0 with its new title and
    // status, and the count stays at 2.
    _QemLayerInfoSt again = Entry(slot, QStringLiteral("coast/a.NAV"), QStringLiteral("u"));
    again.Status = 0;
    EXPECT_EQ(slot.PutLayerInfo(again), 0);
    EXPECT_EQ(slot.GetLayerCount(), 2);
    EXPECT_EQ(slot.GetLayerInfo(0)->Status, 0);
    _QemLayerInfoSt out;
    // Entry 0 now has the title "u", so "t" leads to entry 1. Bit 0x10 of the copied status tells
    // whether an object is cached under the entry's path, and nothing is cached yet.
    EXPECT_EQ(slot.FindLayerInfoByTitle(QStringLiteral("t"), &out), 1);
    EXPECT_EQ(out.Status & 0x10, 0);
    // The key is the entry's path, which is how the lookup below connects the cached object with
    // entry 1.
    line.CacheAdd(Object(), QStringLiteral("coast/b.nav"));
    EXPECT_EQ(slot.FindLayerInfoByTitle(QStringLiteral("t"), &out), 1);
    EXPECT_EQ(out.Status & 0x10, 0x10);
    EXPECT_EQ(slot.GetLayerInfo(1)->Status & 0x10, 0);  // only the copy
    // Titles are compared with case, unlike paths. The output pointer may be null when just the
    // index is wanted.
    EXPECT_EQ(slot.FindLayerInfoByTitle(QStringLiteral("T"), nullptr), -1);
    // An id far beyond the pool gives a null string instead of reading out of range.
    EXPECT_TRUE(slot.GetText(1 << 20).isNull());
    EXPECT_EQ(slot.GetText(0), QString());

    // Emptying a slot empties the shared cache.
    slot.ClearLayerInfos();
    EXPECT_EQ(slot.GetLayerCount(), 0);
    EXPECT_EQ(line.GetCacheCount(), 0);
}

TEST(WaLine, CacheEvictsTheOldestQuarterOfTheStampsInKeyOrder)
{
    {
        QemWaLine line;
        line.SetCacheCapacity(2);
        line.CacheAdd(Object(), QStringLiteral("A"));
        line.CacheAdd(Object(), QStringLiteral("B"));
        // The cache is full at two, so this add evicts first. The three stamps are consecutive, so
        // a quarter of their span rounds down to nothing and just the oldest, A, goes.
        line.CacheAdd(Object(), QStringLiteral("C"));
        EXPECT_EQ(line.GetCacheCount(), 2);
        EXPECT_FALSE(line.CacheFind(QStringLiteral("A")));
        EXPECT_TRUE(line.CacheFind(QStringLiteral("B")));
        EXPECT_TRUE(line.CacheFind(QStringLiteral("C")));
    }
    {
        // Stamps 10 to 13, the new one takes 99 so the counter stands at 100.
        QemWaLine line;
        line.SetCacheCapacity(4);
        // The counter is static and goes on from whatever earlier managers used, so it has to be
        // set before exact stamps can be expected. Each add takes the current value and then
        // raises it: k1 gets 10 and k4 gets 13.
        QemWaLine::SetStampCounter(10);
        for (const char* k : {"k1", "k2", "k3", "k4"}) line.CacheAdd(Object(), QString::fromLatin1(k));
        EXPECT_EQ(line.GetCacheStamp(QStringLiteral("k1")), 10u);
        EXPECT_EQ(line.GetCacheStamp(QStringLiteral("k4")), 13u);
        QemWaLine::SetStampCounter(99);
        line.CacheAdd(Object(), QStringLiteral("new"));
        // The span runs from the oldest stamp, 10, to the counter, 100, so its oldest quarter ends
        // near 32. Stamps 10 to 13 all lie below that, and one add clears four objects, leaving
        // the new one.
        EXPECT_EQ(line.GetCacheCount(), 1);
        EXPECT_EQ(line.GetCacheStamp(QStringLiteral("new")), 99u);
    }
    {
        // Six old objects: at most five go at once, in key order.
        QemWaLine line;
        line.SetCacheCapacity(6);
        QemWaLine::SetStampCounter(0);
        // Added in reverse key order, so that "f" has the oldest stamp but the last key. This
        // separates eviction by key from eviction by age.
        for (const char* k : {"f", "e", "d", "c", "b", "a"}) line.CacheAdd(Object(), QString::fromLatin1(k));
        QemWaLine::SetStampCounter(1000);
        line.CacheAdd(Object(), QStringLiteral("z"));
        // All six stamps, 0 to 5, are old enough to go, but the limit of five is used up on "a" to
        // "e". "f" stays although it is the oldest, and with "z" that makes two.
        EXPECT_EQ(line.GetCacheCount(), 2);
        EXPECT_TRUE(line.CacheFind(QStringLiteral("f")));
    }
    {
        QemWaLine line;
        std::shared_ptr<QemBase> first = Object();
        std::weak_ptr<QemBase> watch = first;
        line.CacheAdd(first, QStringLiteral("A"));
        // Drops the test's own reference, so the cache is the last owner and the weak pointer can
        // show when the object is deleted.
        first.reset();
        line.CacheAdd(Object(), QStringLiteral("A"));  // replaces, so deletes, the first
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(line.GetCacheCount(), 1);
    }
    {
        QemWaLine line;
        line.SetCacheCapacity(20);
        for (int i = 0; i < 10; ++i) line.CacheAdd(Object(), QString::number(i));
        // A capacity of 0 is a request to empty the cache, not a size: the old capacity of 20
        // stays in force.
        line.SetCacheCapacity(0);
        EXPECT_EQ(line.GetCacheCount(), 0);
        EXPECT_EQ(line.GetCacheCapacity(), 20);
        for (int i = 0; i < 10; ++i) line.CacheAdd(Object(), QString::number(i));
        // Ten objects are held and eight would fit, yet the cache is emptied outright and not
        // trimmed to eight.
        line.SetCacheCapacity(8);
        EXPECT_EQ(line.GetCacheCount(), 0);
        EXPECT_EQ(line.GetCacheCapacity(), 8);
    }
}

// Gives each test a temporary folder with a layer file and an item file under "coast", and a
// project whose path lies in that folder. Relative entry paths are resolved against the project's
// path, so it has to be set before a slot loads anything.
class SlotFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // QFile does not create folders, so "coast" must exist before the two files are written
        // into it.
        QDir(dir_.path()).mkdir(QStringLiteral("coast"));
        WriteLayerFile(File("coast/a.nav"));
        ASSERT_TRUE(QFile::copy(Data("items.wnav"), File("coast/items.wnav")));
        // Just the path is set here. No project file exists yet, and none is needed to resolve
        // "coast/a.nav".
        project_.SetPathName(File("chart.qem"));
        line_ = dynamic_cast<QemWaLine*>(project_.GetWaLine());
        // The cast gives null if the project's manager is of another type. A fatal failure in
        // SetUp keeps the test body from running, so the tests use line_ without checking it.
        ASSERT_NE(line_, nullptr);
    }
    QString File(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // Members are destroyed in reverse order, so the project, with any item file its cache holds
    // open, goes before the folder is deleted. Moving this below project_ would turn that round.
    QTemporaryDir dir_;
    QemMgr project_{1};
    QemWaLine* line_ = nullptr;
};

TEST_F(SlotFiles, GetLayerLoadsOnceAndTheLayerOutlivesItsEviction)
{
    EXPECT_EQ(line_->GetProject(), &project_);
    QemWvecSlot& slot = *line_->GetSlot(0);
    EXPECT_EQ(slot.GetProject(), &project_);
    slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/a.nav")));
    slot.PutLayerInfo(Entry(slot, QStringLiteral("@server")));
    slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/items.wnav")));
    slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/missing.nav")));
    // Sets bit 0 by hand on the "@server" entry. The failed load further down must leave it set,
    // which could not be told from a bit that was never there.
    slot.GetLayerInfo(1)->Flags = 1;

    // A zipped layer file: its first entry read in memory, a note after it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIV_TESTDATA "/../../layer/testdata/layer_first.navzz"),
                            File("coast/z.navzz")));
    slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/z.navzz")));
    std::shared_ptr<QemLayer> zipped = slot.GetLayer(4, FRect{});
    ASSERT_TRUE(zipped);
    // Bit 0 of Flags records that the entry's file was found and read.
    EXPECT_EQ(slot.GetLayerInfo(4)->Flags & 1, 1);
    // Without this the zipped layer would still be cached and the count of 1 checked further down
    // would be 2. The test's own pointer keeps the layer alive for the comparison.
    line_->ClearCache();

    std::shared_ptr<QemLayer> a = slot.GetLayer(0, FRect{});
    ASSERT_TRUE(a);
    EXPECT_GT(zipped->GetArcCountEx(), 0);
    EXPECT_EQ(a->GetArcCountEx(), zipped->GetArcCountEx());
    EXPECT_EQ(slot.GetLayerInfo(0)->Flags & 1, 1);
    EXPECT_EQ(a->GetProject(), &project_);
    EXPECT_GT(a->GetArcCountEx(), 0);
    // The hit never touches the file system: the file is gone.
    ASSERT_TRUE(QFile::remove(File("coast/a.nav")));
    // The same object comes back, not a second copy read from disk.
    EXPECT_EQ(slot.GetLayer(0, FRect{}), a);
    // A path beginning with "@" names no local file, so no layer is loaded and the entry's flags
    // are not touched.
    EXPECT_FALSE(slot.GetLayer(1, FRect{}));
    EXPECT_EQ(slot.GetLayerInfo(1)->Flags & 1, 1);  // left as it was
    EXPECT_FALSE(slot.GetLayer(2, FRect{}));        // read item by item
    EXPECT_FALSE(slot.GetLayer(3, FRect{}));
    EXPECT_EQ(slot.GetLayerInfo(3)->Flags & 1, 0);
    EXPECT_FALSE(slot.GetLayer(9, FRect{}));
    // Entry 0 alone is cached: the refused entries and the index past the end leave nothing
    // behind.
    EXPECT_EQ(line_->GetCacheCount(), 1);

    // A caller keeps its layer while the cache drops it.
    line_->ClearCache();
    EXPECT_GT(a->GetArcCountEx(), 0);
    // A count of 1 shows that the cache's share is gone and nothing else holds the layer.
    EXPECT_EQ(a.use_count(), 1);

    // Registering a loaded layer puts it in the cache under its entry path.
    auto b = std::make_shared<QemLayer>();
    // The refusal adds no entry, so the next call still gets index 5, after the entries 0 to 4.
    EXPECT_EQ(slot.AddLayer(b, 1), -1);  // no stored path
    b->SetPathName(File("coast/b.nav"));
    b->SetTitle(QStringLiteral("B"));
    const int index = slot.AddLayer(b, 1);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(slot.GetEntryPath(index), QStringLiteral("coast\\b.nav"));  // stored relative, as written
    // "coast/b.nav" was never written to disk, so the layer can come from nowhere but the cache.
    // The lookup also has to work with the backslash form the entry stores.
    EXPECT_EQ(slot.GetLayer(index, FRect{}), b);
}

TEST_F(SlotFiles, WnavEntriesAreReadItemByItemFromTheOpenFile)
{
    QemWvecSlot& slot = *line_->GetSlot(0);
    slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/items.wnav")));
    EXPECT_EQ(slot.IsEntryWnav(0), 1);
    std::vector<int> items;
    // Item 0 is the single hit: item 2 starts at x 500, beyond the right edge at 150, and the
    // zeroed item lies at the origin.
    EXPECT_EQ(slot.FindWnavItems(0, FRect{50, 50, 150, 60}, items), 1);  // the damaged entry 1 is zero
    EXPECT_EQ(items, std::vector<int>{0});
    std::shared_ptr<QemLayer> item = slot.GetWnavItemLayer(0, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetProject(), &project_);
    // The second request is answered from the reader's recent list, so the pointer is the same and
    // the read count below stays at 1.
    EXPECT_EQ(slot.GetWnavItemLayer(0, 0), item);
    // What the shared cache holds under the entry's path is the reader with its open file. The
    // item layers live in the reader, which is why the cache count at the end is 1.
    auto reader = std::dynamic_pointer_cast<QemWLayer>(line_->CacheFind(QStringLiteral("coast/items.wnav")));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetItemReads(), 1);
    EXPECT_FALSE(slot.GetWnavItemLayer(0, 1));  // zero size
    // Index 3 is one past the three items.
    EXPECT_FALSE(slot.GetWnavItemLayer(0, 3));
    EXPECT_EQ(line_->GetCacheCount(), 1);
}

TEST(WLayer, IndexItemsAndDisplayRecordsOfTheFixture)
{
    QemWLayer w;
    EXPECT_TRUE(w.GetTitle().startsWith(QStringLiteral("WLayer")));
    ASSERT_EQ(w.LoadFile(Data("items.wnav"), 0), 1);
    EXPECT_EQ(w.GetTitle(), QStringLiteral("海岸線広域"));
    EXPECT_EQ(w.GetCompressed(), 0);
    ASSERT_EQ(w.GetItemCount(), 3);
    // Entry 1 has a wrong tag: zero, and entry 2 is still read.
    EXPECT_EQ(w.GetItem(1).size, 0);
    EXPECT_EQ(w.GetItem(1).offset, 0);
    EXPECT_EQ(w.GetItem(1).rect.x1, 0);
    EXPECT_EQ(w.GetItem(2).rect.x0, 500);
    EXPECT_EQ(w.GetItem(2).second, 77);
    EXPECT_EQ(w.GetTotals()[0], 10 + 12);
    EXPECT_EQ(w.GetTotals()[3], 80);
    EXPECT_EQ(w.Rec().RectQP[2].x, 3000);
    // Seven kinds stored: five read, the second record of each kept.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(w.GetDisp(j).LDShape[0], 2 * j + 1) << j;
    // The zero entry's rectangle is a point at the origin.
    std::vector<int> list{7};
    // Hits are appended, and the result is the length of the list, not the number of new hits: the
    // 7 already there plus items 0 and 2 make 3. The zeroed item at the origin falls outside a
    // rectangle that starts at 1.
    EXPECT_EQ(w.FindItemsInRect(FRect{1, 1, 1000, 1000}, list), 3);
    EXPECT_EQ(list, (std::vector<int>{7, 0, 2}));
    list.clear();
    // Edges count as inside. This rectangle reaches no further than the origin, yet it finds items
    // 0 and 1.
    EXPECT_EQ(w.FindItemsInRect(FRect{-5, -5, 0, 0}, list), 2);

    QemWLayer z;
    ASSERT_EQ(z.LoadFile(Data("items_z.wnav"), 0), 1);
    EXPECT_EQ(z.GetCompressed(), 1);
    // Item 0 of the plain file and item 1 of the compressed one hold the same layer, so their
    // counts and titles must agree. The layer file loaded directly then serves as an independent
    // reference.
    std::shared_ptr<QemLayer> a = w.GetItemLayer(0);
    std::shared_ptr<QemLayer> b = z.GetItemLayer(1);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->GetArcCountEx(), b->GetArcCountEx());
    EXPECT_EQ(a->GetTitle(), b->GetTitle());
    QTemporaryDir dir;
    WriteLayerFile(dir.filePath(QStringLiteral("a.nav")));
    QemLayer direct;
    ASSERT_EQ(direct.Load(dir.filePath(QStringLiteral("a.nav")), nullptr, nullptr), 1);
    EXPECT_EQ(a->GetArcCountEx(), direct.GetArcCountEx());
    EXPECT_EQ(a->GetNodeCountEx(), direct.GetNodeCountEx());
}

TEST(WLayer, RefusesOtherTypesVersionsAndHeaderSizes)
{
    // The pair 1791 and 1792 marks the version limit: 1792 is the lowest one tested that is
    // accepted. The last two cases are a file that does not exist and one of a different kind.
    const struct {
        const char* file;
        int ok;
    } cases[] = {
        {"empty_type100.wnav", 0},  {"empty_v1791.wnav", 0}, {"empty_v1792.wnav", 1},
        {"empty_size1807.wnav", 0}, {"no_such.wnav", 0},     {"slots_v700.bin", 0},
    };
    for (const auto& c : cases) {
        QemWLayer w;
        EXPECT_EQ(w.LoadFile(Data(c.file), 0), c.ok) << c.file;
        // The path is kept even when the load fails.
        EXPECT_EQ(w.GetPathName(), Data(c.file));
    }
}

TEST(WLayer, RecentListHoldsTheSixtyFourLatestItems)
{
    QemWLayer w;
    ASSERT_EQ(w.LoadFile(Data("many_z.wnav"), 0), 1);
    ASSERT_EQ(w.GetItemCount(), 66);
    // Held weakly, so that the reader's recent list alone decides whether item 0 stays alive.
    std::weak_ptr<QemLayer> first = w.GetItemLayer(0);
    for (int j = 1; j < 64; ++j) ASSERT_TRUE(w.GetItemLayer(j));
    EXPECT_EQ(w.GetItemReads(), 64);
    // Moves item 0 from oldest to latest without a read. Item 1 is then the oldest and is the one
    // dropped when item 64 comes in.
    EXPECT_TRUE(w.GetItemLayer(0));  // a hit makes item 0 the latest
    EXPECT_EQ(w.GetItemReads(), 64);
    EXPECT_TRUE(w.GetItemLayer(64));  // the 65th: item 1 goes
    EXPECT_EQ(w.GetRecentCount(), 64);
    EXPECT_FALSE(first.expired());
    EXPECT_TRUE(w.GetItemLayer(1));
    // 64 first reads, one for item 64 and one to bring back item 1 make 66.
    EXPECT_EQ(w.GetItemReads(), 66);
}

TEST(WaLineFile, CurrentFormReadsTheScriptsBlockAndWritesItByteForByte)
{
    const QByteArray fixture = ReadFixture("slots_v700.bin");
    QemWaLine line;
    // Put in beforehand to show that a read empties the cache: objects cached for the old slots
    // must not answer for the new ones.
    line.CacheAdd(Object(), QStringLiteral("held"));
    auto file = MemoryOf(fixture);
    // Starts at -1 so that the 0 checked below must have been written by the read.
    int code = -1;
    ASSERT_EQ(line.ReadBinary(file.get(), &code, nullptr), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(line.GetCacheCount(), 0);
    ASSERT_EQ(line.GetSlotCount(), 3);
    EXPECT_EQ(line.GetCacheCapacity(), 24);
    EXPECT_EQ(line.GetLayerOrderFlag(), 1);
    EXPECT_EQ(line.GetTotalLayerCount(), 3);
    const QemWvecSlot& s = *line.GetSlot(0);
    EXPECT_EQ(s.GetTitle(), QStringLiteral("海岸線"));
    EXPECT_EQ(s.GetOrder(), 2);
    EXPECT_EQ(s.GetAttrInqFlags(), 1);
    EXPECT_EQ(s.GetOption(), 7);
    EXPECT_EQ(s.GetNoTextAlign(), 1);
    EXPECT_EQ(s.GetTextInScreen(), 0);
    EXPECT_EQ(s.GetLayerSlave(), 1);
    EXPECT_EQ(s.GetScaleCtrl().MinDenomi, 50000.0f);
    EXPECT_EQ(s.GetDisp(3).LDShape[0], 5);
    EXPECT_EQ(s.GetDisp(3).FontColor, 0x00FF00u);
    ASSERT_EQ(s.GetLayerCount(), 2);
    EXPECT_EQ(s.GetEntryPath(1), QStringLiteral("coast/B.navzz"));
    EXPECT_EQ(s.GetEntryTitle(s.GetLayerInfo(1)), QStringLiteral("海岸線B"));
    const _QemLayerInfoSt& e = *s.GetLayerInfo(0);
    EXPECT_EQ(e.Count[1], 6);
    EXPECT_EQ(e.Scale.MinDenomi, 25000.0f);
    EXPECT_EQ(e.Disp[2].LDShape[0], 2);
    EXPECT_EQ(e.Disp[2].Font.lfHeight, -12);
    EXPECT_EQ(QString::fromUtf16(e.Disp[2].Font.lfFaceName), QStringLiteral("MS Gothic"));
    EXPECT_EQ(e.Frame.RectQP[2].x, 100);
    EXPECT_FALSE(line.IsModified());

    ZuMemFile out;
    ASSERT_EQ(line.WriteBinary(&out, nullptr, nullptr), 1);
    QByteArray written = BytesOf(out);
    // The loops below index both arrays by the same positions, so unequal sizes have to stop the
    // test here.
    ASSERT_EQ(written.size(), fixture.size());
    // The records hold their texts' pool ids as they stand in memory (the
    // script wrote 0): blank them, and check they name the entry's texts.
    const auto* w = reinterpret_cast<const uint8_t*>(written.constData());
    for (int slot = 0; slot < 3; ++slot) {
        // The slot's block from the table, its entries from descriptor 1.
        const int64_t block = QemBytes::GetI64(w + 544 + 24 * slot + 16);
        // This offset counts from the start of the slot's block, not of the file, so the block's
        // position is added. Entry records follow one another at 1216 bytes each.
        const int64_t first = block + QemBytes::GetI64(w + block + 76 + 16);
        for (int i = 0; i < line.GetSlot(slot)->GetLayerCount(); ++i) {
            const qsizetype at = qsizetype(first + 1216 * i);
            const _QemLayerInfoSt& e = *line.GetSlot(slot)->GetLayerInfo(i);
            EXPECT_EQ(QemBytes::GetI32(w + at + 4), e.TitleId);
            EXPECT_EQ(QemBytes::GetI32(w + at + 8), e.PathId);
            // Bytes 4 to 7 hold the title id and 8 to 11 the path id. They are cleared after the
            // checks above have read them.
            for (int b = 4; b < 12; ++b) written[at + b] = 0;
        }
    }
    for (qsizetype i = 0; i < written.size(); ++i)
        if (written[i] != fixture[i]) {
            // Stops at the first difference, since one shifted field would otherwise report a
            // failure for each byte after it.
            ADD_FAILURE() << "at byte " << i;
            break;
        }
}

TEST(WaLineFile, OlderAndLegacyFormsAndDamage)
{
    {
        QemWaLine line;
        auto file = MemoryOf(ReadFixture("slots_v600.bin"));
        ASSERT_EQ(line.ReadBinary(file.get(), nullptr, nullptr), 1);
        EXPECT_EQ(line.GetFormatVersion(), 600);
        EXPECT_EQ(line.GetSlotCount(), 32);  // read into the first slot in place
        EXPECT_EQ(line.GetCacheCapacity(), 12);
        const QemWvecSlot& s = *line.GetSlot(0);
        EXPECT_EQ(s.GetTitle(), QStringLiteral("古い枠"));
        ASSERT_EQ(s.GetLayerCount(), 1);
        EXPECT_EQ(s.GetEntryPath(0), QStringLiteral("data\\古い.nav"));
        EXPECT_EQ(s.GetEntryTitle(s.GetLayerInfo(0)), QStringLiteral("古い層"));
        EXPECT_EQ(s.GetTextInScreen(), 1);
        EXPECT_TRUE(s.IsModified());  // its ANSI texts were converted
    }
    {
        // A slot can be read alone, with no manager around it.
        QemWvecSlot slot;
        auto file = MemoryOf(ReadFixture("slot_v500.bin"));
        ASSERT_EQ(slot.ReadBinary(file.get(), nullptr, nullptr), 1);
        EXPECT_EQ(slot.GetFormatVersion(), 500);
        EXPECT_EQ(slot.GetTitle(), QStringLiteral("旧枠"));
        ASSERT_EQ(slot.GetLayerCount(), 1);
        EXPECT_EQ(slot.GetEntryPath(0), QStringLiteral("old\\層.nav"));
        EXPECT_EQ(slot.GetEntryTitle(slot.GetLayerInfo(0)), QStringLiteral("旧層"));
        EXPECT_EQ(slot.GetLayerInfo(0)->Count[3], 14);
        EXPECT_EQ(slot.GetLayerInfo(0)->Scale.MinDenomi, 40000.0f);
        // Display records of the older form: their ANSI fonts converted.
        const LayerDispFields& entryDisp = slot.GetLayerInfo(0)->Disp[1];
        EXPECT_EQ(entryDisp.LDShape[0], 6);
        EXPECT_EQ(entryDisp.LDAttrib[0], 7);
        EXPECT_EQ(entryDisp.Horzontal, 1);
        EXPECT_EQ(entryDisp.FontColor, 0x112233u);
        EXPECT_EQ(entryDisp.Font.lfHeight, -14);
        EXPECT_EQ(QString::fromUtf16(entryDisp.Font.lfFaceName), QStringLiteral("ＭＳ ゴシック"));
        EXPECT_EQ(slot.GetScaleCtrl().MaxDenomi, 5000.0f);
        EXPECT_EQ(slot.GetOption(), 9);
        EXPECT_EQ(slot.GetDisp(2).FontColor, 0x445566u);
        EXPECT_EQ(slot.GetDisp(2).LDShape[0], 2);
        EXPECT_EQ(slot.GetDisp(2).Font.lfCharSet, 128);
        EXPECT_EQ(QString::fromUtf16(slot.GetDisp(2).Font.lfFaceName), QStringLiteral("ＭＳ ゴシック"));
        EXPECT_EQ(slot.GetNoTextAlign(), 1);
    }
    // Counts the block cannot hold, a cut block and garbage.
    QByteArray huge = ReadFixture("slots_v700.bin");
    // Bytes 24 and 25 belong to the slot count, so the header now promises far more slots than
    // there is table for.
    huge[24] = char(0xFF);
    huge[25] = char(0x7F);
    // Three table rows end at 544 + 3 * 24 = 616, so a cut at 600 falls inside the third row.
    QByteArray cut = ReadFixture("slots_v700.bin").left(600);
    for (const QByteArray& bad : {huge, cut, QByteArray("not a slot block at all")}) {
        QemWaLine line;
        auto file = MemoryOf(bad);
        int code = 0;
        EXPECT_EQ(line.ReadBinary(file.get(), &code, nullptr), 0);
        EXPECT_NE(code, 0);
        // A failed read leaves the manager with its constructed slots, not with part of the file.
        EXPECT_EQ(line.GetSlotCount(), 32);
    }
}

TEST(WaLineFile, LegacyBlockAndLayerListFillTheSlotsTheyName)
{
    {
        QemWaLine line;
        // Held beforehand so that the count of 2 below shows the read replacing a slot's entries
        // and not adding to them.
        line.GetSlot(0)->PutLayerInfo(Entry(*line.GetSlot(0), QStringLiteral("held.nav")));
        auto file = MemoryOf(ReadFixture("slots_v500.bin"));
        int code = -1;
        ASSERT_EQ(line.ReadBinary(file.get(), &code, nullptr), 1);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(line.GetFormatVersion(), 500);
        EXPECT_EQ(line.GetCacheCapacity(), 20);
        // 32 held, the 33rd added and read, the 34th added though its block
        // lies outside the file.
        ASSERT_EQ(line.GetSlotCount(), 34);
        const QemWvecSlot& index = *line.GetSlot(0);
        EXPECT_EQ(index.GetTitle(), QStringLiteral("索引"));
        // The block's own list, then the slot's entries; what it held is gone.
        ASSERT_EQ(index.GetLayerCount(), 2);
        EXPECT_EQ(index.GetEntryPath(0), QStringLiteral("idx\\a.nav"));
        EXPECT_EQ(index.GetEntryTitle(index.GetLayerInfo(0)), QStringLiteral("索引A"));
        EXPECT_EQ(index.GetEntryPath(1), QStringLiteral("old\\層.nav"));
        EXPECT_EQ(index.GetLayerInfo(1)->Scale.MinDenomi, 40000.0f);
        EXPECT_EQ(index.GetLayerInfo(1)->Count[2], 13);
        const QemWvecSlot& depth = *line.GetSlot(1);
        EXPECT_EQ(depth.GetTitle(), QStringLiteral("等深線"));
        ASSERT_EQ(depth.GetLayerCount(), 2);
        EXPECT_EQ(depth.GetEntryPath(1), QStringLiteral("d\\2.nav"));
        EXPECT_EQ(depth.GetLayerInfo(0)->Status, 0);
        EXPECT_EQ(line.GetSlot(31)->GetTitle(), QStringLiteral("空"));
        EXPECT_EQ(line.GetSlot(32)->GetTitle(), QStringLiteral("空"));
        EXPECT_EQ(line.GetSlot(33)->GetOwner(), &line);
        EXPECT_EQ(line.GetTotalLayerCount(), 4);
        EXPECT_FALSE(line.IsModified());
        // Saved in the current form.
        ZuMemFile out;
        ASSERT_EQ(line.WriteBinary(&out, nullptr, nullptr), 1);
        // Writing leaves the position at the end, so the file has to be rewound before it is read
        // back.
        out.SeekToBegin();
        QemWaLine again;
        ASSERT_EQ(again.ReadBinary(&out, nullptr, nullptr), 1);
        EXPECT_EQ(again.GetFormatVersion(), 700);
        ASSERT_EQ(again.GetSlotCount(), 34);
        EXPECT_EQ(again.GetSlot(1)->GetEntryPath(1), QStringLiteral("d\\2.nav"));
    }
    {
        QemWaLine line;
        line.CacheAdd(Object(), QStringLiteral("held"));
        auto file = MemoryOf(ReadFixture("slots_list.bin"));
        int code = -1;
        ASSERT_EQ(line.ReadBinary(file.get(), &code, nullptr), 1);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(line.GetFormatVersion(), 400);
        EXPECT_EQ(line.GetCacheCapacity(), 9);
        EXPECT_EQ(line.GetSlotCount(), 32);
        EXPECT_EQ(line.GetCacheCount(), 0);  // the layers read are not kept
        const QemWvecSlot& s = *line.GetSlot(0);
        // The third record does not begin with 16.
        ASSERT_EQ(s.GetLayerCount(), 2);
        EXPECT_EQ(s.GetEntryPath(0), QStringLiteral("coast\\a.nav"));
        EXPECT_EQ(s.GetEntryPath(1), QStringLiteral("coast\\b.nav"));
        EXPECT_EQ(s.GetLayerInfo(0)->Status, 0);
        EXPECT_EQ(s.GetLayerInfo(1)->Status, 1);
        EXPECT_EQ(s.GetEntryTitle(s.GetLayerInfo(1)), QStringLiteral("海図レイヤ"));
        EXPECT_EQ(s.GetLayerInfo(1)->Count[1], 2);
        EXPECT_EQ(s.GetLayerInfo(1)->Scale.MaxDenomi, 50000.0f);
    }
    // Eight table entries naming one block of two entries: no more entries
    // than the file has bytes for.
    {
        const QByteArray v700 = ReadFixture("slots_v700.bin");
        const auto* f = reinterpret_cast<const uint8_t*>(v700.constData());
        // Row 0 of the table gives the block's size at byte 8 and its offset at byte 16.
        const QByteArray block =
            v700.mid(qsizetype(QemBytes::GetI64(f + 544 + 16)), qsizetype(QemBytes::GetI64(f + 544 + 8)));
        // The new file is the 544-byte header, a table of 8 * 24 = 192 bytes, and one block at
        // offset 736 that all eight rows name.
        QByteArray shared = v700.left(544) + QByteArray(8 * 24, 0) + block;
        auto* w = reinterpret_cast<uint8_t*>(shared.data());
        QemBytes::PutI32(w + 24, 8);
        for (int i = 0; i < 8; ++i) {
            // Each row claims two entries, 16 in all. At 1216 bytes a record that would need 19456
            // bytes, so a reader that believed each row would build more than the file holds.
            QemBytes::PutI32(w + 544 + 24 * i, 2);
            QemBytes::PutI64(w + 544 + 24 * i + 8, block.size());
            QemBytes::PutI64(w + 544 + 24 * i + 16, 544 + 8 * 24);
        }
        QemWaLine line;
        auto file = MemoryOf(shared);
        ASSERT_EQ(line.ReadBinary(file.get(), nullptr, nullptr), 1);
        EXPECT_LE(int64_t(line.GetTotalLayerCount()) * 1216, int64_t(shared.size()));
        EXPECT_GE(line.GetSlotCount(), 1);
    }
    // Forms not recognised, and a negative layer count.
    auto patched = [](const char* name, int at, int32_t value) {
        // Works on a new copy of the fixture, so each case carries a single changed field.
        QByteArray bytes = ReadFixture(name);
        QemBytes::PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + at, value);
        return bytes;
    };
    const struct {
        QByteArray bytes;
        int code;
    } bad[] = {
        {patched("slots_v500.bin", 4, 10), 1002},       // another kind of file
        {patched("slots_v500.bin", 32, 0x0405), 1002},  // its id record's check fails
        {patched("slots_v500.bin", 496 + 4, 6), 1002},  // a head of a later version
        {patched("slots_v500.bin", 496, 655), 1002},    // a head of another size
        {patched("slots_list.bin", 4, 2), 1002},        // a list of another version
        {patched("slots_list.bin", 8, -1), 1003},       // a count below 0
        {ReadFixture("slots_list.bin").left(1000), 1002},
    };
    for (const auto& c : bad) {
        QemWaLine line;
        auto file = MemoryOf(c.bytes);
        int code = 0;
        EXPECT_EQ(line.ReadBinary(file.get(), &code, nullptr), 0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(line.GetSlotCount(), 32);
        EXPECT_EQ(line.GetTotalLayerCount(), 0);
        // A refused read puts the position back to where it began, so the caller can try the same
        // file in another way.
        EXPECT_EQ(file->GetPosition(), 0u);
    }
}

TEST(WaLineFile, XmlWritesUpToTheLastFilledSlotAndReadsBackInPlace)
{
    QTemporaryDir dir;
    const QString layer = dir.filePath(QStringLiteral("a.nav"));
    WriteLayerFile(layer);
    QemWaLine line;
    // A manager with nothing filled writes no XML at all.
    EXPECT_EQ(XmlOf(line), QString());
    line.SetLayerOrderFlag(1);
    QemWvecSlot& s = *line.GetSlot(3);
    // The angle brackets must be escaped when written and restored when read.
    s.SetTitle(QStringLiteral("等深線 <1>"));
    _QemLayerInfoSt found = Entry(s, layer, QStringLiteral("from xml"));
    found.Scale = {1, 30000, 0};
    found.Status = 0;
    s.PutLayerInfo(found);
    _QemLayerInfoSt missing = Entry(s, dir.filePath(QStringLiteral("gone.nav")), QStringLiteral("kept"));
    missing.Scale = {1, 20000, 100};
    s.PutLayerInfo(missing);
    const QString xml = XmlOf(line);
    // Slots are matched by their position in the XML, so the three empty ones before index 3 are
    // written too, and those after it are left out.
    EXPECT_EQ(xml.count(QStringLiteral("<QemWvecSlot>")), 4);
    EXPECT_TRUE(xml.contains(QStringLiteral("TextInScreen=\"0\"  LayerSlave=\"0\"/>"))) << xml.toStdString();
    waitest::ExpectXmllintAccepts(xml);

    QemWaLine back;
    ASSERT_EQ(Parse(back, xml), 1);
    ASSERT_EQ(back.GetSlotCount(), 32);  // replaced, never appended
    EXPECT_EQ(back.GetLayerOrderFlag(), 1);
    EXPECT_FALSE(back.IsModified());
    const QemWvecSlot& r = *back.GetSlot(3);
    EXPECT_EQ(r.GetTitle(), QStringLiteral("等深線 <1>"));
    // Slots beyond the last one written keep their constructed titles.
    EXPECT_EQ(back.GetSlot(4)->GetTitle(), QStringLiteral("SLOT-5"));
    ASSERT_EQ(r.GetLayerCount(), 2);
    // Found: the file's title and scale range, the XML's status.
    const _QemLayerInfoSt& a = *r.GetLayerInfo(0);
    EXPECT_EQ(a.Flags & 1, 1);
    EXPECT_EQ(a.Status, 0);
    EXPECT_EQ(r.GetEntryPath(0), layer);
    QemLayer direct;
    ASSERT_EQ(direct.Load(layer, nullptr, nullptr), 1);
    // The title stored in the layer file wins over the "from xml" the entry was given.
    EXPECT_EQ(r.GetEntryTitle(&a), direct.GetTitle());
    EXPECT_EQ(a.Scale.Ctrl, direct.GetScaleCtrl().Ctrl);
    EXPECT_EQ(a.Count[0], direct.GetNodeCountEx());
    // Missing: the XML's values.
    const _QemLayerInfoSt& m = *r.GetLayerInfo(1);
    EXPECT_EQ(m.Flags & 1, 0);
    EXPECT_EQ(m.Scale.MinDenomi, 20000.0f);
    EXPECT_EQ(m.Scale.MaxDenomi, 100.0f);
    EXPECT_EQ(r.GetEntryTitle(&m), QString());
    EXPECT_EQ(XmlOf(back).count(QStringLiteral("<WvecLayerInfo")), 2);

    // An entry without a path adds nothing; unknown elements are refused.
    QemWaLine other;
    // The Cache element sets the capacity, here 40. The entry has a status but no path, so the
    // slot takes its title and stays without entries.
    ASSERT_EQ(Parse(other, QStringLiteral("<QemWaLine><Cache Num=\"40\"/><QemWvecSlot><Title>x</Title>"
                                          "<WvecLayerInfo Status=\"1\"/></QemWvecSlot></QemWaLine>")),
              1);
    EXPECT_EQ(other.GetCacheCapacity(), 40);
    EXPECT_EQ(other.GetSlot(0)->GetTitle(), QStringLiteral("x"));
    EXPECT_EQ(other.GetSlot(0)->GetLayerCount(), 0);
    EXPECT_EQ(other.GetSlot(1)->GetTitle(), QStringLiteral("SLOT-2"));
}

TEST_F(SlotFiles, ProjectFileCarriesItsSlots)
{
    auto* vector = new QemLayer;
    vector->SetTitle(QStringLiteral("Coast"));
    ASSERT_NE(project_.AddLayer(vector), 0);
    // Adding the layer marked the project as modified. Clearing that means the later check can be
    // met by the slot's changes alone.
    project_.ClearModified();
    EXPECT_FALSE(project_.IsModified());
    QemWvecSlot& slot = *line_->GetSlot(2);
    slot.SetTitle(QStringLiteral("索引"));
    slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/a.nav"), QStringLiteral("A")));
    // A change in a slot reaches the project through the manager. Without that, edits to slots
    // could go unsaved.
    EXPECT_TRUE(project_.IsModified());
    const QString path = File("chart.qem");
    ASSERT_EQ(project_.Save(path, nullptr, 0, nullptr, nullptr), 1);

    QemMgr read(1);
    int code = 0;
    ASSERT_EQ(read.Load(path, &code, nullptr), 1) << code;
    auto* back = dynamic_cast<QemWaLine*>(read.GetWaLine());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetProject(), &read);
    EXPECT_EQ(back->GetSlot(2)->GetProject(), &read);
    ASSERT_EQ(back->FindSlot(QStringLiteral("索引")), 2);
    // The binary project file keeps the relative path as it was written, whereas the XML form in
    // the next test gives a resolved one.
    EXPECT_EQ(back->GetSlot(2)->GetEntryPath(0), QStringLiteral("coast/a.nav"));
    EXPECT_FALSE(read.IsModified());
    // The relative path is now resolved against the folder of the project just loaded, where the
    // layer file still lies.
    std::shared_ptr<QemLayer> layer = back->GetSlot(2)->GetLayer(0, FRect{});
    ASSERT_TRUE(layer);
    EXPECT_GT(layer->GetArcCountEx(), 0);
}

TEST_F(SlotFiles, ProjectXmlReadsItsSlotsIntoItsOwnManager)
{
    QemWvecSlot& slot = *line_->GetSlot(1);
    slot.SetTitle(QStringLiteral("索引"));
    slot.PutLayerInfo(Entry(slot, QStringLiteral("coast/a.nav"), QStringLiteral("A")));
    const QString path = File("chart.qemex");
    {
        // The braces close the file before it is loaded, so the text is fully on disk by then.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QemProject>\r\n");
        f.write(XmlOf(*line_).toUtf8());
        f.write("</QemProject>\r\n");
    }
    QemMgr read(1);
    // Taken before the load, to show afterwards that the slots were read into the project's
    // existing manager and that pointers to it stay valid.
    QemBase* own = read.GetWaLine();
    int code = 0;
    ASSERT_EQ(read.Load(path, &code, nullptr), 1) << code;
    ASSERT_EQ(read.GetWaLine(), own);
    auto* back = dynamic_cast<QemWaLine*>(own);
    ASSERT_EQ(back->GetSlotCount(), 32);
    ASSERT_EQ(back->FindSlot(QStringLiteral("索引")), 1);
    ASSERT_EQ(back->GetSlot(1)->GetLayerCount(), 1);
    // Stored resolved, read against the document's folder; found and refreshed.
    EXPECT_EQ(back->GetSlot(1)->GetEntryPath(0), File("coast/a.nav"));
    EXPECT_EQ(back->GetSlot(1)->GetLayerInfo(0)->Flags & 1, 1);
    EXPECT_FALSE(back->IsModified());
}
