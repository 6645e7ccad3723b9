// Project files of 200 layers (each of 500 arcs of 20 points with a
// three-field attribute table) and 200 databases (500 records): saving and
// loading the project with every object embedded, and with every object in
// a file of its own that the project links, beside QFile::readAll and a
// plain write of the same bytes (what a copy of the file costs); bytes per
// second are reported for each. Last, the latency of a new document
// (QemMgr::CreateNew: the system project duplicated through a temporary
// file with its 200 layers and databases copied in memory). The embedded
// project is saved and loaded as XML (".qemex") too, beside libxml2's pull
// reader (xmlTextReader) walking every node of the same file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <libxml/xmlreader.h>

#include "bench/layer_bench_data.h"
#include "engine/base/qem_base.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"

namespace {

constexpr int kObjects = 200;
constexpr int32_t kArcs = 500;
constexpr int32_t kPoints = 20;

QemLayer* MakeLayer(int index)
{
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("layer %1").arg(index));
    layer_bench::AddParallelArcs(*layer, kArcs, kPoints, 1);
    QemDb* db = layer->GetElmDb(kElmArc);
    for (int32_t type : {kFieldInteger, kFieldReal, kFieldString}) db->AddField(type, 0, 0);
    db->SetRecordCount(kArcs);
    for (int32_t a = 1; a <= kArcs; ++a) {
        db->SetValueInt(0, a, a);
        db->SetValueDouble(1, a, a * 0.5);
        db->SetValueText(2, a, QStringLiteral("arc %1").arg(a));
    }
    return layer;
}

QemDb* MakeDb(int index)
{
    auto* db = new QemDb;
    db->SetTitle(QStringLiteral("table %1").arg(index));
    for (int32_t type : {kFieldInteger, kFieldString}) db->AddField(type, 0, 0);
    db->SetRecordCount(kArcs);
    for (int32_t r = 1; r <= kArcs; ++r) {
        db->SetValueInt(0, r, r);
        db->SetValueText(1, r, QStringLiteral("port %1").arg(r));
    }
    return db;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<QemMgr> embedded;
    std::unique_ptr<QemMgr> linked;
    QString embeddedPath, linkedPath, xmlPath;

    Fixture()
    {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        embedded = std::make_unique<QemMgr>(1);
        linked = std::make_unique<QemMgr>(1);
        for (int i = 0; i < kObjects; ++i) {
            embedded->AddLayer(MakeLayer(i));
            embedded->GetDbFolder()->Add(MakeDb(i));
            QemLayer* layer = MakeLayer(i);
            const QString layerPath = dir.path() + QStringLiteral("/l%1.nav").arg(i);
            layer->SaveAs(layerPath, nullptr, nullptr);
            linked->AddLayer(layer);
            QemDb* db = MakeDb(i);
            const QString dbPath = dir.path() + QStringLiteral("/d%1.ndv").arg(i);
            db->SaveAs(dbPath, nullptr, nullptr);
            linked->GetDbFolder()->Add(db);
        }
        embeddedPath = dir.path() + QStringLiteral("/embedded.qem");
        linkedPath = dir.path() + QStringLiteral("/linked.qem");
        xmlPath = dir.path() + QStringLiteral("/embedded.qemex");
        embedded->Save(embeddedPath, nullptr, 0, nullptr, nullptr);
        linked->Save(linkedPath, nullptr, 0, nullptr, nullptr);
        embedded->Save(xmlPath, nullptr, 0, nullptr, nullptr);
    }
    // The bytes a load reads: the project file, and the linked files too.
    int64_t Bytes(bool withLinks) const
    {
        int64_t n = QFile(withLinks ? linkedPath : embeddedPath).size();
        if (withLinks)
            for (int i = 0; i < kObjects; ++i)
                n += QFile(dir.path() + QStringLiteral("/l%1.nav").arg(i)).size() +
                     QFile(dir.path() + QStringLiteral("/d%1.ndv").arg(i)).size();
        return n;
    }
};

Fixture& F()
{
    static Fixture* f = new Fixture;
    return *f;
}

void BM_SaveEmbedded(benchmark::State& state)
{
    const QString path = F().dir.path() + QStringLiteral("/save.qem");
    for (auto _ : state) benchmark::DoNotOptimize(F().embedded->Save(path, nullptr, 0, nullptr, nullptr));
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void BM_SaveLinked(benchmark::State& state)
{
    const QString path = F().dir.path() + QStringLiteral("/save_linked.qem");
    for (auto _ : state) benchmark::DoNotOptimize(F().linked->Save(path, nullptr, 0, nullptr, nullptr));
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void BM_LoadEmbedded(benchmark::State& state)
{
    for (auto _ : state) {
        QemMgr project(1);
        benchmark::DoNotOptimize(project.Load(F().embeddedPath, nullptr, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * F().Bytes(false));
}

void BM_LoadLinked(benchmark::State& state)
{
    for (auto _ : state) {
        QemMgr project(1);
        benchmark::DoNotOptimize(project.Load(F().linkedPath, nullptr, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * F().Bytes(true));
}

// The peers: the same bytes read whole and written whole with QFile.
void BM_QFileReadAll(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(F().embeddedPath);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
    state.SetBytesProcessed(state.iterations() * F().Bytes(false));
}

void BM_QFileWrite(benchmark::State& state)
{
    QFile source(F().embeddedPath);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    const QString path = F().dir.path() + QStringLiteral("/copy.qem");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        benchmark::DoNotOptimize(file.write(bytes));
        file.flush();
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_SaveXml(benchmark::State& state)
{
    const QString path = F().dir.path() + QStringLiteral("/save.qemex");
    for (auto _ : state) benchmark::DoNotOptimize(F().embedded->Save(path, nullptr, 0, nullptr, nullptr));
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void BM_LoadXml(benchmark::State& state)
{
    for (auto _ : state) {
        QemMgr project(1);
        benchmark::DoNotOptimize(project.Load(F().xmlPath, nullptr, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * QFile(F().xmlPath).size());
}

// The peer: libxml2's pull reader over the same file, every node visited
// and its value taken (no objects built).
void BM_LibXml2TextReader(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(F().xmlPath);
    for (auto _ : state) {
        xmlTextReaderPtr reader =
            xmlReaderForFile(path.constData(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        int64_t chars = 0;
        while (xmlTextReaderRead(reader) == 1) {
            if (const xmlChar* value = xmlTextReaderConstValue(reader)) chars += xmlStrlen(value);
        }
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(state.iterations() * QFile(F().xmlPath).size());
}

void BM_CreateNew(benchmark::State& state)
{
    QemMgr::SetSystemProject(F().embedded.get());
    for (auto _ : state) benchmark::DoNotOptimize(QemMgr::CreateNew());
    QemMgr::SetSystemProject(nullptr);
}

}  // namespace

BENCHMARK(BM_SaveEmbedded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLinked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEmbedded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLinked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFileReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2TextReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateNew)->Unit(benchmark::kMillisecond);
