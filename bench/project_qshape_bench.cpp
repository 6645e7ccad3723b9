// A GPS track of 1,000,000 points as the quick-shape file the program keeps
// ("gpsline.qshp"): written and read through the engine's quick shapes,
// beside libxml2's pull reader taking the same points from the same file
// (what a programmer would otherwise write). Bytes and points per second.

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <libxml/xmlreader.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/project/qem_qshape.h"

namespace {

// Saves one synthetic track to a temporary file, then times the engine writing it, the engine
// reading it and libxml2 reading it. Data() makes that file on its first call and the two readers
// share it, while the writer saves under a second name in the same directory and so leaves the
// shared input alone. Each benchmark ends in Rates, which turns the file size and kPoints into
// throughput.
constexpr int kPoints = 1000000;

std::unique_ptr<QShapeV> Track()
{
    auto line = std::make_unique<QShapeV>();
    line->Type = 1;
    // Sized first because the loop assigns by index. The modulo terms add small saw-teeth to the
    // steady drift: i = 100 gives x = 139.2 + 0.0001 + 0.0003 = 139.2004 and y = 35.1 + 0.00003 +
    // 0.0011 = 35.10113.
    line->Points.SetSize(kPoints);
    // A slow wander across Sagami Bay, a fix every few metres.
    for (int i = 0; i < kPoints; ++i)
        line->Points[i] = _FPOINT{139.2 + 1e-6 * i + 1e-4 * (i % 97), 35.1 + 0.3e-6 * i + 1e-4 * (i % 89)};
    line->MemoText = QStringLiteral("GPS\r\n20261227");
    return line;
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    Fixture()
    {
        path = dir.filePath(QStringLiteral("gpsline.qshp"));
        QemQShape shapes;
        shapes.AddShape(Track());
        int code = 0;
        shapes.SaveAs(path, &code, nullptr);
    }
};

Fixture& Data()
{
    // Built on the first call, by whichever benchmark runs first; the directory is deleted when f
    // is destroyed at normal exit.
    static Fixture f;
    return f;
}

void Rates(benchmark::State& state, qint64 bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    // kIsRate divides the total by the measured time, so 10 passes count as 10,000,000 points over
    // their seconds.
    state.counters["points/s"] =
        benchmark::Counter(double(kPoints) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_QShapeWriteTrack(benchmark::State& state)
{
    QemQShape shapes;
    shapes.AddShape(Track());
    const QString path = Data().dir.filePath(QStringLiteral("written.qshp"));
    for (auto _ : state) {
        int code = 0;
        benchmark::DoNotOptimize(shapes.SaveAs(path, &code, nullptr));
    }
    Rates(state, QFile(path).size());
}
BENCHMARK(BM_QShapeWriteTrack)->Unit(benchmark::kMillisecond);

void BM_QShapeReadTrack(benchmark::State& state)
{
    const QString path = Data().path;
    for (auto _ : state) {
        QemQShape shapes;
        int code = 0;
        shapes.Load(path, &code, nullptr);
        benchmark::DoNotOptimize(shapes.GetCount());
    }
    Rates(state, QFile(path).size());
}
BENCHMARK(BM_QShapeReadTrack)->Unit(benchmark::kMillisecond);

// The same points through libxml2's pull reader: the POS element's text
// split into x,y pairs with strtod.
void BM_LibXml2ReadTrack(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(Data().path);
    for (auto _ : state) {
        std::vector<_FPOINT> points;
        // XML_PARSE_HUGE lifts libxml2's cap on the length of one text node, which a million pairs
        // in a single element can exceed; XML_PARSE_NONET forbids network access.
        xmlTextReaderPtr r = xmlReaderForFile(path.constData(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        bool inPos = false;
        while (xmlTextReaderRead(r) == 1) {
            const int type = xmlTextReaderNodeType(r);
            if (type == XML_READER_TYPE_ELEMENT)
                inPos = !std::strcmp(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(r)), "POS");
            else if (type == XML_READER_TYPE_END_ELEMENT)
                inPos = false;
            else if (inPos && type == XML_READER_TYPE_TEXT) {
                const char* p = reinterpret_cast<const char*>(xmlTextReaderConstValue(r));
                char* end = nullptr;
                while (*p) {
                    const double x = std::strtod(p, &end);
                    // No number starts here, so step over one character and try again; without the
                    // step the loop would never end.
                    if (end == p) {
                        ++p;
                        continue;
                    }
                    p = end;
                    while (*p == ',' || *p == ' ' || *p == '\r' || *p == '\n' || *p == '\t') ++p;
                    const double y = std::strtod(p, &end);
                    // An x with no y after it is dropped and ends this text node.
                    if (end == p) break;
                    p = end;
                    while (*p == ',' || *p == ' ' || *p == '\r' || *p == '\n' || *p == '\t') ++p;
                    points.push_back(_FPOINT{x, y});
                }
            }
        }
        xmlFreeTextReader(r);
        benchmark::DoNotOptimize(points.size());
        if (points.size() != size_t(kPoints)) state.SkipWithError("libxml2 read another number of points");
    }
    Rates(state, QFile(Data().path).size());
}
BENCHMARK(BM_LibXml2ReadTrack)->Unit(benchmark::kMillisecond);

}  // namespace
