// A cached tile file from damaged bytes, through the JPEG and PNG readers of
// the tile layer and its conversion for drawing: nothing crashes, a tile
// that does not decode is removed, and a decoded one is a valid DIB.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QFile>

#include "engine/web/qem_cjbk.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QemCJBK* layer = new QemCJBK;
    const QString path = fuzz::ScratchDir() + QStringLiteral("/tile");
    for (int jpeg = 0; jpeg < 2; ++jpeg) {
        for (int flags : {0, 0x10, 0x20}) {
            TileMemCache::Get().Clear();
            {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly)) return 0;
                f.write(reinterpret_cast<const char*>(data), qint64(size));
            }
            int32_t transparency = 0;
            const BITMAPINFOHEADER* dib = layer->LoadCachedTile(path, flags, jpeg, &transparency);
            if (!dib) {
                if (QFile::exists(path)) std::abort();
                continue;
            }
            if (!ZuDib::IsValidHeader(dib)) std::abort();
            int filtered = 0;
            layer->SetOption(2, 1);
            layer->SetOption(4, 40);
            layer->FilterTileDib(dib, &filtered);
            layer->SetOption(2, 0);
            layer->SetOption(4, 0);
        }
    }
    return 0;
}
