// A display mode read from damaged XML writes a well-formed element, and
// what it writes reads back to the same display mode: nothing that was
// taken is lost or changed on the way round (render titles, draw order,
// layer entries, switches). The first byte picks the input: even, the rest
// is the XML; odd, the rest fills a display mode's texts and numbers, which
// must come back from its XML as they were.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/style/qem_disp_mode.h"
#include "engine/style/testing/disp_mode_xml.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

namespace {

using style_testing::DispModeXml;
using style_testing::LoadDispModeXml;

// Values taken from the input in turn; zeros once it is used up.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    int32_t Int()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return static_cast<int32_t>(v);
    }
    QString Text()
    {
        const size_t len = std::min<size_t>(Byte() % 24, n);
        QString t = QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(len));
        p += len;
        n -= len;
        // Characters XML cannot carry are dropped by the writer by design;
        // the texts a user can give a display mode have none.
        for (QChar& c : t)
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() >= 0xFFFE)
                c = u'?';
        return t;
    }
};

[[noreturn]] void Lost(const char* what, const QByteArray& text)
{
    std::fprintf(stderr, "%s lost on the way round:\n%s\n", what, text.constData());
    std::abort();
}

void RoundTrip(Bytes in)
{
    QemDispMode mode;
    mode.SetTitle(in.Text());
    for (int i = in.Byte() % 6; i > 0; --i) {
        _QemPaintDrawOrder e;
        e.ID = static_cast<uint16_t>(in.Int());
        e.Skip = in.Byte();
        mode.GetDrawOrder().push_back(e);
    }
    for (int i = in.Byte() % 3; i > 0; --i) {
        LayerDispMode entry;
        entry.LayerTitle = in.Text();
        for (int k = 0; k < 4; ++k) entry.RenderTitles[size_t(k)] = in.Text();
        entry.Status = in.Int();
        entry.PolFillLevel = in.Int();
        entry.BkImage.Level = in.Byte();
        for (int k = in.Byte() % 3; k > 0; --k) {
            LayerDispField f;
            f.Name = in.Text();
            f.RenderKey = in.Byte();
            f.Type = in.Int();
            entry.Fields[in.Byte() % 4].push_back(f);
        }
        mode.AddLayerDispMode(entry);
    }
    const QByteArray text = DispModeXml(mode);
    QemDispMode back;
    if (!LoadDispModeXml(back, text)) Lost("the whole mode", text);
    if (back.GetTitle() != mode.GetTitle()) Lost("the title", text);
    const auto& order = mode.GetDrawOrder();
    const auto& read = back.GetDrawOrder();
    if (read.size() != order.size()) Lost("draw order entries", text);
    for (size_t i = 0; i < order.size(); ++i)
        if (read[i].ID != order[i].ID || (read[i].Skip != 0) != (order[i].Skip != 0))
            Lost("a draw order entry", text);
    if (back.GetLayerDispModeCount() != mode.GetLayerDispModeCount()) Lost("layer entries", text);
    for (int i = 0; i < mode.GetLayerDispModeCount(); ++i) {
        const LayerDispMode& a = *mode.GetLayerDispMode(i);
        const LayerDispMode& b = *back.GetLayerDispMode(i);
        if (a.LayerTitle != b.LayerTitle) Lost("a layer title", text);
        for (int k = 0; k < 4; ++k)
            if (a.RenderTitles[size_t(k)] != b.RenderTitles[size_t(k)]) Lost("a render title", text);
        if (a.Status != b.Status || a.PolFillLevel != b.PolFillLevel || a.BkImage.Level != b.BkImage.Level)
            Lost("a layer switch", text);
        for (int k = 0; k < 4; ++k) {
            if (a.Fields[size_t(k)].size() != b.Fields[size_t(k)].size()) Lost("field entries", text);
            for (size_t j = 0; j < a.Fields[size_t(k)].size(); ++j) {
                const LayerDispField& fa = a.Fields[size_t(k)][j];
                const LayerDispField& fb = b.Fields[size_t(k)][j];
                if (fa.Name != fb.Name || fa.RenderKey != fb.RenderKey || fa.Type != fb.Type)
                    Lost("a field entry", text);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    if (data[0] & 1) {
        RoundTrip(Bytes{data + 1, size - 1});
        return 0;
    }
    // One spare byte: an empty input still gives the reader a real buffer.
    std::vector<uint8_t> store(data + 1, data + size);
    store.push_back(0);
    size -= 1;
    ZuMemFile file(store.data(), size, 0, false);
    QemDispMode mode;
    mode.LoadXml(&file, static_cast<int64_t>(size), nullptr, nullptr);
    const QByteArray first = DispModeXml(mode);
    QByteArray check = first;
    ZuXmlParser parser;
    if (!parser.ParseBuffer(check)) {
        std::fprintf(stderr, "written display mode does not parse:\n%s\n", first.constData());
        std::abort();
    }
    QemDispMode back;
    if (!LoadDispModeXml(back, first)) {
        std::fprintf(stderr, "written display mode does not load:\n%s\n", first.constData());
        std::abort();
    }
    const QByteArray second = DispModeXml(back);
    if (second != first) {
        std::fprintf(stderr, "display mode changed on the way round:\n--- first\n%s\n--- second\n%s\n",
                     first.constData(), second.constData());
        std::abort();
    }
    return 0;
}
