// Elevation-model files from damaged bytes. The first byte picks the
// extension (and so the reader); for .dem the input splits at its first NUL
// into the grid and the .HDR beside it. Nothing crashes, and a mesh read
// holds heights for exactly its grid.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/relief/qem_hmesh.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui<QCoreApplication>();
    if (size < 1) return 0;
    static const char* const kNames[] = {"grid.csv", "5339.hgf", "grid.asc",  "N35E139.hgt",
                                         "grid.dem", "grid.tif", "grid.mesh", "533945.hgf"};
    const QString name = QString::fromLatin1(kNames[data[0] % 8]);
    const uint8_t* body = data + 1;
    const size_t rest = size - 1;
    size_t gridSize = rest;
    if (name.endsWith(QLatin1String(".dem"))) {
        const void* nul = std::memchr(body, 0, rest);
        gridSize = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - body) : rest;
        const size_t headerAt = nul ? gridSize + 1 : rest;
        fuzz::WriteScratch(QStringLiteral("grid.HDR"), body + headerAt, rest - headerAt);
    }
    const QString path = fuzz::WriteScratch(name, body, gridSize);
    QemHMesh mesh;
    if (mesh.Import(path) && mesh.HasHeights() && !mesh.HasGrid()) std::abort();
    return 0;
}
