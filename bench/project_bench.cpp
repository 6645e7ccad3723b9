// The project's walks over a tree of 500 layers in 20 folders, as loading,
// saving and the renderer make them: every layer by depth-first position
// (GetAtPosition in a loop, what a caller would write first) beside one
// CollectItems pass; then the drawing-order rebuild after each layer added
// (an import of 500 layers) beside one rebuild at the end; then the
// database search by link name over 200 stand-alone tables and 200 layer
// tables, beside a plain title scan of the same databases. Last, undo
// records of a 1,000-point arc appended to the stream, beside copying the
// same bytes into a std::vector that grows by doubling.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/base/qem_base.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_undo_stack.h"

namespace {

// Compares ways to walk, fill and search a project, and the cost of recording undo data. The walks
// and searches share one project that Project() builds on first use and keeps until the process
// ends; they only read it, so their order does not matter. The import and undo benchmarks make
// projects of their own because they change them. Each pair does matching work on both sides, so
// its two times can be set against each other.
constexpr int kFolders = 20;
constexpr int kPerFolder = 25;

QemMgr& Project()
{
    static QemMgr* project = [] {
        // Both hooks are installed before the project is filled; the name search benchmark relies
        // on this having run.
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        QemDb::SetFindByNameModeHook(&QemProjectFindDbByNameMode);
        auto* p = new QemMgr(1);
        QemFolder<QemLayer>* root = p->GetLayerFolder();
        for (int f = 0; f < kFolders; ++f) {
            QemFolder<QemLayer>* folder =
                root->GetChildFolder(static_cast<int32_t>(root->AddFolder(nullptr)), 0);
            folder->SetTitle(QStringLiteral("folder %1").arg(f));
            for (int i = 0; i < kPerFolder; ++i) {
                auto* layer = new QemLayer;
                layer->SetTitle(QStringLiteral("layer %1-%2").arg(f).arg(i));
                // These titles are what the searches look for: arcs 19-24 belongs to the last
                // layer of the last folder.
                if (QemDb* db = layer->GetElmDb(kElmArc))
                    db->SetTitle(QStringLiteral("arcs %1-%2").arg(f).arg(i));
                folder->Add(layer);
            }
        }
        for (int i = 0; i < 200; ++i) {
            auto* db = new QemDb;
            db->SetTitle(QStringLiteral("table %1").arg(i));
            p->GetDbFolder()->Add(db);
        }
        return p;
    }();
    return *project;
}

void BM_WalkByPosition(benchmark::State& state)
{
    QemMgr& p = Project();
    for (auto _ : state) {
        int64_t sum = 0;
        const int n = p.GetLayerCount();
        // Looks each layer up by position from scratch, where the other walk gathers them all in
        // one pass. Both add up the ids, so that every layer is really touched.
        for (int i = 0; i < n; ++i) sum += p.GetLayerAt(i)->GetId();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkByPosition);

void BM_WalkCollectItems(benchmark::State& state)
{
    QemMgr& p = Project();
    std::vector<QemLayer*> layers;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later iterations need not allocate it again.
        layers.clear();
        p.GetLayerFolder()->CollectItems(layers);
        int64_t sum = 0;
        for (QemLayer* l : layers) sum += l->GetId();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkCollectItems);

void ImportLayers(benchmark::State& state, bool rebuildEach)
{
    // Set here as well, since a filtered run may never call Project().
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    for (auto _ : state) {
        // A new project for each iteration, so every import starts empty. Its construction and
        // destruction are timed in both variants.
        QemMgr p(1);
        for (int i = 0; i < kFolders * kPerFolder; ++i) {
            auto* layer = new QemLayer;
            // Keys run 0 to 6 over and over, so layers arrive out of key order and with many ties:
            // layers 1 and 8 both get key 1.
            layer->SetSortKey(i % 7);
            if (rebuildEach)
                p.AddLayer(layer);
            else
                p.AttachLayer(layer);
        }
        // Attached layers get their one rebuild here, before the count is read.
        if (!rebuildEach) p.RebuildLayerIdList();
        benchmark::DoNotOptimize(p.GetLayerCount());
    }
}
void BM_ImportAddLayer(benchmark::State& state) { ImportLayers(state, true); }
void BM_ImportAttachThenRebuild(benchmark::State& state) { ImportLayers(state, false); }
BENCHMARK(BM_ImportAddLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAttachThenRebuild)->Unit(benchmark::kMillisecond);

void BM_FindDbByName(benchmark::State& state)
{
    // Called for its effect: it builds the project and installs the search hook.
    Project();
    // Three forms of link name: a path to a table at the top, a bare title, and a full path
    // through folder and layer. One iteration looks up all three.
    const QString names[] = {QStringLiteral("\\table 150"), QStringLiteral("arcs 19-24"),
                             QStringLiteral("\\folder 10\\layer 10-3\\arcs 10-3")};
    for (auto _ : state)
        for (const QString& name : names) benchmark::DoNotOptimize(QemDb::FindByName(name, 0, 1));
}
BENCHMARK(BM_FindDbByName);

void BM_FindDbTitleScan(benchmark::State& state)
{
    Project();
    const QString titles[] = {QStringLiteral("table 150"), QStringLiteral("arcs 19-24"),
                              QStringLiteral("arcs 10-3")};
    std::vector<QemDb*> all;
    for (auto _ : state) {
        for (const QString& title : titles) {
            // The list is gathered again for every title, so that cost counts in each search.
            all.clear();
            QemDb::GetAll(all);
            QemDb* hit = nullptr;
            for (QemDb* db : all)
                if (db->GetTitle().compare(title, Qt::CaseInsensitive) == 0) {
                    // The first match ends the scan, so the time depends on where the title stands
                    // in the list.
                    hit = db;
                    break;
                }
            benchmark::DoNotOptimize(hit);
        }
    }
}
BENCHMARK(BM_FindDbTitleScan);

constexpr int kArcPoints = 1000;
constexpr int kRecords = 500;  // 12 MB, below the default 16 MB limit

void BM_UndoSaveArc(benchmark::State& state)
{
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    QemMgr p(1);
    auto* layer = new QemLayer;
    p.AddLayer(layer);
    // Must come before GetArc, whose result is dereferenced without a check.
    layer->ReserveArcs(2);
    LayerArc& a = *layer->GetArc(1, 1);
    a.Status = 1;
    std::vector<_FPOINT> points(kArcPoints, _FPOINT(1, 2, 3));
    layer->SetArcPoints(a, points.data(), kArcPoints);
    layer->SetUsedCount(kElmArc, 1);
    for (auto _ : state) {
        // Undo is switched off and on again inside the loop, so that cost is part of each
        // iteration.
        p.EnableUndo(0);
        p.EnableUndo(1);
        for (int i = 0; i < kRecords; ++i) p.UndoSaveArc(layer->GetId(), 1);
        benchmark::DoNotOptimize(p.GetUndoStack(0)->GetLength());
    }
    // The sum is 24,120 bytes a record, 24,000 of them for the points, or about 12.06 MB an
    // iteration. Keep it equal to record in the vector benchmark, or the two rates no longer
    // compare.
    state.SetBytesProcessed(state.iterations() * kRecords * (24 + 92 + 24 * kArcPoints + 4));
}
BENCHMARK(BM_UndoSaveArc)->Unit(benchmark::kMillisecond);

void BM_VectorAppendSameBytes(benchmark::State& state)
{
    const size_t record = 24 + 92 + 24 * kArcPoints + 4;
    std::vector<uint8_t> source(record, 7);
    for (auto _ : state) {
        // Starts empty and without a reserve, so the repeated growth and copying are measured too.
        std::vector<uint8_t> stream;
        for (int i = 0; i < kRecords; ++i) stream.insert(stream.end(), source.begin(), source.end());
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * int64_t(record));
}
BENCHMARK(BM_VectorAppendSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
