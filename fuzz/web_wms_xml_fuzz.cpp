// A WMS layer definition from damaged bytes: nothing crashes, its GetMap
// request composes, and what reads writes a document that reads again.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QBuffer>

#include "engine/web/qem_wms_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QemWMSclient client;
    if (!client.ReadXml(&in, int64_t(size))) return 0;
    QemWMSclient::GetMapUrl(client.BaseUrl, client.Version, client.SRS, FRect(139, 35, 140, 36), 256, 256,
                            client.LayerNames, QString(), client.Format);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (client.WriteXml(&out) != 1) std::abort();
    QByteArray once = out.data();
    QBuffer back(&once);
    back.open(QIODevice::ReadOnly);
    QemWMSclient again;
    if (!again.ReadXml(&back, once.size())) std::abort();
    if (again.LayerNames.size() != client.LayerNames.size()) std::abort();
    return 0;
}
