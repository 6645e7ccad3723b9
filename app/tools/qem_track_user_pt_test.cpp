/*
 * Runs the user-mark tool and the tide inquiry tool against FakeSite, which stands in for the
 * application behind MarkToolSite. Clicks are made in view pixels or world coordinates and sent
 * through the tool's Dispatch methods. The tool then searches the real mark store or a station
 * layer and calls back into the site for flags, dialogs and message boxes. FakeSite records these
 * calls and answers the mark dialog through a function that each test sets. Tests check the store,
 * the recorded calls, the status texts, and whether the tool is still active.
 */
#include "app/tools/qem_track_user_pt.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <functional>

#include "app/nav/tide_dlg.h"
#include "app/nav/user_mark_dlg.h"
#include "app/shell/kiv_message_box.h"
#include "app/tools/mark_tool_site.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/qem_track_attr2.h"
#include "app/tools/testing/track_fixture.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

namespace {

// The document's side as the tools see it: real mark stores and their
// search, the flags, dialogs and boxes recorded.
class FakeSite : public MarkToolSite {
public:
    // Registers itself as the global site, so tools reach it through GetMarkToolSite() without
    // being told; the destructor takes it out again.
    FakeSite() : parts(QString()) { SetMarkToolSite(this); }
    ~FakeSite() override { SetMarkToolSite(nullptr); }
    // A copy would register nothing, yet its destructor would clear the global site while the
    // original is still in use.
    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    CUserMarks* UserMarks() override { return &parts.Data().UserMarks(); }
    int FindUserMark(const FRect& rect, UserMark* out) override { return parts.FindUserMark(rect, out); }
    void SetFlagMark(const _FPOINT& point, int kind) override
    {
        flags.push_back(point);
        flagKinds.push_back(kind);
        flagShown = true;
    }
    void ClearFlagMarks() override
    {
        flagShown = false;
        ++clears;
    }
    void RefreshView() override { ++refreshes; }
    RenderParams* MarkSymbols() override { return nullptr; }
    QString TideDataFolder() override { return folder; }
    int RunMarkDialog(CUserMarkDlg& dialog) override
    {
        // Recorded before the answer runs, so the tests see whether the flag stood and what the
        // mark held when the dialog opened, not after the answer edited it.
        flagDuringDialog = flagShown;
        seen.push_back(dialog.mark);
        confirms.push_back(dialog.deleteConfirm);
        // With no answer set the dialog counts as cancelled, which makes cancelling the default.
        return answer ? answer(dialog) : IDCANCEL;
    }
    int RunTideDialog(CTideTableDlg& dialog) override
    {
        tideStations << dialog.stationName;
        tideDates.push_back(dialog.date);
        return IDOK;
    }
    int MessageBox(const QString& text, unsigned) override
    {
        boxes << text;
        return IDOK;
    }
    void ActivateMainWindow() override {}

    NavDocParts parts;
    std::vector<_FPOINT> flags;
    std::vector<int> flagKinds;
    bool flagShown = false;
    bool flagDuringDialog = false;
    int clears = 0;
    int refreshes = 0;
    std::vector<UserMark> seen;
    std::vector<int> confirms;
    std::function<int(CUserMarkDlg&)> answer;
    QString folder;
    QStringList tideStations;
    std::vector<QDateTime> tideDates;
    QStringList boxes;
};

// symbol and oil are nonzero on purpose: the add test can then tell a value carried over from one
// left at its default.
UserMark Mark(const QString& name, double x, double y, int valid = 1)
{
    UserMark m;
    m.valid = valid;
    m.name = name;
    m.symbol = 3;
    m.oil = 1;
    m.x = x;
    m.y = y;
    return m;
}

class UserPointToolTest : public TrackTest {
protected:
    CUserMarks& Marks() { return *site_.UserMarks(); }
    QemTrackUserPt* Start(int mode)
    {
        auto tool = std::make_unique<QemTrackUserPt>();
        QemTrackUserPt* raw = tool.get();
        EXPECT_EQ(ZuTrack::StartTool(std::move(tool), {}, mode), QemTrack::kStartResult);
        return raw;
    }
    // The pointers are compared first, so IsEnded() is asked only of a tool that is still the
    // active one.
    bool Active(QemTrackUserPt* tool) { return ZuTrack::GetActive() == tool && !tool->IsEnded(); }
    void Click(CKiv2View& view, QemTrack* tool, int x, int y)
    {
        // Sends the press alone. Tests that need the release send it themselves, so a pick made
        // here stays pending.
        tool->DispatchLButtonDown(&view, QemTrack::kLButton, World(view, x, y));
    }
    QString LastStatus() { return host_.statuses.empty() ? QString() : host_.statuses.back().text; }

    // A member of the fixture object, so it exists before SetUp() and until after TearDown();
    // tools that are ended there still find a site.
    FakeSite site_;
};

TEST_F(UserPointToolTest, PromptsOfTheModes)
{
    ShownView();
    for (int mode : {1, 2, 3, 4}) {
        QemTrackUserPt* tool = Start(mode);
        EXPECT_EQ(LastStatus(), QemTrackUserPt::PromptOf(mode));
        EXPECT_EQ(tool->GetToolCode(), 11300);
        EXPECT_EQ(tool->AllowsHoverTip(), 0);
        // Removes the tool by hand, as none of the modes ends before a click, and each round must
        // begin without a tool.
        ZuTrack::PopActive();
    }
    EXPECT_TRUE(QemTrackUserPt::PromptOf(2).contains(QStringLiteral("...　キャンセル（右クリック）")));
}

TEST_F(UserPointToolTest, MoveNeedsAMarkNearTheFirstClick)
{
    CKiv2View& view = ShownView();
    Marks().Add(Mark(QStringLiteral("a"), 1000, 1000));
    QemTrackUserPt* tool = Start(QemTrackUserPt::kMove);
    // 20 pixels away: outside the 32-pixel square.
    Click(view, tool, 120, 75);
    EXPECT_EQ(LastStatus(), QemTrackUserPt::kNotFound);
    EXPECT_EQ(host_.statuses.back().colour, 255u);
    EXPECT_EQ(host_.beeps, 1);
    EXPECT_TRUE(Active(tool));
    // 10 pixels away: picked; the box follows the pointer.
    Click(view, tool, 110, 75);
    EXPECT_EQ(tool->picked, 1);
    EXPECT_EQ(tool->markIndex, 0);
    EXPECT_TRUE(tool->IsRubberShown());
    Click(view, tool, 40, 30);
    EXPECT_FALSE(Active(tool));
    const _FPOINT placed = World(view, 40, 30);
    // Compared exactly, since the clicked world point is stored as it is, without the offset of 10
    // pixels between the first click and the mark.
    EXPECT_EQ(Marks().GetAt(0).x, placed.x);
    EXPECT_EQ(Marks().GetAt(0).y, placed.y);
    EXPECT_EQ(Marks().modified, 1);
}

TEST_F(UserPointToolTest, ADragMovesTheMarkAndAStillReleaseWaitsForTheSecondClick)
{
    CKiv2View& view = ShownView();
    Marks().Add(Mark(QStringLiteral("a"), 1000, 1000));
    QemTrackUserPt* tool = Start(QemTrackUserPt::kMove);
    // Pressed on the mark and released where it was: still picked.
    Click(view, tool, 110, 75);
    // One pixel of travel each way, within the 4 allowed, so the release must change neither the
    // pick nor the store.
    tool->DispatchLButtonUp(&view, 0, World(view, 111, 76));
    EXPECT_TRUE(Active(tool));
    EXPECT_EQ(tool->picked, 1);
    EXPECT_EQ(Marks().modified, 0);
    ZuTrack::PopActive();
    // Pressed and dragged: dropped where the button came up, box gone.
    tool = Start(QemTrackUserPt::kMove);
    Click(view, tool, 110, 75);
    tool->DispatchMouseMove(&view, QemTrack::kLButton, World(view, 80, 60));
    // 50 pixels from the press in x and 35 in y, well past the limit. The move sent before it
    // shows the figure, which must be gone after the drop.
    tool->DispatchLButtonUp(&view, 0, World(view, 60, 40));
    EXPECT_FALSE(Active(tool));
    EXPECT_FALSE(tool->IsRubberShown());
    const _FPOINT dropped = World(view, 60, 40);
    EXPECT_EQ(Marks().GetAt(0).x, dropped.x);
    EXPECT_EQ(Marks().GetAt(0).y, dropped.y);
    EXPECT_EQ(Marks().modified, 1);
}

TEST_F(UserPointToolTest, TheNearerOfTwoMarksIsFoundAndDeletedOnesNever)
{
    CKiv2View& view = ShownView();
    Marks().Add(Mark(QStringLiteral("far"), 1100, 1000));
    Marks().Add(Mark(QStringLiteral("near"), 1040, 1000));
    Marks().Add(Mark(QStringLiteral("gone"), 1000, 1000, 0));
    QemTrackUserPt* tool = Start(QemTrackUserPt::kQuery);
    // The record at the click itself has valid 0 and is skipped. Of the other two, 40 units away
    // beats 100, so the answer is index 1 although the farther mark comes first in the store.
    EXPECT_EQ(tool->Search(&view, _FPOINT(1000, 1000)), 1);
    // A mark with valid 2 is not found either, which leaves the farther one at index 0.
    Marks().GetAt(1).valid = 2;
    EXPECT_EQ(tool->Search(&view, _FPOINT(1000, 1000)), 0);
    Marks().GetAt(0).valid = 0;
    EXPECT_EQ(tool->Search(&view, _FPOINT(1000, 1000)), -1);
}

TEST_F(UserPointToolTest, AddStartsEmptyWithTheLastSymbolAtTheClick)
{
    CKiv2View& view = ShownView();
    QemTrackUserPt* tool = Start(QemTrackUserPt::kAdd);
    // The answer types a name into the dialog's mark and accepts; the name must then turn up in
    // the store.
    site_.answer = [](CUserMarkDlg& dialog) {
        dialog.mark.name = QStringLiteral("new");
        return IDOK;
    };
    Click(view, tool, 50, 50);
    const _FPOINT at = World(view, 50, 50);
    // An empty store: an empty record, valid, at the click.
    ASSERT_EQ(site_.seen.size(), 1u);
    EXPECT_EQ(site_.seen[0].valid, 1);
    EXPECT_TRUE(site_.seen[0].name.isEmpty());
    EXPECT_EQ(site_.seen[0].x, at.x);
    EXPECT_TRUE(site_.flagDuringDialog);
    EXPECT_FALSE(site_.flagShown);
    ASSERT_EQ(Marks().GetCount(), 1);
    EXPECT_EQ(Marks().GetAt(0).name, QStringLiteral("new"));
    EXPECT_EQ(Marks().modified, 1);
    EXPECT_FALSE(Active(tool));

    // With marks: the last one's symbol, none of that place's texts or
    // facilities; cancelled, nothing is added.
    Marks().Add(Mark(QStringLiteral("last"), 5, 5, 2));
    Marks().marks.back().memo = QStringLiteral("last memo");
    // Reset because the first add set it; otherwise the cancelled add could not be shown to leave
    // it alone.
    Marks().modified = 0;
    site_.answer = nullptr;
    tool = Start(QemTrackUserPt::kAdd);
    Click(view, tool, 60, 60);
    ASSERT_EQ(site_.seen.size(), 2u);
    EXPECT_TRUE(site_.seen[1].name.isEmpty());
    EXPECT_TRUE(site_.seen[1].memo.isEmpty());
    EXPECT_EQ(site_.seen[1].symbol, 3);
    EXPECT_EQ(site_.seen[1].oil, 0);
    EXPECT_EQ(site_.seen[1].valid, 1);
    EXPECT_EQ(Marks().GetCount(), 2);
    EXPECT_EQ(Marks().modified, 0);
    EXPECT_FALSE(site_.flagShown);
    EXPECT_FALSE(Active(tool));
}

TEST_F(UserPointToolTest, DeleteConfirmsAndKeepsTheRecord)
{
    CKiv2View& view = ShownView();
    Marks().Add(Mark(QStringLiteral("a"), 1000, 1000));
    QemTrackUserPt* tool = Start(QemTrackUserPt::kDelete);
    // Accepts without touching the mark, which in this mode confirms the deletion.
    site_.answer = [](CUserMarkDlg&) { return IDOK; };
    Click(view, tool, 100, 75);
    ASSERT_EQ(site_.confirms.size(), 1u);
    EXPECT_EQ(site_.confirms[0], 1);
    // The count stays at 1: deleting clears valid and leaves the record in its place.
    EXPECT_EQ(Marks().GetCount(), 1);
    EXPECT_EQ(Marks().GetAt(0).valid, 0);
    EXPECT_EQ(Marks().modified, 1);
    // Deleted, it is not found again.
    tool = Start(QemTrackUserPt::kDelete);
    Click(view, tool, 100, 75);
    EXPECT_EQ(LastStatus(), QemTrackUserPt::kNotFound);
    // Still one dialog in all, so the second click ended at the failed search and never reached
    // the dialog.
    EXPECT_EQ(site_.confirms.size(), 1u);
}

TEST_F(UserPointToolTest, QueryStoresOnlyAChangedMark)
{
    CKiv2View& view = ShownView();
    Marks().Add(Mark(QStringLiteral("a"), 1000, 1000));
    QemTrackUserPt* tool = Start(QemTrackUserPt::kQuery);
    // Accepting without an edit must count as no change: no modified flag and no refresh, though
    // the tool ends as usual.
    site_.answer = [](CUserMarkDlg&) { return IDOK; };
    Click(view, tool, 100, 75);
    EXPECT_EQ(Marks().modified, 0);
    EXPECT_EQ(site_.refreshes, 0);
    EXPECT_EQ(site_.confirms.back(), 0);
    EXPECT_FALSE(Active(tool));

    site_.answer = [](CUserMarkDlg& dialog) {
        dialog.mark.memo = QStringLiteral("給油は朝のみ");
        return IDOK;
    };
    tool = Start(QemTrackUserPt::kQuery);
    Click(view, tool, 100, 75);
    EXPECT_EQ(Marks().GetAt(0).memo, QStringLiteral("給油は朝のみ"));
    EXPECT_EQ(Marks().modified, 1);
    // One refresh over both queries, so it belongs to the edited one.
    EXPECT_EQ(site_.refreshes, 1);
}

TEST_F(UserPointToolTest, RightClickAndEscapeEnd)
{
    CKiv2View& view = ShownView();
    Marks().Add(Mark(QStringLiteral("a"), 1000, 1000));
    QemTrackUserPt* tool = Start(QemTrackUserPt::kMove);
    Click(view, tool, 100, 75);
    ASSERT_EQ(tool->picked, 1);
    tool->DispatchRButtonUp(&view, QemTrack::kRButton, World(view, 20, 20));
    EXPECT_FALSE(Active(tool));
    // The pick is dropped without a trace: the mark keeps its place although the right button came
    // up elsewhere.
    EXPECT_EQ(Marks().GetAt(0).x, 1000);
    tool = Start(QemTrackUserPt::kQuery);
    tool->OnEscape();
    EXPECT_FALSE(Active(tool));
}

// ---- the tide inquiry tool ----

class TideToolTest : public UserPointToolTest {
protected:
    // A station layer over the chart with stations at the points.
    QemLayer* Stations(const QString& title, const std::vector<std::pair<QString, _FPOINT>>& stations)
    {
        // The chart layer is noted before the station layer is added and made current again at the
        // end, so the tool has to find its stations by layer title and not through the current
        // layer.
        QemLayer* chart = project_->GetCurLayer();
        QemLayer* layer = AddPlaneLayer(0, 0, 2000, 2000);
        layer->SetTitle(title);
        QemDb* db = layer->GetElmDb(4);
        EXPECT_TRUE(db && db->AddNamedField(0, QStringLiteral("名称"), 0, 64));
        for (const auto& [name, at] : stations) {
            // The record number returned for the point is the key under which its name is stored,
            // so the field has to exist before this loop.
            const int32_t record = layer->AddPnt(1, &at, 0);
            db->SetValueText(0, record, name);
        }
        if (chart) project_->SetCurLayer(chart->GetId(), 0);
        return layer;
    }
    // A data folder of this year with the sun table of station "S" only.
    void SunTableOnly()
    {
        // The tool looks in the folder of the running year, so the path is built from today's date
        // and not from a fixed year.
        const int year = QDate::currentDate().year();
        const QString folder = dir_.path() + QStringLiteral("/shiomi/%1/日出没/").arg(year);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("S"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QDate first(year, 1, 1);
        // One pair of 32-bit values for each day, so the file holds 8 bytes times 365, or 366 in a
        // leap year. Every day gets the same pair.
        QByteArray bytes;
        for (int d = 0; d < first.daysInYear(); ++d) {
            const int32_t record[2] = {1, 5121830};
            bytes.append(reinterpret_cast<const char*>(record), sizeof record);
        }
        // The QFile closes when the function returns, so the bytes are on disk before a test
        // starts the tool.
        f.write(bytes);
        site_.folder = dir_.path() + QStringLiteral("/");
    }
    // The result of StartTool is not checked, because some tests expect the tool to end at once.
    // Those tests use the returned pointer only for comparison.
    QemTrackAttr2* StartTide(int mode)
    {
        auto tool = std::make_unique<QemTrackAttr2>();
        QemTrackAttr2* raw = tool.get();
        ZuTrack::StartTool(std::move(tool), {}, mode);
        return raw;
    }
    QTemporaryDir dir_;
};

TEST_F(TideToolTest, WithoutItsLayerTheToolEndsAtOnceWithoutPrompt)
{
    ShownView();
    // The tide layer is there, but the streams mode needs a different one, so the start must fail
    // without ever showing a prompt.
    Stations(QStringLiteral("潮位・月出没・日出没"), {});
    host_.statuses.clear();
    QemTrackAttr2* tool = StartTide(QemTrackAttr2::kStreams);
    EXPECT_NE(ZuTrack::GetActive(), tool);
    for (const auto& s : host_.statuses) EXPECT_TRUE(s.text.isEmpty()) << s.text.toStdString();
    // The stream layer by its other title serves.
    QemLayer* streams = Stations(QStringLiteral("潮流"), {});
    tool = StartTide(QemTrackAttr2::kStreams);
    EXPECT_EQ(ZuTrack::GetActive(), tool);
    EXPECT_EQ(tool->GetStationLayer(), streams);
}

TEST_F(TideToolTest, WithoutStationsOrTablesTheSailorIsToldOnceAndNoToolWaits)
{
    ShownView();
    const int year = QDate::currentDate().year();
    const QString yearText = QString::number(year);
    site_.folder = dir_.path() + QStringLiteral("/");
    // No year folder; then the folder with no station; then a station
    // without tables.
    const struct {
        std::vector<std::pair<QString, _FPOINT>> stations;
        bool folder;
        const char* says;
    } cases[] = {
        {{{"S", _FPOINT(1020, 1000)}}, false, "shiomi/"},
        {{}, true, "地点がありません"},
        {{{"S", _FPOINT(1020, 1000)}}, true, "表がありません"},
    };
    for (const auto& c : cases) {
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/shiomi/") + yearText));
        }
        QemLayer* layer = Stations(QStringLiteral("潮位・月出没・日出没"), c.stations);
        host_.statuses.clear();
        site_.boxes.clear();
        QemTrackAttr2* tool = StartTide(QemTrackAttr2::kTides);
        EXPECT_NE(ZuTrack::GetActive(), tool) << c.says;
        // One box exactly: the reason is told once, and later checks require the year and the
        // wording of the case in it.
        ASSERT_EQ(site_.boxes.size(), 1) << c.says;
        EXPECT_TRUE(site_.boxes[0].contains(yearText)) << site_.boxes[0].toStdString();
        EXPECT_TRUE(site_.boxes[0].contains(QString::fromUtf8(c.says))) << site_.boxes[0].toStdString();
        // The same words stay in the status bar, never the waiting prompt.
        ASSERT_FALSE(host_.statuses.empty());
        EXPECT_EQ(LastStatus(), site_.boxes[0]);
        for (const auto& s : host_.statuses)
            EXPECT_NE(s.text, QemTrackAttr2::PromptOf(QemTrackAttr2::kTides));
        // The layer is detached so that the next round finds its own layer under the same title.
        project_->DetachLayer(layer->GetId(), 0, 1);
    }
    // A table for the year: the tool waits for the click.
    SunTableOnly();
    Stations(QStringLiteral("潮位・月出没・日出没"), {{"S", _FPOINT(1020, 1000)}});
    site_.boxes.clear();
    QemTrackAttr2* tool = StartTide(QemTrackAttr2::kTides);
    EXPECT_EQ(ZuTrack::GetActive(), tool);
    EXPECT_TRUE(site_.boxes.isEmpty());
}

TEST_F(TideToolTest, TheNearerStationIsFlaggedAndItsDialogOpens)
{
    CKiv2View& view = ShownView();
    SunTableOnly();
    // "Other" is added first but lies 60 units from the click, "S" 20, so distance must decide and
    // not the order of adding.
    Stations(QStringLiteral("潮位・月出没・日出没"),
             {{"Other", _FPOINT(1060, 1000)}, {"S", _FPOINT(1020, 1000)}});
    QemTrackAttr2* tool = StartTide(QemTrackAttr2::kTides);
    ASSERT_EQ(ZuTrack::GetActive(), tool);
    EXPECT_EQ(LastStatus(), QStringLiteral("潮位・月出没・日出没地点情報照会中..."));
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(1000, 1000));
    ASSERT_EQ(site_.flags.size(), 1u);
    EXPECT_EQ(site_.flags[0].x, 1020);
    EXPECT_EQ(site_.flagKinds[0], 0);
    // Only the sun table exists: the dialog opens for the station and now.
    EXPECT_EQ(site_.tideStations, QStringList{"S"});
    // The dialog gets the current time; five seconds allow for the run of the test.
    EXPECT_LE(std::abs(site_.tideDates[0].secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(site_.boxes.isEmpty());
    // The tool stays; a station without tables gives the message.
    ASSERT_EQ(ZuTrack::GetActive(), tool);
    // 10 units from "Other" and 50 from "S", so the station without tables is chosen and the
    // message appears instead of a dialog.
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(1070, 1000));
    EXPECT_EQ(site_.boxes, QStringList{QemTrackAttr2::kNoInformation});
    // Nothing within the aperture: the error, the flags cleared.
    const int clears = site_.clears;
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(400, 400));
    EXPECT_EQ(LastStatus(), QStringLiteral("検索要素が見つかりません"));
    EXPECT_EQ(host_.statuses.back().colour, 255u);
    EXPECT_GT(site_.clears, clears);
    EXPECT_EQ(ZuTrack::GetActive(), tool);
    // This tool ends when the right button goes down; the mark tool above ends when it comes up.
    tool->DispatchRButtonDown(&view, QemTrack::kRButton, _FPOINT(400, 400));
    EXPECT_NE(ZuTrack::GetActive(), tool);
}

TEST_F(TideToolTest, StreamStationsTellTheirDay)
{
    CKiv2View& view = ShownView();
    const int year = QDate::currentDate().year();
    const QString folder = dir_.path() + QStringLiteral("/shiomi/%1/潮流/").arg(year);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The table comes from the 2024 test data and is copied into this year's folder, where the
    // tool looks for it.
    QFile source(QStringLiteral(KIV_NAV_TESTDATA "/tide/shiomi/2024/潮流/A"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile f(folder + QStringLiteral("A"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(source.readAll());
    // Closed by hand, so that the data is written out before the tool starts and reads it.
    f.close();
    site_.folder = dir_.path() + QStringLiteral("/");
    Stations(QStringLiteral("noAm"), {{"A", _FPOINT(1000, 1000)}});
    QemTrackAttr2* tool = StartTide(QemTrackAttr2::kStreams);
    EXPECT_EQ(LastStatus(), QStringLiteral("潮流地点情報照会中..."));
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(1010, 1000));
    // The entry is chosen by day of the year. On 1 February, day 32, the text must begin with
    // 20240000 + 32 = 20240032; the 2024 comes from the copied data, whatever the current year is.
    const int day = QDate::currentDate().dayOfYear();
    ASSERT_EQ(site_.boxes.size(), 1);
    EXPECT_EQ(site_.boxes[0], QStringLiteral("%1 大潮\r\n").arg(20240000 + day));
}

}  // namespace
