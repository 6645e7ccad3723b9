#pragma once
// The tiled elevation mesh: a grid of heights too large to hold whole,
// kept in a tile file of square tiles of 32-bit raw heights at full
// resolution (level 0) and reduced levels each half the size of the one
// before, with an index of every tile's place in the file. Only the tiles
// under a request are read (and inflated); no tile survives a call.
//
// The file is read from a local path and held open for the object's life;
// an object whose owning project has a network source reads the header,
// index and tiles as separately named remote pieces instead. Linux has no
// mandatory locks: the file may change underneath, so every tile read
// checks its place against the file's length again.
//
// A tile missing from the index, stored larger than its raw size, or
// inflating to anything but exactly its cells reads as HeightNoData; a tile
// stored at exactly its raw size is raw.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_tile_index.h"
#include "engine/relief/qem_hmesh.h"
#include "platform/core/value_types.h"

class CFile;
class QemHMeshBuffer;
class ZuFile;
class ZuProgress;
struct QemSectionDesc16;

// A window mesh made by the tiled mesh; owned by the caller.
class _HWMesh : public QemHMesh {
public:
    _HWMesh(int32_t coordType, int32_t datum, int32_t kei, int32_t utmZone, double heightFactor, double upp);
    QString GetRuntimeClass() const override { return QStringLiteral("_HWMesh"); }
    // Takes the block (exactly width x height values); Min and Max from its
    // ordinary values. 0 without a block (or one of another size).
    int SetData(const FRect& rect, int32_t width, int32_t height, std::vector<int32_t> heights);
};

// The fixed fields of the 2,312-byte header (the descriptors at 1796).
struct HWMeshFileHeader {
    int32_t HeaderSize = 0;
    uint32_t Magic = 0;
    int32_t MeshWidth = 0;
    int32_t MeshHeight = 0;
    int32_t LevelCount = 0;
    int32_t TilesAcross = 0;
    int32_t TilesDown = 0;
    int32_t TileWidth = 0;
    int32_t TileHeight = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    double UPP = 0;
    double HeightFactor = 0;

    static constexpr int kSize = 2312;
    static constexpr uint32_t kMagic = 0x0219A350;
    static constexpr int kFrameAt = 80;
    static constexpr int kDescAt = 1796;
};
extern const QemLayout<HWMeshFileHeader> kHWMeshFileHeaderLayout;

class QemHWMesh : public QemBase, public CoordInfo {
public:
    // Headers beyond these describe no mesh this reader holds.
    static constexpr int kMaxTileSide = 4096;
    static constexpr int kMaxLevels = 32;

    QemHWMesh();
    ~QemHWMesh() override;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemHWMesh"); }

    int Open(const QString& path);
    bool IsOpen() const { return MeshWidth != 0 && MeshHeight != 0; }
    bool HasTileFile() const { return IsOpen() && TileFile != nullptr; }

    // A window of the map rectangle at the coarsest level that still gives
    // cw x ch cells; flag 0x100 writes the size made back.
    std::unique_ptr<_HWMesh> GetMeshForRect(const FRect& rect, int& cw, int& ch, int flags);
    // Mode 0 the containing cell; others interpolate. 1 when a height was found.
    int GetHeightAt(const _FPOINT& point, double& out, int mode);
    int GetCellHeight(int32_t column, int32_t row, double& out);
    // Rows of `width` values, row 0 the level's row y0. 0 when not open or
    // without an array.
    int ReadRegion(int32_t* array, int width, int height, int x0, int y0, int level);

    // Rows y0..y1 of level-0 cells x0..x1 into the buffer from (column,
    // row) on, one row at a time; 0 when the progress cancels.
    int FillBuffer(const RECT& cells, QemHMeshBuffer& buffer, int32_t column, int32_t row,
                   ZuProgress* progress);

    double GetUPP() const { return UPP; }
    // Columns and rows of a level's cells and of its tile grid.
    int32_t LevelColumns(int level) const;
    int32_t LevelRows(int level) const;
    int32_t LevelTilesAcross(int level) const;
    int32_t LevelTilesDown(int level) const;

    std::unique_ptr<ZuFile> TileFile;
    int32_t MeshWidth = 0;
    int32_t MeshHeight = 0;
    int32_t TilesAcross = 0;
    int32_t TilesDown = 0;
    int32_t TileWidth = 128;
    int32_t TileHeight = 128;
    int32_t LevelCount = 15;
    double UPP = 1.0;
    double HeightFactor = 1.0;
    int32_t Min = 0;
    int32_t Max = 0;
    QemTileLevels TileIndex;

private:
    int OpenFromNetSource(const QString& path);
    bool CopyHeader(const uint8_t* bytes);
    int ReadTileIndexAt(CFile* file, const QemSectionDesc16& desc, int64_t fileLength);
    int ReadTileIndex(CFile* file, int levels, int64_t available);
    // The inflater of one thread's tiles.
    class TileScratch;
    // The stored bytes of a tile whose index entry speaks of its cells;
    // false when the index gives none or the read fails.
    bool FetchTile(int tileNumber, int level, std::vector<uint8_t>& stored);
    // The tile's cells (TileWidth x TileHeight) from fetched bytes, raw or
    // one zlib stream; HeightNoData throughout and false when they give none.
    bool DecodeTile(bool fetched, const std::vector<uint8_t>& stored, std::vector<int32_t>& array,
                    const TileScratch& scratch) const;
    // Both; 0 whenever the tile cannot be given.
    int GetTile(int tileNumber, int level, std::vector<int32_t>& array, TileScratch& scratch);
    bool ReadTileBytes(int64_t offset, uint8_t* buffer, int32_t size);
    void CopyTilePart(const std::vector<int32_t>& tile, int column, int row, int32_t* array, int width,
                      int height, int x0, int y0) const;
};
