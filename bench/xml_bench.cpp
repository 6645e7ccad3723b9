// XML reading and writing speed on a 50 MB engine-style document: the
// utility's tree parser (buffer and streaming forms), the libxml2 pull reader
// behind ZuXmlReader, and libxml2's own SAX parser on the same bytes as the
// reference; then the writer.

#include <malloc.h>
#include <sys/prctl.h>

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "platform/core/large_block.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_parser_ex.h"
#include "util/core/zu_xml_reader.h"
#include "util/core/zu_xml_writer.h"

namespace {

constexpr int kTargetBytes = 50 * 1024 * 1024;

// Layers of arcs with attributes, coordinate lists and Japanese names, as the
// engine writes them.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    Fixture()
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ZuXmlWriter w;
        w.SetFile(&out);
        w.SetIndentChar(u' ');
        w.WriteDeclaration();
        w.StartElement(QStringLiteral("QemLayer"));
        w.SetAttribute(QStringLiteral("Name"), u"%s", QStringLiteral("海岸線"));
        for (int i = 0; out.size() < kTargetBytes; ++i) {
            w.StartElement(QStringLiteral("Arc"));
            w.SetAttribute(QStringLiteral("ID"), u"%d", i);
            w.SetAttribute(QStringLiteral("Code"), u"%d", 5100 + i % 17);
            w.WriteElement(QStringLiteral("Name"), u"%s", QStringLiteral("東京湾 灯台 No.%1 & 航路").arg(i));
            w.StartElement(QStringLiteral("Points"));
            w.EndElement();
            double pts[20];
            for (int k = 0; k < 20; ++k) pts[k] = 139.7 + i * 1e-5 + k * 1e-4;
            QString line;
            for (int k = 0; k < 20; k += 2)
                line += QStringLiteral("%1,%2, ").arg(pts[k], 0, 'f', 8).arg(pts[k + 1] - 104.0, 0, 'f', 8);
            w.WriteLine(3, line);
            w.EndElement();
        }
        w.EndElement();
        bytes = out.data();
        path = dir.filePath(QStringLiteral("layer.xml"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

// Heap bytes in use, mapped blocks included.
double HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

// Takes each Arc when complete, as the engine's readers do.
class TakingParser : public ZuXmlParserEx {
public:
    int64_t arcs = 0;
    bool OnElement(ZuXmlElement* e, int) override
    {
        if (e->GetName() != u"Arc") return false;
        ++arcs;
        return true;
    }
};

// The whole tree; its large blocks are mapped outside the heap and counted
// apart, and so are the document's bytes it keeps for texts that stay in them.
class TreeParser : public ZuXmlParser {
public:
    double OutsideBytes() const
    {
        return static_cast<double>(GetStore().MappedBytes() + GetStore().HeldBytes());
    }
};

// huge:0 runs as on a machine without transparent huge pages (the kernel
// gives this process none); cold:1 gives every kept block back before each
// pass, so that each parse is a process's first, on fresh pages; cold:0 is
// the steady state of a program that reads one file after another.
void BM_ZuXmlParser_Buffer(benchmark::State& state)
{
    Fixture& f = Data();
    const bool noHuge = state.range(0) == 0;
    const bool cold = state.range(1) == 1;
    if (noHuge) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    LargeBlock::Trim();
    double treeBytes = 0;
    for (auto _ : state) {
        // The parser may turn the bytes around in place: each pass gets its own copy, untimed.
        state.PauseTiming();
        QByteArray copy = f.bytes;
        copy.detach();
        if (cold) LargeBlock::Trim();
        const double before = HeapBytes();
        state.ResumeTiming();
        {
            TreeParser parser;
            benchmark::DoNotOptimize(parser.ParseBuffer(copy));
            state.PauseTiming();
            treeBytes = HeapBytes() - before + parser.OutsideBytes();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
    // What the whole tree holds, as a multiple of the file (the goal is 3 at most).
    state.counters["tree_MB"] = treeBytes / 1e6;
    state.counters["tree_x_file"] = treeBytes / static_cast<double>(f.bytes.size());
    LargeBlock::Trim();
    if (noHuge) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}
BENCHMARK(BM_ZuXmlParser_Buffer)
    ->ArgNames({"huge", "cold"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// The same bytes through the buffer parser, taking each Arc when complete.
void BM_ZuXmlParser_BufferTaking(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray copy = f.bytes;
        copy.detach();
        state.ResumeTiming();
        TakingParser parser;
        benchmark::DoNotOptimize(parser.ParseBuffer(copy));
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ZuXmlParser_BufferTaking)->Unit(benchmark::kMillisecond);

void BM_ZuXmlParserEx_StreamTaking(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        TakingParser parser;
        benchmark::DoNotOptimize(parser.ParseFile(f.path));
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ZuXmlParserEx_StreamTaking)->Unit(benchmark::kMillisecond);

class CountingReader : public ZuXmlReader {
public:
    int64_t elements = 0;
    int OnElement() override { return ++elements, 0; }
};

void BM_ZuXmlReader_Pull(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        CountingReader reader;
        reader.LoadLibrary();
        reader.OpenFile(f.path, -1);
        benchmark::DoNotOptimize(reader.Parse());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ZuXmlReader_Pull)->Unit(benchmark::kMillisecond);

void CountStart(void* ctx, const xmlChar*, const xmlChar**) { ++*static_cast<int64_t*>(ctx); }

void IgnoreChars(void*, const xmlChar*, int) {}

void BM_Libxml2_Sax(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        xmlSAXHandler sax{};
        sax.startElement = CountStart;
        sax.characters = IgnoreChars;
        int64_t elements = 0;
        benchmark::DoNotOptimize(
            xmlSAXUserParseMemory(&sax, &elements, f.bytes.constData(), static_cast<int>(f.bytes.size())));
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_Libxml2_Sax)->Unit(benchmark::kMillisecond);

// libxml2's streaming reader over the same bytes, visiting every node: the
// reference the tree and streaming parsers are measured against.
void BM_Libxml2_TextReader(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        xmlTextReaderPtr reader =
            xmlReaderForMemory(f.bytes.constData(), static_cast<int>(f.bytes.size()), nullptr, nullptr, 0);
        int64_t elements = 0;
        while (xmlTextReaderRead(reader) == 1)
            if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) ++elements;
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_Libxml2_TextReader)->Unit(benchmark::kMillisecond);

void BM_ZuXmlWriter_Write(benchmark::State& state)
{
    int64_t written = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("out.xml")));
        file.open(QIODevice::WriteOnly);
        ZuXmlWriter w;
        w.SetFile(&file);
        w.SetIndentChar(u' ');
        w.WriteDeclaration();
        w.StartElement(QStringLiteral("QemLayer"));
        for (int i = 0; file.pos() < kTargetBytes; ++i) {
            w.StartElement(QStringLiteral("Arc"));
            w.SetAttribute(QStringLiteral("ID"), u"%d", i);
            w.WriteElement(QStringLiteral("Name"), u"%s", QStringLiteral("東京湾 灯台 & 航路"));
            w.Printf(2, u"%.8f,%.8f, %.8f,%.8f, %.8f,%.8f", 139.7, 35.6, 139.71, 35.61, 139.72, 35.62);
            w.EndElement();
        }
        w.EndElement();
        written += file.pos();
    }
    state.SetBytesProcessed(written);
}
BENCHMARK(BM_ZuXmlWriter_Write)->Unit(benchmark::kMillisecond);

}  // namespace
