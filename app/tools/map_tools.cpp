#include "app/tools/map_tools.h"

#include <memory>

#include "app/tools/qem_track_zoom.h"
#include "util/ui/zu_track.h"

void RegisterMapTools()
{
    ZuTrack::RegisterClass(QStringLiteral("QemTrackZoom"), [] { return std::make_unique<QemTrackZoom>(); });
}
