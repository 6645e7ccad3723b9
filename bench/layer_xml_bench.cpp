// The vector layer's XML form (".navex"): writing and reading a layer of
// 100k arcs and 2M vertices in memory, beside the layer's binary form of
// the same layer and libxml2's SAX parser walking the same XML text (every
// element and attribute seen, nothing built) in the same run.
// Counters: MB/s of the text (of the binary form for its two lines).

#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <cstring>
#include <memory>

#include <QtCore/QByteArray>

#include "bench/layer_bench_data.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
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

QemLayer& Layer()
{
    static std::unique_ptr<QemLayer> layer = MakeLayer();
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

}  // namespace
