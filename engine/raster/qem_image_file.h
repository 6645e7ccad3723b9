#pragma once
// Raster files by extension (qem_image_file.cpp): the BMP codec, the
// conversion of deep kit images for display, the file-kind test by
// content, and the services of later parts of the engine that some file
// types need (PDF pages, wide-area images). Until those are installed the
// types they serve fail to open and save with code 1009.

#include <memory>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "util/gfx/zu_dib.h"

class CFile;
class QemImage;
class ZuProgress;

// A new DIB from a BMP file positioned at its file header: 1-, 4-, 8- and
// 24-bit rows as stored, 16- and 32-bit pixels as 24 bits. Headers of 40,
// 108 and 124 bytes; top-down files are turned bottom-up. Codes: 102 short
// read, 1003 malformed or unsupported, 90 no memory, 9 cancelled.
ZuDibPtr ReadBmpFile(CFile* file, int* code, ZuProgress* progress);
// The 40-byte header of a plain BMP file ("BM", header size 40,
// compression 0), image size computed and colours used defaulted; 1 or 0.
int ReadBmpHeader(CFile* file, BITMAPINFOHEADER* header);

// A deep DIB (16-bit grey, 48- or 64-bit colour) made displayable in its
// own block: flags bit 0 keep it as it is; bit 1 scale by the largest
// sample, else shift right by (flags >> 16) & 15; bit 2 equalise.
void DeepDibToDisplay(ZuDibPtr& dib, int flags, ZuProgress* progress);

// The kind of image file by its first bytes, read at the file's position
// (restored): 1 "BMR\x06", 2 PNG, 3 TIFF or JPEG, 9 engine image, 0 other.
int DetectImageFileKind(CFile* file);

// ---- services of later parts ----

// What the geospatial PDF reader and writer give ".pdf" files.
class QemImagePdfService {
public:
    virtual ~QemImagePdfService() = default;
    // The page as an image with its frame; null on failure.
    virtual std::unique_ptr<QemImage> ReadPage(const QString& path) = 0;
    // The four corners (degrees, JGD2000) and the plane zone (0 none); 0 on failure.
    virtual int Georef(const QString& path, _FPOINT corners[4], int* zone) = 0;
    // Title, author, creator, producer, company and rights; 0 when none.
    virtual int DocInfo(const QString& path, QString fields[6]) = 0;
    // The image as a PDF page at path; 1 written.
    virtual int Write(const QString& path, const QemImage& image) = 0;
};
// Not owned; null removes it.
void QemSetImagePdfService(QemImagePdfService* service);

// What a wide-area image (".wnai") tells of itself.
struct QemWImageInfo {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int colorCount = 0;
    int cmyk = 0;
    CoordInfoRecord frame;
};
// Opens the file and fills the information; 0 when it does not open.
using QemWImageOpener = int (*)(const QString& path, QemWImageInfo& out);
void QemSetWImageOpener(QemWImageOpener opener);
