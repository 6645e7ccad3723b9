// The tiled elevation mesh from a damaged file: nothing crashes, a level's
// index lists exactly its tile grid, and window meshes, regions and heights
// can be asked whatever the header, index and tiles say.
// Run with -malloc_limit_mb=2048.

#include <cstdint>
#include <cstdlib>

#include "engine/relief/qem_hwmesh.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteScratch(QStringLiteral("mesh.hwm"), data, size);
    QemHWMesh mesh;
    if (!mesh.Open(path)) return 0;
    for (size_t n = 0; n < mesh.TileIndex.size(); ++n)
        if (static_cast<int64_t>(mesh.TileIndex[n].size()) !=
            int64_t{mesh.LevelTilesAcross(static_cast<int>(n))} * mesh.LevelTilesDown(static_cast<int>(n)))
            std::abort();
    FRect e;
    mesh.GetExtent(e);
    for (const int wanted : {0, 16, 300}) {
        int cw = wanted, ch = wanted;
        auto window = mesh.GetMeshForRect(e, cw, ch, 0x100);
        if (window && static_cast<int64_t>(window->Heights.size()) != window->CellCount()) std::abort();
    }
    int32_t cells[64];
    for (int level = 0; level < mesh.LevelCount && level < 4; ++level)
        mesh.ReadRegion(cells, 8, 8, 120, 120, level);
    double h = 0;
    for (const double f : {0.0, 0.25, 0.5, 0.999})
        for (const int mode : {0, 1})
            mesh.GetHeightAt(_FPOINT(e.x0 + f * e.Width(), e.y0 + f * e.Height()), h, mode);
    return 0;
}
