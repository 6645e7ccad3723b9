// The document's navigation stores: start-up load, close-time save, tidal
// streams, the painter's copies and the route edit commands, against an
// in-memory double of the stores.

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/testing/fake_navigation.h"
#include "app/shell/testing/view_fixture.h"
#include "platform/core/time_values.h"
#include "platform/ui/command_ui.h"
#include "util/core/zu_profile.h"

namespace {

const QString kKivApp = QStringLiteral("KivApp");

class DocNavTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        nav_ = InstallFakeNavigation(doc_real_);
        doc_real_.SetMessageBox([](const QString&, unsigned) {});
        doc_real_.SetFileMessage([this](const QString& text) { told_ << text; });
    }
    void TearDown() override
    {
        if (view_) view_->SetDocument(nullptr);
        view_.reset();
        ViewTest::TearDown();
    }
    // A degree chart with a tidal-stream layer, attached with a view.
    void Attach()
    {
        AddDegreeLayer(139.5, 35.0, 140.0, 35.5);
        auto* streams = new QemLayer;
        streams->SetTitle(QStringLiteral("潮流"));
        project_->AttachLayer(streams);
        streams_ = streams;
        AttachToDocument(doc_real_);
    }

    CKiv2Doc doc_real_;
    FakeNavigation* nav_ = nullptr;
    QemLayer* streams_ = nullptr;
    QStringList told_;
};

TEST_F(DocNavTest, CloseWritesModifiedStoresAndTellsOfAFailedWrite)
{
    doc_real_.OnNewDocument();
    struct Case {
        bool marks, routes;
        int marksOk, routesOk;
        QStringList calls;
        int told;
    } cases[] = {
        {false, false, 1, 1, {"compact"}, 0},
        {true, true, 1, 1, {"saveMarks", "compact", "saveRoutes"}, 0},
        // A folder that cannot be written: both failures are told, and the
        // stores stay modified so nothing is forgotten.
        {true, true, 0, 0, {"saveMarks", "compact", "saveRoutes"}, 2},
        {false, true, 1, 0, {"compact", "saveRoutes"}, 1},
    };
    for (const Case& c : cases) {
        nav_->calls.clear();
        told_.clear();
        nav_->marksModified = c.marks;
        nav_->routesModified = c.routes;
        nav_->saveMarksResult = c.marksOk;
        nav_->saveRoutesResult = c.routesOk;
        doc_real_.OnCloseDocument();
        EXPECT_EQ(nav_->calls, c.calls);
        EXPECT_EQ(told_.size(), c.told);
        EXPECT_EQ(nav_->marksModified, c.marks && !c.marksOk);
    }
    EXPECT_EQ(nav_->savedRoutePath, doc_real_.GetRoutePath());
    EXPECT_TRUE(told_.last().contains(doc_real_.GetRoutePath()));
    // Nothing modified: the writers are not asked.
    EXPECT_EQ(doc_real_.SaveUserMarks(), 0);
    EXPECT_EQ(doc_real_.SaveRoutes(), 0);
}

// A change reaches the file within seconds, without a close: a crash
// loses no more than that. A store that cannot be written is told of once.
TEST_F(DocNavTest, ChangedStoresAreWrittenSoonAndAFailureIsToldOnce)
{
    doc_real_.OnNewDocument();
    nav_->marksModified = true;
    QElapsedTimer clock;
    clock.start();
    while (nav_->marksModified && clock.elapsed() < 3 * CKiv2Doc::kAutoSaveMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    EXPECT_FALSE(nav_->marksModified) << "the mark was not written";
    // By the save's own timer, not at a close (a loaded machine may run the
    // timer late, so the bound is generous).
    EXPECT_LT(clock.elapsed(), 3 * CKiv2Doc::kAutoSaveMs);
    EXPECT_EQ(nav_->calls, QStringList{"saveMarks"});
    // Nothing changed: nothing written.
    nav_->calls.clear();
    doc_real_.SaveChangedStores();
    EXPECT_TRUE(nav_->calls.isEmpty());

    // A folder that refuses: each round tries again, the user hears it once.
    nav_->saveRoutesResult = 0;
    nav_->routesModified = true;
    for (int round = 0; round < 3; ++round) doc_real_.SaveChangedStores();
    EXPECT_EQ(nav_->calls, QStringList({"saveRoutes", "saveRoutes", "saveRoutes"}));
    ASSERT_EQ(told_.size(), 1);
    EXPECT_TRUE(told_[0].contains(doc_real_.GetRoutePath()));
    EXPECT_TRUE(nav_->routesModified);
    // Written again, a later failure is news again.
    nav_->saveRoutesResult = 1;
    doc_real_.SaveChangedStores();
    EXPECT_FALSE(nav_->routesModified);
    nav_->saveRoutesResult = 0;
    nav_->routesModified = true;
    doc_real_.SaveChangedStores();
    EXPECT_EQ(told_.size(), 2);
}

TEST_F(DocNavTest, RestoreReadsTheStoresAndTheFixedStreamTime)
{
    Attach();
    nav_->loadMessages = {QStringLiteral("damaged")};
    const QDateTime fixed(QDate(2026, 7, 1), QTime(14, 0));
    double ole = 0;
    ASSERT_TRUE(TimeValues::DateTimeToOleDate(fixed, ole));
    ZuProfile::WriteInt(kKivApp, QStringLiteral("TD1"), 2);
    ZuProfile::WriteDouble(kKivApp, QStringLiteral("TD2"), ole);
    doc_real_.RestoreSettings();
    EXPECT_EQ(nav_->loadedRoutePath, doc_real_.GetRoutePath());
    EXPECT_EQ(told_, QStringList{QStringLiteral("damaged")});
    EXPECT_TRUE(streams_->IsVisible());
    EXPECT_EQ(doc_real_.GetStreamTimeFixed(), 1);
    // Every refresh shows the fixed hour.
    nav_->streamTime = QDateTime();
    doc_real_.RefreshView(0);
    EXPECT_EQ(nav_->streamTime, fixed);

    // Mode 1 follows the clock; mode 0 hides the layer. Both are kept.
    doc_real_.SetTidalStreamTime(1, QDateTime());
    EXPECT_EQ(doc_real_.GetStreamTimeFixed(), 0);
    EXPECT_GT(nav_->streamTime, fixed);
    doc_real_.SetTidalStreamTime(0, QDateTime());
    EXPECT_FALSE(streams_->IsVisible());
    EXPECT_EQ(ZuProfile::GetInt(kKivApp, QStringLiteral("TD1"), -1), 0);
    EXPECT_DOUBLE_EQ(ZuProfile::GetDouble(kKivApp, QStringLiteral("TD2"), 0), ole);
}

TEST_F(DocNavTest, PainterGetsCopiesOfRoutesMarksAndTheAisTargetsInView)
{
    Attach();
    OverlayRoute route;
    route.valid = 1;
    route.wayPoints = {1, 2};
    nav_->routes.routes = {route};
    nav_->routes.navRoute = 0;
    OverlayUserMark mark;
    mark.valid = 1;
    mark.name = QStringLiteral("港");
    nav_->marks = {mark};
    OverlayAisTarget ship;
    ship.sog = 123;
    nav_->ais = {ship};
    Kiv2QemPaint painter;
    doc_real_.SetupPainter(painter);
    ASSERT_NE(painter.Routes, nullptr);
    EXPECT_EQ(painter.Routes->navRoute, 0);
    ASSERT_NE(painter.UserMarkArray, nullptr);
    EXPECT_EQ(painter.UserMarkArray->at(0).name, QStringLiteral("港"));
    ASSERT_NE(painter.AisTargets, nullptr);
    EXPECT_EQ(painter.AisTargets->at(0).sog, 123);
    // The targets are asked for the view's bounds.
    FRect bounds;
    ASSERT_TRUE(view_->GetViewBounds(bounds));
    EXPECT_DOUBLE_EQ(nav_->lastRect.x0, bounds.x0);
    EXPECT_DOUBLE_EQ(nav_->lastRect.y1, bounds.y1);
}

TEST_F(DocNavTest, MarksRoutesAndUndoGoThroughTheStores)
{
    Attach();
    nav_->foundMark = 3;
    EXPECT_EQ(doc_real_.FindUserMark(FRect(139.6, 35.1, 139.7, 35.2)), 3);
    EXPECT_DOUBLE_EQ(nav_->lastRect.x1, 139.7);
    int route = 0, position = 0, wayPoint = 0;
    EXPECT_EQ(doc_real_.HitRoute(FRect(139.6, 35.1, 139.7, 35.2), route, position, wayPoint), 2);
    EXPECT_EQ(route, 2);
    EXPECT_EQ(wayPoint, -1);
    EXPECT_EQ(doc_real_.AddUserMark(_FPOINT(139.8, 35.3), QStringLiteral("MOB-1"), {}, {}), 1);
    EXPECT_EQ(nav_->addedName, QStringLiteral("MOB-1"));
    EXPECT_TRUE(nav_->marksModified);

    // Nothing to undo: -3 and the menu item disabled.
    QMenu menu;
    QAction* undo = menu.addAction(QStringLiteral("undo"));
    CCmdUI ui;
    ui.id = 42517;
    ui.menu = &menu;
    doc_real_.OnUpdateCommand(ui);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(doc_real_.RunCommand(42517, {}), -3);
    // An undone step takes the view back where the edit was made, and the
    // route check's marks of the routes before it go.
    doc_real_.CheckPoints().push_back(_FPOINT(139.9, 35.15));
    doc_real_.CheckLines().push_back({_FPOINT(139.9, 35.15), _FPOINT(139.91, 35.16)});
    doc_real_.HazardPoints().push_back(_FPOINT(139.7, 35.3));
    nav_->undoResult = 1;
    nav_->undoView = MakePos(139.6, 35.2, 0.1, 0.05);
    EXPECT_EQ(doc_real_.RunCommand(42517, {}), 1);
    ViewPos pos;
    view_->GetViewPos(pos);
    EXPECT_NEAR(pos.cx, 139.6, 1e-9);
    EXPECT_NEAR(pos.cy, 35.2, 1e-9);
    EXPECT_TRUE(doc_real_.CheckPoints().empty());
    EXPECT_TRUE(doc_real_.CheckLines().empty());
    // The ship's own hazard marks are the GPS monitor's, not the route's.
    EXPECT_EQ(doc_real_.HazardPoints().size(), 1u);
    EXPECT_EQ(doc_real_.RunCommand(42518, {}), -3);
}

TEST_F(DocNavTest, ADocumentWithoutNavigationAnswersNone)
{
    CKiv2Doc bare;
    EXPECT_EQ(bare.FindUserMark(FRect(0, 0, 1, 1)), -1);
    EXPECT_EQ(bare.AddUserMark(_FPOINT(1, 1), {}, {}, {}), 0);
    EXPECT_EQ(bare.GetTidalStreams(), nullptr);
    EXPECT_EQ(bare.RunCommand(42517, {}), -3);
    Kiv2QemPaint painter;
    bare.SetupPainter(painter);
    EXPECT_EQ(painter.Routes, nullptr);
    EXPECT_EQ(painter.UserMarkArray, nullptr);
    bare.OnCloseDocument();
}

}  // namespace
