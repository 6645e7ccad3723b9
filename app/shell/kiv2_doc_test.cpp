/*
 * Checks the document class against a real view and chart: opening and attaching, the stored
 * position, flag marks, what the painter receives, the chart's looks, and commands run by id. The
 * fixtures build on each other: one attaches a chart, the next adds a folder of depth sets and
 * catches messages, and the last empties the tool stack. A test normally calls Attach(), which
 * moves the project into the document, and then reaches the chart through a plain pointer.
 * Settings, the tool stack and the night look live outside the document, so tests write them first
 * or put them back at the end.
 */
#include "app/shell/kiv2_doc.h"

#include <QtCore/QDir>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include <cstring>

#include "app/shell/index_map_dlg.h"
#include "platform/ui/testing/url_catcher.h"

#include "app/shell/kiv2_view.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/shell_bars.h"
#include "app/shell/testing/view_fixture.h"
#include "app/shell/system_env_mgr.h"
#include "engine/project/qem_folder.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "platform/ui/command_ui.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_track.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

// The settings section in which the document keeps View, CX and CY; some tests below spell it out
// instead.
const QString kKivApp = QStringLiteral("KivApp");

// Holds the document under test, while the view and the project come from the base fixture. Until
// Attach() runs the document has neither, which several tests use to check the answers of an empty
// document.
class DocTest : public ViewTest {
protected:
    // A degree chart around Tokyo Bay, attached to a document with a view.
    void Attach()
    {
        // The centre of this rectangle is (139.5 + 140.0) / 2 = 139.75 and (35.0 + 35.5) / 2 =
        // 35.25, the position a fitted view must show in the attach test.
        AddDegreeLayer(139.5, 35.0, 140.0, 35.5);
        project_->SetTitle(QStringLiteral("海図"));
        view_ = std::make_unique<CKiv2View>();
        view_->resize(300, 200);
        view_->SetDocument(&doc_real_);
        doc_real_.SetView(view_.get());
        // Opening under this name puts the view into its attaching state, which lasts until
        // AttachProject() delivers the chart. A failed ASSERT here leaves only Attach(), not the
        // test that called it.
        ASSERT_TRUE(doc_real_.OnOpenDocument(QStringLiteral("@attach-kiv")));
        EXPECT_TRUE(view_->IsAttaching());
        // Taken before the move, because project_ is null afterwards.
        chart_ = project_.get();
        doc_real_.AttachProject(std::move(project_));
    }
    void TearDown() override
    {
        // view_ is a member of the base fixture, so left to the destructors it would outlive
        // doc_real_. It therefore lets go of the document and is destroyed here, while the
        // document still exists.
        if (view_) view_->SetDocument(nullptr);
        view_.reset();
        ViewTest::TearDown();
    }

    CKiv2Doc doc_real_;
    // Does not own the chart: after Attach() the document does. Null before that, so helpers that
    // use it need an attached chart.
    QemMgr* chart_ = nullptr;
};

TEST_F(DocTest, OpensOnlyTheAttachNameAndCapsTheTitle)
{
    // A refused name leaves the document without a project.
    EXPECT_FALSE(doc_real_.OnOpenDocument(sandbox_.Root() + QStringLiteral("x.kiv")));
    EXPECT_EQ(doc_real_.GetQemMgr(), nullptr);
    // 200 characters go in and the first 128 stay.
    doc_real_.SetDocTitle(QString(200, u'海'));
    EXPECT_EQ(doc_real_.GetDocTitle(), QString(128, u'海'));
    doc_real_.SetDocPathName(QString(), false);
    EXPECT_TRUE(doc_real_.GetDocPathName().isEmpty());
    // The route file of the data folder unless the settings name one.
    ASSERT_TRUE(doc_real_.OnNewDocument());
    EXPECT_TRUE(doc_real_.GetRoutePath().endsWith(QStringLiteral("/userroute.rxml")));
    // Closing without a view stores no position.
    doc_real_.OnCloseDocument();
    // -1 is the default passed to GetInt(), so getting it back shows that the key was not written.
    EXPECT_EQ(ZuProfile::GetInt(kKivApp, QStringLiteral("View"), -1), -1);
}

TEST_F(DocTest, AttachFitsTheChartAndTakesOnlyAStoredPositionOverJapan)
{
    // The second case is out of range only in longitude and the third only in latitude, so each
    // axis is tested alone. A refused position leaves the fitted centre, 139.75 / 35.25.
    struct Case {
        double cx, cy;
        bool taken;
    } cases[] = {{139.8, 35.3, true}, {99.0, 35.3, false}, {139.8, 56.0, false}};
    for (const Case& c : cases) {
        ZuProfile::WriteInt(kKivApp, QStringLiteral("View"), 1);
        ZuProfile::WriteDouble(kKivApp, QStringLiteral("CX"), c.cx);
        ZuProfile::WriteDouble(kKivApp, QStringLiteral("CY"), c.cy);
        // Attach() has moved the previous round's project into the document, so each round needs a
        // new one, and the base fixture's doc_ has to point at it as well.
        project_ = std::make_unique<QemMgr>(1);
        doc_.project = project_.get();
        Attach();
        ASSERT_TRUE(doc_real_.IsReady());
        EXPECT_FALSE(view_->IsAttaching());
        EXPECT_EQ(doc_real_.GetDocTitle(), QStringLiteral("海図"));
        EXPECT_FALSE(chart_->IsModified());
        ViewPos pos;
        view_->GetViewPos(pos);
        if (c.taken) {
            EXPECT_NEAR(pos.cx, c.cx, 1e-9);
            EXPECT_NEAR(pos.cy, c.cy, 1e-9);
        } else {
            EXPECT_NEAR(pos.cx, 139.75, 1e-6);
            EXPECT_NEAR(pos.cy, 35.25, 1e-6);
        }
    }
    // The same project again keeps the view where it is.
    ViewPos before;
    view_->GetViewPos(before);
    // The document already owns chart_, so this makes a second owner of the same object. The call
    // works only if the document recognises the pointer and neither deletes the chart nor fits the
    // view again.
    doc_real_.AttachProject(std::unique_ptr<QemMgr>(chart_));
    EXPECT_EQ(doc_real_.GetQemMgr(), chart_);
    ViewPos after;
    view_->GetViewPos(after);
    EXPECT_DOUBLE_EQ(after.cx, before.cx);
    // Closing stores the view's position for the next start.
    doc_real_.OnCloseDocument();
    EXPECT_EQ(ZuProfile::GetInt(kKivApp, QStringLiteral("View"), 0), 1);
    // The last round wrote 139.8 here, and its position was refused. Finding the view's own
    // centre, about 139.75, shows that closing has overwritten it.
    EXPECT_DOUBLE_EQ(ZuProfile::GetDouble(kKivApp, QStringLiteral("CX"), 0), after.cx);
    // A null project empties the document.
    doc_real_.AttachProject(nullptr);
    // The document drops the chart here, so chart_ must not be used from this point on.
    EXPECT_FALSE(doc_real_.IsReady());
    EXPECT_TRUE(doc_real_.GetDocTitle().isEmpty());
}

TEST_F(DocTest, FlagMarkChangesRepaintAKeptChart)
{
    Attach();
    // With this set the view keeps the painted chart as an image, which is what HasCachedImage()
    // reports. The marks are part of that image, so a change of marks has to discard it.
    chart_->GetDispMode()->GetParams()->IndirectDraw = 1;
    view_->SetAttaching(false);
    view_->OnPaint(QRect(0, 0, 300, 200));
    ASSERT_TRUE(view_->HasCachedImage());
    doc_real_.AddFlagMark(_FPOINT(139.8, 35.3), 0);
    EXPECT_FALSE(view_->HasCachedImage()) << "the new mark is painted with the chart";
    view_->OnPaint(QRect(0, 0, 300, 200));
    ASSERT_TRUE(view_->HasCachedImage());
    doc_real_.ClearFlagMarks();
    EXPECT_FALSE(view_->HasCachedImage()) << "and so is its going";
    // Builds the image again, so that the second clear, on an already empty list, has something it
    // could wrongly discard.
    view_->OnPaint(QRect(0, 0, 300, 200));
    doc_real_.ClearFlagMarks();
    EXPECT_TRUE(view_->HasCachedImage()) << "no marks: nothing to repaint";
}

TEST_F(DocTest, PainterTakesTheDocumentsStateAndFlagMarks)
{
    Attach();
    doc_real_.SetNightMode(1);
    doc_real_.BearingLines().push_back(BearingLine{1, 2, 3, 4});
    // The painter receives the address of this vector, not a copy, so the document has to outlive
    // the painter's use of it. The bearing lines, in contrast, sit in a container of the painter's
    // own.
    doc_real_.CheckPoints().push_back(_FPOINT(139.7, 35.2));
    doc_real_.SetFlagMark(_FPOINT(139.7, 35.2), 0);
    doc_real_.AddFlagMark(_FPOINT(139.8, 35.3), 1);
    Kiv2QemPaint painter;
    doc_real_.SetupPainter(painter);
    doc_real_.DrawFlagMarks(painter);
    EXPECT_EQ(painter.NightMode, 1);
    ASSERT_EQ(painter.BearingLines.size(), 1u);
    EXPECT_EQ(painter.BearingLines[0].x2, 3);
    // Plan mode: the route check's markers, no ship.
    EXPECT_EQ(painter.MarkerPoints, &doc_real_.CheckPoints());
    EXPECT_EQ(painter.ShipValid, 0);
    ASSERT_EQ(painter.GetFlagMarks().size(), 2u);
    EXPECT_EQ(painter.GetFlagMarks()[1].kind, 1);
    // SetFlagMark() replaces the whole list where AddFlagMark() appends to it: two marks before
    // this call, one after.
    doc_real_.SetFlagMark(_FPOINT(139.9, 35.4), 0);
    EXPECT_EQ(doc_real_.GetFlagMarks().size(), 1u);
    doc_real_.ClearFlagMarks();
    EXPECT_TRUE(doc_real_.GetFlagMarks().empty());
}

}  // namespace

namespace {

TEST(DocLooksTableTest, LevelsDepthSetsAndSizesByTable)
{
    // Asking for -1 steps to the next level and wraps, so 3 gives 1 and 1 gives 2. Levels 1 to 3
    // are taken as asked; 0 or 5 keeps the current level, and a current level of 0 becomes 1.
    struct Level {
        int current, asked, expected;
    } levels[] = {{3, -1, 1}, {1, -1, 2}, {2, 0, 2}, {2, 3, 3}, {1, 5, 1}, {0, 0, 1}};
    for (const Level& c : levels) EXPECT_EQ(CKiv2Doc::NextInfoLevel(c.current, c.asked), c.expected);
    // Relief overrides the code: code 0 gives Safe_2m, but All once relief is on. Night only adds
    // the suffix -nt to whichever name was chosen, so code 1 with both gives All-nt.
    struct Depth {
        int code;
        bool relief, night;
        const char* name;
    } depths[] = {{0, false, false, "Safe_2m"}, {1, false, true, "Safe_5m-nt"}, {2, false, false, "Safe_10m"},
                  {7, false, false, "All"},     {0, true, false, "All"},        {1, true, true, "All-nt"}};
    for (const Depth& c : depths)
        EXPECT_EQ(CKiv2Doc::DepthSetName(c.code, c.relief, c.night), QLatin1String(c.name)) << c.code;
    // The class number is not an order of size. Class 7 has a label size of 8, below the 18 of
    // class 3, yet its third height of 7.5 equals that of class 4 in the database test below.
    EXPECT_EQ(CKiv2Doc::LabelPointSize(7), 8);
    EXPECT_EQ(CKiv2Doc::LabelPointSize(3), 18);
    EXPECT_DOUBLE_EQ(CKiv2Doc::FontSizeHeight(7, 3), 7.5);
    EXPECT_DOUBLE_EQ(CKiv2Doc::FontSizeHeight(0, 1), 2.5);
    EXPECT_EQ(CKiv2Doc::LevelLabel(2), QStringLiteral("[情報2]"));
}

// Gives the document a folder of its own for depth sets, so a test decides which looks can be
// loaded by the files it writes. Messages are collected in messages_ instead of being shown.
class DocLooksTest : public DocTest {
protected:
    void SetUp() override
    {
        // The base comes first because the folder is made inside its sandbox.
        DocTest::SetUp();
        folder_ = sandbox_.Root() + QStringLiteral("charts/");
        QDir().mkpath(folder_);
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), folder_);
        doc_real_.SetMessageBox([this](const QString& text, unsigned) { messages_ << text; });
    }
    void WriteParams(const QString& name)
    {
        // The first letter of the name picks the title: TCurrent is saved as 潮流, Safe_5m as 水深.
        // The name is also stored inside under the key "file", which is how DepthFile() can tell
        // later which set the chart has loaded.
        RenderParams params;
        params.SetTitle(name.startsWith(u'T') ? QStringLiteral("潮流") : QStringLiteral("水深"));
        params.SetKeyPair(QStringLiteral("file"), name);
        int code = 0;
        ASSERT_TRUE(params.Save(folder_ + name + QStringLiteral(".kvd"), nullptr, 0, &code, nullptr));
    }
    // Works on chart_, so call it after Attach(). The id list is rebuilt because the layer joins a
    // chart that is already attached.
    QemLayer* AddLayer(const QString& title)
    {
        auto* layer = new QemLayer;
        layer->SetTitle(title);
        chart_->AddLayer(layer);
        chart_->RebuildLayerIdList();
        return layer;
    }
    // Empty when the chart has no depth set, so a failed load shows as a mismatch and not as a
    // crash.
    QString DepthFile() const
    {
        RenderParams* p = chart_->FindRenderParamsByTitle(QStringLiteral("水深"));
        return p ? p->GetKeyPair(QStringLiteral("file")) : QString();
    }

    QString folder_;
    QStringList messages_;
};

TEST_F(DocLooksTest, LevelAndNightLookChangeTogetherOrNotAtAll)
{
    Attach();
    QemLayer* lights = AddLayer(QStringLiteral("沿岸灯台"));
    // No depth set yet: nothing changes.
    EXPECT_EQ(doc_real_.ApplyInfoLevel(2, {}), -3);
    // The refused call must leave the level alone: the depth set has to be found before any state
    // changes.
    EXPECT_EQ(doc_real_.GetInfoLevel(), 1);
    WriteParams(QStringLiteral("Safe_5m"));
    WriteParams(QStringLiteral("TCurrent"));
    EXPECT_EQ(doc_real_.ApplyInfoLevel(2, {}), 1);
    EXPECT_EQ(doc_real_.GetInfoLevel(), 2);
    EXPECT_EQ(DepthFile(), QStringLiteral("Safe_5m"));
    EXPECT_EQ(chart_->GetSysEnv()->CreditText, QStringLiteral("[情報2]"));
    EXPECT_EQ(chart_->GetSysEnv()->CreditColor, CKiv2Doc::kDayCredit);
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("KivApp"), QStringLiteral("Slot"), 0), 2);
    // Night without its depth set: the day look stays.
    doc_real_.OnNightMode({});
    // Only the day set Safe_5m exists so far, and night asks for Safe_5m-nt. The flag has to stay
    // 0, or the document would report night over a day chart.
    EXPECT_EQ(doc_real_.GetNightMode(), 0);
    WriteParams(QStringLiteral("Safe_5m-nt"));
    doc_real_.OnNightMode({});
    EXPECT_EQ(doc_real_.GetNightMode(), 1);
    EXPECT_EQ(DepthFile(), QStringLiteral("Safe_5m-nt"));
    EXPECT_EQ(lights->GetLayerDisp(4, 1)->FontColor, CKiv2Doc::kNightLightLabel);
    EXPECT_EQ(chart_->GetSysEnv()->CreditText, QStringLiteral("[情報2]"));
    EXPECT_EQ(chart_->GetKeyPairInt(QStringLiteral("NightMode"), -1), 1);
    // The look is set by a free function and belongs to the whole process, not to the document, so
    // the day look is put back for the tests that follow.
    SetVisualManagerForNight(0);
}

TEST(NightLookTest, ADisabledMenuItemIsDimmerThanAnEnabledOne)
{
    // The brightest pixel of each item's text as the menu paints it.
    SetVisualManagerForNight(1);
    QMenu menu;
    menu.addAction(QStringLiteral("海図"));
    menu.addAction(QStringLiteral("海底地形"))->setEnabled(false);
    // Style and size have to be settled before the grab, since the item rectangles read below come
    // from that layout.
    menu.ensurePolished();
    menu.adjustSize();
    const QImage picture = menu.grab().toImage();
    auto brightest = [&](QAction* action) {
        // Clipping to the picture keeps pixel() inside the image; an item wholly outside it would
        // yield 0.
        const QRect r = menu.actionGeometry(action) & picture.rect();
        int best = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, qGray(picture.pixel(x, y)));
        return best;
    };
    const int enabled = brightest(menu.actions()[0]), disabled = brightest(menu.actions()[1]);
    EXPECT_LT(disabled, enabled) << "a disabled item outshines the enabled one";
    // An absolute limit on the grey scale of 0 to 255, so a disabled item must be dim in itself
    // and not merely dimmer than a very bright neighbour.
    EXPECT_LT(disabled, 140);
    SetVisualManagerForNight(0);
}

TEST_F(DocLooksTest, NightModeRecoloursTheBars)
{
    Attach();
    // One set for each direction of the switch: Safe_5m-nt on the way into night and Safe_5m on
    // the way back.
    WriteParams(QStringLiteral("Safe_5m"));
    WriteParams(QStringLiteral("Safe_5m-nt"));
    CToolDialogBar1 gps;
    gps.SetSources(std::make_unique<FakeGpsSources>(std::make_shared<FakeGpsLog>()));
    gps.SetTargets({nullptr, &doc_real_, nullptr, nullptr});
    gps.OnCreate();
    doc_real_.SetGpsBar(&gps);
    CToolDialogBar1::CButtonSTKiv* button = gps.Button(2301);
    ASSERT_NE(button, nullptr);
    doc_real_.OnNightMode({});
    ASSERT_EQ(doc_real_.GetNightMode(), 1);
    EXPECT_EQ(button->GetColor(CButtonST::kBkOut), CToolDialogBar1::BarFaceColour(1));
    doc_real_.OnNightMode({});
    EXPECT_EQ(button->GetColor(CButtonST::kBkOut), CToolDialogBar1::BarFaceColour(0));
    // The bar is local to this test and is destroyed before the document, so the document must
    // give up its pointer first.
    doc_real_.SetGpsBar(nullptr);
    SetVisualManagerForNight(0);
}

TEST_F(DocLooksTest, SeabedReliefIsRefusedAtNightBeforeAnythingChanges)
{
    Attach();
    QemLayer* relief = AddLayer(QStringLiteral("海底地形"));
    QemLayer* small = AddLayer(QStringLiteral("海底地形小縮尺版"));
    // Both relief layers start hidden, so their being visible later can only come from the
    // command.
    relief->SetVisible(0);
    small->SetVisible(0);
    WriteParams(QStringLiteral("Safe_5m"));
    WriteParams(QStringLiteral("All"));
    // With the night variant on disk the refusal below cannot be blamed on a missing file: night
    // itself is the reason.
    WriteParams(QStringLiteral("All-nt"));
    // Sets the state directly, without the loading of a depth set that OnNightMode() involves.
    doc_real_.SetNightMode(1);
    EXPECT_EQ(doc_real_.OnSeabedRelief({}), -3);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("夜間モードでは表示できません")});
    EXPECT_FALSE(relief->IsVisible());
    doc_real_.SetNightMode(0);
    // Drops the refusal text, so that the count of one below covers the copying notice alone.
    messages_.clear();
    EXPECT_EQ(doc_real_.OnSeabedRelief({}), 1);
    EXPECT_TRUE(relief->IsVisible());
    EXPECT_TRUE(small->IsVisible());
    EXPECT_EQ(DepthFile(), QStringLiteral("All"));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].endsWith(QStringLiteral("このデータの複製を禁止します\r\n")));
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("KivApp"), QStringLiteral("STP"), 0), 1);
    // Night hides the relief first.
    WriteParams(QStringLiteral("Safe_5m-nt"));
    doc_real_.OnNightMode({});
    EXPECT_EQ(doc_real_.GetNightMode(), 1);
    EXPECT_FALSE(relief->IsVisible());
    EXPECT_FALSE(small->IsVisible());
    // Relief is hidden before the set is chosen, so the name is Safe_5m-nt. Chosen earlier, it
    // would have been All-nt, which also exists here.
    EXPECT_EQ(DepthFile(), QStringLiteral("Safe_5m-nt"));
    SetVisualManagerForNight(0);
}

TEST_F(DocLooksTest, FontSizeSetsEveryLayersLabelHeight)
{
    Attach();
    QemLayer* names = AddLayer(QStringLiteral("地名"));
    doc_real_.ApplyFontSize(7);
    const int dpi = SystemEnvMgr::GetLogPixels();
    // A negative lfHeight asks for a character height, not a cell height. The integer division
    // cuts off: at 96 dpi sizes 8 and 21 give -8 and -21, at 144 dpi -12 and -31.
    EXPECT_EQ(names->GetLayerDisp(4, 1)->Font.lfHeight, -(8 * dpi / 96));
    doc_real_.ApplyFontSize(4);
    EXPECT_EQ(names->GetLayerDisp(4, 1)->Font.lfHeight, -(21 * dpi / 96));
}

TEST_F(DocLooksTest, FontSizeSetsTheSizeDatabasesRecords)
{
    Attach();
    auto* sizes = new QemDb;
    sizes->SetTitle(QStringLiteral("フォントサイズ"));
    sizes->AddField(kFieldInteger, 0, 0);
    sizes->AddField(kFieldTextSize, 0, 0);
    sizes->AppendRecords(5, -1);
    DbTextSizeRecord set;
    set.tag = 40;
    // A value the command has no reason to touch. height() checks it on each read, so a write that
    // replaced the whole record would show.
    set.W = 1.5;
    for (int32_t r : {1, 2, 3, 4}) ASSERT_TRUE(sizes->SetValue(1, r, &set, 0, int32_t(sizeof(set))));
    doc_real_.GetQemMgr()->GetDbFolder()->Add(sizes);
    // The heights in the table hold for 96 dpi and grow with the resolution: 2.5 becomes 3.75 at
    // 144 dpi.
    const double k = SystemEnvMgr::GetLogPixels() / 96.0;
    auto height = [&](int32_t record) {
        DbTextSizeRecord got;
        const void* value = sizes->GetValuePtr(1, record);
        // -1 marks a missing value, distinct from the 0 expected of a record that was left alone.
        if (!value) return -1.0;
        // The database hands out an untyped pointer, so the bytes are copied into a proper record
        // before a member is read.
        std::memcpy(&got, value, sizeof(got));
        EXPECT_EQ(got.W, 1.5);  // only the size member changes
        return got.H;
    };
    // From class 0 to 3 each step adds 1.0 to all three heights. Class 4 breaks the pattern with
    // 6.0, 7.0 and 7.5, and class 7 shares its row.
    const struct {
        int sizeClass;
        double h1, h2, h3;
    } cases[] = {{0, 2.5, 3.0, 3.5}, {1, 3.5, 4.0, 4.5}, {2, 4.5, 5.0, 5.5},
                 {3, 5.5, 6.0, 6.5}, {4, 6.0, 7.0, 7.5}, {7, 6.0, 7.0, 7.5}};
    for (const auto& c : cases) {
        doc_real_.ApplyFontSize(c.sizeClass);
        EXPECT_DOUBLE_EQ(height(1), c.h1 * k) << c.sizeClass;
        EXPECT_DOUBLE_EQ(height(2), c.h2 * k) << c.sizeClass;
        EXPECT_DOUBLE_EQ(height(3), c.h3 * k) << c.sizeClass;
        // Records past the third keep their size.
        EXPECT_EQ(height(4), 0) << c.sizeClass;
    }
}

}  // namespace

namespace {

// A tool with nothing but the base behaviour, which can be made busy from the start so that it
// refuses to give way to another.
class CountingTool : public ZuTrack {
public:
    explicit CountingTool(bool busy = false) { SetBusy(busy); }
};

// The tool stack is static and outlasts a test, so whatever a test leaves on it is removed here,
// before the base fixture destroys the view and the document.
class DocCommandTest : public DocLooksTest {
protected:
    void TearDown() override
    {
        while (ZuTrack::GetActive()) ZuTrack::PopActive();
        ZuTrack::FlushDeleted();
        DocLooksTest::TearDown();
    }
};

TEST_F(DocCommandTest, ToolCommandsNeedAChartAViewAndTheToolsClass)
{
    ZuTrack::RegisterClass(QStringLiteral("QemTrackZoom"), [] { return std::make_unique<CountingTool>(); });
    // Before the attach nothing starts.
    EXPECT_EQ(doc_real_.RunCommand(42102, {}), -2);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    Attach();
    // A tool class that has not joined the program.
    EXPECT_EQ(doc_real_.RunCommand(42442, {}), -2);
    // 4 is the answer for a tool that has started. -2 means that the chart or the tool class is
    // absent, and 0 further down that a busy tool would not give way.
    EXPECT_EQ(doc_real_.RunCommand(42103, {QStringLiteral("x")}), 4);
    ZuTrack* active = ZuTrack::GetActive();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetParam(), 1);
    EXPECT_EQ(active->GetArgs(), QStringList{QStringLiteral("x")});
    // A busy tool keeps the stack.
    ZuTrack::PopActive();
    std::unique_ptr<ZuTrack> busy = std::make_unique<CountingTool>(true);
    ASSERT_TRUE(ZuTrack::Push(busy));
    // Kept for comparison: after the refused command the very same tool has to be on top.
    ZuTrack* top = ZuTrack::GetActive();
    EXPECT_EQ(doc_real_.RunCommand(42104, {}), 0);
    EXPECT_EQ(ZuTrack::GetActive(), top);
    // Ids without a handler do nothing.
    for (UINT id : {42112u, 42135u, 42508u, 42600u}) EXPECT_EQ(doc_real_.RunCommand(id, {}), 0) << id;
}

TEST_F(DocCommandTest, PointQueryTogglesAndLooksRunByIdWithTheirMenuStates)
{
    ZuTrack::RegisterClass(QStringLiteral("QemTrackAttr"), [] { return std::make_unique<CountingTool>(); });
    Attach();
    EXPECT_EQ(doc_real_.RunCommand(42441, {}), 4);
    EXPECT_NE(ZuTrack::GetActive(), nullptr);
    // The same command again ends its own tool instead of starting a second one, and answers 1
    // instead of 4.
    EXPECT_EQ(doc_real_.RunCommand(42441, {}), 1);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);

    WriteParams(QStringLiteral("Safe_5m"));
    WriteParams(QStringLiteral("Safe_5m-nt"));
    // Starts at the highest level, so that the stepping command has to wrap round to 1; 42412 then
    // asks for level 2 directly.
    doc_real_.SetInfoLevel(3);
    EXPECT_EQ(doc_real_.RunCommand(42410, {}), 1);  // F10 at level 3
    EXPECT_EQ(doc_real_.GetInfoLevel(), 1);
    EXPECT_EQ(doc_real_.RunCommand(42412, {}), 1);
    EXPECT_EQ(doc_real_.GetInfoLevel(), 2);
    EXPECT_EQ(doc_real_.RunCommand(42415, {}), 1);  // F11
    EXPECT_EQ(doc_real_.GetNightMode(), 1);
    // The commands above have left level 2 and night on, so 42412 and 42415 are checked and 42411
    // is not. 42414 cannot be used in this state.
    struct Case {
        UINT id;
        bool enabled, checked;
    } cases[] = {{42412, true, true}, {42411, true, false}, {42415, true, true}, {42414, false, false}};
    for (const Case& c : cases) {
        QMenu menu;
        QAction* a = menu.addAction(QStringLiteral("x"));
        a->setCheckable(true);
        SetCommandId(a, c.id);
        CCmdUI ui;
        ui.id = c.id;
        ui.menu = &menu;
        // Index 0 of 1 points the update at the menu's single item, as if a menu were being
        // walked.
        ui.index = 0;
        ui.indexMax = 1;
        EXPECT_TRUE(doc_real_.Commands().RunUpdate(ui)) << c.id;
        EXPECT_EQ(a->isEnabled(), c.enabled) << c.id;
        EXPECT_EQ(a->isChecked(), c.checked) << c.id;
    }
    // The marks of the checks and the range circle go at once.
    doc_real_.BearingLines().push_back(BearingLine{});
    doc_real_.HazardPoints().push_back(_FPOINT());
    EXPECT_EQ(doc_real_.RunCommand(42448, {}), 1);
    EXPECT_TRUE(doc_real_.BearingLines().empty());
    EXPECT_TRUE(doc_real_.HazardPoints().empty());
    SetVisualManagerForNight(0);
}

}  // namespace

namespace {

using DocHelpTest = DocCommandTest;

TEST_F(DocHelpTest, HelpDocumentsFallBackToTheirPdfHtmlOrText)
{
    // Takes over the opening of file addresses, so no outside program starts and the requests can
    // be examined.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    EXPECT_EQ(doc_real_.RunCommand(42491, {}), -1);
    EXPECT_TRUE(catcher.opened.isEmpty());
    const QString folder = sandbox_.Program();
    // Empty files are enough, since only their presence decides. One document exists as both text
    // and HTML to test which is preferred.
    for (const char* name : {"Kiv21.pdf", "用語解説.txt", "用語解説.html", "解説.chm"}) {
        QFile file(folder + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(doc_real_.RunCommand(42491, {}), 1);
    EXPECT_EQ(doc_real_.RunCommand(42492, {}), 1);
    EXPECT_EQ(doc_real_.RunCommand(42493, {}), 1);
    // Done while the catcher still exists, because the desktop services keep only a pointer to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 3);
    EXPECT_TRUE(catcher.opened[0].toLocalFile().endsWith(QStringLiteral("/Kiv21.pdf")));
    // HTML comes before text.
    EXPECT_TRUE(catcher.opened[1].toLocalFile().endsWith(QString::fromUtf8("/用語解説.html")));
    EXPECT_TRUE(catcher.opened[2].toLocalFile().endsWith(QString::fromUtf8("/解説.chm")));
}

TEST_F(DocHelpTest, CautionNoticesAreShownInKeyOrderOrNotAtAll)
{
    Attach();
    std::vector<QString> shown;
    doc_real_.SetMessageBox([&](const QString& text, unsigned) { shown.push_back(text); });
    // No notice in the chart still counts as success, but no empty box may appear.
    EXPECT_EQ(doc_real_.RunCommand(42494, {}), 1);
    EXPECT_TRUE(shown.empty());
    // Stored as 7 before 3, so the expected order can only come from the numbers and not from
    // insertion. 100 lies beyond the range that is looked up, and the two found are joined into
    // one box.
    chart_->SetKeyPair(QStringLiteral("注意!メッセージ7"), QStringLiteral("second"));
    chart_->SetKeyPair(QStringLiteral("注意!メッセージ3"), QStringLiteral("first"));
    chart_->SetKeyPair(QStringLiteral("注意!メッセージ100"), QStringLiteral("beyond"));
    EXPECT_EQ(doc_real_.RunCommand(42494, {}), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("first\r\nsecond\r\n"));
}

TEST_F(DocHelpTest, PrintEndsTheActiveToolFirst)
{
    EXPECT_EQ(doc_real_.RunCommand(57607, {}), -2);  // no chart
    Attach();
    std::unique_ptr<ZuTrack> tool = std::make_unique<CountingTool>();
    ASSERT_TRUE(ZuTrack::Push(tool));
    // Without the quick print of the printing library: not possible.
    EXPECT_EQ(doc_real_.RunCommand(57607, {}), -2);
    // The tool is gone although printing was impossible: it is ended before the command finds out
    // whether it can print.
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    int printed = 0;
    doc_real_.SetQuickPrint([&](CKiv2Doc&, const QStringList&) { return ++printed, 1; });
    EXPECT_EQ(doc_real_.RunCommand(57607, {}), 1);
    EXPECT_EQ(printed, 1);
}

TEST_F(DocHelpTest, TheIndexMapCentresOnTheChosenPlaceAtMostAt100000)
{
    Attach();
    // Stands in for running the dialog. An answer of 2 means that no place was chosen, which the
    // command reports as 9.
    doc_real_.SetIndexMapRunner([](CIndexMapDlg&) { return 2; });
    EXPECT_EQ(doc_real_.RunCommand(42407, {}), 9);
    _FPOINT picked;
    doc_real_.SetIndexMapRunner([&](CIndexMapDlg& dialog) {
        dialog.SetProject(chart_);
        EXPECT_TRUE(dialog.OnInitDialog());
        // A fixed size keeps the click at (60, 70) inside the view.
        dialog.GetView()->resize(200, 200);
        QTest::mouseClick(dialog.GetView(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
        QCoreApplication::processEvents();
        // Read while the dialog still exists; the view's centre is compared with it after the
        // command.
        picked = dialog.GetPoint();
        return dialog.IsChosen() ? 1 : 2;
    });
    // Starts at 1:2000000, far coarser than the limit, so the command has to bring the scale to
    // 100000 as well as move the centre.
    view_->SetScale(2000000, 0, 0);
    EXPECT_EQ(doc_real_.RunCommand(42407, {}), 1);
    EXPECT_NEAR(view_->GetScale(), 100000, 1);
    ViewPos pos;
    view_->GetViewPos(pos);
    EXPECT_NEAR(pos.cx, picked.x, 1e-6);
    EXPECT_NEAR(pos.cy, picked.y, 1e-6);
}

}  // namespace
