// The user's map definitions ("CJBKDef.txt") from damaged bytes, in any of
// the encodings the text reader recognises: nothing crashes, and every row
// taken has its id in the catalogue with levels only where it said.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QFile>

#include "engine/web/qem_cjbk.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::ScratchDir() + QStringLiteral("/CJBKDef.txt");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    XyzCatalogue cat;
    const int rows = cat.ReadDefinitionsFile(path);
    if (rows < 0 || size_t(cat.Entries().size()) > size_t(rows)) std::abort();
    for (const XyzMapEntry& e : cat.Entries()) {
        if (cat.Find(e.id) != &e) std::abort();
        for (uint8_t level : e.levels)
            if (level > 1) std::abort();
    }
    std::vector<const XyzMapEntry*> list;
    for (int z = 0; z < 20; ++z) cat.ListByZoom(z, list);
    return 0;
}
