#include "engine/project/qem_folder.h"

#include <gtest/gtest.h>

#include "engine/base/qem_base.h"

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
