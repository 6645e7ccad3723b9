#pragma once
// Test set-up of the project library: the project look-up installed (so
// objects find their project by id), the system project cleared, small
// builders of layers with frames, and the check that a failed read left
// nothing behind.

#include <memory>
#include <vector>

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include "engine/base/qem_base.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"

class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        QemMgr::SetSystemProject(nullptr);
    }
    void TearDown() override
    {
        QemMgr::SetSystemProject(nullptr);
        QemBase::SetProjectLookup(nullptr);
    }
};

namespace project_testing {

// A new layer titled `title` with sort key `key` (not yet in a project).
inline QemLayer* NewLayer(const QString& title, int32_t key = 0)
{
    auto* layer = new QemLayer;
    layer->SetTitle(title);
    layer->SetSortKey(key);
    return layer;
}

// The titles of a folder tree's layers in depth-first order.
inline QStringList Titles(QemFolder<QemLayer>* folder)
{
    std::vector<QemLayer*> items;
    folder->CollectItems(items);
    QStringList out;
    for (QemLayer* l : items) out << l->GetTitle();
    return out;
}

// Frames: a plane rectangular zone (JGD2000) or degrees, from two corners.
inline void SetPlaneFrame(QemLayer& layer, int zone, double x0, double y0, double x1, double y1)
{
    CoordInfoRecord r = layer.Rec();
    r.Type = 1;
    r.JGD = 1;
    r.RectKei = zone;
    r.RectQP[0] = {x0, y0};
    r.RectQP[2] = {x1, y1};
    layer.SetRecord(r);
}

inline void SetDegreeFrame(QemLayer& layer, double lon0, double lat0, double lon1, double lat1)
{
    CoordInfoRecord r = layer.Rec();
    r.Type = 2;
    r.JGD = 1;
    r.DegQP[0] = {lon0, lat0};
    r.DegQP[2] = {lon1, lat1};
    layer.SetRecord(r);
}

// A project that a failed read left as a new one: nothing of the file's
// held, no part of it half read.
inline void ExpectNothingRead(QemMgr& p)
{
    QemMgr fresh(1);
    EXPECT_EQ(p.GetLayerCount(), 0);
    EXPECT_EQ(p.GetDbCount(), 0);
    EXPECT_EQ(p.GetRenderParamsCount(), fresh.GetRenderParamsCount());
    EXPECT_EQ(p.GetDispModeCount(), fresh.GetDispModeCount());
    EXPECT_EQ(p.GetPictureCount(), 0);
    EXPECT_EQ(p.GetTitle(), QemMgr::DefaultTitle(p.GetId()));
    EXPECT_EQ(p.GetMemo(), QString());
    EXPECT_EQ(p.GetKeyPairs().size(), fresh.GetKeyPairs().size());
}

}  // namespace project_testing
