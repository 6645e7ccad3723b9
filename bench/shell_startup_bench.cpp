// The program's start-up on the sample data set, offscreen, up to the first
// painted chart: the data folder's projects read and deciphered, the chart
// attached to a document and its view, and the view painted at 1920x1080.
// Beside it, its floor: the same files only read into memory.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/system_data.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const QString kPassword = QStringLiteral("KivSampl");

// The data folder, written once, and a settings file that points at it.
struct DataSet {
    QTemporaryDir dir;
    QString folder;
};

DataSet& Data()
{
    static DataSet* data = [] {
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "shell_startup_bench";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        InstallSampleChartServices();
        auto* d = new DataSet;
        d->folder = d->dir.path() + QStringLiteral("/charts/");
        QString error;
        if (WriteSampleChart(QStringLiteral(KIV_SOURCE_DIR "/app/tools/sample_chart/data"), d->folder,
                             kPassword, &error) != 1) {
            std::fprintf(stderr, "shell_startup_bench: no sample data set: %s\n", qPrintable(error));
            std::exit(1);
        }
        ZuProfile::SetFileName(d->dir.path() + QStringLiteral("/kiv2.ini"));
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), d->folder);
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), kPassword);
        return d;
    }();
    return *data;
}

void BM_StartUpToFirstPaint(benchmark::State& state)
{
    Data();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        CKiv2Doc doc;
        CKiv2View view;
        view.resize(kWidth, kHeight);
        view.SetDocument(&doc);
        doc.SetView(&view);
        SystemDataHost host;
        std::unique_ptr<QemMgr> index;
        int failures = 0;
        host.message = [](const QString&, unsigned) {};  // the notice, answered at once
        host.openDocument = [&doc]() -> CKiv2Doc* { return &doc; };
        host.quit = [&failures] { ++failures; };
        host.setIndexProject = [&index](std::unique_ptr<QemMgr> p) { index = std::move(p); };
        host.setVersionText = [](const QString&) {};
        host.postCommand = [](unsigned) {};
        AreaTable areas;
        if (LoadSystemDataSet(host, areas) != 1 || failures) {
            state.SkipWithError("the sample data set did not load");
            break;
        }
        view.SetClientRect(FRect(0, 0, kWidth - 1, kHeight - 1), 0, 0);
        std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
        view.RenderToDC(dc.get(), &doc, kWidth, kHeight, 0, 0);
        benchmark::DoNotOptimize(image.constBits());
        view.SetDocument(nullptr);
        CKiv2View::SetStartupHold(0);
    }
}
BENCHMARK(BM_StartUpToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DataSetFilesRead(benchmark::State& state)
{
    DataSet& d = Data();
    int64_t bytes = 0;
    for (auto _ : state) {
        QDirIterator it(d.folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray all = file.readAll();
            bytes += all.size();
            benchmark::DoNotOptimize(all.constData());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DataSetFilesRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
