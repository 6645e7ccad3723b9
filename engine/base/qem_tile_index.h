#pragma once
// The tile index of the engine's tile-pyramid files (the tiled image cache's
// images and the tiled elevation meshes), and the names under which a
// network source serves pieces of such files.
//
// The index block holds, per level, an int32 tile count and that many
// 16-byte entries {int32 stored size, int32 count, int64 offset from the
// start of the file}; the count is the raw tile size (images) or the cell
// count (meshes).

#include <cstdint>
#include <functional>
#include <vector>

#include <QtCore/QString>

class CFile;

struct QemTileEntry {
    int32_t StoredSize = 0;  // 0 or less: a tile without data
    int32_t Count = 0;
    int64_t Offset = 0;
};
using QemTileLevels = std::vector<std::vector<QemTileEntry>>;

constexpr int32_t kQemMaxLevelTiles = 100000000;

// Reads `levels` levels from the file's position into `out` (emptied
// first). Each level must list exactly tilesOfLevel(n) tiles (1 to
// kQemMaxLevelTiles), and the levels together must fill exactly `available`
// bytes: then every tile number of a level has an entry and nothing is
// allocated that the block does not hold. Levels read before a failure stay.
int ReadQemTileIndex(CFile* file, int levels, int64_t available,
                     const std::function<int64_t(int)>& tilesOfLevel, QemTileLevels& out);

// The remote name of a piece of a network-served file: drive, folder and
// name of the path, "$", the offset and "$" the length in upper-case
// hexadecimal, then the extension ("D:\m\a$0$CFC.wnai").
QString QemNetPieceName(const QString& path, int64_t offset, uint32_t length);
