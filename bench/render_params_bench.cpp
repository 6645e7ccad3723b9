// Style lookups by ID in a palette of 3,000 entries (1,000 pens, 1,000
// brushes, 1,000 point patterns, each covering ten IDs) as the renderer
// makes them for every drawn element: RenderParams' scan from the table's
// end, beside std::upper_bound over a sorted copy of the ranges (what a
// programmer would otherwise write). Then reading that palette's binary
// file from memory, in MB/s. Last, the usage counting the painters do for
// every drawn element, against a table of 300 pens, beside the same
// upper_bound lookup adding to the counter it finds. And reading tables of
// 1,000 to 16,000 pens from their XML file beside their binary form.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <QtCore/QTemporaryDir>

#include "engine/style/render_params.h"
#include "util/core/zu_file.h"

namespace {

constexpr int kEntries = 1000;  // per table
constexpr int kIdsPerEntry = 10;
constexpr int kLookups = 1 << 20;

RenderParams& Palette()
{
    static RenderParams* palette = [] {
        auto* p = new RenderParams;
        std::vector<ArcPen> pens(kEntries);
        std::vector<PolBrush> brushes(kEntries);
        std::vector<PntPat> patterns(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            const int r0 = i * kIdsPerEntry, r1 = r0 + kIdsPerEntry - 1;
            pens[size_t(i)].Range0 = brushes[size_t(i)].Range0 = patterns[size_t(i)].Range0 = r0;
            pens[size_t(i)].Range1 = brushes[size_t(i)].Range1 = patterns[size_t(i)].Range1 = r1;
            pens[size_t(i)].SetCaption(QStringLiteral("pen %1").arg(i));
            brushes[size_t(i)].SetCaption(QStringLiteral("brush %1").arg(i));
            patterns[size_t(i)].SetCaption(QStringLiteral("pattern %1").arg(i));
        }
        p->AddArcPens(pens.data(), kEntries, true);
        p->AddPolBrushes(brushes.data(), kEntries, true);
        p->AddPntPats(patterns.data(), kEntries, true);
        p->ResetPaletteList();
        return p;
    }();
    return *palette;
}

// IDs of the drawn elements: uniform over the palette, a few outside it.
const std::vector<int>& Ids()
{
    static const std::vector<int> ids = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(-10, kEntries * kIdsPerEntry + 10);
        std::vector<int> v(kLookups);
        for (int& id : v) id = pick(random);
        return v;
    }();
    return ids;
}

template <class Lookup>
void RunLookups(benchmark::State& state, Lookup lookup)
{
    const std::vector<int>& ids = Ids();
    for (auto _ : state) {
        int64_t hits = 0;
        for (int id : ids) hits += lookup(id) != nullptr;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_GetArcPen(benchmark::State& state)
{
    RenderParams& p = Palette();
    RunLookups(state, [&](int id) { return p.GetArcPen(id, true); });
}
void BM_GetPolBrush(benchmark::State& state)
{
    RenderParams& p = Palette();
    RunLookups(state, [&](int id) { return p.GetPolBrush(id, true); });
}
void BM_GetPntPat(benchmark::State& state)
{
    RenderParams& p = Palette();
    RunLookups(state, [&](int id) { return p.GetPntPat(id, true); });
}

// The peer: the sorted range starts, upper_bound, then the end checked.
template <class Entry>
void UpperBound(benchmark::State& state, const std::vector<Entry>& table)
{
    std::vector<int32_t> starts, ends;
    for (const Entry& e : table) {
        starts.push_back(RecordOf(e).Range0);
        ends.push_back(RecordOf(e).Range1);
    }
    RunLookups(state, [&](int id) -> const Entry* {
        const auto it = std::upper_bound(starts.begin(), starts.end(), id);
        if (it == starts.begin()) return nullptr;
        const size_t i = size_t(it - starts.begin()) - 1;
        return ends[i] >= id ? &table[i] : nullptr;
    });
}
void BM_UpperBoundPens(benchmark::State& state) { UpperBound(state, Palette().ArcPens()); }
void BM_UpperBoundBrushes(benchmark::State& state) { UpperBound(state, Palette().PolBrushes()); }
void BM_UpperBoundPatterns(benchmark::State& state) { UpperBound(state, Palette().PntPats()); }

void BM_ReadPaletteFile(benchmark::State& state)
{
    ZuMemFile written;
    Palette().WriteBinary(&written, nullptr, nullptr);
    const uint64_t size = written.GetLength();
    for (auto _ : state) {
        ZuMemFile file(written.GetBuffer(), size, 0, false);
        RenderParams p;
        benchmark::DoNotOptimize(p.ReadBinary(&file, nullptr, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

// A table of n pens with their captions, as ".qmpex" text and in the
// binary form, read back by the program's own readers: the XML form must
// stay within a few times the binary one, and linear in the table's size.
struct PenFiles {
    QTemporaryDir dir;
    QString xmlPath;
    ZuMemFile binary;
    explicit PenFiles(int n)
    {
        RenderParams p;
        std::vector<ArcPen> pens(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            pens[size_t(i)].Range0 = (n - i) * kIdsPerEntry;  // written out of order
            pens[size_t(i)].Range1 = (n - i) * kIdsPerEntry + kIdsPerEntry - 1;
            pens[size_t(i)].SetCaption(QStringLiteral("pen %1").arg(i));
        }
        p.AddArcPens(pens.data(), n, false);
        xmlPath = dir.filePath(QStringLiteral("pens.qmpex"));
        p.SaveAs(xmlPath, nullptr, nullptr);
        p.WriteBinary(&binary, nullptr, nullptr);
    }
};

PenFiles& Pens(int n)
{
    static std::map<int, std::unique_ptr<PenFiles>> files;
    auto& f = files[n];
    if (!f) f = std::make_unique<PenFiles>(n);
    return *f;
}

void BM_ReadPensXml(benchmark::State& state)
{
    PenFiles& f = Pens(int(state.range(0)));
    for (auto _ : state) {
        RenderParams p;
        benchmark::DoNotOptimize(p.LoadXmlFile(f.xmlPath, 0, nullptr, nullptr));
    }
    state.counters["pens"] = double(state.range(0));
}

void BM_ReadPensBinary(benchmark::State& state)
{
    PenFiles& f = Pens(int(state.range(0)));
    for (auto _ : state) {
        ZuMemFile file(f.binary.GetBuffer(), f.binary.GetLength(), 0, false);
        RenderParams p;
        benchmark::DoNotOptimize(p.ReadBinary(&file, nullptr, nullptr));
    }
    state.counters["pens"] = double(state.range(0));
}

RenderParams& Pens300()
{
    static RenderParams* pens = [] {
        auto* p = new RenderParams;
        std::vector<ArcPen> records(300);
        for (int i = 0; i < 300; ++i) {
            records[size_t(i)].Range0 = i * kIdsPerEntry;
            records[size_t(i)].Range1 = i * kIdsPerEntry + kIdsPerEntry - 1;
        }
        p->AddArcPens(records.data(), 300, true);
        return p;
    }();
    return *pens;
}

// Element style IDs over the 300 pens' range.
const std::vector<int>& Ids300()
{
    static const std::vector<int> ids = [] {
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pick(0, 300 * kIdsPerEntry - 1);
        std::vector<int> v(kLookups);
        for (int& id : v) id = pick(random);
        return v;
    }();
    return ids;
}

void BM_CountPenUse300(benchmark::State& state)
{
    RenderParams& p = Pens300();
    for (auto _ : state)
        for (int id : Ids300()) p.CountPenUse(id, 25000, 1);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_UpperBoundCount300(benchmark::State& state)
{
    std::vector<ArcPenEntry>& table = Pens300().ArcPens();
    std::vector<int32_t> starts, ends;
    for (const ArcPenEntry& e : table) {
        starts.push_back(e.Pen.Range0);
        ends.push_back(e.Pen.Range1);
    }
    for (auto _ : state)
        for (int id : Ids300()) {
            const auto it = std::upper_bound(starts.begin(), starts.end(), id);
            if (it == starts.begin()) continue;
            const size_t i = size_t(it - starts.begin()) - 1;
            if (ends[i] >= id && ScaleCtrlVisible(table[i].Pen.ScaleDispControl, 25000)) ++table[i].Usage;
        }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

}  // namespace

BENCHMARK(BM_GetArcPen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpperBoundPens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPolBrush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpperBoundBrushes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPntPat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpperBoundPatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPaletteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPensXml)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPensBinary)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountPenUse300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpperBoundCount300)->Unit(benchmark::kMillisecond);
