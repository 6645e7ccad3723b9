// The vector layer's XML form (".navex"): writing and reading a layer of
// 100k arcs and 2M vertices in memory, beside the layer's binary form of
// the same layer and libxml2's SAX parser walking the same XML text (every
// element and attribute seen, nothing built) and our own parser alone over
// it, in the same run.
// Counters: MB/s of the text (of the binary form for its two lines).
// Beside them the node relink that every load's check may run: 1M arcs of
// a street grid relinked to their 500k nodes through the layer's hash of
// snapped positions, against a std::unordered_map keyed by the same
// snapped positions building the same per-node arc lists. Argument 0 moves
// every node off the grid a little, as surveyed data are; argument 1 keeps
// them on exact multiples of 10, where the layer's key (x + y) puts every
// anti-diagonal of the grid into one bucket.

#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QtCore/QByteArray>

#include "bench/gui_bench.h"
#include "bench/layer_bench_data.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

namespace {

using namespace layer_bench;

QByteArray XmlOf(QemLayer& layer)
{
    ZuMemFile file;
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    writer.SetFile(static_cast<CFile*>(&file));
    layer.WriteXml(&writer, 0, nullptr);
    writer.SetFile(static_cast<CFile*>(nullptr));
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

// Layers are deleted by the exit work: one left to a static's destructor
// would unregister from the id registry after the registry is gone.
QemLayer* ExitOwned(std::unique_ptr<QemLayer> made)
{
    QemLayer* layer = made.release();
    AtBenchExit([layer] { delete layer; });
    return layer;
}

QemLayer& Layer()
{
    static QemLayer* layer = ExitOwned(MakeLayer());
    return *layer;
}

const QByteArray& Xml()
{
    static const QByteArray text = XmlOf(Layer());
    return text;
}

const QByteArray& Binary()
{
    static const QByteArray bytes = [] {
        ZuMemFile file;
        Layer().WriteBinary(&file, nullptr, nullptr, -1);
        return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                          static_cast<qsizetype>(file.GetLength()));
    }();
    return bytes;
}

benchmark::Counter Rate(const QByteArray& bytes)
{
    return benchmark::Counter(static_cast<double>(bytes.size()) / 1e6,
                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LayerXmlWrite(benchmark::State& state)
{
    QemLayer& layer = Layer();
    for (auto _ : state) benchmark::DoNotOptimize(XmlOf(layer).size());
    state.counters["MB/s"] = Rate(Xml());
}
BENCHMARK(BM_LayerXmlWrite)->Unit(benchmark::kMillisecond);

void BM_LayerXmlRead(benchmark::State& state)
{
    const QByteArray& text = Xml();
    for (auto _ : state) {
        ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(text.constData())),
                       static_cast<uint64_t>(text.size()), 0, false);
        QemLayer layer;
        layer.SetCompactOnLoad(0);
        benchmark::DoNotOptimize(layer.LoadXml(&file, text.size(), nullptr, nullptr));
    }
    state.counters["MB/s"] = Rate(text);
}
BENCHMARK(BM_LayerXmlRead)->Unit(benchmark::kMillisecond);

// The same text through our own parser alone, each element taken and freed
// when complete as the layer's reader takes it, nothing built: what the
// parse costs apart from building the layer.
void BM_ZuXmlParserTaking(benchmark::State& state)
{
    class Taking : public ZuXmlParser {
    public:
        int64_t elements = 0;
        bool OnElement(ZuXmlElement*, int) override
        {
            ++elements;
            return true;
        }
    };
    const QByteArray& text = Xml();
    for (auto _ : state) {
        ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(text.constData())),
                       static_cast<uint64_t>(text.size()), 0, false);
        Taking parser;
        benchmark::DoNotOptimize(parser.ParseFile(&file, text.size()));
        benchmark::DoNotOptimize(parser.elements);
    }
    state.counters["MB/s"] = Rate(text);
}
BENCHMARK(BM_ZuXmlParserTaking)->Unit(benchmark::kMillisecond);

// The same text through libxml2's SAX interface: the parse alone, with a
// count of elements and attribute values so nothing is skipped.
void BM_Libxml2SaxParse(benchmark::State& state)
{
    const QByteArray& text = Xml();
    struct Counts {
        int64_t elements = 0, attributes = 0;
    };
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                            int attributes, int, const xmlChar**) {
        auto* c = static_cast<Counts*>(ctx);
        ++c->elements;
        c->attributes += attributes;
    };
    for (auto _ : state) {
        Counts counts;
        xmlSAXUserParseMemory(&sax, &counts, text.constData(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(counts.elements + counts.attributes);
    }
    state.counters["MB/s"] = Rate(text);
}
BENCHMARK(BM_Libxml2SaxParse)->Unit(benchmark::kMillisecond);

void BM_LayerBinaryWrite(benchmark::State& state)
{
    QemLayer& layer = Layer();
    for (auto _ : state) {
        ZuMemFile file;
        benchmark::DoNotOptimize(layer.WriteBinary(&file, nullptr, nullptr, -1));
    }
    state.counters["MB/s"] = Rate(Binary());
}
BENCHMARK(BM_LayerBinaryWrite)->Unit(benchmark::kMillisecond);

void BM_LayerBinaryRead(benchmark::State& state)
{
    const QByteArray& bytes = Binary();
    for (auto _ : state) {
        ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                       static_cast<uint64_t>(bytes.size()), 0, false);
        QemLayer layer;
        layer.SetCompactOnLoad(0);
        benchmark::DoNotOptimize(layer.ReadBinary(&file, nullptr, nullptr, -1));
    }
    state.counters["MB/s"] = Rate(bytes);
}
BENCHMARK(BM_LayerBinaryRead)->Unit(benchmark::kMillisecond);

// A grid of kSide x kSide nodes 10 units apart joined by two-point arcs
// along both axes: 2 x kSide x (kSide - 1) = 1,001,112 arcs.
constexpr int32_t kSide = 708;

std::unique_ptr<QemLayer> MakeGridLayer(bool aligned)
{
    auto l = std::make_unique<QemLayer>();
    const int32_t arcs = 2 * kSide * (kSide - 1);
    l->ReserveNodes(kSide * kSide);
    l->ReserveArcs(arcs);
    auto at = [aligned](int32_t i, int32_t j) {
        if (aligned) return _FPOINT(i * 10.0, j * 10.0, 0);
        const double dx = ((i * 7919 + j * 104729) % 1000) * 0.003;
        const double dy = ((i * 104729 + j * 7919) % 1000) * 0.003;
        return _FPOINT(i * 10.0 + dx, j * 10.0 + dy, 0);
    };
    for (int32_t j = 0; j < kSide; ++j)
        for (int32_t i = 0; i < kSide; ++i) {
            LayerNode* node = l->GetNode(j * kSide + i + 1, 1);
            node->Status = 1;
            node->P = at(i, j);
        }
    int32_t a = 0;
    auto add = [&](const _FPOINT& p, const _FPOINT& q) {
        LayerArc* arc = l->GetArc(++a, 1);
        arc->Status = 1;
        const _FPOINT points[2] = {p, q};
        l->SetArcPoints(*arc, points, 2);
        l->UpdateArcExtent(arc);
    };
    for (int32_t j = 0; j < kSide; ++j)
        for (int32_t i = 0; i + 1 < kSide; ++i) {
            add(at(i, j), at(i + 1, j));
            add(at(j, i), at(j, i + 1));
        }
    l->SetUsedCount(kElmNode, kSide * kSide);
    l->SetUsedCount(kElmArc, a);
    l->RebuildNodeLinks(0x10, nullptr);
    return l;
}

QemLayer& GridLayer(int64_t aligned)
{
    static QemLayer* layers[2] = {};
    QemLayer*& layer = layers[aligned ? 1 : 0];
    if (!layer) layer = ExitOwned(MakeGridLayer(aligned != 0));
    return *layer;
}

void BM_RebuildNodeLinks(benchmark::State& state)
{
    QemLayer& layer = GridLayer(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(layer.RebuildNodeLinks(0x10, nullptr));
    state.counters["arcs"] = layer.GetUsedCount(kElmArc);
    state.counters["nodes"] = layer.CountLiveNodes();
}
BENCHMARK(BM_RebuildNodeLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same relink by a std::unordered_map from the snapped position to the
// node, the arc lists in std::vectors kept between runs (cleared, not
// freed), and the arc ends moved onto their nodes.
void BM_RebuildNodeLinksUnorderedMap(benchmark::State& state)
{
    QemLayer& layer = GridLayer(state.range(0));
    const double step = layer.GetTolerance() > 0 ? layer.GetTolerance() : 1e-6;
    const int32_t nodes = layer.GetUsedCount(kElmNode);
    const int32_t arcs = layer.GetUsedCount(kElmArc);
    auto key = [step](const _FPOINT& p) {
        const auto x = static_cast<uint64_t>(std::llround(p.x / step));
        const auto y = static_cast<uint64_t>(std::llround(p.y / step));
        return x * 0x9E3779B97F4A7C15ull ^ y;
    };
    std::unordered_map<uint64_t, int32_t> byPosition;
    std::vector<std::vector<int32_t>> lists(static_cast<size_t>(nodes) + 1);
    for (auto _ : state) {
        byPosition.clear();
        byPosition.reserve(static_cast<size_t>(nodes));
        for (int32_t n = 1; n <= nodes; ++n) {
            const LayerNode* node = layer.GetNode(n);
            if (!node) continue;
            byPosition.emplace(key(node->P), n);
            lists[static_cast<size_t>(n)].clear();
        }
        for (int32_t a = 1; a <= arcs; ++a) {
            LayerArc* arc = layer.GetArc(a);
            if (!arc || arc->Count < 1) continue;
            for (const int32_t id : {a, -a}) {
                _FPOINT& end = id > 0 ? arc->AP[0] : arc->AP[arc->Count - 1];
                const auto found = byPosition.find(key(end));
                if (found == byPosition.end()) continue;
                lists[static_cast<size_t>(found->second)].push_back(id);
                (id > 0 ? arc->N1 : arc->N2) = found->second;
                end = layer.GetNode(found->second)->P;
            }
        }
        benchmark::DoNotOptimize(lists.data());
    }
    state.counters["arcs"] = arcs;
    state.counters["nodes"] = static_cast<double>(byPosition.size());
}
BENCHMARK(BM_RebuildNodeLinksUnorderedMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
