// The GPS log reader and the track commands of the document, against a
// double of the project's quick shapes. Track lengths are checked against
// GeographicLib's GeodSolve (GRS80).

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "app/shell/gps_track.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/render_params.h"
#include "util/core/zu_profile.h"

namespace {

// Stands in for the project's quick shapes: tracks stay in a vector, while removals, loads and
// saves are written to calls in order so that a test can check them. Adding and measuring a shape
// leave no entry.
class FakeTrackShapes : public TrackShapes {
public:
    std::vector<TrackShape> shapes;
    QStringList calls;
    bool saveResult = true;

    int Count() const override { return int(shapes.size()); }
    void RemoveTracks(const QString& onlyText) override
    {
        calls << (onlyText.isEmpty() ? QStringLiteral("removeTracks")
                                     : QStringLiteral("removeTrack ") + onlyText);
        // Unlike the project's adapter, this doesn't ask whether a text is a track's: with an
        // empty text all shapes go. Sparing the user's shapes is therefore tested on the real
        // container.
        std::erase_if(shapes, [&](const TrackShape& s) { return onlyText.isEmpty() || s.text == onlyText; });
    }
    void Add(const TrackShape& shape) override { shapes.push_back(shape); }
    FRect Extent(int index) const override
    {
        const auto& p = shapes[size_t(index)].points;
        // The box grows from the first point, so the shape must have at least one.
        FRect r(p[0].x, p[0].y, p[0].x, p[0].y);
        for (const _FPOINT& q : p) {
            r.x0 = std::min(r.x0, q.x), r.y0 = std::min(r.y0, q.y);
            r.x1 = std::max(r.x1, q.x), r.y1 = std::max(r.y1, q.y);
        }
        return r;
    }
    bool Load(const QString& path) override
    {
        calls << QStringLiteral("load ") + path;
        return true;
    }
    bool SaveAs(const QString& path) override
    {
        calls << QStringLiteral("save ") + path;
        return saveResult;
    }
    QString GetTitle() const override { return title; }
    QString title;
};

TEST(GpsLogReader, LinesOfEveryFormKeepOnlyMovesAndTheFirstTime)
{
    auto log = std::make_shared<FakeGpsLog>();
    FakeGpsSources parser(log);
    // Of the "@" lines, the second hasn't moved and the fourth has only seven fields, which leaves
    // two points. Off the earth, a longitude of 13900000, a latitude of 95 and NaN are refused,
    // but -180, -90 lies on the limit and counts, so the first time is the fourth line's 12:00:03.
    // The Garmin case keeps two fixes at one position, as that form has no test for movement.
    const struct {
        const char* name;
        QByteArray bytes;
        bool garmin;
        int count;
        QDateTime first;
    } cases[] = {
        {"at lines",
         "@1,139.7,35.3,0,0,0,120000,20261218\r\n@1,139.7,35.3,0,0,0,120001,20261218\n"
         "@1,139.8,35.3,0,0,0,120002,20261218\n@1,139.9,35.3,0,0,0,120003\n",
         false, 2, QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0))},
        {"off the earth",
         "@1,13900000,35.3,0,0,0,120000,20261218\n@1,139.7,95,0,0,0,120001,20261218\n"
         "@1,nan,35.3,0,0,0,120002,20261218\n@1,-180,-90,0,0,0,120003,20261218\n",
         false, 1, QDateTime(QDate(2026, 12, 18), QTime(12, 0, 3))},
        {"did not move", "@1,139.7,35.3,0,0,0,120000,20261218\n@1,139.7,35.3,0,0,0,120009,20261218\n", false,
         1, QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0))},
        {"nmea", "FIX 1 139.7 35.3 120000\nFIX 1 139.7 35.3 120001\nFIX 1 139.8 35.4 120002\ngarbage\n",
         false, 2, QDateTime()},
        {"garmin", "PVT 139.7 35.3 120000 0 0 3\nnot a record\nPVT 139.7 35.3 120001 0 0 3\n", true, 2,
         QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0))},
        {"empty", "", false, 0, QDateTime()},
    };
    for (const auto& c : cases) {
        std::vector<_FPOINT> points;
        QDateTime first;
        EXPECT_EQ(ReadGpsLogBytes(c.bytes, points, &first, c.garmin, &parser), c.count) << c.name;
        // An invalid time in the table means that the first time isn't checked, as in the NMEA
        // case.
        if (c.first.isValid()) {
            EXPECT_EQ(first, c.first) << c.name;
        }
    }
    // Without the navigation parser NMEA lines give nothing, "@" lines still do.
    std::vector<_FPOINT> points;
    EXPECT_EQ(ReadGpsLogBytes("FIX 1 139.7 35.3 120000\n@1,139.8,35.3,0,0,0,1,20261218\n", points, nullptr,
                              false, nullptr),
              1);
    EXPECT_EQ(ReadGpsLog(QStringLiteral("/no/such/gps.log"), points, nullptr, false, nullptr), 0);
}

TEST(GpsLogReader, AFileIsReadLineByLineAndAnAddressIsNeverFetched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.log"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CR LF lines, one over the line limit (its tail is a line of its own,
    // which is not a position), and a last line without a line end.
    f.write("@1,139.8,35.3,0,0,0,1,20261218\r\n@" + QByteArray(4100, 'x') +
            "\r\n@1,139.9,35.3,0,0,0,2,20261218\r\n@1,139.9,35.4,0,0,0,3,20261218");
    f.close();
    std::vector<_FPOINT> points;
    // The long line is "@" and 4,100 letters, 4,103 bytes with its line end. The first 3,999 start
    // with "@" but hold a single field; the other 104 go the NMEA way and are dropped for want of
    // a parser. The three short lines remain.
    ASSERT_EQ(ReadGpsLog(path, points, nullptr, false, nullptr), 3);
    EXPECT_DOUBLE_EQ(points[2].y, 35.4);
    // Refused for the "://" before the file is opened, so the test needs no server.
    for (const char* address : {"http://127.0.0.1:1/day.log", "ftp://127.0.0.1:1/day.log", "https://a/b.log"})
        EXPECT_EQ(ReadGpsLog(QString::fromLatin1(address), points, nullptr, false, nullptr), 0) << address;
}

TEST(GpsLogReader, TrackLengthOnGrs80)
{
    // GeodSolve -i -e 6378137 1/298.257222101 -p 4 <<< "35 139 35 140" -> 91287.7885 m
    // GeodSolve -i -e 6378137 1/298.257222101 -p 4 <<< "35 140 36 140" -> 110949.7687 m
    const std::vector<_FPOINT> points = {_FPOINT(139, 35), _FPOINT(140, 35), _FPOINT(140, 36)};
    // One leg runs east and one north, so swapped coordinates would show. The sum is 202237.5572
    // m, checked to a millimetre.
    EXPECT_NEAR(TrackLengthMetres(points), 91287.7885 + 110949.7687, 0.001);
}

// Runs the document's track commands with a view, a chart in degrees and a two-point log on disk.
// The shapes provider and the tool windows are set on the class CKiv2Doc, not on the object, so
// they outlast a test and are reset in TearDown.
class DocTrackTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        AddDegreeLayer(139.5, 35.0, 140.0, 35.5);
        view_ = std::make_unique<CKiv2View>();
        view_->resize(300, 200);
        view_->SetDocument(&kdoc_);
        kdoc_.SetView(view_.get());
        kdoc_.AttachProject(std::move(project_));
        kdoc_.SetMessageBox([this](const QString& text, unsigned) { told_ << text; });
        CKiv2Doc::SetTrackShapes([this](QemMgr&) { return &shapes_; });
        logPath_ = sandbox_.Root() + QStringLiteral("day.log");
        QFile log(logPath_);
        EXPECT_TRUE(log.open(QIODevice::WriteOnly));
        // Two points 0.1 degrees apart each way; the file is closed, and so written out, when log
        // goes out of scope at the end of SetUp.
        log.write("@1,139.6,35.1,0,0,0,120000,20261218\n@1,139.7,35.2,0,0,0,120100,20261218\n");
    }
    void TearDown() override
    {
        CKiv2Doc::SetTrackShapes(nullptr);
        CKiv2Doc::SetToolWindows({});
        view_->SetDocument(nullptr);
        view_.reset();
        ViewTest::TearDown();
    }

    CKiv2Doc kdoc_;
    FakeTrackShapes shapes_;
    QString logPath_;
    QStringList told_;
};

TEST_F(DocTrackTest, LoadGpsTrackAddsASavedShapeAndKeepsOrFitsTheView)
{
    ViewPos before;
    view_->GetViewPos(before);
    ASSERT_EQ(kdoc_.LoadGpsTrack(logPath_, 0x2), 1);
    ASSERT_EQ(shapes_.Count(), 1);
    // The reference points into the fake's vector and must not be used after the next load, which
    // replaces the element.
    const TrackShape& shape = shapes_.shapes[0];
    EXPECT_EQ(shape.points.size(), 2u);
    EXPECT_EQ(shape.colour, COLORREF(0xFF0000));
    EXPECT_DOUBLE_EQ(shape.alpha, 0.5);
    EXPECT_EQ(shape.text, QStringLiteral("GPS\r\nday"));
    EXPECT_TRUE(
        shapes_.calls.contains(QStringLiteral("save ") + GetDataFolder() + QStringLiteral("gpsline.qshp")));
    ViewPos after;
    view_->GetViewPos(after);
    EXPECT_DOUBLE_EQ(after.cx, before.cx);
    // 0x1 replaces the shapes; without 0x2 the view fits the track.
    ASSERT_EQ(kdoc_.LoadGpsTrack(logPath_, 0x1), 1);
    EXPECT_EQ(shapes_.Count(), 1);
    view_->GetViewPos(after);
    // The middle of the track: (139.6 + 139.7) / 2 = 139.65.
    EXPECT_NEAR(after.cx, 139.65, 1e-6);
    // A log that gives fewer than two points adds nothing.
    EXPECT_EQ(kdoc_.LoadGpsTrack(QStringLiteral("/no/such.log"), 0x2), 0);
    EXPECT_EQ(shapes_.Count(), 1);
}

TEST_F(DocTrackTest, ImportNamesTheTrackAndClearRemovesEveryShape)
{
    GpsLogImportChoice choice;
    int answer = 1;
    DocToolWindows windows;
    // Plays the dialog: choice and answer are captured by reference, so changing them below
    // changes what the next command gets.
    windows.gpsLogImport = [&](GpsLogImportChoice& out) {
        out = choice;
        return answer;
    };
    CKiv2Doc::SetToolWindows(windows);
    answer = 9;
    EXPECT_EQ(kdoc_.RunCommand(42482, {}), 9);
    answer = 1;
    choice.path = sandbox_.Root() + QStringLiteral("none.log");
    EXPECT_EQ(kdoc_.RunCommand(42482, {}), -3);
    EXPECT_EQ(told_, QStringList{choice.path + QStringLiteral(" :　読み出せません")});

    choice.path = logPath_;
    choice.colour = 0x00FF00;
    choice.width = 0.7;
    choice.transparency = 3;
    EXPECT_EQ(kdoc_.RunCommand(42482, {}), 1);
    choice.remark = QStringLiteral("朝の航海");
    choice.transparency = 0;
    EXPECT_EQ(kdoc_.RunCommand(42482, {}), 1);
    // Imports add up, even of the same log, unlike the day log in the last test, which replaces
    // its own track.
    ASSERT_EQ(shapes_.Count(), 2);
    // GeodSolve -i -e 6378137 1/298.257222101 <<< "35.1 139.6 35.2 139.7" -> 14356.7058 m (7.75 nm)
    EXPECT_EQ(shapes_.shapes[0].text,
              QStringLiteral("航跡(GPS)ログ\r\nday\r\n総行程距離 : 7.8 nm (14.4 km)\r\n"));
    // Transparency 3 comes out as alpha 0.7, and 0 as alpha 1 in the second track: tenths taken
    // off 1.
    EXPECT_NEAR(shapes_.shapes[0].alpha, 0.7, 1e-12);
    EXPECT_EQ(shapes_.shapes[0].colour, COLORREF(0x00FF00));
    // The remark stands on a line of its own between the log's name and the length; the first
    // import, without one, has no blank line there.
    EXPECT_EQ(shapes_.shapes[1].text,
              QStringLiteral("航跡(GPS)ログ\r\nday\r\n朝の航海\r\n総行程距離 : 7.8 nm (14.4 km)\r\n"));
    EXPECT_DOUBLE_EQ(shapes_.shapes[1].alpha, 1);

    EXPECT_EQ(kdoc_.RunCommand(42483, {}), 1);
    EXPECT_EQ(shapes_.Count(), 0);
    EXPECT_EQ(shapes_.calls.last(),
              QStringLiteral("save ") + GetDataFolder() + QStringLiteral("gpsline.qshp"));
}

TEST_F(DocTrackTest, WithoutQuickShapesTheTrackCommandsAreNotPossible)
{
    CKiv2Doc::SetTrackShapes(nullptr);
    EXPECT_EQ(kdoc_.LoadGpsTrack(logPath_, 0x2), 0);
    // -2 tells that there are no quick shapes, apart from the -3 for an unreadable log;
    // LoadGpsTrack answers 0 in both cases.
    EXPECT_EQ(kdoc_.RunCommand(42482, {}), -2);
    EXPECT_EQ(kdoc_.RunCommand(42483, {}), -2);
}

TEST_F(DocTrackTest, UserMarkSymbolsComeFromTheParametersNamedLikeTheQuickShapes)
{
    auto* marks = new RenderParams;
    marks->SetTitle(QStringLiteral("ユーザーマーク"));
    ASSERT_EQ(kdoc_.GetQemMgr()->AddRenderParams(marks), 1);
    shapes_.title = QStringLiteral("ユーザーマーク");
    {
        Kiv2QemPaint painter;
        kdoc_.SetupPainter(painter);
        EXPECT_EQ(painter.UserMarkSymbols, marks);
        // Expected to be 1 whether or not the title finds a table: the next block has 1 with null
        // symbols.
        EXPECT_EQ(painter.UserMarkSymbolsByTitle, 1);
    }
    // No table of that name: no symbols at all, not the system palette's.
    shapes_.title = QStringLiteral("GPS");
    {
        Kiv2QemPaint painter;
        kdoc_.SetupPainter(painter);
        EXPECT_EQ(painter.UserMarkSymbols, nullptr);
        EXPECT_EQ(painter.UserMarkSymbolsByTitle, 1);
    }
    // Without quick shapes the marks take the system palette's symbols.
    CKiv2Doc::SetTrackShapes(nullptr);
    Kiv2QemPaint painter;
    kdoc_.SetupPainter(painter);
    EXPECT_EQ(painter.UserMarkSymbols, kdoc_.GetQemMgr()->GetSystemPalette());
}

TEST_F(DocTrackTest, TheProjectsQuickShapesKeepTheTrackForTheNextStart)
{
    // From here the real adapter replaces the fake of SetUp, so the shapes land in the project's
    // container and in a real file.
    CKiv2Doc::SetTrackShapes(&ProjectTrackShapes);
    ASSERT_EQ(kdoc_.LoadGpsTrack(logPath_, 0x2), 1);
    // The receiver started again the same day: its log replaces its track.
    ASSERT_EQ(kdoc_.LoadGpsTrack(logPath_, 0x2), 1);
    QemQShape* shapes = kdoc_.GetQemMgr()->GetQShape();
    ASSERT_EQ(shapes->GetCount(), 1);
    const auto* line = dynamic_cast<const QShapeV*>(shapes->GetShape(1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Points.GetSize(), 2);
    EXPECT_EQ(line->MemoText, QStringLiteral("GPS\r\nday"));
    const QString file = GetDataFolder() + QStringLiteral("gpsline.qshp");
    ASSERT_TRUE(QFile::exists(file));

    // The next start: another project reads the file and does not count as changed.
    QemMgr next(1);
    // The adapter is shared: from this call on it works on next, and another call for the
    // document's project would turn it back.
    TrackShapes* track = ProjectTrackShapes(next);
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->Load(file + QStringLiteral(".missing")));
    EXPECT_EQ(track->Count(), 0);
    // The chart's container is titled after its marks' symbols: a track
    // file of another title (an earlier run's default) leaves it so.
    next.GetQShape()->SetTitle(QStringLiteral("ユーザー記号"));
    // Cleared because the check after Load must see just what Load does to the flag.
    next.ClearModified();
    // Were the titles equal, the title check below would pass without Load having kept anything.
    ASSERT_NE(shapes->GetTitle(), QStringLiteral("ユーザー記号"));
    ASSERT_TRUE(track->Load(file));
    EXPECT_EQ(track->Count(), 1);
    EXPECT_EQ(track->GetTitle(), QStringLiteral("ユーザー記号"));
    EXPECT_FALSE(next.IsModified());
    const FRect extent = track->Extent(0);
    EXPECT_DOUBLE_EQ(extent.x0, 139.6);
    EXPECT_DOUBLE_EQ(extent.y1, 35.2);
    // Clearing takes the tracks only: a shape of the user's stays.
    auto other = std::make_unique<QShapeV>();
    other->Points.Add(_FPOINT(139.7, 35.1));
    other->Points.Add(_FPOINT(139.8, 35.1));
    other->Type = 1;
    // Starts with neither of the two track texts, which is what spares it.
    other->MemoText = QStringLiteral("錨地");
    next.GetQShape()->AddShape(std::move(other));
    TrackShape imported;
    imported.points = {_FPOINT(139.7, 35.0), _FPOINT(139.8, 35.0)};
    imported.text = kTrackTextLog + QStringLiteral("day\r\n");
    track->Add(imported);
    ASSERT_EQ(track->Count(), 3);
    // Both kinds of track go, the day log's and the imported one's, and the remaining shape moves
    // up to number 1.
    track->RemoveTracks();
    ASSERT_EQ(track->Count(), 1);
    EXPECT_EQ(next.GetQShape()->GetShape(1)->MemoText, QStringLiteral("錨地"));
    next.SetQShape(nullptr);
    EXPECT_EQ(ProjectTrackShapes(next), nullptr);
}

}  // namespace
