// Quick shapes from damaged bytes: the container's XML document and the
// element records of the undo stream. Nothing crashes or sizes an array
// from a count the bytes cannot hold; a document that reads writes back
// as a document that reads to the same shapes (count, kinds, points).
// The first byte picks the input: even, the rest is a document; odd, the
// rest is a run of element records of the kind the byte names. Seeded
// with documents and records our writers made (fuzz/seeds/project_qshape).

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/project/qem_qshape.h"
#include "util/core/zu_file.h"

namespace {

QByteArray Stored(QemQShape& shapes)
{
    ZuMemFile file(nullptr, 0, 1024, true);
    shapes.WriteBinary(&file, nullptr, nullptr);
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

int Read(QemQShape& shapes, QByteArray bytes)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    return shapes.ReadBinary(&file, nullptr, nullptr);
}

std::unique_ptr<QShapeElm> Make(int kind)
{
    switch (kind % 4) {
        case 0:
            return std::make_unique<QShapeV>();
        case 1:
            return std::make_unique<QShapeS>();
        case 2:
            return std::make_unique<QShapeT>();
        default:
            return std::make_unique<QShapePat>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        QemQShape shapes;
        if (!Read(shapes, rest)) return 0;
        // What is handed out is what the document writes.
        int drawable = 0;
        for (int n = 1; n <= shapes.GetCount(); ++n) drawable += shapes.GetShape(n) ? 1 : 0;
        QemQShape again;
        if (!Read(again, Stored(shapes))) std::abort();
        if (again.GetCount() != drawable) std::abort();
        for (int n = 1, m = 0; n <= shapes.GetCount(); ++n) {
            const QShapeElm* a = shapes.GetShape(n);
            if (!a) continue;
            const QShapeElm* b = again.GetShape(++m);
            if (!b || b->GetRuntimeClass() != a->GetRuntimeClass() || b->uID != a->uID) std::abort();
            if (a->IsPolyline() && static_cast<const QShapeV*>(a)->Points.GetSize() !=
                                       static_cast<const QShapeV*>(b)->Points.GetSize())
                std::abort();
        }
        return 0;
    }
    ZuMemFile file(reinterpret_cast<uint8_t*>(rest.data()), uint64_t(rest.size()), 0, false);
    for (int i = 0; i < 64 && file.GetPosition() < file.GetLength(); ++i) {
        std::unique_ptr<QShapeElm> e = Make(data[0] >> 1);
        const uint64_t before = file.GetPosition();
        if (!e->Read(&file)) break;
        if (file.GetPosition() == before) std::abort();
        // A record read back writes the same number of bytes it took
        // (lengths and counts as stored).
        ZuMemFile out(nullptr, 0, 1024, true);
        e->Write(&out);
        if (out.GetLength() != file.GetPosition() - before) std::abort();
    }
    return 0;
}
