// A vector tile of the national mapping service from damaged bytes: the
// first byte picks the tile kind and the form (GeoJSON or TopoJSON), the
// rest is the file. Nothing crashes, and a layer read has the "@Render"
// field its kind asks for.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/web/cjvec_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const char* const kinds[] = {"rdcl",   "railcl", "rvrcl",   "gcp",
                                        "pphoto", "anno",   "zk25000", "skhb0"};
    const int kind = data[0] & 7;
    const bool topo = (data[0] & 8) != 0;
    const QString path =
        QDir::tempPath() + QStringLiteral("/kiv_vector_tile_fuzz_%1_%2.%3")
                               .arg(QCoreApplication::applicationPid())
                               .arg(QLatin1String(kinds[kind]))
                               .arg(topo ? QStringLiteral("topojson") : QStringLiteral("geojson"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    std::unique_ptr<QemLayer> layer = CjvecLoadLayer(path, nullptr, 0, nullptr, nullptr);
    QFile::remove(path);
    if (!layer) return 0;
    const int element = kind <= 2 ? kElmArc : kind == 3 || kind == 4 || kind == 7 ? kElmPnt : -1;
    if (element > 0) {
        QemDb* db = layer->GetElmDb(element);
        if (!db || db->FindField(QStringLiteral("@Render")) < 0) std::abort();
    }
    return 0;
}
