// The data search window over every point attribute of the sample chart
// (all layers but the current one and the quick shapes, in its timer
// slices, the list filled), beside a plain loop of
// QString::contains(..., Qt::CaseInsensitive) over the same texts collected
// beforehand. Counters: hits per search and hits per second.
#include <memory>
#include <vector>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <benchmark/benchmark.h>

#include "app/tools/search_all_dlg.h"
#include "bench/sample_chart_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

namespace {

constexpr int kPoint = 4;
const QString kText = QStringLiteral("灯");

sample_bench::Document& Doc() { return sample_bench::SampleDocument("inquiry_search_bench"); }

// The texts the search compares, as it reads them.
const std::vector<QString>& Texts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> out;
        QemMgr& project = *Doc().project;
        QemLayer* current = project.GetCurLayer();
        for (int i = 0; i < project.GetLayerCount(); ++i) {
            QemLayer* layer = project.GetLayerAt(i);
            QemDb* db = layer && layer != current ? layer->GetElmDb(kPoint) : nullptr;
            if (!db) continue;
            for (int32_t r = 1; r <= db->GetCount(0); ++r) {
                if (!layer->IsLiveElm(kPoint, r, 0)) continue;
                for (int32_t f = 0; f < db->GetFieldCount(); ++f) {
                    const QemDbField* field = db->GetField(f);
                    if (!field || db->GetFieldTypeEx(f, 0, 10) != kFieldString || field->hide[0] ||
                        field->hide[1] || field->hide[2])
                        continue;
                    const QString text = db->GetValueText(f, r, 1).left(2000);
                    if (!text.isEmpty()) out.push_back(text);
                }
            }
        }
        return out;
    }();
    return texts;
}

void BM_SearchWindow(benchmark::State& state)
{
    QemMgr* project = Doc().project.get();
    CSearchAllDlg dialog(
        {[project] { return project; }, [] { return static_cast<CKiv2View*>(nullptr); }, {}});
    size_t hits = 0;
    for (auto _ : state) {
        dialog.TextBox()->setEditText(kText);
        dialog.OnSearch();
        while (dialog.IsSearching()) QApplication::processEvents();
        hits = dialog.Results().size();
    }
    state.counters["hits"] = double(hits);
    state.counters["hits/s"] =
        benchmark::Counter(double(hits) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["texts"] = double(Texts().size());
}
BENCHMARK(BM_SearchWindow)->Unit(benchmark::kMillisecond);

void BM_PlainContainsLoop(benchmark::State& state)
{
    const std::vector<QString>& texts = Texts();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& t : texts)
            if (t.contains(kText, Qt::CaseInsensitive)) ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    state.counters["hits/s"] =
        benchmark::Counter(double(hits) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(BM_PlainContainsLoop)->Unit(benchmark::kMillisecond);

}  // namespace
