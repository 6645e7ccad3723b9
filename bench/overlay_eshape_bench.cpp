// The drawing overlay's document: reading an overlay of 10k polylines of
// 100 points each and asking every element for its rectangle (what the
// overlay pass does per paint), beside libxml2's xmlReadMemory building its
// tree of the same document in the same run. Counter: MB/s of the text.

#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <cmath>

#include <QtCore/QByteArray>

#include "engine/overlay/qem_eshape.h"

namespace {

const QByteArray& Document()
{
    static const QByteArray xml = [] {
        QemEShape o;
        for (int i = 0; i < 10000; ++i) {
            auto line = std::make_unique<QemEShapeElmLine>();
            for (int k = 0; k < 100; ++k)
                line->points.Add(_FPOINT(i * 10.0 + k * 0.37, std::sin(i + k * 0.1) * 500.0 + k, 0));
            o.AddElement(std::move(line));
        }
        return o.ToXml(nullptr);
    }();
    return xml;
}

benchmark::Counter Rate()
{
    return benchmark::Counter(double(Document().size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EShapeReadAndBounds(benchmark::State& state)
{
    const QByteArray& xml = Document();
    for (auto _ : state) {
        QemEShape o;
        o.FromXml(xml);
        FRect r;
        int n = 0;
        for (int i = 1; i <= o.GetElementCount(); ++i) n += o.GetElementBounds(i, &r);
        benchmark::DoNotOptimize(n);
    }
    state.counters["MB/s"] = Rate();
}
BENCHMARK(BM_EShapeReadAndBounds)->Unit(benchmark::kMillisecond);

void BM_EShapeBoundsOnly(benchmark::State& state)
{
    QemEShape o;
    o.FromXml(Document());
    for (auto _ : state) {
        FRect r;
        int n = 0;
        for (int i = 1; i <= o.GetElementCount(); ++i) n += o.GetElementBounds(i, &r);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_EShapeBoundsOnly)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadMemory(benchmark::State& state)
{
    const QByteArray& xml = Document();
    for (auto _ : state) {
        xmlDocPtr doc =
            xmlReadMemory(xml.constData(), int(xml.size()), "overlay.xml", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.counters["MB/s"] = Rate();
}
BENCHMARK(BM_Libxml2ReadMemory)->Unit(benchmark::kMillisecond);

}  // namespace
