/*
 * Checks how a project keeps its layers, databases, drawing parameters, background projects and
 * display modes, and what it answers when an ID, position or name does not fit. The tests hand
 * heap objects to the project, which owns them once an add call has succeeded. LayerTree and
 * AddDepthsInSea supply the nested folders that the path look-ups need. Where a call takes a
 * number followed by a flag, 1 reads the number as a position and 0 as an ID. The modified flag
 * covers the whole project, so it is cleared before a step whose effect on it is measured.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"

using project_testing::NewLayer;
using project_testing::SetDegreeFrame;
using project_testing::SetPlaneFrame;

namespace {

using ProjectContents = ProjectTest;

// A table "Depths" in the database folder's child folder "Sea".
QemDb* AddDepthsInSea(QemMgr& p)
{
    auto* db = new QemDb;
    db->SetTitle(QStringLiteral("Depths"));
    QemFolder<QemDb>* root = p.GetDbFolder();
    // Given no folder, AddFolder makes a new one and returns the number by which GetChildFolder
    // finds it.
    QemFolder<QemDb>* sub = root->GetChildFolder(static_cast<int32_t>(root->AddFolder(nullptr)), 0);
    sub->SetTitle(QStringLiteral("Sea"));
    // Add returns 1 once the folder has taken the table. Until then the table belongs to this
    // function, so a refusal deletes it, and callers check for null before they go on.
    if (sub->Add(db) == 1) return db;
    ADD_FAILURE() << "the table did not go into the folder";
    delete db;
    return nullptr;
}

// Root: A, B; folder "Sea": C; folder "Sea\Deep": D.
struct LayerTree {
    // The project has to outlive this struct, which keeps only a reference and raw pointers.
    // Positions run A, B, C, D from 0: the root's own layers come first, then those of Sea, then
    // those of Deep, so D is at position 3.
    explicit LayerTree(QemMgr& p) : project(p)
    {
        a = NewLayer(QStringLiteral("A"));
        b = NewLayer(QStringLiteral("B"));
        c = NewLayer(QStringLiteral("C"));
        d = NewLayer(QStringLiteral("D"));
        p.AddLayer(a);
        p.AddLayer(b);
        QemFolder<QemLayer>* root = p.GetLayerFolder();
        sea = root->GetChildFolder(static_cast<int32_t>(root->AddFolder(nullptr)), 0);
        sea->SetTitle(QStringLiteral("Sea"));
        sea->Add(c);
        deep = sea->GetChildFolder(static_cast<int32_t>(sea->AddFolder(nullptr)), 0);
        deep->SetTitle(QStringLiteral("Deep"));
        deep->Add(d);
        // C and D went in through their folders and not through p.AddLayer, so the ID list is
        // rebuilt explicitly.
        p.RebuildLayerIdList();
        p.ClearModified();
    }
    QemMgr& project;
    // Owned by the folders they were added to. A test that has a layer deleted must not use its
    // pointer afterwards; one that detaches a layer, as CurrentLayerFallbackAndRemoval does with
    // B, has to delete it itself.
    QemLayer *a, *b, *c, *d;
    QemFolder<QemLayer>* sea;
    QemFolder<QemLayer>* deep;
};

TEST_F(ProjectContents, LayerLookups)
{
    QemMgr p(0);
    LayerTree t(p);
    EXPECT_EQ(p.GetLayerCount(), 4);
    EXPECT_EQ(p.GetLayerAt(2), t.c);
    EXPECT_EQ(p.GetLayer(3, 1), t.d);
    EXPECT_EQ(p.GetLayer(t.d->GetId(), 0), t.d);
    // Four layers make 3 the last valid position, so 4 is the first one past the end.
    EXPECT_EQ(p.GetLayer(4, 1), nullptr);
    // A negative position is the current layer (the first one by default).
    EXPECT_EQ(p.GetLayer(-1, 1), t.a);
    EXPECT_EQ(p.FindLayer(QStringLiteral("Sea\\Deep\\D")), t.d);
    EXPECT_EQ(p.FindLayer(QStringLiteral("D")), t.d);  // title fallback
    // The title fallback compares case, so "d" does not find D.
    EXPECT_EQ(p.FindLayer(QStringLiteral("d")), nullptr);
    EXPECT_EQ(p.FindLayerByTitle(QStringLiteral("C")), t.c);
    // A layer already in the tree stays where it is.
    EXPECT_EQ(p.AttachLayer(t.c), t.c->GetId());
    EXPECT_EQ(p.GetLayerFolder()->FindObjectFolder(t.c->GetId()), t.sea);
    // AddLayer refuses a layer that the project already holds, whereas AttachLayer above answers
    // with the ID it has. Zero is the failure result of both, also for a null project or a null
    // layer in AttachLayer.
    EXPECT_EQ(p.AddLayer(t.c), 0);
    EXPECT_EQ(QemMgr::AttachLayer(nullptr, t.c), 0);
    EXPECT_EQ(p.AttachLayer(nullptr), 0);
}

TEST_F(ProjectContents, CurrentLayerFallbackAndRemoval)
{
    QemMgr p(0);
    LayerTree t(p);
    ASSERT_EQ(p.SetCurLayer(3, 1), 1);
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.GetCurLayerId(), t.d->GetId());
    EXPECT_TRUE(p.IsCurLayer(t.d->GetId(), 0));
    EXPECT_EQ(p.GetCurLayerPos(), 3);
    // An impossible position is refused and D stays current, which the removal below relies on.
    EXPECT_EQ(p.SetCurLayer(99, 1), 0);

    // Removing the current layer from a folder that becomes empty moves to
    // the first layer of the parent's subtree.
    p.ClearModified();
    // D was the only layer in Deep. The parent folder is Sea, whose subtree begins with C, so C
    // becomes current although A comes first in the project.
    ASSERT_EQ(p.RemoveLayer(t.d->GetId(), 0, 1), 1);
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.GetCurLayerIdValue(), t.c->GetId());
    // From a folder that still holds layers: its first remaining one.
    p.SetCurLayer(t.b->GetId(), 0);
    // The pointer is kept because a detached layer lives on without a project and the test has to
    // delete it. The root folder still holds A, so A becomes current.
    QemLayer* b = t.b;
    ASSERT_EQ(p.DetachLayer(b->GetId(), 0, 0), 1);
    EXPECT_EQ(b->GetProject(), nullptr);
    EXPECT_EQ(p.GetCurLayerIdValue(), t.a->GetId());
    delete b;

    // A deleted current layer falls back to the first layer; a query does
    // not mark the project.
    p.SetCurLayer(t.c->GetId(), 0);
    // The deletion goes through the folder and not through the project's RemoveLayer, so the
    // fallback shows in the queries below. The flag is cleared after the deletion, so that only
    // those queries could set it again.
    p.GetLayerFolder()->RemoveById(t.c->GetId(), 1);
    p.ClearModified();
    EXPECT_EQ(p.GetCurLayerId(), t.a->GetId());
    EXPECT_EQ(p.GetCurLayer(), t.a);
    EXPECT_FALSE(p.IsModified());

    QemMgr empty(0);
    EXPECT_EQ(empty.GetCurLayerId(), 0);
    EXPECT_EQ(empty.GetCurLayer(), nullptr);
    // With no layer to fall back to, the position is -1, because 0 would mean the first layer.
    EXPECT_EQ(empty.GetCurLayerPos(), -1);
}

TEST_F(ProjectContents, DrawingOrderByDescendingSortKey)
{
    struct Case {
        int32_t keys[3];
        // order[i] is the place where layer i turns up in the list, not the layer found at place
        // i. Keys 1, 5, 5 give the list B, C, A, so A is at 2, B at 0 and C at 1. B stays ahead of
        // C because equal keys keep the order in which the layers were added.
        int order[3];  // positions of A, B, C in the id list
    };
    // The second row has equal keys throughout and keeps the order of adding. The third has a
    // negative key, which is valid and sorts behind 0.
    const Case cases[] = {
        {{1, 5, 5}, {2, 0, 1}},
        {{2, 2, 2}, {0, 1, 2}},
        {{-1, 0, 3}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        QemMgr p(0);
        QemLayer* layers[3];
        for (int i = 0; i < 3; ++i) {
            layers[i] = NewLayer(QString(QChar(u'A' + i)), c.keys[i]);
            p.AddLayer(layers[i]);
        }
        std::vector<int32_t> ids;
        ASSERT_EQ(p.GetLayerIdList(ids), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ids[size_t(c.order[i])], layers[i]->GetId()) << c.keys[0];
        // A layer added behind the list's back is picked up.
        p.GetLayerFolder()->Add(NewLayer(QStringLiteral("D"), 100));
        // The query itself brings the list up to date, as the count going from 3 to 4 shows. Key
        // 100 is above the keys of all the cases, so D has to come first.
        ASSERT_EQ(p.GetLayerIdList(ids), 4);
        EXPECT_EQ(p.GetLayer(ids[0], 0)->GetTitle(), QStringLiteral("D"));
    }
}

TEST_F(ProjectContents, DatabasesAndLookupInterface)
{
    QemMgr p(1);
    QemDb* db = AddDepthsInSea(p);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(p.GetDbCount(), 1);
    EXPECT_EQ(p.GetDbAt(0), db);
    EXPECT_EQ(p.GetDb(db->GetId(), 0), db);
    // The calls go through the base class, as code that knows only QemDbProject sees the project.
    // Both the full path and the bare title reach the table in its sub-folder.
    QemDbProject& lookup = p;
    EXPECT_EQ(lookup.FindDb(QStringLiteral("\\Sea\\Depths")), db);
    EXPECT_EQ(lookup.FindDb(QStringLiteral("Depths")), db);
    // The title has to match in case here, unlike the search by link name, which ignores case by
    // default.
    EXPECT_EQ(lookup.FindDbByTitle(QStringLiteral("depths")), nullptr);
    EXPECT_EQ(db->GetProject(), &p);
}

TEST_F(ProjectContents, DrawingParametersAndSystemPalette)
{
    QemMgr p(0);
    // The palette is there from construction and is not part of the list: -1 reaches it, removing
    // -1 is refused, and it does not add to the count checked below.
    RenderParams* palette = p.GetSystemPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(p.GetRenderParams(-1, 1), palette);
    EXPECT_EQ(p.GetRenderParamsAt(-1), palette);
    EXPECT_EQ(p.RemoveRenderParams(-1, 1, 1), 0);
    EXPECT_EQ(p.GetSystemPalette(), palette);

    // The unique_ptr keeps the object until the project has taken it, so a failed assertion that
    // leaves the test early still frees it. After release, "owned" is only an observer.
    auto params = std::make_unique<RenderParams>();
    params->SetTitle(QStringLiteral("Sea"));
    p.ClearModified();
    ASSERT_EQ(p.AddRenderParams(params.get()), 1);
    RenderParams* owned = params.release();
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(QemMgr::GetRenderParamsCount(&p), 1);
    EXPECT_EQ(QemMgr::GetRenderParamsCount(nullptr), 0);
    EXPECT_EQ(p.FindRenderParams(QStringLiteral("Sea")), owned);
    // A refusal is reported; the caller keeps its object.
    EXPECT_EQ(p.AddRenderParams(owned), 0);
    EXPECT_EQ(p.AddRenderParams(nullptr), 0);
    auto extra = std::make_unique<RenderParams>();
    ASSERT_EQ(p.AddRenderParams(extra.release()), 1);
    // Here 0 goes with success, as the count on the next line confirms. For RemoveRenderParams
    // above, 0 means a refusal.
    EXPECT_EQ(p.RemoveAllRenderParams(1), 0);
    EXPECT_EQ(p.GetRenderParamsCount(), 0);

    // A project made while a system project exists starts with a copy of
    // its palette.
    QemMgr sys(0);
    // The title marks this palette so that its copy can be recognised. It has to be set before
    // "child" is constructed, because the copy is taken then.
    sys.GetSystemPalette()->SetTitle(QStringLiteral("System palette"));
    QemMgr::SetSystemProject(&sys);
    QemMgr child(0);
    ASSERT_NE(child.GetSystemPalette(), nullptr);
    EXPECT_NE(child.GetSystemPalette(), sys.GetSystemPalette());
    EXPECT_EQ(child.GetSystemPalette()->GetTitle(), QStringLiteral("System palette"));
    EXPECT_EQ(child.GetSystemPalette()->GetProject(), &child);

    // Replacing the palette object.
    child.ClearModified();
    // Handing in the palette that the project already has changes nothing and leaves the flag
    // clear. A different object is taken over by pointer and not copied, so "mine" belongs to the
    // project afterwards.
    child.SetSystemPaletteObject(child.GetSystemPalette());
    EXPECT_FALSE(child.IsModified());
    auto* mine = new RenderParams;
    child.SetSystemPaletteObject(mine);
    EXPECT_TRUE(child.IsModified());
    EXPECT_EQ(child.GetSystemPalette(), mine);
}

TEST_F(ProjectContents, BackgroundProjectsAndSettings)
{
    QemMgr p(0);
    p.ClearModified();
    auto* bk = new QemMgr(0);
    ASSERT_EQ(p.AddBkProject(bk), 1);
    EXPECT_TRUE(p.IsModified());
    EXPECT_TRUE(p.GetBkProjectFolder()->IsModified(-1));
    EXPECT_EQ(p.GetBkProjectCount(), 1);
    EXPECT_EQ(p.GetBkProject(0), bk);
    EXPECT_EQ(p.GetBkProjectItem(bk->GetId(), 0), bk);
    // A background project that is already in the list is refused.
    EXPECT_EQ(p.AddBkProject(bk), 0);
    // A project is never its own background: it would own itself.
    EXPECT_EQ(p.AddBkProject(&p), 0);

    p.ClearModified();
    p.SetBkScaleControl({1, 1000, 50000});
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.GetBkScaleControl().MaxDenomi, 50000);
    p.ClearModified();
    // The same values again still mark the project: this setter does not compare, unlike
    // SetSystemPaletteObject, which passes over the same object.
    p.SetBkScaleControl({1, 1000, 50000});
    EXPECT_TRUE(p.IsModified());

    QemSysEnv env;
    env.ApertureSize = 4.5;
    env.PictureCacheCount = 1;
    p.SetSysEnv(env);
    EXPECT_EQ(p.GetApertureSize(), 4.5);
    // The limit does not simply echo the setting: a count of 1 comes back as 2, while 8 below
    // comes back unchanged.
    EXPECT_EQ(p.GetPictureCacheLimit(), 2);
    env.PictureCacheCount = 8;
    p.SetSysEnv(env);
    EXPECT_EQ(p.GetPictureCacheLimit(), 8);
    // The project keeps a copy of its own, so later changes to "env" need another SetSysEnv to
    // take effect.
    EXPECT_NE(p.GetSysEnv(), &env);
}

TEST_F(ProjectContents, RefreshLinksWalksBackgroundsOnce)
{
    QemMgr p(0);
    auto* bk = new QemMgr(0);
    bk->AddLayer(NewLayer(QStringLiteral("under")));
    p.AddBkProject(bk);
    EXPECT_EQ(QemMgr::RefreshLinks(&p), 1);
    EXPECT_EQ(QemMgr::RefreshLinks(nullptr), 0);
    QemMgr* dead = new QemMgr(0);
    delete dead;
    // The call has to tell that this project is gone from the pointer value alone, since there is
    // no object left to ask.
    EXPECT_EQ(QemMgr::RefreshLinks(dead), 0);
}

// The full extent in the current layer's frame. Reference corners from
// PROJ's cs2cs (JGD2000, EPSG:4612 to the plane rectangular system IX,
// EPSG:2451, and system VIII, EPSG:2450, to IX):
//   degrees (139.70..139.80, 35.60..35.70) -> easting -12081.0358 ..
//   -3016.4963, northing -44377.1699 .. -33275.3457;
//   VIII (110000..115000, -20000..-15000) -> easting -10491.1495 ..
//   -5424.2733, northing -20745.6460 .. -15678.7697.
TEST_F(ProjectContents, FullExtentAgainstProj)
{
    QemMgr p(0);
    QemLayer* current = NewLayer(QStringLiteral("IX"));
    // The numbers are the zone, then the lower left and the upper right corner.
    SetPlaneFrame(*current, 9, -20000, -40000, -5000, -30000);
    QemLayer* degrees = NewLayer(QStringLiteral("deg"));
    SetDegreeFrame(*degrees, 139.70, 35.60, 139.80, 35.70);
    QemLayer* zone8 = NewLayer(QStringLiteral("VIII"));
    SetPlaneFrame(*zone8, 8, 110000, -20000, 115000, -15000);
    // "hidden" and "noFit" lie far out on opposite sides, so counting either by mistake would show
    // at once: the first would move the right edge to 200000, the second the left edge to -900000.
    QemLayer* hidden = NewLayer(QStringLiteral("hidden"));
    SetPlaneFrame(*hidden, 9, 100000, 100000, 200000, 200000);
    hidden->SetVisible(0);
    QemLayer* noFit = NewLayer(QStringLiteral("noFit"));
    SetPlaneFrame(*noFit, 9, -900000, -900000, -800000, -800000);
    noFit->SetKeyPairInt(QStringLiteral("@NoViewFit"), 1);
    for (QemLayer* l : {current, degrees, zone8, hidden, noFit}) p.AddLayer(l);
    p.SetCurLayer(current->GetId(), 0);

    // Receives the centre x and y, the width, the height and a fifth value, which is 0 here.
    double out[5] = {};
    ASSERT_EQ(QemMgr::GetFullExtent(&p, out), 1);
    // The union of the three counted boxes in zone IX. The current layer gives the left edge, the
    // degree layer the right and bottom edges, and the zone VIII layer the top edge, so leaving
    // out any one of them changes the result. The width, for example, is -3016.4963 + 20000 =
    // 16983.5037.
    const double x0 = -20000, x1 = -3016.4963, y0 = -44377.1699, y1 = -15678.7697;
    EXPECT_NEAR(out[0], (x0 + x1) / 2, 0.01);
    EXPECT_NEAR(out[1], (y0 + y1) / 2, 0.01);
    EXPECT_NEAR(out[2], x1 - x0, 0.01);
    EXPECT_NEAR(out[3], y1 - y0, 0.01);
    EXPECT_EQ(out[4], 0);

    // An invisible current layer still counts.
    p.SetCurLayer(hidden->GetId(), 0);
    ASSERT_EQ(QemMgr::GetFullExtent(&p, out), 1);
    // Centre plus half the width is the right edge, and 200000 is the right edge of "hidden"
    // itself.
    EXPECT_NEAR(out[0] + out[2] / 2, 200000, 0.01);

    // In degrees: the plane layers come back as longitudes and latitudes.
    p.SetCurLayer(degrees->GetId(), 0);
    ASSERT_EQ(QemMgr::GetFullExtent(&p, out), 1);
    // The comparisons are strict because the degree layer alone would give exactly 139.70 and
    // 35.70. The zone IX layer reaches further west and the zone VIII layer further north, so both
    // edges have to move outwards.
    EXPECT_LT(out[0] - out[2] / 2, 139.70);
    EXPECT_GT(out[1] + out[3] / 2, 35.70);

    QemMgr empty(0);
    EXPECT_EQ(QemMgr::GetFullExtent(&empty, out), 0);
    EXPECT_EQ(QemMgr::GetFullExtent(nullptr, out), 0);
}

TEST_F(ProjectContents, DisplayModes)
{
    QemMgr p(0);
    p.AddLayer(NewLayer(QStringLiteral("A")));
    p.AddLayer(NewLayer(QStringLiteral("B")));
    QemDispMode* current = p.GetDispMode();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetProject(), &p);
    // Like the system palette, the current mode is kept apart from the stored ones: -1 reaches it,
    // it cannot be removed, and GetDispModeCount does not include it.
    EXPECT_EQ(p.GetDispModeItem(-1, 1), current);
    EXPECT_EQ(p.GetDispModeAt(-1), current);
    EXPECT_EQ(p.RemoveDispMode(-1, 1, 1), 0);

    auto* stored = new QemDispMode;
    stored->GetParams()->Grid = 1;
    stored->GetParams()->Wai = 0;
    ASSERT_EQ(p.AddDispMode(stored, 1), 1);
    EXPECT_EQ(stored->GetLayerDispModeCount(), 2);  // rebuilt from the layers
    EXPECT_EQ(p.AddDispMode(stored, 0), 0);
    EXPECT_EQ(p.GetDispModeCount(), 1);
    EXPECT_EQ(p.GetDispModeAt(0), stored);
    EXPECT_EQ(p.GetDispModeItem(stored->GetId(), 0), stored);

    // Copying keeps the current object and takes the content.
    p.ClearModified();
    // Only the content is taken over, so pointers to the current mode stay valid. Null or the
    // current mode itself as the source is refused with 0.
    ASSERT_EQ(p.CopyDispMode(stored), 1);
    EXPECT_EQ(p.GetDispMode(), current);
    EXPECT_EQ(current->GetParams()->Grid, 1);
    EXPECT_EQ(current->GetParams()->Wai, 0);
    EXPECT_EQ(current->GetLayerDispModeCount(), 2);
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.CopyDispMode(nullptr), 0);
    EXPECT_EQ(p.CopyDispMode(current), 0);

    // The link refresh rebuilds the current mode's layer list.
    p.AddLayer(NewLayer(QStringLiteral("C")));
    // The list still has the two entries taken over by the copy. The refresh adds one for C and
    // makes it three.
    ASSERT_EQ(QemMgr::RefreshLinks(&p), 1);
    EXPECT_EQ(current->GetLayerDispModeCount(), 3);
    p.ClearModified();
    // No project call comes between clearing and asking: the mode's own flag is enough to make the
    // project count as modified.
    current->SetModified(true);
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.RemoveAllDispModes(1), 0);
    EXPECT_EQ(p.GetDispModeCount(), 0);

    // The mode finds the project's layers through the project.
    QemDispModeProject& tree = p;
    EXPECT_EQ(tree.GetLayerObjectPath(p.GetLayerAt(1)->GetId()), QStringLiteral("\\B"));
    EXPECT_EQ(tree.CountLayerSubFolders(0), 0);
}

TEST_F(ProjectContents, WhatTheCalculatorReadsOfTheProject)
{
    QemMgr p(1);
    LayerTree tree(p);
    QemDb* db = AddDepthsInSea(p);
    ASSERT_NE(db, nullptr);
    QemDbProject& seen = p;
    // The first argument picks the tree: 0 the databases, 1 the layers.
    EXPECT_EQ(seen.GetObjectFullTitle(0, db->GetId()), QStringLiteral("\\Sea\\Depths"));
    EXPECT_EQ(seen.GetObjectFolderName(0, db->GetId()), QStringLiteral("Sea"));
    EXPECT_EQ(seen.GetObjectFullTitle(1, tree.d->GetId()), QStringLiteral("\\Sea\\Deep\\D"));
    // The folder name is the title of the innermost folder only, not the path "Sea\Deep".
    EXPECT_EQ(seen.GetObjectFolderName(1, tree.d->GetId()), QStringLiteral("Deep"));
    // Tree and ID have to belong together: a database's ID asked of the layer tree gives an empty
    // text.
    EXPECT_EQ(seen.GetObjectFullTitle(1, db->GetId()), QString());
    EXPECT_EQ(seen.FindOwnerLayer(QStringLiteral("\\Sea\\C")), static_cast<QemDbOwnerLayer*>(tree.c));
    EXPECT_EQ(seen.FindOwnerLayer(QStringLiteral("D")), static_cast<QemDbOwnerLayer*>(tree.d));
    p.SetCurLayer(tree.b->GetId(), 0);
    EXPECT_TRUE(seen.IsCurLayerId(tree.b->GetId()));
    EXPECT_FALSE(seen.IsCurLayerId(tree.a->GetId()));
    p.SetPaintScale(25000);
    p.SetPaintAngle(12.5);
    EXPECT_EQ(seen.GetDispScaleDenomi(), 25000);
    EXPECT_EQ(seen.GetViewRot(), 12.5);
    std::vector<QemDbProject*> open;
    // The list covers the projects of the whole process, so the test asks for at least one and
    // then looks for its own, without relying on an exact count.
    ASSERT_GE(seen.ListProjects(open), 1);
    EXPECT_NE(std::find(open.begin(), open.end(), &seen), open.end());

    // Captions of the entry whose ID range holds the ID.
    auto* params = new RenderParams;
    params->SetTitle(QStringLiteral("Lines"));
    ArcPen pens[2];
    StyleCaptionSet(pens[0].Caption, QStringLiteral("Coastline"));
    pens[0].Range0 = 1;
    pens[0].Range1 = 9;
    StyleCaptionSet(pens[1].Caption, QStringLiteral("Pier"));
    pens[1].Range0 = 10;
    pens[1].Range1 = 19;
    params->AddArcPens(pens, 2, false);
    ASSERT_EQ(p.AddRenderParams(params), 1);
    QString caption;
    // The number before the ID picks the kind of entry, 1 being the arc pens. ID 12 lies in 10 to
    // 19 and gives the second pen's caption; 20 is just past the last range and gives none.
    EXPECT_TRUE(seen.GetRenderCaption(QStringLiteral("Lines"), true, 1, 12, &caption));
    EXPECT_EQ(caption, QStringLiteral("Pier"));
    EXPECT_FALSE(seen.GetRenderCaption(QStringLiteral("Lines"), true, 1, 20, &caption));
    EXPECT_FALSE(seen.GetRenderCaption(QStringLiteral("Lines"), true, 3, 5, &caption));  // no brushes
    EXPECT_FALSE(seen.GetRenderCaption(QStringLiteral("Other"), false, 1, 5, &caption));
}

}  // namespace
