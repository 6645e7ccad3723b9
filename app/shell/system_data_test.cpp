/*
 * Runs the start-up load against real files in a sandbox folder and checks what reaches the
 * document, the settings and the host. The fixture saves a chart, an index map and seabed
 * parameters, then hands LoadSystemDataSet a host whose callbacks record messages, quit requests,
 * posted commands and the index project in members. Tests vary one ingredient at a time, such as
 * the settings, the password, a damaged file or a refused document, before calling the load.
 * Several then save the arrived project and read it back, so both directions of the file format
 * are covered. Settings, the project lookup and the view's start-up hold outlive a single object,
 * which is why the fixture and some tests put them back.
 */
#include "app/shell/system_data.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/main_progress.h"
#include "app/shell/program_files.h"
#include "app/shell/testing/shell_sandbox.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/base/qem_base.h"
#include "engine/base/net_connect_params.h"
#include "engine/base/qem_document_path.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/overlay/qem_eshape.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "engine/base/qem_class_registry.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "engine/web/testing/data_service.h"
#include "engine/web/web_services.h"
#include "engine/web/zu_http_request.h"
#include "platform/core/testing/judges.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_profile.h"

namespace {

// Enciphers the charts and is also written to the settings, so a test that wants a successful load
// needs both sides to hold this value.
const QString kPassword = QStringLiteral("Test1234");

// A chart project of one plane layer, as the data sets are written.
std::unique_ptr<QemMgr> MakeChart(const QString& title)
{
    auto project = std::make_unique<QemMgr>(1);
    project->SetTitle(title);
    QemLayer* layer = NewPlaneLayer(0, 0, 4000, 3000);
    // The load looks a layer up by exactly this title to find the data set's version; the SVer
    // value 7 set on it becomes the ending "_7" of the version text.
    layer->SetTitle(QStringLiteral("索引"));
    layer->SetKeyPair(QStringLiteral("SVer"), QStringLiteral("7"));
    project->AddLayer(layer);
    project->SetCurLayer(layer->GetId(), 0);
    project->RebuildLayerIdList();
    return project;
}

// Wires a host to plain members so that each effect of a load can be asserted. setStatusText and
// areaLayers stay empty here, which the load tolerates by testing each callback before use; the
// area test fills in areaLayers itself.
class SystemDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Global to QemBase rather than held by a project, so TearDown has to take it out again.
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        // The trailing separator matters: GetDataFolder returns its folder with one, and the tests
        // compare the two strings directly.
        folder_ = sandbox_.Root() + QStringLiteral("charts/");
        QDir().mkpath(folder_);
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), folder_);
        // Written to the settings file in use, while GetDataSetPassword reads the installation's
        // settings file; the load only succeeds when that lookup ends at this same file.
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), kPassword);
        view_.resize(200, 150);
        view_.SetDocument(&doc_);
        doc_.SetView(&view_);
        host_.message = [this](const QString& text, unsigned) { messages_ << text; };
        // The flag is read when the load asks for the document, not when the callback is made, so
        // a test can switch it between loads.
        host_.openDocument = [this]() -> CKiv2Doc* { return acceptDocument_ ? &doc_ : nullptr; };
        host_.quit = [this] { ++quits_; };
        // Takes ownership, which keeps the index map alive after the load returns; a second load
        // replaces it.
        host_.setIndexProject = [this](std::unique_ptr<QemMgr> p) { index_ = std::move(p); };
        host_.setVersionText = [this](const QString& text) { version_ = text; };
        host_.postCommand = [this](unsigned id) { posted_.push_back(id); };
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so view_ goes before doc_; the link is cut first
        // while both still exist.
        view_.SetDocument(nullptr);
        QemBase::SetProjectLookup(nullptr);
        // The load raises this static hold and lowers it again near its end. Clearing it here
        // keeps a test that stopped in between from holding up views in the next one.
        CKiv2View::SetStartupHold(0);
    }
    // The data set: the chart enciphered with the password, the index map
    // (".qem" only) and the seabed parameters.
    void WriteDataSet(const QString& password, bool withIndex = true)
    {
        std::unique_ptr<QemMgr> chart = MakeChart(QStringLiteral("テスト海図"));
        // CREDIT1 is left out on purpose: the notice collects numbers 0 to 99 and skips empty
        // texts, so 0 and 2 must end up on neighbouring lines.
        chart->SetKeyPair(QStringLiteral("CREDIT0"), QStringLiteral("一行目"));
        chart->SetKeyPair(QStringLiteral("CREDIT2"), QStringLiteral("三行目"));
        chart->SetPassword(&password, 0);
        int code = 0;
        ASSERT_TRUE(chart->QemBase::Save(folder_ + QStringLiteral("01.kiv"), nullptr, 1, &code, nullptr))
            << code;
        // Without an index map the load fails even when the chart itself opens, which the failure
        // test relies on.
        if (withIndex) {
            std::unique_ptr<QemMgr> index = MakeChart(QStringLiteral("索引図"));
            ASSERT_TRUE(index->Save(folder_ + QStringLiteral("Index_map.qem"), nullptr, 0, &code, nullptr));
        }
        RenderParams seabed;
        // The load matches seabed parameters by title: an entry of the project with the same title
        // is removed before this one is added.
        seabed.SetTitle(QStringLiteral("海底地形"));
        ASSERT_TRUE(seabed.Save(folder_ + QStringLiteral("Kaitei.kvd"), nullptr, 0, &code, nullptr));
    }

    // The chart enciphered with the data set's password, and the index map.
    void SaveChartAndIndex(QemMgr& chart)
    {
        // Writes no Kaitei.kvd, since the load treats the seabed parameters as optional. An ASSERT
        // in here leaves only this method, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        chart.SetPassword(&kPassword, 0);
        int code = 0;
        ASSERT_TRUE(chart.QemBase::Save(folder_ + QStringLiteral("01.kiv"), nullptr, 1, &code, nullptr))
            << code;
        std::unique_ptr<QemMgr> index = MakeChart(QStringLiteral("索引図"));
        ASSERT_TRUE(index->Save(folder_ + QStringLiteral("Index_map.qem"), nullptr, 0, &code, nullptr));
    }

    // Declared first, so it is constructed before the document and the view and destroyed after
    // them.
    ShellSandbox sandbox_;
    QString folder_;
    CKiv2Doc doc_;
    CKiv2View view_;
    SystemDataHost host_;
    AreaTable areas_;
    bool acceptDocument_ = true;
    QStringList messages_;
    int quits_ = 0;
    std::unique_ptr<QemMgr> index_;
    QString version_;
    std::vector<unsigned> posted_;
};

// Covers the three ways a folder is chosen: an absolute DefFolder is taken as it is, a relative
// one starts from the settings file's folder, and an empty one yields that folder itself. The
// empty case also needs no installed sample to be found, because the sample would win over a
// folder without 01.kiv.
TEST_F(SystemDataTest, DataFolderNeverComesFromTheCurrentFolder)
{
    const QString ini = ZuProfile::GetFileName();
    const QString iniFolder = QFileInfo(ini).absolutePath() + u'/';
    // "/srv/kiv" and "/srv/kiv/" must give the same result: the path is cleaned first, which drops
    // a trailing separator, and exactly one is then added. The folders need not exist.
    struct Case {
        QString defFolder;
        QString expected;
    } cases[] = {
        {QStringLiteral("/srv/kiv"), QStringLiteral("/srv/kiv/")},
        {QStringLiteral("/srv/kiv/"), QStringLiteral("/srv/kiv/")},
        {QStringLiteral("sub"), iniFolder + QStringLiteral("sub/")},
        {QString(), iniFolder},
    };
    for (const Case& c : cases) {
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), c.defFolder);
        EXPECT_EQ(GetDataFolder(), c.expected) << c.defFolder.toStdString();
    }
    // Settings in the user's store: the user's data folder.
    ZuProfile::SetFileName(QStringLiteral("@None"));
    // A settings name starting with "@" is no file, so there is no folder to take from it and the
    // base becomes the generic data location plus KIV.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(GetDataFolder(), data + QStringLiteral("/KIV/"));
    ZuProfile::SetFileName(ini);
}

TEST_F(SystemDataTest, LoadsAttachesAndShowsTheNotice)
{
    WriteDataSet(kPassword);
    // Reaches the project through SystemEnvMgr::GetScaleDisp, which the load copies into ScaleBar2
    // before the attach; the value 2 is checked below.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ScaleDisp"), 2);
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    ASSERT_TRUE(doc_.IsReady());
    // Side files that documents name may come from the data folder.
    EXPECT_EQ(QemDocumentPath::DataFolders(), QStringList{folder_});
    EXPECT_EQ(doc_.GetDocTitle(), QStringLiteral("テスト海図"));
    EXPECT_FALSE(view_.IsAttaching());
    EXPECT_TRUE(view_.IsTransformValid());
    EXPECT_EQ(CKiv2View::GetStartupHold(), 0);
    // The load adds the seabed parameters and changes the display mode, yet the user must not be
    // asked to save a chart they have not touched.
    EXPECT_FALSE(doc_.GetQemMgr()->IsModified());
    // Only the ".qem" index map was there.
    ASSERT_NE(index_, nullptr);
    EXPECT_EQ(index_->GetTitle(), QStringLiteral("索引図"));
    // The program's version text comes first and may change, so only the part taken from the
    // chart's layer is compared.
    EXPECT_TRUE(version_.endsWith(QStringLiteral("_7")));
    // The seabed parameters took the project's place, without their path.
    RenderParams* seabed = doc_.GetQemMgr()->FindRenderParamsByTitle(QStringLiteral("海底地形"));
    ASSERT_NE(seabed, nullptr);
    EXPECT_TRUE(seabed->GetPathName().isEmpty());
    EXPECT_EQ(doc_.GetQemMgr()->GetDispMode()->GetParams()->ScaleBar2, 2);
    // The notice: the credits first.
    ASSERT_EQ(messages_.size(), 1);
    // Only the credits appear, because no area layers were given. The sample notice is missing
    // too, as the data folder is not the sample's.
    EXPECT_EQ(messages_[0], QStringLiteral("一行目\n三行目"));
    EXPECT_EQ(quits_, 0);
    // The first run opens the index map, once.
    EXPECT_EQ(posted_, std::vector<unsigned>{42407});
    // The setting counts as 1 when absent, so a fresh settings file means a first run; the load
    // stores 0 as it posts the command.
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("App"), QStringLiteral("First"), 1), 0);
    // A reload replaces the project and shows the notice again.
    QemMgr* first = doc_.GetQemMgr();
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    // The new project is built while the document still holds the old one, so the two addresses
    // cannot coincide and comparing them is meaningful.
    EXPECT_NE(doc_.GetQemMgr(), first);
    EXPECT_EQ(messages_.size(), 2);
    EXPECT_EQ(posted_.size(), 1u);
}

// An installed copy started by a new user: settings in the user's folder
// naming no data folder, the sample in the installed data folder with the
// password in its own settings.
TEST_F(SystemDataTest, ANewUserSeesTheInstalledSampleAndIsToldOnceWhereTheirOwnGoes)
{
    const QString user = ProgramFiles::UserFolder();
    QDir().mkpath(user);
    // Switching to a new settings file leaves behind the DefFolder that SetUp wrote, so
    // GetDataFolder goes down its branch for an empty value.
    const QString ini = user + QFileInfo(ZuProfile::GetFileName()).fileName();
    ZuProfile::SetFileName(ini);
    // folder_ is redirected so that WriteDataSet fills the sample folder, one of the places
    // GetSampleDataFolder looks in for sample/01.kiv.
    folder_ = sandbox_.Root() + QStringLiteral("data/sample/");
    QDir().mkpath(folder_);
    const QString samplePassword = QStringLiteral("Sample99");
    WriteDataSet(samplePassword);
    // Goes into the sample's own kiv2.ini rather than the user's settings, since
    // GetDataSetPassword reads that file as long as the data folder is the sample.
    ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), samplePassword,
                           folder_ + QStringLiteral("kiv2.ini"));
    EXPECT_EQ(GetSampleDataFolder(), folder_);
    // The user's folder is looked at first but holds no 01.kiv yet, so the sample is chosen.
    EXPECT_EQ(GetDataFolder(), folder_);
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << messages_.join(u'|').toStdString();
    EXPECT_EQ(doc_.GetDocTitle(), QStringLiteral("テスト海図"));
    // The credits come first, while the start-up hold is still on, and the sample notice follows
    // once it is off.
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_[1], SampleNoticeText());
    EXPECT_TRUE(messages_[1].contains(QStringLiteral("航海に使用できません")));
    // The settings file is named in brackets only when it is a real file; for a store starting
    // with "@" the bracketed part is left out.
    EXPECT_TRUE(messages_[1].contains(QStringLiteral(" に置くか、設定 [App] DefFolder (") + ini + u')'))
        << messages_[1].toStdString();
    EXPECT_TRUE(messages_[1].contains(user)) << messages_[1].toStdString();
    // What the user makes goes to their own folder: the sample's cannot be
    // written.
    EXPECT_EQ(GetUserFilesFolder(), user);
    EXPECT_EQ(UserFilesFolderFor(folder_), user);
    // A folder other than the sample is handed back unchanged and is not created.
    EXPECT_EQ(UserFilesFolderFor(QStringLiteral("/srv/kiv/")), QStringLiteral("/srv/kiv/"));
    // Told once: the next start shows the credits only.
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    // Two messages from the first start plus one credits notice make three; SampleNotice was
    // stored as 1, so the sample text is not repeated.
    EXPECT_EQ(messages_.size(), 3);

    // The user's own data set in their folder, or a DefFolder of their own,
    // wins over the sample; its password is never the sample's.
    QFile::copy(folder_ + QStringLiteral("01.kiv"), user + QStringLiteral("01.kiv"));
    // The mere presence of 01.kiv in the user's folder decides this; the file is not opened.
    EXPECT_EQ(GetDataFolder(), user);
    EXPECT_EQ(GetUserFilesFolder(), user);
    // The data folder is no longer the sample, so the lookup moves from the sample's kiv2.ini to
    // the installation's settings file.
    EXPECT_NE(GetDataSetPassword(), samplePassword);
    ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), QStringLiteral("/srv/kiv"));
    EXPECT_EQ(GetDataFolder(), QStringLiteral("/srv/kiv/"));
    EXPECT_EQ(GetUserFilesFolder(), QStringLiteral("/srv/kiv/"));
    QFile::remove(user + QStringLiteral("01.kiv"));
    // With the user's 01.kiv gone the sample could be chosen again, but a DefFolder that is set is
    // returned before the sample is considered, even though nothing exists there.
    EXPECT_EQ(GetDataFolder(), QStringLiteral("/srv/kiv/"));
    EXPECT_NE(GetDataSetPassword(), samplePassword);
}

// Follows a drawing overlay from XML through the enciphered chart and the start-up load, then
// through a plain save, comparing the written XML at each stop instead of single properties.
TEST_F(SystemDataTest, TheChartsDrawingOverlayArrivesAndIsSavedAgainUnchanged)
{
    InstallEngineOverlayServices();
    // Supplies the index map and the seabed file; its 01.kiv is overwritten further down by the
    // chart that carries the overlay.
    WriteDataSet(kPassword);
    std::unique_ptr<QemMgr> chart = MakeChart(QStringLiteral("テスト海図"));
    QemEShape* overlay = GetProjectEShape(chart.get());
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(overlay->FromXml(R"(<?xml version="1.0" encoding="utf-8"?>
<QemEShape>
 <Title>航路メモ</Title>
 <EShapeLayer id="3" title="航路" refscale="25000" status="1"/>
 <Polyline Type="13" uID="5A" uTm="1" Layer="3"><Keys Name="名" flags="2">第一航路</Keys>
  <linepack width="0.5" col="255,255,0,0"/><points>100,200,0 900,1200,0 1500,800,0</points></Polyline>
 <Ellipse uID="5B"><points>2000,1500,0 2300,1600,0 1950,1650,0 2300,1600,0</points></Ellipse>
 <Text uID="5C" Layer="3"><pos>500, 600</pos><string>錨地</string></Text>
 <Group Type="1001" uID="5D"><member>5A 5C</member></Group>
</QemEShape>
)"),
              0);
    // Done before the reference text is taken, so that the reference already holds the fitted
    // state.
    overlay->FitToProjectFrame();
    // What a save writes, up to the writer's time stamp.
    auto document = [](QemEShape* o) {
        // The time stamp sits in the last XML comment and differs from one write to the next, so
        // the text is cut where that comment begins.
        const QByteArray xml = o->ToXml(nullptr);
        return xml.left(xml.lastIndexOf("<!--"));
    };
    const QByteArray stored = document(overlay);
    // If the writer dropped the group, every later comparison could still match; this makes sure
    // the reference really contains it.
    ASSERT_TRUE(stored.contains("<Group"));
    const QString password = kPassword;
    chart->SetPassword(&password, 0);
    int code = 0;
    ASSERT_TRUE(chart->QemBase::Save(folder_ + QStringLiteral("01.kiv"), nullptr, 1, &code, nullptr)) << code;

    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    QemEShape* arrived = GetProjectEShape(doc_.GetQemMgr());
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->GetTitle(), QStringLiteral("航路メモ"));
    // The polyline, the ellipse, the text and the group count as one element each; the two members
    // of the group are not counted twice.
    EXPECT_EQ(arrived->GetElementCount(), 4);
    // The argument is a position counted from 1, not the id: the only layer has id 3 and is found
    // at 1.
    EXPECT_EQ(arrived->GetLayer(1)->title, QStringLiteral("航路"));
    EXPECT_FALSE(doc_.GetQemMgr()->IsModified());
    EXPECT_EQ(document(arrived), stored);

    // Saved again as a plain project and read back: the same document.
    const QString again = folder_ + QStringLiteral("again.qem");
    ASSERT_TRUE(doc_.GetQemMgr()->QemBase::SaveAs(again, &code, nullptr)) << code;
    QemMgr reread(1);
    ASSERT_EQ(reread.QemBase::Load(again, &code, nullptr), 1) << code;
    ASSERT_NE(GetProjectEShape(&reread), nullptr);
    EXPECT_EQ(document(GetProjectEShape(&reread)), stored);
}

// The chart's WMS and WMTS background layers come with it through the
// start-up load, and a save keeps both.
TEST_F(SystemDataTest, TheChartsWebMapLayersLoadAndSaveWithIt)
{
    // The registry is shared by the whole test program, so the services are installed only when no
    // earlier test has done it.
    if (!QemClassRegistry::IsRegistered(QStringLiteral("QemCJBK"))) InstallEngineWebServices();
    {
        // The block ends the chart's life before the load, so whatever is found afterwards can
        // only have come from the file.
        std::unique_ptr<QemMgr> chart = MakeChart(QStringLiteral("テスト海図"));
        auto* wms = new QemWMSclient;
        wms->Title = QStringLiteral("海域 WMS");
        wms->LayerNames = {QStringLiteral("depth")};
        chart->AddWMSclient(wms);
        auto* wmts = new QemWMTSclient;
        wmts->Title = QStringLiteral("地理院タイル");
        chart->AddWMTSclient(wmts);
        ASSERT_NO_FATAL_FAILURE(SaveChartAndIndex(*chart));
    }
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    QemMgr* project = doc_.GetQemMgr();
    ASSERT_NE(project, nullptr);
    // The counts are asserted, not just expected, because the lines below index the first entry.
    ASSERT_EQ(project->GetWMSclients().size(), 1u);
    ASSERT_EQ(project->GetWMTSclients().size(), 1u);
    EXPECT_EQ(project->GetWMSclients()[0]->Title, QStringLiteral("海域 WMS"));
    EXPECT_EQ(project->GetWMSclients()[0]->LayerNames, QStringList{QStringLiteral("depth")});
    EXPECT_EQ(project->GetWMTSclients()[0]->Title, QStringLiteral("地理院タイル"));

    const QString saved = folder_ + QStringLiteral("saved.qem");
    int code = 0;
    ASSERT_EQ(project->Save(saved, nullptr, 0, &code, nullptr), 1) << code;
    // A separate project without a password reads the copy, so nothing can be left over from the
    // loaded one.
    QemMgr again(1);
    ASSERT_EQ(again.Load(saved, &code, nullptr), 1) << code;
    ASSERT_EQ(again.GetWMSclients().size(), 1u);
    ASSERT_EQ(again.GetWMTSclients().size(), 1u);
    EXPECT_EQ(again.GetWMTSclients()[0]->Title, QStringLiteral("地理院タイル"));
}

// The chart's drawing layers in both dialects come with it through the
// start-up load, and a save keeps both lists.
TEST_F(SystemDataTest, TheChartsDrawingLayersLoadAndSaveWithIt)
{
    InstallEngineOverlayServices();
    {
        std::unique_ptr<QemMgr> chart = MakeChart(QStringLiteral("テスト海図"));
        auto kml = std::make_unique<CJShape>();
        // SetTitle takes a pointer here, so the text needs a named variable.
        const QString title = QStringLiteral("釣り場");
        kml->SetTitle(&title);
        auto text = std::make_unique<CJShape::CJText>();
        text->name = QStringLiteral("根");
        // Longitude first, then latitude: 139.7 could not be a latitude.
        text->position = _FPOINT(139.7, 35.6);
        kml->AddElm(std::move(text));
        ASSERT_TRUE(chart->AddCJShape(std::move(kml)));
        auto geoJson = std::make_unique<DKShape>();
        auto line = std::make_unique<DKShape::DKLine>();
        line->name = QStringLiteral("避航線");
        line->points.Add(_FPOINT(139.7, 35.6));
        line->points.Add(_FPOINT(139.8, 35.5));
        geoJson->AddElm(std::move(line));
        ASSERT_TRUE(chart->AddDKShape(std::move(geoJson)));
        ASSERT_NO_FATAL_FAILURE(SaveChartAndIndex(*chart));
    }
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    QemMgr* project = doc_.GetQemMgr();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetCJShapeCount(), 1);
    ASSERT_EQ(project->GetDKShapeCount(), 1);
    CJShape* kml = GetProjectCJShape(project, 0, 1);
    ASSERT_NE(kml, nullptr);
    EXPECT_EQ(kml->GetTitle(), QStringLiteral("釣り場"));
    ASSERT_EQ(kml->GetValidCount(), 1);
    // Elements are numbered from 1, so with one valid element this is both the first and the last.
    EXPECT_EQ(kml->GetElm(1)->name, QStringLiteral("根"));
    DKShape* geoJson = GetProjectDKShape(project, 0, 1);
    ASSERT_NE(geoJson, nullptr);
    ASSERT_EQ(geoJson->GetValidCount(), 1);
    EXPECT_EQ(geoJson->GetElm(1)->name, QStringLiteral("避航線"));

    const QString saved = folder_ + QStringLiteral("saved.qem");
    int code = 0;
    ASSERT_EQ(project->Save(saved, nullptr, 0, &code, nullptr), 1) << code;
    QemMgr again(1);
    ASSERT_EQ(again.Load(saved, &code, nullptr), 1) << code;
    ASSERT_EQ(again.GetCJShapeCount(), 1);
    ASSERT_EQ(again.GetDKShapeCount(), 1);
    EXPECT_EQ(GetProjectDKShape(&again, 0, 1)->GetElm(1)->name, QStringLiteral("避航線"));
}

TEST_F(SystemDataTest, TheLoadShowsABusyStripAndTheChartsProgress)
{
    WriteDataSet(kPassword);
    // The progress objects of the load report into the panes of a main frame, so unlike the other
    // tests this one needs a real, visible window.
    CMainFrame frame;
    frame.PreCreateWindow();
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The notice comes while the load still runs.
    int busyStyle = -1, barStyle = -1;
    // Replaces the fixture's callback in order to sample the panes while the load is running: its
    // progress objects are locals and are gone once it returns. The starting value -1 tells a
    // callback that was not called from a pane that was inactive, which gives 0.
    host_.message = [&](const QString& text, unsigned) {
        messages_ << text;
        busyStyle = CMainFrame::PaneState(3).active ? CMainFrame::PaneState(3).style : 0;
        barStyle = CMainFrame::PaneState(1).active ? CMainFrame::PaneState(1).style : 0;
    };
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    EXPECT_EQ(busyStyle, PaneProgressState::kBusyStrip);
    EXPECT_EQ(barStyle, PaneProgressState::kBar);
    // Both end with the load.
    EXPECT_EQ(CMainFrame::PaneState(3).active, 0);
    EXPECT_EQ(CMainFrame::PaneState(1).active, 0);
}

// Whatever goes wrong, the load must return -3, show one message, request the quit once and leave
// the document without a project.
TEST_F(SystemDataTest, FailuresShowTheirMessageAndQuit)
{
    enum class Chart { Sound, Missing, Truncated, Scrambled };
    // password is the one the chart is enciphered with; the settings keep kPassword throughout, so
    // a different value here makes the two disagree. message is the whole text, except for the
    // missing chart, where it is only the beginning.
    struct Case {
        const char* what;
        QString password;
        bool index;
        bool document;
        Chart chart;
        QString message;
    } cases[] = {
        {"wrong password", QStringLiteral("Other999"), true, true, Chart::Sound,
         QStringLiteral("データを読み出すことができませんでした")},
        {"no index map", kPassword, false, true, Chart::Sound,
         QStringLiteral("データを読み出すことができませんでした")},
        {"no document", kPassword, true, false, Chart::Sound,
         QStringLiteral("データを表示することができませんでした")},
        {"no chart file", kPassword, true, true, Chart::Missing,
         QStringLiteral("データを読み出すことができませんでした")},
        {"chart cut short", kPassword, true, true, Chart::Truncated,
         QStringLiteral("データを読み出すことができませんでした")},
        {"chart bytes scrambled", kPassword, true, true, Chart::Scrambled,
         QStringLiteral("データを読み出すことができませんでした")},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, otherwise the index map of the case before would
        // hide that "no index map" writes none.
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        WriteDataSet(c.password, c.index);
        const QString chart = folder_ + QStringLiteral("01.kiv");
        if (c.chart == Chart::Missing) {
            ASSERT_TRUE(QFile::remove(chart));
        }
        if (c.chart == Chart::Truncated || c.chart == Chart::Scrambled) {
            QFile file(chart);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Cutting keeps the first half. Scrambling flips bits in every seventh byte from the
            // first quarter on: for 1000 bytes that is 250, 257, 264 and so forth, so the start of
            // the file stays intact and the size does not change.
            if (c.chart == Chart::Truncated)
                bytes.truncate(bytes.size() / 2);
            else
                for (qsizetype i = bytes.size() / 4; i < bytes.size(); i += 7)
                    bytes[i] = char(bytes[i] ^ 0x5A);
            // Reading moved the position to the end of the file, and shrinking the file does not
            // bring it back, so it is reset before the new bytes are written.
            file.resize(0);
            file.seek(0);
            file.write(bytes);
        }
        acceptDocument_ = c.document;
        messages_.clear();
        quits_ = 0;
        EXPECT_EQ(LoadSystemDataSet(host_, areas_), -3) << c.what;
        // The longer text appears only when 01.kiv does not exist. A chart that is there but
        // cannot be read gets the short one, because telling the user where to put a data set
        // would mislead.
        if (c.chart == Chart::Missing) {
            // No data set: the message says where one goes.
            ASSERT_EQ(messages_.size(), 1) << c.what;
            EXPECT_TRUE(messages_[0].startsWith(c.message + QStringLiteral("\n\nデータフォルダ ") + folder_ +
                                                QStringLiteral(" に海図データ (01.kiv) がありません。")))
                << messages_[0].toStdString();
            EXPECT_TRUE(
                messages_[0].contains(QStringLiteral("[App] DefFolder (") + ZuProfile::GetFileName() + u')'))
                << messages_[0].toStdString();
        } else {
            EXPECT_EQ(messages_, QStringList{c.message}) << c.what;
        }
        EXPECT_EQ(quits_, 1) << c.what;
        EXPECT_FALSE(doc_.IsReady()) << c.what;
        // The first-run command is handled after the attach, so a failed start does not use it up
        // and the next successful one still posts it.
        EXPECT_TRUE(posted_.empty()) << c.what;
    }
}

// A data set of the previous generation: "01.kiv" enciphered by the
// project tests' python writer (ARC4 of python3-cryptography) around a
// version-6 project holding one plane layer of ours.
// Data sets of older generations, written by the project tests' python
// writers around one plane layer of ours: "01.kiv" enciphered (ARC4 of
// python3-cryptography) around a version-6 project, and a version-5 one.
TEST_F(SystemDataTest, OlderDataSetsOpen)
{
    // Provides the index map and seabed file for every case; the scripts then overwrite only
    // 01.kiv.
    WriteDataSet(kPassword);
    // Held here because it joins no project: only its bytes are needed, written to a file that the
    // scripts wrap in the older formats.
    std::unique_ptr<QemLayer> layer(NewPlaneLayer(0, 0, 4000, 3000));
    layer->SetTitle(QStringLiteral("旧索引"));
    ZuMemFile bytes;
    ASSERT_TRUE(layer->WriteBinary(&bytes, nullptr, nullptr));
    const QString layerFile = sandbox_.Root() + QStringLiteral("layer.bin");
    {
        QFile f(layerFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.GetBuffer()), static_cast<qint64>(bytes.GetLength()));
    }
    const QString chart = folder_ + QStringLiteral("01.kiv");
    const QString scripts = QStringLiteral(KIV_TESTDATA "/../../../engine/project/testdata/");
    // version is the stored form, a hundred times the generation: 600 for version 6 and 500 for
    // version 5. The version 5 script is given no password, yet the load sets one all the same, so
    // such a chart must open regardless.
    struct Case {
        QStringList args;
        QString title;
        int version;
    } cases[] = {
        {{scripts + QStringLiteral("make_v6_projects.py"), QStringLiteral("--data-set"), chart, layerFile,
          kPassword, QStringLiteral("旧版テスト海図")},
         QStringLiteral("旧版テスト海図"),
         600},
        {{scripts + QStringLiteral("make_v5_projects.py"), QStringLiteral("--data-set"), chart, layerFile,
          QStringLiteral("五版テスト海図")},
         QStringLiteral("五版テスト海図"),
         500},
    };
    for (const Case& c : cases) {
        QProcess python;
        // Merges the error output into the normal one, so that a Python traceback shows up in the
        // assertion text below.
        python.setProcessChannelMode(QProcess::MergedChannels);
        KivTesting::StartJudge(python, QStringLiteral("python3"), c.args);
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAll().toStdString();
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), kPassword);
        ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1) << c.version;
        ASSERT_TRUE(doc_.IsReady());
        QemMgr* project = doc_.GetQemMgr();
        EXPECT_EQ(doc_.GetDocTitle(), c.title);
        ASSERT_EQ(project->GetLayerCount(), 1);
        EXPECT_EQ(project->GetLayerAt(0)->GetTitle(), QStringLiteral("旧索引"));
        EXPECT_EQ(project->GetStoredVersion(), c.version);
    }
    EXPECT_EQ(quits_, 0);

    // The enciphered set under another password: the start-up load fails.
    QProcess python;
    // The loop ended with the version 5 chart in place, so the enciphered version 6 chart is
    // written again before the password is changed.
    KivTesting::StartJudge(python, QStringLiteral("python3"), cases[0].args);
    ASSERT_TRUE(python.waitForFinished(30000));
    ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), QStringLiteral("other"));
    EXPECT_NE(LoadSystemDataSet(host_, areas_), 1);
}

TEST_F(SystemDataTest, AreasOfCodesOneToEightWithTheLaterLayerWinning)
{
    WriteDataSet(kPassword);
    std::vector<std::unique_ptr<QemLayer>> layers;
    // Sets no Ver or SVer, so these areas also show the defaults 1.00 and 1.
    auto area = [&](int code, const QString& name, const QString& permission) {
        auto layer = std::make_unique<QemLayer>();
        layer->SetKeyPairInt(QStringLiteral("AreaCode"), code);
        layer->SetKeyPair(QStringLiteral("AreaName"), name);
        layer->SetKeyPair(QStringLiteral("許可1"), permission);
        layers.push_back(std::move(layer));
    };
    // The codes arrive as 2, 0, 2, 9, 1 and are inserted from the last: 1 is kept, 9 is out of
    // range, the renamed 2 is kept, 0 is out of range, and the first 2 finds its code taken
    // because emplace does not overwrite. Two areas remain.
    area(2, QStringLiteral("相模湾"), QStringLiteral("第1号"));
    area(0, QStringLiteral("外"), QString());
    area(2, QStringLiteral("相模湾 改"), QStringLiteral("第2号"));
    area(9, QStringLiteral("外"), QString());
    area(1, QStringLiteral("東京湾"), QString());
    // Hands out bare pointers; the vector above keeps owning the layers and outlives the load.
    host_.areaLayers = [&](QemMgr&) {
        std::vector<QemBase*> out;
        for (auto& l : layers) out.push_back(l.get());
        return out;
    };
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    ASSERT_EQ(areas_.size(), 2u);
    EXPECT_EQ(areas_[2].name, QStringLiteral("相模湾 改"));
    EXPECT_EQ(areas_[1].version, QStringLiteral("1.00"));
    const QString notice = messages_.value(0);
    // The table is ordered by code, so Tokyo Bay with code 1 comes first although its layer was
    // the last in the list. A blank line separates it from the credits.
    EXPECT_TRUE(notice.startsWith(QStringLiteral("一行目\n三行目\n\n東京湾 (第1.00版 1)")));
    EXPECT_TRUE(notice.contains(QStringLiteral("許可番号 第2号")));
    EXPECT_FALSE(notice.contains(QStringLiteral("外")));
}

TEST_F(SystemDataTest, ServerLinkedChartComesFromTheDataServiceAfterTheQuestion)
{
    // The service holds the chart; the local 01.kiv names it in its network
    // source (a form-protocol service on the loopback).
    InstallEngineWebServices();
    ZuProfile::WriteInt(QStringLiteral("ZuHttpRequest"), QStringLiteral("AllowPlainLogin"), 1);
    QDir().mkpath(sandbox_.Root() + QStringLiteral("netcache"));
    ZuHttpRequest::Cache().Reset(sandbox_.Root() + QStringLiteral("netcache"), 1 << 16);
    data_service_testing::FormService service;
    {
        // This title exists only in the copy held by the service, so finding it in the document
        // proves where the chart came from.
        std::unique_ptr<QemMgr> chart = MakeChart(QStringLiteral("サーバー海図"));
        ZuMemFile bytes;
        ASSERT_EQ(chart->_Write(&bytes, nullptr, nullptr, 0xFFFFFFFF), 1);
        service.files[QStringLiteral("charts/01.kiv")] = QByteArray(
            reinterpret_cast<const char*>(bytes.GetBuffer()), static_cast<qsizetype>(bytes.GetLength()));
    }
    // The answer function refers to the service, which is therefore declared before the server and
    // destroyed after it.
    http_testing::LoopbackHttpServer server([&](const QByteArray& r) { return service.Answer(r); });
    WriteDataSet(kPassword);
    {
        QemMgr linked(1);
        NetConnectParams* source = linked.GetNetConnectParams(1);
        source->serviceAddress = server.url("/svc/data/");
        // Has to equal the key under which the service stores the file.
        source->referencePath = QStringLiteral("charts/01.kiv");
        source->requestMode = 2;
        source->user = QStringLiteral("taro");
        source->password = QStringLiteral("pw");
        ZuMemFile f;
        ASSERT_EQ(linked._WriteNetLinked(&f, nullptr, nullptr, 0), 1);
        // Replaces the local chart that WriteDataSet made; truncating keeps the tail of a longer
        // old file from remaining behind the link.
        QFile out(folder_ + QStringLiteral("01.kiv"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qint64>(f.GetLength()));
    }
    QStringList asked;
    bool allow = true;
    // Both the list and the flag are captured by reference, so the answer can be changed later
    // without installing the callback again.
    ZuFile::SetAddressConsent([&](const QString& address) {
        asked << address;
        return allow;
    });
    ASSERT_EQ(LoadSystemDataSet(host_, areas_), 1);
    EXPECT_EQ(doc_.GetDocTitle(), QStringLiteral("サーバー海図"));
    // The question is put once and names the service's address, not the path of the chart.
    EXPECT_EQ(asked, QStringList{server.url("/svc/data/")});
    EXPECT_EQ(service.dataRequests, 1);

    // Refused: the chart does not open and nothing reaches the server.
    allow = false;
    asked.clear();
    // The count includes the requests of the first load, so the refused one is judged by the
    // difference.
    const int before = server.requests;
    quits_ = 0;
    EXPECT_EQ(LoadSystemDataSet(host_, areas_), -3);
    EXPECT_EQ(asked, QStringList{server.url("/svc/data/")});
    EXPECT_EQ(server.requests, before);
    // The callback is global and refers to locals of this test, so it must be removed before they
    // go out of scope.
    ZuFile::SetAddressConsent(nullptr);
}

}  // namespace
