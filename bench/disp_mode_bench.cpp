// What the renderer does with the display mode before each paint of a
// project of 99 layers (each with ten arc fields): rebuild the layer list
// from the visible layers (InitFromProject) and find each layer's entry by
// its path (FindLayerDispMode). Beside it, the plain way: copy the same
// records (titles, ten display records, background image, field keys)
// into an array of plain structures and find entries by comparing paths.
// Time per paint.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/testing/fake_disp_mode_project.h"

namespace {

constexpr int kLayers = 99;
constexpr int kFields = 10;

FakeDispModeProject& Project()
{
    static FakeDispModeProject* project = [] {
        auto* p = new FakeDispModeProject;
        for (int i = 0; i < kLayers; ++i) {
            QemLayer* layer =
                p->Add(QStringLiteral("\\Chart\\Group%1\\").arg(i % 7), QStringLiteral("Layer%1").arg(i));
            layer->SetRenderTitle(kElmArc, QStringLiteral("Pens"));
            for (int f = 0; f < kFields; ++f)
                layer->GetElmDb(kElmArc)->AddNamedField(kFieldString, QStringLiteral("Field%1").arg(f), 0,
                                                        16);
            if (i % 10 == 9) layer->SetVisible(0);
        }
        return p;
    }();
    return *project;
}

void BM_InitAndFind(benchmark::State& state)
{
    FakeDispModeProject& project = Project();
    QemDispMode mode;
    for (auto _ : state) {
        mode.InitFromProject(&project, 1);
        int found = 0;
        for (const FakeDispModeProject::Item& item : project.layers)
            found += mode.FindLayerDispMode(item.folder + item.layer->GetTitle()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same records as plain data.
struct PlainField {
    QString name;
    uint8_t keys[4];
    int32_t type, order;
};
struct PlainEntry {
    int32_t id = 0;
    QString title;
    std::array<QString, 5> renderTitles;
    std::array<LayerDispFields, 10> disps;
    LayerBkImage bkImage;
    std::array<std::vector<PlainField>, 5> fields;
};

void BM_PlainCopyAndFind(benchmark::State& state)
{
    FakeDispModeProject& project = Project();
    std::vector<PlainEntry> entries;
    for (auto _ : state) {
        entries.assign(project.layers.size(), PlainEntry());
        for (size_t i = 0; i < project.layers.size(); ++i) {
            QemLayer* layer = project.layers[i].layer.get();
            if (!layer->IsVisible()) continue;
            PlainEntry& e = entries[i];
            e.id = layer->GetId();
            e.title = project.GetLayerObjectPath(e.id);
            for (int k = 0; k < 5; ++k)
                e.renderTitles[size_t(k)] = *layer->GetRenderTitle(DbSlotToElmType(k));
            layer->GetLayerDispFields(e.disps);
            e.bkImage = layer->GetLayerImage();
            for (int k = 0; k < 5; ++k) {
                const QemDb* db = layer->GetElmDb(DbSlotToElmType(k));
                std::vector<PlainField>& list = e.fields[size_t(k)];
                list.resize(size_t(db->GetFieldCount()));
                for (int32_t f = 0; f < db->GetFieldCount(); ++f) {
                    const QemDbField* field = db->GetField(f);
                    list[size_t(f)] = {
                        field->GetName(),
                        {field->DispKeyF, field->DispKeyB, field->RenderKey, field->RenderSubKey},
                        field->Type,
                        f};
                }
            }
        }
        int found = 0;
        for (const FakeDispModeProject::Item& item : project.layers) {
            const QString path = item.folder + item.layer->GetTitle();
            for (const PlainEntry& e : entries)
                if (e.title == path) {
                    ++found;
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_InitAndFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopyAndFind)->Unit(benchmark::kMicrosecond);
