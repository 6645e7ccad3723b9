/*
 * Answers which zone a longitude and latitude fall in by looking the point up in a polygon layer
 * that is loaded on first use and held in one mutex-guarded state. The reader is a replaceable
 * function, so one must be set before a first lookup can succeed. A missing layer and a point
 * outside the zones both come out as 0.
 */
#include "app/shell/plane_zone.h"

#include <QtCore/QMutex>

#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_res_modules.h"

namespace {

class QemZoneLayer : public PlaneZoneLayer {
public:
    explicit QemZoneLayer(std::unique_ptr<QemLayer> layer) : layer_(std::move(layer)) {}
    int FindPolAt(const _FPOINT& point) const override
    {
        const int32_t pol = layer_->FindPolAt(point, 0, 0);
        return pol > 0 ? pol : 0;
    }

private:
    // The polygon search keeps its own caches in the layer.
    mutable std::unique_ptr<QemLayer> layer_;
};

struct ZoneState {
    QMutex mutex;
    PlaneZoneLayerReader reader = nullptr;
    std::unique_ptr<PlaneZoneLayer> layer;
};

ZoneState& State()
{
    static ZoneState state;
    return state;
}

}  // namespace

std::unique_ptr<PlaneZoneLayer> ReadQemZoneLayer(ZuMemFile& file)
{
    auto layer = std::make_unique<QemLayer>();
    int code = 0;
    // Reading starts from the front wherever the caller left the file, such as at its end after
    // writing.
    file.SeekToBegin();
    if (!layer->ReadBinary(&file, &code, nullptr) || layer->CountLivePols() <= 0) return nullptr;
    return std::make_unique<QemZoneLayer>(std::move(layer));
}

void SetPlaneZoneLayerReader(PlaneZoneLayerReader reader)
{
    QMutexLocker lock(&State().mutex);
    State().reader = reader;
}

PlaneZoneLayer* GetPlaneZoneLayer()
{
    ZoneState& s = State();
    QMutexLocker lock(&s.mutex);
    // A layer once kept wins over a reader set later, until ResetPlaneZoneLayer drops it.
    if (s.layer) return s.layer.get();
    if (!s.reader) return nullptr;
    std::unique_ptr<ZuMemFile> file =
        ZuResModules::Instance().LoadResourceFile(ZuResId("KEI19.nav"), ZuResId("NAV-CPZ"));
    if (!file) return nullptr;
    s.layer = s.reader(*file);
    return s.layer.get();
}

int FindPlaneZone(double longitude, double latitude)
{
    const PlaneZoneLayer* layer = GetPlaneZoneLayer();
    if (!layer) return 0;
    const int zone = layer->FindPolAt(_FPOINT(longitude, latitude));
    return zone >= 1 && zone <= 19 ? zone : 0;
}

void ResetPlaneZoneLayer()
{
    QMutexLocker lock(&State().mutex);
    State().layer.reset();
}
