// Raster images opened by path from damaged files: the reader the extension
// picks (QemImage::LoadFile, with each of its flags, and the header-only
// OpenInfo), with what georeferences the image beside it: a world file, a
// MapInfo .tab file, or a map-sheet code as the file's name. A picture
// file that loads has pixels (the engine's own forms may hold none).
//
// Input: byte 0 picks the extension, byte 1 the load flags (bits 0-2), the
// side file (bits 3-4: none, world file, .tab, both) and the name (bit 5:
// a map-sheet code); bytes 2-3 the side file's length (little-endian, cut
// to what follows); then the side file, then the image file.
// Seeds: fuzz/seeds/raster_path (the raster fixtures of engine/raster with
// their world and .tab files). Run with -malloc_limit_mb=2048.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QFile>
#include <QtCore/QString>

#include "engine/raster/qem_image.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Kind {
    const char* extension;
    const char* world;  // its world file's extension, if it has one
    bool engine;        // one of the engine's own forms
};

constexpr Kind kKinds[] = {
    {".bmp", ".bpw", false},   {".dib", nullptr, false},  {".gif", nullptr, false}, {".tif", ".tfw", false},
    {".tiff", ".tifw", false}, {".pcx", nullptr, false},  {".jpg", ".jgw", false},  {".jpeg", ".jpw", false},
    {".tga", nullptr, false},  {".png", ".pgw", false},   {".pns", nullptr, false}, {".rez", nullptr, true},
    {".kvi", nullptr, true},   {".naiex", nullptr, true}, {".hdp", nullptr, false}, {".ecw", ".eww", false},
    {".pdf", ".pdw", false},   {".wnai", nullptr, false}, {".ppm", nullptr, false}, {".jps", nullptr, false},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    fuzz::StartGui();
    const Kind& kind = kKinds[data[0] % kKindCount];
    const int flags = data[1] & 7;
    const int side = (data[1] >> 3) & 3;
    const QString name = (data[1] & 0x20) ? QStringLiteral("533945") : QStringLiteral("in");
    size_t sideLength = size_t(data[2]) | size_t(data[3]) << 8;
    const uint8_t* rest = data + 4;
    size_t n = size - 4;
    if (side == 0) sideLength = 0;
    if (sideLength > n) sideLength = n;

    const QString base = fuzz::ScratchDir() + u'/' + name;
    const QString extension = QString::fromLatin1(kind.extension);
    const QString worldPath = kind.world ? base + QString::fromLatin1(kind.world) : QString();
    const QString tabPath = base + QStringLiteral(".tab");
    if (!worldPath.isEmpty()) QFile::remove(worldPath);
    QFile::remove(tabPath);
    if ((side & 1) && kind.world)
        fuzz::WriteScratch(name + QString::fromLatin1(kind.world), rest, sideLength);
    if (side & 2) fuzz::WriteScratch(name + QStringLiteral(".tab"), rest, sideLength);
    const QString path = fuzz::WriteScratch(name + extension, rest + sideLength, n - sideLength);

    {
        QemImage image;
        int code = 0;
        if (image.LoadFile(path, &code, flags, nullptr) && !kind.engine && !image.GetDib()) std::abort();
    }
    {
        QemImage image;
        BITMAPINFOHEADER header{};
        int code = 0;
        image.OpenInfo(path, &header, &code);
    }
    QFile::remove(path);
    return 0;
}
