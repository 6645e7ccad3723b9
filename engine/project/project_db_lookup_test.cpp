/*
 * Checks how a link name finds a database among the projects, and where an object's credit text is
 * taken from. The fixture installs the project library's search as a hook in QemDb, builds one
 * project with tables in four different places, and takes the hook out at the end, because it is
 * shared by the whole process. FindByName works through the numbered search modes, while
 * FindByNameMode asks a single one. The credit test uses neither project nor hook, only a plain
 * object.
 */
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"

using project_testing::NewLayer;

namespace {

// Project p: database folder root holds "Tide", its sub-folder "Sea" holds
// "Depth"; the layer folder's sub-folder "Charts" holds layer "Coast"
// whose node table is titled "Lights". Layer "Stray" with table "Buoys"
// sits in no project tree.
class DbLookup : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        QemDb::SetFindByNameModeHook(&QemProjectFindDbByNameMode);
        project = std::make_unique<QemMgr>(1);
        tide = NewDb(QStringLiteral("Tide"));
        project->GetDbFolder()->Add(tide);
        QemFolder<QemDb>* root = project->GetDbFolder();
        QemFolder<QemDb>* sea = root->GetChildFolder(static_cast<int32_t>(root->AddFolder(nullptr)), 0);
        sea->SetTitle(QStringLiteral("Sea"));
        depth = NewDb(QStringLiteral("Depth"));
        sea->Add(depth);

        coast = NewLayer(QStringLiteral("Coast"));
        QemFolder<QemLayer>* layers = project->GetLayerFolder();
        QemFolder<QemLayer>* charts =
            layers->GetChildFolder(static_cast<int32_t>(layers->AddFolder(nullptr)), 0);
        charts->SetTitle(QStringLiteral("Charts"));
        charts->Add(coast);
        // The layer makes this table itself and it is not added to the database folder, so a
        // search reaches it only by way of its layer.
        lights = coast->GetElmDb(kElmNode);
        ASSERT_NE(lights, nullptr);
        lights->SetTitle(QStringLiteral("Lights"));

        stray = NewLayer(QStringLiteral("Stray"));
        // The layer is told its project without being put into a folder, so its tables can be
        // found although the layer has no path. No folder owns it, which is why TearDown deletes
        // it.
        stray->SetProject(project.get());
        buoys = stray->GetElmDb(kElmPnt);
        buoys->SetTitle(QStringLiteral("Buoys"));
    }
    void TearDown() override
    {
        // The stray layer goes first, while the project it refers to still exists.
        delete stray;
        project.reset();
        QemDb::SetFindByNameModeHook(nullptr);
        ProjectTest::TearDown();
    }
    static QemDb* NewDb(const QString& title)
    {
        auto* db = new QemDb;
        db->SetTitle(title);
        return db;
    }
    // Gives the ID of the match, or 0 for none, so that a failed comparison prints plain numbers.
    int32_t Find(const char16_t* name, int flags = 0, int32_t excluded = 0)
    {
        const QemDb* db = QemDb::FindByName(QString::fromUtf16(name), excluded, flags);
        return db ? db->GetId() : 0;
    }

public:
    // These members are public because the test bodies run in classes derived from this one and
    // form pointers such as &DbLookup::tide, which the language does not allow there for protected
    // members.
    std::unique_ptr<QemMgr> project;
    QemDb* tide = nullptr;
    QemDb* depth = nullptr;
    QemLayer* coast = nullptr;
    QemDb* lights = nullptr;
    QemLayer* stray = nullptr;
    QemDb* buoys = nullptr;
};

TEST_F(DbLookup, ModesInOrder)
{
    struct Case {
        const char16_t* name;
        int flags;
        QemDb* DbLookup::*expected;  // null member: not found
        int mode;                    // the mode that finds it (0: none)
    };
    // The odd modes find the tables in the database folders, the even ones those of layers.
    // "\Depth" is not the full path, since the table lies in Sea, so mode 1 misses it and mode 3
    // finds it. "Sea\Depth" lacks the leading separator and is found only with flag bit 0 set.
    const Case cases[] = {
        {u"\\Tide", 0, &DbLookup::tide, 1},
        {u"Tide", 0, &DbLookup::tide, 3},
        {u"tide", 0, &DbLookup::tide, 3},  // case ignored by default
        {u"\\Sea\\Depth", 0, &DbLookup::depth, 1},
        {u"\\Depth", 0, &DbLookup::depth, 3},
        {u"Sea\\Depth", 0, nullptr, 0},  // mode 5 needs flag bit 0
        {u"Sea\\Depth", 1, &DbLookup::depth, 5},
        {u"\\Charts\\Coast\\Lights", 0, &DbLookup::lights, 2},
        {u"\\Coast\\Lights", 0, &DbLookup::lights, 2},
        {u"Lights", 0, &DbLookup::lights, 4},
        {u"Coast\\Lights", 0, nullptr, 0},
        {u"Coast\\Lights", 1, &DbLookup::lights, 6},
        {u"\\Buoys", 0, &DbLookup::buoys, 2},  // a layer outside the tree: empty layer path
        {u"\\Stray\\Buoys", 0, &DbLookup::buoys, 2},
        {u"Nothing", 1, nullptr, 0},
        {u"Sea\\", 1, nullptr, 0},  // an empty leaf is never contained when case is ignored
    };
    for (const Case& c : cases) {
        const QemDb* want = c.expected ? this->*c.expected : nullptr;
        EXPECT_EQ(Find(c.name, c.flags), want ? want->GetId() : 0)
            << QString::fromUtf16(c.name).toStdString();
        // Rows with mode 0 expect no match, so there is no single mode to ask.
        if (c.mode) {
            const QemDb* byMode = QemDb::FindByNameMode(c.mode, QString::fromUtf16(c.name), 0);
            EXPECT_EQ(byMode, want) << c.mode;
        }
    }
    // A database never finds itself.
    EXPECT_EQ(Find(u"Tide", 1, tide->GetId()), 0);
    // Of two matches in one mode the lower id wins.
    QemDb* twin = NewDb(QStringLiteral("Tide"));
    // Both tables sit in the root folder under the same title. The twin was made later and has the
    // higher ID, so it is found only once "tide" is excluded.
    project->GetDbFolder()->Add(twin);
    EXPECT_EQ(Find(u"Tide"), tide->GetId());
    EXPECT_EQ(Find(u"Tide", 0, tide->GetId()), twin->GetId());
}

TEST_F(DbLookup, WithoutAnInstalledSearchNothingIsFound)
{
    // The project and its tables are still there. With the hook in place mode 1 finds this path,
    // so the null results come from the missing hook alone.
    QemDb::SetFindByNameModeHook(nullptr);
    EXPECT_EQ(QemDb::FindByName(QStringLiteral("\\Sea\\Depth"), 0, 1), nullptr);
    EXPECT_EQ(QemDb::FindByNameMode(1, QStringLiteral("\\Sea\\Depth"), 0), nullptr);
}

TEST(CreditText, NamedTextFirstThenKeyPair)
{
    QemBase object;
    EXPECT_EQ(GetCreditText(nullptr), QString());
    EXPECT_EQ(GetCreditText(&object), QString());
    object.SetKeyPair(QStringLiteral("Credit"), QStringLiteral("from the key pair"));
    const QString empty;
    // A named text that is set but empty does not hide the key pair.
    object.SetNamedText(QStringLiteral("Credit"), &empty);
    EXPECT_EQ(GetCreditText(&object), QStringLiteral("from the key pair"));
    const QString named = QStringLiteral("© chart office");
    // Now both places hold a text, and the named one wins while the key pair is still set.
    object.SetNamedText(QStringLiteral("Credit"), &named);
    EXPECT_EQ(GetCreditText(&object), named);
}

}  // namespace
