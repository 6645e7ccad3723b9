#include "app/shell/plane_zone.h"

#include <QtCore/QMutex>

#include "util/core/zu_file.h"
#include "util/ui/zu_res_modules.h"

namespace {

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

void SetPlaneZoneLayerReader(PlaneZoneLayerReader reader)
{
    QMutexLocker lock(&State().mutex);
    State().reader = reader;
}

PlaneZoneLayer* GetPlaneZoneLayer()
{
    ZoneState& s = State();
    QMutexLocker lock(&s.mutex);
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
