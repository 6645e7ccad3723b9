// A ".wnav" file from damaged bytes: the index reader and then every item
// reader. Nothing crashes, the index never holds more items than the bytes
// could describe, and an item that reads is a layer.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/layer/qem_layer.h"
#include "engine/web/qem_waline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader keeps its file open, so the bytes go to a file.
    static const QString path = QDir::temp().filePath(QStringLiteral("kiv_wnav_fuzz_%1.wnav").arg(getpid()));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QemWLayer w;
    if (!w.LoadFile(path, 0)) return 0;
    if (w.GetItemCount() > int64_t(size) / QemWLayer::kItemSize + 1) std::abort();
    std::vector<int> list;
    w.FindItemsInRect(FRect{-1e300, -1e300, 1e300, 1e300}, list);
    for (int j = 0; j < w.GetItemCount() && j < 70; ++j)
        if (std::shared_ptr<QemLayer> layer = w.GetItemLayer(j)) layer->GetArcCountEx();
    return 0;
}
