#pragma once
// Pieces of the loopback tile and map servers the web painters' tests run.

#include <memory>
#include <mutex>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/web_services.h"
#include "platform/core/http_download.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_profile.h"

namespace paint_testing {

// The path of a request's first line ("GET /path HTTP/1.1").
inline QByteArray RequestPath(const QByteArray& request)
{
    return request.mid(4, request.indexOf(' ', 4) - 4);
}

// A server that hangs: it promises 100 bytes and sends none for a minute.
inline http_testing::HttpReply StalledReply()
{
    http_testing::HttpReply r(QByteArray("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\n"));
    r.stallMs = 60000;
    return r;
}

// A painter test with a loopback server of its own and an empty tile cache
// (memory and the "CJBK" cache folder). The server keeps every request's
// path and hangs while `stall_` is set; else the fixture's Serve answers.
class TileServerTest : public PaintTest {
protected:
    using PaintTest::PaintTest;
    // Before the fixture's project is made, so that it has a tile layer.
    static void SetUpTestSuite() { InstallEngineWebServices(); }
    void SetUp() override
    {
        PaintTest::SetUp();
        ASSERT_TRUE(cache_.isValid());
        TileMemCache::Get().Clear();
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), cache_.path());
        server_ = std::make_unique<http_testing::LoopbackHttpServer>(
            [this](const QByteArray& request) { return Answer(request); });
        // A loaded test machine may take more than the view's second to
        // fetch what a paint asks for: the tests of what is drawn wait for
        // it (those of the second itself restore it).
        QemPaint::SetViewNetworkWaitMs(60000);
    }
    void TearDown() override
    {
        QemPaint::SetViewNetworkWaitMs(0);
        SetDefaultStallTimeoutMs(0);
        BackgroundFetch::SetArrivalHook(nullptr);
        server_.reset();
        TileMemCache::Get().Clear();
        PaintTest::TearDown();
    }
    // The reply to a request for `path`; called on the server's thread.
    virtual http_testing::HttpReply Serve(const QByteArray& path)
    {
        (void)path;
        return http_testing::HttpResponse(404, "none");
    }
    std::vector<QByteArray> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    void ClearRequests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }
    // A visible current layer "Chart" on the degree frame 139-140 E,
    // 35-36 N of datum `jgd` (0: the frame's own).
    QemLayer* AddChartLayer(int jgd)
    {
        QemLayer* layer = AddCurrentLayer(QStringLiteral("Chart"));
        project_testing::SetDegreeFrame(*layer, 139, 35, 140, 36);
        if (jgd) {
            CoordInfoRecord r = layer->Rec();
            r.JGD = jgd;
            layer->SetRecord(r);
        }
        return layer;
    }

    QTemporaryDir cache_;
    std::unique_ptr<http_testing::LoopbackHttpServer> server_;
    std::mutex mutex_;
    std::vector<QByteArray> requests_;
    bool stall_ = false;

private:
    http_testing::HttpReply Answer(const QByteArray& request)
    {
        const QByteArray path = RequestPath(request);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(path);
        }
        if (stall_) return StalledReply();
        return Serve(path);
    }
};

}  // namespace paint_testing
