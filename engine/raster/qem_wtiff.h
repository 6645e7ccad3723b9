#pragma once
// TIFF and GeoTIFF files through libtiff: whole images into a QemImage,
// regions of tiled or stripped pyramids at a reduced scale for the
// background layers, and images written as TIFF or BigTIFF with their
// georeference as GeoTIFF tags.
//
// Depths read: 1, 2, 3 and 4-bit samples (2 and 3 bits two to a byte in a
// 4-bit DIB), 5 to 8-bit grey and palette, 16-bit grey kept whole, grey with
// alpha as 32 bits, 8 and 16-bit RGB and RGBA (48 and 64 bits), CMYK kept
// as four bytes, 8-bit CIELab as RGB; YCbCr, separate planes and the other
// photometrics through libtiff's RGBA interface, band by band. Other sample
// layouts (floating point, 9 to 15 bits...) are refused with a message.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/zu_geotiff.h"
#include "util/gfx/zu_dib.h"

class QemImage;
class TiffFile;
namespace FileSystem {
class SafeSave;
}
class ZuProgress;
struct tiff;

// The setting SystemEnvMgr/LibTIFF (default 1): TIFF files go through
// QemWTiff rather than another codec.
int IsLibTiffEnabled();

// ---- GeoTIFF tags of an open handle ----
// Makes the handle know the six GeoTIFF tags (nothing when it does).
void RegisterGeoTiffFields(struct tiff* tif);
// Opens with mode "r", "w" or "w8" (BigTIFF); null on failure.
std::unique_ptr<TiffFile> OpenTiffFile(const QString& path, const char* mode);
// Software, PageName, the model tags and the GeoKeys of the record for a
// raster of width x height; 0 (nothing written) without a georeference.
int WriteGeoTiffTags(struct tiff* tif, const ZuGeoTiffInfo* info, int width, int height);
// The georeference tags of the current directory into the key set (reset
// first); 0 for a null handle or key set.
int ReadGeoTiffTags(struct tiff* tif, ZuGeoTiffKeys* keys);

// ---- messages of the TIFF reads and writes (process-wide) ----
void ClearTiffErrorText();
// libtiff's messages of the reads since the last clear, then the last
// message of the reader itself.
QString GetTiffErrorText();
// The reader's own message; null clears it.
void SetTiffMessage(const QString* text);
void TiffErrorHandler(const QString& text);

// Bytes of a DIB row holding that many bits (a multiple of 4).
int64_t DibRowBytesFromBits(int64_t bits);

class QemWTiff : public QemBase, public CoordInfo {
public:
    // One directory of the file: a level of the pyramid.
    struct Level {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
    };

    QemWTiff();
    ~QemWTiff() override;
    QString GetRuntimeClass() const override { return QStringLiteral("QemWTiff"); }

    int IsBigTiff() const { return bigTiff_; }
    // Opens for reading; the number of levels (directories), 0 on failure.
    int Open(const QString& path);
    // The same on a file held in memory (named `name` for titles and side
    // files; a name without folder finds none).
    int OpenMemory(const QByteArray& bytes, const QString& name);
    // Pixels of one directory (page from 1; 0 or less: the page read last,
    // the first after opening; region reads leave it)
    // into the image, with resolution, title, georeference and settings;
    // the key set (may be null) gets a copy of the file's keys. 1, or 0 on
    // failure (message in GetTiffErrorText) or cancel.
    int ReadImage(QemImage* image, int page, ZuGeoTiffKeys* keys, ZuProgress* progress);
    static int LoadImage(const QString& path, QemImage* image, ZuGeoTiffKeys* keys, int page,
                         ZuProgress* progress);
    // A DIB of the level-0 rectangle (clipped to the image; adjusted in
    // place) at `scale` output pixels per source pixel, never enlarged, from
    // the directory whose size fits the scale. A tile or strip that cannot
    // be decoded is left white and its message recorded. Null when not
    // open, the rectangle is empty or memory is short.
    ZuDibPtr ReadRegion(RECT& rect, double scale, int flags = 0, COLORREF color = 0);

    // Opens for writing: flags bit 2 (4) BigTIFF. 1, or 0 on failure. The
    // file takes the path's place only at a Close after writes that all
    // succeeded; until then (and without Close) the old file stays.
    int Create(const QString& path, int flags);
    // Writes the image as the current directory (page above 0: that page of
    // pageCount). flags bit 0: plane-rectangular frames as a user-defined
    // Transverse Mercator; bit 1 (kSignedSamples): 16-bit samples are signed
    // integers (heights), marked so that every reader takes them as such.
    // 1 written; 0 without file or image; -1 when a row or the directory
    // could not be written.
    int WriteImage(QemImage* image, int page, int pageCount, int flags);
    static constexpr int kSignedSamples = 2;
    // Flushes and closes; 0 when nothing was open, the flush failed or (for
    // a file being written) a write failed or it could not take the path's
    // place.
    int Close();

    const BITMAPINFOHEADER& GetHeader() const { return header_; }
    int GetDpi() const { return dpi_; }
    // The engine's TIFF compression code, + 0x200 for CMYK files.
    int GetCompression() const { return compression_; }
    const std::vector<Level>& GetLevels() const { return levels_; }
    const ZuGeoTiffKeys* GetKeys() const { return keys_.get(); }
    // libtiff's messages for this object, each once.
    QStringList GetMessages() const;

private:
    int FinishOpen(const QString& path);
    ZuDibPtr ReadScaled(const RECT& rect, int w, int h);

    QString path_;
    BITMAPINFOHEADER header_{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int dpi_ = 72;
    int compression_ = 0;
    std::vector<Level> levels_;
    int WriteFailed();

    // The save a file being written goes through; before file_, so that the
    // file is closed before an unfinished save removes it.
    std::unique_ptr<FileSystem::SafeSave> save_;
    bool writeFailed_ = false;
    std::unique_ptr<TiffFile> file_;
    std::unique_ptr<ZuGeoTiffKeys> keys_;
    int bigTiff_ = 0;
    QStringList closedMessages_;
    // The directory ReadImage reads without a page (region reads select others).
    uint32_t pageDir_ = 0;
    // The key of this file's decoded blocks kept for region reads (0: none).
    uint64_t cacheId_ = 0;
};

// ---- georeference from side files (qem_image_georef.cpp) ----

// 88 bytes exchanged with the outside wavelet coders (ECW, JPEG 2000).
struct WaveletGeoRecord {
    static constexpr int kSize = 88;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bands = 0;
    uint32_t ratio = 0;
    uint32_t kind = 0;  // 2 geographic degrees, else projected
    double cellX = 0;
    double cellY = 0;
    double x = 0;  // upper-left corner
    double y = 0;
    char datum[16] = {};
    char projection[16] = {};

    void Store(uint8_t* out) const;
    void Load(const uint8_t* in);
};

// x rounded to n decimals through its printed form (x itself for n < 0,
// |x| > 1e15 or 1e-100 < |x| < 1e-10).
double RoundDecimals(double x, int n);
// The world file of the image path into the frame of a raster w x h; the
// EPSG code (0 or less: setting SystemEnvMgr/WorldFileEPSG) names its
// system. `rotation` gets the direction of the first row when not rotated.
// 1 when a file was read and the frame set.
int ReadWorldFile(const QString& imagePath, CoordInfo& frame, int width, int height, double* rotation,
                  int epsg);
int ReadWorldFile(const QString& imagePath, QemImage* image, int epsg);
// Six lines, each centre of the first pixel form; 1 when the file was made.
int WriteWorldFile(const QString& worldPath, const CoordInfoRecord& record, int width, int height);
// The MapInfo table beside the image path ("name.tab"): raster file name,
// frame type, datum and zone, four map and pixel points. 1 when complete.
int ReadTabFile(const QString& imagePath, QString* rasterName, CoordInfoRecord& record,
                std::vector<_FPOINT>& map, std::vector<_FPOINT>& pixels);
// Applies the table: corners of the frame, or control points of the image.
int ApplyTabFile(const QString& imagePath, QString* rasterName, QemImage* image);
// The frame named by a map-sheet file name (unless SystemEnvMgr/
// NoCoordFromName is set).
int ApplyCoordFromName(const QString& imagePath, QemImage* image);
// Bits: 1 corners set, 2 plane zone set, 4 datum set.
int WaveletGeoToFrame(const WaveletGeoRecord& geo, CoordInfoRecord& record);
void WaveletGeoFromFrame(const CoordInfoRecord& record, int width, int height, int ratio,
                         WaveletGeoRecord& out);
void SidExtentToFrame(const double extent[4], CoordInfoRecord& record);
