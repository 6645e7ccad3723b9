// Damaged drawing layers never crash their readers: the first input byte
// picks the form (0: a KML dialect layer, 1: a GeoJSON dialect layer, 2: a
// GeoJSON or TopoJSON text into a vector layer, 3: one element's byte form
// of the kind the second byte picks), and what reads is written again and
// its bounds asked for.

#include <cstdint>

#include <QtCore/QByteArray>

#include "engine/layer/qem_layer.h"
#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/overlay/geojson_reader.h"

namespace {

template <class Layer>
void Bounds(Layer& layer)
{
    FRect r;
    for (int i = 1; i <= layer.GetElmCount(); ++i) layer.GetElm(i)->GetBounds(r);
}

void Element(uint8_t k, const QByteArray& bytes)
{
    QByteArray again;
    FRect r;
    std::unique_ptr<CJShape::CJElm> cj;
    std::unique_ptr<DKShape::DKElm> dk;
    switch (k % 10) {
        case 0:
            cj = std::make_unique<CJShape::CJPoint>();
            break;
        case 1:
            cj = std::make_unique<CJShape::CJText>();
            break;
        case 2:
            cj = std::make_unique<CJShape::CJLine>();
            break;
        case 3:
            cj = std::make_unique<CJShape::CJPolygon>();
            break;
        case 4:
            cj = std::make_unique<CJShape::CJCircle>();
            break;
        case 5:
            dk = std::make_unique<DKShape::DKPoint>();
            break;
        case 6:
            dk = std::make_unique<DKShape::DKLine>();
            break;
        case 7:
            dk = std::make_unique<DKShape::DKPolygon>();
            break;
        case 8:
            dk = std::make_unique<DKShape::DKCircle>();
            break;
        default:
            dk = std::make_unique<DKShape::DKCircleMarker>();
            break;
    }
    if (cj && cj->FromBytes(bytes)) {
        cj->GetBounds(r);
        cj->ToBytes(again);
    }
    if (dk && dk->FromBytes(bytes)) {
        dk->GetBounds(r);
        dk->ToBytes(again);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    switch (data[0] % 4) {
        case 0: {
            CJShape layer;
            layer.ReadKml(bytes);
            Bounds(layer);
            layer.ToKml();
            break;
        }
        case 1: {
            DKShape layer;
            layer.ReadGeoJson(bytes);
            Bounds(layer);
            layer.ToGeoJson();
            break;
        }
        case 2: {
            GeoJsonReader reader;
            if (reader.ReadStream(bytes, QStringLiteral("fuzz.geojson"), nullptr))
                std::unique_ptr<QemLayer>(reader.DetachLayer());
            break;
        }
        default:
            Element(data[1], bytes);
            break;
    }
    return 0;
}
