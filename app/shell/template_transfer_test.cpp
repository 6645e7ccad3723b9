// A chart project takes its template's presentation: built with the
// engine's own writers, converted, saved as a ".kiv" and read back, then
// compared element by element with both sources.
#include "app/shell/template_transfer.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <cstring>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/render_params.h"
#include "engine/web/qem_wai.h"
#include "engine/web/web_services.h"
#include "util/core/testing/own_profile.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

QemLayer* AddLayer(QemMgr& project, const QString& title)
{
    auto* layer = new QemLayer;
    layer->SetTitle(title);
    project.AttachLayer(layer);
    return layer;
}

QemDbField* AddField(QemDb* db, const QString& name)
{
    db->AddNamedField(kFieldString, name, 0, 16);
    return db->GetField(db->FindField(name));
}

void AddParams(QemMgr& project, const char* title)
{
    auto* params = new RenderParams;
    params->SetTitle(QString::fromLatin1(title));
    ASSERT_EQ(project.AddRenderParams(params), 1);
}

QStringList ParamTitles(QemMgr& project)
{
    QStringList out;
    for (int i = 0; i < project.GetRenderParamsCount(); ++i) out << project.GetRenderParamsAt(i)->GetTitle();
    return out;
}

QStringList FieldNames(const QemDb* db)
{
    QStringList out;
    for (int i = 0; db && i < db->GetFieldCount(); ++i) out << QString::fromUtf16(db->GetField(i)->Name);
    return out;
}

class TemplateTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallEngineWebServices();
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        QemMgr::SetSystemProject(nullptr);
        project_ = std::make_unique<QemMgr>(11);
        templ_ = std::make_unique<QemMgr>(12);
    }
    void TearDown() override
    {
        project_.reset();
        templ_.reset();
        QemBase::SetProjectLookup(nullptr);
    }

    // The template: a road layer with its look and two fields, a water
    // layer the project lacks, two drawing parameters, a key pair, a shape.
    void BuildTemplate()
    {
        QemLayer* road = AddLayer(*templ_, QStringLiteral("道路"));
        road->SetSortKey(7);
        road->SetScaleCtrl({1, 1000.0f, 50000.0f});
        LayerDisp disp;
        disp.LDShape[0] = 1;
        disp.LDAttrib[2] = 1;
        disp.FontColor = 0x123456;
        road->SetLayerDisp(kElmArc, 1, disp);
        road->SetRenderTitle(kElmArc, QStringLiteral("道路線"));
        QemDbField* name = AddField(road->GetElmDb(kElmArc), QStringLiteral("名称"));
        name->RenderKey = 3;
        name->RenderSubKey = 4;
        name->DispKeyB = 1;
        const uint8_t hide[8] = {1, 0, 1, 1, 5, 6, 7, 8};
        std::memcpy(name->hide, hide, 8);
        name->Qdisp = 2;
        name->CharSize = 99;  // not a display setting
        AddField(road->GetElmDb(kElmArc), QStringLiteral("幅員"));
        AddLayer(*templ_, QStringLiteral("水域"));
        AddParams(*templ_, "T1");
        AddParams(*templ_, "T2");
        templ_->SetKeyPair(QStringLiteral("灯台明弧"), QStringLiteral("1"));
        auto shape = std::make_unique<QShapeV>();
        shape->Points.Add(_FPOINT(139.5, 35.2));
        shape->Points.Add(_FPOINT(139.6, 35.3));
        shape->Type = 1;
        ASSERT_EQ(templ_->GetQShape()->AddShape(std::move(shape)), 1);
    }

    std::unique_ptr<QemMgr> project_, templ_;
};

TEST_F(TemplateTransferTest, AConvertedProjectReadsBackWithTheTemplatesLookOverItsOwnData)
{
    BuildTemplate();
    // The project: the road layer with a record and a field the template
    // lacks, a layer of its own, its own drawing parameters, an image.
    QemLayer* road = AddLayer(*project_, QStringLiteral("道路"));
    QemDb* roads = road->GetElmDb(kElmArc);
    QemDbField* name = AddField(roads, QStringLiteral("名称"));
    name->CharSize = 24;
    AddField(roads, QStringLiteral("番号"));
    ASSERT_EQ(roads->SetRecordCount(1), 1);
    ASSERT_TRUE(roads->SetValueText(roads->FindField(QStringLiteral("名称")), 1, QStringLiteral("国道16号")));
    ASSERT_EQ(roads->GetValueText(0, 1, 0), QStringLiteral("国道16号"));
    QemLayer* own = AddLayer(*project_, QStringLiteral("独自"));
    own->SetSortKey(3);
    AddField(own->GetElmDb(kElmPnt), QStringLiteral("備考"));
    project_->SetCurLayer(own->GetId(), 0);
    AddParams(*project_, "P1");
    auto* wai = dynamic_cast<QemWai*>(project_->GetWai());
    ASSERT_NE(wai, nullptr);
    ASSERT_GT(wai->GetLayerCount(), 1);
    _QemWaiImage image;
    image.PathId = wai->GetLayer(1)->AddPath(QStringLiteral("chart.tif"));
    wai->GetLayer(1)->AppendImage(image);
    wai->GetLayer(1)->Hide = 1;
    ASSERT_EQ(wai->GetLayer(1)->GetItemCount(), 1);

    EXPECT_EQ(ApplyTemplateProject(project_.get(), templ_.get()), 0);
    // Quick shapes live beside the project file, not in it: a copy of the
    // template's, not the template's own container.
    ASSERT_NE(project_->GetQShape(), templ_->GetQShape());
    ASSERT_EQ(project_->GetQShape()->GetCount(), 1);
    EXPECT_EQ(dynamic_cast<QShapeV*>(project_->GetQShape()->GetShape(1))->Points.GetSize(), 2);

    EXPECT_EQ(roads->GetValueText(0, 1, 0), QStringLiteral("国道16号"));
    // Not in the file form: the converted project in memory has it.
    EXPECT_EQ(roads->GetField(0)->RenderSubKey, 4);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/chart.kiv");
    int code = 0;
    ASSERT_TRUE(project_->Save(path, nullptr, 0, &code, nullptr)) << code;
    project_.reset();
    std::unique_ptr<QemMgr> back = QemMgr::CreateNew();
    ASSERT_TRUE(back->Load(path, &code, nullptr)) << code;

    EXPECT_EQ(ParamTitles(*back), (QStringList{"T1", "T2"}));
    EXPECT_EQ(back->GetKeyPair(QStringLiteral("灯台明弧")), QStringLiteral("1"));
    // The layers: the project's own two and a new current "Dummy".
    ASSERT_EQ(back->GetLayerCount(), 3);
    QemLayer* road2 = back->FindLayerByTitle(QStringLiteral("道路"));
    QemLayer* own2 = back->FindLayerByTitle(QStringLiteral("独自"));
    ASSERT_TRUE(road2 && own2);
    EXPECT_EQ(back->GetCurLayer()->GetTitle(), QStringLiteral("Dummy"));
    QemLayer* templRoad = templ_->FindLayerByTitle(QStringLiteral("道路"));
    EXPECT_EQ(road2->GetSortKey(), 7);
    EXPECT_EQ(std::memcmp(&road2->GetScaleCtrl(), &templRoad->GetScaleCtrl(), 12), 0);
    EXPECT_TRUE(road2->GetLayerDisp(kElmArc, 1)->IsEqual(*templRoad->GetLayerDisp(kElmArc, 1)));
    EXPECT_EQ(*road2->GetRenderTitle(kElmArc), QStringLiteral("道路線"));
    // Fields: the one the template lacks is gone, the other has its look
    // and keeps its own size (its data stayed, above).
    QemDb* roads2 = road2->GetElmDb(kElmArc);
    EXPECT_EQ(FieldNames(roads2), QStringList{QStringLiteral("名称")});
    const QemDbField* name2 = roads2->GetField(0);
    const QemDbField* templName = templRoad->GetElmDb(kElmArc)->GetField(0);
    EXPECT_EQ(name2->RenderKey, 3);
    EXPECT_EQ(name2->DispKeyB, 1);
    EXPECT_EQ(name2->Qdisp, 2);
    EXPECT_EQ(std::memcmp(name2->hide, templName->hide, 6), 0);
    EXPECT_EQ(name2->hide[6], 0);  // the spare bytes beyond the six stay
    EXPECT_EQ(name2->CharSize, 24);
    // The layer the template lacks keeps its look and all its fields.
    EXPECT_EQ(own2->GetSortKey(), 3);
    EXPECT_EQ(FieldNames(own2->GetElmDb(kElmPnt)), QStringList{QStringLiteral("備考")});
    // Image layers keep their settings, without images.
    auto* wai2 = dynamic_cast<QemWai*>(back->GetWai());
    ASSERT_NE(wai2, nullptr);
    for (int i = 0; i < wai2->GetLayerCount(); ++i) EXPECT_EQ(wai2->GetLayer(i)->GetItemCount(), 0) << i;
    EXPECT_EQ(wai2->GetLayer(1)->Hide, 1);
}

TEST_F(TemplateTransferTest, DummyLayersInAnyCaseAreKeptAndTheFirstBecomesCurrent)
{
    BuildTemplate();
    const struct {
        const char* what;
        QStringList titles;
        int current;  // index in titles
        int layers;   // afterwards
    } cases[] = {
        {"two Dummy layers", {"道路", "DUMMY", "dummy"}, 1, 3},
        {"one, mixed case", {"dUmMy", "道路"}, 0, 2},
        {"none: one is added", {"道路", "独自"}, -1, 3},
    };
    for (const auto& c : cases) {
        project_ = std::make_unique<QemMgr>(11);
        std::vector<QemLayer*> layers;
        for (const QString& t : c.titles) layers.push_back(AddLayer(*project_, t));
        project_->SetCurLayer(layers.back()->GetId(), 0);
        ApplyTemplateProject(project_.get(), templ_.get());
        EXPECT_EQ(project_->GetLayerCount(), c.layers) << c.what;
        QemLayer* current = project_->GetCurLayer();
        ASSERT_NE(current, nullptr) << c.what;
        if (c.current >= 0) {
            EXPECT_EQ(current, layers[size_t(c.current)]) << c.what;
        } else {
            EXPECT_EQ(current->GetTitle(), QStringLiteral("Dummy")) << c.what;
            EXPECT_EQ(std::find(layers.begin(), layers.end(), current), layers.end()) << c.what;
        }
    }
}

TEST_F(TemplateTransferTest, SettersMarkOnlyWhatChanges)
{
    BuildTemplate();
    QemLayer* templRoad = templ_->FindLayerByTitle(QStringLiteral("道路"));
    auto layer = std::make_unique<QemLayer>();
    ASSERT_EQ(CopyLayerDisplay(layer.get(), templRoad), 0);
    EXPECT_TRUE(layer->IsModified());
    layer->ClearModified();
    CopyLayerDisplay(layer.get(), templRoad);
    EXPECT_FALSE(layer->IsModified());
    // Missing partners change nothing.
    EXPECT_EQ(CopyDbFieldDisplay(nullptr, templRoad->GetElmDb(kElmArc)), 0);
    EXPECT_EQ(CopyLayerDisplay(layer.get(), nullptr), 0);
    EXPECT_EQ(ApplyTemplateProject(nullptr, templ_.get()), 0);
}

}  // namespace
