// Preparing a frame template for one print: texts, key lists before them,
// record pictures, map views, and the loaders' refusals.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/print/print_frame_template.h"
#include "engine/print/testing/print_fixtures.h"
#include "engine/project/testing/project_fixture.h"

namespace {

using PrintTesting::PaperLayer;

// Stands in for a real picture and keeps what it is given in public members. A `mode` still 0
// after Prepare means no view setting reached it, since Prepare sets only modes 1 and 3.
class FakePicture : public PrintTemplatePicture {
public:
    FakePicture(const char* title, int type) : title_(QString::fromUtf8(title)), type_(type) {}
    QString GetTitle() const override { return title_; }
    int GetPictureType() const override { return type_; }
    int GetStatus() const override { return 1; }
    CoordInfo GetFrame() const override { return CoordInfo(); }
    int LoadImageKeepingPlace(const QString& path) override
    {
        loaded = path;
        return 1;
    }
    void SetViewSource(const QString& name) override { source = name; }
    void SetViewMode(int m) override { mode = m; }
    void SetViewRect(const ZuRotRect& r) override { rect = r; }
    void SetViewScale(double d) override { scale = d; }

    QString loaded, source;
    int mode = 0;
    ZuRotRect rect;
    double scale = 0;

private:
    QString title_;
    int type_;
};

// SetName goes to the last field, which is the one just added, so fields are numbered in the order
// of the calls.
QemDb* AddText(QemDb& db, const char* name)
{
    db.AddField(kFieldString, 0, 64);
    db.GetField(db.GetFieldCount() - 1)->SetName(QString::fromUtf8(name));
    return &db;
}

// Sets up a template with one paper layer and a printed project with one plane layer, each layer
// made current because Prepare and LoadProject look at the current one. Tests add pictures through
// Add, and the installed callback hands them to the code under test.
class PrepareTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        sheet_ = PaperLayer(QStringLiteral("sheet"));
        QemDb* points = sheet_->GetElmDb(4);
        AddText(*points, "TEXT");
        // A non-text field beside the text one, to show that Prepare passes it over.
        points->AddField(kFieldInteger, 0, 0);
        const _FPOINT at{10, 10, 0};
        // Two points give the database records 1 and 2: one text with keywords, one without.
        sheet_->AddPnt(0, &at, -999);
        sheet_->AddPnt(0, &at, -999);
        points->SetValueText(0, 1, QStringLiteral("%TITLE% %CURRENT_SCALE% [%港%]"));
        points->SetValueText(0, 2, QStringLiteral("plain text"));
        points->SetValueInt(1, 1, 42);
        templ_.AttachLayer(sheet_);
        templ_.SetCurLayer(sheet_->GetId(), 0);
        QemLayer* chart = project_testing::NewLayer(QStringLiteral("chart"));
        project_testing::SetPlaneFrame(*chart, 9, -1000, -1000, 1000, 1000);
        printed_.AttachLayer(chart);
        printed_.SetCurLayer(chart->GetId(), 0);
        printed_.SetTitle(QStringLiteral("浦賀"));
        // The lambda holds `this` and reads pictures_ at each call, so pictures added after SetUp
        // are seen too.
        PrintFrameTemplate::SetPictures([this](QemMgr&) {
            std::vector<PrintTemplatePicture*> out;
            for (auto& p : pictures_) out.push_back(p.get());
            return out;
        });
    }
    void TearDown() override
    {
        // The callback is process-wide and points into this fixture; left installed, it would be
        // called by later tests after the fixture is gone.
        PrintFrameTemplate::SetPictures(nullptr);
        ProjectTest::TearDown();
    }
    FakePicture* Add(const char* title, int type = PrintTemplatePicture::kMapView)
    {
        pictures_.push_back(std::make_unique<FakePicture>(title, type));
        // The pointer stays good while more pictures are added: a growing vector moves the
        // unique_ptrs, not the pictures they own.
        return pictures_.back().get();
    }
    QemMgr templ_{1};
    QemMgr printed_{1};
    QemLayer* sheet_ = nullptr;
    std::vector<std::unique_ptr<FakePicture>> pictures_;
};

}  // namespace

TEST_F(PrepareTest, TextsSeeThisRecordsKeyListsAndOnlyTextFieldsChange)
{
    QemDb record;
    AddText(record, "@KeyList@港");
    // Nothing follows the prefix, so this field names no key and must be skipped.
    AddText(record, "@KeyList@");
    record.SetRecordCount(1);
    // Values go into record 0, the place Prepare reads and LoadRecordDb fills.
    record.SetValueText(0, 0, QStringLiteral("久里浜"));
    record.SetValueText(1, 0, QStringLiteral("nothing"));
    ZuRotRect view;
    view.Set(0, 0, 500, 400);
    ASSERT_EQ(PrintFrameTemplate::Prepare(&templ_, &printed_, 25000, view, &record, nullptr), 1);
    QemDb* points = sheet_->GetElmDb(4);
    // The last part proves the order of steps: 港 gets its value from this record's key list, so
    // the list must reach the printed project before the texts are expanded.
    EXPECT_EQ(points->GetValueText(0, 1, 0), u"浦賀 1:25,000 [久里浜]");
    EXPECT_EQ(points->GetValueText(0, 2, 0), u"plain text");
    EXPECT_EQ(points->GetValueInt(1, 1), 42);
    EXPECT_EQ(printed_.GetKeyPair(QStringLiteral("港")), u"久里浜");
    EXPECT_EQ(PrintFrameTemplate::Prepare(nullptr, &printed_, 1, view, nullptr, nullptr), 0);
}

TEST_F(PrepareTest, MapViewsAndRecordPictures)
{
    FakePicture* twice = Add("map @VIEWAREA@2");
    // A factor below 1 is raised to 1, so the scale expected below is the print's own 25000, not
    // 12500.
    FakePicture* half = Add("map @VIEWAREA@0.5");
    FakePicture* ex = Add("@VIEWAREAEX@Src@2@");
    // Has no factor or closing @ after the name, so it must stay untouched, like the map view
    // without a marker.
    FakePicture* cut = Add("@VIEWAREAEX@Src@");
    FakePicture* other = Add("plain map");
    // Type 1 is not a map view; this picture is reached through its title, which equals the
    // record's field name.
    FakePicture* photo = Add("Photo", 1);
    QemDb record;
    AddText(record, "Photo");
    record.SetRecordCount(1);
    record.SetValueText(0, 0, QStringLiteral("harbour.png"));
    ZuRotRect view;
    view.Set(10, 20, 500, 400);
    view.angle = 0.25;
    ASSERT_EQ(PrintFrameTemplate::Prepare(&templ_, &printed_, 25000, view, &record, nullptr), 1);
    EXPECT_EQ(twice->mode, 1);
    EXPECT_DOUBLE_EQ(twice->scale, 50000);
    EXPECT_EQ(twice->source, u"浦賀");
    EXPECT_DOUBLE_EQ(half->scale, 25000);
    EXPECT_EQ(ex->mode, 3);
    EXPECT_EQ(ex->source, u"Src");
    // The view's 500 by 400 times the factor 2, with the angle carried over unchanged.
    EXPECT_DOUBLE_EQ(ex->rect.width, 1000);
    EXPECT_DOUBLE_EQ(ex->rect.height, 800);
    EXPECT_DOUBLE_EQ(ex->rect.angle, 0.25);
    EXPECT_EQ(cut->mode, 0);
    EXPECT_EQ(other->mode, 0);
    // Only the end of the path is compared, because the folder in front depends on how the name
    // was located.
    EXPECT_TRUE(photo->loaded.endsWith(QStringLiteral("harbour.png"))) << photo->loaded.toStdString();
}

TEST_F(PrepareTest, LoadersRefuseWhatDoesNotFit)
{
    QTemporaryDir dir;
    const QString paper = dir.filePath(QStringLiteral("frame.qem"));
    int code = 0;
    ASSERT_TRUE(templ_.Save(paper, nullptr, 0, &code, nullptr));
    // No file is written under this name; the loaders use only its folder, to find names beside
    // it.
    const QString printedPath = dir.filePath(QStringLiteral("chart.qem"));
    EXPECT_NE(PrintFrameTemplate::LoadProject(QStringLiteral("frame.qem"), printedPath), nullptr);
    // A template whose current layer has a plane frame is no template.
    const QString plane = dir.filePath(QStringLiteral("plane.qem"));
    // The printed project serves as the wrong kind of template here: its file exists and its
    // current layer has a plane frame, so the refusal tested is not that of a missing file.
    ASSERT_TRUE(printed_.Save(plane, nullptr, 0, &code, nullptr));
    EXPECT_EQ(PrintFrameTemplate::LoadProject(QStringLiteral("plane.qem"), printedPath), nullptr);
    EXPECT_EQ(PrintFrameTemplate::LoadProject(QStringLiteral("missing.qem"), printedPath), nullptr);

    QemDb db;
    AddText(db, "NAME");
    db.SetRecordCount(2);
    // Record 2 is the last one, so loading it also tests the upper bound of the range.
    db.SetValueText(0, 2, QStringLiteral("second"));
    const QString dbPath = dir.filePath(QStringLiteral("sheets.qdb"));
    ASSERT_TRUE(db.Save(dbPath, nullptr, 0, &code, nullptr));
    std::unique_ptr<QemDb> two =
        PrintFrameTemplate::LoadRecordDb(QStringLiteral("sheets.qdb"), 2, paper, printedPath);
    ASSERT_NE(two, nullptr);
    // Read from record 0, which shows that the chosen record was copied there.
    EXPECT_EQ(two->GetValueText(0, 0, 0), u"second");
    // Record 0 is within the range and is copied onto itself; 3 is one past the two records and
    // gives null.
    EXPECT_NE(PrintFrameTemplate::LoadRecordDb(QStringLiteral("sheets.qdb"), 0, paper, printedPath), nullptr);
    EXPECT_EQ(PrintFrameTemplate::LoadRecordDb(QStringLiteral("sheets.qdb"), 3, paper, printedPath), nullptr);
}
