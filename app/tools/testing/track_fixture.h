#pragma once
// For the tool tests: the map-view fixture with the tools' fake host bound
// to its document and view, shown offscreen so that real paints run, and
// the tool stack emptied after each test.

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <memory>

#include "app/shell/testing/view_fixture.h"
#include "app/tools/qem_track.h"
#include "app/tools/testing/fake_track_host.h"
#include "app/tools/track_view_filter.h"
#include "util/ui/zu_track.h"

class TrackTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // The pointer the paints take the figures to is the host's, not
        // the one an earlier test's real mouse left.
        QemTrack::ForgetPointer();
    }
    void TearDown() override
    {
        while (ZuTrack::GetActive()) ZuTrack::PopActive();
        ZuTrack::FlushDeleted();
        extra_.clear();
        ViewTest::TearDown();
    }

    // A shown view of 200 x 150 pixels over a plane chart 0..2000 metres,
    // 10 metres a pixel, bound to the host.
    CKiv2View& ShownView()
    {
        AddPlaneLayer(0, 0, 2000, 2000);
        const ViewPos pos = MakePos(1000, 1000, 2000, 1500);
        CKiv2View& view = MakeView(200, 150, &pos);
        host_.doc = &doc_;
        host_.views = {&view};
        Show(view);
        return view;
    }
    // One more view of the document.
    CKiv2View& ExtraView(int width, int height, const ViewPos& pos)
    {
        extra_.push_back(std::make_unique<CKiv2View>());
        CKiv2View& view = *extra_.back();
        view.resize(width, height);
        view.SetDocument(&doc_);
        view.SetClientRect(FRect(0, 0, width - 1, height - 1), 0, 0);
        view.SetViewPos(pos, 0);
        host_.views.push_back(&view);
        Show(view);
        return view;
    }
    static void Show(CKiv2View& view)
    {
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        Settle();
    }
    // Lets the pending paints run.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // What the window shows now, without a paint of its own.
    static QImage Screen(CKiv2View& view)
    {
        Settle();
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static _FPOINT World(CKiv2View& view, int x, int y)
    {
        _FPOINT w;
        view.ClientToWorld(POINT{x, y}, w);
        return w;
    }

    FakeTrackHost host_;
    std::vector<std::unique_ptr<CKiv2View>> extra_;
};
