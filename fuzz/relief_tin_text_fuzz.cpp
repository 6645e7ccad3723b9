// The triangle lists (".txt", ".csv") with the ".prj" beside them, from
// damaged text. The first byte picks the column order and the list's
// extension; the input splits at its first NUL into the list and the .prj.
// Nothing crashes, every corner names a point, and shared corners are one
// point.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/relief/qem_tin.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui<QCoreApplication>();
    if (size < 1) return 0;
    const int flags = data[0] & 1;
    const bool csv = data[0] & 2;
    const uint8_t* body = data + 1;
    const size_t rest = size - 1;
    const void* nul = std::memchr(body, 0, rest);
    const size_t listSize = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - body) : rest;
    const QString list =
        fuzz::WriteScratch(csv ? QStringLiteral("net.csv") : QStringLiteral("net.txt"), body, listSize);
    const size_t prjAt = nul ? listSize + 1 : rest;
    fuzz::WriteScratch(QStringLiteral("net.prj"), body + prjAt, rest - prjAt);
    QemTin tin;
    tin.ImportTriangleText(list, flags, nullptr);
    if (!tin.CornersValid()) std::abort();
    if (tin.PointCount > 3 * tin.TriangleCount) std::abort();
    CoordInfoRecord record;
    ApplyPrjText(
        QByteArray(reinterpret_cast<const char*>(body + prjAt), static_cast<qsizetype>(rest - prjAt)),
        record);
    (void)TinPrjText(tin);
    return 0;
}
