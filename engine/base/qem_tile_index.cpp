/*
 * Reads a tile index from an open file into one entry list per level, and builds the names of file
 * pieces. The reader first works out the size the levels must have and compares it with the bytes
 * at hand, and only then allocates and reads. The caller must have placed the file at the start of
 * the block.
 */
#include "engine/base/qem_tile_index.h"

#include <bit>
#include <cinttypes>
#include <cstddef>

#include "engine/base/qem_sections.h"
#include "util/core/zu_path.h"

int ReadQemTileIndex(CFile* file, int levels, int64_t available,
                     const std::function<int64_t(int)>& tilesOfLevel, QemTileLevels& out)
{
    out.clear();
    if (!file || levels < 1) return 0;
    int64_t expected = 0;
    for (int n = 0; n < levels; ++n) {
        const int64_t tiles = tilesOfLevel(n);
        if (tiles < 1 || tiles > kQemMaxLevelTiles) return 0;
        expected += 4 + int64_t{QemSectionDesc16::kSize} * tiles;
    }
    // Levels of 4 and 1 tiles need (4 + 64) + (4 + 16) = 88 bytes; one byte more or less is
    // refused.
    if (expected != available) return 0;
    // The stored entry is the in-memory one on a little-endian machine: the
    // block is read straight into the level's entries (an index of thousands
    // of tiles is read at each cold open).
    constexpr bool kStoredLayout = std::endian::native == std::endian::little &&
                                   sizeof(QemTileEntry) == QemSectionDesc16::kSize &&
                                   offsetof(QemTileEntry, Count) == 4 && offsetof(QemTileEntry, Offset) == 8;
    std::vector<uint8_t> bytes;
    for (int n = 0; n < levels; ++n) {
        uint8_t head[4];
        if (ReadFileBytes(file, head, 4) != 4) return 0;
        const int32_t count = static_cast<int32_t>(head[0] | uint32_t{head[1]} << 8 |
                                                   uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24);
        // The total alone would also fit if two levels had swapped their counts, so each level is
        // compared by itself.
        if (count < 1 || count > kQemMaxLevelTiles || count != tilesOfLevel(n)) return 0;
        const int64_t size = int64_t{count} * QemSectionDesc16::kSize;
        std::vector<QemTileEntry> entries(static_cast<size_t>(count));
        if constexpr (kStoredLayout) {
            if (ReadFileBytes(file, entries.data(), size) != size) return 0;
        } else {
            // The buffer is reused from level to level, and each entry is decoded field by field.
            bytes.resize(size_t(size));
            if (ReadFileBytes(file, bytes.data(), size) != size) return 0;
            for (int32_t i = 0; i < count; ++i) {
                const QemSectionDesc16 d =
                    QemSectionDesc16::Load(bytes.data() + size_t(i) * QemSectionDesc16::kSize);
                entries[size_t(i)] = QemTileEntry{d.length, d.count, d.offset};
            }
        }
        out.push_back(std::move(entries));
    }
    return 1;
}

QString QemNetPieceName(const QString& path, int64_t offset, uint32_t length)
{
    QString drive, folder, name, extension;
    ZuPath::Split(path, &drive, &folder, &name, &extension);
    return drive + folder + name + QString::asprintf("$%" PRIX64 "$%X", uint64_t(offset), length) + extension;
}
