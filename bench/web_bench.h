#pragma once
// What the benches of the web layers share: pictures as PNG answers, the
// count of what a loopback server was asked, a settings file of the run's
// own, a chart layer on a degree frame and a paint of its view.

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <cmath>
#include <memory>
#include <mutex>

#include "engine/layer/qem_layer.h"
#include "engine/paint/paint_settings.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/png_bytes.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

inline QByteArray Png(const QImage& image) { return paint_testing::PngBytes(image); }

// Five runs of one view each, timed in real milliseconds, their aggregates
// reported alone: BENCHMARK(f)->Apply(FiveViews).
inline void FiveViews(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
}

// The gdal_translate program; empty, with the run marked skipped, when it is
// not installed.
inline QString GdalTranslate(benchmark::State& state)
{
    const QString gdal = QStandardPaths::findExecutable(QStringLiteral("gdal_translate"));
    if (gdal.isEmpty()) state.SkipWithError("gdal_translate not installed");
    return gdal;
}

// What a scene of these benches holds: its folder (settings and caches),
// the project and its current layer, and the image drawn into.
struct DegreeScene {
    void MakeImage(int width, int height)
    {
        image = QImage(width, height, QImage::Format_RGB32);
        dc = CDC::FromImage(&image);
    }
    QTemporaryDir dir;
    std::unique_ptr<QemMgr> project;
    QemLayer* current = nullptr;
    QImage image;
    std::unique_ptr<CDC> dc;
};

// The requests a server answered since the last Take; its answer counts
// under `mutex`.
struct RequestCount {
    int Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int n = requests;
        requests = 0;
        return n;
    }
    std::mutex mutex;
    int requests = 0;
};

// The settings file in the scene's folder, the paint settings read again,
// and loopback reached without a proxy.
inline void UseBenchSettings(const QTemporaryDir& dir)
{
    ZuProfile::SetFileName(dir.path() + QStringLiteral("/kiv2.ini"));
    PaintSettings::Forget();
    qputenv("no_proxy", "127.0.0.1");
}

// A visible layer "Chart" on the degree frame 139-140 E, 35-36 N, made the
// project's current layer.
inline QemLayer* AddDegreeChart(QemMgr& project)
{
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("Chart"));
    layer->SetVisible(1);
    project.AddLayer(layer);
    project.SetCurLayer(layer->GetId(), 0);
    project_testing::SetDegreeFrame(*layer, 139, 35, 140, 36);
    return layer;
}

// Starts the paint on the layer of a degree frame: `span` degrees of
// longitude across width x height pixels around (lon, lat), at 96 dpi.
inline void BeginDegreeView(QemPaint& paint, CDC* dc, QemMgr* project, QemLayer* layer, double lon,
                            double lat, double span, int width, int height)
{
    const double w = span * 111319.49 * std::cos(lat * M_PI / 180);
    ZuRotRect view;
    view.Set(lon, lat, w, w * height / width);
    const FRect device(0, 0, width, height);
    paint.BeginPaint(nullptr, dc, project, &view, &device, &device, 0, 96, w / width / 0.0254 * 96);
    paint.SetupCurLayerTransform();
    paint.BindLayer(layer);
}
