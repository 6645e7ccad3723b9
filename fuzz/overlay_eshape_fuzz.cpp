// Damaged overlay documents and element records never crash their readers:
// the first input byte picks the form (even: the overlay's XML document,
// odd: one element's binary record of the kind the second byte picks), and
// what reads is written again and its rectangles asked for.

#include <cstdint>
#include <vector>

#include "engine/overlay/qem_eshape.h"
#include "fuzz/fuzz_support.h"
#include "util/core/zu_file.h"

namespace {

std::unique_ptr<QemEShapeElm> Kind(uint8_t k)
{
    switch (k % 12) {
        case 0:
            return std::make_unique<QemEShapeElmLine>(false, true);
        case 1:
            return std::make_unique<QemEShapeElmArea>(true);
        case 2:
            return std::make_unique<QemEShapeSpline>(true);
        case 3:
            return std::make_unique<QemEShapeCirCR>(true);
        case 4:
            return std::make_unique<QemEShapeCirP3>(true);
        case 5:
            return std::make_unique<QemEShapeArcP3>(true);
        case 6:
            return std::make_unique<QemEShapeFan>(true);
        case 7:
            return std::make_unique<QemEShapeEllipse>(true);
        case 8:
            return std::make_unique<QemEShapeEllipseArc>(true);
        case 9:
            return std::make_unique<QemEShapeText>(true);
        case 10:
            return std::make_unique<QemEShapePoint>(true);
        default:
            return std::make_unique<QemEShapeGroup>(0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    std::vector<uint8_t> store(data + 2, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), size - 2, 0, false);
    if (data[0] % 2 == 0) {
        QemEShape o;
        o.ReadBinary(&file, nullptr, nullptr);
        FRect r;
        for (int i = 1; i <= o.GetElementCount(); ++i) o.GetElementBounds(i, &r);
        o.ToXml(nullptr);
        return 0;
    }
    std::unique_ptr<QemEShapeElm> e = Kind(data[1]);
    if (!e->Read(&file)) return 0;
    FRect r;
    e->GetBounds(&r);
    ZuMemFile out;
    e->Write(&out);
    return 0;
}
