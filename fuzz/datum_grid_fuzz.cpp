// Damaged datum-grid files ("TKY2JGD.par": a header, a heading, then code
// and shift columns) never crash the reader or the conversions built on
// what it read, and every node it read is found again by its code.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/geo/tky2jgd.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteScratch(QStringLiteral("TKY2JGD.par"), data, size);
    Tky2JgdNodes nodes;
    QString version;
    const int count = Tky2JgdReadPar(path, nodes, version);
    if (count != nodes.GetCount()) std::abort();
    for (int32_t i = 0; i < nodes.GetCount() && i < 64; ++i) {
        const __DPARAM& node = nodes[i];
        const int64_t first = node.code / 10000;
        if (first >= Tky2JgdNodes::kFirstLevelMin && first <= Tky2JgdNodes::kFirstLevelMax) {
            const int32_t at = Tky2JgdFind(nodes, node.code);
            if (at < 0 || nodes[at].code != node.code) {
                std::fprintf(stderr, "node %lld read but not found\n", static_cast<long long>(node.code));
                std::abort();
            }
        }
        // The square's corner and a point inside it, both ways.
        const double lat =
            (first / 100) / 1.5 + ((node.code / 1000) % 10) / 12.0 + ((node.code / 10) % 10) / 120.0;
        const double lon = 100 + (first % 100) + ((node.code / 100) % 10) / 8.0 + (node.code % 10) / 80.0;
        for (const _FPOINT& p : {_FPOINT{lon, lat, 0}, _FPOINT{lon + 0.004, lat + 0.003, 0}}) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            _FPOINT out, back;
            TokyoToJgd2000(p, out, nodes);
            Jgd2000ToTokyo(out, back, nodes);
            double dLon = 0, dLat = 0;
            Tky2JgdShiftAt(p, nodes, dLon, dLat);
        }
    }
    return 0;
}
