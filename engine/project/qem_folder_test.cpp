#include "engine/project/qem_folder.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "util/core/zu_file.h"

namespace {

// An item that counts its deaths, so ownership shows.
struct Item : QemBase {
    Item() : Item(0, QString()) {}
    Item(int32_t id, const QString& title, int* deaths = nullptr) : deaths_(deaths)
    {
        SetId(id);
        SetTitle(title);
        SetModified(false);
    }
    ~Item() override
    {
        if (deaths_) ++*deaths_;
    }
    int* deaths_;
};

using Folder = QemFolder<Item>;

// Root: A(1), B(2); child "Sea": C(3); its child "Depth": D(4) "Contours".
struct Tree {
    Tree()
    {
        root.Add(a);
        root.Add(b);
        sea = root.GetChildFolder(static_cast<int32_t>(root.AddFolder(nullptr)), 0);
        sea->SetTitle(QStringLiteral("Sea"));
        sea->Add(c);
        depth = sea->GetChildFolder(static_cast<int32_t>(sea->AddFolder(nullptr)), 0);
        depth->SetTitle(QStringLiteral("Depth"));
        depth->Add(d);
        root.ClearModified();
    }
    Folder root{0};
    Item* a = new Item(1, QStringLiteral("A"));
    Item* b = new Item(2, QStringLiteral("B"));
    Item* c = new Item(3, QStringLiteral("C"));
    Item* d = new Item(4, QStringLiteral("Contours"));
    Folder* sea = nullptr;
    Folder* depth = nullptr;
};

TEST(QemFolder, DepthFirstPositionsAndIds)
{
    Tree t;
    const Item* expected[] = {t.a, t.b, t.c, t.d, nullptr, nullptr};
    for (int pos = 0; pos < 6; ++pos) EXPECT_EQ(t.root.GetAtPosition(pos), expected[pos]) << pos;
    EXPECT_EQ(t.root.GetAtPosition(-1), nullptr);
    EXPECT_EQ(t.root.IndexOfId(3), 2);
    EXPECT_EQ(t.root.IndexOfId(4), 3);
    EXPECT_EQ(t.root.IndexOfId(99), -1);
    EXPECT_EQ(t.root.GetCount(0), 2);
    EXPECT_EQ(t.root.GetCount(1), 3);
    EXPECT_EQ(t.root.GetCount(Folder::kWholeTree), 4);
    EXPECT_EQ(t.root.FindById(4), t.d);
    EXPECT_EQ(t.root.FindObjectFolder(4), t.depth);
    EXPECT_EQ(t.root.GetItem(2, 1), t.c);
    EXPECT_EQ(t.root.GetItem(2, 0), t.b);
    std::vector<Item*> all;
    EXPECT_EQ(t.root.CollectItems(all), 4);
    EXPECT_EQ(all, (std::vector<Item*>{t.a, t.b, t.c, t.d}));
    // An empty folder hands its first item search on to its children.
    Folder empty(1);
    EXPECT_EQ(empty.GetFirst(), nullptr);
    EXPECT_EQ(t.sea->GetFirst(), t.c);
}

TEST(QemFolder, DuplicatesAreRefusedAnywhereInTheTree)
{
    Tree t;
    Item twin(3, QStringLiteral("twin"));
    EXPECT_EQ(t.root.Add(&twin), 0);
    EXPECT_EQ(t.depth->Add(&twin), 0);
    EXPECT_EQ(t.root.Add(nullptr), 0);
    EXPECT_FALSE(t.root.IsModified(Folder::kWholeTree));
    // A folder already in the tree cannot join a second time.
    EXPECT_EQ(t.root.AddFolder(t.sea), 0u);
    EXPECT_EQ(t.root.GetChildCount(), 1);
}

TEST(QemFolder, TitleAndPathLookups)
{
    Tree t;
    struct Case {
        const char16_t* path;
        int32_t id;  // 0: not found
    };
    const Case cases[] = {
        {u"Sea\\Depth\\Contours", 4},
        {u"\\Sea\\Depth\\Contours", 4},
        {u"Contours", 0},  // a bare title names an item of the folder asked only
        {u"A", 1},
        {u"\\A", 1},
        {u"Sea\\C", 3},
        {u"sea\\C", 0},  // folder names are exact
        {u"Sea\\Contours", 0},
        {u"", 0},
        {u"\\", 0},
    };
    for (const Case& c : cases) {
        const Item* found = t.root.FindByPath(QString::fromUtf16(c.path));
        EXPECT_EQ(found ? found->GetId() : 0, c.id) << QString::fromUtf16(c.path).toStdString();
    }
    bool hit = true;
    EXPECT_EQ(t.root.FindByTitle(QStringLiteral("contours"), Folder::kWholeTree, &hit), nullptr);
    EXPECT_FALSE(hit);
    EXPECT_EQ(t.root.FindByTitle(QStringLiteral("Contours"), 1), nullptr);
    EXPECT_EQ(t.root.FindByTitle(QStringLiteral("Contours"), 2, &hit), t.d);
    EXPECT_TRUE(hit);
    EXPECT_EQ(t.root.FindChildFolder(QStringLiteral("Depth"), 0), nullptr);
    EXPECT_EQ(t.root.FindChildFolder(QStringLiteral("Depth"), 1), t.depth);
    // Paths: the root's own name never appears.
    t.root.SetTitle(QStringLiteral("Root"));
    EXPECT_EQ(t.root.GetPath(), QStringLiteral("\\"));
    EXPECT_EQ(t.depth->GetPath(), QStringLiteral("\\Sea\\Depth\\"));
    EXPECT_EQ(t.root.GetObjectPath(4), QStringLiteral("\\Sea\\Depth\\Contours"));
    EXPECT_EQ(t.root.GetObjectPath(1), QStringLiteral("\\A"));
    EXPECT_EQ(t.root.GetObjectPath(99), QString());
    EXPECT_EQ(t.root.FindFolderById(t.depth->GetFolderId()), t.depth);
    EXPECT_EQ(t.root.GetChildFolder(0, 1), t.sea);
    EXPECT_EQ(t.root.GetChildFolder(1, 1), nullptr);
}

TEST(QemFolder, ModifiedState)
{
    Tree t;
    // The same title again still marks the folder.
    t.sea->SetTitle(t.sea->GetTitle());
    EXPECT_FALSE(t.root.IsModified(0));
    EXPECT_TRUE(t.root.IsModified(1));
    t.root.ClearModified();
    t.d->SetModified(true);
    EXPECT_FALSE(t.root.IsModified(1));
    EXPECT_TRUE(t.root.IsModified(2));
    EXPECT_TRUE(t.depth->IsModified(0));
    EXPECT_FALSE(t.depth->IsModified(-1));
    // Clearing with items reaches them; without, only folder flags clear.
    t.root.SetModified(0, 0, Folder::kWholeTree);
    EXPECT_TRUE(t.d->IsModified());
    t.root.SetModified(0, 1, Folder::kWholeTree);
    EXPECT_FALSE(t.d->IsModified());
    t.root.GetFolderObject()->SetModified(true);
    EXPECT_TRUE(t.root.IsModified(-1));
    t.root.ClearModified();
    EXPECT_FALSE(t.root.IsModified(Folder::kWholeTree));
}

TEST(QemFolder, RemovalAndOwnership)
{
    int deaths = 0;
    {
        Tree t;
        t.sea->Add(new Item(10, QStringLiteral("E"), &deaths));
        t.root.ClearModified();
        // Removing by position without deleting hands the item back.
        Item* c = t.root.GetAtPosition(2);
        ASSERT_EQ(t.root.RemoveAt(2, 0), 1);
        EXPECT_TRUE(t.sea->IsModified(-1));
        EXPECT_EQ(t.root.GetAtPosition(2), t.root.FindById(10));
        EXPECT_EQ(t.root.RemoveById(10, 1), 1);
        EXPECT_EQ(deaths, 1);
        // The empty folder stays.
        EXPECT_EQ(t.root.GetChildCount(), 1);
        EXPECT_EQ(t.sea->GetCount(0), 0);
        EXPECT_EQ(t.root.Remove(99, 0, 1), 0);
        EXPECT_EQ(t.root.Remove(-1, 1, 1), 0);
        EXPECT_EQ(t.root.Remove(3, 1, 1), 0);
        delete c;
    }
    // A folder that does not own its items leaves them alive.
    Item kept(20, QStringLiteral("kept"), &deaths);
    {
        Folder f(0);
        f.SetOwnsItems(0, 0);
        f.Add(&kept);
    }
    EXPECT_EQ(deaths, 1);
    // The ownership switch reaches sub-folders only with depth.
    Tree t;
    t.root.SetOwnsItems(0, 0);
    EXPECT_EQ(t.sea->GetOwnsItems(), 1);
    t.root.SetOwnsItems(0, Folder::kWholeTree);
    EXPECT_EQ(t.depth->GetOwnsItems(), 0);
    t.root.SetOwnsItems(1, Folder::kWholeTree);
    // A new child takes its parent's switch.
    t.root.SetOwnsItems(0, 0);
    Folder* child = t.root.GetChildFolder(static_cast<int32_t>(t.root.AddFolder(nullptr)), 0);
    EXPECT_EQ(child->GetOwnsItems(), 0);
    t.root.SetOwnsItems(1, 0);
}

TEST(QemFolder, IdsAndOwner)
{
    Folder a(1), b(1);
    EXPECT_GT(b.GetFolderId(), a.GetFolderId());
    EXPECT_EQ(Folder::LastFolderId(), b.GetFolderId());
    EXPECT_EQ(a.GetFolderObject(), nullptr);
    Folder withObject(0);
    EXPECT_NE(withObject.GetFolderObject(), nullptr);
}

}  // namespace

// ---- The stored passes of a folder tree ----

namespace {

// A folder object that stores one number, so the extras pass shows.
struct Tagged : QemBase {
    int32_t tag = 0;
    int WriteBinary(CFile* file, int*, ZuProgress*) override
    {
        uint8_t b[4];
        QemBytes::PutI32(b, tag);
        file->Write(b, 4);
        return 1;
    }
    int ReadBinary(CFile* file, int*, ZuProgress*) override
    {
        uint8_t b[4];
        if (file->Read(b, 4) != 4) return 0;
        tag = QemBytes::GetI32(b);
        return 1;
    }
};

// Names-pass records written by hand: {64, children, items, title length}.
void PutNames(CMemFile& f, int32_t children, int32_t items, const QString& title = {})
{
    QemProjectFile::FolderNames rec;
    rec.ChildCount = children;
    rec.ItemCount = items;
    rec.TitleLength = static_cast<int32_t>(title.size());
    uint8_t b[64];
    QemWrite(QemProjectFile::kFolderNames, rec, b);
    f.Write(b, 64);
    f.Write(title.utf16(), static_cast<unsigned>(title.size() * 2));
}

}  // namespace

TEST(QemFolderPasses, NamesPassHandsOutItemsInOrder)
{
    struct Case {
        const char* name;
        std::vector<int32_t> ids;  // 0 = a null in the list
        int32_t rootItems, childItems;
        std::vector<int32_t> rootHolds, childHolds;
        size_t left;
    };
    const Case cases[] = {
        // The child's third place finds the list empty.
        {"short list", {1, 2, 3, 4}, 2, 3, {1, 2}, {3, 4}, 0},
        // A null uses up a place.
        {"null place", {1, 0, 2}, 2, 1, {1}, {2}, 0},
        // Items beyond the counts stay in the list for the caller.
        {"left over", {1, 2, 3, 4}, 1, 1, {1}, {2}, 2},
    };
    for (const Case& c : cases) {
        CMemFile f;
        PutNames(f, 1, c.rootItems, QStringLiteral("Root"));
        PutNames(f, 0, c.childItems);
        f.SeekToBegin();
        std::deque<Item*> list;
        std::vector<std::unique_ptr<Item>> owned;
        for (int32_t id : c.ids) {
            if (!id) {
                list.push_back(nullptr);
                continue;
            }
            owned.push_back(std::make_unique<Item>(id, QString()));
            list.push_back(owned.back().get());
        }
        Folder root(1);
        root.SetOwnsItems(0, 0);
        ASSERT_EQ(root.ReadTree(&f, list), 1) << c.name;
        EXPECT_EQ(root.GetTitle(), QStringLiteral("Root")) << c.name;
        ASSERT_EQ(root.GetChildCount(), 1) << c.name;
        std::vector<int32_t> rootIds, childIds;
        for (Item* i : root.Items()) rootIds.push_back(i->GetId());
        for (Item* i : root.GetChildFolder(0, 1)->Items()) childIds.push_back(i->GetId());
        EXPECT_EQ(rootIds, c.rootHolds) << c.name;
        EXPECT_EQ(childIds, c.childHolds) << c.name;
        EXPECT_EQ(list.size(), c.left) << c.name;
        EXPECT_EQ(root.GetChildFolder(0, 1)->GetTitle(), QString()) << c.name;
    }
}

TEST(QemFolderPasses, DamagedNamesPassesStopSafely)
{
    // Wrong record size, a title longer than the bytes left, and a child
    // count far beyond the bytes: no folder is invented, nothing is read
    // past the end.
    const auto expectRefused = [](const uint8_t* record) {
        CMemFile f;
        f.Write(record, 64);
        f.SeekToBegin();
        std::deque<Item*> none;
        Folder root(1);
        EXPECT_EQ(root.ReadTree(&f, none), 0);
    };
    {
        const uint8_t b[64] = {63};
        expectRefused(b);
    }
    {
        CMemFile f;
        PutNames(f, 0, 0);
        f.SeekToBegin();
        uint8_t b[64];
        f.Read(b, 64);
        QemBytes::PutI32(b + 12, 0x40000000);
        expectRefused(b);
    }
    {
        CMemFile f;
        PutNames(f, 0x7FFFFFFF, 0);
        PutNames(f, 0, 0);
        f.SeekToBegin();
        std::deque<Item*> none;
        Folder root(1);
        EXPECT_EQ(root.ReadTree(&f, none), 1);
        EXPECT_EQ(root.GetChildCount(), 1);
    }
}

TEST(QemFolderPasses, ExtrasPassRoundTripsFolderObjectsAndSkipsMismatchedChildren)
{
    QemFolder<Tagged> source(0);
    source.GetFolderObject()->tag = 10;
    for (int i = 0; i < 2; ++i) {
        auto* child = new QemFolder<Tagged>(0);
        child->GetFolderObject()->tag = 20 + i;
        source.AddFolder(child);
    }
    CMemFile names, extras;
    source.WriteTree(&names);
    source.WriteExtras(&extras);
    EXPECT_FALSE(source.IsModified(9999));

    names.SeekToBegin();
    extras.SeekToBegin();
    QemFolder<Tagged> copy(0);
    std::deque<Tagged*> none;
    ASSERT_EQ(copy.ReadTree(&names, none), 1);
    ASSERT_EQ(copy.ReadExtras(&extras), 1);
    EXPECT_EQ(copy.GetFolderObject()->tag, 10);
    ASSERT_EQ(copy.GetChildCount(), 2);
    EXPECT_EQ(copy.GetChildFolder(0, 1)->GetFolderObject()->tag, 20);
    EXPECT_EQ(copy.GetChildFolder(1, 1)->GetFolderObject()->tag, 21);

    // A record that says 2 children for a folder with 3: the folder's own
    // object is read, the children are left alone.
    extras.SeekToBegin();
    QemFolder<Tagged> three(0);
    for (int i = 0; i < 3; ++i) three.AddFolder(nullptr);
    ASSERT_EQ(three.ReadExtras(&extras), 1);
    EXPECT_EQ(three.GetFolderObject()->tag, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(three.GetChildFolder(i, 1)->GetFolderObject()->tag, 0);
}
