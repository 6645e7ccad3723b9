/*
 * Parses a text resource into zone rings and answers point lookups from them in memory. Read fills
 * the zones and hands the layer back through its PlaneZoneLayer base; FindPolAt then scans them in
 * file order.
 */
#pragma once
// A zone-area layer for tests: the resource holds text lines
// "<zone> lon lat lon lat ..." (closed rings), read by this reader.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <vector>

#include "app/shell/plane_zone.h"
#include "app/shell/position_text.h"
#include "util/core/zu_file.h"

class ZoneTestLayer : public PlaneZoneLayer {
public:
    struct Zone {
        int number = 0;
        FPointArray ring;
    };
    std::vector<Zone> zones;

    int FindPolAt(const _FPOINT& point) const override
    {
        // Where rings overlap, the one listed first wins; 0 means the point lies in none.
        for (const Zone& z : zones)
            if (PointInPolygonRay(point, 1, 0, z.ring)) return z.number;
        return 0;
    }

    static std::unique_ptr<PlaneZoneLayer> Read(ZuMemFile& file)
    {
        const uint64_t size = file.GetLength();
        QByteArray bytes(qsizetype(size), '\0');
        file.SeekToBegin();
        if (file.Read(bytes.data(), unsigned(size)) != size) return nullptr;
        auto layer = std::make_unique<ZoneTestLayer>();
        for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList v = line.split(u' ', Qt::SkipEmptyParts);
            // A number plus at least three points, so 7 fields or more and always an odd count: "9
            // 139 35 140 35 140 36" passes, while a coordinate without its pair rejects the whole
            // resource.
            if (v.size() < 7 || v.size() % 2 == 0) return nullptr;
            Zone zone;
            zone.number = v[0].toInt();
            for (qsizetype i = 1; i + 1 < v.size(); i += 2)
                zone.ring.Add(_FPOINT(v[i].toDouble(), v[i + 1].toDouble()));
            layer->zones.push_back(std::move(zone));
        }
        return layer;
    }
};
