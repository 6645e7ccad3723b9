#pragma once
// For the map-view tests: a chart project with one layer in a plane or a
// degree frame, a document double that counts the painters it set up, and
// a view of a fixed client size on it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/testing/shell_sandbox.h"
#include "engine/base/qem_base.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"

class FakeViewDocument : public ViewDocument {
public:
    QemMgr* project = nullptr;
    bool ready = true;
    int setups = 0;
    int flagMarks = 0;
    std::vector<_FLAGMARK> marks;  // handed to every painter
    double sourceScale = 0;
    double declination = 0;
    std::function<void(Kiv2QemPaint&)> setup;

    QemMgr* GetQemMgr() override { return project; }
    bool IsReady() override { return ready && project; }
    void SetupPainter(Kiv2QemPaint& painter) override
    {
        ++setups;
        if (setup) setup(painter);
    }
    void DrawFlagMarks(Kiv2QemPaint& painter) override
    {
        ++flagMarks;
        painter.SetFlagMarks(marks);
    }
    double GetMagneticDeclination(const _FPOINT&) override { return declination; }
    double GetSourceChartScale(const _FPOINT&) override { return sourceScale; }
};

// A new layer in plane zone 9 (JGD2000) over x0..x1, y0..y1 (metres) at
// 1:25,000, its corners in the record's order.
inline QemLayer* NewPlaneLayer(double x0, double y0, double x1, double y1)
{
    auto* layer = new QemLayer;
    CoordInfoRecord r = layer->Rec();
    r.Type = CoordInfo::kPlane;
    r.JGD = 1;
    r.RectKei = 9;
    r.RectScaleDenomi = 25000;
    r.RectQP[0] = {x0, y0};
    r.RectQP[1] = {x0, y1};
    r.RectQP[2] = {x1, y1};
    r.RectQP[3] = {x1, y0};
    layer->SetRecord(r);
    return layer;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        QemMgr::SetSystemProject(nullptr);
        project_ = std::make_unique<QemMgr>(1);
        doc_.project = project_.get();
    }
    void TearDown() override
    {
        view_.reset();
        project_.reset();
        QemMgr::SetSystemProject(nullptr);
        QemBase::SetProjectLookup(nullptr);
        CKiv2View::SetStartupHold(0);
    }

    // The project's one layer in plane zone 9 over x0..x1, y0..y1 (metres).
    QemLayer* AddPlaneLayer(double x0, double y0, double x1, double y1)
    {
        QemLayer* layer = NewPlaneLayer(x0, y0, x1, y1);
        layer->SetTitle(QStringLiteral("chart"));
        project_->AttachLayer(layer);
        project_->SetCurLayer(layer->GetId(), 0);
        return layer;
    }
    // The project's one layer in degrees (JGD2000).
    QemLayer* AddDegreeLayer(double lon0, double lat0, double lon1, double lat1)
    {
        auto* layer = new QemLayer;
        layer->SetTitle(QStringLiteral("chart"));
        CoordInfoRecord r = layer->Rec();
        r.Type = CoordInfo::kDegree;
        r.JGD = 1;
        r.DegScaleDenomi = 25000;
        r.DegQP[0] = {lon0, lat0};
        r.DegQP[1] = {lon0, lat1};
        r.DegQP[2] = {lon1, lat1};
        r.DegQP[3] = {lon1, lat0};
        layer->SetRecord(r);
        project_->AttachLayer(layer);
        project_->SetCurLayer(layer->GetId(), 0);
        return layer;
    }
    // A view of 300 x 200 pixels on a real document, a new one that takes
    // the project.
    void AttachToDocument(CKiv2Doc& doc)
    {
        view_ = std::make_unique<CKiv2View>();
        view_->resize(300, 200);
        view_->SetDocument(&doc);
        doc.SetView(view_.get());
        doc.OnNewDocument();
        doc.AttachProject(std::move(project_));
    }
    // A view of width x height pixels on the document, at pos.
    CKiv2View& MakeView(int width, int height, const ViewPos* pos = nullptr)
    {
        view_ = std::make_unique<CKiv2View>();
        view_->resize(width, height);
        view_->SetDocument(&doc_);
        view_->SetClientRect(FRect(0, 0, width - 1, height - 1), 0, 0);
        if (pos) view_->SetViewPos(*pos, 0);
        return *view_;
    }
    QemSysEnv& Env() { return *project_->GetSysEnv(); }

    ShellSandbox sandbox_;
    std::unique_ptr<QemMgr> project_;
    FakeViewDocument doc_;
    std::unique_ptr<CKiv2View> view_;
};

inline ViewPos MakePos(double cx, double cy, double w, double h)
{
    ViewPos p;
    p.Set(cx, cy, w, h);
    return p;
}
