// Loading a drawing-parameter document of 20,000 pens and 20,000 brushes
// (about 25 MB) through the engine's XML reader, its event routing and the
// style readers, beside libxml2's pull reader filling the same records from
// the same file (what a programmer would otherwise write).

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <libxml/xmlreader.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/qem_base.h"
#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_style_xml.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Writes one table of generated pens and brushes to a temporary XML file and times two ways of
// reading it back into records. StyleTable serves both directions on the engine side: the fixture
// fills it and saves it once, and the engine benchmark loads a new one in each pass. The libxml2
// benchmark walks the same file and looks attributes up by name. Data() builds the file on first
// use and both readers share it.
constexpr int kRecords = 20000;

class StyleTable : public QemBase {
public:
    std::vector<ArcPen> pens;
    std::vector<PolBrush> brushes;
    // Pens go out before brushes, one indent level inside the root element that ReadXmlElement
    // later checks for.
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress*) override
    {
        writer->Printf(indent, u"<RenderParams>");
        for (const ArcPen& p : pens) WriteArcPenXml(writer, indent + 1, p, 0);
        for (const PolBrush& b : brushes) WritePolBrushXml(writer, indent + 1, b, 0);
        writer->Printf(indent, u"</RenderParams>");
        return 1;
    }
    // Returns 0 for an element outside RenderParams and 1 for one inside it, even when it is
    // neither a pen nor a brush. An empty record is appended first and then filled in place; the
    // pointer handed to the parser lasts only until the vector grows again.
    int ReadXmlElement(ZuXmlElement* e, QemBaseParser* parser) override
    {
        if (!parser->IsInsideElement(u"RenderParams", 1)) return 0;
        if (e->GetName() == u"ArcPen") {
            pens.emplace_back();
            parser->ReadArcPen(e, &pens.back());
        } else if (e->GetName() == u"PolBrush") {
            brushes.emplace_back();
            parser->ReadPolBrush(e, &brushes.back());
        }
        return 1;
    }
};

struct Fixture {
    QTemporaryDir dir;
    QString path;
    Fixture()
    {
        StyleTable table;
        for (int i = 0; i < kRecords; ++i) {
            ArcPen pen;
            pen.SetCaption(QStringLiteral("等深線 %1").arg(i));
            pen.Range0 = pen.Range1 = i;
            pen.Style = 0x10001;
            // The product wraps modulo 2^32 and the mask keeps its low 24 bits: i = 1 gives
            // 0x3779B1, i = 2 gives 0x6EF362. The multiplier is odd, so no two of the 20,000
            // records share a colour.
            pen.Color = static_cast<COLORREF>(i * 2654435761u & 0xFFFFFF);
            // Widths run from 0 to 0.9 and repeat every ten pens.
            pen.Width = 0.1f * (i % 10);
            // Matches the two DashStyle entries filled next.
            pen.DashCount = 2;
            pen.DashStyle[0] = 2;
            pen.DashStyle[1] = 1;
            table.pens.push_back(pen);
            PolBrush brush;
            brush.SetCaption(QStringLiteral("陸部 %1").arg(i));
            brush.Range0 = brush.Range1 = i;
            brush.Pattern = static_cast<uint8_t>(i % 8);
            brush.Color = pen.Color;
            table.brushes.push_back(brush);
        }
        path = dir.filePath(QStringLiteral("styles.qmpex"));
        int code = 0;
        table.SaveXmlFile(path, &code, nullptr, 0);
    }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

void BM_EngineReader(benchmark::State& state)
{
    const QString path = Data().path;
    for (auto _ : state) {
        // A new table in each pass keeps records from piling up; its destruction is part of the
        // measured time.
        StyleTable table;
        table.LoadXmlFile(path, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(table.pens.size() + table.brushes.size());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_EngineReader)->Unit(benchmark::kMillisecond);

// Returns 0 both for a missing attribute and for text that does not start with a number. libxml2
// hands out a copy of the value, which the caller must free.
int Attr(xmlTextReaderPtr r, const char* name)
{
    xmlChar* v = xmlTextReaderGetAttribute(r, BAD_CAST name);
    const int out = v ? std::atoi(reinterpret_cast<const char*>(v)) : 0;
    xmlFree(v);
    return out;
}

// The same records through libxml2's pull reader: every attribute the
// engine reads is looked up by name.
void BM_LibXml2Reader(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(Data().path);
    // The order matters: v[0] and v[1] become Range0 and Range1. The other six are looked up and
    // converted but not stored, so their cost still counts.
    static const char* const kPenNames[] = {"Range0",     "Range1", "Alpha2", "Gamma",
                                            "AuroraFlag", "Alpha",  "Line2D", "GdiplusFlag"};
    for (auto _ : state) {
        std::vector<ArcPen> pens;
        std::vector<PolBrush> brushes;
        xmlTextReaderPtr r = xmlReaderForFile(path.constData(), nullptr, XML_PARSE_NONET);
        // Read returns 0 at the end of the document and -1 on a parse error; either one ends the
        // loop.
        while (xmlTextReaderRead(r) == 1) {
            if (xmlTextReaderNodeType(r) != XML_READER_TYPE_ELEMENT) continue;
            // This string belongs to the reader and must not be freed, unlike the attribute
            // copies.
            const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(r));
            if (!std::strcmp(name, "ArcPen")) {
                pens.emplace_back();
                ArcPen& p = pens.back();
                xmlChar* caption = xmlTextReaderGetAttribute(r, BAD_CAST "Caption");
                // A missing caption arrives as a null pointer, which fromUtf8 turns into a null
                // string.
                p.SetCaption(QString::fromUtf8(reinterpret_cast<const char*>(caption)));
                xmlFree(caption);
                int v[8];
                for (int i = 0; i < 8; ++i) v[i] = Attr(r, kPenNames[i]);
                p.Range0 = v[0];
                p.Range1 = v[1];
                xmlChar* width = xmlTextReaderGetAttribute(r, BAD_CAST "Width");
                p.Width = width
                              ? static_cast<float>(std::strtod(reinterpret_cast<const char*>(width), nullptr))
                              : 0;
                xmlFree(width);
            } else if (!std::strcmp(name, "PolBrush")) {
                brushes.emplace_back();
                PolBrush& b = brushes.back();
                xmlChar* caption = xmlTextReaderGetAttribute(r, BAD_CAST "Caption");
                b.SetCaption(QString::fromUtf8(reinterpret_cast<const char*>(caption)));
                xmlFree(caption);
                b.Range0 = Attr(r, "Range0");
                b.Range1 = Attr(r, "Range1");
            }
        }
        xmlFreeTextReader(r);
        benchmark::DoNotOptimize(pens.size() + brushes.size());
    }
    state.SetBytesProcessed(state.iterations() * QFile(Data().path).size());
}
BENCHMARK(BM_LibXml2Reader)->Unit(benchmark::kMillisecond);

}  // namespace
