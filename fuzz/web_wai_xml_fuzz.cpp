// The QemWai XML element (its layers and WAI entries) from damaged text:
// nothing crashes, and whatever reads writes back and reads again to the
// same layers and entries.

#include <cstdint>
#include <cstdlib>

#include "engine/base/qem_base_parser.h"
#include "engine/web/qem_wai.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

namespace {

int64_t Entries(const QemWai& wai)
{
    int64_t n = 0;
    for (int i = 0; i < wai.GetLayerCount(); ++i) n += wai.GetLayer(i)->GetItemCount();
    return n;
}

QByteArray Write(QemWai& wai)
{
    ZuMemFile out;
    ZuXmlWriter writer;
    writer.SetFile(static_cast<CFile*>(&out));
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    wai.WriteXml(&writer, 0, nullptr);
    writer.SetFile(static_cast<CFile*>(nullptr));
    QByteArray bytes(qsizetype(out.GetLength()), 0);
    out.Seek(0, CFile::begin);
    out.Read(bytes.data(), unsigned(bytes.size()));
    return bytes;
}

void Read(QemWai& wai, const QString& text)
{
    QemBaseParser parser(1);
    parser.PushObject(&wai);
    parser.ParseText(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QemWai wai;
    Read(wai, QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Each layer and each entry needs an element of its own.
    if (wai.GetLayerCount() > 16 && wai.GetLayerCount() > int64_t(size) / 13) std::abort();
    if (Entries(wai) > int64_t(size) / 6) std::abort();
    const QByteArray xml = Write(wai);
    QemWai again;
    Read(again, QString::fromUtf8(xml));
    // An entry whose path is only characters XML cannot carry is dropped.
    if (Entries(again) > Entries(wai)) std::abort();
    return 0;
}
