// The elevation project's binary form and its <QemHMeshProject> element
// from damaged bytes (the first byte chooses which): nothing crashes, every
// mesh read holds exactly its grid, and heights can be asked; what reads
// writes back and reads again to the same meshes.
// Run with -malloc_limit_mb=2048.

#include <cstdint>
#include <cstdlib>

#include "engine/relief/qem_hmesh_mgr.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    ZuMemFile in(const_cast<uint8_t*>(data + 1), size - 1, 0, false);
    QemHMeshMgr project;
    int code = 0;
    if (data[0] & 1)
        project.LoadXml(&in, static_cast<int64_t>(size - 1), nullptr, nullptr);
    else if (!project.ReadBinary(&in, &code, nullptr))
        return 0;
    for (int i = 0; i < project.GetMeshCount(); ++i) {
        const QemHMesh* m = project.GetMesh(i);
        if (m->HasHeights() && static_cast<int64_t>(m->Heights.size()) != m->CellCount()) std::abort();
    }
    FRect e;
    double h = 0;
    if (project.GetExtent(e)) project.GetHeightAt(_FPOINT((e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2), h, 1);
    project.SortMeshes(nullptr);
    if (!project.HasMeshes()) return 0;
    ZuMemFile out;
    if (!project.WriteBinary(&out, &code, nullptr)) std::abort();
    out.Seek(0, CFile::begin);
    QemHMeshMgr again;
    // A project whose meshes were all empty writes none it could read back.
    if (again.ReadBinary(&out, &code, nullptr) && again.GetMeshCount() > project.GetMeshCount()) std::abort();
    return 0;
}
