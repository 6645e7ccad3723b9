// How the project makes, reads and writes its drawing layers.

#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/project/qem_mgr.h"

namespace {

const QemMgr::DrawingLayerOps kKmlOps{
    []() -> std::unique_ptr<QemBase> { return std::make_unique<CJShape>(); },
    [](QemBase* layer, const QByteArray& bytes, int32_t) {
        auto* cj = dynamic_cast<CJShape*>(layer);
        return cj ? cj->ReadKml(bytes) : 0;
    },
    [](QemBase* layer) {
        auto* cj = dynamic_cast<CJShape*>(layer);
        return cj ? cj->ToKml() : QByteArray();
    },
};

// An entry of count 1 is the text the layer writes, any other count a
// GeoJSON or TopoJSON text from elsewhere: both read the same way.
const QemMgr::DrawingLayerOps kGeoJsonOps{
    []() -> std::unique_ptr<QemBase> { return std::make_unique<DKShape>(); },
    [](QemBase* layer, const QByteArray& bytes, int32_t) {
        auto* dk = dynamic_cast<DKShape*>(layer);
        return dk ? dk->ReadGeoJson(bytes) : 0;
    },
    [](QemBase* layer) {
        auto* dk = dynamic_cast<DKShape*>(layer);
        return dk ? dk->ToGeoJson() : QByteArray();
    },
};

}  // namespace

void InstallDrawingLayerOps() { QemMgr::SetDrawingLayerOps(&kKmlOps, &kGeoJsonOps); }
