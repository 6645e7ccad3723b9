/*
 * Fills the ZuTrack registry with one factory for each of seven tool classes, keyed by the class
 * name as text. Code that starts a tool by that text needs none of these tool headers. The entries
 * exist once RegisterMapTools has run, and a factory builds a new tool each time it is called.
 */
#include "app/tools/map_tools.h"

#include <memory>

#include "app/tools/qem_track_attr.h"
#include "app/tools/qem_track_attr2.h"
#include "app/tools/qem_track_circle.h"
#include "app/tools/qem_track_draw_route.h"
#include "app/tools/qem_track_range_op.h"
#include "app/tools/qem_track_user_pt.h"
#include "app/tools/qem_track_zoom.h"
#include "util/ui/zu_track.h"

void RegisterMapTools()
{
    // The compiler does not tie the text to the type: renaming a class leaves its key as it was,
    // and lookups use the key.
    ZuTrack::RegisterClass(QStringLiteral("QemTrackZoom"), [] { return std::make_unique<QemTrackZoom>(); });
    ZuTrack::RegisterClass(QStringLiteral("QemTrackUserPt"),
                           [] { return std::make_unique<QemTrackUserPt>(); });
    ZuTrack::RegisterClass(QStringLiteral("QemTrackAttr"), [] { return std::make_unique<QemTrackAttr>(); });
    ZuTrack::RegisterClass(QStringLiteral("QemTrackAttr2"), [] { return std::make_unique<QemTrackAttr2>(); });
    ZuTrack::RegisterClass(QStringLiteral("QemTrackDrawRoute"),
                           [] { return std::make_unique<QemTrackDrawRoute>(); });
    ZuTrack::RegisterClass(QStringLiteral("QemTrackRangeOp"),
                           [] { return std::make_unique<QemTrackRangeOp>(); });
    ZuTrack::RegisterClass(QStringLiteral("QemTrackCircle"),
                           [] { return std::make_unique<QemTrackCircle>(); });
}
