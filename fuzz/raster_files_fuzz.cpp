// Damaged raster files never crash the readers of raster files by
// extension nor make them ask for more memory than the file could fill:
// BMP, PCX, TGA, GIF, PNG and JPEG (with its EXIF block), the image kit's
// TIFF reader, the EXIF parser of JPEG and TIFF files and the XML element
// of an image, the codec wrapper's reader of every extension, and the check
// of the HD Photo decoder program's output. The first byte picks the
// reader; the rest is the file. HD Photo (15) is decoded by that program,
// as in the running program: a crash of jxrlib ends only its process.
// Seeds: fuzz/seeds/raster_files (the raster-file fixtures of engine/raster,
// each behind its selector byte).
// Run with -malloc_limit_mb=2048. KIV_FUZZ_SELECTOR=N keeps every input on
// reader N (its first byte is still passed over), to fuzz one reader alone.

#include <cstdint>
#include <vector>

#include "engine/base/zu_geotiff.h"
#include "engine/raster/geotiff_kit.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_image_exif.h"
#include "engine/raster/qem_image_file.h"
#include "engine/raster/zu_wic.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/hd_photo_codec.h"
#include "util/core/zu_file_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const int pinned = qEnvironmentVariableIsSet("KIV_FUZZ_SELECTOR")
                                  ? qEnvironmentVariableIntValue("KIV_FUZZ_SELECTOR") % 17
                                  : -1;
    const int kind = pinned >= 0 ? pinned : data[0] % 17;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    ZuDibPtr dib;
    switch (kind) {
        case 0: {
            CMemFile file;
            file.Write(body, unsigned(n));
            file.Seek(0, CFile::begin);
            int code = 0;
            ReadBmpFile(&file, &code, nullptr);
            file.Seek(0, CFile::begin);
            BITMAPINFOHEADER h;
            ReadBmpHeader(&file, &h);
            DetectImageFileKind(&file);
            break;
        }
        case 1: {
            int dpi = 0;
            ImageKit::DecodePcx(body, n, dib, &dpi);
            break;
        }
        case 2:
            ImageKit::DecodeTga(body, n, dib);
            break;
        case 3: {
            int32_t t = 0;
            ImageKit::DecodeGif(body, n, dib, &t);
            break;
        }
        case 4: {
            ImageKit::PngExtras extras;
            ImageKit::DecodePngEx(body, n, dib, &extras);
            break;
        }
        case 5: {
            ImageKit::JpegExtras extras;
            ImageKit::ReadJpegExtras(body, n, extras);
            ImageKit::DecodeJpeg(body, n, dib);
            // A tile's decode into its own rows, bottom row first.
            std::vector<uint8_t> tile(16 * 16 * 3);
            ImageKit::DecodeJpegInto(body, n, 16, 16, 24, tile.data() + 15 * 48, -48);
            break;
        }
        case 6:
        case 7: {
            CMemFile file;
            file.Write(body, unsigned(n));
            ExifTagRecord record;
            record.ParseJpegExif(&file);
            break;
        }
        case 8: {
            const QString path = fuzz::WriteScratch(QStringLiteral("in.tif"), body, n);
            int compression = 0, dpi = 0, flags = 0, pages = 0;
            ZuGeoTiffKeys keys;
            BITMAPINFOHEADER h;
            GeoTiffKitInfo(path, &h, &dpi, &keys, &flags);
            GeoTiffKitPageCount(path, &pages);
            GeoTiffKitReader(path, dib, nullptr, &compression, &dpi, &keys);
            break;
        }
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: {
            static const char* const kExtensions[] = {".ico", ".tif", ".png", ".gif", ".jpg", ".hdp"};
            const QString path = fuzz::WriteScratch(QStringLiteral("in") + kExtensions[kind - 10], body, n);
            for (bool convert : {true, false}) {
                ZuWIC wic;
                wic.SetConvertCmyk(convert);
                int error = 0;
                wic.Load(path, &error);
            }
            break;
        }
        case 16: {
            HdPhoto::Picture picture;
            HdPhoto::ReadDecoderOutput(QByteArray(reinterpret_cast<const char*>(body), qsizetype(n)), 1 << 24,
                                       picture);
            break;
        }
        default: {
            // The XML form; the pixel file it names is looked for beside it.
            const QString path = fuzz::WriteScratch(QStringLiteral("in.naiex"), body, n);
            QemImage image;
            image.LoadFile(path, nullptr, 0, nullptr);
            break;
        }
    }
    return 0;
}
