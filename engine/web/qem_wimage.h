#pragma once
// The tiled image cache: a very large georeferenced raster stored as a tile
// pyramid in one ".wnai" file (a 3,324-byte header, the tiles of level 0 and
// of up to 15 levels each half the size of the one before, and an index of
// every tile's place). The object never holds the whole image: it reads a
// pixel rectangle at a level into a packed DIB, decoding only the tiles the
// rectangle touches and keeping decoded tiles in a cache with a byte budget.
//
// The file is read from a local path, held open for the object's life, or,
// for an object of a project served from a network source, as byte ranges
// fetched one by one as separately named remote files. Files made elsewhere
// are not trusted: the header is checked against itself when opened, and
// every tile's size again when it is read, since the file may change
// underneath (Linux has no mandatory lock that would keep writers out).
//
// Rectangles are inclusive level-0 pixel coordinates {x0, y0, x1, y1}, y
// downward from the top row. DIBs handed out are packed: the 40-byte
// header, the colour table, the rows bottom-up, each padded to 4 bytes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_tile_index.h"
#include "engine/base/qem_sections.h"
#include "engine/web/qem_wide_image.h"
#include "platform/core/value_types.h"

class CFile;

// One decoded tile in the image's cache: the stamp of the request that last
// stored or read it, and the tile's raw bytes. The image makes, reads,
// stamps and deletes entries only under its own lock.
struct _WImageTile {
    _WImageTile() = default;
    ~_WImageTile();
    _WImageTile(const _WImageTile&) = delete;
    _WImageTile& operator=(const _WImageTile&) = delete;

    uint32_t Stamp = 0;
    QByteArray Bytes;
};
using WICache = _WImageTile;

// The fixed header at the start of a ".wnai" file (little-endian).
struct WImageFileHeader {
    static constexpr int kSize = 3324;
    static constexpr int32_t kMagic = 0x024B19BF;
    static constexpr int kDescriptorOffset = 2812;

    int32_t HeaderSize = 0;
    int32_t Magic = 0;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    int32_t BitCount = 0;
    int32_t ColorsUsed = 0;
    int32_t TilesAcross = 0;
    int32_t TilesDown = 0;
    int32_t TileWidth = 0;
    int32_t TileHeight = 0;
    int32_t LevelCount = 0;
    uint8_t TileCompression = 0;
    uint8_t MonoCompression = 0;
    uint8_t ImageFlag = 0;
    uint8_t FillByte = 0;
    uint8_t Frame[CoordInfoRecord::kSize] = {};
    uint8_t ColorTable[1024] = {};  // 256 RGBQUAD (blue, green, red, 0)
    uint8_t LevelFormat[16] = {};
    QemSectionDesc16 Title;  // descriptor 0
    QemSectionDesc16 Index;  // descriptor 1: size, level count, offset

    void Load(const uint8_t* in);
    void Store(uint8_t* out) const;
};

class QemWImage : public QemBase, public CoordInfo, public QemWideImage {
public:
    // GetDib and Prefetch flags.
    static constexpr int kExplicitLevel = 0x10;  // the level is flags & 0xF
    static constexpr int kEvenLevel = 0x20;      // bit 0 of the chosen level cleared
    static constexpr int kCallerOwns = 0x100;    // malloc'ed DIB; the caller free()s it
    static constexpr int kUnclipped = 0x200;     // neither clipped nor rejected; pre-filled
    static constexpr int kLargeDib = 0x400;      // up to 0xC0000000 pixel bytes, not 0x20000000

    // The limits a header must keep to open.
    static constexpr int kMaxTileSide = 4096;
    static constexpr int kMaxLevels = 16;
    static constexpr int32_t kMaxLevelTiles = 100000000;

    QemWImage();
    ~QemWImage() override;
    QemWImage(const QemWImage&) = delete;
    QemWImage& operator=(const QemWImage&) = delete;
    QString GetRuntimeClass() const override { return QStringLiteral("QemWImage"); }

    // Opens the ".wnai" file at the path (through the owning project's
    // network source when it has one). 1 on success, 0 on failure; called
    // once on a new object.
    int Open(const QString& path) override;
    // The pixels of the rectangle (clipped in place unless kUnclipped) at the
    // level that the scale (device pixels per level-0 pixel) selects; ramp
    // levels run from `rampColor` to white. Unless kCallerOwns the DIB lies
    // in the object's buffer and stays valid until the next GetDib. Null when
    // not open, the rectangle is empty or outside, the level cannot be read
    // or the DIB would be too large.
    BITMAPINFOHEADER* GetDib(RECT& rect, double scale, int flags, COLORREF rampColor);
    // Loads the non-empty tiles of the rectangle at the level GetDib would
    // choose (flags kExplicitLevel and kEvenLevel only) into the cache,
    // whatever its budget; the next GetDib trims it.
    void Prefetch(RECT& rect, double scale, int flags);
    // Closes the local file; cached tiles stay. Always 1.
    int CloseTileFile();

    bool IsOpen() const { return width_ != 0 && height_ != 0; }
    bool HasTileFile() const { return IsOpen() && tileFile_ != nullptr; }

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetBitCount() const { return bitCount_; }
    int GetColorsUsed() const { return colorsUsed_; }
    int GetLevelCount() const { return levelCount_; }
    int GetImageFlag() const { return imageFlag_; }
    // The image flag's CMYK bit (bit 0): the pixels came from CMYK data.
    int GetCmyk() const { return imageFlag_ & 1; }
    int GetTileWidth() const { return tileWidth_; }
    int GetTileHeight() const { return tileHeight_; }
    const RGBQUAD* GetColorTable() const { return colorTable_; }

    // The cache's byte budget; 0 stops reads from caching.
    void SetCacheLimit(uint64_t bytes) { cacheLimit_ = bytes; }
    uint64_t GetCacheLimit() const { return cacheLimit_; }
    uint64_t GetCacheBytes() const;
    bool IsTileCached(int tileNumber, int level) const;
    // Tiles found in the cache and tiles read from the file since opening.
    uint64_t GetCacheHits() const { return hits_; }
    uint64_t GetTileReads() const { return reads_; }

    // Level geometry: bits per pixel (0 for a level that cannot be read),
    // ramp levels, tile columns and rows, and the bytes of one raw tile.
    int GetLevelBits(int level) const;
    bool IsRampLevel(int level) const;
    int GetLevelTilesAcross(int level) const;
    int GetLevelTilesDown(int level) const;
    int64_t RawTileBytes(int level) const;
    // The level GetDib and Prefetch choose for a scale and flags.
    int ChooseLevel(double scale, int flags) const;

    // ---- the background layers' wide-image interface ----
    QString GetPathName() const override { return const_cast<QemWImage*>(this)->QemBase::GetPathName(); }
    QString GetPathName() override { return QemBase::GetPathName(); }
    void SetProject(QemBase* project) override { QemBase::SetProject(project); }
    void SetMemoryBudget(uint64_t bytes) override { SetCacheLimit(bytes); }
    // The interface's rectangles take their far edges exclusive, as the
    // other region readers do. ReadRegion: GetDib at 1 / reduction device
    // pixels per pixel, in the object's buffer, the rectangle set to the
    // level-0 pixels the DIB covers (whole level pixels, cut at the image's
    // edge). Prefetch: the tiles of that read into the cache.
    const BITMAPINFOHEADER* ReadRegion(RECT& rect, double reduction, int flags, COLORREF color) override;
    void Prefetch(RECT& rect, double reduction) override;

    // The remote name of a piece of a network-served file: drive, folder and
    // name of the path, "$", the offset and "$" the length in upper-case
    // hexadecimal, then the extension ("D:\m\a$0$CFC.wnai").
    static QString NetPieceName(const QString& path, int64_t offset, uint32_t length);

private:
    using TileEntry = QemTileEntry;  // Count: the raw tile size

    int OpenFromNetSource(const QString& path);
    void CopyHeader(const WImageFileHeader& h);
    bool HeaderIsSound(const WImageFileHeader& h) const;
    int ReadTileIndexAt(CFile* file, const QemSectionDesc16& desc, int64_t fileLength);
    int ReadTileIndex(CFile* file, int levels, int64_t available);
    int CopyTilesToDib(BITMAPINFOHEADER* dib, int x0, int y0, int level);
    void CopyTileToDib(BITMAPINFOHEADER* dib, const uint8_t* tile, int column, int row, int x0, int y0,
                       int level) const;
    // The raw bytes of a tile: the cache's own (shared, never copied), or
    // the tile read now, or the level's fill.
    QByteArray GetTile(int tileNumber, int level);
    void PrefetchTiles(const RECT& levelRect, int level);
    void PrefetchTile(int tileNumber, int level);
    // A tile read into a buffer of RawTileBytes(level) bytes; `stored`
    // holds its stored bytes between calls.
    bool ReadTile(const TileEntry& entry, int level, uint8_t* buffer, std::vector<uint8_t>& stored);
    bool ReadTileBytes(int64_t offset, uint8_t* buffer, int32_t size);
    bool DecodeTile(const uint8_t* stored, int32_t size, uint8_t* buffer, int code, int level) const;
    int CompressionOf(int level) const;
    uint8_t FillValue(int level) const;
    bool GetCachedTile(uint64_t key, QByteArray& tile);
    void AddToCache(uint64_t key, const QByteArray& tile, bool evict);
    // Removes tiles of earlier requests, oldest first, until the cache is below
    // the mark (or four fifths of it).
    void RemoveOldest(uint64_t mark, bool fourFifths);
    void TrimCache();
    void ClearCache();
    uint64_t TileKey(int tileNumber, int level) const
    {
        return (uint64_t(level) << 32) | uint32_t(tileNumber);
    }

    std::unique_ptr<CFile> tileFile_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitCount_ = 0;
    int32_t colorsUsed_ = 0;
    RGBQUAD colorTable_[256] = {};
    int32_t tilesAcross_ = 0;
    int32_t tilesDown_ = 0;
    int32_t tileWidth_ = 256;
    int32_t tileHeight_ = 256;
    int32_t levelCount_ = 8;
    int32_t tileCompression_ = 0;
    int32_t monoCompression_ = 5;
    int32_t jpegQuality_ = 90;
    int32_t imageFlag_ = 0;
    uint8_t fillByte_ = 0xFF;
    uint8_t levelFormat_[16] = {};
    std::vector<std::vector<TileEntry>> tileIndex_;

    std::unordered_map<uint64_t, std::unique_ptr<_WImageTile>> tileCache_;
    uint64_t cacheBytes_ = 0;
    uint64_t cacheLimit_ = 0x4000000;
    std::atomic<uint32_t> requestStamp_{0};
    std::atomic<uint64_t> hits_{0};
    std::atomic<uint64_t> reads_{0};
    // The DIB of the last GetDib; only what the DIB covers is written, so
    // it is left uninitialised when it grows.
    std::unique_ptr<uint8_t[]> dibBuffer_;
    size_t dibBufferSize_ = 0;
    // Re-entrant, as the owning thread's try-lock in TrimCache must succeed.
    mutable std::recursive_mutex cacheLock_;
};

// The raster description reader's view of a ".wnai" file (installed as its
// opener by InstallEngineWebServices).
struct QemWImageInfo;
int QemOpenWImageInfo(const QString& path, QemWImageInfo& out);
