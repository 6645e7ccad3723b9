// The journey's steps of the GPS track: the day's log becomes the track
// when the sailor turns the GPS on, the track is kept in the data folder's
// "gpsline.qshp", and that file gives the track again at the next start.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>

#include "app/shell/gps_track.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "app/tools/testing/journey.h"
#include "engine/base/testing/run_tool.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"

using namespace journey;

TEST_F(JourneyTest, TheDaysLogBecomesTheTrackAndIsKeptForTheNextStart)
{
    // Earlier today's sailing, in the log the GPS monitor keeps: a folder
    // of the step's own, and the monitor's clock held at noon, so a run
    // that crosses midnight reads the day written here.
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    gps->SetClock([noon] { return noon; });
    const QString oldFolder = SystemEnvMgr::GetGpsLogFolder();
    // Put back whatever way the step ends, for the steps after it.
    const auto putBack = qScopeGuard([gps, oldFolder] {
        gps->SetClock(nullptr);
        SystemEnvMgr::SetGpsLogFolder(oldFolder);
    });
    const QString folder = sandbox_->Root() + QStringLiteral("days-log/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = CToolDialogBar1::GpsLogName(folder, noon.date());
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 20; ++i)
            file.write(FixSentences(Receiver::kGgaRmc, 139.78 + 0.002 * i, 35.12 + 0.001 * i, 6, 60));
    }
    SystemEnvMgr::SetGpsLogFolder(folder);
    QemQShape* shapes = Doc().GetQemMgr()->GetQShape();
    ASSERT_NE(shapes, nullptr);
    const int before = shapes->GetCount();

    // Navigation mode and the GPS button, as the sailor starts the receiver.
    if (app_->GetNaviMode() == 0) {
        ASSERT_TRUE(frame_->SendCommand(40108));
    }
    StartFeed(kUragaChannel, 6, 60);
    sayYes_ = true;
    if (gps->IsGpsMode()) QTest::mouseClick(gps->Button(2308), Qt::LeftButton);  // off first
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
    sayYes_ = false;
    // The last track is the day's: its 20 fixes from where they began (a
    // track of the same day read at an earlier start is replaced by it).
    auto dayTrack = [&]() -> const QShapeV* {
        const auto* t = dynamic_cast<const QShapeV*>(shapes->GetShape(shapes->GetCount()));
        if (!t || t->Points.GetSize() != 20) return nullptr;
        return std::fabs(t->Points[0].x - 139.78) < 1e-6 && std::fabs(t->Points[0].y - 35.12) < 1e-6
                   ? t
                   : nullptr;
    };
    ASSERT_TRUE(SpinUntil([&] { return dayTrack() != nullptr; }, 5000)) << "the day's log gave no track";
    const QShapeV* track = dayTrack();
    EXPECT_GE(shapes->GetCount(), std::max(before, 1));
    EXPECT_TRUE(track->MemoText.startsWith(QStringLiteral("GPS\r\n")));

    // The track file in the data folder: well-formed, with the day's points.
    const QString file = GetDataFolder() + QStringLiteral("gpsline.qshp");
    ASSERT_TRUE(QFile::exists(file));
    int exit = -1;
    QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &exit);
    EXPECT_EQ(exit, 0);
    const QString last =
        QemTesting::RunTool(QStringLiteral("xmllint"),
                            {QStringLiteral("--xpath"), QStringLiteral("count(/QemQShape/QShapeV)"), file})
            .trimmed();
    EXPECT_EQ(last.toInt(), shapes->GetCount());

    // The next start reads the file into the chart project's quick shapes.
    QemMgr next(1);
    TrackShapes* restored = ProjectTrackShapes(next);
    ASSERT_NE(restored, nullptr);
    ASSERT_TRUE(restored->Load(file));
    EXPECT_EQ(restored->Count(), shapes->GetCount());
    const FRect extent = restored->Extent(restored->Count() - 1);
    EXPECT_NEAR(extent.x0, 139.78, 1e-6);
    EXPECT_NEAR(extent.y1, 35.139, 1e-6);

    // Back to plan mode without the receiver, as the next steps expect.
    sayYes_ = true;
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
    sayYes_ = false;
    StopFeed();
    ASSERT_TRUE(frame_->SendCommand(40108));
    EXPECT_EQ(app_->GetNaviMode(), 0);
}
