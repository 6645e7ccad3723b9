/*
 * Turns a tile file, local or fetched piece by piece over the network, into height windows and
 * single heights. Opening checks the header, takes the sizes and coordinate frame from it, and
 * loads the tile index; the remaining requests depend on those. A request turns map coordinates
 * into cells, cells into tile numbers, and looks each tile up in the index before its bytes are
 * read and decoded. Window requests go through ReadRegion, which reads in sequence and decodes on
 * several threads; point requests decode one tile per cell. A tile that cannot be given becomes
 * HeightNoData in a window and a 0 return for a point.
 */
#include "engine/relief/qem_hwmesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <libdeflate.h>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "engine/project/qem_mgr.h"
#include "engine/relief/relief_bands.h"
#include "util/core/zu_file.h"
#include "util/gfx/zu_compress.h"

namespace {

using H = HWMeshFileHeader;
// Each entry pairs a member with its byte offset in the stored header. The offsets have gaps, such
// as bytes 8 to 15, so the struct's own memory layout must not be taken for the file's.
constexpr QemField kHeaderFields[] = {
    QemF<&H::HeaderSize>("HeaderSize", 0),
    QemF<&H::Magic>("Magic", 4),
    QemF<&H::MeshWidth>("MeshWidth", 16),
    QemF<&H::MeshHeight>("MeshHeight", 20),
    QemF<&H::LevelCount>("LevelCount", 24),
    QemF<&H::TilesAcross>("TilesAcross", 32),
    QemF<&H::TilesDown>("TilesDown", 36),
    QemF<&H::TileWidth>("TileWidth", 40),
    QemF<&H::TileHeight>("TileHeight", 44),
    QemF<&H::Min>("Min", 48),
    QemF<&H::Max>("Max", 52),
    QemF<&H::UPP>("UPP", 64),
    QemF<&H::HeightFactor>("HeightFactor", 72),
};

constexpr uint32_t kOpenFlags =
    CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary | CFile::osRandomAccess;
// The flag value of every remote piece request.
constexpr int kNetPieceFlags = 48;

enum : int { kTitleDesc = 0, kIndexDesc = 1 };

// The caller must pass a whole header of H::kSize bytes; the index is not checked here.
QemSectionDesc16 DescAt(const uint8_t* header, int index)
{
    return QemSectionDesc16::Load(header + H::kDescAt + index * QemSectionDesc16::kSize);
}

}  // namespace

const QemLayout<HWMeshFileHeader> kHWMeshFileHeaderLayout{"HWMeshFileHeader", H::kSize, kHeaderFields};

// ---- window meshes -------------------------------------------------------------------

_HWMesh::_HWMesh(int32_t coordType, int32_t datum, int32_t kei, int32_t utmZone, double heightFactor,
                 double upp)
{
    CoordType = coordType;
    JGD = datum;
    KEI = kei;
    UtmZone = utmZone;
    HeightFactor = heightFactor;
    UPP = upp;
}

// Rect, Width and Height are set even when the block is refused, so a 0 return leaves a mesh with
// a size but without the new heights.
int _HWMesh::SetData(const FRect& rect, int32_t width, int32_t height, std::vector<int32_t> heights)
{
    Rect = rect;
    Width = width;
    Height = height;
    // The empty test is needed for a 0 x 0 mesh, whose product would match an empty block. The
    // product is taken in 64 bits so that large sizes cannot wrap around to a matching count.
    if (heights.empty() || static_cast<int64_t>(heights.size()) != int64_t{width} * height) return 0;
    Heights = std::move(heights);
    CalcMinMax();
    return 1;
}

// ---- the object ----------------------------------------------------------------------

QemHWMesh::QemHWMesh() = default;

QemHWMesh::~QemHWMesh() = default;

std::unique_ptr<QemBase> QemHWMesh::CreateObject() { return std::make_unique<QemHWMesh>(); }

// Halving rounds up, so a partly covered last cell is kept: 1000 columns at level 3 give (999 >>
// 3) + 1 = 125, and 1001 give 126.
int32_t QemHWMesh::LevelColumns(int level) const { return ((MeshWidth - 1) >> level) + 1; }
int32_t QemHWMesh::LevelRows(int level) const { return ((MeshHeight - 1) >> level) + 1; }
// The last column index of the level, divided by the tile width, gives the last tile. With 1000
// columns and tiles of 128, level 0 has 999 / 128 + 1 = 8 tiles across and level 3 has 124 / 128 +
// 1 = 1.
int32_t QemHWMesh::LevelTilesAcross(int level) const { return ((MeshWidth - 1) >> level) / TileWidth + 1; }
int32_t QemHWMesh::LevelTilesDown(int level) const { return ((MeshHeight - 1) >> level) / TileHeight + 1; }

// Members change only after every check has passed. On false they keep their former values, so the
// callers zero the mesh size themselves.
bool QemHWMesh::CopyHeader(const uint8_t* bytes)
{
    H h;
    QemRead(kHWMeshFileHeaderLayout, bytes, h);
    if (h.HeaderSize != H::kSize || h.Magic != H::kMagic) return false;
    // Sizes that name no grid (or tiles no reader could hold) describe no
    // mesh: nothing is opened rather than every tile later failing.
    if (h.MeshWidth < 1 || h.MeshHeight < 1 || h.TileWidth < 1 || h.TileWidth > kMaxTileSide ||
        h.TileHeight < 1 || h.TileHeight > kMaxTileSide || h.LevelCount < 1 || h.LevelCount > kMaxLevels)
        return false;
    // The limits just passed keep later arithmetic in range: a level is at most 31, a valid shift
    // for 32 bits, and the largest tile is 4096 x 4096 x 4 = 67,108,864 bytes, which fits an
    // int32_t.
    MeshWidth = h.MeshWidth;
    MeshHeight = h.MeshHeight;
    // Tile numbering does not use these two stored counts; it works from LevelTilesAcross and
    // LevelTilesDown, which hold for every level.
    TilesAcross = h.TilesAcross;
    TilesDown = h.TilesDown;
    TileWidth = h.TileWidth;
    TileHeight = h.TileHeight;
    LevelCount = h.LevelCount;
    Min = h.Min;
    Max = h.Max;
    HeightFactor = h.HeightFactor;
    UPP = h.UPP;
    CoordInfoRecord frame;
    frame.Load(bytes + H::kFrameAt);
    SetRecord(frame);
    return true;
}

int QemHWMesh::Open(const QString& path)
{
    // An object that already holds a tile file refuses a second Open, so the open file and its
    // index stay matched.
    if (path.isEmpty() || HasTileFile()) return 0;
    if (QemMgr* project = GetProject(); project && project->HasNetSource()) return OpenFromNetSource(path);
    auto file = std::make_unique<ZuFile>(0);
    if (!file->Open(path, kOpenFlags)) return 0;
    uint8_t bytes[H::kSize];
    if (ReadFileBytes(file.get(), bytes, H::kSize) != H::kSize || !CopyHeader(bytes)) {
        // Zero sizes are what IsOpen tests, so the object counts as closed after a refused header.
        MeshWidth = MeshHeight = 0;
        return 0;
    }
    const auto length = static_cast<int64_t>(file->GetLength());
    // Neither a missing title nor a damaged index keeps the file from
    // opening: the tiles that were not indexed give no heights.
    QString title;
    const QemSectionDesc16 t = DescAt(bytes, kTitleDesc);
    if (t.offset > 0 && t.length > 0 && t.offset < length &&
        ReadStringSection16Ex(file.get(), t, title, 0, 0))
        SetTitle(title);
    ReadTileIndexAt(file.get(), DescAt(bytes, kIndexDesc), length);
    file->Seek(0, CFile::begin);
    // The file is handed over only at the end, so the earlier returns drop it with the local
    // pointer. From here on ReadTileBytes reads this file and not the network.
    TileFile = std::move(file);
    SetPathName(path);
    return 1;
}

// Asks for the header and the index as two pieces named by path, offset and length. Unlike a local
// open, the result is that of the index read, and no title is read.
int QemHWMesh::OpenFromNetSource(const QString& path)
{
    QemMgr* project = GetProject();
    if (!project || !project->HasNetSource()) return 0;
    const QString headerName = QemNetPieceName(path, 0, H::kSize);
    std::unique_ptr<CFile> remote(project->OpenNetFile(&headerName, kNetPieceFlags, nullptr));
    if (!remote) return 0;
    // Zeros first: if no bytes arrive, HeaderSize reads as 0 and CopyHeader refuses the header.
    uint8_t bytes[H::kSize] = {};
    remote->Seek(0, CFile::begin);
    ReadFileBytes(remote.get(), bytes, H::kSize);
    remote.reset();
    if (!CopyHeader(bytes)) {
        MeshWidth = MeshHeight = 0;
        return 0;
    }
    const QemSectionDesc16 desc = DescAt(bytes, kIndexDesc);
    TileIndex.clear();
    if (desc.offset <= 0 || desc.length <= 0 || desc.count <= 0) return 0;
    const QString indexName = QemNetPieceName(path, desc.offset, static_cast<uint32_t>(desc.length));
    remote.reset(project->OpenNetFile(&indexName, kNetPieceFlags, nullptr));
    if (!remote) return 0;
    remote->Seek(0, CFile::begin);
    // The index is read level by level against sizes worked out from the header, so a differing
    // level count is refused before any entry is read.
    const int read = desc.count == LevelCount ? ReadTileIndex(remote.get(), desc.count, desc.length) : 0;
    if (!read) TileIndex.clear();
    // Later tile requests build their piece names from this path; without it ReadTileBytes gives
    // nothing.
    SetPathName(path);
    return read;
}

int QemHWMesh::ReadTileIndexAt(CFile* file, const QemSectionDesc16& desc, int64_t fileLength)
{
    // Cleared before any check, so each early return leaves an empty index and FetchTile then
    // refuses every tile.
    TileIndex.clear();
    if (desc.offset <= 0 || desc.length <= 0 || desc.count <= 0) return 0;
    // An index of another number of levels, or one reaching past the end of
    // the file, belongs to some other mesh.
    if (desc.count != LevelCount || desc.offset > fileLength || desc.length > fileLength - desc.offset)
        return 0;
    // The range test above subtracts instead of adding, so a huge offset plus length cannot
    // overflow. With a 1000-byte file, offset 900 and length 200, 200 > 100 refuses it.
    if (file->Seek(desc.offset, CFile::begin) != static_cast<uint64_t>(desc.offset)) return 0;
    return ReadTileIndex(file, desc.count, desc.length);
}

int QemHWMesh::ReadTileIndex(CFile* file, int levels, int64_t available)
{
    // The callback tells the reader how many tiles each level must have. A 1000 x 600 mesh with
    // tiles of 128 has 8 x 5 = 40 at level 0 and 1 at level 3.
    return ReadQemTileIndex(
        file, levels, available, [this](int n) { return int64_t{LevelTilesAcross(n)} * LevelTilesDown(n); },
        TileIndex);
}

// ---- tiles ---------------------------------------------------------------------------

bool QemHWMesh::ReadTileBytes(int64_t offset, uint8_t* buffer, int32_t size)
{
    // Succeeds only when exactly size bytes were read; after false the buffer's content must not
    // be used.
    if (offset < 0 || size <= 0) return false;
    // A file exception becomes a plain false, so one unreadable tile does not end the whole
    // request.
    try {
        if (TileFile) {
            // The file may have changed since it was opened.
            const auto length = static_cast<int64_t>(TileFile->GetLength());
            if (offset > length || size > length - offset) return false;
            if (TileFile->Seek(offset, CFile::begin) != static_cast<uint64_t>(offset)) return false;
            return ReadFileBytes(TileFile.get(), buffer, size) == size;
        }
        QemMgr* project = GetProject();
        const QString path = QemBase::GetPathName();
        if (!project || !project->HasNetSource() || path.isEmpty()) return false;
        const QString name = QemNetPieceName(path, offset, static_cast<uint32_t>(size));
        std::unique_ptr<CFile> remote(project->OpenNetFile(&name, kNetPieceFlags, nullptr));
        if (!remote) return false;
        remote->Seek(0, CFile::begin);
        return ReadFileBytes(remote.get(), buffer, size) == size;
    } catch (const CFileException&) {
        return false;
    }
}

// libdeflate inflates a whole tile in one call, several times faster than
// zlib's stream; without its inflater (no memory) zlib's stream does it.
class QemHWMesh::TileScratch {
public:
    TileScratch() : inflater_(libdeflate_alloc_decompressor()) {}
    ~TileScratch()
    {
        if (inflater_) libdeflate_free_decompressor(inflater_);
    }
    // The object owns a raw inflater pointer; a copy would free it twice.
    TileScratch(const TileScratch&) = delete;
    TileScratch& operator=(const TileScratch&) = delete;

    // One zlib stream into the whole array; false unless it fills it
    // exactly (the array's cells undefined then).
    bool Inflate(const std::vector<uint8_t>& stored, std::vector<int32_t>& array) const
    {
        // The caller must size the array beforehand, since its size is the expected output length.
        const size_t raw = array.size() * 4;
        // With a null pointer for the output length, libdeflate reports success only if the stream
        // fills the buffer exactly; a shorter or longer one is an error.
        if (inflater_)
            return libdeflate_zlib_decompress(inflater_, stored.data(), stored.size(), array.data(), raw,
                                              nullptr) == LIBDEFLATE_SUCCESS;
        int status = 0;
        const uint32_t got = ZuCompress::InflateMemoryToMemory(stored.data(), stored.size(), array.data(),
                                                               raw, nullptr, &status);
        return status == 0 && got == raw;
    }

private:
    libdeflate_decompressor* inflater_;
};

bool QemHWMesh::FetchTile(int tileNumber, int level, std::vector<uint8_t>& stored)
{
    // Also catches an index that was never loaded, as TileIndex then has no levels.
    if (level < 0 || static_cast<size_t>(level) >= TileIndex.size()) return false;
    const std::vector<QemTileEntry>& entries = TileIndex[static_cast<size_t>(level)];
    if (tileNumber < 0 || static_cast<size_t>(tileNumber) >= entries.size()) return false;
    const QemTileEntry& entry = entries[static_cast<size_t>(tileNumber)];
    const int64_t cells = int64_t{TileWidth} * TileHeight;
    // The entry must speak of this tile's cells; a stored size above the
    // raw size is no tile of this file.
    if (entry.Count != cells || entry.StoredSize <= 0 || entry.StoredSize > cells * 4) return false;
    try {
        // The size was bounded by the raw tile size above, so a damaged entry cannot ask for an
        // arbitrarily large block.
        stored.resize(static_cast<size_t>(entry.StoredSize));
        return ReadTileBytes(entry.Offset, stored.data(), entry.StoredSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Changes only the array passed in, so several threads may decode at once, provided each has its
// own array and scratch.
bool QemHWMesh::DecodeTile(bool fetched, const std::vector<uint8_t>& stored, std::vector<int32_t>& array,
                           const TileScratch& scratch) const
{
    array.resize(static_cast<size_t>(int64_t{TileWidth} * TileHeight));
    if (fetched) {
        // A tile stored at exactly its raw size is raw.
        if (stored.size() == array.size() * 4) {
            std::memcpy(array.data(), stored.data(), stored.size());
            return true;
        }
        if (scratch.Inflate(stored, array)) return true;
    }
    // A failed inflate may have written part of the tile, so every cell is overwritten.
    std::fill(array.begin(), array.end(), HeightNoData);
    return false;
}

int QemHWMesh::GetTile(int tileNumber, int level, std::vector<int32_t>& array, TileScratch& scratch)
{
    std::vector<uint8_t> stored;
    const bool fetched = FetchTile(tileNumber, level, stored);
    return DecodeTile(fetched, stored, array, scratch) ? 1 : 0;
}

// Copies the part of one tile that falls inside the window, clipping on all four sides. The
// window's first value is the level's cell (x0, y0).
void QemHWMesh::CopyTilePart(const std::vector<int32_t>& tile, int column, int row, int32_t* array, int width,
                             int height, int x0, int y0) const
{
    for (int ty = 0; ty < TileHeight; ++ty) {
        const int64_t ay = int64_t{row} * TileHeight + ty - y0;
        if (ay < 0 || ay >= height) continue;
        const int64_t ax0 = int64_t{column} * TileWidth - x0;
        // Bounds within the tile row. With tiles of 128, x0 = 200 and width = 100, column 1 has
        // ax0 = -72 and copies cells 72 to 127 to places 0 to 55; column 2 has ax0 = 56 and copies
        // cells 0 to 43 to places 56 to 99.
        const int64_t from = std::max<int64_t>(0, -ax0), to = std::min<int64_t>(TileWidth, width - ax0);
        if (from >= to) continue;
        std::copy(tile.begin() + ty * TileWidth + from, tile.begin() + ty * TileWidth + to,
                  array + ay * width + ax0 + from);
    }
}

// Returns 1 even when tiles fail, as those arrive as HeightNoData. Places outside the level's
// tiles are not written, so the caller must fill the array first.
int QemHWMesh::ReadRegion(int32_t* array, int width, int height, int x0, int y0, int level)
{
    if (!IsOpen() || !array || width < 1 || height < 1 || level < 0 || level >= LevelCount) return 0;
    const int across = LevelTilesAcross(level), down = LevelTilesDown(level);
    // The window may start before the grid or end past it: the start is held at 0, the ends are
    // cut to the tile grid in the loop, and the 64-bit sums cannot overflow.
    const int64_t c0 = std::max(0, x0) / TileWidth, c1 = (int64_t{x0} + width - 1) / TileWidth;
    const int64_t r0 = std::max(0, y0) / TileHeight, r1 = (int64_t{y0} + height - 1) / TileHeight;
    // The stored bytes are read in order (one file, or the network's
    // pieces); each row of tiles is then inflated and copied in bands over
    // the pool's threads, its tiles' cells never sharing a place.
    struct Piece {
        int column = 0;
        bool fetched = false;
        std::vector<uint8_t> stored;
    };
    // Kept outside the row loop so that each row reuses the byte buffers of the row before.
    std::vector<Piece> pieces;
    for (int64_t tr = r0; tr <= r1 && tr < down; ++tr) {
        const int64_t last = std::min<int64_t>(c1, across - 1);
        if (last < c0) break;
        pieces.resize(static_cast<size_t>(last - c0 + 1));
        for (int64_t tc = c0; tc <= last; ++tc) {
            Piece& p = pieces[static_cast<size_t>(tc - c0)];
            p.column = static_cast<int>(tc);
            // Tiles are numbered row by row within a level. Fetching stays on this thread because
            // all tiles share one file position.
            p.fetched = FetchTile(static_cast<int>(tr * across + tc), level, p.stored);
        }
        InBands(static_cast<int>(pieces.size()), int64_t{TileWidth} * TileHeight, nullptr,
                [&](int first, int end) {
                    // One inflater per band, since a libdeflate decompressor must not be used by
                    // two threads at once.
                    const TileScratch scratch;
                    std::vector<int32_t> tile;
                    for (int i = first; i < end; ++i) {
                        const Piece& p = pieces[static_cast<size_t>(i)];
                        // The result can be ignored: a failed tile is filled with HeightNoData and
                        // copied like the others.
                        DecodeTile(p.fetched, p.stored, tile, scratch);
                        CopyTilePart(tile, p.column, static_cast<int>(tr), array, width, height, x0, y0);
                    }
                });
    }
    return 1;
}

// ---- requests ------------------------------------------------------------------------

std::unique_ptr<_HWMesh> QemHWMesh::GetMeshForRect(const FRect& r, int& cw, int& ch, int flags)
{
    if (!IsOpen()) return nullptr;
    FRect e;
    GetExtent(e);
    // A rectangle or frame that is no finite area has no cells.
    for (const double v : {r.x0, r.y0, r.x1, r.y1, e.x0, e.y0, e.x1, e.y1})
        if (!std::isfinite(v)) return nullptr;
    if (r.x0 > e.x1 || e.x0 > r.x1 || r.y0 > e.y1 || e.y0 > r.y1) return nullptr;
    const double sx = e.Width() / MeshWidth, sy = e.Height() / MeshHeight;
    // Written as a negated comparison so that NaN is refused along with zero and negative cell
    // sizes.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return nullptr;
    // Converting a double that int64_t cannot hold is undefined, so far-off values are clamped
    // first. The bound lies beyond any 32-bit column or row.
    const auto cell = [](double v) { return static_cast<int64_t>(std::clamp(v, -4e9, 4e9)); };
    // One extra cell is taken on each side. With the frame at 0, cells 10 wide and a request from
    // 105 to 205, x0 = 10 - 1 = 9 and, below, x1 = 21 + 1 = 22.
    const int64_t x0 = cell(std::floor((r.x0 - e.x0) / sx)) - 1,
                  y0 = cell(std::floor((r.y0 - e.y0) / sy)) - 1;
    const int64_t x1 = cell(std::ceil((r.x1 - e.x0) / sx)) + 1, y1 = cell(std::ceil((r.y1 - e.y0) / sy)) + 1;
    // Halves the window while both sides still meet the wanted size. 1000 x 800 cells for 200 x
    // 150 go to 500 x 400, then 250 x 200, and stop at level 2 with s = 4. A cw or ch of 0 or less
    // stays at level 0.
    int level = 0;
    int64_t s = 1, nx = x1 - x0 + 1, ny = y1 - y0 + 1;
    if (cw > 0 && ch > 0)
        while (level < LevelCount - 1 && nx / 2 >= cw && ny / 2 >= ch) {
            nx /= 2;
            ny /= 2;
            s *= 2;
            ++level;
        }
    // Level-0 cells become cells of the chosen level, cut to its grid. With s = 4, x0 = 9 and x1 =
    // 22 give columns 2 to 6, which cover level-0 columns 8 to 27.
    const int64_t lx0 = std::max<int64_t>(0, x0 / s), ly0 = std::max<int64_t>(0, y0 / s);
    const int64_t lx1 = std::min<int64_t>((x1 - 1) / s + 1, LevelColumns(level) - 1);
    const int64_t ly1 = std::min<int64_t>((y1 - 1) / s + 1, LevelRows(level) - 1);
    nx = lx1 - lx0 + 1;
    ny = ly1 - ly0 + 1;
    if (nx < 1 || ny < 1 || nx * ny > QemHMesh::kMaxCells) return nullptr;
    // Written after the size limit, so a window refused for its size leaves the caller's values
    // alone.
    if (flags & 0x100) {
        cw = static_cast<int>(nx);
        ch = static_cast<int>(ny);
    }
    std::vector<int32_t> heights;
    try {
        heights.assign(static_cast<size_t>(nx * ny), HeightNoData);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ReadRegion(heights.data(), static_cast<int>(nx), static_cast<int>(ny), static_cast<int>(lx0),
               static_cast<int>(ly0), level);
    const CoordInfoRecord& f = Rec();
    auto mesh = std::make_unique<_HWMesh>(f.Type, f.JGD, f.RectKei, f.UtmZone, HeightFactor, UPP * s);
    const double step = static_cast<double>(s);
    // The rectangle follows the edges of the cells actually read, not the request. With the frame
    // at 0, sx = 10 and s = 4, columns 2 to 6 span 80 to 280, five cells of 40.
    mesh->SetData(FRect(e.x0 + lx0 * step * sx, e.y0 + ly0 * step * sy, e.x0 + (lx1 + 1) * step * sx,
                        e.y0 + (ly1 + 1) * step * sy),
                  static_cast<int32_t>(nx), static_cast<int32_t>(ny), std::move(heights));
    return mesh;
}

// Decodes a whole tile for a single cell, so it is costly in loops over many cells; out is left
// alone on failure.
int QemHWMesh::GetCellHeight(int32_t column, int32_t row, double& out)
{
    if (!IsOpen() || column < 0 || row < 0 || column >= MeshWidth || row >= MeshHeight) return 0;
    std::vector<int32_t> tile;
    TileScratch scratch;
    // With 1000 columns and tiles of 128, column 300 and row 130 lie in tile 1 * 8 + 2 = 10, at
    // place 2 * 128 + 44 = 300 within it.
    if (!GetTile((row / TileHeight) * LevelTilesAcross(0) + column / TileWidth, 0, tile, scratch)) return 0;
    const int32_t v = tile[static_cast<size_t>((row % TileHeight) * TileWidth + column % TileWidth)];
    if (IsReservedHeight(v)) return 0;
    out = v * HeightFactor;
    return 1;
}

int QemHWMesh::GetHeightAt(const _FPOINT& p, double& out, int mode)
{
    if (!IsOpen()) return 0;
    FRect e;
    GetExtent(e);
    if (!(e.Width() > 0) || !(e.Height() > 0)) return 0;
    const double u = (p.x - e.x0) / e.Width(), v = (p.y - e.y0) / e.Height();
    // The far edges are excluded, as they would name a column or row one past the grid. The
    // negated form also refuses NaN.
    if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return 0;
    double h = 0;
    // The containing cell must have a height in every mode, so interpolation never gives a height
    // inside a cell that has none.
    if (!GetCellHeight(static_cast<int32_t>(MeshWidth * u), static_cast<int32_t>(MeshHeight * v), h))
        return 0;
    if (mode == 0) {
        out = h;
        return 1;
    }
    // Heights count as lying at cell centres, hence the half cell. With 100 columns and u = 0.123,
    // fx = 12.3 - 0.5 = 11.8, so columns 11 and 12 are blended with tx = 0.8.
    const double fx = MeshWidth * u - 0.5, fy = MeshHeight * v - 0.5;
    const double xa = std::floor(fx), xb = std::ceil(fx), ya = std::floor(fy), yb = std::ceil(fy);
    const double cx[4] = {xa, xa, xb, xb}, cy[4] = {ya, yb, yb, ya};
    double value[4] = {};
    bool valid[4] = {};
    // Near the border a corner may be column -1 or MeshWidth; GetCellHeight refuses it and it is
    // marked invalid. Each corner inside the grid costs its own tile read.
    for (int k = 0; k < 4; ++k)
        valid[k] = GetCellHeight(static_cast<int32_t>(cx[k]), static_cast<int32_t>(cy[k]), value[k]) != 0;
    // On an exact centre floor and ceil agree, and the weight is set to 0 to avoid dividing by
    // zero.
    const double tx = xb > xa ? (fx - xa) / (xb - xa) : 0, ty = yb > ya ? (fy - ya) / (yb - ya) : 0;
    if (BlendCornerHeights(value, valid, tx, ty, out)) return 1;
    // When the corners cannot be blended, the first valid one in the order of cx and cy is taken,
    // not the nearest.
    for (int k = 0; k < 4; ++k)
        if (valid[k]) {
            out = value[k];
            return 1;
        }
    return 0;
}
