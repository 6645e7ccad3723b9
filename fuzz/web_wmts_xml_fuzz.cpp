// A WMTS layer definition from damaged bytes: nothing crashes, the tile
// geometry answers for whatever was read, and what reads writes a document
// that reads again.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QBuffer>

#include "engine/web/qem_wmts_client.h"

namespace {

QByteArray Written(const QemWMTSclient& client)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (client.WriteXml(&out) != 1) std::abort();
    return out.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QemWMTSclient client;
    if (!client.ReadXml(&in, int64_t(size))) return 0;
    const int m = client.SelectTileMatrix(1.0, 256);
    double col = 0, row = 0;
    FRect tile;
    if (m >= 0 && client.PointToTile(139.7, 35.6, m, col, row)) client.TileToRect(col, row, m, tile, 1);
    client.IsOutside(FRect(-1, -1, 1, 1));
    QByteArray once = Written(client);
    QBuffer back(&once);
    back.open(QIODevice::ReadOnly);
    QemWMTSclient again;
    if (!again.ReadXml(&back, once.size())) std::abort();
    if (again.layers.size() != client.layers.size() || again.tileSets.size() != client.tileSets.size())
        std::abort();
    return 0;
}
